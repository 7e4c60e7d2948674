// Under Wine (or Windows): from the click on a theme file to its whole preview grid built, in
// the chooser page's own code with the program's Windows services and a view that shows
// nothing. The large theme is the native benchmark's (333 styles, 999 images of 60 x 24 pixels,
// written with the theme packer); the shipped theme set beside the build is measured too when
// it is there. Target under Wine: 30 ms for the click (load, build, show), the median of clicks
// after the first, each on a new page as a designer opens it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_themes.h"
#include "bench/win32/winbench_timing.h"
#include "chooser/sht_styles.h"
#include "platform/bitmap.h"
#include "chooser/chooser_memory_view.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "platform/win32/win32_base.h"
#include "platform/win32/win32_runtime.h"
#include "theme/theme_pack.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

struct Result {
  double whole_ms = 0;        // page created, folder typed, file clicked
  double click_ms = 0;        // the click alone: load, build, show
  double cpu_ms = 0;          // thread CPU time of the whole, mean of the counted runs
  double first_click_ms = 0;  // the uncounted first click: nothing of the file warm yet
  int items = 0;
};

// Median of `reps` runs of the page over `folder`, clicking entry `index`. The thread's CPU
// time moves in clock ticks (10 ms under Wine, which has no thread cycle counter), far coarser
// than one run, so it is read over all counted runs and given as their mean.
Result Measure(const std::string& folder, int index, int reps) {
  std::vector<double> whole, click;
  Result r;
  double cpu_start = 0;
  for (int i = 0; i < reps + 1; ++i) {  // the first run is not counted: it warms the file cache
    if (i == 1) cpu_start = bench::ThreadCpuMs();
    const double t0 = bench::WallMs();
    ShtStyles page;
    mem::ChooserMemoryView view;
    page.SetView(&view);
    page.Text1_KeyUp(folder);
    const double t1 = bench::WallMs();
    page.File1_UserSelect(index);
    const double t2 = bench::WallMs();
    r.items = page.ItemCount();
    if (i == 0) {
      r.first_click_ms = t2 - t1;
      continue;
    }
    whole.push_back(t2 - t0);
    click.push_back(t2 - t1);
  }
  if (reps > 0) r.cpu_ms = (bench::ThreadCpuMs() - cpu_start) / reps;
  r.whole_ms = bench::Median(whole);
  r.click_ms = bench::Median(click);
  return r;
}

void Print(const char* what, const Result& r) {
  std::printf("%-40s %10.1f %10.1f %10.1f %8d\n", what, r.click_ms, r.whole_ms, r.cpu_ms, r.items);
}

}  // namespace

int main() {
  win32::Win32Runtime rt;
  const fs::path dir = fs::temp_directory_path() / "qm_chooser_winbench";
  fs::create_directories(dir);
  std::string error;
  const std::vector<uint8_t> large = bench::LargeChooserTheme();
  if (large.empty() || !WriteAll((dir / "large.tsn").string(), large, &error)) {
    std::printf("cannot write the large theme: %s\n", error.c_str());
    return 1;
  }
  std::printf("%-40s %10s %10s %10s %8s\n", "chooser: theme file to grid (Wine)", "click ms",
              "page+click", "CPU ms/run", "styles");
  const Result big = Measure(dir.string(), 0, 15);
  Print("large.tsn (999 images 60x24)", big);
  // The first click of a run reads a cold file and gets its pixel memory fresh from the
  // system; the clicks after it find the memory the previous grid released.
  std::printf("  %-38s %10.1f\n", "first click of the run", big.first_click_ms);
  bool ok = big.items == 333;
  bench::SummaryRow(
      "largest theme file to its whole grid (Wine)", bench::Fixed(big.click_ms, 1, " ms"), "30 ms",
      bench::Fixed(big.click_ms / 30.0, 2, "x"), "<= 30 ms", ok && big.click_ms <= 30.0);
  {
    bench::CountingScreen count;
    Measure(dir.string(), 0, 0);
    const double t0 = bench::WallMs();
    for (int i = 0; i < 1000; ++i) Rt().screen->TwipsPerPixelX();
    std::printf("  %-38s %10ld   (%.1f us each)\n", "screen metric queries in the large build",
                count.calls - 1000, (bench::WallMs() - t0) * 1000.0 / 1000);
  }

  // The shipped set, when the build drew it beside this program's folder.
  const fs::path themes = fs::path(win32::Narrow(bench::ProgramDir())) / ".." / "themes";
  if (fs::is_regular_file(themes / "spectrum.tsn")) {
    ShtStyles probe;
    probe.Text1_KeyUp(themes.string());
    const auto& files = probe.Files();
    for (size_t i = 0; i < files.size(); ++i) {
      const Result r = Measure(themes.string(), static_cast<int>(i), 9);
      Print(("themes/" + files[i]).c_str(), r);
    }
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
