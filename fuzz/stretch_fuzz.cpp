// Drives the stretcher and the pixel helpers with random pictures, sizes and margins: no access
// outside a bitmap, no undefined behaviour, whatever the numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/errors.h"
#include "platform/picture.h"
#include "platform/runtime.h"
#include "theme/pixels.h"
#include "theme/stretch.h"

namespace {

// Hands out the input a value at a time; once the bytes run out, each value is zero or partly
// zero, so any input, even an empty one, yields a full set of numbers.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T Take() {
    T v{};
    // The copy stops at the end of the input, so pos_ never passes size_ and the bytes not copied
    // keep the zero of v.
    const size_t n = std::min(sizeof(T), size_ - pos_);
    std::memcpy(&v, data_ + pos_, n);
    pos_ += n;
    return v;
  }
  uint8_t Byte() { return Take<uint8_t>(); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Twips-per-pixel source for the code under test; 15 unless the stretcher branch sets 1 to 30.
class FuzzScreen : public qm::Screen {
 public:
  int TwipsPerPixelX() override { return x; }
  int TwipsPerPixelY() override { return y; }
  int x = 15, y = 15;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so it outlives every run; the runtime is pointed at it again on each call.
  static FuzzScreen screen;
  qm::Rt().screen = &screen;
  Reader in(data, size);

  const uint8_t mode = in.Byte();
  // Source sides 0 to 47; a side of 0 gives a bitmap with no pixels.
  const int sw = in.Byte() % 48, sh = in.Byte() % 48;
  qm::Bitmap src(sw, sh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      // Mostly key colours and a few others, so key handling gets exercised.
      const uint8_t pick = in.Byte();
      // A pick below 128 chooses one of the first eight key colours (pick 130 reads two more bytes
      // as green and blue).
      src.SetPixel(x, y,
                   pick < 128 ? qm::kKeyColors[pick % 8] : qm::Rgb(pick, in.Byte(), in.Byte()));
    }
  const int tw = in.Byte() % 160, th = in.Byte() % 160;
  qm::Bitmap target(tw, th, qm::Rgb(1, 2, 3));

  switch (mode % 3) {
    case 0: {  // the nine-slice stretcher
      screen.x = 1 + in.Byte() % 30;
      screen.y = 1 + in.Byte() % 30;
      qm::Picture pic;
      const uint8_t kind = in.Byte();
      if (kind % 8 == 0) {
        // Sizes from `%` keep the sign of the input, so they range from -99999 to 99999.
        pic = qm::PictureObject::Other(qm::PictureType::kIcon, in.Take<int32_t>() % 100000,
                                       in.Take<int32_t>() % 100000);
      } else if (sw > 0 && sh > 0) {
        pic = qm::PictureObject::FromBitmap(src);
      } else {
        pic = qm::PictureObject::Empty();
      }
      int32_t mx = in.Take<int32_t>(), my = in.Take<int32_t>();
      int32_t w = in.Take<int32_t>(), h = in.Take<int32_t>();
      // Without bit 0x10, the full int32 range of margins and sizes reaches PaintSkin.
      if (kind & 0x10) {  // realistic sizes most of the time
        mx %= 3000;
        my %= 3000;
        w %= 5000;
        h %= 5000;
      }
      // Bit 0x20 forces kTrue; otherwise the lowest bit gives 0 or 1.
      const qm::Bool16 smooth = (kind & 0x20) ? qm::kTrue : static_cast<qm::Bool16>(kind & 1);
      try {
        qm::PaintSkin(pic, target, mx, my, w, h, smooth, in.Take<uint32_t>() & 0x00FFFFFF);
      } catch (const qm::RuntimeError&) {
      }
      break;
    }
    case 1: {  // the pixel-wise copy with any 16-bit numbers
      // The signed `%` leaves offsets in -63..63 and sizes in -199..199.
      const int16_t sx = in.Take<int16_t>() % 64, sy = in.Take<int16_t>() % 64;
      const int16_t sww = in.Take<int16_t>() % 200, shh = in.Take<int16_t>() % 200;
      const int16_t dw = in.Take<int16_t>(), dh = in.Take<int16_t>();
      const int16_t dx = in.Take<int16_t>(), dy = in.Take<int16_t>();
      qm::SmoothStretch(&src, sx, sy, sww, shh, dw, dh, dx, dy, target);
      break;
    }
    default: {  // the transparent copy with any 32-bit numbers
      const int32_t dx = in.Take<int32_t>(), dy = in.Take<int32_t>();
      const int32_t dw = in.Take<int32_t>(), dh = in.Take<int32_t>();
      const int32_t sx = in.Take<int32_t>(), sy = in.Take<int32_t>();
      const int32_t sww = in.Take<int32_t>(), shh = in.Take<int32_t>();
      qm::TransparentBlt(target, dx, dy, dw, dh, &src, sx, sy, sww, shh, qm::GetKeyColor(&src));
      break;
    }
  }
  // Cleared after each input, so a flag left set here does not carry into the next run.
  qm::SubBusy = qm::kFalse;
  return 0;
}
