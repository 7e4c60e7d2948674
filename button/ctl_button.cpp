#include "button/ctl_button.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/errors.h"
#include "platform/runtime.h"
#include "platform/text_util.h"
#include "theme/guard.h"
#include "theme/stretch.h"

namespace qm {
namespace {

constexpr Color kFrameDark = Rgb(128, 128, 128);
constexpr Color kFrameLight = Rgb(224, 224, 224);
constexpr Color kDisabledText = Rgb(136, 136, 136);
constexpr int kPictureMargin = 70;
// Pixel positions of the button picture are computed with this fixed factor, whatever the
// screen's resolution.
constexpr double kTwipsPerPixel = 15.0;
constexpr const char* kStoredCordsDefault = "0,0,0,0,0,0,0,0";

bool IsEmptyPicture(const Picture& p) { return !p || p->Handle() == 0; }

int ScreenTwipsPerPixel() {
  const int tpp = Rt().screen ? Rt().screen->TwipsPerPixelX() : 15;
  return tpp > 0 ? tpp : 15;
}

// Nearest whole number, halves to even (the conversion every pixel value here goes through).
int RoundEven(double v) {
  if (std::isnan(v)) return 0;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(std::nearbyint(v));
}

// The leading number of a coordinates field: blanks are skipped (also between digits, the way
// the form runtime reads numbers), then an optional sign, digits and a decimal fraction;
// anything after that is ignored, and a field without a leading number is 0.
double LeadingNumber(std::string_view field) {
  std::string digits;
  bool seen_digit = false, seen_point = false, seen_sign = false;
  for (char c : field) {
    if (c == ' ' || c == '\t') continue;
    if ((c == '-' || c == '+') && !seen_digit && !seen_point && !seen_sign) {
      seen_sign = true;
      digits.push_back(c);
    } else if (c >= '0' && c <= '9') {
      seen_digit = true;
      digits.push_back(c);
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      digits.push_back(c);
    } else {
      break;
    }
    if (digits.size() > 40) break;  // far beyond any field; keeps the reading cheap
  }
  if (!seen_digit) return 0;
  return std::strtod(digits.c_str(), nullptr);
}

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Field `index` (1-based) of the coordinates as a whole number; a missing field is 0.
int32_t CordsField(const std::string& cords, size_t index) {
  const auto fields = SplitFields(cords);
  if (index == 0 || index > fields.size()) return 0;
  return RoundEven(LeadingNumber(fields[index - 1]));
}

}  // namespace

// ---------------------------------------------------------------- caption label

int CaptionLabel::Width() const {
  if (!Rt().text || !font) return 0;
  return Rt().text->Measure(*font, caption).width * ScreenTwipsPerPixel();
}

int CaptionLabel::Height() const {
  if (!Rt().text || !font) return 0;
  const int tpp =
      Rt().screen && Rt().screen->TwipsPerPixelY() > 0 ? Rt().screen->TwipsPerPixelY() : 15;
  return Rt().text->Measure(*font, caption).height * tpp;
}

// ---------------------------------------------------------------- construction

ctlButton::ctlButton(ControlHost& host) : host_(host), surface_(host) {}

// ---------------------------------------------------------------- properties

Color ctlButton::BackColor() const { return demo_caption_.back_color; }

void ctlButton::SetBackColor(Color oleVal) {
  demo_caption_.back_color = oleVal;
  host_.PropertyChanged("Backcolor");
  Resize();
  Draw(false, 0);
}

Picture ctlButton::ButtonPicture() {
  if (!ButtonPicture_) ButtonPicture_ = PictureObject::Empty();
  if (ButtonPicture_->Handle() == 0) has_picture_ = false;
  return ButtonPicture_;
}

void ctlButton::SetButtonPicture(const Picture& Pic1) {
  if (!Pic1) throw ObjectNotSetError();
  const int32_t w = TwipsFromHimetric(Pic1->WidthHimetric());
  const int32_t h = TwipsFromHimetric(Pic1->HeightHimetric());
  const bool accepted = w > 0 && h > 0 && w / kTwipsPerPixel <= 128 && h / kTwipsPerPixel <= 128;
  if (!accepted) {
    if (Rt().dialogs)
      Rt().dialogs->MessageBox(
          "Invalid Picture or Invalid Picture Size! Supports only Maximum 128x128 Pictures!",
          "Error", MessageIcon::kCritical);
    return;
  }
  has_picture_ = true;
  ButtonPicture_ = Pic1;
  host_.PropertyChanged("BtnPicture");
  Draw(false, 0);
}

std::string ctlButton::Caption() const { return demo_caption_.caption; }

void ctlButton::SetCaption(const std::string& strVal) {
  demo_caption_.caption = strVal;
  DoEvents();
  host_.PropertyChanged("Caption");
  Draw(false, 0);
}

bool ctlButton::Enabled() const { return host_.Enabled(); }

void ctlButton::SetEnabled(bool value) {
  host_.SetEnabled(value);
  Draw(false, 0);
  host_.PropertyChanged("Enabled");
}

FontRef ctlButton::Font() const { return demo_caption_.font; }

void ctlButton::SetFont(const FontRef& strVal) {
  if (!strVal) throw ObjectNotSetError();
  demo_caption_.font = strVal;
  host_.PropertyChanged("Font");
  Draw(false, 0);
}

Color ctlButton::ForeColor() const { return demo_caption_.fore_color; }

void ctlButton::SetForeColor(Color oleVal) {
  demo_caption_.fore_color = oleVal;
  host_.PropertyChanged("Forecolor");
  Draw(false, 0);
}

uint32_t ctlButton::nHwnd() const { return host_.WindowHandle(); }

void ctlButton::SetToolbarMode(bool value) {
  ToolbarMode_ = value;
  Draw(false, 0);
  host_.PropertyChanged("ToolbarMode");
}

// ---------------------------------------------------------------- skin

namespace {

// Clears the drawing-busy flag however the procedure that set it ends. A drawing that fails
// half-way must not leave every later paint, press and release waiting 2 seconds.
class SubBusyScope {
 public:
  SubBusyScope() { SubBusy = kTrue; }
  ~SubBusyScope() { SubBusy = kFalse; }
  void Clear() { SubBusy = kFalse; }
  SubBusyScope(const SubBusyScope&) = delete;
  SubBusyScope& operator=(const SubBusyScope&) = delete;
};

}  // namespace

void ctlButton::SetSkin(const Picture& stdState1, const Picture& stdState2,
                        const Picture& stdState3, std::string Cords, int16_t File,
                        int16_t Selection, bool InControlCall) {
  WaitWhileBusy(2, kFalse, "SetSkin");
  {
    SubBusyScope busy;
    if (IsEmptyPicture(stdState1)) return;
    theme_file_no_ = File;
    theme_no_ = Selection;
    // Shared, not copied: the first stretch replaces them with the control's own images.
    PicState1_ = stdState1;
    PicState2_ = stdState2;
    PicState3_ = stdState3;
    if (!InControlCall) {
      host_.PropertyChanged("PicState1");
      host_.PropertyChanged("PicState2");
      host_.PropertyChanged("PicState3");
      host_.PropertyChanged("Skin_Cords");
    }
    Skin_Cords_ = std::move(Cords);
  }
  if (!InControlCall) ResizenSave(true);
  Draw(false, 0);
}

std::string ctlButton::NormalizedCords(const std::string& cords, int width, int height) {
  std::string out = std::to_string(width) + "," + std::to_string(height);
  for (size_t i = 3; i <= 8; ++i) out += "," + std::to_string(CordsField(cords, i));
  return out;
}

void ctlButton::ResizenSave(bool Save) {
  WaitWhileBusy(2, kFalse, "Resizensave");
  {
    SubBusyScope busy;
    DoEvents();
    if (!IsEmptyPicture(PicState1_)) {
      const int w = host_.Width();
      const int h = host_.Height();
      // Only the height decides: a stretch to no height at all falls back to the chooser's
      // placeholder size.
      Skin_Cords_ =
          h > 0 ? NormalizedCords(Skin_Cords_, w, h) : NormalizedCords(Skin_Cords_, 1000, 300);

      surface_.SetBackColor(demo_caption_.back_color);
      surface_.SetPicture(nullptr);
      Picture* images[3] = {&PicState1_, &PicState2_, &PicState3_};
      static const char* const kNames[3] = {"PicState1", "PicState2", "PicState3"};
      for (size_t k = 1; k <= 3; ++k) {
        Bitmap& dc = host_.SurfacePixels();
        int32_t margin_x = CordsField(Skin_Cords_, 2 * k + 1);
        int32_t margin_y = CordsField(Skin_Cords_, 2 * k + 2);
        int32_t target_w = CordsField(Skin_Cords_, 1);
        int32_t target_h = CordsField(Skin_Cords_, 2);
        PaintSkin(*images[k - 1], dc, margin_x, margin_y, target_w, target_h, kTrue,
                  kSysButtonFace);
        *images[k - 1] = surface_.Snapshot();
        if (Save) host_.PropertyChanged(kNames[k - 1]);
        surface_.Clear();
      }
    }
  }
  Draw(false, 0);
}

// ---------------------------------------------------------------- painting

void ctlButton::Draw(bool Down, int16_t lngState) {
  bool busy_set = false;
  try {
    WaitWhileBusy(2, kFalse, "Draw");
    SubBusy = kTrue;
    busy_set = true;
    const int16_t state = (lngState == 1 || lngState == 2) ? lngState : 0;
    if (!IsEmptyPicture(PicState1_)) {
      const Picture& image = state == 1 ? PicState2_ : state == 2 ? PicState3_ : PicState1_;
      surface_.SetPicture(image);
      button_state_ = state;
    } else {
      button_state_ = state;
      surface_.Clear();
      const float w = static_cast<float>(host_.Width());
      const float h = static_cast<float>(host_.Height());
      surface_.SetForeColor(Down ? kFrameDark : kFrameLight);
      surface_.Line(0, 0, w, 0);
      surface_.Line(0, 0, 0, h);
      surface_.SetForeColor(Down ? kFrameLight : kFrameDark);
      surface_.Line(w - 15, 0, w - 15, h);
      surface_.Line(0, h - 15, w, h - 15);
    }
    SubBusy = kFalse;
    busy_set = false;
    if (!ToolbarMode_) DrawContent(Down);
    host_.Refresh();
  } catch (...) {
    // A failed repaint ends here, silently; the next one starts afresh.
    if (busy_set) SubBusy = kFalse;
  }
}

void ctlButton::DrawContent(bool Down) {
  enum class Layout { kSideBySide, kStacked, kPictureOnly, kCaptionOnly };

  // 1. The button picture.
  if (!ButtonPicture_) ButtonPicture_ = PictureObject::Empty();
  const Picture pic = ButtonPicture_;
  std::shared_ptr<Bitmap> pic_bits;
  double picW = 0, picH = 0;
  if (pic->Type() == PictureType::kNone || pic->Handle() == 0) {
    has_picture_ = false;
  } else {
    if (pic->Type() == PictureType::kBitmap) pic_bits = pic->GetBitmap();
    picW = TwipsFromHimetric(pic->WidthHimetric());
    picH = TwipsFromHimetric(pic->HeightHimetric());
    has_picture_ = true;
  }

  // 2. Colours and font. Only boldness is copied: the drawn caption never shows italic,
  // underline or strike-through.
  surface_.SetForeColor(host_.Enabled() ? demo_caption_.fore_color : kDisabledText);
  surface_.SetBackColor(demo_caption_.back_color);
  qm::Font font;
  if (demo_caption_.font) {
    font.name = demo_caption_.font->name;
    font.size = demo_caption_.font->size;
    font.bold = demo_caption_.font->bold;
  }
  surface_.SetFont(font);

  // 3.
  const bool has_caption = !demo_caption_.caption.empty();

  // 4. Room for the picture.
  if (has_picture_) {
    if (host_.Height() < picH + kPictureMargin) {
      host_.SetSize(host_.Width(), static_cast<int>(picH) + kPictureMargin);
      host_.Refresh();
    }
    if (host_.Width() < picW + kPictureMargin) {
      host_.SetSize(static_cast<int>(picW) + kPictureMargin, host_.Height());
      host_.Refresh();
    }
  }

  auto W = [&] { return static_cast<double>(host_.Width()); };
  auto H = [&] { return static_cast<double>(host_.Height()); };
  auto labelW = [&] { return static_cast<double>(demo_caption_.Width()); };
  auto labelH = [&] { return static_cast<double>(demo_caption_.Height()); };

  // 5. Layout.
  Layout layout = Layout::kCaptionOnly;
  if (has_picture_) {
    if (!has_caption)
      layout = Layout::kPictureOnly;
    else
      layout = labelH() + picH + 200 > H() ? Layout::kSideBySide : Layout::kStacked;
  }

  // 6. Shortening from the front, so the end of the text stays visible.
  const std::string orig = demo_caption_.caption;
  std::string& text = demo_caption_.caption;
  auto more_than = [&](size_t n) { return CountChars(text) > n; };
  bool shortened = false;
  switch (layout) {
    case Layout::kSideBySide:
      while (W() - 450 - picW < labelW() && more_than(1)) {
        text = DropFirstChar(text);
        shortened = true;
      }
      break;
    case Layout::kStacked:
      while (W() - 250 < labelW() && more_than(1)) {
        text = DropFirstChar(text);
        shortened = true;
      }
      break;
    case Layout::kCaptionOnly:
      while (!text.empty() && more_than(3) && W() - 150 < labelW()) {
        text = DropFirstChar(text);
        shortened = true;
      }
      break;
    case Layout::kPictureOnly:
      break;
  }
  if (shortened) text = "..." + text;

  // 7. The picture, unscaled, its top-left pixel's colour left out.
  if (has_picture_ && pic_bits) {
    const int d = Down ? 2 : 0;
    const int pw = RoundEven(picW / kTwipsPerPixel);
    const int ph = RoundEven(picH / kTwipsPerPixel);
    int x = 0, y = 0;
    switch (layout) {
      case Layout::kSideBySide:
        x = 10;
        y = RoundEven((H() - picH) / 2 / kTwipsPerPixel + d);
        break;
      case Layout::kStacked:
        x = RoundEven(((W() - picW) / 2 + d) / kTwipsPerPixel);
        y = RoundEven((H() - (labelH() + picH + 30)) / 2 / kTwipsPerPixel + d);
        break;
      default:
        x = RoundEven((W() - 20 - picW) / 2 / kTwipsPerPixel);
        y = RoundEven((H() - picH) / 2 / kTwipsPerPixel + d);
        break;
    }
    surface_.DrawTransparent(*pic_bits, x, y, pw, ph, pic_bits->GetPixel(0, 0));
  }

  // 8. Caption position, single precision as the surface takes it.
  float x = 0, y = 0;
  switch (layout) {
    case Layout::kSideBySide:
      x = static_cast<float>(picW + (W() - picW - labelW()) / 2);
      y = static_cast<float>((H() - labelH()) / 2);
      break;
    case Layout::kStacked:
      y = static_cast<float>(((H() - (labelH() + picH + 30)) / 2 + picH + (H() - 250)) / 2);
      x = static_cast<float>((W() - labelW()) / 2);
      break;
    default:
      x = static_cast<float>((W() - labelW()) / 2);
      y = static_cast<float>((H() - labelH()) / 2);
      break;
  }
  if (Down) {
    x += 10;
    y += 15;
  }

  // 9., 10.
  surface_.Print(x, y, text);
  demo_caption_.caption = orig;
}

// ---------------------------------------------------------------- late binding

namespace {

int16_t VariantToInt16(const Variant& v) {
  if (auto p = std::get_if<int16_t>(&v)) return *p;
  if (auto p = std::get_if<int32_t>(&v)) {
    if (*p < INT16_MIN || *p > INT16_MAX) throw OverflowError();
    return static_cast<int16_t>(*p);
  }
  if (std::holds_alternative<std::monostate>(v)) return 0;
  throw TypeMismatchError();
}

bool VariantToBool(const Variant& v) { return VariantToInt16(v) != 0; }

Picture VariantToPicture(const Variant& v) {
  if (auto p = std::get_if<Picture>(&v)) return *p;
  if (std::holds_alternative<std::monostate>(v)) return nullptr;
  throw TypeMismatchError();
}

std::string VariantToText(const Variant& v) {
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<int16_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<int32_t>(&v)) return std::to_string(*p);
  if (std::holds_alternative<std::monostate>(v)) return {};
  throw TypeMismatchError();
}

RuntimeError NoSuchMember() {
  return RuntimeError(438, "Object doesn't support this property or method");
}
RuntimeError WrongArgumentCount() {
  return RuntimeError(450, "Wrong number of arguments or invalid property assignment");
}

int16_t Bool16Of(bool b) { return b ? kTrue : kFalse; }

}  // namespace

Variant ctlButton::GetByName(const std::string& name) {
  const std::string n = AsciiLower(name);
  if (n == "backcolor") return static_cast<int32_t>(BackColor());
  if (n == "buttonpicture") return ButtonPicture();
  if (n == "caption") return Caption();
  if (n == "enabled") return Bool16Of(Enabled());
  if (n == "forecolor") return static_cast<int32_t>(ForeColor());
  if (n == "nhwnd") return static_cast<int32_t>(nHwnd());
  if (n == "theme_file_no") return theme_file_no();
  if (n == "theme_no") return theme_no();
  if (n == "toolbarmode") return Bool16Of(ToolbarMode());
  if (n == "skin_cords") return Skin_Cords();
  throw NoSuchMember();
}

void ctlButton::CallByName(const std::string& name, std::vector<Variant> args) {
  const std::string n = AsciiLower(name);
  if (n == "setskin") {
    if (args.size() != 7) throw WrongArgumentCount();
    SetSkin(VariantToPicture(args[0]), VariantToPicture(args[1]), VariantToPicture(args[2]),
            VariantToText(args[3]), VariantToInt16(args[4]), VariantToInt16(args[5]),
            VariantToBool(args[6]));
    return;
  }
  if (n == "draw") {
    if (args.size() != 2) throw WrongArgumentCount();
    Draw(VariantToBool(args[0]), VariantToInt16(args[1]));
    return;
  }
  if (n == "resizensave") {
    if (args.size() != 1) throw WrongArgumentCount();
    ResizenSave(VariantToBool(args[0]));
    return;
  }
  throw NoSuchMember();
}

// ---------------------------------------------------------------- stored properties

void ctlButton::InitProperties() { demo_caption_.caption = host_.DisplayName(); }

namespace {

// Stores `value` under `key`, or nothing when it equals the default.
void WriteUnlessDefault(PropertyBag& bag, const char* key, BagValue value, bool is_default) {
  if (is_default)
    bag.Remove(key);
  else
    bag.Write(key, std::move(value));
}

// Runs one reading step; a failing step leaves its target as it was.
template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

void ctlButton::WriteProperties(PropertyBag& bag) {
  const int32_t fore = static_cast<int32_t>(demo_caption_.fore_color);
  const int32_t back = static_cast<int32_t>(demo_caption_.back_color);
  const int32_t enabled = host_.Enabled() ? -1 : 0;
  const std::string display_name = host_.DisplayName();

  WriteUnlessDefault(bag, "Font", demo_caption_.font, demo_caption_.font == nullptr);
  WriteUnlessDefault(bag, "theme_file_no", theme_file_no_, theme_file_no_ == 0);
  WriteUnlessDefault(bag, "theme_no", theme_no_, theme_no_ == 0);
  WriteUnlessDefault(bag, "Forecolor", fore, fore == 0);
  WriteUnlessDefault(bag, "Backcolor", back, back == static_cast<int32_t>(kSysButtonFace));
  WriteUnlessDefault(bag, "Caption", demo_caption_.caption, demo_caption_.caption == display_name);
  WriteUnlessDefault(bag, "Enabled", enabled, enabled == 0);
  bag.Write("ToolbarMode", ToolbarMode_);
  WriteUnlessDefault(bag, "PicState1", PicState1_, PicState1_ == nullptr);
  WriteUnlessDefault(bag, "PicState2", PicState2_, PicState2_ == nullptr);
  WriteUnlessDefault(bag, "PicState3", PicState3_, PicState3_ == nullptr);
  WriteUnlessDefault(bag, "Skin_Cords", Skin_Cords_, Skin_Cords_ == kStoredCordsDefault);
  const Picture button_picture = has_picture_ ? ButtonPicture_ : nullptr;
  WriteUnlessDefault(bag, "BtnPicture", button_picture, button_picture == nullptr);
  Draw(false, 0);
}

void ctlButton::ReadProperties(const PropertyBag& bag) {
  const BagValue* v = nullptr;
  Step([&] {
    FontRef f = (v = bag.Find("Font")) ? BagToFont(*v) : host_.AmbientFont();
    if (!f) throw ObjectNotSetError();
    demo_caption_.font = f;
  });
  Step([&] { PicState1_ = (v = bag.Find("PicState1")) ? BagToPicture(*v) : nullptr; });
  Step([&] { PicState2_ = (v = bag.Find("PicState2")) ? BagToPicture(*v) : nullptr; });
  Step([&] { PicState3_ = (v = bag.Find("PicState3")) ? BagToPicture(*v) : nullptr; });
  // No size check here: what was stored is taken as it is.
  Step([&] { ButtonPicture_ = (v = bag.Find("BtnPicture")) ? BagToPicture(*v) : nullptr; });
  Step([&] { theme_file_no_ = (v = bag.Find("theme_file_no")) ? BagToInt16(*v) : 0; });
  Step([&] { host_.SetEnabled((v = bag.Find("Enabled")) ? BagToBool(*v) : false); });
  Step([&] { theme_no_ = (v = bag.Find("theme_no")) ? BagToInt16(*v) : 0; });
  Step([&] {
    demo_caption_.caption = (v = bag.Find("Caption")) ? BagToText(*v) : host_.DisplayName();
  });
  Step([&] { demo_caption_.fore_color = (v = bag.Find("Forecolor")) ? BagToInt32(*v) : 0; });
  Step([&] {
    demo_caption_.back_color =
        (v = bag.Find("Backcolor")) ? static_cast<Color>(BagToInt32(*v)) : kSysButtonFace;
  });
  Step([&] { ToolbarMode_ = (v = bag.Find("ToolbarMode")) ? BagToBool(*v) : false; });
  Step([&] { Skin_Cords_ = (v = bag.Find("Skin_Cords")) ? BagToText(*v) : kStoredCordsDefault; });

  Step([&] {
    if (PicState1_)
      SetSkin(PicState1_, PicState2_, PicState3_, Skin_Cords_, theme_file_no_, theme_no_, true);
  });
  has_picture_ = false;
  Step([&] { has_picture_ = ButtonPicture()->Handle() != 0; });
  properties_read_ = true;
}

// ---------------------------------------------------------------- interaction

void ctlButton::MouseDown(int16_t Button, int16_t /*Shift*/, float /*X*/, float /*Y*/) {
  WaitWhileBusy(2, kFalse, "Usercontrol_MouseDown");
  if (ToolbarMode_) return;
  if (Button != 1) return;
  Draw(true, 2);
  host_.SetHoverTimer(false);
}

void ctlButton::MouseMove(int16_t /*Button*/, int16_t /*Shift*/, float /*X*/, float /*Y*/) {
  if (ToolbarMode_) return;
  if (button_state_ != 0) return;
  Draw(false, 1);
  host_.SetHoverTimer(true);
}

void ctlButton::MouseUp(int16_t Button, int16_t /*Shift*/, float X, float Y) {
  WaitWhileBusy(2, kFalse, "Usercontrol_Mouseup");
  if (ToolbarMode_) return;
  if (button_state_ != 2) return;
  host_.SetHoverTimer(true);
  if (Button != 1) return;
  const float w = static_cast<float>(host_.Width());
  const float h = static_cast<float>(host_.Height());
  if (X > 0 && X < w && Y > 0 && Y < h) {
    Draw(false, 1);
    if (Click) Click();
  }
}

void ctlButton::HoverTimerTick() {
  if (host_.PointerOverOwnWindow()) return;
  Draw(false, 0);
  host_.SetHoverTimer(false);
}

void ctlButton::OnKeyDown(int16_t KeyCode, int16_t /*Shift*/) {
  int16_t code = KeyCode;
  if (KeyDown) KeyDown(code);
  if (code == 13 && Click) Click();
}

void ctlButton::GotFocus() { Draw(false, 0); }
void ctlButton::ExitFocus() { Draw(false, 0); }
void ctlButton::LostFocus() { Draw(false, 0); }
void ctlButton::Show() { Draw(false, 0); }
void ctlButton::HitTest(float /*X*/, float /*Y*/, int16_t& /*HitResult*/) { Draw(false, 0); }
void ctlButton::AmbientChanged(const std::string& /*PropertyName*/) { Draw(false, 0); }

void ctlButton::Resize() {
  if (properties_read_)
    ResizenSave(false);
  else
    Draw(false, 0);
}

}  // namespace qm
