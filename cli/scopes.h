// Whose values a part of a run reads and changes: the registry as it is (the machine's values and,
// without --user, the current user's), or one chosen user's hive, reached through a view that
// shows it as HKEY_CURRENT_USER. Choosing the users, reaching their hives and letting them go.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/policy_files.h"
#include "cli/run_context.h"
#include "policy/blockers.h"
#include "policy/locations.h"
#include "policy/user_view.h"
#include "policy/users.h"
#include "policy/verdict.h"

namespace qm {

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
  bool unknown = false;    // undo: no profile of this SID on this computer
  std::vector<LocationState> states;
  std::vector<Blocker> blockers;           // what else keeps a feature from starting
  std::vector<PolicyFileState> pol_files;  // the local Group Policy files of its roots

  // True when a value of this full name is this scope's (HKEY_LOCAL_MACHINE: the machine's;
  // anything else: the user's).
  bool Holds(const std::string& name) const;
  // The blockers of this scope's roots among those found through its registry.
  void KeepBlockers(std::vector<Blocker> found);
  bool Wants(const PolicyLocation& loc) const;
  std::vector<const PolicyLocation*> Filter(const std::vector<const PolicyLocation*>& all) const;
  // How a value of this scope is named in a backup and in messages.
  std::string BackupKey(const PolicyLocation& loc) const;
  // A blocker's value of this scope, named as in a backup.
  std::string BackupName(const std::string& name) const;
};

// The hive among `unwritten` (as the commit returns them) that holds the value `name` of this
// scope; nullptr when its hive was written, or nothing needed writing.
const RegistryError* UnwrittenHive(const Scope& scope, const std::string& name,
                                   const std::vector<RegistryError>& unwritten);
// A change that the commit could not write into its hive did not happen: failed, with the
// hive's reason. Other outcomes stay as they are.
void UnlessWritten(const Scope& scope, const std::string& name,
                   const std::vector<RegistryError>& unwritten, Outcome* outcome,
                   std::string* reason);

// The scopes of a run. Without --user: the registry as it is, all in one. With it: the machine's
// values once, then each chosen user's, their hives loaded where Windows has not; run.left_out
// and run.no_people say whom --user all did not check. False, with *failure set, when the users
// cannot be chosen (but not when "all" finds no person: the machine's scope is there then).
bool OpenScopes(RunContext& run, const CliOptions& o, RegistryAccess& registry,
                std::vector<Scope>* scopes, CliResult* failure);
// Reaches the hive of scope.profile: loaded for the run when Windows has not; scope.error when
// it cannot be.
void ReachUserHive(RunContext& run, RegistryAccess& registry, Scope& scope);
// Unloads the hives this run loaded; a hive that stays loaded is said loudly, and the run's exit
// status becomes 2.
void ReleaseHives(RunContext& run, std::vector<Scope>& scopes, CliResult& r);
// Why --user chose nobody, for a person; empty when it chose someone.
std::string SelectionMessage(const RunContext& run, const CliOptions& o, const UserSelection& u);

// The local Group Policy files of a scope: without --user the machine's, the one every user gets,
// the current user's own and the file of the administrators or of everyone else that applies to
// them; with it, the first two once with the machine's values and each chosen user's own and
// group's file with that user. Where nobody's groups can be asked (offline), both group files go
// with the machine's values. A group's file that an earlier scope of `scopes` read already is
// reported again with this one, and changed only there.
void ReadPolicyFiles(const RunContext& run, Scope& scope, const std::vector<Scope>& scopes);

// An entry of a local Group Policy file that sets one of our places.
struct PolSetting {
  const PolicyFileState* file;
  const PolEntry* entry;
  std::vector<int> features;
  bool disables;
};
// The entries of the scope's files that set a place of this feature.
std::vector<PolSetting> PolSettings(const Scope& scope, int feature);

// The writers that likely put a value back: a local Group Policy file that set it before the fix
// (the scope's own, or one shared by every user), the domain's Group Policy, a program.
std::string LikelyWriters(const RunContext& run, const PolicyLocation& loc, const Scope& scope,
                          const std::vector<Scope>& scopes);
// The same for a blocker's place (or its twin's).
std::string LikelyWriters(const RunContext& run, const Blocker& b, const Scope& scope,
                          const std::vector<Scope>& scopes);

}  // namespace qm
