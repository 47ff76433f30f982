/*
 * Moves pixels between GDI bitmaps, DIBs in memory and DIB sections, and reads whole files.
 * ViewOfSection decides the route: a DIB section is read and written directly in its own memory,
 * while a device bitmap goes through GetDIBits and SetDIBits. The allocator passed in decides
 * where a new DIB lives, global memory or a fresh section, and owns it until its Release is
 * called, so an early return on error frees it. Functions hand back kit error codes and leave the
 * process-wide code to SetError.
 */
#include "win_dib.h"

#include <algorithm>
#include <cstring>

#include "ops.h"
#include "pixio.h"

namespace pixio {

namespace {

int g_lastError = kErrNone;

// A memory device context, deleted with the holder.
class MemoryDC {
 public:
  // Creation can fail and leave a null handle, so users of Get test it before selecting anything.
  MemoryDC() : dc_(CreateCompatibleDC(nullptr)) {}
  ~MemoryDC() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// The colour table of a DIB section; empty when it cannot be read. A
// section that its owner keeps selected into a device context cannot be
// selected into ours: GetDIBits then reads the table without selecting it.
std::vector<Quad> SectionColors(HBITMAP bitmap, int bitCount) {
  // Room for 8-bit indices at most, so bitCount must not exceed 8.
  RGBQUAD table[256] = {};
  UINT count = 0;
  BITMAP bm{};
  MemoryDC dc;
  if (HGDIOBJ old = dc.Get() ? SelectObject(dc.Get(), bitmap) : nullptr) {
    count = GetDIBColorTable(dc.Get(), 0, 1u << bitCount, table);
    // The bitmap has to leave the context before the context is deleted, and until then no other
    // context can select it.
    SelectObject(dc.Get(), old);
  } else if (dc.Get() && GetObjectA(bitmap, sizeof bm, &bm) == int(sizeof bm)) {
    // One scan line read at the section's own depth brings its table along.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = bm.bmWidth;
    info.header.biHeight = bm.bmHeight;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bitCount);
    // Receives the one row of pixels, which is thrown away; the colours left in info are what is
    // wanted.
    std::vector<uint8_t> line(size_t(DibStride(bm.bmWidth, bitCount)));
    if (GetDIBits(dc.Get(), bitmap, 0, 1, line.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == 1) {
      count = 1u << bitCount;
      std::memcpy(table, info.colors, count * sizeof(RGBQUAD));
    }
  }
  std::vector<Quad> colors(count);
  for (UINT i = 0; i < count; ++i) colors[i] = Quad{table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed, 0};
  return colors;
}

}  // namespace

bool ViewOfSection(HBITMAP bitmap, DibView* view) {
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION only for a section. For a device bitmap it returns the
  // smaller size of a BITMAP, which fails the comparison.
  if (GetObjectA(bitmap, sizeof section, &section) != int(sizeof section) || section.dsBm.bmBits == nullptr)
    return false;
  // GDI batches drawing calls, so pending ones must reach the section's memory before it is read
  // directly.
  GdiFlush();
  const BITMAPINFOHEADER& h = section.dsBmih;
  view->width = h.biWidth;
  // A negative height marks rows stored top-down: -480 becomes height 480 with topDown set.
  view->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  view->topDown = h.biHeight < 0;
  view->bitCount = h.biBitCount;
  view->stride = size_t(DibStride(view->width, view->bitCount));
  view->bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
  view->xPelsPerMeter = h.biXPelsPerMeter;
  view->yPelsPerMeter = h.biYPelsPerMeter;
  // Default masks for sections without explicit ones, 5-5-5 at 16 bits. The BI_BITFIELDS case
  // below must come after, as it replaces them.
  if (view->bitCount == 16) view->masks = {0x7C00, 0x03E0, 0x001F};
  if (view->bitCount == 32) view->masks = {0xFF0000, 0xFF00, 0xFF};
  if (h.biCompression == BI_BITFIELDS) {
    view->bitfields = true;
    view->masks = {section.dsBitfields[0], section.dsBitfields[1], section.dsBitfields[2]};
  }
  if (view->bitCount <= 8) {
    view->colors = SectionColors(bitmap, view->bitCount);
    // An unreadable table still gets an entry for each possible index, 16 of them at 4 bits, so
    // that lookups stay in range.
    if (view->colors.empty()) view->colors.resize(size_t(1) << view->bitCount);
  }
  return true;
}

int SetSectionColors(HBITMAP bitmap, const std::vector<Quad>& colors) {
  MemoryDC dc;
  // SetDIBColorTable acts on the section selected into the context. Selection fails when another
  // context holds the bitmap, and that gives kErrGdi.
  HGDIOBJ old = dc.Get() ? SelectObject(dc.Get(), bitmap) : nullptr;
  if (old == nullptr) return kErrGdi;
  SetDIBColorTable(dc.Get(), 0, UINT(colors.size()), reinterpret_cast<const RGBQUAD*>(colors.data()));
  SelectObject(dc.Get(), old);
  return kErrNone;
}

namespace {

int ReadDeviceBitmap(HBITMAP bitmap, HPALETTE palette, DibAllocator& alloc) {
  BITMAP bm{};
  if (GetObjectA(bitmap, sizeof bm, &bm) == 0) return kErrBadBitmap;
  // Planar bitmaps spread their depth over planes: 4 planes of 1 bit count as 4 bits.
  const int depth = bm.bmBitsPixel * bm.bmPlanes;
  DibFormat format;
  format.width = bm.bmWidth;
  format.height = bm.bmHeight;
  // Rounds up to a depth a DIB can hold, so 2 becomes 4, and 16 or 32 becomes 24.
  format.bitCount = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
  // The table is sized before CreateDib so that the block has room for the colours GetDIBits
  // writes.
  if (format.bitCount <= 8) format.colors.resize(size_t(1) << format.bitCount);
  DibOut out;
  if (int error = CreateDib(format, alloc, &out)) return error;

  HDC screen = GetDC(nullptr);
  HPALETTE oldPalette = nullptr;
  if (palette) {
    oldPalette = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
  }
  // The header and colour table in the block are a BITMAPINFO; GetDIBits
  // fills the table.
  auto* info = reinterpret_cast<BITMAPINFO*>(out.block);
  const int lines = GetDIBits(screen, bitmap, 0, UINT(format.height), out.bits, info, DIB_RGB_COLORS);
  if (oldPalette) SelectPalette(screen, oldPalette, FALSE);
  ReleaseDC(nullptr, screen);
  if (lines != format.height) return kErrGdi;
  // GetDIBits may have changed header fields, so they are set again to describe uncompressed rows
  // and a full colour table.
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biSizeImage = DWORD(out.stride * size_t(format.height));
  info->bmiHeader.biClrUsed = DWORD(format.colors.size());
  info->bmiHeader.biClrImportant = 0;
  return kErrNone;
}

}  // namespace

void SetError(int code) { g_lastError = code; }
int LastError() { return g_lastError; }

GlobalAllocator::~GlobalAllocator() {
  if (handle_) {
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
}

uint8_t* GlobalAllocator::Allocate(size_t bytes) {
  // A second call frees the first block, so pointers from an earlier call must no longer be used.
  if (handle_) {
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  // Moveable memory has an address only while locked; the lock is held until Release or
  // destruction.
  data_ = handle_ ? static_cast<uint8_t*>(GlobalLock(handle_)) : nullptr;
  return data_;
}

SectionAllocator::~SectionAllocator() {
  if (bitmap_) DeleteObject(bitmap_);
}

bool SectionAllocator::Place(const uint8_t* header, size_t headerBytes, size_t, uint8_t** block,
                             uint8_t** bits) {
  // One section is held at a time, so placing again deletes the one before.
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  *block = nullptr;
  *bits = nullptr;
  // The header is the BITMAPINFO the section is made from; the table of a
  // BI_RGB header of fewer colours than the depth holds is padded out.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 12 + 256 * sizeof(RGBQUAD));
  // The buffer has space for the header, three 4-byte masks and 256 colours; longer input is cut
  // to that.
  std::memcpy(info.data(), header, std::min(headerBytes, info.size()));
  void* memory = nullptr;
  bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &memory, nullptr, 0);
  if (bitmap_ && !memory) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  if (!bitmap_) return false;
  *bits = static_cast<uint8_t*>(memory);
  // The block pointer stays null on success: the header was only needed to create the section, and
  // just the pixel rows remain.
  return true;
}

// The caller now owns the bitmap and must delete it; null when nothing was placed.
HBITMAP SectionAllocator::Release() {
  HBITMAP bitmap = bitmap_;
  bitmap_ = nullptr;
  return bitmap;
}

// Hands the block over unlocked, and the caller must free it.
HGLOBAL GlobalAllocator::Release() {
  HGLOBAL handle = handle_;
  if (handle) GlobalUnlock(handle);
  handle_ = nullptr;
  data_ = nullptr;
  return handle;
}

LockedDib::LockedDib(HGLOBAL dib) : handle_(dib) {
  const SIZE_T size = dib ? GlobalSize(dib) : 0;
  data_ = size ? static_cast<const uint8_t*>(GlobalLock(dib)) : nullptr;
  if (data_ == nullptr) {
    // Cleared so that the destructor does not unlock a block that was never locked.
    handle_ = nullptr;
    error_ = kErrBadDib;
    return;
  }
  // A parse error leaves the block locked too; the destructor unlocks it either way.
  error_ = ParseDib(data_, size, &view_);
}

LockedDib::~LockedDib() {
  if (handle_) GlobalUnlock(handle_);
}

int ReadBitmap(HBITMAP bitmap, HPALETTE palette, DibAllocator& alloc) {
  if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP) return kErrBadBitmap;
  DibView section;
  // Sections are copied from their own memory, so the palette argument matters only for device
  // bitmaps.
  if (ViewOfSection(bitmap, &section)) {
    DibOut out;
    return CopyDib(section, alloc, &out);
  }
  return ReadDeviceBitmap(bitmap, palette, alloc);
}

int ReadBitmap(HBITMAP bitmap, BitmapPixels* pixels) {
  if (int error = ReadBitmap(bitmap, nullptr, pixels->storage)) return error;
  return ParseDib(pixels->storage.buffer.data(), pixels->storage.buffer.size(), &pixels->view);
}

HBITMAP CreateBitmapFromView(const DibView& view, int* error) {
  SectionAllocator section;
  DibOut out;
  if ((*error = CreateDib(DibFormat::Like(view, view.width, view.height), section, &out)) != kErrNone) return nullptr;
  // Both Row calls take the same y, so the copy does not depend on how either side orders its rows
  // in memory.
  for (int y = 0; y < view.height; ++y) std::memcpy(out.Row(y), view.Row(y), view.stride);
  return section.Release();
}

int WriteBitmap(HBITMAP bitmap, const uint8_t* dib, size_t size) {
  DibView source;
  if (int error = ParseDib(dib, size, &source)) return error;
  DibView target;
  if (ViewOfSection(bitmap, &target)) {
    // Rows are copied byte for byte, so size and depth must match exactly.
    if (target.width != source.width || target.height != source.height || target.bitCount != source.bitCount)
      return kErrInvalidArgument;
    uint8_t* bits = const_cast<uint8_t*>(target.bits);
    for (int y = 0; y < source.height; ++y) {
      // Converts a row counted from the top to its place in memory: in a bottom-up section 10 rows
      // high, row 0 goes to position 9.
      const int row = target.topDown ? y : target.height - 1 - y;
      std::memcpy(bits + target.stride * size_t(row), source.Row(y), target.stride);
    }
    // An equal table is left alone, which spares selecting the section into a context, a step that
    // fails while another context holds it.
    if (source.bitCount <= 8 && source.colors != target.colors) return SetSectionColors(bitmap, source.colors);
    return kErrNone;
  }
  HDC screen = GetDC(nullptr);
  const int lines = SetDIBits(screen, bitmap, 0, UINT(source.height), source.bits,
                              reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return lines == source.height ? kErrNone : kErrGdi;
}

int ReadWholeFile(LPCSTR name, size_t maxBytes, std::vector<uint8_t>* data) {
  data->clear();
  if (name == nullptr || *name == '\0') return kErrInvalidArgument;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrorFromWin32(GetLastError(), kErrCannotOpen);
  int error = kErrNone;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    error = kErrRead;
  } else if (uint64_t(size.QuadPart) > maxBytes) {
    error = kErrTooLarge;
  } else {
    data->resize(size_t(size.QuadPart));
    size_t done = 0;
    while (done < data->size()) {
      DWORD got = 0;
      // Reads at most 16 MB at a time, which also keeps the count within a DWORD: a 40 MB file
      // takes requests of 16, 16 and 8 MB.
      const DWORD want = DWORD(std::min<size_t>(data->size() - done, 1u << 24));
      // Zero bytes before the expected size means the file ended early, which counts as a read
      // error. An empty file skips the loop and succeeds with no data.
      if (!ReadFile(file, data->data() + done, want, &got, nullptr) || got == 0) {
        error = kErrRead;
        break;
      }
      done += got;
    }
  }
  CloseHandle(file);
  // A failed read leaves no partial data behind.
  if (error) data->clear();
  return error;
}

}  // namespace pixio
