// A child window that hosts a custom control: it keeps the control's persistent drawing
// surface (a DIB section of the control's size), shows it on WM_PAINT and routes the mouse,
// keyboard, focus, timer, size and system colour and settings notifications to the control.
// Top-level windows get the system's colour and settings changes: a parent passes them on to
// its ControlWindows (ForwardSystemChange).
#pragma once
#include <deque>
#include <functional>
#include <string>

#include "platform/control_host.h"
#include "platform/win32/win32_runtime.h"

namespace qm::win32 {

// What the hosted control handles. Positions are twips relative to the control's top-left
// corner; `button` is the mask of the button that changed (1 left, 2 right, 4 middle) for a
// press or release and the buttons held for a move; `shift` is 1 Shift, 2 Ctrl, 4 Alt.
class HostedControl {
 public:
  virtual ~HostedControl() = default;
  virtual void MouseDown(int button, int shift, float x, float y) = 0;
  virtual void MouseMove(int button, int shift, float x, float y) = 0;
  virtual void MouseUp(int button, int shift, float x, float y) = 0;
  virtual void KeyDown(int key_code, int shift) = 0;
  virtual void HoverTimer() = 0;
  virtual void GotFocus() = 0;
  virtual void LostFocus() = 0;
  virtual void Shown() = 0;
  virtual void Resized() = 0;
  // The system's colours, settings or visual theme changed (the host's ambient properties).
  virtual void AmbientChanged(const std::string& /*property*/) {}
};

// Passes a change of the system's colours, settings or theme that the top-level window `parent`
// received (WM_SYSCOLORCHANGE, WM_SETTINGCHANGE, WM_THEMECHANGED) on to the ControlWindows
// among its child windows: the system tells only top-level windows.
void ForwardSystemChange(HWND parent, UINT msg, WPARAM wp, LPARAM lp);

class ControlWindow : public ControlHost {
 public:
  // Creates the child window at (left, top) pixels of `parent`, width x height twips.
  ControlWindow(HWND parent, int id, std::string display_name, int left, int top, int width_twips,
                int height_twips, FontRef ambient_font);
  ~ControlWindow() override;
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  // Messages reach the control only once it is attached.
  void Attach(HostedControl* control) { control_ = control; }
  HWND hwnd() const { return hwnd_; }
  // The parent calls this once after the window first became visible.
  void NotifyShown();
  // Stored properties of the control changed (the form is modified).
  std::function<void(const std::string& name)> on_property_changed;

  int Width() override { return width_twips_; }
  int Height() override { return height_twips_; }
  void SetSize(int width_twips, int height_twips) override;
  void Refresh() override;
  Bitmap& SurfacePixels() override { return surface_.pixels(); }
  uint32_t WindowHandle() override {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd_));
  }
  std::string DisplayName() override { return display_name_; }
  FontRef AmbientFont() override { return ambient_font_; }
  void PropertyChanged(const std::string& name) override;
  bool Enabled() override;
  void SetEnabled(bool enabled) override;
  void SetHoverTimer(bool enabled) override;
  bool PointerOverOwnWindow() override;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void ReallocateSurface();
  // The part of the surface that differs from what was last copied to the screen, brought
  // up to date in `on_screen_`; false when nothing does.
  bool ChangedSinceShown(RECT* changed);
  // The screen now shows the whole surface as it is.
  void ShownWhole();
  void Mouse(UINT msg, WPARAM wp, LPARAM lp);
  void DeliverMouse(UINT msg, WPARAM wp, LPARAM lp);

  struct MouseMessage {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };

  HWND hwnd_ = nullptr;
  HostedControl* control_ = nullptr;
  std::string display_name_;
  FontRef ambient_font_;
  int width_twips_ = 0;
  int height_twips_ = 0;
  bool in_set_size_ = false;
  // Mouse messages that arrived while the control's press handler was still running.
  bool in_press_ = false;
  std::deque<MouseMessage> held_mouse_;
  DibSurface surface_;
  // What the last Refresh copied to the screen, while the screen is known to show it (a paint
  // from the system or a new surface makes that unknown).
  Bitmap on_screen_{0, 0};
  bool on_screen_known_ = false;
};

}  // namespace qm::win32
