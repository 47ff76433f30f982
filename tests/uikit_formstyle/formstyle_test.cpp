// The form styling components: the caption geometry, the caption styler's
// gradient and text ownership, and the background fillers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../classlib_forms/fixtures.h"
#include "forms.h"
#include "jovcont.h"
#include "jovdraw.h"
#include "jovformstyle.h"
#include "sysinfo.h"

using namespace formstest;

namespace {

// GetWindowDC covers the whole window, frame and caption included, with its origin at the window's
// top left corner. That is the origin CaptionRects measures from, so its rectangles can be used
// here unchanged.
COLORREF WindowPixel(HWND Window, int X, int Y) {
  HDC dc = GetWindowDC(Window);
  const COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Window, dc);
  return c;
}

// Here the origin is the corner of the client area, so pixels of the frame and caption are out of
// reach.
COLORREF ClientPixel(HWND Window, int X, int Y) {
  HDC dc = GetDC(Window);
  const COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Window, dc);
  return c;
}

class FormStyleTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    form = ShownForm(app(), 100, 100, 400, 300);
    form->SetCaption("Styled");
    SetForegroundWindow(form->Handle());
    // Activation arrives through messages, so the queue is pumped until the form really is in
    // front. The styler treats active and inactive forms differently.
    PumpUntil([&] { return GetForegroundWindow() == form->Handle(); });
  }
  TForm* form = nullptr;
};

TEST_F(FormStyleTest, CaptionOfASizeableWindow) {
  ASSERT_TRUE(JovNewShell());
  // The flags go both ways: kCaptionToTextEnd is a request passed in, while kCaptionIcon and
  // kCaptionSmall are read from the same variable after the call.
  uint16_t flags = kCaptionToTextEnd;
  TRect R, T;
  CaptionRects(form->Handle(), R, T, flags);
  const int b = BorderWidth(), bh = BorderHeight();
  EXPECT_EQ(R.left, FrameWidth());
  EXPECT_EQ(R.top, FrameHeight());
  EXPECT_EQ(R.bottom, CaptionHeight() + FrameHeight() - bh);
  EXPECT_TRUE(flags & kCaptionIcon);
  EXPECT_FALSE(flags & kCaptionSmall);
  // The text starts past the icon plus a gap of one frame and one border. Its right end counts
  // back from the window's width: at 400 wide with a frame of 4, buttons of 18 and a border of 1,
  // that is 400 - 4 - 18 - 3 - 36 = 339.
  EXPECT_EQ(T.left, R.left + SmallIconWidth() + FrameWidth() + b);
  // Close, minimize and maximize buttons are left out.
  EXPECT_EQ(T.right, form->Width() - FrameWidth() - CaptionButtonWidth() - 3 * b - 2 * CaptionButtonWidth());
  // kCaptionToTextEnd makes the bar stop where the text stops instead of running on under the
  // buttons.
  EXPECT_EQ(R.right, T.right);
  EXPECT_EQ(T.bottom, R.bottom);
}

TEST_F(FormStyleTest, CaptionOfAToolWindowIsSmall) {
  form->SetBorderStyle(bsToolWindow);
  // A new border style can recreate the window, so the test waits until it is visible and asks for
  // the handle again.
  PumpUntil([&] { return IsWindowVisible(form->Handle()) != 0; });
  uint16_t flags = 0;
  TRect R, T;
  CaptionRects(form->Handle(), R, T, flags);
  EXPECT_TRUE(flags & kCaptionSmall);
  const int b = BorderWidth();
  EXPECT_LE(RectHeight(R), SmallCaptionHeight());
  // Started from the uninset bar, moved in by 4b, 3b and 2b past the close button.
  EXPECT_GE(T.left, 4 * b);
  EXPECT_EQ(T.top, 3 * b);
  EXPECT_FALSE(flags & kCaptionIcon);
}

TEST_F(FormStyleTest, StylerPaintsAGradientFromBlack) {
  auto* styler = new TJovFormStyler(form);
  styler->Install();
  SendMessageA(form->Handle(), WM_NCACTIVATE, 1, 0);
  Pump(50);
  EXPECT_TRUE(styler->Active());
  uint16_t flags = kCaptionToTextEnd;
  TRect R, T;
  CaptionRects(form->Handle(), R, T, flags);
  // The top row of the bar: the first band black, the last the caption colour
  // (the icon covers the left end below its top).
  const int y = R.top;
  // R.right is exclusive, so the last column of the bar is one to its left.
  EXPECT_EQ(WindowPixel(form->Handle(), R.right - 1, y), COLORREF(ColorToRGB(clActiveCaption)));
  // Right of the icon: the band of 32 from black that the pixel falls in.
  std::vector<TColor> colors;
  // The 32 steps match the styler's default number of colours, which this test leaves alone.
  GradientColors(clBlack, clActiveCaption, 32, colors);
  const int x = T.left + 1, W = RectWidth(R);
  // Steps on while the next band still begins at or before x. With W = 320 each band is 10 wide,
  // so an offset of 25 stops at band 2, as band 3 begins at 30. The limit of 31 keeps the index
  // inside the 32 colours.
  int band = 0;
  while (band < 31 && MulDiv(band + 1, W, 32) <= x - R.left) ++band;
  EXPECT_EQ(WindowPixel(form->Handle(), x, y), COLORREF(colors[size_t(band)]));

  // Switched off: the platform's own caption again.
  styler->SetPaintMode(pcNone);
  Pump(50);
  // A WPARAM of 1 asks for the whole frame to be painted, which replaces the gradient's black
  // first band.
  SendMessageA(form->Handle(), WM_NCPAINT, 1, 0);
  EXPECT_NE(WindowPixel(form->Handle(), R.left + 1, y), RGB(0, 0, 0));
}

TEST_F(FormStyleTest, OwnsTheCaptionWithoutUseFormCaption) {
  auto* styler = new TJovFormStyler(form);
  // Without fsUseFormCaption the styler keeps the real text itself and the window reports a single
  // blank, so the platform has nothing visible to draw over the gradient.
  styler->SetOptions({fsAdjustRect, fsUseDefaultFont});
  styler->Install();
  char text[16] = "xxxxxxxx";
  EXPECT_EQ(SendMessageA(form->Handle(), WM_GETTEXT, sizeof text, LPARAM(text)), 1);
  EXPECT_STREQ(text, " ");
  EXPECT_EQ(SendMessageA(form->Handle(), WM_GETTEXTLENGTH, 0, 0), 1);
  // A buffer too small for the blank and its terminator gets no more than it holds.
  char small[2] = {'x', 'y'};
  SendMessageA(form->Handle(), WM_GETTEXT, 1, LPARAM(small));
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[1], 'y');
  EXPECT_EQ(styler->CaptionText(), "Styled");
  // Disabling has to hand the kept text back, both to the form's property and to the window.
  styler->SetEnabled(false);
  EXPECT_EQ(form->Caption(), "Styled");
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Styled");
}

TEST_F(FormStyleTest, FormCaptionIsReadAtEachPaint) {
  auto* styler = new TJovFormStyler(form);
  styler->Install();
  form->SetCaption("Second");
  // The new caption is set after Install, and it is this paint that must pick it up.
  styler->Paint(false);
  EXPECT_EQ(styler->CaptionText(), "Second");
  char text[16] = {};
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Second");
}

TEST_F(FormStyleTest, OwnerDrawCallsTheEventsAndColorsDoNotRepaintIt) {
  auto* styler = new TJovFormStyler(form);
  int bars = 0, texts = 0;
  TRect bar{}, text{};
  // The handlers are in place before the paint mode changes, because that change itself repaints
  // and the counts below rely on it.
  styler->OnPaint = [&](TObject*, TCanvas*, TRect Dest) {
    ++bars;
    bar = Dest;
  };
  styler->OnCaptionPaint = [&](TObject*, TCanvas*, TRect Dest) {
    ++texts;
    text = Dest;
  };
  styler->Install();
  SendMessageA(form->Handle(), WM_NCACTIVATE, 1, 0);
  styler->SetPaintMode(pcOwnerDraw);
  EXPECT_GE(bars, 1);
  EXPECT_GE(texts, 1);
  // With fsAdjustRect the bar leaves out the icon.
  EXPECT_EQ(bar.left, text.left - 2 * BorderWidth());
  const int before = bars;
  styler->SetColors(100);
  EXPECT_EQ(styler->Colors(), 100);
  EXPECT_EQ(bars, before);
  // A refused value is ignored, not clamped: the count stays at 100.
  styler->SetColors(1);  // out of range
  EXPECT_EQ(styler->Colors(), 100);
}

TEST_F(FormStyleTest, InactiveFormIsLeftToThePlatform) {
  auto* styler = new TJovFormStyler(form);
  int bars = 0;
  styler->SetPaintMode(pcOwnerDraw);
  styler->OnPaint = [&](TObject*, TCanvas*, TRect) { ++bars; };
  styler->Install();
  SendMessageA(form->Handle(), WM_NCACTIVATE, 0, 0);
  EXPECT_FALSE(styler->Active());
  // Deactivating may itself paint, so the count restarts to measure the WM_NCPAINT alone. The same
  // goes for the change of options below.
  bars = 0;
  SendMessageA(form->Handle(), WM_NCPAINT, 1, 0);
  EXPECT_EQ(bars, 0);
  styler->SetOptions(styler->Options() + TJovFormStyleOptions{fsInactiveGradient});
  bars = 0;
  SendMessageA(form->Handle(), WM_NCPAINT, 1, 0);
  EXPECT_EQ(bars, 1);
}

// A 16 x 16 picture: red top-left pixel, the rest blue.
void AddTile(TJovBitmapList& List) {
  TBitmap tile;
  tile.SetSize(16, 16);
  tile.Canvas()->Brush()->SetColor(clBlue);
  tile.Canvas()->FillRect(Rect(0, 0, 16, 16));
  // The single red pixel marks where each tile begins.
  tile.Canvas()->SetPixels(0, 0, clRed);
  List.Item(List.AddItem())->SetBitmap(&tile);
}

TEST_F(FormStyleTest, BackTilesTheImageOverTheClientArea) {
  // The list goes out of scope while the filler still refers to it, which relies on the filler
  // letting go of a destroyed list.
  TJovBitmapList list(nullptr);
  AddTile(list);
  // 40 x 30 is no multiple of 16, so the last column and row of tiles are cut off: tiles begin at
  // x = 0, 16 and 32 and at y = 0 and 16.
  form->SetClientWidth(40);
  form->SetClientHeight(30);
  auto* back = new TJovBack(form);
  back->SetImageList(&list);
  back->Install();
  form->Repaint();
  Pump(100);
  HWND wnd = form->Handle();
  for (auto [x, y] : {std::pair{0, 0}, {16, 0}, {32, 0}, {0, 16}, {32, 16}})
    EXPECT_EQ(ClientPixel(wnd, x, y), RGB(255, 0, 0)) << x << "," << y;
  EXPECT_EQ(ClientPixel(wnd, 1, 0), RGB(0, 0, 255));
  // The last client pixel is 39 - 32 = 7 across and 29 - 16 = 13 down in its tile, so it is blue.
  EXPECT_EQ(ClientPixel(wnd, 39, 29), RGB(0, 0, 255));

  // An item the list does not hold: the platform erases as usual.
  back->SetListIndex(3);
  // A negative index is ignored, whereas 3 is kept although the list holds one item.
  back->SetListIndex(-1);
  EXPECT_EQ(back->ListIndex(), 3);
  form->SetColor(clLime);
  form->Repaint();
  Pump(100);
  EXPECT_EQ(ClientPixel(wnd, 0, 0), RGB(0, 255, 0));
}

TEST_F(FormStyleTest, FreedImageListIsLetGo) {
  auto list = std::make_unique<TJovBitmapList>(nullptr);
  AddTile(*list);
  auto* back = new TJovBack(form);
  back->SetImageList(list.get());
  EXPECT_EQ(list->LinkCount(), 1);
  list.reset();
  EXPECT_EQ(back->ImageList(), nullptr);
}

TEST_F(FormStyleTest, OwnerDrawFillerPaintsTheBackground) {
  auto* fill = new TJovCustomFormFill(form);
  TRect dest{};
  int calls = 0;
  fill->OnPaint = [&](TObject*, TCanvas* Canvas, TRect Dest) {
    ++calls;
    dest = Dest;
    Canvas->Brush()->SetColor(clYellow);
    Canvas->FillRect(Rect(0, 0, 10, 10));
  };
  fill->SetPaintMode(pcOwnerDraw);
  fill->Install();
  form->Repaint();
  Pump(100);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(dest.right, form->ClientWidth());
  EXPECT_EQ(dest.bottom, form->ClientHeight());
  EXPECT_EQ(ClientPixel(form->Handle(), 5, 5), RGB(255, 255, 0));
  // Outside the square the handler filled, the form's own colour must still show.
  EXPECT_EQ(ClientPixel(form->Handle(), 20, 20), COLORREF(ColorToRGB(form->Color())));
}

TEST(FormStyler, DesignTimeOwnerChecks) {
  // Only while designing; at run time any owner is taken.
  TJovFormStyler loose(nullptr);
  EXPECT_EQ(loose.Colors(), 32);
  EXPECT_EQ(loose.PaintMode(), pcControl);
  EXPECT_EQ(loose.Options(), (TJovFormStyleOptions{fsAdjustRect, fsUseDefaultFont, fsUseFormCaption}));
  loose.Paint(true);  // no form: nothing
}

}  // namespace
