// The BMP codec and colour reduction on their own (native, with sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bmpcodec.h"

namespace {

using bmpcodec::Dib;

// Builds a repeatable test image from its size and depth alone. Depths up to 8 bits get a full
// palette of 2^bitCount entries. Entry 1 is 0x010203, and the mask drops what overflows 24 bits,
// so entry 255 is 0x0100FD.
Dib Sample(int width, int height, int bitCount, bool rgb565 = false) {
  Dib dib;
  dib.width = width;
  dib.height = height;
  dib.bitCount = bitCount;
  dib.rgb565 = rgb565;
  if (bitCount <= 8)
    for (int i = 0; i < (1 << bitCount); ++i) dib.colors.push_back(uint32_t(i * 0x010203) & 0xFFFFFF);
  dib.bits.resize(dib.Stride() * size_t(height));
  // Since 37 is odd, any 256 bytes in a row all differ (11, 48, 85 and so on), so a shifted or
  // swapped row shows up in a comparison.
  for (size_t i = 0; i < dib.bits.size(); ++i) dib.bits[i] = uint8_t(i * 37 + 11);
  if (bitCount == 32)
    for (size_t i = 3; i < dib.bits.size(); i += 4) dib.bits[i] = 0;
  return dib;
}

TEST(BmpCodec, EveryDepthRoundTrips) {
  struct Case {
    int bits;
    bool rgb565;
  };
  for (Case c : {Case{1, false}, Case{4, false}, Case{8, false}, Case{16, false}, Case{16, true}, Case{24, false},
                 Case{32, false}}) {
    SCOPED_TRACE(c.bits);
    // A row of 13 pixels needs padding at every depth but 32. At 1 bit it takes 2 bytes, the
    // second only partly used, and the loop at the end compares just the first.
    Dib in = Sample(13, 7, c.bits, c.rgb565);
    in.xPelsPerMeter = 3780;  // 96 dots per inch
    // Differs from the horizontal value so that swapping the two would be noticed.
    in.yPelsPerMeter = 11811;
    std::vector<uint8_t> file = bmpcodec::EncodeFile(in);
    Dib out;
    std::string error;
    size_t used = 0;
    ASSERT_TRUE(bmpcodec::DecodeFile(file.data(), file.size(), out, error, &used)) << error;
    EXPECT_EQ(used, file.size());
    EXPECT_EQ(out.bitCount, c.bits);
    EXPECT_EQ(out.rgb565, c.rgb565);
    EXPECT_EQ(out.colors, in.colors);
    EXPECT_EQ(out.xPelsPerMeter, 3780);
    EXPECT_EQ(out.yPelsPerMeter, 11811);
    // Padding bytes at the ends of rows are not the image's.
    for (int y = 0; y < 7; ++y)
      for (size_t x = 0; x < (13 * size_t(c.bits) + 7) / 8 - (13 * c.bits % 8 ? 1 : 0); ++x)
        ASSERT_EQ(out.bits[y * out.Stride() + x], in.bits[y * in.Stride() + x]) << x << "," << y;
  }
}

TEST(BmpCodec, MalformedHeadersAreRefusedWithoutReadingPastTheData) {
  std::vector<uint8_t> good = bmpcodec::EncodeFile(Sample(4, 4, 8));
  // Each prefix gets a vector of its own, so its allocation ends at the cut and a read beyond it
  // is caught. At cut 0 the vector is empty and data() may be null.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Dib dib;
    std::string error;
    // Every prefix is refused (the pixels come last), and ASan watches the reads.
    std::vector<uint8_t> part(good.begin(), good.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(bmpcodec::DecodeFile(part.data(), part.size(), dib, error)) << cut;
    EXPECT_FALSE(error.empty());
  }
}

// The plain layout is what DecodeFile makes of a file whose pixels stand as
// they are, told from the head alone; any other file is left to DecodeFile.
TEST(BmpCodec, PlainLayoutAgreesWithTheDecoderOrDeclines) {
  // Writes a header field low byte first, as BMP files store it: 64 becomes 40 00 00 00 in hex.
  auto set32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool plain;
  };
  std::vector<Case> cases;
  for (int bits : {1, 4, 8, 16, 24, 32}) cases.push_back({"depth", bmpcodec::EncodeFile(Sample(13, 7, bits)), true});
  cases.push_back({"5-6-5", bmpcodec::EncodeFile(Sample(13, 7, 16, true)), true});
  std::vector<uint8_t> topDown = bmpcodec::EncodeFile(Sample(5, 3, 24));
  // Offset 22 is the height: 14 bytes of file header, then 8 into the info header. A negative
  // height means the top row comes first.
  set32(topDown, 22, uint32_t(-3));
  cases.push_back({"top-down", topDown, false});
  std::vector<uint8_t> truncated = bmpcodec::EncodeFile(Sample(5, 3, 24));
  truncated.pop_back();
  cases.push_back({"truncated", truncated, false});
  std::vector<uint8_t> rle = bmpcodec::EncodeFile(Sample(4, 2, 8));
  set32(rle, 30, 1);  // RLE8: 0 0 = end of line ... the decoder reads what it can
  cases.push_back({"run-length", rle, false});
  std::vector<uint8_t> longer = bmpcodec::EncodeFile(Sample(6, 4, 8));
  longer.insert(longer.end(), 100, 0xEE);  // bytes after the file: not the image's
  cases.push_back({"trailing bytes", longer, true});
  std::vector<uint8_t> gap = bmpcodec::EncodeFile(Sample(6, 4, 24));
  // Without a palette the pixels start at 14 + 40 = 54. Ten filler bytes move them to 64, so the
  // pixel offset at 10 and the file size at 2 must be rewritten to match.
  gap.insert(gap.begin() + 54, 10, 0xAB);  // pixels further on, as the header says
  set32(gap, 10, 64);
  set32(gap, 2, uint32_t(gap.size()));
  cases.push_back({"pixel offset", gap, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dib decoded;
    std::string error;
    size_t used = 0;
    const bool decodes = bmpcodec::DecodeFile(c.file.data(), c.file.size(), decoded, error, &used);
    Dib plain;
    size_t bitsAt = 0, consumed = 0;
    ASSERT_EQ(bmpcodec::PlainLayout(c.file.data(), c.file.size(), c.file.size(), plain, bitsAt, consumed), c.plain);
    Dib tooShort;
    size_t ignored = 0;
    // The second argument is how many bytes are at hand, the third the size of the whole file.
    // Twenty bytes end inside the info header, so even a plain file is declined.
    EXPECT_FALSE(bmpcodec::PlainLayout(c.file.data(), 20, c.file.size(), tooShort, ignored, ignored));
    if (!c.plain) continue;
    ASSERT_TRUE(decodes) << error;
    EXPECT_EQ(plain.width, decoded.width);
    EXPECT_EQ(plain.height, decoded.height);
    EXPECT_EQ(plain.bitCount, decoded.bitCount);
    EXPECT_EQ(plain.rgb565, decoded.rgb565);
    EXPECT_EQ(plain.colors, decoded.colors);
    EXPECT_EQ(plain.xPelsPerMeter, decoded.xPelsPerMeter);
    // Only the header fields and the palette are filled in; the pixels stay in the file and bitsAt
    // says where.
    EXPECT_TRUE(plain.bits.empty());
    EXPECT_EQ(consumed, used);
    // Must hold before the comparison below, which would otherwise run past the end of the file.
    ASSERT_LE(bitsAt + decoded.bits.size(), c.file.size());
    EXPECT_TRUE(std::equal(decoded.bits.begin(), decoded.bits.end(), c.file.begin() + std::ptrdiff_t(bitsAt)));
    // The bytes before the pixels are all it reads.
    Dib again;
    size_t againAt = 0, againUsed = 0;
    EXPECT_TRUE(bmpcodec::PlainLayout(c.file.data(), bitsAt, c.file.size(), again, againAt, againUsed));
    EXPECT_EQ(againAt, bitsAt);
  }
}

TEST(BmpCodec, ReductionKeepsFewColoursExactlyAndLimitsMany) {
  std::vector<uint32_t> few;
  // The multiplier's low byte is odd, so i % 256 gives exactly 256 different colours, just what
  // the palette can hold.
  for (int i = 0; i < 1000; ++i) few.push_back(uint32_t((i % 256) * 0x00010307) & 0xFFFFFF);
  bmpcodec::Reduced exact = bmpcodec::ReduceColors(few.data(), few.size(), 256);
  ASSERT_LE(exact.palette.size(), 256u);
  for (size_t i = 0; i < few.size(); ++i) ASSERT_EQ(exact.palette[exact.indices[i]], few[i]);

  std::vector<uint32_t> many;
  // 52 steps each of red and green make 2704 different colours, far above the largest limit tried.
  for (uint32_t r = 0; r < 256; r += 5)
    for (uint32_t g = 0; g < 256; g += 5) many.push_back(r << 16 | g << 8 | ((r + g) / 2));
  for (int colors : {2, 16, 256}) {
    bmpcodec::Reduced reduced = bmpcodec::ReduceColors(many.data(), many.size(), colors);
    EXPECT_LE(reduced.palette.size(), size_t(colors));
    std::set<uint8_t> used(reduced.indices.begin(), reduced.indices.end());
    EXPECT_LE(used.size(), size_t(colors));
    for (uint8_t i : used) ASSERT_LT(i, reduced.palette.size());
  }
  // Two colours at most: black and white, whichever is nearer.
  bmpcodec::Reduced mono = bmpcodec::ReduceColors(many.data(), many.size(), 2);
  // The order matters as well: black is index 0 and white index 1, which the next two checks rely
  // on.
  EXPECT_EQ(mono.palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(bmpcodec::NearestColor(mono.palette, 0x202020), 0);
  EXPECT_EQ(bmpcodec::NearestColor(mono.palette, 0xE0D0F0), 1);
}

}  // namespace
