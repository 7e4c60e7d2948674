#include "app/win32/after_run_dialog.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm::win32 {
namespace {

constexpr int kHeadingId = 200;
constexpr int kListId = 201;
constexpr int kNoteId = 202;
constexpr int kShieldId = 203;
// The system's shield icon (IDI_SHIELD, Windows Vista and later). A button shows it inside only
// with version 6 of the common controls, which would also change the main window's check boxes:
// it stands beside the button instead.
constexpr int kShieldIcon = 32518;

// A dialog template in memory, built item by item: the layout in dialog units, so the dialog
// follows the font as the window's does.
class Template {
 public:
  Template(const std::wstring& title, short width, short height) {
    Align();
    Dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Dword(0);
    count_at_ = words_.size();
    Word(0);
    for (short v : {short(0), short(0), width, height}) Word(static_cast<uint16_t>(v));
    Word(0);  // no menu
    Word(0);  // the standard class
    Text(title);
    Word(8);  // points
    Text(L"MS Sans Serif");
  }
  void Item(const wchar_t* window_class, const std::wstring& text, int id, DWORD style, short x,
            short y, short cx, short cy) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (short v : {x, y, cx, cy}) Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(id));
    Text(window_class);
    Text(text);
    Word(0);  // no creation data
    ++words_[count_at_];
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(uint16_t w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(static_cast<uint16_t>(d & 0xFFFF));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void Text(const std::wstring& s) {
    for (wchar_t c : s) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  // Items start on a DWORD boundary.
  void Align() {
    if (words_.size() % 2) Word(0);
  }
  std::vector<uint16_t> words_;
  size_t count_at_ = 0;
};

std::wstring WithCrLf(const std::string& text) {
  std::wstring out;
  for (wchar_t c : Wide(text)) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// The list's lines, '\n' between them.
std::vector<std::wstring> ListLines(const std::string& list) {
  std::vector<std::wstring> lines;
  const std::wstring all = Wide(list);
  for (size_t at = 0;;) {
    const size_t end = all.find(L'\n', at);
    lines.push_back(all.substr(at, end - at));
    if (end == std::wstring::npos) return lines;
    at = end + 1;
  }
}

// A long list goes into a list box, which lays out only the lines it shows: an edit control
// lays out every line before the dialog appears, under Wine some 15 ms for 170 lines.
void FillListBox(HWND box, const std::vector<std::wstring>& lines) {
  size_t chars = 0;
  for (const std::wstring& l : lines) chars += l.size() + 1;
  SendMessageW(box, LB_INITSTORAGE, lines.size(), chars * sizeof(wchar_t));
  HDC dc = GetDC(box);
  const HGDIOBJ font =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
  LONG widest = 0;
  for (const std::wstring& l : lines) {
    SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.c_str()));
    SIZE size{};
    if (GetTextExtentPoint32W(dc, l.c_str(), static_cast<int>(l.size()), &size))
      widest = std::max(widest, size.cx);
  }
  SelectObject(dc, font);
  ReleaseDC(box, dc);
  // The list box scrolls sideways only as far as it is told: the widest line and a little room.
  SendMessageW(box, LB_SETHORIZONTALEXTENT, widest + 4, 0);
}

// Text on the clipboard.
void Copy(HWND dialog, const std::wstring& text) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory) return;
  if (void* at = GlobalLock(memory)) {
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(at));
    GlobalUnlock(memory);
    if (OpenClipboard(dialog)) {
      EmptyClipboard();
      // The clipboard owns the memory once it takes it.
      if (SetClipboardData(CF_UNICODETEXT, memory)) memory = nullptr;
      CloseClipboard();
    }
  }
  if (memory) GlobalFree(memory);
}

// A list of more than this many bytes goes into a list box instead of an edit control that
// wraps its lines: some twenty-five items.
constexpr size_t kWrappedUpTo = 4096;

struct DialogState {
  const AfterRunDialogContent* content;
  bool in_list_box = false;
  HICON shield = nullptr;
};

INT_PTR CALLBACK Proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<DialogState*>(lp);
      SetWindowLongPtrW(dialog, DWLP_USER, lp);
      const AfterRunDialogContent& c = *state->content;
      if (state->in_list_box)
        FillListBox(GetDlgItem(dialog, kListId), ListLines(c.list));
      else
        SetDlgItemTextW(dialog, kListId, WithCrLf(c.list).c_str());
      if (c.shield) {
        state->shield = static_cast<HICON>(
            LoadImageW(nullptr, MAKEINTRESOURCEW(kShieldIcon), IMAGE_ICON, 16, 16, LR_SHARED));
        if (state->shield)
          SendDlgItemMessageW(dialog, kShieldId, STM_SETICON,
                              reinterpret_cast<WPARAM>(state->shield), 0);
      }
      const int default_id = c.fix_caption.empty() ? IDCANCEL : IDOK;
      SendMessageW(dialog, DM_SETDEFID, default_id, 0);
      SetFocus(GetDlgItem(dialog, default_id));
      return FALSE;  // the focus is set
    }
    case WM_VKEYTOITEM:
      // Ctrl+C in the list box copies the whole list, a line per item, as a selection in the
      // edit control would; every other key does what a list box does with it.
      if (LOWORD(wp) == 'C' && GetKeyState(VK_CONTROL) < 0) {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (state) Copy(dialog, WithCrLf(state->content->list));
        return -2;
      }
      return -1;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        // Without a fix button Enter means the close button.
        const bool fix = LOWORD(wp) == IDOK && state && !state->content->fix_caption.empty();
        EndDialog(dialog, fix ? IDOK : IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

int ShowAfterRunDialog(HWND owner, const AfterRunDialogContent& content) {
  constexpr short kWidth = 320, kHeight = 182, kMargin = 7;
  Template t(L"Quillmar", kWidth, kHeight);
  const short inner = kWidth - 2 * kMargin;
  t.Item(L"STATIC", Wide(content.heading), kHeadingId, SS_LEFT | SS_NOPREFIX, kMargin, kMargin,
         inner, 18);
  // A short list wraps its lines to the box, in a read-only edit control whose places can be
  // selected and copied. A long one has one line per item in a list box, scrolled sideways where
  // a place is long (the plain words lead each line), with nothing to select: Ctrl+C copies it
  // all. Laying out every line, as the edit control does before the dialog shows, would cost
  // under Wine some 60 ms for a list of 170 items wrapped, 15 ms unwrapped.
  DialogState state{&content, content.list.size() > kWrappedUpTo};
  if (state.in_list_box)
    t.Item(L"LISTBOX", L"", kListId,
           WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOSEL | LBS_NOINTEGRALHEIGHT |
               LBS_WANTKEYBOARDINPUT,
           kMargin, 28, inner, 104);
  else
    t.Item(L"EDIT", L"", kListId,
           WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
           kMargin, 28, inner, 104);
  t.Item(L"STATIC", Wide(content.note), kNoteId, SS_LEFT | SS_NOPREFIX, kMargin, 136, inner, 18);
  const short button_y = kHeight - kMargin - 14;
  const short close_x = kWidth - kMargin - 60;
  if (!content.fix_caption.empty()) {
    const short fix_x = close_x - 6 - 84;
    t.Item(L"BUTTON", Wide(content.fix_caption), IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, fix_x,
           button_y, 84, 14);
    if (content.shield)
      t.Item(L"STATIC", L"", kShieldId, SS_ICON | SS_CENTERIMAGE, fix_x - 14, button_y + 1, 12, 12);
  }
  t.Item(L"BUTTON", Wide(content.close_caption), IDCANCEL,
         (content.fix_caption.empty() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, close_x,
         button_y, 60, 14);
  const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, &Proc,
                                                 reinterpret_cast<LPARAM>(&state));
  return chosen == IDOK ? IDOK : IDCANCEL;
}

}  // namespace qm::win32
