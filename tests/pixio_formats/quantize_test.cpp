// The GIF writer's colour quantiser, natively: exact palettes when the
// colours fit, at most the allowed number otherwise, colours that follow
// the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "quantize.h"

namespace pixio::gif {
namespace {

// Runs the quantiser on generated colours and checks its palette and its one index per pixel.
// Sources are built as Colour lists and flattened here to the packed r, g, b bytes that Quantize
// takes along with a pixel count, so index i belongs to source colour i.
std::vector<uint8_t> Pixels(const std::vector<Colour>& colours) {
  std::vector<uint8_t> rgb;
  for (const Colour& c : colours) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  return rgb;
}

// Sum of the channel differences, from 0 to 765. The bytes are promoted to int, so a difference
// may be negative before abs.
int Distance(const Colour& a, const Colour& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(QuantizeTest, FewColoursAreKeptExactly) {
  std::vector<Colour> source;
  // 7, 5 and 3 share no factor, so the triples repeat only after 105 steps and 1000 pixels cover
  // all 105.
  for (int i = 0; i < 1000; ++i) source.push_back({uint8_t(i % 7 * 30), uint8_t(i % 5 * 50), uint8_t(i % 3)});
  const std::vector<uint8_t> rgb = Pixels(source);
  const Quantized q = Quantize(rgb.data(), source.size());
  EXPECT_EQ(q.palette.size(), 105u);
  ASSERT_EQ(q.indices.size(), source.size());
  for (size_t i = 0; i < source.size(); ++i) ASSERT_EQ(q.palette.at(q.indices[i]), source[i]) << i;
}

TEST(QuantizeTest, ManyColoursFitTheLimit) {
  std::vector<Colour> source;
  // Red is i modulo 256 and green is i / 256, at most 156, so all 40000 colours differ.
  for (int i = 0; i < 40000; ++i) source.push_back({uint8_t(i), uint8_t(i / 256), uint8_t(i * 7 / 13)});
  const std::vector<uint8_t> rgb = Pixels(source);
  for (int limit : {256, 16, 2}) {
    SCOPED_TRACE(limit);
    const Quantized q = Quantize(rgb.data(), source.size(), limit);
    EXPECT_LE(q.palette.size(), size_t(limit));
    ASSERT_EQ(q.indices.size(), source.size());
    for (uint8_t index : q.indices) ASSERT_LT(index, q.palette.size());
  }
  // Limits outside 2 to 256 are brought into that range.
  EXPECT_LE(Quantize(rgb.data(), source.size(), 1000).palette.size(), 256u);
  EXPECT_EQ(Quantize(rgb.data(), source.size(), 1).palette.size(), 2u);
}

TEST(QuantizeTest, PaletteFollowsWhereThePixelsAre) {
  // Two noisy clusters, one red and one blue, in two colours: one for each.
  std::vector<Colour> source;
  for (int i = 0; i < 3000; ++i) {
    // Runs through 0 to 20. A colour in the middle of its cluster is at most 3 * 10 = 30 from any
    // member, within the 40 allowed below, while the two clusters lie about 430 apart.
    const uint8_t noise = uint8_t(i * 37 % 21);
    source.push_back(i % 2 ? Colour{uint8_t(220 + noise), noise, uint8_t(10 + noise)}
                           : Colour{noise, uint8_t(20 + noise), uint8_t(200 + noise)});
  }
  const std::vector<uint8_t> rgb = Pixels(source);
  const Quantized q = Quantize(rgb.data(), source.size(), 2);
  ASSERT_EQ(q.palette.size(), 2u);
  for (size_t i = 0; i < source.size(); ++i) ASSERT_LE(Distance(q.palette[q.indices[i]], source[i]), 40) << i;
  EXPECT_NE(q.indices[0], q.indices[1]);
}

TEST(QuantizeTest, NoPixelsGiveOneColour) {
  const Quantized q = Quantize(nullptr, 0);
  // Below the smallest limit of 2: the limit is a ceiling, not a size to fill.
  EXPECT_EQ(q.palette.size(), 1u);
  EXPECT_TRUE(q.indices.empty());
}

}  // namespace
}  // namespace pixio::gif
