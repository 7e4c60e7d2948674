#include "theme/theme_file.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>
#include <optional>

#include "platform/errors.h"
#include "platform/runtime.h"
#include "theme/guard.h"

namespace qm {

int32_t CornerWidth[kMaxThemeImages + 1] = {};
int32_t CornerHeight[kMaxThemeImages + 1] = {};

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kMinFileSize = 100;

// Offset of the first "BM" pair starting at or after `from`, if any. Sixteen positions at a
// time: one register compares 16 bytes with 'B', another the same bytes moved on by one with
// 'M', and their AND marks the pairs. Four such groups are tested together, so the loop costs
// a few instructions per 64 bytes.
std::optional<size_t> FindBM(const uint8_t* data, size_t size, size_t from) {
  size_t p = from;
#if defined(__SSE2__)
  const __m128i b = _mm_set1_epi8('B'), m = _mm_set1_epi8('M');
  auto pairs = [&](size_t at) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    return _mm_and_si128(_mm_cmpeq_epi8(first, b), _mm_cmpeq_epi8(second, m));
  };
  // Every load ends inside the buffer: the second one of a group reads up to p + 16.
  while (size >= 65 && p <= size - 65) {
    const __m128i h0 = pairs(p), h1 = pairs(p + 16), h2 = pairs(p + 32), h3 = pairs(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) != 0) {
      for (const __m128i h : {h0, h1, h2, h3}) {
        if (const int bits = _mm_movemask_epi8(h)) return p + __builtin_ctz(bits);
        p += 16;
      }
    }
    p += 64;
  }
  while (size >= 17 && p <= size - 17) {
    if (const int bits = _mm_movemask_epi8(pairs(p))) return p + __builtin_ctz(bits);
    p += 16;
  }
#endif
  for (; p + 1 < size; ++p)
    if (data[p] == 'B' && data[p + 1] == 'M') return p;
  return std::nullopt;
}

bool SignatureAt(const uint8_t* b) {
  return b[0] != 0 && b[1] == 0 && b[2] == 0 && b[3] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0 &&
         b[8] == 'B' && b[9] == 'M';
}

}  // namespace

ThemeScanner::ThemeScanner(const uint8_t* data, size_t size)
    : data_(data), size_(size), pos_(kHeaderSize), done_(data == nullptr || size < kMinFileSize) {}

bool ThemeScanner::Next(ThemeRecord& record) {
  // A record is looked for only where its signature and at least 4 more bytes fit: the last
  // 12 bytes after the header are never examined.
  while (!done_ && pos_ + 13 <= size_) {
    // A signature ends in the "BM" of its bitmap, 8 bytes in: only the places 8 bytes before
    // a "BM" pair can hold one, so the scan goes from pair to pair.
    const std::optional<size_t> bm = FindBM(data_, size_, pos_ + 8);
    if (!bm || *bm - 8 + 13 > size_) break;
    const size_t at = *bm - 8;
    if (!SignatureAt(data_ + at)) {
      pos_ = at + 1;
      continue;
    }
    // The image runs to just before the next record, whose "BM" is looked for from 50 bytes
    // into this record on; a bitmap's own header (up to 42 bytes) is not searched for it. A
    // "BM" pair earlier in the record cuts the image short: the end is taken 8 bytes before
    // the first pair from record byte +10 on, as if a record started there.
    const std::optional<size_t> first = FindBM(data_, size_, at + 10);
    const std::optional<size_t> next =
        first && *first >= at + 50 ? first : (first ? FindBM(data_, size_, at + 50) : first);
    size_t end;  // one past the image's last byte
    if (next) {
      if (*first < at + 18) throw InvalidArgumentError();  // fewer than 2 image bytes
      end = *first - 8;
      // Go on 15 bytes before the next "BM", so the 7 bytes in front of the next
      // record's own start are tested first.
      pos_ = *next - 15;
    } else {
      end = size_;
      done_ = true;
    }
    record.image_offset = at + 8;
    record.image_size = end - (at + 8);
    record.vertical_margin = data_[at];
    record.horizontal_margin = data_[at + 4];
    return true;
  }
  done_ = true;
  return false;
}

namespace {
constexpr size_t kKeptBufferBytes = size_t{32} << 20;
}  // namespace

void LoadThemeFile(const std::string& FilePath, PictureList& Pictures) {
  WaitWhileBusy(2, kFalse, "LoadThemeFile");
  WaitWhileBusy(2, kTrue, "LoadThemeFile");
  GeneralBusy = kTrue;

  std::optional<std::string> error;
  try {
    Pictures.assign(1, nullptr);
    FileSystem* files = Rt().files;
    if (files != nullptr && files->IsFile(FilePath)) {
      // The file's bytes go into a buffer kept for the next load: nothing below calls out
      // while it is in use, and a large file then costs no fresh memory from the system
      // each time (under Wine that is most of a load). A very large one is not kept.
      thread_local std::vector<uint8_t> buffer;
      struct Release {
        std::vector<uint8_t>& b;
        ~Release() {
          if (b.capacity() > kKeptBufferBytes) std::vector<uint8_t>().swap(b);
        }
      } release{buffer};
      std::vector<uint8_t>* bytes = &buffer;
      std::string read_error;
      if (!files->ReadAllInto(FilePath, buffer, &read_error))
        throw RuntimeError(53, read_error.empty() ? "File not found" : read_error);

      ThemeScanner scanner(*bytes);
      ThemeRecord record;
      while (scanner.Next(record)) {
        Pictures.emplace_back();
        const size_t n = Pictures.size() - 1;
        if (n > static_cast<size_t>(kMaxThemeImages)) throw SubscriptError();
        CornerWidth[n] = record.horizontal_margin;
        CornerHeight[n] = record.vertical_margin;
        // Decoded straight from the file's bytes: no temporary file that could overwrite a
        // user's file of the same name, fail in a read-only folder or be left behind.
        DecodedPicture decoded =
            DecodePicture(bytes->data() + record.image_offset, record.image_size);
        if (!decoded.picture) throw RuntimeError(481, decoded.error);
        Pictures[n] = std::move(decoded.picture);
      }
    }
  } catch (const RuntimeError& e) {
    error = e.description();
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  }

  GeneralBusy = kFalse;
  if (error && Rt().dialogs != nullptr)
    Rt().dialogs->MessageBox("Error Loading this Theme File! \r\n" + *error, Rt().app_title,
                             MessageIcon::kNone);
}

}  // namespace qm
