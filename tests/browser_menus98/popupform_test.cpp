// The popup window: its measures and rows as painted, the hit test that
// matches them, placement inside the work area, the animations (each ends
// in the same image, none runs away), and a menu driven by the mouse and
// the keyboard.
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "fixture.h"

using namespace menus98test;

namespace {

class PopupFormTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ShowForm();
    menu = SampleMenu(form);
    for (int i = 0; i < menu->Items()->Count(); ++i) {
      ::TMenuItem* item = menu->Items()->Items(i);
      if (item->Count() > 0) continue;
      item->SetOnClick([this, item](TObject*) { clicked.push_back(item->Caption()); });
    }
    menu->OnMenuCommand = [this](TObject* Sender) {
      auto* item = dynamic_cast<::TMenuItem*>(Sender);
      commands.push_back(item ? item->Caption() : "(none)");
    };
  }
  void Open(int X = 200, int Y = 150) {
    menu->Popup(X, Y);
    ASSERT_TRUE(WaitOpen(menu));
  }
  TPopupMenu98Form* window() const { return menu->Window(); }
  // The client rectangle of a row (positions of the handle).
  RECT Row(int Position) {
    const POINT middle = RowPoint(window(), Position);
    const TPoint local = window()->ScreenToClient(middle);
    const int h = menu->Items()->Items(Position)->IsLine() ? 11 : 19;
    const int top = local.y - h / 2;
    return RECT{0, top, window()->Width(), top + h};
  }

  // The widest caption and shortcut in the menu's font.
  int CaptionColumn() {
    TCanvas* c = window()->Image()->Canvas();
    c->SetFont(window()->Font());
    int widest = 0;
    for (const char* caption : {"Open", "Save", "Disabled", "Checked", "More"}) widest = std::max(widest, c->TextWidth(caption));
    return widest;
  }
  int ShortcutColumn() {
    TCanvas* c = window()->Image()->Canvas();
    c->SetFont(window()->Font());
    return c->TextWidth("Ctrl+O");
  }

  TPopupMenu98* menu = nullptr;
  std::vector<std::string> clicked, commands;
};

}  // namespace

TEST_F(PopupFormTest, AnimationStepsNeverStandStill) {
  struct Case {
    int w, h, itemHeight;
    bool doubleSpeed;
    TAnimation animation;
    int vertical, horizontal;
  } cases[] = {
      // k = 11: 19 vertical and 14 horizontal frames, 15 and 11 pixels.
      {150, 200, 19, false, anUnfold, 15, 11},
      {150, 200, 19, true, anVSlide, 33, 25},
      // One row 300 pixels wide: the height divided by the frames is 0.
      {300, 25, 19, false, anUnfold, 1, 16},
      // Rows of no height: no division by zero.
      {100, 80, 0, false, anUnfold, 1, 1},
      {100, 80, -5, false, anVSlide, 1, 3},
      {0, 0, 19, false, anHSlide, 1, 1},
  };
  for (const Case& c : cases) {
    const TAnimationSteps s = AnimationSteps(c.w, c.h, c.itemHeight, c.doubleSpeed, c.animation);
    EXPECT_EQ(s.Vertical, c.vertical) << c.w << "x" << c.h << " row " << c.itemHeight;
    EXPECT_EQ(s.Horizontal, c.horizontal) << c.w << "x" << c.h << " row " << c.itemHeight;
  }
}

TEST_F(PopupFormTest, MeasuresItsRowsAndColumns) {
  Open();
  TPopupMenu98Form* w = window();
  // Five rows of 19 and a separator of 11, the frame of 3 on each side.
  EXPECT_EQ(w->ContentHeight(), 5 * 19 + 11);
  EXPECT_EQ(w->Height(), w->ContentHeight() + 6);
  EXPECT_EQ(w->Width(), w->ContentWidth() + 2 * 27 + 10);
  EXPECT_EQ(w->ContentWidth(), CaptionColumn() + ShortcutColumn());
  CloseCurrentPopup(false);
  // A title band and gaps between the rows make it larger.
  menu->Options()->Title()->SetVisible(true);
  menu->Options()->SetItemSpace(2);
  Open();
  EXPECT_EQ(w->ContentHeight(), 2 + 5 * (19 + 2) + (11 + 2));
  EXPECT_EQ(w->Width(), CaptionColumn() + ShortcutColumn() + 50 + 2 * 27 + 10);
}

TEST_F(PopupFormTest, PaintsHighlightSeparatorChecksAndArrows) {
  Open();
  TPopupMenu98Form* w = window();
  w->SelectItem(1);  // "Save", by keyboard
  PumpFor(30);
  Image shown = WindowImage(w->Handle());
  const RECT save = Row(1);
  const int width = w->Width();
  // The selected row is filled from the frame to the frame.
  const RECT saveRow{3, save.top, width - 3, save.bottom};
  EXPECT_GT(CountColor(shown, saveRow, ScreenColor(clHighlight)), (width - 6) * 19 * 8 / 10);
  EXPECT_GT(CountColor(shown, saveRow, ScreenColor(clHighlightText)), 5);
  // The separator: a shadow line over a light one.
  const RECT line = Row(2);
  EXPECT_EQ(CountColor(shown, RECT{4, line.top + 3, width - 4, line.top + 4}, ScreenColor(clBtnShadow)), width - 8);
  EXPECT_EQ(CountColor(shown, RECT{4, line.top + 4, width - 4, line.top + 5}, ScreenColor(clBtnHighlight)), width - 8);
  // The disabled item: its text once in the light shadow and once grey.
  const RECT disabled = Row(3);
  EXPECT_GT(CountColor(shown, RECT{27, disabled.top, width, disabled.bottom}, ScreenColor(clBtnHighlight)), 5);
  EXPECT_GT(CountColor(shown, RECT{27, disabled.top, width, disabled.bottom}, ScreenColor(clBtnShadow)), 5);
  // The checked item: a sunken box at the left with the mark on the pattern.
  const RECT checked = Row(4);
  EXPECT_GT(CountColor(shown, RECT{5, checked.top + 2, 21, checked.top + 18}, Rgba{0, 0, 0, 255}), 5);
  EXPECT_EQ(shown.at(3, checked.top), ScreenColor(clBtnShadow));
  // The submenu arrow, and the shortcut in its column.
  const RECT more = Row(5);
  EXPECT_EQ(shown.at(width - 14, more.top + 9), ScreenColor(clMenuText));
  EXPECT_EQ(shown.at(width - 10, more.top + 9), ScreenColor(clMenu));
  const int shortcutX = CaptionColumn() + 27 + 10;
  const RECT open = Row(0);
  EXPECT_GT(CountColor(shown, RECT{shortcutX, open.top, width, open.bottom}, ScreenColor(clMenuText)), 5);
  EXPECT_EQ(CountColor(shown, RECT{shortcutX, save.top, width - 4, save.bottom}, ScreenColor(clHighlightText)), 0);

}

TEST_F(PopupFormTest, HitTestFindsTheRowAsPainted) {
  menu->Options()->SetItemSpace(3);
  Open();
  TPopupMenu98Form* w = window();
  for (int position = 0; position < 6; ++position) {
    const RECT r = Row(position);
    EXPECT_EQ(w->ItemAtPoint(30, r.top), position);
    EXPECT_EQ(w->ItemAtPoint(30, r.bottom - 1), position);
    EXPECT_EQ(w->ItemAtPoint(30, r.bottom), -1) << "the gap below " << position;
    // The row selected by its bottom pixel is the one painted there.
    if (position == 2) continue;
    w->SelectItem(position);
    PumpFor(20);
    const Image shown = WindowImage(w->Handle());
    // Right of the glyph box and the text, left of the arrow and of where
    // a submenu would cover the window.
    const int x = w->Width() - 9;
    // A menu that closed (its program lost the activation) shows nothing.
    ASSERT_TRUE(x >= 0 && x < shown.width && r.bottom < shown.height) << "the menu shows no row " << position;
    EXPECT_EQ(shown.at(x, r.bottom - 1), ScreenColor(clHighlight)) << position;
    EXPECT_NE(shown.at(x, r.bottom), ScreenColor(clHighlight)) << position;
  }
  EXPECT_EQ(w->ItemAtPoint(30, 3 + 3 - 1), -1);
}

TEST_F(PopupFormTest, DeselectedRowsAreErased) {
  for (THighlight style : {hiDefault, hiRectangle, hiHyperlink, hiBevelRaised}) {
    menu->Options()->SetHighlight(style);
    Open();
    TPopupMenu98Form* w = window();
    const RECT r = Row(0);
    const Image before = WindowImage(w->Handle());
    w->SelectItem(0);
    PumpFor(20);
    w->SelectItem(1);
    PumpFor(20);
    const Image after = WindowImage(w->Handle());
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = 0; x < w->Width(); ++x)
        ASSERT_EQ(before.at(x, y), after.at(x, y)) << "style " << int(style) << " at " << x << "," << y;
    CloseCurrentPopup(false);
  }
}

TEST_F(PopupFormTest, StaysInsideTheWorkArea) {
  const TRect work = MenuWorkArea(form->Handle());
  struct Case {
    const char* name;
    int x, y;
  } cases[] = {
      {"right edge", work.right - 10, 100},
      {"bottom edge", 300, work.bottom - 5},
      {"corner", work.right - 2, work.bottom - 2},
      {"off the top left", -50, -50},
  };
  for (const Case& c : cases) {
    Open(c.x, c.y);
    const RECT r = WindowRect(window()->Handle());
    EXPECT_LE(r.right, work.right) << c.name;
    EXPECT_LE(r.bottom, work.bottom) << c.name;
    EXPECT_GE(r.left, 1) << c.name;
    EXPECT_GE(r.top, 1) << c.name;
    CloseCurrentPopup(false);
  }
  // Low on the screen with room above: upward, ending at the point.
  Open(300, work.bottom - 5);
  EXPECT_TRUE(window()->Upward());
  EXPECT_EQ(WindowRect(window()->Handle()).bottom, work.bottom - 5);
}

TEST_F(PopupFormTest, SubmenuAtTheRightEdgeOpensToTheLeft) {
  for (TAnimation animation : {anNone, anVSlide}) {
    menu->Options()->SetOpenAnimation(animation);
    menu->Options()->SetTimeout(1);
    Open(MenuWorkArea(form->Handle()).right - 150, 100);
    TPopupMenu98Form* w = window();
    w->SelectItem(5);
    w->OpenSubmenu();
    ASSERT_NE(w->Child(), nullptr);
    ASSERT_TRUE(w->Child()->IsShowing());
    EXPECT_TRUE(w->Child()->Leftward());
    EXPECT_EQ(WindowRect(w->Child()->Handle()).right, WindowRect(w->Handle()).left + 6) << int(animation);
    CloseCurrentPopup(false);
  }
}

TEST_F(PopupFormTest, EveryAnimationEndsInTheSameImage) {
  menu->Options()->SetTimeout(1);
  Open();
  const Image expected = WindowImage(window()->Handle());
  const RECT place = WindowRect(window()->Handle());
  CloseCurrentPopup(false);
  for (TAnimation animation : {anVSlide, anHSlide, anUnfold, anSmart, anPopup, anRandom}) {
    menu->Options()->SetOpenAnimation(animation);
    Open();
    EXPECT_TRUE(SamePixels(expected, WindowImage(window()->Handle()))) << "animation " << int(animation);
    const RECT r = WindowRect(window()->Handle());
    EXPECT_EQ(r.left, place.left);
    EXPECT_EQ(r.top, place.top);
    CloseCurrentPopup(false);
  }
  // The menu sound plays once per opening.
  EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "MenuPopup"), 7);
}

TEST_F(PopupFormTest, APointerMovedWhileTheMenuOpensSelectsItsRowOnceItStands) {
  // Slow frames: the hand moves while the window still slides open, and
  // rests there.
  menu->Options()->SetOpenAnimation(anVSlide);
  menu->Options()->SetTimeout(60);
  Open();
  const POINT row = RowPoint(window(), 1);
  const RECT full = WindowRect(window()->Handle());
  const HWND shown = window()->Handle();
  CloseCurrentPopup(false);
  MoveMouse(full.left - 30, full.top - 30);
  std::thread hand([&] {
    for (int i = 0; i < 1000; ++i) {
      RECT r{};
      if (IsWindowVisible(shown) && GetWindowRect(shown, &r) && r.bottom > r.top && r.bottom - r.top < full.bottom - full.top)
        break;
      Sleep(1);
    }
    orvo::test::SendMouseTo(row.x, row.y);
  });
  menu->Popup(200, 150);
  hand.join();
  ASSERT_TRUE(WaitOpen(menu));
  EXPECT_TRUE(PumpUntil([&] { return window()->Selected() == 1; }));
}

TEST_F(PopupFormTest, EveryCloseAnimationEnds) {
  // One wide row: a height smaller than the number of frames.
  menu->Items()->Clear();
  AddItem(menu->Items(), std::string(60, 'W'));
  menu->Options()->SetTimeout(1);
  struct Case {
    TAnimation open, close;
  } cases[] = {{anNone, anUnfold}, {anHSlide, anVSlide}, {anVSlide, anHSlide}, {anNone, anSmart},
               {anNone, anPopup},  {anNone, anRandom},   {anUnfold, anUnfold}};
  for (const Case& c : cases) {
    menu->Options()->SetOpenAnimation(c.open);
    menu->Options()->SetCloseAnimation(c.close);
    Open();
    ASSERT_GT(window()->Width(), window()->Height());
    EXPECT_TRUE(window()->CloseAnimated());
    EXPECT_FALSE(window()->IsShowing()) << int(c.open) << " " << int(c.close);
    CloseCurrentPopup(false);
  }
  // Rows of no height: the menu opens and closes all the same.
  menu->Options()->SetItemHeight(0);
  menu->Options()->SetOpenAnimation(anUnfold);
  Open();
  window()->CloseAnimated();
  EXPECT_FALSE(window()->IsShowing());
}

TEST_F(PopupFormTest, MouseSelectsAndChooses) {
  Open();
  TPopupMenu98Form* w = window();
  MoveMouse(RowPoint(w, 1).x, RowPoint(w, 1).y);
  EXPECT_TRUE(PumpUntil([&] { return w->Selected() == 1; }));
  // A separator and a disabled item take the click but do nothing.
  for (int position : {2, 3}) {
    MoveMouse(RowPoint(w, position).x, RowPoint(w, position).y);
    MouseButton(true, true);
    MouseButton(true, false);
    PumpFor(150);
    EXPECT_TRUE(menu->IsOpen()) << position;
  }
  EXPECT_TRUE(clicked.empty());
  // The submenu opens after the delay.
  MoveMouse(RowPoint(w, 5).x, RowPoint(w, 5).y);
  ASSERT_TRUE(PumpUntil([&] { return w->Child() && w->Child()->IsShowing(); }));
  TPopupMenu98Form* sub = w->Child();
  // Leaving the menu keeps the item whose submenu is open.
  MoveMouse(form->Left() + 30, form->Top() + 250);
  PumpFor(100);
  EXPECT_EQ(w->Selected(), 5);
  // Choosing an item: its handler, the command event, the sound, and the
  // menu closed.
  MoveMouse(RowPoint(w, 1).x, RowPoint(w, 1).y);
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(WaitOpen(menu, false));
  EXPECT_EQ(clicked, std::vector<std::string>{"&Save"});
  EXPECT_EQ(commands, std::vector<std::string>{"&Save"});
  EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "MenuCommand"), 1);
  EXPECT_FALSE(IsPopupOpen());
  (void)sub;
}

TEST_F(PopupFormTest, MouseOffTheMenuDeselects) {
  Open();
  TPopupMenu98Form* w = window();
  MoveMouse(RowPoint(w, 0).x, RowPoint(w, 0).y);
  ASSERT_TRUE(PumpUntil([&] { return w->Selected() == 0; }));
  MoveMouse(form->Left() + 30, form->Top() + 200);
  EXPECT_TRUE(PumpUntil([&] { return w->Selected() == -1; }));
}

TEST_F(PopupFormTest, KeysMoveChooseAndClose) {
  Open();
  TPopupMenu98Form* w = window();
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return w->Selected() == 0; }));
  PressKey(VK_UP);
  EXPECT_TRUE(PumpUntil([&] { return w->Selected() == 5; })) << "up from the first wraps to the last";
  PressKey(VK_DOWN);
  EXPECT_TRUE(PumpUntil([&] { return w->Selected() == 0; })) << "down from the last wraps to the first";
  for (int i = 0; i < 2; ++i) PressKey(VK_DOWN);
  EXPECT_TRUE(PumpUntil([&] { return w->Selected() == 3; })) << "the separator is passed over";
  // Right opens the submenu with its first item; Left and Esc close only it.
  for (WORD close : {VK_LEFT, VK_ESCAPE}) {
    while (w->Selected() != 5) {
      PressKey(VK_DOWN);
      PumpFor(20);
    }
    PressKey(VK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return w->Child() && w->Child()->IsShowing() && w->Child()->Selected() == 0; }));
    PressKey(close);
    EXPECT_TRUE(PumpUntil([&] { return !w->Child(); }));
    EXPECT_TRUE(menu->IsOpen());
  }
  // An accelerator letter chooses like the mouse.
  PressKey('S');
  ASSERT_TRUE(WaitOpen(menu, false));
  EXPECT_EQ(clicked, std::vector<std::string>{"&Save"});
  EXPECT_EQ(commands, std::vector<std::string>{"&Save"});
  // Enter chooses the selected item; Esc closes the menu.
  Open();
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitOpen(menu, false));
  EXPECT_EQ(clicked.back(), "&Open");
  Open();
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitOpen(menu, false));
  EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(PopupFormTest, AClickElsewhereClosesTheChainAndStillCounts) {
  int formClicks = 0;
  form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++formClicks; };
  Open();
  window()->SelectItem(5);
  window()->OpenSubmenu();
  ASSERT_TRUE(window()->Child() && window()->Child()->IsShowing());
  TPopupMenu98Form* sub = window()->Child();
  HWND subWindow = sub->Handle();
  const TPoint p = form->ClientToScreen(TPoint{20, 250});
  MoveMouse(p.x, p.y);
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(WaitOpen(menu, false));
  EXPECT_TRUE(PumpUntil([&] { return formClicks == 1; }));
  EXPECT_TRUE(!IsWindow(subWindow) || !IsWindowVisible(subWindow) || WindowRect(subWindow).right == WindowRect(subWindow).left);
}

TEST_F(PopupFormTest, EntriesKnownOnlyByTheirHandle) {
  // An entry the program put into the native menu itself.
  AppendMenuA(menu->Items()->Handle(), MF_STRING, 4242, "Raw entry\tCtrl+R");
  int commands4242 = 0;
  app()->OnMessage = [&](MSG& Msg, bool&) {
    commands4242 += Msg.message == WM_COMMAND && LOWORD(Msg.wParam) == 4242 && Msg.hwnd == form->Handle();
  };
  Open();
  TPopupMenu98Form* w = window();
  ASSERT_EQ(w->ItemCount(), 7);
  EXPECT_EQ(w->ItemAt(6), nullptr);
  // Measured and painted from the handle: its shortcut in the column.
  Image shown = WindowImage(w->Handle());
  const POINT row = RowPoint(w, 6);
  const int y = w->ScreenToClient(row).y;
  const int shortcutX = CaptionColumn() + 27 + 10;
  EXPECT_GT(CountColor(shown, RECT{shortcutX, y - 9, w->Width() - 4, y + 10}, ScreenColor(clMenuText)), 5);
  MoveMouse(row.x, row.y);
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(WaitOpen(menu, false));
  EXPECT_TRUE(PumpUntil([&] { return commands4242 == 1; }));
  EXPECT_EQ(commands, std::vector<std::string>{"(none)"});
}

TEST_F(PopupFormTest, SmartMenusSlideTheirSubmenusSideways) {
  menu->Options()->SetOpenAnimation(anSmart);
  menu->Options()->SetTimeout(1);
  Open();
  TPopupMenu98Form* w = window();
  EXPECT_EQ(w->OpenAnimation(), anHSlide);
  w->SelectItem(5);
  w->OpenSubmenu();
  ASSERT_NE(w->Child(), nullptr);
  EXPECT_EQ(w->Child()->OpenAnimation(), anHSlide);
  CloseCurrentPopup(false);
  menu->Options()->SetOpenAnimation(anPopup);
  Open();
  EXPECT_EQ(w->OpenAnimation(), anHSlide);
}

// Every caption shows whole, in whatever font the menu takes: each row's
// text is as wide on the screen as the same text drawn alone in that font.
TEST_F(PopupFormTest, EveryCaptionShowsWhole) {
  const struct {
    const char* font;
    int height;
    bool bold;
  } fonts[] = {{"MS Sans Serif", -11, false}, {"MS Sans Serif", -11, true}, {"Arial", -13, false},
               {"Times New Roman", -16, false}, {"Courier New", -12, false}};
  const std::vector<std::string> captions = {"Zoom In", "Zoom Out", "Actual View (1:1)"};
  // The columns where the text colour shows in a strip of Picture.
  auto inkSpan = [](const Image& Picture, const RECT& Strip, Rgba Ink) {
    int left = INT_MAX, right = -1;
    for (int y = Strip.top; y < Strip.bottom; ++y)
      for (int x = Strip.left; x < Strip.right; ++x)
        if (Picture.at(x, y) == Ink) left = std::min(left, x), right = std::max(right, x);
    return right < 0 ? 0 : right - left + 1;
  };
  const Rgba ink = ScreenColor(clMenuText), paper = ScreenColor(clMenu);
  for (const auto& f : fonts) {
    SCOPED_TRACE(std::string(f.font) + (f.bold ? " bold " : " ") + std::to_string(f.height));
    auto* preview = new TPopupMenu98(form);
    preview->Options()->SetOpenAnimation(anNone);
    preview->Options()->SetCloseAnimation(anNone);
    preview->SetParentFont(false);
    preview->Font()->SetName(f.font);
    preview->Font()->SetHeight(f.height);
    preview->Font()->SetStyle(f.bold ? TFontStyles{fsBold} : TFontStyles{});
    for (const std::string& caption : captions) AddItem(preview->Items(), caption);
    preview->Popup(200, 150);
    ASSERT_TRUE(WaitOpen(preview));
    TPopupMenu98Form* w = preview->Window();
    const Image shown = WindowImage(w->Handle());
    for (size_t i = 0; i < captions.size(); ++i) {
      // The reference: the caption alone on paper, in the window's font.
      TBitmap alone;
      alone.SetSize(400, 40);
      TCanvas* c = alone.Canvas();
      c->Brush()->SetColor(clMenu);
      c->FillRect(TRect{0, 0, 400, 40});
      c->SetFont(w->Font());
      c->Font()->SetColor(clMenuText);
      c->Brush()->SetStyle(bsClear);
      c->TextOut(10, 10, captions[i]);
      Image reference(400, 40, paper);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x) {
          const COLORREF p = GetPixel(c->Handle(), x, y);
          reference.at(x, y) = Rgba{GetRValue(p), GetGValue(p), GetBValue(p), 255};
        }
      const POINT middle = RowPoint(w, int(i));
      const int top = int(w->ScreenToClient(middle).y) - 9;
      // Left of the submenu arrows.
      const int row = inkSpan(shown, RECT{3, top, shown.width - 16, top + 19}, ink);
      EXPECT_EQ(row, inkSpan(reference, RECT{0, 0, 400, 40}, ink)) << captions[i];
    }
    CloseCurrentPopup(false);
    delete preview;
  }
}
