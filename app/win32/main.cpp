// Quillmar.exe: DLLs from System32 only, the runtime services, then the main window, then the
// message loop until the window is closed.
#include "app/win32/main_window.h"
#include "platform/win32/dll_safety.h"
#include "platform/win32/first_paint_signal.h"
#include "platform/win32/win32_runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  qm::win32::RestrictDllSearchToSystem32();
  qm::win32::Win32Runtime runtime;
  qm::win32::MainWindow window(runtime.text);
  if (!window.Create(show)) return 1;  // shown and painted
  qm::win32::SignalFirstPaint();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) qm::win32::DispatchOne(msg);
  return static_cast<int>(msg.wParam);
}
