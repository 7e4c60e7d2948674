// The BMP reader behind every picture of the program: theme file images, stored pictures of the
// form data, the tools' input. Reads a Windows or OS/2 bitmap file as its headers describe it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"

namespace qm {

// No picture of this program comes near this many pixels (64 MB of them); a side alone may be
// as long as the total allows (16777216 x 1).
constexpr int64_t kMaxBmpPixels = 16 * 1024 * 1024;

struct BmpDecodeResult {
  std::shared_ptr<Bitmap> bitmap;  // set on success
  std::string reason;              // otherwise what is wrong with the bytes, in a few words
};

// Decodes the BMP file at [data, data + size) and never reads outside it; bytes after the image
// are ignored. Reads 1, 4 and 8 bits per pixel with a palette (uncompressed, RLE8, RLE4), 16 and
// 32 bits with or without bit masks, 24 bits; Windows headers (40 bytes and the later 52, 56,
// 108 and 124) and OS/2 ones (12 bytes, and 16 to 64); bottom-up and top-down rows.
//
// What the pixels become: 0x00RRGGBB as a Bitmap holds them. A palette entry and a 24-bit pixel
// are stored blue first. The fourth byte of a 32-bit pixel (alpha, or nothing) is ignored, as
// GDI ignores it: pictures of this program are opaque and get transparency from key colours.
// Pixels an RLE image skips, and palette indices past the palette's end, are black.
//
// Refused, with a reason: anything that is not a BMP file (GIF and JPEG included), unknown header
// sizes and compressions, sizes of 0 or over `max_pixels`, and pixel data that, counted from the
// header's data offset, is shorter than the rows need.
BmpDecodeResult DecodeBmp(const uint8_t* data, size_t size, int64_t max_pixels = kMaxBmpPixels);

}  // namespace qm
