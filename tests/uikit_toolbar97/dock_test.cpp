// The dock bar: rows and positions of its bars, its own size, bound lines,
// background tiles, and the errors it raises.
#include <gtest/gtest.h>

#include "docking.h"

using namespace tb97test;

namespace {

// Builds a form with docks for each test, docks real toolbars on it and compares the resulting
// rows, offsets, sizes, pixels and exceptions with worked-out numbers. Bars are given their row
// and position before they get a parent, because gaining a dock as parent is what brings them into
// its layout. Most expected values rest on one sum: a block 22 high plus 4 of frame makes a bar,
// and so a row, 26 thick. Where several bars must be placed by a single arrangement, the dock is
// locked while they are added and unlocked afterwards. Tests that sample colours call Pump first,
// so that painting has happened before a pixel is read.
class DockTest : public AppTest {};

// A toolbar whose outer width in a horizontal dock is W (blocks of W - 13
// pixels: frame 2 + 2 and the drag handle 9).
TToolbar97* BarOfWidth(TComponent* Owner, TDock97* Dock, int W, int Row, int Pos, bool FullSize = false,
                       int H = 22) {
  // A single block of W - 13 plus the 13 pixels of frame and handle gives W again: W = 100 asks
  // for a block of 87. W must therefore exceed 13. Owner is the bar's owner, while the parent
  // stays null until the layout properties are set.
  auto* bar = MakeToolbar(Owner, nullptr, {W - 13}, H);
  bar->SetFullSize(FullSize);
  bar->SetDockRow(Row);
  bar->SetDockPos(Pos);
  // Comes last so that the dock's first look at the bar already finds the final row, position and
  // full-size flag; docked earlier, the bar could be arranged, and push its neighbours, with
  // default values.
  bar->SetParent(Dock);
  return bar;
}

}  // namespace

TEST_F(DockTest, AnEmptyDockIsZeroOrOnePixelThick) {
  DockForm d = MakeDockForm(app());
  EXPECT_EQ(d.top->Height(), 1) << "FixAlign keeps one pixel";
  EXPECT_EQ(d.bottom->Height(), 0);
  EXPECT_EQ(d.left->Width(), 0);
  d.top->SetFixAlign(false);
  // With FixAlign off an empty dock on the top edge collapses completely, as the bottom and left
  // ones do above.
  EXPECT_EQ(d.top->Height(), 0);

  auto* designed = new TDock97(d.form);
  SetDesigning(designed);
  designed->SetParent(d.form);
  // The explicit call makes the dock compute its size even though no bar was inserted to trigger
  // it.
  designed->ArrangeToolbars();
  EXPECT_EQ(designed->Height(), 9) << "a dock being designed stays visible";
}

TEST_F(DockTest, BarsOfARowNeverOverlap) {
  DockForm d = MakeDockForm(app(), 50, 50, 700, 400);
  // The usable width is measured, not assumed, since the form's borders take part of its width;
  // the overhang and full-size cases are expressed relative to it.
  const int room = d.top->ClientWidth();
  ASSERT_GT(room, 600);
  struct Bar {
    int row, pos, width;
    bool fullSize;
  };
  // Entries follow the order in which the bars were created, not their order on screen: in the
  // full-size case the first bar ends up in row 1 and the second in row 0.
  struct Expect {
    int row, left, top, width;
  };
  // Two cases worked through: a bar wanting room - 50 with width 100 would end 50 past the edge,
  // so it moves to room - 100. Bars of 400 and 300 need 700 in all, so sliding back stops once the
  // first reaches 0, and the second starts right after it at 400.
  struct Case {
    const char* name;
    std::vector<Bar> bars;
    std::vector<Expect> expected;
  } cases[] = {
      {"a bar pushed along by its neighbour", {{0, 0, 100, false}, {0, 50, 80, false}},
       {{0, 0, 0, 100}, {0, 100, 0, 80}}},
      {"a gap that the user left stays", {{0, 0, 100, false}, {0, 150, 80, false}},
       {{0, 0, 0, 100}, {0, 150, 0, 80}}},
      {"empty rows close up", {{0, 10, 100, false}, {3, 40, 80, false}}, {{0, 10, 0, 100}, {1, 40, 26, 80}}},
      {"a row that overhangs slides back", {{0, 0, 100, false}, {0, room - 50, 100, false}},
       {{0, 0, 0, 100}, {0, room - 100, 0, 100}}},
      {"the first bar never goes below 0", {{0, 30, 400, false}, {0, 420, 300, false}},
       {{0, 0, 0, 400}, {0, 400, 0, 300}}},
      {"a full-size bar keeps its row alone",
       {{0, 0, 100, false}, {0, 200, 100, true}, {1, 0, 120, false}},
       {{1, 0, 26, 100}, {0, 0, 0, room}, {2, 0, 52, 120}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TToolbar97*> bars;
    // Docked together: one arrangement for all.
    d.top->LockArrange();
    // The rows and positions given here are wishes; the arrangement may rewrite the row, as when
    // rows 0 and 3 become 0 and 1.
    for (const Bar& b : c.bars) bars.push_back(BarOfWidth(d.form, d.top, b.width, b.row, b.pos, b.fullSize));
    d.top->UnlockArrange();
    Pump(20);
    for (size_t i = 0; i < bars.size(); ++i) {
      const Expect& e = c.expected[i];
      EXPECT_EQ(bars[i]->DockRow(), e.row) << i;
      EXPECT_EQ(bars[i]->Left(), e.left) << i;
      EXPECT_EQ(bars[i]->Top(), e.top) << i;
      EXPECT_EQ(bars[i]->Width(), e.width) << i;
      EXPECT_EQ(bars[i]->Height(), 26) << i;
    }
    // Empties the dock for the next case, whose rows would otherwise be shared with these bars.
    for (TToolbar97* b : bars) delete b;
  }
}

TEST_F(DockTest, LimitToOneRowPutsEveryBarSideBySide) {
  DockForm d = MakeDockForm(app(), 50, 50, 700, 400);
  d.top->LockArrange();
  auto* a = BarOfWidth(d.form, d.top, 100, 2, 0);
  auto* b = BarOfWidth(d.form, d.top, 90, 0, 50);
  auto* c = BarOfWidth(d.form, d.top, 80, 1, 0);
  d.top->UnlockArrange();
  // Rows 0, 1 and 2 each hold a bar, so there is no empty row to close and the numbers stay as
  // given, although the bars were added in the order 2, 0, 1.
  EXPECT_EQ(a->DockRow(), 2);
  EXPECT_EQ(d.top->ClientHeight(), 3 * 26);
  d.top->SetLimitToOneRow(true);
  d.top->ArrangeToolbars();
  for (TToolbar97* bar : {a, b, c}) EXPECT_EQ(bar->DockRow(), 0);
  // In the order of their former rows and positions.
  EXPECT_EQ(b->Left(), 50);
  // The bar from row 0 keeps its 50 and ends at 50 + 90 = 140; the one from row 1 follows and ends
  // at 140 + 80 = 220, where the one from row 2 begins. Both of these wanted position 0 but are
  // pushed along.
  EXPECT_EQ(c->Left(), 140);
  EXPECT_EQ(a->Left(), 220);
  EXPECT_EQ(d.top->ClientHeight(), 26);
}

TEST_F(DockTest, RowsAreAsThickAsTheirThickestBar) {
  DockForm d = MakeDockForm(app());
  auto* small = BarOfWidth(d.form, d.top, 60, 0, 0, false, 5);
  EXPECT_EQ(small->Height(), 12) << "at least 8 + 4";
  EXPECT_EQ(d.top->ClientHeight(), 12);
  auto* tall = BarOfWidth(d.form, d.top, 60, 0, 100, false, 30);
  // The shorter bar is stretched to the new row thickness of 30 + 4, so adding a bar can resize
  // one that was already docked.
  EXPECT_EQ(small->Height(), 34);
  EXPECT_EQ(tall->Height(), 34);
  auto* second = BarOfWidth(d.form, d.top, 60, 1, 0, false, 22);
  EXPECT_EQ(second->Top(), 34);
  EXPECT_EQ(d.top->ClientHeight(), 34 + 26);
  EXPECT_EQ(d.top->Height(), 34 + 26 + 1) << "plus the bound line";
}

TEST_F(DockTest, BottomAndRightDocksGrowInwards) {
  DockForm d = MakeDockForm(app());
  // The outer edges are recorded while the docks are still empty; a dock that grew the wrong way
  // would move them once a bar is added.
  const int bottomEdge = d.bottom->Top() + d.bottom->Height();
  const int rightEdge = d.right->Left() + d.right->Width();
  BarOfWidth(d.form, d.bottom, 100, 0, 0);
  EXPECT_EQ(d.bottom->Top() + d.bottom->Height(), bottomEdge);
  EXPECT_EQ(d.bottom->Height(), 26 + 1);
  auto* bar = MakeToolbar(d.form, d.right, {20, 20});
  EXPECT_EQ(d.right->Left() + d.right->Width(), rightEdge);
  EXPECT_EQ(d.right->Width(), 24 + 1) << "20-pixel blocks across: a row of 20 + 4";
  // In a vertical dock the bar is a column with its handle at the top.
  EXPECT_EQ(bar->Width(), 24);
  // Two blocks of 22 stacked, 4 of frame and 9 for the handle give 57. The handle adds to the
  // length here, not to the thickness.
  EXPECT_EQ(bar->Height(), 22 + 22 + 4 + 9);
}

// A position near a row boundary means "before this row", one further inside means the row itself.
// Around the boundary at 26 the band covers 22 to 31, four pixels above and six below, so 21 still
// belongs to row 0 and 32 to row 1. Beyond the last bar the answer is row 2, one past the existing
// rows.
TEST_F(DockTest, TheRowUnderAPositionAndTheBandsBetweenRows) {
  DockForm d = MakeDockForm(app());
  BarOfWidth(d.form, d.top, 100, 0, 0);
  BarOfWidth(d.form, d.top, 100, 1, 0);
  // Rows of 26: 0..26 and 26..52.
  struct Case {
    int pos, row;
    bool before;
  } cases[] = {{0, 0, true},   {5, 0, true},  {6, 0, false},  {21, 0, false}, {22, 1, true},
               {26, 1, true},  {31, 1, true}, {32, 1, false}, {47, 1, false}, {48, 2, true},
               {57, 2, true},  {58, 2, false}, {500, 2, false}};
  for (const Case& c : cases) {
    bool before = false;
    EXPECT_EQ(d.top->RowAtPosition(c.pos, before), c.row) << c.pos;
    EXPECT_EQ(before, c.before) << c.pos;
  }
  EXPECT_EQ(d.top->RowContaining(10), 0);
  EXPECT_EQ(d.top->RowContaining(26), 1);
  EXPECT_EQ(d.top->RowContaining(60), 2);
  EXPECT_EQ(d.top->BarsInRow(1, nullptr), 1);
  // Opening row 1 makes space there, so the last index rises from 1 to 2 although no bar was
  // added.
  d.top->OpenRow(1);
  EXPECT_EQ(d.top->LastRowIndex(), 2);
}

TEST_F(DockTest, PositionAndParentAreGuarded) {
  DockForm d = MakeDockForm(app());
  auto* dock = new TDock97(d.form);
  dock->SetParent(d.form);
  dock->SetPosition(dpBottom);
  EXPECT_EQ(dock->Align(), alBottom);
  dock->SetPosition(dpRight);
  EXPECT_EQ(dock->Align(), alRight);
  MakeToolbar(d.form, dock, {20});
  try {
    // The dock is already at dpRight, so this shows that the guard looks at whether bars are
    // present, not at whether the value would change.
    dock->SetPosition(dpRight);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot change Position of a TDock97 if it already contains controls");
  }
  EXPECT_EQ(dock->Position(), dpRight);

  auto* inner = new TDock97(d.form);
  auto* bar = MakeToolbar(d.form, d.top, {20});
  // The element type is spelled out because a dock pointer and a toolbar pointer have no common
  // type that a plain braced list could deduce.
  for (TWinControl* parent : std::initializer_list<TWinControl*>{dock, bar}) {
    try {
      inner->SetParent(parent);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "A TDock97 control cannot be placed inside a tool window or another TDock97");
    }
    // A refused parent must leave no trace, which also lets the same dock be tried again with the
    // next parent.
    EXPECT_EQ(inner->Parent(), nullptr);
  }
}

TEST_F(DockTest, BoundLinesTakeAPixelEachAndArePainted) {
  DockForm d = MakeDockForm(app());
  auto* dock = new TDock97(d.form);
  dock->SetParent(d.form);
  dock->SetBoundLines({blTop, blBottom, blLeft, blRight});
  MakeToolbar(d.form, dock, {40});
  Pump(50);
  EXPECT_EQ(dock->Height(), 26 + 2);
  // The lines lie outside the client area, so the bar keeps its full 26 pixels, and the colours
  // below are read in window coordinates, not client ones.
  EXPECT_EQ(dock->ClientHeight(), 26);
  EXPECT_EQ(dock->ClientWidth(), dock->Width() - 2);
  const int w = dock->Width(), h = dock->Height();
  // Each edge is sampled at its midpoint, away from the corners where two lines of different
  // colour meet.
  EXPECT_EQ(WindowPixel(dock->Handle(), w / 2, 0), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(WindowPixel(dock->Handle(), 0, h / 2), Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(WindowPixel(dock->Handle(), w / 2, h - 1), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(WindowPixel(dock->Handle(), w - 1, h / 2), Sys(COLOR_BTNHIGHLIGHT));
}

TEST_F(DockTest, InsertingAndRemovingABarIsAnnounced) {
  DockForm d = MakeDockForm(app());
  std::vector<std::string> log;
  d.top->OnInsertRemoveBar = [&](TObject*, bool Inserting, TCustomToolWindow97* Bar) {
    log.push_back((Inserting ? "in " : "out ") + Bar->Caption());
  };
  auto* bar = MakeToolbar(d.form, d.top, {20}, 22, "A");
  bar->SetVisible(false);
  EXPECT_EQ(d.top->BarCount(), 0) << "only visible bars are arranged";
  EXPECT_EQ(d.top->Height(), 1);
  bar->SetVisible(true);
  EXPECT_EQ(d.top->BarCount(), 1);
  bar->SetParent(d.bottom);
  // In order: docking, hiding, showing, then moving to the bottom dock. The last move adds only an
  // "out", because the handler is attached to the top dock alone.
  EXPECT_EQ(log, (std::vector<std::string>{"in A", "out A", "in A", "out A"}));
  EXPECT_EQ(d.bottom->BarCount(), 1);
}

TEST_F(DockTest, TheBackgroundIsTiledAcrossDocksAndBars) {
  DockForm d = MakeDockForm(app());
  // A 16 x 16 background: the left half red, the right half blue, and a
  // lime lower-left pixel for the key colour.
  TBitmap background;
  background.SetSize(16, 16);
  background.Canvas()->Brush()->SetColor(clRed);
  background.Canvas()->FillRect(Bounds(0, 0, 8, 16));
  background.Canvas()->Brush()->SetColor(clBlue);
  background.Canvas()->FillRect(Bounds(8, 0, 8, 16));
  background.Canvas()->SetPixels(0, 15, clLime);
  // Without bound lines the dock's client origin is not shifted by a line, so its x values can be
  // used directly as form x values.
  d.top->SetBoundLines({});
  d.top->SetBackground(&background);
  // The bar also gives the dock its thickness: an empty one would be too thin for the samples at
  // heights 5 and 15.
  auto* bar = MakeToolbar(d.form, d.top, {20});
  bar->SetDockPos(200);
  d.top->ArrangeToolbars();
  Pump(100);
  // The tiles line up with the form's client origin: column x shows red
  // for x mod 16 < 8, in the dock and across the bar's frame alike.
  auto expected = [](int FormX) { return (FormX % 16) < 8 ? RGB(255, 0, 0) : RGB(0, 0, 255); };
  for (int x : {3, 12, 100, 109}) EXPECT_EQ(ClientPixel(d.top->Handle(), x, 5), expected(x)) << x;
  const int barX = bar->Left();
  // The bar's own offset is added to get back to form coordinates. With the bar at 200, x = 1
  // gives 201 mod 16 = 9, blue, and x = 15 gives 215 mod 16 = 7, red; tiling restarted at the
  // bar's edge would swap these two.
  for (int x : {1, 15, 30}) EXPECT_EQ(WindowPixel(bar->Handle(), x, 1), expected(barX + x)) << x;

  // Transparent: the key colour shows the dock's colour.
  d.top->SetBackgroundTransparent(true);
  d.top->SetColor(clYellow);
  Pump(50);
  EXPECT_EQ(ClientPixel(d.top->Handle(), 0, 15), RGB(255, 255, 0));
  EXPECT_EQ(ClientPixel(d.top->Handle(), 1, 15), RGB(255, 0, 0));
  // Column 16 is the lower-left pixel of the second tile, so the key colour is replaced in every
  // repetition, while its neighbour at column 1 stays red.
  EXPECT_EQ(ClientPixel(d.top->Handle(), 16, 15), RGB(255, 255, 0));
}
