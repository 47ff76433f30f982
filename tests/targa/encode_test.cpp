// Encoding: every depth, plain and run-length coded, read back by the
// independent decoders; the run-length packets byte for byte; saving never
// harms an existing file when it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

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

// Saves bitmaps and DIBs as Targa files and checks them twice over: pixels are read back by this
// library and other decoders, and headers, packets and tail parts are compared byte by byte.
// Generated patterns serve as the reference, so a fault shared by the library's writer and reader
// can still be caught by an outside decoder or a fixed byte list. Version 2 files are made by
// filling the file object between PutTGADimensions and EncodeTGAImage, then closing it. The last
// tests cover what surrounds the encoding: failed, cancelled and repeated saves, file names and
// the clipboard.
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
  // Needed before the checks below: they index the header, and bytes.size() - 18 would wrap for a
  // shorter file.
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(bytes[0], 0) << "no identification field";
  EXPECT_EQ(bytes[2], c.imageType);
  EXPECT_EQ(bytes[16], c.depth);
  EXPECT_EQ(bytes[17], 0) << "descriptor";
  // The odd image types in the table are the colour-mapped ones: 1 and its run-length form 9 have
  // the low bit set, 2 and 10 do not.
  EXPECT_EQ(bytes[1], c.imageType & 1 ? 1 : 0) << "colour-map type";
  // The signature is 17 characters and a terminating zero, 18 bytes at the very end. Its absence
  // is what marks version 1.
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
  // Rows are padded to 32 bits. At 31 pixels of 24 bits that is (744 + 31) / 32 * 4 = 96 bytes for
  // 93 of pixels; at 1 bit it is 4 bytes.
  const int stride = (bitCount * picture.width + 31) / 32 * 4;
  const DWORD colours = bitCount <= 8 ? 1u << bitCount : 0;
  // GHND zeroes the block, and the code below relies on it: small pixels are put in with |=, table
  // entries not used stay black and row padding is 0.
  HGLOBAL dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + 4 * colours + size_t(stride) * picture.height);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
  *h = {sizeof *h, picture.width, topDown ? -picture.height : picture.height, 1, WORD(bitCount), BI_RGB, 0, 0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(h + 1);
  // The pixels begin after the full table of 2^bitCount entries even when fewer are used, because
  // the header's colour count is left at 0, which means the maximum for the depth.
  uint8_t* bits = reinterpret_cast<uint8_t*>(table + colours);
  int used = 0;
  for (int y = 0; y < picture.height; ++y) {
    // Row 0 of the picture is stored first in a top-down DIB and last in a bottom-up one. The sign
    // of the height in the header tells a reader which, so the two must agree.
    uint8_t* row = bits + size_t(topDown ? y : picture.height - 1 - y) * stride;
    for (int x = 0; x < picture.width; ++x) {
      const Rgba& p = picture.at(x, y);
      switch (bitCount) {
        case 16: {
          // Five bits per channel, red highest. The lowest three bits are dropped, a loss of up to
          // 7, which is why the 16-bit case below is compared with a tolerance of 8.
          const unsigned w = (p.r >> 3) << 10 | (p.g >> 3) << 5 | p.b >> 3;
          row[2 * x] = uint8_t(w), row[2 * x + 1] = uint8_t(w >> 8);
          break;
        }
        case 32: row[4 * x] = p.b, row[4 * x + 1] = p.g, row[4 * x + 2] = p.r; break;
        case 24: row[3 * x] = p.b, row[3 * x + 1] = p.g, row[3 * x + 2] = p.r; break;
        default: {
          int i = 0;
          while (i < used && !(table[i].rgbRed == p.r && table[i].rgbGreen == p.g && table[i].rgbBlue == p.b)) ++i;
          // Colours get their index in order of first appearance. There is no bounds check, so the
          // picture must not have more than 2^bitCount colours; the cases below use 2, 16 and 100.
          if (i == used) table[used++] = RGBQUAD{p.b, p.g, p.r, 0};
          // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4 and
          // pixel 1 by 0 within byte 0; at 1 bit, pixel 10 falls in byte 1 with a shift of 5.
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
      // Below 8 bits the file is read back by this library alone, for the reason given at the
      // Depths table above.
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
  // A table with fixed places keeps pixel values and indices equal, so the packet bytes expected
  // below can be written as plain index numbers.
  for (int i = 0; i < 256; ++i) info.colors[i] = RGBQUAD{0, 0, BYTE(i), 0};
  void* bits;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  for (size_t i = 0; i < indices.size(); ++i) static_cast<uint8_t*>(bits)[i] = uint8_t(indices[i]);
  ScratchDir dir;
  const std::string path = dir.File("line.tga");
  // EXPECT and not ASSERT, since GoogleTest's ASSERT macros return without a value and cannot be
  // used in a function that returns a vector.
  EXPECT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, FALSE));
  DeleteObject(bitmap);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  // Skips the 18-byte header and a map of 256 entries of 3 bytes, 786 bytes in total. With no
  // identification field before and no tail after, the rest is the packets.
  return std::vector<uint8_t>(bytes.begin() + 18 + 256 * 3, bytes.end());
}

TEST(EncodeRunLength, PacketsAreWrittenByteForByte) {
  // A packet's first byte holds its count less one, with 0x80 added for a run: 0x01 is two raw
  // pixels, 0x82 a run of three and 0x00 a single raw pixel.
  EXPECT_EQ(CodedLine({1, 2, 3, 3, 3, 4}), (std::vector<uint8_t>{0x01, 1, 2, 0x82, 3, 0x00, 4}));
  EXPECT_EQ(CodedLine({7}), (std::vector<uint8_t>{0x00, 7}));
  std::vector<int> many(300, 9);
  // A packet holds at most 128 pixels, so 300 splits into 128 + 128 + 44. The last count is 0x80 +
  // 43 = 0xAB.
  EXPECT_EQ(CodedLine(many), (std::vector<uint8_t>{0xFF, 9, 0xFF, 9, 0xAB, 9}));
  // 128 different pixels, then five equal ones / two equal ones and another.
  std::vector<int> raw128;
  // 0x7F is the largest raw packet, 128 pixels. It is full, so whatever follows must open a new
  // packet and the count must not run on into the run bit.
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
  // The pair of equal pixels stays in the raw packet with its neighbour. As a run and a raw pixel
  // it would take 2 + 2 bytes, the same four as this packet.
  expected.insert(expected.end(), {0x02, 200, 200, 201});
  EXPECT_EQ(CodedLine(line), expected);
}

// Pixels below 8 bits, which no Debian decoder reads back: the header, the
// map and the packed image data by their bytes.
TEST(EncodeBytes, SubBytePixelsArePackedFromTheTopBit) {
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
  // Header, a map of two 3-byte colours, and ten 1-bit pixels in two bytes. The file has none of
  // the 32-bit row padding a DIB would have.
  ASSERT_EQ(b.size(), 18u + 6 + 2);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(Le16(b, 5), 2) << "map length";
  EXPECT_EQ(b[7], 24);
  EXPECT_EQ(b[16], 1);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 18, b.begin() + 24), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(b[24], 0b01101101);  // 0 1 1 0 1 1 0 1 | 1 0
  // Only two pixels are left for this byte, so the mask compares its top two bits and leaves the
  // six padding bits open.
  EXPECT_EQ(b[25] & 0xC0, 0b10000000);

  // At 4 bits the line 1 1 2 codes as a run (0x81 0x10) and a raw pixel (0x00 0x20).
  Image three(3, 1);
  three.at(0, 0) = three.at(1, 0) = Rgba{9, 9, 9, 255};
  three.at(2, 0) = Rgba{7, 7, 7, 255};
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[16];
  } info{{sizeof(BITMAPINFOHEADER), 3, 1, 1, 4, BI_RGB, 0, 0, 0, 16, 0}, {}};
  info.colors[1] = RGBQUAD{9, 9, 9, 0};
  info.colors[2] = RGBQUAD{7, 7, 7, 0};
  void* bits;
  bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  // Two pixels to a byte, left one in the high half: 0x11 is index 1 twice, and 0x20 is index 2
  // followed by an unused half.
  static_cast<uint8_t*>(bits)[0] = 0x11;
  static_cast<uint8_t*>(bits)[1] = 0x20;
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, FALSE));
  DeleteObject(bitmap);
  b = ReadBytes(path);
  // The map is written with its 16 entries although the line uses two of them: 18 + 48 + 4 = 70
  // bytes.
  ASSERT_EQ(b.size(), 18u + 16 * 3 + 4);
  EXPECT_EQ(b[2], 9);
  EXPECT_EQ(b[16], 4);
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{0x81, 0x10, 0x00, 0x20}));
  EXPECT_TRUE(SamePixels(three, LoadThroughDib(path)));
}

// Version 2 files with every optional part, made through the file object:
// the pixels read back by the independent decoders, and each part of the
// tail read again at the offset the file gives for it.
struct Version2Case {
  // There are no expected header values in these rows; the test reads the header from the file and
  // uses it to find and decode the parts.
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
  // 13 is odd, so the bytes run through 256 different values before repeating. A table written a
  // few bytes off its place would not compare equal.
  for (size_t i = 0; i < correction.size(); ++i) correction[i] = uint8_t(i * 13);
  {
    tga::Locked<tga::TGAOriginalFile> f(object);
    // Adds the run-length bit to the type PutTGADimensions has set, so 1 becomes 9 and 2 becomes
    // 10. It has to happen before the encode call below.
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
    // This block and the two developer blocks below are handed to the file object; the test does
    // not free them itself.
    e->colorCorrection = GlobalAlloc(GHND, 2048);
    std::memcpy(tga::Locked<uint8_t>(e->colorCorrection).get(), correction.data(), 2048);
    // One developer field, held as offsets count in memory: from the end of
    // the directory's entries, so that its data right after them is at 2.
    e->devCount = 1;
    e->devDir = GlobalAlloc(GHND, 12);
    // Little-endian fields: tag 7 in two bytes, offset 2 in four, size 4 in four. The size has to
    // agree with devDataSize below.
    const uint8_t entry[10] = {7, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    std::memcpy(tga::Locked<uint8_t>(e->devDir).get(), entry, 10);
    e->devData = GlobalAlloc(GHND, 4);
    std::memcpy(tga::Locked<uint8_t>(e->devData).get(), "abcd", 4);
    e->devDataSize = 4;
  }
  ASSERT_TRUE(EncodeTGAImage(object, nullptr)) << GetTGAError();
  // The file is read after closing and not after encoding, so the checks below see what the
  // finished save left on disk.
  ASSERT_TRUE(CloseTGAFile(object)) << GetTGAError();
  DeleteObject(bitmap);

  const std::vector<uint8_t> b = ReadBytes(path);
  // Room for the header, the footer and one extension area; without it the offsets read from the
  // end below could index outside the buffer.
  ASSERT_GT(b.size(), 18u + 26 + 495);
  const tga::Header h = tga::ParseHeader(b.data());
  EXPECT_EQ(h.idLength, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[18]), "orvo");
  EXPECT_EQ(std::memcmp(b.data() + b.size() - 18, "TRUEVISION-XFILE.", 18), 0);
  // The footer opens with two offsets, the extension area at 26 bytes from the end and the
  // developer directory at 22.
  const uint32_t ext = Le32(b, b.size() - 26), dev = Le32(b, b.size() - 22);
  // Widened to 64 bits so that a wild offset cannot wrap around and pass the check.
  ASSERT_LE(uint64_t(ext) + 495, b.size());
  EXPECT_EQ(Le16(b, ext), 495);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 2]), "Ann");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 43 + 3 * 81]), "last line");
  EXPECT_EQ(Le16(b, ext + 371), 2024);
  EXPECT_EQ(b[ext + 469], 'q');
  // Developer area: its field where its directory says.
  ASSERT_NE(dev, 0u);
  EXPECT_EQ(Le16(b, dev), 1);
  // After the two-byte count the entry starts: tag at 2, offset at 4, size at 8. The offset given
  // in memory was 2; here it must have become a position in the file.
  EXPECT_EQ(Le16(b, dev + 2), 7);
  EXPECT_EQ(Le32(b, dev + 8), 4u);
  ASSERT_LE(Le32(b, dev + 4) + 4, b.size());
  EXPECT_EQ(std::memcmp(&b[Le32(b, dev + 4)], "abcd", 4), 0);
  // The parts follow the image data in their order, each inside the file.
  const uint32_t cc = Le32(b, ext + 482), stamp = Le32(b, ext + 486), scan = Le32(b, ext + 490);
  const uint64_t dataAt = tga::ImageDataOffset(h);
  // The order is relied on further down: dev - dataAt bounds the image data passed to the decoder,
  // and cc - (stamp + 2) is taken as the length of the stamp's pixels.
  EXPECT_LT(dataAt, dev);
  EXPECT_LT(dev, ext);
  EXPECT_LT(ext, scan);
  EXPECT_LT(scan, stamp);
  EXPECT_LT(stamp, cc);
  // The correction table is the last part, so its 2048 bytes and the 26-byte footer must end
  // exactly at the end of the file.
  ASSERT_EQ(uint64_t(cc) + 2048 + 26, b.size());
  EXPECT_EQ(std::memcmp(&b[cc], correction.data(), 2048), 0);
  // The scan-line table finds every line: decoding line by line from its
  // entries gives the picture the plain decode gives.
  tga::DibPlan plan;
  // The map lies between the identification field and the image data, and its length is what
  // remains between them; for the 24-bit rows that is 0.
  ASSERT_EQ(tga::PlanDib(h, &b[18 + h.idLength], size_t(dataAt - 18 - h.idLength), plan), tga::kOk);
  const size_t stride = tga::DibStride(plan.bitCount, h.width);
  std::vector<uint8_t> whole(stride * h.height), byLine(stride * h.height);
  ASSERT_EQ(tga::DecodeImage(h, plan, &b[dataAt], size_t(dev - dataAt), nullptr, whole.data()), tga::kOk);
  std::vector<uint32_t> offsets;
  // The table in the file holds positions from the start of the file, while the decoder is given a
  // pointer to the image data, so dataAt is taken off each one. The first line then comes out at
  // 0.
  for (int n = 0; n < h.height; ++n) offsets.push_back(uint32_t(Le32(b, scan + 4 * n) - dataAt));
  EXPECT_EQ(offsets[0], 0u);
  // Same data and plan as the decode above, but now each line is found by its table entry. One
  // wrong entry would put a different line in its place.
  ASSERT_EQ(tga::DecodeImage(h, plan, &b[dataAt], size_t(dev - dataAt), offsets.data(), byLine.data()), tga::kOk);
  EXPECT_EQ(byLine, whole);
  // The stamp of a picture this small is the picture, stored uncompressed.
  EXPECT_EQ(b[stamp], 45);
  EXPECT_EQ(b[stamp + 1], 17);
  tga::Header stampHeader = h;
  // Clears the run-length bit for the stamp alone. With the picture's own header, a compressed
  // case would have the stamp's plain pixels read as packets.
  stampHeader.imageType &= ~8;
  std::vector<uint8_t> stampBits(stride * h.height);
  // The correction table follows the stamp directly, so their distance gives the pixel bytes. A
  // 24-bit case needs 45 * 3 * 17 = 2295.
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
    Version2Case{1, 2, FALSE, ""},
    Version2Case{4, 12, TRUE, ""},
    Version2Case{8, 200, FALSE, "pillow magick netpbm"},
    Version2Case{8, 200, TRUE, "pillow magick netpbm"},
    Version2Case{24, 0, FALSE, "pillow magick netpbm"},
    Version2Case{24, 0, TRUE, "pillow magick netpbm"}));

TEST(EncodeSafety, AFailedSaveLeavesTheExistingFileAlone) {
  ScratchDir dir;
  const std::string path = dir.File("keep.tga");
  WriteBytes(path, {'o', 'l', 'd'});
  ModalResponder responder(IDOK);
  // A bitmap handle that is not one: the save fails after the file object was made.
  EXPECT_FALSE(SaveBitmapInTGAFormat(path.c_str(), reinterpret_cast<HBITMAP>(0x1234), nullptr, TRUE, FALSE));
  // The code is read after the error box has been answered, so showing the box must not clear it.
  EXPECT_EQ(GetTGAError(), 23u);
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "TGA error");
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Nothing else was left in the folder.
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(dir.File("*").c_str(), &found);
  int files = 0;
  // FindFirstFile has already filled in the first entry, hence the test at the end. The directory
  // check leaves out "." and "..". A count above 1 would mean that the failed save left a working
  // file behind.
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
  // Two presses are queued because a second box follows the cancelled dialog here. The cancelled
  // saves in the dialog tests pass 1 as the last argument and show no such box.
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
  // Longer than the new file on purpose: if the save wrote over the old bytes without replacing
  // the file, the size below would still be 5000.
  WriteBytes(path, std::vector<uint8_t>(5000, 0xEE));
  HBITMAP bitmap = MakeBitmap(Pattern(10, 4), 24);
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, FALSE, FALSE));
  DeleteObject(bitmap);
  // 18 + 120 = 138 bytes. Lines of 30 bytes stand unpadded in the file, though a DIB would round
  // them up to 32.
  EXPECT_EQ(ReadBytes(path).size(), 18u + 10 * 4 * 3);
}

// The name a file lands under, as the folder lists it.
std::string ListedName(const std::string& path) {
  WIN32_FIND_DATAA found;
  // Name lookup on Windows ignores case, so asking for the requested name still finds a file
  // listed in another spelling, and cFileName shows the one stored.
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
  // The rename comes before any pixels are encoded, so the finished file must appear under the
  // second name when the handle is closed.
  ASSERT_TRUE(RenameTGAFile(handle, dir.File("first.tga").c_str(), dir.File("second_name.tga").c_str()));
  ASSERT_TRUE(EncodeTGAImage(handle, nullptr));
  ASSERT_TRUE(CloseTGAFile(handle)) << GetTGAError();
  EXPECT_EQ(ListedName(dir.File("second_name.tga")), "second_name.tga");
  DeleteObject(bitmap);
}

TEST(EncodeClipboard, ClipboardRoundTrip) {
  // Declared first so that it is destroyed last: the clipboard is shared by the whole session, and
  // the test depends on its content from the load to the final save.
  ClipboardLock lock;
  ScratchDir dir;
  const std::string path = dir.File("clip.tga");
  ASSERT_TRUE(LoadTGAFileIntoClipboard(Fixtures().File("pil_rgb.tga").c_str(), FALSE));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(SaveTGAFileFromClipboard(path.c_str(), TRUE, FALSE));
  EXPECT_TRUE(SamePixels(LoadThroughDib(Fixtures().File("pil_rgb.tga")), LoadThroughDib(path)));

  // EmptyClipboard needs the clipboard open, and it must be closed again before the save, which
  // has to open it itself. With no bitmap left there, the save must report failure.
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
