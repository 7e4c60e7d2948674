// Under Wine (or Windows): the time from process start to the first paint of Quillmar.exe
// against a plain Win32 program that makes the same window with the same child windows
// (plain_window.exe, the fair floor) and a minimal one that only opens an empty window
// (minimal_window.exe), run in turn in one session. Each program is told through
// QM_BENCH_FIRST_PAINT the name of an event to set once its window has been painted for the first
// time; the clock runs from just before CreateProcess to that event. Target: Quillmar within 1.05
// times the plain program, as the median of the ratios of the rounds (each program once).
//
// Usage: startup_winbench [RUNS [QUILLMAR.EXE [PLAIN.EXE [MINIMAL.EXE]]]]; by default 15 runs
// of each, the build tree's app\Quillmar.exe and the two programs beside this one.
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
  const std::wstring plain = argc > 3 ? Arg(argv, 3) : here + L"plain_window.exe";
  const std::wstring minimal = argc > 4 ? Arg(argv, 4) : here + L"minimal_window.exe";
  for (const std::wstring& p : {quillmar, plain, minimal}) {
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
  const std::wstring programs[3] = {minimal, plain, quillmar};
  for (const std::wstring& p : programs) StartToFirstPaint(p, painted);
  std::vector<double> times[3];
  int failures = 0;
  for (int i = 0; i < runs; ++i) {  // in turn, so all see the same machine load
    double t[3];
    for (int k = 0; k < 3; ++k) t[k] = StartToFirstPaint(programs[k], painted);
    if (t[0] < 0 || t[1] < 0 || t[2] < 0) {
      ++failures;
      continue;
    }
    for (int k = 0; k < 3; ++k) times[k].push_back(t[k]);
  }
  CloseHandle(painted);
  const std::vector<double>&m = times[0], &f = times[1], &q = times[2];
  if (q.empty()) {
    std::printf("no run reported its first paint\n");
    return 1;
  }
  auto min = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  auto max = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("%-44s %10s %10s %10s\n", "process start to first paint (wall ms)", "median", "min",
              "max");
  std::printf("%-44s %10.1f %10.1f %10.1f\n", "minimal Win32 window", Median(m), min(m), max(m));
  std::printf("%-44s %10.1f %10.1f %10.1f\n", "plain window with the same children", Median(f),
              min(f), max(f));
  std::printf("%-44s %10.1f %10.1f %10.1f\n", "Quillmar.exe", Median(q), min(q), max(q));
  // Each round's own ratio, then their median: a round's programs start within a second of
  // each other and see the same load, while a slow spell would weigh on one median alone.
  std::vector<double> to_plain, to_empty;
  for (size_t i = 0; i < q.size(); ++i) {
    to_plain.push_back(q[i] / f[i]);
    to_empty.push_back(q[i] / m[i]);
  }
  const double ratio = Median(to_plain);
  const double to_minimal = Median(to_empty);
  std::printf("%-44s %10.2fx   target 1.05x: %s   (%zu runs each%s)\n",
              "median of each round's ratio to the plain", ratio, ratio <= 1.05 ? "met" : "NOT MET",
              q.size(), failures ? ", some runs failed" : "");
  std::printf("%-44s %10.2fx\n", "median of each round's ratio to the empty", to_minimal);
  qm::bench::SummaryRow("start to first paint, Quillmar.exe vs the same children, plain (Wine)",
                        qm::bench::Fixed(Median(q), 1, " ms"),
                        qm::bench::Fixed(Median(f), 1, " ms"), qm::bench::Fixed(ratio, 2, "x"),
                        "<= 1.05x", ratio <= 1.05);
  qm::bench::SummaryRow("start to first paint, Quillmar.exe vs an empty window (Wine)",
                        qm::bench::Fixed(Median(q), 1, " ms"),
                        qm::bench::Fixed(Median(m), 1, " ms"), qm::bench::Fixed(to_minimal, 2, "x"),
                        "shown", true);
  return failures ? 1 : 0;
}
