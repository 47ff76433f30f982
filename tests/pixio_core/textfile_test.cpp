// LoadASCIIFile: lines as in the file, tabs to every 8th column, one
// character width for all characters; missing files give a code.
#include <gtest/gtest.h>

#include <vector>

#include "dib_handles.h"
#include "files.h"
#include "pixels.h"
#include "pixio.h"
#include "scratch.h"

namespace pixio::test {

using orvo::test::WriteContents;

namespace {

using orvo::test::Image;
using orvo::test::ImageFromBitmap;

bool Ink(const Image& image, int x, int y) { return image.at(x, y).r < 128; }

// Horizontal bands of rows that hold ink: one per drawn line.
std::vector<std::pair<int, int>> InkBands(const Image& image) {
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < image.height; ++y) {
    bool any = false;
    for (int x = 0; x < image.width && !any; ++x) any = Ink(image, x, y);
    if (!any) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.emplace_back(y, y);
  }
  return bands;
}

// The leftmost ink column within rows [top, bottom], from column from on.
int FirstInk(const Image& image, int top, int bottom, int from = 0) {
  for (int x = from; x < image.width; ++x)
    for (int y = top; y <= bottom; ++y)
      if (Ink(image, x, y)) return x;
  return -1;
}

class TextFileTest : public ::testing::Test {
 protected:
  Image Load(const std::string& text) {
    const std::string path = dir_.File("text.txt");
    EXPECT_TRUE(WriteContents(path, text));
    Bitmap bitmap(LoadASCIIFile(path.c_str(), 1));
    EXPECT_TRUE(bitmap) << "error " << ImgError();
    return bitmap ? ImageFromBitmap(bitmap.Get()) : Image();
  }
  orvo::test::ScratchDir dir_;
};

TEST_F(TextFileTest, EveryKindOfLineEndStartsOneLine) {
  const Image image = Load("X\r\nX\nX\rX\n");
  const auto bands = InkBands(image);
  ASSERT_EQ(bands.size(), 4u);
  const int pitch = bands[1].first - bands[0].first;
  EXPECT_GT(pitch, 0);
  EXPECT_EQ(bands[2].first - bands[1].first, pitch);
  EXPECT_EQ(bands[3].first - bands[2].first, pitch);

  // An empty line keeps its place; a final line end adds none.
  const Image gap = Load("X\n\nX");
  const auto gapBands = InkBands(gap);
  ASSERT_EQ(gapBands.size(), 2u);
  EXPECT_EQ(gapBands[1].first - gapBands[0].first, 2 * pitch);
  EXPECT_EQ(Load("X\nX").height, Load("X\nX\n").height);
  EXPECT_EQ(Load("X\nX\nX\nX").height - Load("X\nX").height, 2 * pitch);
}

TEST_F(TextFileTest, CharactersShareOneWidthAndTabsReachTheNextStop) {
  // Each line ends in a marker X; in a fixed-pitch font with tabs at every
  // 8th column all markers start in the same column. A line's rows are
  // those of a lone X moved down by the line pitch, not a band of ink: in
  // some fixed-pitch fonts the dot of an i stands apart from its stem.
  const auto marker = InkBands(Load("X\nX"));
  ASSERT_EQ(marker.size(), 2u);
  const int pitch = marker[1].first - marker[0].first;
  const Image image = Load("iiiiiiiiX\nWWWWWWWWX\n\tX\nabc\tX\n1234567\tX\n");
  ASSERT_GT(image.height, marker[0].second + 4 * pitch);
  // The marker is the last ink in its rows: scan from the right.
  auto lastGlyphStart = [&](int line) {
    const int top = marker[0].first + line * pitch, bottom = marker[0].second + line * pitch;
    int right = image.width - 1;
    while (right > 0 && FirstInk(image, top, bottom, right) != right) --right;
    int left = right;
    while (left > 0 && FirstInk(image, top, bottom, left - 1) == left - 1) --left;
    return left;
  };
  const int column = lastGlyphStart(0);
  EXPECT_GT(column, 0);
  for (int line = 1; line < 5; ++line) EXPECT_NEAR(lastGlyphStart(line), column, 1) << "line " << line;

  // Width follows the longest line: nine cells here, eighteen with a tab more.
  const int nine = Load("WWWWWWWWW").width;
  const int eighteen = Load("WWWWWWWW\tWWWWWWWWX").width;
  EXPECT_GT(eighteen, nine);
  EXPECT_EQ(Load("iiiiiiiii").width, nine);
}

TEST_F(TextFileTest, EmptyAndBinaryFilesStillLoad) {
  const Image empty = Load("");
  EXPECT_GT(empty.width, 0);
  EXPECT_TRUE(InkBands(empty).empty());
  const std::string binary("\0\x01\x02\xff\x7f\x1b[0m\0", 10);
  const Image junk = Load(binary);
  EXPECT_GT(junk.width, 0);
}

TEST_F(TextFileTest, LongFilesAreCutToTheLargestBitmap) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line\n";
  text += std::string(4000, 'W');
  const Image image = Load(text);
  EXPECT_LE(image.width, 8192);
  EXPECT_LE(image.height, 32768);
  // Small enough for a 32-bit program's full-size copies (this one too).
  EXPECT_LE(int64_t(image.width) * image.height, int64_t(1) << 25);
  EXPECT_FALSE(InkBands(image).empty());
}

TEST_F(TextFileTest, MissingFileGivesACode) {
  EXPECT_EQ(LoadASCIIFile(dir_.File("missing.txt").c_str(), 1), nullptr);
  EXPECT_EQ(ImgError(), kErrFileNotFound);
  EXPECT_EQ(LoadASCIIFile("", 1), nullptr);
  EXPECT_EQ(ImgError(), kErrInvalidArgument);
}

}  // namespace
}  // namespace pixio::test
