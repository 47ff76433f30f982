// The file object behind a handle, its companions, and the helpers every
// part of the library shares (error code, global blocks, file access, GDI).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "core/tga_lines.h"
#include "core/tga_records.h"
#include "pixio_targa.h"

namespace orvo::targa {

#pragma pack(push, 1)
// The handle's block: version, the header bytes 1 to 17, the identification
// text and the blocks the object owns.
struct TGAOriginalFile {
  BYTE version;  // 0 none yet, 1 "Original", 2 "New [2.0]"
  BYTE colorMapType;
  BYTE imageType;
  WORD firstIndex;
  WORD mapLength;
  BYTE mapEntrySize;
  WORD xOrigin;
  WORD yOrigin;
  WORD width;
  WORD height;
  BYTE depth;
  BYTE descriptor;
  char id[256];
  HGLOBAL colorMap;  // the map as stored in the file
  HGLOBAL ext;       // TGAExtDevArea, version 2 only
  HGLOBAL codec;     // TGACodecState
};
#pragma pack(pop)

struct TGACodecState {
  DWORD openMode;
  HANDLE file;               // NULL when closed
  char fileName[300];        // as the caller spelled it: every file operation uses this
  char displayName[300];     // upper-cased, for the dialogs' captions only
  char tempName[MAX_PATH];   // a new file is written here and replaces fileName when complete
  DWORD fileSize;
  DWORD imageDataOffset;
  DWORD extOffset, devOffset, colorCorrectionOffset, stampOffset, scanLineOffset;
  HGLOBAL scanLineTable;     // height DWORDs of the last encode
  HBITMAP bitmap;            // made by GetTGADimensions, or the caller's being saved
  HPALETTE palette;
  HGLOBAL description;       // BITMAPINFOHEADER + 256 RGBQUADs
  DWORD currentLine;
  DWORD byteCount;
  BYTE depth;
  WORD width;
  TGALineProc lineProc;
  HGLOBAL dib;               // the caller's packed DIB being saved
  BOOL encoded;              // image data has been written
  DWORD endOfImage;
};

struct TGAExtDevArea {
  WORD devCount;
  HGLOBAL devDir;            // devCount entries of 10 bytes, offsets rebased
  HGLOBAL devData;
  DWORD devDataSize;
  Extension ext;             // author ... attributes as in the file
  BOOL colorCorrectionFlag;
  HGLOBAL colorCorrection;   // 2048 bytes
  BOOL stampFlag;
  BYTE stampWidth, stampHeight;
  HGLOBAL stampData;
  DWORD stampDataSize;
  BOOL scanLineFlag;
};

// The module-wide error code.
extern DWORD g_error;
inline void SetError(DWORD code) { g_error = code; }
extern HINSTANCE g_instance;

// The body of an export: nothing may unwind into the caller's frames (a
// C caller, or Windows' own around a dialog), so a failed allocation inside
// becomes the error code of a failed allocation.
template <class R, class Body>
R Guarded(R failed, Body body) {
  try {
    return body();
  } catch (...) {
    SetError(30);
    return failed;
  }
}

// The same for a dialog procedure: the dialog ends as one that cannot go on.
template <class Body>
INT_PTR GuardedDialog(HWND dialog, Body body) {
  try {
    return body();
  } catch (...) {
    SetError(30);
    EndDialog(dialog, -1);
    return TRUE;
  }
}

// A global block locked for the life of this object.
template <class T>
class Locked {
 public:
  explicit Locked(HGLOBAL h) : h_(h), p_(h ? static_cast<T*>(GlobalLock(h)) : nullptr) {}
  ~Locked() {
    if (p_) GlobalUnlock(h_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  HGLOBAL h_;
  T* p_;
};

// The screen's device context, released at scope end.
class ScreenDC {
 public:
  ScreenDC() : dc_(GetDC(nullptr)) {}
  ~ScreenDC() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

HGLOBAL AllocTGAGlobal(SIZE_T size);  // code 1
HGLOBAL ReAllocTGAGlobal(HGLOBAL h, SIZE_T size);
void FreeGlobal(HGLOBAL& h);
void CompactHeap();

Header HeaderOf(const TGAOriginalFile& f);
void SetHeader(TGAOriginalFile& f, const Header& h);
// Identification length as written: text + NUL, or 0 for no text.
BYTE IdLength(const TGAOriginalFile& f);

// Positioned file access; false on a failed or short transfer.
bool ReadAt(HANDLE file, uint64_t offset, void* out, DWORD size);
bool WriteAll(HANDLE file, const void* data, size_t size);
bool SeekTo(HANDLE file, uint64_t offset);

// The colour map as stored (reads it when the object holds none).
bool LoadColorMap(TGAOriginalFile& f, std::vector<uint8_t>& map);

// The plan of the image (or of its stamp) in memory.
int PlanFor(TGAOriginalFile& f, const Header& h, DibPlan& plan);

// A BITMAPINFO of bitCount bits with the given colour table.
struct Description {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};
void FillDescription(Description& d, int width, int height, int bitCount, const std::vector<Quad>& table);
HPALETTE PaletteFromTable(const std::vector<Quad>& table);
HPALETTE Palette332();

// Stamp making shared by MakeTGAStamp and CloseTGAFile (false: code set).
bool MakeStamp(TGAOriginalFile& f, TGACodecState& c, HBITMAP source);
HBITMAP StretchTGAStamp(TGAOriginalFile& f, HBITMAP source);

void ShowError(DWORD code);  // the "TGA error" box of GetTGAErrorString(NULL, code)

}  // namespace orvo::targa
