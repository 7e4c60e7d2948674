// What the main window does once its run is over and said: asks what still blocks the ticked
// features for the person running it, shows it, and fixes it on request, itself or through our
// elevated worker; and the worker's side, when Quillmar.exe is started as one.
#pragma once
#include <string>
#include <vector>

#include "app/frmindex.h"
#include "platform/win32/win32_base.h"

namespace qm::win32 {

// `features` are the ticked ones (1 to 12); `completed` is false when the run stopped at a
// failure. Shows nothing when nothing is left.
void AfterRun(HWND window, Language language, const std::vector<int>& features, bool completed);

// Quillmar.exe started with the worker's switch: `args` are the arguments after the program's
// name. Returns the exit code the window reads.
unsigned long RunAsWorker(const std::vector<std::string>& args);

}  // namespace qm::win32
