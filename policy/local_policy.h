// The local Group Policy files of a PC, as a fix keeps their originals: where each lies below
// System32, the name of its copy beside the fix's backup, and the backup's comment line that
// ties the copy to its file so that undo can put it back.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/pol_cleanup.h"

namespace qm {

// The two groups Windows keeps a GroupPolicyUsers file for besides single accounts: the
// computer's Administrators, whose file applies to every administrator, and its Users, whose
// file applies to everyone who is not one.
inline constexpr std::string_view kAdministratorsSid = "S-1-5-32-544";
inline constexpr std::string_view kUsersSid = "S-1-5-32-545";

// Whose settings a file holds.
enum class PolAudience {
  kMachine,            // GroupPolicy\Machine
  kEveryUser,          // GroupPolicy\User
  kAdministrators,     // GroupPolicyUsers\S-1-5-32-544
  kNonAdministrators,  // GroupPolicyUsers\S-1-5-32-545
  kOneUser,            // GroupPolicyUsers\<an account's SID>
};

// Which file. Windows keeps them below %SystemRoot%\System32: GroupPolicy\Machine (keys
// under HKEY_LOCAL_MACHINE), GroupPolicy\User (keys under HKEY_CURRENT_USER of every user it
// applies to) and GroupPolicyUsers\<SID>\User (the HKEY_CURRENT_USER of that one account, or
// of every member of the group the SID names).
struct LocalPolicyFile {
  PolScope scope = PolScope::kMachine;
  std::string sid;  // the account or group of a GroupPolicyUsers file; empty for the other two

  PolAudience Audience() const;
  // A file whose settings are for one account only.
  bool ForOneUser() const { return Audience() == PolAudience::kOneUser; }

  // "Machine", "User" or the SID: names the copy and the file in the backup's record.
  std::string Tag() const;
  // "GroupPolicy\Machine\Registry.pol", "GroupPolicy\User\Registry.pol" or
  // "GroupPolicyUsers\<SID>\User\Registry.pol".
  std::string BelowSystem32() const;
};

// The file for administrators or the one for everyone else, by whether a user is an
// administrator; both when that cannot be told (`administrator` nullopt).
std::vector<LocalPolicyFile> GroupFilesFor(std::optional<bool> administrator);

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
