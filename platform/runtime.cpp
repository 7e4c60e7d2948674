/*
 * Keeps the process's single Runtime and converts twips to whole pixels.
 */
#include "platform/runtime.h"

#include <cmath>

namespace qm {
namespace {

// nearbyint rounds under the default mode: 1500 twips at 15 twips a pixel gives 100.
int PixelsOf(int twips, int twips_per_pixel) {
  return twips_per_pixel > 0
             ? static_cast<int>(std::nearbyint(static_cast<double>(twips) / twips_per_pixel))
             : 0;
}

}  // namespace

Runtime& Rt() {
  // Built on the first call.
  static Runtime runtime;
  return runtime;
}

int ScreenPixelsX(int twips) {
  return PixelsOf(twips, Rt().screen ? Rt().screen->TwipsPerPixelX() : 15);
}
int ScreenPixelsY(int twips) {
  return PixelsOf(twips, Rt().screen ? Rt().screen->TwipsPerPixelY() : 15);
}

}  // namespace qm
