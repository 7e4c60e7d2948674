// quillmar-cli status against the recording registry: exit codes, each location's record, the
// verdicts of unusual types and preferences, the Group Policy warning.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// Each case plants values in the recording registry and runs plain status. The exit code is 0 when
// no feature is disabled and 1 when any feature is or may be disabled. Every case also checks that
// status changed nothing. A failed read gives 2 instead.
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
    // A fresh Tool for each case, so values planted by one case never reach the next.
    Tool tool;
    tool.registry.typed = c.planted;
    const CliResult r = tool.Run({"status"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out;
    // Status only reads: Changes() stays empty even when planted values disable features.
    EXPECT_TRUE(tool.Changes().empty()) << c.what;
  }
  // One unreadable location is enough for exit 2, above the 1 that disabled features would give.
  // The planted error code must come back word for word in the output.
  Tool failing;
  failing.registry.fail_reads[kMachineWuAccess] = 1234;
  const CliResult r = failing.Run({"status"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("could not be read: System error 1234."), std::string::npos) << r.out;
}

// One report holds four planted values plus absent locations, so each record's fields and the
// feature totals are checked against the others.
TEST(CliStatus, JsonReportsEachLocationExactly) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.registry.typed[kMachineTaskMgr] = Text("0");
  tool.registry.typed[kWindowValues[11]] = Binary({0, 1});
  // Going through values rather than typed shows the report reads back whatever type the window's
  // way stored.
  tool.registry.values[kWindowValues[14]] = "1";  // written as a string by the window's way
  const CliResult r = tool.Run({"status", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  // rfind at position 0 only matches at the very start, so the key order and two-space indentation
  // of the header are fixed, not just its content.
  EXPECT_EQ(r.out.rfind("{\n  \"tool\": \"quillmar-cli\",\n  \"version\": \"1.00\",\n", 0), 0u);
  const Json report = Json::parse(r.out);
  // The planted DWORD 1 gives data 1, its little-endian bytes as hex 01000000, disables true and
  // verdict "disables". The user block comes from the fixture's current user.
  EXPECT_EQ(Record(report, 1, "HKEY_CURRENT_USER", "DisableTaskmgr"),
            Json::parse(R"({"feature": 1, "name": "taskmgr", "root": "HKEY_CURRENT_USER",
                "key": "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                "value": "DisableTaskmgr", "window": true, "policy_tree": true,
                "user": {"sid": "S-1-5-21-10-20-30-500", "name": "tech", "hive": "loaded"},
                "exists": true,
                "type": "REG_DWORD", "data": 1, "hex": "01000000", "disables": true,
                "verdict": "disables", "preference": false, "error": null,
                "came_back": null})"));
  // These are present values that do not plainly disable. Each has disables false, and the verdict
  // tells unusual apart from clear. A binary value has null data but still has its hex.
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
  for (const auto& c : cases) {
    const Json loc = Record(report, c.feature, c.root, c.value);
    ASSERT_TRUE(loc.is_object()) << c.value;
    EXPECT_EQ(loc["exists"], true) << c.value;
    EXPECT_EQ(loc["type"], c.type) << c.value;
    EXPECT_EQ(loc["data"], c.data) << c.value;
    EXPECT_EQ(loc["hex"], c.hex) << c.value;
    EXPECT_EQ(loc["verdict"], c.verdict) << c.value;
    // disables is true only for a plain disabling value; unusual values and the preference both
    // leave it false.
    EXPECT_EQ(loc["disables"], false) << c.value;
  }
  EXPECT_EQ(Record(report, 5, "HKEY_CURRENT_USER", "TaskbarSizeMove")["preference"], true);
  // An absent location still gets a record: exists false, type null, verdict clear.
  const Json missing = Record(report, 12, "HKEY_CURRENT_USER", "NoFileMenu");
  EXPECT_EQ(missing["exists"], false);
  EXPECT_EQ(missing["type"], nullptr);
  EXPECT_EQ(missing["verdict"], "clear");
  // features is zero-based, so index 0 is feature 1, which has the HKCU DWORD 1, and index 7 is
  // feature 8, which has the DisableCMD string.
  EXPECT_EQ(report["features"][0]["disabled"], true);
  EXPECT_EQ(report["features"][1]["disabled"], false);
  EXPECT_EQ(report["features"][4]["disabled"], false);  // only the preference is set
  EXPECT_EQ(report["features"][7]["disabled"], true);   // the unusual string counts
  // Features 1 and 8 count, and feature 5 does not because it holds only a preference: 2 in all,
  // which also gives exit code 1.
  EXPECT_EQ(report["disabled_features"], 2);
  EXPECT_EQ(report["exit_code"], 1);
}

// With --verbose each location gets a line. A value that counts against a feature starts with an
// asterisk, and one that does not is only indented. HKLM and HKCU are shortened, and window values
// are tagged [window].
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
  // One fresh tool per case, with only that case's value planted.
  for (const auto& c : cases) {
    Tool tool;
    tool.registry.typed[c.name] = c.value;
    const CliResult r = tool.Run({"status", "--verbose"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << "\n" << r.out;
  }
  // Without --verbose the summary line for a feature held only by an unusual value hedges with
  // "may be disabled".
  Tool unusual_only;
  unusual_only.registry.typed[kMachineTaskMgr] = Text("1");
  EXPECT_NE(unusual_only.Run({"status"})
                .out.find(" 1 Task Manager: may be disabled (a value of an unusual type)\n"),
            std::string::npos);
  // fix --deep clears what may disable.
  EXPECT_EQ(unusual_only.Run({"fix", "--deep", "--no-backup"}).exit_code, 0);
  // After the deep fix the string value is gone completely, not rewritten as a DWORD 0.
  // --no-backup lets the fix run without a backup file.
  EXPECT_EQ(unusual_only.registry.typed.count(kMachineTaskMgr), 0u);
}

// The Group Policy warning appears only when a domain is set, the value disables, and its location
// is in a policy tree. The taskbar lock and the window's System Restore key are outside those
// trees, and a DWORD 0 disables nothing. Every command form must agree.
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
    const std::vector<std::vector<std::string>> runs = {{"status"},
                                                        {"status", "--json"},
                                                        {"fix", "--deep", "--dry-run"},
                                                        {"fix", "--deep", "--dry-run", "--json"},
                                                        {"fix", "--deep", "--no-backup", "--json"}};
    for (const auto& args : runs) {
      // A new tool for each run, because the last form really deletes the value and would change
      // the runs after it.
      Tool tool;
      tool.env.domain = c.domain;
      tool.registry.typed[c.name] = c.value;
      const CliResult r = tool.Run(args);
      // The mode is told by the last argument, which is why "--json" always comes last in runs.
      const bool json = args.back() == "--json";
      if (json) {
        const Json doc = Json::parse(r.out);
        EXPECT_EQ(doc["group_policy_warning"], c.warns) << c.what << " " << args[0];
        // The domain is echoed in JSON even when empty, where the case expects an empty string.
        EXPECT_EQ(doc["domain"], c.domain) << r.out;
      } else {
        const std::string sign =
            "Warning: this computer belongs to the domain corp.example. Group Policy may write";
        EXPECT_EQ(r.out.find(sign) != std::string::npos, c.warns) << c.what << " " << args[0];
      }
    }
  }
}

}  // namespace
}  // namespace qm
