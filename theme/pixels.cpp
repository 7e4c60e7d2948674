// The plain pixel helpers of the stretcher: the key colour of a skin image, and the transparent
// copy of one rectangle to another size (nearest neighbour with centre sampling, the key colour
// left out), with the sampling arithmetic it rests on. The per-thread working store that it
// shares with the bilinear stretch (pixels_stretch.cpp) is made here.
#include "theme/pixels.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "theme/pixels_internal.h"

namespace qm {

const Color kKeyColors[8] = {
    Rgb(255, 149, 255), Rgb(152, 152, 152), Rgb(148, 34, 158),  Rgb(177, 184, 194),
    Rgb(255, 0, 0),     Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(255, 0, 255),
};

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;

using pixels_internal::Work;

// Column (or row) of the source that destination index i samples: the centre of destination
// pixel i mapped back into the source, floor((2i + 1) * src / (2 * dst)).
inline int64_t CentreSample(int64_t i, int64_t src, int64_t dst) {
  return (2 * i + 1) * src / (2 * dst);  // all non-negative here, so division floors
}

// CentreSample for i, i + 1, i + 2, ... without a division per step: the numerator grows by
// 2 * src each step, so the quotient and remainder by 2 * dst are carried along.
class SampleWalk {
 public:
  SampleWalk(int64_t i, int64_t src, int64_t dst)
      : den_(2 * dst), step_q_(2 * src / den_), step_r_(2 * src % den_) {
    const int64_t num = (2 * i + 1) * src;
    q_ = num / den_;
    r_ = num % den_;
  }
  int64_t Value() const { return q_; }
  void Next() {
    q_ += step_q_;
    r_ += step_r_;
    if (r_ >= den_) {
      r_ -= den_;
      ++q_;
    }
  }

 private:
  int64_t den_, step_q_, step_r_, q_ = 0, r_ = 0;
};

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

}  // namespace

namespace pixels_internal {
namespace {

__attribute__((noinline)) ThreadWork* NewThreadWork() {
  thread_local std::unique_ptr<ThreadWork> owner;  // freed when the thread ends
  owner = std::make_unique<ThreadWork>();
  return owner.get();
}

}  // namespace

ThreadWork& Work() {
  thread_local ThreadWork* work = nullptr;
  if (work == nullptr) work = NewThreadWork();
  return *work;
}

}  // namespace pixels_internal

Color GetKeyColor(const Bitmap* SourceDC) {
  const Color c = SourceDC ? SourceDC->GetPixel(0, 0) : kInvalidColor;
  for (Color key : kKeyColors)
    if (c == key) return c;
  return kMagenta;
}

void TransparentBlt(Bitmap& DestDC, int32_t DestX, int32_t DestY, int32_t DestWidth,
                    int32_t DestHeight, const Bitmap* SourceDC, int32_t SourceX, int32_t SourceY,
                    int32_t SourceWidth, int32_t SourceHeight, Color KeyColor) {
  TransparentBltClipped(DestDC, DestDC.Width(), DestDC.Height(), DestX, DestY, DestWidth,
                        DestHeight, SourceDC, SourceX, SourceY, SourceWidth, SourceHeight,
                        KeyColor);
}

void TransparentBltClipped(Bitmap& DestDC, int32_t ClipWidth, int32_t ClipHeight, int32_t DestX,
                           int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                           const Bitmap* SourceDC, int32_t SourceX, int32_t SourceY,
                           int32_t SourceWidth, int32_t SourceHeight, Color KeyColor) {
  // Like the system's call, nothing happens without a source or with an empty or mirrored
  // rectangle.
  if (SourceDC == nullptr || DestWidth <= 0 || DestHeight <= 0 || SourceWidth <= 0 ||
      SourceHeight <= 0)
    return;
  const Span cols = ValidSpan(DestX, DestWidth, std::min(ClipWidth, DestDC.Width()), SourceX,
                              SourceWidth, SourceDC->Width());
  const Span rows = ValidSpan(DestY, DestHeight, std::min(ClipHeight, DestDC.Height()), SourceY,
                              SourceHeight, SourceDC->Height());
  if (cols.lo >= cols.hi || rows.lo >= rows.hi) return;

  // Source column of each destination column, computed once per call; with the same width
  // column i simply takes source column SourceX + i and no table is needed.
  const bool same_width = SourceWidth == DestWidth;
  int* src_col = nullptr;
  if (!same_width) {
    std::vector<int>& src_cols = Work().scratch.xs;
    src_cols.resize(static_cast<size_t>(cols.hi - cols.lo));
    src_col = src_cols.data();
    SampleWalk col(cols.lo, SourceWidth, DestWidth);
    for (int i = cols.lo; i < cols.hi; ++i, col.Next())
      src_col[i - cols.lo] = SourceX + static_cast<int>(col.Value());
  }

  const uint32_t key = ToPixel(KeyColor) & kRgbMask;
  SampleWalk row(rows.lo, SourceHeight, DestHeight);
  for (int j = rows.lo; j < rows.hi; ++j, row.Next()) {
    const int sy = SourceY + static_cast<int>(row.Value());
    const uint32_t* src = SourceDC->Row(sy);
    // Pointers only ever point inside the rows: the first destination pixel written is
    // column DestX + cols.lo, which the span keeps inside the bitmap.
    uint32_t* dst = DestDC.Row(DestY + j) + (DestX + cols.lo);
    const int n = cols.hi - cols.lo;
    if (same_width) {
      const uint32_t* from = src + SourceX + cols.lo;
      int i = 0;
#if defined(__SSE2__)
      // Four at a time: where a source pixel is the key the destination keeps its own.
      const __m128i mask = _mm_set1_epi32(static_cast<int>(kRgbMask));
      const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
      for (; i + 3 < n; i += 4) {
        const __m128i p =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), mask);
        const __m128i keep = _mm_cmpeq_epi32(p, keys);
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        const __m128i old = _mm_loadu_si128(d);
        _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, p)));
      }
#endif
      for (; i < n; ++i) {
        const uint32_t p = from[i] & kRgbMask;
        dst[i] = p == key ? dst[i] : p;
      }
      continue;
    }
    const int* map = src_col;
    int i = 0;
#if defined(__SSE2__)
    // Four at a time: the four source pixels are read one by one, then tested and blended
    // together.
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kRgbMask));
    const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
    for (; i + 3 < n; i += 4) {
      const __m128i p = _mm_and_si128(
          _mm_set_epi32(static_cast<int>(src[map[i + 3]]), static_cast<int>(src[map[i + 2]]),
                        static_cast<int>(src[map[i + 1]]), static_cast<int>(src[map[i]])),
          mask);
      const __m128i keep = _mm_cmpeq_epi32(p, keys);
      __m128i* d = reinterpret_cast<__m128i*>(dst + i);
      const __m128i old = _mm_loadu_si128(d);
      _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, p)));
    }
#endif
    for (; i < n; ++i) {
      const uint32_t p = src[map[i]] & kRgbMask;
      dst[i] = p == key ? dst[i] : p;
    }
  }
}

}  // namespace qm
