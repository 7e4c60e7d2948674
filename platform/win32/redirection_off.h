// The 32-bit programs on 64-bit Windows see System32 redirected to SysWOW64. Our own file calls
// (backups, the local Group Policy files below System32) are made with that off, so that a path
// means what it means in a 64-bit prompt and to the registry editor. Only around our own file
// calls: the system's DLLs must still come from the 32-bit System32.
#pragma once
#include "platform/win32/win32_base.h"

namespace qm::win32 {

class FileSystemRedirectionOff {
 public:
  FileSystemRedirectionOff() { off_ = Wow64DisableWow64FsRedirection(&old_) != 0; }
  ~FileSystemRedirectionOff() {
    if (off_) Wow64RevertWow64FsRedirection(old_);
  }
  FileSystemRedirectionOff(const FileSystemRedirectionOff&) = delete;
  FileSystemRedirectionOff& operator=(const FileSystemRedirectionOff&) = delete;

 private:
  PVOID old_ = nullptr;
  bool off_ = false;
};

}  // namespace qm::win32
