// What else keeps a feature blocked: a debugger set for its program in either registry view,
// DisallowRun and RestrictRun lists, hijacked associations; the changes a fix plans and makes,
// the backup of them, and the places undo may write back. Value names are written out in full.
#include "policy/blockers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;
using fixtures::Text;

// The Image File Execution Options keys of the two views end in a backslash, so a program name and
// then \Debugger can be appended; the 32-bit one lies under WOW6432Node.
#define IFEO64                                                                                 \
  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution " \
  "Options\\"
#define IFEO32                                                                               \
  "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image " \
  "File Execution Options\\"
// The Explorer policies key under either root: the DisallowRun or RestrictRun value under it is a
// switch, and the subkey of the same name holds the list.
#define POL "\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"
#define CU_EXPLORER "HKEY_CURRENT_USER" POL
#define LM_EXPLORER "HKEY_LOCAL_MACHINE" POL
// These are the association roots; a name ending in a backslash after a key, such as .exe plus a
// backslash, is that key's default value, which the backup records with an empty value name.
#define LM_CLASSES "HKEY_LOCAL_MACHINE\\Software\\Classes\\"
#define CU_CLASSES "HKEY_CURRENT_USER\\Software\\Classes\\"

// Every feature number, 1 to 12; a hijacked .exe association reports exactly this list.
const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// One line per blocker, for comparing whole results: "kind|features|action|name|detail".
std::string Line(const Blocker& b) {
  // Both tables are indexed by the enum's underlying value, so their order must follow the order
  // in which BlockerKind and BlockerAction declare their members.
  static const char* const kKinds[] = {"debugger",    "disallowrun",     "restrictrun",
                                       "association", "userassociation", "exclusion"};
  static const char* const kActions[] = {"delete", "write", "keep"};
  std::string features;
  // Features join with commas, so {7, 10} gives "7,10"; a blocker that blocks nothing leaves the
  // field empty, as in "disallowrun||keep|...".
  for (int f : b.features) features += (features.empty() ? "" : ",") + std::to_string(f);
  return std::string(kKinds[static_cast<int>(b.kind)]) + "|" + features + "|" +
         kActions[static_cast<int>(b.action)] + "|" + b.name + "|" + b.detail;
}

std::vector<std::string> Lines(const std::vector<Blocker>& blockers) {
  std::vector<std::string> lines;
  for (const Blocker& b : blockers) lines.push_back(Line(b));
  return lines;
}

// Only the three outcomes the tests compare get names; anything else reads as "other", so an
// unexpected outcome still shows up in a failed comparison.
std::string OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::kCleared:
      return "cleared";
    case Outcome::kNeedsAdmin:
      return "needs-admin";
    case Outcome::kFailed:
      return "failed";
    default:
      return "other";
  }
}

// A registry holding exactly these values, the features asked about, and what FindBlockers
// must report, as Lines.
struct FindCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char* what;
  std::vector<std::pair<std::string, RegValue>> values;
  // The features FindBlockers is asked about; the features it reports may include others.
  std::vector<int> features;
  std::vector<std::string> expected;
};

void CheckFound(const FindCase& c) {
  SCOPED_TRACE(c.what);
  mem::RegistryLog log;
  // Only these values exist in the log, so any blocker found must come from them.
  for (const auto& [name, value] : c.values) log.typed[name] = value;
  mem::RecordingRegistry registry(log);
  // Lines compares kind, features, action, name and detail of every report at once, in report
  // order.
  EXPECT_EQ(Lines(FindBlockers(registry, c.features)), c.expected);
}

// The calls that changed something, in order.
std::vector<std::string> Changes(const mem::RegistryLog& log) {
  std::vector<std::string> out;
  // Reads are dropped so tests pin only what was changed; "delete key" lines pass too, since they
  // start with "delete ".
  for (const std::string& c : log.calls)
    if (c.starts_with("delete ") || c.starts_with("set ") || c.starts_with("write "))
      out.push_back(c);
  return out;
}

// A registry whose 32-bit Image File Execution Options key is the 64-bit one seen through
// another path, as Windows and Wine link them: every name is handed on in its 64-bit form.
class LinkedViews : public RegistryAccess {
 public:
  // Every override passes its name through Native, so reads, writes, deletions and listings all
  // reach the same stored key.
  explicit LinkedViews(RegistryAccess& inner) : inner_(inner) {}
  void WriteString(const std::string& n, const std::string& d) override {
    inner_.WriteString(Native(n), d);
  }
  void DeleteValue(const std::string& n) override { inner_.DeleteValue(Native(n)); }
  std::optional<RegValue> ReadValue(const std::string& n) override {
    return inner_.ReadValue(Native(n));
  }
  void WriteValue(const std::string& n, const RegValue& v) override {
    inner_.WriteValue(Native(n), v);
  }
  std::vector<std::string> SubkeyNames(const std::string& k) override {
    return inner_.SubkeyNames(Native(k));
  }
  std::vector<std::string> ValueNames(const std::string& k) override {
    return inner_.ValueNames(Native(k));
  }

 private:
  // Only the 32-bit prefix is rewritten: IFEO32 plus cmd.exe\Debugger becomes IFEO64 plus
  // cmd.exe\Debugger, so the log records each access under the 64-bit name and both paths see one
  // value.
  static std::string Native(const std::string& name) {
    const std::string wow = IFEO32;
    return name.starts_with(wow) ? IFEO64 + name.substr(wow.size()) : name;
  }
  // Held by reference: the wrapped registry must outlive this object.
  RegistryAccess& inner_;
};

TEST(Blockers, ADebuggerBlocksItsProgramsFeatures) {
  const struct {
    const char* program;
    std::vector<int> features;
  } programs[] = {
      {"taskmgr.exe", {1}},
      {"regedit.exe", {2}},
      {"regedt32.exe", {2}},
      {"explorer.exe", {3, 4, 5, 12}},
      {"shutdown.exe", {6}},
      {"control.exe", {7, 10}},
      {"cmd.exe", {8}},
      {"rstrui.exe", {9}},
      {"wuapp.exe", {11}},
      // Windows 10 and 11 open Windows Update and Apps in the Settings app.
      {"systemsettings.exe", {10, 11}},
  };
  // Each program is tried in each view with a fresh log holding only its Debugger value, so
  // exactly one blocker must be found.
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    for (const char* view : {IFEO64, IFEO32}) {
      mem::RegistryLog log;
      // The report is named by this full path, value name included.
      const std::string name = std::string(view) + p.program + "\\Debugger";
      log.typed[name] = Text("C:\\bad\\svc.exe -x");
      mem::RecordingRegistry registry(log);
      // Asked about every feature, the blocker reports only the features its program serves;
      // control.exe, for instance, gives 7 and 10.
      const std::vector<Blocker> found = FindBlockers(registry, kAll);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].kind, BlockerKind::kDebugger);
      EXPECT_EQ(found[0].features, p.features);
      EXPECT_EQ(found[0].name, name);
      EXPECT_EQ(found[0].detail, "C:\\bad\\svc.exe -x");
      EXPECT_EQ(found[0].action, BlockerAction::kDelete);
      EXPECT_EQ(found[0].value, Text("C:\\bad\\svc.exe -x"));
      // Only one view holds a value here, so the report has no twin to delete.
      EXPECT_TRUE(found[0].twin.empty());
      // Asked about the other features only, the program's key is not even read.
      std::vector<int> others;
      // others is kAll without this program's features; for explorer.exe that leaves 1, 2 and 6 to
      // 11.
      for (int f : kAll)
        if (std::find(p.features.begin(), p.features.end(), f) == p.features.end())
          others.push_back(f);
      EXPECT_TRUE(FindBlockers(registry, others).empty());
    }
  }
}

// Only the Debugger value of a program that serves a feature is a blocker; notepad.exe is not
// among them, and GlobalFlag or VerifierDlls are other values.
TEST(Blockers, DebuggersOfOtherProgramsAndOtherValuesAreNotBlockers) {
  mem::RegistryLog log;
  log.typed[IFEO64 "notepad.exe\\Debugger"] = Text("evil.exe");
  log.typed[IFEO64 "taskmgr.exe\\GlobalFlag"] = Dword(0x200);
  log.typed[IFEO32 "taskmgr.exe\\VerifierDlls"] = Text("x.dll");
  mem::RecordingRegistry registry(log);
  EXPECT_TRUE(FindBlockers(registry, kAll).empty());
  EXPECT_TRUE(FindBlockers(registry, {}).empty());
}

TEST(Blockers, DebuggerInTwoViews) {
  const std::string v64 = IFEO64 "cmd.exe\\Debugger";
  const std::string v32 = IFEO32 "cmd.exe\\Debugger";
  {
    // The 64-bit report comes first; differing commands are not twins, so each is deleted on its
    // own.
    SCOPED_TRACE("different values: two copies, two blockers");
    mem::RegistryLog log;
    log.typed[v64] = Text("a.exe");
    log.typed[v32] = Text("b.exe");
    mem::RecordingRegistry registry(log);
    // Asked about feature 8 only, which cmd.exe serves.
    const auto found = FindBlockers(registry, {8});
    EXPECT_EQ(Lines(found), (std::vector<std::string>{"debugger|8|delete|" + v64 + "|a.exe",
                                                      "debugger|8|delete|" + v32 + "|b.exe"}));
    EXPECT_TRUE(found[0].twin.empty());
    EXPECT_TRUE(found[1].twin.empty());
  }
  {
    // Equal commands in both views give one report whose twin is the 32-bit path.
    SCOPED_TRACE("equal values in two separate keys: one report, both deleted");
    mem::RegistryLog log;
    log.typed[v64] = Text("a.exe");
    log.typed[v32] = Text("a.exe");
    mem::RecordingRegistry registry(log);
    const auto found = FindBlockers(registry, {8});
    // Only the 64-bit name is reported; the equal 32-bit copy is held in twin instead.
    ASSERT_EQ(Lines(found), std::vector<std::string>{"debugger|8|delete|" + v64 + "|a.exe"});
    EXPECT_EQ(found[0].twin, v32);
    // The log is cleared first so only the calls made by ApplyBlockerFix are compared.
    log.calls.clear();
    const auto outcomes = ApplyBlockerFix(registry, found);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::kCleared);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"delete " + v64, "read " + v32, "delete " + v32}));
    EXPECT_TRUE(log.typed.empty());
  }
  {
    // Through the linked views the 32-bit read finds the 64-bit value itself, so the two look
    // equal and the same twin is recorded.
    SCOPED_TRACE("one key seen through both paths: one report, one deletion");
    mem::RegistryLog log;
    log.typed[v64] = Text("a.exe");
    mem::RecordingRegistry recording(log);
    LinkedViews registry(recording);
    const auto found = FindBlockers(registry, {8});
    ASSERT_EQ(Lines(found), std::vector<std::string>{"debugger|8|delete|" + v64 + "|a.exe"});
    EXPECT_EQ(found[0].twin, v32);
    log.calls.clear();
    const auto outcomes = ApplyBlockerFix(registry, found);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::kCleared);
    // The twin is read again through its own path and found gone: nothing more to delete.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"delete " + v64, "read " + v64}));
    EXPECT_TRUE(log.typed.empty());
  }
  {
    // Refusing only the twin's deletion still makes the single outcome needs-admin, with the
    // access-denied message as its reason.
    SCOPED_TRACE("the twin's deletion refused");
    mem::RegistryLog log;
    log.typed[v64] = Text("a.exe");
    log.typed[v32] = Text("a.exe");
    // fail_changes refuses any change to this name with the given code.
    log.fail_changes[v32] = kAccessDenied;
    mem::RecordingRegistry registry(log);
    const auto found = FindBlockers(registry, {8});
    const auto outcomes = ApplyBlockerFix(registry, found);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::kNeedsAdmin);
    EXPECT_EQ(outcomes[0].reason, "Access is denied.");
  }
}

TEST(Blockers, DisallowRunList) {
  // Each value in the DisallowRun subkey is one list entry, and the report names it by its full
  // path.
  const std::string list_cu = CU_EXPLORER "\\DisallowRun\\";
  const std::string list_lm = LM_EXPLORER "\\DisallowRun\\";
  // An entry is deleted only when it names a program serving a feature asked about; other entries
  // are reported with no features and kept. A switch that is on under either root makes the lists
  // of both roots count; when it is off or missing, nothing is reported.
  const FindCase cases[] = {
      {"switch on: our programs deleted, another kept",
       {{CU_EXPLORER "\\DisallowRun", Dword(1)},
        {list_cu + "1", Text("regedit.exe")},
        {list_cu + "2", Text("notepad.exe")},
        {list_cu + "3", Text("C:\\Windows\\System32\\TASKMGR.EXE")}},
       kAll,
       {"disallowrun|2|delete|" + list_cu + "1|regedit.exe",
        "disallowrun||keep|" + list_cu + "2|notepad.exe",
        "disallowrun|1|delete|" + list_cu + "3|C:\\Windows\\System32\\TASKMGR.EXE"}},
      {"asked about Task Manager only: regedit's entry is not ours to touch",
       {{CU_EXPLORER "\\DisallowRun", Dword(1)},
        {list_cu + "1", Text("regedit.exe")},
        {list_cu + "2", Text("notepad.exe")},
        {list_cu + "3", Text("\"taskmgr.exe\"")}},
       {1},
       {"disallowrun||keep|" + list_cu + "2|notepad.exe",
        "disallowrun|1|delete|" + list_cu + "3|\"taskmgr.exe\""}},
      {"switch off: the list blocks nothing",
       {{CU_EXPLORER "\\DisallowRun", Dword(0)}, {list_cu + "1", Text("regedit.exe")}},
       kAll,
       {}},
      {"no switch at all",
       {{list_cu + "1", Text("regedit.exe")}, {list_lm + "1", Text("cmd.exe")}},
       kAll,
       {}},
      {"a switch under one root counts the lists of both",
       {{LM_EXPLORER "\\DisallowRun", Dword(1)},
        {list_cu + "1", Text("control.exe")},
        {list_lm + "1", Text("cmd.exe")}},
       kAll,
       {"disallowrun|7,10|delete|" + list_cu + "1|control.exe",
        "disallowrun|8|delete|" + list_lm + "1|cmd.exe"}},
      {"a switch of another type that is on, and an entry that is not a string",
       {{CU_EXPLORER "\\DisallowRun", Text("1")}, {list_cu + "1", Dword(7)}},
       kAll,
       {"disallowrun||keep|" + list_cu + "1|"}},
      // The shell is started before any list applies: its features stay, the entry is kept.
      {"explorer.exe listed",
       {{CU_EXPLORER "\\DisallowRun", Dword(1)},
        {list_cu + "1", Text("C:\\Windows\\Explorer.EXE")}},
       kAll,
       {"disallowrun||keep|" + list_cu + "1|C:\\Windows\\Explorer.EXE"}},
  };
  // A string switch "1" counts as on, and an entry that is not a string is kept with an empty
  // detail.
  for (const FindCase& c : cases) CheckFound(c);
}

TEST(Blockers, RestrictRunSwitch) {
  // Unlike DisallowRun, the blocker here is the switch value itself: ApplyBlockerFix deletes it,
  // and its detail lists the allowed programs as lower-cased file names, the user's list before
  // the machine's.
  const std::string switch_cu = CU_EXPLORER "\\RestrictRun";
  const std::string list_cu = CU_EXPLORER "\\RestrictRun\\";
  const std::string list_lm = LM_EXPLORER "\\RestrictRun\\";
  // Run (3), Folder Options (4), the taskbar (5) and the File menu (12) are Explorer itself,
  // which no list governs: never blocked by it.
  const FindCase cases[] = {
      {"Task Manager and regedit listed: the other programs' features blocked",
       {{switch_cu, Dword(1)},
        {list_cu + "1", Text("taskmgr.exe")},
        {list_cu + "2", Text("C:\\Windows\\regedit.exe")},
        {list_cu + "3", Dword(1)}},
       kAll,
       {"restrictrun|6,7,8,9,10,11|delete|" + switch_cu + "|taskmgr.exe, regedit.exe"}},
      {"asked only about a listed feature",
       {{switch_cu, Dword(1)}, {list_cu + "1", Text("taskmgr.exe")}},
       {1},
       {}},
      {"asked only about Explorer's features, nothing listed",
       {{switch_cu, Dword(1)}},
       {3, 4, 5, 12},
       {}},
      {"either of regedit's two programs listed lets it run; the machine's list counts too",
       {{switch_cu, Dword(1)},
        {list_cu + "1", Text("regedt32.exe")},
        {list_lm + "1", Text("CONTROL.EXE")}},
       {2, 3, 6},
       {"restrictrun|1,6,8,9,11|delete|" + switch_cu + "|regedt32.exe, control.exe"}},
      {"the Settings app listed: Windows Update and Apps run",
       {{switch_cu, Dword(1)}, {list_cu + "1", Text("SystemSettings.exe")}},
       kAll,
       {"restrictrun|1,2,6,7,8,9|delete|" + switch_cu + "|systemsettings.exe"}},
      {"Windows 7's Windows Update listed",
       {{switch_cu, Dword(1)},
        {list_cu + "1", Text("wuapp.exe")},
        {list_cu + "2", Text("cmd.exe")}},
       kAll,
       {"restrictrun|1,2,6,7,9,10|delete|" + switch_cu + "|wuapp.exe, cmd.exe"}},
      {"nothing listed",
       {{LM_EXPLORER "\\RestrictRun", Dword(1)}},
       {12, 1},
       {"restrictrun|1,2,6,7,8,9,10,11|delete|" LM_EXPLORER "\\RestrictRun|"}},
      {"switch off", {{switch_cu, Dword(0)}}, kAll, {}},
  };
  // The reported features are every blocked one, not only those asked about, yet a report appears
  // only when an asked feature is blocked. Asked about {2, 3, 6} with regedt32 and control listed,
  // feature 6 is blocked, so 1, 6, 8, 9 and 11 all appear.
  for (const FindCase& c : cases) CheckFound(c);
}

TEST(Blockers, RestrictRunFixTurnsTheSwitchOffAndKeepsTheList) {
  mem::RegistryLog log;
  log.typed[CU_EXPLORER "\\RestrictRun"] = Dword(1);
  log.typed[CU_EXPLORER "\\RestrictRun\\1"] = Text("calc.exe");
  mem::RecordingRegistry registry(log);
  const auto found = FindBlockers(registry, kAll);
  log.calls.clear();
  ApplyBlockerFix(registry, found);
  // Deleting the switch alone lifts the restriction; the allow-list entry is not touched.
  EXPECT_EQ(Changes(log), std::vector<std::string>{"delete " CU_EXPLORER "\\RestrictRun"});
  EXPECT_EQ(log.typed.count(CU_EXPLORER "\\RestrictRun\\1"), 1u);
}

TEST(Blockers, WindowsOwnAssociationsAreNotBlockers) {
  mem::RegistryLog log;
  // Windows' values, in the letter case and types different versions use.
  log.typed[LM_CLASSES ".exe\\"] = Text("exefile");
  log.typed[LM_CLASSES ".com\\"] = Text("comfile");
  log.typed[LM_CLASSES ".bat\\"] = Text("batfile");
  log.typed[LM_CLASSES ".cmd\\"] = Text("CmdFile");
  log.typed[LM_CLASSES ".reg\\"] = Text("regfile");
  log.typed[LM_CLASSES "exefile\\shell\\open\\command\\"] = Text("\"%1\" %*");
  log.typed[LM_CLASSES "comfile\\shell\\open\\command\\"] = Text("\"%1\" %*");
  log.typed[LM_CLASSES "batfile\\shell\\open\\command\\"] = Text("\"%1\" %*");
  // Letter case of the class name is ignored (CmdFile, cmdfile), and REG_EXPAND_SZ counts as well
  // as REG_SZ.
  log.typed[LM_CLASSES "cmdfile\\shell\\open\\command\\"] = Text("\"%1\" %*", kRegExpandSz);
  // Windows' regfile command with %SystemRoot% is accepted, though ApplyBlockerFix writes the
  // shorter regedit.exe form.
  log.typed[LM_CLASSES "regfile\\shell\\open\\command\\"] =
      Text("%SystemRoot%\\regedit.exe \"%1\"", kRegExpandSz);
  // A per-user copy of Windows' own value changes nothing.
  log.typed[CU_CLASSES ".exe\\"] = Text("exefile");
  // Other values of the same keys are not what starts a program.
  log.typed[LM_CLASSES ".exe\\Content Type"] = Text("application/x-msdownload");
  mem::RecordingRegistry registry(log);
  EXPECT_TRUE(FindBlockers(registry, kAll).empty());
}

TEST(Blockers, HijackedAssociationsGetWindowsValueBack) {
  // Each machine-wide association, its Windows value as a fix writes it (REG_SZ), and whether a
  // change of it stops programs from starting: only .exe and .com files are programs.
  const struct {
    const char* key;
    const char* windows_value;
    bool blocks;
  } rows[] = {
      {".exe", "exefile", true},
      {".com", "comfile", true},
      {".bat", "batfile", false},
      {".cmd", "cmdfile", false},
      {".reg", "regfile", false},
      {"exefile\\shell\\open\\command", "\"%1\" %*", true},
      {"comfile\\shell\\open\\command", "\"%1\" %*", true},
      {"batfile\\shell\\open\\command", "\"%1\" %*", false},
      {"cmdfile\\shell\\open\\command", "\"%1\" %*", false},
      {"regfile\\shell\\open\\command", "regedit.exe \"%1\"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const std::string name = std::string(LM_CLASSES) + row.key + "\\";
    // There are three bad values: a foreign command, a value of another type, and Windows' value
    // with a trailing space, which is not trimmed away.
    for (const RegValue& bad : {Text("C:\\x\\infect.exe \"%1\" %*"), Dword(1),
                                Text(std::string(row.windows_value) + " ")}) {
      // Asked about a feature, then (a script's association) asked for by name.
      for (bool all_associations : {false, true}) {
        SCOPED_TRACE(all_associations ? "associations asked for" : "a feature asked for");
        mem::RegistryLog log;
        log.typed[name] = bad;
        mem::RecordingRegistry registry(log);
        // Feature 5 is asked about, yet a blocking association reports every feature in kAll.
        const auto found = FindBlockers(registry, {5}, all_associations);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, BlockerKind::kAssociation);
        // A script's association reports no features, so blocks() is false for it.
        EXPECT_EQ(found[0].features, row.blocks ? kAll : std::vector<int>{});
        EXPECT_EQ(found[0].blocks(), row.blocks);
        EXPECT_EQ(found[0].name, name);
        EXPECT_EQ(found[0].value, bad);
        ApplyBlockerFix(registry, found);
        // A script's association blocks nothing, so it is only kept, unless associations are asked
        // for; then it too gets Windows' value back.
        if (row.blocks || all_associations) {
          EXPECT_EQ(found[0].action, BlockerAction::kWriteWindowsValue);
          EXPECT_EQ(found[0].windows_value, Text(row.windows_value));
          // The written value is Windows' one as REG_SZ, whatever type the bad value had.
          EXPECT_EQ(log.typed[name], Text(row.windows_value));
        } else {
          EXPECT_EQ(found[0].action, BlockerAction::kKeep);
          EXPECT_EQ(log.typed[name], bad);
        }
      }
    }
  }
}

TEST(Blockers, ScriptsOpeningInNotepadAreReportedAndLeftUnlessAskedFor) {
  mem::RegistryLog log;
  log.typed[LM_CLASSES "batfile\\shell\\open\\command\\"] = Text("notepad.exe \"%1\"");
  log.typed[CU_CLASSES ".reg\\"] = Text("txtfile");
  log.typed[CU_CLASSES ".cmd\\"] = Text("txtfile");
  log.typed[IFEO64 "taskmgr.exe\\Debugger"] = Text("x.exe");
  log.typed[CU_EXPLORER "\\DisallowRun"] = Dword(1);
  log.typed[CU_EXPLORER "\\DisallowRun\\1"] = Text("game.exe");
  {
    SCOPED_TRACE("fix --deep of every feature");
    mem::RecordingRegistry registry(log);
    // Here the report runs debugger, list entry, machine association, then per-user associations;
    // the script entries carry no features and are planned as keep.
    EXPECT_EQ(
        Lines(FindBlockers(registry, kAll)),
        (std::vector<std::string>{"debugger|1|delete|" IFEO64 "taskmgr.exe\\Debugger|x.exe",
                                  "disallowrun||keep|" CU_EXPLORER "\\DisallowRun\\1|game.exe",
                                  "association||keep|" LM_CLASSES
                                  "batfile\\shell\\open\\command\\|notepad.exe \"%1\"",
                                  "userassociation||keep|" CU_CLASSES ".cmd\\|txtfile",
                                  "userassociation||keep|" CU_CLASSES ".reg\\|txtfile"}));
  }
  {
    SCOPED_TRACE("the associations asked for by name, no feature");
    mem::RecordingRegistry registry(log);
    // With associations asked for and no feature, only associations are reported, and each script
    // entry is planned as write or delete.
    const auto found = FindBlockers(registry, {}, true);
    EXPECT_EQ(Lines(found),
              (std::vector<std::string>{"association||write|" LM_CLASSES
                                        "batfile\\shell\\open\\command\\|notepad.exe \"%1\"",
                                        "userassociation||delete|" CU_CLASSES ".cmd\\|txtfile",
                                        "userassociation||delete|" CU_CLASSES ".reg\\|txtfile"}));
    log.calls.clear();
    ApplyBlockerFix(registry, found);
    // The machine value is set to Windows' REG_SZ; each per-user override loses its value and then
    // its emptied key.
    EXPECT_EQ(Changes(log),
              (std::vector<std::string>{
                  // REG_SZ "\"%1\" %*" with its terminator.
                  "set " LM_CLASSES "batfile\\shell\\open\\command\\=1:22002500310022002000250"
                  "02a000000",
                  "delete " CU_CLASSES ".cmd\\", "delete key " CU_CLASSES ".cmd",
                  "delete " CU_CLASSES ".reg\\", "delete key " CU_CLASSES ".reg"}));
    // The debugger stays, since no feature was asked about.
    EXPECT_EQ(log.typed.count(IFEO64 "taskmgr.exe\\Debugger"), 1u);
  }
}

TEST(Blockers, PerUserAssociationOverridesAreDeleted) {
  mem::RegistryLog log;
  log.typed[CU_CLASSES ".exe\\"] = Text("evilfile");
  log.typed[CU_CLASSES "exefile\\shell\\open\\command\\"] = Text("C:\\x\\bad.exe \"%1\" %*");
  log.typed[CU_CLASSES "regfile\\shell\\open\\command\\"] = Text("regedit.exe \"%1\"");
  log.typed[CU_CLASSES "evilfile\\shell\\open\\command\\"] = Text("C:\\x\\bad.exe");
  mem::RecordingRegistry registry(log);
  // Asked only about feature 9, the .exe override and the exefile command still report all twelve
  // features; the per-user regfile and evilfile commands are not reported.
  const auto found = FindBlockers(registry, {9});
  EXPECT_EQ(Lines(found),
            (std::vector<std::string>{
                "userassociation|1,2,3,4,5,6,7,8,9,10,11,12|delete|" CU_CLASSES ".exe\\|evilfile",
                "userassociation|1,2,3,4,5,6,7,8,9,10,11,12|delete|" CU_CLASSES
                "exefile\\shell\\open\\command\\|C:\\x\\bad.exe \"%1\" %*"}));
  log.calls.clear();
  ApplyBlockerFix(registry, found);
  // Each key left empty goes too: exefile held nothing but the command.
  EXPECT_EQ(Changes(log), (std::vector<std::string>{
                              "delete " CU_CLASSES ".exe\\",
                              "delete key " CU_CLASSES ".exe",
                              "delete " CU_CLASSES "exefile\\shell\\open\\command\\",
                              "delete key " CU_CLASSES "exefile\\shell\\open\\command",
                              "delete key " CU_CLASSES "exefile\\shell\\open",
                              "delete key " CU_CLASSES "exefile\\shell",
                              "delete key " CU_CLASSES "exefile",
                          }));
}

// A machine with one blocker of each kind, one kept list entry, and a read that fails.
struct Infected {
  mem::RegistryLog log;
  // This machine gives seven reports: the taskmgr debugger with its equal 32-bit copy as twin, the
  // unreadable cmd debugger, both DisallowRun entries (only regedit's is planned), the RestrictRun
  // switch, the .exe association and the .com override.
  Infected() {
    log.typed[IFEO64 "taskmgr.exe\\Debugger"] = Text("svc.exe");
    log.typed[IFEO32 "taskmgr.exe\\Debugger"] = Text("svc.exe");
    log.typed[CU_EXPLORER "\\DisallowRun"] = Dword(1);
    log.typed[CU_EXPLORER "\\DisallowRun\\1"] = Text("regedit.exe");
    log.typed[CU_EXPLORER "\\DisallowRun\\2"] = Text("game.exe");
    log.typed[LM_EXPLORER "\\RestrictRun"] = Dword(1);
    log.typed[LM_CLASSES ".exe\\"] = Text("virfile");
    // A binary per-user default is still an override, and it is deleted with its key.
    log.typed[CU_CLASSES ".com\\"] = Binary({1, 2});
    // The failed read makes a report carrying the error and cmd.exe's feature, but no plan.
    log.fail_reads[IFEO64 "cmd.exe\\Debugger"] = kAccessDenied;
  }
  static RegValue Binary(std::vector<uint8_t> b) { return fixtures::Binary(std::move(b)); }
};

TEST(Blockers, FixMakesEachPlannedChangeAndGoesOnPastFailures) {
  Infected m;
  // Access denied yields needs-admin with the system message; another code such as 1018 yields
  // failed with "System error 1018." as the reason.
  m.log.fail_changes[CU_EXPLORER "\\DisallowRun\\1"] = kAccessDenied;
  m.log.fail_changes[LM_EXPLORER "\\RestrictRun"] = 1018;
  mem::RecordingRegistry registry(m.log);
  const auto found = FindBlockers(registry, kAll);
  // found[0] is the taskmgr debugger; its twin is not a separate report.
  ASSERT_EQ(found.size(), 7u);
  EXPECT_EQ(found[0].name, IFEO64 "taskmgr.exe\\Debugger");
  // The failed read: reported, nothing planned for it.
  EXPECT_EQ(found[1].name, IFEO64 "cmd.exe\\Debugger");
  // The error keeps the code from the failed read, so access_denied() holds.
  ASSERT_TRUE(found[1].error.has_value());
  EXPECT_TRUE(found[1].error->access_denied());
  EXPECT_EQ(found[1].features, std::vector<int>{8});
  // Because planned() is false, the blocker gets no outcome from ApplyBlockerFix.
  EXPECT_FALSE(found[1].planned());

  m.log.calls.clear();
  // Outcomes exist only for planned blockers, in report order: seven reports give five outcomes,
  // and a refusal does not stop the changes after it.
  const auto outcomes = ApplyBlockerFix(registry, found);
  std::vector<std::string> got;
  for (const BlockerOutcome& o : outcomes)
    got.push_back(o.blocker->name + " " + OutcomeName(o.outcome) + " " + o.reason);
  EXPECT_EQ(got, (std::vector<std::string>{
                     IFEO64 "taskmgr.exe\\Debugger cleared ",
                     CU_EXPLORER "\\DisallowRun\\1 needs-admin Access is denied.",
                     LM_EXPLORER "\\RestrictRun failed System error 1018.",
                     LM_CLASSES ".exe\\ cleared ",
                     CU_CLASSES ".com\\ cleared ",
                 }));
  // Refused changes leave no line, and the twin's deletion follows its report's own.
  EXPECT_EQ(Changes(m.log), (std::vector<std::string>{
                                "delete " IFEO64 "taskmgr.exe\\Debugger",
                                "delete " IFEO32 "taskmgr.exe\\Debugger",
                                // REG_SZ "exefile" with its terminator.
                                "set " LM_CLASSES ".exe\\=1:650078006500660069006c0065000000",
                                "delete " CU_CLASSES ".com\\",
                                "delete key " CU_CLASSES ".com",
                            }));
  // The kept entry is still there.
  EXPECT_EQ(m.log.typed.count(CU_EXPLORER "\\DisallowRun\\2"), 1u);
}

TEST(Blockers, BackupHoldsExactlyWhatChangesWithDefaultValuesUnnamed) {
  Infected m;
  mem::RecordingRegistry registry(m.log);
  // There is one entry per planned change, the twin included, split into key and value name;
  // default values get an empty name, and the kept entry and the failed read have no entry.
  const auto entries = BlockerBackupEntries(FindBlockers(registry, kAll));
  const std::vector<RegFileEntry> expected = {
      {IFEO64 "taskmgr.exe", "Debugger", Text("svc.exe")},
      {IFEO32 "taskmgr.exe", "Debugger", Text("svc.exe")},
      {CU_EXPLORER "\\DisallowRun", "1", Text("regedit.exe")},
      {LM_EXPLORER, "RestrictRun", Dword(1)},
      {LM_CLASSES ".exe", "", Text("virfile")},
      {CU_CLASSES ".com", "", fixtures::Binary({1, 2})},
  };
  // Order matters: entries follow report order, each twin right after its report.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].key, expected[i].key);
    EXPECT_EQ(entries[i].value, expected[i].value);
    EXPECT_EQ(entries[i].data, expected[i].data);
    // Each is a place undo will write back.
    EXPECT_TRUE(BlockerLocationKind(entries[i].key, entries[i].value).has_value());
  }
}

// A program's key with UseFilter and one filter subkey, as Windows 10 lets a debugger be set for
// one path of a program only.
TEST(Blockers, DebuggersInFiltersNamingTheProgram) {
  // When this value is present it gives the Windows folder; the second case relies on it to place
  // cmd.exe under D:\WINNT instead of C:\Windows.
  const std::string windows_folder =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRoot";
  // A filter's debugger counts only under a nonzero UseFilter, and only when FilterFullPath,
  // compared without regard to case, names the program's place: System32 in the 64-bit view,
  // SysWOW64 in the 32-bit one, the Windows folder for regedit, and ImmersiveControlPanel for the
  // Settings app.
  const FindCase cases[] = {
      {"the filter names Task Manager in System32",
       {{IFEO64 "taskmgr.exe\\UseFilter", Dword(1)},
        {IFEO64 "taskmgr.exe\\0\\FilterFullPath", Text("C:\\Windows\\System32\\taskmgr.exe")},
        {IFEO64 "taskmgr.exe\\0\\Debugger", Text("x.exe")}},
       kAll,
       {"debugger|1|delete|" IFEO64 "taskmgr.exe\\0\\Debugger|x.exe"}},
      {"letters in another case, the 32-bit folder, the Windows folder as recorded",
       {{windows_folder, Text("D:\\WINNT\\")},
        {IFEO32 "cmd.exe\\UseFilter", Dword(7)},
        {IFEO32 "cmd.exe\\a\\FilterFullPath", Text("d:\\winnt\\syswow64\\Cmd.Exe")},
        {IFEO32 "cmd.exe\\a\\Debugger", Text("x.exe")},
        {IFEO32 "cmd.exe\\b\\FilterFullPath", Text("C:\\Windows\\System32\\cmd.exe")},
        {IFEO32 "cmd.exe\\b\\Debugger", Text("y.exe")}},
       kAll,
       {"debugger|8|delete|" IFEO32 "cmd.exe\\a\\Debugger|x.exe"}},
      {"the Registry Editor in the Windows folder, beside the plain debugger",
       {{IFEO64 "regedit.exe\\Debugger", Text("p.exe")},
        {IFEO64 "regedit.exe\\UseFilter", Dword(1)},
        {IFEO64 "regedit.exe\\f\\FilterFullPath", Text("C:\\Windows\\regedit.exe")},
        {IFEO64 "regedit.exe\\f\\Debugger", Text("q.exe")}},
       {2},
       {"debugger|2|delete|" IFEO64 "regedit.exe\\Debugger|p.exe",
        "debugger|2|delete|" IFEO64 "regedit.exe\\f\\Debugger|q.exe"}},
      {"the Settings app in its own folder",
       {{IFEO64 "systemsettings.exe\\UseFilter", Dword(1)},
        {IFEO64 "systemsettings.exe\\s\\FilterFullPath",
         Text("C:\\Windows\\ImmersiveControlPanel\\SystemSettings.exe")},
        {IFEO64 "systemsettings.exe\\s\\Debugger", Text("x.exe")}},
       {11},
       {"debugger|10,11|delete|" IFEO64 "systemsettings.exe\\s\\Debugger|x.exe"}},
      {"the same command at another place of the other view: no twins",
       {{IFEO64 "taskmgr.exe\\Debugger", Text("x.exe")},
        {IFEO32 "taskmgr.exe\\UseFilter", Dword(1)},
        {IFEO32 "taskmgr.exe\\0\\FilterFullPath", Text("C:\\Windows\\SysWOW64\\taskmgr.exe")},
        {IFEO32 "taskmgr.exe\\0\\Debugger", Text("x.exe")}},
       kAll,
       {"debugger|1|delete|" IFEO64 "taskmgr.exe\\Debugger|x.exe",
        "debugger|1|delete|" IFEO32 "taskmgr.exe\\0\\Debugger|x.exe"}},
      {"UseFilter 0: the filters are not read",
       {{IFEO64 "taskmgr.exe\\UseFilter", Dword(0)},
        {IFEO64 "taskmgr.exe\\0\\FilterFullPath", Text("C:\\Windows\\System32\\taskmgr.exe")},
        {IFEO64 "taskmgr.exe\\0\\Debugger", Text("x.exe")}},
       kAll,
       {}},
      {"no UseFilter",
       {{IFEO64 "taskmgr.exe\\0\\FilterFullPath", Text("C:\\Windows\\System32\\taskmgr.exe")},
        {IFEO64 "taskmgr.exe\\0\\Debugger", Text("x.exe")}},
       kAll,
       {}},
      {"filters naming another copy, another program, or a path that is not a string",
       {{IFEO64 "taskmgr.exe\\UseFilter", Dword(1)},
        {IFEO64 "taskmgr.exe\\0\\FilterFullPath", Text("C:\\Tools\\taskmgr.exe")},
        {IFEO64 "taskmgr.exe\\0\\Debugger", Text("x.exe")},
        {IFEO64 "taskmgr.exe\\1\\FilterFullPath", Text("C:\\Windows\\System32\\cmd.exe")},
        {IFEO64 "taskmgr.exe\\1\\Debugger", Text("x.exe")},
        {IFEO64 "taskmgr.exe\\2\\FilterFullPath", Dword(1)},
        {IFEO64 "taskmgr.exe\\2\\Debugger", Text("x.exe")},
        {IFEO64 "taskmgr.exe\\3\\Debugger", Text("x.exe")}},
       kAll,
       {}},
      {"the Settings app is not in System32",
       {{IFEO64 "systemsettings.exe\\UseFilter", Dword(1)},
        {IFEO64 "systemsettings.exe\\s\\FilterFullPath",
         Text("C:\\Windows\\System32\\SystemSettings.exe")},
        {IFEO64 "systemsettings.exe\\s\\Debugger", Text("x.exe")}},
       kAll,
       {}},
  };
  // A matching filter makes a report separate from the plain debugger in the same view, and the
  // same command elsewhere in the other view is no twin.
  for (const FindCase& c : cases) CheckFound(c);
}

TEST(Blockers, AFiltersDebuggerIsClearedBackedUpAndRestorableAlone) {
  mem::RegistryLog log;
  log.typed[IFEO64 "taskmgr.exe\\UseFilter"] = Dword(1);
  log.typed[IFEO64 "taskmgr.exe\\0\\FilterFullPath"] = Text("C:\\Windows\\System32\\taskmgr.exe");
  log.typed[IFEO64 "taskmgr.exe\\0\\Debugger"] = Text("x.exe");
  mem::RecordingRegistry recording(log);
  // The views linked, as on Windows: one report, its twin the 32-bit path of the same filter.
  LinkedViews registry(recording);
  const auto found = FindBlockers(registry, {1});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, IFEO64 "taskmgr.exe\\0\\Debugger");
  EXPECT_EQ(found[0].twin, IFEO32 "taskmgr.exe\\0\\Debugger");
  const auto entries = BlockerBackupEntries(found);
  ASSERT_EQ(entries.size(), 2u);
  // The filter's debugger is backed up under the filter subkey, and the twin's path is one that
  // undo accepts too.
  EXPECT_EQ(entries[0].key, IFEO64 "taskmgr.exe\\0");
  EXPECT_EQ(entries[0].value, "Debugger");
  EXPECT_EQ(entries[0].data, Text("x.exe"));
  EXPECT_EQ(entries[1].key, IFEO32 "taskmgr.exe\\0");
  // Undo names the twin's place a debugger place too, so it may write that place back alone.
  EXPECT_EQ(BlockerLocationKind(entries[1].key, entries[1].value), BlockerKind::kDebugger);
  log.calls.clear();
  ApplyBlockerFix(registry, found);
  // The twin rereads as gone through the linked views, so one deletion is all the log shows.
  EXPECT_EQ(Changes(log), std::vector<std::string>{"delete " IFEO64 "taskmgr.exe\\0\\Debugger"});
  // The filter itself stays: only the debugger goes.
  EXPECT_EQ(log.typed.size(), 2u);
}

// After a fix, what is written back counts only when it blocks again, as status would judge it.
TEST(Blockers, WhatComesBackCountsOnlyWhenItBlocksAgain) {
  // A value rewritten where a cleared blocker lived counts under that blocker's name only if it
  // would block again; the 32-bit debugger comes back as the 64-bit report, even with another
  // command.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, RegValue>> written_back;
    std::vector<std::string> back;  // names of the cleared blockers that count
  } cases[] = {
      {"nothing", {}, {}},
      {"a debugger, in the 32-bit view only",
       {{IFEO32 "taskmgr.exe\\Debugger", Text("other.exe")}},
       {IFEO64 "taskmgr.exe\\Debugger"}},
      {"the DisallowRun entry, while its switch is on",
       {{CU_EXPLORER "\\DisallowRun\\1", Text("regedit.exe")}},
       {CU_EXPLORER "\\DisallowRun\\1"}},
      {"the entry naming another program",
       {{CU_EXPLORER "\\DisallowRun\\1", Text("game.exe")}},
       {}},
      {"the RestrictRun switch as a DWORD 0", {{LM_EXPLORER "\\RestrictRun", Dword(0)}}, {}},
      {"the RestrictRun switch on",
       {{LM_EXPLORER "\\RestrictRun", Dword(1)}},
       {LM_EXPLORER "\\RestrictRun"}},
      {"Windows' own association, and a script's association changed",
       {{LM_CLASSES ".exe\\", Text("exefile")}, {CU_CLASSES ".bat\\", Text("txtfile")}},
       {}},
      {"the association hijacked again, and the per-user override",
       {{LM_CLASSES ".exe\\", Text("virfile2")}, {CU_CLASSES ".com\\", Text("x")}},
       {LM_CLASSES ".exe\\", CU_CLASSES ".com\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Infected m;
    // Without the failing read every planned blocker can clear, which the count of five pins
    // before anything is written back.
    m.log.fail_reads.clear();
    mem::RecordingRegistry registry(m.log);
    const auto found = FindBlockers(registry, kAll);
    std::vector<const Blocker*> cleared;
    for (const BlockerOutcome& o : ApplyBlockerFix(registry, found))
      if (o.outcome == Outcome::kCleared) cleared.push_back(o.blocker);
    ASSERT_EQ(cleared.size(), 5u);
    // Values land straight in the log after ApplyBlockerFix has run, and BlockersBack then judges
    // each cleared blocker.
    for (const auto& [name, value] : c.written_back) m.log.typed[name] = value;
    std::vector<std::string> back;
    // Only the names of blockers that count again are collected, in report order.
    for (const Blocker* b : BlockersBack(registry, cleared)) back.push_back(b->name);
    EXPECT_EQ(back, c.back);
  }
}

TEST(Blockers, PlacesUndoMayWriteBack) {
  // Keys and value names match without regard to case. A debugger place must be a watched
  // program's key under HKEY_LOCAL_MACHINE or one filter subkey below it. DisallowRun accepts any
  // value directly in either list key, RestrictRun accepts only the switch, and associations
  // accept only the default value of a watched key.
  const struct {
    const char* key;
    const char* value;
    std::optional<BlockerKind> kind;
  } cases[] = {
      {IFEO64 "taskmgr.exe", "Debugger", BlockerKind::kDebugger},
      {IFEO32 "regedt32.exe", "Debugger", BlockerKind::kDebugger},
      {"hkey_local_machine\\software\\microsoft\\windows nt\\currentversion\\image file "
       "execution options\\EXPLORER.EXE",
       "DEBUGGER", BlockerKind::kDebugger},
      {IFEO64 "notepad.exe", "Debugger", std::nullopt},
      {IFEO64 "taskmgr.exe", "GlobalFlag", std::nullopt},
      // A filter's debugger (a subkey of the program's key), not one further down.
      {IFEO64 "taskmgr.exe\\Filter1", "Debugger", BlockerKind::kDebugger},
      {IFEO32 "SYSTEMSETTINGS.EXE\\0", "Debugger", BlockerKind::kDebugger},
      {IFEO64 "taskmgr.exe\\Filter1\\x", "Debugger", std::nullopt},
      {IFEO64 "taskmgr.exe\\", "Debugger", std::nullopt},
      {IFEO64 "taskmgr.exe.bak", "Debugger", std::nullopt},
      {IFEO64 "taskmgr.exe\\Filter1", "FilterFullPath", std::nullopt},
      {"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
       "Options\\taskmgr.exe",
       "Debugger", std::nullopt},
      {CU_EXPLORER "\\DisallowRun", "1", BlockerKind::kDisallowRun},
      {LM_EXPLORER "\\DisallowRun", "anything", BlockerKind::kDisallowRun},
      {CU_EXPLORER "\\DisallowRun", "", BlockerKind::kDisallowRun},
      {CU_EXPLORER "\\DisallowRun\\sub", "1", std::nullopt},
      {CU_EXPLORER, "DisallowRun", std::nullopt},
      {CU_EXPLORER, "RestrictRun", BlockerKind::kRestrictRun},
      {LM_EXPLORER, "restrictrun", BlockerKind::kRestrictRun},
      {CU_EXPLORER "\\RestrictRun", "1", std::nullopt},
      {LM_CLASSES ".exe", "", BlockerKind::kAssociation},
      {LM_CLASSES "regfile\\shell\\open\\command", "", BlockerKind::kAssociation},
      {CU_CLASSES ".reg", "", BlockerKind::kUserAssociation},
      {CU_CLASSES "batfile\\shell\\open\\command", "", BlockerKind::kUserAssociation},
      {LM_CLASSES ".exe", "Content Type", std::nullopt},
      {LM_CLASSES "txtfile\\shell\\open\\command", "", std::nullopt},
      {LM_CLASSES "exefile\\shell\\open", "", std::nullopt},
      {"HKEY_USERS\\S-1-5-21\\Software\\Classes\\.exe", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlockerLocationKind(c.key, c.value), c.kind) << c.key << " : " << c.value;
}

// An entry is reduced to a lower-cased file name: surrounding spaces and quotes go, the part after
// the last backslash or slash is kept, and an empty or non-string entry gives an empty name.
TEST(Blockers, TheProgramAListEntryNames) {
  const struct {
    RegValue entry;
    const char* program;
  } cases[] = {
      {Text("regedit.exe"), "regedit.exe"},
      {Text("C:\\WINDOWS\\RegEdit.EXE"), "regedit.exe"},
      {Text("\"C:\\Program Files\\x\\cmd.exe\""), "cmd.exe"},
      {Text("  taskmgr.exe "), "taskmgr.exe"},
      {Text("c:/windows/system32/control.exe"), "control.exe"},
      {Text("%SystemRoot%\\explorer.exe", kRegExpandSz), "explorer.exe"},
      {Text(""), ""},
      {Dword(1), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ListedProgram(c.entry), c.program) << c.program;
}

}  // namespace
}  // namespace qm
