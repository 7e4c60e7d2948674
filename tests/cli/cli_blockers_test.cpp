// quillmar-cli against what else keeps the features' programs from starting: what blocks and
// what is only changed (scripts opening in Notepad), RestrictRun beside Explorer's own features,
// the word `associations`, and what counts as having come back after a fix.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

#define LM_CLASSES LM "Software\\Classes\\"
#define CU_CLASSES CU "Software\\Classes\\"
#define CU_EXPLORER CU CV "Policies\\Explorer\\"
#define IFEO LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\"

constexpr auto npos = std::string::npos;

// An administrator's hardening: .bat files open in Notepad for everyone, .reg files for this
// user. Nothing else is changed.
struct Hardened : Tool {
  Hardened() {
    registry.typed[LM_CLASSES "batfile\\shell\\open\\command\\"] = Text("notepad.exe %1");
    registry.typed[CU_CLASSES ".reg\\"] = Text("txtfile");
  }
};

// The (kind, name, action) of each record of a report's not_blocking.
std::vector<std::string> NotBlocking(const Json& report) {
  std::vector<std::string> out;
  for (const Json& b : report["not_blocking"]) {
    EXPECT_EQ(b["features"], Json::array()) << b;
    out.push_back(std::string(b["kind"]) + " " + std::string(b["name"]) + " " +
                  std::string(b["action"]));
  }
  return out;
}

TEST(CliBlockers, ScriptAssociationsAreListedAsChangedAndBlockNothing) {
  Hardened tool;
  // Briefly, status lists what disables; these it lists when asked for every place.
  EXPECT_EQ(tool.Run({"status"}).out.find("notepad.exe"), npos);
  const CliResult text = tool.Run({"status", "--verbose"});
  EXPECT_EQ(text.exit_code, 0) << text.out;
  EXPECT_NE(text.out.find("    how programs open: " LM_CLASSES
                          "batfile\\shell\\open\\command\\ = REG_SZ \"notepad.exe %1\" - changed, "
                          "not blocking a feature\n"),
            npos)
      << text.out;
  EXPECT_NE(text.out.find("No feature is disabled."), npos);

  const Json report = Json::parse(tool.Run({"status", "--json"}).out);
  EXPECT_EQ(report["exit_code"], 0);
  EXPECT_EQ(report["disabled_features"], 0);
  EXPECT_EQ(
      NotBlocking(report),
      (std::vector<std::string>{"association " LM_CLASSES "batfile\\shell\\open\\command\\ keep",
                                "user_association " CU_CLASSES ".reg\\ keep"}));
  for (const Json& feature : report["features"]) EXPECT_TRUE(feature["blockers"].empty());
}

// A feature whose program is stopped from starting is headed disabled, as JSON has it, also
// when none of its values is set.
TEST(CliBlockers, AFeatureStoppedFromStartingIsHeadedDisabled) {
  Tool tool;
  tool.registry.typed[IFEO "taskmgr.exe\\Debugger"] = Text("x.exe");
  tool.registry.typed[CU_EXPLORER "DisallowRun"] = Dword(1);
  tool.registry.typed[CU_EXPLORER "DisallowRun\\1"] = Text("regedit.exe");
  const CliResult r = tool.Run({"status"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find(" 1 Task Manager: DISABLED\n"), npos) << r.out;
  EXPECT_NE(r.out.find(" 2 Registry Editor: DISABLED\n"), npos) << r.out;
  EXPECT_NE(r.out.find(" 7 Control Panel: not disabled\n"), npos) << r.out;
  const Json report = Json::parse(tool.Run({"status", "--json"}).out);
  EXPECT_EQ(report["features"][0]["disabled"], true);
  EXPECT_EQ(report["features"][1]["disabled"], true);
}

TEST(CliBlockers, FixDeepLeavesThemAndTheWordAssociationsResetsThem) {
  Hardened tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  {
    SCOPED_TRACE("fix --deep");
    const CliResult r = tool.Run({"fix", "--deep", "--no-backup", "--settle", "0"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    for (const std::string& c : tool.Changes()) EXPECT_EQ(c.find("Classes"), npos) << c;
    EXPECT_NE(r.out.find(" - changed, not blocking a feature: left as it is (fix associations "
                         "resets it)\n"),
              npos)
        << r.out;
    const Json json =
        Json::parse(tool.Run({"fix", "--deep", "--no-backup", "--settle", "0", "--json"}).out);
    EXPECT_EQ(NotBlocking(json).size(), 2u);
    EXPECT_TRUE(json["blockers"].empty());
  }
  {
    SCOPED_TRACE("fix associations: only the associations, whatever they block");
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    // Another program on the DisallowRun list: nothing the associations have to do with.
    tool.registry.typed[CU_EXPLORER "DisallowRun"] = Dword(1);
    tool.registry.typed[CU_EXPLORER "DisallowRun\\1"] = Text("game.exe");
    tool.registry.calls.clear();
    const Json json = Json::parse(
        tool.Run({"fix", "Associations", "--backup", "b.reg", "--settle", "0", "--json"}).out);
    EXPECT_EQ(json["exit_code"], 0);
    EXPECT_EQ(json["features"], Json::array());
    EXPECT_TRUE(json["values"].empty());
    EXPECT_TRUE(json["not_blocking"].empty());
    EXPECT_EQ(
        tool.Changes(),
        (std::vector<std::string>{
            // REG_SZ "%1" %* with its terminator: Windows' own command.
            "set " LM_CLASSES "batfile\\shell\\open\\command\\=1:2200250031002200200025002a000000",
            // The override's key, left empty, goes too: it would hide the machine's.
            "delete " CU_CLASSES ".reg\\", "delete key " CU_CLASSES ".reg"}));
    EXPECT_EQ(tool.registry.typed[kWindowValues[0]], Dword(1));
    // Backed up, so undo can put the hardening back.
    RegFileError problem{};
    const auto entries = ReadRegFile(tool.files[kBackup], &problem);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].key, LM_CLASSES "batfile\\shell\\open\\command");
    EXPECT_EQ((*entries)[1].key, CU_CLASSES ".reg");
    const CliResult undone = tool.Run({"undo", "b.reg"});
    EXPECT_EQ(undone.exit_code, 0) << undone.out;
    EXPECT_EQ(tool.registry.typed[CU_CLASSES ".reg\\"], Text("txtfile"));
  }
}

// A user's .exe association keeps every program from starting: what a fix without --deep
// leaves says it once, under every feature asked for, beside a place of one feature alone.
TEST(CliBlockers, APlaceThatKeepsEveryFeatureIsSaidOnce) {
  Tool tool;
  tool.registry.typed[CU_CLASSES ".exe\\"] = Text("evilfile");
  tool.registry.typed[LM CV "Policies\\System\\DisableRegistryTools"] = Dword(1);
  const CliResult r = tool.Run({"fix", "--no-backup", "--settle", "0"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const size_t heading = r.out.find("Still disabled, by places this fix did not clear:\n");
  ASSERT_NE(heading, npos) << r.out;
  const std::string still = r.out.substr(heading);
  EXPECT_NE(still.find("\n 2 Registry Editor\n    HKLM\\Software\\Microsoft\\Windows\\"
                       "CurrentVersion\\Policies\\System\\DisableRegistryTools = REG_DWORD 1\n"),
            npos)
      << still;
  EXPECT_NE(still.find("\n Every feature asked for\n    "), npos) << still;
  size_t times = 0;
  for (size_t at = 0; (at = still.find("evilfile", at)) != npos; ++at) ++times;
  EXPECT_EQ(times, 1u) << still;
  // Two features named: the association is under both, said once with both.
  const CliResult two = tool.Run({"fix", "taskmgr", "cmd", "--no-backup", "--settle", "0"});
  EXPECT_NE(two.out.find("\n 1 Task Manager, 8 Command Prompt\n    "), npos) << two.out;
}

TEST(CliBlockers, RestrictRunNeverBlocksExplorersOwnFeatures) {
  Tool tool;
  tool.registry.typed[CU_EXPLORER "RestrictRun"] = Dword(1);
  tool.registry.typed[CU_EXPLORER "RestrictRun\\1"] = Text("taskmgr.exe");
  const Json report = Json::parse(tool.Run({"status", "--json"}).out);
  std::vector<int> blocked;
  for (const Json& feature : report["features"])
    if (!feature["blockers"].empty()) blocked.push_back(feature["number"]);
  EXPECT_EQ(blocked, (std::vector<int>{2, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(report["disabled_features"], 7);

  // Asked for Explorer's features only, the switch stays; asked for one it blocks, it goes.
  EXPECT_EQ(tool.Run({"fix", "run", "folderoptions", "taskbar", "filemenu", "--deep", "--no-backup",
                      "--settle", "0"})
                .exit_code,
            0);
  EXPECT_EQ(tool.registry.typed.count(CU_EXPLORER "RestrictRun"), 1u);
  tool.Run({"fix", "cmd", "--deep", "--no-backup", "--settle", "0"});
  EXPECT_EQ(tool.registry.typed.count(CU_EXPLORER "RestrictRun"), 0u);
  EXPECT_EQ(tool.registry.typed.count(CU_EXPLORER "RestrictRun\\1"), 1u);
}

// After fix --deep of Task Manager and the taskbar, a program writes something back while fix
// waits: only what disables again, as status judges it, came back.
TEST(CliBlockers, WhatIsWrittenBackCountsOnlyWhenItDisablesAgain) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, RegValue>> written;
    int exit_code;
    std::vector<std::string> back;  // value names, or blocker names
  } cases[] = {
      {"nothing", {}, 0, {}},
      {"the policy as a DWORD 0", {{kMachineTaskMgr, Dword(0)}}, 0, {}},
      {"the taskbar's own lock, a preference", {{kWindowValues[11], Dword(1)}}, 0, {}},
      {"the policy as a string: may disable",
       {{kMachineTaskMgr, Text("1")}},
       3,
       {"DisableTaskMgr"}},
      {"the debugger",
       {{IFEO "taskmgr.exe\\Debugger", Text("x.exe")}},
       3,
       {IFEO "taskmgr.exe\\Debugger"}},
      {"Windows' own association", {{LM_CLASSES ".exe\\", Text("exefile")}}, 0, {}},
      {"the association hijacked again",
       {{LM_CLASSES ".exe\\", Text("virfile")}},
       3,
       {LM_CLASSES ".exe\\"}},
      {"a script's association changed", {{LM_CLASSES ".bat\\", Text("txtfile")}}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tool tool;
    tool.registry.typed[kMachineTaskMgr] = Dword(1);
    tool.registry.typed[kWindowValues[11]] = Dword(1);
    tool.registry.typed[IFEO "taskmgr.exe\\Debugger"] = Text("x.exe");
    tool.registry.typed[LM_CLASSES ".exe\\"] = Text("virfile");
    tool.while_asleep = [&] {
      for (const auto& [name, value] : c.written) tool.registry.typed[name] = value;
    };
    const Json json =
        Json::parse(tool.Run({"fix", "taskmgr", "taskbar", "--deep", "--no-backup", "--json"}).out);
    EXPECT_EQ(json["exit_code"], c.exit_code);
    std::vector<std::string> back;
    for (const Json& v : json["values"])
      if (v["came_back"] == true) back.push_back(v["value"]);
    for (const Json& b : json["blockers"])
      if (b["came_back"] == true) {
        back.push_back(b["name"]);
        EXPECT_EQ(b["likely_writers"], "a program still running");
      }
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(json["came_back"], c.back.size());
  }
}

TEST(CliBlockers, ADebuggerWrittenBackIsNamedWithItsWritersInText) {
  PolicyFiles tool;  // the machine's file sets a debugger for taskmgr.exe
  tool.registry.typed[IFEO "taskmgr.exe\\Debugger"] = Text("ntsd -d");
  tool.while_asleep = [&tool] { tool.registry.typed[IFEO "taskmgr.exe\\Debugger"] = Text("y"); };
  const CliResult r = tool.Run({"fix", "taskmgr", "--deep", "--backup", "b.reg"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("taskmgr.exe\\Debugger = REG_SZ \"ntsd -d\" [1] - fix --deep deletes it: "
                       "cleared; came back (likely written by the local Group Policy file "
                       "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol, a program still "
                       "running)\n"),
            npos)
      << r.out;
}

// A cleaned Group Policy file is read again: back are only entries that disable.
TEST(CliBlockers, AGroupPolicyFileComesBackOnlyWithEntriesThatDisable) {
  const struct {
    const char* what;
    bool rewritten_with_taskmgr;  // else with Registry Editor's DWORD 0 and another's policy
    int exit_code;
  } cases[] = {{"Task Manager's entry back", true, 3}, {"a DWORD 0 back", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PolicyFiles tool;
    tool.files.erase(kUserPol);
    tool.files.erase(kOwnPol);
    tool.while_asleep = [&] {
      tool.files[kMachinePol] = c.rewritten_with_taskmgr
                                    ? PolicyFiles::File({tool.lua, tool.taskmgr})
                                    : PolicyFiles::File({tool.lua, tool.regedit_off});
    };
    const Json json = Json::parse(
        tool.Run({"fix", "taskmgr", "regedit", "--deep", "--backup", "b.reg", "--json"}).out);
    EXPECT_EQ(json["exit_code"], c.exit_code);
    ASSERT_EQ(json["group_policy_files"].size(), 1u);
    const Json& file = json["group_policy_files"][0];
    EXPECT_EQ(file["came_back"], c.exit_code == 3);
    EXPECT_EQ(json["came_back"], c.exit_code == 3 ? 1 : 0);
    if (c.exit_code == 3) {
      EXPECT_EQ(file["likely_writers"], "a program still running");
    }
  }
}

#undef LM_CLASSES
#undef CU_CLASSES
#undef CU_EXPLORER
#undef IFEO

}  // namespace
}  // namespace qm
