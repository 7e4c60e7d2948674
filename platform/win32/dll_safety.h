// Where the Windows programs take their DLLs from. Quillmar.exe is typically started from a
// Downloads folder, and as administrator; a DLL that someone left beside it must never be
// loaded. The programs import only DLLs that Windows always takes from System32 (KnownDLLs),
// and everything loaded later by name comes from System32 alone.
#pragma once
#include "platform/win32/win32_base.h"

namespace qm::win32 {

// Makes System32 the only folder searched for DLLs loaded by name from now on. Call it first
// thing in every program, before anything can load a DLL. True when the system could do that
// (SetDefaultDllDirectories, looked up at run time: Windows 8 and later, Windows 7 with update
// KB2533623); otherwise it takes at least the current folder out of the search and is false.
bool RestrictDllSearchToSystem32();

// Loads a DLL from the System32 folder by its full path, whatever the search order; null
// when it cannot.
HMODULE LoadSystem32Library(const wchar_t* name);

}  // namespace qm::win32
