// Replacing a file that Windows set up: only its bytes change. Its attributes (read-only
// included) and its owner and access list stay; a replace that fails changes nothing at all.
#include "platform/win32/file_replace.h"

// clang-format off
#include "platform/win32/win32_base.h"
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/scoped.h"
#include "tests/win32/temp_folder.h"

namespace qm::win32 {
namespace {

namespace fs = std::filesystem;

class FileReplaceTest : public TempFolderTest {
 protected:
  FileReplaceTest() : TempFolderTest("qm_file_replace_") {}
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) &
           (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
};

TEST_F(FileReplaceTest, TheNewBytesArriveAndTheAttributesStay) {
  const DWORD cases[] = {
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_READONLY,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
      0,
  };
  for (const DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    const std::string path = Path("Registry.pol");
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    Put(path, "old");
    ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(),
                                   attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL));
    std::string error;
    ASSERT_TRUE(ReplaceKeepingAttributes(path, Bytes("new bytes"), &error)) << error;
    EXPECT_EQ(Get(path), "new bytes");
    EXPECT_EQ(Attributes(path), attributes);
    EXPECT_EQ(Names(), std::vector<std::string>{"Registry.pol"});
  }
}

TEST_F(FileReplaceTest, AMissingFileIsWrittenNew) {
  const std::string path = Path("Registry.pol");
  std::string error;
  ASSERT_TRUE(ReplaceKeepingAttributes(path, Bytes("PReg"), &error)) << error;
  EXPECT_EQ(Get(path), "PReg");
  EXPECT_EQ(Attributes(path), 0u);
}

// Held open by a program that shares neither writing nor deleting: the rename fails, and the
// read-only attribute taken off for it is back.
TEST_F(FileReplaceTest, AFileThatCannotBeReplacedStaysAsItWasInEveryRespect) {
  const std::string path = Path("Registry.pol");
  Put(path, "old");
  const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), attributes));
  HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string error;
  EXPECT_FALSE(ReplaceKeepingAttributes(path, Bytes("new"), &error));
  CloseHandle(held);
  EXPECT_EQ(error.rfind("Cannot replace " + path + ": ", 0), 0u) << error;
  EXPECT_EQ(Get(path), "old");
  EXPECT_EQ(Attributes(path), attributes);
  EXPECT_EQ(Names(), std::vector<std::string>{"Registry.pol"});
}

std::string SecurityText(const std::string& path) {
  ScopedLocal<PSECURITY_DESCRIPTOR> sd;
  if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, sd.out()) != ERROR_SUCCESS)
    return "unreadable";
  ScopedLocal<wchar_t*> text;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          text.out(), nullptr))
    return "unconvertible";
  return Narrow(text.get());
}

// An access list of its own (protected from the folder's): Everyone may read, Administrators may
// do anything.
TEST_F(FileReplaceTest, TheOwnerAndAccessListStay) {
  const std::string path = Path("Registry.pol");
  Put(path, "old");
  ScopedLocal<PSECURITY_DESCRIPTOR> wanted;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FR;;;WD)(A;;FA;;;BA)", SDDL_REVISION_1, wanted.out(), nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(wanted.get(), &present, &dacl, &defaulted));
  std::wstring name = Wide(path);
  ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  const std::string before = SecurityText(path);
  // Wine makes a file's access list from its Unix mode and keeps no other: there, only Windows
  // can show this.
  if (before.find("D:P") == std::string::npos)
    GTEST_SKIP() << "this system does not keep the access list it was given: " << before;

  std::string error;
  ASSERT_TRUE(ReplaceKeepingAttributes(path, Bytes("new"), &error)) << error;
  EXPECT_EQ(Get(path), "new");
  EXPECT_EQ(SecurityText(path), before);
}

}  // namespace
}  // namespace qm::win32
