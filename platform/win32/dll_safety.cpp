/*
 * Narrows where DLLs come from: the by-name search is cut to System32 when the system allows it,
 * and one library can be loaded by its full System32 path.
 */
#include "platform/win32/dll_safety.h"

#include <string>

namespace qm::win32 {

bool RestrictDllSearchToSystem32() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // Through void*: a FARPROC is cast to the function's real type.
  auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr));
  if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  SetDllDirectoryW(L"");
  return false;
}

HMODULE LoadSystem32Library(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // Zero is a failure; a result of MAX_PATH or more is the size the folder name needs, so it did
  // not fit.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, n) + L"\\" + name;
  // With a full path, this flag makes the DLL's own dependencies be searched from System32 first,
  // not the program's folder.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace qm::win32
