/*
 * Looks up shell32's functions by name the first time each wrapper runs, from one copy of the
 * library loaded from System32 and kept for the program's life. Each wrapper turns a missing
 * library or function into its own empty or failure result instead of calling through a null
 * pointer.
 */
#include "platform/win32/shell_late.h"

#include "platform/win32/dll_safety.h"

namespace qm::win32 {
namespace {

// shell32 once loaded stays for the program's life.
FARPROC Shell32Function(const char* name) {
  // A static local is initialized once; a failed load stays null and is not retried.
  static const HMODULE shell32 = LoadSystem32Library(L"shell32.dll");
  return shell32 ? GetProcAddress(shell32, name) : nullptr;
}

template <typename F>
F Function(const char* name) {
  // A failed lookup gives a null F, which every caller tests before calling.
  return reinterpret_cast<F>(reinterpret_cast<void*>(Shell32Function(name)));
}

}  // namespace

std::vector<std::string> ProgramArguments() {
  using Split = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  const auto split = Function<Split>("CommandLineToArgvW");
  std::vector<std::string> args;
  int argc = 0;
  LPWSTR* argv = split ? split(GetCommandLineW(), &argc) : nullptr;
  if (!argv) return args;
  // Starting at 1 skips argv[0], the program's own name.
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  // CommandLineToArgvW hands back one block that the caller frees with LocalFree.
  LocalFree(argv);
  return args;
}

BOOL ShellExecuteLate(SHELLEXECUTEINFOW* info) {
  using Execute = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
  if (const auto execute = Function<Execute>("ShellExecuteExW")) return execute(info);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return FALSE;
}

HRESULT FolderPathLate(int csidl, DWORD flags, wchar_t* path) {
  using FolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  if (const auto folder_path = Function<FolderPath>("SHGetFolderPathW"))
    return folder_path(nullptr, csidl, nullptr, flags, path);
  return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

}  // namespace qm::win32
