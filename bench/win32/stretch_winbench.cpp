// Under Wine (or Windows): the stretcher in the shipped code against the same algorithm done
// through GDI with one GetPixel/SetPixel call per pixel on memory DCs, the way a stretch is
// usually written against device contexts. Prints a table; the target is 300 times faster.
// Times are medians of batches timed with the performance counter.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/win32/winbench_timing.h"
#include "platform/console_runtime.h"
#include "theme/pixels.h"
#include "theme/stretch.h"

namespace {

using namespace qm;

// The gradient depends on the seed, so the three state images differ; for example, seed 1 at (2,
// 3) gives red (18 + 40) & 0xFF = 58, green 59 and blue 91. The top-left pixel is then overwritten
// with kMagenta, which GdiPaintSkin reads back as the key colour.
Bitmap Source(int w, int h, int seed) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, Rgb((x * 9 + seed * 40) & 0xFF, (y * 13 + seed * 20) & 0xFF, 90 + seed));
  b.SetPixel(0, 0, kMagenta);
  return b;
}

// ---- The baseline: GDI, one call per pixel. ------------------------------------------------

double Nearest(double v) { return std::nearbyint(v); }

// Each source pixel (j, i) becomes a destination block whose edges are rounded multiples of dw/sw
// and dh/sh; each block ends where the next begins, and the last one ends at exactly dw, dh. For
// the top edge piece (22 x 4 to 169 x 4), 169/22 = 7.68, so block ends fall at 8, 15 and so on.
void GdiSmoothStretch(HDC src, int src_w, int src_h, int sx, int sy, int sw, int sh, int dw, int dh,
                      int dx, int dy, HDC dst) {
  auto get = [&](int x, int y) {  // neighbours outside the image: the nearest one inside
    x = x < 0 ? 0 : (x >= src_w ? src_w - 1 : x);
    y = y < 0 ? 0 : (y >= src_h ? src_h - 1 : y);
    return GetPixel(src, x, y);
  };
  int y1 = 0;
  for (int i = 0; i < sh; ++i) {
    const int y0 = y1;
    // Nearest uses the current rounding mode, which by default rounds ties to even (2.5 becomes
    // 2), so a block edge can land one pixel apart from round-half-up.
    y1 = static_cast<int>(Nearest(static_cast<double>(dh) / sh * (i + 1)));
    int x1 = 0;
    for (int j = 0; j < sw; ++j) {
      const int x0 = x1;
      x1 = static_cast<int>(Nearest(static_cast<double>(dw) / sw * (j + 1)));
      const COLORREF c00 = get(sx + j, sy + i), c10 = get(sx + j + 1, sy + i),
                     c01 = get(sx + j, sy + i + 1), c11 = get(sx + j + 1, sy + i + 1);
      // When shrinking, a block can be 0 wide or high; its loops then do not run, so the divisions
      // by bw and bh below never see zero.
      const int bw = x1 - x0, bh = y1 - y0;
      for (int k = 0; k < bh; ++k) {
        int out[3][2];
        for (int c = 0; c < 3; ++c) {
          // A COLORREF holds red in the low byte, so c = 0, 1, 2 is red, green, blue, the order
          // RGB takes below.
          const double a00 = (c00 >> (8 * c)) & 0xFF, a10 = (c10 >> (8 * c)) & 0xFF;
          const double a01 = (c01 >> (8 * c)) & 0xFF, a11 = (c11 >> (8 * c)) & 0xFF;
          // Vertical step: the left and right columns move from the pixel toward its lower
          // neighbour by k/bh, and k stops short of bh; for example, 0 to 100 over bh = 4 gives 0,
          // 25, 50, 75.
          out[c][0] = static_cast<int>(Nearest((a01 - a00) / bh * k + a00));
          out[c][1] = static_cast<int>(Nearest((a11 - a10) / bh * k + a10));
        }
        // Horizontal step between the two column values, rounded again, so results are rounded
        // twice, as the stretcher being compared must also do to match.
        for (int l = 0; l < bw; ++l) {
          int v[3];
          for (int c = 0; c < 3; ++c)
            v[c] = static_cast<int>(
                Nearest(static_cast<double>(out[c][1] - out[c][0]) / bw * l + out[c][0]));
          SetPixel(dst, dx + x0 + l, dy + y0 + k, RGB(v[0], v[1], v[2]));
        }
      }
    }
  }
}

// A negative height makes the DIB top-down, so row 0 of the Bitmap's data is the top row of the
// GDI bitmap.
HBITMAP ToGdiBitmap(HDC screen, const Bitmap& b) {
  HBITMAP bmp = CreateCompatibleBitmap(screen, b.Width(), b.Height());
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = b.Width();
  bi.bmiHeader.biHeight = -b.Height();
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  SetDIBits(screen, bmp, 0, b.Height(), b.Data(), &bi, DIB_RGB_COLORS);
  return bmp;
}

Bitmap FromGdiBitmap(HDC screen, HBITMAP bmp, int w, int h) {
  Bitmap b(w, h);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  GetDIBits(screen, bmp, 0, h, b.Data(), &bi, DIB_RGB_COLORS);
  // Clearing the top byte of each 32-bit pixel lets the == comparison in main ignore whatever GDI
  // leaves there.
  for (int i = 0; i < w * h; ++i) b.Data()[i] &= 0xFFFFFF;
  return b;
}

// msimg32's TransparentBlt, looked up at run time so the bench needs no extra import library.
using TransparentBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
TransparentBltFn GdiTransparentBlt() {
  // Looked up on the first call only; later calls reuse the stored pointer.
  static TransparentBltFn fn = reinterpret_cast<TransparentBltFn>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"msimg32.dll"), "TransparentBlt")));
  return fn;
}

// The worked example's nine pieces (30 x 20 to 177 x 25 with 4-pixel margins), then one
// transparent copy to the target; every object released before returning.
void GdiPaintSkin(HDC screen, HBITMAP source, HDC target, COLORREF fill) {
  // Each row holds the destination x, y, w, h and then the source x, y, w, h, as the call below
  // unpacks them. Corners copy 4 x 4 at 1:1, edges stretch in one direction, and the 22 x 12
  // centre stretches to 169 x 17, so the pieces cover all of 177 x 25.
  static const int pieces[9][8] = {
      {0, 0, 4, 4, 0, 0, 4, 4},      {173, 0, 4, 4, 26, 0, 4, 4},   {0, 21, 4, 4, 0, 16, 4, 4},
      {173, 21, 4, 4, 26, 16, 4, 4}, {4, 0, 169, 4, 4, 0, 22, 4},   {4, 21, 169, 4, 4, 16, 22, 4},
      {0, 4, 4, 17, 0, 4, 4, 12},    {173, 4, 4, 17, 26, 4, 4, 12}, {4, 4, 169, 17, 4, 4, 22, 12},
  };
  HDC src = CreateCompatibleDC(screen);
  HGDIOBJ old_src = SelectObject(src, source);
  // The key colour as GetKeyColor decides it, read through GDI.
  const COLORREF top_left = GetPixel(src, 0, 0);
  // If the top-left pixel matches none of kKeyColors, kMagenta is kept.
  COLORREF key = kMagenta;
  for (Color k : kKeyColors)
    if (top_left == k) key = k;
  HDC work = CreateCompatibleDC(screen);
  HBITMAP work_bmp = CreateCompatibleBitmap(screen, 177, 25);
  HGDIOBJ old_work = SelectObject(work, work_bmp);
  RECT all = {0, 0, 177, 25};
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(work, &all, brush);
  DeleteObject(brush);
  for (const auto& p : pieces)
    GdiSmoothStretch(src, 30, 20, p[4], p[5], p[6], p[7], p[2], p[3], p[0], p[1], work);
  // TransparentBlt skips pixels equal to key, so the target keeps its own fill there.
  GdiTransparentBlt()(target, 0, 0, 177, 25, work, 0, 0, 177, 25, key);
  // The original objects are selected back in before the bitmap and DCs are deleted, since GDI
  // objects still selected into a DC should not be deleted.
  SelectObject(work, old_work);
  DeleteObject(work_bmp);
  DeleteDC(work);
  SelectObject(src, old_src);
  DeleteDC(src);
}

}  // namespace

int main() {
  ConsoleRuntime rt;
  const COLORREF fill = RGB(240, 240, 240);
  Bitmap sources[3] = {Source(30, 20, 0), Source(30, 20, 1), Source(30, 20, 2)};
  Picture pics[3];
  for (int i = 0; i < 3; ++i) pics[i] = PictureObject::FromBitmap(sources[i]);

  // Ours: the three state images, pixel-wise.
  Bitmap ours[3] = {Bitmap(177, 25, fill), Bitmap(177, 25, fill), Bitmap(177, 25, fill)};
  auto run_ours = [&] {
    for (int i = 0; i < 3; ++i) {
      // 2655 = 177 x 15, 375 = 25 x 15 and 60 = 4 x 15: the 177 x 25 target and its 4-pixel
      // margins, each times 15.
      int32_t mx = 60, my = 60, w = 2655, h = 375;
      PaintSkin(pics[i], ours[i], mx, my, w, h, kTrue, fill);
    }
  };
  // 15 timed batches of 200 calls after one warm-up batch; the result is milliseconds per call of
  // all three images.
  const double ours_ms = bench::MedianMs(run_ours, 15, 200);

  // Baseline: the same through GDI, one call per pixel.
  HDC screen = GetDC(nullptr);
  HBITMAP gdi_src[3], gdi_dst[3];
  HDC target = CreateCompatibleDC(screen);
  for (int i = 0; i < 3; ++i) {
    gdi_src[i] = ToGdiBitmap(screen, sources[i]);
    // Starting from the same fill as ours, so pixels that TransparentBlt leaves alone match too.
    gdi_dst[i] = ToGdiBitmap(screen, Bitmap(177, 25, fill));
  }
  auto run_gdi = [&] {
    for (int i = 0; i < 3; ++i) {
      HGDIOBJ old = SelectObject(target, gdi_dst[i]);
      GdiPaintSkin(screen, gdi_src[i], target, fill);
      SelectObject(target, old);
    }
  };
  // One call per batch; every call repaints the same result, so gdi_dst holds it for the
  // comparison below.
  const double gdi_ms = bench::MedianMs(run_gdi, 5, 1);
  bool same = true;
  // && stops reading bitmaps back after the first mismatch.
  for (int i = 0; i < 3; ++i) same = same && FromGdiBitmap(screen, gdi_dst[i], 177, 25) == ours[i];
  for (int i = 0; i < 3; ++i) {
    DeleteObject(gdi_src[i]);
    DeleteObject(gdi_dst[i]);
  }
  DeleteDC(target);
  ReleaseDC(nullptr, screen);

  // The chooser's fast path and a large pixel-wise stretch, in the exe.
  Bitmap canvas(89, 20);
  const double previews_ms = bench::MedianMs(
      [&] {
        for (int i = 0; i < 1000; ++i) {
          canvas.Fill(fill);
          // 1335 = 89 x 15 and 300 = 20 x 15, the canvas size; canvas is refilled before each
          // call, and the three pictures are used in turn.
          int32_t mx = 90, my = 60, w = 1335, h = 300;
          PaintSkin(pics[i % 3], canvas, mx, my, w, h, kFalse, fill);
        }
      },
      9, 1);

  const Picture big_src = PictureObject::FromBitmap(Source(64, 64, 3));
  Bitmap big(1920, 1080);
  const double big_ms = bench::MedianMs(
      [&] {
        int32_t mx = 150, my = 150, w = 1920 * 15, h = 1080 * 15;
        PaintSkin(big_src, big, mx, my, w, h, kTrue, fill);
      },
      9, 2);
  // The copy result is read back into a after each call, so every copy is used and the next source
  // differs by one element.
  std::vector<uint32_t> a(1920 * 1080, 1), b(a.size());
  int r = 0;
  const double memcpy_ms = bench::MedianMs(
      [&] {
        memcpy(b.data(), a.data(), a.size() * 4);
        a[r % a.size()] = b[(r + 1) % b.size()];
        ++r;
      },
      9, 20);

  std::printf("%-48s %12s %16s %10s\n", "stretch (Quillmar.exe code)", "ours ms", "GDI/pixel ms",
              "speed-up");
  std::printf("%-48s %12.3f %16.1f %9.0fx\n", "3 state images 30x20 -> 177x25, pixel-wise", ours_ms,
              gdi_ms, gdi_ms / ours_ms);
  std::printf("%-48s %12s\n", "  same pixels as the GDI baseline", same ? "yes" : "NO");
  std::printf("%-48s %12.3f\n", "1000 chooser previews 89x20, fast path", previews_ms);
  std::printf("%-48s %12.3f   (%.0f Mpixel/s; memcpy of the bytes %.3f ms)\n",
              "64x64 -> 1920x1080, pixel-wise", big_ms, 1920.0 * 1080 / big_ms / 1000, memcpy_ms);
  const double speedup = gdi_ms / ours_ms;
  // Our time is shown in microseconds; the row counts as met only when the speed-up is at least
  // 300 and the pixels match.
  bench::SummaryRow("pixel-wise stretch, 3 state images vs GDI per pixel (Wine)",
                    bench::Fixed(ours_ms * 1000, 1, " us"), bench::Fixed(gdi_ms, 1, " ms"),
                    bench::Fixed(speedup, 0, "x"), ">= 300x", speedup >= 300 && same);
  SubBusy = kFalse;
  // The exit code reflects only the pixel match, not the speed target.
  return same ? 0 : 1;
}
