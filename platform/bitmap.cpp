#include "platform/bitmap.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

Bitmap::Bitmap(int width, int height, Color fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  owned_.assign(static_cast<size_t>(width_) * height_, ToPixel(fill));
  data_ = owned_.data();
}

Bitmap::Bitmap(int width, int height, uint32_t* pixels, std::shared_ptr<void> keep_alive)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      keep_alive_(std::move(keep_alive)),
      data_(pixels) {}

// A copy always owns its pixels: copying a view of a DIB section gives a plain buffer.
Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_) {
  owned_.assign(other.data_, other.data_ + static_cast<size_t>(width_) * height_);
  data_ = owned_.data();
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) {
    Bitmap copy(other);
    width_ = copy.width_;
    height_ = copy.height_;
    owned_ = std::move(copy.owned_);
    keep_alive_.reset();
    data_ = owned_.data();
  }
  return *this;
}

// Four pixels a store where SSE2 is there (every 64-bit build): the chooser clears a canvas
// before each of its previews, so this is on a hot path.
void Bitmap::Fill(Color c) {
  const uint32_t pixel = ToPixel(c);
  const size_t n = static_cast<size_t>(width_) * height_;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data_ + i), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data_ + i + 4), four);
  }
  if (i + 4 <= n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data_ + i), four);
    i += 4;
  }
#endif
  for (; i < n; ++i) data_[i] = pixel;
}

bool Bitmap::operator==(const Bitmap& o) const {
  return width_ == o.width_ && height_ == o.height_ &&
         std::equal(data_, data_ + static_cast<size_t>(width_) * height_, o.data_);
}

}  // namespace qm
