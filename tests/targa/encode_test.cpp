// Encoding: every depth, plain and run-length coded, read back by the
// independent decoders; the run-length packets byte for byte; saving never
// harms an existing file when it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"
#include "pixio_targa.h"
#include "responder.h"
#include "tga_lines.h"
#include "tga_object.h"
#include "tga_records.h"

using namespace orvo::test;
using namespace targa_test;

namespace {

// The files (not folders) in a scratch folder.
int FilesIn(const ScratchDir& dir) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(dir.File("*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int files = 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return files;
}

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
  EXPECT_NE(std::memcmp(bytes.data() + bytes.size() - 18, "TRUEVISION-XFILE.", 18), 0) << "a version 1 file";
  EXPECT_TRUE(SamePixels(picture, LoadThroughDib(path))) << "read back by this library";
  std::istringstream names(c.decoders);
  for (std::string decoder; names >> decoder;) {
    std::string error;
    const Image theirs = DecodeWith(decoder, path, &error);
    ASSERT_FALSE(theirs.empty()) << decoder << ": " << error;
    EXPECT_TRUE(SamePixels(picture, theirs)) << "read back by " << decoder;
  }
}

// Pictures of 1 and 4 bits are written with an index a byte, which every
// reader takes (none in Debian reads narrower colour-mapped pixels).
INSTANTIATE_TEST_SUITE_P(Depths, Encode, ::testing::Values(
    EncodeCase{1, 2, FALSE, 1, 8, "pillow magick netpbm"},
    EncodeCase{1, 2, TRUE, 9, 8, "pillow magick netpbm"},
    EncodeCase{4, 12, FALSE, 1, 8, "pillow magick netpbm"},
    EncodeCase{4, 12, TRUE, 9, 8, "pillow magick netpbm"},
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

// The picture's rows bottom-up, red first or blue first in each pixel.
void PutRows(const Image& picture, uint8_t* bits, size_t stride, int bytes, bool redFirst) {
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const Rgba& p = picture.at(x, picture.height - 1 - y);
      uint8_t* q = bits + y * stride + bytes * x;
      q[0] = redFirst ? p.r : p.b, q[1] = p.g, q[2] = redFirst ? p.b : p.r;
    }
}

// Packed DIBs as the clipboard's CF_DIBV5 and other writers make them: a
// version 5 header holding its own bit-field masks, and a 24-bit DIB with an
// (optional) colour table before its bits.
TEST(EncodeDib, VersionFiveHeadersAndColourTablesOfTrueColour) {
  const Image picture = Pattern(13, 5);
  ScratchDir dir;
  const std::string path = dir.File("v5.tga");
  // 32 bits, red in the low byte and blue in the third: the masks say so.
  const size_t stride32 = 13 * 4;
  HGLOBAL v5 = GlobalAlloc(GHND, sizeof(BITMAPV5HEADER) + stride32 * 5);
  {
    auto* h = static_cast<BITMAPV5HEADER*>(GlobalLock(v5));
    h->bV5Size = sizeof *h, h->bV5Width = 13, h->bV5Height = 5, h->bV5Planes = 1, h->bV5BitCount = 32;
    h->bV5Compression = BI_BITFIELDS;
    h->bV5RedMask = 0x000000FF, h->bV5GreenMask = 0x0000FF00, h->bV5BlueMask = 0x00FF0000;
    h->bV5CSType = 0x73524742;  // "sRGB"
    PutRows(picture, reinterpret_cast<uint8_t*>(h + 1), stride32, 4, true);
    GlobalUnlock(v5);
  }
  ASSERT_TRUE(SaveDIBInTGAFormat(path.c_str(), v5, TRUE, FALSE)) << GetTGAError();
  GlobalFree(v5);
  EXPECT_TRUE(SamePixels(picture, DecodeWith("pillow", path))) << "version 5 header";

  // 24 bits after a table of 16 colours that nothing indexes.
  const size_t stride24 = (13 * 3 + 3) / 4 * 4;
  HGLOBAL table = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + 16 * 4 + stride24 * 5);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(table));
    *h = {sizeof *h, 13, 5, 1, 24, BI_RGB, 0, 0, 0, 16, 0};
    auto* colours = reinterpret_cast<uint8_t*>(h + 1);
    std::memset(colours, 0x5A, 16 * 4);
    PutRows(picture, colours + 16 * 4, stride24, 3, false);
    GlobalUnlock(table);
  }
  ASSERT_TRUE(SaveDIBInTGAFormat(path.c_str(), table, FALSE, FALSE)) << GetTGAError();
  GlobalFree(table);
  EXPECT_TRUE(SamePixels(picture, DecodeWith("pillow", path))) << "24 bits with a colour table";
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
  const size_t map = size_t(Le16(bytes, 5)) * 3;  // as long as the colours the line uses
  return std::vector<uint8_t>(bytes.begin() + 18 + map, bytes.end());
}

TEST(EncodeRunLength, PacketsAreWrittenByteForByte) {
  EXPECT_EQ(CodedLine({1, 2, 3, 3, 3, 4}), (std::vector<uint8_t>{0x01, 1, 2, 0x82, 3, 0x00, 4}));
  EXPECT_EQ(CodedLine({7}), (std::vector<uint8_t>{0x00, 7}));
  std::vector<int> many(300, 9);
  EXPECT_EQ(CodedLine(many), (std::vector<uint8_t>{0xFF, 9, 0xFF, 9, 0xAB, 9}));
  // 128 different pixels, then five equal ones / two equal ones and another.
  std::vector<int> raw128;
  std::vector<uint8_t> raw128Bytes{0x7F};
  for (int i = 0; i < 128; ++i) raw128.push_back(i), raw128Bytes.push_back(uint8_t(i));
  std::vector<int> line = raw128;
  line.insert(line.end(), 5, 200);
  std::vector<uint8_t> expected = raw128Bytes;
  expected.insert(expected.end(), {0x84, 200});
  EXPECT_EQ(CodedLine(line), expected);
  line = raw128;
  line.insert(line.end(), {200, 200, 201});
  expected = raw128Bytes;
  expected.insert(expected.end(), {0x02, 200, 200, 201});
  EXPECT_EQ(CodedLine(line), expected);
}

// Colour-mapped files by their bytes: an index a byte at every depth, and
// the map as long as the picture's colour table.
TEST(EncodeBytes, IndicesAreBytesAndTheMapHoldsThePalettesEntries) {
  const Image two = [] {
    Image image(10, 1);
    for (int x = 0; x < 10; ++x) image.at(x, 0) = x % 3 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    return image;
  }();
  ScratchDir dir;
  const std::string path = dir.File("one.tga");
  HBITMAP bitmap = MakeBitmap(two, 1);  // table: black (first pixel), white
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, FALSE, FALSE));
  DeleteObject(bitmap);
  std::vector<uint8_t> b = ReadBytes(path);
  ASSERT_EQ(b.size(), 18u + 6 + 10);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(Le16(b, 5), 2) << "map length";
  EXPECT_EQ(b[7], 24);
  EXPECT_EQ(b[16], 8);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 18, b.begin() + 24), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 24, b.end()), (std::vector<uint8_t>{0, 1, 1, 0, 1, 1, 0, 1, 1, 0}));

  // A 4-bit section whose table has 3 colours: 3 map entries, and the line
  // 1 1 2 codes as a run (0x81 1) and a raw pixel (0x00 2).
  Image three(3, 1);
  three.at(0, 0) = three.at(1, 0) = Rgba{9, 9, 9, 255};
  three.at(2, 0) = Rgba{7, 7, 7, 255};
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[16];
  } info{{sizeof(BITMAPINFOHEADER), 3, 1, 1, 4, BI_RGB, 0, 0, 0, 3, 0}, {}};
  info.colors[1] = RGBQUAD{9, 9, 9, 0};
  info.colors[2] = RGBQUAD{7, 7, 7, 0};
  void* bits;
  bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  static_cast<uint8_t*>(bits)[0] = 0x11;
  static_cast<uint8_t*>(bits)[1] = 0x20;
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, FALSE));
  DeleteObject(bitmap);
  b = ReadBytes(path);
  ASSERT_EQ(b.size(), 18u + 3 * 3 + 4);
  EXPECT_EQ(b[2], 9);
  EXPECT_EQ(Le16(b, 5), 3) << "map length";
  EXPECT_EQ(b[16], 8);
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{0x81, 1, 0x00, 2}));
  EXPECT_TRUE(SamePixels(three, LoadThroughDib(path)));

  // An 8-bit picture of 16 colours: a map of 16 entries, not 256.
  const Image sixteen = Pattern(48, 6, 16);
  bitmap = MakeBitmap(sixteen, 8);
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, FALSE));
  DeleteObject(bitmap);
  EXPECT_EQ(Le16(ReadBytes(path), 5), 16) << "map length";
  EXPECT_TRUE(SamePixels(sixteen, DecodeWith("pillow", path)));
}

// Version 2 files with every optional part, made through the file object:
// the pixels read back by the independent decoders, and each part of the
// tail read again at the offset the file gives for it.
struct Version2Case {
  int bitCount, colours;
  BOOL compress;
  const char* decoders;
};

void PrintTo(const Version2Case& c, std::ostream* os) { *os << c.bitCount << " bits, compress " << c.compress; }

class EncodeVersion2 : public ::testing::TestWithParam<Version2Case> {};

TEST_P(EncodeVersion2, EveryPartReadsBackAtItsOffset) {
  namespace tga = orvo::targa;
  const Version2Case& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("v2.tga");
  const Image picture = Pattern(45, 17, c.colours);
  HBITMAP bitmap = MakeBitmap(picture, c.bitCount);
  ASSERT_TRUE(bitmap);
  HGLOBAL object = OpenTGAFile(path.c_str(), TGA_MODE_CREATE);
  ASSERT_TRUE(object);
  ASSERT_TRUE(PutTGADimensions(bitmap, nullptr, object)) << GetTGAError();
  ASSERT_TRUE(CreateTGAExtStruct(object));
  std::vector<uint8_t> correction(2048);
  for (size_t i = 0; i < correction.size(); ++i) correction[i] = uint8_t(i * 13);
  {
    tga::Locked<tga::TGAOriginalFile> f(object);
    if (c.compress) f->imageType |= 8;
    std::strcpy(f->id, "orvo");
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    std::strcpy(e->ext.author, "Ann");
    std::strcpy(e->ext.comments[3], "last line");
    e->ext.stamp[2] = 2024;
    e->ext.versionLetter = 'q';
    e->scanLineFlag = TRUE;
    e->stampFlag = TRUE;
    e->colorCorrectionFlag = TRUE;
    e->colorCorrection = GlobalAlloc(GHND, 2048);
    std::memcpy(tga::Locked<uint8_t>(e->colorCorrection).get(), correction.data(), 2048);
    // One developer field, held as offsets count in memory: from the end of
    // the directory's entries, so that its data right after them is at 2.
    e->devCount = 1;
    e->devDir = GlobalAlloc(GHND, 12);
    const uint8_t entry[10] = {7, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    std::memcpy(tga::Locked<uint8_t>(e->devDir).get(), entry, 10);
    e->devData = GlobalAlloc(GHND, 4);
    std::memcpy(tga::Locked<uint8_t>(e->devData).get(), "abcd", 4);
    e->devDataSize = 4;
  }
  ASSERT_TRUE(EncodeTGAImage(object, nullptr)) << GetTGAError();
  ASSERT_TRUE(CloseTGAFile(object)) << GetTGAError();
  DeleteObject(bitmap);

  const std::vector<uint8_t> b = ReadBytes(path);
  ASSERT_GT(b.size(), 18u + 26 + 495);
  const tga::Header h = tga::ParseHeader(b.data());
  EXPECT_EQ(h.idLength, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[18]), "orvo");
  EXPECT_EQ(std::memcmp(b.data() + b.size() - 18, "TRUEVISION-XFILE.", 18), 0);
  const uint32_t ext = Le32(b, b.size() - 26), dev = Le32(b, b.size() - 22);
  ASSERT_LE(uint64_t(ext) + 495, b.size());
  EXPECT_EQ(Le16(b, ext), 495);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 2]), "Ann");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 43 + 3 * 81]), "last line");
  EXPECT_EQ(Le16(b, ext + 371), 2024);
  EXPECT_EQ(b[ext + 469], 'q');
  // Developer area: its field where its directory says.
  ASSERT_NE(dev, 0u);
  EXPECT_EQ(Le16(b, dev), 1);
  EXPECT_EQ(Le16(b, dev + 2), 7);
  EXPECT_EQ(Le32(b, dev + 8), 4u);
  ASSERT_LE(Le32(b, dev + 4) + 4, b.size());
  EXPECT_EQ(std::memcmp(&b[Le32(b, dev + 4)], "abcd", 4), 0);
  // The parts follow the image data in their order, each inside the file.
  const uint32_t cc = Le32(b, ext + 482), stamp = Le32(b, ext + 486), scan = Le32(b, ext + 490);
  const uint64_t dataAt = tga::ImageDataOffset(h);
  EXPECT_LT(dataAt, dev);
  EXPECT_LT(dev, ext);
  EXPECT_LT(ext, scan);
  EXPECT_LT(scan, stamp);
  EXPECT_LT(stamp, cc);
  ASSERT_EQ(uint64_t(cc) + 2048 + 26, b.size());
  EXPECT_EQ(std::memcmp(&b[cc], correction.data(), 2048), 0);
  // The scan-line table finds every line: decoding line by line from its
  // entries gives the picture the plain decode gives.
  tga::DibPlan plan;
  ASSERT_EQ(tga::PlanDib(h, &b[18 + h.idLength], size_t(dataAt - 18 - h.idLength), plan), tga::kOk);
  const size_t stride = tga::DibStride(plan.bitCount, h.width);
  std::vector<uint8_t> whole(stride * h.height), byLine(stride * h.height);
  ASSERT_EQ(tga::DecodeImage(h, plan, &b[dataAt], size_t(dev - dataAt), nullptr, whole.data()), tga::kOk);
  std::vector<uint32_t> offsets;
  for (int n = 0; n < h.height; ++n) offsets.push_back(uint32_t(Le32(b, scan + 4 * n) - dataAt));
  EXPECT_EQ(offsets[0], 0u);
  ASSERT_EQ(tga::DecodeImage(h, plan, &b[dataAt], size_t(dev - dataAt), offsets.data(), byLine.data()), tga::kOk);
  EXPECT_EQ(byLine, whole);
  // The stamp of a picture this small is the picture, stored uncompressed.
  EXPECT_EQ(b[stamp], 45);
  EXPECT_EQ(b[stamp + 1], 17);
  tga::Header stampHeader = h;
  stampHeader.imageType &= ~8;
  std::vector<uint8_t> stampBits(stride * h.height);
  EXPECT_EQ(cc - (stamp + 2), tga::FileLineBytes(45, h.depth) * 17);
  ASSERT_EQ(tga::DecodeImage(stampHeader, plan, &b[stamp + 2], cc - (stamp + 2), nullptr, stampBits.data()), tga::kOk);
  EXPECT_EQ(stampBits, whole);

  EXPECT_TRUE(SamePixels(picture, LoadThroughDib(path)));
  std::istringstream names(c.decoders);
  for (std::string decoder; names >> decoder;) {
    std::string error;
    const Image theirs = DecodeWith(decoder, path, &error);
    ASSERT_FALSE(theirs.empty()) << decoder << ": " << error;
    EXPECT_TRUE(SamePixels(picture, theirs)) << "read back by " << decoder;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, EncodeVersion2, ::testing::Values(
    Version2Case{1, 2, FALSE, "pillow magick netpbm"},
    Version2Case{4, 12, TRUE, "pillow magick netpbm"},
    Version2Case{8, 200, FALSE, "pillow magick netpbm"},
    Version2Case{8, 200, TRUE, "pillow magick netpbm"},
    Version2Case{24, 0, FALSE, "pillow magick netpbm"},
    Version2Case{24, 0, TRUE, "pillow magick netpbm"}));

TEST(EncodeSafety, AFailedSaveLeavesTheExistingFileAlone) {
  ScratchDir dir;
  const std::string path = dir.File("keep.tga");
  WriteBytes(path, {'o', 'l', 'd'});
  ModalResponder responder(IDOK);
  // A bitmap handle that is not one: the save fails after the file object
  // was made, with its code and no box (the program shows what it wants).
  EXPECT_FALSE(SaveBitmapInTGAFormat(path.c_str(), reinterpret_cast<HBITMAP>(0x1234), nullptr, TRUE, FALSE));
  EXPECT_EQ(GetTGAError(), 23u);
  EXPECT_TRUE(responder.Seen().empty());
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Nothing else was left in the folder.
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(EncodeSafety, ACancelledSaveDialogLeavesTheFileAloneAndSaysNoError) {
  ScratchDir dir;
  const std::string path = dir.File("keep.tga");
  WriteBytes(path, {'o', 'l', 'd'});
  HBITMAP bitmap = MakeBitmap(Pattern(8, 8), 24);
  ModalResponder responder(IDCANCEL);
  responder.Press(IDCANCEL);  // the save dialog
  EXPECT_FALSE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, 0x100));
  DeleteObject(bitmap);
  EXPECT_EQ(responder.Seen().size(), 1u) << "the dialog, and no error box after it";
  EXPECT_EQ(GetTGAError(), 0u);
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

// The name a file lands under, as the folder lists it.
std::string ListedName(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(path.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return "";
  FindClose(find);
  return found.cFileName;
}

TEST(EncodeSafety, ASavedFileKeepsTheSpellingOfItsName) {
  ScratchDir dir;
  HBITMAP bitmap = MakeBitmap(Pattern(6, 4), 24);
  for (const char* name : {"lower_case.tga", "Mixed_Case.Tga"}) {
    ASSERT_TRUE(SaveBitmapInTGAFormat(dir.File(name).c_str(), bitmap, nullptr, TRUE, FALSE)) << GetTGAError();
    EXPECT_EQ(ListedName(dir.File(name)), name);
  }
  // Moved while it is written: the new name keeps its spelling too.
  HGLOBAL handle = OpenTGAFile(dir.File("first.tga").c_str(), TGA_MODE_CREATE);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(PutTGADimensions(bitmap, nullptr, handle));
  ASSERT_TRUE(RenameTGAFile(handle, dir.File("first.tga").c_str(), dir.File("second_name.tga").c_str()));
  ASSERT_TRUE(EncodeTGAImage(handle, nullptr));
  ASSERT_TRUE(CloseTGAFile(handle)) << GetTGAError();
  EXPECT_EQ(ListedName(dir.File("second_name.tga")), "second_name.tga");
  DeleteObject(bitmap);
}

TEST(EncodeSafety, AStampThatCannotBeMadeLeavesAFileWithoutIt) {
  namespace tga = orvo::targa;
  ScratchDir dir;
  const std::string path = dir.File("nostamp.tga");
  const Image picture = Pattern(30, 20);
  HBITMAP bitmap = MakeBitmap(picture, 24);
  HGLOBAL object = OpenTGAFile(path.c_str(), TGA_MODE_CREATE);
  ASSERT_TRUE(object);
  ASSERT_TRUE(PutTGADimensions(bitmap, nullptr, object));
  ASSERT_TRUE(CreateTGAExtStruct(object));
  {
    tga::Locked<tga::TGAOriginalFile> f(object);
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    e->stampFlag = TRUE;
  }
  ASSERT_TRUE(EncodeTGAImage(object, nullptr));
  DeleteObject(bitmap);  // the stamp's source is gone before the close
  EXPECT_TRUE(CloseTGAFile(object)) << "the picture is saved";
  EXPECT_EQ(GetTGAError(), 29u) << "and the missing stamp is told";
  const std::vector<uint8_t> b = ReadBytes(path);
  ASSERT_GT(b.size(), 26u + 495);
  const uint32_t ext = Le32(b, b.size() - 26);
  EXPECT_EQ(Le32(b, ext + 486), 0u) << "no stamp offset";
  EXPECT_TRUE(SamePixels(picture, DecodeWith("pillow", path)));
}

// Fills a line from the bitmap, and stops the encode at the fourth.
BOOL WINAPI FillAndStopAtThree(LPBYTE line, DWORD number, LPVOID context) {
  return FillTGALine(line, number, context) && number != 3;
}

TEST(EncodeSafety, ARewriteThatFailsLeavesTheOriginal) {
  ScratchDir dir;
  const std::string path = dir.File("rewrite.tga");
  ASSERT_TRUE(CopyFileA(Fixtures().File("pil_rgb.tga").c_str(), path.c_str(), FALSE));
  const std::vector<uint8_t> original = ReadBytes(path);
  const Image picture = Pattern(37, 23);
  HBITMAP bitmap = MakeBitmap(picture, 24);
  HGLOBAL object = OpenTGAFile(path.c_str(), 2);  // read and write
  ASSERT_TRUE(object);
  ASSERT_TRUE(PutTGADimensions(bitmap, nullptr, object));
  EXPECT_FALSE(EncodeTGAImage(object, FillAndStopAtThree));
  EXPECT_TRUE(RemoveTGAFileInfo(object));
  EXPECT_EQ(ReadBytes(path), original);
  // One that succeeds replaces it, and leaves nothing else in the folder.
  object = OpenTGAFile(path.c_str(), 2);
  ASSERT_TRUE(object);
  ASSERT_TRUE(PutTGADimensions(bitmap, nullptr, object));
  ASSERT_TRUE(EncodeTGAImage(object, nullptr)) << GetTGAError();
  ASSERT_TRUE(CloseTGAFile(object)) << GetTGAError();
  DeleteObject(bitmap);
  EXPECT_TRUE(SamePixels(picture, DecodeWith("pillow", path)));
  EXPECT_EQ(FilesIn(dir), 1);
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

  // A clipboard another thread holds open takes nothing: FALSE with a code.
  HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const BOOL open = OpenClipboard(window);
    SetEvent(opened);
    WaitForSingleObject(release, INFINITE);
    if (open) CloseClipboard();
    DestroyWindow(window);
  });
  WaitForSingleObject(opened, INFINITE);
  EXPECT_FALSE(LoadTGAFileIntoClipboard(Fixtures().File("pil_rgb.tga").c_str(), FALSE));
  EXPECT_GE(GetTGAError(), 40u);
  SetEvent(release);
  holder.join();
  CloseHandle(opened);
  CloseHandle(release);
}

}  // namespace
