// The cross-built libraries decode real files made by ImageMagick the same
// way Pillow does.
#include <windows.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "hosttools.h"
#include "pixels.h"
#include "scratch.h"

using namespace orvo::test;

namespace {

// A picture with sharp colour edges, so decoders can't agree by accident.
void MakeFixture(const ScratchDir& dir, const std::string& name, const std::string& options = "") {
  // The options stand after the drawing and before the output name, so they apply to the finished
  // picture. The extension of the name picks the format.
  const HostResult r = RunHost("convert -size 40x30 gradient:red-blue -fill lime -draw 'rectangle 5,5 20,12' -depth 8 " +
                               options + " " + ShellQuote(dir.UnixFile(name)));
  // A failed ASSERT returns from this helper only, not from the test that called it.
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

struct JpegError {
  // Must stay the first member: the error handler gets a pointer to mgr and casts it to the whole
  // struct to reach the jump buffer.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

Image DecodeJpeg(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  jpeg_decompress_struct info;
  JpegError error;
  // The error manager has to be in place before the decompressor is created, since that call can
  // already report an error.
  info.err = jpeg_std_error(&error.mgr);
  // The library's own handler ends the process, and a replacement must not return, so it jumps
  // back to the setjmp below.
  error.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  Image image;
  // The first pass gives 0 and carries on. A decoding error comes back here with 1, and the file
  // and decoder are released before an empty image is returned.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Reading the header sets the default colour space, so this has to come after it and before
  // decompression starts, which also fixes the output size used below.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image = Image(int(info.output_width), int(info.output_height));
  std::vector<JSAMPLE> row(info.output_width * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[] = {row.data()};
    // Taken before the read, because reading a line advances output_scanline.
    const int y = int(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < image.width; ++x) image.at(x, y) = {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return image;
}

Image DecodePng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  // The format is chosen between begin and finish, and libpng converts whatever the file holds to
  // 8-bit RGBA.
  png.format = PNG_FORMAT_RGBA;
  Image image(int(png.width), int(png.height));
  // A row stride of 0 means tightly packed rows. The library frees its own state on failure and
  // after finishing, so none of the returns needs cleanup.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return {};
  return image;
}

Image DecodeTiffPage(const std::string& path, int page, int* pages) {
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  *pages = TIFFNumberOfDirectories(tiff);
  Image image;
  // Pages count from 0. If the page can't be selected the image stays empty, but the page count
  // has already been stored.
  if (TIFFSetDirectory(tiff, tdir_t(page))) {
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    // The orientation is requested explicitly because the plain RGBA reader delivers the bottom
    // row first.
    if (TIFFReadRGBAImageOriented(tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      image = Image(int(w), int(h));
      for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t v = raster[i];
        // Each raster value packs four channels into one integer; the macros take them out without
        // depending on byte order.
        image.pixels[i] = {uint8_t(TIFFGetR(v)), uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v)), uint8_t(TIFFGetA(v))};
      }
    }
  }
  TIFFClose(tiff);
  return image;
}

Image DecodeGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return {};
  Image image;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    // The result has the size of the first frame, not of the logical screen, and transparency is
    // ignored: each pixel gets alpha 255.
    image = Image(frame.ImageDesc.Width, frame.ImageDesc.Height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const GifColorType c = map->Colors[frame.RasterBits[i]];
      image.pixels[i] = {c.Red, c.Green, c.Blue, 255};
    }
  }
  // Closing frees the saved frames and colour tables, so the pixels are copied out before this.
  DGifCloseFile(gif, &error);
  return image;
}

}  // namespace

TEST(Dependencies, LibjpegDecodesLikePillow) {
  ScratchDir dir;
  MakeFixture(dir, "a.jpg", "-quality 90");
  std::string error;
  const Image reference = DecodeWithHost("pillow", dir.File("a.jpg"), &error);
  ASSERT_FALSE(reference.empty()) << error;
  // Both use libjpeg's default islow IDCT; upsampling may differ by a step.
  EXPECT_TRUE(SamePixels(reference, DecodeJpeg(dir.File("a.jpg")), 2));
}

TEST(Dependencies, LibpngDecodesLikePillow) {
  ScratchDir dir;
  // An alpha of 60% gives the decoders something other than plain opaque to agree on.
  MakeFixture(dir, "a.png", "-alpha set -channel A -evaluate set 60% +channel");
  std::string error;
  const Image reference = DecodeWithHost("pillow", dir.File("a.png"), &error);
  ASSERT_FALSE(reference.empty()) << error;
  // PNG is lossless, so the tolerance is 0, unlike the 2 allowed for JPEG.
  EXPECT_TRUE(SamePixels(reference, DecodePng(dir.File("a.png")), 0, true));
}

TEST(Dependencies, LibtiffReadsEveryPageOfAMultiPageFile) {
  ScratchDir dir;
  // The commands are chained, so the exit code reports a failure in any of them. g.tif is kept
  // beside the joined file as the reference for the second page.
  const HostResult r = RunHost("cd " + ShellQuote(dir.UnixPath()) +
                               " && convert -size 16x8 xc:red red.tif && convert -size 16x8 gradient:lime-navy -depth 8 g.tif"
                               " && tiffcp -c lzw red.tif g.tif two.tif");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  int pages = 0;
  const Image first = DecodeTiffPage(dir.File("two.tif"), 0, &pages);
  const Image second = DecodeTiffPage(dir.File("two.tif"), 1, &pages);
  EXPECT_EQ(pages, 2);
  // The first page is plain red, so its expected image can be built here without another decoder.
  EXPECT_TRUE(SamePixels(Image(16, 8, {255, 0, 0, 255}), first));
  std::string error;
  const Image reference = DecodeWithHost("pillow", dir.File("g.tif"), &error);
  ASSERT_FALSE(reference.empty()) << error;
  EXPECT_TRUE(SamePixels(reference, second));
}

TEST(Dependencies, GiflibDecodesLikePillow) {
  ScratchDir dir;
  // Reduced to 16 colours before it is written, so the picture fits a GIF palette.
  MakeFixture(dir, "a.gif", "-colors 16");
  std::string error;
  const Image reference = DecodeWithHost("pillow", dir.File("a.gif"), &error);
  ASSERT_FALSE(reference.empty()) << error;
  EXPECT_TRUE(SamePixels(reference, DecodeGif(dir.File("a.gif"))));
}
