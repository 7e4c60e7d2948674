// Any bytes handed to the picture decoder: no crash, no read outside the buffer, and a decoded
// picture's size within the decoder's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keep the buffer exactly the input's size so that ASan sees any over-read.
  const qm::DecodedPicture d = qm::DecodePicture(data, size);
  if (d.picture) {
    const auto& bmp = d.picture->GetBitmap();
    if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0 || bmp->Width() > 16384 ||
        bmp->Height() > 16384)
      std::abort();
  } else if (d.error.empty()) {
    std::abort();
  }
  return 0;
}
