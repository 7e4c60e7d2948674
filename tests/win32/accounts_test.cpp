// Who is who, asked of the system (of Wine, here): the process's user, SYSTEM or not, elevation,
// the console's user, accounts by SID and their administrators' group, the computer's domain,
// and the machine's profiles read with these lookups. Wine runs everything as one elevated user,
// "signed in" at the console, on a computer in no domain; what it answers is what is checked.
#include "platform/win32/accounts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/text_util.h"
#include "platform/win32/registry_win32.h"
#include "policy/users.h"

namespace qm {
namespace {

std::string Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  if (n == 0 || n >= 1024) return {};
  return Utf16ToUtf8(std::u16string(value, value + n));
}

TEST(WhoIsWho, TheProcessUserIsAPersonWithANameAndNotSystem) {
  const WhoIsWho who = win32::GatherWhoIsWho();
  ASSERT_TRUE(who.process_user.has_value());
  EXPECT_TRUE(IsSid(who.process_user->sid)) << who.process_user->sid;
  EXPECT_EQ(KindOfSid(who.process_user->sid), AccountKind::kPerson) << who.process_user->sid;
  EXPECT_FALSE(who.process_user->name.empty());
  EXPECT_FALSE(who.system);
  // The same account, looked up by its SID.
  const std::optional<Account> again = win32::AccountOfSid(who.process_user->sid);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->name, who.process_user->name);
  EXPECT_EQ(again->domain, who.process_user->domain);
}

TEST(WhoIsWho, WineAnswersElevatedTheSameUserAtTheConsoleAndNoDomain) {
  const WhoIsWho who = win32::GatherWhoIsWho();
  ASSERT_TRUE(who.process_user.has_value());
  EXPECT_TRUE(who.elevated);
  EXPECT_EQ(who.elevated, win32::ProcessElevated());
  ASSERT_TRUE(who.console_user.has_value());
  EXPECT_EQ(who.console_user->name, who.process_user->name);
  EXPECT_EQ(who.console_user->domain, who.process_user->domain);
  EXPECT_EQ(who.console_user->sid, who.process_user->sid);
  EXPECT_EQ(who.joined_domain, "");
}

TEST(WhoIsWho, AccountsBySid) {
  const std::optional<Account> system = win32::AccountOfSid("S-1-5-18");
  ASSERT_TRUE(system.has_value());
  EXPECT_EQ(system->sid, "S-1-5-18");
  EXPECT_EQ(system->name, "SYSTEM");
  EXPECT_EQ(system->domain, "NT AUTHORITY");
  const std::optional<Account> network = win32::AccountOfSid("S-1-5-20");
  ASSERT_TRUE(network.has_value());
  EXPECT_EQ(network->name, "NETWORK SERVICE");
  // An account that does not exist, and text that is no SID.
  EXPECT_EQ(win32::AccountOfSid("S-1-5-21-1004336348-1177238915-682003330-4242"), std::nullopt);
  EXPECT_EQ(win32::AccountOfSid("S-1-5-21-1004336348-x"), std::nullopt);
  EXPECT_EQ(win32::AccountOfSid(""), std::nullopt);
  EXPECT_EQ(win32::AccountOfSid("SY"), std::nullopt);  // an alias, not a SID
}

// Wine's one user holds the Administrators group in its token. An account that names nobody
// cannot be told either way.
TEST(WhoIsWho, TheProcessUserIsAnAdministratorAndANonAccountCannotBeTold) {
  const std::optional<Account> me = win32::ProcessUser();
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(win32::InAdministratorsGroup(me->sid), std::optional<bool>(true));
  EXPECT_EQ(win32::InAdministratorsGroup("S-1-5-21-1004336348-1177238915-682003330-4242"),
            std::nullopt);
  EXPECT_EQ(win32::InAdministratorsGroup("no SID"), std::nullopt);
}

TEST(WhoIsWho, FoldersAreExpandedFromTheEnvironment) {
  const std::string root = Variable(L"SystemRoot");
  const std::string drive = Variable(L"SystemDrive");
  ASSERT_FALSE(root.empty());
  ASSERT_FALSE(drive.empty());
  EXPECT_EQ(win32::ExpandEnvironment("%SystemRoot%\\system32\\config\\systemprofile"),
            root + "\\system32\\config\\systemprofile");
  EXPECT_EQ(win32::ExpandEnvironment("%SystemDrive%\\Users\\Ana"), drive + "\\Users\\Ana");
  EXPECT_EQ(win32::ExpandEnvironment("%QuillmarNoSuchVariable%\\x"), "%QuillmarNoSuchVariable%\\x");
  EXPECT_EQ(win32::ExpandEnvironment("C:\\Users\\" + std::string(300, 'a')),
            "C:\\Users\\" + std::string(300, 'a'));
}

TEST(WhoIsWho, TheMachinesProfileListHoldsTheProcessUserSignedIn) {
  const std::optional<Account> me = win32::ProcessUser();
  ASSERT_TRUE(me.has_value());
  ProfileLookups lookups;
  lookups.expand = win32::ExpandEnvironment;
  lookups.account = [](const std::string& sid) -> std::optional<AccountName> {
    const std::optional<Account> a = win32::AccountOfSid(sid);
    if (!a) return std::nullopt;
    return AccountName{a->name, a->domain};
  };
  auto registry = OpenWin32Registry();
  const ProfileList list = ReadProfiles(*registry, lookups);
  const UserSelection current = SelectUsers(list, "current", me->sid);
  ASSERT_TRUE(current.ok());
  const Profile& p = current.profiles[0];
  EXPECT_EQ(p.name, me->name);
  EXPECT_EQ(p.domain, me->domain);
  EXPECT_TRUE(p.loaded);
  const std::u16string folder = Utf8ToUtf16(p.folder);
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(folder.c_str()));
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << p.folder;
  // "all" finds the same person.
  const UserSelection all = SelectUsers(list, "all", "");
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all.profiles[0].sid, me->sid);
}

}  // namespace
}  // namespace qm
