// The profiles of a computer read from a ProfileList written out here (people, services, a cloud
// account, and the odd entries Windows and damaged machines leave), and the choice of each
// --user word among them.
#include "policy/users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;
using fixtures::Text;

// Ends in a backslash so an entry name can be appended directly.
#define PROFILES \
  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\"
// Shared prefix of this computer's local accounts; only the last part of each SID differs.
#define LOCAL "S-1-5-21-1004336348-1177238915-682003330-"
// Shared prefix of the domain accounts, built the same way.
#define DOMAIN "S-1-5-21-3623811015-3361044348-30300820-"
#define CLOUD "S-1-12-1-3263140453-1154358745-2153125515-2571702613"

// Ana's local account, known to the account lookup.
const char kAna[] = LOCAL "1001";
// Bruno's SID: his profile is listed, but the lookup does not know the account.
const char kBruno[] = LOCAL "1002";
// The domain account whose name, "ana", clashes with Ana's in any case.
const char kDomainAna[] = DOMAIN "1105";

// A computer with three people (one of them only known by the domain), a cloud account, the
// three service accounts, and a row of broken entries.
struct Computer {
  // Read builds a new RecordingRegistry over this log on every call, so tests that edit the log
  // after construction see their changes.
  mem::RegistryLog log;
  // The accounts the lookup knows, by SID; Bruno's account was deleted, his profile was not.
  std::map<std::string, AccountName> accounts = {
      {"S-1-5-18", {"SYSTEM", "NT AUTHORITY"}},
      {"S-1-5-19", {"LOCAL SERVICE", "NT AUTHORITY"}},
      {"S-1-5-20", {"NETWORK SERVICE", "NT AUTHORITY"}},
      {kAna, {"Ana", "DESKTOP-4M2"}},
      {kDomainAna, {"ana", "CONTOSO"}},
      {CLOUD, {"carla.diaz@contoso.example", "AzureAD"}},
  };

  Computer() {
    // Each entry gets a Flags value besides its folder, so a bad or missing folder is the only
    // thing wrong with the odd entries below.
    auto path = [this](const std::string& key, const RegValue& v) {
      log.typed[PROFILES + key + "\\ProfileImagePath"] = v;
      log.typed[PROFILES + key + "\\Flags"] = Dword(0);
    };
    // Service folders are stored expandable; they are only expanded when lookups are given.
    path("S-1-5-18", Text("%systemroot%\\system32\\config\\systemprofile", kRegExpandSz));
    path("S-1-5-19", Text("%systemroot%\\ServiceProfiles\\LocalService", kRegExpandSz));
    path("S-1-5-20", Text("%systemroot%\\ServiceProfiles\\NetworkService", kRegExpandSz));
    path(kAna, Text("%SystemDrive%\\Users\\Ana", kRegExpandSz));
    // A plain string with a trailing backslash, kept exactly as stored.
    path(kBruno, Text("C:\\Users\\Bruno\\"));
    path(kDomainAna, Text("C:\\Users\\ana.CONTOSO", kRegExpandSz));
    path(CLOUD, Text("C:\\Users\\CarlaDiaz", kRegExpandSz));
    // What Windows leaves after it could not load Bruno's profile once.
    path(std::string(kBruno) + ".bak", Text("C:\\Users\\Bruno"));
    // The "-copy" suffix makes the key not a SID.
    path("S-1-5-21-1004336348-1177238915-682003330-1001-copy", Text("C:\\Users\\Ana"));
    path("Temp", Text("C:\\Users\\TEMP"));
    path(LOCAL "1004", Dword(1));                       // not a string
    path(LOCAL "1005", Text(std::string(40000, 'x')));  // no path is that long
    path(LOCAL "1006", Text("C:\\Users\\Eve\x1b[2J"));  // a terminal's escape
    path(LOCAL "1007", Text(""));                       // empty
    path(LOCAL "1008", Text("C:\\Users\\Gil"));         // unreadable, see below
    // Reading this one value fails with code 5, so the entry is skipped as unreadable with that
    // error's text.
    log.fail_reads[PROFILES LOCAL "1008\\ProfileImagePath"] = 5;
    // A key with no ProfileImagePath at all, skipped for the same reason as the empty folder.
    log.typed[PROFILES LOCAL "1003\\Flags"] = Dword(0);  // no ProfileImagePath
    // Hives Windows has loaded: the services', and Ana's, who is signed in (with her classes
    // hive beside it, whose name only starts with her SID).
    for (const char* hive : {"S-1-5-18", "S-1-5-19", "S-1-5-20", kAna})
      log.typed[std::string("HKEY_USERS\\") + hive + "\\Environment\\TEMP"] = Text("%TEMP%");
    // The hive starting with Bruno's SID must not count as his loaded hive, so his profile stays
    // unloaded.
    log.typed["HKEY_USERS\\" LOCAL "1002_Classes\\Software\\x"] = Dword(1);
  }

  ProfileLookups Lookups() {
    ProfileLookups l;
    l.expand = [](const std::string& text) {
      std::string s = text;
      for (const auto& [var, value] : {std::pair<std::string, std::string>{"%SystemDrive%", "C:"},
                                       {"%systemroot%", "C:\\Windows"}})
        if (const size_t at = s.find(var); at != std::string::npos)
          s.replace(at, var.size(), value);
      return s;
    };
    // Unknown SIDs, Bruno's among them, give nullopt, so their name has to come from the folder.
    l.account = [this](const std::string& sid) -> std::optional<AccountName> {
      const auto it = accounts.find(sid);
      if (it == accounts.end()) return std::nullopt;
      return it->second;
    };
    return l;
  }

  ProfileList Read(bool with_lookups = true) {
    mem::RecordingRegistry registry(log);
    // Without lookups an empty ProfileLookups is passed, which keeps folders unexpanded and takes
    // names from folders.
    return ReadProfiles(registry, with_lookups ? Lookups() : ProfileLookups{});
  }
};

// Points into list.profiles, so it is valid only while the list lives; nullptr when no profile has
// the SID.
const Profile* Find(const ProfileList& list, const std::string& sid) {
  for (const Profile& p : list.profiles)
    if (p.sid == sid) return &p;
  return nullptr;
}

// Keeps the profiles' order, so callers either compare that order or sort first.
std::vector<std::string> Sids(const std::vector<Profile>& profiles) {
  std::vector<std::string> sids;
  for (const Profile& p : profiles) sids.push_back(p.sid);
  return sids;
}

// Seven usable profiles: folder is the expanded stored value, the three well-known service SIDs
// are services and the rest people, and loaded is true only when HKEY_USERS has a hive named
// exactly by the SID.
TEST(Profiles, EveryUsableProfileWithItsFolderNameKindAndHive) {
  Computer c;
  const ProfileList list = c.Read();
  const struct {
    std::string sid, stored, folder, name, domain;
    AccountKind kind;
    bool loaded;
  } expected[] = {
      {"S-1-5-18", "%systemroot%\\system32\\config\\systemprofile",
       "C:\\Windows\\system32\\config\\systemprofile", "SYSTEM", "NT AUTHORITY",
       AccountKind::kService, true},
      {"S-1-5-19", "%systemroot%\\ServiceProfiles\\LocalService",
       "C:\\Windows\\ServiceProfiles\\LocalService", "LOCAL SERVICE", "NT AUTHORITY",
       AccountKind::kService, true},
      {"S-1-5-20", "%systemroot%\\ServiceProfiles\\NetworkService",
       "C:\\Windows\\ServiceProfiles\\NetworkService", "NETWORK SERVICE", "NT AUTHORITY",
       AccountKind::kService, true},
      {kAna, "%SystemDrive%\\Users\\Ana", "C:\\Users\\Ana", "Ana", "DESKTOP-4M2",
       AccountKind::kPerson, true},
      // A deleted account: named after its folder; its classes hive is not its hive.
      {kBruno, "C:\\Users\\Bruno\\", "C:\\Users\\Bruno\\", "Bruno", "", AccountKind::kPerson,
       false},
      {kDomainAna, "C:\\Users\\ana.CONTOSO", "C:\\Users\\ana.CONTOSO", "ana", "CONTOSO",
       AccountKind::kPerson, false},
      {CLOUD, "C:\\Users\\CarlaDiaz", "C:\\Users\\CarlaDiaz", "carla.diaz@contoso.example",
       "AzureAD", AccountKind::kPerson, false},
  };
  // The count also proves that none of the odd entries slipped into the profiles.
  EXPECT_EQ(list.profiles.size(), std::size(expected));
  for (const auto& e : expected) {
    const Profile* p = Find(list, e.sid);
    ASSERT_NE(p, nullptr) << e.sid;
    EXPECT_EQ(p->stored_folder, e.stored) << e.sid;
    EXPECT_EQ(p->folder, e.folder) << e.sid;
    EXPECT_EQ(p->name, e.name) << e.sid;
    EXPECT_EQ(p->domain, e.domain) << e.sid;
    EXPECT_EQ(p->kind, e.kind) << e.sid;
    EXPECT_EQ(p->loaded, e.loaded) << e.sid;
  }
}

// Without lookups the name is the folder's last component, even past a trailing backslash as for
// Bruno, and the domain is empty.
TEST(Profiles, WithoutLookupsFoldersStayAsStoredAndNamesComeFromThem) {
  Computer c;
  const ProfileList list = c.Read(/*with_lookups=*/false);
  const struct {
    std::string sid, folder, name;
  } expected[] = {
      {"S-1-5-18", "%systemroot%\\system32\\config\\systemprofile", "systemprofile"},
      {kAna, "%SystemDrive%\\Users\\Ana", "Ana"},
      {kBruno, "C:\\Users\\Bruno\\", "Bruno"},
      {CLOUD, "C:\\Users\\CarlaDiaz", "CarlaDiaz"},
  };
  for (const auto& e : expected) {
    const Profile* p = Find(list, e.sid);
    ASSERT_NE(p, nullptr) << e.sid;
    EXPECT_EQ(p->folder, e.folder) << e.sid;
    EXPECT_EQ(p->name, e.name) << e.sid;
    EXPECT_EQ(p->domain, "") << e.sid;
  }
}

TEST(Profiles, OddEntriesAreSkippedWithTheirReasonAndTheRestKept) {
  Computer c;
  const ProfileList list = c.Read();
  std::map<std::string, SkipReason> skipped;
  for (const SkippedProfile& s : list.skipped) {
    skipped[s.key] = s.reason;
    // Only an unreadable entry carries an error text; every other reason leaves it empty.
    EXPECT_EQ(s.error.empty(), s.reason != SkipReason::kUnreadable) << s.key;
  }
  const std::map<std::string, SkipReason> expected = {
      {std::string(kBruno) + ".bak", SkipReason::kBackupCopy},
      {LOCAL "1001-copy", SkipReason::kNotASid},
      {"Temp", SkipReason::kNotASid},
      {LOCAL "1003", SkipReason::kNoFolder},
      {LOCAL "1004", SkipReason::kFolderNotText},
      {LOCAL "1005", SkipReason::kFolderTooLong},
      {LOCAL "1006", SkipReason::kFolderNotAPath},
      {LOCAL "1007", SkipReason::kNoFolder},
      {LOCAL "1008", SkipReason::kUnreadable},
  };
  // Both a missing and an empty ProfileImagePath give kNoFolder, and the .bak beside Bruno's own
  // entry counts as a backup copy.
  EXPECT_EQ(skipped, expected);
  for (const SkippedProfile& s : list.skipped) {
    if (s.reason == SkipReason::kUnreadable) {
      EXPECT_EQ(s.error, "Access is denied.");
    }
  }
  // Skipping the nine odd entries leaves all seven good profiles in place.
  EXPECT_EQ(list.profiles.size(), 7u);
}

TEST(Profiles, AFolderAsLongAsAnyWindowsPathIsKeptOneMoreIsNot) {
  mem::RegistryLog log;
  // Three characters for "C:\" plus 32764 letters make 32767 characters, the longest folder kept;
  // one letter more is too long.
  const std::string longest = "C:\\" + std::string(32767 - 3, 'a');
  log.typed[PROFILES LOCAL "1001\\ProfileImagePath"] = Text(longest);
  log.typed[PROFILES LOCAL "1002\\ProfileImagePath"] = Text(longest + "b");
  // Bytes after the terminating zero do not count.
  RegValue trailing = Text("C:\\Users\\Ana");
  // The reader must stop at the first zero, so the 80000 bytes behind it neither count towards the
  // length nor reach the folder.
  trailing.data.insert(trailing.data.end(), 80000, 'z');
  log.typed[PROFILES LOCAL "1003\\ProfileImagePath"] = trailing;
  mem::RecordingRegistry registry(log);
  const ProfileList list = ReadProfiles(registry, {});
  EXPECT_EQ(Sids(list.profiles), (std::vector<std::string>{LOCAL "1001", LOCAL "1003"}));
  ASSERT_EQ(list.skipped.size(), 1u);
  EXPECT_EQ(list.skipped[0].key, LOCAL "1002");
  EXPECT_EQ(list.skipped[0].reason, SkipReason::kFolderTooLong);
  // The second profile is the one with trailing bytes, read up to its zero only.
  EXPECT_EQ(list.profiles[1].folder, "C:\\Users\\Ana");
}

// One unreadable entry is only skipped, but failing to list the ProfileList key itself throws
// instead of giving an empty list.
TEST(Profiles, AProfileListThatCannotBeListedIsAnError) {
  mem::RegistryLog log;
  log.typed[PROFILES LOCAL "1001\\ProfileImagePath"] = Text("C:\\Users\\Ana");
  log.fail_reads
      ["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"] = 5;
  mem::RecordingRegistry registry(log);
  EXPECT_THROW(ReadProfiles(registry, {}), RegistryError);
}

// The prefix is matched in any case with revision 1 only; the authority is decimal up to 2^48 - 1
// or the twelve-digit hex form, since the short 0xBEEF is refused; at least one and at most 15
// sub-authorities, each decimal up to 2^32 - 1, with no sign, no empty part and nothing trailing.
TEST(Profiles, WhatIsASid) {
  const struct {
    const char* text;
    bool sid;
  } cases[] = {
      {"S-1-5-18", true},
      {"s-1-5-18", true},
      {LOCAL "1001", true},
      {CLOUD, true},
      {"S-1-0-0", true},
      {"S-1-5-21-4294967295", true},
      {"S-1-0x00000000BEEF-5", true},
      {"S-1-281474976710655-1", true},  // the largest authority, 2^48 - 1
      {"S-1-281474976710656-1", false},
      {"S-1-5-21-4294967296", false},
      {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", true},  // 15 sub-authorities
      {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", false},
      {"S-1-5", false},
      {"S-1-5-", false},
      {"S-1--5-18", false},
      {"S-2-5-18", false},
      {"S-1-5-18 ", false},
      {"S-1-5-+18", false},
      {"S-1-0xBEEF-5", false},
      {LOCAL "1002.bak", false},
      {"Ana", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSid(c.text), c.sid) << c.text;
}

// "current" and "all" are matched in any case. "current" picks the profile whose SID equals the
// given one in any case, services too, while "all" picks every person whatever the current user
// is. Any other word is a SID or a name, alone or with its domain, in any case.
TEST(UserSelection, EachWordChoosesItsProfiles) {
  Computer c;
  const ProfileList list = c.Read();
  const std::vector<std::string> people = {CLOUD, kAna, kBruno, kDomainAna};
  const struct {
    const char* word;
    const char* current;
    std::vector<std::string> sids;
  } cases[] = {
      {"current", kAna, {kAna}},
      {"CURRENT", kBruno, {kBruno}},
      {"current", "s-1-5-21-1004336348-1177238915-682003330-1001", {kAna}},
      {"current", "S-1-5-18", {"S-1-5-18"}},
      {"all", kAna, people},
      {"All", "", people},
      {kBruno, "", {kBruno}},
      {"s-1-5-21-1004336348-1177238915-682003330-1002", "", {kBruno}},
      {"S-1-5-18", "", {"S-1-5-18"}},  // a service account, named
      {"system", "", {"S-1-5-18"}},
      {"NT AUTHORITY\\Network Service", "", {"S-1-5-20"}},
      {"bruno", "", {kBruno}},
      {"contoso\\ANA", "", {kDomainAna}},
      {"desktop-4m2\\ana", "", {kAna}},
      {"carla.diaz@contoso.example", "", {CLOUD}},
      {"AzureAD\\Carla.Diaz@Contoso.Example", "", {CLOUD}},
  };
  for (const auto& c : cases) {
    const UserSelection s = SelectUsers(list, c.word, c.current);
    EXPECT_TRUE(s.ok()) << c.word << " " << c.current;
    std::vector<std::string> sids = Sids(s.profiles);
    std::vector<std::string> want = c.sids;
    // Sorting both sides leaves the order of the selection unchecked.
    std::sort(sids.begin(), sids.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sids, want) << c.word << " " << c.current;
  }
}

// On failure no profile is chosen, and sid carries the SID only for the two problems about an
// unlisted SID. A folder name does not match a profile whose account name the lookup knows, and a
// SID of a skipped entry reports that entry rather than an unknown SID.
TEST(UserSelection, WordsThatChooseNobodySayWhy) {
  Computer c;
  const ProfileList list = c.Read();
  const struct {
    const char* word;
    const char* current;
    SelectionProblem problem;
    std::string sid;
  } cases[] = {
      {"", kAna, SelectionProblem::kEmptyWord, ""},
      {"current", "", SelectionProblem::kNoCurrentUser, ""},
      {"current", LOCAL "1099", SelectionProblem::kCurrentNotListed, LOCAL "1099"},
      {LOCAL "1099", "", SelectionProblem::kUnknownSid, LOCAL "1099"},
      {"Zoe", kAna, SelectionProblem::kUnknownName, ""},
      {"Ana.CONTOSO", kAna, SelectionProblem::kUnknownName, ""},  // a folder, not a name
      {"ana", kAna, SelectionProblem::kAmbiguousName, ""},
      {LOCAL "1004", "", SelectionProblem::kSkippedProfile, ""},
      {"current", LOCAL "1008", SelectionProblem::kSkippedProfile, ""},
  };
  for (const auto& c : cases) {
    const UserSelection s = SelectUsers(list, c.word, c.current);
    EXPECT_FALSE(s.ok()) << c.word;
    EXPECT_EQ(s.problem, c.problem) << c.word;
    EXPECT_EQ(s.sid, c.sid) << c.word;
    EXPECT_TRUE(s.profiles.empty()) << c.word;
  }
}

// Names as a technician types them: in another case beyond ASCII, and in the forms Windows
// writes accounts in (".\name" and COMPUTER\name for this computer's own, DOMAIN\name).
TEST(UserSelection, NamesMatchInAnyCaseAndInWindowsAccountForms) {
  // Two more people with names beyond ASCII, both on this computer.
  Computer c;
  const std::string angela = LOCAL "1010", ivan = LOCAL "1011";
  for (const auto& [sid, folder, account] :
       {std::tuple{angela, "C:\\Users\\Angela", AccountName{"Ángela Núñez", "DESKTOP-4M2"}},
        std::tuple{ivan, "C:\\Users\\Ivan", AccountName{"Иван", "DESKTOP-4M2"}}}) {
    c.log.typed[PROFILES + sid + "\\ProfileImagePath"] = Text(folder);
    c.accounts[sid] = account;
  }
  const ProfileList list = c.Read();
  const struct {
    const char* word;
    const char* computer;
    std::vector<std::string> sids;  // empty: nobody is chosen
  } cases[] = {
      {"ÁNGELA NÚÑEZ", "DESKTOP-4M2", {angela}},
      {"ángela núñez", "", {angela}},
      {"ИВАН", "", {ivan}},
      {"Angela Nunez", "", {}},           // letters without their accents are other letters
      {".\\ana", "DESKTOP-4M2", {kAna}},  // not CONTOSO's ana
      {".\\ÁNGELA núñez", "desktop-4m2", {angela}},
      {"DESKTOP-4M2\\Ana", "", {kAna}},
      {"OTHER-PC\\ana", "DESKTOP-4M2", {}},
      {".\\ana", "OTHER-PC", {}},
      // Bruno's account is gone, so his domain is unknown: the name decides.
      {".\\bruno", "DESKTOP-4M2", {kBruno}},
      {"CONTOSO\\Bruno", "DESKTOP-4M2", {kBruno}},
  };
  for (const auto& c : cases) {
    // The fourth argument is this computer's name: ".\" means that computer, and with an empty one
    // only a spelled-out domain or a bare name can match.
    const UserSelection s = SelectUsers(list, c.word, "", c.computer);
    EXPECT_EQ(Sids(s.profiles), c.sids) << c.word << " on " << c.computer;
    // Choosing nobody by name always reports an unknown name.
    if (c.sids.empty()) {
      EXPECT_EQ(s.problem, SelectionProblem::kUnknownName) << c.word;
    }
  }
}

// "ANA" matches both Ana and CONTOSO's ana; the candidates are in matches while profiles stays
// empty.
TEST(UserSelection, AnAmbiguousNameListsEveryProfileOfThatName) {
  Computer c;
  const UserSelection s = SelectUsers(c.Read(), "ANA", kAna);
  EXPECT_EQ(s.problem, SelectionProblem::kAmbiguousName);
  std::vector<std::string> sids = Sids(s.matches);
  std::sort(sids.begin(), sids.end());
  EXPECT_EQ(sids, (std::vector<std::string>{kAna, kDomainAna}));
}

// The selection carries the whole skipped entry, error text included, so the caller can say why.
TEST(UserSelection, ASkippedProfileIsNamedWithWhyItWasSkipped) {
  Computer c;
  const UserSelection s = SelectUsers(c.Read(), LOCAL "1008", "");
  ASSERT_TRUE(s.skipped.has_value());
  EXPECT_EQ(s.skipped->key, LOCAL "1008");
  EXPECT_EQ(s.skipped->reason, SkipReason::kUnreadable);
  EXPECT_EQ(s.skipped->error, "Access is denied.");
}

// The key that is not a SID and the service are both left out, the service with its folder as
// stored because no lookups were given.
TEST(UserSelection, AllWithOnlyServiceAccountsChoosesNobodyAndSaysWhoWasLeftOut) {
  mem::RegistryLog log;
  log.typed[PROFILES "S-1-5-18\\ProfileImagePath"] =
      Text("%systemroot%\\system32\\config\\systemprofile", kRegExpandSz);
  log.typed[PROFILES "Damaged\\ProfileImagePath"] = Text("C:\\Users\\x");
  mem::RecordingRegistry registry(log);
  const UserSelection s = SelectUsers(ReadProfiles(registry, {}), "all", "S-1-5-18");
  EXPECT_EQ(s.problem, SelectionProblem::kNoPeople);
  EXPECT_TRUE(s.profiles.empty());
  ASSERT_EQ(s.left_out.size(), 2u);
  EXPECT_EQ(s.left_out[0].key, "Damaged");
  EXPECT_EQ(s.left_out[0].reason, SkipReason::kNotASid);
  EXPECT_EQ(s.left_out[1].key, "S-1-5-18");
  EXPECT_EQ(s.left_out[1].reason, SkipReason::kService);
  EXPECT_EQ(s.left_out[1].folder, "%systemroot%\\system32\\config\\systemprofile");
}

// Left out are the nine skipped entries plus the three services, twelve in all.
TEST(UserSelection, AllNamesEveryEntryItLeavesOutWithWhy) {
  Computer c;
  const ProfileList list = c.Read();
  const UserSelection s = SelectUsers(list, "all", "");
  std::map<std::string, SkipReason> left_out;
  for (const SkippedProfile& p : s.left_out) left_out[p.key] = p.reason;
  std::map<std::string, SkipReason> expected;
  for (const SkippedProfile& p : list.skipped) expected[p.key] = p.reason;
  for (const char* service : {"S-1-5-18", "S-1-5-19", "S-1-5-20"})
    expected[service] = SkipReason::kService;
  EXPECT_EQ(left_out, expected);
  EXPECT_EQ(left_out.size(), 12u);
  // A word that names someone leaves nobody out: it was not asked about the others.
  EXPECT_TRUE(SelectUsers(list, kAna, "").left_out.empty());
}

// Only the folder's last component decides: TEMP alone or followed by a dot and more, in any case,
// with either slash and an optional trailing separator.
TEST(TemporaryProfiles, WhatIsATemporaryFolder) {
  const struct {
    const char* folder;
    bool temporary;
  } cases[] = {
      {"C:\\Users\\TEMP", true},         {"C:\\Users\\TEMP.CONTOSO", true},
      {"C:\\Users\\TEMP.ana.000", true}, {"C:\\Users\\TEMP.DESKTOP-4M2.001\\", true},
      {"c:\\users\\temp", true},         {"C:/Users/Temp.Contoso", true},
      {"C:\\Users\\Temperature", false}, {"C:\\Users\\TEMPORAL", false},
      {"C:\\Users\\ana.TEMP", false},    {"C:\\TEMP\\ana", false},
      {"C:\\Users\\ana", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryFolder(c.folder), c.temporary) << c.folder;
}

// Ana could not be given her own profile: Windows signs her in with a temporary one and keeps
// hers under <SID>.bak. Her own is the one to read and fix, whoever chooses her.
TEST(TemporaryProfiles, TheBakEntryIsThePersonsOwnProfile) {
  // Each case shapes her SID entry, with a temporary folder, a State value or no entry at all,
  // beside a .bak holding her own folder and a State of its own.
  const std::string bak = std::string(kAna) + ".bak";
  const struct {
    const char* what;
    std::optional<std::string> sid_folder;  // the <SID> entry's, nullopt: there is none
    std::optional<uint32_t> sid_state;
    std::string temporary_folder;  // expected on her profile
  } cases[] = {
      {"TEMP", "C:\\Users\\TEMP", std::nullopt, "C:\\Users\\TEMP"},
      {"TEMP.<DOMAIN>", "C:\\Users\\TEMP.CONTOSO", std::nullopt, "C:\\Users\\TEMP.CONTOSO"},
      {"TEMP.<name>.000", "%SystemDrive%\\Users\\TEMP.Ana.000", 0x0204u, "C:\\Users\\TEMP.Ana.000"},
      {"a folder of another name, State says temporary", "C:\\Users\\Ana.DESKTOP-4M2", 0x0800u,
       "C:\\Users\\Ana.DESKTOP-4M2"},
      {"the .bak alone", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Computer computer;
    // Her entries as Windows leaves them; signed in, with the temporary hive loaded at her SID.
    computer.log.typed.erase(PROFILES + std::string(kAna) + "\\ProfileImagePath");
    computer.log.typed.erase(PROFILES + std::string(kAna) + "\\Flags");
    if (c.sid_folder)
      computer.log.typed[PROFILES + std::string(kAna) + "\\ProfileImagePath"] =
          Text(*c.sid_folder, kRegExpandSz);
    if (c.sid_state)
      computer.log.typed[PROFILES + std::string(kAna) + "\\State"] = Dword(*c.sid_state);
    computer.log.typed[PROFILES + bak + "\\ProfileImagePath"] =
        Text("C:\\Users\\ana", kRegExpandSz);
    computer.log.typed[PROFILES + bak + "\\State"] = Dword(0x8000);
    const ProfileList list = computer.Read();

    const Profile* ana = Find(list, kAna);
    ASSERT_NE(ana, nullptr);
    // Folder, entry and state come from the .bak, the temporary folder from the SID entry
    // expanded, and name and domain from the account lookup.
    EXPECT_EQ(ana->folder, "C:\\Users\\ana");
    EXPECT_EQ(ana->entry, bak);
    EXPECT_EQ(ana->temporary_folder, c.temporary_folder);
    EXPECT_EQ(ana->state, 0x8000u);
    EXPECT_EQ(ana->name, "Ana");
    EXPECT_EQ(ana->domain, "DESKTOP-4M2");
    // What Windows has loaded at her SID is the temporary profile's, not hers.
    EXPECT_FALSE(ana->loaded);
    EXPECT_EQ(std::count_if(list.profiles.begin(), list.profiles.end(),
                            [](const Profile& p) { return p.sid == kAna; }),
              1);
    // The temporary entry is named as left out, with its folder; the .bak is not.
    std::vector<std::string> temporary;
    for (const SkippedProfile& s : list.skipped) {
      EXPECT_NE(s.key, bak);
      if (s.reason == SkipReason::kTemporary) temporary.push_back(s.key + " " + s.folder);
    }
    // The SID entry is left out as temporary with its expanded folder only when it exists.
    EXPECT_EQ(temporary,
              c.sid_folder ? std::vector<std::string>{std::string(kAna) + " " + c.temporary_folder}
                           : std::vector<std::string>{});
    // Every word that chooses her chooses her own profile.
    for (const char* word : {"DESKTOP-4M2\\Ana", kAna, "current", "all"}) {
      const UserSelection s = SelectUsers(list, word, kAna);
      EXPECT_TRUE(s.ok()) << word;
      EXPECT_EQ(std::count_if(s.profiles.begin(), s.profiles.end(),
                              [&bak](const Profile& p) { return p.entry == bak; }),
                1)
          << word;
    }
  }
}

// Beside a SID entry with a folder that is not temporary, the .bak is skipped as a backup copy
// with its folder; a folder that only starts like TEMP does not count as temporary.
TEST(TemporaryProfiles, ABakBesideAProfileOfItsOwnIsAnOldCopy) {
  const struct {
    const char* what;
    std::string sid_folder;
    std::optional<std::string> bak_folder;  // nullopt: the .bak has no folder
    SkipReason bak_reason;
    std::string bak_skipped_folder;
  } cases[] = {
      {"her own folder", "C:\\Users\\Ana", "C:\\Users\\Ana", SkipReason::kBackupCopy,
       "C:\\Users\\Ana"},
      {"a folder that only starts like TEMP", "C:\\Users\\Temperature", "C:\\Users\\Ana",
       SkipReason::kBackupCopy, "C:\\Users\\Ana"},
      // The temporary one is all there is to read then.
      {"a .bak without a folder", "C:\\Users\\TEMP", std::nullopt, SkipReason::kNoFolder, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mem::RegistryLog log;
    log.typed[PROFILES + std::string(kAna) + "\\ProfileImagePath"] = Text(c.sid_folder);
    log.typed[PROFILES + std::string(kAna) + ".bak\\State"] = Dword(0);
    if (c.bak_folder)
      log.typed[PROFILES + std::string(kAna) + ".bak\\ProfileImagePath"] = Text(*c.bak_folder);
    mem::RecordingRegistry registry(log);
    // No lookups are given, so folders compare as stored.
    const ProfileList list = ReadProfiles(registry, {});
    ASSERT_EQ(list.profiles.size(), 1u);
    EXPECT_EQ(list.profiles[0].folder, c.sid_folder);
    // The profile comes from the SID entry itself, not from the .bak.
    EXPECT_EQ(list.profiles[0].entry, kAna);
    EXPECT_EQ(list.profiles[0].temporary_folder, "");
    ASSERT_EQ(list.skipped.size(), 1u);
    EXPECT_EQ(list.skipped[0].key, std::string(kAna) + ".bak");
    EXPECT_EQ(list.skipped[0].reason, c.bak_reason);
    EXPECT_EQ(list.skipped[0].folder, c.bak_skipped_folder);
  }
}

}  // namespace
}  // namespace qm
