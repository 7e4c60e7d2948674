// What the button control's files share: the fixed scale between twips and pixels that the
// button picture is measured with, both where a new picture's size is checked (ctl_button.cpp)
// and where the picture is placed on the button (ctl_button_paint.cpp).
#pragma once

namespace qm {

// Pixel positions of the button picture are computed with this fixed factor, whatever the
// screen's resolution.
constexpr double kTwipsPerPixel = 15.0;

}  // namespace qm
