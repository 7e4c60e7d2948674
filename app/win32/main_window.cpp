/*
 * The main window: a fixed-size client drawn into an off-screen DIB (background, flag and warning
 * pictures with a key colour left out, label text), the twelve recovery check boxes, and a hosted
 * button whose stored properties come from the form data in the exe. Create registers the class,
 * makes the window, then the controls, then the frmindex form, runs its Form_Load and shows the
 * window. The form drives the window back through SetText, SetVisible, CheckValue, StartProgram
 * and RunFinished, which passes the ticked features on to AfterRun. Labels and pictures are
 * windowless entries of items_: ItemAt hit-tests them for clicks and the hand cursor, Paint draws
 * them. Failures in handlers are reported in a message box by Guarded and ButtonEvents, and the
 * program keeps running.
 */
#include "app/win32/main_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#include "app/win32/after_run_window.h"
#include "app/win32/resource_ids.h"
#include "button/form_data.h"
#include "platform/errors.h"
#include "platform/win32/first_paint_signal.h"
#include "platform/win32/registry_win32.h"

namespace qm::win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuillmarFrmIndex";
constexpr int kClientWidth = 500;  // 7500 x 4740 twips
constexpr int kClientHeight = 316;
constexpr int kButtonId = 100;
// Each box's id is this plus its index in kRecoveryOptions, which is also how CreateControls files
// it in boxes_.
constexpr int kFirstBoxId = 1000;
constexpr Color kWhite = Rgb(255, 255, 255);
constexpr Color kGrey = Rgb(0x80, 0x80, 0x80);
constexpr Color kDarkGrey = Rgb(0x40, 0x40, 0x40);
// The warning sign's surround, left out when it is drawn.
constexpr Color kKeyColor = Rgb(255, 0, 255);

// The window is laid out in twips at a fixed 15 twips per pixel, rounded to the nearest pixel.
int Px(int twips) { return (twips * 2 + 15) / 30; }

// Each edge is rounded on its own, and the pixel width is Px(width) whatever the left edge.
// Example: TwipsRect(120, 960, 7245, 735) gives Px values 8, 64, 483 and 49, so the rect {8, 64,
// 491, 113}.
RECT TwipsRect(int left, int top, int width, int height) {
  return RECT{Px(left), Px(top), Px(left) + Px(width), Px(top) + Px(height)};
}

// Font's defaults make the plain text; links differ only by the underline.
Font DefaultFont(bool underline = false) {
  Font f;  // "MS Sans Serif" 8.25
  f.underline = underline;
  return f;
}

// The boxes in keyboard order, which is also the order they are created in.
constexpr const char* kTabOrder[] = {"lbl_admitareas",     "lbl_opcarpetas",    "lbl_ejecutar",
                                     "lbl_regedit",        "lbl_panel",         "lbl_apagar",
                                     "lbl_barratareas",    "lbl_cmd",           "lbl_rs",
                                     "lbl_agregaroquitar", "lbl_windowsupdate", "lbl_archivo"};

// A linear search of kRecoveryOptions by control name; -1 for a name that is not there.
int OptionIndex(const std::string& control) {
  for (size_t i = 0; i < kRecoveryOptions.size(); ++i)
    if (control == kRecoveryOptions[i].control) return static_cast<int>(i);
  return -1;
}

// A resource's bytes as mapped with the exe (valid while it runs); size 0 when there is none.
std::pair<const uint8_t*, size_t> MappedResource(int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  // Type 10 is RT_RCDATA. The pointer from LockResource stays valid while the module is loaded, so
  // nothing is freed.
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!info) return {nullptr, 0};
  HGLOBAL handle = LoadResource(module, info);
  const void* data = handle ? LockResource(handle) : nullptr;
  const DWORD size = SizeofResource(module, info);
  if (!data || size == 0) return {nullptr, 0};
  return {static_cast<const uint8_t*>(data), size};
}

// A copy of the resource's bytes; empty when it is missing or has size 0.
std::vector<uint8_t> ResourceBytes(int id) {
  const auto [bytes, size] = MappedResource(id);
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes, bytes + size);
}

uint32_t Le32(const uint8_t* p) {
  // Little-endian; the top byte is widened first so its shift does not run into an int's sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

// The header and pixels of a BMP file that GDI can draw as it stands: uncompressed, 24 or 32
// bits, with every row present. Anything else is left to the picture decoder.
struct PlainBmp {
  BITMAPINFO info = {};
  const uint8_t* bits = nullptr;
};
bool ReadPlainBmp(const uint8_t* data, size_t size, PlainBmp& out) {
  // 14 is the size of the BMP file header, with the pixel offset at byte 10 and the info header
  // right after it.
  if (!data || size < 14 + sizeof(BITMAPINFOHEADER) || data[0] != 'B' || data[1] != 'M')
    return false;
  // Copied, not cast: the resource bytes need not be aligned for the header's fields.
  std::memcpy(&out.info.bmiHeader, data + 14, sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER& h = out.info.bmiHeader;
  const uint32_t offset = Le32(data + 10);
  // Width and height are held to 4096, which keeps the size sums below small; a zero height or an
  // offset past the end is refused.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biPlanes != 1 ||
      (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biWidth > 4096 ||
      h.biHeight == 0 || h.biHeight < -4096 || h.biHeight > 4096 || offset >= size)
    return false;
  // Each row is padded to four bytes. Example: 500 pixels at 24 bits give (12000 + 31) / 32 * 4 =
  // 1500 bytes.
  const uint64_t stride = (static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // Every row must fit after the offset; the offset was already checked to be below size, so size
  // - offset cannot wrap.
  if (stride * rows > size - offset) return false;
  // The header then describes only the base 40-byte layout even when the file had a larger one:
  // the pixels are taken from the offset anyway.
  out.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  out.bits = data + offset;
  return true;
}

// The background's pixels straight into the buffer, each row converted on the way: GDI's own
// copy of a 24-bit picture into a 32-bit one takes several times as long under Wine, on the
// way to the window's first paint.
void CopyPlainBmp(const PlainBmp& bmp, Bitmap& target) {
  const BITMAPINFOHEADER& h = bmp.info.bmiHeader;
  // Clipped to the target, so extra columns and rows of the picture are skipped.
  const int width = std::min<int>(h.biWidth, target.Width());
  const int rows = std::abs(static_cast<int>(h.biHeight));
  const int height = std::min(rows, target.Height());
  const size_t stride = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const int bytes = h.biBitCount / 8;
  for (int y = 0; y < height; ++y) {
    // Bottom-up unless the height is negative.
    const uint8_t* src = bmp.bits + stride * (h.biHeight > 0 ? rows - 1 - y : y);
    uint32_t* dst = target.Row(y);
    for (int x = 0; x < width; ++x, src += bytes)
      dst[x] = src[0] | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16);
  }
}

// When false, DrawBackground fills white first, so the part the picture leaves uncovered shows no
// earlier frame.
bool Covers(const PlainBmp& bmp, const Bitmap& target) {
  const BITMAPINFOHEADER& h = bmp.info.bmiHeader;
  return h.biWidth >= target.Width() && std::abs(static_cast<int>(h.biHeight)) >= target.Height();
}

// Null when the resource is missing; otherwise whatever DecodePicture gives back.
Picture ResourcePicture(int id) {
  const std::vector<uint8_t> bytes = ResourceBytes(id);
  if (bytes.empty()) return nullptr;
  return DecodePicture(bytes).picture;
}

// Copies a picture's pixels onto `target` at (x, y), leaving out `key` when given.
void Blit(Bitmap& target, const Picture& picture, int x, int y, const Color* key = nullptr) {
  // Clipped pixel by pixel, so a picture partly outside the target is drawn only where it falls
  // inside.
  if (!picture || !picture->GetBitmap()) return;
  const Bitmap& src = *picture->GetBitmap();
  const uint32_t key_pixel = key ? ToPixel(*key) : 0;
  for (int row = 0; row < src.Height(); ++row) {
    if (y + row < 0 || y + row >= target.Height()) continue;
    const uint32_t* s = src.Row(row);
    uint32_t* d = target.Row(y + row);
    for (int col = 0; col < src.Width(); ++col) {
      if (x + col < 0 || x + col >= target.Width()) continue;
      if (key && s[col] == key_pixel) continue;
      d[x + col] = s[col];
    }
  }
}

void ReportFailure(const std::string& description) {
  // Without a dialogs service the failure is dropped silently.
  if (Rt().dialogs) Rt().dialogs->MessageBox(description, Rt().app_title, MessageIcon::kCritical);
}

// The button's window notifications, handed to the control. A failure in a handler the form
// attached (the recovery) is reported; the program keeps running.
class ButtonEvents : public HostedControl {
 public:
  explicit ButtonEvents(ctlButton& button) : b_(button) {}
  void MouseDown(int button, int shift, float x, float y) override {
    Run([&] { b_.MouseDown(int16_t(button), int16_t(shift), x, y); });
  }
  void MouseMove(int button, int shift, float x, float y) override {
    Run([&] { b_.MouseMove(int16_t(button), int16_t(shift), x, y); });
  }
  void MouseUp(int button, int shift, float x, float y) override {
    Run([&] { b_.MouseUp(int16_t(button), int16_t(shift), x, y); });
  }
  void KeyDown(int key_code, int shift) override {
    Run([&] { b_.OnKeyDown(int16_t(key_code), int16_t(shift)); });
  }
  void HoverTimer() override {
    Run([&] { b_.HoverTimerTick(); });
  }
  void GotFocus() override {
    Run([&] { b_.GotFocus(); });
  }
  void LostFocus() override {
    Run([&] {
      // ExitFocus comes before LostFocus, in that order, for each loss of focus.
      b_.ExitFocus();
      b_.LostFocus();
    });
  }
  void Shown() override {
    Run([&] { b_.Show(); });
  }
  void Resized() override {
    Run([&] { b_.Resize(); });
  }
  void AmbientChanged(const std::string& property) override {
    Run([&] { b_.AmbientChanged(property); });
  }

 private:
  template <typename F>
  void Run(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportFailure(e.what());
    }
  }
  ctlButton& b_;
};

}  // namespace

// The text service is kept by reference and must outlive the window.
MainWindow::MainWindow(GdiText& text) : text_(text) {}

MainWindow::~MainWindow() {
  // The control goes before its window.
  if (button_host_) button_host_->Attach(nullptr);
  // The control goes before the host it was built on.
  cmd_recuperar_.reset();
  button_host_.reset();
  if (window_brush_) DeleteObject(window_brush_);
}

template <typename F>
void MainWindow::Guarded(F&& handler) {
  try {
    handler();
  } catch (const RuntimeError& e) {
    ReportFailure("Run-time error '" + std::to_string(e.number()) + "':\n\n" + e.description());
  } catch (const std::exception& e) {
    ReportFailure(e.what());
  }
}

bool MainWindow::Create(int show_command) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &MainWindow::Proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QUILLMAR));
  wc.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDI_QUILLMAR), IMAGE_ICON, 16, 16, 0));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kClassName;
  // The result is not checked: CreateWindowExW fails below when the class is missing.
  RegisterClassExW(&wc);

  // The brush WM_CTLCOLORSTATIC hands out; the mask drops the top byte of the resolved colour.
  window_brush_ = CreateSolidBrush(ResolveColor(kSysWindow) & 0x00FFFFFF);
  // Only the mapped pointer and size are kept; DrawBackground reads or decodes them when painting.
  std::tie(background_bmp_, background_size_) = MappedResource(IDR_BACKGROUND);

  // A fixed single border, the system menu and a minimise button, no maximise.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_CONTROLPARENT;
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  // The 500 by 316 client area grown to the outer frame this style needs.
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // Centred on the primary screen, held at 0 when the screen is smaller than the window.
  const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
  const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - h) / 2);
  // `this` goes along for Proc to store at WM_NCCREATE.
  hwnd_ = CreateWindowExW(ex_style, kClassName, L"Quillmar", style, x, y, w, h, nullptr, nullptr,
                          instance, this);
  if (!hwnd_) return false;
  SetDialogWindow(hwnd_);

  // The controls exist before the form, so Form_Load can set their texts.
  CreateControls();
  form_ = std::make_unique<frmindex>(*this, [] { return OpenWin32Registry(); });
  Guarded([&] { form_->Form_Load(); });

  // The window has no maximise button, so a maximised start is shown normal.
  ShowWindow(hwnd_, show_command == SW_SHOWMAXIMIZED ? SW_SHOWNORMAL : show_command);
  UpdateWindow(hwnd_);
  // The window and its children are painted (for the start-up benchmark).
  SignalFirstPaint();
  if (button_host_) {
    button_host_->NotifyShown();
    SetFocus(button_host_->hwnd());
  }
  return true;
}

void MainWindow::CreateControls() {
  const Font info_font = DefaultFont();
  const Font link_font = DefaultFont(true);
  // Example: this rect is TwipsRect(120, 960, 7245, 735), the pixels {8, 64, 491, 113}.
  items_["lblinfo"] = {TwipsRect(120, 960, 7245, 735), "", info_font, kDarkGrey, true, false, {}};
  items_["lbl_web"] = {TwipsRect(5880, 120, 1605, 675), "", link_font, kGrey, true, false, {}};
  items_["img_spanish"] = {TwipsRect(120, 4480, 240, 165), "", {}, 0, true, false,
                           ResourcePicture(IDR_FLAG_SPAIN)};
  items_["lbl_spanish"] = {TwipsRect(480, 4480, 570, 195), "", link_font, kGrey, true, true, {}};
  items_["img_english"] = {TwipsRect(1320, 4480, 240, 165), "", {}, 0, true, false,
                           ResourcePicture(IDR_FLAG_UK)};
  items_["lbl_english"] = {TwipsRect(1680, 4480, 510, 195), "", link_font, kGrey, true, true, {}};
  items_["img"] = {TwipsRect(120, 3960, 360, 360), "", {}, 0, false, false,
                   ResourcePicture(IDR_WARNING)};
  items_["mensajereinicia"] = {
      TwipsRect(720, 3960, 3855, 495), "", info_font, kDarkGrey, false, false, {}};
  SetText("lbl_spanish", "Espa\xC3\xB1ol");
  SetText("lbl_english", "English");

  // The button first: it heads the keyboard order and holds the focus at start.
  CreateButton();
  // One font handle serves every box.
  HFONT box_font = text_.FontHandle(DefaultFont());
  for (const char* name : kTabOrder) {
    const int index = OptionIndex(name);
    // The option's twips place the box; its index gives the id and its slot in boxes_.
    const RecoveryOption& o = kRecoveryOptions[index];
    HWND box = CreateWindowExW(0, L"BUTTON", Wide(name).c_str(),
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, Px(o.left),
                               Px(o.top), Px(o.width), Px(o.height), hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstBoxId + index)),
                               GetModuleHandleW(nullptr), nullptr);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(box_font), FALSE);
    // Every box starts ticked.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    boxes_[index] = box;
  }
}

void MainWindow::CreateButton() {
  // The button's stored properties travel in the exe as the form's data.
  const std::vector<uint8_t> bytes = ResourceBytes(IDR_FORM_DATA);
  const FormDataReadResult data =
      ReadFormData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const StoredControl* stored = data.form.Find("cmd_recuperar");
  // Twips used when the form data has no such control or a stored size of zero.
  int left = 4680, top = 4200, width = 2655, height = 375;
  if (stored && stored->width > 0 && stored->height > 0) {
    left = stored->left;
    top = stored->top;
    width = stored->width;
    height = stored->height;
  }
  button_host_ =
      std::make_unique<ControlWindow>(hwnd_, kButtonId, "cmd_recuperar", Px(left), Px(top), width,
                                      height, std::make_shared<Font>(DefaultFont()));
  // The control is built on the host, then the events object is attached so window notifications
  // reach it.
  cmd_recuperar_ = std::make_unique<ctlButton>(*button_host_);
  button_events_ = std::make_unique<ButtonEvents>(*cmd_recuperar_);
  button_host_->Attach(button_events_.get());
  // Stored properties when the form data has the control, the control's defaults otherwise; a
  // failure is reported and creation goes on.
  Guarded([&] {
    if (stored)
      cmd_recuperar_->ReadProperties(stored->bag);
    else
      cmd_recuperar_->InitProperties();
  });
  // form_ is made after CreateButton returns, but a click comes only from the message loop, by
  // which time it exists.
  cmd_recuperar_->Click = [this] { form_->cmd_recuperar_Click(); };
}

void MainWindow::SetText(const std::string& control, const std::string& text) {
  // Three targets in turn: the button's caption, a check box's text, or a windowless item; any
  // other name is ignored.
  if (control == "cmd_recuperar") {
    if (cmd_recuperar_) cmd_recuperar_->SetCaption(text);
    return;
  }
  const int option = OptionIndex(control);
  if (option >= 0) {
    if (boxes_[option]) SetWindowTextW(boxes_[option], Wide(text).c_str());
    return;
  }
  auto it = items_.find(control);
  if (it == items_.end()) return;
  // Invalidated before and after, because auto-sizing can change the rect: both the old and the
  // new area are repainted.
  InvalidateItem(control);
  it->second.text = text;
  if (it->second.auto_size) {
    // Auto-sized items take the measured text's size from their top-left corner.
    const TextSize size = text_.Measure(it->second.font, text);
    it->second.rect.right = it->second.rect.left + size.width;
    it->second.rect.bottom = it->second.rect.top + size.height;
  }
  InvalidateItem(control);
}

int MainWindow::CheckValue(int option_index) {
  // An index outside the boxes reads as unchecked.
  if (option_index < 0 || option_index >= static_cast<int>(boxes_.size())) return kUnchecked;
  return static_cast<int>(SendMessageW(boxes_[option_index], BM_GETCHECK, 0, 0));
}

void MainWindow::SetVisible(const std::string& control, bool visible) {
  // Only windowless items can be hidden; UpdateWindow paints the change at once instead of at the
  // next paint message.
  auto it = items_.find(control);
  if (it == items_.end()) return;
  it->second.visible = visible;
  InvalidateItem(control);
  if (hwnd_) UpdateWindow(hwnd_);
}

std::string MainWindow::WindowsFolder() { return win32::WindowsFolder(); }

std::string MainWindow::StartProgram(const std::string& program, const std::string& arguments) {
  const std::wstring path = Wide(program);
  // The path is quoted so spaces in it do not split it, then the arguments follow.
  std::wstring command = L"\"" + path + L"\" " + Wide(arguments);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  // The program is named by its full path; the command line is only its arguments' carrier.
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return SystemMessage(GetLastError());
  // The program is not waited for: both handles are closed at once. An empty result means it
  // started.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return "";
}

void MainWindow::RunFinished(bool completed) {
  std::vector<int> ticked;
  for (int i = 0; i < static_cast<int>(boxes_.size()); ++i)
    if (CheckValue(i) == kChecked) ticked.push_back(i + 1);
  // Spanish when the form does not exist.
  AfterRun(hwnd_, form_ ? form_->language() : Language::kSpanish, ticked, completed);
}

HCURSOR MainWindow::HandCursor() {
  // Loaded when the pointer first rests on a link, not while the window starts.
  if (!hand_) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    hand_ = LoadCursorW(instance, MAKEINTRESOURCEW(IDC_HAND_POINTER));
    // The exe's own hand pointer first, the system's hand when that fails to load.
    if (!hand_) hand_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
  }
  return hand_;
}

void MainWindow::InvalidateItem(const std::string& name) {
  auto it = items_.find(name);
  // FALSE: nothing is erased, since Paint redraws the whole rect from the buffer.
  if (hwnd_ && it != items_.end()) InvalidateRect(hwnd_, &it->second.rect, FALSE);
}

std::string MainWindow::ItemAt(POINT p) {
  // Only these five are clickable, tried in this order; the first visible one under the point
  // wins. The warning and its message are never hit.
  for (const char* name : {"lbl_web", "lbl_spanish", "lbl_english", "img_spanish", "img_english"}) {
    const Windowless& item = items_[name];
    if (item.visible && PtInRect(&item.rect, p)) return name;
  }
  return "";
}

void MainWindow::DrawBackground() {
  PlainBmp bmp;
  // The fast path for a plain BMP; anything else is decoded once and blitted onto white.
  if (ReadPlainBmp(background_bmp_, background_size_, bmp)) {
    if (!Covers(bmp, buffer_.pixels())) buffer_.pixels().Fill(kWhite);
    CopyPlainBmp(bmp, buffer_.pixels());
    return;
  }
  buffer_.pixels().Fill(kWhite);
  if (!background_decoded_) {
    // Set before decoding, so a failed decode is not tried again on every paint.
    background_decoded_ = true;
    if (background_bmp_)
      background_ =
          DecodePicture(std::vector<uint8_t>(background_bmp_, background_bmp_ + background_size_))
              .picture;
  }
  Blit(buffer_.pixels(), background_, 0, 0);
}

void MainWindow::Paint(HDC dc, const RECT& area) {
  // The buffer is made at the first paint and kept; each paint redraws all of it.
  if (!buffer_.handle) buffer_ = CreateDibSurface(kClientWidth, kClientHeight);
  HDC mem = buffer_.handle ? DibSurfaceDc(buffer_.pixels()) : nullptr;
  if (!mem) return;
  DrawBackground();
  for (auto& [name, item] : items_) {
    if (!item.visible || !item.picture) continue;
    const Color key = kKeyColor;
    // The key colour is left out, so the warning sign's surround shows the background.
    Blit(buffer_.pixels(), item.picture, item.rect.left, item.rect.top, &key);
  }
  SetBkMode(mem, TRANSPARENT);
  // Labels are transparent: their text goes straight onto the picture.
  for (auto& [name, item] : items_) {
    if (!item.visible || item.text.empty()) continue;
    HGDIOBJ old_font = SelectObject(mem, text_.FontHandle(item.font));
    // The mask drops the top byte of the resolved colour before GDI takes it.
    SetTextColor(mem, ResolveColor(item.color) & 0x00FFFFFF);
    std::wstring w = Wide(item.text);
    RECT r = item.rect;
    DrawTextW(mem, w.c_str(), static_cast<int>(w.size()), &r,
              DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(mem, old_font);
  }
  GdiFlush();
  // Only the part that needs it goes to the screen.
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left,
         area.top, SRCCOPY);
}

LRESULT CALLBACK MainWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // WM_NCCREATE is among the first messages; those before it have no pointer stored and go to
    // DefWindowProcW.
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Set here so Handle can use hwnd_ while CreateWindowExW has not yet returned.
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Paint covers every pixel, so skipping the erase avoids a flash of background colour.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc, ps.rcPaint);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // The check boxes: the system window colour behind grey text.
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, kGrey);
      SetBkColor(dc, ResolveColor(kSysWindow) & 0x00FFFFFF);
      // The returned brush paints each box's background.
      return reinterpret_cast<LRESULT>(window_brush_);
    }
    case WM_SETCURSOR:
      // Only the client area of this window itself: child windows set their own cursors.
      if (reinterpret_cast<HWND>(wp) == hwnd_ && LOWORD(lp) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd_, &p);
        const std::string item = ItemAt(p);
        // Only the labels show the hand; the flags are clickable but keep the arrow.
        if (item.rfind("lbl_", 0) == 0 && HandCursor()) {
          SetCursor(hand_);
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONDOWN:
      pressed_item_ = ItemAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // The capture lets the release be seen even outside the window.
      if (!pressed_item_.empty()) SetCapture(hwnd_);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() == hwnd_) ReleaseCapture();
      const std::string item = ItemAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      const std::string pressed = std::exchange(pressed_item_, std::string());
      // A click counts only when the button goes up on the same item it went down on; a drag off
      // cancels it.
      if (item.empty() || item != pressed || !form_) return 0;
      Guarded([&] {
        if (item == "lbl_spanish") form_->lbl_spanish_Click();
        if (item == "lbl_english") form_->lbl_english_Click();
        if (item == "lbl_web") form_->lbl_web_Click();
        if (item == "img_spanish") form_->img_spanish_Click();
        if (item == "img_english") form_->img_english_Click();
      });
      return 0;
    }
    case WM_ACTIVATE:
      // Like a dialog: the control that had the focus gets it back on reactivation.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Only a child of this window is remembered.
        if (focus && IsChild(hwnd_, focus)) last_focus_ = focus;
      } else if (last_focus_ && IsWindow(last_focus_)) {
        SetFocus(last_focus_);
        // Returning 0 keeps DefWindowProcW from giving the focus to the window itself.
        return 0;
      }
      break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      // The button paints with system colours; only top-level windows hear of a change.
      ForwardSystemChange(hwnd_, msg, wp, lp);
      break;
    case WM_CLOSE:
      // Destroying the window sends WM_DESTROY, below.
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      SetDialogWindow(nullptr);
      // Ends wWinMain's message loop with exit code 0.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace qm::win32
