// The portable pixel core: operation tables at every depth, identities,
// brightness/contrast, grey and monochrome, free rotation and skew, and
// the DIB validation of hostile headers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "dib_fixture.h"
#include "ops.h"
#include "pixio_errors.h"
#include "simd.h"

namespace pixio::test {
namespace {

using Operation = int (*)(const DibView&, DibAllocator&, DibOut*);

// Runs an operation on a DIB; the result bytes (empty on failure).
template <class F>
std::vector<uint8_t> Apply(const std::vector<uint8_t>& dib, F op, int* error = nullptr) {
  // A DIB that ParseDib refuses never reaches the operation, and its code takes the place of the
  // operation's own. A failed step returns an empty vector, which ParseDib refuses in turn, so
  // calls can be chained without a check between them.
  DibView view;
  int code = ParseDib(dib.data(), dib.size(), &view);
  VectorAllocator alloc;
  DibOut out;
  if (code == 0) code = op(view, alloc, &out);
  if (error) *error = code;
  return code == 0 ? alloc.buffer : std::vector<uint8_t>{};
}

::testing::AssertionResult SameColors(const Pixels& expected, const Pixels& actual) {
  // The sizes must agree before the loops run, because both images are indexed with the bounds of
  // the expected one. A result with its sides swapped is reported here as a size, not as a list of
  // wrong pixels.
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      if (!(expected.at(x, y) == actual.at(x, y)))
        return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << Describe(actual.at(x, y))
                                             << ", expected " << Describe(expected.at(x, y));
  return ::testing::AssertionSuccess();
}

// Letters name pixels of a 3 x 2 image; each table row is an operation and
// its result written out by hand.
TEST(PixelCoreTest, FlipsAndTurnsMoveLetteredPixelsAsDrawn) {
  const Layout layout{"24bit", 24};
  const char* source[] = {"ABC", "DEF"};
  // 'A' to 'F' become labels 0 to 5. The expected rows go through the same subtraction, so equal
  // letters give equal colours on both sides.
  auto label = [&](int x, int y) { return source[y][x] - 'A'; };
  const std::vector<uint8_t> dib = MakeDib(layout, 3, 2, label);
  struct Case {
    const char* name;
    Operation op;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"flip horizontal", FlipHorizontal, {"CBA", "FED"}},
      {"flip vertical", FlipVertical, {"DEF", "ABC"}},
      {"rotate 90 clockwise", Rotate90, {"DA", "EB", "FC"}},
      {"rotate 180", Rotate180, {"FED", "CBA"}},
      {"rotate 270 clockwise", Rotate270, {"CF", "BE", "AD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = int(c.rows[0].size()), h = int(c.rows.size());
    // The result size comes from the drawn rows, 2 x 3 for a quarter turn of the 3 x 2 source. All
    // rows of a case must be as long as its first, since w is taken from that one alone.
    const Pixels expected = ReadPixels(MakeDib(layout, w, h, [&](int x, int y) { return c.rows[y][x] - 'A'; }));
    EXPECT_TRUE(SameColors(expected, ReadPixels(Apply(dib, c.op))));
  }
}

struct Mapping {
  const char* name;
  Operation op;
  // True for the quarter turns, whose result is h x w. Tests size the expected image by it before
  // they ask for source pixels.
  bool swapsSize;
  // The source pixel of result pixel (x, y) of a source of w x h.
  void (*source)(int x, int y, int w, int h, int* sx, int* sy);
};

// The mappings run backwards, from a result pixel to where it came from, and w and h are the size
// of the source, not of the result. On the 3 x 2 lettered image Rotate90 at (0, 0) gives sx = 0,
// sy = 2 - 1 - 0 = 1, the letter D, and Rotate270 gives sx = 3 - 1 - 0 = 2, sy = 0, the letter C,
// as drawn in the table above.
const Mapping kMappings[] = {
    {"FlipHorizontal", FlipHorizontal, false, [](int x, int y, int w, int, int* sx, int* sy) { *sx = w - 1 - x; *sy = y; }},
    {"FlipVertical", FlipVertical, false, [](int x, int y, int, int h, int* sx, int* sy) { *sx = x; *sy = h - 1 - y; }},
    {"Rotate90", Rotate90, true, [](int x, int y, int, int h, int* sx, int* sy) { *sx = y; *sy = h - 1 - x; }},
    {"Rotate180", Rotate180, false, [](int x, int y, int w, int h, int* sx, int* sy) { *sx = w - 1 - x; *sy = h - 1 - y; }},
    {"Rotate270", Rotate270, true, [](int x, int y, int w, int, int* sx, int* sy) { *sx = w - 1 - y; *sy = x; }},
};

// The fixture holds no state. Each TEST_P below runs once per layout listed in the instantiation,
// and reads its layout with GetParam.
class EveryLayoutTest : public ::testing::TestWithParam<Layout> {};

// 11 x 3 crosses byte boundaries at 1 and 4 bits and leaves row padding.
TEST_P(EveryLayoutTest, FlipsAndTurnsKeepLayoutAndMovePixels) {
  const Layout& layout = GetParam();
  const int w = 11, h = 3;
  const std::vector<uint8_t> dib = MakeDib(layout, w, h, DistinctLabels(layout.bitCount));
  const Pixels source = ReadPixels(dib);
  ASSERT_EQ(source.width, w);
  DibView in;
  ASSERT_EQ(ParseDib(dib.data(), dib.size(), &in), 0);
  for (const Mapping& m : kMappings) {
    SCOPED_TRACE(m.name);
    const std::vector<uint8_t> result = Apply(dib, m.op);
    DibView out;
    ASSERT_EQ(ParseDib(result.data(), result.size(), &out), 0);
    // These operations only move pixels, so depth, channel masks and colour table must come
    // through unchanged. Comparing colours alone would not notice a result converted to another
    // depth.
    EXPECT_EQ(out.bitCount, in.bitCount);
    EXPECT_EQ(out.masks, in.masks);
    EXPECT_EQ(out.colors, in.colors);
    Pixels expected;
    expected.width = m.swapsSize ? h : w;
    expected.height = m.swapsSize ? w : h;
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x) {
        // Colours are appended row by row in result order, so each step asks the mapping for the
        // one source pixel that belongs at the next place.
        int sx = 0, sy = 0;
        m.source(x, y, w, h, &sx, &sy);
        expected.colors.push_back(source.at(sx, sy));
      }
    EXPECT_TRUE(SameColors(expected, ReadPixels(result)));
  }
}

TEST_P(EveryLayoutTest, IdentitiesHold) {
  const Layout& layout = GetParam();
  const std::vector<uint8_t> dib = MakeDib(layout, 7, 5, DistinctLabels(layout.bitCount));
  const Pixels source = ReadPixels(dib);

  EXPECT_TRUE(SameColors(source, ReadPixels(Apply(Apply(dib, Invert), Invert)))) << "two inverts";
  std::vector<uint8_t> turned = dib;
  // The size goes 7 x 5, 5 x 7, 7 x 5, 5 x 7, 7 x 5, so both row lengths, each with its own
  // padding, serve as source and as result.
  for (int i = 0; i < 4; ++i) turned = Apply(turned, Rotate90);
  EXPECT_TRUE(SameColors(source, ReadPixels(turned))) << "four quarter turns";
  // Apply calls an operation with view, allocator and result only. Operations with more arguments
  // are wrapped in a lambda that fixes those and puts the rest in their order.
  EXPECT_TRUE(SameColors(source, ReadPixels(Apply(dib, [](auto& v, auto& a, auto* o) {
                return BrightnessContrast(v, 0, 0, a, o);
              })))) << "brightness 0, contrast 0";
  // The horizontal flip sends x to w - 1 - x and the vertical one y to h - 1 - y. Together that is
  // the half turn, which ties three separate routines to each other.
  EXPECT_TRUE(SameColors(ReadPixels(Apply(Apply(dib, FlipHorizontal), FlipVertical)), ReadPixels(Apply(dib, Rotate180))));

  // Free rotation by multiples of 90 is the exact routine, byte for byte.
  auto rotate = [&](int degrees) {
    return Apply(dib, [degrees](auto& v, auto& a, auto* o) { return RotateAny(v, degrees, true, a, o); });
  };
  EXPECT_EQ(rotate(90), Apply(dib, Rotate90));
  // Negative angles count the other way round the circle: -270 + 360 = 90 and -90 + 360 = 270.
  // Both must land on the same exact routine as their positive twin.
  EXPECT_EQ(rotate(-270), Apply(dib, Rotate90));
  EXPECT_EQ(rotate(180), Apply(dib, Rotate180));
  EXPECT_EQ(rotate(270), Apply(dib, Rotate270));
  EXPECT_EQ(rotate(-90), Apply(dib, Rotate270));
  // A full turn is held to equal colours only, not to equal bytes as the turns above are.
  EXPECT_TRUE(SameColors(source, ReadPixels(rotate(360))));
}

TEST_P(EveryLayoutTest, InvertTurnsEveryColourToItsComplement) {
  const Layout& layout = GetParam();
  const std::vector<uint8_t> dib = MakeDib(layout, 5, 2, DistinctLabels(layout.bitCount));
  const Pixels source = ReadPixels(dib);
  const Pixels inverted = ReadPixels(Apply(dib, Invert));
  ASSERT_EQ(inverted.colors.size(), source.colors.size());
  // The 16-bit case works because a narrow channel widens by repeating its bits, so inverting the
  // bits inverts the widened value. The 5-bit value 00011 reads as 0x18 = 24; its complement 11100
  // reads as 0xE7 = 231 = 255 - 24.
  for (size_t i = 0; i < source.colors.size(); ++i) {
    const Quad& s = source.colors[i];
    const Quad& d = inverted.colors[i];
    // 16-bit channels hold 5 or 6 bits: the complement is exact there too.
    EXPECT_EQ(d, (Quad{uint8_t(255 - s.b), uint8_t(255 - s.g), uint8_t(255 - s.r), 0})) << "pixel " << i;
  }
}

// Sizes around the vector paths' steps (4 result rows by 4 pixels for the
// quarter turns, 5 pixels for flips, 16 and 32 bytes for the channel map),
// their edges and the pixel-by-pixel remainders.
TEST_P(EveryLayoutTest, EverySizeGivesTheSamePixelsAsTheMapping) {
  const Layout& layout = GetParam();
  // With 37 x 29 both sides leave one pixel over after steps of 4, and a flip in steps of 5 leaves
  // two. 1 x 1 is smaller than any step, and 100 x 5 and 4 x 300 are long in one direction only.
  for (auto [w, h] : {std::pair{1, 1}, {2, 7}, {5, 4}, {6, 9}, {7, 8}, {31, 17}, {37, 29}, {100, 5}, {4, 300}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<uint8_t> dib = MakeDib(layout, w, h, DistinctLabels(layout.bitCount));
    const Pixels source = ReadPixels(dib);
    for (const Mapping& m : kMappings) {
      SCOPED_TRACE(m.name);
      Pixels expected;
      expected.width = m.swapsSize ? h : w;
      expected.height = m.swapsSize ? w : h;
      for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
          int sx = 0, sy = 0;
          m.source(x, y, w, h, &sx, &sy);
          expected.colors.push_back(source.at(sx, sy));
        }
      ASSERT_TRUE(SameColors(expected, ReadPixels(Apply(dib, m.op))));
    }
    uint8_t table[256];
    // The expected colours use the library's own table, so this test proves only that the table
    // reaches every pixel at every size. The table's values are checked against written numbers in
    // BrightnessAndContrastTable.
    BrightnessContrastTable(-35, 60, table);
    const Pixels adjusted = ReadPixels(Apply(dib, [](auto& v, auto& a, auto* o) { return BrightnessContrast(v, -35, 60, a, o); }));
    const Pixels inverted = ReadPixels(Apply(dib, Invert));
    ASSERT_EQ(adjusted.colors.size(), source.colors.size());
    ASSERT_EQ(inverted.colors.size(), source.colors.size());
    // Only the exact comparisons are skipped; the mappings and result sizes above have been
    // checked by now. InvertTurnsEveryColourToItsComplement covers 16-bit inversion and
    // BrightnessReachesPixelsTablesAndMasks covers brightness with a tolerance.
    if (layout.bitCount == 16) continue;  // 5-bit channels round: checked elsewhere
    for (size_t i = 0; i < source.colors.size(); ++i) {
      const Quad& q = source.colors[i];
      ASSERT_EQ(adjusted.colors[i], (Quad{table[q.b], table[q.g], table[q.r], 0})) << "pixel " << i;
      ASSERT_EQ(inverted.colors[i], (Quad{uint8_t(255 - q.b), uint8_t(255 - q.g), uint8_t(255 - q.r), 0})) << "pixel " << i;
    }
  }
}

// The layout's name becomes the suffix of the test name. GoogleTest accepts only letters, digits
// and underscores there and wants each suffix once, so a new layout needs a unique name of that
// form.
INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayoutTest, ::testing::ValuesIn(AllLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PixelCoreTest, PalettedImagesChangeTheirTableNotTheirIndices) {
  const Layout layout{"8bit", 8};
  const std::vector<uint8_t> dib = MakeDib(layout, 4, 4, DistinctLabels(8));
  DibView in, out;
  ASSERT_EQ(ParseDib(dib.data(), dib.size(), &in), 0);
  const std::vector<uint8_t> result = Apply(dib, Invert);
  ASSERT_EQ(ParseDib(result.data(), result.size(), &out), 0);
  // The whole stride is compared, so the row's bytes must be identical. The change of colour then
  // has to come from the table, which the next check shows at entry 3.
  EXPECT_EQ(0, std::memcmp(in.Row(0), out.Row(0), in.stride));
  EXPECT_EQ(out.colors[3], (Quad{uint8_t(255 - in.colors[3].b), uint8_t(255 - in.colors[3].g),
                                 uint8_t(255 - in.colors[3].r), 0}));
}

TEST(PixelCoreTest, BrightnessAndContrastTable) {
  struct Case {
    int brightness, contrast, in, out;
  };
  // The numbers follow from adding brightness as a percentage of 255 first, then stretching about
  // 127.5, then rounding and clamping. For {20, 30, 100}: 100 + 51 = 151, 23.5 above the middle;
  // divided by 1 - 0.3 that is 33.6, and 127.5 + 33.6 rounds to 161. Contrast first would give
  // 139. Negative contrast multiplies instead: at -50, value 0 becomes 127.5 - 63.75, rounded to
  // 64. Contrast 100 is a threshold between 127 and 128.
  const Case cases[] = {
      {0, 0, 0, 0},       {0, 0, 77, 77},       {0, 0, 255, 255},
      {50, 0, 0, 128},    {50, 0, 200, 255},    {-50, 0, 100, 0},     {-20, 0, 100, 49},
      {0, 50, 100, 73},   {0, 50, 200, 255},    {0, 50, 128, 129},    {0, -50, 0, 64},
      {0, -50, 255, 191}, {0, -100, 0, 128},    {0, -100, 255, 128},  {0, 100, 127, 0},
      {0, 100, 128, 255}, {200, 0, 0, 255},     {-200, 0, 255, 0},    {20, 30, 100, 161},
  };
  for (const Case& c : cases) {
    uint8_t table[256];
    BrightnessContrastTable(c.brightness, c.contrast, table);
    EXPECT_EQ(table[c.in], c.out) << "brightness " << c.brightness << " contrast " << c.contrast << " value " << c.in;
  }
}

TEST(PixelCoreTest, BrightnessReachesPixelsTablesAndMasks) {
  for (const Layout& layout : AllLayouts()) {
    SCOPED_TRACE(layout.name);
    const std::vector<uint8_t> dib = MakeDib(layout, 3, 3, DistinctLabels(layout.bitCount));
    const Pixels source = ReadPixels(dib);
    const Pixels result = ReadPixels(Apply(dib, [](auto& v, auto& a, auto* o) {
      return BrightnessContrast(v, 30, 0, a, o);
    }));
    uint8_t table[256];
    BrightnessContrastTable(30, 0, table);
    ASSERT_EQ(result.colors.size(), source.colors.size());
    // One step of a 5-bit channel is about 255 / 31 = 8.2 in 8-bit terms, so a table value stored
    // in such a channel can come back several units away. Other depths must match exactly.
    const int tolerance = layout.bitCount == 16 ? 8 : 0;  // 5-bit channels round
    for (size_t i = 0; i < source.colors.size(); ++i) {
      EXPECT_NEAR(result.colors[i].r, table[source.colors[i].r], tolerance);
      EXPECT_NEAR(result.colors[i].g, table[source.colors[i].g], tolerance);
      EXPECT_NEAR(result.colors[i].b, table[source.colors[i].b], tolerance);
    }
  }
}

TEST(PixelCoreTest, GreyAndMonochromeUseLuminance) {
  struct Case {
    Quad color;
    uint8_t grey;
  };
  // A Quad lists blue, green, red, so the first case is pure red. The greys fit the weights 0.299,
  // 0.587 and 0.114: the last case is 0.299 * 40 + 0.587 * 200 + 0.114 * 10 = 130.5, rounded up to
  // 131.
  const Case cases[] = {
      {{0, 0, 255, 0}, 76},   {{0, 255, 0, 0}, 150},    {{255, 0, 0, 0}, 29},     {{255, 255, 255, 0}, 255},
      {{0, 0, 0, 0}, 0},      {{128, 128, 128, 0}, 128}, {{127, 127, 127, 0}, 127}, {{10, 200, 40, 0}, 131},
  };
  const Layout layout{"24bit", 24};
  std::vector<uint8_t> dib = MakeDib(layout, int(std::size(cases)), 1, [](int x, int) { return x; });
  DibView view;
  ASSERT_EQ(ParseDib(dib.data(), dib.size(), &view), 0);
  // The labels given to MakeDib only fill the space. Row(0) points into dib itself, so writing
  // through it replaces the pixels that the Apply calls below read. The first three bytes of a
  // Quad are in the order of a 24-bit pixel.
  uint8_t* row = const_cast<uint8_t*>(view.Row(0));
  for (size_t i = 0; i < std::size(cases); ++i) std::memcpy(row + 3 * i, &cases[i].color, 3);

  const std::vector<uint8_t> grey = Apply(dib, Grayscale);
  DibView g;
  ASSERT_EQ(ParseDib(grey.data(), grey.size(), &g), 0);
  EXPECT_EQ(g.bitCount, 8);
  ASSERT_EQ(g.colors.size(), 256u);
  EXPECT_EQ(g.colors[200], (Quad{200, 200, 200, 0}));
  const std::vector<uint8_t> mono = Apply(dib, Monochrome);
  DibView m;
  ASSERT_EQ(ParseDib(mono.data(), mono.size(), &m), 0);
  EXPECT_EQ(m.bitCount, 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(g.Row(0)[i], cases[i].grey) << "pixel " << i;
    // The threshold lies on the rounded grey: 127 gives index 0 and 128 gives index 1. The two
    // table checks after the loop fix index 0 as black and index 1 as white.
    EXPECT_EQ(GetIndex(m.Row(0), int(i), 1), cases[i].grey >= 128 ? 1u : 0u) << "pixel " << i;
  }
  EXPECT_EQ(m.colors[0], (Quad{0, 0, 0, 0}));
  EXPECT_EQ(m.colors[1], (Quad{255, 255, 255, 0}));
}

// Every pixel has label 1, so anything other than LabelColor(1) in a result was filled in or
// blended by the operation.
std::vector<uint8_t> Solid(int w, int h, int bitCount = 24) {
  return MakeDib(Layout{"solid", bitCount}, w, h, [](int, int) { return 1; });
}

TEST(PixelCoreTest, FreeRotationFillsUncoveredCornersWithWhite) {
  const Quad white{255, 255, 255, 0};
  const Quad inside = LabelColor(1);
  for (int bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> dib = Solid(20, 10, bits);
    const Pixels expanded = ReadPixels(Apply(dib, [](auto& v, auto& a, auto* o) { return RotateAny(v, 45, true, a, o); }));
    // 20 x 10 turned by 45 degrees needs (20 + 10) / sqrt 2 = 21.2 each way.
    EXPECT_EQ(expanded.width, 22);
    // 21.2 is rounded up to 22, so that no part of the turned image is cut off.
    EXPECT_EQ(expanded.height, 22);
    EXPECT_EQ(expanded.at(0, 0), white);
    EXPECT_EQ(expanded.at(21, 0), white);
    EXPECT_EQ(expanded.at(0, 21), white);
    EXPECT_EQ(expanded.at(21, 21), white);
    EXPECT_EQ(expanded.at(11, 11), inside);

    // With the fourth argument false the size stays 10 x 10, although the turned square would need
    // 14.1 each way, so its tips are lost. The corner pixel is still uncovered: its centre lies
    // 4.5 * sqrt 2 = 6.4 from the middle along a turned axis, beyond the half side of 5.
    const Pixels kept = ReadPixels(Apply(Solid(10, 10, bits), [](auto& v, auto& a, auto* o) {
      return RotateAny(v, 45, false, a, o);
    }));
    EXPECT_EQ(kept.width, 10);
    EXPECT_EQ(kept.height, 10);
    EXPECT_EQ(kept.at(0, 0), white);
    EXPECT_EQ(kept.at(5, 5), inside);
  }
  DibView out;
  const std::vector<uint8_t> result =
      Apply(Solid(4, 4, 8), [](auto& v, auto& a, auto* o) { return RotateAny(v, 10, true, a, o); });
  ASSERT_EQ(ParseDib(result.data(), result.size(), &out), 0);
  // An angle such as 10 degrees turns an 8-bit source into a 24-bit result, whereas multiples of
  // 90 keep the depth. Callers cannot assume that RotateAny preserves the layout.
  EXPECT_EQ(out.bitCount, 24);
}

TEST(PixelCoreTest, FreeRotationTurnsClockwise) {
  // A 9 x 9 image with one marked pixel right of the centre: turned by 45
  // degrees clockwise it lies down and to the right of the centre, near
  // (4 + 2.83, 4 + 2.83).
  const Layout layout{"24bit", 24};
  const std::vector<uint8_t> dib = MakeDib(layout, 9, 9, [](int x, int y) { return x == 8 && y == 4 ? 0 : 5; });
  const Pixels turned = ReadPixels(Apply(dib, [](auto& v, auto& a, auto* o) { return RotateAny(v, 45, false, a, o); }));
  // The pixel nearest in colour to the marker.
  const Quad marker = LabelColor(0);
  // The start value is above the largest possible distance, 3 * 255 = 765, so the first pixel
  // always replaces it. On a tie the first pixel in row order stays.
  int nearest = 1 << 30, darkX = -1, darkY = -1;
  for (int y = 0; y < turned.height; ++y)
    for (int x = 0; x < turned.width; ++x) {
      const Quad& q = turned.at(x, y);
      const int distance = std::abs(q.r - marker.r) + std::abs(q.g - marker.g) + std::abs(q.b - marker.b);
      if (distance < nearest) {
        nearest = distance;
        darkX = x;
        darkY = y;
      }
    }
  // The expected place is 6.83 in both directions. A tolerance of 1 leaves room for the marker
  // being blended into its neighbours, yet a counterclockwise turn, which would put it near y =
  // 1.17, still fails.
  EXPECT_NEAR(darkX, 7, 1);
  EXPECT_NEAR(darkY, 7, 1);
}

TEST(PixelCoreTest, SkewShearsRowsThenColumns) {
  const Quad white{255, 255, 255, 0};
  const Quad inside = LabelColor(1);
  auto skew = [](int x, int y) {
    // The angles are captured by value because the returned lambda outlives the call that made it;
    // references to x and y would dangle.
    return [x, y](auto& v, auto& a, auto* o) { return Skew(v, x, y, a, o); };
  };
  const std::vector<uint8_t> dib = Solid(10, 10);
  // At 45 degrees the shift grows by one pixel per row, so ten rows add 10 * tan 45 = 10 columns.
  // The samples at x = 2 and x = 17 lie a little inside the slanted edges, away from pixels that
  // may be mixed with white.
  const Pixels right = ReadPixels(Apply(dib, skew(45, 0)));
  EXPECT_EQ(right.width, 20);
  EXPECT_EQ(right.height, 10);
  EXPECT_EQ(right.at(19, 0), white);  // the top row stays left
  EXPECT_EQ(right.at(2, 0), inside);
  EXPECT_EQ(right.at(0, 9), white);   // the bottom row moved right
  EXPECT_EQ(right.at(17, 9), inside);

  const Pixels down = ReadPixels(Apply(dib, skew(0, 45)));
  EXPECT_EQ(down.width, 10);
  EXPECT_EQ(down.height, 20);
  EXPECT_EQ(down.at(0, 19), white);  // the left column stays up
  EXPECT_EQ(down.at(9, 0), white);   // the right column moved down
  EXPECT_EQ(down.at(9, 17), inside);

  EXPECT_TRUE(SameColors(ReadPixels(dib), ReadPixels(Apply(dib, skew(0, 0)))));
  // Either axis alone, in either direction, must be enough for refusal. At 90 degrees the tangent
  // has no finite value, so no result size exists.
  for (auto [x, y] : {std::pair{81, 0}, {0, -81}, {90, 90}}) {
    int error = 0;
    EXPECT_TRUE(Apply(dib, skew(x, y), &error).empty());
    EXPECT_EQ(error, kErrInvalidArgument);
  }
}

// The vector loops against their plain meaning, on buffers of exactly the
// size they may touch (the sanitizers see any byte beyond).
TEST(VectorLoopTest, ChannelMapMatchesItsFormulaAtEveryLength) {
  // Read as factor, offset and right shift, with the result clamped to a byte, these are identity,
  // complement, brightness 20 with contrast 30, the threshold at 128 and the constant 128. For the
  // third, (23406 * 100 + 306615) >> 14 = 161, as in the table test.
  const simd::ByteAffine lines[] = {{16384, 8192, 14}, {-32768, 255 * 32768 + 16384, 15}, {23406, 306615, 14},
                                    {16384, -2080768, 6}, {0, 128 << 15, 15}};
  // Lengths 0 to 100 cover the empty row, rows shorter than one 16-byte step, and every remainder
  // after steps of 16 and 32.
  for (size_t n = 0; n <= 100; ++n) {
    // The eight extra bytes hold a known pattern, so a write past n shows up even without a
    // sanitizer. The source has no spare bytes, which leaves reads beyond it to the sanitizer.
    std::vector<uint8_t> src(n), dst(n + 8, 0xA5);
    for (size_t i = 0; i < n; ++i) src[i] = uint8_t(i * 97 + n);
    for (const simd::ByteAffine& f : lines) {
      // False means that the vector loop did no work, so dst has nothing to compare. GTEST_SKIP
      // leaves the whole test, not just this length.
      if (!simd::MapBytes(src.data(), dst.data(), n, f)) GTEST_SKIP() << "no vector registers here";
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], f(src[i])) << "length " << n << " byte " << i;
      for (size_t i = n; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xA5) << "written beyond, length " << n;
    }
  }
}

TEST(VectorLoopTest, RowReversalStaysInsideTheRow) {
  for (int bytes : {3, 4}) {
    for (int width = 1; width <= 50; ++width) {
      std::vector<uint8_t> src(size_t(width) * bytes), dst(src.size() + 16, 0xA5);
      for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 31 + 7);
      if (!simd::ReverseRow(src.data(), dst.data(), width, bytes)) GTEST_SKIP() << "no vector registers here";
      // Pixels change places but the bytes within each keep their order, so whole pixels are
      // compared. Reversing the row byte by byte would swap blue and red.
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(0, std::memcmp(dst.data() + size_t(x) * bytes, src.data() + size_t(width - 1 - x) * bytes, bytes))
            << bytes << " bytes, width " << width << ", pixel " << x;
      for (size_t i = src.size(); i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xA5) << "written beyond, width " << width;
    }
  }
}

// Header fields of a 40-byte 8-bit 2 x 2 DIB, patched per case.
TEST(DibValidationTest, HostileHeadersAreRefusedWithACode) {
  const std::vector<uint8_t> good = MakeDib(Layout{"8bit", 8}, 2, 2, [](int x, int) { return x; });
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> patch;
    int error;
  };
  // Patched offsets are those of the 40-byte header: 0 its size, 4 width, 8 height, 12 planes, 14
  // bits per pixel, 16 compression, 32 colours used. The oversized cases expect kErrTooLarge
  // although their bits are missing too, so the limits must be tested before the block's length.
  // The lowest height has no positive counterpart in 32 bits, so it cannot simply be negated.
  // Height 3 needs 3 * 4 = 12 bytes of rows where 8 are present.
  const Case cases[] = {
      {"no bytes", [](auto& d) { d.clear(); }, kErrBadDib},
      {"half a header", [](auto& d) { d.resize(20); }, kErrBadDib},
      {"header size 20", [](auto& d) { Put32(d, 0, 20); }, kErrBadDib},
      {"header larger than the block", [](auto& d) { Put32(d, 0, 5000); }, kErrBadDib},
      {"two planes", [](auto& d) { Put16(d, 12, 2); }, kErrBadDib},
      {"7 bits per pixel", [](auto& d) { Put16(d, 14, 7); }, kErrBadDib},
      {"run-length coded", [](auto& d) { Put32(d, 16, 1); }, kErrUnsupported},
      {"bitfields at 8 bits", [](auto& d) { Put32(d, 16, 3); }, kErrBadDib},
      {"zero width", [](auto& d) { Put32(d, 4, 0); }, kErrEmptyImage},
      {"negative width", [](auto& d) { Put32(d, 4, uint32_t(-5)); }, kErrEmptyImage},
      {"zero height", [](auto& d) { Put32(d, 8, 0); }, kErrEmptyImage},
      {"lowest height", [](auto& d) { Put32(d, 8, 0x80000000u); }, kErrTooLarge},
      {"absurd width", [](auto& d) { Put32(d, 4, 0x7FFFFFFF); }, kErrTooLarge},
      {"absurd area", [](auto& d) { Put32(d, 4, 60000); Put32(d, 8, 60000); }, kErrTooLarge},
      {"300 colours", [](auto& d) { Put32(d, 32, 300); }, kErrBadDib},
      {"table beyond the block", [](auto& d) { d.resize(40 + 100); }, kErrTruncated},
      {"bits cut short", [](auto& d) { d.pop_back(); }, kErrTruncated},
      {"rows taller than the bits", [](auto& d) { Put32(d, 8, 3); }, kErrTruncated},
  };
  for (const Case& c : cases) {
    // Each case patches a fresh copy, so its code comes from that one change.
    std::vector<uint8_t> dib = good;
    c.patch(dib);
    DibView view;
    EXPECT_EQ(ParseDib(dib.data(), dib.size(), &view), c.error) << c.name;
  }
  DibView view;
  // The unpatched DIB must parse; otherwise the refusals above could all have a common cause.
  EXPECT_EQ(ParseDib(good.data(), good.size(), &view), 0);
}

TEST(DibValidationTest, MasksMustBeContiguousAndFitThePixel) {
  const Layout layout{"16bit_565", 16, true, {0xF800, 0x07E0, 0x001F}};
  std::vector<uint8_t> dib = MakeDib(layout, 2, 2, [](int x, int) { return x; });
  DibView view;
  ASSERT_EQ(ParseDib(dib.data(), dib.size(), &view), 0);
  EXPECT_EQ(view.masks[0], 0xF800u);
  // The three masks follow the 40-byte header, red first, so offset 40 is the red one. 0xF00F has
  // bits 12 to 15 and 0 to 3 set with a gap between.
  Put32(dib, 40, 0xF00F);  // split red mask
  EXPECT_EQ(ParseDib(dib.data(), dib.size(), &view), kErrBadDib);
  // 0x1F0000 is one unbroken run, bits 16 to 20, so it is refused for its position and not for a
  // gap.
  Put32(dib, 40, 0x1F0000);  // beyond 16 bits
  EXPECT_EQ(ParseDib(dib.data(), dib.size(), &view), kErrBadDib);
}

TEST(DibValidationTest, NarrowChannelsWidenAsGdiWidensThem) {
  // The channel's bits repeated below it: 5 bits abcde read as abcdeabc.
  struct Case {
    uint32_t mask, pixel;
    uint8_t value;
  } cases[] = {
      {0x001F, 0x00, 0},      {0x001F, 0x01, 0x08},   {0x001F, 0x03, 0x18},   {0x001F, 0x10, 0x84},
      {0x001F, 0x1F, 0xFF},   {0x07E0, 0x01 << 5, 4}, {0x07E0, 0x3F << 5, 255}, {0x0001, 1, 255},
      {0x0007, 5, 0xB6},      {0xFF00, 0xAB00, 0xAB}, {0x3FF0, 0x2AB0, 0xAA},   {0x0000, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    // Three bits 101 repeat to 10110110 = 0xB6. Wider fields keep their top 8 bits: 0x2AB0 under
    // 0x3FF0 is 1010101011, read as 0xAA. An empty mask reads as 0 whatever the pixel holds.
    EXPECT_EQ(MaskField(c.mask).Read(c.pixel), c.value) << std::hex << c.mask << " " << c.pixel;
    // Fields of up to 8 bits write the value back to the same bits.
    if (c.mask != 0 && std::popcount(c.mask) <= 8) {
      // Writing keeps the top bits of the value, so 0x84 in a 5-bit field goes back to 10000. The
      // 10-bit field is left out because its two lowest bits are lost in reading.
      EXPECT_EQ(MaskField(c.mask).Write(c.value), c.pixel & c.mask) << std::hex << c.mask << " " << c.pixel;
    }
  }
}

TEST(DibValidationTest, ErrorTextsFitTheCallersBuffer) {
  for (int code = 0; code < kErrErrorCount; ++code) {
    const char* text = ErrorText(code);
    ASSERT_NE(text, nullptr) << code;
    // Strictly less, because the terminating zero needs a place in the buffer as well.
    EXPECT_LT(std::strlen(text), size_t(kErrorTextSize)) << code;
  }
  // kErrErrorCount is one past the last code. It and -1 are the nearest values outside the range,
  // and both must give null instead of reading past the texts.
  EXPECT_EQ(ErrorText(kErrErrorCount), nullptr);
  EXPECT_EQ(ErrorText(-1), nullptr);
}

}  // namespace
}  // namespace pixio::test
