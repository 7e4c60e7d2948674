// Writes the main window's stored form data: the button cmd_recuperar with its font, colours,
// theme numbers, skin coordinates and its three state images (normal, hot, pressed), drawn
// here as glossy bars of the button's own size. The stored bag is what the control itself
// writes, so the file always matches what the control reads back.
//
//   make_form <output.frm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "button/ctl_button.h"
#include "button/form_data.h"
#include "platform/memory/memory_host.h"
#include "platform/memory/memory_runtime.h"
#include "platform/std_files.h"

namespace {

using qm::Bitmap;
using qm::Color;
using qm::Rgb;

struct Style {
  Color top_start, top_end;        // upper half: the gloss
  Color bottom_start, bottom_end;  // lower half: the body
  Color border;
  Color inner_top;  // the line just inside the top border
};

Color Mix(Color a, Color b, double t) {
  auto ch = [&](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return Rgb(ch(qm::RedOf(a), qm::RedOf(b)), ch(qm::GreenOf(a), qm::GreenOf(b)),
             ch(qm::BlueOf(a), qm::BlueOf(b)));
}

// A 177 x 25 bar with a one-pixel border, corners rounded into the window's white background,
// a glossy upper half and a slightly darker body that brightens a little towards the foot.
Bitmap GlossyBar(const Style& s, int w, int h, Color background) {
  Bitmap b(w, h, background);
  const int half = h / 2;
  for (int y = 1; y < h - 1; ++y) {
    Color c;
    if (y < half)
      c = Mix(s.top_start, s.top_end, (y - 1) / static_cast<double>(half - 1));
    else
      c = Mix(s.bottom_start, s.bottom_end, (y - half) / static_cast<double>(h - 2 - half));
    for (int x = 1; x < w - 1; ++x) b.SetPixel(x, y, c);
  }
  for (int x = 2; x < w - 2; ++x) b.SetPixel(x, 1, s.inner_top);
  for (int x = 2; x < w - 2; ++x) {
    b.SetPixel(x, 0, s.border);
    b.SetPixel(x, h - 1, s.border);
  }
  for (int y = 2; y < h - 2; ++y) {
    b.SetPixel(0, y, s.border);
    b.SetPixel(w - 1, y, s.border);
  }
  // Rounded corners: the diagonal pixel takes the border, the outer ones blend into the
  // background.
  const Color soft = Mix(s.border, background, 0.55);
  for (int cx : {0, w - 1})
    for (int cy : {0, h - 1}) {
      const int ix = cx == 0 ? 1 : w - 2, iy = cy == 0 ? 1 : h - 2;
      b.SetPixel(ix, iy, s.border);
      b.SetPixel(ix, cy, soft);
      b.SetPixel(cx, iy, soft);
      b.SetPixel(cx, cy, background);
    }
  return b;
}

int Run(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_form <output.frm>\n");
    return 2;
  }
  qm::mem::TestRuntime runtime;  // fixed 15 twips per pixel, no window system needed
  constexpr int kLeft = 4680, kTop = 4200, kWidth = 2655, kHeight = 375;
  const int w = kWidth / 15, h = kHeight / 15;  // 177 x 25
  const Color white = Rgb(255, 255, 255);

  const Style normal{Rgb(252, 252, 252), Rgb(238, 238, 238), Rgb(222, 222, 222),
                     Rgb(232, 232, 232), Rgb(150, 150, 150), Rgb(255, 255, 255)};
  const Style hot{Rgb(242, 249, 255), Rgb(216, 236, 252), Rgb(188, 222, 249),
                  Rgb(206, 232, 252), Rgb(60, 127, 177),  Rgb(250, 253, 255)};
  const Style pressed{Rgb(128, 143, 164), Rgb(142, 156, 176), Rgb(152, 165, 184),
                      Rgb(162, 174, 192), Rgb(72, 86, 110),   Rgb(108, 122, 144)};

  qm::mem::MemoryHost host(kWidth, kHeight);
  host.display_name = "cmd_recuperar";
  qm::ctlButton button(host);
  host.on_resize = [&] { button.Resize(); };
  button.InitProperties();  // caption = the name: not stored; the window sets it at load
  button.SetFont(qm::MakeFont("Tahoma", 8.25));
  button.SetForeColor(qm::kSysButtonText);
  button.SetBackColor(0x00FFFFFF);
  button.SetEnabled(true);
  button.SetToolbarMode(false);
  // The images are already the button's size: put them in place without stretching, the way a
  // loaded control does, with the coordinates a stretch to 2655 x 375 would have written.
  button.SetSkin(qm::PictureObject::FromBitmap(GlossyBar(normal, w, h, white)),
                 qm::PictureObject::FromBitmap(GlossyBar(hot, w, h, white)),
                 qm::PictureObject::FromBitmap(GlossyBar(pressed, w, h, white)),
                 "2655,375,60,60,60,60,60,60", 19, 20, true);

  qm::StoredControl control;
  control.class_name = qm::ctlButton::kClassName;
  control.name = "cmd_recuperar";
  control.left = kLeft;
  control.top = kTop;
  control.width = kWidth;
  control.height = kHeight;
  // The host's own extent keys, in HIMETRIC.
  control.bag.Write("_extentx", static_cast<int32_t>(std::lround(kWidth * 2540.0 / 1440)));
  control.bag.Write("_extenty", static_cast<int32_t>(std::lround(kHeight * 2540.0 / 1440)));
  button.WriteProperties(control.bag);

  qm::FormData form;
  form.controls.push_back(std::move(control));
  const std::string text = qm::WriteFormData(form);

  std::string error;
  if (!qm::WriteAll(argv[1], text, &error)) {
    std::fprintf(stderr, "make_form: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {  // std::bad_alloc among them
    std::fprintf(stderr, "make_form: %s\n", e.what());
    return 1;
  }
}
