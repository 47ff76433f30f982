// The Win32 side of pixio_core: global-memory DIBs, DIB sections and the
// kit's error code, shared by the exports.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "dib.h"

namespace pixio {

// The kit's last error code (one for the process; the kit is called from
// the GUI thread).
void SetError(int code);
int LastError();

// New DIBs in moveable global memory, zero-filled. The block is freed unless
// Release hands it on.
class GlobalAllocator final : public DibAllocator {
 public:
  GlobalAllocator() = default;
  ~GlobalAllocator() override;
  GlobalAllocator(const GlobalAllocator&) = delete;
  GlobalAllocator& operator=(const GlobalAllocator&) = delete;
  uint8_t* Allocate(size_t bytes) override;
  HGLOBAL Release();

 private:
  HGLOBAL handle_ = nullptr;
  uint8_t* data_ = nullptr;
};

// A new DIB made straight into a DIB section, its rows where the section
// keeps them (zeroed); the section is deleted unless Release hands it on.
class SectionAllocator final : public DibAllocator {
 public:
  SectionAllocator() = default;
  ~SectionAllocator() override;
  SectionAllocator(const SectionAllocator&) = delete;
  SectionAllocator& operator=(const SectionAllocator&) = delete;
  uint8_t* Allocate(size_t) override { return nullptr; }  // a section needs its header
  bool Place(const uint8_t* header, size_t headerBytes, size_t bitsBytes, uint8_t** block, uint8_t** bits) override;
  HBITMAP Release();

 private:
  HBITMAP bitmap_ = nullptr;
};

// A DIB handed in, locked and validated for the length of a call.
class LockedDib {
 public:
  explicit LockedDib(HGLOBAL dib);
  ~LockedDib();
  LockedDib(const LockedDib&) = delete;
  LockedDib& operator=(const LockedDib&) = delete;
  int Error() const { return error_; }  // 0 when the view is usable
  const DibView& View() const { return view_; }

 private:
  HGLOBAL handle_ = nullptr;
  const uint8_t* data_ = nullptr;
  DibView view_;
  int error_ = 0;
};

// Holds a DIB in a vector: the pixels of a bitmap while it is worked on.
struct BitmapPixels {
  VectorAllocator storage;
  DibView view;
};

// The pixels of a bitmap as a DIB: a DIB section keeps its layout; a device
// bitmap of 8 bits or fewer takes the palette's colours, a deeper one
// becomes 24-bit. Returns 0 or a kit error code.
int ReadBitmap(HBITMAP bitmap, HPALETTE palette, DibAllocator& alloc);
int ReadBitmap(HBITMAP bitmap, BitmapPixels* pixels);
// A new DIB section with the view's layout and pixels; nullptr and *error
// on failure.
HBITMAP CreateBitmapFromView(const DibView& view, int* error);
// Puts pixels of the same size back into the bitmap (and the colour table
// of a DIB section). Returns 0 or a kit error code.
int WriteBitmap(HBITMAP bitmap, const uint8_t* dib, size_t size);

// A view over a DIB section's own pixels (after GdiFlush), colour table
// included; false for a device bitmap. Its bits may be written to change
// the bitmap.
bool ViewOfSection(HBITMAP bitmap, DibView* view);
// Sets a DIB section's colour table. Returns 0 or a kit error code.
int SetSectionColors(HBITMAP bitmap, const std::vector<Quad>& colors);

// Reads a whole file of at most maxBytes; returns 0 or a kit error code.
int ReadWholeFile(LPCSTR name, size_t maxBytes, std::vector<uint8_t>* data);

}  // namespace pixio
