// shtStyles: the design-time page of ctlButton that lists the theme files of a folder, previews
// every style of the chosen file as a live button and applies a style to the selected controls
// with one click.
//
// The page keeps the state of all its widgets itself (texts, the file list, the preview boxes
// with their places, tags and front-to-back order, the scroll bar), so its logic runs without a
// window. A host shows that state through a StylesView and feeds the widgets' events back into
// the handlers below. All positions and sizes are twips.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/dispatch.h"
#include "platform/picture.h"
#include "theme/theme_file.h"

namespace qm {

// The three control arrays of the preview: normal, hot and pressed look of each item.
enum class BoxArray { kState1 = 0, kState2 = 1, kState3 = 2 };

// One borderless picture box of the preview content.
struct PreviewBox {
  int left = 0;
  int top = 0;
  int width = 1335;
  int height = 300;
  bool visible = false;
  Color back_color = kSysWindow;
  Picture picture;  // shown as the box's background picture; null when none
  std::string tag;
  uint64_t z = 0;  // front-to-back order among the content's boxes: higher is in front
};

// What of the page a view has to show again.
enum class ViewPart { kCaption, kPathText, kFileList, kPreview, kScroll };

class StylesView {
 public:
  virtual ~StylesView() = default;
  virtual void Invalidate(ViewPart part) = 0;
  virtual void FocusFileList() = 0;
};

// The page's fixed layout.
struct StylesLayout {
  static constexpr int kPageWidth = 7020, kPageHeight = 5580;
  static constexpr int kLabel2Left = 120, kLabel2Top = 0, kLabel2Width = 4935, kLabel2Height = 255;
  static constexpr int kText1Left = 120, kText1Top = 240, kText1Width = 6735, kText1Height = 285;
  static constexpr int kLabel1Left = 120, kLabel1Top = 600, kLabel1Width = 4695,
                       kLabel1Height = 255;
  static constexpr int kFile1Left = 120, kFile1Top = 840, kFile1Width = 6735, kFile1Height = 1005;
  static constexpr int kLabel6Left = 120, kLabel6Top = 2040, kLabel6Width = 1740,
                       kLabel6Height = 195;
  static constexpr int kViewLeft = 135, kViewTop = 2280, kViewWidth = 6720, kViewHeight = 3135;
  static constexpr int kContentWidth = 6375, kContentHeight = 3075;
  static constexpr int kScrollLeft = 6405, kScrollTop = 0, kScrollWidth = 255, kScrollHeight = 3030;
  static constexpr int kSmallChange = 100, kLargeChange = 1000;
  static constexpr int kTimerInterval = 100;  // ms
};

inline constexpr const char* kPageCaption = "General";
inline constexpr const char* kPathLabel = "Styles Path : (Loads *.Tsn Styles)";
inline constexpr const char* kTypeLabel = "Select Theme Type :";
inline constexpr const char* kPreviewLabel = "Buttons Preview / Test :";
inline constexpr const char* kDesignPath = "C:\\Program Files\\Tessaline\\themes";
inline constexpr const char* kLabelFont = "Tahoma";
inline constexpr double kLabelFontSize = 8.25;

class ShtStyles {
 public:
  ShtStyles();

  // The host's side.
  void SetView(StylesView* view) { view_ = view; }
  void SetSelectedControls(std::vector<Dispatchable*> controls) { selected_ = std::move(controls); }
  void SetBackColor(Color c) { back_color_ = c; }

  // Event handlers.
  void PropertyPage_Initialize();  // page start
  void Text1_KeyUp(const std::string& text);
  void File1_Click();
  // The user picked entry `index` of the file list.
  void File1_UserSelect(int index);
  void Timer1_Timer();
  void State_MouseDown(BoxArray array, int index, int button);
  void State_MouseMove(BoxArray array, int index);
  void State_MouseUp(BoxArray array, int index);
  // The scroll bar's value changed or its thumb was dragged to `value`.
  void VScroll1_Change(int value);

  // The grid.
  void BuildPreview();
  void DrawPreviewItem(int32_t ImageIndex, PreviewBox& Target);

  // What the page shows.
  const std::string& Caption() const { return caption_; }
  const std::string& PathText() const { return path_text_; }
  const std::string& FileFolder() const { return file_folder_; }
  const std::vector<std::string>& Files() const { return files_; }
  int ListIndex() const { return list_index_; }
  // The selected file name without folder, empty when none is selected.
  std::string FileName() const;
  bool FileListEnabled() const { return file_list_enabled_; }
  bool ViewportVisible() const { return viewport_visible_; }
  int ContentTop() const { return content_top_; }
  int ContentHeight() const { return content_height_; }
  int ScrollValue() const { return scroll_value_; }
  int ScrollMax() const { return scroll_max_; }
  bool TimerEnabled() const { return timer_enabled_; }
  Color BackColor() const { return back_color_; }
  int ItemCount() const { return static_cast<int>(boxes_[0].size()); }
  const PreviewBox& Box(BoxArray array, int index) const;
  // Which of an item's three boxes is in front.
  BoxArray Front(int index) const;
  const std::string& LastThemeFile() const { return LastThemeFile_; }
  int LastHoverItem() const { return LastHoverItem_; }
  const PictureList& ThemePictures() const { return ThemePictures_; }

 private:
  std::vector<PreviewBox>& Array(BoxArray a) { return boxes_[static_cast<int>(a)]; }
  PreviewBox& At(BoxArray a, int index);
  void BringToFront(BoxArray a, int index);
  void SetFileFolder(const std::string& folder);
  void RefreshFileList();
  void SetListIndex(int index);
  void SetScrollValue(int value);
  void Press(int index, int button);
  // The number of the last image of ThemePictures that can be shown, 0 when none.
  int LastImage() const;
  // The image that stands for image `first + state` of a style: the normal image when the
  // style has no such image.
  int StyleImage(int first, int state) const;
  void Notify(ViewPart part);

  StylesView* view_ = nullptr;
  std::vector<Dispatchable*> selected_;
  Color back_color_ = kSysButtonFace;

  std::string caption_ = kPageCaption;
  std::string path_text_ = kDesignPath;
  std::string file_folder_;
  std::vector<std::string> files_;
  int list_index_ = -1;
  bool file_list_enabled_ = true;
  bool timer_enabled_ = true;

  bool viewport_visible_ = true;
  int content_top_ = 0;
  int content_height_ = StylesLayout::kContentHeight;
  int scroll_value_ = 0;
  int scroll_max_ = 0;

  std::array<std::vector<PreviewBox>, 3> boxes_;
  uint64_t z_counter_ = 0;
  Bitmap canvas_;  // Picture1, the off-screen canvas every preview image is drawn on
  Color canvas_back_color_ = kSysButtonFace;

  std::string LastThemeFile_;
  PictureList ThemePictures_;
  int32_t PreviewWidth_ = 0;
  int32_t PreviewHeight_ = 0;
  int32_t LastHoverItem_ = 0;
};

// "1000,300," and the six margins of a style's images (pixels x 15), as the control takes them.
std::string SkinCoordinates(int32_t mx1, int32_t my1, int32_t mx2, int32_t my2, int32_t mx3,
                            int32_t my3);

}  // namespace qm
