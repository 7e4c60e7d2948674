/*
 * Tests the UTF-8 text helpers: characters are whole code points, malformed bytes become U+FFFD
 * across UTF-8 and UTF-16, and wildcard patterns match whole file names without regard to case.
 */
#include "platform/text_util.h"

#include <gtest/gtest.h>

#include "platform/std_files.h"

namespace qm {
namespace {

TEST(TextUtil, CharactersAreCodePoints) {
  // ñ takes two bytes, so these ten bytes hold nine characters.
  EXPECT_EQ(CountChars("se\xC3\xB1" "aladas"), 9u);  // "señaladas"
  EXPECT_EQ(DropFirstChar("\xC3\xB1" "ab"), "ab");
  EXPECT_EQ(DropFirstChar("\xE2\x82\xAC" "x"), "x");  // a three-byte euro sign
  EXPECT_EQ(DropFirstChar(""), "");
  // A stray continuation byte or a cut sequence counts as one character and is never split.
  EXPECT_EQ(CountChars("\x80" "a"), 2u);
  EXPECT_EQ(DropFirstChar("\xE2\x82"), "");
}

TEST(TextUtil, Utf16RoundTripAndBadBytes) {
  const std::string text = "Espa\xC3\xB1ol \xE2\x82\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf16("\xC3\xB1"), std::u16string(1, u'\u00F1'));
  // A malformed sequence yields one U+FFFD, not one per byte.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), std::u16string(1, u'\uFFFD'));  // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), std::u16string(1, u'\uFFFD'));  // a surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(TextUtil, WildcardsMatchWithoutRegardToCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*.tsn", "blue.tsn", true},    {"*.tsn", "BLUE.TSN", true},
               {"*.tsn", "blue.tsn.bak", false}, {"*.tsn", ".tsn", true},
               {"a?c", "abc", true},           {"a?c", "ac", false},
               {"*", "", true},                {"*.tsn", "tsn", false}};
  // Each pattern must cover the whole name, so a trailing .bak fails, while * may match nothing.
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace qm
