#include "tools/designer/designer_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/button/button_rig.h"

namespace qm::designer {
namespace {

using qm::testing::ButtonRig;

// A form as the designer opens it: one button with the host's extent keys and a few of the
// control's own.
constexpr char kForm[] =
    "quillmar-form 1\n"
    "\n"
    "[control cmd_recuperar]\n"
    "class = Quillmar.ctlButton\n"
    "left = 4680\n"
    "top = 4200\n"
    "width = 2655\n"
    "height = 375\n"
    "prop _extentx = int32 4683\n"
    "prop _extenty = int32 661\n"
    "prop font = font \"Tahoma\" 8.25\n"
    "prop theme_file_no = int16 19\n"
    "prop enabled = int32 -1\n";

// The "prop" lines of a written form, in order.
std::vector<std::string> PropLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("prop ", 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

TEST(DesignerForm, SavingKeepsTheHostsExtentKeysFirst) {
  FormDataReadResult read = ReadFormData(kForm);
  ASSERT_TRUE(read.problems.empty());
  StoredControl& stored = read.form.controls.at(0);
  ButtonRig rig(stored.width, stored.height);
  rig.button.ReadProperties(stored.bag);

  StoreHostedButton(stored, rig.button, rig.host);
  const std::vector<std::string> props = PropLines(WriteFormData(read.form));
  ASSERT_GE(props.size(), 3u);
  // 2655 x 375 twips are 4683.1 x 661.5 hundredths of a millimetre (1440 twips = 2540).
  EXPECT_EQ(props[0], "prop _extentx = int32 4683");
  EXPECT_EQ(props[1], "prop _extenty = int32 661");
  EXPECT_EQ(props[2], "prop font = font \"Tahoma\" 8.25");
  EXPECT_NE(std::find(props.begin(), props.end(), "prop theme_file_no = int16 19"), props.end());
}

TEST(DesignerForm, AResizedButtonIsStoredAtItsNewSize) {
  FormDataReadResult read = ReadFormData(kForm);
  StoredControl& stored = read.form.controls.at(0);
  ButtonRig rig(stored.width, stored.height);
  rig.button.ReadProperties(stored.bag);
  rig.host.SetSize(1440, 720);  // one inch by half an inch

  StoreHostedButton(stored, rig.button, rig.host);
  EXPECT_EQ(stored.width, 1440);
  EXPECT_EQ(stored.height, 720);
  ASSERT_NE(stored.bag.Find("_extentx"), nullptr);
  EXPECT_EQ(BagToInt32(*stored.bag.Find("_extentx")), 2540);
  EXPECT_EQ(BagToInt32(*stored.bag.Find("_extenty")), 1270);
}

TEST(DesignerForm, ButtonsLargerThanThePixelBudgetAreNotRun) {
  // 256 MB of 32-bit pixels: 16384 x 4096 pixels at 15 twips each.
  const struct {
    int32_t width, height;
    bool runs;
  } cases[] = {
      {2655, 375, true},
      {0, 0, true},
      {16384 * 15, 4096 * 15, true},
      {16384 * 15 + 1, 4096 * 15, false},  // a part pixel more makes a whole column
      {2147483647, 375, false},
      {-15, 375, false},
      {2655, -1, false},
  };
  for (const auto& c : cases) {
    StoredControl stored;
    stored.width = c.width;
    stored.height = c.height;
    EXPECT_EQ(CanRun(stored), c.runs) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace qm::designer
