// TBitmap: device bitmaps and DIB sections, their canvas, pixel formats,
// BMP files, resources and the clipboard.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "bmpcodec.h"
#include "graphics.h"

class TBitmapCanvas;

namespace {

// ---------------------------------------------------------------------------
// Small holders for device contexts.

struct ScreenDC {
  HDC dc = GetDC(nullptr);
  ~ScreenDC() { ReleaseDC(nullptr, dc); }
  ScreenDC() = default;
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
};

// A memory device context with one bitmap selected for its lifetime.
struct MemoryDC {
  HDC dc;
  HGDIOBJ old = nullptr;
  explicit MemoryDC(HBITMAP bitmap) : dc(CreateCompatibleDC(nullptr)) {
    if (!dc) throw EOutOfResources("Out of system resources");
    if (bitmap) old = SelectObject(dc, bitmap);
  }
  ~MemoryDC() {
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
};

[[noreturn]] void OutOfResources() { throw EOutOfResources("Out of system resources"); }

// Selects and realises a palette in a device context for a scope (palette
// devices map colours through it; others ignore it).
struct PaletteScope {
  HDC dc;
  HPALETTE old = nullptr;
  PaletteScope(HDC Dc, HPALETTE Palette) : dc(Dc) {
    if (Palette) {
      old = SelectPalette(dc, Palette, FALSE);
      RealizePalette(dc);
    }
  }
  ~PaletteScope() {
    if (old) SelectPalette(dc, old, FALSE);
  }
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;
};

// ---------------------------------------------------------------------------
// Colour tables (0x00RRGGBB, the byte order of RGBQUAD) and palettes.

std::vector<uint32_t> DefaultColors(int bitCount) {
  static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (bitCount == 1) return {0x000000, 0xFFFFFF};
  std::vector<uint32_t> colors(vga, vga + 16);
  if (bitCount == 4) return colors;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) colors.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
  for (int i = 1; colors.size() < 256; ++i) {
    uint32_t v = uint32_t(i * 255 / 25);
    colors.push_back(v << 16 | v << 8 | v);
  }
  return colors;
}

std::vector<uint32_t> PaletteColors(HPALETTE palette) {
  std::vector<uint32_t> colors;
  if (!palette) return colors;
  WORD count = 0;
  if (!GetObjectA(palette, sizeof(count), &count) || count == 0) return colors;
  std::vector<PALETTEENTRY> entries(count);
  count = WORD(GetPaletteEntries(palette, 0, count, entries.data()));
  for (WORD i = 0; i < count; ++i)
    colors.push_back(uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 | entries[i].peBlue);
  return colors;
}

HPALETTE MakePalette(const std::vector<uint32_t>& colors) {
  if (colors.empty()) return nullptr;
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    lp->palPalEntry[i] = PALETTEENTRY{BYTE(colors[i] >> 16), BYTE(colors[i] >> 8), BYTE(colors[i]), 0};
  }
  HPALETTE palette = CreatePalette(lp);
  if (!palette) OutOfResources();
  return palette;
}

HPALETTE CopyPalette(HPALETTE palette) { return palette ? MakePalette(PaletteColors(palette)) : nullptr; }

// ---------------------------------------------------------------------------
// What a bitmap handle is.

struct Description {
  int width = 0;
  int height = 0;  // positive
  int bitCount = 0;
  bool dib = false;
  bool topDown = false;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  void* bits = nullptr;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
};

Description Describe(HBITMAP handle) {
  Description d;
  DIBSECTION ds{};
  int n = handle ? GetObjectA(handle, sizeof(ds), &ds) : 0;
  if (n == int(sizeof(DIBSECTION))) {
    d.dib = true;
    d.width = ds.dsBmih.biWidth;
    d.height = ds.dsBmih.biHeight < 0 ? -ds.dsBmih.biHeight : ds.dsBmih.biHeight;
    // GDI reports a top-down section's height as positive: see TopDown.
    d.topDown = ds.dsBmih.biHeight < 0;
    d.bitCount = ds.dsBmih.biBitCount;
    d.compression = ds.dsBmih.biCompression;
    for (int i = 0; i < 3; ++i) d.masks[i] = ds.dsBitfields[i];
    d.bits = ds.dsBm.bmBits;
    d.xPelsPerMeter = ds.dsBmih.biXPelsPerMeter;
    d.yPelsPerMeter = ds.dsBmih.biYPelsPerMeter;
  } else if (n >= int(sizeof(BITMAP))) {
    d.width = ds.dsBm.bmWidth;
    d.height = ds.dsBm.bmHeight;
    d.bitCount = ds.dsBm.bmBitsPixel * ds.dsBm.bmPlanes;
  }
  return d;
}

TPixelFormat FormatOf(const Description& d) {
  if (!d.dib) return pfDevice;
  switch (d.bitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      if (d.compression == BI_RGB || (d.masks[0] == 0x7C00 && d.masks[1] == 0x03E0 && d.masks[2] == 0x001F))
        return pf15bit;
      if (d.masks[0] == 0xF800 && d.masks[1] == 0x07E0 && d.masks[2] == 0x001F) return pf16bit;
      return pfCustom;
    case 24: return pf24bit;
    case 32:
      if (d.compression == BI_RGB || (d.masks[0] == 0xFF0000 && d.masks[1] == 0xFF00 && d.masks[2] == 0xFF))
        return pf32bit;
      return pfCustom;
    default: return pfCustom;
  }
}

int BitsOf(TPixelFormat format) {
  static const int bits[] = {0, 1, 4, 8, 16, 16, 24, 32, 32};
  return bits[format];
}

// The DIB depth that matches the screen, for a device bitmap made a DIB.
TPixelFormat DeviceDibFormat() {
  ScreenDC screen;
  int bits = GetDeviceCaps(screen.dc, BITSPIXEL) * GetDeviceCaps(screen.dc, PLANES);
  if (bits <= 1) return pf1bit;
  if (bits <= 4) return pf4bit;
  if (bits <= 8) return pf8bit;
  if (bits == 15) return pf15bit;
  if (bits == 16) return pf16bit;
  if (bits == 24) return pf24bit;
  return pf32bit;
}

// The colour table of a DIB section of 8 bits or fewer.
std::vector<uint32_t> DibColors(HBITMAP handle, int bitCount) {
  std::vector<uint32_t> colors(size_t(1) << bitCount, 0);
  MemoryDC dc(handle);
  UINT n = GetDIBColorTable(dc.dc, 0, UINT(colors.size()), reinterpret_cast<RGBQUAD*>(colors.data()));
  for (auto& c : colors) c &= 0xFFFFFF;
  if (n == 0) colors = DefaultColors(bitCount);
  return colors;
}

// A header with room for 256 colours or three masks.
struct DibHeader {
  BITMAPINFOHEADER header{};
  uint32_t colors[256] = {};
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// Whether a DIB section keeps its top row first in memory. GetObject gives
// every section's height as positive, so the order shows only in how GDI
// reads the rows: one byte of the first row in memory is changed for a
// moment while GDI reads the bottom scan line.
bool TopDown(HBITMAP handle, const Description& d) {
  if (!d.dib || !d.bits || d.height < 2 || d.topDown) return d.topDown;
  DibHeader h;
  h.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), d.width, d.height, 1, WORD(d.bitCount), d.compression,
                              0, 0, 0, 0, 0};
  if (d.compression == BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) h.colors[i] = d.masks[i];
  const size_t stride = bmpcodec::StrideOf(d.width, d.bitCount);
  std::vector<uint8_t> before(stride), after(stride);
  ScreenDC screen;
  GdiFlush();
  if (GetDIBits(screen.dc, handle, 0, 1, before.data(), h.Info(), DIB_RGB_COLORS) != 1) return false;
  auto* first = static_cast<uint8_t*>(d.bits);
  const uint8_t saved = first[0];
  first[0] = uint8_t(~saved);
  const int read = GetDIBits(screen.dc, handle, 0, 1, after.data(), h.Info(), DIB_RGB_COLORS);
  first[0] = saved;
  // The bottom scan line did not follow the first row in memory: that row
  // is the top one.
  return read == 1 && before == after;
}

// A blank bitmap: a device bitmap (colour or monochrome) or a DIB section
// (with the resolution given).
HBITMAP CreateImage(int width, int height, TPixelFormat format, bool mono, const std::vector<uint32_t>& colors,
                    int32_t xPelsPerMeter = 0, int32_t yPelsPerMeter = 0) {
  HBITMAP handle = nullptr;
  if (format == pfDevice) {
    if (mono) {
      handle = CreateBitmap(width, height, 1, 1, nullptr);
    } else {
      ScreenDC screen;
      handle = CreateCompatibleBitmap(screen.dc, width, height);
    }
  } else {
    if (format == pfCustom) format = pf32bit;
    DibHeader h;
    h.header.biSize = sizeof(BITMAPINFOHEADER);
    h.header.biWidth = width;
    h.header.biHeight = height;
    h.header.biPlanes = 1;
    h.header.biBitCount = WORD(BitsOf(format));
    h.header.biCompression = BI_RGB;
    h.header.biXPelsPerMeter = xPelsPerMeter;
    h.header.biYPelsPerMeter = yPelsPerMeter;
    if (format == pf16bit) {
      h.header.biCompression = BI_BITFIELDS;
      h.colors[0] = 0xF800;
      h.colors[1] = 0x07E0;
      h.colors[2] = 0x001F;
    } else if (h.header.biBitCount <= 8) {
      std::vector<uint32_t> table = colors.empty() ? DefaultColors(h.header.biBitCount) : colors;
      table.resize(size_t(1) << h.header.biBitCount, 0);
      std::copy(table.begin(), table.end(), h.colors);
      h.header.biClrUsed = DWORD(table.size());
    }
    void* bits = nullptr;
    handle = CreateDIBSection(nullptr, h.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  if (!handle) OutOfResources();
  return handle;
}

// The pixels of any bitmap (not selected anywhere) as top-down 0x00RRGGBB.
std::vector<uint32_t> ReadPixels(HBITMAP handle, HPALETTE palette, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  ScreenDC screen;
  HPALETTE old = palette ? SelectPalette(screen.dc, palette, TRUE) : nullptr;
  if (old) RealizePalette(screen.dc);
  int rows = GetDIBits(screen.dc, handle, 0, UINT(height), pixels.data(), &bi, DIB_RGB_COLORS);
  if (old) SelectPalette(screen.dc, old, TRUE);
  if (rows != height) OutOfResources();
  for (auto& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Writes top-down 0x00RRGGBB pixels into a device bitmap.
void WriteDevicePixels(HBITMAP handle, bool mono, const std::vector<uint32_t>& pixels, int width, int height) {
  ScreenDC screen;
  if (mono) {
    // Black or white, whichever is nearer.
    bmpcodec::Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = 1;
    dib.bits.assign(dib.Stride() * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = dib.bits.data() + size_t(height - 1 - y) * dib.Stride();
      for (int x = 0; x < width; ++x) {
        uint32_t c = pixels[size_t(y) * size_t(width) + size_t(x)];
        int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        if (r * r + g * g + b * b > (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b))
          row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    DibHeader h;
    h.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    h.colors[0] = 0x000000;
    h.colors[1] = 0xFFFFFF;
    SetDIBits(screen.dc, handle, 0, UINT(height), dib.bits.data(), h.Info(), DIB_RGB_COLORS);
    return;
  }
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBits(screen.dc, handle, 0, UINT(height), pixels.data(), &bi, DIB_RGB_COLORS);
}

// A DIB of the given format from top-down 0x00RRGGBB pixels; 1 to 8 bits
// reduce the colours.
// UsedColors: how many entries of the colour table the reduction chose.
bmpcodec::Dib DibFromPixels(const std::vector<uint32_t>& pixels, int width, int height, TPixelFormat format,
                            size_t* UsedColors = nullptr) {
  bmpcodec::Dib dib;
  dib.width = width;
  dib.height = height;
  dib.bitCount = BitsOf(format);
  dib.rgb565 = format == pf16bit;
  const size_t stride = dib.Stride();
  dib.bits.assign(stride * size_t(height), 0);
  if (dib.bitCount <= 8) {
    bmpcodec::Reduced reduced = bmpcodec::ReduceColors(pixels.data(), pixels.size(), 1 << dib.bitCount);
    if (UsedColors) *UsedColors = std::max<size_t>(reduced.palette.size(), 1);
    dib.colors = reduced.palette;
    dib.colors.resize(size_t(1) << dib.bitCount, 0);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = dib.bits.data() + size_t(height - 1 - y) * stride;
      const uint8_t* in = reduced.indices.data() + size_t(y) * size_t(width);
      for (int x = 0; x < width; ++x) {
        if (dib.bitCount == 8) row[x] = in[x];
        else if (dib.bitCount == 4) row[x / 2] |= uint8_t((x & 1) ? in[x] : in[x] << 4);
        else if (in[x]) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    return dib;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.bits.data() + size_t(height - 1 - y) * stride;
    const uint32_t* in = pixels.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      uint32_t c = in[x];
      uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      switch (dib.bitCount) {
        case 16: {
          uint16_t v = dib.rgb565 ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                                  : uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
          row[2 * x] = uint8_t(v);
          row[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        case 24:
          row[3 * x] = uint8_t(b);
          row[3 * x + 1] = uint8_t(g);
          row[3 * x + 2] = uint8_t(r);
          break;
        default:
          std::memcpy(row + 4 * x, &c, 4);
          break;
      }
    }
  }
  return dib;
}

TPixelFormat FormatOfDib(const bmpcodec::Dib& dib) {
  switch (dib.bitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return dib.rgb565 ? pf16bit : pf15bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

// A DIB section holding the DIB's pixels.
HBITMAP SectionFromDib(const bmpcodec::Dib& dib) {
  HBITMAP handle =
      CreateImage(dib.width, dib.height, FormatOfDib(dib), false, dib.colors, dib.xPelsPerMeter, dib.yPelsPerMeter);
  Description d = Describe(handle);
  std::memcpy(d.bits, dib.bits.data(), std::min(dib.bits.size(), dib.Stride() * size_t(dib.height)));
  return handle;
}

// Stretches onto a window or the screen the way a memory bitmap does it:
// the windowing system's own stretch takes the whole source across to the
// display first, seconds for a photograph at each paint. A picture made
// smaller goes through a bitmap of its new size; one made larger by whole
// factors is stretched only where the destination can be seen. False: the
// caller stretches as usual (memory bitmaps, metafiles and printers,
// palette screens, other factors).
bool StretchOnScreen(HDC Dest, const TRect& Rect, HDC Source, int SourceWidth, int SourceHeight, DWORD Rop) {
  const int w = RectWidth(Rect), h = RectHeight(Rect);
  if (GetObjectType(Dest) != OBJ_DC || (GetDeviceCaps(Dest, RASTERCAPS) & RC_PALETTE) || w <= 0 || h <= 0 ||
      (w == SourceWidth && h == SourceHeight))
    return false;
  if (w <= SourceWidth && h <= SourceHeight) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!made) return false;
    {
      MemoryDC between(made);
      SetStretchBltMode(between.dc, GetStretchBltMode(Dest));
      StretchBlt(between.dc, 0, 0, w, h, Source, 0, 0, SourceWidth, SourceHeight, SRCCOPY);
      BitBlt(Dest, Rect.left, Rect.top, w, h, between.dc, 0, 0, Rop);
    }
    DeleteObject(made);
    return true;
  }
  if (w % SourceWidth != 0 || h % SourceHeight != 0) return false;
  const int kx = w / SourceWidth, ky = h / SourceHeight;
  RECT clip{};
  if (GetClipBox(Dest, &clip) == ERROR) return false;
  RECT visible{};
  if (!IntersectRect(&visible, &clip, &Rect)) return true;
  // Whole source pixels covering what can be seen, at their places.
  const int sx0 = (visible.left - Rect.left) / kx, sy0 = (visible.top - Rect.top) / ky;
  const int sx1 = (visible.right - Rect.left + kx - 1) / kx, sy1 = (visible.bottom - Rect.top + ky - 1) / ky;
  StretchBlt(Dest, Rect.left + sx0 * kx, Rect.top + sy0 * ky, (sx1 - sx0) * kx, (sy1 - sy0) * ky, Source, sx0, sy0,
             sx1 - sx0, sy1 - sy0, Rop);
  return true;
}

// A copy of any bitmap handle (selected nowhere) of the same kind: a DIB
// section of the same format and colours, or a device bitmap.
HBITMAP CopyHandle(HBITMAP source) {
  Description d = Describe(source);
  if (d.width <= 0 || d.height <= 0) return nullptr;
  if (d.dib && FormatOf(d) != pfCustom) {
    d.topDown = TopDown(source, d);
    // Row by row into a bottom-up section, as the BMP reader makes them.
    std::vector<uint32_t> colors;
    if (d.bitCount <= 8) colors = DibColors(source, d.bitCount);
    HBITMAP copy = CreateImage(d.width, d.height, FormatOf(d), false, colors, d.xPelsPerMeter, d.yPelsPerMeter);
    GdiFlush();
    const Description c = Describe(copy);
    const size_t stride = bmpcodec::StrideOf(d.width, d.bitCount);
    if (!d.topDown) {
      std::memcpy(c.bits, d.bits, stride * size_t(d.height));
    } else {
      for (int y = 0; y < d.height; ++y)
        std::memcpy(static_cast<uint8_t*>(c.bits) + size_t(y) * stride,
                    static_cast<const uint8_t*>(d.bits) + size_t(d.height - 1 - y) * stride, stride);
    }
    return copy;
  }
  HBITMAP copy = CreateImage(d.width, d.height, pfDevice, d.bitCount == 1, {});
  MemoryDC from(source), to(copy);
  BitBlt(to.dc, 0, 0, d.width, d.height, from.dc, 0, 0, SRCCOPY);
  return copy;
}

// ---------------------------------------------------------------------------
// Bitmap canvases with a device context, for FreeMemoryContexts.

std::mutex canvasListLock;
std::vector<TBitmapCanvas*>& CanvasList() {
  static std::vector<TBitmapCanvas*> list;
  return list;
}


// Sums the blocks of source pixels into the target's rows First to Last
// (not included). Sum holds the sums of one target row: wide enough for the
// largest block's.
template <typename Sum>
bool ShrinkRows(TBitmapRows& In, uint8_t* Out, int Width, int First, int Last, const std::vector<int>& Columns,
                const std::vector<int>& Rows) {
  std::vector<Sum> sums(size_t(Width) * 3);
  const int step = In.Step();
  for (int y = First; y < Last; ++y) {
    std::fill(sums.begin(), sums.end(), Sum(0));
    for (int sy = Rows[y]; sy < Rows[y + 1]; ++sy) {
      const uint8_t* row = In.Row(sy);
      if (!row) return false;
      Sum* sum = sums.data();
      for (int x = 0; x < Width; ++x, sum += 3) {
        uint32_t b = 0, g = 0, r = 0;  // one row of a block: at most 65535 pixels
        for (const uint8_t* p = row + size_t(Columns[x]) * step; p < row + size_t(Columns[x + 1]) * step; p += step) {
          b += p[0];
          g += p[1];
          r += p[2];
        }
        sum[0] += b;
        sum[1] += g;
        sum[2] += r;
      }
    }
    const Sum high = Sum(Rows[y + 1] - Rows[y]);
    uint8_t* out = Out + size_t(y) * size_t(Width) * 4;
    for (int x = 0; x < Width; ++x, out += 4) {
      const Sum n = high * Sum(Columns[x + 1] - Columns[x]);
      for (int c = 0; c < 3; ++c) out[c] = uint8_t((sums[size_t(x) * 3 + size_t(c)] + n / 2) / n);
      out[3] = 0;
    }
  }
  return true;
}

}  // namespace

// The pixels and palette that copies of a bitmap share; the last holder
// deletes them.
struct TBitmapShare {
  HBITMAP handle;
  HPALETTE palette;
  ~TBitmapShare() {
    if (handle) DeleteObject(handle);
    if (palette) DeleteObject(palette);
  }
};

// The canvas of a bitmap: a memory device context with the bitmap and its
// palette selected while it has one.
class TBitmapCanvas : public TCanvas {
  ORVO_CLASS(TBitmapCanvas, TCanvas)
  explicit TBitmapCanvas(TBitmap* Bitmap) : bitmap_(Bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  void FreeContext() {
    if (!dc_) return;
    HDC dc = dc_;
    SetHandle(nullptr);
    if (oldBitmap_) SelectObject(dc, oldBitmap_);
    if (oldPalette_) SelectPalette(dc, oldPalette_, TRUE);
    DeleteDC(dc);
    dc_ = nullptr;
    oldBitmap_ = nullptr;
    oldPalette_ = nullptr;
    std::lock_guard<std::mutex> guard(canvasListLock);
    std::erase(CanvasList(), this);
  }

  // The bitmap leaves the device context for a moment; the context keeps
  // its state (pen position, modes) for the bitmap that TakeBack selects.
  void LetGo() {
    if (dc_ && oldBitmap_) SelectObject(dc_, oldBitmap_);
  }
  void TakeBack() {
    if (!dc_) return;
    if (!bitmap_->handle_ || !SelectObject(dc_, bitmap_->handle_)) {
      FreeContext();
      return;
    }
    if (bitmap_->palette_) {
      HPALETTE previous = SelectPalette(dc_, bitmap_->palette_, TRUE);
      if (!oldPalette_) oldPalette_ = previous;
      RealizePalette(dc_);
    }
  }

  void Changing() override {
    bitmap_->Changing();
    TCanvas::Changing();
  }
  void Changed() override {
    TCanvas::Changed();
    bitmap_->Changed(bitmap_);
  }

 protected:
  void CreateHandle() override;

 public:
  // A bitmap can be selected into one device context at a time: the
  // canvases of the copies that share it (but Except) hand theirs back,
  // unless one is drawing.
  static void DeselectEverywhere(HBITMAP Handle, TBitmapCanvas* Except = nullptr);

 private:
  TBitmap* bitmap_;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HPALETTE oldPalette_ = nullptr;
};

void TBitmapCanvas::DeselectEverywhere(HBITMAP Handle, TBitmapCanvas* Except) {
  if (!Handle) return;
  std::vector<TBitmapCanvas*> canvases;
  {
    std::lock_guard<std::mutex> guard(canvasListLock);
    canvases = CanvasList();
  }
  for (TBitmapCanvas* canvas : canvases) {
    if (canvas == Except || canvas->bitmap_->handle_ != Handle || !canvas->TryLock()) continue;
    if (canvas->LockCount() == 1) canvas->FreeContext();
    canvas->Unlock();
  }
}

void TBitmapCanvas::CreateHandle() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) OutOfResources();
  if (HBITMAP handle = bitmap_->handle_) {
    DeselectEverywhere(handle, this);
    oldBitmap_ = SelectObject(dc, handle);
    if (!oldBitmap_) {
      DeleteDC(dc);
      throw EInvalidGraphicOperation("The bitmap is in use by another device context");
    }
  }
  if (bitmap_->palette_) {
    oldPalette_ = SelectPalette(dc, bitmap_->palette_, TRUE);
    RealizePalette(dc);
  }
  dc_ = dc;
  SetHandle(dc);
  std::lock_guard<std::mutex> guard(canvasListLock);
  CanvasList().push_back(this);
}

ORVO_CLASS_INFO(TBitmapCanvas)

void FreeMemoryContexts() {
  std::vector<TBitmapCanvas*> canvases;
  {
    std::lock_guard<std::mutex> guard(canvasListLock);
    canvases = CanvasList();
  }
  for (TBitmapCanvas* canvas : canvases) {
    if (!canvas->TryLock()) continue;
    if (canvas->LockCount() == 1) canvas->FreeContext();
    canvas->Unlock();
  }
}

// ---------------------------------------------------------------------------
// TBitmap.

ORVO_CLASS_INFO(TBitmap)

namespace {
std::atomic<uint64_t> lastStamp{0};
}  // namespace

TBitmap::TBitmap() : stamp_(++lastStamp) {}

void TBitmap::Restamp() { stamp_ = ++lastStamp; }

TBitmap::~TBitmap() {
  delete canvas_;
  canvas_ = nullptr;
  DropImage();
  FreeMask();
}

void TBitmap::DropImage() {
  if (share_) {
    share_.reset();
  } else {
    if (handle_) DeleteObject(handle_);
    if (palette_) DeleteObject(palette_);
  }
  handle_ = nullptr;
  palette_ = nullptr;
}

void TBitmap::Unshare(bool WithPixels) {
  if (!share_) return;
  if (share_.use_count() == 1) {
    share_->handle = nullptr;
    share_->palette = nullptr;
    share_.reset();
    return;
  }
  // Drawing may have begun on the canvas (a pen moved): its context stays.
  auto* canvas = static_cast<TBitmapCanvas*>(canvas_);
  if (canvas) canvas->LetGo();
  HBITMAP handle = nullptr;
  HPALETTE palette = nullptr;
  try {
    if (WithPixels && handle_) {
      TBitmapCanvas::DeselectEverywhere(handle_, canvas);
      handle = CopyHandle(handle_);
    }
    palette = CopyPalette(palette_);
  } catch (...) {
    if (handle) DeleteObject(handle);
    if (canvas) canvas->TakeBack();
    throw;
  }
  share_.reset();
  handle_ = handle;
  palette_ = palette;
  if (canvas) canvas->TakeBack();
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = new TBitmapCanvas(this);
  return canvas_;
}

void TBitmap::FreeContext() {
  if (canvas_) static_cast<TBitmapCanvas*>(canvas_)->FreeContext();
}

void TBitmap::FreeMask() {
  if (mask_) DeleteObject(mask_);
  mask_ = nullptr;
}

void TBitmap::Changing() {
  // Drawing is about to start: shared pixels are copied first.
  if (share_ && share_.use_count() > 1) Unshare(true);
  FreeMask();
  Restamp();
}

void TBitmap::Changed(TObject* Sender) {
  FreeMask();
  Restamp();
  TGraphic::Changed(Sender);
}

HBITMAP TBitmap::InternalHandle() { return handle_; }

HBITMAP TBitmap::Handle() {
  FreeContext();
  // The caller may draw on it.
  Unshare(true);
  FreeMask();
  Restamp();
  return handle_;
}

HBITMAP TBitmap::ReadHandle() {
  FreeContext();
  TBitmapCanvas::DeselectEverywhere(handle_);
  return handle_;
}

void TBitmap::NewImage(HBITMAP Handle) {
  FreeContext();
  if (handle_ != Handle) Unshare(false);
  if (handle_ && handle_ != Handle) DeleteObject(handle_);
  handle_ = Handle;
  topDown_ = -1;
  FreeMask();
  if (handle_) {
    Description d = Describe(handle_);
    width_ = d.width;
    height_ = d.height;
    pixelFormat_ = FormatOf(d);
    monochrome_ = d.bitCount == 1;
  }
}

void TBitmap::SetHandle(HBITMAP Value) {
  if (Value == handle_) return;
  NewImage(Value);
  if (!Value) width_ = height_ = 0;
  Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
  FreeContext();
  FreeMask();
  Unshare(true);
  HBITMAP handle = handle_;
  handle_ = nullptr;
  width_ = height_ = 0;
  return handle;
}

void TBitmap::FreeImage() {
  FreeContext();
  FreeMask();
  DropImage();
  width_ = height_ = 0;
}

TBitmapHandleType TBitmap::HandleType() const {
  if (!handle_) return pixelFormat_ == pfDevice ? bmDDB : bmDIB;
  return Describe(handle_).dib ? bmDIB : bmDDB;
}

bool TBitmap::Monochrome() const {
  if (!handle_) return monochrome_ || pixelFormat_ == pf1bit;
  return Describe(handle_).bitCount == 1;
}

TPixelFormat TBitmap::PixelFormat() const {
  if (!handle_) return pixelFormat_;
  return FormatOf(Describe(handle_));
}

void TBitmap::ConvertTo(TPixelFormat Format, bool Mono, TBitmapHandleType Type) {
  pixelFormat_ = Type == bmDDB ? pfDevice : Format;
  monochrome_ = Mono;
  if (!handle_) {
    Changed(this);
    return;
  }
  FreeContext();
  std::vector<uint32_t> pixels = ReadPixels(handle_, palette_, width_, height_);
  HBITMAP converted;
  HPALETTE newPalette = nullptr;
  if (Type == bmDDB) {
    converted = CreateImage(width_, height_, pfDevice, Mono, {});
    WriteDevicePixels(converted, Mono, pixels, width_, height_);
  } else {
    size_t used = 0;
    bmpcodec::Dib dib = DibFromPixels(pixels, width_, height_, Format, &used);
    converted = SectionFromDib(dib);
    if (dib.bitCount <= 8) {
      // The palette holds the colours the reduction chose.
      newPalette = MakePalette(std::vector<uint32_t>(dib.colors.begin(), dib.colors.begin() + std::ptrdiff_t(used)));
    }
  }
  NewImage(converted);
  if (newPalette) {
    if (palette_) DeleteObject(palette_);
    palette_ = newPalette;
  }
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  if (Value == PixelFormat()) return;
  ConvertTo(Value, Value == pf1bit, Value == pfDevice ? bmDDB : bmDIB);
}

void TBitmap::SetMonochrome(bool Value) {
  if (Value == Monochrome()) return;
  if (HandleType() == bmDIB && Value) ConvertTo(pf1bit, true, bmDIB);
  else ConvertTo(pfDevice, Value, bmDDB);
}

void TBitmap::SetHandleType(TBitmapHandleType Value) {
  if (Value == HandleType()) return;
  bool mono = Monochrome();
  if (Value == bmDDB) ConvertTo(pfDevice, mono, bmDDB);
  else ConvertTo(mono ? pf1bit : DeviceDibFormat(), mono, bmDIB);
}

void TBitmap::Resize(int NewWidth, int NewHeight, bool Paint) {
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  if (NewWidth == width_ && NewHeight == height_) return;
  FreeContext();
  FreeMask();
  TBitmapCanvas::DeselectEverywhere(handle_);
  if (NewWidth == 0 || NewHeight == 0) {
    Unshare(false);
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
    width_ = NewWidth;
    height_ = NewHeight;
    Changed(this);
    return;
  }
  Description old = Describe(handle_);
  if (handle_) old.topDown = TopDown(handle_, old);
  const bool sameLayout = handle_ && old.dib && FormatOf(old) != pfCustom;  // rows copy as they are
  TPixelFormat format = handle_ ? FormatOf(old) : pixelFormat_;
  bool mono = handle_ ? old.bitCount == 1 : (monochrome_ || pixelFormat_ == pf1bit);
  if (format == pfCustom) format = pf32bit;
  std::vector<uint32_t> colors;
  if (handle_ && old.dib && old.bitCount <= 8) colors = DibColors(handle_, old.bitCount);
  else if (format == pf1bit || format == pf4bit || format == pf8bit) colors = PaletteColors(palette_);
  HBITMAP resized = CreateImage(NewWidth, NewHeight, format, mono, colors);
  if (Paint || handle_) {
    // New pixels take the canvas's brush colour.
    MemoryDC to(resized);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(canvas_ ? canvas_->Brush()->Color() : clWhite));
    RECT all{0, 0, NewWidth, NewHeight};
    ::FillRect(to.dc, &all, brush);
    DeleteObject(brush);
    if (handle_ && !sameLayout) {
      MemoryDC from(handle_);
      BitBlt(to.dc, 0, 0, std::min(width_, NewWidth), std::min(height_, NewHeight), from.dc, 0, 0, SRCCOPY);
    }
  }
  if (sameLayout) {
    // Same format: copy the rows themselves, so palette indexes stay exact.
    GdiFlush();
    Description now = Describe(resized);
    const size_t oldStride = bmpcodec::StrideOf(old.width, old.bitCount);
    const size_t newStride = bmpcodec::StrideOf(now.width, now.bitCount);
    const int rows = std::min(old.height, NewHeight);
    const size_t bitsToCopy = size_t(std::min(old.width, NewWidth)) * size_t(old.bitCount);
    for (int y = 0; y < rows; ++y) {
      const uint8_t* src =
          static_cast<uint8_t*>(old.bits) + size_t(old.topDown ? y : old.height - 1 - y) * oldStride;
      uint8_t* dst = static_cast<uint8_t*>(now.bits) + size_t(now.height - 1 - y) * newStride;
      std::memcpy(dst, src, bitsToCopy / 8);
      if (size_t rest = bitsToCopy % 8) {
        uint8_t keep = uint8_t(0xFF >> rest);
        dst[bitsToCopy / 8] = uint8_t((dst[bitsToCopy / 8] & keep) | (src[bitsToCopy / 8] & ~keep));
      }
    }
  }
  NewImage(resized);
  Changed(this);
}

void TBitmap::SetWidth(int Value) { Resize(Value, height_); }
void TBitmap::SetHeight(int Value) { Resize(width_, Value); }
void TBitmap::SetSize(int AWidth, int AHeight) { Resize(AWidth, AHeight); }
void TBitmap::SetSizeToWrite(int AWidth, int AHeight) { Resize(AWidth, AHeight, false); }

void TBitmap::SetPalette(HPALETTE Value) {
  if (Value == palette_) return;
  FreeContext();
  Unshare(true);
  if (palette_) DeleteObject(palette_);
  palette_ = Value;
  if (handle_ && Value) {
    Description d = Describe(handle_);
    if (d.dib && d.bitCount <= 8) {
      std::vector<uint32_t> colors = PaletteColors(Value);
      colors.resize(std::min(colors.size(), size_t(1) << d.bitCount));
      if (!colors.empty()) {
        MemoryDC dc(handle_);
        SetDIBColorTable(dc.dc, 0, UINT(colors.size()), reinterpret_cast<const RGBQUAD*>(colors.data()));
      }
    }
  }
  SetPaletteModified(true);
  Changed(this);
}

HPALETTE TBitmap::ReleasePalette() {
  FreeContext();
  Unshare(true);
  HPALETTE palette = palette_;
  palette_ = nullptr;
  return palette;
}

void* TBitmap::ScanLine(int Row) {
  if (!handle_ || Row < 0 || Row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
  if (HandleType() == bmDDB) SetHandleType(bmDIB);
  Changing();
  GdiFlush();
  Description d = Describe(handle_);
  if (topDown_ < 0) topDown_ = TopDown(handle_, d) ? 1 : 0;
  size_t stride = bmpcodec::StrideOf(d.width, d.bitCount);
  size_t row = size_t(topDown_ ? Row : d.height - 1 - Row);
  return static_cast<uint8_t*>(d.bits) + row * stride;
}

TColor TBitmap::TransparentColor() {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (!handle_) return clDefault;
  return Canvas()->Pixels(0, height_ - 1) & 0xFFFFFF;
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == transparentColor_) return;
  transparentMode_ = Value == clDefault ? tmAuto : tmFixed;
  transparentColor_ = Value;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == transparentMode_) return;
  if (Value == tmAuto) SetTransparentColor(clDefault);
  else SetTransparentColor(TransparentColor());
}

namespace {
// A monochrome mask of a bitmap's canvas: 1 where the pixel is Color.
HBITMAP MakeMask(TCanvas* Canvas, HDC Source, int Width, int Height, TColor Color) {
  HBITMAP mask = CreateBitmap(Width, Height, 1, 1, nullptr);
  if (!mask) OutOfResources();
  MemoryDC to(mask);
  COLORREF old = SetBkColor(Source, ColorToRGB(Color));
  BitBlt(to.dc, 0, 0, Width, Height, Source, 0, 0, SRCCOPY);
  SetBkColor(Source, old);
  (void)Canvas;
  return mask;
}
}  // namespace

HBITMAP TBitmap::MaskHandle() {
  if (!mask_ && handle_) {
    TColor color = TransparentColor();
    TCanvas* canvas = Canvas();
    canvas->RequiredState({csHandleValid});
    mask_ = MakeMask(canvas, canvas->handle_, width_, height_, color);
  }
  return mask_;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
  HBITMAP mask = MaskHandle();
  mask_ = nullptr;
  return mask;
}

void TBitmap::Mask(TColor TransparentColor) {
  if (!handle_) return;
  TCanvas* canvas = Canvas();
  canvas->RequiredState({csHandleValid});
  HBITMAP mask = MakeMask(canvas, canvas->handle_, width_, height_, TransparentColor);
  NewImage(mask);
  Changed(this);
}

void TBitmap::Draw(TCanvas* Canvas, const TRect& Rect) {
  if (!handle_ || !Canvas) return;
  TCanvas* own = this->Canvas();
  own->RequiredState({csHandleValid});
  HDC src = own->handle_;
  Canvas->Changing();
  Canvas->RequiredState({csHandleValid});
  HDC dst = Canvas->handle_;
  HPALETTE oldPalette = nullptr;
  if (palette_) {
    oldPalette = SelectPalette(dst, palette_, TRUE);
    RealizePalette(dst);
  }
  // Monochrome bitmaps keep the stretch mode the caller chose.
  if (!Monochrome()) SetStretchBltMode(dst, COLORONCOLOR);
  const int w = RectWidth(Rect), h = RectHeight(Rect);
  if (Transparent()) {
    // Keep the destination where the mask is 1, then add the picture with
    // its transparent pixels turned black.
    HBITMAP mask = MaskHandle();
    MemoryDC maskDC(mask);
    HBITMAP image = CreateImage(width_, height_, pfDevice, false, {});
    {
      MemoryDC imageDC(image);
      BitBlt(imageDC.dc, 0, 0, width_, height_, src, 0, 0, SRCCOPY);
      SetBkColor(imageDC.dc, RGB(255, 255, 255));
      SetTextColor(imageDC.dc, RGB(0, 0, 0));
      BitBlt(imageDC.dc, 0, 0, width_, height_, maskDC.dc, 0, 0, 0x00220326);  // D & ~S
      COLORREF oldBk = SetBkColor(dst, RGB(255, 255, 255));
      COLORREF oldText = SetTextColor(dst, RGB(0, 0, 0));
      StretchBlt(dst, Rect.left, Rect.top, w, h, maskDC.dc, 0, 0, width_, height_, SRCAND);
      StretchBlt(dst, Rect.left, Rect.top, w, h, imageDC.dc, 0, 0, width_, height_, SRCPAINT);
      SetBkColor(dst, oldBk);
      SetTextColor(dst, oldText);
    }
    DeleteObject(image);
  } else if (!StretchOnScreen(dst, Rect, src, width_, height_, Canvas->CopyMode())) {
    StretchBlt(dst, Rect.left, Rect.top, w, h, src, 0, 0, width_, height_, Canvas->CopyMode());
  }
  if (oldPalette) SelectPalette(dst, oldPalette, TRUE);
  Canvas->Changed();
}

void TBitmap::Assign(TPersistent* Source) {
  if (!Source) {
    FreeImage();
    Changed(this);
    return;
  }
  auto* source = dynamic_cast<TBitmap*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  if (source == this) return;
  source->FreeContext();
  // The pixels and palette are shared until either bitmap changes them.
  std::shared_ptr<TBitmapShare> share;
  HPALETTE palette = nullptr;
  if (source->handle_) {
    if (!source->share_) source->share_ = std::make_shared<TBitmapShare>(source->handle_, source->palette_);
    share = source->share_;
  } else {
    palette = CopyPalette(source->palette_);
  }
  FreeImage();
  pixelFormat_ = source->pixelFormat_;
  monochrome_ = source->monochrome_;
  width_ = source->width_;
  height_ = source->height_;
  if (share) {
    share_ = std::move(share);
    handle_ = share_->handle;
    palette_ = share_->palette;
  } else {
    palette_ = palette;
  }
  transparentColor_ = source->transparentColor_;
  transparentMode_ = source->transparentMode_;
  if (Transparent() != source->Transparent()) TGraphic::SetTransparent(source->Transparent());
  Changed(this);
}

namespace {

// Streams move at most this much in one call.
constexpr size_t kStreamChunk = size_t(1) << 24;

// Reads a file whose pixels stand as a DIB section keeps them straight into
// a new section; null (the stream where it was) for any other.
HBITMAP ReadPlainBmp(TStream* Stream, int64_t Start, int64_t Available, bmpcodec::Dib& Layout) {
  std::vector<uint8_t> head(size_t(std::min<int64_t>(Available, 64 * 1024)));
  head.resize(size_t(Stream->Read(head.data(), int(head.size()))));
  size_t bitsAt = 0, consumed = 0;
  if (!bmpcodec::PlainLayout(head.data(), head.size(), uint64_t(Available), Layout, bitsAt, consumed)) {
    Stream->SetPosition(Start);
    return nullptr;
  }
  HBITMAP handle = CreateImage(Layout.width, Layout.height, FormatOfDib(Layout), false, Layout.colors,
                               Layout.xPelsPerMeter, Layout.yPelsPerMeter);
  Description d = Describe(handle);
  auto* bits = static_cast<uint8_t*>(d.bits);
  const size_t size = Layout.Stride() * size_t(Layout.height);
  try {
    Stream->SetPosition(Start + int64_t(bitsAt));
    for (size_t done = 0; done < size; done += kStreamChunk)
      Stream->ReadBuffer(bits + done, int(std::min(kStreamChunk, size - done)));
  } catch (...) {
    DeleteObject(handle);
    throw;
  }
  Stream->SetPosition(Start + int64_t(consumed));
  return handle;
}

}  // namespace

void TBitmap::LoadFromStream(TStream* Stream) {
  int64_t start = Stream->Position();
  int64_t available = Stream->Size() - start;
  if (available <= 0) throw EInvalidGraphic("Bitmap image is not valid: the data is empty");
  if (uint64_t(available) > bmpcodec::kMaxImageBytes + (1 << 20)) available = int64_t(bmpcodec::kMaxImageBytes + (1 << 20));
  // Most files hold their pixels as a DIB section does: no copy on the way.
  bmpcodec::Dib layout;
  if (HBITMAP handle = ReadPlainBmp(Stream, start, available, layout)) {
    HPALETTE palette = nullptr;
    try {
      if (layout.bitCount <= 8) palette = MakePalette(layout.colors);
    } catch (...) {
      DeleteObject(handle);
      throw;
    }
    FreeImage();
    NewImage(handle);
    palette_ = palette;
    Changed(this);
    return;
  }
  std::vector<uint8_t> data(static_cast<size_t>(available));
  data.resize(size_t(Stream->Read(data.data(), int(data.size()))));
  bmpcodec::Dib dib;
  std::string error;
  size_t consumed = 0;
  if (!bmpcodec::DecodeFile(data.data(), data.size(), dib, error, &consumed))
    throw EInvalidGraphic("Bitmap image is not valid: " + error);
  Stream->SetPosition(start + int64_t(consumed));
  HBITMAP handle = SectionFromDib(dib);
  HPALETTE palette = dib.bitCount <= 8 ? MakePalette(dib.colors) : nullptr;
  FreeImage();
  NewImage(handle);
  palette_ = palette;
  Changed(this);
}

void TBitmap::SaveToStream(TStream* Stream) {
  if (!handle_) return;
  FreeContext();
  TBitmapCanvas::DeselectEverywhere(handle_);
  Description d = Describe(handle_);
  if (d.dib && FormatOf(d) != pfCustom) {
    d.topDown = TopDown(handle_, d);
    // A DIB section's rows are the file's: they go out from where they are.
    bmpcodec::Dib layout;
    layout.width = d.width;
    layout.height = d.height;
    layout.bitCount = d.bitCount;
    layout.rgb565 = FormatOf(d) == pf16bit;
    layout.xPelsPerMeter = d.xPelsPerMeter;
    layout.yPelsPerMeter = d.yPelsPerMeter;
    if (d.bitCount <= 8) layout.colors = DibColors(handle_, d.bitCount);
    const std::vector<uint8_t> header = bmpcodec::EncodeHeader(layout);
    Stream->WriteBuffer(header.data(), int(header.size()));
    GdiFlush();
    const size_t stride = layout.Stride();
    const auto* bits = static_cast<const uint8_t*>(d.bits);
    if (!d.topDown && d.bitCount != 32) {
      const size_t size = stride * size_t(d.height);
      for (size_t done = 0; done < size; done += kStreamChunk)
        Stream->WriteBuffer(bits + done, int(std::min(kStreamChunk, size - done)));
      return;
    }
    // Bottom row first, and no fourth byte in 32-bit pixels (readers take
    // it for alpha): through a buffer of whole rows.
    const int rowsPerChunk = int(std::max<size_t>(1, kStreamChunk / stride));
    std::vector<uint8_t> chunk;
    for (int y = 0; y < d.height; y += rowsPerChunk) {
      const int rows = std::min(rowsPerChunk, d.height - y);
      chunk.resize(size_t(rows) * stride);
      for (int r = 0; r < rows; ++r) {
        const int row = d.topDown ? d.height - 1 - (y + r) : y + r;
        std::memcpy(chunk.data() + size_t(r) * stride, bits + size_t(row) * stride, stride);
      }
      if (d.bitCount == 32)
        for (size_t i = 3; i < chunk.size(); i += 4) chunk[i] = 0;
      Stream->WriteBuffer(chunk.data(), int(chunk.size()));
    }
    return;
  }
  // Any other bitmap: its rows as GetDIBits gives them (24 bits, 1 for a
  // monochrome device bitmap), a band at a time.
  bmpcodec::Dib layout;
  layout.width = d.width;
  layout.height = d.height;
  layout.bitCount = (!d.dib && d.bitCount == 1) ? 1 : 24;
  layout.xPelsPerMeter = d.xPelsPerMeter;
  layout.yPelsPerMeter = d.yPelsPerMeter;
  const size_t stride = layout.Stride();
  DibHeader h;
  h.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), d.width, d.height, 1, WORD(layout.bitCount), BI_RGB, 0, 0, 0, 0, 0};
  ScreenDC screen;
  struct Background {  // the palette, as a background palette like ReadPixels
    HDC dc;
    HPALETTE old;
    ~Background() {
      if (old) SelectPalette(dc, old, TRUE);
    }
  } selected{screen.dc, palette_ ? SelectPalette(screen.dc, palette_, TRUE) : nullptr};
  if (selected.old) RealizePalette(screen.dc);
  const int rowsPerChunk = int(std::max<size_t>(1, kStreamChunk / stride));
  std::vector<uint8_t> chunk;
  for (int y = 0; y < d.height; y += rowsPerChunk) {
    const int rows = std::min(rowsPerChunk, d.height - y);
    chunk.resize(size_t(rows) * stride);
    if (GetDIBits(screen.dc, handle_, UINT(y), UINT(rows), chunk.data(), h.Info(), DIB_RGB_COLORS) != rows)
      OutOfResources();
    if (y == 0) {
      // The first band brings the colour table of a monochrome bitmap.
      if (layout.bitCount == 1) layout.colors = {h.colors[0] & 0xFFFFFF, h.colors[1] & 0xFFFFFF};
      const std::vector<uint8_t> header = bmpcodec::EncodeHeader(layout);
      Stream->WriteBuffer(header.data(), int(header.size()));
    }
    Stream->WriteBuffer(chunk.data(), int(chunk.size()));
  }
}

void TBitmap::LoadFromResource(HINSTANCE Instance, const char* ResName, const std::string& Label) {
  HRSRC resource = FindResourceA(Instance, ResName, MAKEINTRESOURCEA(2));  // RT_BITMAP
  HGLOBAL loaded = resource ? LoadResource(Instance, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw EInvalidGraphic("Resource " + Label + " not found");
  bmpcodec::Dib dib;
  std::string error;
  if (!bmpcodec::DecodePackedDib(static_cast<const uint8_t*>(data), SizeofResource(Instance, resource), dib, error))
    throw EInvalidGraphic("Bitmap image is not valid: " + error);
  HBITMAP handle = SectionFromDib(dib);
  HPALETTE palette = dib.bitCount <= 8 ? MakePalette(dib.colors) : nullptr;
  FreeImage();
  NewImage(handle);
  palette_ = palette;
  Changed(this);
}

void TBitmap::LoadFromResourceName(HINSTANCE Instance, const std::string& ResName) {
  LoadFromResource(Instance, ResName.c_str(), ResName);
}

void TBitmap::LoadFromResourceID(HINSTANCE Instance, int ResID) {
  LoadFromResource(Instance, MAKEINTRESOURCEA(ResID), IntToStr(ResID));
}

void TBitmap::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = CF_BITMAP;
  Data = nullptr;
  Palette = nullptr;
  if (!handle_) return;
  FreeContext();
  TBitmapCanvas::DeselectEverywhere(handle_);
  // The clipboard gets a device bitmap of its own.
  HBITMAP copy = CreateImage(width_, height_, pfDevice, Monochrome(), {});
  {
    MemoryDC from(handle_), to(copy);
    PaletteScope fromPalette(from.dc, palette_), toPalette(to.dc, palette_);
    BitBlt(to.dc, 0, 0, width_, height_, from.dc, 0, 0, SRCCOPY);
  }
  Data = copy;
  Palette = CopyPalette(palette_);
}

void TBitmap::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  if (Format != CF_BITMAP || !Data) throw EInvalidGraphic("Unsupported clipboard format");
  Description d = Describe(HBITMAP(Data));
  if (d.width <= 0 || d.height <= 0) throw EInvalidGraphic("Bitmap image is not valid");
  HBITMAP copy = CreateImage(d.width, d.height, pfDevice, d.bitCount == 1, {});
  {
    MemoryDC from{HBITMAP(Data)}, to{copy};
    PaletteScope fromPalette(from.dc, Palette), toPalette(to.dc, Palette);
    BitBlt(to.dc, 0, 0, d.width, d.height, from.dc, 0, 0, SRCCOPY);
  }
  HPALETTE palette = CopyPalette(Palette);
  FreeImage();
  NewImage(copy);
  palette_ = palette;
  Changed(this);
}

TRowPrefault::TRowPrefault(uint8_t* Top, ptrdiff_t Step, size_t RowBytes, int Rows)
    : top_(Top), step_(Step), rowBytes_(RowBytes), rows_(std::max(Rows, 0)) {
  if (std::thread::hardware_concurrency() < 2) {
    claimed_ = done_ = rows_;  // no core to spare: the writer faults them in itself
    return;
  }
  try {
    helper_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    claimed_ = done_ = rows_;
  }
}

TRowPrefault::~TRowPrefault() {
  claimed_.store(rows_);
  if (helper_.joinable()) helper_.join();
}

void TRowPrefault::Run() {
  const uintptr_t page = 4096;
  for (;;) {
    int y = claimed_.load(std::memory_order_relaxed);
    do {
      if (y >= rows_) return;
    } while (!claimed_.compare_exchange_weak(y, y + 1, std::memory_order_relaxed));
    // One byte in each page of the row, within the row: the writer may be
    // filling the row before it, which can share the first page.
    uint8_t* row = top_ + step_ * y;
    const uintptr_t end = reinterpret_cast<uintptr_t>(row) + rowBytes_;
    for (uintptr_t at = reinterpret_cast<uintptr_t>(row); at < end; at = (at | (page - 1)) + 1)
      *reinterpret_cast<volatile uint8_t*>(at) = 0;
    done_.store(y + 1, std::memory_order_release);
  }
}

void TRowPrefault::CatchUp(int Y) {
  // Row Y not claimed yet (the helper is starting, or behind): the writer
  // takes it, and the helper goes on after it.
  int claimed = claimed_.load(std::memory_order_relaxed);
  while (claimed <= Y)
    if (claimed_.compare_exchange_weak(claimed, Y + 1, std::memory_order_relaxed)) return;
  // The helper's: it is in it now.
  while (done_.load(std::memory_order_acquire) <= Y) std::this_thread::yield();
}

TBitmapRows::TBitmapRows(HBITMAP Source, HPALETTE Palette) : source_(Source), palette_(Palette) {
  const Description d = Describe(Source);
  width_ = d.width;
  height_ = d.height;
  if (d.dib && d.bits && d.compression == BI_RGB && (d.bitCount == 24 || d.bitCount == 32)) {
    GdiFlush();
    topDown_ = TopDown(Source, d);
    bits_ = static_cast<const uint8_t*>(d.bits);
    stride_ = bmpcodec::StrideOf(d.width, d.bitCount);
    step_ = d.bitCount / 8;
  } else if (d.dib && d.bits && d.compression == BI_RGB && (d.bitCount == 1 || d.bitCount == 4 || d.bitCount == 8)) {
    // Widened here through the section's own colour table, a row at a time:
    // the system's conversion of a band takes several times as long.
    GdiFlush();
    topDown_ = TopDown(Source, d);
    indexed_ = static_cast<const uint8_t*>(d.bits);
    indexStride_ = bmpcodec::StrideOf(d.width, d.bitCount);
    indexBits_ = d.bitCount;
    colors_ = DibColors(Source, d.bitCount);
    stride_ = size_t(d.width) * 4;
    step_ = 4;
    band_.resize(stride_);
  } else {
    stride_ = size_t(d.width) * 4;
    step_ = 4;
    band_.resize(stride_ * kBand);
  }
}

const uint8_t* TBitmapRows::Row(int Y) {
  if (Y < 0 || Y >= height_) return nullptr;
  if (bits_) return bits_ + size_t(topDown_ ? Y : height_ - 1 - Y) * stride_;
  if (indexed_) {
    if (count_ == 1 && first_ == Y) return band_.data();
    const uint8_t* in = indexed_ + size_t(topDown_ ? Y : height_ - 1 - Y) * indexStride_;
    auto* out = reinterpret_cast<uint32_t*>(band_.data());
    const uint32_t* colors = colors_.data();
    if (indexBits_ == 8) {
      for (int x = 0; x < width_; ++x) out[x] = colors[in[x]];
    } else {
      // Pixels from the high bits of each byte down.
      const int perByte = 8 / indexBits_, mask = (1 << indexBits_) - 1;
      for (int x = 0; x < width_; ++x) {
        const int shift = 8 - indexBits_ * (x % perByte + 1);
        out[x] = colors[(in[x / perByte] >> shift) & mask];
      }
    }
    first_ = Y;
    count_ = 1;
    return band_.data();
  }
  if (Y < first_ || Y >= first_ + count_) {
    // Bottom-up rows: the band [Y, Y + n) starts at scan line height - Y - n.
    const int n = std::min(kBand, height_ - Y);
    DibHeader h;
    h.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width_, height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    ScreenDC screen;
    HPALETTE old = palette_ ? SelectPalette(screen.dc, palette_, TRUE) : nullptr;
    if (old) RealizePalette(screen.dc);
    const int read = GetDIBits(screen.dc, source_, UINT(height_ - Y - n), UINT(n), band_.data(), h.Info(), DIB_RGB_COLORS);
    if (old) SelectPalette(screen.dc, old, TRUE);
    if (read != n) return nullptr;
    first_ = Y;
    count_ = n;
  }
  return band_.data() + size_t(count_ - 1 - (Y - first_)) * stride_;
}

HBITMAP ShrinkBitmap(HBITMAP Source, int Width, int Height) {
  TBitmapRows in(Source);
  const int w = in.Width(), h = in.Height();
  if (Width <= 0 || Height <= 0 || Width > w || Height > h) return nullptr;
  // Target pixel x takes the source columns whose centres fall in it, from
  // the first at or past x * w / Width - 1/2: none empty, as the target is
  // no wider than the source.
  auto first = [](int X, int Source, int Target) {
    const int64_t n = int64_t(2) * X * Source - Target, d = int64_t(2) * Target;
    return int(n >= 0 ? (n + d - 1) / d : -(-n / d));
  };
  std::vector<int> columns(size_t(Width) + 1), rows(size_t(Height) + 1);
  for (int x = 0; x <= Width; ++x) columns[size_t(x)] = first(x, w, Width);
  for (int y = 0; y <= Height; ++y) rows[size_t(y)] = first(y, h, Height);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), Width, -Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!made) return nullptr;
  if (!bits) {
    DeleteObject(made);
    return nullptr;
  }
  // A block's sum fits 32 bits while it holds at most 2^32 / 255 pixels.
  const int64_t block = int64_t((w + Width - 1) / Width + 1) * ((h + Height - 1) / Height + 1);
  auto* out = static_cast<uint8_t*>(bits);
  auto shrink = [&](TBitmapRows& Reader, int First, int Last) {
    try {
      return block <= int64_t(0xFFFFFFFFu / 255u) ? ShrinkRows<uint32_t>(Reader, out, Width, First, Last, columns, rows)
                                                  : ShrinkRows<uint64_t>(Reader, out, Width, First, Last, columns, rows);
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  // A large picture (shrunk at every edit it is shown fitted) is read by a
  // few threads, each making a band of the target's rows with a reader of
  // its own. Only where the rows are read where they lie: the readers then
  // share nothing but the section's memory, which none of them changes.
  int parts = 1;
  if (in.Direct() && int64_t(w) * h >= (int64_t(1) << 22))
    parts = std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(4, Height));
  // Made here, one after another: a reader's set-up looks at the section.
  std::vector<std::unique_ptr<TBitmapRows>> readers;
  for (int i = 1; i < parts; ++i) readers.push_back(std::make_unique<TBitmapRows>(Source));
  std::vector<char> ok(size_t(parts), 0);
  std::vector<std::thread> threads;
  threads.reserve(size_t(parts));
  for (int i = 1; i < parts; ++i) {
    const int first = int(int64_t(Height) * i / parts), last = int(int64_t(Height) * (i + 1) / parts);
    TBitmapRows& reader = *readers[size_t(i - 1)];
    try {
      threads.emplace_back([&, i, first, last] { ok[size_t(i)] = shrink(reader, first, last); });
    } catch (const std::system_error&) {
      ok[size_t(i)] = shrink(reader, first, last);  // no thread to be had: done here
    }
  }
  ok[0] = shrink(in, 0, int(int64_t(Height) / parts));
  for (std::thread& t : threads) t.join();
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) {
    DeleteObject(made);
    return nullptr;
  }
  return made;
}
