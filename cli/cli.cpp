#include "cli/cli.h"

#include <algorithm>
#include <cstdio>

#include "cli/arguments.h"
#include "cli/output.h"
#include "policy/locations.h"
#include "policy/reg_file.h"
#include "policy/undo.h"

namespace qm {
namespace {

class Run {
 public:
  Run(const CliEnvironment& env, CliLanguage lang) : env_(env), lang_(lang), t_(TextsFor(lang)) {}

  CliResult Fail(const CliOptions& o, const std::string& message) {
    CliResult r;
    r.exit_code = kExitError;
    r.err = "quillmar-cli: " + message + "\n";
    if (o.json)
      r.out = JsonHead(o.command.empty() ? "none" : o.command) +
              "  \"error\": " + JsonQuote(message) + ",\n  \"exit_code\": 2\n}\n";
    return r;
  }

  std::unique_ptr<RegistryAccess> Open(const CliOptions& o, CliResult* failure) {
    try {
      return env_.open_registry();
    } catch (const RegistryError& e) {
      *failure = Fail(o, FormatText(t_.registry_failed, {e.reason()}));
      return nullptr;
    }
  }

  std::string GroupPolicyWarning(const std::vector<LocationState>& states) const {
    if (env_.dns_domain.empty() || !PolicyTreeValueDisables(states)) return {};
    return FormatText(t_.group_policy, {env_.dns_domain});
  }

  std::string GroupPolicyJson(const std::string& warning) const {
    return "  \"domain\": " + JsonQuote(env_.dns_domain) +
           ",\n  \"group_policy_warning\": " + (warning.empty() ? "false" : "true") + ",\n";
  }

  CliResult Status(const CliOptions& o) {
    CliResult r;
    auto registry = Open(o, &r);
    if (!registry) return r;
    const std::vector<LocationState> states = ReadLocations(*registry, AllLocations());
    bool any_error = false;
    int disabled = 0;
    std::string text, json;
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

  CliResult Fix(const CliOptions& o) {
    CliResult r;
    if (o.backup && o.no_backup) return Fail(o, t_.backup_conflict);
    std::vector<int> features = o.features;
    if (features.empty())
      for (int f = 1; f <= 12; ++f) features.push_back(f);
    auto registry = Open(o, &r);
    if (!registry) return r;
    const std::vector<LocationState> before = ReadLocations(*registry, PlanFix(features, o.deep));
    const std::string warning = GroupPolicyWarning(before);

    std::optional<std::string> backup_path;
    std::vector<ValueOutcome> outcomes;
    if (o.dry_run) {
      for (const LocationState& s : before) {
        if (s.error)
          outcomes.push_back({s.where,
                              s.error->access_denied() ? Outcome::kNeedsAdmin : Outcome::kFailed,
                              s.error->reason()});
        else
          outcomes.push_back({s.where, s.value ? Outcome::kWouldClear : Outcome::kWasNotThere, {}});
      }
    } else {
      if (!o.no_backup) {
        if (o.backup) {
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
        const LocationState& s = before[i];
        values += std::string(values.empty() ? "" : ",\n") + "    {" + LocationJson(*s.where) +
                  ", " + ValueJson(s.value) +
                  ", \"disabled\": " + (s.disables() ? "true" : "false") + ", \"outcome\": \"" +
                  OutcomeKey(outcomes[i].outcome) + "\", \"reason\": " +
                  (IsFailure(outcomes[i].outcome) ? JsonQuote(outcomes[i].reason) : "null") + "}";
      }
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
    if (o.no_backup && !o.dry_run) r.out += std::string(t_.no_backup) + "\n";
    int feature = 0;
    for (const ValueOutcome& v : outcomes) {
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

  CliResult Undo(const CliOptions& o) {
    if (o.operands.size() != 1) return Fail(o, t_.undo_needs_file);
    const std::string& path = o.operands[0];
    std::string error;
    const auto bytes = env_.read_file(path, &error);
    if (!bytes) return Fail(o, error);
    RegFileError problem{};
    const auto entries = ReadRegFile(*bytes, &problem);
    if (!entries) {
      const char* const what[] = {
          t_.problem_not_unicode, t_.problem_no_header, t_.problem_bad_key,  t_.problem_deletion,
          t_.problem_outside_key, t_.problem_bad_line,  t_.problem_bad_data, t_.problem_duplicate};
      return Fail(o, FormatText(t_.not_our_file, {path, std::to_string(problem.line),
                                                  what[static_cast<int>(problem.problem)]}));
    }
    const UndoPlan plan = PlanUndo(*entries);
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

CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& env) {
  using Action = ParsedArguments::Action;
  const ParsedArguments parsed = ParseArguments(args, env.language);
  const CliOptions& o = parsed.options;
  const CliTexts& t = TextsFor(parsed.language);
  Run run(env, parsed.language);
  switch (parsed.action) {
    case Action::kHelp:
      return {kExitClear, t.usage, {}};
    case Action::kVersion:
      return {kExitClear, std::string("quillmar-cli ") + kCliVersion + "\n", {}};
    case Action::kNoCommand:
      return {kExitError, {}, t.usage};
    case Action::kError:
      return run.Fail(o, parsed.error);
    case Action::kRun:
      break;
  }
  if (o.command == "status") return run.Status(o);
  if (o.command == "fix") return run.Fix(o);
  return run.Undo(o);
}

}  // namespace qm
