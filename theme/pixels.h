// Pixel and blit helpers of the nine-slice stretcher: the key colour of a skin image, and the
// copy of one rectangle to another size, either transparently (nearest neighbour, key colour
// left out) or pixel-wise with bilinear colour interpolation.
//
// A "device context" here is simply the pixels it would have selected: the destination is a
// Bitmap, the source a Bitmap or null (no bitmap selected, where GDI reads give the invalid
// colour). All coordinates are pixels.
#pragma once
#include <cmath>
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/color.h"
#include "theme/guard.h"

namespace qm {

// Adding and taking away 1.5 x 2^52 leaves a double rounded to the nearest whole number,
// halves to even, in the default rounding mode: exact for |v| < 2^51. It needs plain double
// arithmetic (SSE2, which every build uses), so all builds give the same pixels.
constexpr double kRoundMagic = 6755399441055744.0;

// Nearest whole number, halves to even, as std::nearbyint in the default rounding mode, without
// the library call below 2^51 (some C runtimes save and restore the whole floating-point
// environment in nearbyint, and a stretch rounds some eighty values before it draws).
inline double RoundHalfEven(double v) {
  if (!(std::fabs(v) < 2251799813685248.0)) return std::nearbyint(v);
  return (v + kRoundMagic) - kRoundMagic;
}

// The eight colours that may serve as a skin image's transparent colour, in test order.
extern const Color kKeyColors[8];
constexpr Color kMagenta = 0x00FF00FFu;

// The image's top-left pixel if it is one of kKeyColors, otherwise magenta.
Color GetKeyColor(const Bitmap* SourceDC);

// Scales the source rectangle to the destination rectangle, by nearest neighbour with centre
// sampling: destination column i takes source column
// SourceX + floor((2i + 1) * SourceWidth / (2 * DestWidth)), rows likewise. Source pixels of
// exactly KeyColor (and reads outside the source) are left out.
void TransparentBlt(Bitmap& DestDC, int32_t DestX, int32_t DestY, int32_t DestWidth,
                    int32_t DestHeight, const Bitmap* SourceDC, int32_t SourceX, int32_t SourceY,
                    int32_t SourceWidth, int32_t SourceHeight, Color KeyColor);

// The same, writing only inside the top-left ClipWidth x ClipHeight pixels of DestDC.
void TransparentBltClipped(Bitmap& DestDC, int32_t ClipWidth, int32_t ClipHeight, int32_t DestX,
                           int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                           const Bitmap* SourceDC, int32_t SourceX, int32_t SourceY,
                           int32_t SourceWidth, int32_t SourceHeight, Color KeyColor);

// Smooth exactly True: the arguments are converted to 16 bits (throws OverflowError when one
// does not fit) and SmoothStretch runs. Otherwise TransparentBlt with KeyColor.
void StretchPiece(Bitmap& DestDC, int32_t DestX, int32_t DestY, int32_t DestWidth,
                  int32_t DestHeight, const Bitmap* SourceDC, int32_t SourceX, int32_t SourceY,
                  int32_t SourceWidth, int32_t SourceHeight, Color KeyColor, Bool16 Smooth);

// Block-wise bilinear enlargement: sets SubBusy and leaves it set.
void SmoothStretch(const Bitmap* SourceDC, int16_t SourceX, int16_t SourceY, int16_t SourceWidth,
                   int16_t SourceHeight, int16_t DestWidth, int16_t DestHeight, int16_t DestX,
                   int16_t DestY, Bitmap& DestDC);

// The size of the rectangle at (DestX, DestY) whose every pixel SmoothStretch writes, before
// clipping to the destination: its blocks tile it from the corner to the last block edge of
// each axis. False when the call would write nothing or the size cannot be told.
bool SmoothStretchExtent(const Bitmap* SourceDC, int32_t SourceWidth, int32_t SourceHeight,
                         int32_t DestWidth, int32_t DestHeight, int32_t& Width, int32_t& Height);

}  // namespace qm
