// Clocks and a median for the Windows comparisons. Wall time (the performance counter) is
// what a user waits; the thread's CPU time leaves out the other processes of a busy machine
// but also the work Wine hands to its server and the X server.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// <windows.h> without the macros that clash with the program's names; include this header before
// the program's own.
#include "platform/runtime.h"
#include "platform/win32/win32_base.h"

namespace qm::bench {

inline double WallMs() {
  static const double ticks_per_ms = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / ticks_per_ms;
}

inline double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& f) {
    return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
           1e4;
  };
  return ms(kernel) + ms(user);
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Median wall time of one call, in milliseconds: `batches` batches of `per_batch` calls timed
// with the performance counter, after one uncounted batch that warms caches and fonts. The
// median of batches keeps out the moments another process held the CPU.
template <typename F>
double MedianMs(F&& call, int batches, int per_batch) {
  for (int i = 0; i < per_batch; ++i) call();
  std::vector<double> each;
  for (int b = 0; b < batches; ++b) {
    const double t0 = WallMs();
    for (int i = 0; i < per_batch; ++i) call();
    each.push_back((WallMs() - t0) / per_batch);
  }
  return Median(each);
}

// One row of ./benchmark's closing table, read by it from this program's output:
// measure | our figure | the baseline or limit | ratio | target | met.
inline void SummaryRow(const char* measure, const std::string& ours, const std::string& baseline,
                       const std::string& ratio, const std::string& target, bool met) {
  std::printf("SUMMARY|%s|%s|%s|%s|%s|%s\n", measure, ours.c_str(), baseline.c_str(), ratio.c_str(),
              target.c_str(), met ? "met" : "NOT MET");
}

inline std::string Fixed(double v, int decimals, const char* unit = "") {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f%s", decimals, v, unit);
  return buffer;
}

// The folder of the running program, with a trailing backslash.
inline std::wstring ProgramDir() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  const size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : p.substr(0, slash + 1);
}

// Counts the screen metric queries that reach the installed screen service while it is
// installed, so a table can say how many of them one operation makes.
class CountingScreen : public Screen {
 public:
  CountingScreen() : inner_(Rt().screen) { Rt().screen = this; }
  ~CountingScreen() override { Rt().screen = inner_; }
  CountingScreen(const CountingScreen&) = delete;
  CountingScreen& operator=(const CountingScreen&) = delete;
  int TwipsPerPixelX() override {
    ++calls;
    return inner_->TwipsPerPixelX();
  }
  int TwipsPerPixelY() override {
    ++calls;
    return inner_->TwipsPerPixelY();
  }
  long calls = 0;

 private:
  Screen* inner_;
};

}  // namespace qm::bench
