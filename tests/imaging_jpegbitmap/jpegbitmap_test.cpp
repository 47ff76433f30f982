// TJPEGBitmap under Wine: decoding equal to djpeg at every screen depth,
// saving what cjpeg would write for the same pixels, bad and truncated
// streams, failing streams, the cursor, and the picture's file formats.
#include <windows.h>

#include <gtest/gtest.h>
#include <psapi.h>

#include <functional>
#include <string>

#include "forms.h"
#include "files.h"
#include "hosttools.h"
#include "jpegbitmap.h"
#include "pixels.h"
#include "scratch.h"

namespace {

using orvo::test::Image;
using orvo::test::ImageFromBitmap;
using orvo::test::ReadNetpbm;
using orvo::test::Rgba;
using orvo::test::RunHost;
using orvo::test::SamePixels;
using orvo::test::ScratchDir;
using orvo::test::ShellQuote;
using orvo::test::ToUnixPath;
using orvo::test::ReadContents;
using orvo::test::WriteContents;

// The palette goes along with the handle so that an 8-bit picture is compared by its colours and
// not by its indices.
Image Pixels(TBitmap& bitmap) { return ImageFromBitmap(bitmap.Handle(), bitmap.Palette()); }

// Pretends a screen depth for the length of a scope.
class ScreenDepth {
 public:
  // Relies on SetScreenBitsPerPixel returning the setting it replaces. The destructor puts that
  // back, so the depth is restored even when a failed ASSERT returns early or a load throws, and
  // later tests see the real screen.
  explicit ScreenDepth(int bits) : previous_(SetScreenBitsPerPixel(bits)) {}
  ~ScreenDepth() { SetScreenBitsPerPixel(previous_); }

 private:
  int previous_;
};

// A memory stream that notes the screen's cursor at each read and can fail
// a read, or give nothing, after some bytes.
class ProbeStream : public TMemoryStream {
 public:
  // Writing leaves the position at the end, so it is set back to 0 for the reader. Empty data
  // skips the write and gives a stream whose first read finds nothing.
  explicit ProbeStream(const std::string& data) {
    if (!data.empty()) WriteBuffer(data.data(), int(data.size()));
    SetPosition(0);
  }
  // The cursor is noted before the failure check, so a read that raises is recorded too.
  int Read(void* Buffer, int Count) override {
    cursors.push_back(Screen->Cursor());
    // The end of the requested range is what counts, not the bytes available. With throwAt at 200,
    // a request for 200 bytes from position 0 passes, and one for 201 raises before handing over a
    // single byte. A negative throwAt turns the check off.
    if (throwAt >= 0 && Position() + Count > throwAt) throw EReadError("Stream read error");
    return TMemoryStream::Read(Buffer, Count);
  }
  std::vector<TCursor> cursors;
  int64_t throwAt = -1;
};

// A stream that takes only half of each write, or raises.
class FailingWriteStream : public TStream {
 public:
  explicit FailingWriteStream(bool raise) : raise_(raise) {}
  int Read(void*, int) override { return 0; }
  // Reports fewer bytes than asked without raising, as a full disk does: a request for 4096
  // returns 2048. The caller has to compare the count to notice.
  int Write(const void*, int Count) override {
    if (raise_) throw EWriteError("Stream write error");
    return Count / 2;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }

 private:
  bool raise_;
};

// JPEG files made on the host from one plasma picture, with djpeg's
// decoding of each beside it (NAME.ppm, and NAME.8.ppm at 256 colours).
class JpegBitmapFiles : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since the host tools are slow to start and the tests only add
  // files of their own. The outcome is stored here and judged in SetUp.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const std::string d = ShellQuote(dir_->UnixPath());
    // The fixed seed gives the same plasma on each run. The steps are chained with && so the first
    // failure ends the script. The loop needs its own exit 1, because a shell loop returns the
    // status of its last pass and would hide an earlier failure.
    const std::string script =
        "cd " + d + " && /usr/bin/convert -seed 4 -size 83x57 plasma:fractal src.ppm"
        " && cjpeg -quality 85 src.ppm > c420.jpg"
        " && cjpeg -sample 1x1 src.ppm > c444.jpg"
        " && cjpeg -progressive src.ppm > progressive.jpg"
        " && cjpeg -grayscale src.ppm > grey.jpg"
        " && cjpeg -restart 1 src.ppm > restart.jpg"
        " && cjpeg src.ppm > plain.jpg"
        " && wrjpgcom -comment 'a comment marker, then more' plain.jpg > comment.jpg"
        " && for f in c420 c444 progressive grey restart plain comment; do djpeg -pnm $f.jpg > $f.ppm"
        " && djpeg -colors 256 -pnm $f.jpg > $f.8.ppm || exit 1; done"
        // djpeg gives no RGB for CMYK: ImageMagick's reading is the reference.
        " && /usr/bin/convert src.ppm -colorspace CMYK -quality 95 cmyk.jpg"
        " && /usr/bin/convert cmyk.jpg -colorspace sRGB -depth 8 cmyk.ppm";
    auto r = RunHost(script);
    made_ = r.exitCode == 0;
    output_ = r.output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to read files that
  // were not made, and the script's output tells why.
  void SetUp() override { ASSERT_TRUE(made_) << output_; }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static Image Reference(const std::string& name) { return ReadNetpbm(File(name)); }

  // A pointer, so that the directory goes in TearDownTestSuite and not at some point during
  // process exit.
  static inline ScratchDir* dir_ = nullptr;
  static inline bool made_ = false;
  static inline std::string output_;
};

TEST_F(JpegBitmapFiles, DecodesEqualToDjpeg) {
  for (const char* name : {"c420", "c444", "progressive", "grey", "restart", "plain"}) {
    SCOPED_TRACE(name);
    TJPEGBitmap jpeg;
    jpeg.LoadFromFile(File(std::string(name) + ".jpg"));
    // Neither side is a multiple of 16: 83 is 5 x 16 + 3 and 57 is 3 x 16 + 9. The last blocks of
    // each row and column are therefore partly padding, which must not show in the size or the
    // pixels.
    EXPECT_EQ(jpeg.Width(), 83);
    EXPECT_EQ(jpeg.Height(), 57);
    EXPECT_TRUE(SamePixels(Reference(std::string(name) + ".ppm"), Pixels(jpeg)));
  }
}

TEST_F(JpegBitmapFiles, ACommentMarkerChangesNothing) {
  // Proves the marker is in the file; without it the test would compare two equal inputs and pass
  // for nothing.
  ASSERT_NE(ReadContents(File("comment.jpg")).find("a comment marker, then more"), std::string::npos);
  TJPEGBitmap with, without;
  with.LoadFromFile(File("comment.jpg"));
  without.LoadFromFile(File("plain.jpg"));
  EXPECT_TRUE(SamePixels(Pixels(without), Pixels(with)));
}

TEST_F(JpegBitmapFiles, PixelFormatFollowsTheScreen) {
  struct Case {
    int screen;
    TPixelFormat format;
    // A 5-bit channel drops the low 3 bits, so 255 may come back as 248; a loss of at most 7 stays
    // within 8.
    int tolerance;  // 16-bit screens keep 5 or 6 bits of a channel
  } cases[] = {{32, pfDevice, 0}, {24, pf24bit, 0}, {16, pf16bit, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    // Must stand before the load, which is when the picture takes its format from the screen.
    ScreenDepth depth(c.screen);
    for (const char* name : {"c420", "grey"}) {
      SCOPED_TRACE(name);
      TJPEGBitmap jpeg;
      jpeg.LoadFromFile(File(std::string(name) + ".jpg"));
      EXPECT_EQ(jpeg.PixelFormat(), c.format);
      EXPECT_TRUE(SamePixels(Reference(std::string(name) + ".ppm"), Pixels(jpeg), c.tolerance));
    }
  }
}

TEST_F(JpegBitmapFiles, AGreyFileIsGreyOnATrueColourScreen) {
  ScreenDepth depth(24);
  TJPEGBitmap jpeg;
  jpeg.LoadFromFile(File("grey.jpg"));
  Image image = Pixels(jpeg);
  ASSERT_FALSE(image.empty());
  // ASSERT stops at the first coloured pixel; EXPECT could report up to 83 x 57 = 4731 of them.
  for (const Rgba& p : image.pixels) ASSERT_TRUE(p.r == p.g && p.g == p.b);
}

TEST_F(JpegBitmapFiles, PaletteScreensGet256ColoursAsDjpegQuantizesThem) {
  ScreenDepth depth(8);
  for (const char* name : {"c420", "progressive", "grey"}) {
    SCOPED_TRACE(name);
    TJPEGBitmap jpeg;
    jpeg.LoadFromFile(File(std::string(name) + ".jpg"));
    EXPECT_EQ(jpeg.PixelFormat(), pf8bit);
    EXPECT_NE(jpeg.Palette(), nullptr);
    // A grey picture needs no reduction: its shades are exact.
    const bool grey = name == std::string("grey");
    // Matching the .8.ppm file takes the same colour map and the same dithering as djpeg -colors
    // 256, not merely a similar palette.
    EXPECT_TRUE(SamePixels(Reference(std::string(name) + (grey ? ".ppm" : ".8.ppm")), Pixels(jpeg)));
  }
}

TEST_F(JpegBitmapFiles, CmykFilesAreShownInRgb) {
  ASSERT_NE(ReadContents(File("cmyk.jpg")).find("Adobe"), std::string::npos);  // inks stored inverted
  TJPEGBitmap jpeg;
  jpeg.LoadFromFile(File("cmyk.jpg"));
  // The reference comes from another program's CMYK conversion, so rounding may differ by a step
  // or two.
  EXPECT_TRUE(SamePixels(Reference("cmyk.ppm"), Pixels(jpeg), 2));
  ScreenDepth depth(8);
  jpeg.LoadFromFile(File("cmyk.jpg"));
  EXPECT_EQ(jpeg.PixelFormat(), pf8bit);
  // The reference is in true colour while this picture is cut down to 256 colours, hence the wide
  // tolerance.
  EXPECT_TRUE(SamePixels(Reference("cmyk.ppm"), Pixels(jpeg), 48));
}

// The bytes cjpeg writes for the same pixels at quality 85 with optimized
// tables: baseline, YCbCr 4:2:0, accurate integer DCT.
TEST_F(JpegBitmapFiles, SavesWhatCjpegWritesAtQuality85) {
  TJPEGBitmap jpeg;
  // The host compresses c444.ppm, djpeg's decoding of this same file. Byte equality below
  // therefore rests on the decoder matching djpeg, which DecodesEqualToDjpeg checks.
  jpeg.LoadFromFile(File("c444.jpg"));
  TMemoryStream saved;
  jpeg.SaveToStream(&saved);
  const std::string data(static_cast<const char*>(saved.Memory()), size_t(saved.Size()));
  WriteContents(File("saved.jpg"), data);
  EXPECT_EQ(data.substr(0, 2), "\xFF\xD8");
  auto r = RunHost("cd " + ShellQuote(dir_->UnixPath()) +
                   " && cjpeg -quality 85 -optimize -dct int c444.ppm > cjpeg85.jpg"
                   " && identify -format '%Q %[interlace] %[jpeg:sampling-factor]' saved.jpg");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // None means not interlaced, that is, not progressive. 2x2 for luminance against 1x1 for both
  // colour channels is 4:2:0.
  EXPECT_EQ(r.output, "85 None 2x2,1x1,1x1");
  EXPECT_EQ(data, ReadContents(File("cjpeg85.jpg")));
}

TEST(JpegBitmap, RedAndBlueStayInPlace) {
  TBitmap source;
  source.SetPixelFormat(pf24bit);
  source.SetSize(64, 32);
  TCanvas* c = source.Canvas();
  // TColor keeps red in the low byte, so 0x3080C0 is red 192, green 128, blue 48. Swapped channels
  // would miss by 144, far beyond the tolerance of 6.
  const TColor colours[4] = {clRed, clBlue, clLime, TColor(0x3080C0)};
  for (int i = 0; i < 4; ++i) {
    c->Brush()->SetColor(colours[i]);
    c->FillRect(Rect(16 * i, 0, 16 * i + 16, 32));
  }
  TJPEGBitmap jpeg;
  jpeg.Assign(&source);
  TMemoryStream stream;
  jpeg.SaveToStream(&stream);
  stream.SetPosition(0);
  TJPEGBitmap again;
  again.LoadFromStream(&stream);
  Image image = Pixels(again);
  ASSERT_EQ(image.width, 64);
  for (int i = 0; i < 4; ++i) {
    // Samples the middle of each band, at x = 8, 24, 40 and 56. The bands are 16 wide, the size of
    // a 4:2:0 block, so neighbouring colours hardly mix there.
    const Rgba p = image.at(16 * i + 8, 16);
    const COLORREF want = COLORREF(colours[i]);
    EXPECT_NEAR(p.r, GetRValue(want), 6) << i;
    EXPECT_NEAR(p.g, GetGValue(want), 6) << i;
    EXPECT_NEAR(p.b, GetBValue(want), 6) << i;
  }
}

// Bitmaps of any depth are saved through their colours.
TEST(JpegBitmap, PaletteAndMonochromeBitmapsSaveTheirColours) {
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf16bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(40, 24);
    source.Canvas()->Brush()->SetColor(clWhite);
    source.Canvas()->FillRect(Rect(0, 0, 40, 24));
    // One bit per pixel cannot hold navy, so that case uses black.
    source.Canvas()->Brush()->SetColor(format == pf1bit ? clBlack : clNavy);
    source.Canvas()->FillRect(Rect(0, 0, 24, 24));
    source.SetPixelFormat(format);
    // Taken after the conversion, so the saved file is judged against the colours the converted
    // bitmap really shows.
    const Image expected = Pixels(source);
    TJPEGBitmap jpeg;
    jpeg.Assign(&source);
    TMemoryStream stream;
    jpeg.SaveToStream(&stream);
    stream.SetPosition(0);
    TJPEGBitmap again;
    again.LoadFromStream(&stream);
    const Image image = Pixels(again);
    ASSERT_EQ(image.width, 40);
    // 4 and 12 lie in the dark part, 30 and 36 in the white. All keep at least 6 pixels from the
    // edge at 24, where compression blurs.
    for (int x : {4, 12, 30, 36}) {
      const Rgba a = expected.at(x, 12), b = image.at(x, 12);
      EXPECT_NEAR(a.r, b.r, 8) << x;
      EXPECT_NEAR(a.g, b.g, 8) << x;
      EXPECT_NEAR(a.b, b.b, 8) << x;
    }
  }
}

TEST_F(JpegBitmapFiles, BadStreamsRaiseAndKeepThePicture) {
  const std::string good = ReadContents(File("c420.jpg"));
  // The frame header says 65000 x 65000.
  std::string huge = good;
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // After the two marker bytes come a two-byte length and one precision byte, so height is at
  // offsets 5 and 6 and width at 7 and 8, high byte first: 0xFDE8 is 65000. That is under
  // libjpeg's limit of 65500, but needs over 12 GB at three bytes a pixel.
  huge[sof + 5] = huge[sof + 7] = char(0xFD);
  huge[sof + 6] = huge[sof + 8] = char(0xE8);
  struct Case {
    const char* name;
    std::string data;
    std::function<void(const std::exception&)> check;
  } cases[] = {
      {"ends inside the image data", good.substr(0, good.size() * 2 / 3),
       [](const std::exception& e) {
         auto* io = dynamic_cast<const EInOutError*>(&e);
         ASSERT_NE(io, nullptr);
         EXPECT_EQ(io->Message(), "Premature end of JPEG file");
       }},
      {"empty", "",
       [](const std::exception& e) {
         auto* io = dynamic_cast<const EInOutError*>(&e);
         ASSERT_NE(io, nullptr);
         EXPECT_EQ(io->Message(), "Empty input file");
       }},
      {"not a JPEG", "GIF89a" + std::string(100, 'x'),
       [](const std::exception& e) {
         auto* io = dynamic_cast<const EInOutError*>(&e);
         ASSERT_NE(io, nullptr);
         // Only the start is compared, because libjpeg's message goes on to name the first two
         // bytes it found.
         EXPECT_EQ(io->Message().rfind("Not a JPEG file", 0), 0u) << io->Message();
       }},
      {"too large", huge,
       [](const std::exception& e) { EXPECT_NE(dynamic_cast<const EOutOfMemory*>(&e), nullptr) << e.what(); }},
  };
  TJPEGBitmap jpeg;
  jpeg.LoadFromFile(File("plain.jpg"));
  const Image before = Pixels(jpeg);
  // A cursor other than the default, so that resetting to crDefault instead of the earlier cursor
  // would be noticed.
  Screen->SetCursor(crCross);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeStream stream(c.data);
    try {
      jpeg.LoadFromStream(&stream);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      c.check(e);
    }
    // The hourglass while reading, the cursor from before afterwards.
    ASSERT_FALSE(stream.cursors.empty());
    for (TCursor cursor : stream.cursors) EXPECT_EQ(cursor, crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crCross);
    EXPECT_TRUE(SamePixels(before, Pixels(jpeg)));
  }
  // Screen is shared by the whole program, and other tests expect the default cursor.
  Screen->SetCursor(crDefault);
}

// PrivateUsage exists only in the EX structure, so its size is passed and the pointer cast to the
// plain type the function declares.
size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters.PrivateUsage;
}

// libjpeg's state (its pools, the 10 KB buffers) goes with every failure.
TEST_F(JpegBitmapFiles, FailuresLeakNothing) {
  const std::string good = ReadContents(File("progressive.jpg"));
  const std::string cut = good.substr(0, good.size() / 2);
  TJPEGBitmap jpeg;
  auto fail = [&] {
    TStringStream stream(cut);
    EXPECT_THROW(jpeg.LoadFromStream(&stream), EInOutError);
    FailingWriteStream out(false);
    EXPECT_THROW(jpeg.SaveToStream(&out), EInOutError);
  };
  // Must come before the first fail(): saving an empty picture raises EInvalidGraphic, not
  // EInOutError. The failed loads leave this picture in place, so each save has something to
  // compress.
  jpeg.LoadFromFile(File("c420.jpg"));
  // Warm-up rounds, so that what is allocated once and kept is not counted as a leak.
  for (int i = 0; i < 20; ++i) fail();
  const size_t before = PrivateBytes();
  for (int i = 0; i < 400; ++i) fail();
  // 4 MB over 400 rounds allows about 10 KB a round; a greater average loss fails.
  EXPECT_LT(PrivateBytes(), before + (4u << 20));
}

// Damaged files, byte by byte: each loads or raises, and the picture and
// the cursor come through either way.
TEST_F(JpegBitmapFiles, DamagedFilesLoadOrRaise) {
  const std::string names[] = {"c420.jpg", "progressive.jpg", "restart.jpg", "grey.jpg"};
  const unsigned char values[] = {0x00, 0xFF, 0x7F, 0xC4};
  TJPEGBitmap jpeg;
  jpeg.LoadFromFile(File("plain.jpg"));
  const Image before = Pixels(jpeg);
  int loaded = 0, raised = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string good = ReadContents(File(name));
    // Every byte of the headers, then every 7th byte of the image data.
    for (size_t at = 2; at < good.size(); at += at < 700 ? 1 : 7) {
      std::string bad = good;
      // The value follows from the position: byte 2 becomes 0x7F, byte 3 0xC4, byte 4 0x00. Steps
      // of 7 still rotate through all four, as 7 leaves 3 when divided by 4.
      bad[at] = char(values[at % 4]);
      // The byte already had this value, so the file is not damaged.
      if (bad == good) continue;
      TStringStream stream(bad);
      try {
        jpeg.LoadFromStream(&stream);
        ++loaded;
        EXPECT_GT(jpeg.Width(), 0);
        EXPECT_GT(jpeg.Height(), 0);
        // A damaged file that loads replaces the picture, so the known one is put back for the
        // next comparison with before.
        jpeg.LoadFromFile(File("plain.jpg"));
      } catch (const Exception&) {
        ++raised;
        ASSERT_TRUE(SamePixels(before, Pixels(jpeg))) << "byte " << at;
      }
      ASSERT_EQ(Screen->Cursor(), crDefault) << "byte " << at;
    }
  }
  // Both counts must be above zero, or one of the two paths was never tried.
  EXPECT_GT(raised, 0);
  EXPECT_GT(loaded, 0);
}

TEST_F(JpegBitmapFiles, AStreamsOwnExceptionPassesThrough) {
  const std::string good = ReadContents(File("c420.jpg"));
  ProbeStream stream(good);
  stream.throwAt = 200;
  TJPEGBitmap jpeg;
  // The stream's own class must arrive, not the EInOutError used for libjpeg's errors.
  EXPECT_THROW(jpeg.LoadFromStream(&stream), EReadError);
  EXPECT_TRUE(jpeg.Empty());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // The same stream read from the start, after the failure, loads.
  stream.throwAt = -1;
  // The failed load leaves the position wherever reading stopped, and loading starts from the
  // current position.
  stream.SetPosition(0);
  jpeg.LoadFromStream(&stream);
  EXPECT_EQ(jpeg.Width(), 83);
}

TEST(JpegBitmap, FailedWritesRaise) {
  TJPEGBitmap jpeg;
  jpeg.SetPixelFormat(pf24bit);
  jpeg.SetSize(300, 200);  // more than one output buffer
  FailingWriteStream shortWrites(false);
  try {
    jpeg.SaveToStream(&shortWrites);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    // The short count raises no exception in the stream; it is turned into libjpeg's own write
    // error text.
    EXPECT_EQ(e.Message(), "Output file write error --- out of disk space?");
  }
  FailingWriteStream raising(true);
  EXPECT_THROW(jpeg.SaveToStream(&raising), EWriteError);
  // Nothing to compress.
  TJPEGBitmap empty;
  TMemoryStream out;
  // A picture without size is refused with a different class from that of the write failures
  // above.
  EXPECT_THROW(empty.SaveToStream(&out), EInvalidGraphic);
}

TEST_F(JpegBitmapFiles, RegisteredForJpgAndJpegFiles) {
  RegisterJPEGBitmap();
  EXPECT_EQ(TPicture::FileFormatClass("jpg"), TJPEGBitmap::StaticClassType());
  // The lookup accepts a leading dot and ignores case.
  EXPECT_EQ(TPicture::FileFormatClass(".JPEG"), TJPEGBitmap::StaticClassType());
  const std::string copy = File("copy.jpeg");
  WriteContents(copy, ReadContents(File("c444.jpg")));
  TPicture picture;
  picture.LoadFromFile(copy);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_TRUE(picture.Graphic()->Is<TJPEGBitmap>());
  EXPECT_TRUE(SamePixels(Reference("c444.ppm"), Pixels(*static_cast<TJPEGBitmap*>(picture.Graphic()))));
  picture.SaveToFile(File("resaved.jpg"));
  EXPECT_EQ(ReadContents(File("resaved.jpg")).substr(0, 2), "\xFF\xD8");
  // The list of formats belongs to TPicture as a whole, so the entry is taken out again; the next
  // line checks that jpg no longer leads to this class.
  TPicture::UnregisterGraphicClass(TJPEGBitmap::StaticClassType());
  EXPECT_NE(TPicture::FileFormatClass("jpg"), TJPEGBitmap::StaticClassType());
}

}  // namespace
