// The local Group Policy files of a PC, as a fix keeps their originals: where each lies below
// System32, the name of its copy beside the fix's backup, and the backup's comment line that
// ties the copy to its file so that undo can put it back.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "policy/pol_cleanup.h"

namespace qm {

// Which file. Windows keeps three kinds below %SystemRoot%\System32: GroupPolicy\Machine (keys
// under HKEY_LOCAL_MACHINE), GroupPolicy\User (keys under HKEY_CURRENT_USER of every user it
// applies to) and GroupPolicyUsers\<SID>\User (that one user's HKEY_CURRENT_USER).
struct LocalPolicyFile {
  PolScope scope = PolScope::kMachine;
  std::string sid;  // the user of a GroupPolicyUsers file; empty for the other two

  // "Machine", "User" or the SID: names the copy and the file in the backup's record.
  std::string Tag() const;
  // "GroupPolicy\Machine\Registry.pol", "GroupPolicy\User\Registry.pol" or
  // "GroupPolicyUsers\<SID>\User\Registry.pol".
  std::string BelowSystem32() const;
};

// The file a tag names ("Machine" and "User" in any letter case, or a SID); nullopt for any
// other text, so that a record read from a backup can name nothing else.
std::optional<LocalPolicyFile> LocalPolicyFileOfTag(std::string_view tag);

// Where the copy of `file` goes beside the backup `backup_path`: the backup's name less a final
// ".reg", then ".<tag>.Registry.pol" ("b.reg" -> "b.Machine.Registry.pol").
std::string PolCopyPath(const std::string& backup_path, const LocalPolicyFile& file);

// The file name of a path (after the last \ or /), and the folder part before it, separator
// included.
std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);

// One backup comment line: this copy (a file name beside the backup) holds this file as it was
// before the fix (`original` is its path then, for a person).
struct PolCopyRecord {
  LocalPolicyFile file;
  std::string copy_name;
  std::string original;
};

// The comment's text (written after "; "): "Group Policy file | TAG | COPY | ORIGINAL".
std::string PolCopyLine(const PolCopyRecord& record);
// The comment that opens the records, for a person reading the backup.
std::string PolCopyHeading();

// What a backup comment says. nullopt for a comment that is not a record; a record whose tag or
// copy name is not acceptable (a tag naming no file, a copy name with a folder, a drive or a
// control character in it) is `bad`, so that undo refuses the backup whole.
struct PolCopyLineRead {
  std::optional<PolCopyRecord> record;
  bool bad = false;
};
PolCopyLineRead ReadPolCopyLine(std::string_view comment);

}  // namespace qm
