// Decoding: the bitmap description and empty bitmap of an image, colour
// tables and palettes, and the image data into a bitmap, a packed DIB or,
// for the postage stamp, a small bitmap.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/tga_window.h"
#include "tga_codec.h"

namespace orvo::targa {

namespace {

bool EnsureColorMap(HGLOBAL handle, TGAOriginalFile& f) {
  return f.colorMapType != 1 || f.colorMap || GetTGAClrMap(handle);
}

// The colour map's entries from element 0, as the file stores them (the
// exports hand these out; a decode indexes them by colour).
std::vector<Quad> StoredMap(TGAOriginalFile& f) {
  std::vector<Quad> out;
  std::vector<uint8_t> map;
  const int size = f.mapEntrySize;
  if (!LoadColorMap(f, map) || (size != 15 && size != 16 && size != 24 && size != 32)) return out;
  const size_t entry = MapEntryBytes(size);
  for (size_t i = 0; i < f.mapLength && (i + 1) * entry <= map.size(); ++i)
    out.push_back(MapEntryToQuad(map.data() + i * entry, size));
  return out;
}

// The header of the image, or of its stamp (stored uncompressed).
Header ImageHeader(TGAOriginalFile& f, bool stamp) {
  Header h = HeaderOf(f);
  if (stamp && f.ext) {
    Locked<TGAExtDevArea> e(f.ext);
    h.width = e->stampWidth;
    h.height = e->stampHeight;
    h.imageType &= ~8;
  }
  return h;
}

// The scan-line table of a version 2 file as offsets into its image data;
// empty when there is none.
bool ReadScanLines(TGAOriginalFile& f, TGACodecState& c, std::vector<uint32_t>& lines) {
  lines.clear();
  if (f.version != 2 || !f.ext) return true;
  Locked<TGAExtDevArea> e(f.ext);
  if (!e) return SetError(2), false;
  if (!e->scanLineFlag || !c.scanLineOffset) return true;
  // A table that cannot be used (cut short, or naming a place outside the
  // image data) is ignored: the lines are read in sequence.
  const uint64_t bytes = uint64_t(f.height) * 4;
  if (c.scanLineOffset + bytes > c.fileSize) return true;
  lines.resize(f.height);
  if (!ReadAt(c.file, c.scanLineOffset, lines.data(), DWORD(bytes))) return SetError(39), false;
  // The image data ends where the file's other parts begin: an entry in
  // one of them (or in the footer) would read its bytes as pixels.
  const uint64_t footer = c.fileSize >= kFooterSize ? c.fileSize - kFooterSize : 0;
  const uint64_t end = ImageDataEnd(c.imageDataOffset, c.fileSize,
                                    {c.extOffset, c.devOffset, c.scanLineOffset, c.stampOffset,
                                     c.colorCorrectionOffset, footer});
  if (CheckScanLines(lines, c.imageDataOffset, end) != kOk) lines.clear();
  return true;
}

// The window over the image data, reading the file through its handle, and
// the scan-line table (empty without one).
bool OpenImageData(TGAOriginalFile& f, TGACodecState& c, const Header& h, std::unique_ptr<FileWindow>& window) {
  if (!c.file) return SetError(39), false;
  if (c.imageDataOffset > c.fileSize) return SetError(19), false;
  std::vector<uint32_t> lines;
  if (!ReadScanLines(f, c, lines)) return false;
  HANDLE file = c.file;
  const ReadAtFn read = [file](uint64_t offset, uint8_t* out, size_t bytes) {
    return ReadAt(file, offset, out, DWORD(bytes));
  };
  window = std::make_unique<FileWindow>(read, c.imageDataOffset, c.fileSize - c.imageDataOffset, h, std::move(lines));
  if (!window->Allocate()) return SetError(30), false;
  return true;
}

}  // namespace

bool PrepareDecode(HGLOBAL handle, bool stamp, Header& h, DibPlan& plan) {
  Locked<TGAOriginalFile> f(handle);
  if (!f) return SetError(2), false;
  Locked<TGACodecState> c(f->codec);
  if (!c) return SetError(2), false;
  if (stamp && (f->version != 2 || !f->ext)) return SetError(21), false;
  h = ImageHeader(*f, stamp);
  if ((h.imageType & ~8) < 1 || (h.imageType & ~8) > 3) return SetError(24), false;
  if (!EnsureColorMap(handle, *f)) return false;
  if (const int code = PlanFor(*f, h, plan)) return SetError(code), false;
  if (!stamp) {
    const uint64_t available = c->fileSize > c->imageDataOffset ? c->fileSize - c->imageDataOffset : 0;
    if (const int code = CheckImageSize(h, plan.bitCount, available)) return SetError(code), false;
  } else if (h.width == 0 || h.height == 0) {
    return SetError(29), false;
  }
  if (!c->description) c->description = AllocTGAGlobal(sizeof(Description));
  Locked<Description> d(c->description);
  if (!d) return SetError(c->description ? 2 : 1), false;
  FillDescription(*d, h.width, h.height, plan.bitCount, plan.table);
  if (c->palette) DeleteObject(c->palette);
  c->palette = plan.bitCount == 24 ? Palette332() : PaletteFromTable(plan.table);
  return c->palette != nullptr;
}

HGLOBAL DecodeTGAImageIntoDIB(HGLOBAL handle, TGALineProc lineProc) {
  SetError(0);
  Header h;
  DibPlan plan;
  if (!PrepareDecode(handle, false, h, plan)) return nullptr;
  Locked<TGAOriginalFile> f(handle);
  Locked<TGACodecState> c(f->codec);
  std::unique_ptr<FileWindow> window;
  if (!OpenImageData(*f, *c, h, window)) return nullptr;
  const size_t colors = plan.table.size();
  const size_t stride = DibStride(plan.bitCount, h.width);
  const size_t headerBytes = sizeof(BITMAPINFOHEADER) + 4 * colors;
  HGLOBAL dib = AllocTGAGlobal(headerBytes + stride * h.height);
  if (!dib) return nullptr;
  int code = kOk;
  {
    Locked<uint8_t> p(dib);
    if (!p) {
      code = 2;
    } else {
      Description d;
      FillDescription(d, h.width, h.height, plan.bitCount, plan.table);
      d.header.biSizeImage = DWORD(stride * h.height);
      std::memcpy(p.get(), &d, headerBytes);
      uint8_t* bits = p.get() + headerBytes;
      LineDecoder decoder(h, plan);
      for (int line = 0; line < h.height; ++line) {
        const int row = decoder.RowOf(line);
        c->currentLine = line + 1;
        if ((code = window->Line(decoder, line, bits + size_t(row) * stride))) break;
        // The caller may stop early: the rows not decoded stay zero.
        if (lineProc && !lineProc(bits + size_t(row) * stride, DWORD(row), p.get())) break;
      }
    }
  }
  if (code) {
    // Truncated or corrupt data is a failure, never a picture drawn in part.
    SetError(code);
    GlobalFree(dib);
    return nullptr;
  }
  return dib;
}

}  // namespace orvo::targa

using namespace orvo::targa;

extern "C" {

HBITMAP WINAPI GetTGADimensions(HGLOBAL handle, BOOL useStamp) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    SetError(0);
    Header h;
    DibPlan plan;
    if (!PrepareDecode(handle, useStamp != 0, h, plan)) return nullptr;
    Locked<TGAOriginalFile> f(handle);
    Locked<TGACodecState> c(f->codec);
    Locked<Description> d(c->description);
    ScreenDC dc;
    if (!dc.get()) return SetError(34), nullptr;
    HPALETTE old = SelectPalette(dc.get(), c->palette, FALSE);
    RealizePalette(dc.get());
    HBITMAP bitmap = CreateDIBitmap(dc.get(), &d->header, 0, nullptr, nullptr, DIB_RGB_COLORS);
    if (old) SelectPalette(dc.get(), old, FALSE);
    if (!bitmap) return SetError(38), nullptr;
    c->bitmap = bitmap;
    return bitmap;
  });
}

BOOL WINAPI CopyTGAClrMapIntoRGBQuad(HGLOBAL handle, RGBQUAD* quads, int count) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    if (!f) return SetError(2), FALSE;
    const int base = f->imageType & 7;
    if (base == 3 && f->colorMapType != 1) {
      // Grey levels run from black to white.
      const int levels = f->depth == 16 ? 8 : std::clamp<int>(f->depth, 1, 8);
      const int top = (1 << levels) - 1;
      for (int i = 0; quads && i < std::min(count, top + 1); ++i) {
        const BYTE v = BYTE(i * 255 / top);
        quads[i] = RGBQUAD{v, v, v, 0};
      }
      return TRUE;
    }
    if (!(f->colorMapType & 1) || !(base & 1)) return SetError(25), FALSE;
    if (!EnsureColorMap(handle, *f)) return FALSE;
    const std::vector<Quad> table = StoredMap(*f);
    // The map's entries from element 0, never more than the caller's count.
    for (size_t i = 0; quads && i < std::min<size_t>(table.size(), count > 0 ? count : 0); ++i)
      quads[i] = RGBQUAD{table[i].b, table[i].g, table[i].r, 0};
    return TRUE;
  });
}

HPALETTE WINAPI CopyTGAClrMapIntoPalette(HGLOBAL handle) {
  return Guarded<HPALETTE>(nullptr, [&]() -> HPALETTE {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    if (!f) return SetError(2), nullptr;
    switch (f->imageType) {
      case 2: case 3: case 10: case 11:
        return Palette332();
      case 1: case 9: {
        if (!EnsureColorMap(handle, *f)) return nullptr;
        const std::vector<Quad> table = StoredMap(*f);
        if (table.empty()) return SetError(25), nullptr;
        return PaletteFromTable(table);
      }
      default:
        return SetError(24), nullptr;
    }
  });
}

BOOL WINAPI FlushTGALine(LPBYTE bits, DWORD line, LPVOID context) {
  const auto* ctx = static_cast<const TGALineContext*>(context);
  if (!ctx || SetDIBits(ctx->dc, ctx->bitmap, line, 1, bits, ctx->info, ctx->colorUse) != 1)
    return SetError(36), FALSE;
  return TRUE;
}

BOOL WINAPI DecodeTGAImage(HGLOBAL handle, TGALineProc lineProc) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    if (!f) return SetError(2), FALSE;
    Locked<TGACodecState> c(f->codec);
    if (!c) return SetError(2), FALSE;
    if (!c->bitmap || !c->description) return SetError(38), FALSE;
    const Header h = HeaderOf(*f);
    DibPlan plan;
    if (!EnsureColorMap(handle, *f)) return FALSE;
    if (const int code = PlanFor(*f, h, plan)) return SetError(code), FALSE;
    const uint64_t available = c->fileSize > c->imageDataOffset ? c->fileSize - c->imageDataOffset : 0;
    if (const int code = CheckImageSize(h, plan.bitCount, available)) return SetError(code), FALSE;
    std::unique_ptr<FileWindow> window;
    if (!OpenImageData(*f, *c, h, window)) return FALSE;
    Locked<BITMAPINFO> info(c->description);
    if (!info) return SetError(2), FALSE;
    // The description must be the image's (not its stamp's, say): GDI reads
    // the lines by it.
    const BITMAPINFOHEADER& described = info->bmiHeader;
    if (described.biWidth != h.width || described.biHeight != h.height || described.biBitCount != plan.bitCount)
      return SetError(23), FALSE;
    ScreenDC dc;
    if (!dc.get()) return SetError(34), FALSE;
    // The palette of the colours as the decode indexes them.
    HPALETTE palette = plan.bitCount == 24 ? Palette332() : PaletteFromTable(plan.table);
    HPALETTE old = palette ? SelectPalette(dc.get(), palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc.get());
    SetError(0);
    const size_t stride = DibStride(plan.bitCount, h.width);
    BOOL ok = TRUE;
    LineDecoder decoder(h, plan);
    if (!lineProc) {
      // Bands of lines through one small buffer that stays in the cache: a single
      // SetDIBits of the whole image is far slower than this.
      const int band = int(std::clamp<size_t>((1u << 16) / stride, 1, 256));
      std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[stride * size_t(std::min<int>(band, h.height))]);
      int code = bits ? kOk : 30;
      for (int first = 0; first < h.height && !code; first += band) {
        const int count = std::min(band, h.height - first);
        const int lowRow = std::min(decoder.RowOf(first), decoder.RowOf(first + count - 1));
        for (int line = first; line < first + count && !code; ++line) {
          c->currentLine = line + 1;
          code = window->Line(decoder, line, bits.get() + size_t(decoder.RowOf(line) - lowRow) * stride);
        }
        if (!code && SetDIBits(dc.get(), c->bitmap, lowRow, count, bits.get(), info.get(), DIB_RGB_COLORS) != count)
          code = 36;
      }
      if (code) {
        SetError(code);
        ok = FALSE;
      }
    } else {
      std::vector<uint8_t> row(stride + 4);
      TGALineContext ctx{dc.get(), c->bitmap, info.get(), DIB_RGB_COLORS};
      for (int line = 0; line < h.height && ok; ++line) {
        c->currentLine = line + 1;
        if (const int code = window->Line(decoder, line, row.data())) {
          SetError(code);
          ok = FALSE;
        } else if (!lineProc(row.data(), DWORD(decoder.RowOf(line)), &ctx)) {
          ok = FALSE;
        }
      }
    }
    if (old) SelectPalette(dc.get(), old, FALSE);
    if (palette) DeleteObject(palette);
    return ok;
  });
}

HBITMAP WINAPI CopyTGAStampIntoBitmap(HGLOBAL handle) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    SetError(0);
    {
      Locked<TGAOriginalFile> f(handle);
      if (!f) return SetError(2), nullptr;
      if (f->version != 2 || !f->ext) return nullptr;
      Locked<TGAExtDevArea> e(f->ext);
      if (!e) return SetError(2), nullptr;
      if (!e->stampFlag) return nullptr;
    }
    {
      Locked<TGAOriginalFile> f(handle);
      Locked<TGAExtDevArea> e(f->ext);
      if (!e->stampData && !GetTGAPostageStamp(handle)) return nullptr;
      if (!e->stampData) return nullptr;
    }
    Locked<TGAOriginalFile> f(handle);
    const Header h = ImageHeader(*f, true);
    if (h.width == 0 || h.height == 0) return SetError(29), nullptr;
    if (!EnsureColorMap(handle, *f)) return nullptr;
    DibPlan plan;
    if (const int code = PlanFor(*f, h, plan)) return SetError(code), nullptr;
    Locked<TGAExtDevArea> e(f->ext);
    Locked<uint8_t> stamp(e->stampData);
    if (!stamp) return SetError(2), nullptr;
    // The stamp gets a description of its own; the image's stays as it is.
    Description d;
    FillDescription(d, h.width, h.height, plan.bitCount, plan.table);
    std::vector<uint8_t> bits(size_t(DibStride(plan.bitCount, h.width)) * h.height);
    if (const int code = DecodeImage(h, plan, stamp.get(), e->stampDataSize, nullptr, bits.data()))
      return SetError(code), nullptr;
    ScreenDC dc;
    if (!dc.get()) return SetError(34), nullptr;
    HBITMAP bitmap = CreateDIBitmap(dc.get(), &d.header, CBM_INIT, bits.data(),
                                    reinterpret_cast<BITMAPINFO*>(&d), DIB_RGB_COLORS);
    if (!bitmap) SetError(38);
    return bitmap;
  });
}

}  // extern "C"
