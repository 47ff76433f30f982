// Conformance: files of every kind the readers were put right for, made at
// test time by the tools that make them (Pillow, ImageMagick, netpbm,
// libtiff's tools; byte by byte where none does), read through the image
// component (the programs' road) and through the DLL or class that reads
// them, each compared with an independent decoder's picture.
#include <algorithm>
#include <functional>

#include "fixture.h"
#include "gifimage.h"
#include "pixio_targa.h"

using namespace loadimagetest;
using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

const ScratchDir& Files() {
  static const ScratchDir* dir = [] {
    auto* made = new ScratchDir;  // kept to the end: every test reads it
    const HostResult r = RunHost(std::string(kHostPython) + " " +
                                 ShellQuote(LOADIMAGE_TEST_DIR "/make_conformance.py") + " " +
                                 ShellQuote(made->UnixPath()));
    if (r.exitCode != 0) ADD_FAILURE() << "fixtures not made: " << r.output;
    return made;
  }();
  return *dir;
}

// Independent decoders. Transparency shows over white, as the programs show it.
using Reference = std::function<Image(const std::string& path)>;

Reference Pillow() {
  return [](const std::string& path) { return OverWhite(DecodeWithHost("pillow", path)); };
}
Reference PillowOf(const char* other) {
  return [other](const std::string&) { return OverWhite(DecodeWithHost("pillow", Files().File(other))); };
}
Reference Netpbm() {
  return [](const std::string& path) { return DecodeWithHost("netpbm", path); };
}
// ImageMagick's picture: reading options (a density, say) go before the file.
Reference Magick(const std::string& options, const std::string& reading = "") {
  return [options, reading](const std::string& path) {
    ScratchDir dir;
    const HostResult r = RunHost("convert " + reading + " " + ShellQuote(ToUnixPath(path)) + "[0] " + options +
                                 " -depth 8 -type TrueColor PAM:" + ShellQuote(dir.UnixFile("page.pam")));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ReadNetpbm(dir.File("page.pam"));
  };
}
// Indices (in red) as a GIF without colour table shows them: grey levels
// from black to white, as many as the largest index needs.
Image AsGreyLevels(Image indices) {
  int top = 0;
  for (const Rgba& p : indices.pixels) top = std::max<int>(top, p.r);
  int levels = 2;
  while (levels <= top) levels *= 2;
  for (Rgba& p : indices.pixels) {
    const uint8_t v = uint8_t(p.r * 255 / (levels - 1));
    p = Rgba{v, v, v, 255};
  }
  return indices;
}
// A GIF without colour table: the indices Pillow reads, as grey levels.
Reference GreyLevelsOfIndices() {
  return [](const std::string& path) { return AsGreyLevels(DecodeWithHost("pillow", path)); };
}

enum class Reader { kTga, kTiff, kGif, kBmp };

// The picture the format's own reader gives, without the component.
Image ReadDirectly(Reader reader, const std::string& path) {
  switch (reader) {
    case Reader::kTga: {
      HGLOBAL dib = LoadTGAIntoDIB(path.c_str(), FALSE);
      const Image image = dib ? ImageFromDibHandle(dib) : Image{};
      if (dib) GlobalFree(dib);
      Bitmap bitmap(LoadTGAIntoBitmap(path.c_str(), FALSE));
      EXPECT_TRUE(SamePixels(image, bitmap ? ImageFromBitmap(bitmap.get()) : Image{})) << "the TGA bitmap road";
      return image;
    }
    case Reader::kTiff: {
      Bitmap bitmap(LoadTiffIntoBitmap(path.c_str(), 0, 0));
      return bitmap ? ImageFromBitmap(bitmap.get()) : Image{};
    }
    case Reader::kGif: {
      DWORD scratch = 0;
      Bitmap bitmap(LoadGIFIntoBitmap(path.c_str(), 0, &scratch));
      // The GIF graphic, as the viewer takes a file's first frame.
      TGIFImage gif;
      gif.SetDrawOptions({});
      gif.LoadFromFile(path);
      const Image image = bitmap ? ImageFromBitmap(bitmap.get()) : Image{};
      EXPECT_TRUE(SamePixels(image, PixelsOf(gif.GetBitmap()))) << "the GIF graphic";
      return image;
    }
    case Reader::kBmp: {
      TBitmap bitmap;
      bitmap.LoadFromFile(path);
      return PixelsOf(&bitmap);
    }
  }
  return {};
}

struct Case {
  std::string file;
  Reader reader;
  Reference reference;
  int tolerance;
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      // Alpha over white, raw and run-length, either origin; grey and alpha.
      {"alpha.tga", Reader::kTga, PillowOf("alpha.png"), 0},
      {"alpha_rle_top.tga", Reader::kTga, PillowOf("alpha.png"), 0},
      {"alpha_la.tga", Reader::kTga, PillowOf("alpha_la.png"), 0},
      {"alpha.bmp", Reader::kBmp, PillowOf("alpha.png"), 0},
      {"transparent.gif", Reader::kGif, Pillow(), 0},
      // 5-bit colour at full brightness; packets across lines past the read window.
      {"white16.tga", Reader::kTga, Netpbm(), 0},
      {"packets_across_lines.tga", Reader::kTga, Netpbm(), 0},
      // A pixel offset inside the colour table; a GIF without one.
      {"offset_in_table.bmp", Reader::kBmp, PillowOf("palette.bmp"), 0},
      {"no_table.gif", Reader::kGif, GreyLevelsOfIndices(), 0},
      // GIF image data that ends oddly after the last pixel.
      {"gif_no_terminator.gif", Reader::kGif, Pillow(), 0},
      {"gif_cut_after_data.gif", Reader::kGif, Pillow(), 0},
      {"gif_stray_block.gif", Reader::kGif, Pillow(), 0},
      {"gif_no_end_code.gif", Reader::kGif, Pillow(), 0},
      // TIFF: L*a*b*, deep grey, floating point, 16-bit CMYK, LZMA and WebP.
      {"lab_white.tif", Reader::kTiff, Magick("-colorspace sRGB"), 1},
      {"lab_red.tif", Reader::kTiff, Magick("-colorspace sRGB"), 2},
      {"lab_green.tif", Reader::kTiff, Magick("-colorspace sRGB"), 2},
      {"lab_photo.tif", Reader::kTiff, Magick("-colorspace sRGB"), 3},
      {"grey12.tif", Reader::kTiff, Magick(""), 1},
      {"grey16.tif", Reader::kTiff, Magick(""), 1},
      {"grey_float32.tif", Reader::kTiff, Magick(""), 1},
      {"grey_int32.tif", Reader::kTiff, PillowOf("levels.png"), 0},
      {"cmyk16.tif", Reader::kTiff, Magick("-colorspace sRGB"), 2},
      {"lzma.tif", Reader::kTiff, Pillow(), 0},
      {"webp.tif", Reader::kTiff, Pillow(), 1},
  };
  // Every orientation, black and white and in colour.
  for (int n = 1; n <= 8; ++n)
    for (const char* kind : {"bars", "bars_colour"})
      cases.push_back({std::string(kind) + "_o" + std::to_string(n) + ".tif", Reader::kTiff, Magick("-auto-orient"), 0});
  return cases;
}

class ConformanceTest : public LoadImageTest {};

TEST_F(ConformanceTest, EveryKindReadsAsTheIndependentDecodersShowIt) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.file);
    const std::string path = Files().File(c.file);
    const Image expected = c.reference(path);
    ASSERT_FALSE(expected.empty()) << "no reference picture";
    EXPECT_TRUE(SamePixels(expected, ReadDirectly(c.reader, path), c.tolerance)) << "the format's own reader";
    image->ChangeFile(path);
    EXPECT_FALSE(image->ImageError()) << image->StatusText();
    EXPECT_TRUE(SamePixels(expected, Working(), c.tolerance)) << "the image component";
  }
}

TEST_F(ConformanceTest, EveryFrameOfAGifWithoutColourTablesShowsItsOwnGreyLevels) {
  // The kit's frame n and the GIF graphic's frame n: each frame's indices
  // as grey levels from black to white, as many as its largest index needs
  // (two for the first frame, 256 for the second).
  const std::string path = Files().File("no_table_anim.gif");
  TGIFImage gif;
  gif.SetDrawOptions({});
  gif.LoadFromFile(path);
  ASSERT_EQ(gif.Images()->Count(), 2);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const Image expected = AsGreyLevels(ReadNetpbm(Files().File("no_table_anim_" + std::to_string(n) + ".pgm")));
    ASSERT_FALSE(expected.empty());
    DWORD scratch = 0;
    Bitmap kit(LoadGIFIntoBitmap(path.c_str(), n, &scratch));
    ASSERT_TRUE(kit) << "error " << ImgError();
    EXPECT_TRUE(SamePixels(expected, ImageFromBitmap(kit.get()))) << "the kit";
    EXPECT_TRUE(SamePixels(expected, PixelsOf(gif.Images()->SubImages(n)->GetBitmap()))) << "the GIF graphic";
  }
}

TEST_F(ConformanceTest, MetafilesAreDrawnWhole) {
  // An EMF made by GDI, drawn by the component as GDI itself plays it.
  const std::string emf = dir.File("ellipse.emf");
  HDC recorder = CreateEnhMetaFileA(nullptr, emf.c_str(), nullptr, nullptr);
  Ellipse(recorder, 10, 10, 200, 120);
  HENHMETAFILE played = CloseEnhMetaFile(recorder);
  image->ChangeFile(emf);
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  const Image ours = Working();
  TBitmap gdi;
  gdi.SetPixelFormat(pf24bit);
  gdi.SetSize(ours.width, ours.height);
  gdi.Canvas()->Brush()->SetColor(clWhite);
  gdi.Canvas()->FillRect(Rect(0, 0, ours.width, ours.height));
  const RECT area{0, 0, ours.width, ours.height};
  PlayEnhMetaFile(gdi.Canvas()->Handle(), played, &area);
  DeleteEnhMetaFile(played);
  EXPECT_TRUE(SamePixels(PixelsOf(&gdi), ours));

  // A placeable WMF whose circle leaves its window: as large as libwmf
  // (through ImageMagick, at the screen's resolution) draws it whole.
  auto disc = [](const Image& picture) {
    int left = picture.width, right = -1;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (picture.at(x, y).r > 200 && picture.at(x, y).g < 60) left = std::min(left, x), right = std::max(right, x);
    return right - left + 1;
  };
  const std::string wmf = Files().File("circle.wmf");
  image->ChangeFile(wmf);
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  const Image theirs = Magick("", "-density " + std::to_string(dpi))(wmf);
  ASSERT_FALSE(theirs.empty());
  EXPECT_NEAR(disc(Working()), disc(theirs), 3);
  Bitmap direct(LoadMetaFileIntoBitmap(wmf.c_str()));
  EXPECT_TRUE(SamePixels(Working(), ImageFromBitmap(direct.get())));
}

TEST_F(ConformanceTest, PicturesOfOneAndFourBitsAreWrittenAsTgaOtherReadersOpen) {
  for (const char* source : {"one_bit.bmp", "four_bit.bmp"}) {
    SCOPED_TRACE(source);
    image->ChangeFile(Files().File(source));
    ASSERT_FALSE(image->ImageError()) << image->StatusText();
    const Image picture = Working();
    const std::string tga = dir.File(std::string(source) + ".tga");
    image->SetSaveName(tga);
    ASSERT_FALSE(image->ImageError()) << image->StatusText();
    for (const char* decoder : {"pillow", "netpbm"}) {
      std::string error;
      const Image theirs = DecodeWithHost(decoder, tga, &error);
      ASSERT_FALSE(theirs.empty()) << decoder << ": " << error;
      EXPECT_TRUE(SamePixels(picture, theirs)) << decoder;
    }
  }
}

}  // namespace
