// Decoding checked against independent decoders on files they wrote, and
// against the expected pictures of hand-built files.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"
#include "pixio_targa.h"

using namespace orvo::test;
using namespace targa_test;

namespace {

// Loads Targa files through the library and compares the pictures with what other decoders make of
// the same files. A row gives a file stem, the decoders to ask and the difference they may show;
// the parameterized test decodes the file once as a DIB and measures the other results against
// that picture. Several plain tests below work the lower calls by hand: open, take a bitmap from
// GetTGADimensions, decode, close, then inspect the bitmap and delete it. The counting line
// routine shares one global with its test, which resets it before loading.
struct DecodeCase {
  const char* file;
  const char* decoders;  // "pillow magick netpbm", those that must agree
  bool expected;         // compare with FILE.pam too
  int tolerance;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the file stem for a
// failing row; without it the struct would be shown as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.file; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, MatchesIndependentDecoders) {
  const DecodeCase& c = GetParam();
  const std::string path = Fixtures().File(std::string(c.file) + ".tga");
  const Image ours = LoadThroughDib(path);
  ASSERT_FALSE(ours.empty()) << "error code " << GetTGAError();
  if (c.expected) {
    // The row's tolerance is left out of this comparison: true15 may differ from magick by up to
    // 8, but is compared with its .pam without that allowance.
    const Image expected = ReadNetpbm(Fixtures().File(std::string(c.file) + ".pam"));
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(SamePixels(expected, ours)) << "against the expected picture";
  }
  // Names are split at whitespace. An ASSERT that fails for one name returns from the test, so the
  // names after it and the bitmap comparison are not tried.
  std::istringstream names(c.decoders);
  for (std::string decoder; names >> decoder;) {
    std::string error;
    const Image theirs = DecodeWith(decoder, path, &error);
    ASSERT_FALSE(theirs.empty()) << error;
    // tgatoppm keeps 5-bit colour as it is stored: exact.
    EXPECT_TRUE(SamePixels(theirs, ours, decoder == "netpbm" ? 0 : c.tolerance)) << "against " << decoder;
  }
  // The bitmap road gives the same picture.
  EXPECT_TRUE(SamePixels(ours, LoadThroughBitmap(path)));
}

// 5-bit colour is widened by x8 here; Pillow and ImageMagick widen it by
// other rules.
constexpr int k5Bit = 8;

INSTANTIATE_TEST_SUITE_P(ToolFiles, Decode, ::testing::Values(
    DecodeCase{"pil_rgb", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_rgb_rle_top", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_rgba", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_rgba_rle", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_l", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_l_rle_top", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_la", "pillow", false, 0},
    DecodeCase{"pil_p", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_p_rle", "pillow magick netpbm", false, 0},
    DecodeCase{"pil_1", "pillow", false, 0},
    DecodeCase{"mk_rgb", "pillow magick netpbm", false, 0},
    DecodeCase{"mk_rgb_rle", "pillow magick netpbm", false, 0},
    DecodeCase{"mk_pal", "pillow magick netpbm", false, 0},
    DecodeCase{"mk_pal_rle", "pillow magick netpbm", false, 0},
    DecodeCase{"mk_grey", "pillow magick netpbm", false, 0},
    DecodeCase{"nb_rgb", "pillow magick netpbm", false, 0},
    DecodeCase{"nb_rgb_rle", "pillow magick netpbm", false, 0},
    DecodeCase{"nb_map", "pillow magick netpbm", false, 0},
    DecodeCase{"nb_map_rle", "pillow magick netpbm", false, 0},
    DecodeCase{"nb_mono", "pillow magick netpbm", false, 0},
    DecodeCase{"nb_mono_rle", "pillow magick netpbm", false, 0}));

// Files built byte by byte for what the tools never write. Their maps hold
// indices past the map (drawn black here): Pillow draws those from a grey
// ramp and ImageMagick refuses them, so tgatoppm judges the maps. Nothing in
// Debian reads pixels below 8 bits but Pillow's 1-bit grey, so those are
// held to their expected pictures alone.
INSTANTIATE_TEST_SUITE_P(HandBuilt, Decode, ::testing::Values(
    DecodeCase{"true15", "netpbm magick", true, k5Bit},
    DecodeCase{"true16_rle", "netpbm pillow magick", true, k5Bit},
    DecodeCase{"map24_first10", "netpbm", true, 0},
    DecodeCase{"map24_first10_rle", "netpbm", true, 0},
    DecodeCase{"map16_first10", "netpbm", true, k5Bit},
    DecodeCase{"map16_first10_rle", "netpbm", true, k5Bit},
    DecodeCase{"map15_first10", "netpbm", true, k5Bit},
    DecodeCase{"map15_first10_rle", "netpbm", true, k5Bit},
    DecodeCase{"map32_first10", "netpbm", true, 0},
    DecodeCase{"map32_first10_rle", "netpbm", true, 0},
    DecodeCase{"map_index16", "netpbm", true, 0},
    DecodeCase{"map2bit", "", true, 0},
    DecodeCase{"map2bit_rle", "", true, 0},
    DecodeCase{"map4bit", "", true, 0},
    DecodeCase{"map4bit_rle", "", true, 0},
    DecodeCase{"grey1", "pillow", true, 0},
    DecodeCase{"grey1_rle", "", true, 0},
    DecodeCase{"grey2", "", true, 0},
    DecodeCase{"grey2_rle", "", true, 0},
    DecodeCase{"grey3", "", true, 0},
    DecodeCase{"grey3_rle", "", true, 0},
    DecodeCase{"grey4", "", true, 0},
    DecodeCase{"grey4_rle", "", true, 0},
    DecodeCase{"grey5", "", true, 0},
    DecodeCase{"grey5_rle", "", true, 0},
    DecodeCase{"rtl_bottom", "pillow magick", true, 0},
    DecodeCase{"rtl_top_rle", "pillow magick", true, 0},
    DecodeCase{"rle_across_lines", "netpbm magick", true, 0},
    DecodeCase{"rle_packets_across_big", "netpbm", true, 0}));

// A DIB stores indexed pixels at 1, 4 or 8 bits, so depths in between move up while the table
// keeps its own length: grey3 becomes 4 bits with 2^3 = 8 colours, grey5 becomes 8 bits with 2^5 =
// 32. The row map_index16 goes the other way, to 24 bits and no table.
TEST(DecodeDib, GreyAndMappedImagesKeepTheirDepthAndTable) {
  struct Case {
    const char* file;
    int bitCount;
    DWORD colours;
  } cases[] = {{"grey1", 1, 2}, {"grey3", 4, 8}, {"grey5", 8, 32}, {"pil_la", 8, 256},
               {"map2bit", 4, 5}, {"map24_first10", 8, 17}, {"pil_p", 8, 256}, {"map_index16", 24, 0},
               {"pil_rgba", 24, 0}};
  for (const Case& c : cases) {
    // The string from File() is a temporary that lives until this full expression ends, long
    // enough for the call; storing its c_str() first would leave a dangling pointer.
    HGLOBAL dib = LoadTGAIntoDIB(Fixtures().File(std::string(c.file) + ".tga").c_str(), FALSE);
    ASSERT_TRUE(dib) << c.file;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(h->biBitCount, c.bitCount) << c.file;
    EXPECT_EQ(h->biClrUsed, c.colours) << c.file;
    // The 24-bit rows have 0 colours, and c.colours - 1 on an unsigned DWORD would wrap to
    // 4294967295, so the table is read for indexed images alone.
    if (c.bitCount <= 8) {
      // The last table entry of a grey image is white, the first black.
      const auto* table = reinterpret_cast<const RGBQUAD*>(h + 1);
      // With start position 0, rfind can match at the front alone, which makes this a prefix test.
      // The other rows carry no promise about their first and last colours.
      if (std::string(c.file).rfind("grey", 0) == 0) {
        EXPECT_EQ(table[0].rgbRed, 0) << c.file;
        EXPECT_EQ(table[c.colours - 1].rgbRed, 255) << c.file;
      }
    }
    GlobalUnlock(dib);
    GlobalFree(dib);
  }
}

// A line routine that stops at the fourth line.
BOOL CALLBACK StopAtThree(LPBYTE, DWORD line, LPVOID) { return line != 3; }

TEST(DecodeLines, ALineRoutineThatSaysStopEndsTheDecodeWithFalse) {
  HGLOBAL tga = OpenTGAFile(Fixtures().File("pil_rgb.tga").c_str(), 0);
  ASSERT_TRUE(tga);
  HBITMAP bitmap = GetTGADimensions(tga, FALSE);
  ASSERT_TRUE(bitmap);
  EXPECT_FALSE(DecodeTGAImage(tga, StopAtThree));
  // The same handle is decoded a second time to show that a stopped decode leaves it usable: the
  // refusal came from the line routine and is not remembered as an error.
  EXPECT_TRUE(DecodeTGAImage(tga, FlushTGALine));
  EXPECT_TRUE(CloseTGAFile(tga));
  DeleteObject(bitmap);
}

TEST(DecodeLines, WithoutALineRoutineEveryBandOfLinesLandsInItsPlace) {
  for (const char* name : {"pil_big.tga", "pil_big_top.tga"}) {
    const std::string path = Fixtures().File(name);
    HGLOBAL tga = OpenTGAFile(path.c_str(), 0);
    ASSERT_TRUE(tga) << name;
    HBITMAP bitmap = GetTGADimensions(tga, FALSE);
    ASSERT_TRUE(bitmap);
    // With no line routine to place the lines, the decoder itself has to fill the bitmap that
    // GetTGADimensions returned.
    EXPECT_TRUE(DecodeTGAImage(tga, nullptr)) << GetTGAError();
    // The file is closed before the pixels are compared, so the bitmap has to hold its own picture
    // independently of the handle.
    EXPECT_TRUE(CloseTGAFile(tga));
    EXPECT_TRUE(SamePixels(DecodeWith("pillow", path), ImageFromBitmap(bitmap))) << name;
    DeleteObject(bitmap);
  }
}

// A line routine is a plain function pointer and cannot capture a local, so the count lives here.
// It must be set to 0 before a load, or an earlier count would be added in.
int linesSeen;

// The return value doubles as a check on the third argument: a pointer to something other than a
// BITMAPINFOHEADER gives FALSE, the answer that stops a decode, and the count would then fall
// short of the picture's 23 lines.
BOOL WINAPI CountLine(LPBYTE, DWORD, LPVOID header) {
  ++linesSeen;
  return static_cast<BITMAPINFOHEADER*>(header)->biSize == sizeof(BITMAPINFOHEADER);
}

TEST(DecodeLines, TheDibLoaderHandsEveryLineToItsRoutine) {
  linesSeen = 0;
  HGLOBAL dib = LoadTGAFileIntoDIB(Fixtures().File("mk_rgb_rle.tga").c_str(), FALSE, CountLine);
  ASSERT_TRUE(dib);
  EXPECT_EQ(linesSeen, 23);
  GlobalFree(dib);
}

TEST(DecodePalette, ColourMapsBecomeTablesAndPalettes) {
  HGLOBAL tga = OpenTGAFile(Fixtures().File("map16_first10.tga").c_str(), 0);
  ASSERT_TRUE(tga);
  RGBQUAD quads[32] = {};
  // The map starts at index 10, so 12 entries are ten black ones below it and the map's first two
  // colours. The array was zeroed beforehand, which is what lets entry 12 reveal a write past the
  // count.
  ASSERT_TRUE(CopyTGAClrMapIntoRGBQuad(tga, quads, 12));
  EXPECT_EQ(quads[0].rgbRed, 0);     // below the first index: black
  EXPECT_EQ(quads[10].rgbRed, 0);    // colour 0 of the map, red 0 -> 0
  // A red of 40 is stored in 5 bits as 40 / 8 = 5 and widened again as 5 * 8 = 40.
  EXPECT_EQ(quads[11].rgbRed, 40 / 8 * 8);
  EXPECT_EQ(quads[12].rgbRed, 0) << "never more than count entries";
  HPALETTE palette = CopyTGAClrMapIntoPalette(tga);
  ASSERT_TRUE(palette);
  // A null buffer makes GetPaletteEntries return the palette's size. It counts the ten places
  // below the first index too: 10 + 7 colours = 17.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 17u);
  DeleteObject(palette);
  EXPECT_TRUE(CloseTGAFile(tga));

  tga = OpenTGAFile(Fixtures().File("pil_rgb.tga").c_str(), 0);
  ASSERT_TRUE(tga);
  // A true-colour file has no map to copy, so this call fails with an error code, while the
  // palette call below falls back to a fixed palette for the same file.
  EXPECT_FALSE(CopyTGAClrMapIntoRGBQuad(tga, quads, 4));
  EXPECT_EQ(GetTGAError(), 25u);
  palette = CopyTGAClrMapIntoPalette(tga);  // the 3-3-2 palette
  ASSERT_TRUE(palette);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, e), 256u);
  // Index 0xFF is red 7, green 7, blue 3. Red is scaled by 36 and ends at 252, not 255, whereas
  // the top blue level reaches 255 exactly.
  EXPECT_EQ(e[0xFF].peRed, 7 * 36);
  EXPECT_EQ(e[0xFF].peBlue, 255);
  DeleteObject(palette);
  EXPECT_TRUE(CloseTGAFile(tga));
}

}  // namespace
