// Popup and system menus: a control's context menu, one popup open at a
// time, the window menu from the caption and from Alt+Space with its items'
// states and commands, the bitmaps of its items, item hints in the status
// bar and the hint window, and a plain toolbar button's menu.
#include <gtest/gtest.h>

#include "extctrls.h"
#include "fixture.h"
#include "toolbar97.h"

using namespace menus98test;

namespace {

class PopupMenuTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ShowForm();
    system = new TSystemMenu98(form);
    system->Options()->SetCloseAnimation(anNone);
    system->Options()->SetTimeout(1);
  }
  // A window point with the hit-test code, searched along the caption.
  POINT CaptionPoint(LRESULT HitTest) {
    const RECT r = WindowRect(form->Handle());
    for (int y = r.top; y < r.top + 40; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HitTest) {
          // The middle of a run of such points.
          int end = x;
          while (end < r.right && SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(end, y)) == HitTest) ++end;
          return POINT{(x + end) / 2, y + 3};
        }
    return POINT{-1, -1};
  }
  // The caption of each item of the open system menu, "(off)" after a
  // disabled one and "(bold)" after the default one.
  std::vector<std::string> SystemItems() {
    std::vector<std::string> items;
    for (int i = 0; i < system->Items()->Count(); ++i) {
      ::TMenuItem* item = system->Items()->Items(i);
      std::string s = StripHotkey(item->Caption());
      if (!item->Enabled()) s += " (off)";
      if (item->Default()) s += " (bold)";
      items.push_back(s);
    }
    return items;
  }
  bool Has(const std::string& Entry) {
    auto items = SystemItems();
    return std::find(items.begin(), items.end(), Entry) != items.end();
  }

  TSystemMenu98* system = nullptr;
};

}  // namespace

TEST_F(PopupMenuTest, RightClickOpensTheContextMenuAtTheMouse) {
  auto* panel = new TPanel(form);
  panel->SetBounds(10, 10, 200, 150);
  panel->SetParent(form);
  TPopupMenu98* menu = SampleMenu(form);
  panel->SetPopupMenu(menu);
  const TPoint p = panel->ClientToScreen(TPoint{50, 40});
  MoveMouse(p.x, p.y);
  MouseButton(false, true);
  MouseButton(false, false);
  ASSERT_TRUE(WaitOpen(menu));
  const RECT r = WindowRect(menu->Window()->Handle());
  EXPECT_EQ(r.left, p.x);
  EXPECT_EQ(r.top, p.y);
  EXPECT_EQ(menu->PopupComponent(), panel);
}

TEST_F(PopupMenuTest, OnePopupIsOpenAtATime) {
  TPopupMenu98* first = SampleMenu(form);
  TPopupMenu98* second = SampleMenu(form);
  int closes = 0;
  first->OnMenuClose = [&](TObject*) { ++closes; };
  first->Popup(150, 150);
  ASSERT_TRUE(WaitOpen(first));
  EXPECT_TRUE(IsWindowVisible(first->Window()->Handle()));
  second->Popup(300, 200);
  ASSERT_TRUE(WaitOpen(second));
  EXPECT_FALSE(first->IsOpen());
  EXPECT_EQ(Menus().CurrentPopup, second);
  // A closed menu's window is hidden: no window of the program to activate.
  EXPECT_FALSE(IsWindowVisible(first->Window()->Handle()));
  // A menu put aside by the next one is hidden without its close event,
  // which comes only with a close of its own (a command, the bar's chain).
  PumpFor(100);
  EXPECT_EQ(closes, 0);
}

TEST_F(PopupMenuTest, CaptionRightClickOpensTheWindowMenuAtTheMouse) {
  const POINT caption = CaptionPoint(HTCAPTION);
  ASSERT_GE(caption.x, 0);
  MoveMouse(caption.x, caption.y);
  MouseButton(false, true);
  MouseButton(false, false);
  ASSERT_TRUE(WaitOpen(system));
  const RECT r = WindowRect(system->Window()->Handle());
  EXPECT_EQ(r.left, caption.x);
  EXPECT_EQ(r.top, caption.y);
  EXPECT_EQ(system->Options()->OpenAnimation(), anPopup);
  // Normal window: Restore is off, Close is the default.
  EXPECT_TRUE(Has("Restore (off)"));
  EXPECT_TRUE(Has("Maximize"));
  EXPECT_TRUE(Has("Close (bold)"));
}

TEST_F(PopupMenuTest, TheCaptionIconAndAltSpaceOpenItBelowTheCaption) {
  const TPoint origin = form->ClientOrigin();
  KeyEvent(VK_MENU, false);
  PressKey(VK_SPACE);
  KeyEvent(VK_MENU, true);
  ASSERT_TRUE(WaitOpen(system));
  EXPECT_EQ(WindowRect(system->Window()->Handle()).left, origin.x);
  EXPECT_EQ(WindowRect(system->Window()->Handle()).top, origin.y - 1);
  EXPECT_EQ(system->Options()->OpenAnimation(), anSmart);
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitOpen(system, false));

  const POINT icon = CaptionPoint(HTSYSMENU);
  if (icon.x < 0) GTEST_SKIP() << "no window icon on this display";
  MoveMouse(icon.x, icon.y);
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(WaitOpen(system));
  EXPECT_EQ(WindowRect(system->Window()->Handle()).top, origin.y - 1);
}

TEST_F(PopupMenuTest, ChoosingAnItemSendsItsCommand) {
  form->ShowSystemMenuAt(200, 200, false);
  ASSERT_TRUE(WaitOpen(system));
  int maximize = -1;
  for (int i = 0, n = 0; i < system->Items()->Count(); ++i)
    if (StripHotkey(system->Items()->Items(i)->Caption()) == "Maximize") maximize = n;
    else if (system->Items()->Items(i)->Visible()) ++n;
  ASSERT_GE(maximize, 0);
  const POINT row = RowPoint(system->Window(), maximize);
  MoveMouse(row.x, row.y);
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(form->Handle()) != 0; }));
  // A maximised window: Size, Move and Maximize are off, Restore is on.
  form->ShowSystemMenuAt(200, 200, false);
  ASSERT_TRUE(WaitOpen(system));
  EXPECT_TRUE(Has("Restore"));
  EXPECT_TRUE(Has("Move (off)"));
  EXPECT_TRUE(Has("Size (off)"));
  EXPECT_TRUE(Has("Maximize (off)"));
}

TEST_F(PopupMenuTest, DraggingTheCaptionStillMovesTheWindow) {
  const POINT caption = CaptionPoint(HTCAPTION);
  ASSERT_GE(caption.x, 0);
  const RECT before = WindowRect(form->Handle());
  RunWithInput([&] {
    SendMove(caption.x, caption.y);
    SendButton(true, true);
    for (int i = 1; i <= 5; ++i) SendMove(caption.x + 8 * i, caption.y + 6 * i);
    SendButton(true, false);
  });
  PumpUntil([&] { return WindowRect(form->Handle()).left != before.left; }, 1000);
  EXPECT_EQ(WindowRect(form->Handle()).left, before.left + 40);
  EXPECT_EQ(WindowRect(form->Handle()).top, before.top + 30);
  EXPECT_FALSE(system->IsOpen());
}

TEST_F(PopupMenuTest, SystemMenuNeedsAnInterposerForm) {
  ::TForm plain(app());
  try {
    new TSystemMenu98(&plain);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Error: Owner if TSystemMenu98 component is not an AnimatedMenus98.TForm. Possible reason: "
                 "AnimatedMenus98 unit doesn't placed at the end of uses clause of your form's unit");
  }
}

TEST_F(PopupMenuTest, SystemItemsFindTheirBitmapsByCommand) {
  // A component of the same name as a system item's bitmap stays alive.
  auto* other = SampleMenu(form);
  auto* named = AddItem(other->Items(), "Close all");
  named->SetName("SYSTEMCLOSE");
  form->ShowSystemMenuAt(200, 200, false);
  ASSERT_TRUE(WaitOpen(system));
  EXPECT_EQ(form->FindComponent("SYSTEMCLOSE"), named);
  EXPECT_EQ(other->Items()->Count(), 7);
  // The Close row shows the close bitmap in its glyph box.
  int close = 0;
  for (int i = 0; i < system->Items()->Count(); ++i)
    if (StripHotkey(system->Items()->Items(i)->Caption()) == "Close") close = i;
  const POINT row = RowPoint(system->Window(), close);
  const TPoint local = system->Window()->ScreenToClient(row);
  Image shown = WindowImage(system->Window()->Handle());
  EXPECT_GT(CountColor(shown, RECT{5, local.y - 7, 21, local.y + 9}, Rgba{0, 0, 0, 255}), 8);
}

TEST_F(PopupMenuTest, HintsGoToTheStatusBarAndTheHintWindow) {
  auto* bar = new TStatusBar(form);
  bar->SetParent(form);
  bar->SetSimplePanel(true);
  TPopupMenu98* menu = SampleMenu(form);
  menu->Items()->Items(1)->SetHint("Keep|Keeps the file&#13;on disk");
  menu->SetStatusBar(bar);
  menu->SetShowHint(true);
  menu->Popup(200, 150);
  ASSERT_TRUE(WaitOpen(menu));
  const POINT row = RowPoint(menu->Window(), 1);
  MoveMouse(row.x, row.y);
  ASSERT_TRUE(PumpUntil([&] { return bar->SimpleText() == "Keeps the file on disk"; }));
  THintWindow98* hint = HintWindow();
  ASSERT_TRUE(PumpUntil([&] { return hint->HandleAllocated() && IsWindowVisible(hint->Handle()); }));
  EXPECT_EQ(hint->Lines()->Text(), "Keep\r\n");
  // A code cut short at the end of the hint is no trouble.
  ShowStatusText("|Last&#1");
  EXPECT_EQ(bar->SimpleText(), "Last ");
}

TEST_F(PopupMenuTest, APlainToolbarButtonWaitsForItsMenuWithoutSpinning) {
  auto* dock = new TDock97(form);
  dock->SetParent(form);
  auto* toolbar = new TToolbar97(form);
  toolbar->SetParent(dock);
  auto* button = new TToolbarButton97(form);
  button->SetCaption("Go");
  button->SetWidth(60);
  button->SetParent(toolbar);
  TPopupMenu98* menu = SampleMenu(form);
  button->SetDropdownMenu(menu);
  PumpFor(50);
  const TPoint p = button->ClientToScreen(TPoint{10, 10});
  bool returned = false;
  FILETIME c1, e1, k1, u1, k2, u2;
  HANDLE thread = GetCurrentThread();
  GetThreadTimes(thread, &c1, &e1, &k1, &u1);
  const DWORD start = GetTickCount();
  RunWithInput([&] {
    SendMove(p.x, p.y);
    SendButton(true, true);
    SendButton(true, false);
    Sleep(600);
    SendKey(VK_ESCAPE, false);
    SendKey(VK_ESCAPE, true);
  });
  returned = !menu->IsOpen();
  const DWORD wall = GetTickCount() - start;
  GetThreadTimes(thread, &c1, &e1, &k2, &u2);
  auto ms = [](FILETIME a, FILETIME b) {
    return int((((ULONGLONG(b.dwHighDateTime) << 32) | b.dwLowDateTime) -
                ((ULONGLONG(a.dwHighDateTime) << 32) | a.dwLowDateTime)) / 10000);
  };
  EXPECT_TRUE(returned);
  // The wait sleeps until a message comes: far from a whole core.
  EXPECT_LT(ms(k1, k2) + ms(u1, u2), int(wall) / 2) << "busy for " << wall << " ms";
}
