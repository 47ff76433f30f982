// Malformed and hostile files through the real DLL: each gives NULL and an
// error code, never a crash, a hang or a picture drawn from stale memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures.h"
#include "pixels.h"
#include "pixio_targa.h"
#include "responder.h"
#include "tga_records.h"

using namespace orvo::test;
using namespace targa_test;
namespace tga = orvo::targa;

namespace {

// The result is exactly kHeaderSize (18) bytes, so with no identification or colour map whatever a
// caller appends is image data starting at offset 18.
std::vector<uint8_t> HeaderBytes(const tga::Header& h) {
  std::vector<uint8_t> b(tga::kHeaderSize);
  tga::WriteHeader(h, b.data());
  return b;
}

// Width and height are cut to the header's 16 bits, so 65535 is the largest size a case can ask
// for. Fields not set here keep the defaults of tga::Header.
tga::Header TrueColour(int w, int h, bool rle = false) {
  tga::Header t;
  t.imageType = rle ? 10 : 2;
  t.width = uint16_t(w);
  t.height = uint16_t(h);
  t.depth = 24;
  return t;
}

// Each colour byte is 0x40, so a pixel reads the same whichever line it came from; the tests of
// ignored scan-line tables depend on that. Plain(3, 3) is 18 + 27 = 45 bytes. The size_t cast
// comes first so that the product is not computed in int.
std::vector<uint8_t> Plain(int w, int h) {
  std::vector<uint8_t> b = HeaderBytes(TrueColour(w, h));
  b.resize(b.size() + size_t(w) * h * 3, 0x40);
  return b;
}

// Appends a version 2 tail: the given extension area (or none) and footer.
void AddTail(std::vector<uint8_t>& b, const tga::Extension* ext, uint32_t extOffset, uint32_t devOffset = 0) {
  // Without an area the footer still records extOffset, which lets a case point it at nothing.
  // With an area, extOffset has to be the size of b before the call, since the area is appended
  // right there. The footer goes last because it is found from the end of the file.
  if (ext) {
    std::vector<uint8_t> area(tga::kExtensionSize);
    tga::WriteExtension(*ext, area.data());
    b.insert(b.end(), area.begin(), area.end());
  }
  std::vector<uint8_t> foot(tga::kFooterSize);
  tga::WriteFooter({extOffset, devOffset}, foot.data());
  b.insert(b.end(), foot.begin(), foot.end());
}

// A 3 x 3 file whose scan-line table puts its middle line at `past` bytes
// after the table's start (the table, then the extension area and footer).
std::vector<uint8_t> ScanLineEntryAt(uint32_t past) {
  // The table starts at 45 and takes 12 bytes, so the extension area starts at 57 and the footer
  // at 57 + 495. A past of 0 therefore hits the table itself, 12 the extension area, and 12 + 495
  // + 20 the footer.
  std::vector<uint8_t> b = Plain(3, 3);
  const uint32_t table = uint32_t(b.size());
  // A line is 3 x 3 = 9 bytes, so 18 and 36 are the true places of the first and last lines; the
  // middle one would be 27. Only that entry is wrong.
  for (uint32_t v : {18u, table + past, 36u})
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  tga::Extension e;
  e.scanLineOffset = table;
  AddTail(b, &e, uint32_t(b.size()));
  return b;
}

// The bytes are a function, not a vector, so a file is built when its test runs and the case list
// itself stays small.
struct BadFile {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  DWORD code;
};

// GoogleTest finds this by argument lookup and prints the name in failures; without it the
// parameter would be shown as raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class Malformed : public ::testing::TestWithParam<BadFile> {};

TEST_P(Malformed, FailsWithAnErrorCode) {
  const BadFile& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("bad.tga");
  WriteBytes(path, c.bytes());
  // The same code from both entries, and no box: the programs decide what
  // the user sees.
  ModalResponder responder(IDOK);
  // A handle is expected only when the test is about to fail, so it is freed before going on
  // rather than leaked into the later cases.
  HGLOBAL dib = LoadTGAIntoDIB(path.c_str(), FALSE);
  EXPECT_EQ(dib, nullptr);
  if (dib) GlobalFree(dib);
  EXPECT_EQ(GetTGAError(), c.code);
  HBITMAP bitmap = LoadTGAIntoBitmap(path.c_str(), FALSE);
  EXPECT_EQ(bitmap, nullptr);
  if (bitmap) DeleteObject(bitmap);
  EXPECT_EQ(GetTGAError(), c.code);
  // The message after << is evaluated only when the check fails, that is when Seen() has an
  // element, so index 0 exists whenever it is read.
  EXPECT_TRUE(responder.Seen().empty()) << responder.Seen()[0].text;
  EXPECT_TRUE(responder.Errors().empty());
}

std::vector<BadFile> BadFiles() {
  std::vector<BadFile> cases;
  // The last length, 18, is a complete header with no image data, and it has to fail like the
  // shorter ones. The lambda copies n because it runs long after the loop has ended.
  for (int n = 0; n <= 18; ++n)
    cases.push_back({"short", [n] {
      std::vector<uint8_t> b = Plain(4, 4);
      b.resize(size_t(n));
      return b;
    }, 19});
  cases.push_back({"signature in a file shorter than the footer", [] {
    // The signature ends the file, just where a footer has it, but only 6 bytes precede it while
    // the footer's two offsets need 8. A reader that went back a whole footer from the end would
    // start before the file.
    std::vector<uint8_t> b(6 + sizeof tga::kSignature, 0);
    std::copy_n(tga::kSignature, sizeof tga::kSignature, b.begin() + 6);
    return b;
  }, 19});
  cases.push_back({"identification longer than the file", [] {
    tga::Header h = TrueColour(1, 1);
    h.idLength = 200;
    std::vector<uint8_t> b = HeaderBytes(h);
    b.resize(60, 'x');
    return b;
  }, 19});
  cases.push_back({"truncated plain data", [] {
    std::vector<uint8_t> b = Plain(20, 20);
    b.resize(b.size() - 1);
    return b;
  }, 19});
  cases.push_back({"truncated run-length data", [] {
    // A 0xFF packet repeats one pixel 128 times, so six give 768 of the 900 pixels: two full lines
    // of 300, then 168 pixels of the third.
    std::vector<uint8_t> b = HeaderBytes(TrueColour(300, 3, true));
    for (int i = 0; i < 6; ++i) b.insert(b.end(), {0xFF, 1, 2, 3});
    return b;
  }, 19});
  cases.push_back({"raw packet past the end of the data", [] {
    // 0x7F announces 128 raw pixels, or 384 bytes, and only 181 follow. The line's own 50 pixels
    // need just 150, which are present, so it is the packet's length that makes the file fail.
    std::vector<uint8_t> b = HeaderBytes(TrueColour(50, 1, true));
    b.insert(b.end(), {0x7F, 1, 2, 3, 4, 5, 6});
    b.resize(200, 0);
    return b;
  }, 19});
  // Damaged, not too large: the file cannot hold what it declares.
  cases.push_back({"sizes that overflow", [] {
    // 65535 x 65535 x 3 is about 12.9 thousand million bytes, more than 32 bits can hold; a
    // wrapped size could seem to fit in the 4096 bytes.
    std::vector<uint8_t> b = HeaderBytes(TrueColour(65535, 65535));
    b.resize(4096, 0);
    return b;
  }, 19});
  cases.push_back({"a run-length file too small for its size", [] {
    // Even if each 4-byte packet held the full 128 pixels, the 4078 bytes of data would give about
    // 130,000 pixels, far below the 25 million declared.
    std::vector<uint8_t> b = HeaderBytes(TrueColour(5000, 5000, true));
    b.resize(4096, 0x80);
    return b;
  }, 19});
  cases.push_back({"zero width", [] { return Plain(0, 5); }, 19});
  for (int type : {0, 4, 5, 12, 255}) {
    cases.push_back({"unknown image type", [type] {
      std::vector<uint8_t> b = Plain(4, 4);
      // Byte 2 of the header is the image type. The rest stays a valid 24-bit file, so the type
      // alone decides the code.
      b[2] = uint8_t(type);
      return b;
    }, 24});
  }
  cases.push_back({"true colour of 8 bits", [] {
    std::vector<uint8_t> b = Plain(4, 4);
    b[16] = 8;
    return b;
  }, 32});
  cases.push_back({"grey of 12 bits", [] {
    std::vector<uint8_t> b = Plain(4, 4);
    b[2] = 3, b[16] = 12;
    return b;
  }, 32});
  cases.push_back({"colour-mapped without a map", [] {
    std::vector<uint8_t> b = Plain(4, 4);
    b[2] = 1, b[16] = 8;
    return b;
  }, 32});
  cases.push_back({"colour-map type 2", [] {
    std::vector<uint8_t> b = Plain(4, 4);
    b[1] = 2;
    return b;
  }, 19});
  cases.push_back({"colour map cut short", [] {
    tga::Header h;
    // The map needs 256 x 3 = 768 bytes, but the file ends 82 bytes after its header.
    h.colorMapType = 1, h.imageType = 1, h.mapLength = 256, h.mapEntrySize = 24, h.width = 2, h.height = 2, h.depth = 8;
    std::vector<uint8_t> b = HeaderBytes(h);
    b.resize(100, 1);
    return b;
  }, 19});
  return cases;
}

// By default the tests are named by position in the list, so the cases that share the name "short"
// do not clash. Inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Files, Malformed, ::testing::ValuesIn(BadFiles()));

TEST(MalformedButReadable, OddTailsStillLoad) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
  } cases[] = {
      {"extension offset past the end", [] {
         std::vector<uint8_t> b = Plain(3, 3);
         AddTail(b, nullptr, 99999);
         return b;
       }},
      {"version 2 without extension area", [] {
         std::vector<uint8_t> b = Plain(3, 3);
         AddTail(b, nullptr, 0);
         return b;
       }},
      {"postage stamp offset past the end", [] {
         std::vector<uint8_t> b = Plain(3, 3);
         tga::Extension e;
         e.stampOffset = 123456;
         const uint32_t at = uint32_t(b.size());
         AddTail(b, &e, at);
         return b;
       }},
      // A scan-line table that cannot be used is ignored: lines in sequence.
      {"scan-line table past the end", [] {
         std::vector<uint8_t> b = Plain(3, 3);
         tga::Extension e;
         e.scanLineOffset = 100000;
         const uint32_t at = uint32_t(b.size());
         AddTail(b, &e, at);
         return b;
       }},
      {"scan-line entry past the end", [] {
         std::vector<uint8_t> b = Plain(3, 2);
         const uint32_t table = uint32_t(b.size());
         // The first entry is right and the second is far outside. Using only the good entry would
         // be no help: the whole table is dropped and the lines are read in sequence.
         for (uint32_t v : {18u, 0x7FFFFFFFu})
           b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
         tga::Extension e;
         e.scanLineOffset = table;
         const uint32_t at = uint32_t(b.size());
         AddTail(b, &e, at);
         return b;
       }},
      {"map indices past the map", [] {
         tga::Header h;
         h.colorMapType = 1, h.imageType = 1, h.mapLength = 2, h.mapEntrySize = 24, h.width = 4, h.height = 1, h.depth = 8;
         std::vector<uint8_t> b = HeaderBytes(h);
         // Two map entries in blue, green, red order, white and red, then the four pixel indices
         // 0, 1, 200 and 255. The last two lie past the map.
         b.insert(b.end(), {255, 255, 255, 0, 0, 255, 0, 1, 200, 255});
         return b;
       }},
      // Entries inside the file but past the image data: the table, the
      // extension area, the footer.
      {"scan-line entry in the table", [] { return ScanLineEntryAt(0); }},
      {"scan-line entry in the extension area", [] { return ScanLineEntryAt(12); }},
      {"scan-line entry in the footer", [] { return ScanLineEntryAt(12 + tga::kExtensionSize + 20); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir.File("odd.tga");
    WriteBytes(path, c.bytes());
    const Image image = LoadThroughDib(path);
    EXPECT_FALSE(image.empty()) << c.name << ": code " << GetTGAError();
    // The colour-map case is 4 x 1 and has no pixel (1, 1), so it is told apart by its name's
    // prefix. A new case whose name starts with "map" would skip this check too.
    if (std::string(c.name).rfind("map", 0) != 0 && !image.empty()) {
      EXPECT_EQ(image.at(1, 1), (Rgba{0x40, 0x40, 0x40, 255})) << c.name;
    }
    EXPECT_TRUE(SamePixels(image, LoadThroughBitmap(path))) << c.name;
  }
  // Indices past the map are black.
  ScratchDir dir;
  const std::string path = dir.File("odd.tga");
  // Index 5 is the colour-map case; a case inserted before it in the table must move this number.
  WriteBytes(path, cases[5].bytes());
  const Image image = LoadThroughDib(path);
  ASSERT_EQ(image.width, 4);
  EXPECT_EQ(image.at(0, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(image.at(1, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image.at(2, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(image.at(3, 0), (Rgba{0, 0, 0, 255}));
}

TEST(MalformedOpen, MissingFilesAndTinyFiles) {
  ScratchDir dir;
  EXPECT_EQ(LoadTGAIntoBitmap(dir.File("missing.tga").c_str(), FALSE), nullptr);
  // 42 is 40 plus DOS's number 2, "file not found".
  EXPECT_EQ(GetTGAError(), 42u);
  const std::string path = dir.File("tiny.tga");
  // Opening looks at less than loading does: 0 x 0 passes here, while a width of zero makes a load
  // fail with 19.
  std::vector<uint8_t> b = HeaderBytes(TrueColour(0, 0));
  b.push_back(0);
  WriteBytes(path, b);
  HGLOBAL tga = OpenTGAFile(path.c_str(), 0);
  EXPECT_NE(tga, nullptr) << "a 19-byte file with a valid header opens";
  if (tga) {
    EXPECT_TRUE(CloseTGAFile(tga));
  }
}

}  // namespace
