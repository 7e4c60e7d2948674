// The file writer against the real Windows file API: failures at the rename leave the old
// bytes and no temporary file, and every error carries the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/std_files.h"
#include "platform/win32/run_lock.h"
#include "platform/win32/win32_base.h"
#include "tests/win32/temp_folder.h"

namespace qm::win32 {
namespace {

namespace fs = std::filesystem;

class StdFilesWin32Test : public TempFolderTest {
 protected:
  StdFilesWin32Test() : TempFolderTest("qm_std_files_win32_") {}
  // "<what> <path>: <reason>", the reason being the system's own words.
  static void ExpectReason(const std::string& error, const std::string& what,
                           const std::string& path) {
    const std::string head = what + " " + path + ": ";
    ASSERT_EQ(error.rfind(head, 0), 0u) << error;
    const std::string reason = error.substr(head.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find("system error"), std::string::npos) << reason;
  }
};

TEST_F(StdFilesWin32Test, ATargetThatCannotBeReplacedKeepsItsBytes) {
  const std::string path = Path("form.frm");
  std::string error;
  ASSERT_TRUE(WriteAll(path, std::string_view("old bytes"), &error)) << error;

  // Held open by another program that shares neither writing nor deleting.
  HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteAll(path, std::string_view("new bytes"), &error));
  CloseHandle(held);
  ExpectReason(error, "Cannot replace", path);
  EXPECT_EQ(Get(path), "old bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"form.frm"});

  // Once let go of, it is replaced.
  ASSERT_TRUE(WriteAll(path, std::string_view("new"), &error)) << error;
  EXPECT_EQ(Get(path), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"form.frm"});
}

TEST_F(StdFilesWin32Test, ErrorsCarryTheSystemsReason) {
  std::string error;
  const std::string in_missing_folder = Path("missing") + "\\f.bin";
  EXPECT_FALSE(WriteAll(in_missing_folder, std::string_view("x"), &error));
  ExpectReason(error, "Cannot write", in_missing_folder);

  fs::create_directories(dir_ / "folder" / "inside");
  EXPECT_FALSE(WriteAll(Path("folder"), std::string_view("x"), &error));
  ExpectReason(error, "Cannot replace", Path("folder"));
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});

  StdFileSystem files;
  EXPECT_FALSE(files.ReadAll(Path("absent.tsn"), &error));
  ExpectReason(error, "Cannot read", Path("absent.tsn"));
}

// Paths near and past MAX_PATH: the temporary name beside the file adds some twenty
// characters, and the file functions take longer absolute paths only in their \\?\ form.
TEST_F(StdFilesWin32Test, LongAbsolutePathsAreWrittenAndRead) {
  // No name in a path may pass 255 characters: a folder of 120 takes part of the length.
  const std::string folder = Path(std::string(120, 'f')) + "\\";
  fs::create_directories(dir_ / std::string(120, 'f'));
  for (const size_t length : {size_t{245}, size_t{259}, size_t{300}}) {
    ASSERT_LT(folder.size() + 8, length);
    const std::string path = folder + std::string(length - folder.size() - 4, 'n') + ".reg";
    ASSERT_EQ(path.size(), length);
    std::string error;
    ASSERT_TRUE(WriteAll(path, std::vector<uint8_t>{'o', 'l', 'd'}, &error)) << length << error;
    EXPECT_EQ(WriteNewFile(path, {'x'}, &error), NewFileResult::kExists) << length;
    const auto bytes = StdFileSystem().ReadAll(path, &error);
    ASSERT_TRUE(bytes) << length << error;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "old") << length;
  }
}

// One quillmar-cli run at a time on the computer: while a run holds the lock another waits and
// gives up, and once it is let go of the next has it at once. (A mutex is the thread's: the
// second run is another thread here, as it is another process in life.)
TEST(RunLockTest, ASecondRunWaitsThenGivesUpUntilTheFirstLetsGo) {
  std::shared_ptr<void> first = LockRun(0);
  ASSERT_TRUE(first);
  auto other_run = [](unsigned wait_ms) {
    bool had = false;
    std::thread([&] { had = LockRun(wait_ms) != nullptr; }).join();
    return had;
  };
  EXPECT_FALSE(other_run(200));
  first.reset();
  EXPECT_TRUE(other_run(0));
}

}  // namespace
}  // namespace qm::win32
