// The after-run dialog as a person meets it: its list holds the lines it was given, a long list
// scrolls to its widest line, and Ctrl+C in a long list puts the whole list on the clipboard.
#include "app/win32/after_run_dialog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qm {
namespace {

// Called with the dialog once it is shown and waiting; the dialog is closed after it.
std::function<void(HWND)> g_when_shown;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE && wp == MSGF_DIALOGBOX && g_when_shown) {
    const std::function<void(HWND)> look = std::move(g_when_shown);
    g_when_shown = nullptr;
    const HWND dialog = reinterpret_cast<HWND>(lp);
    look(dialog);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Shows the dialog with these lines over a window of the test's own and hands it to `look`.
void ShowWith(const std::vector<std::string>& lines, const std::function<void(HWND)>& look) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuillmarDialogTestOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, wc.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                               nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(owner, nullptr);
  win32::AfterRunDialogContent content;
  content.heading = "Heading";
  for (const std::string& l : lines) content.list += (content.list.empty() ? "" : "\n") + l;
  content.note = "Note";
  content.fix_caption = "Fix these now";
  content.close_caption = "Close";
  bool looked = false;
  g_when_shown = [&](HWND dialog) {
    look(dialog);
    looked = true;
  };
  EXPECT_EQ(win32::ShowAfterRunDialog(owner, content), IDCANCEL);
  g_when_shown = nullptr;
  DestroyWindow(owner);
  EXPECT_TRUE(looked) << "the dialog never waited for the person";
}

struct ClassSearch {
  const wchar_t* wanted;
  HWND found;
};

BOOL CALLBACK MatchClass(HWND child, LPARAM lp) {
  auto* s = reinterpret_cast<ClassSearch*>(lp);
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  if (lstrcmpiW(name, s->wanted) != 0) return TRUE;
  s->found = child;
  return FALSE;
}

// The dialog's child of this class, or nullptr.
HWND ChildOfClass(HWND dialog, const wchar_t* wanted) {
  ClassSearch search{wanted, nullptr};
  EnumChildWindows(dialog, MatchClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring WindowText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

std::wstring ItemText(HWND box, int index) {
  const LRESULT length = SendMessageW(box, LB_GETTEXTLEN, index, 0);
  if (length < 0) return L"(no item)";
  std::wstring text(length + 1, L'\0');
  text.resize(SendMessageW(box, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data())));
  return text;
}

std::wstring ClipboardText(HWND window) {
  std::wstring text = L"(nothing)";
  if (!OpenClipboard(window)) return L"(clipboard not opened)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void PutOnClipboard(HWND window, const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(window));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::copy(text.c_str(), text.c_str() + text.size() + 1,
            static_cast<wchar_t*>(GlobalLock(memory)));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// A key pressed in a control with Ctrl held down or not.
void Key(HWND control, WORD key, bool ctrl) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_CONTROL] = ctrl ? 0x80 : 0;
  SetKeyboardState(state);
  SendMessageW(control, WM_KEYDOWN, key, 1);
  SendMessageW(control, WM_KEYUP, key, 0xC0000001);
  state[VK_CONTROL] = 0;
  SetKeyboardState(state);
}

// `count` lines of 98 or 99 characters (for up to 99 lines), each naming its number.
std::vector<std::string> Lines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back(
        "Task Manager: also disabled for every user of this PC "
        "(HKEY_LOCAL_MACHINE\\Software\\Policies\\Item" +
        std::to_string(i) + ")");
  return lines;
}

TEST(AfterRunDialog, AShortListWrapsInTextAndALongOneIsAListOfItsLines) {
  // Forty lines of 98 and 99 characters, 3,990 bytes with their line breaks; one more line
  // makes the list 4,096 bytes, still text, or 4,097, a list box.
  std::vector<std::string> short_list = Lines(40), long_list = Lines(40);
  short_list.push_back(std::string(105, 'x'));
  long_list.push_back(std::string(106, 'W'));  // the widest line, far wider than the box

  ShowWith(short_list, [&](HWND dialog) {
    EXPECT_EQ(ChildOfClass(dialog, L"ListBox"), nullptr);
    const HWND edit = ChildOfClass(dialog, L"Edit");
    ASSERT_NE(edit, nullptr);
    std::wstring want;
    for (const std::string& l : short_list)
      want += (want.empty() ? L"" : L"\r\n") + std::wstring(l.begin(), l.end());
    EXPECT_EQ(WindowText(edit), want);
  });

  ShowWith(long_list, [&](HWND dialog) {
    EXPECT_EQ(ChildOfClass(dialog, L"Edit"), nullptr);
    const HWND box = ChildOfClass(dialog, L"ListBox");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 41);
    EXPECT_EQ(ItemText(box, 0),
              L"Task Manager: also disabled for every user of this PC "
              L"(HKEY_LOCAL_MACHINE\\Software\\Policies\\Item1)");
    EXPECT_EQ(ItemText(box, 39),
              L"Task Manager: also disabled for every user of this PC "
              L"(HKEY_LOCAL_MACHINE\\Software\\Policies\\Item40)");
    EXPECT_EQ(ItemText(box, 40), std::wstring(106, L'W'));
    // Scrolled sideways, the widest line's end comes into view.
    HDC dc = GetDC(box);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SIZE widest{};
    GetTextExtentPoint32W(dc, std::wstring(106, L'W').c_str(), 106, &widest);
    ReleaseDC(box, dc);
    RECT client{};
    GetClientRect(box, &client);
    EXPECT_GT(widest.cx, client.right);
    EXPECT_GE(SendMessageW(box, LB_GETHORIZONTALEXTENT, 0, 0), widest.cx);
  });
}

TEST(AfterRunDialog, CtrlCInALongListCopiesEveryLine) {
  const std::vector<std::string> lines = Lines(60);
  std::wstring want;
  for (const std::string& l : lines)
    want += (want.empty() ? L"" : L"\r\n") + std::wstring(l.begin(), l.end());
  ShowWith(lines, [&](HWND dialog) {
    const HWND box = ChildOfClass(dialog, L"ListBox");
    ASSERT_NE(box, nullptr);
    // Keys other than Ctrl+C do what they do in any list box: Down, held, scrolls.
    for (int i = 0; i < 20; ++i) Key(box, VK_DOWN, false);
    EXPECT_GT(SendMessageW(box, LB_GETTOPINDEX, 0, 0), 0);
    PutOnClipboard(dialog, L"before");
    Key(box, 'C', false);  // C alone copies nothing
    EXPECT_EQ(ClipboardText(dialog), L"before");
    Key(box, 'C', true);
    EXPECT_EQ(ClipboardText(dialog), want);
  });
}

}  // namespace
}  // namespace qm
