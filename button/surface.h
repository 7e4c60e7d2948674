// The button's drawing surface: the host's persistent pixels plus the state a form runtime keeps
// with such a surface - background colour (what clearing fills with), an optional background
// picture at the top-left corner, foreground colour and font for lines and text. Positions are
// twips, turned into pixels with the screen's twips per pixel, rounded to nearest, halves to even.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/color.h"
#include "platform/control_host.h"
#include "platform/font.h"
#include "platform/picture.h"

namespace qm {

class DrawingSurface {
 public:
  explicit DrawingSurface(ControlHost& host) : host_(host) {}

  // Setting the colour does not repaint; Clear uses it.
  void SetBackColor(Color c) { back_color_ = c; }
  Color BackColor() const { return back_color_; }
  void SetForeColor(Color c) { fore_color_ = c; }
  Color ForeColor() const { return fore_color_; }
  void SetFont(const qm::Font& f) { font_ = f; }
  const qm::Font& TextFont() const { return font_; }

  // Makes `picture` (or none, when null or empty) the background picture and shows it: the
  // whole surface is cleared to the background colour with the picture unscaled on top.
  void SetPicture(Picture picture);
  const Picture& BackgroundPicture() const { return picture_; }

  // Fills the surface with the background colour and draws the background picture again.
  void Clear();
  // A one-pixel line from (x1, y1) up to, not including, (x2, y2), in the foreground colour.
  // Only horizontal, vertical and diagonal steps are needed here; others are drawn stepwise.
  void Line(float x1, float y1, float x2, float y2);
  // Text with its top-left corner at (x, y) twips, in the font and foreground colour, without
  // a background box.
  void Print(float x, float y, std::string_view text);
  // Copies the source's top-left width x height pixels unscaled to (x, y) pixels, leaving out
  // pixels of exactly `key` and anything outside either bitmap.
  void DrawTransparent(const Bitmap& source, int x, int y, int width, int height, Color key);

  // Puts back a whole look made earlier with the same settings: `frame` (the surface's size)
  // becomes the content and `picture` the background picture, without drawing it again.
  void ShowFrame(const Bitmap& frame, Picture picture);

  // The current content as a new bitmap picture of the surface's size.
  Picture Snapshot();

  Bitmap& Pixels() { return host_.SurfacePixels(); }

 private:
  int ToPixelsX(float twips) const;
  int ToPixelsY(float twips) const;

  ControlHost& host_;
  Color back_color_ = kSysButtonFace;
  Color fore_color_ = kSysButtonText;
  qm::Font font_;
  Picture picture_;
};

}  // namespace qm
