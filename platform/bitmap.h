// A 32-bit pixel buffer. Every pixel operation of the program works on this memory directly;
// on Windows the buffer may be the bits of a DIB section, so GDI can draw into it as well.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/color.h"

namespace qm {

class Bitmap {
 public:
  // An owned buffer of width x height pixels, every pixel `fill`. Negative sizes count as 0.
  Bitmap(int width, int height, Color fill = 0);
  // A view of memory owned elsewhere (a DIB section's bits); `keep_alive` holds the owner.
  Bitmap(int width, int height, uint32_t* pixels, std::shared_ptr<void> keep_alive);

  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // GDI semantics: outside the bitmap GetPixel gives kInvalidColor and SetPixel does nothing.
  Color GetPixel(int x, int y) const {
    return Contains(x, y) ? FromPixel(data_[Index(x, y)]) : kInvalidColor;
  }
  void SetPixel(int x, int y, Color c) {
    if (Contains(x, y)) data_[Index(x, y)] = ToPixel(c);
  }
  void Fill(Color c);

  // Raw rows, 0x00RRGGBB per pixel, top-down.
  uint32_t* Row(int y) { return data_ + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int y) const { return data_ + static_cast<size_t>(y) * width_; }
  uint32_t* Data() { return data_; }
  const uint32_t* Data() const { return data_; }

  bool operator==(const Bitmap& o) const;

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> owned_;
  std::shared_ptr<void> keep_alive_;
  uint32_t* data_ = nullptr;
};

}  // namespace qm
