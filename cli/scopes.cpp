/*
 * Builds and uses the scopes of a run. OpenScopes makes one scope over the registry as it is
 * without --user, or else a machine scope followed by one scope per chosen profile, whose hive
 * ReachUserHive reaches and wraps in a view; ReleaseHives lets those hives go and reports the ones
 * that stayed loaded. Holds, Wants and Filter divide values and locations between machine and user
 * by their root. ReadPolicyFiles fills each scope's Group Policy file list, copying a file an
 * earlier scope read rather than reading it twice, and PolSettings and LikelyWriters search those
 * lists. UnwrittenHive and UnlessWritten turn a change whose hive the commit could not write into
 * a failure.
 */
#include "cli/scopes.h"

#include <algorithm>
#include <functional>

#include "platform/text_util.h"
#include "policy/pol_cleanup.h"

namespace qm {

bool Scope::Holds(const std::string& name) const {
  // A prefix test, so only names beginning "HKEY_LOCAL_MACHINE\" count as the machine's; every
  // other root, HKEY_CURRENT_USER included, counts as the user's.
  return name.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0 ? machine : user;
}

void Scope::KeepBlockers(std::vector<Blocker> found) {
  for (Blocker& b : found)
    if (Holds(b.name)) blockers.push_back(std::move(b));
}

bool Scope::Wants(const PolicyLocation& loc) const {
  return loc.root == "HKEY_LOCAL_MACHINE" ? machine : user;
}

std::vector<const PolicyLocation*> Scope::Filter(
    const std::vector<const PolicyLocation*>& all) const {
  std::vector<const PolicyLocation*> wanted;
  for (const PolicyLocation* loc : all)
    if (Wants(*loc)) wanted.push_back(loc);
  return wanted;
}

std::string Scope::BackupKey(const PolicyLocation& loc) const {
  const std::string key = loc.root + "\\" + loc.key;
  // Only HKEY_CURRENT_USER locations of a chosen profile get the SID, so a machine location is
  // named alike in every scope.
  return profile && loc.root == "HKEY_CURRENT_USER" ? UserBackupName(key, profile->sid) : key;
}

std::string Scope::BackupName(const std::string& name) const {
  // Unlike BackupKey, any name goes through UserBackupName once a profile is set, whatever its
  // root.
  return profile ? UserBackupName(name, profile->sid) : name;
}

const RegistryError* UnwrittenHive(const Scope& scope, const std::string& name,
                                   const std::vector<RegistryError>& unwritten) {
  if (unwritten.empty()) return nullptr;
  std::string inner;
  try {
    // The name is turned into its path inside the real registry so it can be compared with hive
    // names, in lower case; a name the view cannot turn counts as written.
    inner = AsciiLower(scope.view ? scope.view->Inner(name) : name);
  } catch (const RegistryError&) {
    return nullptr;
  }
  for (const RegistryError& hive : unwritten) {
    const std::string key = AsciiLower(hive.value_name());
    // A failure that names no hive stands for every hive.
    if (key.empty() || inner.rfind(key + "\\", 0) == 0) return &hive;
  }
  return nullptr;
}

void UnlessWritten(const Scope& scope, const std::string& name,
                   const std::vector<RegistryError>& unwritten, Outcome* outcome,
                   std::string* reason) {
  // Only outcomes that changed, or would change, something can become kFailed; failures, absent
  // values and values left alone keep their outcome.
  if (IsFailure(*outcome) || *outcome == Outcome::kWasNotThere || *outcome == Outcome::kLeft)
    return;
  if (const RegistryError* hive = UnwrittenHive(scope, name, unwritten)) {
    *outcome = Outcome::kFailed;
    *reason = hive->reason();
  }
}

void ReachUserHive(RunContext& run, RegistryAccess& registry, Scope& scope) {
  // What it is said to be when it cannot be reached: a hive Windows did not have loaded was to
  // be loaded from its file.
  scope.from_file = !scope.profile->loaded;
  try {
    scope.hive = std::make_unique<UserHive>(registry, *scope.profile, run.left_loaded);
    // Once the hive is reached, whether this run loaded it replaces the guess.
    scope.from_file = scope.hive->ours();
    scope.view = std::make_unique<UserRegistryView>(registry, *scope.hive);
    // The pointer is to a heap object the scope owns, so it stays valid when the scope is moved
    // into the vector; on failure it stays nullptr.
    scope.registry = scope.view.get();
  } catch (const RegistryError& e) {
    scope.error = e.reason();
  }
}

bool OpenScopes(RunContext& run, const CliOptions& o, RegistryAccess& registry,
                std::vector<Scope>* scopes, CliResult* failure) {
  if (!o.user) {
    // Without --user there is a single scope, with machine and user both true, over the registry
    // itself.
    Scope all;
    all.registry = &registry;
    scopes->push_back(std::move(all));
    return true;
  }
  UserSelection chosen;
  try {
    // Offline the front end's computer name is not passed, as it is not the mounted Windows's.
    chosen = SelectUsers(ReadProfiles(registry, run.env.profile_lookups), *o.user,
                         run.env.current_sid, run.env.offline ? std::string() : run.env.computer);
  } catch (const RegistryError& e) {
    *failure = run.Fail(o, FormatText(run.t.user_problem, {Printable(*o.user), e.reason()}));
    return false;
  }
  // A Windows whose list holds no person is still repaired machine-wide.
  run.no_people = chosen.problem == SelectionProblem::kNoPeople;
  if (!chosen.ok() && !run.no_people) {
    *failure = run.Fail(o, SelectionMessage(run, o, chosen));
    return false;
  }
  run.left_out = chosen.left_out;
  Scope machine;
  machine.user = false;
  machine.registry = &registry;
  scopes->push_back(std::move(machine));
  for (const Profile& p : chosen.profiles) {
    Scope user;
    user.machine = false;
    user.profile = p;
    // A user whose hive cannot be reached still gets a scope, carrying scope.error, so they are
    // reported rather than dropped.
    ReachUserHive(run, registry, user);
    scopes->push_back(std::move(user));
  }
  return true;
}

void ReleaseHives(RunContext& run, std::vector<Scope>& scopes, CliResult& r) {
  for (Scope& scope : scopes)
    if (scope.hive) (void)scope.hive->Release();
  for (const HiveUnloadFailure& f : run.left_loaded) {
    r.err +=
        "quillmar-cli: " + FormatText(run.t.left_loaded, {f.hive, f.name, f.error.reason()}) + "\n";
    // Any hive left loaded makes the exit status kExitError, however the rest of the run went.
    r.exit_code = kExitError;
  }
}

std::string SelectionMessage(const RunContext& run, const CliOptions& o, const UserSelection& u) {
  // The problem text is built here in English or Spanish and then wrapped in the texts'
  // user_problem message.
  const bool es = run.lang == CliLanguage::kSpanish;
  std::string what;
  switch (u.problem) {
    case SelectionProblem::kNone:
      return {};
    case SelectionProblem::kEmptyWord:
      what = es ? "indique current, all, un nombre o un SID" : "give current, all, a name or a SID";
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
      // Each matching profile's SID is appended after a space, so the person can pick one.
      for (const Profile& p : u.matches) what += " " + p.sid;
      break;
    }
    case SelectionProblem::kSkippedProfile:
      what = es ? "la entrada de ese perfil en ProfileList está dañada"
                : "that profile's ProfileList entry is damaged";
      break;
  }
  return FormatText(run.t.user_problem, {Printable(*o.user), what});
}

namespace {

// The file as another scope read it already, or nullptr.
const PolicyFileState* ReadBefore(const std::vector<Scope>& scopes, const LocalPolicyFile& which) {
  for (const Scope& other : scopes)
    for (const PolicyFileState& f : other.pol_files)
      if (!f.duplicate && AsciiLower(f.which.Tag()) == AsciiLower(which.Tag())) return &f;
  return nullptr;
}

}  // namespace

void ReadPolicyFiles(const RunContext& run, Scope& scope, const std::vector<Scope>& scopes) {
  // With no system_file function, or a user hive that could not be reached, the scope gets no
  // files.
  if (!run.env.system_file || !scope.registry) return;
  std::vector<LocalPolicyFile> files;
  if (scope.machine) {
    files.push_back({PolScope::kMachine, {}});
    files.push_back({PolScope::kUser, {}});
    // When the environment cannot say whether an account is an administrator, both group files are
    // given to the machine scope.
    if (!run.env.is_administrator)
      for (const LocalPolicyFile& f : GroupFilesFor(std::nullopt)) files.push_back(f);
  }
  // Without a profile the current SID is used; when it is empty no user file is read.
  const std::string sid = scope.profile ? scope.profile->sid : run.env.current_sid;
  if (scope.user && !sid.empty()) {
    files.push_back({PolScope::kUser, sid});
    if (run.env.is_administrator)
      for (const LocalPolicyFile& f : GroupFilesFor(run.env.is_administrator(sid)))
        files.push_back(f);
  }
  for (const LocalPolicyFile& which : files) {
    if (const PolicyFileState* earlier = ReadBefore(scopes, which)) {
      // The copy keeps the first reading's entries; the duplicate flag stops it being read or
      // changed again.
      scope.pol_files.push_back(*earlier);
      scope.pol_files.back().duplicate = true;
    } else {
      scope.pol_files.push_back(ReadPolicyFile(run.env, run.t, which));
    }
  }
}

std::vector<PolSetting> PolSettings(const Scope& scope, int feature) {
  std::vector<PolSetting> found;
  for (const PolicyFileState& f : scope.pol_files) {
    // A file that could not be read has no entries and adds nothing.
    if (!f.entries) continue;
    for (const PolEntry& e : *f.entries) {
      std::vector<int> features = PolEntryFeatures(e, f.which.scope);
      if (std::find(features.begin(), features.end(), feature) == features.end()) continue;
      // Every feature of the entry is kept, and whether it disables is judged with the file's own
      // scope.
      found.push_back({&f, &e, std::move(features), PolEntryDisables(e, f.which.scope)});
    }
  }
  return found;
}

namespace {

// What may have written back a place below `key` (below its root): the local Group Policy files
// of the scope whose entries `sets`, a program still running, and in a domain Group Policy for a
// place under a policy tree.
std::string Writers(const RunContext& run, std::string_view key, const Scope& scope,
                    const std::vector<Scope>& scopes,
                    const std::function<bool(const PolEntry&, PolScope)>& sets) {
  // A program is always named last; a domain's Group Policy comes before it only in a domain and
  // only for a key under a policy tree.
  std::string writers = run.t.writer_program;
  if (!run.env.domain.empty() && UnderPolicyTree(key))
    writers = FormatText(run.t.writer_policy, {run.env.domain}) + ", " + writers;
  std::string files;
  for (const Scope& other : scopes)
    for (const PolicyFileState& f : other.pol_files) {
      // Another user's files are theirs; the machine's part holds the shared ones.
      if ((&other != &scope && other.user && !f.which.sid.empty()) || !f.entries) continue;
      if (std::any_of(f.entries->begin(), f.entries->end(),
                      [&](const PolEntry& e) { return sets(e, f.which.scope); }))
        files += FormatText(run.t.writer_local_policy, {PolFileLabel(f, run.t)}) + ", ";
    }
  return files + writers;
}

}  // namespace

std::string LikelyWriters(const RunContext& run, const PolicyLocation& loc, const Scope& scope,
                          const std::vector<Scope>& scopes) {
  return Writers(run, loc.key, scope, scopes,
                 [&](const PolEntry& e, PolScope s) { return PolEntryLocation(e, s) == &loc; });
}

std::string LikelyWriters(const RunContext& run, const Blocker& b, const Scope& scope,
                          const std::vector<Scope>& scopes) {
  const size_t root_end = b.name.find('\\');
  // The key is what follows the root; a name with no backslash gives an empty key.
  const std::string key = root_end == std::string::npos ? "" : b.name.substr(root_end + 1);
  return Writers(run, key, scope, scopes, [&](const PolEntry& e, PolScope s) {
    const std::string name = AsciiLower(PolEntryValueName(e, s));
    // Names are compared without regard to case, against the twin as well when there is one; an
    // entry with an empty value name never matches.
    return !name.empty() &&
           (name == AsciiLower(b.name) || (!b.twin.empty() && name == AsciiLower(b.twin)));
  });
}

}  // namespace qm
