// Shared by the GIF graphic's tests: the fixture folder (made once per run
// by make_fixtures.py with Pillow, gifbuild and bytes of its own), giflib as
// the independent reader of what a file holds frame by frame, and helpers
// for images and their warnings.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "gifimage.h"
#include "image.h"
#include "scratch.h"

namespace gif_test {

const orvo::test::ScratchDir& Fixtures();
std::string Fixture(const std::string& name);

using orvo::test::ReadBytes;
using orvo::test::WriteBytes;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// What giflib reads from a file.
struct OracleFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> pixels;  // de-interlaced, top row first
  std::vector<Rgb> colors;      // the local table (empty when none)
  int disposal = -1;            // -1: no graphic control extension
  int delay = 0;
  int transparent = -1;
};
struct Oracle {
  bool ok = false;
  std::string error;
  int width = 0, height = 0, background = 0;
  std::vector<Rgb> colors;  // the global table
  std::vector<OracleFrame> frames;
  int loops = -1;  // of a NETSCAPE2.0 extension; -1 when none
};
Oracle ReadWithGiflib(const std::string& windowsPath);

// Warnings an image reports, as "Sender-class: text".
struct WarningLog {
  std::vector<std::string> entries;
  void Attach(TGIFImage* image);
  bool Contains(const std::string& text) const;
};

// An image loaded from a file with its warnings.
struct Loaded {
  std::unique_ptr<TGIFImage> image;
  WarningLog warnings;
  std::string error;  // the exception's text, when loading raised one
};
Loaded Load(const std::string& windowsPath);
Loaded LoadBytes(const std::vector<uint8_t>& bytes);

// The whole stream an image writes.
std::vector<uint8_t> SaveBytes(TGIFImage* image);

// What a bitmap shows, top-down RGBA (alpha 255).
orvo::test::Image Pixels(TBitmap* bitmap);
// A frame's pixels through its colour table, as a picture.
orvo::test::Image FramePicture(const std::vector<uint8_t>& pixels, int width, int height, const std::vector<Rgb>& colors);

// Restores the painters' clock when it goes.
struct ClockScope {
  explicit ClockScope(const TGIFPainterClock* clock) { SetGIFPainterClock(clock); }
  ~ClockScope() { SetGIFPainterClock(nullptr); }
};

}  // namespace gif_test
