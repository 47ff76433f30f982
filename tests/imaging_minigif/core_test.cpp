// The minimal GIF reader's byte-level part: decoding, the BMP image it
// writes, and every message number it can give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "minigif_decoder.h"

using namespace orvo::minigif;
using giftest::BuildGif;
using giftest::GifRecipe;

namespace {

struct Result {
  GifError error = kOk;
  GifDecoder decoder;
  int rowsDone = 0;
};

Result DecodeGif(const std::vector<uint8_t>& file) {
  Result r;
  MemorySource src(file.data(), file.size());
  r.error = r.decoder.ReadHeader(src);
  if (r.error == kOk) r.error = r.decoder.Decode(src, [&] { ++r.rowsDone; });
  return r;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

GifRecipe Simple(int width, int height, int colorsBits = 8) {
  GifRecipe s;
  s.width = width;
  s.height = height;
  s.minCodeSize = std::max(2, colorsBits);
  s.globalBits = colorsBits;
  s.pixels = giftest::Pattern(width, height, 1 << colorsBits, width * 31 + height);
  return s;
}

// Every row of the decoder equals the pixels the file was built from.
void ExpectPixels(const GifRecipe& s, const GifDecoder& d) {
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* row = d.Row(y);
    ASSERT_NE(row, nullptr) << "row " << y;
    ASSERT_EQ(0, std::memcmp(row, s.pixels.data() + size_t(y) * s.width, size_t(s.width))) << "row " << y;
  }
}

}  // namespace

TEST(MiniGifCore, DecodesImagesOfManySizesAndCodeSizes) {
  struct Case {
    int width, height, bits;
  } cases[] = {{1, 1, 1}, {3, 2, 2}, {7, 5, 3}, {16, 16, 4}, {33, 9, 5}, {64, 48, 8}, {2049, 3, 8}, {5, 300, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bits " << c.bits);
    GifRecipe s = Simple(c.width, c.height, c.bits);
    Result r = DecodeGif(BuildGif(s));
    ASSERT_EQ(r.error, kOk);
    EXPECT_EQ(r.decoder.Image().width, c.width);
    EXPECT_EQ(r.decoder.Image().height, c.height);
    EXPECT_EQ(r.rowsDone, c.height);
    ExpectPixels(s, r.decoder);
  }
}

TEST(MiniGifCore, InterlacedRowsComeOutInNaturalOrder) {
  for (int height : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31}) {
    SCOPED_TRACE(height);
    GifRecipe s = Simple(6, height, 4);
    s.interlaced = true;
    Result r = DecodeGif(BuildGif(s));
    ASSERT_EQ(r.error, kOk);
    EXPECT_TRUE(r.decoder.Interlaced());
    ExpectPixels(s, r.decoder);
  }
}

TEST(MiniGifCore, WritesAnEightBitBottomUpBmp) {
  GifRecipe s = Simple(5, 3, 3);  // rows padded to 8 bytes, 8 table entries
  Result r = DecodeGif(BuildGif(s));
  ASSERT_EQ(r.error, kOk);
  std::vector<uint8_t> bmp;
  ASSERT_EQ(r.decoder.WriteBmp(bmp), kOk);
  ASSERT_EQ(bmp.size(), 1078u + 8 * 3);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(&bmp[2]), bmp.size());  // the real file size
  EXPECT_EQ(Le32(&bmp[10]), 1078u);
  const uint8_t* h = &bmp[14];
  EXPECT_EQ(Le32(h), 40u);
  EXPECT_EQ(Le32(h + 4), 5u);
  EXPECT_EQ(Le32(h + 8), 3u);
  EXPECT_EQ(h[12] | h[13] << 8, 1);
  EXPECT_EQ(h[14] | h[15] << 8, 8);
  EXPECT_EQ(Le32(h + 16), 0u);
  EXPECT_EQ(Le32(h + 24), 143u);
  EXPECT_EQ(Le32(h + 28), 143u);
  // The global table as blue, green, red; entries past it are black.
  const uint8_t* table = &bmp[54];
  for (int i = 0; i < 8; ++i) {
    uint8_t rgb[3];
    giftest::RampColor(i, 0, rgb);
    EXPECT_EQ(table[4 * i], rgb[2]);
    EXPECT_EQ(table[4 * i + 1], rgb[1]);
    EXPECT_EQ(table[4 * i + 2], rgb[0]);
  }
  EXPECT_EQ(table[4 * 8] | table[4 * 8 + 1] | table[4 * 8 + 2], 0);
  for (int line = 0; line < 3; ++line) {
    const uint8_t* row = &bmp[1078 + 8 * line];
    EXPECT_EQ(0, std::memcmp(row, s.pixels.data() + (2 - line) * 5, 5)) << line;
    EXPECT_EQ(row[5] | row[6] | row[7], 0);
  }
}

TEST(MiniGifCore, LocalTableWinsOverTheGlobalOne) {
  GifRecipe s = Simple(4, 4, 2);
  s.localTable = true;
  s.localBits = 2;
  s.localColors = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  Result r = DecodeGif(BuildGif(s));
  ASSERT_EQ(r.error, kOk);
  EXPECT_TRUE(r.decoder.HasLocalTable());
  EXPECT_EQ(r.decoder.ColorCount(), 4);
  std::vector<uint8_t> bmp;
  ASSERT_EQ(r.decoder.WriteBmp(bmp), kOk);
  const uint8_t expected[] = {30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0, 120, 110, 100, 0};
  EXPECT_EQ(0, std::memcmp(&bmp[54], expected, sizeof expected));
}

TEST(MiniGifCore, AFullTableMustBeCleared) {
  // 256 colours of noise fill the 4096-entry table several times.
  GifRecipe s = Simple(200, 200, 8);
  Result cleared = DecodeGif(BuildGif(s));
  ASSERT_EQ(cleared.error, kOk);
  ExpectPixels(s, cleared.decoder);

  s.lzw.clearWhenFull = false;
  EXPECT_EQ(DecodeGif(BuildGif(s)).error, kBadBitSize);
}

TEST(MiniGifCore, AStreamWithoutLeadingClearCodeDecodes) {
  GifRecipe s = Simple(40, 30, 4);
  s.lzw.leadingClear = false;
  Result r = DecodeGif(BuildGif(s));
  ASSERT_EQ(r.error, kOk);
  ExpectPixels(s, r.decoder);
}

TEST(MiniGifCore, MissingAndExtraPixels) {
  // Data ends (end code) in the middle of row 2: that row is dropped, the
  // rows after it are colour 0 in the BMP image.
  GifRecipe s = Simple(10, 5, 4);
  std::vector<uint8_t> some(s.pixels.begin(), s.pixels.begin() + 25);
  GifRecipe shortData = s;
  shortData.pixels = some;
  shortData.height = 5;
  // BuildGif codes whatever pixels it is given.
  Result r = DecodeGif(BuildGif(shortData));
  ASSERT_EQ(r.error, kOk);
  EXPECT_EQ(r.decoder.RowsStored(), 2);
  EXPECT_NE(r.decoder.Row(1), nullptr);
  EXPECT_EQ(r.decoder.Row(2), nullptr);
  std::vector<uint8_t> bmp;
  ASSERT_EQ(r.decoder.WriteBmp(bmp), kOk);
  for (int line = 0; line < 3; ++line)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(bmp[1078 + 12 * line + x], 0);
  EXPECT_EQ(0, std::memcmp(&bmp[1078 + 12 * 4], s.pixels.data(), 10));

  // More pixels than the image holds: the extra ones are ignored.
  GifRecipe extra = s;
  extra.pixels.resize(s.pixels.size() * 3, 7);
  Result e = DecodeGif(BuildGif(extra));
  ASSERT_EQ(e.error, kOk);
  EXPECT_EQ(e.decoder.RowsStored(), 5);
  ExpectPixels(s, e.decoder);
}

TEST(MiniGifCore, MessageNumbers) {
  GifRecipe base = Simple(8, 8, 4);
  const std::vector<uint8_t> good = BuildGif(base);

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    GifError error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, kNotGif});
  cases.push_back({"png signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, kNotGif});
  cases.push_back({"signature only", {'G', 'I', 'F', '8'}, kUnexpectedEof});
  {
    GifRecipe s = base;
    s.globalTable = false;
    cases.push_back({"no global table", BuildGif(s), kMissingColorTable});
    s.localTable = true;
    s.localBits = 4;
    cases.push_back({"only a local table", BuildGif(s), kMissingColorTable});
  }
  {
    GifRecipe s = base;
    s.signature = "GIF89a";
    s.beforeImage = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};  // graphic control extension
    cases.push_back({"extension before the image", BuildGif(s), kBadData});
  }
  for (int size : {0, 1, 10, 12}) {
    std::vector<uint8_t> f = good;
    // The minimum code size follows the descriptor: 13 + 48 + 10 bytes in.
    f[13 + 48 + 10] = uint8_t(size);
    cases.push_back({"code size", f, kBadCodeSize});
  }
  {
    std::vector<uint8_t> f(good.begin(), good.begin() + 13 + 48 + 11);
    auto data = giftest::PackBlocks({{16, 5}, {17, 5}});  // clear, end
    f.insert(f.end(), data.begin(), data.end());
    cases.push_back({"end right after clear", f, kBadCode});
    f.resize(13 + 48 + 11);
    data = giftest::PackBlocks({{16, 5}, {3, 5}, {25, 5}});  // code beyond the next free one (18)
    f.insert(f.end(), data.begin(), data.end());
    cases.push_back({"code beyond the table", f, kBadCode});
    f.resize(13 + 48 + 11);
    data = giftest::PackBlocks({{16, 5}, {3, 5}});  // then the block terminator
    f.insert(f.end(), data.begin(), data.end());
    cases.push_back({"terminator before the end code", f, kNoData});
  }
  for (size_t cut : {size_t(8), size_t(13 + 20), size_t(13 + 48 + 4), size_t(13 + 48 + 10), good.size() - 4}) {
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)),
                     kUnexpectedEof});
  }
  {
    GifRecipe s = base;
    s.width = 0;
    s.pixels.clear();
    cases.push_back({"no pixels", BuildGif(s), kBadBitmap});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeGif(c.file).error, c.error);
  }
  EXPECT_STREQ(GifErrorText(kBadBitSize), "Bad bit size");
  EXPECT_STREQ(GifErrorText(kMissingColorTable), "Missing color table");
}

TEST(MiniGifCore, HugeScreensAreRefusedBeforeAnyPixel) {
  GifRecipe s;
  s.width = 65535;
  s.height = 65535;
  s.minCodeSize = 2;
  s.globalBits = 2;
  Result r = DecodeGif(BuildGif(s));
  EXPECT_EQ(r.error, kBadBitmap);
}

TEST(MiniGifCore, DecodeWithoutHeaderIsRefused) {
  GifDecoder d;
  std::vector<uint8_t> bytes{2, 0};
  MemorySource src(bytes.data(), bytes.size());
  EXPECT_EQ(d.Decode(src), kFileNotFound);
  std::vector<uint8_t> bmp;
  EXPECT_EQ(d.WriteBmp(bmp), kBadBitmap);
}
