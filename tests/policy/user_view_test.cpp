// One user's registry as the current user's: the names it maps to, the names a backup and an
// error give, and back from a backup's name to the user and the current-user name.
#include "policy/user_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;

// The user's SID; every expected name below is built from it by string-literal concatenation, so a
// change here changes every case at once.
#define SID "S-1-5-21-1004336348-1177238915-682003330-1002"
// The private name the user's hive is loaded under below HKEY_USERS: the SID behind a fixed
// prefix, so it can never be mistaken for the SID itself or for a hive named by a SID.
#define HIVE "Quillmar-" SID
// A policy key path, always used as a suffix after a root or hive name.
#define EXPLORER "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"
#define CLASSES "Software\\Classes"

// The view of the user SID, whose hive we loaded under our private name.
class UserView : public testing::Test {
 protected:
  // Holds the values the recording registry serves and every call it records; tests fill it after
  // construction and the registry sees those changes.
  mem::RegistryLog log;
  // Members are built in declaration order, so the log must come before the registry and the
  // registry before the view that uses it.
  mem::RecordingRegistry registry{log};
  // No classes hive is passed, so Software\Classes below the current user has nowhere to go in
  // this fixture.
  UserRegistryView view{registry, HIVE, SID};
};

// A name and what it becomes.
struct Mapping {
  // The name as a caller gives it.
  const char* from;
  // The exact string the function under test must return for it.
  const char* to;
};

// Inner takes the root in any case, writes it back as HKEY_USERS in upper case and keeps the rest
// as given, a trailing backslash included: "HKEY_CURRENT_USER\Software" becomes
// "HKEY_USERS\<HIVE>\Software", and the bare root becomes the hive itself.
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
  // Streaming the input names the failing case in the test output.
  for (const Mapping& c : cases) EXPECT_EQ(view.Inner(c.from), c.to) << c.from;
  // Other users' hives, even the view's own by its private name, and roots that only start
  // like the current user's.
  for (const char* refused :
       {"HKEY_USERS\\S-1-5-21-1004336348-1177238915-682003330-1001\\" EXPLORER "\\NoRun",
        "HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun", "HKEY_CLASSES_ROOT\\.reg\\",
        "HKEY_CURRENT_USERS\\" EXPLORER "\\NoRun", "HKEY_CURRENT_USER_X\\a\\b"}) {
    // A refused name must throw RegistryError carrying code 87 and the name exactly as given. The
    // root is matched as a whole component, so HKEY_CURRENT_USERS and HKEY_CURRENT_USER_X fail
    // like any other root, and even the view's own hive by its private name is refused.
    try {
      view.Inner(refused);
      // ADD_FAILURE marks the test failed but lets the loop go on, so every refused name is still
      // tried.
      ADD_FAILURE() << refused;
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.value_name(), refused);
      EXPECT_EQ(e.code(), 87) << refused;
    }
  }
}

// BackupName writes the user's values under HKEY_USERS\<SID> whether it is given the current-user
// form or the private hive name; the private prefix is matched in any case, since "quillmar-" in
// lower case maps too. A different hive below HKEY_USERS, here the SID's _Classes hive, is not
// taken for the user's main hive and passes through.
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
  // The free function needs only the name and the SID, no view or registry, and passes machine
  // names through unchanged.
  EXPECT_EQ(UserBackupName("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", SID),
            "HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun");
  EXPECT_EQ(UserBackupName("HKEY_LOCAL_MACHINE\\x\\y", SID), "HKEY_LOCAL_MACHINE\\x\\y");
}

// CurrentUserName reverses a backup name: HKEY_USERS\<sid>[\rest] gives the SID as written, lower
// case kept, and HKEY_CURRENT_USER with the same rest. The root is matched in any case; anything
// whose second component is not a SID, or that is not below HKEY_USERS at all, gives nullopt.
TEST(BackupNames, APerUserNameLeadsBackToTheUserAndTheCurrentUserName) {
  const struct {
    const char* name;
    // nullopt means the name does not belong to one user's registry.
    std::optional<UserValueName> user;
  } cases[] = {
      {"HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun",
       UserValueName{SID, "HKEY_CURRENT_USER\\" EXPLORER "\\NoRun"}},
      {"hkey_users\\s-1-5-21-1004336348-1177238915-682003330-1002\\" EXPLORER,
       UserValueName{"s-1-5-21-1004336348-1177238915-682003330-1002",
                     "HKEY_CURRENT_USER\\" EXPLORER}},
      {"HKEY_USERS\\" SID, UserValueName{SID, "HKEY_CURRENT_USER"}},
      {"HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun", std::nullopt},
      // The user's file types: their Software\Classes.
      {"HKEY_USERS\\" SID "_Classes\\.exe",
       UserValueName{SID, "HKEY_CURRENT_USER\\" CLASSES "\\.exe"}},
      {"HKEY_USERS\\" SID "_CLASSES", UserValueName{SID, "HKEY_CURRENT_USER\\" CLASSES}},
      {"HKEY_USERS\\" HIVE "_Classes\\.exe", std::nullopt},
      {"HKEY_USERS\\" SID "_Classes2\\.exe", std::nullopt},
      {"HKEY_USERS\\_Classes\\.exe", std::nullopt},
      {"HKEY_USERS\\" SID "Classes\\.exe", std::nullopt},
      {"HKEY_USERS\\.DEFAULT\\" EXPLORER, std::nullopt},
      {"HKEY_USERS", std::nullopt},
      {"HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", std::nullopt},
      {"HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoRun", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<UserValueName> got = CurrentUserName(c.name);
    // ASSERT returns from the test on a mismatch, so the dereferences of got and c.user below only
    // run when both hold a value.
    ASSERT_EQ(got.has_value(), c.user.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->sid, c.user->sid) << c.name;
    EXPECT_EQ(got->name, c.user->name) << c.name;
  }
  // There and back.
  for (const char* name : {"HKEY_CURRENT_USER\\" EXPLORER "\\NoRun",
                           "HKEY_CURRENT_USER\\" CLASSES "\\exefile\\shell\\open\\command\\"}) {
    // Round trip: a name sent to a backup name and read back yields the same current-user name and
    // SID, also for a Software\Classes name that goes through the _Classes hive and ends in a
    // backslash.
    const std::string backup = UserBackupName(name, SID);
    EXPECT_EQ(CurrentUserName(backup)->name, name);
    EXPECT_EQ(CurrentUserName(backup)->sid, SID);
  }
}

// Root and Software\Classes are matched in any case and written out in canonical case. Only the
// whole component Classes directly under Software counts, so ClassesX or a Classes key deeper down
// stays in the main hive.
TEST(BackupNames, APerUserFileTypeIsNamedInTheUsersClassesHive) {
  const Mapping cases[] = {
      {"HKEY_CURRENT_USER\\" CLASSES "\\.exe\\", "HKEY_USERS\\" SID "_Classes\\.exe\\"},
      {"hkey_current_user\\software\\classes\\.exe\\", "HKEY_USERS\\" SID "_Classes\\.exe\\"},
      {"HKEY_CURRENT_USER\\" CLASSES, "HKEY_USERS\\" SID "_Classes"},
      // Only Software\Classes itself and below.
      {"HKEY_CURRENT_USER\\Software\\ClassesX\\a", "HKEY_USERS\\" SID "\\Software\\ClassesX\\a"},
      {"HKEY_CURRENT_USER\\Software\\Microsoft\\Classes\\a",
       "HKEY_USERS\\" SID "\\Software\\Microsoft\\Classes\\a"},
  };
  for (const Mapping& c : cases) EXPECT_EQ(UserBackupName(c.from, SID), c.to) << c.from;
}

// The same user with their file types' hive loaded by us beside NTUSER.DAT.
class UserViewWithClasses : public testing::Test {
 protected:
  mem::RegistryLog log;
  mem::RecordingRegistry registry{log};
  // The classes hive is loaded as HIVE_Classes; the second field holds a load error, and nullopt
  // here means it loaded.
  UserRegistryView view{registry, HIVE, SID, ClassesHive{HIVE "_Classes", std::nullopt}};
};

// With a classes hive, Software\Classes and below lead into it, in any case of the path, while
// other names still go to the main hive.
TEST_F(UserViewWithClasses, SoftwareClassesLeadsIntoTheClassesHiveAndIsNamedByItsSid) {
  const struct {
    const char* name;
    const char* inner;
    const char* backup;
  } cases[] = {
      {"HKEY_CURRENT_USER\\" CLASSES "\\.exe\\", "HKEY_USERS\\" HIVE "_Classes\\.exe\\",
       "HKEY_USERS\\" SID "_Classes\\.exe\\"},
      {"HKEY_CURRENT_USER\\SOFTWARE\\classes\\exefile\\shell",
       "HKEY_USERS\\" HIVE "_Classes\\exefile\\shell",
       "HKEY_USERS\\" SID "_Classes\\exefile\\shell"},
      {"HKEY_CURRENT_USER\\" CLASSES, "HKEY_USERS\\" HIVE "_Classes",
       "HKEY_USERS\\" SID "_Classes"},
      {"HKEY_CURRENT_USER\\Software\\ClassesX", "HKEY_USERS\\" HIVE "\\Software\\ClassesX",
       "HKEY_USERS\\" SID "\\Software\\ClassesX"},
      {"HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", "HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun",
       "HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view.Inner(c.name), c.inner) << c.name;
    EXPECT_EQ(view.BackupName(c.name), c.backup) << c.name;
    // BackupName also accepts the private classes hive name and gives the same SID_Classes name as
    // the current-user form does.
    EXPECT_EQ(view.BackupName(c.inner), c.backup) << c.inner;
  }
}

// The value under the main hive's own Software\Classes is set as a decoy: every call must reach
// the classes hive instead. A name ending in a backslash is the key's unnamed value, which is why
// ValueNames lists one empty name.
TEST_F(UserViewWithClasses, EveryCallReachesTheClassesHiveEmptyKeysIncluded) {
  log.typed["HKEY_USERS\\" HIVE "_Classes\\.exe\\"] = fixtures::Text("badfile");
  log.typed["HKEY_USERS\\" HIVE "\\Software\\Classes\\.exe\\"] = fixtures::Text("not read");
  EXPECT_EQ(view.ReadValue("HKEY_CURRENT_USER\\" CLASSES "\\.exe\\"), fixtures::Text("badfile"));
  EXPECT_EQ(view.SubkeyNames("HKEY_CURRENT_USER\\" CLASSES), (std::vector<std::string>{".exe"}));
  EXPECT_EQ(view.ValueNames("HKEY_CURRENT_USER\\" CLASSES "\\.exe"),
            (std::vector<std::string>{""}));
  // Removing the only value leaves .exe with nothing in it, which is what lets DeleteKeyIfEmpty
  // succeed.
  view.DeleteValue("HKEY_CURRENT_USER\\" CLASSES "\\.exe\\");
  EXPECT_TRUE(view.DeleteKeyIfEmpty("HKEY_CURRENT_USER\\" CLASSES "\\.exe"));
  // The recorded delete names the key by its private classes hive name.
  EXPECT_EQ(log.calls.back(), "delete key HKEY_USERS\\" HIVE "_Classes\\.exe");
  EXPECT_TRUE(view.SubkeyNames("HKEY_CURRENT_USER\\" CLASSES).empty());
}

// With no classes hive, reads find nothing, listings are empty, deleting a value does nothing and
// deleting a key reports false; only a write fails, with kFileNotFound and the SID_Classes backup
// name.
TEST(UserViewClasses, WithoutUsrClassDatNothingIsThereAndNothingCanBeWritten) {
  mem::RegistryLog log;
  mem::RecordingRegistry registry(log);
  UserRegistryView view(registry, HIVE, SID);
  const std::string exe = "HKEY_CURRENT_USER\\" CLASSES "\\.exe\\";
  EXPECT_EQ(view.ReadValue(exe), std::nullopt);
  EXPECT_TRUE(view.SubkeyNames("HKEY_CURRENT_USER\\" CLASSES).empty());
  EXPECT_TRUE(view.ValueNames("HKEY_CURRENT_USER\\" CLASSES "\\.exe").empty());
  view.DeleteValue(exe);
  EXPECT_FALSE(view.DeleteKeyIfEmpty("HKEY_CURRENT_USER\\" CLASSES "\\.exe"));
  try {
    view.WriteValue(exe, fixtures::Text("exefile"));
    ADD_FAILURE();
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.value_name(), "HKEY_USERS\\" SID "_Classes\\.exe\\");
    EXPECT_EQ(e.code(), kFileNotFound);
  }
  // Nothing of it reached NTUSER.DAT's own Software\Classes.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open"}));
}

// The load error is stored with the view and thrown again by each call under Software\Classes,
// keeping its code and reason.
TEST(UserViewClasses, AClassesHiveThatFailedToLoadFailsEveryCallBelowItWithItsReason) {
  mem::RegistryLog log;
  mem::RecordingRegistry registry(log);
  const RegistryError refused("HKEY_USERS\\" HIVE "_Classes", 1009, "The hive is damaged.");
  // An empty hive name goes with the error, since no hive was loaded.
  UserRegistryView view(registry, HIVE, SID, ClassesHive{"", refused});
  // Wrapping each call in std::function lets one try block check all of them alike.
  for (const std::function<void()>& call : std::vector<std::function<void()>>{
           [&] { view.ReadValue("HKEY_CURRENT_USER\\" CLASSES "\\.exe\\"); },
           [&] { view.SubkeyNames("HKEY_CURRENT_USER\\" CLASSES); },
           [&] { view.DeleteValue("HKEY_CURRENT_USER\\" CLASSES "\\.exe\\"); },
           [&] { view.DeleteKeyIfEmpty("HKEY_CURRENT_USER\\" CLASSES "\\.exe"); },
       }) {
    try {
      call();
      ADD_FAILURE();
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.code(), 1009);
      EXPECT_EQ(e.reason(), "The hive is damaged.");
      // rfind with position 0 only matches at the start, so this checks that the failing name
      // begins with the SID_Classes backup name.
      EXPECT_EQ(e.value_name().rfind("HKEY_USERS\\" SID "_Classes", 0), 0u) << e.value_name();
    }
  }
  // The rest of the user is there all the same.
  EXPECT_EQ(view.ReadValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun"), std::nullopt);
}

// Values are preset under the private hive name and under HKLM, so a read that went to the wrong
// root would return the wrong value or none.
TEST_F(UserView, EveryCallReachesTheUsersHiveAndAFailureNamesTheValueBySid) {
  log.typed["HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoClose"] = Dword(1);
  log.typed["HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoClose"] = Dword(1);
  EXPECT_EQ(view.ReadValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoClose"), Dword(1));
  view.WriteString("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun", "0");
  view.WriteValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoFileMenu", Dword(0));
  // Listing calls do not appear in log.calls; the expected sequence below holds only reads, writes
  // and deletes.
  EXPECT_EQ(view.SubkeyNames("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"),
            (std::vector<std::string>{"Policies"}));
  std::vector<std::string> values = view.ValueNames("HKEY_CURRENT_USER\\" EXPLORER);
  // Sorting makes the check independent of the order the registry lists values in.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"NoClose", "NoFileMenu", "NoRun"}));
  view.DeleteValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoClose");
  view.DeleteValue("HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoClose");
  // WriteString records the text after "=", while WriteValue records the value's type number and
  // its data bytes in hex; the HKLM delete passes through untouched.
  EXPECT_EQ(log.calls, (std::vector<std::string>{
                           "open",
                           "read HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoClose",
                           "write HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun=0",
                           "set HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoFileMenu=4:00000000",
                           "delete HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoClose",
                           "delete HKEY_LOCAL_MACHINE\\" EXPLORER "\\NoClose",
                       }));

  // fail_changes makes any change to this inner name fail with code 5, which RegistryError reports
  // as access denied.
  log.fail_changes["HKEY_USERS\\" HIVE "\\" EXPLORER "\\NoRun"] = 5;
  try {
    view.DeleteValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun");
    ADD_FAILURE();
  } catch (const RegistryError& e) {
    // The failure names the value by SID, never by the private hive name.
    EXPECT_EQ(e.value_name(), "HKEY_USERS\\" SID "\\" EXPLORER "\\NoRun");
    EXPECT_TRUE(e.access_denied());
    EXPECT_EQ(e.reason(), "Access is denied.");
  }
}

// Loading and unloading are refused through a view even when the hive file exists, and neither
// reaches the registry.
TEST_F(UserView, HivesAreNotLoadedThroughAView) {
  log.hive_files["C:\\Users\\Bruno\\NTUSER.DAT"] = {};
  EXPECT_THROW(view.LoadHive("Other", "C:\\Users\\Bruno\\NTUSER.DAT"), RegistryError);
  EXPECT_THROW(view.UnloadHive(HIVE), RegistryError);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open"}));
}

}  // namespace
}  // namespace qm
