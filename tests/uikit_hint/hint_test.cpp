// The multi-line hint window: its lines and size, its place at the cursor
// inside the work area, painting, hiding by itself, the global instance and
// the menu unit's start-up and end.
#include "hintwin98.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "input.h"
#include "menuunit.h"
#include "pixels.h"

using namespace orvo::test;

namespace {

// Measures with the hint's own font, since the expected sizes depend on it. The old font goes back
// before the screen DC is released.
SIZE Extent(THintWindow98* Hint, const std::string& Text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Hint->Font()->Handle());
  SIZE size{};
  GetTextExtentPoint32A(dc, Text.data(), int(Text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

std::vector<std::string> LinesOf(THintWindow98* Hint) {
  std::vector<std::string> lines;
  for (int i = 0; i < Hint->Lines()->Count(); ++i) lines.push_back(Hint->Lines()->Strings(i));
  return lines;
}

RECT WindowRect(HWND Wnd) {
  RECT r{};
  GetWindowRect(Wnd, &r);
  return r;
}

// The screen minus the task bar, as the shell reports it.
RECT WorkArea() {
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  RECT work = screen;
  // SubtractRect trims only when the bar spans a full side: an 800 x 600 screen with a bar from y
  // = 572 down leaves 800 x 572. If the shell reports no bar, the whole screen stays.
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) SubtractRect(&work, &screen, &bar.rc);
  return work;
}

class HintTest : public ::testing::Test {
 protected:
  THintWindow98* hint = nullptr;
  void SetUp() override {
    // A minute's pause keeps the hide timer from closing the window in the middle of a test. Tests
    // of the timer set a shorter one before they show the hint.
    Application->SetHintHidePause(60000);
    hint = new THintWindow98(nullptr);
  }
  void TearDown() override {
    delete hint;
    // Application is shared by all tests, so the pause must not stay at this fixture's value.
    Application->SetHintHidePause(2500);
    PumpFor(20);
  }
  void ShowAt(int X, int Y, const std::string& Hint) {
    SetCursorPos(X, Y);
    // The hint takes its place from the cursor when it is shown, so the move has to have arrived
    // first.
    PumpUntil([&] {
      POINT p{};
      GetCursorPos(&p);
      return p.x == X && p.y == Y;
    }, 1000);
    hint->ShowHintText(Hint);
  }
};

}  // namespace

TEST_F(HintTest, SplitsAtTheLineCodeAndCarriageReturns) {
  struct Case {
    const char* name;
    std::string hint;
    std::vector<std::string> lines;
  };
  // Only CR followed by LF counts as one break. In "a\n\rb" the LF and the CR each end a line,
  // which gives "a", "" and "b".
  const std::vector<Case> cases = {
      {"one line", "Open", {"Open"}},
      {"code between words", "Open&#13;Save", {"Open", "Save"}},
      {"CR LF is one break", "ab\r\ncd", {"ab", "cd"}},
      {"so are CR and LF", "a\rb\nc", {"a", "b", "c"}},
      {"two breaks make an empty line", "a\n\rb\r\n\r\nc", {"a", "", "b", "", "c"}},
      {"code at the end", "ab&#13;", {"ab", ""}},
      {"code and breaks in their order", "a\rb&#13;c\r\nd", {"a", "b", "c", "d"}},
      {"the short part, trimmed", "  Open file  |Opens a file from disk", {"Open file"}},
      {"ampersands stay", "a&b", {"a&b"}},
  };
  for (const Case& c : cases) {
    hint->ShowHintText(c.hint);
    EXPECT_EQ(LinesOf(hint), c.lines) << c.name;
    // The caption keeps the hint unsplit and untrimmed, with its codes and its long part, whatever
    // the lines hold.
    EXPECT_EQ(hint->Caption(), c.hint) << c.name;
  }
}

TEST_F(HintTest, IsAsLargeAsItsLines) {
  ShowAt(200, 200, "Open&#13;Save as a copy");
  const SIZE a = Extent(hint, "Open"), b = Extent(hint, "Save as a copy");
  const RECT r = WindowRect(hint->Handle());
  EXPECT_EQ(r.right - r.left, std::max(a.cx, b.cx) + 6);
  // Each line takes its text height plus 1, on top of a fixed 5. Two lines of 13 give 5 + 14 + 14
  // = 33.
  EXPECT_EQ(r.bottom - r.top, 5 + (a.cy + 1) + (b.cy + 1));
  EXPECT_EQ(hint->Width(), r.right - r.left);
  EXPECT_EQ(hint->Height(), r.bottom - r.top);
}

TEST_F(HintTest, AnEmptyHintShowsNothing) {
  hint->ShowHintText("");
  // An empty hint must not even create a window, and without one there is nothing for the timer to
  // hide.
  EXPECT_FALSE(hint->HandleAllocated());
  EXPECT_EQ(hint->Lines()->Count(), 0);
  EXPECT_FALSE(hint->HideTimer()->Enabled());
}

TEST_F(HintTest, TheWorkAreaLeavesOutTheTaskBar) {
  const RECT expected = WorkArea();
  const RECT work = HintWorkArea(hint->Handle());
  EXPECT_TRUE(EqualRect(&work, &expected));
  // These two hold with the task bar at the right or bottom of the screen; at the left or top the
  // work area would begin past it.
  EXPECT_EQ(work.left, 0);
  EXPECT_EQ(work.top, 0);
}

TEST_F(HintTest, OpensBelowTheCursorAndStaysInsideTheWorkArea) {
  const RECT work = WorkArea();
  // 81 lines in all, meant to be taller than the work area so that the hint fits neither below nor
  // above the cursor.
  std::string tall = "line";
  for (int i = 0; i < 80; ++i) tall += "&#13;line";

  ShowAt(200, 200, "Open");
  RECT r = WindowRect(hint->Handle());
  EXPECT_EQ(r.left, 200);
  // The top is 25 below the cursor, while the left edge is at the cursor itself.
  EXPECT_EQ(r.top, 225);
  const int w = r.right - r.left, h = r.bottom - r.top;

  // Near the right edge: left of the cursor.
  ShowAt(work.right - 5, 200, "Open");
  r = WindowRect(hint->Handle());
  // The hint ends 10 left of the cursor: with the work area's right at 800 and a width of 40, the
  // cursor is at 795 and the left edge at 795 - 40 - 10 = 745.
  EXPECT_EQ(r.left, work.right - 5 - w - 10);
  EXPECT_EQ(r.top, 225);

  // Near the bottom: above it.
  ShowAt(200, work.bottom - 5, "Open");
  r = WindowRect(hint->Handle());
  EXPECT_EQ(r.left, 200);
  // The usual place 25 below the cursor moves up by the height plus 35, so the hint ends 10 above
  // the cursor. With the cursor at 567 and a height of 20, the top is 567 + 25 - 20 - 35 = 537 and
  // the bottom 557.
  EXPECT_EQ(r.top, work.bottom - 5 + 25 - h - 35);

  // Never at or left of the left edge, at or above the top.
  ShowAt(0, 200, "Open");
  EXPECT_EQ(WindowRect(hint->Handle()).left, work.left + 1);
  ShowAt(200, work.bottom - 5, tall);
  // Moved above the cursor, the tall hint would start off the screen, so its top is held one pixel
  // inside the work area and its lower part may run past the bottom.
  EXPECT_EQ(WindowRect(hint->Handle()).top, work.top + 1);
}

TEST_F(HintTest, ShowsOnTopWithoutTakingTheActivation) {
  auto* form = new TForm(nullptr);
  form->SetBounds(300, 300, 200, 100);
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpUntil([&] { return GetForegroundWindow() == form->Handle(); });
  // Taken before the hint is shown, so that a change of activation would be noticed.
  const HWND active = GetActiveWindow();
  ShowAt(320, 320, "Open&#13;Save");
  PumpFor(50);
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  EXPECT_NE(GetWindowLongA(hint->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetActiveWindow(), active);
  EXPECT_EQ(GetForegroundWindow(), form->Handle());
  delete form;
}

TEST_F(HintTest, ActivateHintIgnoresTheRectangle) {
  SetCursorPos(150, 150);
  PumpFor(20);
  // The rectangle lies far from the cursor, so using any part of it would show in the position.
  hint->ActivateHint(TRect{600, 600, 700, 700}, "Open");
  const RECT r = WindowRect(hint->Handle());
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 175);
}

TEST_F(HintTest, DrawsEachLineAsWritten) {
  ShowAt(200, 200, "a&b&#13;x&&y");
  const int w = hint->ClientWidth(), h = hint->ClientHeight();
  // The DC goes along in WPARAM, so the hint paints into the test's image and not on the screen,
  // where other windows could cover it.
  const Image painted = ImageOfPaint(w, h, [&](HDC dc) { hint->Perform(WM_PAINT, WPARAM(dc), 0); });
  const Image expected = ImageOfPaint(w, h, [&](HDC dc) {
    HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
    RECT all{0, 0, w, h};
    FillRect(dc, &all, back);
    DeleteObject(back);
    HGDIOBJ old = SelectObject(dc, hint->Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    const int lh = Extent(hint, "a&b").cy;
    // The first line starts at 2, 2 and the next lies one text height plus 1 lower, the same step
    // that the window's height is made of. DT_NOPREFIX keeps "&" and "&&" as written instead of
    // underlining a letter.
    RECT line{2, 2, w, lh + 6};
    DrawTextA(dc, "a&b", -1, &line, DT_NOPREFIX);
    OffsetRect(&line, 0, lh + 1);
    DrawTextA(dc, "x&&y", -1, &line, DT_NOPREFIX);
    SelectObject(dc, old);
  });
  EXPECT_TRUE(SamePixels(expected, painted));
}

// Both lines of a hint with CR LF show, and the window is as wide as the
// wider line (the break is not measured).
TEST_F(HintTest, ALineBreakShowsTheSecondLine) {
  ShowAt(200, 200, "ab\r\ncdefgh");
  const SIZE first = Extent(hint, "ab"), second = Extent(hint, "cdefgh");
  EXPECT_EQ(hint->Width(), second.cx + 6);
  PumpFor(50);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, hint->ClientWidth(), hint->ClientHeight());
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  hint->Perform(WM_PAINT, WPARAM(dc), 0);
  // The bitmap is taken out of the DC before the DC is deleted and the pixels are read.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  const Image painted = ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  // Text-coloured pixels on the second line, right of where "ab" ends.
  const COLORREF ink = GetSysColor(COLOR_INFOTEXT);
  // The search covers the second line only, and only columns past the end of "ab", which is drawn
  // from 2 to first.cx + 2. A second line cut to the width of the first would leave no ink there.
  int inked = 0;
  for (int y = 2 + first.cy + 1; y < 2 + first.cy + 1 + second.cy; ++y)
    for (int x = first.cx + 3; x < 2 + second.cx; ++x)
      if (const Rgba& p = painted.at(x, y); RGB(p.r, p.g, p.b) == ink) ++inked;
  EXPECT_GT(inked, 0) << "the second line is drawn in full";
}

TEST_F(HintTest, HidesItselfAfterTheHintHidePause) {
  // Set before the hint is shown, because the timer gets its interval from the pause at that
  // moment.
  Application->SetHintHidePause(300);
  const DWORD start = GetTickCount();
  ShowAt(200, 200, "Open");
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  EXPECT_TRUE(hint->HideTimer()->Enabled());
  EXPECT_EQ(hint->HideTimer()->Interval(), 300u);
  EXPECT_TRUE(PumpUntil([&] { return !hint->HandleAllocated(); }, 5000));
  // The bound is below 300 because GetTickCount advances in steps of several milliseconds and the
  // timer is not exact either.
  EXPECT_GE(GetTickCount() - start, 250u);
  EXPECT_FALSE(hint->HideTimer()->Enabled());
}

TEST_F(HintTest, AShowStartsTheHidePauseAgain) {
  Application->SetHintHidePause(400);
  ShowAt(200, 200, "Open");
  // 250 of the 400 ms are used up here. A timer that was not started again would close the window
  // about 150 ms after the second show, well under the 350 required below.
  PumpFor(250);
  const DWORD again = GetTickCount();
  hint->ShowHintText("Save");
  EXPECT_TRUE(PumpUntil([&] { return !hint->HandleAllocated(); }, 5000));
  EXPECT_GE(GetTickCount() - again, 350u);
}

TEST_F(HintTest, HideHintReleasesTheWindow) {
  ShowAt(200, 200, "Open");
  ASSERT_TRUE(hint->HandleAllocated());
  hint->HideHint();
  // Hiding destroys the window handle but not the hint object, so a later show creates the handle
  // anew.
  EXPECT_FALSE(hint->HandleAllocated());
  EXPECT_FALSE(hint->HideTimer()->Enabled());
  // And shows again.
  hint->ShowHintText("Save");
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
}

TEST(HintWindowGlobal, TheFirstInstanceIsTheGlobalOneUntilItGoes) {
  // Holds only if every earlier test deleted its hint window, as the fixture's TearDown does.
  ASSERT_EQ(THintWindow98::Global(), nullptr);
  auto* first = new THintWindow98(nullptr);
  auto* second = new THintWindow98(nullptr);
  EXPECT_EQ(THintWindow98::Global(), first);
  // Deleting an instance that is not the global one must leave the global pointer alone.
  delete second;
  EXPECT_EQ(THintWindow98::Global(), first);
  delete first;
  EXPECT_EQ(THintWindow98::Global(), nullptr);
}

namespace {
// A hook that does nothing but pass the call on, so the menu unit's end has real hook handles to
// remove.
LRESULT CALLBACK PassOn(int Code, WPARAM W, LPARAM L) { return CallNextHookEx(nullptr, Code, W, L); }
}  // namespace

TEST(MenuUnit, StartUpMakesTheHintWindowAndLoadsTheBitmaps) {
  using namespace AnimatedMenus98;
  // No hint window may exist yet, or start-up would take that one over instead of making its own.
  ASSERT_EQ(HintWindow(), nullptr);
  {
    // The unit starts with this object and ends when the block closes, so the checks after the
    // block see the state the end leaves behind.
    TUnit unit;
    TUnitState& u = Unit();
    ASSERT_NE(HintWindow(), nullptr);
    EXPECT_EQ(HintWindow()->Owner(), nullptr);
    ASSERT_NE(u.MenuBars, nullptr);
    EXPECT_EQ(u.MenuBars->Count(), 0);
    EXPECT_EQ(u.MenuItemInfo.cbSize, MenuItemInfoSize);
    // In a 32-bit build, 44 is the size of the record without its later hbmpItem field.
    if (sizeof(void*) == 4) {
      EXPECT_EQ(MenuItemInfoSize, 44u);
    }
    // The record is one the menu functions take.
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 7, "Item");
    // Works on a copy, so the changed mask does not stay in the unit's shared record.
    MENUITEMINFOA info = u.MenuItemInfo;
    info.fMask = MIIM_ID;
    EXPECT_TRUE(GetMenuItemInfoA(menu, 0, TRUE, &info));
    EXPECT_EQ(info.wID, 7u);
    DestroyMenu(menu);
    for (HBITMAP b : {u.CheckMarkBitmap, u.RadioItemBitmap}) {
      ASSERT_NE(b, nullptr);
      BITMAP bm{};
      GetObjectA(b, sizeof bm, &bm);
      EXPECT_EQ(bm.bmWidth, 16);
      EXPECT_EQ(bm.bmHeight, 16);
    }
    EXPECT_EQ(u.SystemItems[0].Command, WPARAM(SC_RESTORE));
    EXPECT_EQ(u.SystemItems[5].Name, "SYSTEMCLOSE");
    EXPECT_EQ(u.PopupSound, "MenuPopup");
    EXPECT_EQ(u.CommandSound, "MenuCommand");
    // A second start-up changes nothing.
    THintWindow98* global = HintWindow();
    // Start-ups are not counted: after this second one, the single end at the close of the block
    // still takes everything down.
    Initialize();
    EXPECT_EQ(HintWindow(), global);

    // The end removes the hooks the menus installed.
    u.GetMessageHook = SetWindowsHookExA(WH_GETMESSAGE, PassOn, nullptr, GetCurrentThreadId());
    u.CBTHook = SetWindowsHookExA(WH_CBT, PassOn, nullptr, GetCurrentThreadId());
    // Handed over to the unit and not deleted here; after the end the pointer must be null.
    u.CheckPattern = new TBitmap;
  }
  TUnitState& u = Unit();
  EXPECT_EQ(HintWindow(), nullptr);
  EXPECT_EQ(u.MenuBars, nullptr);
  EXPECT_EQ(u.GetMessageHook, nullptr);
  EXPECT_EQ(u.CBTHook, nullptr);
  EXPECT_EQ(u.CheckPattern, nullptr);
  EXPECT_EQ(u.CheckMarkBitmap, nullptr);
  EXPECT_EQ(u.SystemItems[5].Name, "");
  EXPECT_EQ(u.PopupSound, "");
  // A program that starts it again gets the names back.
  Initialize();
  EXPECT_EQ(u.SystemItems[5].Name, "SYSTEMCLOSE");
  // Ends the unit again, so the next test does not find a hint window left over from this one.
  Finalize();
}

TEST(MenuUnit, TheEndLeavesAHintWindowItDidNotMake) {
  using namespace AnimatedMenus98;
  // Made before start-up, so it is already the global instance and the unit adopts it.
  auto* own = new THintWindow98(nullptr);
  Initialize();
  EXPECT_EQ(HintWindow(), own);
  // The end may delete only a hint window that start-up made, so this one survives and the test
  // deletes it.
  Finalize();
  EXPECT_EQ(THintWindow98::Global(), own);
  delete own;
}

TEST(MenuUnit, RandomStaysInItsRange) {
  for (int i = 0; i < 200; ++i) {
    const int r = AnimatedMenus98::Random(5);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 5);
  }
  // An empty range has no valid result below it, so it gives 0.
  EXPECT_EQ(AnimatedMenus98::Random(0), 0);
}
