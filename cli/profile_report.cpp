/*
 * Turns the profile list's findings into report output: a note for a person whom Windows signs in
 * with a temporary profile, and the list of profile entries that were not checked, each with its
 * reason. The text form takes its wording from CliTexts, so it follows the chosen language. The
 * JSON form uses the fixed keys of SkipReasonKey, which do not change with the language. Both list
 * forms keep the order of the entries they are given and give one line or record per entry.
 */
#include "cli/profile_report.h"

namespace qm {

std::string TemporaryProfileText(const Profile& profile, const CliTexts& t) {
  // temporary_folder only decides whether there is anything to say; the folder named is the
  // person's own one, profile.folder.
  if (profile.temporary_folder.empty()) return {};
  return FormatText(t.temporary_profile, {Printable(profile.folder)});
}

const char* SkipReasonKey(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNotASid:
      return "not_a_sid";
    case SkipReason::kBackupCopy:
      return "backup_copy";
    case SkipReason::kTemporary:
      return "temporary";
    case SkipReason::kUnreadable:
      return "unreadable";
    case SkipReason::kNoFolder:
      return "no_folder";
    case SkipReason::kFolderNotText:
      return "folder_not_text";
    case SkipReason::kFolderTooLong:
      return "folder_too_long";
    case SkipReason::kFolderNotAPath:
      return "folder_not_a_path";
    case SkipReason::kService:
      return "service";
  }
  // Reached only for a value outside the listed cases, so that the JSON still gets a string.
  return "not_a_sid";
}

namespace {

std::string Why(const SkippedProfile& s, const CliTexts& t) {
  switch (s.reason) {
    case SkipReason::kNotASid:
      return t.left_out_not_a_sid;
    case SkipReason::kBackupCopy:
      return t.left_out_backup_copy;
    case SkipReason::kTemporary:
      return t.left_out_temporary;
    case SkipReason::kUnreadable:
      // Only an unreadable entry carries a detail: its error text is filled into the message.
      return FormatText(t.left_out_unreadable, {s.error});
    case SkipReason::kNoFolder:
      return t.left_out_no_folder;
    case SkipReason::kFolderNotText:
      return t.left_out_folder_not_text;
    case SkipReason::kFolderTooLong:
      return t.left_out_folder_too_long;
    case SkipReason::kFolderNotAPath:
      return t.left_out_folder_not_a_path;
    case SkipReason::kService:
      return t.left_out_service;
  }
  // A reason outside the listed cases gives an empty explanation, so its line ends in ": ".
  return {};
}

}  // namespace

std::string LeftOutText(const std::vector<SkippedProfile>& left_out, const CliTexts& t) {
  if (left_out.empty()) return {};
  std::string text = std::string(t.left_out_heading) + "\n";
  // Key and folder go through Printable because they come from the registry; with no folder the
  // parentheses are left out, as in "    KEY: " followed by the reason.
  for (const SkippedProfile& s : left_out)
    text += "    " + Printable(s.key) + (s.folder.empty() ? "" : " (" + Printable(s.folder) + ")") +
            ": " + Why(s, t) + "\n";
  return text;
}

Json LeftOutJson(const std::vector<SkippedProfile>& left_out) {
  Json records = Json::array();
  for (const SkippedProfile& s : left_out)
    records.push_back({{"entry", s.key},
                       {"reason", SkipReasonKey(s.reason)},
                       {"folder", s.folder.empty() ? Json(nullptr) : Json(s.folder)},
                       {"error", s.error.empty() ? Json(nullptr) : Json(s.error)}});
  return records;
}

}  // namespace qm
