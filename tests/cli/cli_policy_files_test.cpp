// quillmar-cli and the local Group Policy files: reported, copied, cleaned and put back.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// Runs status on the fixture's default files and checks each entry that sets a feature's place:
// the full JSON record of one entry, the rows for every feature, the per-feature disabled flags,
// the list of files looked at, the text output in two languages, and that status changes nothing.
// Exit code 1 goes with at least one disabled feature.
TEST(CliPolicyFiles, StatusReportsEachEntryThatSetsAFeaturesPlace) {
  PolicyFiles tool;
  const CliResult r = tool.Run({"status", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const Json report = Json::parse(r.out);
  // The expected offset is the header size plus the size of tool.lua, so DisableTaskMgr must come
  // straight after the lua entry in the machine file; with the 8-byte header used below, that is 8
  // plus lua's byte count.
  EXPECT_EQ(report["features"][0]["group_policy_entries"][0],
            Json::parse(R"({"file": "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol",
                "which": "Machine", "applies_to": "machine", "root": "HKEY_LOCAL_MACHINE",
                "key": "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                "value": "DisableTaskMgr", "type": "REG_DWORD", "data": 1, "hex": "01000000",
                "offset": )" +
                        std::to_string(pol::Header().size() + tool.lua.size()) +
                        R"(, "features": [1], "disables": true, "user": null})"));
  using Row = std::tuple<std::string, std::string, bool>;
  // Features are numbered from 1 while the JSON array counts from 0, so feature 1 is features[0].
  // Its two rows both come from the machine file, in the order shown.
  EXPECT_EQ(SetByFiles(report, 1), (std::vector<Row>{{kMachinePol, "DisableTaskMgr", true},
                                                     {kMachinePol, "Debugger", true}}));
  // A DWORD 0 is reported (a fix takes it out) but disables nothing.
  EXPECT_EQ(SetByFiles(report, 2),
            (std::vector<Row>{{kMachinePol, "DisableRegistryTools", false}}));
  // Feature 3 comes from the file for every user, not from the technician's own.
  EXPECT_EQ(SetByFiles(report, 3), (std::vector<Row>{{kUserPol, "NoRun", true}}));
  // Feature 8 comes from the technician's own per-user file. The next two checks show that its
  // entry carries that user's SID and is rooted at HKEY_CURRENT_USER rather than HKEY_USERS.
  EXPECT_EQ(SetByFiles(report, 8), (std::vector<Row>{{kOwnPol, "DisableCMD", true}}));
  EXPECT_EQ(report["features"][7]["group_policy_entries"][0]["user"]["sid"],
            "S-1-5-21-10-20-30-500");
  EXPECT_EQ(report["features"][7]["group_policy_entries"][0]["root"], "HKEY_CURRENT_USER");
  // The rest must name no file at all; streaming f makes a failure say which feature was wrong.
  for (int f : {4, 5, 6, 7, 9, 10, 11, 12}) EXPECT_EQ(SetByFiles(report, f).size(), 0u) << f;
  // Written again at every refresh: the features count as disabled, the DWORD 0 does not.
  EXPECT_EQ(report["features"][0]["disabled"], true);
  EXPECT_EQ(report["features"][1]["disabled"], false);
  EXPECT_EQ(report["features"][2]["disabled"], true);
  EXPECT_EQ(report["features"][7]["disabled"], true);
  // The count is three, for features 1, 3 and 8. Feature 2 is left out because its only entry
  // holds DWORD 0.
  EXPECT_EQ(report["disabled_features"], 3);
  // The machine's, every user's, the technician's own and, as they are an administrator, the
  // administrators' (not there).
  ASSERT_EQ(report["group_policy_files"].size(), 4u);
  // JsonQuote gives the escaped path inside quotes; substr(1) drops the opening quote, since the
  // literal already supplies one, and keeps the closing one.
  EXPECT_EQ(report["group_policy_files"][2],
            Json::parse(R"({"file": ")" + JsonQuote(kOwnPol).substr(1) + R"(, "which":
                "S-1-5-21-10-20-30-500", "applies_to": "user", "exists": true, "error": null,
                "problem": null, "offset": null, "user": {"sid": "S-1-5-21-10-20-30-500",
                "name": "tech", "hive": "loaded"}})"));
  // The administrators' file is still listed when it is absent, with exists false; error, problem
  // and offset stay null because nothing was read to be damaged.
  EXPECT_EQ(report["group_policy_files"][3], Json::parse(R"({"file":
                "C:\\Windows\\System32\\GroupPolicyUsers\\S-1-5-32-544\\User\\Registry.pol",
                "which": "S-1-5-32-544", "applies_to": "administrators", "exists": false,
                "error": null, "problem": null, "offset": null, "user": {"sid":
                "S-1-5-21-10-20-30-500", "name": "tech", "hive": "loaded"}})"));

  const CliResult text = tool.Run({"status", "--verbose"});
  // A leading "*" marks an entry that disables. The DWORD 0 line checked next has blanks in that
  // place, and both use the HKLM short form.
  EXPECT_NE(text.out.find(" 1 Task Manager: DISABLED\n"), std::string::npos) << text.out;
  EXPECT_NE(
      text.out.find("    * HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"
                    "\\DisableTaskMgr = REG_DWORD 1: set by the local Group Policy file "
                    "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol\n"),
      std::string::npos)
      << text.out;
  EXPECT_NE(
      text.out.find("      HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"
                    "System\\DisableRegistryTools = REG_DWORD 0: set by the local Group "
                    "Policy file C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol\n"),
      std::string::npos)
      << text.out;
  // Data 2 still disables, and the user's own file is shown under HKCU.
  EXPECT_NE(
      text.out.find("    * HKCU\\Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD = "
                    "REG_DWORD 2: set by the local Group Policy file C:\\Windows\\System32\\"
                    "GroupPolicyUsers\\S-1-5-21-10-20-30-500\\User\\Registry.pol\n"),
      std::string::npos)
      << text.out;
  // With --lang es the sentence is translated while the value, type and path stay as they are.
  EXPECT_NE(tool.Run({"status", "--lang", "es"})
                .out.find("NoRun = REG_DWORD 1: lo fija el archivo local de directiva de grupo "
                          "C:\\Windows\\System32\\GroupPolicy\\User\\Registry.pol\n"),
            std::string::npos);
  // Three status runs leave the registry without a single change.
  EXPECT_TRUE(tool.Changes().empty());

  // Only the DWORD 0 left: reported, nothing disabled.
  PolicyFiles quiet;
  // With both user files gone and the machine file holding only lua and the DWORD 0, status exits
  // 0. An entry that is reported but disables nothing does not count as disabled.
  quiet.files.erase(kUserPol);
  quiet.files.erase(kOwnPol);
  quiet.files[kMachinePol] = PolicyFiles::File({quiet.lua, quiet.regedit_off});
  EXPECT_EQ(quiet.Run({"status"}).exit_code, 0);
}

// Checks that "fix --deep" writes a copy of each file before touching anything, removes only the
// entries that set a feature, and that "undo" puts every file back byte for byte.
TEST(CliPolicyFiles, FixDeepCopiesEachFileThenTakesOutExactlyOurEntriesAndUndoPutsThemBack) {
  PolicyFiles tool;
  // Also sets a registry value, so the hook below can tell whether the registry was changed before
  // a copy was written.
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  // Each copy is written while every file and the registry are still as they were.
  const auto write_new = tool.env.write_new_file;
  std::vector<std::string> untouched_at;
  // Records a written path only while all three files and the registry are still unchanged.
  // untouched_at therefore lists the writes that happened before any change.
  tool.env.write_new_file = [&](const std::string& p, const std::vector<uint8_t>& bytes,
                                std::string* error) {
    if (tool.files[kMachinePol] == tool.machine && tool.files[kUserPol] == tool.user &&
        tool.files[kOwnPol] == tool.own && tool.Changes().empty())
      untouched_at.push_back(p);
    return write_new(p, bytes, error);
  };
  // Each file is read once before the fix and once after it, for every check of the after.
  const auto read = tool.env.read_file;
  std::map<std::string, int> reads;
  // Counts every read per path, to prove that each file is read a fixed number of times.
  tool.env.read_file = [&](const std::string& p, std::string* error) {
    ++reads[p];
    return read(p, error);
  };
  const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg", "--json"});
  EXPECT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  // Exactly two reads per file: one before removing entries and one to check the result.
  EXPECT_EQ(reads, (std::map<std::string, int>{{kMachinePol, 2}, {kUserPol, 2}, {kOwnPol, 2}}));
  tool.env.read_file = read;
  // Each copy is named from the backup's stem "b", the file's "which" and "Registry.pol".
  const std::string copy_machine = "C:\\Windows\\System32\\b.Machine.Registry.pol";
  const std::string copy_user = "C:\\Windows\\System32\\b.User.Registry.pol";
  const std::string copy_own = "C:\\Windows\\System32\\b.S-1-5-21-10-20-30-500.Registry.pol";
  // The backup is written first, then one copy per file in report order, all before anything
  // changes.
  EXPECT_EQ(untouched_at, (std::vector<std::string>{kBackup, copy_machine, copy_user, copy_own}));
  EXPECT_EQ(tool.files[copy_machine], tool.machine);
  EXPECT_EQ(tool.files[copy_user], tool.user);
  EXPECT_EQ(tool.files[copy_own], tool.own);
  // The others stay byte for byte, in their order.
  EXPECT_EQ(tool.files[kMachinePol], PolicyFiles::File({tool.lua, tool.marker}));
  EXPECT_EQ(tool.files[kUserPol], PolicyFiles::File({tool.no_desktop}));
  EXPECT_EQ(tool.files[kOwnPol], pol::Header());
  EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]), 0u);
  // Replaced as the system's files are, keeping what Windows keeps about them.
  const std::vector<std::string> three = {kMachinePol, kUserPol, kOwnPol};
  // The fixture appends each replaced path in order, so this shows all three were written by
  // replacement.
  EXPECT_EQ(tool.replaced, three);

  // The backup says which copy holds which file.
  std::vector<std::string> comments;
  ASSERT_TRUE(ReadRegFile(tool.files[kBackup], nullptr, &comments));
  ASSERT_EQ(comments.size(), 4u);
  // After the first comment there is one record per copy, "Group Policy file | which | bare copy
  // name | original path", in the same order as the copies.
  EXPECT_EQ(std::vector<std::string>(comments.begin() + 1, comments.end()),
            (std::vector<std::string>{
                "Group Policy file | Machine | b.Machine.Registry.pol | "
                "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol",
                "Group Policy file | User | b.User.Registry.pol | "
                "C:\\Windows\\System32\\GroupPolicy\\User\\Registry.pol",
                "Group Policy file | S-1-5-21-10-20-30-500 | "
                "b.S-1-5-21-10-20-30-500.Registry.pol | C:\\Windows\\System32\\GroupPolicyUsers\\"
                "S-1-5-21-10-20-30-500\\User\\Registry.pol"}));

  const Json report = Json::parse(fix.out);
  ASSERT_EQ(report["group_policy_files"].size(), 3u) << fix.out;
  const Json& machine = report["group_policy_files"][0];
  EXPECT_EQ(machine["file"], kMachinePol);
  EXPECT_EQ(machine["copy"], copy_machine);
  EXPECT_EQ(machine["outcome"], "cleared");
  EXPECT_EQ(machine["reason"], nullptr);
  std::vector<std::string> removed;
  // The report lists the removed entries in the order the expected vector gives, including the
  // DWORD 0 one.
  for (const Json& e : machine["removed"]) removed.push_back(e["value"]);
  EXPECT_EQ(removed,
            (std::vector<std::string>{"DisableTaskMgr", "Debugger", "DisableRegistryTools"}));

  // Undo rewrites each file from its copy and replaces all three again.
  const CliResult undo = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  EXPECT_EQ(tool.files[kMachinePol], tool.machine);
  EXPECT_EQ(tool.files[kUserPol], tool.user);
  EXPECT_EQ(tool.files[kOwnPol], tool.own);
  // Undo's three replacements are appended after the earlier three, in the same file order.
  EXPECT_EQ(std::vector<std::string>(tool.replaced.begin() + 3, tool.replaced.end()), three);
  const Json undone = Json::parse(undo.out);
  ASSERT_EQ(undone["group_policy_files"].size(), 3u);
  EXPECT_EQ(undone["group_policy_files"][0],
            Json::parse(R"({"file": "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol",
                "which": "Machine", "copy": "C:\\Windows\\System32\\b.Machine.Registry.pol",
                "outcome": "restored", "reason": null})"));
  // A second undo on the same backup still finds the copies, so the text again reports the machine
  // file as put back.
  EXPECT_NE(
      tool.Run({"undo", "b.reg"})
          .out.find("Local Group Policy files:\n    C:\\Windows\\System32\\GroupPolicy\\Machine\\"
                    "Registry.pol: put back from C:\\Windows\\System32\\b.Machine.Registry.pol\n"),
      std::string::npos);

  // Without --deep the files stay as they are, and what they disable is said to stay so.
  PolicyFiles shallow;
  // Without --deep the run exits 1, the entry is listed under its feature as still set, and
  // neither the file nor its copy changes.
  const CliResult kept = shallow.Run({"fix", "--backup", "b.reg"});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_NE(kept.out.find(" 1 Task Manager\n    "
                          "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
                          "DisableTaskMgr = REG_DWORD 1: set by the local Group Policy file "
                          "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol\n"),
            std::string::npos)
      << kept.out;
  EXPECT_EQ(shallow.files[kMachinePol], shallow.machine);
  EXPECT_EQ(shallow.files.count("C:\\Windows\\System32\\b.Machine.Registry.pol"), 0u);
}

TEST(CliPolicyFiles, ADamagedFileIsReportedWithWhereAndLeftAsItIs) {
  // Byte offsets of the one entry [A;B;4;4;data] after the 8-byte header: '[' at 8, "A" 10,
  // ';' 14, "B" 16, ';' 20, type 22, ';' 26, size 28, ';' 32, data 34, ']' 38.
  pol::Bytes good = pol::Header();
  pol::Append(good, pol::Entry(u"A", u"B", 4, pol::Dword(1)));
  pol::Bytes version_two = good, cut = good, too_big = good, no_separator = good;
  // Each variant breaks one place. Byte 4 is the header's version, and dropping the last byte
  // removes the closing ']'.
  version_two[4] = 2;
  cut.pop_back();
  // A size of 100 at byte 28 runs past the 4 data bytes, so the error is reported at the size
  // field.
  too_big[28] = 100;
  no_separator[14] = ':';
  const struct {
    const char* what;
    pol::Bytes bytes;
    size_t offset;
    const char* problem;
    const char* text;
  } cases[] = {
      {"another version", version_two, 4, "bad_header",
       "damaged at byte 4: not a Group Policy registry file (no \"PReg\" version 1 header)"},
      {"cut short", cut, 38, "truncated", "damaged at byte 38: the file ends inside an entry"},
      {"a size past the end", too_big, 28, "size_past_end",
       "damaged at byte 28: an entry's size reaches past the end of the file"},
      {"a separator missing", no_separator, 14, "missing_separator",
       "damaged at byte 14: a '[', ';' or ']' is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tool for each case, so one case's writes cannot affect the next.
    PolicyFiles tool;
    tool.files[kMachinePol] = c.bytes;
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    const CliResult status = tool.Run({"status"});
    // A damaged file makes status exit 2, above the 1 for disabled features.
    EXPECT_EQ(status.exit_code, 2);
    EXPECT_NE(status.out.find("    local Group Policy file "
                              "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol: " +
                              std::string(c.text) + "; left as it is\n"),
              std::string::npos)
        << status.out;
    // The other files are still read.
    EXPECT_NE(status.out.find("NoRun = REG_DWORD 1: set by"), std::string::npos);
    const Json report = Json::parse(tool.Run({"status", "--json"}).out);
    EXPECT_EQ(report["group_policy_files"][0]["problem"], c.problem);
    EXPECT_EQ(report["group_policy_files"][0]["offset"], c.offset);

    // The same damage makes the run exit 2, leaves the file byte for byte and makes no copy of it.
    // The user file and the registry value are still cleaned.
    const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg", "--json"});
    EXPECT_EQ(fix.exit_code, 2);
    EXPECT_EQ(tool.files[kMachinePol], c.bytes);
    EXPECT_EQ(tool.files.count("C:\\Windows\\System32\\b.Machine.Registry.pol"), 0u);
    EXPECT_EQ(tool.files[kUserPol], PolicyFiles::File({tool.no_desktop}));  // the rest is done
    EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]), 0u);
    const Json fixed = Json::parse(fix.out);
    EXPECT_EQ(fixed["group_policy_files"][0]["outcome"], "failed");
    // The reason is the status text with a "failed: " prefix.
    EXPECT_EQ(fixed["group_policy_files"][0]["reason"],
              "failed: " + std::string(c.text) + "; left as it is");
  }
}

// Checks each way the run can skip writing a copy: a dry run, --no-backup, and a copy name that is
// already taken. In none of them may a Group Policy file change.
TEST(CliPolicyFiles, NoFileChangesWithoutItsCopy) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool copy_exists;
    int exit_code;
    const char* outcome;  // of the machine's file; nullptr when the fix stops before any change
    bool registry_changed;
  } cases[] = {
      // A dry run writes nothing at all, not even the backup.
      {"a dry run", {"fix", "--deep", "--dry-run", "--json"}, false, 0, "would_clear", false},
      // No copy, no change: the file's other settings could not be put back.
      {"no backup", {"fix", "--deep", "--no-backup", "--json"}, false, 2, "kept", true},
      {"a copy's name is taken",
       {"fix", "--deep", "--backup", "b.reg", "--json"},
       true,
       2,
       nullptr,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PolicyFiles tool;
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    // Stray bytes put at the copy's name make it taken in the third case; they must survive
    // untouched.
    const pol::Bytes stray = {1, 2, 3};
    if (c.copy_exists) tool.files["C:\\Windows\\System32\\b.Machine.Registry.pol"] = stray;
    const auto files_before = tool.files;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    // In every case all three files keep their original bytes.
    EXPECT_EQ(tool.files[kMachinePol], tool.machine);
    EXPECT_EQ(tool.files[kUserPol], tool.user);
    EXPECT_EQ(tool.files[kOwnPol], tool.own);
    // Only --no-backup still clears the registry value; its files are "kept" and it exits 2.
    EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]) == 0, c.registry_changed);
    if (!c.registry_changed) {
      EXPECT_TRUE(tool.Changes().empty());
    }
    if (c.outcome) {
      // Beside the history of what the fix cleared in the registry, no file changed.
      auto files_after = tool.files;
      // The history file is removed before comparing, since the registry clearing writes to it;
      // nothing else may differ.
      files_after.erase("C:\\ProgramData\\Quillmar\\history.jsonl");
      EXPECT_EQ(files_after, files_before);
      const Json report = Json::parse(r.out);
      ASSERT_EQ(report["group_policy_files"].size(), 3u);
      EXPECT_EQ(report["group_policy_files"][0]["outcome"], c.outcome);
      // Even when nothing is taken out, the report lists the three entries that would go.
      EXPECT_EQ(report["group_policy_files"][0]["removed"].size(), 3u);
    } else {
      // A taken name stops the run before any change and is reported on stderr.
      EXPECT_NE(r.err.find("C:\\Windows\\System32\\b.Machine.Registry.pol already exists"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(tool.files["C:\\Windows\\System32\\b.Machine.Registry.pol"], stray);
    }
  }
}

TEST(CliPolicyFiles, UndoPutsBackOnlySoundCopiesOfTheThreeFiles) {
  const std::string head = "Windows Registry Editor Version 5.00\r\n";
  // Refused whole, before anything changes: a record naming another file or another folder.
  for (const char* record :
       {"Group Policy file | C:\\Windows\\win.ini | x.pol | y",
        "Group Policy file | Machine | ..\\x.pol | y", "Group Policy file | Machine | C:x.pol | y",
        "Group Policy file | S-1-5-21-1-2-3\\..\\.. | x.pol | y", "Group Policy file | Machine"}) {
    SCOPED_TRACE(record);
    PolicyFiles tool;
    // x.pol exists, so a refusal cannot come from a missing copy.
    tool.files["C:\\Windows\\System32\\x.pol"] = pol::Header();
    tool.files[kBackup] = RegText(head + "; " + record + "\r\n");
    const auto before = tool.files;
    const CliResult r = tool.Run({"undo", "b.reg"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("Group Policy file record that undo does not take"), std::string::npos)
        << r.err;
    EXPECT_EQ(tool.files, before);
  }

  // Per file: a damaged or missing copy is reported and its file left; the sound one goes back.
  PolicyFiles tool;
  // The last field of each record is arbitrary; the target file is chosen by "which" alone. m.pol
  // is sound, u.pol loses a byte, and gone.pol does not exist.
  tool.files[kBackup] = RegText(head +
                                "; Group Policy file | Machine | m.pol | anything\r\n"
                                "; Group Policy file | User | u.pol | anything\r\n"
                                "; Group Policy file | S-1-5-21-10-20-30-500 | gone.pol | x\r\n");
  tool.files["C:\\Windows\\System32\\m.pol"] = PolicyFiles::File({tool.lua});
  pol::Bytes damaged = tool.user;
  damaged.pop_back();
  tool.files["C:\\Windows\\System32\\u.pol"] = damaged;
  const CliResult r = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  // The machine file takes the copy's bytes, File({lua}), not the fixture's original machine
  // bytes.
  EXPECT_EQ(tool.files[kMachinePol], PolicyFiles::File({tool.lua}));
  EXPECT_EQ(tool.files[kUserPol], tool.user);
  EXPECT_EQ(tool.files[kOwnPol], tool.own);
  const Json report = Json::parse(r.out);
  ASSERT_EQ(report["group_policy_files"].size(), 3u);
  EXPECT_EQ(report["group_policy_files"][0]["outcome"], "restored");
  EXPECT_EQ(report["group_policy_files"][1]["outcome"], "failed");
  // The reason names the copy's path and where it is damaged.
  EXPECT_EQ(report["group_policy_files"][1]["reason"],
            "C:\\Windows\\System32\\u.pol is not a sound Group Policy file (damaged at byte " +
                std::to_string(damaged.size() - 1) +
                ": the file ends inside an entry); left as it is");
  EXPECT_EQ(report["group_policy_files"][2]["outcome"], "failed");
  // A missing copy fails too, and the report still names the file it was for.
  EXPECT_EQ(report["group_policy_files"][2]["file"], kOwnPol);
}

// Values written back while the run waits are reported as came_back, with likely writers: the file
// that sets the value if there is one, then a running program.
TEST(CliPolicyFiles, AValueThatComesBackNamesTheFileThatSetIt) {
  PolicyFiles tool;
  tool.files.erase(kUserPol);
  tool.registry.typed[kMachineTaskMgr] = Dword(1);
  // The registry values are written again during the wait, so both come back.
  tool.registry.typed[kWindowValues[14]] = Dword(1);  // DisableCMD of the window, not in a file
  tool.while_asleep = [&tool] {
    tool.registry.typed[kMachineTaskMgr] = Dword(1);
    tool.registry.typed[kWindowValues[14]] = Dword(1);
  };
  const Json report =
      Json::parse(tool.Run({"fix", "taskmgr", "cmd", "--deep", "--backup", "b.reg", "--json"}).out);
  // Exit 3 goes with values that came back.
  EXPECT_EQ(report["exit_code"], 3);
  std::map<std::string, std::string> writers;
  for (const Json& v : report["values"])
    if (v["came_back"] == true) writers[v["value"]] = v["likely_writers"];
  EXPECT_EQ(writers, (std::map<std::string, std::string>{
                         {"DisableTaskMgr",
                          "the local Group Policy file "
                          "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol, a program "
                          "still running"},
                         {"DisableCMD", "a program still running"}}));
}

}  // namespace
}  // namespace qm
