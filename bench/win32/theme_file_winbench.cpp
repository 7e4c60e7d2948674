// Under Wine (or Windows): a whole load of a 1000-image theme file of 30 x 20 bitmaps,
// decoding included, in the shipped code: the median of batches, timed with the performance
// counter.
#include <cstdio>
#include <filesystem>

#include "bench/bench_themes.h"
#include "bench/win32/winbench_timing.h"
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

  PictureList pics;
  const double ms = bench::MedianMs([&] { LoadThemeFile(path, pics); }, 9, 3);
  std::printf("%-48s %12s\n", "theme file (Quillmar.exe code)", "ms");
  std::printf("%-48s %12.2f   (%zu images)\n", "load 1000 images of 30x20, decoding included", ms,
              pics.size() - 1);
  std::filesystem::remove(path);
  return pics.size() == 1001 ? 0 : 1;
}
