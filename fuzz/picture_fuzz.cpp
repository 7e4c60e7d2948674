// Any bytes handed to the BMP reader behind every picture (headers, palettes, bit masks,
// run-length codes): no crash, no read outside the buffer, a refusal always gives its reason,
// and a decoded bitmap stays within the size limit, has no alpha byte and survives being stored
// as a 24-bit BMP and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/bmp.h"
#include "platform/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A lower limit than the program's 16 M pixels keeps each run short; the code paths are the
  // same, and the limit itself is a unit test's business.
  constexpr int64_t kLimit = 1 << 16;
  // The input as libFuzzer gives it, exactly its size, so that ASan sees any over-read.
  const qm::BmpDecodeResult d = qm::DecodeBmp(data, size, kLimit);
  if (!d.bitmap) {
    if (d.reason.empty()) std::abort();
    return 0;
  }
  const qm::Bitmap& bmp = *d.bitmap;
  if (bmp.Width() <= 0 || bmp.Height() <= 0 || int64_t{bmp.Width()} * bmp.Height() > kLimit)
    std::abort();
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (bmp.Row(y)[x] >> 24) std::abort();
  const qm::DecodedPicture again = qm::DecodePicture(qm::EncodeBmp24(bmp));
  if (!again.picture || !(*again.picture->GetBitmap() == bmp)) std::abort();
  return 0;
}
