#include "platform/picture.h"

#include <atomic>
#include <cmath>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace qm {
namespace {

uint32_t NextHandle() {
  static std::atomic<uint32_t> next{0x1000};
  return next.fetch_add(1);
}

constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = 16 * 1024 * 1024;

}  // namespace

Picture PictureObject::Empty() { return std::make_shared<PictureObject>(); }

Picture PictureObject::FromBitmap(Bitmap bitmap) {
  auto p = std::make_shared<PictureObject>();
  p->type_ = PictureType::kBitmap;
  p->width_himetric_ = HimetricFromPixels(bitmap.Width());
  p->height_himetric_ = HimetricFromPixels(bitmap.Height());
  p->bitmap_ = std::make_shared<Bitmap>(std::move(bitmap));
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
  return static_cast<int32_t>(num >= 0 ? (num + 48) / 96 : -((-num + 48) / 96));
}

int32_t TwipsFromHimetric(int32_t himetric) {
  return static_cast<int32_t>(std::floor(static_cast<double>(himetric) * 567.0 / 1000.0));
}

DecodedPicture DecodePicture(const uint8_t* data, size_t size) {
  DecodedPicture out;
  if (data == nullptr || size < 2 || size > 0x7FFFFFFF) {
    out.error = "Invalid picture";
    return out;
  }
  int w = 0, h = 0, n = 0;
  const int len = static_cast<int>(size);
  // A few bytes of GIF or JPEG header can claim an image of hundreds of megabytes; no picture
  // of this program comes near kMaxPixels, so such a claim is refused before anything is
  // allocated.
  if (!stbi_info_from_memory(data, len, &w, &h, &n) || w <= 0 || h <= 0 || w > kMaxSide ||
      h > kMaxSide || static_cast<int64_t>(w) * h > kMaxPixels) {
    out.error = "Invalid picture";
    return out;
  }
  // A bitmap whose rows need more bytes than there are would be decoded as mostly zeros, after
  // allocating and filling the full size its header claims: a tiny damaged file could cost
  // seconds and a gigabyte. Such a bitmap is refused as the truncated file it is.
  if (size >= 30 && data[0] == 'B' && data[1] == 'M') {
    const uint32_t header =
        data[14] | (data[15] << 8) | (data[16] << 16) | (uint32_t{data[17]} << 24);
    const uint32_t bpp = header == 12 ? (data[24] | (data[25] << 8)) : (data[28] | (data[29] << 8));
    const uint64_t stride = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
    if (stride * static_cast<uint64_t>(h) > size) {
      out.error = "Invalid picture";
      return out;
    }
  }
  stbi_uc* rgb = stbi_load_from_memory(data, len, &w, &h, &n, 3);
  if (rgb == nullptr) {
    out.error = "Invalid picture";
    return out;
  }
  Bitmap bmp(w, h);
  const stbi_uc* src = rgb;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = bmp.Row(y);
    for (int x = 0; x < w; ++x, src += 3) row[x] = ToPixel(Rgb(src[0], src[1], src[2]));
  }
  stbi_image_free(rgb);
  out.picture = PictureObject::FromBitmap(std::move(bmp));
  return out;
}

std::vector<uint8_t> EncodeBmp24(const Bitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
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
