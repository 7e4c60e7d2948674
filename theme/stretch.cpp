#include "theme/stretch.h"

#include <algorithm>
#include <cmath>

#include "platform/errors.h"
#include "platform/runtime.h"
#include "theme/pixels.h"

namespace qm {
namespace {

// A twips value in pixels: divided by the screen's twips per pixel and rounded to the nearest
// whole number, halves to even. Each value is converted on its own.
int32_t Px(int64_t twips, int twips_per_pixel) {
  const double r = RoundHalfEven(static_cast<double>(twips) / twips_per_pixel);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw OverflowError();
  return static_cast<int32_t>(r);
}

// Shrinks a margin until the stretched middle is larger than a fifth of the source:
// "while size / 5 >= size - 2 * margin, margin -= 1". Done in closed form, since a margin of
// a billion twips would otherwise take a billion steps; the result is the same value.
int32_t ShrinkMargin(int32_t margin, int32_t size) {
  const double fifth = size / 5.0;
  auto too_wide = [&](int64_t m) { return fifth >= static_cast<double>(size - 2 * m); };
  if (!too_wide(margin)) return margin;
  int64_t m = static_cast<int64_t>(std::floor((size - fifth) / 2.0));
  while (too_wide(m)) --m;
  while (m + 1 < margin && !too_wide(m + 1)) ++m;
  return static_cast<int32_t>(std::clamp<int64_t>(m, INT32_MIN, INT32_MAX));
}

// The largest work surface made; beyond this the surface cannot be created and nothing of the
// image is drawn, as when the system refuses a bitmap that size.
constexpr int64_t kMaxWorkPixels = int64_t{1} << 26;

struct Piece {
  int32_t dx, dy, dw, dh, sx, sy, sw, sh;
};

constexpr int64_t kCoverCheckPixels = 16384;

// Whether the pixel-wise pieces together write every pixel of a w x h surface. The edges of
// the pieces cut the surface into at most 19 x 19 cells; each cell must lie inside a piece.
bool PiecesCover(const Piece (&pieces)[9], const Bitmap* source, int w, int h) {
  struct Rect {
    int64_t x0, y0, x1, y1;
  };
  Rect rects[9];
  int64_t xs[20], ys[20];
  int nx = 0, ny = 0;
  xs[nx++] = 0;
  xs[nx++] = w;
  ys[ny++] = 0;
  ys[ny++] = h;
  for (int i = 0; i < 9; ++i) {
    const Piece& p = pieces[i];
    int32_t ew = 0, eh = 0;
    if (p.dx < INT16_MIN || p.dx > INT16_MAX || p.dy < INT16_MIN || p.dy > INT16_MAX ||
        !SmoothStretchExtent(source, p.sw, p.sh, p.dw, p.dh, ew, eh))
      rects[i] = {0, 0, 0, 0};
    else
      rects[i] = {p.dx, p.dy, int64_t{p.dx} + ew, int64_t{p.dy} + eh};
    xs[nx++] = std::clamp<int64_t>(rects[i].x0, 0, w);
    xs[nx++] = std::clamp<int64_t>(rects[i].x1, 0, w);
    ys[ny++] = std::clamp<int64_t>(rects[i].y0, 0, h);
    ys[ny++] = std::clamp<int64_t>(rects[i].y1, 0, h);
  }
  std::sort(xs, xs + nx);
  std::sort(ys, ys + ny);
  nx = static_cast<int>(std::unique(xs, xs + nx) - xs);
  ny = static_cast<int>(std::unique(ys, ys + ny) - ys);
  for (int a = 0; a + 1 < nx; ++a) {
    for (int b = 0; b + 1 < ny; ++b) {
      bool inside = false;
      for (const Rect& r : rects)
        inside =
            inside || (r.x0 <= xs[a] && xs[a + 1] <= r.x1 && r.y0 <= ys[b] && ys[b + 1] <= r.y1);
      if (!inside) return false;
    }
  }
  return true;
}

}  // namespace

void PaintSkin(const Picture& SkinPicture, Bitmap& TargetDC, int32_t& MarginX, int32_t& MarginY,
               int32_t& TargetWidth, int32_t& TargetHeight, Bool16 Smooth, Color FillColor) {
  if (!SkinPicture) throw ObjectNotSetError();

  // Only a bitmap picture has pixels to copy; a bitmap picture without them cannot be
  // described and nothing at all is done.
  const Bitmap* source = nullptr;
  if (SkinPicture->Type() == PictureType::kBitmap) {
    source = SkinPicture->GetBitmap().get();
    if (source == nullptr) return;
  }

  if (TargetWidth < 1) {
    TargetWidth = 1000;
    TargetHeight = 300;
  }

  Screen* screen = Rt().screen;
  const int tx = screen ? screen->TwipsPerPixelX() : 15;
  const int ty = screen ? screen->TwipsPerPixelY() : 15;
  auto px = [tx](int64_t v) { return Px(v, tx); };
  auto py = [ty](int64_t v) { return Px(v, ty); };

  const int32_t work_w = px(TargetWidth), work_h = py(TargetHeight);

  const int32_t SW = TwipsFromHimetric(SkinPicture->WidthHimetric());
  const int32_t SH = TwipsFromHimetric(SkinPicture->HeightHimetric());
  const Color key = GetKeyColor(source);

  if (MarginX < 1) {
    MarginY = 60;
    MarginX = 60;
  }
  MarginX = ShrinkMargin(MarginX, SW);
  MarginY = ShrinkMargin(MarginY, SH);

  const int64_t W = TargetWidth, H = TargetHeight, mx = MarginX, my = MarginY;
  // Every value converted on its own; the stretched extents get 5 twips more than the room
  // between the corners, so no column or row is left uncovered by rounding.
  const Piece pieces[9] = {
      {px(0), py(0), px(mx), py(my), px(0), py(0), px(mx), py(my)},
      {px(W - mx), py(0), px(mx), py(my), px(SW - mx), py(0), px(mx), py(my)},
      {px(0), py(H - my), px(mx), py(my), px(0), py(SH - my), px(mx), py(my)},
      {px(W - mx), py(H - my), px(mx), py(my), px(SW - mx), py(SH - my), px(mx), py(my)},
      {px(mx), py(0), px(W - 2 * mx + 5), py(my), px(mx), py(0), px(SW - 2 * mx), py(my)},
      {px(mx), py(H - my), px(W - 2 * mx + 5), py(my), px(mx), py(SH - my), px(SW - 2 * mx),
       py(my)},
      {px(0), py(my), px(mx), py(H - 2 * my + 5), px(0), py(my), px(mx), py(SH - 2 * my)},
      {px(W - mx), py(my), px(mx), py(H - 2 * my + 5), px(SW - mx), py(my), px(mx),
       py(SH - 2 * my)},
      {px(mx), py(my), px(W - 2 * mx + 5), py(H - 2 * my + 5), px(mx), py(my), px(SW - 2 * mx),
       py(SH - 2 * my)},
  };

  // Only the part of the work surface that the final copy can bring onto the target matters,
  // so the surface is cut to the target: the same pixels arrive, and a huge target size
  // costs no huge allocation. A new surface starts in the fill colour, which makes the flood
  // fill of the prepared surface a no-op: its start pixel already has the fill colour.
  const int64_t surf_w = std::min<int64_t>(work_w, TargetDC.Width());
  const int64_t surf_h = std::min<int64_t>(work_h, TargetDC.Height());
  const bool have_surface = work_w >= 1 && work_h >= 1 && surf_w * surf_h <= kMaxWorkPixels;
  const uint32_t fill_pixel = ToPixel(ResolveColor(FillColor) & 0x00FFFFFFu);
  const bool aliased = source != nullptr && source->Data() == TargetDC.Data();
  if (Smooth != kTrue && !aliased) {
    // The transparent path never writes a key-coloured pixel, so the surface would hold the
    // key only where no piece wrote and the fill is the key itself; and the final copy would
    // bring every other pixel of it onto the target. Drawing the fill and the pieces straight
    // onto the target, inside the surface's area, gives the same pixels with one pass less.
    if (!have_surface) return;
    if (fill_pixel != (ToPixel(key) & 0x00FFFFFFu)) {
      // Through views of the target's rows, for the bitmap's vector fill: all rows at once
      // when they follow each other.
      const int w = static_cast<int>(surf_w), h = static_cast<int>(surf_h);
      if (w == TargetDC.Width()) {
        Bitmap(w, h, TargetDC.Data(), nullptr).Fill(FromPixel(fill_pixel));
      } else {
        for (int y = 0; y < h; ++y)
          Bitmap(w, 1, TargetDC.Row(y), nullptr).Fill(FromPixel(fill_pixel));
      }
    }
    for (const Piece& p : pieces)
      TransparentBltClipped(TargetDC, static_cast<int32_t>(surf_w), static_cast<int32_t>(surf_h),
                            p.dx, p.dy, p.dw, p.dh, source, p.sx, p.sy, p.sw, p.sh, key);
    return;
  }

  const int work_cols = have_surface ? static_cast<int>(surf_w) : 0;
  const int work_rows = have_surface ? static_cast<int>(surf_h) : 0;
  // Unset: the memory of a surface released before (bitmaps keep it per thread), filled below
  // unless every pixel is written anyway. The fill shows only where no piece writes. The
  // pixel-wise pieces write every pixel of their blocks, so when together they cover the
  // surface the fill is left out (worth the check on large surfaces only).
  Bitmap work(work_cols, work_rows, Bitmap::Unset{});
  if (Smooth != kTrue || static_cast<int64_t>(work_cols) * work_rows < kCoverCheckPixels ||
      !PiecesCover(pieces, source, work_cols, work_rows))
    work.Fill(FromPixel(fill_pixel));

  for (const Piece& p : pieces)
    StretchPiece(work, p.dx, p.dy, p.dw, p.dh, source, p.sx, p.sy, p.sw, p.sh, key, Smooth);

  if (have_surface)
    TransparentBlt(TargetDC, 0, 0, work_w, work_h, &work, 0, 0, work_w, work_h, key);
}

}  // namespace qm
