#include "platform/bitmap.h"

#include <algorithm>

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

void Bitmap::Fill(Color c) {
  std::fill(data_, data_ + static_cast<size_t>(width_) * height_, ToPixel(c));
}

bool Bitmap::operator==(const Bitmap& o) const {
  return width_ == o.width_ && height_ == o.height_ &&
         std::equal(data_, data_ + static_cast<size_t>(width_) * height_, o.data_);
}

}  // namespace qm
