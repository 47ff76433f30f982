// The canvas on a device context of its own (a bitmap's) or a foreign one.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"

namespace {

using gfx::Image;
using gfx::Rgba;

// A 32-bit DIB section in a memory device context: a foreign DC to bind to.
class ForeignDC {
 public:
  // The negative height makes the bitmap top-down, so row 0 is the top row in memory and at() can
  // index it directly. It starts all white, so a pixel nobody drew on compares equal to kWhite.
  ForeignDC(int w, int h) : w_(w), h_(h) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    PatBlt(dc_, 0, 0, w, h, WHITENESS);
  }
  ~ForeignDC() {
    // The old bitmap goes back in first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }
  // Pixels are 0x00RRGGBB, so 0x00FF0000 reads as red. Alpha is set to 255 because GDI drawing
  // does not maintain that byte. There is no range check: x and y must lie inside the bitmap.
  Rgba at(int x, int y) const {
    // GDI may batch drawing calls; without the flush the memory could still hold the old pixels.
    GdiFlush();
    uint32_t p = bits_[y * w_ + x];
    return Rgba{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
  }

 private:
  int w_, h_;
  HBITMAP bitmap_;
  uint32_t* bits_ = nullptr;
  HDC dc_;
  HGDIOBJ old_;
};

const Rgba kWhite{255, 255, 255, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

TEST(Canvas, WithoutADeviceContextItRefusesToDraw) {
  // Neither drawing nor measuring can work without a device context, so both must throw.
  TCanvas canvas;
  EXPECT_FALSE(canvas.HandleAllocated());
  EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
  EXPECT_THROW(canvas.TextWidth("x"), EInvalidOperation);
}

TEST(Canvas, BindsToAForeignContextAndGivesItsObjectsBack) {
  ForeignDC target(40, 30);
  // Noted before the canvas is bound, to compare with what the context holds after it lets go.
  HGDIOBJ font = GetCurrentObject(target.dc(), OBJ_FONT);
  HGDIOBJ pen = GetCurrentObject(target.dc(), OBJ_PEN);
  HGDIOBJ brush = GetCurrentObject(target.dc(), OBJ_BRUSH);
  {
    TCanvas canvas;
    canvas.SetHandle(target.dc());
    EXPECT_EQ(canvas.Handle(), target.dc());
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 10, 10));
    // Read before the text is drawn over it: where a glyph's ink falls
    // depends on the fonts the system has.
    EXPECT_EQ(target.at(5, 5), kRed);
    canvas.Pen()->SetColor(clBlue);
    canvas.MoveTo(0, 20);
    canvas.LineTo(40, 20);
    canvas.TextOut(0, 0, "x");
    EXPECT_EQ(target.at(30, 20), kBlue);
    // The canvas is still alive here, so the checks below show that detaching alone restores the
    // objects, without help from the destructor.
    canvas.SetHandle(nullptr);
    EXPECT_EQ(GetCurrentObject(target.dc(), OBJ_FONT), font);
    EXPECT_EQ(GetCurrentObject(target.dc(), OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(target.dc(), OBJ_BRUSH), brush);
    EXPECT_FALSE(canvas.HandleAllocated());
    // Detached, the canvas draws nowhere.
    EXPECT_THROW(canvas.FillRect(Rect(0, 0, 5, 5)), EInvalidOperation);
  }
  // A canvas destroyed while bound leaves the context as it found it too.
  {
    TCanvas canvas;
    canvas.SetHandle(target.dc());
    // Drawing gives the canvas a reason to select its own pen; with no use at all the check after
    // the block would prove little.
    canvas.Rectangle(0, 0, 5, 5);
  }
  EXPECT_EQ(GetCurrentObject(target.dc(), OBJ_PEN), pen);
}

TEST(Canvas, EveryDrawingOperationFiresChangingThenChange) {
  ForeignDC target(60, 60);
  TBitmap pattern;
  pattern.SetSize(8, 8);
  TBitmap picture;
  picture.SetSize(4, 4);
  struct Case {
    const char* name;
    // A std::function rather than a plain function pointer, because the last four cases capture
    // the local bitmaps.
    std::function<void(TCanvas&)> draw;
  };
  const Case cases[] = {
      {"Arc", [](TCanvas& c) { c.Arc(0, 0, 20, 20, 0, 0, 20, 20); }},
      {"Chord", [](TCanvas& c) { c.Chord(0, 0, 20, 20, 0, 0, 20, 20); }},
      {"Pie", [](TCanvas& c) { c.Pie(0, 0, 20, 20, 0, 0, 20, 20); }},
      {"Ellipse", [](TCanvas& c) { c.Ellipse(0, 0, 20, 20); }},
      {"FillRect", [](TCanvas& c) { c.FillRect(Rect(0, 0, 5, 5)); }},
      {"FrameRect", [](TCanvas& c) { c.FrameRect(Rect(0, 0, 5, 5)); }},
      {"DrawFocusRect", [](TCanvas& c) { c.DrawFocusRect(Rect(0, 0, 5, 5)); }},
      {"FloodFill", [](TCanvas& c) { c.FloodFill(1, 1, clBlack, fsBorder); }},
      {"LineTo", [](TCanvas& c) { c.LineTo(10, 10); }},
      {"Polygon", [](TCanvas& c) { c.Polygon({{0, 0}, {10, 0}, {5, 5}}); }},
      {"Polyline", [](TCanvas& c) { c.Polyline({{0, 0}, {10, 0}, {5, 5}}); }},
      {"Rectangle", [](TCanvas& c) { c.Rectangle(0, 0, 10, 10); }},
      {"RoundRect", [](TCanvas& c) { c.RoundRect(0, 0, 10, 10, 3, 3); }},
      {"Pixels", [](TCanvas& c) { c.SetPixels(1, 1, clRed); }},
      {"TextOut", [](TCanvas& c) { c.TextOut(0, 0, "abc"); }},
      {"TextRect", [](TCanvas& c) { c.TextRect(Rect(0, 0, 20, 20), 0, 0, "abc"); }},
      {"CopyRect", [&](TCanvas& c) { c.CopyRect(Rect(0, 0, 4, 4), picture.Canvas(), Rect(0, 0, 4, 4)); }},
      {"Draw", [&](TCanvas& c) { c.Draw(0, 0, &picture); }},
      {"StretchDraw", [&](TCanvas& c) { c.StretchDraw(Rect(0, 0, 9, 9), &picture); }},
      {"BrushCopy", [&](TCanvas& c) { c.BrushCopy(Rect(0, 0, 8, 8), &pattern, Rect(0, 0, 8, 8), clWhite); }},
  };
  for (const Case& c : cases) {
    // A new canvas for each case, so pen position, handlers and selected objects do not carry over
    // from the one before.
    TCanvas canvas;
    canvas.SetHandle(target.dc());
    std::string events;
    canvas.OnChanging = [&](TObject* sender) {
      EXPECT_EQ(sender, &canvas);
      events += "<";
    };
    canvas.OnChange = [&](TObject*) { events += ">"; };
    c.draw(canvas);
    // Exactly one pair is accepted. An operation built on another one, firing for both, would give
    // "<<>>" or "<><>" and fail.
    EXPECT_EQ(events, "<>") << c.name;
  }
}

TEST(Canvas, PenPositionFollowsMoveLineAndText) {
  ForeignDC target(200, 40);
  TCanvas canvas;
  canvas.SetHandle(target.dc());
  canvas.MoveTo(7, 9);
  EXPECT_EQ(canvas.PenPos().x, 7);
  EXPECT_EQ(canvas.PenPos().y, 9);
  canvas.LineTo(20, 3);
  EXPECT_EQ(canvas.PenPos().x, 20);
  // Negative positions are legal and must come back unchanged.
  canvas.SetPenPos(Point(-1, 0));
  EXPECT_EQ(canvas.PenPos().x, -1);
  canvas.TextOut(10, 5, "Wide text");
  // TextOut leaves the pen at the right end of the text on its top line: x is 10 plus the measured
  // width, and y stays 5.
  EXPECT_EQ(canvas.PenPos().x, 10 + canvas.TextWidth("Wide text"));
  EXPECT_EQ(canvas.PenPos().y, 5);
}

TEST(Canvas, TextIsMeasuredInTheCurrentFontAndDrawnInItsColour) {
  ForeignDC target(300, 80);
  TCanvas canvas;
  canvas.SetHandle(target.dc());
  canvas.Font()->SetSize(8);
  // Measured at 8 points as the yardstick. 24 points is three times that, so asking for more than
  // double leaves room for rounding and for fonts that do not scale evenly.
  const int small = canvas.TextHeight("Hg"), narrow = canvas.TextWidth("Hello");
  EXPECT_GT(small, 0);
  EXPECT_GT(narrow, 0);
  EXPECT_EQ(canvas.TextWidth(""), 0);
  // A font changed while selected is selected again at the next use.
  canvas.Font()->SetSize(24);
  EXPECT_GT(canvas.TextHeight("Hg"), 2 * small);
  EXPECT_GT(canvas.TextWidth("Hello"), 2 * narrow);

  canvas.Font()->SetColor(clBlue);
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextOut(0, 0, "MMMM");
  SIZE extent = canvas.TextExtent("MMMM");
  // Blue on white, perhaps smoothed: every pixel a mix of the two (a clear
  // brush leaves the background alone).
  int blue = 0;
  for (int y = 0; y < extent.cy; ++y)
    for (int x = 0; x < extent.cx; ++x) {
      // Mixing blue into white lowers red and green together and leaves blue at 255; half and half
      // is about (128, 128, 255).
      Rgba p = target.at(x, y);
      EXPECT_EQ(p.r, p.g);
      EXPECT_EQ(p.b, 255);
      // Counts pixels at least half covered. Plain white would pass both checks above, so without
      // this count a call that drew nothing would go unnoticed.
      blue += p.r < 128;
    }
  EXPECT_GT(blue, 0);

  // A solid brush fills the text rectangle; text beyond it is clipped.
  canvas.Brush()->SetColor(clRed);
  // Setting the colour has also taken the brush out of bsClear. The text starts at x = 25, so the
  // two red pixels checked lie left of it and show the fill alone. Right and bottom are exclusive:
  // x = 30 must stay white.
  canvas.TextRect(Rect(0, 50, 30, 70), 25, 50, "MMMMMMMMMMMM");
  EXPECT_EQ(target.at(1, 51), kRed);
  EXPECT_EQ(target.at(24, 69), kRed);
  for (int y = 50; y < 80; ++y)
    for (int x = 30; x < 300; ++x) ASSERT_EQ(target.at(x, y), kWhite) << x << "," << y;
}

TEST(Canvas, PixelsPenModesAndClipRect) {
  ForeignDC target(20, 20);
  TCanvas canvas;
  canvas.SetHandle(target.dc());
  canvas.SetPixels(3, 4, clRed);
  EXPECT_EQ(canvas.Pixels(3, 4), clRed);
  EXPECT_EQ(canvas.Pixels(4, 4), clWhite);

  // Not inverts; xor twice gives the picture back.
  canvas.Pen()->SetMode(pmNot);
  // GDI leaves out a line's end point, so going to x = 20 covers the full width, columns 0 to 19.
  canvas.MoveTo(0, 10);
  canvas.LineTo(20, 10);
  EXPECT_EQ(canvas.Pixels(5, 10), clBlack);
  canvas.Pen()->SetMode(pmXor);
  // Xor with green turns white 0xFFFFFF into 0xFF00FF on the first pass and back into 0xFFFFFF on
  // the second.
  canvas.Pen()->SetColor(TColor(0x00FF00));
  for (int i = 0; i < 2; ++i) {
    canvas.MoveTo(0, 12);
    canvas.LineTo(20, 12);
  }
  EXPECT_EQ(canvas.Pixels(5, 12), clWhite);

  EXPECT_EQ(canvas.ClipRect().right, 20);
  // The clip is changed on the context itself, behind the canvas's back, so ClipRect has to report
  // what the context says now.
  IntersectClipRect(canvas.Handle(), 2, 3, 8, 9);
  TRect clip = canvas.ClipRect();
  EXPECT_EQ(clip.left, 2);
  EXPECT_EQ(clip.bottom, 9);
}

TEST(Canvas, PenStylesDashAndInsideFrame) {
  ForeignDC target(100, 40);
  TCanvas canvas;
  canvas.SetHandle(target.dc());
  canvas.Pen()->SetStyle(psDash);
  canvas.MoveTo(0, 5);
  canvas.LineTo(100, 5);
  int gaps = 0;
  // A solid line would give 0 gaps and a missing one 100. The wide range between proves dashes
  // without fixing their length.
  for (int x = 0; x < 100; ++x) gaps += target.at(x, 5) == kWhite;
  EXPECT_GT(gaps, 10);
  EXPECT_LT(gaps, 90);
  // An inside-frame pen keeps a wide outline within the rectangle.
  canvas.Pen()->SetStyle(psInsideFrame);
  canvas.Pen()->SetWidth(5);
  canvas.Brush()->SetStyle(bsClear);
  // Five pixels inside the frame cover columns 20 to 24. A pen centred on the edge would cover 18
  // to 22, blackening 19 and missing 24.
  canvas.Rectangle(20, 10, 60, 35);
  EXPECT_EQ(target.at(20, 20), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(target.at(19, 20), kWhite);
  EXPECT_EQ(target.at(24, 20), (Rgba{0, 0, 0, 255}));
}

TEST(Canvas, CopyRectStretchesWithTheCopyMode) {
  TBitmap source;
  source.SetSize(2, 2);
  source.Canvas()->SetPixels(0, 0, clRed);
  source.Canvas()->SetPixels(1, 1, clBlue);
  ForeignDC target(10, 10);
  TCanvas canvas;
  canvas.SetHandle(target.dc());
  // Each source pixel becomes a 2 by 2 block, so (1, 1) still belongs to source (0, 0) and (3, 3)
  // to source (1, 1).
  canvas.CopyRect(Rect(0, 0, 4, 4), source.Canvas(), Rect(0, 0, 2, 2));
  EXPECT_EQ(target.at(1, 1), kRed);
  EXPECT_EQ(target.at(3, 3), kBlue);
  canvas.SetCopyMode(cmNotSrcCopy);
  canvas.CopyRect(Rect(0, 0, 4, 4), source.Canvas(), Rect(0, 0, 2, 2));
  // The inverse of red: 255, 0, 0 becomes 0, 255, 255.
  EXPECT_EQ(target.at(1, 1), (Rgba{0, 255, 255, 255}));
}

TEST(Canvas, BrushCopyPaintsTheGivenColourWithTheBrush) {
  TBitmap glyph;
  glyph.SetSize(4, 4);
  glyph.Canvas()->Brush()->SetColor(clWhite);
  glyph.Canvas()->FillRect(Rect(0, 0, 4, 4));
  glyph.Canvas()->SetPixels(1, 1, clBlue);
  ForeignDC target(8, 8);
  TCanvas canvas;
  canvas.SetHandle(target.dc());
  canvas.Brush()->SetColor(clRed);
  // The last argument names the source colour to replace. White pixels come out in the target
  // canvas's red brush, not the glyph's own; the blue one is copied as it is, and (5, 5) lies
  // outside the destination.
  canvas.BrushCopy(Rect(0, 0, 4, 4), &glyph, Rect(0, 0, 4, 4), clWhite);
  EXPECT_EQ(target.at(0, 0), kRed);
  EXPECT_EQ(target.at(1, 1), kBlue);
  EXPECT_EQ(target.at(5, 5), kWhite);
}

// Has to run on a second thread, since the owner may nest its lock and would succeed. The result
// goes back through the pointer, and a lock that was obtained is released here, on the thread that
// took it.
DWORD WINAPI TryLockElsewhere(LPVOID p) {
  auto* args = static_cast<std::pair<TCanvas*, bool*>*>(p);
  *args->second = args->first->TryLock();
  if (*args->second) args->first->Unlock();
  return 0;
}

TEST(Canvas, LockSerialisesThreads) {
  TCanvas canvas;
  canvas.Lock();
  EXPECT_EQ(canvas.LockCount(), 1);
  // Starts as true, so a thread that never ran fails the test instead of passing it.
  bool otherGotIt = true;
  std::pair<TCanvas*, bool*> args(&canvas, &otherGotIt);
  HANDLE thread = CreateThread(nullptr, 0, TryLockElsewhere, &args, 0, nullptr);
  // The thread uses args and otherGotIt on this stack, so both must outlive it. The canvas stays
  // locked meanwhile: a TryLock that waited instead of returning would hang here.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_FALSE(otherGotIt);
  EXPECT_TRUE(canvas.TryLock());  // the owner may nest
  canvas.Unlock();
  // The second release matches the second lock: Lock and the nested TryLock each counted one.
  canvas.Unlock();
  EXPECT_EQ(canvas.LockCount(), 0);
}

}  // namespace
