// Under Wine (or Windows): a whole load of a 1000-image theme file of 30 x 20 bitmaps,
// decoding included, in the shipped code.
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "bench/bench_themes.h"
#include "platform/console_runtime.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "theme/pixels.h"
#include "theme/theme_file.h"
#include "theme/theme_pack.h"

int main() {
  using namespace qm;
  ConsoleRuntime rt;
  const std::string path = (std::filesystem::temp_directory_path() / "qm_bench_1000.tsn").string();
  std::string error;
  const std::vector<uint8_t> file = bench::ThousandImageTheme();
  if (file.empty() || !WriteAll(path, file, &error)) return 1;

  // CPU time of this thread: on a busy build machine wall-clock time would mostly measure the
  // other processes.
  auto now = [] {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& f) {
      return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) |
                                 f.dwLowDateTime) /
             1e4;
    };
    return ms(kernel) + ms(user);
  };
  PictureList pics;
  LoadThemeFile(path, pics);
  const int reps = 20;
  const double t0 = now();
  for (int r = 0; r < reps; ++r) LoadThemeFile(path, pics);
  const double ms = (now() - t0) / reps;
  std::printf("%-48s %12s\n", "theme file (Quillmar.exe code)", "CPU ms");
  std::printf("%-48s %12.2f   (%zu images)\n", "load 1000 images of 30x20, decoding included", ms,
              pics.size() - 1);
  std::filesystem::remove(path);
  return pics.size() == 1001 ? 0 : 1;
}
