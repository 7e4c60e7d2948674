// The chooser page on any theme file: a load, the preview build, presses that apply styles to
// a real button, hovering, scrolling, the start-up synchronisation and a rebuild from a second
// file. Whatever the file holds (no image, a count that is not a multiple of 3, 1000 or more
// images, odd margins or pictures), nothing may crash and every build must end with the
// preview shown and the file list enabled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "button/ctl_button.h"
#include "chooser/sht_styles.h"
#include "platform/errors.h"
#include "platform/memory/memory_host.h"
#include "platform/memory/memory_runtime.h"
#include "platform/picture.h"
#include "theme/guard.h"

namespace {

// A folder of two theme files: "a.tsn", the input, and "b.tsn", five ordinary styles.
class TwoThemes : public qm::FileSystem {
 public:
  std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, std::string*) override {
    return path.ends_with("a.tsn") ? input : ordinary;
  }
  bool IsFile(const std::string& path) override { return path.ends_with(".tsn"); }
  bool IsDirectory(const std::string& path) override { return !IsFile(path); }
  std::vector<std::string> ListFiles(const std::string&, const std::string&) override {
    return {"a.tsn", "b.tsn"};
  }
  std::vector<uint8_t> input;
  std::vector<uint8_t> ordinary;
};

std::vector<uint8_t> OrdinaryTheme() {
  std::vector<uint8_t> file(12, 0);
  for (int n = 1; n <= 15; ++n) {
    const uint8_t prefix[8] = {3, 0, 0, 0, 4, 0, 0, 0};
    file.insert(file.end(), prefix, prefix + 8);
    const std::vector<uint8_t> bmp = qm::EncodeBmp24(qm::Bitmap(12, 8, qm::Rgb(20 * n, 90, 160)));
    file.insert(file.end(), bmp.begin(), bmp.end());
  }
  return file;
}

template <typename F>
void Try(F f) {
  try {
    f();
  } catch (const qm::RuntimeError&) {
  }
}

void CheckBuildEnded(const qm::ShtStyles& page) {
  if (!page.ViewportVisible() || !page.FileListEnabled()) std::abort();
  if (qm::IsSet(qm::SubBusy) || qm::IsSet(qm::GeneralBusy)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> ordinary = OrdinaryTheme();
  qm::mem::TestRuntime rt;
  rt.clock.step = 50;
  TwoThemes files;
  files.input.assign(data, data + size);
  files.ordinary = ordinary;
  qm::Rt().files = &files;
  qm::SubBusy = qm::kFalse;
  qm::GeneralBusy = qm::kFalse;

  qm::mem::MemoryHost host(1800, 450);
  qm::ctlButton button(host);
  host.on_resize = [&] { button.Resize(); };
  button.InitProperties();

  qm::ShtStyles page;
  page.SetSelectedControls({&button});
  page.PropertyPage_Initialize();
  page.Text1_KeyUp("T:\\themes");
  page.File1_UserSelect(1);  // five styles first, so the input's build replaces a grid
  page.File1_UserSelect(0);
  CheckBuildEnded(page);

  const int items = page.ItemCount();
  for (const int k : {0, 1, items / 2, items - 1, items, -1}) {
    Try([&] { page.State_MouseMove(qm::BoxArray::kState1, k); });
    Try([&] { page.State_MouseDown(qm::BoxArray::kState2, k, 1); });  // applies the style
    Try([&] { page.State_MouseUp(qm::BoxArray::kState2, k); });
    Try([&] { page.State_MouseDown(qm::BoxArray::kState3, k, 2); });
    Try([&] { page.State_MouseUp(qm::BoxArray::kState3, k); });
  }
  page.VScroll1_Change(page.ScrollMax());
  page.Timer1_Timer();  // finds the applied style's file and scrolls to its item
  page.File1_UserSelect(1);
  CheckBuildEnded(page);
  return 0;
}
