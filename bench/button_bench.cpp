// ctlButton's repaint cost per state (the hover and press paths), skinned and unskinned, and
// the start-up path of a skinned button: reading the stored form data and creating the control
// from its bag.
#include <benchmark/benchmark.h>

#include "button/ctl_button.h"
#include "button/form_data.h"
#include "platform/memory/memory_host.h"
#include "platform/memory/memory_runtime.h"

namespace {

// Bar divides these by 15 to get the bitmap's pixel size.
constexpr int kWidth = 2655, kHeight = 375;  // 177 x 25 pixels

// Makes a flat bitmap of the button's pixel size with a grey top row, used for each of the three
// skin pictures.
qm::Picture Bar(qm::Color c) {
  qm::Bitmap b(kWidth / 15, kHeight / 15, c);
  for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, 0, qm::Rgb(120, 120, 120));
  return qm::PictureObject::FromBitmap(b);
}

void BM_Draw(benchmark::State& state) {
  // range(0) chooses the skinned or unskinned button, and range(1) chooses the look: 0 normal, 1
  // hot, 2 pressed.
  const bool skinned = state.range(0) != 0;
  const int16_t look = static_cast<int16_t>(state.range(1));
  qm::mem::TestRuntime rt;
  qm::mem::MemoryHost host(kWidth, kHeight);
  qm::ctlButton button(host);
  // Passes every size change the host reports to the button, including any made during setup.
  host.on_resize = [&] { button.Resize(); };
  button.InitProperties();
  button.SetCaption("Recuperar opciones");
  if (skinned)
    button.SetSkin(Bar(qm::Rgb(230, 230, 230)), Bar(qm::Rgb(200, 225, 250)),
                   Bar(qm::Rgb(120, 135, 160)), "2655,375,60,60,60,60,60,60", 19, 20, true);
  for (auto _ : state) {
    button.Draw(look == 2, look);
    // Clearing the recorded text draws keeps the runtime's record from growing from one iteration
    // to the next.
    rt.text.drawn.clear();
  }
  state.SetLabel(std::string(skinned ? "skinned" : "unskinned") + (look == 0   ? " normal"
                                                                   : look == 1 ? " hot"
                                                                               : " pressed"));
}
// ArgsProduct runs all six pairs of skin and look.
BENCHMARK(BM_Draw)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// Builds the stored form once, outside the timed loop: a skinned button's properties written to a
// bag under cmd_recuperar, then serialised as form text.
std::string StoredForm() {
  qm::mem::TestRuntime rt;
  qm::mem::MemoryHost host(kWidth, kHeight);
  host.display_name = "cmd_recuperar";
  qm::ctlButton button(host);
  button.InitProperties();
  button.SetFont(qm::MakeFont("Tahoma", 8.25));
  button.SetBackColor(0x00FFFFFF);
  button.SetSkin(Bar(qm::Rgb(230, 230, 230)), Bar(qm::Rgb(200, 225, 250)),
                 Bar(qm::Rgb(120, 135, 160)), "2655,375,60,60,60,60,60,60", 19, 20, true);
  qm::StoredControl c;
  c.class_name = qm::ctlButton::kClassName;
  c.name = "cmd_recuperar";
  c.width = kWidth;
  c.height = kHeight;
  button.WriteProperties(c.bag);
  qm::FormData form;
  form.controls.push_back(c);
  return qm::WriteFormData(form);
}

void BM_ReadFormAndCreateSkinnedButton(benchmark::State& state) {
  const std::string text = StoredForm();
  qm::mem::TestRuntime rt;
  for (auto _ : state) {
    // Each iteration parses the whole text, finds the control, and builds a fresh host and button
    // from its stored size and bag. Passing button_state to DoNotOptimize keeps the work from
    // being dropped.
    const qm::FormDataReadResult r = qm::ReadFormData(text);
    const qm::StoredControl* c = r.form.Find("cmd_recuperar");
    qm::mem::MemoryHost host(c->width, c->height);
    qm::ctlButton button(host);
    button.ReadProperties(c->bag);
    benchmark::DoNotOptimize(button.button_state());
  }
  // Counts the form text once per iteration, so the reported rate is form text read per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ReadFormAndCreateSkinnedButton)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
