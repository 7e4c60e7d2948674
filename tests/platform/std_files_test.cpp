/*
 * Tests the standard file functions, each test working in a fresh folder under the system's
 * temporary directory. The cases cover whole-file writes that leave the old bytes when they fail,
 * appends, new files that refuse to overwrite, and reads bounded by a size limit. Most tests check
 * the folder's listing as well as file contents, so a temporary file left behind fails them. On
 * POSIX, further tests force a write to fail part-way with a lowered file size limit or an 8 KiB
 * tmpfs. They also cover links, permissions, devices, unreadable files and two processes appending
 * at once.
 */
#include "platform/std_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace qm {
namespace {

namespace fs = std::filesystem;

class StdFilesTest : public ::testing::Test {
 protected:
  StdFilesTest() {
    // The run's random seed plus a counter shared by every instance gives each test its own folder
    // name; remove_all first clears any folder left by an earlier run with the same name.
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("qm_std_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~StdFilesTest() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Put(const std::string& path, const std::string& text) {
    // The unnamed stream flushes and closes at the end of the statement; binary mode keeps
    // newlines as given.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in the test's folder: a temporary file left behind shows up here.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    // Sorted, so comparisons with a NameList do not depend on the order the directory lists its
    // entries.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

using NameList = std::vector<std::string>;

TEST_F(StdFilesTest, WriteReplacesTheWholeFileAndLeavesNothingElse) {
  const struct {
    const char* old_text;  // null: no file before
    const char* new_text;
  } cases[] = {
      {nullptr, "new"},
      {"a longer old content", "short"},
      {"old", "a longer new content"},
      {"old", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_text);
    const std::string path = Path("f.bin");
    // The previous case left f.bin behind, so the case with no old text must remove it first.
    fs::remove(path);
    if (c.old_text) Put(path, c.old_text);
    std::string error;
    ASSERT_TRUE(WriteAll(path, std::string_view(c.new_text), &error)) << error;
    EXPECT_EQ(Get(path), c.new_text);
    // Only the target remains: no temporary file survives a successful write.
    EXPECT_EQ(Names(), NameList{"f.bin"});
  }
  const std::vector<uint8_t> binary = {0, 1, 0xFF, '\n', 0x42, 0x4D};
  std::string error;
  ASSERT_TRUE(WriteAll(Path("b.bin"), binary, &error)) << error;
  // Built with an explicit length of 6 because the bytes begin with a zero.
  EXPECT_EQ(Get(Path("b.bin")), std::string("\0\1\xFF\nBM", 6));
}

TEST_F(StdFilesTest, AFailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
  // A folder at the target's name: the new bytes are written, then cannot take its place.
  fs::create_directories(dir_ / "target" / "inside");
  std::string error;
  EXPECT_FALSE(WriteAll(Path("target"), std::string_view("bytes"), &error));
  // The error message names the target's path.
  EXPECT_NE(error.find(Path("target")), std::string::npos) << error;
  // The folder in the way and its contents are untouched by the failed replacement.
  EXPECT_TRUE(fs::is_directory(dir_ / "target" / "inside"));
  EXPECT_EQ(Names(), NameList{"target"});
}

TEST_F(StdFilesTest, FailuresNameTheFileAndTheSystemsReason) {
  const std::string missing_folder = Path("no-such-folder") + "/f.bin";
  std::string error;
  EXPECT_FALSE(WriteAll(missing_folder, std::string_view("x"), &error));
  EXPECT_NE(error.find(missing_folder + ": "), std::string::npos) << error;
  // A failed write creates nothing at the path.
  EXPECT_FALSE(fs::exists(missing_folder));

  StdFileSystem files;
  error.clear();
  EXPECT_FALSE(files.ReadAll(Path("absent.tsn"), &error));
  EXPECT_NE(error.find(Path("absent.tsn") + ": "), std::string::npos) << error;
#ifndef _WIN32
  // On POSIX the system's own text for the failure follows the path.
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // A folder opens but cannot be read: the reason, not "not found".
  error.clear();
  // The test's folder is passed as the file to read.
  EXPECT_FALSE(files.ReadAll(dir_.string(), &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
#endif
}

// A new file never replaces one: not one there before the call, and the result says so.
TEST_F(StdFilesTest, AppendingAddsAtTheEndAndMakesAMissingFile) {
  std::string error;
  // Appending nothing still creates the missing file, empty.
  ASSERT_TRUE(AppendToFile(Path("log"), "", &error)) << error;
  EXPECT_EQ(Get(Path("log")), "");
  ASSERT_TRUE(AppendToFile(Path("log"), "a\r\n", &error)) << error;
  ASSERT_TRUE(AppendToFile(Path("log"), "b\r\n", &error)) << error;
  EXPECT_EQ(Get(Path("log")), "a\r\nb\r\n");
  EXPECT_EQ(Names(), NameList{"log"});
  EXPECT_FALSE(AppendToFile(Path("no-folder/log"), "x", &error));
  // rfind from position 0 returning 0 means the message starts with this prefix.
  EXPECT_EQ(error.rfind("Cannot write " + Path("no-folder/log") + ": ", 0), 0u) << error;
}

TEST_F(StdFilesTest, ANewFileNeverReplacesOne) {
  std::string error;
  EXPECT_EQ(WriteNewFile(Path("b.reg"), {'n', 'e', 'w'}, &error), NewFileResult::kWritten) << error;
  EXPECT_EQ(Get(Path("b.reg")), "new");
  // A second write to the same name reports kExists and leaves the first content.
  EXPECT_EQ(WriteNewFile(Path("b.reg"), {'2', 'n', 'd'}, &error), NewFileResult::kExists);
  EXPECT_EQ(Get(Path("b.reg")), "new");
  EXPECT_EQ(Names(), (NameList{"b.reg"}));  // no temporary file left
  // A missing folder is a failure, not kExists, and the error names the path.
  EXPECT_EQ(WriteNewFile(Path("missing/b.reg"), {'x'}, &error), NewFileResult::kFailed);
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST_F(StdFilesTest, ReadsRefuseFilesOverTheLimit) {
  Put(Path("ten"), "0123456789");
  std::string error;
  // The limit is inclusive: a 10-byte file passes a limit of 10 and fails a limit of 9.
  EXPECT_TRUE(StdFileSystem(10).ReadAll(Path("ten"), &error)) << error;
  EXPECT_FALSE(StdFileSystem(9).ReadAll(Path("ten"), &error));
  EXPECT_NE(error.find("larger than 9 bytes"), std::string::npos) << error;
}

TEST_F(StdFilesTest, ReadTakesTheWholeFile) {
  // 200000 bytes, with both ends marked, so a lost first or last chunk of a long read shows.
  std::string big(200000, 'x');
  big[0] = 'a';
  big.back() = 'z';
  Put(Path("big"), big);
  Put(Path("empty"), "");
  StdFileSystem files;
  std::string error;
  auto bytes = files.ReadAll(Path("big"), &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), big);
  // An empty file is an engaged, empty result, not a failure.
  bytes = files.ReadAll(Path("empty"), &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_TRUE(bytes->empty());
}

// A kept buffer, used again for files smaller and larger than it and lengths around the read
// size, holds exactly each file's bytes: nothing of an earlier file is left at the end.
TEST_F(StdFilesTest, ReadIntoAKeptBufferHoldsExactlyTheFile) {
  StdFileSystem files;
  // Prefilled with 0xEE and larger than most of the files, so stale bytes at the end would show in
  // the comparison.
  std::vector<uint8_t> buffer(300000, 0xEE);
  for (size_t size : {200000u, 5u, 0u, 65535u, 65536u, 65537u, 131072u, 1u}) {
    std::string content(size, 'x');
    // i * 7 % 26 groups as (i * 7) % 26, so the letters repeat every 26 bytes and a shifted or
    // repeated chunk changes the content.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i * 7 % 26);
    Put(Path("f"), content);
    std::string error;
    ASSERT_TRUE(files.ReadAllInto(Path("f"), buffer, &error)) << size << ": " << error;
    // Comparing the whole buffer checks that it was resized to exactly the file's length.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content) << size;
  }
  std::string error;
  EXPECT_FALSE(files.ReadAllInto(Path("missing"), buffer, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

#ifndef _WIN32

// Lowers this process's file size limit for its lifetime: a write past it fails with EFBIG,
// the way a full disk or a quota fails a write part-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // SIGXFSZ is ignored first: otherwise a write past the limit would kill the test process
    // instead of failing with EFBIG.
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    // Only the soft limit is lowered; the hard limit stays, so the destructor can raise it back.
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    // The limit is restored before the signal's old handler, so the write limit is back in place
    // before SIGXFSZ can end the process again.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_ = {};
  void (*old_signal_)(int) = nullptr;
};

TEST_F(StdFilesTest, AWriteFailingPartWayKeepsTheOldBytes) {
  const std::string path = Path("theme.tsn");
  const std::string old_text(4096, 'o');
  Put(path, old_text);
  std::string error;
  bool written = true;
  {
    // 6000 bytes lets part of the 10000-byte write happen before it fails.
    FileSizeLimit limit(6000);
    written = WriteAll(path, std::string(10000, 'n'), &error);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(Get(path), old_text);
  EXPECT_EQ(Names(), NameList{"theme.tsn"});
  // The message is the path and the system's text for EFBIG.
  EXPECT_EQ(error, "Cannot write " + path + ": File too large");

  // A file that did not exist stays absent.
  {
    // 100 bytes lets only part of the 1000 bytes through.
    FileSizeLimit limit(100);
    written = WriteAll(Path("new.tsn"), std::string(1000, 'n'), &error);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(Names(), NameList{"theme.tsn"});
}

// A file system of 8 KiB, mounted for the test; needs root and skips without it.
class TinyFileSystem {
 public:
  explicit TinyFileSystem(const fs::path& dir) : dir_(dir) {
    // Without root no mount is tried and mounted_ stays false, which makes the test skip.
    if (geteuid() != 0) return;
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8k") == 0;
  }
  ~TinyFileSystem() {
    // MNT_DETACH unmounts even if the file system is still busy.
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

TEST_F(StdFilesTest, AFullFileSystemKeepsTheOldBytes) {
  const fs::path mount_point = dir_ / "small";
  fs::create_directories(mount_point);
  TinyFileSystem tiny(mount_point);
  if (!tiny.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string path = (mount_point / "theme.tsn").string();
  const std::string old_text(4096, 'o');
  std::string error;
  // 4096 bytes fit in the 8 KiB file system.
  ASSERT_TRUE(WriteAll(path, old_text, &error)) << error;
  // The 12000 new bytes can never fit, so the replacement fails.
  EXPECT_FALSE(WriteAll(path, std::string(12000, 'n'), &error));
  EXPECT_EQ(Get(path), old_text);
  EXPECT_EQ(error, "Cannot write " + path + ": No space left on device");
  // With 4096 bytes held by theme.tsn, 8000 more do not fit; the failed new file must leave
  // nothing behind.
  EXPECT_FALSE(WriteAll((mount_point / "other.tsn").string(), std::string(8000, 'n'), &error));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(mount_point))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, NameList{"theme.tsn"});
}

TEST_F(StdFilesTest, ALinkIsReplacedNotWrittenThrough) {
  Put(Path("elsewhere"), "keep me");
  fs::create_symlink(Path("elsewhere"), Path("link"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  std::string error;
  ASSERT_TRUE(WriteAll(Path("link"), std::string_view("new"), &error)) << error;
  ASSERT_TRUE(WriteAll(Path("dangling"), std::string_view("new"), &error)) << error;
  EXPECT_EQ(Get(Path("elsewhere")), "keep me");
  for (const char* name : {"link", "dangling"}) {
    // symlink_status does not follow links, so a regular file here means the link itself was
    // replaced.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(name)))) << name;
    EXPECT_EQ(Get(Path(name)), "new");
  }
  // The dangling link's target is never created.
  EXPECT_FALSE(fs::exists(Path("nowhere")));
}

TEST_F(StdFilesTest, AReplacedFileKeepsItsPermissions) {
  Put(Path("f"), "old");
  // 0640 is set explicitly so that permissions reset on replacement would show.
  fs::permissions(Path("f"), fs::perms(0640));
  std::string error;
  ASSERT_TRUE(WriteAll(Path("f"), std::string_view("new"), &error)) << error;
  EXPECT_EQ(fs::status(Path("f")).permissions(), fs::perms(0640));
}

TEST_F(StdFilesTest, DevicesAreWrittenInPlaceWithTheirErrorsSeen) {
  std::string error;
  // A few bytes: a buffered writer would only find out on a flush nobody checks.
  EXPECT_FALSE(WriteAll("/dev/full", std::string_view("BM"), &error));
  EXPECT_EQ(error, "Cannot write /dev/full: No space left on device");
  EXPECT_TRUE(WriteAll("/dev/null", std::string_view("BM"), &error)) << error;
  // The device is written in place, not replaced by a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(StdFilesTest, AnUnreadableFileSaysPermissionDenied) {
  // Root ignores the permission bits, so the read would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Put(Path("locked"), "x");
  fs::permissions(Path("locked"), fs::perms::none);
  std::string error;
  EXPECT_FALSE(StdFileSystem().ReadAll(Path("locked"), &error));
  EXPECT_EQ(error, "Cannot read " + Path("locked") + ": Permission denied");
}

// Two runs writing to one log at once: each one's lines land whole, none is lost. (A read of the
// whole log and a rewrite would lose the lines of whichever run renamed first.)
TEST_F(StdFilesTest, AppendsOfTwoProcessesAtOnceKeepEveryLineWhole) {
  constexpr int kLines = 300;
  const std::string log = Path("log");
  // Children leave through _exit, so they never return into the test framework; exit status 1
  // reports a failed append.
  const auto writer = [&log](char who) {
    const std::string line = std::string(70, who) + "\r\n";
    for (int i = 0; i < kLines; ++i)
      if (!AppendToFile(log, line, nullptr)) _exit(1);
    _exit(0);
  };
  const pid_t a = fork();
  // The child only returns from fork with 0 and runs the writer, which never returns, so only the
  // parent forks the second writer.
  if (a == 0) writer('a');
  const pid_t b = fork();
  if (b == 0) writer('b');
  int status_a = 0, status_b = 0;
  ASSERT_EQ(waitpid(a, &status_a, 0), a);
  ASSERT_EQ(waitpid(b, &status_b, 0), b);
  // A status of 0 means each child exited normally with code 0.
  EXPECT_EQ(status_a, 0);
  EXPECT_EQ(status_b, 0);
  const std::string text = Get(log);
  // 2 writers x 300 lines x 72 bytes = 43200: any lost line makes the log short.
  ASSERT_EQ(text.size(), 2u * kLines * 72);
  int count_a = 0, count_b = 0;
  // Lines are checked at fixed 72-byte steps: bytes of two lines mixed within one step match
  // neither, and the counts fall short.
  for (size_t at = 0; at < text.size(); at += 72) {
    const std::string line = text.substr(at, 72);
    count_a += line == std::string(70, 'a') + "\r\n";
    count_b += line == std::string(70, 'b') + "\r\n";
  }
  EXPECT_EQ(count_a, kLines);
  EXPECT_EQ(count_b, kLines);
}

#endif

}  // namespace
}  // namespace qm
