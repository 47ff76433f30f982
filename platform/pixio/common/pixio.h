// The imaging kit's exports, one header for every caller. All entries are
// stdcall with undecorated names; link the import library of each DLL
// (libpixio_core.a, libpixio_tiff.a, ...).
//
// Conventions of the whole kit:
//  - A DIB is a packed device-independent bitmap (header, colour table,
//    bits) in one global memory block, passed as its HGLOBAL. A DIB handed
//    back belongs to the caller, who frees it with GlobalFree. A DIB handed
//    in is never modified.
//  - A bitmap handed back belongs to the caller (DeleteObject).
//  - Every entry clears the kit's error code when it starts and sets it when
//    it fails; ImgError (and TiffError) read it. Codes: pixio_errors.h.
//  - A scratch argument may be null; when not, the entry may write to it.
#pragma once
#include <windows.h>

#include "pixio_errors.h"

extern "C" {

// ---- pixio_core ----------------------------------------------------------

// The last error code of any kit DLL, 0 = none.
int WINAPI ImgError(void);
// Fills buffer (kErrorTextSize = 63 bytes, always terminated) with the text of
// any kit code and returns buffer; unknown codes give "Unknown error N".
LPSTR WINAPI ImgErrorString(LPSTR buffer, int code);
// Kit-internal: the other kit DLLs record their codes here.
void WINAPI ImgSetError(int code);

// A new packed DIB of the bitmap. DIB sections keep their depth, masks and
// colour table; device bitmaps of 8 bits or fewer take the palette's colours
// (the system palette when palette is null), deeper ones become 24-bit.
HGLOBAL WINAPI ConvertBitmapToDIB(HBITMAP bitmap, HPALETTE palette);
// A new DIB section with the DIB's depth, masks and colour table. Reads
// 12-byte core and 40-byte-or-larger headers at 1, 4, 8, 16, 24, 32 bits,
// BI_RGB or BI_BITFIELDS, either row order.
HBITMAP WINAPI ConvertDIBToBitmap(HGLOBAL dib);
// A palette of the DIB's colour table; a halftone palette for DIBs without one.
HPALETTE WINAPI CreateDIBPalette(HGLOBAL dib);
// A new 1-bit bitmap (black and white): a pixel is white when its luminance
// is 128 or more.
HBITMAP WINAPI ConvertToMonochromeBitmap(HBITMAP bitmap);
// A new 8-bit DIB of grey levels (256-entry grey table) of any DIB;
// option is reserved (pass 0).
HGLOBAL WINAPI ConvMonoDIBtoGrayscale(HGLOBAL dib, int option);
// A new DIB of the same layout with brightness and contrast changed; both
// from -100 to 100 (outside values are clamped), 0 and 0 copy the image.
HGLOBAL WINAPI ColorBrightnessContrast(HGLOBAL dib, int brightness, int contrast);
// New DIBs, same layout. Horizontal = left and right exchanged.
HGLOBAL WINAPI FlipDIBHorizontal(HGLOBAL dib);
// Clockwise by 90, 180 and 270 degrees.
HGLOBAL WINAPI RotateDIB90(HGLOBAL dib);
HGLOBAL WINAPI RotateDIB180(HGLOBAL dib);
HGLOBAL WINAPI RotateDIB270(HGLOBAL dib);
// Clockwise by any angle in degrees. Multiples of 90 are exact and keep the
// layout. Other angles give a 24-bit DIB (32-bit for 32-bit input) sampled
// bilinearly; uncovered corners are white. Option: kRotateExpand (1) makes
// the result large enough for the whole image, 0 keeps the original size
// (the centre part).
HGLOBAL WINAPI RotateDIB(HGLOBAL dib, int degrees, int option, LPDWORD scratch1, LPDWORD scratch2);
// Shear by x degrees horizontally (rows further down move right for x > 0),
// then by y degrees vertically (columns further right move down for y > 0);
// each from -80 to 80. The result holds the whole image; uncovered areas
// are white; 24-bit (32-bit for 32-bit input).
HGLOBAL WINAPI SkewDIB(HGLOBAL dib, int x, int y, LPDWORD scratch1, LPDWORD scratch2);
// In place on the bitmap; TRUE on success.
BOOL WINAPI InvertBitmap(HBITMAP bitmap);
BOOL WINAPI FlipBitmapVertical(HBITMAP bitmap);
BOOL WINAPI FlipBitmapHorizontal(HBITMAP bitmap);
BOOL WINAPI RotateBitmap180(HBITMAP bitmap);
// New bitmaps turned clockwise by 90 and 270 degrees.
HBITMAP WINAPI RotateBitmap90(HBITMAP bitmap);
HBITMAP WINAPI RotateBitmap270(HBITMAP bitmap);
// A placeable WMF, plain WMF or EMF drawn at its own size on white.
HBITMAP WINAPI LoadMetaFileIntoBitmap(LPCSTR name);
// A plain text file drawn black on white in a fixed-pitch font, one line of
// the file per line, tabs expanded to every 8th column; option is reserved
// (pass 1).
HBITMAP WINAPI LoadASCIIFile(LPCSTR name, int option);

// ---- pixio_tiff ----------------------------------------------------------

HBITMAP WINAPI LoadTiffIntoBitmap(LPCSTR name, int page, int showDialog);
int WINAPI GetNumberOfImagesInTiffFile(LPCSTR name);
// The kit's last error code (the same as ImgError).
int WINAPI TiffError(void);
BOOL WINAPI SaveBitmapInTiffFile(LPCSTR name, HBITMAP bitmap, WORD compression, int showDialog);
BOOL WINAPI SaveDIBInTiffFormat(LPCSTR name, HGLOBAL dib, WORD compression, int option);
int WINAPI AddTiffTagToImage(LPCSTR name, int page, WORD tag, WORD type, LPCSTR value, int count);

// ---- pixio_pcx -----------------------------------------------------------

HBITMAP WINAPI LoadPCXIntoBitmap(LPCSTR name, LPDWORD scratch);
HBITMAP WINAPI LoadDCXIntoBitmap(LPCSTR name, int page, LPDWORD scratch);
int WINAPI GetNumberOfImagesInDCXFile(LPCSTR name);
BOOL WINAPI SaveBitmapInPCXFormat(LPCSTR name, HBITMAP bitmap, LPDWORD scratch);
BOOL WINAPI MakeDCXFile(LPCSTR name, LPDWORD scratch);
BOOL WINAPI SaveBitmapInDCXFormat(LPCSTR name, HBITMAP bitmap, LPDWORD scratch);

// ---- pixio_gif -----------------------------------------------------------

HBITMAP WINAPI LoadGIFIntoBitmap(LPCSTR name, int image, LPDWORD scratch);
BOOL WINAPI SaveBitmapInGIFFormat(LPCSTR name, HBITMAP bitmap, int image, LPDWORD scratch);

// ---- pixio_png -----------------------------------------------------------

HGLOBAL WINAPI ReadGraphicFile(LPCSTR name);
// The same picture as a new DIB section (24 bits), or nullptr with ImgError.
HBITMAP WINAPI LoadPNGIntoBitmap(LPCSTR name);
// 0 = written; otherwise the kit's error code.
WORD WINAPI WriteGraphicFile(LPCSTR name, HGLOBAL dib);

}  // extern "C"

namespace pixio {

// Options of RotateDIB.
inline constexpr int kRotateExpand = 1;

// The kit code for a Win32 error of a file call.
inline int ErrorFromWin32(DWORD error, int fallback) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return kErrFileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kErrCannotOpen;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kErrDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kErrNoMemory;
    default:
      return fallback;
  }
}

}  // namespace pixio
