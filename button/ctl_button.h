// ctlButton: the skinned push-button control ("Quillmar.ctlButton").
//
// Portable: it talks to its window only through ControlHost (size, surface pixels, enabled
// state, property-changed notification, hover timer) and to the rest of the world through
// Rt() (event pump, clock, message boxes, screen metrics, text). The Windows backend makes it a
// child window and forwards the window's notifications to the host handlers below; tests drive
// the same handlers through an in-memory host.
//
// What the host must do:
// - construct the control with itself, then call exactly one of InitProperties (a new
//   instance) or ReadProperties (an instance loaded with its form's stored data);
// - after SetSize (and after any other size change) call Resize() before returning;
// - forward mouse, key, focus, show, hit-test and ambient-change notifications and each tick of
//   the 50 ms hover timer (SetHoverTimer) to the handlers; mouse positions are twips relative
//   to the control's top-left corner, buttons a mask (1 left, 2 right, 4 middle);
// - keep showing SurfacePixels(): painting only ever draws there and then calls Refresh().
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "button/frame_cache.h"
#include "button/property_bag.h"
#include "button/surface.h"
#include "platform/color.h"
#include "platform/control_host.h"
#include "platform/dispatch.h"
#include "platform/font.h"
#include "platform/picture.h"

namespace qm {

// The hidden label that holds the caption, its font and colours, and measures the caption: it
// sizes itself to its text, so its size is the caption's extent in the caption font.
struct CaptionLabel {
  std::string caption = "Button";
  FontRef font = MakeFont("Tahoma", 8.25);
  Color back_color = kSysButtonFace;
  Color fore_color = kSysButtonText;
  // The caption's extent in twips (the screen's twips per pixel times the text's pixels).
  int Width() const;
  int Height() const;
};

class ctlButton : public Dispatchable {
 public:
  static constexpr const char* kClassName = "Quillmar.ctlButton";
  // Size of a new instance, twips.
  static constexpr int kNewWidth = 2160;
  static constexpr int kNewHeight = 870;

  explicit ctlButton(ControlHost& host);
  ctlButton(const ctlButton&) = delete;
  ctlButton& operator=(const ctlButton&) = delete;

  // ---- Events. The host (a form) sets these; unset handlers are skipped.
  std::function<void()> Click;
  // A handler may change the key code; the control reads it again afterwards.
  std::function<void(int16_t& Keycode)> KeyDown;

  // ---- Public members, in the order of the control's interface.
  Color BackColor() const;
  void SetBackColor(Color oleVal);
  // Never null: an empty picture object is created (and held) when none is.
  Picture ButtonPicture();
  // The setter and the reference setter are one operation: the caller's object is held.
  // Throws ObjectNotSetError for a null reference; shows a message and keeps the previous
  // picture for an empty one or one over 128 x 128 pixels.
  void SetButtonPicture(const Picture& Pic1);
  std::string Caption() const;
  void SetCaption(const std::string& strVal);
  // Repaints in state lngState (0 normal, 1 hot, 2 pressed, others normal); Down draws the
  // pressed offsets and, without a skin, the sunken frame. Never throws.
  void Draw(bool Down, int16_t lngState);
  bool Enabled() const;
  void SetEnabled(bool value);
  // The caption's font object (shared, not copied), and its setter / reference setter.
  FontRef Font() const;
  void SetFont(const FontRef& strVal);
  Color ForeColor() const;
  void SetForeColor(Color oleVal);
  uint32_t nHwnd() const;
  // Applies a button style: three state images (normal, hot, pressed), the skin coordinates
  // text, the theme file and style numbers. InControlCall: put stored images back as they are
  // (no stretch, no announcement).
  void SetSkin(const Picture& stdState1, const Picture& stdState2, const Picture& stdState3,
               std::string Cords, int16_t File, int16_t Selection, bool InControlCall);
  int16_t theme_file_no() const { return theme_file_no_; }
  int16_t theme_no() const { return theme_no_; }
  bool ToolbarMode() const { return ToolbarMode_; }
  void SetToolbarMode(bool value);
  // Re-stretches the state images to the control's size; Save announces each replaced image.
  void ResizenSave(bool Save);

  // ---- Late-bound access (a property page reaches the control this way). Names match
  // without regard to case. Properties: BackColor, ButtonPicture, Caption, Enabled (int16
  // boolean), ForeColor, nHwnd, theme_file_no, theme_no, ToolbarMode (int16 boolean),
  // Skin_Cords. Methods: SetSkin (picture, picture, picture, text, int16, int16, int16
  // boolean), Draw (int16 boolean, int16), ResizenSave (int16 boolean). An empty Variant passes
  // as a null picture. Unknown names throw 438, wrong types 13, a wrong count 450.
  Variant GetByName(const std::string& name) override;
  void CallByName(const std::string& name, std::vector<Variant> args) override;

  // ---- Host notifications.
  // A new instance: the caption becomes the host's display name.
  void InitProperties();
  // An instance loaded with its form: every key is read on its own; a bad one costs only
  // itself.
  void ReadProperties(const PropertyBag& bag);
  // Stores the properties that differ from their defaults, then repaints.
  void WriteProperties(PropertyBag& bag);
  void MouseDown(int16_t Button, int16_t Shift, float X, float Y);
  void MouseMove(int16_t Button, int16_t Shift, float X, float Y);
  void MouseUp(int16_t Button, int16_t Shift, float X, float Y);
  void HoverTimerTick();
  // A key pressed while the control has the focus. (The plain name KeyDown is the event.)
  void OnKeyDown(int16_t KeyCode, int16_t Shift);
  void GotFocus();
  void ExitFocus();
  void LostFocus();
  void Show();
  // HitResult is left as the host passed it.
  void HitTest(float X, float Y, int16_t& HitResult);
  void AmbientChanged(const std::string& PropertyName);
  void Resize();

  // ---- State, read by tests and hosts.
  int16_t button_state() const { return button_state_; }
  bool has_picture() const { return has_picture_; }
  bool properties_read() const { return properties_read_; }
  const Picture& PicState1() const { return PicState1_; }
  const Picture& PicState2() const { return PicState2_; }
  const Picture& PicState3() const { return PicState3_; }
  const std::string& Skin_Cords() const { return Skin_Cords_; }
  const CaptionLabel& demo_caption() const { return demo_caption_; }
  DrawingSurface& Surface() { return surface_; }

 private:
  void DrawContent(bool Down);
  // The caption's font as drawn, and its colours and font on the surface as a repaint leaves
  // them.
  qm::Font CaptionFont() const;
  void SetCaptionStyle();
  FrameKey CurrentFrame(bool Down, int16_t state, const Picture& image);
  static std::string NormalizedCords(const std::string& cords, int width, int height);

  ControlHost& host_;
  DrawingSurface surface_;
  CaptionLabel demo_caption_;

  // Instance fields, in declaration order.
  bool has_picture_ = false;
  int16_t button_state_ = 0;
  Picture PicState1_;
  Picture PicState2_;
  Picture PicState3_;
  std::string Skin_Cords_;
  Picture ButtonPicture_;
  int16_t theme_file_no_ = 0;
  int16_t theme_no_ = 0;
  bool ToolbarMode_ = false;
  bool properties_read_ = false;
  FrameCache frames_;
};

}  // namespace qm
