// The button control's construction and properties, the late-bound access by name that a
// property page uses, and its stored data: a new instance's caption, and writing and reading
// the properties kept with the form. The skin and the painting are in ctl_button_paint.cpp, the
// handlers of the host's mouse, key, focus and size notifications in ctl_button_input.cpp.
#include "button/ctl_button.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "button/ctl_button_internal.h"
#include "platform/errors.h"
#include "platform/runtime.h"
#include "platform/text_util.h"
#include "theme/guard.h"

namespace qm {
namespace {

// The fallback for a missing Skin_Cords key in ReadProperties, and the value WriteProperties
// leaves out of the bag: eight comma-separated fields, all zero.
constexpr const char* kStoredCordsDefault = "0,0,0,0,0,0,0,0";

}  // namespace

// ---------------------------------------------------------------- construction

ctlButton::ctlButton(ControlHost& host) : host_(host), surface_(host) {}

// ---------------------------------------------------------------- properties

Color ctlButton::BackColor() const { return demo_caption_.back_color; }

// Resize re-stretches the skin images when the stored properties have been read, and that stretch
// fills the surface with this new back colour. Before then Resize only repaints, so this setter
// paints twice.
void ctlButton::SetBackColor(Color oleVal) {
  demo_caption_.back_color = oleVal;
  host_.PropertyChanged("Backcolor");
  Resize();
  Draw(false, 0);
}

// A getter with side effects: it creates and keeps an empty picture object on first use. If the
// held picture has no handle, it also clears has_picture_.
Picture ctlButton::ButtonPicture() {
  if (!ButtonPicture_) ButtonPicture_ = PictureObject::Empty();
  if (ButtonPicture_->Handle() == 0) has_picture_ = false;
  return ButtonPicture_;
}

void ctlButton::SetButtonPicture(const Picture& Pic1) {
  if (!Pic1) throw ObjectNotSetError();
  const int32_t w = TwipsFromHimetric(Pic1->WidthHimetric());
  const int32_t h = TwipsFromHimetric(Pic1->HeightHimetric());
  // Sizes are divided by the fixed 15 twips per pixel, not the screen's scale. Example: 1920 twips
  // gives 128 pixels and is accepted, while 1935 gives 129 and is rejected, as is any zero or
  // negative side.
  const bool accepted = w > 0 && h > 0 && w / kTwipsPerPixel <= 128 && h / kTwipsPerPixel <= 128;
  if (!accepted) {
    // With no dialog service the rejection is silent. Either way the previous picture and
    // has_picture_ stay unchanged.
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

// ---------------------------------------------------------------- late binding

namespace {

// Accepts an int16, an int32 within int16 range, or an empty Variant, which reads as 0. Example:
// int32 40000 throws OverflowError, and a string throws TypeMismatchError.
int16_t VariantToInt16(const Variant& v) {
  if (auto p = std::get_if<int16_t>(&v)) return *p;
  if (auto p = std::get_if<int32_t>(&v)) {
    if (*p < INT16_MIN || *p > INT16_MAX) throw OverflowError();
    return static_cast<int16_t>(*p);
  }
  if (std::holds_alternative<std::monostate>(v)) return 0;
  throw TypeMismatchError();
}

// Any nonzero value is true, so both -1 and 1 pass as true, and an empty Variant is false.
bool VariantToBool(const Variant& v) { return VariantToInt16(v) != 0; }

Picture VariantToPicture(const Variant& v) {
  if (auto p = std::get_if<Picture>(&v)) return *p;
  if (std::holds_alternative<std::monostate>(v)) return nullptr;
  throw TypeMismatchError();
}

// Numbers become decimal text (int16 5 gives "5"), and an empty Variant gives an empty string.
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

// The name is lower-cased first, so "Caption" and "CAPTION" both match. Colours and the window
// handle are returned as int32, and the two booleans as the int16 true/false values.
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

// The argument count is checked before any conversion, so a wrong count throws 450. A failing
// conversion throws before the method runs; C++ leaves unspecified which argument is converted
// first.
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
  // A default removes any earlier entry, so a reused bag keeps no stale value under that key.
  if (is_default)
    bag.Remove(key);
  else
    bag.Write(key, std::move(value));
}

// Runs one reading step; a failing step leaves its target as it was.
template <typename F>
void Step(F&& f) {
  // Every exception is swallowed, so the caller cannot tell whether the step succeeded.
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

void ctlButton::WriteProperties(PropertyBag& bag) {
  const int32_t fore = static_cast<int32_t>(demo_caption_.fore_color);
  const int32_t back = static_cast<int32_t>(demo_caption_.back_color);
  // Enabled is stored as -1 or 0, and 0 (disabled) is the default that ReadProperties falls back
  // to.
  const int32_t enabled = host_.Enabled() ? -1 : 0;
  const std::string display_name = host_.DisplayName();

  WriteUnlessDefault(bag, "Font", demo_caption_.font, demo_caption_.font == nullptr);
  WriteUnlessDefault(bag, "theme_file_no", theme_file_no_, theme_file_no_ == 0);
  WriteUnlessDefault(bag, "theme_no", theme_no_, theme_no_ == 0);
  WriteUnlessDefault(bag, "Forecolor", fore, fore == 0);
  WriteUnlessDefault(bag, "Backcolor", back, back == static_cast<int32_t>(kSysButtonFace));
  // The caption counts as default when it equals the host's display name, which is the same value
  // InitProperties gives a new instance.
  WriteUnlessDefault(bag, "Caption", demo_caption_.caption, demo_caption_.caption == display_name);
  WriteUnlessDefault(bag, "Enabled", enabled, enabled == 0);
  // Always written, even when false.
  bag.Write("ToolbarMode", ToolbarMode_);
  WriteUnlessDefault(bag, "PicState1", PicState1_, PicState1_ == nullptr);
  WriteUnlessDefault(bag, "PicState2", PicState2_, PicState2_ == nullptr);
  WriteUnlessDefault(bag, "PicState3", PicState3_, PicState3_ == nullptr);
  WriteUnlessDefault(bag, "Skin_Cords", Skin_Cords_, Skin_Cords_ == kStoredCordsDefault);
  // A held picture counts only while has_picture_ is set; an empty picture, or one never marked,
  // stores nothing.
  const Picture button_picture = has_picture_ ? ButtonPicture_ : nullptr;
  WriteUnlessDefault(bag, "BtnPicture", button_picture, button_picture == nullptr);
  Draw(false, 0);
}

// Steps run in order: the state images, theme numbers and Skin_Cords must be read before the
// SetSkin step that uses them. properties_read_ is set last, so a Resize during loading only
// repaints instead of re-stretching.
void ctlButton::ReadProperties(const PropertyBag& bag) {
  const BagValue* v = nullptr;
  Step([&] {
    // Without a stored font the host's ambient font is used. A null result throws, so this step
    // keeps the constructor's Tahoma default.
    FontRef f = (v = bag.Find("Font")) ? BagToFont(*v) : host_.AmbientFont();
    if (!f) throw ObjectNotSetError();
    demo_caption_.font = f;
  });
  // A missing key clears the image, and a failing conversion keeps what was there.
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

  // InControlCall is true, so the stored images go back as they are: no stretch and no
  // property-changed notifications. Without a first image the skin stays unset and Draw paints the
  // plain frame.
  Step([&] {
    if (PicState1_)
      SetSkin(PicState1_, PicState2_, PicState3_, Skin_Cords_, theme_file_no_, theme_no_, true);
  });
  // Reset first, so a failing lookup leaves no picture. ButtonPicture() creates an empty object
  // when none was read, which gives false here.
  has_picture_ = false;
  Step([&] { has_picture_ = ButtonPicture()->Handle() != 0; });
  // Set even when some steps failed. From now on Resize calls ResizenSave(false) instead of only
  // repainting.
  properties_read_ = true;
}

}  // namespace qm
