// Encoding: every depth, plain and run-length coded, read back by the
// independent decoders; the run-length packets byte for byte; saving never
// harms an existing file when it fails.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"
#include "pixio_targa.h"
#include "responder.h"

using namespace orvo::test;
using namespace targa_test;

namespace {

struct EncodeCase {
  int bitCount;      // of the bitmap saved
  int colours;       // of the pattern (0: true colour)
  BOOL compress;
  BYTE imageType;    // expected in the file
  BYTE depth;
  const char* decoders;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.bitCount << " bits, compress " << c.compress; }

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, WrittenFilesReadBackTheSameEverywhere) {
  const EncodeCase& c = GetParam();
  ScratchDir dir;
  const Image picture = Pattern(45, 17, c.colours);
  HBITMAP bitmap = MakeBitmap(picture, c.bitCount);
  ASSERT_TRUE(bitmap);
  const std::string path = dir.File("out.tga");
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, c.compress, FALSE)) << GetTGAError();
  DeleteObject(bitmap);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(bytes[0], 0) << "no identification field";
  EXPECT_EQ(bytes[2], c.imageType);
  EXPECT_EQ(bytes[16], c.depth);
  EXPECT_EQ(bytes[17], 0) << "descriptor";
  EXPECT_EQ(bytes[1], c.imageType & 1 ? 1 : 0) << "colour-map type";
  EXPECT_TRUE(SamePixels(picture, LoadThroughDib(path))) << "read back by this library";
  std::istringstream names(c.decoders);
  for (std::string decoder; names >> decoder;) {
    std::string error;
    const Image theirs = DecodeWith(decoder, path, &error);
    ASSERT_FALSE(theirs.empty()) << decoder << ": " << error;
    EXPECT_TRUE(SamePixels(picture, theirs)) << "read back by " << decoder;
  }
}

// No Debian decoder reads colour-mapped pixels below 8 bits (Pillow takes
// only 8, ImageMagick 6 and tgatoppm refuse them): those files are read
// back here and by their bytes in EncodeBytes.
INSTANTIATE_TEST_SUITE_P(Depths, Encode, ::testing::Values(
    EncodeCase{1, 2, FALSE, 1, 1, ""},
    EncodeCase{1, 2, TRUE, 9, 1, ""},
    EncodeCase{4, 12, FALSE, 1, 4, ""},
    EncodeCase{4, 12, TRUE, 9, 4, ""},
    EncodeCase{8, 200, FALSE, 1, 8, "pillow magick netpbm"},
    EncodeCase{8, 200, TRUE, 9, 8, "pillow magick netpbm"},
    EncodeCase{24, 0, FALSE, 2, 24, "pillow magick netpbm"},
    EncodeCase{24, 0, TRUE, 10, 24, "pillow magick netpbm"},
    EncodeCase{32, 0, FALSE, 2, 24, "pillow magick netpbm"},
    EncodeCase{32, 0, TRUE, 10, 24, "pillow magick netpbm"}));

// Packed DIBs of every depth, both row orders, saved and read back.
HGLOBAL PackedDib(const Image& picture, int bitCount, bool topDown) {
  const int stride = (bitCount * picture.width + 31) / 32 * 4;
  const DWORD colours = bitCount <= 8 ? 1u << bitCount : 0;
  HGLOBAL dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + 4 * colours + size_t(stride) * picture.height);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
  *h = {sizeof *h, picture.width, topDown ? -picture.height : picture.height, 1, WORD(bitCount), BI_RGB, 0, 0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(h + 1);
  uint8_t* bits = reinterpret_cast<uint8_t*>(table + colours);
  int used = 0;
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = bits + size_t(topDown ? y : picture.height - 1 - y) * stride;
    for (int x = 0; x < picture.width; ++x) {
      const Rgba& p = picture.at(x, y);
      switch (bitCount) {
        case 16: {
          const unsigned w = (p.r >> 3) << 10 | (p.g >> 3) << 5 | p.b >> 3;
          row[2 * x] = uint8_t(w), row[2 * x + 1] = uint8_t(w >> 8);
          break;
        }
        case 32: row[4 * x] = p.b, row[4 * x + 1] = p.g, row[4 * x + 2] = p.r; break;
        case 24: row[3 * x] = p.b, row[3 * x + 1] = p.g, row[3 * x + 2] = p.r; break;
        default: {
          int i = 0;
          while (i < used && !(table[i].rgbRed == p.r && table[i].rgbGreen == p.g && table[i].rgbBlue == p.b)) ++i;
          if (i == used) table[used++] = RGBQUAD{p.b, p.g, p.r, 0};
          row[x * bitCount / 8] |= uint8_t(i << (8 - bitCount - x * bitCount % 8));
        }
      }
    }
  }
  GlobalUnlock(dib);
  return dib;
}

TEST(EncodeDib, PackedDibsOfEveryDepthAndRowOrderSave) {
  struct Case {
    int bitCount, colours;
    bool topDown;
    int tolerance;
  } cases[] = {{1, 2, false, 0}, {4, 16, true, 0}, {8, 100, false, 0}, {8, 100, true, 0},
               {16, 0, false, 8}, {24, 0, true, 0}, {32, 0, false, 0}};
  for (const Case& c : cases) {
    for (BOOL compress : {FALSE, TRUE}) {
      SCOPED_TRACE(::testing::Message() << c.bitCount << " bits, top-down " << c.topDown << ", compress " << compress);
      ScratchDir dir;
      const Image picture = Pattern(31, 9, c.colours);
      HGLOBAL dib = PackedDib(picture, c.bitCount, c.topDown);
      const std::string path = dir.File("dib.tga");
      ASSERT_TRUE(SaveDIBInTGAFormat(path.c_str(), dib, compress, FALSE)) << GetTGAError();
      GlobalFree(dib);
      EXPECT_TRUE(SamePixels(picture, LoadThroughDib(path), c.tolerance));
      if (c.bitCount >= 8) {
        EXPECT_TRUE(SamePixels(picture, DecodeWith("pillow", path), c.tolerance));
      }
    }
  }
}

// The image data of a saved one-line 8-bit image.
std::vector<uint8_t> CodedLine(const std::vector<int>& indices) {
  Image line(int(indices.size()), 1);
  for (size_t i = 0; i < indices.size(); ++i) line.at(int(i), 0) = Rgba{uint8_t(indices[i]), 0, 0, 255};
  // Index i of the bitmap's table is the colour (i, 0, 0): build the table so.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{{sizeof(BITMAPINFOHEADER), line.width, 1, 1, 8, BI_RGB, 0, 0, 0, 256, 0}, {}};
  for (int i = 0; i < 256; ++i) info.colors[i] = RGBQUAD{0, 0, BYTE(i), 0};
  void* bits;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  for (size_t i = 0; i < indices.size(); ++i) static_cast<uint8_t*>(bits)[i] = uint8_t(indices[i]);
  ScratchDir dir;
  const std::string path = dir.File("line.tga");
  EXPECT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, FALSE));
  DeleteObject(bitmap);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::vector<uint8_t>(bytes.begin() + 18 + 256 * 3, bytes.end());
}

TEST(EncodeRunLength, PacketsAreWrittenByteForByte) {
  EXPECT_EQ(CodedLine({1, 2, 3, 3, 3, 4}), (std::vector<uint8_t>{0x01, 1, 2, 0x82, 3, 0x00, 4}));
  EXPECT_EQ(CodedLine({7}), (std::vector<uint8_t>{0x00, 7}));
  std::vector<int> many(300, 9);
  EXPECT_EQ(CodedLine(many), (std::vector<uint8_t>{0xFF, 9, 0xFF, 9, 0xAB, 9}));
}

TEST(EncodeSafety, AFailedSaveLeavesTheExistingFileAlone) {
  ScratchDir dir;
  const std::string path = dir.File("keep.tga");
  WriteBytes(path, {'o', 'l', 'd'});
  ModalResponder responder(IDOK);
  // A bitmap handle that is not one: the save fails after the file object was made.
  EXPECT_FALSE(SaveBitmapInTGAFormat(path.c_str(), reinterpret_cast<HBITMAP>(0x1234), nullptr, TRUE, FALSE));
  EXPECT_EQ(GetTGAError(), 23u);
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "TGA error");
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Nothing else was left in the folder.
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(dir.File("*").c_str(), &found);
  int files = 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  EXPECT_EQ(files, 1);
}

TEST(EncodeSafety, ACancelledSaveDialogLeavesTheFileAloneAndSaysNoError) {
  ScratchDir dir;
  const std::string path = dir.File("keep.tga");
  WriteBytes(path, {'o', 'l', 'd'});
  HBITMAP bitmap = MakeBitmap(Pattern(8, 8), 24);
  ModalResponder responder(IDCANCEL);
  responder.Press(IDCANCEL);  // the save dialog
  responder.Press(IDOK);      // the error box
  EXPECT_FALSE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, 0x100));
  DeleteObject(bitmap);
  ASSERT_EQ(responder.Seen().size(), 2u);
  EXPECT_NE(responder.Seen()[1].text.find("No error detected"), std::string::npos);
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST(EncodeSafety, ASuccessfulSaveReplacesTheFile) {
  ScratchDir dir;
  const std::string path = dir.File("replace.tga");
  WriteBytes(path, std::vector<uint8_t>(5000, 0xEE));
  HBITMAP bitmap = MakeBitmap(Pattern(10, 4), 24);
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, FALSE, FALSE));
  DeleteObject(bitmap);
  EXPECT_EQ(ReadBytes(path).size(), 18u + 10 * 4 * 3);
}

TEST(EncodeClipboard, ClipboardRoundTrip) {
  ClipboardLock lock;
  ScratchDir dir;
  const std::string path = dir.File("clip.tga");
  ASSERT_TRUE(LoadTGAFileIntoClipboard(Fixtures().File("pil_rgb.tga").c_str(), FALSE));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(SaveTGAFileFromClipboard(path.c_str(), TRUE, FALSE));
  EXPECT_TRUE(SamePixels(LoadThroughDib(Fixtures().File("pil_rgb.tga")), LoadThroughDib(path)));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  ModalResponder responder(IDOK);
  EXPECT_FALSE(SaveTGAFileFromClipboard(path.c_str(), TRUE, FALSE));
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "TGA error");
  EXPECT_NE(responder.Seen()[0].text.find("Saving has failed."), std::string::npos);
}

}  // namespace
