/*
 * Checks ctlButton's property setters, new-instance defaults, picture size limit, key handling and
 * the mouse, focus and timer state machine, each case on its own fresh ButtonRig. Most tests are
 * tables walked in a loop with SCOPED_TRACE naming the failing case, and ClearRecords runs after
 * set-up so that only the action under test is counted. The state numbers the tests read back are
 * 0 for the plain look, 1 after a MouseMove and 2 after a left MouseDown. Handlers such as Click
 * and KeyDown are plain callables on the button that the tests assign to count calls.
 */
#include "button/ctl_button.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/errors.h"
#include "tests/button/button_rig.h"

namespace qm::testing {
namespace {

// Each case builds a new rig so that an earlier setter cannot affect what a later one records, and
// the whole recorded sequence is compared, so both the number of repaints and their order relative
// to the announcement matter. button_state must stay 0 because no pointer event happens.
TEST(CtlButtonProperties, SettersStoreAnnounceAndRepaintInTheirOrder) {
  using Seq = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(ctlButton&)> set;
    std::function<bool(ctlButton&)> check;
    Seq sequence;  // announcements and repaints, in order
  };
  // The Font case compares the handles themselves, unlike NewInstanceDefaults, which compares the
  // fonts' contents, so the getter must hand back the very handle given to the setter.
  auto font = MakeFont("Arial", 10, true);
  const Case cases[] = {
      // On a new instance the resize handling only repaints, so BackColor repaints twice.
      {"BackColor", [](ctlButton& b) { b.SetBackColor(0x00123456); },
       [](ctlButton& b) { return b.BackColor() == 0x00123456u; },
       Seq{"announce Backcolor", "refresh", "refresh"}},
      {"Caption", [](ctlButton& b) { b.SetCaption("Hola"); },
       [](ctlButton& b) { return b.Caption() == "Hola"; }, Seq{"announce Caption", "refresh"}},
      // Enabled and ToolbarMode repaint first and announce afterwards.
      {"Enabled", [](ctlButton& b) { b.SetEnabled(false); },
       [](ctlButton& b) { return !b.Enabled(); }, Seq{"refresh", "announce Enabled"}},
      {"Font", [&](ctlButton& b) { b.SetFont(font); },
       [&](ctlButton& b) { return b.Font() == font; }, Seq{"announce Font", "refresh"}},
      {"ForeColor", [](ctlButton& b) { b.SetForeColor(0x000000FF); },
       [](ctlButton& b) { return b.ForeColor() == 0x000000FFu; },
       Seq{"announce Forecolor", "refresh"}},
      {"ToolbarMode", [](ctlButton& b) { b.SetToolbarMode(true); },
       [](ctlButton& b) { return b.ToolbarMode(); }, Seq{"refresh", "announce ToolbarMode"}},
      {"ButtonPicture", [](ctlButton& b) { b.SetButtonPicture(SolidPicture(16, 16, 0xFF)); },
       [](ctlButton& b) { return b.has_picture(); }, Seq{"announce BtnPicture", "refresh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonRig rig;
    // Construction and the initial resize already announce and repaint, and clearing here keeps
    // those out of the compared sequence.
    rig.ClearRecords();
    c.set(rig.button);
    EXPECT_TRUE(c.check(rig.button));
    EXPECT_EQ(rig.host.sequence, c.sequence);
    EXPECT_EQ(rig.button.button_state(), 0);
  }
}

// SetCaption must let queued pump events run before it records its announcement: the posted event
// reads the announcement count while it runs, and the sentinel 99 stays put if the event never
// runs, failing the check.
TEST(CtlButtonProperties, CaptionLetsEventsRunBeforeAnnouncing) {
  ButtonRig rig;
  size_t announced_when_event_ran = 99;
  rig.rt.pump.Post([&] { announced_when_event_ran = rig.host.announced.size(); });
  rig.button.SetCaption("");
  EXPECT_EQ(announced_when_event_ran, 0u);
  EXPECT_EQ(rig.button.Caption(), "");
  EXPECT_TRUE(rig.rt.text.drawn.empty());  // an empty caption draws no text
}

TEST(CtlButtonProperties, NewInstanceDefaults) {
  // The rig is sized like a newly placed control, and the display name set next is what
  // InitProperties copies into the caption.
  ButtonRig rig(ctlButton::kNewWidth, ctlButton::kNewHeight);
  rig.host.display_name = "ctlButton1";
  rig.button.InitProperties();
  ctlButton& b = rig.button;
  EXPECT_EQ(b.Caption(), "ctlButton1");
  EXPECT_EQ(*b.Font(), *MakeFont("Tahoma", 8.25));
  EXPECT_EQ(b.ForeColor(), kSysButtonText);
  EXPECT_EQ(b.BackColor(), kSysButtonFace);
  EXPECT_TRUE(b.Enabled());
  EXPECT_FALSE(b.ToolbarMode());
  EXPECT_EQ(b.PicState1(), nullptr);
  EXPECT_EQ(b.Skin_Cords(), "");
  EXPECT_EQ(b.theme_file_no(), 0);
  EXPECT_EQ(b.theme_no(), 0);
  EXPECT_FALSE(b.properties_read());
  EXPECT_EQ(b.nHwnd(), rig.host.window_handle);
}

// On a fresh control the getter returns a non-null picture whose handle is 0, returns the same
// object on a second call, and has_picture still reports false.
TEST(CtlButtonPicture, GetterOnFreshControlGivesTheSameEmptyObject) {
  ButtonRig rig;
  Picture p = rig.button.ButtonPicture();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Handle(), 0u);
  EXPECT_EQ(rig.button.ButtonPicture(), p);
  EXPECT_FALSE(rig.button.has_picture());
}

// Rejected pictures must leave the earlier picture in place, announce nothing, repaint nothing and
// show exactly one critical error dialog. The 3388 and 3389 rows probe the rounding edge of the
// HIMETRIC to twips conversion, and an empty picture is rejected even though its size is zero.
TEST(CtlButtonPicture, SizeCheck) {
  // 128 pixels are 3387 HIMETRIC, 1920 twips; 3388 HIMETRIC are still 1920 twips; 3389 are 1921.
  struct Case {
    const char* name;
    Picture picture;
    bool accepted;
  };
  const Case cases[] = {
      {"128 x 128", SolidPicture(128, 128, 0), true},
      {"129 x 10", SolidPicture(129, 10, 0), false},
      {"10 x 129", SolidPicture(10, 129, 0), false},
      {"exactly 1920 twips", PictureObject::Other(PictureType::kIcon, 3388, 3388), true},
      {"1921 twips", PictureObject::Other(PictureType::kIcon, 3389, 100), false},
      {"empty picture", PictureObject::Empty(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonRig rig;
    // This is the empty picture object a fresh control returns, taken before any set so the
    // rejected cases can check it is still held.
    const Picture before = rig.button.ButtonPicture();
    rig.ClearRecords();
    rig.button.SetButtonPicture(c.picture);
    if (c.accepted) {
      EXPECT_EQ(rig.button.ButtonPicture(), c.picture);  // held, not copied
      EXPECT_TRUE(rig.rt.dialogs.shown.empty());
    } else {
      EXPECT_EQ(rig.button.ButtonPicture(), before);
      EXPECT_TRUE(rig.host.announced.empty());
      EXPECT_EQ(rig.host.refreshes, 0);
      ASSERT_EQ(rig.rt.dialogs.shown.size(), 1u);
      EXPECT_EQ(rig.rt.dialogs.shown[0].text,
                "Invalid Picture or Invalid Picture Size! Supports only Maximum 128x128 "
                "Pictures!");
      EXPECT_EQ(rig.rt.dialogs.shown[0].title, "Error");
      EXPECT_EQ(rig.rt.dialogs.shown[0].icon, MessageIcon::kCritical);
    }
  }
}

// A null picture is not treated as a rejected size: the RuntimeError reaches the caller instead of
// a dialog being shown.
TEST(CtlButtonPicture, NullReferenceIsPassedToTheCaller) {
  ButtonRig rig;
  EXPECT_THROW(rig.button.SetButtonPicture(nullptr), RuntimeError);
}

// The KeyDown handler receives the key code by reference, and the Enter test uses the code as the
// handler left it. Enter left alone clicks, Enter changed to 0 does not, 65 changed to 13 clicks,
// while 65 and space left alone never click.
TEST(CtlButtonKeys, KeyDownMayChangeTheCodeBeforeTheEnterTest) {
  struct Case {
    int16_t key;
    int16_t handler_sets;  // -1: leave it
    int clicks;
  };
  const Case cases[] = {{13, -1, 1}, {13, 0, 0}, {65, 13, 1}, {65, -1, 0}, {32, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ButtonRig rig;
    rig.button.SetToolbarMode(true);  // keys work in toolbar mode too
    int clicks = 0;
    std::vector<int16_t> seen;
    rig.button.Click = [&] { ++clicks; };
    rig.button.KeyDown = [&](int16_t& code) {
      seen.push_back(code);
      if (c.handler_sets >= 0) code = c.handler_sets;
    };
    rig.button.OnKeyDown(c.key, 0);
    // The handler must see the original key exactly once, before any click.
    EXPECT_EQ(seen, std::vector<int16_t>{c.key});
    EXPECT_EQ(clicks, c.clicks);
  }
}

// No key-up is needed between presses: each Enter key-down clicks on its own.
TEST(CtlButtonKeys, EachRepeatOfEnterClicks) {
  ButtonRig rig;
  int clicks = 0;
  rig.button.Click = [&] { ++clicks; };
  for (int i = 0; i < 3; ++i) rig.button.OnKeyDown(13, 0);
  EXPECT_EQ(clicks, 3);
}

// The interaction state machine: each row starts from a state, applies one notification and
// checks the repaint, the state shown, the hover timer and the clicks.
TEST(CtlButtonInteraction, StateMachine) {
  // Start states are reached with a MouseMove for hot or a left MouseDown for pressed, both at
  // (10, 10), before the records are cleared.
  enum From { kNormal, kHot, kPressed };
  struct Row {
    const char* name;
    From from;
    bool toolbar;
    std::function<void(ButtonRig&)> event;
    int repaints;
    int16_t state;
    int timer;  // 1 on, 0 off, -1 unchanged from the start state
    int clicks;
  };
  // These match the rig's default size in twips; the release rows show a point is inside only when
  // strictly between 0 and W and between 0 and H, so 0, W and H themselves count as outside.
  const float W = 2655, H = 375;
  // The button argument is used as a mask: 1 left, 2 right, 3 both, and only a left press alone
  // moves to the pressed state.
  auto down = [](int16_t button) {
    return [=](ButtonRig& r) { r.button.MouseDown(button, 0, 100, 100); };
  };
  auto up = [](int16_t button, float x, float y) {
    return [=](ButtonRig& r) { r.button.MouseUp(button, 0, x, y); };
  };
  auto move = [](ButtonRig& r) { r.button.MouseMove(0, 0, 100, 100); };
  // The tick first tells the host whether the pointer is over the control's own window and then
  // fires the hover timer, which drops the look back to 0 and stops the timer only when it is not.
  auto tick = [](bool over_own) {
    return [=](ButtonRig& r) {
      r.host.pointer_over_own = over_own;
      r.button.HoverTimerTick();
    };
  };
  // Reading a row, for example pressed, release inside: one repaint, state back to 1, timer
  // running and one click. Every release outside or with the right button keeps state 2 with no
  // repaint and no click, yet still starts the timer. Focus, show, hit test, ambient and resize
  // rows all reset the look to 0 with one repaint.
  const Row rows[] = {
      {"normal, move", kNormal, false, move, 1, 1, 1, 0},
      {"hot, move", kHot, false, move, 0, 1, -1, 0},
      {"normal, left press", kNormal, false, down(1), 1, 2, 0, 0},
      {"hot, left press", kHot, false, down(1), 1, 2, 0, 0},
      {"hot, right press", kHot, false, down(2), 0, 1, -1, 0},
      {"hot, left and right press", kHot, false, down(3), 0, 1, -1, 0},
      {"pressed, move", kPressed, false, move, 0, 2, -1, 0},
      {"pressed, release inside", kPressed, false, up(1, 1, 1), 1, 1, 1, 1},
      {"pressed, release at X 0", kPressed, false, up(1, 0, 100), 0, 2, 1, 0},
      {"pressed, release at Y 0", kPressed, false, up(1, 100, 0), 0, 2, 1, 0},
      {"pressed, release at X = W", kPressed, false, up(1, W, 100), 0, 2, 1, 0},
      {"pressed, release at Y = H", kPressed, false, up(1, 100, H), 0, 2, 1, 0},
      {"pressed, release outside", kPressed, false, up(1, -5, 500), 0, 2, 1, 0},
      {"pressed, right release", kPressed, false, up(2, 100, 100), 0, 2, 1, 0},
      {"hot, release without press", kHot, false, up(1, 100, 100), 0, 1, -1, 0},
      {"toolbar, move", kNormal, true, move, 0, 0, -1, 0},
      {"toolbar, left press", kNormal, true, down(1), 0, 0, -1, 0},
      {"hot, tick over another window", kHot, false, tick(false), 1, 0, 0, 0},
      {"hot, tick over the control", kHot, false, tick(true), 0, 1, -1, 0},
      {"pressed, tick over another window", kPressed, false, tick(false), 1, 0, 0, 0},
      {"hot, focus entered", kHot, false, [](ButtonRig& r) { r.button.GotFocus(); }, 1, 0, -1, 0},
      {"hot, exit focus", kHot, false, [](ButtonRig& r) { r.button.ExitFocus(); }, 1, 0, -1, 0},
      {"hot, lost focus", kHot, false, [](ButtonRig& r) { r.button.LostFocus(); }, 1, 0, -1, 0},
      {"hot, shown", kHot, false, [](ButtonRig& r) { r.button.Show(); }, 1, 0, -1, 0},
      {"hot, hit test", kHot, false,
       [](ButtonRig& r) {
         // HitTest must leave the hit value it was given unchanged while still resetting the look.
         int16_t hit = 3;
         r.button.HitTest(1, 1, hit);
         EXPECT_EQ(hit, 3);
       },
       1, 0, -1, 0},
      {"hot, ambient change", kHot, false,
       [](ButtonRig& r) { r.button.AmbientChanged("BackColor"); }, 1, 0, -1, 0},
      {"pressed, resize", kPressed, false, [](ButtonRig& r) { r.host.SetSize(3000, 375); }, 1, 0,
       -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ButtonRig rig;
    int clicks = 0;
    rig.button.Click = [&] { ++clicks; };
    if (row.from == kHot) rig.button.MouseMove(0, 0, 10, 10);
    if (row.from == kPressed) rig.button.MouseDown(1, 0, 10, 10);
    // Toolbar mode is switched on only after the start state is reached, and the rows use it only
    // from the normal state.
    if (row.toolbar) rig.button.SetToolbarMode(true);
    // Rows with timer -1 compare against this value, taken after set-up but before the event.
    const bool timer_before = rig.host.timer_enabled;
    rig.ClearRecords();
    row.event(rig);
    EXPECT_EQ(rig.host.refreshes, row.repaints);
    EXPECT_EQ(rig.button.button_state(), row.state);
    EXPECT_EQ(rig.host.timer_enabled, row.timer < 0 ? timer_before : row.timer == 1);
    EXPECT_EQ(clicks, row.clicks);
  }
}

// The state is back to 1 by the time Click runs, so a handler sees the hot look and not the
// pressed one.
TEST(CtlButtonInteraction, ClickHandlersSeeTheHotLook) {
  ButtonRig rig;
  int16_t state_in_click = -1;
  rig.button.Click = [&] { state_in_click = rig.button.button_state(); };
  rig.button.MouseDown(1, 0, 5, 5);
  rig.button.MouseUp(1, 0, 5, 5);
  EXPECT_EQ(state_in_click, 1);
}

// Each of MouseDown and MouseUp runs exactly one pump pass, even in toolbar mode where they
// otherwise change neither the look nor the records.
TEST(CtlButtonInteraction, PressAndReleasePassThroughTheGuardEvenInToolbarMode) {
  ButtonRig rig;
  rig.button.SetToolbarMode(true);
  const int before = rig.rt.pump.passes();
  rig.button.MouseDown(1, 0, 5, 5);
  rig.button.MouseUp(1, 0, 5, 5);
  EXPECT_EQ(rig.rt.pump.passes(), before + 2);
}

}  // namespace
}  // namespace qm::testing
