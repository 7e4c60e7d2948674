// <windows.h> for the Windows backend, without the macros that clash with the program's own
// names (MessageBox, DrawText, ...), plus the UTF-8 <-> UTF-16 conversions every call needs.
#pragma once
#include <windows.h>

#undef MessageBox
#undef DrawText
#undef GetObject

#include <string>
#include <string_view>

#include "platform/text_util.h"

namespace qm::win32 {

inline std::wstring Wide(std::string_view utf8) {
  const std::u16string s = Utf8ToUtf16(utf8);
  return std::wstring(s.begin(), s.end());
}

inline std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// A file's name as the file functions take it: absolute paths of MAX_PATH characters or more
// (less a margin for the temporary names beside them) in their \\?\ form, which has no such
// limit; every other path as it is.
inline std::wstring FileName(std::string_view utf8) {
  std::wstring name = Wide(utf8);
  const bool drive = name.size() > 2 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/');
  const bool unc = name.size() > 2 && name[0] == L'\\' && name[1] == L'\\' && name[2] != L'?';
  if (name.size() < MAX_PATH - 24 || !(drive || unc)) return name;
  // The \\?\ form is taken literally: no "." or "..", no forward slashes.
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return name;
  full.resize(got);
  return unc ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// The system's description of an error code, without the trailing line break; "System error
// N." for a code it has no text for. (Defined in the portable library:
// platform/system_message.cpp.)
std::string SystemMessage(DWORD code);

}  // namespace qm::win32
