// quillmar-cli for every user of the PC: their hives read, backed up by SID, put back, unloaded.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// ThreeUsers has ana with her hive already loaded, bob with only a hive file, and SYSTEM, which is
// left out of the users list. Exit 1 because planted values disable features.
TEST(CliUsers, StatusOfEveryUserReadsEachHiveAndUnloadsWhatItLoaded) {
  ThreeUsers tool;
  const CliResult r = tool.Run({"status", "--user", "all", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const Json report = Json::parse(r.out);
  ASSERT_EQ(report["users"].size(), 2u) << r.out;  // the people, not SYSTEM
  EXPECT_EQ(report["users"][0], Json::parse(std::string(R"({"sid": ")") + kAna +
                                            R"(", "name": "ana", "hive": "loaded", "error": null,
                             "temporary_profile": null})"));
  EXPECT_EQ(report["users"][1], Json::parse(std::string(R"({"sid": ")") + kBob +
                                            R"(", "name": "bob", "hive": "file", "error": null,
                                             "temporary_profile": null})"));
  // Each user's values, the machine's once.
  int ana = 0, bob = 0, machine = 0;
  // Only existing locations are counted. Machine-wide records have a null user, and per-user
  // records carry the owner's SID.
  for (const Json& feature : report["features"])
    for (const Json& loc : feature["locations"]) {
      if (!loc["exists"].get<bool>()) continue;
      const std::string value = loc["value"];
      if (loc["user"].is_null()) {
        ++machine;
        EXPECT_EQ(value, "NoClose");
      } else if (loc["user"]["sid"] == kAna) {
        ++ana;
        EXPECT_EQ(value, "DisableTaskmgr");
      } else if (loc["user"]["sid"] == kBob) {
        ++bob;
        EXPECT_EQ(value, "DisableRegistryTools");
      }
    }
  // One of each: the machine value is reported once, not once per user.
  EXPECT_EQ(std::make_tuple(ana, bob, machine), std::make_tuple(1, 1, 1));
  // Bob's hive was loaded under a private name and unloaded again.
  const std::string bob_hive = std::string("Quillmar-") + kBob;
  EXPECT_NE(std::find(tool.registry.calls.begin(), tool.registry.calls.end(),
                      "load " + bob_hive + " C:\\Users\\bob\\NTUSER.DAT"),
            tool.registry.calls.end());
  EXPECT_NE(std::find(tool.registry.calls.begin(), tool.registry.calls.end(), "unload " + bob_hive),
            tool.registry.calls.end());
  EXPECT_TRUE(tool.registry.hives.empty());
  // In text: a section for the machine and one per user.
  const std::string text = tool.Run({"status", "--user", "bob"}).out;
  EXPECT_NE(text.find("Machine-wide values (every user):\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("User bob (") + kBob + ", its hive file loaded for this run):\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("DisableTaskmgr [window]: REG_DWORD"), std::string::npos) << text;
}

// The deep fix for all users writes a backup, and undo of that backup must put every value back,
// with all hives unloaded afterward.
TEST(CliUsers, FixBacksUpPerUserValuesUnderTheirSidAndUndoPutsThemBack) {
  ThreeUsers tool;
  const CliResult fix =
      tool.Run({"fix", "--user", "all", "--deep", "--backup", "C:\\b.reg", "--settle", "0"});
  ASSERT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  const auto backup = ReadRegFile(tool.files["C:\\b.reg"], nullptr);
  ASSERT_TRUE(backup);
  std::map<std::string, RegValue> in_backup;
  // Entries are keyed by full path. Per-user values appear under HKEY_USERS and the SID, never
  // under the private load name.
  for (const RegFileEntry& e : *backup) in_backup[e.key + "\\" + e.value] = e.data;
  const std::map<std::string, RegValue> expected = {
      {kMachineNoClose, Dword(1)},
      {std::string("HKEY_USERS\\") + kAna + "\\" CV "Policies\\System\\DisableTaskmgr", Dword(1)},
      {std::string("HKEY_USERS\\") + kBob + "\\" CV "Policies\\System\\DisableRegistryTools",
       Dword(1)},
  };
  EXPECT_EQ(in_backup, expected);
  // Bob's file keeps only the unrelated value; Ana's loaded hive lost hers.
  const auto& bob = tool.registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"];
  EXPECT_EQ(bob.size(), 1u);
  EXPECT_EQ(bob.count(CV "Policies\\System\\Unrelated"), 1u);
  EXPECT_EQ(tool.registry.typed.count(std::string("HKEY_USERS\\") + kAna +
                                      "\\" CV "Policies\\System\\DisableTaskmgr"),
            0u);
  EXPECT_TRUE(tool.registry.hives.empty());

  // Undo loads bob's hive again to write his value back into the file, and leaves no hive loaded.
  const CliResult undo = tool.Run({"undo", "C:\\b.reg"});
  ASSERT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  EXPECT_EQ(tool.registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"]
                                    [CV "Policies\\System\\DisableRegistryTools"],
            Dword(1));
  EXPECT_EQ(
      tool.registry
          .typed[std::string("HKEY_USERS\\") + kAna + "\\" CV "Policies\\System\\DisableTaskmgr"],
      Dword(1));
  EXPECT_EQ(tool.registry.typed[kMachineNoClose], Dword(1));
  EXPECT_TRUE(tool.registry.hives.empty());
}

// Offline the changes reach the disk only when each hive is written: a hive that could not be
// written makes every change in it a failure, in the report, the JSON and the log, and leaves the
// other hives' changes done. The commit is asked again as each user is done, and says a hive it
// could not write once, as the offline registry does.
TEST(CliUsers, ChangesInAHiveThatCouldNotBeWrittenAreNeverCalledDone) {
  const std::string refusal =
      "Cannot write the hive /mnt/Users/bob/NTUSER.DAT: Read-only file system. The hive is as it "
      "was.";
  // The first call reports bob's private hive as unwritten, and every later call reports nothing.
  // said lives in each copy, so each tool assigned below starts with said false.
  const auto bob_unwritten = [&refusal, said = false](RegistryAccess&) mutable {
    if (said) return std::vector<RegistryError>{};
    said = true;
    return std::vector<RegistryError>{
        RegistryError("HKEY_USERS\\Quillmar-S-1-5-21-10-20-30-1002", 30, refusal)};
  };
  const std::string bob_value =
      "HKEY_USERS\\S-1-5-21-10-20-30-1002\\" CV "Policies\\System\\DisableRegistryTools";
  const std::string ana_value =
      "HKEY_USERS\\S-1-5-21-10-20-30-1001\\" CV "Policies\\System\\DisableTaskmgr";
  ThreeUsers tool;
  tool.env.commit = bob_unwritten;
  const CliResult fix =
      tool.Run({"fix", "--user", "all", "--backup", "C:\\b.reg", "--log", "C:\\l.log", "--json"});
  // The exit code is 2, and the refusal reaches stderr exactly once despite the repeated commits.
  EXPECT_EQ(fix.exit_code, 2) << fix.out;
  EXPECT_EQ(fix.err, "quillmar-cli: " + refusal + "\n");
  const Json doc = Json::parse(fix.out);
  std::map<std::string, std::string> outcomes;
  // Outcomes are keyed as "user value", with the reason appended when there is one, so a single
  // map comparison checks both hives.
  for (const Json& v : doc["values"])
    if (v["exists"] == true)
      outcomes[v["user"]["name"].get<std::string>() + " " + v["value"].get<std::string>()] =
          v["outcome"].get<std::string>() +
          (v["reason"].is_null() ? "" : ": " + v["reason"].get<std::string>());
  const std::map<std::string, std::string> expected = {
      {"ana DisableTaskmgr", "cleared"},
      {"bob DisableRegistryTools", "failed: " + refusal},
  };
  EXPECT_EQ(outcomes, expected);
  // Log lines read path | before -> after | outcome with CRLF. A change that was not written shows
  // "(unchanged)", not "(none)".
  const std::string log(tool.files["C:\\l.log"].begin(), tool.files["C:\\l.log"].end());
  EXPECT_NE(log.find(ana_value + " | REG_DWORD 1 -> (none) | cleared\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(bob_value + " | REG_DWORD 1 -> (unchanged) | failed\r\n"), std::string::npos)
      << log;

  // In text: nothing of bob's said cleared, and the run not said complete.
  ThreeUsers text;
  text.env.commit = bob_unwritten;
  const CliResult r = text.Run({"fix", "--user", "bob", "--no-backup"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("DisableRegistryTools: failed: " + refusal), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(": cleared"), std::string::npos) << r.out;

  // undo: a value that goes back into that hive is not restored.
  ThreeUsers back;
  // One backup value goes into bob's hive and one into Ana's. Only the one in Ana's can be
  // restored, and the failure makes the exit code 2.
  back.files["C:\\b.reg"] = WriteRegFile(
      {{"HKEY_USERS\\S-1-5-21-10-20-30-1002\\" CV "Policies\\Explorer", "NoRun", Dword(1)},
       {"HKEY_USERS\\S-1-5-21-10-20-30-1001\\" CV "Policies\\System", "DisableCMD", Dword(1)}});
  back.env.commit = bob_unwritten;
  const CliResult undo = back.Run({"undo", "C:\\b.reg"});
  EXPECT_EQ(undo.exit_code, 2);
  EXPECT_NE(undo.out.find("DisableCMD = REG_DWORD 1: restored"), std::string::npos) << undo.out;
  EXPECT_NE(undo.out.find("NoRun = REG_DWORD 1: failed: " + refusal), std::string::npos)
      << undo.out;
}

// An unload failure makes the exit code 2, and stderr names the private hive and its user and
// mentions "reg unload".
TEST(CliUsers, AHiveThatStaysLoadedIsSaidLoudlyWithExitTwo) {
  ThreeUsers tool;
  tool.registry.fail_unloads[std::string("Quillmar-") + kBob] = 5;
  const CliResult r = tool.Run({"status", "--user", "bob"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(std::string("the hive HKEY_USERS\\Quillmar-") + kBob +
                       " (bob) could not be unloaded"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("reg unload"), std::string::npos);

  // A hive that cannot be loaded is that user's error; the others go on.
  ThreeUsers refused;
  // Planted code 32 on bob's load makes his section unreachable and the exit code 2. Ana's value
  // is still reported.
  refused.registry.fail_loads[std::string("Quillmar-") + kBob] = 32;
  const CliResult all = refused.Run({"status", "--user", "all"});
  EXPECT_EQ(all.exit_code, 2);
  EXPECT_NE(all.out.find("could not be reached"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("* HKCU\\" CV "Policies\\System\\DisableTaskmgr"), std::string::npos)
      << all.out;  // Ana's value all the same
}

// The warning appears when the console user differs from the person running the tool and no --user
// was given. Each case is checked in text and again with --json, whose console_user_warning must
// match.
TEST(CliUsers, WarnsWhenTheConsoleUserIsSomeoneElse) {
  const struct {
    const char* what;
    bool system;
    const char* console;
    std::vector<std::string> args;
    bool warns;
  } cases[] = {
      {"an administrator's prompt", false, "PC17\\ana", {"status"}, true},
      // SYSTEM without --user takes every person instead (and says so).
      {"SYSTEM", true, "PC17\\ana", {"status"}, false},
      {"the same person", false, "corp\\TECH", {"status"}, false},
      {"nobody at the console", true, "", {"status"}, false},
      {"--user chosen", false, "PC17\\ana", {"status", "--user", "ana"}, false},
      {"fix too", false, "PC17\\ana", {"fix", "--dry-run"}, true},
  };
  for (const auto& c : cases) {
    ThreeUsers tool;
    tool.env.runs_as_system = c.system;
    tool.env.console_user = c.console;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.out.find("but PC17\\ana is signed in at the console") != std::string::npos, c.warns)
        << c.what << "\n"
        << r.out;
    std::vector<std::string> json = c.args;
    json.push_back("--json");
    EXPECT_EQ(Json::parse(tool.Run(json).out)["console_user_warning"], c.warns) << c.what;
  }
}

// Unknown names, unknown SIDs and an empty word are refused with exit 2 before anything is
// changed.
TEST(CliUsers, ChoosingUsersThatAreNotThereIsAnErrorBeforeAnyChange) {
  const struct {
    const char* word;
    const char* message;
  } cases[] = {
      {"carol", "--user carol: no such profile on this computer"},
      {"S-1-5-21-1-1-1-1", "no such profile"},
      {"", "give current, all, a name or a SID"},
  };
  for (const auto& c : cases) {
    ThreeUsers tool;
    const CliResult r = tool.Run({"fix", "--user", c.word});
    EXPECT_EQ(r.exit_code, 2) << c.word;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.word << ": " << r.err;
    EXPECT_TRUE(tool.Changes().empty()) << c.word;
  }
}

}  // namespace
}  // namespace qm
