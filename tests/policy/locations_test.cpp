// The known locations of the console tool: the table itself, written out here in full, and the
// lookups by name that the command line and undo rely on.
#include "policy/locations.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Adjacent string literals join at compile time, so CV "Policies\\System" is one key. CV and SC
// end in a backslash and take the next part directly. WD adds its own, as in WD "\\Real-Time
// Protection".
#define CU "HKEY_CURRENT_USER"
#define LM "HKEY_LOCAL_MACHINE"
#define CV "Software\\Microsoft\\Windows\\CurrentVersion\\"
#define LM_SR "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"
#define WL "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"
#define WD "Software\\Policies\\Microsoft\\Windows Defender"
#define SC "Software\\Policies\\Microsoft\\Windows Defender Security Center\\"
#define FW "Software\\Policies\\Microsoft\\WindowsFirewall\\"

// One expected row, compared field by field and in order with the library's table; the preference
// flag and FullName are checked as derived from these fields.
struct Row {
  // The feature number: 1 to 12 for the window's features, then the groups 13 to 16 and 18. No row
  // carries 17, though ParseFeature still accepts "signin" as 17.
  int feature;
  const char* root;
  const char* key;
  const char* value;
  // Nonzero only on the rows the window writes, numbered 1 to 19 in table order. It is 0 on every
  // other row, including the extra places Windows reads and every group row.
  int window_step;
};

// The window's nineteen values, then where Windows also reads each policy, then the groups.
const Row kTable[] = {
    {1, CU, CV "Policies\\System", "DisableTaskmgr", 1},
    {1, LM, CV "Policies\\System", "DisableTaskMgr", 0},
    {2, CU, CV "Policies\\System", "DisableRegistryTools", 2},
    {2, LM, CV "Policies\\System", "DisableRegistryTools", 0},
    {3, CU, CV "Policies\\Explorer", "NoRun", 3},
    {3, LM, CV "Policies\\Explorer", "NoRun", 0},
    {4, CU, CV "Policies\\Explorer", "NoFolderOptions", 4},
    {4, LM, CV "Policies\\Explorer", "NoFolderOptions", 0},
    {5, CU, CV "Policies\\Explorer", "NoToolbarsOnTaskbar", 5},
    {5, CU, CV "Policies\\Explorer", "NoSetTaskbar", 6},
    {5, CU, CV "Policies\\Explorer", "NoTrayContextMenu", 7},
    {5, CU, CV "Policies\\Explorer", "NoActiveDesktop", 8},
    {5, CU, CV "Policies\\Explorer", "NoSaveSettings", 9},
    {5, CU, CV "Policies\\Explorer", "NoStartMenuMorePrograms", 10},
    {5, CU, CV "Policies\\Explorer", "NoTrayItemsDisplay", 11},
    {5, CU, CV "Explorer", "TaskbarSizeMove", 12},
    {5, LM, CV "Policies\\Explorer", "NoToolbarsOnTaskbar", 0},
    {5, LM, CV "Policies\\Explorer", "NoSetTaskbar", 0},
    {5, LM, CV "Policies\\Explorer", "NoTrayContextMenu", 0},
    {5, LM, CV "Policies\\Explorer", "NoSaveSettings", 0},
    {5, LM, CV "Policies\\Explorer", "NoStartMenuMorePrograms", 0},
    {5, LM, CV "Policies\\Explorer", "NoTrayItemsDisplay", 0},
    {5, CU, CV "Policies\\Explorer", "LockTaskbar", 0},
    {5, LM, CV "Policies\\Explorer", "LockTaskbar", 0},
    {6, CU, CV "Policies\\Explorer", "NoClose", 13},
    {6, LM, CV "Policies\\Explorer", "NoClose", 0},
    {7, CU, CV "Policies\\Explorer", "NoControlPanel", 14},
    {7, LM, CV "Policies\\Explorer", "NoControlPanel", 0},
    {8, CU, CV "Policies\\System", "DisableCMD", 15},
    {8, CU, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", 0},
    {8, LM, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", 0},
    {9, LM, LM_SR, "DisableSR", 16},
    {9, LM, "Software\\Policies\\Microsoft\\Windows NT\\SystemRestore", "DisableSR", 0},
    {9, LM, "Software\\Policies\\Microsoft\\Windows NT\\SystemRestore", "DisableConfig", 0},
    {10, CU, CV "Policies\\Uninstall", "NoAddRemovePrograms", 17},
    {10, LM, CV "Policies\\Uninstall", "NoAddRemovePrograms", 0},
    {10, CU, CV "Policies\\Programs", "NoProgramsAndFeatures", 0},
    {10, LM, CV "Policies\\Programs", "NoProgramsAndFeatures", 0},
    {10, CU, CV "Policies\\Programs", "NoProgramsCPL", 0},
    {10, LM, CV "Policies\\Programs", "NoProgramsCPL", 0},
    {11, LM, LM_SR, "NoWindowsUpdate", 18},
    {11, LM, CV "Policies\\Explorer", "NoWindowsUpdate", 0},
    {11, CU, CV "Policies\\Explorer", "NoWindowsUpdate", 0},
    {11, LM, "Software\\Policies\\Microsoft\\Windows\\WindowsUpdate", "DisableWindowsUpdateAccess",
     0},
    {11, CU, CV "Policies\\WindowsUpdate", "DisableWindowsUpdateAccess", 0},
    {11, LM, "Software\\Policies\\Microsoft\\Windows\\WindowsUpdate", "SetDisableUXWUAccess", 0},
    {12, CU, CV "Policies\\Explorer", "NoFileMenu", 19},
    {12, LM, CV "Policies\\Explorer", "NoFileMenu", 0},
    // The groups, which the window never touches.
    {13, LM, WL, "Shell", 0},
    {13, LM, WL, "Userinit", 0},
    {13, CU, WL, "Shell", 0},
    {13, CU, CV "Policies\\System", "Shell", 0},
    {14, LM, CV "Policies\\System", "EnableLUA", 0},
    {14, LM, CV "Policies\\System", "ConsentPromptBehaviorAdmin", 0},
    {14, LM, CV "Policies\\System", "PromptOnSecureDesktop", 0},
    {15, LM, WD, "DisableAntiSpyware", 0},
    {15, LM, WD, "DisableAntiVirus", 0},
    {15, LM, WD "\\Real-Time Protection", "DisableRealtimeMonitoring", 0},
    {15, LM, WD "\\Real-Time Protection", "DisableBehaviorMonitoring", 0},
    {15, LM, WD "\\Real-Time Protection", "DisableOnAccessProtection", 0},
    {15, LM, WD "\\Real-Time Protection", "DisableScanOnRealtimeEnable", 0},
    {15, LM, WD "\\Real-Time Protection", "DisableIOAVProtection", 0},
    {15, LM, SC "Virus and threat protection", "UILockdown", 0},
    {15, LM, SC "Firewall and network protection", "UILockdown", 0},
    {15, LM, SC "App and Browser protection", "UILockdown", 0},
    {15, LM, SC "Account protection", "UILockdown", 0},
    {15, LM, SC "Device security", "UILockdown", 0},
    {15, LM, SC "Device performance and health", "UILockdown", 0},
    {15, LM, SC "Family options", "UILockdown", 0},
    {15, LM, SC "Notifications", "DisableNotifications", 0},
    {15, LM, SC "Systray", "HideSystray", 0},
    {16, LM, FW "DomainProfile", "EnableFirewall", 0},
    {16, LM, FW "DomainProfile", "DisableNotifications", 0},
    {16, LM, FW "StandardProfile", "EnableFirewall", 0},
    {16, LM, FW "StandardProfile", "DisableNotifications", 0},
    {16, LM, FW "PublicProfile", "EnableFirewall", 0},
    {16, LM, FW "PublicProfile", "DisableNotifications", 0},
    {18, CU, CV "Policies\\System", "DisableLockWorkstation", 0},
    {18, CU, CV "Policies\\System", "DisableChangePassword", 0},
    {18, CU, CV "Policies\\Explorer", "NoLogoff", 0},
    {18, CU, CV "Policies\\Explorer", "StartMenuLogOff", 0},
    {18, CU, CV "Policies\\Explorer", "NoDesktop", 0},
    {18, CU, CV "Policies\\Explorer", "NoDrives", 0},
    {18, CU, CV "Policies\\Explorer", "NoViewOnDrive", 0},
    {18, CU, CV "Policies\\System", "NoDispCPL", 0},
    {18, CU, CV "Policies\\Explorer", "NoFind", 0},
    {18, CU, CV "Policies\\Explorer", "NoViewContextMenu", 0},
    {18, CU, CV "Policies\\Explorer", "NoWinKeys", 0},
    {18, CU, CV "Policies\\Explorer", "NoFileAssociate", 0},
    {18, CU, CV "Policies\\Explorer", "DisallowCpl", 0},
    {18, CU, CV "Policies\\Explorer", "RestrictCpl", 0},
    {18, LM, CV "Policies\\System", "DisableLockWorkstation", 0},
    {18, LM, CV "Policies\\System", "DisableChangePassword", 0},
    {18, LM, CV "Policies\\Explorer", "NoLogoff", 0},
    {18, LM, CV "Policies\\Explorer", "StartMenuLogOff", 0},
    {18, LM, CV "Policies\\Explorer", "NoDesktop", 0},
    {18, LM, CV "Policies\\Explorer", "NoDrives", 0},
    {18, LM, CV "Policies\\Explorer", "NoViewOnDrive", 0},
    {18, LM, CV "Policies\\System", "NoDispCPL", 0},
    {18, LM, CV "Policies\\Explorer", "NoFind", 0},
    {18, LM, CV "Policies\\Explorer", "NoViewContextMenu", 0},
    {18, LM, CV "Policies\\Explorer", "NoWinKeys", 0},
    {18, LM, CV "Policies\\Explorer", "NoFileAssociate", 0},
    {18, LM, CV "Policies\\Explorer", "DisallowCpl", 0},
    {18, LM, CV "Policies\\Explorer", "RestrictCpl", 0},
};

// The table is checked by index, so a reordered, added or missing row fails here; the size is
// asserted first so kTable[i] stays in range for every i.
TEST(PolicyLocations, TableRowByRow) {
  const auto& table = PolicyLocations();
  ASSERT_EQ(table.size(), std::size(kTable));
  for (size_t i = 0; i < table.size(); ++i) {
    // Rows are named by 1-based index as well as value name, since several rows share a value name
    // under different roots or keys.
    SCOPED_TRACE("row " + std::to_string(i + 1) + " " + kTable[i].value);
    EXPECT_EQ(table[i].feature, kTable[i].feature);
    EXPECT_EQ(table[i].root, kTable[i].root);
    EXPECT_EQ(table[i].key, kTable[i].key);
    EXPECT_EQ(table[i].value, kTable[i].value);
    EXPECT_EQ(table[i].window_step, kTable[i].window_step);
    // Only the taskbar's size-and-move lock is the user's preference.
    EXPECT_EQ(table[i].preference, std::string(kTable[i].value) == "TaskbarSizeMove");
    // FullName joins root, key and value with single backslashes, the same text that FindLocation
    // takes split into key and value.
    EXPECT_EQ(table[i].FullName(),
              std::string(kTable[i].root) + "\\" + kTable[i].key + "\\" + kTable[i].value);
  }
}

// A key counts in any letter case, only at a separator boundary, and only with at least one subkey
// below the tree's root. So "Software\\PoliciesX" and "Software\\Policies" itself are both
// refused, while keys below either of the two roots pass.
TEST(PolicyLocations, PolicyTreesAreTheTwoGroupPolicyRoots) {
  const struct {
    const char* key;
    bool policy;
  } cases[] = {
      {CV "Policies\\System", true},
      {"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES\\Explorer", true},
      {"Software\\Policies\\Microsoft\\Windows\\System", true},
      {CV "Explorer", false},  // the taskbar lock
      {LM_SR, false},          // the window's System Restore key
      {"Software\\PoliciesX\\Microsoft", false},
      {"Software\\Policies", false},  // the tree's root key itself holds no policy
  };
  // Each case uses the macros above, so CV "Explorer" is the full CurrentVersion\Explorer key that
  // holds the taskbar lock.
  for (const auto& c : cases) EXPECT_EQ(UnderPolicyTree(c.key), c.policy) << c.key;
}

// ParseFeature returns 0 for anything it refuses, so "0" and a failure look alike. Numbers 1 to 18
// are taken as they stand, 17 included, while 19 and -1 are not. Short names match whole words in
// any letter case, so "task" and "taskmgrx" give 0.
TEST(PolicyLocations, FeaturesByNumberOrShortName) {
  const struct {
    const char* word;
    int feature;
  } cases[] = {
      {"1", 1},
      {"12", 12},
      {"0", 0},
      {"13", 13},
      {"18", 18},
      {"19", 0},
      {"-1", 0},
      {"", 0},
      {"taskmgr", 1},
      {"regedit", 2},
      {"run", 3},
      {"folderoptions", 4},
      {"taskbar", 5},
      {"shutdown", 6},
      {"controlpanel", 7},
      {"cmd", 8},
      {"systemrestore", 9},
      {"addremove", 10},
      {"windowsupdate", 11},
      {"filemenu", 12},
      {"shell", 13},
      {"uac", 14},
      {"defender", 15},
      {"firewall", 16},
      {"signin", 17},
      {"Desktop", 18},
      {"exclusions", 0},  // a word of its own, not a group
      {"TaskMgr", 1},
      {"task", 0},
      {"taskmgrx", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFeature(c.word), c.feature) << c.word;
}

// FindLocation compares the key, root included, and the value name without regard to case, but
// each on its own, so where the text splits between key and value matters.
TEST(PolicyLocations, FindByKeyAndValueIgnoresCaseButNotTheSplit) {
  const PolicyLocation* loc = FindLocation(
      "hkey_current_user\\software\\microsoft\\windows\\currentversion\\policies\\system",
      "DISABLETASKMGR");
  ASSERT_NE(loc, nullptr);
  // The lower-case key and upper-case value still find the HKEY_CURRENT_USER row for Task Manager,
  // whose window step is 1.
  EXPECT_EQ(loc->window_step, 1);
  // The same letters split elsewhere name a different value.
  EXPECT_EQ(FindLocation(CU "\\" CV "Policies", "System\\DisableTaskmgr"), nullptr);
  // The value name must match whole, not as a prefix.
  EXPECT_EQ(FindLocation(CU "\\" CV "Policies\\System", "DisableTaskmgr2"), nullptr);
  // TaskbarSizeMove is a row only under HKEY_CURRENT_USER, so the same key under
  // HKEY_LOCAL_MACHINE finds nothing.
  EXPECT_EQ(FindLocation(LM "\\" CV "Explorer", "TaskbarSizeMove"), nullptr);
}

#undef CU
#undef LM
#undef CV
#undef LM_SR
#undef WL
#undef WD
#undef SC
#undef FW

}  // namespace
}  // namespace qm
