#include "theme/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/errors.h"
#include "platform/memory/memory_runtime.h"

namespace qm {
namespace {

constexpr Color kRed = Rgb(255, 0, 0), kBlue = Rgb(0, 0, 255), kGreen = Rgb(0, 255, 0);
constexpr Color kSentinel = Rgb(1, 2, 3);

Bitmap Make(int w, int h, const std::vector<Color>& pixels) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, pixels[static_cast<size_t>(y) * w + x]);
  return b;
}

std::vector<Color> Pixels(const Bitmap& b) {
  std::vector<Color> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y));
  return out;
}

// A picture whose every pixel says where it came from.
Bitmap Coded(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Rgb(x * 7 + 1, y * 11 + 1, 100));
  return b;
}

TEST(GetKeyColor, TopLeftPixelCountsOnlyWhenItIsAKeyColour) {
  for (Color key : kKeyColors) {
    Bitmap b(2, 2, key);
    EXPECT_EQ(GetKeyColor(&b), key) << key;
  }
  Bitmap green(2, 2, kGreen);
  EXPECT_EQ(GetKeyColor(&green), kMagenta);
  Bitmap empty(0, 0);
  EXPECT_EQ(GetKeyColor(&empty), kMagenta);  // no pixel to read
  EXPECT_EQ(GetKeyColor(nullptr), kMagenta);
  EXPECT_EQ(kKeyColors[0], Rgb(255, 149, 255));
  EXPECT_EQ(kKeyColors[7], Rgb(255, 0, 255));
}

TEST(SmoothStretch, WorkedExamples) {
  mem::TestRuntime rt;
  // Red, blue, and a red neighbour just right of the 2 x 1 rectangle.
  Bitmap src = Make(3, 1, {kRed, kBlue, kRed});
  Bitmap dst(4, 1, kSentinel);
  SmoothStretch(&src, 0, 0, 2, 1, 4, 1, 0, 0, dst);
  EXPECT_EQ(Pixels(dst), (std::vector<Color>{kRed, Rgb(128, 0, 128), kBlue, Rgb(128, 0, 128)}));

  // Same size: every block is one pixel and takes its own colour.
  Bitmap coded = Coded(5, 4);
  Bitmap same(5, 4, kSentinel);
  SmoothStretch(&coded, 0, 0, 5, 4, 5, 4, 0, 0, same);
  EXPECT_EQ(same, coded);

  // Right and lower neighbours outside the image are clamped to its edge: a 1 x 1 image
  // stretched up stays one colour instead of fading to an invalid colour.
  Bitmap one(1, 1, kBlue);
  Bitmap big(3, 3, kSentinel);
  SmoothStretch(&one, 0, 0, 1, 1, 3, 3, 0, 0, big);
  EXPECT_EQ(big, Bitmap(3, 3, kBlue));
}

// The block-wise bilinear formula written the plain way: one pixel read and write at a time,
// every value rounded with the library's nearest-even.
void PlainSmoothStretch(const Bitmap& src, int sx, int sy, int sw, int sh, int dw, int dh, int dx,
                        int dy, Bitmap& dst) {
  auto get = [&](int x, int y) {
    return src.GetPixel(std::clamp(x, 0, src.Width() - 1), std::clamp(y, 0, src.Height() - 1));
  };
  auto nearest = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  int y1 = 0;
  for (int i = 0; i < sh; ++i) {
    const int y0 = y1;
    y1 = nearest(static_cast<double>(dh) / sh * (i + 1));
    int x1 = 0;
    for (int j = 0; j < sw; ++j) {
      const int x0 = x1;
      x1 = nearest(static_cast<double>(dw) / sw * (j + 1));
      const Color c[4] = {get(sx + j, sy + i), get(sx + j + 1, sy + i), get(sx + j, sy + i + 1),
                          get(sx + j + 1, sy + i + 1)};
      const int bw = x1 - x0, bh = y1 - y0;
      for (int k = 0; k < bh; ++k) {
        int left[3], right[3];
        for (int m = 0; m < 3; ++m) {
          auto comp = [m](Color v) { return static_cast<double>((v >> (8 * m)) & 0xFF); };
          left[m] = nearest((comp(c[2]) - comp(c[0])) / bh * k + comp(c[0]));
          right[m] = nearest((comp(c[3]) - comp(c[1])) / bh * k + comp(c[1]));
        }
        for (int l = 0; l < bw; ++l) {
          int v[3];
          for (int m = 0; m < 3; ++m)
            v[m] = nearest(static_cast<double>(right[m] - left[m]) / bw * l + left[m]);
          dst.SetPixel(dx + x0 + l, dy + y0 + k, Rgb(v[0], v[1], v[2]));
        }
      }
    }
  }
}

TEST(SmoothStretch, MatchesThePlainFormulaPixelForPixel) {
  mem::TestRuntime rt;
  uint32_t seed = 7;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 300; ++round) {
    Bitmap src(1 + rnd(12), 1 + rnd(12));
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) src.SetPixel(x, y, Rgb(rnd(256), rnd(256), rnd(256)));
    const int sx = rnd(6) - 2, sy = rnd(6) - 2, sw = rnd(14), sh = rnd(14);
    const int dw = rnd(70) - 3, dh = rnd(40) - 3, dx = rnd(12) - 6, dy = rnd(12) - 6;
    Bitmap want(48, 30, kSentinel), got(48, 30, kSentinel);
    PlainSmoothStretch(src, sx, sy, sw, sh, dw, dh, dx, dy, want);
    SmoothStretch(&src, sx, sy, sw, sh, dw, dh, dx, dy, got);
    ASSERT_EQ(got, want) << "round " << round;
  }
  SubBusy = kFalse;
}

TEST(SmoothStretch, ShrinkingLeavesNoGapsAndTakesSourcePixels) {
  mem::TestRuntime rt;
  Bitmap src = Coded(7, 5);
  Bitmap dst(3, 2, kSentinel);
  SmoothStretch(&src, 0, 0, 7, 5, 3, 2, 0, 0, dst);
  const std::vector<Color> all = Pixels(src);
  for (Color c : Pixels(dst)) {
    EXPECT_NE(c, kSentinel);
    EXPECT_NE(std::find(all.begin(), all.end(), c), all.end()) << std::hex << c;
  }
}

TEST(SmoothStretch, WritesAtTheDestinationOffsetAndClipsToTheTarget) {
  mem::TestRuntime rt;
  Bitmap src(2, 2, kGreen);
  Bitmap dst(4, 4, kSentinel);
  SmoothStretch(&src, 0, 0, 2, 2, 4, 4, 2, 3, dst);  // mostly off the target
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.GetPixel(x, y), (x >= 2 && y >= 3) ? kGreen : kSentinel) << x << "," << y;
}

TEST(SmoothStretch, SetsSubBusyAndLeavesItSetEvenWithoutSource) {
  mem::TestRuntime rt;
  SubBusy = kFalse;
  Bitmap dst(2, 2, kSentinel);
  SmoothStretch(nullptr, 0, 0, 2, 2, 2, 2, 0, 0, dst);
  EXPECT_EQ(SubBusy, kTrue);
  EXPECT_EQ(dst, Bitmap(2, 2, kSentinel));
  SubBusy = kFalse;
}

TEST(TransparentBlt, NearestWithCentreSamplingAndKeyLeftOut) {
  // Columns: destination i of 5 from a source of 3 takes floor((2i + 1) * 3 / 10).
  Bitmap src = Make(3, 2,
                    {kRed, kMagenta, kBlue,  //
                     kGreen, kGreen, kRed});
  Bitmap dst(5, 1, kSentinel);
  TransparentBlt(dst, 0, 0, 5, 1, &src, 0, 0, 3, 1, kMagenta);
  EXPECT_EQ(Pixels(dst), (std::vector<Color>{kRed, kRed, kSentinel, kBlue, kBlue}));

  // Shrinking 3 -> 2 takes columns 0 and 2; the rows pick row floor(1 * 2 / 2) = 1.
  Bitmap small(2, 1, kSentinel);
  TransparentBlt(small, 0, 0, 2, 1, &src, 0, 0, 3, 2, kMagenta);
  EXPECT_EQ(Pixels(small), (std::vector<Color>{kGreen, kRed}));

  // Source rectangle partly outside the image: the missing pixels are left out too.
  Bitmap part(4, 1, kSentinel);
  TransparentBlt(part, 0, 0, 4, 1, &src, 1, 0, 4, 1, kGreen);
  EXPECT_EQ(Pixels(part), (std::vector<Color>{kMagenta, kBlue, kSentinel, kSentinel}));

  // Nothing happens without a source or with an empty rectangle.
  Bitmap untouched(2, 1, kSentinel);
  TransparentBlt(untouched, 0, 0, 2, 1, nullptr, 0, 0, 2, 1, kMagenta);
  TransparentBlt(untouched, 0, 0, 0, 1, &src, 0, 0, 2, 1, kMagenta);
  TransparentBlt(untouched, 0, 0, -2, 1, &src, 0, 0, 2, 1, kMagenta);
  EXPECT_EQ(untouched, Bitmap(2, 1, kSentinel));
}

TEST(StretchPiece, OnlyExactlyTrueTakesThePixelWisePath) {
  mem::TestRuntime rt;
  Bitmap src = Make(2, 1, {kMagenta, kBlue});
  struct Case {
    Bool16 smooth;
    Color first;  // the key pixel: written by the pixel-wise path, left out by the other
    bool sub_busy;
  } cases[] = {{kTrue, kMagenta, true}, {1, kSentinel, false}, {kFalse, kSentinel, false}};
  for (const Case& c : cases) {
    SubBusy = kFalse;
    Bitmap dst(2, 1, kSentinel);
    StretchPiece(dst, 0, 0, 2, 1, &src, 0, 0, 2, 1, kMagenta, c.smooth);
    EXPECT_EQ(dst.GetPixel(0, 0), c.first) << c.smooth;
    EXPECT_EQ(dst.GetPixel(1, 0), kBlue);
    EXPECT_EQ(IsSet(SubBusy), c.sub_busy);
  }
  SubBusy = kFalse;
}

TEST(StretchPiece, PixelWisePathRefusesValuesBeyondSixteenBits) {
  mem::TestRuntime rt;
  Bitmap src(2, 1, kBlue);
  Bitmap dst(2, 1, kSentinel);
  const int32_t too_big = 32768;
  EXPECT_THROW(StretchPiece(dst, too_big, 0, 2, 1, &src, 0, 0, 2, 1, kMagenta, kTrue),
               RuntimeError);
  EXPECT_THROW(StretchPiece(dst, 0, 0, 2, 1, &src, 0, -32769, 2, 1, kMagenta, kTrue), RuntimeError);
  EXPECT_EQ(dst, Bitmap(2, 1, kSentinel));
  // The transparent path takes any 32-bit value.
  EXPECT_NO_THROW(StretchPiece(dst, too_big, 0, 2, 1, &src, 0, 0, 2, 1, kMagenta, kFalse));
  try {
    StretchPiece(dst, 0, 0, 70000, 1, &src, 0, 0, 2, 1, kMagenta, kTrue);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 6);
  }
  SubBusy = kFalse;
}

}  // namespace
}  // namespace qm
