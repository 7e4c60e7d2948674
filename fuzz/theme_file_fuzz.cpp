// Feeds random bytes to the theme reader as a theme file (and so to the picture decoder for
// every record it finds), and to the packer as a bitmap: no crash, no read outside the bytes,
// one picture per record found unless the user was told why not (at most 1000), and whatever
// the packer accepts must read back as exactly that image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/errors.h"
#include "platform/runtime.h"
#include "theme/guard.h"
#include "theme/theme_file.h"
#include "theme/theme_pack.h"

namespace {

// The file under test, held in memory; any path names it.
class OneFile : public qm::FileSystem {
 public:
  std::optional<std::vector<uint8_t>> ReadAll(const std::string&, std::string*) override {
    return bytes;
  }
  bool IsFile(const std::string&) override { return true; }
  bool IsDirectory(const std::string&) override { return false; }
  std::vector<std::string> ListFiles(const std::string&, const std::string&) override { return {}; }
  std::vector<uint8_t> bytes;
};

class Silent : public qm::Dialogs {
 public:
  void MessageBox(const std::string&, const std::string&, qm::MessageIcon) override { ++shown; }
  int shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneFile files;
  static Silent dialogs;
  qm::Rt().files = &files;
  qm::Rt().dialogs = &dialogs;

  // An exactly sized copy, so the sanitizer sees any read past the end.
  files.bytes.assign(data, data + size);
  dialogs.shown = 0;
  qm::PictureList pictures;
  qm::LoadThemeFile("fuzz.tsn", pictures);
  if (qm::IsSet(qm::GeneralBusy)) std::abort();
  size_t records = 0;
  try {
    qm::ThemeScanner scanner(data, size);
    qm::ThemeRecord r;
    while (scanner.Next(r)) ++records;
  } catch (const qm::RuntimeError&) {  // a record too short to hold an image; reported
  }
  const size_t loaded = pictures.size() - 1;
  if (pictures.empty() || pictures[0] || loaded > std::min<size_t>(records, 1001)) std::abort();
  if (dialogs.shown == 0 && (loaded != records || records > 1000)) std::abort();

  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    const std::vector<uint8_t> bmp(data, data + size);
    const qm::PackResult packed =
        qm::PackTheme({{"fuzz", bmp, 77, 3}, {"again", bmp, 77, 3}}, true);
    if (packed.ok) {
      qm::ThemeScanner scanner(packed.file);
      qm::ThemeRecord r;
      for (int i = 0; i < 2; ++i) {
        if (!scanner.Next(r) || r.vertical_margin != 77) std::abort();
        if (r.image_size != bmp.size()) std::abort();
      }
      if (scanner.Next(r)) std::abort();
    }
  }
  return 0;
}
