#include "fixtures.h"

#include <fstream>
#include <set>

namespace gfx {

Image ImageOf(TBitmap& Bitmap) { return orvo::test::ImageFromBitmap(Bitmap.Handle(), Bitmap.Palette()); }

Image Pattern(int w, int h, int colors) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t n = uint32_t(y * w + x);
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
    std::ofstream script(dir.File("fixture.py"), std::ios::binary);
    script << Program;
  }
  orvo::test::HostResult r =
      orvo::test::RunHost(std::string(orvo::test::kHostPython) + " " + orvo::test::ShellQuote(dir.UnixFile("fixture.py")));
  if (Output) *Output = r.output;
  return r.exitCode == 0;
}

}  // namespace gfx
