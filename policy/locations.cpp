#include "policy/locations.h"

#include "platform/registry.h"
#include "platform/text_util.h"
#include "policy/values.h"

namespace qm {

const PolicyFeature kPolicyFeatures[kLastFeature] = {
    {1, "taskmgr", "Task Manager", "Administrador de tareas"},
    {2, "regedit", "Registry Editor", "Editor del Registro"},
    {3, "run", "Run command", "Comando Ejecutar"},
    {4, "folderoptions", "Folder Options", "Opciones de carpeta"},
    {5, "taskbar", "Taskbar and Start menu", "Barra de tareas y menú Inicio"},
    {6, "shutdown", "Shut down", "Apagar"},
    {7, "controlpanel", "Control Panel", "Panel de control"},
    {8, "cmd", "Command Prompt", "Símbolo del sistema"},
    {9, "systemrestore", "System Restore", "Restaurar sistema"},
    {10, "addremove", "Add or Remove Programs", "Agregar o quitar programas"},
    {11, "windowsupdate", "Windows Update", "Windows Update"},
    {12, "filemenu", "Explorer's File menu", "Menú Archivo del Explorador"},
    {13, "shell", "Windows shell and sign-in programs", "Shell de Windows y programas de inicio"},
    {14, "uac", "User Account Control", "Control de cuentas de usuario", true},
    {15, "defender", "Windows Security (Defender)", "Seguridad de Windows (Defender)", true},
    {16, "firewall", "Windows Firewall", "Firewall de Windows", true},
    {17, "signin", "Programs on the sign-in screen",
     "Programas de la pantalla de inicio de sesión"},
    {18, "desktop", "Desktop restrictions", "Restricciones del escritorio", true},
};

std::vector<int> EveryFeatureAndGroup() {
  std::vector<int> all;
  for (int f = 1; f <= kLastFeature; ++f) all.push_back(f);
  return all;
}

namespace {

// The locations the window's table misses, by feature.
struct ExtraLocation {
  int feature;
  const char* root;
  const char* key;
  const char* value;
};

#define QM_HKLM "HKEY_LOCAL_MACHINE"
#define QM_HKCU "HKEY_CURRENT_USER"
#define QM_CV_POLICIES "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"

constexpr ExtraLocation kExtraLocations[] = {
    {1, QM_HKLM, QM_CV_POLICIES "System", "DisableTaskMgr"},
    {2, QM_HKLM, QM_CV_POLICIES "System", "DisableRegistryTools"},
    {3, QM_HKLM, QM_CV_POLICIES "Explorer", "NoRun"},
    {4, QM_HKLM, QM_CV_POLICIES "Explorer", "NoFolderOptions"},
    {5, QM_HKLM, QM_CV_POLICIES "Explorer", "NoToolbarsOnTaskbar"},
    {5, QM_HKLM, QM_CV_POLICIES "Explorer", "NoSetTaskbar"},
    {5, QM_HKLM, QM_CV_POLICIES "Explorer", "NoTrayContextMenu"},
    {5, QM_HKLM, QM_CV_POLICIES "Explorer", "NoSaveSettings"},
    {5, QM_HKLM, QM_CV_POLICIES "Explorer", "NoStartMenuMorePrograms"},
    {5, QM_HKLM, QM_CV_POLICIES "Explorer", "NoTrayItemsDisplay"},
    // The policy that locks the taskbar (the window's TaskbarSizeMove is the user's own lock).
    {5, QM_HKCU, QM_CV_POLICIES "Explorer", "LockTaskbar"},
    {5, QM_HKLM, QM_CV_POLICIES "Explorer", "LockTaskbar"},
    {6, QM_HKLM, QM_CV_POLICIES "Explorer", "NoClose"},
    {7, QM_HKLM, QM_CV_POLICIES "Explorer", "NoControlPanel"},
    // Windows reads the command prompt's policy from the Group Policy tree, not CurrentVersion.
    {8, QM_HKCU, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD"},
    {8, QM_HKLM, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD"},
    {9, QM_HKLM, "Software\\Policies\\Microsoft\\Windows NT\\SystemRestore", "DisableSR"},
    {9, QM_HKLM, "Software\\Policies\\Microsoft\\Windows NT\\SystemRestore", "DisableConfig"},
    {10, QM_HKLM, QM_CV_POLICIES "Uninstall", "NoAddRemovePrograms"},
    // Programs and Features, as Windows 7 and later name Add or Remove Programs.
    {10, QM_HKCU, QM_CV_POLICIES "Programs", "NoProgramsAndFeatures"},
    {10, QM_HKLM, QM_CV_POLICIES "Programs", "NoProgramsAndFeatures"},
    {10, QM_HKCU, QM_CV_POLICIES "Programs", "NoProgramsCPL"},
    {10, QM_HKLM, QM_CV_POLICIES "Programs", "NoProgramsCPL"},
    // The window's Windows Update value sits under the System Restore key, where nothing reads
    // it; these are the places Windows does.
    {11, QM_HKLM, QM_CV_POLICIES "Explorer", "NoWindowsUpdate"},
    {11, QM_HKCU, QM_CV_POLICIES "Explorer", "NoWindowsUpdate"},
    {11, QM_HKLM, "Software\\Policies\\Microsoft\\Windows\\WindowsUpdate",
     "DisableWindowsUpdateAccess"},
    {11, QM_HKCU, QM_CV_POLICIES "WindowsUpdate", "DisableWindowsUpdateAccess"},
    {11, QM_HKLM, "Software\\Policies\\Microsoft\\Windows\\WindowsUpdate", "SetDisableUXWUAccess"},
    {12, QM_HKLM, QM_CV_POLICIES "Explorer", "NoFileMenu"},
};

// The rest of a lock-down. Windows has none of these values but the shell's and UAC's, whose
// own data a fix writes back with Windows' type: deleting them would leave Windows without a
// shell, or with UAC's off state.
struct GroupLocation {
  int feature;
  const char* root;
  const char* key;
  const char* value;
  VerdictRule rule;
  TakesEffect effect;
  const char* windows_text = nullptr;
  uint32_t windows_type = 0;
};

#define QM_WINLOGON "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"
#define QM_DEFENDER "Software\\Policies\\Microsoft\\Windows Defender"
#define QM_SECURITY_CENTER "Software\\Policies\\Microsoft\\Windows Defender Security Center\\"
#define QM_FIREWALL "Software\\Policies\\Microsoft\\WindowsFirewall\\"

using R = VerdictRule;
using E = TakesEffect;

constexpr GroupLocation kGroupLocations[] = {
    // Winlogon starts the shell and Userinit at sign-in; malware appends its own program (often
    // after many blanks) or replaces them. Userinit's trailing comma is Windows' own.
    {13, QM_HKLM, QM_WINLOGON, "Shell", R::kWindowsText, E::kSignOut, "explorer.exe", 1},
    {13, QM_HKLM, QM_WINLOGON, "Userinit", R::kWindowsText, E::kSignOut,
     "<System32>\\userinit.exe,", 1},
    {13, QM_HKCU, QM_WINLOGON, "Shell", R::kAnyValue, E::kSignOut},
    {13, QM_HKCU, QM_CV_POLICIES "System", "Shell", R::kAnyValue, E::kSignOut},
    // UAC's three switches: off is 0, Windows' own data is written back.
    {14, QM_HKLM, QM_CV_POLICIES "System", "EnableLUA", R::kZeroDword, E::kRestart, "1", 4},
    {14, QM_HKLM, QM_CV_POLICIES "System", "ConsentPromptBehaviorAdmin", R::kZeroDword, E::kAtOnce,
     "5", 4},
    {14, QM_HKLM, QM_CV_POLICIES "System", "PromptOnSecureDesktop", R::kZeroDword, E::kAtOnce, "1",
     4},
    // Defender's service is not started again until Windows starts.
    {15, QM_HKLM, QM_DEFENDER, "DisableAntiSpyware", R::kNonZeroDword, E::kRestart},
    {15, QM_HKLM, QM_DEFENDER, "DisableAntiVirus", R::kNonZeroDword, E::kRestart},
    {15, QM_HKLM, QM_DEFENDER "\\Real-Time Protection", "DisableRealtimeMonitoring",
     R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_DEFENDER "\\Real-Time Protection", "DisableBehaviorMonitoring",
     R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_DEFENDER "\\Real-Time Protection", "DisableOnAccessProtection",
     R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_DEFENDER "\\Real-Time Protection", "DisableScanOnRealtimeEnable",
     R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_DEFENDER "\\Real-Time Protection", "DisableIOAVProtection", R::kNonZeroDword,
     E::kAtOnce},
    // Windows Security's pages hidden from the person at the keyboard.
    {15, QM_HKLM, QM_SECURITY_CENTER "Virus and threat protection", "UILockdown", R::kNonZeroDword,
     E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "Firewall and network protection", "UILockdown",
     R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "App and Browser protection", "UILockdown", R::kNonZeroDword,
     E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "Account protection", "UILockdown", R::kNonZeroDword,
     E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "Device security", "UILockdown", R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "Device performance and health", "UILockdown",
     R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "Family options", "UILockdown", R::kNonZeroDword, E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "Notifications", "DisableNotifications", R::kNonZeroDword,
     E::kAtOnce},
    {15, QM_HKLM, QM_SECURITY_CENTER "Systray", "HideSystray", R::kNonZeroDword, E::kAtOnce},
    // The firewall is off where EnableFirewall is 0; 1 forces it on, which is left as it is.
    {16, QM_HKLM, QM_FIREWALL "DomainProfile", "EnableFirewall", R::kZeroDword, E::kAtOnce},
    {16, QM_HKLM, QM_FIREWALL "DomainProfile", "DisableNotifications", R::kNonZeroDword,
     E::kAtOnce},
    {16, QM_HKLM, QM_FIREWALL "StandardProfile", "EnableFirewall", R::kZeroDword, E::kAtOnce},
    {16, QM_HKLM, QM_FIREWALL "StandardProfile", "DisableNotifications", R::kNonZeroDword,
     E::kAtOnce},
    {16, QM_HKLM, QM_FIREWALL "PublicProfile", "EnableFirewall", R::kZeroDword, E::kAtOnce},
    {16, QM_HKLM, QM_FIREWALL "PublicProfile", "DisableNotifications", R::kNonZeroDword,
     E::kAtOnce},
};

// The desktop's restrictions, each under HKEY_CURRENT_USER and then HKEY_LOCAL_MACHINE: Explorer
// reads its restrictions at its start, so they take effect at the next sign-in.
struct DesktopValue {
  const char* key;  // below CurrentVersion\Policies
  const char* value;
};
constexpr DesktopValue kDesktopValues[] = {
    {"System", "DisableLockWorkstation"},
    {"System", "DisableChangePassword"},
    {"Explorer", "NoLogoff"},
    {"Explorer", "StartMenuLogOff"},
    {"Explorer", "NoDesktop"},
    {"Explorer", "NoDrives"},
    {"Explorer", "NoViewOnDrive"},
    {"System", "NoDispCPL"},
    {"Explorer", "NoFind"},
    {"Explorer", "NoViewContextMenu"},
    {"Explorer", "NoWinKeys"},
    {"Explorer", "NoFileAssociate"},
    // Switches of the Control Panel item lists in the keys of the same names, which are kept.
    {"Explorer", "DisallowCpl"},
    {"Explorer", "RestrictCpl"},
};
constexpr int kDesktop = 18;

#undef QM_WINLOGON
#undef QM_DEFENDER
#undef QM_SECURITY_CENTER
#undef QM_FIREWALL
#undef QM_HKLM
#undef QM_HKCU
#undef QM_CV_POLICIES

void AddGroups(std::vector<PolicyLocation>& table) {
  for (const GroupLocation& g : kGroupLocations) {
    PolicyLocation loc{g.feature, g.root, g.key, g.value, 0};
    loc.rule = g.rule;
    loc.windows_text = g.windows_text;
    loc.windows_type = g.windows_type;
    loc.takes_effect = g.effect;
    table.push_back(std::move(loc));
  }
  for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"})
    for (const DesktopValue& d : kDesktopValues) {
      PolicyLocation loc{
          kDesktop, root,
          std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\") + d.key, d.value,
          0};
      loc.takes_effect = TakesEffect::kSignOut;
      table.push_back(std::move(loc));
    }
}

std::vector<PolicyLocation> BuildTable() {
  std::vector<PolicyLocation> table;
  for (int feature = 1; feature <= kFeatureCount; ++feature) {
    int step = 0;
    for (const PolicyValue& v : kPolicyValues) {
      ++step;
      if (v.option != feature) continue;
      PolicyLocation loc{feature, {}, {}, {}, step};
      SplitValueName(v.name, &loc.root, &loc.key, &loc.value);
      // Non-zero unlocks the taskbar: the user's own setting, which the window clears all the
      // same.
      loc.preference = loc.value == "TaskbarSizeMove";
      table.push_back(std::move(loc));
    }
    for (const ExtraLocation& e : kExtraLocations)
      if (e.feature == feature) table.push_back({feature, e.root, e.key, e.value, 0});
  }
  AddGroups(table);
  return table;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         AsciiLower(text.substr(0, prefix.size())) == AsciiLower(prefix);
}

}  // namespace

const std::vector<PolicyLocation>& PolicyLocations() {
  static const std::vector<PolicyLocation> table = BuildTable();
  return table;
}

std::vector<const PolicyLocation*> AllLocations() {
  std::vector<const PolicyLocation*> all;
  for (const PolicyLocation& loc : PolicyLocations()) all.push_back(&loc);
  return all;
}

bool UnderPolicyTree(std::string_view key) {
  return StartsWithNoCase(key, "Software\\Policies\\") ||
         StartsWithNoCase(key, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\");
}

const PolicyLocation* FindLocation(std::string_view root_and_key, std::string_view value) {
  const std::string key = AsciiLower(root_and_key);
  const std::string name = AsciiLower(value);
  for (const PolicyLocation& loc : PolicyLocations())
    if (AsciiLower(loc.root + "\\" + loc.key) == key && AsciiLower(loc.value) == name) return &loc;
  return nullptr;
}

int ParseFeature(std::string_view word) {
  if (!word.empty() && word.size() <= 2 && word.find_first_not_of("0123456789") == word.npos) {
    const int n = std::stoi(std::string(word));
    return n >= 1 && n <= kLastFeature ? n : 0;
  }
  const std::string lower = AsciiLower(word);
  for (const PolicyFeature& f : kPolicyFeatures)
    if (lower == f.short_name) return f.number;
  return 0;
}

}  // namespace qm
