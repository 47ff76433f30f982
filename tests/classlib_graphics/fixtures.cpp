/*
 * Computes repeatable test images, copies them into 24-bit bitmaps, counts colours, runs Python
 * scripts on the host and implements a one-colour graphic. Pixels can go from Pattern through Fill
 * into a bitmap, and ImageOf reads them back for comparison. A swatch's picture is just color_,
 * which the stream and clipboard methods carry as the same four bytes.
 */
#include "fixtures.h"

#include <fstream>
#include <set>

namespace gfx {

// Reads without taking a copy of pixels shared with other bitmaps.
Image ImageOf(TBitmap& Bitmap) { return orvo::test::ImageFromBitmap(Bitmap.ReadHandle(), Bitmap.Palette()); }

Image Pattern(int w, int h, int colors) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t n = uint32_t(y * w + x);
      // Wrapping the index repeats colours: with 4 colours, pixel 5 equals pixel 1. Index 1
      // becomes 0x9E3779B1 below, giving red 0x9E, green 0x37 and blue 0x79 ^ 1 = 0x78.
      if (colors > 0) n %= uint32_t(colors);
      // Spread the index over the three channels so neighbours differ.
      uint32_t v = n * 2654435761u;
      image.at(x, y) = Rgba{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t((v >> 8) ^ n), 255};
    }
  return image;
}

void Fill(TBitmap& Bitmap, const Image& Source) {
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(Source.width, Source.height);
  for (int y = 0; y < Source.height; ++y) {
    // Each row is fetched by its own ScanLine call, so row padding and row order in memory don't
    // matter here. A 24-bit DIB stores blue first.
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    for (int x = 0; x < Source.width; ++x) {
      const Rgba& p = Source.at(x, y);
      row[3 * x] = p.b;
      row[3 * x + 1] = p.g;
      row[3 * x + 2] = p.r;
    }
  }
}

size_t ColorCount(const Image& Source) {
  std::set<uint32_t> colors;
  for (const Rgba& p : Source.pixels) colors.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
  return colors.size();
}

bool RunPython(const std::string& Program, std::string* Output) {
  orvo::test::ScratchDir dir;
  {
    // The inner block closes the stream, so the whole script is on disk before Python starts.
    std::ofstream script(dir.File("fixture.py"), std::ios::binary);
    script << Program;
  }
  orvo::test::HostResult r =
      orvo::test::RunHost(std::string(orvo::test::kHostPython) + " " + orvo::test::ShellQuote(dir.UnixFile("fixture.py")));
  if (Output) *Output = r.output;
  return r.exitCode == 0;
}

ORVO_CLASS_INFO(TSwatch)

UINT TSwatch::ClipboardFormat() {
  static const UINT format = RegisterClipboardFormatA("Orvo test swatch");
  return format;
}

void TSwatch::SetColor(TColor Value) {
  color_ = Value;
  Changed(this);
}

void TSwatch::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSwatch*>(Source)) {
    color_ = s->color_;
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TSwatch::Draw(TCanvas* Canvas, const TRect& Rect) {
  Canvas->Brush()->SetColor(color_);
  Canvas->FillRect(Rect);
}

void TSwatch::LoadFromStream(TStream* Stream) {
  Stream->ReadBuffer(&color_, 4);
  Changed(this);
}

void TSwatch::SaveToStream(TStream* Stream) { Stream->WriteBuffer(&color_, 4); }

void TSwatch::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE) {
  if (Format != ClipboardFormat() || !Data) throw EInvalidGraphic("Unsupported clipboard format");
  color_ = *static_cast<TColor*>(GlobalLock(Data));
  GlobalUnlock(Data);
}

void TSwatch::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = ClipboardFormat();
  // Clipboard memory has to be movable, hence a handle that is locked just for the write.
  Data = GlobalAlloc(GMEM_MOVEABLE, 4);
  *static_cast<TColor*>(GlobalLock(Data)) = color_;
  GlobalUnlock(Data);
  Palette = nullptr;
}

}  // namespace gfx
