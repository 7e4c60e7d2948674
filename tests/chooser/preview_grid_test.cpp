/*
 * Checks the chooser page ShtStyles: how it lays out the styles of a theme file as a grid of
 * previews, how mouse events on its three box arrays change which look is in front and apply a
 * style, and how later loads rebuild the grid. A style is three consecutive images of the file,
 * shown in the kState1, kState2 and kState3 boxes of one item. Hovering brings kState2 to the
 * front and pressing brings kState3. The fixture writes theme files, types the folder into the
 * path box and picks a file. FakeControl records the SetSkin call that a left press sends to each
 * selected control.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/chooser/chooser_fixture.h"
#include "theme/theme_file.h"

namespace qm::chooser_test {
namespace {

// The three box arrays in order: box k of each shows image 3k+1, 3k+2 and 3k+3 of the file.
constexpr BoxArray kAll[3] = {BoxArray::kState1, BoxArray::kState2, BoxArray::kState3};

// The expected sizes are in twips and are taken after the last file in loads is shown.
struct GridCase {
  std::vector<int> loads;  // styles of each file loaded, in order
  int content_height;
  int scroll_max;
};

class GridGeometry : public ChooserTest, public ::testing::WithParamInterface<GridCase> {};

// Items run four to a row, 1385 twips apart across and 350 down, from 120,120. For example, item 5
// is in column 1, row 1: left 1505, top 470.
TEST_P(GridGeometry, ItemsFourToARowAndContentSizedOnlyWhenARowStarts) {
  const GridCase& c = GetParam();
  const std::string folder = Folder("themes");
  for (size_t i = 0; i < c.loads.size(); ++i) {
    WriteTheme(folder, "t" + std::to_string(i) + ".tsn", c.loads[i], static_cast<int>(i));
  }
  // Each Show rebuilds the grid for that file, so only the last file's styles are checked below.
  // The earlier files only set the sizes the later builds may keep.
  for (size_t i = 0; i < c.loads.size(); ++i) Show(folder, "t" + std::to_string(i) + ".tsn");

  const int styles = c.loads.back();
  ASSERT_EQ(page.ItemCount(), styles);
  for (int k = 0; k < styles; ++k) {
    SCOPED_TRACE(k);
    for (BoxArray a : kAll) {
      const PreviewBox& b = page.Box(a, k);
      EXPECT_EQ(b.left, 120 + (k % 4) * 1385);
      EXPECT_EQ(b.top, 120 + (k / 4) * 350);
      EXPECT_EQ(b.width, 1335);
      EXPECT_EQ(b.height, 300);
      EXPECT_TRUE(b.visible);
      EXPECT_EQ(b.back_color, page.BackColor());
      ASSERT_NE(b.picture, nullptr);
    }
    EXPECT_EQ(page.Box(BoxArray::kState1, k).tag, std::to_string(3 * k + 1));
    EXPECT_EQ(page.Front(k), BoxArray::kState1);
    // Each box shows its own image of the file loaded last.
    const int seed = static_cast<int>(c.loads.size()) - 1;
    // The seed matches the file's load index, because WriteTheme was given i. Point 44,10 lies
    // inside an 89 x 20 pixel preview.
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(page.Box(kAll[s], k).picture->GetBitmap()->GetPixel(44, 10),
                ImageColor(3 * k + 1 + s, seed));
    }
  }
  EXPECT_EQ(page.ContentHeight(), c.content_height);
  EXPECT_EQ(page.ScrollMax(), c.scroll_max);
  EXPECT_TRUE(page.ViewportVisible());
  EXPECT_TRUE(page.FileListEnabled());
}

// In the two-file cases, a last file with only one row keeps the content height and scroll maximum
// of the build before. After 36 styles, a 4-style file still reports 3370 and 285.
INSTANTIATE_TEST_SUITE_P(
    Chooser, GridGeometry,
    ::testing::Values(GridCase{{5}, 3135, 0},        // second row fits the viewport
                      GridCase{{36}, 3370, 285},     // ninth row reaches below it
                      GridCase{{2}, 3075, 0},        // one row: the layout's sizes stay
                      GridCase{{36, 4}, 3370, 285},  // one row: the previous build's sizes stay
                      GridCase{{20, 3}, 3135, 0}));  // fewer items than before

// Text, Int and Pic unpack SetSkin arguments by their type; std::get throws
// std::bad_variant_access if an argument holds another type.
class PreviewGrid : public ChooserTest {
 protected:
  // Shows a file of `styles` styles whose image n has the margins `margins(n)`.
  void ShowFile(int images, std::function<Margins(int)> margins = nullptr) {
    // Every call writes and shows the same a.tsn in the same folder; the argument counts images,
    // not styles.
    const std::string folder = Folder("themes");
    WriteFile(folder, "a.tsn", ThemeBytes(images, margins));
    Show(folder, "a.tsn");
    ASSERT_GT(page.ItemCount(), 0);
  }
  static std::string Text(const Variant& v) { return std::get<std::string>(v); }
  static int16_t Int(const Variant& v) { return std::get<int16_t>(v); }
  static Picture Pic(const Variant& v) { return std::get<Picture>(v); }
};

TEST_F(PreviewGrid, LeftPressAppliesTheStyleWithItsMarginsInTwips) {
  // Margins are given as vertical then horizontal pixels: images 7 and 8 get 4 x 6, image 9 gets 5
  // x 7.
  ShowFile(9, [](int n) { return n == 9 ? Margins{5, 7} : Margins{4, 6}; });
  FakeControl control;
  page.SetSelectedControls({&control});
  // The arguments are the box array, the item and the mouse button: 1 is the left button, and the
  // right-press test uses 2.
  page.State_MouseDown(BoxArray::kState1, 2, 1);

  ASSERT_EQ(control.calls.size(), 1u);
  const auto& call = control.calls[0];
  EXPECT_EQ(call.name, "SetSkin");
  ASSERT_EQ(call.args.size(), 7u);
  // ThemePictures is indexed by image number, so style 2 sends images 7, 8 and 9.
  EXPECT_EQ(Pic(call.args[0]), page.ThemePictures()[7]);
  EXPECT_EQ(Pic(call.args[1]), page.ThemePictures()[8]);
  EXPECT_EQ(Pic(call.args[2]), page.ThemePictures()[9]);
  // Each image contributes a horizontal and a vertical margin at 15 twips per pixel: 6 and 4
  // pixels give 90,60 twice, and 7 and 5 pixels give 105,75.
  EXPECT_EQ(Text(call.args[3]), "1000,300,90,60,90,60,105,75");
  EXPECT_EQ(Int(call.args[4]), 0);  // the file's list index
  EXPECT_EQ(Int(call.args[5]), 2);  // the style
  EXPECT_EQ(Int(call.args[6]), 0);  // not the control's own call
  // The press leaves the pressed box in front; releasing on that box brings the normal one back.
  EXPECT_EQ(page.Front(2), BoxArray::kState3);
  page.State_MouseUp(BoxArray::kState3, 2);
  EXPECT_EQ(page.Front(2), BoxArray::kState1);
}

TEST_F(PreviewGrid, PressHandsOnTheListIndexOfTheShownFile) {
  const std::string folder = Folder("themes");
  WriteTheme(folder, "a.tsn", 2);
  WriteTheme(folder, "b.tsn", 4, 1);
  WriteTheme(folder, "c.tsn", 3, 2);
  page.Text1_KeyUp(folder);
  // The index is the file's place in the listing: c.tsn is third, so 2, and b.tsn second, so 1. It
  // follows the file picked last, not the order of picking.
  for (const auto& [name, index] : {std::pair<std::string, int16_t>{"c.tsn", 2}, {"b.tsn", 1}}) {
    SCOPED_TRACE(name);
    Pick(name);
    FakeControl control;
    page.SetSelectedControls({&control});
    page.State_MouseDown(BoxArray::kState1, 1, 1);
    ASSERT_EQ(control.calls.size(), 1u);
    EXPECT_EQ(Int(control.calls[0].args[4]), index);
    EXPECT_EQ(Int(control.calls[0].args[5]), 1);
  }
}

// A 12 x 8 image whose border ring (mx columns left and right, my rows top and bottom) is
// `border` and whose middle is `middle`.
std::vector<uint8_t> RingBmp(int mx, int my, Color border, Color middle) {
  // The ring is drawn in pixels of a 12 x 8 image before the image is encoded as a 24-bit BMP.
  Bitmap b(12, 8, border);
  for (int y = my; y < 8 - my; ++y)
    for (int x = mx; x < 12 - mx; ++x) b.SetPixel(x, y, middle);
  return EncodeBmp24(b);
}

TEST_F(PreviewGrid, PreviewsKeepEachImagesBorderAtTheItemsSize) {
  // One style; each image has its own margins, none square (horizontal x vertical pixels):
  // 3 x 2, 1 x 3, 4 x 1.
  struct Look {
    int mx, my;
    Color border, middle;
  };
  const Look looks[3] = {{3, 2, Rgb(20, 40, 60), Rgb(200, 210, 220)},
                         {1, 3, Rgb(30, 90, 30), Rgb(170, 230, 170)},
                         {4, 1, Rgb(90, 20, 20), Rgb(240, 190, 160)}};
  // The file is built as ThemeBytes does: 12 zero bytes, then per image an 8-byte prefix with the
  // vertical margin in its first byte and the horizontal margin in its fifth, followed by the BMP.
  std::vector<uint8_t> file(12, 0);
  for (const Look& l : looks) {
    const uint8_t prefix[8] = {static_cast<uint8_t>(l.my), 0, 0, 0,
                               static_cast<uint8_t>(l.mx), 0, 0, 0};
    file.insert(file.end(), prefix, prefix + 8);
    const std::vector<uint8_t> bmp = RingBmp(l.mx, l.my, l.border, l.middle);
    file.insert(file.end(), bmp.begin(), bmp.end());
  }
  const std::string folder = Folder("themes");
  WriteFile(folder, "ring.tsn", file);
  Show(folder, "ring.tsn");
  ASSERT_EQ(page.ItemCount(), 1);
  // An item is 1335 x 300 twips: 89 x 20 pixels.
  constexpr int w = 89, h = 20;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    const Look& l = looks[k];
    const Picture& p = page.Box(kAll[k], 0).picture;
    ASSERT_TRUE(p && p->GetBitmap());
    const Bitmap& image = *p->GetBitmap();
    ASSERT_EQ(image.Width(), w);
    ASSERT_EQ(image.Height(), h);
    // For the normal look (mx 3, w 89), border is expected in columns 0, 2, 44, 86 and 88 of the
    // border rows. The middle spans columns 3 to 85, the last one being w - mx - 1.
    for (int x : {0, l.mx - 1, w / 2, w - l.mx, w - 1}) {
      for (int y : {0, l.my - 1, h - l.my, h - 1}) {
        EXPECT_EQ(image.GetPixel(x, y), l.border) << "row " << y << ", column " << x;
      }
    }
    for (int x : {0, l.mx - 1, w - l.mx, w - 1}) {
      EXPECT_EQ(image.GetPixel(x, h / 2), l.border) << "column " << x;
    }
    for (int x : {l.mx, w / 2, w - l.mx - 1}) {
      for (int y : {l.my, h / 2, h - l.my - 1}) {
        EXPECT_EQ(image.GetPixel(x, y), l.middle) << "row " << y << ", column " << x;
      }
    }
  }
}

TEST_F(PreviewGrid, WhereThePageColourIsTheKeyTransparentPixelsShowTheCanvasColour) {
  // The stretcher leaves its fill out when the fill is the key colour itself, so the canvas's
  // own background (the button face, cleared before each image) shows through the image's
  // transparent pixels; elsewhere the image's own colour.
  const Color body = Rgb(10, 120, 30);
  Bitmap image(12, 8, body);
  image.SetPixel(0, 0, Rgb(255, 0, 255));  // magenta in the corner: the key
  const std::vector<uint8_t> bmp = EncodeBmp24(image);
  std::vector<uint8_t> file(12, 0);
  for (int k = 0; k < 3; ++k) {
    const uint8_t prefix[8] = {2, 0, 0, 0, 2, 0, 0, 0};
    file.insert(file.end(), prefix, prefix + 8);
    file.insert(file.end(), bmp.begin(), bmp.end());
  }
  const std::string folder = Folder("themes");
  WriteFile(folder, "keyed.tsn", file);
  // The page colour is set to the key colour before the file is shown, because the previews are
  // built when the file is picked.
  page.SetBackColor(Rgb(255, 0, 255));
  Show(folder, "keyed.tsn");
  ASSERT_EQ(page.ItemCount(), 1);
  const Color canvas = ResolveColor(kSysButtonFace);
  // The button face must differ from magenta, or the corner check below could not tell the canvas
  // from the key.
  ASSERT_NE(canvas, Rgb(255, 0, 255));
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    const Picture& p = page.Box(kAll[k], 0).picture;
    ASSERT_TRUE(p && p->GetBitmap());
    // Only the keyed corner shows the canvas; its neighbour and the middle keep the image's body
    // colour.
    EXPECT_EQ(p->GetBitmap()->GetPixel(0, 0), canvas);
    EXPECT_EQ(p->GetBitmap()->GetPixel(1, 0), body);
    EXPECT_EQ(p->GetBitmap()->GetPixel(44, 10), body);
  }
}

TEST_F(PreviewGrid, EverySelectedControlGetsTheSameStyle) {
  ShowFile(30);
  FakeControl first, second;
  page.SetSelectedControls({&first, &second});
  // Item 6 is style 6, whose first image is 3 * 6 + 1 = 19. Both controls get the same arguments,
  // including the page's ListIndex.
  page.State_MouseDown(BoxArray::kState1, 6, 1);
  for (FakeControl* c : {&first, &second}) {
    ASSERT_EQ(c->calls.size(), 1u);
    EXPECT_EQ(Int(c->calls[0].args[4]), page.ListIndex());
    EXPECT_EQ(Int(c->calls[0].args[5]), 6);
    EXPECT_EQ(Pic(c->calls[0].args[0]), page.ThemePictures()[19]);
  }
}

TEST_F(PreviewGrid, RightPressShowsThePressedLookAndAppliesNothing) {
  ShowFile(6);
  FakeControl control;
  page.SetSelectedControls({&control});
  // Button 2 brings the pressed look forward, as a left press does, but sends no SetSkin.
  page.State_MouseDown(BoxArray::kState1, 1, 2);
  EXPECT_EQ(page.Front(1), BoxArray::kState3);
  EXPECT_TRUE(control.calls.empty());
  page.State_MouseUp(BoxArray::kState3, 1);
  EXPECT_EQ(page.Front(1), BoxArray::kState1);
}

TEST_F(PreviewGrid, HoverBringsTheHotBoxAndPressingItAppliesTheSameStyle) {
  ShowFile(12);
  FakeControl control;
  page.SetSelectedControls({&control});
  // Hovering over an item's normal box brings its hot box forward and remembers the item in
  // LastHoverItem. Hovering over another item puts the remembered one back to normal.
  page.State_MouseMove(BoxArray::kState1, 1);
  EXPECT_EQ(page.Front(1), BoxArray::kState2);
  page.State_MouseMove(BoxArray::kState1, 2);  // onto another item: item 1 back to normal
  EXPECT_EQ(page.Front(1), BoxArray::kState1);
  EXPECT_EQ(page.Front(2), BoxArray::kState2);
  EXPECT_EQ(page.LastHoverItem(), 2);
  page.State_MouseMove(BoxArray::kState2, 3);  // the hot box has no hover handling
  EXPECT_EQ(page.Front(3), BoxArray::kState1);

  // Pressing the hot box applies the same style as the normal box: item 2 sends image 7 first.
  page.State_MouseDown(BoxArray::kState2, 2, 1);
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(Int(control.calls[0].args[5]), 2);
  EXPECT_EQ(Pic(control.calls[0].args[0]), page.ThemePictures()[7]);
}

TEST_F(PreviewGrid, HoverAfterASmallerRebuildSkipsTheVanishedItem) {
  const std::string folder = Folder("themes");
  WriteTheme(folder, "big.tsn", 12);
  WriteTheme(folder, "small.tsn", 2);
  Show(folder, "big.tsn");
  // Item 10 is remembered as hovered; the 2-style file then removes it from the grid.
  page.State_MouseMove(BoxArray::kState1, 10);
  Pick("small.tsn");
  ASSERT_EQ(page.ItemCount(), 2);
  // The next hover over a pressed box works on item 1 alone, and the vanished item 10 is passed
  // over without failing.
  page.State_MouseMove(BoxArray::kState3, 1);
  EXPECT_EQ(page.LastHoverItem(), 1);
  EXPECT_EQ(page.Front(1), BoxArray::kState2);
}

TEST_F(PreviewGrid, IncompleteLastStyleUsesItsNormalImageForTheMissingLooks) {
  // Seven images make two full styles and one single image, so the third item has only image 7,
  // whose margins are 7 x 5 pixels.
  ShowFile(7, [](int n) { return n == 7 ? Margins{5, 7} : Margins{2, 3}; });
  ASSERT_EQ(page.ItemCount(), 3);
  const Bitmap& normal = *page.Box(BoxArray::kState1, 2).picture->GetBitmap();
  EXPECT_EQ(*page.Box(BoxArray::kState2, 2).picture->GetBitmap(), normal);
  EXPECT_EQ(*page.Box(BoxArray::kState3, 2).picture->GetBitmap(), normal);
  EXPECT_TRUE(page.ViewportVisible());
  EXPECT_TRUE(page.FileListEnabled());

  FakeControl control;
  page.SetSelectedControls({&control});
  page.State_MouseDown(BoxArray::kState1, 2, 1);
  ASSERT_EQ(control.calls.size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Pic(control.calls[0].args[i]), page.ThemePictures()[7]);
  // All three pairs come from image 7: 7 and 5 pixels at 15 twips each give 105,75.
  EXPECT_EQ(Text(control.calls[0].args[3]), "1000,300,105,75,105,75,105,75");
}

// A control given a style holds its pictures, and a view may still hold a preview, while
// the next files are loaded into images of the same size: what they hold keeps its pixels.
TEST_F(PreviewGrid, PicturesHandedOutKeepTheirPixelsThroughLaterLoads) {
  const std::string folder = Folder("themes");
  for (int seed = 0; seed < 3; ++seed)
    WriteTheme(folder, "t" + std::to_string(seed) + ".tsn", 6, seed);
  Show(folder, "t0.tsn");
  FakeControl control;
  page.SetSelectedControls({&control});
  // Item 1 of t0 sends images 4, 5 and 6 with seed 0. Picking t1 and t2 then loads images of the
  // same 12 x 8 size.
  page.State_MouseDown(BoxArray::kState1, 1, 1);
  ASSERT_EQ(control.calls.size(), 1u);
  const Picture preview = page.Box(BoxArray::kState2, 1).picture;
  Pick("t1.tsn");
  Pick("t2.tsn");

  // Every pixel of each picture the control received still has its seed-0 colour.
  for (int i = 0; i < 3; ++i) {
    const Bitmap& image = *Pic(control.calls[0].args[i])->GetBitmap();
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        ASSERT_EQ(image.GetPixel(x, y), ImageColor(4 + i, 0)) << i << " at " << x << "," << y;
  }
  // The preview picture taken before the loads keeps its seed-0 colour, while the box now shows
  // seed 2.
  EXPECT_EQ(preview->GetBitmap()->GetPixel(44, 10), ImageColor(5, 0));
  EXPECT_EQ(page.Box(BoxArray::kState2, 1).picture->GetBitmap()->GetPixel(44, 10),
            ImageColor(5, 2));
}

TEST_F(PreviewGrid, PressAfterALoadWithoutImagesAppliesNothing) {
  const std::string folder = Folder("themes");
  WriteTheme(folder, "a.tsn", 3);
  WriteFile(folder, "b.tsn", std::vector<uint8_t>(40, 0));  // too short to hold a record
  Show(folder, "a.tsn");
  Pick("b.tsn");
  // The failed load leaves the three old boxes, but a press on them applies nothing and only
  // brings the pressed look forward.
  ASSERT_EQ(page.ItemCount(), 3);  // the old items stay
  FakeControl control;
  page.SetSelectedControls({&control});
  page.State_MouseDown(BoxArray::kState1, 1, 1);
  EXPECT_TRUE(control.calls.empty());
  EXPECT_EQ(page.Front(1), BoxArray::kState3);
}

TEST_F(PreviewGrid, ScrollBarMovesTheContent) {
  // 108 images make 36 styles, nine rows, which gives a scroll maximum of 285 as in the grid
  // cases.
  ShowFile(3 * 36);
  page.VScroll1_Change(285);
  // The content top is the negative of the scroll value.
  EXPECT_EQ(page.ContentTop(), -285);
  page.VScroll1_Change(0);
  EXPECT_EQ(page.ContentTop(), 0);
}

TEST_F(PreviewGrid, ABuildThatLowersTheScrollMaximumBringsTheContentBack) {
  const std::string folder = Folder("themes");
  WriteTheme(folder, "a.tsn", 36);
  WriteTheme(folder, "b.tsn", 5, 1);
  Show(folder, "a.tsn");
  page.VScroll1_Change(285);
  Pick("b.tsn");
  // Rebuilding with a scroll maximum of 0 resets the scroll value and moves the content back to
  // the top.
  ASSERT_EQ(page.ScrollMax(), 0);
  EXPECT_EQ(page.ScrollValue(), 0);
  EXPECT_EQ(page.ContentTop(), 0);
}

TEST(SkinCoordinates, SixMarginsAfterThePlaceholderSize) {
  // The placeholder size 1000,300 comes first, then the six margins in the order they were passed.
  EXPECT_EQ(SkinCoordinates(90, 60, 90, 60, 105, 75), "1000,300,90,60,90,60,105,75");
  EXPECT_EQ(SkinCoordinates(0, 0, 0, 0, 0, 3825), "1000,300,0,0,0,0,0,3825");
}

}  // namespace
}  // namespace qm::chooser_test
