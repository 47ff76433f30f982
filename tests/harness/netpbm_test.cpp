// The reader of reference decoders' output, natively with sanitizers.
#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

#include "image.h"

using orvo::test::ParseNetpbm;

namespace {
std::optional<orvo::test::Image> Parse(const std::string& bytes) {
  // The length is passed along, so zero bytes inside the data don't end it.
  return ParseNetpbm(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

TEST(Netpbm, ReadsPamPpmAndPgm) {
  const auto pam = Parse("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                         "\x01\x02\x03\x04\x05\x06\x07\x08"s);
  ASSERT_TRUE(pam);
  EXPECT_EQ(pam->at(1, 0), (orvo::test::Rgba{5, 6, 7, 8}));
  // The s suffix keeps the zero bytes, where a plain literal would stop at the first. A maximum of
  // 65535 means two bytes per sample, high byte first: 0x8000 becomes 128 of 255.
  const auto ppm = Parse("P6 # comment\n1 1\n65535\n\xFF\xFF\x00\x00\x80\x00"s);
  ASSERT_TRUE(ppm);
  EXPECT_EQ(ppm->at(0, 0), (orvo::test::Rgba{255, 0, 128, 255}));
  const auto pgm = Parse("P5\n1 1\n255\n\x40"s);
  ASSERT_TRUE(pgm);
  EXPECT_EQ(pgm->at(0, 0), (orvo::test::Rgba{64, 64, 64, 255}));
}

TEST(Netpbm, RefusesMalformedOrTruncatedFiles) {
  // Covers empty input, missing sizes, cut-off pixels, the text variant P3, huge dimensions, a
  // maximum of 0 and an unknown header field.
  for (const std::string bad : {"", "P6", "P6\n2 2\n255\n\x01", "P7\nWIDTH 1\nENDHDR\n", "P3\n1 1\n255\n1 2 3",
                                "P6\n99999999 99999999\n255\n", "P6\n1 1\n0\n\x01\x02\x03", "P7\nBOGUS 1\nENDHDR\n"}) {
    EXPECT_FALSE(Parse(bad)) << bad;
  }
}
