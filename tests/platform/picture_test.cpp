#include "platform/picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

Bitmap Checker(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Rgb(x * 40, y * 60, (x + y) % 2 ? 255 : 0));
  return b;
}

TEST(Picture, SizesInHimetricAndTwips) {
  const struct {
    int pixels;
    int32_t himetric;
  } cases[] = {{30, 794}, {20, 529}, {177, 4683}, {25, 661}, {12, 318}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(HimetricFromPixels(c.pixels), c.himetric) << c.pixels;
  EXPECT_EQ(TwipsFromHimetric(794), 450);
  EXPECT_EQ(TwipsFromHimetric(529), 299);
  const Picture p = PictureObject::FromBitmap(Bitmap(30, 20));
  EXPECT_EQ(p->Type(), PictureType::kBitmap);
  EXPECT_NE(p->Handle(), 0u);
  EXPECT_EQ(p->WidthHimetric(), 794);
  EXPECT_EQ(PictureObject::Empty()->Handle(), 0u);
}

// Fill writes whole groups of pixels at a time: every size up to a few groups must come out
// whole, and nothing past the bitmap's own pixels may change (here a view of a larger buffer
// with guard pixels behind it).
TEST(Bitmap, FillCoversEveryPixelAndNothingBeyond) {
  constexpr uint32_t kGuard = 0xDEADBEEFu;
  for (int w = 0; w <= 13; ++w) {
    for (int h = 0; h <= 3; ++h) {
      std::vector<uint32_t> buffer(static_cast<size_t>(w) * h + 9, kGuard);
      Bitmap view(w, h, buffer.data(), nullptr);
      view.Fill(Rgb(1, 2, 3));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(view.GetPixel(x, y), Rgb(1, 2, 3)) << w << "x" << h << " at " << x << "," << y;
      for (size_t i = static_cast<size_t>(w) * h; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kGuard) << w << "x" << h << ": written past the end at " << i;
    }
  }
}

TEST(Picture, BmpRoundTripIgnoresTrailingBytes) {
  const Bitmap original = Checker(5, 3);  // odd width: rows are padded
  std::vector<uint8_t> bytes = EncodeBmp24(original);
  bytes.insert(bytes.end(), {'B', 'M', 1, 2, 3});
  const DecodedPicture d = DecodePicture(bytes);
  ASSERT_TRUE(d.picture) << d.error;
  EXPECT_EQ(*d.picture->GetBitmap(), original);
}

TEST(Picture, DamagedImagesAreRefusedWithADescription) {
  std::vector<uint8_t> good = EncodeBmp24(Checker(4, 4));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 30);
  std::vector<uint8_t> huge = good;
  huge[18] = 0xFF;  // width 0x00FFxxxx: far beyond any picture of ours
  huge[19] = 0xFF;
  huge[20] = 0x7F;
  // Thirteen bytes of GIF header claiming 8000 x 8000 pixels.
  const std::vector<uint8_t> gif_claim = {'G',  'I',  'F',  '8', '9', 'a', 0x40,
                                          0x1F, 0x40, 0x1F, 0,   0,   0};
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {'B'}, {'B', 'M'}, truncated, huge, gif_claim, std::vector<uint8_t>(100, 0x42)};
  for (const auto& bytes : cases) {
    const DecodedPicture d = DecodePicture(bytes);
    EXPECT_FALSE(d.picture) << bytes.size();
    EXPECT_EQ(d.error, "Invalid picture");
  }
}

}  // namespace
}  // namespace qm
