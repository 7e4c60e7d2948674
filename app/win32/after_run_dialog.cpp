#include "app/win32/after_run_dialog.h"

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

struct DialogState {
  const AfterRunDialogContent* content;
  HICON shield = nullptr;
};

INT_PTR CALLBACK Proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<DialogState*>(lp);
      SetWindowLongPtrW(dialog, DWLP_USER, lp);
      const AfterRunDialogContent& c = *state->content;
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
  // A short list wraps its lines to the box. A long one has one line per item, scrolled
  // sideways where a place is long (the plain words lead each line): wrapping costs the edit
  // control a layout of every line before the dialog shows, under Wine some 60 ms for a list
  // of 170 items.
  constexpr size_t kWrappedUpTo = 4096;  // bytes of list, some twenty-five items
  const DWORD lines = content.list.size() <= kWrappedUpTo ? 0 : WS_HSCROLL | ES_AUTOHSCROLL;
  t.Item(L"EDIT", L"", kListId,
         WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | lines,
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
  DialogState state{&content};
  const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, &Proc,
                                                 reinterpret_cast<LPARAM>(&state));
  return chosen == IDOK ? IDOK : IDCANCEL;
}

}  // namespace qm::win32
