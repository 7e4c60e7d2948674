// Picture objects: reference-counted, with a type, an optional bitmap and a size in HIMETRIC
// (hundredths of a millimetre), the way the form runtime hands pictures around.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace qm {

enum class PictureType : int16_t { kNone = 0, kBitmap = 1, kMetafile = 2, kIcon = 3 };

class PictureObject;
// A reference to a picture object. A null reference is "unset"; an object without an image
// (type kNone, handle 0) is an "empty picture".
using Picture = std::shared_ptr<PictureObject>;

class PictureObject {
 public:
  // An empty picture object: no image, handle 0, size 0 x 0.
  static Picture Empty();
  // A bitmap picture; its HIMETRIC size follows from the pixel size at 96 dots per inch.
  static Picture FromBitmap(Bitmap bitmap);
  static Picture FromBitmap(std::shared_ptr<Bitmap> bitmap);
  // A picture of another type (an icon or a metafile) that takes room but has no bitmap.
  static Picture Other(PictureType type, int32_t width_himetric, int32_t height_himetric);

  PictureType Type() const { return type_; }
  // Non-zero when the picture holds an image; unique per picture object.
  uint32_t Handle() const { return handle_; }
  int32_t WidthHimetric() const { return width_himetric_; }
  int32_t HeightHimetric() const { return height_himetric_; }
  // The pixels of a bitmap picture, else null. Shared: pictures never copy their image.
  const std::shared_ptr<Bitmap>& GetBitmap() const { return bitmap_; }

 private:
  PictureType type_ = PictureType::kNone;
  uint32_t handle_ = 0;
  int32_t width_himetric_ = 0;
  int32_t height_himetric_ = 0;
  std::shared_ptr<Bitmap> bitmap_;
};

// round(pixels * 2540 / 96): a 30 x 20 pixel bitmap is 794 x 529 HIMETRIC.
int32_t HimetricFromPixels(int pixels);
// The integer part of HIMETRIC x 567 / 1000.
int32_t TwipsFromHimetric(int32_t himetric);

struct DecodedPicture {
  Picture picture;     // set on success
  std::string error;   // otherwise the runtime's description of the failure: "Invalid picture"
  std::string reason;  // and what is wrong with the bytes, in a few words
};

// Decodes a BMP file held in memory (platform/bmp.h): every picture this program reads is one.
// Reads the image as its own header describes it, ignores bytes after it, never reads outside
// [data, data + size), and refuses images over 16 M pixels.
DecodedPicture DecodePicture(const uint8_t* data, size_t size);
inline DecodedPicture DecodePicture(const std::vector<uint8_t>& bytes) {
  return DecodePicture(bytes.data(), bytes.size());
}

// A 24-bit bottom-up BMP file of the bitmap.
std::vector<uint8_t> EncodeBmp24(const Bitmap& bitmap);

}  // namespace qm
