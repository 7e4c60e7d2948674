// The bilinear stretch of the pixel helpers: SmoothStretch, its extent, StretchPiece that
// chooses between it and the transparent copy, and the block-row kernels it runs on, with their
// SSE2 paths (four pixels at a time, each lane the scalar arithmetic, so every build gives the
// same pixels). The kernels stay in this file with their one caller so they are inlined there.
#include <algorithm>
#include <cstdint>

#include "theme/pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/errors.h"
#include "theme/pixels_internal.h"

namespace qm {
namespace {

using pixels_internal::Block;
using pixels_internal::NearestInt;
using pixels_internal::QuotientCache;
using pixels_internal::RunTables;
using pixels_internal::Scratch;
using pixels_internal::ThreadWork;
using pixels_internal::Work;

inline bool FitsInt16(double v) { return v >= -32768.0 && v <= 32767.0; }

#if defined(__SSE2__)
// Pixels at..at + 3 of a block row: the packed left pixel b0 (in every lane) plus the three
// offsets, each moved into its place.
inline void TableFour(uint32_t* out, int at, __m128i b0, const int32_t* tr, const int32_t* tg,
                      const int32_t* tb) {
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tr + at));
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tg + at));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + at));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                   _mm_add_epi32(_mm_add_epi32(b0, _mm_slli_epi32(r, 16)),
                                 _mm_add_epi32(_mm_slli_epi32(g, 8), b)));
}
#endif

// A block row through the run tables: columns l_lo to l_hi - 1 of `out`, from the packed
// left pixel and the offsets of its three components. Every component of the result lies in
// 0 to 255, so adding the three offsets, each moved into its place, to the packed left pixel
// gives the packed result: no component carries into the next (the shifts of a negative
// offset are its product by 256 or 65536, in 32-bit arithmetic).
inline void TableRun(uint32_t* out, int l_lo, int l_hi, uint32_t base, const int32_t* tr,
                     const int32_t* tg, const int32_t* tb) {
  int l = l_lo;
#if defined(__SSE2__)
  if (l_hi - l_lo >= 4) {
    const __m128i b0 = _mm_set1_epi32(static_cast<int>(base));
    for (; l + 3 < l_hi; l += 4) TableFour(out, l, b0, tr, tg, tb);
    // The last few again as one group of four ending at the block's end: the pixels it
    // writes twice get the same values.
    if (l < l_hi) TableFour(out, l_hi - 4, b0, tr, tg, tb);
    return;
  }
#endif
  for (; l < l_hi; ++l)
    out[l] = base + (static_cast<uint32_t>(tr[l]) << 16) + (static_cast<uint32_t>(tg[l]) << 8) +
             static_cast<uint32_t>(tb[l]);
}

// TableRun for columns 0 to 7, for a block of at most eight pixels whose pixels beyond its
// end are written again afterwards (the tables hold offsets for 68 columns).
inline void TableRun8(uint32_t* out, uint32_t base, const int32_t* tr, const int32_t* tg,
                      const int32_t* tb) {
#if defined(__SSE2__)
  const __m128i b0 = _mm_set1_epi32(static_cast<int>(base));
  TableFour(out, 0, b0, tr, tg, tb);
  TableFour(out, 4, b0, tr, tg, tb);
#else
  TableRun(out, 0, 8, base, tr, tg, tb);
#endif
}

// The columns of a block row that the run tables cannot tell, component by component, done
// with the full formula.
__attribute__((noinline)) void FixUpRun(uint32_t* out, int l_lo, int l_hi, const int left[3],
                                        const RunTables::Run* const run[3]) {
  const uint64_t below_hi = l_hi >= 64 ? ~uint64_t{0} : (uint64_t{1} << l_hi) - 1;
  const uint64_t in_range = below_hi & ~((uint64_t{1} << l_lo) - 1);
  constexpr int kShift[3] = {16, 8, 0};
  for (int c = 0; c < 3; ++c) {
    for (uint64_t m = run[c]->fixups & in_range; m != 0; m &= m - 1) {
      const int h = __builtin_ctzll(m);
      const uint32_t v = static_cast<uint32_t>(
          NearestInt(run[c]->step * static_cast<double>(h) + static_cast<double>(left[c])));
      out[h] = (out[h] & ~(0xFFu << kShift[c])) | (v << kShift[c]);
    }
  }
}

// For each edge n of a row whose values are r, g and b: its packed pixel, and the run table
// key of each component for the block it starts, (right - left + 255) * 2 + (left odd). The
// value rows are read up to four entries beyond `edges`, the outputs written up to three
// beyond it (the rows have spare entries there); the last edge's keys are never used.
inline void EdgeKeys(const int* r, const int* g, const int* b, int edges, uint32_t* packed, int* kr,
                     int* kg, int* kb) {
  int n = 0;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi32(1), centre = _mm_set1_epi32(510);
  auto key = [&](const int* v, int at) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at + 1));
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_sub_epi32(right, left), 1), centre),
                         _mm_and_si128(left, one));
  };
  for (; n < edges; n += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(kr + n), key(r, n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(kg + n), key(g, n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(kb + n), key(b, n));
    const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + n));
    const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + n));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + n),
                     _mm_or_si128(_mm_or_si128(_mm_slli_epi32(vr, 16), _mm_slli_epi32(vg, 8)), vb));
  }
#endif
  for (; n < edges; ++n) {
    packed[n] = (static_cast<uint32_t>(r[n]) << 16) | (static_cast<uint32_t>(g[n]) << 8) |
                static_cast<uint32_t>(b[n]);
    kr[n] = (r[n + 1] - r[n] + 255) * 2 + (r[n] & 1);
    kg[n] = (g[n + 1] - g[n] + 255) * 2 + (g[n] & 1);
    kb[n] = (b[n + 1] - b[n] + 255) * 2 + (b[n] & 1);
  }
}

// n pixels copied; short runs, so no library call.
inline void CopyRun(uint32_t* out, const uint32_t* from, int n) {
  int i = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    for (; i + 3 < n; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    if (i < n)  // the last four again, ending at the end
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 4),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 4)));
    return;
  }
#endif
  for (; i < n; ++i) out[i] = from[i];
}

// One block row of the bilinear stretch: pixels l_lo to l_hi - 1 of `out` get, per colour
// component, nearest(step * l + left), each product and sum a double rounded on its own.
// With SSE2 four pixels go at a time, two doubles to a register: every lane does exactly the
// scalar arithmetic, so the pixels are the same on every build.
inline void BlendRun(uint32_t* out, int l_lo, int l_hi, const double left[3],
                     const double step[3]) {
  int l = l_lo;
#if defined(__SSE2__)
  if (l_hi - l_lo >= 4) {
    const __m128d magic = _mm_set1_pd(kRoundMagic);
    const __m128d s0 = _mm_set1_pd(step[0]), s1 = _mm_set1_pd(step[1]), s2 = _mm_set1_pd(step[2]);
    const __m128d b0 = _mm_set1_pd(left[0]), b1 = _mm_set1_pd(left[1]), b2 = _mm_set1_pd(left[2]);
    const __m128d four = _mm_set1_pd(4.0);
    // Lane values l, l + 1 and l + 2, l + 3: small whole numbers, exact in a double.
    __m128d lv0 = _mm_set_pd(l + 1, l), lv1 = _mm_set_pd(l + 3, l + 2);
    // After the magic addition the low 32 bits of each double hold its rounded value; the
    // shuffle gathers the four low halves into one register of four integers.
    auto component = [&](__m128d s, __m128d b) {
      const __m128d v0 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(s, lv0), b), magic);
      const __m128d v1 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(s, lv1), b), magic);
      return _mm_castps_si128(
          _mm_shuffle_ps(_mm_castpd_ps(v0), _mm_castpd_ps(v1), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    for (; l + 3 < l_hi; l += 4) {
      const __m128i r = component(s0, b0), g = component(s1, b1), b = component(s2, b2);
      const __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + l), px);
      lv0 = _mm_add_pd(lv0, four);
      lv1 = _mm_add_pd(lv1, four);
    }
  }
  if (l + 1 < l_hi) {  // two more, in one register per component
    const __m128d magic = _mm_set1_pd(kRoundMagic);
    const __m128d lv = _mm_set_pd(l + 1, l);
    const __m128i r = _mm_castpd_si128(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(step[0]), lv), _mm_set1_pd(left[0])), magic));
    const __m128i g = _mm_castpd_si128(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(step[1]), lv), _mm_set1_pd(left[1])), magic));
    const __m128i b = _mm_castpd_si128(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(step[2]), lv), _mm_set1_pd(left[2])), magic));
    // The low halves of the two lanes are elements 0 and 2.
    const __m128i px = _mm_shuffle_epi32(
        _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b),
        _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + l), px);
    l += 2;
  }
#endif
  for (; l < l_hi; ++l) {
    const double dl = l;
    out[l] = (static_cast<uint32_t>(NearestInt(step[0] * dl + left[0])) << 16) |
             (static_cast<uint32_t>(NearestInt(step[1] * dl + left[1])) << 8) |
             static_cast<uint32_t>(NearestInt(step[2] * dl + left[2]));
  }
}

}  // namespace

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

bool SmoothStretchExtent(const Bitmap* SourceDC, int32_t SourceWidth, int32_t SourceHeight,
                         int32_t DestWidth, int32_t DestHeight, int32_t& Width, int32_t& Height) {
  if (SourceDC == nullptr || SourceDC->Width() <= 0 || SourceDC->Height() <= 0) return false;
  if (SourceWidth <= 0 || SourceHeight <= 0 || DestWidth <= 0 || DestHeight <= 0) return false;
  if (SourceWidth > INT16_MAX || SourceHeight > INT16_MAX || DestWidth > INT16_MAX ||
      DestHeight > INT16_MAX)
    return false;
  // The last block edge of each axis, as SmoothStretch computes it. The edges grow with the
  // block index, so when the last one fits 16 bits every one before it does too and the
  // blocks tile [0, edge) without a gap.
  auto last_edge = [](double dest, double src, int n, int32_t& out) {
    const double r = RoundHalfEven(dest / src * n);
    if (!FitsInt16(r)) return false;
    out = static_cast<int32_t>(r);
    return true;
  };
  return last_edge(DestWidth, SourceWidth, SourceWidth, Width) &&
         last_edge(DestHeight, SourceHeight, SourceHeight, Height);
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
    const double r = RoundHalfEven(v);
    if (FitsInt16(r)) var = static_cast<int>(r);
  };

  if (SourceWidth <= 0 || SourceHeight <= 0) return;
  ThreadWork& work = Work();
  const QuotientCache& quotients = work.quotients;
  RunTables& runs = work.runs;
  const int sw = SourceWidth;

  // The block columns depend only on the source column: block j spans destination columns
  // xs[j] to xs[j + 1] - 1 in every source row.
  // Scratch rows kept between calls; reached once per call and then through plain pointers
  // (a thread-local access can be a function call on some platforms).
  Scratch& scratch = work.scratch;
  scratch.xs.assign(static_cast<size_t>(sw) + 1, 0);
  int* const xs = scratch.xs.data();
  int x1 = 0;
  for (int j = 0; j < sw; ++j) {
    assign16(x1, dest_w / src_w * (j + 1));
    xs[j + 1] = x1;
  }
  // Only the blocks that reach into the destination: the block edges move right with j.
  int j_lo = 0, j_hi = sw;  // blocks [j_lo, j_hi)
  while (j_lo < sw && DestX + xs[j_lo + 1] <= 0) ++j_lo;
  while (j_hi > j_lo && DestX + xs[j_hi - 1] >= dest_limit_w) --j_hi;
  if (j_lo >= j_hi) return;
  const int edges = j_hi - j_lo + 1;  // block j's left edge is edge j, its right edge j + 1

  // Per edge and colour component: the pixel on the source row (a) and the slope towards the
  // pixel below it (d). Block j's left column interpolates between its own pixel and the one
  // below, its right column between its right neighbour and the one below that: the left
  // edge of block j + 1. So each edge value of a row is rounded once and serves two blocks.
  // Spare entries at the end of the rows: the vector code reads and writes four at a time.
  scratch.a.resize(3 * static_cast<size_t>(edges) + 3);
  scratch.d.resize(3 * static_cast<size_t>(edges) + 3);
  scratch.e.resize(3 * static_cast<size_t>(edges) + 4);
  scratch.top.resize(3 * static_cast<size_t>(edges) + 4);
  scratch.packed.resize(static_cast<size_t>(edges) + 3);
  scratch.keys.resize(3 * (static_cast<size_t>(edges) + 3));
  scratch.cx.resize(static_cast<size_t>(edges));
  double* const a = scratch.a.data();
  double* const d = scratch.d.data();
  int* const e = scratch.e.data();
  int* const top = scratch.top.data();
  uint32_t* const packed = scratch.packed.data();
  int* const kr = scratch.keys.data();
  int* const kg = kr + edges + 3;
  int* const kb = kg + edges + 3;
  int* const cx = scratch.cx.data();
  constexpr int kShift[3] = {16, 8, 0};  // red, green, blue in the 0x00RRGGBB pixel order
  // Neighbours outside the image read the nearest pixel inside it.
  for (int n = 0; n < edges; ++n) cx[n] = std::clamp(SourceX + j_lo + n, 0, src.Width() - 1);

  // The blocks' places are the same in every row: worked out once, the empty ones and those
  // outside the destination left out.
  scratch.blocks.clear();
  for (int j = j_lo; j < j_hi; ++j) {
    const int bw = xs[j + 1] - xs[j];
    const int bx = DestX + xs[j];
    const int l_lo = std::max(0, -bx), l_hi = std::min(bw, dest_limit_w - bx);
    if (l_lo >= l_hi) continue;  // an empty block (shrinking) or one outside the target
    if (bw == 1 && !scratch.blocks.empty()) {
      Block& last = scratch.blocks.back();
      if (last.bw == 1 && last.n + last.l_hi == j - j_lo && last.bx + last.l_hi == bx) {
        ++last.l_hi;
        continue;
      }
    }
    scratch.blocks.push_back({j - j_lo, bx, bw, l_lo, l_hi, false});
  }
  for (size_t b = 0; b + 1 < scratch.blocks.size(); ++b) {
    Block& block = scratch.blocks[b];
    const Block& next = scratch.blocks[b + 1];
    block.eight = block.bw >= 2 && block.bw <= 8 && block.l_lo == 0 && block.l_hi == block.bw &&
                  next.bx == block.bx + block.bw && next.l_lo == 0 && next.l_hi >= 8 - block.bw;
  }
  const Block* const blocks_begin = scratch.blocks.data();
  const Block* const blocks_end = blocks_begin + scratch.blocks.size();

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

    const int sy = SourceY + i;
    const uint32_t* top_row = src.Row(std::clamp(sy, 0, src.Height() - 1));
    int from = 0;
#if defined(__SSE2__)
    // Four edges at a time (whole groups only: the three component rows follow each other).
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    for (; from + 3 < edges; from += 4) {
      const __m128i t = _mm_set_epi32(
          static_cast<int>(top_row[cx[from + 3]]), static_cast<int>(top_row[cx[from + 2]]),
          static_cast<int>(top_row[cx[from + 1]]), static_cast<int>(top_row[cx[from]]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(top + from),
                       _mm_and_si128(_mm_srli_epi32(t, 16), low_byte));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(top + edges + from),
                       _mm_and_si128(_mm_srli_epi32(t, 8), low_byte));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * edges + from),
                       _mm_and_si128(t, low_byte));
    }
#endif
    for (int n = from; n < edges; ++n) {
      const uint32_t t = top_row[cx[n]];
      top[n] = static_cast<int>((t >> 16) & 0xFF);
      top[edges + n] = static_cast<int>((t >> 8) & 0xFF);
      top[2 * edges + n] = static_cast<int>(t & 0xFF);
    }
    // The first row of a block band is its source row itself (nearest(0 * d + a) is a); the
    // slopes towards the row below are needed only when the band has more rows.
    if (k_hi > 1) {
      const double* by_bh = quotients.ByDivisor(bh);
      const uint32_t* below_row = src.Row(std::clamp(sy + 1, 0, src.Height() - 1));
      for (int n = 0; n < edges; ++n) {
        const uint32_t below = below_row[cx[n]];
        for (int c = 0; c < 3; ++c) {
          const int t = top[c * edges + n], b = (below >> kShift[c]) & 0xFF;
          a[c * edges + n] = t;
          d[c * edges + n] = by_bh ? by_bh[b - t + 255] : static_cast<double>(b - t) / bh;
        }
      }
    }

    for (int k = k_lo; k < k_hi; ++k) {
      // Every value below lies between two byte values, so none can leave the 16-bit range.
      const int* er = top;
      if (k > 0) {
        const double dk = k;
        int m = 0;
#if defined(__SSE2__)
        // Four at a time, each lane the scalar arithmetic below; the last group may run into
        // the three spare entries at the end of the rows.
        const __m128d kk = _mm_set1_pd(dk), magic = _mm_set1_pd(kRoundMagic);
        auto two = [&](int at) {
          return _mm_castpd_ps(_mm_add_pd(
              _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(d + at), kk), _mm_loadu_pd(a + at)), magic));
        };
        for (; m < 3 * edges; m += 4)
          _mm_storeu_si128(
              reinterpret_cast<__m128i*>(e + m),
              _mm_castps_si128(_mm_shuffle_ps(two(m), two(m + 2), _MM_SHUFFLE(2, 0, 2, 0))));
#endif
        for (; m < 3 * edges; ++m) e[m] = NearestInt(d[m] * dk + a[m]);
        er = e;
      }
      uint32_t* row = DestDC.Row(by + k);
      const int* eg = er + edges;
      const int* eb = eg + edges;
      EdgeKeys(er, eg, eb, edges, packed, kr, kg, kb);
      for (const Block* block = blocks_begin; block != blocks_end; ++block) {
        const int bw = block->bw, bx = block->bx, l_lo = block->l_lo, l_hi = block->l_hi;
        const int n = block->n;
        if (bw == 1) {  // blocks one pixel wide: each is its left value, nearest(0 * step + left)
          CopyRun(row + bx, packed + n, l_hi);
          continue;
        }
        if (bw <= RunTables::kMaxWidth) {
          RunTables::Width& w = runs.ForWidth(bw);
          const int32_t* tr = runs.Offsets(w, bw, kr[n]);
          const int32_t* tg = runs.Offsets(w, bw, kg[n]);
          const int32_t* tb = runs.Offsets(w, bw, kb[n]);
          if (block->eight)
            TableRun8(row + bx, packed[n], tr, tg, tb);
          else
            TableRun(row + bx, l_lo, l_hi, packed[n], tr, tg, tb);
          if (w.any_fixups) {
            const int left[3] = {er[n], eg[n], eb[n]};
            const RunTables::Run* const run[3] = {&RunTables::Made(w, kr[n] / 2 - 255),
                                                  &RunTables::Made(w, kg[n] / 2 - 255),
                                                  &RunTables::Made(w, kb[n] / 2 - 255)};
            if ((run[0]->fixups | run[1]->fixups | run[2]->fixups) != 0)
              FixUpRun(row + bx, l_lo, l_hi, left, run);
          }
          continue;
        }
        const double left[3] = {static_cast<double>(er[n]), static_cast<double>(eg[n]),
                                static_cast<double>(eb[n])};
        double step[3];
        if (const double* by_bw = quotients.ByDivisor(bw)) {
          step[0] = by_bw[er[n + 1] - er[n] + 255];
          step[1] = by_bw[eg[n + 1] - eg[n] + 255];
          step[2] = by_bw[eb[n + 1] - eb[n] + 255];
        } else {
          step[0] = static_cast<double>(er[n + 1] - er[n]) / bw;
          step[1] = static_cast<double>(eg[n + 1] - eg[n]) / bw;
          step[2] = static_cast<double>(eb[n + 1] - eb[n]) / bw;
        }
        BlendRun(row + bx, l_lo, l_hi, left, step);
      }
    }
  }
}

}  // namespace qm
