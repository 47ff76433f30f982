// The menu bar and its buttons: buttons from the main menu, menus opened
// and switched with the mouse, the keyboard mode, accelerators and
// shortcuts, live updates of the items, and buttons turned on a side dock.
#include <gtest/gtest.h>

#include "fixture.h"
#include "stdctrls.h"

using namespace menus98test;

namespace {

class MenuBarTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ShowForm(100, 100, 560, 380);
    top = new TDock97(form);
    top->SetParent(form);
    left = new TDock97(form);
    left->SetPosition(dpLeft);
    left->SetParent(form);
    main = new TMainMenu(form);
    file = AddItem(main->Items(), "&File");
    New = AddItem(file, "&New", scCtrl | 'N', Record("New"));
    AddItem(file, "&Open", 0, Record("Open"));
    AddItem(file, "-");
    AddItem(file, "E&xit", 0, Record("Exit"));
    edit = AddItem(main->Items(), "&Edit");
    copy = AddItem(edit, "&Copy", scCtrl | 'C', Record("Copy"));
    AddItem(edit, "&Paste", 0, Record("Paste"));
    view = AddItem(main->Items(), "&View");
    auto* zoom = AddItem(view, "&Zoom");
    AddItem(zoom, "&In", 0, Record("In"));
    help = AddItem(main->Items(), "&Help", 0, Record("Help"));
    hidden = AddItem(main->Items(), "&Secret");
    AddItem(hidden, "x");
    hidden->SetVisible(false);
    form->SetMenu(main);
    bar = new TMainMenu98(form);
    bar->Options()->SetOpenAnimation(anNone);
    bar->Options()->SetCloseAnimation(anNone);
    bar->SetParent(top);
    bar->SetMainMenu(main);
    PumpFor(50);
  }
  TNotifyEvent Record(const std::string& Name) {
    return [this, Name](TObject*) { clicked.push_back(Name); };
  }
  std::vector<TToolbarButton98*> Buttons() {
    std::vector<TToolbarButton98*> buttons;
    for (int i = 0; i < bar->OrderCount(); ++i)
      if (auto* b = dynamic_cast<TToolbarButton98*>(bar->OrderedControls(i))) buttons.push_back(b);
    return buttons;
  }
  TToolbarButton98* Button(const std::string& Caption) {
    for (TToolbarButton98* b : Buttons())
      if (b->Caption() == Caption) return b;
    return nullptr;
  }
  TPopupMenu98* PopupOf(const std::string& Caption) { return dynamic_cast<TPopupMenu98*>(Button(Caption)->DropdownMenu()); }
  POINT Centre(TControl* C) { return C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}); }
  void Press(TControl* C) {
    const POINT p = Centre(C);
    MoveMouse(p.x, p.y);
    MouseButton(true, true);
    MouseButton(true, false);
    PumpFor(50);
  }
  void Alt() {
    KeyEvent(VK_MENU, false);
    KeyEvent(VK_MENU, true);
    PumpFor(50);
  }
  bool HotIs(const std::string& Caption) {
    return PumpUntil([&] { return HotButton && HotButton == Button(Caption) && HotButton->IsHot(); }, 1000);
  }

  TDock97* top = nullptr;
  TDock97* left = nullptr;
  TMainMenu* main = nullptr;
  TMainMenu98* bar = nullptr;
  AnimatedMenus98::TMenuItem *file = nullptr, *New = nullptr, *edit = nullptr, *copy = nullptr, *view = nullptr,
                             *help = nullptr, *hidden = nullptr;
  std::vector<std::string> clicked;
};

}  // namespace

TEST_F(MenuBarTest, OneButtonPerVisibleTopLevelItem) {
  std::vector<std::string> captions;
  for (TToolbarButton98* b : Buttons()) captions.push_back(b->Caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"&File", "&Edit", "&View", "&Help"}));
  EXPECT_NE(PopupOf("&File"), nullptr);
  EXPECT_EQ(Button("&Help")->DropdownMenu(), nullptr);
  // The native bar is gone; the form keeps the menu.
  EXPECT_EQ(form->Menu(), nullptr);
  EXPECT_EQ(form->SavedMenu(), main);
  EXPECT_EQ(GetMenu(form->Handle()), nullptr);
  // All hidden: an empty bar.
  for (int i = 0; i < main->Items()->Count(); ++i) main->Items()->Items(i)->SetVisible(false);
  EXPECT_TRUE(Buttons().empty());
  EXPECT_THROW(bar->SetMainMenu(nullptr), Exception);
  try {
    bar->SetMainMenu(nullptr);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Value cannot be empty");
  }
  EXPECT_EQ(bar->MainMenu(), main);
}

TEST_F(MenuBarTest, APressOpensTheMenuAndASecondClosesIt) {
  TToolbarButton98* fileButton = Button("&File");
  Press(fileButton);
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  EXPECT_TRUE(fileButton->Down());
  const RECT r = WindowRect(PopupOf("&File")->Window()->Handle());
  EXPECT_EQ(r.left, fileButton->ClientToScreen(TPoint{0, 0}).x);
  EXPECT_EQ(r.top, fileButton->ClientToScreen(TPoint{0, fileButton->Height()}).y);
  Press(fileButton);
  ASSERT_TRUE(WaitOpen(PopupOf("&File"), false));
  EXPECT_FALSE(fileButton->Down());
  EXPECT_TRUE(PumpUntil([&] { return fileButton->IsHot(); }));
}

TEST_F(MenuBarTest, TheMouseCrossingTheBarSwitchesMenus) {
  Press(Button("&File"));
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  const POINT p = Centre(Button("&Edit"));
  MoveMouse(p.x, p.y);
  MoveMouse(p.x + 4, p.y);
  ASSERT_TRUE(WaitOpen(PopupOf("&Edit")));
  EXPECT_FALSE(PopupOf("&File")->IsOpen());
  // Choosing from it.
  const POINT row = RowPoint(PopupOf("&Edit")->Window(), 1);
  MoveMouse(row.x, row.y);
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(WaitOpen(PopupOf("&Edit"), false));
  EXPECT_EQ(clicked, std::vector<std::string>{"Paste"});
}

TEST_F(MenuBarTest, AButtonWithoutMenuFiresItsItem) {
  Press(Button("&Help"));
  EXPECT_EQ(clicked, std::vector<std::string>{"Help"});
  EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "MenuCommand"), 1);
  EXPECT_FALSE(IsPopupOpen());
}

TEST_F(MenuBarTest, AltEntersKeyboardModeAndArrowsMove) {
  Alt();
  ASSERT_TRUE(HotIs("&File"));
  EXPECT_TRUE(bar->KeyboardMode());
  PressKey(VK_RIGHT);
  EXPECT_TRUE(HotIs("&Edit"));
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  EXPECT_TRUE(HotIs("&Help")) << "left from the first wraps to the last";
  PressKey(VK_RIGHT);
  PressKey(VK_RIGHT);
  // Down opens the hot button's menu with its first item selected.
  PressKey(VK_DOWN);
  ASSERT_TRUE(WaitOpen(PopupOf("&Edit")));
  EXPECT_TRUE(PumpUntil([&] { return PopupOf("&Edit")->Window()->Selected() == 0; }));
  // Esc goes back to the highlighted button, Esc again leaves the mode.
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitOpen(PopupOf("&Edit"), false));
  EXPECT_TRUE(HotIs("&Edit"));
  EXPECT_TRUE(bar->KeyboardMode());
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return !bar->KeyboardMode() && !Button("&Edit")->IsHot(); }));
  // Alt again starts at the button used last; Alt pressed in the mode ends
  // it, and its release does not enter again.
  Alt();
  EXPECT_TRUE(HotIs("&Edit"));
  Alt();
  PumpFor(50);
  EXPECT_FALSE(bar->KeyboardMode());
  EXPECT_FALSE(Button("&Edit")->IsHot());
}

TEST_F(MenuBarTest, F10AndEnterOpenAndArrowsMoveBetweenMenus) {
  PressKey(VK_F10);
  ASSERT_TRUE(HotIs("&File"));
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  // Right on an item without submenu: the next button's menu.
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitOpen(PopupOf("&Edit")));
  PressKey(VK_RIGHT);
  ASSERT_TRUE(WaitOpen(PopupOf("&View")));
  // Right on an item with a submenu opens it.
  PressKey(VK_RIGHT);
  EXPECT_TRUE(PumpUntil([&] { return DeepestWindow() && DeepestWindow() != PopupOf("&View")->Window(); }));
  PressKey(VK_LEFT);
  EXPECT_TRUE(PumpUntil([&] { return DeepestWindow() == PopupOf("&View")->Window(); }));
  // Left in the first menu wraps to the last button with a menu.
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  PressKey(VK_LEFT);
  EXPECT_TRUE(WaitOpen(PopupOf("&View")));
}

TEST_F(MenuBarTest, AltLetterOpensItsMenuAndLettersChoose) {
  KeyEvent(VK_MENU, false);
  PressKey('F');
  KeyEvent(VK_MENU, true);
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  EXPECT_FALSE(bar->KeyboardMode());
  PressKey('O');
  ASSERT_TRUE(WaitOpen(PopupOf("&File"), false));
  EXPECT_EQ(clicked, std::vector<std::string>{"Open"});
  // A letter of no button does nothing.
  KeyEvent(VK_MENU, false);
  PressKey('Q');
  KeyEvent(VK_MENU, true);
  PumpFor(100);
  EXPECT_FALSE(IsPopupOpen());
  EXPECT_FALSE(bar->KeyboardMode());
}

TEST_F(MenuBarTest, ShortcutsFireWithNoMenuOpen) {
  auto* box = new TEdit(form);
  box->SetBounds(100, 200, 150, 24);
  box->SetParent(form);
  box->SetFocus();
  KeyEvent(VK_CONTROL, false);
  PressKey('N');
  KeyEvent(VK_CONTROL, true);
  EXPECT_TRUE(PumpUntil([&] { return clicked == std::vector<std::string>{"New"}; }));
  // The File menu carries Ctrl+C itself: the Copy command gets it, and the
  // key does not reach the edit.
  file->SetShortCut(scCtrl | 'C');
  clicked.clear();
  KeyEvent(VK_CONTROL, false);
  PressKey('C');
  KeyEvent(VK_CONTROL, true);
  EXPECT_TRUE(PumpUntil([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked, std::vector<std::string>{"Copy"});
  // A disabled item's key is taken without a click.
  auto* quit = AddItem(file, "&Quit", 'Q', Record("Quit"));
  quit->SetEnabled(false);
  clicked.clear();
  PressKey('Q');
  PumpFor(100);
  EXPECT_TRUE(clicked.empty());
  EXPECT_EQ(box->Text(), "");
}

TEST_F(MenuBarTest, AShortcutThatItsParentChangesIsSearchedAgainOnce) {
  // Each click of File hands Ctrl+N to the other of New and Open, so that
  // every search finds the key moved: the search starts again once, then
  // stops with the key taken and no command run. (The handler stops
  // moving the key after ten clicks, so that a search without end would
  // still end, by running a command.)
  ::TMenuItem* open = file->Items(1);
  int fileClicks = 0;
  file->SetOnClick([&](TObject*) {
    if (++fileClicks > 10) return;
    const bool toOpen = New->ShortCut() == (scCtrl | 'N');
    New->SetShortCut(toOpen ? TShortCut(scCtrl | 'M') : TShortCut(scCtrl | 'N'));
    open->SetShortCut(toOpen ? TShortCut(scCtrl | 'N') : TShortCut(0));
  });
  KeyEvent(VK_CONTROL, false);
  PressKey('N');
  KeyEvent(VK_CONTROL, true);
  PumpFor(100);
  EXPECT_EQ(fileClicks, 2);
  EXPECT_TRUE(clicked.empty());
}

TEST_F(MenuBarTest, SearchingTheBarEndsWhenNoButtonQualifies) {
  for (TToolbarButton98* b : Buttons()) b->SetEnabled(false);
  EXPECT_EQ(NextMenuBarButton(Button("&File"), 1, false), nullptr);
  for (TToolbarButton98* b : Buttons()) b->SetEnabled(true);
  Button("&File")->SetEnabled(false);
  Button("&Edit")->SetEnabled(false);
  Button("&View")->SetEnabled(false);
  // Only Help, which has no menu, is left.
  EXPECT_EQ(NextMenuBarButton(Button("&File"), 1, true), nullptr);
  EXPECT_EQ(NextMenuBarButton(Button("&File"), -1, false), Button("&Help"));
}

TEST_F(MenuBarTest, ItemChangesReachTheBarAtOnce) {
  const int width = Button("&Edit")->Width();
  edit->SetCaption("&Edit everything");
  ASSERT_NE(Button("&Edit everything"), nullptr);
  EXPECT_GT(Button("&Edit everything")->Width(), width);
  edit->SetEnabled(false);
  EXPECT_FALSE(Button("&Edit everything")->Enabled());
  edit->SetDefault(true);
  EXPECT_TRUE(Button("&Edit everything")->Font()->Style().Contains(fsBold));
  hidden->SetVisible(true);
  EXPECT_EQ(Buttons().size(), 5u);
  help->SetVisible(false);
  EXPECT_EQ(Button("&Help"), nullptr);
  // The native bar never comes back.
  EXPECT_EQ(GetMenu(form->Handle()), nullptr);
}

TEST_F(MenuBarTest, ButtonsMeasureTheirCaption) {
  TToolbarButton98* b = Button("&File");
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b->Font()->Handle());
  auto width = [&](const char* s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s, int(strlen(s)), &size);
    return int(size.cx);
  };
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  EXPECT_EQ(b->Width(), width("File") + 16);
  EXPECT_EQ(b->Height(), tm.tmHeight + 6);
  view->SetCaption("A&&B");
  EXPECT_EQ(Button("A&&B")->Width(), width("A&B") + 16);
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(MenuBarTest, OnASideDockButtonsTurnAQuarter) {
  TToolbarButton98* b = Button("&File");
  PumpFor(50);
  const int w = b->Width(), h = b->Height();
  const POINT at = b->ClientToScreen(TPoint{0, 0});
  const Image flat = ScreenImage(RECT{at.x, at.y, at.x + w, at.y + h});
  bar->SetParent(left);
  PumpFor(100);
  b = Button("&File");
  EXPECT_EQ(b->Width(), h);
  EXPECT_EQ(b->Height(), w);
  EXPECT_TRUE(b->IsVertical());
  form->Repaint();
  PumpFor(50);
  const POINT at2 = b->ClientToScreen(TPoint{0, 0});
  const Image turned = ScreenImage(RECT{at2.x, at2.y, at2.x + h, at2.y + w});
  // (x, y) of the flat image is at (h - y - 1, x) of the turned one.
  int differences = 0;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x)
      if (!(flat.at(x, y) == turned.at(h - y - 1, x))) ++differences;
  EXPECT_EQ(differences, 0);
  // A menu of a side-docked button opens beside it.
  Press(b);
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  EXPECT_EQ(WindowRect(PopupOf("&File")->Window()->Handle()).left, b->ClientToScreen(TPoint{b->Width(), 0}).x);
}

TEST_F(MenuBarTest, F1OpensTheItemsHelpAndLeavesTheQueueAlone) {
  file->Items(1)->SetHelpContext(77);
  app()->SetHelpFile("orvotest.hlp");
  std::vector<std::pair<WORD, LONG_PTR>> help;
  app()->OnHelp = [&](WORD Command, LONG_PTR Data, bool& CallHelp) {
    CallHelp = false;
    help.push_back({Command, Data});
    // Something the program posts meanwhile must still arrive.
    PostMessageA(form->Handle(), WM_APP + 7, 0, 0);
    return true;
  };
  int posted = 0;
  app()->OnMessage = [&](MSG& Msg, bool&) { posted += Msg.message == WM_APP + 7; };
  KeyEvent(VK_MENU, false);
  PressKey('F');
  KeyEvent(VK_MENU, true);
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  PressKey(VK_DOWN);  // "Open": the first was selected already
  ASSERT_TRUE(PumpUntil([&] { return PopupOf("&File")->Window()->Selected() == 1; }));
  PressKey(VK_F1);
  ASSERT_TRUE(PumpUntil([&] { return !help.empty(); }));
  EXPECT_EQ(help[0], (std::pair<WORD, LONG_PTR>{HELP_CONTEXT, 77}));
  EXPECT_FALSE(IsPopupOpen());
  EXPECT_TRUE(PumpUntil([&] { return posted == 1; }));
  // No help for an item without a help context.
  KeyEvent(VK_MENU, false);
  PressKey('F');
  KeyEvent(VK_MENU, true);
  ASSERT_TRUE(WaitOpen(PopupOf("&File")));
  PressKey(VK_F1);
  PumpFor(100);
  EXPECT_EQ(help.size(), 1u);
  EXPECT_TRUE(IsPopupOpen());
}

TEST_F(MenuBarTest, AltAndF10WorkWithThePointerRestingOnTheBar) {
  // The pointer rests on Edit, which is hot under it: Alt still highlights
  // the last used button for the keyboard, and Down opens its menu.
  const POINT p = Centre(Button("&Edit"));
  MoveMouse(p.x, p.y);
  MoveMouse(p.x + 4, p.y);
  ASSERT_TRUE(PumpUntil([&] { return Button("&Edit")->IsHot(); }));
  Alt();
  ASSERT_TRUE(PumpUntil([&] { return bar->KeyboardMode(); }));
  EXPECT_TRUE(HotIs("&Edit"));
  PressKey(VK_DOWN);
  ASSERT_TRUE(WaitOpen(PopupOf("&Edit")));
  PressKey(VK_ESCAPE);
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !bar->KeyboardMode(); }));
  // F10 the same; pressed again in the mode it ends it.
  PressKey(VK_F10);
  ASSERT_TRUE(PumpUntil([&] { return bar->KeyboardMode(); }));
  PressKey(VK_F10);
  PumpFor(50);
  EXPECT_FALSE(bar->KeyboardMode());
}

// Keys typed fast after Alt+letter, before its menu stands: the ones
// queued before the menu opens and the ones that come while it slides open
// all reach it, in order, in a submenu that opens meanwhile too.
namespace {

struct TTyping {
  const char* what;
  WORD letter;             // with Alt
  std::vector<WORD> keys;  // then
  const char* command;
};

class TypeAheadTest : public MenuBarTest {
 protected:
  // Types one case, sending its keys Gap ms after Alt+letter from a thread
  // of its own (-1: all queued before this thread takes the first); true
  // when exactly its command ran and the menu closed.
  ::testing::AssertionResult Type(const TTyping& T, int Gap) {
    clicked.clear();
    auto script = [&] {
      KeyEvent(VK_MENU, false);
      PressKey(T.letter);
      KeyEvent(VK_MENU, true);
      if (Gap > 0) Sleep(DWORD(Gap));
      for (WORD key : T.keys) PressKey(key);
    };
    if (Gap < 0) script();
    else RunWithInput(script);
    PumpUntil([&] { return !clicked.empty() && !IsPopupOpen(); }, 2000);
    const bool ran = clicked == std::vector<std::string>{T.command} && !IsPopupOpen();
    CloseCurrentPopup(false);
    if (ran) return ::testing::AssertionSuccess();
    std::string got;
    for (const std::string& c : clicked) got += " " + c;
    return ::testing::AssertionFailure() << T.what << " ran {" << got << " }, the menu " << (IsPopupOpen() ? "open" : "closed");
  }
  void Animate(TAnimation Animation, int FrameTime) {
    bar->Options()->SetOpenAnimation(Animation);
    bar->Options()->SetTimeout(FrameTime);
  }
};

const TTyping kTypings[] = {
    {"Alt+F, O", 'F', {'O'}, "Open"},
    {"Alt+F, Down, Enter", 'F', {VK_DOWN, VK_RETURN}, "Open"},
    {"Alt+F, Down, Down, Enter (past a separator)", 'F', {VK_DOWN, VK_DOWN, VK_RETURN}, "Exit"},
    {"Alt+V, Z, I (a submenu)", 'V', {'Z', 'I'}, "In"},
    {"Alt+V, Right, Enter (a submenu)", 'V', {VK_RIGHT, VK_RETURN}, "In"},
};

}  // namespace

TEST_F(TypeAheadTest, KeysQueuedBeforeTheMenuOpensReachIt) {
  const std::pair<TAnimation, int> animations[] = {{anNone, 10}, {anVSlide, 10}, {anUnfold, 40}};
  for (const auto& [animation, frameTime] : animations) {
    Animate(animation, frameTime);
    for (const TTyping& t : kTypings) ASSERT_TRUE(Type(t, -1)) << "animation " << int(animation);
  }
}

TEST_F(TypeAheadTest, KeysComingWhileTheMenuSlidesOpenReachIt) {
  // A slow slide: the keys come before, during and after its frames.
  Animate(anVSlide, 25);
  for (int gap : {0, 3, 10, 30, 80})
    for (const TTyping& t : {kTypings[0], kTypings[1], kTypings[3]}) ASSERT_TRUE(Type(t, gap)) << "after " << gap << " ms";
}
