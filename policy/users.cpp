/*
 * Reads the machine's ProfileList into kept profiles and skipped entries, and resolves a --user
 * word against that result. ReadProfiles lists ProfileList and HKEY_USERS and reads every SID or
 * "<SID>.bak" entry through ReadEntry, which takes the folder through ReadFolder, then the State,
 * the account name and whether the hive is loaded. Only after all entries are read does it decide
 * each key in registry order, because a <SID> entry and its .bak are judged together. SelectUsers
 * works on that returned list alone and reads no registry. IsSid and KindOfSid check a SID's shape
 * and whether it belongs to a person.
 */
#include "policy/users.h"

#include <algorithm>
#include <cstdint>

#include "platform/text_util.h"

namespace qm {
namespace {

// No Windows path is longer, in UTF-16 units; anything longer is not a profile folder.
constexpr size_t kLongestPath = 32767;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A decimal number of 1 to `max_digits` digits, no sign, at most `max`.
bool IsNumber(std::string_view part, size_t max_digits, uint64_t max) {
  // With at most the 15 digits asked for here, n stays below 10^15, so it cannot wrap before the
  // comparison with max.
  if (part.empty() || part.size() > max_digits) return false;
  uint64_t n = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n <= max;
}

// The last component of a folder path: "Ana" for "%SystemDrive%\Users\Ana\".
std::string LastComponent(std::string folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // Trailing separators are dropped first, so "C:\Users\Ana\" gives "Ana". A folder with no
  // separator is returned whole, and one made only of separators gives an empty name.
  const size_t cut = folder.find_last_of("\\/");
  return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

// ProfileImagePath's text, or why the entry cannot be used.
std::optional<SkipReason> ReadFolder(RegistryAccess& registry, const std::string& key,
                                     std::string* folder, std::string* error) {
  std::optional<RegValue> value;
  try {
    // A read failure is caught and its reason kept, so one bad entry is skipped without stopping
    // the whole list.
    value = registry.ReadValue(std::string(kProfileListKey) + "\\" + key + "\\ProfileImagePath");
  } catch (const RegistryError& e) {
    *error = e.reason();
    return SkipReason::kUnreadable;
  }
  if (!value) return SkipReason::kNoFolder;
  if (value->type != kRegSz && value->type != kRegExpandSz) return SkipReason::kFolderNotText;
  // Measured in UTF-16 units up to the first zero, before a huge value is turned into text.
  size_t units = 0;
  // Two-byte units are counted until a zero unit. The test 2*units+1 < size keeps both bytes of a
  // unit inside the data, so an odd final byte is not counted; "A\0B\0\0\0" counts 2.
  while (2 * units + 1 < value->data.size() &&
         (value->data[2 * units] != 0 || value->data[2 * units + 1] != 0))
    ++units;
  if (units > kLongestPath) return SkipReason::kFolderTooLong;
  *folder = RegDataText(value->data);
  if (folder->empty()) return SkipReason::kNoFolder;
  // The cast lets bytes of 0x80 and above pass, so only 0x00 to 0x1F are refused.
  if (std::any_of(folder->begin(), folder->end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return SkipReason::kFolderNotAPath;
  return std::nullopt;
}

}  // namespace

bool IsSid(std::string_view text) {
  if (!StartsWithNoCase(text, "S-1-")) return false;
  std::vector<std::string_view> parts;
  // Parts are split at each dash after "S-1-", and a substr with npos takes the last part to the
  // end. A trailing or doubled dash leaves an empty part, which IsNumber refuses. "S-1-5-18" gives
  // "5" and "18".
  for (size_t at = 4;;) {
    const size_t dash = text.find('-', at);
    parts.push_back(text.substr(at, dash == std::string_view::npos ? dash : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  // The identifier authority, then 1 to 15 sub-authorities.
  if (parts.size() < 2 || parts.size() > 16) return false;
  const std::string_view authority = parts[0];
  // The hex form is exactly "0x" and 12 hex digits, 14 characters in all. The decimal form has up
  // to 15 digits and is at most 2^48 - 1, which is 281474976710655.
  const bool hex_authority =
      authority.size() == 14 && StartsWithNoCase(authority, "0x") &&
      authority.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  if (!hex_authority && !IsNumber(authority, 15, (uint64_t{1} << 48) - 1)) return false;
  return std::all_of(parts.begin() + 1, parts.end(),
                     [](std::string_view p) { return IsNumber(p, 10, 0xFFFFFFFFu); });
}

AccountKind KindOfSid(std::string_view sid) {
  return StartsWithNoCase(sid, "S-1-5-21-") || StartsWithNoCase(sid, "S-1-12-1-")
             ? AccountKind::kPerson
             : AccountKind::kService;
}

namespace {

// What one ProfileList entry holds: a profile, or why it cannot be one.
struct EntryRead {
  std::string key;
  Profile profile;
  std::optional<SkipReason> problem;
  std::string error;
  bool temporary() const {
    // An entry with a problem is never temporary, so a <SID> entry that could not be read never
    // makes its .bak the person's own.
    return !problem && (IsTemporaryFolder(profile.folder) ||
                        (profile.state && (*profile.state & kProfileTempAssigned) != 0));
  }
};

EntryRead ReadEntry(RegistryAccess& registry, const std::string& key, const std::string& sid,
                    const ProfileLookups& lookups, const std::vector<std::string>& loaded) {
  EntryRead r;
  r.key = key;
  Profile& p = r.profile;
  // On a problem the entry is returned with only what ReadFolder wrote; sid, entry and the other
  // fields stay empty.
  r.problem = ReadFolder(registry, key, &p.stored_folder, &r.error);
  if (r.problem) return r;
  p.sid = sid;
  p.entry = key;
  p.folder = p.stored_folder;
  if (lookups.expand) {
    std::string expanded = lookups.expand(p.stored_folder);
    if (!expanded.empty()) p.folder = std::move(expanded);
  }
  try {
    const std::optional<RegValue> state =
        registry.ReadValue(std::string(kProfileListKey) + "\\" + key + "\\State");
    // State is taken only as a 4-byte REG_DWORD in little-endian order: bytes 00 08 00 00 give
    // 0x0800, which is kProfileTempAssigned. The top byte is widened to uint32_t before its shift,
    // so a byte of 0x80 or more is not shifted into an int's sign bit.
    if (state && state->type == kRegDword && state->data.size() == 4)
      p.state = state->data[0] | state->data[1] << 8 | state->data[2] << 16 |
                static_cast<uint32_t>(state->data[3]) << 24;
  } catch (const RegistryError&) {
    // State only adds to what the folder says.
  }
  std::optional<AccountName> account;
  if (lookups.account) account = lookups.account(sid);
  if (account && !account->name.empty()) {
    p.name = account->name;
    p.domain = account->domain;
  } else {
    // Without a known account name, the name comes from the stored, unexpanded folder:
    // "%SystemDrive%\Users\Ana" gives "Ana", with no domain.
    p.name = LastComponent(p.stored_folder);
  }
  p.kind = KindOfSid(sid);
  // For a .bak entry, `sid` is the SID without ".bak", so this checks that SID's hive;
  // ReadProfiles clears the flag for a .bak profile.
  p.loaded = std::any_of(loaded.begin(), loaded.end(),
                         [&](const std::string& hive) { return EqualsNoCase(hive, sid); });
  return r;
}

// The SID of a "<SID>.bak" entry; empty for any other name.
std::string_view BackupOf(std::string_view key) {
  // A key of four characters or fewer is refused before the suffix is cut off, and
  // "S-1-5-21-1-2-3-1001.BAK" gives "S-1-5-21-1-2-3-1001".
  if (key.size() <= 4 || !EqualsNoCase(key.substr(key.size() - 4), ".bak")) return {};
  const std::string_view sid = key.substr(0, key.size() - 4);
  return IsSid(sid) ? sid : std::string_view();
}

const EntryRead* Find(const std::vector<EntryRead>& reads, std::string_view key) {
  for (const EntryRead& r : reads)
    if (EqualsNoCase(r.key, key)) return &r;
  return nullptr;
}

SkippedProfile Skipped(const EntryRead& r, SkipReason reason) {
  return {r.key, reason, r.error, r.problem ? std::string() : r.profile.folder};
}

}  // namespace

bool IsTemporaryFolder(std::string_view folder) {
  // Trailing separators are dropped before the last part is taken. "C:\Users\TEMP\" and
  // "TEMP.ana.000" count as temporary, and "TEMPLATE" does not.
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
    folder.remove_suffix(1);
  const size_t cut = folder.find_last_of("\\/");
  const std::string_view last = cut == std::string_view::npos ? folder : folder.substr(cut + 1);
  return EqualsNoCase(last, "TEMP") || StartsWithNoCase(last, "TEMP.");
}

ProfileList ReadProfiles(RegistryAccess& registry, const ProfileLookups& lookups) {
  ProfileList list;
  // Neither listing is caught, so a failure to list ProfileList or HKEY_USERS throws RegistryError
  // out of ReadProfiles.
  const std::vector<std::string> keys = registry.SubkeyNames(kProfileListKey);
  const std::vector<std::string> loaded = registry.SubkeyNames("HKEY_USERS");
  // Every entry that may be a profile, read first: a <SID> and its .bak decide together.
  std::vector<EntryRead> reads;
  for (const std::string& key : keys) {
    // A SID never ends in ".bak" because its last part would not be a number, so each key gives at
    // most one read.
    if (IsSid(key)) reads.push_back(ReadEntry(registry, key, key, lookups, loaded));
    if (const std::string_view sid = BackupOf(key); !sid.empty())
      reads.push_back(ReadEntry(registry, key, std::string(sid), lookups, loaded));
  }
  // A .bak stands for the person when its <SID> is a temporary profile or is not there.
  const auto bak_is_own = [&](const EntryRead& bak) {
    // A <SID> entry with a problem is not temporary, so its .bak becomes an old copy.
    const EntryRead* sid = Find(reads, BackupOf(bak.key));
    return sid == nullptr || sid->temporary();
  };
  for (const std::string& key : keys) {
    const EntryRead* r = Find(reads, key);
    // Keys that are neither a SID nor a SID's .bak were never read, so Find does not find them.
    if (r == nullptr) {
      list.skipped.push_back({key, SkipReason::kNotASid, {}, {}});
    } else if (r->problem) {
      list.skipped.push_back(Skipped(*r, *r->problem));
    } else if (const std::string_view sid = BackupOf(key); !sid.empty()) {
      if (!bak_is_own(*r)) {
        list.skipped.push_back(Skipped(*r, SkipReason::kBackupCopy));
        continue;
      }
      Profile p = r->profile;
      // The SID is taken as the <SID> entry spells it, and temporary_folder is that entry's
      // expanded folder. Without a <SID> entry both keep what ReadEntry set.
      if (const EntryRead* temporary = Find(reads, sid)) {
        p.sid = temporary->key;
        p.temporary_folder = temporary->profile.folder;
      }
      // A .bak profile is never marked loaded, even when a hive is loaded at its SID.
      p.loaded = false;
      list.profiles.push_back(std::move(p));
    } else {
      const EntryRead* bak = Find(reads, key + ".bak");
      // This mirrors bak_is_own. A temporary <SID> entry is skipped exactly when its .bak was read
      // without a problem, which is when that .bak becomes the profile, so one of the two is kept.
      if (r->temporary() && bak != nullptr && !bak->problem)
        list.skipped.push_back(Skipped(*r, SkipReason::kTemporary));
      else
        list.profiles.push_back(r->profile);
    }
  }
  return list;
}

namespace {

// Whether a --user word names the profile `p`: its name, or DOMAIN\name as Windows writes an
// account (".\name" and COMPUTER\name for a local account). A profile whose domain could not be
// looked up (offline, a deleted account) is chosen by the name part alone.
bool NameChooses(std::string_view word, const Profile& p, std::string_view computer) {
  const size_t slash = word.find('\\');
  if (slash == std::string_view::npos) return SameNameNoCase(p.name, word);
  if (!SameNameNoCase(p.name, word.substr(slash + 1))) return false;
  const std::string_view domain = word.substr(0, slash);
  // An unknown domain accepts any domain part, so "CONTOSO\Ana" chooses an Ana whose domain lookup
  // failed.
  if (p.domain.empty()) return true;
  // With computer "DESKTOP-4M2", ".\Ana" chooses DESKTOP-4M2\Ana but not CONTOSO\Ana. With no
  // computer name given, any domain is accepted.
  if (domain == ".") return computer.empty() || SameNameNoCase(p.domain, computer);
  return SameNameNoCase(p.domain, domain);
}

}  // namespace

UserSelection SelectUsers(const ProfileList& list, std::string_view word,
                          std::string_view current_sid, std::string_view computer) {
  UserSelection s;
  // The profile of a SID, or why there is none.
  auto by_sid = [&](std::string_view sid, SelectionProblem missing) {
    // Profiles are searched before skipped entries. A SID whose <SID> entry was skipped as
    // kTemporary is therefore found through its .bak profile, which carries that SID.
    for (const Profile& p : list.profiles)
      if (EqualsNoCase(p.sid, sid)) {
        s.profiles.push_back(p);
        // The lambda fills `s` through its reference and returns a copy of it.
        return s;
      }
    for (const SkippedProfile& skipped : list.skipped)
      if (EqualsNoCase(skipped.key, sid)) {
        s.problem = SelectionProblem::kSkippedProfile;
        s.skipped = skipped;
        return s;
      }
    s.problem = missing;
    s.sid = std::string(sid);
    return s;
  };

  if (word.empty()) {
    s.problem = SelectionProblem::kEmptyWord;
    return s;
  }
  // "current" and "all" are tested before SIDs and names, so an account named either cannot be
  // chosen by its bare name.
  if (EqualsNoCase(word, "current")) {
    if (current_sid.empty()) {
      s.problem = SelectionProblem::kNoCurrentUser;
      return s;
    }
    return by_sid(current_sid, SelectionProblem::kCurrentNotListed);
  }
  if (EqualsNoCase(word, "all")) {
    // Skipped entries come first in left_out, followed by service accounts in the list's order,
    // each keyed by its ProfileList entry.
    s.left_out = list.skipped;
    for (const Profile& p : list.profiles)
      if (p.kind == AccountKind::kPerson)
        s.profiles.push_back(p);
      else
        s.left_out.push_back({p.entry, SkipReason::kService, {}, p.folder});
    // With kNoPeople, left_out is still filled.
    if (s.profiles.empty()) s.problem = SelectionProblem::kNoPeople;
    return s;
  }
  if (IsSid(word)) return by_sid(word, SelectionProblem::kUnknownSid);
  for (const Profile& p : list.profiles)
    if (NameChooses(word, p, computer)) s.matches.push_back(p);
  if (s.matches.empty()) {
    s.problem = SelectionProblem::kUnknownName;
  } else if (s.matches.size() > 1) {
    s.problem = SelectionProblem::kAmbiguousName;
  } else {
    // A moved-from vector's contents are not specified, so matches is cleared and the single match
    // ends up in profiles only.
    s.profiles = std::move(s.matches);
    s.matches.clear();
  }
  return s;
}

}  // namespace qm
