// The toolbar button: hot tracking, groups, repeat, drop-down menus,
// accelerators and the painted states; the shared resources of all buttons.
#include <gtest/gtest.h>

#include <functional>

#include "button97.h"
#include "docking.h"
#include "freedmemory.h"
#include "hooks97.h"
#include "typinfo.h"

using namespace tb97test;
using orvo::test::FreedMemoryTrap;

namespace {

// Gives each test a form with docks, at 100, 100 and 500 by 400 in size, and a toolbar in the top
// dock. The tests drive real mouse and keyboard input and read pixels from the screen window, so
// positions are converted to screen coordinates after the layout has settled.
class ButtonTest : public AppTest {
 protected:
  void SetUp() override {
    // Comes first because the application object is needed to make the form.
    AppTest::SetUp();
    d = MakeDockForm(app(), 100, 100, 500, 400);
    bar = new TToolbar97(d.form);
    bar->SetParent(d.top);
  }
  // Adds a button to the toolbar, with the form as its owner. The width 23 is a button's default
  // and is left unset. The short pump lets the toolbar arrange its buttons before a caller takes
  // coordinates.
  TToolbarButton97* Button(const std::string& Caption = "", int W = 23) {
    auto* b = new TToolbarButton97(d.form);
    b->SetCaption(Caption);
    if (W != 23) b->SetWidth(W);
    b->SetParent(bar);
    Pump(10);
    return b;
  }
  // The result is a screen position and goes stale when the toolbar moves, so take it after any
  // change of dock.
  POINT Centre(TControl* C) { return C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}); }
  // Goes from the control to the screen and back into the toolbar, because the pixel is read from
  // the toolbar's window.
  COLORREF Pixel(TControl* C, int X, int Y) {
    const TPoint p = C->ClientToScreen(TPoint{X, Y});
    const TPoint inBar = bar->ScreenToClient(p);
    return ClientPixel(bar->Handle(), inBar.x, inBar.y);
  }
  // Away from every button, over the form.
  void MouseAway() { MoveMouse(d.form->Left() + 250, d.form->Top() + 250); }

  DockForm d;
  TToolbar97* bar = nullptr;
};

// A glyph of 16 x 16: black on a magenta ground.
std::unique_ptr<TBitmap> BlackSquare() {
  // The black part covers pixels 4 to 11 in both directions and leaves a magenta rim of 4. The
  // painting tests rely on both: pixel 6, 6 must be black and pixel 1, 1 transparent.
  auto b = std::make_unique<TBitmap>();
  b->SetSize(16, 16);
  b->Canvas()->Brush()->SetColor(clFuchsia);
  b->Canvas()->FillRect(Bounds(0, 0, 16, 16));
  b->Canvas()->Brush()->SetColor(clBlack);
  b->Canvas()->FillRect(Bounds(4, 4, 8, 8));
  return b;
}

// Shows a window of another thread in front for a while.
DWORD WINAPI OtherThreadInFront(LPVOID P) {
  // The duration travels inside the pointer argument itself, so no memory has to outlive the
  // caller.
  const DWORD ms = DWORD(reinterpret_cast<UINT_PTR>(P));
  HWND w = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr,
                           nullptr);
  SetForegroundWindow(w);
  MSG msg;
  // The unsigned difference stays right even if the tick count wraps around while the window is
  // up.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  // Windows lets only the thread that created a window destroy it, so this cannot be left to the
  // test.
  DestroyWindow(w);
  return 0;
}

HWND OpenMenuWindow() {
  // #32768 is the window class of Windows menus. The search covers the whole desktop, so a menu
  // opened by another program would be found too.
  HWND w = FindWindowA("#32768", nullptr);
  return w && IsWindowVisible(w) ? w : nullptr;
}

}  // namespace

TEST_F(ButtonTest, ANewButtonHasItsDefaults) {
  auto* b = Button();
  EXPECT_EQ(b->Width(), 23);
  EXPECT_EQ(b->Height(), 22);
  EXPECT_TRUE(b->Flat());
  EXPECT_TRUE(b->Opaque());
  EXPECT_EQ(b->ButtonState(), bsUp);
  EXPECT_EQ(b->NumGlyphs(), 1);
  EXPECT_EQ(b->Margin(), -1);
  EXPECT_EQ(b->Spacing(), 4);
  EXPECT_EQ(b->RepeatDelay(), 400);
  EXPECT_EQ(b->RepeatInterval(), 100);
  EXPECT_EQ(b->ImageIndex(), -1);
  EXPECT_EQ(b->ControlStyle(), (TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks}));
  b->SetOpaque(false);
  EXPECT_FALSE(b->ControlStyle().Contains(csOpaque));
  // Opaque is still false at this point; clearing Flat alone brings the style back.
  b->SetFlat(false);
  EXPECT_TRUE(b->ControlStyle().Contains(csOpaque)) << "a raised button is always opaque";
  // Values outside 1 to 5 are clamped, not refused: 0 gives 1, 9 gives 5. After this loop the last
  // value, 3, counts.
  for (int n : {0, 7, 3}) b->SetNumGlyphs(n);
  EXPECT_EQ(b->NumGlyphs(), 3);
  b->SetNumGlyphs(0);
  EXPECT_EQ(b->NumGlyphs(), 1);
  b->SetNumGlyphs(9);
  EXPECT_EQ(b->NumGlyphs(), 5);
  // Any negative margin ends up as -1.
  b->SetMargin(-5);
  EXPECT_EQ(b->Margin(), -1);
}

TEST_F(ButtonTest, ButtonsShareTheMouseHookWhileAnyExists) {
  // Counts are compared with this starting value, since the hook may already have other users.
  const int before = HookUseCount(hsGetMessage);
  auto* a = Button();
  auto* b = Button();
  EXPECT_EQ(HookUseCount(hsGetMessage), before + 2);
  EXPECT_NE(HookHandle(hsGetMessage), nullptr);
  EXPECT_EQ(LiveButtonCount(), 2);
  delete a;
  delete b;
  EXPECT_EQ(HookUseCount(hsGetMessage), before);
  EXPECT_EQ(LiveButtonCount(), 0);
  // The hook is removed with its last user, so the handle can be expected null only if nobody used
  // it before the test.
  if (before == 0) {
    EXPECT_EQ(HookHandle(hsGetMessage), nullptr);
  }
}

TEST_F(ButtonTest, TheHotStateFollowsTheMouse) {
  auto* a = Button("A");
  auto* b = Button("B");
  std::vector<std::string> log;
  a->OnMouseEnter = [&](TObject*) { log.push_back("enter a"); };
  a->OnMouseExit = [&](TObject*) { log.push_back("exit a"); };
  b->OnMouseEnter = [&](TObject*) { log.push_back("enter b"); };
  b->OnMouseExit = [&](TObject*) { log.push_back("exit b"); };
  // Both centres are taken before the mouse moves, so the step from one button to the next is a
  // single move.
  const POINT pa = Centre(a), pb = Centre(b);
  MoveMouse(pa.x, pa.y);
  EXPECT_TRUE(PumpUntil([&] { return a->IsHot(); }));
  EXPECT_EQ(HotButton, a);
  EXPECT_EQ(a->ButtonState(), bsHot);
  MoveMouse(pb.x, pb.y);
  EXPECT_TRUE(PumpUntil([&] { return b->IsHot(); }));
  // The hot state is handed over directly from one button to the other; no timer has to notice
  // that the mouse has left.
  EXPECT_FALSE(a->IsHot()) << "handed over at once";
  EXPECT_EQ(a->ButtonState(), bsUp);
  EXPECT_EQ(HotButton, b);
  // Off the toolbar: over by the next timer tick.
  MouseAway();
  // With no other button to take over, the state ends on a timer, so the test waits up to 400 ms.
  EXPECT_TRUE(PumpUntil([&] { return !b->IsHot(); }, 400));
  EXPECT_EQ(HotButton, nullptr);
  // The exit of the old button has to come before the entry of the new one.
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b", "exit b"}));
  // A hot flat button shows a raised border.
  MoveMouse(pa.x, pa.y);
  PumpUntil([&] { return a->IsHot(); });
  // Raised means light on the left and dark on the right edge. A button that is down shows the
  // same two colours swapped.
  EXPECT_EQ(Pixel(a, 0, 5), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(Pixel(a, a->Width() - 1, 5), Sys(COLOR_BTNSHADOW));
  MouseAway();
  PumpUntil([&] { return !a->IsHot(); }, 400);
  EXPECT_EQ(Pixel(a, 0, 5), Sys(COLOR_BTNFACE)) << "flat again";
}

TEST_F(ButtonTest, DeactivationEndsTheHotStateUnlessTheBorderShowsWhenInactive) {
  auto* a = Button("A");
  auto* keep = Button("K");
  keep->SetShowBorderWhenInactive(true);
  const POINT pa = Centre(a);
  MoveMouse(pa.x, pa.y);
  ASSERT_TRUE(PumpUntil([&] { return a->IsHot(); }));
  // The message is sent by hand, so the form stays active and only the button's reaction is
  // tested. The same message has to leave the other button hot.
  SendMessageA(d.form->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_FALSE(a->IsHot());
  EXPECT_EQ(HotButton, nullptr);
  MouseAway();
  const POINT pk = Centre(keep);
  MoveMouse(pk.x, pk.y);
  ASSERT_TRUE(PumpUntil([&] { return keep->IsHot(); }));
  SendMessageA(d.form->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_TRUE(keep->IsHot());
  MouseAway();
  PumpUntil([&] { return !keep->IsHot(); }, 400);

  // While another program is active, only buttons that show their border
  // when inactive become hot.
  HANDLE thread = CreateThread(nullptr, 0, &OtherThreadInFront, reinterpret_cast<LPVOID>(UINT_PTR(1500)), 0, nullptr);
  // GetActiveWindow is null once another thread's window has taken the activation. Windows may
  // refuse that change of foreground, and the checks inside are then skipped, not failed.
  const bool inactive = PumpUntil([] { return GetActiveWindow() == nullptr; }, 1000);
  if (inactive) {
    MoveMouse(pa.x, pa.y);
    Pump(150);
    EXPECT_FALSE(a->IsHot());
    MoveMouse(pk.x, pk.y);
    EXPECT_TRUE(PumpUntil([&] { return keep->IsHot(); }, 500));
  }
  // The other window must be gone before the form is brought back to the front, or later tests
  // would get their input in the wrong place.
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  MouseAway();
  SetForegroundWindow(d.form->Handle());
  SetActiveWindow(d.form->Handle());
}

TEST_F(ButtonTest, AGroupKeepsOneButtonDown) {
  auto* a = Button("A");
  auto* b = Button("B");
  auto* c = Button("C");
  for (auto* x : {a, b, c}) x->SetGroupIndex(1);
  // The first button goes down although the group was empty until now; raising it again is
  // refused, because AllowAllUp is off.
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  EXPECT_EQ(a->ButtonState(), bsExclusive);
  a->SetDown(false);
  EXPECT_TRUE(a->Down()) << "no all-up in this group";
  int clicks = 0;
  a->OnClick = [&](TObject*) { ++clicks; };
  POINT p = Centre(a);
  InputScript().Move(p.x, p.y).Down().Up().Run();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(a->Down()) << "a click does not raise it either";
  p = Centre(b);
  // Waiting for the double-click time keeps this press from being paired with the one before it.
  InputScript().Wait(GetDoubleClickTime()).Move(p.x, p.y).Down().Up().Run();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(a->ButtonState(), bsUp);
  // With AllowAllUp (handed to the whole group) a click raises it.
  b->SetAllowAllUp(true);
  // The setting was made on b but belongs to the group, so c has it too.
  EXPECT_TRUE(c->AllowAllUp());
  InputScript().Wait(GetDoubleClickTime()).Move(p.x, p.y).Down().Up().Run();
  EXPECT_FALSE(b->Down());
  // Without a group a button never stays down.
  auto* plain = Button("P");
  // Ignored without an error: with a group index of 0 there is no down state to keep.
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());
}

TEST_F(ButtonTest, ADownButtonIsPaintedSunkenAndPatterned) {
  auto* a = Button("");
  a->SetGroupIndex(3);
  a->SetDown(true);
  MouseAway();
  Pump(50);
  EXPECT_EQ(Pixel(a, 0, 5), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(Pixel(a, a->Width() - 1, 5), Sys(COLOR_BTNHIGHLIGHT));
  // The checker pattern: face and highlight alternate inside.
  const COLORREF p1 = Pixel(a, 5, 5), p2 = Pixel(a, 6, 5), p3 = Pixel(a, 6, 6);
  // In a checker pattern direct neighbours differ and diagonal ones match: 5, 5 equals 6, 6 but
  // not 6, 5. A colour scheme in which face and highlight are the same shows no pattern, so the
  // check is left out there.
  if (Sys(COLOR_BTNFACE) != Sys(COLOR_BTNHIGHLIGHT)) {
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1, p3);
    EXPECT_TRUE(p1 == Sys(COLOR_BTNHIGHLIGHT) || p2 == Sys(COLOR_BTNHIGHLIGHT));
  }
}

TEST_F(ButtonTest, ARepeatingButtonClicksWhileHeldInside) {
  auto* b = Button("R", 40);
  b->SetRepeating(true);
  std::vector<DWORD> clicks;
  const DWORD start = GetTickCount();
  b->OnClick = [&](TObject*) { clicks.push_back(GetTickCount() - start); };
  const POINT p = Centre(b);
  // Each count is taken inside the script, between two steps, because the list keeps growing until
  // the button is released.
  size_t atPress = 0, afterHold = 0, outside = 0, backIn = 0;
  // The press clicks at once. Repeats start after 400 ms and follow every 100 ms, so 900 ms after
  // the press about 7 clicks are due: 1, then those at 400, 500, 600, 700, 800 and 900. The bounds
  // 3 and 8 leave room for late timers. The move by 60 pixels leaves the button, which is much
  // lower than that, and the 100 ms after it let the move arrive before counting.
  InputScript()
      .Move(p.x, p.y)
      .Down()
      .Wait(200)
      .Call([&] { atPress = clicks.size(); })
      .Wait(700)
      .Call([&] { afterHold = clicks.size(); })
      .Move(p.x, p.y + 60)
      .Wait(100)
      .Call([&] { outside = clicks.size(); })
      .Wait(400)
      .Call([&] { backIn = clicks.size(); })
      .Move(p.x, p.y)
      .Wait(400)
      .Up()
      .Run();
  EXPECT_EQ(atPress, 1u) << "a click at the press, nothing before the delay";
  EXPECT_GE(afterHold, 3u) << "after 400 ms, then every 100 ms";
  EXPECT_LE(afterHold, 8u);
  EXPECT_EQ(backIn, outside) << "no repeats outside the button";
  EXPECT_GT(clicks.size(), backIn) << "repeats resume inside";
  // Taken after the script has ended, so a click caused by the release would raise the first count
  // and only later ones are caught by the pump.
  const size_t atRelease = clicks.size();
  Pump(300);
  EXPECT_EQ(clicks.size(), atRelease) << "releasing fires no further click";
  EXPECT_EQ(b->ButtonState() == bsDown, false);
}

TEST_F(ButtonTest, ADropDownButtonClicksThenShowsItsMenuBelowItself) {
  auto* menu = new TPopupMenu(d.form);
  auto* item = new TMenuItem(d.form);
  item->SetCaption("Item");
  int itemClicks = 0;
  item->SetOnClick([&](TObject*) { ++itemClicks; });
  menu->Items()->Add(item);
  auto* b = Button("Drop", 50);
  b->SetDropdownMenu(menu);
  std::vector<std::string> log;
  b->OnClick = [&](TObject*) { log.push_back("click"); };
  menu->OnPopup = [&](TObject*) { log.push_back("popup"); };
  // Giving the button a menu registers it with the shared router, whose window receives the menu's
  // messages.
  ASSERT_NE(MenuRouter(), nullptr);
  EXPECT_EQ(MenuRouter()->Count(), 1);
  const POINT p = Centre(b);
  const TPoint below = b->ClientToScreen(TPoint{0, b->Height()});
  RECT menuRect{};
  bool opened = false;
  // The script goes on while the menu is open: it measures the menu's window, then picks the first
  // item with the keyboard. The menu closes itself through that choice.
  InputScript()
      .Move(p.x, p.y)
      .Down()
      .Up()
      .Wait(300)
      .Call([&] {
        HWND w = OpenMenuWindow();
        opened = w != nullptr;
        if (w) GetWindowRect(w, &menuRect);
      })
      .KeyDown(VK_DOWN)
      .KeyUp(VK_DOWN)
      .KeyDown(VK_RETURN)
      .KeyUp(VK_RETURN)
      .Run();
  // The button's own click runs first and the menu opens after it.
  EXPECT_EQ(log, (std::vector<std::string>{"click", "popup"}));
  ASSERT_TRUE(opened);
  // The top left corner of the menu meets the bottom left corner of the button.
  EXPECT_EQ(menuRect.left, below.x);
  EXPECT_EQ(menuRect.top, below.y);
  EXPECT_TRUE(PumpUntil([&] { return itemClicks == 1; })) << "the chosen item runs through the router";
  EXPECT_EQ(b->ButtonState() == bsDown, false);

  // A click on the button while its menu is open only closes the menu.
  log.clear();
  // The first click opens the menu and the second closes it. The log must hold just one click and
  // one popup; a second pair would mean that the closing press had also reached the button and
  // opened the menu again.
  bool closed = false;
  InputScript()
      .Wait(GetDoubleClickTime())
      .Move(p.x, p.y)
      .Down()
      .Up()
      .Wait(300)
      .Move(p.x + 1, p.y)
      .Down()
      .Up()
      .Wait(300)
      .Call([&] { closed = OpenMenuWindow() == nullptr; })
      .Run();
  EXPECT_TRUE(closed);
  EXPECT_EQ(log, (std::vector<std::string>{"click", "popup"}));
  EXPECT_EQ(itemClicks, 1);

  // Freeing the menu leaves the button without one.
  delete menu;
  // The button learns of the deletion and drops its pointer. It was the only registered menu, so
  // the router's count falls to 0 and its window goes as well.
  EXPECT_EQ(b->DropdownMenu(), nullptr);
  EXPECT_EQ(MenuRouter()->Count(), 0);
  EXPECT_EQ(MenuRouter()->Window(), nullptr);
}

TEST_F(ButtonTest, InARightDockTheMenuOpensToTheLeft) {
  auto* menu = new TPopupMenu(d.form);
  auto* item = new TMenuItem(d.form);
  item->SetCaption("A longer menu item");
  menu->Items()->Add(item);
  auto* b = Button("D", 30);
  b->SetDropdownMenu(menu);
  // The move to the right dock changes the button's place, so both coordinates below are taken
  // after it.
  bar->SetParent(d.right);
  Pump(50);
  const POINT p = Centre(b);
  const TPoint left = b->ClientToScreen(TPoint{0, 0});
  RECT menuRect{};
  InputScript()
      .Move(p.x, p.y)
      .Down()
      .Up()
      .Wait(300)
      .Call([&] {
        if (HWND w = OpenMenuWindow()) GetWindowRect(w, &menuRect);
      })
      .KeyDown(VK_ESCAPE)
      .KeyUp(VK_ESCAPE)
      .Run();
  EXPECT_EQ(menuRect.right, left.x) << "right-aligned at the button's left edge";
  EXPECT_EQ(menuRect.top, left.y);
  // Opening to the left needs another alignment for a moment; the menu must not keep it, as it may
  // be used elsewhere.
  EXPECT_EQ(menu->Alignment(), paLeft) << "the menu's own alignment is restored";
}

TEST_F(ButtonTest, AComboButtonDropsItsMenuOnlyFromTheArrowPart) {
  auto* menu = new TPopupMenu(d.form);
  auto* item = new TMenuItem(d.form);
  item->SetCaption("Item");
  menu->Items()->Add(item);
  auto* b = Button("C", 30);
  b->SetDropdownMenu(menu);
  b->SetDropdownCombo(true);
  // The arrow part is added to the width, 30 + 11 = 41, and is taken off again when the combo
  // style ends.
  EXPECT_EQ(b->Width(), 41) << "11 pixels wider";
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  const TPoint part = b->ClientToScreen(TPoint{10, 10});
  // This is x = 36, inside the 11 pixels from 30 to 40 that belong to the arrow; x = 10 above is
  // in the button part.
  const TPoint arrow = b->ClientToScreen(TPoint{b->Width() - 5, 10});
  // Both start with the wrong answer, so a script step that did not run makes the test fail.
  bool menuAfterPart = true, menuAfterArrow = false;
  // The pointer rests on each part before the press, as a user's does, so
  // that a loaded machine has delivered the move first.
  InputScript()
      .Move(part.x, part.y)
      .Wait(100)
      .Down()
      .Up()
      .Wait(200)
      .Call([&] { menuAfterPart = OpenMenuWindow() != nullptr; })
      .Wait(GetDoubleClickTime())
      .Move(arrow.x, arrow.y)
      .Wait(100)
      .Down()
      .Wait(300)
      .Call([&] { menuAfterArrow = OpenMenuWindow() != nullptr; })
      .Up()
      .KeyDown(VK_ESCAPE)
      .KeyUp(VK_ESCAPE)
      .Run();
  EXPECT_EQ(clicks, 1) << "only the button part clicks";
  EXPECT_FALSE(menuAfterPart);
  EXPECT_TRUE(menuAfterArrow) << "the arrow part opens the menu on the press";
  b->SetDropdownCombo(false);
  EXPECT_EQ(b->Width(), 30);
}

TEST_F(ButtonTest, TheAcceleratorClicksUnlessOnlyTheGlyphShows) {
  auto* b = Button("&Open", 50);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  // The message goes to the form, which offers the character to its controls. The result is 1 when
  // one of them used it, and the lower-case o matches the marked capital.
  EXPECT_EQ(d.form->Perform(CM_DIALOGCHAR, 'o', 0), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(d.form->Perform(CM_DIALOGCHAR, 'x', 0), 0);
  // Without a visible caption there is no underlined letter to press, so the character is refused.
  b->SetDisplayMode(dmGlyphOnly);
  EXPECT_EQ(d.form->Perform(CM_DIALOGCHAR, 'o', 0), 0);
  // The caption comes back before the button is disabled, so the next refusal can only be due to
  // the disabled state.
  b->SetDisplayMode(dmBoth);
  b->SetEnabled(false);
  EXPECT_EQ(d.form->Perform(CM_DIALOGCHAR, 'o', 0), 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, DisablingEndsHotAndPressedStates) {
  auto* b = Button("X");
  const POINT p = Centre(b);
  MoveMouse(p.x, p.y);
  ASSERT_TRUE(PumpUntil([&] { return b->IsHot(); }));
  b->SetEnabled(false);
  EXPECT_EQ(b->ButtonState(), bsDisabled);
  // The mouse has not moved: disabling alone must end the hot state and clear the shared pointer.
  EXPECT_FALSE(b->IsHot());
  EXPECT_EQ(HotButton, nullptr);
  b->SetEnabled(true);
  EXPECT_EQ(b->ButtonState(), bsUp);
  // For a button that was down, enabling has to return to the down state and not to bsUp.
  b->SetGroupIndex(2);
  b->SetDown(true);
  b->SetEnabled(false);
  b->SetEnabled(true);
  EXPECT_EQ(b->ButtonState(), bsExclusive);
  MouseAway();
}

TEST_F(ButtonTest, AClickSetsTheFormsModalResultAndDoubleClicksCountOnlyWhenDown) {
  auto* b = Button("OK");
  b->SetModalResult(mrOk);
  int doubles = 0;
  b->OnDblClick = [&](TObject*) { ++doubles; };
  const POINT p = Centre(b);
  // Without a pause, the second press arrives as a double click. The button is up at that moment,
  // so no double-click event may follow.
  InputScript().Move(p.x, p.y).Down().Up().Down().Up().Run();
  EXPECT_EQ(d.form->ModalResult(), mrOk);
  EXPECT_EQ(doubles, 0) << "an up button has no double click";
  // Cleared because the same form is used for the second half.
  d.form->SetModalResult(mrNone);
  // In a group the first click puts it down, so the second press is a
  // double click of a down button; that press raises it again.
  b->SetGroupIndex(4);
  // Allows the second press to raise the button. The wait that follows separates these presses
  // from the earlier pair; otherwise the first of them could count as a double click already.
  b->SetAllowAllUp(true);
  InputScript().Wait(GetDoubleClickTime()).Move(p.x, p.y).Down().Up().Down().Up().Run();
  EXPECT_EQ(doubles, 1);
  EXPECT_FALSE(b->Down());
}

TEST_F(ButtonTest, GlyphAndCaptionArePaintedInEveryState) {
  auto* b = Button("Go", 60);
  auto glyph = BlackSquare();
  b->SetGlyph(glyph.get());
  b->SetMargin(2);
  MouseAway();
  Pump(50);
  // Glyph at the margin (+1 for the flat frame), centred across.
  const int gx = 1 + 2, gy = 1 + (20 - 16 + 1) / 2;
  // Both offsets are 3: 1 + 2 across and 1 + (20 - 16 + 1) / 2 = 1 + 2 down, with integer
  // division. The point read is therefore pixel 6, 6 of the glyph, inside its black square.
  EXPECT_EQ(Pixel(b, gx + 6, gy + 6), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(b, gx + 1, gy + 1), Sys(COLOR_BTNFACE)) << "the key colour is transparent";
  // The caption is drawn right of it in the font's colour.
  bool text = false;
  // Starts at 3 + 16 + 4 = 23, behind the glyph and the default spacing, and stops at the first
  // pixel in the text colour. The exact shape of the letters depends on the font, so one matching
  // pixel is enough.
  for (int x = gx + 16 + 4; x < b->Width() - 2 && !text; ++x)
    for (int y = 3; y < b->Height() - 3 && !text; ++y) text = Pixel(b, x, y) == Sys(COLOR_WINDOWTEXT);
  EXPECT_TRUE(text);
  // Disabled: the embossed glyph and the caption in shadow.
  b->SetEnabled(false);
  Pump(50);
  // The same pixel as before: where the enabled glyph was black, the disabled one shows the shadow
  // colour.
  EXPECT_EQ(Pixel(b, gx + 6, gy + 6), Sys(COLOR_BTNSHADOW));
  bool shadowText = false;
  for (int x = gx + 16 + 4; x < b->Width() - 2 && !shadowText; ++x)
    for (int y = 3; y < b->Height() - 3 && !shadowText; ++y) shadowText = Pixel(b, x, y) == Sys(COLOR_BTNSHADOW);
  EXPECT_TRUE(shadowText);
  // Text only: no glyph.
  b->SetEnabled(true);
  // The spot of the glyph must show the bare button face again, which also proves that the old
  // picture was erased.
  b->SetDisplayMode(dmTextOnly);
  Pump(50);
  EXPECT_EQ(Pixel(b, gx + 6, gy + 6), Sys(COLOR_BTNFACE));
}

TEST_F(ButtonTest, ThePlainDropDownButtonShowsAnArrow) {
  auto* menu = new TPopupMenu(d.form);
  auto* b = Button("", 30);
  b->SetDropdownMenu(menu);
  Pump(50);
  // No glyph, no caption: the arrow (9 x 3) is centred; its middle row
  // holds the triangle's tip in the font's colour.
  bool arrow = false;
  // Searches the whole button for a single pixel in the text colour. With no caption and no glyph,
  // only the arrow can supply it.
  for (int x = 0; x < b->Width() && !arrow; ++x)
    for (int y = 0; y < b->Height() && !arrow; ++y) arrow = Pixel(b, x, y) == Sys(COLOR_BTNTEXT);
  EXPECT_TRUE(arrow);
  // The menu stays attached; only the drawing of the arrow is switched off.
  b->SetDropdownArrow(false);
  Pump(50);
  arrow = false;
  for (int x = 0; x < b->Width() && !arrow; ++x)
    for (int y = 0; y < b->Height() && !arrow; ++y) arrow = Pixel(b, x, y) == Sys(COLOR_BTNTEXT);
  EXPECT_FALSE(arrow);
}

TEST_F(ButtonTest, TheMenuRouterShowsItemHints) {
  auto* menu = new TPopupMenu(d.form);
  auto* item = new TMenuItem(d.form);
  item->SetCaption("Item");
  item->SetHint("Short|The long hint");
  menu->Items()->Add(item);
  auto* b = Button();
  b->SetDropdownMenu(menu);
  HWND router = MenuRouter()->Window();
  ASSERT_NE(router, nullptr);
  // The result is not used here; the menu has to have its handle before the next message refers to
  // it.
  menu->Handle();
  // This is what Windows sends while the user moves through a menu. The router finds the item by
  // its command and shows the part of its hint after the bar.
  SendMessageA(router, WM_MENUSELECT, MAKEWPARAM(item->Command(), 0), reinterpret_cast<LPARAM>(menu->Handle()));
  EXPECT_EQ(Application->Hint(), "The long hint");
  // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed, and the
  // hint must disappear with it.
  SendMessageA(router, WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0xFFFF), 0);
  EXPECT_EQ(Application->Hint(), "");
  int clicks = 0;
  item->SetOnClick([&](TObject*) { ++clicks; });
  // A chosen item arrives as a command at the router's window, which passes it to the item's click
  // handler.
  SendMessageA(router, WM_COMMAND, item->Command(), 0);
  EXPECT_EQ(clicks, 1);
}

// After a click the button under the cursor is hot again, and leaving it
// still ends that state (the hot tracking resumes with it).
TEST_F(ButtonTest, AfterAClickLeavingTheButtonEndsItsHotState) {
  auto* b = Button("A");
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  const POINT p = Centre(b);
  InputScript().Move(p.x, p.y).Down().Up().Run();
  EXPECT_EQ(clicks, 1);
  // Checked straight after the script, before the mouse moves: the release itself must bring the
  // hot state back.
  EXPECT_TRUE(b->IsHot());
  EXPECT_EQ(b->ButtonState(), bsHot);
  EXPECT_EQ(HotButton, b);
  MouseAway();
  EXPECT_TRUE(PumpUntil([&] { return !b->IsHot(); }, 400));
  EXPECT_EQ(b->ButtonState(), bsUp);
  EXPECT_EQ(HotButton, nullptr);
}

// A click handler may take the menu away: the button then drops nothing.
TEST_F(ButtonTest, AClickHandlerThatFreesTheMenuDropsNothing) {
  auto* menu = new TPopupMenu(d.form);
  auto* item = new TMenuItem(d.form);
  item->SetCaption("Item");
  menu->Items()->Add(item);
  auto* b = Button("Drop", 50);
  b->SetDropdownMenu(menu);
  // The menu disappears between the click and the moment the button would open it, so the button
  // has to look at its menu again after the handler returns.
  b->OnClick = [&](TObject*) { delete menu; };
  const POINT p = Centre(b);
  // Starts as true, so the step in the script must have run and found no menu.
  bool opened = true;
  InputScript()
      .Move(p.x, p.y)
      .Down()
      .Up()
      .Wait(300)
      .Call([&] { opened = OpenMenuWindow() != nullptr; })
      .KeyDown(VK_ESCAPE)
      .KeyUp(VK_ESCAPE)
      .Run();
  EXPECT_FALSE(opened);
  EXPECT_EQ(b->DropdownMenu(), nullptr);
  EXPECT_NE(b->ButtonState(), bsDown);
}

// The glyph cache is shared: a button freed before any glyph was painted
// leaves it to the others.
TEST_F(ButtonTest, AButtonFreedBeforeAnyGlyphWasPaintedLeavesTheOthersTheirGlyphs) {
  auto* first = Button("", 30);
  auto* second = Button("", 30);
  // Deleted before it had anything to paint; at this moment the shared cache may not exist yet.
  delete first;
  auto glyph = BlackSquare();
  second->SetGlyph(glyph.get());
  second->Repaint();
  Pump(50);
  // The 16-pixel glyph is centred: its black square covers the middle.
  EXPECT_EQ(Pixel(second, second->Width() / 2, second->Height() / 2), RGB(0, 0, 0));
  // The cache exists while the painted button lives. Deleting that button, the last one, has to
  // release it.
  EXPECT_NE(SharedGlyphLists(), nullptr);
  delete second;
  EXPECT_EQ(SharedGlyphLists(), nullptr) << "the last button frees the cache";
}

// Each handler of a button may free the button; what follows the handler
// then leaves the freed button alone. The trap faults on any touch of it.
TEST_F(ButtonTest, AnyHandlerMayFreeItsOwnButton) {
  struct Case {
    const char* name;
    // Arms the button so that the handler frees it through Free.
    std::function<void(TToolbarButton97*, std::function<void()>)> arm;
  };
  // One menu serves the whole test. It belongs to the form, so it outlives the button of the case
  // that uses it.
  auto* menu = new TPopupMenu(d.form);
  auto* item = new TMenuItem(d.form);
  item->SetCaption("Item");
  menu->Items()->Add(item);
  const Case cases[] = {
      {"OnClick", [](TToolbarButton97* B, std::function<void()> Free) { B->OnClick = [=](TObject*) { Free(); }; }},
      {"OnClick in a group",
       [](TToolbarButton97* B, std::function<void()> Free) {
         B->SetGroupIndex(1);
         B->OnClick = [=](TObject*) { Free(); };
       }},
      {"OnClick of a repeating button",
       [](TToolbarButton97* B, std::function<void()> Free) {
         B->SetRepeating(true);
         B->OnClick = [=](TObject*) { Free(); };
       }},
      {"OnClick of a drop-down button",
       [&](TToolbarButton97* B, std::function<void()> Free) {
         B->SetDropdownMenu(menu);
         B->OnClick = [=](TObject*) { Free(); };
       }},
      {"OnMouseDown",
       [](TToolbarButton97* B, std::function<void()> Free) {
         B->OnMouseDown = [=](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
       }},
      {"OnMouseUp",
       [](TToolbarButton97* B, std::function<void()> Free) {
         B->OnMouseUp = [=](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
       }},
      {"OnMouseEnter",
       [](TToolbarButton97* B, std::function<void()> Free) { B->OnMouseEnter = [=](TObject*) { Free(); }; }},
      {"OnMouseExit during the click",
       [](TToolbarButton97* B, std::function<void()> Free) { B->OnMouseExit = [=](TObject*) { Free(); }; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer has to start off the button, or the case for entering it would never fire.
    MouseAway();
    Pump(20);
    bool freed = false;
    {
      // Set up before the button is made, so the button's memory is covered, and kept until the
      // late messages have been pumped.
      FreedMemoryTrap trap;
      auto* b = Button("Free", 50);
      c.arm(b, [b, &freed] {
        // The same handler may run again while the button is going away, for example when the
        // mouse leaves it during destruction. The flag is therefore set before the deletion. It
        // could not be set afterwards: deleting the button also destroys the handler this code is
        // running in.
        if (freed) return;
        freed = true;
        delete b;
      });
      const POINT p = Centre(b);
      InputScript().Move(p.x, p.y).Down().Up().Run();
      // Gives timers and queued messages that still aim at the freed button time to arrive while
      // the trap can catch them.
      Pump(150);
    }
    EXPECT_TRUE(freed);
    // The shared pointer must not be left on a button that no longer exists.
    EXPECT_EQ(HotButton, nullptr);
  }
}

namespace {

// A menu that stands open for a while without a window: the user's time in
// a menu, during which presses queue up.
class TStandingMenu : public TPopupMenu {
  ORVO_CLASS(TStandingMenu, TPopupMenu)
  using TPopupMenu::TPopupMenu;
  std::function<void()> WhileOpen;
  // Blocks like a real menu would, but shows no window and handles no messages, so whatever the
  // callback posts is still queued when it returns.
  void Popup(int, int) override {
    if (WhileOpen) WhileOpen();
    // Puts at least 120 ms between a press posted by the callback and its delivery. The time check
    // at the end depends on this gap.
    Sleep(120);
  }
};
ORVO_CLASS_INFO(TStandingMenu)

// A window that records the time and place of the presses it receives.
struct PressRecorder {
  // Static because the window procedure has no object to refer to; each recorder empties the list
  // when it is created.
  static inline std::vector<MSG> presses;
  static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM WP, LPARAM LP) {
    if (M == WM_LBUTTONDOWN) {
      MSG m{};
      m.hwnd = W;
      m.message = M;
      // This is the time at which the message was posted, not the time of handling, and it is
      // valid only while the message is being processed.
      m.time = DWORD(GetMessageTime());
      const DWORD pos = GetMessagePos();
      // The casts to short keep the sign, since screen coordinates are negative on a monitor left
      // of or above the main one.
      m.pt = POINT{short(LOWORD(pos)), short(HIWORD(pos))};
      presses.push_back(m);
    }
    return DefWindowProcA(W, M, WP, LP);
  }
  HWND window;
  PressRecorder() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrvoPressRecorder";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "OrvoPressRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    presses.clear();
  }
  ~PressRecorder() { DestroyWindow(window); }
};

}  // namespace

// After its menu the button drops the presses that closed it, on itself;
// presses queued for other windows keep their time and place.
TEST_F(ButtonTest, PressesElsewhereKeepTheirTimeAfterADropDownMenu) {
  auto* menu = new TStandingMenu(d.form);
  auto* b = Button("Drop", 50);
  b->SetDropdownMenu(menu);
  PressRecorder other;
  DWORD postedAt = 0;
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  // Runs inside Popup, after the first click has been counted.
  menu->WhileOpen = [&] {
    // A press for another window, then the press on the button that closes
    // the menu.
    postedAt = GetTickCount();
    PostMessageA(other.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    // The press is posted to the toolbar's window in toolbar coordinates, 5 pixels inside the
    // button, and finds the button from there.
    const LPARAM onButton = MAKELPARAM(b->Left() + 5, b->Top() + 5);
    PostMessageA(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, onButton);
    PostMessageA(bar->Handle(), WM_LBUTTONUP, 0, onButton);
  };
  const POINT p = Centre(b);
  InputScript().Move(p.x, p.y).Down().Up().Run();
  // The queued press for the other window is delivered here at the latest.
  Pump(100);
  EXPECT_EQ(clicks, 1) << "the press on the button was dropped";
  // Must stop the test if nothing was recorded, as the next check reads the first entry.
  ASSERT_EQ(PressRecorder::presses.size(), 1u);
  // Delivery comes at least 120 ms after posting. A press that was taken out and posted again
  // would carry the later time and exceed 60, while an untouched one stays close to 0.
  EXPECT_LT(PressRecorder::presses[0].time - postedAt, 60u) << "posted again after the menu";
}
