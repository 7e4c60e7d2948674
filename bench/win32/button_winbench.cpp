// Under Wine (or Windows): ctlButton's repaint on the real host (a child window with a DIB
// surface, GDI text, the copy to the screen), per state, skinned with the main window's stored
// form data and unskinned; and the start-up path of the skinned button: reading the form data
// and creating the control from its bag. The hover path (state 1) must stay well under a
// millisecond.
//
// Usage: button_winbench [FORM_DATA]; by default the main window's form data of this source
// tree.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/win32/winbench_timing.h"
#include "button/ctl_button.h"
#include "button/form_data.h"
#include "platform/win32/control_window.h"
#include "platform/win32/win32_base.h"
#include "platform/win32/win32_runtime.h"

#ifndef QM_FORM_DATA
#define QM_FORM_DATA "frmindex.frm"
#endif

namespace {

using namespace qm;

// The main window's caption of the button, as its load handler sets it.
constexpr char kCaption[] =
    "Recuperar opciones se\xC3\xB1"
    "aladas";
constexpr int kWidth = 2655, kHeight = 375;

HWND CreateParent() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"QuillmarButtonBench";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"button bench",
                              WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN, 0, 0, 300, 120, nullptr,
                              nullptr, wc.hInstance, nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  return hwnd;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// A hash of the control's pixels, to tell the three looks apart.
uint32_t Hash(const Bitmap& b) {
  uint32_t h = 2166136261u;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) h = (h ^ b.Row(y)[x]) * 16777619u;
  return h;
}

struct Timing {
  double wall_us = 0, cpu_us = 0;
};

// The event pass that every repaint makes first, left out: what is left is our own work.
class NoEventPass : public EventPump {
 public:
  void DoEvents() override {}
};
class WithoutEventPass {
 public:
  WithoutEventPass() : saved_(Rt().events) { Rt().events = &none_; }
  ~WithoutEventPass() { Rt().events = saved_; }
  WithoutEventPass(const WithoutEventPass&) = delete;
  WithoutEventPass& operator=(const WithoutEventPass&) = delete;

 private:
  EventPump* saved_;
  NoEventPass none_;
};

// Median of batches of calls, per call.
template <typename F>
Timing Measure(F&& call, int batches, int per_batch) {
  for (int i = 0; i < per_batch / 4 + 1; ++i) call();  // warm caches and fonts
  std::vector<double> wall;
  const double cpu0 = bench::ThreadCpuMs();
  for (int b = 0; b < batches; ++b) {
    const double t0 = bench::WallMs();
    for (int i = 0; i < per_batch; ++i) call();
    wall.push_back((bench::WallMs() - t0) * 1000.0 / per_batch);
  }
  Timing t;
  t.wall_us = bench::Median(wall);
  t.cpu_us = (bench::ThreadCpuMs() - cpu0) * 1000.0 / (batches * per_batch);
  return t;
}

struct Button {
  std::unique_ptr<win32::ControlWindow> host;
  std::unique_ptr<ctlButton> control;
};

Button MakeButton(HWND parent, const StoredControl* stored) {
  Button b;
  b.host = std::make_unique<win32::ControlWindow>(parent, 100, "cmd_recuperar", 10, 10, kWidth,
                                                  kHeight, std::make_shared<Font>());
  b.control = std::make_unique<ctlButton>(*b.host);
  if (stored)
    b.control->ReadProperties(stored->bag);
  else
    b.control->InitProperties();
  b.control->SetCaption(kCaption);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  win32::Win32Runtime rt;
  const std::string path = argc > 1 ? argv[1] : QM_FORM_DATA;
  std::string error;
  const auto bytes = Rt().files->ReadAll(path, &error);
  if (!bytes) {
    std::printf("cannot read the form data %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const FormDataReadResult form = ReadFormData(text);
  const StoredControl* stored = form.form.Find("cmd_recuperar");
  if (!stored) {
    std::printf("no cmd_recuperar in %s\n", path.c_str());
    return 1;
  }
  HWND parent = CreateParent();

  std::printf("%-44s %14s %14s\n", "ctlButton Draw, 2655 x 375 twips (Wine host)", "wall us/call",
              "CPU us/call");
  static const char* kStates[] = {"normal", "hot (hover)", "pressed"};
  bool ok = true;
  double skinned_hover = 0;
  for (int skinned = 1; skinned >= 0; --skinned) {
    Button b = MakeButton(parent, skinned ? stored : nullptr);
    Pump();
    uint32_t looks[3];
    for (int state = 0; state < 3; ++state) {
      const bool down = state == 2;
      const int16_t look = static_cast<int16_t>(state);
      const Timing t = Measure([&] { b.control->Draw(down, look); }, 15, 300);
      looks[state] = Hash(b.host->SurfacePixels());
      std::printf("%-44s %14.1f %14.1f\n",
                  (std::string(skinned ? "skinned   " : "unskinned ") + kStates[state]).c_str(),
                  t.wall_us, t.cpu_us);
      if (state == 1 && skinned) skinned_hover = t.wall_us;
      Pump();
    }
    const bool distinct = looks[0] != looks[1] && looks[1] != looks[2] && looks[0] != looks[2];
    if (skinned && !distinct) {
      std::printf("  the skinned looks are not distinct\n");
      ok = false;
    }
    if (!skinned && looks[0] == looks[2]) {
      std::printf("  the unskinned pressed look equals the normal one\n");
      ok = false;
    }
  }
  std::printf("%-44s %14s\n", "skinned hover repaint <= 50 us wall",
              skinned_hover <= 50 ? "met" : "NOT MET");
  bench::SummaryRow("skinned hover repaint, wall (Wine)", bench::Fixed(skinned_hover, 1, " us"),
                    "50 us", bench::Fixed(skinned_hover / 50.0, 2, "x"), "<= 50 us",
                    skinned_hover <= 50);

  // Where the hover repaint's time goes, on the skinned button.
  {
    Button b = MakeButton(parent, stored);
    Pump();
    auto row = [](const char* what, const Timing& t) {
      std::printf("  %-42s %14.1f %14.1f\n", what, t.wall_us, t.cpu_us);
    };
    row("of which: the copy to the screen (Refresh)", Measure([&] { b.host->Refresh(); }, 7, 300));
    row("of which: one event pass (guard)", Measure([] { DoEvents(); }, 7, 300));
    Bitmap canvas(177, 25, Rgb(255, 255, 255));
    const Font tahoma = *MakeFont("Tahoma", 8.25);
    row("of which: caption measured + drawn (GDI)", Measure(
                                                        [&] {
                                                          Rt().text->Measure(tahoma, kCaption);
                                                          Rt().text->Draw(canvas, 10, 6, tahoma, 0,
                                                                          kCaption);
                                                        },
                                                        7, 300));
    row("of which: one screen metric query (each)",
        Measure([] { Rt().screen->TwipsPerPixelX(); }, 7, 300));
    {
      bench::CountingScreen count;
      b.control->Draw(false, 1);
      std::printf("  %-42s %14ld\n", "screen metric queries in one hover Draw", count.calls);
    }
    ShowWindow(parent, SW_HIDE);
    row("skinned hot, window hidden (no screen copy)",
        Measure([&] { b.control->Draw(false, 1); }, 7, 300));
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    Pump();
  }

  // The hover as a pointer makes it: entering (hot) and leaving (normal) in turn, each enter
  // timed on its own; with the event pass, and without it (our own work).
  double own_hover = 0, event_pass = 0;
  {
    Button b = MakeButton(parent, stored);
    Pump();
    auto hover = [&](int batches, int per_batch) {
      for (int i = 0; i < per_batch; ++i) {
        b.control->Draw(false, 1);
        b.control->Draw(false, 0);
      }
      std::vector<double> each;
      for (int k = 0; k < batches; ++k) {
        double sum = 0;
        for (int i = 0; i < per_batch; ++i) {
          const double t0 = bench::WallMs();
          b.control->Draw(false, 1);
          sum += bench::WallMs() - t0;
          b.control->Draw(false, 0);
        }
        each.push_back(sum * 1000.0 / per_batch);
      }
      return bench::Median(each);
    };
    const double with_pass = hover(15, 300);
    {
      WithoutEventPass quiet;
      own_hover = hover(15, 300);
    }
    event_pass = Measure([] { DoEvents(); }, 15, 300).wall_us;
    std::printf("%-44s %14.1f\n", "hover enter after leave, wall us", with_pass);
    std::printf("%-44s %14.1f\n", "  the same, event pass left out (our work)", own_hover);
    std::printf("%-44s %14.1f\n", "  one event pass alone", event_pass);
  }
  bench::SummaryRow("hover repaint, our own work without the event pass (Wine)",
                    bench::Fixed(own_hover, 1, " us"),
                    "event pass " + bench::Fixed(event_pass, 1, " us"),
                    bench::Fixed(own_hover / 15.0, 2, "x"), "<= 15 us", own_hover <= 15);

  // Start-up path: the form data read and the skinned control created from its bag, on a real
  // child window with its DIB surface.
  const Timing start = Measure(
      [&] {
        const FormDataReadResult r = ReadFormData(text);
        Button b = MakeButton(parent, r.form.Find("cmd_recuperar"));
        if (b.control->theme_no() != 20) ok = false;
      },
      5, 20);
  std::printf("%-44s %14.1f %14.1f   (%zu bytes of form data)\n",
              "read form data + create skinned button", start.wall_us, start.cpu_us, text.size());
  DestroyWindow(parent);
  return ok ? 0 : 1;
}
