// Small helpers for UTF-8 text, which is how the program holds every string.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Number of characters (code points) in UTF-8 text; a stray byte counts as one character.
size_t CountChars(std::string_view text);
// The text without its first character.
std::string DropFirstChar(std::string_view text);
// UTF-8 <-> UTF-16 for the Windows side; bad sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// ASCII lower case, for keys that are matched without regard to case.
std::string AsciiLower(std::string_view text);
// Whether two names are the same to Windows, which compares account and file names in upper
// case: letters of Latin (with accents), Greek and Cyrillic match in either case ("ÁNGELA",
// "ángela"). Other characters must be equal.
bool SameNameNoCase(std::string_view a, std::string_view b);

}  // namespace qm
