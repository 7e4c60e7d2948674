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

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::u16string wa = Utf8ToUtf16(a);
  const std::u16string wb = Utf8ToUtf16(b);
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i)
    if (Upcase(wa[i]) != Upcase(wb[i])) return false;
  return true;
}

}  // namespace qm::hive
