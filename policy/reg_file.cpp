/*
 * Converts between registry entries and the UTF-16LE text of a registry editor file. WriteRegFile
 * builds the whole text as UTF-16 units: the header, the comment lines, then a bracketed key line
 * for each run of entries with the same key and one line per value. Only at the end does it turn
 * the text into bytes after an FF FE mark. ReadRegFile checks the size and the mark, decodes the
 * units and splits them into numbered lines. It then requires the header and reads keys and values
 * line by line, stopping at the first line it cannot take. The quoted, dword: and hex forms the
 * writer produces are the ones the reader turns back into the same type and bytes.
 */
#include "policy/reg_file.h"

#include <set>

#include "platform/text_util.h"

namespace qm {
namespace {

// Compared exactly against the first non-blank line when reading: it is not trimmed and its case
// is not folded.
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00";

std::u16string Units(const std::string& ascii_or_utf8) { return Utf8ToUtf16(ascii_or_utf8); }

// Writes exactly `digits` lowercase hex digits, most significant first, padded with zeros: 0x1A
// with 8 digits gives 0000001a.
void AppendHex(std::u16string* out, uint32_t v, int digits) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out->push_back(kDigits[(v >> shift) & 15]);
}

// Only backslash and double quote get a backslash before them, which are the two escapes
// ParseQuoted accepts.
std::u16string Quoted(const std::u16string& text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out.push_back(u'\\');
    out.push_back(c);
  }
  out.push_back(u'"');
  return out;
}

// The string's UTF-16 units without the terminator, when the quoted form holds it exactly.
std::optional<std::u16string> QuotableString(const std::vector<uint8_t>& data) {
  // Requires at least one whole UTF-16 unit: an odd byte count cannot be such text.
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  // Exactly one trailing zero unit is required. With two trailing zeros, the first one stays in
  // the text and is rejected by the loop below.
  if (text.back() != 0) return std::nullopt;
  text.pop_back();
  // A zero or a line break would cut the quoted text or the line short, so such strings go to the
  // hex form instead.
  for (char16_t c : text)
    if (c == 0 || c == u'\r' || c == u'\n') return std::nullopt;
  return text;
}

// "name"=hex(N):xx,xx,... wrapped as the registry editor wraps it: lines of at most 80
// characters, continued with a backslash and two blanks.
void AppendHexData(std::u16string* line_start, const RegValue& v) {
  std::u16string& out = *line_start;
  // Binary takes the bare hex: prefix. Any other type writes its number in hex: type 7 gives
  // hex(7):, and the do-while writes one digit even for 0.
  if (v.type == kRegBinary) {
    out += u"hex:";
  } else {
    out += u"hex(";
    std::u16string n;
    uint32_t t = v.type;
    do {
      n.insert(n.begin(), u"0123456789abcdef"[t & 15]);
      t >>= 4;
    } while (t != 0);
    out += n + u"):";
  }
  // Lengths count from the start of the current output line. `line` holds no newline yet, so the
  // name and the prefix count toward the first line.
  size_t line_begin = out.rfind(u'\n');
  line_begin = line_begin == std::u16string::npos ? 0 : line_begin + 1;
  for (size_t i = 0; i < v.data.size(); ++i) {
    AppendHex(&out, v.data[i], 2);
    if (i + 1 == v.data.size()) break;
    out.push_back(u',');
    // The check runs after each comma, and a byte adds at most three characters. A line therefore
    // reaches at most 79 characters, or 80 with the backslash. A continued line holds 25 bytes: 2
    // + 25 × 3 = 77.
    if (out.size() - line_begin >= 77) {
      out += u"\\\r\n  ";
      // The new line starts at the first of the two blanks, so both blanks count toward its
      // length.
      line_begin = out.size() - 2;
    }
  }
}

}  // namespace

std::vector<uint8_t> WriteRegFile(const std::vector<RegFileEntry>& entries,
                                  const std::vector<std::string>& comments) {
  std::u16string text = kHeader;
  text += u"\r\n";
  for (const std::string& c : comments) text += u"; " + Units(c) + u"\r\n";
  // Keys are compared by exact text, so only consecutive entries share a key line. A key that
  // comes back after another key gets a new key line.
  const std::string* current_key = nullptr;
  for (const RegFileEntry& e : entries) {
    if (current_key == nullptr || *current_key != e.key) {
      text += u"\r\n[" + Units(e.key) + u"]\r\n";
      current_key = &e.key;
    }
    // A key_only entry writes only its key line, and only when the key differs from the one
    // before.
    if (e.key_only) continue;
    std::u16string line = (e.value.empty() ? u"@" : Quoted(Units(e.value))) + u"=";
    const RegValue& v = e.data;
    // Each value uses its short form only when that form holds it exactly: a quotable terminated
    // REG_SZ, or a REG_DWORD of exactly four bytes. Everything else goes to hex.
    if (v.type == kRegSz && QuotableString(v.data)) {
      line += Quoted(*QuotableString(v.data));
    } else if (v.type == kRegDword && v.data.size() == 4) {
      line += u"dword:";
      // The bytes are little-endian, so 78 56 34 12 gives dword:12345678. The top byte is widened
      // before the shift by 24.
      AppendHex(&line,
                v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (uint32_t{v.data[3]} << 24), 8);
    } else {
      AppendHexData(&line, v);
    }
    text += line + u"\r\n";
  }
  text += u"\r\n";
  // Each unit goes out low byte first, after the FF FE mark.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Returns -1 for anything outside 0-9, a-f and A-F.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// 1 to `max_digits` hex digits, the whole of `s`.
std::optional<uint32_t> ParseHex(std::u16string_view s, size_t max_digits) {
  // At most 8 digits fill a uint32_t without overflow. Blanks or a 0x prefix fail.
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  uint32_t v = 0;
  for (char16_t c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Folds only ASCII letters, which is all the three root names need.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x -= 32;
    if (y >= u'a' && y <= u'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// A quoted text starting at s[*pos] == '"', with \\ and \" escapes; *pos ends after the closing
// quote.
std::optional<std::u16string> ParseQuoted(std::u16string_view s, size_t* pos) {
  // Any other escape, or a missing closing quote, fails rather than being taken literally. The
  // caller handles whatever follows the closing quote.
  if (*pos >= s.size() || s[*pos] != u'"') return std::nullopt;
  std::u16string out;
  for (size_t i = *pos + 1; i < s.size(); ++i) {
    if (s[i] == u'"') {
      *pos = i + 1;
      return out;
    }
    if (s[i] == u'\\') {
      if (i + 1 >= s.size() || (s[i + 1] != u'\\' && s[i + 1] != u'"')) return std::nullopt;
      ++i;
    }
    out.push_back(s[i]);
  }
  return std::nullopt;
}

// Bytes of one or two hex digits, separated by commas, with blanks allowed around each. Blank
// input gives zero bytes, while an empty token, such as after a trailing comma, fails.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::u16string_view s) {
  std::vector<uint8_t> bytes;
  s = Trim(s);
  if (s.empty()) return bytes;
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(u',', start);
    const std::u16string_view token =
        Trim(s.substr(start, comma == std::u16string_view::npos ? s.npos : comma - start));
    const auto byte = ParseHex(token, 2);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(*byte));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return bytes;
}

struct Line {
  std::u16string_view text;
  int number;
};

}  // namespace

std::optional<std::vector<RegFileEntry>> ReadRegFile(const std::vector<uint8_t>& bytes,
                                                     RegFileError* error,
                                                     std::vector<std::string>* comments) {
  auto fail = [error](RegFileProblem problem, int line) {
    if (error) *error = {problem, line};
    return std::nullopt;
  };
  if (bytes.size() > kMaxRegFileBytes) return fail(RegFileProblem::kTooLarge, 1);
  // An even size lets the decoding loop read bytes[i + 1] for every unit.
  if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes[0] != 0xFF || bytes[1] != 0xFE)
    return fail(RegFileProblem::kNotUnicode, 1);
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 2; i < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));

  std::vector<Line> lines;
  {
    const std::u16string_view all = text;
    size_t start = 0;
    int number = 1;
    // `<=` adds a final empty line after a trailing newline: "A\r\nB\r\n" gives lines A (1), B (2)
    // and an empty line (3).
    while (start <= all.size()) {
      size_t end = all.find(u'\n', start);
      if (end == std::u16string_view::npos) end = all.size();
      std::u16string_view line = all.substr(start, end - start);
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      lines.push_back({line, number++});
      start = end + 1;
    }
  }

  size_t i = 0;
  while (i < lines.size() && Trim(lines[i].text).empty()) ++i;
  if (i == lines.size() || lines[i].text != kHeader)
    return fail(RegFileProblem::kNoHeader, i < lines.size() ? lines[i].number : 1);
  ++i;

  std::vector<RegFileEntry> entries;
  std::set<std::string> seen;
  std::optional<std::string> key;
  for (; i < lines.size(); ++i) {
    const int number = lines[i].number;
    const std::u16string_view line = Trim(lines[i].text);
    if (line.empty()) continue;
    // Comments are collected wherever they appear, including between values.
    if (line[0] == u';') {
      if (comments) comments->push_back(Utf16ToUtf8(Trim(line.substr(1))));
      continue;
    }
    if (line[0] == u'[') {
      if (line.back() != u']') return fail(RegFileProblem::kBadKey, number);
      const std::u16string_view inside = line.substr(1, line.size() - 2);
      if (!inside.empty() && inside[0] == u'-') return fail(RegFileProblem::kDeletion, number);
      const size_t slash = inside.find(u'\\');
      // A key needs a root and at least one subkey. A line with no backslash, a trailing backslash
      // or an empty part between two backslashes fails.
      if (slash == std::u16string_view::npos || slash + 1 >= inside.size() ||
          inside.back() == u'\\' || inside.find(u"\\\\") != std::u16string_view::npos)
        return fail(RegFileProblem::kBadKey, number);
      const std::u16string_view root = inside.substr(0, slash);
      if (!EqualsNoCase(root, u"HKEY_CURRENT_USER") && !EqualsNoCase(root, u"HKEY_LOCAL_MACHINE") &&
          !EqualsNoCase(root, u"HKEY_USERS"))
        return fail(RegFileProblem::kBadKey, number);
      // The key keeps the spelling it has in the file. A key line adds no entry: it only sets the
      // key for the value lines that follow.
      key = Utf16ToUtf8(inside);
      continue;
    }
    if (line[0] != u'"' && line[0] != u'@') return fail(RegFileProblem::kBadLine, number);
    if (!key) return fail(RegFileProblem::kOutsideKey, number);
    // @ is the key's default value, whose name is empty.
    const bool default_value = line[0] == u'@';
    size_t pos = default_value ? 1 : 0;
    const auto name = default_value ? std::optional<std::u16string>(u"") : ParseQuoted(line, &pos);
    if (!name) return fail(RegFileProblem::kBadLine, number);
    std::u16string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest[0] != u'=') return fail(RegFileProblem::kBadLine, number);
    rest = Trim(rest.substr(1));

    RegFileEntry entry{*key, Utf16ToUtf8(*name), {}};
    if (rest == u"-") return fail(RegFileProblem::kDeletion, number);
    // Quoted text becomes REG_SZ: two little-endian bytes per character, then two zero bytes,
    // which is the shape QuotableString requires.
    if (!rest.empty() && rest[0] == u'"') {
      size_t end = 0;
      const auto value = ParseQuoted(rest, &end);
      if (!value || !Trim(rest.substr(end)).empty()) return fail(RegFileProblem::kBadData, number);
      entry.data.type = kRegSz;
      for (char16_t c : *value) {
        entry.data.data.push_back(static_cast<uint8_t>(c & 0xFF));
        entry.data.data.push_back(static_cast<uint8_t>(c >> 8));
      }
      entry.data.data.push_back(0);
      entry.data.data.push_back(0);
    } else if (StartsWith(rest, u"dword:")) {
      // Takes 1 to 8 hex digits: dword:1 gives the bytes 01 00 00 00.
      const auto v = ParseHex(rest.substr(6), 8);
      if (!v) return fail(RegFileProblem::kBadData, number);
      entry.data.type = kRegDword;
      for (int b = 0; b < 4; ++b) entry.data.data.push_back(static_cast<uint8_t>(*v >> (8 * b)));
    } else if (StartsWith(rest, u"hex")) {
      size_t colon = rest.find(u':');
      if (colon == std::u16string_view::npos) return fail(RegFileProblem::kBadData, number);
      const std::u16string_view kind = rest.substr(0, colon);
      // A kind longer than five characters guarantees at least one digit between the parentheses,
      // so hex(7) gives type 7.
      if (kind == u"hex") {
        entry.data.type = kRegBinary;
      } else if (kind.size() > 5 && StartsWith(kind, u"hex(") && kind.back() == u')') {
        const auto type = ParseHex(kind.substr(4, kind.size() - 5), 8);
        if (!type) return fail(RegFileProblem::kBadData, number);
        entry.data.type = *type;
      } else {
        return fail(RegFileProblem::kBadData, number);
      }
      // The data, with its continued lines: each ends with a backslash. Appended in place, so
      // that a value of many lines is read in time linear in its size.
      std::u16string data(rest.substr(colon + 1));
      const auto continued = [&data] {
        while (!data.empty() && IsBlank(data.back())) data.pop_back();
        if (data.empty() || data.back() != u'\\') return false;
        data.pop_back();
        return true;
      };
      // A continued line is appended whatever it holds, and `i` moves past it. A backslash on the
      // last line fails, and every failure here is reported at the value's first line.
      while (continued()) {
        if (++i >= lines.size()) return fail(RegFileProblem::kBadData, number);
        data += Trim(lines[i].text);
      }
      const auto parsed = ParseHexBytes(data);
      if (!parsed) return fail(RegFileProblem::kBadData, number);
      entry.data.data = *parsed;
    } else {
      return fail(RegFileProblem::kBadData, number);
    }
    // Key and name are ASCII-lowercased and joined by a newline, which no line can hold, so
    // different pairs cannot collide. The same name under a key spelled in another case counts as
    // a duplicate.
    if (!seen.insert(AsciiLower(entry.key) + "\n" + AsciiLower(entry.value)).second)
      return fail(RegFileProblem::kDuplicate, number);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace qm
