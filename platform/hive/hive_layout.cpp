#include "platform/hive/hive_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/hive/hive_bytes.h"
#include "platform/posix_fd.h"

namespace qm::hive {
namespace {

constexpr uint64_t kBaseBlock = 0x1000;
constexpr size_t kRootCell = 0x24;  // in the base block: the root key's offset in the bins
constexpr size_t kBinsSize = 0x28;  // in the base block: bytes of bins after it
constexpr size_t kBinHeader = 0x20;
constexpr uint64_t kBinUnit = 0x1000;  // a bin's size is a multiple of this
// Read at a time: the bins' headers within it are checked from one read.
constexpr size_t kChunk = size_t{1} << 20;

std::string Hex(uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(n));
  return text;
}

}  // namespace

std::optional<std::string> CheckHiveLayout(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info = {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return std::string(std::strerror(errno));
  uint8_t base[kBaseBlock];
  if (::pread(fd.get(), base, sizeof base, 0) != static_cast<ssize_t>(sizeof base))
    return std::string("its base block cannot be read whole");
  const uint64_t end = kBaseBlock + Le32(base + kBinsSize);
  const uint64_t root = kBaseBlock + Le32(base + kRootCell);
  if (static_cast<uint64_t>(info.st_size) != end)
    return "it is " + std::to_string(info.st_size) + " bytes long, and its base block describes " +
           std::to_string(end);
  // Read, not mapped: where a page fault costs much (a virtual machine), reading the file
  // through one buffer costs a fraction of touching every page of a mapping.
  std::vector<uint8_t> chunk(kChunk);
  uint64_t chunk_at = 0, chunk_end = 0;  // the file's bytes that `chunk` holds
  bool root_seen = false;
  for (uint64_t at = kBaseBlock; at < end;) {
    if (at < chunk_at || at + kBinHeader > chunk_end) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, end - at));
      if (n < kBinHeader) return "the bin at " + Hex(at) + " is cut short";
      if (!ReadWhole(fd.get(), at, n, chunk.data()))
        return "it cannot be read at " + Hex(at) + " (" + std::strerror(errno) + ")";
      chunk_at = at;
      chunk_end = at + n;
    }
    const uint8_t* bin = chunk.data() + (at - chunk_at);
    const uint64_t size = Le32(bin + 8);
    if (std::memcmp(bin, "hbin", 4) != 0 || Le32(bin + 4) != at - kBaseBlock)
      return "no bin begins at " + Hex(at) + " where the one before it ends";
    if (size < kBinUnit || size % kBinUnit != 0 || at + size > end)
      return "the bin at " + Hex(at) + " has a wrong size (" + Hex(size) + ")";
    if (root >= at + kBinHeader && root + 8 <= at + size) {
      uint8_t cell[8];
      if (!ReadWhole(fd.get(), root, sizeof cell, cell))
        return "it cannot be read at " + Hex(root) + " (" + std::strerror(errno) + ")";
      if (static_cast<int32_t>(Le32(cell)) >= 0 || std::memcmp(cell + 4, "nk", 2) != 0)
        return std::string("its root key is not a key");
      root_seen = true;
    }
    at += size;
  }
  if (!root_seen) return std::string("its root key lies outside its bins");
  return std::nullopt;
}

}  // namespace qm::hive
