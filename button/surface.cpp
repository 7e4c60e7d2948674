#include "button/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/runtime.h"

namespace qm {
namespace {

int TwipsPerPixel(bool horizontal) {
  int tpp = 15;
  if (Rt().screen) tpp = horizontal ? Rt().screen->TwipsPerPixelX() : Rt().screen->TwipsPerPixelY();
  return tpp > 0 ? tpp : 15;
}

// Nearest whole number, halves to even; values far outside any surface are clamped so they
// stay harmless.
int RoundPixels(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -1.0e8, 1.0e8);
  return static_cast<int>(std::nearbyint(v));
}

}  // namespace

int DrawingSurface::ToPixelsX(float twips) const {
  return RoundPixels(static_cast<double>(twips) / TwipsPerPixel(true));
}
int DrawingSurface::ToPixelsY(float twips) const {
  return RoundPixels(static_cast<double>(twips) / TwipsPerPixel(false));
}

void DrawingSurface::SetPicture(Picture picture) {
  picture_ = (picture && picture->Handle() != 0) ? std::move(picture) : nullptr;
  Clear();
}

void DrawingSurface::Clear() {
  Bitmap& px = Pixels();
  const Color back = ResolveColor(back_color_);
  if (!picture_ || !picture_->GetBitmap()) {
    px.Fill(back);
    return;
  }
  // The background colour only where the picture does not cover: each pixel is written once
  // (a skinned button's picture covers the whole surface on every repaint).
  const Bitmap& image = *picture_->GetBitmap();
  const int w = std::min(image.Width(), px.Width());
  const int h = std::min(image.Height(), px.Height());
  const uint32_t back_pixel = ToPixel(back);
  for (int y = 0; y < h; ++y) {
    std::copy(image.Row(y), image.Row(y) + w, px.Row(y));
    std::fill(px.Row(y) + w, px.Row(y) + px.Width(), back_pixel);
  }
  for (int y = std::max(h, 0); y < px.Height(); ++y)
    std::fill(px.Row(y), px.Row(y) + px.Width(), back_pixel);
}

void DrawingSurface::Line(float x1, float y1, float x2, float y2) {
  Bitmap& px = Pixels();
  int x = ToPixelsX(x1), y = ToPixelsY(y1);
  const int ex = ToPixelsX(x2), ey = ToPixelsY(y2);
  const Color c = ResolveColor(fore_color_);
  // Bresenham, stopping before the end point. Steps outside the surface are skipped, and a
  // line is never longer than the surface needs.
  const int dx = std::abs(ex - x), dy = -std::abs(ey - y);
  const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
  int err = dx + dy;
  const int limit = std::max(px.Width(), px.Height()) + std::max(std::abs(x), std::abs(y)) + 2;
  for (int steps = 0; (x != ex || y != ey) && steps < limit; ++steps) {
    px.SetPixel(x, y, c);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void DrawingSurface::Print(float x, float y, std::string_view text) {
  if (text.empty() || !Rt().text) return;
  Rt().text->Draw(Pixels(), ToPixelsX(x), ToPixelsY(y), font_, ResolveColor(fore_color_), text);
}

void DrawingSurface::DrawTransparent(const Bitmap& source, int x, int y, int width, int height,
                                     Color key) {
  Bitmap& px = Pixels();
  const int w = std::min(width, source.Width());
  const int h = std::min(height, source.Height());
  for (int sy = 0; sy < h; ++sy) {
    const int ty = y + sy;
    if (ty < 0 || ty >= px.Height()) continue;
    const uint32_t* from = source.Row(sy);
    uint32_t* to = px.Row(ty);
    for (int sx = 0; sx < w; ++sx) {
      const int tx = x + sx;
      if (tx < 0 || tx >= px.Width()) continue;
      if (FromPixel(from[sx]) != key) to[tx] = from[sx];
    }
  }
}

void DrawingSurface::ShowFrame(const Bitmap& frame, Picture picture) {
  picture_ = std::move(picture);
  Bitmap& px = Pixels();
  const int w = std::min(frame.Width(), px.Width());
  const int h = std::min(frame.Height(), px.Height());
  for (int y = 0; y < h; ++y) std::copy(frame.Row(y), frame.Row(y) + w, px.Row(y));
}

Picture DrawingSurface::Snapshot() {
  Bitmap copy(Pixels());
  // GDI may leave bits in the unused top byte; a picture holds plain colours.
  uint32_t* p = copy.Data();
  for (size_t i = 0, n = static_cast<size_t>(copy.Width()) * copy.Height(); i < n; ++i)
    p[i] &= 0x00FFFFFFu;
  return PictureObject::FromBitmap(std::move(copy));
}

}  // namespace qm
