// quillmar-cli's commands (status, fix, undo), their options and their output, text or JSON.
// The console front end only gathers what the machine says and prints the result.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/texts.h"
#include "platform/registry.h"
#include "platform/std_files.h"
#include "policy/users.h"

namespace qm {

// An offline Windows that was hibernated, or shut down with Fast Startup on: its hives belong
// to the saved session, and a change written from outside is lost, or damages them, when it
// resumes.
struct HibernatedWindows {
  std::string file;       // its hiberfil.sys
  std::string signature;  // what that file starts with ("HIBR", "wake", ...)
  std::string error;      // or why it could not be read, which counts as hibernated
};

// What a run amounts to, for the system's event log: one event per run, each kind with an event
// ID of its own that management tools filter on.
enum class RunEvent {
  kClear,     // status: nothing disables a feature
  kFound,     // status: something disables a feature (exit 1)
  kFixed,     // fix or undo done (exit 0, or 3010 when a restart completes it)
  kCameBack,  // a lock-down cleared before is back, or came back while fix waited
  kFailed,    // exit 2
};

struct CliEnvironment {
  std::function<std::unique_ptr<RegistryAccess>()> open_registry;
  std::string domain;          // the domain the computer is joined to; empty when it is in none
  bool elevated = false;       // the process runs with an administrator's full rights
  std::string documents;       // the user's Documents folder; empty when unknown
  std::string windows_folder;  // the Windows folder; empty when unknown
  std::string program_data;    // the machine's shared application data folder; empty if unknown
  CliLanguage language = CliLanguage::kEnglish;  // from the user's UI language
  std::string timestamp;         // local time "YYYYMMDD-HHMMSS", names default backups
  std::string separator = "\\";  // between a folder and a file name
  // The path as the system will open it from the current folder, for messages and writes.
  std::function<std::string(const std::string& path)> absolute_path;
  // Creates the folder and the folders above it that are missing.
  std::function<bool(const std::string& folder, std::string* error)> make_folders;
  std::function<bool(const std::string& path)> file_exists;
  std::function<bool(const std::string& path)> is_folder;
  std::function<std::optional<std::vector<uint8_t>>(const std::string& path, std::string* error)>
      read_file;
  // Writes a new file as every file is written (a temporary file renamed), never replacing one
  // that exists: kExists then, and the other file stays as it was.
  std::function<NewFileResult(const std::string& path, const std::vector<uint8_t>& bytes,
                              std::string* error)>
      write_new_file;
  // Replaces a file (a local Group Policy file) as every file is written.
  std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error)>
      write_file;
  // Adds to the end of a file (the technician's log), creating it, in one write that a run
  // appending at the same time cannot split; nothing of the file is read.
  std::function<bool(const std::string& path, const std::string& bytes, std::string* error)>
      append_file;
  // The path of a file below the system folder (System32 as a 64-bit program sees it) given as
  // "GroupPolicy\Machine\Registry.pol": where the local Group Policy files are read and
  // written. Unset: they are not looked at.
  std::function<std::string(const std::string& below_system32)> system_file;
  // Replaces a local Group Policy file as write_file does, and the new file keeps what the
  // system keeps about the old one besides its bytes: on Windows its attributes (read-only,
  // hidden, system) and its owner and permissions, elsewhere its mode. A missing file is
  // written new.
  std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error)>
      replace_file;
  // Whether the account `sid` is a member of the local Administrators group, which decides
  // whether the Group Policy file for administrators or the one for everyone else applies to
  // it. nullopt when it cannot be told; unset where nobody's groups can be asked (offline).
  std::function<std::optional<bool>(const std::string& sid)> is_administrator;
  // Offline: set when the Windows on the mount is hibernated. Its hives are read, never written,
  // unless `write_hibernated` (--force).
  std::optional<HibernatedWindows> hibernated;
  bool write_hibernated = false;
  std::function<void(int seconds)> sleep;
  std::string computer;                     // the computer's name, for the log
  std::string user;                         // DOMAIN\user the tool runs as, for the log
  std::function<std::string()> local_time;  // "YYYY-MM-DD HH:MM:SS": the log, JSON
  // Who the tool runs as, and who is signed in at the console (empty when nobody is, or when
  // it cannot be told): when they differ, HKEY_CURRENT_USER is not the locked-out person's.
  std::string current_sid;
  bool runs_as_system = false;
  std::string console_user;  // DOMAIN\name
  ProfileLookups profile_lookups;
  // The registry is an offline Windows's hive files: nobody is signed in there.
  bool offline = false;
  // Offline: the folder the partition is mounted at (absolute), and the hive files opened so far
  // that Windows had not closed cleanly (let in by --force).
  std::string mount;
  std::function<std::vector<std::string>()> forced_hives;
  // The front end's own options, as a command it suggests must repeat them (offline
  // "--offline MOUNT", the mount as it was given, and "--force" when it was).
  std::string front_end_options;
  // The --user word when none is given: "current" on a running Windows; an offline one has no
  // current user, so its front end says "all".
  std::string default_user;
  // Called after fix or undo changed the registry, before it is released (fix calls it too as
  // each user is done): where changes are kept in memory until then (offline hive files), this
  // writes those not yet written, each hive on its own. Returns the hives it could not write,
  // each once, a RegistryError whose value_name() is the hive's key
  // ("HKEY_LOCAL_MACHINE\SOFTWARE", "HKEY_USERS\<name>"): their files keep their old bytes, so
  // every change in them is reported failed.
  std::function<std::vector<RegistryError>(RegistryAccess& registry)> commit;
  // One run at a time (a computer's, or an offline Windows's): takes the lock, waiting up to
  // kRunLockWaitSeconds for another run to finish, and holds it while the result lives; nullptr
  // when another run still holds it. Unset: no lock.
  std::function<std::shared_ptr<void>()> lock_run;
  // Called once when fix or undo ends (status too with --event-log, never for a line that could
  // not be read): what the run amounts to, its summary line and its whole output. On Windows it
  // writes one event to the Application log. It says nothing back: an agent counts anything on
  // standard error as a failure, and a log it cannot write to does not make the repair fail.
  // Unset: no event.
  std::function<void(RunEvent kind, const std::string& summary, const std::string& details)>
      report_event;
};

struct CliResult {
  int exit_code = 0;
  std::string out;  // UTF-8, for standard output
  std::string err;  // UTF-8, for standard error
  // The run in one line for management agents, "Quillmar: ..." (the last line of the text
  // output); empty when the run did not get to its command.
  std::string summary;
  // A lock-down this tool cleared before is back (status), or came back within the settle time
  // (fix).
  bool came_back = false;
  // The run's JSON document, as --json prints it: status and fix fill it when --json or --report
  // is given (the page of the run is made from it).
  std::string json;
};

constexpr int kExitClear = 0;
constexpr int kExitDisabled = 1;
constexpr int kExitError = 2;
constexpr int kExitCameBack = 3;          // fix: cleared, but something writes a value back
constexpr int kExitRestartNeeded = 3010;  // fix --restart-code: done; a restart completes it
constexpr int kRunLockWaitSeconds = 30;

CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& env);

struct ParsedArguments;
// A front end's own refusal before the command runs (no offline Windows at the mount, a
// read-only partition): said as the commands' failures are, in the line's language, and as JSON
// with --json.
CliResult FailBeforeRun(const ParsedArguments& parsed, const std::string& message);

// What the front end prints when memory runs out anywhere in a run: exit 2, nothing changed
// after the point it ran out (every change is preceded by its backup).
CliResult OutOfMemory(const std::vector<std::string>& args, CliLanguage language);

}  // namespace qm
