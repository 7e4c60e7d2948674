// The preview grid of the chooser page: every style of the loaded theme file as three stacked
// boxes (normal, hot, pressed) painted once per load, four items to a row. Mouse feedback only
// changes which box is in front; nothing is drawn on mouse events.
#include <algorithm>
#include <string>

#include "chooser/sht_styles.h"
#include "platform/errors.h"
#include "platform/runtime.h"
#include "theme/stretch.h"

namespace qm {
namespace {

constexpr int kGap = 50;  // twips between items, across and down
constexpr int kPerRow = 4;

// The whole leading number of a text, 0 when it has none.
int LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1000000000; ++i) {
    n = n * 10 + (text[i] - '0');
  }
  return static_cast<int>(negative ? -n : n);
}

}  // namespace

std::string SkinCoordinates(int32_t mx1, int32_t my1, int32_t mx2, int32_t my2, int32_t mx3,
                            int32_t my3) {
  std::string text = "1000,300";
  for (int32_t v : {mx1, my1, mx2, my2, mx3, my3}) text += "," + std::to_string(v);
  return text;
}

const PreviewBox& ShtStyles::Box(BoxArray array, int index) const {
  const auto& boxes = boxes_[static_cast<int>(array)];
  if (index < 0 || index >= static_cast<int>(boxes.size())) throw SubscriptError();
  return boxes[index];
}

PreviewBox& ShtStyles::At(BoxArray a, int index) {
  return const_cast<PreviewBox&>(static_cast<const ShtStyles*>(this)->Box(a, index));
}

BoxArray ShtStyles::Front(int index) const {
  BoxArray front = BoxArray::kState1;
  for (BoxArray a : {BoxArray::kState2, BoxArray::kState3}) {
    if (Box(a, index).z > Box(front, index).z) front = a;
  }
  return front;
}

void ShtStyles::BringToFront(BoxArray a, int index) { At(a, index).z = ++z_counter_; }

int ShtStyles::LastImage() const {
  int last = std::min(static_cast<int>(ThemePictures_.size()) - 1, kMaxThemeImages);
  while (last >= 1 && !ThemePictures_[last]) --last;
  return std::max(last, 0);
}

int ShtStyles::StyleImage(int first, int state) const {
  const int n = first + state;
  return n <= LastImage() ? n : first;
}

void ShtStyles::DrawPreviewItem(int32_t ImageIndex, PreviewBox& Target) {
  if (ImageIndex < 0 || ImageIndex > kMaxThemeImages ||
      ImageIndex >= static_cast<int32_t>(ThemePictures_.size())) {
    throw SubscriptError();
  }
  int32_t margin_x = CornerWidth[ImageIndex] * 15;
  int32_t margin_y = CornerHeight[ImageIndex] * 15;
  if (ImageIndex == 1) {
    PreviewHeight_ = Target.height;
    PreviewWidth_ = Target.width;
    canvas_ = Bitmap(ScreenPixelsX(PreviewWidth_), ScreenPixelsY(PreviewHeight_));
  }
  canvas_.Fill(ResolveColor(canvas_back_color_));  // once per image: the bitmap's vector fill
  int32_t width = PreviewWidth_;
  int32_t height = PreviewHeight_;
  PaintSkin(ThemePictures_[ImageIndex], canvas_, margin_x, margin_y, width, height, kFalse,
            back_color_);
  Target.picture = PictureObject::FromBitmap(canvas_);
}

void ShtStyles::BuildPreview() {
  const int last_image = LastImage();  // read once, before the items are made
  if (last_image < 1) return;

  viewport_visible_ = false;
  file_list_enabled_ = false;
  Notify(ViewPart::kPreview);
  Notify(ViewPart::kFileList);

  for (auto& boxes : boxes_) boxes[0].visible = false;
  for (auto& boxes : boxes_) boxes.resize(1);  // destroys members 1 and up
  for (auto& boxes : boxes_) boxes[0].visible = true;

  PreviewBox& s1 = At(BoxArray::kState1, 0);
  s1.back_color = back_color_;
  for (BoxArray a : {BoxArray::kState2, BoxArray::kState3}) {
    PreviewBox& b = At(a, 0);
    b.back_color = s1.back_color;
    b.top = s1.top;
    b.left = s1.left;
  }
  BringToFront(BoxArray::kState1, 0);
  DrawPreviewItem(1, At(BoxArray::kState1, 0));
  DrawPreviewItem(StyleImage(1, 1), At(BoxArray::kState2, 0));
  DrawPreviewItem(StyleImage(1, 2), At(BoxArray::kState3, 0));
  At(BoxArray::kState1, 0).tag = "1";

  int k = 0;
  for (int first = 4; first <= last_image; first += 3) {
    ++k;
    for (auto& boxes : boxes_) {
      PreviewBox box = boxes[0];  // a new member takes member 0's settings
      box.picture = nullptr;
      box.tag.clear();
      box.z = ++z_counter_;
      box.visible = true;
      boxes.push_back(box);
    }
    const PreviewBox& prev = At(BoxArray::kState1, k - 1);
    int top, left;
    if (k % kPerRow == 0) {
      top = prev.top + prev.height + kGap;
      left = At(BoxArray::kState1, 0).left;
      const int bottom = top + At(BoxArray::kState1, k).height;
      if (bottom > StylesLayout::kViewHeight) {
        content_height_ = bottom + 150;
        const int max = content_height_ + kGap - StylesLayout::kViewHeight;
        if (max > 32767) throw OverflowError();
        scroll_max_ = max;
      } else {
        content_height_ = StylesLayout::kViewHeight;
        scroll_max_ = 0;
      }
      // A scroll bar never holds a value above its maximum: lowering the maximum below the
      // value moves the value down with it, and the content follows as on any change.
      if (scroll_value_ > scroll_max_) SetScrollValue(scroll_max_);
    } else {
      top = prev.top;
      left = prev.left + prev.width + kGap;
    }
    for (auto& boxes : boxes_) {
      boxes[k].top = top;
      boxes[k].left = left;
    }
    BringToFront(BoxArray::kState1, k);
    for (auto& boxes : boxes_) boxes[k].back_color = back_color_;
    At(BoxArray::kState1, k).tag = std::to_string(first);
    DrawPreviewItem(first, At(BoxArray::kState1, k));
    DrawPreviewItem(StyleImage(first, 1), At(BoxArray::kState2, k));
    DrawPreviewItem(StyleImage(first, 2), At(BoxArray::kState3, k));
  }

  viewport_visible_ = true;
  file_list_enabled_ = true;
  Notify(ViewPart::kScroll);
  Notify(ViewPart::kPreview);
  Notify(ViewPart::kFileList);
}

void ShtStyles::State_MouseDown(BoxArray /*array*/, int index, int button) { Press(index, button); }

void ShtStyles::Press(int index, int button) {
  BringToFront(BoxArray::kState3, index);
  Notify(ViewPart::kPreview);
  if (button != 1) return;
  const int first = LeadingNumber(Box(BoxArray::kState1, index).tag);
  // After a load that gave no image the old items stay on screen with nothing behind them.
  if (first < 1 || first > LastImage()) return;
  const int n1 = first, n2 = StyleImage(first, 1), n3 = StyleImage(first, 2);
  for (size_t i = 0; i < selected_.size(); ++i) {
    const std::string cords =
        SkinCoordinates(CornerWidth[n1] * 15, CornerHeight[n1] * 15, CornerWidth[n2] * 15,
                        CornerHeight[n2] * 15, CornerWidth[n3] * 15, CornerHeight[n3] * 15);
    selected_[i]->CallByName("SetSkin", {ThemePictures_[n1], ThemePictures_[n2], ThemePictures_[n3],
                                         cords, static_cast<int16_t>(list_index_),
                                         static_cast<int16_t>(index), static_cast<int16_t>(0)});
  }
}

void ShtStyles::State_MouseMove(BoxArray array, int index) {
  if (array == BoxArray::kState2) return;
  BringToFront(BoxArray::kState2, index);
  if (LastHoverItem_ != index) {
    // An item of an earlier, larger grid is gone; there is nothing to put back.
    if (LastHoverItem_ >= 0 && LastHoverItem_ < ItemCount()) {
      BringToFront(BoxArray::kState1, LastHoverItem_);
    }
    LastHoverItem_ = index;
  }
  Notify(ViewPart::kPreview);
}

void ShtStyles::State_MouseUp(BoxArray /*array*/, int index) {
  BringToFront(BoxArray::kState1, index);
  Notify(ViewPart::kPreview);
}

}  // namespace qm
