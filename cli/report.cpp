/*
 * Builds the report pieces that the commands share, each either as console text worded from run.t
 * or as a JSON record. Blocker kinds and actions become fixed JSON keys through local switch
 * tables, while the text side words them in the chosen language. The UserJson overloads decide
 * whether a record belongs to the scope's user or to the machine, and UserRecord adds the scope's
 * error and temporary profile to it. Each warning builder returns empty text when there is nothing
 * to warn about, and the matching Add function records the same decision as JSON flags.
 */
#include "cli/report.h"

#include <algorithm>
#include <cstdio>

#include "cli/profile_report.h"
#include "platform/text_util.h"

namespace qm {
namespace {

const char* BlockerKindKey(BlockerKind k) {
  switch (k) {
    case BlockerKind::kDebugger:
      return "debugger";
    case BlockerKind::kDisallowRun:
      return "disallow_run";
    case BlockerKind::kRestrictRun:
      return "restrict_run";
    case BlockerKind::kAssociation:
      return "association";
    case BlockerKind::kUserAssociation:
      return "user_association";
    case BlockerKind::kExclusion:
      return "exclusion";
  }
  // Fallback for a value outside the listed cases, so that the JSON always gets a string.
  return "debugger";
}

const char* BlockerActionKey(BlockerAction a) {
  switch (a) {
    case BlockerAction::kDelete:
      return "delete";
    case BlockerAction::kWriteWindowsValue:
      return "write_windows_value";
    case BlockerAction::kKeep:
      return "keep";
  }
  return "keep";
}

}  // namespace

std::string FeatureHeading(int feature, CliLanguage lang) {
  char number[8];
  // "%2d" pads a one-digit number so that the titles line up: 1 gives " 1" and 12 gives "12";
  // snprintf cuts anything longer than the buffer instead of writing past it.
  std::snprintf(number, sizeof number, "%2d", feature);
  return std::string(number) + " " + FeatureTitle(feature, lang);
}

std::string StateText(const RunContext& run, const LocationState& s) {
  // The order matters: a read error comes before absence, and absence before any verdict, so
  // s.value is dereferenced only once it is known to be there.
  if (s.error) return FormatText(run.t.read_failed, {s.error->reason()});
  if (!s.value) return run.t.not_present;
  // A preference location is labelled as such whatever its verdict; otherwise it is disables, then
  // unusual, and everything else reads as does-not-disable.
  const char* verdict = s.where->preference                 ? run.t.preference
                        : s.verdict() == Verdict::kDisables ? run.t.disables
                        : s.verdict() == Verdict::kUnusual  ? run.t.unusual
                                                            : run.t.does_not_disable;
  return DataText(*s.value) + " (" + verdict + ")";
}

std::string SectionHeading(const RunContext& run, const Scope& scope) {
  // A scope with no profile is the machine's section.
  if (!scope.profile) return std::string(run.t.machine_section) + "\n";
  const CliTexts& t = run.t;
  // The first case that holds wins: an unknown profile, then any offline run, then a hive file
  // with an error (not reached), then a hive file, and otherwise a hive loaded in the registry.
  const char* how = scope.unknown                             ? t.no_profile
                    : run.env.offline                         ? t.hive_offline
                    : scope.from_file && !scope.error.empty() ? t.hive_not_reached
                    : scope.from_file                         ? t.hive_file
                                                              : t.hive_loaded;
  std::string text =
      FormatText(t.user_section, {scope.profile->name, scope.profile->sid, how}) + "\n";
  // The temporary-profile line is indented under the heading and added only when there is one.
  if (const std::string temporary = TemporaryProfileText(*scope.profile, t); !temporary.empty())
    text += "    " + temporary + "\n";
  return text;
}

Json UserJson(const RunContext& run, const Scope& scope) {
  // hive is null for an unknown profile, "file" when the hive was read from a file or the run is
  // offline, and "loaded" otherwise.
  if (scope.profile)
    return {{"sid", scope.profile->sid},
            {"name", scope.profile->name},
            {"hive", scope.unknown                        ? Json(nullptr)
                     : scope.from_file || run.env.offline ? Json("file")
                                                          : Json("loaded")}};
  // A scope with no profile but a user is the process's own account, described from the
  // environment; a machine scope gives null.
  if (!scope.user) return nullptr;
  return {{"sid", run.env.current_sid}, {"name", run.ProcessUserName()}, {"hive", "loaded"}};
}

Json UserJson(const RunContext& run, const Scope& scope, const std::string& name) {
  return name.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0 ? Json(nullptr) : UserJson(run, scope);
}

Json UserJson(const RunContext& run, const Scope& scope, const LocalPolicyFile& which) {
  // An empty sid marks a file that belongs to no single user.
  return which.sid.empty() ? Json(nullptr) : UserJson(run, scope);
}

Json UserRecord(const RunContext& run, const Scope& scope) {
  Json u = UserJson(run, scope);
  // For a machine scope UserJson gives null, and indexing a null Json turns it into an object, so
  // the record then holds only these two fields.
  u["error"] = scope.error.empty() ? Json(nullptr) : Json(scope.error);
  // Signed in with a temporary profile: that profile's folder (their own is what was read).
  u["temporary_profile"] = scope.profile && !scope.profile->temporary_folder.empty()
                               ? Json(scope.profile->temporary_folder)
                               : Json(nullptr);
  return u;
}

bool IsNotBlockingAssociation(const Blocker& b) {
  // A blocker counts here only when it blocks no feature and its read did not fail; one with an
  // error is still shown with that error.
  return (b.kind == BlockerKind::kAssociation || b.kind == BlockerKind::kUserAssociation) &&
         b.features.empty() && !b.error;
}

Json BlockerJson(const Blocker& b) {
  Json record = {{"kind", BlockerKindKey(b.kind)},
                 {"features", b.features},
                 {"name", b.name},
                 {"detail", b.detail},
                 {"action", BlockerActionKey(b.action)},
                 {"emptied_keys", b.emptied_keys}};
  AddValueJson(record, b.value);
  record["twin"] = b.twin.empty() ? Json(nullptr) : Json(b.twin);
  record["error"] = b.error ? Json(b.error->reason()) : Json(nullptr);
  return record;
}

std::string BlockerLine(const RunContext& run, const Blocker& b) {
  const CliTexts& t = run.t;
  // Indexed by casting the kind to int, so this array must follow the enumerators of BlockerKind
  // in order.
  const char* const kinds[] = {t.kind_debugger,    t.kind_disallow_run,     t.kind_restrict_run,
                               t.kind_association, t.kind_user_association, t.kind_exclusion};
  std::string line = std::string(kinds[static_cast<int>(b.kind)]) + ": " + Printable(b.name);
  if (b.value) line += " = " + DataText(*b.value);
  if (b.error) line += " (" + FormatText(t.read_failed, {b.error->reason()}) + ")";
  if (!b.features.empty()) {
    std::string names;
    // For example, features {3, 7} add " [3, 7]" to the line.
    for (int f : b.features) names += (names.empty() ? "" : ", ") + std::to_string(f);
    line += " [" + names + "]";
  }
  // An association that blocks nothing is an administrator's choice more often than not; it
  // is changed only when asked for by name.
  if (IsNotBlockingAssociation(b)) return line + " - " + t.not_blocking;
  // A kept blocker says only that it is kept, with nothing about a fix.
  if (b.action == BlockerAction::kKeep) return line + " - " + t.kept;
  // Which fix changes it: fix --deep when it blocks one of the twelve; else only a fix that
  // names its group (the sign-in screen's debuggers), or the word exclusions.
  std::string words;
  if (b.kind == BlockerKind::kExclusion) {
    words = "exclusions";
  } else if (std::none_of(b.features.begin(), b.features.end(),
                          [](int f) { return f <= kFeatureCount; })) {
    for (int f : b.features)
      words += (words.empty() ? "" : " ") + std::string(kPolicyFeatures[f - 1].short_name);
  }
  const bool repair = b.action == BlockerAction::kWriteWindowsValue;
  // With no words, the generic repair or delete text applies; kWriteWindowsValue means the value
  // is written back, and every other action reads as a deletion.
  if (words.empty()) return line + " - " + (repair ? t.will_repair : t.will_delete);
  return line + " - " + FormatText(repair ? t.will_repair_named : t.will_delete_named, {words});
}

std::string ConsoleWarning(const RunContext& run, const CliOptions& o) {
  const CliEnvironment& env = run.env;
  // When SYSTEM took every user, that message takes the place of the console warning.
  if (run.system_took_all) return run.t.system_takes_all;
  // No warning when a user was chosen or when nobody is at the console.
  if (o.user || env.console_user.empty()) return {};
  // Names are compared with ASCII case folded; a run as SYSTEM warns even when the names match.
  if (!env.runs_as_system && AsciiLower(env.console_user) == AsciiLower(env.user)) return {};
  return FormatText(run.t.console_warning, {env.user, env.console_user});
}

void AddConsoleWarning(const RunContext& run, Json& doc, const std::string& warning) {
  doc["console_user"] = run.env.console_user.empty() ? Json(nullptr) : Json(run.env.console_user);
  // False when the system_took_all message was shown instead; every_user_as_system records that
  // case.
  doc["console_user_warning"] = !warning.empty() && !run.system_took_all;
  doc["every_user_as_system"] = run.system_took_all;
}

std::string GroupPolicyWarning(const RunContext& run, const std::vector<LocationState>& states) {
  // Warns only in a domain, and only when a value under the policy tree disables something.
  if (run.env.domain.empty() || !PolicyTreeValueDisables(states)) return {};
  return FormatText(run.t.group_policy, {run.env.domain});
}

void AddGroupPolicy(const RunContext& run, Json& doc, const std::string& warning) {
  // domain is written even when empty, and the flag tells whether the warning was given.
  doc["domain"] = run.env.domain;
  doc["group_policy_warning"] = !warning.empty();
}

std::string PolicyFilesText(const RunContext& run,
                            const std::vector<const PolicyFileState*>& files) {
  std::string text;
  for (const PolicyFileState* f : files) {
    // A file with no outcome was not touched and is not listed.
    if (f->outcome.empty()) continue;
    text += "    " + PolFileLabel(*f, run.t) + ": " + f->outcome_text + "\n";
    for (const PolRemoval& e : f->cleanup.removed) {
      std::string numbers;
      // The features an entry disabled, joined as in "1, 4".
      for (int n : e.features) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
      text += "        " + PolEntryName(*f, e.entry) + " = " +
              DataText(RegValue{e.entry.type, e.entry.data}) + " [" + numbers + "]\n";
    }
  }
  // The heading goes in only when at least one file was listed, so that nothing prints otherwise.
  return text.empty() ? text : run.t.pol_heading + std::string("\n") + text;
}

std::string PolicyFilesText(const RunContext& run, const std::vector<Scope>& scopes) {
  std::vector<const PolicyFileState*> files;
  for (const Scope& scope : scopes)
    for (const PolicyFileState& f : scope.pol_files) files.push_back(&f);
  return PolicyFilesText(run, files);
}

}  // namespace qm
