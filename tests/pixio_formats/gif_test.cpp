// pixio_gif: giflib's sample pictures and files made by ImageMagick and
// giflib's own tools read against Pillow and by hand; bitmaps saved as GIF
// read back by Pillow and ImageMagick (exactly, or within the quantiser's
// error for true colour); malformed and truncated files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "format_fixtures.h"

using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

// GoogleTest builds a new fixture for each test, so files do not carry over from one test to the
// next. dir.File names a file for the DLL and for streams here, while Ppm and Out give the same
// file's Unix path, quoted for a shell command.
class GifTest : public ::testing::Test {
 protected:
  ScratchDir dir;

  // Writes the file as a side effect, so a command string can be put together and its input made
  // in one expression.
  std::string Ppm(const Image& picture, const std::string& name) {
    WritePpm(picture, dir.File(name));
    return ShellQuote(dir.UnixFile(name));
  }
  std::string Out(const std::string& name) { return ShellQuote(dir.UnixFile(name)); }
  // A GIF built by giflib's gifbuild from its text description.
  std::string Build(const std::string& description, const std::string& name) {
    // The unnamed stream closes at the end of this statement, so the description is on disk before
    // gifbuild reads it.
    std::ofstream(dir.File(name + ".txt"), std::ios::binary) << description;
    EXPECT_TRUE(Host("gifbuild " + Out(name + ".txt") + " > " + Out(name)));
    return dir.File(name);
  }
};

// A failed load is reported here and yields an empty picture, so the caller's comparison can still
// run and the test goes on.
Image Load(const std::string& file, int image = 0) {
  Bitmap bitmap(LoadGIFIntoBitmap(file.c_str(), image, nullptr));
  EXPECT_TRUE(bitmap) << file << ": " << ErrorName(ImgError());
  return bitmap ? ImageFromBitmap(bitmap.get()) : Image();
}

// Needs at least one row, and rows as long as the first. A letter without a colour makes map::at
// throw.
Image FromRows(const std::vector<std::string>& rows, const std::map<char, Rgba>& colours) {
  Image image(int(rows[0].size()), int(rows.size()));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.at(x, y) = colours.at(rows[y][x]);
  return image;
}

// How far a quantised picture is from its source: the mean and the largest
// difference of a channel.
struct Error {
  double mean = 0;
  int max = 0;
};

Error Difference(const Image& a, const Image& b) {
  Error e;
  // Pictures of different sizes get an error beyond any bound used here, so the comparison fails
  // without reading out of range.
  if (a.width != b.width || a.height != b.height) return Error{1e9, 1 << 30};
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (auto channel : {&Rgba::r, &Rgba::g, &Rgba::b}) {
      const int d = std::abs(int(a.pixels[i].*channel) - int(b.pixels[i].*channel));
      e.mean += d;
      e.max = std::max(e.max, d);
    }
  // Until here the mean holds the plain sum. It is divided by the number of channel values: one
  // channel off by 6 in a picture of two pixels gives 6 / 6 = 1. The picture must therefore have
  // pixels.
  e.mean /= double(a.pixels.size() * 3);
  return e;
}

// Alpha is left out of the key, so pixels that differ in alpha alone count as one colour.
size_t Colours(const Image& image) {
  std::set<uint32_t> seen;
  for (const Rgba& p : image.pixels) seen.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
  return seen.size();
}

// The offset of the first image descriptor (',') of a GIF: behind the
// header, the global colour table and any extensions.
size_t FirstImage(const std::vector<uint8_t>& gif) {
  // The signature takes 6 bytes and the screen descriptor 7. Byte 10 holds the flags: the top bit
  // announces a global colour table, and the low three bits n give it 2^(n+1) entries of 3 bytes.
  // Flags of 0x81 mean 4 entries, so the search goes on at 13 + 12 = 25.
  size_t at = 13;
  if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
  while (at < gif.size() && gif[at] == '!') {
    // Steps over the '!' and the label, then over the sub-blocks, which each start with their
    // length. A length of zero ends the chain, and the increment behind the loop passes it.
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
    ++at;
  }
  return at;
}

// The order of the entries sets their indices: R is 0, G is 1, B is 2 and K is 3. The transparency
// case refers to G by its index.
const char kFourColours[] =
    "screen map\n"
    "\trgb 255 0 0 is R\n"
    "\trgb 0 160 0 is G\n"
    "\trgb 0 0 255 is B\n"
    "\trgb 10 20 30 is K\n"
    "end\n\n";

// R, G, B and K repeat the colours of the screen map above and must stay in step with it. W is the
// white expected where nothing is drawn, and Y and C are the colours of the local map.
const std::map<char, Rgba> kKey = {{'R', {255, 0, 0}}, {'G', {0, 160, 0}}, {'B', {0, 0, 255}},
                                   {'K', {10, 20, 30}}, {'W', {255, 255, 255}}, {'Y', {250, 250, 0}},
                                   {'C', {0, 250, 250}}};

}  // namespace

TEST_F(GifTest, GiflibSamplePicturesMatchPillow) {
  const std::string pictures = GiflibPicturesDir();
  ASSERT_FALSE(pictures.empty()) << "giflib's sample pictures are missing: run scripts/setup.sh";
  const std::vector<std::string> names = FilesIn(pictures, "*.gif");
  // Without this check an empty list would let the loop pass with nothing compared.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string file = ToWindowsPath(pictures + "/" + name);
    EXPECT_TRUE(SamePixels(Reference(file), Load(file)));
  }
}

TEST_F(GifTest, HostMadeFilesMatchTheSourceAndPillow) {
  const Image two = Pattern(37, 11, 2), sixteen = Pattern(37, 11, 16), many = Pattern(37, 11, 200);
  const Image gradient = Gradient(37, 11);
  // With red transparent, red shows white.
  Image noRed = sixteen;
  for (Rgba& p : noRed.pixels)
    if (p == Rgba{255, 0, 0}) p = Rgba{255, 255, 255};
  struct Case {
    const char* name;
    std::string command;  // writes case.gif
    Image expected;       // empty: Pillow only
  } cases[] = {
      {"two colours", "convert " + Ppm(two, "two.ppm") + " " + Out("case.gif"), two},
      {"sixteen colours", "convert " + Ppm(sixteen, "sixteen.ppm") + " " + Out("case.gif"), sixteen},
      {"200 colours", "convert " + Ppm(many, "many.ppm") + " " + Out("case.gif"), many},
      {"interlaced", "convert " + Ppm(many, "many.ppm") + " -interlace GIF " + Out("case.gif"), many},
      {"transparent red", "convert " + Ppm(sixteen, "sixteen.ppm") + " -transparent 'rgb(255,0,0)' " + Out("case.gif"), noRed},
      {"first of two frames", "convert " + Ppm(sixteen, "sixteen.ppm") + " " + Ppm(many, "many.ppm") + " " + Out("case.gif"), sixteen},
      {"giflib's own quantiser", "gif2rgb -1 -s 37 11 " + [&] {
         // Runs while the table is being built. The stream closes when the lambda returns, well
         // before the loop starts the command. The raw file has no header, so its size is given on
         // the command line as 37 by 11.
         std::ofstream raw(dir.File("in.rgb"), std::ios::binary);
         for (const Rgba& p : gradient.pixels) raw.put(char(p.r)).put(char(p.g)).put(char(p.b));
         return Out("in.rgb");
       }() + " > " + Out("case.gif"), Image()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Host(c.command));
    // The cases share this name, so each file has to be loaded and compared before the next
    // command overwrites it.
    const std::string file = dir.File("case.gif");
    const Image ours = Load(file);
    EXPECT_TRUE(SamePixels(Reference(file), ours));
    // The quantiser case has no expected picture, since its choice of colours is its own; there,
    // agreement with Pillow is the whole test.
    if (!c.expected.empty()) {
      EXPECT_TRUE(SamePixels(c.expected, ours));
    }
  }
}

TEST_F(GifTest, ScreensFramesMapsAndTransparencyBuiltByGifbuild) {
  // The expected rows show the whole screen, not the bare frame: the 3 by 2 frame at left 1, top 2
  // comes back inside a white 5 by 4 picture. With index 1 transparent, RGB reads as RWB.
  // Interlaced rows are expected in display order.
  struct Case {
    const char* name;
    std::string description;
    int image;
    std::vector<std::string> expected;
  } cases[] = {
      {"global map", std::string("screen width 3\nscreen height 2\n") + kFourColours +
                         "image\nimage bits 3 by 2\nRGB\nKRG\n",
       0, {"RGB", "KRG"}},
      {"local map wins", std::string("screen width 3\nscreen height 2\n") + kFourColours +
                             "image\nimage map\n\trgb 250 250 0 is R\n\trgb 0 250 250 is G\nend\n"
                             "image bits 3 by 2\nRGR\nGGR\n",
       0, {"YCY", "CCY"}},
      {"frame inside a larger screen", std::string("screen width 5\nscreen height 4\n") + kFourColours +
                                           "image\nimage left 1\nimage top 2\nimage bits 3 by 2\nRGB\nKRG\n",
       0, {"WWWWW", "WWWWW", "WRGBW", "WKRGW"}},
      {"transparent index", std::string("screen width 3\nscreen height 2\n") + kFourColours +
                                "graphics control\n\tdisposal mode 0\n\ttransparent index 1\nend\n"
                                "image\nimage bits 3 by 2\nRGB\nKRG\n",
       0, {"RWB", "KRW"}},
      {"interlaced rows", std::string("screen width 2\nscreen height 9\n") + kFourColours +
                              "image\nimage interlaced\nimage bits 2 by 9\nRR\nGG\nBB\nKK\nRG\nGB\nBK\nKR\nRB\n",
       0, {"RR", "GG", "BB", "KK", "RG", "GB", "BK", "KR", "RB"}},
      {"second image", std::string("screen width 2\nscreen height 1\n") + kFourColours +
                           "image\nimage bits 2 by 1\nRR\n\nimage\nimage bits 2 by 1\nGB\n",
       1, {"GB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Build(c.description, "built.gif");
    EXPECT_TRUE(SamePixels(FromRows(c.expected, kKey), Load(file, c.image)));
  }
  // Past the last image, and a file with none.
  const std::string two = Build(cases[5].description, "two.gif");
  // The file has images 0 and 1, so 2 is the first index past the end. It is built from the last
  // case by position, so a case added before that one shifts the index used above.
  EXPECT_EQ(LoadGIFIntoBitmap(two.c_str(), 2, nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrPageRange);
  EXPECT_EQ(LoadGIFIntoBitmap(two.c_str(), -1, nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrPageRange);
  std::vector<uint8_t> empty = ReadBytes(two);
  // Cutting at the first descriptor and adding the trailer leaves a complete GIF without images,
  // which must be told apart from a truncated one.
  empty.resize(FirstImage(empty));
  empty.push_back(';');
  WriteBytes(dir.File("none.gif"), empty);
  EXPECT_EQ(LoadGIFIntoBitmap(dir.File("none.gif").c_str(), 0, nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrEmptyImage);
}

TEST_F(GifTest, SavesPalettesExactly) {
  // A count of 0 stands for a gradient in place of a pattern. The 24 and 32 bit cases stay within
  // 256 colours, so they too must survive unchanged.
  struct Case {
    int bits, colours;
  } cases[] = {{1, 2}, {1, 0}, {4, 16}, {4, 5}, {8, 256}, {8, 3}, {24, 100}, {32, 256}, {16, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.colours) + " colours");
    Image source = c.colours ? Pattern(41, 9, c.colours) : Gradient(41, 9);
    // Turns the gradient into two colours that are neither black nor white, so the saved table has
    // to come from the bitmap. Red passes 127 from column 21 on (21 * 255 / 40 = 133), which
    // splits the picture into a left and a right part.
    if (c.bits == 1 && c.colours == 0)
      for (Rgba& p : source.pixels) p = (p.r > 127) ? Rgba{200, 30, 30} : Rgba{20, 40, 220};
    // Cut to 5 bits beforehand, so that the 16 bit DIB loses nothing and an exact comparison is
    // fair.
    if (c.bits == 16) source = Exact555(source);
    Bitmap bitmap(MakeBitmap(source, c.bits));
    ASSERT_TRUE(bitmap);
    const std::string file = dir.File("out.gif");
    ASSERT_TRUE(SaveBitmapInGIFFormat(file.c_str(), bitmap.get(), 0, nullptr)) << ErrorName(ImgError());
    EXPECT_EQ(ImgError(), 0);
    EXPECT_TRUE(SamePixels(source, Reference(file)));
    EXPECT_TRUE(SamePixels(source, MagickPage(file, 0)));
    EXPECT_TRUE(SamePixels(source, Load(file)));
  }
}

TEST_F(GifTest, TrueColourIsReducedByAnAdaptiveQuantiser) {
  // A smooth ramp over two axes of the cube (256 colours on it are 16
  // apart: a mean error near 3 is the best there is), a photograph
  // (ImageMagick's rose), and a picture in a narrow range of browns, where
  // a fixed palette would put everything on a handful of colours.
  Image browns(96, 64);
  // Red stays within 100 to 147, green within 60 to 91 and blue within 30 to 46.
  for (int y = 0; y < browns.height; ++y)
    for (int x = 0; x < browns.width; ++x)
      browns.at(x, y) = Rgba{uint8_t(100 + x / 2), uint8_t(60 + y / 2), uint8_t(30 + (x + y) % 17)};
  ASSERT_TRUE(Host("convert rose: -depth 8 " + Out("rose.ppm")));
  const Image rose = ReadNetpbm(dir.File("rose.ppm"));
  ASSERT_FALSE(rose.empty());
  struct Case {
    const char* name;
    Image source;
    // Upper bounds for a channel's difference from the source, on average and at worst. Both are
    // needed: a good mean can hide a few pixels that are far off.
    double meanError;
    int maxError;
  } cases[] = {
      {"ramp", Gradient(96, 64), 3.5, 10},
      {"rose", rose, 2.8, 28},
      {"browns", browns, 1.2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 256 colours or fewer the picture would fit a GIF colour table as it is, and the case
    // would say nothing about the quantiser.
    ASSERT_GT(Colours(c.source), 256u);
    Bitmap bitmap(MakeBitmap(c.source, 24));
    const std::string file = dir.File("out.gif");
    ASSERT_TRUE(SaveBitmapInGIFFormat(file.c_str(), bitmap.get(), 0, nullptr)) << ErrorName(ImgError());
    const Image back = Reference(file);
    EXPECT_LE(Colours(back), 256u);
    const Error e = Difference(c.source, back);
    EXPECT_LE(e.mean, c.meanError) << "largest " << e.max;
    EXPECT_LE(e.max, c.maxError) << "mean " << e.mean;
    // The quantised file is also read by the kit, which must see the same pixels as Pillow.
    EXPECT_TRUE(SamePixels(back, Load(file)));
  }
}

TEST_F(GifTest, BadFilesGiveNoBitmapAndAnError) {
  ASSERT_TRUE(Host("convert " + Ppm(Pattern(30, 20, 200), "a.ppm") + " " + Out("good.gif")));
  const std::vector<uint8_t> good = ReadBytes(dir.File("good.gif"));
  const size_t image = FirstImage(good);
  // The patches below reach up to ten bytes past the descriptor's start, so these bytes must
  // exist.
  ASSERT_LT(image + 10, good.size());
  ASSERT_EQ(good[image], ',');
  // Keeps the first n bytes. 13 leaves the signature and screen descriptor, 40 ends 27 bytes into
  // the colour table, and image + 5 stops just before the frame's width.
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  // Offsets count from the ',': the left edge is at +1 and the width at +5, both 16 bits with the
  // low byte first. Without a local colour table the LZW code size follows at +10. Setting left
  // and width to 0xFFFF puts the frame's right edge at 131070.
  auto patched = [&](std::vector<std::pair<size_t, uint8_t>> bytes) {
    auto b = good;
    for (auto [at, value] : bytes) b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int error;
  } cases[] = {
      {"empty", {}, pixio::kErrTruncated},
      {"half a signature", {'G', 'I', 'F'}, pixio::kErrTruncated},
      {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, pixio::kErrNotThisFormat},
      {"screen only", cut(13), pixio::kErrTruncated},
      {"colour table cut", cut(40), pixio::kErrTruncated},
      {"no image yet", cut(image), pixio::kErrTruncated},
      {"image descriptor cut", cut(image + 5), pixio::kErrTruncated},
      {"pixel data cut in half", cut(image + (good.size() - image) / 2), pixio::kErrTruncated},
      {"unknown record", patched({{image, 0x99}}), pixio::kErrCorrupt},
      {"zero width", patched({{image + 5, 0}, {image + 6, 0}}), pixio::kErrEmptyImage},
      {"frame far outside the screen", patched({{image + 1, 0xFF}, {image + 2, 0xFF}, {image + 5, 0xFF}, {image + 6, 0xFF}}),
       pixio::kErrTooLarge},
      {"code size 0", patched({{image + 10, 0}}), pixio::kErrCorrupt},
      {"code size 13", patched({{image + 10, 13}}), pixio::kErrCorrupt},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("bad.gif");
    WriteBytes(file, c.file);
    EXPECT_EQ(LoadGIFIntoBitmap(file.c_str(), 0, nullptr), nullptr) << c.name;
    // The code is read straight after the failed load, before another library call could replace
    // it.
    EXPECT_EQ(ImgError(), c.error) << c.name << ": " << ErrorName(ImgError());
  }
  // The trailer alone may be missing: every pixel is there.
  WriteBytes(dir.File("open.gif"), cut(good.size() - 1));
  EXPECT_TRUE(SamePixels(Pattern(30, 20, 200), Load(dir.File("open.gif"))));
  EXPECT_EQ(LoadGIFIntoBitmap(dir.File("missing.gif").c_str(), 0, nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrFileNotFound);
}

TEST_F(GifTest, FailedSavesLeaveTheTargetAlone) {
  const std::string file = dir.File("keep.gif");
  // Three bytes that are no GIF serve as a marker: if they are still there, the refused save did
  // not touch the file.
  WriteBytes(file, {7, 8, 9});
  EXPECT_FALSE(SaveBitmapInGIFFormat(file.c_str(), nullptr, 0, nullptr));
  EXPECT_EQ(ImgError(), pixio::kErrBadBitmap);
  EXPECT_EQ(ReadBytes(file), (std::vector<uint8_t>{7, 8, 9}));
  Bitmap bitmap(MakeBitmap(Pattern(4, 4, 2), 1));
  // The folder does not exist, so the file cannot be created although the bitmap is good.
  EXPECT_FALSE(SaveBitmapInGIFFormat(dir.File("none\\x.gif").c_str(), bitmap.get(), 0, nullptr));
  EXPECT_EQ(ImgError(), pixio::kErrCannotCreate);
  // The same path now takes a good bitmap, which shows that the first refusal was due to the null
  // handle and that an existing file is replaced.
  ASSERT_TRUE(SaveBitmapInGIFFormat(file.c_str(), bitmap.get(), 0, nullptr));
  EXPECT_TRUE(SamePixels(Pattern(4, 4, 2), Load(file)));
}
