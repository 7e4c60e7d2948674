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

// The system's description of an error code, without the trailing line break; "System error
// N." for a code it has no text for. (Defined in the portable library: platform/system_message.cpp.)
std::string SystemMessage(DWORD code);

}  // namespace qm::win32
