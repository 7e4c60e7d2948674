/*
 * Reads a local Group Policy file into a PolicyFileState and shows that state and its entries as
 * labels and JSON. A missing file stops at exists false, and a read failure sets only error. When
 * the bytes do not parse as Registry.pol, the bytes are kept, damage and error are set, and
 * entries stays empty. The JSON builders turn the problem enum into fixed keys, in the same order
 * as the texts in PolDamageText.
 */
#include "cli/policy_files.h"

#include "platform/text_util.h"

namespace qm {

PolicyFileState ReadPolicyFile(const CliEnvironment& env, const CliTexts& t,
                               const LocalPolicyFile& which) {
  PolicyFileState f;
  f.which = which;
  f.path = env.system_file(which.BelowSystem32());
  // A missing file is not an error: error stays empty, and PolFileJson reports problem as null.
  if (!env.file_exists(f.path)) return f;
  f.exists = true;
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = env.read_file(f.path, &error);
  if (!bytes) {
    f.error = FormatText(t.read_failed, {FileErrorText(t, error)});
    return f;
  }
  f.bytes = std::move(*bytes);
  // damage is kept only when parsing fails.
  PolError damage{};
  f.entries = ReadRegistryPol(f.bytes, &damage);
  if (!f.entries) {
    f.damage = damage;
    f.error = PolDamageText(damage, t);
  }
  return f;
}

std::string PolDamageText(const PolError& e, const CliTexts& t) {
  // PolError's problem enum indexes this array, so the order must follow the enum: bad header,
  // truncated, size past end, missing separator.
  const char* const what[] = {t.pol_bad_header, t.pol_truncated, t.pol_size_past_end,
                              t.pol_missing_separator};
  return FormatText(t.pol_damaged, {std::to_string(e.offset), what[static_cast<int>(e.problem)]});
}

std::string PolFileLabel(const PolicyFileState& f, const CliTexts& t) {
  switch (f.which.Audience()) {
    case PolAudience::kAdministrators:
      return Printable(f.path) + " (" + t.pol_for_administrators + ")";
    case PolAudience::kNonAdministrators:
      return Printable(f.path) + " (" + t.pol_for_non_administrators + ")";
    default:
      return Printable(f.path);
  }
}

namespace {

const char* AudienceKey(PolAudience a) {
  switch (a) {
    case PolAudience::kMachine:
      return "machine";
    case PolAudience::kEveryUser:
      return "every_user";
    case PolAudience::kAdministrators:
      return "administrators";
    case PolAudience::kNonAdministrators:
      return "non_administrators";
    case PolAudience::kOneUser:
      return "user";
  }
  return "user";
}

}  // namespace

std::string PolEntryName(const PolicyFileState& f, const PolEntry& e) {
  return std::string(f.which.scope == PolScope::kMachine ? "HKLM\\" : "HKCU\\") +
         Printable(Utf16ToUtf8(e.key)) + "\\" + Printable(Utf16ToUtf8(e.value));
}

Json PolFileJson(const PolicyFileState& f) {
  static const char* const kProblems[] = {"bad_header", "truncated", "size_past_end",
                                          "missing_separator"};
  Json record = {{"file", f.path},
                 {"which", f.which.Tag()},
                 {"applies_to", AudienceKey(f.which.Audience())},
                 {"exists", f.exists}};
  record["error"] = f.error.empty() ? Json(nullptr) : Json(f.error);
  // A damaged file names its problem. A file that could not be read at all, having an error but no
  // damage, is reported as "unreadable".
  record["problem"] = f.damage          ? Json(kProblems[static_cast<int>(f.damage->problem)])
                      : f.error.empty() ? Json(nullptr)
                                        : Json("unreadable");
  record["offset"] = f.damage ? Json(f.damage->offset) : Json(nullptr);
  return record;
}

Json PolEntryJson(const PolicyFileState& f, const PolEntry& e, const std::vector<int>& features) {
  Json record = {
      {"file", f.path},
      {"which", f.which.Tag()},
      {"applies_to", AudienceKey(f.which.Audience())},
      {"root", f.which.scope == PolScope::kMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"},
      {"key", Utf16ToUtf8(e.key)},
      {"value", Utf16ToUtf8(e.value)}};
  // The entry's type and data reuse the value fields, and "exists" is dropped because every entry
  // read from the file is present.
  AddValueJson(record, RegValue{e.type, e.data});
  record.erase("exists");
  record["offset"] = e.offset;
  record["features"] = features;
  return record;
}

}  // namespace qm
