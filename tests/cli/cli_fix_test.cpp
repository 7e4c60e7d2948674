// quillmar-cli fix against the recording registry: the window's order, --deep, per-value
// outcomes, the backup written before any change, values written back, the technician's log.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

TEST(CliFix, WithoutDeepItMakesTheWindowsCallsInTheWindowsOrder) {
  Tool tool;
  // A machine-wide copy that a fix without --deep leaves in place; because it still disables Task
  // Manager, the run exits 1.
  tool.registry.typed[kMachineTaskMgr] = Dword(1);  // not the window's: stays
  const CliResult r = tool.Run({"fix", "--no-backup"});
  EXPECT_EQ(r.exit_code, 1) << r.out;  // and keeps Task Manager disabled
  std::vector<std::string> expected;
  // Every window value is expected to be written to 0 and then deleted, in the order of
  // kWindowValues, even though none of them was planted.
  for (const char* name : kWindowValues) {
    expected.push_back(std::string("write ") + name + "=0");
    expected.push_back(std::string("delete ") + name);
  }
  EXPECT_EQ(tool.Changes(), expected);
  EXPECT_EQ(tool.registry.typed.count(kMachineTaskMgr), 1u);
  // --no-backup writes no file at all.
  EXPECT_TRUE(tool.files.empty());
}

TEST(CliFix, NamedFeaturesInTheWindowsOrderEachOnce) {
  Tool tool;
  // Three words name two features, cmd first. The expected calls touch kWindowValues[0] once and
  // kWindowValues[14] once, and in that order, so the names collapse to one entry each and the run
  // follows the window's order, not the order they were given in.
  const CliResult r = tool.Run({"fix", "cmd", "1", "TaskMgr", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> expected = {
      std::string("write ") + kWindowValues[0] + "=0", std::string("delete ") + kWindowValues[0],
      std::string("write ") + kWindowValues[14] + "=0", std::string("delete ") + kWindowValues[14]};
  EXPECT_EQ(tool.Changes(), expected);
}

// With --deep, each feature's other locations are deleted only if they exist. They are deleted
// right after that feature's window value, and a planted 0 is deleted too.
TEST(CliFix, DeepAlsoDeletesTheOtherLocationsThatAreThere) {
  Tool tool;
  tool.registry.typed[kMachineTaskMgr] = Dword(1);
  tool.registry.typed[kUserCmdPolicy] = Text("1");
  tool.registry.typed[LM "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD"] = Dword(0);
  const char unrelated[] = CU CV "Policies\\System\\DisableChangePassword";
  tool.registry.typed[unrelated] = Dword(1);
  const CliResult r = tool.Run({"fix", "taskmgr", "cmd", "--deep", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> expected = {
      std::string("write ") + kWindowValues[0] + "=0",
      std::string("delete ") + kWindowValues[0],
      std::string("delete ") + kMachineTaskMgr,
      std::string("write ") + kWindowValues[14] + "=0",
      std::string("delete ") + kWindowValues[14],
      std::string("delete ") + kUserCmdPolicy,
      std::string("delete ") + LM "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD",
  };
  EXPECT_EQ(tool.Changes(), expected);
  // Only the unrelated value is left, so --deep touched nothing outside the named features.
  EXPECT_EQ(tool.registry.typed.size(), 1u);
  EXPECT_EQ(tool.registry.typed.count(unrelated), 1u);
}

TEST(CliFix, AFailingValueInTheMiddleIsReportedAndTheRestAreDone) {
  Tool tool;
  // Every window value starts out disabled, along with two machine-wide values that only --deep
  // clears.
  for (const char* name : kWindowValues) tool.registry.typed[name] = Dword(1);
  tool.registry.typed[kMachineNoClose] = Dword(1);
  tool.registry.typed[kMachineWuAccess] = Dword(1);
  // Step 9 is refused as a user without rights is; a machine-wide value fails otherwise.
  tool.registry.fail_changes[kWindowValues[8]] = 5;
  tool.registry.fail_changes[kMachineNoClose] = 1018;
  // A value that is not there and may not be written is simply not there.
  tool.registry.typed.erase(kWindowValues[15]);
  // This erased value is expected as not_there with no reason, even though a change to it would be
  // refused.
  tool.registry.fail_changes[kWindowValues[15]] = 5;
  const CliResult r = tool.Run({"fix", "--deep", "--no-backup", "--json"});
  // One value left disabled is enough for exit 2, even though the values after it were still
  // cleared.
  EXPECT_EQ(r.exit_code, 2);
  const struct {
    const char* root;
    const char* value;
    bool exists;
    const char* outcome;
    Json reason;
  } cases[] = {
      {"HKEY_CURRENT_USER", "NoSaveSettings", true, "needs_admin", "Access is denied."},
      {"HKEY_LOCAL_MACHINE", "NoClose", true, "failed", "System error 1018."},
      {"HKEY_LOCAL_MACHINE", "DisableSR", false, "not_there", nullptr},
      {"HKEY_CURRENT_USER", "NoFileMenu", true, "cleared", nullptr},
      {"HKEY_LOCAL_MACHINE", "DisableWindowsUpdateAccess", true, "cleared", nullptr},
  };
  const Json values = Json::parse(r.out)["values"];
  for (const auto& c : cases) {
    Json found;
    for (const Json& v : values)
      if (v["root"] == c.root && v["value"] == c.value) found = v;
    ASSERT_TRUE(found.is_object()) << c.value;
    EXPECT_EQ(found["exists"], c.exists) << c.value;
    // "disabled" is expected to match "exists" here, because every planted value is non-zero.
    EXPECT_EQ(found["disabled"], c.exists) << c.value;
    EXPECT_EQ(found["outcome"], c.outcome) << c.value;
    EXPECT_EQ(found["reason"], c.reason) << c.value;
  }
  // Only the two refused values are left.
  std::vector<std::string> left;
  // The names come out in the registry map's key order, so this user value is listed before the
  // machine one.
  for (const auto& [name, value] : tool.registry.typed) left.push_back(name);
  EXPECT_EQ(left, (std::vector<std::string>{kWindowValues[8], kMachineNoClose}));
}

TEST(CliFix, TheBackupHoldsExactlyWhatChangesAndUndoPutsItBack) {
  Tool tool;
  // One value of each type the backup must carry, so the test can compare the backup and the undo
  // with this map.
  const std::map<std::string, RegValue> planted = {
      {kWindowValues[0], Dword(1)},
      {kWindowValues[2], Dword(0)},
      {kWindowValues[3], Text("1")},
      {kWindowValues[11], Binary({1, 2, 3})},
      {kWindowValues[17], Text("0")},
      {kMachineTaskMgr, Text("1", kRegExpandSz)},
      {kUserCmdPolicy, RegValue{kRegMultiSz, {'1', 0, 0, 0, 0, 0}}},
      {kMachineWuAccess, RegValue{kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}}},
  };
  const char unrelated[] = CU CV "Policies\\Explorer\\NoDesktop";
  tool.registry.typed = planted;
  tool.registry.typed[unrelated] = Dword(1);
  // The relative name b.reg is resolved against the current folder, and the output prints the full
  // path.
  const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg"});
  ASSERT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  // Named with the folder it is in, as a technician finds it again.
  EXPECT_NE(fix.out.find("Backup: C:\\Windows\\System32\\b.reg\n"), std::string::npos) << fix.out;
  ASSERT_EQ(tool.files.count("C:\\Windows\\System32\\b.reg"), 1u);
  // Written while the registry was still as it was.
  EXPECT_EQ(tool.backups_written, 1);
  // The fixture records that the registry had no changes yet when the backup was written.
  EXPECT_FALSE(tool.registry_changed_at_backup);
  ASSERT_EQ(tool.registry.typed.size(), 1u);

  const auto backup = ReadRegFile(tool.files["C:\\Windows\\System32\\b.reg"], nullptr);
  ASSERT_TRUE(backup);
  std::map<std::string, RegValue> in_backup;
  // Keys are rebuilt as key plus "\\" plus value, the same form as planted, so the maps can be
  // compared whole.
  for (const RegFileEntry& e : *backup) in_backup[e.key + "\\" + e.value] = e.data;
  EXPECT_EQ(in_backup, planted);

  // Clearing the recorded calls lets Changes() count only what undo writes: one write for each
  // planted value.
  tool.registry.calls.clear();
  const CliResult undo = tool.Run({"undo", "C:\\Windows\\System32\\b.reg"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  std::map<std::string, RegValue> after = tool.registry.typed;
  after.erase(unrelated);
  EXPECT_EQ(after, planted);
  EXPECT_EQ(tool.Changes().size(), planted.size());
}

// fix backs up only what undo takes back: a value of a type undo does not write, or of more than
// 1 MiB, is left as it is with the reason, and the rest is done and undone.
TEST(CliFix, AValueUndoCouldNotPutBackIsLeftWithTheReason) {
  Tool tool;
  // One byte more than 1 MiB, so undo could not write it back; largest is exactly 1 MiB and is
  // still accepted.
  const RegValue too_big = Binary(std::vector<uint8_t>(1048577, 7));
  const RegValue link = RegValue{kRegLink, {'x', 0}};
  const RegValue largest = Binary(std::vector<uint8_t>(1048576, 9));
  tool.registry.typed = {
      {kWindowValues[0], too_big}, {kWindowValues[2], link}, {kMachineTaskMgr, largest}};
  const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg"});
  // The two values left as they are make the run exit 2, while the machine-wide value is still
  // cleared.
  EXPECT_EQ(fix.exit_code, 2) << fix.out;
  for (const char* said :
       {"Policies\\System\\DisableTaskmgr: failed: it holds REG_BINARY of 1048577 bytes, which "
        "undo could not put back (types 0-5, 7 and 11 of at most 1 MiB): left as it is",
        "it holds REG_LINK of 2 bytes, which undo could not put back"})
    EXPECT_NE(fix.out.find(said), std::string::npos) << said << "\n" << fix.out;
  EXPECT_EQ(tool.registry.typed.at(kWindowValues[0]), too_big);
  EXPECT_EQ(tool.registry.typed.at(kWindowValues[2]), link);
  EXPECT_EQ(tool.registry.typed.count(kMachineTaskMgr), 0u);

  const auto backup = ReadRegFile(tool.files.at(kCurrentFolder + std::string("b.reg")), nullptr);
  ASSERT_TRUE(backup);
  ASSERT_EQ(backup->size(), 1u);
  // Only the machine-wide value went into the backup. Its name is spelled DisableTaskMgr, unlike
  // the user value's DisableTaskmgr.
  EXPECT_EQ(backup->front().value, "DisableTaskMgr");
  EXPECT_EQ(tool.Run({"undo", "b.reg"}).exit_code, 0);
  // Undo puts the 1 MiB value back whole.
  EXPECT_EQ(tool.registry.typed.at(kMachineTaskMgr), largest);
}

TEST(CliFix, NothingChangesWithoutABackup) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool refuse_files;
    bool existing_backup;
    std::string documents;
    const char* message;
  } cases[] = {
      {"the file cannot be written", {"fix"}, true, false, "C:\\Docs", "disk full"},
      {"the named backup exists",
       {"fix", "--backup", "old.reg"},
       false,
       true,
       "C:\\Docs",
       "C:\\Windows\\System32\\old.reg already exists"},
      {"no Documents folder", {"fix", "--deep"}, false, false, "", "Documents folder"},
      {"a dry run", {"fix", "--deep", "--dry-run"}, false, false, "C:\\Docs", ""},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.env.documents = c.documents;
    tool.refuse_files = c.refuse_files;
    // An existing file at the named path must be kept as it is, not replaced.
    if (c.existing_backup) tool.files[std::string(kCurrentFolder) + "old.reg"] = {1, 2};
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    tool.registry.typed[kMachineTaskMgr] = Dword(1);
    const CliResult r = tool.Run(c.args);
    EXPECT_TRUE(tool.Changes().empty()) << c.what;
    EXPECT_EQ(tool.registry.typed.size(), 2u) << c.what;
    // An empty message marks the dry run, which succeeds and only says what would be cleared.
    if (*c.message) {
      EXPECT_EQ(r.exit_code, 2) << c.what;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
      EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.what;
      EXPECT_NE(r.out.find("would be cleared"), std::string::npos) << r.out;
    }
    // Only the existing file may be there afterwards; a failed or dry run writes no backup.
    EXPECT_EQ(tool.files.size(), c.existing_backup ? 1u : 0u) << c.what;
  }
}

TEST(CliFix, DefaultBackupIsANewDatedFileInDocuments) {
  Tool tool;
  tool.registry.typed[kWindowValues[1]] = Dword(1);
  // A file already has the dated default name, so this run's backup takes the same name with "-2".
  tool.files["C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405.reg"] = {};
  const CliResult r = tool.Run({"fix", "regedit"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(tool.files.count("C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            1u);
  EXPECT_NE(r.out.find("Backup: C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            std::string::npos);
}

TEST(CliFix, AnElevatedRefusalIsTheKeysPermissions) {
  // The same refusal code reads as "needs administrator" for a run without elevation and as the
  // key's permissions for an elevated one.
  for (const bool elevated : {false, true}) {
    Tool tool;
    tool.env.elevated = elevated;
    tool.registry.typed[kMachineTaskMgr] = Dword(1);
    tool.registry.fail_changes[kMachineTaskMgr] = 5;
    const CliResult r = tool.Run({"fix", "taskmgr", "--deep", "--no-backup"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find(elevated ? "DisableTaskMgr: the key's permissions refuse it\n"
                                  : "DisableTaskMgr: needs administrator\n"),
              std::string::npos)
        << r.out;
  }
}

TEST(CliFix, BackupsNeverReplaceAFileAndLandWhereATechnicianLooks) {
  // Two runs in the same second: the second takes the next free name. Each has something to
  // change (a fix that has nothing needs no backup).
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  // Each run is given a value to clear again, because a fix with nothing to change writes no
  // backup.
  ASSERT_EQ(tool.Run({"fix"}).exit_code, 0);
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  ASSERT_EQ(tool.Run({"fix"}).exit_code, 0);
  EXPECT_EQ(tool.files.count("C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405.reg"),
            1u);
  EXPECT_EQ(tool.files.count("C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            1u);

  // The SYSTEM account's Documents lie in the Windows folder: the backup goes to ProgramData.
  Tool agent;
  // Documents under the Windows folder sends the backup to a folder under ProgramData. That folder
  // is created first and the output explains why.
  agent.env.documents = "C:\\WINDOWS\\system32\\config\\systemprofile\\Documents";
  agent.registry.typed[kWindowValues[0]] = Dword(1);
  const CliResult r = agent.Run({"fix"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string path =
      "C:\\ProgramData\\Quillmar\\Backups\\quillmar-backup-20260102-030405.reg";
  EXPECT_EQ(agent.files.count(path), 1u);
  ASSERT_FALSE(agent.folders_made.empty());
  EXPECT_EQ(agent.folders_made[0], "C:\\ProgramData\\Quillmar\\Backups");
  EXPECT_NE(r.out.find("The Documents folder lies inside the Windows folder"), std::string::npos);
  EXPECT_NE(r.out.find("Backup: " + path + "\n"), std::string::npos) << r.out;

  // A folder whose name only begins like the Windows folder's is not inside it.
  Tool lookalike;
  // This path only begins with the same letters as the Windows folder, so the backup stays in this
  // Documents folder.
  lookalike.env.documents = "C:\\WindowsData\\Documents";
  lookalike.registry.typed[kWindowValues[0]] = Dword(1);
  ASSERT_EQ(lookalike.Run({"fix"}).exit_code, 0);
  EXPECT_EQ(
      lookalike.files.count("C:\\WindowsData\\Documents\\quillmar-backup-20260102-030405.reg"), 1u);
}

TEST(CliFix, AValueWrittenBackWhileItWaitsIsReportedWithExitThree) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.registry.typed[kMachineTaskMgr] = Dword(1);
  // A program still running puts the machine-wide value back.
  tool.while_asleep = [&tool] { tool.registry.typed[kMachineTaskMgr] = Dword(1); };
  const CliResult r = tool.Run({"fix", "taskmgr", "--deep", "--no-backup"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  // With no --settle, the run waits once, for three seconds.
  EXPECT_EQ(tool.sleeps, std::vector<int>{3});  // three seconds unless told otherwise
  EXPECT_NE(r.out.find("\\Policies\\System\\DisableTaskMgr: cleared; came back (likely written by "
                       "a program still running)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\\Policies\\System\\DisableTaskmgr: cleared\n"), std::string::npos)
      << r.out;  // not there when looked at again
  EXPECT_NE(r.out.find("Some values came back"), std::string::npos);

  // In a domain, Group Policy is named for a value in a policy tree; JSON says the same.
  tool.env.domain = "corp.example";
  const Json json =
      Json::parse(tool.Run({"fix", "taskmgr", "--deep", "--no-backup", "--json"}).out);
  EXPECT_EQ(json["exit_code"], 3);
  EXPECT_EQ(json["came_back"], 1);
  EXPECT_EQ(json["settle"], 3);
  for (const Json& v : json["values"]) {
    const bool machine = v["root"] == "HKEY_LOCAL_MACHINE";
    EXPECT_EQ(v["came_back"], machine) << v;
    if (machine) {
      EXPECT_EQ(v["likely_writers"],
                "Group Policy of the domain corp.example, a program still "
                "running");
    }
  }

  // --settle 0 does not look again; --settle N waits N seconds.
  tool.sleeps.clear();
  // --settle 0 skips the wait and the recheck, so while_asleep never runs and the run exits 0.
  EXPECT_EQ(tool.Run({"fix", "taskmgr", "--deep", "--no-backup", "--settle", "0"}).exit_code, 0);
  EXPECT_TRUE(tool.sleeps.empty());
  // Waiting ten seconds runs while_asleep again, which puts the machine value back and gives exit
  // 3.
  EXPECT_EQ(tool.Run({"fix", "taskmgr", "--deep", "--no-backup", "--settle", "10"}).exit_code, 3);
  EXPECT_EQ(tool.sleeps, std::vector<int>{10});
  // A dry run changes nothing and so waits for nothing.
  tool.sleeps.clear();
  // The exit code is not checked here; only the missing wait matters.
  tool.Run({"fix", "--deep", "--dry-run"});
  EXPECT_TRUE(tool.sleeps.empty());
}

TEST(CliLog, OneLinePerChangeAppendedAndNothingChangesWithoutIt) {
  Tool tool;
  const std::string log = "C:\\cases\\pc17.log";
  // The existing log content must stay at the start, with new lines added after it.
  tool.files[log] = {'o', 'l', 'd', '\r', '\n'};
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.registry.typed[kMachineTaskMgr] = Text("1");
  ASSERT_EQ(tool.Run({"fix", "taskmgr", "--deep", "--no-backup", "--log", log}).exit_code, 0);
  // Each log line is timestamp, computer, account, full value path, old -> new and outcome, joined
  // by " | " and ending in CRLF.
  const std::string prefix = "2026-01-02 03:04:05 | PC17 | CORP\\tech | ";
  const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\";
  std::string expected = "old\r\n" + prefix + "HKEY_CURRENT_USER\\" + cv +
                         "DisableTaskmgr | REG_DWORD 1 -> (none) | cleared\r\n" + prefix +
                         "HKEY_LOCAL_MACHINE\\" + cv +
                         "DisableTaskMgr | REG_SZ \"1\" -> (none) | cleared\r\n";
  EXPECT_EQ(std::string(tool.files[log].begin(), tool.files[log].end()), expected);

  // undo logs what it wrote over what.
  tool.files["C:\\b.reg"] = WriteRegFile({{CU CV "Policies\\System", "DisableTaskmgr", Dword(1)}});
  // The value undo overwrites holds 5, so the log line reads 5 -> 1 and "replaced", not "cleared".
  tool.registry.typed[kWindowValues[0]] = Dword(5);
  ASSERT_EQ(tool.Run({"undo", "C:\\b.reg", "--log", log}).exit_code, 0);
  expected += prefix + "HKEY_CURRENT_USER\\" + cv +
              "DisableTaskmgr | REG_DWORD 5 -> REG_DWORD 1 | replaced\r\n";
  EXPECT_EQ(std::string(tool.files[log].begin(), tool.files[log].end()), expected);

  // A log that cannot be written stops the run before the first change.
  Tool refused;
  // With files refused, the log cannot be opened, so the run stops with exit 2 before any registry
  // call.
  refused.refuse_files = true;
  refused.registry.typed[kWindowValues[0]] = Dword(1);
  const CliResult r = refused.Run({"fix", "--no-backup", "--log", log});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("the log could not be written (disk full) Nothing was changed."),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(refused.Changes().empty());
}

// A log is only ever added to: one larger than anything the tool reads still takes the run's
// lines after its own bytes, untouched.
TEST(CliLog, ALogOfAnySizeIsAppendedToNotRead) {
  Tool tool;
  // The log is larger than the fixture lets the tool read, yet its 100 bytes stay as they were and
  // the new line follows them.
  tool.read_limit = 64;
  const std::string log = "C:\\cases\\big.log";
  const std::string old(100, 'x');
  tool.files[log].assign(old.begin(), old.end());
  tool.registry.typed[kWindowValues[14]] = Dword(1);
  const CliResult r = tool.Run({"fix", "cmd", "--no-backup", "--log", log});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::string(tool.files[log].begin(), tool.files[log].end()),
            old +
                "2026-01-02 03:04:05 | PC17 | CORP\\tech | HKEY_CURRENT_USER\\Software\\Microsoft\\"
                "Windows\\CurrentVersion\\Policies\\System\\DisableCMD | REG_DWORD 1 -> (none) | "
                "cleared\r\n");
}

// fix says everything is clear (exit 0) only when a status right after finds nothing disabled:
// what it did not reach is named, with the command that clears it, and exit 1. Detection and
// remediation scripts (status, then fix) then settle.
TEST(CliFix, ItIsClearOnlyWhenStatusAfterItAgrees) {
  // A machine-wide copy of the Registry Editor value, which a fix clears only with --deep.
  const std::string machine_regedit = LM CV "Policies\\System\\DisableRegistryTools";
  const struct {
    const char* what;
    std::map<std::string, RegValue> planted;
    std::vector<std::string> fix;
    int fix_exit, status_exit;
    std::vector<std::string> said;  // in the fix's output, in this order
  } cases[] = {
      {"only the window's values",
       {{kWindowValues[0], Dword(1)}},
       {"fix"},
       0,
       0,
       {"Everything asked for is clear."}},
      {"a machine-wide copy, without --deep",
       {{kWindowValues[1], Dword(1)}, {machine_regedit, Dword(1)}},
       {"fix"},
       1,
       1,
       {"Still disabled, by places this fix did not clear:\n 2 Registry Editor\n    "
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
        "DisableRegistryTools = REG_DWORD 1\n",
        "To clear them too: quillmar-cli fix --deep\n",
        "What was asked is done, but the features above are still disabled (exit status 1)."}},
      {"the same with --deep",
       {{machine_regedit, Dword(1)}},
       {"fix", "--deep"},
       0,
       0,
       {"Everything asked for is clear."}},
      {"a policy-tree copy of one feature named",
       {{kUserCmdPolicy, Dword(2)}},
       {"fix", "cmd"},
       1,
       1,
       {"HKCU\\Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD = REG_DWORD 2",
        "To clear them too: quillmar-cli fix cmd --deep\n"}},
      // A value that does not disable is no reason for exit 1.
      {"a machine-wide 0", {{machine_regedit, Dword(0)}}, {"fix"}, 0, 0, {"Everything asked for"}},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.registry.typed = c.planted;
    std::vector<std::string> args = c.fix;
    // Every fix runs without a backup and without waiting, so only its clearing and its final
    // report matter.
    args.insert(args.end(), {"--no-backup", "--settle", "0"});
    const CliResult fix = tool.Run(args);
    EXPECT_EQ(fix.exit_code, c.fix_exit) << c.what << "\n" << fix.out;
    // Each search starts after the previous match, so the phrases must appear in the listed order.
    size_t at = 0;
    for (const std::string& said : c.said) {
      const size_t found = fix.out.find(said, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": " << said << "\n" << fix.out;
      if (found != std::string::npos) at = found + said.size();
    }
    // A status run right after must exit with what the fix's exit predicted: 0 only when nothing
    // is left disabled.
    EXPECT_EQ(tool.Run({"status"}).exit_code, c.status_exit) << c.what;
  }

  // In JSON: each feature still disabled with its places, and the command.
  Tool tool;
  tool.registry.typed[machine_regedit] = Dword(1);
  tool.registry.typed[kUserCmdPolicy] = Dword(1);
  // Both features stay without --deep. They are listed regedit then cmd, with the single place
  // found for cmd, and the remedy is the --deep command.
  const Json doc = Json::parse(tool.Run({"fix", "--no-backup", "--settle", "0", "--json"}).out);
  EXPECT_EQ(doc["exit_code"], 1);
  EXPECT_EQ(doc["remedy"], "quillmar-cli fix --deep");
  ASSERT_EQ(doc["still_disabled"].size(), 2u) << doc.dump(1);
  EXPECT_EQ(doc["still_disabled"][0]["name"], "regedit");
  EXPECT_EQ(doc["still_disabled"][1]["name"], "cmd");
  EXPECT_EQ(doc["still_disabled"][1]["places"].size(), 1u);
}

// A dry run never says less than the fix would: what would stay disabled, the command that
// clears it and the exit status are those of the real run.
TEST(CliFix, ADryRunForetellsWhatTheFixWouldLeave) {
  const std::string machine_regedit = LM CV "Policies\\System\\DisableRegistryTools";
  const std::string taskmgr_debugger = LM
      "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
      "Options\\taskmgr.exe\\Debugger";
  const struct {
    const char* what;
    std::map<std::string, RegValue> planted;
    bool policy_files;
    std::vector<std::string> words;
    int exit_code;
    std::vector<std::string> still;  // the features' names
  } cases[] = {
      {"a machine-wide copy, without --deep",
       {{kWindowValues[1], Dword(1)}, {machine_regedit, Dword(1)}},
       false,
       {},
       1,
       {"regedit"}},
      {"the same with --deep", {{machine_regedit, Dword(1)}}, false, {"--deep"}, 0, {}},
      {"a debugger, without --deep",
       {{taskmgr_debugger, Text("x.exe")}},
       false,
       {},
       1,
       {"taskmgr"}},
      {"a debugger with --deep", {{taskmgr_debugger, Text("x.exe")}}, false, {"--deep"}, 0, {}},
      {"Group Policy files, without --deep", {}, true, {}, 1, {"taskmgr", "run", "cmd"}},
      {"Group Policy files with --deep", {}, true, {"--deep"}, 0, {}},
      {"nothing disabled", {}, false, {}, 0, {}},
  };
  for (const auto& c : cases) {
    // docs[0] holds the dry run's JSON and docs[1] the real run's. Every run starts from a new
    // PolicyFiles with the same planted values.
    Json docs[2];
    std::string dry_text;
    for (const bool dry : {true, false}) {
      PolicyFiles tool;
      // PolicyFiles comes with Group Policy files; cases that don't want them clear them first.
      if (!c.policy_files) tool.files.clear();
      for (const auto& [name, value] : c.planted) tool.registry.typed[name] = value;
      std::vector<std::string> args = {"fix", "--settle", "0", "--backup", "C:\\b.reg"};
      args.insert(args.end(), c.words.begin(), c.words.end());
      if (dry) {
        args.push_back("--dry-run");
        dry_text = tool.Run(args).out;
        // The dry run's JSON comes from a second new fixture with the same state, so the text and
        // the JSON are both taken from an untouched start.
        PolicyFiles again;
        if (!c.policy_files) again.files.clear();
        for (const auto& [name, value] : c.planted) again.registry.typed[name] = value;
        args.push_back("--json");
        docs[0] = Json::parse(again.Run(args).out);
      } else {
        args.push_back("--json");
        docs[1] = Json::parse(tool.Run(args).out);
      }
    }
    const Json& dry = docs[0];
    const Json& real = docs[1];
    EXPECT_EQ(real["exit_code"], c.exit_code) << c.what << "\n" << real.dump(1);
    EXPECT_EQ(dry["exit_code"], real["exit_code"]) << c.what << "\n" << dry.dump(1);
    std::vector<std::string> still;
    for (const Json& f : real["still_disabled"]) still.push_back(f["name"]);
    EXPECT_EQ(still, c.still) << c.what;
    // The dry run's still_disabled list and remedy must equal the real run's, not just its exit
    // code.
    EXPECT_EQ(dry["still_disabled"], real["still_disabled"]) << c.what;
    EXPECT_EQ(dry["remedy"], real["remedy"]) << c.what;
    const bool said =
        dry_text.find("Would still be disabled, by places this fix would not clear:\n") !=
        std::string::npos;
    // The dry text names places it would leave only when the real run leaves features disabled.
    EXPECT_EQ(said, !c.still.empty()) << c.what << "\n" << dry_text;
    EXPECT_EQ(dry_text.find("Dry run: nothing was changed. The features above would still be "
                            "disabled (exit status 1).") != std::string::npos,
              !c.still.empty())
        << c.what << "\n"
        << dry_text;
  }
}

// A fix that finds nothing to change changes nothing: no backup is written (JSON "backup" is
// null), and nothing is said about restarting or unmounting. One that changes something still
// says them.
TEST(CliFix, NothingToChangeNeedsNoBackupRestartOrUnmount) {
  // This runs four times: online or offline, each with and without a disabling value to clear.
  for (const bool offline : {false, true}) {
    for (const bool something : {false, true}) {
      const std::string what = std::string(offline ? "offline, " : "") +
                               (something ? "something to clear" : "nothing to clear");
      ThreeUsers tool;
      if (offline) MakeOffline(tool);
      // Two of the fixture's values are removed, and bob's hive gets only a value outside any
      // feature, so the taskmgr fix has something to change only when something is true.
      tool.registry.typed.erase(kMachineNoClose);
      tool.registry.typed.erase(std::string("HKEY_USERS\\") + kAna +
                                "\\" CV "Policies\\System\\DisableTaskmgr");
      tool.registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"] = {
          {CV "Policies\\System\\Unrelated", Dword(7)}};
      if (something) tool.registry.typed[kMachineTaskMgr] = Dword(1);
      // Offline runs write the backup to a path on the mounted media.
      const std::string backup = offline ? "/media/usb/b.reg" : "C:\\b.reg";
      const CliResult r =
          tool.Run({"fix", "--deep", "taskmgr", "--settle", "0", "--backup", backup, "--json"});
      const Json doc = Json::parse(r.out);
      EXPECT_EQ(doc["exit_code"], 0) << what << "\n" << r.out << r.err;
      // The backup file exists, and the JSON names it, only when there was a change; otherwise
      // "backup" is null and the summary does not mention one.
      EXPECT_EQ(tool.files.count(backup), something ? 1u : 0u) << what;
      EXPECT_EQ(doc["backup"], something ? Json(backup) : Json(nullptr)) << what;
      EXPECT_EQ(doc["summary"].get<std::string>().find("backup") != std::string::npos, something)
          << what << ": " << doc["summary"];

      // A new fixture copies the registry as the first run left it and plants the value again when
      // wanted, so the text run sees the same starting state.
      ThreeUsers again;
      if (offline) MakeOffline(again);
      again.registry = tool.registry;
      if (something) again.registry.typed[kMachineTaskMgr] = Dword(1);
      const std::string text =
          again.Run({"fix", "--deep", "taskmgr", "--settle", "0", "--backup", backup + "2"}).out;
      // Restart advice appears only after a change, and unmount advice only after a change made
      // offline.
      EXPECT_EQ(text.find("Restart") != std::string::npos, something) << what << "\n" << text;
      EXPECT_EQ(text.find("Unmount") != std::string::npos, something && offline) << what << "\n"
                                                                                 << text;
      if (!something) {
        EXPECT_NE(text.find("No backup was written: this fix had nothing to change.\n"),
                  std::string::npos)
            << what << "\n"
            << text;
        EXPECT_NE(text.find("Everything asked for is clear; nothing needed changing.\n"),
                  std::string::npos)
            << what << "\n"
            << text;
      }
    }
  }
  // An undo that put nothing back says nothing about unmounting either.
  for (const bool empty : {true, false}) {
    ThreeUsers tool;
    MakeOffline(tool);
    tool.files["/media/usb/b.reg"] =
        empty ? WriteRegFile({})
              : WriteRegFile({{LM CV "Policies\\System", "DisableTaskMgr", Dword(1)}});
    const CliResult r = tool.Run({"undo", "/media/usb/b.reg"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Unmount") != std::string::npos, !empty) << r.out;
  }
}

}  // namespace
}  // namespace qm
