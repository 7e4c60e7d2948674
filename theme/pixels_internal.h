// The pixel helpers' per-thread working store and the types it is made of: the transparent
// copy's column table, and what the bilinear stretch keeps between calls (its block rows, the
// quotient cache and the run tables, with the rounding the tables are made with). Shared by
// pixels.cpp, which makes the store, and pixels_stretch.cpp.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "theme/pixels.h"

namespace qm::pixels_internal {

// RoundHalfEven straight to an int, for values known to lie in 0 to 255: after the
// addition the low bits of the double hold the rounded integer.
inline int NearestInt(double v) {
  const double t = v + kRoundMagic;
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  return static_cast<int>(static_cast<uint32_t>(bits));
}

// Quotients d / n of a colour difference (-255 to 255) by a small block size, computed once
// per thread and kept: the bilinear blocks divide by the same few sizes over and over, and a
// division costs more than the rest of a block row. The values are the divisions themselves.
class QuotientCache {
 public:
  static constexpr int kMaxDivisor = 32;
  QuotientCache() {
    for (int n = 1; n <= kMaxDivisor; ++n)
      for (int d = -255; d <= 255; ++d) q_[n][d + 255] = static_cast<double>(d) / n;
  }
  double Get(int d, int n) const {
    return n <= kMaxDivisor ? q_[n][d + 255] : static_cast<double>(d) / n;
  }
  // All quotients by n, indexed by d + 255; null when n is too large to be kept.
  const double* ByDivisor(int n) const { return n <= kMaxDivisor ? q_[n] : nullptr; }

 private:
  double q_[kMaxDivisor + 1][511] = {};
};

// Working rows of the stretch routines, kept per thread so a call does not allocate.
struct Block {
  int n;           // its left edge's index
  int bx, bw;      // destination column of its first pixel, and its width
  int l_lo, l_hi;  // its columns inside the destination
  // Whether the block may write eight pixels from its first, whatever its width: it lies
  // whole inside the destination, and the block after it, written next, covers the rest.
  bool eight;
};
// Blocks one pixel wide that follow each other are kept as one entry: bw is 1, l_lo 0 and l_hi
// their number; pixel i of it is edge n + i's value.
struct Scratch {
  std::vector<int> xs;  // block columns, or source columns of the transparent copy
  std::vector<double> a, d;
  std::vector<int> e, top;
  std::vector<uint32_t> packed;  // a row's edge values as pixels
  std::vector<int> keys;         // and their run table keys, three rows of edges + 3
  std::vector<int> cx;           // source column of each edge, clamped into the image
  std::vector<Block> blocks;
};

// The runs of a block row, kept per block width and colour difference. Along a block row a
// component is nearest((right - left) / bw * l + left). Away from an exact half that is left
// plus nearest((right - left) / bw * l): the value lies at least 1 / (2 bw) from a half, far more
// than the doubles' rounding error, so adding the whole number left cannot change which integer
// is nearest. So the offsets are worked out once per (bw, d), in the same double arithmetic, and
// a block row becomes three table reads and additions per pixel.
//
// Where d * l / bw is exactly a half, the sum lands on the half itself for almost every left
// and rounds to the even neighbour, so the offset there depends on whether left is even or odd:
// each run keeps one table for even and one for odd lefts, taken from the lefts 254 and 255.
// Every left from 0 to 255 is checked against them when the run is made; for the few runs
// where the doubles land beside the half for some left (block widths of 14 and more), those
// columns are marked and done with the full formula afterwards.
class RunTables {
 public:
  static constexpr int kMaxWidth = 64;  // wider blocks use the formula directly
  struct Run {
    double step = 0;      // d / bw
    uint64_t fixups = 0;  // bit l set where the tables can be wrong for some left
    // The offsets for even and for odd lefts: bw of them, then zeros (reads go four at a time).
    int32_t offset[2][kMaxWidth + 4] = {};
  };
  // The runs of one block width, by difference d (-255 to 255), null until made.
  struct Width {
    // The run's offsets by key (d + 255) * 2 + (left odd): for an even and an odd left.
    const int32_t* offsets[511 * 2] = {};
    const Run* runs[511] = {};
    bool any_fixups = false;  // whether a run of this width has columns to fix up
  };
  // Block width bw, 1 to kMaxWidth.
  Width& ForWidth(int bw) {
    Width* w = widths_[bw].get();
    return w ? *w : MakeWidth(bw);
  }
  // The offsets in width w (of block width bw) for a run's key, (d + 255) * 2 + (left odd).
  const int32_t* Offsets(Width& w, int bw, int key) {
    const int32_t* o = w.offsets[key];
    return o ? o : Make(w, bw, key / 2 - 255)->offset[key & 1];
  }
  // A run already looked up through Offsets.
  static const Run& Made(const Width& w, int d) { return *w.runs[d + 255]; }

 private:
  __attribute__((noinline)) Width& MakeWidth(int bw) {
    widths_[bw] = std::make_unique<Width>();
    return *widths_[bw];
  }
  __attribute__((noinline)) const Run* Make(Width& w, int bw, int d) {
    auto run = std::make_unique<Run>();
    run->step = static_cast<double>(d) / bw;  // the block's own quotient, bit for bit
    auto exact = [&](int l, int left) {
      return NearestInt(run->step * static_cast<double>(l) + static_cast<double>(left)) - left;
    };
    for (int l = 0; l < bw; ++l) {
      run->offset[0][l] = exact(l, 254);
      run->offset[1][l] = exact(l, 255);
      // A half exactly when 2 d l is an odd multiple of bw.
      const int twice = 2 * d * l;
      if (twice % bw != 0 || (twice / bw) % 2 == 0) continue;
      for (int left = 0; left <= 255; ++left) {
        if (exact(l, left) != run->offset[left & 1][l]) {
          run->fixups |= uint64_t{1} << l;
          break;
        }
      }
    }
    w.any_fixups = w.any_fixups || run->fixups != 0;
    w.offsets[(d + 255) * 2] = run->offset[0];
    w.offsets[(d + 255) * 2 + 1] = run->offset[1];
    w.runs[d + 255] = run.get();
    owned_.push_back(std::move(run));
    return w.runs[d + 255];
  }
  std::unique_ptr<Width> widths_[kMaxWidth + 1];
  std::vector<std::unique_ptr<Run>> owned_;
};

// Everything the stretch routines keep between calls, one set per thread, reached through a
// single thread-local pointer: in some builds each thread-local access is a function call (two
// for an object with a destructor), so a routine looks it up once.
struct ThreadWork {
  Scratch scratch;
  QuotientCache quotients;
  RunTables runs;
};
// This thread's store, made on first use (pixels.cpp).
ThreadWork& Work();

}  // namespace qm::pixels_internal
