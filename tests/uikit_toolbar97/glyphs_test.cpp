// Button glyphs: counting the images of a strip, the state images and their
// shared lists, the disabled images, the layout of glyph and caption.
#include <gtest/gtest.h>

#include <memory>

#include "fixture.h"
#include "glyphs97.h"

using namespace tb97test;

namespace {

// Turns a system colour into its actual value and drops the high byte, so that the result compares
// equal to what GetSysColor and RGB return.
COLORREF Rgb(TColor C) { return ColorToRGB(C) & 0xFFFFFF; }

// A strip of Count images of Size x Size, each on a magenta ground (the key
// colour) with a black square (4..7, 4..7) and a blue one (9..11, 9..11);
// image 1 (when there is one) is a hand-made disabled image: white at
// (4..7, 4..7), grey at (9..11, 9..11), silver around them.
std::unique_ptr<TBitmap> Strip(int Count, int Size = 16, TPixelFormat Format = pfDevice) {
  auto b = std::make_unique<TBitmap>();
  if (Format != pfDevice) b->SetPixelFormat(Format);
  b->SetSize(Size * Count, Size);
  TCanvas* c = b->Canvas();
  for (int i = 0; i < Count; ++i) {
    const int x = i * Size;
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Bounds(x, 0, Size, Size));
    if (i == 1) {
      c->Brush()->SetColor(clSilver);
      // The silver area is inset by 2 pixels, which leaves a magenta border. The corners, among
      // them the lower-left pixel that gives the key colour, therefore stay magenta in this image
      // too.
      c->FillRect(Bounds(x + 2, 2, Size - 4, Size - 4));
      c->Brush()->SetColor(clWhite);
      c->FillRect(Bounds(x + 4, 4, 4, 4));
      c->Brush()->SetColor(clGray);
      c->FillRect(Bounds(x + 9, 9, 3, 3));
    } else {
      c->Brush()->SetColor(clBlack);
      c->FillRect(Bounds(x + 4, 4, 4, 4));
      c->Brush()->SetColor(clBlue);
      c->FillRect(Bounds(x + 9, 9, 3, 3));
    }
  }
  return b;
}

// The state's image painted at (0, 0) on a red ground.
std::unique_ptr<TBitmap> Painted(TButtonGlyph& Glyph, TButtonState State, int Size = 20) {
  // Red occurs nowhere in the strips, so a red pixel in the result means that nothing was painted
  // there. The default size of 20 leaves room around a 16-pixel image and also around the 17-pixel
  // disabled one.
  auto target = std::make_unique<TBitmap>();
  target->SetSize(Size, Size);
  target->Canvas()->Brush()->SetColor(clRed);
  target->Canvas()->FillRect(Bounds(0, 0, Size, Size));
  Glyph.PaintGlyph(target->Canvas(), TPoint{0, 0}, State);
  return target;
}

COLORREF At(TBitmap* B, int X, int Y) { return Rgb(B->Canvas()->Pixels(X, Y)); }

// Temporarily different system colours for highlight and shadow, so that a
// mapping to them shows.
class SysColours {
 public:
  SysColours() {
    // The colours belong to the whole desktop, not to this process, so the old ones are kept for
    // the destructor. The order in old_ has to match the order of the indices in which.
    old_[0] = GetSysColor(COLOR_BTNHIGHLIGHT);
    old_[1] = GetSysColor(COLOR_BTNSHADOW);
    const int which[2] = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
    const COLORREF now[2] = {RGB(255, 255, 0), RGB(0, 128, 0)};
    SetSysColors(2, which, now);
  }
  ~SysColours() {
    // Runs at the end of the test's scope, also when a failed ASSERT returns early, so the desktop
    // does not keep the test colours.
    const int which[2] = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
    SetSysColors(2, which, old_);
  }

 private:
  COLORREF old_[2];
};

}  // namespace

TEST(ButtonGlyph, TheStripsShapeGivesTheNumberOfImages) {
  struct Case {
    int w, h, glyphs;
  } cases[] = {{64, 16, 4}, {96, 16, 1}, {20, 16, 1}, {16, 16, 1}, {80, 16, 5}, {32, 16, 2}, {48, 24, 2}};
  // A strip counts as a row of squares when its width is a multiple of its height: 64x16 gives 4
  // and 48x24 gives 2. Six squares (96x16) are over the limit of 5 and 20x16 is no multiple, so
  // both count as one image.
  for (const Case& c : cases) {
    TButtonGlyph glyph;
    TBitmap b;
    b.SetSize(c.w, c.h);
    glyph.SetGlyph(&b);
    EXPECT_EQ(glyph.NumGlyphs(), c.glyphs) << c.w << "x" << c.h;
    // The size is that of one image, not of the strip: 16 wide for 64x16, but the full 96 for
    // 96x16.
    EXPECT_EQ(glyph.GlyphSize().cx, c.w / c.glyphs);
  }
  // An explicit count outside 1..5 becomes 1.
  TButtonGlyph glyph;
  for (int n : {0, 6, -3}) {
    glyph.SetNumGlyphs(n);
    EXPECT_EQ(glyph.NumGlyphs(), 1);
  }
  glyph.SetNumGlyphs(3);
  EXPECT_EQ(glyph.NumGlyphs(), 3);
}

TEST(ButtonGlyph, WithOneImageEveryStateButDisabledShowsIt) {
  TButtonGlyph glyph;
  auto strip = Strip(1);
  glyph.SetGlyph(strip.get());
  const auto up = glyph.MakeStateImage(bsUp);
  ASSERT_NE(up.Slot, -1);
  // Variant is the number to pass to StateList: 1 for the image as drawn, 0 for the generated
  // disabled one, which has another size and so needs a list of its own.
  EXPECT_EQ(up.Variant, 1);
  for (TButtonState s : {bsDown, bsExclusive, bsHot}) {
    const auto image = glyph.MakeStateImage(s);
    EXPECT_EQ(image.Variant, up.Variant);
    // The same slot, not just an equal picture: the other states reuse the image made for bsUp
    // instead of adding copies.
    EXPECT_EQ(image.Slot, up.Slot) << int(s);
  }
  auto painted = Painted(glyph, bsDown);
  EXPECT_EQ(At(painted.get(), 5, 5), Rgb(clBlack));
  EXPECT_EQ(At(painted.get(), 10, 10), Rgb(clBlue));
  EXPECT_EQ(At(painted.get(), 1, 1), Rgb(clRed)) << "the key colour (lower-left) is transparent";

  const auto disabled = glyph.MakeStateImage(bsDisabled);
  ASSERT_NE(disabled.Slot, -1);
  EXPECT_EQ(disabled.Variant, 0);
  ASSERT_NE(glyph.StateList(0), nullptr);
  EXPECT_EQ(glyph.StateList(0)->Width(), 17) << "the generated image is one pixel larger";
  EXPECT_EQ(glyph.StateList(0)->Height(), 17);
  EXPECT_EQ(glyph.StateList(1)->Width(), 16);
}

TEST(ButtonGlyph, TheGeneratedDisabledImageIsEmbossed) {
  SysColours colours;
  // Read after colours has changed them; read earlier, they would be the desktop's own values and
  // the comparisons below would fail.
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  for (TPixelFormat format : {pfDevice, pf24bit, pf4bit}) {
    TButtonGlyph glyph;
    auto strip = Strip(1, 16, format);
    glyph.SetGlyph(strip.get());
    auto p = Painted(glyph, bsDisabled);
    // New style: the black and the blue squares are shapes; shadow in
    // place, highlight one pixel down and right; the ground transparent.
    EXPECT_EQ(At(p.get(), 1, 1), Rgb(clRed)) << format;
    // The black square covers 4 to 7, so its shadow does too, and its highlight covers 5 to 8. At
    // (7, 7) both fall and the shadow wins, at (8, 8) there is only highlight, and (8, 4) is in
    // neither. The blue square at 9 to 11 behaves alike, with its highlight ending at 12.
    EXPECT_EQ(At(p.get(), 4, 4), dark) << format;
    EXPECT_EQ(At(p.get(), 7, 7), dark) << format;
    EXPECT_EQ(At(p.get(), 8, 8), light) << format;
    EXPECT_EQ(At(p.get(), 8, 4), Rgb(clRed)) << format;
    EXPECT_EQ(At(p.get(), 9, 9), dark) << format;
    EXPECT_EQ(At(p.get(), 12, 12), light) << format;
    EXPECT_EQ(At(p.get(), 16, 16), Rgb(clRed)) << format;

    // Old style: only black pixels count.
    glyph.SetOldDisabledStyle(true);
    // Painted again because the style changes the image itself. The black square must look as
    // before while the blue one disappears.
    p = Painted(glyph, bsDisabled);
    EXPECT_EQ(At(p.get(), 4, 4), dark) << format;
    EXPECT_EQ(At(p.get(), 8, 8), light) << format;
    EXPECT_EQ(At(p.get(), 10, 10), Rgb(clRed)) << "blue is no shape in the old style: " << format;
  }
}

TEST(ButtonGlyph, AStripsDisabledImageFollowsTheSystemColours) {
  SysColours colours;
  for (TPixelFormat format : {pfDevice, pf4bit}) {
    TButtonGlyph glyph;
    auto strip = Strip(2, 16, format);
    glyph.SetGlyph(strip.get());
    // If the 32x16 strip were not counted as two images, the disabled state would be generated
    // from the whole strip and the colours checked below would mean nothing.
    ASSERT_EQ(glyph.NumGlyphs(), 2);
    auto p = Painted(glyph, bsDisabled);
    EXPECT_EQ(At(p.get(), 5, 5), GetSysColor(COLOR_BTNHIGHLIGHT)) << "white becomes the highlight: " << format;
    EXPECT_EQ(At(p.get(), 10, 10), GetSysColor(COLOR_BTNSHADOW)) << "grey becomes the shadow: " << format;
    EXPECT_EQ(At(p.get(), 3, 3), Rgb(clSilver)) << format;
    EXPECT_EQ(At(p.get(), 0, 0), Rgb(clRed)) << "the key colour stays transparent: " << format;
    // The strip's image is 16 wide, but the disabled list is one pixel larger to hold a highlight.
    // Column 16 has no source pixel and must not show up as a stripe.
    EXPECT_EQ(At(p.get(), 16, 8), Rgb(clRed)) << "the added column is transparent: " << format;
    // The other states use image 0.
    p = Painted(glyph, bsHot);
    EXPECT_EQ(At(p.get(), 5, 5), Rgb(clBlack));
  }
}

TEST(ButtonGlyph, AGlyphMaskDecidesTransparency) {
  TButtonGlyph glyph;
  auto strip = Strip(1);
  // Only the left half is opaque.
  TBitmap mask;
  mask.SetMonochrome(true);
  mask.SetSize(16, 16);
  // Black in the mask means opaque and white means transparent, as in a Windows icon mask. The
  // white rectangle starts at x 8, so it cuts off the blue square and keeps the black one.
  mask.Canvas()->Brush()->SetColor(clBlack);
  mask.Canvas()->FillRect(Bounds(0, 0, 16, 16));
  mask.Canvas()->Brush()->SetColor(clWhite);
  mask.Canvas()->FillRect(Bounds(8, 0, 8, 16));
  glyph.SetGlyph(strip.get());
  glyph.SetGlyphMask(&mask);
  auto p = Painted(glyph, bsUp);
  EXPECT_EQ(At(p.get(), 1, 1), Rgb(clFuchsia)) << "the key colour is opaque under the mask";
  EXPECT_EQ(At(p.get(), 5, 5), Rgb(clBlack));
  EXPECT_EQ(At(p.get(), 10, 10), Rgb(clRed)) << "the right half is transparent";
  p = Painted(glyph, bsDisabled);
  EXPECT_EQ(At(p.get(), 4, 4), GetSysColor(COLOR_BTNSHADOW));
  // With a mask the key colour plays no part, so the magenta at (1, 1) belongs to the shape and
  // gets the shadow, unlike in the embossing test above.
  EXPECT_EQ(At(p.get(), 1, 1), GetSysColor(COLOR_BTNSHADOW)) << "an opaque ground is part of the shape";
  EXPECT_EQ(At(p.get(), 10, 10), Rgb(clRed));
}

TEST(ButtonGlyph, AnImageListEntryStandsForTheGlyph) {
  TImageList images(nullptr, 16, 16);
  // (AddMasked blackens the key colour of the bitmap it is given.)
  images.AddMasked(Strip(1).get(), clFuchsia);
  // A second entry makes index 1 valid, so the test cannot pass by drawing entry 0 by default.
  // Each call gets a new strip because the first one has been altered.
  images.AddMasked(Strip(1).get(), clFuchsia);
  TButtonGlyph glyph;
  glyph.SetImages(&images);
  EXPECT_EQ(glyph.MakeStateImage(bsUp).Slot, -1) << "index -1 draws nothing";
  glyph.SetImageIndex(1);
  auto p = Painted(glyph, bsUp);
  EXPECT_EQ(At(p.get(), 5, 5), Rgb(clBlack));
  EXPECT_EQ(At(p.get(), 1, 1), Rgb(clRed));
  p = Painted(glyph, bsDisabled);
  EXPECT_EQ(At(p.get(), 4, 4), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(At(p.get(), 1, 1), Rgb(clRed));
  glyph.SetImageIndex(5);
  EXPECT_EQ(glyph.MakeStateImage(bsUp).Slot, -1) << "an index outside the list draws nothing";
  // A change of the list drops the images.
  glyph.SetImageIndex(0);
  ASSERT_NE(glyph.MakeStateImage(bsUp).Slot, -1);
  images.Clear();
  // Looked up before MakeStateImage is called, so this shows that the change of the list itself
  // dropped the image, and not a later attempt to make one.
  EXPECT_EQ(glyph.StateIndex(1, 0), -1);
  EXPECT_EQ(glyph.MakeStateImage(bsUp).Slot, -1);
  glyph.SetImages(nullptr);
}

TEST(ButtonGlyph, ButtonsWithGlyphsOfOneSizeShareTheirList) {
  // The cache is shared by the whole process, so this holds only while no glyph from elsewhere
  // still has an image in it. The counts below rely on starting from nothing.
  ASSERT_EQ(SharedGlyphLists(), nullptr);
  auto strip = Strip(1);
  auto wide = Strip(1, 24);
  {
    auto a = std::make_unique<TButtonGlyph>();
    auto b = std::make_unique<TButtonGlyph>();
    auto c = std::make_unique<TButtonGlyph>();
    a->SetGlyph(strip.get());
    b->SetGlyph(strip.get());
    c->SetGlyph(wide.get());
    const auto ia = a->MakeStateImage(bsUp);
    const auto ib = b->MakeStateImage(bsUp);
    // A list comes into being when an image is made, not when the glyph is set. Without this call
    // there would be no 24-pixel list and the count below would be 1.
    c->MakeStateImage(bsUp);
    ASSERT_NE(SharedGlyphLists(), nullptr);
    EXPECT_EQ(a->StateList(1), b->StateList(1));
    EXPECT_NE(a->StateList(1), c->StateList(1));
    // Glyphs share the list but not the images in it: even the same strip takes a slot for each
    // glyph, so dropping one glyph's image cannot harm the other's.
    EXPECT_NE(ia.Slot, ib.Slot);
    EXPECT_EQ(SharedGlyphLists()->Count(), 2);
    TGlyphList* shared = a->StateList(1);
    EXPECT_EQ(shared->UsedCount(), 2);
    // A freed slot is used again before the list grows.
    const int images = shared->Count();
    // The glyph b still uses the list, so it survives with one used slot, and a gets its old slot
    // back.
    a->DropImages();
    EXPECT_EQ(shared->UsedCount(), 1);
    EXPECT_EQ(a->MakeStateImage(bsUp).Slot, ia.Slot);
    EXPECT_EQ(shared->Count(), images);
    c.reset();
    EXPECT_EQ(SharedGlyphLists()->Count(), 1) << "a list without users goes";
    // With a gone, b alone keeps the cache alive. Leaving the block destroys b, and the check
    // after it expects the cache to be gone as well.
    a.reset();
    ASSERT_NE(SharedGlyphLists(), nullptr);
  }
  EXPECT_EQ(SharedGlyphLists(), nullptr) << "the last glyph frees the cache";
}

TEST(GlyphList, RefusesImagesSmallerThanItself) {
  TGlyphList list(16, 16);
  TBitmap small;
  small.SetSize(8, 8);
  try {
    list.AddWithMask(&small, nullptr);
    // Reached past this call only if nothing was thrown, which is why the next line reports a
    // failure.
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Invalid image size");
  }
  EXPECT_EQ(list.UsedCount(), 0);
  auto strip = Strip(1);
  // Slot 0 shows that the failed add left nothing reserved; a leaked slot would push this image to
  // 1.
  EXPECT_EQ(list.AddKeyed(strip.get(), clDefault), 0) << "the refused slot is free again";
  try {
    // Replacing an image has to check the size just as adding does, since a small bitmap would not
    // fill the slot.
    list.ReplaceKeyed(0, &small, clDefault);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Invalid image size");
  }
}

TEST(ButtonGlyph, AChangedGlyphDropsItsImagesAndTellsTheOwner) {
  TButtonGlyph glyph;
  int changes = 0;
  glyph.OnChange = [&](TObject*) { ++changes; };
  auto strip = Strip(1);
  glyph.SetGlyph(strip.get());
  EXPECT_GT(changes, 0);
  ASSERT_NE(glyph.MakeStateImage(bsUp).Slot, -1);
  EXPECT_EQ(glyph.KeyColor() & 0xFFFFFF, TColor(Rgb(clFuchsia)));
  // Cleared so that the next check counts just the drawing on the glyph's own canvas, not the
  // SetGlyph call.
  changes = 0;
  glyph.Glyph()->Canvas()->Brush()->SetColor(clGreen);
  // The two columns run the full height, so they include the lower-left pixel (0, 15). That pixel
  // gives the key colour, which thereby changes from magenta to green.
  glyph.Glyph()->Canvas()->FillRect(Bounds(0, 0, 2, 16));
  EXPECT_GT(changes, 0);
  // Has to come before Painted, which needs an image and would make a new one, hiding whether the
  // old one was dropped.
  EXPECT_EQ(glyph.StateIndex(1, 0), -1);
  EXPECT_EQ(glyph.KeyColor() & 0xFFFFFF, TColor(Rgb(clGreen)));
  auto p = Painted(glyph, bsUp);
  EXPECT_EQ(At(p.get(), 0, 15), Rgb(clRed)) << "the new key colour is transparent";
  // Magenta is no longer the key, so the ground that used to be transparent is now painted.
  EXPECT_EQ(At(p.get(), 3, 15), Rgb(clFuchsia));
}

// ---------------------------------------------------------------------------
// Layout

namespace {

struct Layout {
  TRect text;
  TPoint glyph, arrow;
};

// Takes the margin before the spacing, while LayoutGlyphAndText takes the spacing first; keep this
// in mind when comparing with the direct calls below. In both, -1 leaves the value open.
Layout Lay(TButtonGlyph& Glyph, TCanvas* Canvas, TRect Client, TButtonLayout L, int Margin, int Spacing,
           const std::string& Caption, bool Arrow = false) {
  Layout r{};
  Glyph.LayoutGlyphAndText(Canvas, Client, r.text, r.arrow, r.glyph, Arrow, Spacing, Margin, L, false, Caption,
                           true, true, TPoint{0, 0});
  return r;
}

}  // namespace

TEST(ButtonGlyphLayout, PlacesGlyphCaptionAndArrow) {
  TButtonGlyph glyph;
  auto strip = Strip(1);
  glyph.SetGlyph(strip.get());
  TBitmap surface;
  surface.SetSize(10, 10);
  TCanvas* canvas = surface.Canvas();
  const std::string caption = "Open";
  // The text is measured on the canvas that the layout uses, so the expected places hold for
  // whatever font the machine has. Nothing is painted, so the surface can be tiny.
  const int tw = canvas->TextWidth(caption), th = canvas->TextHeight(caption);
  const TRect client{0, 0, 76, 30};

  // Margin and spacing both left open: the free space in three.
  Layout l = Lay(glyph, canvas, client, blGlyphLeft, -1, -1, caption);
  // With a text 30 wide, for example, 30 pixels are free and each gap is 10: the glyph starts at
  // 10 and the text at 36.
  const int m = (76 - 16 - tw) / 3;
  EXPECT_EQ(l.glyph.x, m);
  EXPECT_EQ(l.text.left, m + 16 + m);
  EXPECT_EQ(l.glyph.y, (30 - 16 + 1) / 2);
  EXPECT_EQ(l.text.top, (30 - th + 1) / 2);
  EXPECT_EQ(RectWidth(l.text), tw);

  // Only the margin open: the whole centred.
  l = Lay(glyph, canvas, client, blGlyphLeft, -1, 4, caption);
  // The added 1 rounds an odd remainder up. A text 30 wide makes a block of 50, so the glyph
  // starts at (26 + 1) / 2 = 13 and the text 20 further on, at 33.
  const int centred = (76 - (16 + 4 + tw) + 1) / 2;
  EXPECT_EQ(l.glyph.x, centred);
  EXPECT_EQ(l.text.left, centred + 20);

  // Only the spacing open.
  l = Lay(glyph, canvas, client, blGlyphLeft, 3, -1, caption);
  EXPECT_EQ(l.glyph.x, 3);
  // The text is centred in what remains to the right of the glyph: for a width of 30 that is 3 +
  // 16 + 27 / 2 = 32.
  EXPECT_EQ(l.text.left, 3 + 16 + ((76 - 3 - 16) - tw) / 2);

  // Glyph on the right, arrow at the far right.
  l = Lay(glyph, canvas, client, blGlyphRight, 2, 4, caption, true);
  // Placed from the right edge inwards: the arrow at 65, the glyph directly against it at 49, and
  // then the spacing of 4 before the text ends at 45. The spacing does not apply between glyph and
  // arrow.
  EXPECT_EQ(l.arrow.x, 76 - 2 - 9);
  EXPECT_EQ(l.glyph.x, 76 - 2 - 9 - 16);
  EXPECT_EQ(l.text.left, 76 - 2 - 9 - 16 - 4 - tw);
  EXPECT_EQ(l.arrow.y, l.glyph.y + (16 - 3) / 2);

  // Glyph on top and at the bottom, centred across.
  const TRect tall{0, 0, 40, 60};
  l = Lay(glyph, canvas, tall, blGlyphTop, 5, 2, caption);
  EXPECT_EQ(l.glyph.y, 5);
  EXPECT_EQ(l.text.top, 5 + 16 + 2);
  EXPECT_EQ(l.glyph.x, (40 - 16 + 1) / 2);
  EXPECT_EQ(l.text.left, (40 - tw + 1) / 2);
  l = Lay(glyph, canvas, tall, blGlyphBottom, 5, 2, caption);
  // The margin now counts from the bottom edge: the glyph starts at 39 and the text ends 2 above
  // it, at 37.
  EXPECT_EQ(l.glyph.y, 60 - 5 - 16);
  EXPECT_EQ(l.text.top, 60 - 5 - 16 - 2 - th);

  // Without a caption the spacing is 0; the client's origin and the offset
  // move everything.
  Layout r{};
  glyph.LayoutGlyphAndText(canvas, TRect{10, 20, 33, 42}, r.text, r.arrow, r.glyph, false, 4, -1, blGlyphLeft,
                           false, "", true, true, TPoint{1, 1});
  // The client is 23 by 22, so the glyph lands at 11 + 4 = 15 across and 21 + 3 = 24 down. Had the
  // spacing of 4 still counted, the first would be 13.
  EXPECT_EQ(r.glyph.x, 10 + 1 + (23 - 16 + 1) / 2);
  EXPECT_EQ(r.glyph.y, 20 + 1 + (22 - 16 + 1) / 2);
}

TEST(ButtonGlyphLayout, TopLayoutWithoutGlyphActsAsLeft) {
  TButtonGlyph glyph;
  TBitmap surface;
  surface.SetSize(10, 10);
  TCanvas* canvas = surface.Canvas();
  Layout r{};
  glyph.LayoutGlyphAndText(canvas, TRect{0, 0, 60, 22}, r.text, r.arrow, r.glyph, false, 4, 3, blGlyphTop, false,
                           "Text", true, true, TPoint{0, 0});
  // The margin of 3 is applied from the left edge and not from the top, and the text is centred in
  // the height.
  EXPECT_EQ(r.text.left, 3) << "laid out from the left";
  EXPECT_EQ(r.text.top, (22 - canvas->TextHeight("Text") + 1) / 2);
}
