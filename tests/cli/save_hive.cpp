// Makes and reads hive files for users_test.sh, which Wine's reg.exe cannot (it has no save,
// load or unload). Wine's RegLoadKeyW reads only the hive files Wine itself writes, so the test's
// profile hives are made here with RegSaveKeyW.
//   qm_save_hive save KEY FILE   saves HKEY_USERS\KEY to FILE (a new file), then deletes the
//                                key, so that its values live only in the file
//   qm_save_hive load NAME FILE  loads FILE as HKEY_USERS\NAME (as a run cut short leaves it)
// Exit status 0 on success; otherwise the system's error code, with a line on standard error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32/registry_win32.h"

namespace {

int Failed(const char* what, LONG rc) {
  std::fwprintf(stderr, L"qm_save_hive: %hs failed with error %ld\n", what, rc);
  return rc == 0 ? 1 : static_cast<int>(rc);
}

int Save(const wchar_t* key_name, const wchar_t* file) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_USERS, key_name, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return Failed("RegOpenKeyExW", rc);
  rc = RegSaveKeyW(key, file, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Failed("RegSaveKeyW", rc);
  // Given a subkey's name, RegDeleteTree deletes that key too.
  rc = RegDeleteTreeW(HKEY_USERS, key_name);
  return rc == ERROR_SUCCESS ? 0 : Failed("RegDeleteTreeW", rc);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Saving and loading hives needs the backup and restore privileges enabled in the token.
  if (const std::string why = qm::win32::EnableHivePrivileges(); !why.empty()) {
    std::fwprintf(stderr, L"qm_save_hive: %hs\n", why.c_str());
    return 1;
  }
  if (argc == 4 && std::wcscmp(argv[1], L"save") == 0) return Save(argv[2], argv[3]);
  if (argc == 4 && std::wcscmp(argv[1], L"load") == 0) {
    const LONG rc = RegLoadKeyW(HKEY_USERS, argv[2], argv[3]);
    return rc == ERROR_SUCCESS ? 0 : Failed("RegLoadKeyW", rc);
  }
  std::fwprintf(stderr, L"usage: qm_save_hive save KEY FILE | load NAME FILE\n");
  return 2;
}
