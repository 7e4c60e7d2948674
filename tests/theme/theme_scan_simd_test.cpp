// The record scan looks for "BM" pairs many bytes at a time and jumps from pair to pair; these
// tests hold it to the scan done one position at a time, on random files dense with record
// signatures, "BM" pairs and near misses, and on packed files whose bitmaps hold stray pairs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "theme/theme_file.h"

namespace qm {
namespace {

struct Found {
  std::vector<ThemeRecord> records;
  bool failed = false;  // the scan stopped on an image shorter than 2 bytes
};

// The loader's scan written out position by position. B is the file after its 12-byte header,
// numbered from 1; B[p] is file byte p + 11.
Found ReferenceScan(const std::vector<uint8_t>& file) {
  Found out;
  if (file.size() < 100) return out;
  const long L = static_cast<long>(file.size()) - 12;
  auto B = [&](long p) { return file[static_cast<size_t>(p + 11)]; };
  auto bm_from = [&](long from) -> long {  // first "BM" at or after `from`, or 0
    for (long p = from; p + 1 <= L; ++p)
      if (B(p) == 'B' && B(p + 1) == 'M') return p;
    return 0;
  };
  long pos = 1;
  while (pos <= L - 12) {
    const bool signature = B(pos) != 0 && B(pos + 1) == 0 && B(pos + 2) == 0 && B(pos + 3) == 0 &&
                           B(pos + 5) == 0 && B(pos + 6) == 0 && B(pos + 7) == 0 &&
                           B(pos + 8) == 'B' && B(pos + 9) == 'M';
    if (!signature) {
      ++pos;
      continue;
    }
    long end = L;
    if (bm_from(pos + 50) != 0) end = bm_from(pos + 10) - 9;
    const long length = end - (pos + 8) + 1;
    if (length < 2) {
      out.failed = true;
      return out;
    }
    ThemeRecord r;
    r.image_offset = static_cast<size_t>(pos + 8 + 11);
    r.image_size = static_cast<size_t>(length);
    r.vertical_margin = B(pos);
    r.horizontal_margin = B(pos + 4);
    out.records.push_back(r);
    const long q = bm_from(pos + 50);
    if (q == 0) break;
    pos = q - 15;
  }
  return out;
}

Found Scan(const std::vector<uint8_t>& file) {
  Found out;
  ThemeScanner scanner(file);
  ThemeRecord r;
  try {
    while (scanner.Next(r)) out.records.push_back(r);
  } catch (const RuntimeError&) {
    out.failed = true;
  }
  return out;
}

std::string Describe(const Found& f) {
  std::string s = f.failed ? "failed after" : "found";
  for (const ThemeRecord& r : f.records)
    s += " [" + std::to_string(r.image_offset) + " +" + std::to_string(r.image_size) + " " +
         std::to_string(r.vertical_margin) + "/" + std::to_string(r.horizontal_margin) + "]";
  return s;
}

void ExpectSameScan(const std::vector<uint8_t>& file, const std::string& what) {
  const Found want = ReferenceScan(file), got = Scan(file);
  EXPECT_EQ(Describe(got), Describe(want)) << what << ", " << file.size() << " bytes";
}

// Record prefixes, "BM" pairs and near misses of both, scattered over random bytes.
std::vector<uint8_t> DenseFile(std::mt19937& gen, size_t size) {
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  std::vector<uint8_t> f(size);
  for (uint8_t& b : f) {
    const int k = in(0, 9);
    b = k < 4 ? 0 : k == 4 ? 'B' : k == 5 ? 'M' : static_cast<uint8_t>(in(0, 255));
  }
  const int plants = in(0, static_cast<int>(size / 40) + 1);
  for (int i = 0; i < plants; ++i) {
    const size_t at = static_cast<size_t>(in(0, static_cast<int>(size) - 1));
    const uint8_t prefix[10] = {
        static_cast<uint8_t>(in(0, 3)),      0,   0,  0, static_cast<uint8_t>(in(0, 255)), 0, 0,
        static_cast<uint8_t>(in(0, 4) == 0), 'B', 'M'};
    for (size_t k = 0; k < 10 && at + k < size; ++k) f[at + k] = prefix[k];
  }
  return f;
}

TEST(ThemeScanPairs, SameAsPositionByPositionOnDenseRandomFiles) {
  std::mt19937 gen(4242);
  for (int iter = 0; iter < 3000; ++iter) {
    const size_t size = std::uniform_int_distribution<size_t>(90, iter % 10 == 0 ? 5000 : 400)(gen);
    ExpectSameScan(DenseFile(gen, size), "dense file " + std::to_string(iter));
    if (HasFailure()) return;
  }
}

// Well-formed records with long bitmaps (so the search runs over many blocks of 64 bytes) and
// a stray "BM" put at every distance from a record's start and from the end of the file.
TEST(ThemeScanPairs, SameAsPositionByPositionAroundEveryRecordOffset) {
  std::mt19937 gen(99);
  for (int stray = -1; stray < 140; ++stray) {
    std::vector<uint8_t> f(12, 'H');
    std::vector<size_t> starts;
    for (int rec = 0; rec < 3; ++rec) {
      starts.push_back(f.size());
      const uint8_t prefix[10] = {static_cast<uint8_t>(rec + 1), 0, 0, 0, 7, 0, 0, 0, 'B', 'M'};
      f.insert(f.end(), prefix, prefix + 10);
      for (int k = 0; k < 120 + rec * 33; ++k)
        f.push_back(static_cast<uint8_t>(std::uniform_int_distribution<int>('A', 'L')(gen)));
    }
    if (stray >= 0) {
      for (size_t s : starts) {
        if (s + stray + 1 < f.size()) {
          f[s + stray] = 'B';
          f[s + stray + 1] = 'M';
        }
      }
    }
    ExpectSameScan(f, "stray pair at record byte " + std::to_string(stray));
    // The same file cut short, so the last record's signature meets the end of the file at
    // every distance.
    for (size_t keep = 1; keep <= 30; ++keep) {
      std::vector<uint8_t> shorter(f.begin(), f.begin() + static_cast<long>(starts.back() + keep));
      ExpectSameScan(shorter, std::to_string(keep) + " bytes of the last record, stray " +
                                  std::to_string(stray));
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace qm
