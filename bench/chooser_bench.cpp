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
#include "chooser/chooser_memory_view.h"
#include "platform/memory/memory_runtime.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "bench/bench_themes.h"

namespace {

namespace fs = std::filesystem;

void BM_LoadAndBuildLargeTheme(benchmark::State& state) {
  qm::mem::TestRuntime rt;
  const fs::path dir = fs::temp_directory_path() / "qm_chooser_bench";
  fs::create_directories(dir);
  std::string error;
  qm::WriteAll((dir / "large.tsn").string(), qm::bench::LargeChooserTheme(), &error);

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
