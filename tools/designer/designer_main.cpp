// QuillmarDesigner: a small form designer that hosts the chooser page for real. It opens a form
// data file (by default the main window's), shows the form's controls at their places, lets
// the user select ctlButtons (click; Ctrl+click adds or removes one), opens "Property Pages"
// with the "General" page for the selection, where a click on a preview restyles the selected
// buttons at once, and saves the form data back.
//
//   QuillmarDesigner.exe [form-data-file] [--report FILE]
//
// --report writes the page's and the selection's state to FILE whenever it changes, for
// scripts that drive the designer.
// clang-format off
#include "platform/win32/win32_base.h"
#include <commctrl.h>
#include <shellapi.h>
// clang-format on
#include <windowsx.h>

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "button/ctl_button.h"
#include "button/form_data.h"
#include "chooser/sht_styles.h"
#include "platform/std_files.h"
#include "platform/win32/control_window.h"
#include "platform/win32/dll_safety.h"
#include "platform/win32/win32_runtime.h"
#include "tools/designer/designer_form.h"
#include "tools/designer/styles_page_window.h"

#ifndef QM_DEFAULT_FORM
// The default form data path, relative to the current directory, used when no other argument names
// a file.
#define QM_DEFAULT_FORM "frmindex.frm"
#endif

namespace qm::designer {
using win32::Narrow;
using win32::Wide;
namespace {

constexpr wchar_t kMainClass[] = L"QmDesigner";
constexpr wchar_t kPanelClass[] = L"QmDesignerForm";
constexpr wchar_t kPagesClass[] = L"QmPropertyPages";
// Command ids of the push buttons: the first two sit on the main window, the last three on the
// property pages dialog.
constexpr int kPagesId = 1, kSaveId = 2, kOkId = 3, kCancelId = 4, kApplyId = 5;
// Height in pixels of the strip holding the main window's push buttons; the form panel starts
// below it.
constexpr int kPanelTop = 36;

class Designer;

// One ctlButton of the form, live in a child window. At design time its mouse input selects
// it instead of pressing it.
struct DesignedButton : win32::HostedControl {
  Designer* designer = nullptr;
  // Points into the designer's form_.controls, so that vector must not grow or shrink while
  // buttons exist.
  StoredControl* stored = nullptr;
  // Members are destroyed in reverse order, so the ctlButton goes before the window it draws in.
  std::unique_ptr<win32::ControlWindow> window;
  std::unique_ptr<ctlButton> button;
  bool selected = false;

  // Only a press does anything at design time; the other input handlers are empty, so the button
  // is never pressed.
  void MouseDown(int, int shift, float, float) override;
  void MouseMove(int, int, float, float) override {}
  void MouseUp(int, int, float, float) override {}
  void KeyDown(int, int) override {}
  void HoverTimer() override {}
  void GotFocus() override {}
  void LostFocus() override {}
  void Shown() override { button->Show(); }
  void Resized() override { button->Resize(); }
  void AmbientChanged(const std::string& property) override { button->AmbientChanged(property); }
};

// Owns the form data, one DesignedButton per runnable ctlButton and the property pages dialog.
// Window procedures reach the one instance through g_designer.
class Designer {
 public:
  Designer(std::string path, std::string report)
      : path_(std::move(path)), report_(std::move(report)) {}

  bool Open();
  void Select(DesignedButton* target, bool toggle);
  void OpenPropertyPages();
  void ClosePropertyPages();
  // False when the form data could not be written (the user has been told why).
  bool Save();
  void Report();
  HWND main() const { return main_; }

  static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK PagesProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Main(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT Panel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT Pages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  void UpdateTitle();
  void PaintPanel(HDC dc);

  std::string path_;
  std::string report_;
  FormData form_;
  std::vector<std::unique_ptr<DesignedButton>> buttons_;
  // Set by any property change of a hosted button and cleared only by a successful save; the title
  // shows it as a trailing "*".
  bool modified_ = false;
  // True only when no form data file existed: the buttons are then initialised fresh instead of
  // read from their bags.
  bool new_controls_ = false;
  HWND main_ = nullptr;
  HWND panel_ = nullptr;
  HFONT font_ = nullptr;

  // The open property pages dialog.
  HWND pages_ = nullptr;
  HWND tab_ = nullptr;
  // page_window_ draws page_, so ClosePropertyPages drops the window first.
  std::unique_ptr<ShtStyles> page_;
  std::unique_ptr<StylesPageWindow> page_window_;
};

// Set in wWinMain before Open and cleared after the message loop; the window procedures check it.
Designer* g_designer = nullptr;

void DesignedButton::MouseDown(int, int shift, float, float) {
  // Shift bit value 2 (Ctrl) toggles this button alone; a plain click makes it the only selected
  // one.
  designer->Select(this, (shift & 2) != 0);
}

void Message(const std::string& text) {
  // Every message of the designer uses this title and an exclamation icon.
  Rt().dialogs->MessageBox(text, "Quillmar Designer", MessageIcon::kExclamation);
}

// Runs a window's handling so that nothing escapes into Windows' own code: an allocation that
// fails (a 32-bit process runs out of address space early) or any other error is reported
// and the designer goes on.
template <class F>
LRESULT Guarded(F&& handle) {
  try {
    // On a caught error the result is 0: a window procedure reports the message as handled, and in
    // wWinMain it counts as a failed Open.
    return handle();
  } catch (const std::bad_alloc&) {
    Message("Out of memory: the last action was not completed.");
  } catch (const std::exception& e) {
    Message(std::string("The last action was not completed: ") + e.what());
  }
  return 0;
}

// The property pages' tab control comes from comctl32, which is not among the DLLs Windows
// always takes from System32: it is loaded from there by its full path instead of imported.
void LoadCommonControls() {
  // When comctl32 cannot be loaded, init stays null and the common controls are simply not
  // initialised.
  HMODULE comctl = win32::LoadSystem32Library(L"comctl32.dll");
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<InitFn>(
      reinterpret_cast<void*>(comctl ? GetProcAddress(comctl, "InitCommonControlsEx") : nullptr));
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  if (init) init(&icc);
}

bool Designer::Open() {
  std::string error;
  std::optional<std::vector<uint8_t>> bytes;
  // A missing file is no error; only a file that exists but cannot be read stops Open.
  if (Rt().files->IsFile(path_)) {
    bytes = Rt().files->ReadAll(path_, &error);
    if (!bytes) {
      Message("Cannot open the form data file:\r\n" + error);
      return false;
    }
  }
  FormDataReadResult read;
  if (bytes) {
    // The view borrows bytes, which outlives the call.
    read =
        ReadFormData(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  } else {
    // No stored data yet: the main window's button as a new instance, at its place.
    StoredControl button;
    // Twips at 15 per pixel: left 312, top 280, 177 by 25 pixels.
    button.class_name = ctlButton::kClassName;
    button.name = "cmd_recuperar";
    button.left = 4680;
    button.top = 4200;
    button.width = 2655;
    button.height = 375;
    read.form.controls.push_back(button);
    new_controls_ = true;
  }
  if (!read.problems.empty()) {
    std::string text =
        "The form data file has lines that were not understood; they are left "
        "out and will be lost if you save:\r\n";
    // At most ten problems are listed; the rest are left out of the form just the same.
    for (size_t i = 0; i < read.problems.size() && i < 10; ++i) {
      text += "line " + std::to_string(read.problems[i].line) + ": " + read.problems[i].message +
              "\r\n";
    }
    Message(text);
  }
  // form_ is filled before any DesignedButton takes a pointer into its controls, and Open adds no
  // controls afterwards.
  form_ = std::move(read.form);

  HINSTANCE inst = GetModuleHandleW(nullptr);
  int width = 400, height = 200;
  // The client area is at least 400 by 200 and grows to the farthest control edge plus 16 pixels;
  // the default button gives (4680 + 2655) / 15 + 16 = 505 by (4200 + 375) / 15 + 16 = 321.
  for (const StoredControl& c : form_.controls) {
    width = std::max(width, (c.left + c.width) / 15 + 16);
    height = std::max(height, (c.top + c.height) / 15 + 16);
  }
  // The strip of push buttons is added above the panel, and AdjustWindowRect turns the client size
  // into the outer window size.
  RECT r = {0, 0, width, height + kPanelTop};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  AdjustWindowRect(&r, style, FALSE);
  main_ = CreateWindowExW(0, kMainClass, L"Quillmar Designer", style, 0, 0, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, inst, nullptr);
  LOGFONTW lf = {};
  // A negative height asks for a character height of 11 logical units rather than a cell height.
  lf.lfHeight = -11;
  lf.lfCharSet = DEFAULT_CHARSET;
  wcscpy(lf.lfFaceName, L"Tahoma");
  font_ = CreateFontIndirectW(&lf);
  auto button = [&](const wchar_t* text, int id, int x) {
    HWND h =
        CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, 6, 110, 24,
                        main_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  };
  button(L"Property Pages", kPagesId, 6);
  button(L"Save", kSaveId, 122);
  // WS_CLIPCHILDREN keeps the panel's frames from painting over the button windows.
  panel_ = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                           kPanelTop, width, height, main_, nullptr, inst, nullptr);

  // Child ids start at 100, clear of the command ids.
  int id = 100;
  std::string too_large;
  for (StoredControl& c : form_.controls) {
    if (c.class_name != ctlButton::kClassName) continue;
    // A control that is too large stays in form_ untouched: PaintPanel draws it as a frame, and
    // Save writes its section back as it was read.
    if (!CanRun(c)) {
      too_large += "\r\n" + c.name + ": " + std::to_string(c.width) + " x " +
                   std::to_string(c.height) + " twips";
      continue;
    }
    auto b = std::make_unique<DesignedButton>();
    b->designer = this;
    b->stored = &c;
    // The position is converted to pixels, while the width and height are passed as stored.
    b->window = std::make_unique<win32::ControlWindow>(
        panel_, id++, c.name, c.left / 15, c.top / 15, c.width, c.height, MakeFont("Tahoma", 8.25));
    b->button = std::make_unique<ctlButton>(*b->window);
    // Every property change marks the form modified, updates the title and rewrites the report.
    b->window->on_property_changed = [this](const std::string&) {
      modified_ = true;
      UpdateTitle();
      Report();
    };
    b->window->Attach(b.get());
    // When this is true, the only button is the default one built above.
    if (new_controls_) {
      b->button->InitProperties();
    } else {
      b->button->ReadProperties(c.bag);
    }
    buttons_.push_back(std::move(b));
  }
  UpdateTitle();
  ShowWindow(main_, SW_SHOW);
  UpdateWindow(main_);
  // The buttons hear they are shown only once the main window is visible.
  for (auto& b : buttons_) b->window->NotifyShown();
  Report();
  // The list of oversized controls is shown after the window, so the form is already on screen.
  if (!too_large.empty()) {
    Message("These buttons are too large to show; they are kept in the form data as they are:" +
            too_large);
  }
  return true;
}

void Designer::UpdateTitle() {
  const std::string title = "Quillmar Designer - " + path_ + (modified_ ? " *" : "");
  SetWindowTextW(main_, Wide(title).c_str());
}

void Designer::Select(DesignedButton* target, bool toggle) {
  if (toggle) {
    // A Ctrl+click changes only the target, so any number of buttons can be selected.
    target->selected = !target->selected;
  } else {
    for (auto& b : buttons_) b->selected = b.get() == target;
  }
  // The selection marks are painted by the panel, so it is redrawn in full.
  InvalidateRect(panel_, nullptr, TRUE);
  Report();
}

void Designer::PaintPanel(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = SelectObject(dc, font_);
  // Controls this designer cannot run are shown as named frames.
  for (const StoredControl& c : form_.controls) {
    if (c.class_name == ctlButton::kClassName && CanRun(c)) continue;
    // Stored twips become panel pixels, truncated, exactly as the buttons are placed.
    RECT r = {c.left / 15, c.top / 15, (c.left + c.width) / 15, (c.top + c.height) / 15};
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    const std::wstring name = Wide(c.name);
    DrawTextW(dc, name.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT);
  }
  SelectObject(dc, old_font);
  HBRUSH mark = CreateSolidBrush(RGB(0, 0, 128));
  for (auto& b : buttons_) {
    if (!b->selected) continue;
    RECT r;
    GetWindowRect(b->window->hwnd(), &r);
    // GetWindowRect gives screen coordinates; mapping both corners turns them into panel client
    // coordinates.
    MapWindowPoints(nullptr, panel_, reinterpret_cast<POINT*>(&r), 2);
    // Frames 3 and then 2 pixels outside the button make a two-pixel navy mark.
    InflateRect(&r, 3, 3);
    FrameRect(dc, &r, mark);
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, mark);
  }
  DeleteObject(mark);
}

void Designer::OpenPropertyPages() {
  // Only one dialog exists at a time; another request brings it forward.
  if (pages_) {
    SetForegroundWindow(pages_);
    return;
  }
  HINSTANCE inst = GetModuleHandleW(nullptr);
  // The page's size in twips becomes pixels; the client adds 12-pixel margins, the tab strip and a
  // 36-pixel row for the push buttons.
  const int page_w = StylesLayout::kPageWidth / 15, page_h = StylesLayout::kPageHeight / 15;
  const int tab_h = 26;
  const int client_w = page_w + 24, client_h = page_h + tab_h + 24 + 36;
  RECT r = {0, 0, client_w, client_h};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRect(&r, style, FALSE);
  RECT main_rect;
  GetWindowRect(main_, &main_rect);
  // The dialog sits 8 pixels right of the main window, at the top of the screen.
  pages_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPagesClass, L"Property Pages", style,
                           main_rect.right + 8, 0, r.right - r.left, r.bottom - r.top, main_,
                           nullptr, inst, nullptr);
  tab_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 6, 6,
                         client_w - 12, page_h + tab_h + 12, pages_, nullptr, inst, nullptr);
  SendMessageW(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  std::wstring general = Wide(kPageCaption);
  item.pszText = general.data();
  SendMessageW(tab_, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  auto button = [&](const wchar_t* text, int id, int x, bool enabled) {
    HWND h = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x,
                             client_h - 32, 80, 24, pages_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    EnableWindow(h, enabled);
  };
  // Three 80-pixel buttons, 86 pixels apart, right-aligned at the bottom.
  button(L"OK", kOkId, client_w - 258, true);
  button(L"Cancel", kCancelId, client_w - 172, true);
  // The page applies a style the moment a preview is clicked; there is nothing left to apply.
  button(L"Apply", kApplyId, client_w - 86, false);

  // The selection is taken once, here; the main window is disabled while the dialog is open, so it
  // cannot change until the dialog closes.
  page_ = std::make_unique<ShtStyles>();
  std::vector<Dispatchable*> selection;
  for (auto& b : buttons_) {
    if (b->selected) selection.push_back(b->button.get());
  }
  page_->SetSelectedControls(selection);
  // The page window sits inside the tab control, below its strip.
  page_window_ = std::make_unique<StylesPageWindow>(pages_, 12, 6 + tab_h + 4, *page_);
  page_window_->on_caption = [this](const std::string& caption) {
    std::wstring text = Wide(caption);
    TCITEMW it = {};
    it.mask = TCIF_TEXT;
    it.pszText = text.data();
    SendMessageW(tab_, TCM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  };
  page_window_->on_changed = [this] { Report(); };
  // The tab text starts as the page's current caption; later captions arrive through on_caption.
  page_window_->on_caption(page_->Caption());
  // The page window is raised above the tab control, its sibling created earlier.
  SetWindowPos(page_window_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Disabling the main window makes the dialog behave as modal until ClosePropertyPages enables it
  // again.
  EnableWindow(main_, FALSE);
  ShowWindow(pages_, SW_SHOW);
  Report();
}

void Designer::ClosePropertyPages() {
  if (!pages_) return;
  // The page window goes before the page it draws; the main window is enabled before the dialog is
  // destroyed, so activation can return to it.
  page_window_.reset();
  page_.reset();
  EnableWindow(main_, TRUE);
  DestroyWindow(pages_);
  pages_ = nullptr;
  tab_ = nullptr;
  SetForegroundWindow(main_);
  Report();
}

bool Designer::Save() {
  // The stored sections change only once the whole text is made; a failure leaves the form
  // as it was, still modified.
  FormData saved = form_;
  for (auto& b : buttons_) {
    // The pointer's distance from the start of form_.controls is its index; saved is a copy in the
    // same order, so the same index finds the matching section.
    const size_t index = static_cast<size_t>(b->stored - form_.controls.data());
    StoreHostedButton(saved.controls[index], *b->button, *b->window);
  }
  std::string text;
  try {
    // If writing the text throws, form_ is left exactly as it was.
    text = WriteFormData(saved);
  } catch (const std::exception& e) {
    Message(std::string("The form data cannot be written: ") + e.what());
    return false;
  }
  std::string error;
  if (!WriteAll(path_, text, &error)) {
    Message("The form data file cannot be saved:\r\n" + error);
    return false;
  }
  // Only after the file is written do the new sections replace the old ones in form_.
  for (auto& b : buttons_) {
    const size_t index = static_cast<size_t>(b->stored - form_.controls.data());
    *b->stored = std::move(saved.controls[index]);
  }
  modified_ = false;
  UpdateTitle();
  Report();
  return true;
}

void Designer::Report() {
  // With no --report file the report is never built.
  if (report_.empty()) return;
  std::ostringstream out;
  out << "modified=" << (modified_ ? 1 : 0) << "\n";
  for (auto& b : buttons_) {
    out << "control=" << b->stored->name << " selected=" << (b->selected ? 1 : 0)
        << " theme_file_no=" << b->button->theme_file_no() << " theme_no=" << b->button->theme_no()
        << " skin_cords=" << b->button->Skin_Cords() << "\n";
  }
  if (page_) {
    const ShtStyles& p = *page_;
    out << "caption=" << p.Caption() << "\n"
        << "path=" << p.PathText() << "\n"
        << "list_index=" << p.ListIndex() << "\n"
        << "file=" << p.FileName() << "\n"
        << "items=" << p.ItemCount() << "\n"
        << "scroll=" << p.ScrollValue() << "\n"
        << "scroll_max=" << p.ScrollMax() << "\n"
        << "viewport_visible=" << (p.ViewportVisible() ? 1 : 0) << "\n"
        << "front=";
    for (int k = 0; k < p.ItemCount(); ++k) {
      // Front values are written one-based.
      out << (k ? "," : "") << static_cast<int>(p.Front(k)) + 1;
    }
    out << "\n";
  }
  // Errors writing the report are ignored.
  WriteAll(report_, out.str(), nullptr);
}

LRESULT CALLBACK Designer::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Before g_designer is set, or once it is cleared, the main window gets only default handling.
  if (!g_designer) return DefWindowProcW(hwnd, msg, wp, lp);
  return Guarded([&]() -> LRESULT { return g_designer->Main(hwnd, msg, wp, lp); });
}

LRESULT Designer::Main(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == kPagesId) OpenPropertyPages();
      if (LOWORD(wp) == kSaveId) Save();
      return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      // The buttons paint with system colours; only top-level windows hear of a change.
      win32::ForwardSystemChange(hwnd, msg, wp, lp);
      // After forwarding, the message still goes on to DefWindowProcW.
      break;
    case WM_CLOSE:
      // A form with no unsaved changes closes without asking.
      if (modified_) {
        const int answer = MessageBoxW(hwnd, L"Save the changes to the form data?",
                                       L"Quillmar Designer", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return 0;
        // A save that failed keeps the window, and the changes, open.
        if (answer == IDYES && !Save()) return 0;
      }
      // DestroyWindow leads to WM_DESTROY, whose quit message ends the message loop in wWinMain.
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Designer::PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded([&]() -> LRESULT { return Panel(hwnd, msg, wp, lp); });
}

LRESULT Designer::Panel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Designer* d = g_designer;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // Without a designer the panel is only validated, with nothing drawn.
      if (d) d->PaintPanel(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // A click on the bare form clears the selection.
      if (d && !(wp & MK_CONTROL)) {
        for (auto& b : d->buttons_) b->selected = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        d->Report();
      }
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Designer::PagesProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded([&]() -> LRESULT { return Pages(hwnd, msg, wp, lp); });
}

LRESULT Designer::Pages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Designer* d = g_designer;
  switch (msg) {
    case WM_COMMAND:
      // OK and Cancel do the same thing: the page has already applied every style, and Cancel
      // undoes nothing.
      if (LOWORD(wp) == kOkId || LOWORD(wp) == kCancelId) {
        d->ClosePropertyPages();
        return 0;
      }
      break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      win32::ForwardSystemChange(hwnd, msg, wp, lp);
      break;
    case WM_CLOSE:
      // The close box also goes through ClosePropertyPages, so the main window is enabled again.
      d->ClosePropertyPages();
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace
}  // namespace qm::designer

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace qm;
  using namespace qm::designer;
  // The DLL search is restricted before any library is loaded, including comctl32 by
  // LoadCommonControls.
  win32::RestrictDllSearchToSystem32();
  LoadCommonControls();
  // The runtime that Rt() reaches must exist before Open runs; it lives until wWinMain returns.
  win32::Win32Runtime runtime;

  std::string path = QM_DEFAULT_FORM;
  std::string report;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // --report takes the next argument as its file; any other argument becomes the form path, the
  // last one winning, and a --report with nothing after it is taken as the path.
  for (int i = 1; argv && i < argc; ++i) {
    const std::string arg = win32::Narrow(argv[i]);
    if (arg == "--report" && i + 1 < argc) {
      report = win32::Narrow(argv[++i]);
    } else {
      path = arg;
    }
  }
  // The array from CommandLineToArgvW is freed with LocalFree once its strings have been copied.
  if (argv) LocalFree(argv);

  WNDCLASSW wc = {};
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // COLOR_BTNFACE + 1 is the Win32 form for a system colour used as a class brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpfnWndProc = Designer::MainProc;
  wc.lpszClassName = kMainClass;
  RegisterClassW(&wc);
  // The class record is reused, so all three classes share the instance and the arrow cursor; only
  // the procedure, brush and name change.
  wc.lpfnWndProc = Designer::PanelProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kPanelClass;
  RegisterClassW(&wc);
  wc.lpfnWndProc = Designer::PagesProc;
  wc.lpszClassName = kPagesClass;
  RegisterClassW(&wc);

  Designer designer(path, report);
  g_designer = &designer;
  // A failed or throwing Open ends the program with exit code 1.
  if (!Guarded([&]() -> LRESULT { return designer.Open() ? 1 : 0; })) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) win32::DispatchOne(msg);
  // Cleared before designer is destroyed, so a message handled afterwards gets no pointer to it.
  g_designer = nullptr;
  return 0;
}
