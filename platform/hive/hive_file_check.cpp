#include "platform/hive/hive_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/hive/hive_bytes.h"
#include "platform/hive/hive_errors.h"
#include "platform/hive/hive_names.h"
#include "platform/std_files.h"

namespace qm::hive {
namespace {

namespace fs = std::filesystem;

// The base block: the first 4 KiB of a hive and of each of its logs. Only its first 512 bytes
// are covered by the checksum, and only those are read from a log.
constexpr size_t kBaseBlock = 0x1000;
constexpr size_t kChecked = 0x200;
constexpr size_t kSequence1 = 0x04;  // goes up when a write begins
constexpr size_t kSequence2 = 0x08;  // set equal to it when that write ends
constexpr size_t kBinsSize = 0x28;   // bytes of hive bins after the base block
constexpr size_t kChecksum = 0x1FC;  // XOR of the 127 double words before it

constexpr const char* kWhatToDo =
    " Start Windows and shut it down fully (turn Fast Startup off, or run shutdown /s /t 0), "
    "then try again.";

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Le32(b.data() + at); }

bool ChecksumIsRight(const std::vector<uint8_t>& b) {
  uint32_t sum = 0;
  for (size_t at = 0; at < kChecksum; at += 4) sum ^= Get32(b, at);
  // A checksum is never 0 or ~0: those two are moved aside.
  if (sum == 0xFFFFFFFF) sum = 0xFFFFFFFE;
  if (sum == 0) sum = 1;
  return sum == Get32(b, kChecksum);
}

// Up to `want` bytes from the start of the file, and the file's size. On failure *error is the
// reason, in the system's words where it has them.
bool ReadHead(const std::string& path, size_t want, std::vector<uint8_t>* head, uint64_t* size,
              std::string* error) {
  // O_NONBLOCK: a FIFO planted at the name must not hang us; it is then refused as no file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat info = {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) *error = std::strerror(errno);
  if (ok && !S_ISREG(info.st_mode)) {
    *error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    ok = false;
  }
  head->assign(want, 0);
  size_t got = 0;
  while (ok && got < want) {
    const ssize_t n = ::pread(fd, head->data() + got, want - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  head->resize(got);
  *size = static_cast<uint64_t>(info.st_size);
  return ok;
}

// The logs beside a hive: its name followed by .LOG1, .LOG2 or (before Windows Vista) .LOG.
std::vector<std::string> LogsOf(const std::string& path) {
  const fs::path hive = PathFromUtf8(path);
  const std::string name = Utf8FromPath(hive.filename());
  std::vector<std::string> logs;
  std::error_code ec;
  for (fs::directory_iterator it(hive.parent_path().empty() ? "." : hive.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string entry = Utf8FromPath(it->path().filename());
    for (const char* suffix : {".LOG", ".LOG1", ".LOG2"})
      if (SameName(entry, name + suffix)) logs.push_back(Utf8FromPath(it->path()));
  }
  std::sort(logs.begin(), logs.end());
  return logs;
}

}  // namespace

std::optional<HiveProblem> CheckHiveFile(const std::string& path, bool allow_unclean) {
  std::vector<uint8_t> head;
  uint64_t size = 0;
  std::string failure;
  if (!ReadHead(path, kBaseBlock, &head, &size, &failure))
    return HiveProblem{kHiveCannotOpen, "Cannot read the hive " + path + ": " + failure + ".",
                       HiveTrouble::kCannotRead, path, failure};
  auto damaged = [&](HiveTrouble trouble, const std::string& why, uint64_t first = 0,
                     uint64_t second = 0) {
    return HiveProblem{
        kHiveDamaged, "The hive " + path + " is damaged: " + why + ". It is left as it is.",
        trouble,      path,
        {},           first,
        second};
  };
  if (size == 0) return damaged(HiveTrouble::kEmpty, "the file is empty");
  if (head.size() < 4 || std::memcmp(head.data(), "regf", 4) != 0)
    return damaged(HiveTrouble::kNotAHive,
                   "it is not a registry hive (it does not begin with \"regf\")");
  if (head.size() < kChecked)
    return damaged(HiveTrouble::kTooShort,
                   "it is cut short (only " + std::to_string(size) + " bytes)", size);
  if (!ChecksumIsRight(head))
    return damaged(HiveTrouble::kBadChecksum, "its header's checksum is wrong");
  const uint64_t promised = kBaseBlock + uint64_t{Get32(head, kBinsSize)};
  if (size < promised)
    return damaged(HiveTrouble::kShorterThanHeader,
                   "it is cut short (" + std::to_string(size) + " bytes of the " +
                       std::to_string(promised) + " its header describes)",
                   size, promised);
  if (allow_unclean) return std::nullopt;

  const uint32_t begun = Get32(head, kSequence1);
  const uint32_t ended = Get32(head, kSequence2);
  if (begun != ended)
    return HiveProblem{kHiveNotClean,
                       "The hive " + path +
                           " was not saved completely: Windows stopped while writing it (the "
                           "two sequence numbers in its header differ, " +
                           std::to_string(begun) + " and " + std::to_string(ended) + ")." +
                           kWhatToDo,
                       HiveTrouble::kNotSavedCompletely,
                       path,
                       {},
                       begun,
                       ended};
  for (const std::string& log : LogsOf(path)) {
    std::vector<uint8_t> log_head;
    uint64_t log_size = 0;
    // A log that cannot be read, is empty (as Windows leaves one it has no use for), or whose
    // header is torn, holds nothing Windows could apply either.
    if (!ReadHead(log, kChecked, &log_head, &log_size, &failure) || log_head.size() < kChecked ||
        std::memcmp(log_head.data(), "regf", 4) != 0 || !ChecksumIsRight(log_head))
      continue;
    const uint32_t logged = std::max(Get32(log_head, kSequence1), Get32(log_head, kSequence2));
    if (logged > ended)
      return HiveProblem{kHiveNotClean,
                         "The hive " + path + " has changes in its log " +
                             Utf8FromPath(PathFromUtf8(log).filename()) +
                             " that Windows has not yet written into it (the log's sequence "
                             "number " +
                             std::to_string(logged) + " is newer than the hive's " +
                             std::to_string(ended) + ")." + kWhatToDo,
                         HiveTrouble::kLogNewer,
                         path,
                         Utf8FromPath(PathFromUtf8(log).filename()),
                         logged,
                         ended};
  }
  return std::nullopt;
}

}  // namespace qm::hive
