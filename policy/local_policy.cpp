/*
 * Maps each local Group Policy file to its audience, its tag and its path below System32, and
 * turns a tag back into a file. A fix names each kept copy with PolCopyPath and ties it to its
 * file with a comment line from PolCopyLine. Undo reads that line back with ReadPolCopyLine, which
 * takes a file only through LocalPolicyFileOfTag and a copy name only through PlainFileName. The
 * tag is the shared key between Tag, the copy's name and the record.
 */
#include "policy/local_policy.h"

#include <vector>

#include "platform/text_util.h"
#include "policy/users.h"

namespace qm {
namespace {

// ReadPolCopyLine splits on this same separator, so changing either string makes older backups
// unreadable as records.
constexpr std::string_view kRecordStart = "Group Policy file | ";
constexpr std::string_view kFieldSeparator = " | ";

// A copy's name as undo accepts it: a plain file name beside the backup, nothing that reaches
// another folder or drive, nothing that hides in a message.
bool PlainFileName(std::string_view name) {
  // "." and ".." would name the backup's own folder or its parent rather than a file beside it.
  if (name.empty() || name == "." || name == "..") return false;
  // Slashes and the colon would reach another folder or drive; bytes below 0x20 and 0x7F are
  // control characters.
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return false;
  return true;
}

}  // namespace

PolAudience LocalPolicyFile::Audience() const {
  // Without a SID it is one of the two GroupPolicy files, told apart only by scope.
  if (sid.empty())
    return scope == PolScope::kMachine ? PolAudience::kMachine : PolAudience::kEveryUser;
  // SIDs are compared without regard to case, so "s-1-5-32-544" is also the Administrators file.
  const std::string lower = AsciiLower(sid);
  if (lower == AsciiLower(kAdministratorsSid)) return PolAudience::kAdministrators;
  if (lower == AsciiLower(kUsersSid)) return PolAudience::kNonAdministrators;
  return PolAudience::kOneUser;
}

std::vector<LocalPolicyFile> GroupFilesFor(std::optional<bool> administrator) {
  const LocalPolicyFile administrators{PolScope::kUser, std::string(kAdministratorsSid)};
  const LocalPolicyFile others{PolScope::kUser, std::string(kUsersSid)};
  // Unknown membership gives both group files, the administrators' first.
  if (!administrator) return {administrators, others};
  return {*administrator ? administrators : others};
}

std::string LocalPolicyFile::Tag() const {
  if (!sid.empty()) return sid;
  return scope == PolScope::kMachine ? "Machine" : "User";
}

std::string LocalPolicyFile::BelowSystem32() const {
  if (!sid.empty()) return "GroupPolicyUsers\\" + sid + "\\User\\Registry.pol";
  return scope == PolScope::kMachine ? "GroupPolicy\\Machine\\Registry.pol"
                                     : "GroupPolicy\\User\\Registry.pol";
}

std::optional<LocalPolicyFile> LocalPolicyFileOfTag(std::string_view tag) {
  const std::string lower = AsciiLower(tag);
  // Tags are matched in any case, so "MACHINE" gives the machine file; a SID is kept as typed.
  if (lower == "machine") return LocalPolicyFile{PolScope::kMachine, {}};
  if (lower == "user") return LocalPolicyFile{PolScope::kUser, {}};
  if (IsSid(tag)) return LocalPolicyFile{PolScope::kUser, std::string(tag)};
  return std::nullopt;
}

std::string FileNameOf(const std::string& path) {
  // Either separator counts: "a\b/c.reg" gives "c.reg", and a path with none is its own file name.
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  // The separator stays with the folder, so FolderOf(p) + FileNameOf(p) is p again.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string PolCopyPath(const std::string& backup_path, const LocalPolicyFile& file) {
  std::string base = backup_path;
  const std::string name = FileNameOf(base);
  // Only the file name is checked, so "b.reg" becomes "b"; a name of exactly ".reg" is not longer
  // than 4 and stays, giving ".reg.Machine.Registry.pol".
  if (name.size() > 4 && AsciiLower(name.substr(name.size() - 4)) == ".reg")
    base.resize(base.size() - 4);
  return base + "." + file.Tag() + ".Registry.pol";
}

std::string PolCopyHeading() {
  return "The local Group Policy files this fix changed, each copied first (undo puts them "
         "back): which | copy beside this file | the file";
}

std::string PolCopyLine(const PolCopyRecord& record) {
  return std::string(kRecordStart) + record.file.Tag() + std::string(kFieldSeparator) +
         record.copy_name + std::string(kFieldSeparator) + record.original;
}

PolCopyLineRead ReadPolCopyLine(std::string_view comment) {
  // Not a record at all: no record and not bad, so undo passes over ordinary comments.
  if (!comment.starts_with(kRecordStart)) return {};
  std::string_view rest = comment.substr(kRecordStart.size());
  std::vector<std::string_view> fields;
  // Only the first two separators split; the original path is the rest and may itself hold " | ".
  for (int i = 0; i < 2; ++i) {
    const size_t at = rest.find(kFieldSeparator);
    // The prefix is there but fewer than three fields follow: a bad record.
    if (at == std::string_view::npos) return {std::nullopt, true};
    fields.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kFieldSeparator.size());
  }
  const std::optional<LocalPolicyFile> file = LocalPolicyFileOfTag(fields[0]);
  if (!file || !PlainFileName(fields[1])) return {std::nullopt, true};
  return {PolCopyRecord{*file, std::string(fields[1]), std::string(rest)}, false};
}

}  // namespace qm
