// BMP files: written at every depth and read back by independent decoders;
// files of every kind made by Pillow and ImageMagick read; bad files refused.
#include <gtest/gtest.h>


#include "files.h"
#include "fixtures.h"

namespace {

using gfx::Image;
using gfx::ImageOf;
using gfx::Rgba;
using orvo::test::DecodeWithHost;
using orvo::test::SamePixels;
using orvo::test::ScratchDir;
using orvo::test::ReadContents;

// Takes the image by value, so the caller's pixels stay as they were. It is used on decoder
// results whose alpha should play no part in a comparison.
Image Opaque(Image image) {
  for (Rgba& p : image.pixels) p.a = 255;
  return image;
}

// One row for each pixel format a bitmap can be saved in. The last field does two jobs: it bounds
// what the change of format may cost the source, and any value but 0 also allows the decoders a
// difference of 1.
struct WriteCase {
  TPixelFormat format;
  int colors;  // of the test image
  // Expected bits per pixel in the file header. This need not match the name of the format: 15-bit
  // bitmaps are stored as 16, and pfDevice as 24.
  int fileBits;
  int tolerance;
};

TEST(BmpWrite, EveryDepthReadsBackTheSameInPillowImageMagickAndNetpbm) {
  // A tolerance of 7 is what five bits can lose: dropping the low three bits of a byte changes it
  // by at most 7. The palette formats get patterns with few enough colours to be kept exactly.
  const WriteCase cases[] = {{pf1bit, 2, 1, 0},    {pf4bit, 16, 4, 0},   {pf8bit, 200, 8, 0},  {pf15bit, 0, 16, 7},
                             {pf16bit, 0, 16, 7},  {pf24bit, 0, 24, 0},  {pf32bit, 0, 32, 0},  {pfDevice, 0, 24, 0}};
  ScratchDir dir;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(int(c.format));
    // A width of 37 makes row padding matter at nearly every depth, as BMP rows end on four-byte
    // boundaries: 37 pixels take 5 bytes at 1 bit, padded to 8, and 111 bytes at 24 bits, padded
    // to 112.
    const Image source = gfx::Pattern(37, 13, c.colors);
    TBitmap bitmap;
    gfx::Fill(bitmap, source);
    bitmap.SetPixelFormat(c.format);
    const Image expected = ImageOf(bitmap);  // 15 and 16 bits lose low bits
    // Checking the format change first keeps a fault in the conversion apart from one in the
    // writer, since everything below compares with the converted pixels.
    ASSERT_TRUE(SamePixels(source, expected, c.tolerance));
    const std::string file = dir.File("w" + std::to_string(int(c.format)) + ".bmp");
    bitmap.SaveToFile(file);
    const std::string bytes = ReadContents(file);
    // 54 is the 14-byte file header plus the 40-byte info header. The check also makes reading
    // byte 28 below valid.
    ASSERT_GE(bytes.size(), 54u);
    // The bit count sits 14 bytes into the info header, hence 14 + 14 = 28. It is a two-byte
    // field, but values up to 32 fit in its low byte.
    EXPECT_EQ(uint8_t(bytes[28]), c.fileBits);
    for (const char* decoder : {"pillow", "magick", "netpbm"}) {
      std::string error;
      Image decoded = DecodeWithHost(decoder, file, &error);
      ASSERT_FALSE(decoded.empty()) << decoder << ": " << error;
      // The file's 5-bit values are the same; readers widen them to 8 bits
      // with their own rounding.
      EXPECT_TRUE(SamePixels(expected, Opaque(decoded), c.tolerance ? 1 : 0)) << decoder;
    }
    // And our own reader gives the same pixels and depth back.
    TBitmap again;
    again.LoadFromFile(file);
    EXPECT_TRUE(SamePixels(expected, ImageOf(again)));
    // A file has no notion of a device format, so pfDevice comes back as pf24bit. The 15- and
    // 16-bit files both say 16 in the header, so the reader needs more than the bit count to tell
    // them apart.
    EXPECT_EQ(again.PixelFormat(), c.format == pfDevice ? pf24bit : c.format);
  }
}

TEST(BmpWrite, MonochromeDeviceBitmapsAreOneBitFiles) {
  ScratchDir dir;
  TBitmap bitmap;
  bitmap.SetMonochrome(true);
  bitmap.SetSize(10, 3);
  bitmap.Canvas()->Brush()->SetColor(clBlack);
  // Ten pixels at one bit span two bytes, and the edge of the black area falls inside the first,
  // so a wrong bit order within a byte would show.
  bitmap.Canvas()->FillRect(Rect(0, 0, 5, 3));
  bitmap.SaveToFile(dir.File("mono.bmp"));
  EXPECT_EQ(uint8_t(ReadContents(dir.File("mono.bmp"))[28]), 1);
  Image decoded = DecodeWithHost("pillow", dir.File("mono.bmp"));
  EXPECT_TRUE(SamePixels(ImageOf(bitmap), decoded));
}

// Fixtures of every kind, made on the host, with Pillow's reading of each
// as the reference (ImageMagick's for the kinds Pillow reads differently).
struct ReadCase {
  const char* name;
  // The text runs as Python source, after a line that sets F to the path of the file to write.
  const char* make;  // a shell command; $F is the file
  TPixelFormat format;
};

TEST(BmpRead, FilesOfEveryKindFromPillow) {
  const ReadCase cases[] = {
      {"pillow 1 bit", "import PIL.Image as I; I.radial_gradient('L').resize((33,17)).convert('1').save(F)", pf1bit},
      {"pillow 8 bit grey", "import PIL.Image as I; I.radial_gradient('L').resize((33,17)).save(F)", pf8bit},
      {"pillow 8 bit palette",
       "import PIL.Image as I; I.radial_gradient('L').resize((31,9)).convert('RGB').quantize(77).save(F)", pf8bit},
      {"pillow 24 bit", "import PIL.Image as I; I.effect_mandelbrot((29,19),(-2,-1,1,1),40).convert('RGB').save(F)", pf24bit},
      {"pillow 32 bit", "import PIL.Image as I; I.linear_gradient('L').resize((21,11)).convert('RGBA').save(F)", pf32bit},
  };
  ScratchDir dir;
  int n = 0;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File("r" + std::to_string(++n) + ".bmp");
    std::string output;
    // The quoted path is pasted into Python source, so ShellQuote's result has to be a valid
    // Python string literal as well.
    ASSERT_TRUE(gfx::RunPython("F=" + orvo::test::ShellQuote(orvo::test::ToUnixPath(file)) + "\n" + c.make + "\n", &output))
        << output;
    Image expected = DecodeWithHost("pillow", file);
    ASSERT_FALSE(expected.empty());
    TBitmap bitmap;
    bitmap.LoadFromFile(file);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_TRUE(SamePixels(Opaque(expected), ImageOf(bitmap)));
  }
}

TEST(BmpRead, HeadersCompressionsAndBitFieldsFromImageMagick) {
  struct Case {
    const char* name;
    // The text must end with the format prefix and its colon, because the output path is appended
    // directly: "BMP3:" and the path form one argument that selects the BMP version.
    const char* options;  // convert options between the input and the output
    TPixelFormat format;
  };
  // No TPixelFormat here stands for four bits a channel, so the 4-4-4-4 file is expected to widen
  // to pf24bit, while 5-6-5 and 5-5-5 keep formats of their own.
  const Case cases[] = {
      {"12-byte header, 24 bits", "BMP2:", pf24bit},
      {"12-byte header, 8 bits", "-colors 60 -type Palette BMP2:", pf8bit},
      {"40-byte header, 4 bits", "-colors 14 -type Palette BMP3:", pf4bit},
      {"RLE8", "-colors 100 -type Palette -compress RLE BMP3:", pf8bit},
      {"124-byte header, 5-6-5 bit fields", "-define bmp:subtype=RGB565 BMP:", pf16bit},
      {"124-byte header, 5-5-5 bit fields", "-define bmp:subtype=RGB555 BMP:", pf15bit},
      {"124-byte header, 4-4-4-4 bit fields", "-define bmp:subtype=ARGB4444 BMP:", pf24bit},
      {"124-byte header, 32 bits", "-alpha on -define bmp:format=bmp4 BMP:", pf32bit},
  };
  ScratchDir dir;
  const std::string source = dir.UnixFile("source.ppm");
  // The fixed seed makes the plasma picture the same on every run with the same ImageMagick.
  ASSERT_EQ(orvo::test::RunHost("/usr/bin/convert -seed 7 -size 45x23 plasma:fractal " + source).exitCode, 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File("m" + std::to_string(++n) + ".bmp");
    auto r = orvo::test::RunHost("/usr/bin/convert " + source + " " + c.options +
                                 orvo::test::ShellQuote(orvo::test::ToUnixPath(file)));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string error;
    Image expected = DecodeWithHost("magick", file, &error);
    ASSERT_FALSE(expected.empty()) << error;
    TBitmap bitmap;
    bitmap.LoadFromFile(file);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    // ImageMagick scales 4-bit fields as 17 x v; so do we.
    EXPECT_TRUE(SamePixels(Opaque(expected), ImageOf(bitmap)));
  }
}

// Hand-made files for what the tools do not write: RLE4 with deltas and
// absolute runs, top-down rows, OS/2 2.x headers, 32-bit custom fields.
TEST(BmpRead, RleFourTopDownAndOtherRareLayouts) {
  ScratchDir dir;
  // In bmp(), extra goes between the header and the colours, which is where a 40-byte header keeps
  // its bit-field masks, and the pixel offset counts it. A negative height marks rows stored top
  // first. The raw string's PY delimiter lets the Python text hold quotes and brackets freely.
  const std::string program = R"PY(
import struct, sys
out = sys.argv[1]
def bmp(name, w, h, bits, comp, data, colors=b'', header=40, extra=b''):
    if header == 40:
        info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, comp, len(data), 0, 0, 0, 0)
    else:  # OS/2 2.x, 64 bytes
        info = struct.pack('<IiiHHIIiiII', 64, w, h, 1, bits, comp, len(data), 0, 0, 0, 0) + bytes(24)
    off = 14 + len(info) + len(extra) + len(colors)
    f = b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off) + info + extra + colors + data
    open(out + '/' + name, 'wb').write(f)
pal16 = b''.join(struct.pack('<BBBB', (i*40)%256, (i*90)%256, (i*17)%256, 0) for i in range(16))
# RLE4: a run, an absolute run, a delta, end of line, end of bitmap; 9 x 4.
rle4 = bytes([5,0x12, 0,4,0x34,0x56, 0,0, 0,2,2,1, 3,0xAB, 0,0, 9,0xF0, 0,1])
bmp('rle4.bmp', 9, 4, 4, 2, rle4, pal16)
# RLE8 with an odd absolute run (padded) and a delta.
pal256 = b''.join(struct.pack('<BBBB', i, 255-i, (i*7)%256, 0) for i in range(256))
rle8 = bytes([0,3,10,20,30,0, 2,40, 0,2,1,1, 2,50, 0,1])
bmp('rle8.bmp', 7, 3, 8, 1, rle8, pal256)
# Top-down 24 bits.
td = b''
for y in range(3):
    row = b''.join(bytes([x*40, y*80, 255-x*40]) for x in range(2))
    td += row + bytes(2)
bmp('topdown.bmp', 2, -3, 24, 0, td)
# OS/2 2.x header, 8 bits.
bmp('os2.bmp', 4, 2, 8, 0, bytes([0,1,2,3, 3,2,1,0]), pal256, header=64)
# 32 bits with the fields in another order (red high): becomes 24 bits.
masks = struct.pack('<III', 0xFF000000, 0x00FF0000, 0x0000FF00)
px = b''.join(struct.pack('<I', (r<<24)|(g<<16)|(b<<8)) for (r,g,b) in [(10,20,30),(40,50,60),(70,80,90),(1,2,3)])
bmp('fields32.bmp', 2, 2, 32, 3, px, extra=masks)
)PY";
  std::string output;
  // The program expects its output directory in sys.argv[1], so a line that sets sys.argv is put
  // in front of it.
  ASSERT_TRUE(gfx::RunPython("import sys\nsys.argv=['', " + orvo::test::ShellQuote(dir.UnixPath()) + "]\n" + program, &output))
      << output;
  struct Case {
    const char* file;
    TPixelFormat format;
  };
  // The two run-length files are left out here and checked against written-out pixels further
  // down.
  const Case cases[] = {{"topdown.bmp", pf24bit}, {"os2.bmp", pf8bit}, {"fields32.bmp", pf24bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    Image expected = DecodeWithHost("pillow", dir.File(c.file), &error);
    ASSERT_FALSE(expected.empty()) << error;
    TBitmap bitmap;
    bitmap.LoadFromFile(dir.File(c.file));
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_TRUE(SamePixels(Opaque(expected), ImageOf(bitmap)));
  }

  // Run-length files with deltas: readers differ on runs past the end of a
  // row (Pillow wraps them), so the pixels are spelled out. Rows top first.
  auto color16 = [](int i) { return Rgba{uint8_t(i * 17 % 256), uint8_t(i * 90 % 256), uint8_t(i * 40 % 256), 255}; };
  // The palettes are written blue, green, red, so the three formulas appear in reverse order in
  // Rgba. Entry 10 of the 256-colour table is stored as 10, 245, 70 and reads as red 70, green
  // 245, blue 10.
  auto color256 = [](int i) { return Rgba{uint8_t(i * 7 % 256), uint8_t(255 - i), uint8_t(i), 255}; };
  // RLE rows are stored bottom first. 5,0x12 gives 1 2 1 2 1 and the absolute run adds 3 4 5 6,
  // which fills the last row here. End of line moves up one row, then the delta 2,1 skips to
  // column 2 of the row above that, where 3,0xAB gives 10 11 10. Skipped pixels are expected to be
  // colour 0.
  const int rle4[4][9] = {{15, 0, 15, 0, 15, 0, 15, 0, 15},
                          {0, 0, 10, 11, 10, 0, 0, 0, 0},
                          {0, 0, 0, 0, 0, 0, 0, 0, 0},
                          {1, 2, 1, 2, 1, 3, 4, 5, 6}};
  TBitmap bitmap;
  bitmap.LoadFromFile(dir.File("rle4.bmp"));
  EXPECT_EQ(bitmap.PixelFormat(), pf4bit);
  Image image = ImageOf(bitmap);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(image.at(x, y), color16(rle4[y][x])) << x << "," << y;
  // The bottom row is 10 20 30 and then 40 40, which ends at column 5. The delta 1,1 moves to
  // column 6 one row up, where a run of two 50s has room for just one: the second must be dropped,
  // not wrapped into the top row.
  const int rle8[3][7] = {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 50}, {10, 20, 30, 40, 40, 0, 0}};
  // The same bitmap is loaded again on purpose of size and depth: 9 x 4 at 4 bits must give way
  // fully to 7 x 3 at 8 bits.
  bitmap.LoadFromFile(dir.File("rle8.bmp"));
  EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
  image = ImageOf(bitmap);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(image.at(x, y), color256(rle8[y][x])) << x << "," << y;
}

TEST(BmpRead, TransparencyIsCompositedOverWhiteAsThePngShowsIt) {
  ScratchDir dir;
  const std::string png = orvo::test::ToUnixPath(dir.File("a.png"));
  std::string output;
  ASSERT_TRUE(gfx::RunPython("from PIL import Image, ImageDraw\n"
                             "im = Image.new('RGBA', (64, 32), (255, 0, 0, 0))\n"
                             "ImageDraw.Draw(im).rectangle((8, 8, 55, 23), fill=(0, 0, 255, 255))\n"
                             "for x in range(64): im.putpixel((x, 30), (0, 200, 0, x * 4))\n"
                             "im.save(" + orvo::test::ShellQuote(png) + ")\n", &output))
      << output;
  // The clear background is red with alpha 0, so a reader that ignored alpha would show red where
  // white is expected.
  const Image shown = orvo::test::OverWhite(DecodeWithHost("pillow", dir.File("a.png")));
  struct Case {
    const char* name;
    const char* options;
    TPixelFormat format;
  } cases[] = {
      {"32 bits with an alpha mask", "BMP:", pf32bit},
      {"4-4-4-4 bit fields", "-define bmp:subtype=ARGB4444 BMP:", pf24bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two characters of the name, "32" and "4-", are enough to give each case its own
    // file.
    const std::string file = dir.File(std::string(c.name).substr(0, 2) + ".bmp");
    auto r = orvo::test::RunHost("/usr/bin/convert " + orvo::test::ShellQuote(png) + " " + c.options +
                                 orvo::test::ShellQuote(orvo::test::ToUnixPath(file)));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    TBitmap bitmap;
    bitmap.LoadFromFile(file);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    Image ours = ImageOf(bitmap), expected = shown;
    // With 32 bits the whole picture must match, including the row of growing alpha.
    if (c.format != pf32bit) {
      // Four bits: the row of growing alpha is within a step; the rest,
      // opaque or clear, is exact.
      for (int x = 0; x < 64; ++x) {
        // Neighbouring four-bit values lie 17 apart once widened to a byte (255 / 15), so 18
        // allows one step and one more for rounding.
        EXPECT_NEAR(ours.at(x, 30).g, expected.at(x, 30).g, 18) << x;
        // Copying the reference over the row just measured lets the comparison below stay exact
        // for all other pixels. Those use only 0 and 255, which four bits hold without loss.
        ours.at(x, 30) = expected.at(x, 30);
      }
    }
    EXPECT_TRUE(SamePixels(expected, ours));
  }
}

TEST(BmpRead, APixelOffsetInsideTheColourTableKeepsTheTable) {
  ScratchDir dir;
  const std::string good = dir.File("p8.bmp");
  auto r = orvo::test::RunHost("/usr/bin/convert -size 64x32 gradient:red-blue -colors 200 -type Palette BMP3:" +
                               orvo::test::ShellQuote(orvo::test::ToUnixPath(good)));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string bytes = ReadContents(good);
  ASSERT_GT(bytes.size(), 54u);
  // The offset is little-endian. Were it already 54, the patch below would change nothing and the
  // test would prove nothing.
  ASSERT_GT(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8, 54);  // the table lies between
  // 54 is where the colour table starts, right after the two headers. To pass, the reader must
  // still take the table from there and find the pixels behind it.
  bytes[10] = 54, bytes[11] = bytes[12] = bytes[13] = 0;         // the offset now points at it
  TStringStream stream(bytes);
  TBitmap bitmap;
  bitmap.LoadFromStream(&stream);
  // The reference comes from the unpatched file on disk; the patched bytes exist only in the
  // stream.
  EXPECT_TRUE(SamePixels(Opaque(DecodeWithHost("pillow", good)), ImageOf(bitmap)));
}

TEST(BmpRead, StreamsHoldingTwoBitmapsReadOneAfterTheOther) {
  TBitmap a, b;
  gfx::Fill(a, gfx::Pattern(5, 4));
  gfx::Fill(b, gfx::Pattern(3, 7, 3));
  b.SetPixelFormat(pf4bit);
  TMemoryStream stream;
  a.SaveToStream(&stream);
  // The stream started empty, so this is both the length of the first file and the place where the
  // second begins.
  const int64_t first = stream.Position();
  b.SaveToStream(&stream);
  stream.SetPosition(0);
  TBitmap ra, rb;
  ra.LoadFromStream(&stream);
  // The reader must stop exactly at the end of its own bitmap. Reading on to the end of the stream
  // would leave nothing for the second load.
  EXPECT_EQ(stream.Position(), first);
  rb.LoadFromStream(&stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_TRUE(SamePixels(ImageOf(a), ImageOf(ra)));
  EXPECT_TRUE(SamePixels(ImageOf(b), ImageOf(rb)));
  EXPECT_TRUE(a.Equals(&ra));
  EXPECT_FALSE(a.Equals(&rb));
}

// A BMP file with a 40-byte header.
std::string MakeBmp(int w, int h, int bits, int compression, const std::string& colors, const std::string& data) {
  // Fields not set below stay zero. A zero count of colours means a full table, so callers pass
  // 256 x 4 = 1024 bytes for 8 bits and 16 x 4 = 64 for 4 bits, unless a short table is the point.
  std::string info(40, '\0');
  auto put = [](std::string& s, size_t at, uint32_t v, int n) {
    // Writes the low byte first, as BMP requires: an offset of 1078, which is 14 + 40 + 1024,
    // becomes 36 04 00 00 in hex.
    for (int i = 0; i < n; ++i) s[at + size_t(i)] = char(v >> (8 * i));
  };
  put(info, 0, 40, 4);
  put(info, 4, uint32_t(w), 4);
  put(info, 8, uint32_t(h), 4);
  put(info, 12, 1, 2);
  put(info, 14, uint32_t(bits), 2);
  put(info, 16, uint32_t(compression), 4);
  std::string head(14, '\0');
  head[0] = 'B';
  head[1] = 'M';
  const uint32_t offset = uint32_t(14 + info.size() + colors.size());
  put(head, 2, offset + uint32_t(data.size()), 4);
  put(head, 10, offset, 4);
  return head + info + colors + data;
}

TEST(BmpRead, BadFilesRaiseAndLeaveTheBitmapAsItWas) {
  TBitmap good;
  gfx::Fill(good, gfx::Pattern(8, 6));
  TMemoryStream saved;
  good.SaveToStream(&saved);
  const std::string bytes(static_cast<const char*>(saved.Memory()), size_t(saved.Size()));

  // Returns a changed copy of the valid file. The offsets used below are 0 for the signature, 14
  // for the header size, 18 for width, 22 for height, 28 for the bit count and 30 for the
  // compression.
  auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
    std::string s = bytes;
    for (uint8_t v : values) s[at++] = char(v);
    return s;
  };
  struct Case {
    const char* name;
    std::string data;
  };
  // The run-length data is given with explicit lengths because it holds zero bytes, which would
  // otherwise end the string early. The cut absolute run promises five pixels and brings two; the
  // cut delta has one of its two bytes.
  const Case cases[] = {
      {"empty", ""},
      {"no signature", patched(0, {'X', 'Y'})},
      {"truncated header", bytes.substr(0, 30)},
      {"truncated pixels", bytes.substr(0, bytes.size() - 10)},
      {"header size 7", patched(14, {7, 0, 0, 0})},
      {"zero width", patched(18, {0, 0, 0, 0})},
      {"zero height", patched(22, {0, 0, 0, 0})},
      {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"huge", patched(18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0})},
      {"3 bits", patched(28, {3, 0})},
      {"JPEG inside", patched(30, {4, 0, 0, 0})},
      {"RLE8 at 24 bits", patched(30, {1, 0, 0, 0})},
      {"unknown compression", patched(30, {9, 0, 0, 0})},
      {"RLE8 without end", MakeBmp(4, 2, 8, 1, std::string(1024, '\x40'), std::string("\x02\x05\x00\x00\x03\x01", 6))},
      {"RLE8 cut in an absolute run", MakeBmp(4, 2, 8, 1, std::string(1024, '\x40'), std::string("\x00\x05\x01\x02", 4))},
      {"RLE4 cut in a delta", MakeBmp(4, 2, 4, 2, std::string(64, '\x40'), std::string("\x00\x02\x01", 3))},
      {"colour table cut", MakeBmp(4, 2, 8, 0, std::string(100, '\x40'), "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    gfx::Fill(bitmap, gfx::Pattern(2, 2));
    // Taken before the load so that a reader which resizes or clears the bitmap before it finds
    // the error is caught.
    const Image before = ImageOf(bitmap);
    TStringStream stream(c.data);
    // Only EInvalidGraphic is caught. An exception of another type, such as a stream or memory
    // error, leaves the loop and fails the test.
    try {
      bitmap.LoadFromStream(&stream);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
      // rest of the message free.
      EXPECT_EQ(std::string(e.what()).rfind("Bitmap image is not valid", 0), 0u) << e.what();
    }
    EXPECT_TRUE(SamePixels(before, ImageOf(bitmap)));
  }
}

}  // namespace
