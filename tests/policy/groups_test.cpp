// The rest of a lock-down, group by group, over a registry planted by hand: what each group's
// places hold counts as blocking or not, what a fix of the group leaves in the registry (Windows'
// own values written back where Windows needs them, everything else that blocks deleted, the
// values beside them untouched), and that the backup puts back every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "policy/blockers.h"
#include "policy/fix.h"
#include "policy/reg_file.h"
#include "policy/undo.h"
#include "policy/verdict.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;
using fixtures::Text;
using Values = std::map<std::string, RegValue>;

#define LM "HKEY_LOCAL_MACHINE\\"
#define CU "HKEY_CURRENT_USER\\"
#define WINLOGON "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\"
#define SYSTEM "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
#define EXPLORER "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
#define DEFENDER LM "Software\\Policies\\Microsoft\\Windows Defender\\"
#define CENTER LM "Software\\Policies\\Microsoft\\Windows Defender Security Center\\"
#define FIREWALL LM "Software\\Policies\\Microsoft\\WindowsFirewall\\"
#define WINDOWS_FOLDER LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRoot"
#define IFEO64                                                                                 \
  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution " \
  "Options\\"
#define IFEO32                                                                               \
  "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image " \
  "File Execution Options\\"

// A PC with one group set beside values of the same keys that belong to no group; what status
// counts as blocking, and what the registry holds after a fix of the group.
struct GroupCase {
  const char* what;
  int group;
  Values planted;
  std::vector<std::string> blocking;  // full names, in the table's order
  Values after;
};

Values Without(Values v, const std::vector<std::string>& names) {
  for (const std::string& n : names) v.erase(n);
  return v;
}

Values With(Values v, const Values& more) {
  for (const auto& [n, value] : more) v[n] = value;
  return v;
}

const Values kShell = {
    {WINDOWS_FOLDER, Text("D:\\WIN")},
    // The usual trick: the program after many blanks, where a narrow column hides it.
    {LM WINLOGON "Shell", Text("explorer.exe                    evil.exe")},
    {LM WINLOGON "Userinit", Text("D:\\WIN\\system32\\userinit.exe,D:\\evil.exe,")},
    {LM WINLOGON "AutoRestartShell", Dword(1)},
    {CU WINLOGON "Shell", Text("evil.exe")},
    {CU SYSTEM "Shell", Text("kiosk.exe", kRegExpandSz)},
    {CU SYSTEM "Wallpaper", Text("a.bmp")},
};
const Values kWindowsShell = {
    {WINDOWS_FOLDER, Text("D:\\WIN")},
    {LM WINLOGON "Shell", Text("Explorer.EXE")},
    {LM WINLOGON "Userinit", Text("d:\\win\\System32\\USERINIT.exe,")},
};
const Values kUac = {
    {LM SYSTEM "EnableLUA", Dword(0)},
    {LM SYSTEM "ConsentPromptBehaviorAdmin", Dword(0)},
    {LM SYSTEM "PromptOnSecureDesktop", Dword(0)},
    {LM SYSTEM "EnableVirtualization", Dword(1)},
};
// An administrator's stricter choice (always ask, 2) is not UAC turned off.
const Values kUacStrict = {
    {LM SYSTEM "EnableLUA", Dword(1)},
    {LM SYSTEM "ConsentPromptBehaviorAdmin", Dword(2)},
};
const Values kDefender = {
    {DEFENDER "DisableAntiSpyware", Dword(1)},
    {DEFENDER "DisableAntiVirus", Dword(0)},
    {DEFENDER "PUAProtection", Dword(1)},
    {DEFENDER "Real-Time Protection\\DisableRealtimeMonitoring", Dword(1)},
    {DEFENDER "Real-Time Protection\\DisableIOAVProtection", Text("1")},
    {CENTER "Virus and threat protection\\UILockdown", Dword(1)},
    {CENTER "Systray\\HideSystray", Dword(1)},
};
const Values kFirewall = {
    {FIREWALL "DomainProfile\\EnableFirewall", Dword(1)},  // forced on: left as it is
    {FIREWALL "StandardProfile\\EnableFirewall", Dword(0)},
    {FIREWALL "StandardProfile\\DefaultInboundAction", Dword(1)},
    {FIREWALL "PublicProfile\\DisableNotifications", Dword(1)},
};
const Values kDesktop = {
    {CU EXPLORER "NoDrives", Dword(0x3FFFFFF)},
    {CU EXPLORER "NoDriveTypeAutoRun", Dword(0x91)},
    {CU EXPLORER "DisallowCpl", Dword(1)},
    {CU EXPLORER "DisallowCpl\\1", Text("Mouse")},  // the list stays
    {CU SYSTEM "NoDispCPL", Dword(1)},
    {LM SYSTEM "DisableLockWorkstation", Dword(1)},
    {LM EXPLORER "NoWinKeys", Dword(0)},
    {LM EXPLORER "RestrictCpl", Dword(1)},
};

const GroupCase kCases[] = {
    {"shell replaced and extended",
     13,
     kShell,
     {LM WINLOGON "Shell", LM WINLOGON "Userinit", CU WINLOGON "Shell", CU SYSTEM "Shell"},
     With(Without(kShell, {CU WINLOGON "Shell", CU SYSTEM "Shell"}),
          {{LM WINLOGON "Shell", Text("explorer.exe")},
           {LM WINLOGON "Userinit", Text("D:\\WIN\\system32\\userinit.exe,")}})},
    {"Windows' own shell, letters in any case", 13, kWindowsShell, {}, kWindowsShell},
    {"UAC off",
     14,
     kUac,
     {LM SYSTEM "EnableLUA", LM SYSTEM "ConsentPromptBehaviorAdmin",
      LM SYSTEM "PromptOnSecureDesktop"},
     With(kUac, {{LM SYSTEM "EnableLUA", Dword(1)},
                 {LM SYSTEM "ConsentPromptBehaviorAdmin", Dword(5)},
                 {LM SYSTEM "PromptOnSecureDesktop", Dword(1)}})},
    {"UAC as an administrator made it stricter", 14, kUacStrict, {}, kUacStrict},
    {"UAC's switch as a string",
     14,
     {{LM SYSTEM "EnableLUA", Text("0")}},
     {LM SYSTEM "EnableLUA"},
     {{LM SYSTEM "EnableLUA", Dword(1)}}},
    {"Defender off and its pages hidden",
     15,
     kDefender,
     {DEFENDER "DisableAntiSpyware", DEFENDER "Real-Time Protection\\DisableRealtimeMonitoring",
      DEFENDER "Real-Time Protection\\DisableIOAVProtection",
      CENTER "Virus and threat protection\\UILockdown", CENTER "Systray\\HideSystray"},
     Without(
         kDefender,
         {DEFENDER "DisableAntiSpyware", DEFENDER "Real-Time Protection\\DisableRealtimeMonitoring",
          DEFENDER "Real-Time Protection\\DisableIOAVProtection",
          CENTER "Virus and threat protection\\UILockdown", CENTER "Systray\\HideSystray"})},
    {"firewall off for one profile, silent for another",
     16,
     kFirewall,
     {FIREWALL "StandardProfile\\EnableFirewall", FIREWALL "PublicProfile\\DisableNotifications"},
     Without(kFirewall, {FIREWALL "StandardProfile\\EnableFirewall",
                         FIREWALL "PublicProfile\\DisableNotifications"})},
    {"desktop restricted under both roots",
     18,
     kDesktop,
     {CU SYSTEM "NoDispCPL", CU EXPLORER "NoDrives", CU EXPLORER "DisallowCpl",
      LM SYSTEM "DisableLockWorkstation", LM EXPLORER "RestrictCpl"},
     Without(kDesktop, {CU EXPLORER "NoDrives", CU EXPLORER "DisallowCpl", CU SYSTEM "NoDispCPL",
                        LM SYSTEM "DisableLockWorkstation", LM EXPLORER "RestrictCpl"})},
};

std::vector<std::string> BlockingNames(const std::vector<LocationState>& states) {
  std::vector<std::string> names;
  for (const LocationState& s : states)
    if (s.blocks()) names.push_back(s.where->FullName());
  return names;
}

// Compared as sets: the case lists them by key, the table by group order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Groups, EachGroupFoundFixedAndPutBackExactly) {
  for (const GroupCase& c : kCases) {
    SCOPED_TRACE(c.what);
    mem::RegistryLog log;
    log.typed = c.planted;
    mem::RecordingRegistry registry(log);
    // A group's places are visited without --deep: it has no window values.
    const std::vector<LocationState> before = ReadLocations(registry, PlanFix({c.group}, false));
    ASSERT_FALSE(before.empty());
    for (const LocationState& s : before) EXPECT_EQ(s.where->feature, c.group);
    EXPECT_EQ(Sorted(BlockingNames(before)), Sorted(c.blocking));

    const std::vector<ValueOutcome> done = ApplyFix(registry, before);
    for (const ValueOutcome& v : done) EXPECT_FALSE(IsFailure(v.outcome)) << v.reason;
    EXPECT_EQ(log.typed, c.after);
    EXPECT_TRUE(log.values.empty()) << "nothing is written as the window writes its values";
    EXPECT_TRUE(BlockingNames(ReadLocations(registry, PlanFix({c.group}, false))).empty());

    const UndoPlan plan = PlanUndo(BackupEntries(before));
    ASSERT_EQ(plan.outside, nullptr);
    for (const ValueOutcome& v : ApplyUndo(registry, plan)) EXPECT_FALSE(IsFailure(v.outcome));
    EXPECT_EQ(log.typed, c.planted);
  }
}

// What each outcome says of a value: written back, deleted, or left because it blocks nothing.
TEST(Groups, OutcomesSayWhatWasDone) {
  mem::RegistryLog log;
  log.typed = {{LM SYSTEM "EnableLUA", Dword(0)},
               {LM SYSTEM "PromptOnSecureDesktop", Dword(1)},
               {FIREWALL "PublicProfile\\EnableFirewall", Dword(0)}};
  mem::RecordingRegistry registry(log);
  const auto before = ReadLocations(registry, PlanFix({14, 16}, false));
  std::map<std::string, Outcome> planned, done;
  for (const LocationState& s : before)
    planned[s.where->value + "@" + s.where->key] = PlannedOutcome(s);
  for (const ValueOutcome& v : ApplyFix(registry, before))
    done[v.where->value + "@" + v.where->key] = v.outcome;
  const std::string lua =
      "EnableLUA@Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const std::string secure =
      "PromptOnSecureDesktop@Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const std::string consent =
      "ConsentPromptBehaviorAdmin@Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const std::string firewall =
      "EnableFirewall@Software\\Policies\\Microsoft\\WindowsFirewall\\PublicProfile";
  EXPECT_EQ(planned[lua], Outcome::kWouldWriteBack);
  EXPECT_EQ(done[lua], Outcome::kWrittenBack);
  EXPECT_EQ(planned[secure], Outcome::kLeft);
  EXPECT_EQ(done[secure], Outcome::kLeft);
  EXPECT_EQ(done[consent], Outcome::kWasNotThere);
  EXPECT_EQ(planned[firewall], Outcome::kWouldClear);
  EXPECT_EQ(done[firewall], Outcome::kCleared);
}

// Each rule on its own: the switches that are off at 0, a string that must be Windows' own, a
// value Windows never has.
TEST(Groups, VerdictRules) {
  PolicyLocation zero{14, "HKEY_LOCAL_MACHINE", "K", "EnableLUA", 0};
  zero.rule = VerdictRule::kZeroDword;
  PolicyLocation text{13, "HKEY_LOCAL_MACHINE", "K", "Shell", 0};
  text.rule = VerdictRule::kWindowsText;
  PolicyLocation any{13, "HKEY_CURRENT_USER", "K", "Shell", 0};
  any.rule = VerdictRule::kAnyValue;
  const std::optional<RegValue> explorer = Text("explorer.exe");
  const struct {
    const char* what;
    const PolicyLocation* where;
    RegValue value;
    Verdict verdict;
  } cases[] = {
      {"0 turns UAC off", &zero, Dword(0), Verdict::kDisables},
      {"1 is on", &zero, Dword(1), Verdict::kClear},
      {"5 is on", &zero, Dword(5), Verdict::kClear},
      {"a string may be read as anything", &zero, Text("1"), Verdict::kUnusual},
      {"a DWORD cut short", &zero, RegValue{kRegDword, {0, 0}}, Verdict::kUnusual},
      {"Windows' own shell", &text, Text("explorer.exe"), Verdict::kClear},
      {"in other letters", &text, Text("EXPLORER.EXE"), Verdict::kClear},
      {"expandable", &text, Text("explorer.exe", kRegExpandSz), Verdict::kClear},
      {"a blank after it", &text, Text("explorer.exe "), Verdict::kDisables},
      {"another program after it", &text, Text("explorer.exe,evil.exe"), Verdict::kDisables},
      {"another shell", &text, Text("kiosk.exe"), Verdict::kDisables},
      {"not a string", &text, Dword(1), Verdict::kUnusual},
      {"anything where Windows has nothing", &any, Text(""), Verdict::kDisables},
      {"a DWORD 0 too", &any, Dword(0), Verdict::kDisables},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VerdictOf(*c.where, c.value, explorer), c.verdict) << c.what;
}

// Windows' own Userinit is in its System32 folder, as the registry records the Windows folder.
TEST(Groups, UserinitFollowsTheWindowsFolder) {
  const struct {
    const char* what;
    std::optional<RegValue> folder;
    RegValue expected;
  } cases[] = {
      {"recorded", Text("E:\\Windows"), Text("E:\\Windows\\system32\\userinit.exe,")},
      {"with a closing backslash", Text("E:\\W\\"), Text("E:\\W\\system32\\userinit.exe,")},
      {"not recorded", std::nullopt, Text("C:\\Windows\\system32\\userinit.exe,")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mem::RegistryLog log;
    if (c.folder) log.typed[WINDOWS_FOLDER] = *c.folder;
    log.typed[LM WINLOGON "Userinit"] = Text("evil.exe");
    mem::RecordingRegistry registry(log);
    ApplyFix(registry, ReadLocations(registry, PlanFix({13}, false)));
    EXPECT_EQ(log.typed[LM WINLOGON "Userinit"], c.expected);
  }
}

// The sign-in screen's accessibility tools: a debugger on any of them, either view, a filter's
// too; the run lists are not about them.
TEST(Groups, SignInDebuggers) {
  mem::RegistryLog log;
  log.typed = {
      {WINDOWS_FOLDER, Text("C:\\Windows")},
      {IFEO64 "sethc.exe\\Debugger", Text("C:\\Windows\\System32\\cmd.exe")},
      {IFEO64 "sethc.exe\\GlobalFlag", Dword(2)},
      {IFEO32 "utilman.exe\\Debugger", Text("C:\\x.exe")},
      {IFEO64 "osk.exe\\UseFilter", Dword(1)},
      {IFEO64 "osk.exe\\0\\FilterFullPath", Text("C:\\Windows\\System32\\osk.exe")},
      {IFEO64 "osk.exe\\0\\Debugger", Text("parental.exe")},
      {IFEO64 "notepad.exe\\Debugger", Text("np.exe")},
      {CU EXPLORER "DisallowRun", Dword(1)},
      {CU EXPLORER "DisallowRun\\1", Text("sethc.exe")},
  };
  const Values planted = log.typed;
  mem::RecordingRegistry registry(log);
  const std::vector<Blocker> found = FindBlockers(registry, {17});
  std::vector<std::string> names;
  for (const Blocker& b : found) {
    names.push_back(b.name);
    if (b.kind != BlockerKind::kDebugger) continue;
    EXPECT_EQ(b.features, std::vector<int>{17}) << b.name;
    EXPECT_EQ(b.action, BlockerAction::kDelete) << b.name;
  }
  // The DisallowRun entry names a program Explorer does not start: listed as another
  // program's entry, blocking nothing.
  EXPECT_EQ(names, (std::vector<std::string>{
                       IFEO64 "sethc.exe\\Debugger", IFEO32 "utilman.exe\\Debugger",
                       IFEO64 "osk.exe\\0\\Debugger", CU EXPLORER "DisallowRun\\1"}));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_TRUE(found[3].features.empty());
  EXPECT_FALSE(found[3].planned());
  // The command is shown: a parental-control tool may have set it.
  EXPECT_EQ(found[0].detail, "C:\\Windows\\System32\\cmd.exe");
  // None of the window's features is blocked by them.
  for (const Blocker& b : FindBlockers(registry, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))
    EXPECT_FALSE(b.blocks()) << b.name;

  const std::vector<RegFileEntry> backup = BlockerBackupEntries(found);
  for (const BlockerOutcome& o : ApplyBlockerFix(registry, found))
    EXPECT_EQ(o.outcome, Outcome::kCleared);
  EXPECT_EQ(log.typed,
            Without(planted, {IFEO64 "sethc.exe\\Debugger", IFEO32 "utilman.exe\\Debugger",
                              IFEO64 "osk.exe\\0\\Debugger"}));
  const UndoPlan plan = PlanUndo(backup);
  ASSERT_EQ(plan.outside, nullptr);
  ApplyUndo(registry, plan);
  EXPECT_EQ(log.typed, planted);
}

// Exclusions are listed with the group and removed only when asked for by name. Most are named
// by the path they exclude, a value name with backslashes: it is reached by its key and name,
// never by splitting the path at its last backslash (a key "Paths\C:" holding a value "evil" is
// not the exclusion "C:\evil"), and the backup names it as the registry editor does.
TEST(Groups, DefenderExclusionsListedAndRemovedOnlyWhenNamed) {
  const std::string policy_paths = DEFENDER "Exclusions\\Paths";
  const std::string own_paths = LM "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Paths";
  const Values planted = {
      {DEFENDER "Exclusions\\Extensions\\exe", Dword(0)},
      {LM "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Processes\\evil.exe", Dword(0)},
      {DEFENDER "Exclusions\\DisableAutoExclusions", Dword(1)},  // not an exclusion list
      {policy_paths + "\\C:\\evil", Dword(7)},  // value "evil" of a key "C:", not an exclusion
  };
  const std::map<std::pair<std::string, std::string>, RegValue> planted_paths = {
      {{policy_paths, "C:\\evil"}, Dword(0)},
      {{own_paths, "D:\\Games\\cheat.exe"}, Dword(0)},
  };
  const std::vector<std::string> listed = {
      policy_paths + "\\C:\\evil", DEFENDER "Exclusions\\Extensions\\exe",
      own_paths + "\\D:\\Games\\cheat.exe",
      LM "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Processes\\evil.exe"};
  const std::vector<std::string> details = {"C:\\evil", "exe", "D:\\Games\\cheat.exe", "evil.exe"};
  const Values removed = Without(planted, {DEFENDER "Exclusions\\Extensions\\exe",
                                           LM "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\"
                                              "Processes\\evil.exe"});
  const struct {
    const char* what;
    std::vector<int> features;
    bool exclusions;
    bool listed, removed;
  } cases[] = {
      {"the group", {15}, false, true, false},
      {"named", {}, true, true, true},
      {"the group and named", {15}, true, true, true},
      {"another group", {14}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mem::RegistryLog log;
    log.typed = planted;
    log.named = planted_paths;
    mem::RecordingRegistry registry(log);
    const std::vector<Blocker> found = FindBlockers(registry, c.features, false, c.exclusions);
    std::vector<std::string> names, shown;
    for (const Blocker& b : found) {
      names.push_back(b.name);
      shown.push_back(b.detail);
      EXPECT_EQ(b.kind, BlockerKind::kExclusion);
      EXPECT_EQ(b.features, std::vector<int>{15});
      EXPECT_EQ(b.value, Dword(0)) << b.name;
      EXPECT_EQ(b.blocks(), c.removed) << b.name;
    }
    EXPECT_EQ(names, c.listed ? listed : std::vector<std::string>{});
    EXPECT_EQ(shown, c.listed ? details : std::vector<std::string>{});
    const std::vector<uint8_t> backup = WriteRegFile(BlockerBackupEntries(found));
    const std::u16string text(reinterpret_cast<const char16_t*>(backup.data() + 2),
                              (backup.size() - 2) / 2);
    const std::u16string path_line =
        u"[HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Windows Defender\\Exclusions\\Paths]"
        u"\r\n\"C:\\\\evil\"=dword:00000000\r\n";
    EXPECT_EQ(text.find(path_line) != std::u16string::npos, c.removed);
    ApplyBlockerFix(registry, found);
    EXPECT_EQ(log.typed, c.removed ? removed : planted);
    EXPECT_EQ(log.named, c.removed ? decltype(planted_paths){} : planted_paths);
    RegFileError problem{};
    const auto entries = ReadRegFile(backup, &problem);
    ASSERT_TRUE(entries.has_value()) << problem.line;
    const UndoPlan plan = PlanUndo(*entries);
    ASSERT_EQ(plan.outside, nullptr);
    for (const ValueOutcome& o : ApplyUndo(registry, plan))
      EXPECT_EQ(o.outcome, Outcome::kRestored) << o.name;
    EXPECT_EQ(log.typed, planted);
    EXPECT_EQ(log.named, planted_paths);
  }
}

// What must happen before a change of each group takes effect.
TEST(Groups, RestartOrSignOut) {
  const struct {
    const char* root_key;
    const char* value;
    TakesEffect effect;
  } cases[] = {
      {LM SYSTEM, "EnableLUA", TakesEffect::kRestart},
      {LM SYSTEM, "ConsentPromptBehaviorAdmin", TakesEffect::kAtOnce},
      {LM WINLOGON, "Shell", TakesEffect::kSignOut},
      {CU WINLOGON, "Shell", TakesEffect::kSignOut},
      {DEFENDER, "DisableAntiSpyware", TakesEffect::kRestart},
      {FIREWALL "PublicProfile\\", "EnableFirewall", TakesEffect::kAtOnce},
      {CU EXPLORER, "NoDrives", TakesEffect::kSignOut},
  };
  for (const auto& c : cases) {
    std::string key = c.root_key;
    key.pop_back();
    const PolicyLocation* loc = FindLocation(key, c.value);
    ASSERT_NE(loc, nullptr) << c.value;
    EXPECT_EQ(loc->takes_effect, c.effect) << c.value;
  }
}

#undef LM
#undef CU
#undef WINLOGON
#undef SYSTEM
#undef EXPLORER
#undef DEFENDER
#undef CENTER
#undef FIREWALL
#undef WINDOWS_FOLDER
#undef IFEO64
#undef IFEO32

}  // namespace
}  // namespace qm
