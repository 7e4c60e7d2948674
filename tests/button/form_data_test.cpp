/*
 * Tests the text form format read and written by ReadFormData and WriteFormData: an exact round
 * trip, tolerance of Windows line ends, comments and hex numbers, and per-line error recovery. A
 * read returns the form together with a list of problems, each with its line number and a message,
 * and reading carries on past them. The last test sends a ctlButton's written property bag through
 * the text and reads it into a second button.
 */
#include "button/form_data.h"

#include <gtest/gtest.h>

#include "tests/button/button_rig.h"

namespace qm::testing {
namespace {

// Sample gathers awkward values: a font name holding quotes and a backslash, the lowest int16, an
// int32 above its positive range, a caption with control, quote, backslash and non-ASCII bytes, an
// empty string, a bitmap with one differing pixel, an empty picture and an icon given only a size.
// The second control has only a name, so defaults must round-trip too.
FormData Sample() {
  StoredControl c;
  c.class_name = "Quillmar.ctlButton";
  c.name = "cmd_recuperar";
  c.left = 4680;
  c.top = 4200;
  c.width = 2655;
  c.height = 375;
  auto font = MakeFont("Tahoma \"Bold\"\\x", 8.25, true);
  font->strikethrough = true;
  c.bag.Write("font", font);
  c.bag.Write("theme_no", int16_t{-32768});
  // The cast keeps the bit pattern as a negative int32, which the writer has to reproduce exactly.
  c.bag.Write("forecolor", static_cast<int32_t>(0x80000012u));
  c.bag.Write("toolbarmode", true);
  c.bag.Write("caption", std::string("Recuperar opciones se\xC3\xB1"
                                     "aladas\n\t\r\"\\\x01\x7F ="));
  c.bag.Write("empty_text", std::string());
  Bitmap b(3, 2, Rgb(1, 2, 3));
  b.SetPixel(2, 1, Rgb(250, 0, 9));
  c.bag.Write("picstate1", PictureObject::FromBitmap(b));
  c.bag.Write("btnpicture", PictureObject::Empty());
  c.bag.Write("icon", PictureObject::Other(PictureType::kIcon, 847, 847));
  StoredControl d;
  d.name = "second";
  FormData form;
  form.controls = {c, d};
  return form;
}

// Three checks: nothing is reported, the read form equals the original, and writing it again gives
// identical text. Find is given the name in capitals, so lookup ignores case.
TEST(FormData, RoundTripIsExact) {
  const FormData form = Sample();
  const std::string text = WriteFormData(form);
  const FormDataReadResult back = ReadFormData(text);
  // The streamed message is evaluated only when the expectation fails, so problems[0] is read only
  // when at least one problem exists.
  EXPECT_TRUE(back.problems.empty()) << back.problems[0].line << ": " << back.problems[0].message;
  EXPECT_EQ(back.form, form);
  EXPECT_EQ(WriteFormData(back.form), text);
  EXPECT_NE(back.form.Find("CMD_RECUPERAR"), nullptr);
}

// Hex 0xFFFF is accepted for an int16 and read as -1, while decimal 40000 is rejected in the next
// test, and the ForeColor key is found below under its lower-case spelling.
TEST(FormData, ReadsWindowsLineEndsCommentsAndHexNumbers) {
  const auto r = ReadFormData(
      "quillmar-form 1\r\n# comment\r\n\r\n[control a]\r\nclass = X.Y\r\nwidth = 15\r\n"
      "prop ForeColor = int32 0x80000012\r\nprop n = int16 0xFFFF\r\n");
  EXPECT_TRUE(r.problems.empty());
  ASSERT_EQ(r.form.controls.size(), 1u);
  EXPECT_EQ(r.form.controls[0].width, 15);
  EXPECT_EQ(std::get<int32_t>(*r.form.controls[0].bag.Find("forecolor")),
            static_cast<int32_t>(0x80000012u));
  EXPECT_EQ(std::get<int16_t>(*r.form.controls[0].bag.Find("n")), -1);
}

// Each bad line costs only itself: the line before and after it are still read.
TEST(FormData, ABadLineCostsOnlyThatLine) {
  const char* const bad_lines[] = {
      "garbage without equals",
      "prop x = float 1.5",
      "prop x = int16 40000",
      "prop x = int32 12abc",
      "prop x = bool yes",
      "prop x = text \"unterminated",
      "prop x = text \"bad \\q escape\"",
      "prop x = text \"\\x4\"",
      "prop x = text \"a\" trailing",
      "prop x = font \"Tahoma\"",
      "prop x = font \"Tahoma\" 8 wavy",
      "prop x = font \"Tahoma\" nan",
      "prop x = picture bmp !!!!",
      "prop x = picture bmp AAAAAAAAAAAA",  // base64 fine, no picture inside
      "prop x = picture jpeg AAAA",
      "prop x = picture icon 1",
      "prop bad-key = int16 1",
      "width = wide",
      "colour = 5",
      "class = not a class",
      "[control]",
      "[control bad name]",
      "[window a",
  };
  for (const char* bad : bad_lines) {
    SCOPED_TRACE(bad);
    const std::string text = std::string("quillmar-form 1\n[control a]\nprop before = int16 1\n") +
                             bad + "\nprop after = int16 2\n";
    const auto r = ReadFormData(text);
    ASSERT_GE(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].line, 4);
    EXPECT_FALSE(r.problems[0].message.empty());
    const StoredControl* a = r.form.Find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->bag.Contains("before"));
    EXPECT_FALSE(a->bag.Contains("x"));
    // A broken section header ends the section before it; its properties go unread.
    if (bad[0] != '[') {
      EXPECT_TRUE(a->bag.Contains("after"));
      EXPECT_EQ(r.problems.size(), 1u);
    }
  }
}

TEST(FormData, MissingHeaderAndRepeatsAreReportedButRead) {
  const auto r = ReadFormData("[control a]\nprop k = int16 1\nprop K = int16 2\n");
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].line, 1);
  EXPECT_EQ(r.problems[1].line, 3);
  EXPECT_EQ(std::get<int16_t>(*r.form.Find("a")->bag.Find("k")), 2);
}

// The second rig starts without InitProperties, so the caption, the theme number 20 given to
// SetSkin and the first skin picture can only have come from the file; the pictures are compared
// by bitmap content.
TEST(FormData, StoredButtonComesBackThroughTheFile) {
  ButtonRig a;
  a.button.InitProperties();
  a.button.SetCaption("Caption with \"quotes\"");
  a.button.SetSkin(SolidPicture(20, 10, Rgb(9, 8, 7)), SolidPicture(20, 10, 0),
                   SolidPicture(20, 10, 0), "1000,300,60,60,60,60,60,60", 19, 20, false);
  StoredControl c;
  c.name = "cmd";
  a.button.WriteProperties(c.bag);
  FormData form;
  form.controls.push_back(c);
  const auto r = ReadFormData(WriteFormData(form));
  ASSERT_TRUE(r.problems.empty());
  ButtonRig b;
  b.button.ReadProperties(r.form.controls[0].bag);
  EXPECT_EQ(b.button.Caption(), "Caption with \"quotes\"");
  EXPECT_EQ(b.button.theme_no(), 20);
  EXPECT_EQ(*b.button.PicState1()->GetBitmap(), *a.button.PicState1()->GetBitmap());
}

}  // namespace
}  // namespace qm::testing
