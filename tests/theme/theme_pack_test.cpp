/*
 * Tests for PackTheme, which lays images and their two margins out as a theme file. Each packed
 * file is read back with ThemeScanner, the same scan the loader uses. The tests check that the
 * reader finds each image's bytes and margins unchanged. They also check that inputs the scan
 * could not split back apart are refused with an error naming the image. Last, they check that
 * nudging clears stray "BM" pairs by changing single pixel bytes.
 */
#include "theme/theme_pack.h"

#include <gtest/gtest.h>

#include "platform/picture.h"
#include "theme/theme_file.h"

namespace qm {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Bmp(int w, int h, Color c = Rgb(10, 200, 30)) { return EncodeBmp24(Bitmap(w, h, c)); }

// Where the pack put each image, read back the way Quillmar reads it.
std::vector<ThemeRecord> Scan(const Bytes& file) {
  std::vector<ThemeRecord> out;
  ThemeScanner scanner(file);
  ThemeRecord r;
  while (scanner.Next(r)) out.push_back(r);
  return out;
}

TEST(PackTheme, ReadsBackRecordForRecord) {
  // Margins 1 and 255 are the two ends of the accepted range; 0 and 256 are refused below.
  std::vector<PackImage> images = {{"a", Bmp(3, 2), 1, 0}, {"b", Bmp(5, 5), 255, 255}};
  const PackResult r = PackTheme(images, false);
  ASSERT_TRUE(r.ok) << r.error;
  const auto recs = Scan(r.file);
  ASSERT_EQ(recs.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Without nudging, the packed image must be byte for byte the input bitmap.
    EXPECT_EQ(Bytes(r.file.begin() + recs[i].image_offset,
                    r.file.begin() + recs[i].image_offset + recs[i].image_size),
              images[i].bmp);
    EXPECT_EQ(recs[i].vertical_margin, images[i].vertical_margin);
    EXPECT_EQ(recs[i].horizontal_margin, images[i].horizontal_margin);
  }
  // One small image: padded up to the 100 bytes below which a file is not read at all.
  const PackResult one = PackTheme({{"c", Bmp(1, 1), 2, 2}}, false);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.file.size(), 100u);
  EXPECT_EQ(Scan(one.file).size(), 1u);
}

TEST(PackTheme, RefusesWhatTheReaderCouldNotFindBack) {
  Bytes pair_in_pixels = Bmp(4, 4);
  // A 24-bit BMP header takes 54 bytes, so byte 60 lies in pixel data; the error reports it as an
  // offset inside the image.
  pair_in_pixels[60] = 'B';
  pair_in_pixels[61] = 'M';
  Bytes pair_in_header = Bmp(4, 4);
  pair_in_header[38] = 'B';  // pixels per metre
  pair_in_header[39] = 'M';
  Bytes ends_in_b = Bmp(4, 4);
  ends_in_b.back() = 'B';
  struct Case {
    std::vector<PackImage> images;
    bool nudge;
    std::string error_has;
  } cases[] = {
      {{{"v0", Bmp(2, 2), 0, 1}}, false, "vertical margin 0"},
      {{{"v256", Bmp(2, 2), 256, 1}}, false, "vertical margin 256"},
      {{{"h256", Bmp(2, 2), 1, 256}}, false, "horizontal margin 256"},
      {{{"px", pair_in_pixels, 1, 1}}, false, "offset 60"},
      {{{"hdr", pair_in_header, 1, 1}}, true, "cannot be nudged"},
      {{{"b", ends_in_b, 1, 1}, {"m", Bmp(2, 2), 'M', 1}}, false, "offset 101"},
      {{{"short", Bytes{'B', 'M', 1, 2, 3}, 1, 1}}, false, "too short"},
      {{{"png", Bytes(60, 7), 1, 1}}, false, "not a BMP"},
  };
  for (const Case& c : cases) {
    const PackResult r = PackTheme(c.images, c.nudge);
    EXPECT_FALSE(r.ok) << c.images[0].name;
    EXPECT_NE(r.error.find(c.error_has), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.images[0].name), std::string::npos) << r.error;
  }
}

TEST(PackTheme, NudgeChangesOnePixelByteByOneStepPerPair) {
  Bytes bmp = Bmp(8, 4);
  for (size_t at : {56u, 70u, 71u + 10u}) {
    bmp[at] = 'B';
    bmp[at + 1] = 'M';
  }
  // Three pairs inside the bitmap plus this one across the record boundary give the four nudges
  // expected below.
  bmp.back() = 'B';  // pairs with the next image's vertical margin of 77
  const PackResult r = PackTheme({{"x", bmp, 3, 3}, {"y", Bmp(2, 2), 'M', 3}}, true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.nudged, 4);
  const auto recs = Scan(r.file);
  ASSERT_EQ(recs.size(), 2u);
  const Bytes packed(r.file.begin() + recs[0].image_offset,
                     r.file.begin() + recs[0].image_offset + recs[0].image_size);
  ASSERT_EQ(packed.size(), bmp.size());
  int changed = 0;
  for (size_t i = 0; i < bmp.size(); ++i)
    if (packed[i] != bmp[i]) {
      ++changed;
      // Only bytes past the 54-byte header may change.
      EXPECT_GE(i, 54u);
      EXPECT_EQ(std::abs(packed[i] - bmp[i]), 1);
    }
  EXPECT_EQ(changed, 4);
  EXPECT_TRUE(DecodePicture(packed).picture);
}

}  // namespace
}  // namespace qm
