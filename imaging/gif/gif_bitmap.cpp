// A GIF frame from another frame or from a bitmap, and the routines that
// describe and read a bitmap's DIB.
#include <algorithm>
#include <cstring>
#include <memory>

#include "gifimage.h"

// ---------------------------------------------------------------------------
// Module routines.

void FillDIBHeader(HBITMAP Bitmap, BITMAPINFOHEADER& Header, TPixelFormat PixelFormat) {
  DIBSECTION section{};
  const int size = GetObjectA(Bitmap, sizeof section, &section);
  if (size == 0) RaiseGIFError(sgifInvalidBitmap);
  // A device bitmap fills only the BITMAP part, so a fresh header is built from its size.
  if (size_t(size) < sizeof(BITMAP) + sizeof(BITMAPINFOHEADER) || section.dsBmih.biSize < 40) {
    Header = BITMAPINFOHEADER{};
    Header.biSize = 40;
    Header.biWidth = section.dsBm.bmWidth;
    Header.biHeight = section.dsBm.bmHeight;
  } else {
    Header = section.dsBmih;
  }
  switch (PixelFormat) {
    case pf1bit: Header.biBitCount = 1; break;
    case pf4bit: Header.biBitCount = 4; break;
    case pf8bit: Header.biBitCount = 8; break;
    case pf24bit: Header.biBitCount = 24; break;
    default: RaiseGIFError(sgifUnsupportedPixelFormat);
  }
  // The rows are asked for as plain RGB, whatever the section holds.
  Header.biCompression = BI_RGB;
  Header.biPlanes = 1;
  // The height is negative for top-down sections, hence the absolute value. A row of 10 pixels at
  // 4 bits takes 8 bytes.
  Header.biSizeImage = DWORD(ScanlineBytes(Header.biWidth, Header.biBitCount, 32)) * DWORD(std::abs(Header.biHeight));
}

void DIBSizes(HBITMAP Bitmap, int& HeaderSize, int& ImageSize, TPixelFormat PixelFormat) {
  BITMAPINFOHEADER header;
  FillDIBHeader(Bitmap, header, PixelFormat);
  // Room for the full colour table: 1064 bytes at 8 bits, 48 at 1 bit.
  if (header.biBitCount <= 8) HeaderSize = 40 + 4 * (1 << header.biBitCount);
  else HeaderSize = (header.biCompression & 3) ? 52 : 40;
  ImageSize = int(header.biSizeImage);
}

bool ReadDIB(HBITMAP Bitmap, HPALETTE Palette, void* Header, void* Bits, TPixelFormat PixelFormat) {
  auto* header = static_cast<BITMAPINFOHEADER*>(Header);
  // GetDIBits takes the wanted format from this header and writes the colour table behind it, so
  // the buffer must have the size that DIBSizes gives.
  FillDIBHeader(Bitmap, *header, PixelFormat);
  HDC dc = CheckGDIHandle(CreateCompatibleDC(nullptr));
  HPALETTE old = nullptr;
  if (Palette) {
    old = SelectPalette(dc, Palette, FALSE);
    RealizePalette(dc);
  }
  const bool ok = GetDIBits(dc, Bitmap, 0, UINT(std::abs(header->biHeight)), Bits,
                            static_cast<BITMAPINFO*>(Header), DIB_RGB_COLORS) != 0;
  // The palette is taken out of the context before the context is deleted.
  if (old) SelectPalette(dc, old, FALSE);
  DeleteDC(dc);
  return ok;
}

namespace {
// An empty bitmap that makes 8-bit pixels; freed at program end.
TBitmap* EightBitBitmap() {
  static const std::unique_ptr<TBitmap> bitmap = [] {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf8bit);
    return b;
  }();
  return bitmap.get();
}
}  // namespace

void ForcePixelFormat(TBitmap* Bitmap, TPixelFormat PixelFormat) {
  if (PixelFormat != pf8bit) {
    Bitmap->SetPixelFormat(PixelFormat);
    return;
  }
  // The size is read first because Assign replaces it with that of the empty bitmap. The old
  // picture isn't kept.
  const int width = Bitmap->Width(), height = Bitmap->Height();
  Bitmap->Assign(EightBitBitmap());
  Bitmap->SetWidth(width);
  Bitmap->SetHeight(height);
}

// ---------------------------------------------------------------------------
// The frame's DIB.

void TGIFSubImage::ReleaseDIB() {
  // Also serves a capture that failed halfway, when the block exists but was never locked.
  // Clearing the fields makes a second call harmless.
  if (dibBits_) {
    GlobalUnlock(dibBits_);
    GlobalFree(dibBits_);
  }
  dibBits_ = nullptr;
  dibPixels_ = nullptr;
  dibHeader_.clear();
}

void TGIFSubImage::CaptureDIB(TBitmap* Bitmap) {
  if (!Bitmap || !Bitmap->HandleAllocated()) RaiseGIFError(sgifInvalidBitmap);
  ReleaseDIB();
  try {
    TPixelFormat format = Bitmap->PixelFormat();
    // Other formats are asked for as 8 bits; FillDIBHeader would refuse them.
    if (format != pf1bit && format != pf4bit && format != pf8bit && format != pf24bit) format = pf8bit;
    HBITMAP handle = Bitmap->Handle();
    int headerSize = 0, imageSize = 0;
    DIBSizes(handle, headerSize, imageSize, format);
    dibHeader_.assign(size_t(headerSize), 0);
    // A movable block of zero bytes can't be locked, hence at least one byte.
    dibBits_ = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(std::max(imageSize, 1)));
    if (!dibBits_) throw EOutOfMemory(GIFText(sgifDIBAllocation));
    dibPixels_ = static_cast<uint8_t*>(GlobalLock(dibBits_));
    if (!dibPixels_) throw EOutOfMemory(GIFText(sgifDIBAllocation));
    if (!ReadDIB(handle, Bitmap->Palette(), dibHeader_.data(), dibPixels_, format)) RaiseGIFError(sgifDIBCreate);
  } catch (...) {
    // A failed capture leaves no DIB behind, so DIBRow reports that there is none.
    ReleaseDIB();
    throw;
  }
}

uint8_t* TGIFSubImage::DIBRow(int Row) {
  if (!dibPixels_) RaiseGIFError(sgifNoDIB);
  if (Row < 0 || Row >= Height()) throw EInvalidGraphicOperation(GIFText(sgifScanLineIndex));
  GdiFlush();
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dibHeader_.data());
  // A positive height means the bottom row is stored first: with 10 rows, row 0 is found at 9. The
  // pointer holds until ReleaseDIB.
  if (header->biHeight > 0) Row = Height() - Row - 1;
  return dibPixels_ + size_t(Row) * size_t(ScanlineBytes(header->biWidth, header->biBitCount, 32));
}

// ---------------------------------------------------------------------------
// Assigning.

void TGIFSubImage::Assign(TPersistent* Source) {
  // Clear would otherwise wipe the source before it is copied.
  if (Source == this) return;
  if (auto* frame = dynamic_cast<TGIFSubImage*>(Source)) {
    Clear();
    // A full copy by one compression and one decompression; a frame of
    // extensions only keeps them too.
    if (!frame->Empty() || frame->Extensions()->Count() > 0) {
      TMemoryStream stream;
      frame->SaveToStream(&stream);
      stream.SetPosition(0);
      LoadFromStream(&stream);
    }
    if (frame->bitmap_) {
      // The frame gets a bitmap object of its own rather than sharing the source's.
      bitmap_ = new TBitmap;
      bitmap_->Assign(frame->bitmap_);
    }
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    AssignBitmap(bitmap);
    return;
  }
  inherited::Assign(Source);
}

void TGIFSubImage::ConvertProgress(TProgressStage Stage, int Percent, const std::string& Msg) {
  // A frame that belongs to no image reports nothing. The palette flag can be set only at the
  // ending stage.
  if (image_) image_->Progress(this, Stage, uint8_t(Percent), Stage == psEnding && image_->PaletteModified(), TRect{}, Msg);
}

void TGIFSubImage::AssignBitmap(TBitmap* Source) {
  Clear();
  // An empty bitmap leaves the frame cleared.
  if (Source->Empty()) return;
  bitmap_ = new TBitmap;
  bitmap_->Assign(Source);
  TPixelFormat format = bitmap_->PixelFormat();
  // The reduction to 8 bits is done on the frame's own copy, so Source keeps its format.
  if (format == pf15bit || format == pf16bit || format == pf24bit || format == pf32bit || format == pfCustom)
    bitmap_->SetPixelFormat(pf8bit);
  // The size must be set before the import, since DIBRow and the import loops go by Width and
  // Height.
  SetWidth(bitmap_->Width());
  SetHeight(bitmap_->Height());
  AllocatePixels();
  const std::string text = GIFText(sgifConverting);
  ConvertProgress(psStarting, 0, text);
  try {
    format = bitmap_->PixelFormat();
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
      CaptureDIB(bitmap_);
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dibHeader_.data());
      // Zero in biClrUsed stands for a full table, so 16 colours at 4 bits; larger counts are cut
      // to 256.
      const int colors = header->biClrUsed ? int(std::min<DWORD>(header->biClrUsed, 256)) : 1 << header->biBitCount;
      // The colour table starts right behind the 40-byte header.
      colorMap_->ImportRGBQuads(reinterpret_cast<const RGBQUAD*>(dibHeader_.data() + 40), colors);
      ImportDIBRows();
      ReleaseDIB();
    } else {
      ImportCanvasPixels(bitmap_->Canvas());
    }
  } catch (...) {
    ReleaseDIB();
    // Ends the progress begun by psStarting on failure too, before the exception goes on.
    ConvertProgress(psEnding, 0, text);
    throw;
  }
  ConvertProgress(psEnding, 100, text);
}

void TGIFSubImage::ImportDIBRows() {
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dibHeader_.data());
  const int bits = header->biBitCount;
  const int width = Width();
  const std::string text = GIFText(sgifConverting);
  for (int y = 0; y < Height(); ++y) {
    // Reports every 32 rows: row 64 of 200 gives 32 percent.
    if (y % 32 == 0) ConvertProgress(psRunning, y * 100 / Height(), text);
    const uint8_t* row = DIBRow(y);
    uint8_t* out = data_.data() + size_t(y) * size_t(width);
    if (bits == 8) {
      // Copies only the pixels: DIB rows are padded to 4 bytes, while data_ has one byte per pixel
      // and no padding.
      std::memcpy(out, row, size_t(width));
    } else if (bits == 4) {
      // The left pixel is in the high half: 0xA3 gives 10, then 3.
      for (int x = 0; x < width; ++x) out[x] = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    } else {
      // The leftmost pixel is the highest bit; pixel 10 is bit 5 of byte 1.
      for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
}

void TGIFSubImage::ImportCanvasPixels(TCanvas* Canvas) {
  // The colours of a device bitmap are what its canvas shows: read in one
  // call rather than pixel by pixel.
  const int width = Width(), height = Height();
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for the top row first, the order of data_. Rows of 32-bit pixels need
    // no padding, so the vector fits exactly.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    (void)Canvas;
    HBITMAP handle = bitmap_->Handle();
    HDC dc = CheckGDIHandle(CreateCompatibleDC(nullptr));
    HPALETTE old = nullptr;
    if (bitmap_->Palette()) {
      old = SelectPalette(dc, bitmap_->Palette(), FALSE);
      RealizePalette(dc);
    }
    const int rows = GetDIBits(dc, handle, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    if (old) SelectPalette(dc, old, FALSE);
    DeleteDC(dc);
    // Checked only after the context is gone, so raising leaks nothing. Fewer rows than asked for
    // count as failure.
    if (rows != height) RaiseGIFError(sgifDIBCreate);
  }
  // A ring of the colours met last, searched from the last hit backwards.
  struct Slot {
    TColor color = 0;
    int index = -1;  // -1: an empty place
  };
  // Neighbouring pixels often repeat a few colours, and a hit here saves a call to the colour map.
  Slot ring[8];
  int last = 0, next = 0;
  const std::string text = GIFText(sgifConverting);
  for (int y = 0; y < height; ++y) {
    if (y % 32 == 0) ConvertProgress(psRunning, y * 100 / height, text);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
      // Swaps red and blue: 0x00112233 in the DIB becomes the TColor 0x00332211.
      const TColor color = TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
      int index = -1;
      // Adding 7 modulo 8 steps back by one place, from 0 round to 7. An empty place ends the
      // search.
      for (int step = 0, at = last; step < 8 && ring[at].index >= 0; ++step, at = (at + 7) % 8) {
        if (ring[at].color == color) {
          index = ring[at].index;
          last = at;
          break;
        }
      }
      if (index < 0) {
        index = colorMap_->Add(color);
        // The new colour overwrites the place filled longest ago, however recently that one was
        // hit.
        ring[next] = {color, index};
        last = next;
        next = (next + 1) % 8;
      }
      data_[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index);
    }
  }
}
