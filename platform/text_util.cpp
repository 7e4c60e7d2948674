/*
 * Converts and measures UTF-8 text and compares names without regard to case. Every walk over
 * UTF-8 steps by SequenceLength, so a cut-off or stray sequence advances by the bytes it really
 * has. Utf8ToUtf16 turns such a sequence into one U+FFFD, and SameNameNoCase compares the UTF-16
 * forms unit by unit through Upper.
 */
#include "platform/text_util.h"

namespace qm {
namespace {

// Length of the UTF-8 sequence that starts at text[i], at least 1, never past the end.
size_t SequenceLength(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xF7 still get a length here; the decoder rejects what they
  // give as overlong or beyond U+10FFFF.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // Stops at the first missing continuation byte: for E2 82 at the end of the text the result is
  // 2, not 3.
  for (size_t k = 1; k < len; ++k)
    if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return k;
  return len;
}

}  // namespace

size_t CountChars(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += SequenceLength(text, i)) ++n;
  return n;
}

std::string DropFirstChar(std::string_view text) {
  if (text.empty()) return {};
  return std::string(text.substr(SequenceLength(text, 0)));
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t len = SequenceLength(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    if (len == 1 && c < 0x80) {
      cp = c;
    } else if (len > 1) {
      // Keeps the lead byte's payload bits, 0x1F for two bytes, 0x0F for three and 0x07 for four;
      // C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
      cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
      const bool overlong =
          (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
      if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      // A sequence cut short by SequenceLength has a smaller len than its lead byte asks for, so
      // the mask above did not fit it; it becomes one U+FFFD.
      if ((len == 2 && (c >> 5) != 0x6) || (len == 3 && (c >> 4) != 0xE) ||
          (len == 4 && (c >> 3) != 0x1E))
        cp = 0xFFFD;
    }
    // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Only a high surrogate followed by a low one forms a pair; any other surrogate unit becomes
    // U+FFFD, three bytes of output.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// The upper case of a UTF-16 unit, as Windows' own table has it for the scripts names are
// usually written in.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 32;  // Latin-1, but not the division sign
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return u'I';  // dotless i
  // Must come after the dotless i: 0x131 lies in the first range and is odd, so this line would
  // map it to 0x130 instead of 'I'.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & 1 ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c & 1 ? c : c - 1;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  // Checked before the Greek range below, which would map 0x3C2 to 0x3A2.
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

}  // namespace

bool SameNameNoCase(std::string_view a, std::string_view b) {
  const std::u16string wa = Utf8ToUtf16(a), wb = Utf8ToUtf16(b);
  // Lengths are in UTF-16 units, and a surrogate pair passes through Upper unchanged.
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i)
    if (Upper(wa[i]) != Upper(wb[i])) return false;
  return true;
}

}  // namespace qm
