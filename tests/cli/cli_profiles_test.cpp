// quillmar-cli and what each profile really is: a user's own file types in their UsrClass.dat, a
// person whom Windows signs in with a temporary profile, the ProfileList entries it does not
// check, and a profile list that holds no person at all.
#include <set>

#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

#define CLASSES "Software\\Classes\\"
const char kBobClasses[] = "C:\\Users\\bob\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat";

// A backup's text, its ASCII characters only (every backup of these tests is ASCII).
std::string Ascii(const std::vector<uint8_t>& utf16) {
  std::string text;
  for (size_t i = 2; i + 1 < utf16.size(); i += 2) text += static_cast<char>(utf16[i]);
  return text;
}

// The per-user association overrides a status report names: "user|name|detail".
std::vector<std::string> Overrides(const Json& report) {
  std::set<std::string> found;
  for (const Json& feature : report["features"])
    for (const Json& b : feature["blockers"])
      if (b["kind"] == "user_association")
        found.insert(b["user"]["name"].get<std::string>() + "|" + b["name"].get<std::string>() +
                     "|" + b["detail"].get<std::string>());
  return {found.begin(), found.end()};
}

// Ana (signed in) overrides .exe in the classes hive Windows loaded for her; Bob's UsrClass.dat
// starts .exe files through another program. What Bob's NTUSER.DAT still holds below
// Software\Classes is not what Windows reads.
struct FileTypes : ThreeUsers {
  FileTypes() {
    registry.typed[std::string("HKEY_USERS\\") + kAna + "_Classes\\.exe\\"] = Text("anafile");
    registry.hive_files[kBobClasses] = {{".exe\\", Text("evilfile")},
                                        {"exefile\\shell\\open\\command\\", Text("C:\\x\\bad.exe")},
                                        {".txt\\", Text("txtfile")}};
    registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"][CLASSES ".exe\\"] = Text("stale");
  }
};

TEST(CliProfiles, EachUsersFileTypesAreReadFixedAndPutBackInTheirOwnHive) {
  FileTypes tool;
  const CliResult status = tool.Run({"status", "--user", "all", "--json"});
  const Json report = Json::parse(status.out);
  EXPECT_EQ(Overrides(report),
            (std::vector<std::string>{
                "ana|" CU CLASSES ".exe\\|anafile",
                "bob|" CU CLASSES ".exe\\|evilfile",
                "bob|" CU CLASSES "exefile\\shell\\open\\command\\|C:\\x\\bad.exe",
            }));
  const std::string bob = kBob;
  const auto& calls = tool.registry.calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "load Quillmar-" + bob + "_Classes " + std::string(kBobClasses)),
            calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "unload Quillmar-" + bob + "_Classes"),
            calls.end());
  EXPECT_TRUE(tool.registry.hives.empty());

  const CliResult fix =
      tool.Run({"fix", "--user", "bob", "--deep", "--backup", "C:\\b.reg", "--settle", "0"});
  ASSERT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  // Gone from his file types with the keys they leave empty; the rest of them, and the stale
  // copy in NTUSER.DAT, as they were.
  EXPECT_EQ(tool.registry.hive_files[kBobClasses],
            (std::map<std::string, RegValue>{{".txt\\", Text("txtfile")}}));
  EXPECT_TRUE(tool.registry.hive_file_keys[kBobClasses].empty());
  EXPECT_EQ(tool.registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"][CLASSES ".exe\\"],
            Text("stale"));
  // The backup names his file types' hive by his SID, and records the keys it emptied.
  const std::string backup = Ascii(tool.files["C:\\b.reg"]);
  const std::string classes = "HKEY_USERS\\" + bob + "_Classes\\";
  for (const std::string& part :
       {"[" + classes + ".exe]\r\n@=\"evilfile\"\r\n",
        "[" + classes + "exefile]\r\n\r\n[" + classes + "exefile\\shell]\r\n\r\n[" + classes +
            "exefile\\shell\\open]\r\n\r\n[" + classes +
            "exefile\\shell\\open\\command]\r\n@=\"C:\\\\x\\\\bad.exe\"\r\n"})
    EXPECT_NE(backup.find(part), std::string::npos) << part << "\n" << backup;

  const CliResult undo = tool.Run({"undo", "C:\\b.reg", "--json"});
  ASSERT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  EXPECT_EQ(
      tool.registry.hive_files[kBobClasses],
      (std::map<std::string, RegValue>{{".exe\\", Text("evilfile")},
                                       {"exefile\\shell\\open\\command\\", Text("C:\\x\\bad.exe")},
                                       {".txt\\", Text("txtfile")}}));
  EXPECT_TRUE(tool.registry.hives.empty());
}

TEST(CliProfiles, AUsersFileTypesThatCannotBeLoadedAreSaidAndTheRestOfThemIsRead) {
  FileTypes tool;
  tool.registry.fail_loads[std::string("Quillmar-") + kBob + "_Classes"] = 32;
  const CliResult r = tool.Run({"status", "--user", "bob"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("* HKCU\\" CV "Policies\\System\\DisableRegistryTools"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(CU CLASSES ".exe\\ (could not be read: System error 32.)"),
            std::string::npos)
      << r.out;
}

// Cruz's profile could not be loaded: Windows signs him in with C:\Users\TEMP, whose hive it has
// loaded at his SID, and keeps his own profile under <SID>.bak.
constexpr char kCruz[] = "S-1-5-21-10-20-30-1003";
struct TemporaryProfile : ThreeUsers {
  TemporaryProfile() {
    registry.typed[std::string(kProfiles) + kCruz + "\\ProfileImagePath"] = Text("C:\\Users\\TEMP");
    registry.typed[std::string(kProfiles) + kCruz + ".bak\\ProfileImagePath"] =
        Text("C:\\Users\\cruz");
    registry.typed[std::string("HKEY_USERS\\") + kCruz + "\\" CV "Policies\\Explorer\\NoFileMenu"] =
        Dword(1);
    registry.hive_files["C:\\Users\\cruz\\NTUSER.DAT"] = {
        {CV "Policies\\Explorer\\NoRun", Dword(1)}};
  }
};

TEST(CliProfiles, APersonSignedInWithATemporaryProfileIsReadAndFixedInTheirOwn) {
  const struct {
    CliLanguage language;
    const char* says;
  } languages[] = {
      {CliLanguage::kEnglish,
       "Windows signs this person in with a temporary profile; their own profile is "
       "C:\\Users\\cruz\n"},
      {CliLanguage::kSpanish,
       "Windows inicia la sesión de esta persona con un perfil temporal; su propio perfil es "
       "C:\\Users\\cruz\n"},
  };
  for (const auto& l : languages) {
    TemporaryProfile tool;
    tool.env.language = l.language;
    const std::string text = tool.Run({"status", "--user", "cruz"}).out;
    EXPECT_NE(text.find(std::string(kCruz) + ", "), std::string::npos) << text;
    EXPECT_NE(text.find("):\n    " + std::string(l.says)), std::string::npos) << text;
    EXPECT_NE(text.find("* HKCU\\" CV "Policies\\Explorer\\NoRun"), std::string::npos) << text;
    EXPECT_EQ(text.find("* HKCU\\" CV "Policies\\Explorer\\NoFileMenu"), std::string::npos) << text;
  }

  TemporaryProfile tool;
  const Json report = Json::parse(tool.Run({"status", "--user", "all", "--json"}).out);
  Json cruz;
  for (const Json& u : report["users"])
    if (u["sid"] == kCruz) cruz = u;
  EXPECT_EQ(cruz, Json::parse(std::string(R"({"sid": ")") + kCruz +
                              R"(", "name": "cruz", "hive": "file", "error": null,
                                 "temporary_profile": "C:\\Users\\TEMP"})"));

  const CliResult fix = tool.Run({"fix", "--user", "cruz", "--no-backup", "--settle", "0"});
  // 1: the machine-wide NoClose the PC also holds stays without --deep.
  EXPECT_EQ(fix.exit_code, 1) << fix.out << fix.err;
  EXPECT_NE(fix.out.find("their own profile is C:\\Users\\cruz"), std::string::npos) << fix.out;
  EXPECT_EQ(
      tool.registry.hive_files["C:\\Users\\cruz\\NTUSER.DAT"].count(CV "Policies\\Explorer\\NoRun"),
      0u);
  // The temporary profile's hive is not his: left as it is.
  EXPECT_EQ(tool.registry.typed.count(std::string("HKEY_USERS\\") + kCruz +
                                      "\\" CV "Policies\\Explorer\\NoFileMenu"),
            1u);
}

TEST(CliProfiles, StatusOfAllNamesEveryEntryItDoesNotCheckWithWhy) {
  TemporaryProfile tool;
  tool.registry.typed[std::string(kProfiles) + "Bogus\\ProfileImagePath"] = Text("C:\\x");
  tool.registry.typed[std::string(kProfiles) + kBob + ".bak\\ProfileImagePath"] =
      Text("C:\\Users\\bob");
  tool.registry.typed[std::string(kProfiles) + "S-1-5-21-10-20-30-1009\\Flags"] = Dword(0);
  const CliResult text = tool.Run({"status", "--user", "all"});
  EXPECT_EQ(text.exit_code, 1) << text.out;  // naming them is no error
  const std::string heading = "Profiles not checked:\n";
  const size_t at = text.out.find(heading);
  ASSERT_NE(at, std::string::npos) << text.out;
  std::vector<std::string> lines;
  for (size_t from = at + heading.size(); text.out.compare(from, 4, "    ") == 0;) {
    const size_t end = text.out.find('\n', from);
    lines.push_back(text.out.substr(from + 4, end - from - 4));
    from = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Bogus: its name is not a SID",
                       "S-1-5-18 (%systemroot%\\system32\\config\\systemprofile): a service "
                       "account (name it with --user to check it)",
                       "S-1-5-21-10-20-30-1002.bak (C:\\Users\\bob): an old copy of the profile "
                       "of the same SID",
                       "S-1-5-21-10-20-30-1003 (C:\\Users\\TEMP): a temporary profile Windows "
                       "gives this person; their own profile (<SID>.bak) is checked instead",
                       "S-1-5-21-10-20-30-1009: it names no profile folder",
                   }));

  Json left_out =
      Json::parse(tool.Run({"status", "--user", "all", "--json"}).out)["profiles_left_out"];
  std::map<std::string, Json> by_entry;
  for (const Json& e : left_out) by_entry[e["entry"]] = e;
  EXPECT_EQ(by_entry.size(), 5u);
  EXPECT_EQ(by_entry["S-1-5-21-10-20-30-1003"],
            Json::parse(R"({"entry": "S-1-5-21-10-20-30-1003", "reason": "temporary",
                            "folder": "C:\\Users\\TEMP", "error": null})"));
  EXPECT_EQ(by_entry["Bogus"], Json::parse(R"({"entry": "Bogus", "reason": "not_a_sid",
                                               "folder": null, "error": null})"));
  EXPECT_EQ(by_entry["S-1-5-18"]["reason"], "service");
  EXPECT_EQ(by_entry["S-1-5-21-10-20-30-1002.bak"]["reason"], "backup_copy");
  EXPECT_EQ(by_entry["S-1-5-21-10-20-30-1009"]["reason"], "no_folder");

  // One person named: the others were not asked about.
  const CliResult one = tool.Run({"status", "--user", "bob"});
  EXPECT_EQ(one.out.find(heading), std::string::npos) << one.out;
}

// A profile list that holds only the SYSTEM account's: the machine's values are still done.
struct NoPeople : Tool {
  NoPeople() {
    registry.typed[std::string(kProfiles) + "S-1-5-18\\ProfileImagePath"] =
        Text("%systemroot%\\system32\\config\\systemprofile", kRegExpandSz);
    registry.typed[kMachineNoClose] = Dword(1);
  }
};

TEST(CliProfiles, AWindowsWithoutAPersonIsStillRepairedMachineWide) {
  const char warning[] = "No person has a profile on this computer";
  const struct {
    const char* what;
    const char* default_user;
    std::vector<std::string> args;
  } cases[] = {
      {"--user all", "current", {"--user", "all"}},
      {"offline, where all is the default", "all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NoPeople tool;
    tool.env.default_user = c.default_user;
    std::vector<std::string> status = {"status"};
    status.insert(status.end(), c.args.begin(), c.args.end());
    const CliResult text = tool.Run(status);
    EXPECT_EQ(text.exit_code, 2) << text.out << text.err;
    EXPECT_NE(text.out.find("* HKLM\\" CV "Policies\\Explorer\\NoClose"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(warning), std::string::npos) << text.out;
    status.push_back("--json");
    const Json report = Json::parse(tool.Run(status).out);
    EXPECT_EQ(report["no_people"], true);
    EXPECT_EQ(report["users"], Json::array());
    EXPECT_EQ(report["exit_code"], 2);

    std::vector<std::string> fix = {"fix", "--deep", "--no-backup", "--settle", "0"};
    fix.insert(fix.end(), c.args.begin(), c.args.end());
    const CliResult fixed = tool.Run(fix);
    EXPECT_EQ(fixed.exit_code, 2) << fixed.out << fixed.err;
    EXPECT_NE(fixed.out.find(warning), std::string::npos) << fixed.out;
    EXPECT_EQ(tool.registry.typed.count(kMachineNoClose), 0u);
  }
  // undo there (offline, where all is the default): the machine's values go back; a person's
  // cannot, for want of their profile.
  NoPeople back;
  back.env.default_user = "all";
  back.files["C:\\b.reg"] = WriteRegFile(
      {{LM CV "Policies\\Explorer", "NoClose", Dword(1)},
       {std::string("HKEY_USERS\\") + kAna + "\\" CV "Policies\\Explorer", "NoRun", Dword(1)}});
  back.registry.typed.erase(kMachineNoClose);
  const CliResult undo = back.Run({"undo", "C:\\b.reg"});
  EXPECT_EQ(undo.exit_code, 2) << undo.out << undo.err;
  EXPECT_EQ(back.registry.typed[kMachineNoClose], Dword(1));
  EXPECT_NE(undo.out.find(std::string("no profile of ") + kAna + " on this computer"),
            std::string::npos)
      << undo.out;

  // Where a person's profile is there, nothing is said.
  ThreeUsers people;
  const Json report = Json::parse(people.Run({"status", "--user", "all", "--json"}).out);
  EXPECT_EQ(report["no_people"], false);
}

}  // namespace
}  // namespace qm
