/*
 * Builds shared picture objects (empty, from a bitmap with its size in himetric, or of another
 * type and size), converts between pixels, himetric and twips, decodes BMP data into a picture,
 * and encodes a bitmap as an uncompressed 24-bit BMP.
 */
#include "platform/picture.h"

#include <atomic>
#include <cmath>

#include "platform/bmp.h"

namespace qm {
namespace {

uint32_t NextHandle() {
  // Handles count up by one from 0x1000, atomically, so pictures made on different threads get
  // different numbers.
  static std::atomic<uint32_t> next{0x1000};
  return next.fetch_add(1);
}

}  // namespace

Picture PictureObject::Empty() { return std::make_shared<PictureObject>(); }

Picture PictureObject::FromBitmap(Bitmap bitmap) {
  return FromBitmap(std::make_shared<Bitmap>(std::move(bitmap)));
}

Picture PictureObject::FromBitmap(std::shared_ptr<Bitmap> bitmap) {
  auto p = std::make_shared<PictureObject>();
  p->type_ = PictureType::kBitmap;
  p->width_himetric_ = HimetricFromPixels(bitmap->Width());
  p->height_himetric_ = HimetricFromPixels(bitmap->Height());
  p->bitmap_ = std::move(bitmap);
  p->handle_ = NextHandle();
  return p;
}

Picture PictureObject::Other(PictureType type, int32_t width_himetric, int32_t height_himetric) {
  auto p = std::make_shared<PictureObject>();
  p->type_ = type;
  p->width_himetric_ = width_himetric;
  p->height_himetric_ = height_himetric;
  p->handle_ = type == PictureType::kNone ? 0 : NextHandle();
  return p;
}

int32_t HimetricFromPixels(int pixels) {
  // MulDiv-style rounding, halves away from zero.
  int64_t num = static_cast<int64_t>(pixels) * 2540;
  // With 2540 himetric and 96 pixels to an inch, adding 48 (half of 96) rounds the quotient: 1
  // pixel is 2588/96 = 26, and 10 pixels are 25448/96 = 265.
  return static_cast<int32_t>(num >= 0 ? (num + 48) / 96 : -((-num + 48) / 96));
}

int32_t TwipsFromHimetric(int32_t himetric) {
  // 567 twips per 1000 himetric, rounded down: 26 gives 14.742, so 14, while -26 gives -15.
  return static_cast<int32_t>(std::floor(static_cast<double>(himetric) * 567.0 / 1000.0));
}

DecodedPicture DecodePicture(const uint8_t* data, size_t size) {
  DecodedPicture out;
  BmpDecodeResult bmp = DecodeBmp(data, size);
  if (bmp.bitmap) {
    out.picture = PictureObject::FromBitmap(std::move(bmp.bitmap));
  } else {
    out.error = "Invalid picture";
    out.reason = std::move(bmp.reason);
  }
  return out;
}

std::vector<uint8_t> EncodeBmp24(const Bitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  // Rows are padded to whole 4-byte words: 5 pixels take 15 bytes, and (15+3)&~3 = 16.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t image = stride * static_cast<uint32_t>(h);
  const uint32_t file_size = 54 + image;
  std::vector<uint8_t> out(file_size, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = v & 0xFF;
    out[at + 1] = (v >> 8) & 0xFF;
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  // A 14-byte file header and a 40-byte info header put the pixels at offset 54; the positive
  // height makes rows run bottom-up, hence Row(h - 1 - y).
  put32(2, file_size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, image);
  put32(38, 2835);  // 72 dpi, as most painting programs write it
  put32(42, 2835);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = bitmap.Row(h - 1 - y);
    uint8_t* dst = out.data() + 54 + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];  // 0x00RRGGBB
      dst[3 * x] = p & 0xFF;
      dst[3 * x + 1] = (p >> 8) & 0xFF;
      dst[3 * x + 2] = (p >> 16) & 0xFF;
    }
  }
  return out;
}

}  // namespace qm
