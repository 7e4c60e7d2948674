// The button's finished looks, kept so that a repaint with nothing changed is one copy: a hover
// then costs no layout and no text drawing. A look is kept per state (normal, hot, pressed)
// with everything it was made from; a repaint whose inputs differ in anything makes it anew.
// Pictures are told apart by their handles, unique per picture object: the program never
// changes a picture's pixels in place.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/font.h"

namespace qm {

// Everything a repaint's pixels follow from.
struct FrameKey {
  bool down = false;
  int16_t state = 0;
  bool toolbar_mode = false;
  bool enabled = true;
  uint32_t state_image = 0;      // the skin's image for the state; 0 without a skin
  uint32_t surface_picture = 0;  // the surface's background picture before the repaint
  Color surface_back = 0;        // what the surface clears with before the caption's colours
  uint32_t button_picture = 0;
  std::string caption;
  Font font;  // as the caption is drawn: name, size and boldness
  Color fore_color = 0, back_color = 0;
  int width_twips = 0, height_twips = 0;
  int width_pixels = 0, height_pixels = 0;
  int twips_per_pixel_x = 0, twips_per_pixel_y = 0;
  const void* text_renderer = nullptr;

  bool operator==(const FrameKey&) const = default;
};

class FrameCache {
 public:
  // Looks bigger than this are made on every repaint: three kept copies of a huge control
  // would cost more memory than the repaint saves time.
  static constexpr int64_t kMaxPixels = 1 << 19;

  const Bitmap* Find(int16_t state, const FrameKey& key) const {
    const std::optional<Entry>& e = entries_[Slot(state)];
    return e && e->key == key ? &e->pixels : nullptr;
  }
  void Store(int16_t state, FrameKey key, const Bitmap& pixels) {
    std::optional<Entry>& e = entries_[Slot(state)];
    if (static_cast<int64_t>(pixels.Width()) * pixels.Height() > kMaxPixels) {
      e.reset();
      return;
    }
    e = Entry{std::move(key), pixels};
  }

 private:
  struct Entry {
    FrameKey key;
    Bitmap pixels;
  };
  static size_t Slot(int16_t state) { return state == 1 || state == 2 ? state : 0; }
  std::array<std::optional<Entry>, 3> entries_;
};

}  // namespace qm
