#include "cli/cli.h"

#include <algorithm>
#include <cstdio>

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/policy_files.h"
#include "platform/text_util.h"
#include "policy/blockers.h"
#include "policy/local_policy.h"
#include "policy/locations.h"
#include "policy/pol_cleanup.h"
#include "policy/reg_file.h"
#include "policy/undo.h"
#include "policy/user_hive.h"
#include "policy/user_view.h"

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

// Whose values a part of the run reads and changes: the registry as it is (the machine's values
// and, unless --user chose otherwise, the current user's), or one user's hive, reached through a
// view that shows it as HKEY_CURRENT_USER.
struct Scope {
  bool machine = true;             // the HKEY_LOCAL_MACHINE locations
  bool user = true;                // the HKEY_CURRENT_USER locations
  std::optional<Profile> profile;  // a user chosen with --user
  std::unique_ptr<UserHive> hive;
  std::unique_ptr<UserRegistryView> view;
  RegistryAccess* registry = nullptr;
  std::string error;       // the user's hive could not be reached
  bool skipped = false;    // undo: a user of the backup that --user did not choose
  bool from_file = false;  // the user's hive file was loaded for this run
  std::vector<LocationState> states;
  std::vector<Blocker> blockers;           // what else keeps a feature from starting
  std::vector<PolicyFileState> pol_files;  // the local Group Policy files of its roots

  // The blockers of this scope's roots among those found through its registry.
  void KeepBlockers(std::vector<Blocker> found) {
    for (Blocker& b : found)
      if ((b.name.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0) ? machine : user)
        blockers.push_back(std::move(b));
  }

  bool Wants(const PolicyLocation& loc) const {
    return loc.root == "HKEY_LOCAL_MACHINE" ? machine : user;
  }
  std::vector<const PolicyLocation*> Filter(const std::vector<const PolicyLocation*>& all) const {
    std::vector<const PolicyLocation*> wanted;
    for (const PolicyLocation* loc : all)
      if (Wants(*loc)) wanted.push_back(loc);
    return wanted;
  }
  // How a value of this scope is named in a backup and in messages.
  std::string BackupKey(const PolicyLocation& loc) const {
    const std::string key = loc.root + "\\" + loc.key;
    return profile && loc.root == "HKEY_CURRENT_USER" ? UserBackupName(key, profile->sid) : key;
  }
};

// An entry of a local Group Policy file that sets one of our places.
struct PolSetting {
  const PolicyFileState* file;
  const PolEntry* entry;
  std::vector<int> features;
  bool disables;
};

// The entries of the scope's files that set a place of this feature.
std::vector<PolSetting> PolSettings(const Scope& scope, int feature) {
  std::vector<PolSetting> found;
  for (const PolicyFileState& f : scope.pol_files) {
    if (!f.entries) continue;
    for (const PolEntry& e : *f.entries) {
      std::vector<int> features = PolEntryFeatures(e, f.which.scope);
      if (std::find(features.begin(), features.end(), feature) == features.end()) continue;
      found.push_back({&f, &e, std::move(features), PolEntryDisables(e, f.which.scope)});
    }
  }
  return found;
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

  // Writes what the registry keeps in memory (offline hives); the reason when it could not.
  std::string Commit(RegistryAccess& registry) {
    if (!env_.commit) return {};
    try {
      env_.commit(registry);
      return {};
    } catch (const RegistryError& e) {
      return e.what();
    }
  }

  // The writers that likely put a value back: a local Group Policy file that set it before the
  // fix (the scope's own, or one shared by every user), the domain's Group Policy, a program.
  std::string LikelyWriters(const PolicyLocation& loc, const Scope& scope,
                            const std::vector<Scope>& scopes) const {
    std::string writers = t_.writer_program;
    if (!env_.domain.empty() && UnderPolicyTree(loc.key))
      writers = FormatText(t_.writer_policy, {env_.domain}) + ", " + writers;
    std::string files;
    for (const Scope& other : scopes)
      for (const PolicyFileState& f : other.pol_files) {
        if ((&other != &scope && !f.which.sid.empty()) || !f.entries) continue;
        if (std::any_of(f.entries->begin(), f.entries->end(), [&](const PolEntry& e) {
              return PolEntryLocation(e, f.which.scope) == &loc;
            }))
          files += FormatText(t_.writer_local_policy, {Printable(f.path)}) + ", ";
      }
    return files + writers;
  }

  // The local Group Policy files of a scope: without --user the machine's, the one every user
  // gets and the current user's own; with it, the first two once with the machine's values and
  // each chosen user's own with that user.
  void ReadPolicyFiles(Scope& scope) const {
    if (!env_.system_file || !scope.registry) return;
    std::vector<LocalPolicyFile> files;
    if (scope.machine) {
      files.push_back({PolScope::kMachine, {}});
      files.push_back({PolScope::kUser, {}});
    }
    const std::string sid = scope.profile ? scope.profile->sid : env_.current_sid;
    if (scope.user && !sid.empty()) files.push_back({PolScope::kUser, sid});
    for (const LocalPolicyFile& which : files)
      scope.pol_files.push_back(ReadPolicyFile(env_, t_, which));
  }

  std::string SelectionMessage(const CliOptions& o, const UserSelection& u) const {
    const bool es = lang_ == CliLanguage::kSpanish;
    std::string what;
    switch (u.problem) {
      case SelectionProblem::kNone:
        return {};
      case SelectionProblem::kEmptyWord:
        what =
            es ? "indique current, all, un nombre o un SID" : "give current, all, a name or a SID";
        break;
      case SelectionProblem::kNoCurrentUser:
      case SelectionProblem::kCurrentNotListed:
        what = es ? "el usuario actual no tiene perfil en este equipo"
                  : "the current user has no profile on this computer";
        break;
      case SelectionProblem::kNoPeople:
        what = es ? "ninguna persona tiene perfil en este equipo"
                  : "no person has a profile on this computer";
        break;
      case SelectionProblem::kUnknownSid:
      case SelectionProblem::kUnknownName:
        what = es ? "no hay tal perfil en este equipo" : "no such profile on this computer";
        break;
      case SelectionProblem::kAmbiguousName: {
        what = es ? "varios perfiles tienen ese nombre; indique su SID:"
                  : "several profiles have that name; give the SID:";
        for (const Profile& p : u.matches) what += " " + p.sid;
        break;
      }
      case SelectionProblem::kSkippedProfile:
        what = es ? "la entrada de ese perfil en ProfileList está dañada"
                  : "that profile's ProfileList entry is damaged";
        break;
    }
    return FormatText(t_.user_problem, {Printable(*o.user), what});
  }

  // The scopes of a run. Without --user: the registry as it is, all in one. With it: the
  // machine's values once, then each chosen user's, their hives loaded where Windows has not.
  bool Scopes(const CliOptions& o, RegistryAccess& registry, std::vector<Scope>* scopes,
              CliResult* failure) {
    if (!o.user) {
      Scope all;
      all.registry = &registry;
      scopes->push_back(std::move(all));
      return true;
    }
    UserSelection chosen;
    try {
      chosen = SelectUsers(ReadProfiles(registry, env_.profile_lookups), *o.user, env_.current_sid);
    } catch (const RegistryError& e) {
      *failure = Fail(o, FormatText(t_.user_problem, {Printable(*o.user), e.reason()}));
      return false;
    }
    if (!chosen.ok()) {
      *failure = Fail(o, SelectionMessage(o, chosen));
      return false;
    }
    Scope machine;
    machine.user = false;
    machine.registry = &registry;
    scopes->push_back(std::move(machine));
    for (const Profile& p : chosen.profiles) {
      Scope user;
      user.machine = false;
      user.profile = p;
      // What it is said to be when it cannot be reached: a hive Windows did not have loaded was
      // to be loaded from its file.
      user.from_file = !p.loaded;
      try {
        user.hive = std::make_unique<UserHive>(registry, p, left_loaded_);
        user.from_file = user.hive->ours();
        user.view = std::make_unique<UserRegistryView>(registry, *user.hive);
        user.registry = user.view.get();
      } catch (const RegistryError& e) {
        user.error = e.reason();
      }
      scopes->push_back(std::move(user));
    }
    return true;
  }

  // Unloads the hives this run loaded; a hive that stays loaded is said loudly, and the run's
  // exit status becomes 2.
  void ReleaseHives(std::vector<Scope>& scopes, CliResult& r) {
    for (Scope& scope : scopes)
      if (scope.hive) (void)scope.hive->Release();
    for (const HiveUnloadFailure& f : left_loaded_) {
      r.err +=
          "quillmar-cli: " + FormatText(t_.left_loaded, {f.hive, f.name, f.error.reason()}) + "\n";
      r.exit_code = kExitError;
    }
  }

  Json UserJson(const Scope& scope) const {
    if (scope.profile)
      return {{"sid", scope.profile->sid},
              {"name", scope.profile->name},
              {"hive", scope.from_file ? "file" : "loaded"}};
    if (!scope.user) return nullptr;
    return {{"sid", env_.current_sid}, {"name", ProcessUserName()}, {"hive", "loaded"}};
  }

  // A blocker's value belongs to the user of the scope when it lies in HKEY_CURRENT_USER.
  Json UserJson(const Scope& scope, const std::string& name) const {
    return name.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0 ? Json(nullptr) : UserJson(scope);
  }

  // A local Group Policy file belongs to the user of the scope when it is that user's own
  // (GroupPolicyUsers\<SID>); the machine's and the one for every user belong to nobody.
  Json UserJson(const Scope& scope, const LocalPolicyFile& which) const {
    return which.sid.empty() ? Json(nullptr) : UserJson(scope);
  }

  static const char* BlockerKindKey(BlockerKind k) {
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
    }
    return "debugger";
  }

  static const char* BlockerActionKey(BlockerAction a) {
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

  Json BlockerJson(const Blocker& b) const {
    Json record = {{"kind", BlockerKindKey(b.kind)},
                   {"features", b.features},
                   {"name", b.name},
                   {"detail", b.detail},
                   {"action", BlockerActionKey(b.action)}};
    AddValueJson(record, b.value);
    record["twin"] = b.twin.empty() ? Json(nullptr) : Json(b.twin);
    record["error"] = b.error ? Json(b.error->reason()) : Json(nullptr);
    return record;
  }

  std::string BlockerLine(const Blocker& b) const {
    const char* const kinds[] = {t_.kind_debugger, t_.kind_disallow_run, t_.kind_restrict_run,
                                 t_.kind_association, t_.kind_user_association};
    std::string line = std::string(kinds[static_cast<int>(b.kind)]) + ": " + Printable(b.name);
    if (b.value) line += " = " + DataText(*b.value);
    if (b.error) line += " (" + FormatText(t_.read_failed, {b.error->reason()}) + ")";
    if (!b.features.empty()) {
      std::string names;
      for (int f : b.features) names += (names.empty() ? "" : ", ") + std::to_string(f);
      line += " [" + names + "]";
    }
    line += b.action == BlockerAction::kDelete              ? std::string(" - ") + t_.will_delete
            : b.action == BlockerAction::kWriteWindowsValue ? std::string(" - ") + t_.will_repair
                                                            : std::string(" - ") + t_.kept;
    return line;
  }

  std::string ProcessUserName() const {
    const size_t slash = env_.user.rfind('\\');
    return slash == std::string::npos ? env_.user : env_.user.substr(slash + 1);
  }

  std::string SectionHeading(const Scope& scope) const {
    if (!scope.profile) return std::string(t_.machine_section) + "\n";
    return FormatText(t_.user_section, {scope.profile->name, scope.profile->sid,
                                        scope.from_file ? t_.hive_file : t_.hive_loaded}) +
           "\n";
  }

  // Without --user, run as another account than the one at the console (an administrator's
  // prompt, or SYSTEM under a remote-management agent): the person locked out is elsewhere.
  std::string ConsoleWarning(const CliOptions& o) const {
    if (o.user || env_.console_user.empty()) return {};
    if (!env_.runs_as_system && AsciiLower(env_.console_user) == AsciiLower(env_.user)) return {};
    return FormatText(t_.console_warning, {env_.user, env_.console_user});
  }

  void AddConsoleWarning(Json& doc, const std::string& warning) const {
    doc["console_user"] = env_.console_user.empty() ? Json(nullptr) : Json(env_.console_user);
    doc["console_user_warning"] = !warning.empty();
  }

  CliResult Status(const CliOptions& o) {
    CliResult r;
    auto registry = Open(o, &r);
    if (!registry) return r;
    std::vector<Scope> scopes;
    if (!Scopes(o, *registry, &scopes, &r)) return r;
    bool any_error = false;
    int disabled = 0;
    std::string text;
    std::vector<LocationState> everything;
    Json features = Json::array();
    std::vector<int> all_features;
    for (int f = 1; f <= 12; ++f) all_features.push_back(f);
    for (Scope& scope : scopes) {
      if (!scope.registry) continue;
      scope.states = ReadLocations(*scope.registry, scope.Filter(AllLocations()));
      scope.KeepBlockers(FindBlockers(*scope.registry, all_features));
      ReadPolicyFiles(scope);
    }
    for (int feature = 1; feature <= 12; ++feature) {
      bool blocked = false;
      Json records = Json::array();
      for (const Scope& scope : scopes) {
        for (const LocationState& s : scope.states) {
          if (s.where->feature != feature) continue;
          blocked = blocked || s.blocks();
          Json record = LocationJson(*s.where);
          record["user"] = UserJson(scope);
          AddValueJson(record, s.value);
          record["disables"] = s.disables();
          record["verdict"] = VerdictKey(s.verdict());
          record["preference"] = s.where->preference;
          record["error"] = s.error ? Json(s.error->reason()) : Json(nullptr);
          records.push_back(std::move(record));
        }
      }
      Json blocked_by = Json::array();
      for (const Scope& scope : scopes)
        for (const Blocker& b : scope.blockers) {
          if (std::find(b.features.begin(), b.features.end(), feature) == b.features.end())
            continue;
          blocked = blocked || b.planned();
          Json record = BlockerJson(b);
          record["user"] = UserJson(scope, b.name);
          blocked_by.push_back(std::move(record));
        }
      // Set by a local Group Policy file: written again at every refresh.
      Json set_by_files = Json::array();
      for (const Scope& scope : scopes)
        for (const PolSetting& p : PolSettings(scope, feature)) {
          blocked = blocked || p.disables;
          Json record = PolEntryJson(*p.file, *p.entry, p.features);
          record["disables"] = p.disables;
          record["user"] = UserJson(scope, p.file->which);
          set_by_files.push_back(std::move(record));
        }
      if (blocked) ++disabled;
      features.push_back({{"number", feature},
                          {"name", kPolicyFeatures[feature - 1].short_name},
                          {"title", FeatureTitle(feature, lang_)},
                          {"disabled", blocked},
                          {"locations", std::move(records)},
                          {"blockers", std::move(blocked_by)},
                          {"group_policy_entries", std::move(set_by_files)}});
    }
    Json users = Json::array();
    Json policy_files = Json::array();
    for (const Scope& scope : scopes) {
      for (const PolicyFileState& f : scope.pol_files) {
        Json record = PolFileJson(f);
        record["user"] = UserJson(scope, f.which);
        policy_files.push_back(std::move(record));
      }
      if (o.user) text += SectionHeading(scope);
      if (!scope.error.empty()) {
        any_error = true;
        text += "    " + FormatText(t_.user_unreachable, {scope.error}) + "\n";
      }
      if (scope.profile) {
        Json u = UserJson(scope);
        u["error"] = scope.error.empty() ? Json(nullptr) : Json(scope.error);
        users.push_back(std::move(u));
      }
      everything.insert(everything.end(), scope.states.begin(), scope.states.end());
      for (int feature = 1; feature <= 12; ++feature) {
        bool blocked = false, surely = false, any = false;
        std::string lines;
        for (const LocationState& s : scope.states) {
          if (s.where->feature != feature) continue;
          any = true;
          blocked = blocked || s.blocks();
          surely = surely || s.disables();
          any_error = any_error || s.error.has_value();
          lines += std::string("    ") + (s.blocks() ? "* " : "  ") + ShortName(*s.where) +
                   (s.where->in_window() ? std::string(" [") + t_.window_value + "]" : "") + ": " +
                   StateText(s) + "\n";
        }
        for (const PolSetting& p : PolSettings(scope, feature)) {
          any = true;
          blocked = blocked || p.disables;
          surely = surely || p.disables;
          lines += std::string("    ") + (p.disables ? "* " : "  ") +
                   PolEntryName(*p.file, *p.entry) + " = " +
                   DataText(RegValue{p.entry->type, p.entry->data}) + ": " +
                   FormatText(t_.pol_set_by, {Printable(p.file->path)}) + "\n";
        }
        if (!any) continue;
        const char* verdict = surely ? t_.disabled : blocked ? t_.may_be_disabled : t_.not_disabled;
        text += FeatureHeading(feature, lang_) + ": " + verdict + "\n" + lines;
      }
      if (!scope.blockers.empty()) text += std::string(t_.blockers_heading) + "\n";
      for (const Blocker& b : scope.blockers) {
        any_error = any_error || b.error.has_value();
        text += "    " + std::string(b.planned() ? "* " : "  ") + BlockerLine(b) + "\n";
      }
      // A damaged or unreadable file is said and left alone; the rest of the report stands.
      for (const PolicyFileState& f : scope.pol_files) {
        if (f.error.empty()) continue;
        any_error = true;
        text += "    " + FormatText(t_.pol_file_problem, {Printable(f.path), f.error}) + "\n";
      }
    }
    ReleaseHives(scopes, r);
    r.exit_code = any_error || !left_loaded_.empty() ? kExitError
                  : disabled > 0                     ? kExitDisabled
                                                     : kExitClear;
    const std::string warning = GroupPolicyWarning(everything);
    const std::string console = ConsoleWarning(o);
    if (o.json) {
      Json doc = JsonHead("status");
      AddGroupPolicy(doc, warning);
      AddConsoleWarning(doc, console);
      if (o.user) doc["users"] = std::move(users);
      doc["disabled_features"] = disabled;
      doc["features"] = std::move(features);
      doc["group_policy_files"] = std::move(policy_files);
      doc["exit_code"] = r.exit_code;
      r.out = JsonText(doc);
    } else {
      r.out = text + "\n" +
              (disabled > 0 ? FormatText(t_.summary_disabled, {std::to_string(disabled)})
                            : std::string(t_.summary_clear)) +
              "\n";
      if (!warning.empty()) r.out += warning + "\n";
      if (!console.empty()) r.out += console + "\n";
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
  // name is taken, even by a run in the same second). Never over an existing file. Its bytes
  // depend on its path, which names the copies of the Group Policy files beside it.
  std::optional<CliResult> WriteBackup(
      const CliOptions& o, const std::function<std::vector<uint8_t>(const std::string&)>& bytes,
      std::string* path, std::string* note) {
    std::string error;
    if (o.backup) {
      *path = env_.absolute_path(*o.backup);
      switch (env_.write_new_file(*path, bytes(*path), &error)) {
        case NewFileResult::kWritten:
          return std::nullopt;
        case NewFileResult::kExists:
          return Fail(o, FormatText(t_.backup_exists, {Printable(*path)}));
        case NewFileResult::kFailed:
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
      const NewFileResult written = env_.write_new_file(*path, bytes(*path), &error);
      if (written == NewFileResult::kWritten) return std::nullopt;
      if (written == NewFileResult::kFailed)
        return Fail(o, FormatText(t_.backup_failed, {Printable(error)}));
    }
    return Fail(o, FormatText(t_.backup_exists, {Printable(base + "-999.reg")}));
  }

  // Copies each Group Policy file the fix will change beside the backup, as a new file; a copy
  // that cannot be written stops the fix before any change.
  std::optional<CliResult> CopyPolicyFiles(const CliOptions& o, const std::string& backup_path,
                                           std::vector<Scope>& scopes) {
    for (Scope& scope : scopes)
      for (PolicyFileState& f : scope.pol_files) {
        if (!f.planned()) continue;
        f.copy = PolCopyPath(backup_path, f.which);
        std::string error;
        switch (env_.write_new_file(f.copy, f.bytes, &error)) {
          case NewFileResult::kWritten:
            break;
          case NewFileResult::kExists:
            return Fail(o, FormatText(t_.pol_copy_exists, {Printable(f.copy)}));
          case NewFileResult::kFailed:
            return Fail(o, FormatText(t_.pol_copy_failed, {Printable(f.copy), Printable(error)}));
        }
      }
    return std::nullopt;
  }

  // With --deep: writes each Group Policy file without the entries that go (a dry run only
  // says so); a file that could not be read is a failure, and one that cannot be copied first
  // (--no-backup) is left as it is, also a failure: the fix is not complete.
  void CleanPolicyFiles(const CliOptions& o, std::vector<Scope>& scopes) {
    if (!o.deep) return;
    for (Scope& scope : scopes)
      for (PolicyFileState& f : scope.pol_files) {
        std::string error;
        if (!f.error.empty()) {
          f.outcome = "failed";
          f.outcome_text = FormatText(t_.pol_failed, {f.error});
          f.failed = true;
        } else if (!f.planned()) {
          continue;
        } else if (o.dry_run) {
          f.outcome = OutcomeKey(Outcome::kWouldClear);
          f.outcome_text = t_.pol_would_remove;
        } else if (o.no_backup) {
          f.outcome = "kept";
          f.outcome_text = t_.pol_needs_backup;
          f.failed = true;
        } else if (!env_.write_file(f.path, WriteRegistryPol(f.cleanup.kept), &error)) {
          f.outcome = OutcomeKey(Outcome::kFailed);
          f.outcome_text = FormatText(t_.pol_failed, {Printable(error)});
          f.failed = true;
        } else {
          f.outcome = OutcomeKey(Outcome::kCleared);
          f.outcome_text = FormatText(t_.pol_removed, {Printable(f.copy)});
        }
      }
  }

  // The files a fix or undo did something with (or failed to), each with the entries that go.
  std::string PolicyFilesText(const std::vector<const PolicyFileState*>& files) const {
    std::string text;
    for (const PolicyFileState* f : files) {
      if (f->outcome.empty()) continue;
      text += "    " + Printable(f->path) + ": " + f->outcome_text + "\n";
      for (const PolRemoval& e : f->cleanup.removed) {
        std::string numbers;
        for (int n : e.features) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
        text += "        " + PolEntryName(*f, e.entry) + " = " +
                DataText(RegValue{e.entry.type, e.entry.data}) + " [" + numbers + "]\n";
      }
    }
    return text.empty() ? text : t_.pol_heading + std::string("\n") + text;
  }
  std::string PolicyFilesText(const std::vector<Scope>& scopes) const {
    std::vector<const PolicyFileState*> files;
    for (const Scope& scope : scopes)
      for (const PolicyFileState& f : scope.pol_files) files.push_back(&f);
    return PolicyFilesText(files);
  }

  // Puts back a Group Policy file from its copy beside the backup: only a copy that reads as a
  // sound file, written as every file is.
  void RestorePolicyFile(PolicyFileState& f) {
    const auto failed = [&f](std::string text) {
      f.outcome = OutcomeKey(Outcome::kFailed);
      f.outcome_text = std::move(text);
      f.failed = true;
    };
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = env_.read_file(f.copy, &error);
    if (!bytes) return failed(FormatText(t_.pol_failed, {Printable(error)}));
    PolError damage{};
    if (!ReadRegistryPol(*bytes, &damage))
      return failed(
          FormatText(t_.pol_copy_damaged, {Printable(f.copy), PolDamageText(damage, t_)}));
    // The folder of a user's own file may have gone since the fix.
    std::string folder_error;
    (void)env_.make_folders(FolderOf(f.path), &folder_error);
    if (!env_.write_file(f.path, *bytes, &error))
      return failed(FormatText(t_.pol_failed, {Printable(error)}));
    f.outcome = OutcomeKey(Outcome::kRestored);
    f.outcome_text = FormatText(t_.pol_restored, {Printable(f.copy)});
  }

  CliResult Fix(const CliOptions& o) {
    CliResult r;
    if (o.backup && o.no_backup) return Fail(o, t_.backup_conflict);
    std::vector<int> features = o.features;
    if (features.empty())
      for (int f = 1; f <= 12; ++f) features.push_back(f);
    auto registry = Open(o, &r);
    if (!registry) return r;
    std::vector<Scope> scopes;
    if (!Scopes(o, *registry, &scopes, &r)) return r;
    std::vector<LocationState> everything;
    std::vector<RegFileEntry> backup;
    for (Scope& scope : scopes) {
      if (!scope.registry) continue;
      scope.states = ReadLocations(*scope.registry, scope.Filter(PlanFix(features, o.deep)));
      everything.insert(everything.end(), scope.states.begin(), scope.states.end());
      for (const LocationState& s : scope.states)
        if (s.value) backup.push_back({scope.BackupKey(*s.where), s.where->value, *s.value});
      // What else keeps these features from starting: cleared too with --deep.
      if (o.deep) scope.KeepBlockers(FindBlockers(*scope.registry, features));
      // The local Group Policy files: read to name them when a value comes back; with --deep
      // their entries that set these features' places are taken out.
      ReadPolicyFiles(scope);
      if (o.deep)
        for (PolicyFileState& f : scope.pol_files)
          if (f.entries) f.cleanup = CleanRegistryPol(*f.entries, f.which.scope, features);
      for (RegFileEntry& e : BlockerBackupEntries(scope.blockers)) {
        if (scope.profile) e.key = UserBackupName(e.key, scope.profile->sid);
        backup.push_back(std::move(e));
      }
    }
    const std::string warning = GroupPolicyWarning(everything);

    if (auto failure = CheckLog(o)) {
      ReleaseHives(scopes, *failure);
      return *failure;
    }
    std::optional<std::string> backup_path;
    std::string backup_note;
    // The backup's comments say which copy beside it holds which Group Policy file.
    const auto backup_bytes = [&backup, &scopes](const std::string& path) {
      std::vector<std::string> comments;
      for (const Scope& scope : scopes)
        for (const PolicyFileState& f : scope.pol_files) {
          if (!f.planned()) continue;
          if (comments.empty()) comments.push_back(PolCopyHeading());
          comments.push_back(
              PolCopyLine({f.which, FileNameOf(PolCopyPath(path, f.which)), f.path}));
        }
      return WriteRegFile(backup, comments);
    };
    // One outcome per state of every scope, in the scopes' order.
    std::vector<ValueOutcome> outcomes;
    struct BlockerDone {
      const Scope* scope;
      const Blocker* blocker;
      Outcome outcome;
      std::string reason;
    };
    std::vector<BlockerDone> blocker_outcomes;
    if (o.dry_run) {
      for (const Scope& scope : scopes)
        for (const LocationState& s : scope.states)
          outcomes.push_back(
              s.error
                  ? Judged(Refused(s.where, *s.error))
                  : ValueOutcome{
                        s.where, s.value ? Outcome::kWouldClear : Outcome::kWasNotThere, {}, {}, {}});
    } else {
      if (!o.no_backup) {
        std::string path;
        if (auto failure = WriteBackup(o, backup_bytes, &path, &backup_note)) {
          ReleaseHives(scopes, *failure);
          return *failure;
        }
        backup_path = path;
        if (auto failure = CopyPolicyFiles(o, path, scopes)) {
          ReleaseHives(scopes, *failure);
          return *failure;
        }
      }
      // The files first: a Group Policy refresh in the middle of the fix then has nothing of
      // ours left to write back.
      CleanPolicyFiles(o, scopes);
      for (const Scope& scope : scopes)
        if (scope.registry)
          for (ValueOutcome& v : ApplyFix(*scope.registry, scope.states))
            outcomes.push_back(Judged(std::move(v)));
      for (Scope& scope : scopes)
        if (scope.registry)
          for (const BlockerOutcome& b : ApplyBlockerFix(*scope.registry, scope.blockers)) {
            ValueOutcome judged = Judged({nullptr, b.outcome, b.reason, std::nullopt, {}});
            blocker_outcomes.push_back({&scope, b.blocker, judged.outcome, judged.reason});
          }
    }
    if (o.dry_run) {
      for (Scope& scope : scopes)
        for (const Blocker& b : scope.blockers)
          if (b.planned()) blocker_outcomes.push_back({&scope, &b, Outcome::kWouldClear, {}});
      CleanPolicyFiles(o, scopes);
    }

    // A program still running, or Group Policy, may write a value back within moments: look
    // again after a while at every value that is now clear.
    std::vector<bool> came_back(outcomes.size(), false);
    int returned = 0;
    if (!o.dry_run && o.settle > 0) {
      env_.sleep(o.settle);
      size_t i = 0;
      for (const Scope& scope : scopes) {
        for (size_t k = 0; k < scope.states.size(); ++k, ++i) {
          if (IsFailure(outcomes[i].outcome)) continue;
          try {
            came_back[i] = scope.registry->ReadValue(outcomes[i].where->FullName()).has_value();
          } catch (const RegistryError&) {
            // Unreadable now: nothing is known to have come back.
          }
          returned += came_back[i] ? 1 : 0;
        }
      }
    }

    std::string commit_error;
    if (!o.dry_run) commit_error = Commit(*registry);

    std::vector<LogLine> log_lines;
    {
      size_t i = 0;
      for (const Scope& scope : scopes) {
        for (const LocationState& s : scope.states) {
          const ValueOutcome& v = outcomes[i];
          if (!o.dry_run && v.outcome != Outcome::kWasNotThere)
            log_lines.push_back(
                {scope.BackupKey(*s.where) + "\\" + s.where->value,
                 s.value ? DataText(*s.value) : "(none)",
                 IsFailure(v.outcome) ? "(unchanged)" : "(none)",
                 std::string(OutcomeKey(v.outcome)) + (came_back[i] ? ", came back" : "")});
          ++i;
        }
      }
    }
    for (const BlockerDone& b : blocker_outcomes) {
      if (o.dry_run) break;
      const std::string name = b.scope->profile
                                   ? UserBackupName(b.blocker->name, b.scope->profile->sid)
                                   : b.blocker->name;
      log_lines.push_back({name, b.blocker->value ? DataText(*b.blocker->value) : "(none)",
                           IsFailure(b.outcome)       ? "(unchanged)"
                           : b.blocker->windows_value ? DataText(*b.blocker->windows_value)
                                                      : "(none)",
                           OutcomeKey(b.outcome)});
    }
    for (const Scope& scope : scopes)
      for (const PolicyFileState& f : scope.pol_files)
        if (!o.dry_run && f.planned() && (f.outcome == "cleared" || f.outcome == "failed"))
          log_lines.push_back(
              {f.path, std::to_string(f.entries->size()) + " entries",
               f.failed ? "(unchanged)" : std::to_string(f.cleanup.kept.size()) + " entries",
               f.outcome});
    const std::string log_error = AppendLog(o, log_lines);
    ReleaseHives(scopes, r);

    const bool unreachable =
        std::any_of(scopes.begin(), scopes.end(), [](const Scope& s) { return !s.error.empty(); });
    if (!commit_error.empty()) r.err += "quillmar-cli: " + Printable(commit_error) + "\n";
    const bool blocker_failed =
        std::any_of(blocker_outcomes.begin(), blocker_outcomes.end(),
                    [](const BlockerDone& b) { return IsFailure(b.outcome); });
    bool policy_file_failed = false;
    for (const Scope& scope : scopes)
      for (const PolicyFileState& f : scope.pol_files) policy_file_failed |= f.failed;
    const bool failed = AnyFailure(outcomes) || !log_error.empty() || unreachable ||
                        !left_loaded_.empty() || !commit_error.empty() || blocker_failed ||
                        policy_file_failed;
    r.exit_code = failed ? kExitError : returned > 0 ? kExitCameBack : kExitClear;
    if (!log_error.empty())
      r.err += "quillmar-cli: " + FormatText(t_.log_failed, {Printable(log_error)}) + "\n";
    const std::string console = ConsoleWarning(o);
    if (o.json) {
      Json values = Json::array();
      Json users = Json::array();
      size_t i = 0;
      for (const Scope& scope : scopes) {
        if (scope.profile) {
          Json u = UserJson(scope);
          u["error"] = scope.error.empty() ? Json(nullptr) : Json(scope.error);
          users.push_back(std::move(u));
        }
        for (const LocationState& s : scope.states) {
          Json record = LocationJson(*s.where);
          record["user"] = UserJson(scope);
          AddValueJson(record, s.value);
          record["disabled"] = s.blocks();
          record["outcome"] = OutcomeKey(outcomes[i].outcome);
          record["reason"] =
              IsFailure(outcomes[i].outcome) ? Json(outcomes[i].reason) : Json(nullptr);
          record["came_back"] = static_cast<bool>(came_back[i]);
          if (came_back[i]) record["likely_writers"] = LikelyWriters(*s.where, scope, scopes);
          values.push_back(std::move(record));
          ++i;
        }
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
      AddConsoleWarning(doc, console);
      if (o.user) doc["users"] = std::move(users);
      doc["settle"] = o.dry_run ? 0 : o.settle;
      doc["came_back"] = returned;
      doc["values"] = std::move(values);
      Json blockers = Json::array();
      for (const BlockerDone& b : blocker_outcomes) {
        Json record = BlockerJson(*b.blocker);
        record["user"] = UserJson(*b.scope, b.blocker->name);
        record["outcome"] = OutcomeKey(b.outcome);
        record["reason"] = IsFailure(b.outcome) ? Json(b.reason) : Json(nullptr);
        blockers.push_back(std::move(record));
      }
      doc["blockers"] = std::move(blockers);
      Json policy_files = Json::array();
      for (const Scope& scope : scopes)
        for (const PolicyFileState& f : scope.pol_files) {
          if (f.outcome.empty()) continue;
          Json record = PolFileJson(f);
          record["user"] = UserJson(scope, f.which);
          record["copy"] = f.copy.empty() ? Json(nullptr) : Json(f.copy);
          record["outcome"] = f.outcome;
          record["reason"] = f.failed ? Json(f.outcome_text) : Json(nullptr);
          Json removed = Json::array();
          for (const PolRemoval& e : f.cleanup.removed)
            removed.push_back(PolEntryJson(f, e.entry, e.features));
          record["removed"] = std::move(removed);
          policy_files.push_back(std::move(record));
        }
      doc["group_policy_files"] = std::move(policy_files);
      doc["exit_code"] = r.exit_code;
      r.out = JsonText(doc);
      return r;
    }
    if (!backup_note.empty()) r.out += backup_note + "\n";
    if (backup_path) r.out += FormatText(t_.backup_written, {Printable(*backup_path)}) + "\n";
    if (o.no_backup && !o.dry_run) r.out += std::string(t_.no_backup) + "\n";
    size_t i = 0;
    for (const Scope& scope : scopes) {
      if (o.user) r.out += SectionHeading(scope);
      if (!scope.error.empty())
        r.out += "    " + FormatText(t_.user_unreachable, {scope.error}) + "\n";
      int feature = 0;
      for (size_t k = 0; k < scope.states.size(); ++k, ++i) {
        const ValueOutcome& v = outcomes[i];
        if (v.where->feature != feature) {
          feature = v.where->feature;
          r.out += FeatureHeading(feature, lang_) + "\n";
        }
        r.out += "    " + ShortName(*v.where) + ": " + OutcomeText(v, t_);
        if (came_back[i])
          r.out += "; " + FormatText(t_.came_back, {LikelyWriters(*v.where, scope, scopes)});
        r.out += "\n";
      }
    }
    if (!blocker_outcomes.empty()) r.out += std::string(t_.blockers_heading) + "\n";
    for (const BlockerDone& b : blocker_outcomes)
      r.out += "    " + BlockerLine(*b.blocker) + ": " +
               OutcomeText({nullptr, b.outcome, b.reason, std::nullopt, {}}, t_) + "\n";
    r.out += PolicyFilesText(scopes);
    r.out += o.dry_run  ? t_.dry_run
             : failed   ? t_.fix_incomplete
             : returned ? t_.fix_came_back
                        : t_.fix_done;
    r.out += "\n";
    if (!warning.empty()) r.out += warning + "\n";
    if (!console.empty()) r.out += console + "\n";
    return r;
  }

  CliResult Undo(const CliOptions& o) {
    if (o.operands.size() != 1) return Fail(o, t_.undo_needs_file);
    const std::string path = env_.absolute_path(o.operands[0]);
    std::string error;
    const auto bytes = env_.read_file(path, &error);
    if (!bytes) return Fail(o, Printable(error));
    RegFileError problem{};
    std::vector<std::string> comments;
    const auto entries = ReadRegFile(*bytes, &problem, &comments);
    if (!entries) {
      const char* const what[] = {
          t_.problem_not_unicode, t_.problem_no_header,   t_.problem_bad_key,
          t_.problem_deletion,    t_.problem_outside_key, t_.problem_bad_line,
          t_.problem_bad_data,    t_.problem_duplicate,   t_.problem_too_large};
      return Fail(o, FormatText(t_.not_our_file, {Printable(path), std::to_string(problem.line),
                                                  what[static_cast<int>(problem.problem)]}));
    }
    // The Group Policy files the fix changed, each copied beside the backup.
    std::vector<PolicyFileState> pol_files;
    for (const std::string& c : comments) {
      const PolCopyLineRead read = ReadPolCopyLine(c);
      if (read.bad) return Fail(o, FormatText(t_.pol_bad_record, {Printable(path), Printable(c)}));
      if (!read.record) continue;
      PolicyFileState f;
      f.which = read.record->file;
      f.copy = FolderOf(path) + read.record->copy_name;
      f.path = env_.system_file ? env_.system_file(f.which.BelowSystem32()) : std::string();
      if (f.path.empty())
        return Fail(o, FormatText(t_.pol_bad_record, {Printable(path), Printable(c)}));
      pol_files.push_back(std::move(f));
    }
    // Per-user values of a backup are HKEY_USERS\<SID>\...: each goes back to that user, as
    // that user's HKEY_CURRENT_USER. Groups in the file's order, the registry as it is first.
    struct Group {
      std::string sid;  // empty: the registry as it is
      std::vector<RegFileEntry> entries;
      UndoPlan plan;
    };
    std::vector<Group> groups(1);
    for (const RegFileEntry& e : *entries) {
      const std::optional<UserValueName> user =
          AsciiLower(e.key.substr(0, 11)) == "hkey_users\\" ? CurrentUserName(e.key) : std::nullopt;
      if (AsciiLower(e.key.substr(0, 11)) == "hkey_users\\" && !user)
        return Fail(o, FormatText(t_.outside_locations,
                                  {Printable(path), Printable(e.key + "\\" + e.value)}));
      const std::string sid = user ? user->sid : std::string();
      auto group = std::find_if(groups.begin(), groups.end(), [&sid](const Group& g) {
        return AsciiLower(g.sid) == AsciiLower(sid);
      });
      if (group == groups.end()) group = groups.insert(groups.end(), Group{sid, {}, {}});
      group->entries.push_back(user ? RegFileEntry{user->name, e.value, e.data} : e);
    }
    for (Group& g : groups) {
      g.plan = PlanUndo(g.entries);
      const std::string where = g.sid.empty() ? std::string() : "HKEY_USERS\\" + g.sid + " ";
      if (g.plan.outside)
        return Fail(o, FormatText(t_.outside_locations,
                                  {Printable(path), Printable(where + g.plan.outside->key + "\\" +
                                                              g.plan.outside->value)}));
      if (g.plan.unsupported)
        return Fail(
            o, FormatText(
                   t_.undo_unsupported,
                   {Printable(path),
                    Printable(where + g.plan.unsupported->key + "\\" + g.plan.unsupported->value),
                    TypeName(g.plan.unsupported->data.type) + ", " +
                        std::to_string(g.plan.unsupported->data.data.size()) + " bytes"}));
    }
    if (auto failure = CheckLog(o)) return *failure;
    CliResult r;
    auto registry = Open(o, &r);
    if (!registry) return r;

    // Each user of the file reached through their hive; with --user, only the users it names.
    std::vector<Scope> scopes;
    std::optional<ProfileList> profiles;
    std::optional<UserSelection> chosen;
    for (const Group& g : groups) {
      Scope scope;
      if (g.sid.empty()) {
        scope.registry = registry.get();
        scopes.push_back(std::move(scope));
        continue;
      }
      scope.machine = false;
      try {
        if (!profiles) profiles = ReadProfiles(*registry, env_.profile_lookups);
        if (o.user && !chosen) chosen = SelectUsers(*profiles, *o.user, env_.current_sid);
      } catch (const RegistryError& e) {
        scope.error = e.reason();
      }
      if (chosen && !chosen->ok()) {
        ReleaseHives(scopes, r);
        return Fail(o, SelectionMessage(o, *chosen));
      }
      const auto by_sid = [&g](const Profile& p) { return AsciiLower(p.sid) == AsciiLower(g.sid); };
      if (profiles) {
        const auto found =
            std::find_if(profiles->profiles.begin(), profiles->profiles.end(), by_sid);
        if (found == profiles->profiles.end()) {
          scope.profile = Profile{g.sid, {}, {}, g.sid, {}, KindOfSid(g.sid), false};
          scope.error = FormatText(t_.no_profile_for, {g.sid});
        } else {
          scope.profile = *found;
        }
      }
      if (chosen && std::none_of(chosen->profiles.begin(), chosen->profiles.end(), by_sid)) {
        scopes.push_back(std::move(scope));  // not chosen: left as it is
        scopes.back().registry = nullptr;
        scopes.back().skipped = true;
        continue;
      }
      if (scope.error.empty()) {
        scope.from_file = !scope.profile->loaded;
        try {
          scope.hive = std::make_unique<UserHive>(*registry, *scope.profile, left_loaded_);
          scope.from_file = scope.hive->ours();
          scope.view = std::make_unique<UserRegistryView>(*registry, *scope.hive);
          scope.registry = scope.view.get();
        } catch (const RegistryError& e) {
          scope.error = e.reason();
        }
      }
      scopes.push_back(std::move(scope));
    }
    // With --user, a user's own Group Policy file goes back only for a chosen user.
    const bool user_files =
        std::any_of(pol_files.begin(), pol_files.end(),
                    [](const PolicyFileState& f) { return !f.which.sid.empty(); });
    if (o.user && user_files && !chosen) {
      try {
        if (!profiles) profiles = ReadProfiles(*registry, env_.profile_lookups);
        chosen = SelectUsers(*profiles, *o.user, env_.current_sid);
      } catch (const RegistryError& e) {
        ReleaseHives(scopes, r);
        return Fail(o, FormatText(t_.user_problem, {Printable(*o.user), e.reason()}));
      }
      if (!chosen->ok()) {
        ReleaseHives(scopes, r);
        return Fail(o, SelectionMessage(o, *chosen));
      }
    }

    std::vector<std::vector<ValueOutcome>> outcomes(groups.size());
    // What outcome i of group g wrote, and how it is named: the known locations first, then the
    // blockers' values, as ApplyUndo does them.
    const auto written = [&groups](size_t g, size_t i) -> const RegValue& {
      const UndoPlan& plan = groups[g].plan;
      return i < plan.values.size() ? plan.values[i].second
                                    : plan.others[i - plan.values.size()].data;
    };
    const auto full_name = [&scopes](size_t g, const ValueOutcome& v) {
      if (!v.where)
        return scopes[g].profile ? UserBackupName(v.name, scopes[g].profile->sid) : v.name;
      return scopes[g].BackupKey(*v.where) + "\\" + v.where->value;
    };
    std::vector<LogLine> log_lines;
    bool failed = false;
    for (size_t g = 0; g < groups.size(); ++g) {
      Scope& scope = scopes[g];
      if (scope.skipped) continue;
      if (!scope.registry) {
        failed = true;
        continue;
      }
      for (ValueOutcome& v : ApplyUndo(*scope.registry, groups[g].plan))
        outcomes[g].push_back(Judged(std::move(v)));
      for (size_t i = 0; i < outcomes[g].size(); ++i) {
        const ValueOutcome& v = outcomes[g][i];
        const bool failure = IsFailure(v.outcome);
        failed = failed || failure;
        log_lines.push_back({full_name(g, v),
                             v.previous ? DataText(*v.previous)
                             : failure  ? "?"
                                        : "(none)",
                             failure ? "(unchanged)" : DataText(written(g, i)),
                             OutcomeKey(v.outcome)});
      }
    }
    for (PolicyFileState& f : pol_files) {
      if (o.user && !f.which.sid.empty() &&
          std::none_of(chosen->profiles.begin(), chosen->profiles.end(), [&f](const Profile& p) {
            return AsciiLower(p.sid) == AsciiLower(f.which.sid);
          })) {
        f.outcome = "skipped";
        f.outcome_text = t_.not_chosen;
        continue;
      }
      RestorePolicyFile(f);
      failed = failed || f.failed;
      log_lines.push_back({f.path, "(file)", f.failed ? "(unchanged)" : f.copy, f.outcome});
    }
    const std::string commit_error = Commit(*registry);
    if (!commit_error.empty()) r.err += "quillmar-cli: " + Printable(commit_error) + "\n";
    const std::string log_error = AppendLog(o, log_lines);
    ReleaseHives(scopes, r);
    failed = failed || !log_error.empty() || !left_loaded_.empty() || !commit_error.empty();
    r.exit_code = failed ? kExitError : kExitClear;
    if (!log_error.empty())
      r.err += "quillmar-cli: " + FormatText(t_.log_failed, {Printable(log_error)}) + "\n";
    if (o.json) {
      Json values = Json::array();
      Json users = Json::array();
      for (size_t g = 0; g < groups.size(); ++g) {
        if (scopes[g].profile) {
          Json u = UserJson(scopes[g]);
          u["error"] = scopes[g].error.empty() ? Json(nullptr) : Json(scopes[g].error);
          u["skipped"] = scopes[g].skipped;
          users.push_back(std::move(u));
        }
        for (size_t i = 0; i < outcomes[g].size(); ++i) {
          const ValueOutcome& v = outcomes[g][i];
          Json record = v.where ? LocationJson(*v.where) : Json{{"name", v.name}};
          const std::string& root = v.where ? v.where->root : v.name;
          record["user"] = groups[g].sid.empty() && root.rfind("HKEY_LOCAL_MACHINE", 0) == 0
                               ? Json(nullptr)
                               : UserJson(scopes[g]);
          AddValueJson(record, written(g, i));
          record["outcome"] = OutcomeKey(v.outcome);
          record["reason"] = IsFailure(v.outcome) ? Json(v.reason) : Json(nullptr);
          if (v.outcome == Outcome::kReplaced) {
            Json previous = Json::object();
            AddValueJson(previous, v.previous);
            record["previous"] = std::move(previous);
          }
          values.push_back(std::move(record));
        }
      }
      Json doc = JsonHead("undo");
      doc["file"] = path;
      if (groups.size() > 1) doc["users"] = std::move(users);
      doc["values"] = std::move(values);
      Json policy_files = Json::array();
      for (const PolicyFileState& f : pol_files)
        policy_files.push_back({{"file", f.path},
                                {"which", f.which.Tag()},
                                {"copy", f.copy},
                                {"outcome", f.outcome},
                                {"reason", f.failed ? Json(f.outcome_text) : Json(nullptr)}});
      doc["group_policy_files"] = std::move(policy_files);
      doc["exit_code"] = r.exit_code;
      r.out = JsonText(doc);
      return r;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
      if (!groups[g].sid.empty()) r.out += SectionHeading(scopes[g]);
      if (scopes[g].skipped) r.out += std::string("    ") + t_.not_chosen + "\n";
      if (!scopes[g].error.empty())
        r.out += "    " + FormatText(t_.user_unreachable, {scopes[g].error}) + "\n";
      for (size_t i = 0; i < outcomes[g].size(); ++i)
        r.out += "    " +
                 (outcomes[g][i].where ? ShortName(*outcomes[g][i].where)
                                       : Printable(outcomes[g][i].name)) +
                 " = " + DataText(written(g, i)) + ": " + OutcomeText(outcomes[g][i], t_) + "\n";
    }
    std::vector<const PolicyFileState*> files;
    for (const PolicyFileState& f : pol_files) files.push_back(&f);
    r.out += PolicyFilesText(files);
    r.out += std::string(failed ? t_.undo_incomplete : t_.undo_done) + "\n";
    return r;
  }

 private:
  std::vector<HiveUnloadFailure> left_loaded_;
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
      return {kExitClear, FormatText(t.usage, {kCliVersion}) + env.usage_extra, {}};
    case Action::kVersion:
      return {kExitClear, std::string("quillmar-cli ") + kCliVersion + "\n", {}};
    case Action::kNoCommand:
      return {kExitError, {}, FormatText(t.usage, {kCliVersion})};
    case Action::kError:
      return run.Fail(o, Printable(parsed.error));
    case Action::kRun:
      break;
  }
  CliOptions with_user = o;
  if (!with_user.user && !env.default_user.empty() && env.default_user != "current")
    with_user.user = env.default_user;
  if (o.command == "status") return run.Status(with_user);
  if (o.command == "fix") return run.Fix(with_user);
  return run.Undo(with_user);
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
