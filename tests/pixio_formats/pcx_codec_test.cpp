// The byte-level PCX/DCX codec, natively under the sanitizers: hand-built
// files of every layout, round trips of every write plan, bad input.
#include "pcx_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace pixio::pcx;

namespace {

// Unwraps a result that should hold a value. On a status it reports the failure and returns a
// default T, so the test goes on. The streamed std::get runs only when the expectation fails,
// which is why it does not throw on a good result.
template <typename T>
T Ok(const Result<T>& r) {
  EXPECT_TRUE(std::holds_alternative<T>(r)) << "status " << int(std::get<Status>(r));
  return std::holds_alternative<T>(r) ? std::get<T>(r) : T{};
}

// The counterpart for expected failures: a result that holds a value reads as Status::Ok, so an
// unexpected success shows up as a plain mismatch.
template <typename T>
Status Fails(const Result<T>& r) {
  return std::holds_alternative<Status>(r) ? std::get<Status>(r) : Status::Ok;
}

// The maxima are inclusive, hence the minus one, and the minima stay 0. Zeroing the header also
// leaves its palette black, which the two-colour test depends on.
PcxHeader Header(int width, int height, int bits, int planes, int bytesPerLine) {
  PcxHeader h{};
  h.manufacturer = 0x0A;
  h.version = 5;
  h.encoding = 1;
  h.bitsPerPixel = uint8_t(bits);
  h.xMax = uint16_t(width - 1);
  h.yMax = uint16_t(height - 1);
  h.planes = uint8_t(planes);
  h.bytesPerLine = uint16_t(bytesPerLine);
  return h;
}

// The header is copied as it lies in memory, so the struct must match the file's layout byte for
// byte.
std::vector<uint8_t> File(const PcxHeader& h, std::vector<uint8_t> data) {
  std::vector<uint8_t> f(sizeof h);
  std::memcpy(f.data(), &h, sizeof h);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// The depth is stored as given and is not derived from the palette, which must not be empty.
// Indices step by 7 and shift by one more on each row: with 5 pixels a row and 16 colours, the
// second row starts at (35 + 1) % 16 = 4.
Raster Indexed(uint32_t w, uint32_t h, int depth, std::vector<Rgb> palette) {
  Raster r;
  r.width = w;
  r.height = h;
  r.depth = depth;
  r.palette = std::move(palette);
  r.pixels.resize(size_t(w) * h);
  for (size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = uint8_t((i * 7 + i / w) % r.palette.size());
  return r;
}

// Red differs between any two of up to 256 entries, as 37 is odd, so a wrong index shows up as a
// wrong colour. Entry 1 is {37, 244, 8}.
std::vector<Rgb> Colours(size_t n) {
  std::vector<Rgb> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 3)};
  return p;
}

}  // namespace

TEST(PcxDecode, SixteenColoursInFourBitPlanes) {
  // 3 x 1 pixels with indices 1, 2, 15: plane p holds bit p of each index.
  PcxHeader h = Header(3, 1, 1, 4, 2);
  // Palette bytes that count up make each entry name its own place: entry 15 starts at byte 45.
  for (int i = 0; i < 48; ++i) h.egaPalette[i] = uint8_t(i);
  // The bytes are all below 0xC0, so they stand for themselves and start no run. The second byte
  // of each plane is padding to the two bytes per line.
  auto f = File(h, {0xA0, 0x00,    // plane 0: x0 and x2
                    0x60, 0x00,    // plane 1: x1, x2
                    0x20, 0x00,    // plane 2: x2
                    0x20, 0x00});  // plane 3: x2
  Raster r = Ok(DecodePcx(f));
  ASSERT_EQ(r.depth, 4);
  EXPECT_EQ(r.pixels, (std::vector<uint8_t>{1, 2, 15}));
  ASSERT_EQ(r.palette.size(), 16u);
  EXPECT_EQ(r.palette[15], (Rgb{45, 46, 47}));
}

TEST(PcxDecode, EveryLayoutGivesItsIndices) {
  struct Case {
    int bits, planes, width, bpl;
    std::vector<uint8_t> data;
    int depth;
    std::vector<uint8_t> expected;
  };
  // A byte from 0xC0 up is a run count in its low six bits, so a literal 0xC0 has to be written as
  // C1 C0. In the first case A5 40 is 10100101 01 over ten pixels. With 2 bits in 2 planes, the
  // second plane supplies the higher bits: 0x20 holds 2 for the second pixel, giving 2 << 2 = 8.
  const Case cases[] = {
      {1, 1, 10, 2, {0xC1, 0xA5, 0x40}, 1, {1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
      {2, 1, 5, 2, {0x1B, 0xC1, 0xC0}, 4, {0, 1, 2, 3, 3}},
      {2, 2, 2, 2, {0x40, 0x00, 0x20, 0x00}, 4, {1, 8}},
      {4, 1, 3, 2, {0xC1, 0xF1, 0x20}, 4, {15, 1, 2}},
      {1, 2, 2, 2, {0x80, 0x00, 0x40, 0x00}, 4, {1, 2}},
      {1, 3, 1, 2, {0x80, 0x00, 0x80, 0x00, 0x80, 0x00}, 4, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + "x" + std::to_string(c.planes));
    Raster r = Ok(DecodePcx(File(Header(c.width, 1, c.bits, c.planes, c.bpl), c.data)));
    EXPECT_EQ(r.depth, c.depth);
    EXPECT_EQ(r.pixels, c.expected);
    // The palette follows the bits actually stored, not the reported depth: two planes of 1 bit
    // report depth 4 but have 4 colours.
    EXPECT_EQ(r.palette.size(), size_t(1) << (c.bits * c.planes));
  }
}

TEST(PcxDecode, TwoColoursTakeTheHeaderPaletteWhenItHasOne) {
  PcxHeader h = Header(2, 1, 1, 1, 2);
  Raster plain = Ok(DecodePcx(File(h, {0x40, 0x00})));
  EXPECT_EQ(plain.palette, (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
  // One byte in each of the two entries: byte 0 is the red of entry 0 and byte 5 the blue of entry
  // 1. The black and white default above applied because the header palette was all zero.
  h.egaPalette[0] = 200;
  h.egaPalette[5] = 9;
  Raster coloured = Ok(DecodePcx(File(h, {0x40, 0x00})));
  EXPECT_EQ(coloured.palette, (std::vector<Rgb>{{200, 0, 0}, {0, 0, 9}}));
}

TEST(PcxDecode, TrueColourPlanesAndRunsAcrossLines) {
  // 2 x 2 at 8 bits x 3 planes; one run of 4 crosses from line 0 into line 1.
  auto f = File(Header(2, 2, 8, 3, 2), {0x10, 0x20,  // R
                                        0x30, 0x40,  // G
                                        0x50, 0xC4, 0x60,  // B0, then B1, R0, R1, G0 of line 1
                                        0x70, 0x80, 0x90});
  Raster r = Ok(DecodePcx(f));
  ASSERT_EQ(r.depth, 24);
  EXPECT_EQ(r.pixels, (std::vector<uint8_t>{0x10, 0x30, 0x50, 0x20, 0x40, 0x60,  //
                                            0x60, 0x60, 0x80, 0x60, 0x70, 0x90}));
}

TEST(PcxDecode, AlphaPlaneIsDropped) {
  // Four planes of one pixel, each padded to two bytes; the 4 in the last plane must not appear.
  auto f = File(Header(1, 1, 8, 4, 2), {1, 0, 2, 0, 3, 0, 4, 0});
  Raster r = Ok(DecodePcx(f));
  EXPECT_EQ(r.pixels, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PcxDecode, EightBitsTakeTheTrailingPaletteOrGreyLevels) {
  // A run of two pixels with index 5. With no palette behind the data, entry i is the grey {i, i,
  // i}.
  std::vector<uint8_t> data = {0xC2, 0x05};
  Raster grey = Ok(DecodePcx(File(Header(2, 1, 8, 1, 2), data)));
  EXPECT_EQ(grey.palette[5], (Rgb{5, 5, 5}));

  // The byte 0x0C announces the palette of 256 RGB entries that ends the file. Entry 5 becomes {5,
  // 7, 250}, which no grey level could be.
  data.push_back(0x0C);
  for (int i = 0; i < 256; ++i) data.insert(data.end(), {uint8_t(i), 7, uint8_t(255 - i)});
  Raster coloured = Ok(DecodePcx(File(Header(2, 1, 8, 1, 2), data)));
  EXPECT_EQ(coloured.pixels, (std::vector<uint8_t>{5, 5}));
  EXPECT_EQ(coloured.palette[5], (Rgb{5, 7, 250}));
}

TEST(PcxDecode, UncompressedData) {
  PcxHeader h = Header(2, 1, 8, 1, 2);
  // Without run-length encoding, bytes from 0xC0 up are pixels like the others. Read as run
  // counts, these two would give something else.
  h.encoding = 0;
  Raster r = Ok(DecodePcx(File(h, {0xC5, 0xC6})));
  EXPECT_EQ(r.pixels, (std::vector<uint8_t>{0xC5, 0xC6}));
}

TEST(PcxDecode, BadInputFailsWithAStatus) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Status status;
  };
  // 0xC8 is a run of 8, exactly the 4 by 2 pixels of the header.
  const auto good = File(Header(4, 2, 8, 1, 4), {0xC8, 0x11});
  // Changes one aspect of a header that is otherwise good and keeps the data, so the status can be
  // put down to that change.
  auto with = [&](auto change) {
    PcxHeader h = Header(4, 2, 8, 1, 4);
    change(h);
    return File(h, {0xC8, 0x11});
  };
  // The last two cases belong together. 60001 pixels a side is refused for its size, while 10000 a
  // side is within the limit and fails because the two data bytes cannot fill it. In the short
  // data case, 0xC7 yields 7 of the 8 bytes needed.
  std::vector<Case> cases = {
      {"empty", {}, Status::Truncated},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 100), Status::Truncated},
      {"no data", std::vector<uint8_t>(good.begin(), good.begin() + 128), Status::Truncated},
      {"run value missing", std::vector<uint8_t>(good.begin(), good.end() - 1), Status::Truncated},
      {"short data", File(Header(4, 2, 8, 1, 4), {0xC7, 0x11}), Status::Truncated},
      {"manufacturer", with([](PcxHeader& h) { h.manufacturer = 0x0B; }), Status::NotPcx},
      {"encoding", with([](PcxHeader& h) { h.encoding = 2; }), Status::BadHeader},
      {"xmax below xmin", with([](PcxHeader& h) { h.xMin = 9; }), Status::BadHeader},
      {"ymax below ymin", with([](PcxHeader& h) { h.yMin = 9; }), Status::BadHeader},
      {"line too short", with([](PcxHeader& h) { h.bytesPerLine = 3; }), Status::BadHeader},
      {"no planes", with([](PcxHeader& h) { h.planes = 0; }), Status::BadHeader},
      {"3 bits", with([](PcxHeader& h) { h.bitsPerPixel = 3; }), Status::Unsupported},
      {"8 bits 2 planes", with([](PcxHeader& h) { h.planes = 2; }), Status::Unsupported},
      {"16 bits", with([](PcxHeader& h) { h.bitsPerPixel = 16; }), Status::Unsupported},
      {"huge, tiny data", with([](PcxHeader& h) { h.xMax = h.yMax = 60000, h.bytesPerLine = 60002; }),
       Status::TooLarge},
      {"big, tiny data", with([](PcxHeader& h) { h.xMax = h.yMax = 9999, h.bytesPerLine = 10000; }),
       Status::Truncated},
  };
  for (const Case& c : cases) EXPECT_EQ(Fails(DecodePcx(c.file)), c.status) << c.name;
}

TEST(PcxEncode, EveryPlanRoundTrips) {
  struct Case {
    const char* name;
    Raster raster;
    // The layout the encoder is expected to choose. It goes by the colours rather than the
    // raster's depth: five colours in 8 bits go into four planes of 1 bit, and two colours other
    // than black and white do so as well.
    int bits, planes;
  };
  Raster rgb;
  rgb.width = 67;
  rgb.height = 5;
  rgb.depth = 24;
  // 0xC7 lies in the range of run counts, so the encoder has to escape it. The 100 equal bytes
  // give the planes of the first line runs of 33 or 34, and the rest varies. The odd width of 67
  // forces a padded line.
  for (uint32_t i = 0; i < rgb.width * rgb.height * 3; ++i) rgb.pixels.push_back(uint8_t(i < 100 ? 0xC7 : i * 13));
  const std::vector<Case> cases = {
      {"black and white", Indexed(13, 3, 1, {{0, 0, 0}, {255, 255, 255}}), 1, 1},
      {"two colours", Indexed(9, 4, 1, Colours(2)), 1, 4},
      {"sixteen", Indexed(17, 3, 4, Colours(16)), 1, 4},
      {"five in 8 bits", Indexed(8, 2, 8, Colours(5)), 1, 4},
      {"256", Indexed(33, 9, 8, Colours(256)), 8, 1},
      {"true colour", rgb, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = Ok(EncodePcx(c.raster));
    ASSERT_GE(file.size(), 128u);
    // Bits, planes and bytes per line are read at their fixed header offsets, so the plan is
    // checked without relying on the decoder.
    EXPECT_EQ(file[3], c.bits);
    EXPECT_EQ(file[65], c.planes);
    EXPECT_EQ((file[66] | file[67] << 8) % 2, 0) << "odd bytes per line";
    Raster back = Ok(DecodePcx(file));
    ASSERT_EQ(back.width, c.raster.width);
    ASSERT_EQ(back.height, c.raster.height);
    ASSERT_EQ(back.pixels.size(), c.raster.pixels.size());
    for (size_t i = 0; i < back.pixels.size(); ++i) {
      if (c.raster.depth == 24) {
        ASSERT_EQ(back.pixels[i], c.raster.pixels[i]) << "byte " << i;
      } else {
        // Colours are compared, not indices, because the encoder may reorder the palette.
        ASSERT_EQ(back.palette[back.pixels[i]], c.raster.palette[c.raster.pixels[i]]) << "pixel " << i;
      }
    }
  }
}

TEST(PcxEncode, WhiteOnBlackPaletteIsFlippedToTheBlackWhiteLayout) {
  Raster r = Indexed(5, 1, 1, {{255, 255, 255}, {0, 0, 0}});
  // Index 0 is white here. The file keeps a single plane with black first, so the indices must
  // come back inverted for the colours to stay the same.
  r.pixels = {0, 1, 1, 0, 1};
  auto file = Ok(EncodePcx(r));
  EXPECT_EQ(file[65], 1);
  Raster back = Ok(DecodePcx(file));
  EXPECT_EQ(back.pixels, (std::vector<uint8_t>{1, 0, 0, 1, 0}));
}

TEST(PcxEncode, RefusesInconsistentRasters) {
  // Each raster breaks one rule: no picture at all, one pixel too few, an index equal to the
  // palette's size, and a width that the header's 16 bit coordinates cannot hold.
  Raster empty;
  EXPECT_EQ(Fails(EncodePcx(empty)), Status::Unsupported);
  Raster shortPixels = Indexed(4, 4, 8, Colours(4));
  shortPixels.pixels.pop_back();
  EXPECT_EQ(Fails(EncodePcx(shortPixels)), Status::Unsupported);
  Raster badIndex = Indexed(4, 4, 8, Colours(4));
  badIndex.pixels[3] = 4;
  EXPECT_EQ(Fails(EncodePcx(badIndex)), Status::Unsupported);
  Raster wide = Indexed(70000, 1, 8, Colours(2));
  EXPECT_EQ(Fails(EncodePcx(wide)), Status::TooLarge);
}

TEST(Dcx, EmptyAppendCountAndPages) {
  auto dcx = DcxEmpty();
  EXPECT_EQ(dcx.size(), kDcxTableBytes);
  // An empty file is valid and counts no pages, yet asking for page 0 is an error.
  EXPECT_EQ(Ok(DcxPageCount(dcx)), 0u);
  EXPECT_EQ(Fails(DcxPage(dcx, 0)), Status::BadPage);

  std::vector<std::vector<uint8_t>> pages;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(Ok(EncodePcx(Indexed(5 + i, 2 + i, 8, Colours(20 + i)))));
    // The append returns a new file, which takes the place of the old one. The pages differ in
    // size and colours, so a mixed-up order would be noticed.
    dcx = Ok(DcxAppend(dcx, pages.back()));
  }
  EXPECT_EQ(Ok(DcxPageCount(dcx)), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The page is a view into the DCX bytes, which must outlive it.
    auto page = Ok(DcxPage(dcx, i));
    EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.end()), pages[i]) << "page " << i;
    EXPECT_EQ(Ok(DecodePcx(page)).width, 5 + i);
  }
}

TEST(Dcx, ForeignShortTableIsRebuiltOnAppend) {
  auto page = Ok(EncodePcx(Indexed(3, 3, 8, Colours(3))));
  // A table of one offset and its end marker: the magic takes 4 bytes, then come the offset 12 and
  // a zero, and the page starts right behind at byte 12. There is no room for a second offset, so
  // appending has to move the page.
  std::vector<uint8_t> dcx = {0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0, 0, 0, 0, 0};
  dcx.insert(dcx.end(), page.begin(), page.end());
  ASSERT_EQ(Ok(DcxPageCount(dcx)), 1u);
  auto grown = Ok(DcxAppend(dcx, page));
  EXPECT_EQ(Ok(DcxPageCount(grown)), 2u);
  for (size_t i = 0; i < 2; ++i) {
    auto p = Ok(DcxPage(grown, i));
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), page);
  }
}

TEST(Dcx, FullTableRefusesAnotherPage) {
  auto dcx = DcxEmpty();
  // Three bytes that are no PCX will do, because the append does not look inside a page.
  const std::vector<uint8_t> page = {1, 2, 3};
  for (size_t i = 0; i < kDcxMaxPages; ++i) dcx = Ok(DcxAppend(dcx, page));
  EXPECT_EQ(Ok(DcxPageCount(dcx)), kDcxMaxPages);
  EXPECT_EQ(Fails(DcxAppend(dcx, page)), Status::DcxFull);
}

TEST(Dcx, BadFilesFailWithAStatus) {
  auto good = DcxEmpty();
  good = Ok(DcxAppend(good, std::vector<uint8_t>{9, 9}));
  auto badOffset = good;
  // The first page's offset starts at byte 4, low byte first. Setting three of its bytes puts it
  // far behind the end of the file.
  badOffset[4] = 0xFF, badOffset[5] = 0xFF, badOffset[6] = 0xFF;
  auto intoTable = good;
  // Offset 8 lies within the table itself, where no page can start.
  intoTable[4] = 8, intoTable[5] = 0;
  // One offset, then the file ends before the zero that would close the table.
  const std::vector<uint8_t> noEnd = {0xB1, 0x68, 0xDE, 0x3A, 9, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Status status;
  } cases[] = {
      {"empty", {}, Status::Truncated},
      {"magic only", {0xB1, 0x68, 0xDE, 0x3A}, Status::Truncated},
      {"a PCX", Ok(EncodePcx(Indexed(2, 2, 8, Colours(2)))), Status::NotPcx},
      {"offset beyond the end", badOffset, Status::Truncated},
      {"offset inside the table", intoTable, Status::BadHeader},
      {"table without end", noEnd, Status::Truncated},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fails(DcxPageCount(c.file)), c.status) << c.name;
    // Appending has to check the existing file first and report the same status as counting does.
    EXPECT_EQ(Fails(DcxAppend(c.file, good)), c.status) << c.name;
  }
}
