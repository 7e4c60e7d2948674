// Hives loaded and unloaded through the real registry (of the test's throwaway Wine prefix). Wine
// loads only its own hive format, so the hive is one it saved (RegSaveKeyW) from a key made here,
// never a real NTUSER.DAT.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_util.h"
#include "platform/win32/registry_win32.h"
#include "policy/fix.h"
#include "policy/user_hive.h"
#include "policy/user_view.h"
#include "policy/verdict.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using fixtures::Dword;
using fixtures::Text;

#define EXPLORER "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"
const char kSource[] = "HKEY_CURRENT_USER\\Software\\QuillmarTest\\HiveSource";

std::string Utf8(const fs::path& p) {
  const std::wstring w = p.wstring();
  return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

bool Listed(RegistryAccess& registry, const std::string& hive) {
  const std::vector<std::string> names = registry.SubkeyNames("HKEY_USERS");
  return std::find(names.begin(), names.end(), hive) != names.end();
}

// A folder of its own holding a hive file that has NoRun = 1 and a wallpaper, saved by Wine from
// a key made for it.
class SavedHive : public testing::Test {
 protected:
  void SetUp() override {
    // Hives a failed earlier run left loaded (the Wine server outlives each test program).
    for (const std::string& hive : registry_->SubkeyNames("HKEY_USERS"))
      if (hive.rfind("QuillmarTest-", 0) == 0 || hive.rfind("Quillmar-", 0) == 0)
        RegUnLoadKeyW(HKEY_USERS, std::wstring(hive.begin(), hive.end()).c_str());
    folder_ =
        fs::temp_directory_path() / ("quillmar-hive-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(GetTickCount()));
    fs::create_directories(folder_);
    file_ = folder_ / "NTUSER.DAT";
    // RegSaveKeyW needs the backup privilege.
    ASSERT_EQ(win32::EnableHivePrivileges(), "");
    registry_->WriteValue(std::string(kSource) + "\\" EXPLORER "\\NoRun", Dword(1));
    registry_->WriteString(std::string(kSource) + "\\Control Panel\\Desktop\\Wallpaper",
                           "C:\\b.bmp");
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QuillmarTest\\HiveSource", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    const LONG rc = RegSaveKeyW(key, file_.wstring().c_str(), nullptr);
    RegCloseKey(key);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuillmarTest\\HiveSource");
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::unique_ptr<RegistryAccess> registry_ = OpenWin32Registry();
  fs::path folder_;
  fs::path file_;
};

TEST_F(SavedHive, IsLoadedReadWrittenAndUnloaded) {
  const std::string hive = "HKEY_USERS\\QuillmarTest-Hive";
  registry_->LoadHive("QuillmarTest-Hive", Utf8(file_));
  EXPECT_TRUE(Listed(*registry_, "QuillmarTest-Hive"));
  EXPECT_EQ(registry_->ReadValue(hive + "\\" EXPLORER "\\NoRun"), Dword(1));
  EXPECT_EQ(registry_->ReadValue(hive + "\\Control Panel\\Desktop\\Wallpaper"), Text("C:\\b.bmp"));
  registry_->WriteString(hive + "\\" EXPLORER "\\NoRun", "0");
  EXPECT_EQ(registry_->ReadValue(hive + "\\" EXPLORER "\\NoRun"), Text("0"));
  // Read through another registry object too, which then keeps nothing of the hive open.
  EXPECT_EQ(OpenWin32Registry()->ReadValue(hive + "\\" EXPLORER "\\NoRun"), Text("0"));
  std::unique_ptr<RegistryAccess> reader = OpenWin32Registry();
  EXPECT_EQ(reader->ValueNames(hive + "\\" EXPLORER), std::vector<std::string>{"NoRun"});
  registry_->UnloadHive("QuillmarTest-Hive");
  EXPECT_FALSE(Listed(*registry_, "QuillmarTest-Hive"));
  EXPECT_EQ(registry_->ReadValue(hive + "\\" EXPLORER "\\NoRun"), std::nullopt);
  // (Windows keeps the change in the file; Wine 8 drops it at the unload, so this cannot be
  // checked here.)
}

TEST_F(SavedHive, AMissingFileIsAnErrorAndIsNotCreated) {
  const fs::path missing = folder_ / "absent" / "NTUSER.DAT";
  const fs::path missing_here = folder_ / "NTUSER-absent.DAT";
  // A folder is no hive file either (Wine's RegLoadKeyW, given one, fails but leaves a key).
  const fs::path a_folder = folder_ / "NTUSER-folder.DAT";
  fs::create_directory(a_folder);
  for (const fs::path& file : {missing, missing_here, a_folder}) {
    try {
      registry_->LoadHive("QuillmarTest-Missing", Utf8(file));
      ADD_FAILURE() << Utf8(file);
      registry_->UnloadHive("QuillmarTest-Missing");
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.value_name(), "HKEY_USERS\\QuillmarTest-Missing");
      EXPECT_TRUE(e.code() == ERROR_FILE_NOT_FOUND || e.code() == ERROR_PATH_NOT_FOUND) << e.code();
      EXPECT_NE(e.reason().find(Utf8(file)), std::string::npos) << e.reason();
    }
    EXPECT_EQ(fs::exists(file), file == a_folder) << Utf8(file);
    EXPECT_FALSE(Listed(*registry_, "QuillmarTest-Missing")) << Utf8(file);
  }
}

TEST_F(SavedHive, BadNamesAndHivesNeverLoadedAreRefused) {
  EXPECT_THROW(registry_->LoadHive("Quillmar\\Test", Utf8(file_)), RegistryError);
  EXPECT_THROW(registry_->LoadHive("", Utf8(file_)), RegistryError);
  try {
    registry_->UnloadHive("QuillmarTest-NeverLoaded");
    ADD_FAILURE();
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.value_name(), "HKEY_USERS\\QuillmarTest-NeverLoaded");
    EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(SavedHive, AUsersHiveIsFixedThroughTheCurrentUserViewAndUnloaded) {
  const Profile bruno{"S-1-5-21-1004336348-1177238915-682003330-1002",
                      Utf8(folder_),
                      Utf8(folder_),
                      "Bruno",
                      "",
                      AccountKind::kPerson,
                      false};
  const PolicyLocation no_run{3, "HKEY_CURRENT_USER", EXPLORER, "NoRun", 3};
  std::vector<HiveUnloadFailure> left_loaded;
  {
    UserHive hive(*registry_, bruno, left_loaded);
    EXPECT_EQ(hive.name(), "Quillmar-S-1-5-21-1004336348-1177238915-682003330-1002");
    EXPECT_TRUE(Listed(*registry_, hive.name()));
    UserRegistryView view(*registry_, hive);
    const std::vector<LocationState> before = ReadLocations(view, {&no_run});
    ASSERT_TRUE(before[0].value.has_value());
    EXPECT_TRUE(before[0].disables());
    const std::vector<ValueOutcome> outcomes = ApplyFix(view, before);
    EXPECT_EQ(outcomes[0].outcome, Outcome::kCleared) << outcomes[0].reason;
    EXPECT_EQ(view.ReadValue("HKEY_CURRENT_USER\\" EXPLORER "\\NoRun"), std::nullopt);
    const auto failures = hive.Release();
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0].error.what());
  }
  EXPECT_TRUE(left_loaded.empty());
  EXPECT_FALSE(Listed(*registry_, "Quillmar-S-1-5-21-1004336348-1177238915-682003330-1002"));
}

}  // namespace
}  // namespace qm
