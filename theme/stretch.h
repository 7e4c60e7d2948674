// The nine-slice stretcher: draws a skin image at the target's top-left corner, scaled to a
// target size with fixed corners, edges stretched one way and the centre both ways, leaving
// out the image's key colour.
#pragma once
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/picture.h"
#include "theme/guard.h"

namespace qm {

// Sizes and margins are twips, converted with the screen's twips per pixel. The corrections
// (a target width below 1 becomes 1000 x 300; a horizontal margin below 1 makes both margins
// 60; margins shrink while the middle is not larger than a fifth of the source) are written
// back into the caller's variables. Smooth exactly True selects the pixel-wise path. FillColor
// may be a system colour code. Throws ObjectNotSetError for a null picture, OverflowError when
// a pixel value does not fit.
void PaintSkin(const Picture& SkinPicture, Bitmap& TargetDC, int32_t& MarginX, int32_t& MarginY,
               int32_t& TargetWidth, int32_t& TargetHeight, Bool16 Smooth, Color FillColor);

}  // namespace qm
