// The button control's look: applying a skin (the three state images and their coordinates)
// and stretching it to the control's size, and the repaint, which shows the state image or the
// plain frame, then places the button picture and the caption, shortened to fit. The caption
// label's measuring and the reading of the skin coordinates live here with them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "button/ctl_button.h"
#include "button/ctl_button_internal.h"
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

FrameKey ctlButton::CurrentFrame(bool Down, int16_t state, const Picture& image) {
  FrameKey k;
  k.down = Down;
  k.state = state;
  k.toolbar_mode = ToolbarMode_;
  k.enabled = host_.Enabled();
  k.state_image = image ? image->Handle() : 0;
  k.surface_picture = surface_.BackgroundPicture() ? surface_.BackgroundPicture()->Handle() : 0;
  k.surface_back = ResolveColor(surface_.BackColor());
  k.button_picture = ButtonPicture_ ? ButtonPicture_->Handle() : 0;
  k.caption = demo_caption_.caption;
  k.font = CaptionFont();
  k.fore_color = ResolveColor(demo_caption_.fore_color);
  k.back_color = ResolveColor(demo_caption_.back_color);
  k.width_twips = host_.Width();
  k.height_twips = host_.Height();
  const Bitmap& pixels = host_.SurfacePixels();
  k.width_pixels = pixels.Width();
  k.height_pixels = pixels.Height();
  k.twips_per_pixel_x = Rt().screen ? Rt().screen->TwipsPerPixelX() : 0;
  k.twips_per_pixel_y = Rt().screen ? Rt().screen->TwipsPerPixelY() : 0;
  k.text_renderer = Rt().text;
  return k;
}

void ctlButton::Draw(bool Down, int16_t lngState) {
  bool busy_set = false;
  try {
    WaitWhileBusy(2, kFalse, "Draw");
    SubBusy = kTrue;
    busy_set = true;
    const int16_t state = (lngState == 1 || lngState == 2) ? lngState : 0;
    const bool skinned = !IsEmptyPicture(PicState1_);
    const Picture& image = state == 1 ? PicState2_ : state == 2 ? PicState3_ : PicState1_;
    // The same look as last time in this state: copied, not laid out and drawn again. (A
    // button picture not yet made is made by the first repaint, which is never a copy.)
    const FrameKey key = CurrentFrame(Down, state, skinned ? image : nullptr);
    if (const Bitmap* frame = ButtonPicture_ ? frames_.Find(state, key) : nullptr) {
      surface_.ShowFrame(*frame, skinned ? image : surface_.BackgroundPicture());
      button_state_ = state;
      SubBusy = kFalse;
      busy_set = false;
      if (!ToolbarMode_) {
        has_picture_ =
            ButtonPicture_->Type() != PictureType::kNone && ButtonPicture_->Handle() != 0;
        SetCaptionStyle();
      }
      host_.Refresh();
      return;
    }
    if (skinned) {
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
    frames_.Store(state, key, host_.SurfacePixels());
    host_.Refresh();
  } catch (...) {
    // A failed repaint ends here, silently; the next one starts afresh.
    if (busy_set) SubBusy = kFalse;
  }
}

qm::Font ctlButton::CaptionFont() const {
  // Only boldness is copied: the drawn caption never shows italic, underline or
  // strike-through.
  qm::Font font;
  if (demo_caption_.font) {
    font.name = demo_caption_.font->name;
    font.size = demo_caption_.font->size;
    font.bold = demo_caption_.font->bold;
  }
  return font;
}

void ctlButton::SetCaptionStyle() {
  surface_.SetForeColor(host_.Enabled() ? demo_caption_.fore_color : kDisabledText);
  surface_.SetBackColor(demo_caption_.back_color);
  surface_.SetFont(CaptionFont());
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

  // 2. Colours and font.
  SetCaptionStyle();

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

  // 6. Shortening from the front, so the end of the text stays visible. The label holds the
  // shortened text only while this repaint runs: however it ends, the full caption goes back,
  // or a failure half-way would leave it cut (and stored so with the form).
  const std::string orig = demo_caption_.caption;
  std::string& text = demo_caption_.caption;
  struct RestoreCaption {
    std::string& caption;
    const std::string& orig;
    ~RestoreCaption() { caption = orig; }
  } restore{text, orig};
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

  // 9. (10. is the restore above.)
  surface_.Print(x, y, text);
}

}  // namespace qm
