// The bar on an MDI frame: the active child's menu merged by group index,
// the maximised child's system button and window buttons, and what they do.
#include <gtest/gtest.h>

#include <set>

#include "fixture.h"

using namespace menus98test;

namespace {

// Drives a real MDI frame whose menu bar sits in a top dock, and reads the bar's controls back as
// a list of strings. SetUp() builds the frame, its menu and the bar; NewChild() then adds a child
// with a menu of its own. Tests change the child's window state or send mouse and key input, then
// handle messages until Bar(), ByHint() or SystemButton() reports the expected state. Button
// pointers should be looked up again after a state change, because restoring the child removes its
// buttons.
class MdiTest : public MenuTest {
 protected:
  void SetUp() override {
    // The base creates the application object that the frame takes as its owner, so it has to run
    // first.
    MenuTest::SetUp();
    frame = new AnimatedMenus98::TForm(app());
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(80, 60, 640, 460);
    form = frame;
    top = new TDock97(frame);
    top->SetParent(frame);
    auto* main = new TMainMenu(frame);
    AddItem(AddItem(main->Items(), "&File"), "&Open");
    // AddItem returns the innermost new item, "&Tile", so Parent() climbs back to "&Window" to set
    // the group there.
    AddItem(AddItem(main->Items(), "&Window"), "&Tile")->Parent()->SetGroupIndex(5);
    AddItem(main->Items(), "&Help")->SetGroupIndex(9);
    frame->SetMenu(main);
    bar = new TMainMenu98(frame);
    bar->Options()->SetOpenAnimation(anNone);
    bar->Options()->SetCloseAnimation(anNone);
    bar->SetParent(top);
    bar->SetMainMenu(main);
    frame->Show();
    PumpUntil([&] { return IsWindowVisible(frame->Handle()) != 0; });
    SetForegroundWindow(frame->Handle());
    // Mouse and key input goes to the foreground window, so the frame should be active before a
    // test sends some.
    PumpUntil([&] { return GetActiveWindow() == frame->Handle() && app()->Active(); }, 2000);
  }
  ::TForm* NewChild(TBorderIcons Icons = {biSystemMenu, biMinimize, biMaximize}) {
    auto* child = new AnimatedMenus98::TForm(app());
    child->SetBorderIcons(Icons);
    child->SetCaption("Child");
    child->SetFormStyle(fsMDIChild);
    auto* menu = new TMainMenu(child);
    AddItem(AddItem(menu->Items(), "&Edit"), "&Copy");
    // Group 7 places "&Tools" between the frame's "&Window" (5) and "&Help" (9).
    AddItem(AddItem(menu->Items(), "&Tools"), "&Options")->Parent()->SetGroupIndex(7);
    child->SetMenu(menu);
    new TSystemMenu98(child);
    PumpFor(50);
    return child;
  }
  // What the bar holds, in order: captions, "[system]", "[spacer]" and the
  // window buttons' hints.
  std::vector<std::string> Bar() {
    std::vector<std::string> shown;
    for (int i = 0; i < bar->OrderCount(); ++i) {
      TControl* c = bar->OrderedControls(i);
      // The order of these checks matters. The 2 pixel gap is disabled like the spacer, so it is
      // picked out first by its size, and what is left is named by its hint.
      if (auto* b = dynamic_cast<TToolbarButton98*>(c)) shown.push_back(b->IsSystemButton() ? "[system]" : b->Caption());
      else if (!c->Enabled() && c->Height() == 0 && c->Width() == 2) shown.push_back("[gap]");
      else if (!c->Enabled() && c->Hint().empty()) shown.push_back("[spacer]");
      else shown.push_back(c->Hint());
    }
    return shown;
  }
  TControl* ByHint(const std::string& Hint) {
    for (int i = 0; i < bar->OrderCount(); ++i)
      if (bar->OrderedControls(i)->Hint() == Hint) return bar->OrderedControls(i);
    return nullptr;
  }
  TToolbarButton98* SystemButton() {
    for (int i = 0; i < bar->OrderCount(); ++i)
      if (auto* b = dynamic_cast<TToolbarButton98*>(bar->OrderedControls(i)); b && b->IsSystemButton()) return b;
    return nullptr;
  }
  // C must not be null. The point is taken before the press, and C is not touched afterwards, as
  // the click may remove it from the bar.
  void Click(TControl* C) {
    const POINT p = C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2});
    MoveMouse(p.x, p.y);
    MouseButton(true, true);
    MouseButton(true, false);
    PumpFor(80);
  }

  AnimatedMenus98::TForm* frame = nullptr;
  TDock97* top = nullptr;
  TMainMenu98* bar = nullptr;
};

// "&Edit" has the same default group as the frame's "&File" and takes its place; the rest follow
// in the order of their groups 5, 7 and 9.
const std::vector<std::string> kMerged{"&Edit", "&Window", "&Tools", "&Help"};

}  // namespace

TEST_F(MdiTest, TheActiveChildsMenuIsMergedByGroup) {
  EXPECT_EQ(Bar(), (std::vector<std::string>{"&File", "&Window", "&Help"}));
  NewChild();
  ASSERT_TRUE(PumpUntil([&] { return Bar() == kMerged; })) << ::testing::PrintToString(Bar());
}

TEST_F(MdiTest, AMaximisedChildShowsItsSystemButtonAndWindowButtons) {
  ::TForm* child = NewChild();
  child->SetWindowState(wsMaximized);
  const std::vector<std::string> expected{"[system]", "&Edit", "&Window", "&Tools", "&Help", "[spacer]",
                                          "Minimize window", "Restore window", "[gap]", "Close window"};
  ASSERT_TRUE(PumpUntil([&] { return Bar() == expected; })) << ::testing::PrintToString(Bar());
  EXPECT_EQ(SystemButton()->Width(), 20);
  EXPECT_EQ(SystemButton()->Height(), 19);
  // The window buttons sit at the far end of the bar.
  TControl* close = ByHint("Close window");
  EXPECT_GT(close->Left() + close->Width(), bar->ClientWidth() - 30);
  // Restoring the child takes them away.
  child->SetWindowState(wsNormal);
  EXPECT_TRUE(PumpUntil([&] { return Bar() == kMerged; })) << ::testing::PrintToString(Bar());
}

TEST_F(MdiTest, AChildWithoutMinimiseOrMaximiseBoxHasOnlyClose) {
  ::TForm* child = NewChild({biSystemMenu});
  child->SetWindowState(wsMaximized);
  ASSERT_TRUE(PumpUntil([&] { return SystemButton() != nullptr; }));
  std::vector<std::string> shown = Bar();
  // With a minimize or restore button present, the entry before "Close window" would be "[gap]";
  // finding "[spacer]" there shows that both are absent.
  EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()), (std::vector<std::string>{"[spacer]", "Close window"}));
}

TEST_F(MdiTest, TheWindowButtonsCommandTheChild) {
  ::TForm* child = NewChild();
  child->SetWindowState(wsMaximized);
  ASSERT_TRUE(PumpUntil([&] { return ByHint("Restore window") != nullptr; }));
  Click(ByHint("Restore window"));
  EXPECT_TRUE(PumpUntil([&] { return !IsZoomed(child->Handle()) && SystemButton() == nullptr; }));
  // The restore took the window buttons off the bar, so the child is maximized again to bring back
  // the minimize button.
  child->SetWindowState(wsMaximized);
  ASSERT_TRUE(PumpUntil([&] { return ByHint("Minimize window") != nullptr; }));
  Click(ByHint("Minimize window"));
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(child->Handle()) != 0; }));
}

TEST_F(MdiTest, TheSystemButtonOpensTheChildsWindowMenuAndADoubleClickClosesIt) {
  ::TForm* child = NewChild();
  child->SetWindowState(wsMaximized);
  ASSERT_TRUE(PumpUntil([&] { return SystemButton() != nullptr; }));
  Click(SystemButton());
  auto* popup = dynamic_cast<TPopupMenu98*>(SystemButton()->DropdownMenu());
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(WaitOpen(popup));
  bool hasClose = false;
  // The hotkey mark is stripped first, so the test does not depend on which letter of "Close" is
  // underlined.
  for (int i = 0; i < popup->Items()->Count(); ++i) hasClose |= StripHotkey(popup->Items()->Items(i)->Caption()) == "Close";
  EXPECT_TRUE(hasClose);
  // The double click below has to start with no menu open.
  CloseCurrentPopup(false);
  // A double click closes the child (an MDI child without a close handler
  // minimises, as a frame's child does when it is asked to close).
  bool asked = false;
  child->OnClose = [&](TObject*, TCloseAction& Action) {
    asked = true;
    // Freeing the child is what lets the child count fall to 0 at the end; child must not be used
    // after that.
    Action = caFree;
  };
  const POINT p = SystemButton()->ClientToScreen(TPoint{10, 9});
  MoveMouse(p.x, p.y);
  // The two clicks are sent back to back, without the 80 ms that Click() waits, to stay within the
  // system's double-click time.
  for (int i = 0; i < 2; ++i) {
    MouseButton(true, true);
    MouseButton(true, false);
  }
  EXPECT_TRUE(PumpUntil([&] { return asked; }));
  EXPECT_TRUE(PumpUntil([&] { return frame->MDIChildCount() == 0; }));
}

TEST_F(MdiTest, AltMinusOpensTheChildsWindowMenu) {
  auto* child = dynamic_cast<AnimatedMenus98::TForm*>(NewChild());
  // The child's window menu has options of its own, which the bar's settings in SetUp() do not
  // cover.
  child->SystemMenu()->Options()->SetOpenAnimation(anNone);
  PumpFor(50);
  // The second argument of KeyEvent means "up", so Alt is held down while minus is pressed. The
  // child is not maximized here, so the menu has to open without a system button on the bar.
  KeyEvent(VK_MENU, false);
  PressKey(VK_OEM_MINUS);
  KeyEvent(VK_MENU, true);
  EXPECT_TRUE(WaitOpen(child->SystemMenu()));
}

TEST_F(MdiTest, RefreshesKeepNoGdiObjects) {
  // Wine counts no GDI objects (GetGuiResources gives 0): the bitmaps of
  // the buttons a maximized child brings (its icon, minimize, restore,
  // close) are followed instead, and each must be gone once its button is.
  ::TForm* child = NewChild();
  auto glyphs = [&] {
    std::set<HGDIOBJ> handles;
    for (int i = 0; i < bar->OrderCount(); ++i)
      if (auto* b = dynamic_cast<TToolbarButton97*>(bar->OrderedControls(i)); b && !b->Glyph()->Empty())
        handles.insert(b->Glyph()->Handle());
    return handles;
  };
  // A vector, not a set: Windows may give a freed handle value out again in a later round, and a
  // set would merge the two and spoil the count.
  std::vector<HGDIOBJ> made;
  for (int i = 0; i < 8; ++i) {
    // Only handles that appear during this round are counted as the child's.
    const std::set<HGDIOBJ> before = glyphs();
    child->SetWindowState(wsMaximized);
    ASSERT_TRUE(PumpUntil([&] { return SystemButton() != nullptr; }));
    for (HGDIOBJ h : glyphs())
      if (!before.count(h)) made.push_back(h);
    child->SetWindowState(wsNormal);
    ASSERT_TRUE(PumpUntil([&] { return SystemButton() == nullptr; }));
  }
  PumpFor(100);
  EXPECT_GE(made.size(), 8u * 4) << "the icon and three window buttons each time";
  int left = 0;
  // GetObjectType returns 0 for a handle that no longer names a GDI object, so this counts the
  // bitmaps still alive.
  for (HGDIOBJ h : made) left += GetObjectType(h) != 0;
  EXPECT_EQ(left, 0) << "of " << made.size() << " bitmaps";
}

TEST_F(MdiTest, TheSpacerTakesTheRoomTheOtherControlsLeaveAndNeverLess) {
  // The spacer pushes the window buttons to the dock's far end: as wide as
  // the dock's client width less the other controls and 13, and no width
  // (never a negative one) when the frame is too narrow for that.
  ::TForm* child = NewChild();
  child->SetWindowState(wsMaximized);
  ASSERT_TRUE(PumpUntil([&] { return SystemButton() != nullptr; }));
  for (int width : {640, 400, 160}) {
    SCOPED_TRACE(width);
    frame->SetWidth(width);
    PumpFor(100);
    TControl* spacer = nullptr;
    int others = 0;
    for (int i = 0; i < bar->OrderCount(); ++i) {
      TControl* c = bar->OrderedControls(i);
      // The gap is told from the spacer by its width of 2 and counts among the other controls.
      if (!c->Enabled() && c->Hint().empty() && c->Width() != 2 && !dynamic_cast<TToolbarButton98*>(c)) spacer = c;
      else if (c->Visible()) others += c->Width();
    }
    ASSERT_NE(spacer, nullptr);
    // With a client width of 600 and 400 taken by the others, the spacer would get 600 - 400 - 13
    // = 187.
    const int room = RectWidth(top->ClientRect()) - others - 13;
    EXPECT_EQ(spacer->Width(), std::max(0, room));
    // Makes sure the narrowest frame really reaches the negative case, so that the limit at 0 is
    // tested.
    if (width == 160) {
      EXPECT_LT(room, 0) << "too narrow for the controls";
    }
  }
}
