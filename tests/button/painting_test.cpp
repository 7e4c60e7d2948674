// Pixels and text positions of Draw on the in-memory surface. The fixed-metrics text makes a
// character 6 pixels (90 twips) wide and 13 pixels (195 twips) high.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "button/surface.h"
#include "tests/button/button_rig.h"
#include "theme/guard.h"

namespace qm::testing {
namespace {

constexpr Color kDark = Rgb(128, 128, 128);
constexpr Color kLight = Rgb(224, 224, 224);
constexpr Color kFace = Rgb(240, 240, 240);  // the test runtime's button face

TEST(CtlButtonPainting, UnskinnedFrameRaisedOrSunken) {
  struct Case {
    bool down;
    int16_t state;
    Color top, left, right, bottom, top_right, bottom_left;
    int16_t state_after;
  };
  const Case cases[] = {
      {false, 0, kLight, kLight, kDark, kDark, kDark, kDark, 0},
      {true, 2, kDark, kDark, kLight, kLight, kLight, kLight, 2},
      {false, 7, kLight, kLight, kDark, kDark, kDark, kDark, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ButtonRig rig(150, 120);  // 10 x 8 pixels
    rig.button.SetCaption("");
    rig.button.Draw(c.down, c.state);
    EXPECT_EQ(rig.Pixel(5, 0), c.top);
    EXPECT_EQ(rig.Pixel(0, 4), c.left);
    EXPECT_EQ(rig.Pixel(9, 4), c.right);
    EXPECT_EQ(rig.Pixel(5, 7), c.bottom);
    EXPECT_EQ(rig.Pixel(9, 0), c.top_right);
    EXPECT_EQ(rig.Pixel(0, 7), c.bottom_left);
    EXPECT_EQ(rig.Pixel(0, 0), c.top);
    EXPECT_EQ(rig.Pixel(5, 4), kFace);
    EXPECT_EQ(rig.button.button_state(), c.state_after);
  }
}

TEST(CtlButtonPainting, SkinnedStateShowsItsImageAndReplacesEarlierContent) {
  ButtonRig rig(150, 120);
  const Color normal = Rgb(10, 10, 10), hot = Rgb(20, 20, 20), pressed = Rgb(30, 30, 30);
  rig.button.SetCaption("");
  rig.button.SetSkin(SolidPicture(10, 8, normal), SolidPicture(10, 8, hot),
                     SolidPicture(10, 8, pressed), "150,120,15,15,15,15,15,15", 0, 0, true);
  struct Case {
    bool down;
    int16_t state;
    Color shown;
    int16_t state_after;
  };
  const Case cases[] = {{false, 1, hot, 1},
                        {true, 2, pressed, 2},
                        {false, 0, normal, 0},
                        {false, 5, normal, 0},
                        {false, -1, normal, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    rig.host.surface.SetPixel(3, 3, Rgb(1, 2, 3));
    rig.button.Draw(c.down, c.state);
    EXPECT_EQ(rig.Pixel(3, 3), c.shown);
    EXPECT_EQ(rig.Pixel(9, 7), c.shown);
    EXPECT_EQ(rig.button.button_state(), c.state_after);
  }
}

TEST(CtlButtonPainting, ToolbarModeDrawsTheLookOnly) {
  ButtonRig rig;
  rig.button.SetButtonPicture(SolidPicture(8, 8, Rgb(0, 0, 255)));
  rig.button.SetCaption("Text");
  rig.button.SetToolbarMode(true);
  rig.ClearRecords();
  rig.button.Draw(false, 0);
  EXPECT_TRUE(rig.rt.text.drawn.empty());
  for (int y = 1; y < 24; ++y)
    for (int x = 1; x < 176; ++x) ASSERT_EQ(rig.Pixel(x, y), kFace) << x << "," << y;
}

TEST(CtlButtonPainting, CaptionColourFollowsEnabledAndFontStyleIsOnlyBold) {
  ButtonRig rig;
  auto font = MakeFont("Tahoma", 9, true);
  font->italic = font->underline = font->strikethrough = true;
  rig.button.SetFont(font);
  rig.button.SetForeColor(Rgb(0, 0, 200));
  rig.button.SetCaption("Go");
  ASSERT_FALSE(rig.rt.text.drawn.empty());
  EXPECT_EQ(rig.rt.text.drawn.back().color, Rgb(0, 0, 200));
  const Font drawn = rig.rt.text.drawn.back().font;
  EXPECT_TRUE(drawn.bold);
  EXPECT_FALSE(drawn.italic || drawn.underline || drawn.strikethrough);
  EXPECT_EQ(drawn.name, "Tahoma");
  rig.button.SetEnabled(false);
  EXPECT_EQ(rig.rt.text.drawn.back().color, Rgb(136, 136, 136));
  EXPECT_TRUE(rig.button.Font()->italic);  // the label keeps its own font
}

// Caption-only layout: x = (W - labelW) / 2, y = (H - labelH) / 2, in twips, to pixels by
// rounding halves to even; pressed adds 10 and 15 twips.
TEST(CtlButtonPainting, CaptionPositionAndPressedOffset) {
  ButtonRig rig;  // 2655 x 375
  rig.ClearRecords();
  rig.button.SetCaption("OK");  // 180 x 195 twips; repaints in the normal look
  ASSERT_EQ(rig.rt.text.drawn.size(), 1u);
  EXPECT_EQ(rig.rt.text.drawn[0].x, 82);  // 1237.5 / 15 = 82.5 -> 82
  EXPECT_EQ(rig.rt.text.drawn[0].y, 6);   // 90 / 15
  rig.button.Draw(true, 2);
  EXPECT_EQ(rig.rt.text.drawn[1].x, 83);  // 1247.5 / 15 = 83.17
  EXPECT_EQ(rig.rt.text.drawn[1].y, 7);   // 105 / 15
}

TEST(CtlButtonPainting, CaptionShortensFromTheFront) {
  struct Case {
    const char* name;
    int width, height;
    int picture_px;  // 0: no picture
    const char* caption;
    const char* drawn;
  };
  const Case cases[] = {
      // Caption only: fits in W - 150; never below four characters before the "...".
      {"caption only, fits", 2655, 375, 0, "Recuperar", "Recuperar"},
      {"caption only, too wide", 600, 375, 0, "ABCDEFGHIJ", "...FGHIJ"},
      {"caption only, stops at three", 150, 375, 0, "ABCDEF", "...DEF"},
      {"caption only, three never shortened", 150, 375, 0, "ABC", "ABC"},
      // Side by side (labelH + picH + 200 > H): fits in W - 450 - picW (a 2 pixel picture is 30
      // twips wide), down to one character.
      {"side by side, too wide", 1500, 375, 2, "ABCDEFGHIJKLMNOPQRST", "...JKLMNOPQRST"},
      {"side by side, down to one", 200, 375, 2, "ABCDEF", "...F"},
      // Stacked: fits in W - 250, down to one character.
      {"stacked, too wide", 700, 600, 2, "ABCDEFGHIJ", "...FGHIJ"},
      {"stacked, down to one", 200, 600, 2, "ABCDEF", "...F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonRig rig(c.width, c.height);
    if (c.picture_px) rig.button.SetButtonPicture(SolidPicture(c.picture_px, c.picture_px, 0));
    rig.ClearRecords();
    rig.button.SetCaption(c.caption);  // repaints in the normal look
    ASSERT_FALSE(rig.rt.text.drawn.empty());
    EXPECT_EQ(rig.rt.text.drawn.back().text, c.drawn);
    EXPECT_EQ(rig.button.Caption(), c.caption);
  }
}

// A repaint in a state drawn before with nothing changed copies that look: the caption is not
// laid out or drawn again, and the pixels are the same.
TEST(CtlButtonPainting, AHoverCopiesTheLookDrawnBefore) {
  ButtonRig rig;
  rig.button.SetSkin(SolidPicture(20, 5, Rgb(10, 10, 10)), SolidPicture(20, 5, Rgb(20, 20, 20)),
                     SolidPicture(20, 5, Rgb(30, 30, 30)), "2655,375,5,2,5,2,5,2", 0, 0, false);
  rig.button.SetCaption("OK");
  rig.button.Draw(false, 1);
  const Bitmap hot = rig.host.surface;
  rig.button.Draw(false, 0);
  const Bitmap normal = rig.host.surface;
  rig.ClearRecords();
  for (int i = 0; i < 3; ++i) {
    rig.button.Draw(false, 1);
    EXPECT_TRUE(rig.host.surface == hot);
    EXPECT_EQ(rig.button.button_state(), 1);
    rig.button.Draw(false, 0);
    EXPECT_TRUE(rig.host.surface == normal);
  }
  EXPECT_TRUE(rig.rt.text.drawn.empty());
  EXPECT_EQ(rig.host.refreshes, 6);
}

// Whatever a look is made from, changed after the look was kept, makes it anew: the hot look
// after the change equals that of a button which had the change from the start.
TEST(CtlButtonPainting, AKeptLookIsMadeAnewWhenAnythingItShowsChanges) {
  using Change = std::function<void(ButtonRig&)>;
  const std::pair<const char*, Change> changes[] = {
      {"caption", [](ButtonRig& r) { r.button.SetCaption("Hello"); }},
      {"font size, the same font object", [](ButtonRig& r) { r.button.Font()->size = 12; }},
      {"bold, the same font object", [](ButtonRig& r) { r.button.Font()->bold = true; }},
      {"fore colour", [](ButtonRig& r) { r.button.SetForeColor(Rgb(200, 0, 0)); }},
      {"back colour", [](ButtonRig& r) { r.button.SetBackColor(Rgb(0, 200, 0)); }},
      {"disabled", [](ButtonRig& r) { r.host.enabled = false; }},
      {"size", [](ButtonRig& r) { r.host.SetSize(2000, 450); }},
      {"button picture", [](ButtonRig& r) { r.button.SetButtonPicture(SolidPicture(4, 4, 7)); }},
      {"toolbar mode", [](ButtonRig& r) { r.button.SetToolbarMode(true); }},
      {"another skin",
       [](ButtonRig& r) {
         r.button.SetSkin(SolidPicture(20, 5, Rgb(1, 1, 1)), SolidPicture(20, 5, Rgb(2, 2, 2)),
                          SolidPicture(20, 5, Rgb(3, 3, 3)), "2655,375,5,2,5,2,5,2", 0, 0, false);
       }},
      {"screen scale", [](ButtonRig& r) { r.rt.screen.x = r.rt.screen.y = 12; }},
  };
  for (const bool skinned : {true, false}) {
    auto set_up = [&](ButtonRig& r) {
      if (skinned)
        r.button.SetSkin(SolidPicture(20, 5, Rgb(10, 10, 10)), SolidPicture(20, 5, Rgb(20, 20, 20)),
                         SolidPicture(20, 5, Rgb(30, 30, 30)), "2655,375,5,2,5,2,5,2", 0, 0, false);
      r.button.SetCaption("OK");
    };
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(std::string(name) + (skinned ? ", skinned" : ", unskinned"));
      ButtonRig kept;
      set_up(kept);
      kept.button.Draw(false, 1);
      kept.button.Draw(false, 0);
      change(kept);
      kept.button.Draw(false, 0);
      kept.button.Draw(false, 1);

      ButtonRig fresh;
      set_up(fresh);
      change(fresh);
      fresh.button.Draw(false, 1);
      EXPECT_TRUE(kept.host.surface == fresh.host.surface);
    }
  }
}

// A 4 x 3 picture whose top-left pixel is the colour left out wherever it appears.
Picture KeyedPicture(Color key) {
  Bitmap b(4, 3, Rgb(0, 0, 255));
  b.SetPixel(0, 0, key);
  b.SetPixel(3, 2, key);
  b.SetPixel(1, 1, Rgb(0, 255, 0));
  return PictureObject::FromBitmap(b);
}

TEST(CtlButtonPainting, PictureOnlyIsCenteredWithItsCornerColourLeftOut) {
  for (Color key : {Rgb(255, 0, 255), Rgb(12, 34, 56)}) {
    SCOPED_TRACE(key);
    ButtonRig rig(2655, 375);
    rig.button.SetCaption("");
    rig.button.SetButtonPicture(KeyedPicture(key));  // 4 x 3 px = 60 x 45 twips
    // x = (2655 - 20 - 60) / 2 / 15 = 85.83 -> 86; y = (375 - 45) / 2 / 15 = 11.
    EXPECT_EQ(rig.Pixel(86, 11), kFace);  // key colour left out
    EXPECT_EQ(rig.Pixel(87, 11), Rgb(0, 0, 255));
    EXPECT_EQ(rig.Pixel(87, 12), Rgb(0, 255, 0));
    EXPECT_EQ(rig.Pixel(89, 13), kFace);
    EXPECT_EQ(rig.Pixel(88, 13), Rgb(0, 0, 255));
    rig.button.Draw(true, 2);  // pressed: 2 pixels down, not across
    EXPECT_EQ(rig.Pixel(87, 14), Rgb(0, 255, 0));
    EXPECT_EQ(rig.Pixel(86, 13), kFace);
  }
}

TEST(CtlButtonPainting, PicturePositionsPerLayout) {
  struct Case {
    const char* name;
    int width, height;
    bool down;
    int x, y;  // where the picture's (1, 1) pixel lands
  };
  // A 4 x 3 picture: picW 60, picH 45 twips; caption "AB": 180 x 195 twips.
  const Case cases[] = {
      // side by side (195 + 45 + 200 > 375): x = 10, y = (375 - 45) / 2 / 15 (+ 2)
      {"side by side", 2655, 375, false, 11, 12},
      {"side by side, pressed", 2655, 375, true, 11, 14},
      // stacked, H 600: x = (W - 60) / 2 / 15 = 86.5 -> 86, with pressed (2597/2+2)/15 = 86.63
      // -> 87; y = (600 - 270) / 2 / 15 = 11 (+ 2)
      {"stacked", 2655, 600, false, 87, 12},
      {"stacked, pressed", 2655, 600, true, 88, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonRig rig(c.width, c.height);
    rig.button.SetCaption("AB");
    rig.button.SetButtonPicture(KeyedPicture(Rgb(255, 0, 255)));
    rig.button.Draw(c.down, c.down ? 2 : 0);
    EXPECT_EQ(rig.Pixel(c.x, c.y), Rgb(0, 255, 0));
  }
}

TEST(CtlButtonPainting, CaptionBesideOrBelowThePicture) {
  ButtonRig side(2655, 375);
  side.button.SetButtonPicture(KeyedPicture(0));
  side.button.SetCaption("AB");
  // x = 60 + (2655 - 60 - 180) / 2 = 1267.5 -> 84.5 -> 84; y = 90 -> 6
  EXPECT_EQ(side.rt.text.drawn.back().x, 84);
  EXPECT_EQ(side.rt.text.drawn.back().y, 6);

  // Pressed: 10 twips right and 15 down in this layout too: x = 1277.5 -> 85.2 -> 85, y = 105
  // -> 7.
  side.button.Draw(true, 2);
  EXPECT_EQ(side.rt.text.drawn.back().x, 85);
  EXPECT_EQ(side.rt.text.drawn.back().y, 7);

  ButtonRig stacked(2655, 600);
  stacked.button.SetButtonPicture(KeyedPicture(0));
  stacked.button.SetCaption("AB");
  // y = ((600 - 270) / 2 + 45 + 350) / 2 = 280 -> 18.67 -> 19; x = 1237.5 -> 82
  EXPECT_EQ(stacked.rt.text.drawn.back().x, 82);
  EXPECT_EQ(stacked.rt.text.drawn.back().y, 19);
  // Pressed: y = 295 -> 19.67 -> 20; x = 1247.5 -> 83.2 -> 83.
  stacked.button.Draw(true, 2);
  EXPECT_EQ(stacked.rt.text.drawn.back().x, 83);
  EXPECT_EQ(stacked.rt.text.drawn.back().y, 20);
}

TEST(CtlButtonPainting, CaptionIsDrawnInTheFontsSize) {
  // At 16.5 points a character is 12 x 26 pixels (a block of 11 x 22 from 2 pixels down), twice
  // the 8.25-point size: "AB" is 360 x 390 twips.
  ButtonRig rig(2655, 600);
  rig.button.SetForeColor(Rgb(0, 0, 200));
  rig.button.SetFont(MakeFont("Tahoma", 16.5));
  rig.button.SetCaption("AB");
  // x = (2655 - 360) / 2 = 1147.5 -> 76.5 -> 76; y = (600 - 390) / 2 = 105 -> 7.
  const Color ink = Rgb(0, 0, 200);
  EXPECT_EQ(rig.Pixel(76, 9), ink);
  EXPECT_EQ(rig.Pixel(86, 30), ink);    // the first character's last column and row
  EXPECT_EQ(rig.Pixel(87, 20), kFace);  // the gap between the characters
  EXPECT_EQ(rig.Pixel(88, 9), ink);     // the second character
  EXPECT_EQ(rig.Pixel(98, 30), ink);
  EXPECT_EQ(rig.Pixel(99, 20), kFace);
  EXPECT_EQ(rig.Pixel(80, 31), kFace);
}

TEST(CtlButtonPainting, ControlGrowsToPicturePlusMarginAndKeepsItsWholeFrame) {
  ButtonRig rig(300, 300);
  rig.button.SetCaption("");
  rig.button.SetButtonPicture(SolidPicture(30, 30, Rgb(0, 0, 200)));  // 450 x 450 twips
  EXPECT_EQ(rig.host.Height(), 520);
  EXPECT_EQ(rig.host.Width(), 520);
  EXPECT_EQ(rig.host.resizes, (std::vector<std::pair<int, int>>{{300, 520}, {520, 520}}));
  // 520 twips are 34.7 pixels: the surface is 35 pixels, and the frame's right and bottom lines
  // at 505 twips (33.7, so pixel 34) are its last column and row.
  EXPECT_EQ(rig.host.surface.Width(), 35);
  EXPECT_EQ(rig.host.surface.Height(), 35);
  rig.button.Draw(false, 0);
  EXPECT_EQ(rig.Pixel(34, 1), kDark);
  EXPECT_EQ(rig.Pixel(1, 34), kDark);
  EXPECT_EQ(rig.Pixel(33, 1), kFace);
  EXPECT_EQ(rig.Pixel(0, 1), kLight);
  EXPECT_EQ(rig.Pixel(1, 0), kLight);
}

TEST(CtlButtonPainting, AFailingDrawLeavesNoFlagSetAndTheCaptionWhole) {
  // A drawing that fails half-way (a text measurer or text drawing that throws) ends silently,
  // does not leave later drawings waiting for it, and does not leave the caption shortened.
  struct ThrowingText : mem::FixedMetricsText {
    bool throw_in_measure = false;
    TextSize Measure(const Font& f, std::string_view t) override {
      if (throw_in_measure) throw std::runtime_error("x");
      return FixedMetricsText::Measure(f, t);
    }
    void Draw(Bitmap&, int, int, const Font&, Color, std::string_view) override {
      throw std::runtime_error("x");
    }
  };
  for (bool in_measure : {true, false}) {
    SCOPED_TRACE(in_measure);
    ThrowingText throwing;
    throwing.throw_in_measure = in_measure;
    ButtonRig rig(600, 375);  // too narrow for the caption: it is shortened before drawing
    rig.rt.pump.on_pass = nullptr;
    Rt().text = &throwing;
    EXPECT_NO_THROW(rig.button.SetCaption("ABCDEFGHIJ"));
    EXPECT_EQ(SubBusy, kFalse);
    EXPECT_EQ(rig.button.Caption(), "ABCDEFGHIJ");
    Rt().text = &rig.rt.text;
  }
}

}  // namespace
}  // namespace qm::testing

namespace qm {
namespace {

// The background picture goes on unscaled at the top-left corner and the background colour
// fills the rest: a picture smaller than the surface (colour right of it and below it), one
// larger (cut to the surface), one that fits exactly, and none.
TEST(DrawingSurfaceClear, PictureAtTheCornerAndBackColourElsewhere) {
  mem::TestRuntime rt;
  mem::MemoryHost host(6 * 15, 4 * 15);  // 6 x 4 pixels
  DrawingSurface surface(host);
  surface.SetBackColor(Rgb(1, 2, 3));
  auto picture = [](int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixel(x, y, Rgb(100 + x, 200 + y, 7));
    return PictureObject::FromBitmap(std::move(b));
  };
  for (const auto& [w, h] :
       {std::pair{4, 3}, std::pair{9, 2}, std::pair{2, 7}, std::pair{6, 4}, std::pair{0, 0}}) {
    host.surface.Fill(Rgb(9, 9, 9));
    surface.SetPicture(w > 0 ? picture(w, h) : nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const Color want = x < w && y < h ? Rgb(100 + x, 200 + y, 7) : Rgb(1, 2, 3);
        ASSERT_EQ(host.surface.GetPixel(x, y), want)
            << "picture " << w << "x" << h << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace qm
