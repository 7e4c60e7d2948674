/*
 * Builds the chooser page from Win32 windows: a page window with labels, a path edit box and a
 * file list box, plus a preview viewport holding a hand-painted content window and a scroll bar.
 * The page object drives the display through StylesView. SetView attaches this object, and
 * Invalidate copies the named part of the page's state into the matching controls. Messages flow
 * the other way: static window procedures recover the object from GWLP_USERDATA and pass list
 * selections, timer ticks, key releases, scroll moves and mouse events to the page's handlers
 * inside Guarded. The destructor detaches the view and clears those user-data pointers before
 * destroying the windows.
 */
#include "tools/designer/styles_page_window.h"

// clang-format off
#include "platform/win32/win32_base.h"
#include <commctrl.h>
// clang-format on
#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <new>

#include "platform/runtime.h"

namespace qm::designer {
using win32::Narrow;
using win32::Wide;
namespace {

constexpr wchar_t kPageClass[] = L"QmStylesPage";
constexpr wchar_t kViewportClass[] = L"QmStylesViewport";
constexpr wchar_t kContentClass[] = L"QmStylesContent";
constexpr int kText1Id = 101, kFile1Id = 102, kScrollId = 103;
constexpr UINT_PTR kTimerId = 1;

// Layout constants are in twips, at 15 twips per pixel; integer division truncates, so 100 twips
// gives 6 px, and Twips(6) gives back 90, not 100.
int Px(int twips) { return twips / 15; }
int Twips(int px) { return px * 15; }

template <class T>
T* Self(HWND hwnd, UINT msg, LPARAM lp) {
  // WM_NCCREATE carries the CREATESTRUCT whose lpCreateParams is the `this` passed to
  // CreateWindowExW. Messages that arrive before it find no pointer and return null, so the
  // callers fall back to DefWindowProcW.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return self;
  }
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Only the low 24 bits of the resolved color are kept, so the top byte never reaches GDI.
COLORREF Ref(Color c) { return static_cast<COLORREF>(ResolveColor(c) & 0x00FFFFFF); }

// Handlers of the page let nothing escape into the window procedure.
template <class F>
void Guarded(F&& f) {
  // Only std::bad_alloc and std::exception are caught. When Rt().dialogs is null, the error is
  // swallowed without any message.
  try {
    f();
  } catch (const std::bad_alloc&) {
    if (Rt().dialogs)
      Rt().dialogs->MessageBox("Out of memory: the last action was not completed.", Rt().app_title,
                               MessageIcon::kCritical);
  } catch (const std::exception& e) {
    if (Rt().dialogs) Rt().dialogs->MessageBox(e.what(), Rt().app_title, MessageIcon::kCritical);
  }
}

}  // namespace

StylesPageWindow::StylesPageWindow(HWND parent, int x, int y, ShtStyles& page) : page_(page) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  static bool registered = false;
  // The static flag registers the three classes once per process. They share the instance and
  // cursor; the content class gets no background brush because its painting covers the whole
  // client area.
  if (!registered) {
    registered = true;
    WNDCLASSW wc = {};
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpfnWndProc = PageProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPageClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = ViewportProc;
    wc.lpszClassName = kViewportClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = ContentProc;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kContentClass;
    RegisterClassW(&wc);
  }
  // The brush is made once from the page's back color. It paints both the label backgrounds and
  // the preview background.
  back_brush_ = CreateSolidBrush(Ref(page_.BackColor()));
  LOGFONTW lf = {};
  // 825 * 96 / 7200 = 11, so lfHeight is -11; a negative height asks for an 11-pixel character
  // height.
  lf.lfHeight = -MulDiv(825, 96, 7200);  // Tahoma 8.25 at 96 dpi
  lf.lfCharSet = DEFAULT_CHARSET;
  wcscpy(lf.lfFaceName, L"Tahoma");
  font_ = CreateFontIndirectW(&lf);

  using L = StylesLayout;
  // Passing `this` lets Self store it at WM_NCCREATE. WS_EX_CONTROLPARENT lets dialog keyboard
  // navigation reach the page's children.
  page_hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_VISIBLE, x, y,
                               Px(L::kPageWidth), Px(L::kPageHeight), parent, nullptr, inst, this);
  // Every child gets its twips rectangle converted by Px and receives the Tahoma font.
  auto child = [&](const wchar_t* cls, const std::string& text, DWORD style, DWORD ex, int left,
                   int top, int width, int height, int id, HWND parent_hwnd, void* param) {
    HWND h = CreateWindowExW(ex, cls, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, Px(left),
                             Px(top), Px(width), Px(height), parent_hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, param);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return h;
  };
  child(L"STATIC", kPathLabel, 0, 0, L::kLabel2Left, L::kLabel2Top, L::kLabel2Width,
        L::kLabel2Height, 0, page_hwnd_, nullptr);
  text1_ =
      child(L"EDIT", page_.PathText(), WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L::kText1Left,
            L::kText1Top, L::kText1Width, L::kText1Height, kText1Id, page_hwnd_, nullptr);
  // The path box's own window procedure, with the key releases seen first: a classic subclass,
  // which needs nothing from comctl32.
  SetWindowLongPtrW(text1_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The user data is set before the procedure is swapped, so EditProc finds the object from its
  // very first message.
  edit_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(text1_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  child(L"STATIC", kTypeLabel, 0, 0, L::kLabel1Left, L::kLabel1Top, L::kLabel1Width,
        L::kLabel1Height, 0, page_hwnd_, nullptr);
  file1_ = child(L"LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                 WS_EX_CLIENTEDGE, L::kFile1Left, L::kFile1Top, L::kFile1Width, L::kFile1Height,
                 kFile1Id, page_hwnd_, nullptr);
  child(L"STATIC", kPreviewLabel, 0, 0, L::kLabel6Left, L::kLabel6Top, L::kLabel6Width,
        L::kLabel6Height, 0, page_hwnd_, nullptr);
  // WS_CLIPCHILDREN keeps the viewport's own painting off the content window and the scroll bar.
  // Because the scroll bar is the viewport's child, its WM_VSCROLL goes to Viewport.
  viewport_ = child(kViewportClass, "", WS_CLIPCHILDREN, 0, L::kViewLeft, L::kViewTop,
                    L::kViewWidth, L::kViewHeight, 0, page_hwnd_, this);
  content_ =
      child(kContentClass, "", 0, 0, 0, 0, L::kContentWidth, L::kContentHeight, 0, viewport_, this);
  vscroll_ = child(L"SCROLLBAR", "", SBS_VERT, 0, L::kScrollLeft, L::kScrollTop, L::kScrollWidth,
                   L::kScrollHeight, kScrollId, viewport_, nullptr);

  // The view is attached before the initial Invalidate and initialization, so the page can call
  // back into Invalidate while it initializes.
  page_.SetView(this);
  Invalidate(ViewPart::kScroll);
  Guarded([&] { page_.PropertyPage_Initialize(); });
  // The timer starts only after initialization; Page kills it once the page reports the timer
  // disabled.
  SetTimer(page_hwnd_, kTimerId, StylesLayout::kTimerInterval, nullptr);
}

StylesPageWindow::~StylesPageWindow() {
  // Detaching comes first, so the page makes no calls into this object while it is torn down.
  page_.SetView(nullptr);
  if (text1_ && edit_proc_) {
    SetWindowLongPtrW(text1_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc_));
    SetWindowLongPtrW(text1_, GWLP_USERDATA, 0);
  }
  if (page_hwnd_) {
    KillTimer(page_hwnd_, kTimerId);
    // With the user data cleared, messages sent during DestroyWindow fall through to
    // DefWindowProcW instead of reaching this object.
    SetWindowLongPtrW(page_hwnd_, GWLP_USERDATA, 0);
    SetWindowLongPtrW(viewport_, GWLP_USERDATA, 0);
    SetWindowLongPtrW(content_, GWLP_USERDATA, 0);
    DestroyWindow(page_hwnd_);
  }
  // The font and brush are deleted only after the controls using them are gone.
  if (font_) DeleteObject(font_);
  if (back_brush_) DeleteObject(back_brush_);
}

void StylesPageWindow::Invalidate(ViewPart part) {
  switch (part) {
    case ViewPart::kCaption:
      if (on_caption) on_caption(page_.Caption());
      break;
    case ViewPart::kPathText:
      SetWindowTextW(text1_, Wide(page_.PathText()).c_str());
      break;
    case ViewPart::kFileList:
      // The list box is cleared and refilled only when the names differ from the cached copy.
      if (shown_files_ != page_.Files()) {
        shown_files_ = page_.Files();
        SendMessageW(file1_, LB_RESETCONTENT, 0, 0);
        for (const std::string& name : shown_files_) {
          SendMessageW(file1_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
        }
      }
      // LBN_SELCHANGE is not sent for LB_SETCURSEL, so this programmatic selection does not loop
      // back into File1_UserSelect.
      SendMessageW(file1_, LB_SETCURSEL, static_cast<WPARAM>(page_.ListIndex()), 0);
      EnableWindow(file1_, page_.FileListEnabled());
      break;
    case ViewPart::kPreview:
      // SW_SHOWNA shows the viewport without activating it.
      ShowWindow(viewport_, page_.ViewportVisible() ? SW_SHOWNA : SW_HIDE);
      InvalidateRect(content_, nullptr, FALSE);
      break;
    case ViewPart::kScroll: {
      SCROLLINFO si = {};
      si.cbSize = sizeof(si);
      // SIF_DISABLENOSCROLL keeps the bar visible but disabled when there is nothing to scroll.
      si.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
      si.nMin = 0;
      si.nMax = page_.ScrollMax();
      si.nPos = page_.ScrollValue();
      SetScrollInfo(vscroll_, SB_CTL, &si, TRUE);
      EnableWindow(vscroll_, page_.ScrollMax() > 0);
      // Scrolling works by moving the content window inside the viewport to the page's content
      // top, converted from twips to pixels.
      MoveWindow(content_, 0, Px(page_.ContentTop()), Px(StylesLayout::kContentWidth),
                 Px(page_.ContentHeight()), TRUE);
      break;
    }
  }
  if (on_changed) on_changed();
}

void StylesPageWindow::FocusFileList() { SetFocus(file1_); }

LRESULT CALLBACK StylesPageWindow::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = Self<StylesPageWindow>(hwnd, msg, lp);
  // WM_NCCREATE goes to DefWindowProcW so window creation continues.
  if (!self || msg == WM_NCCREATE) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Page(msg, wp, lp);
}

LRESULT StylesPageWindow::Page(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == kFile1Id && HIWORD(wp) == LBN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(file1_, LB_GETCURSEL, 0, 0));
        Guarded([&] { page_.File1_UserSelect(index); });
        return 0;
      }
      break;
    case WM_TIMER:
      if (wp == kTimerId) {
        Guarded([&] { page_.Timer1_Timer(); });
        // After each tick the timer stays alive only while the page keeps it enabled.
        if (!page_.TimerEnabled()) KillTimer(page_hwnd_, kTimerId);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // Labels draw their text transparently over the page's back brush.
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<LRESULT>(back_brush_);
  }
  return DefWindowProcW(page_hwnd_, msg, wp, lp);
}

LRESULT CALLBACK StylesPageWindow::EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<StylesPageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  // The original edit procedure runs first, so the text read on WM_KEYUP already includes the
  // effect of the key.
  LRESULT r = CallWindowProcW(self->edit_proc_, hwnd, msg, wp, lp);
  if (msg == WM_KEYUP) {
    const int length = GetWindowTextLengthW(hwnd);
    // The buffer leaves room for the terminator that GetWindowTextW writes; the resize then drops
    // it.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    Guarded([&] { self->page_.Text1_KeyUp(Narrow(text)); });
  }
  return r;
}

LRESULT CALLBACK StylesPageWindow::ViewportProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = Self<StylesPageWindow>(hwnd, msg, lp);
  if (!self || msg == WM_NCCREATE) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Viewport(msg, wp, lp);
}

LRESULT StylesPageWindow::Viewport(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_VSCROLL) {
    // The new position starts from the page's value, not from the scroll bar's.
    int value = page_.ScrollValue();
    switch (LOWORD(wp)) {
      case SB_LINEUP:
        value -= StylesLayout::kSmallChange;
        break;
      case SB_LINEDOWN:
        value += StylesLayout::kSmallChange;
        break;
      case SB_PAGEUP:
        value -= StylesLayout::kLargeChange;
        break;
      case SB_PAGEDOWN:
        value += StylesLayout::kLargeChange;
        break;
      case SB_TOP:
        value = 0;
        break;
      case SB_BOTTOM:
        value = page_.ScrollMax();
        break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        SCROLLINFO si = {};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(vscroll_, SB_CTL, &si);
        // nTrackPos gives the full 32-bit drag position, while HIWORD(wp) holds only 16 bits.
        value = si.nTrackPos;
        break;
      }
      default:
        // Other codes, such as SB_ENDSCROLL, change nothing.
        return 0;
    }
    // The max with 0 keeps the range valid when ScrollMax is negative: a maximum of -1 gives the
    // range [0, 0]. A press of SB_LINEUP at 0 therefore clamps back to 0.
    value = std::clamp(value, 0, std::max(page_.ScrollMax(), 0));
    // The page is told only of a real change, so scrolling past either end calls nothing.
    if (value != page_.ScrollValue()) Guarded([&] { page_.VScroll1_Change(value); });
    return 0;
  }
  return DefWindowProcW(viewport_, msg, wp, lp);
}

LRESULT CALLBACK StylesPageWindow::ContentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = Self<StylesPageWindow>(hwnd, msg, lp);
  if (!self || msg == WM_NCCREATE) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Content(msg, wp, lp);
}

LRESULT StylesPageWindow::Content(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Background erasing is skipped because PaintContent covers the whole client area from a
      // memory bitmap, which avoids flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(content_, &ps);
      PaintContent(dc);
      EndPaint(content_, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
      // GET_X_LPARAM keeps the sign, so captured moves left of or above the content arrive as
      // negative coordinates.
      Mouse(msg, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
  }
  return DefWindowProcW(content_, msg, wp, lp);
}

bool StylesPageWindow::HitBox(int x, int y, BoxArray* array, int* index) const {
  // The pixel point is converted to twips to match the box coordinates. Each box's right and
  // bottom edges are exclusive.
  const int tx = Twips(x), ty = Twips(y);
  uint64_t best = 0;
  bool found = false;
  for (int k = 0; k < page_.ItemCount(); ++k) {
    for (BoxArray a : {BoxArray::kState1, BoxArray::kState2, BoxArray::kState3}) {
      const PreviewBox& b = page_.Box(a, k);
      if (!b.visible || tx < b.left || ty < b.top || tx >= b.left + b.width ||
          ty >= b.top + b.height)
        continue;
      // The highest z wins. On equal z, the strict comparison keeps the first match, so State1 at
      // k=0 beats State2 at k=1 when both have z 4.
      if (!found || b.z > best) {
        best = b.z;
        *array = a;
        *index = k;
        found = true;
      }
    }
  }
  return found;
}

void StylesPageWindow::Mouse(UINT msg, int x, int y) {
  BoxArray array;
  int index;
  const bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  const bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
  // A box that got the press gets the release and the moves until then, as captured.
  if (captured_) {
    array = captured_array_;
    index = captured_index_;
  } else if (!HitBox(x, y, &array, &index)) {
    return;
  }
  Guarded([&] {
    if (down) {
      captured_ = true;
      captured_array_ = array;
      captured_index_ = index;
      SetCapture(content_);
      // The button code is 1 for left, 2 for right and 4 for middle.
      const int button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 4;
      page_.State_MouseDown(array, index, button);
    } else if (up) {
      captured_ = false;
      ReleaseCapture();
      page_.State_MouseUp(array, index);
    } else {
      page_.State_MouseMove(array, index);
    }
  });
}

void StylesPageWindow::PaintContent(HDC dc) {
  RECT rc;
  GetClientRect(content_, &rc);
  HDC mem = CreateCompatibleDC(dc);
  // The bitmap is at least 1 x 1 pixel, so an empty client area still yields a valid bitmap.
  HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<int>(rc.right, 1), std::max<int>(rc.bottom, 1));
  HGDIOBJ old = SelectObject(mem, bmp);
  FillRect(mem, &rc, back_brush_);

  struct Item {
    uint64_t z;
    const PreviewBox* box;
  };
  std::vector<Item> items;
  for (int k = 0; k < page_.ItemCount(); ++k) {
    for (BoxArray a : {BoxArray::kState1, BoxArray::kState2, BoxArray::kState3}) {
      const PreviewBox& b = page_.Box(a, k);
      if (b.visible) items.push_back({b.z, &b});
    }
  }
  // Ascending z paints higher boxes last, on top, matching the order HitBox uses.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.z < b.z; });
  for (const Item& item : items) {
    const PreviewBox& b = *item.box;
    RECT r = {Px(b.left), Px(b.top), Px(b.left + b.width), Px(b.top + b.height)};
    HBRUSH brush = CreateSolidBrush(Ref(b.back_color));
    FillRect(mem, &r, brush);
    DeleteObject(brush);
    if (!b.picture || !b.picture->GetBitmap()) continue;
    const Bitmap& pixels = *b.picture->GetBitmap();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = pixels.Width();
    // A negative height makes the DIB top-down, so the first row of pixels is the picture's top
    // row.
    info.bmiHeader.biHeight = -pixels.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The picture is clipped to the box and drawn at its top-left without scaling, since the
    // source and destination sizes are equal.
    const int w = std::min<int>(pixels.Width(), r.right - r.left);
    const int h = std::min<int>(pixels.Height(), r.bottom - r.top);
    StretchDIBits(mem, r.left, r.top, w, h, 0, 0, w, h, pixels.Data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
  }
  // The finished frame reaches the screen in a single copy.
  BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

}  // namespace qm::designer
