/*
 * Turns registry values, policy locations and fix outcomes into text for a person and into ordered
 * JSON records. Value data is read as little-endian: numbers come from exactly 4 or 8 bytes,
 * strings from UTF-16LE code units converted to UTF-8, and anything else is shown as hex. Outcome
 * and verdict enums map both to fixed JSON keys and to the run's translated texts. Text from
 * outside passes through Printable before it reaches a message, and FileErrorText translates the
 * platform's English file-error verbs.
 */
#include "cli/output.h"

#include <cstdio>

#include "platform/text_util.h"

namespace qm {
namespace {

// Byte 0 is least significant: the loop starts at the last byte and shifts each earlier one in
// below it, so {0x01,0x02,0x00,0x00} gives 0x0201 = 513.
uint64_t LittleEndian(const std::vector<uint8_t>& bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

// The strings of a string value: one for REG_SZ and REG_EXPAND_SZ (up to its first zero), each
// of a REG_MULTI_SZ.
std::vector<std::string> Strings(const RegValue& v) {
  std::vector<std::string> strings;
  std::u16string current;
  // A trailing odd byte is ignored, since i + 1 must stay within the data.
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
    if (c != 0) {
      current.push_back(c);
      continue;
    }
    // REG_SZ and REG_EXPAND_SZ stop at their first zero; anything after it is not shown.
    if (v.type != kRegMultiSz) break;
    // An empty string inside a REG_MULTI_SZ also ends the list, so strings after it are not
    // returned.
    if (current.empty()) break;  // the empty string that ends the list
    strings.push_back(Utf16ToUtf8(current));
    current.clear();
  }
  // For REG_SZ and REG_EXPAND_SZ the string so far is always added, even when empty, so a REG_SZ
  // of no bytes gives {""}; a REG_MULTI_SZ adds an unterminated last string only when it has
  // characters.
  if (v.type != kRegMultiSz || !current.empty()) strings.push_back(Utf16ToUtf8(current));
  return strings;
}

// A DWORD or QWORD of any other length is not a number here and is shown as hex.
bool IsNumber(const RegValue& v) {
  return (v.type == kRegDword && v.data.size() == 4) || (v.type == kRegQword && v.data.size() == 8);
}
bool IsText(const RegValue& v) {
  return v.type == kRegSz || v.type == kRegExpandSz || v.type == kRegMultiSz;
}

}  // namespace

std::string TypeName(uint32_t type) {
  static const char* const kNames[] = {"REG_NONE",
                                       "REG_SZ",
                                       "REG_EXPAND_SZ",
                                       "REG_BINARY",
                                       "REG_DWORD",
                                       "REG_DWORD_BIG_ENDIAN",
                                       "REG_LINK",
                                       "REG_MULTI_SZ",
                                       "REG_RESOURCE_LIST",
                                       "REG_FULL_RESOURCE_DESCRIPTOR",
                                       "REG_RESOURCE_REQUIREMENTS_LIST",
                                       "REG_QWORD"};
  // Types 0 to 11 have names; type 12 gives "REG_TYPE_12".
  if (type < std::size(kNames)) return kNames[type];
  return "REG_TYPE_" + std::to_string(type);
}

std::string Hex(const std::vector<uint8_t>& bytes, const char* between) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += between;
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

Json DataJson(const RegValue& v) {
  if (IsNumber(v)) return LittleEndian(v.data);
  if (v.type == kRegMultiSz) return Strings(v);
  // Strings returns at least one element for REG_SZ and REG_EXPAND_SZ, so front() always has a
  // string to return.
  if (IsText(v)) return Strings(v).front();
  return nullptr;
}

std::string DataText(const RegValue& v) {
  std::string out = TypeName(v.type) + " ";
  if (IsNumber(v)) return out + std::to_string(LittleEndian(v.data));
  if (IsText(v)) {
    std::string list;
    for (const std::string& s : Strings(v)) list += (list.empty() ? "" : " ") + JsonQuote(s);
    // A REG_MULTI_SZ with no strings prints as an empty quoted string, like an empty REG_SZ.
    return out + (list.empty() ? "\"\"" : list);
  }
  return out + (v.data.empty() ? "(empty)" : Hex(v.data, " "));
}

std::string ShortName(const PolicyLocation& loc) {
  // Any root other than HKEY_LOCAL_MACHINE is shown as HKCU.
  const std::string root = loc.root == "HKEY_LOCAL_MACHINE" ? "HKLM" : "HKCU";
  return root + "\\" + loc.key + "\\" + loc.value;
}

const char* FeatureTitle(int feature, CliLanguage lang) {
  // Features are numbered from 1, so feature 1 is the first entry of kPolicyFeatures.
  const PolicyFeature& f = kPolicyFeatures[feature - 1];
  return lang == CliLanguage::kSpanish ? f.spanish : f.english;
}

Json LocationJson(const PolicyLocation& loc) {
  return {{"feature", loc.feature},
          {"name", kPolicyFeatures[loc.feature - 1].short_name},
          {"root", loc.root},
          {"key", loc.key},
          {"value", loc.value},
          {"window", loc.in_window()},
          {"policy_tree", UnderPolicyTree(loc.key)}};
}

void AddValueJson(Json& record, const std::optional<RegValue>& v) {
  record["exists"] = v.has_value();
  record["type"] = v ? Json(TypeName(v->type)) : Json(nullptr);
  record["data"] = v ? DataJson(*v) : Json(nullptr);
  record["hex"] = v ? Json(Hex(v->data, "")) : Json(nullptr);
}

Json JsonHead(const std::string& command, const std::string& computer, const std::string& time) {
  return {{"tool", "quillmar-cli"},
          {"version", kCliVersion},
          {"command", command},
          {"computer", computer.empty() ? Json(nullptr) : Json(computer)},
          {"time", time.empty() ? Json(nullptr) : Json(time)}};
}

std::string JsonText(const Json& document) {
  // Text from the registry or a file need not be valid UTF-8 once converted: such bytes are
  // shown as U+FFFD rather than ending the run.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

const char* VerdictKey(Verdict v) {
  switch (v) {
    case Verdict::kClear:
      return "clear";
    case Verdict::kDisables:
      return "disables";
    case Verdict::kUnusual:
      return "unusual";
  }
  // Reached only for a value outside the enum's named cases.
  return "unusual";
}

const char* OutcomeKey(Outcome o) {
  switch (o) {
    case Outcome::kCleared:
      return "cleared";
    case Outcome::kWasNotThere:
      return "not_there";
    case Outcome::kNeedsAdmin:
      return "needs_admin";
    case Outcome::kDenied:
      return "denied";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kWouldClear:
      return "would_clear";
    case Outcome::kRestored:
      return "restored";
    case Outcome::kReplaced:
      return "replaced";
    case Outcome::kWrittenBack:
      return "written_back";
    case Outcome::kLeft:
      return "left";
    case Outcome::kWouldWriteBack:
      return "would_write_back";
  }
  return "failed";
}

std::string OutcomeText(const ValueOutcome& o, const CliTexts& t) {
  switch (o.outcome) {
    case Outcome::kCleared:
      return t.outcome_cleared;
    case Outcome::kWasNotThere:
      return t.outcome_not_there;
    case Outcome::kNeedsAdmin:
      return t.outcome_needs_admin;
    case Outcome::kDenied:
      return t.outcome_denied;
    case Outcome::kFailed:
      return FormatText(t.outcome_failed, {o.reason});
    case Outcome::kWouldClear:
      return t.outcome_would_clear;
    case Outcome::kRestored:
      return t.outcome_restored;
    case Outcome::kReplaced:
      return FormatText(t.outcome_replaced, {o.previous ? DataText(*o.previous) : "?"});
    case Outcome::kWrittenBack:
      return t.outcome_written_back;
    case Outcome::kLeft:
      return t.outcome_left;
    case Outcome::kWouldWriteBack:
      return t.outcome_would_write_back;
  }
  return {};
}

std::string JsonQuote(const std::string& text) {
  // An indent of -1 gives one line with no spaces; invalid UTF-8 becomes U+FFFD, as in JsonText.
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) {
      out += "<NUL>";
    } else if (c < 0x20 || c == 0x7F) {
      char code[12];
      std::snprintf(code, sizeof code, "<U+%04X>", c);
      out += code;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string FileErrorText(const CliTexts& t, std::string_view error) {
  const std::pair<std::string_view, const char*> verbs[] = {
      {"Cannot read ", t.file_cannot_read},
      {"Cannot write ", t.file_cannot_write},
      {"Cannot replace ", t.file_cannot_replace},
      {"Cannot create ", t.file_cannot_create}};
  // The English verb is replaced by the translated one, followed by a space and the rest of the
  // message. For example, "Cannot write X: denied" becomes the translation of "Cannot write"
  // followed by "X: denied". An error that matches no verb is kept in English.
  for (const auto& [english, said] : verbs)
    // "Cannot read the owner and permissions of ...": a sentence of its own, left as it is.
    if (error.starts_with(english) && !error.substr(english.size()).starts_with("the "))
      return Printable(std::string(said) + " " + std::string(error.substr(english.size())));
  return Printable(error);
}

}  // namespace qm
