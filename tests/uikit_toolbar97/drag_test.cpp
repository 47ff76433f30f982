// Dragging bars between docks and the floating state with the mouse, the
// docks' catch zones, double clicks, the close button and sizing.
#include <gtest/gtest.h>

#include "docking.h"
#include "pixels.h"
#include "pump.h"

using namespace tb97test;

namespace {

class DragTest : public AppTest {};

// A point of a docked bar's drag handle, on the screen (the handle's grip
// lines are at x 4 to 10 of the window).
POINT Handle(TWinControl* Bar, int Y = 10) {
  const TRect r = ScreenRect(Bar);
  return POINT{r.left + 5, r.top + Y};
}

// A point of a floating bar's caption.
POINT CaptionPoint(TCustomToolWindow97* Bar) {
  TRect caption{};
  Bar->CaptionRect(true, true, caption);
  const TRect r = ScreenRect(Bar);
  return POINT{r.left + caption.left + 6, r.top + caption.top + 3};
}

// A tool window that keeps its client size and has a minimum one.
class TSizedToolWindow : public TCustomToolWindow97 {
  ORVO_CLASS(TSizedToolWindow, TCustomToolWindow97)
  using TCustomToolWindow97::TCustomToolWindow97;
  void GetMinimumClientSize(int& MinWidth, int& MinHeight) override {
    MinWidth = 60;
    MinHeight = 40;
  }
  void GetBarThickness(int& Thickness, int) override { Thickness = 30; }
  void LayoutChildControls(bool, int, TDock97*, TPoint& ClientSize) override {
    ClientSize = TPoint{ClientWidth(), ClientHeight()};
    if (ClientSize.x == 0) ClientSize = TPoint{100, 60};
  }
};

}  // namespace

ORVO_CLASS_INFO(TSizedToolWindow)

TEST_F(DragTest, ABarIsDraggedFromDockToDock) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  std::vector<std::string> log;
  bar->OnDockChanging = [&](TObject*) { log.push_back("changing"); };
  bar->OnDockChanged = [&](TObject*) { log.push_back("changed"); };
  const POINT from = Handle(bar);
  // Into the bottom dock (empty: a line at the bottom of the form).
  const TPoint bottom = d.bottom->ClientToScreen(TPoint{60, 0});
  InputScript().Move(from.x, from.y).Down().Glide(bottom.x, bottom.y - 5, 8).Up().Run();
  EXPECT_EQ(bar->DockedTo(), d.bottom);
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "changed"}));
  EXPECT_EQ(d.top->Height(), 1);
  EXPECT_EQ(d.bottom->ClientHeight(), 26);

  // Into the left dock: a column.
  const POINT again = Handle(bar);
  const TPoint left = d.left->ClientToScreen(TPoint{0, 40});
  // (An empty vertical dock catches from 32 pixels left of its line to just
  // right of it, shared by where the bar was grabbed.)
  InputScript().Move(again.x, again.y).Down().Glide(left.x, left.y, 8).Up().Run();
  EXPECT_EQ(bar->DockedTo(), d.left);
  EXPECT_EQ(bar->Width(), 30 + 4);
  EXPECT_EQ(bar->Height(), 44 + 4 + 9);
}

TEST_F(DragTest, DraggedIntoTheOpenTheBarFloatsWhereItsOutlineWas) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  const POINT from = Handle(bar);
  const TRect before = ScreenRect(bar);
  const POINT grab{from.x - before.left, from.y - before.top};
  const POINT to{700, 450};
  InputScript().Move(from.x, from.y).Down().Glide(to.x, to.y, 8).Up().Run();
  ASSERT_FALSE(bar->IsDocked());
  ASSERT_NE(bar->StandbyForm(), nullptr);
  // The grab point keeps its relative place in the floating outline.
  TPoint floating{0, 0};
  bar->LayoutChildControls(false, 0, nullptr, floating);
  AddFloatNCSize(floating, true);
  const int x = to.x - MulDiv(floating.x - 1, grab.x, before.right - before.left - 1);
  const int y = to.y - MulDiv(floating.y - 1, grab.y, before.bottom - before.top - 1);
  const TRect r = ScreenRect(bar);
  EXPECT_EQ(r.left, x);
  EXPECT_EQ(r.top, y);
  EXPECT_EQ(bar->FloatPosition().x, x);
  EXPECT_TRUE(IsWindowVisible(bar->Handle()));

  // Dragged by its caption back into the top dock.
  const POINT caption = CaptionPoint(bar);
  const TPoint top = d.top->ClientToScreen(TPoint{100, 0});
  InputScript().Move(caption.x, caption.y).Down().Glide(top.x, top.y + 3, 8).Up().Run();
  EXPECT_EQ(bar->DockedTo(), d.top);
  EXPECT_EQ(bar->StandbyForm(), nullptr);
}

TEST_F(DragTest, CtrlKeepsTheBarFromDocking) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  const POINT from = Handle(bar);
  const TPoint bottom = d.bottom->ClientToScreen(TPoint{60, 0});
  // Pressed before the drag.
  InputScript()
      .Move(from.x, from.y)
      .KeyDown(VK_CONTROL)
      .Down()
      .Glide(bottom.x, bottom.y - 5, 8)
      .Up()
      .KeyUp(VK_CONTROL)
      .Run();
  EXPECT_FALSE(bar->IsDocked()) << "floats over a dock";
  // Pressed during the drag, released again over the dock: docks.
  const POINT caption = CaptionPoint(bar);
  InputScript()
      .Move(caption.x, caption.y)
      .Down()
      .Glide(bottom.x, bottom.y - 5, 6)
      .KeyDown(VK_CONTROL)
      .Glide(bottom.x + 10, bottom.y - 5, 2)
      .KeyUp(VK_CONTROL)
      .Glide(bottom.x + 20, bottom.y - 5, 2)
      .Up()
      .Run();
  EXPECT_EQ(bar->DockedTo(), d.bottom);
}

TEST_F(DragTest, EscapeOrASecondPressCancelsTheDrag) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  int events = 0;
  bar->OnDockChanging = [&](TObject*) { ++events; };
  bar->OnMove = [&](TObject*) { ++events; };
  const TRect before = ScreenRect(bar);
  const POINT from = Handle(bar);
  InputScript().Move(from.x, from.y).Down().Glide(600, 500, 6).KeyDown(VK_ESCAPE).KeyUp(VK_ESCAPE).Up().Run();
  EXPECT_EQ(bar->DockedTo(), d.top);
  EXPECT_EQ(ScreenRect(bar).left, before.left);
  // A right press is swallowed; a second left press cancels.
  InputScript()
      .Move(from.x, from.y)
      .Down()
      .Glide(600, 500, 6)
      .Down(false)
      .Up(false)
      .Up()
      .Run();
  // The first release ended the drag at (600, 500): it floats.
  EXPECT_FALSE(bar->IsDocked());
  events = 0;
  const TRect floating = ScreenRect(bar);
  const POINT caption = CaptionPoint(bar);
  // A second left press during the drag ends it as a cancel.
  InputScript().Move(caption.x, caption.y).Down().Glide(300, 300, 6).Down().Up().Up().Run();
  EXPECT_EQ(ScreenRect(bar).left, floating.left);
  EXPECT_EQ(ScreenRect(bar).top, floating.top);
  EXPECT_EQ(events, 0);
}

TEST_F(DragTest, ARefusingDockLetsTheBarFloat) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  int asked = 0;
  d.bottom->OnRequestDock = [&](TObject*, TCustomToolWindow97* Bar, bool& Accept) {
    EXPECT_EQ(Bar, bar);
    ++asked;
    Accept = false;
  };
  const POINT from = Handle(bar);
  const TPoint bottom = d.bottom->ClientToScreen(TPoint{60, 0});
  InputScript().Move(from.x, from.y).Down().Glide(bottom.x, bottom.y - 5, 8).Up().Run();
  EXPECT_GT(asked, 0);
  EXPECT_FALSE(bar->IsDocked());
  // A bar that may not dock on the left is not caught there.
  bar->SetDockableTo({dpTop, dpRight});
  const POINT caption = CaptionPoint(bar);
  const TPoint left = d.left->ClientToScreen(TPoint{0, 60});
  InputScript().Move(caption.x, caption.y).Down().Glide(left.x + 2, left.y, 8).Up().Run();
  EXPECT_FALSE(bar->IsDocked());
}

TEST_F(DragTest, TheCatchZoneReachesPastTheDocksEnds) {
  DockForm d = MakeDockForm(app(), 200, 100, 500, 400);
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  auto* anchor = MakeToolbar(d.form, d.top, {30});  // keeps the row when the bar leaves
  (void)anchor;
  const TRect r = ScreenRect(bar);
  const POINT grab{5, 10};
  const int a = MulDiv(32, grab.x, r.right - r.left - 1);
  const int c = MulDiv(20, grab.y, r.bottom - r.top - 1);
  const TPoint dock = d.top->ClientToScreen(TPoint{0, 0});
  const int y = dock.y + 10;
  ASSERT_GT(c, 0);
  // Just inside the zone left of the dock's start: docks.
  InputScript().Move(r.left + grab.x, r.top + grab.y).Down().Glide(dock.x - 32 + a, y, 6).Up().Run();
  EXPECT_EQ(bar->DockedTo(), d.top);
  // One pixel further: floats.
  const POINT again = Handle(bar);
  InputScript().Move(again.x, again.y).Down().Glide(dock.x - 33 + a, y, 6).Up().Run();
  EXPECT_FALSE(bar->IsDocked());
}

TEST_F(DragTest, DroppedAtARowBoundaryTheBarOpensARow) {
  DockForm d = MakeDockForm(app());
  auto* first = MakeToolbar(d.form, d.top, {30});
  auto* second = MakeToolbar(d.form, nullptr, {30});
  second->SetDockRow(1);
  second->SetParent(d.top);
  auto* bar = MakeToolbar(d.form, nullptr, {30, 30});
  bar->SetFloatPosition(TPoint{600, 400});
  bar->SetDockedTo(d.bottom);
  ASSERT_EQ(second->DockRow(), 1);

  // The outline is as high as a top row (26) and grabbed 10 down: its
  // middle is the cursor + 3. A middle at 26 (the boundary) opens row 1.
  const POINT from = Handle(bar);
  const TPoint target = d.top->ClientToScreen(TPoint{200, 23});
  InputScript().Move(from.x, from.y).Down().Glide(target.x, target.y, 8).Up().Run();
  ASSERT_EQ(bar->DockedTo(), d.top);
  EXPECT_EQ(first->DockRow(), 0);
  EXPECT_EQ(bar->DockRow(), 1);
  EXPECT_EQ(second->DockRow(), 2);
  EXPECT_EQ(bar->Top(), 26);

  // A full-size bar dropped onto an occupied row gets its own row after it.
  auto* full = MakeToolbar(d.form, nullptr, {30});
  full->SetFullSize(true);
  full->SetDockedTo(d.bottom);
  const POINT handle = Handle(full);
  const TPoint onFirst = d.top->ClientToScreen(TPoint{300, 3});
  InputScript().Move(handle.x, handle.y).Down().Glide(onFirst.x, onFirst.y, 8).Up().Run();
  ASSERT_EQ(full->DockedTo(), d.top);
  EXPECT_EQ(first->DockRow(), 0);
  EXPECT_EQ(full->DockRow(), 1);
  EXPECT_EQ(full->Width(), d.top->ClientWidth());
  EXPECT_EQ(bar->DockRow(), 2);
}

TEST_F(DragTest, AFloatingOutlineStaysReachable) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, nullptr, {30, 30});
  bar->SetFloatPosition(TPoint{500, 300});
  bar->SetParent(d.form);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(bar->Handle()) != 0; }));
  const TRect work = WorkAreaRect();
  const TPoint f = FloatFrameSize(true);
  POINT caption = CaptionPoint(bar);
  InputScript().Move(caption.x, caption.y).Down().Glide(work.right - 1, work.bottom - 1, 8).Up().Run();
  EXPECT_LE(bar->Left(), work.right - f.x - 4);
  EXPECT_LE(bar->Top(), work.bottom - f.y - 4);
  caption = CaptionPoint(bar);
  InputScript().Move(caption.x, caption.y).Down().Glide(400, work.top, 8).Up().Run();
  EXPECT_GE(bar->Top(), work.top + 4 - f.y - FloatCaptionHeight()) << "some of the caption stays below the top";
}

TEST_F(DragTest, DoubleClicksFloatAndDock) {
  DockForm d = MakeDockForm(app());
  auto* other = MakeToolbar(d.form, d.top, {40});
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  bar->SetDefaultDock(d.top);
  bar->SetFloatPosition(TPoint{620, 420});
  const POINT handle = Handle(bar);
  InputScript().Move(handle.x, handle.y).Down().Up().Down().Up().Run();
  ASSERT_FALSE(bar->IsDocked()) << "a double click on the handle floats the bar";
  EXPECT_EQ(ScreenRect(bar).left, 620) << "at its last floating place";
  EXPECT_EQ(ScreenRect(bar).top, 420);
  const POINT caption = CaptionPoint(bar);
  InputScript().Move(caption.x, caption.y).Down().Up().Down().Up().Run();
  ASSERT_EQ(bar->DockedTo(), d.top) << "a double click on the caption docks it";
  EXPECT_EQ(bar->DockRow(), 0);
  EXPECT_EQ(bar->Left(), 0) << "first in the first row";
  EXPECT_GE(other->Left(), bar->Width());
}

TEST_F(DragTest, TheCloseButtonClosesOnlyWhenReleasedOverIt) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, nullptr, {30, 30});
  bar->SetFloatPosition(TPoint{500, 300});
  bar->SetParent(d.form);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(bar->Handle()) != 0; }));
  int closes = 0;
  bar->OnClose = [&](TObject*) { ++closes; };
  TRect b{};
  bar->CloseButtonRect(true, b);
  const TRect r = ScreenRect(bar);
  const POINT close{r.left + (b.left + b.right) / 2, r.top + (b.top + b.bottom) / 2};
  InputScript().Move(close.x, close.y).Down().Glide(close.x - 40, close.y + 30, 4).Up().Run();
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(closes, 0);
  InputScript()
      .Wait(GetDoubleClickTime() + 50)  // not a double click
      .Move(close.x, close.y)
      .Down()
      .Glide(close.x - 40, close.y + 30, 4)
      .Glide(close.x, close.y, 4)
      .KeyDown(VK_ESCAPE)
      .KeyUp(VK_ESCAPE)
      .Up()
      .Run();
  EXPECT_FALSE(bar->Visible()) << "Escape does not cancel; back over the button the release closes";
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(IsWindowVisible(bar->Handle()));
}

TEST_F(DragTest, SizingStopsAtTheMinimumSize) {
  DockForm d = MakeDockForm(app());
  auto* win = new TSizedToolWindow(d.form);
  win->SetFloatPosition(TPoint{400, 300});
  win->SetParent(d.form);
  win->SetBounds(400, 300, 200, 150);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(win->Handle()) != 0; }));
  const TRect before = ScreenRect(win);
  const TPoint f = FloatFrameSize(true);
  // The left edge dragged far right: the right edge stays.
  const POINT edge{before.left + 1, (before.top + before.bottom) / 2};
  InputScript().Move(edge.x, edge.y).Down().Glide(before.right + 50, edge.y, 8).Up().Run();
  const TRect after = ScreenRect(win);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.right - after.left, 60 + 2 * f.x);
  EXPECT_EQ(win->ClientWidth(), 60);
  // A corner grows both ways.
  const POINT corner{after.right - 1, after.bottom - 1};
  InputScript().Move(corner.x, corner.y).Down().Glide(corner.x + 30, corner.y + 20, 6).Up().Run();
  const TRect grown = ScreenRect(win);
  EXPECT_EQ(grown.right, after.right + 30);
  EXPECT_EQ(grown.bottom, after.bottom + 20);
  EXPECT_EQ(grown.left, after.left);
}

namespace {
// What the screen shows in R.
orvo::test::Image ScreenShot(const TRect& R) {
  const int w = R.right - R.left, h = R.bottom - R.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, R.left, R.top, SRCCOPY);
  SelectObject(memory, old);
  orvo::test::Image image = orvo::test::ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}
}  // namespace

TEST_F(DragTest, TheOutlineLeavesTheScreenWhenADockRaisesDuringTheDrag) {
  // The dock raises at its first request (over a floating outline), or at
  // its second, right after it took the bar and its 1-pixel docked outline
  // was drawn: either outline is erased as it was drawn.
  for (int accepted : {0, 1}) {
    SCOPED_TRACE(std::to_string(accepted) + " request(s) accepted first");
    DockForm d = MakeDockForm(app());
    auto* bar = MakeToolbar(d.form, d.top, {30, 30});
    std::vector<std::string> failures;
    const TExceptionEvent unexpected = app()->OnException;
    app()->OnException = [&](TObject*, const std::exception& E) { failures.push_back(E.what()); };
    int requests = 0;
    d.bottom->OnRequestDock = [&](TObject*, TCustomToolWindow97*, bool&) {
      if (requests++ >= accepted) throw EInvalidOperation("dock failed");
    };
    const TRect area = ScreenRect(d.form);
    orvo::test::PumpUntil([] { return false; }, 100);
    const orvo::test::Image before = ScreenShot(area);
    const POINT from = Handle(bar);
    const TPoint bottom = d.bottom->ClientToScreen(TPoint{60, 0});
    InputScript()
        .Move(from.x, from.y)
        .Down()
        .Glide(bottom.x, bottom.y - 5, 8)
        .Move(bottom.x + 6, bottom.y - 5)
        .Move(bottom.x + 12, bottom.y - 5)
        .Up()
        .Run();
    EXPECT_EQ(failures, (std::vector<std::string>{"dock failed"}));
    EXPECT_GT(requests, accepted);
    EXPECT_EQ(bar->DockedTo(), d.top);
    orvo::test::PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(orvo::test::SamePixels(before, ScreenShot(area)));
    app()->OnException = unexpected;
    delete d.form;
  }
}

TEST_F(DragTest, TypedCharactersAndAltKeysReachTheirWindowsDuringADrag) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {30, 30});
  std::vector<UINT> seen;
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  d.bottom->OnRequestDock = [&](TObject*, TCustomToolWindow97*, bool&) {
    // Once, while the drag's loop runs: they reach the window's procedure.
    if (!seen.empty()) return;
    seen.push_back(0);
    for (UINT m : {UINT(WM_CHAR), UINT(WM_SYSKEYDOWN), UINT(WM_SYSCHAR), UINT(WM_SYSKEYUP)})
      PostMessageA(other, m, 'x', 0);
  };
  const WNDPROC previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(other, GWLP_WNDPROC));
  static std::vector<UINT>* record;
  static WNDPROC chained;
  record = &seen;
  chained = previous;
  SetWindowLongPtrA(other, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND W, UINT M, WPARAM P, LPARAM L) -> LRESULT {
    if (M != WM_CHAR && M != WM_SYSKEYDOWN && M != WM_SYSCHAR && M != WM_SYSKEYUP)
      return CallWindowProcA(chained, W, M, P, L);
    record->push_back(M);
    return 0;
  }));
  const POINT from = Handle(bar);
  const TPoint bottom = d.bottom->ClientToScreen(TPoint{60, 0});
  InputScript().Move(from.x, from.y).Down().Glide(bottom.x, bottom.y - 5, 8).Up().Run();
  EXPECT_EQ(seen, (std::vector<UINT>{0, WM_CHAR, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP}));
  SetWindowLongPtrA(other, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  DestroyWindow(other);
}
