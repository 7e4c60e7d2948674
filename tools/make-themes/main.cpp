// make-themes OUTDIR: draws Quillmar's own theme set and writes it as theme files.
//
//   basic.tsn     5 styles, square buttons in five classic colours
//   spectrum.tsn  40 styles: ten hues in four finishes (enough rows that the chooser scrolls)
//   pebbles.tsn   8 rounded styles whose corners are transparent, in several key colours
//
// Every style has a normal, a hot (lighter, with a glow ring) and a pressed (darker, lit from
// below, with an inner shadow) image. Only integer-exact arithmetic and square roots are used,
// so the files come out the same on every build.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/picture.h"
#include "platform/std_files.h"
#include "theme/pixels.h"
#include "theme/theme_pack.h"

namespace {

using qm::Bitmap;
using qm::Color;

struct Rgbf {
  double r, g, b;
};

Rgbf Mix(Rgbf a, Rgbf b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
constexpr Rgbf kWhite{255, 255, 255}, kBlack{0, 0, 0};
Rgbf Lighter(Rgbf c, double t) { return Mix(c, kWhite, t); }
Rgbf Darker(Rgbf c, double t) { return Mix(c, kBlack, t); }

Color ToColor(Rgbf c) {
  auto byte = [](double v) {
    return static_cast<int>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
  };
  return qm::Rgb(byte(c.r), byte(c.g), byte(c.b));
}

// Hue in sixths of the circle (0 to 6), saturation and value 0 to 1.
Rgbf Hsv(double h, double s, double v) {
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = v, g = t, b = p;
  switch (sector) {
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    case 5:
      r = v, g = p, b = q;
      break;
    default:
      break;
  }
  return {r * 255, g * 255, b * 255};
}

enum class Finish { kFlat, kGradient, kGlass, kMetal };

struct Style {
  Rgbf base;
  Finish finish;
  int radius = 0;            // corner radius in pixels; 0 for a square button
  Color key = qm::kMagenta;  // the colour outside rounded corners
};

bool IsKeyColor(Color c) {
  return std::find(std::begin(qm::kKeyColors), std::end(qm::kKeyColors), c) !=
         std::end(qm::kKeyColors);
}

// Moves a colour one step away from any colour it must not be.
Color Avoid(Color c, bool (*bad)(Color, Color), Color key) {
  while (bad(c, key)) c = qm::Rgb((qm::RedOf(c) + 1) % 256, qm::GreenOf(c), qm::BlueOf(c));
  return c;
}

// state 0 normal, 1 hot, 2 pressed.
Bitmap DrawButton(const Style& s, int w, int h, int state) {
  Bitmap bmp(w, h);
  Rgbf base = s.base;
  if (state == 1) base = Lighter(base, 0.22);
  if (state == 2) base = Darker(base, 0.18);
  const Rgbf border = state == 1 ? Darker(s.base, 0.35) : Darker(s.base, 0.55);
  const Rgbf glow = Lighter(Mix(s.base, Rgbf{255, 240, 170}, 0.5), 0.45);
  const double r = s.radius;
  const double hw = w / 2.0, hh = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Signed distance of the pixel centre from the rounded rectangle's edge (negative inside).
      const double qx = std::abs(x + 0.5 - hw) - (hw - r), qy = std::abs(y + 0.5 - hh) - (hh - r);
      const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
      const double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
      if (d > 0) {
        bmp.SetPixel(x, y, s.key);
        continue;
      }
      double t = (y + 0.5) / h;   // 0 at the top, 1 at the bottom
      if (state == 2) t = 1 - t;  // pressed: lit from below
      Rgbf fill = base;
      switch (s.finish) {
        case Finish::kFlat:
          break;
        case Finish::kGradient:
          fill = Mix(Lighter(base, 0.3), Darker(base, 0.15), t);
          break;
        case Finish::kGlass:
          fill = t < 0.5 ? Mix(Lighter(base, 0.55), Lighter(base, 0.25), t * 2)
                         : Mix(Darker(base, 0.05), Lighter(base, 0.15), (t - 0.5) * 2);
          break;
        case Finish::kMetal: {
          // Brushed: a soft ramp with fine alternating lines.
          fill = Mix(Lighter(base, 0.35), Darker(base, 0.2), t);
          if (y % 2 == 1) fill = Darker(fill, 0.05);
          break;
        }
      }
      Rgbf c = fill;
      if (d > -1.0) {
        c = border;
      } else if (d > -2.0) {
        if (state == 1)
          c = glow;
        else if (state == 2)
          c = Darker(fill, 0.25);  // inner shadow
        else
          c = Mix(fill, kWhite, y < h / 2 ? 0.35 : 0.1);  // bevel highlight
      } else if (state == 2 && y <= 2 + s.radius / 3) {
        c = Darker(fill, 0.12);  // the shadow deepens at the top when pressed
      }
      bmp.SetPixel(x, y, ToColor(c));
    }
  }
  // Inside the button no pixel may be the image's key colour, or it would show a hole; the
  // top-left pixel of a square button must not be a key colour, or its border would vanish.
  const Color key = s.radius > 0 ? s.key : qm::kMagenta;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Color c = bmp.GetPixel(x, y);
      if (s.radius > 0 && c == s.key) continue;  // outside the corner, on purpose
      bmp.SetPixel(x, y,
                   Avoid(
                       c, [](Color v, Color k) { return v == k; }, key));
    }
  if (s.radius == 0)
    bmp.SetPixel(0, 0,
                 Avoid(
                     bmp.GetPixel(0, 0), [](Color v, Color) { return IsKeyColor(v); }, 0));
  return bmp;
}

struct Theme {
  std::string file;
  int width, height;
  std::vector<Style> styles;
};

bool WriteTheme(const std::string& dir, const Theme& t) {
  std::vector<qm::PackImage> images;
  for (size_t i = 0; i < t.styles.size(); ++i) {
    const Style& s = t.styles[i];
    // Margins keep the border and the corner rounding unscaled.
    const int v = std::max(s.radius, 2) + 1, hm = std::max(s.radius, 2) + 2;
    for (int state = 0; state < 3; ++state)
      images.push_back({t.file + " style " + std::to_string(i + 1),
                        qm::EncodeBmp24(DrawButton(s, t.width, t.height, state)), v, hm});
  }
  qm::PackResult packed = qm::PackTheme(std::move(images), /*nudge=*/true);
  if (!packed.ok) {
    std::fprintf(stderr, "make-themes: %s: %s\n", t.file.c_str(), packed.error.c_str());
    return false;
  }
  std::string error;
  if (!qm::WriteAll(dir + "/" + t.file, packed.file, &error)) {
    std::fprintf(stderr, "make-themes: %s\n", error.c_str());
    return false;
  }
  std::printf("%s: %zu styles, %zu bytes, %d pixel bytes nudged\n", t.file.c_str(), t.styles.size(),
              packed.file.size(), packed.nudged);
  return true;
}

std::vector<Theme> AllThemes() {
  Theme basic{"basic.tsn", 40, 22, {}};
  basic.styles = {
      {{196, 200, 208}, Finish::kGradient},  // silver
      {{40, 110, 200}, Finish::kGlass},      // ocean
      {{46, 140, 72}, Finish::kGradient},    // forest
      {{226, 112, 36}, Finish::kGlass},      // ember
      {{70, 74, 82}, Finish::kMetal},        // graphite
  };

  Theme spectrum{"spectrum.tsn", 36, 20, {}};
  const Finish finishes[] = {Finish::kFlat, Finish::kGradient, Finish::kGlass, Finish::kMetal};
  for (int hue = 0; hue < 10; ++hue)
    for (Finish f : finishes)
      spectrum.styles.push_back({Hsv(hue * 0.6, f == Finish::kMetal ? 0.35 : 0.7, 0.85), f});

  Theme pebbles{"pebbles.tsn", 48, 26, {}};
  const Color keys[] = {qm::kKeyColors[7], qm::kKeyColors[0], qm::kKeyColors[1], qm::kKeyColors[2],
                        qm::kKeyColors[3], qm::kKeyColors[7], qm::kKeyColors[0], qm::kKeyColors[1]};
  for (int i = 0; i < 8; ++i)
    pebbles.styles.push_back({Hsv(i * 0.75 + 0.2, 0.55, 0.9),
                              i % 2 == 0 ? Finish::kGlass : Finish::kGradient, i < 4 ? 6 : 9,
                              keys[i]});
  return {basic, spectrum, pebbles};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-themes OUTDIR\n");
    return 2;
  }
  bool ok = true;
  for (const Theme& t : AllThemes()) ok = WriteTheme(argv[1], t) && ok;
  return ok ? 0 : 1;
}
