// The file writer against the real Windows file API: failures at the rename leave the old
// bytes and no temporary file, and every error carries the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/std_files.h"
#include "platform/win32/win32_base.h"

namespace qm::win32 {
namespace {

namespace fs = std::filesystem;

class StdFilesWin32Test : public ::testing::Test {
 protected:
  StdFilesWin32Test() {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("qm_std_files_win32_" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~StdFilesWin32Test() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    return names;
  }
  // "<what> <path>: <reason>", the reason being the system's own words.
  static void ExpectReason(const std::string& error, const std::string& what,
                           const std::string& path) {
    const std::string head = what + " " + path + ": ";
    ASSERT_EQ(error.rfind(head, 0), 0u) << error;
    const std::string reason = error.substr(head.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find("system error"), std::string::npos) << reason;
  }
  fs::path dir_;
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

}  // namespace
}  // namespace qm::win32
