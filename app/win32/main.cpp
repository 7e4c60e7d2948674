// Quillmar.exe: the runtime services, then the main window, then the message loop until the
// window is closed.
#include "app/win32/main_window.h"
#include "platform/win32/win32_runtime.h"

namespace {

// For the start-up benchmark: when QM_BENCH_FIRST_PAINT names an event, it is set once the
// window has been painted for the first time. Nothing happens without the variable.
void SignalFirstPaint() {
  wchar_t name[128];
  const DWORD n = GetEnvironmentVariableW(L"QM_BENCH_FIRST_PAINT", name, 128);
  if (n == 0 || n >= 128) return;
  if (HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(e);
    CloseHandle(e);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  qm::win32::Win32Runtime runtime;
  qm::win32::MainWindow window(runtime.text);
  if (!window.Create(show)) return 1;  // shown and painted
  SignalFirstPaint();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) qm::win32::DispatchOne(msg);
  return static_cast<int>(msg.wParam);
}
