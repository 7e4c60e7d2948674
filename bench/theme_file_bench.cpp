// The theme reader's costs: a whole 1000-image load with decoding (target under 50 ms), and
// the record scan over 200 MB of large bitmaps, which must skip bitmap bodies with a fast
// search rather than test each byte for a record, measured against a plain memchr.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_themes.h"
#include "platform/memory/memory_runtime.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "theme/pixels.h"
#include "theme/theme_file.h"
#include "theme/theme_pack.h"

namespace {

using namespace qm;

std::string ThousandImageFile() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "qm_bench_1000.tsn").string();
    std::string error;
    WriteAll(p, bench::ThousandImageTheme(), &error);
    return p;
  }();
  return path;
}

void BM_Load_1000_Images_30x20(benchmark::State& state) {
  mem::TestRuntime rt;
  const std::string path = ThousandImageFile();
  PictureList pics;
  for (auto _ : state) {
    LoadThemeFile(path, pics);
    if (pics.size() != 1001) state.SkipWithError("wrong image count");
  }
}
BENCHMARK(BM_Load_1000_Images_30x20)->Unit(benchmark::kMillisecond);

// About 200 MB: 64 records of 1024 x 1024 24-bit bitmaps with pseudo-random pixels that avoid
// the byte 0xFF (so memchr for it reads the whole buffer) and hold no "BM" pair.
const std::vector<uint8_t>& BigFile() {
  static const std::vector<uint8_t> file = [] {
    const int w = 1024, h = 1024, count = 64;
    const std::vector<uint8_t> header = EncodeBmp24(Bitmap(1, 1));
    std::vector<uint8_t> out(12, 0);
    out.reserve(size_t{count} * (w * h * 3 + 70) + 12);
    uint32_t rng = 12345;
    for (int i = 0; i < count; ++i) {
      const uint8_t prefix[8] = {4, 0, 0, 0, 4, 0, 0, 0};
      out.insert(out.end(), prefix, prefix + 8);
      std::vector<uint8_t> bmp = EncodeBmp24(Bitmap(1, 1));
      bmp.resize(54 + size_t{w} * h * 3);
      for (size_t k = 54; k < bmp.size(); ++k) {
        rng = rng * 1664525u + 1013904223u;
        uint8_t v = static_cast<uint8_t>((rng >> 24) % 255);
        if (v == 'M' && bmp[k - 1] == 'B') v = 'L';
        bmp[k] = v;
      }
      out.insert(out.end(), bmp.begin(), bmp.end());
    }
    return out;
  }();
  return file;
}

void BM_Scan_200MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = BigFile();
  for (auto _ : state) {
    ThemeScanner scanner(file);
    ThemeRecord r;
    int n = 0;
    while (scanner.Next(r)) ++n;
    if (n != 64) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(file.size()) * state.iterations());
}
BENCHMARK(BM_Scan_200MB)->Unit(benchmark::kMillisecond);

void BM_Memchr_200MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = BigFile();
  for (auto _ : state) {
    const void* hit = std::memchr(file.data(), 0xFF, file.size());
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(file.size()) * state.iterations());
}
BENCHMARK(BM_Memchr_200MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
