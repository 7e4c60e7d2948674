// quillmar-cli.exe: the console tool. Gathers what it needs from Windows (the registry, the
// Documents folder, the user's language, the computer's domain, the time), runs the command and
// writes its output: UTF-16 to a console, UTF-8 bytes to a file or pipe.
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/std_files.h"
#include "platform/text_util.h"
#include "platform/win32/dll_safety.h"
#include "platform/win32/registry_win32.h"

namespace {

std::string Narrow(const wchar_t* s) {
  const std::wstring w(s);
  return qm::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

std::wstring Wide(const std::string& utf8) {
  const std::u16string s = qm::Utf8ToUtf16(utf8);
  return std::wstring(s.begin(), s.end());
}

std::string DnsDomain() {
  wchar_t name[256] = {};
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsDomain, name, &size)) return {};
  return Narrow(name);
}

std::string DocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                              SHGFP_TYPE_CURRENT, path)))
    return {};
  return Narrow(path);
}

std::string Timestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return text;
}

void Write(DWORD which, const std::string& utf8) {
  if (utf8.empty()) return;
  const HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0, done = 0;
  if (GetConsoleMode(h, &mode)) {
    // A console shows UTF-16 whatever its code page; written in pieces, as a console takes
    // only so much at once.
    const std::wstring text = Wide(utf8);
    for (size_t at = 0; at < text.size(); at += 8192) {
      const DWORD n = static_cast<DWORD>(std::min<size_t>(8192, text.size() - at));
      if (!WriteConsoleW(h, text.data() + at, n, &done, nullptr)) return;
    }
    return;
  }
  for (size_t at = 0; at < utf8.size(); at += done) {
    if (!WriteFile(h, utf8.data() + at, static_cast<DWORD>(utf8.size() - at), &done, nullptr) ||
        done == 0)
      return;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  qm::win32::RestrictDllSearchToSystem32();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));

  qm::StdFileSystem files;
  qm::CliEnvironment env;
  env.open_registry = qm::OpenWin32Registry;
  env.dns_domain = DnsDomain();
  env.documents = DocumentsFolder();
  env.language = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_SPANISH
                     ? qm::CliLanguage::kSpanish
                     : qm::CliLanguage::kEnglish;
  env.timestamp = Timestamp();
  env.file_exists = [](const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  env.read_file = [&files](const std::string& path, std::string* error) {
    return files.ReadAll(path, error);
  };
  env.write_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string* error) { return qm::WriteAll(path, bytes, error); };

  const qm::CliResult result = qm::RunCli(args, env);
  Write(STD_OUTPUT_HANDLE, result.out);
  Write(STD_ERROR_HANDLE, result.err);
  return result.exit_code;
}
