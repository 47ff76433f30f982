// The drawing routines against pixels worked out by hand: placement of a
// bitmap in each fill mode, the three kinds of transparency, clipping,
// gradients of every shape, 3D text layers, measuring, arrows and bitmap
// helpers. Text is measured, never compared pixel by pixel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "jovdraw.h"
#include "pixels.h"

using namespace orvo::test;

namespace {

// The bounding box of the pixels of one colour (empty when none).
TRect BoxOf(TBitmap& bmp, COLORREF color) {
  const Image img = ImageFromBitmap(bmp.Handle());
  // The box starts inside out, so the first matching pixel sets all four sides. Right and bottom
  // are exclusive: a single match at (3, 4) gives (3, 4, 4, 5).
  TRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Rgba& p = img.at(x, y);
      if (RGB(p.r, p.g, p.b) != color) continue;
      r.left = std::min<LONG>(r.left, x);
      r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1);
      r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
  // A left side still at INT_MAX means no pixel matched. The inverted start values are replaced by
  // zeros, which IsRectEmpty and SameRect can both work with.
  if (r.left == INT_MAX) return Rect(0, 0, 0, 0);
  return r;
}

// Reads the whole bitmap for one pixel, which is affordable at these sizes; BoxOf and CountOf read
// it once for a full scan.
COLORREF PixelOf(TBitmap& bmp, int x, int y) {
  const Image img = ImageFromBitmap(bmp.Handle());
  const Rgba& p = img.at(x, y);
  return RGB(p.r, p.g, p.b);
}

// Counts exact matches only. A pixel blended at the edge of a letter has another colour and is not
// counted, which is why the text tests ask for a minimum and not a total.
int CountOf(TBitmap& bmp, COLORREF color) {
  const Image img = ImageFromBitmap(bmp.Handle());
  int n = 0;
  for (const Rgba& p : img.pixels) n += RGB(p.r, p.g, p.b) == color;
  return n;
}

// Gives the bitmap its format and size and paints all of it, so calling it again on a used target
// wipes the earlier result. The brush stays solid in the given colour; tests that paint more set a
// new colour first.
void Fill(TBitmap& bmp, int w, int h, TColor color) {
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(w, h);
  bmp.Canvas()->Brush()->SetColor(color);
  bmp.Canvas()->Brush()->SetStyle(bsSolid);
  bmp.Canvas()->FillRect(Rect(0, 0, w, h));
}

::testing::AssertionResult SameRect(const TRect& want, const TRect& got) {
  // EqualRect compares the four sides, so two empty rectangles at different places count as
  // different. The expected rectangle goes first, as the message depends on the order.
  if (EqualRect(&want, &got)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "want (" << want.left << "," << want.top << "," << want.right << ","
                                       << want.bottom << ") got (" << got.left << "," << got.top << "," << got.right
                                       << "," << got.bottom << ")";
}

TEST(DrawBitmapRect, PlacementOfEachMode) {
  struct Case {
    const char* name;
    int sw, sh;
    TRect dest;
    uint16_t flags;
    // Where the red of the source must end up; it may be larger than dest, because nothing is
    // clipped here.
    TRect red;
  };
  // Centring halves the difference of the sizes: (30 - 10) / 2 = 10 across and (20 - 10) / 2 = 5
  // down. With a larger source the half is negative, 10 + (10 - 20) / 2 = 5, so it sticks out on
  // every side. Fitting takes the smaller scale: 200 x 100 into 100 x 100 is halved to 100 x 50.
  // Full height keeps the scale at 1 and runs out to x 200.
  const Case cases[] = {
      {"as it is, at the top-left", 10, 10, Rect(5, 5, 100, 100), 0, Rect(5, 5, 15, 15)},
      {"centred", 10, 10, Rect(0, 0, 30, 20), kDrawCenter, Rect(10, 5, 20, 15)},
      {"centred, larger than the destination", 20, 20, Rect(10, 10, 20, 20), kDrawCenter, Rect(5, 5, 25, 25)},
      {"stretched", 20, 10, Rect(0, 0, 100, 100), kDrawStretch, Rect(0, 0, 100, 100)},
      {"stretch overrides centre", 20, 10, Rect(0, 0, 100, 100), kDrawStretch | kDrawCenter, Rect(0, 0, 100, 100)},
      {"fitted", 200, 100, Rect(0, 0, 100, 100), kDrawStretch | kDrawFit, Rect(0, 0, 100, 50)},
      {"full width", 200, 100, Rect(0, 0, 100, 100), kDrawStretch | kDrawFullWidth, Rect(0, 0, 100, 50)},
      {"full height", 200, 100, Rect(0, 0, 100, 100), kDrawStretch | kDrawFullHeight, Rect(0, 0, 200, 100)},
      {"fitted upright", 50, 100, Rect(10, 10, 110, 110), kDrawStretch | kDrawFit, Rect(10, 10, 60, 110)},
      // The tile in the last row and column reaches past the destination.
      {"tiled", 10, 10, Rect(0, 0, 35, 25), kDrawTile, Rect(0, 0, 40, 30)},
  };
  for (const Case& c : cases) {
    TBitmap source, target;
    Fill(source, c.sw, c.sh, clRed);
    // Larger than any expected box, the furthest being 200 wide and 110 high, so that drawing past
    // the destination shows up and is not cut off by the bitmap's edge.
    Fill(target, 250, 150, clWhite);
    DrawBitmapRect(target.Canvas(), c.dest, source.Canvas(), Rect(0, 0, c.sw, c.sh), c.flags, 0);
    EXPECT_TRUE(SameRect(c.red, BoxOf(target, RGB(255, 0, 0)))) << c.name;
  }
}

TEST(DrawBitmapRect, TilesRepeatFromTheTopLeft) {
  TBitmap source, target;
  Fill(source, 10, 10, clRed);
  // One blue pixel in the source's corner marks the origin of every tile.
  source.Canvas()->SetPixels(0, 0, clBlue);
  Fill(target, 60, 60, clWhite);
  DrawBitmapRect(target.Canvas(), Rect(0, 0, 35, 25), source.Canvas(), Rect(0, 0, 10, 10), kDrawTile, 0);
  // A width of 35 needs four columns of 10 and a height of 25 three rows, hence 4 * 3 = 12 marks.
  for (int x : {0, 10, 20, 30})
    for (int y : {0, 10, 20}) EXPECT_EQ(PixelOf(target, x, y), RGB(0, 0, 255)) << x << "," << y;
  EXPECT_EQ(CountOf(target, RGB(0, 0, 255)), 12);  // nothing at x 40 or y 30
}

TEST(DrawBitmapRect, NothingForEmptyRectangles) {
  TBitmap source, target;
  Fill(source, 10, 10, clRed);
  Fill(target, 40, 40, clWhite);
  // First an empty destination with a good source, then an empty source with a good destination.
  DrawBitmapRect(target.Canvas(), Rect(5, 5, 5, 20), source.Canvas(), Rect(0, 0, 10, 10), 0, 0);
  // Each mode gets a source of zero width, from which no stretching scale can be worked out and no
  // tile step taken.
  for (uint16_t flags : {uint16_t(0), kDrawTile, kDrawStretch, uint16_t(kDrawStretch | kDrawFit)})
    DrawBitmapRect(target.Canvas(), Rect(0, 0, 30, 30), source.Canvas(), Rect(3, 3, 3, 8), flags, 0);
  // All the calls drew on the same target, so one count covers them.
  EXPECT_EQ(CountOf(target, RGB(255, 0, 0)), 0);
}

TEST(DrawBitmapRect, ClipToTheDestinationOrItsOffset) {
  TBitmap source, target;
  Fill(source, 10, 10, clRed);
  Fill(target, 60, 60, clWhite);
  DrawBitmapRectClipped(target.Canvas(), Rect(0, 0, 35, 25), source.Canvas(), Rect(0, 0, 10, 10),
                        kDrawTile | kDrawClip, 0, 0);
  // Without kDrawClip the same tiles reach (40, 30), as the "tiled" case above shows.
  EXPECT_TRUE(SameRect(Rect(0, 0, 35, 25), BoxOf(target, RGB(255, 0, 0))));

  // The clip rectangle moved by 5 in x and -3 in y.
  Fill(target, 60, 60, clWhite);
  // The offset is packed as two signed 16-bit halves, x in the low word and y in the high word: 5
  // and -3 (0xFFFD) give 0xFFFD0005.
  const uint32_t offset = uint32_t(uint16_t(5)) | uint32_t(uint16_t(int16_t(-3))) << 16;
  DrawBitmapRectClipped(target.Canvas(), Rect(10, 10, 30, 30), source.Canvas(), Rect(0, 0, 10, 10),
                        kDrawStretch | kDrawClip, offset, 0);
  // Only the clip moves, from (10, 10, 30, 30) to (15, 7, 35, 27); the picture stays where it was.
  // What shows is the overlap of the two.
  EXPECT_TRUE(SameRect(Rect(15, 10, 30, 27), BoxOf(target, RGB(255, 0, 0))));

  // The canvas's own clipping is back afterwards.
  target.Canvas()->Brush()->SetColor(clRed);
  // A clip region left behind on the canvas would hold this fill back, and the count would fall
  // short of 60 * 60 = 3600.
  target.Canvas()->FillRect(Rect(0, 0, 60, 60));
  EXPECT_EQ(CountOf(target, RGB(255, 0, 0)), 3600);
}

TEST(DrawBitmapRect, TransparentColourIsNotDrawn) {
  TBitmap source, target;
  Fill(source, 8, 8, clLime);
  source.Canvas()->Brush()->SetColor(clRed);
  // A red square of 4 x 4 in a lime frame two pixels wide; lime is the colour to leave out.
  source.Canvas()->FillRect(Rect(2, 2, 6, 6));
  Fill(target, 20, 20, clBlue);
  DrawBitmapRect(target.Canvas(), Rect(4, 4, 20, 20), source.Canvas(), Rect(0, 0, 8, 8), kDrawTransparent, clLime);
  EXPECT_EQ(CountOf(target, RGB(0, 255, 0)), 0);
  // The source lands at (4, 4), so the square from 2 to 6 shows from 6 to 10. Its 16 pixels are
  // the only ones of the 400 that stop being blue.
  EXPECT_TRUE(SameRect(Rect(6, 6, 10, 10), BoxOf(target, RGB(255, 0, 0))));
  EXPECT_EQ(CountOf(target, RGB(0, 0, 255)), 400 - 16);
  // Stretched, the mask stretches with the picture.
  Fill(target, 20, 20, clBlue);
  DrawBitmapRect(target.Canvas(), Rect(0, 0, 16, 16), source.Canvas(), Rect(0, 0, 8, 8),
                 kDrawTransparent | kDrawStretch, clLime);
  // Doubled from 8 to 16, the square's sides go from 2 and 6 to 4 and 12. Lime at its edges would
  // mean that mask and picture were scaled differently.
  EXPECT_TRUE(SameRect(Rect(4, 4, 12, 12), BoxOf(target, RGB(255, 0, 0))));
  EXPECT_EQ(CountOf(target, RGB(0, 255, 0)), 0);
}

TEST(DrawBitmapRect, MaskSelectsThePixels) {
  TBitmap source, mask, target;
  Fill(source, 8, 8, clRed);
  // White where nothing is drawn, black where the source shows.
  mask.SetMonochrome(true);
  // The mask has the size of the source, so each of its pixels decides about the source pixel at
  // the same place.
  mask.SetSize(8, 8);
  mask.Canvas()->Brush()->SetColor(clWhite);
  mask.Canvas()->FillRect(Rect(0, 0, 8, 8));
  mask.Canvas()->Brush()->SetColor(clBlack);
  // The left half, 4 x 8 = 32 pixels, is the part that shows.
  mask.Canvas()->FillRect(Rect(0, 0, 4, 8));
  // The source is black where the mask is white (as masked strips are).
  source.Canvas()->Brush()->SetColor(clBlack);
  source.Canvas()->FillRect(Rect(4, 0, 8, 8));
  Fill(target, 20, 20, clBlue);
  DrawBitmapRect(target.Canvas(), Rect(2, 2, 20, 20), source.Canvas(), Rect(0, 0, 8, 8), kDrawMask, 0,
                 mask.Canvas());
  EXPECT_TRUE(SameRect(Rect(2, 2, 6, 10), BoxOf(target, RGB(255, 0, 0))));
  // Neither the black half of the source nor the black of the mask may reach the target.
  EXPECT_EQ(CountOf(target, RGB(0, 0, 0)), 0);
  EXPECT_EQ(CountOf(target, RGB(0, 0, 255)), 400 - 32);
}

TEST(DrawBitmapRect, BrushCopyReplacesTheTransparentColour) {
  TBitmap source, target;
  Fill(source, 8, 8, clLime);
  source.Canvas()->Brush()->SetColor(clRed);
  source.Canvas()->FillRect(Rect(0, 0, 4, 8));
  // The colour to replace is taken from the bitmap itself; the colour passed to the call below is
  // the replacement.
  source.SetTransparentColor(clLime);
  Fill(target, 20, 20, clWhite);
  // In this mode the source is the bitmap given last, and the source canvas may be null. Without a
  // stretch flag the picture keeps its 8 x 8 size inside the larger destination.
  DrawBitmapRect(target.Canvas(), Rect(0, 0, 20, 20), nullptr, Rect(0, 0, 8, 8), kDrawBrushCopy, clBlue, &source);
  EXPECT_TRUE(SameRect(Rect(0, 0, 4, 8), BoxOf(target, RGB(255, 0, 0))));
  EXPECT_TRUE(SameRect(Rect(4, 0, 8, 8), BoxOf(target, RGB(0, 0, 255))));
  EXPECT_EQ(CountOf(target, RGB(0, 255, 0)), 0);
}

TEST(DrawBitmap, WholeBitmapAndThePenSentinel) {
  TBitmap source, target;
  Fill(source, 6, 4, clRed);
  Fill(target, 20, 20, clWhite);
  // The source rectangle is the whole bitmap, so 6 x 4 pixels at (3, 3) end at (9, 7).
  DrawBitmap(target.Canvas(), Rect(3, 3, 20, 20), &source, 0, 0);
  EXPECT_TRUE(SameRect(Rect(3, 3, 9, 7), BoxOf(target, RGB(255, 0, 0))));
  // Clipped at the destination.
  Fill(target, 20, 20, clWhite);
  DrawBitmapClipped(target.Canvas(), Rect(3, 3, 6, 5), &source, kDrawClip, 0, 0);
  EXPECT_TRUE(SameRect(Rect(3, 3, 6, 5), BoxOf(target, RGB(255, 0, 0))));
  // A bitmap whose canvas's pen stands at x = -1 is not drawn.
  Fill(target, 20, 20, clWhite);
  // Moving the pen changes no pixel of the source, yet the position alone stops the drawing. It
  // stays in force until the pen is moved again.
  source.Canvas()->MoveTo(-1, 0);
  DrawBitmap(target.Canvas(), Rect(0, 0, 20, 20), &source, 0, 0);
  EXPECT_EQ(CountOf(target, RGB(255, 0, 0)), 0);
  // Nor is an empty one.
  TBitmap empty;
  // An empty bitmap and a null one only have to be accepted here; no pixels are checked after
  // these calls.
  DrawBitmap(target.Canvas(), Rect(0, 0, 20, 20), &empty, 0, 0);
  DrawBitmap(target.Canvas(), Rect(0, 0, 20, 20), nullptr, 0, 0);
}

TEST(DrawBitmap, PaletteFlagDrawsTheSamePixels) {
  TBitmap source, target;
  Fill(source, 6, 4, clRed);
  // Converted after the fill, so the source holds palette indexes. Red must come through the
  // palette exactly, since BoxOf allows no deviation.
  source.SetPixelFormat(pf8bit);
  Fill(target, 20, 20, clWhite);
  DrawBitmap(target.Canvas(), Rect(0, 0, 20, 20), &source, kDrawPalette, 0);
  EXPECT_TRUE(SameRect(Rect(0, 0, 6, 4), BoxOf(target, RGB(255, 0, 0))));
}

// ---------------------------------------------------------------------------
// Gradients

TEST(Gradient, ColoursRoundToTheNearest) {
  // Starts with one entry to show that the call replaces the list and does not append to it.
  std::vector<TColor> list{clRed};
  GradientColors(clBlack, clWhite, 3, list);
  // The middle step is 255 / 2 = 127.5 in each channel, rounded up to 0x80.
  EXPECT_EQ(list, (std::vector<TColor>{0x000000, 0x808080, 0xFFFFFF}));
  // A count of zero leaves the previous three colours in the list.
  GradientColors(clBlack, clWhite, 0, list);  // nothing happens
  EXPECT_EQ(list.size(), 3u);
  // A single step has no distance to divide, so it is the start colour alone.
  GradientColors(clRed, clBlue, 1, list);
  EXPECT_EQ(list, (std::vector<TColor>{clRed}));
  // System colours through their RGB values.
  GradientColors(clBtnFace, clBtnFace, 2, list);
  // A system colour is an index and not an RGB value; it has to be resolved before its channels
  // can be blended.
  EXPECT_EQ(list[0], TColor(ColorToRGB(clBtnFace)));
  HPALETTE palette = CreateColorPalette(list);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[4]{};
  // Four entries are asked for but the palette holds one per colour in the list, so two come back.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 4, entries), 2u);
  EXPECT_EQ(entries[1].peFlags, PC_NOCOLLAPSE);
  // The palette handle belongs to the caller, who must delete it.
  DeleteObject(palette);
  EXPECT_EQ(CreateColorPalette({}), nullptr);
}

TEST(Gradient, BandsOfTwoColours) {
  TBitmap target;
  Fill(target, 100, 40, clWhite);
  // A vertical gradient has upright bands and changes from left to right: two colours over 100
  // pixels make bands of 50.
  FillGradient(target.Canvas(), Rect(0, 0, 100, 40), clRed, clBlue, 2, kGradientVertical, 0, 0);
  EXPECT_TRUE(SameRect(Rect(0, 0, 50, 40), BoxOf(target, RGB(255, 0, 0))));
  EXPECT_TRUE(SameRect(Rect(50, 0, 100, 40), BoxOf(target, RGB(0, 0, 255))));
  Fill(target, 40, 100, clWhite);
  // A horizontal one changes from top to bottom. Four steps over 100 rows are 25 each, so the pure
  // end colours fill the first and the last 25.
  FillGradient(target.Canvas(), Rect(0, 0, 40, 100), clRed, clBlue, 4, kGradientHorizontal, 0, 0);
  EXPECT_TRUE(SameRect(Rect(0, 0, 40, 25), BoxOf(target, RGB(255, 0, 0))));
  EXPECT_TRUE(SameRect(Rect(0, 75, 40, 100), BoxOf(target, RGB(0, 0, 255))));
}

TEST(Gradient, ShapesPutTheFirstColourWhereTheyStart) {
  // Where the first and the last colour end up for each shape, in a 60 x 40
  // rectangle at (10, 10) of an 80 x 60 bitmap.
  struct Case {
    uint8_t style;
    TPoint first, last;
  };
  // The first two shapes start in the middle, (10 + 60 / 2, 10 + 40 / 2) = (40, 30), and end at
  // the border, probed one pixel inside the corner. The others start in the corner they are named
  // after and end in the opposite one. Right and bottom are exclusive, so the last pixel inside is
  // (69, 49).
  const Case cases[] = {
      {kGradientRectangles, Point(40, 30), Point(11, 11)},
      {kGradientEllipses, Point(40, 30), Point(11, 11)},
      {kGradientTopLeft, Point(10, 10), Point(69, 49)},
      {kGradientTopRight, Point(69, 10), Point(10, 49)},
      {kGradientBottomLeft, Point(10, 49), Point(69, 10)},
      {kGradientBottomRight, Point(69, 49), Point(10, 10)},
  };
  for (const Case& c : cases) {
    // Both ways of keeping to the rectangle are tried, a clip on the canvas and an off-screen
    // bitmap, and must give the same end colours.
    for (uint16_t flags : {uint16_t(kDrawClip), uint16_t(kGradientOffscreen)}) {
      TBitmap target;
      Fill(target, 80, 60, clWhite);
      FillGradient(target.Canvas(), Rect(10, 10, 70, 50), clRed, clBlue, 8, c.style, flags, 0);
      EXPECT_EQ(PixelOf(target, c.first.x, c.first.y), RGB(255, 0, 0)) << int(c.style) << " " << flags;
      EXPECT_EQ(PixelOf(target, c.last.x, c.last.y), RGB(0, 0, 255)) << int(c.style) << " " << flags;
      // Clipped or drawn off-screen: nothing outside the rectangle.
      for (TPoint p : {Point(9, 30), Point(70, 30), Point(40, 9), Point(40, 50), Point(71, 51)})
        EXPECT_EQ(PixelOf(target, p.x, p.y), RGB(255, 255, 255)) << int(c.style) << " " << p.x << "," << p.y;
    }
  }
}

TEST(Gradient, OffscreenAndPaletteGiveTheSamePixels) {
  TBitmap direct, offscreen, palette;
  for (TBitmap* b : {&direct, &offscreen, &palette}) Fill(*b, 70, 50, clWhite);
  // The direct and the palette run carry kDrawClip because the off-screen run is limited to the
  // rectangle by its nature; otherwise the pixels outside could differ.
  FillGradient(direct.Canvas(), Rect(5, 5, 65, 45), clYellow, clNavy, 16, kGradientEllipses, kDrawClip, 0);
  FillGradient(offscreen.Canvas(), Rect(5, 5, 65, 45), clYellow, clNavy, 16, kGradientEllipses, kGradientOffscreen,
               0);
  FillGradient(palette.Canvas(), Rect(5, 5, 65, 45), clYellow, clNavy, 16, kGradientEllipses,
               kDrawClip | kDrawPalette, 0);
  EXPECT_TRUE(SamePixels(ImageFromBitmap(direct.Handle()), ImageFromBitmap(offscreen.Handle())));
  EXPECT_TRUE(SamePixels(ImageFromBitmap(direct.Handle()), ImageFromBitmap(palette.Handle())));
}

TEST(Gradient, KeepsTheCanvasPenAndBrush) {
  TBitmap target;
  Fill(target, 30, 30, clWhite);
  TCanvas* c = target.Canvas();
  c->Pen()->SetColor(clGreen);
  c->Brush()->SetColor(clFuchsia);
  // A style other than solid, so that putting back the colours alone would not pass.
  c->Brush()->SetStyle(bsCross);
  FillGradient(c, Rect(0, 0, 30, 30), clRed, clBlue, 4, kGradientTopLeft, 0, 0);
  EXPECT_EQ(c->Pen()->Color(), clGreen);
  EXPECT_EQ(c->Pen()->Style(), psSolid);
  EXPECT_EQ(c->Brush()->Color(), clFuchsia);
  EXPECT_EQ(c->Brush()->Style(), bsCross);
}

// ---------------------------------------------------------------------------
// 3D text

void TextBitmap(TBitmap& bmp) {
  Fill(bmp, 200, 80, clWhite);
  bmp.Canvas()->Font()->SetName("Arial");
  // A negative height asks for the height of the characters without the leading above them.
  bmp.Canvas()->Font()->SetHeight(-40);
  bmp.Canvas()->Font()->SetColor(clBlack);
}

TEST(Draw3DText, PlainWithoutEffect) {
  TBitmap bmp;
  TextBitmap(bmp);
  Draw3DText(bmp.Canvas(), "Hi", nullptr, Rect(0, 0, 200, 80), DT_LEFT | DT_TOP, kTextEnabled);
  // A loose lower bound, since the exact number depends on the installed font and its smoothing.
  EXPECT_GT(CountOf(bmp, RGB(0, 0, 0)), 20);
  TBitmap blank;
  TextBitmap(blank);
  TJov3DCaption fx;
  Draw3DText(blank.Canvas(), "", &fx, Rect(0, 0, 200, 80), 0, kTextEnabled);
  // The rectangle has no width, from 10 to 10, so this text is dropped just like the empty one
  // before it.
  Draw3DText(blank.Canvas(), "Hi", &fx, Rect(10, 10, 10, 80), 0, kTextEnabled);
  EXPECT_EQ(CountOf(blank, RGB(0, 0, 0)), 0);
}

TEST(Draw3DText, LayersAreOffsetByTheirDepths) {
  struct Case {
    const char* name;
    TJovThreeDStyle style;
    uint8_t flags;
    TJovDisabledStyle disabled;
    COLORREF face;     // the colour of the layer drawn last
    COLORREF under;    // a layer below it
    int dx;            // how far under lies right and below of face
  };
  const COLORREF gray = ColorToRGB(clGrayText);
  // Shadow and light have their own depth and colour, so each row can tell which layer was used: 3
  // and red for the shadow, 2 and blue for the light. A raised text has its light above and to the
  // left, hence -2.
  const Case cases[] = {
      {"shadow", tdShadow, kTextEnabled, dsAuto, RGB(0, 0, 0), RGB(255, 0, 0), 3},
      {"sunken", tdSunken, kTextEnabled, dsAuto, RGB(0, 0, 0), RGB(0, 0, 255), 2},
      {"raised", tdRaised, kTextEnabled, dsAuto, RGB(0, 0, 0), RGB(0, 0, 255), -2},
      {"disabled, automatic, sunken flag", tdNone, kTextDisabledSunken, dsAuto, gray, RGB(0, 0, 255), 2},
      {"disabled in 3D", tdNone, 0, ds3d, gray, RGB(0, 0, 255), 2},
  };
  for (const Case& c : cases) {
    TBitmap bmp;
    TextBitmap(bmp);
    TJov3DCaption fx;
    fx.SetStyle(c.style);
    fx.SetDisabledStyle(c.disabled);
    fx.SetShadowDepth(3);
    fx.SetShadowColor(clRed);
    fx.SetLightDepth(2);
    fx.SetLightColor(clBlue);
    // The text starts at (20, 10), which leaves room for a layer shifted left and up; at (0, 0)
    // the bitmap's edge would cut it off.
    Draw3DText(bmp.Canvas(), "IH", &fx, Rect(20, 10, 200, 80), DT_LEFT | DT_TOP | DT_SINGLELINE, c.flags);
    const TRect face = BoxOf(bmp, c.face), under = BoxOf(bmp, c.under);
    // A missing layer has an empty box at zero, and the differences below would then mean nothing.
    ASSERT_FALSE(IsRectEmpty(&face)) << c.name;
    ASSERT_FALSE(IsRectEmpty(&under)) << c.name;
    // The face covers part of the layer below, so only the sides that stick out can be compared:
    // right and bottom for a layer shifted down, left and top for one shifted up. With a depth of
    // 2 and a face ending at x 50, the lower layer ends at 52.
    if (c.dx > 0) {
      EXPECT_EQ(under.right - face.right, c.dx) << c.name;
      EXPECT_EQ(under.bottom - face.bottom, c.dx) << c.name;
    } else {
      EXPECT_EQ(under.left - face.left, c.dx) << c.name;
      EXPECT_EQ(under.top - face.top, c.dx) << c.name;
    }
  }
}

TEST(Draw3DText, DisabledStandardKeepsTheStyleInGrey) {
  TBitmap bmp;
  TextBitmap(bmp);
  TJov3DCaption fx;
  fx.SetDisabledStyle(dsStandard);
  fx.SetLightColor(clBlue);
  // The same flag gives a blue light layer under dsAuto; dsStandard takes precedence over it, and
  // fx has no 3D style of its own, so no blue may appear.
  Draw3DText(bmp.Canvas(), "IH", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, kTextDisabledSunken);
  EXPECT_GT(CountOf(bmp, ColorToRGB(clGrayText)), 20);
  EXPECT_EQ(CountOf(bmp, RGB(0, 0, 255)), 0);
  // dsNone draws disabled text like enabled text.
  TBitmap none;
  TextBitmap(none);
  fx.SetDisabledStyle(dsNone);
  // Flags of 0 mean disabled, yet the text comes out in the font's black and not in grey.
  Draw3DText(none.Canvas(), "IH", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, 0);
  EXPECT_GT(CountOf(none, RGB(0, 0, 0)), 20);
}

TEST(Draw3DText, PColorStylesUseTheBrushColour) {
  TBitmap bmp;
  TextBitmap(bmp);
  bmp.Canvas()->Brush()->SetColor(clGreen);
  TJov3DCaption fx;
  fx.SetStyle(tdPColorRaised);
  Draw3DText(bmp.Canvas(), "IH", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, kTextEnabled);
  EXPECT_GT(CountOf(bmp, RGB(0, 128, 0)), 20);
  // The font is black, so black pixels would mean that the face was drawn in the font's colour and
  // not the brush's.
  EXPECT_EQ(CountOf(bmp, RGB(0, 0, 0)), 0);
}

TEST(Draw3DText, ClipAndPositionAndRotation) {
  TBitmap bmp;
  TextBitmap(bmp);
  TJovFxCaption fx;
  // Clipped to the left half of the text.
  Draw3DText(bmp.Canvas(), "HHHH", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, kTextEnabled | kTextClip);
  // The text without a narrower clip, the reference for both the clipped and the moved text below.
  const TRect whole = BoxOf(bmp, RGB(0, 0, 0));
  TextBitmap(bmp);
  const TRect half = Rect(0, 0, whole.left + RectWidth(whole) / 2, 80);
  Draw3DText(bmp.Canvas(), "HHHH", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, kTextEnabled | kTextClip, &half);
  // Both right sides are exclusive, so equal values still mean that nothing was drawn beyond the
  // clip.
  EXPECT_LE(BoxOf(bmp, RGB(0, 0, 0)).right, half.right);
  // The position moves the text.
  TextBitmap(bmp);
  // The position stays in fx for all later calls, so it is set back to 0 before the rotated text.
  fx.SetPosition(30, 7);
  Draw3DText(bmp.Canvas(), "HHHH", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, kTextEnabled);
  const TRect moved = BoxOf(bmp, RGB(0, 0, 0));
  EXPECT_EQ(moved.left - whole.left, 30);
  EXPECT_EQ(moved.top - whole.top, 7);
  // Turned by 90 degrees the text runs upwards.
  TBitmap tall;
  Fill(tall, 100, 250, clWhite);
  tall.Canvas()->Font()->SetName("Arial");
  tall.Canvas()->Font()->SetHeight(-30);
  fx.SetPosition(0, 0);
  fx.SetAngle(90);
  // The rectangle begins near the bottom of the tall bitmap, which leaves 230 pixels above it for
  // text running upwards.
  Draw3DText(tall.Canvas(), "HHHHHH", &fx, Rect(10, 230, 100, 250), 0, kTextEnabled);
  const TRect turned = BoxOf(tall, RGB(0, 0, 0));
  EXPECT_GT(RectHeight(turned), 2 * RectWidth(turned));
}

TEST(Draw3DText, TracingSpreadsTheCharacters) {
  TBitmap a, b;
  TextBitmap(a);
  TextBitmap(b);
  TJov3DCaption fx;
  Draw3DText(a.Canvas(), "IIII", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, kTextEnabled);
  fx.SetTracing(6);
  Draw3DText(b.Canvas(), "IIII", &fx, Rect(0, 0, 200, 80), DT_SINGLELINE, kTextEnabled);
  // Each character is followed by 6 more pixels, but those after the last one have no ink behind
  // them: 3 gaps * 6 = 18.
  EXPECT_EQ(RectWidth(BoxOf(b, RGB(0, 0, 0))) - RectWidth(BoxOf(a, RGB(0, 0, 0))), 18);
  // The spacing is reset afterwards.
  EXPECT_EQ(GetTextCharacterExtra(b.Canvas()->Handle()), 0);
}

TEST(Measure3DText, SizesWithDepthAndMargin) {
  TFont font;
  font.SetName("Arial");
  font.SetHeight(-20);
  // The rectangle goes in with the width available and comes back with the size of the text.
  TRect plain = Rect(0, 0, 500, 0);
  Measure3DText("Hello", nullptr, plain, &font, false, true, 0);
  EXPECT_GT(RectWidth(plain), 20);
  EXPECT_GT(RectHeight(plain), 15);

  TJov3DCaption fx;
  fx.SetLightDepth(2);
  fx.SetShadowDepth(5);
  struct Case {
    TJovThreeDStyle style;
    int depth;
  };
  // The depths add up where a style uses both layers: light 2 and shadow 5 make 7. Sunken and
  // raised use the light alone, and tdShadow the shadow alone.
  for (Case c : {Case{tdNone, 0}, Case{tdSunken, 2}, Case{tdRaised, 2}, Case{tdShadow, 5}, Case{tdRaisedShadow, 7},
                 Case{tdPColorSunken, 7}}) {
    fx.SetStyle(c.style);
    TRect r = Rect(0, 0, 500, 0);
    Measure3DText("Hello", &fx, r, &font, false, true, 3);
    // The margin of 3 counts on both sides, hence 6. For tdRaisedShadow the box is 7 + 6 = 13
    // larger than the plain one in each direction.
    EXPECT_EQ(RectWidth(r), RectWidth(plain) + c.depth + 6) << c.style;
    EXPECT_EQ(RectHeight(r), RectHeight(plain) + c.depth + 6) << c.style;
  }

  // An empty text, and "&" shown as an accelerator, measure one blank.
  TRect blank = Rect(0, 0, 500, 0), empty = blank, amp = blank, literal = blank;
  Measure3DText(" ", nullptr, blank, &font, false, true, 0);
  Measure3DText("", nullptr, empty, &font, false, true, 0);
  Measure3DText("&", nullptr, amp, &font, false, true, 0);
  Measure3DText("&", nullptr, literal, &font, false, false, 0);
  EXPECT_TRUE(SameRect(blank, empty));
  EXPECT_TRUE(SameRect(blank, amp));
  // With accelerators off the "&" is an ordinary character and takes its own width.
  EXPECT_GT(RectWidth(literal), RectWidth(blank));

  // Multi-line text wraps at the width it is given.
  TRect one = Rect(0, 0, 60, 0), wrapped = one;
  Measure3DText("one two three four", nullptr, one, &font, false, true, 0);
  Measure3DText("one two three four", nullptr, wrapped, &font, true, true, 0);
  // At 60 pixels the four words need at least three lines, so the height is more than twice that
  // of one line.
  EXPECT_GT(RectHeight(wrapped), RectHeight(one) * 2);
}

TEST(Measure3DText, RotatedTextSwapsTheSides) {
  TFont font;
  font.SetName("Arial");
  font.SetHeight(-20);
  TJovFxCaption fx;
  // Values other than zero, so that the reset by the measuring call can be seen.
  fx.SetPosition(40, 40);
  TRect flat = Rect(0, 0, 500, 0);
  Measure3DText("Rotated", &fx, flat, &font, false, true, 0);
  EXPECT_EQ(fx.PosX(), 0);  // unrotated: the position is reset
  EXPECT_EQ(fx.PosY(), 0);
  fx.SetAngle(90);
  TRect turned = Rect(0, 0, 500, 0);
  Measure3DText("Rotated", &fx, turned, &font, false, true, 0);
  // The turned box is moved back to the origin; the way to the start of the text goes into the
  // position of fx instead, which Draw3DText adds when it draws.
  EXPECT_EQ(turned.left, 0);
  EXPECT_EQ(turned.top, 0);
  // Width and height change places at 90 degrees; the tolerance of 2 allows for rounding in the
  // rotation.
  EXPECT_NEAR(RectWidth(turned), RectHeight(flat), 2);
  EXPECT_NEAR(RectHeight(turned), RectWidth(flat), 2);
  // The text starts at the bottom-left of the turned box.
  EXPECT_LE(fx.PosX(), 1);
  EXPECT_NEAR(fx.PosY(), RectHeight(turned) - 2, 2);
}

TEST(AlignRectIn, NineAlignments) {
  const TRect box = Rect(10, 20, 110, 80), inner = Rect(0, 0, 30, 10);
  // The alignments run row by row from the top-left, 0, to the bottom-right, 8. The middle is 10 +
  // (100 - 30) / 2 = 45 across and 20 + (60 - 10) / 2 = 45 down; the far sides are 110 - 30 = 80
  // and 80 - 10 = 70.
  const TPoint at[9] = {Point(10, 20), Point(45, 20), Point(80, 20), Point(10, 45), Point(45, 45),
                        Point(80, 45), Point(10, 70), Point(45, 70), Point(80, 70)};
  for (int a = 0; a < 9; ++a) {
    TRect out;
    AlignRectIn(a, inner, box, out);
    EXPECT_TRUE(SameRect(Bounds(at[a].x, at[a].y, 30, 10), out)) << a;
  }
  TFont font;
  TRect measured = Rect(0, 0, 99, 0), out;
  Measure3DText("Text", nullptr, measured, &font, false, true, 0);
  // Measures the text and aligns the result in one call; with alignment 8 it must touch the right
  // and bottom sides of the box.
  Calc3DTextRect(8, "Text", nullptr, box, &font, false, true, out);
  EXPECT_EQ(out.right, box.right);
  EXPECT_EQ(out.bottom, box.bottom);
  EXPECT_EQ(RectWidth(out), RectWidth(measured));
}

// ---------------------------------------------------------------------------
// Arrows and bitmaps

TEST(DrawArrow, PixelsOfEachDirection) {
  struct Case {
    bool down;
    // The expected rows, each one pixel high, so only their top is used as y.
    std::vector<TRect> rows;
  };
  // Size 3 gives three rows of 5, 3 and 1 pixels, 9 in all. The downward arrow has its widest row
  // at the given x, while the upward one begins one pixel to the left of it, at x 1.
  const Case cases[] = {
      {true, {Rect(2, 2, 7, 3), Rect(3, 3, 6, 4), Rect(4, 4, 5, 5)}},
      {false, {Rect(3, 2, 4, 3), Rect(2, 3, 5, 4), Rect(1, 4, 6, 5)}},
  };
  for (const Case& c : cases) {
    TBitmap bmp;
    Fill(bmp, 10, 10, clWhite);
    DrawArrow(bmp.Canvas(), 2, 2, 3, clRed, c.down, true);
    int count = 0;
    for (const TRect& row : c.rows) {
      for (int x = row.left; x < row.right; ++x) EXPECT_EQ(PixelOf(bmp, x, row.top), RGB(255, 0, 0)) << x;
      count += RectWidth(row);
    }
    // The exact total shows that nothing was drawn outside the listed rows.
    EXPECT_EQ(CountOf(bmp, RGB(255, 0, 0)), count) << c.down;
  }
}

TEST(DrawArrow, DisabledIsEmbossedAndSizesOutOfRangeDrawNothing) {
  TBitmap bmp;
  Fill(bmp, 12, 12, clBlack);
  DrawArrow(bmp.Canvas(), 2, 2, 3, clRed, true, false);
  // The grey arrow lies in the usual place and covers most of the highlight, which is the same
  // arrow moved one pixel right and down. The first row, x 2 to 6 at y 2, therefore leaves a
  // highlight pixel at (7, 3).
  EXPECT_TRUE(SameRect(Rect(2, 2, 7, 5), BoxOf(bmp, ColorToRGB(clGrayText))));
  EXPECT_EQ(PixelOf(bmp, 7, 3), ColorToRGB(clHighlightText));  // the highlight shows right of the first row
  Fill(bmp, 40, 40, clWhite);
  // The sizes at both ends of the range: 1 is still too small and 16 already too large.
  for (int size : {0, 1, 16, 40}) DrawArrow(bmp.Canvas(), 1, 1, size, clRed, true, true);
  EXPECT_EQ(CountOf(bmp, RGB(255, 0, 0)), 0);
}

TEST(BitmapHelpers, FillBitmapAndIconToBitmap) {
  TBitmap bmp;
  // The rectangle gives only the size, 17 - 5 by 12 - 5, and the fill covers the whole bitmap: 12
  // * 7 = 84 pixels.
  FillBitmap(&bmp, Rect(5, 5, 17, 12), clTeal);
  EXPECT_EQ(bmp.Width(), 12);
  EXPECT_EQ(bmp.Height(), 7);
  EXPECT_EQ(CountOf(bmp, RGB(0, 128, 128)), 84);
  FillBitmap(&bmp, Rect(5, 5, 5, 12), clRed);  // empty: nothing
  EXPECT_EQ(bmp.Width(), 12);
  FillBitmap(nullptr, Rect(0, 0, 5, 5), clRed);

  // A 16 x 16 icon: red square in the middle, the rest transparent.
  std::vector<uint8_t> andBits(16 * 2, 0xFF), xorBits(16 * 16 * 4, 0);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) {
      // A set bit in the AND mask keeps the background, so the bits of the square are cleared.
      // Rows are two bytes long with the leftmost pixel in the highest bit: (4, 4) is bit 0x08 of
      // byte 8.
      andBits[size_t(y * 2 + x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
      // Pixels are stored as blue, green, red, alpha, so offset 2 is red. Alpha stays 0
      // throughout, which leaves the choice of transparent pixels to the AND mask.
      xorBits[size_t((y * 16 + x) * 4 + 2)] = 255;
    }
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, andBits.data());
  HBITMAP color = CreateBitmap(16, 16, 1, 32, xorBits.data());
  ICONINFO info{TRUE, 0, 0, mask, color};
  TIcon icon;
  // CreateIconIndirect copies both bitmaps, so the originals are still the test's to delete.
  icon.SetHandle(CreateIconIndirect(&info));
  DeleteObject(mask);
  DeleteObject(color);
  TBitmap out;
  IconToBitmap(&out, &icon, clBlue);
  EXPECT_EQ(out.Width(), 16);
  EXPECT_EQ(out.Height(), 16);
  EXPECT_TRUE(SameRect(Rect(4, 4, 12, 12), BoxOf(out, RGB(255, 0, 0))));
  // The given colour fills whatever the icon leaves transparent, all but the 8 x 8 = 64 red
  // pixels.
  EXPECT_EQ(CountOf(out, RGB(0, 0, 255)), 256 - 64);
  TIcon none;
  TBitmap untouched;
  // An icon without a handle leaves the bitmap as it was, without even giving it a size.
  IconToBitmap(&untouched, &none, clBlue);
  EXPECT_TRUE(untouched.Empty());
}

}  // namespace
