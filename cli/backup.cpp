/*
 * Writes what a fix saves before changing anything, cleans the local Group Policy files, and puts
 * them back on undo. WriteBackup runs first and settles the backup's path. CopyPolicyFiles names
 * each policy copy from that path with PolCopyPath, CleanPolicyFiles cites that copy when a file
 * is cleared, and RestorePolicyFile reads it back. A failure to write the backup or a copy returns
 * through run.Fail and stops the caller. The cleaning and restoring only record each file's
 * outcome on its PolicyFileState. Every backup and copy is written with write_new_file, so no
 * existing file is overwritten.
 */
#include "cli/backup.h"

#include "platform/text_util.h"
#include "policy/local_policy.h"

namespace qm {
namespace {

// True when `path` lies in `folder` or below it (letters compared without regard to case, as
// Windows names are).
bool InsideFolder(const std::string& path, const std::string& folder) {
  // An empty folder never matches, so an unknown Windows folder or mount makes nothing "inside".
  if (folder.empty() || path.size() < folder.size()) return false;
  if (AsciiLower(path.substr(0, folder.size())) != AsciiLower(folder)) return false;
  // The match must end at a folder boundary. For folder "C:\Win", "C:\Windows\x" fails because the
  // next character is 'i', while "C:\Win\x" passes. A folder that already ends in a separator,
  // such as "D:\", is its own boundary.
  return path.size() == folder.size() || path[folder.size()] == '\\' ||
         path[folder.size()] == '/' || folder.back() == '\\' || folder.back() == '/';
}

// Where a backup goes when none is named: Documents, unless Documents lies inside the Windows
// folder (the SYSTEM account's profile, which remote-management agents run as): a backup there is
// where no technician looks, so it goes to ProgramData\Quillmar\Backups, said in *note.
std::optional<std::string> DefaultBackupFolder(const RunContext& run, std::string* note,
                                               std::string* error) {
  const CliEnvironment& env = run.env;
  // Returns no folder with *error left empty, which WriteBackup turns into the no_documents text
  // (no_backup_offline offline).
  if (env.documents.empty()) return std::nullopt;
  if (!InsideFolder(env.documents, env.windows_folder) || env.program_data.empty())
    return env.documents;
  const std::string folder = Joined(QuillmarDataFolder(env), "Backups", env.separator);
  // A folder that cannot be created leaves its reason in *error, reported by WriteBackup as
  // backup_failed.
  if (!env.make_folders(folder, error)) return std::nullopt;
  *note = FormatText(run.t.backup_program_data, {Printable(folder)});
  return folder;
}

}  // namespace

std::string Joined(const std::string& folder, const std::string& name, const std::string& sep) {
  // An empty folder gives the bare name. "C:\" with "x" gives "C:\x", while "C:\a" gives "C:\a\x".
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + sep + name;
}

std::string QuillmarDataFolder(const CliEnvironment& env) {
  return env.program_data.empty() ? std::string()
                                  : Joined(env.program_data, "Quillmar", env.separator);
}

std::optional<CliResult> WriteBackup(
    const RunContext& run, const CliOptions& o,
    const std::function<std::vector<uint8_t>(const std::string&)>& bytes, std::string* path,
    std::string* note) {
  const CliEnvironment& env = run.env;
  const CliTexts& t = run.t;
  std::string error;
  // A named backup gets one attempt and is never renumbered.
  if (o.backup) {
    *path = env.absolute_path(*o.backup);
    // The bytes are made for this exact path, because the backup names the policy copies beside
    // it.
    switch (env.write_new_file(*path, bytes(*path), &error)) {
      case NewFileResult::kWritten:
        // On the partition being repaired, the backup shares its fate: say so, since a rescue
        // stick is usually at hand.
        if (!env.mount.empty() && InsideFolder(*path, env.mount))
          *note = FormatText(t.backup_on_partition, {Printable(*path), Printable(env.mount)});
        return std::nullopt;
      case NewFileResult::kExists:
        // is_folder may be unset, and then an existing path is reported simply as taken.
        if (env.is_folder && env.is_folder(*path))
          return run.Fail(
              o, FormatText(
                     t.backup_is_folder,
                     {Printable(*path), Printable(Joined(*path, "pc-backup.reg", env.separator))}));
        // Offline no backup goes without a name: leaving --backup out is no way out there.
        return run.Fail(o, FormatText(env.offline ? t.backup_exists_offline : t.backup_exists,
                                      {Printable(*path)}));
      case NewFileResult::kFailed:
        return run.Fail(o, FormatText(t.backup_failed, {FileErrorText(t, error)}));
    }
  }
  // No name was given: the default folder, with a dated name.
  const std::optional<std::string> folder = DefaultBackupFolder(run, note, &error);
  if (!folder)
    return run.Fail(o, error.empty()
                           ? std::string(env.offline ? t.no_backup_offline : t.no_documents)
                           : FormatText(t.backup_failed, {FileErrorText(t, error)}));
  const std::string base =
      env.absolute_path(Joined(*folder, "quillmar-backup-" + env.timestamp, env.separator));
  // n = 1 tries "quillmar-backup-<timestamp>.reg" and n = 2 tries "...-2.reg", up to "-999". A
  // taken name moves on to the next, and any other failure stops at once.
  for (int n = 1; n < 1000; ++n) {
    *path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".reg";
    const NewFileResult written = env.write_new_file(*path, bytes(*path), &error);
    if (written == NewFileResult::kWritten) return std::nullopt;
    if (written == NewFileResult::kFailed)
      return run.Fail(o, FormatText(t.backup_failed, {FileErrorText(t, error)}));
  }
  // All 999 names were taken.
  return run.Fail(o, FormatText(t.backup_exists, {Printable(base + "-999.reg")}));
}

std::optional<CliResult> CopyPolicyFiles(const RunContext& run, const CliOptions& o,
                                         const std::string& backup_path,
                                         std::vector<Scope>& scopes) {
  for (Scope& scope : scopes)
    for (PolicyFileState& f : scope.pol_files) {
      // A duplicate is the same file already handled for another scope, so each file is copied
      // once.
      if (!f.planned() || f.duplicate) continue;
      f.copy = PolCopyPath(backup_path, f.which);
      std::string error;
      switch (run.env.write_new_file(f.copy, f.bytes, &error)) {
        case NewFileResult::kWritten:
          break;
        case NewFileResult::kExists:
          return run.Fail(o, FormatText(run.t.pol_copy_exists, {Printable(f.copy)}));
        case NewFileResult::kFailed:
          return run.Fail(o, FormatText(run.t.pol_copy_failed,
                                        {Printable(f.copy), FileErrorText(run.t, error)}));
      }
    }
  return std::nullopt;
}

void CleanPolicyFiles(const RunContext& run, const CliOptions& o, std::vector<Scope>& scopes) {
  if (!o.deep) return;
  const CliTexts& t = run.t;
  for (Scope& scope : scopes)
    for (PolicyFileState& f : scope.pol_files) {
      std::string error;
      // The order of these cases matters. A file that could not be read fails even in a dry run,
      // and a dry run is checked before --no-backup, so it reports what would go rather than a
      // failure.
      if (f.duplicate) {
        continue;  // done where it was read first
      } else if (!f.error.empty()) {
        f.outcome = "failed";
        f.outcome_text = FormatText(t.pol_failed, {f.error});
        f.failed = true;
      } else if (!f.planned()) {
        continue;
      } else if (o.dry_run) {
        f.outcome = OutcomeKey(Outcome::kWouldClear);
        f.outcome_text = t.pol_would_remove;
      } else if (o.no_backup) {
        f.outcome = "kept";
        f.outcome_text = t.pol_needs_backup;
        f.failed = true;
      } else if (!run.env.replace_file(f.path, WriteRegistryPol(f.cleanup.kept), &error)) {
        f.outcome = OutcomeKey(Outcome::kFailed);
        f.outcome_text = FormatText(t.pol_failed, {FileErrorText(t, error)});
        f.failed = true;
      } else {
        f.outcome = OutcomeKey(Outcome::kCleared);
        f.outcome_text = FormatText(t.pol_removed, {Printable(f.copy)});
      }
    }
}

void RestorePolicyFile(const RunContext& run, PolicyFileState& f) {
  const CliTexts& t = run.t;
  const auto failed = [&f](std::string text) {
    f.outcome = OutcomeKey(Outcome::kFailed);
    f.outcome_text = std::move(text);
    f.failed = true;
  };
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes = run.env.read_file(f.copy, &error);
  if (!bytes) return failed(FormatText(t.pol_failed, {FileErrorText(t, error)}));
  PolError damage{};
  // A copy that does not parse is never written over the live file.
  if (!ReadRegistryPol(*bytes, &damage))
    return failed(FormatText(t.pol_copy_damaged, {Printable(f.copy), PolDamageText(damage, t)}));
  // The folder of a user's own file may have gone since the fix.
  std::string folder_error;
  (void)run.env.make_folders(FolderOf(f.path), &folder_error);
  if (!run.env.replace_file(f.path, *bytes, &error))
    return failed(FormatText(t.pol_failed, {FileErrorText(t, error)}));
  f.outcome = OutcomeKey(Outcome::kRestored);
  f.outcome_text = FormatText(t.pol_restored, {Printable(f.copy)});
}

}  // namespace qm
