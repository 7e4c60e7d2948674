// Owners of the Windows backend's handles: each releases its handle in its destructor, so no early
// return or exception can leak one.
#pragma once
#include "platform/win32/win32_base.h"

namespace qm::win32 {

// One class for every kind of handle: `Release` is the call that frees it.
template <typename T, auto Release>
class Scoped {
 public:
  Scoped() = default;
  explicit Scoped(T value) : value_(value) {}
  ~Scoped() {
    if (value_ != nullptr) Release(value_);
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  T* out() { return &value_; }
  T get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  T value_ = nullptr;
};

inline void FreeLocal(void* memory) { LocalFree(memory); }

using KeyHandle = Scoped<HKEY, RegCloseKey>;
using ScopedHandle = Scoped<HANDLE, CloseHandle>;  // tokens, processes, threads
using ScopedLibrary = Scoped<HMODULE, FreeLibrary>;
// Memory the system hands over for LocalFree (ConvertSidToStringSid and the like); T is a pointer.
template <typename T>
using ScopedLocal = Scoped<T, FreeLocal>;

}  // namespace qm::win32
