// The after-run dialog as a Win32 modal dialog: a heading, the list (read-only, scrolled; its
// places can be copied, a long list's as a whole with Ctrl+C), a note, and the buttons. It
// decides nothing: app/after_run says what it shows.
#pragma once
#include <string>

#include "platform/win32/win32_base.h"

namespace qm::win32 {

struct AfterRunDialogContent {
  std::string heading;
  std::string list;  // lines separated by '\n'
  std::string note;
  std::string fix_caption;  // the default button; empty: the close button alone is shown
  std::string close_caption;
  bool shield = false;  // the fix needs an administrator: the shield goes with its button
};

// Shows the dialog over `owner` until a button is chosen: IDOK for the fix button (also
// Enter), IDCANCEL for the close button, Escape or the title bar's close box. Without a fix
// button, Enter closes too.
int ShowAfterRunDialog(HWND owner, const AfterRunDialogContent& content);

}  // namespace qm::win32
