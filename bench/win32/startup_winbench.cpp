// Under Wine (or Windows): the time from process start to the first paint of Quillmar.exe
// against a minimal Win32 program that only opens an empty window (minimal_window.exe), run
// alternately in one session. Each program is told through QM_BENCH_FIRST_PAINT the name of an
// event to set once its window has been painted for the first time; the clock runs from just
// before CreateProcess to that event. Target: Quillmar within 1.1 times the minimal program.
//
// Usage: startup_winbench [RUNS [QUILLMAR.EXE [MINIMAL.EXE]]]; by default 15 runs of each, the
// build tree's app\Quillmar.exe and the minimal_window.exe beside this program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/win32/winbench_timing.h"

namespace {

using qm::bench::Median;
using qm::bench::WallMs;

struct Found {
  DWORD pid;
  HWND hwnd;
};

BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == f->pid && IsWindowVisible(hwnd) && !GetWindow(hwnd, GW_OWNER)) {
    f->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

std::wstring Folder(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Milliseconds from just before CreateProcess to the program's first paint; negative when it
// did not start or never reported a paint.
double StartToFirstPaint(const std::wstring& exe, HANDLE painted) {
  ResetEvent(painted);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  std::wstring command = L"\"" + exe + L"\"";
  const std::wstring dir = Folder(exe);
  const double t0 = WallMs();
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                      &si, &pi))
    return -1;
  const HANDLE waits[2] = {painted, pi.hProcess};
  const DWORD r = WaitForMultipleObjects(2, waits, FALSE, 60000);
  const double ms = WallMs() - t0;

  // Closed the way a user closes it; ended when it does not go.
  Found f = {pi.dwProcessId, nullptr};
  for (int i = 0; i < 200 && !f.hwnd && r == WAIT_OBJECT_0; ++i) {
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&f));
    if (!f.hwnd) Sleep(10);
  }
  if (f.hwnd) PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return r == WAIT_OBJECT_0 ? ms : -1;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Arg(char** argv, int i) {
  const std::string s = argv[i];
  return std::wstring(s.begin(), s.end());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::wstring here = qm::bench::ProgramDir();
  const std::wstring quillmar = argc > 2 ? Arg(argv, 2) : here + L"..\\app\\Quillmar.exe";
  const std::wstring minimal = argc > 3 ? Arg(argv, 3) : here + L"minimal_window.exe";
  for (const std::wstring& p : {quillmar, minimal}) {
    if (!Exists(p)) {
      std::printf("missing program: %ls\n", p.c_str());
      return 1;
    }
  }
  const std::wstring event_name =
      L"QuillmarBenchFirstPaint" + std::to_wstring(GetCurrentProcessId());
  HANDLE painted = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  SetEnvironmentVariableW(L"QM_BENCH_FIRST_PAINT", event_name.c_str());

  // One run of each first, not counted: it brings the programs and Wine's libraries into the
  // file cache.
  StartToFirstPaint(minimal, painted);
  StartToFirstPaint(quillmar, painted);
  std::vector<double> q, m;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {  // alternately, so both see the same machine load
    const double a = StartToFirstPaint(minimal, painted);
    const double b = StartToFirstPaint(quillmar, painted);
    if (a < 0 || b < 0) {
      ++failures;
      continue;
    }
    m.push_back(a);
    q.push_back(b);
  }
  CloseHandle(painted);
  if (q.empty()) {
    std::printf("no run reported its first paint\n");
    return 1;
  }
  auto min = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  auto max = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("%-44s %10s %10s %10s\n", "process start to first paint (wall ms)", "median", "min",
              "max");
  std::printf("%-44s %10.1f %10.1f %10.1f\n", "minimal Win32 window", Median(m), min(m), max(m));
  std::printf("%-44s %10.1f %10.1f %10.1f\n", "Quillmar.exe", Median(q), min(q), max(q));
  const double ratio = Median(q) / Median(m);
  std::printf("%-44s %10.2fx   target 1.10x: %s   (%zu runs each%s)\n", "ratio of medians", ratio,
              ratio <= 1.10 ? "met" : "NOT MET", q.size(), failures ? ", some runs failed" : "");
  qm::bench::SummaryRow("start to first paint, Quillmar.exe vs minimal window (Wine)",
                        qm::bench::Fixed(Median(q), 1, " ms"),
                        qm::bench::Fixed(Median(m), 1, " ms"), qm::bench::Fixed(ratio, 2, "x"),
                        "<= 1.10x", ratio <= 1.10);
  return failures ? 1 : 0;
}
