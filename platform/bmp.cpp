#include "platform/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qm {
namespace {

// Compression codes of the info header.
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kAlphaBitfields = 6;

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// Three bytes blue, green, red (a palette entry, a 24-bit pixel) as a pixel 0x00RRGGBB.
uint32_t Bgr(const uint8_t* p) { return p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16); }

// One colour channel of a pixel described by a bit mask, scaled to 0..255. Any mask works, also
// one whose bits are not contiguous: the masked value never exceeds mask >> shift.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;

  explicit Channel(uint32_t m = 0)
      : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> shift : 0) {}
  uint32_t Get(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
  }
};

struct Layout {
  int width = 0;
  int rows = 0;
  bool top_down = false;
  int bpp = 0;
  uint32_t compression = kRgb;
  // 16 and 32 bits per pixel: the channels, unless the pixels are plain blue, green, red, unused.
  bool plain32 = false;
  Channel red, green, blue;
  // 1 to 8 bits per pixel, as pixels; entries the file does not hold stay black.
  std::array<uint32_t, 256> palette{};
  size_t data = 0;  // offset of the pixel data in the file
};

class Decoder {
 public:
  Decoder(const uint8_t* d, size_t size, int64_t max_pixels)
      : d_(d), size_(size), max_pixels_(max_pixels) {}

  BmpDecodeResult Run() {
    BmpDecodeResult out;
    if (ReadHeaders()) {
      const bool rle = l_.compression == kRle8 || l_.compression == kRle4;
      out.bitmap = rle ? DecodeRle() : DecodeRows();
    }
    if (!out.bitmap) out.reason = std::move(reason_);
    return out;
  }

 private:
  bool Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }
  std::shared_ptr<Bitmap> Truncated(const std::string& what) {
    reason_ = "pixel data cut short: " + what;
    return nullptr;
  }

  bool ReadHeaders() {
    if (size_ < 2 || d_[0] != 'B' || d_[1] != 'M') return Fail("not a BMP file");
    if (size_ < 18) return Fail("headers cut short");
    const uint32_t hsize = Le32(d_ + 14);
    const bool core = hsize == 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
    const bool windows = hsize == 40 || hsize == 52 || hsize == 56 || hsize == 108 || hsize == 124;
    // OS/2 2.x headers may stop after any field; the fields left out count as 0.
    const bool os2 = !core && !windows && hsize >= 16 && hsize <= 64;
    if (!core && !windows && !os2) return Fail("unknown header size " + std::to_string(hsize));
    if (size_ - 14 < hsize) return Fail("headers cut short");
    uint8_t h[124] = {};
    std::memcpy(h, d_ + 14, hsize);

    int64_t width = 0, height = 0;
    uint32_t planes = 0, colors = 0;
    if (core) {
      width = Le16(h + 4);
      height = Le16(h + 6);
      planes = Le16(h + 8);
      l_.bpp = static_cast<int>(Le16(h + 10));
    } else {
      width = static_cast<int32_t>(Le32(h + 4));
      height = static_cast<int32_t>(Le32(h + 8));
      planes = Le16(h + 12);
      l_.bpp = static_cast<int>(Le16(h + 14));
      l_.compression = Le32(h + 16);
      colors = Le32(h + 32);
    }
    if (planes != 1) return Fail("a bitmap has one plane, this one " + std::to_string(planes));
    const int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0)
      return Fail("no pixels: " + std::to_string(width) + " x " + std::to_string(height));
    if (width * rows > max_pixels_)
      return Fail("too large: " + std::to_string(width) + " x " + std::to_string(rows) + " pixels");
    l_.width = static_cast<int>(width);
    l_.rows = static_cast<int>(rows);
    l_.top_down = height < 0;

    const int bpp = l_.bpp;
    const uint32_t c = l_.compression;
    const bool bitfields = c == kBitfields || c == kAlphaBitfields;
    bool known = false;
    if (c == kRgb)
      known = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    else if (c == kRle8)
      known = bpp == 8;
    else if (c == kRle4)
      known = bpp == 4;
    else if (bitfields)
      known = windows && (bpp == 16 || bpp == 32);  // OS/2's 3 is Huffman coding
    if (!known)
      return Fail("unsupported format: " + std::to_string(bpp) + " bits per pixel, compression " +
                  std::to_string(c));

    size_t header_end = 14 + size_t{hsize};
    if (bitfields) {
      const uint8_t* masks = h + 40;
      if (hsize == 40) {  // the masks follow the header
        const size_t n = c == kAlphaBitfields ? 16 : 12;
        if (size_ - header_end < n) return Fail("headers cut short");
        masks = d_ + header_end;
        header_end += n;
      }
      const uint32_t r = Le32(masks), g = Le32(masks + 4), b = Le32(masks + 8);
      l_.plain32 = bpp == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF;
      l_.red = Channel(r);
      l_.green = Channel(g);
      l_.blue = Channel(b);
    } else if (bpp == 16) {
      l_.red = Channel(0x7C00);
      l_.green = Channel(0x03E0);
      l_.blue = Channel(0x001F);
    } else if (bpp == 32) {
      l_.plain32 = true;
    }

    const uint32_t offset = Le32(d_ + 10);
    if (offset < header_end) return Fail("pixel data offset points into the headers");
    if (offset > size_)
      return Fail("pixel data cut short: it starts at " + std::to_string(offset) +
                  ", after the end of the file");
    l_.data = offset;

    if (bpp <= 8) {
      // The header's colour count when it gives one, else all 2^bpp; only what lies between
      // the headers and the pixel data is read.
      const size_t entry = core ? 3 : 4;
      size_t count = size_t{1} << bpp;
      if (colors != 0 && colors < count) count = colors;
      count = std::min(count, (offset - header_end) / entry);
      for (size_t i = 0; i < count; ++i) l_.palette[i] = Bgr(d_ + header_end + i * entry);
    }
    return true;
  }

  size_t RowOf(int64_t y) const { return static_cast<size_t>(l_.top_down ? y : l_.rows - 1 - y); }

  std::shared_ptr<Bitmap> DecodeRows() {
    const int w = l_.width;
    const uint64_t bits = static_cast<uint64_t>(w) * l_.bpp;
    const uint64_t stride = (bits + 31) / 32 * 4;
    // The last row needs only its pixels, not its padding.
    const uint64_t need = stride * (l_.rows - 1) + (bits + 7) / 8;
    if (size_ - l_.data < need)
      return Truncated("the rows need " + std::to_string(need) + " bytes from offset " +
                       std::to_string(l_.data) + ", the file has " +
                       std::to_string(size_ - l_.data));

    // Every pixel of every row is written below, so the new bitmap is not cleared first.
    auto bmp = std::make_shared<Bitmap>(w, l_.rows, Bitmap::Unset{});
    const uint32_t* pal = l_.palette.data();
    for (int y = 0; y < l_.rows; ++y) {
      const uint8_t* s = d_ + l_.data + static_cast<size_t>(y) * stride;
      uint32_t* o = bmp->Row(static_cast<int>(RowOf(y)));
      switch (l_.bpp) {
        case 24: {
          int x = 0;
          if constexpr (std::endian::native == std::endian::little) {
            // Four bytes at a time, the fourth (the next pixel's blue) masked off; the last
            // pixel of the row alone, so no read goes past its bytes.
            for (; x + 1 < w; ++x) {
              uint32_t v;
              std::memcpy(&v, s + 3 * x, 4);
              o[x] = v & 0xFFFFFFu;
            }
          }
          for (; x < w; ++x) o[x] = Bgr(s + 3 * x);
          break;
        }
        case 32:
          if (l_.plain32) {
            for (int x = 0; x < w; ++x) o[x] = Le32(s + 4 * x) & 0xFFFFFFu;
          } else {
            for (int x = 0; x < w; ++x) o[x] = Masked(Le32(s + 4 * x));
          }
          break;
        case 16:
          for (int x = 0; x < w; ++x) o[x] = Masked(Le16(s + 2 * x));
          break;
        case 8:
          for (int x = 0; x < w; ++x) o[x] = pal[s[x]];
          break;
        case 4:
          for (int x = 0; x < w; ++x) o[x] = pal[(s[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
          break;
        default:  // 1
          for (int x = 0; x < w; ++x) o[x] = pal[(s[x >> 3] >> (7 - (x & 7))) & 1];
          break;
      }
    }
    return bmp;
  }

  uint32_t Masked(uint32_t p) const {
    return (l_.red.Get(p) << 16) | (l_.green.Get(p) << 8) | l_.blue.Get(p);
  }

  // Run-length coded rows: pairs (count, colour) and escapes after a 0 count: end of line,
  // end of bitmap, move right and up, or a run of literal indices padded to an even length.
  // Runs that go past the row's end are cut there; rows past the last end the image.
  std::shared_ptr<Bitmap> DecodeRle() {
    const bool rle4 = l_.compression == kRle4;
    const int64_t w = l_.width;
    // Black where the runs skip: this bitmap must start cleared.
    auto bmp = std::make_shared<Bitmap>(l_.width, l_.rows, Color{0});
    const uint32_t* pal = l_.palette.data();
    const std::string cut = "the run-length data ends before its end-of-bitmap mark";
    size_t p = l_.data;
    int64_t x = 0, y = 0;
    while (y < l_.rows) {
      if (size_ - p < 2) return Truncated(cut);
      const uint32_t n = d_[p], c = d_[p + 1];
      p += 2;
      uint32_t* row = bmp->Row(static_cast<int>(RowOf(y)));
      if (n != 0) {
        const int64_t end = std::min<int64_t>(x + n, w);
        if (rle4) {
          const uint32_t two[2] = {pal[c >> 4], pal[c & 15]};
          for (int64_t i = x; i < end; ++i) row[i] = two[(i - x) & 1];
        } else {
          std::fill(row + std::min(x, w), row + end, pal[c]);
        }
        x += n;
      } else if (c == 0) {
        x = 0;
        ++y;
      } else if (c == 1) {
        break;
      } else if (c == 2) {
        if (size_ - p < 2) return Truncated(cut);
        x += d_[p];
        y += d_[p + 1];
        p += 2;
      } else {
        const size_t bytes = rle4 ? (c + 1) / 2 : c;
        if (size_ - p < bytes) return Truncated(cut);
        const uint8_t* s = d_ + p;
        const int64_t end = std::min<int64_t>(x + c, w);
        for (int64_t i = x; i < end; ++i) {
          const int64_t k = i - x;
          row[i] = pal[rle4 ? (s[k >> 1] >> (k & 1 ? 0 : 4)) & 15 : s[k]];
        }
        x += c;
        p += std::min(bytes + (bytes & 1), size_ - p);
      }
    }
    return bmp;
  }

  const uint8_t* d_;
  size_t size_;
  int64_t max_pixels_;
  Layout l_;
  std::string reason_;
};

}  // namespace

BmpDecodeResult DecodeBmp(const uint8_t* data, size_t size, int64_t max_pixels) {
  return Decoder(data, data != nullptr ? size : 0, max_pixels).Run();
}

}  // namespace qm
