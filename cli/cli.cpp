#include "cli/cli.h"

#include <algorithm>
#include <cstdio>

#include "cli/arguments.h"
#include "cli/output.h"
#include "platform/text_util.h"
#include "policy/locations.h"
#include "policy/reg_file.h"
#include "policy/undo.h"

namespace qm {
namespace {

bool AnyFailure(const std::vector<ValueOutcome>& outcomes) {
  return std::any_of(outcomes.begin(), outcomes.end(),
                     [](const ValueOutcome& v) { return IsFailure(v.outcome); });
}

std::string FeatureHeading(int feature, CliLanguage lang) {
  char number[8];
  std::snprintf(number, sizeof number, "%2d", feature);
  return std::string(number) + " " + FeatureTitle(feature, lang);
}

// True when `path` lies in `folder` or below it (letters compared without regard to case, as
// Windows names are).
bool InsideFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (AsciiLower(path.substr(0, folder.size())) != AsciiLower(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '\\' ||
         path[folder.size()] == '/' || folder.back() == '\\' || folder.back() == '/';
}

std::string Joined(const std::string& folder, const std::string& name, const std::string& sep) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + sep + name;
}

// One change, as the technician's log keeps it.
struct LogLine {
  std::string location, before, after, outcome;
};

class Run {
 public:
  Run(const CliEnvironment& env, CliLanguage lang) : env_(env), lang_(lang), t_(TextsFor(lang)) {}

  CliResult Fail(const CliOptions& o, const std::string& message) {
    CliResult r;
    r.exit_code = kExitError;
    r.err = "quillmar-cli: " + message + "\n";
    if (o.json) {
      Json doc = JsonHead(o.command.empty() ? "none" : o.command);
      doc["error"] = message;
      doc["exit_code"] = kExitError;
      r.out = JsonText(doc);
    }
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
    if (env_.domain.empty() || !PolicyTreeValueDisables(states)) return {};
    return FormatText(t_.group_policy, {env_.domain});
  }

  void AddGroupPolicy(Json& doc, const std::string& warning) const {
    doc["domain"] = env_.domain;
    doc["group_policy_warning"] = !warning.empty();
  }

  // An access-denied refusal in an elevated process is the key's own permissions (malware sets
  // deny entries), not a missing administrator.
  ValueOutcome Judged(ValueOutcome v) const {
    if (env_.elevated && v.outcome == Outcome::kNeedsAdmin) v.outcome = Outcome::kDenied;
    return v;
  }

  std::string StateText(const LocationState& s) const {
    if (s.error) return FormatText(t_.read_failed, {s.error->reason()});
    if (!s.value) return t_.not_present;
    const char* verdict = s.where->preference                 ? t_.preference
                          : s.verdict() == Verdict::kDisables ? t_.disables
                          : s.verdict() == Verdict::kUnusual  ? t_.unusual
                                                              : t_.does_not_disable;
    return DataText(*s.value) + " (" + verdict + ")";
  }

  // The log as it is, or nullopt when it cannot be read (a missing log is an empty one).
  std::optional<std::vector<uint8_t>> ExistingLog(const std::string& path, std::string* error) {
    if (!env_.file_exists(path)) return std::vector<uint8_t>{};
    return env_.read_file(path, error);
  }

  // Before anything changes: the log can be read and written where it is (written back as it
  // was), so that no change goes unlogged for want of a writable log.
  std::optional<CliResult> CheckLog(const CliOptions& o) {
    if (!o.log || o.dry_run) return std::nullopt;
    const std::string path = env_.absolute_path(*o.log);
    std::string error;
    const auto old = ExistingLog(path, &error);
    if (!old || !env_.write_file(path, *old, &error))
      return Fail(o, FormatText(t_.log_failed, {Printable(error)}) + " " + t_.nothing_changed);
    return std::nullopt;
  }

  // Appends one line per change: local time, computer, user, location, before -> after,
  // outcome. An empty result, or the reason it failed.
  std::string AppendLog(const CliOptions& o, const std::vector<LogLine>& lines) {
    if (!o.log || lines.empty()) return {};
    const std::string path = env_.absolute_path(*o.log);
    std::string error;
    std::optional<std::vector<uint8_t>> bytes = ExistingLog(path, &error);
    if (!bytes) return error;
    const std::string head = env_.local_time() + " | " + env_.computer + " | " + env_.user + " | ";
    for (const LogLine& l : lines) {
      const std::string line =
          head + l.location + " | " + l.before + " -> " + l.after + " | " + l.outcome + "\r\n";
      bytes->insert(bytes->end(), line.begin(), line.end());
    }
    return env_.write_file(path, *bytes, &error) ? std::string() : error;
  }

  // The writers that likely put a value back.
  std::string LikelyWriters(const PolicyLocation& loc) const {
    std::string writers = t_.writer_program;
    if (!env_.domain.empty() && UnderPolicyTree(loc.key))
      writers = FormatText(t_.writer_policy, {env_.domain}) + ", " + writers;
    return writers;
  }

  CliResult Status(const CliOptions& o) {
    CliResult r;
    auto registry = Open(o, &r);
    if (!registry) return r;
    const std::vector<LocationState> states = ReadLocations(*registry, AllLocations());
    bool any_error = false;
    int disabled = 0;
    std::string text;
    Json features = Json::array();
    for (int feature = 1; feature <= 12; ++feature) {
      bool blocked = false, surely = false;
      std::string lines;
      Json records = Json::array();
      for (const LocationState& s : states) {
        if (s.where->feature != feature) continue;
        blocked = blocked || s.blocks();
        surely = surely || s.disables();
        any_error = any_error || s.error.has_value();
        lines += std::string("    ") + (s.blocks() ? "* " : "  ") + ShortName(*s.where) +
                 (s.where->in_window() ? std::string(" [") + t_.window_value + "]" : "") + ": " +
                 StateText(s) + "\n";
        Json record = LocationJson(*s.where);
        AddValueJson(record, s.value);
        record["disables"] = s.disables();
        record["verdict"] = VerdictKey(s.verdict());
        record["preference"] = s.where->preference;
        record["error"] = s.error ? Json(s.error->reason()) : Json(nullptr);
        records.push_back(std::move(record));
      }
      if (blocked) ++disabled;
      const char* verdict = surely ? t_.disabled : blocked ? t_.may_be_disabled : t_.not_disabled;
      text += FeatureHeading(feature, lang_) + ": " + verdict + "\n" + lines;
      features.push_back({{"number", feature},
                          {"name", kPolicyFeatures[feature - 1].short_name},
                          {"title", FeatureTitle(feature, lang_)},
                          {"disabled", blocked},
                          {"locations", std::move(records)}});
    }
    r.exit_code = any_error ? kExitError : disabled > 0 ? kExitDisabled : kExitClear;
    const std::string warning = GroupPolicyWarning(states);
    if (o.json) {
      Json doc = JsonHead("status");
      AddGroupPolicy(doc, warning);
      doc["disabled_features"] = disabled;
      doc["features"] = std::move(features);
      doc["exit_code"] = r.exit_code;
      r.out = JsonText(doc);
    } else {
      r.out = text + "\n" +
              (disabled > 0 ? FormatText(t_.summary_disabled, {std::to_string(disabled)})
                            : std::string(t_.summary_clear)) +
              "\n";
      if (!warning.empty()) r.out += warning + "\n";
    }
    return r;
  }

  // Where a backup goes when none is named: Documents, unless Documents lies inside the Windows
  // folder (the SYSTEM account's profile, which remote-management agents run as): a backup there
  // is where no technician looks, so it goes to ProgramData\Quillmar\Backups, said in *note.
  std::optional<std::string> DefaultBackupFolder(std::string* note, std::string* error) const {
    if (env_.documents.empty()) return std::nullopt;
    if (!InsideFolder(env_.documents, env_.windows_folder) || env_.program_data.empty())
      return env_.documents;
    const std::string folder =
        Joined(Joined(env_.program_data, "Quillmar", env_.separator), "Backups", env_.separator);
    if (!env_.make_folders(folder, error)) return std::nullopt;
    *note = FormatText(t_.backup_program_data, {Printable(folder)});
    return folder;
  }

  // Writes the backup to a new file: the one named, or a new dated one (-2, -3, ... when the
  // name is taken, even by a run in the same second). Never over an existing file.
  std::optional<CliResult> WriteBackup(const CliOptions& o, const std::vector<uint8_t>& bytes,
                                       std::string* path, std::string* note) {
    std::string error;
    if (o.backup) {
      *path = env_.absolute_path(*o.backup);
      switch (env_.write_new_file(*path, bytes, &error)) {
        case WriteResult::kWritten:
          return std::nullopt;
        case WriteResult::kExists:
          return Fail(o, FormatText(t_.backup_exists, {Printable(*path)}));
        case WriteResult::kFailed:
          return Fail(o, FormatText(t_.backup_failed, {Printable(error)}));
      }
    }
    const std::optional<std::string> folder = DefaultBackupFolder(note, &error);
    if (!folder)
      return Fail(o, error.empty() ? std::string(t_.no_documents)
                                   : FormatText(t_.backup_failed, {Printable(error)}));
    const std::string base =
        env_.absolute_path(Joined(*folder, "quillmar-backup-" + env_.timestamp, env_.separator));
    for (int n = 1; n < 1000; ++n) {
      *path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".reg";
      const WriteResult written = env_.write_new_file(*path, bytes, &error);
      if (written == WriteResult::kWritten) return std::nullopt;
      if (written == WriteResult::kFailed)
        return Fail(o, FormatText(t_.backup_failed, {Printable(error)}));
    }
    return Fail(o, FormatText(t_.backup_exists, {Printable(base + "-999.reg")}));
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

    if (auto failure = CheckLog(o)) return *failure;
    std::optional<std::string> backup_path;
    std::string backup_note;
    std::vector<ValueOutcome> outcomes;
    if (o.dry_run) {
      for (const LocationState& s : before) {
        if (s.error)
          outcomes.push_back(Judged(Refused(s.where, *s.error)));
        else
          outcomes.push_back(
              {s.where, s.value ? Outcome::kWouldClear : Outcome::kWasNotThere, {}, {}});
      }
    } else {
      if (!o.no_backup) {
        std::string path;
        if (auto failure = WriteBackup(o, WriteRegFile(BackupEntries(before)), &path, &backup_note))
          return *failure;
        backup_path = path;
      }
      for (ValueOutcome& v : ApplyFix(*registry, before)) outcomes.push_back(Judged(std::move(v)));
    }

    // A program still running, or Group Policy, may write a value back within moments: look
    // again after a while at every value that is now clear.
    std::vector<bool> came_back(outcomes.size(), false);
    int returned = 0;
    if (!o.dry_run && o.settle > 0) {
      env_.sleep(o.settle);
      for (size_t i = 0; i < outcomes.size(); ++i) {
        if (IsFailure(outcomes[i].outcome)) continue;
        try {
          came_back[i] = registry->ReadValue(outcomes[i].where->FullName()).has_value();
        } catch (const RegistryError&) {
          // Unreadable now: nothing is known to have come back.
        }
        returned += came_back[i] ? 1 : 0;
      }
    }

    std::vector<LogLine> log_lines;
    for (size_t i = 0; i < outcomes.size() && !o.dry_run; ++i) {
      if (outcomes[i].outcome == Outcome::kWasNotThere) continue;
      log_lines.push_back(
          {ShortName(*outcomes[i].where), before[i].value ? DataText(*before[i].value) : "(none)",
           IsFailure(outcomes[i].outcome) ? "(unchanged)" : "(none)",
           std::string(OutcomeKey(outcomes[i].outcome)) + (came_back[i] ? ", came back" : "")});
    }
    const std::string log_error = AppendLog(o, log_lines);

    const bool failed = AnyFailure(outcomes) || !log_error.empty();
    r.exit_code = failed ? kExitError : returned > 0 ? kExitCameBack : kExitClear;
    if (!log_error.empty())
      r.err += "quillmar-cli: " + FormatText(t_.log_failed, {Printable(log_error)}) + "\n";
    if (o.json) {
      Json values = Json::array();
      for (size_t i = 0; i < outcomes.size(); ++i) {
        const LocationState& s = before[i];
        Json record = LocationJson(*s.where);
        AddValueJson(record, s.value);
        record["disabled"] = s.blocks();
        record["outcome"] = OutcomeKey(outcomes[i].outcome);
        record["reason"] =
            IsFailure(outcomes[i].outcome) ? Json(outcomes[i].reason) : Json(nullptr);
        record["came_back"] = static_cast<bool>(came_back[i]);
        if (came_back[i]) record["likely_writers"] = LikelyWriters(*s.where);
        values.push_back(std::move(record));
      }
      Json numbers = Json::array();
      for (int f = 1; f <= 12; ++f)
        if (std::find(features.begin(), features.end(), f) != features.end()) numbers.push_back(f);
      Json doc = JsonHead("fix");
      doc["features"] = std::move(numbers);
      doc["deep"] = o.deep;
      doc["dry_run"] = o.dry_run;
      doc["backup"] = backup_path ? Json(*backup_path) : Json(nullptr);
      AddGroupPolicy(doc, warning);
      doc["settle"] = o.dry_run ? 0 : o.settle;
      doc["came_back"] = returned;
      doc["values"] = std::move(values);
      doc["exit_code"] = r.exit_code;
      r.out = JsonText(doc);
      return r;
    }
    if (!backup_note.empty()) r.out += backup_note + "\n";
    if (backup_path) r.out += FormatText(t_.backup_written, {Printable(*backup_path)}) + "\n";
    if (o.no_backup && !o.dry_run) r.out += std::string(t_.no_backup) + "\n";
    int feature = 0;
    for (size_t i = 0; i < outcomes.size(); ++i) {
      const ValueOutcome& v = outcomes[i];
      if (v.where->feature != feature) {
        feature = v.where->feature;
        r.out += FeatureHeading(feature, lang_) + "\n";
      }
      r.out += "    " + ShortName(*v.where) + ": " + OutcomeText(v, t_);
      if (came_back[i]) r.out += "; " + FormatText(t_.came_back, {LikelyWriters(*v.where)});
      r.out += "\n";
    }
    r.out += o.dry_run  ? t_.dry_run
             : failed   ? t_.fix_incomplete
             : returned ? t_.fix_came_back
                        : t_.fix_done;
    r.out += "\n";
    if (!warning.empty()) r.out += warning + "\n";
    return r;
  }

  CliResult Undo(const CliOptions& o) {
    if (o.operands.size() != 1) return Fail(o, t_.undo_needs_file);
    const std::string path = env_.absolute_path(o.operands[0]);
    std::string error;
    const auto bytes = env_.read_file(path, &error);
    if (!bytes) return Fail(o, Printable(error));
    RegFileError problem{};
    const auto entries = ReadRegFile(*bytes, &problem);
    if (!entries) {
      const char* const what[] = {
          t_.problem_not_unicode, t_.problem_no_header,   t_.problem_bad_key,
          t_.problem_deletion,    t_.problem_outside_key, t_.problem_bad_line,
          t_.problem_bad_data,    t_.problem_duplicate,   t_.problem_too_large};
      return Fail(o, FormatText(t_.not_our_file, {Printable(path), std::to_string(problem.line),
                                                  what[static_cast<int>(problem.problem)]}));
    }
    const UndoPlan plan = PlanUndo(*entries);
    if (plan.outside)
      return Fail(o, FormatText(t_.outside_locations,
                                {Printable(path),
                                 Printable(plan.outside->key + "\\" + plan.outside->value)}));
    if (plan.unsupported)
      return Fail(o,
                  FormatText(t_.undo_unsupported,
                             {Printable(path),
                              Printable(plan.unsupported->key + "\\" + plan.unsupported->value),
                              TypeName(plan.unsupported->data.type) + ", " +
                                  std::to_string(plan.unsupported->data.data.size()) + " bytes"}));
    if (auto failure = CheckLog(o)) return *failure;
    CliResult r;
    auto registry = Open(o, &r);
    if (!registry) return r;
    std::vector<ValueOutcome> outcomes;
    for (ValueOutcome& v : ApplyUndo(*registry, plan)) outcomes.push_back(Judged(std::move(v)));
    std::vector<LogLine> log_lines;
    for (size_t i = 0; i < outcomes.size(); ++i) {
      const ValueOutcome& v = outcomes[i];
      const bool failure = IsFailure(v.outcome);
      log_lines.push_back({ShortName(*v.where),
                           v.previous ? DataText(*v.previous)
                           : failure  ? "?"
                                      : "(none)",
                           failure ? "(unchanged)" : DataText(plan.values[i].second),
                           OutcomeKey(v.outcome)});
    }
    const std::string log_error = AppendLog(o, log_lines);
    const bool failed = AnyFailure(outcomes) || !log_error.empty();
    r.exit_code = failed ? kExitError : kExitClear;
    if (!log_error.empty())
      r.err += "quillmar-cli: " + FormatText(t_.log_failed, {Printable(log_error)}) + "\n";
    if (o.json) {
      Json values = Json::array();
      for (size_t i = 0; i < outcomes.size(); ++i) {
        Json record = LocationJson(*outcomes[i].where);
        AddValueJson(record, plan.values[i].second);
        record["outcome"] = OutcomeKey(outcomes[i].outcome);
        record["reason"] =
            IsFailure(outcomes[i].outcome) ? Json(outcomes[i].reason) : Json(nullptr);
        if (outcomes[i].outcome == Outcome::kReplaced) {
          Json previous = Json::object();
          AddValueJson(previous, outcomes[i].previous);
          record["previous"] = std::move(previous);
        }
        values.push_back(std::move(record));
      }
      Json doc = JsonHead("undo");
      doc["file"] = path;
      doc["values"] = std::move(values);
      doc["exit_code"] = r.exit_code;
      r.out = JsonText(doc);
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
      return run.Fail(o, Printable(parsed.error));
    case Action::kRun:
      break;
  }
  if (o.command == "status") return run.Status(o);
  if (o.command == "fix") return run.Fix(o);
  return run.Undo(o);
}

CliResult OutOfMemory(const std::vector<std::string>& args, CliLanguage language) {
  // No memory to spare: only the words of the line, and texts that are already there.
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    if (a == "es") language = CliLanguage::kSpanish;
    if (a == "en") language = CliLanguage::kEnglish;
  }
  const char* message = TextsFor(language).out_of_memory;
  CliResult r{kExitError, {}, std::string("quillmar-cli: ") + message + "\n"};
  if (json)
    r.out = std::string("{\n  \"tool\": \"quillmar-cli\",\n  \"error\": \"") + message +
            "\",\n  \"exit_code\": 2\n}\n";
  return r;
}

}  // namespace qm
