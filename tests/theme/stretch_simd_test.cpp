// The pixel routines work on whole rows, several pixels at a time; these tests hold them to
// plain one-pixel-at-a-time versions written straight from the rules, on random inputs that
// reach every clipping case: rectangles partly or wholly outside the source or the target,
// enlarging and shrinking, odd run lengths, and sizes that are zero or negative.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "platform/memory/memory_runtime.h"
#include "theme/pixels.h"
#include "theme/stretch.h"

namespace qm {
namespace {

// ---- Plain references ----------------------------------------------------------------------

// Nearest integer, halves to even, as a 16-bit value; false when it does not fit.
bool Nearest16(double v, int& out) {
  const double r = std::nearbyint(v);
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<int>(r);
  return true;
}

// Neighbours beyond the image read as the nearest pixel inside it.
Color Read(const Bitmap& b, int x, int y) {
  x = x < 0 ? 0 : (x >= b.Width() ? b.Width() - 1 : x);
  y = y < 0 ? 0 : (y >= b.Height() ? b.Height() - 1 : y);
  return b.GetPixel(x, y);
}

// The block-wise bilinear enlargement, one pixel and one colour component at a time.
void ReferenceSmooth(const Bitmap& src, int sx, int sy, int sw, int sh, int dw, int dh, int dx,
                     int dy, Bitmap& dst) {
  if (src.Width() <= 0 || src.Height() <= 0) return;
  int y1 = 0;
  for (int i = 0; i < sh; ++i) {
    const int y0 = y1;
    Nearest16(static_cast<double>(dh) / sh * (i + 1), y1);
    int x1 = 0;
    for (int j = 0; j < sw; ++j) {
      const int x0 = x1;
      Nearest16(static_cast<double>(dw) / sw * (j + 1), x1);
      const Color c00 = Read(src, sx + j, sy + i), c10 = Read(src, sx + j + 1, sy + i);
      const Color c01 = Read(src, sx + j, sy + i + 1), c11 = Read(src, sx + j + 1, sy + i + 1);
      const int bw = x1 - x0, bh = y1 - y0;
      for (int k = 0; k < bh; ++k) {
        int value[3][2] = {};
        for (int c = 0; c < 3; ++c) {
          const double a00 = (c00 >> (8 * c)) & 0xFF, a10 = (c10 >> (8 * c)) & 0xFF;
          const double a01 = (c01 >> (8 * c)) & 0xFF, a11 = (c11 >> (8 * c)) & 0xFF;
          Nearest16((a01 - a00) / bh * k + a00, value[c][0]);
          Nearest16((a11 - a10) / bh * k + a10, value[c][1]);
        }
        for (int l = 0; l < bw; ++l) {
          int v[3] = {};
          for (int c = 0; c < 3; ++c) {
            const double left = value[c][0], right = value[c][1];
            Nearest16((right - left) / bw * l + left, v[c]);
          }
          dst.SetPixel(dx + x0 + l, dy + y0 + k, Rgb(v[0], v[1], v[2]));
        }
      }
    }
  }
}

// Nearest neighbour with centre sampling, the key colour and reads outside the source left
// out.
void ReferenceTransparent(Bitmap& dst, int dx, int dy, int dw, int dh, const Bitmap& src, int sx,
                          int sy, int sw, int sh, Color key) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  for (int j = 0; j < dh; ++j) {
    for (int i = 0; i < dw; ++i) {
      const int64_t col = sx + (2 * int64_t{i} + 1) * sw / (2 * int64_t{dw});
      const int64_t row = sy + (2 * int64_t{j} + 1) * sh / (2 * int64_t{dh});
      if (!src.Contains(static_cast<int>(col), static_cast<int>(row))) continue;
      const Color c = src.GetPixel(static_cast<int>(col), static_cast<int>(row));
      if (c != key) dst.SetPixel(dx + i, dy + j, c);
    }
  }
}

// ---- Random inputs -------------------------------------------------------------------------

struct Random {
  std::mt19937 gen;
  explicit Random(uint32_t seed) : gen(seed) {}
  int In(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  // Mostly a few colours, so runs, equal neighbours and key-coloured pixels are common.
  Color Colour() {
    static const Color kPalette[] = {Rgb(255, 0, 255),   Rgb(0, 0, 0),     Rgb(255, 255, 255),
                                     Rgb(152, 152, 152), Rgb(10, 200, 30), Rgb(1, 2, 3)};
    if (In(0, 2) == 0) return Rgb(In(0, 255), In(0, 255), In(0, 255));
    return kPalette[In(0, 5)];
  }
  Bitmap Image(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixel(x, y, Colour());
    return b;
  }
};

std::string Where(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The first pixel where two bitmaps differ, or "" when they are equal.
std::string FirstDifference(const Bitmap& got, const Bitmap& want) {
  for (int y = 0; y < want.Height(); ++y)
    for (int x = 0; x < want.Width(); ++x)
      if (got.GetPixel(x, y) != want.GetPixel(x, y))
        return "pixel " + Where(x, y) + " is " + std::to_string(got.GetPixel(x, y)) +
               ", expected " + std::to_string(want.GetPixel(x, y));
  return "";
}

TEST(SmoothStretchRows, SameAsOnePixelAtATimeOnRandomInputs) {
  mem::TestRuntime rt;
  Random r(20240611);
  for (int iter = 0; iter < 2500; ++iter) {
    const Bitmap src = r.Image(r.In(0, 24), r.In(0, 24));
    // Mostly rectangles inside the source, sometimes reaching beyond it.
    const int sw = r.In(-1, 24), sh = r.In(-1, 24);
    const int sx = r.In(0, 9) == 0 ? r.In(-8, 30) : r.In(0, 6);
    const int sy = r.In(0, 9) == 0 ? r.In(-8, 30) : r.In(0, 6);
    // Enlargements of every ratio, a few shrinks, and blocks from 1 to about 60 pixels wide,
    // so every run length and remainder of the row loop occurs.
    const int dw = r.In(0, 7) == 0 ? r.In(-3, 10) : r.In(1, 260);
    const int dh = r.In(0, 7) == 0 ? r.In(-3, 10) : r.In(1, 90);
    Bitmap want = r.Image(r.In(1, 200), r.In(1, 70));
    const int dx = r.In(0, 4) == 0 ? r.In(-120, 180) : r.In(-3, 10);
    const int dy = r.In(0, 4) == 0 ? r.In(-60, 60) : r.In(-3, 10);
    Bitmap got = want;
    ReferenceSmooth(src, sx, sy, sw, sh, dw, dh, dx, dy, want);
    SmoothStretch(&src, int16_t(sx), int16_t(sy), int16_t(sw), int16_t(sh), int16_t(dw),
                  int16_t(dh), int16_t(dx), int16_t(dy), got);
    const std::string diff = FirstDifference(got, want);
    ASSERT_EQ(diff, "") << "case " << iter << ": source " << src.Width() << "x" << src.Height()
                        << " rect " << Where(sx, sy) << " " << sw << "x" << sh << " to " << dw
                        << "x" << dh << " at " << Where(dx, dy) << " on " << want.Width() << "x"
                        << want.Height();
  }
  SubBusy = kFalse;
}

// Long rows with smooth gradients: every block value between its two ends occurs, including
// the exact halves where the rounding goes to the even neighbour.
TEST(SmoothStretchRows, SameAsOnePixelAtATimeOnWideGradients) {
  mem::TestRuntime rt;
  for (int w : {2, 3, 5, 7, 64}) {
    Bitmap src(w, 2);
    for (int x = 0; x < w; ++x) {
      src.SetPixel(x, 0, Rgb(x * 255 / (w - 1), 255 - x * 37 % 256, (x * 91) % 256));
      src.SetPixel(x, 1, Rgb(255 - x * 255 / (w - 1), x * 13 % 256, 128));
    }
    for (int dw : {w * 2, w * 6, w * 30 + 1, 1920}) {
      Bitmap want(dw, 9, Rgb(1, 2, 3));
      Bitmap got = want;
      ReferenceSmooth(src, 0, 0, w, 2, dw, 9, 0, 0, want);
      SmoothStretch(&src, 0, 0, int16_t(w), 2, int16_t(dw), 9, 0, 0, got);
      EXPECT_EQ(FirstDifference(got, want), "") << w << " columns to " << dw;
    }
  }
  SubBusy = kFalse;
}

TEST(TransparentBltRows, SameAsOnePixelAtATimeOnRandomInputs) {
  Random r(77);
  for (int iter = 0; iter < 4000; ++iter) {
    const Bitmap src = r.Image(r.In(0, 30), r.In(0, 30));
    const int sw = r.In(-1, 34), sh = r.In(-1, 34);
    const int sx = r.In(0, 5) == 0 ? r.In(-10, 34) : r.In(0, 6);
    const int sy = r.In(0, 5) == 0 ? r.In(-10, 34) : r.In(0, 6);
    const int dw = r.In(0, 9) == 0 ? r.In(-2, 3) : r.In(1, 240);
    const int dh = r.In(0, 9) == 0 ? r.In(-2, 3) : r.In(1, 50);
    Bitmap want = r.Image(r.In(1, 180), r.In(1, 50));
    const int dx = r.In(0, 4) == 0 ? r.In(-150, 190) : r.In(-3, 8);
    const int dy = r.In(0, 4) == 0 ? r.In(-40, 50) : r.In(-3, 8);
    // Same width as the source now and then: a straight copy of the row.
    const int width = r.In(0, 3) == 0 ? sw : dw;
    const Color key = r.In(0, 5) == 0 ? Rgb(9, 9, 9) : r.Colour();
    Bitmap got = want;
    ReferenceTransparent(want, dx, dy, width, dh, src, sx, sy, sw, sh, key);
    TransparentBlt(got, dx, dy, width, dh, &src, sx, sy, sw, sh, key);
    const std::string diff = FirstDifference(got, want);
    ASSERT_EQ(diff, "") << "case " << iter << ": source " << src.Width() << "x" << src.Height()
                        << " rect " << Where(sx, sy) << " " << sw << "x" << sh << " to " << width
                        << "x" << dh << " at " << Where(dx, dy) << " on " << want.Width() << "x"
                        << want.Height() << ", key " << key;
  }
}

// The nine-slice stretch composed the plain way: a work surface of the target size in the fill
// colour, the nine pieces copied onto it in order, then one transparent copy onto the target.
// The stretcher may take shorter routes (the transparent path draws straight onto the target);
// the pixels must be these.
void ReferencePaintSkin(const Bitmap& src, Bitmap& target, int mx, int my, int w, int h,
                        bool smooth, Color fill) {
  auto px = [](int64_t twips) { return static_cast<int>(std::nearbyint(twips / 15.0)); };
  const int64_t SW =
      static_cast<int64_t>(std::floor(HimetricFromPixels(src.Width()) * 567 / 1000.0));
  const int64_t SH =
      static_cast<int64_t>(std::floor(HimetricFromPixels(src.Height()) * 567 / 1000.0));
  Color key = kMagenta;
  for (Color k : kKeyColors)
    if (src.Width() > 0 && src.Height() > 0 && src.GetPixel(0, 0) == k) key = k;
  while (SW / 5.0 >= SW - 2.0 * mx) --mx;
  while (SH / 5.0 >= SH - 2.0 * my) --my;
  const int64_t W = w, H = h;
  const int64_t pieces[9][8] = {
      {0, 0, mx, my, 0, 0, mx, my},
      {W - mx, 0, mx, my, SW - mx, 0, mx, my},
      {0, H - my, mx, my, 0, SH - my, mx, my},
      {W - mx, H - my, mx, my, SW - mx, SH - my, mx, my},
      {mx, 0, W - 2 * mx + 5, my, mx, 0, SW - 2 * mx, my},
      {mx, H - my, W - 2 * mx + 5, my, mx, SH - my, SW - 2 * mx, my},
      {0, my, mx, H - 2 * my + 5, 0, my, mx, SH - 2 * my},
      {W - mx, my, mx, H - 2 * my + 5, SW - mx, my, mx, SH - 2 * my},
      {mx, my, W - 2 * mx + 5, H - 2 * my + 5, mx, my, SW - 2 * mx, SH - 2 * my},
  };
  Bitmap work(px(W), px(H), fill);
  for (const auto& p : pieces) {
    if (smooth)
      ReferenceSmooth(src, px(p[4]), px(p[5]), px(p[6]), px(p[7]), px(p[2]), px(p[3]), px(p[0]),
                      px(p[1]), work);
    else
      ReferenceTransparent(work, px(p[0]), px(p[1]), px(p[2]), px(p[3]), src, px(p[4]), px(p[5]),
                           px(p[6]), px(p[7]), key);
  }
  ReferenceTransparent(target, 0, 0, px(W), px(H), work, 0, 0, px(W), px(H), key);
}

TEST(PaintSkinRows, SameAsTheWorkSurfaceCompositionOnRandomInputs) {
  mem::TestRuntime rt;
  Random r(31337);
  for (int iter = 0; iter < 600; ++iter) {
    const Bitmap src = r.Image(r.In(3, 40), r.In(3, 30));
    const Picture pic = PictureObject::FromBitmap(src);
    // Targets smaller and larger than the drawing, fills that are and are not the key colour.
    Bitmap want = r.Image(r.In(1, 120), r.In(1, 40));
    const int w = r.In(1, 140) * 15 + r.In(0, 14), h = r.In(1, 45) * 15 + r.In(0, 14);
    const int mx = r.In(1, 12) * 15, my = r.In(1, 12) * 15;
    const bool smooth = r.In(0, 3) == 0;
    const Color fill = r.Colour();
    Bitmap got = want;
    ReferencePaintSkin(src, want, mx, my, w, h, smooth, fill);
    int32_t gmx = mx, gmy = my, gw = w, gh = h;
    PaintSkin(pic, got, gmx, gmy, gw, gh, smooth ? kTrue : kFalse, fill);
    const std::string diff = FirstDifference(got, want);
    ASSERT_EQ(diff, "") << "case " << iter << ": source " << src.Width() << "x" << src.Height()
                        << ", target " << w << "x" << h << " twips on " << want.Width() << "x"
                        << want.Height() << ", margins " << mx << " " << my
                        << (smooth ? ", pixel-wise" : ", transparent") << ", fill " << fill;
  }
  SubBusy = kFalse;
}

// Large pixel-wise surfaces: there the stretcher leaves the fill out when the pieces cover the
// whole surface, so every pixel must still come from a piece, or from the fill where they
// leave a gap (narrow or flat targets, margins wider than the target, sizes that round down).
TEST(PaintSkinRows, LargePixelWiseSurfacesSameAsTheWorkSurfaceComposition) {
  mem::TestRuntime rt;
  Random r(4242);
  for (int iter = 0; iter < 120; ++iter) {
    const Bitmap src = r.Image(r.In(3, 40), r.In(3, 30));
    const Picture pic = PictureObject::FromBitmap(src);
    const int tw = r.In(0, 3) == 0 ? r.In(4, 20) : r.In(120, 400);
    const int th = std::max(r.In(4, 30), 17000 / tw + r.In(0, 40));
    Bitmap want = r.Image(tw, th);
    // Mostly the target's own size, now and then smaller or larger than it.
    const int w = r.In(0, 3) == 0 ? r.In(1, 500) * 15 + r.In(0, 14) : tw * 15;
    const int h = r.In(0, 3) == 0 ? r.In(1, 1500) * 15 + r.In(0, 14) : th * 15;
    const int mx = r.In(1, 16) * 15 + r.In(0, 14), my = r.In(1, 16) * 15 + r.In(0, 14);
    const Color fill = r.Colour();
    Bitmap got = want;
    ReferencePaintSkin(src, want, mx, my, w, h, true, fill);
    int32_t gmx = mx, gmy = my, gw = w, gh = h;
    PaintSkin(pic, got, gmx, gmy, gw, gh, kTrue, fill);
    const std::string diff = FirstDifference(got, want);
    ASSERT_EQ(diff, "") << "case " << iter << ": source " << src.Width() << "x" << src.Height()
                        << ", target " << w << "x" << h << " twips on " << tw << "x" << th
                        << ", margins " << mx << " " << my << ", fill " << fill;
  }
  SubBusy = kFalse;
}

}  // namespace
}  // namespace qm
