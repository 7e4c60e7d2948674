// quillmar-cli's commands against the recording registry: the fix's order and
// per-value outcomes, the backup and its undo, refusals, exit codes and the Group Policy warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli.h"
#include "cli/output.h"
#include "platform/memory/recording_registry.h"
#include "policy/reg_file.h"
#include "policy/undo.h"
#include "tests/policy/pol_for_tests.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

// Adjacent string literals join at compile time, so CU CV "Policies\\System\\X" is one full
// registry path; these three are #undef'd where the namespace ends.
#define CU "HKEY_CURRENT_USER\\"
#define LM "HKEY_LOCAL_MACHINE\\"
#define CV "Software\\Microsoft\\Windows\\CurrentVersion\\"

// The window's nineteen values, in its order.
const char* const kWindowValues[] = {
    CU CV "Policies\\System\\DisableTaskmgr",
    CU CV "Policies\\System\\DisableRegistryTools",
    CU CV "Policies\\Explorer\\NoRun",
    CU CV "Policies\\Explorer\\NoFolderOptions",
    CU CV "Policies\\Explorer\\NoToolbarsOnTaskbar",
    CU CV "Policies\\Explorer\\NoSetTaskbar",
    CU CV "Policies\\Explorer\\NoTrayContextMenu",
    CU CV "Policies\\Explorer\\NoActiveDesktop",
    CU CV "Policies\\Explorer\\NoSaveSettings",
    CU CV "Policies\\Explorer\\NoStartMenuMorePrograms",
    CU CV "Policies\\Explorer\\NoTrayItemsDisplay",
    CU CV "Explorer\\TaskbarSizeMove",
    CU CV "Policies\\Explorer\\NoClose",
    CU CV "Policies\\Explorer\\NoControlPanel",
    CU CV "Policies\\System\\DisableCMD",
    LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\DisableSR",
    CU CV "Policies\\Uninstall\\NoAddRemovePrograms",
    LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\NoWindowsUpdate",
    CU CV "Policies\\Explorer\\NoFileMenu",
};

// The machine-wide twin of kWindowValues[0]. It is spelled DisableTaskMgr, not DisableTaskmgr.
// Both the std::map and the JSON "value" compare case-sensitively, so the two stay separate
// entries throughout these tests.
const char kMachineTaskMgr[] = LM CV "Policies\\System\\DisableTaskMgr";
// A policy-tree location outside the window's nineteen. Only fix --deep touches it: a plain fix
// leaves it, while --deep deletes it without first writing 0.
const char kUserCmdPolicy[] = CU "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD";
const char kMachineNoClose[] = LM CV "Policies\\Explorer\\NoClose";
// Serves two roles: a location status must read, so a failed read of it gives exit 2, and an extra
// location that fix --deep clears.
const char kMachineWuAccess[] =
    LM "Software\\Policies\\Microsoft\\Windows\\WindowsUpdate\\DisableWindowsUpdateAccess";

using fixtures::Binary;
using fixtures::Dword;
using fixtures::Text;

// The current folder of the tool's runs: relative paths are named from here.
constexpr char kCurrentFolder[] = "C:\\Windows\\System32\\";

// A fake machine for RunCli: every CliEnvironment callback reads or writes the members below.
// State outlives a single Run, so a test can fix and then undo on the same registry and files.
struct Tool {
  // Holds the typed values, the log of every call, the fail_* maps that inject error codes, and
  // the user hive files and loaded hives.
  mem::RegistryLog registry;
  // Disk contents keyed by the exact path string, so tests must spell a path just as absolute_path
  // or the CLI builds it.
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> folders_made;
  // Makes write_file and write_new_file both fail with "disk full". Reads still work.
  bool refuse_files = false;
  // Each seconds argument fix passed to env.sleep, in call order. Empty means fix never waited.
  std::vector<int> sleeps;
  std::function<void()> while_asleep;  // what happens in the registry while fix waits
  // Counts only successful write_new_file calls, so a refused or already-existing name is not
  // counted.
  int backups_written = 0;
  // Overwritten on each new file. It ends up telling whether the most recent new file was written
  // after some change call had already been logged.
  bool registry_changed_at_backup = false;
  CliEnvironment env;

  Tool() {
    // Each call opens a fresh RecordingRegistry over the same RegistryLog, so every run sees and
    // records the same registry.
    env.open_registry = [this] { return std::make_unique<mem::RecordingRegistry>(registry); };
    env.documents = "C:\\Users\\tech\\Documents";
    env.windows_folder = "C:\\Windows";
    env.program_data = "C:\\ProgramData";
    // Fixed, so default backup names are predictable: quillmar-backup-<timestamp>.reg, or with -2
    // when that name is taken.
    env.timestamp = "20260102-030405";
    env.language = CliLanguage::kEnglish;
    // A path with ':' as its second character is kept as is; anything else is put under
    // kCurrentFolder. For example, "b.reg" becomes "C:\\Windows\\System32\\b.reg", and "C:x.pol"
    // passes through unchanged.
    env.absolute_path = [](const std::string& p) {
      return p.size() > 1 && p[1] == ':' ? p : kCurrentFolder + p;
    };
    // Always succeeds and never touches the error string. It only records which folder was asked
    // for.
    env.make_folders = [this](const std::string& folder, std::string*) {
      folders_made.push_back(folder);
      return true;
    };
    env.file_exists = [this](const std::string& p) { return files.count(p) > 0; };
    // Overwrites whatever is stored at the path, unlike write_new_file further down.
    env.write_file = [this](const std::string& p, const std::vector<uint8_t>& bytes,
                            std::string* error) {
      if (refuse_files) {
        *error = "disk full";
        return false;
      }
      files[p] = bytes;
      return true;
    };
    // Joins the given relative name onto kCurrentFolder. That is why the policy file paths further
    // down begin with C:\\Windows\\System32\\.
    env.system_file = [](const std::string& below) {
      return std::string(kCurrentFolder) + below;  // the tool runs from System32
    };
    // Does not wait. Instead it runs while_asleep, so a test can write values back between fix
    // clearing them and fix looking again.
    env.sleep = [this](int seconds) {
      sleeps.push_back(seconds);
      if (while_asleep) while_asleep();
    };
    // These four fixed identities feed the log's line prefix and the JSON user records.
    // current_sid also picks the per-user policy file kOwnPol.
    env.computer = "PC17";
    env.current_sid = "S-1-5-21-10-20-30-500";
    env.user = "CORP\\tech";
    env.local_time = [] { return std::string("2026-01-02 03:04:05"); };
    // A missing path gives nullopt with a "File not found" message. A present one returns a copy
    // of the stored bytes.
    env.read_file = [this](const std::string& p,
                           std::string* error) -> std::optional<std::vector<uint8_t>> {
      if (!files.count(p)) {
        *error = "File not found: " + p;
        return std::nullopt;
      }
      return files[p];
    };
    // Never replaces an existing file. It returns kExists instead, which drives both the -2 backup
    // name and the "already exists" refusals tested further down.
    env.write_new_file = [this](const std::string& p, const std::vector<uint8_t>& bytes,
                                std::string* error) {
      if (refuse_files) {
        *error = "disk full";
        return NewFileResult::kFailed;
      }
      if (files.count(p)) return NewFileResult::kExists;
      ++backups_written;
      // Nonempty Changes() here means the registry had already been changed before this file was
      // written.
      registry_changed_at_backup = !Changes().empty();
      files[p] = bytes;
      return NewFileResult::kWritten;
    };
  }
  // A separate RunCli run over the same env and state each time.
  CliResult Run(std::vector<std::string> args) { return RunCli(args, env); }
  // The registry calls that change something, in order.
  std::vector<std::string> Changes() const {
    std::vector<std::string> out;
    for (const std::string& c : registry.calls)
      if (c.rfind("write ", 0) == 0 || c.rfind("delete ", 0) == 0 || c.rfind("set ", 0) == 0)
        out.push_back(c);
    return out;
  }
};

// Exit 0 means nothing disables and 1 means something does or may; an unreadable location gives 2.
// Status must never change the registry.
TEST(CliStatus, ExitCodeTellsWhetherAnyFeatureIsDisabled) {
  const struct {
    const char* what;
    std::map<std::string, RegValue> planted;
    int exit_code;
  } cases[] = {
      {"nothing there", {}, 0},
      {"only DWORDs 0", {{kWindowValues[0], Dword(0)}, {kMachineTaskMgr, Dword(0)}}, 0},
      // Strings are not what Windows reads these as: "0" may well disable.
      {"a string 0 and an empty string",
       {{kMachineTaskMgr, Text("0")}, {kUserCmdPolicy, Text("")}},
       1},
      {"one machine-wide value", {{kMachineNoClose, Dword(1)}}, 1},
      {"a window value as a string", {{kWindowValues[18], Text("1")}}, 1},
  };
  for (const auto& c : cases) {
    Tool tool;
    // Replaces the whole typed map, so each case starts from exactly its planted values.
    tool.registry.typed = c.planted;
    const CliResult r = tool.Run({"status"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out;
    // Status only reads, whatever it finds.
    EXPECT_TRUE(tool.Changes().empty()) << c.what;
  }
  Tool failing;
  // fail_reads makes reading that one name fail with the given code. The report words it as
  // "System error" followed by the number.
  failing.registry.fail_reads[kMachineWuAccess] = 1234;
  const CliResult r = failing.Run({"status"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("could not be read: System error 1234."), std::string::npos) << r.out;
}

// The location record of `value` in feature `feature` of a status report.
Json Record(const Json& report, int feature, const std::string& root, const std::string& value) {
  // feature is 1-based, so the index is feature - 1. With no match the result is JSON null, which
  // is why callers check is_object() before use.
  for (const Json& loc : report["features"][feature - 1]["locations"])
    if (loc["root"] == root && loc["value"] == value) return loc;
  return nullptr;
}

// Each location record carries type, data, hex, verdict and the disables flag. Hex is the raw data
// bytes in order, and absent locations still get a record.
TEST(CliStatus, JsonReportsEachLocationExactly) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.registry.typed[kMachineTaskMgr] = Text("0");
  // Two bytes of REG_BINARY on the taskbar preference. Its data is reported as null, while hex
  // still shows the bytes.
  tool.registry.typed[kWindowValues[11]] = Binary({0, 1});
  // registry.values holds plain text. The report shows it as REG_SZ with hex 31000000: the
  // character '1' in UTF-16LE plus a two-byte terminator.
  tool.registry.values[kWindowValues[14]] = "1";  // written as a string by the window's way
  const CliResult r = tool.Run({"status", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  // Pins the opening bytes, and with them the order of the first keys.
  EXPECT_EQ(r.out.rfind("{\n  \"tool\": \"quillmar-cli\",\n  \"version\": \"1.00\",\n", 0), 0u);
  const Json report = Json::parse(r.out);
  // Whole-record equality, so any added, missing or renamed field in a location record fails here.
  EXPECT_EQ(Record(report, 1, "HKEY_CURRENT_USER", "DisableTaskmgr"),
            Json::parse(R"({"feature": 1, "name": "taskmgr", "root": "HKEY_CURRENT_USER",
                "key": "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                "value": "DisableTaskmgr", "window": true, "policy_tree": true,
                "user": {"sid": "S-1-5-21-10-20-30-500", "name": "tech", "hive": "loaded"},
                "exists": true,
                "type": "REG_DWORD", "data": 1, "hex": "01000000", "disables": true,
                "verdict": "disables", "preference": false, "error": null})"));
  const struct {
    int feature;
    const char* root;
    const char* value;
    const char* type;
    Json data;
    const char* hex;
    const char* verdict;
  } cases[] = {
      // A string "0" is not a DWORD 0: it may disable.
      {1, "HKEY_LOCAL_MACHINE", "DisableTaskMgr", "REG_SZ", "0", "30000000", "unusual"},
      // The taskbar's size-and-move lock is the user's preference: never a verdict against it.
      {5, "HKEY_CURRENT_USER", "TaskbarSizeMove", "REG_BINARY", nullptr, "0001", "clear"},
      {8, "HKEY_CURRENT_USER", "DisableCMD", "REG_SZ", "1", "31000000", "unusual"},
  };
  // Present values of a non-DWORD type get verdict "unusual" or "clear", and never disables: true.
  // Only a DWORD other than 0 is counted as disabling.
  for (const auto& c : cases) {
    const Json loc = Record(report, c.feature, c.root, c.value);
    ASSERT_TRUE(loc.is_object()) << c.value;
    EXPECT_EQ(loc["exists"], true) << c.value;
    EXPECT_EQ(loc["type"], c.type) << c.value;
    EXPECT_EQ(loc["data"], c.data) << c.value;
    EXPECT_EQ(loc["hex"], c.hex) << c.value;
    EXPECT_EQ(loc["verdict"], c.verdict) << c.value;
    EXPECT_EQ(loc["disables"], false) << c.value;
  }
  // Marks TaskbarSizeMove as the user's preference, which is why its verdict stays "clear".
  EXPECT_EQ(Record(report, 5, "HKEY_CURRENT_USER", "TaskbarSizeMove")["preference"], true);
  // Feature 12's NoFileMenu was never planted. It still has a record, with exists false, type null
  // and verdict clear.
  const Json missing = Record(report, 12, "HKEY_CURRENT_USER", "NoFileMenu");
  EXPECT_EQ(missing["exists"], false);
  EXPECT_EQ(missing["type"], nullptr);
  EXPECT_EQ(missing["verdict"], "clear");
  // Features 1 and 8 count as disabled: one by a DWORD 1, the other by an unusual string alone.
  // Feature 5, with only the preference set, does not, which gives 2.
  EXPECT_EQ(report["features"][0]["disabled"], true);
  EXPECT_EQ(report["features"][1]["disabled"], false);
  EXPECT_EQ(report["features"][4]["disabled"], false);  // only the preference is set
  EXPECT_EQ(report["features"][7]["disabled"], true);   // the unusual string counts
  EXPECT_EQ(report["disabled_features"], 2);
  EXPECT_EQ(report["exit_code"], 1);
}

// Text output names each value and its reading. An unusual type still makes exit 1, and the
// taskbar preference never does, even at DWORD 1.
TEST(CliStatus, UnusualTypesCountAndThePreferenceNever) {
  const struct {
    const char* what;
    const char* name;
    RegValue value;
    int exit_code;
    const char* line;
  } cases[] = {
      {"a string 0", kMachineTaskMgr, Text("0"), 1,
       "    * "
       "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\DisableTaskMgr: "
       "REG_SZ \"0\" (unusual type, may disable)\n"},
      {"a two-byte DWORD", kMachineTaskMgr, RegValue{kRegDword, {1, 0}}, 1,
       "(unusual type, may disable)"},
      {"a DWORD 0", kMachineTaskMgr, Dword(0), 0, "REG_DWORD 0 (does not disable)"},
      {"the taskbar unlocked", kWindowValues[11], Dword(1), 0,
       "      HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\TaskbarSizeMove "
       "[window]: "
       "REG_DWORD 1 (a preference, not a restriction)\n"},
  };
  // Each case plants a single value and checks both the exit code and one exact fragment of the
  // text output.
  for (const auto& c : cases) {
    Tool tool;
    tool.registry.typed[c.name] = c.value;
    const CliResult r = tool.Run({"status"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << "\n" << r.out;
  }
  // The only value is an unusual string, so the heading says "may be disabled" rather than
  // DISABLED.
  Tool unusual_only;
  unusual_only.registry.typed[kMachineTaskMgr] = Text("1");
  EXPECT_NE(unusual_only.Run({"status"})
                .out.find(" 1 Task Manager: may be disabled (a value of an unusual type)\n"),
            std::string::npos);
  // fix --deep clears what may disable.
  EXPECT_EQ(unusual_only.Run({"fix", "--deep", "--no-backup"}).exit_code, 0);
  // The value is deleted outright, not set to 0.
  EXPECT_EQ(unusual_only.registry.typed.count(kMachineTaskMgr), 0u);
}

// Without --deep, fix makes two calls per window value: write 0, then delete. It does this for all
// nineteen, present or not, in kWindowValues order, and leaves locations outside the window alone.
TEST(CliFix, WithoutDeepItMakesTheWindowsCallsInTheWindowsOrder) {
  Tool tool;
  tool.registry.typed[kMachineTaskMgr] = Dword(1);  // not the window's: stays
  const CliResult r = tool.Run({"fix", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<std::string> expected;
  // Thirty-eight calls in all, two per window value.
  for (const char* name : kWindowValues) {
    expected.push_back(std::string("write ") + name + "=0");
    expected.push_back(std::string("delete ") + name);
  }
  EXPECT_EQ(tool.Changes(), expected);
  EXPECT_EQ(tool.registry.typed.count(kMachineTaskMgr), 1u);
  // --no-backup and no --log, so nothing is written to disk.
  EXPECT_TRUE(tool.files.empty());
}

// Features may be named by word in any case or by number. They are done in the window's order, not
// the argument order. "1" and "TaskMgr" name the same feature, which is done once.
TEST(CliFix, NamedFeaturesInTheWindowsOrderEachOnce) {
  Tool tool;
  const CliResult r = tool.Run({"fix", "cmd", "1", "TaskMgr", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Feature 8, cmd, is kWindowValues[14]. Task Manager comes first even though it was named last.
  const std::vector<std::string> expected = {
      std::string("write ") + kWindowValues[0] + "=0", std::string("delete ") + kWindowValues[0],
      std::string("write ") + kWindowValues[14] + "=0", std::string("delete ") + kWindowValues[14]};
  EXPECT_EQ(tool.Changes(), expected);
}

// With --deep, each feature's window pair is followed by deleting that feature's other locations
// that exist. These are deleted without a write 0, including a DWORD 0 that disables nothing.
TEST(CliFix, DeepAlsoDeletesTheOtherLocationsThatAreThere) {
  Tool tool;
  tool.registry.typed[kMachineTaskMgr] = Dword(1);
  tool.registry.typed[kUserCmdPolicy] = Text("1");
  tool.registry.typed[LM "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD"] = Dword(0);
  // Under a policy key but not a location of any feature: fix must leave it.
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
  // The single value left is the unrelated one, so the machine's DWORD 0 was deleted too.
  EXPECT_EQ(tool.registry.typed.size(), 1u);
  EXPECT_EQ(tool.registry.typed.count(unrelated), 1u);
}

// One value failing does not stop the run. Each value gets its own outcome, and any failure makes
// exit 2.
TEST(CliFix, AFailingValueInTheMiddleIsReportedAndTheRestAreDone) {
  Tool tool;
  // All nineteen are present, so every one should end cleared unless made to fail.
  for (const char* name : kWindowValues) tool.registry.typed[name] = Dword(1);
  tool.registry.typed[kMachineNoClose] = Dword(1);
  tool.registry.typed[kMachineWuAccess] = Dword(1);
  // Step 9 is refused as a user without rights is; a machine-wide value fails otherwise.
  tool.registry.fail_changes[kWindowValues[8]] = 5;
  tool.registry.fail_changes[kMachineNoClose] = 1018;
  // A value that is not there and may not be written is simply not there.
  tool.registry.typed.erase(kWindowValues[15]);
  tool.registry.fail_changes[kWindowValues[15]] = 5;
  const CliResult r = tool.Run({"fix", "--deep", "--no-backup", "--json"});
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
    // If more than one record matched, the last would win. Here each root and value pair is
    // unique.
    for (const Json& v : values)
      if (v["root"] == c.root && v["value"] == c.value) found = v;
    ASSERT_TRUE(found.is_object()) << c.value;
    EXPECT_EQ(found["exists"], c.exists) << c.value;
    // Every present value here is a DWORD 1, so disabled matches exists case by case.
    EXPECT_EQ(found["disabled"], c.exists) << c.value;
    EXPECT_EQ(found["outcome"], c.outcome) << c.value;
    EXPECT_EQ(found["reason"], c.reason) << c.value;
  }
  // Only the two refused values are left.
  std::vector<std::string> left;
  // std::map iterates in sorted order. The HKEY_CURRENT_USER name sorts before the
  // HKEY_LOCAL_MACHINE one ('C' < 'L'), which fixes the expected order.
  for (const auto& [name, value] : tool.registry.typed) left.push_back(name);
  EXPECT_EQ(left, (std::vector<std::string>{kWindowValues[8], kMachineNoClose}));
}

// The backup must hold each value fix --deep removes, with its exact type and bytes, and nothing
// else. Undo must then write each one back once.
TEST(CliFix, TheBackupHoldsExactlyWhatChangesAndUndoPutsItBack) {
  Tool tool;
  // Mixes DWORD 0, strings, binary, REG_EXPAND_SZ, REG_MULTI_SZ and REG_QWORD. It includes values
  // that disable nothing, since --deep deletes these too and so must back them up.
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
  // A relative name, resolved by absolute_path to kCurrentFolder.
  const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg"});
  ASSERT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  // Named with the folder it is in, as a technician finds it again.
  EXPECT_NE(fix.out.find("Backup: C:\\Windows\\System32\\b.reg\n"), std::string::npos) << fix.out;
  ASSERT_EQ(tool.files.count("C:\\Windows\\System32\\b.reg"), 1u);
  // Written while the registry was still as it was.
  EXPECT_EQ(tool.backups_written, 1);
  EXPECT_FALSE(tool.registry_changed_at_backup);
  // Everything planted is gone; only the unrelated value stays.
  ASSERT_EQ(tool.registry.typed.size(), 1u);

  const auto backup = ReadRegFile(tool.files["C:\\Windows\\System32\\b.reg"], nullptr);
  ASSERT_TRUE(backup);
  std::map<std::string, RegValue> in_backup;
  // Rebuilds each full name as key, backslash, value, so it compares directly with the planted
  // map's names.
  for (const RegFileEntry& e : *backup) in_backup[e.key + "\\" + e.value] = e.data;
  EXPECT_EQ(in_backup, planted);

  // Cleared so that Changes() afterwards counts undo's calls alone.
  tool.registry.calls.clear();
  const CliResult undo = tool.Run({"undo", "C:\\Windows\\System32\\b.reg"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  std::map<std::string, RegValue> after = tool.registry.typed;
  after.erase(unrelated);
  EXPECT_EQ(after, planted);
  // Exactly one change per backed-up value.
  EXPECT_EQ(tool.Changes().size(), planted.size());
}

// Any failure to write the backup refuses the whole run before the first change. The same holds
// for a taken name or having no Documents folder. A dry run writes nothing either, yet still
// reports what it would clear.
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
    // An empty Documents path is the "no Documents folder" case. Other cases set a path, though
    // nothing ever checks that it exists.
    tool.env.documents = c.documents;
    tool.refuse_files = c.refuse_files;
    // Placed where "old.reg" resolves, so write_new_file returns kExists.
    if (c.existing_backup) tool.files[std::string(kCurrentFolder) + "old.reg"] = {1, 2};
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    tool.registry.typed[kMachineTaskMgr] = Dword(1);
    const CliResult r = tool.Run(c.args);
    EXPECT_TRUE(tool.Changes().empty()) << c.what;
    // Both planted values are still there, whether the run failed or was a dry run.
    EXPECT_EQ(tool.registry.typed.size(), 2u) << c.what;
    // An empty message marks the dry run, which exits 0 and prints what "would be cleared".
    if (*c.message) {
      EXPECT_EQ(r.exit_code, 2) << c.what;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
      EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.what;
      EXPECT_NE(r.out.find("would be cleared"), std::string::npos) << r.out;
    }
    // Only the pre-existing stray file remains. No case, not even the dry run, wrote a backup.
    EXPECT_EQ(tool.files.size(), c.existing_backup ? 1u : 0u) << c.what;
  }
}

// The dated name is already taken, so fix writes the next one with -2 and prints that name.
TEST(CliFix, DefaultBackupIsANewDatedFileInDocuments) {
  Tool tool;
  // An empty byte vector still counts as an existing file to file_exists and write_new_file.
  tool.files["C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405.reg"] = {};
  const CliResult r = tool.Run({"fix", "regedit"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(tool.files.count("C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            1u);
  EXPECT_NE(r.out.find("Backup: C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            std::string::npos);
}

// Makes UTF-16LE bytes: the FF FE byte-order mark, then each code unit as its low byte followed by
// its high byte.
std::vector<uint8_t> Utf16File(const std::u16string& text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) bytes.insert(bytes.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
  return bytes;
}

// Undo checks the whole file before it opens the registry. It refuses a file that is not UTF-16,
// deletes data, or names a location outside the known ones, even when known entries come first.
TEST(CliUndo, RefusesForeignFilesBeforeChangingAnything) {
  const std::u16string head = u"Windows Registry Editor Version 5.00\r\n\r\n";
  const std::u16string known =
      u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"
      u"\\Policies\\System]\r\n\"DisableTaskmgr\"=dword:00000001\r\n";
  std::vector<uint8_t> ascii;
  for (char c : std::string("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"))
    ascii.push_back(c);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"a known value, then a key of its own",
       Utf16File(head + known +
                 u"\r\n[HKEY_CURRENT_USER\\Software\\Run]\r\n\"x\"=\"evil.exe\"\r\n"),
       "names HKEY_CURRENT_USER\\Software\\Run\\x, which is not one of the known locations"},
      {"a known key with another value",
       Utf16File(head + known + u"\"DisableChangePassword\"=dword:00000001\r\n"),
       "DisableChangePassword, which is not one of the known locations"},
      {"an ANSI file", ascii, "is not a backup written by quillmar-cli (line 1: not UTF-16"},
      {"a deletion", Utf16File(head + known + u"\"NoRun\"=-\r\n"),
       "(line 5: it deletes registry data)"},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.files[std::string(kCurrentFolder) + "f.reg"] = c.bytes;
    const CliResult r = tool.Run({"undo", "f.reg"});
    EXPECT_EQ(r.exit_code, 2) << c.what;
    // No calls at all, not even the registry being opened: the check comes first.
    EXPECT_TRUE(tool.registry.calls.empty()) << c.what;  // not even opened
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << c.what;
  }
  // A file that is not there, and no file argument at all, are both exit 2 without touching the
  // registry.
  Tool missing;
  EXPECT_EQ(missing.Run({"undo", "nowhere.reg"}).exit_code, 2);
  EXPECT_EQ(missing.Run({"undo"}).exit_code, 2);
  EXPECT_TRUE(missing.registry.calls.empty());
}

// Values are written in file order, each with its own outcome. A refused one is reported and the
// rest still go back.
TEST(CliUndo, AFailingValueDoesNotStopTheOthers) {
  Tool tool;
  tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
      {CU CV "Policies\\System", "DisableTaskmgr", Dword(1)},
      {LM CV "Policies\\System", "DisableTaskMgr", Dword(1)},
      {CU CV "Policies\\Explorer", "NoRun", Text("1")},
  });
  // Code 5 on the machine-wide value gives needs_admin, as it does for fix. JSON still shows the
  // type and data it tried to write.
  tool.registry.fail_changes[kMachineTaskMgr] = 5;
  const CliResult r = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(r.exit_code, 2);
  const Json values = Json::parse(r.out)["values"];
  ASSERT_EQ(values.size(), 3u) << r.out;
  EXPECT_EQ(values[1]["value"], "DisableTaskMgr");
  EXPECT_EQ(values[1]["root"], "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(values[1]["type"], "REG_DWORD");
  EXPECT_EQ(values[1]["data"], 1);
  EXPECT_EQ(values[1]["hex"], "01000000");
  EXPECT_EQ(values[1]["outcome"], "needs_admin");
  EXPECT_EQ(values[0]["outcome"], "restored");
  EXPECT_EQ(values[2]["outcome"], "restored");
  // Two values landed; the refused machine value is absent.
  EXPECT_EQ(tool.registry.typed.size(), 2u);
  EXPECT_EQ(tool.registry.typed[CU CV "Policies\\Explorer\\NoRun"], Text("1"));
}

// Windows adds a terminator to string data that has none when the bytes after the caller's
// buffer happen to be zero: so what lands is not always what was asked.
class TerminatingRegistry : public mem::RecordingRegistry {
 public:
  using RecordingRegistry::RecordingRegistry;
  // Appends two zero bytes to REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ data unless it already ends in
  // two zero bytes. For example, {'1', 0} ends '1', 0 and so is stored as 4 bytes.
  void WriteValue(const std::string& name, const RegValue& value) override {
    RegValue stored = value;
    const bool text =
        value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz;
    // Data shorter than two bytes also gets the terminator, which covers empty strings.
    if (text && (value.data.size() < 2 || value.data[value.data.size() - 1] != 0 ||
                 value.data[value.data.size() - 2] != 0))
      stored.data.insert(stored.data.end(), {0, 0});
    RecordingRegistry::WriteValue(name, stored);
  }
};

TEST(CliUndo, OnlyWhatIsReallyStoredCountsAsRestored) {
  Tool tool;
  // Writes now go through the subclass but still land in the same tool.registry log.
  tool.env.open_registry = [&tool] { return std::make_unique<TerminatingRegistry>(tool.registry); };
  // Two bytes with no terminator, so TerminatingRegistry stores four.
  const RegValue unterminated{kRegExpandSz, {'1', 0}};
  tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
      {CU CV "Policies\\System", "DisableTaskmgr", unterminated},
      {CU CV "Policies\\Explorer", "NoRun", Dword(1)},
  });
  const CliResult r = tool.Run({"undo", "b.reg"});
  // Undo reads each value back after writing it. A type or byte count different from the backup's
  // makes the value "failed" and the run exit 2, even though the write call succeeded.
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("DisableTaskmgr = REG_EXPAND_SZ \"1\": failed: stored as type 2, 4 bytes "
                       "instead of type 2, 2 bytes"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("NoRun = REG_DWORD 1: restored"), std::string::npos) << r.out;
}

// Whole-file refusal before any registry call: a link, an unknown or listed-but-untaken type
// number, or data longer than 65536 bytes. The first entry is fine, yet it is not written either.
TEST(CliUndo, RefusesTypesAndSizesNoBackupHoldsBeforeChangingAnything) {
  const struct {
    const char* what;
    RegValue value;
    const char* as;
  } cases[] = {
      {"a link", RegValue{kRegLink, {'x', 0}}, "REG_LINK, 2 bytes"},
      {"type ffffffff", RegValue{0xFFFFFFFFu, {1}}, "REG_TYPE_4294967295, 1 bytes"},
      {"type 8", RegValue{8, {1}}, "REG_RESOURCE_LIST, 1 bytes"},
      {"a binary of 64 KiB and one byte", Binary(std::vector<uint8_t>(65537, 7)),
       "REG_BINARY, 65537 bytes"},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
        {CU CV "Policies\\Explorer", "NoRun", Dword(1)},
        {CU CV "Policies\\System", "DisableTaskmgr", c.value},
    });
    const CliResult r = tool.Run({"undo", "b.reg"});
    EXPECT_EQ(r.exit_code, 2) << c.what;
    EXPECT_TRUE(tool.registry.calls.empty()) << c.what;
    // The type is named REG_<name> when known and REG_TYPE_<decimal> otherwise, followed by the
    // byte count.
    EXPECT_NE(r.err.find("holds HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                         "Policies\\System\\DisableTaskmgr as " +
                         std::string(c.as) + ", which undo does not write"),
              std::string::npos)
        << c.what << ": " << r.err;
  }
  // The largest that is taken, and every type a backup holds.
  Tool tool;
  // 65536 bytes is accepted, so the size limit lies between it and the 65537 refused above.
  std::vector<RegFileEntry> entries = {
      {CU CV "Policies\\System", "DisableTaskmgr", Binary(std::vector<uint8_t>(65536, 7))}};
  // Each listed type number, paired with the largest accepted binary, must undo with exit 0.
  const uint32_t types[] = {0, 1, 2, 3, 4, 5, 7, 11};
  for (uint32_t type : types)
    entries.push_back({LM CV "Policies\\System", "DisableTaskMgr", RegValue{type, {0, 0, 0, 0}}});
  // Starts at 1 because entries[0] is the large binary carried in every file.
  for (size_t i = 1; i < entries.size(); ++i) {
    tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({entries[0], entries[i]});
    EXPECT_EQ(tool.Run({"undo", "b.reg"}).exit_code, 0) << "type " << entries[i].data.type;
  }
}

TEST(CliUndo, SaysWhatAValueItReplacedWas) {
  Tool tool;
  // Existing data that differs is reported as "replaced: was ..."; data equal to the backup's is
  // "restored".
  tool.registry.typed[kWindowValues[0]] = Dword(7);
  tool.registry.typed[kWindowValues[2]] = Dword(1);
  tool.files[std::string(kCurrentFolder) + "b.reg"] = WriteRegFile({
      {CU CV "Policies\\System", "DisableTaskmgr", Dword(1)},
      {CU CV "Policies\\Explorer", "NoRun", Dword(1)},
  });
  const CliResult r = tool.Run({"undo", "b.reg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("DisableTaskmgr = REG_DWORD 1: replaced: was REG_DWORD 7\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("NoRun = REG_DWORD 1: restored\n"), std::string::npos) << r.out;
  const Json json = Json::parse(tool.Run({"undo", "b.reg", "--json"}).out);
  // The first undo left DWORD 1 in place, so writing 1 over 1 is "restored", not "replaced".
  EXPECT_EQ(json["values"][0]["outcome"], "restored");  // 1 over 1 now
}

// The same code 5 is worded by env.elevated: "needs administrator" when not elevated, and the
// key's permissions when already elevated.
TEST(CliFix, AnElevatedRefusalIsTheKeysPermissions) {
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
  // Two runs in the same second: the second takes the next free name.
  Tool tool;
  // Both runs get the same fixed timestamp, so the second must take the -2 name.
  ASSERT_EQ(tool.Run({"fix"}).exit_code, 0);
  ASSERT_EQ(tool.Run({"fix"}).exit_code, 0);
  EXPECT_EQ(tool.files.count("C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405.reg"),
            1u);
  EXPECT_EQ(tool.files.count("C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            1u);

  // The SYSTEM account's Documents lie in the Windows folder: the backup goes to ProgramData.
  Tool agent;
  // Compared case-insensitively against windows_folder "C:\\Windows". The backup moves to
  // ProgramData\\Quillmar\\Backups, which is created first, and the text says why.
  agent.env.documents = "C:\\WINDOWS\\system32\\config\\systemprofile\\Documents";
  const CliResult r = agent.Run({"fix"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string path =
      "C:\\ProgramData\\Quillmar\\Backups\\quillmar-backup-20260102-030405.reg";
  EXPECT_EQ(agent.files.count(path), 1u);
  EXPECT_EQ(agent.folders_made, (std::vector<std::string>{"C:\\ProgramData\\Quillmar\\Backups"}));
  EXPECT_NE(r.out.find("The Documents folder lies inside the Windows folder"), std::string::npos);
  EXPECT_NE(r.out.find("Backup: " + path + "\n"), std::string::npos) << r.out;

  // A folder whose name only begins like the Windows folder's is not inside it.
  Tool lookalike;
  // Starts with "C:\\Windows" but is not under that folder, so the match must end on a backslash
  // and the backup stays in Documents.
  lookalike.env.documents = "C:\\WindowsData\\Documents";
  ASSERT_EQ(lookalike.Run({"fix"}).exit_code, 0);
  EXPECT_EQ(
      lookalike.files.count("C:\\WindowsData\\Documents\\quillmar-backup-20260102-030405.reg"), 1u);
}

TEST(CliUndo, NamesWhatAForeignFileHoldsWithoutHidingAnything) {
  Tool tool;
  // A NUL inside the key would otherwise print as a known location.
  const std::u16string key =
      std::u16string(
          u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies"
          u"\\System") +
      u'\0' + u"]\r\n";
  tool.files[std::string(kCurrentFolder) + "f.reg"] =
      Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n" + key +
                u"\"DisableTaskmgr\"=dword:00000001\r\n");
  const CliResult r = tool.Run({"undo", "f.reg"});
  EXPECT_EQ(r.exit_code, 2);
  // The refusal prints the NUL as <NUL> through Printable, so the key cannot pass for the known
  // Policies\\System one.
  EXPECT_NE(r.err.find("Policies\\System<NUL>\\DisableTaskmgr, which is not one of the known"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(tool.registry.calls.empty());
}

TEST(CliFix, AValueWrittenBackWhileItWaitsIsReportedWithExitThree) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.registry.typed[kMachineTaskMgr] = Dword(1);
  // A program still running puts the machine-wide value back.
  tool.while_asleep = [&tool] { tool.registry.typed[kMachineTaskMgr] = Dword(1); };
  const CliResult r = tool.Run({"fix", "taskmgr", "--deep", "--no-backup"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  // With no --settle, fix sleeps once for 3 seconds before looking again.
  EXPECT_EQ(tool.sleeps, std::vector<int>{3});  // three seconds unless told otherwise
  EXPECT_NE(r.out.find("\\Policies\\System\\DisableTaskMgr: cleared; came back (likely written by "
                       "a program still running)\n"),
            std::string::npos)
      << r.out;
  // The user's value, which was not rewritten, reads plain "cleared" in the same run.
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
  // Only the HKEY_LOCAL_MACHINE value came back, so came_back is 1.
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
  // --settle 0 skips the sleep, so while_asleep never runs, nothing is found back and the exit is
  // 0.
  EXPECT_EQ(tool.Run({"fix", "taskmgr", "--deep", "--no-backup", "--settle", "0"}).exit_code, 0);
  EXPECT_TRUE(tool.sleeps.empty());
  EXPECT_EQ(tool.Run({"fix", "taskmgr", "--deep", "--no-backup", "--settle", "10"}).exit_code, 3);
  EXPECT_EQ(tool.sleeps, std::vector<int>{10});
  // A dry run changes nothing and so waits for nothing.
  tool.sleeps.clear();
  // A dry run neither sleeps nor looks again.
  tool.Run({"fix", "--deep", "--dry-run"});
  EXPECT_TRUE(tool.sleeps.empty());
}

// --log appends one CRLF line per value changed: time, computer, user, full name, old and new
// data, outcome. A log that cannot be written refuses the run before any change.
TEST(CliLog, OneLinePerChangeAppendedAndNothingChangesWithoutIt) {
  Tool tool;
  const std::string log = "C:\\cases\\pc17.log";
  // Existing contents stay at the front: the log is added to, never replaced.
  tool.files[log] = {'o', 'l', 'd', '\r', '\n'};
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.registry.typed[kMachineTaskMgr] = Text("1");
  ASSERT_EQ(tool.Run({"fix", "taskmgr", "--deep", "--no-backup", "--log", log}).exit_code, 0);
  const std::string prefix = "2026-01-02 03:04:05 | PC17 | CORP\\tech | ";
  const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\";
  // Each value gives one line, with "(none)" for a deleted value's new data. The user value comes
  // before the machine one, as fix handled them.
  std::string expected = "old\r\n" + prefix + "HKEY_CURRENT_USER\\" + cv +
                         "DisableTaskmgr | REG_DWORD 1 -> (none) | cleared\r\n" + prefix +
                         "HKEY_LOCAL_MACHINE\\" + cv +
                         "DisableTaskMgr | REG_SZ \"1\" -> (none) | cleared\r\n";
  EXPECT_EQ(std::string(tool.files[log].begin(), tool.files[log].end()), expected);

  // undo logs what it wrote over what.
  tool.files["C:\\b.reg"] = WriteRegFile({{CU CV "Policies\\System", "DisableTaskmgr", Dword(1)}});
  tool.registry.typed[kWindowValues[0]] = Dword(5);
  ASSERT_EQ(tool.Run({"undo", "C:\\b.reg", "--log", log}).exit_code, 0);
  // The log records what was there (DWORD 5) and what undo wrote over it.
  expected += prefix + "HKEY_CURRENT_USER\\" + cv +
              "DisableTaskmgr | REG_DWORD 5 -> REG_DWORD 1 | replaced\r\n";
  EXPECT_EQ(std::string(tool.files[log].begin(), tool.files[log].end()), expected);

  // A log that cannot be written stops the run before the first change.
  Tool refused;
  refused.refuse_files = true;
  refused.registry.typed[kWindowValues[0]] = Dword(1);
  const CliResult r = refused.Run({"fix", "--no-backup", "--log", log});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("the log could not be written (disk full) Nothing was changed."),
            std::string::npos)
      << r.err;
  // Nothing was changed because the log check comes before the first registry change.
  EXPECT_TRUE(refused.Changes().empty());
}

// A PC with three profiles: Ana signed in (her hive at HKEY_USERS\<SID>), Bob not (his
// NTUSER.DAT a file), and the SYSTEM account's.
constexpr char kAna[] = "S-1-5-21-10-20-30-1001";
// A second profile, present only as a hive file on disk and never loaded at the start.
constexpr char kBob[] = "S-1-5-21-10-20-30-1002";
// Each profile is a subkey named by SID, with ProfileImagePath giving its folder.
constexpr char kProfiles[] = LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

// Three profiles: kAna's hive already under HKEY_USERS, kBob's only as NTUSER.DAT, and S-1-5-18
// with a %systemroot% path. One machine-wide value is set too.
struct ThreeUsers : Tool {
  ThreeUsers() {
    // REG_EXPAND_SZ, while kBob's is REG_SZ, so both kinds of profile path are read.
    registry.typed[std::string(kProfiles) + kAna + "\\ProfileImagePath"] =
        Text("C:\\Users\\ana", kRegExpandSz);
    registry.typed[std::string(kProfiles) + kBob + "\\ProfileImagePath"] = Text("C:\\Users\\bob");
    registry.typed[std::string(kProfiles) + "S-1-5-18\\ProfileImagePath"] =
        Text("%systemroot%\\system32\\config\\systemprofile", kRegExpandSz);
    // The value sits under HKEY_USERS\\<SID>, the loaded form of that profile's HKEY_CURRENT_USER.
    registry
        .typed[std::string("HKEY_USERS\\") + kAna + "\\" CV "Policies\\System\\DisableTaskmgr"] =
        Dword(1);
    // Her hive holds more than that: it stays loaded when that value is gone.
    registry.typed[std::string("HKEY_USERS\\") + kAna + "\\Control Panel\\Desktop\\Wallpaper"] =
        Text("");
    // Names inside a hive file are relative to its root, with no HKEY prefix.
    registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"] = {
        {CV "Policies\\System\\DisableRegistryTools", Dword(1)},
        {CV "Policies\\System\\Unrelated", Dword(7)}};
    registry.typed[kMachineNoClose] = Dword(1);
  }
};

// Status with --user all reads each person's values in that person's hive and the machine's once.
// It loads a hive file under a private name and unloads it before returning.
TEST(CliUsers, StatusOfEveryUserReadsEachHiveAndUnloadsWhatItLoaded) {
  ThreeUsers tool;
  const CliResult r = tool.Run({"status", "--user", "all", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const Json report = Json::parse(r.out);
  // SYSTEM's profile is left out of the users list.
  ASSERT_EQ(report["users"].size(), 2u) << r.out;  // the people, not SYSTEM
  EXPECT_EQ(report["users"][0],
            Json::parse(std::string(R"({"sid": ")") + kAna +
                        R"(", "name": "ana", "hive": "loaded", "error": null})"));
  EXPECT_EQ(report["users"][1], Json::parse(std::string(R"({"sid": ")") + kBob +
                                            R"(", "name": "bob", "hive": "file", "error": null})"));
  // Each user's values, the machine's once.
  int ana = 0, bob = 0, machine = 0;
  for (const Json& feature : report["features"])
    for (const Json& loc : feature["locations"]) {
      // Absent locations are skipped, so only planted values are counted.
      if (!loc["exists"].get<bool>()) continue;
      const std::string value = loc["value"];
      // Machine-wide records carry user null; per-user records carry the owner's SID.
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
  EXPECT_EQ(std::make_tuple(ana, bob, machine), std::make_tuple(1, 1, 1));
  // Bob's hive was loaded under a private name and unloaded again.
  const std::string bob_hive = std::string("Quillmar-") + kBob;
  EXPECT_NE(std::find(tool.registry.calls.begin(), tool.registry.calls.end(),
                      "load " + bob_hive + " C:\\Users\\bob\\NTUSER.DAT"),
            tool.registry.calls.end());
  EXPECT_NE(std::find(tool.registry.calls.begin(), tool.registry.calls.end(), "unload " + bob_hive),
            tool.registry.calls.end());
  // No hive is left loaded once the run ends.
  EXPECT_TRUE(tool.registry.hives.empty());
  // In text: a section for the machine and one per user.
  const std::string text = tool.Run({"status", "--user", "bob"}).out;
  EXPECT_NE(text.find("Machine-wide values (every user):\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("User bob (") + kBob + ", its hive file loaded for this run):\n"),
            std::string::npos)
      << text;
  // Asked for one user by name, the text leaves out other users' values.
  EXPECT_EQ(text.find("DisableTaskmgr [window]: REG_DWORD"), std::string::npos) << text;
}

TEST(CliUsers, FixBacksUpPerUserValuesUnderTheirSidAndUndoPutsThemBack) {
  ThreeUsers tool;
  const CliResult fix =
      tool.Run({"fix", "--user", "all", "--deep", "--backup", "C:\\b.reg", "--settle", "0"});
  ASSERT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  const auto backup = ReadRegFile(tool.files["C:\\b.reg"], nullptr);
  ASSERT_TRUE(backup);
  std::map<std::string, RegValue> in_backup;
  for (const RegFileEntry& e : *backup) in_backup[e.key + "\\" + e.value] = e.data;
  // Per-user values are backed up under HKEY_USERS\\<SID> even for the hive loaded under a private
  // name. Undo therefore has to load that hive again to write there.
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
  // Undo, too, leaves no hive loaded.
  EXPECT_TRUE(tool.registry.hives.empty());
}

TEST(CliUsers, AHiveThatStaysLoadedIsSaidLoudlyWithExitTwo) {
  ThreeUsers tool;
  // Makes unloading the private hive fail. The run still ends, with exit 2 and an error naming the
  // hive and reg unload.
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
  // A load failure makes that user "could not be reached" with exit 2, while the other users are
  // still reported.
  refused.registry.fail_loads[std::string("Quillmar-") + kBob] = 32;
  const CliResult all = refused.Run({"status", "--user", "all"});
  EXPECT_EQ(all.exit_code, 2);
  EXPECT_NE(all.out.find("could not be reached"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("* HKCU\\" CV "Policies\\System\\DisableTaskmgr"), std::string::npos)
      << all.out;  // Ana's value all the same
}

// Warns when neither the prompt's user nor SYSTEM is the user signed in at the console, since
// HKEY_CURRENT_USER then belongs to someone else. Choosing --user silences it, and text and JSON
// agree.
TEST(CliUsers, WarnsWhenTheConsoleUserIsSomeoneElse) {
  const struct {
    const char* what;
    bool system;
    const char* console;
    std::vector<std::string> args;
    bool warns;
  } cases[] = {
      {"an administrator's prompt", false, "PC17\\ana", {"status"}, true},
      {"SYSTEM", true, "PC17\\ana", {"status"}, true},
      {"the same person", false, "corp\\TECH", {"status"}, false},
      {"nobody at the console", true, "", {"status"}, false},
      {"--user chosen", false, "PC17\\ana", {"status", "--user", "ana"}, false},
      {"fix too", false, "PC17\\ana", {"fix", "--dry-run"}, true},
  };
  for (const auto& c : cases) {
    ThreeUsers tool;
    tool.env.runs_as_system = c.system;
    tool.env.console_user = c.console;
    // The comparison with env.user ignores case, so "corp\\TECH" counts as the same person. An
    // empty console user never warns.
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.out.find("but PC17\\ana is signed in at the console") != std::string::npos, c.warns)
        << c.what << "\n"
        << r.out;
    // The same arguments plus --json, where the warning becomes a boolean field.
    std::vector<std::string> json = c.args;
    json.push_back("--json");
    EXPECT_EQ(Json::parse(tool.Run(json).out)["console_user_warning"], c.warns) << c.what;
  }
}

// An unknown name or SID, or an empty word, is exit 2 with a message, and no change is made.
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

// Warns only with a domain set, a value that disables, and a location in a policy tree. The
// taskbar preference and the window's System Restore value fall outside the trees.
TEST(CliGroupPolicy, WarnsOnlyInADomainAndOnlyForPolicyTrees) {
  const struct {
    const char* what;
    std::string domain;
    const char* name;
    RegValue value;
    bool warns;
  } cases[] = {
      {"domain, policy tree", "corp.example", kMachineTaskMgr, Dword(1), true},
      {"no domain", "", kMachineTaskMgr, Dword(1), false},
      {"domain, value does not disable", "corp.example", kMachineTaskMgr, Dword(0), false},
      {"domain, the taskbar lock outside the trees", "corp.example", kWindowValues[11], Dword(1),
       false},
      {"domain, the window's System Restore key", "corp.example", kWindowValues[15], Dword(1),
       false},
  };
  for (const auto& c : cases) {
    // Each case is tried through status, dry-run fix and real fix, in both text and JSON.
    const std::vector<std::vector<std::string>> runs = {{"status"},
                                                        {"status", "--json"},
                                                        {"fix", "--deep", "--dry-run"},
                                                        {"fix", "--deep", "--dry-run", "--json"},
                                                        {"fix", "--deep", "--no-backup", "--json"}};
    for (const auto& args : runs) {
      Tool tool;
      tool.env.domain = c.domain;
      tool.registry.typed[c.name] = c.value;
      const CliResult r = tool.Run(args);
      // JSON runs are told apart by their last argument only.
      const bool json = args.back() == "--json";
      if (json) {
        const Json doc = Json::parse(r.out);
        EXPECT_EQ(doc["group_policy_warning"], c.warns) << c.what << " " << args[0];
        // "domain" is reported even when empty.
        EXPECT_EQ(doc["domain"], c.domain) << r.out;
      } else {
        const std::string sign =
            "Warning: this computer belongs to the domain corp.example. Group Policy may write";
        EXPECT_EQ(r.out.find(sign) != std::string::npos, c.warns) << c.what << " " << args[0];
      }
    }
  }
}

// Every usage error is exit 2 with its message and no registry call, so arguments are checked
// before the registry is opened.
TEST(CliArguments, BadUsageIsExitTwoWithAMessage) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "quillmar-cli status"},
      {{"repair"}, "unknown command \"repair\""},
      {{"fix", "13"}, "unknown feature \"13\""},
      {{"fix", "taskmanager"}, "unknown feature \"taskmanager\""},
      {{"status", "--lang", "fr"}, "unknown language \"fr\""},
      {{"fix", "--backup"}, "--backup needs a value"},
      {{"fix", "--backup", "b.reg", "--no-backup"}, "exclude each other"},
      {{"status", "--deep"}, "unknown option \"--deep\""},
      {{"undo", "b.reg", "--no-backup"}, "unknown option \"--no-backup\""},
      {{"status", "--force"}, "unknown option \"--force\""},
      {{"status", "extra"}, "unknown command \"extra\""},
      {{"fix", "--settle", "x"}, "--settle takes whole seconds from 0 to 3600, not \"x\""},
      {{"fix", "--settle", "3601"}, "not \"3601\""},
      {{"fix", "--settle", "-1"}, "not \"-1\""},
      {{"status", "--settle", "5"}, "unknown option \"--settle\""},
      {{"status", "--log", "l.txt"}, "unknown option \"--log\""},
  };
  for (const auto& c : cases) {
    Tool tool;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
    // Not even a read was made.
    EXPECT_TRUE(tool.registry.calls.empty()) << c.message;
  }
}

TEST(CliArguments, HelpVersionAndLanguage) {
  Tool tool;
  // --version prints the name and version line alone.
  EXPECT_EQ(tool.Run({"--version"}).out, "quillmar-cli 1.00\n");
  const CliResult help = tool.Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("undo FILE"), std::string::npos);
  // The help's first words name the same version.
  EXPECT_EQ(help.out.rfind("quillmar-cli 1.00: ", 0), 0u) << help.out.substr(0, 40);
  // Run with no arguments, the usage goes to err and starts with the same name and version.
  EXPECT_EQ(tool.Run({}).err.rfind("quillmar-cli 1.00: ", 0), 0u);
  // env.language sets the default for text, help and the JSON title; --lang en overrides it for
  // one run.
  tool.env.language = CliLanguage::kSpanish;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  EXPECT_NE(tool.Run({"status"}).out.find(" 1 Administrador de tareas: DESHABILITADO\n"),
            std::string::npos);
  const CliResult ayuda = tool.Run({"--help"});
  EXPECT_NE(ayuda.out.find("undo ARCHIVO"), std::string::npos);
  EXPECT_EQ(ayuda.out.rfind("quillmar-cli 1.00: ", 0), 0u) << ayuda.out.substr(0, 40);
  EXPECT_NE(tool.Run({"status", "--lang", "en"}).out.find(" 1 Task Manager: DISABLED\n"),
            std::string::npos);
  EXPECT_NE(tool.Run({"status", "--json"}).out.find("\"title\": \"Administrador de tareas\""),
            std::string::npos);
  const CliResult es_error = tool.Run({"fix", "x"});
  // Error messages are translated as well.
  EXPECT_NE(es_error.err.find("función desconocida \"x\""), std::string::npos) << es_error.err;
}

TEST(CliJson, QuotesEverythingAJsonReaderNeeds) {
  // The NUL string is built with an explicit length of 10, since construction from the literal
  // alone would stop at the NUL.
  for (const std::string& text : {std::string("a\"b\\c"), std::string("\x01\n\x1f", 3),
                                  std::string("ñ"), std::string("nul\0inside", 10)}) {
    const std::string quoted = JsonQuote(text);
    EXPECT_EQ(Json::parse(quoted), text) << quoted;
    // Quoted output must contain no byte below 0x20. The cast makes the UTF-8 bytes of ñ compare
    // as 0x80 and up instead of negative.
    for (char c : quoted) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << quoted;
  }
}

TEST(CliOutput, MessagesShowControlCharactersByName) {
  // The explicit length of 31 keeps the NUL inside the string.
  EXPECT_EQ(Printable(std::string("Policies\\System\0\\DisableTaskmgr", 31)),
            "Policies\\System<NUL>\\DisableTaskmgr");
  // Other control characters, including 0x7F, show as <U+XXXX>. Non-ASCII UTF-8 passes through
  // unchanged.
  EXPECT_EQ(Printable("a\rb\x7f"), "a<U+000D>b<U+007F>");
  EXPECT_EQ(Printable("ñ plain"), "ñ plain");
}

// The local Group Policy files, put together byte by byte from the format's description: the
// machine's, the one every user gets, and the current user's own.
namespace pol = pol_fixtures;
// Where system_file puts the machine's local policy file, given kCurrentFolder.
const char kMachinePol[] = "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol";
const char kUserPol[] = "C:\\Windows\\System32\\GroupPolicy\\User\\Registry.pol";
// The per-user file's folder is named by env.current_sid.
const char kOwnPol[] =
    "C:\\Windows\\System32\\GroupPolicyUsers\\S-1-5-21-10-20-30-500\\User\\Registry.pol";
// Where the relative "b.reg" lands through absolute_path.
const char kBackup[] = "C:\\Windows\\System32\\b.reg";
// UTF-16 literals, since pol::Entry takes char16_t keys and values.
#define POL_SYS u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"
#define POL_EXP u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"
#define POL_IFEO \
  u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\taskmgr.exe"

// Three local policy files whose bytes are kept in machine, user and own, so tests can compare a
// file against its starting bytes after fix or undo.
struct PolicyFiles : Tool {
  // Machine: another's policy, Task Manager's, a debugger of taskmgr.exe, the Registry Editor's
  // set to 0 (not disabling, but ours) and a deletion marker.
  const pol::Bytes lua = pol::Entry(POL_SYS, u"EnableLUA", 4, pol::Dword(0));
  const pol::Bytes taskmgr = pol::Entry(POL_SYS, u"DisableTaskMgr", 4, pol::Dword(1));
  const pol::Bytes debugger = pol::Entry(POL_IFEO, u"Debugger", 1, pol::Sz("ntsd -d"));
  const pol::Bytes regedit_off = pol::Entry(POL_SYS, u"DisableRegistryTools", 4, pol::Dword(0));
  // A "**del." entry. Fix --deep leaves it in the machine file along with EnableLUA.
  const pol::Bytes marker = pol::Entry(POL_SYS, u"**del.DisableTaskMgr", 1, pol::Sz(" "));
  // Every user's: Run off, and another's policy.
  const pol::Bytes no_run = pol::Entry(POL_EXP, u"NoRun", 4, pol::Dword(1));
  const pol::Bytes no_desktop = pol::Entry(POL_EXP, u"NoDesktop", 4, pol::Dword(1));
  // The current user's own: the command prompt off.
  const pol::Bytes no_cmd = pol::Entry(u"Software\\Policies\\Microsoft\\Windows\\System",
                                       u"DisableCMD", 4, pol::Dword(2));
  // The files' starting bytes, kept for comparison.
  pol::Bytes machine, user, own;

  // The header followed by the entries in the given order, so entry order in the file is the order
  // listed.
  static pol::Bytes File(std::initializer_list<pol::Bytes> entries) {
    pol::Bytes file = pol::Header();
    for (const pol::Bytes& e : entries) pol::Append(file, e);
    return file;
  }
  // Writes all three files at the paths the CLI will read.
  PolicyFiles() {
    machine = File({lua, taskmgr, debugger, regedit_off, marker});
    user = File({no_run, no_desktop});
    own = File({no_cmd});
    files[kMachinePol] = machine;
    files[kUserPol] = user;
    files[kOwnPol] = own;
  }
};

// The entries of a status report's feature set by the local files, as (file, value, disables).
std::vector<std::tuple<std::string, std::string, bool>> SetByFiles(const Json& report,
                                                                   int feature) {
  std::vector<std::tuple<std::string, std::string, bool>> out;
  // Feature is 1-based here too.
  for (const Json& e : report["features"][feature - 1]["group_policy_entries"])
    out.emplace_back(e["file"], e["value"], e["disables"]);
  return out;
}

TEST(CliPolicyFiles, StatusReportsEachEntryThatSetsAFeaturesPlace) {
  PolicyFiles tool;
  const CliResult r = tool.Run({"status", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const Json report = Json::parse(r.out);
  // The offset is where the entry starts in its file: after the header and the one EnableLUA entry
  // before it.
  EXPECT_EQ(report["features"][0]["group_policy_entries"][0],
            Json::parse(R"({"file": "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol",
                "which": "Machine", "root": "HKEY_LOCAL_MACHINE",
                "key": "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                "value": "DisableTaskMgr", "type": "REG_DWORD", "data": 1, "hex": "01000000",
                "offset": )" +
                        std::to_string(pol::Header().size() + tool.lua.size()) +
                        R"(, "features": [1], "disables": true, "user": null})"));
  using Row = std::tuple<std::string, std::string, bool>;
  // Feature 1 gets both its policy and the taskmgr.exe debugger. The **del. marker is not reported
  // as an entry.
  EXPECT_EQ(SetByFiles(report, 1), (std::vector<Row>{{kMachinePol, "DisableTaskMgr", true},
                                                     {kMachinePol, "Debugger", true}}));
  // A DWORD 0 is reported (a fix takes it out) but disables nothing.
  EXPECT_EQ(SetByFiles(report, 2),
            (std::vector<Row>{{kMachinePol, "DisableRegistryTools", false}}));
  EXPECT_EQ(SetByFiles(report, 3), (std::vector<Row>{{kUserPol, "NoRun", true}}));
  EXPECT_EQ(SetByFiles(report, 8), (std::vector<Row>{{kOwnPol, "DisableCMD", true}}));
  EXPECT_EQ(report["features"][7]["group_policy_entries"][0]["user"]["sid"],
            "S-1-5-21-10-20-30-500");
  EXPECT_EQ(report["features"][7]["group_policy_entries"][0]["root"], "HKEY_CURRENT_USER");
  // No other feature has entries; EnableLUA and NoDesktop set nothing the tool knows.
  for (int f : {4, 5, 6, 7, 9, 10, 11, 12}) EXPECT_EQ(SetByFiles(report, f).size(), 0u) << f;
  // Written again at every refresh: the features count as disabled, the DWORD 0 does not.
  EXPECT_EQ(report["features"][0]["disabled"], true);
  EXPECT_EQ(report["features"][1]["disabled"], false);
  EXPECT_EQ(report["features"][2]["disabled"], true);
  EXPECT_EQ(report["features"][7]["disabled"], true);
  // Features 1, 3 and 8 are disabled by file entries alone, with no registry value planted.
  EXPECT_EQ(report["disabled_features"], 3);
  ASSERT_EQ(report["group_policy_files"].size(), 3u);
  // substr(1) drops JsonQuote's opening quote, because the raw string already supplies it; the
  // closing quote is kept.
  EXPECT_EQ(report["group_policy_files"][2],
            Json::parse(R"({"file": ")" + JsonQuote(kOwnPol).substr(1) + R"(, "which":
                "S-1-5-21-10-20-30-500", "exists": true, "error": null, "problem": null,
                "offset": null, "user": {"sid": "S-1-5-21-10-20-30-500", "name": "tech",
                "hive": "loaded"}})"));

  const CliResult text = tool.Run({"status"});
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
  EXPECT_NE(
      text.out.find("    * HKCU\\Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD = "
                    "REG_DWORD 2: set by the local Group Policy file C:\\Windows\\System32\\"
                    "GroupPolicyUsers\\S-1-5-21-10-20-30-500\\User\\Registry.pol\n"),
      std::string::npos)
      << text.out;
  EXPECT_NE(tool.Run({"status", "--lang", "es"})
                .out.find("NoRun = REG_DWORD 1: lo fija el archivo local de directiva de grupo "
                          "C:\\Windows\\System32\\GroupPolicy\\User\\Registry.pol\n"),
            std::string::npos);
  EXPECT_TRUE(tool.Changes().empty());

  // Only the DWORD 0 left: reported, nothing disabled.
  PolicyFiles quiet;
  quiet.files.erase(kUserPol);
  quiet.files.erase(kOwnPol);
  quiet.files[kMachinePol] = PolicyFiles::File({quiet.lua, quiet.regedit_off});
  // A file holding only a DWORD 0 of ours and another's policy leaves nothing disabled, so the
  // exit is 0.
  EXPECT_EQ(quiet.Run({"status"}).exit_code, 0);
}

// Fix --deep first writes the backup, then a copy of each policy file. Only after that does it
// remove the entries of the chosen features, keeping the other entries' bytes in order. Undo puts
// each file back from its copy.
TEST(CliPolicyFiles, FixDeepCopiesEachFileThenTakesOutExactlyOurEntriesAndUndoPutsThemBack) {
  PolicyFiles tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  // Each copy is written while every file and the registry are still as they were.
  const auto write_new = tool.env.write_new_file;
  std::vector<std::string> untouched_at;
  tool.env.write_new_file = [&](const std::string& p, const std::vector<uint8_t>& bytes,
                                std::string* error) {
    if (tool.files[kMachinePol] == tool.machine && tool.files[kUserPol] == tool.user &&
        tool.files[kOwnPol] == tool.own && tool.Changes().empty())
      untouched_at.push_back(p);
    return write_new(p, bytes, error);
  };
  const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg", "--json"});
  EXPECT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  // A copy's name is the backup's stem, the file's "which" (Machine, User or SID) and
  // Registry.pol, placed beside the backup.
  const std::string copy_machine = "C:\\Windows\\System32\\b.Machine.Registry.pol";
  const std::string copy_user = "C:\\Windows\\System32\\b.User.Registry.pol";
  const std::string copy_own = "C:\\Windows\\System32\\b.S-1-5-21-10-20-30-500.Registry.pol";
  // The backup comes first, then the three copies in file order, all before anything changed.
  EXPECT_EQ(untouched_at, (std::vector<std::string>{kBackup, copy_machine, copy_user, copy_own}));
  EXPECT_EQ(tool.files[copy_machine], tool.machine);
  EXPECT_EQ(tool.files[copy_user], tool.user);
  EXPECT_EQ(tool.files[copy_own], tool.own);
  // The others stay byte for byte, in their order.
  EXPECT_EQ(tool.files[kMachinePol], PolicyFiles::File({tool.lua, tool.marker}));
  EXPECT_EQ(tool.files[kUserPol], PolicyFiles::File({tool.no_desktop}));
  // Everything in the per-user file was ours, so only the header is left.
  EXPECT_EQ(tool.files[kOwnPol], pol::Header());
  EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]), 0u);

  // The backup says which copy holds which file.
  std::vector<std::string> comments;
  // The third argument collects the backup's comment lines. The first is not a file record, hence
  // begin() + 1.
  ASSERT_TRUE(ReadRegFile(tool.files[kBackup], nullptr, &comments));
  ASSERT_EQ(comments.size(), 4u);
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
  for (const Json& e : machine["removed"]) removed.push_back(e["value"]);
  // Removed entries are listed in file order. The DWORD 0 of Registry Editor is removed too,
  // though it disables nothing.
  EXPECT_EQ(removed,
            (std::vector<std::string>{"DisableTaskMgr", "Debugger", "DisableRegistryTools"}));

  const CliResult undo = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  // Undo restores each file byte for byte from its copy.
  EXPECT_EQ(tool.files[kMachinePol], tool.machine);
  EXPECT_EQ(tool.files[kUserPol], tool.user);
  EXPECT_EQ(tool.files[kOwnPol], tool.own);
  const Json undone = Json::parse(undo.out);
  ASSERT_EQ(undone["group_policy_files"].size(), 3u);
  EXPECT_EQ(undone["group_policy_files"][0],
            Json::parse(R"({"file": "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol",
                "which": "Machine", "copy": "C:\\Windows\\System32\\b.Machine.Registry.pol",
                "outcome": "restored", "reason": null})"));
  EXPECT_NE(
      tool.Run({"undo", "b.reg"})
          .out.find("Local Group Policy files:\n    C:\\Windows\\System32\\GroupPolicy\\Machine\\"
                    "Registry.pol: put back from C:\\Windows\\System32\\b.Machine.Registry.pol\n"),
      std::string::npos);

  // Without --deep the files stay as they are.
  PolicyFiles shallow;
  EXPECT_EQ(shallow.Run({"fix", "--backup", "b.reg"}).exit_code, 0);
  // Without --deep, fix neither copies nor edits a policy file.
  EXPECT_EQ(shallow.files[kMachinePol], shallow.machine);
  EXPECT_EQ(shallow.files.count("C:\\Windows\\System32\\b.Machine.Registry.pol"), 0u);
}

TEST(CliPolicyFiles, ADamagedFileIsReportedWithWhereAndLeftAsItIs) {
  // Byte offsets of the one entry [A;B;4;4;data] after the 8-byte header: '[' at 8, "A" 10,
  // ';' 14, "B" 16, ';' 20, type 22, ';' 26, size 28, ';' 32, data 34, ']' 38.
  pol::Bytes good = pol::Header();
  pol::Append(good, pol::Entry(u"A", u"B", 4, pol::Dword(1)));
  pol::Bytes version_two = good, cut = good, too_big = good, no_separator = good;
  // Byte 4 of the header is the version; 2 makes it bad_header.
  version_two[4] = 2;
  // Drops the closing ']', so the entry runs to the end of the file.
  cut.pop_back();
  // A size of 100 reaches past the file's end.
  too_big[28] = 100;
  // A ':' where the ';' after the key belongs.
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
  // A damaged file makes status exit 2 and is reported with its byte offset, while the other files
  // are still read. Fix leaves it as is with no copy and does the rest.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PolicyFiles tool;
    tool.files[kMachinePol] = c.bytes;
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    const CliResult status = tool.Run({"status"});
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

    const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg", "--json"});
    EXPECT_EQ(fix.exit_code, 2);
    EXPECT_EQ(tool.files[kMachinePol], c.bytes);
    EXPECT_EQ(tool.files.count("C:\\Windows\\System32\\b.Machine.Registry.pol"), 0u);
    // The user file was still cleared, so one bad file does not stop the others.
    EXPECT_EQ(tool.files[kUserPol], PolicyFiles::File({tool.no_desktop}));  // the rest is done
    EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]), 0u);
    const Json fixed = Json::parse(fix.out);
    EXPECT_EQ(fixed["group_policy_files"][0]["outcome"], "failed");
    EXPECT_EQ(fixed["group_policy_files"][0]["reason"],
              "failed: " + std::string(c.text) + "; left as it is");
  }
}

// A policy file is edited only once its copy is written. With no backup the files stay while the
// registry is still fixed; a taken copy name stops the whole run.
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
    // Stray bytes at the machine copy's name, which must survive untouched.
    const pol::Bytes stray = {1, 2, 3};
    if (c.copy_exists) tool.files["C:\\Windows\\System32\\b.Machine.Registry.pol"] = stray;
    // A full snapshot of every file, compared after the run.
    const auto files_before = tool.files;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_EQ(tool.files[kMachinePol], tool.machine);
    EXPECT_EQ(tool.files[kUserPol], tool.user);
    EXPECT_EQ(tool.files[kOwnPol], tool.own);
    // Whether the window value was deleted, which for each case equals registry_changed.
    EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]) == 0, c.registry_changed);
    if (!c.registry_changed) {
      EXPECT_TRUE(tool.Changes().empty());
    }
    // Cases with an outcome expect no file at all to change, yet the report still lists the three
    // entries the machine file would lose.
    if (c.outcome) {
      EXPECT_EQ(tool.files, files_before);
      const Json report = Json::parse(r.out);
      ASSERT_EQ(report["group_policy_files"].size(), 3u);
      EXPECT_EQ(report["group_policy_files"][0]["outcome"], c.outcome);
      EXPECT_EQ(report["group_policy_files"][0]["removed"].size(), 3u);
    } else {
      // The run is refused naming the taken path, and the stray file keeps its bytes.
      EXPECT_NE(r.err.find("C:\\Windows\\System32\\b.Machine.Registry.pol already exists"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(tool.files["C:\\Windows\\System32\\b.Machine.Registry.pol"], stray);
    }
  }
}

// A .reg file of ASCII lines, as UTF-16LE with its byte-order mark.
std::vector<uint8_t> RegText(const std::string& ascii) {
  // ASCII only: each character becomes its byte followed by a zero byte.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char c : ascii) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  return bytes;
}

// Undo accepts a policy record only when it names Machine, User or a plain SID, and a copy by bare
// file name in the backup's folder. Each file goes back only from a sound copy.
TEST(CliPolicyFiles, UndoPutsBackOnlySoundCopiesOfTheThreeFiles) {
  const std::string head = "Windows Registry Editor Version 5.00\r\n";
  // Refused whole, before anything changes: a record naming another file or another folder.
  for (const char* record :
       {"Group Policy file | C:\\Windows\\win.ini | x.pol | y",
        "Group Policy file | Machine | ..\\x.pol | y", "Group Policy file | Machine | C:x.pol | y",
        "Group Policy file | S-1-5-21-1-2-3\\..\\.. | x.pol | y", "Group Policy file | Machine"}) {
    SCOPED_TRACE(record);
    PolicyFiles tool;
    // The named copy exists and is sound, so each refusal can only come from the record's text.
    tool.files["C:\\Windows\\System32\\x.pol"] = pol::Header();
    // Records are "; " comment lines right after the .reg header.
    tool.files[kBackup] = RegText(head + "; " + record + "\r\n");
    const auto before = tool.files;
    const CliResult r = tool.Run({"undo", "b.reg"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("Group Policy file record that undo does not take"), std::string::npos)
        << r.err;
    // Even the sound file named in the record was not put back.
    EXPECT_EQ(tool.files, before);
  }

  // Per file: a damaged or missing copy is reported and its file left; the sound one goes back.
  PolicyFiles tool;
  tool.files[kBackup] = RegText(head +
                                "; Group Policy file | Machine | m.pol | anything\r\n"
                                "; Group Policy file | User | u.pol | anything\r\n"
                                "; Group Policy file | S-1-5-21-10-20-30-500 | gone.pol | x\r\n");
  tool.files["C:\\Windows\\System32\\m.pol"] = PolicyFiles::File({tool.lua});
  // The user file's bytes without their last byte, so the copy is damaged.
  pol::Bytes damaged = tool.user;
  damaged.pop_back();
  tool.files["C:\\Windows\\System32\\u.pol"] = damaged;
  const CliResult r = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  // Only the sound copy went back, even though it differs from the machine file's starting bytes.
  EXPECT_EQ(tool.files[kMachinePol], PolicyFiles::File({tool.lua}));
  EXPECT_EQ(tool.files[kUserPol], tool.user);
  EXPECT_EQ(tool.files[kOwnPol], tool.own);
  const Json report = Json::parse(r.out);
  ASSERT_EQ(report["group_policy_files"].size(), 3u);
  EXPECT_EQ(report["group_policy_files"][0]["outcome"], "restored");
  EXPECT_EQ(report["group_policy_files"][1]["outcome"], "failed");
  EXPECT_EQ(report["group_policy_files"][1]["reason"],
            "C:\\Windows\\System32\\u.pol is not a sound Group Policy file (damaged at byte " +
                std::to_string(damaged.size() - 1) +
                ": the file ends inside an entry); left as it is");
  // The third record's copy gone.pol does not exist, so that file is failed and left.
  EXPECT_EQ(report["group_policy_files"][2]["outcome"], "failed");
  EXPECT_EQ(report["group_policy_files"][2]["file"], kOwnPol);
}

// A value that comes back lists as its likely writers the policy file that sets it, before "a
// program still running"; a value no file sets gets only the latter.
TEST(CliPolicyFiles, AValueThatComesBackNamesTheFileThatSetIt) {
  PolicyFiles tool;
  // Only the machine and per-user files remain.
  tool.files.erase(kUserPol);
  tool.registry.typed[kMachineTaskMgr] = Dword(1);
  tool.registry.typed[kWindowValues[14]] = Dword(1);  // DisableCMD of the window, not in a file
  // Puts both values back while fix waits, so both are found again.
  tool.while_asleep = [&tool] {
    tool.registry.typed[kMachineTaskMgr] = Dword(1);
    tool.registry.typed[kWindowValues[14]] = Dword(1);
  };
  const Json report =
      Json::parse(tool.Run({"fix", "taskmgr", "cmd", "--deep", "--backup", "b.reg", "--json"}).out);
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

#undef POL_SYS
#undef POL_EXP
#undef POL_IFEO

#undef CU
#undef LM
#undef CV

}  // namespace
}  // namespace qm
