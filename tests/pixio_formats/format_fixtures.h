// Fixtures shared by the format DLL tests: pictures of distinct colours,
// packed DIBs and bitmaps of them at any depth, host-made files, and the
// comparison form of the kit's readers (transparency over white).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "hosttools.h"
#include "image.h"
#include "pixels.h"
#include "pixio.h"
#include "scratch.h"

namespace orvo::test::formats {

// A bitmap handle, deleted at scope end.
class Bitmap {
 public:
  explicit Bitmap(HBITMAP h = nullptr) : h_(h) {}
  ~Bitmap() {
    if (h_) DeleteObject(h_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  HBITMAP get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HBITMAP h_;
};

// A global block, freed at scope end.
class Dib {
 public:
  explicit Dib(HGLOBAL h = nullptr) : h_(h) {}
  ~Dib() {
    if (h_) GlobalFree(h_);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  HGLOBAL get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HGLOBAL h_;
};

// w x h pixels cycling through `colours` distinct colours (2: black and
// white), laid out so that neighbours differ and no row equals its mirror.
Image Pattern(int width, int height, int colours);
// A smooth true-colour picture with many colours (quantiser input).
Image Gradient(int width, int height);

// The picture with each channel cut to 5 bits and widened again as 16-bit
// readers widen it (the top bits repeated below): what a 5-5-5 DIB keeps.
Image Exact555(const Image& picture);

// A packed DIB of the picture: 1, 4 or 8 bits with a colour table of the
// picture's colours (which must fit), 16 bits 5-5-5, 24 or 32 bits.
HGLOBAL MakeDib(const Image& picture, int bitCount);
// The same as a bitmap (a DIB section through pixio_core).
HBITMAP MakeBitmap(const Image& picture, int bitCount);

// Writes the picture as a binary PPM for host tools.
void WritePpm(const Image& picture, const std::string& windowsPath);
// Runs a host command that must succeed.
::testing::AssertionResult Host(const std::string& command);
// Decodes with Pillow, composited over white; empty on failure (reported).
Image Reference(const std::string& windowsPath);
// The same through ImageMagick, page `page`.
Image MagickPage(const std::string& windowsPath, int page);

// Host folders of the sample suites (Unix paths) in the sources that
// scripts/build-deps.sh keeps; empty when missing.
std::string PngSuiteDir();
std::string TiffImagesDir();
std::string GiflibPicturesDir();
// The names of the files in a host folder that match a pattern ("*.png").
std::vector<std::string> FilesIn(const std::string& unixDir, const std::string& pattern);

// The kit's error code after a call, with its text in failure messages.
std::string ErrorName(int code);

}  // namespace orvo::test::formats
