// A frame's rendering (as stored and dithered), its palette, transparency
// mask, placement and drawing.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"

using namespace gif_test;
using orvo::test::Image;
using orvo::test::Rgba;

namespace {

// An image of one frame of Width x Height with a global table, all pixels
// Fill; optionally transparent at index Transparent.
std::unique_ptr<TGIFImage> OneFrame(int Width, int Height, const std::vector<TColor>& Colors, uint8_t Fill,
                                    int Transparent = -1) {
  auto image = std::make_unique<TGIFImage>();
  for (TColor c : Colors) image->Header()->ColorMap()->Add(c);
  auto* frame = new TGIFSubImage(image.get());
  frame->SetWidth(Width);
  frame->SetHeight(Height);
  frame->AllocatePixels();
  std::fill(frame->Data(), frame->Data() + frame->DataSize(), Fill);
  // With the default of -1 the frame gets no graphic control extension at all, instead of one with
  // its flag off.
  if (Transparent >= 0) {
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->Extensions()->Add(gce);
    gce->SetTransparentFlag(true);
    gce->SetTransparentColorIndex(Transparent);
  }
  image->Add(frame);
  return image;
}

// A bitmap of a solid colour, 24 bits.
std::unique_ptr<TBitmap> Canvas(int Width, int Height, TColor Color) {
  auto bitmap = std::make_unique<TBitmap>();
  // At 24 bits the canvas keeps drawn colours exactly, with no palette to match them to.
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(Width, Height);
  bitmap->Canvas()->Brush()->SetColor(Color);
  bitmap->Canvas()->FillRect(Rect(0, 0, Width, Height));
  return bitmap;
}

Rgba At(const Image& image, int x, int y) { return image.at(x, y); }
// Alpha is 255 because Pixels gives that for each pixel of a bitmap.
Rgba C(int r, int g, int b) { return Rgba{uint8_t(r), uint8_t(g), uint8_t(b), 255}; }

}  // namespace

TEST(GifFrame, PlainRenderingKeepsTheIndexesAndShowsWhatPillowShows) {
  Loaded l = Load(Fixture("pil_plain.gif"));
  ASSERT_EQ(l.error, "");
  // An empty set turns dithering off, so the frame is rendered as stored whatever the display.
  l.image->SetDrawOptions({});
  TGIFSubImage* frame = l.image->Images()->SubImages(0);
  TBitmap* bitmap = frame->GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
  EXPECT_EQ(bitmap->Width(), 64);
  EXPECT_EQ(bitmap->Height(), 48);
  // Rows are compared one by one through ScanLine, which holds whether the bitmap keeps its rows
  // top-down or bottom-up.
  for (int y = 0; y < 48; ++y)
    ASSERT_EQ(std::memcmp(bitmap->ScanLine(y), frame->Data() + y * 64, 64), 0) << y;
  std::string error;
  const Image pillow = orvo::test::DecodeWithHost("pillow", Fixture("pil_plain.gif"), &error);
  ASSERT_FALSE(pillow.empty()) << error;
  EXPECT_TRUE(orvo::test::SamePixels(pillow, Pixels(bitmap)));
  // The same pointer shows that the second call did not render again.
  EXPECT_EQ(frame->GetBitmap(), bitmap);  // cached
}

TEST(GifFrame, AFrameWithoutALocalTableTakesTheGlobalColoursAndTheImagePalette) {
  auto image = OneFrame(2, 2, {clRed, clLime, clBlue}, 2);
  image->SetDrawOptions({});
  TGIFSubImage* frame = image->Images()->SubImages(0);
  EXPECT_EQ(frame->EffectiveColorMap(), image->Header()->ColorMap());
  HPALETTE palette = frame->Palette();
  // The handles themselves are equal: the frame borrows the image's palette and makes no copy with
  // the same colours.
  EXPECT_EQ(palette, image->Palette());
  PALETTEENTRY entries[3];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 3, entries), 3u);
  EXPECT_EQ(entries[2].peBlue, 255);
  EXPECT_EQ(At(Pixels(frame->GetBitmap()), 1, 1), C(0, 0, 255));
}

TEST(GifFrame, NoColourTableAnywhereGivesGreyLevels) {
  // Indexes 0 to 3 and no table: four grey levels from black to white.
  Loaded l = Load(Fixture("hand_no_table.gif"));
  ASSERT_EQ(l.error, "");
  // Runs once with no options and once with those a new image starts with, as the grey levels must
  // not depend on them.
  for (const TGIFDrawOptions options : {TGIFDrawOptions{}, TGIFImage().DrawOptions()}) {
    l.image->SetDrawOptions(options);
    // The file's indexes run diagonally, (x + y) % 4, and a level is 85 apart from the next: index
    // 3 gives 255, and the pixel at 3,2 has index 1 and gives 85.
    Image expected(4, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) expected.at(x, y) = C((x + y) % 4 * 85, (x + y) % 4 * 85, (x + y) % 4 * 85);
    EXPECT_TRUE(orvo::test::SamePixels(expected, Pixels(l.image->Images()->SubImages(0)->GetBitmap())));
    EXPECT_TRUE(orvo::test::SamePixels(expected, Pixels(l.image->GetBitmap())));
    // Drawn on a canvas (the browser's preview paints it so).
    auto target = Canvas(4, 3, clYellow);
    // The canvas starts yellow, so a pixel left unpainted would differ from the expected greys.
    l.image->Draw(target->Canvas(), Rect(0, 0, 4, 3));
    EXPECT_TRUE(orvo::test::SamePixels(expected, Pixels(target.get())));
  }
}

TEST(GifFrame, DitheringOntoTheCube) {
  // A colour of the cube: one index everywhere, no error spreading.
  auto pure = OneFrame(9, 7, {TColor(51 | (102 << 8) | (153 << 16))}, 0);
  pure->SetDrawOptions({gdDither});
  TBitmap* bitmap = pure->Images()->SubImages(0)->GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  for (int y = 0; y < 7; ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap->ScanLine(y));
    // The cube has six levels a channel, 51 apart, with red counting 36, green 6 and blue 1. Red
    // 51, green 102 and blue 153 are levels 1, 2 and 3, so the index is 51.
    for (int x = 0; x < 9; ++x) ASSERT_EQ(row[x], 1 * 36 + 2 * 6 + 3) << x << "," << y;
  }
  PALETTEENTRY entries[256];
  // 256 entries are asked for and 216 come back, which is 6 x 6 x 6: the palette holds the cube
  // and nothing after it.
  EXPECT_EQ(GetPaletteEntries(bitmap->Palette(), 0, 256, entries), 216u);

  // A grey halfway between two levels: a mix of both, nothing else.
  auto grey = OneFrame(32, 32, {TColor(0x4C4C4C)}, 0);
  grey->SetDrawOptions({gdDither});
  bitmap = grey->Images()->SubImages(0)->GetBitmap();
  int light = 0;
  for (int y = 0; y < 32; ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < 32; ++x) {
      // 0x4C is 76, between the levels 51 and 102. A grey at level 1 has index 36 + 6 + 1 = 43, at
      // level 2 twice that, 86. Equal channels carry equal errors, so no tinted index may turn up.
      ASSERT_TRUE(row[x] == 43 || row[x] == 86) << int(row[x]);
      light += row[x] == 86;
    }
  }
  // Of 1024 pixels more than 256 and fewer than 768 must be light. The bounds are wide, since the
  // exact pattern is not what is tested.
  EXPECT_GT(light, 32 * 32 / 4);
  EXPECT_LT(light, 32 * 32 * 3 / 4);
}

TEST(GifFrame, DitheringOnlyOnPaletteDisplaysByDefault) {
  auto image = OneFrame(2, 2, {clRed}, 0);
  EXPECT_FALSE(image->DoDither());
  // Makes the screen count as an 8-bit palette display. The setting is shared by the whole
  // program, so the previous value is kept and put back.
  const int previous = SetScreenBitsPerPixel(8);
  EXPECT_TRUE(image->DoDither());
  EXPECT_EQ(image->Images()->SubImages(0)->GetBitmap()->ScanLine(0) != nullptr, true);
  // Full red is level 5 of the cube, index 180. A plain rendering would have kept the stored index
  // 0.
  EXPECT_EQ(static_cast<uint8_t*>(image->Images()->SubImages(0)->GetBitmap()->ScanLine(0))[0], 5 * 36);
  SetScreenBitsPerPixel(previous);
  // With the screen back as it was, the palette-display option holds dithering off although
  // gdDither is set too.
  image->SetDrawOptions({gdDither, gdDitherOnPaletteDisplay, gdTransparent});
  EXPECT_FALSE(image->DoDither());
}

TEST(GifFrame, TheMaskMarksTransparentPixels) {
  Loaded l = Load(Fixture("anim_transparent.gif"));
  l.image->SetDrawOptions({});
  TGIFSubImage* frame = l.image->Images()->SubImages(1);
  ASSERT_TRUE(frame->Transparent());
  ASSERT_TRUE(frame->EnsureMask());
  HBITMAP mask = frame->Mask();
  BITMAP info;
  GetObjectA(mask, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  const Image bits = orvo::test::ImageFromBitmap(mask);
  // White marks a transparent pixel and black one that is painted. In this frame the two middle
  // columns are transparent in each row.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bits.at(x, y).r, (x == 1 || x == 2) ? 255 : 0) << x << "," << y;

  // Dithered renderings make the same mask.
  l.image->SetDrawOptions({gdDither});
  // The mask outlives a change of rendering, so without this release EnsureMask could answer with
  // the one made before.
  frame->ReleaseMask();
  ASSERT_TRUE(frame->EnsureMask());
  const Image dithered = orvo::test::ImageFromBitmap(frame->Mask());
  EXPECT_TRUE(orvo::test::SamePixels(bits, dithered));
}

TEST(GifFrame, ATransparentFrameWithoutTransparentPixelsGetsNoMask) {
  // The extension names index 1 as transparent while all nine pixels hold index 0.
  auto image = OneFrame(3, 3, {clRed, clBlue}, 0, 1);
  TGIFSubImage* frame = image->Images()->SubImages(0);
  EXPECT_TRUE(frame->Transparent());
  // Transparent goes by the extension's flag, but a mask is kept for real transparent pixels, and
  // there are none.
  EXPECT_FALSE(frame->EnsureMask());
  auto target = Canvas(3, 3, clYellow);
  // Asked to draw transparently without a mask, the frame must still come out whole.
  frame->Draw(target->Canvas(), Rect(0, 0, 3, 3), true);
  EXPECT_EQ(At(Pixels(target.get()), 1, 1), C(255, 0, 0));
}

TEST(GifFrame, TheMaskIsBuiltOncePerCycle) {
  auto image = OneFrame(4, 4, {clRed, clBlue}, 1, 1);
  image->SetDrawOptions({});
  TGIFSubImage* frame = image->Images()->SubImages(0);
  int renderings = 0;
  image->OnProgress = [&](TObject*, TProgressStage Stage, uint8_t, bool, const TRect&, const std::string& Msg) {
    // Counts starts and not all progress calls, so one rendering adds one however often it
    // reports.
    renderings += Stage == psStarting && Msg == "Rendering...";
  };
  EXPECT_TRUE(frame->EnsureMask());
  EXPECT_EQ(renderings, 1);
  // The mask is there already, so the count stays at 1.
  EXPECT_TRUE(frame->EnsureMask());
  frame->ReleaseBitmap();
  frame->GetBitmap();
  EXPECT_EQ(renderings, 2);
  EXPECT_NE(frame->Mask(), nullptr);  // kept across renderings
  frame->ReleaseMask();
  EXPECT_EQ(frame->Mask(), nullptr);
  // The bitmap is still cached here, yet the count goes up to 3: the mask is a product of
  // rendering, so getting it back takes another one.
  EXPECT_TRUE(frame->EnsureMask());
  EXPECT_EQ(renderings, 3);
}

TEST(GifFrame, DrawingThroughTheMaskOrOpaque) {
  Loaded l = Load(Fixture("anim_transparent.gif"));
  l.image->SetDrawOptions({});
  TGIFSubImage* frame = l.image->Images()->SubImages(1);
  // The rectangles cover the frame's own size, both sides doubled, a shifted one stretched in
  // width alone, and the doubled one again without transparency.
  struct Case {
    TRect rect;
    bool transparent;
  } cases[] = {{Rect(0, 0, 4, 4), true}, {Rect(0, 0, 8, 8), true}, {Rect(2, 2, 10, 6), true}, {Rect(0, 0, 8, 8), false}};
  for (const Case& c : cases) {
    auto target = Canvas(12, 12, clYellow);
    HDC dc = target->Canvas()->Handle();
    // GDI uses the text and background colours when it turns one-bit masks into colour, so drawing
    // through a mask has to change them for a while. Two odd values show whether they are put
    // back.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    frame->Draw(target->Canvas(), c.rect, c.transparent);
    if (c.transparent) {
      // The mask leaves the colours as they were (an opaque stretch is the
      // canvas's own, which sets them from its font and brush).
      EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
      EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
    }
    const Image shown = Pixels(target.get());
    const int w = RectWidth(c.rect), h = RectHeight(c.rect);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        Rgba expected = C(255, 255, 0);
        if (x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom) {
          // Maps a canvas column back to one of the frame's four. With the rectangle starting at 2
          // and 8 wide, x = 5 gives 3 * 4 / 8 = 1. Rows are all alike, so the height plays no
          // part.
          const int column = (x - c.rect.left) * 4 / w;
          (void)h;
          // The outer columns are blue in both modes. The middle ones are green when drawn opaque
          // and otherwise leave the yellow canvas showing.
          if (column == 0 || column == 3) expected = C(0, 0, 255);
          else if (!c.transparent) expected = C(0, 255, 0);
        }
        ASSERT_EQ(shown.at(x, y), expected) << x << "," << y << " in " << c.rect.left << "," << c.rect.top;
      }
  }
}

TEST(GifFrame, PlacementOnAStretchedScreen) {
  TGIFImage image;
  auto* frame = new TGIFSubImage(&image);
  frame->SetLeft(10);
  frame->SetTop(20);
  frame->SetWidth(30);
  frame->SetHeight(15);
  image.Add(frame);
  image.SetWidth(100);
  image.SetHeight(100);
  // The target is twice the screen, so the offsets 10 and 20 become 20 and 40, and 30 x 15 becomes
  // 60 x 30.
  const TRect placed = frame->FramePlacement(Rect(0, 0, 200, 200));
  EXPECT_EQ(placed.left, 20);
  EXPECT_EQ(placed.top, 40);
  EXPECT_EQ(placed.right, 20 + 60);
  EXPECT_EQ(placed.bottom, 40 + 30);
  // Here the target is half the screen and does not start at 0. The offsets are scaled first and
  // the origin added after: 5 + 10 / 2 = 10 and 7 + 20 / 2 = 17.
  const TRect shifted = frame->FramePlacement(Rect(5, 7, 55, 57));
  EXPECT_EQ(shifted.left, 10);
  EXPECT_EQ(shifted.top, 17);
  EXPECT_EQ(shifted.right, 25);  // 5 + 40 x 50 / 100 = 25
  EXPECT_EQ(shifted.bottom, 7 + 18);  // 17.5 rounds to 18

  // A frame of an image without a screen size is placed as if the screen
  // ended where the frame does.
  TGIFImage bare;
  auto* lone = new TGIFSubImage(&bare);
  lone->SetWidth(4);
  lone->SetHeight(4);
  // Added to the list directly, and the image is given no size. The frame's own 4 x 4 then serves
  // as the screen and fills the 8 x 8 target.
  bare.Images()->Add(lone);
  const TRect r = lone->FramePlacement(Rect(0, 0, 8, 8));
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 8);
}

TEST(GifFrame, AnAbortWhileRenderingLeavesNoBitmap) {
  auto image = OneFrame(40, 40, {clRed}, 0);
  image->SetDrawOptions({});
  image->OnProgress = [](TObject*, TProgressStage Stage, uint8_t, bool, const TRect&, const std::string&) {
    // Raised from inside the progress call, in the middle of the work, when a bitmap may already
    // be partly filled.
    if (Stage == psRunning) Abort();
  };
  TGIFSubImage* frame = image->Images()->SubImages(0);
  // The abort does not reach the caller: GetBitmap swallows it and answers null, and HasBitmap
  // confirms that no half-done picture was cached.
  EXPECT_EQ(frame->GetBitmap(), nullptr);
  EXPECT_FALSE(frame->HasBitmap());
  image->OnProgress = nullptr;
  // An abort is not remembered, so the next request renders from the start.
  EXPECT_NE(frame->GetBitmap(), nullptr);

  // A frame that was never given a size has nothing to render, which also gives null and not an
  // exception.
  TGIFSubImage empty(image.get());
  EXPECT_EQ(empty.GetBitmap(), nullptr);
  EXPECT_TRUE(empty.Empty());
}

TEST(GifFrame, MaskedStretchBltBothWays) {
  // A 2 x 1 source, red and blue, with the blue pixel masked out.
  auto source = Canvas(2, 1, clRed);
  source->Canvas()->SetPixels(1, 0, clBlue);
  // Created without bits, the mask has undefined contents, so both of its pixels are set below.
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
  HDC maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(maskDC, mask);
  SetPixel(maskDC, 0, 0, RGB(0, 0, 0));
  // White keeps the target as it is, so the blue pixel must not appear anywhere.
  SetPixel(maskDC, 1, 0, RGB(255, 255, 255));
  // Scale 1 is a plain copy and scale 3 a real stretch. At 3 the target is 8 wide: red in columns
  // 0 to 2, lime kept in 3 to 5 by the mask, and 6 and 7 outside the drawn area.
  for (int scale : {1, 3}) {
    auto target = Canvas(2 * scale + 2, scale, clLime);
    HDC dst = target->Canvas()->Handle();
    SetTextColor(dst, RGB(9, 9, 9));
    SetBkColor(dst, RGB(8, 8, 8));
    MaskedStretchBlt(dst, 0, 0, 2 * scale, scale, source->Canvas()->Handle(), 0, 0, 2, 1, maskDC, 0, 0);
    EXPECT_EQ(GetTextColor(dst), RGB(9, 9, 9));
    EXPECT_EQ(GetBkColor(dst), RGB(8, 8, 8));
    const Image shown = Pixels(target.get());
    EXPECT_EQ(shown.at(0, 0), C(255, 0, 0)) << scale;
    EXPECT_EQ(shown.at(scale, 0), C(0, 255, 0)) << scale;
    EXPECT_EQ(shown.at(2 * scale, 0), C(0, 255, 0)) << scale;
  }
  // A bitmap cannot be deleted while it is selected, so the old one goes back first.
  SelectObject(maskDC, old);
  DeleteDC(maskDC);
  DeleteObject(mask);
}

TEST(GifFrame, AnAbortedRenderingLeavesTheMaskToTheNext) {
  // All pixels have the transparent index, so a rendering that gets to its end is sure to leave a
  // mask.
  auto image = OneFrame(40, 40, {clRed, clBlue}, 1, 1);
  image->SetDrawOptions({});
  image->OnProgress = [](TObject*, TProgressStage Stage, uint8_t, bool, const TRect&, const std::string&) {
    if (Stage == psRunning) Abort();
  };
  TGIFSubImage* frame = image->Images()->SubImages(0);
  EXPECT_EQ(frame->GetBitmap(), nullptr);
  // A mask covering part of the frame must not be kept, or EnsureMask would take it for a finished
  // one.
  EXPECT_EQ(frame->Mask(), nullptr);
  image->OnProgress = nullptr;
  EXPECT_NE(frame->GetBitmap(), nullptr);
  // GetBitmap alone brings the mask back, as both are made in the same rendering.
  EXPECT_NE(frame->Mask(), nullptr);
  EXPECT_TRUE(frame->EnsureMask());
}
