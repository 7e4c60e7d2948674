// The chooser page as real windows: labels, the path box, the file list, the preview viewport
// with its scrolled content and scroll bar, and the page's one-shot timer. It shows the page's
// state and feeds the windows' events to the page's handlers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "chooser/sht_styles.h"
#include "platform/win32/win32_base.h"

namespace qm::designer {

class StylesPageWindow : public StylesView {
 public:
  // Creates the page's window at (x, y) pixels of `parent` and starts the page: the page
  // start steps run and the timer is started.
  StylesPageWindow(HWND parent, int x, int y, ShtStyles& page);
  ~StylesPageWindow() override;
  StylesPageWindow(const StylesPageWindow&) = delete;
  StylesPageWindow& operator=(const StylesPageWindow&) = delete;

  HWND hwnd() const { return page_hwnd_; }
  // The page's caption changed (a property pages dialog shows it as the page's tab).
  std::function<void(const std::string&)> on_caption;
  // Something the page shows changed; for automation reports.
  std::function<void()> on_changed;

  void Invalidate(ViewPart part) override;
  void FocusFileList() override;

 private:
  static LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ViewportProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ContentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Page(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Viewport(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Content(UINT msg, WPARAM wp, LPARAM lp);
  void PaintContent(HDC dc);
  // The topmost visible box under a point of the content, in pixels; false when none.
  bool HitBox(int x, int y, BoxArray* array, int* index) const;
  void Mouse(UINT msg, int x, int y);

  ShtStyles& page_;
  HWND page_hwnd_ = nullptr;
  HWND text1_ = nullptr;
  WNDPROC edit_proc_ = nullptr;  // the path box's own window procedure
  HWND file1_ = nullptr;
  HWND viewport_ = nullptr;
  HWND content_ = nullptr;
  HWND vscroll_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH back_brush_ = nullptr;
  std::vector<std::string> shown_files_;
  bool captured_ = false;
  BoxArray captured_array_ = BoxArray::kState1;
  int captured_index_ = 0;
};

}  // namespace qm::designer
