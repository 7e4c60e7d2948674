#include "platform/win32/run_lock.h"

#include "platform/win32/win32_base.h"

namespace qm::win32 {

std::shared_ptr<void> LockRun(unsigned wait_ms) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\Quillmar-cli-run");
  // Without the rights to the Global namespace (a restricted token), the session's own.
  if (!mutex) mutex = CreateMutexW(nullptr, FALSE, L"Quillmar-cli-run");
  if (!mutex) return std::make_shared<int>(0);  // no lock to be had: run all the same
  const DWORD waited = WaitForSingleObject(mutex, wait_ms);
  // WAIT_ABANDONED: the run that held it ended without letting go, and it is ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return nullptr;
  }
  return std::shared_ptr<void>(mutex, [](void* held) {
    ReleaseMutex(held);
    CloseHandle(held);
  });
}

}  // namespace qm::win32
