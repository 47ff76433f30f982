// The numeric spin edit and its button: values, clamping, formatting, keys
// and the mouse through SendInput, auto-repeat, and the painted halves.
#include "rxspin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "freedmemory.h"
#include "input.h"
#include "pixels.h"
#include "scratch.h"

using namespace orvo::test;

namespace {

// One form serves the whole suite, while both edits are created anew for each test. The form owns
// them, so TearDown frees them through its component list. The count in changes may already be
// above zero after a test's own setup calls, so a test that checks it sets it to 0 first.
class SpinEditTest : public ::testing::Test {
 protected:
  static inline TForm* form = nullptr;
  TRxSpinEdit* spin = nullptr;
  TEdit* other = nullptr;
  int changes = 0;

  static void SetUpTestSuite() {
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 400, 300);
    form->Show();
    // Injected mouse input goes to whichever window lies under the cursor, so the form has to stay
    // above the other windows on the desktop.
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpUntil([] { return IsWindowVisible(form->Handle()) != 0; });
  }
  static void TearDownTestSuite() {
    delete form;
    form = nullptr;
  }
  void SetUp() override {
    spin = new TRxSpinEdit(form);
    spin->SetParent(form);
    spin->SetBounds(20, 20, 120, 24);
    spin->OnChange = [this](TObject*) { ++changes; };
    other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(20, 100, 120, 24);
    // Gives the new windows time to handle their pending messages before the test sends input to
    // them.
    PumpFor(50);
  }
  void TearDown() override {
    // Nothing stays held when a test fails half-way.
    MouseButton(true, false);
    // The release has to be handled while the button still exists, so this pump comes before the
    // deletion loop.
    PumpFor(20);
    while (form->ComponentCount() > 0) delete form->Components(form->ComponentCount() - 1);
    PumpFor(20);
  }

  void Focus(TWinControl* Control) {
    // Injected keys go to the foreground window's focused control. Setting the active control
    // alone would not bring them here, so the form comes to the front first and the wait ends once
    // the focus has really moved.
    SetForegroundWindow(form->Handle());
    form->SetActiveControl(Control);
    PumpUntil([&] { return GetFocus() == Control->Handle(); });
  }

  // Sets the lower bound first, so for a moment the new minimum stands beside the old maximum.
  // Equal bounds, as in Range(0, 0), mean no limits at all.
  void Range(double Min, double Max) {
    spin->SetMinValue(Min);
    spin->SetMaxValue(Max);
  }

  // Presses the left button at a point of the spin button and keeps it down.
  void PressButtonAt(int X, int Y) {
    // X and Y count from the button's own corner and are turned into screen pixels for the mouse.
    // The caller has to release the button; TearDown does it if the test stops early.
    const POINT p = ScreenPoint(spin->Button(), X, Y);
    MoveMouse(p.x, p.y);
    MouseButton(true, true);
  }
};

}  // namespace

// With the size from SetUp, 120 by 24, the button is 20 pixels square. Its parent starts at 120 -
// 24 = 96 and the button ends at 96 + 20 = 116, which is the client width once the border is taken
// off.
TEST_F(SpinEditTest, StartsAtZeroWithTheButtonInsideItsRightEdge) {
  EXPECT_EQ(spin->Text(), "0");
  EXPECT_EQ(spin->Value(), 0);
  EXPECT_EQ(spin->Increment(), 1.0);
  EXPECT_EQ(spin->Decimal(), 2);
  EXPECT_EQ(spin->ValueType(), vtInteger);
  EXPECT_TRUE(spin->EditorEnabled());
  // A square of height - 4 at the right of the client area.
  TRxSpinButton* button = spin->Button();
  const int h = spin->Height();
  EXPECT_EQ(button->Width(), h - 4);
  EXPECT_EQ(button->Height(), h - 4);
  EXPECT_EQ(button->Parent()->Left(), spin->Width() - h);
  EXPECT_EQ(button->Parent()->Left() + button->Width(), spin->ClientWidth());
  // The text stops short of the button.
  RECT r{};
  // EM_GETRECT gives the rectangle in which the edit lays out its text. For a client width of 116
  // and a button of 20 it has to end at 94 or before, or digits would run under the button.
  SendMessageA(spin->Handle(), EM_GETRECT, 0, LPARAM(&r));
  EXPECT_LE(r.right, spin->ClientWidth() - button->Width() - 2);
  // Multi-line, so that the button can live inside it.
  EXPECT_NE(GetWindowLongA(spin->Handle(), GWL_STYLE) & ES_MULTILINE, 0);
  // Without this style the edit would paint over the button, which is a child window inside it.
  EXPECT_NE(GetWindowLongA(spin->Handle(), GWL_STYLE) & WS_CLIPCHILDREN, 0);
}

TEST_F(SpinEditTest, NeverLowerThanTheFontNeeds) {
  const int min = spin->GetMinHeight();
  // Measures the edit's font on the screen DC. The old font is selected back before the DC is
  // released, because a DC must not be given back with a foreign font still in it.
  const TEXTMETRICA tm = [&] {
    TEXTMETRICA m{};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, spin->Font()->Handle());
    GetTextMetricsA(dc, &m);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return m;
  }();
  // The frame needs room besides the text: a font 13 pixels high with a border of 1 asks for at
  // least 13 + 4 + 1 = 18.
  EXPECT_GE(min, tm.tmHeight + 4 * GetSystemMetrics(SM_CYBORDER) + 1);
  // A height that is too small is raised to the minimum, while a larger one is taken as it is. The
  // button follows at four pixels less, hence min + 10 - 4 = min + 6.
  spin->SetHeight(5);
  EXPECT_EQ(spin->Height(), min);
  spin->SetHeight(min + 10);
  EXPECT_EQ(spin->Height(), min + 10);
  EXPECT_EQ(spin->Button()->Height(), min + 6);
}

// Integers and reals round differently. An integer goes half to even, so 2.5 gives 2 and 3.5 gives
// 4, while a real goes half away from zero, so 2.5 without decimals gives 3. A real that rounds to
// nothing also loses its minus sign: -0.001 shows as 0.00.
TEST_F(SpinEditTest, ValuesAreClampedRoundedAndFormatted) {
  struct Case {
    const char* name;
    RXSpin::TValueType type;
    double min, max;
    int decimals;
    double value;
    const char* text;
  };
  // With 18 decimals the binary value of 0.1 would show stray digits at the end, so the text keeps
  // 15 significant digits and fills up with zeros. The value 1e20 has more digits than that in
  // front of the point and switches to exponent notation.
  const std::vector<Case> cases = {
      {"integer in range", vtInteger, -100, 100, 2, 42, "42"},
      {"integer above", vtInteger, -100, 100, 2, 150, "100"},
      {"integer below", vtInteger, -100, 100, 2, -150.5, "-100"},
      {"half to even down", vtInteger, 0, 0, 2, 2.5, "2"},
      {"half to even up", vtInteger, 0, 0, 2, 3.5, "4"},
      {"negative half", vtInteger, 0, 0, 2, -2.5, "-2"},
      {"no bounds when equal", vtInteger, 0, 0, 2, 123456789, "123456789"},
      {"real with two decimals", vtFloat, 0, 0, 2, 2.5, "2.50"},
      {"real rounded", vtFloat, 0, 0, 2, 2.345, "2.35"},
      {"real clamped", vtFloat, -1, 1, 3, 7, "1.000"},
      {"real without decimals", vtFloat, 0, 0, 0, 2.5, "3"},
      {"15 significant digits", vtFloat, 0, 0, 18, 0.1, "0.100000000000000000"},
      {"tiny rounds to zero", vtFloat, 0, 0, 2, -0.001, "0.00"},
      {"large stays exact", vtFloat, 0, 0, 1, 123456789012.25, "123456789012.3"},
      {"beyond fixed notation", vtFloat, 0, 0, 2, 1e20, "1E20"},
  };
  for (const Case& c : cases) {
    // Each pass sets type, decimals and both bounds before the value, so no case depends on what
    // the one before it left behind. These setters may rewrite the text on the way; only the text
    // after SetValue is checked.
    spin->SetValueType(c.type);
    spin->SetDecimal(uint8_t(c.decimals));
    Range(c.min, c.max);
    spin->SetValue(c.value);
    EXPECT_EQ(spin->Text(), c.text) << c.name;
  }
}

// Reading does not clamp: 150 comes back as 150 although the maximum is 100. The lower bound
// stands in when the text does not parse under the current type, so "2.5" fails for an integer but
// would be fine for a real.
TEST_F(SpinEditTest, TextThatIsNoNumberReadsAsTheLowerBound) {
  Range(-100, 100);
  spin->SetText("150");
  EXPECT_EQ(spin->Value(), 150);  // read as written...
  spin->SetText("abc");
  EXPECT_EQ(spin->Value(), -100);
  spin->SetText("2.5");
  EXPECT_EQ(spin->Value(), -100);  // no integer
  // The bounds are reals even when the type is integer. -7.5 is cut towards zero to -7; rounding
  // half to even would have given -8.
  Range(-7.5, 10);
  EXPECT_EQ(spin->Value(), -7);  // truncated
  spin->SetValueType(vtFloat);
  spin->SetText("x");
  EXPECT_EQ(spin->Value(), -7.5);
  // Blanks around the number do not spoil it.
  spin->SetText(" 3.25 ");
  EXPECT_EQ(spin->Value(), 3.25);
}

TEST_F(SpinEditTest, TypeAndDecimalsReformatTheText) {
  spin->SetValue(3);
  spin->SetValueType(vtFloat);
  EXPECT_EQ(spin->Text(), "3.00");
  spin->SetDecimal(1);
  EXPECT_EQ(spin->Text(), "3.0");
  // The text is read under the old type before the new one applies. Read as an integer, "2.5"
  // would not parse and the edit would fall back to its lower bound 0; read as a real it becomes
  // 2.
  spin->SetText("2.5");
  spin->SetValueType(vtInteger);
  EXPECT_EQ(spin->Text(), "2");
}

// While the user types, text and value may lie outside the bounds, or half-typed numbers could not
// be entered. Losing the focus is the moment when 150 is pulled down to 100.
TEST_F(SpinEditTest, LeavingTheEditWritesTheClampedNumber) {
  Range(-100, 100);
  Focus(spin);
  spin->SelectAll();
  TypeText("150");
  EXPECT_EQ(spin->Text(), "150");
  EXPECT_EQ(spin->Value(), 150);
  Focus(other);
  EXPECT_EQ(spin->Text(), "100");
  // A number in range stays as typed.
  Focus(spin);
  spin->SelectAll();
  TypeText("-5");
  Focus(other);
  EXPECT_EQ(spin->Text(), "-5");
}

// Left behind, the edit shows the value that counts, also when what was
// typed is no number.
TEST_F(SpinEditTest, LeavingTheEditWritesTheValueOfTextThatIsNoNumber) {
  // A lone sign and an empty text fail to parse just as letters do, so they all end at the lower
  // bound. It is -100 here so that a fallback to plain 0 would be noticed.
  Range(-100, 100);
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"abc", "-100"}, {"", "-100"}, {"-", "-100"}, {"+", "-100"}, {"12", "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The focus has to be in the edit before the text is set, since the text is rewritten when the
    // focus leaves.
    Focus(spin);
    spin->SetText(c.typed);
    Focus(other);
    EXPECT_EQ(spin->Text(), c.shown);
    EXPECT_EQ(spin->Value(), StrToInt(c.shown));
  }
  spin->SetValueType(vtFloat);
  Focus(spin);
  spin->SetText("x");
  Focus(other);
  // The real type brings its two decimals along, so the bound shows as -100.00, with the separator
  // of the current locale.
  EXPECT_EQ(spin->Text(), FormatFixed15(-100, 2, LocaleDecimalSeparator()));
}

TEST_F(SpinEditTest, ArrowKeysSpinAndFireOneChangeEach) {
  Range(-100, 100);
  // Starting at 98 leaves two steps to the bound. The first key makes 99; of the next two, one
  // makes 100 and the other has no effect, which is why three presses give two changes.
  spin->SetValue(98);
  Focus(spin);
  changes = 0;
  PressKey(VK_UP);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "99");
  EXPECT_EQ(changes, 1);
  // A step by key counts as an edit by the user, so the edit is marked as modified.
  EXPECT_TRUE(spin->Modified());
  PressKey(VK_UP);
  PressKey(VK_UP);
  PumpFor(50);
  // At the bound the text stays and no change fires.
  EXPECT_EQ(spin->Text(), "100");
  EXPECT_EQ(changes, 2);
  PressKey(VK_DOWN);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "99");
  EXPECT_EQ(changes, 3);

  spin->SetValueType(vtFloat);
  // The increment may be a fraction once the type is real: 1 - 0.25 gives 0.75.
  spin->SetIncrement(0.25);
  spin->SetValue(1);
  PressKey(VK_DOWN);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "0.75");
}

// The filter looks at single characters and not at the number they form. So "12-+" gets through
// although it does not parse, and it is up to reading and leaving the edit to deal with such text.
TEST_F(SpinEditTest, OnlyCharactersOfANumberCanBeTyped) {
  Focus(spin);
  spin->SelectAll();
  TypeText("1a2-+");
  EXPECT_EQ(spin->Text(), "12-+");
  // The decimal separator only for real values.
  spin->SelectAll();
  // Taken from the locale, so the test types the key that the edit accepts under the current
  // regional settings.
  const std::string separator(1, LocaleDecimalSeparator());
  TypeText("3" + separator + "5");
  EXPECT_EQ(spin->Text(), "35");
  spin->SetValueType(vtFloat);
  spin->SelectAll();
  TypeText("3" + separator + "5x");
  EXPECT_EQ(spin->Text(), "3" + separator + "5");
  EXPECT_EQ(spin->Value(), 3.5);
  // Backspace edits.
  PressKey(VK_BACK);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "3" + separator);
}

// A disabled editor blocks what the user types, Backspace included, but not SetValue, the arrow
// keys or the button. The value goes from 5 to 6 by key and from 6 to 7 by mouse.
TEST_F(SpinEditTest, WithTheEditorDisabledOnlyTheSpinChangesTheValue) {
  spin->SetEditorEnabled(false);
  spin->SetValue(5);
  Focus(spin);
  TypeText("7");
  PressKey(VK_BACK);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "5");
  PressKey(VK_UP);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "6");
  PressButtonAt(2, 2);
  MouseButton(true, false);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "7");
}

TEST_F(SpinEditTest, CutAndPasteNeedAnEnabledEditorThatIsNotReadOnly) {
  ClipboardLock lock;
  // CF_TEXT needs a movable block that includes the closing zero, hence the + 1. After
  // SetClipboardData the block belongs to the system and must not be freed here. ASSERT_TRUE
  // returns from the lambda, which therefore has to return nothing.
  auto putText = [](const char* Text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, strlen(Text) + 1);
    memcpy(GlobalLock(block), Text, strlen(Text) + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
  };
  putText("42");
  spin->SetText("5");
  // The "5" is selected, so a paste that got through would replace it and a cut would empty the
  // edit.
  spin->SelectAll();
  spin->SetEditorEnabled(false);
  SendMessageA(spin->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(spin->Text(), "5");
  // A refused cut has to leave the clipboard alone too. Had it copied the selected "5", the
  // permitted paste further down would bring that back instead of "42".
  SendMessageA(spin->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(spin->Text(), "5");
  spin->SetEditorEnabled(true);
  spin->SetReadOnly(true);
  SendMessageA(spin->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(spin->Text(), "5");
  spin->SetReadOnly(false);
  spin->SelectAll();
  SendMessageA(spin->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(spin->Text(), "42");
  spin->SelectAll();
  SendMessageA(spin->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(spin->Text(), "");
}

// Read-only stops the spin as well, unlike a disabled editor. Both arrow keys and the up half are
// tried, and neither the text nor the change count may move.
TEST_F(SpinEditTest, ReadOnlySpinsNothing) {
  spin->SetValue(5);
  spin->SetReadOnly(true);
  Focus(spin);
  changes = 0;
  PressKey(VK_UP);
  PressKey(VK_DOWN);
  PumpFor(50);
  PressButtonAt(2, 2);
  MouseButton(true, false);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "5");
  EXPECT_EQ(changes, 0);
}

// The edit is multi-line and would by itself use Enter for a new line, so the key has to be passed
// on to the form. The order of the clicks shows that Enter went to the default button and Escape
// to the cancel button.
TEST_F(SpinEditTest, EnterAndEscapeReachTheFormsButtons) {
  auto* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetBounds(200, 20, 80, 25);
  ok->SetDefault(true);
  auto* cancel = new TButton(form);
  cancel->SetParent(form);
  cancel->SetBounds(200, 60, 80, 25);
  cancel->SetCancel(true);
  std::vector<std::string> clicks;
  ok->OnClick = [&](TObject*) { clicks.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { clicks.push_back("cancel"); };
  spin->SetValue(12);
  Focus(spin);
  PressKey(VK_RETURN);
  PumpFor(50);
  PressKey(VK_ESCAPE);
  PumpFor(50);
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel"}));
  // The Enter never reached the multi-line edit as a line break.
  EXPECT_EQ(spin->Text(), "12");
}

// Focus moves by SetActiveControl, without a click, as it does with the Tab key. The selection
// then spans all four digits of "1234".
TEST_F(SpinEditTest, EnteringByKeyboardSelectsAll) {
  spin->SetValue(1234);
  Focus(other);
  Focus(spin);
  EXPECT_EQ(spin->SelStart(), 0);
  EXPECT_EQ(spin->SelLength(), 4);
  spin->SetAutoSelect(false);
  // Setting the start also drops the old selection. Otherwise the four digits selected before
  // could still be selected, and the check for a length of 0 would say nothing about AutoSelect.
  spin->SetSelStart(2);
  Focus(other);
  Focus(spin);
  EXPECT_EQ(spin->SelLength(), 0);
}

// The button is a control of its own with its own enabled state, so the edit has to pass each
// change on to it.
TEST_F(SpinEditTest, DisablingTheEditDisablesTheButton) {
  spin->SetEnabled(false);
  EXPECT_FALSE(spin->Button()->Enabled());
  spin->SetEnabled(true);
  EXPECT_TRUE(spin->Button()->Enabled());
}

// The window is made anew for another alignment, so a handle kept from before would be stale. That
// is why each check asks for Handle() again. The text has to survive both changes.
TEST_F(SpinEditTest, AlignmentMakesANewWindowWithItsStyle) {
  spin->SetValue(77);
  spin->SetAlignment(taRightJustify);
  EXPECT_NE(GetWindowLongA(spin->Handle(), GWL_STYLE) & ES_RIGHT, 0);
  spin->SetAlignment(taCenter);
  EXPECT_NE(GetWindowLongA(spin->Handle(), GWL_STYLE) & ES_CENTER, 0);
  EXPECT_EQ(spin->Text(), "77");
}

// ---------------------------------------------------------------------------
// The spin button.

TEST_F(SpinEditTest, TheDiagonalDividesTheHalves) {
  // HalfAt needs only the size, so a button without a parent will do. The checks fit the rule that
  // a point is in the upper half while y <= height - x * height / width. At x = 10 of 20 the limit
  // is 10; at x = 20 in the 40 by 10 button it is 5.
  TRxSpinButton button(nullptr);
  ASSERT_EQ(button.Width(), 20);
  ASSERT_EQ(button.Height(), 20);
  EXPECT_EQ(button.HalfAt(5, 5), sbTopDown);
  EXPECT_EQ(button.HalfAt(15, 15), sbBottomDown);
  EXPECT_EQ(button.HalfAt(10, 10), sbTopDown);  // on the diagonal
  EXPECT_EQ(button.HalfAt(10, 11), sbBottomDown);
  EXPECT_EQ(button.HalfAt(0, 19), sbTopDown);
  EXPECT_EQ(button.HalfAt(19, 2), sbBottomDown);
  button.SetBounds(0, 0, 40, 10);
  EXPECT_EQ(button.HalfAt(20, 5), sbTopDown);
  EXPECT_EQ(button.HalfAt(20, 6), sbBottomDown);
}

TEST_F(SpinEditTest, ClicksOnTheHalvesSpinUpAndDown) {
  Range(-100, 100);
  spin->SetValue(10);
  const int s = spin->Button()->Width();
  // A quarter and three quarters of the side lie well away from the diagonal. With a side of 20
  // these are (5, 5) and (15, 15).
  PressButtonAt(s / 4, s / 4);
  // The 30 ms let the press be handled but stay far below the 400 ms after which it would repeat,
  // so the value moves by one step.
  PumpFor(30);
  EXPECT_EQ(spin->Button()->Down(), sbTopDown);
  MouseButton(true, false);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "11");
  EXPECT_EQ(spin->Button()->Down(), sbNotDown);
  PressButtonAt(s * 3 / 4, s * 3 / 4);
  MouseButton(true, false);
  PumpFor(50);
  EXPECT_EQ(spin->Text(), "10");
}

// Each click notes its tick count, so the gaps between neighbouring entries are the pauses of the
// repeat timer.
TEST_F(SpinEditTest, HoldingAHalfRepeatsAfter400msThenEvery100ms) {
  std::vector<DWORD> times;
  TRxSpinButton* button = spin->Button();
  button->OnTopClick = [&](TObject*) { times.push_back(GetTickCount()); };
  PressButtonAt(2, 2);
  // Once at once...
  PumpUntil([&] { return !times.empty(); }, 1000);
  ASSERT_EQ(times.size(), 1u);
  // ...then again and again while held.
  EXPECT_TRUE(PumpUntil([&] { return times.size() >= 4; }, 5000));
  MouseButton(true, false);
  PumpFor(50);
  // Stops the test here if clicks are missing, because the checks below index up to times[3].
  ASSERT_GE(times.size(), 4u);
  // The pauses are at least what the timers ask for (a busy machine only
  // makes them longer).
  EXPECT_GE(times[1] - times[0], 380u);
  EXPECT_GE(times[2] - times[1], 90u);
  EXPECT_GE(times[3] - times[2], 90u);
  EXPECT_LT(times[2] - times[1], times[1] - times[0]);
  // Released: no more.
  const size_t count = times.size();
  // Three repeat periods, long enough for a timer that is still running to show itself.
  PumpFor(300);
  EXPECT_EQ(times.size(), count);
}

// The half that was pressed stays the one that counts until the release. With a side of 20, (18,
// 18) lies in the lower half, yet the button then shows nothing pressed instead of switching to
// that half.
TEST_F(SpinEditTest, MovingOffTheHalfShowsNothingPressedAndStopsTheRepeats) {
  int clicks = 0;
  TRxSpinButton* button = spin->Button();
  button->OnTopClick = [&](TObject*) { ++clicks; };
  const int s = button->Width();
  PressButtonAt(2, 2);
  PumpFor(30);
  EXPECT_EQ(button->Down(), sbTopDown);
  // Onto the other half: nothing shows pressed.
  POINT p = ScreenPoint(button, s - 2, s - 2);
  MoveMouse(p.x, p.y);
  PumpFor(30);
  EXPECT_EQ(button->Down(), sbNotDown);
  // Back: pressed again.
  p = ScreenPoint(button, 2, 2);
  MoveMouse(p.x, p.y);
  PumpFor(30);
  EXPECT_EQ(button->Down(), sbTopDown);
  // Off the control: nothing pressed, nothing repeats.
  p = ScreenPoint(button, s + 30, s + 30);
  MoveMouse(p.x, p.y);
  PumpFor(30);
  EXPECT_EQ(button->Down(), sbNotDown);
  // Counted only now, because repeats may have fired while the cursor was still on the half. The
  // 700 ms that follow are longer than the first pause and two repeats together.
  const int before = clicks;
  PumpFor(700);
  EXPECT_EQ(clicks, before);
  MouseButton(true, false);
  PumpFor(50);
  // The next press is taken.
  PressButtonAt(2, 2);
  MouseButton(true, false);
  PumpFor(50);
  EXPECT_EQ(clicks, before + 1);
}

// The repeat timer runs only while a half is held: a release, or the
// capture taken away, stops it.
TEST_F(SpinEditTest, TheRepeatTimerStopsWithThePress) {
  TRxSpinButton* button = spin->Button();
  int clicks = 0;
  button->OnTopClick = [&](TObject*) { ++clicks; };
  PressButtonAt(2, 2);
  ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }, 1000));
  // The timer is looked at after the first click, and the test stops here if there is none, since
  // the lines below use it without another check.
  ASSERT_NE(button->RepeatTimer(), nullptr);
  EXPECT_TRUE(button->RepeatTimer()->Enabled());
  MouseButton(true, false);
  EXPECT_TRUE(PumpUntil([&] { return !button->RepeatTimer()->Enabled(); }, 1000)) << "released";

  PressButtonAt(2, 2);
  ASSERT_TRUE(PumpUntil([&] { return clicks == 2; }, 1000));
  EXPECT_TRUE(button->RepeatTimer()->Enabled());
  // Something else takes the capture (a dialog, a menu).
  SetCapture(other->Handle());
  EXPECT_TRUE(PumpUntil([&] { return !button->RepeatTimer()->Enabled(); }, 1000)) << "capture lost";
  EXPECT_EQ(button->Down(), sbNotDown);
  ReleaseCapture();
  MouseButton(true, false);
  PumpFor(300);
  EXPECT_EQ(clicks, 2);
}

// A click handler may free the spin edit (closing its dialog, say).
TEST_F(SpinEditTest, AClickHandlerMayFreeTheEdit) {
  // Both halves are tried, as each has its own handler. The trap covers the edit's whole life,
  // from its creation to the last pump after the release, so a touch of freed memory during the
  // rest of the press falls within its scope.
  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "up" : "down");
    bool freed = false;
    {
      FreedMemoryTrap trap;
      auto* doomed = new TRxSpinEdit(form);
      doomed->SetParent(form);
      doomed->SetBounds(200, 20, 120, 24);
      PumpFor(50);
      // The handler is stored in the button it destroys, so its captures may be gone once delete
      // returns. The flag is therefore set before the delete and nothing is read after it. The
      // flag also keeps a second call from deleting twice.
      auto free = [&, doomed](TObject*) {
        if (freed) return;
        freed = true;
        delete doomed;
      };
      doomed->Button()->OnTopClick = free;
      doomed->Button()->OnBottomClick = free;
      const int s = doomed->Button()->Width();
      // The point is worked out before the press, because doomed must not be used once the handler
      // has run.
      const POINT p = up ? ScreenPoint(doomed->Button(), 2, 2) : ScreenPoint(doomed->Button(), s - 2, s - 2);
      MoveMouse(p.x, p.y);
      MouseButton(true, true);
      PumpFor(100);
      MouseButton(true, false);
      PumpFor(100);
    }
    EXPECT_TRUE(freed);
  }
}

TEST_F(SpinEditTest, AnExceptionInARepeatStopsTheTimer) {
  int clicks = 0;
  TRxSpinButton* button = spin->Button();
  // The first click comes from the press and the second from the timer, so the exception leaves a
  // repeat. EAbort is the class library's silent exception, which brings up no message box.
  button->OnTopClick = [&](TObject*) {
    if (++clicks == 2) throw EAbort("stop");
  };
  PressButtonAt(2, 2);
  PumpUntil([&] { return clicks >= 2; }, 3000);
  // The mouse button is still down, so a running timer would add about five clicks in this time.
  PumpFor(500);
  EXPECT_EQ(clicks, 2);
  MouseButton(true, false);
  PumpFor(50);
}

namespace {

// What the button paints into a bitmap of its size.
Image PaintButton(TRxSpinButton* Button) {
  // With a DC in wParam, WM_PAINT draws into that DC instead of the window, so the picture does
  // not depend on what covers the form.
  return ImageOfPaint(Button->Width(), Button->Height(),
                      [Button](HDC dc) { Button->Perform(WM_PAINT, WPARAM(dc), 0); });
}

Rgba Sys(int Index) {
  // A system colour has no alpha, so 255 is added to match the opaque pixels of the image.
  const COLORREF c = GetSysColor(Index);
  return Rgba{GetRValue(c), GetGValue(c), GetBValue(c), 255};
}

}  // namespace

TEST_F(SpinEditTest, ThePressedHalfIsDrawnSunken) {
  // A button alone on the form, pressed through its own mouse messages.
  auto* button = new TRxSpinButton(form);
  button->SetParent(form);
  button->SetBounds(300, 150, 20, 20);
  // Painted before the mouse is touched, as the picture to compare with. In the 20 pixel button
  // the frame is at 0, the upper half's edge at 1 and the lower half's edge at 18.
  const Image idle = PaintButton(button);
  // Frame, face, the up half's highlight edge, the down half's shadow edge.
  EXPECT_EQ(idle.at(0, 10), Sys(COLOR_WINDOWFRAME));
  EXPECT_EQ(idle.at(1, 5), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(idle.at(5, 1), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(idle.at(18, 10), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(idle.at(10, 18), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(idle.at(10, 5), Sys(COLOR_BTNFACE));

  const POINT p = ScreenPoint(button, 4, 4);
  MoveMouse(p.x, p.y);
  MouseButton(true, true);
  PumpUntil([&] { return button->Down() == sbTopDown; }, 1000);
  const Image up = PaintButton(button);
  // Pressing swaps the edge colour of that half alone: the upper edge turns from highlight to
  // shadow, while the lower edge at 18 keeps its idle shadow.
  EXPECT_EQ(up.at(1, 5), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(up.at(5, 1), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(up.at(18, 10), Sys(COLOR_BTNSHADOW));
  MouseButton(true, false);
  PumpFor(50);

  const POINT q = ScreenPoint(button, 15, 15);
  MoveMouse(q.x, q.y);
  MouseButton(true, true);
  PumpUntil([&] { return button->Down() == sbBottomDown; }, 1000);
  const Image down = PaintButton(button);
  // The mirror case: the lower edge turns from shadow to highlight and the upper edge keeps its
  // highlight.
  EXPECT_EQ(down.at(18, 10), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(down.at(10, 18), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(down.at(1, 5), Sys(COLOR_BTNHIGHLIGHT));
  MouseButton(true, false);
  PumpFor(50);
}

TEST_F(SpinEditTest, GlyphsComeFromTheResourcesAndCanBeReplaced) {
  TRxSpinButton button(nullptr);
  ASSERT_FALSE(button.UpGlyph()->Empty());
  ASSERT_FALSE(button.DownGlyph()->Empty());
  const Image standard = PaintButton(&button);
  // The glyphs' ink: the up arrow in the upper-left quarter.
  int dark = 0;
  // Counts nearly black pixels instead of comparing with exact ones, so the arrow may change its
  // shape a little as long as at least 6 of them are in this quarter.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      if (standard.at(x, y).r < 40 && standard.at(x, y).g < 40 && standard.at(x, y).b < 40) ++dark;
  EXPECT_GE(dark, 6);

  TBitmap red;
  red.SetSize(4, 4);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect{0, 0, 4, 4});
  // The lower left pixel of a bitmap sets its transparent colour, and in a bitmap 4 pixels high
  // that is (0, 3).
  red.Canvas()->SetPixels(0, 3, clWhite);  // the transparent colour: left out
  button.SetUpGlyph(&red);
  const Image replaced = PaintButton(&button);
  // W x 0.25 - 2 + 1 = 4: the glyph from (4, 4).
  EXPECT_EQ(replaced.at(5, 5), (Rgba{255, 0, 0, 255}));
  EXPECT_NE(replaced.at(4, 7), (Rgba{255, 255, 255, 255}));
  // A null glyph brings the standard one back, pixel for pixel.
  button.SetUpGlyph(nullptr);
  EXPECT_TRUE(SamePixels(standard, PaintButton(&button)));
}

// The number is first brought to 15 significant digits and then rounded half away from zero. The
// double for 1.005 lies slightly below it and would round to 1.00 directly; at 15 digits it is
// 1.00500000000000 and gives 1.01. In the same way 99.995 carries over to 100.00.
TEST(FormatFixed15, KeepsFifteenSignificantDigits) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, 2, "0.00"},          {0, 0, "0"},           {1.005, 2, "1.01"},  // 1.00500000000000 rounds up
      {0.96, 1, "1.0"},        {0.06, 1, "0.1"},      {0.006, 1, "0.0"},
      {-1.5, 0, "-2"},         {99.995, 2, "100.00"}, {1e-20, 3, "0.000"},
      {123.456, 25, "123.456000000000000000"},  // at most 18 decimals
      {999999999999999, 0, "999999999999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed15(c.value, c.decimals), c.text) << c.value;
  // The separator is an argument and a point when left out, so the cases above do not depend on
  // the locale.
  EXPECT_EQ(FormatFixed15(2.5, 2, ','), "2,50");
}
