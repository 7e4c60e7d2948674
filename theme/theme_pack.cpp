/*
 * Checks and assembles a theme file in the layout the theme reader scans: a 12-byte header, then
 * for each image a 4-byte little-endian vertical margin, a 4-byte horizontal margin and the BMP
 * bytes. Images are validated one by one in order (margins, BMP signature, length), then searched
 * for "BM" pairs that the reader would take as the start of the next record. With nudge such pairs
 * are broken by lowering a pixel byte; without it the whole pack fails. Any failure clears the
 * file and sets the error, while warnings never stop the pack.
 */
#include "theme/theme_pack.h"

#include "platform/picture.h"
#include "theme/theme_file.h"

namespace qm {
namespace {

// Reads a little-endian 32-bit value at offset at, so the caller must keep at + 3 inside b; the
// bytes 36 04 00 00 give 0x436, which is 1078.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Appends v least significant byte first, the order Le32 reads back; a margin of 77 becomes 4D 00
// 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// 42 bytes of image plus the 8 margin bytes make 50, the distance from a record's start before
// which the reader does not look for the next "BM".
constexpr size_t kMinImage = 42;

}  // namespace

PackResult PackTheme(std::vector<PackImage> images, bool nudge) {
  PackResult r;
  // Each early return hands back a copy of r with the message, an empty file, and the warnings and
  // nudge count gathered so far.
  auto fail = [&r](const std::string& msg) {
    r.error = msg;
    r.file.clear();
    return r;
  };
  if (images.empty()) return fail("no images to pack");
  // Too many images is only a warning: the file is still written with every image.
  if (images.size() > static_cast<size_t>(kMaxThemeImages))
    r.warnings.push_back(std::to_string(images.size()) + " images: Quillmar reads only the first " +
                         std::to_string(kMaxThemeImages) + " and reports an error after them");

  for (size_t i = 0; i < images.size(); ++i) {
    PackImage& img = images[i];
    const std::string& name = img.name;
    // Margins travel as 32-bit values, but the reader keeps one byte of each, so both are held to
    // 255; the vertical one starts the record and may not be 0.
    if (img.vertical_margin < 1 || img.vertical_margin > 255)
      return fail(name + ": vertical margin " + std::to_string(img.vertical_margin) +
                  " must be 1 to 255 (with 0 the record could not be found)");
    if (img.horizontal_margin < 0 || img.horizontal_margin > 255)
      return fail(name + ": horizontal margin " + std::to_string(img.horizontal_margin) +
                  " must be 0 to 255");
    std::vector<uint8_t>& b = img.bmp;
    // The signature is checked before the length, so a short non-BMP file gets this message.
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') return fail(name + ": not a BMP file");
    if (b.size() < kMinImage)
      return fail(name + ": " + std::to_string(b.size()) +
                  " bytes is too short for a theme image (at least 42)");
    // Pixel bytes start where the file header says; everything before is header or palette.
    const uint64_t pixels_at = b.size() >= 14 ? Le32(b, 10) : b.size();

    // Only bytes from the pixel offset to the end may be changed; with a 54-byte header and no
    // palette that is offset 54 onward.
    auto breakable = [&](size_t at) { return at >= pixels_at && at < b.size(); };
    auto refuse = [&](size_t at, const std::string& why) {
      return fail(name + ": the byte pair \"BM\" at offset " + std::to_string(at) + " " + why);
    };
    // The scan starts at offset 2 so the image's own leading "BM" stays. After a nudge b[at + 1]
    // holds 'M' - 1, so the next step at at + 1 cannot pair it again.
    for (size_t at = 2; at + 1 < b.size(); ++at) {
      if (b[at] != 'B' || b[at + 1] != 'M') continue;
      if (!nudge)
        return refuse(at,
                      "would end the image there when Quillmar reads the theme (--nudge "
                      "changes such pixel bytes by one step)");
      // The offset tested is that of the 'M', so a pair whose 'B' ends the headers can still be
      // nudged when its 'M' is the first pixel byte.
      if (!breakable(at + 1))
        return refuse(at, "lies in the bitmap's headers and cannot be nudged");
      b[at + 1] = 'M' - 1;
      ++r.nudged;
    }
    // The last byte and the next record's first byte, its vertical margin, must not pair up.
    const bool next_is_m = i + 1 < images.size() && images[i + 1].vertical_margin == 'M';
    if (next_is_m && b.back() == 'B') {
      const size_t at = b.size() - 1;
      if (!nudge)
        return refuse(at,
                      "(with the next image's vertical margin of 77) would end the image "
                      "early (--nudge changes such pixel bytes by one step)");
      if (!breakable(at)) return refuse(at, "lies in the bitmap's headers and cannot be nudged");
      b[at] = 'B' - 1;
      ++r.nudged;
    }
    // Decoding is tried on the bytes after nudging, so the warning describes the image exactly as
    // it is written.
    if (!DecodePicture(b).picture)
      r.warnings.push_back(name + ": does not decode as a picture; Quillmar will report it");
  }

  // A 12-byte header the reader skips: a tag and the image count, for people with hex viewers.
  std::vector<uint8_t>& out = r.file;
  // Seven characters and the NUL below make an 8-byte tag; with the 4-byte count the header is 12
  // bytes.
  for (char c : std::string("QMTHEME", 7)) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0);
  Put32(out, static_cast<uint32_t>(images.size()));
  for (const PackImage& img : images) {
    // Each record is its vertical margin at +0, its horizontal margin at +4, then the bitmap at
    // +8.
    Put32(out, static_cast<uint32_t>(img.vertical_margin));
    Put32(out, static_cast<uint32_t>(img.horizontal_margin));
    out.insert(out.end(), img.bmp.begin(), img.bmp.end());
  }
  // One 42-byte image gives 12 + 8 + 42 = 62 bytes, so 38 zeros are added; zeros can never form a
  // "BM" pair.
  if (out.size() < 100) out.resize(100, 0);
  r.ok = true;
  return r;
}

}  // namespace qm
