// A hostile form file read into buttons: each control's stored properties (fonts, colours, theme
// numbers, skin coordinates, state images, button picture) go through ReadProperties, which
// must take or skip every value without crashing. The button then has to paint, take a click,
// re-stretch its skin at a new size and write its properties back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

    button.ReadProperties(control.bag);  // never throws: a bad value costs only its key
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
