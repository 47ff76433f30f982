// The toolbar: rows, columns and wrapped lines of its controls, separators,
// the order of its controls, and resizing a floating toolbar in steps.
#include <gtest/gtest.h>

#include <set>

#include "docking.h"

using namespace tb97test;

namespace {

// These tests build toolbars on a form with docks or floating above it, then check the resulting
// positions, sizes and painted pixels, and drag them with scripted mouse input. Changing the
// parent, wrap width or separator size lays the toolbar out again, while hiding a control or
// blanking a separator is followed by an explicit RearrangeBar. In the width lists a negative
// number stands for a separator of that size. Much of the arithmetic rests on floating margins of
// 4 left and right, 2 above and 1 below, with none when docked, and on rows usually 22 high.
class ToolbarTest : public AppTest {};

// Opens the sizing hooks of a toolbar to the test.
class TProbeToolbar : public TToolbar97 {
  ORVO_CLASS(TProbeToolbar, TToolbar97)
  using TToolbar97::TToolbar97;
  using TToolbar97::SizingEnded;
  using TToolbar97::SizingStarted;
};

// Returns a copy of the toolbar's current order. It does not follow later changes, so a test that
// reorders controls must call it again, while the old copy still names the same controls.
std::vector<TControl*> Children(TToolbar97* Bar) {
  std::vector<TControl*> list;
  for (int i = 0; i < Bar->OrderCount(); ++i) list.push_back(Bar->OrderedControls(i));
  return list;
}

// A FloatRightX of 0 means one unwrapped line. The wrap width and position are set before the
// parent, so they are already in place when the toolbar first gets its window.
TToolbar97* Floating(TForm* Form, const std::vector<int>& Widths, int FloatRightX = 0) {
  auto* bar = MakeToolbar(Form, nullptr, Widths);
  bar->SetFloatRightX(FloatRightX);
  bar->SetFloatPosition(TPoint{450, 200});
  bar->SetParent(Form);
  // Waits for the window to show, which the pixel checks need. The result is not tested here.
  PumpUntil([&] { return IsWindowVisible(bar->Handle()) != 0; });
  return bar;
}

}  // namespace

ORVO_CLASS_INFO(TProbeToolbar)

TEST_F(ToolbarTest, AnEmptyToolbarKeepsItsMargins) {
  DockForm d = MakeDockForm(app());
  auto* floating = Floating(d.form, {});
  // An empty toolbar still has an 8 by 8 area: floating, 4 + 8 + 4 = 16 wide and 2 + 8 + 1 = 11
  // high; docked, the bare 8 by 8.
  EXPECT_EQ(floating->ClientWidth(), 16);
  EXPECT_EQ(floating->ClientHeight(), 11);
  auto* docked = MakeToolbar(d.form, d.top, {});
  EXPECT_EQ(docked->ClientWidth(), 8);
  EXPECT_EQ(docked->ClientHeight(), 8);
}

TEST_F(ToolbarTest, ARowIsAsThickAsItsTallestControl) {
  DockForm d = MakeDockForm(app());
  auto* bar = new TToolbar97(d.form);
  auto* a = new TBlock(d.form, 23, 22);
  auto* b = new TBlock(d.form, 23, 23);
  a->SetParent(bar);
  b->SetParent(bar);
  bar->SetParent(d.top);
  EXPECT_EQ(bar->ClientHeight(), 23);
  EXPECT_EQ(a->Top(), 0) << "half of one pixel rounds down";
  EXPECT_EQ(b->Top(), 0);
  EXPECT_EQ(a->Left(), 0);
  EXPECT_EQ(b->Left(), 23);
  // In a vertical dock: a column, centred across.
  auto* narrow = new TBlock(d.form, 15, 10);
  narrow->SetParent(bar);
  bar->SetParent(d.left);
  // The same controls now stack: tops at 0, 22 and 22 + 23 = 45, total height 45 + 10 = 55. The
  // widest control sets the width, and the 15 wide one sits (23 - 15) / 2 = 4 from the left.
  EXPECT_EQ(bar->ClientWidth(), 23);
  EXPECT_EQ(a->Top(), 0);
  EXPECT_EQ(b->Top(), 22);
  EXPECT_EQ(narrow->Top(), 45);
  EXPECT_EQ(narrow->Left(), (23 - 15) / 2);
  EXPECT_EQ(bar->ClientHeight(), 55);
}

TEST_F(ToolbarTest, AFloatingToolbarWrapsOnlyWithAWrapWidth) {
  DockForm d = MakeDockForm(app());
  auto* bar = Floating(d.form, {20, 20, 20, 20, 20, 20});
  EXPECT_EQ(bar->ClientWidth(), 4 + 120 + 4) << "one line, however wide";
  EXPECT_EQ(bar->ClientHeight(), 2 + 22 + 1);
  // A wrap width below the widest control + 8 is raised to it.
  bar->SetFloatRightX(5);
  // The request for 5 becomes 20 + 8 = 28, room for one control per line, so the six controls make
  // six rows: 2 + 132 + 1 = 135 high.
  EXPECT_EQ(bar->ClientWidth(), 28);
  EXPECT_EQ(bar->ClientHeight(), 2 + 6 * 22 + 1);
  bar->SetFloatRightX(0);
  EXPECT_EQ(bar->ClientWidth(), 128);
}

TEST_F(ToolbarTest, ALineThatStartsAfterASeparatorIsEtched) {
  DockForm d = MakeDockForm(app());
  // Wrapping inside a group: lines 22 apart.
  auto* plain = Floating(d.form, {20, 20, 20, 20}, 50);
  auto blocks = Children(plain);
  EXPECT_EQ(blocks[2]->Top(), 2 + 22);
  EXPECT_EQ(blocks[2]->Left(), 4);
  EXPECT_TRUE(plain->SepLines().empty());

  // Wrapping at a separator: 6 more, the separator hidden, a line drawn.
  auto* bar = Floating(d.form, {20, 20, -6, 20, 20}, 60);
  auto c = Children(bar);
  auto* sep = dynamic_cast<TToolbarSep97*>(c[2]);
  ASSERT_NE(sep, nullptr);
  EXPECT_EQ(c[3]->Top(), 2 + 22 + 6);
  EXPECT_EQ(c[3]->Left(), 4);
  EXPECT_EQ(sep->Width(), 0);
  EXPECT_EQ(bar->ClientWidth(), 4 + 40 + 4) << "the separator's width does not count";
  EXPECT_EQ(bar->ClientHeight(), 30 + 22 + 1);
  ASSERT_EQ(bar->SepLines().size(), 1u);
  // The low 16 bits of an entry hold the top of the line below the separator, here 30; the bits
  // above them hold the blank flag, checked further down.
  EXPECT_EQ(bar->SepLines()[0] & 0xFFFF, 30);
  // The 6 pixel gap covers rows 24 to 29. The etched line is the pair in its middle, dark at 26
  // and light at 27, with plain face colour above it.
  EXPECT_EQ(ClientPixel(bar->Handle(), 10, 26), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(ClientPixel(bar->Handle(), 10, 27), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(ClientPixel(bar->Handle(), 10, 25), Sys(COLOR_BTNFACE));

  sep->SetBlank(true);
  bar->RearrangeBar();
  bar->Invalidate();
  // The flag is copied into the entry when the toolbar is arranged, so RearrangeBar comes before
  // this check, and Invalidate before the pixel is read again.
  EXPECT_EQ(bar->SepLines()[0] >> 16, 1);
  EXPECT_EQ(ClientPixel(bar->Handle(), 10, 26), Sys(COLOR_BTNFACE)) << "a blank separator draws no line";

  // Back on one line the separator gets its width again.
  bar->SetFloatRightX(0);
  EXPECT_EQ(sep->Width(), 6);
  EXPECT_TRUE(bar->SepLines().empty());
  EXPECT_EQ(c[3]->Left(), 4 + 40 + 6);
}

TEST_F(ToolbarTest, SeparatorsAreEtchedAcrossTheRow) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20, -8, 20});
  auto c = Children(bar);
  EXPECT_EQ(c[1]->Width(), 8);
  EXPECT_EQ(c[1]->Height(), 22);
  EXPECT_EQ(c[2]->Left(), 28);
  // The separator spans 20 to 27, so its middle is 24: the dark line is just before it at 23 and
  // the light one at 24.
  const TPoint p = TPoint{c[1]->Left() + 4, 10};
  EXPECT_EQ(ClientPixel(bar->Handle(), p.x - 1, p.y), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(ClientPixel(bar->Handle(), p.x, p.y), Sys(COLOR_BTNHIGHLIGHT));
  // A new size re-arranges the toolbar.
  static_cast<TToolbarSep97*>(c[1])->SetSizeHorz(12);
  EXPECT_EQ(c[2]->Left(), 32);
  static_cast<TToolbarSep97*>(c[1])->SetSizeHorz(0);
  EXPECT_EQ(static_cast<TToolbarSep97*>(c[1])->SizeHorz(), 12) << "below 1 is ignored";
  // Across a vertical toolbar the line is horizontal.
  bar->SetParent(d.left);
  c = Children(bar);
  // The size of 12 applied only along a horizontal toolbar; in the vertical dock the separator is
  // still 8 high and stretches over the 20 wide column.
  EXPECT_EQ(c[1]->Height(), 8);
  EXPECT_EQ(c[1]->Width(), 20);
  const int y = c[1]->Top() + 4;
  EXPECT_EQ(ClientPixel(bar->Handle(), 10, y - 1), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(ClientPixel(bar->Handle(), 10, y), Sys(COLOR_BTNHIGHLIGHT));
}

TEST_F(ToolbarTest, ControlsKeepTheOrderTheyCameIn) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {10, 20, 30});
  auto c = Children(bar);
  EXPECT_EQ(c[0]->Width(), 10);
  EXPECT_EQ(c[2]->Left(), 30);
  // Leaving and coming back puts a control at the end.
  c[0]->SetParent(nullptr);
  c[0]->SetParent(bar);
  auto after = Children(bar);
  EXPECT_EQ(after.back(), c[0]);
  // The order is now 20, 30, 10, so the returning control starts at 20 + 30 = 50.
  EXPECT_EQ(c[0]->Left(), 50);
  EXPECT_EQ(c[1]->Left(), 0);
  // A hidden control takes no room.
  c[1]->SetVisible(false);
  bar->RearrangeBar();
  // Only the 30 wide control and the returned one still take room, so the former moves from 20 to
  // 0.
  EXPECT_EQ(c[2]->Left(), 0);
}

TEST_F(ToolbarTest, ALoadedToolbarOrdersItsControlsByTheirStoredPlaces) {
  auto* form = new TForm(app());
  TDock97* dock = nullptr;
  TToolbar97* bar = nullptr;
  TBlock *a = nullptr, *b = nullptr, *c = nullptr;
  {
    // While the reader is alive the form counts as loading, and the lefts set below are kept as
    // stored places until Finish.
    TReader reader(form);
    form->SetBounds(100, 100, 400, 300);
    dock = new TDock97(form);
    dock->SetParent(form);
    bar = new TToolbar97(form);
    bar->SetParent(dock);
    // Inserted in another order than their positions.
    c = new TBlock(form, 30);
    c->SetParent(bar);
    c->SetLeft(60);
    a = new TBlock(form, 10);
    a->SetParent(bar);
    a->SetLeft(0);
    b = new TBlock(form, 20);
    b->SetParent(bar);
    b->SetLeft(20);
    reader.Finish();
  }
  // The controls came in as c, a, b with lefts 60, 0 and 20. Sorting by left gives a, b, c, and
  // the layout then closes the gaps to 0, 10 and 30.
  EXPECT_EQ(Children(bar), (std::vector<TControl*>{a, b, c}));
  EXPECT_EQ(a->Left(), 0);
  EXPECT_EQ(b->Left(), 10);
  EXPECT_EQ(c->Left(), 30);
  EXPECT_EQ(bar->DockedTo(), dock);
}

TEST_F(ToolbarTest, AFloatingResizeOffersOnlyTheWrappedSizes) {
  DockForm d = MakeDockForm(app());
  auto* bar = new TProbeToolbar(d.form);
  for (int w : {20, 20, 20, -6, 20, 20, 20, -6, 20, 20, 20, 20}) {
    if (w < 0) {
      (new TToolbarSep97(d.form))->SetParent(bar);
    } else {
      (new TBlock(d.form, w, 22))->SetParent(bar);
    }
  }
  bar->SetFloatPosition(TPoint{300, 200});
  bar->SetParent(d.form);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(bar->Handle()) != 0; }));
  // The frame on one side. Candidate sizes are outer sizes but the wrap width is a client width,
  // so 2 * f.x is taken off to convert between them.
  const TPoint f = FloatFrameSize(true);

  bar->SizingStarted(HTRIGHT);
  // Copied before the sizing ends, so the list can still be walked while the toolbar is laid out
  // again at each size.
  const std::vector<SIZE> sizes = bar->SizingCandidates();
  bar->SizingEnded(false);
  // An assertion, since the drag further down indexes entries 1 and 2.
  ASSERT_GE(sizes.size(), 4u);
  EXPECT_EQ(sizes.front().cx, bar->Width()) << "the one-line size comes first";
  std::set<int> widths, heights;
  for (size_t i = 0; i < sizes.size(); ++i) {
    widths.insert(sizes[i].cx);
    heights.insert(sizes[i].cy);
    if (i > 0) {
      EXPECT_GT(sizes[i - 1].cx, sizes[i].cx);
    }
    // Each is the size of a layout at that wrap width.
    bar->SetFloatRightX(i == 0 ? 0 : sizes[i].cx - 2 * f.x);
    EXPECT_EQ(bar->Width(), sizes[i].cx) << i;
    EXPECT_EQ(bar->Height(), sizes[i].cy) << i;
  }
  EXPECT_EQ(widths.size(), sizes.size()) << "no width twice";
  EXPECT_EQ(heights.size(), sizes.size()) << "no height twice: one width per wrapping";
  bar->SetFloatRightX(0);
  ASSERT_EQ(bar->Width(), sizes[0].cx);

  // A small pull on the right edge stays within the threshold.
  const TRect r = ScreenRect(bar);
  const POINT edge{r.right - 2, (r.top + r.bottom) / 2};
  InputScript().Move(edge.x, edge.y).Down().Glide(edge.x - 3, edge.y, 3).Up().Run();
  EXPECT_EQ(bar->Width(), sizes[0].cx);
  EXPECT_EQ(bar->FloatRightX(), 0);

  // Pulled past the next size: the toolbar takes the largest size that fits.
  const int target = (sizes[1].cx + sizes[2].cx) / 2;
  // The press is 2 pixels inside the right edge, and the drag ends 2 short of the target too, so
  // the outer width asked for is exactly target.
  InputScript()
      .Wait(GetDoubleClickTime() + 50)  // not a double click
      .Move(edge.x, edge.y)
      .Down()
      .Glide(r.left + target - 2, edge.y, 6)
      .Up()
      .Run();
  EXPECT_EQ(bar->Width(), sizes[2].cx);
  EXPECT_EQ(bar->Height(), sizes[2].cy);
  EXPECT_EQ(bar->FloatRightX(), sizes[2].cx - 2 * f.x);
  EXPECT_EQ(ScreenRect(bar).left, r.left) << "the left edge stays";

  // The bottom edge pulled down: a narrower, taller wrapping.
  const TRect now = ScreenRect(bar);
  const POINT bottom{(now.left + now.right) / 2, now.bottom - 2};
  InputScript().Move(bottom.x, bottom.y).Down().Glide(bottom.x, bottom.y + 60, 6).Up().Run();
  EXPECT_GT(bar->Height(), now.bottom - now.top);
  EXPECT_LT(bar->Width(), now.right - now.left);
}

TEST_F(ToolbarTest, APressOnASeparatorDragsTheToolbar) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20, -10, 20});
  auto c = Children(bar);
  // The middle of the 10 wide separator, taken in screen coordinates because the mouse script
  // works in them.
  const TPoint sep = c[1]->ClientToScreen(TPoint{5, 10});
  const TPoint bottom = d.bottom->ClientToScreen(TPoint{80, 0});
  InputScript().Move(sep.x, sep.y).Down().Glide(bottom.x, bottom.y - 4, 8).Up().Run();
  EXPECT_EQ(bar->DockedTo(), d.bottom);
  // A press on a control does not.
  const TPoint block = c[0]->ClientToScreen(TPoint{5, 5});
  InputScript().Move(block.x, block.y).Down().Glide(400, 300, 6).Up().Run();
  EXPECT_EQ(bar->DockedTo(), d.bottom);
}

TEST_F(ToolbarTest, PlacementExtrasCarryTheWrapWidth) {
  DockForm d = MakeDockForm(app());
  auto* bar = Floating(d.form, {20, 20, 20}, 40);
  bar->SetName("Toolbar971");
  std::string written;
  bar->SavePlacementExtras(
      [&](const std::string& Name, const std::string& Value, int Data, void*) {
        written = Format("%s %s %d", Name.c_str(), Value.c_str(), Data);
      },
      nullptr, nullptr);
  EXPECT_EQ(written, "Toolbar971 FloatRightX 40");
  // The reader answers 0 whatever default it is offered, so the loaded value replaces 40. The
  // toolbar goes back from one control per line to a single line, 68 wide.
  bar->LoadPlacementExtras([](const std::string&, const std::string&, int, void*) { return 0; }, nullptr, nullptr);
  EXPECT_EQ(bar->FloatRightX(), 0);
  EXPECT_EQ(bar->ClientWidth(), 4 + 60 + 4);
}

TEST_F(ToolbarTest, ToolbarPropertiesArePublished) {
  DockForm d = MakeDockForm(app());
  auto* bar = MakeToolbar(d.form, d.top, {20});
  // The programs store a bar's dock by name through its published DockedTo.
  EXPECT_EQ(GetObjectProp(bar, "DockedTo"), d.top);
  // Writing the property must really move the toolbar, not just store the reference.
  SetObjectProp(bar, "DockedTo", d.bottom);
  EXPECT_EQ(bar->DockedTo(), d.bottom);
  SetOrdProp(bar, "FullSize", 1);
  EXPECT_TRUE(bar->FullSize());
  // The names are only looked up; GetPropInfo returns null for a property that is not published.
  for (const char* name : {"ActivateParent", "CloseButton", "DefaultDock", "DockableTo", "DockPos", "DockRow",
                           "DragHandle", "HideWhenInactive", "OnClose", "OnDockChanged", "OnDockChanging", "OnMove",
                           "OnRecreated", "OnRecreating", "OnVisibleChanged", "Caption", "Visible"})
    EXPECT_NE(GetPropInfo(bar, name), nullptr) << name;
  for (const char* name : {"AllowDrag", "Background", "BoundLines", "FixAlign", "LimitToOneRow", "Position",
                           "OnInsertRemoveBar", "OnRequestDock"})
    EXPECT_NE(GetPropInfo(d.top, name), nullptr) << name;
}
