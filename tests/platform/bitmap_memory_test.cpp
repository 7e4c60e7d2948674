// The memory behind bitmaps: a released buffer is kept by its thread for the next bitmap of a
// similar size. Whatever memory a bitmap gets, its pixels are its own and hold only what its
// constructor or its writer put there, and what a thread keeps stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bitmap.h"

namespace qm {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Releases a bitmap of the given size whose memory is all ones, the high byte of each pixel
// included: memory that held something else for the next bitmap of that size.
void ReleaseDirty(int width, int height) {
  Bitmap b(width, height);
  std::fill(b.Data(), b.Data() + static_cast<size_t>(width) * height, 0xFFFFFFFFu);
}

void ExpectEvery(const Bitmap& b, Color c, const char* what) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      ASSERT_EQ(b.GetPixel(x, y), c)
          << what << " " << b.Width() << "x" << b.Height() << " at " << x << "," << y;
      ASSERT_EQ(b.Row(y)[x] >> 24, 0u) << what << " at " << x << "," << y;
    }
}

TEST(KeptPixels, AReleasedBufferServesTheNextBitmapOfItsSizeOnItsOwnThread) {
  const uint32_t* released;
  {
    Bitmap a(60, 24);
    released = a.Data();
  }
  // Another thread has its own: it never gets a buffer this thread keeps.
  const uint32_t* other_thread = nullptr;
  std::thread([&] {
    Bitmap b(60, 24, Rgb(9, 9, 9));
    other_thread = b.Data();
  }).join();
  EXPECT_NE(other_thread, released);
  Bitmap c(60, 24);
  EXPECT_EQ(c.Data(), released);
}

TEST(KeptPixels, ANewBitmapHoldsOnlyWhatItWasMadeWith) {
  Bitmap source(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) source.SetPixel(x, y, Rgb(30 * x, 80 * y, 5));
  const struct { int w, h; } sizes[] = {{1, 1}, {7, 3}, {5, 4}, {60, 24}, {89, 20}, {300, 201}};
  for (const auto& s : sizes) {
    ReleaseDirty(s.w, s.h);
    ExpectEvery(Bitmap(s.w, s.h, Rgb(1, 2, 3)), Rgb(1, 2, 3), "filled");
    ReleaseDirty(s.w, s.h);
    ExpectEvery(Bitmap(s.w, s.h), Rgb(0, 0, 0), "default");
    ReleaseDirty(s.w, s.h);
    Bitmap b(s.w, s.h, Rgb(7, 7, 7));
    b.Fill(Rgb(4, 5, 6));
    ExpectEvery(b, Rgb(4, 5, 6), "refilled");
  }
  ReleaseDirty(7, 3);
  EXPECT_EQ(Bitmap(source), source);
  ReleaseDirty(7, 3);
  Bitmap assigned(7, 3, Rgb(1, 1, 1));
  assigned = source;
  EXPECT_EQ(assigned, source);
}

// Moves, copies and assignments among bitmaps of one size, with buffers released and taken
// again between them: at the end every live bitmap must hold its own colour in memory of its
// own. A buffer given back twice, or given back while a bitmap still uses it, shows here.
TEST(KeptPixels, LiveBitmapsNeverShareTheirPixels) {
  auto colour = [](int i) { return Rgb(10 * i, 255 - 10 * i, i); };
  std::vector<std::pair<Bitmap, Color>> live;
  auto keep = [&](Bitmap b, Color c) { live.emplace_back(std::move(b), c); };

  Bitmap a(60, 24, colour(1));
  Bitmap moved(std::move(a));
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Data(), nullptr);
  Bitmap target(60, 24, colour(2));
  target = std::move(moved);  // target's own buffer is released here
  Bitmap copied(target);
  Bitmap copy_assigned(60, 24, colour(3));
  copy_assigned = copied;
  Bitmap from_view(60, 24, colour(4));
  {
    std::vector<uint32_t> memory(60 * 24, ToPixel(colour(5)));
    from_view = Bitmap(60, 24, memory.data(), nullptr);  // a view stays a view when moved
    EXPECT_EQ(from_view.Data(), memory.data());
    from_view = Bitmap(from_view);  // and its copy owns its pixels
  }
  keep(std::move(target), colour(1));
  keep(std::move(copied), colour(1));
  keep(std::move(copy_assigned), colour(1));
  keep(std::move(from_view), colour(5));
  for (int i = 6; i < 40; ++i) {  // the vector moves the bitmaps as it grows
    Bitmap b(60, 24, colour(i));
    if (i % 3 == 0) ReleaseDirty(60, 24);
    keep(std::move(b), colour(i));
  }

  std::vector<const uint32_t*> memory;
  for (const auto& [bitmap, c] : live) {
    ExpectEvery(bitmap, c, "live");
    memory.push_back(bitmap.Data());
  }
  std::sort(memory.begin(), memory.end());
  EXPECT_EQ(std::adjacent_find(memory.begin(), memory.end()), memory.end());
}

TEST(KeptPixels, EveryBufferHoldsItsBitmapWithLittleToSpare) {
  std::vector<uint64_t> sizes;
  for (uint64_t n = 1; n <= 5000; ++n) sizes.push_back(n);
  for (int k = 4; k <= 26; ++k) {
    const uint64_t p = uint64_t{1} << k;
    for (uint64_t n : {p - 1, p, p + 1, p + p / 4, p + p / 4 + 1, p + p / 2 + 1, 2 * p - 1})
      sizes.push_back(n);
  }
  for (uint64_t n : sizes) {
    const uint64_t got = KeptBufferPixels(n);
    if (n * 4 > 32 * kMiB) {  // more than all a thread keeps: never kept
      ASSERT_EQ(got, 0u) << n;
      continue;
    }
    ASSERT_GE(got, n) << n;
    ASSERT_LE(got, std::max<uint64_t>(16, n + n / 4)) << n;
  }
}

TEST(KeptPixels, KeptMemoryIsBoundedAndFollowsWhatIsReleasedNow) {
  {
    // 48 MiB in bitmaps of 16 KiB: what is kept of them leaves less than 16 KiB to spare.
    std::vector<Bitmap> many;
    for (int i = 0; i < 48 * 64; ++i) many.emplace_back(64, 64);
  }
  EXPECT_LE(KeptPixelBytes(), 32 * kMiB);
  EXPECT_GE(KeptPixelBytes(), 24 * kMiB);

  // Full of one size, a thread still keeps a larger buffer of another size released now, and
  // the next bitmap of that size takes it.
  const uint32_t* released;
  {
    Bitmap other(100, 100);
    released = other.Data();
  }
  const uint64_t with_other = KeptPixelBytes();
  EXPECT_LE(with_other, 32 * kMiB);
  Bitmap again(100, 100);
  EXPECT_EQ(again.Data(), released);
  EXPECT_LT(KeptPixelBytes(), with_other);
}

TEST(KeptPixels, SizesBeyondTheAddressSpaceAreRefused) {
  EXPECT_THROW(Bitmap(INT_MAX, INT_MAX), std::bad_alloc);
  EXPECT_THROW(Bitmap(INT_MAX, INT_MAX, Bitmap::Unset{}), std::bad_alloc);
}

}  // namespace
}  // namespace qm
