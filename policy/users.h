// The accounts that have a profile on this computer, read from the machine's ProfileList, and
// the choice among them that a --user word makes ("current", "all", a name or a SID).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace qm {

// Where Windows lists the profiles: one subkey per account, named by the account's SID, with the
// profile folder in its ProfileImagePath value.
inline constexpr char kProfileListKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

enum class AccountKind {
  kPerson,   // S-1-5-21-... (a local or domain account), S-1-12-1-... (a cloud account)
  kService,  // any other SID: LocalSystem S-1-5-18, LocalService -19, NetworkService -20, ...
};

struct Profile {
  // As ProfileList names it: "S-1-5-21-1004336348-1177238915-682003330-1001".
  std::string sid;
  // ProfileImagePath as stored ("%SystemDrive%\Users\Ana"), and expanded by the caller's
  // expander ("C:\Users\Ana"; as stored without one).
  std::string stored_folder;
  std::string folder;
  // The account's name and domain when the lookup knows the SID; else the folder's last
  // component ("Ana") and nothing.
  std::string name;
  std::string domain;
  AccountKind kind = AccountKind::kPerson;
  // Windows has its hive loaded at HKEY_USERS\<sid>: the user is signed in, or a service runs.
  // Never for a person signed in with a temporary profile: that hive is not theirs.
  bool loaded = false;
  // Windows could not load this person's profile and signs them in with a temporary one
  // ("C:\Users\TEMP", "TEMP.CONTOSO", "TEMP.ana.000"): its folder as the <SID> entry names it,
  // expanded. Their own profile, `folder`, is then the one in the "<SID>.bak" entry. Empty when
  // the profile is their own.
  std::string temporary_folder;
  // The ProfileList entry `folder` was read from: the SID, or "<SID>.bak".
  std::string entry;
  // That entry's State (flags Windows keeps about the profile); nullopt when it has none that
  // is a DWORD.
  std::optional<uint32_t> state;
};

// The State flag Windows sets while it has given a person a temporary profile.
inline constexpr uint32_t kProfileTempAssigned = 0x0800;

// True for the folder of a temporary profile: its last part is "TEMP" or starts with "TEMP."
// (any case).
bool IsTemporaryFolder(std::string_view folder);

// Why a ProfileList entry was left out.
enum class SkipReason {
  kNotASid,         // the subkey's name is not a SID
  kBackupCopy,      // "<SID>.bak" beside a <SID> entry that is a profile of its own: an old copy
  kTemporary,       // "<SID>" of a temporary profile: the person's own is "<SID>.bak"
  kService,         // a service account's (listed, but "all" leaves it out: name it to check it)
  kUnreadable,      // reading ProfileImagePath failed (the system's reason is in `error`)
  kNoFolder,        // no ProfileImagePath, or an empty one
  kFolderNotText,   // ProfileImagePath is neither REG_SZ nor REG_EXPAND_SZ
  kFolderTooLong,   // longer than any Windows path can be (32767 characters)
  kFolderNotAPath,  // it holds control characters
};

struct SkippedProfile {
  std::string key;  // the subkey's name as found (may hold any character)
  SkipReason reason = SkipReason::kNotASid;
  std::string error;   // kUnreadable: the system's reason
  std::string folder;  // kBackupCopy, kTemporary, kService: the entry's folder (expanded)
};

struct ProfileList {
  std::vector<Profile> profiles;  // in the registry's order
  // Every entry that is not among `profiles`, in the registry's order. Service accounts are in
  // `profiles` (a SID names them) and not here: see SelectUsers.
  std::vector<SkippedProfile> skipped;
};

struct AccountName {
  std::string name;    // "Ana"
  std::string domain;  // "DESKTOP-4M2", "CONTOSO", "NT AUTHORITY"
};

// What only the machine can tell; either may be left unset.
struct ProfileLookups {
  // %VARIABLE% expanded as Windows would (ExpandEnvironmentStrings); an empty answer keeps the
  // text as stored.
  std::function<std::string(const std::string& text)> expand;
  // The account a SID belongs to (LookupAccountSid); nullopt when it knows none (a deleted
  // account, a domain that cannot be reached).
  std::function<std::optional<AccountName>(const std::string& sid)> account;
};

// Reads ProfileList and which hives are loaded. Odd entries are skipped and listed, the others
// kept. A "<SID>.bak" entry is the person's own profile when the <SID> entry is a temporary one
// (its folder is a TEMP folder, or its State has kProfileTempAssigned) or there is no <SID>
// entry: the profile then has the SID, the .bak's folder and State, and the <SID> entry is
// skipped as kTemporary. Beside any other <SID> entry it is an old copy, skipped as
// kBackupCopy. Throws RegistryError only when ProfileList or HKEY_USERS cannot be listed at all.
ProfileList ReadProfiles(RegistryAccess& registry, const ProfileLookups& lookups);

// A SID in its string form: "S-1-", an identifier authority (decimal, or 0x and 12 hex digits),
// then 1 to 15 sub-authorities of at most 4294967295 each. The "S" may be lower case.
bool IsSid(std::string_view text);
AccountKind KindOfSid(std::string_view sid);

enum class SelectionProblem {
  kNone,
  kEmptyWord,         // --user ""
  kNoCurrentUser,     // "current", but the caller knows of no current user (no SID)
  kCurrentNotListed,  // "current", but that SID (in `sid`) has no profile
  kNoPeople,          // "all", but no person has a profile: the caller may still do the
                      // machine's values (`profiles` is empty)
  kUnknownSid,        // a SID (in `sid`) that has no profile
  kUnknownName,       // a name that no profile has
  kAmbiguousName,     // a name that several profiles have: see `matches`
  kSkippedProfile,    // the SID's ProfileList entry was skipped: see `skipped`
};

struct UserSelection {
  std::vector<Profile> profiles;  // the profiles chosen, in the list's order
  // "all": the entries left out, each with why: the list's skipped ones, then the service
  // accounts (kService).
  std::vector<SkippedProfile> left_out;
  SelectionProblem problem = SelectionProblem::kNone;
  std::string sid;                        // kCurrentNotListed, kUnknownSid: the SID looked for
  std::vector<Profile> matches;           // kAmbiguousName: every profile of that name
  std::optional<SkippedProfile> skipped;  // kSkippedProfile: the entry and why it was skipped
  bool ok() const { return problem == SelectionProblem::kNone; }
};

// The profiles a --user word chooses:
//   current  the profile of `current_sid` (the caller's choice of who that is)
//   all      every person's profile; service accounts only when named
//   a SID    that profile (letters in any case)
//   a name   the profile of that name, or DOMAIN\name as Windows writes an account (".\name"
//            for an account of this computer, `computer` by name); letters compared without
//            regard to case in Latin, Greek and Cyrillic. A profile whose domain is not known
//            is chosen by the name alone. A name several profiles have is refused, listing them.
// "current" and "all" are read in any case; an account really called so is chosen by its SID
// or DOMAIN\name.
UserSelection SelectUsers(const ProfileList& list, std::string_view word,
                          std::string_view current_sid, std::string_view computer = {});

}  // namespace qm
