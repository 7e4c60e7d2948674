#include "theme/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/errors.h"

namespace qm {

const Color kKeyColors[8] = {
    Rgb(255, 149, 255), Rgb(152, 152, 152), Rgb(148, 34, 158),  Rgb(177, 184, 194),
    Rgb(255, 0, 0),     Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(255, 0, 255),
};

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;

// Nearest integer, halves to even, without a library call: adding and taking away 1.5 x 2^52
// leaves the double rounded in the default round-to-nearest-even mode. Exact for |v| < 2^51,
// far beyond the 16-bit range the callers accept. Needs plain double arithmetic (SSE2, which
// the theme library is built with everywhere), so both builds give the same pixels.
inline double Nearest(double v) {
  constexpr double kMagic = 6755399441055744.0;
  return (v + kMagic) - kMagic;
}

constexpr double kRoundMagic = 6755399441055744.0;
// Two doubles, and the same 16 bytes seen as four 32-bit integers (little-endian: the low
// half of lane 0 is element 0, of lane 1 element 2).
typedef double V2d __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

// The same rounding straight to an int, for values known to lie in 0 to 255: after the
// addition the low bits of the double hold the rounded integer.
inline int NearestInt(double v) {
  constexpr double kMagic = 6755399441055744.0;
  const double t = v + kMagic;
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  return static_cast<int>(static_cast<uint32_t>(bits));
}

// Quotients d / n of a colour difference (-255 to 255) by a small block size, computed on
// first use and kept: the bilinear blocks divide by the same few sizes over and over, and a
// division costs more than the rest of a block row. The values are the divisions themselves.
class QuotientCache {
 public:
  static constexpr int kMaxDivisor = 32;
  QuotientCache() {
    for (auto& row : q_)
      for (double& v : row) v = std::numeric_limits<double>::quiet_NaN();
  }
  double Get(int d, int n) {
    if (n > kMaxDivisor) return static_cast<double>(d) / n;
    double& q = q_[n][d + 255];
    if (std::isnan(q)) q = static_cast<double>(d) / n;
    return q;
  }

 private:
  double q_[kMaxDivisor + 1][511];
};

QuotientCache& Quotients() {
  thread_local std::unique_ptr<QuotientCache> cache;
  if (!cache) cache = std::make_unique<QuotientCache>();
  return *cache;
}

inline bool FitsInt16(double v) { return v >= -32768.0 && v <= 32767.0; }

// Column (or row) of the source that destination index i samples: the centre of destination
// pixel i mapped back into the source, floor((2i + 1) * src / (2 * dst)).
inline int64_t CentreSample(int64_t i, int64_t src, int64_t dst) {
  return (2 * i + 1) * src / (2 * dst);  // all non-negative here, so division floors
}

// The valid destination index range [lo, hi) of one axis: inside the destination bitmap and
// sampling a source index inside the source bitmap. The sample is monotonic in i, so the
// valid indices form one run; the run's ends are found by bisection.
struct Span {
  int lo = 0, hi = 0;
};
Span ValidSpan(int dest_pos, int64_t dest_len, int dest_limit, int src_pos, int64_t src_len,
               int src_limit) {
  int64_t lo = std::max<int64_t>(0, -static_cast<int64_t>(dest_pos));
  int64_t hi = std::min<int64_t>(dest_len, static_cast<int64_t>(dest_limit) - dest_pos);
  if (lo >= hi) return {};
  auto sample = [&](int64_t i) { return src_pos + CentreSample(i, src_len, dest_len); };
  // First i whose sample is >= 0.
  if (sample(lo) < 0) {
    int64_t a = lo, b = hi;  // sample(a) < 0; answer in (a, b]
    while (b - a > 1) {
      const int64_t m = a + (b - a) / 2;
      (sample(m) < 0 ? a : b) = m;
    }
    lo = b;
  }
  if (lo >= hi) return {};
  // First i whose sample is >= src_limit.
  if (sample(hi - 1) >= src_limit) {
    int64_t a = lo - 1, b = hi - 1;  // sample(b) >= limit; answer in (a, b]
    while (b - a > 1) {
      const int64_t m = a + (b - a) / 2;
      (sample(m) >= src_limit ? b : a) = m;
    }
    hi = b;
  }
  if (lo >= hi) return {};
  return {static_cast<int>(lo), static_cast<int>(hi)};
}

// Reads with the nearest pixel inside the image standing in for one outside it.
inline uint32_t ClampedPixel(const Bitmap& b, int x, int y) {
  x = std::clamp(x, 0, b.Width() - 1);
  y = std::clamp(y, 0, b.Height() - 1);
  return b.Row(y)[x] & kRgbMask;
}

}  // namespace

Color GetKeyColor(const Bitmap* SourceDC) {
  const Color c = SourceDC ? SourceDC->GetPixel(0, 0) : kInvalidColor;
  for (Color key : kKeyColors)
    if (c == key) return c;
  return kMagenta;
}

void TransparentBlt(Bitmap& DestDC, int32_t DestX, int32_t DestY, int32_t DestWidth,
                    int32_t DestHeight, const Bitmap* SourceDC, int32_t SourceX, int32_t SourceY,
                    int32_t SourceWidth, int32_t SourceHeight, Color KeyColor) {
  // Like the system's call, nothing happens without a source or with an empty or mirrored
  // rectangle.
  if (SourceDC == nullptr || DestWidth <= 0 || DestHeight <= 0 || SourceWidth <= 0 ||
      SourceHeight <= 0)
    return;
  const Span cols =
      ValidSpan(DestX, DestWidth, DestDC.Width(), SourceX, SourceWidth, SourceDC->Width());
  const Span rows =
      ValidSpan(DestY, DestHeight, DestDC.Height(), SourceY, SourceHeight, SourceDC->Height());
  if (cols.lo >= cols.hi || rows.lo >= rows.hi) return;

  // Source column of each destination column, computed once per call.
  thread_local std::vector<int> src_col;
  src_col.resize(static_cast<size_t>(cols.hi - cols.lo));
  for (int i = cols.lo; i < cols.hi; ++i)
    src_col[i - cols.lo] = SourceX + static_cast<int>(CentreSample(i, SourceWidth, DestWidth));

  const uint32_t key = ToPixel(KeyColor) & kRgbMask;
  for (int j = rows.lo; j < rows.hi; ++j) {
    const int sy = SourceY + static_cast<int>(CentreSample(j, SourceHeight, DestHeight));
    const uint32_t* src = SourceDC->Row(sy);
    // Pointers only ever point inside the rows: the first destination pixel written is
    // column DestX + cols.lo, which the span keeps inside the bitmap.
    uint32_t* dst = DestDC.Row(DestY + j) + (DestX + cols.lo);
    const int* map = src_col.data();
    const int n = cols.hi - cols.lo;
    for (int i = 0; i < n; ++i) {
      const uint32_t p = src[map[i]] & kRgbMask;
      if (p != key) dst[i] = p;
    }
  }
}

void StretchPiece(Bitmap& DestDC, int32_t DestX, int32_t DestY, int32_t DestWidth,
                  int32_t DestHeight, const Bitmap* SourceDC, int32_t SourceX, int32_t SourceY,
                  int32_t SourceWidth, int32_t SourceHeight, Color KeyColor, Bool16 Smooth) {
  if (Smooth != kTrue) {
    TransparentBlt(DestDC, DestX, DestY, DestWidth, DestHeight, SourceDC, SourceX, SourceY,
                   SourceWidth, SourceHeight, KeyColor);
    return;
  }
  auto to16 = [](int32_t v) {
    if (v < INT16_MIN || v > INT16_MAX) throw OverflowError();
    return static_cast<int16_t>(v);
  };
  // Converted in argument order, so the first value that does not fit is the one reported.
  const int16_t sx = to16(SourceX), sy = to16(SourceY), sw = to16(SourceWidth),
                sh = to16(SourceHeight), dw = to16(DestWidth), dh = to16(DestHeight),
                dx = to16(DestX), dy = to16(DestY);
  SmoothStretch(SourceDC, sx, sy, sw, sh, dw, dh, dx, dy, DestDC);
}

void SmoothStretch(const Bitmap* SourceDC, int16_t SourceX, int16_t SourceY, int16_t SourceWidth,
                   int16_t SourceHeight, int16_t DestWidth, int16_t DestHeight, int16_t DestX,
                   int16_t DestY, Bitmap& DestDC) {
  SubBusy = kTrue;
  // No source bitmap: nothing to read. An image without pixels has no neighbour to clamp to
  // either, so it counts the same.
  if (SourceDC == nullptr || SourceDC->Width() <= 0 || SourceDC->Height() <= 0) return;

  // A destination extent of 0 or less gives empty blocks only.
  if (DestWidth <= 0 || DestHeight <= 0) return;

  const Bitmap& src = *SourceDC;
  const double dest_h = DestHeight, dest_w = DestWidth;
  const double src_h = SourceHeight, src_w = SourceWidth;
  const int dest_limit_w = DestDC.Width(), dest_limit_h = DestDC.Height();

  // A rounding whose result does not fit 16 bits is skipped and its variable keeps the value
  // it had, the way the routine carries on past an overflow.
  auto assign16 = [](int& var, double v) {
    const double r = Nearest(v);
    if (FitsInt16(r)) var = static_cast<int>(r);
  };

  QuotientCache& quotients = Quotients();
  int y1 = 0;
  for (int i = 0; i < SourceHeight; ++i) {
    const int y0 = y1;
    assign16(y1, dest_h / src_h * (i + 1));
    const int bh = y1 - y0;
    const int by = DestY + y0;
    // Only the rows of the blocks that land inside the destination are written; a row of
    // blocks wholly outside it is passed over.
    const int k_lo = std::max(0, -by), k_hi = std::min(bh, dest_limit_h - by);
    if (k_lo >= k_hi) continue;
    int x1 = 0;
    for (int j = 0; j < SourceWidth; ++j) {
      const int x0 = x1;
      assign16(x1, dest_w / src_w * (j + 1));
      const int bw = x1 - x0;
      const int bx = DestX + x0;
      if (bx >= dest_limit_w) break;  // the blocks only move further right from here
      const int l_lo = std::max(0, -bx), l_hi = std::min(bw, dest_limit_w - bx);
      if (l_lo >= l_hi) continue;  // an empty block (shrinking) or one left of the target

      const int sx = SourceX + j, sy = SourceY + i;
      const uint32_t c00 = ClampedPixel(src, sx, sy), c10 = ClampedPixel(src, sx + 1, sy),
                     c01 = ClampedPixel(src, sx, sy + 1), c11 = ClampedPixel(src, sx + 1, sy + 1);
      // Components in the 0x00RRGGBB pixel order: shift 16 red, 8 green, 0 blue. The
      // per-row slopes (c01 - c00) / bh are the same for every row of the block, so they are
      // divided once; the rounding then sees exactly the values the row-by-row formula gives.
      constexpr int kShift[3] = {16, 8, 0};
      double a00[3], a10[3], dl[3], dr[3];
      for (int c = 0; c < 3; ++c) {
        const int b00 = (c00 >> kShift[c]) & 0xFF, b10 = (c10 >> kShift[c]) & 0xFF;
        a00[c] = b00;
        a10[c] = b10;
        dl[c] = quotients.Get(static_cast<int>((c01 >> kShift[c]) & 0xFF) - b00, bh);
        dr[c] = quotients.Get(static_cast<int>((c11 >> kShift[c]) & 0xFF) - b10, bh);
      }

      // Every value below lies between two byte values, so none can leave the 16-bit range.
      for (int k = k_lo; k < k_hi; ++k) {
        double left[3], step[3];
        for (int c = 0; c < 3; ++c) {
          const int l0 = NearestInt(dl[c] * k + a00[c]);
          const int r0 = NearestInt(dr[c] * k + a10[c]);
          left[c] = l0;
          step[c] = quotients.Get(r0 - l0, bw);
        }
        uint32_t* row = DestDC.Row(by + k);
        // Two pixels at a time in packed doubles: each lane is the same IEEE arithmetic as
        // the one-at-a-time formula, so the pixels are the same.
        const V2d magic = {kRoundMagic, kRoundMagic};
        const V2d s0 = {step[0], step[0]}, s1 = {step[1], step[1]}, s2 = {step[2], step[2]};
        const V2d b0 = {left[0], left[0]}, b1 = {left[1], left[1]}, b2 = {left[2], left[2]};
        int l = l_lo;
        for (; l + 1 < l_hi; l += 2) {
          const V2d lv = {static_cast<double>(l), static_cast<double>(l + 1)};
          const V4i r = reinterpret_cast<V4i>((s0 * lv + b0) + magic);
          const V4i g = reinterpret_cast<V4i>((s1 * lv + b1) + magic);
          const V4i b = reinterpret_cast<V4i>((s2 * lv + b2) + magic);
          row[bx + l] = (static_cast<uint32_t>(r[0]) << 16) | (static_cast<uint32_t>(g[0]) << 8) |
                        static_cast<uint32_t>(b[0]);
          row[bx + l + 1] = (static_cast<uint32_t>(r[2]) << 16) |
                            (static_cast<uint32_t>(g[2]) << 8) | static_cast<uint32_t>(b[2]);
        }
        if (l < l_hi) {
          const double dlv = l;
          row[bx + l] = (static_cast<uint32_t>(NearestInt(step[0] * dlv + left[0])) << 16) |
                        (static_cast<uint32_t>(NearestInt(step[1] * dlv + left[1])) << 8) |
                        static_cast<uint32_t>(NearestInt(step[2] * dlv + left[2]));
        }
      }
    }
  }
}

}  // namespace qm
