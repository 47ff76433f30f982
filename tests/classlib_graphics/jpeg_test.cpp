// TJPEGImage: decoding equal to djpeg, saving baseline at a quality,
// greyscale, 8-bit output, bitmaps in and out, and bad data.
#include <windows.h>

#include <gtest/gtest.h>
#include <psapi.h>


#include "callbacks.h"
#include "files.h"
#include "fixtures.h"
#include "jpeg.h"

namespace {

using gfx::Image;
using gfx::ImageOf;
using gfx::Rgba;
using orvo::test::RunHost;
using orvo::test::SamePixels;
using orvo::test::ScratchDir;
using orvo::test::ShellQuote;
using orvo::test::ReadContents;
using orvo::test::WriteContents;

// JPEG files made on the host from one plasma picture, with djpeg's
// decoding of each beside it (NAME.ppm, and NAME.8.ppm at 256 colours).
class JpegFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const std::string d = ShellQuote(dir_->UnixPath());
    const std::string script =
        "cd " + d + " && /usr/bin/convert -seed 3 -size 97x61 plasma:fractal src.ppm"
        " && cjpeg -quality 85 src.ppm > c420.jpg"
        " && cjpeg -sample 1x1 src.ppm > c444.jpg"
        " && cjpeg -progressive src.ppm > progressive.jpg"
        " && cjpeg -grayscale src.ppm > grey.jpg"
        " && cjpeg -restart 2 src.ppm > restart.jpg"
        " && /usr/bin/convert src.ppm -comment 'a comment marker' -quality 80 comment.jpg"
        " && for f in c420 c444 progressive grey restart comment; do djpeg -pnm $f.jpg > $f.ppm"
        " && djpeg -colors 256 -pnm $f.jpg > $f.8.ppm || exit 1; done"
        " && for s in 2 4 8; do djpeg -scale 1/$s -pnm c420.jpg > c420.s$s.ppm"
        " && djpeg -scale 1/$s -pnm progressive.jpg > progressive.s$s.ppm || exit 1; done"
        // djpeg gives no RGB for CMYK: ImageMagick's reading is the reference.
        " && /usr/bin/convert src.ppm -colorspace CMYK -quality 95 cmyk.jpg"
        " && /usr/bin/convert cmyk.jpg -colorspace sRGB -depth 8 cmyk.ppm"
        // Large enough that the decode's new memory is faulted in by a
        // second thread, at every output format.
        " && /usr/bin/convert src.ppm -resize 2400x1800! -attenuate 0.3 +noise Uniform big.ppm"
        " && cjpeg -quality 90 big.ppm > big.jpg && djpeg -pnm big.jpg > big.out.ppm"
        " && djpeg -colors 256 -pnm big.jpg > big.8.ppm"
        " && cjpeg -grayscale big.ppm > big-grey.jpg && djpeg -pnm big-grey.jpg > big-grey.out.ppm";
    auto r = RunHost(script);
    made_ = r.exitCode == 0;
    output_ = r.output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(made_) << output_; }
  static std::string File(const std::string& name) { return dir_->File(name); }

  static inline ScratchDir* dir_ = nullptr;
  static inline bool made_ = false;
  static inline std::string output_;
};

// The grey shades of a PGM become RGB triples.
Image Reference(const std::string& path) { return orvo::test::ReadNetpbm(path); }

TEST_F(JpegFiles, DecodesEqualToDjpeg) {
  for (const char* name : {"c420", "c444", "progressive", "grey", "restart", "comment"}) {
    SCOPED_TRACE(name);
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(jf24Bit);
    jpeg.LoadFromFile(File(std::string(name) + ".jpg"));
    EXPECT_EQ(jpeg.Width(), 97);
    EXPECT_EQ(jpeg.Height(), 61);
    Image expected = Reference(File(std::string(name) + ".ppm"));
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(SamePixels(expected, ImageOf(*jpeg.Bitmap())));
  }
}

TEST_F(JpegFiles, LargePicturesDecodeEqualToDjpeg) {
  struct Case {
    const char* file;
    TJPEGPixelFormat format;
    const char* reference;
    TPixelFormat pixels;
  };
  for (const Case& c : {Case{"big.jpg", jf24Bit, "big.out.ppm", pf24bit}, Case{"big.jpg", jf8Bit, "big.8.ppm", pf8bit},
                        Case{"big-grey.jpg", jf24Bit, "big-grey.out.ppm", pf8bit}}) {
    SCOPED_TRACE(std::string(c.file) + " to " + c.reference);
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(c.format);
    jpeg.LoadFromFile(File(c.file));
    ASSERT_EQ(jpeg.Width(), 2400);
    ASSERT_EQ(jpeg.Height(), 1800);
    EXPECT_EQ(jpeg.Bitmap()->PixelFormat(), c.pixels);
    EXPECT_TRUE(SamePixels(Reference(File(c.reference)), ImageOf(*jpeg.Bitmap())));
  }
}

// Windows promises a callback only a 4-byte-aligned stack on i686, while
// the compiler's and libjpeg's SSE code may keep 16-byte values there: the
// decoder runs inside a window procedure and a timer callback, with the
// stack moved off its 16-byte boundary by each of 0, 4, 8 and 12 bytes.
TEST_F(JpegFiles, DecodesInsideWindowsCallbacksWhateverTheStacksAlignment) {
  for (const char* name : {"c420", "c444", "progressive", "grey"}) {
    const Image expected = Reference(File(std::string(name) + ".ppm"));
    ASSERT_FALSE(expected.empty());
    for (int shift : orvo::test::StackShifts()) {
      SCOPED_TRACE(std::string(name) + ", stack off by " + std::to_string(shift));
      std::vector<Image> seen;  // one picture per callback (empty: it raised)
      const std::string file = File(std::string(name) + ".jpg");
      ASSERT_TRUE(orvo::test::CallInWindowsCallbacks(
          [&] {
            try {
              TJPEGImage jpeg;
              jpeg.SetPixelFormat(jf24Bit);
              jpeg.LoadFromFile(file);
              seen.push_back(ImageOf(*jpeg.Bitmap()));
            } catch (...) {
              seen.push_back(Image{});
            }
          },
          shift));
      ASSERT_EQ(seen.size(), 2u);
      for (const Image& picture : seen) EXPECT_TRUE(SamePixels(expected, picture));
    }
  }
}

// A picture only to be shown smaller is decoded reduced: the smallest of
// 1/1, 1/2, 1/4, 1/8 that still covers the size asked for, as djpeg -scale
// decodes it.
TEST_F(JpegFiles, DecodesReducedToCoverTheSizeAskedFor) {
  struct Case {
    int coverWidth, coverHeight, reduction;
  };
  // 97 x 61: halves 49 x 31, quarters 25 x 16, eighths 13 x 8.
  for (const Case& c : {Case{0, 0, 1}, Case{97, 61, 1}, Case{60, 20, 1}, Case{49, 31, 2}, Case{20, 31, 2},
                        Case{25, 16, 4}, Case{13, 8, 8}, Case{1, 1, 8}, Case{500, 500, 1}}) {
    for (const char* name : {"c420", "progressive"}) {
      SCOPED_TRACE(std::string(name) + " to cover " + std::to_string(c.coverWidth) + " x " +
                   std::to_string(c.coverHeight));
      TJPEGImage jpeg;
      jpeg.SetPixelFormat(jf24Bit);
      jpeg.SetCoverSize(c.coverWidth, c.coverHeight);
      jpeg.LoadFromFile(File(std::string(name) + ".jpg"));
      EXPECT_EQ(jpeg.Reduction(), c.reduction);
      EXPECT_EQ(jpeg.Width(), (97 + c.reduction - 1) / c.reduction);
      EXPECT_EQ(jpeg.Height(), (61 + c.reduction - 1) / c.reduction);
      const std::string reference =
          c.reduction == 1 ? std::string(name) + ".ppm" : std::string(name) + ".s" + std::to_string(c.reduction) + ".ppm";
      EXPECT_TRUE(SamePixels(Reference(File(reference)), ImageOf(*jpeg.Bitmap())));
    }
  }
}

TEST_F(JpegFiles, CmykFilesAreShownInRgb) {
  const std::string cmyk = ReadContents(File("cmyk.jpg"));
  ASSERT_NE(cmyk.find("Adobe"), std::string::npos);  // the inks stored inverted
  TJPEGImage jpeg;
  jpeg.SetPixelFormat(jf24Bit);
  jpeg.LoadFromFile(File("cmyk.jpg"));
  EXPECT_EQ(jpeg.Bitmap()->PixelFormat(), pf24bit);
  EXPECT_TRUE(SamePixels(Reference(File("cmyk.ppm")), ImageOf(*jpeg.Bitmap()), 2));
  jpeg.SetPixelFormat(jf8Bit);
  EXPECT_EQ(jpeg.Bitmap()->PixelFormat(), pf8bit);
  EXPECT_TRUE(SamePixels(Reference(File("cmyk.ppm")), ImageOf(*jpeg.Bitmap()), 40));
}

TEST_F(JpegFiles, PaletteScreensGet256ColoursAsDjpegQuantizesThem) {
  SetScreenBitsPerPixel(8);
  TJPEGImage jpeg;
  SetScreenBitsPerPixel(0);
  EXPECT_EQ(jpeg.PixelFormat(), jf8Bit);
  for (const char* name : {"c420", "progressive", "grey"}) {
    SCOPED_TRACE(name);
    jpeg.LoadFromFile(File(std::string(name) + ".jpg"));
    EXPECT_EQ(jpeg.Bitmap()->PixelFormat(), pf8bit);
    EXPECT_NE(jpeg.Palette(), nullptr);
    // A grey picture needs no quantizing: its 256 shades are exact.
    Image expected = Reference(File(std::string(name) + (name == std::string("grey") ? ".ppm" : ".8.ppm")));
    EXPECT_TRUE(SamePixels(expected, ImageOf(*jpeg.Bitmap())));
  }
  // Switching the format decodes the same data again.
  jpeg.LoadFromFile(File("c444.jpg"));
  jpeg.SetPixelFormat(jf24Bit);
  EXPECT_EQ(jpeg.Bitmap()->PixelFormat(), pf24bit);
  EXPECT_TRUE(SamePixels(Reference(File("c444.ppm")), ImageOf(*jpeg.Bitmap())));
  TJPEGImage normal;
  EXPECT_EQ(normal.PixelFormat(), jf24Bit);
}

TEST_F(JpegFiles, GreyscaleFilesAndTheGreyscaleSwitch) {
  TJPEGImage grey;
  grey.LoadFromFile(File("grey.jpg"));
  Image image = ImageOf(*grey.Bitmap());
  for (const Rgba& p : image.pixels) ASSERT_TRUE(p.r == p.g && p.g == p.b);

  TJPEGImage colour;
  colour.LoadFromFile(File("c444.jpg"));
  int changes = 0;
  colour.OnChange = [&](TObject*) { ++changes; };
  colour.SetGrayscale(true);
  EXPECT_EQ(changes, 1);
  image = ImageOf(*colour.Bitmap());
  for (const Rgba& p : image.pixels) ASSERT_TRUE(p.r == p.g && p.g == p.b);
  // Saved as one component.
  colour.Compress();
  TMemoryStream saved;
  colour.SaveToStream(&saved);
  WriteContents(File("saved-grey.jpg"), std::string(static_cast<const char*>(saved.Memory()), size_t(saved.Size())));
  auto r = RunHost("identify -format '%[channels]' " + ShellQuote(orvo::test::ToUnixPath(File("saved-grey.jpg"))));
  EXPECT_EQ(r.output.rfind("gray", 0), 0u) << r.output;
}

// The frame marker of the file (0xC0 baseline, 0xC2 progressive...), from
// the marker segments before the first scan; -1 when there is none.
int FrameMarker(const std::string& data) {
  size_t i = 2;
  while (i + 4 <= data.size() && uint8_t(data[i]) == 0xFF) {
    const int marker = uint8_t(data[i + 1]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return marker;
    if (marker == 0xDA) break;
    i += 2 + size_t(uint8_t(data[i + 2]) << 8 | uint8_t(data[i + 3]));
  }
  return -1;
}

// The offset of the frame header's segment.
size_t FrameAt(const std::string& data) {
  size_t i = 2;
  while (i + 4 <= data.size() && uint8_t(data[i]) == 0xFF) {
    if (uint8_t(data[i + 1]) == 0xC0) return i;
    i += 2 + size_t(uint8_t(data[i + 2]) << 8 | uint8_t(data[i + 3]));
  }
  return std::string::npos;
}

TEST_F(JpegFiles, SavesBaselineAtTheQualityAsked) {
  TJPEGImage source;
  source.LoadFromFile(File("progressive.jpg"));
  TBitmap bitmap;
  bitmap.Assign(&source);
  for (int quality : {90, 50, 100}) {
    SCOPED_TRACE(quality);
    TJPEGImage jpeg;
    EXPECT_EQ(jpeg.CompressionQuality(), 90);
    jpeg.Assign(&bitmap);
    if (quality != 90) jpeg.SetCompressionQuality(quality);
    const std::string file = File("saved" + std::to_string(quality) + ".jpg");
    jpeg.SaveToFile(file);
    const std::string data = ReadContents(file);
    EXPECT_EQ(data.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(FrameMarker(data), 0xC0);
    auto r = RunHost("identify -format '%Q %[interlace]' " + ShellQuote(orvo::test::ToUnixPath(file)));
    EXPECT_EQ(r.output, std::to_string(quality) + " None") << r.output;
    // djpeg reads what we wrote as we read it, and it is near the original.
    ASSERT_EQ(RunHost("djpeg -pnm " + ShellQuote(orvo::test::ToUnixPath(file)) + " > " +
                      ShellQuote(orvo::test::ToUnixPath(file + ".ppm")))
                  .exitCode,
              0);
    TJPEGImage again;
    again.SetPixelFormat(jf24Bit);
    again.LoadFromFile(file);
    EXPECT_TRUE(SamePixels(Reference(file + ".ppm"), ImageOf(*again.Bitmap())));
    EXPECT_TRUE(SamePixels(ImageOf(bitmap), ImageOf(*again.Bitmap()), quality >= 90 ? 40 : 80));
  }
  // A loaded file is written back as it was; a new quality compresses anew.
  TJPEGImage loaded;
  loaded.LoadFromFile(File("c420.jpg"));
  TMemoryStream same;
  loaded.SaveToStream(&same);
  EXPECT_EQ(std::string(static_cast<const char*>(same.Memory()), size_t(same.Size())), ReadContents(File("c420.jpg")));
  loaded.SetCompressionQuality(20);
  TMemoryStream smaller;
  loaded.SaveToStream(&smaller);
  EXPECT_LT(smaller.Size(), same.Size());
  EXPECT_EQ(FrameMarker(std::string(static_cast<const char*>(smaller.Memory()), size_t(smaller.Size()))), 0xC0);
}

TEST_F(JpegFiles, BitmapsGoInAndOut) {
  TJPEGImage jpeg;
  jpeg.SetPixelFormat(jf24Bit);
  jpeg.LoadFromFile(File("c444.jpg"));
  // To a bitmap: the decoded picture.
  TBitmap bitmap;
  bitmap.Assign(&jpeg);
  EXPECT_TRUE(SamePixels(Reference(File("c444.ppm")), ImageOf(bitmap)));
  // From a bitmap, and from any other graphic (drawn on a bitmap).
  TJPEGImage fromBitmap;
  fromBitmap.Assign(&bitmap);
  EXPECT_TRUE(SamePixels(ImageOf(bitmap), ImageOf(*fromBitmap.Bitmap())));
  EXPECT_EQ(fromBitmap.Width(), 97);
  TMetafile metafile;
  metafile.SetWidth(20);
  metafile.SetHeight(10);
  {
    TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 20, 10));
  }
  TJPEGImage fromMetafile;
  fromMetafile.Assign(&metafile);
  ASSERT_FALSE(fromMetafile.Empty());
  EXPECT_EQ(ImageOf(*fromMetafile.Bitmap()).at(5, 5), (Rgba{255, 0, 0, 255}));
  // Drawn on a canvas, stretched.
  TBitmap target;
  target.SetSize(194, 122);
  target.Canvas()->StretchDraw(Rect(0, 0, 194, 122), &jpeg);
  EXPECT_EQ(ImageOf(target).at(2, 2), ImageOf(bitmap).at(1, 1));
  EXPECT_THROW(jpeg.SetWidth(5), EInvalidGraphicOperation);
  jpeg.Assign(nullptr);
  EXPECT_TRUE(jpeg.Empty());
}

TEST_F(JpegFiles, PicturesOpenJpgAndJpegNames) {
  WriteContents(File("upper.JPG"), ReadContents(File("c420.jpg")));
  WriteContents(File("long.jpeg"), ReadContents(File("c420.jpg")));
  for (const char* name : {"upper.JPG", "long.jpeg"}) {
    TPicture picture;
    picture.LoadFromFile(File(name));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassType(), TJPEGImage::StaticClassType());
    EXPECT_EQ(picture.Width(), 97);
  }
  EXPECT_EQ(TPicture::GraphicFilter(nullptr).rfind("All (*.bmp;*.ico;*.emf;*.wmf;*.jpg;*.jpeg", 0), 0u);
}

TEST_F(JpegFiles, TheStreamIsLeftAfterTheImage) {
  const std::string file = ReadContents(File("c420.jpg"));
  TStringStream stream(file + "TRAILER");
  TJPEGImage jpeg;
  jpeg.LoadFromStream(&stream);
  EXPECT_EQ(stream.Position(), int64_t(file.size()));
  // A file whose end marker alone is missing still shows: every row is there.
  TStringStream noEnd(file.substr(0, file.size() - 2));
  jpeg.LoadFromStream(&noEnd);
  EXPECT_EQ(jpeg.Width(), 97);
}

size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters.PrivateUsage;
}

TEST_F(JpegFiles, BadDataRaisesKeepsThePictureAndLeaksNothing) {
  const std::string good = ReadContents(File("c444.jpg"));
  const std::string progressive = ReadContents(File("progressive.jpg"));
  struct Case {
    const char* name;
    std::string data;
    const char* message;  // libjpeg's own text
  };
  std::string noHeight = good;
  ASSERT_NE(FrameAt(good), std::string::npos);
  noHeight[FrameAt(good) + 5] = 0;
  noHeight[FrameAt(good) + 6] = 0;
  const Case cases[] = {
      {"empty", "", "Empty input file"},
      {"only the start marker", good.substr(0, 2), "Premature end of"},
      {"cut in the header", good.substr(0, 100), "Premature end of"},
      {"cut in the image data", good.substr(0, good.size() * 2 / 3), "Premature end of"},
      {"progressive, cut in a scan", progressive.substr(0, progressive.size() / 2), "Premature end of"},
      {"no JPEG at all", "GIF89a and more text", "Not a JPEG file"},
      {"a frame without height", noHeight, "Empty JPEG image"},
  };
  TJPEGImage jpeg;
  jpeg.SetPixelFormat(jf24Bit);
  jpeg.LoadFromFile(File("c420.jpg"));
  const Image before = ImageOf(*jpeg.Bitmap());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream stream(c.data);
    try {
      jpeg.LoadFromStream(&stream);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(SamePixels(before, ImageOf(*jpeg.Bitmap())));
  }

  // Damage libjpeg works around (stray bytes before a marker) still loads.
  std::string stray = good.substr(0, 2) + std::string("\x00\x00", 2) + good.substr(2);
  TStringStream strayStream(stray);
  jpeg.LoadFromStream(&strayStream);
  EXPECT_TRUE(SamePixels(Reference(File("c444.ppm")), ImageOf(*jpeg.Bitmap())));

  // A large picture cut short, many times over: libjpeg's pools and the
  // half-made bitmap are freed every time.
  TBitmap big;
  big.SetSize(1200, 1000);
  big.Canvas()->Brush()->SetColor(clTeal);
  big.Canvas()->Ellipse(0, 0, 1200, 1000);
  TJPEGImage bigJpeg;
  bigJpeg.Assign(&big);
  TMemoryStream whole;
  bigJpeg.SaveToStream(&whole);
  const std::string cut(static_cast<const char*>(whole.Memory()), size_t(whole.Size() * 3 / 4));
  auto loadCut = [&] {
    TJPEGImage victim;
    TStringStream stream(cut);
    EXPECT_THROW(victim.LoadFromStream(&stream), EInvalidGraphic);
  };
  loadCut();
  const size_t start = PrivateBytes();
  for (int i = 0; i < 40; ++i) loadCut();
  // Each leaked bitmap (a DIB section, in the process's memory) would be 3.6 MB.
  EXPECT_LT(PrivateBytes(), start + 16 * 1024 * 1024);
}

}  // namespace
