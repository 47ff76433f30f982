// TBitmap: handles, sizes, pixel formats, scan lines, the canvas and its
// change events, transparency and masks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using gfx::Image;
using gfx::ImageOf;
using gfx::Rgba;
using orvo::test::SamePixels;

const Rgba kWhite{255, 255, 255, 255};

// Inverts a bitmap through a device context of its own.
void InvertBitmapHandle(HBITMAP Handle) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Handle);
  BITMAP bm{};
  GetObjectA(Handle, sizeof bm, &bm);
  PatBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, DSTINVERT);
  SelectObject(dc, old);
  DeleteDC(dc);
}

HPALETTE GreyPalette() {
  return orvo::test::MakePalette256([](int i) { return PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0}; });
}

TEST(Bitmap, SizeMakesTheImageAndEmptyMeansNoHandle) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.PixelFormat(), pfDevice);
  bitmap.SetWidth(30);
  EXPECT_TRUE(bitmap.Empty());  // no height yet
  bitmap.SetHeight(20);
  ASSERT_FALSE(bitmap.Empty());
  BITMAP bm{};
  GetObjectA(bitmap.Handle(), sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 30);
  EXPECT_EQ(bm.bmHeight, 20);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);
  bitmap.SetHeight(0);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(Bitmap, ResizeKeepsTheTopLeftPixelsAtEveryFormat) {
  for (TPixelFormat format : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(7, 5);
    TCanvas* c = bitmap.Canvas();
    c->Brush()->SetColor(clBlack);
    c->FillRect(Rect(0, 0, 7, 5));
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(1, 1, 3, 2));
    c->SetPixels(6, 4, clWhite);
    Image before = ImageOf(bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), format);

    // Grow: the old pixels stay where they were; the new ones take the
    // canvas's brush colour (white here).
    bitmap.SetSize(13, 9);
    Image grown = ImageOf(bitmap);
    ASSERT_EQ(grown.width, 13);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(grown.at(x, y), (x < 7 && y < 5) ? before.at(x, y) : kWhite) << x << "," << y;
    EXPECT_EQ(bitmap.PixelFormat(), format);

    // Shrink: the top-left corner stays.
    bitmap.SetWidth(2);
    bitmap.SetHeight(3);
    Image shrunk = ImageOf(bitmap);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(shrunk.at(x, y), before.at(x, y));
  }
}

// Sized to be written, an empty bitmap gets the image SetSize makes (kind,
// format, colour table) without the paint; one with pixels resizes as
// SetSize resizes it.
TEST(Bitmap, SizeToWriteMakesTheImageOfSetSizeUnpainted) {
  for (TPixelFormat format : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    TBitmap painted, written;
    painted.SetPixelFormat(format);
    written.SetPixelFormat(format);
    painted.SetSize(7, 5);
    written.SetSizeToWrite(7, 5);
    EXPECT_EQ(written.Width(), 7);
    EXPECT_EQ(written.Height(), 5);
    EXPECT_EQ(written.PixelFormat(), painted.PixelFormat());
    EXPECT_EQ(written.HandleType(), painted.HandleType());
    auto table = [](TBitmap& B) {
      std::vector<RGBQUAD> colors(256);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, B.ReadHandle());
      colors.resize(GetDIBColorTable(dc, 0, 256, colors.data()));
      SelectObject(dc, old);
      DeleteDC(dc);
      return std::vector<uint32_t>(reinterpret_cast<uint32_t*>(colors.data()),
                                   reinterpret_cast<uint32_t*>(colors.data()) + colors.size());
    };
    EXPECT_EQ(table(written), table(painted));
    painted.Canvas()->FillRect(Rect(0, 0, 7, 5));
    written.Canvas()->FillRect(Rect(0, 0, 7, 5));
    painted.SetSize(13, 9);
    written.SetSizeToWrite(13, 9);
    EXPECT_TRUE(SamePixels(ImageOf(painted), ImageOf(written)));
  }
}

TEST(Bitmap, DrawingOnTheCanvasFiresTheBitmapsChangeEvent) {
  TBitmap bitmap;
  bitmap.SetSize(10, 10);
  int changes = 0;
  bitmap.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &bitmap);
    ++changes;
  };
  bitmap.Canvas()->FillRect(Rect(0, 0, 5, 5));
  EXPECT_EQ(changes, 1);
  bitmap.Canvas()->TextOut(0, 0, "a");
  bitmap.Canvas()->SetPixels(1, 1, clRed);
  EXPECT_EQ(changes, 3);
  bitmap.SetWidth(12);
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(bitmap.Modified());
}

TEST(Bitmap, HandleIsDeselectedBeforeItIsHandedOut) {
  TBitmap bitmap;
  bitmap.SetSize(16, 16);
  bitmap.Canvas()->Brush()->SetColor(clRed);
  bitmap.Canvas()->FillRect(Rect(0, 0, 16, 16));
  // Another device context can select it now (Wine refuses a bitmap that
  // is selected elsewhere).
  HBITMAP handle = bitmap.Handle();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, handle);
  EXPECT_NE(old, nullptr);
  EXPECT_EQ(GetPixel(dc, 3, 3), COLORREF(0x0000FF));
  SelectObject(dc, old);
  DeleteDC(dc);
  // The canvas takes it back when used again.
  bitmap.Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clBlue);
  FreeMemoryContexts();
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clBlue);
}

TEST(Bitmap, AdoptsAnyHandleAndReleasesWithoutFreeing) {
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  HBITMAP first = bitmap.Handle();
  int changes = 0;
  bitmap.OnChange = [&](TObject*) { ++changes; };

  // A device bitmap, a DIB section and a monochrome bitmap.
  HDC screen = GetDC(nullptr);
  HBITMAP ddb = CreateCompatibleBitmap(screen, 9, 7);
  ReleaseDC(nullptr, screen);
  bitmap.SetHandle(ddb);
  EXPECT_EQ(GetObjectType(first), 0u);  // the old one is deleted
  EXPECT_EQ(bitmap.Width(), 9);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);

  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, 6, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bitmap.SetHandle(section);
  EXPECT_EQ(GetObjectType(ddb), 0u);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap.Height(), 6);

  HBITMAP mono = CreateBitmap(8, 3, 1, 1, nullptr);
  bitmap.SetHandle(mono);
  EXPECT_TRUE(bitmap.Monochrome());
  EXPECT_EQ(changes, 3);

  HBITMAP released = bitmap.ReleaseHandle();
  EXPECT_EQ(released, mono);
  EXPECT_EQ(GetObjectType(mono), DWORD(OBJ_BITMAP));
  EXPECT_TRUE(bitmap.Empty());
  DeleteObject(mono);
}

TEST(Bitmap, OwnsItsPaletteAndADibTakesItsColours) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetSize(2, 1);
  auto makePalette = [](COLORREF first) {
    struct {
      WORD version, count;
      PALETTEENTRY entries[2];
    } lp{0x300, 2, {{GetRValue(first), GetGValue(first), GetBValue(first), 0}, {0, 0, 255, 0}}};
    return CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  };
  HPALETTE a = makePalette(RGB(10, 20, 30));
  bitmap.SetPalette(a);
  EXPECT_EQ(bitmap.Palette(), a);
  static_cast<uint8_t*>(bitmap.ScanLine(0))[0] = 0;
  static_cast<uint8_t*>(bitmap.ScanLine(0))[1] = 1;
  Image image = ImageOf(bitmap);
  EXPECT_EQ(image.at(0, 0), (Rgba{10, 20, 30, 255}));
  EXPECT_EQ(image.at(1, 0), (Rgba{0, 0, 255, 255}));

  HPALETTE b = makePalette(RGB(200, 0, 0));
  bitmap.SetPalette(b);
  EXPECT_EQ(GetObjectType(a), 0u);
  EXPECT_EQ(ImageOf(bitmap).at(0, 0), (Rgba{200, 0, 0, 255}));
  HPALETTE released = bitmap.ReleasePalette();
  EXPECT_EQ(released, b);
  EXPECT_EQ(bitmap.Palette(), nullptr);
  DeleteObject(b);
}

TEST(Bitmap, PixelFormatsConvertThePixels) {
  const Image few = gfx::Pattern(23, 11, 12);
  struct Case {
    TPixelFormat format;
    int tolerance;
  };
  const Case cases[] = {{pf4bit, 0}, {pf8bit, 0}, {pf15bit, 7}, {pf16bit, 7}, {pf24bit, 0}, {pf32bit, 0}, {pfDevice, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    TBitmap bitmap;
    gfx::Fill(bitmap, few);
    bitmap.SetPixelFormat(c.format);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_EQ(bitmap.HandleType(), c.format == pfDevice ? bmDDB : bmDIB);
    EXPECT_TRUE(SamePixels(few, ImageOf(bitmap), c.tolerance));
  }
  EXPECT_THROW(TBitmap().SetPixelFormat(pfCustom), EInvalidGraphic);
}

TEST(Bitmap, EightBitsKeepUpTo256ColoursExactlyAndReduceMore) {
  const Image exact = gfx::Pattern(40, 30, 256);
  ASSERT_EQ(gfx::ColorCount(exact), 256u);
  TBitmap bitmap;
  gfx::Fill(bitmap, exact);
  bitmap.SetPixelFormat(pf8bit);
  EXPECT_TRUE(SamePixels(exact, ImageOf(bitmap)));
  ASSERT_NE(bitmap.Palette(), nullptr);
  EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 0, nullptr), 256u);

  // True colour: 256 colours at most, each pixel near its own.
  Image smooth(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) smooth.at(x, y) = Rgba{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) * 2), 255};
  TBitmap reduced;
  gfx::Fill(reduced, smooth);
  reduced.SetPixelFormat(pf8bit);
  Image result = ImageOf(reduced);
  EXPECT_LE(gfx::ColorCount(result), 256u);
  EXPECT_GT(gfx::ColorCount(result), 100u);
  EXPECT_TRUE(SamePixels(smooth, result, 24));
}

TEST(Bitmap, MonochromeIsOneBitBlackAndWhite) {
  Image image(4, 1);
  image.at(0, 0) = Rgba{0, 0, 0, 255};
  image.at(1, 0) = Rgba{250, 240, 255, 255};
  image.at(2, 0) = Rgba{40, 60, 20, 255};
  image.at(3, 0) = Rgba{200, 180, 190, 255};
  for (bool dib : {false, true}) {
    TBitmap bitmap;
    gfx::Fill(bitmap, image);
    if (!dib) bitmap.SetHandleType(bmDDB);
    bitmap.SetMonochrome(true);
    EXPECT_TRUE(bitmap.Monochrome());
    EXPECT_EQ(bitmap.HandleType(), dib ? bmDIB : bmDDB);
    Image mono = ImageOf(bitmap);
    EXPECT_EQ(mono.at(0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(mono.at(1, 0), kWhite);
    EXPECT_EQ(mono.at(2, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(mono.at(3, 0), kWhite);
    bitmap.SetMonochrome(false);
    EXPECT_FALSE(bitmap.Monochrome());
  }
  // An empty bitmap keeps the wish for its next image.
  TBitmap thumb;
  thumb.SetMonochrome(true);
  thumb.SetSize(120, 150);
  BITMAP bm{};
  GetObjectA(thumb.Handle(), sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
}

TEST(Bitmap, ScanLinesRunTopDownAndCheckTheirIndex) {
  TBitmap bitmap;
  bitmap.SetSize(3, 4);  // a device bitmap: scan lines make it a DIB
  bitmap.Canvas()->SetPixels(0, 0, clRed);
  auto* top = static_cast<uint8_t*>(bitmap.ScanLine(0));
  EXPECT_EQ(bitmap.HandleType(), bmDIB);
  EXPECT_EQ(top[2], 255);  // red of pixel (0, 0)
  EXPECT_EQ(top[0], 0);
  EXPECT_THROW(bitmap.ScanLine(4), EInvalidGraphicOperation);
  EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphicOperation);
  EXPECT_THROW(TBitmap().ScanLine(0), EInvalidGraphicOperation);
  // Rows are 32-bit aligned.
  bitmap.SetPixelFormat(pf24bit);
  EXPECT_EQ(static_cast<uint8_t*>(bitmap.ScanLine(0)) - static_cast<uint8_t*>(bitmap.ScanLine(1)), 12);
}

// GDI reports a top-down section's height as positive; a bitmap that
// adopts one (the viewer's grey conversion makes one) must still keep its
// rows in order through copies, saves, scan lines and resizes.
TEST(Bitmap, TopDownSectionsKeepTheirRowOrder) {
  const Rgba rows[3] = {kWhite, Rgba{128, 128, 128, 255}, Rgba{0, 0, 0, 255}};
  for (int bits : {1, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[256];
    } info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -3, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
    for (int i = 0; i < 256; ++i) {
      const BYTE g = BYTE(bits == 1 ? i * 255 : i);  // 1 bit: black, white; 8 bits: a grey ramp
      info.colors[i] = RGBQUAD{g, g, g, 0};
    }
    void* pixels = nullptr;
    HBITMAP section =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(section, nullptr);
    const int stride = ((2 * bits + 31) / 32) * 4;
    // Memory row 0 is the top row: white, grey, black (1 bit: white, black, black).
    for (int y = 0; y < 3; ++y) {
      auto* row = static_cast<uint8_t*>(pixels) + y * stride;
      std::memset(row, bits == 1 ? (y == 0 ? 0xFF : 0) : rows[y].r, size_t(stride));
    }
    GdiFlush();
    Image expected(2, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) expected.at(x, y) = bits == 1 ? (y == 0 ? kWhite : rows[2]) : rows[y];

    TBitmap bitmap;
    bitmap.SetHandle(section);
    ASSERT_TRUE(SamePixels(expected, ImageOf(bitmap))) << "as GDI reads it";
    TBitmap copy;
    copy.Assign(&bitmap);
    EXPECT_TRUE(SamePixels(expected, ImageOf(copy))) << "a copy";
    TMemoryStream stream;
    bitmap.SaveToStream(&stream);
    stream.SetPosition(0);
    TBitmap reread;
    reread.LoadFromStream(&stream);
    EXPECT_TRUE(SamePixels(expected, ImageOf(reread))) << "saved and read again";
    if (bits >= 8) {
      const auto* top = static_cast<const uint8_t*>(bitmap.ScanLine(0));
      EXPECT_EQ(top[0], 255) << "scan line 0 is the top row";
      const auto* bottom = static_cast<const uint8_t*>(bitmap.ScanLine(2));
      EXPECT_EQ(bottom[0], 0);
    }
    bitmap.SetSize(2, 4);
    const Image grown = ImageOf(bitmap);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(grown.at(0, y), expected.at(0, y)) << "resized, row " << y;
  }
}

TEST(Bitmap, TransparentColourMaskAndTransparentDrawing) {
  TBitmap sprite;
  sprite.SetSize(4, 4);
  sprite.Canvas()->Brush()->SetColor(clLime);
  sprite.Canvas()->FillRect(Rect(0, 0, 4, 4));
  sprite.Canvas()->Brush()->SetColor(clRed);
  sprite.Canvas()->FillRect(Rect(1, 1, 3, 3));
  EXPECT_EQ(sprite.TransparentColor(), clLime);  // the bottom-left pixel
  sprite.SetTransparentColor(clRed);
  EXPECT_EQ(sprite.TransparentMode(), tmFixed);
  EXPECT_EQ(sprite.TransparentColor(), clRed);
  sprite.SetTransparentMode(tmAuto);
  EXPECT_EQ(sprite.TransparentColor(), clLime);

  // The mask is 1 where the transparent colour is.
  Image mask = orvo::test::ImageFromBitmap(sprite.MaskHandle());
  EXPECT_EQ(mask.at(0, 0), kWhite);
  EXPECT_EQ(mask.at(1, 1), (Rgba{0, 0, 0, 255}));

  TBitmap target;
  target.SetSize(8, 8);
  target.Canvas()->Brush()->SetColor(clBlue);
  target.Canvas()->FillRect(Rect(0, 0, 8, 8));
  sprite.SetTransparent(true);
  target.Canvas()->StretchDraw(Rect(0, 0, 8, 8), &sprite);
  Image drawn = ImageOf(target);
  EXPECT_EQ(drawn.at(0, 0), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(drawn.at(3, 3), (Rgba{255, 0, 0, 255}));
  sprite.SetTransparent(false);
  target.Canvas()->Draw(0, 0, &sprite);
  EXPECT_EQ(ImageOf(target).at(0, 0), (Rgba{0, 255, 0, 255}));

  // Mask turns the bitmap itself into such a mask.
  sprite.Mask(clRed);
  EXPECT_TRUE(sprite.Monochrome());
  Image masked = ImageOf(sprite);
  EXPECT_EQ(masked.at(1, 1), kWhite);
  EXPECT_EQ(masked.at(0, 0), (Rgba{0, 0, 0, 255}));
}

TEST(Bitmap, AssignCopiesPixelsPaletteAndFormat) {
  TBitmap source;
  gfx::Fill(source, gfx::Pattern(9, 5, 6));
  source.SetPixelFormat(pf4bit);
  TBitmap copy;
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  copy.Assign(&source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.PixelFormat(), pf4bit);
  EXPECT_NE(copy.Handle(), source.Handle());
  EXPECT_NE(copy.Palette(), source.Palette());
  EXPECT_NE(copy.Palette(), nullptr);
  EXPECT_TRUE(SamePixels(ImageOf(source), ImageOf(copy)));
  // Drawing on the copy leaves the source alone.
  copy.Canvas()->SetPixels(0, 0, clWhite);
  EXPECT_NE(ImageOf(source).at(0, 0), ImageOf(copy).at(0, 0));
  // An empty bitmap passes its format on (the GIF frames rely on it).
  TBitmap eight;
  eight.SetPixelFormat(pf8bit);
  TBitmap target;
  target.Assign(&eight);
  target.SetSize(3, 3);
  EXPECT_EQ(target.PixelFormat(), pf8bit);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

// Copies share their pixels until one changes: whichever way it changes,
// the other keeps its picture, and either can go first.
TEST(Bitmap, CopiesShareThePixelsUntilEitherChanges) {
  const Image pattern = gfx::Pattern(12, 8, 6);
  const struct {
    const char* how;
    std::function<void(TBitmap&)> change;
  } changes[] = {
      {"canvas", [](TBitmap& b) { b.Canvas()->SetPixels(2, 3, clWhite); }},
      {"canvas handle", [](TBitmap& b) { PatBlt(b.Canvas()->Handle(), 0, 0, 4, 4, WHITENESS); }},
      {"scan line", [](TBitmap& b) { std::memset(b.ScanLine(1), 0xFF, 6); }},
      {"handle", [](TBitmap& b) { InvertBitmapHandle(b.Handle()); }},
      {"size", [](TBitmap& b) { b.SetSize(5, 5); }},
      {"palette", [](TBitmap& b) { b.SetPalette(GreyPalette()); }},
  };
  for (TPixelFormat format : {pf8bit, pf24bit, pfDevice}) {
    for (const auto& c : changes) {
      // A palette changes the pixels of colour-table bitmaps only.
      if (std::string(c.how) == "palette" && format != pf8bit) continue;
      for (bool changeCopy : {true, false}) {
        SCOPED_TRACE(std::string(c.how) + (changeCopy ? " on the copy" : " on the source") + " at " +
                     std::to_string(int(format)));
        auto source = std::make_unique<TBitmap>();
        gfx::Fill(*source, pattern);
        source->SetPixelFormat(format);
        const Image before = ImageOf(*source);
        TBitmap copy;
        copy.Assign(source.get());
        EXPECT_EQ(copy.ReadHandle(), source->ReadHandle()) << "nothing copied yet";
        EXPECT_EQ(copy.PixelFormat(), format);
        TBitmap& changed = changeCopy ? copy : *source;
        TBitmap& kept = changeCopy ? *source : copy;
        c.change(changed);
        EXPECT_NE(changed.ReadHandle(), kept.ReadHandle());
        EXPECT_TRUE(SamePixels(before, ImageOf(kept)));
        EXPECT_FALSE(SamePixels(before, ImageOf(changed)));
        // The one left alone outlives the other, pixels and palette intact.
        if (changeCopy) {
          copy.Assign(nullptr);
          EXPECT_TRUE(SamePixels(before, ImageOf(*source)));
        } else {
          source.reset();
          EXPECT_TRUE(SamePixels(before, ImageOf(copy)));
        }
      }
    }
  }
}

TEST(Bitmap, SharedPixelsPassBetweenTheCanvasesOfTheirCopies) {
  TBitmap a;
  gfx::Fill(a, gfx::Pattern(10, 6, 4));
  a.SetPixelFormat(pf24bit);
  TBitmap b;
  b.Assign(&a);
  TBitmap c;
  c.Assign(&b);
  // Each canvas reads in turn: the bitmap moves into whichever asks.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.Canvas()->Pixels(1, 1), b.Canvas()->Pixels(1, 1));
    EXPECT_EQ(c.Canvas()->Pixels(1, 1), a.Canvas()->Pixels(1, 1));
  }
  // Drawing one copy onto another's canvas while both are held.
  TBitmap target;
  target.SetSize(10, 6);
  target.Canvas()->Draw(0, 0, &a);
  target.Canvas()->Draw(0, 0, &b);
  EXPECT_TRUE(SamePixels(ImageOf(a), ImageOf(target)));
  // A drawing that starts before the copy is taken (the pen moved on the
  // shared pixels) carries on where it started.
  TBitmap white;
  white.SetSize(8, 8);
  white.Canvas()->FillRect(Rect(0, 0, 8, 8));
  TBitmap drawn;
  drawn.Assign(&white);
  drawn.Canvas()->MoveTo(5, 0);
  drawn.Canvas()->LineTo(5, 8);
  const Image line = ImageOf(drawn);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(line.at(5, y), (Rgba{0, 0, 0, line.at(5, y).a})) << y;
  EXPECT_EQ(line.at(0, 0), kWhite);
  EXPECT_EQ(ImageOf(white).at(5, 3), kWhite);
  // The read handle is free for another device context to select.
  HBITMAP shared = b.ReadHandle();
  EXPECT_EQ(shared, a.ReadHandle());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shared);
  EXPECT_NE(old, nullptr);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Saving and the clipboard format read a shared bitmap as it is.
  TMemoryStream stream;
  c.SaveToStream(&stream);
  stream.SetPosition(0);
  TBitmap loaded;
  loaded.LoadFromStream(&stream);
  EXPECT_TRUE(SamePixels(ImageOf(a), ImageOf(loaded)));
  EXPECT_EQ(a.ReadHandle(), c.ReadHandle());
}

TEST(Bitmap, CustomBitFieldsAreReadResizedAndWrittenAsTrueColour) {
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } bi{{sizeof(BITMAPINFOHEADER), 3, 2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0x0F00, 0x00F0, 0x000F}};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  const uint16_t pixels[2][4] = {{0x0F00, 0x00F0, 0x000F, 0}, {0x0FFF, 0x0888, 0x0000, 0}};  // bottom row first
  std::memcpy(bits, pixels, sizeof pixels);
  TBitmap bitmap;
  bitmap.SetHandle(section);
  EXPECT_EQ(bitmap.PixelFormat(), pfCustom);
  const Image before = ImageOf(bitmap);
  EXPECT_EQ(before.at(0, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(before.at(0, 0), kWhite);

  // Files have no such layout: true colour it is.
  TMemoryStream stream;
  bitmap.SaveToStream(&stream);
  EXPECT_EQ(static_cast<const uint8_t*>(stream.Memory())[28], 24);
  stream.SetPosition(0);
  TBitmap back;
  back.LoadFromStream(&stream);
  EXPECT_TRUE(SamePixels(before, ImageOf(back)));

  // Resizing makes it a 32-bit DIB with the same pixels.
  bitmap.SetWidth(5);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  Image wider = ImageOf(bitmap);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(wider.at(x, y), before.at(x, y));
}

// The rows a reader of any bitmap gets (the shrunk copy of a picture shown
// smaller, the grey conversion): what the system's own conversion to 32
// bits gives, for indexed sections of every depth, both row orders, widths
// that end inside a byte, and indexes past a short colour table.
TEST(Bitmap, RowsOfIndexedSectionsAreTheColoursTheSystemReads) {
  std::mt19937 random(20261215);
  for (int bits : {1, 4, 8})
    for (bool topDown : {false, true})
      for (int width : {1, 7, 13, 64}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + (topDown ? "top-down" : "bottom-up") + ", width " +
                     std::to_string(width));
        const int height = 5, colours = bits == 8 ? 200 : 1 << bits;
        struct {
          BITMAPINFOHEADER header;
          RGBQUAD colors[256];
        } info{};
        info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, topDown ? -height : height, 1, WORD(bits),
                                       BI_RGB, 0, 0, 0, DWORD(colours), 0};
        for (int i = 0; i < colours; ++i)
          info.colors[i] = RGBQUAD{BYTE(random()), BYTE(random()), BYTE(random()), BYTE(random())};
        void* pixels = nullptr;
        HBITMAP section =
            CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
        ASSERT_NE(section, nullptr);
        const size_t stride = size_t((width * bits + 31) / 32) * 4;
        // Indexes below the table's length: what lies past it GDI reads as
        // it pleases.
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            auto* row = static_cast<uint8_t*>(pixels) + size_t(y) * stride;
            const int index = int(random() % unsigned(colours)), perByte = 8 / bits;
            const int shift = 8 - bits * (x % perByte + 1);
            uint8_t& byte = row[x / perByte];
            byte = uint8_t((byte & ~(((1 << bits) - 1) << shift)) | (index << shift));
          }
        GdiFlush();
        // The system's reading: top row first, 32 bits a pixel.
        std::vector<uint32_t> expected(size_t(width) * height);
        BITMAPINFO out{};
        out.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC screen = GetDC(nullptr);
        ASSERT_EQ(GetDIBits(screen, section, 0, UINT(height), expected.data(), &out, DIB_RGB_COLORS), height);
        ReleaseDC(nullptr, screen);

        TBitmapRows rows(section);
        ASSERT_EQ(rows.Step(), 4);
        for (int y : {0, 1, 1, 4, 2, 3}) {  // in any order, the same row twice
          const auto* row = reinterpret_cast<const uint32_t*>(rows.Row(y));
          ASSERT_NE(row, nullptr);
          for (int x = 0; x < width; ++x)
            ASSERT_EQ(row[x] & 0xFFFFFF, expected[size_t(y) * width + x] & 0xFFFFFF) << "row " << y << ", x " << x;
        }
        EXPECT_EQ(rows.Row(height), nullptr);
        DeleteObject(section);
      }
}

// Rows written in order while the helper faults their pages in: every
// written byte stays the writer's, nothing outside the rows is touched.
// Writers that outrun the helper, lag behind it and stop half way, over
// rows that share pages, in both memory orders.
TEST(Bitmap, RowsFaultedInAheadKeepEveryByteTheWriterWrote) {
  struct Case {
    size_t rowBytes, gap;
    int rows;
  };
  const Case cases[] = {{5000, 0, 300}, {18000, 3, 200}, {100, 28, 2000}, {4096, 0, 300}, {1, 0, 50}};
  std::mt19937 random(2026);
  for (const Case& c : cases)
    for (int round = 0; round < 12; ++round) {
      const bool upward = round % 2, lagging = round % 3 == 1;
      const int stop = round % 4 == 3 ? c.rows / 2 : c.rows;
      const size_t step = c.rowBytes + c.gap, size = step * size_t(c.rows);
      SCOPED_TRACE("row " + std::to_string(c.rowBytes) + " + " + std::to_string(c.gap) + ", round " +
                   std::to_string(round));
      auto* memory = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      ASSERT_NE(memory, nullptr);
      uint8_t* top = upward ? memory + size - step : memory;
      const ptrdiff_t delta = upward ? -ptrdiff_t(step) : ptrdiff_t(step);
      auto row = [&](int Y) { return top + delta * Y; };
      // The gaps are marked where the helper must not write.
      for (int y = 0; y < c.rows; ++y) std::memset(row(y) + c.rowBytes, 0xEE, c.gap);
      {
        TRowPrefault ahead(top, delta, c.rowBytes, c.rows);
        if (lagging) Sleep(2);
        for (int y = 0; y < stop; ++y) {
          ahead.Reach(y);
          std::memset(row(y), 1 + y % 251, c.rowBytes);
          if (lagging && random() % 64 == 0) Sleep(0);
        }
      }
      for (int y = 0; y < c.rows; ++y) {
        const uint8_t* r = row(y);
        for (size_t x = 0; x < c.rowBytes && y < stop; ++x) ASSERT_EQ(r[x], 1 + y % 251) << "row " << y << " x " << x;
        for (size_t x = 0; x < c.gap; ++x) ASSERT_EQ(r[c.rowBytes + x], 0xEE) << "gap after row " << y;
      }
      VirtualFree(memory, 0, MEM_RELEASE);
    }
}

TEST(Bitmap, TooLargeRaisesInsteadOfCrashing) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  EXPECT_THROW(bitmap.SetSize(200000, 200000), EOutOfResources);
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
