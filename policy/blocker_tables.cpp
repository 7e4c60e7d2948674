#include "policy/blocker_tables.h"

namespace qm {

const std::vector<FeatureProgram>& FeaturePrograms() {
  static const std::vector<FeatureProgram> table = {
      {"taskmgr.exe", {1}},
      {"regedit.exe", {2}},
      {"regedt32.exe", {2}},
      // The shell itself: the Run box, Folder Options, the taskbar and the File menu are parts
      // of it.
      {"explorer.exe", {3, 4, 5, 12}},
      {"shutdown.exe", {6}},
      // Add or Remove Programs is a Control Panel item: control.exe opens it.
      {"control.exe", {7, 10}},
      {"cmd.exe", {8}},
      {"rstrui.exe", {9}},
      {"wuapp.exe", {11}},
  };
  return table;
}

const DebuggerView kDebuggerViews[2] = {
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options", "64-bit"},
    {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
     "32-bit"},
};
const char kDebuggerValue[] = "Debugger";

const char* const kRunListRoots[2] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
const char kExplorerPolicyKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const char kDisallowRun[] = "DisallowRun";
const char kRestrictRun[] = "RestrictRun";

const char kClassesKey[] = "Software\\Classes";

const std::vector<Association>& Associations() {
  // "%1" and %* are the shell's placeholders for the file and its arguments, not environment
  // variables: Windows keeps these commands as REG_SZ, and so does our fix.
  static const std::vector<Association> table = {
      {".exe", "exefile", nullptr},
      {".com", "comfile", nullptr},
      {".bat", "batfile", nullptr},
      {".cmd", "cmdfile", nullptr},
      {".reg", "regfile", nullptr},
      {"exefile\\shell\\open\\command", "\"%1\" %*", nullptr},
      {"comfile\\shell\\open\\command", "\"%1\" %*", nullptr},
      {"batfile\\shell\\open\\command", "\"%1\" %*", nullptr},
      {"cmdfile\\shell\\open\\command", "\"%1\" %*", nullptr},
      // regedit.exe lies in the Windows folder, which every program start searches, so the
      // plain form works on every version; some versions ship the full path as REG_EXPAND_SZ.
      {"regfile\\shell\\open\\command", "regedit.exe \"%1\"", "%SystemRoot%\\regedit.exe \"%1\""},
  };
  return table;
}

}  // namespace qm
