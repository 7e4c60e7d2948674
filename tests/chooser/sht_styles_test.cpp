/*
 * Tests the button-style chooser page: which folder its path box starts on, when a typed path is
 * saved to settings, how the theme file list is filled, and how the timer picks the selected
 * control's file and style and scrolls to it. Each test builds folders and theme files through the
 * ChooserTest fixture and plants settings in rt. It then calls a page entry point
 * (PropertyPage_Initialize, Text1_KeyUp or Timer1_Timer) and reads the page's state back. The two
 * settings keys are tuples of three strings: kSavedKey holds the folder the page saves, and
 * kThemePathKey a folder setting the page reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/chooser/chooser_fixture.h"

namespace qm::chooser_test {
namespace {

// Settings key under which the page saves the path box's folder; tests read it back to see whether
// it was written and with what.
const auto kSavedKey =
    std::make_tuple(std::string("Marrowvane"), std::string("Button Themes"), std::string("Path"));
// Settings key of a theme-path setting; its text ranks above the design path but below folders
// that hold theme files.
const auto kThemePathKey =
    std::make_tuple(std::string("Quillmar"), std::string("Settings"), std::string("ThemePath"));

// One start-up scenario: which sources of a theme folder exist, and which one the path box is
// expected to show.
struct StartCase {
  const char* name;
  bool theme_path_setting;
  bool themes_in_app_folder;
  bool themes_in_themes_folder;
  const char* saved;     // "" none, "dir" an existing folder, "gone" a missing one, or a literal
  const char* expected;  // "design", "setting", "app", "themes", "dir" or a literal
};

// Parameterised form of ChooserTest, so each StartCase runs against a fresh page and fake runtime.
class PageStart : public ChooserTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PageStart, PathBoxTakesTheHighestPriorityFolder) {
  const StartCase& c = GetParam();
  const std::string app = Folder("app");
  Folder("app/themes");
  // The page joins folder and name with the platform's own separator.
#ifdef _WIN32
  const std::string themes = app + "\\themes";
#else
  const std::string themes = app + "/themes";
#endif
  const std::string dir = Folder("saved");
  Rt().app_path = app;
  if (c.themes_in_app_folder) WriteTheme(app, "a.tsn", 1);
  if (c.themes_in_themes_folder) WriteTheme(themes, "b.tsn", 1);
  // The setting's text names no real folder, yet the "setting" case expects it verbatim, so the
  // page takes this source without checking it.
  if (c.theme_path_setting) rt.settings.values[kThemePathKey] = "from setting";
  // Turns the case's saved token into text: "dir" becomes the folder made above, "gone" a path
  // under it that was never created, and anything else is stored as given; "" stores nothing.
  const std::string saved = std::string(c.saved) == "dir"    ? dir
                            : std::string(c.saved) == "gone" ? dir + "/gone"
                                                             : c.saved;
  if (!saved.empty()) rt.settings.values[kSavedKey] = saved;

  page.PropertyPage_Initialize();

  const std::string e = c.expected;
  // Same translation for the expected text. Together the cases fix the priority: an existing saved
  // folder, then app/themes holding theme files, then the app folder holding them, then the
  // setting, then kDesignPath. For example, saved_gone skips its missing folder and lands on
  // themes.
  const std::string expected = e == "design"    ? kDesignPath
                               : e == "setting" ? "from setting"
                               : e == "app"     ? app
                               : e == "themes"  ? themes
                               : e == "dir"     ? dir
                                                : e;
  EXPECT_EQ(page.PathText(), expected);
  EXPECT_EQ(page.Caption(), "Quillmar - Select Button Style!");
  if (!saved.empty()) {
    EXPECT_EQ(rt.settings.values[kSavedKey], saved);  // never rewritten
  }
  // Start-up only reads settings: the save counter must stay at zero even when a folder was
  // chosen.
  EXPECT_EQ(rt.settings.saves, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Chooser, PageStart,
    ::testing::Values(StartCase{"nothing", false, false, false, "", "design"},
                      StartCase{"setting", true, false, false, "", "setting"},
                      StartCase{"app", true, true, false, "", "app"},
                      StartCase{"themes", true, true, true, "", "themes"},
                      StartCase{"saved", true, true, true, "dir", "dir"},
                      StartCase{"saved_gone", true, true, true, "gone", "themes"},
                      // A saved text the listing refuses is taken rather than checked.
                      StartCase{"saved_unlistable", false, false, false, "a|b", "a|b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the theme files are listed, "A.TSN" among them despite its upper-case extension, and
// notes.txt is left out; start-up selects no entry, hence -1.
TEST_F(ChooserTest, PageStartListsTheThemeFilesOfTheChosenFolder) {
  const std::string app = Folder("app");
  Rt().app_path = app;
  WriteTheme(app, "b.tsn", 1);
  WriteTheme(app, "A.TSN", 1);
  WriteFile(app, "notes.txt", {1, 2, 3});
  page.PropertyPage_Initialize();
  EXPECT_EQ(page.FileFolder(), app);
  EXPECT_EQ(page.Files(), (std::vector<std::string>{"A.TSN", "b.tsn"}));
  EXPECT_EQ(page.ListIndex(), -1);
}

// Typing in the path box lists any existing folder but saves it only when the folder holds theme
// files. Text naming no folder, the empty text included, leaves the previous list in place.
TEST_F(ChooserTest, PathBoxSavesOnlyAFolderHoldingThemeFiles) {
  const std::string with = Folder("with");
  const std::string without = Folder("without");
  WriteTheme(with, "a.tsn", 1);
  WriteFile(without, "a.txt", {1});

  page.Text1_KeyUp(with);
  EXPECT_EQ(rt.settings.values[kSavedKey], with);
  EXPECT_EQ(page.Files(), (std::vector<std::string>{"a.tsn"}));

  page.Text1_KeyUp(without);  // listed, not saved
  EXPECT_EQ(rt.settings.values[kSavedKey], with);
  EXPECT_EQ(page.FileFolder(), without);
  EXPECT_TRUE(page.Files().empty());

  page.Text1_KeyUp(with + "/nowhere");  // names no folder: the list stays
  EXPECT_EQ(page.FileFolder(), without);
  page.Text1_KeyUp("");
  EXPECT_EQ(page.FileFolder(), without);
  // Still one save: the folder without theme files, the missing path and the empty text wrote
  // nothing.
  EXPECT_EQ(rt.settings.saves, 1);
  // The box keeps whatever was last typed, even when the list did not follow it.
  EXPECT_EQ(page.PathText(), "");

  // A text the directory listing refuses cannot be tested for theme files; a test that fails
  // lets its step run, so it is saved (and the list stays).
  page.Text1_KeyUp("C:\\themes|old");
  EXPECT_EQ(rt.settings.values[kSavedKey], "C:\\themes|old");
  EXPECT_EQ(rt.settings.saves, 2);
  EXPECT_EQ(page.FileFolder(), without);
}

// Reloading is decided by file name alone. Showing x.tsn from folder b keeps the 2-item file
// loaded from a; only picking y.tsn and then x.tsn again loads b's 5-item x.tsn.
TEST_F(ChooserTest, SameFileNameInAnotherFolderIsNotReloaded) {
  const std::string a = Folder("a");
  const std::string b = Folder("b");
  WriteTheme(a, "x.tsn", 2);
  WriteTheme(b, "x.tsn", 5, 1);
  WriteTheme(b, "y.tsn", 3, 2);

  Show(a, "x.tsn");
  EXPECT_EQ(page.LastThemeFile(), "x.tsn");
  // Each load and build of a theme file makes one focus call, so this counts loads.
  EXPECT_EQ(view.focus_calls, 1);
  Show(b, "x.tsn");
  EXPECT_EQ(page.ItemCount(), 2);  // still the first folder's file
  Pick("y.tsn");
  EXPECT_EQ(page.ItemCount(), 3);
  Pick("x.tsn");
  EXPECT_EQ(page.ItemCount(), 5);
  EXPECT_EQ(page.LastThemeFile(), "x.tsn");
  EXPECT_TRUE(page.FileListEnabled());
}

// The timer turns itself off, selects list entry theme_file_no (2, the third file c.tsn), loads
// its 44 styles and scrolls until style 40's box is in view.
TEST_F(ChooserTest, TimerSelectsTheControlsFileAndScrollsItsStyleIntoView) {
  const std::string folder = Folder("themes");
  WriteTheme(folder, "a.tsn", 2);
  WriteTheme(folder, "b.tsn", 3);
  WriteTheme(folder, "c.tsn", 44);
  page.Text1_KeyUp(folder);
  FakeControl control;
  control.theme_file_no = 2;
  control.theme_no = 40;
  page.SetSelectedControls({&control});

  page.Timer1_Timer();

  EXPECT_FALSE(page.TimerEnabled());
  EXPECT_EQ(page.ListIndex(), 2);
  EXPECT_EQ(page.ItemCount(), 44);
  EXPECT_EQ(page.Caption(), "Quillmar - Theme File Selected : c.tsn , Style Selected : 40");
  EXPECT_EQ(page.Box(BoxArray::kState1, 40).top, 3620);
  EXPECT_EQ(page.ScrollValue(), 800);
  // The content is moved up by exactly the scroll value, so its top is the negated scroll
  // position.
  EXPECT_EQ(page.ContentTop(), -800);
  // The selected control is only read; the timer calls nothing on it.
  EXPECT_TRUE(control.calls.empty());
}

TEST_F(ChooserTest, ATickArrivingDuringTheTickDoesNothing) {
  // The timer fires once: a second tick that the first one's event passes let in (a timer
  // message still queued) must not load and build the file a second time.
  const std::string folder = Folder("themes");
  WriteTheme(folder, "a.tsn", 2);
  WriteTheme(folder, "b.tsn", 3);
  page.Text1_KeyUp(folder);
  FakeControl control;
  control.theme_file_no = 1;
  control.theme_no = 2;
  page.SetSelectedControls({&control});
  int inner_ticks = 0;
  // on_pass runs on each pass of the message pump. Only the first pass posts a nested
  // Timer1_Timer, and that call must return without a second load, as focus_calls of 1 shows.
  rt.pump.on_pass = [&] {
    if (inner_ticks++ == 0) rt.pump.Post([&] { page.Timer1_Timer(); });
  };
  page.Timer1_Timer();
  EXPECT_GT(inner_ticks, 0);
  EXPECT_EQ(view.focus_calls, 1);  // one load and build
  EXPECT_EQ(page.ItemCount(), 3);
  EXPECT_EQ(page.LastThemeFile(), "b.tsn");
  EXPECT_FALSE(page.TimerEnabled());
  EXPECT_EQ(page.Caption(), "Quillmar - Theme File Selected : b.tsn , Style Selected : 2");
}

// Style 60 lies past the file's 44, so the scroll stays at 0 while the caption still reports the
// requested number.
TEST_F(ChooserTest, TimerStopsScrollingForAStyleTheFileLacks) {
  const std::string folder = Folder("themes");
  WriteTheme(folder, "a.tsn", 44);
  page.Text1_KeyUp(folder);
  FakeControl control;
  control.theme_no = 60;
  page.SetSelectedControls({&control});
  page.Timer1_Timer();
  EXPECT_EQ(page.ItemCount(), 44);
  EXPECT_EQ(page.ScrollValue(), 0);
  EXPECT_EQ(page.Caption(), "Quillmar - Theme File Selected : a.tsn , Style Selected : 60");
}

// With no control selected, the timer selects entry 0 and loads its two styles, and the caption
// keeps its start-up text.
TEST_F(ChooserTest, TimerWithoutSelectionLoadsTheFirstFileAndKeepsTheCaption) {
  const std::string folder = Folder("themes");
  Rt().app_path = folder;
  WriteTheme(folder, "a.tsn", 2);
  WriteTheme(folder, "b.tsn", 3);
  page.PropertyPage_Initialize();
  page.Timer1_Timer();
  EXPECT_FALSE(page.TimerEnabled());
  EXPECT_EQ(page.ListIndex(), 0);
  EXPECT_EQ(page.ItemCount(), 2);
  EXPECT_EQ(page.Caption(), "Quillmar - Select Button Style!");
}

// theme_file_no 7 is past the one-file list: the selection stays at -1 and the caption's file name
// is empty (the double space), though the style number is still shown.
TEST_F(ChooserTest, TimerWithAFileIndexOutsideTheListKeepsTheSelection) {
  const std::string folder = Folder("themes");
  WriteTheme(folder, "a.tsn", 2);
  page.Text1_KeyUp(folder);
  FakeControl control;
  control.theme_file_no = 7;
  control.theme_no = 1;
  page.SetSelectedControls({&control});
  page.Timer1_Timer();
  EXPECT_EQ(page.ListIndex(), -1);
  EXPECT_EQ(page.Caption(), "Quillmar - Theme File Selected :  , Style Selected : 1");
}

}  // namespace
}  // namespace qm::chooser_test
