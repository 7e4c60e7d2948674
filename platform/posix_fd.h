// A POSIX file descriptor owned by an object, so that no early return leaks it (POSIX systems
// only: the Windows code owns HANDLEs instead).
#pragma once
#include <unistd.h>

namespace qm {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that the result can be checked (a network file system may report a failed
  // write only here).
  bool Close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0;
  }

 private:
  int fd_;
};

}  // namespace qm
