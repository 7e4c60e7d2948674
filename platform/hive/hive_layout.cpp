#include "platform/hive/hive_layout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/posix_fd.h"

namespace qm::hive {
namespace {

constexpr uint64_t kBaseBlock = 0x1000;
constexpr size_t kRootCell = 0x24;  // in the base block: the root key's offset in the bins
constexpr size_t kBinsSize = 0x28;  // in the base block: bytes of bins after it
constexpr size_t kBinHeader = 0x20;
constexpr uint64_t kBinUnit = 0x1000;  // a bin's size is a multiple of this
// Mapped at a time; a bin larger than this is mapped whole.
constexpr uint64_t kWindow = uint64_t{32} << 20;

uint32_t Get32(const uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

std::string Hex(uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(n));
  return text;
}

// A read-only mapping of part of a file, undone when it goes.
class Mapping {
 public:
  Mapping(int fd, uint64_t offset, uint64_t length) : length_(length) {
    // Not populated: only the pages of the bins' headers are read (the system maps a few
    // around each).
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (at != MAP_FAILED) data_ = static_cast<const uint8_t*>(at);
  }
  ~Mapping() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), length_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const uint8_t* data() const { return data_; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t length_;
};

}  // namespace

std::optional<std::string> CheckHiveLayout(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info = {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return std::string(std::strerror(errno));
  uint8_t base[kBaseBlock];
  if (::pread(fd.get(), base, sizeof base, 0) != static_cast<ssize_t>(sizeof base))
    return std::string("its base block cannot be read whole");
  const uint64_t end = kBaseBlock + Get32(base + kBinsSize);
  const uint64_t root = kBaseBlock + Get32(base + kRootCell);
  if (static_cast<uint64_t>(info.st_size) != end)
    return "it is " + std::to_string(info.st_size) + " bytes long, and its base block describes " +
           std::to_string(end);
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  bool root_seen = false;
  uint64_t at = kBaseBlock;  // the next bin
  uint64_t want = kWindow;
  while (at < end) {
    // Mappings start at a page; `at` may lie inside one where pages are larger than 4 KiB.
    const uint64_t start = at - at % page;
    const uint64_t length = std::min(want, end - start);
    Mapping map(fd.get(), start, length);
    if (!map.data()) return "it cannot be read at " + Hex(at) + " (" + std::strerror(errno) + ")";
    const uint8_t* const first = map.data() + (at - start);
    const uint64_t mapped = length - (at - start);
    uint64_t in = 0;  // bytes of whole bins checked in this window
    while (in + kBinHeader <= mapped) {
      const uint8_t* bin = first + in;
      const uint64_t bin_at = at + in;
      const uint64_t size = Get32(bin + 8);
      if (std::memcmp(bin, "hbin", 4) != 0 || Get32(bin + 4) != bin_at - kBaseBlock)
        return "no bin begins at " + Hex(bin_at) + " where the one before it ends";
      if (size < kBinUnit || size % kBinUnit != 0 || bin_at + size > end)
        return "the bin at " + Hex(bin_at) + " has a wrong size (" + Hex(size) + ")";
      if (in + size > mapped) break;  // goes on past this window: mapped again from its start
      if (root >= bin_at + kBinHeader && root + 8 <= bin_at + size) {
        const uint8_t* cell = bin + (root - bin_at);
        if (static_cast<int32_t>(Get32(cell)) >= 0 || std::memcmp(cell + 4, "nk", 2) != 0)
          return std::string("its root key is not a key");
        root_seen = true;
      }
      in += size;
    }
    if (in == 0) {
      if (want >= end - start) return "the bin at " + Hex(at) + " is cut short";
      want = Get32(first + 8) + (at - start);  // one bin larger than a window: mapped whole
      continue;
    }
    at += in;
    want = kWindow;
  }
  if (!root_seen) return std::string("its root key lies outside its bins");
  return std::nullopt;
}

}  // namespace qm::hive
