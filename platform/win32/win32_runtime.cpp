#include "platform/win32/win32_runtime.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::win32 {
namespace {

HWND g_dialog_window = nullptr;

struct ScreenDpi {
  int x = 96, y = 96;
};

// The screen's dots per inch, read once: the program declares no DPI awareness, so Windows
// shows it a fixed logical DPI for as long as it runs. (Each query is a screen DC round trip,
// and a repaint needs several.)
const ScreenDpi& Dpi() {
  static const ScreenDpi dpi = [] {
    ScreenDpi d;
    if (HDC dc = GetDC(nullptr)) {
      const int x = GetDeviceCaps(dc, LOGPIXELSX), y = GetDeviceCaps(dc, LOGPIXELSY);
      if (x > 0) d.x = x;
      if (y > 0) d.y = y;
      ReleaseDC(nullptr, dc);
    }
    return d;
  }();
  return dpi;
}

// 1440 twips per inch over the screen's dots per inch, as the form runtime computes it.
int TwipsPerPixel(int dpi) { return dpi > 0 ? 1440 / dpi : 15; }

// The DIB sections alive now, by their bits, so that text can be drawn straight into a Bitmap
// that is one. Each gets a memory DC with the section selected, made on first use and kept for
// the section's life. Never destroyed: sections may outlive static objects.
struct DibRecord {
  HBITMAP handle = nullptr;
  int width = 0, height = 0;
  HDC dc = nullptr;
  HGDIOBJ old_bitmap = nullptr;
};
std::map<const uint32_t*, DibRecord>& DibRegistry() {
  static auto* registry = new std::map<const uint32_t*, DibRecord>();
  return *registry;
}

std::wstring SettingsKey(const std::string& app, const std::string& section) {
  return L"Software\\" + Wide(app) + L"\\" + Wide(section);
}

}  // namespace

void SetDialogWindow(HWND hwnd) { g_dialog_window = hwnd; }

void DispatchOne(MSG& msg) {
  if (g_dialog_window && IsWindow(g_dialog_window) && IsDialogMessageW(g_dialog_window, &msg))
    return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void Win32EventPump::DoEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit for the main loop; handling stops here as the form runtime's does.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchOne(msg);
  }
}

// Milliseconds since the system started, wrapping after 49.7 days: the count the guard's
// waits are made of. GetTickCount gives it from kernel32, with no winmm.dll to load (winmm is
// not one of the DLLs Windows always takes from System32).
uint32_t Win32Clock::Milliseconds() { return GetTickCount(); }

void Win32Dialogs::MessageBox(const std::string& text, const std::string& title, MessageIcon icon) {
  UINT flags = MB_OK;
  switch (icon) {
    case MessageIcon::kCritical:
      flags |= MB_ICONERROR;
      break;
    case MessageIcon::kExclamation:
      flags |= MB_ICONWARNING;
      break;
    case MessageIcon::kInformation:
      flags |= MB_ICONINFORMATION;
      break;
    case MessageIcon::kNone:
      break;
  }
  // Owned by the active window of this thread, so it is modal to it.
  MessageBoxW(GetActiveWindow(), Wide(text).c_str(), Wide(title).c_str(), flags);
}

int Win32Screen::TwipsPerPixelX() { return TwipsPerPixel(Dpi().x); }
int Win32Screen::TwipsPerPixelY() { return TwipsPerPixel(Dpi().y); }

Color Win32SystemColors::Resolve(Color c) {
  if (!IsSystemColor(c)) return c;
  // COLORREF is 0x00BBGGRR, the program's own order.
  return static_cast<Color>(GetSysColor(static_cast<int>(c & 0xFF)));
}

GdiText::GdiText() : dc_(CreateCompatibleDC(nullptr)) {}

GdiText::~GdiText() {
  if (dc_) {
    if (dc_font_) SelectObject(dc_, dc_old_font_);
    DeleteDC(dc_);
  }
  scratch_ = DibSurface();
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

HFONT GdiText::FontHandle(const Font& font) {
  const Key key{font.name, font.size, font.bold, font.italic, font.underline, font.strikethrough};
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  const int dpi = Dpi().y;
  LOGFONTW lf = {};
  lf.lfHeight = -static_cast<LONG>(std::lround(font.size * dpi / 72.0));
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic;
  lf.lfUnderline = font.underline;
  lf.lfStrikeOut = font.strikethrough;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  const std::wstring name = Wide(font.name).substr(0, LF_FACESIZE - 1);
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  HFONT handle = CreateFontIndirectW(&lf);
  if (!handle) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_[key] = handle;
  return handle;
}

TextSize GdiText::Measure(const Font& font, std::string_view text) {
  // A repaint measures the same caption several times; fonts live as long as this object, so a
  // size once measured stays right.
  const HFONT handle = FontHandle(font);
  MeasureKey key{handle, std::string(text)};
  if (auto it = measured_.find(key); it != measured_.end()) return it->second;
  const std::wstring w = Wide(text);
  // The measuring DC keeps the last font selected: selecting is a round trip under Wine.
  if (dc_font_ != handle) {
    HGDIOBJ old = SelectObject(dc_, handle);
    if (!dc_font_) dc_old_font_ = old;
    dc_font_ = handle;
  }
  SIZE size = {};
  if (w.empty()) {
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc_, &tm);
    size.cy = tm.tmHeight;
  } else {
    GetTextExtentPoint32W(dc_, w.c_str(), static_cast<int>(w.size()), &size);
  }
  const TextSize result{static_cast<int>(size.cx), static_cast<int>(size.cy)};
  if (measured_.size() >= kMaxMeasured) measured_.clear();
  measured_.emplace(std::move(key), result);
  return result;
}

void GdiText::Draw(Bitmap& target, int x, int y, const Font& font, Color color,
                   std::string_view text) {
  if (text.empty()) return;
  const TextSize size = Measure(font, text);
  // Room for italic overhang beyond the advance width.
  const int slack = size.height / 2 + 2;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + size.width + slack, target.Width());
  const int y1 = std::min(y + size.height, target.Height());
  if (x1 <= x0 || y1 <= y0) return;
  const std::wstring w = Wide(text);
  const COLORREF ink = static_cast<COLORREF>(ResolveColor(color) & 0x00FFFFFF);
  auto text_out = [&](HDC dc, int dx, int dy) {
    // Clipped to the text's box, as it always was; the box is (x0, y0) - (x1, y1) moved by
    // (dx, dy).
    const RECT clip = {x0 + dx, y0 + dy, x1 + dx, y1 + dy};
    HGDIOBJ old_font = SelectObject(dc, FontHandle(font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    ExtTextOutW(dc, x + dx, y + dy, ETO_CLIPPED, &clip, w.c_str(), static_cast<int>(w.size()),
                nullptr);
    GdiFlush();
    SelectObject(dc, old_font);
  };

  // A DIB section (the control's surface) takes the text directly.
  if (HDC dc = DibSurfaceDc(target)) {
    text_out(dc, 0, 0);
    // GDI may leave its own marks in the unused top byte; pixels keep it 0.
    for (int row = y0; row < y1; ++row) {
      uint32_t* p = target.Row(row);
      int i = x0;
#if defined(__SSE2__)
      const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
      for (; i + 4 <= x1; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(p + i);
        _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), mask));
      }
#endif
      for (; i < x1; ++i) p[i] &= 0x00FFFFFF;
    }
    return;
  }

  // Any other pixel buffer: GDI draws into a scratch DIB holding a copy of the area, which then
  // goes back. The scratch DIB is kept and grows as needed.
  const int w_px = x1 - x0, h_px = y1 - y0;
  if (!scratch_.handle || scratch_.pixels().Width() < w_px || scratch_.pixels().Height() < h_px)
    scratch_ = CreateDibSurface(std::max(w_px, scratch_.handle ? scratch_.pixels().Width() : 0),
                                std::max(h_px, scratch_.handle ? scratch_.pixels().Height() : 0));
  HDC dc = scratch_.handle ? DibSurfaceDc(scratch_.pixels()) : nullptr;
  if (!dc) return;
  Bitmap& scratch = scratch_.pixels();
  for (int row = y0; row < y1; ++row)
    std::copy(target.Row(row) + x0, target.Row(row) + x1, scratch.Row(row - y0));
  text_out(dc, -x0, -y0);
  for (int row = y0; row < y1; ++row) {
    const uint32_t* src = scratch.Row(row - y0);
    uint32_t* dst = target.Row(row) + x0;
    for (int i = 0; i < w_px; ++i) dst[i] = src[i] & 0x00FFFFFF;
  }
}

std::string RegistrySettings::Get(const std::string& app, const std::string& section,
                                  const std::string& key, const std::string& fallback) {
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey(app, section).c_str(), 0, KEY_QUERY_VALUE,
                    &hkey) != ERROR_SUCCESS)
    return fallback;
  const std::wstring name = Wide(key);
  std::string result = fallback;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(hkey, name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes <= 1 << 20) {
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(hkey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &got) == ERROR_SUCCESS) {
      // Stored strings need not end in a terminator; the buffer's extra one covers that.
      result = Narrow(std::wstring(buffer.data()));
    }
  }
  RegCloseKey(hkey);
  return result;
}

void RegistrySettings::Save(const std::string& app, const std::string& section,
                            const std::string& key, const std::string& value) {
  HKEY hkey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey(app, section).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &hkey, nullptr) != ERROR_SUCCESS)
    return;
  const std::wstring data = Wide(value);
  RegSetValueExW(hkey, Wide(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(hkey);
}

DibSurface CreateDibSurface(int width, int height) {
  DibSurface surface;
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) return surface;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as Bitmap rows are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!handle || !bits) {
    if (handle) DeleteObject(handle);
    return surface;
  }
  DibRegistry()[static_cast<const uint32_t*>(bits)] = DibRecord{handle, width, height};
  std::shared_ptr<void> owner(handle, [bits](void* h) {
    auto& registry = DibRegistry();
    if (auto it = registry.find(static_cast<const uint32_t*>(bits)); it != registry.end()) {
      if (it->second.dc) {
        SelectObject(it->second.dc, it->second.old_bitmap);
        DeleteDC(it->second.dc);
      }
      registry.erase(it);
    }
    DeleteObject(static_cast<HBITMAP>(h));
  });
  std::fill_n(static_cast<uint32_t*>(bits), static_cast<size_t>(width) * height, 0u);
  surface.view =
      std::make_unique<Bitmap>(width, height, static_cast<uint32_t*>(bits), std::move(owner));
  surface.handle = handle;
  return surface;
}

HDC DibSurfaceDc(const Bitmap& pixels) {
  auto& registry = DibRegistry();
  auto it = registry.find(pixels.Data());
  if (it == registry.end() || it->second.width != pixels.Width() ||
      it->second.height != pixels.Height())
    return nullptr;
  DibRecord& r = it->second;
  if (!r.dc) {
    r.dc = CreateCompatibleDC(nullptr);
    if (!r.dc) return nullptr;
    r.old_bitmap = SelectObject(r.dc, r.handle);
    if (!r.old_bitmap) {
      DeleteDC(r.dc);
      r.dc = nullptr;
    }
  }
  return r.dc;
}

std::string ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ".";
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      const size_t slash = path.find_last_of(L"\\/");
      return Narrow(slash == std::wstring::npos ? L"." : path.substr(0, slash));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string WindowsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT n = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
  std::wstring path =
      n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring(L"C:\\Windows");
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return Narrow(path);
}

}  // namespace qm::win32
