// The elevated worker's job, apart from Windows: the person's hive found by their SID (never the
// HKEY_CURRENT_USER of the administrator whose password started it), their Documents for the
// backup, then the check and the fix of the features it was asked for.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/after_run_fix.h"
#include "app/worker_args.h"

namespace qm {

struct WorkerMachine {
  SystemFileReader read_system_file;
  // Whether the account is one of the PC's administrators; nullopt when it cannot be told.
  std::function<std::optional<bool>(const std::string& sid)> is_administrator;
  // %VARIABLE% expanded from the worker's own environment (for %SystemDrive% and the like).
  std::function<std::string(const std::string& text)> expand;
  // Writes a new file below `folder` and nowhere else, whatever links the person has put there.
  std::function<NewFileResult(const std::string& folder, const std::string& path,
                              const std::vector<uint8_t>& bytes, std::string* error)>
      write_new_file_inside;
  // documents, write_new_file and backup_name are filled in by the worker
  RepairPlace place;
  std::function<void()> settle;  // a moment for a program that writes a value back
};

// The person's profile folder as ProfileList records it, %SystemDrive% and the like expanded; empty
// when the profile is not listed.
std::string PersonProfile(RegistryAccess& registry, const std::string& sid,
                          const std::function<std::string(const std::string&)>& expand);

// Where the worker puts the backup: the Documents folder in the person's profile folder. Never
// their "Personal" shell-folder record, which lives in their own hive and which they may point
// anywhere: the worker writes with an administrator's rights. Empty when the profile is not
// listed.
std::string PersonDocuments(RegistryAccess& registry, const std::string& sid,
                            const std::function<std::string(const std::string&)>& expand);

// Runs the worker on the registry as an administrator sees it. The person must be signed in:
// their hive loaded at HKEY_USERS\<SID>.
WorkerResult RunRepairWorker(RegistryAccess& registry, const WorkerRequest& request,
                             WorkerMachine machine);

}  // namespace qm
