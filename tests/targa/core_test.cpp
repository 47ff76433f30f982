// The byte-level core on its own: records, run-length coding both ways,
// pixel layouts, bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tga_lines.h"
#include "tga_records.h"

using namespace orvo::targa;

namespace {

std::vector<uint8_t> Rle(std::vector<uint32_t> v, int depth) {
  std::vector<uint8_t> out;
  EncodeRunLength(v.data(), v.size(), depth, out);
  return out;
}

TEST(RunLengthEncoding, PacketsOfTheFormat) {
  struct Case {
    const char* name;
    std::vector<uint32_t> values;
    int depth;
    std::vector<uint8_t> packets;
  };
  std::vector<uint32_t> raw128(128), raw128run5(128), raw128pair(128);
  for (uint32_t i = 0; i < 128; ++i) raw128[i] = raw128run5[i] = raw128pair[i] = i;
  raw128run5.insert(raw128run5.end(), 5, 200);
  raw128pair.insert(raw128pair.end(), {200, 200, 201});
  std::vector<uint8_t> raw128bytes{0x7F};
  for (uint32_t i = 0; i < 128; ++i) raw128bytes.push_back(uint8_t(i));
  auto with = [](std::vector<uint8_t> a, std::vector<uint8_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"mixed", {1, 2, 3, 3, 3, 4}, 8, {0x01, 1, 2, 0x82, 3, 0x00, 4}},
      {"300 equal", std::vector<uint32_t>(300, 7), 8, {0xFF, 7, 0xFF, 7, 0xAB, 7}},
      {"one pixel", {9}, 8, {0x00, 9}},
      {"raw 128 then run 5", raw128run5, 8, with(raw128bytes, {0x84, 200})},
      {"raw 128 then a pair and another", raw128pair, 8, with(raw128bytes, {0x02, 200, 200, 201})},
      {"4 bits", {1, 1, 2}, 4, {0x81, 0x10, 0x00, 0x20}},
      {"24 bits", {0x030201, 0x030201, 0x060504}, 24, {0x81, 1, 2, 3, 0x00, 4, 5, 6}},
      {"1 bit raw", {1, 0, 1}, 1, {0x02, 0xA0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rle(c.values, c.depth), c.packets) << c.name;
}

Header Grey(int w, int h, int depth, bool rle) {
  Header t;
  t.imageType = rle ? 11 : 3;
  t.width = uint16_t(w);
  t.height = uint16_t(h);
  t.depth = uint8_t(depth);
  return t;
}

std::vector<uint8_t> Decode(const Header& h, const std::vector<uint8_t>& data, int* code = nullptr,
                            const std::vector<uint8_t>& map = {}) {
  DibPlan plan;
  EXPECT_EQ(PlanDib(h, map.data(), map.size(), plan), kOk);
  std::vector<uint8_t> bits(size_t(DibStride(plan.bitCount, h.width)) * h.height, 0xCD);
  const int result = DecodeImage(h, plan, data.data(), data.size(), nullptr, bits.data());
  if (code) *code = result;
  else EXPECT_EQ(result, kOk);
  return bits;
}

TEST(RunLengthDecoding, PacketsAndLines) {
  // 0x82 A, 0x02 B C D gives A A A B C D.
  auto bits = Decode(Grey(6, 1, 8, true), {0x82, 10, 0x02, 11, 12, 13});
  EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + 6), (std::vector<uint8_t>{10, 10, 10, 11, 12, 13}));
  // A run that crosses the end of a line carries on into the next.
  bits = Decode(Grey(2, 2, 8, true), {0x82, 5, 0x00, 6});
  EXPECT_EQ(bits[0], 5);
  EXPECT_EQ(bits[1], 5);
  EXPECT_EQ(bits[4], 5);
  EXPECT_EQ(bits[5], 6);
  // A raw packet of 3 pixels at 4 bits holds 2 bytes; a run 1 byte, value on top.
  bits = Decode(Grey(4, 1, 4, true), {0x02, 0x12, 0x30, 0x80, 0xF0});
  EXPECT_EQ(bits[0], 0x12);
  EXPECT_EQ(bits[1], 0x3F);
  // Truncated data is an error, not a picture.
  int code = 0;
  Decode(Grey(6, 1, 8, true), {0x85}, &code);
  EXPECT_EQ(code, kCorrupt);
  Decode(Grey(6, 1, 8, true), {0x05, 1, 2}, &code);
  EXPECT_EQ(code, kCorrupt);
}

// A file read through a window hands each line different bytes: a packet
// that carries on into the next line must not point into the old ones.
TEST(RunLengthDecoding, APacketAcrossLinesOutlivesTheBytesOfItsLine) {
  for (const int depth : {8, 24}) {
    SCOPED_TRACE(depth);
    Header h = Grey(3, 2, depth, true);
    if (depth == 24) h.imageType = 10;
    DibPlan plan;
    ASSERT_EQ(PlanDib(h, nullptr, 0, plan), kOk);
    const int bytes = depth / 8;
    // One raw packet of 5 pixels and one run of 1: the raw packet crosses.
    std::vector<uint8_t> data{0x04};
    for (int i = 1; i <= 5; ++i) data.insert(data.end(), size_t(bytes), uint8_t(i * 10));
    data.push_back(0x80);
    data.insert(data.end(), size_t(bytes), 99);
    LineDecoder decoder(h, plan);
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(9), std::vector<uint8_t>(9)};
    auto first = std::make_unique<std::vector<uint8_t>>(data);
    ByteReader r1(first->data(), first->size());
    ASSERT_EQ(decoder.Line(r1, rows[0].data()), kOk);
    const size_t used = r1.Position();
    const std::vector<uint8_t> rest(data.begin() + long(used), data.end());
    first.reset();  // the first line's bytes are gone
    ByteReader r2(rest.data(), rest.size());
    ASSERT_EQ(decoder.Line(r2, rows[1].data()), kOk);
    EXPECT_EQ(rows[0][0], 10);
    EXPECT_EQ(rows[0][bytes * 2], 30);
    EXPECT_EQ(rows[1][0], 40);
    EXPECT_EQ(rows[1][bytes], 50);
    EXPECT_EQ(rows[1][bytes * 2], 99);
  }
}

TEST(PixelLayouts, DeclaredAlphaIsCompositedOverWhite) {
  // Red at alpha 255, 0 and 128, in 32-bit true colour and run-length coded.
  const std::vector<uint8_t> plain{0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 128};
  const std::vector<uint8_t> packets{0x80, 0, 0, 255, 255, 0x81, 0, 0, 255, 0};
  // Premultiplied: red 128 at alpha 128 is full red over white.
  const std::vector<uint8_t> premultiplied{0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 128, 128};
  struct Case {
    const char* name;
    uint8_t descriptor;
    int attributesType;
    const std::vector<uint8_t>& data;
    bool rle;
    std::vector<uint8_t> bgr;
  } cases[] = {
      {"alpha bits", 8, -1, plain, false, {0, 0, 255, 255, 255, 255, 127, 127, 255}},
      {"no alpha bits", 0, -1, plain, false, {0, 0, 255, 0, 0, 255, 0, 0, 255}},
      {"attributes type 0", 8, 0, plain, false, {0, 0, 255, 0, 0, 255, 0, 0, 255}},
      {"attributes type 3", 0, 3, plain, false, {0, 0, 255, 255, 255, 255, 127, 127, 255}},
      {"premultiplied", 8, 4, premultiplied, false, {0, 0, 255, 255, 255, 255, 127, 127, 255}},
      {"runs", 8, -1, packets, true, {0, 0, 255, 255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Header h;
    h.imageType = c.rle ? 10 : 2, h.width = 3, h.height = 1, h.depth = 32, h.descriptor = c.descriptor;
    DibPlan plan;
    ASSERT_EQ(PlanDib(h, nullptr, 0, plan, c.attributesType), kOk);
    std::vector<uint8_t> bits(12);
    ASSERT_EQ(DecodeImage(h, plan, c.data.data(), c.data.size(), nullptr, bits.data()), kOk);
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + 9), c.bgr);
  }
  // Grey and alpha: 200 at alpha 0 is white, at 255 itself.
  Header h = Grey(2, 1, 16, false);
  h.descriptor = 8;
  const std::vector<uint8_t> grey{200, 0, 200, 255};
  DibPlan plan;
  ASSERT_EQ(PlanDib(h, nullptr, 0, plan), kOk);
  std::vector<uint8_t> bits(4);
  ASSERT_EQ(DecodeImage(h, plan, grey.data(), grey.size(), nullptr, bits.data()), kOk);
  EXPECT_EQ(bits[0], 255);
  EXPECT_EQ(bits[1], 200);
}

TEST(PixelLayouts, SubBytePixelsAndMaps) {
  // A 2-bit colour-mapped line 0b11100100 of 4 pixels gives the 4-bit bytes 0x32, 0x10.
  Header h;
  h.colorMapType = 1, h.imageType = 1, h.mapLength = 4, h.mapEntrySize = 24, h.width = 4, h.height = 1, h.depth = 2;
  auto bits = Decode(h, {0xE4}, nullptr, std::vector<uint8_t>(12, 0));
  EXPECT_EQ(bits[0], 0x32);
  EXPECT_EQ(bits[1], 0x10);
  // 3-bit grey pixels straddle bytes: 001 010 0|11.
  bits = Decode(Grey(3, 1, 3, false), {0b00101001, 0b11000000});
  EXPECT_EQ(bits[0], 0x12);
  EXPECT_EQ(bits[1], 0x30);
  // 5-bit colour reaches full brightness: a 16-bit map entry with bits
  // 10-14 set is red 255, and 16-bit true colour 0x7FFF is white.
  const uint8_t entry[2] = {0x00, 0x7C};
  const Quad q = MapEntryToQuad(entry, 16);
  EXPECT_EQ(q.r, 255);
  EXPECT_EQ(q.g, 0);
  EXPECT_EQ(q.b, 0);
  Header t;
  t.imageType = 2, t.width = 2, t.height = 1, t.depth = 16;
  const std::vector<uint8_t> white = Decode(t, {0xFF, 0x7F, 0x00, 0x00});
  EXPECT_EQ(std::vector<uint8_t>(white.begin(), white.begin() + 6), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
  // Grey ramps run from black to white.
  DibPlan plan;
  ASSERT_EQ(PlanDib(Grey(1, 1, 4, false), nullptr, 0, plan), kOk);
  EXPECT_EQ(plan.bitCount, 4);
  ASSERT_EQ(plan.table.size(), 16u);
  EXPECT_EQ(plan.table[15].r, 255);
  EXPECT_EQ(plan.table[5].r, 85);
}

TEST(Records, RoundTripAndChecks) {
  Header h;
  h.idLength = 3, h.colorMapType = 1, h.imageType = 9, h.firstIndex = 0x1234, h.mapLength = 0x100;
  h.mapEntrySize = 24, h.xOrigin = 7, h.yOrigin = 8, h.width = 640, h.height = 480, h.depth = 8, h.descriptor = 0x20;
  uint8_t bytes[kHeaderSize];
  WriteHeader(h, bytes);
  const Header back = ParseHeader(bytes);
  EXPECT_EQ(back, h);
  EXPECT_EQ(bytes[3], 0x34);
  EXPECT_EQ(bytes[4], 0x12);
  EXPECT_EQ(ImageDataOffset(h), 18u + 3 + 0x300);

  Extension e;
  std::strcpy(e.author, "A");
  e.stamp[2] = 2024;
  e.scanLineOffset = 0x01020304;
  uint8_t area[kExtensionSize];
  WriteExtension(e, area);
  EXPECT_EQ(area[0] | area[1] << 8, 495);
  EXPECT_EQ(area[371] | area[372] << 8, 2024);
  Extension read;
  EXPECT_EQ(ParseExtension(area, read), kOk);
  EXPECT_EQ(read.scanLineOffset, 0x01020304u);
  area[0] = 0;
  EXPECT_EQ(ParseExtension(area, read), kExtensionSizeWrong);
  // Unterminated text fields are cut at their length.
  std::memset(area + 2, 'z', 41);
  area[0] = 0xEF, area[1] = 1;
  ASSERT_EQ(ParseExtension(area, read), kOk);
  EXPECT_EQ(std::strlen(read.author), 40u);

  uint8_t foot[kFooterSize];
  WriteFooter({100, 200}, foot);
  Footer f;
  ASSERT_TRUE(ParseFooter(foot, f));
  EXPECT_EQ(f.extensionOffset, 100u);
  EXPECT_EQ(f.developerOffset, 200u);
  foot[25] = 'x';
  EXPECT_FALSE(ParseFooter(foot, f));
}

TEST(Bounds, SizesAreCheckedBeforeAllocation) {
  Header h = Grey(65535, 65535, 8, false);
  // Declared far beyond what the file holds: damaged, not too large.
  EXPECT_EQ(CheckImageSize(h, 8, 100), kCorrupt);
  EXPECT_EQ(CheckImageSize(h, 8, 1 << 20), kCorrupt);
  EXPECT_EQ(CheckImageSize(h, 8, 65535ull * 65535), kTooLarge);
  h = Grey(65535, 65535, 8, true);
  EXPECT_EQ(CheckImageSize(h, 8, 100), kCorrupt);
  EXPECT_EQ(CheckImageSize(h, 8, (65535ull * 65535 + 127) / 128 * 2), kTooLarge);
  h = Grey(1000, 1000, 8, true);
  EXPECT_EQ(CheckImageSize(h, 8, 100), kCorrupt);
  EXPECT_EQ(CheckImageSize(h, 8, 1000000 / 128 * 2 + 2), kOk);
  EXPECT_EQ(CheckImageSize(Grey(0, 5, 8, false), 8, 1000), kCorrupt);
  ByteReader r(nullptr, 0);
  uint8_t v;
  EXPECT_FALSE(r.U8(v));
  EXPECT_FALSE(r.Seek(1));
}

}  // namespace
