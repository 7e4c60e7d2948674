// The Windows backend of the program's services: the message pump, the millisecond clock,
// message boxes, the screen's metrics, GetSysColor, GDI text into pixel buffers and the
// per-user settings store in the registry.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "platform/runtime.h"
#include "platform/std_files.h"
#include "platform/win32/win32_base.h"

namespace qm::win32 {

// The window whose keyboard navigation (Tab, arrows, Space on check boxes) the pump and the
// main loop hand to IsDialogMessage; none by default.
void SetDialogWindow(HWND hwnd);
// Translates and dispatches one message the way the program's message loop does.
void DispatchOne(MSG& msg);

class Win32EventPump : public EventPump {
 public:
  // Handles every message pending now; a WM_QUIT is put back for the main loop to see.
  void DoEvents() override;
};

class Win32Clock : public Clock {
 public:
  uint32_t Milliseconds() override;
};

class Win32Dialogs : public Dialogs {
 public:
  void MessageBox(const std::string& text, const std::string& title, MessageIcon icon) override;
};

class Win32Screen : public Screen {
 public:
  int TwipsPerPixelX() override;
  int TwipsPerPixelY() override;
};

class Win32SystemColors : public SystemColors {
 public:
  Color Resolve(Color c) override;
};

// GDI fonts and text. Fonts are created once per distinct Font and kept for the process.
// A DIB section of width x height pixels, top-down 32 bits, seen as a Bitmap. The HBITMAP
// lives as long as the view. (A Bitmap copy owns its pixels, so the view is held by pointer:
// copying it would detach the pixels from the DIB.)
struct DibSurface {
  std::unique_ptr<Bitmap> view = std::make_unique<Bitmap>(0, 0);
  HBITMAP handle = nullptr;
  Bitmap& pixels() { return *view; }
};
DibSurface CreateDibSurface(int width, int height);
// When `pixels` is the view of a live DIB section: a memory DC with that section selected,
// owned by the section and kept as long as it lives (so the section must not be selected into
// another DC once this was asked for). Otherwise nullptr.
HDC DibSurfaceDc(const Bitmap& pixels);

class GdiText : public TextRenderer {
 public:
  GdiText();
  ~GdiText() override;
  GdiText(const GdiText&) = delete;
  GdiText& operator=(const GdiText&) = delete;

  TextSize Measure(const Font& font, std::string_view text) override;
  void Draw(Bitmap& target, int x, int y, const Font& font, Color color,
            std::string_view text) override;
  // The font's GDI object (owned here), for windows that draw with the same fonts.
  HFONT FontHandle(const Font& font);

 private:
  using Key = std::tuple<std::string, double, bool, bool, bool, bool>;
  using MeasureKey = std::pair<HFONT, std::string>;
  static constexpr size_t kMaxMeasured = 256;
  std::map<Key, HFONT> fonts_;
  std::map<MeasureKey, TextSize> measured_;
  HDC dc_ = nullptr;  // a memory DC for measuring
  HFONT dc_font_ = nullptr;
  HGDIOBJ dc_old_font_ = nullptr;
  DibSurface scratch_;  // for drawing into buffers that are not DIB sections
};

// HKEY_CURRENT_USER\Software\<app>\<section>, value <key>, REG_SZ.
class RegistrySettings : public SettingsStore {
 public:
  std::string Get(const std::string& app, const std::string& section, const std::string& key,
                  const std::string& fallback) override;
  void Save(const std::string& app, const std::string& section, const std::string& key,
            const std::string& value) override;
};

// The program's folder, with no trailing backslash.
std::string ProgramFolder();
// The Windows folder ("C:\windows"), with no trailing backslash.
std::string WindowsFolder();

// Owns the Windows services and installs them into Rt() for its lifetime.
class Win32Runtime {
 public:
  Win32EventPump pump;
  Win32Clock clock;
  Win32Dialogs dialogs;
  Win32Screen screen;
  Win32SystemColors colors;
  GdiText text;
  RegistrySettings settings;
  StdFileSystem files;

 private:
  ScopedRuntime installed_{{.events = &pump,
                            .clock = &clock,
                            .dialogs = &dialogs,
                            .screen = &screen,
                            .colors = &colors,
                            .text = &text,
                            .settings = &settings,
                            .files = &files,
                            .app_title = "Quillmar",
                            .app_path = ProgramFolder()}};
};

}  // namespace qm::win32
