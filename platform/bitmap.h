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
  // Tag of the constructor that leaves the pixels unset.
  struct Unset {};

  // An owned buffer of width x height pixels, every pixel `fill`. Negative sizes count as 0.
  Bitmap(int width, int height, Color fill = 0);
  // An owned buffer whose pixels are not set: only for a writer that sets every pixel before
  // anything reads one. The memory may be that of a bitmap released before, pixels and all.
  Bitmap(int width, int height, Unset);
  // A view of memory owned elsewhere (a DIB section's bits); `keep_alive` holds the owner.
  Bitmap(int width, int height, uint32_t* pixels, std::shared_ptr<void> keep_alive);

  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  // Takes the other's pixels, which is left a 0 x 0 bitmap.
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  ~Bitmap();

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
  // Gives the bitmap an owned buffer of width_ x height_ pixels, not set.
  void Allocate();
  void Release();
  // Takes the other's pixels and size, leaving it 0 x 0 with nothing; this holds nothing yet.
  void TakeFrom(Bitmap& other) noexcept;

  int width_ = 0;
  int height_ = 0;
  uint32_t* owned_ = nullptr;
  int owned_class_ = -1;  // size class of the owned buffer; -1 when it is not kept on release
  std::shared_ptr<void> keep_alive_;
  uint32_t* data_ = nullptr;
};

// Pixel memory that bitmaps of this thread released and that is kept, up to a limit, for the
// next bitmaps of a similar size: a theme file loaded again and again then costs no fresh
// memory from the system each time (under Wine, faulting fresh pages in was most of a load).
uint64_t KeptPixelBytes();
// The most this thread keeps.
constexpr uint64_t kMaxKeptPixelBytes = uint64_t{32} << 20;
// The pixels of the buffer that a bitmap of `pixels` pixels gets when its buffer is one that can
// be kept: at least as many, at most a quarter more (16 at least); 0 when it cannot be kept.
uint64_t KeptBufferPixels(uint64_t pixels);

}  // namespace qm
