#include "policy/locations.h"

#include "platform/registry.h"
#include "platform/text_util.h"
#include "policy/values.h"

namespace qm {

const PolicyFeature kPolicyFeatures[kFeatureCount] = {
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
};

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

#undef QM_HKLM
#undef QM_HKCU
#undef QM_CV_POLICIES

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
    return n >= 1 && n <= kFeatureCount ? n : 0;
  }
  const std::string lower = AsciiLower(word);
  for (const PolicyFeature& f : kPolicyFeatures)
    if (lower == f.short_name) return f.number;
  return 0;
}

}  // namespace qm
