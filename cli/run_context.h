// What the commands of one quillmar-cli run share: the machine as its front end describes it,
// the language spoken, and the hives the run loaded, which are unloaded before it ends.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "policy/fix.h"
#include "policy/user_hive.h"

namespace qm {

struct RunContext {
  RunContext(const CliEnvironment& environment, CliLanguage language)
      : env(environment), lang(language), t(TextsFor(language)) {}

  const CliEnvironment& env;
  const CliLanguage lang;
  const CliTexts& t;
  // Hives this run loaded that would not unload: said loudly at its end.
  std::vector<HiveUnloadFailure> left_loaded;
  // --user all: the ProfileList entries it did not check, each with why; and whether the list
  // holds no person at all (only the machine's values are then done, and the run exits 2).
  std::vector<SkippedProfile> left_out;
  bool no_people = false;
  // Run as SYSTEM without --user, status and fix took every person: SYSTEM's own hive is never
  // the one meant.
  bool system_took_all = false;

  // The head of the run's JSON document. Offline the computer is not named: the name the front
  // end knows is the rescue system's, not the Windows's on the mount.
  Json Head(const std::string& command) const;
  // Exit 2 with the message on standard error (and as JSON with --json).
  CliResult Fail(const CliOptions& o, const std::string& message) const;
  // The registry, or nullptr with *failure set when it cannot be opened.
  std::unique_ptr<RegistryAccess> Open(const CliOptions& o, CliResult* failure) const;
  // An access-denied refusal in an elevated process is the key's own permissions (malware sets
  // deny entries), not a missing administrator.
  ValueOutcome Judged(ValueOutcome v) const;
  // Writes what the registry keeps in memory (offline hives); the hives it could not write.
  std::vector<RegistryError> Commit(RegistryAccess& registry) const;
  // The user name of the account the tool runs as, without its domain.
  std::string ProcessUserName() const;

  // An offline Windows that is hibernated: fix and undo change nothing in it unless --force, and
  // this is their refusal (nullopt when they may write).
  std::optional<CliResult> RefuseHibernated(const CliOptions& o) const;
  // The lines a report ends with offline: the Windows is hibernated and was only read, or
  // (`wrote`) written all the same; hives were opened with --force though not closed cleanly;
  // (`wrote`) unmount before starting it. Empty online.
  std::string EndNotes(bool wrote) const;
  // The "hibernated" of a report: null, or the file, its signature, why it could not be read and
  // whether --force let the run write.
  Json HibernationJson() const;
  // Adds the offline keys to a report: "hibernated" (see above) and, offline, "opened_unclean"
  // (the hive files --force let in).
  void AddOfflineJson(Json& doc) const;
};

}  // namespace qm
