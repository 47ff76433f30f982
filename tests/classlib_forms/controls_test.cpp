// Controls: alignment, the parent chain and its notifications, hit tests and
// coordinates.
#include <algorithm>

#include "fixtures.h"
#include "typinfo.h"

using namespace formstest;

namespace {

// One child of an alignment case. The bounds are edges, not sizes: {0, 50, 5, 60} is 5 wide and 10
// high.
struct Child {
  TAlign align;
  RECT bounds;  // before alignment (left, top, right, bottom)
  bool visible = true;
};

struct AlignCase {
  // Free text for the failure message. The test's own name is "case" plus its index, since
  // googletest does not accept spaces or commas in names.
  const char* name;
  std::vector<Child> children;  // inserted in this order
  std::vector<RECT> expected;   // after alignment, same order
};

// Rectangles are compared as text because RECT has no equality operator, and a failed check then
// prints readable coordinates.
std::string Describe(const RECT& r) {
  return Format("(%ld,%ld)-(%ld,%ld)", long(r.left), long(r.top), long(r.right), long(r.bottom));
}

class AlignTable : public AppTest, public ::testing::WithParamInterface<AlignCase> {};

// A parent of 200 x 100 with no window: alignment needs none.
TEST_P(AlignTable, ChildrenTakeTheirPlaces) {
  // SetParent comes last, so each child enters with its listed bounds and alignment. Children
  // inserted earlier have already been moved by then. In "a new top at the same place goes first",
  // the first child sits at the top when the second arrives there; the newcomer takes 0 to 10 and
  // pushes it to 10 to 30.
  const AlignCase& c = GetParam();
  TWinProbe parent(nullptr);
  parent.SetBounds(0, 0, 200, 100);
  std::vector<TProbe*> children;
  for (const Child& spec : c.children) {
    // Owned by the parent, which frees it; the vector only keeps the order for the checks.
    auto* child = new TProbe(&parent);
    child->SetBoundsRect(spec.bounds);
    child->SetVisible(spec.visible);
    child->SetAlign(spec.align);
    child->SetParent(&parent);
    children.push_back(child);
  }
  for (size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(Describe(children[i]->BoundsRect()), Describe(c.expected[i])) << c.name << ", child " << i;
}

// Tops and bottoms are placed first, then left and right, and the client gets the rest. In the
// first case a top of 20 and a bottom of 10 leave the client 20 to 90 of the height of 100. A
// control keeps its size across its edge even when room runs out: in the last case the left one
// ends at 150 and the right one starts at 200 - 150 = 50. The client would end before it begins,
// so it is cut to zero width at 150.
INSTANTIATE_TEST_SUITE_P(
    Controls, AlignTable,
    ::testing::Values(
        AlignCase{"top, bottom, client",
                  {{alTop, {0, 0, 10, 20}}, {alBottom, {0, 0, 10, 10}}, {alClient, {0, 0, 5, 5}}},
                  {{0, 0, 200, 20}, {0, 90, 200, 100}, {0, 20, 200, 90}}},
        AlignCase{"left, right, client",
                  {{alLeft, {0, 0, 30, 5}}, {alRight, {0, 0, 40, 5}}, {alClient, {0, 0, 5, 5}}},
                  {{0, 0, 30, 100}, {160, 0, 200, 100}, {30, 0, 160, 100}}},
        AlignCase{"top takes the width before left",
                  {{alLeft, {0, 0, 30, 5}}, {alTop, {0, 0, 5, 20}}},
                  {{0, 20, 30, 100}, {0, 0, 200, 20}}},
        AlignCase{"two tops in the order of their places",
                  {{alTop, {0, 0, 5, 20}}, {alTop, {0, 50, 5, 60}}},
                  {{0, 0, 200, 20}, {0, 20, 200, 30}}},
        AlignCase{"a new top at the same place goes first",
                  {{alTop, {0, 0, 5, 20}}, {alTop, {0, 0, 5, 10}}},
                  {{0, 10, 200, 30}, {0, 0, 200, 10}}},
        AlignCase{"two bottoms, the lower one outside",
                  {{alBottom, {0, 0, 5, 10}}, {alBottom, {0, 0, 5, 20}}},
                  {{0, 90, 200, 100}, {0, 70, 200, 90}}},
        AlignCase{"a hidden control takes no room and is not moved",
                  {{alTop, {5, 5, 15, 25}, false}, {alClient, {0, 0, 5, 5}}},
                  {{5, 5, 15, 25}, {0, 0, 200, 100}}},
        AlignCase{"an unaligned control stays",
                  {{alNone, {5, 6, 15, 16}}, {alClient, {0, 0, 5, 5}}},
                  {{5, 6, 15, 16}, {0, 0, 200, 100}}},
        AlignCase{"sides overlap to nothing, never below zero",
                  {{alLeft, {0, 0, 150, 5}}, {alRight, {0, 0, 150, 5}}, {alClient, {0, 0, 5, 5}}},
                  {{0, 0, 150, 100}, {50, 0, 200, 100}, {150, 0, 150, 100}}}),
    [](const ::testing::TestParamInfo<AlignCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(AppTest, AlignmentFollowsTheParentAndWaitsWhileDisabled) {
  TWinProbe parent(nullptr);
  parent.SetBounds(0, 0, 200, 100);
  auto* top = new TProbe(&parent);
  top->SetHeight(20);
  top->SetAlign(alTop);
  top->SetParent(&parent);
  auto* client = new TProbe(&parent);
  client->SetAlign(alClient);
  client->SetParent(&parent);

  // Resizing the parent alone must lay the children out again: the top keeps its height of 20 and
  // takes the new width, and the client gets the rest.
  parent.SetBounds(0, 0, 300, 150);
  EXPECT_EQ(Describe(top->BoundsRect()), Describe({0, 0, 300, 20}));
  EXPECT_EQ(Describe(client->BoundsRect()), Describe({0, 20, 300, 150}));

  // While alignment is disabled the top grows to 50 but the client stays at 20. EnableAlign makes
  // up for the missed pass, which leaves the client 150 - 50 = 100 high.
  parent.DisableAlign();
  top->SetHeight(50);
  EXPECT_EQ(client->Top(), 20) << "aligned while alignment was disabled";
  parent.EnableAlign();
  EXPECT_EQ(client->Top(), 50);
  EXPECT_EQ(client->Height(), 100);

  // Hiding the top gives its room back to the client.
  top->SetVisible(false);
  EXPECT_EQ(Describe(client->BoundsRect()), Describe({0, 0, 300, 150}));
}

// A parent with a window and a margin of its own, and one that lays its
// children out itself.
class TFramedParent : public TWinProbe {
  ORVO_CLASS(TFramedParent, TWinProbe)
  using TWinProbe::TWinProbe;
  // Counts alignment passes, whichever of the two layouts is used.
  int Alignments = 0;
  bool Row = false;

 protected:
  // Takes a margin of 5 off each side before the children are placed.
  void AdjustClientRect(TRect& Rect) override { InflateRect(&Rect, -5, -5); }
  // Rect arrives already reduced by AdjustClientRect, so a row starts at 5,5 and not at 0,0.
  void AlignControls(TControl* AControl, TRect& Rect) override {
    ++Alignments;
    if (!Row) {
      TWinProbe::AlignControls(AControl, Rect);
      return;
    }
    // Places the children side by side in list order, each with its own width and a height of 10,
    // whatever their Align says. Widths 20 and 30 give 5 to 25 and 25 to 55.
    int x = Rect.left;
    for (int i = 0; i < ControlCount(); ++i) {
      Controls(i)->SetBounds(x, Rect.top, Controls(i)->Width(), 10);
      x += Controls(i)->Width();
    }
  }
};
ORVO_CLASS_INFO(TFramedParent)

TEST_F(AppTest, AlignmentIsOverridable) {
  TForm* form = ShownForm(app());
  auto* framed = new TFramedParent(form);
  framed->SetBounds(10, 10, 100, 80);
  framed->SetParent(form);
  auto* client = new TWinProbe(form);
  client->SetAlign(alClient);
  client->SetParent(framed);
  // Taken from the control instead of assuming 100 x 80, so the expected margins are measured from
  // its actual client area.
  TRect inner = framed->ClientRect();
  EXPECT_EQ(Describe(client->BoundsRect()), Describe({5, 5, inner.right - 5, inner.bottom - 5}));
  EXPECT_EQ(Describe(client->BoundsRect()), Describe([&] {
              // Reads where the window really is. GetWindowRect gives screen coordinates; mapping
              // from the null window to the framed one turns them into its client coordinates. The
              // count of 2 treats the rectangle as two points.
              RECT r{};
              GetWindowRect(client->Handle(), &r);
              MapWindowPoints(nullptr, framed->Handle(), reinterpret_cast<POINT*>(&r), 2);
              return r;
            }()))
      << "the window follows the control";

  auto* row = new TFramedParent(form);
  row->Row = true;
  row->SetBounds(0, 0, 100, 50);
  row->SetParent(form);
  auto* a = new TProbe(form);
  a->SetWidth(20);
  a->SetParent(row);
  auto* b = new TProbe(form);
  b->SetWidth(30);
  b->SetParent(row);
  EXPECT_EQ(Describe(a->BoundsRect()), Describe({5, 5, 25, 15}));
  EXPECT_EQ(Describe(b->BoundsRect()), Describe({25, 5, 55, 15}));
  // The number of passes up to here is not fixed by the test; only a rise after the resize counts.
  const int before = row->Alignments;
  row->SetWidth(120);  // a new size lays them out again
  EXPECT_GT(row->Alignments, before);
}

// Each property flows from parent to child until the child is given a value of its own. A follower
// with a window and a windowless grandchild below it check that the change passes through both
// kinds of control.
TEST_F(AppTest, ParentColourFontAndHintFlowDown) {
  TWinProbe parent(nullptr);
  auto* follower = new TWinProbe(&parent);
  follower->SetParentColor(true);
  follower->SetParent(&parent);
  auto* own = new TProbe(&parent);
  // Setting a colour directly, before the parent is set, keeps this control out of the colour
  // changes below, though it still follows the font.
  own->SetColor(clYellow);
  own->SetParent(&parent);
  auto* grandchild = new TProbe(&parent);
  grandchild->SetParentColor(true);
  grandchild->SetParent(follower);

  // Drops the messages from construction and insertion, so the CM_COLORCHANGED found below comes
  // from the parent's change.
  follower->Messages.clear();
  parent.SetColor(clRed);
  EXPECT_EQ(follower->Color(), clRed);
  EXPECT_TRUE(follower->ParentColor());
  EXPECT_EQ(grandchild->Color(), clRed) << "through two levels";
  EXPECT_EQ(own->Color(), clYellow);
  EXPECT_NE(std::find(follower->Messages.begin(), follower->Messages.end(), UINT(CM_COLORCHANGED)),
            follower->Messages.end());

  follower->SetColor(clBlue);
  EXPECT_FALSE(follower->ParentColor()) << "a colour of its own ends the following";
  parent.SetColor(clGreen);
  EXPECT_EQ(follower->Color(), clBlue);

  parent.Font()->SetSize(20);
  parent.Font()->SetName("Arial");
  EXPECT_EQ(own->Font()->Size(), 20);
  EXPECT_EQ(grandchild->Font()->Name(), "Arial");
  EXPECT_TRUE(own->ParentFont());
  // Changing the control's font object is enough to end the following; there is no separate call
  // to clear ParentFont.
  own->Font()->SetSize(9);
  EXPECT_FALSE(own->ParentFont());
  parent.Font()->SetSize(14);
  EXPECT_EQ(own->Font()->Size(), 9);

  parent.SetShowHint(true);
  EXPECT_TRUE(own->ShowHint());
  EXPECT_TRUE(grandchild->ShowHint());
}

TEST_F(AppTest, ControlListAndStateChangesAreAnnounced) {
  TWinProbe parent(nullptr);
  parent.SetName("Parent");
  auto* child = new TWinProbe(&parent);
  // Forgets what construction and naming sent, so only the insertion and removal below are
  // counted.
  parent.Messages.clear();
  child->SetParent(&parent);
  child->SetParent(nullptr);
  std::vector<UINT> lists;
  for (UINT m : parent.Messages)
    if (m == CM_CONTROLLISTCHANGE || m == CM_CONTROLCHANGE) lists.push_back(m);
  // Insertion and removal each send the same pair, the list change before the control change.
  EXPECT_EQ(lists, (std::vector<UINT>{CM_CONTROLLISTCHANGE, CM_CONTROLCHANGE, CM_CONTROLLISTCHANGE, CM_CONTROLCHANGE}));

  child->Messages.clear();
  child->SetVisible(false);
  child->SetEnabled(false);
  child->SetText("x");
  child->SetColor(clRed);
  child->Font()->SetSize(13);
  child->SetCursor(crHourGlass);
  // The whole list is compared, so each setter must send exactly one message, in the order of the
  // calls.
  EXPECT_EQ(child->Messages, (std::vector<UINT>{CM_VISIBLECHANGED, CM_ENABLEDCHANGED, CM_TEXTCHANGED, CM_COLORCHANGED,
                                                CM_FONTCHANGED, CM_CURSORCHANGED}));
  child->Messages.clear();
  // Hidden and "x" are the values already in place, so the setters must return without announcing
  // anything.
  child->SetVisible(false);
  child->SetText("x");
  EXPECT_TRUE(child->Messages.empty()) << "no change, no notification";
  delete child;

  // The caption follows the name while they are equal.
  TProbe label(nullptr);
  label.SetName("Label1");
  EXPECT_EQ(label.Caption(), "Label1");
  label.SetName("Label2");
  EXPECT_EQ(label.Caption(), "Label2");
  // From here caption and name differ, so the next rename leaves the caption alone.
  label.SetCaption("Other");
  label.SetName("Label3");
  EXPECT_EQ(label.Caption(), "Other");
}

TEST_F(AppTest, SystemColourChangesReachEveryControl) {
  TForm* form = ShownForm(app());
  auto* panel = new TWinProbe(form);
  panel->SetParent(form);
  auto* inner = new TWinProbe(form);
  inner->SetParent(panel);
  auto* probe = new TProbe(form);
  probe->SetParent(inner);
  // Sent to the form only. It has to travel through panel and inner to the windowless probe at the
  // third level, and reach each exactly once.
  SendMessageA(form->Handle(), WM_SYSCOLORCHANGE, 0, 0);
  for (const std::vector<UINT>* got : {&panel->Messages, &inner->Messages, &probe->Messages})
    EXPECT_EQ(std::count(got->begin(), got->end(), UINT(CM_SYSCOLORCHANGE)), 1);
}

// Both the control itself and its own child are refused, since either would close the parent chain
// into a loop. The refusal must come before anything is changed, so the existing links are checked
// afterwards.
TEST_F(AppTest, APartOfItselfCannotBeTheParent) {
  TWinProbe parent(nullptr);
  auto* child = new TWinProbe(&parent);
  child->SetParent(&parent);
  EXPECT_THROW(parent.SetParent(&parent), EInvalidOperation);
  EXPECT_THROW(parent.SetParent(child), EInvalidOperation);
  EXPECT_EQ(child->Parent(), &parent);
  EXPECT_EQ(parent.Parent(), nullptr);
}

TEST_F(AppTest, ControlAtPosFindsTheTopmostIncludingDisabledOnRequest) {
  TWinProbe parent(nullptr);
  parent.SetBounds(0, 0, 200, 100);
  // Across the width, bottom covers 0 to 100, top 50 to 150 and window 140 to 200. At 60 both
  // probes overlap; at 145 top and window do.
  auto* bottom = new TProbe(&parent);
  bottom->SetBounds(0, 0, 100, 100);
  bottom->SetParent(&parent);
  auto* top = new TProbe(&parent);
  top->SetBounds(50, 0, 100, 100);
  top->SetParent(&parent);
  auto* window = new TWinProbe(&parent);
  window->SetBounds(140, 0, 60, 100);
  window->SetParent(&parent);

  // One hit test: a point in the parent's client coordinates, the two flags for ControlAtPos and
  // the control it should return, null for none.
  struct Probe {
    TPoint at;
    bool allowDisabled, allowWindows;
    TControl* expected;
  };
  auto check = [&](const std::vector<Probe>& probes, const char* stage) {
    for (const Probe& p : probes)
      EXPECT_EQ(parent.ControlAtPos(p.at, p.allowDisabled, p.allowWindows), p.expected)
          << stage << " at " << p.at.x << "," << p.at.y;
  };
  // Without allowWindows the windowed child is passed over: 145 gives top, and 199,99, which only
  // the window covers, gives nothing. The parent is 200 wide, so x = 200 is already outside.
  check({{{10, 10}, false, false, bottom},
         {{60, 10}, false, false, top},
         {{145, 10}, false, false, top},
         {{145, 10}, false, true, window},
         {{199, 99}, false, false, nullptr},
         {{200, 10}, false, true, nullptr}},
        "all enabled");
  // A disabled control is skipped and the one beneath is found, unless the caller asks for
  // disabled ones.
  top->SetEnabled(false);
  check({{{60, 10}, false, false, bottom}, {{60, 10}, true, false, top}}, "top disabled");
  // A hidden control is never found, even with disabled ones allowed.
  top->SetVisible(false);
  check({{{60, 10}, true, false, bottom}}, "top hidden");
  // Both cover 60,10 again once top is visible, so the answer depends on the stacking order alone.
  bottom->BringToFront();
  top->SetVisible(true);
  check({{{60, 10}, true, false, bottom}}, "bottom brought to front");
}

TEST_F(AppTest, CoordinatesOfWindowlessControls) {
  TForm* form = ShownForm(app(), 100, 100, 400, 300);
  auto* panel = new TWinProbe(form);
  panel->SetBounds(20, 30, 200, 100);
  panel->SetParent(form);
  auto* probe = new TProbe(form);
  probe->SetBounds(5, 7, 40, 30);
  probe->SetParent(panel);

  // The panel's client origin on the screen, taken from the system. The probe has no window, so
  // its point 1,2 is offset by its place 5,7 in the panel, giving 6,9 from that origin.
  POINT origin{0, 0};
  ClientToScreen(panel->Handle(), &origin);
  TPoint p = probe->ClientToScreen(TPoint{1, 2});
  EXPECT_EQ(p.x, origin.x + 6);
  EXPECT_EQ(p.y, origin.y + 9);
  TPoint back = probe->ScreenToClient(p);
  EXPECT_EQ(back.x, 1);
  EXPECT_EQ(back.y, 2);
  EXPECT_EQ(Describe(probe->ClientRect()), Describe({0, 0, 40, 30}));
  EXPECT_TRUE(probe->Showing());
  // Showing depends on the parents as well, while Visible is the control's own setting and stays
  // true.
  panel->SetVisible(false);
  EXPECT_FALSE(probe->Showing());
  EXPECT_TRUE(probe->Visible());

  // With no parent there is no window to measure from, so the conversion raises.
  TProbe orphan(nullptr);
  EXPECT_THROW(orphan.ClientToScreen(TPoint{0, 0}), EInvalidOperation);
}

// Writes through the type information and reads through the ordinary methods, so a property bound
// to the wrong setter would show. Enumerations travel as ordinals, hence the cast of alRight.
TEST_F(AppTest, PublishedPropertiesReachTheControl) {
  TWinProbe control(nullptr);
  SetOrdProp(&control, GetPropInfo(&control, "Width"), 77);
  SetStrProp(&control, GetPropInfo(&control, "Caption"), "Named");
  SetOrdProp(&control, GetPropInfo(&control, "Align"), int(alRight));
  EXPECT_EQ(control.Width(), 77);
  EXPECT_EQ(control.Text(), "Named");
  EXPECT_EQ(control.Align(), alRight);
  EXPECT_EQ(GetOrdProp(&control, GetPropInfo(&control, "Visible")), 1);
  EXPECT_EQ(GetPropInfo(&control, "Color")->PropType, ColorTypeInfo());
  EXPECT_NE(GetPropInfo(&control, "OnClick"), nullptr);
}

}  // namespace
