// Reading a hive file's bytes: its numbers are little-endian wherever they lie, and a read of a
// part of it is whole or a failure.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace qm::hive {

inline uint16_t Le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
inline uint32_t Le32(const uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Reads the bytes [at, at + n) of the file; false with errno set when it cannot (EIO where the
// file ends before them).
inline bool ReadWhole(int fd, uint64_t at, size_t n, uint8_t* out) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace qm::hive
