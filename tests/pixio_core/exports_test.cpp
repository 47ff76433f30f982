// pixio_core's exports under Wine: error codes and texts, bitmap <-> DIB
// conversion at every layout, the DIB and bitmap operations, and refusal
// of bad handles. Results are read back with the test library's own DIB and
// bitmap readers.
#include <gtest/gtest.h>

#include <functional>

#include "dib_handles.h"
#include "pixels.h"
#include "pixio.h"

namespace pixio::test {
namespace {

using orvo::test::Image;
using orvo::test::ImageFromBitmap;
using orvo::test::ImageFromPackedDib;
using orvo::test::SamePixels;

// Readers expand 5- and 6-bit channels to 8 bits with different rounding.
int Tolerance(const Layout& layout) { return layout.bitCount == 16 ? 2 : 0; }

// Only a pointer reaches the reader, without a size, so the bytes must hold a whole, valid DIB.
Image ImageOf(const std::vector<uint8_t>& dib) { return ImageFromPackedDib(dib.data()); }
Image ImageOf(const GlobalDib& dib) { return orvo::test::ImageFromDibHandle(dib.Get()); }

// The image that a mapping of result pixels to source pixels gives.
Image Mapped(const Image& source, bool swap, const std::function<std::pair<int, int>(int, int)>& from) {
  // A quarter turn exchanges the sides: an 11 x 4 source gives a 4 x 11 result.
  Image result(swap ? source.height : source.width, swap ? source.width : source.height);
  for (int y = 0; y < result.height; ++y)
    for (int x = 0; x < result.width; ++x) {
      // Going from result to source fills each result pixel exactly once, so a mapping can leave
      // no holes. The mapping must stay inside the source.
      auto [sx, sy] = from(x, y);
      result.at(x, y) = source.at(sx, sy);
    }
  return result;
}

TEST(KitErrorTest, TextsFitAndAreTerminated) {
  // Runs two codes past both ends of the table, so unknown codes, negative ones included, must
  // also give a text that fits.
  for (int code = -2; code <= kErrErrorCount + 2; ++code) {
    char buffer[80];
    // The filler shows where writing stopped: bytes from kErrorTextSize on must still be 'x'
    // afterwards. It also holds no terminator, so strnlen finds one only if the call wrote it.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ImgErrorString(buffer, code), buffer);
    const size_t length = strnlen(buffer, sizeof buffer);
    EXPECT_LT(length, size_t(kErrorTextSize)) << code;
    EXPECT_GT(length, 0u) << code;
    for (size_t i = kErrorTextSize; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'x') << "code " << code;
  }
  char buffer[kErrorTextSize];
  EXPECT_STREQ(ImgErrorString(buffer, kErrFileNotFound), "File not found");
  EXPECT_STREQ(ImgErrorString(buffer, 999), "Unknown error 999");
  // INT_MIN has the longest decimal form of an int, 11 characters with its sign, so it is the
  // tightest fit for the unknown-code text.
  EXPECT_STREQ(ImgErrorString(buffer, INT_MIN), "Unknown error -2147483648");
  EXPECT_EQ(ImgErrorString(nullptr, 1), nullptr);
}

TEST(KitErrorTest, OneCodeForTheKitSetByFailuresClearedBySuccess) {
  // A code that the calls below don't produce, so the change to kErrBadDib must come from the
  // failed flip, and the change to kErrNone from the successful one.
  ImgSetError(kErrPageRange);  // as another kit DLL records it
  EXPECT_EQ(ImgError(), kErrPageRange);
  EXPECT_EQ(FlipDIBHorizontal(nullptr), nullptr);
  EXPECT_EQ(ImgError(), kErrBadDib);
  GlobalDib dib(MakeDib(Layout{"24bit", 24}, 2, 2, [](int x, int) { return x; }));
  GlobalDib flipped(FlipDIBHorizontal(dib.Get()));
  EXPECT_TRUE(flipped);
  EXPECT_EQ(ImgError(), kErrNone);
}

// Carries no state of its own; each TEST_P below runs once per layout of AllLayouts, with the
// layout as its parameter.
class ExportLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(ExportLayoutTest, DibToBitmapAndBackKeepsPixelsAndLayout) {
  const Layout& layout = GetParam();
  // 13 pixels don't fill whole bytes at 1 or 4 bits, and at 24 bits a row has 39 bytes and one of
  // padding, so errors in partial bytes or stride show up.
  const std::vector<uint8_t> bytes = MakeDib(layout, 13, 5, DistinctLabels(layout.bitCount));
  GlobalDib dib(bytes);
  Bitmap bitmap(ConvertDIBToBitmap(dib.Get()));
  ASSERT_TRUE(bitmap) << ImgError();
  EXPECT_EQ(BitmapInfo(bitmap.Get()).bmBitsPixel, layout.bitCount);
  // The pixels are compared as colours read by the test library, not by the kit, so a mistake the
  // kit makes in both directions can't cancel out here.
  EXPECT_TRUE(SamePixels(ImageOf(bytes), ImageFromBitmap(bitmap.Get()), Tolerance(layout)));

  GlobalDib back(ConvertBitmapToDIB(bitmap.Get(), nullptr));
  ASSERT_TRUE(back) << ImgError();
  // Depth, masks and colour table are compared through parsed views. Header kind and row order are
  // not, so a core, V5 or top-down source may come back in another form with the same picture.
  DibView in, out;
  const std::vector<uint8_t> backBytes = back.Bytes();
  ASSERT_EQ(ParseDib(bytes.data(), bytes.size(), &in), 0);
  ASSERT_EQ(ParseDib(backBytes.data(), backBytes.size(), &out), 0);
  EXPECT_EQ(out.bitCount, in.bitCount);
  EXPECT_EQ(out.masks, in.masks);
  EXPECT_EQ(out.colors, in.colors);
  EXPECT_TRUE(SamePixels(ImageOf(bytes), ImageOf(back), Tolerance(layout)));
  EXPECT_EQ(dib.Bytes(), bytes) << "the DIB handed in changed";
}

TEST_P(ExportLayoutTest, DibOperationsMovePixelsAndLeaveTheSourceAlone) {
  const Layout& layout = GetParam();
  // Unequal sides make a quarter turn with exchanged sides visible, and 11 pixels leave a partly
  // used last byte at 1 and 4 bits.
  const int w = 11, h = 4;
  const std::vector<uint8_t> bytes = MakeDib(layout, w, h, DistinctLabels(layout.bitCount));
  const Image source = ImageOf(bytes);
  GlobalDib dib(bytes);
  struct Case {
    const char* name;
    // The pointer type has to carry WINAPI, or the exports would not convert to it on i686, where
    // that convention differs from the default.
    HGLOBAL(WINAPI* op)(HGLOBAL);
    Image expected;
  };
  // The mappings fix the direction of turning. With w = 11 and h = 4, pixel (0, 0) of RotateDIB90
  // comes from (0, 3), the bottom left corner, so it turns clockwise; that of RotateDIB270 comes
  // from (10, 0), the top right corner.
  const Case cases[] = {
      {"FlipDIBHorizontal", FlipDIBHorizontal, Mapped(source, false, [&](int x, int y) { return std::pair{w - 1 - x, y}; })},
      {"RotateDIB90", RotateDIB90, Mapped(source, true, [&](int x, int y) { return std::pair{y, h - 1 - x}; })},
      {"RotateDIB180", RotateDIB180, Mapped(source, false, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; })},
      {"RotateDIB270", RotateDIB270, Mapped(source, true, [&](int x, int y) { return std::pair{w - 1 - y, x}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalDib result(c.op(dib.Get()));
    // Stops at a null result, since reading an image from it below would make no sense.
    ASSERT_TRUE(result) << ImgError();
    EXPECT_EQ(ImgError(), 0);
    EXPECT_TRUE(SamePixels(c.expected, ImageOf(result), Tolerance(layout)));
  }
  // Any angle: 90 is RotateDIB90 byte for byte.
  GlobalDib by90(RotateDIB(dib.Get(), 90, kRotateExpand, nullptr, nullptr));
  // Comparing whole blocks also covers header, colour table and row padding, which a comparison of
  // pixels would miss.
  GlobalDib exact(RotateDIB90(dib.Get()));
  EXPECT_EQ(by90.Bytes(), exact.Bytes());
  // The last two arguments may be null, as above, or point to variables, as here. The result must
  // be the same, and -270 must count as 90.
  DWORD scratch1 = 0, scratch2 = 0;
  GlobalDib byMinus270(RotateDIB(dib.Get(), -270, kRotateExpand, &scratch1, &scratch2));
  EXPECT_EQ(byMinus270.Bytes(), exact.Bytes());

  // Zero brightness and zero contrast must leave the colours as they are, at palette depths too.
  GlobalDib plain(ColorBrightnessContrast(dib.Get(), 0, 0));
  EXPECT_TRUE(SamePixels(source, ImageOf(plain), Tolerance(layout)));
  GlobalDib grey(ConvMonoDIBtoGrayscale(dib.Get(), 0));
  ASSERT_TRUE(grey);
  const Image greyImage = ImageOf(grey);
  for (size_t i = 0; i < source.pixels.size(); ++i) {
    const auto& s = source.pixels[i];
    // The weights add up to 1000 and the 500 rounds to the nearest level: pure red gives (299 *
    // 255 + 500) / 1000 = 76. Only the red channel of the result is compared.
    const int expected = (299 * s.r + 587 * s.g + 114 * s.b + 500) / 1000;
    ASSERT_NEAR(greyImage.pixels[i].r, expected, Tolerance(layout)) << "pixel " << i;
  }
  // Checked after all operations together, so a failure here doesn't tell which one wrote to its
  // source.
  EXPECT_EQ(dib.Bytes(), bytes) << "the DIB handed in changed";
}

TEST_P(ExportLayoutTest, BitmapsChangeInPlaceOrGiveNewOnes) {
  const Layout& layout = GetParam();
  // A DIB section changes in its own memory a band of rows at a time: a
  // tall one with an odd height has several bands and a middle row.
  for (const int h : {4, 131}) {
    SCOPED_TRACE(h);
    const int w = 11;
    const std::vector<uint8_t> bytes = MakeDib(layout, w, h, DistinctLabels(layout.bitCount));
    const Image source = ImageOf(bytes);
    GlobalDib dib(bytes);
    // Makes a new bitmap from the same DIB for each case, because the operations change the bitmap
    // they get and the next case would start from a changed picture.
    auto fresh = [&] { return ConvertDIBToBitmap(dib.Get()); };
    struct Case {
      const char* name;
      // In-place operations report success as a BOOL and keep the handle; the quarter turns below
      // exchange the sides and return a new bitmap instead.
      BOOL(WINAPI* op)(HBITMAP);
      Image expected;
    };
    Image inverted = source;
    // Colours are inverted and the fourth component is set to 255. As the comparison is by colour,
    // a paletted bitmap may change either its indexes or its table.
    for (auto& p : inverted.pixels) p = {uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), 255};
    const Case cases[] = {
        {"InvertBitmap", InvertBitmap, inverted},
        {"FlipBitmapHorizontal", FlipBitmapHorizontal, Mapped(source, false, [&](int x, int y) { return std::pair{w - 1 - x, y}; })},
        {"FlipBitmapVertical", FlipBitmapVertical, Mapped(source, false, [&](int x, int y) { return std::pair{x, h - 1 - y}; })},
        {"RotateBitmap180", RotateBitmap180, Mapped(source, false, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; })},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Bitmap bitmap(fresh());
      EXPECT_TRUE(c.op(bitmap.Get())) << ImgError();
      EXPECT_TRUE(SamePixels(c.expected, ImageFromBitmap(bitmap.Get()), Tolerance(layout)));
    }
    // Both turns start from one bitmap without a fresh copy between them, so the second also
    // depends on the first leaving its source alone; the last check confirms it.
    Bitmap original(fresh());
    Bitmap right(RotateBitmap90(original.Get()));
    Bitmap left(RotateBitmap270(original.Get()));
    ASSERT_TRUE(right);
    ASSERT_TRUE(left);
    EXPECT_TRUE(SamePixels(Mapped(source, true, [&](int x, int y) { return std::pair{y, h - 1 - x}; }), ImageFromBitmap(right.Get()), Tolerance(layout)));
    EXPECT_TRUE(SamePixels(Mapped(source, true, [&](int x, int y) { return std::pair{w - 1 - y, x}; }), ImageFromBitmap(left.Get()), Tolerance(layout)));
    EXPECT_TRUE(SamePixels(source, ImageFromBitmap(original.Get()), Tolerance(layout))) << "the source bitmap changed";
  }
}

// The layout names become part of the test names, so they must be unique and free of spaces and
// punctuation that GoogleTest refuses.
INSTANTIATE_TEST_SUITE_P(Layouts, ExportLayoutTest, ::testing::ValuesIn(AllLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen-compatible bitmap with a few coloured pixels.
HBITMAP DeviceBitmap(int w, int h, const std::function<COLORREF(int, int)>& color) {
  HDC screen = GetDC(nullptr);
  // Made for the screen's context, not the memory one: a new memory context holds a 1 x 1
  // monochrome bitmap, and a bitmap compatible with it would be monochrome too.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc, x, y, color(x, y));
  // Puts the old bitmap back first, so the context can be deleted and the new bitmap is free to be
  // selected or deleted elsewhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// Stays within a byte for the 5 x 3 bitmap below: at (4, 2) it gives 160, 120 and 120. A larger
// bitmap would make channels wrap.
COLORREF Pattern(int x, int y) { return RGB(x * 40, y * 60, (x + y) * 20); }

TEST(DeviceBitmapTest, DeviceBitmapsBecomeTrueColourDibsAndWorkInPlace) {
  Bitmap bitmap(DeviceBitmap(5, 3, Pattern));
  const Image before = ImageFromBitmap(bitmap.Get());
  GlobalDib dib(ConvertBitmapToDIB(bitmap.Get(), nullptr));
  ASSERT_TRUE(dib);
  DibView view;
  const std::vector<uint8_t> bytes = dib.Bytes();
  ASSERT_EQ(ParseDib(bytes.data(), bytes.size(), &view), 0);
  // A device bitmap has no DIB layout to keep, so 24 bits are expected here whatever depth the
  // screen has.
  EXPECT_EQ(view.bitCount, 24);
  EXPECT_TRUE(SamePixels(before, ImageOf(dib)));

  ASSERT_TRUE(FlipBitmapHorizontal(bitmap.Get()));
  // The bitmap is 5 wide, hence 4 - x.
  EXPECT_TRUE(SamePixels(Mapped(before, false, [](int x, int y) { return std::pair{4 - x, y}; }), ImageFromBitmap(bitmap.Get())));
  ASSERT_TRUE(InvertBitmap(bitmap.Get()));
  // Pattern's green is 0 throughout row 0, so after inversion it must be 255 there; the flip
  // before it doesn't alter that.
  EXPECT_EQ(ImageFromBitmap(bitmap.Get()).at(4, 0).g, 255);
}

TEST(DeviceBitmapTest, MonochromeDeviceBitmapGivesAOneBitDib) {
  // Each row takes two bytes, of which only the top four bits of the first are pixels. A DIB pads
  // rows to 32 bits, so the conversion can't copy this block as it stands.
  const uint8_t rows[4] = {0xA0, 0, 0x50, 0};  // 1010 / 0101, rows padded to 16 bits
  Bitmap bitmap(CreateBitmap(4, 2, 1, 1, rows));
  GlobalDib dib(ConvertBitmapToDIB(bitmap.Get(), nullptr));
  ASSERT_TRUE(dib);
  const std::vector<uint8_t> bytes = dib.Bytes();
  DibView view;
  ASSERT_EQ(ParseDib(bytes.data(), bytes.size(), &view), 0);
  EXPECT_EQ(view.bitCount, 1);
  const Image image = ImageOf(dib);
  // A set bit is white and a clear one black; the second row is the opposite of the first, so
  // exchanged rows or colours fail too.
  EXPECT_EQ(image.at(0, 0).r, 255);
  EXPECT_EQ(image.at(1, 0).r, 0);
  EXPECT_EQ(image.at(0, 1).r, 0);
  EXPECT_EQ(image.at(1, 1).r, 255);
}

TEST(ConversionTest, MonochromeBitmapThresholdsLuminance) {
  // Luminance: red 76, green 150, blue 29, grey 128, grey 127, white 255.
  const COLORREF colors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(128, 128, 128), RGB(127, 127, 127),
                             RGB(255, 255, 255)};
  // The two greys pin the limit: 127 turns black and 128 white. Green alone, at 150, is white
  // while red and blue stay black, which a plain average of the channels (85 for each) would not
  // give.
  const bool white[] = {false, true, false, true, false, true};
  Bitmap bitmap(DeviceBitmap(6, 1, [&](int x, int) { return colors[x]; }));
  Bitmap mono(ConvertToMonochromeBitmap(bitmap.Get()));
  ASSERT_TRUE(mono);
  EXPECT_EQ(BitmapInfo(mono.Get()).bmBitsPixel, 1);
  const Image image = ImageFromBitmap(mono.Get());
  for (int x = 0; x < 6; ++x) EXPECT_EQ(image.at(x, 0).r, white[x] ? 255 : 0) << x;

  // Grey of a monochrome DIB: its two levels.
  GlobalDib monoDib(ConvertBitmapToDIB(mono.Get(), nullptr));
  GlobalDib grey(ConvMonoDIBtoGrayscale(monoDib.Get(), 0));
  ASSERT_TRUE(grey);
  EXPECT_TRUE(SamePixels(image, ImageOf(grey)));
}

TEST(ConversionTest, PaletteFollowsTheColourTable) {
  // The pixels use only entries 0 and 1, yet the palette must hold all 256 colours of the table.
  GlobalDib paletted(MakeDib(Layout{"8bit", 8}, 2, 2, [](int x, int) { return x; }));
  HPALETTE palette = CreateDIBPalette(paletted.Get());
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[256];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
  for (int i : {0, 1, 100, 255}) {
    const Quad c = LabelColor(i);
    EXPECT_EQ(entries[i].peRed, c.r);
    EXPECT_EQ(entries[i].peGreen, c.g);
    EXPECT_EQ(entries[i].peBlue, c.b);
  }
  // The raw handle must be deleted here, since the variable is used again for the second palette.
  DeleteObject(palette);

  GlobalDib trueColour(MakeDib(Layout{"24bit", 24}, 2, 2, [](int x, int) { return x; }));
  palette = CreateDIBPalette(trueColour.Get());
  ASSERT_NE(palette, nullptr) << "a halftone palette for true colour";
  DeleteObject(palette);
}

TEST(ConversionTest, BitmapWithPaletteTakesItsColours) {
  // A device bitmap read at 8 bits would take the palette's colours; here
  // the screen is true colour, so a DIB section shows the route instead.
  GlobalDib dib(MakeDib(Layout{"4bit", 4}, 3, 1, [](int x, int) { return x + 2; }));
  Bitmap bitmap(ConvertDIBToBitmap(dib.Get()));
  HPALETTE palette = CreateDIBPalette(dib.Get());
  GlobalDib back(ConvertBitmapToDIB(bitmap.Get(), palette));
  DeleteObject(palette);
  EXPECT_TRUE(SamePixels(ImageOf(dib), ImageOf(back)));
}

TEST(ConversionTest, SectionSelectedIntoItsOwnersDcKeepsItsColours) {
  // A picture class keeps its bitmap selected into its canvas; the kit
  // cannot select it into a second device context, yet reads its colours.
  const std::vector<uint8_t> bytes = MakeDib(Layout{"8bit", 8}, 9, 4, DistinctLabels(8));
  GlobalDib dib(bytes);
  Bitmap bitmap(ConvertDIBToBitmap(dib.Get()));
  ASSERT_TRUE(bitmap);
  HDC canvas = CreateCompatibleDC(nullptr);
  // From here until the old object is put back, both conversions work on a bitmap held by another
  // context; GDI lets a bitmap be selected into only one at a time.
  HGDIOBJ old = SelectObject(canvas, bitmap.Get());
  GlobalDib back(ConvertBitmapToDIB(bitmap.Get(), nullptr));
  Bitmap flipped(RotateBitmap90(bitmap.Get()));
  // Deselects before the assertions: a failed one leaves the test at once, and the holder could
  // then not delete a bitmap still in the canvas.
  SelectObject(canvas, old);
  DeleteDC(canvas);
  ASSERT_TRUE(back) << ImgError();
  EXPECT_TRUE(SamePixels(ImageOf(bytes), ImageOf(back)));
  ASSERT_TRUE(flipped) << ImgError();
  // A 9 x 4 picture turned clockwise is 4 x 9, and its top left pixel lands at the top right, (3,
  // 0).
  EXPECT_EQ(ImageFromBitmap(flipped.Get()).at(3, 0), ImageOf(bytes).at(0, 0));
}

TEST(BadInputTest, EveryEntryRefusesBadHandlesWithACode) {
  // The first four bytes give a header size of 0xEEEEEEEE, which fits no DIB header.
  GlobalDib garbage(std::vector<uint8_t>(64, 0xEE));
  std::vector<uint8_t> cut = MakeDib(Layout{"24bit", 24}, 40, 40, [](int, int) { return 0; });
  // The full DIB takes 40 + 40 * 120 = 4840 bytes. At 200 the header is intact but the second row
  // is cut, so the code must be kErrTruncated and not kErrBadDib.
  cut.resize(200);
  GlobalDib truncated(cut);
  // A movable block of size 0 gives a valid handle with no memory behind it, a different case from
  // a null handle. No holder owns it, so it is freed by hand below.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  struct Dib {
    const char* name;
    HGLOBAL handle;
    int error;
  };
  const Dib dibs[] = {{"null", nullptr, kErrBadDib},
                      {"garbage", garbage.Get(), kErrBadDib},
                      {"truncated", truncated.Get(), kErrTruncated},
                      {"empty block", empty, kErrBadDib}};
  // The lambdas fix the extra arguments, so operations with different signatures run through one
  // loop.
  const std::pair<const char*, std::function<HGLOBAL(HGLOBAL)>> operations[] = {
      {"FlipDIBHorizontal", FlipDIBHorizontal},
      {"RotateDIB90", RotateDIB90},
      {"RotateDIB180", RotateDIB180},
      {"RotateDIB270", RotateDIB270},
      {"RotateDIB", [](HGLOBAL d) { return RotateDIB(d, 33, 1, nullptr, nullptr); }},
      {"SkewDIB", [](HGLOBAL d) { return SkewDIB(d, 10, 5, nullptr, nullptr); }},
      {"ColorBrightnessContrast", [](HGLOBAL d) { return ColorBrightnessContrast(d, 10, 10); }},
      {"ConvMonoDIBtoGrayscale", [](HGLOBAL d) { return ConvMonoDIBtoGrayscale(d, 0); }},
  };
  for (const Dib& d : dibs) {
    for (const auto& [name, op] : operations) {
      // Clears the code first, so one left by the previous operation can't pass for this one's.
      ImgSetError(0);
      EXPECT_EQ(op(d.handle), nullptr) << name << " on " << d.name;
      EXPECT_EQ(ImgError(), d.error) << name << " on " << d.name;
    }
    EXPECT_EQ(ConvertDIBToBitmap(d.handle), nullptr) << d.name;
    EXPECT_EQ(ImgError(), d.error) << d.name;
    EXPECT_EQ(CreateDIBPalette(d.handle), nullptr) << d.name;
    EXPECT_EQ(ImgError(), d.error) << d.name;
  }
  GlobalFree(empty);

  // A brush is a live GDI handle of the wrong kind, so a check for null alone would not refuse it.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  for (HBITMAP bad : {HBITMAP(nullptr), reinterpret_cast<HBITMAP>(brush)}) {
    EXPECT_EQ(ConvertBitmapToDIB(bad, nullptr), nullptr);
    EXPECT_EQ(ImgError(), kErrBadBitmap);
    EXPECT_FALSE(InvertBitmap(bad));
    EXPECT_FALSE(FlipBitmapVertical(bad));
    EXPECT_FALSE(FlipBitmapHorizontal(bad));
    EXPECT_FALSE(RotateBitmap180(bad));
    EXPECT_EQ(RotateBitmap90(bad), nullptr);
    EXPECT_EQ(RotateBitmap270(bad), nullptr);
    EXPECT_EQ(ConvertToMonochromeBitmap(bad), nullptr);
    EXPECT_EQ(ImgError(), kErrBadBitmap);
  }
  DeleteObject(brush);
}

TEST(BadInputTest, AbsurdAnglesAndSizesAreRefused) {
  // At 60000 pixels by one row the source itself is small, 180000 bytes of pixels, but steep
  // angles make the result huge.
  GlobalDib dib(MakeDib(Layout{"24bit", 24}, 60000, 1, [](int, int) { return 0; }));
  // Sloping 60000 columns by 80 degrees needs about 60000 * 5.67 = 340000 rows of at least 180000
  // bytes, some 61 GB.
  EXPECT_EQ(SkewDIB(dib.Get(), 0, 80, nullptr, nullptr), nullptr);
  EXPECT_EQ(ImgError(), kErrTooLarge);
  // Here the size is harmless, as one row shifts by only a few pixels; the angle itself is
  // refused, so 80 is accepted as an angle and 85 is not.
  EXPECT_EQ(SkewDIB(dib.Get(), 85, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(ImgError(), kErrInvalidArgument);
  // At 45 degrees each side is about 60000 * 0.707 = 42400 pixels, which at 3 bytes each makes
  // some 5.4 GB, more than 32 bits can count.
  EXPECT_EQ(RotateDIB(dib.Get(), 45, kRotateExpand, nullptr, nullptr), nullptr);
  EXPECT_EQ(ImgError(), kErrTooLarge);
}

}  // namespace
}  // namespace pixio::test
