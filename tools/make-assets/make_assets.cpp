// Draws Quillmar's pictures: the main window's background, the program icon, the two flags,
// the warning sign and the pointing-hand pointer. Everything is drawn from shapes described
// here (signed distances, so every edge is smoothed), so the pictures are ours and rebuild
// identically on every machine. It needs only the file writer (platform/std_files.cpp and
// platform/text_util.cpp) besides this file: the Windows build compiles the three with the
// build machine's own compiler and runs the result before the resources are compiled.
//
// Usage: make_assets OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/std_files.h"

namespace {

struct V {
  double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double s) { return {a.x * s, a.y * s}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double Len(V a) { return std::sqrt(Dot(a, a)); }

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};
Rgba C(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
Rgba Mix(Rgba p, Rgba q, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
          p.a + (q.a - p.a) * t};
}

// Signed distances in pixels: negative inside.
using Sdf = std::function<double(V)>;
using Paint = std::function<Rgba(V)>;

double SdSegment(V p, V a, V b) {
  V pa = p - a, ba = b - a;
  double h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-12), 0.0, 1.0);
  return Len(pa - ba * h);
}
double SdRoundBox(V p, V c, V half, double r) {
  V q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
  V m{std::max(q.x, 0.0), std::max(q.y, 0.0)};
  return Len(m) + std::min(std::max(q.x, q.y), 0.0) - r;
}
double SdPolygon(V p, const std::vector<V>& v) {
  double d = Dot(p - v[0], p - v[0]);
  double s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    V e = v[j] - v[i], w = p - v[i];
    V b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
    d = std::min(d, Dot(b, b));
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

class Canvas {
 public:
  Canvas(int w, int h, Rgba fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}
  int W() const { return w_; }
  int H() const { return h_; }
  Rgba& At(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
  const Rgba& At(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }

  // Paints where the shape is, edges smoothed over one pixel; `opacity` scales coverage.
  void Fill(const Sdf& shape, const Paint& paint, double opacity = 1) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        V p{x + 0.5, y + 0.5};
        double cover = std::clamp(0.5 - shape(p), 0.0, 1.0) * opacity;
        if (cover <= 0) continue;
        Rgba src = paint(p);
        Over(At(x, y), src, cover * src.a);
      }
  }
  void Fill(const Sdf& shape, Rgba color, double opacity = 1) {
    Fill(
        shape, [color](V) { return color; }, opacity);
  }

 private:
  static void Over(Rgba& dst, Rgba src, double a) {
    const double out_a = a + dst.a * (1 - a);
    if (out_a <= 0) return;
    dst.r = (src.r * a + dst.r * dst.a * (1 - a)) / out_a;
    dst.g = (src.g * a + dst.g * dst.a * (1 - a)) / out_a;
    dst.b = (src.b * a + dst.b * dst.a * (1 - a)) / out_a;
    dst.a = out_a;
  }
  int w_, h_;
  std::vector<Rgba> px_;
};

Sdf Circle(V c, double r) {
  return [=](V p) { return Len(p - c) - r; };
}
Sdf Ring(V c, double r, double width) {
  return [=](V p) { return std::fabs(Len(p - c) - r) - width / 2; };
}
Sdf Box(double x0, double y0, double x1, double y1, double r = 0) {
  V c{(x0 + x1) / 2, (y0 + y1) / 2}, half{(x1 - x0) / 2, (y1 - y0) / 2};
  return [=](V p) { return SdRoundBox(p, c, half, r); };
}
Sdf Polygon(std::vector<V> v) {
  return [v](V p) { return SdPolygon(p, v); };
}
// A stroke along a polyline, round ends and joins.
Sdf Stroke(std::vector<V> pts, double width) {
  return [pts, width](V p) {
    double d = 1e9;
    for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, SdSegment(p, pts[i - 1], pts[i]));
    if (pts.size() == 1) d = Len(p - pts[0]);
    return d - width / 2;
  };
}
Sdf Union(std::vector<Sdf> parts) {
  return [parts](V p) {
    double d = 1e9;
    for (const Sdf& s : parts) d = std::min(d, s(p));
    return d;
  };
}
Sdf Minus(Sdf a, Sdf b) {
  return [a, b](V p) { return std::max(a(p), -b(p)); };
}
Sdf Grow(Sdf a, double by) {
  return [a, by](V p) { return a(p) - by; };
}

// Points of an arc around c, radius r, from angle a0 to a1 (degrees, y down, 0 = right).
std::vector<V> Arc(V c, double r, double a0, double a1, int steps = 24) {
  std::vector<V> v;
  for (int i = 0; i <= steps; ++i) {
    double a = (a0 + (a1 - a0) * i / steps) * M_PI / 180;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}
std::vector<V> Join(std::vector<V> a, const std::vector<V>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A small stroke alphabet for the names in the pictures. Glyphs are drawn in units of an
// x-height of 5, baseline at 0, y up; Text() places and scales them.
struct Glyph {
  std::vector<std::vector<V>> strokes;
  double advance;
};
Glyph GlyphOf(char ch) {
  switch (ch) {
    case 'Q':
      return {{Arc({3.4, 4}, 3.4, 0, 360, 48), {{4.2, 1.6}, {6.6, -0.9}}}, 8.0};
    case 'u':
      return {{Join({{0, 5}}, Arc({1.6, 1.6}, 1.6, 180, 360)), {{3.2, 5}, {3.2, 0}}}, 4.6};
    case 'i':
      return {{{{0, 0}, {0, 5}}, {{0, 6.9}}}, 1.6};
    case 'l':
      return {{{{0, 0}, {0, 8.2}}}, 1.6};
    case 'm':
      return {{{{0, 0}, {0, 5}},
               Join(Arc({1.3, 3.6}, 1.3, 180, 0, 12), {{2.6, 0}}),
               Join(Arc({3.9, 3.6}, 1.3, 180, 0, 12), {{5.2, 0}})},
              6.6};
    case 'a':
      return {{Arc({1.7, 2.5}, 1.75, 0, 360, 32), {{3.45, 5}, {3.45, 0}}}, 4.9};
    case 'r':
      return {{{{0, 0}, {0, 5}}, Arc({2.3, 2.7}, 2.3, 180, 75, 12)}, 3.4};
    case 'b':
      return {{{{0, 0}, {0, 8.2}}, Arc({1.75, 2.5}, 1.75, 0, 360, 32)}, 4.9};
    case 's':
      return {{Join(Arc({1.5, 3.75}, 1.25, 25, 270, 16), Arc({1.5, 1.25}, 1.25, 90, -155, 16))},
              3.6};
    default:
      return {{}, 3};
  }
}
// A stroke text at (x, baseline_y) pixels, `size` pixels per unit.
Sdf Text(const std::string& s, double x, double baseline_y, double size, double weight,
         double slant = 0.12) {
  std::vector<Sdf> parts;
  for (char ch : s) {
    Glyph g = GlyphOf(ch);
    for (auto& stroke : g.strokes) {
      std::vector<V> pts;
      for (V u : stroke) pts.push_back({x + (u.x + u.y * slant) * size, baseline_y - u.y * size});
      parts.push_back(Stroke(pts, weight));
    }
    x += g.advance * size;
  }
  return Union(parts);
}

// The program's emblem: a shield with a tick, in a box of `s` pixels at (x, y).
void DrawEmblem(Canvas& c, double x, double y, double s, bool on_dark) {
  auto P = [&](double u, double v) { return V{x + u * s, y + v * s}; };
  std::vector<V> shield = {P(0.50, 0.04), P(0.88, 0.17), P(0.86, 0.50), P(0.75, 0.73),
                           P(0.50, 0.96), P(0.25, 0.73), P(0.14, 0.50), P(0.12, 0.17)};
  Sdf body = Polygon(shield);
  if (on_dark) c.Fill(Grow(body, s * 0.035), C(255, 255, 255, 0.9));
  c.Fill(Grow(body, s * 0.01), [&](V p) {
    double t = (p.y - y) / s;
    return Mix(C(70, 170, 235), C(16, 84, 160), t);
  });
  // A soft highlight across the upper left half.
  c.Fill(Minus(body, Circle(P(0.95, 0.95), s * 0.72)), C(255, 255, 255, 0.18));
  c.Fill(Stroke({P(0.30, 0.50), P(0.45, 0.66), P(0.72, 0.33)}, s * 0.11), C(255, 255, 255));
}

void DrawBackground(Canvas& c) {
  const int header = 55;
  // The header band: deep blue to teal, a gloss on its upper half, a thin light line below.
  c.Fill(Box(0, 0, c.W(), header), [&](V p) {
    double t = p.x / c.W();
    Rgba base = Mix(C(14, 46, 102), C(22, 108, 160), t);
    double gloss = p.y < header * 0.48 ? 0.10 : 0.0;
    return Mix(base, C(255, 255, 255), gloss + 0.06 * (1 - p.y / header));
  });
  c.Fill(Box(0, header, c.W(), header + 2), C(110, 190, 235));
  c.Fill(Box(0, header + 2, c.W(), header + 6),
         [&](V p) { return C(0, 40, 90, 0.10 * (header + 6 - p.y) / 4); });
  // Emblem and name at the left.
  DrawEmblem(c, 10, 8, 39, true);
  c.Fill(Text("Quillmar", 60, 38, 2.85, 2.6), C(0, 20, 50, 0.35));  // shadow
  c.Fill(Text("Quillmar", 59, 37, 2.85, 2.6), C(255, 255, 255));
  // The maker's logo at the right: a ringed mark of three rising bars and its name.
  V m{415, 28};
  c.Fill(Circle(m, 15), C(255, 255, 255, 0.16));
  c.Fill(Ring(m, 15, 1.6), C(255, 255, 255, 0.85));
  for (int i = 0; i < 3; ++i) {
    double bx = m.x - 8 + i * 6, top = m.y + 6 - (i + 1) * 4.2;
    c.Fill(Box(bx, top, bx + 4, m.y + 7, 1), i == 2 ? C(255, 196, 64) : C(255, 255, 255));
  }
  c.Fill(Text("labs", 437, 34, 2.0, 1.7, 0), C(255, 255, 255, 0.95));
  // The foot: a faint cool tint rising from the bottom edge.
  const double foot = 262;
  c.Fill(Box(0, foot, c.W(), c.H()), [&](V p) {
    double t = (p.y - foot) / (c.H() - foot);
    return C(214, 228, 242, 0.55 * t);
  });
}

void DrawWarning(Canvas& c) {
  std::vector<V> tri = {{12, 2.6}, {22.2, 20.6}, {1.8, 20.6}};
  Sdf shape = Grow(Polygon(tri), 1.1);
  c.Fill(shape, C(150, 100, 0));
  c.Fill(Grow(Polygon(tri), 0.0),
         [](V p) { return Mix(C(255, 226, 90), C(246, 180, 0), p.y / 22); });
  c.Fill(Stroke({{12, 8.6}, {12, 13.6}}, 2.4), C(30, 24, 10));
  c.Fill(Circle({12, 17.3}, 1.3), C(30, 24, 10));
}

void DrawSpain(Canvas& c) {
  c.Fill(Box(0, 0, 16, 11), C(198, 11, 30));
  c.Fill(Box(0, 2.75, 16, 8.25), C(255, 196, 0));
  // A hint of the arms on the hoist side of the yellow band.
  c.Fill(Box(3.6, 4.1, 6.4, 7.4, 0.8), C(173, 21, 25, 0.85));
  c.Fill(Box(4.4, 4.6, 5.6, 6.2, 0.4), C(255, 225, 120, 0.9));
  c.Fill(Minus(Box(0, 0, 16, 11), Box(0.6, 0.6, 15.4, 10.4)), C(0, 0, 0, 0.18));
}

void DrawUk(Canvas& c) {
  c.Fill(Box(0, 0, 16, 11), C(1, 33, 105));
  Sdf d1 = Stroke({{0, 0}, {16, 11}}, 2.4), d2 = Stroke({{16, 0}, {0, 11}}, 2.4);
  c.Fill(Union({d1, d2}), C(255, 255, 255));
  // The red saltire, offset as on the flag.
  auto half = [](V a, V b, double off) {
    V d = b - a;
    double l = Len(d);
    V n{-d.y / l * off, d.x / l * off};
    return Stroke({a + n, b + n}, 0.9);
  };
  c.Fill(Union({half({0, 0}, {8, 5.5}, 0.45), half({8, 5.5}, {16, 11}, -0.45),
                half({16, 0}, {8, 5.5}, -0.45), half({8, 5.5}, {0, 11}, 0.45)}),
         C(200, 16, 46));
  c.Fill(Union({Box(6.3, 0, 9.7, 11), Box(0, 3.8, 16, 7.2)}), C(255, 255, 255));
  c.Fill(Union({Box(7.1, 0, 8.9, 11), Box(0, 4.6, 16, 6.4)}), C(200, 16, 46));
  c.Fill(Minus(Box(0, 0, 16, 11), Box(0.6, 0.6, 15.4, 10.4)), C(0, 0, 0, 0.18));
}

// The pointing hand, index finger up, its tip at (hot_x, hot_y).
void DrawHand(Canvas& c) {
  Sdf hand = Union({
      Stroke({{11.5, 3.0}, {11.5, 15}}, 4.4),                    // index finger
      Stroke({{15.6, 12.0}, {15.6, 16}}, 4.2),                   // middle
      Stroke({{19.6, 13.0}, {19.6, 17}}, 4.0),                   // ring
      Stroke({{23.2, 14.5}, {23.2, 18}}, 3.6),                   // little
      Stroke({{5.2, 17.2}, {9.6, 22.5}}, 4.0),                   // thumb
      Box(9.4, 14.2, 25.0, 27.5, 4.5),                           // palm
      Polygon({{9.6, 20}, {25, 20}, {22, 29.5}, {12.2, 29.5}}),  // heel of the hand
  });
  c.Fill(Grow(hand, 1.0), C(0, 0, 0));
  c.Fill(hand, C(255, 255, 255));
  // Creases between the fingers.
  c.Fill(
      Union({Stroke({{13.6, 14.6}, {13.6, 17.8}}, 0.9), Stroke({{17.6, 15.0}, {17.6, 18.2}}, 0.9),
             Stroke({{21.5, 16.0}, {21.5, 18.6}}, 0.9)}),
      C(0, 0, 0));
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// 24-bit BMP; pixels are composited onto `matte` (or become `key` where nothing was painted).
std::vector<uint8_t> Bmp24(const Canvas& c, Rgba matte, const Rgba* key = nullptr) {
  const int stride = (c.W() * 3 + 3) & ~3;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, 54 + stride * c.H());
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, c.W());
  Put32(b, c.H());
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, stride * c.H());
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = c.H() - 1; y >= 0; --y) {
    for (int x = 0; x < c.W(); ++x) {
      Rgba p = c.At(x, y);
      Rgba out = key && p.a < 0.04 ? *key : Mix(matte, Rgba{p.r, p.g, p.b, 1}, p.a);
      b.push_back(Byte(out.b));
      b.push_back(Byte(out.g));
      b.push_back(Byte(out.r));
    }
    for (int i = c.W() * 3; i < stride; ++i) b.push_back(0);
  }
  return b;
}

// An icon or cursor file of 32-bit images with alpha (and the AND mask older systems use).
std::vector<uint8_t> IconFile(const std::vector<const Canvas*>& images, bool cursor, int hot_x,
                              int hot_y) {
  std::vector<std::vector<uint8_t>> bodies;
  for (const Canvas* c : images) {
    std::vector<uint8_t> d;
    const int mask_stride = ((c->W() + 31) / 32) * 4;
    Put32(d, 40);
    Put32(d, c->W());
    Put32(d, c->H() * 2);
    Put16(d, 1);
    Put16(d, 32);
    Put32(d, 0);
    Put32(d, c->W() * c->H() * 4 + mask_stride * c->H());
    for (int i = 0; i < 4; ++i) Put32(d, 0);
    for (int y = c->H() - 1; y >= 0; --y)
      for (int x = 0; x < c->W(); ++x) {
        Rgba p = c->At(x, y);
        d.push_back(Byte(p.b));
        d.push_back(Byte(p.g));
        d.push_back(Byte(p.r));
        d.push_back(Byte(p.a));
      }
    for (int y = c->H() - 1; y >= 0; --y) {
      std::vector<uint8_t> row(mask_stride, 0);
      for (int x = 0; x < c->W(); ++x)
        if (c->At(x, y).a < 0.5) row[x / 8] |= 0x80 >> (x % 8);
      d.insert(d.end(), row.begin(), row.end());
    }
    bodies.push_back(std::move(d));
  }
  std::vector<uint8_t> f;
  Put16(f, 0);
  Put16(f, cursor ? 2 : 1);
  Put16(f, static_cast<int>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    f.push_back(static_cast<uint8_t>(images[i]->W() % 256));
    f.push_back(static_cast<uint8_t>(images[i]->H() % 256));
    f.push_back(0);
    f.push_back(0);
    Put16(f, cursor ? hot_x : 1);
    Put16(f, cursor ? hot_y : 32);
    Put32(f, static_cast<uint32_t>(bodies[i].size()));
    Put32(f, offset);
    offset += static_cast<uint32_t>(bodies[i].size());
  }
  for (auto& d : bodies) f.insert(f.end(), d.begin(), d.end());
  return f;
}

// Whole or not at all: a picture cut short by a full disk would otherwise look up to date to
// the next build.
bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (qm::WriteAll(path, bytes, &error)) return true;
  std::fprintf(stderr, "make_assets: %s\n", error.c_str());
  return false;
}

int Run(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const Rgba white = C(255, 255, 255), none{};
  bool ok = true;

  Canvas background(501, 315, white);
  DrawBackground(background);
  ok &= Save(dir + "background.bmp", Bmp24(background, white));

  Canvas warning(24, 24, none);
  DrawWarning(warning);
  const Rgba key = C(255, 0, 255);
  ok &= Save(dir + "warning.bmp", Bmp24(warning, white, &key));

  Canvas spain(16, 11, none), uk(16, 11, none);
  DrawSpain(spain);
  DrawUk(uk);
  ok &= Save(dir + "flag_spain.bmp", Bmp24(spain, white));
  ok &= Save(dir + "flag_uk.bmp", Bmp24(uk, white));

  Canvas i48(48, 48, none), i32(32, 32, none), i16(16, 16, none);
  DrawEmblem(i48, 0, 0, 48, false);
  DrawEmblem(i32, 0, 0, 32, false);
  DrawEmblem(i16, -0.5, 0, 17, false);
  ok &= Save(dir + "quillmar.ico", IconFile({&i48, &i32, &i16}, false, 0, 0));

  Canvas hand(32, 32, none);
  DrawHand(hand);
  ok &= Save(dir + "hand.cur", IconFile({&hand}, true, 11, 1));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {  // std::bad_alloc among them
    std::fprintf(stderr, "make_assets: %s\n", e.what());
    return 1;
  }
}
