// The kit's simple label: sizing to its 3D text, painting, the accelerator
// that focuses a companion control, and the link modes with the shell
// behind a seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../classlib_forms/fixtures.h"
#include "forms.h"
#include "jovdraw.h"
#include "jovlabel.h"
#include "pixels.h"
#include "stdctrls.h"

using namespace formstest;

namespace {

// The label is tested on a real, shown form: Perform sends it the mouse and key messages, and its
// painting is read back from the screen. JovShellOpen() returns a function that can be replaced,
// and SetUp swaps in one that records the target and returns shellResult, so a click on a link
// launches nothing. The form is white, so a pixel of another colour inside the label counts as
// painted.
class LabelTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    saved = JovShellOpen();
    // The replacement captures this fixture, so it must not stay installed after the test;
    // TearDown puts the saved function back before the base class cleans up.
    JovShellOpen() = [this](HWND, const std::string& Target) -> INT_PTR {
      opened.push_back(Target);
      return shellResult;
    };
    form = ShownForm(app(), 100, 100, 400, 300);
    form->SetColor(clWhite);
    label = new TJovSimpleLabel(form);
    label->SetParent(form);
    label->SetLeft(10);
    label->SetTop(10);
  }
  void TearDown() override {
    JovShellOpen() = saved;
    AppTest::TearDown();
  }
  // Clicks the label as the mouse does.
  void ClickLabel() {
    label->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    label->Perform(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  }

  TJovShellOpen saved;
  std::vector<std::string> opened;
  // Follows ShellExecute, where a value above 32 means success. A test sets a low value to play a
  // failed start.
  INT_PTR shellResult = 42;
  TForm* form = nullptr;
  TJovSimpleLabel* label = nullptr;
};

TEST_F(LabelTest, SizesItselfToTheMeasuredText) {
  label->SetCaption("Hello there");
  TRect r = Rect(0, 0, 0, 0);
  // Measuring starts from an empty rectangle and leaves the needed size in right and bottom, which
  // the label must match.
  Measure3DText("Hello there", label->Font3D(), r, label->Font(), false, true, 0);
  EXPECT_EQ(label->Width(), r.right);
  EXPECT_EQ(label->Height(), r.bottom);
  const int plain = label->Width();
  label->Font3D()->SetLightDepth(3);
  label->Font3D()->SetStyle(tdRaised);
  // A raised effect of depth 3 widens the text by 3 pixels, and the label follows without a new
  // caption.
  EXPECT_EQ(label->Width(), plain + 3);  // the effect's depth
  label->SetAutoSize(false);
  label->SetCaption("Hello there, and a much longer text");
  EXPECT_EQ(label->Width(), plain + 3);
}

TEST_F(LabelTest, AmpersandIsDrawnOnlyWithoutAccelerators) {
  label->SetCaption("&A&B");
  const int withAccel = label->Width();
  label->SetShowAccelChar(false);
  // Sent by hand so that the label measures its text again. With accelerators "&A&B" is as wide as
  // AB; without them all four characters count.
  label->Perform(CM_TEXTCHANGED);
  EXPECT_GT(label->Width(), withAccel);
}

TEST_F(LabelTest, NothingToPaintOnlyWhenTransparentAndEmpty) {
  EXPECT_TRUE(label->NothingToPaint());
  label->SetCaption("x");
  EXPECT_FALSE(label->NothingToPaint());
  label->SetCaption("");
  label->SetTransparent(false);
  // An opaque label still has its background to fill, even without text.
  EXPECT_FALSE(label->NothingToPaint());
}

COLORREF ScreenPixel(TControl* Control, int X, int Y) {
  const TPoint p = Control->ClientToScreen(TPoint{X, Y});
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return c;
}

// Rows of the label's rectangle on the screen that hold a pixel other than white.
std::pair<int, int> InkRows(TControl* Control) {
  // Copies the label's area from the screen in one go and searches the copy, so the form must be
  // visible and painted before the call. The result is the first and last row with ink, or -1 for
  // both when there is none.
  const int w = Control->Width(), h = Control->Height();
  const TPoint origin = Control->ClientToScreen(TPoint{0, 0});
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  // The bitmap is taken out of the device context before its pixels are read, and before it is
  // deleted, since GDI does not delete a selected bitmap.
  SelectObject(copy, old);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  const orvo::test::Image image = orvo::test::ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  int first = -1, last = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const orvo::test::Rgba p = image.at(x, y);
      if (p.r != 255 || p.g != 255 || p.b != 255) {
        if (first < 0) first = y;
        last = y;
        // One such pixel settles the row; last moves down with each row that has one.
        break;
      }
    }
  return {first, last};
}

TEST_F(LabelTest, TransparentEmptyLabelPaintsNothing) {
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 60, 30);
  form->Repaint();
  Pump(50);
  EXPECT_EQ(InkRows(label).first, -1);
}

TEST_F(LabelTest, MultiLineCentredBlockSitsInTheMiddle) {
  label->SetAutoSize(false);
  label->SetMultiLine(true);
  label->SetAlignment(agCenter);
  label->SetBounds(10, 10, 120, 120);
  // The carriage return parts the two lines.
  label->SetCaption("one\rtwo");
  form->Repaint();
  Pump(50);
  const auto [first, last] = InkRows(label);
  ASSERT_GE(first, 0);
  // Counts the empty rows on each side: in a height of 120, ink from row 45 to row 75 leaves 45
  // above and 120 - 1 - 75 = 44 below.
  const int above = first, below = label->Height() - 1 - last;
  // Letters do not fill their line height evenly, so the block need not be centred to the pixel.
  // The next check rules out ink that reaches from edge to edge.
  EXPECT_NEAR(above, below, 8) << first << " " << last;
  EXPECT_GT(above, 20);
}

TEST_F(LabelTest, OpaqueLabelFillsWithItsColour) {
  label->SetTransparent(false);
  label->SetColor(clRed);
  label->SetCaption("x");
  form->Repaint();
  Pump(50);
  // The bottom right corner lies away from the strokes of the letter, so it shows the fill and
  // that it reaches the edge.
  EXPECT_EQ(ScreenPixel(label, label->Width() - 1, label->Height() - 1), RGB(255, 0, 0));
}

TEST_F(LabelTest, AcceleratorFocusesTheCompanionControl) {
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 100, 80, 24);
  label->SetCaption("&Name");
  label->SetFocusControl(edit);
  // A result of 0 means the key was not taken, 1 that it was. The small n matches "&Name", so case
  // does not count.
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'x'), 0);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'n'), 1);
  EXPECT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  label->SetShowAccelChar(false);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'n'), 0);
  label->SetShowAccelChar(true);
  delete edit;
  // The label must drop its pointer when the companion is freed; the key is then no longer taken,
  // where it would otherwise reach a freed control.
  EXPECT_EQ(label->FocusControl(), nullptr);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'n'), 0);
}

TEST_F(LabelTest, JumpModeSetsTheLinkLook) {
  label->SetJumpMode(jmInternet);
  EXPECT_EQ(label->Font()->Color(), clBlue);
  EXPECT_TRUE(label->Font()->Style().Contains(fsUnderline));
  EXPECT_EQ(label->Cursor(), crJovHand);
  label->SetJumpMode(jmNone);
  EXPECT_EQ(label->Font()->Color(), clBlack);
  EXPECT_FALSE(label->Font()->Style().Contains(fsUnderline));
  EXPECT_EQ(label->Cursor(), crDefault);
  // Set before the mode, so the link look is applied without the underline.
  label->SetJumpUnderline(false);
  label->SetJumpMode(jmApplication);
  EXPECT_FALSE(label->Font()->Style().Contains(fsUnderline));
}

TEST_F(LabelTest, ClickOpensTheTarget) {
  struct Case {
    TJovJumpModes mode;
    std::string jump, caption, target;
  } cases[] = {
      {jmInternet, "", "me@example.org", "mailto:me@example.org"},
      {jmInternet, "", "www.example.org", "www.example.org"},
      {jmInternet, "  ", "www.example.org", "www.example.org"},  // a blank jump is none
      {jmInternet, "http://example.org/", "Home page", "http://example.org/"},
      {jmApplication, "", "me@example.org", "me@example.org"},   // no mail prefix
      {jmApplication, "notes.txt", "Notes", "notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    opened.clear();
    label->SetJumpMode(c.mode);
    label->SetJump(c.jump);
    label->SetCaption(c.caption);
    int clicks = 0;
    label->OnClick = [&](TObject*) { ++clicks; };
    ClickLabel();
    EXPECT_EQ(clicks, 1);
    // Stops the test when nothing was opened, since the next line reads the first entry.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], c.target);
    label->SetJumpMode(jmNone);
  }
  for (TJovJumpModes mode : {jmNone, jmCustom}) {
    opened.clear();
    label->SetJumpMode(mode);
    ClickLabel();
    EXPECT_TRUE(opened.empty());
  }
}

TEST_F(LabelTest, PressShowsTheVisitedColour) {
  label->SetCaption("link");
  label->SetJumpMode(jmInternet);
  label->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  // The colour changes on the press, before the release completes the click.
  EXPECT_EQ(label->Font()->Color(), clPurple);
  label->Perform(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

TEST_F(LabelTest, LinkTheShellCannotOpenIsDisabled) {
  label->SetCaption("nowhere");
  label->SetJumpMode(jmInternet);
  shellResult = 2;
  ClickLabel();
  // A failed internet link is taken out of use: its mode falls back to jmNone and the label is
  // disabled.
  EXPECT_EQ(label->JumpMode(), jmNone);
  EXPECT_FALSE(label->Enabled());
  opened.clear();
  ClickLabel();  // disabled: no more clicks
  EXPECT_TRUE(opened.empty());

  // An application link ignores the failure.
  label->SetEnabled(true);
  label->SetJumpMode(jmApplication);
  ClickLabel();
  EXPECT_EQ(label->JumpMode(), jmApplication);
  EXPECT_TRUE(label->Enabled());
}

TEST(LabelAlignment, DrawTextFlags) {
  // Each value is a vertical DrawText flag (0 top, 4 centre, 8 bottom) plus a horizontal one (0
  // left, 1 centre, 2 right). Index 5 is the middle row, right column: 4 + 2 = 6. The order of the
  // enumeration must stay row by row for this to hold.
  const UINT expected[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(AlignmentDrawFlags(TJovAlignment(i)), expected[i]) << i;
}

}  // namespace
