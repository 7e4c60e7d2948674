// What the window finds left after its own run, how it says it, when fixing it needs our
// elevated worker, and the worker's arguments and exit status.
#include "app/after_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/after_run_texts.h"
#include "app/worker_args.h"
#include "platform/memory/recording_registry.h"
#include "tests/policy/pol_for_tests.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;
using fixtures::Text;
namespace pol = pol_fixtures;

#define HKLM "HKEY_LOCAL_MACHINE\\"
#define HKCU "HKEY_CURRENT_USER\\"
// Used under both hives so the same policy can be planted per person or machine-wide.
#define CVP "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"
#define IFEO "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\"

// The full name the reader below reports for the machine file.
constexpr char kMachinePol[] = "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol";

// A PC as the window leaves it: the registry, and the local Group Policy files by their path
// below System32.
struct Pc {
  mem::RegistryLog log;
  // Keyed by the path below System32. The reader adds the C:\Windows\System32 prefix only to the
  // reported path.
  std::map<std::string, std::vector<uint8_t>> system_files;

  std::vector<PolicyFileRead> Files() {
    return ReadPersonPolicyFiles(
        [this](const std::string& below, std::string* path) -> std::optional<std::vector<uint8_t>> {
          *path = "C:\\Windows\\System32\\" + below;
          auto it = system_files.find(below);
          if (it == system_files.end()) return std::nullopt;
          return it->second;
        },
        "S-1-5-21-1-2-3-1001", false);
  }
  AfterRunCheck Check(const std::vector<int>& ticked) {
    mem::RecordingRegistry registry(log);
    return WhatIsLeft(registry, ticked, Files());
  }
};

// All twelve options, the same range 1 to 12 that the worker arguments accept.
std::vector<int> Every() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

TEST(AfterRunCheck, NothingLeftWhenOnlyHarmlessValuesAreThere) {
  Pc pc;
  // Switched off, not disabling: a DWORD 0, an empty run list without its switch, Windows' own
  // way of starting programs, another program's policy and a Group Policy file of other things.
  pc.log.typed[HKLM CVP "System\\DisableTaskMgr"] = Dword(0);
  pc.log.typed[HKCU CVP "Explorer\\DisallowRun\\1"] = Text("taskmgr.exe");
  pc.log.typed[HKLM "Software\\Classes\\exefile\\shell\\open\\command\\"] = Text("\"%1\" %*");
  pc.log.typed[HKCU CVP "Explorer\\NoDesktop"] = Dword(1);
  pol::Bytes file = pol::Header();
  pol::Append(file, pol::Entry(u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                               u"EnableLUA", 4, pol::Dword(0)));
  pc.system_files["GroupPolicy\\Machine\\Registry.pol"] = file;
  const AfterRunCheck check = pc.Check(Every());
  EXPECT_TRUE(check.empty());
  // An empty check never asks for an administrator.
  EXPECT_FALSE(check.NeedsAdmin());
}

// Each place, planted alone, is listed under its feature, as the kind of place it is, named so a
// person can find it, with whether an administrator is needed to change it.
TEST(AfterRunCheck, EachPlaceListedUnderItsFeature) {
  // plant: values written before the check. ticked: the options passed to WhatIsLeft. The rest is
  // what the one listed item must hold.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, RegValue>> plant;
    std::vector<int> ticked;
    int feature;
    LeftKind kind;
    std::string place;
    std::string detail;
    bool needs_admin;
  };
  // needs_admin follows the hive here: each HKEY_LOCAL_MACHINE place needs an administrator and
  // each HKEY_CURRENT_USER place does not. For DisallowRun, the numbered entry is listed rather
  // than the switch, with the program as its detail.
  const Case cases[] = {
      {"machine-wide copy",
       {{HKLM CVP "System\\DisableTaskMgr", Dword(1)}},
       {1},
       1,
       LeftKind::kMachineValue,
       HKLM CVP "System\\DisableTaskMgr",
       "",
       true},
      {"a window value the run did not reach",
       {{HKCU CVP "Explorer\\NoRun", Dword(1)}},
       {3},
       3,
       LeftKind::kUserValue,
       HKCU CVP "Explorer\\NoRun",
       "",
       false},
      {"the person's Group Policy tree",
       {{HKCU "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD", Dword(2)}},
       {8},
       8,
       LeftKind::kUserValue,
       HKCU "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD",
       "",
       false},
      {"a debugger for taskmgr.exe",
       {{HKLM IFEO "taskmgr.exe\\Debugger", Text("C:\\bad\\x.exe")}},
       {1},
       1,
       LeftKind::kDebugger,
       HKLM IFEO "taskmgr.exe\\Debugger",
       "C:\\bad\\x.exe",
       true},
      {"the person's DisallowRun entry",
       {{HKCU CVP "Explorer\\DisallowRun", Dword(1)},
        {HKCU CVP "Explorer\\DisallowRun\\1", Text("regedit.exe")}},
       {2},
       2,
       LeftKind::kDisallowRun,
       HKCU CVP "Explorer\\DisallowRun\\1",
       "regedit.exe",
       false},
      {"a hijacked exefile command",
       {{HKLM "Software\\Classes\\exefile\\shell\\open\\command\\", Text("C:\\bad\\y.exe \"%1\"")}},
       {7},
       7,
       LeftKind::kAssociation,
       HKLM "Software\\Classes\\exefile\\shell\\open\\command\\",
       "C:\\bad\\y.exe \"%1\"",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pc pc;
    for (const auto& [name, value] : c.plant) pc.log.typed[name] = value;
    const AfterRunCheck check = pc.Check(c.ticked);
    // Each case plants one place, so exactly one item is listed.
    ASSERT_EQ(check.items.size(), 1u);
    const LeftItem& i = check.items[0];
    EXPECT_EQ(i.feature, c.feature);
    EXPECT_EQ(i.kind, c.kind);
    EXPECT_EQ(i.place, c.place);
    EXPECT_EQ(i.detail, c.detail);
    EXPECT_EQ(i.needs_admin, c.needs_admin);
    EXPECT_EQ(check.NeedsAdmin(), c.needs_admin);
    // Features lists each feature once it has an item.
    EXPECT_EQ(check.Features(), std::vector<int>{c.feature});
  }
}

TEST(AfterRunCheck, GroupPolicyFileEntryListedUnderItsFeature) {
  Pc pc;
  pol::Bytes file = pol::Header();
  pol::Append(file, pol::Entry(u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                               u"DisableTaskMgr", 4, pol::Dword(1)));
  pc.system_files["GroupPolicy\\Machine\\Registry.pol"] = file;
  const AfterRunCheck check = pc.Check(Every());
  ASSERT_EQ(check.items.size(), 1u);
  EXPECT_EQ(check.items[0].feature, 1);
  EXPECT_EQ(check.items[0].kind, LeftKind::kPolicyFile);
  EXPECT_EQ(check.items[0].place, kMachinePol);
  EXPECT_TRUE(check.items[0].needs_admin);
  // The entry is named with the HKEY_LOCAL_MACHINE prefix, after the file's path and a colon.
  EXPECT_EQ(LeftItemText(check.items[0], Language::kEnglish),
            "Task Manager: a Group Policy file of this PC turns it off again (" +
                std::string(kMachinePol) + ": " HKLM CVP "System\\DisableTaskMgr)");
}

TEST(AfterRunCheck, UntickedFeaturesAreNotListed) {
  Pc pc;
  pc.log.typed[HKLM IFEO "taskmgr.exe\\Debugger"] = Text("C:\\bad\\x.exe");
  pc.log.typed[HKLM CVP "System\\DisableRegistryTools"] = Dword(1);
  pc.log.typed[HKCU CVP "Explorer\\NoRun"] = Dword(1);
  pol::Bytes file = pol::Header();
  pol::Append(file, pol::Entry(u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                               u"DisableTaskMgr", 4, pol::Dword(1)));
  pc.system_files["GroupPolicy\\Machine\\Registry.pol"] = file;
  // Options 4 and 6 match none of the planted places, and an empty list ticks nothing.
  EXPECT_TRUE(pc.Check({4, 6}).empty());
  EXPECT_TRUE(pc.Check({}).empty());
  // Ticking one of them lists that one alone.
  EXPECT_EQ(pc.Check({3, 4}).Features(), std::vector<int>{3});
}

// A machine-wide copy, a debugger and the person's NoRun: three places for two features, in
// feature order.
TEST(AfterRunCheck, SeveralPlacesInFeatureOrder) {
  Pc pc;
  // Planted out of order, yet the check lists them by feature, and within option 1 the machine
  // value comes before the debugger.
  pc.log.typed[HKCU CVP "Explorer\\NoRun"] = Dword(1);
  pc.log.typed[HKLM IFEO "taskmgr.exe\\Debugger"] = Text("C:\\bad\\x.exe");
  pc.log.typed[HKLM CVP "System\\DisableTaskMgr"] = Dword(1);
  const AfterRunCheck check = pc.Check(Every());
  ASSERT_EQ(check.items.size(), 3u);
  EXPECT_EQ(check.items[0].feature, 1);
  EXPECT_EQ(check.items[0].kind, LeftKind::kMachineValue);
  EXPECT_EQ(check.items[1].feature, 1);
  EXPECT_EQ(check.items[1].kind, LeftKind::kDebugger);
  EXPECT_EQ(check.items[2].feature, 3);
  EXPECT_EQ(check.items[2].kind, LeftKind::kUserValue);
  EXPECT_EQ(check.Features(), (std::vector<int>{1, 3}));
}

TEST(AfterRunCheck, ElevationOnlyWhenSomethingNeedsAnAdministratorTheWindowIsNot) {
  // mine holds one current-user place only. machine adds a place that needs an administrator.
  AfterRunCheck mine, machine;
  mine.items = {{3, LeftKind::kUserValue, HKCU CVP "Explorer\\NoRun", "", false}};
  machine.items = mine.items;
  machine.items.push_back(
      {1, LeftKind::kMachineValue, HKLM CVP "System\\DisableTaskMgr", "", true});
  // The second argument says whether the window already runs as an administrator. Elevation is
  // needed only when an item needs one and the window is not one.
  EXPECT_FALSE(NeedsElevation(AfterRunCheck{}, false));
  EXPECT_FALSE(NeedsElevation(mine, false));
  EXPECT_TRUE(NeedsElevation(machine, false));
  EXPECT_FALSE(NeedsElevation(machine, true));
}

TEST(AfterRunCheck, ReadsThePersonsPolicyFiles) {
  std::vector<std::string> asked;
  // Records each path asked for and finds no file, so only the order and naming are tested.
  const auto read = [&](const std::string& below,
                        std::string* path) -> std::optional<std::vector<uint8_t>> {
    asked.push_back(below);
    *path = "C:\\W\\" + below;
    return std::nullopt;
  };
  // True makes the last file the one under S-1-5-32-544, while false, below, makes it -545.
  const auto files = ReadPersonPolicyFiles(read, "S-1-5-21-1-2-3-1001", true);
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "GroupPolicy\\Machine\\Registry.pol", "GroupPolicy\\User\\Registry.pol",
                       "GroupPolicyUsers\\S-1-5-21-1-2-3-1001\\User\\Registry.pol",
                       "GroupPolicyUsers\\S-1-5-32-544\\User\\Registry.pol"}));
  // One result per path asked, even with no file found, carrying the path the reader reported.
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[2].path, "C:\\W\\GroupPolicyUsers\\S-1-5-21-1-2-3-1001\\User\\Registry.pol");
  asked.clear();
  ReadPersonPolicyFiles(read, "S-1-5-21-1-2-3-1001", false);
  EXPECT_EQ(asked.back(), "GroupPolicyUsers\\S-1-5-32-545\\User\\Registry.pol");
}

// Plain words first, the place second.
TEST(AfterRunTexts, ItemsInBothLanguages) {
  struct Case {
    LeftItem item;
    Language language;
    std::string text;
  };
  // Each text gives the feature's name, a plain sentence, then the place or program in
  // parentheses.
  const Case cases[] = {
      {{1, LeftKind::kMachineValue, HKLM CVP "System\\DisableTaskMgr", "", true},
       Language::kEnglish,
       "Task Manager: also disabled for every user of this PC (" HKLM CVP
       "System\\DisableTaskMgr)"},
      {{1, LeftKind::kDebugger, HKLM IFEO "taskmgr.exe\\Debugger", "C:\\bad\\x.exe", true},
       Language::kEnglish,
       "Task Manager: another program is started in its place (C:\\bad\\x.exe)"},
      {{3, LeftKind::kUserValue, HKCU CVP "Explorer\\NoRun", "", false},
       Language::kEnglish,
       "Run command: still turned off for your account (" HKCU CVP "Explorer\\NoRun)"},
      {{1, LeftKind::kMachineValue, HKLM CVP "System\\DisableTaskMgr", "", true},
       Language::kSpanish,
       "Administrador de tareas: tambi\xC3\xA9n est\xC3\xA1 desactivado para todos los usuarios "
       "de este PC (" HKLM CVP "System\\DisableTaskMgr)"},
      {{2, LeftKind::kDisallowRun, HKCU CVP "Explorer\\DisallowRun\\1", "regedit.exe", false},
       Language::kSpanish,
       "Editor del Registro: Windows tiene orden de no abrirlo (" HKCU CVP
       "Explorer\\DisallowRun\\1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(LeftItemText(c.item, c.language), c.text);
}

// A SID in the full form HKEY_USERS uses, for the argument tests.
const char kSid[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// A worker that ended without doing its job is said as such, in the window's language, with its
// exit code: never as a system message read from that code ("Incorrect function." for 1).
TEST(AfterRunTexts, WorkerThatFailedSaysSoWithItsCode) {
  // The code is shown as 0x and eight upper-case hex digits, so 1 becomes 0x00000001.
  const struct {
    unsigned long code;
    Language language;
    std::string text;
  } cases[] = {
      {1, Language::kEnglish,
       "The repair with an administrator's rights did not work (code 0x00000001)."},
      {0xC0000005ul, Language::kEnglish,
       "The repair with an administrator's rights did not work (code 0xC0000005)."},
      {1, Language::kSpanish,
       "El arreglo con permisos de administrador no funcion\xC3\xB3 (c\xC3\xB3"
       "digo 0x00000001)."},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkerFailedText(c.code, c.language), c.text) << c.code;
}

TEST(WorkerArguments, BuiltAndReadBack) {
  // Options go comma-separated after the switch and the SID.
  const WorkerRequest request{kSid, {1, 3, 12}};
  EXPECT_EQ(WorkerCommandLine(request),
            std::string("--quillmar-repair-worker ") + kSid + " 1,3,12");
  const auto read = ParseWorkerArguments(WorkerArguments(request));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sid, kSid);
  EXPECT_EQ(read->features, (std::vector<int>{1, 3, 12}));
  // Any order on arrival; ascending after.
  EXPECT_EQ(ParseWorkerArguments({kWorkerSwitch, kSid, "9,2"})->features, (std::vector<int>{2, 9}));
  EXPECT_TRUE(IsWorkerCall({kWorkerSwitch}));
  EXPECT_FALSE(IsWorkerCall({}));
  // The switch must match exactly, so a longer word that starts with it is no worker call.
  EXPECT_FALSE(IsWorkerCall({"--quillmar-repair-workers"}));
}

TEST(WorkerArguments, MalformedRefused) {
  const std::string sid = kSid;
  // Refused cases: the wrong number of arguments or another switch. Also option lists that are
  // empty, outside 1 to 12, with leading zeros, signs, spaces, empty items, repeats or another
  // separator, or a number past 32 bits. Also SIDs other than a person's account in HKEY_USERS'
  // exact form.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {kWorkerSwitch},
      {kWorkerSwitch, sid},
      {kWorkerSwitch, sid, "1", "2"},
      {"--other", sid, "1"},
      {kWorkerSwitch, sid, ""},
      {kWorkerSwitch, sid, "0"},
      {kWorkerSwitch, sid, "13"},
      {kWorkerSwitch, sid, "01"},
      {kWorkerSwitch, sid, "+1"},
      {kWorkerSwitch, sid, "-1"},
      {kWorkerSwitch, sid, " 1"},
      {kWorkerSwitch, sid, "1,"},
      {kWorkerSwitch, sid, ",1"},
      {kWorkerSwitch, sid, "1,,2"},
      {kWorkerSwitch, sid, "1,1"},
      {kWorkerSwitch, sid, "1;2"},
      {kWorkerSwitch, sid, "100"},
      {kWorkerSwitch, sid, "4294967297"},
      {kWorkerSwitch, "S-1-5-18", "1"},             // LocalSystem: no person
      {kWorkerSwitch, "S-1-5-32-544", "1"},         // a group
      {kWorkerSwitch, "s-1-5-21-1-2-3-1001", "1"},  // not as HKEY_USERS names it
      {kWorkerSwitch, "S-1-5-21-1-2-3-1001\\..\\S-1-5-18", "1"},
      {kWorkerSwitch, "S-1-5-21-1-2-3-1001 ", "1"},
      {kWorkerSwitch, "", "1"},
      {kWorkerSwitch, "Ana", "1"},
  };
  for (const auto& args : bad) {
    std::string shown;
    // Brackets make empty and space-padded arguments visible in a failure message.
    for (const std::string& a : args) shown += "[" + a + "]";
    EXPECT_FALSE(ParseWorkerArguments(args)) << shown;
  }
}

TEST(WorkerExitCode, CarriesStatusAndFailedFeatures) {
  // Each status, with and without failed options, must survive the round trip through a single
  // exit code.
  for (const WorkerResult& r :
       {WorkerResult{WorkerResult::kDone, {}}, WorkerResult{WorkerResult::kDone, {1, 12}},
        WorkerResult{WorkerResult::kRefusedArguments, {}},
        WorkerResult{WorkerResult::kNoBackup, {}}, WorkerResult{WorkerResult::kNoHive, {}}}) {
    const WorkerResult back = ReadWorkerExitCode(WorkerExitCode(r));
    EXPECT_EQ(back.status, r.status);
    EXPECT_EQ(back.failed, r.failed);
  }
  // What another program, a crash or a killed process leaves is no result of ours.
  for (unsigned long foreign : {0ul, 1ul, 2ul, 259ul, 0xC0000005ul, 0xFFFFFFFFul})
    EXPECT_EQ(ReadWorkerExitCode(foreign).status, WorkerResult::kUnknown) << foreign;
}

}  // namespace
}  // namespace qm
