/*
 * Checks how ctlButton stores and restores its properties through a PropertyBag: which keys
 * ReadProperties asks for and in what order, which defaults it falls back to, which keys
 * WriteProperties emits, and that a write followed by a read gives back the same bag.
 * StoredMainButton builds the bag of a skinned button, and most cases start from it. ButtonRig
 * supplies the host, whose display name and ambient font feed the reading defaults. The last test
 * covers the bag's own value coercions and its case-insensitive keys.
 */
#include <gtest/gtest.h>

#include "button/property_bag.h"
#include "platform/errors.h"
#include "platform/text_util.h"
#include "tests/button/button_rig.h"

namespace qm::testing {
namespace {

// cmd_recuperar as the main window stores it.
PropertyBag StoredMainButton() {
  // The bag holds no Caption and no BtnPicture key, so reading it takes the caption from the
  // host's display name and leaves has_picture false.
  PropertyBag bag;
  bag.Write("_extentx", int32_t{4683});
  bag.Write("_extenty", int32_t{661});
  bag.Write("Font", MakeFont("Tahoma", 8.25));
  bag.Write("theme_file_no", int16_t{19});
  bag.Write("theme_no", int16_t{20});
  bag.Write("Forecolor", static_cast<int32_t>(0x80000012u));
  bag.Write("Backcolor", int32_t{0x00FFFFFF});
  bag.Write("Enabled", int32_t{-1});
  bag.Write("ToolbarMode", false);
  // The three state images are already 177 x 25 pixels and Skin_Cords already names 2655 x 375
  // twips, the rig's default size, so the first test can expect the pictures back as they were
  // stored, without a new stretch.
  bag.Write("PicState1", SolidPicture(177, 25, Rgb(230, 230, 230)));
  bag.Write("PicState2", SolidPicture(177, 25, Rgb(200, 225, 250)));
  bag.Write("PicState3", SolidPicture(177, 25, Rgb(120, 135, 160)));
  bag.Write("Skin_Cords", std::string("2655,375,60,60,60,60,60,60"));
  return bag;
}

TEST(CtlButtonStored, MainWindowButtonReadsBackSkinnedWithoutStretching) {
  ButtonRig rig;
  rig.host.display_name = "cmd_recuperar";
  const PropertyBag bag = StoredMainButton();
  // Only ReadProperties runs here, and announced stays empty: reading the stored values announces
  // no property changes.
  rig.button.ReadProperties(bag);
  ctlButton& b = rig.button;
  EXPECT_EQ(*b.Font(), *MakeFont("Tahoma", 8.25));
  EXPECT_EQ(b.theme_file_no(), 19);
  EXPECT_EQ(b.theme_no(), 20);
  EXPECT_EQ(b.ForeColor(), 0x80000012u);
  EXPECT_EQ(b.BackColor(), 0x00FFFFFFu);
  EXPECT_TRUE(b.Enabled());
  EXPECT_FALSE(b.ToolbarMode());
  EXPECT_EQ(b.Skin_Cords(), "2655,375,60,60,60,60,60,60");
  // The lowercase lookup key also finds the entry, and the control holds that same Picture object
  // rather than a stretched copy.
  EXPECT_EQ(b.PicState1(), std::get<Picture>(*bag.Find("picstate1")));  // as stored
  EXPECT_EQ(b.Caption(), "cmd_recuperar");
  EXPECT_FALSE(b.has_picture());
  EXPECT_TRUE(b.properties_read());
  EXPECT_TRUE(rig.host.announced.empty());
  EXPECT_EQ(rig.Pixel(1, 1), Rgb(230, 230, 230));
}

// An unchanged control after InitProperties writes only these five keys, so only their
// InitProperties values differ from the defaults used when reading. For example, Enabled is
// written as -1 while the reading default is false, and Skin_Cords is written as "" while reading
// without it gives eight zeros.
TEST(CtlButtonStored, NewUnchangedControlWritesOnlyWhatDiffersFromDefaults) {
  ButtonRig rig;
  rig.button.InitProperties();
  PropertyBag bag;
  rig.button.WriteProperties(bag);
  std::vector<std::string> keys;
  for (const auto& [k, v] : bag.Entries()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"font", "forecolor", "enabled", "toolbarmode",
                                            "skin_cords"}));
  // The colour is stored as the int32_t with the same bits as the unsigned value ForeColor
  // returns.
  EXPECT_EQ(std::get<int32_t>(*bag.Find("Forecolor")), static_cast<int32_t>(0x80000012u));
  EXPECT_EQ(std::get<int32_t>(*bag.Find("Enabled")), -1);
  EXPECT_EQ(std::get<bool>(*bag.Find("ToolbarMode")), false);
  EXPECT_EQ(std::get<std::string>(*bag.Find("Skin_Cords")), "");
}

TEST(CtlButtonStored, WriteThenReadGivesTheSameControl) {
  ButtonRig a;
  a.button.ReadProperties(StoredMainButton());
  a.button.SetCaption("Recuperar");
  a.button.SetButtonPicture(SolidPicture(16, 16, Rgb(1, 2, 3)));
  a.button.SetEnabled(false);
  PropertyBag first;
  a.button.WriteProperties(first);
  // SetEnabled(false) equals the reading default, so the key is left out and reading the bag back
  // still gives a disabled control.
  EXPECT_FALSE(first.Contains("Enabled"));  // disabled equals the default

  ButtonRig b;
  b.button.ReadProperties(first);
  PropertyBag second;
  b.button.WriteProperties(second);
  // The two bags compare equal, so one read and write cycle neither loses nor adds a stored value.
  // The BtnPicture key carries has_picture across.
  EXPECT_EQ(first, second);
  EXPECT_TRUE(b.button.has_picture());
}

// Entries reports keys in lowercase, so expected names go through this helper before they are
// compared.
std::vector<std::string> Lower(std::vector<std::string> keys) {
  for (std::string& k : keys) k = AsciiLower(k);
  return keys;
}

TEST(CtlButtonStored, EveryKeyIsWrittenInItsOrder) {
  // A control that differs from every default, so all thirteen keys are stored.
  ButtonRig rig;
  // The caption differs from the display name, and ToolbarMode and BtnPicture differ from their
  // defaults, so those keys are written too. The theme numbers, colours and pictures come from the
  // stored bag.
  rig.host.display_name = "cmd_ok";
  rig.button.ReadProperties(StoredMainButton());
  rig.button.SetCaption("Aceptar");
  rig.button.SetToolbarMode(true);
  rig.button.SetButtonPicture(SolidPicture(8, 8, Rgb(1, 2, 3)));
  PropertyBag bag;
  rig.button.WriteProperties(bag);
  std::vector<std::string> keys;
  for (const auto& [k, v] : bag.Entries()) keys.push_back(k);
  EXPECT_EQ(keys, Lower({"Font", "theme_file_no", "theme_no", "Forecolor", "Backcolor", "Caption",
                         "Enabled", "ToolbarMode", "PicState1", "PicState2", "PicState3",
                         "Skin_Cords", "BtnPicture"}));
  EXPECT_EQ(std::get<int16_t>(*bag.Find("theme_file_no")), 19);
  EXPECT_EQ(std::get<int16_t>(*bag.Find("theme_no")), 20);
}

TEST(CtlButtonStored, KeysAreReadInTheirOrder) {
  // The same order whether a key is stored or its default is used.
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored);
    PropertyBag bag = stored ? StoredMainButton() : PropertyBag();
    std::vector<std::string> asked;
    // LogLookups records every key ReadProperties asks for. The order differs from the write
    // order: the pictures come before the theme numbers, and Enabled sits between theme_file_no
    // and theme_no.
    bag.LogLookups(&asked);
    ButtonRig rig;
    rig.button.ReadProperties(bag);
    EXPECT_EQ(Lower(asked), Lower({"Font", "PicState1", "PicState2", "PicState3", "BtnPicture",
                                   "theme_file_no", "Enabled", "theme_no", "Caption", "Forecolor",
                                   "Backcolor", "ToolbarMode", "Skin_Cords"}));
  }
}

// With nothing stored, the control takes the host's ambient font object itself (the pointers
// compare equal), the display name as caption, ForeColor 0, BackColor kSysButtonFace, and a
// disabled state.
TEST(CtlButtonStored, EmptyBagGivesTheReadingDefaults) {
  ButtonRig rig;
  rig.host.display_name = "cmdOk";
  rig.button.ReadProperties(PropertyBag());
  ctlButton& b = rig.button;
  EXPECT_EQ(b.Font(), rig.host.ambient_font);
  EXPECT_EQ(b.Caption(), "cmdOk");
  EXPECT_EQ(b.ForeColor(), 0u);
  EXPECT_EQ(b.BackColor(), kSysButtonFace);
  EXPECT_FALSE(b.Enabled());
  EXPECT_FALSE(b.ToolbarMode());
  EXPECT_EQ(b.PicState1(), nullptr);
  EXPECT_EQ(b.Skin_Cords(), "0,0,0,0,0,0,0,0");
  EXPECT_TRUE(b.properties_read());
}

// Each case overwrites one key of the stored bag with a value that cannot be converted. The other
// keys still read their stored values and properties_read is still set, so a failing key only
// falls back to its own default, for example theme_no to 0.
TEST(CtlButtonStored, ABadValueCostsOnlyItsKey) {
  struct Case {
    const char* key;
    BagValue value;
  };
  const Case cases[] = {
      {"theme_no", std::string("abc")},
      {"theme_no", int32_t{70000}},  // does not fit 16 bits
      {"Font", int16_t{1}},
      {"PicState1", std::string("not a picture")},
      {"Enabled", std::string("yes")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    PropertyBag bag = StoredMainButton();
    bag.Write(c.key, c.value);
    ButtonRig rig;
    rig.button.ReadProperties(bag);
    const std::string key = c.key;
    EXPECT_EQ(rig.button.theme_file_no(), 19);
    EXPECT_EQ(rig.button.theme_no(), key == "theme_no" ? 0 : 20);
    EXPECT_EQ(rig.button.BackColor(), 0x00FFFFFFu);
    EXPECT_EQ(rig.button.Skin_Cords(), "2655,375,60,60,60,60,60,60");
    // Only the PicState1 case loses its picture; a bad value under any other key leaves the stored
    // image in place.
    EXPECT_EQ(rig.button.PicState1() == nullptr, key == "PicState1");
    EXPECT_TRUE(rig.button.properties_read());
  }
}

// A 300 x 200 pixel picture on a 6000 x 4000 twip control is kept as the same object, and no
// dialog is shown.
TEST(CtlButtonStored, OversizedStoredPictureIsTakenUnchecked) {
  PropertyBag bag;
  const Picture big = SolidPicture(300, 200, 0);
  bag.Write("BtnPicture", big);
  ButtonRig rig(6000, 4000);
  rig.button.ReadProperties(bag);
  EXPECT_EQ(rig.button.ButtonPicture(), big);
  EXPECT_TRUE(rig.button.has_picture());
  EXPECT_TRUE(rig.rt.dialogs.shown.empty());
}

// A caption equal to the display name is not written, so a control read under another name takes
// that name as its caption.
TEST(CtlButtonStored, CaptionEqualToTheNameFollowsARename) {
  ButtonRig a;
  a.host.display_name = "ctlButton1";
  a.button.InitProperties();
  PropertyBag bag;
  a.button.WriteProperties(bag);
  EXPECT_FALSE(bag.Contains("Caption"));
  ButtonRig b;
  b.host.display_name = "cmd_ok";
  b.button.ReadProperties(bag);
  EXPECT_EQ(b.button.Caption(), "cmd_ok");
}

// Strings are trimmed and parsed, true becomes -1, and "0" and "True" convert to bools. A value
// outside 16 bits, trailing characters, or text given where a font is expected throws
// RuntimeError.
TEST(PropertyBagConversions, ReadersCoerceLikeTheFormRuntime) {
  EXPECT_EQ(BagToInt16(std::string(" 12 ")), 12);
  EXPECT_EQ(BagToInt16(true), -1);
  EXPECT_EQ(BagToInt32(int16_t{-5}), -5);
  EXPECT_FALSE(BagToBool(std::string("0")));
  EXPECT_TRUE(BagToBool(std::string("True")));
  EXPECT_EQ(BagToText(int32_t{-1}), "-1");
  EXPECT_THROW(BagToInt16(int32_t{40000}), RuntimeError);
  EXPECT_THROW(BagToInt16(std::string("1x")), RuntimeError);
  EXPECT_THROW(BagToFont(std::string("Tahoma")), RuntimeError);
  PropertyBag bag;
  // Write refuses a key with a space and a null Picture.
  EXPECT_THROW(bag.Write("bad key", int16_t{1}), RuntimeError);
  EXPECT_THROW(bag.Write("p", Picture()), RuntimeError);
  // Keys that differ only in case name one entry: the second write replaces the value, and the
  // entry's key is reported in lowercase.
  bag.Write("Skin_Cords", std::string("a"));
  bag.Write("SKIN_CORDS", std::string("b"));
  EXPECT_EQ(bag.Size(), 1u);
  EXPECT_EQ(bag.Entries()[0].first, "skin_cords");
  EXPECT_EQ(std::get<std::string>(*bag.Find("skin_Cords")), "b");
}

}  // namespace
}  // namespace qm::testing
