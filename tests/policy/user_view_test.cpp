// One user's registry as the current user's: the names it maps to, the names a backup and an
// error give, and back from a backup's name to the user and the current-user name.
#include "policy/user_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;

#define SID "S-1-5-21-1004336348-1177238915-682003330-1002"
#define HIVE "Quillmar-" SID
#define EXPLORER "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"

// The view of the user SID, whose hive we loaded under our private name.
class UserView : public testing::Test {
 protected:
  mem::RegistryLog log;
  mem::RecordingRegistry registry{log};
  UserRegistryView view{registry, HIVE, SID};
};

// A name and what it becomes.
struct Mapping {
  const char* from;
  const char* to;
};

TEST_F(UserView, CurrentUserNamesLeadIntoTheUsersHiveMachineNamesPassThrough) {
  const Mapping cases[] = {
      {"HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", "HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun"},
      {"hkey_current_user\\" EXPLORER "\\NoRun", "HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun"},
      {"HKEY_CURRENT_USER\\" EXPLORER "\\", "HKEY_USERS\\" HIVE "\\" EXPLORER "\\"},
      {"HKEY_CURRENT_USER\\Software", "HKEY_USERS\\" HIVE "\\Software"},
      {"HKEY_CURRENT_USER", "HKEY_USERS\\" HIVE},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\" EXPLORER "\\NoRun",
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\" EXPLORER "\\NoRun"},
  };
  for (const Mapping& c : cases) EXPECT_EQ(view.Inner(c.from), c.to) << c.from;
  // Other users' hives, even the view's own by its private name, and roots that only start
  // like the current user's.
  for (const char* refused :
       {"HKEY_USERS\\S-1-5-21-1004336348-1177238915-682003330-1001\\" EXPLORER "\\NoRun",
        "HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun", "HKEY_CLASSES_ROOT\\.reg\\",
        "HKEY_CURRENT_USERS\\" EXPLORER "\\NoRun", "HKEY_CURRENT_USER_X\\a\\b"}) {
    try {
      view.Inner(refused);
      ADD_FAILURE() << refused;
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.value_name(), refused);
      EXPECT_EQ(e.code(), 87) << refused;
    }
  }
}

TEST_F(UserView, BackupsAndErrorsNameTheUserBySidNeverByThePrivateName) {
  const Mapping cases[] = {
      {"HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", "HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun"},
      {"HKEY_CURRENT_USER\\" EXPLORER, "HKEY_USERS\\" SID "\\" EXPLORER},
      {"HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun", "HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun"},
      {"HKEY_USERS\\quillmar-" SID "\\" EXPLORER, "HKEY_USERS\\" SID "\\" EXPLORER},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\" EXPLORER "\\NoRun",
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\" EXPLORER "\\NoRun"},
      // Another hive below HKEY_USERS is left as it is.
      {"HKEY_USERS\\" SID "_Classes\\x", "HKEY_USERS\\" SID "_Classes\\x"},
  };
  for (const Mapping& c : cases) EXPECT_EQ(view.BackupName(c.from), c.to) << c.from;
  EXPECT_EQ(UserBackupName("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", SID),
            "HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun");
  EXPECT_EQ(UserBackupName("HKEY_LOCAL_MACHINE\\x\\y", SID), "HKEY_LOCAL_MACHINE\\x\\y");
}

TEST(BackupNames, APerUserNameLeadsBackToTheUserAndTheCurrentUserName) {
  const struct {
    const char* name;
    std::optional<UserValueName> user;
  } cases[] = {
      {"HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun",
       UserValueName{SID, "HKEY_CURRENT_USER\\" EXPLORER "\\NoRun"}},
      {"hkey_users\\s-1-5-21-1004336348-1177238915-682003330-1002\\" EXPLORER,
       UserValueName{"s-1-5-21-1004336348-1177238915-682003330-1002",
                     "HKEY_CURRENT_USER\\" EXPLORER}},
      {"HKEY_USERS\\" SID, UserValueName{SID, "HKEY_CURRENT_USER"}},
      {"HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun", std::nullopt},
      {"HKEY_USERS\\" SID "_Classes\\" EXPLORER, std::nullopt},
      {"HKEY_USERS\\.DEFAULT\\" EXPLORER, std::nullopt},
      {"HKEY_USERS", std::nullopt},
      {"HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", std::nullopt},
      {"HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoRun", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<UserValueName> got = CurrentUserName(c.name);
    ASSERT_EQ(got.has_value(), c.user.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->sid, c.user->sid) << c.name;
    EXPECT_EQ(got->name, c.user->name) << c.name;
  }
  // There and back.
  const std::string backup = UserBackupName("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", SID);
  EXPECT_EQ(CurrentUserName(backup)->name, "HKEY_CURRENT_USER\\" EXPLORER "\\NoRun");
}

TEST_F(UserView, EveryCallReachesTheUsersHiveAndAFailureNamesTheValueBySid) {
  log.typed["HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoClose"] = Dword(1);
  log.typed["HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoClose"] = Dword(1);
  EXPECT_EQ(view.ReadValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoClose"), Dword(1));
  view.WriteString("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", "0");
  view.WriteValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoFileMenu", Dword(0));
  EXPECT_EQ(view.SubkeyNames("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"),
            (std::vector<std::string>{"Policies"}));
  std::vector<std::string> values = view.ValueNames("HKEY_CURRENT_USER\\" EXPLORER);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"NoClose", "NoFileMenu", "NoRun"}));
  view.DeleteValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoClose");
  view.DeleteValue("HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoClose");
  EXPECT_EQ(log.calls, (std::vector<std::string>{
                           "open",
                           "read HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoClose",
                           "write HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun=0",
                           "set HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoFileMenu=4:00000000",
                           "delete HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoClose",
                           "delete HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoClose",
                       }));

  log.fail_changes["HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun"] = 5;
  try {
    view.DeleteValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun");
    ADD_FAILURE();
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.value_name(), "HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun");
    EXPECT_TRUE(e.access_denied());
    EXPECT_EQ(e.reason(), "Access is denied.");
  }
}

TEST_F(UserView, HivesAreNotLoadedThroughAView) {
  log.hive_files["C:\\Users\\Bruno\\NTUSER.DAT"] = {};
  EXPECT_THROW(view.LoadHive("Other", "C:\\Users\\Bruno\\NTUSER.DAT"), RegistryError);
  EXPECT_THROW(view.UnloadHive(HIVE), RegistryError);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open"}));
}

}  // namespace
}  // namespace qm
