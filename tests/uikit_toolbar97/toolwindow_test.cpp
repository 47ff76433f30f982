// The tool window: docking and floating on a stand-by form, its events, the
// visibility and activation of a floating window, frames, captions, loading.
#include <gtest/gtest.h>

#include "docking.h"

using namespace tb97test;

namespace {

// Adds nothing to AppTest: the separate name only groups these tests, which take app() and the
// window helpers from the base and the shared header.
class ToolWindowTest : public AppTest {};

// Shows a window of another thread in front for a while.
DWORD WINAPI OtherThreadTakesTheActivation(LPVOID P) {
  // The caller passes the address of one of its own local variables, so it has to wait for this
  // thread to end before that variable goes out of scope.
  auto* out = static_cast<HWND*>(P);
  // A window belongs to the thread that creates it. Because this one is not made on the test's
  // thread, activating it takes the activation away from the test's thread, whose
  // GetActiveWindow() then gives null.
  HWND w = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  *out = w;
  SetForegroundWindow(w);
  MSG msg;
  // The loop lasts 800 ms, longer than the 700 ms the test waits for the bar to hide. The
  // difference is unsigned, so it stays right when the tick count wraps: a start of 0xFFFFFFF0 and
  // a count of 0x10 give 32.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 800) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  // Only the thread that created a window can destroy it, so this has to happen here and not in
  // the test.
  DestroyWindow(w);
  return 0;
}

// The allocation is asked first, so Handle() is called only when there is a window to ask about.
// IsWindowVisible also looks at the parent windows, so a control in a hidden parent counts as not
// shown.
bool WindowShown(TWinControl* Control) {
  return Control->HandleAllocated() && IsWindowVisible(Control->Handle());
}

}  // namespace

// Takes one bar from docked to floating, to another dock and back to floating. At each stop it
// compares the parent, the stand-by form and the global list of floating windows, which have to
// change together.
TEST_F(ToolWindowTest, FloatingUsesAStandByFormThatGoesWhenDocked) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20, 20});
  EXPECT_TRUE(bar->IsDocked());
  EXPECT_EQ(bar->DockedTo(), d.top);
  EXPECT_EQ(bar->StandbyForm(), nullptr);
  EXPECT_EQ(FloatingWindowCount(), 0);

  // The position is set while the bar is still docked, so its floating window comes up at 300, 350
  // at once. The last lines rely on the same stored position after a second docking.
  bar->SetFloatPosition(TPoint{300, 350});
  bar->SetDockedTo(nullptr);
  TFloatingWindowParent* standby = bar->StandbyForm();
  ASSERT_NE(standby, nullptr);
  EXPECT_EQ(bar->Parent(), standby);
  EXPECT_EQ(standby->OwnerForm(), d.form);
  EXPECT_FALSE(bar->IsDocked());
  EXPECT_EQ(bar->DockedTo(), nullptr);
  ASSERT_EQ(FloatingWindowCount(), 1);
  EXPECT_EQ(FloatingWindows(0), bar);
  HWND wnd = bar->Handle();
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & WS_POPUP);
  EXPECT_EQ(GetWindow(wnd, GW_OWNER), d.form->Handle()) << "owned by the real form once shown";
  EXPECT_TRUE(PumpUntil([&] { return WindowShown(bar); }));
  const TRect r = ScreenRect(bar);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 350);
  // The client holds the blocks with margins 4, 4 and 2, 1.
  EXPECT_EQ(bar->ClientWidth(), 4 + 40 + 4);
  // The two blocks of 20 give 4 + 40 + 4 = 48 across, and the block height of 22 gives 2 + 22 + 1
  // = 25 down. The dock they left holds no bar and shrinks to a height of 1.
  EXPECT_EQ(bar->ClientHeight(), 2 + 22 + 1);
  EXPECT_EQ(d.top->BarCount(), 0);
  EXPECT_EQ(d.top->Height(), 1);

  bar->SetDockedTo(d.bottom);
  EXPECT_EQ(bar->StandbyForm(), nullptr) << "docking frees the stand-by form";
  EXPECT_EQ(FloatingWindowCount(), 0);
  EXPECT_EQ(GetParent(bar->Handle()), d.bottom->Handle());
  bar->SetDockedTo(nullptr);
  EXPECT_NE(bar->StandbyForm(), nullptr) << "floating again makes a new one";
  EXPECT_EQ(ScreenRect(bar).left, 300) << "back where it floated";
}

// Each handler adds a word to one log, so a single comparison checks both which events fire and
// their order.
TEST_F(ToolWindowTest, ReparentingFiresItsEventsInOrder) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, nullptr, {20});
  std::vector<std::string> log;
  bar->OnDockChanging = [&](TObject*) { log.push_back("changing"); };
  bar->OnRecreating = [&](TObject*) { log.push_back("recreating"); };
  bar->OnMove = [&](TObject*) { log.push_back("move"); };
  bar->OnRecreated = [&](TObject*) { log.push_back("recreated"); };
  bar->OnDockChanged = [&](TObject*) { log.push_back("changed"); };
  bar->SetParent(d.top);
  // The bar had no parent before, hence no window to give up, and "recreating" is absent. The move
  // from one dock to another below has such a window and fires all five events.
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "move", "recreated", "changed"}));
  log.clear();
  bar->SetParent(d.left);
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "recreating", "move", "recreated", "changed"}));
  log.clear();
  bar->SetParent(d.left);
  EXPECT_TRUE(log.empty()) << "the same parent changes nothing";
}

// Refused parents must raise an exception and leave the control where it was. The texts are
// compared as well, since one names the control and the others name the classes allowed.
TEST_F(ToolWindowTest, ParentsAreGuarded) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20});
  // A plain control on the form is neither a dock nor the form itself, so it stands for every
  // parent that a tool window and a separator have to refuse.
  auto* panel = new TCustomControl(d.form);
  panel->SetParent(d.form);
  try {
    bar->SetParent(panel);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "A tool window can only be placed on a TDock97 or directly on the form");
  }
  EXPECT_EQ(bar->Parent(), d.top);
  EXPECT_TRUE(bar->IsDocked());

  // Made without a dock, this bar has no parent from which a form to float on could be found, so
  // floating it fails. It is named because the message quotes the control's name.
  auto* orphan = MakeToolbar(d.form, nullptr, {20});
  orphan->SetName("Orphan");
  try {
    orphan->SetDockedTo(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Control 'Orphan' has no parent window");
  }

  auto* sep = new TToolbarSep97(d.form);
  try {
    sep->SetParent(panel);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "TToolbarSep97 can only be placed on a TToolbar97");
  }
  EXPECT_EQ(sep->Parent(), nullptr);
}

TEST_F(ToolWindowTest, DockedFramesHoldTheDragHandle) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {30});
  // The docked width is the client's 30, plus 4 for the edges, plus 9 for the handle: 43. Without
  // the handle it is 34, while the client keeps its 30 in both cases.
  EXPECT_EQ(bar->Width(), 30 + 4 + 9);
  EXPECT_EQ(bar->ClientWidth(), 30);
  EXPECT_EQ(bar->ClientHeight(), 22);
  bar->SetDragHandle(false);
  // The width is read only after the bar has been arranged again, so that the changed handle
  // setting is part of the measured frame.
  bar->RearrangeBar();
  EXPECT_EQ(bar->Width(), 30 + 4);
  bar->SetDragHandle(true);
  d.top->SetAllowDrag(false);
  bar->RearrangeBar();
  EXPECT_EQ(bar->Width(), 30 + 4) << "no handle where bars cannot be dragged";
  d.top->SetAllowDrag(true);
  bar->RearrangeBar();
  EXPECT_EQ(bar->Width(), 43);

  // The frame: a raised edge, and the two grip lines of the handle.
  Pump(50);
  HWND wnd = bar->Handle();
  // Row 10 lies well inside the bar's height of 22 + 4 = 26, so the top and bottom edges do not
  // disturb the samples. The right edge is at x = 42, the last pixel of a width of 43.
  EXPECT_EQ(WindowPixel(wnd, 0, 10), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(WindowPixel(wnd, bar->Width() - 1, 10), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(WindowPixel(wnd, 4, 10), Sys(COLOR_BTNHIGHLIGHT)) << "grip line";
  EXPECT_EQ(WindowPixel(wnd, 6, 10), Sys(COLOR_BTNSHADOW)) << "grip line";
  // Columns 3 and 10 lie on either side of the grip lines at 4 and 6. Plain face colour there
  // shows that the lines are thin and have not spread over the handle.
  EXPECT_EQ(WindowPixel(wnd, 3, 10), Sys(COLOR_BTNFACE));
  EXPECT_EQ(WindowPixel(wnd, 10, 10), Sys(COLOR_BTNFACE));

  // In a vertical dock the handle is at the top.
  bar->SetParent(d.left);
  // The 9 pixels of the handle now add to the height, 22 + 4 + 9 = 35, and no longer to the width,
  // 30 + 4 = 34.
  EXPECT_EQ(bar->Height(), 22 + 4 + 9);
  EXPECT_EQ(bar->Width(), 30 + 4);
}

// The side that grows depends on the dock: the height in the left dock, the width in the top one.
// Both bars hold a block of only 20, so the size cannot come from their contents.
TEST_F(ToolWindowTest, AFullSizeBarFillsItsDock) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.left, {20});
  bar->SetFullSize(true);
  EXPECT_EQ(bar->Height(), d.left->ClientHeight());
  auto* top = MakeToolbar(d.form, d.top, {20});
  top->SetFullSize(true);
  EXPECT_EQ(top->Width(), d.top->ClientWidth());
}

TEST_F(ToolWindowTest, AFloatingBarFollowsItsFormAndTheApplication) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20});
  bar->SetFloatPosition(TPoint{600, 100});
  bar->SetDockedTo(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return WindowShown(bar); }));

  d.form->Hide();
  EXPECT_TRUE(PumpUntil([&] { return !WindowShown(bar); })) << "hidden with its form";
  d.form->Show();
  // The form is activated by hand after it is shown, so that the application counts as active
  // while the bar is awaited.
  SetActiveWindow(d.form->Handle());
  EXPECT_TRUE(PumpUntil([&] { return WindowShown(bar); })) << "back with its form";

  // The application loses the activation (another thread's window takes it).
  HWND other = nullptr;
  HANDLE thread = CreateThread(nullptr, 0, &OtherThreadTakesTheActivation, &other, 0, nullptr);
  // The wait of 700 ms ends before the other thread gives up its window after 800 ms, so a bar
  // that hides in time is seen hidden.
  const bool hidden = PumpUntil([&] { return !WindowShown(bar); }, 700);
  // Read while the other window may still be up, before the wait for the thread below. Windows can
  // refuse a change of the foreground window; the activation then stays here, and the check on
  // hiding is left out.
  const bool inactive = GetActiveWindow() == nullptr;
  // The thread writes to the local variable whose address it was given, so the test stays here
  // until it ends, for at most five seconds.
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  if (inactive) {
    EXPECT_TRUE(hidden) << "an inactive application hides its floating bars";
  }
  SetForegroundWindow(d.form->Handle());
  SetActiveWindow(d.form->Handle());
  EXPECT_TRUE(PumpUntil([&] { return WindowShown(bar); })) << "back when the application is active again";
}

TEST_F(ToolWindowTest, WithoutHideWhenInactiveTheCaptionDims) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20});
  // Set before the bar floats. The bar then stays on screen when the application is inactive, and
  // its dimmed caption is the only sign of that state.
  bar->SetHideWhenInactive(false);
  bar->SetFloatPosition(TPoint{600, 100});
  bar->SetDockedTo(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return WindowShown(bar); }));
  EXPECT_FALSE(bar->DimmedCaption());
  SetActiveWindow(nullptr);
  // The message is sent by hand, so the form learns of the change even when Windows sends none, as
  // for a change within one application. The check still asks for the real state, because the
  // dimming may depend on it.
  SendMessageA(d.form->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  Pump(50);
  if (GetActiveWindow() == nullptr) {
    EXPECT_TRUE(WindowShown(bar)) << "stays";
    EXPECT_TRUE(bar->DimmedCaption());
  }
  SetActiveWindow(d.form->Handle());
  SendMessageA(d.form->Handle(), WM_ACTIVATEAPP, TRUE, 0);
  Pump(50);
  EXPECT_FALSE(bar->DimmedCaption());
}

TEST_F(ToolWindowTest, AFloatingBarNeverKeepsTheActivation) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20, 20});
  bar->SetFloatPosition(TPoint{650, 150});
  bar->SetDockedTo(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return WindowShown(bar); }));
  // Another form takes the activation first. Without it the bar's own form would be active
  // already, and the click could not show that it activates that form.
  auto* other = ShownForm(app(), 120, 560, 200, 100);
  ASSERT_EQ(GetActiveWindow(), other->Handle());

  // A click on the bar activates its form, not the bar.
  const TPoint inside = bar->ClientToScreen(TPoint{10, 10});
  // The click lands wherever the cursor is, so the mouse has to be moved over the bar's client
  // area first.
  MoveMouse(inside.x, inside.y);
  Click();
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == d.form->Handle(); }));
  EXPECT_NE(GetActiveWindow(), bar->Handle());

  // Activated from elsewhere, it hands the activation to its form.
  SetActiveWindow(other->Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == other->Handle(); }));
  // The bar hands the activation on because the window active before was a foreign form. A few
  // lines below the window before is the bar's own form, and the same call leaves the bar active.
  SetActiveWindow(bar->Handle());
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == d.form->Handle(); }));
  // From its own form (Alt+F6 walks to it) it may keep it.
  SetActiveWindow(bar->Handle());
  Pump(50);
  EXPECT_EQ(GetActiveWindow(), bar->Handle());
  SetActiveWindow(d.form->Handle());

  // Closing it closes the form.
  bool closed = false;
  // The handler answers caNone, so the form stays open and the rest of the test can go on. The
  // flag proves that WM_CLOSE sent to the bar reached the form.
  d.form->OnClose = [&](TObject*, TCloseAction& Action) {
    closed = true;
    Action = caNone;
  };
  SendMessageA(bar->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(bar->Visible());
  // Taken off again because it writes to a local variable of this test, which would be gone when
  // the form is closed later.
  d.form->OnClose = nullptr;

  // Escape on the stand-by form focuses the real one.
  SetActiveWindow(other->Handle());
  PumpUntil([&] { return GetActiveWindow() == other->Handle(); }, 500);
  // A result of 1 means that the key was handled. Another form is made active first, so the change
  // to the real form is visible.
  EXPECT_EQ(bar->StandbyForm()->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == d.form->Handle(); }));
}

TEST_F(ToolWindowTest, AFloatingBarSurvivesTheDestructionOfItsFormsWindow) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20});
  bar->SetFloatPosition(TPoint{600, 100});
  bar->SetDockedTo(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return WindowShown(bar); }));
  // The raw handle is kept because the bar object is freed further down, while the window still
  // has to be asked about after that.
  HWND wnd = bar->Handle();
  ASSERT_EQ(GetWindow(wnd, GW_OWNER), d.form->Handle());
  // Windows destroys owned windows together with their owner. The bar's window can only survive if
  // it is given another owner before the form's window goes, and the next lines find the stand-by
  // form in that role.
  d.form->DestroyHandle();
  EXPECT_TRUE(IsWindow(wnd)) << "handed back to its stand-by form";
  EXPECT_EQ(GetWindow(wnd, GW_OWNER), bar->StandbyForm()->Handle());
  // Freeing the form takes the bar (which it owns) with it.
  delete d.form;
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_EQ(FloatingWindowCount(), 0);
}

TEST_F(ToolWindowTest, ABarOwnedElsewhereLeavesItsFreedForm) {
  DockForm d = MakeDockForm(app());
  // The application owns this bar, not the form. Freeing the form must therefore detach the bar
  // and free the stand-by form, but not the bar itself, which the test deletes at the end.
  auto* bar = MakeToolbar(app(), d.top, {20});
  bar->SetDockedTo(nullptr);
  ASSERT_NE(bar->StandbyForm(), nullptr);
  delete d.form;
  EXPECT_EQ(bar->Parent(), nullptr);
  EXPECT_EQ(bar->StandbyForm(), nullptr);
  EXPECT_EQ(FloatingWindowCount(), 0);
  delete bar;
}

TEST_F(ToolWindowTest, AFloatingBarLoadedFromItsFormComesOnScreen) {
  auto* form = new TForm(app());
  TToolbar97* bar = nullptr;
  {
    // While the reader is alive the form counts as being loaded, so the bounds set below are taken
    // as streamed values. They are turned into a screen position when Finish ends the loading.
    TReader reader(form);
    form->SetBounds(100, 100, 400, 300);
    bar = new TToolbar97(form);
    bar->SetParent(form);
    // A design position far right: it must be pulled into the work area.
    bar->SetBounds(900, 10, 80, 40);
    auto* block = new TBlock(form, 20, 22);
    block->SetParent(bar);
    reader.Finish();
  }
  const TPoint origin = form->ClientOrigin();
  const TRect work = WorkAreaRect();
  EXPECT_EQ(bar->Top(), origin.y + 10) << "design position translated to the screen";
  EXPECT_LE(bar->Left() + bar->Width(), work.right) << "pulled into the work area";
  // The client is fitted to the block, 4 + 20 + 4 = 28, whatever width was set during loading.
  EXPECT_EQ(bar->ClientWidth(), 4 + 20 + 4);

  // Saved at run time: the position is the screen's already.
  auto* form2 = new TForm(app());
  TToolbar97* bar2 = nullptr;
  {
    TReader reader(form2);
    bar2 = new TToolbar97(form2);
    // The flag decides how the stored position is read: with it 200, 210 are screen coordinates
    // and stay as they are, without it the origin of the form's client area would be added.
    bar2->SetSavedAtRunTime(true);
    bar2->SetParent(form2);
    bar2->SetBounds(200, 210, 80, 40);
    reader.Finish();
  }
  EXPECT_EQ(bar2->Left(), 200);
  EXPECT_EQ(bar2->Top(), 210);
}

TEST_F(ToolWindowTest, AFloatingBarStreamedByTheProgramKeepsItsScreenPosition) {
  auto* form = new TForm(app());
  form->SetBounds(100, 100, 400, 300);
  form->Show();
  auto* bar = new TToolbar97(form);
  bar->SetParent(form);
  bar->SetBounds(200, 210, 80, 40);
  TMemoryStream stored;
  stored.WriteComponent(bar);

  // Read back into a bar that floats on another form.
  auto* form2 = new TForm(app());
  form2->SetBounds(300, 150, 400, 300);
  form2->Show();
  auto* copy = new TToolbar97(form2);
  copy->SetParent(form2);
  // Writing leaves the stream at its end, so it has to be wound back before the component can be
  // read.
  stored.SetPosition(0);
  stored.ReadComponent(copy);
  EXPECT_TRUE(copy->SavedAtRunTime());
  EXPECT_EQ(copy->Left(), 200);
  EXPECT_EQ(copy->Top(), 210);

  // Stored by the designer: no flag, so the position is the form's.
  SetDesigning(bar);
  TMemoryStream designed;
  designed.WriteComponent(bar);
  auto* copy2 = new TToolbar97(form2);
  copy2->SetParent(form2);
  designed.SetPosition(0);
  designed.ReadComponent(copy2);
  EXPECT_FALSE(copy2->SavedAtRunTime());
  // Only the top is compared with the form's origin: 210 within the client area becomes 210 below
  // that origin on the screen, although the bar was stored from the same bounds as before.
  EXPECT_EQ(copy2->Top(), form2->ClientOrigin().y + 210);
}

TEST_F(ToolWindowTest, MovingADockedBarInTheDesignerSetsRowAndPosition) {
  DockForm d = MakeDockForm(app());
  auto* a = MakeToolbar(d.form, d.top, {40});
  auto* b = MakeToolbar(d.form, d.top, {40});
  ASSERT_EQ(b->DockRow(), 0);
  SetDesigning(b);
  // Dropped with its middle in the second row's place, at x 120.
  b->SetBounds(120, 30, b->Width(), b->Height());
  EXPECT_EQ(b->DockRow(), 1);
  EXPECT_EQ(b->DockPos(), 120);
  EXPECT_EQ(b->Left(), 120);
  EXPECT_EQ(b->Top(), 26);
  EXPECT_EQ(a->DockRow(), 0);
}

TEST_F(ToolWindowTest, ALongCaptionIsCutWithDots) {
  HDC dc = GetDC(nullptr);
  const std::string caption = "A rather long toolbar caption";
  SIZE full{};
  GetTextExtentPoint32A(dc, caption.c_str(), int(caption.size()), &full);
  // A width equal to the full text is enough: the caption is only cut when it is wider than the
  // room.
  EXPECT_EQ(FitCaption(dc, caption, full.cx), caption);
  const std::string cut = FitCaption(dc, caption, full.cx / 2);
  // This also guards the lines below, where a size under 3 would make the unsigned subtraction
  // wrap.
  ASSERT_GT(cut.size(), 4u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  // What stands before the dots must be an unchanged beginning of the caption, so characters are
  // dropped from the end only.
  EXPECT_EQ(caption.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0) << cut;
  SIZE size{};
  GetTextExtentPoint32A(dc, cut.c_str(), int(cut.size()), &size);
  EXPECT_LE(size.cx, full.cx / 2);
  EXPECT_EQ(FitCaption(dc, caption, 1), "A...") << "never fewer than one character";
  ReleaseDC(nullptr, dc);
}

TEST_F(ToolWindowTest, TheFloatingCaptionIsPaintedOnOldSystemsToo) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20, 20});
  bar->SetCaption("A caption far too long for the bar");
  bar->SetFloatPosition(TPoint{600, 300});
  bar->SetDockedTo(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return WindowShown(bar); }));
  const TPoint f = FloatFrameSize(true);
  TRect caption{};
  bar->CaptionRect(true, true, caption);
  EXPECT_EQ(caption.left, f.x);
  EXPECT_EQ(caption.top, f.y);
  // The caption's rectangle is one pixel lower than the caption's height. The close button is a
  // square on the same measure, and its right side ends where the client area ends.
  EXPECT_EQ(RectHeight(caption), FloatCaptionHeight() - 1);
  TRect close{};
  bar->CloseButtonRect(true, close);
  EXPECT_EQ(close.right, f.x + bar->ClientWidth());
  EXPECT_EQ(RectWidth(close), FloatCaptionHeight() - 1);
  EXPECT_EQ(bar->Height(), bar->ClientHeight() + 2 * f.y + FloatCaptionHeight());

  // The override is global. It is set to 0 for the old style of caption and to -1 at the end, so
  // that the tests that follow do not run with it.
  OverrideNewStyleWindows(0);
  const int oldCaption = FloatCaptionHeight();
  EXPECT_EQ(oldCaption, GetSystemMetrics(SM_CYCAPTION) - 1);
  // The size of the frame depends on the caption's height, which has just changed, so the window
  // is made anew and arranged before the caption is measured again.
  bar->RecreateWnd();
  bar->RearrangeBar();
  Pump(50);
  // Filled with the caption colour (the text in its own colour).
  bar->CaptionRect(true, true, caption);
  EXPECT_EQ(WindowPixel(bar->Handle(), caption.left, caption.top + 1), Sys(COLOR_ACTIVECAPTION));
  OverrideNewStyleWindows(-1);
}
