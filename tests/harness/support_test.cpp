// The support library's own moving parts: host commands, scratch resources,
// DIB reading and the comparison report.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "hosttools.h"
#include "pixels.h"
#include "scratch.h"

using namespace orvo::test;

TEST(HostTools, RunsAHostCommandAndReportsItsExitCodeAndOutput) {
  const HostResult ok = RunHost("echo hello; echo oops >&2");
  EXPECT_EQ(ok.exitCode, 0);
  // Both output streams arrive in one text, in the order they were written.
  EXPECT_EQ(ok.output, "hello\noops\n");
  EXPECT_EQ(RunHost("exit 7").exitCode, 7);
}

TEST(Scratch, FolderAndKeyAreRemovedAfterwards) {
  std::string folder, key;
  {
    ScratchDir dir;
    folder = dir.Path();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // host looks for it.
    std::ofstream(dir.File("a.txt")) << "x";
    ASSERT_EQ(RunHost("test -f " + ShellQuote(dir.UnixFile("a.txt"))).exitCode, 0);
    ScratchRegKey reg;
    key = reg.Path();
    const DWORD v = 5;
    // Neither the folder nor the key is empty when the block ends, so their removal has to cope
    // with contents.
    ASSERT_EQ(RegSetValueExA(reg.Key(), "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  }
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  HKEY opened;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
}

TEST(Scratch, NamesLeftByAnEarlierRunAreSkipped) {
  // Wine reuses process ids: the next names may already be taken.
  std::string first;
  {
    ScratchDir dir;
    first = dir.Path();
  }
  // Folder names end in a dash and a number that goes up, so the names to come can be worked out
  // from this one.
  const size_t dash = first.rfind('-');
  const std::string stem = first.substr(0, dash + 1);
  const int next = std::stoi(first.substr(dash + 1)) + 1;
  // Occupies the next three names; the new folder must step over them and take next + 3.
  for (int n = next; n < next + 3; ++n) ASSERT_TRUE(CreateDirectoryA((stem + std::to_string(n)).c_str(), nullptr));
  {
    ScratchDir dir;
    EXPECT_EQ(dir.Path(), stem + std::to_string(next + 3));
  }
  for (int n = next; n < next + 3; ++n) {
    EXPECT_NE(GetFileAttributesA((stem + std::to_string(n)).c_str()), INVALID_FILE_ATTRIBUTES) << "not ours to remove";
    // The test made these folders itself, so it clears them away once they have been shown to
    // survive.
    RemoveDirectoryA((stem + std::to_string(n)).c_str());
  }
}

TEST(Pixels, PackedDibsOfEveryDepthReadTheSamePicture) {
  // 2x2: red, green / blue, white, built at 24 bits and at 8 bits with a table.
  const Image expected = [] {
    Image i(2, 2);
    i.at(0, 0) = {255, 0, 0, 255};
    i.at(1, 0) = {0, 255, 0, 255};
    i.at(0, 1) = {0, 0, 255, 255};
    i.at(1, 1) = {255, 255, 255, 255};
    return i;
  }();
  // Two 24-bit pixels take 6 bytes, padded to 8 for each of the two rows.
  std::vector<uint8_t> dib24(sizeof(BITMAPINFOHEADER) + 2 * 8);
  BITMAPINFOHEADER h{sizeof h, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(dib24.data(), &h, sizeof h);
  const uint8_t rows24[] = {255, 0, 0, 255, 255, 255, 0, 0,   // bottom: blue, white (BGR)
                            0, 0, 255, 0, 255, 0, 0, 0};      // top: red, green
  std::memcpy(dib24.data() + sizeof h, rows24, sizeof rows24);
  EXPECT_TRUE(SamePixels(expected, ImageFromPackedDib(dib24.data())));

  // Four table entries of 4 bytes, then two rows of 2 index bytes padded to 4.
  std::vector<uint8_t> dib8(sizeof(BITMAPINFOHEADER) + 4 * 4 + 2 * 4);
  h.biBitCount = 8;
  // Says that the table has 4 entries; 0 would mean the full 256 and put the pixels in the wrong
  // place.
  h.biClrUsed = 4;
  std::memcpy(dib8.data(), &h, sizeof h);
  const uint8_t table[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(dib8.data() + sizeof h, table, sizeof table);
  // The bottom row comes first here too: indices 2 and 3, then 0 and 1.
  const uint8_t rows8[] = {2, 3, 0, 0, 0, 1, 0, 0};
  std::memcpy(dib8.data() + sizeof h + sizeof table, rows8, sizeof rows8);
  EXPECT_TRUE(SamePixels(expected, ImageFromPackedDib(dib8.data())));
}

TEST(Pixels, ComparisonNamesTheFirstDifferingPixels) {
  Image a(3, 1, {10, 10, 10, 255});
  Image b = a;
  b.at(2, 0) = {10, 14, 10, 255};
  // Green differs by 14 - 10 = 4, so a tolerance of 4 still accepts the pair and 3 doesn't.
  EXPECT_TRUE(SamePixels(a, b, 4));
  const auto result = SamePixels(a, b, 3);
  ASSERT_FALSE(result);
  // The report gives the position and both colours in hexadecimal, where 14 appears as 0E.
  EXPECT_NE(std::string(result.message()).find("(2,0) expected 0A0A0A/FF actual 0A0E0A/FF"), std::string::npos);
  // Images of different sizes are never the same.
  EXPECT_FALSE(SamePixels(a, Image(2, 1)));
}
