// Panels, bevels, radio groups, images and scroll boxes.
#include <gtest/gtest.h>

#include <string>

#include "extctrls.h"
#include "fixture.h"
#include "pump.h"
#include "typinfo.h"

using namespace controls_test;

namespace {

struct ExtCtrls : FormFixture {
  template <class T>
  T* Make(TWinControl* parent, int x, int y, int w, int h) {
    T* c = new T(form);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    return c;
  }
  // A 200 x 150 box without a border, scrolled both ways by a 500 x 400 panel.
  TScrollBox* ScrolledBox(TPanel*& Child) {
    TScrollBox* box = Make<TScrollBox>(form, 10, 10, 200, 150);
    box->SetBorderStyle(bsNone);
    Child = new TPanel(form);
    Child->SetParent(box);
    Child->SetBounds(0, 0, 500, 400);
    Pump();
    return box;
  }
  // The box's frame changes while its child takes Width x Height at its place.
  int FrameChangesResizing(TScrollBox* Box, TPanel* Child, int Width, int Height) {
    orvo::test::FrameChangeCounter counter(Box->Handle());
    Child->SetBounds(Child->Left(), Child->Top(), Width, Height);
    Pump();
    return counter.Count();
  }
  // The scrolled box shows the bars named, in its style and taking their room.
  static void ExpectBars(TScrollBox* Box, bool Horz, bool Vert) {
    const LONG style = GetWindowLongA(Box->Handle(), GWL_STYLE);
    EXPECT_EQ(Box->HorzScrollBar()->IsScrollBarVisible(), Horz);
    EXPECT_EQ(Box->VertScrollBar()->IsScrollBarVisible(), Vert);
    EXPECT_EQ((style & WS_HSCROLL) != 0, Horz);
    EXPECT_EQ((style & WS_VSCROLL) != 0, Vert);
    EXPECT_EQ(Box->ClientWidth(), 200 - (Vert ? GetSystemMetrics(SM_CXVSCROLL) : 0));
    EXPECT_EQ(Box->ClientHeight(), 150 - (Horz ? GetSystemMetrics(SM_CYHSCROLL) : 0));
  }
};

// A scroll box's children at Width x Height, and the bars they need.
struct BarsCase {
  int Width, Height;
  bool Horz, Vert;
};

// A bitmap of one colour, or of two halves.
TBitmap* SolidBitmap(int w, int h, TColor color) {
  auto* b = new TBitmap;
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(TRect{0, 0, w, h});
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// TPanel, TBevel

TEST_F(ExtCtrls, PanelBevelsFrameItsChildrenAndAreDrawnInTheirColours) {
  TPanel* panel = Make<TPanel>(form, 10, 10, 200, 100);
  auto* child = new TPanel(form);
  child->SetParent(panel);
  child->SetAlign(alClient);
  // Raised outer bevel of 1: the child stands 1 pixel inside.
  EXPECT_EQ(child->BoundsRect().left, 1);
  EXPECT_EQ(child->BoundsRect().right, 199);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(3);
  panel->SetBevelInner(bvLowered);
  const int frame = 2 + 3 + 2;
  EXPECT_EQ(child->Left(), frame);
  EXPECT_EQ(child->Top(), frame);
  EXPECT_EQ(child->Width(), 200 - 2 * frame);
  EXPECT_EQ(child->Height(), 100 - 2 * frame);
  panel->SetBevelOuter(bvNone);
  panel->SetBevelInner(bvNone);
  panel->SetBorderWidth(0);
  EXPECT_EQ(child->BoundsRect().left, 0);

  // Raised: light at the top left, shadow at the bottom right.
  delete child;
  panel->SetBevelOuter(bvRaised);
  panel->SetBevelWidth(1);
  panel->SetColor(clRed);
  HWND wnd = panel->Handle();
  EXPECT_EQ(ScreenPixel(wnd, 0, 50), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(ScreenPixel(wnd, 199, 50), ColorToRGB(clBtnShadow));
  EXPECT_EQ(ScreenPixel(wnd, 100, 50), RGB(255, 0, 0));
  panel->SetBevelOuter(bvLowered);
  EXPECT_EQ(ScreenPixel(wnd, 0, 50), ColorToRGB(clBtnShadow));
  EXPECT_EQ(ScreenPixel(wnd, 199, 50), ColorToRGB(clBtnHighlight));
}

TEST_F(ExtCtrls, PanelCaptionStandsWhereItsAlignmentSays) {
  TPanel* panel = Make<TPanel>(form, 10, 10, 300, 40);
  panel->SetColor(clWhite);
  panel->Font()->SetColor(clBlack);
  panel->SetCaption("Caption");
  // The columns with dark text pixels.
  auto columns = [&] {
    std::pair<int, int> found{-1, -1};
    HWND wnd = panel->Handle();
    ScreenPixel(wnd, 0, 0);
    HDC dc = GetDC(wnd);
    for (int x = 2; x < 298; ++x)
      for (int y = 2; y < 38; ++y)
        if (GetRValue(GetPixel(dc, x, y)) < 100) {
          if (found.first < 0) found.first = x;
          found.second = x;
          break;
        }
    ReleaseDC(wnd, dc);
    return found;
  };
  auto centre = columns();
  ASSERT_GE(centre.first, 0);
  EXPECT_NEAR((centre.first + centre.second) / 2, 150, 6);
  panel->SetAlignment(taLeftJustify);
  EXPECT_LT(columns().first, 10);
  panel->SetAlignment(taRightJustify);
  EXPECT_GT(columns().second, 288);
}

TEST_F(ExtCtrls, PanelWithoutBevelAtTheTopLikeTheBrowsersMaskPanel) {
  TPanel* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetAlign(alTop);
  panel->SetHeight(25);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clLime);
  EXPECT_EQ(panel->Top(), 0);
  EXPECT_EQ(panel->Width(), form->ClientWidth());
  EXPECT_EQ(ScreenPixel(panel->Handle(), 0, 0), RGB(0, 255, 0));
}

TEST_F(ExtCtrls, BevelTopLineIsAShadowOverALightLine) {
  form->SetColor(clBlue);
  TBevel* bevel = Make<TBevel>(form, 10, 10, 100, 3);
  bevel->SetShape(bsTopLine);
  EXPECT_EQ(ScreenPixel(form->Handle(), 50, 10), ColorToRGB(clBtnShadow));
  EXPECT_EQ(ScreenPixel(form->Handle(), 50, 11), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(ScreenPixel(form->Handle(), 50, 12), RGB(0, 0, 255));
}

// ---------------------------------------------------------------------------
// TRadioGroup

TEST_F(ExtCtrls, RadioGroupMakesAButtonPerItemAndFollowsItemIndex) {
  TRadioGroup* group = Make<TRadioGroup>(form, 8, 8, 220, 120);
  group->SetCaption("Hot Key:");
  for (const char* s : {"F9", "F10", "F11", "F12"}) group->Items()->Add(s);
  ASSERT_EQ(group->ButtonCount(), 4);
  EXPECT_EQ(WindowText(group->Buttons(2)->Handle()), "F11");
  int clicks = 0;
  group->OnClick = [&](TObject* s) {
    EXPECT_EQ(s, group);
    ++clicks;
  };
  group->SetItemIndex(3);
  EXPECT_EQ(SendMessageA(group->Buttons(3)->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(clicks, 1);
  // The user's click.
  SendMessageA(group->Buttons(1)->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(SendMessageA(group->Buttons(3)->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(clicks, 2);
  group->SetItemIndex(9);  // out of range: the last
  EXPECT_EQ(group->ItemIndex(), 3);
  group->SetItemIndex(-1);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(group->Buttons(i)->Checked());

  // Two columns: F9 and F10 on the left, F11 and F12 on the right.
  group->SetColumns(2);
  EXPECT_EQ(group->Buttons(0)->Left(), group->Buttons(1)->Left());
  EXPECT_GT(group->Buttons(2)->Left(), group->Buttons(0)->Left());
  EXPECT_EQ(group->Buttons(2)->Top(), group->Buttons(0)->Top());

  // Fewer items, fewer buttons.
  group->Items()->Delete(3);
  EXPECT_EQ(group->ButtonCount(), 3);
  SetOrdProp(group, "ItemIndex", 2);  // as the registry persistence sets it
  EXPECT_TRUE(group->Buttons(2)->Checked());
  EXPECT_EQ(GetOrdProp(group, "ItemIndex"), 2);
}

TEST_F(ExtCtrls, RadioGroupItemIndexSetWhileLoadingAppliesOnceLoaded) {
  auto* owner = new TForm(nullptr);
  TRadioGroup* group;
  {
    TReader reader(owner);
    group = new TRadioGroup(owner);
    group->SetParent(owner);
    group->SetItemIndex(1);
    group->Items()->Add("Right");
    group->Items()->Add("Left");
    int clicks = 0;
    group->OnClick = [&](TObject*) { ++clicks; };
    reader.Finish();
    EXPECT_EQ(clicks, 0);
  }
  EXPECT_EQ(group->ButtonCount(), 2);
  EXPECT_TRUE(group->Buttons(1)->Checked());
  EXPECT_EQ(group->ItemIndex(), 1);
  delete owner;
}

// ---------------------------------------------------------------------------
// TImage

TEST_F(ExtCtrls, ImageShowsItsPictureStretchedOrCentredAndSizesToIt) {
  form->SetColor(clBlue);
  TImage* image = Make<TImage>(form, 10, 10, 100, 80);
  std::unique_ptr<TBitmap> red(SolidBitmap(20, 10, clRed));
  image->Picture()->SetGraphic(red.get());
  HWND wnd = form->Handle();
  EXPECT_EQ(ScreenPixel(wnd, 10 + 5, 10 + 5), RGB(255, 0, 0));
  EXPECT_EQ(ScreenPixel(wnd, 10 + 50, 10 + 40), RGB(0, 0, 255));  // beside the picture
  image->SetStretch(true);
  EXPECT_EQ(ScreenPixel(wnd, 10 + 90, 10 + 70), RGB(255, 0, 0));
  image->SetStretch(false);
  image->SetCenter(true);
  EXPECT_EQ(ScreenPixel(wnd, 10 + 5, 10 + 5), RGB(0, 0, 255));
  EXPECT_EQ(ScreenPixel(wnd, 10 + 50, 10 + 40), RGB(255, 0, 0));
  image->SetAutoSize(true);
  EXPECT_EQ(image->Width(), 20);
  EXPECT_EQ(image->Height(), 10);
  std::unique_ptr<TBitmap> big(SolidBitmap(64, 48, clLime));
  image->Picture()->SetGraphic(big.get());
  EXPECT_EQ(image->Width(), 64);
  EXPECT_EQ(image->Height(), 48);
}

TEST_F(ExtCtrls, ImageCanvasIsThePictureBitmapsAndDrawingRepaints) {
  form->SetColor(clBlue);
  TImage* image = Make<TImage>(form, 10, 10, 40, 30);
  // An empty picture gets a bitmap of the control's size.
  TCanvas* canvas = image->Canvas();
  ASSERT_NE(image->Picture()->Graphic(), nullptr);
  EXPECT_EQ(image->Picture()->Width(), 40);
  EXPECT_EQ(image->Picture()->Height(), 30);
  EXPECT_EQ(canvas, image->Picture()->Bitmap()->Canvas());
  ScreenPixel(form->Handle(), 0, 0);  // painted once
  canvas->Brush()->SetColor(clYellow);
  canvas->FillRect(TRect{0, 0, 40, 30});
  // The change repaints the control: no explicit invalidation here.
  Pump();
  HDC dc = GetDC(form->Handle());
  COLORREF c = GetPixel(dc, 20, 20);
  ReleaseDC(form->Handle(), dc);
  EXPECT_EQ(c, RGB(255, 255, 0));

  TIcon icon;
  icon.SetHandle(CopyIcon(LoadIconA(nullptr, IDI_APPLICATION)));
  image->Picture()->SetGraphic(&icon);
  EXPECT_THROW(image->Canvas(), EInvalidOperation);
}

TEST_F(ExtCtrls, ATransparentImageLetsTheParentShowThroughItsTransparentColour) {
  form->SetColor(clBlue);
  TImage* image = Make<TImage>(form, 10, 10, 40, 40);
  std::unique_ptr<TBitmap> picture(SolidBitmap(40, 40, clLime));
  // Red at the bottom left: the transparent colour; a red square inside.
  picture->Canvas()->Brush()->SetColor(clRed);
  picture->Canvas()->FillRect(TRect{0, 20, 20, 40});
  image->Picture()->SetGraphic(picture.get());
  EXPECT_EQ(ScreenPixel(form->Handle(), 10 + 5, 10 + 30), RGB(255, 0, 0));
  image->SetTransparent(true);
  EXPECT_EQ(ScreenPixel(form->Handle(), 10 + 5, 10 + 30), RGB(0, 0, 255));
  EXPECT_EQ(ScreenPixel(form->Handle(), 10 + 30, 10 + 5), RGB(0, 255, 0));
}

// ---------------------------------------------------------------------------
// TScrollBox

TEST_F(ExtCtrls, ScrollBoxBarsFollowTheChildrenAndScrollThem) {
  TPanel* child = nullptr;
  TScrollBox* box = ScrolledBox(child);
  HWND wnd = box->Handle();
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(wnd, SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 499);
  EXPECT_EQ(int(si.nPage), box->ClientWidth());
  EXPECT_TRUE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->HorzScrollBar()->Range(), 500);
  EXPECT_EQ(box->VertScrollBar()->Range(), 400);

  box->HorzScrollBar()->SetPosition(120);
  EXPECT_EQ(child->Left(), -120);
  EXPECT_EQ(GetScrollPos(wnd, SB_HORZ), 120);
  // Beyond the end it stops at range - client size.
  box->VertScrollBar()->SetPosition(10000);
  EXPECT_EQ(box->VertScrollBar()->Position(), 400 - box->ClientHeight());
  EXPECT_EQ(child->Top(), -(400 - box->ClientHeight()));
  // The user's arrows and pages.
  SendMessageA(wnd, WM_HSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(box->HorzScrollBar()->Position(), 120 - box->HorzScrollBar()->Increment());
  SendMessageA(wnd, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  EXPECT_EQ(child->Top(), 0);

  // Everything fits again: no bars, back at the origin.
  child->SetBounds(child->Left(), child->Top(), 50, 40);
  Pump();
  EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->HorzScrollBar()->Position(), 0);
  EXPECT_EQ(child->Left(), 0);
  EXPECT_FALSE(GetWindowLongA(wnd, GWL_STYLE) & WS_HSCROLL);
}

TEST_F(ExtCtrls, ScrollBoxLeavesScrollingInOneFrameChange) {
  // The children shrink from scrolled both ways to each size; the box is
  // 200 x 150 without a border. 190 x 140 fits the whole window but not the
  // room the two bars leave: both bars still go.
  const BarsCase cases[] = {
      {50, 40, false, false}, {190, 140, false, false}, {500, 40, true, false}, {50, 400, false, true}};
  for (const BarsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    TPanel* child = nullptr;
    TScrollBox* box = ScrolledBox(child);
    ASSERT_TRUE(box->HorzScrollBar()->IsScrollBarVisible());
    ASSERT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
    box->HorzScrollBar()->SetPosition(100);
    box->VertScrollBar()->SetPosition(100);

    const int frameChanges = FrameChangesResizing(box, child, c.Width, c.Height);
    ExpectBars(box, c.Horz, c.Vert);
    // A hidden bar takes its children back to the origin; a kept one stays.
    EXPECT_EQ(child->Left(), c.Horz ? -100 : 0);
    EXPECT_EQ(child->Top(), c.Vert ? -100 : 0);
    if (!c.Horz && !c.Vert) {
      EXPECT_EQ(frameChanges, 1);
    }
  }
}

TEST_F(ExtCtrls, ScrollBoxTakesUpScrollingInOneFrameChange) {
  // The child grows from fitting the 200 x 150 box to each size. 195 x 400
  // and 500 x 140 need the second bar only once the first has taken its
  // room: both bars come, still at once.
  const BarsCase cases[] = {{500, 400, true, true}, {195, 400, true, true}, {500, 140, true, true},
                        {500, 40, true, false}, {50, 400, false, true}, {190, 140, false, false}};
  for (const BarsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    TPanel* child = nullptr;
    TScrollBox* box = ScrolledBox(child);
    child->SetBounds(0, 0, 50, 40);
    Pump();
    ASSERT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
    ASSERT_FALSE(box->VertScrollBar()->IsScrollBarVisible());

    const int frameChanges = FrameChangesResizing(box, child, c.Width, c.Height);
    ExpectBars(box, c.Horz, c.Vert);
    EXPECT_EQ(frameChanges, c.Horz || c.Vert ? 1 : 0);
    // Every part of the child can be scrolled to.
    if (c.Horz) {
      box->HorzScrollBar()->SetPosition(1000);
      EXPECT_EQ(child->Left() + c.Width, box->ClientWidth());
    }
    if (c.Vert) {
      box->VertScrollBar()->SetPosition(1000);
      EXPECT_EQ(child->Top() + c.Height, box->ClientHeight());
    }
  }
}

TEST_F(ExtCtrls, ScrollBoxResizedWhileItsLayoutIsHeldLaysOutItsBarsOnceReleased) {
  // The 200 x 150 box shrinks to 100 x 80 under its fitting 150 x 100 child
  // while its layout is held; its owner then gives the child a size for
  // the new box (or leaves it). The bars come only for what the child
  // needs once the hold ends: none meanwhile, and no frame change for a
  // child that fits again.
  const BarsCase cases[] = {{60, 40, false, false}, {150, 100, true, true}, {150, 40, true, false}};
  for (const BarsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    TPanel* child = nullptr;
    TScrollBox* box = ScrolledBox(child);
    child->SetBounds(0, 0, 150, 100);
    Pump();
    ASSERT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
    orvo::test::FrameChangeCounter counter(box->Handle());
    {
      TAlignHeld held(box);
      box->SetBounds(10, 10, 100, 80);
      EXPECT_EQ(GetWindowLongA(box->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
      child->SetBounds(0, 0, c.Width, c.Height);
    }
    Pump();
    const LONG style = GetWindowLongA(box->Handle(), GWL_STYLE);
    EXPECT_EQ((style & WS_HSCROLL) != 0, c.Horz);
    EXPECT_EQ((style & WS_VSCROLL) != 0, c.Vert);
    EXPECT_EQ(box->HorzScrollBar()->IsScrollBarVisible(), c.Horz);
    EXPECT_EQ(box->VertScrollBar()->IsScrollBarVisible(), c.Vert);
    EXPECT_EQ(counter.InPlace(), c.Horz || c.Vert ? 1 : 0);
  }
}

TEST_F(ExtCtrls, ScrollBoxRangesSetByHandWithoutAutoScroll) {
  TScrollBox* box = Make<TScrollBox>(form, 10, 10, 200, 150);
  box->SetAutoScroll(false);
  box->VertScrollBar()->SetRange(1000);
  EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
  box->VertScrollBar()->SetPosition(300);
  EXPECT_EQ(GetScrollPos(box->Handle(), SB_VERT), 300);
  box->VertScrollBar()->SetVisible(false);
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
}
