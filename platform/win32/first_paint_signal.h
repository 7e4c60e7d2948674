// For the start-up benchmark: when QM_BENCH_FIRST_PAINT names an event, SignalFirstPaint sets
// it. Programs call it once their window has been painted for the first time; without the
// variable nothing happens. Header-only, so the benchmark's minimal window links nothing of ours.
#pragma once
#include <windows.h>

namespace qm::win32 {

inline void SignalFirstPaint() {
  wchar_t name[128];
  const DWORD n = GetEnvironmentVariableW(L"QM_BENCH_FIRST_PAINT", name, 128);
  if (n == 0 || n >= 128) return;
  if (HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(e);
    CloseHandle(e);
  }
}

}  // namespace qm::win32
