#include "platform/hive/hive_names.h"

#include <locale.h>
#include <wctype.h>

#include <string>

#include "platform/text_util.h"

namespace qm::hive {
namespace {

// Windows upper-cases one UTF-16 unit at a time with Unicode's simple mappings, leaving
// surrogates (and so every letter outside the first plane) as they are. glibc's C.UTF-8 holds
// those mappings whatever locale the rescue system runs in; without it, ASCII letters still
// compare.
char16_t Upcase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{} || (c >= 0xD800 && c <= 0xDFFF)) return c;
  const wint_t upper = towupper_l(c, utf8);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Most names are ASCII: compared without converting them.
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
  }
  const std::u16string wa = Utf8ToUtf16(a);
  const std::u16string wb = Utf8ToUtf16(b);
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i)
    if (Upcase(wa[i]) != Upcase(wb[i])) return false;
  return true;
}

std::u16string NameKey(std::string_view name) {
  std::u16string key;
  if (IsAscii(name)) {
    key.reserve(name.size());
    for (char c : name) key.push_back(static_cast<char16_t>(AsciiUpper(c)));
    return key;
  }
  key = Utf8ToUtf16(name);
  for (char16_t& c : key) c = Upcase(c);
  return key;
}

}  // namespace qm::hive
