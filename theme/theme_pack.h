// Writing theme files: the counterpart of the theme reader, for the authoring tool and the
// generator of our own themes. It writes only files the reader finds every record of.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

struct PackImage {
  std::string name;           // for messages (the bitmap's file name)
  std::vector<uint8_t> bmp;   // a complete BMP file
  int vertical_margin = 0;    // pixels, 1 to 255
  int horizontal_margin = 0;  // pixels, 0 to 255
};

struct PackResult {
  bool ok = false;
  std::vector<uint8_t> file;  // the theme file when ok
  std::string error;          // why not, otherwise
  int nudged = 0;             // pixel bytes changed by the nudge
  std::vector<std::string> warnings;
};

// The reader finds a record's end by the next "BM" pair, so a bitmap must not hold one at or
// after its third byte (nor end in "B" in front of a vertical margin of 77, which is "M").
// Such a bitmap is refused, unless `nudge` is set: then the "M" of each pair (or the final
// "B") is moved one step, but only where it is a pixel byte, never in the headers or palette.
// Images shorter than 42 bytes are refused too, since the reader looks for the next record
// only from 50 bytes into the current one. Files shorter than 100 bytes are padded with zeros
// at the end (the last image's trailing bytes), as the reader skips shorter files entirely.
PackResult PackTheme(std::vector<PackImage> images, bool nudge);

}  // namespace qm
