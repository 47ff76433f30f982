// The spin edit: reading and writing the value with and without a unit
// text, clamping, the keys, the wheel, typing, and the spin button's
// halves and auto-repeat driven by real mouse input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../classlib_forms/fixtures.h"
#include "forms.h"
#include "freedmemory.h"
#include "jovspin.h"
#include "stdctrls.h"

using namespace formstest;
using orvo::test::FreedMemoryTrap;

namespace {

// Each test gets its own form and edit. The edit is owned by the form and is not deleted here.
class SpinEditTest : public AppTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the form is made with app().
    AppTest::SetUp();
    form = ShownForm(app(), 120, 120, 300, 200);
    edit = new TJovSpinEdit(form);
    edit->SetParent(form);
    edit->SetBounds(20, 20, 80, 24);
    PumpUntil([&] { return IsWindowVisible(edit->Handle()) != 0; });
  }

  TForm* form = nullptr;
  TJovSpinEdit* edit = nullptr;
};

// With a unit text the suffix is taken off and only signs and digits of the rest are gathered, so
// "8x5 %" reads as 85. Without one the whole text has to be a number, so "4a2" gives the minimum,
// 0. If the suffix were not taken off first, "85 m2" would read as 852.
TEST_F(SpinEditTest, ReadsTheNumberWithAndWithoutSuffix) {
  struct Case {
    std::string suffix, text;
    int value;
  } cases[] = {
      {" %", "85 %", 85},
      {" %", "8x5 %", 85},    // only signs and digits count
      {" %", "abc", 0},       // none: MinValue
      {" %", "-", 0},         // a sign alone does not parse
      {" %", "1-2 %", 0},     // a sign anywhere counts, and spoils the number
      {" m2", "85 m2", 85},   // the suffix's own digits are not the number's
      {" m2", "85", 85},      // nor is a suffix that is missing
      {"", "42", 42},
      {"", "", 0},            // empty: MinValue
      {"", "4a2", 0},
      {"", "-7", -7},         // not clamped when read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix + "|" + c.text);
    // SetSuffix rewrites the text, so it has to come before SetText, or the raw text of the case
    // would be lost.
    edit->SetSuffix(c.suffix);
    edit->SetText(c.text);
    // Reading, again and again, gives the same and leaves the text alone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(edit->Value(), c.value);
    EXPECT_EQ(edit->Text(), c.text);
  }
}

// The limits are 0 and 100 unless set, so 150 is stored as 100 and -3 as 0.
TEST_F(SpinEditTest, WritingClampsAndAddsTheSuffix) {
  edit->SetValue(150);
  EXPECT_EQ(edit->Text(), "100");
  edit->SetValue(-3);
  EXPECT_EQ(edit->Text(), "0");
  edit->SetValue(85);
  edit->SetSuffix(" %");
  EXPECT_EQ(edit->Text(), "85 %");
  // The old suffix's digits are not part of the number.
  edit->SetSuffix(" px2");
  EXPECT_EQ(edit->Text(), "85 px2");
  edit->SetSuffix(" m2");
  EXPECT_EQ(edit->Text(), "85 m2");
  edit->SetValue(86);
  EXPECT_EQ(edit->Text(), "86 m2");
}

// The minimum has to stay strictly below the maximum. A limit that would break this is ignored
// without an error and the old one stays.
TEST_F(SpinEditTest, LimitsRefuseEmptyRangesAndPullTheValueIn) {
  edit->SetValue(80);
  edit->SetMaxValue(0);  // not above MinValue
  EXPECT_EQ(edit->MaxValue(), 100);
  edit->SetMinValue(100);  // not below MaxValue
  EXPECT_EQ(edit->MinValue(), 0);
  // A limit that is accepted also moves the value: 80 falls to 50 here, and further down -10 rises
  // to -5.
  edit->SetMaxValue(50);
  EXPECT_EQ(edit->MaxValue(), 50);
  EXPECT_EQ(edit->Text(), "50");
  edit->SetMinValue(-10);
  edit->SetValue(-10);
  edit->SetMinValue(-5);
  EXPECT_EQ(edit->Text(), "-5");
}

TEST_F(SpinEditTest, ValidCharacters) {
  // Backspace, Enter and Escape arrive as characters too, so the filter has to let them pass.
  for (char c : std::string("+-0123456789\b\r\x1b")) EXPECT_TRUE(edit->IsValidChar(c)) << int(c);
  for (char c : std::string("a .,%")) EXPECT_FALSE(edit->IsValidChar(c)) << c;
  // A disabled editor refuses everything that would change the text, Backspace included, but Enter
  // still has to get through.
  edit->SetEditorEnabled(false);
  for (char c : std::string("5+-\ba")) EXPECT_FALSE(edit->IsValidChar(c)) << int(c);
  EXPECT_TRUE(edit->IsValidChar('\r'));
}

// The click handlers are called directly, without the mouse. With a line size of 5 the value goes
// 10, 15, 10, 5, and in the read-only edit it stays at 5.
TEST_F(SpinEditTest, ClicksStepByLineSizeAndBeepWhenReadOnly) {
  edit->SetValue(10);
  edit->SetLineSize(5);
  edit->UpClick(edit);
  EXPECT_EQ(edit->Value(), 15);
  edit->DownClick(edit);
  edit->DownClick(edit);
  EXPECT_EQ(edit->Value(), 5);
  edit->SetReadOnly(true);
  edit->UpClick(edit);
  EXPECT_EQ(edit->Value(), 5);
}

TEST_F(SpinEditTest, KeysStepTheValueAndTypingDropsLetters) {
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  edit->SetValue(50);
  PressKey(VK_UP);
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == "51"; })) << edit->Text();
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == "49"; })) << edit->Text();
  // The page keys move by 10 where the arrows move by 1, so 49 becomes 59 and then 49 again.
  PressKey(VK_PRIOR);
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == "59"; })) << edit->Text();
  PressKey(VK_NEXT);
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == "49"; })) << edit->Text();

  // Emptied first, so the typed digits stand alone. Of 7, A and 3 the letter is dropped, which
  // leaves 73.
  edit->SetText("");
  PressKey('7');
  PressKey('A');
  PressKey('3');
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == "73"; })) << edit->Text();
  // The wait above ends as soon as the text matches, so this gives anything still on its way time
  // to spoil it.
  Pump(50);
  EXPECT_EQ(edit->Text(), "73");

  edit->SetReadOnly(true);
  PressKey(VK_PRIOR);
  // Nothing is expected to happen, so there is no state to wait for and a fixed time has to do.
  Pump(100);
  EXPECT_EQ(edit->Text(), "73");
}

// Leaving reads the text, clamps the number and writes it back with the suffix. So "42" typed
// without its unit becomes "42 m2", and "x", which has no number, becomes the minimum with the
// unit, "0 m2".
TEST_F(SpinEditTest, LeavingStoresTheClampedValue) {
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetBounds(20, 80, 80, 24);
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  // Left behind, the text shows the value that counts.
  struct Case {
    std::string suffix, typed, shown;
  } cases[] = {
      {"", "150", "100"}, {"", "abc", "0"}, {"", "", "0"}, {"", "-", "0"},
      {" m2", "42", "42 m2"}, {" m2", "x", "0 m2"}, {"", "55", "55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix + "|" + c.typed);
    edit->SetSuffix(c.suffix);
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
    // Set while the edit has the focus, because the text is put right when the focus leaves.
    edit->SetText(c.typed);
    other->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return other->Focused(); }));
    EXPECT_EQ(edit->Text(), c.shown);
  }
}

// SendMessage returns after the message is handled, so no pumping is needed before the checks.
TEST_F(SpinEditTest, WheelStepsAndReportsNotches) {
  edit->SetValue(10);
  int delta = 0, x = -1, y = -1, calls = 0;
  edit->OnMouseWheel = [&](TObject*, int X, int Y, int Delta) {
    ++calls;
    x = X;
    y = Y;
    delta = Delta;
  };
  // Wheel messages carry screen coordinates, while the handler gets client ones. The point (5, 6)
  // has to make the way there and back unchanged.
  const TPoint at = edit->ClientToScreen(TPoint{5, 6});
  // The turn is a signed 16-bit number in the high word, hence the casts for -120. Divided by
  // WHEEL_DELTA it reaches the handler as -1.
  SendMessageA(edit->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-WHEEL_DELTA))), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(edit->Value(), 9);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(delta, -1);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  // Two notches in one message are reported as 2 but move the value by a single step, from 9 to
  // 10.
  SendMessageA(edit->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(2 * WHEEL_DELTA))), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(edit->Value(), 10);  // one step per message
  EXPECT_EQ(delta, 2);
}

TEST_F(SpinEditTest, CutAndPasteOnlyWhenEditable) {
  edit->SetText("12");
  // With the text selected, a cut that got through would leave the edit empty. A disabled editor
  // and read-only each have to stop it on their own.
  edit->SelectAll();
  edit->SetEditorEnabled(false);
  SendMessageA(edit->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(edit->Text(), "12");
  edit->SetEditorEnabled(true);
  edit->SetReadOnly(true);
  SendMessageA(edit->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(edit->Text(), "12");
}

TEST_F(SpinEditTest, ButtonSitsAtTheRightAndFollowsEnabled) {
  TJovSpinButton* button = edit->Button();
  TWinControl* panel = edit->ButtonPanel();
  // For an edit of 80 by 24 the panel starts at 80 - 24 = 56. The button fills the panel, which is
  // square.
  EXPECT_EQ(panel->Left(), edit->Width() - edit->Height());
  EXPECT_EQ(panel->Width(), panel->Height());
  EXPECT_EQ(button->Width(), panel->Height());
  EXPECT_EQ(button->Height(), panel->Height());
  RECT text{};
  SendMessageA(edit->Handle(), EM_GETRECT, 0, LPARAM(&text));
  EXPECT_LE(text.right, edit->ClientWidth() - button->Width());
  edit->SetEnabled(false);
  // State 3 is the disabled look and 0 the idle one. The button has to take both from the edit.
  EXPECT_EQ(button->State(), 3);
  EXPECT_FALSE(button->Enabled());
  edit->SetEnabled(true);
  EXPECT_EQ(button->State(), 0);
}

TEST_F(SpinEditTest, TooLowIsRaisedToTheFontsHeight) {
  edit->SetHeight(5);
  // The height is pumped for and not read at once, so the correction may also come with a later
  // message. How high it gets depends on the font, so the test asks only for more than 5.
  PumpUntil([&] { return edit->Height() > 5; });
  EXPECT_GT(edit->Height(), 5);
}

// A point belongs to the upper half, 1, while y is at most the height minus x in this square
// button. At x = 10 the limit is 10, at x = 19 it is 1, so (19, 0) is still up.
TEST(SpinButton, HalvesSplitAlongTheDiagonal) {
  TJovSpinButton button(nullptr);
  EXPECT_EQ(button.Width(), 20);
  EXPECT_EQ(button.Height(), 20);
  EXPECT_EQ(button.HalfAt(2, 2), 1);
  EXPECT_EQ(button.HalfAt(17, 17), 2);
  EXPECT_EQ(button.HalfAt(10, 10), 1);  // on the diagonal: up
  EXPECT_EQ(button.HalfAt(10, 11), 2);
  EXPECT_EQ(button.HalfAt(19, 0), 1);
}

TEST(SpinButton, EachButtonHoldsOneTimerIdentUntilFreed) {
  WORD first = 0;
  {
    TJovSpinButton a(nullptr);
    // The ident is kept outside the block so that it can be looked up after the button is gone.
    // Zero stands for no timer.
    first = a.TimerIdent();
    ASSERT_NE(first, 0);
    TJovTimerItem* timer = JovApplication->FindTimer(first);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->Active());
    EXPECT_EQ(timer->Interval(), 300);
    TJovSpinButton b(nullptr);
    // While the first button lives its ident is taken, so the second one has to get another.
    EXPECT_NE(b.TimerIdent(), first);
  }
  EXPECT_EQ(JovApplication->FindTimer(first), nullptr);
}

TEST(SpinButton, NoFreeTimerIdentFailsCreation) {
  std::vector<WORD> taken;
  // Uses up the pool: AllocTimer returns 0 when no ident is left. The idents are kept because they
  // have to be given back at the end, or later tests could not create a button.
  for (;;) {
    WORD ident = JovApplication->AllocTimer(1000, TNotifyEvent());
    if (!ident) break;
    taken.push_back(ident);
  }
  try {
    TJovSpinButton button(nullptr);
    // ADD_FAILURE records the failure and goes on, so the release loop below still runs. FAIL
    // would return from the test first.
    ADD_FAILURE() << "created without a timer";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Not enough timers available");
  }
  for (WORD ident : taken) JovApplication->ReleaseTimer(ident);
}

TEST_F(SpinEditTest, HoldingAHalfRepeatsUntilTheMouseLeavesIt) {
  TJovSpinButton* button = edit->Button();
  int ups = 0, downs = 0;
  button->OnTopClick = [&](TObject*) { ++ups; };
  button->OnBottomClick = [&](TObject*) { ++downs; };
  // The timer is fetched so that the test can fire it by hand, without waiting for real time to
  // pass.
  TJovTimerItem* timer = JovApplication->FindTimer(button->TimerIdent());
  ASSERT_NE(timer, nullptr);

  const TPoint up = button->ClientToScreen(TPoint{3, 3});
  const TPoint down = button->ClientToScreen(TPoint{button->Width() - 3, button->Height() - 3});
  MoveMouse(up.x, up.y);
  MouseButton(true, true);
  // Once at once...
  ASSERT_TRUE(PumpUntil([&] { return ups >= 1; }));
  EXPECT_EQ(button->State(), 1);
  EXPECT_TRUE(timer->Active());
  // ...then again and again while held, the later ones at the shorter period.
  ASSERT_TRUE(PumpUntil([&] { return ups >= 3; }, 5000));
  // The timer starts at 300 ms and is switched to 100 after the first repeat, so by the third
  // click the shorter period has to be set.
  EXPECT_EQ(timer->Interval(), 100);
  EXPECT_EQ(downs, 0);

  // Over the other half the button shows released and the repeat fires nothing.
  MoveMouse(down.x, down.y);
  ASSERT_TRUE(PumpUntil([&] { return button->State() == 0; }));
  const int held = ups;
  // The half is still held here, only the cursor is off it. Firing by hand shows that the timer's
  // handler checks this itself and does not rely on the timer being stopped.
  for (int i = 0; i < 5; ++i) timer->Fire();
  EXPECT_EQ(ups, held);
  EXPECT_EQ(downs, 0);

  // Back over the pressed half it repeats again.
  MoveMouse(up.x, up.y);
  ASSERT_TRUE(PumpUntil([&] { return button->State() == 1; }));
  timer->Fire();
  EXPECT_EQ(ups, held + 1);

  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return !timer->Active(); }));
  EXPECT_EQ(button->State(), 0);
  // Switched on by force, since the release has stopped it. Even then a tick must not click, and
  // the timer is switched off again afterwards.
  timer->SetActive(true);
  timer->Fire();  // nothing pressed, no capture
  timer->SetActive(false);
  EXPECT_EQ(ups, held + 1);
}

TEST_F(SpinEditTest, TheDownHalfStepsTheValueDown) {
  edit->SetValue(40);
  TJovSpinButton* button = edit->Button();
  const TPoint down = button->ClientToScreen(TPoint{button->Width() - 3, button->Height() - 3});
  MoveMouse(down.x, down.y);
  MouseButton(true, true);
  // At most 39 and not exactly 39, because a slow machine may let a repeat through before the
  // value is read.
  ASSERT_TRUE(PumpUntil([&] { return edit->Value() <= 39; }));
  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return button->State() == 0; }));
  const int after = edit->Value();
  EXPECT_LE(after, 39);
  Pump(100);
  EXPECT_EQ(edit->Value(), after);  // released: no more steps
}

// The first repeat is timed from the press, whatever the phase of the
// timer pool's shared tick: a short click steps once.
TEST_F(SpinEditTest, AShortClickStepsOnce) {
  TJovSpinButton* button = edit->Button();
  int ups = 0;
  button->OnTopClick = [&](TObject*) { ++ups; };
  const TPoint up = button->ClientToScreen(TPoint{3, 3});
  MoveMouse(up.x, up.y);
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    // A different phase of the pool's 50 ms tick each time.
    Pump(7 + (i * 13) % 50);
    ups = 0;
    MouseButton(true, true);
    // Holding for 100 ms is well under the first pause of 300, so a second step could only come
    // from a timer that did not count from the press.
    Pump(100);
    MouseButton(true, false);
    ASSERT_TRUE(PumpUntil([&] { return button->State() == 0; }));
    EXPECT_EQ(ups, 1);
  }
}

// Periods go to the nearest multiple of 50: 120 becomes 100 and 130 becomes 150. At least one tick
// remains, so 0 and 10 give 50. At the top, 65535 would round to 65550, which no longer fits a
// WORD, so it ends at 65000.
TEST(SpinButton, TheIntervalKeepsToThePoolsTicks) {
  TJovSpinButton button(nullptr);
  struct Case {
    WORD set, got;
  } cases[] = {{100, 100}, {120, 100}, {130, 150}, {10, 50}, {0, 50}, {250, 250}, {65535, 65000}};
  for (const Case& c : cases) {
    button.SetInterval(c.set);
    EXPECT_EQ(button.Interval(), c.got) << c.set;
  }
}

// A click handler of the spin button may free the spin edit (closing its
// dialog, say).
TEST_F(SpinEditTest, AClickHandlerMayFreeTheEdit) {
  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "up" : "down");
    bool freed = false;
    {
      FreedMemoryTrap trap;
      auto* doomed = new TJovSpinEdit(form);
      doomed->SetParent(form);
      doomed->SetBounds(150, 20, 80, 24);
      doomed->SetValue(50);
      PumpUntil([&] { return IsWindowVisible(doomed->Handle()) != 0; });
      // This pointer dies with the edit, so it is used only to set the handlers and work out the
      // point, all before the press.
      TJovSpinButton* button = doomed->Button();
      // Deleting the edit also destroys the button and the handler stored in it. So the flag is
      // set before the delete and no capture is read after it, and a second call returns at once.
      auto free = [&, doomed](TObject*) {
        if (freed) return;
        freed = true;
        delete doomed;
      };
      button->OnTopClick = free;
      button->OnBottomClick = free;
      const TPoint p = up ? button->ClientToScreen(TPoint{3, 3})
                          : button->ClientToScreen(TPoint{button->Width() - 3, button->Height() - 3});
      MoveMouse(p.x, p.y);
      MouseButton(true, true);
      Pump(100);
      MouseButton(true, false);
      Pump(100);
    }
    EXPECT_TRUE(freed);
  }
}

TEST_F(SpinEditTest, ReleasedOutsideStopsTheRepeat) {
  TJovSpinButton* button = edit->Button();
  int ups = 0;
  button->OnTopClick = [&](TObject*) { ++ups; };
  const TPoint up = button->ClientToScreen(TPoint{3, 3});
  MoveMouse(up.x, up.y);
  MouseButton(true, true);
  ASSERT_TRUE(PumpUntil([&] { return ups >= 1; }));
  // Well outside the button, which still gets the move and the release because it has captured the
  // mouse during the press.
  MoveMouse(up.x + 60, up.y + 60);
  ASSERT_TRUE(PumpUntil([&] { return button->State() == 0; }));
  MouseButton(true, false);
  TJovTimerItem* timer = JovApplication->FindTimer(button->TimerIdent());
  ASSERT_TRUE(PumpUntil([&] { return !timer->Active(); }));
}

TEST_F(SpinEditTest, PressedHalfShowsItsOwnImage) {
  TJovSpinButton* button = edit->Button();
  // Reads from the screen itself, so it sees what was really painted. The window has to be visible
  // and fully drawn before each call.
  auto pixelAt = [&](int X, int Y) {
    const TPoint p = button->ClientToScreen(TPoint{X, Y});
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
  };
  const int w = button->Width(), h = button->Height();
  // The up arrow's tip: one pixel right and down when the up half is pressed.
  const int ax = int(w / 4.0 - 2) + 1 + 3 / 2, ay = int(h / 4.0 - 2) + 1;
  button->Repaint();
  Pump(50);
  EXPECT_EQ(pixelAt(ax, ay), RGB(0, 0, 0));
  const TPoint up = button->ClientToScreen(TPoint{3, 3});
  MoveMouse(up.x, up.y);
  MouseButton(true, true);
  ASSERT_TRUE(PumpUntil([&] { return button->State() == 1; }));
  // Paints at once what the press has marked as outdated; otherwise the screen could still show
  // the old arrow.
  button->Update();
  Pump(50);
  EXPECT_EQ(pixelAt(ax + 1, ay + 1), RGB(0, 0, 0));
  EXPECT_NE(pixelAt(ax, ay), RGB(0, 0, 0));
  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return button->State() == 0; }));
}

TEST_F(SpinEditTest, EnterPressesTheFormsDefaultButton) {
  auto* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetBounds(150, 20, 75, 25);
  ok->SetDefault(true);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  edit->SetText("5");
  PressKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
  // The wait above ends at the first click, so this leaves time for a second one that must not
  // come.
  Pump(50);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->Text(), "5");  // no line break entered
}

}  // namespace
