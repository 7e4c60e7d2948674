// From the click on a theme file to its whole preview grid shown: the load of the file and the
// build of every preview item. Our large theme: 333 styles (999 images, the most a file can
// show), each image a 60 x 24 pixel bitmap with a border, written with the theme packer.
// Target: under 100 ms natively.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chooser/sht_styles.h"
#include "platform/bitmap.h"
#include "platform/memory/chooser_memory_view.h"
#include "platform/memory/memory_runtime.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "theme/theme_pack.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> LargeTheme() {
  std::vector<qm::PackImage> images;
  for (int n = 1; n <= 999; ++n) {
    const int state = (n - 1) % 3;
    qm::Bitmap bmp(60, 24, qm::Rgb(120 + state * 40, 140 + (n % 50), 200 - state * 30));
    for (int x = 0; x < 60; ++x) {
      bmp.SetPixel(x, 0, qm::Rgb(90, 90, 110));
      bmp.SetPixel(x, 23, qm::Rgb(90, 90, 110));
    }
    for (int y = 0; y < 24; ++y) {
      bmp.SetPixel(0, y, qm::Rgb(90, 90, 110));
      bmp.SetPixel(59, y, qm::Rgb(90, 90, 110));
    }
    images.push_back({"image" + std::to_string(n), qm::EncodeBmp24(bmp), 4, 4});
  }
  qm::PackResult packed = qm::PackTheme(std::move(images), true);
  if (!packed.ok) throw std::runtime_error(packed.error);
  return packed.file;
}

void BM_LoadAndBuildLargeTheme(benchmark::State& state) {
  qm::mem::TestRuntime rt;
  const fs::path dir = fs::temp_directory_path() / "qm_chooser_bench";
  fs::create_directories(dir);
  std::string error;
  qm::WriteAll((dir / "large.tsn").string(), LargeTheme(), &error);

  for (auto _ : state) {
    qm::ShtStyles page;
    qm::mem::ChooserMemoryView view;
    page.SetView(&view);
    page.Text1_KeyUp(dir.string());
    page.File1_UserSelect(0);  // load, build the grid, show it
    benchmark::DoNotOptimize(page.ItemCount());
    if (page.ItemCount() != 333) state.SkipWithError("the grid is not complete");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadAndBuildLargeTheme)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
