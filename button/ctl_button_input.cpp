// The button control's answers to its host's notifications: mouse presses, moves and releases
// with the pressed and hot states they draw, the hover timer that ends the hot state, the Enter
// key and the key event, focus, show, hit-test and ambient changes, and size changes. Presses and
// releases first wait for a repaint in progress (the busy flag, theme/guard.h).
#include <cstdint>
#include <string>

#include "button/ctl_button.h"
#include "theme/guard.h"

namespace qm {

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
