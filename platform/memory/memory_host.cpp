#include "platform/memory/memory_host.h"

#include <cmath>

#include "platform/runtime.h"

namespace qm::mem {
namespace {

int PixelsOf(int twips, bool horizontal) {
  int tpp = 15;
  if (Rt().screen) tpp = horizontal ? Rt().screen->TwipsPerPixelX() : Rt().screen->TwipsPerPixelY();
  if (tpp <= 0) tpp = 15;
  // Nearest whole pixel, halves to even, as every other twips-to-pixels conversion: a
  // truncated surface would lose the last row and column that the painting draws.
  return twips > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(twips) / tpp)) : 0;
}

}  // namespace

MemoryHost::MemoryHost(int width_twips, int height_twips)
    : width(width_twips),
      height(height_twips),
      surface(PixelsOf(width_twips, true), PixelsOf(height_twips, false)) {}

void MemoryHost::SetSize(int width_twips, int height_twips) {
  width = width_twips;
  height = height_twips;
  resizes.emplace_back(width_twips, height_twips);
  surface = Bitmap(PixelsOf(width_twips, true), PixelsOf(height_twips, false));
  if (on_resize) on_resize();
}

}  // namespace qm::mem
