#include <gtest/gtest.h>

#include "platform/dispatch.h"
#include "platform/errors.h"
#include "tests/button/button_rig.h"
#include "theme/guard.h"

namespace qm::testing {
namespace {

using Names = std::vector<std::string>;

// A 20 x 10 skin image with a magenta (transparent) corner pixel.
Picture SkinImage(Color body) {
  Bitmap b(20, 10, body);
  b.SetPixel(0, 0, Rgb(255, 0, 255));
  return PictureObject::FromBitmap(b);
}

TEST(CtlButtonSkin, ChooserStyleIsStretchedToTheControl) {
  ButtonRig rig;  // 2655 x 375
  rig.button.SetCaption("");
  rig.button.SetBackColor(Rgb(0, 128, 0));
  const Picture p1 = SkinImage(Rgb(200, 200, 200)), p2 = SkinImage(Rgb(180, 200, 230)),
                p3 = SkinImage(Rgb(100, 110, 130));
  rig.ClearRecords();
  rig.button.SetSkin(p1, p2, p3, "1000,300,60,60,45,45,30,30", 19, 20, false);

  EXPECT_EQ(rig.button.Skin_Cords(), "2655,375,60,60,45,45,30,30");
  EXPECT_EQ(rig.button.theme_file_no(), 19);
  EXPECT_EQ(rig.button.theme_no(), 20);
  EXPECT_EQ(rig.host.announced, (Names{"PicState1", "PicState2", "PicState3", "Skin_Cords",
                                       "PicState1", "PicState2", "PicState3"}));
  for (const Picture& p :
       {rig.button.PicState1(), rig.button.PicState2(), rig.button.PicState3()}) {
    ASSERT_TRUE(p && p->GetBitmap());
    EXPECT_EQ(p->GetBitmap()->Width(), 177);
    EXPECT_EQ(p->GetBitmap()->Height(), 25);
    // Where the theme's image was transparent the image holds the control's back colour.
    EXPECT_EQ(p->GetBitmap()->GetPixel(0, 0), Rgb(0, 128, 0));
  }
  EXPECT_NE(rig.button.PicState1(), p1);  // replaced by the stretch
  EXPECT_EQ(rig.button.PicState1()->GetBitmap()->GetPixel(88, 12), Rgb(200, 200, 200));
  EXPECT_EQ(rig.button.PicState3()->GetBitmap()->GetPixel(88, 12), Rgb(100, 110, 130));
  EXPECT_EQ(rig.Pixel(88, 12), Rgb(200, 200, 200));  // shows the normal state
  EXPECT_EQ(rig.button.button_state(), 0);
  EXPECT_EQ(SubBusy, kFalse);
}

// A 20 x 12 image whose border ring (mx columns left and right, my rows top and bottom) is
// `border` and whose middle is `middle`.
Picture RingImage(int mx, int my, Color border, Color middle) {
  Bitmap b(20, 12, border);
  for (int y = my; y < 12 - my; ++y)
    for (int x = mx; x < 20 - mx; ++x) b.SetPixel(x, y, middle);
  return PictureObject::FromBitmap(b);
}

// Checks that a stretched image of w x h keeps a border ring of mx columns and my rows, the
// last row and column included, around its middle.
void ExpectRing(const Bitmap& image, int w, int h, int mx, int my, Color border, Color middle) {
  ASSERT_EQ(image.Width(), w);
  ASSERT_EQ(image.Height(), h);
  const int mid_x = w / 2, mid_y = h / 2;
  for (int x : {0, mx - 1, mid_x, w - mx, w - 1}) {
    for (int y : {0, my - 1, h - my, h - 1}) {
      EXPECT_EQ(image.GetPixel(x, y), border) << "row " << y << ", column " << x;
    }
  }
  for (int x : {0, mx - 1, w - mx, w - 1}) {
    EXPECT_EQ(image.GetPixel(x, my), border) << "column " << x;
    EXPECT_EQ(image.GetPixel(x, mid_y), border) << "column " << x;
  }
  // Just inside the ring the middle begins: the first column and row after the margins.
  EXPECT_EQ(image.GetPixel(mx, mid_y), middle) << "column " << mx;
  EXPECT_EQ(image.GetPixel(mid_x, my), middle) << "row " << my;
  EXPECT_EQ(image.GetPixel(mx, my), middle);
  EXPECT_EQ(image.GetPixel(mid_x, mid_y), middle);
}

TEST(CtlButtonSkin, EachImageIsStretchedWithItsOwnMarginsToTheControlsEdges) {
  // Three images with different margins, none square: normal 3 x 2 pixels (horizontal x
  // vertical), hot 1 x 4, pressed 5 x 1.
  struct Look {
    int mx, my;
    Color border, middle;
  };
  const Look looks[3] = {{3, 2, Rgb(20, 40, 60), Rgb(200, 210, 220)},
                         {1, 4, Rgb(30, 90, 30), Rgb(170, 230, 170)},
                         {5, 1, Rgb(90, 20, 20), Rgb(240, 190, 160)}};
  struct Size {
    int width, height;  // twips
    int w, h;           // pixels
  };
  // 2655 x 375 twips are exactly 177 x 25 pixels; 1000 x 520 twips are 66.7 x 34.7 pixels,
  // which round to 67 x 35.
  for (const Size& size : {Size{2655, 375, 177, 25}, Size{1000, 520, 67, 35}}) {
    SCOPED_TRACE(size.width);
    ButtonRig rig(size.width, size.height);
    rig.button.SetCaption("");
    rig.button.SetSkin(RingImage(3, 2, looks[0].border, looks[0].middle),
                       RingImage(1, 4, looks[1].border, looks[1].middle),
                       RingImage(5, 1, looks[2].border, looks[2].middle),
                       "1000,300,45,30,15,60,75,15", 1, 2, false);
    EXPECT_EQ(rig.button.Skin_Cords(), std::to_string(size.width) + "," +
                                           std::to_string(size.height) + ",45,30,15,60,75,15");
    const Picture images[3] = {rig.button.PicState1(), rig.button.PicState2(),
                               rig.button.PicState3()};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k + 1);
      ASSERT_TRUE(images[k] && images[k]->GetBitmap());
      ExpectRing(*images[k]->GetBitmap(), size.w, size.h, looks[k].mx, looks[k].my, looks[k].border,
                 looks[k].middle);
    }
    // The surface shows the normal image to its last row and column.
    EXPECT_EQ(rig.Pixel(size.w - 1, size.h - 1), looks[0].border);
    EXPECT_EQ(rig.host.surface.Width(), size.w);
    EXPECT_EQ(rig.host.surface.Height(), size.h);
  }
}

TEST(CtlButtonSkin, InControlCallPutsImagesBackUnstretched) {
  ButtonRig rig;
  const Picture p1 = SolidPicture(30, 10, Rgb(1, 2, 3)), p2 = SolidPicture(30, 10, 0),
                p3 = SolidPicture(30, 10, 0);
  rig.ClearRecords();
  rig.button.SetSkin(p1, p2, p3, " 7,x", 1, 2, true);
  EXPECT_TRUE(rig.host.announced.empty());
  EXPECT_EQ(rig.button.PicState1(), p1);       // shared, not copied
  EXPECT_EQ(rig.button.Skin_Cords(), " 7,x");  // stored unvalidated
  EXPECT_EQ(rig.Pixel(29, 9), Rgb(1, 2, 3));
  EXPECT_EQ(rig.Pixel(30, 9), Rgb(240, 240, 240));  // unscaled: the rest is background
}

TEST(CtlButtonSkin, EmptyFirstImageChangesNothing) {
  for (const Picture& empty : {Picture(), PictureObject::Empty()}) {
    ButtonRig rig;
    rig.ClearRecords();
    rig.button.SetSkin(empty, SolidPicture(2, 2, 0), SolidPicture(2, 2, 0), "1,2,3,4,5,6,7,8", 3, 4,
                       false);
    EXPECT_EQ(rig.button.PicState2(), nullptr);
    EXPECT_EQ(rig.button.Skin_Cords(), "");
    EXPECT_EQ(rig.button.theme_file_no(), 0);
    EXPECT_TRUE(rig.host.announced.empty());
    EXPECT_EQ(rig.host.refreshes, 0);
    EXPECT_EQ(SubBusy, kFalse);
  }
}

TEST(CtlButtonSkin, ResizenSaveWithoutImagesOnlyRepaints) {
  ButtonRig rig;
  rig.button.SetSkin(nullptr, nullptr, nullptr, "", 0, 0, true);
  rig.ClearRecords();
  rig.button.ResizenSave(true);
  EXPECT_EQ(rig.button.Skin_Cords(), "");
  EXPECT_TRUE(rig.host.announced.empty());
  EXPECT_EQ(rig.host.refreshes, 1);
}

TEST(CtlButtonSkin, CoordinatesAreRewrittenWithTheSizeAndNormalisedMargins) {
  struct Case {
    int width, height;
    const char* cords;
    const char* after;
  };
  const Case cases[] = {
      {2655, 375, "1000,300, 60,60.0,x,12ab,-15,+30", "2655,375,60,60,0,12,-15,30"},
      {2655, 0, "1,1,60,60,60,60,60,60", "1000,300,60,60,60,60,60,60"},
      {0, 375, "1,1,60,60,60,60,60,60", "0,375,60,60,60,60,60,60"},
      {2655, 375, "1000,300,45", "2655,375,45,0,0,0,0,0"},  // missing fields read as 0
      {2655, 375, "", "2655,375,0,0,0,0,0,0"},
      {2655, 375, "1,1,6 0,60.5,61.5,1e3,60,60,99", "2655,375,60,60,62,1,60,60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cords);
    ButtonRig rig(c.width, c.height);
    rig.button.SetSkin(SkinImage(0), SkinImage(0), SkinImage(0), c.cords, 0, 0, true);
    rig.button.ResizenSave(false);
    EXPECT_EQ(rig.button.Skin_Cords(), c.after);
  }
}

TEST(CtlButtonSkin, SaveAnnouncesTheImagesOnly) {
  for (bool save : {true, false}) {
    ButtonRig rig;
    rig.button.SetSkin(SkinImage(0), SkinImage(0), SkinImage(0), "1,1,60,60,60,60,60,60", 0, 0,
                       true);
    rig.ClearRecords();
    rig.button.ResizenSave(save);
    EXPECT_EQ(rig.host.announced, (save ? Names{"PicState1", "PicState2", "PicState3"} : Names{}));
  }
}

TEST(CtlButtonSkin, ResizeRestretchesOnlyOncePropertiesWereRead) {
  for (bool read : {true, false}) {
    SCOPED_TRACE(read);
    ButtonRig rig;
    if (read) rig.button.ReadProperties(PropertyBag());
    rig.button.SetSkin(SkinImage(Rgb(9, 9, 9)), SkinImage(0), SkinImage(0),
                       "1000,300,60,60,60,60,60,60", 0, 0, false);
    const Picture before = rig.button.PicState1();
    rig.host.SetSize(3000, 450);
    const Picture after = rig.button.PicState1();
    if (read) {
      EXPECT_NE(after, before);  // stretched again, from the previous result
      EXPECT_EQ(after->GetBitmap()->Width(), 200);
      EXPECT_EQ(after->GetBitmap()->Height(), 30);
      EXPECT_EQ(rig.button.Skin_Cords(), "3000,450,60,60,60,60,60,60");
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(rig.button.Skin_Cords(), "2655,375,60,60,60,60,60,60");
    }
  }
}

TEST(CtlButtonSkin, BackColorOnALoadedControlRestretchesFromThePreviousResult) {
  ButtonRig rig;
  rig.button.ReadProperties(PropertyBag());
  rig.button.SetBackColor(Rgb(0, 0, 255));
  rig.button.SetSkin(SkinImage(Rgb(9, 9, 9)), SkinImage(0), SkinImage(0),
                     "1000,300,60,60,60,60,60,60", 0, 0, false);
  const Picture before = rig.button.PicState1();
  rig.button.SetBackColor(Rgb(255, 0, 0));
  EXPECT_NE(rig.button.PicState1(), before);
  // The theme's transparent corner was filled at the first stretch; a later stretch starts
  // from that result, so the first colour stays.
  EXPECT_EQ(rig.button.PicState1()->GetBitmap()->GetPixel(0, 0), Rgb(0, 0, 255));
}

TEST(CtlButtonSkin, AFailedStretchIsPassedOnAndLeavesNoFlagSet) {
  ButtonRig rig;
  EXPECT_THROW(
      rig.button.SetSkin(SkinImage(0), nullptr, nullptr, "1000,300,60,60,60,60,60,60", 0, 0, false),
      RuntimeError);
  EXPECT_EQ(SubBusy, kFalse);
}

TEST(CtlButtonSkin, ReachableByName) {
  ButtonRig rig;
  Dispatchable& d = rig.button;
  d.CallByName("setskin",
               {SkinImage(0), SkinImage(0), SkinImage(0), std::string("1000,300,60,60,60,60,60,60"),
                int16_t{3}, int16_t{4}, int16_t{0}});
  EXPECT_EQ(std::get<std::string>(d.GetByName("Skin_Cords")), "2655,375,60,60,60,60,60,60");
  EXPECT_EQ(std::get<int16_t>(d.GetByName("theme_file_no")), 3);
  EXPECT_EQ(std::get<int16_t>(d.GetByName("THEME_NO")), 4);
  try {
    d.CallByName("SetSkin", {int16_t{1}});
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 450);
  }
  try {
    d.GetByName("Nope");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 438);
  }
  try {
    d.CallByName("SetSkin", {std::string("x"), Variant(), Variant(), std::string(), int16_t{0},
                             int16_t{0}, int16_t{0}});
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 13);
  }
}

TEST(CtlButtonSkin, DrawDuringResizenSaveEventsWaitsTheFullTwoSeconds) {
  ButtonRig rig;
  rig.button.SetSkin(SkinImage(0), SkinImage(0), SkinImage(0), "1,1,60,60,60,60,60,60", 0, 0, true);
  rig.rt.clock.step = 10;  // every clock read moves time 10 ms on
  uint32_t waited = 0;
  bool posted = false;
  // A repaint that arrives while ResizenSave lets events run, with its flag set.
  rig.rt.pump.on_pass = [&] {
    if (posted || !IsSet(SubBusy)) return;
    posted = true;
    rig.rt.pump.Post([&] {
      const uint32_t start = rig.rt.clock.now;
      rig.button.Draw(false, 1);
      waited = rig.rt.clock.now - start;
    });
  };
  rig.button.ResizenSave(false);
  EXPECT_TRUE(posted);
  EXPECT_GE(waited, 2000u);
  EXPECT_LT(waited, 2100u);
  EXPECT_EQ(SubBusy, kFalse);
}

}  // namespace
}  // namespace qm::testing
