// Replacing a file that Windows set up: only its bytes change. Its attributes (read-only
// included) and its owner and access list stay; a replace that fails changes nothing at all. And a
// new file written below a folder the person controls, never through a link they put there.
#include "platform/win32/file_replace.h"

// clang-format off
#include "platform/win32/win32_base.h"
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>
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

// ---- A new file below a folder the person controls, written with more rights than theirs.

// Wine makes no links at all, and its 32-bit build under an emulator has been seen to crash now
// and then in the attempt: there the link cases are not tried.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A junction (mount point) at `link`, an empty folder made here, to `target`.
bool MakeJunction(const fs::path& link, const fs::path& target) {
  if (UnderWine() || !CreateDirectoryW(link.wstring().c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring(), print = target.wstring();
  const size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<uint8_t> data(16 + names);
  const auto put16 = [&](size_t at, size_t v) {
    const uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(&data[at], &x, 2);
  };
  const uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&data[0], &tag, 4);
  put16(4, 8 + names);  // the data after the first 8 bytes
  put16(8, 0);          // the substitute name's offset and length
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // the print name's
  put16(14, print.size() * sizeof(wchar_t));
  std::memcpy(&data[16], substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(&data[16 + (substitute.size() + 1) * sizeof(wchar_t)], print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  HANDLE h = CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  const bool ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(),
                                  static_cast<DWORD>(data.size()), nullptr, 0, &got, nullptr);
  CloseHandle(h);
  return ok;
}

bool MakeSymlink(const fs::path& link, const fs::path& target) {
  return !UnderWine() && CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                                             SYMBOLIC_LINK_FLAG_DIRECTORY |
                                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// Made, and a reparse point as the system sees it (a stub that says it made one is not).
bool IsLink(const fs::path& path) {
  const DWORD a = GetFileAttributesW(path.wstring().c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A 32-bit program under Wine on a 64-bit machine: the shipped build's tree runs there, through
// an emulator where the machine runs no 32-bit code.
bool Wow64UnderWine() {
  BOOL wow64 = FALSE;
  return UnderWine() && IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// A profile folder "ana" beside a folder "elsewhere" the person must not get a new file into.
TEST_F(FileReplaceTest, ANewFileInsideGoesThroughNoLink) {
  // There this test has hung, and once crashed, in a call into Wine's server (never on the
  // 64-bit tree, which runs the same code): the 64-bit run under Wine and Windows show it.
  if (Wow64UnderWine()) GTEST_SKIP() << "not run by a 32-bit program under Wine";
  enum Documents { kPlain, kJunctionOut, kSymlinkOut, kJunctionIn };
  struct Case {
    const char* what;
    Documents documents;
  };
  const Case cases[] = {
      {"a plain Documents", kPlain},
      {"Documents a junction to a folder outside", kJunctionOut},
      {"Documents a symbolic link to a folder outside", kSymlinkOut},
      {"Documents a junction to a folder of the profile", kJunctionIn},
  };
  std::string unmade;  // the cases this system cannot set up
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = dir_ / c.what;
    const fs::path profile = root / "ana", documents = profile / "Documents";
    const fs::path elsewhere = c.documents == kJunctionIn ? profile / "Other" : root / "elsewhere";
    fs::create_directories(profile);
    fs::create_directories(elsewhere);
    bool made = true;
    if (c.documents == kPlain) fs::create_directories(documents);
    if (c.documents == kJunctionOut || c.documents == kJunctionIn)
      made = MakeJunction(documents, elsewhere);
    if (c.documents == kSymlinkOut) made = MakeSymlink(documents, elsewhere);
    if (c.documents != kPlain && !(made && IsLink(documents))) {
      unmade += std::string(unmade.empty() ? "" : "; ") + c.what;
      continue;
    }
    const std::string path = (documents / "quillmar-backup-1.reg").string();
    std::string error;
    const NewFileResult r = WriteNewFileInside(profile.string(), path, Bytes("REGEDIT4"), &error);
    if (c.documents == kPlain) {
      EXPECT_EQ(r, NewFileResult::kWritten) << error;
      EXPECT_EQ(Get(path), "REGEDIT4");
      // Never over a file that is there.
      EXPECT_EQ(WriteNewFileInside(profile.string(), path, Bytes("other"), &error),
                NewFileResult::kExists);
      EXPECT_EQ(Get(path), "REGEDIT4");
      EXPECT_EQ(std::distance(fs::directory_iterator(documents), fs::directory_iterator()), 1);
    } else {
      EXPECT_EQ(r, NewFileResult::kFailed);
      EXPECT_EQ(error.rfind("Cannot write " + path + ": ", 0), 0u) << error;
      EXPECT_TRUE(fs::is_empty(elsewhere)) << "a file was left where the link leads";
    }
    RemoveDirectoryW(documents.wstring().c_str());  // a link goes, what it leads to stays
  }
  // Wine makes neither junctions nor symbolic links: there, only Windows can show these.
  if (!unmade.empty()) GTEST_SKIP() << "this system cannot make the links of: " << unmade;
}

// A path that is not below the folder, and the folder itself a link.
TEST_F(FileReplaceTest, ANewFileInsideRefusesAPathOutsideOrAFolderThatIsALink) {
  const fs::path elsewhere = dir_ / "elsewhere", profile = dir_ / "ana";
  fs::create_directories(elsewhere / "Documents");
  fs::create_directories(profile);
  const std::string outside[] = {
      (profile / ".." / "elsewhere" / "x.reg").string(),
      (profile / "." / ".." / "elsewhere" / "x.reg").string(), (elsewhere / "x.reg").string(),
      (dir_ / "ana-too" / "x.reg").string(),  // only the start of the name is the folder's
  };
  for (const std::string& path : outside) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_EQ(WriteNewFileInside(profile.string(), path, Bytes("x"), &error),
              NewFileResult::kFailed);
    EXPECT_EQ(error.rfind("Cannot write " + path + ": ", 0), 0u) << error;
  }
  EXPECT_FALSE(fs::exists(elsewhere / "x.reg"));

  fs::remove(profile);
  if (!MakeJunction(profile, elsewhere) || !IsLink(profile))
    GTEST_SKIP() << "this system cannot make a junction";
  const std::string path = (profile / "Documents" / "quillmar-backup-1.reg").string();
  std::string error;
  EXPECT_EQ(WriteNewFileInside(profile.string(), path, Bytes("x"), &error), NewFileResult::kFailed);
  EXPECT_TRUE(fs::is_empty(elsewhere / "Documents"));
  RemoveDirectoryW(profile.wstring().c_str());
}

}  // namespace
}  // namespace qm::win32
