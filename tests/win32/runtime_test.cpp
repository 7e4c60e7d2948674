// The Windows services: DIB surfaces shared by pixel code and GDI, GDI text into pixel
// buffers, the settings store in the registry, the pump, and the control window's routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/control_window.h"
#include "platform/win32/win32_runtime.h"

namespace qm::win32 {
namespace {

// pixels() views the DIB's own bits, so writes through either side show on the other. GdiFlush
// makes GDI finish batched drawing before the bits are read. The old bitmap goes back into the DC
// before DeleteDC. A zero width gives a surface with a null handle.
TEST(DibSurface, PixelCodeAndGdiSeeTheSameMemory) {
  DibSurface s = CreateDibSurface(4, 3);
  ASSERT_NE(s.handle, nullptr);
  ASSERT_EQ(s.pixels().Width(), 4);
  s.pixels().SetPixel(1, 2, Rgb(10, 20, 30));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, s.handle);
  EXPECT_EQ(::GetPixel(dc, 1, 2), RGB(10, 20, 30));
  ::SetPixel(dc, 3, 0, RGB(200, 100, 50));
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(s.pixels().GetPixel(3, 0), Rgb(200, 100, 50));
  // Moving the surface keeps the view on the same DIB.
  DibSurface moved = std::move(s);
  EXPECT_EQ(moved.pixels().GetPixel(1, 2), Rgb(10, 20, 30));
  EXPECT_EQ(CreateDibSurface(0, 5).handle, nullptr);
}

// Measures in Tahoma: an empty string has zero width but a line's height, and "WW" is exactly
// twice "W" wide. Draw must not set the top byte of any pixel. Ink may reach two pixels past the
// measured width, but never leaves the box. Drawing partly or wholly outside the target must not
// fail or resize it.
TEST(GdiText, MeasuresAndDrawsInsideItsBox) {
  GdiText text;
  Font tahoma;
  tahoma.name = "Tahoma";
  const TextSize empty = text.Measure(tahoma, "");
  const TextSize one = text.Measure(tahoma, "W");
  const TextSize two = text.Measure(tahoma, "WW");
  EXPECT_EQ(empty.width, 0);
  EXPECT_GT(empty.height, 8);
  EXPECT_GT(one.width, 0);
  EXPECT_EQ(two.width, 2 * one.width);
  // "\xC3\xB1" is UTF-8 for ñ, written as its own literal so the following letters are not read as
  // more hex digits.
  EXPECT_GT(text.Measure(tahoma,
                         "Recuperar opciones se\xC3\xB1"
                         "aladas")
                .width,
            100);

  const Color white = Rgb(255, 255, 255);
  Bitmap target(60, 30, white);
  text.Draw(target, 5, 4, tahoma, Rgb(0, 0, 0), "WW");
  int inked = 0;
  for (int y = 0; y < target.Height(); ++y)
    for (int x = 0; x < target.Width(); ++x) {
      // The top byte of each 32-bit pixel must stay zero wherever GDI drew.
      EXPECT_EQ(target.Row(y)[x] >> 24, 0u) << "top byte at " << x << "," << y;
      if (target.GetPixel(x, y) == white) continue;
      ++inked;
      EXPECT_TRUE(x >= 5 && x < 5 + two.width + 2 && y >= 4 && y < 4 + two.height)
          << "ink outside the text's box at " << x << "," << y;
    }
  EXPECT_GT(inked, 10);

  // Partly or wholly outside the target: clipped, nothing else touched.
  Bitmap small(8, 8, white);
  text.Draw(small, -6, -5, tahoma, Rgb(0, 0, 0), "WWW");
  text.Draw(small, 100, 100, tahoma, Rgb(0, 0, 0), "W");
  EXPECT_EQ(small.Width(), 8);
}

// Text goes straight into a DIB section but through a scratch copy into any other buffer; both
// must give the same pixels, clipped alike at the text's box and the buffer's edges.
TEST(GdiText, DrawsAlikeIntoDibSectionsAndPlainBuffers) {
  // Four origins are drawn into a gradient-filled plain buffer and into a DIB holding the same
  // bytes. They are inside, past the top-left, past the bottom-right and wholly above the buffer.
  // The two results must match pixel for pixel. The gradient stays within byte range: x * 2
  // reaches 238 and 255 - y * 5 falls to 160.
  GdiText text;
  const Font tahoma = *MakeFont("Tahoma", 8.25);
  const char* caption =
      "Recuperar opciones se\xC3\xB1"
      "aladas";
  DibSurface dib = CreateDibSurface(120, 20);
  ASSERT_NE(dib.handle, nullptr);
  // DibSurfaceDc finds a DC for a DIB surface's pixels but returns null for an ordinary Bitmap.
  ASSERT_NE(DibSurfaceDc(dib.pixels()), nullptr);
  EXPECT_EQ(DibSurfaceDc(Bitmap(120, 20)), nullptr);
  const struct { int x, y; } cases[] = {{4, 3}, {-7, -4}, {100, 12}, {60, -15}};
  for (const auto& c : cases) {
    Bitmap plain(120, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 120; ++x) plain.SetPixel(x, y, Rgb(x * 2, 255 - y * 5, 128));
    // Loads the DIB with the same starting pixels as the plain buffer, so the two draws begin from
    // identical backgrounds.
    std::copy(plain.Data(), plain.Data() + 120 * 20, dib.pixels().Data());
    text.Draw(plain, c.x, c.y, tahoma, Rgb(0, 0, 160), caption);
    text.Draw(dib.pixels(), c.x, c.y, tahoma, Rgb(0, 0, 160), caption);
    EXPECT_TRUE(plain == dib.pixels()) << "at " << c.x << "," << c.y;
  }
  // The first case did draw something.
  Bitmap blank(120, 20, Rgb(255, 255, 255));
  // Colour 0 is black, so ink shows on the white blank.
  text.Draw(blank, 4, 3, tahoma, 0, caption);
  EXPECT_FALSE(blank == Bitmap(120, 20, Rgb(255, 255, 255)));
}

// Appending the process id keeps the key apart from any other test process. A missing value gives
// the fallback. A saved empty string reads back as "" rather than the fallback. A value of another
// type gives the fallback. Save has created Software\<app>\Styles under HKEY_CURRENT_USER, which
// the test opens directly.
TEST(RegistrySettings, RoundTripsUnderTheCurrentUser) {
  RegistrySettings settings;
  const std::string app = "QuillmarTest" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(settings.Get(app, "Styles", "Folder", "none"), "none");
  const std::string folder = "C:\\Temas de bot\xC3\xB3n";
  settings.Save(app, "Styles", "Folder", folder);
  EXPECT_EQ(settings.Get(app, "Styles", "Folder", "none"), folder);
  settings.Save(app, "Styles", "Folder", "");
  EXPECT_EQ(settings.Get(app, "Styles", "Folder", "none"), "");

  // A value of another type is not text: the fallback.
  const std::wstring key = L"Software\\" + Wide(app) + L"\\Styles";
  HKEY h;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExW(h, L"Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof(one));
  RegCloseKey(h);
  EXPECT_EQ(settings.Get(app, "Styles", "Number", "fb"), "fb");
  // Removes the whole per-process tree.
  RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + Wide(app)).c_str());
}

// TwipsPerPixelX is 1440 / dpi in integer division: 96 dpi gives 15. kSysButtonFace resolves to
// the current system button-face colour, and a plain Rgb passes through unchanged. app_path has no
// trailing backslash, and the Windows folder holds explorer.exe.
TEST(Win32Runtime, ScreenColoursAndFolders) {
  Win32Runtime rt;
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(Rt().screen->TwipsPerPixelX(), 1440 / dpi);
  EXPECT_EQ(ResolveColor(kSysButtonFace), static_cast<Color>(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(ResolveColor(Rgb(1, 2, 3)), Rgb(1, 2, 3));
  EXPECT_FALSE(Rt().app_path.empty());
  EXPECT_NE(Rt().app_path.back(), '\\');
  const std::string windows = WindowsFolder();
  EXPECT_TRUE(Rt().files->IsFile(windows + "\\explorer.exe")) << windows;
}

// Records what the control window hands to its control.
class Recorder : public HostedControl {
 public:
  // Each mouse call is recorded as kind, button, shift and position, truncated to whole twips.
  void MouseDown(int b, int s, float x, float y) override { Add("down", b, s, x, y); }
  void MouseMove(int b, int s, float x, float y) override { Add("move", b, s, x, y); }
  void MouseUp(int b, int s, float x, float y) override { Add("up", b, s, x, y); }
  void KeyDown(int key, int) override { calls.push_back("key " + std::to_string(key)); }
  void HoverTimer() override { ++ticks; }
  void GotFocus() override { calls.push_back("got focus"); }
  void LostFocus() override { calls.push_back("lost focus"); }
  void Shown() override { calls.push_back("shown"); }
  void Resized() override { calls.push_back("resized"); }
  void AmbientChanged(const std::string& property) override {
    calls.push_back("ambient " + property);
  }
  // Add: the float coordinates are cast to int, so a fractional part is dropped.
  void Add(const char* what, int b, int s, float x, float y) {
    calls.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(s) + " " +
                    std::to_string(static_cast<int>(x)) + "," +
                    std::to_string(static_cast<int>(y)));
  }
  std::vector<std::string> calls;
  int ticks = 0;
};

// Sizes are given in twips; the surface is in pixels, so at 15 twips per pixel 2655 × 375 gives
// 177 × 25. The first SetSize keeps 177 pixels, since 2656 / 15 is still 177, yet still reports
// "resized". Mouse positions arrive in pixels and reach the control in twips: (3, 4) becomes (45,
// 60). The right button is 2 even on WM_RBUTTONUP, whose wParam is 0.
TEST(ControlWindow, RoutesNotificationsAndKeepsItsSurface) {
  Win32Runtime rt;
  const int tpp = Rt().screen->TwipsPerPixelX();
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // Skipped where no windows can be created at all.
  if (!parent) GTEST_SKIP() << "no window station to create windows in";
  std::vector<std::string> changed;
  {
    ControlWindow host(parent, 7, "cmd_recuperar", 10, 20, 2655, 375, MakeFont("Tahoma", 8.25));
    ASSERT_NE(host.hwnd(), nullptr);
    host.on_property_changed = [&](const std::string& n) { changed.push_back(n); };
    Recorder control;
    host.Attach(&control);
    EXPECT_EQ(host.Width(), 2655);
    // Both divisions are exact at 15 twips per pixel.
    EXPECT_EQ(host.SurfacePixels().Width(), 2655 / tpp);
    EXPECT_EQ(host.SurfacePixels().Height(), 375 / tpp);
    EXPECT_EQ(host.DisplayName(), "cmd_recuperar");
    EXPECT_EQ(host.WindowHandle(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.hwnd())));

    // A resize that keeps the pixel size still runs the resize handling, once.
    host.SetSize(2655 + 1, 375);
    host.SetSize(3000, 600);
    EXPECT_EQ(host.SurfacePixels().Width(), 3000 / tpp);
    const std::vector<std::string> resized = {"resized", "resized"};
    EXPECT_EQ(control.calls, resized);
    control.calls.clear();

    SendMessageW(host.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 4));
    SendMessageW(host.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    SendMessageW(host.hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    SendMessageW(host.hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    const std::string t3 = std::to_string(3 * tpp), t4 = std::to_string(4 * tpp);
    const std::string t5 = std::to_string(5 * tpp), t6 = std::to_string(6 * tpp);
    const std::vector<std::string> expected = {"move 1 0 " + t3 + "," + t4,
                                               "down 2 0 " + t5 + "," + t6,
                                               "up 2 0 " + t5 + "," + t6, "key 13"};
    // Focus changes arrive after the message that caused them; the press took the focus.
    std::vector<std::string> got(control.calls.begin(), control.calls.end());
    // The right-button press took the focus, so "got focus" arrives mid-sequence; it is removed
    // before comparing.
    got.erase(std::remove(got.begin(), got.end(), "got focus"), got.end());
    EXPECT_EQ(got, expected);

    host.PropertyChanged("Caption");
    EXPECT_EQ(changed, std::vector<std::string>{"Caption"});

    host.SetHoverTimer(true);
    const DWORD start = GetTickCount();
    // The hover timer fires through the message queue, so the loop pumps it with DoEvents for up
    // to two seconds. The unsigned tick difference stays right even across a GetTickCount wrap.
    while (control.ticks < 2 && GetTickCount() - start < 2000) {
      Rt().events->DoEvents();
      Sleep(10);
    }
    host.SetHoverTimer(false);
    EXPECT_GE(control.ticks, 2);
    // The Recorder, declared after host, is destroyed first; detaching it keeps host from calling
    // into a destroyed control.
    host.Attach(nullptr);
  }
  DestroyWindow(parent);
}

// A refresh copies to the screen what changed in the surface since the last one, and nothing
// when nothing did: a pixel drawn on the screen behind the control's back stays.
TEST(ControlWindow, ARefreshCopiesWhatChangedToTheScreen) {
  // The parent is visible here, so GetPixel on the window's DC reads what is on screen. Refresh
  // copies the bounding rectangle of the pixels changed since the previous Refresh, and nothing
  // when nothing changed.
  Win32Runtime rt;
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!parent) GTEST_SKIP() << "no window station to create windows in";
  {
    ControlWindow host(parent, 7, "cmd_recuperar", 0, 0, 2655, 375, MakeFont("Tahoma", 8.25));
    // Lets the window be shown and painted before the first comparison.
    Rt().events->DoEvents();
    HDC screen = GetDC(host.hwnd());
    Bitmap& surface = host.SurfacePixels();
    const Color white = Rgb(255, 255, 255), red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
    auto shown = [&](int x, int y) { return static_cast<Color>(GetPixel(screen, x, y)); };
    surface.Fill(white);
    host.Refresh();
    EXPECT_EQ(shown(0, 0), white);

    const int right = surface.Width() - 1, bottom = surface.Height() - 1;
    surface.SetPixel(right, bottom, red);  // one pixel, at the far corner
    host.Refresh();
    EXPECT_EQ(shown(right, bottom), red);
    surface.SetPixel(0, 0, blue);  // two far apart: all between them goes along
    surface.SetPixel(right, 1, red);
    host.Refresh();
    EXPECT_EQ(shown(0, 0), blue);
    EXPECT_EQ(shown(right, 1), red);
    // Lies inside the rectangle spanned by the two changes, and is white on the surface anyway.
    EXPECT_EQ(shown(right / 2, 0), white);

    // Drawn straight onto the window, so the surface does not know of it.
    SetPixel(screen, 5, 5, RGB(0, 255, 0));  // behind the control's back
    // Nothing changed on the surface, so nothing is copied and the green pixel survives.
    host.Refresh();
    EXPECT_EQ(shown(5, 5), Rgb(0, 255, 0));
    surface.SetPixel(6, 5, red);  // the next change copies only its own part
    host.Refresh();
    EXPECT_EQ(shown(6, 5), red);
    // The rectangle copied for the change at (6, 5) does not cover (5, 5).
    EXPECT_EQ(shown(5, 5), Rgb(0, 255, 0));
    ReleaseDC(host.hwnd(), screen);
  }
  DestroyWindow(parent);
}

// Twips convert to pixels rounded to the nearest whole pixel, both for the surface and the
// window's client area. At 15 twips per pixel: 520 is 34.67, giving 35; 1000 is 66.67, giving 67;
// 515 is 34.33, giving 34; 2655 and 375 give 177 and 25 exactly.
TEST(ControlWindow, SizesInPixelsAreRoundedToTheNearest) {
  Win32Runtime rt;
  const int tpp = Rt().screen->TwipsPerPixelX();
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!parent) GTEST_SKIP() << "no window station to create windows in";
  // The expected pixel sizes hold only at 96 dpi.
  if (tpp != 15) GTEST_SKIP() << "the cases are written for 15 twips per pixel";
  {
    // 520 twips are 34.7 pixels: 35, so the frame's last line and the stretched images' last
    // row and column are on the surface and on screen.
    ControlWindow host(parent, 7, "cmd_recuperar", 0, 0, 520, 520, MakeFont("Tahoma", 8.25));
    ASSERT_NE(host.hwnd(), nullptr);
    const struct {
      int width, height;  // twips
      int w, h;           // pixels
    } cases[] = {{520, 520, 35, 35}, {1000, 515, 67, 34}, {2655, 375, 177, 25}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.width);
      host.SetSize(c.width, c.height);
      EXPECT_EQ(host.SurfacePixels().Width(), c.w);
      EXPECT_EQ(host.SurfacePixels().Height(), c.h);
      RECT r = {};
      GetClientRect(host.hwnd(), &r);
      EXPECT_EQ(r.right - r.left, c.w);
      EXPECT_EQ(r.bottom - r.top, c.h);
    }
  }
  DestroyWindow(parent);
}

// Each system message must reach the control twice, as two AmbientChanged calls: once sent to the
// control's own window, once passed on from the parent by ForwardSystemChange.
TEST(ControlWindow, SystemColourSettingsAndThemeChangesReachTheControl) {
  Win32Runtime rt;
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!parent) GTEST_SKIP() << "no window station to create windows in";
  {
    ControlWindow host(parent, 7, "cmd_recuperar", 0, 0, 2655, 375, MakeFont("Tahoma", 8.25));
    ASSERT_NE(host.hwnd(), nullptr);
    Recorder control;
    host.Attach(&control);
    for (UINT msg : {WM_SYSCOLORCHANGE, WM_SETTINGCHANGE, WM_THEMECHANGED}) {
      SCOPED_TRACE(msg);
      control.calls.clear();
      SendMessageW(host.hwnd(), msg, 0, 0);    // what the control's own window hears
      ForwardSystemChange(parent, msg, 0, 0);  // what its top-level window passes on
      ASSERT_EQ(control.calls.size(), 2u);
      // rfind at position 0 tests for the "ambient " prefix.
      for (const std::string& call : control.calls) EXPECT_EQ(call.rfind("ambient ", 0), 0u);
    }
    host.Attach(nullptr);
  }
  DestroyWindow(parent);
}

TEST(ControlWindow, KeepsEnterAndEscapeFromTheDialogManager) {
  Win32Runtime rt;
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!parent) GTEST_SKIP() << "no window station to create windows in";
  {
    ControlWindow host(parent, 7, "cmd_recuperar", 10, 20, 2655, 375, MakeFont("Tahoma", 8.25));
    ASSERT_NE(host.hwnd(), nullptr);
    // Enter and Escape must reach KeyDown; Tab stays the dialog manager's.
    const struct {
      WPARAM key;
      bool wanted;
    } cases[] = {{VK_RETURN, true}, {VK_ESCAPE, true}, {VK_TAB, false}};
    for (const auto& c : cases) {
      // WM_GETDLGCODE carries the pending key message in lParam; the answer depends on that key.
      MSG m = {host.hwnd(), WM_KEYDOWN, c.key, 0, 0, {0, 0}};
      const LRESULT code =
          SendMessageW(host.hwnd(), WM_GETDLGCODE, c.key, reinterpret_cast<LPARAM>(&m));
      // DLGC_WANTALLKEYS is set for Enter and Escape, so the dialog manager hands them to the
      // control; Tab stays clear.
      EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, c.wanted) << "key " << c.key;
    }
  }
  DestroyWindow(parent);
}

// DoEvents must leave WM_QUIT in the queue, with its exit code of 3, for the main loop to find.
TEST(Win32EventPump, LeavesTheQuitForTheMainLoop) {
  Win32EventPump pump;
  PostQuitMessage(3);
  pump.DoEvents();
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
}  // namespace qm::win32
