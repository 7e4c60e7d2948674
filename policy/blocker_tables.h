// What else keeps a feature blocked once its policy values are cleared, as data: the program
// each feature needs, the keys where Windows looks for a program's debugger and for the lists
// of programs Explorer may not (or may only) start, and the file associations Windows starts
// programs through, with Windows' own values. docs/blockers.md gives each table's source.
#pragma once
#include <string>
#include <vector>

namespace qm {

// A program that a feature needs to start: whatever stops it blocks these features.
struct FeatureProgram {
  std::string file;           // file name, lower case ("taskmgr.exe")
  std::vector<int> features;  // ascending, 1 to 12
};
// Table order: by the first feature each program serves.
const std::vector<FeatureProgram>& FeaturePrograms();

// Image File Execution Options: a "Debugger" value in a program's key below this one makes
// Windows start that command line instead of the program. One key per registry view, both
// under HKEY_LOCAL_MACHINE: the 64-bit view's first, then the 32-bit view's copy addressed
// through its WOW6432Node path (on many systems the two are one key, linked).
struct DebuggerView {
  const char* key;   // below HKEY_LOCAL_MACHINE
  const char* bits;  // "64-bit" or "32-bit"
};
extern const DebuggerView kDebuggerViews[2];
extern const char kDebuggerValue[];  // "Debugger"

// Run lists: Explorer's policy key under each root (HKEY_CURRENT_USER first), holding the
// DWORD switches and the list keys of the same names.
extern const char* const kRunListRoots[2];
extern const char kExplorerPolicyKey[];  // below the root
extern const char kDisallowRun[];        // the programs Explorer refuses to start
extern const char kRestrictRun[];        // the only programs Explorer starts

// File associations: the default value of each key below Software\Classes, under
// HKEY_LOCAL_MACHINE (Windows' own) and HKEY_CURRENT_USER (a per-user override).
struct Association {
  const char* key;            // below Software\Classes; the default value is meant
  const char* windows_value;  // Windows' own value, written back as REG_SZ by a fix
  const char* also_windows;   // another value some Windows versions ship, or nullptr
};
extern const char kClassesKey[];  // "Software\Classes"
const std::vector<Association>& Associations();

}  // namespace qm
