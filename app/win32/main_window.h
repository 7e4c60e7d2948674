// frmindex as a Win32 window: the background picture, the windowless labels and flags drawn
// by the window itself, twelve check boxes and the skinned button as child windows. The
// window's logic lives in app/frmindex; this class only shows it and forwards events.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>

#include "app/frmindex.h"
#include "button/ctl_button.h"
#include "platform/picture.h"
#include "platform/win32/control_window.h"
#include "platform/win32/win32_runtime.h"

namespace qm::win32 {

class MainWindow : public FrmIndexView {
 public:
  explicit MainWindow(GdiText& text);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and its controls, runs the load handler, shows it centred with the
  // focus on the button. False when the window cannot be created.
  bool Create(int show_command);
  HWND hwnd() const { return hwnd_; }

  // FrmIndexView
  void SetText(const std::string& control, const std::string& text) override;
  int CheckValue(int option_index) override;
  void SetVisible(const std::string& control, bool visible) override;
  std::string WindowsFolder() override;
  std::string StartProgram(const std::string& program, const std::string& arguments) override;
  void RunFinished(bool completed) override;

 private:
  // A label or image the window draws itself (no window of its own, like a form's labels).
  struct Windowless {
    RECT rect;
    std::string text;
    Font font;
    Color color = 0;
    bool visible = true;
    bool auto_size = false;  // the label's width follows its text
    Picture picture;         // images only
  };

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void CreateControls();
  void CreateButton();
  void Paint(HDC dc, const RECT& area);
  void DrawBackground();
  HCURSOR HandCursor();
  void InvalidateItem(const std::string& name);
  // The windowless item under a client point that reacts to the mouse, or "".
  std::string ItemAt(POINT p);
  // Runs an event handler; a failure is reported, and the window stays.
  template <typename F>
  void Guarded(F&& handler);

  GdiText& text_;
  HWND hwnd_ = nullptr;
  HWND last_focus_ = nullptr;
  HCURSOR hand_ = nullptr;
  HBRUSH window_brush_ = nullptr;
  // The background picture is the exe's BMP resource, drawn by GDI straight from the mapped
  // resource: no decoding on the way to the first paint. `background_` is the decoded copy,
  // made only for a bitmap GDI would not draw.
  const uint8_t* background_bmp_ = nullptr;
  size_t background_size_ = 0;
  Picture background_;
  bool background_decoded_ = false;
  DibSurface buffer_;  // the window's composed image, kept from one paint to the next
  std::map<std::string, Windowless> items_;
  std::array<HWND, 12> boxes_{};
  std::unique_ptr<ControlWindow> button_host_;
  std::unique_ptr<ctlButton> cmd_recuperar_;
  std::unique_ptr<HostedControl> button_events_;
  std::string pressed_item_;
  std::unique_ptr<frmindex> form_;
};

}  // namespace qm::win32
