// The Application log through advapi32.
#include "platform/win32/event_log.h"

#include <vector>

#include "platform/win32/redirection_off.h"
#include "platform/win32/scoped.h"

namespace qm::win32 {

namespace {

const wchar_t kApplicationLog[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// Error, warning and information: the types the program writes.
constexpr DWORD kTypesSupported =
    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
// An insertion string may hold 31,839 characters; a record, with everything else, less than 64
// KB. The summary is short; the details are cut at this many bytes.
constexpr size_t kMaxText = 31839;
constexpr size_t kMaxData = 32768;

std::wstring ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) return path.substr(0, n);
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  return text.data();
}

std::wstring Expanded(const std::wstring& text) {
  const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::wstring out(size, L'\0');
  const DWORD got = ExpandEnvironmentStringsW(text.c_str(), out.data(), size);
  if (got == 0 || got > size) return text;
  out.resize(got - 1);
  return out;
}

// Whether any of the files a registration names (";" between them) is there. The event viewer
// is a 64-bit program: a path below System32 means the real one.
bool AnyFileThere(const std::wstring& files) {
  FileSystemRedirectionOff redirection_off;
  size_t start = 0;
  while (start <= files.size()) {
    size_t end = files.find(L';', start);
    if (end == std::wstring::npos) end = files.size();
    const std::wstring one = files.substr(start, end - start);
    if (!one.empty() && GetFileAttributesW(one.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    start = end + 1;
  }
  return false;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// `utf8` cut to at most `limit` bytes, not inside a character.
std::string CutUtf8(const std::string& utf8, size_t limit) {
  if (utf8.size() <= limit) return utf8;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

void CloseEventSource(HANDLE source) { DeregisterEventSource(source); }

}  // namespace

void ClaimEventSource(const std::wstring& source) {
  const std::wstring program = ThisProgram();
  if (program.empty()) return;
  KeyHandle key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kApplicationLog + source).c_str(), 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.out(),
                      nullptr) != ERROR_SUCCESS)
    return;
  const std::wstring named = ReadText(key.get(), L"EventMessageFile");
  if (!named.empty() && !SameFile(Expanded(named), program) && AnyFileThere(Expanded(named)))
    return;
  if (named.empty() || !SameFile(Expanded(named), program))
    RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(program.c_str()),
                   static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
  DWORD types = 0, size = sizeof types, type = 0;
  if (RegQueryValueExW(key.get(), L"TypesSupported", nullptr, &type,
                       reinterpret_cast<BYTE*>(&types), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || types != kTypesSupported)
    RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&kTypesSupported), sizeof kTypesSupported);
}

bool WriteEvent(const std::wstring& source, WORD type, DWORD id, const std::string& text,
                const std::string& data) {
  // Unregistered, the name still works: the system writes the event under it.
  Scoped<HANDLE, CloseEventSource> log(RegisterEventSourceW(nullptr, source.c_str()));
  if (!log) return false;
  std::wstring line = Wide(text);
  if (line.size() > kMaxText) line.resize(kMaxText);
  const wchar_t* strings[] = {line.c_str()};
  const std::string bytes = CutUtf8(data, kMaxData);
  if (ReportEventW(log.get(), type, 0, id, nullptr, 1, static_cast<DWORD>(bytes.size()), strings,
                   bytes.empty() ? nullptr : const_cast<char*>(bytes.data())))
    return true;
  // A log that cannot take the data may still take the line.
  return ReportEventW(log.get(), type, 0, id, nullptr, 1, 0, strings, nullptr) != 0;
}

}  // namespace qm::win32
