// Writes BMP files byte by byte, for the reader's tests and the fuzz targets' seeds: every
// header field can be set, including to values no writer should produce.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qm::test_bmp {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A BMP file: the 14-byte file header, an info header, the tables (masks, palette) and the
// pixels, with the data offset pointing just past the tables unless moved.
class Bmp {
 public:
  // 12: OS/2 1.x; 16 to 64: OS/2 2.x; 40, 52, 56, 108, 124: Windows.
  Bmp& Header(uint32_t size) { return Set(header_size_, size); }
  Bmp& Size(int32_t width, int32_t height) {
    width_ = width;
    return Set(height_, height);
  }
  Bmp& Bits(uint16_t bpp, uint32_t compression = 0) {
    bpp_ = bpp;
    return Set(compression_, compression);
  }
  Bmp& Planes(uint16_t n) { return Set(planes_, n); }
  Bmp& ColorsUsed(uint32_t n) { return Set(colors_used_, n); }
  // Written from header byte 40 on (52-byte headers and later).
  Bmp& HeaderMasks(std::vector<uint32_t> masks) { return Set(header_masks_, std::move(masks)); }
  Bmp& Tables(Bytes b) { return Set(tables_, std::move(b)); }
  Bmp& Pixels(Bytes b) { return Set(pixels_, std::move(b)); }
  Bmp& MoveOffset(int64_t by) { return Set(offset_change_, by); }

  operator Bytes() const {
    Bytes b = {'B', 'M'};
    Put32(b, 0);  // file size, filled in below
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(14 + header_size_ + tables_.size() + offset_change_));
    Put32(b, header_size_);
    if (header_size_ == 12) {
      Put16(b, static_cast<uint32_t>(width_));
      Put16(b, static_cast<uint32_t>(height_));
      Put16(b, planes_);
      Put16(b, bpp_);
    } else {
      Put32(b, static_cast<uint32_t>(width_));
      Put32(b, static_cast<uint32_t>(height_));
      Put16(b, planes_);
      Put16(b, bpp_);
      Bytes rest;
      Put32(rest, compression_);
      Put32(rest, static_cast<uint32_t>(pixels_.size()));
      Put32(rest, 2835);
      Put32(rest, 2835);
      Put32(rest, colors_used_);
      Put32(rest, 0);
      for (uint32_t m : header_masks_) Put32(rest, m);
      rest.resize(header_size_ - 16, 0);
      b.insert(b.end(), rest.begin(), rest.end());
    }
    b.insert(b.end(), tables_.begin(), tables_.end());
    b.insert(b.end(), pixels_.begin(), pixels_.end());
    const uint32_t size = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[2 + i] = (size >> (8 * i)) & 0xFF;
    return b;
  }

 private:
  template <typename T, typename V>
  Bmp& Set(T& field, V value) {
    field = std::move(value);
    return *this;
  }

  uint32_t header_size_ = 40;
  int32_t width_ = 1;
  int32_t height_ = 1;
  uint16_t planes_ = 1;
  uint16_t bpp_ = 24;
  uint32_t compression_ = 0;
  uint32_t colors_used_ = 0;
  std::vector<uint32_t> header_masks_;
  Bytes tables_;
  Bytes pixels_;
  int64_t offset_change_ = 0;
};

}  // namespace qm::test_bmp
