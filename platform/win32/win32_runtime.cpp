#include "platform/win32/win32_runtime.h"

#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::win32 {
namespace {

HWND g_dialog_window = nullptr;

// 1440 twips per inch over the screen's dots per inch, as the form runtime computes it.
int TwipsPerPixel(int caps) {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, caps) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? 1440 / dpi : 15;
}

std::wstring SettingsKey(const std::string& app, const std::string& section) {
  return L"Software\\" + Wide(app) + L"\\" + Wide(section);
}

}  // namespace

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "Error " + std::to_string(code);
  return Narrow(text);
}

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

uint32_t Win32Clock::Milliseconds() { return timeGetTime(); }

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

int Win32Screen::TwipsPerPixelX() { return TwipsPerPixel(LOGPIXELSX); }
int Win32Screen::TwipsPerPixelY() { return TwipsPerPixel(LOGPIXELSY); }

Color Win32SystemColors::Resolve(Color c) {
  if (!IsSystemColor(c)) return c;
  // COLORREF is 0x00BBGGRR, the program's own order.
  return static_cast<Color>(GetSysColor(static_cast<int>(c & 0xFF)));
}

GdiText::GdiText() : dc_(CreateCompatibleDC(nullptr)) {}

GdiText::~GdiText() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  if (dc_) DeleteDC(dc_);
}

HFONT GdiText::FontHandle(const Font& font) {
  const Key key{font.name, font.size, font.bold, font.italic, font.underline, font.strikethrough};
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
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
  const std::wstring w = Wide(text);
  HGDIOBJ old = SelectObject(dc_, FontHandle(font));
  SIZE size = {};
  if (w.empty()) {
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc_, &tm);
    size.cy = tm.tmHeight;
  } else {
    GetTextExtentPoint32W(dc_, w.c_str(), static_cast<int>(w.size()), &size);
  }
  SelectObject(dc_, old);
  return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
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
  // GDI draws into a scratch DIB holding a copy of the area, which then goes back: the target
  // may be any pixel buffer, not only a DIB section.
  DibSurface scratch = CreateDibSurface(x1 - x0, y1 - y0);
  if (!scratch.handle) return;
  for (int row = y0; row < y1; ++row)
    std::copy(target.Row(row) + x0, target.Row(row) + x1, scratch.pixels().Row(row - y0));
  HGDIOBJ old_bitmap = SelectObject(dc_, scratch.handle);
  HGDIOBJ old_font = SelectObject(dc_, FontHandle(font));
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, static_cast<COLORREF>(ResolveColor(color) & 0x00FFFFFF));
  const std::wstring w = Wide(text);
  TextOutW(dc_, x - x0, y - y0, w.c_str(), static_cast<int>(w.size()));
  GdiFlush();
  SelectObject(dc_, old_font);
  SelectObject(dc_, old_bitmap);
  for (int row = y0; row < y1; ++row) {
    const uint32_t* src = scratch.pixels().Row(row - y0);
    uint32_t* dst = target.Row(row) + x0;
    // GDI may leave its own marks in the unused top byte; pixels keep it 0.
    for (int i = 0; i < x1 - x0; ++i) dst[i] = src[i] & 0x00FFFFFF;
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
  std::shared_ptr<void> owner(handle, [](void* h) { DeleteObject(static_cast<HBITMAP>(h)); });
  std::fill_n(static_cast<uint32_t*>(bits), static_cast<size_t>(width) * height, 0u);
  surface.view =
      std::make_unique<Bitmap>(width, height, static_cast<uint32_t*>(bits), std::move(owner));
  surface.handle = handle;
  return surface;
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
