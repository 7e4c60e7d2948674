// What a report says about the machine's profile list: the entries --user all did not check and
// why, and a person whom Windows signs in with a temporary profile.
#pragma once
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/texts.h"
#include "policy/users.h"

namespace qm {

// "Windows signs this person in with a temporary profile; their own profile is C:\Users\ana";
// empty for a profile that is the person's own.
std::string TemporaryProfileText(const Profile& profile, const CliTexts& t);

// The JSON key of why an entry was not checked: "not_a_sid", "backup_copy", "temporary",
// "unreadable", "no_folder", "folder_not_text", "folder_too_long", "folder_not_a_path",
// "service".
const char* SkipReasonKey(SkipReason reason);

// The entries not checked, under their heading, one a line: "    KEY (FOLDER): why"; empty when
// there are none.
std::string LeftOutText(const std::vector<SkippedProfile>& left_out, const CliTexts& t);
// The same as records: entry, reason, folder (null when unknown), error (null unless unreadable).
Json LeftOutJson(const std::vector<SkippedProfile>& left_out);

}  // namespace qm
