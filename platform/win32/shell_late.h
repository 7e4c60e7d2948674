// The few calls the window needs from shell32.dll, which loads with shlwapi and shcore: a good
// part of a program's start under Wine, and none of it needed to show the window. So the
// window imports none of it; shell32 is loaded from System32 the first time one of these runs.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/win32_base.h"
// After <windows.h>.
#include <shellapi.h>

namespace qm::win32 {

// The program's arguments after its own name, split as CommandLineToArgvW splits them; empty
// when there are none or shell32 cannot be had.
std::vector<std::string> ProgramArguments();

// ShellExecuteExW; FALSE with the last error set when shell32 cannot be had.
BOOL ShellExecuteLate(SHELLEXECUTEINFOW* info);

// SHGetFolderPathW into a MAX_PATH buffer; a failure HRESULT when shell32 cannot be had.
HRESULT FolderPathLate(int csidl, DWORD flags, wchar_t* path);

}  // namespace qm::win32
