#include "theme/stretch.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/memory/memory_runtime.h"
#include "theme/pixels.h"

namespace qm {
namespace {

constexpr Color kSentinel = Rgb(1, 2, 3);

// Every pixel names its own position, and none is a key colour.
Bitmap Coded(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Rgb(x * 7 + 1, y * 11 + 1, 100));
  return b;
}

class PaintSkinTest : public ::testing::Test {
 protected:
  void TearDown() override { SubBusy = kFalse; }
  mem::TestRuntime rt;
};

TEST_F(PaintSkinTest, WorkedExampleDrawsEveryPieceFromItsRectangle) {
  Picture pic = PictureObject::FromBitmap(Coded(30, 20));
  ASSERT_EQ(pic->WidthHimetric(), 794);
  ASSERT_EQ(pic->HeightHimetric(), 529);
  int32_t mx = 60, my = 60, w = 2655, h = 375;
  Bitmap target(180, 30, kSentinel);
  PaintSkin(pic, target, mx, my, w, h, kFalse, Rgb(9, 9, 9));
  EXPECT_EQ(mx, 60);
  EXPECT_EQ(my, 60);
  EXPECT_EQ(w, 2655);
  EXPECT_EQ(h, 375);

  // The pieces in pixels, destination from source, drawn in this order.
  struct Rect {
    int x, y, w, h;
  };
  const std::pair<Rect, Rect> pieces[] = {
      {{0, 0, 4, 4}, {0, 0, 4, 4}},      {{173, 0, 4, 4}, {26, 0, 4, 4}},
      {{0, 21, 4, 4}, {0, 16, 4, 4}},    {{173, 21, 4, 4}, {26, 16, 4, 4}},
      {{4, 0, 169, 4}, {4, 0, 22, 4}},   {{4, 21, 169, 4}, {4, 16, 22, 4}},
      {{0, 4, 4, 17}, {0, 4, 4, 12}},    {{173, 4, 4, 17}, {26, 4, 4, 12}},
      {{4, 4, 169, 17}, {4, 4, 22, 12}},
  };
  Bitmap expected(180, 30, kSentinel);
  Bitmap work(177, 25, Rgb(9, 9, 9));
  for (const auto& [d, s] : pieces)
    TransparentBlt(work, d.x, d.y, d.w, d.h, pic->GetBitmap().get(), s.x, s.y, s.w, s.h, kMagenta);
  TransparentBlt(expected, 0, 0, 177, 25, &work, 0, 0, 177, 25, kMagenta);
  EXPECT_EQ(target, expected);
  EXPECT_FALSE(IsSet(SubBusy));

  // The pixel-wise path covers the same 177 x 25 pixels, and only those.
  Bitmap smooth(180, 30, kSentinel);
  PaintSkin(pic, smooth, mx, my, w, h, kTrue, Rgb(9, 9, 9));
  EXPECT_TRUE(IsSet(SubBusy));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 180; ++x)
      ASSERT_EQ(smooth.GetPixel(x, y) == kSentinel, x >= 177 || y >= 25) << x << "," << y;
  EXPECT_EQ(smooth.GetPixel(0, 0), Rgb(1, 1, 100));  // corners are copied 1:1
  EXPECT_EQ(smooth.GetPixel(176, 24), Rgb(204, 210, 100));
}

TEST_F(PaintSkinTest, CorrectionsComeBackToTheCaller) {
  struct Case {
    int src_w, src_h;
    int32_t mx, my, w, h;
    int32_t want_mx, want_my, want_w, want_h;
  } cases[] = {
      {10, 10, 75, 75, 150, 150, 59, 59, 150, 150},  // margins shrink to 4 px
      {40, 40, 0, 45, 600, 600, 60, 60, 600, 600},   // only MarginX is tested
      {10, 10, 0, 45, 600, 600, 59, 59, 600, 600},   // ... then shrink as usual
      {30, 20, 60, 60, 0, 500, 60, 60, 1000, 300},   // only TargetWidth is tested
      {30, 20, 60, 60, 900, -5, 60, 60, 900, -5},
      {30, 20, 2000000000, 60, 900, 300, 179, 60, 900, 300},  // far too wide, in one go
  };
  for (const Case& c : cases) {
    Picture pic = PictureObject::FromBitmap(Coded(c.src_w, c.src_h));
    int32_t mx = c.mx, my = c.my, w = c.w, h = c.h;
    Bitmap target(80, 50, kSentinel);
    PaintSkin(pic, target, mx, my, w, h, kFalse, Rgb(9, 9, 9));
    EXPECT_EQ(mx, c.want_mx) << c.mx;
    EXPECT_EQ(my, c.want_my) << c.my;
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
  }
}

TEST_F(PaintSkinTest, DrawsTheCorrectedSizeInTheScreensPixels) {
  // 1000 x 300 twips: 67 x 20 pixels at 15 twips per pixel, 100 x 30 at 10.
  for (int tpp : {15, 10}) {
    rt.screen.x = rt.screen.y = tpp;
    Picture pic = PictureObject::FromBitmap(Coded(30, 20));
    int32_t mx = 60, my = 60, w = 0, h = 500;
    Bitmap target(120, 40, kSentinel);
    PaintSkin(pic, target, mx, my, w, h, kTrue, Rgb(9, 9, 9));
    const int want_w = tpp == 15 ? 67 : 100, want_h = tpp == 15 ? 20 : 30;
    EXPECT_NE(target.GetPixel(want_w - 1, want_h - 1), kSentinel) << tpp;
    EXPECT_EQ(target.GetPixel(want_w, 0), kSentinel) << tpp;
    EXPECT_EQ(target.GetPixel(0, want_h), kSentinel) << tpp;
  }
}

TEST_F(PaintSkinTest, PixelSizesRoundHalvesToEven) {
  // At 10 twips per pixel 1005 twips are 100.5 pixels: 100, the even neighbour; 1015 are 102.
  rt.screen.x = rt.screen.y = 10;
  const struct {
    int32_t w, h;
    int want_w, want_h;
  } cases[] = {{1005, 305, 100, 30}, {1015, 315, 102, 32}, {1025, 295, 102, 30}};
  for (const auto& c : cases) {
    for (Bool16 smooth : {kFalse, kTrue}) {
      Picture pic = PictureObject::FromBitmap(Coded(30, 20));
      int32_t mx = 60, my = 60, w = c.w, h = c.h;
      Bitmap target(120, 40, kSentinel);
      PaintSkin(pic, target, mx, my, w, h, smooth, Rgb(9, 9, 9));
      EXPECT_NE(target.GetPixel(c.want_w - 1, c.want_h - 1), kSentinel) << c.w << " " << smooth;
      EXPECT_EQ(target.GetPixel(c.want_w, 0), kSentinel) << c.w << " " << smooth;
      EXPECT_EQ(target.GetPixel(0, c.want_h), kSentinel) << c.h << " " << smooth;
    }
  }
}

TEST_F(PaintSkinTest, SameSizePixelWiseCopyIsExactAndLeavesOutTheKey) {
  // A 6 x 4 image with magenta corners (its key) and one magenta pixel inside.
  Bitmap img = Coded(6, 4);
  for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {0, 3}, {5, 3}, {2, 2}})
    img.SetPixel(x, y, kMagenta);
  Picture pic = PictureObject::FromBitmap(img);
  int32_t mx = 15, my = 15, w = 90, h = 60;
  Bitmap target(6, 4, kSentinel);
  PaintSkin(pic, target, mx, my, w, h, kTrue, Rgb(9, 9, 9));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const Color want = img.GetPixel(x, y) == kMagenta ? kSentinel : img.GetPixel(x, y);
      EXPECT_EQ(target.GetPixel(x, y), want) << x << "," << y;
    }
}

TEST_F(PaintSkinTest, FastPathShowsTheResolvedFillUnderTheKey) {
  Bitmap img = Coded(6, 4);
  img.SetPixel(0, 0, Rgb(255, 149, 255));  // the first key colour
  img.SetPixel(3, 2, Rgb(255, 149, 255));
  Picture pic = PictureObject::FromBitmap(img);
  int32_t mx = 15, my = 15, w = 90, h = 60;
  Bitmap target(6, 4, kSentinel);
  PaintSkin(pic, target, mx, my, w, h, kFalse, kSysButtonFace);
  EXPECT_EQ(target.GetPixel(0, 0), Rgb(240, 240, 240));
  EXPECT_EQ(target.GetPixel(3, 2), Rgb(240, 240, 240));
  EXPECT_EQ(target.GetPixel(1, 1), img.GetPixel(1, 1));
}

TEST_F(PaintSkinTest, PicturesWithoutPixels) {
  int32_t mx = 60, my = 60, w = 90, h = 60;
  Bitmap target(6, 4, kSentinel);
  // No picture at all: an error before anything happens.
  EXPECT_THROW(PaintSkin(nullptr, target, mx, my, w, h, kTrue, Rgb(9, 9, 9)), RuntimeError);
  EXPECT_EQ(target, Bitmap(6, 4, kSentinel));
  EXPECT_FALSE(IsSet(SubBusy));
  // Not a bitmap: only the fill arrives (the key of a missing source is magenta).
  Picture icon = PictureObject::Other(PictureType::kIcon, 794, 529);
  PaintSkin(icon, target, mx, my, w, h, kFalse, Rgb(9, 9, 9));
  EXPECT_EQ(target, Bitmap(6, 4, Rgb(9, 9, 9)));
  Bitmap kept(6, 4, kSentinel);
  PaintSkin(icon, kept, mx, my, w, h, kFalse, kMagenta);
  EXPECT_EQ(kept, Bitmap(6, 4, kSentinel));
}

TEST_F(PaintSkinTest, PixelCountsBeyondSixteenBitsOverflowOnThePixelWisePathOnly) {
  Picture pic = PictureObject::FromBitmap(Coded(30, 20));
  int32_t mx = 60, my = 60, w = 600000, h = 300;  // 40000 pixels wide
  Bitmap target(10, 10, kSentinel);
  try {
    PaintSkin(pic, target, mx, my, w, h, kTrue, Rgb(9, 9, 9));
    ADD_FAILURE() << "no overflow";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 6);
  }
  EXPECT_EQ(target, Bitmap(10, 10, kSentinel));
  EXPECT_NO_THROW(PaintSkin(pic, target, mx, my, w, h, kFalse, Rgb(9, 9, 9)));
  w = 2147483647;  // 143 million pixels still fit in 32 bits
  EXPECT_NO_THROW(PaintSkin(pic, target, mx, my, w, h, kFalse, Rgb(9, 9, 9)));
  rt.screen.x = 0;  // a screen without size: every pixel count is out of range
  EXPECT_THROW(PaintSkin(pic, target, mx, my, w, h, kFalse, Rgb(9, 9, 9)), RuntimeError);
}

}  // namespace
}  // namespace qm
