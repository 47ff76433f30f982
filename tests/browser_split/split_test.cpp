// The three-pane split control: clamping of the splitters, the pane layouts
// of every splitter place and direction, the border styles, and dragging
// the bars with the mouse.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "forms.h"
#include "jovsplit.h"
#include "pump.h"
#include "sendinput.h"

namespace {

using orvo::test::MoveMouse;
using orvo::test::PumpUntil;

// The condition given to the pump never holds, so it cannot return early: it keeps handling
// messages for its full limit of 50. Without that wait the next check could run before the control
// has seen the button message.
void LeftButton(bool Down) {
  orvo::test::MouseButton(true, Down);
  PumpUntil([] { return false; }, 50);
}

// Compares the four edges exactly. Its result is a plain bool, so several checks below add Show to
// print the rectangle that was found.
bool SameRect(const TRect& A, const TRect& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

// Prints the edges in the order left, top, right, bottom, the same order as the initialisers in
// the tables, so a failure can be compared with its row directly.
std::string Show(const TRect& R) {
  return std::to_string(R.left) + "," + std::to_string(R.top) + "," + std::to_string(R.right) + "," +
         std::to_string(R.bottom);
}

// Each test gets its own application, form and control. The application owns the form and the form
// owns the control, so the two raw pointers are views that must not be deleted and are dead after
// TearDown.
class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>(nullptr);
    form = new TForm(app_.get());
    form->SetBounds(50, 50, 400, 300);
    split = new TJov3PaneSplitCtrl(form);
    split->SetParent(form);
  }
  // A drag test that stops early can leave the mouse captured. The capture is given back while the
  // window still exists, and then resetting the application frees the form and the control through
  // ownership.
  void TearDown() override {
    ReleaseCapture();
    app_.reset();
  }
  std::unique_ptr<TApplication> app_;
  TForm* form = nullptr;
  TJov3PaneSplitCtrl* split = nullptr;
};

}  // namespace

TEST(SplitDrawing, BorderWidthsAndInflatedRect) {
  EXPECT_EQ(BorderWidthOfStyle(lsNone), 0);
  for (TJovBorderStyle s : {lsSingle, lsSingleRaised, lsSingleLowered}) EXPECT_EQ(BorderWidthOfStyle(s), 1);
  for (TJovBorderStyle s : {lsLowered, lsRaised, lsRaisedspb, lsLoweredspb, lsRaisedExt, lsLoweredExt, lsFrameInset,
                            lsFrameOffset, lsWindowBorder, lsDoubleRaised, lsDoubleLowered})
    EXPECT_EQ(BorderWidthOfStyle(s), 2);
  // A positive amount moves each edge outwards and a negative one inwards: by 3, left 10 becomes 7
  // and right 30 becomes 33; by -2 they become 12 and 28.
  EXPECT_TRUE(SameRect(InflatedRect(TRect{10, 20, 30, 40}, 3), TRect{7, 17, 33, 43}));
  EXPECT_TRUE(SameRect(InflatedRect(TRect{10, 20, 30, 40}, -2), TRect{12, 22, 28, 38}));
}

TEST(SplitDrawing, FramesShrinkTheRectangleInsideTheEdge) {
  TBitmap bmp;
  bmp.SetWidth(50);
  bmp.SetHeight(50);
  // The space a frame takes may differ from side to side, so it can't be derived from
  // BorderWidthOfStyle. lsSingle has width 1 but moves just the left and top edges (10 to 11),
  // leaving 40 at the right and bottom; lsRaisedspb takes 1 at the left and top and 2 at the right
  // and bottom.
  struct Case {
    TJovBorderStyle style;
    TRect inside;
  } cases[] = {
      {lsNone, {10, 10, 40, 40}},        {lsSingle, {11, 11, 40, 40}},     {lsLowered, {12, 12, 38, 38}},
      {lsRaisedspb, {11, 11, 38, 38}},   {lsLoweredspb, {12, 12, 39, 39}}, {lsRaisedExt, {10, 10, 38, 38}},
      {lsLoweredExt, {12, 12, 38, 38}},  {lsFrameInset, {12, 12, 38, 38}}, {lsWindowBorder, {10, 10, 38, 38}},
      {lsSingleRaised, {11, 11, 39, 39}}, {lsDoubleLowered, {12, 12, 38, 38}},
  };
  for (const Case& c : cases) {
    // The drawing call changes the rectangle passed to it into the area left inside the frame, so
    // each case must start from a fresh one.
    TRect r{10, 10, 40, 40};
    // True is expected for lsNone as well, although that style leaves the rectangle as it was.
    EXPECT_TRUE(DrawBorderStyleFrame(bmp.Canvas(), r, c.style, 0));
    EXPECT_TRUE(SameRect(r, c.inside)) << int(c.style) << ": " << Show(r);
  }
}

TEST_F(SplitTest, CreationDefaults) {
  EXPECT_EQ(split->Width(), 200);
  EXPECT_EQ(split->Height(), 100);
  EXPECT_EQ(split->BorderStyle(), lsLoweredspb);
  EXPECT_EQ(split->BorderWidth(), 2);
  EXPECT_EQ(split->SplitterCount(), 2);
  EXPECT_EQ(split->PaneCount(), 3);
  EXPECT_EQ(split->SplitterMain()->Direction(), sdVertical);
  EXPECT_EQ(split->Splitter2()->Direction(), sdHorizontal);
  EXPECT_EQ(split->SplitterMain()->Position(), 50);
  EXPECT_EQ(split->SplitterMain()->Width(), 3);
  EXPECT_EQ(split->SplitterPlace(), ossEven);
  // -1 stands for no bar being dragged; the bars themselves are numbered 0 for the main one and 1
  // for the second.
  EXPECT_EQ(split->DragIndex(), -1);
  EXPECT_FALSE(split->TabStop());
  EXPECT_TRUE(split->Pane1()->AutoScroll());
}

TEST_F(SplitTest, PositionPastTheEdgeIsClampedAndLimitsLargerThanTheControlShrink) {
  split->SetBounds(0, 0, 100, 80);
  split->SplitterMain()->SetPosition(200);
  // The bar is 3 wide and must stay wholly inside the control, so the highest position in a width
  // of 100 is 100 - 3 = 97.
  EXPECT_EQ(split->SplitterMain()->Position(), 97);
  EXPECT_TRUE(SameRect(split->SplitterMain()->BarRect, TRect{97, 0, 100, 80}));

  split->SplitterMain()->SetMin(30);
  // Max is a margin kept free at the far edge, not a highest position. 500 is cut to 100 - 3 = 97,
  // which with the bar fills the whole width; nothing is left for Min, so it drops from 30 to 0
  // and takes the position with it.
  split->SplitterMain()->SetMax(500);
  EXPECT_EQ(split->SplitterMain()->Max(), 97);
  EXPECT_EQ(split->SplitterMain()->Min(), 0);
  EXPECT_EQ(split->SplitterMain()->Position(), 0);

  // Max comes down before Min is set, because a Max of 97 leaves no room for a Min above 0, as the
  // checks above show.
  split->SplitterMain()->SetMax(20);
  split->SplitterMain()->SetMin(10);
  split->SplitterMain()->SetPosition(5);
  EXPECT_EQ(split->SplitterMain()->Position(), 10);
  // The drag range runs from Min to the width less Max: 10 to 100 - 20 = 80.
  EXPECT_TRUE(SameRect(split->SplitterMain()->DragRect, TRect{10, 0, 80, 80}));
  split->SplitterMain()->SetPosition(90);
  // The whole bar has to fit before the range's end at 80, so 90 is cut to 80 - 3 = 77.
  EXPECT_EQ(split->SplitterMain()->Position(), 77);
}

TEST_F(SplitTest, AControlWithoutSizeKeepsItsValues) {
  split->SplitterMain()->SetPosition(150);
  // With no size there is nothing to clamp against. If clamping ran here, the position would
  // collapse and could not come back once the control gets its real size; 180 fits in the later
  // width of 300 and is kept.
  split->SetBounds(0, 0, 0, 0);
  split->SplitterMain()->SetPosition(180);
  EXPECT_EQ(split->SplitterMain()->Position(), 180);
  split->SetBounds(0, 0, 300, 200);
  EXPECT_EQ(split->SplitterMain()->Position(), 180);
}

TEST_F(SplitTest, TheBrowsersLayout) {
  split->SetBorderStyle(lsRaisedspb);
  // The bounds are set before the positions: in the default size of 200 by 100, positions 200 and
  // 160 would both be cut to 197 and 97.
  split->SetBounds(0, 0, 500, 300);
  split->SplitterMain()->SetPosition(200);
  split->Splitter2()->SetPosition(160);
  split->SetSplitterPlace(ossOdd);
  // ossOdd puts the second bar across the left side of the main bar, so panes 1 and 3 share the
  // width of 200 while pane 2 has the full height at the right. Each bar takes 3 pixels, hence the
  // starts at 163 and 203.
  EXPECT_TRUE(SameRect(split->Pane1()->PaneRect, TRect{0, 0, 200, 160}));
  EXPECT_TRUE(SameRect(split->Pane3()->PaneRect, TRect{0, 163, 200, 300}));
  EXPECT_TRUE(SameRect(split->Pane2()->PaneRect, TRect{203, 0, 500, 300}));
  EXPECT_TRUE(SameRect(split->Splitter2()->BarRect, TRect{0, 160, 200, 163}));
  // 1 pixel inside at the left and top, 2 at the right and bottom.
  TJovSplitPane* tree = split->Panes(0);
  EXPECT_EQ(tree->Left(), 1);
  EXPECT_EQ(tree->Top(), 1);
  // PaneRect includes the frame while the pane's own bounds lie inside it: 200 - 1 - 2 = 197 wide
  // and 160 - 3 = 157 high.
  EXPECT_EQ(tree->Width(), 197);
  EXPECT_EQ(tree->Height(), 157);
  EXPECT_EQ(split->Panes(1)->Left(), 204);
  EXPECT_EQ(split->Panes(1)->Width(), 500 - 203 - 3);
  EXPECT_EQ(split->Panes(2)->Top(), 164);
}

TEST_F(SplitTest, PropertiesAndPanesSurviveAStream) {
  split->SetBorderStyle(lsRaisedspb);
  split->SetBounds(0, 0, 500, 300);
  split->SplitterMain()->SetPosition(200);
  split->SplitterMain()->SetColor(clNavy);
  split->Splitter2()->SetPosition(160);
  split->Splitter2()->SetMin(20);
  split->SetSplitterPlace(ossOdd);
  split->Pane2()->SetColor(clYellow);
  split->Pane3()->SetAutoScroll(false);
  TMemoryStream stream;
  stream.WriteComponent(split);

  // Read into a control with its default panes: the streamed ones take
  // their place.
  auto* copy = new TJov3PaneSplitCtrl(form);
  copy->SetParent(form);
  // Writing leaves the stream at its end, so it has to be rewound before the copy can read it.
  stream.SetPosition(0);
  stream.ReadComponent(copy);
  EXPECT_EQ(copy->BorderStyle(), lsRaisedspb);
  EXPECT_EQ(copy->Width(), 500);
  EXPECT_EQ(copy->SplitterMain()->Position(), 200);
  EXPECT_EQ(copy->SplitterMain()->Color(), clNavy);
  EXPECT_EQ(copy->Splitter2()->Position(), 160);
  EXPECT_EQ(copy->Splitter2()->Min(), 20);
  EXPECT_EQ(copy->Splitter2()->Direction(), sdHorizontal);
  EXPECT_EQ(copy->SplitterPlace(), ossOdd);
  EXPECT_EQ(copy->Pane2()->Color(), clYellow);
  EXPECT_FALSE(copy->Pane3()->AutoScroll());
  // The copy owned three default panes before reading. Keeping them beside the streamed ones would
  // give six components, and the layout could be working on the wrong set.
  EXPECT_EQ(copy->ComponentCount(), 3) << "the default panes are gone";
  for (int i = 0; i < 3; ++i) {
    TJovSplitPane* pane = copy->Panes(i);
    EXPECT_EQ(pane->Owner(), copy);
    EXPECT_EQ(pane->Parent(), copy);
    EXPECT_EQ(pane->Left(), split->Panes(i)->Left()) << i;
    EXPECT_EQ(pane->Top(), split->Panes(i)->Top()) << i;
    EXPECT_EQ(pane->Width(), split->Panes(i)->Width()) << i;
    EXPECT_EQ(pane->Height(), split->Panes(i)->Height()) << i;
  }
  // Pane2 gives the settings object and Panes(1) the pane itself; both must show the value read,
  // so the streamed settings have to reach the new panes.
  EXPECT_EQ(copy->Panes(1)->Color(), clYellow);
  EXPECT_FALSE(copy->Panes(2)->AutoScroll());
  // The layout still works on the panes read.
  copy->SplitterMain()->SetPosition(250);
  // The bar starts at 250 and is 3 wide, and the frame adds 1 at the left: 250 + 3 + 1 = 254.
  EXPECT_EQ(copy->Panes(1)->Left(), 254);
}

TEST_F(SplitTest, PaneLayoutsOfEveryPlaceAndDirection) {
  // Without a border a pane fills its PaneRect, so Left and Width can be compared with the table
  // directly.
  split->SetBorderStyle(lsNone);
  split->SetBounds(0, 0, 400, 300);
  split->SplitterMain()->SetPosition(100);
  split->Splitter2()->SetPosition(50);
  // The numbering does not simply turn with the main bar. In each row pane 1 holds the top left
  // corner, pane 2 touches the right edge at 400 and pane 3 the bottom edge at 300; so in the last
  // row pane 3 lies to the left of pane 2.
  struct Case {
    TJovSplitDirection main;
    TJovSplitterPlace place;
    TRect p0, p1, p2, bar2;
  } cases[] = {
      {sdVertical, ossOdd, {0, 0, 100, 50}, {103, 0, 400, 300}, {0, 53, 100, 300}, {0, 50, 100, 53}},
      {sdVertical, ossEven, {0, 0, 100, 300}, {103, 0, 400, 50}, {103, 53, 400, 300}, {103, 50, 400, 53}},
      {sdHorizontal, ossOdd, {0, 0, 50, 100}, {53, 0, 400, 100}, {0, 103, 400, 300}, {50, 0, 53, 100}},
      {sdHorizontal, ossEven, {0, 0, 400, 100}, {53, 103, 400, 300}, {0, 103, 50, 300}, {50, 103, 53, 300}},
  };
  for (const Case& c : cases) {
    split->SplitterMain()->SetDirection(c.main);
    split->SetSplitterPlace(c.place);
    // The second bar's direction is never set here: it follows as the opposite of the main bar's,
    // while the positions 100 and 50 stay as they were.
    EXPECT_EQ(split->Splitter2()->Direction(), c.main == sdVertical ? sdHorizontal : sdVertical);
    EXPECT_TRUE(SameRect(split->Pane1()->PaneRect, c.p0)) << Show(split->Pane1()->PaneRect);
    EXPECT_TRUE(SameRect(split->Pane2()->PaneRect, c.p1)) << Show(split->Pane2()->PaneRect);
    EXPECT_TRUE(SameRect(split->Pane3()->PaneRect, c.p2)) << Show(split->Pane3()->PaneRect);
    EXPECT_TRUE(SameRect(split->Splitter2()->BarRect, c.bar2)) << Show(split->Splitter2()->BarRect);
    EXPECT_EQ(split->Panes(2)->Left(), c.p2.left);
    EXPECT_EQ(split->Panes(2)->Width(), c.p2.right - c.p2.left);
  }
}

TEST_F(SplitTest, PaneInfosReachTheirPanesAndAssignCopiesValues) {
  split->Pane2()->SetColor(clRed);
  split->Pane2()->SetAutoScroll(false);
  EXPECT_EQ(split->Panes(1)->Color(), clRed);
  EXPECT_FALSE(split->Panes(1)->AutoScroll());

  TJovMainSplitter other;
  other.SetPosition(70);
  other.SetMin(5);
  other.SetColor(clBlue);
  split->SetBounds(0, 0, 300, 200);
  // The source lives on the stack and belongs to no control, so its values have to be copied into
  // the control's own splitter; keeping the pointer would leave it dangling after the test.
  split->SetSplitterMain(&other);
  EXPECT_EQ(split->SplitterMain()->Position(), 70);
  EXPECT_EQ(split->SplitterMain()->Min(), 5);
  EXPECT_EQ(split->SplitterMain()->Color(), clBlue);
  // The default style lsLoweredspb takes 2 pixels at the left and 1 at the right, so a pane 70
  // wide leaves 67.
  EXPECT_EQ(split->Panes(0)->Width(), 70 - 3);
}

TEST_F(SplitTest, HitTestPrefersTheMainBar) {
  split->SetBorderStyle(lsNone);
  split->SetBounds(0, 0, 400, 300);
  split->SplitterMain()->SetPosition(100);
  split->Splitter2()->SetPosition(50);
  // The main bar covers x from 100 to 102 over the full height, and the second covers y from 50 to
  // 52 to the right of it.
  EXPECT_EQ(split->HitTest(TPoint{101, 10}), 0);
  EXPECT_EQ(split->HitTest(TPoint{200, 51}), 1);
  EXPECT_EQ(split->HitTest(TPoint{101, 51}), 0);
  EXPECT_EQ(split->HitTest(TPoint{10, 10}), -1);
  split->SetBorderStyle(lsLowered);
  // The pane's frame beside the bar counts as part of it: with a border of 2, the hit area already
  // begins at 100 - 2 = 98.
  EXPECT_EQ(split->HitTest(TPoint{98, 10}), 0);
}

TEST_F(SplitTest, DraggingTheBarsWithTheMouse) {
  form->Show();
  split->SetBounds(0, 0, 380, 250);
  split->SplitterMain()->SetPosition(100);
  split->Splitter2()->SetPosition(50);
  split->SetSplitterPlace(ossOdd);
  split->SplitterMain()->SetMin(20);
  // Simulated mouse input goes to whatever window is on the screen at that point, so the form has
  // to be visible before the first move.
  PumpUntil([&] { return IsWindowVisible(form->Handle()) != 0; });
  int changing = 0;
  std::vector<TJovCustomSplitter*> changed;
  split->OnSplitChanging = [&](TObject*) { ++changing; };
  split->OnSplitChange = [&](TObject* Sender, TJovCustomSplitter* Splitter) {
    EXPECT_EQ(Sender, split);
    changed.push_back(Splitter);
  };
  // The mouse is moved in screen coordinates, so each point below is an offset from the control's
  // top left corner.
  TPoint origin = split->ClientToScreen(TPoint{0, 0});

  // Over the main bar the cursor is the horizontal split; off it, back.
  MoveMouse(origin.x + 200, origin.y + 100);
  MoveMouse(origin.x + 101, origin.y + 100);
  EXPECT_EQ(split->Cursor(), crHSplit);
  MoveMouse(origin.x + 30, origin.y + 51);
  EXPECT_EQ(split->Cursor(), crVSplit);
  // The frame below the right pane belongs to the control itself.
  MoveMouse(origin.x + 200, origin.y + 249);
  EXPECT_EQ(split->Cursor(), crDefault);

  MoveMouse(origin.x + 101, origin.y + 100);
  LeftButton(true);
  EXPECT_EQ(split->DragIndex(), 0);
  MoveMouse(origin.x + 161, origin.y + 120);
  EXPECT_GT(changing, 0);
  // The layout waits for the release.
  EXPECT_EQ(split->SplitterMain()->Position(), 100);
  // The bar was grabbed at 101, one pixel inside it, and keeps that offset: the mouse moved 161 -
  // 101 = 60, so the bar goes from 100 to 160 and not to 161. The vertical move of 20 has no
  // effect.
  LeftButton(false);
  EXPECT_EQ(split->DragIndex(), -1);
  EXPECT_EQ(split->SplitterMain()->Position(), 160);
  // A drag reports OnSplitChange once, at the release, however many OnSplitChanging calls came
  // before it.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], split->SplitterMain());
  EXPECT_EQ(split->Panes(0)->Width(), 160 - 3);

  // Past the drag range's edge the bar stops at Min.
  MoveMouse(origin.x + 161, origin.y + 100);
  LeftButton(true);
  // The move of 159 to the left would put the bar at 160 - 159 = 1, below the Min of 20.
  MoveMouse(origin.x + 2, origin.y + 100);
  LeftButton(false);
  EXPECT_EQ(split->SplitterMain()->Position(), 20);

  // The second bar moves up and down only.
  MoveMouse(origin.x + 10, origin.y + 51);
  LeftButton(true);
  EXPECT_EQ(split->DragIndex(), 1);
  MoveMouse(origin.x + 40, origin.y + 131);
  LeftButton(false);
  // The mouse went down by 131 - 51 = 80, so the bar goes from 50 to 130; the 30 pixels to the
  // right are ignored.
  EXPECT_EQ(split->Splitter2()->Position(), 130);
  EXPECT_EQ(split->SplitterMain()->Position(), 20);
  ASSERT_EQ(changed.size(), 3u);
  EXPECT_EQ(changed[2], split->Splitter2());
}
