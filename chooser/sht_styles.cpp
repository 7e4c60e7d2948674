#include "chooser/sht_styles.h"

#include <exception>
#include <string>

#include "platform/errors.h"
#include "platform/runtime.h"

namespace qm {
namespace {

#ifdef _WIN32
constexpr char kPathSep = '\\';
#else
constexpr char kPathSep = '/';
#endif
constexpr const char* kThemePattern = "*.tsn";
constexpr const char* kChooserApp = "Marrowvane";
constexpr const char* kChooserSection = "Button Themes";
constexpr const char* kChooserKey = "Path";

// The page's handlers go on with their next step when one fails: a missing folder, a damaged
// file or a control that lacks a member must not stop the rest of the page from working.
template <class F>
void Step(F&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// A condition whose evaluation fails lets the guarded step run, the same as a true one.
template <class F>
bool TestOrTrue(F&& test) {
  try {
    return test();
  } catch (const std::exception&) {
    return true;
  }
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + kPathSep + name;
}

// A directory listing refuses names with characters no path may hold.
void CheckListable(const std::string& path) {
  for (unsigned char c : path) {
    if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '*' || c == '?') {
      throw RuntimeError(52, "Bad file name or number");
    }
  }
}

// Whether `folder` holds at least one normal theme file.
bool HoldsThemeFiles(const std::string& folder) {
  CheckListable(folder);
  return Rt().files && !Rt().files->ListFiles(folder, kThemePattern).empty();
}

int16_t ToInt16(const Variant& v) {
  if (const auto* i = std::get_if<int16_t>(&v)) return *i;
  if (const auto* i = std::get_if<int32_t>(&v)) {
    if (*i < -32768 || *i > 32767) throw OverflowError();
    return static_cast<int16_t>(*i);
  }
  throw TypeMismatchError();
}

RuntimeError InvalidPropertyValue() { return RuntimeError(380, "Invalid property value"); }

}  // namespace

ShtStyles::ShtStyles() : canvas_(735 / 15, 255 / 15) {
  // Member 0 of each array, as laid out; the first build stacks them on State1(0).
  const int lefts[3] = {120, 1560, 3000};
  for (int a = 0; a < 3; ++a) {
    PreviewBox box;
    box.left = lefts[a];
    box.top = 120;
    box.z = ++z_counter_;
    boxes_[a].push_back(box);
  }
  ThemePictures_.clear();  // never filled until the first load
}

void ShtStyles::Notify(ViewPart part) {
  if (view_) view_->Invalidate(part);
}

std::string ShtStyles::FileName() const {
  if (list_index_ < 0 || list_index_ >= static_cast<int>(files_.size())) return "";
  return files_[list_index_];
}

void ShtStyles::SetFileFolder(const std::string& folder) {
  CheckListable(folder);
  if (!Rt().files || !Rt().files->IsDirectory(folder)) throw RuntimeError(76, "Path not found");
  file_folder_ = folder;
  files_ = Rt().files->ListFiles(folder, kThemePattern);
  list_index_ = -1;
  Notify(ViewPart::kFileList);
}

void ShtStyles::RefreshFileList() {
  const std::string selected = FileName();
  files_.clear();
  if (Rt().files && !file_folder_.empty())
    files_ = Rt().files->ListFiles(file_folder_, kThemePattern);
  list_index_ = -1;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!selected.empty() && files_[i] == selected) list_index_ = static_cast<int>(i);
  }
  Notify(ViewPart::kFileList);
}

// Setting the index from code selects the entry and runs the click handling when the
// selection changes, as a click on the entry would.
void ShtStyles::SetListIndex(int index) {
  if (index < -1 || index >= static_cast<int>(files_.size())) throw InvalidPropertyValue();
  if (index == list_index_) return;
  list_index_ = index;
  Notify(ViewPart::kFileList);
  File1_Click();
}

void ShtStyles::SetScrollValue(int value) {
  if (value < 0 || value > scroll_max_) throw InvalidPropertyValue();
  scroll_value_ = value;
  Notify(ViewPart::kScroll);
  VScroll1_Change(value);
}

void ShtStyles::PropertyPage_Initialize() {
  Runtime& rt = Rt();
  Step([&] {
    caption_ = rt.app_title + " - Select Button Style!";
    Notify(ViewPart::kCaption);
  });
  Step([&] {
    if (rt.settings)
      path_text_ = rt.settings->Get(rt.app_title, "Settings", "ThemePath", path_text_);
  });
  Step([&] {
    if (TestOrTrue([&] { return HoldsThemeFiles(rt.app_path); })) path_text_ = rt.app_path;
  });
  Step([&] {
    const std::string themes = JoinPath(rt.app_path, "themes");
    if (TestOrTrue([&] { return HoldsThemeFiles(themes); })) path_text_ = themes;
  });
  Step([&] {
    const std::string saved =
        rt.settings ? rt.settings->Get(kChooserApp, kChooserSection, kChooserKey, "") : "";
    if (!saved.empty() && TestOrTrue([&] {
          CheckListable(saved);
          return rt.files && (rt.files->IsDirectory(saved) || rt.files->IsFile(saved));
        })) {
      path_text_ = saved;
    }
  });
  Notify(ViewPart::kPathText);
  Step([&] { SetFileFolder(path_text_); });
  Step([&] { RefreshFileList(); });
}

void ShtStyles::Text1_KeyUp(const std::string& text) {
  path_text_ = text;
  Step([&] { SetFileFolder(text); });
  Step([&] {
    if (!text.empty() && TestOrTrue([&] { return HoldsThemeFiles(text); }) && Rt().settings) {
      Rt().settings->Save(kChooserApp, kChooserSection, kChooserKey, text);
    }
  });
}

void ShtStyles::File1_UserSelect(int index) {
  if (index < -1 || index >= static_cast<int>(files_.size())) return;
  list_index_ = index;
  Notify(ViewPart::kFileList);
  File1_Click();
}

void ShtStyles::File1_Click() {
  if (FileName() == LastThemeFile_) return;
  Step([&] { LoadThemeFile(JoinPath(file_folder_, FileName()), ThemePictures_); });
  Step([&] { DoEvents(); });
  Step([&] { BuildPreview(); });
  Step([&] { LastThemeFile_ = FileName(); });
  // The list was disabled during the rebuild; give it the focus back.
  Step([&] {
    if (view_) view_->FocusFileList();
  });
}

void ShtStyles::Timer1_Timer() {
  // The timer fires once. A stopped timer may still have a tick on its way (a host stops its
  // system timer only when the tick returns, and the tick lets events run): it does nothing,
  // or it would load and build the file again in the middle of the first tick.
  if (!timer_enabled_) return;
  Runtime& rt = Rt();
  if (selected_.empty()) {
    Step([&] {
      if (!files_.empty()) SetListIndex(0);
    });
    timer_enabled_ = false;
    return;
  }
  timer_enabled_ = false;
  Step([&] { SetListIndex(ToInt16(selected_[0]->GetByName("theme_file_no"))); });
  Step([&] {
    caption_ = rt.app_title + " - Theme File Selected : " + FileName() + " , Style Selected : " +
               std::to_string(ToInt16(selected_[0]->GetByName("theme_no")));
    Notify(ViewPart::kCaption);
  });
  Step([&] { File1_Click(); });
  Step([&] { DoEvents(); });
  // Scroll the grid until the control's style is in view. This loop is not forgiving: it ends
  // at the first failure, which is how it stops for a style the grid does not have or when the
  // scroll bar is at its end.
  try {
    for (;;) {
      DoEvents();
      const int k = ToInt16(selected_[0]->GetByName("theme_no"));
      const PreviewBox& item = Box(BoxArray::kState1, k);
      if (item.top + item.height - scroll_value_ <= StylesLayout::kViewHeight) break;
      SetScrollValue(scroll_value_ + 100);
    }
  } catch (const std::exception&) {
  }
}

void ShtStyles::VScroll1_Change(int value) {
  scroll_value_ = value;
  content_top_ = -value;
  Notify(ViewPart::kScroll);
}

}  // namespace qm
