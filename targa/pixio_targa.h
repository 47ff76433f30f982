// pixio_targa: reads and writes Truevision TGA files (versions 1 and 2.0).
// Every export is stdcall with an undecorated name. File objects are HGLOBAL
// handles made by OpenTGAFile or GetTGAFileInfo; a bitmap, palette or packed
// DIB that an export returns belongs to the caller, and one that the caller
// hands in stays the caller's. Failures return 0/NULL and leave a code in
// GetTGAError.
#pragma once
#include <windows.h>

#ifdef PIXIO_TARGA_BUILD
#define PIXIO_TARGA_API
#else
#define PIXIO_TARGA_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// What DecodeTGAImage and EncodeTGAImage hand to a line routine.
typedef struct TGALineContext {
  HDC dc;               // the screen's device context
  HBITMAP bitmap;
  LPBITMAPINFO info;    // the bitmap description
  WORD colorUse;        // DIB_RGB_COLORS
} TGALineContext;

// Called once per line with the line's DIB bits and its DIB row (0 = bottom
// row); return nonzero to go on. The context is a TGALineContext* for the
// bitmap routines, a BITMAPINFOHEADER* when decoding into a packed DIB, and
// NULL when encoding from one.
typedef BOOL(CALLBACK* TGALineProc)(LPBYTE lineBits, DWORD lineNumber, LPVOID context);

// Open modes of OpenTGAFile.
#define TGA_MODE_READ 0x0000u
#define TGA_MODE_CREATE 0x1002u       // a new file for writing
#define TGA_MODE_INFO 0x80000000u     // header parts only, file closed again
#define TGA_MODE_INFO_STAMP 0xC0000000u

// File objects (ordinals in pixio_targa.def).
PIXIO_TARGA_API HGLOBAL WINAPI OpenTGAFile(LPCSTR fileName, DWORD mode);
PIXIO_TARGA_API HGLOBAL WINAPI GetTGAFileInfo(LPCSTR fileName, BOOL withStamp);
PIXIO_TARGA_API BOOL WINAPI CloseTGAFile(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI RemoveTGAFileInfo(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI CreateTGAExtStruct(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI RemoveTGAExtStruct(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI RenameTGAFile(HGLOBAL tga, LPCSTR oldName, LPCSTR newName);
PIXIO_TARGA_API BOOL WINAPI GetTGAClrMap(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI GetTGADevDir(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI GetTGADevField(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI GetTGAClrCorrTable(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI GetTGAPostageStamp(HGLOBAL tga);

// Decoding.
PIXIO_TARGA_API HBITMAP WINAPI GetTGADimensions(HGLOBAL tga, BOOL useStamp);
PIXIO_TARGA_API BOOL WINAPI CopyTGAClrMapIntoRGBQuad(HGLOBAL tga, RGBQUAD* quads, int count);
PIXIO_TARGA_API HPALETTE WINAPI CopyTGAClrMapIntoPalette(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI DecodeTGAImage(HGLOBAL tga, TGALineProc lineProc);
PIXIO_TARGA_API HBITMAP WINAPI CopyTGAStampIntoBitmap(HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI FlushTGALine(LPBYTE lineBits, DWORD lineNumber, LPVOID context);  // a TGALineContext*

// Encoding.
PIXIO_TARGA_API BOOL WINAPI PutTGADimensions(HBITMAP bitmap, HPALETTE palette, HGLOBAL tga);
PIXIO_TARGA_API BOOL WINAPI EncodeTGAImage(HGLOBAL tga, TGALineProc lineProc);
PIXIO_TARGA_API BOOL WINAPI FillTGALine(LPBYTE lineBuffer, DWORD lineNumber, LPVOID context);  // a TGALineContext*
PIXIO_TARGA_API BOOL WINAPI MakeTGAStamp(HGLOBAL tga, HBITMAP bitmap);

// Whole files in one call.
PIXIO_TARGA_API HBITMAP WINAPI LoadTGAFileIntoBitmap(LPCSTR fileName, BOOL showDialog);
PIXIO_TARGA_API HGLOBAL WINAPI LoadTGAFileIntoDIB(LPCSTR fileName, BOOL showDialog, TGALineProc lineProc);
PIXIO_TARGA_API BOOL WINAPI LoadTGAFileIntoClipboard(LPCSTR fileName, BOOL showDialog);
PIXIO_TARGA_API BOOL WINAPI SaveTGAFileFromBitmap(LPCSTR fileName, HBITMAP bitmap, HPALETTE palette,
                                                  BOOL compress, BOOL showDialog);
PIXIO_TARGA_API BOOL WINAPI SaveDIBInTGAFormat(LPCSTR fileName, HGLOBAL dib, BOOL compress, BOOL showDialog);
PIXIO_TARGA_API BOOL WINAPI SaveTGAFileFromClipboard(LPCSTR fileName, BOOL compress, BOOL showDialog);
PIXIO_TARGA_API HBITMAP WINAPI LoadTGAIntoBitmap(LPCSTR fileName, BOOL showDialog);
PIXIO_TARGA_API HGLOBAL WINAPI LoadTGAIntoDIB(LPCSTR fileName, BOOL showDialog);
PIXIO_TARGA_API BOOL WINAPI SaveBitmapInTGAFormat(LPCSTR fileName, HBITMAP bitmap, HPALETTE palette,
                                                  BOOL compress, BOOL showDialog);

// Errors.
PIXIO_TARGA_API DWORD WINAPI GetTGAError(void);
PIXIO_TARGA_API DWORD WINAPI SetTGAError(DWORD code);
PIXIO_TARGA_API LPSTR WINAPI GetTGAErrorString(LPSTR buffer, DWORD code);
PIXIO_TARGA_API void WINAPI GetTGAVersion(LPSTR buffer, DWORD size);

// Dialog procedures; the creation parameter is the file object's handle.
PIXIO_TARGA_API INT_PTR CALLBACK LoadTGAFileInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PIXIO_TARGA_API INT_PTR CALLBACK LoadTGAExtDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PIXIO_TARGA_API INT_PTR CALLBACK SaveTGAFileInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PIXIO_TARGA_API INT_PTR CALLBACK SaveTGAExtDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#ifdef __cplusplus
}
#endif
