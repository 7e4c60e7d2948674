// Theme files the benchmarks measure, made in memory so that the native and the Windows
// comparisons read exactly the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "theme/pixels.h"
#include "theme/theme_pack.h"

namespace qm::bench {

// 1000 images of 30 x 20 pixels with a magenta corner, margins 4 and 4.
inline std::vector<uint8_t> ThousandImageTheme() {
  std::vector<PackImage> images;
  for (int i = 0; i < 1000; ++i) {
    Bitmap b(30, 20, Rgb(i % 200, 120, 60));
    b.SetPixel(0, 0, kMagenta);
    images.push_back({"img", EncodeBmp24(b), 4, 4});
  }
  PackResult packed = PackTheme(std::move(images), true);
  return packed.ok ? packed.file : std::vector<uint8_t>{};
}

// 333 styles (999 images) of 60 x 24 pixels with a one-pixel frame: a chooser grid of 84 rows.
inline std::vector<uint8_t> LargeChooserTheme() {
  std::vector<PackImage> images;
  for (int n = 1; n <= 999; ++n) {
    const int state = (n - 1) % 3;
    Bitmap bmp(60, 24, Rgb(120 + state * 40, 140 + (n % 50), 200 - state * 30));
    for (int x = 0; x < 60; ++x) {
      bmp.SetPixel(x, 0, Rgb(90, 90, 110));
      bmp.SetPixel(x, 23, Rgb(90, 90, 110));
    }
    for (int y = 0; y < 24; ++y) {
      bmp.SetPixel(0, y, Rgb(90, 90, 110));
      bmp.SetPixel(59, y, Rgb(90, 90, 110));
    }
    images.push_back({"image" + std::to_string(n), EncodeBmp24(bmp), 4, 4});
  }
  PackResult packed = PackTheme(std::move(images), true);
  return packed.ok ? packed.file : std::vector<uint8_t>{};
}

}  // namespace qm::bench
