#include "policy/blocker_tables.h"

namespace qm {

const std::vector<FeatureProgram>& FeaturePrograms() {
  static const std::vector<FeatureProgram> table = {
      {"taskmgr.exe", {1}},
      {"regedit.exe", {2}},
      {"regedt32.exe", {2}},
      // The shell itself: the Run box, Folder Options, the taskbar and the File menu are parts
      // of it.
      {"explorer.exe", {3, 4, 5, 12}, nullptr, true},
      {"shutdown.exe", {6}},
      // Add or Remove Programs is a Control Panel item: control.exe opens it.
      {"control.exe", {7, 10}},
      {"cmd.exe", {8}},
      {"rstrui.exe", {9}},
      // Windows 10 and 11: Windows Update and Apps (Add or Remove Programs) are its pages.
      {"systemsettings.exe", {10, 11}, "ImmersiveControlPanel"},
      // Windows 7 and 8 only.
      {"wuapp.exe", {11}},
      // The accessibility tools the sign-in screen starts (Shift five times, Win+U, the
      // on-screen keyboard, ...), before anyone has signed in.
      {"sethc.exe", {17}, nullptr, false, true},
      {"utilman.exe", {17}, nullptr, false, true},
      {"osk.exe", {17}, nullptr, false, true},
      {"narrator.exe", {17}, nullptr, false, true},
      {"magnify.exe", {17}, nullptr, false, true},
      {"displayswitch.exe", {17}, nullptr, false, true},
      {"atbroker.exe", {17}, nullptr, false, true},
  };
  return table;
}

const char* const kProgramFolders[3] = {"", "System32", "SysWOW64"};
const char kWindowsFolderKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kWindowsFolderValue[] = "SystemRoot";
const char kDefaultWindowsFolder[] = "C:\\Windows";

const DebuggerView kDebuggerViews[2] = {
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options", "64-bit"},
    {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
     "32-bit"},
};
const char kDebuggerValue[] = "Debugger";
const char kUseFilterValue[] = "UseFilter";
const char kFilterFullPathValue[] = "FilterFullPath";

const char* const kRunListRoots[2] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
const char kExplorerPolicyKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const char kDisallowRun[] = "DisallowRun";
const char kRestrictRun[] = "RestrictRun";

const char kClassesKey[] = "Software\\Classes";

const char* const kExclusionKeys[6] = {
    "Software\\Policies\\Microsoft\\Windows Defender\\Exclusions\\Paths",
    "Software\\Policies\\Microsoft\\Windows Defender\\Exclusions\\Extensions",
    "Software\\Policies\\Microsoft\\Windows Defender\\Exclusions\\Processes",
    "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Paths",
    "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Extensions",
    "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Processes",
};
const int kDefenderGroup = 15;

const std::vector<Association>& Associations() {
  // "%1" and %* are the shell's placeholders for the file and its arguments, not environment
  // variables: Windows keeps these commands as REG_SZ, and so does our fix.
  static const std::vector<Association> table = {
      {".exe", "exefile", nullptr, true},
      {".com", "comfile", nullptr, true},
      {".bat", "batfile", nullptr, false},
      {".cmd", "cmdfile", nullptr, false},
      {".reg", "regfile", nullptr, false},
      {"exefile\\shell\\open\\command", "\"%1\" %*", nullptr, true},
      {"comfile\\shell\\open\\command", "\"%1\" %*", nullptr, true},
      {"batfile\\shell\\open\\command", "\"%1\" %*", nullptr, false},
      {"cmdfile\\shell\\open\\command", "\"%1\" %*", nullptr, false},
      // regedit.exe lies in the Windows folder, which every program start searches, so the
      // plain form works on every version; some versions ship the full path as REG_EXPAND_SZ.
      {"regfile\\shell\\open\\command", "regedit.exe \"%1\"", "%SystemRoot%\\regedit.exe \"%1\"",
       false},
  };
  return table;
}

}  // namespace qm
