// Quillmar.exe: DLLs from System32 only, the runtime services, then the main window, then the
// message loop until the window is closed; or, started with the worker's switch, the worker.
#include <string>
#include <vector>

#include "app/win32/after_run_window.h"
#include "app/win32/main_window.h"
#include "app/worker_args.h"
#include "platform/win32/dll_safety.h"
#include "platform/win32/shell_late.h"
#include "platform/win32/win32_runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  qm::win32::RestrictDllSearchToSystem32();
  // Started by the window as its elevated worker: no window, only the fix and an exit code.
  // Only a command line that names the worker's switch is split (that loads shell32); the
  // window starts without it.
  if (qm::win32::Narrow(GetCommandLineW()).find(qm::kWorkerSwitch) != std::string::npos) {
    const std::vector<std::string> args = qm::win32::ProgramArguments();
    if (qm::IsWorkerCall(args)) return static_cast<int>(qm::win32::RunAsWorker(args));
  }
  qm::win32::Win32Runtime runtime;
  qm::win32::MainWindow window(runtime.text);
  if (!window.Create(show)) return 1;  // shown and painted
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) qm::win32::DispatchOne(msg);
  return static_cast<int>(msg.wParam);
}
