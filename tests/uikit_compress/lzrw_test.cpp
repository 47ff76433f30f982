// The block coder on its own: exact blocks for known inputs, round trips of
// many kinds of data, and blocks that are not valid.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lzrw.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& in) {
  Bytes out(in.size() + 6);
  out.resize(LZRWCompress(in.data(), out.data(), uint16_t(in.size())));
  return out;
}

Bytes Decompress(const Bytes& block, size_t capacity = kLZRWChunkSize) {
  Bytes out(capacity);
  const int n = LZRWDecompress(block.data(), out.data(), uint16_t(block.size()), capacity);
  if (n < 0) return Bytes{0xDE, 0xAD};  // never a valid output of these tests
  out.resize(size_t(n));
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = uint8_t(rng());
  return b;
}

TEST(LZRWCompress, KnownBlocks) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes block;
  };
  const Case cases[] = {
      {"empty input is stored", {}, {0x80}},
      {"100 equal bytes are one run", Bytes(100, 0x5A), {0x40, 0x80, 0x00, 0x00, 0x00, 84, 0x5A}},
      // Three literals and a copy of six bytes from three back; 8 bytes are
      // not above 9, so the block stays compressed.
      {"abcabcabc", Text("abcabcabc"), {0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x33}},
      {"two bytes are stored", Text("ab"), {0x80, 'a', 'b'}},
      // 16 equal bytes are the shortest run; 15 are a literal and a copy
      // chain (run test first, then matches).
      {"16 equal bytes", Bytes(16, 7), {0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(Compress(c.in), c.block) << c.name;
}

TEST(LZRWCompress, BlockOfTheInputsLengthStaysCompressed) {
  // Three literals and a copy of five: 8 bytes for 8.
  const Bytes in = Text("abcabcab");
  const Bytes block = Compress(in);
  EXPECT_EQ(block, (Bytes{0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x32}));
  EXPECT_EQ(Decompress(block), in);
}

TEST(LZRWCompress, RandomDataIsStored) {
  const Bytes in = Random(1000, 1);
  const Bytes block = Compress(in);
  ASSERT_EQ(block.size(), 1001u);
  EXPECT_EQ(block[0], kLZRWFlagStored);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), block.begin() + 1));
}

TEST(LZRWCompress, LongRunsSplitAt4095) {
  const Bytes in(5000, 9);
  const Bytes block = Compress(in);
  // Run of 4095, then a run of 905.
  const Bytes want{0x40, 0xC0, 0x00, 0x00, 0x0F, 0xEF, 9, 0x00, 0x03, 0x79, 9};
  EXPECT_EQ(block, want);
  EXPECT_EQ(Decompress(block), in);
}

TEST(LZRWCompress, GroupsOfSixteenItems) {
  // 40 distinct bytes repeated: the rest is copies, the control words sit
  // every 16 items.
  Bytes in;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 40; ++i) in.push_back(uint8_t(i * 7));
  const Bytes block = Compress(in);
  EXPECT_EQ(block[0], kLZRWFlagCompressed);
  EXPECT_LT(block.size(), in.size());
  // The first group: 16 literals, control 0.
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[2], 0);
  EXPECT_EQ(Decompress(block), in);
}

TEST(LZRWRoundTrip, KindsOfData) {
  struct Case {
    const char* name;
    Bytes in;
  };
  Bytes text;
  const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
  while (text.size() < kLZRWChunkSize) text.insert(text.end(), sentence.begin(), sentence.end());
  text.resize(kLZRWChunkSize);
  Bytes mixed = Random(3000, 2);
  mixed.insert(mixed.end(), 5000, 0);
  for (int i = 0; i < 2000; ++i) mixed.push_back(uint8_t(i % 3));
  Bytes overlap(1, 1);
  for (int i = 0; i < 200; ++i) overlap.push_back(uint8_t(i & 1 ? 1 : 2));
  Bytes far = Random(5000, 3);  // matches more than 4095 back are not used
  far.insert(far.end(), far.begin(), far.begin() + 100);
  const Case cases[] = {
      {"one byte", {42}},
      {"text, a full chunk", text},
      {"random", Random(kLZRWChunkSize, 4)},
      {"zeros, a full chunk", Bytes(kLZRWChunkSize, 0)},
      {"mixed", mixed},
      {"alternating bytes", overlap},
      {"repeat beyond the window", far},
  };
  for (const Case& c : cases) {
    const Bytes block = Compress(c.in);
    EXPECT_LE(block.size(), c.in.size() + 1) << c.name;
    EXPECT_EQ(Decompress(block), c.in) << c.name;
  }
}

TEST(LZRWRoundTrip, PositionsAbove32767NeverServeAsSources) {
  // A chunk longer than 32768 bytes: the repeat at the end finds its source
  // above 32767, which the 16-bit table cannot hold, so it stays literal;
  // the data still comes back.
  Bytes in = Random(kLZRWChunkSize, 5);
  std::memcpy(in.data() + 32770, in.data() + 32760, 8);
  EXPECT_EQ(Decompress(Compress(in)), in);
}

TEST(LZRWFindMatch, HashProbe) {
  int16_t table[4096];
  std::memset(table, 0xFF, sizeof table);
  const Bytes s = Text("xyzxyzxyQ");
  int m = -1, q = -1;
  EXPECT_FALSE(LZRWFindMatch(s.data(), 0, int(s.size()), table, m, q));
  EXPECT_TRUE(LZRWFindMatch(s.data(), 3, int(s.size()), table, m, q));
  EXPECT_EQ(m, 5);  // xyzxy, then Q differs from z
  EXPECT_EQ(q, 0);
  // The table took position 3: a probe at 6 ("xyQ") finds no 3-byte match.
  EXPECT_FALSE(LZRWFindMatch(s.data(), 6, int(s.size()), table, m, q));
  // The last two positions never match.
  EXPECT_FALSE(LZRWFindMatch(s.data(), 7, int(s.size()), table, m, q));
}

TEST(LZRWDecompress, RefusesInvalidBlocks) {
  struct Case {
    const char* name;
    Bytes block;
    size_t capacity;
  };
  const Case cases[] = {
      {"no flag byte", {}, 100},
      {"no control word", {0x40, 0x00}, 100},
      {"copy before the start", {0x40, 0x80, 0x00, 0x00, 0x13}, 100},
      {"copy reaches past what exists", {0x40, 0x40, 0x00, 'a', 0x00, 0x23}, 100},
      {"short copy item", {0x40, 0x80, 0x00, 0x01}, 100},
      {"short run item", {0x40, 0x80, 0x00, 0x00, 0x00, 0x05}, 100},
      {"run past the output", {0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 1}, 100},
      {"stored past the output", {0x80, 1, 2, 3, 4}, 3},
      {"literal past the output", {0x40, 0x00, 0x00, 1, 2, 3, 4}, 3},
      {"half a control word", [] {
         Bytes b{0x40, 0x00, 0x00};
         for (int i = 0; i < 16; ++i) b.push_back(uint8_t(i));
         b.push_back(0x00);
         return b;
       }(), 100},
  };
  for (const Case& c : cases) {
    Bytes out(c.capacity + 16, 0xCC);
    EXPECT_EQ(LZRWDecompress(c.block.data(), out.data(), uint16_t(c.block.size()), c.capacity), -1) << c.name;
    // Nothing written beyond the capacity.
    for (size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << c.name;
  }
}

TEST(LZRWDecompress, OverlappingCopyRepeatsThePattern) {
  // 'a', 'b', then a copy of 10 bytes from 2 back.
  const Bytes block{0x40, 0x20, 0x00, 'a', 'b', 0x00, 0x27};
  EXPECT_EQ(Decompress(block), Text("abababababab"));
}

TEST(LZRWDecompress, ControlWordAtTheEndEndsTheBlock) {
  Bytes block{0x40, 0x00, 0x00};
  for (int i = 0; i < 16; ++i) block.push_back(uint8_t(i));
  block.insert(block.end(), {0x80, 0x00});
  Bytes want;
  for (int i = 0; i < 16; ++i) want.push_back(uint8_t(i));
  EXPECT_EQ(Decompress(block), want);
}

TEST(LZRWDecompress, AnyOtherFlagDecodesAsCompressed) {
  const Bytes block{0x00, 0x00, 0x00, 'h', 'i'};
  EXPECT_EQ(Decompress(block), Text("hi"));
}

}  // namespace
