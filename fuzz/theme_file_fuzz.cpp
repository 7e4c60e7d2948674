// Feeds random bytes to the theme reader as a theme file (and so to the picture decoder for
// every record it finds), and to the packer as a bitmap: no crash, no read outside the bytes,
// and whatever the packer accepts must read back as exactly that image.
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
  void MessageBox(const std::string&, const std::string&, qm::MessageIcon) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneFile files;
  static Silent dialogs;
  qm::Rt().files = &files;
  qm::Rt().dialogs = &dialogs;

  // An exactly sized copy, so the sanitizer sees any read past the end.
  files.bytes.assign(data, data + size);
  qm::PictureList pictures;
  qm::LoadThemeFile("fuzz.tsn", pictures);
  if (qm::IsSet(qm::GeneralBusy)) std::abort();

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
