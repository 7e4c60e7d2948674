#include "platform/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QM_ASAN 1
#endif
#if defined(QM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace qm {
namespace {

// Released pixel buffers are kept per thread in size classes, four per power of two: a buffer
// serves any bitmap of its class, so a new bitmap gets at most a quarter more than it needs.
// Class 0 holds up to 16 pixels; class 1 + 4 (k - 4) + j holds 2^k + (j + 1) 2^(k - 2)
// pixels (k >= 4, j = 0..3). Only buffers the limit can hold at all are kept.
constexpr int kLargestKeptLog = 22;  // classes up to 2^23 pixels (32 MB)
constexpr int kClasses = 1 + 4 * (kLargestKeptLog - 3);

int ClassOf(uint64_t pixels) {
  if (pixels <= 16) return 0;
  const int k = static_cast<int>(std::bit_width(pixels - 1)) - 1;  // 2^k < pixels <= 2^(k+1)
  if (k > kLargestKeptLog) return -1;
  const uint64_t j = (pixels - 1 - (uint64_t{1} << k)) >> (k - 2);
  return 1 + 4 * (k - 4) + static_cast<int>(j);
}

uint64_t ClassPixels(int c) {
  if (c == 0) return 16;
  const int k = 4 + (c - 1) / 4;
  const uint64_t j = static_cast<uint64_t>((c - 1) % 4);
  return (uint64_t{1} << k) + ((j + 1) << (k - 2));
}

// Under AddressSanitizer a kept buffer is unreadable, and so is the part of a buffer beyond
// its bitmap's pixels: a bitmap used after its release, or beyond its end, is reported as if
// its memory had been freed.
void Poison([[maybe_unused]] uint32_t* buffer, [[maybe_unused]] uint64_t from_pixel,
            [[maybe_unused]] uint64_t to_pixel) {
#if defined(QM_ASAN)
  ASAN_POISON_MEMORY_REGION(buffer + from_pixel, (to_pixel - from_pixel) * 4);
#endif
}
void Unpoison([[maybe_unused]] uint32_t* buffer, [[maybe_unused]] uint64_t pixels) {
#if defined(QM_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(buffer, pixels * 4);
#endif
}

// The kept buffers of one thread, each class a list linked through the buffers' first bytes.
// Plain data, valid for the thread's whole life: a bitmap may be released while the thread
// ends, after the closer below has given the kept memory back.
struct Kept {
  uint32_t* head[kClasses];
  uint64_t bytes;
  bool closed;  // the thread is ending: released buffers go straight back to the system
};
thread_local Kept kept{};

uint32_t* Next(uint32_t* buffer) {
  uint32_t* next;
  std::memcpy(&next, buffer, sizeof next);
  return next;
}

uint32_t* Pop(int c) {
  uint32_t* buffer = kept.head[c];
  Unpoison(buffer, ClassPixels(c));
  kept.head[c] = Next(buffer);
  kept.bytes -= ClassPixels(c) * 4;
  return buffer;
}

struct Closer {
  ~Closer() {
    for (int c = 0; c < kClasses; ++c)
      while (kept.head[c] != nullptr) ::operator delete(Pop(c));
    kept.closed = true;
  }
};

uint32_t* Take(uint64_t pixels, int& c) {
  // No object is larger than half the address space: larger sizes are refused here, before
  // their bytes could be miscounted in a 32-bit size.
  if (pixels > static_cast<uint64_t>(PTRDIFF_MAX) / 4) throw std::bad_alloc();
  c = ClassOf(pixels);
  if (c < 0) return static_cast<uint32_t*>(::operator new(static_cast<size_t>(pixels) * 4));
  uint32_t* buffer =
      kept.head[c] != nullptr
          ? Pop(c)
          : static_cast<uint32_t*>(::operator new(static_cast<size_t>(ClassPixels(c)) * 4));
  Poison(buffer, pixels, ClassPixels(c));
  return buffer;
}

void Give(uint32_t* buffer, int c) {
  if (c >= 0) Unpoison(buffer, ClassPixels(c));
  if (c < 0 || kept.closed) {
    ::operator delete(buffer);
    return;
  }
  const uint64_t bytes = ClassPixels(c) * 4;
  [[maybe_unused]] thread_local Closer closer;  // gives everything back when the thread ends
  // Room is made by giving back buffers of other sizes, largest first: what is released now is
  // what the thread uses now.
  for (int other = kClasses - 1; other >= 0 && kept.bytes + bytes > kMaxKeptPixelBytes; --other)
    while (other != c && kept.head[other] != nullptr && kept.bytes + bytes > kMaxKeptPixelBytes)
      ::operator delete(Pop(other));
  if (kept.bytes + bytes > kMaxKeptPixelBytes) {
    ::operator delete(buffer);
    return;
  }
  std::memcpy(buffer, &kept.head[c], sizeof kept.head[c]);
  Poison(buffer, 0, ClassPixels(c));
  kept.head[c] = buffer;
  kept.bytes += bytes;
}

}  // namespace

uint64_t KeptPixelBytes() { return kept.bytes; }

uint64_t KeptBufferPixels(uint64_t pixels) {
  const int c = pixels == 0 ? -1 : ClassOf(pixels);
  return c < 0 ? 0 : ClassPixels(c);
}

void Bitmap::Allocate() {
  const uint64_t pixels = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  if (pixels == 0) return;
  owned_ = Take(pixels, owned_class_);
  data_ = owned_;
}

void Bitmap::Release() {
  if (owned_ != nullptr) Give(owned_, owned_class_);
  owned_ = nullptr;
  owned_class_ = -1;
  data_ = nullptr;
  keep_alive_.reset();
}

Bitmap::Bitmap(int width, int height, Color fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  Allocate();
  Fill(fill);
}

Bitmap::Bitmap(int width, int height, Unset)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  Allocate();
}

Bitmap::Bitmap(int width, int height, uint32_t* pixels, std::shared_ptr<void> keep_alive)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      keep_alive_(std::move(keep_alive)),
      data_(pixels) {}

// A copy always owns its pixels: copying a view of a DIB section gives a plain buffer.
Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_) {
  Allocate();
  if (data_ != nullptr)
    std::memcpy(data_, other.data_, static_cast<size_t>(width_) * height_ * sizeof(uint32_t));
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) *this = Bitmap(other);
  return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept { TakeFrom(other); }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    Release();
    TakeFrom(other);
  }
  return *this;
}

void Bitmap::TakeFrom(Bitmap& other) noexcept {
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  owned_ = std::exchange(other.owned_, nullptr);
  owned_class_ = std::exchange(other.owned_class_, -1);
  keep_alive_ = std::move(other.keep_alive_);
  data_ = std::exchange(other.data_, nullptr);
}

Bitmap::~Bitmap() { Release(); }

// Four pixels a store where SSE2 is there (every 64-bit build): the chooser clears a canvas
// before each of its previews, so this is on a hot path.
void Bitmap::Fill(Color c) {
  const uint32_t pixel = ToPixel(c);
  const size_t n = static_cast<size_t>(width_) * height_;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data_ + i), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data_ + i + 4), four);
  }
  if (i + 4 <= n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data_ + i), four);
    i += 4;
  }
#endif
  for (; i < n; ++i) data_[i] = pixel;
}

bool Bitmap::operator==(const Bitmap& o) const {
  return width_ == o.width_ && height_ == o.height_ &&
         std::equal(data_, data_ + static_cast<size_t>(width_) * height_, o.data_);
}

}  // namespace qm
