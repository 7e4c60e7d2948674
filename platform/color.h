// Colours as the program speaks them: 0x00BBGGRR, red in the lowest byte. A value with the high
// bit set is a system colour code (0x80000000 | index) that the backend resolves.
#pragma once
#include <cstdint>

namespace qm {

using Color = uint32_t;

// What a pixel read outside a bitmap gives back, as GDI's GetPixel does.
constexpr Color kInvalidColor = 0xFFFFFFFFu;

constexpr Color Rgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Color c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Color c) { return static_cast<int>((c >> 16) & 0xFF); }

constexpr bool IsSystemColor(Color c) { return (c & 0x80000000u) != 0 && c != kInvalidColor; }

// System colour codes the program uses.
constexpr Color kSysWindow = 0x80000005u;
constexpr Color kSysButtonFace = 0x8000000Fu;
constexpr Color kSysButtonText = 0x80000012u;

// Pixels live in memory the way a 32-bit top-down DIB section holds them (0x00RRGGBB), so the
// same buffer can be handed to GDI on Windows. These convert between the two orders.
constexpr uint32_t ToPixel(Color c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr Color FromPixel(uint32_t p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

}  // namespace qm
