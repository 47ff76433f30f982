// pixio_tiff: libtiff's sample images and host-made TIFFs read against
// Pillow; every layout and compression written and read back by Pillow and
// tiffinfo; tags; bad files.
#include <gtest/gtest.h>

#include "format_fixtures.h"

using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

// Every test builds its inputs with host tools, loads or changes them through the library, and
// compares the outcome with a second decoder. The helpers return shell-quoted Unix paths for
// commands, while dir.File gives the Windows path that the library's own calls take.
class TiffTest : public ::testing::Test {
 protected:
  // googletest constructs a new fixture for each test, so names such as case.tif do not clash
  // between tests. Within one test a reused name overwrites the earlier file.
  ScratchDir dir;

  // Writes the picture and returns its quoted path, so the call can stand inside a command string.
  // Two pictures in one command need different names, or the second would replace the first before
  // the command runs.
  std::string Source(const Image& picture, const std::string& name = "source.ppm") {
    WritePpm(picture, dir.File(name));
    return ShellQuote(dir.UnixFile(name));
  }
  // Only forms the name; the file exists once a host command or the library has written it.
  std::string Out(const std::string& name) { return ShellQuote(dir.UnixFile(name)); }
  // Returns just the text of tiffinfo. If the tool fails, that shows up as an expected phrase not
  // being found, so callers print the text in their messages.
  std::string Info(const std::string& name) { return RunHost("tiffinfo " + Out(name)).output; }
};

// Pages count from 0. A failed load is recorded as a test failure with the library's error name,
// and the caller goes on with an empty picture; bitsPerPixel is then left as it was, which is why
// callers set their variable to 0 first.
Image LoadPage(const std::string& file, int page, int* bitsPerPixel = nullptr) {
  Bitmap bitmap(LoadTiffIntoBitmap(file.c_str(), page, 0));
  EXPECT_TRUE(bitmap) << file << " page " << page << ": " << ErrorName(TiffError());
  // EXPECT_TRUE does not leave the function. Without this return GetObjectA would get a null
  // handle and info would be read uninitialised.
  if (!bitmap) return {};
  if (bitsPerPixel) {
    BITMAP info;
    GetObjectA(bitmap.get(), sizeof info, &info);
    *bitsPerPixel = info.bmBitsPixel;
  }
  return ImageFromBitmap(bitmap.get());
}

}  // namespace

TEST_F(TiffTest, LibtiffSampleImagesMatchTheReferenceDecoders) {
  const std::string images = TiffImagesDir();
  // Stops here so that an absent sample folder gives one clear message instead of a failure for
  // each file in the table.
  ASSERT_FALSE(images.empty()) << "libtiff's test images are missing: run scripts/setup.sh";
  // Pillow widens 16-bit grey to 32-bit integers (and clips them to white)
  // and cannot open LogLuv: ImageMagick decodes those. Neither reads grey
  // with a separate alpha plane right (ImageMagick shows it opaque): that
  // one goes through tiff2rgba, then Pillow.
  enum Decoder { kPillow, kMagick, kTiff2Rgba };
  // One row for each sample file. The tolerance goes to SamePixels: 0 where the decoders must
  // agree exactly, 1 where deeper samples or alpha are rounded to 8 bits, 3 for the JPEG and
  // LogLuv files. The decoder comes last so that rows for Pillow can leave it out.
  struct Case {
    const char* file;
    int pages;
    int tolerance;
    Decoder decoder = kPillow;
  } cases[] = {
      {"minisblack-1c-8b.tiff", 1, 0},
      {"minisblack-1c-16b.tiff", 1, 1, kMagick},
      {"minisblack-2c-8b-alpha.tiff", 1, 1, kTiff2Rgba},
      {"miniswhite-1c-1b.tiff", 1, 0},
      {"palette-1c-1b.tiff", 1, 0},
      {"palette-1c-4b.tiff", 1, 0},
      {"palette-1c-8b.tiff", 1, 0},
      {"rgb-3c-8b.tiff", 1, 0},
      {"rgb-3c-16b.tiff", 1, 1},
      {"quad-lzw-compat.tiff", 1, 0},
      {"lzw-single-strip.tiff", 1, 0},
      {"testfax4.tiff", 1, 0},
      {"quad-tile.jpg.tiff", 1, 3},
      {"deflate-last-strip-extra-data.tiff", 1, 0},
      {"custom_dir_EXIF_GPS.tiff", 1, 0},
      {"ojpeg_chewey_subsamp21_multi_strip.tiff", 1, 3},
      {"ojpeg_zackthecat_subsamp22_single_strip.tiff", 1, 3},
      {"logluv-3c-16b.tiff", 1, 3, kMagick},
      {"test_two_ifds.tif", 2, 0},
      {"tiff_with_subifd_chain.tif", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The library gets the Windows form of the path; the host tools below use the Unix form.
    const std::string file = ToWindowsPath(images + "/" + c.file);
    EXPECT_EQ(GetNumberOfImagesInTiffFile(file.c_str()), c.pages);
    for (int page = 0; page < c.pages; ++page) {
      Image reference;
      // Neither the command nor Reference is told a page number, so this branch suits rows with
      // one page only.
      if (c.decoder == kTiff2Rgba) {
        EXPECT_TRUE(Host("tiff2rgba " + ShellQuote(images + "/" + c.file) + " " + Out("rgba.tif")));
        reference = Reference(dir.File("rgba.tif"));
      } else {
        // Reference takes no page, so later pages go to ImageMagick whatever the row says: page 0
        // of test_two_ifds.tif is checked against Pillow, its page 1 against ImageMagick.
        reference = c.decoder == kMagick || page > 0 ? MagickPage(file, page) : Reference(file);
      }
      EXPECT_TRUE(SamePixels(reference, LoadPage(file, page), c.tolerance)) << "page " << page;
    }
  }
  // 64-bit floating-point grey (with the floating-point predictor) whose
  // values lie outside 0 to 1 and that names no sample range: shown from its
  // least value to its greatest (ImageMagick clips it to a white page), the
  // same from either byte order.
  const Image little = LoadPage(ToWindowsPath(images + "/test_float64_predictor2_le_lzw.tif"), 0);
  // A failed load returns an empty picture; stopping here keeps the search below from running over
  // no pixels.
  ASSERT_EQ(little.width, 20);
  // The limits start the wrong way round so that the first pixel replaces both. Over no pixels
  // they would stay 255 and 0.
  uint8_t least = 255, greatest = 0;
  // The page is grey, so red stands for all three channels. The comma keeps both updates inside
  // the one loop body.
  for (const Rgba& p : little.pixels) least = std::min(least, p.r), greatest = std::max(greatest, p.r);
  EXPECT_EQ(least, 0);
  EXPECT_EQ(greatest, 255);
  EXPECT_TRUE(SamePixels(little, LoadPage(ToWindowsPath(images + "/test_float64_predictor2_be_lzw.tif"), 0)));
}

// The page ImageMagick shows after a command of its own on the file
// ("-auto-orient", "-colorspace sRGB").
Image MagickAfter(const std::string& windowsPath, const std::string& options) {
  // A folder of its own, so page.pam cannot meet a file of the calling test.
  ScratchDir dir;
  // [0] picks the first page, and the options follow the input so that they act on the picture
  // already read. The output is forced to 8-bit colour so that it can be compared with a loaded
  // bitmap. A failed command gives an empty picture.
  if (!Host("convert " + ShellQuote(ToUnixPath(windowsPath)) + "[0] " + options +
            " -depth 8 -type TrueColor PAM:" + ShellQuote(dir.UnixFile("page.pam"))))
    return {};
  return ReadNetpbm(dir.File("page.pam"));
}

TEST_F(TiffTest, EveryOrientationIsApplied) {
  // Black bars along the top and the left of a wide page, black and white
  // (the 1-bit road) and in colour (the RGBA road).
  const std::string bars = "-size 80x40 xc:white -fill black -draw 'rectangle 0,0 39,9' -draw 'rectangle 0,0 9,39' ";
  // Both pages are made once, without any turning; the loop below works on copies of them.
  ASSERT_TRUE(Host("convert " + bars + "-monochrome -compress Group4 " + Out("bw.tif") + " && convert " + bars +
                   "-fill red -draw 'rectangle 70,30 79,39' -compress lzw " + Out("colour.tif")));
  for (const char* kind : {"bw", "colour"}) {
    // The two bars meet in one corner, so the eight results all differ: values 1 to 4 move that
    // corner to each corner of a page 80 wide, and 5 to 8 do the same on a page 40 wide.
    for (int n = 1; n <= 8; ++n) {
      SCOPED_TRACE(std::string(kind) + " orientation " + std::to_string(n));
      const std::string name = std::string(kind) + std::to_string(n) + ".tif";
      // Tag 274 is Orientation. tiffset changes the file in place, so each value gets a fresh copy
      // and the pixels as stored stay the same throughout.
      ASSERT_TRUE(Host("cp " + Out(std::string(kind) + ".tif") + " " + Out(name) + " && tiffset -s 274 " +
                       std::to_string(n) + " " + Out(name)));
      int bits = 0;
      const Image ours = LoadPage(dir.File(name), 0, &bits);
      // Orientations 5 to 8 exchange the sides: the 80 x 40 page must come out 40 x 80.
      EXPECT_EQ(ours.width, n >= 5 ? 40 : 80);
      EXPECT_TRUE(SamePixels(MagickAfter(dir.File(name), "-auto-orient"), ours));
      // Turning must not change the kind of bitmap: the black-and-white page stays at 1 bit a
      // pixel, and the colour page must not become one.
      EXPECT_EQ(bits == 1, std::string(kind) == "bw");
    }
  }
}

TEST_F(TiffTest, DeepGreyFloatingPointCmykAndLabPagesAreShown) {
  const std::string gradient = "convert -size 64x64 gradient: ";
  const std::string photo = "convert rose: -resize 64x48 ";
  struct Case {
    const char* name;
    // Each command ends where a file name is due, and the loop appends case.tif. Rows ending in
    // "test -s" have already written case.tif themselves; there the appended name completes the
    // test, so the row succeeds if the file is not empty, whatever convert returned.
    std::string command;  // writes {out}
    std::string options;  // of the ImageMagick reference; "" for Pillow's picture of ref.png
    int tolerance;
  } cases[] = {
      {"12-bit grey", gradient + "-depth 12 ", "", 1},
      {"16-bit grey", gradient + "-depth 16 ", "", 1},
      // (ImageMagick reports a predictor it cannot set, and writes the file.)
      {"16-bit float grey", gradient + "-define quantum:format=floating-point -depth 16 " + Out("case.tif") + "; test -s ",
       "", 1},
      {"32-bit float grey", gradient + "-define quantum:format=floating-point -depth 32 " + Out("case.tif") + "; test -s ",
       "", 1},
      {"16-bit grey, tiled and planar", gradient + "-depth 16 -compress zip " + Out("t.tif") +
                                            " && tiffcp -t -w 16 -l 16 " + Out("t.tif") + " ", "", 1},
      {"16-bit CMYK", "convert -size 64x64 gradient:cyan-yellow -colorspace CMYK -depth 16 ", "-colorspace sRGB", 2},
      {"16-bit CMYK, tiled", "convert " + Source(Gradient(40, 24)) + " -colorspace CMYK -depth 16 " + Out("c.tif") +
                                  " && tiffcp -t -w 16 -l 16 " + Out("c.tif") + " ",
       "-colorspace sRGB", 2},
      {"L*a*b* white", "convert -size 16x16 xc:white -colorspace Lab -compress none ", "-colorspace sRGB", 1},
      {"L*a*b* red", "convert -size 16x16 xc:red -colorspace Lab -compress none ", "-colorspace sRGB", 2},
      {"L*a*b* green", "convert -size 16x16 xc:'#00a000' -colorspace Lab -compress none ", "-colorspace sRGB", 2},
      {"L*a*b* photograph", photo + "-colorspace Lab ", "-colorspace sRGB", 3},
      {"8-bit L*a*b* photograph", photo + "-colorspace Lab -depth 8 ", "-colorspace sRGB", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Host(c.command + Out("case.tif")));
    const std::string file = dir.File("case.tif");
    // With no options the reference is ImageMagick's plain page of this same file. CMYK and L*a*b*
    // rows name a colour conversion, because their stored samples are not RGB.
    const Image reference = c.options.empty() ? MagickPage(file, 0) : MagickAfter(file, c.options);
    EXPECT_TRUE(SamePixels(reference, LoadPage(file, 0), c.tolerance));
  }
  // 32-bit integers hold no range of their own: Pillow's grey levels as
  // integers show as those levels.
  ASSERT_TRUE(Host(std::string(kHostPython) + " -c " +
                   ShellQuote("import sys\nfrom PIL import Image\ng = Image.linear_gradient('L')\n"
                              "g.save(sys.argv[1])\ng.convert('I').save(sys.argv[2])") +
                   " " + Out("levels.png") + " " + Out("int32.tif")));
  EXPECT_TRUE(SamePixels(Reference(dir.File("levels.png")), LoadPage(dir.File("int32.tif"), 0)));
  // The white of a white L*a*b* page is white (at 16 bits: ImageMagick's
  // 8-bit white is stored as a* = b* = -2).
  ASSERT_TRUE(Host("convert -size 4x4 xc:white -colorspace Lab " + Out("white.tif")));
  const Image white = LoadPage(dir.File("white.tif"), 0);
  // The pixel at (1, 1) is read next, which needs a loaded picture.
  ASSERT_FALSE(white.empty());
  // Taking the smallest channel catches a tint as well as a darker white: 255, 255, 250 would
  // fail. The limit of 253 leaves two levels for rounding.
  EXPECT_GE(std::min({white.at(1, 1).r, white.at(1, 1).g, white.at(1, 1).b}), 253);
}

// A Python function that writes a 2 x 2 TIFF of one strip by hand, of any
// bits, sample format, samples, photometric and compression code.
const std::string kHandMadeTiff =
    "import sys, struct\n"
    "def tiff(bits, fmt, samples, photometric, compression=1):\n"
    "    w = h = 2\n"
    "    data = bytes(w * h * samples * bits // 8)\n"
    "    tags = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, bits), (259, 3, 1, compression),\n"
    "            (262, 3, 1, photometric), (273, 4, 1, 8), (277, 3, 1, samples),\n"
    "            (278, 3, 1, h), (279, 4, 1, len(data)), (339, 3, 1, fmt)]\n"
    "    ifd = struct.pack('<H', len(tags)) + b''.join(struct.pack('<HHII', *t) for t in tags)\n"
    "    return b'II*\\0' + struct.pack('<I', 8 + len(data)) + data + ifd + bytes(4)\n";

TEST_F(TiffTest, LzmaWebpZstdAndJbigPagesAreReadAndMissingCodecsAreNamed) {
  const Image picture = Gradient(40, 24);
  ASSERT_TRUE(Host("convert " + Source(picture) + " -compress none " + Out("plain.tif")));
  for (const char* codec : {"lzma", "zstd", "webp:p100"}) {
    SCOPED_TRACE(codec);
    // coded.tif is overwritten for each codec, so a failed command must stop the test, or the
    // previous codec's file would be read in its place.
    ASSERT_TRUE(Host(std::string("tiffcp -c ") + codec + " " + Out("plain.tif") + " " + Out("coded.tif")));
    const std::string file = dir.File("coded.tif");
    EXPECT_TRUE(SamePixels(Reference(file), LoadPage(file, 0), 1));
    // LZMA and Zstandard are lossless and must return the source exactly. WebP is lossy here even
    // at level 100, hence the allowance of 8.
    EXPECT_TRUE(SamePixels(picture, LoadPage(file, 0), std::string(codec) == "webp:p100" ? 8 : 0));
  }
  // JBIG codes one bit a pixel only: a black-and-white page.
  ASSERT_TRUE(Host("convert " + Source(picture) + " -threshold 50% -type bilevel -depth 1 -compress none " +
                   Out("bw.tif")));
  ASSERT_TRUE(Host("tiffcp -c jbig " + Out("bw.tif") + " " + Out("jbig.tif")));
  const Image bw = LoadPage(dir.File("bw.tif"), 0);
  // Makes sure that there is a real page to compare with, not an empty picture from a failed load.
  ASSERT_FALSE(bw.empty());
  EXPECT_TRUE(SamePixels(bw, LoadPage(dir.File("jbig.tif"), 0)));
  // The check above compares two pages from the same loader, which would agree even if both were
  // inverted; ImageMagick gives an independent view.
  EXPECT_TRUE(SamePixels(MagickPage(dir.File("jbig.tif"), 0), LoadPage(dir.File("jbig.tif"), 0)));

  // A codec the kit's libtiff lacks (LERC) is named as the compression,
  // whichever road would read the samples: 12-bit and floating-point grey,
  // 8-bit RGB.
  ASSERT_TRUE(Host(std::string(kHostPython) + " -c " +
                   ShellQuote(kHandMadeTiff +
                              "open(sys.argv[1], 'wb').write(tiff(12, 1, 1, 1, 34887))\n"
                              "open(sys.argv[2], 'wb').write(tiff(32, 3, 1, 1, 34887))\n"
                              "open(sys.argv[3], 'wb').write(tiff(8, 1, 3, 2, 34887))") +
                   " " + Out("lerc12.tif") + " " + Out("lerc_float.tif") + " " + Out("lerc_rgb.tif")));
  // The strips hold zero bytes, and only the compression tag says LERC. The error must therefore
  // name the codec, not damaged data, and not the sample format even for the 12-bit and
  // floating-point pages.
  for (const char* name : {"lerc12.tif", "lerc_float.tif", "lerc_rgb.tif"}) {
    EXPECT_EQ(LoadTiffIntoBitmap(dir.File(name).c_str(), 0, 0), nullptr) << name;
    EXPECT_EQ(TiffError(), pixio::kErrCompression) << name << ": " << ErrorName(TiffError());
  }
}

// The arguments of tiff() are bits, sample format, samples and photometric: (64, 1, 1, 1) is
// unsigned integer grey, (32, 3, 3, 2) floating-point RGB. Compression keeps its default of 1,
// none, so the refusal can only concern the samples. The first file has 2 x 2 x 64 / 8 = 32 data
// bytes, which puts its directory at offset 40.
TEST_F(TiffTest, SamplesNoReaderTakesAreCalledSo) {
  // 64-bit integer grey and 32-bit floating-point RGB.
  ASSERT_TRUE(Host(std::string(kHostPython) + " -c " +
                   ShellQuote(kHandMadeTiff +
                              "open(sys.argv[1], 'wb').write(tiff(64, 1, 1, 1))\n"
                              "open(sys.argv[2], 'wb').write(tiff(32, 3, 3, 2))") +
                   " " + Out("int64.tif") + " " + Out("float_rgb.tif")));
  for (const char* name : {"int64.tif", "float_rgb.tif"}) {
    EXPECT_EQ(LoadTiffIntoBitmap(dir.File(name).c_str(), 0, 0), nullptr) << name;
    EXPECT_EQ(TiffError(), pixio::kErrSampleFormat) << name << ": " << ErrorName(TiffError());
  }
}

TEST_F(TiffTest, HostMadeLayoutsMatchTheReferenceDecoders) {
  const std::string src = Source(Gradient(40, 24));
  // The cloned layer is a ramp of i/w: 0 in the left column, 0.5 in column 20 of 40, almost 1 at
  // the right. copy_opacity turns it into the alpha channel, so the page covers nearly the whole
  // range from transparent to opaque.
  const std::string rgba = "convert " + src + " \\( +clone -fx 'i/w' \\) -alpha off -compose copy_opacity -composite ";
  // The 40 x 24 picture is chosen against the strip and tile sizes so that edges are partial: 5
  // rows a strip gives 5, 5, 5, 5 and 4, 7 rows gives 7, 7, 7 and 3, and 16 x 16 tiles leave 8
  // columns and 8 rows in the last ones.
  struct Case {
    const char* name;
    std::string command;  // writes {out}
    int tolerance;
    int bits;             // of the bitmap: 1 for black and white, else 32
    bool magick = false;  // Pillow clips 16-bit grey
  } cases[] = {
      // 8-bit RGB strips decode straight into the picture's rows; the last
      // strip is a short one.
      {"RGB LZW strips", "convert " + src + " -compress lzw -define tiff:rows-per-strip=5 -define tiff:predictor=2 ", 0, 32},
      {"RGB plain strips", "convert " + src + " -compress none -define tiff:rows-per-strip=7 ", 0, 32},
      {"CMYK", "convert " + src + " -colorspace CMYK -compress lzw ", 1, 32},
      {"YCbCr JPEG", "convert " + src + " -compress none " + Out("t.tif") + " && tiffcp -c jpeg:r -r 8 " + Out("t.tif") + " ", 4, 32},
      {"tiled", "convert " + src + " -compress none " + Out("t.tif") + " && tiffcp -t -w 16 -l 16 " + Out("t.tif") + " ", 0, 32},
      {"16-bit grey", "convert " + src + " -colorspace gray -depth 16 ", 1, 32, true},
      {"planar", "convert " + src + " -interlace plane -compress zip ", 0, 32},
      {"alpha", rgba, 1, 32},
      {"Group 4", "convert " + src + " -monochrome -compress group4 ", 0, 1},
      {"Group 3", "convert " + src + " -monochrome -compress fax ", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As in the other tables, the command stops short of its output name, which is added here.
    ASSERT_TRUE(Host(c.command + Out("case.tif")));
    const std::string file = dir.File("case.tif");
    int bits = 0;
    const Image ours = LoadPage(file, 0, &bits);
    EXPECT_TRUE(SamePixels(c.magick ? MagickPage(file, 0) : Reference(file), ours, c.tolerance));
    // Compares two yes-or-no answers: whether the bitmap is 1 bit deep and whether the row expects
    // that. The depth itself goes into the message.
    EXPECT_EQ(bits == 1, c.bits == 1) << "bits per pixel " << bits;
  }
}

TEST_F(TiffTest, EveryPageOfMultiPageFiles) {
  // The three pages differ in size, so a wrong page shows at once and not only through its
  // colours.
  const Image pages[] = {Pattern(12, 7, 16), Gradient(30, 10), Pattern(8, 8, 2)};
  ASSERT_TRUE(Host("convert " + Source(pages[0], "a.ppm") + " " + Source(pages[1], "b.ppm") + " " +
                   Source(pages[2], "c.ppm") + " -compress lzw " + Out("multi.tif")));
  const std::string file = dir.File("multi.tif");
  EXPECT_EQ(GetNumberOfImagesInTiffFile(file.c_str()), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SamePixels(pages[i], LoadPage(file, i))) << "page " << i;
  // Three pages have the numbers 0 to 2, so 3 is the first one past the end. Neither it nor -1 may
  // fall back to an existing page.
  EXPECT_EQ(LoadTiffIntoBitmap(file.c_str(), 3, 0), nullptr);
  EXPECT_EQ(TiffError(), pixio::kErrPageRange);
  EXPECT_EQ(LoadTiffIntoBitmap(file.c_str(), -1, 0), nullptr);
  EXPECT_EQ(TiffError(), pixio::kErrPageRange);

  // Pages of different kinds joined by libtiff's tiffcp: Group 4 black and
  // white, an LZW palette, JPEG YCbCr.
  ASSERT_TRUE(Host("convert " + Source(pages[2], "c.ppm") + " -monochrome -compress group4 " + Out("p0.tif") +
                   " && convert " + Source(pages[0], "a.ppm") + " -type palette -compress lzw " + Out("p1.tif") +
                   " && convert " + Source(pages[1], "b.ppm") + " -compress none " + Out("p2.tif") +
                   " && tiffcp -c jpeg:r " + Out("p2.tif") + " " + Out("p2j.tif") + " && tiffcp " + Out("p0.tif") +
                   " " + Out("p1.tif") + " " + Out("p2j.tif") + " " + Out("joined.tif")));
  const std::string joined = dir.File("joined.tif");
  EXPECT_EQ(GetNumberOfImagesInTiffFile(joined.c_str()), 3);
  // The first two pages are coded without loss; the third has been through JPEG.
  const int tolerance[] = {0, 0, 6};
  for (int i = 0; i < 3; ++i) {
    int bits = 0;
    const Image ours = LoadPage(joined, i, &bits);
    EXPECT_TRUE(SamePixels(MagickPage(joined, i), ours, tolerance[i])) << "page " << i;
    // Only the Group 4 page gives a 1-bit bitmap. The depth is decided page by page, not once for
    // the file.
    EXPECT_EQ(bits == 1, i == 0) << "page " << i << ": " << bits << " bits per pixel";
  }
  // The joined file does not keep the order of pages[]: its page 0 was made from pages[2] and its
  // page 1 from pages[0]. Both survive exactly, since two levels fit a monochrome page and 16
  // colours fit a palette.
  EXPECT_TRUE(SamePixels(pages[2], LoadPage(joined, 0)));
  EXPECT_TRUE(SamePixels(pages[0], LoadPage(joined, 1)));
}

TEST_F(TiffTest, WritesEveryLayoutAndCompression) {
  struct Case {
    // The depth of the DIB handed to the writer, and the number of colours for Pattern; 0 colours
    // means a Gradient instead.
    int bits, colours;
    // The code passed to the writer, not always the one stored: 32946 is written as AdobeDeflate,
    // and 208 leads to LZW except for the black-and-white 1-bit page, which becomes Group 4.
    WORD compression;
    const char* scheme;       // as tiffinfo names it
    const char* photometric;  // as tiffinfo names it
    int tolerance;
  } cases[] = {
      {24, 0, 1, "None", "RGB", 0},
      {24, 0, 5, "LZW", "RGB", 0},
      {24, 0, 8, "AdobeDeflate", "RGB", 0},
      {24, 0, 32946, "AdobeDeflate", "RGB", 0},
      {24, 0, 32773, "PackBits", "RGB", 0},
      {24, 0, 208, "LZW", "RGB", 0},
      {24, 0, 7, "JPEG", "RGB", 12},
      {32, 0, 208, "LZW", "RGB", 0},
      {16, 0, 208, "LZW", "RGB", 0},
      {8, 200, 208, "LZW", "palette", 0},
      {8, 200, 32773, "PackBits", "palette", 0},
      {4, 16, 5, "LZW", "palette", 0},
      {1, 0, 208, "LZW", "palette", 0},
      {1, 2, 208, "CCITT Group 4", "min-is-white", 0},
      {1, 2, 4, "CCITT Group 4", "min-is-white", 0},
      {1, 2, 3, "CCITT Group 3", "min-is-white", 0},
      {1, 2, 2, "CCITT RLE", "min-is-white", 0},
      {1, 2, 1, "None", "min-is-white", 0},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.bits) + " bits, code " + std::to_string(c.compression);
    SCOPED_TRACE(name);
    Image source = c.colours ? Pattern(45, 21, c.colours) : Gradient(45, 21);
    // A 1-bit DIB need not be black and white. This one gets a red and a blue, split so that a red
    // value of 127 turns blue and 128 turns red; the writer must then keep a palette and choose
    // LZW for code 208, not a fax scheme.
    if (c.bits == 1 && c.colours == 0)
      for (Rgba& p : source.pixels) p = (p.r > 127) ? Rgba{200, 30, 30} : Rgba{20, 40, 220};
    // A 16-bit DIB has five bits for each channel. Reducing the source first lets the comparison
    // demand exact equality.
    if (c.bits == 16) source = Exact555(source);
    Dib dib(MakeDib(source, c.bits));
    ASSERT_TRUE(dib);
    const std::string file = dir.File("out.tif");
    // Each round replaces the out.tif of the round before. A failed save has to stop the test, or
    // the checks below would read the older file.
    ASSERT_TRUE(SaveDIBInTiffFormat(file.c_str(), dib.get(), c.compression, 1)) << ErrorName(TiffError());
    // Pillow shows that other programs can read the file; the library's own loader then has to
    // agree with the same source.
    EXPECT_TRUE(SamePixels(source, Reference(file), c.tolerance));
    EXPECT_TRUE(SamePixels(source, LoadPage(file, 0), c.tolerance));
    const std::string info = Info("out.tif");
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << info;
    EXPECT_NE(info.find(c.photometric), std::string::npos) << info;
    // 37.8 pixels per centimetre is about 96 dots per inch: 96 / 2.54 = 37.795.
    EXPECT_NE(info.find("Resolution: 37.8, 37.8 pixels/cm"), std::string::npos) << info;
  }
}

TEST_F(TiffTest, BitmapSaveUsesTheSameWriter) {
  // A width of 33 leaves a single pixel in the fifth byte of each 1-bit row, so a mistake in row
  // length or padding would show.
  const Image mono = Pattern(33, 17, 2);
  Bitmap bitmap(MakeBitmap(mono, 1));
  const std::string file = dir.File("mono.tif");
  ASSERT_TRUE(SaveBitmapInTiffFile(file.c_str(), bitmap.get(), 208, 0)) << ErrorName(TiffError());
  // Code 208 picks Group 4 for this bitmap, just as it does for a 1-bit black-and-white DIB.
  EXPECT_NE(Info("mono.tif").find("CCITT Group 4"), std::string::npos);
  int bits = 0;
  EXPECT_TRUE(SamePixels(mono, LoadPage(file, 0, &bits)));
  EXPECT_EQ(bits, 1);
  EXPECT_TRUE(SamePixels(mono, Reference(file)));
}

TEST_F(TiffTest, RefusedCompressionsAndBadInputLeaveTheTargetAlone) {
  const std::string file = dir.File("keep.tif");
  // Three bytes that no TIFF writer would produce stand in the target, so any write to it is
  // noticed.
  WriteBytes(file, {9, 9, 9});
  Dib colour(MakeDib(Gradient(8, 8), 24));
  Dib palette(MakeDib(Pattern(8, 8, 20), 8));
  struct Case {
    const char* name;
    // Borrowed from colour and palette, which must outlive the table.
    HGLOBAL dib;
    WORD compression;
    int error;
  } cases[] = {
      {"unknown code", colour.get(), 99, pixio::kErrCompression},
      {"zero", colour.get(), 0, pixio::kErrCompression},
      {"Group 4 on colour", colour.get(), 4, pixio::kErrCompression},
      {"JPEG on a palette", palette.get(), 7, pixio::kErrCompression},
      {"no DIB", nullptr, 208, pixio::kErrBadDib},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SaveDIBInTiffFormat(file.c_str(), c.dib, c.compression, 1)) << c.name;
    EXPECT_EQ(TiffError(), c.error) << c.name << ": " << ErrorName(TiffError());
    // A refusal has to come before the target is opened for writing; truncating it first would
    // already lose these bytes.
    EXPECT_EQ(ReadBytes(file), (std::vector<uint8_t>{9, 9, 9})) << c.name;
  }
  EXPECT_FALSE(SaveBitmapInTiffFile(file.c_str(), nullptr, 208, 0));
  EXPECT_EQ(TiffError(), pixio::kErrBadBitmap);
  // The folder "none" does not exist in the scratch directory. The DIB and the code are both
  // valid, so only creating the file can fail.
  EXPECT_FALSE(SaveDIBInTiffFormat(dir.File("none\\x.tif").c_str(), colour.get(), 208, 1));
  EXPECT_EQ(TiffError(), pixio::kErrCannotCreate);
}

TEST_F(TiffTest, AddsTagsToAPage) {
  ASSERT_TRUE(Host("convert " + Source(Pattern(10, 6, 16), "a.ppm") + " " + Source(Gradient(7, 5), "b.ppm") +
                   " -compress lzw " + Out("tags.tif")));
  const std::string file = dir.File("tags.tif");
  // Taken before any tag is added, to be compared with the same page after all the edits.
  const Image before = LoadPage(file, 1);
  struct Case {
    int page;
    WORD tag, type;
    // Numbers are passed as text too, separated by spaces or by a comma and a space.
    const char* value;
    // For text (type 2) the count includes the closing zero: "a scanned letter" has 16 characters
    // and a count of 17. For numbers it is how many values there are, so "7 8 9" has 3.
    int count;
    const char* shown;  // in tiffinfo or tiffdump output
  } cases[] = {
      {1, 270, 2, "a scanned letter", 17, "ImageDescription: a scanned letter"},
      {0, 315, 2, "Ann Example", 12, "Artist: Ann Example"},
      {1, 282, 5, "300", 1, "Resolution: 300"},
      {1, 297, 3, "1 2", 2, "Page Number: 1-2"},
      {1, 65000, 4, "7 8 9", 3, "65000 (0xfde8) LONG (4) 3<7 8 9>"},
      {0, 65001, 3, "5, 6", 2, "65001 (0xfde9) SHORT (3) 2<5 6>"},
      {1, 65002, 2, "private note", 13, "65002 (0xfdea) ASCII (2)"},
  };
  // The edits pile up in one file and go back and forth between the pages, so each call works on a
  // file that earlier calls have already changed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_NE(AddTiffTagToImage(file.c_str(), c.page, c.tag, c.type, c.value, c.count), 0)
        << ErrorName(TiffError());
    // tiffinfo spells out the tags it knows, while tiffdump lists private ones such as 65000 with
    // type, count and values. The output of both is searched together.
    const std::string shown = RunHost("tiffinfo " + Out("tags.tif") + "; tiffdump " + Out("tags.tif")).output;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
  }
  const std::string info = Info("tags.tif");
  // Equal first and last positions mean that the description stands there once: it did not reach
  // page 0, and later edits left no second copy.
  EXPECT_EQ(info.find("ImageDescription: a scanned letter"), info.rfind("ImageDescription: a scanned letter"));
  // Adding tags must not leave an extra directory in the chain that would count as a page.
  EXPECT_EQ(GetNumberOfImagesInTiffFile(file.c_str()), 2);
  EXPECT_TRUE(SamePixels(before, LoadPage(file, 1)));
  EXPECT_TRUE(SamePixels(Pattern(10, 6, 16), LoadPage(file, 0)));
}

TEST_F(TiffTest, RefusedTagsLeaveTheFileAlone) {
  ASSERT_TRUE(Host("convert " + Source(Pattern(10, 6, 16)) + " -compress lzw " + Out("t.tif")));
  const std::string file = dir.File("t.tif");
  const std::vector<uint8_t> original = ReadBytes(file);
  // Each row has one thing wrong. Tags 256 and 273 describe how the pixels are stored, so a new
  // value would break the page; types 0 and 13 lie just outside the 1 to 12 of TIFF 6.0; "1 2"
  // with a count of 3 lacks a number.
  struct Case {
    const char* name;
    int page;
    WORD tag, type;
    const char* value;
    int count;
    int error;
  } cases[] = {
      {"image width", 0, 256, 3, "20", 1, pixio::kErrInvalidArgument},
      {"strip offsets", 0, 273, 4, "8", 1, pixio::kErrInvalidArgument},
      {"no such page", 1, 270, 2, "x", 2, pixio::kErrPageRange},
      {"negative page", -1, 270, 2, "x", 2, pixio::kErrPageRange},
      {"type 0", 0, 65000, 0, "1", 1, pixio::kErrInvalidArgument},
      {"type 13", 0, 65000, 13, "1", 1, pixio::kErrInvalidArgument},
      {"too few numbers", 0, 65000, 4, "1 2", 3, pixio::kErrInvalidArgument},
      {"not a number", 0, 65000, 4, "many", 1, pixio::kErrInvalidArgument},
      {"no value", 0, 270, 2, nullptr, 1, pixio::kErrInvalidArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddTiffTagToImage(file.c_str(), c.page, c.tag, c.type, c.value, c.count), 0) << c.name;
    EXPECT_EQ(TiffError(), c.error) << c.name << ": " << ErrorName(TiffError());
    // Compares bytes, not pixels, so even a harmless rewrite of the file counts as a change.
    EXPECT_EQ(ReadBytes(file), original) << c.name;
  }
  EXPECT_EQ(AddTiffTagToImage(dir.File("missing.tif").c_str(), 0, 270, 2, "x", 2), 0);
  EXPECT_EQ(TiffError(), pixio::kErrFileNotFound);
}

TEST_F(TiffTest, BadFilesGiveNoBitmapAndAnError) {
  // Without compression the pixels alone take 64 x 64 x 3 = 12288 bytes, so the cuts below really
  // do remove data.
  ASSERT_TRUE(Host("convert " + Source(Gradient(64, 64)) + " -compress none " + Out("good.tif")));
  const std::vector<uint8_t> good = ReadBytes(dir.File("good.tif"));
  // The first n bytes of the good file; n must not exceed its size.
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  // A copy with some bytes overwritten in place and its length unchanged; the new bytes must fit
  // before the end. At offset 4 the header holds the position of the first directory, and F0 FF FF
  // 0F points far past this small file in either byte order.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    auto b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int error;  // 0: any error
  } cases[] = {
      {"empty", {}, pixio::kErrNotThisFormat},
      {"header only", cut(8), pixio::kErrNotThisFormat},
      {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0}, pixio::kErrNotThisFormat},
      {"directory beyond the end", patched(4, {0xF0, 0xFF, 0xFF, 0x0F}), pixio::kErrNotThisFormat},
      {"pixels cut in half", cut(good.size() / 2), 0},
      {"pixels cut short", cut(good.size() - 100), 0},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("bad.tif");
    WriteBytes(file, c.file);
    EXPECT_EQ(LoadTiffIntoBitmap(file.c_str(), 0, 0), nullptr) << c.name;
    // What a cut removes depends on where the writer put the directory and the pixels, so those
    // rows ask only for some error.
    if (c.error) {
      EXPECT_EQ(TiffError(), c.error) << c.name << ": " << ErrorName(TiffError());
    } else {
      EXPECT_NE(TiffError(), 0) << c.name;
    }
    // No page to count says why too.
    if (GetNumberOfImagesInTiffFile(file.c_str()) == 0) {
      EXPECT_NE(TiffError(), 0) << c.name;
    }
  }
  // Every length of a file cut short: a count of its pages, or an error.
  for (size_t n = 8; n < good.size(); n += 61) {
    WriteBytes(dir.File("cut.tif"), cut(n));
    // A cut file may still have a countable page, because counting needs the directories and not
    // the pixels. Only a count of 0 must come with an error.
    if (GetNumberOfImagesInTiffFile(dir.File("cut.tif").c_str()) == 0) {
      EXPECT_NE(TiffError(), 0) << n;
    }
  }
  EXPECT_EQ(LoadTiffIntoBitmap(dir.File("missing.tif").c_str(), 0, 0), nullptr);
  EXPECT_EQ(TiffError(), pixio::kErrFileNotFound);
  EXPECT_EQ(GetNumberOfImagesInTiffFile(dir.File("missing.tif").c_str()), 0);
  EXPECT_EQ(TiffError(), pixio::kErrFileNotFound);

  // Directory chains that loop must end, not hang.
  const std::string images = TiffImagesDir();
  ASSERT_FALSE(images.empty()) << "libtiff's test images are missing: run scripts/setup.sh";
  for (const char* loop : {"test_ifd_loop_to_self.tif", "test_ifd_loop_to_first.tif"}) {
    const std::string file = ToWindowsPath(images + "/" + loop);
    EXPECT_LE(GetNumberOfImagesInTiffFile(file.c_str()), 2) << loop;
    // Following the chain five times would arrive at some directory again if the loop went
    // unnoticed; a page number beyond the distinct directories must give no bitmap.
    Bitmap page(LoadTiffIntoBitmap(file.c_str(), 5, 0));
    EXPECT_FALSE(page) << loop;
  }
}
