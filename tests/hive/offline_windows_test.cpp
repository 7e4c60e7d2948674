// Finding a Windows installation on a mounted partition and mapping Windows paths onto it: names
// in any case, as an NTFS mount shows them stored, and nothing that leaves the partition.
#include "platform/hive/offline_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hive/hive_names.h"
#include "tests/hive/hive_plant.h"

namespace qm::hive {
namespace {

namespace fs = std::filesystem;

// Makes the folders (a trailing '/') and files of a partition under `root`.
void Lay(const std::string& root, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    if (e.back() == '/') {
      fs::create_directories(root + "/" + e);
    } else {
      fs::create_directories(fs::path(root + "/" + e).parent_path());
      test_hive::WriteBytes(root + "/" + e, {'r', 'e', 'g', 'f'});
    }
  }
}

TEST(OfflineWindowsTest, FindsTheInstallationWhateverTheCaseOfItsNames) {
  using Why = NoWindows::Why;
  const struct {
    std::vector<std::string> layout;
    std::string given;              // below the mount: the folder named with --offline
    std::string windows, software;  // below the mount; empty: not found
    std::optional<Why> error;
    std::string error_path;  // below the mount
  } cases[] = {
      {{"Windows/System32/config/SOFTWARE", "Users/"},
       "",
       "Windows",
       "Windows/System32/config/SOFTWARE",
       std::nullopt,
       ""},
      {{"WINDOWS/system32/CONFIG/software"},
       "",
       "WINDOWS",
       "WINDOWS/system32/CONFIG/software",
       std::nullopt,
       ""},
      {{"Users/", "Program Files/"}, "", "", "", Why::kNoWindowsFolder, ""},
      {{"windows"}, "", "", "", Why::kNoWindowsFolder, ""},  // a file, not the folder
      // The Windows folder named in place of the partition.
      {{"Windows/System32/config/SOFTWARE"},
       "Windows",
       "",
       "",
       Why::kWindowsFolderGiven,
       "Windows"},
      {{"Windows/System32/config/SYSTEM"},
       "",
       "",
       "",
       Why::kNoSoftwareHive,
       "Windows/System32/config/SOFTWARE"},
      {{"Windows/System32/config/SOFTWARE/"},
       "",
       "",
       "",
       Why::kNoSoftwareHive,
       "Windows/System32/config/SOFTWARE"},
      {{"file"}, "file", "", "", Why::kNoFolder, "file"},
      {{}, "absent", "", "", Why::kNoFolder, "absent"},
  };
  for (const auto& c : cases) {
    test_hive::TempFolder mount;
    Lay(mount.path(), c.layout);
    const std::string given = c.given.empty() ? mount.path() : mount / c.given;
    NoWindows failure;
    const auto found = FindWindows(given, &failure);
    if (!c.error) {
      ASSERT_TRUE(found) << failure.path;
      EXPECT_EQ(found->windows_folder, mount / c.windows);
      EXPECT_EQ(found->software_hive, mount / c.software);
      EXPECT_EQ(found->config_folder, fs::path(mount / c.software).parent_path().string());
    } else {
      EXPECT_FALSE(found) << c.given;
      EXPECT_EQ(failure.why, *c.error) << c.given;
      EXPECT_EQ(failure.path, c.error_path.empty() ? mount.path() : mount / c.error_path);
      // Only a path that is not there has the system's reason; a file in a folder's place has
      // none, which the front end says as "not a folder".
      EXPECT_EQ(failure.detail.empty(), c.given != "absent") << failure.detail;
    }
  }
}

TEST(OfflineWindowsTest, MapsWindowsPathsOntoTheMount) {
  test_hive::TempFolder mount;
  Lay(mount.path(), {"Users/Ana/NTUSER.DAT", "Windows/System32/config/systemprofile/", "Users/Bob/",
                     "Users/BOB/", "Users/bob2/", "Users/BOB2/", "Users/Öz/"});
  const struct {
    const char* windows_path;
    const char* found;  // below the mount
  } cases[] = {
      {"C:\\Users\\Ana", "Users/Ana"},
      {"c:\\USERS\\ana\\ntuser.dat", "Users/Ana/NTUSER.DAT"},
      {"%SystemDrive%\\Users\\Ana", "Users/Ana"},
      {"%SYSTEMDRIVE%\\users\\ANA\\", "Users/Ana"},
      {"%SystemRoot%\\system32\\config\\SystemProfile", "Windows/System32/config/systemprofile"},
      {"\\Users\\Ana", "Users/Ana"},
      {"C:/Users/Ana", "Users/Ana"},
      {"C:\\Users\\.\\Ana", "Users/Ana"},
      {"C:\\Users\\BOB", "Users/BOB"},  // the exact name wins over "Bob"
      {"C:\\Users\\\xC3\xB6Z", "Users/\xC3\x96z"},
      {"C:\\", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows_path);
    std::string error;
    const auto found = MapWindowsPath(mount.path(), c.windows_path, &error);
    ASSERT_TRUE(found) << error;
    EXPECT_EQ(*found, std::string(c.found).empty() ? mount.path() : mount / c.found);
  }
}

TEST(OfflineWindowsTest, RefusesPathsThatDoNotStayOnThePartition) {
  test_hive::TempFolder outside;
  test_hive::WriteBytes(outside / "secret", {'s'});
  test_hive::TempFolder mount;
  Lay(mount.path(), {"Users/Ana/NTUSER.DAT", "Users/bob2/", "Users/BOB2/"});
  fs::create_directory_symlink(outside.path(), mount / "Users/Evil");
  fs::create_directory_symlink("Users", mount / "Documents and Settings");
  const struct {
    const char* windows_path;
    const char* says;
  } cases[] = {
      {"C:\\Users\\..\\..\\etc", "\"..\""},
      {"C:\\Users\\Ana\\..", "\"..\""},
      {"D:\\Users\\Ana", "on drive D:"},
      {"\\\\server\\share\\Ana", "network"},
      {"\\\\?\\C:\\Users\\Ana", "network or device"},
      {"Users\\Ana", "not a full Windows path"},
      {"C:Users\\Ana", "not a full Windows path"},
      {"", "not a full Windows path"},
      {"C:\\Users\\Ana\\NTUSER.DAT:stream", "not a plain name"},
      {"C:\\Users\\Carl", "has no Carl"},
      {"C:\\Users\\Bob2", "which Windows cannot tell apart"},
      {"C:\\Users\\Evil\\secret", "outside the partition"},
      {"%USERPROFILE%\\Ana", "not a full Windows path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows_path);
    std::string error;
    EXPECT_FALSE(MapWindowsPath(mount.path(), c.windows_path, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(c.windows_path), std::string::npos) << error;
  }
  // A link that stays on the partition (as a junction Windows made) is followed.
  std::string error;
  EXPECT_EQ(MapWindowsPath(mount.path(), "C:\\Documents and Settings\\ana", &error),
            mount / "Users/Ana")
      << error;
  // The partition may have another letter in its Windows.
  EXPECT_EQ(MapWindowsPath(mount.path(), "D:\\Users\\Ana", &error, 'd'), mount / "Users/Ana")
      << error;
}

TEST(OfflineWindowsTest, NamesAreTheSameAsWindowsComparesThem) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"SOFTWARE", "Software", true},
      {"NoRun", "norun", true},
      {"\xC3\x84rger", "\xC3\xA4RGER", true},                          // Ärger, äRGER
      {"\xD0\x9F\xD0\xBE\xD0\xBB", "\xD0\xBF\xD0\x9E\xD0\x9B", true},  // Пол, пОЛ
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "GR\xC3\x96SSE", false},  // Größe is not GRÖSSE
      {"NoRun", "NoRun2", false},
      {"a", "", false},
      {"", "", true},
      // Letters beyond ASCII whose capitals are ASCII letters: long s, dotless i.
      {"\xC5\xBF"
       "oftware",
       "SOFTWARE", true},
      {"D\xC4\xB1sable", "DISABLE", true},
      {"\xC5\xBF", "s", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameName(c.a, c.b), c.same);
    EXPECT_EQ(SameName(c.b, c.a), c.same);
    // Names are looked up in maps by their keys: the same names, the same keys.
    EXPECT_EQ(NameKey(c.a) == NameKey(c.b), c.same);
  }
}

TEST(OfflineWindowsTest, AWritableFolderIsSaidSoAndAMissingOneIsNamed) {
  test_hive::TempFolder dir;
  EXPECT_EQ(WhyNotWritable(dir.path()), std::nullopt);
  const auto why = WhyNotWritable(dir / "absent");
  ASSERT_TRUE(why);
  EXPECT_NE(why->find(dir / "absent"), std::string::npos) << *why;
  EXPECT_NE(why->find("No such file or directory"), std::string::npos) << *why;
}

// One run at a time on an offline Windows: a second lock waits, then gives up; once the first
// is let go of, it is had at once.
TEST(OfflineWindowsTest, OneRunAtATimeHoldsTheHivesFolder) {
  test_hive::TempFolder dir;
  std::shared_ptr<void> first = LockWindows(dir.path(), 0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(LockWindows(dir.path(), 200));
  first.reset();
  EXPECT_TRUE(LockWindows(dir.path(), 0));
  // A folder that cannot be opened has no lock to take: the run goes ahead.
  EXPECT_TRUE(LockWindows(dir / "absent", 0));
}

// A hibernated Windows (Fast Startup too) starts its hiberfil.sys with "hibr" or "wake", in any
// case; one that started afresh has overwritten them. Nothing else counts, and a file that
// cannot be read to tell counts as hibernated: writing is the risk.
TEST(OfflineWindowsTest, AHibernationSignatureAtTheStartOfHiberfilSaysHibernated) {
  const struct {
    const char* name;
    std::string head;  // the file's bytes; nullptr name: no file
    bool hibernated;
  } cases[] = {
      {"hiberfil.sys", std::string("HIBR\0\0\0\0", 8), true},
      {"hiberfil.sys", "hibr", true},
      {"hiberfil.sys", "WaKe and more", true},
      {"HIBERFIL.SYS", "wake", true},
      {"hiberfil.sys", std::string(8, '\0'), false},  // started afresh
      {"hiberfil.sys", "RSTR", false},
      {"hiberfil.sys", "hib", false},  // too short for a signature
      {"hiberfil.sys", "xhibr", false},
      {"hiberfil.sys", "", false},
      {"hiberfil.sys.old", "HIBR", false},
      {nullptr, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(none)") + " " + c.head);
    test_hive::TempFolder mount;
    Lay(mount.path(), {"Windows/System32/config/SOFTWARE"});
    if (c.name) test_hive::WriteBytes(mount / c.name, {c.head.begin(), c.head.end()});
    const Hibernation h = CheckHibernation(mount.path());
    EXPECT_EQ(h.hibernated, c.hibernated);
    EXPECT_EQ(h.file, c.hibernated ? mount / c.name : std::string());
    EXPECT_EQ(h.signature, c.hibernated ? c.head.substr(0, 4) : std::string());
    EXPECT_EQ(h.error, "");
  }
  // A hiberfil.sys that cannot be read (here a folder) cannot say the session is gone.
  test_hive::TempFolder mount;
  Lay(mount.path(), {"hiberfil.sys/"});
  const Hibernation h = CheckHibernation(mount.path());
  EXPECT_TRUE(h.hibernated);
  EXPECT_EQ(h.file, mount / "hiberfil.sys");
  EXPECT_NE(h.error.find("Is a directory"), std::string::npos) << h.error;
}

}  // namespace
}  // namespace qm::hive
