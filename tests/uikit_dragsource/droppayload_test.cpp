// The payload layouts byte by byte: file lists as the drag source writes
// them and as other programs hand them over, and the texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "droppayload.h"

using namespace droppayload;

namespace {

// ASCII widened: what the ANSI code page gives for plain names.
size_t Widen(const std::string& Name, char16_t* Out, size_t Room) {
  // Writes at most Room units and adds no zero; the caller learns the length from the result.
  const size_t n = std::min(Name.size(), Room);
  // Going through uint8_t keeps bytes above 0x7F from being sign-extended into 0xFFxx units.
  for (size_t i = 0; i < n; ++i) Out[i] = char16_t(uint8_t(Name[i]));
  return n;
}

std::vector<uint8_t> Header(uint32_t First, bool Wide) {
  // Laid out as DROPFILES: the offset of the first name in bytes 0 to 3 and the wide flag in bytes
  // 16 to 19.
  std::vector<uint8_t> b(20, 0);
  // Low byte first, so 20 becomes 14 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(First >> (8 * i));
  if (Wide) std::fill(b.begin() + 16, b.end(), 0xFF);
  return b;
}

void Append(std::vector<uint8_t>& b, const std::u16string& s) {
  for (char16_t c : s) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8)});
}

}  // namespace

TEST(DropPayload, WrittenListsReadBack) {
  const std::vector<std::string> names = {"C:\\a.bmp", "C:\\b.bmp", "C:\\c.bmp"};
  for (bool wide : {true, false}) {
    std::string text;
    for (const auto& n : names) text += n + "\r\n";
    // Three names of 8 characters plus line break make 30 bytes of text, and the block is 2 x 30 +
    // 35 = 95, the same for both widths.
    std::vector<uint8_t> block(FileListBlockSize(text.size()), 0);
    ASSERT_EQ(block.size(), 95u);
    WriteFileList(block.data(), block.size(), wide, names, Widen);
    FileList read;
    ASSERT_TRUE(ReadFileList(block.data(), block.size(), read));
    EXPECT_EQ(read.wide, wide);
    if (wide) {
      EXPECT_EQ(read.utf16, (std::vector<std::u16string>{u"C:\\a.bmp", u"C:\\b.bmp", u"C:\\c.bmp"}));
      EXPECT_TRUE(read.ansi.empty());
    } else {
      EXPECT_EQ(read.ansi, names);
    }
  }
}

TEST(DropPayload, NamesThatDoNotFitAreCutAndTheListStillEnds) {
  // 20 header bytes and 10 more: one name of 3 units, its zero, the end.
  for (bool wide : {true, false}) {
    std::vector<uint8_t> block(30, 0);
    WriteFileList(block.data(), block.size(), wide, {"abcdefgh", "next"}, Widen);
    FileList read;
    ASSERT_TRUE(ReadFileList(block.data(), block.size(), read));
    if (wide) {
      // In wide form "abc" takes 6 bytes, its zero 2 and the closing zero 2, which uses up the 10.
      EXPECT_EQ(read.utf16, std::vector<std::u16string>{u"abc"});
    } else {
      // In ANSI form the same 10 bytes hold all 8 characters and two zeros, so the first name is
      // whole and "next" is left out.
      EXPECT_EQ(read.ansi, (std::vector<std::string>{"abcdefgh"}));
    }
    EXPECT_EQ(block.back(), 0);
  }
}

TEST(DropPayload, HostileFileListBlocks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool ok;
    std::vector<std::string> ansi;
    std::vector<std::u16string> utf16;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than its header", std::vector<uint8_t>(19, 0), false, {}, {}});
  {
    // An offset close to the 32-bit limit: adding a small length to it in 32 bits would wrap
    // around. The block is accepted but yields no names.
    auto b = Header(0xFFFFFFF0u, false);
    b.insert(b.end(), {'a', 0, 0});
    cases.push_back({"first name past the end", b, true, {}, {}});
  }
  {
    auto b = Header(20, false);
    // "cd" has no zero after it, so the end of the block has to end it.
    b.insert(b.end(), {'a', 'b', 0, 'c', 'd'});
    cases.push_back({"last name cut by the end", b, true, {"ab", "cd"}, {}});
  }
  {
    auto b = Header(22, false);
    // The offset 22 skips both x bytes, so the names start at n.
    b.insert(b.end(), {'x', 'x', 'n', 0, 0});
    cases.push_back({"names after a gap", b, true, {"n"}, {}});
  }
  {
    auto b = Header(20, true);
    Append(b, u"wide");
    // A single byte left over cannot form a unit and is dropped.
    b.push_back('z');
    cases.push_back({"wide name ending in an odd byte", b, true, {}, {u"wide"}});
  }
  {
    auto b = Header(21, true);
    // The first zero is padding up to offset 21, so the two-byte units start at an odd address and
    // cannot be assumed aligned.
    b.insert(b.end(), {0, 'a', 0, 0, 0});
    cases.push_back({"wide names at an odd offset", b, true, {}, {u"a"}});
  }
  for (const Case& c : cases) {
    FileList read;
    EXPECT_EQ(ReadFileList(c.block.data(), c.block.size(), read), c.ok) << c.what;
    EXPECT_EQ(read.ansi, c.ansi) << c.what;
    EXPECT_EQ(read.utf16, c.utf16) << c.what;
  }
}

TEST(DropPayload, TextsEndAtTheirZeroOrTheBlock) {
  const std::vector<uint8_t> text = {'h', 'i', 0, 'x'};
  EXPECT_EQ(TextAt(text.data(), text.size(), 0), "hi");
  // A size of 2 leaves the zero outside the block, so the text ends at the size.
  EXPECT_EQ(TextAt(text.data(), 2, 0), "hi");
  EXPECT_EQ(TextAt(text.data(), text.size(), 3), "x");
  EXPECT_EQ(TextAt(text.data(), text.size(), 9), "");
  const std::vector<uint8_t> wide = {'h', 0, 'i', 0, 'x'};
  EXPECT_EQ(Utf16At(wide.data(), wide.size(), 0), u"hi");
  // Three bytes hold one whole unit; the half of the next one is ignored.
  EXPECT_EQ(Utf16At(wide.data(), 3, 0), u"h");
  // An offset past the 5 bytes gives an empty text instead of a read outside the block.
  EXPECT_EQ(Utf16At(wide.data(), wide.size(), 7), u"");
}
