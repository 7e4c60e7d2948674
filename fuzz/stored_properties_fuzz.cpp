// A hostile form file read into buttons: each control's stored properties (fonts, colours, theme
// numbers, skin coordinates, state images, button picture) go through ReadProperties, which
// must take or skip every value without crashing. The button then has to paint, take a click,
// re-stretch its skin at a new size and write its properties back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "button/ctl_button.h"
#include "button/form_data.h"
#include "platform/errors.h"
#include "platform/memory/memory_host.h"
#include "platform/memory/memory_runtime.h"
#include "theme/guard.h"

namespace {

// Control sizes in twips, kept to what a form holds (a few thousand pixels at most) so that
// a run measures the reader, not the allocation of a huge surface.
int Twips(int32_t v) { return static_cast<int>(std::clamp<int64_t>(v, -100, 40000)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qm::FormDataReadResult read = qm::ReadFormData(text);
  int buttons = 0;
  for (const qm::StoredControl& control : read.form.controls) {
    if (++buttons > 3) break;
    qm::mem::TestRuntime rt;
    rt.clock.step = 50;  // a guard that waits on a flag left set gives up instead of hanging
    qm::SubBusy = qm::kFalse;
    qm::GeneralBusy = qm::kFalse;
    qm::mem::MemoryHost host(Twips(control.width), Twips(control.height));
    host.display_name = control.name;
    qm::ctlButton button(host);
    host.on_resize = [&] { button.Resize(); };

    // A stored picture is taken at any size, and the button grows to hold its picture, so a
    // tall one (an RLE bitmap of 4 x 1 M pixels is 90 bytes) makes a surface of the control's
    // width times that height: hundreds of megabytes, which is a known and reported cost, not
    // a fault. Pictures over 2048 pixels on a side are left out to keep runs short; the picture
    // target reads them.
    qm::PropertyBag bag = control.bag;
    for (const auto& [key, value] : control.bag.Entries()) {
      const qm::Picture* pic = std::get_if<qm::Picture>(&value);
      const auto& bmp = pic && *pic ? (*pic)->GetBitmap() : nullptr;
      if (bmp && (bmp->Width() > 2048 || bmp->Height() > 2048)) bag.Remove(key);
    }
    button.ReadProperties(bag);  // never throws: a bad value costs only its key
    if (!button.properties_read()) std::abort();

    button.Draw(false, 1);
    button.MouseMove(0, 0, 30, 30);
    button.MouseDown(1, 0, 30, 30);
    button.MouseUp(1, 0, 30, 30);
    button.OnKeyDown(32, 0);
    try {
      host.SetSize(Twips(control.left), Twips(control.top));  // re-stretches the skin
    } catch (const qm::RuntimeError&) {
    }
    qm::PropertyBag written;
    button.WriteProperties(written);
    if (qm::IsSet(qm::SubBusy) || qm::IsSet(qm::GeneralBusy)) std::abort();
  }
  return 0;
}
