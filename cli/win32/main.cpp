// quillmar-cli.exe: the console tool. Gathers what it needs from Windows (the registry, the
// Documents, Windows, System32 and ProgramData folders, the user's language, the computer's domain,
// the process's rights, who is an administrator, the time), runs the command and writes its output:
// UTF-16 to a console, UTF-8 bytes to a file or pipe; and writes the run's event to the Application
// log.
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "messages.h"  // the event IDs, made from messages.mc
#include "platform/std_files.h"
#include "platform/win32/accounts.h"
#include "platform/win32/dll_safety.h"
#include "platform/win32/event_log.h"
#include "platform/win32/file_replace.h"
#include "platform/win32/redirection_off.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/run_lock.h"
#include "platform/win32/win32_base.h"
#include "policy/reg_file.h"

namespace {

using qm::win32::Narrow;
using qm::win32::Wide;

std::string KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return Narrow(path);
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? Narrow(name) : std::string();
}

std::string LocalTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

std::string Timestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return text;
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return path;
  full.resize(got);
  return Narrow(full);
}

// System32 as a 64-bit program names it: GetSystemDirectoryW gives "...\system32" to a 32-bit
// program as well, and our file calls turn redirection off, so the path means the real folder.
std::string SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::string() : Narrow(path);
}

bool MakeFolders(const std::string& folder, std::string* error) {
  qm::win32::FileSystemRedirectionOff redirection_off;
  const int rc = SHCreateDirectoryExW(nullptr, Wide(folder).c_str(), nullptr);
  if (rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS || rc == ERROR_FILE_EXISTS) return true;
  *error = "Cannot create " + folder + ": " + qm::win32::SystemMessage(static_cast<DWORD>(rc));
  return false;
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

// One event in the Application log under the source "Quillmar", registered first where this
// process may. Nothing is said when it cannot be written (see CliEnvironment::report_event).
void WriteRunEvent(qm::RunEvent kind, const std::string& summary, const std::string& details) {
  struct EventType {
    WORD type;
    DWORD id;
  };
  EventType event{EVENTLOG_INFORMATION_TYPE, QM_EVENT_CLEAR};
  switch (kind) {
    case qm::RunEvent::kClear:
      break;
    case qm::RunEvent::kFound:
      event = {EVENTLOG_WARNING_TYPE, QM_EVENT_FOUND};
      break;
    case qm::RunEvent::kFixed:
      event = {EVENTLOG_INFORMATION_TYPE, QM_EVENT_FIXED};
      break;
    case qm::RunEvent::kCameBack:
      event = {EVENTLOG_WARNING_TYPE, QM_EVENT_CAME_BACK};
      break;
    case qm::RunEvent::kFailed:
      event = {EVENTLOG_ERROR_TYPE, QM_EVENT_FAILED};
      break;
  }
  qm::win32::ClaimEventSource(L"Quillmar");
  qm::win32::WriteEvent(L"Quillmar", event.type, event.id, summary, details);
}

qm::CliResult Run(const std::vector<std::string>& args, qm::CliLanguage language) {
  qm::CliEnvironment env;
  env.open_registry = qm::OpenWin32Registry;
  const qm::WhoIsWho who = qm::win32::GatherWhoIsWho();
  // Group Policy comes from a domain the computer is joined to, not from a DNS suffix, which a
  // workgroup PC may have too.
  env.domain = who.joined_domain;
  env.elevated = who.elevated;
  env.runs_as_system = who.system;
  const auto full_name = [](const qm::Account& a) {
    return a.domain.empty() ? a.name : a.domain + "\\" + a.name;
  };
  if (who.process_user) {
    env.user = full_name(*who.process_user);
    env.current_sid = who.process_user->sid;
  }
  if (who.console_user) env.console_user = full_name(*who.console_user);
  env.profile_lookups.expand = qm::win32::ExpandEnvironment;
  env.profile_lookups.account = [](const std::string& sid) -> std::optional<qm::AccountName> {
    const std::optional<qm::Account> a = qm::win32::AccountOfSid(sid);
    if (!a || a->name.empty()) return std::nullopt;
    return qm::AccountName{a->name, a->domain};
  };
  env.documents = KnownFolder(CSIDL_PERSONAL | CSIDL_FLAG_CREATE);
  env.windows_folder = KnownFolder(CSIDL_WINDOWS);
  env.program_data = KnownFolder(CSIDL_COMMON_APPDATA);
  env.language = language;
  env.timestamp = Timestamp();
  env.absolute_path = AbsolutePath;
  env.make_folders = MakeFolders;
  env.computer = ComputerName();
  env.local_time = LocalTime;
  env.sleep = [](int seconds) { Sleep(static_cast<DWORD>(seconds) * 1000); };
  env.lock_run = [] { return qm::win32::LockRun(qm::kRunLockWaitSeconds * 1000u); };
  if (const std::string system = SystemFolder(); !system.empty())
    env.system_file = [system](const std::string& below) { return system + "\\" + below; };
  env.file_exists = [](const std::string& path) {
    qm::win32::FileSystemRedirectionOff redirection_off;
    return GetFileAttributesW(qm::win32::FileName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  env.is_folder = [](const std::string& path) {
    qm::win32::FileSystemRedirectionOff redirection_off;
    const DWORD attributes = GetFileAttributesW(qm::win32::FileName(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  env.write_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string* error) {
    qm::win32::FileSystemRedirectionOff redirection_off;
    return qm::WriteAll(path, bytes, error);
  };
  env.replace_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string* error) {
    qm::win32::FileSystemRedirectionOff redirection_off;
    return qm::win32::ReplaceKeepingAttributes(path, bytes, error);
  };
  env.is_administrator = qm::win32::InAdministratorsGroup;
  env.append_file = [](const std::string& path, const std::string& bytes, std::string* error) {
    qm::win32::FileSystemRedirectionOff redirection_off;
    return qm::AppendToFile(path, bytes, error);
  };
  env.read_file = [](const std::string& path, std::string* error) {
    qm::win32::FileSystemRedirectionOff redirection_off;
    return qm::StdFileSystem(qm::kMaxRegFileBytes).ReadAll(path, error);
  };
  env.write_new_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                          std::string* error) {
    qm::win32::FileSystemRedirectionOff redirection_off;
    return qm::WriteNewFile(path, bytes, error);
  };
  env.report_event = WriteRunEvent;
  return qm::RunCli(args, env);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  qm::win32::RestrictDllSearchToSystem32();
  const qm::CliLanguage language = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_SPANISH
                                       ? qm::CliLanguage::kSpanish
                                       : qm::CliLanguage::kEnglish;
  std::vector<std::string> args;
  qm::CliResult result;
  try {
    for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
    result = Run(args, language);
  } catch (const std::bad_alloc&) {
    result = qm::OutOfMemory(args, language);
  }
  Write(STD_OUTPUT_HANDLE, result.out);
  Write(STD_ERROR_HANDLE, result.err);
  return result.exit_code;
}
