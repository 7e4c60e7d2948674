// What else keeps a feature blocked once its policy values are cleared, as data: the program
// each feature needs, the keys where Windows looks for a program's debugger and for the lists
// of programs Explorer may not (or may only) start, and the file associations Windows starts
// programs through, with Windows' own values. docs/blockers.md gives each table's source.
#pragma once
#include <string>
#include <vector>

namespace qm {

// A program that a feature needs to start: whatever stops it blocks these features. A feature
// served by several programs is reachable through any of them (regedt32.exe starts
// regedit.exe; Windows Update is wuapp.exe before Windows 10 and a page of SystemSettings.exe
// since), so a debugger or DisallowRun entry on any one blocks it, while a RestrictRun list
// lets it run when it names one of them.
struct FeatureProgram {
  std::string file;           // file name, lower case ("taskmgr.exe")
  std::vector<int> features;  // ascending, 1 to 12, or the sign-in screen's group
  // The one folder below the Windows folder that holds it, or nullptr for those of
  // kProgramFolders.
  const char* own_folder = nullptr;
  // Explorer itself: it is running before any list applies, and the run lists govern only
  // what it starts, so RestrictRun never stops it.
  bool shell = false;
  // A program the sign-in screen starts with the system's rights (the accessibility tools):
  // its debugger is a way in for anyone at the keyboard. Only a debugger counts for it; the
  // run lists govern what Explorer starts, which these are not.
  bool debugger_only = false;
};
// Table order: by the first feature each program serves.
const std::vector<FeatureProgram>& FeaturePrograms();

// The folders below the Windows folder ("" for the Windows folder itself) where Windows keeps
// the programs of FeaturePrograms (but those with an own folder): a debugger filter names a
// program by its full path there.
extern const char* const kProgramFolders[3];
// Where Windows records its own folder ("C:\Windows"), below HKEY_LOCAL_MACHINE, and the
// folder assumed when that value cannot be read.
extern const char kWindowsFolderKey[];
extern const char kWindowsFolderValue[];
extern const char kDefaultWindowsFolder[];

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
// Windows 10 also reads a Debugger from a subkey (any name) of a program's key, when that key
// has a UseFilter value that is not 0 and the subkey's FilterFullPath is the full path the
// program is started from (letters in any case).
extern const char kUseFilterValue[];       // "UseFilter"
extern const char kFilterFullPathValue[];  // "FilterFullPath"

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
  // True where a change stops programs from starting (the features' programs are .exe files);
  // false for file types that administrators often change as hardening (scripts opening in
  // Notepad), which block no feature.
  bool starts_programs;
};
extern const char kClassesKey[];  // "Software\Classes"
const std::vector<Association>& Associations();

// Windows Security's exclusions: every value in these keys (below HKEY_LOCAL_MACHINE) names a
// path, a file extension or a process the scans leave out; the value's data is not used.
// Listed always, removed only when asked for by name, as other security programs and
// developers' tools set them on purpose.
extern const char* const kExclusionKeys[6];
extern const int kDefenderGroup;  // the group they are reported under

}  // namespace qm
