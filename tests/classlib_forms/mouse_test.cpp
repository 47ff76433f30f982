// The mouse, driven through SendInput: routing to windowless controls,
// capture while pressed, clicks, popup menus, enter and leave, hints.
#include "fixtures.h"
#include "menus.h"

using namespace formstest;

namespace {

// The tests here put a windowless probe on a 400 by 300 form, inject pointer moves and button
// presses in screen coordinates, and pump messages until the probe's Log or an event handler shows
// the effect. Injected input arrives through the message queue, so a test waits with PumpUntil for
// what should happen and pumps for a fixed time before claiming that something did not. Log
// entries hold control coordinates: form point 60,60 minus the probe's corner 50,50 reads as
// 10,10. The popup and hint classes further down record their calls in the same spirit. The hint
// test runs the application's own message loop, because hints depend on its idle step.
class MouseTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    form = ShownForm(app(), 100, 100, 400, 300);
    probe = new TProbe(form);
    probe->SetName("Probe");
    probe->SetBounds(50, 50, 60, 40);
    probe->SetParent(form);
    // Out of the way first, so that each test starts with a move onto it.
    MoveMouse(5, 5);
    // The move to 5,5, off the form at 100,100, has to be delivered before the log is cleared, or
    // an entry from it could turn up in the test's own log.
    Pump(30);
    probe->Log.clear();
  }
  // Client point of the form -> screen.
  POINT At(int X, int Y) { return form->ClientToScreen(TPoint{X, Y}); }
  // Takes a screen point, so callers convert with At first. The pump lets the move be handled
  // before a button event follows.
  void MoveTo(POINT P) {
    MoveMouse(P.x, P.y);
    Pump(20);
  }
  // Matches a whole entry anywhere in the log: "down 0 10,10" does not match "down 0 10,10
  // double". It says nothing about order, so tests of order compare the Log itself.
  bool Logged(const std::string& Entry) {
    return std::find(probe->Log.begin(), probe->Log.end(), Entry) != probe->Log.end();
  }
  TForm* form = nullptr;
  TProbe* probe = nullptr;
};

TEST_F(MouseTest, APressedWindowlessControlKeepsTheMouseUntilRelease) {
  MoveTo(At(60, 60));
  MouseButton(true, true);
  ASSERT_TRUE(PumpUntil([&] { return Logged("down 0 10,10"); })) << probe->Log.size();
  // Capture has two levels: the library remembers the probe, while Windows can only give capture
  // to a window, here the form's.
  EXPECT_EQ(GetCaptureControl(), probe);
  EXPECT_EQ(GetCapture(), form->Handle());

  // Dragged off the control, and off the form: the control still hears.
  MoveTo(At(300, 200));
  // 300 - 50 and 200 - 50 give 250,150, well outside the probe's 60 by 40.
  EXPECT_TRUE(PumpUntil([&] { return Logged("move 250,150"); }));
  // Points left of and above the client area are negative and must stay so: -60 - 50 is -110 and
  // -50 - 50 is -100.
  POINT outside = At(-60, -50);
  MoveTo(outside);
  EXPECT_TRUE(PumpUntil([&] { return Logged("move -110,-100"); }));
  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return Logged("up 0 -110,-100"); }));
  EXPECT_FALSE(Logged("click")) << "released away from the control";
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);

  // Pressed and released on it: a click, between press and release.
  MoveTo(At(70, 70));
  // Earlier moves and the first press are dropped so that the complete log can be compared below.
  probe->Log.clear();
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return Logged("up 0 20,20"); }));
  EXPECT_EQ(probe->Log, (std::vector<std::string>{"down 0 20,20", "click", "up 0 20,20"}));
}

TEST_F(MouseTest, CancelModeEndsAPressWithoutAClick) {
  MoveTo(At(60, 60));
  MouseButton(true, true);
  // The press is still queued, while SendMessage below goes straight to the window procedure.
  // Without this wait the cancel could overtake the press.
  ASSERT_TRUE(PumpUntil([&] { return GetCaptureControl() == probe; }));
  // What a message box coming up does.
  SendMessageA(form->Handle(), WM_CANCELMODE, 0, 0);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  // The cancelled press still gets its release, at a point outside the control, so press and
  // release stay paired and no click results.
  EXPECT_TRUE(Logged("up 0 -1,-1"));
  MouseButton(true, false);
  // The real release now finds no press to complete. There is no event to wait for, hence a fixed
  // time.
  Pump(100);
  EXPECT_FALSE(Logged("click"));
}

TEST_F(MouseTest, AClickOnTheFormItselfIsTheForms) {
  int clicks = 0;
  form->OnClick = [&](TObject*) { ++clicks; };
  MoveTo(At(300, 200));
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
  EXPECT_TRUE(probe->Log.empty() || !Logged("click"));
}

TEST_F(MouseTest, WithoutCaptureTheMouseGoesWhereItIs) {
  probe->SetControlStyle(probe->ControlStyle() - TControlStyle{csCaptureMouse});
  std::vector<std::string> formLog;
  form->OnMouseMove = [&](TObject*, TShiftState, int X, int Y) { formLog.push_back(Format("%d,%d", X, Y)); };
  MoveTo(At(60, 60));
  MouseButton(true, true);
  ASSERT_TRUE(PumpUntil([&] { return Logged("down 0 10,10"); }));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  MoveTo(At(300, 200));
  // The form may log several moves on the way, so just the last one is compared.
  EXPECT_TRUE(PumpUntil([&] { return !formLog.empty() && formLog.back() == "300,200"; }));
  // This is the entry the probe would have logged had it held the mouse.
  EXPECT_FALSE(Logged("move 250,150"));
  MouseButton(true, false);
  Pump(50);
  EXPECT_FALSE(Logged("click"));
}

TEST_F(MouseTest, ADisabledControlLetsTheMouseThroughToItsParent) {
  probe->SetEnabled(false);
  int formDowns = 0;
  form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++formDowns; };
  MoveTo(At(60, 60));
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(PumpUntil([&] { return formDowns == 1; }));
  EXPECT_TRUE(probe->Log.empty());
  // FindDragTarget takes a screen point; its second argument decides whether a disabled control
  // may be the answer or the search falls through to the parent.
  EXPECT_EQ(FindDragTarget(At(60, 60), true), probe) << "found when disabled ones are asked for";
  EXPECT_EQ(FindDragTarget(At(60, 60), false), form);
}

TEST_F(MouseTest, DoubleClicksGoToControlsThatTakeThem) {
  int dbl = 0;
  probe->OnDblClick = [&](TObject*) { ++dbl; };
  MoveTo(At(60, 60));
  for (int i = 0; i < 2; ++i) {
    MouseButton(true, true);
    MouseButton(true, false);
  }
  ASSERT_TRUE(PumpUntil([&] { return probe->Log.size() >= 5; }));
  EXPECT_TRUE(Logged("down 0 10,10 double"));
  EXPECT_EQ(dbl, 1);

  // Without double clicks the second press is a press (and a second click).
  probe->Log.clear();
  probe->SetControlStyle(probe->ControlStyle() - TControlStyle{csDoubleClicks});
  // The pause outlasts the double-click time, so the next press cannot pair up with the last one
  // of the first round.
  Pump(GetDoubleClickTime() + 50);
  for (int i = 0; i < 2; ++i) {
    MouseButton(true, true);
    MouseButton(true, false);
  }
  // Two plain clicks give three entries each: down, click, up.
  ASSERT_TRUE(PumpUntil([&] { return probe->Log.size() >= 6; }));
  EXPECT_EQ(std::count(probe->Log.begin(), probe->Log.end(), "click"), 2);
  EXPECT_FALSE(Logged("down 0 10,10 double"));
  EXPECT_EQ(dbl, 1);
}

// A popup menu that records instead of showing.
class TRecordingPopup : public TPopupMenu {
  ORVO_CLASS(TRecordingPopup, TPopupMenu)
  using TPopupMenu::TPopupMenu;
  // Calls and Components run in parallel: the same index in both belongs to one Popup call.
  std::vector<POINT> Calls;
  std::vector<TComponent*> Components;
  // The base method is not called, so no menu opens to hold up the test. PopupComponent is read
  // during the call, which shows that it is set before Popup runs.
  void Popup(int X, int Y) override {
    Calls.push_back(POINT{X, Y});
    Components.push_back(PopupComponent());
  }
};
ORVO_CLASS_INFO(TRecordingPopup)

TEST_F(MouseTest, ARightClickOpensThePopupMenuOfTheControlUnderIt) {
  auto* menu = new TRecordingPopup(form);
  probe->SetPopupMenu(menu);
  auto* panel = new TWinProbe(form);
  panel->SetBounds(200, 50, 100, 100);
  panel->SetParent(form);
  auto* panelMenu = new TRecordingPopup(form);
  panel->SetPopupMenu(panelMenu);

  POINT p = At(60, 70);
  MoveTo(p);
  MouseButton(false, true);
  MouseButton(false, false);
  ASSERT_TRUE(PumpUntil([&] { return !menu->Calls.empty(); }));
  // Popup receives screen coordinates, the same point the mouse was moved to.
  EXPECT_EQ(menu->Calls[0].x, p.x);
  EXPECT_EQ(menu->Calls[0].y, p.y);
  EXPECT_EQ(menu->Components[0], probe);
  EXPECT_EQ(menu->PopupComponent(), probe);
  EXPECT_TRUE(panelMenu->Calls.empty());

  MoveTo(At(250, 100));
  MouseButton(false, true);
  MouseButton(false, false);
  ASSERT_TRUE(PumpUntil([&] { return !panelMenu->Calls.empty(); }));
  EXPECT_EQ(panelMenu->Components[0], panel);
  EXPECT_EQ(menu->Calls.size(), 1u);

  // A menu that does not pop up by itself is left alone.
  menu->SetAutoPopup(false);
  MoveTo(At(60, 70));
  MouseButton(false, true);
  MouseButton(false, false);
  Pump(100);
  EXPECT_EQ(menu->Calls.size(), 1u);

  // A freed menu is forgotten.
  delete panelMenu;
  // The panel has to drop its pointer when the menu goes, or it would be left dangling.
  EXPECT_EQ(panel->PopupMenu(), nullptr);
}

TEST_F(MouseTest, EnterAndLeaveFollowThePointer) {
  MoveTo(At(60, 60));
  ASSERT_TRUE(PumpUntil([&] { return Logged("enter"); }));
  EXPECT_EQ(app()->MouseControl(), probe);
  EXPECT_FALSE(Logged("leave"));
  MoveTo(At(200, 200));
  ASSERT_TRUE(PumpUntil([&] { return Logged("leave"); }));
  // At 200,200 there is just the form, so the form itself becomes the control under the mouse.
  EXPECT_EQ(app()->MouseControl(), form);
  EXPECT_EQ(std::count(probe->Log.begin(), probe->Log.end(), "enter"), 1);
}

// A hint window class of the program's own.
class THintProbe : public THintWindow {
  ORVO_CLASS(THintProbe, THintWindow)
  using THintWindow::THintWindow;
  // Static, because the application creates the hint window from the class it is given and the
  // test has no instance beforehand. Clear it before use.
  static inline std::vector<std::string> Shown;
  void ActivateHint(TRect Rect, const std::string& Hint) override {
    Shown.push_back(Hint);
    THintWindow::ActivateHint(Rect, Hint);
  }
};
ORVO_CLASS_INFO(THintProbe)

TEST_F(MouseTest, HintsShowAfterThePauseAndHideAfterTheHidePause) {
  EXPECT_EQ(app()->HintHidePause(), 2500);
  // TForm is a control class but no hint window, so it is refused.
  EXPECT_THROW(app()->SetHintWindowClass(TForm::StaticClassType()), EInvalidOperation);
  app()->SetHintWindowClass(THintProbe::StaticClassType());
  app()->SetHintPause(50);
  app()->SetHintHidePause(300);
  THintProbe::Shown.clear();
  // The part before the bar goes into the hint window, the part after it into the application's
  // Hint.
  probe->SetHint("Open|Open an image file");
  probe->SetShowHint(true);
  int hints = 0;
  app()->OnHint = [&](TObject*) { ++hints; };
  // The loop's idle step follows the mouse; it must not wait here.
  app()->OnIdle = [](TObject*, bool& Done) { Done = false; };

  MoveTo(At(60, 60));
  // Runs the application's loop for at most 3000 ms and returns the condition's final state. The
  // unsigned subtraction stays right when the tick count wraps.
  auto loopUntil = [&](const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < 3000) {
      app()->HandleMessage();
      Sleep(5);
    }
    return done();
  };
  ASSERT_TRUE(loopUntil([&] { return app()->HintWindow() && IsWindowVisible(app()->HintWindow()->Handle()); }));
  EXPECT_EQ(THintProbe::Shown, (std::vector<std::string>{"Open"}));
  EXPECT_EQ(app()->HintWindow()->Caption(), "Open");
  EXPECT_EQ(app()->Hint(), "Open an image file");
  EXPECT_GE(hints, 1);
  RECT r{};
  GetWindowRect(app()->HintWindow()->Handle(), &r);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_GT(r.top, cursor.y) << "below the pointer";

  // Hiding destroys the hint's window while the object stays, so the handle is what tells.
  ASSERT_TRUE(loopUntil([&] { return !app()->HintWindow()->HandleAllocated(); })) << "hidden after the pause";
  Pump(400);
  EXPECT_EQ(THintProbe::Shown.size(), 1u) << "not again while the mouse stays on the control";

  // A click cancels a shown hint at once.
  MoveTo(At(200, 200));
  // Leaving the control empties Hint; after that, coming back can show the hint anew.
  loopUntil([&] { return app()->Hint().empty(); });
  EXPECT_EQ(app()->Hint(), "");
  MoveTo(At(60, 60));
  ASSERT_TRUE(loopUntil([&] { return app()->HintWindow()->HandleAllocated(); }));
  MouseButton(true, true);
  MouseButton(true, false);
  EXPECT_TRUE(loopUntil([&] { return !app()->HintWindow()->HandleAllocated(); }));
}

}  // namespace
