// The files a fix writes before it changes anything (the .reg backup, and beside it a copy of
// each local Group Policy file it cleans), the cleaned files themselves, and undo's restoring of
// those files from their copies.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/scopes.h"

namespace qm {

// `name` in `folder`, with `sep` between them unless the folder already ends in a separator.
std::string Joined(const std::string& folder, const std::string& name, const std::string& sep);
// ProgramData\Quillmar: our folder of the machine, the same for every account (the backups of a
// run as SYSTEM, the history of fixes); empty when ProgramData is unknown.
std::string QuillmarDataFolder(const CliEnvironment& env);

// Writes the backup to a new file: the one named, or a new dated one (-2, -3, ... when the name
// is taken, even by a run in the same second). Never over an existing file. Its bytes depend on
// its path, which names the copies of the Group Policy files beside it. The failure to return
// when it could not be written.
std::optional<CliResult> WriteBackup(
    const RunContext& run, const CliOptions& o,
    const std::function<std::vector<uint8_t>(const std::string&)>& bytes, std::string* path,
    std::string* note);

// Copies each Group Policy file the fix will change beside the backup, as a new file; a copy that
// cannot be written stops the fix before any change.
std::optional<CliResult> CopyPolicyFiles(const RunContext& run, const CliOptions& o,
                                         const std::string& backup_path,
                                         std::vector<Scope>& scopes);

// With --deep: writes each Group Policy file without the entries that go (a dry run only says
// so), once however many users it applies to, replaced with what Windows keeps about it besides
// its bytes; a file that could not be read is a failure, and one that cannot be copied first
// (--no-backup) is left as it is, also a failure: the fix is not complete.
void CleanPolicyFiles(const RunContext& run, const CliOptions& o, std::vector<Scope>& scopes);

// Puts back a Group Policy file from its copy beside the backup: only a copy that reads as a sound
// file, replaced as the fix replaced it.
void RestorePolicyFile(const RunContext& run, PolicyFileState& f);

}  // namespace qm
