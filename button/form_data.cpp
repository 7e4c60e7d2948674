/*
 * Turns a FormData into line-based text and back. WriteFormData emits a header, then for each
 * control a "[control name]" section with class, position and size lines and one "prop key = type
 * value" line per bag entry, rendered by FormatValue. ReadFormData walks the text line by line,
 * opening a StoredControl at each section header and sending each following line either to
 * ParseValue (prop lines) or to the fixed attributes. A line it cannot use is dropped with a
 * numbered problem, and reading goes on. The quoting, base64 and number helpers serve both
 * directions, so what one side writes the other accepts.
 */
#include "button/form_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/errors.h"
#include "platform/text_util.h"

namespace qm {
namespace {

// WriteFormData writes this as the first non-comment line; ReadFormData compares it exactly and
// reports anything else as a problem.
constexpr std::string_view kHeader = "quillmar-form 1";

// ------------------------------------------------------------------ base64

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes each three bytes as four alphabet characters and pads the last group with "=". For 5
// bytes the loop handles bytes 0-2 and stops at i = 3, because 3 + 2 < 5 fails. The two-byte tail
// then writes three characters and one "=", 8 in all, which matches the reserved (5 + 2) / 3 * 4.
std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  // One leftover byte gives 8 bits, enough for two characters; the other two places become
  // padding.
  if (i + 1 == bytes.size()) {
    const uint32_t v = bytes[i] << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Maps one base64 character back to its 6-bit value, or to -1 for any character outside the
// alphabet, which makes Base64Decode fail.
int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: the standard alphabet, padding optional, nothing else.
bool Base64Decode(std::string_view text, std::vector<uint8_t>* out) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Padding has been stripped, so a lone last character would carry only 6 bits, not a whole byte;
  // remainders of 0, 2 and 3 are accepted.
  if (text.size() % 4 == 1) return false;
  out->clear();
  out->reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = B64Value(c);
    if (v < 0) return false;
    // The accumulator keeps only its low 32 bits. At most 13 unread bits are ever pending, so the
    // byte taken below is always intact. Example: three characters give 18 bits, two bytes are
    // emitted and the last 2 bits are dropped.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return true;
}

// ------------------------------------------------------------------ text

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view& s) {
  // Leading blanks are removed first, so the word starts at index 0. Only spaces and tabs count as
  // blanks. The remainder is trimmed too, which leaves `s` empty once the last word is taken; the
  // font style loop in ParseValue relies on that to stop.
  s = Trim(s);
  size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  std::string_view word = s.substr(0, end);
  s = Trim(s.substr(end));
  return word;
}

// Writes text as one double-quoted line that Unquote reads back. Backslash, quote, newline,
// carriage return and tab get two-character escapes. Other control bytes (below 0x20, and 0x7F)
// become \xHH, so byte 1 becomes \x01. Bytes of 0x80 and above pass through unchanged, so UTF-8
// text keeps its bytes.
std::string Quote(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Value of one hexadecimal digit in either case, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at the start of `s`; the rest (after the closing quote) is left in `s`.
bool Unquote(std::string_view& s, std::string* out, std::string* error) {
  if (s.empty() || s.front() != '"') {
    *error = "text must be in double quotes";
    return false;
  }
  out->clear();
  // Index 0 is the opening quote. The scan stops at the first unescaped quote, so any later text
  // on the line stays in `s` for the caller to reject.
  size_t i = 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      s = s.substr(i + 1);
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      ++i;
      continue;
    }
    // A backslash as the last character leaves the loop and is reported as a missing closing
    // quote.
    if (i + 1 >= s.size()) break;
    const char e = s[i + 1];
    i += 2;
    switch (e) {
      case '\\':
        out->push_back('\\');
        break;
      case '"':
        out->push_back('"');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'x': {
        const int hi = i < s.size() ? HexDigit(s[i]) : -1;
        const int lo = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hexadecimal digits";
          return false;
        }
        // Two digits give one byte, e.g. \x1B gives 1 * 16 + 11 = 27; any byte value can be
        // produced this way.
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        *error =
            std::string("unknown escape \\") + (static_cast<unsigned char>(e) < 0x20 ? '?' : e);
        return false;
    }
  }
  *error = "missing closing quote";
  return false;
}

// ------------------------------------------------------------------ numbers

// A whole number: decimal with an optional sign, or 0x followed by hexadecimal digits taken
// as a bit pattern of `bits` bits (so 0x80000012 is the int32 -2147483630).
bool ParseInteger(std::string_view s, int bits, int64_t* out) {
  // Signed range of the width: for bits = 16, lo = -32768 and hi = 32767.
  const int64_t lo = -(int64_t{1} << (bits - 1)), hi = (int64_t{1} << (bits - 1)) - 1;
  // The 0x form needs at least one digit after the prefix; a bare "0x" falls through to the
  // decimal path and fails there.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // Any set bit above the width is refused. With bits = 16, 0x10000 fails, while 0xFFFF passes
    // and, being above hi, becomes 65535 - 65536 = -1.
    if (v >> bits) return false;
    *out = v > static_cast<uint64_t>(hi) ? static_cast<int64_t>(v) - (int64_t{1} << bits)
                                         : static_cast<int64_t>(v);
    return true;
  }
  // from_chars accepts a leading minus but not a plus, so one plus is removed here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be the number: "12 " and "12a" fail the end check. A value beyond int64
  // fails on the error code before the width check.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// std::to_chars without a format gives the shortest text that reads back to the same double, so a
// font size comes through a write and read unchanged; if it fails, "0" is written.
std::string FormatDouble(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// from_chars also accepts inf and nan spellings and reports out-of-range results as an error, so
// the error code and the isfinite check keep every parsed value finite.
bool ParseDouble(std::string_view s, double* out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    return false;
  *out = v;
  return true;
}

// ------------------------------------------------------------------ values

const char* PictureTypeWord(PictureType t) {
  // Only icon and metafile have their own word; every other type, bitmap included, maps to
  // "bitmap".
  switch (t) {
    case PictureType::kIcon:
      return "icon";
    case PictureType::kMetafile:
      return "metafile";
    default:
      return "bitmap";
  }
}

// Each line starts with the type word from TypeName and a space. ParseValue reads that word back
// with NextWord to choose how to parse the rest.
std::string FormatValue(const BagValue& value) {
  std::string out = TypeName(TypeOf(value));
  out += ' ';
  switch (TypeOf(value)) {
    case BagType::kInt16:
      out += std::to_string(std::get<int16_t>(value));
      break;
    case BagType::kInt32:
      out += std::to_string(std::get<int32_t>(value));
      break;
    case BagType::kBool:
      out += std::get<bool>(value) ? "true" : "false";
      break;
    case BagType::kText:
      out += Quote(std::get<std::string>(value));
      break;
    case BagType::kFont: {
      // The bag refuses null fonts, so the dereference has a value. Style words follow the size
      // only when they are set, in a fixed order that the reader does not require.
      const Font& f = *std::get<FontRef>(value);
      out += Quote(f.name) + " " + FormatDouble(f.size);
      if (f.bold) out += " bold";
      if (f.italic) out += " italic";
      if (f.underline) out += " underline";
      if (f.strikethrough) out += " strikethrough";
      break;
    }
    case BagType::kPicture: {
      const Picture& p = std::get<Picture>(value);
      // A handle of 0 is written as "empty". A bitmap with pixels is stored whole, as EncodeBmp24
      // bytes in base64, so the reader can rebuild the image.
      if (p->Handle() == 0) {
        out += "empty";
      } else if (p->Type() == PictureType::kBitmap && p->GetBitmap()) {
        out += "bmp " + Base64Encode(EncodeBmp24(*p->GetBitmap()));
      } else {
        // Icons and metafiles keep only their room: their image is not ours to store.
        out += std::string(PictureTypeWord(p->Type())) + " " + std::to_string(p->WidthHimetric()) +
               " " + std::to_string(p->HeightHimetric());
      }
      break;
    }
  }
  return out;
}

// `s` holds the text after "=", already trimmed. Its first word picks the type, and the rest must
// match that type's layout exactly. On failure `error` gets a message and `out` is left untouched.
bool ParseValue(std::string_view s, BagValue* out, std::string* error) {
  const std::string_view type = NextWord(s);
  int64_t n = 0;
  if (type == "int16" || type == "int32") {
    const int bits = type == "int16" ? 16 : 32;
    if (!ParseInteger(s, bits, &n)) {
      *error = "not a " + std::string(type) + " number: \"" + std::string(s.substr(0, 40)) + "\"";
      return false;
    }
    // ParseInteger has already checked the range, so the narrowing cast is exact.
    if (bits == 16)
      *out = static_cast<int16_t>(n);
    else
      *out = static_cast<int32_t>(n);
    return true;
  }
  if (type == "bool") {
    // Only lower-case true and false are accepted here, although the bag's own text-to-bool
    // conversion ignores case.
    if (s == "true" || s == "false") {
      *out = s == "true";
      return true;
    }
    *error = "a bool is true or false";
    return false;
  }
  if (type == "text") {
    std::string text;
    if (!Unquote(s, &text, error)) return false;
    // Unquote leaves whatever follows the closing quote in `s`; only blanks may remain.
    if (!Trim(s).empty()) {
      *error = "unexpected characters after the text";
      return false;
    }
    *out = std::move(text);
    return true;
  }
  if (type == "font") {
    auto font = std::make_shared<Font>();
    if (!Unquote(s, &font->name, error)) return false;
    // The word after the quoted name is the size in points; no blank is needed between the closing
    // quote and the size.
    if (!ParseDouble(NextWord(s), &font->size) || font->size <= 0) {
      *error = "a font needs a size in points above 0";
      return false;
    }
    // Style words may come in any order and may repeat; an unknown word fails the whole value.
    while (!s.empty()) {
      const std::string_view word = NextWord(s);
      if (word == "bold") {
        font->bold = true;
      } else if (word == "italic") {
        font->italic = true;
      } else if (word == "underline") {
        font->underline = true;
      } else if (word == "strikethrough") {
        font->strikethrough = true;
      } else {
        *error = "unknown font style \"" + std::string(word.substr(0, 40)) + "\"";
        return false;
      }
    }
    *out = FontRef(std::move(font));
    return true;
  }
  if (type == "picture") {
    const std::string_view kind = NextWord(s);
    // "empty" must be the last word on the line.
    if (kind == "empty" && s.empty()) {
      *out = PictureObject::Empty();
      return true;
    }
    if (kind == "bmp") {
      std::vector<uint8_t> bytes;
      // The rest of the line is the base64 text. The line was trimmed and NextWord trims, so no
      // blanks surround it, and a blank inside it fails decoding.
      if (!Base64Decode(s, &bytes)) {
        *error = "bad base64 in picture";
        return false;
      }
      // DecodePicture rebuilds the image from the bytes, and its own message explains any failure.
      DecodedPicture decoded = DecodePicture(bytes);
      if (!decoded.picture) {
        *error = "picture cannot be decoded: " + decoded.error;
        return false;
      }
      *out = decoded.picture;
      return true;
    }
    if (kind == "icon" || kind == "metafile") {
      int64_t w = 0, h = 0;
      const std::string_view ws = NextWord(s), hs = NextWord(s);
      // The value needs exactly two non-negative 32-bit numbers and nothing after them. The cast
      // below is exact because both passed the 32-bit range check.
      if (!ParseInteger(ws, 32, &w) || !ParseInteger(hs, 32, &h) || !s.empty() || w < 0 || h < 0) {
        *error = "an icon or metafile picture needs its width and height in HIMETRIC";
        return false;
      }
      *out = PictureObject::Other(kind == "icon" ? PictureType::kIcon : PictureType::kMetafile,
                                  static_cast<int32_t>(w), static_cast<int32_t>(h));
      return true;
    }
    *error = "a picture is empty, bmp, icon or metafile";
    return false;
  }
  *error = "unknown type \"" + std::string(type.substr(0, 40)) + "\"";
  return false;
}

bool IsIdentChar(char c, bool allow_dot) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (allow_dot && c == '.');
}

// Names are 1 to 64 characters long; class names may also contain dots, control names may not.
bool ValidIdent(std::string_view s, bool allow_dot) {
  return !s.empty() && s.size() <= 64 &&
         std::all_of(s.begin(), s.end(), [&](char c) { return IsIdentChar(c, allow_dot); });
}

}  // namespace

bool ValidControlName(std::string_view name) { return ValidIdent(name, false); }
bool ValidClassName(std::string_view name) { return ValidIdent(name, true); }

// Compares lower-cased names in list order, so among controls whose names differ only in case, the
// first one stored is returned.
const StoredControl* FormData::Find(std::string_view name) const {
  const std::string lower = AsciiLower(name);
  for (const auto& c : controls)
    if (AsciiLower(c.name) == lower) return &c;
  return nullptr;
}

// Each control is checked before its section is written, and a throw discards everything built so
// far. The class line is left out when the class is empty, so reading back also gives an empty
// class.
std::string WriteFormData(const FormData& form) {
  std::string out;
  out += "# Quillmar form data: one [control name] section per control, then its stored\n";
  out += "# properties as \"prop key = type value\". See docs/form-data.md.\n";
  out += kHeader;
  out += '\n';
  for (const StoredControl& c : form.controls) {
    if (!ValidControlName(c.name) || (!c.class_name.empty() && !ValidClassName(c.class_name)))
      throw InvalidArgumentError();
    out += "\n[control " + c.name + "]\n";
    if (!c.class_name.empty()) out += "class = " + c.class_name + "\n";
    out += "left = " + std::to_string(c.left) + "\n";
    out += "top = " + std::to_string(c.top) + "\n";
    out += "width = " + std::to_string(c.width) + "\n";
    out += "height = " + std::to_string(c.height) + "\n";
    // Keys come out in first-written order and already in lower case, so writing the same bag
    // twice gives the same text.
    for (const auto& [key, value] : c.bag.Entries())
      out += "prop " + key + " = " + FormatValue(value) + "\n";
  }
  return out;
}

// Never stops early. Each failing line adds a FormDataProblem with its 1-based number and is
// otherwise skipped; everything understood goes into result.form.
FormDataReadResult ReadFormData(std::string_view text) {
  FormDataReadResult result;
  auto problem = [&](int line, std::string message) {
    result.problems.push_back({line, std::move(message)});
  };
  StoredControl* current = nullptr;
  bool header_seen = false;
  int line_no = 0;
  // Which attributes of the current control were given, to report repeats.
  std::vector<std::string> seen;

  size_t pos = 0;
  // Using <= reads a last line that has no newline. When the text ends with a newline, the extra
  // empty line is skipped, and pos then passes the end and stops the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    // Strips the carriage return of a CRLF line end before blanks are trimmed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    // The first meaningful line is taken as the header. A mismatch is reported; a line that still
    // starts with "quillmar-form" is then used up as the header, while any other line falls
    // through and is read as ordinary content.
    if (!header_seen) {
      header_seen = true;
      if (line == kHeader) continue;
      problem(line_no,
              "the file does not start with \"" + std::string(kHeader) + "\"; reading it anyway");
      if (line.rfind("quillmar-form", 0) == 0) continue;
    }

    if (line.front() == '[') {
      // Cleared first, so lines after a malformed header are reported as outside any section
      // instead of landing in the previous control.
      current = nullptr;
      std::string_view inner = line;
      if (inner.back() != ']') {
        problem(line_no, "a section header ends with \"]\"");
        continue;
      }
      // Drops the brackets. NextWord then takes the section kind and leaves the trimmed rest as
      // the name, so "[control  cmd_ok ]" names cmd_ok.
      inner = inner.substr(1, inner.size() - 2);
      const std::string_view kind = NextWord(inner);
      if (kind != "control" || !ValidControlName(inner)) {
        problem(line_no,
                "a section header is \"[control name]\" with a name of letters, "
                "digits and \"_\"");
        continue;
      }
      // A duplicate name is reported, but the control is still added; Find keeps returning the
      // first of them.
      if (result.form.Find(inner))
        problem(line_no, "a second control named \"" + std::string(inner) + "\"");
      result.form.controls.emplace_back();
      current = &result.form.controls.back();
      current->name = std::string(inner);
      // Repeat tracking starts afresh for each control.
      seen.clear();
      continue;
    }

    if (!current) {
      problem(line_no, "a line outside any [control ...] section");
      continue;
    }

    // Splits at the first "=" only, so a quoted text value may itself contain "=".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem(line_no, "expected \"name = value\"");
      continue;
    }
    std::string_view name = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));

    // A prop line is "prop" followed by a blank or tab and then the key. A name like "properties"
    // falls through to the attribute branch and is reported there as unknown.
    if (name.rfind("prop", 0) == 0 && name.size() > 4 && (name[4] == ' ' || name[4] == '\t')) {
      const std::string_view key = Trim(name.substr(4));
      // Checking the key here reports the line instead of letting Write throw.
      if (!PropertyBag::ValidKey(key)) {
        problem(line_no, "a property key is letters, digits and \"_\"");
        continue;
      }
      BagValue parsed;
      std::string error;
      if (!ParseValue(value, &parsed, &error)) {
        problem(line_no, "property \"" + std::string(key) + "\": " + error);
        continue;
      }
      // Contains ignores case, so "Caption" after "caption" counts as a repeat, and the later
      // value replaces the earlier one in its original position.
      if (current->bag.Contains(key))
        problem(line_no, "property \"" + std::string(key) + "\" given again; the last one counts");
      current->bag.Write(key, std::move(parsed));
      continue;
    }

    const std::string attr(name);
    // The repeat is reported before the new value is checked; only accepted values are added to
    // `seen` below.
    if (std::find(seen.begin(), seen.end(), attr) != seen.end())
      problem(line_no, "\"" + attr + "\" given again; the last one counts");
    if (attr == "class") {
      if (!ValidClassName(value)) {
        problem(line_no, "a class name is letters, digits, \"_\" and \".\"");
        continue;
      }
      current->class_name = std::string(value);
    } else if (attr == "left" || attr == "top" || attr == "width" || attr == "height") {
      int64_t n = 0;
      if (!ParseInteger(value, 32, &n)) {
        problem(line_no, "\"" + attr + "\" is a whole number of twips");
        continue;
      }
      // Picks the field to store into. The four names were matched just above, so the last arm is
      // height.
      int32_t& target = attr == "left"    ? current->left
                        : attr == "top"   ? current->top
                        : attr == "width" ? current->width
                                          : current->height;
      target = static_cast<int32_t>(n);
    } else {
      problem(line_no, "unknown line \"" + attr.substr(0, 40) + "\"");
      continue;
    }
    seen.push_back(attr);
  }
  return result;
}

}  // namespace qm
