// The theme file reader. A theme file (*.tsn) holds the state images of many button styles,
// each with its margins; images form styles by threes (normal, hot, pressed).
#pragma once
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

// Reads the theme file at FilePath into Pictures and the margin tables. Never throws: a
// damaged file is reported to the user in a message box titled with the application's title,
// and the images before the damage are kept.
void LoadThemeFile(const std::string& FilePath, PictureList& Pictures);

}  // namespace qm
