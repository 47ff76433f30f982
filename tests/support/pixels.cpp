/*
 * Turns DIBs, bitmaps, the screen and netpbm files into the top-down RGBA Image, and compares and
 * searches such images. Packed DIBs are decoded by hand; bitmaps and the screen are fetched
 * through GDI as 32-bit pixels, with a negative height in the header to get the top row first.
 * ImageOfPaint draws into a bitmap of its own and reads it with ImageFromBitmap. Pictures that
 * come through GDI get alpha 255, while a 32-bit DIB keeps its top byte as alpha.
 */
#include "pixels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvo::test {

namespace {
// Counts the zero bits below the mask: 0x7C00 gives 10. A mask of 0 gives 0 instead of looping for
// ever.
int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++s; }
  return s;
}
// Scales a channel of any width to 0 to 255, rounding down: 0x0200 under mask 0x03E0 is 16 of 31,
// so 4080 / 31 = 131. An empty mask means no such channel and would divide by zero below.
uint8_t Channel(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  const int shift = Shift(mask);
  const uint32_t max = mask >> shift;
  return uint8_t(((value & mask) >> shift) * 255 / max);
}
}  // namespace

// The block must hold header, masks if any, colour table and rows without gaps, as the start of
// each part is worked out from the size of the one before.
Image ImageFromPackedDib(const void* dib) {
  const auto* bytes = static_cast<const uint8_t*>(dib);
  uint32_t headerSize;
  std::memcpy(&headerSize, bytes, 4);
  int width, height, bits, colours = 0;
  uint32_t compression = BI_RGB;
  int entrySize = 4;
  if (headerSize == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER h;
    std::memcpy(&h, bytes, sizeof h);
    width = h.bcWidth; height = h.bcHeight; bits = h.bcBitCount;
    // The table behind a core header has 3-byte entries, without the reserved fourth byte.
    entrySize = 3;
  } else {
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes, sizeof h);
    width = h.biWidth; height = h.biHeight; bits = h.biBitCount;
    compression = h.biCompression;
    colours = int(h.biClrUsed);
  }
  // No count given means a full table: 16 entries for 4 bits, 256 for 8.
  if (bits <= 8 && colours == 0) colours = 1 << bits;
  if (bits > 8 && headerSize != sizeof(BITMAPCOREHEADER)) colours = 0;
  // A negative height means that the top row comes first; the sign must be noted before abs drops
  // it.
  const bool topDown = height < 0;
  height = std::abs(height);
  const uint8_t* table = bytes + headerSize;
  // The defaults without BI_BITFIELDS: 5 bits a channel for 16-bit pixels, and 8 bits for 32-bit
  // ones.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) { masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF; }
  if (compression == BI_BITFIELDS) {
    // Behind the plain 40-byte header the three masks stand in front of whatever follows, so the
    // table moves on by their 12 bytes.
    if (headerSize == sizeof(BITMAPINFOHEADER)) {
      std::memcpy(masks, table, 12);
      table += 12;
    } else {
      std::memcpy(masks, bytes + 40, 12);  // V4/V5 headers carry the masks inside
    }
  }
  const uint8_t* rows = table + colours * entrySize;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes, and (120 + 31) / 32 * 4 gives
  // 16.
  const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows + stride * size_t(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      Rgba& p = image.at(x, y);
      if (bits <= 8) {
        const int perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits. With 1 bit a pixel, x = 10 is in byte 1,
        // shifted down by 8 - 1 - 2 = 5.
        const int index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
        const uint8_t* e = table + index * entrySize;
        // An index beyond a short table gives black without reading the entry. Entries are stored
        // blue first.
        p = index < colours ? Rgba{e[2], e[1], e[0], 255} : Rgba{0, 0, 0, 255};
      } else if (bits == 16) {
        const uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        p = {Channel(v, masks[0]), Channel(v, masks[1]), Channel(v, masks[2]), 255};
      } else if (bits == 24) {
        p = {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
      } else {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        // Alpha is taken as stored, so a DIB that leaves the top byte 0 comes out fully
        // transparent.
        p = {Channel(v, masks[0]), Channel(v, masks[1]), Channel(v, masks[2]), uint8_t(v >> 24)};
      }
    }
  }
  return image;
}

Image ImageOfPaint(int Width, int Height, const std::function<void(HDC)>& Paint, HBRUSH Background) {
  HDC screen = GetDC(nullptr);
  // Made for the screen and not for the memory DC, which starts with a monochrome bitmap and would
  // yield another.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, Width, Height);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  if (Background) {
    RECT all{0, 0, Width, Height};
    FillRect(dc, &all, Background);
  }
  Paint(dc);
  // GetDIBits, called by ImageFromBitmap, requires that the bitmap is not selected into a DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  Image image = ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  return image;
}

Image ImageFromDibHandle(HGLOBAL dib) {
  const void* p = GlobalLock(dib);
  if (!p) return {};
  Image image = ImageFromPackedDib(p);
  GlobalUnlock(dib);
  return image;
}

Image ImageFromBitmap(HBITMAP bitmap, HPALETTE palette) {
  BITMAP bm{};
  if (!GetObjectA(bitmap, sizeof bm, &bm)) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> bits(size_t(bm.bmWidth) * bm.bmHeight);
  HDC dc = GetDC(nullptr);
  HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  // Where the bitmap holds palette indexes, GetDIBits takes the colours from the palette of this
  // DC, so it has to be in place before the call.
  if (palette) RealizePalette(dc);
  const int lines = GetDIBits(dc, bitmap, 0, bm.bmHeight, bits.data(), &info, DIB_RGB_COLORS);
  if (palette) SelectPalette(dc, old, FALSE);
  ReleaseDC(nullptr, dc);
  // A partial read gives an empty image, not one with black rows.
  if (lines != bm.bmHeight) return {};
  Image image(bm.bmWidth, bm.bmHeight);
  for (size_t i = 0; i < bits.size(); ++i) {
    const uint32_t v = bits[i];
    image.pixels[i] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
  }
  return image;
}

Image ReadNetpbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields no bytes and fails on the magic, so it ends as an empty
  // image just like a malformed one.
  return ParseNetpbm(bytes.data(), bytes.size()).value_or(Image{});
}

Image OverWhite(const Image& rgba) {
  Image out = rgba;
  for (Rgba& p : out.pixels) {
    // Adding 127 rounds to the nearest: 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177.
    // All three channels are worked out before p is overwritten, since they read its old alpha.
    auto over = [&](uint8_t c) { return uint8_t((c * p.a + 255 * (255 - p.a) + 127) / 255); };
    p = Rgba{over(p.r), over(p.g), over(p.b), 255};
  }
  return out;
}

::testing::AssertionResult SamePixels(const Image& expected, const Image& actual, int tolerance,
                                      bool compareAlpha) {
  // Checked first, because the loops below use the same coordinates in both images.
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure() << "size differs: expected " << expected.width << "x"
                                         << expected.height << ", actual " << actual.width << "x"
                                         << actual.height;
  }
  std::ostringstream report;
  int differing = 0;
  // The tolerance is inclusive: with 2, a difference of 2 still passes and 3 does not.
  auto apart = [tolerance](int a, int b) { return std::abs(a - b) > tolerance; };
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const Rgba& e = expected.at(x, y);
      const Rgba& a = actual.at(x, y);
      if (apart(e.r, a.r) || apart(e.g, a.g) || apart(e.b, a.b) || (compareAlpha && apart(e.a, a.a))) {
        // Every differing pixel is counted, but only the first 8 are listed.
        if (++differing <= 8) {
          char line[160];
          std::snprintf(line, sizeof line, "\n  (%d,%d) expected %02X%02X%02X/%02X actual %02X%02X%02X/%02X",
                        x, y, e.r, e.g, e.b, e.a, a.r, a.g, a.b, a.a);
          report << line;
        }
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " of " << expected.pixels.size()
                                       << " pixels differ (tolerance " << tolerance << "):"
                                       << report.str();
}

Image ImageFromScreen(const RECT& Rect) {
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  if (w <= 0 || h <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  Image picture;
  if (section) {
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, w, h, screen, Rect.left, Rect.top, SRCCOPY);
    // GDI may batch its drawing; the copy must be finished before the section's memory is read
    // directly.
    GdiFlush();
    picture = Image(w, h);
    const auto* p = static_cast<const uint8_t*>(bits);
    // Rows of 32-bit pixels need no padding, so one index runs through them all. The pixels are
    // copied now because the memory goes away with the section.
    for (int i = 0; i < w * h; ++i) picture.pixels[size_t(i)] = Rgba{p[4 * i + 2], p[4 * i + 1], p[4 * i], 255};
    SelectObject(memory, old);
    DeleteObject(section);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

// Returns the first match, going row by row from the top left, or -1, -1 if there is none, as when
// Picture is larger than Where. Pixels of Picture in the Key colour match anything, and alpha is
// ignored throughout.
POINT FindPicture(const Image& Where, const Image& Picture, Rgba Key) {
  auto rgb = [](const Rgba& p) { return Rgba{p.r, p.g, p.b, 255}; };
  const Rgba key = rgb(Key);
  for (int top = 0; top + Picture.height <= Where.height; ++top)
    for (int left = 0; left + Picture.width <= Where.width; ++left) {
      bool same = true;
      for (int y = 0; y < Picture.height && same; ++y)
        for (int x = 0; x < Picture.width && same; ++x) {
          const Rgba p = rgb(Picture.at(x, y));
          same = p == key || p == rgb(Where.at(left + x, top + y));
        }
      if (same) return POINT{left, top};
    }
  return POINT{-1, -1};
}

HPALETTE MakePalette256(const std::function<PALETTEENTRY(int)>& Entry) {
  // LOGPALETTE already contains one entry, so the block has room for one more than the 256 used.
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) logical->palPalEntry[i] = Entry(i);
  // The caller owns the palette and has to delete it.
  return CreatePalette(logical);
}

}  // namespace orvo::test
