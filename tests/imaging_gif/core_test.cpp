// The GIF core natively: sub-blocks, the LZW decoder on hand-made code
// streams, the encoder's layout and string table, round trips, and the
// dithering arithmetic.
#include <gtest/gtest.h>

#include <random>

#include "gif_core.h"

using namespace gifcore;

namespace {

// Packs codes least significant bit first, each with its own width.
class CodeWriter {
 public:
  void Put(int Code, int Bits) {
    acc_ |= uint64_t(Code) << bits_;
    bits_ += Bits;
    while (bits_ >= 8) {
      bytes_.push_back(uint8_t(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> out = bytes_;
    if (bits_ > 0) out.push_back(uint8_t(acc_));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

// Minimum code size, the data in sub-blocks of BlockSize, the terminator.
std::vector<uint8_t> ImageData(int MinCodeSize, const std::vector<uint8_t>& Codes, size_t BlockSize = 255) {
  std::vector<uint8_t> out{uint8_t(MinCodeSize)};
  for (size_t at = 0; at < Codes.size(); at += BlockSize) {
    size_t n = std::min(BlockSize, Codes.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), Codes.begin() + std::ptrdiff_t(at), Codes.begin() + std::ptrdiff_t(at + n));
  }
  out.push_back(0);
  return out;
}

struct Warnings : DecodeWarnings {
  void Warn(DecodeWarning W) override { seen.push_back(W); }
  std::vector<DecodeWarning> seen;
};

struct Decoded {
  DecodeStatus status;
  std::vector<uint8_t> pixels;
  std::vector<DecodeWarning> warnings;
  size_t position;  // where the source was left
};

Decoded Decode(const std::vector<uint8_t>& Data, int Width, int Height, bool Interlaced = false) {
  MemorySource in(Data.data(), Data.size());
  Decoded d;
  d.pixels.assign(size_t(Width) * size_t(Height), 0);
  Warnings w;
  d.status = DecodeImage(in, d.pixels.data(), Width, Height, Interlaced, &w);
  d.warnings = w.seen;
  d.position = in.Position();
  return d;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& Pixels, int Width, int Height, bool Interlaced, int Bits) {
  VectorSink out;
  EncodeImage(out, Pixels.data(), Width, Height, Interlaced, Bits);
  return out.Bytes;
}

std::vector<uint8_t> RandomPixels(size_t Count, int Colors, unsigned Seed) {
  std::mt19937 random(Seed);
  std::vector<uint8_t> p(Count);
  for (auto& v : p) v = uint8_t(random() % unsigned(Colors));
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sub-blocks and bit arithmetic.

TEST(GifCoreBlocks, LinesAreWrittenInPiecesOf255AndReadBackOnePerSubBlock) {
  VectorSink out;
  WriteSubBlocks(out, {"", std::string(256, 'a'), std::string(300, 'b')});
  std::vector<uint8_t> expected;
  auto block = [&](size_t n, char c) {
    expected.push_back(uint8_t(n));
    expected.insert(expected.end(), n, uint8_t(c));
  };
  block(255, 'a');
  block(1, 'a');
  block(255, 'b');
  block(45, 'b');
  expected.push_back(0);
  EXPECT_EQ(out.Bytes, expected);

  MemorySource in(out.Bytes.data(), out.Bytes.size());
  std::vector<std::string> lines;
  ASSERT_EQ(ReadSubBlocks(in, lines), BlockStatus::Ok);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "a");
  EXPECT_EQ(lines[3], std::string(45, 'b'));
  EXPECT_EQ(in.Position(), out.Bytes.size());
}

TEST(GifCoreBlocks, ReadingStopsAtTheEndOfTheDataAndReportsAShortSubBlock) {
  const std::vector<uint8_t> noTerminator{2, 'x', 'y'};
  MemorySource a(noTerminator.data(), noTerminator.size());
  std::vector<std::string> lines;
  EXPECT_EQ(ReadSubBlocks(a, lines), BlockStatus::Ok);
  EXPECT_EQ(lines, std::vector<std::string>{"xy"});

  const std::vector<uint8_t> cut{5, 'x', 'y'};
  MemorySource b(cut.data(), cut.size());
  EXPECT_EQ(ReadSubBlocks(b, lines), BlockStatus::Truncated);

  MemorySource c(cut.data(), cut.size());
  SkipSubBlocks(c);
  EXPECT_EQ(c.Remaining(), 0);
}

TEST(GifCoreBlocks, BitsForColorsAndScanlineBytes) {
  const std::pair<int, int> bits[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {16, 4}, {17, 5},
                                      {128, 7}, {129, 8}, {256, 8}, {300, 8}};
  for (auto [n, b] : bits) EXPECT_EQ(BitsForColors(n), b) << n;
  EXPECT_EQ(ScanlineBytes(3, 8, 32), 4);
  EXPECT_EQ(ScanlineBytes(3, 24, 32), 12);
  EXPECT_EQ(ScanlineBytes(17, 1, 32), 4);
  EXPECT_EQ(ScanlineBytes(17, 1, 16), 4);
  EXPECT_EQ(ScanlineBytes(9, 4, 8), 5);
  EXPECT_EQ(ColorTableEntries(0x80), 2);
  EXPECT_EQ(ColorTableEntries(0x87), 256);
}

// ---------------------------------------------------------------------------
// Decoder.

TEST(GifCoreDecoder, ClearLiteralEndGivesTheLiteral) {
  CodeWriter w;  // minimum code size 2: clear 4, end 5, 3-bit codes
  w.Put(4, 3);
  w.Put(3, 3);
  w.Put(5, 3);
  Decoded d = Decode(ImageData(2, w.Bytes()), 1, 1);
  EXPECT_EQ(d.status, DecodeStatus::Ok);
  EXPECT_EQ(d.pixels, std::vector<uint8_t>{3});
  EXPECT_TRUE(d.warnings.empty());
  EXPECT_EQ(d.position, ImageData(2, w.Bytes()).size());
}

TEST(GifCoreDecoder, TheCodeAfterAClearIsALiteralAndTheNextDefinesTheFirstEntry) {
  CodeWriter w;
  w.Put(4, 3);  // clear
  w.Put(1, 3);  // literal 1, no entry
  w.Put(2, 3);  // 2; defines 6 = "1 2"
  w.Put(6, 3);  // "1 2"; defines 7 = "2 1": the next code is 8, codes grow to 4 bits
  w.Put(7, 4);  // "2 1"; defines 8 = "1 2 2"
  w.Put(9, 4);  // not yet defined: "2 1" + "2"
  w.Put(5, 4);
  Decoded d = Decode(ImageData(2, w.Bytes()), 10, 1);
  EXPECT_EQ(d.status, DecodeStatus::Ok);
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{1, 2, 1, 2, 2, 1, 2, 1, 2, 0}));
}

TEST(GifCoreDecoder, InterlacedFramesFillEveryRowOnce) {
  for (int height : {1, 2, 3, 4, 5, 8, 9, 17}) {
    const int width = 3;
    // Row r of the file order holds the value of its place in natural order.
    std::vector<int> order;
    for (int start : {0, 4, 2, 1})
      for (int y = start; y < height; y += (start == 0 ? 8 : start * 2)) order.push_back(y);
    std::vector<uint8_t> stored;
    for (int y : order) stored.insert(stored.end(), width, uint8_t(y + 1));
    Decoded d = Decode(Encode(stored, width, height, false, 8), width, height, true);
    ASSERT_EQ(d.status, DecodeStatus::Ok);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) EXPECT_EQ(d.pixels[size_t(y * width + x)], y + 1) << height << " " << y;
  }
}

TEST(GifCoreDecoder, ACodeEndingExactlyAtTheSubBlockEndIsTakenBeforeTheTerminator) {
  CodeWriter w;  // 4 codes of 4 bits: two bytes, then the terminator
  w.Put(8, 4);
  w.Put(7, 4);
  w.Put(7, 4);
  w.Put(9, 4);
  Decoded d = Decode(ImageData(3, w.Bytes()), 2, 1);
  EXPECT_EQ(d.status, DecodeStatus::Ok);
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{7, 7}));
  EXPECT_TRUE(d.warnings.empty());
}

TEST(GifCoreDecoder, CodesSpanningSubBlocksOfOneByteAreJoined) {
  std::vector<uint8_t> pixels = RandomPixels(40 * 30, 256, 7);
  std::vector<uint8_t> encoded = Encode(pixels, 40, 30, false, 8);
  // Re-cut the sub-blocks into single bytes: 9- to 12-bit codes then span
  // two or three of them.
  std::vector<uint8_t> codes;
  for (size_t at = 1; encoded[at] != 0; at += encoded[at] + 1u)
    codes.insert(codes.end(), encoded.begin() + std::ptrdiff_t(at + 1), encoded.begin() + std::ptrdiff_t(at + 1 + encoded[at]));
  Decoded d = Decode(ImageData(8, codes, 1), 40, 30);
  EXPECT_EQ(d.status, DecodeStatus::Ok);
  EXPECT_EQ(d.pixels, pixels);
  EXPECT_TRUE(d.warnings.empty());
}

TEST(GifCoreDecoder, DataEndingEarlyLeavesTheRestZeroAndWarns) {
  std::vector<uint8_t> pixels(64, 5);
  std::vector<uint8_t> data = Encode(RandomPixels(64, 16, 3), 8, 8, false, 4);
  // Cut in the middle of the only sub-block: its length claims more.
  std::vector<uint8_t> cut(data.begin(), data.begin() + 8);
  Decoded d = Decode(cut, 8, 8);
  EXPECT_EQ(d.status, DecodeStatus::Ok);
  EXPECT_EQ(d.pixels.back(), 0);
  EXPECT_NE(std::find(d.warnings.begin(), d.warnings.end(), DecodeWarning::PrematureEnd), d.warnings.end());
  EXPECT_EQ(d.position, cut.size());

  // No data at all after the code size: all pixels 0, the source at its end.
  Decoded none = Decode({8}, 4, 4);
  EXPECT_EQ(none.status, DecodeStatus::Ok);
  EXPECT_EQ(none.pixels, std::vector<uint8_t>(16, 0));
  Decoded empty = Decode({}, 4, 4);
  EXPECT_EQ(empty.status, DecodeStatus::Ok);
}

TEST(GifCoreDecoder, AnEndCodeBeforeThePixelsSkipsTheRemainingSubBlocks) {
  CodeWriter w;
  w.Put(4, 3);
  w.Put(2, 3);
  w.Put(5, 3);
  std::vector<uint8_t> data = ImageData(2, w.Bytes());
  data.pop_back();
  data.insert(data.end(), {3, 9, 9, 9, 1, 9, 0});  // junk sub-blocks, then the terminator
  data.push_back(0x3B);
  Decoded d = Decode(data, 3, 1);
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{2, 0, 0}));
  EXPECT_EQ(d.position, data.size() - 1);
}

TEST(GifCoreDecoder, SurplusDataBehindTheLastPixelIsSkippedToTheTerminator) {
  std::vector<uint8_t> data = Encode(RandomPixels(600, 4, 9), 600, 1, false, 2);
  data.push_back(0x3B);
  Decoded d = Decode(data, 10, 1);  // the frame holds far fewer pixels than the data
  EXPECT_EQ(d.status, DecodeStatus::Ok);
  EXPECT_EQ(d.position, data.size() - 1);
}

TEST(GifCoreDecoder, CircularTableEntriesAreRefused) {
  // Minimum code size 3: clear 8, end 9, first free entry 10, 4-bit codes.
  // Entry 11 gets prefix 12, then entry 12 gets prefix 11: a loop of two.
  CodeWriter loop;
  loop.Put(8, 4);
  loop.Put(0, 4);   // literal, old code 0
  loop.Put(12, 4);  // beyond the table: defines 10, old code 12
  loop.Put(11, 4);  // the code about to be defined: 11 = (12, ...), old code 11
  loop.Put(0, 4);   // defines 12 = (11, 0)
  loop.Put(12, 4);  // 12 -> 11 -> 12 -> ...
  loop.Put(9, 4);
  EXPECT_EQ(Decode(ImageData(3, loop.Bytes()), 64, 1).status, DecodeStatus::CircularEntry);

  // An entry whose prefix is itself.
  CodeWriter self;
  self.Put(4, 3);
  self.Put(6, 3);  // after the clear, taken as it is: old code 6
  self.Put(6, 3);  // the code about to be defined: 6 = (6, ...)
  self.Put(6, 3);
  EXPECT_EQ(Decode(ImageData(2, self.Bytes()), 16, 1).status, DecodeStatus::CircularEntry);
}

TEST(GifCoreDecoder, MinimumCodeSizesAbove11AreRefused) {
  EXPECT_EQ(Decode({12, 1, 0, 0}, 2, 2).status, DecodeStatus::BadCodeSize);
  EXPECT_EQ(Decode({255, 1, 0, 0}, 2, 2).status, DecodeStatus::BadCodeSize);
  // 0, 1 and 9 to 11 are odd but decode without harm.
  for (int m : {0, 1, 9, 10, 11}) EXPECT_EQ(Decode({uint8_t(m), 2, 0xFF, 0xFF, 0}, 4, 4).status, DecodeStatus::Ok);
}

TEST(GifCoreDecoder, TheTableStopsAt4095AndCodesStayAt12Bits) {
  // Distinct pairs fill the table; the encoder then sends a clear, which the
  // decoder must meet with 12-bit codes.
  std::vector<uint8_t> pixels = RandomPixels(200000, 256, 11);
  std::vector<uint8_t> data = Encode(pixels, 500, 400, false, 8);
  Decoded d = Decode(data, 500, 400);
  EXPECT_EQ(d.status, DecodeStatus::Ok);
  EXPECT_EQ(d.pixels, pixels);

  // Without any clear code the table fills and stays full.
  CodeWriter w;
  int size = 9;
  w.Put(256, 9);
  int next = 258;
  w.Put(1, 9);
  for (int i = 0; i < 5000; ++i) {
    w.Put(2 + (i & 1), size);
    if (next < 4096) {
      ++next;
      if (next == (1 << size) && size < 12) ++size;
    }
  }
  w.Put(257, 12);
  Decoded full = Decode(ImageData(8, w.Bytes()), 5001, 1);
  EXPECT_EQ(full.status, DecodeStatus::Ok);
  EXPECT_EQ(full.pixels[5000], 2 + (4999 & 1));
  EXPECT_TRUE(full.warnings.empty());
}

// ---------------------------------------------------------------------------
// Encoder.

TEST(GifCoreEncoder, OneBitTablesStartWith3BitCodes) {
  const std::vector<uint8_t> data = Encode({1}, 1, 1, false, 1);
  // Code size 2; clear 4, pixel 1, end 5 in 3 bits each; one sub-block.
  CodeWriter w;
  w.Put(4, 3);
  w.Put(1, 3);
  w.Put(5, 3);
  EXPECT_EQ(data, ImageData(2, w.Bytes()));
}

TEST(GifCoreEncoder, EightBitTablesStartWith9BitCodes) {
  const std::vector<uint8_t> data = Encode({200}, 1, 1, false, 8);
  CodeWriter w;
  w.Put(256, 9);
  w.Put(200, 9);
  w.Put(257, 9);
  EXPECT_EQ(data, ImageData(8, w.Bytes()));
}

TEST(GifCoreEncoder, SubBlocksHold254BytesAndOnlyTheLastIsShorter) {
  const std::vector<uint8_t> data = Encode(RandomPixels(100000, 256, 5), 400, 250, false, 8);
  size_t at = 1, blocks = 0;
  while (data[at] != 0) {
    const size_t n = data[at];
    at += n + 1;
    ++blocks;
    if (data[at] != 0) EXPECT_EQ(n, 254u) << blocks;
  }
  EXPECT_EQ(at, data.size() - 1);
  EXPECT_GT(blocks, 100u);
}

TEST(GifCoreEncoder, TheCodeSizeReturnsToTheStartAfterEveryClear) {
  // Read the codes back with the widths the decoder would use and check the
  // clear codes come where 4095 would be defined.
  const std::vector<uint8_t> pixels = RandomPixels(30000, 16, 13);
  const std::vector<uint8_t> data = Encode(pixels, 300, 100, false, 4);
  std::vector<uint8_t> codes;
  for (size_t at = 1; data[at] != 0; at += data[at] + 1u)
    codes.insert(codes.end(), data.begin() + std::ptrdiff_t(at + 1), data.begin() + std::ptrdiff_t(at + 1 + data[at]));
  size_t bit = 0;
  auto take = [&](int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++bit) v |= ((codes[bit >> 3] >> (bit & 7)) & 1) << i;
    return v;
  };
  int size = 5, next = 18, clears = 0, maxSize = 0;
  bool afterClear = true;
  for (;;) {
    const int code = take(size);
    if (code == 16) {
      ++clears;
      size = 5;
      next = 18;
      afterClear = true;
      continue;
    }
    if (code == 17) break;
    ASSERT_LT(code, next + 1);
    if (!afterClear && next < 4096) {
      ++next;
      if (next == (1 << size) && size < 12) ++size;
    }
    afterClear = false;
    maxSize = std::max(maxSize, size);
  }
  EXPECT_GE(clears, 2);  // the one at the start and at least one for a full table
  EXPECT_EQ(maxSize, 12);
  EXPECT_EQ(Decode(data, 300, 100).pixels, pixels);
}

TEST(GifCoreEncoder, RoundTripsAtEveryDepthInterlacedOrNot) {
  for (int bits = 1; bits <= 8; ++bits) {
    for (bool interlaced : {false, true}) {
      for (auto [w, h] : {std::pair{1, 1}, {1, 4}, {7, 3}, {33, 17}, {256, 9}}) {
        const std::vector<uint8_t> pixels = RandomPixels(size_t(w) * size_t(h), 1 << bits, unsigned(bits * 100 + w));
        const Decoded d = Decode(Encode(pixels, w, h, interlaced, bits), w, h, interlaced);
        EXPECT_EQ(d.status, DecodeStatus::Ok);
        EXPECT_EQ(d.pixels, pixels) << bits << " " << interlaced << " " << w << "x" << h;
        EXPECT_TRUE(d.warnings.empty());
      }
    }
  }
}

TEST(GifCoreEncoder, EncodeBitsCoversTheLargestIndex) {
  const std::vector<uint8_t> pixels{0, 1, 200};
  EXPECT_EQ(EncodeBits(1, pixels.data(), pixels.size()), 8);
  EXPECT_EQ(EncodeBits(4, pixels.data(), 2), 4);
  EXPECT_EQ(EncodeBits(0, pixels.data(), 1), 1);
}

TEST(GifCoreHashTable, InsertLookupAndFullProbeSequences) {
  HashTable t;
  t.Clear();
  EXPECT_EQ(t.Lookup(12345), -1);
  EXPECT_TRUE(t.Insert(12345, 300));
  EXPECT_EQ(t.Lookup(12345), 300);
  // A probe sequence visits only 4004 of the 8009 slots: once the slots of
  // one are taken, inserting there fails and looking up ends.
  HashTable full;
  std::vector<uint32_t> stored, refused;
  for (uint32_t key = 0; key < 10000; ++key) (full.Insert(key, int(key & 0xFFF)) ? stored : refused).push_back(key);
  EXPECT_FALSE(refused.empty());
  EXPECT_LE(stored.size(), size_t(HashTable::kSize));
  for (uint32_t key : stored) ASSERT_EQ(full.Lookup(key), int(key & 0xFFF));
  for (uint32_t key : refused) ASSERT_EQ(full.Lookup(key), -1);
  EXPECT_EQ(HashTable::NextSlot(0), HashTable::kSize - 1);
  EXPECT_EQ(HashTable::NextSlot(5000), 2 * 5000 - HashTable::kSize);
  EXPECT_EQ(HashTable::NextSlot(10), 20);
}

// ---------------------------------------------------------------------------
// Rendering helpers.

TEST(GifCoreDither, APureCubeColourGivesOneIndexAndNoError) {
  uint8_t colors[256 * 3] = {51, 102, 153};
  CubeDitherer d(5, colors, -1);
  std::vector<uint8_t> in(5, 0), out(5);
  for (int y = 0; y < 4; ++y) {
    d.Row(y, in.data(), out.data(), nullptr);
    EXPECT_EQ(out, std::vector<uint8_t>(5, uint8_t(1 * 36 + 2 * 6 + 3))) << y;
  }
}

TEST(GifCoreDither, ErrorsSpreadSoTheAverageColourIsKept) {
  // A grey of 25 lies between levels 0 and 51: about half the pixels light.
  uint8_t colors[256 * 3] = {25, 25, 25, 3, 250, 3};
  const int width = 64;
  CubeDitherer d(width, colors, -1);
  std::vector<uint8_t> in(width, 0), out(width);
  int lit = 0;
  for (int y = 0; y < 64; ++y) {
    d.Row(y, in.data(), out.data(), nullptr);
    for (uint8_t v : out) {
      EXPECT_TRUE(v == 0 || v == 43) << int(v);
      lit += v == 43;
    }
  }
  EXPECT_NEAR(lit / double(width * 64), 25.0 / 51, 0.05);

  // Dark and bright extremes stay inside the cube.
  CubeDitherer e(width, colors, -1);
  std::vector<uint8_t> green(width, 1);
  for (int y = 0; y < 8; ++y) {
    e.Row(y, green.data(), out.data(), nullptr);
    for (uint8_t v : out) EXPECT_LT(v, 216);
  }
}

TEST(GifCoreDither, TransparentPixelsTakeTheNearestEntryAndSetTheirMaskBit) {
  uint8_t colors[256 * 3] = {0, 0, 0, 200, 100, 30};
  CubeDitherer d(10, colors, 1);
  std::vector<uint8_t> in{0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, out(10);
  uint8_t mask[2] = {};
  EXPECT_TRUE(d.Row(1, in.data(), out.data(), mask));  // right to left
  EXPECT_EQ(mask[0], 0x40);
  EXPECT_EQ(mask[1], 0x40);
  EXPECT_EQ(out[1], CubeDitherer::Nearest(200, 100, 30));
  EXPECT_EQ(out[1], 4 * 36 + 2 * 6 + 1);
  EXPECT_EQ(out[0], 0);
}

TEST(GifCoreMask, MaskBitsAreSetMostSignificantFirst) {
  const uint8_t row[10] = {3, 0, 3, 0, 0, 0, 0, 0, 0, 3};
  uint8_t mask[2] = {};
  EXPECT_TRUE(MaskRow(row, 10, 3, mask));
  EXPECT_EQ(mask[0], 0xA0);
  EXPECT_EQ(mask[1], 0x40);
  uint8_t none[2] = {};
  EXPECT_FALSE(MaskRow(row, 10, 7, none));
}
