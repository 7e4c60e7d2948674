// The BMP reader on small files written out byte by byte here: each layout a BMP header can
// describe, and each way a file can be unfit to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "tests/platform/bmp_builder.h"

namespace qm {
namespace {

using test_bmp::Bmp;
using test_bmp::Bytes;
using test_bmp::Put32;

// Colours with distinct bytes, so a swapped channel or a shifted index shows.
constexpr Color A = Rgb(0x11, 0x22, 0x33);
constexpr Color B = Rgb(0xA1, 0xB2, 0xC3);
constexpr Color C = Rgb(0x40, 0x80, 0xF0);
constexpr Color D = Rgb(0xFE, 0x01, 0x7F);
constexpr Color K = Rgb(0, 0, 0);

// Palette entries as files store them: blue, green, red, and a fourth byte unless OS/2 1.x.
Bytes Palette(std::vector<Color> colors, bool os2_core = false) {
  Bytes b;
  for (Color c : colors) {
    b.insert(b.end(), {static_cast<uint8_t>(BlueOf(c)), static_cast<uint8_t>(GreenOf(c)),
                       static_cast<uint8_t>(RedOf(c))});
    if (!os2_core) b.push_back(0xEE);  // reserved; never part of the colour
  }
  return b;
}
Bytes Masks(std::vector<uint32_t> masks) {
  Bytes b;
  for (uint32_t m : masks) Put32(b, m);
  return b;
}

struct Decodes {
  const char* name;
  Bytes file;
  int width, height;
  std::vector<Color> want;  // top row first
};

TEST(Bmp, EachLayoutDecodesToTheColoursItDescribes) {
  const Decodes cases[] = {
      // Rows are stored bottom-up unless the height is negative, each padded to 4 bytes.
      {"1 bit, palette",
       Bmp().Size(3, 2).Bits(1).Tables(Palette({A, B})).Pixels({0xA0, 0, 0, 0, 0x60, 0, 0, 0}),
       3,
       2,
       {A, B, B, B, A, B}},
      {"4 bits, OS/2 1.x header with 3-byte entries",
       Bmp()
           .Header(12)
           .Size(3, 2)
           .Bits(4)
           .Tables(Palette({A, B, C, D}, true))
           .Pixels({0x20, 0x30, 0, 0, 0x11, 0x20, 0, 0}),
       3,
       2,
       {B, B, C, C, A, D}},
      {"4 bits, 108-byte header",
       Bmp().Header(108).Size(2, 1).Bits(4).Tables(Palette({A, B, C, D})).Pixels({0x31, 0, 0, 0}),
       2,
       1,
       {D, B}},
      // Three colours used; index 7 lies past them.
      {"8 bits, short palette",
       Bmp()
           .Size(3, 2)
           .Bits(8)
           .ColorsUsed(3)
           .Tables(Palette({A, B, C}))
           .Pixels({2, 0, 7, 0, 1, 2, 1, 0}),
       3,
       2,
       {B, C, B, C, A, K}},
      // x555: 0x7C1F is full red and blue; 16 of 31 is 132 of 255.
      {"16 bits, 5-5-5",
       Bmp().Size(2, 1).Bits(16).Pixels({0x1F, 0x7C, 0x10, 0x02}),
       2,
       1,
       {Rgb(255, 0, 255), Rgb(0, 132, 132)}},
      {"16 bits, 5-6-5 bit fields after the header",
       Bmp()
           .Size(2, 1)
           .Bits(16, 3)
           .Tables(Masks({0xF800, 0x07E0, 0x001F}))
           .Pixels({0x00, 0xF8, 0xE1, 0x07}),
       2,
       1,
       {Rgb(255, 0, 0), Rgb(0, 255, 8)}},
      {"24 bits, bottom-up",
       Bmp().Size(2, 2).Pixels(
           {0x33, 0x22, 0x11, 0xC3, 0xB2, 0xA1, 0, 0, 0xF0, 0x80, 0x40, 0x7F, 0x01, 0xFE, 0, 0}),
       2,
       2,
       {C, D, A, B}},
      {"24 bits, top-down",
       Bmp().Size(2, -2).Pixels(
           {0x33, 0x22, 0x11, 0xC3, 0xB2, 0xA1, 0, 0, 0xF0, 0x80, 0x40, 0x7F, 0x01, 0xFE, 0, 0}),
       2,
       2,
       {A, B, C, D}},
      {"24 bits, last row without its padding",
       Bmp().Size(1, 2).Pixels({0x33, 0x22, 0x11, 0, 0xC3, 0xB2, 0xA1}),
       1,
       2,
       {B, A}},
      {"24 bits, OS/2 2.x 64-byte header", Bmp().Header(64).Pixels({0xF0, 0x80, 0x40}), 1, 1, {C}},
      // The fourth byte (alpha, or nothing) never changes the colour.
      {"32 bits, fourth byte ignored",
       Bmp().Size(2, 1).Bits(32).Pixels({0x33, 0x22, 0x11, 0x80, 0xC3, 0xB2, 0xA1, 0xFF}),
       2,
       1,
       {A, B}},
      {"32 bits, bit fields after the header",
       Bmp()
           .Size(2, 1)
           .Bits(32, 3)
           .Tables(Masks({0x00FF0000, 0x0000FF00, 0x000000FF}))
           .Pixels({0x33, 0x22, 0x11, 0, 0xC3, 0xB2, 0xA1, 0}),
       2,
       1,
       {A, B}},
      // Red in the first byte, alpha in the last: the masks say so.
      {"32 bits, RGBA bit fields in a 124-byte header",
       Bmp()
           .Header(124)
           .Size(2, 1)
           .Bits(32, 3)
           .HeaderMasks({0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000})
           .Pixels({0x11, 0x22, 0x33, 0xFF, 0xFE, 0x01, 0x7F, 0x00}),
       2,
       1,
       {A, D}},
      // Bottom row: three literal indices and a pad byte, a run of one, end of line; middle
      // row: a run of two, a move right 1 and up 1 to x 3 of the top row, a run of one; end of
      // bitmap. What no code reaches stays black.
      {"RLE8",
       Bmp().Size(4, 3).Bits(8, 1).Tables(Palette({A, B, C, D})).Pixels({0, 3, 2, 0, 3, 0, 1,
                                                                         1, 0, 0, 2, 1, 0, 2,
                                                                         1, 1, 1, 3, 0, 1}),
       4,
       3,
       {K, K, K, D, B, B, K, K, C, A, D, B}},
      // Bottom row: three literal nibbles 2 1 3 (and a spare one), then a run of one index 0;
      // end of line; top row: a run of three alternating 1 and 2; end of bitmap.
      {"RLE4",
       Bmp()
           .Size(4, 2)
           .Bits(4, 2)
           .Tables(Palette({A, B, C, D}))
           .Pixels({0, 3, 0x21, 0x30, 1, 0x00, 0, 0, 3, 0x12, 0, 1}),
       4,
       2,
       {B, C, B, K, C, B, D, A}},
  };
  for (const Decodes& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // A bitmap's memory may be one released before, holding its pixels: decoding must set
      // every pixel, black where run-length codes skip, and no high byte.
      Bitmap released(c.width, c.height);
      std::fill(released.Data(), released.Data() + c.width * c.height, 0xFFFFFFFFu);
    }
    const DecodedPicture d = DecodePicture(c.file);
    EXPECT_TRUE(d.picture) << d.reason;
    if (!d.picture) continue;
    const Bitmap& bmp = *d.picture->GetBitmap();
    EXPECT_EQ(bmp.Width(), c.width);
    EXPECT_EQ(bmp.Height(), c.height);
    if (bmp.Width() != c.width || bmp.Height() != c.height) continue;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        EXPECT_EQ(bmp.GetPixel(x, y), c.want[y * c.width + x]) << x << "," << y;
        EXPECT_EQ(bmp.Row(y)[x] >> 24, 0u) << x << "," << y;  // pictures carry no alpha
      }
  }
}

struct Refused {
  const char* name;
  Bytes file;
  std::string reason;  // a part of the reason given
};

Bytes Cut(Bytes b, size_t bytes) {
  b.resize(b.size() - bytes);
  return b;
}

TEST(Bmp, UnfitFilesAreRefusedWithTheReason) {
  // 30 x 20 at 24 bits: rows of 90 bytes padded to 92, 1840 bytes of pixels.
  const Bytes full = Bmp().Size(30, 20).Pixels(Bytes(1840, 0x5A));
  const Bytes rle8_no_end =
      Bmp().Size(4, 2).Bits(8, 1).Tables(Palette({A, B})).Pixels({4, 1, 0, 0, 2, 1});
  const Bytes rle8_literal_cut =
      Bmp().Size(4, 1).Bits(8, 1).Tables(Palette({A, B})).Pixels({0, 4, 1, 0, 1});
  const Bytes rle4_no_end = Bmp().Size(4, 1).Bits(4, 2).Tables(Palette({A, B})).Pixels({2, 0x10});
  const Refused cases[] = {
      {"nothing", {}, "not a BMP file"},
      {"two bytes", {'B', 'M'}, "headers cut short"},
      {"GIF header",
       {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x1F, 0x40, 0x1F, 0, 0, 0},
       "not a BMP file"},
      // A whole 1 x 1 GIF: screen, two-colour table, image, LZW codes clear 0 end, trailer.
      {"GIF, 1 x 1",
       {'G',  'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
        0xFF, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B},
       "not a BMP file"},
      {"JPEG",
       {0xFF, 0xFF, 0xD8, 0xFF, 0xFF, 0xC4, 0xFC, 0x00, 0x00, 0x6F, 0xC4},
       "not a BMP file"},
      {"header cut", Cut(Bmp(), 20), "headers cut short"},
      {"unknown header size", Bmp().Header(100).Pixels({1, 2, 3}), "unknown header size 100"},
      {"two planes", Bmp().Planes(2).Pixels({1, 2, 3}), "one plane"},
      {"no width", Bmp().Size(0, 1).Pixels({1, 2, 3}), "no pixels"},
      {"no height", Bmp().Size(1, 0).Pixels({1, 2, 3}), "no pixels"},
      {"negative width", Bmp().Size(-3, 1).Pixels({1, 2, 3}), "no pixels"},
      {"4097 x 4097, over 16 M pixels", Bmp().Size(4097, 4097).Pixels({1, 2, 3}), "too large"},
      {"2 bits per pixel", Bmp().Bits(2).Pixels({0, 0, 0, 0}), "unsupported"},
      {"RLE8 at 24 bits", Bmp().Bits(24, 1).Pixels({0, 1}), "unsupported"},
      {"JPEG inside", Bmp().Bits(24, 4).Pixels({0xFF, 0xD8}), "unsupported"},
      {"bit fields at 24 bits",
       Bmp().Bits(24, 3).Tables(Masks({0xFF, 0xFF00, 0xFF0000})).Pixels({1, 2, 3}), "unsupported"},
      // OS/2 2.x uses compression 3 for Huffman coding.
      {"OS/2 2.x compression 3", Bmp().Header(64).Bits(16, 3).Pixels({1, 2, 3, 4}), "unsupported"},
      {"bit fields missing", Bmp().Bits(16, 3).Tables({0, 0xF8}), "headers cut short"},
      {"pixels offset into the headers", Bmp().Pixels({1, 2, 3}).MoveOffset(-30),
       "points into the headers"},
      {"pixels offset past the end", Bmp().Pixels({1, 2, 3}).MoveOffset(10), "cut short"},
      // The pixel data counts from its offset: 54 missing bytes are missing pixels even though
      // the whole file is longer than the rows need.
      {"30 x 20 cut 54 bytes short", Cut(full, 54), "cut short"},
      // The last row may go without its 2 bytes of padding, not without a byte of its pixels.
      {"the last pixel's last byte missing", Cut(full, 3), "cut short"},
      {"RLE8 without its end", rle8_no_end, "cut short"},
      {"RLE8 literal run past the end", rle8_literal_cut, "cut short"},
      {"RLE4 without its end", rle4_no_end, "cut short"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPicture d = DecodePicture(c.file);
    EXPECT_FALSE(d.picture);
    EXPECT_EQ(d.error, "Invalid picture");
    EXPECT_NE(d.reason.find(c.reason), std::string::npos) << d.reason;
  }
}

TEST(Bmp, SizeIsLimitedByPixelsInAllNotBySide) {
  // 16385 x 1 and 1 x 16385 at 24 bits, the first and last pixel marked.
  for (const bool wide : {true, false}) {
    const int n = 16385;
    Bytes pixels(wide ? n * 3 : size_t{n} * 4, 0);
    pixels[0] = 0x33, pixels[1] = 0x22, pixels[2] = 0x11;
    const size_t last = wide ? (n - 1) * 3 : size_t{n - 1} * 4;
    pixels[last] = 0xC3, pixels[last + 1] = 0xB2, pixels[last + 2] = 0xA1;
    const DecodedPicture d = DecodePicture(Bmp().Size(wide ? n : 1, wide ? 1 : -n).Pixels(pixels));
    EXPECT_TRUE(d.picture) << (wide ? "wide: " : "tall: ") << d.reason;
    if (!d.picture) continue;
    const Bitmap& bmp = *d.picture->GetBitmap();
    EXPECT_EQ(bmp.GetPixel(0, 0), A);
    EXPECT_EQ(wide ? bmp.GetPixel(n - 1, 0) : bmp.GetPixel(0, n - 1), B);
  }
  // Exactly 16 M pixels (2 MB at one bit each) load; one row more is refused before the data
  // is even looked at.
  const Bytes bits(16384 / 8 * 1024, 0xFF);
  const DecodedPicture most =
      DecodePicture(Bmp().Size(16384, 1024).Bits(1).Tables(Palette({A, B})).Pixels(bits));
  ASSERT_TRUE(most.picture) << most.reason;
  EXPECT_EQ(most.picture->GetBitmap()->GetPixel(16383, 1023), B);
  const DecodedPicture over =
      DecodePicture(Bmp().Size(16384, 1025).Bits(1).Tables(Palette({A, B})).Pixels(bits));
  EXPECT_FALSE(over.picture);
  EXPECT_NE(over.reason.find("too large"), std::string::npos) << over.reason;
}

}  // namespace
}  // namespace qm
