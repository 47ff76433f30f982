// The BMP codec and colour reduction on their own (native, with sanitizers).
#include <gtest/gtest.h>

#include <set>

#include "bmpcodec.h"

namespace {

using bmpcodec::Dib;

Dib Sample(int width, int height, int bitCount, bool rgb565 = false) {
  Dib dib;
  dib.width = width;
  dib.height = height;
  dib.bitCount = bitCount;
  dib.rgb565 = rgb565;
  if (bitCount <= 8)
    for (int i = 0; i < (1 << bitCount); ++i) dib.colors.push_back(uint32_t(i * 0x010203) & 0xFFFFFF);
  dib.bits.resize(dib.Stride() * size_t(height));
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
    Dib in = Sample(13, 7, c.bits, c.rgb565);
    std::vector<uint8_t> file = bmpcodec::EncodeFile(in);
    Dib out;
    std::string error;
    size_t used = 0;
    ASSERT_TRUE(bmpcodec::DecodeFile(file.data(), file.size(), out, error, &used)) << error;
    EXPECT_EQ(used, file.size());
    EXPECT_EQ(out.bitCount, c.bits);
    EXPECT_EQ(out.rgb565, c.rgb565);
    EXPECT_EQ(out.colors, in.colors);
    // Padding bytes at the ends of rows are not the image's.
    for (int y = 0; y < 7; ++y)
      for (size_t x = 0; x < (13 * size_t(c.bits) + 7) / 8 - (13 * c.bits % 8 ? 1 : 0); ++x)
        ASSERT_EQ(out.bits[y * out.Stride() + x], in.bits[y * in.Stride() + x]) << x << "," << y;
  }
}

TEST(BmpCodec, MalformedHeadersAreRefusedWithoutReadingPastTheData) {
  std::vector<uint8_t> good = bmpcodec::EncodeFile(Sample(4, 4, 8));
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Dib dib;
    std::string error;
    // Every prefix is refused (the pixels come last), and ASan watches the reads.
    std::vector<uint8_t> part(good.begin(), good.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(bmpcodec::DecodeFile(part.data(), part.size(), dib, error)) << cut;
    EXPECT_FALSE(error.empty());
  }
}

TEST(BmpCodec, ReductionKeepsFewColoursExactlyAndLimitsMany) {
  std::vector<uint32_t> few;
  for (int i = 0; i < 1000; ++i) few.push_back(uint32_t((i % 256) * 0x00010307) & 0xFFFFFF);
  bmpcodec::Reduced exact = bmpcodec::ReduceColors(few.data(), few.size(), 256);
  ASSERT_LE(exact.palette.size(), 256u);
  for (size_t i = 0; i < few.size(); ++i) ASSERT_EQ(exact.palette[exact.indices[i]], few[i]);

  std::vector<uint32_t> many;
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
  EXPECT_EQ(mono.palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(bmpcodec::NearestColor(mono.palette, 0x202020), 0);
  EXPECT_EQ(bmpcodec::NearestColor(mono.palette, 0xE0D0F0), 1);
}

}  // namespace
