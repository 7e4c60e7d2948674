#include "platform/win32/control_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

namespace qm::win32 {
namespace {

constexpr wchar_t kClassName[] = L"Quillmar.ctlButton";
constexpr UINT_PTR kHoverTimerId = 1;
constexpr UINT kHoverInterval = 50;
// Focus changes reach the control through this posted message, not inside WM_SETFOCUS or
// WM_KILLFOCUS: those arrive in the middle of another window's handling of a click, and the
// control's repaint lets pending events run, which would deliver that click's release before
// the press was finished (a check box would then never see its release).
constexpr UINT kFocusChanged = WM_APP + 1;

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASSW wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window once its object exists
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);
  done = true;
}

int TwipsX() { return Rt().screen ? Rt().screen->TwipsPerPixelX() : 15; }
int TwipsY() { return Rt().screen ? Rt().screen->TwipsPerPixelY() : 15; }

int ShiftState() {
  int shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
  if (GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

struct SystemChange {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

BOOL CALLBACK ForwardToControl(HWND child, LPARAM data) {
  wchar_t name[64] = {};
  if (GetClassNameW(child, name, 64) > 0 && lstrcmpW(name, kClassName) == 0) {
    const auto* change = reinterpret_cast<const SystemChange*>(data);
    SendMessageW(child, change->msg, change->wp, change->lp);
  }
  return TRUE;
}

}  // namespace

void ForwardSystemChange(HWND parent, UINT msg, WPARAM wp, LPARAM lp) {
  SystemChange change{msg, wp, lp};
  EnumChildWindows(parent, &ForwardToControl, reinterpret_cast<LPARAM>(&change));
}

ControlWindow::ControlWindow(HWND parent, int id, std::string display_name, int left, int top,
                             int width_twips, int height_twips, FontRef ambient_font)
    : display_name_(std::move(display_name)),
      ambient_font_(std::move(ambient_font)),
      width_twips_(width_twips),
      height_twips_(height_twips) {
  RegisterOnce();
  ReallocateSurface();
  hwnd_ = CreateWindowExW(
      0, kClassName, Wide(display_name_).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, left, top,
      ScreenPixelsX(width_twips), ScreenPixelsY(height_twips), parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindow::Proc));
  }
}

ControlWindow::~ControlWindow() {
  control_ = nullptr;
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void ControlWindow::ReallocateSurface() {
  const int w = ScreenPixelsX(width_twips_), h = ScreenPixelsY(height_twips_);
  if (surface_.handle && surface_.pixels().Width() == w && surface_.pixels().Height() == h) return;
  surface_ = CreateDibSurface(w, h);
  on_screen_known_ = false;
}

void ControlWindow::SetSize(int width_twips, int height_twips) {
  width_twips_ = width_twips;
  height_twips_ = height_twips;
  ReallocateSurface();
  if (hwnd_) {
    // The resize handling below runs once, also when the pixel size stays the same.
    in_set_size_ = true;
    SetWindowPos(hwnd_, nullptr, 0, 0, ScreenPixelsX(width_twips), ScreenPixelsY(height_twips),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    in_set_size_ = false;
  }
  if (control_) control_->Resized();
}

void ControlWindow::ShownWhole() {
  on_screen_ = Bitmap(surface_.pixels());
  on_screen_known_ = true;
}

bool ControlWindow::ChangedSinceShown(RECT* changed) {
  const Bitmap& now = surface_.pixels();
  const int w = now.Width(), h = now.Height();
  if (!on_screen_known_ || on_screen_.Width() != w || on_screen_.Height() != h) {
    ShownWhole();
    *changed = RECT{0, 0, w, h};
    return w > 0 && h > 0;
  }
  const size_t row_bytes = static_cast<size_t>(w) * sizeof(uint32_t);
  int top = 0, bottom = h;
  while (top < h && std::memcmp(now.Row(top), on_screen_.Row(top), row_bytes) == 0) ++top;
  if (top == h) return false;
  while (bottom > top &&
         std::memcmp(now.Row(bottom - 1), on_screen_.Row(bottom - 1), row_bytes) == 0)
    --bottom;
  int left = w, right = 0;
  for (int y = top; y < bottom; ++y) {
    const uint32_t* a = now.Row(y);
    const uint32_t* b = on_screen_.Row(y);
    int l = 0, r = w;
    while (l < left && a[l] == b[l]) ++l;
    while (r > right && a[r - 1] == b[r - 1]) --r;
    left = std::min(left, l);
    right = std::max(right, r);
    std::copy(a, a + w, on_screen_.Row(y));
  }
  *changed = RECT{left, top, right, bottom};
  return true;
}

void ControlWindow::Refresh() {
  if (!hwnd_) return;
  HDC mem = surface_.handle ? DibSurfaceDc(surface_.pixels()) : nullptr;
  if (!mem || !IsWindowVisible(hwnd_)) {
    on_screen_known_ = false;
    InvalidateRect(hwnd_, nullptr, FALSE);  // painted when it is shown
    return;
  }
  // Copied to the screen now, not at the next idle moment (a click handler may keep the loop
  // busy), and straight away rather than through an invalidation and WM_PAINT. Only what
  // changed since the last copy goes: a repaint that changed nothing copies nothing.
  RECT r;
  if (!ChangedSinceShown(&r)) return;
  if (HDC dc = GetDC(hwnd_)) {
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
    ReleaseDC(hwnd_, dc);
  } else {
    on_screen_known_ = false;
  }
}

void ControlWindow::NotifyShown() {
  if (control_) control_->Shown();
}

void ControlWindow::PropertyChanged(const std::string& name) {
  if (on_property_changed) on_property_changed(name);
}

bool ControlWindow::Enabled() { return hwnd_ ? IsWindowEnabled(hwnd_) != FALSE : true; }

void ControlWindow::SetEnabled(bool enabled) {
  if (hwnd_) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

void ControlWindow::SetHoverTimer(bool enabled) {
  if (!hwnd_) return;
  if (enabled)
    SetTimer(hwnd_, kHoverTimerId, kHoverInterval, nullptr);
  else
    KillTimer(hwnd_, kHoverTimerId);
}

bool ControlWindow::PointerOverOwnWindow() {
  POINT p;
  if (!GetCursorPos(&p)) return false;
  return WindowFromPoint(p) == hwnd_;
}

LRESULT CALLBACK ControlWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<ControlWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

// The control's press handler lets pending events run before it draws the pressed look. A quick
// click (a touchpad tap) has its release queued by then: delivered inside the press handler, it
// would find the control not yet pressed, raise no Click, and leave the button stuck in its
// pressed look. So this control's own mouse messages are delivered in order: whatever arrives
// while a press is being handled waits until that handler returns. Everything else (timers,
// repaints, other windows) still runs inside the press handler's event pass.
void ControlWindow::Mouse(UINT msg, WPARAM wp, LPARAM lp) {
  if (in_press_) {
    held_mouse_.push_back({msg, wp, lp});
    return;
  }
  DeliverMouse(msg, wp, lp);
  while (!in_press_ && !held_mouse_.empty()) {
    const MouseMessage next = held_mouse_.front();
    held_mouse_.pop_front();
    DeliverMouse(next.msg, next.wp, next.lp);
  }
}

void ControlWindow::DeliverMouse(UINT msg, WPARAM wp, LPARAM lp) {
  const float x = static_cast<float>(GET_X_LPARAM(lp) * TwipsX());
  const float y = static_cast<float>(GET_Y_LPARAM(lp) * TwipsY());
  const int shift = ShiftState();
  int held = 0;
  if (wp & MK_LBUTTON) held |= 1;
  if (wp & MK_RBUTTON) held |= 2;
  if (wp & MK_MBUTTON) held |= 4;
  int changed = 0;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      changed = 1;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
      changed = 2;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
      changed = 4;
      break;
  }
  switch (msg) {
    case WM_MOUSEMOVE:
      if (control_) control_->MouseMove(held, shift, x, y);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      // A press takes the focus and keeps the mouse until the release, wherever it happens.
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      SetCapture(hwnd_);
      in_press_ = true;
      if (control_) {
        try {
          control_->MouseDown(changed, shift, x, y);
        } catch (...) {
          in_press_ = false;
          throw;
        }
      }
      in_press_ = false;
      break;
    default:
      if (held == 0 && GetCapture() == hwnd_) ReleaseCapture();
      if (control_) control_->MouseUp(changed, shift, x, y);
      break;
  }
}

LRESULT ControlWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the surface covers every pixel: no flicker
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      // Only what needs repainting, from the surface's own memory DC.
      const RECT& r = ps.rcPaint;
      HDC mem = surface_.handle ? DibSurfaceDc(surface_.pixels()) : nullptr;
      if (mem)
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
      EndPaint(hwnd_, &ps);
      // A paint of the whole control leaves the screen showing the surface as it is (the first
      // paint: the repaint that follows the control's showing then copies nothing). After a
      // part, the next Refresh copies everything.
      const Bitmap& now = surface_.pixels();
      if (mem && r.left <= 0 && r.top <= 0 && r.right >= now.Width() && r.bottom >= now.Height())
        ShownWhole();
      else
        on_screen_known_ = false;
      return 0;
    }
    case WM_GETDLGCODE:
      // Enter (it clicks) and Escape are the control's own keys, not the dialog manager's
      // default and cancel commands, so KeyDown sees them; Tab still moves the focus on.
      return DLGC_WANTARROWS | DLGC_WANTCHARS |
             (lp && reinterpret_cast<MSG*>(lp)->message == WM_KEYDOWN &&
                      (reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN ||
                       reinterpret_cast<MSG*>(lp)->wParam == VK_ESCAPE)
                  ? DLGC_WANTALLKEYS
                  : 0);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (control_) Mouse(msg, wp, lp);
      return 0;
    case WM_CAPTURECHANGED:
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (control_) control_->KeyDown(static_cast<int>(wp), ShiftState());
      return msg == WM_KEYDOWN ? 0 : DefWindowProcW(hwnd_, msg, wp, lp);
    case WM_TIMER:
      if (wp == kHoverTimerId && control_) control_->HoverTimer();
      return 0;
    case WM_SETFOCUS:
      PostMessageW(hwnd_, kFocusChanged, 1, 0);
      return 0;
    case WM_KILLFOCUS:
      PostMessageW(hwnd_, kFocusChanged, 0, 0);
      return 0;
    case kFocusChanged:
      if (control_) {
        if (wp)
          control_->GotFocus();
        else
          control_->LostFocus();
      }
      return 0;
    case WM_SIZE:
      if (!in_set_size_) {
        width_twips_ = LOWORD(lp) * TwipsX();
        height_twips_ = HIWORD(lp) * TwipsY();
        ReallocateSurface();
        if (control_) control_->Resized();
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    // The control paints with system colours and the system's fonts: when they change, it
    // hears of it as a change of its host's ambient properties and repaints.
    case WM_SYSCOLORCHANGE:
      if (control_) control_->AmbientChanged("BackColor");
      return 0;
    case WM_SETTINGCHANGE:
      if (control_) control_->AmbientChanged("Font");
      return 0;
    case WM_THEMECHANGED:
      if (control_) control_->AmbientChanged("Appearance");
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace qm::win32
