// The main window's committed form data, as the program is built with it: cmd_recuperar's
// position and stored properties, checked against what the window must show, so that a
// regenerated file with another theme, colour, font or skin fails here and not on screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "button/form_data.h"
#include "tests/button/button_rig.h"

namespace qm::testing {
namespace {

std::string ReadCommittedForm() {
  std::ifstream in(QM_FRMINDEX_FRM, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Mean of a colour's three components.
int Lightness(Color c) { return (RedOf(c) + GreenOf(c) + BlueOf(c)) / 3; }

TEST(CommittedForm, MainButtonIsStoredAsTheWindowShowsIt) {
  const std::string text = ReadCommittedForm();
  ASSERT_FALSE(text.empty()) << "cannot read " << QM_FRMINDEX_FRM;
  const FormDataReadResult read = ReadFormData(text);
  EXPECT_TRUE(read.problems.empty());
  const StoredControl* stored = read.form.Find("cmd_recuperar");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->class_name, "Quillmar.ctlButton");
  EXPECT_EQ(stored->left, 4680);
  EXPECT_EQ(stored->top, 4200);
  EXPECT_EQ(stored->width, 2655);
  EXPECT_EQ(stored->height, 375);
  // No caption and no button picture are stored: the window's load handler sets the caption.
  EXPECT_FALSE(stored->bag.Contains("Caption"));
  EXPECT_FALSE(stored->bag.Contains("BtnPicture"));

  // The control reads them as the program does.
  ButtonRig rig(stored->width, stored->height);
  rig.host.display_name = "cmd_recuperar";
  rig.button.ReadProperties(stored->bag);
  ctlButton& b = rig.button;
  ASSERT_NE(b.Font(), nullptr);
  EXPECT_EQ(b.Font()->name, "Tahoma");
  EXPECT_DOUBLE_EQ(b.Font()->size, 8.25);
  EXPECT_FALSE(b.Font()->bold || b.Font()->italic || b.Font()->underline ||
               b.Font()->strikethrough);
  EXPECT_EQ(b.theme_file_no(), 19);
  EXPECT_EQ(b.theme_no(), 20);
  EXPECT_EQ(b.ForeColor(), 0x80000012u);  // the system's button text colour
  EXPECT_EQ(b.BackColor(), 0x00FFFFFFu);
  EXPECT_TRUE(b.Enabled());
  EXPECT_FALSE(b.ToolbarMode());
  EXPECT_EQ(b.Skin_Cords(), "2655,375,60,60,60,60,60,60");
  EXPECT_EQ(b.Caption(), "cmd_recuperar");
  EXPECT_FALSE(b.has_picture());
  EXPECT_TRUE(rig.host.announced.empty());

  // Three 177 x 25 state images: a light grey bar, a light blue one and a darker blue-grey
  // one. Their middle pixel tells them apart.
  const Picture images[3] = {b.PicState1(), b.PicState2(), b.PicState3()};
  Color middle[3] = {};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    ASSERT_TRUE(images[k] && images[k]->GetBitmap());
    EXPECT_EQ(images[k]->GetBitmap()->Width(), 177);
    EXPECT_EQ(images[k]->GetBitmap()->Height(), 25);
    middle[k] = images[k]->GetBitmap()->GetPixel(88, 12);
  }
  const Color grey = middle[0], blue = middle[1], pressed = middle[2];
  EXPECT_GE(Lightness(grey), 170) << std::hex << grey;
  EXPECT_LE(std::abs(RedOf(grey) - BlueOf(grey)), 16) << std::hex << grey;
  EXPECT_LE(std::abs(RedOf(grey) - GreenOf(grey)), 16) << std::hex << grey;
  EXPECT_GE(Lightness(blue), 140) << std::hex << blue;
  EXPECT_GT(BlueOf(blue), RedOf(blue) + 20) << std::hex << blue;
  EXPECT_LT(Lightness(pressed), Lightness(grey)) << std::hex << pressed;
  EXPECT_LT(Lightness(pressed), Lightness(blue)) << std::hex << pressed;
  EXPECT_GE(BlueOf(pressed), RedOf(pressed)) << std::hex << pressed;
  // The normal image is what the control shows (left of the centred caption).
  EXPECT_EQ(rig.Pixel(10, 12), images[0]->GetBitmap()->GetPixel(10, 12));
}

}  // namespace
}  // namespace qm::testing
