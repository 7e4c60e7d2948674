// The theme file reader. A theme file (*.tsn) holds the state images of many button styles,
// each with its margins; images form styles by threes (normal, hot, pressed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace qm {

// A picture list with lower bound 0: element 0 stays empty, element k holds image k.
using PictureList = std::vector<Picture>;

constexpr int kMaxThemeImages = 1000;
// Margins in pixels of image k of the last file loaded (entry 0 unused). A load writes the
// entries of the images it found and leaves higher entries as earlier loads left them.
extern int32_t CornerWidth[kMaxThemeImages + 1];   // horizontal margin
extern int32_t CornerHeight[kMaxThemeImages + 1];  // vertical margin

// One record found in a theme file: where its image lies in the file and its two margins.
struct ThemeRecord {
  size_t image_offset = 0;  // file offset of the image's "BM"
  size_t image_size = 0;
  uint8_t vertical_margin = 0;    // record byte +0, 1 to 255
  uint8_t horizontal_margin = 0;  // record byte +4
};

// Finds the records of a theme file held in memory, in file order, exactly as the loader
// does: a record starts where its 10-byte signature is found, its image ends just before
// the next record's signature (found by the next "BM" pair) or at the end of the file. Files
// under 100 bytes hold no records. Next() throws InvalidArgumentError for an image shorter
// than 2 bytes (a "BM" pair too close behind a record's own).
class ThemeScanner {
 public:
  ThemeScanner(const uint8_t* data, size_t size);
  explicit ThemeScanner(const std::vector<uint8_t>& bytes)
      : ThemeScanner(bytes.data(), bytes.size()) {}
  // The next record, or false when there is none.
  bool Next(ThemeRecord& record);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;  // file offset where the scan goes on
  bool done_;
};

// Reads the theme file at FilePath into Pictures and the margin tables. Never throws: a
// damaged file is reported to the user in a message box titled with the application's title,
// and the images before the damage are kept.
void LoadThemeFile(const std::string& FilePath, PictureList& Pictures);

}  // namespace qm
