/*
 * Runs the command-line tool: RunCli turns arguments into Options, then a Run object carries out
 * status, fix or undo against a registry opened from the environment. Status reads every known
 * location and reports each feature. Fix reads the planned locations, writes a .reg backup of them
 * and clears them. Undo reads such a .reg, checks that it names only known locations and restores
 * it. Each command answers in plain text or, with --json, a JSON object, and sets an exit code
 * from what it found or how its changes went.
 */
#include "app/cli.h"

#include <algorithm>
#include <cstdio>

#include "app/policy_fix.h"
#include "app/policy_locations.h"
#include "app/reg_file.h"
#include "platform/text_util.h"

namespace qm {
namespace {

constexpr char kVersion[] = "1.00";

// Filled by RunCli: features come only from words after fix, operands from words after any other
// command.
struct Options {
  std::string command;
  bool json = false;
  bool deep = false;
  bool dry_run = false;
  bool no_backup = false;
  std::optional<std::string> backup;
  std::vector<int> features;
  std::vector<std::string> operands;  // undo's file
};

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
  // Indexed by the registry's type number, so 4 gives "REG_DWORD"; types past the table fall back
  // to their number, so 12 gives "REG_TYPE_12".
  if (type < std::size(kNames)) return kNames[type];
  return "REG_TYPE_" + std::to_string(type);
}

// Two lowercase digits per byte, with between in between: {0xAB, 0x01} with " " gives "ab 01".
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

uint64_t LittleEndian(const std::vector<uint8_t>& bytes) {
  uint64_t v = 0;
  // Reads from the last byte down, so the first byte is least significant: {1, 0, 0, 0} gives 1,
  // and an empty vector gives 0.
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

// The strings of a string value: one for REG_SZ and REG_EXPAND_SZ (up to its first zero), each
// of a REG_MULTI_SZ.
std::vector<std::string> Strings(const RegValue& v) {
  std::vector<std::string> strings;
  std::u16string current;
  // Reads UTF-16 little-endian pairs; an odd trailing byte is ignored.
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
    if (c != 0) {
      current.push_back(c);
      continue;
    }
    // For REG_SZ and REG_EXPAND_SZ, the first zero ends the only string.
    if (v.type != kRegMultiSz) break;
    if (current.empty()) break;  // the empty string that ends the list
    strings.push_back(Utf16ToUtf8(current));
    current.clear();
  }
  // REG_SZ always yields one string, even an empty one; a REG_MULTI_SZ keeps a last string that
  // had no terminator. For example, a multi "a\0b\0\0" gives ["a", "b"].
  if (v.type != kRegMultiSz || !current.empty()) strings.push_back(Utf16ToUtf8(current));
  return strings;
}

// The size has to match the type; a DWORD of another length shows as hex in text and null in JSON.
bool IsNumber(const RegValue& v) {
  return (v.type == kRegDword && v.data.size() == 4) || (v.type == kRegQword && v.data.size() == 8);
}
bool IsText(const RegValue& v) {
  return v.type == kRegSz || v.type == kRegExpandSz || v.type == kRegMultiSz;
}

// Numbers are unquoted and REG_MULTI_SZ is an array; other text gives its first string, and
// anything else gives null, leaving its bytes to the hex field.
std::string DataJson(const RegValue& v) {
  if (IsNumber(v)) return std::to_string(LittleEndian(v.data));
  if (v.type == kRegMultiSz) {
    std::string out = "[";
    // A size above 1 means something already follows the "[".
    for (const std::string& s : Strings(v)) out += (out.size() > 1 ? ", " : "") + JsonQuote(s);
    return out + "]";
  }
  if (IsText(v)) return JsonQuote(Strings(v).front());
  return "null";
}

std::string DataText(const RegValue& v) {
  std::string out = TypeName(v.type) + " ";
  if (IsNumber(v)) return out + std::to_string(LittleEndian(v.data));
  if (IsText(v)) {
    std::string list;
    for (const std::string& s : Strings(v)) list += (list.empty() ? "" : " ") + JsonQuote(s);
    // Strings are quoted and joined by spaces; an empty list prints a pair of quotes.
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
  const PolicyFeature& f = kPolicyFeatures[feature - 1];
  return lang == CliLanguage::kSpanish ? f.spanish : f.english;
}

// The fields every JSON record of a location has.
std::string LocationJson(const PolicyLocation& loc) {
  return "\"feature\": " + std::to_string(loc.feature) +
         ", \"name\": " + JsonQuote(kPolicyFeatures[loc.feature - 1].short_name) +
         ", \"root\": " + JsonQuote(loc.root) + ", \"key\": " + JsonQuote(loc.key) +
         ", \"value\": " + JsonQuote(loc.value) +
         ", \"window\": " + (loc.in_window() ? "true" : "false") +
         ", \"policy_tree\": " + (UnderPolicyTree(loc.key) ? "true" : "false");
}

// "exists", "type", "data", "hex" of a value that may be missing.
std::string ValueJson(const std::optional<RegValue>& v) {
  if (!v) return "\"exists\": false, \"type\": null, \"data\": null, \"hex\": null";
  return "\"exists\": true, \"type\": " + JsonQuote(TypeName(v->type)) +
         ", \"data\": " + DataJson(*v) + ", \"hex\": " + JsonQuote(Hex(v->data, ""));
}

// Opens the object without closing it; each caller appends its own fields, the exit code and the
// closing brace.
std::string JsonHead(const std::string& command) {
  return "{\n  \"tool\": \"quillmar-cli\",\n  \"version\": \"" + std::string(kVersion) +
         "\",\n  \"command\": " + JsonQuote(command) + ",\n";
}

const char* OutcomeKey(Outcome o) {
  switch (o) {
    case Outcome::kCleared:
      return "cleared";
    case Outcome::kWasNotThere:
      return "not_there";
    case Outcome::kNeedsAdmin:
      return "needs_admin";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kWouldClear:
      return "would_clear";
    case Outcome::kRestored:
      return "restored";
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
    case Outcome::kFailed:
      return FormatText(t.outcome_failed, {o.reason});
    case Outcome::kWouldClear:
      return t.outcome_would_clear;
    case Outcome::kRestored:
      return t.outcome_restored;
  }
  return {};
}

// Only refusals count; cleared, absent, restored and dry-run outcomes do not.
bool IsFailure(Outcome o) { return o == Outcome::kNeedsAdmin || o == Outcome::kFailed; }

class Run {
 public:
  // env is held by reference and must outlive the Run.
  Run(const CliEnvironment& env, CliLanguage lang) : env_(env), lang_(lang), t_(TextsFor(lang)) {}

  // The message always goes to the error output; with --json the output also gets a JSON object,
  // whose command is "none" when none was parsed yet.
  CliResult Fail(const Options& o, const std::string& message) {
    CliResult r;
    r.exit_code = kExitError;
    r.err = "quillmar-cli: " + message + "\n";
    if (o.json)
      r.out = JsonHead(o.command.empty() ? "none" : o.command) +
              "  \"error\": " + JsonQuote(message) + ",\n  \"exit_code\": 2\n}\n";
    return r;
  }

  // A registry that cannot be opened fills *failure and returns null; callers return that result
  // as it is.
  std::unique_ptr<RegistryAccess> Open(const Options& o, CliResult* failure) {
    try {
      return env_.open_registry();
    } catch (const RegistryError& e) {
      *failure = Fail(o, FormatText(t_.registry_failed, {e.reason()}));
      return nullptr;
    }
  }

  std::string GroupPolicyWarning(const std::vector<LocationState>& states) const {
    // Warns only when the machine has a DNS domain and a value under the policy tree disables a
    // feature.
    if (env_.dns_domain.empty() || !PolicyTreeValueDisables(states)) return {};
    return FormatText(t_.group_policy, {env_.dns_domain});
  }

  std::string GroupPolicyJson(const std::string& warning) const {
    return "  \"domain\": " + JsonQuote(env_.dns_domain) +
           ",\n  \"group_policy_warning\": " + (warning.empty() ? "false" : "true") + ",\n";
  }

  CliResult Status(const Options& o) {
    CliResult r;
    auto registry = Open(o, &r);
    if (!registry) return r;
    const std::vector<LocationState> states = ReadLocations(*registry, AllLocations());
    bool any_error = false;
    int disabled = 0;
    std::string text, json;
    // Each feature scans all states, keeping their order within the feature.
    for (int feature = 1; feature <= 12; ++feature) {
      bool feature_disabled = false;
      std::string lines, records;
      for (const LocationState& s : states) {
        if (s.where->feature != feature) continue;
        feature_disabled = feature_disabled || s.disables();
        any_error = any_error || s.error.has_value();
        std::string state;
        if (s.error) {
          state = FormatText(t_.read_failed, {s.error->reason()});
        } else if (!s.value) {
          state = t_.not_present;
        } else {
          state =
              DataText(*s.value) + " (" + (s.disables() ? t_.disables : t_.does_not_disable) + ")";
        }
        // A leading "* " marks each location that disables the feature.
        lines += std::string("    ") + (s.disables() ? "* " : "  ") + ShortName(*s.where) +
                 (s.where->in_window() ? std::string(" [") + t_.window_value + "]" : "") + ": " +
                 state + "\n";
        records += std::string(records.empty() ? "" : ",\n") + "        {" +
                   LocationJson(*s.where) + ", " + ValueJson(s.value) +
                   ", \"disables\": " + (s.disables() ? "true" : "false") +
                   ", \"error\": " + (s.error ? JsonQuote(s.error->reason()) : "null") + "}";
      }
      if (feature_disabled) ++disabled;
      char number[8];
      // "%2d" right-aligns the number: 5 becomes " 5", and 12 stays "12".
      std::snprintf(number, sizeof number, "%2d", feature);
      text += std::string(number) + " " + FeatureTitle(feature, lang_) + ": " +
              (feature_disabled ? t_.disabled : t_.not_disabled) + "\n" + lines;
      json += std::string(json.empty() ? "" : ",\n") +
              "    {\"number\": " + std::to_string(feature) +
              ", \"name\": " + JsonQuote(kPolicyFeatures[feature - 1].short_name) +
              ", \"title\": " + JsonQuote(FeatureTitle(feature, lang_)) +
              ", \"disabled\": " + (feature_disabled ? "true" : "false") + ", \"locations\": [\n" +
              records + "\n      ]}";
    }
    // A failed read outranks a disabled feature, which outranks a clear one: one read error with
    // three disabled features still gives kExitError.
    r.exit_code = any_error ? kExitError : disabled > 0 ? kExitDisabled : kExitClear;
    const std::string warning = GroupPolicyWarning(states);
    if (o.json) {
      r.out = JsonHead("status") + GroupPolicyJson(warning) +
              "  \"disabled_features\": " + std::to_string(disabled) + ",\n  \"features\": [\n" +
              json + "\n  ],\n  \"exit_code\": " + std::to_string(r.exit_code) + "\n}\n";
    } else {
      r.out = text + "\n" +
              (disabled > 0 ? FormatText(t_.summary_disabled, {std::to_string(disabled)})
                            : std::string(t_.summary_clear)) +
              "\n";
      if (!warning.empty()) r.out += warning + "\n";
    }
    return r;
  }

  // The default backup: a new dated file in Documents.
  std::optional<std::string> DefaultBackupPath() const {
    // Tries base.reg, base-2.reg and on up to base-999.reg and returns the first that does not
    // exist; with no Documents folder, or all names taken, it returns nothing.
    if (env_.documents.empty()) return std::nullopt;
    std::string folder = env_.documents;
    if (folder.back() != '\\' && folder.back() != '/') folder += env_.separator;
    const std::string base = folder + "quillmar-backup-" + env_.timestamp;
    for (int n = 1; n < 1000; ++n) {
      const std::string path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".reg";
      if (!env_.file_exists(path)) return path;
    }
    return std::nullopt;
  }

  CliResult Fix(const Options& o) {
    CliResult r;
    // --backup and --no-backup together are refused before the registry is opened.
    if (o.backup && o.no_backup) return Fail(o, t_.backup_conflict);
    std::vector<int> features = o.features;
    // No feature named means all twelve.
    if (features.empty())
      for (int f = 1; f <= 12; ++f) features.push_back(f);
    auto registry = Open(o, &r);
    if (!registry) return r;
    const std::vector<LocationState> before = ReadLocations(*registry, PlanFix(features, o.deep));
    const std::string warning = GroupPolicyWarning(before);

    std::optional<std::string> backup_path;
    std::vector<ValueOutcome> outcomes;
    // A dry run only reads, with no backup and no change: an existing value is reported as
    // would-clear, and an absent one as not there.
    if (o.dry_run) {
      for (const LocationState& s : before) {
        // Read errors become outcomes here: access denied counts as needing an administrator, and
        // anything else as failed.
        if (s.error)
          outcomes.push_back({s.where,
                              s.error->access_denied() ? Outcome::kNeedsAdmin : Outcome::kFailed,
                              s.error->reason()});
        else
          outcomes.push_back({s.where, s.value ? Outcome::kWouldClear : Outcome::kWasNotThere, {}});
      }
    } else {
      // The backup is written before any change; if it cannot be, the command fails with the
      // registry untouched.
      if (!o.no_backup) {
        if (o.backup) {
          // A named backup never overwrites an existing file.
          if (env_.file_exists(*o.backup))
            return Fail(o, FormatText(t_.backup_exists, {*o.backup}));
          backup_path = *o.backup;
        } else {
          backup_path = DefaultBackupPath();
          if (!backup_path) return Fail(o, t_.no_documents);
        }
        std::string error;
        if (!env_.write_file(*backup_path, WriteRegFile(BackupEntries(before)), &error))
          return Fail(o, FormatText(t_.backup_failed, {error}));
      }
      outcomes = ApplyFix(*registry, before);
    }

    const bool failed = std::any_of(outcomes.begin(), outcomes.end(),
                                    [](const ValueOutcome& v) { return IsFailure(v.outcome); });
    r.exit_code = failed ? kExitError : kExitClear;
    if (o.json) {
      std::string values, numbers;
      for (size_t i = 0; i < outcomes.size(); ++i) {
        // Each outcome is paired with the state read at the same index.
        const LocationState& s = before[i];
        values += std::string(values.empty() ? "" : ",\n") + "    {" + LocationJson(*s.where) +
                  ", " + ValueJson(s.value) +
                  ", \"disabled\": " + (s.disables() ? "true" : "false") + ", \"outcome\": \"" +
                  OutcomeKey(outcomes[i].outcome) + "\", \"reason\": " +
                  (IsFailure(outcomes[i].outcome) ? JsonQuote(outcomes[i].reason) : "null") + "}";
      }
      // Walking 1 to 12 lists each feature once and in order: fix 5 2 5 gives "2, 5".
      for (int f = 1; f <= 12; ++f)
        if (std::find(features.begin(), features.end(), f) != features.end())
          numbers += (numbers.empty() ? "" : ", ") + std::to_string(f);
      r.out = JsonHead("fix") + "  \"features\": [" + numbers +
              "],\n  \"deep\": " + (o.deep ? "true" : "false") +
              ",\n  \"dry_run\": " + (o.dry_run ? "true" : "false") +
              ",\n  \"backup\": " + (backup_path ? JsonQuote(*backup_path) : "null") + ",\n" +
              GroupPolicyJson(warning) + "  \"values\": [\n" + values +
              "\n  ],\n  \"exit_code\": " + std::to_string(r.exit_code) + "\n}\n";
      return r;
    }
    if (backup_path) r.out += FormatText(t_.backup_written, {*backup_path}) + "\n";
    // Notes that the fix ran without a backup, except on a dry run, which writes none anyway.
    if (o.no_backup && !o.dry_run) r.out += std::string(t_.no_backup) + "\n";
    int feature = 0;
    for (const ValueOutcome& v : outcomes) {
      // A heading is printed each time the feature number differs from the previous outcome's.
      if (v.where->feature != feature) {
        feature = v.where->feature;
        char number[8];
        std::snprintf(number, sizeof number, "%2d", feature);
        r.out += std::string(number) + " " + FeatureTitle(feature, lang_) + "\n";
      }
      r.out += "    " + ShortName(*v.where) + ": " + OutcomeText(v, t_) + "\n";
    }
    r.out += o.dry_run ? t_.dry_run : failed ? t_.fix_incomplete : t_.fix_done;
    r.out += "\n";
    if (!warning.empty()) r.out += warning + "\n";
    return r;
  }

  CliResult Undo(const Options& o) {
    // Exactly one operand, the backup file, is taken.
    if (o.operands.size() != 1) return Fail(o, t_.undo_needs_file);
    const std::string& path = o.operands[0];
    std::string error;
    const auto bytes = env_.read_file(path, &error);
    if (!bytes) return Fail(o, error);
    RegFileError problem{};
    const auto entries = ReadRegFile(*bytes, &problem);
    if (!entries) {
      // Indexed by the RegFileError problem value, so this order must follow that enumeration's.
      const char* const what[] = {
          t_.problem_not_unicode, t_.problem_no_header, t_.problem_bad_key,  t_.problem_deletion,
          t_.problem_outside_key, t_.problem_bad_line,  t_.problem_bad_data, t_.problem_duplicate};
      return Fail(o, FormatText(t_.not_our_file, {path, std::to_string(problem.line),
                                                  what[static_cast<int>(problem.problem)]}));
    }
    const UndoPlan plan = PlanUndo(*entries);
    // A file naming any value outside the known locations is refused whole, before the registry is
    // opened.
    if (plan.outside)
      return Fail(o, FormatText(t_.outside_locations,
                                {path, plan.outside->key + "\\" + plan.outside->value}));
    CliResult r;
    auto registry = Open(o, &r);
    if (!registry) return r;
    const std::vector<ValueOutcome> outcomes = ApplyUndo(*registry, plan);
    const bool failed = std::any_of(outcomes.begin(), outcomes.end(),
                                    [](const ValueOutcome& v) { return IsFailure(v.outcome); });
    r.exit_code = failed ? kExitError : kExitClear;
    if (o.json) {
      std::string values;
      // plan.values[i].second is the data to restore, paired by index with outcomes[i].
      for (size_t i = 0; i < outcomes.size(); ++i) {
        values += std::string(values.empty() ? "" : ",\n") + "    {" +
                  LocationJson(*outcomes[i].where) + ", " + ValueJson(plan.values[i].second) +
                  ", \"outcome\": \"" + OutcomeKey(outcomes[i].outcome) + "\", \"reason\": " +
                  (IsFailure(outcomes[i].outcome) ? JsonQuote(outcomes[i].reason) : "null") + "}";
      }
      r.out = JsonHead("undo") + "  \"file\": " + JsonQuote(path) + ",\n  \"values\": [\n" +
              values + "\n  ],\n  \"exit_code\": " + std::to_string(r.exit_code) + "\n}\n";
      return r;
    }
    for (size_t i = 0; i < outcomes.size(); ++i)
      r.out += "    " + ShortName(*outcomes[i].where) + " = " + DataText(plan.values[i].second) +
               ": " + OutcomeText(outcomes[i], t_) + "\n";
    r.out += std::string(failed ? t_.undo_incomplete : t_.undo_done) + "\n";
    return r;
  }

 private:
  const CliEnvironment& env_;
  CliLanguage lang_;
  const CliTexts& t_;
};

}  // namespace

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& env) {
  CliLanguage lang = env.language;
  // The language first, so that every message after it speaks it.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--lang") continue;
    if (args[i + 1] == "es") lang = CliLanguage::kSpanish;
    if (args[i + 1] == "en") lang = CliLanguage::kEnglish;
  }
  const CliTexts& t = TextsFor(lang);
  Run run(env, lang);
  Options o;
  // --json is found first as well, so errors met earlier in the arguments still come out as JSON.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") o.json = true;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "help" counts only before a command is named; the help options count anywhere.
    if (a == "--help" || a == "-h" || a == "/?" || (o.command.empty() && a == "help"))
      return {kExitClear, t.usage, {}};
    if (a == "--version") return {kExitClear, std::string("quillmar-cli ") + kVersion + "\n", {}};
    // These two take the next argument as their value; if there is no next argument, that is an
    // error.
    if (a == "--lang" || a == "--backup") {
      if (i + 1 >= args.size()) return run.Fail(o, FormatText(t.missing_argument, {a}));
      const std::string& v = args[++i];
      if (a == "--lang" && v != "es" && v != "en")
        return run.Fail(o, FormatText(t.bad_language, {v}));
      if (a == "--backup") o.backup = v;
      continue;
    }
    if (a == "--json") continue;
    if (a == "--deep") {
      o.deep = true;
    } else if (a == "--dry-run") {
      o.dry_run = true;
    } else if (a == "--no-backup") {
      o.no_backup = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return run.Fail(o, FormatText(t.unknown_option, {a}));
    } else if (o.command.empty()) {
      if (a != "status" && a != "fix" && a != "undo")
        return run.Fail(o, FormatText(t.unknown_command, {a}));
      o.command = a;
    } else if (o.command == "fix") {
      const int f = ParseFeature(a);
      // ParseFeature returns 0 for a word it does not recognise.
      if (f == 0) return run.Fail(o, FormatText(t.unknown_feature, {a}));
      o.features.push_back(f);
    } else {
      o.operands.push_back(a);
    }
  }
  // With no command the usage is returned with the error exit code, not as help's success.
  if (o.command.empty()) return {kExitError, {}, t.usage};
  // Options that belong to fix alone.
  const bool fix_options = o.deep || o.dry_run || o.no_backup || o.backup.has_value();
  // The first fix-only option found in the arguments is reported as unknown for this command.
  if (o.command != "fix" && fix_options) {
    for (const std::string& a : args)
      if (a == "--deep" || a == "--dry-run" || a == "--no-backup" || a == "--backup")
        return run.Fail(o, FormatText(t.unknown_option, {a}));
  }
  if (o.command == "status") {
    if (!o.operands.empty()) return run.Fail(o, FormatText(t.unknown_command, {o.operands[0]}));
    return run.Status(o);
  }
  if (o.command == "fix") return run.Fix(o);
  // Any command left here is undo, the only one remaining after the checks above.
  return run.Undo(o);
}

}  // namespace qm
