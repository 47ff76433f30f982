// Colour tables, the item bases and the unit's module routines.
#include <gtest/gtest.h>

#include "fixtures.h"

using namespace gif_test;

namespace {

// Copies from the start of the stream whatever its position is, so a test can look at the bytes
// right after writing.
std::vector<uint8_t> Bytes(TMemoryStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return std::vector<uint8_t>(p, p + s.Size());
}

// TColor keeps red in the lowest byte, the reverse of RGBQUAD: Rgb3(1, 2, 3) is 0x030201.
TColor Rgb3(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

}  // namespace

TEST(GifColorMap, GrowRoundsTheCapacity) {
  const std::pair<int, int> cases[] = {{5, 16}, {16, 16}, {17, 32}, {33, 64}, {250, 256}, {256, 256}};
  for (auto [n, capacity] : cases) {
    // Each case needs a fresh map because Grow never lowers a capacity, as the end of this test
    // shows.
    TGIFColorMap map;
    map.Grow(n);
    EXPECT_EQ(map.Capacity(), capacity) << n;
  }
  TGIFColorMap map;
  map.Grow(40);
  map.Grow(10);  // below the capacity: nothing
  EXPECT_EQ(map.Capacity(), 64);
}

TEST(GifColorMap, WrittenPaddedToAPowerOfTwo) {
  struct Case {
    // bits is the smallest b with 2^b >= count, but at least 1, and written is 2^bits entries: 5
    // colours need 3 bits, so 8 entries or 24 bytes.
    int count, bits, written;
  } cases[] = {{1, 1, 2}, {2, 1, 2}, {3, 2, 4}, {5, 3, 8}, {129, 8, 256}, {256, 8, 256}};
  for (const Case& c : cases) {
    TGIFColorMap map;
    // The red value differs each time, since Add would fold equal colours into one entry.
    for (int i = 0; i < c.count; ++i) map.Add(Rgb3(i, 1, 2));
    EXPECT_EQ(map.BitsPerPixel(), c.bits) << c.count;
    TMemoryStream s;
    map.SaveToStream(&s);
    std::vector<uint8_t> bytes = Bytes(s);
    ASSERT_EQ(bytes.size(), size_t(c.written) * 3) << c.count;
    // The red byte of the last real entry: for 129 colours it lies at offset 384 and holds 128.
    // The bytes behind the real entries must be zero.
    EXPECT_EQ(bytes[size_t(c.count - 1) * 3], uint8_t(c.count - 1));
    for (size_t i = size_t(c.count) * 3; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0);
  }
  // An empty table writes nothing at all and is not padded to two entries.
  TGIFColorMap empty;
  TMemoryStream s;
  empty.SaveToStream(&s);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(empty.BitsPerPixel(), 0);
}

TEST(GifColorMap, AddFindsExistingColoursAndRefusesA257th) {
  TGIFColorMap map;
  EXPECT_EQ(map.Add(clRed), 0);
  EXPECT_EQ(map.Add(clBlue), 1);
  EXPECT_EQ(map.Add(clRed), 0);
  EXPECT_EQ(map.Count(), 2);
  // These take indices 2 to 255. Green is 7 in all of them, so none matches red or blue.
  for (int i = 0; i < 254; ++i) map.Add(Rgb3(i, 7, 7));
  EXPECT_EQ(map.Count(), 256);
  try {
    map.Add(Rgb3(1, 2, 3));
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Color table overflow");
  }
  // The colour with i = 5 went to index 2 + 5 = 7. A full table refuses only colours it does not
  // hold yet.
  EXPECT_EQ(map.Add(Rgb3(5, 7, 7)), 7);  // present: still found
}

TEST(GifColorMap, IndexOfSearchesByTheSortFlag) {
  TGIFColorMap map;
  // Stored blue first, so entries 0 and 2 are both Rgb3(1, 2, 3). The import keeps duplicates,
  // which Add would not, and only a duplicate can show the direction of the search.
  const RGBQUAD quads[3] = {{3, 2, 1, 0}, {9, 9, 9, 0}, {3, 2, 1, 0}};
  map.ImportRGBQuads(quads, 3);
  EXPECT_EQ(map.Colors(0), Rgb3(1, 2, 3));
  EXPECT_EQ(map.IndexOf(Rgb3(1, 2, 3)), 2);  // unsorted: the last
  map.SetSorted(true);
  EXPECT_EQ(map.IndexOf(Rgb3(1, 2, 3)), 0);  // sorted by use: the first
  EXPECT_EQ(map.IndexOf(clWhite), -1);
}

TEST(GifColorMap, AColourOutsideTheTableWarnsThroughTheImage) {
  TGIFImage image;
  WarningLog log;
  log.Attach(&image);
  // The table has to come from the image's header, because its warnings reach the log through that
  // image.
  TGIFColorMap* map = image.Header()->ColorMap();
  map->Add(clLime);
  EXPECT_EQ(map->Colors(0), clLime);
  EXPECT_TRUE(log.entries.empty());
  // With one colour in the table, 5 is past the end and -1 before the start. Each gives black and
  // a warning of its own instead of an exception.
  EXPECT_EQ(map->Colors(5), clBlack);
  EXPECT_EQ(map->Colors(-1), clBlack);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0], "TGIFGlobalColorMap: Invalid color index");
}

TEST(GifColorMap, LoadReadsExactlyAndAssignCopies) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  TMemoryStream s;
  s.WriteBuffer(bytes, 9);
  s.SetPosition(0);
  TGIFColorMap map;
  map.LoadFromStream(&s, 3);
  EXPECT_EQ(map.Count(), 3);
  EXPECT_EQ(map.Colors(2), Rgb3(7, 8, 9));
  TGIFColorMap copy;
  copy.Assign(&map);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Capacity(), map.Capacity());
  EXPECT_EQ(copy.Colors(1), Rgb3(4, 5, 6));
  s.SetPosition(0);
  try {
    // Four entries need 12 bytes and the stream holds 9.
    map.LoadFromStream(&s, 4);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Premature end of data");
  }
  TStringList other;
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

TEST(GifColorMap, PaletteHandles) {
  TGIFColorMap map;
  EXPECT_EQ(map.CreatePaletteHandle(), nullptr);
  map.Add(Rgb3(10, 20, 30));
  map.Add(Rgb3(40, 50, 60));
  HPALETTE palette = map.CreatePaletteHandle();
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[2];
  EXPECT_EQ(GetPaletteEntries(palette, 0, 2, entries), 2u);
  EXPECT_EQ(entries[1].peRed, 40);
  EXPECT_EQ(entries[1].peBlue, 60);
  DeleteObject(palette);

  HPALETTE cube = CreateColorCubePalette();
  PALETTEENTRY all[256];
  // 216 is 6 x 6 x 6, though 256 entries are asked for.
  ASSERT_EQ(GetPaletteEntries(cube, 0, 256, all), 216u);
  // The index is 36 r + 6 g + b with levels in steps of 51: 2, 3, 4 gives entry 94, which is 102,
  // 153, 204.
  const PALETTEENTRY e = all[2 * 36 + 3 * 6 + 4];
  EXPECT_EQ(e.peRed, 102);
  EXPECT_EQ(e.peGreen, 153);
  EXPECT_EQ(e.peBlue, 204);
  HPALETTE copy = CopyPaletteHandle(cube);
  EXPECT_EQ(GetPaletteEntries(copy, 0, 256, all), 216u);
  DeleteObject(copy);
  DeleteObject(cube);
}

TEST(GifColorMap, SortByUseOrdersByTheFramesPixels) {
  TGIFImage image;
  auto* frame = new TGIFSubImage(&image);
  frame->SetWidth(4);
  frame->SetHeight(2);
  frame->AllocatePixels();
  const uint8_t pixels[8] = {2, 2, 2, 0, 0, 2, 3, 3};  // uses: 2 x4, 0 x2, 3 x2, 1 none
  std::copy(pixels, pixels + 8, frame->Data());
  auto* gce = new TGIFGraphicControlExtension(frame);
  frame->Extensions()->Add(gce);
  gce->SetTransparentFlag(true);
  TGIFColorMap* map = frame->ColorMap();
  for (TColor c : {clRed, clLime, clBlue, clWhite}) map->Add(c);
  // Index 0 is red at this point. The sort moves red, and the extension's index has to move with
  // it.
  gce->SetTransparentColorIndex(0);
  image.Add(frame);

  EXPECT_TRUE(map->SortByUse());
  EXPECT_TRUE(map->Sorted());
  EXPECT_EQ(map->Colors(0), clBlue);
  EXPECT_EQ(map->Count(), 3);  // the unused colour is dropped
  EXPECT_EQ(frame->Data()[0], 0);
  // Red and white are used twice each, so their order is left open and looked up.
  EXPECT_EQ(frame->Data()[3], map->IndexOf(clRed));
  EXPECT_EQ(frame->Data()[7], map->IndexOf(clWhite));
  EXPECT_EQ(gce->TransparentColorIndex(), map->IndexOf(clRed));

  TGIFColorMap single;
  single.Add(clRed);
  // One colour leaves nothing to sort: the call returns false and the flag stays clear.
  EXPECT_FALSE(single.SortByUse(frame, true));
  EXPECT_FALSE(single.Sorted());
}

TEST(GifModuleRoutines, SubBlocksThroughStreams) {
  TStringList lines;
  // An empty line must write nothing, because a length byte of 0 would end the sub-blocks.
  lines.Add("");
  lines.Add(std::string(256, 'x'));
  TMemoryStream s;
  WriteSubBlocks(&s, &lines);
  const std::vector<uint8_t> bytes = Bytes(s);
  // A length and 255 bytes, a length and 1 byte, then the terminator. The second length is
  // therefore at 256.
  ASSERT_EQ(bytes.size(), 1u + 255 + 1 + 1 + 1);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[256], 1);
  EXPECT_EQ(bytes.back(), 0);
  s.SetPosition(0);
  TStringList back;
  ReadSubBlocks(&s, &back);
  // Reading gives one line per sub-block and does not join the pieces again.
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1], "x");

  TMemoryStream cut;
  // The length byte promises 10 bytes and only 2 follow.
  const uint8_t short_block[] = {10, 'a', 'b'};
  cut.WriteBuffer(short_block, 3);
  cut.SetPosition(0);
  EXPECT_THROW(ReadSubBlocks(&cut, &back), GIFException);
  cut.SetPosition(3);
  EXPECT_EQ(ReadByte(&cut), 0);  // at the end
}

TEST(GifModuleRoutines, ExactReadsAndGdiHandles) {
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  s.SetPosition(0);
  char buffer[4];
  EXPECT_THROW(ReadExact(&s, buffer, 3), GIFException);
  s.SetPosition(0);
  EXPECT_NO_THROW(ReadExact(&s, buffer, 2));

  // The text depends on the thread's last error: 0 gives the fixed text, a real code gives
  // another. The second is checked only loosely, as Windows words it in its own language.
  SetLastError(0);
  try {
    CheckGDIHandle(HBITMAP(nullptr));
    FAIL() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Out of system resources");
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  try {
    CheckGDIHandle(HPEN(nullptr));
    FAIL() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_STRNE(e.what(), "");
    EXPECT_STRNE(e.what(), "Out of system resources");
  }
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_EQ(CheckGDIHandle(pen), pen);
  DeleteObject(pen);
}

TEST(GifModuleRoutines, TheTextsComeFromTheProgramsStringTable) {
  char buffer[256];
  for (int id = GIF_STRINGS_BASE; id < GIF_STRINGS_BASE + GIF_STRINGS_COUNT; ++id) {
    // LoadStringA returns 0 for an id without a string, so a gap in the table stops the test and
    // names the id.
    const int n = LoadStringA(GetModuleHandleA(nullptr), UINT(id), buffer, sizeof buffer);
    ASSERT_GT(n, 0) << id;
    EXPECT_EQ(GIFText(id), std::string(buffer, size_t(n)));
  }
  EXPECT_EQ(GIFText(sgifInvalidSignature), "Invalid GIF signature");
  EXPECT_EQ(GIFText(sgifExtensionLabelMismatch), "Internal error: Extension Instance does not match Extension Label");
  EXPECT_EQ(ScanlineBytes(3, 8, 32), 4);
  EXPECT_EQ(BitsForColors(129), 8);
}

TEST(GifColorMap, SortingWithoutAFrameMovesNothingAndTouchesNoPixels) {
  // Every colour unused: ties keep their order, and there are no pixels to remap.
  TGIFColorMap map;
  for (int i = 0; i < 256; ++i) map.Add(Rgb3(i, 255 - i, i / 2));
  // Sorting works on the table in place, so its bytes are copied first.
  const std::vector<uint8_t> before(map.Data(), map.Data() + 256 * 3);
  EXPECT_TRUE(map.SortByUse(nullptr, false));
  EXPECT_EQ(map.Count(), 256);
  EXPECT_EQ(std::vector<uint8_t>(map.Data(), map.Data() + 256 * 3), before);
}
