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
  RepairPlace place;             // documents and backup_name are filled in by the worker
  std::function<void()> settle;  // a moment for a program that writes a value back
};

// The person's Documents folder: their "Personal" shell folder as their hive records it, with
// %USERPROFILE% taken as their profile folder from ProfileList; their profile's Documents when
// the record is missing or names variables only the person's own session knows. Empty when the
// profile is not listed.
std::string PersonDocuments(RegistryAccess& registry, const std::string& sid,
                            const std::function<std::string(const std::string&)>& expand);

// Runs the worker on the registry as an administrator sees it. The person must be signed in:
// their hive loaded at HKEY_USERS\<SID>.
WorkerResult RunRepairWorker(RegistryAccess& registry, const WorkerRequest& request,
                             WorkerMachine machine);

}  // namespace qm
