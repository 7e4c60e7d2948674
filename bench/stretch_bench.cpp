// The stretcher's costs: the main window's three state images (pixel-wise path), the chooser's
// 1000 previews (fast path; target under 10 ms for all), and a large pixel-wise stretch against
// a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/memory/memory_runtime.h"
#include "theme/pixels.h"
#include "theme/stretch.h"

namespace {

using namespace qm;

// Each channel wraps through `& 0xFF`, and the seed shifts the colours so the pictures differ. For
// example, seed 2 gives blue 92 everywhere and red starting at 80.
Picture Source(int w, int h, int seed) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, Rgb((x * 9 + seed * 40) & 0xFF, (y * 13 + seed * 20) & 0xFF, 90 + seed));
  b.SetPixel(0, 0, kMagenta);  // transparent corners, as many themes have
  return PictureObject::FromBitmap(std::move(b));
}

void BM_StateImages_30x20_to_177x25_Smooth(benchmark::State& state) {
  mem::TestRuntime rt;
  const Picture pics[3] = {Source(30, 20, 0), Source(30, 20, 1), Source(30, 20, 2)};
  Bitmap target(177, 25);
  for (auto _ : state) {
    for (const Picture& p : pics) {
      // `w` and `h` are 15 times the target's pixel size (177×15=2655, 25×15=375), the same ratio
      // used by every benchmark here. They are declared inside the loop, so each call gets fresh
      // values whatever PaintSkin does with them.
      int32_t mx = 60, my = 60, w = 2655, h = 375;
      PaintSkin(p, target, mx, my, w, h, kTrue, kSysButtonFace);
    }
    // This keeps the painted pixels observable, so the stretch cannot be optimised away.
    benchmark::DoNotOptimize(target.Data());
  }
  SubBusy = kFalse;
}
BENCHMARK(BM_StateImages_30x20_to_177x25_Smooth)->Unit(benchmark::kMicrosecond);

void BM_ChooserPreviews_1000_of_89x20_Fast(benchmark::State& state) {
  mem::TestRuntime rt;
  std::vector<Picture> pics;
  // Thirty sources are cycled through `i % 30` over the 1000 previews.
  for (int i = 0; i < 30; ++i) pics.push_back(Source(30, 20, i));
  Bitmap canvas(89, 20);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // Refilling the canvas gives every preview the same background, which matches the colour
      // passed to PaintSkin.
      canvas.Fill(Rgb(240, 240, 240));
      int32_t mx = 90, my = 60, w = 1335, h = 300;
      PaintSkin(pics[i % pics.size()], canvas, mx, my, w, h, kFalse, Rgb(240, 240, 240));
    }
    benchmark::DoNotOptimize(canvas.Data());
  }
}
BENCHMARK(BM_ChooserPreviews_1000_of_89x20_Fast)->Unit(benchmark::kMillisecond);

constexpr int kBigW = 1920, kBigH = 1080;

void BM_Large_64x64_to_1920x1080_Smooth(benchmark::State& state) {
  mem::TestRuntime rt;
  const Picture pic = Source(64, 64, 3);
  Bitmap target(kBigW, kBigH);
  for (auto _ : state) {
    int32_t mx = 150, my = 150, w = kBigW * 15, h = kBigH * 15;
    PaintSkin(pic, target, mx, my, w, h, kTrue, Rgb(240, 240, 240));
    benchmark::DoNotOptimize(target.Data());
  }
  SubBusy = kFalse;
  // kIsRate divides this total by the elapsed time. Each frame counts 1920×1080 = 2.0736 Mpixel,
  // so the counter reads megapixels per second.
  state.counters["Mpixel/s"] = benchmark::Counter(double(kBigW) * kBigH * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Large_64x64_to_1920x1080_Smooth)->Unit(benchmark::kMillisecond);

void BM_Large_Memcpy_1920x1080(benchmark::State& state) {
  // These buffers hold the same 1920×1080 four-byte pixels (8,294,400 bytes), as a floor to
  // compare the stretch against.
  std::vector<uint32_t> a(size_t{kBigW} * kBigH, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    // ClobberMemory makes the copied bytes count as read, so the memcpy is not removed.
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(kBigW) * kBigH * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Large_Memcpy_1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
