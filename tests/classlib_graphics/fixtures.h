// Shared by the graphics tests: pixels of bitmaps and canvases, patterned
// images, and fixtures made on the host by Pillow and ImageMagick.
#pragma once
#include <string>

#include "graphics.h"
#include "hosttools.h"
#include "pixels.h"
#include "scratch.h"

namespace gfx {

using orvo::test::Image;
using orvo::test::Rgba;

// The bitmap's pixels through GetDIBits (with its palette).
Image ImageOf(TBitmap& Bitmap);
// A w x h image with up to `colors` distinct colours (all different when 0),
// the same for the same arguments.
Image Pattern(int w, int h, int colors = 0);
// A 24-bit DIB bitmap holding the image.
void Fill(TBitmap& Bitmap, const Image& Source);
// The number of distinct colours of an image.
size_t ColorCount(const Image& Source);
// Runs a Python program (with Pillow) on the host; false and the output in
// *Output when it fails.
bool RunPython(const std::string& Program, std::string* Output = nullptr);
// An RGB colour of a pixel.
inline TColor ColorOf(const Rgba& p) { return TColor(RGB(p.r, p.g, p.b)); }
inline Rgba RgbaOf(TColor c) { return Rgba{uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF), 255}; }

// A graphic of the tests' own: one colour, stored as four bytes, and on
// the clipboard in the format "Orvo test swatch".
class TSwatch : public TGraphic {
  ORVO_CLASS(TSwatch, TGraphic)
  TSwatch() { ++alive; }
  ~TSwatch() override { --alive; }
  static inline int alive = 0;
  static UINT ClipboardFormat();

  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  void Assign(TPersistent* Source) override;
  bool Empty() const override { return color_ == clNone; }
  int Width() const override { return 10; }
  void SetWidth(int) override {}
  int Height() const override { return 10; }
  void SetHeight(int) override {}
  void Draw(TCanvas* Canvas, const TRect& Rect) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

 private:
  TColor color_ = clNone;
};

}  // namespace gfx
