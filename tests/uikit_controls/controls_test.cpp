// The kit's control bases: the image-list link (change repaint, free
// notification, the "Internal" reference to a global list), the bounds
// change flags, transparency and the mouse wheel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../classlib_forms/fixtures.h"
#include "forms.h"
#include "jovcont.h"
#include "jovctrl.h"

using namespace formstest;

namespace {

// Counts notifications, so a test can tell a call that took effect from one that was ignored.
// Three such recorders stand for a component without a window, a graphic control and a windowed
// control. Each overrides the virtual method through which its base hears of a change, and the
// tests compare the counts before and after an action.
class TRecordingComponent : public TJovContainerComponent {
  ORVO_CLASS(TRecordingComponent, TJovContainerComponent)
  explicit TRecordingComponent(TComponent* AOwner) : TJovContainerComponent(AOwner) {}
  int Changes = 0;
  // Counts without calling the base. The setters below and the linked list both arrive here, so
  // one counter covers both paths.
  void GetChange(TObject*) override { ++Changes; }
};
ORVO_CLASS_INFO(TRecordingComponent)

class TRecordingGraphic : public TJovBaseGraphicControl {
  ORVO_CLASS(TRecordingGraphic, TJovBaseGraphicControl)
  explicit TRecordingGraphic(TComponent* AOwner) : TJovBaseGraphicControl(AOwner) {
    // Set in the constructor body, after the base is built, so a bounds change raised by the base
    // constructor would not be recorded. Bounds is already constructed by then, so the handler can
    // append to it.
    OnBoundsChange = [this](TObject*, TJovBoundsChange Flags) { Bounds.push_back(Flags); };
  }
  std::vector<TJovBoundsChange> Bounds;
  int Changes = 0;
  // Counts first and then forwards, so the control still reacts to the change as its base does.
  void Changed(TObject* Sender) override {
    ++Changes;
    TJovBaseGraphicControl::Changed(Sender);
  }
};
ORVO_CLASS_INFO(TRecordingGraphic)

class TRecordingWindowed : public TJovCustomControl {
  ORVO_CLASS(TRecordingWindowed, TJovCustomControl)
  explicit TRecordingWindowed(TComponent* AOwner) : TJovCustomControl(AOwner) {}
  int ListChanges = 0;
  // Forwards for the same reason as the graphic recorder: the test observes the notification
  // without replacing its handling.
  void ImageListChanged(TObject* Sender) override {
    ++ListChanges;
    TJovCustomControl::ImageListChanged(Sender);
  }
  using TJovCustomControl::SetTransparent;
};
ORVO_CLASS_INFO(TRecordingWindowed)

TEST(ContainerComponent, IndexesIgnoreNegativeAndEqualValues) {
  TRecordingComponent c(nullptr);
  c.SetListIndex(-1);
  EXPECT_EQ(c.ListIndex(), 0);
  c.SetImageIndex(2);  // no list: stored, nothing to tell
  EXPECT_EQ(c.ImageIndex(), 2);
  EXPECT_EQ(c.Changes, 0);
  // Declared after the component and so destroyed before it: at the end of the test the list goes
  // away while still linked.
  TJovBitmapList list(nullptr);
  c.SetImageList(&list);
  EXPECT_EQ(c.Changes, 1);
  c.SetListIndex(3);
  // Of these three calls only the first counts: 3 replaces 0, the second 3 is equal, and -5 is
  // negative. The count goes from 1 to 2.
  c.SetListIndex(3);
  c.SetImageIndex(-5);
  EXPECT_EQ(c.Changes, 2);
  // The list's changes arrive through the link.
  list.AddItem();
  EXPECT_EQ(c.Changes, 3);
}

TEST(ContainerComponent, FreedListIsLetGoEverywhere) {
  // Held by pointer so that the list can be destroyed while its three users are still alive.
  auto list = std::make_unique<TJovBitmapList>(nullptr);
  TRecordingComponent a(nullptr);
  TRecordingGraphic b(nullptr);
  TRecordingWindowed w(nullptr);
  a.SetImageList(list.get());
  b.SetImageList(list.get());
  w.SetImageList(list.get());
  EXPECT_EQ(list->LinkCount(), 3);
  // Destroying the list has to clear the pointer in every linked user. One left behind would
  // dangle and be used at the next repaint or unlink.
  list.reset();
  EXPECT_EQ(a.ImageList(), nullptr);
  EXPECT_EQ(b.ImageList(), nullptr);
  EXPECT_EQ(w.ImageList(), nullptr);
}

TEST(ContainerComponent, SwitchingListsMovesTheLink) {
  TJovBitmapList one(nullptr), two(nullptr);
  TRecordingWindowed w(nullptr);
  w.SetImageList(&one);
  w.SetImageList(&two);
  EXPECT_EQ(one.LinkCount(), 0);
  EXPECT_EQ(two.LinkCount(), 1);
  // Assigning a list may notify by itself, so the checks are relative to this count. The change to
  // the old list must leave it alone and the change to the new one must add exactly one.
  const int before = w.ListChanges;
  one.AddItem();
  EXPECT_EQ(w.ListChanges, before);
  two.AddItem();
  EXPECT_EQ(w.ListChanges, before + 1);
}

// The streamed form of a component and what a new one reads back from it.
template <class T>
std::unique_ptr<T> RoundTrip(T& Source, std::string& Bytes) {
  TMemoryStream s;
  s.WriteComponent(&Source);
  // The bytes are copied by explicit size because the stream is binary and may hold zeros. Each
  // call replaces the former content, so a later search sees just the latest component.
  Bytes.assign(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  // Writing leaves the position at the end; without the rewind the read would find nothing.
  s.SetPosition(0);
  auto back = std::make_unique<T>(nullptr);
  s.ReadComponent(back.get());
  return back;
}

TEST(ContainerComponent, GlobalListStreamsAsInternal) {
  TRecordingComponent c(nullptr);
  c.SetName("Comp");
  std::string bytes;
  c.SetImageList(JovGlobalContainer()->BitmapList());
  auto back = RoundTrip(c, bytes);
  EXPECT_NE(bytes.find("Internal"), std::string::npos);
  EXPECT_NE(bytes.find("JovBML30"), std::string::npos);
  // Compares pointers: reading must find the one global list again, not build an equal copy.
  EXPECT_EQ(back->ImageList(), JovGlobalContainer()->BitmapList());

  TRecordingGraphic g(nullptr);
  g.SetName("Graphic");
  g.SetImageList(JovGlobalContainer()->ImageList());
  auto gBack = RoundTrip(g, bytes);
  EXPECT_NE(bytes.find("JovIML30"), std::string::npos);
  EXPECT_EQ(gBack->ImageList(), JovGlobalContainer()->ImageList());

  // A list of one's own is no global reference: nothing is written.
  TJovBitmapList own(nullptr);
  c.SetImageList(&own);
  auto none = RoundTrip(c, bytes);
  EXPECT_EQ(bytes.find("Internal"), std::string::npos);
  EXPECT_EQ(none->ImageList(), nullptr);
}

TEST(BaseControl, BoundsChangeReportsMovedAndResized) {
  TRecordingGraphic g(nullptr);
  EXPECT_EQ(g.Width(), 30);
  EXPECT_EQ(g.Height(), 30);
  // Starts the record empty, so the entries checked below come from the four calls that follow.
  g.Bounds.clear();
  // The size stays at the default 30 by 30, so this is a pure move. Next only the width changes,
  // 30 to 40, a pure resize. The third call changes both, and the fourth repeats it and must
  // report nothing, which leaves three entries.
  g.SetBounds(5, 6, 30, 30);
  g.SetBounds(5, 6, 40, 30);
  g.SetBounds(1, 1, 2, 2);
  g.SetBounds(1, 1, 2, 2);
  // Stops the test on a wrong count, since the lines below index the vector.
  ASSERT_EQ(g.Bounds.size(), 3u);
  EXPECT_EQ(g.Bounds[0], TJovBoundsChange{bcMoved});
  EXPECT_EQ(g.Bounds[1], TJovBoundsChange{bcResized});
  EXPECT_EQ(g.Bounds[2], (TJovBoundsChange{bcMoved, bcResized}));
}

TEST(BaseControl, AboutKeepsTenCharacters) {
  TRecordingGraphic g(nullptr);
  // Thirteen characters go in and the first ten are kept.
  g.SetAbout("0123456789abc");
  EXPECT_EQ(g.About(), "0123456789");
}

class ControlsTest : public AppTest {};

TEST_F(ControlsTest, TransparencyFollowsTheParent) {
  TForm* form = ShownForm(app());
  auto* g = new TRecordingGraphic(form);
  g->SetParent(form);
  EXPECT_TRUE(g->Transparent());
  EXPECT_FALSE(g->ControlStyle().Contains(csOpaque));
  // A plain windowed kit control cannot show its parent's background.
  EXPECT_FALSE(g->IsTransparentActive());
  auto* w = new TRecordingWindowed(form);
  w->SetParent(form);
  // Moves the graphic control from the form onto the windowed one, which then decides whether
  // transparency can take effect.
  g->SetParent(w);
  EXPECT_FALSE(g->IsTransparentActive());
  // Asking for transparency is not enough: the windowed control keeps the setting but still
  // reports it as inactive.
  w->SetTransparent(true);
  EXPECT_FALSE(w->IsTransparentActive());
  EXPECT_EQ(w->Width(), 100);
  EXPECT_EQ(w->Height(), 40);

  g->SetTransparent(false);
  EXPECT_TRUE(g->ControlStyle().Contains(csOpaque));
  // Taken after SetTransparent, which may itself count as a change.
  const int before = g->Changes;
  // Only a transparent child of a transparent parent hears of its background.
  g->Perform(CM_JOVBACKGROUNDCHANGED);
  EXPECT_EQ(g->Changes, before);
}

TEST_F(ControlsTest, PlainWindowedControlStillErasesItsBackground) {
  TForm* form = ShownForm(app());
  auto* w = new TRecordingWindowed(form);
  w->SetParent(form);
  w->SetColor(clRed);
  w->SetTransparent(true);
  w->SetBounds(10, 10, 50, 40);
  w->Repaint();
  // Lets pending messages run, so the window is painted before its pixel is read.
  Pump(50);
  HDC dc = GetDC(w->Handle());
  EXPECT_EQ(GetPixel(dc, 25, 20), RGB(255, 0, 0));
  // Erased by the platform, not skipped.
  SetPixel(dc, 25, 20, RGB(0, 0, 255));
  EXPECT_NE(SendMessageA(w->Handle(), WM_ERASEBKGND, WPARAM(dc), 0), 0);
  // The pixel was just set to blue, so red here shows that the message really filled the
  // background and did not merely return nonzero.
  EXPECT_EQ(GetPixel(dc, 25, 20), RGB(255, 0, 0));
  ReleaseDC(w->Handle(), dc);
}

TEST_F(ControlsTest, WheelReportsNotchesAtTheClientPoint) {
  TForm* form = ShownForm(app());
  auto* w = new TRecordingWindowed(form);
  w->SetParent(form);
  w->SetBounds(10, 10, 80, 40);
  // Starting values that no expected result shares, so a handler that is not called fails the
  // test.
  int x = -1, y = -1, delta = 0;
  w->OnMouseWheel = [&](TObject*, int X, int Y, int Delta) {
    x = X;
    y = Y;
    delta = Delta;
  };
  // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages. The event must hand
  // back the client point 7, 9.
  const TPoint at = w->ClientToScreen(TPoint{7, 9});
  // The high word holds the rotation, and WHEEL_DELTA is one notch, so the handler gets 1.
  SendMessageA(w->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA)), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(delta, 1);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
  // The cast to short and then WORD keeps the sign in 16 bits; the control has to read the high
  // word as signed to arrive at -1.
  SendMessageA(w->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-WHEEL_DELTA))), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(delta, -1);
}

TEST_F(ControlsTest, MouseEnterAndExitEvents) {
  TForm* form = ShownForm(app());
  auto* g = new TRecordingGraphic(form);
  g->SetParent(form);
  int enters = 0, exits = 0;
  g->OnMouseEnter = [&](TObject*) { ++enters; };
  g->OnMouseExit = [&](TObject*) { ++exits; };
  // Delivered straight to the control, so the test needs no real mouse movement.
  g->Perform(CM_MOUSEENTER);
  g->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
}

}  // namespace
