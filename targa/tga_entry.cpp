// Whole files in one call: load into a bitmap, a packed DIB or the
// clipboard; save a bitmap, a packed DIB or the clipboard's bitmap.
#include "tga_codec.h"

namespace orvo::targa {

namespace {

// The hourglass while a long step runs.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

constexpr char kShortTitle[] = "pixio_targa";

bool ShowDialog(const char* name, DLGPROC proc, HGLOBAL handle) {
  return DialogBoxParamA(g_instance, name, GetActiveWindow(), proc, reinterpret_cast<LPARAM>(handle)) >= 1;
}

// Shared tail of the savers: dialog, encode, close. A failure leaves its code
// (GetTGAError) and shows nothing: the calling program decides what the user
// sees, in its own window.
BOOL FinishSave(HGLOBAL handle, bool prepared, BOOL compress, BOOL showDialog, HGLOBAL dib) {
  bool ok = prepared;
  if (ok) {
    Locked<TGAOriginalFile> f(handle);
    if (!f) {
      SetError(2);
      ok = false;
    } else if (compress) {
      f->imageType |= 8;
    } else {
      f->imageType &= ~8;
    }
  }
  if (ok && showDialog) ok = ShowDialog("TGASAVEINFO", SaveTGAFileInfoDlgProc, handle);
  if (ok) {
    WaitCursor wait;
    ok = dib ? EncodeTGAImageFromDIB(handle, dib, nullptr) : EncodeTGAImage(handle, nullptr);
  }
  if (ok && CloseTGAFile(handle)) return TRUE;
  // The code of the failing step stays readable after the call.
  const DWORD code = GetTGAError();
  // A failed close leaves the object: drop it and its unfinished file too.
  RemoveTGAFileInfo(handle);
  SetError(code);
  return FALSE;
}

}  // namespace

}  // namespace orvo::targa

using namespace orvo::targa;

extern "C" {

HBITMAP WINAPI LoadTGAFileIntoBitmap(LPCSTR name, BOOL showDialog) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    SetError(0);
    CompactHeap();
    HGLOBAL handle = OpenTGAFile(name, TGA_MODE_READ);
    if (!handle) return nullptr;
    HBITMAP bitmap = nullptr;
    if (!showDialog || ShowDialog("TGALOADINFO", LoadTGAFileInfoDlgProc, handle)) {
      WaitCursor wait;
      bitmap = GetTGADimensions(handle, FALSE);
      if (bitmap && !DecodeTGAImage(handle, FlushTGALine)) {
        DeleteObject(bitmap);
        bitmap = nullptr;
      }
    }
    const DWORD code = GetTGAError();
    CloseTGAFile(handle);
    if (!bitmap) SetError(code);
    return bitmap;
  });
}

HGLOBAL WINAPI LoadTGAFileIntoDIB(LPCSTR name, BOOL showDialog, TGALineProc lineProc) {
  return Guarded<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
    SetError(0);
    CompactHeap();
    HGLOBAL handle = OpenTGAFile(name, TGA_MODE_READ);
    if (!handle) return nullptr;
    HGLOBAL dib = nullptr;
    if (!showDialog || ShowDialog("TGALOADINFO", LoadTGAFileInfoDlgProc, handle)) {
      WaitCursor wait;
      dib = DecodeTGAImageIntoDIB(handle, lineProc);
    }
    const DWORD code = GetTGAError();
    CloseTGAFile(handle);
    if (!dib) SetError(code);
    return dib;
  });
}

BOOL WINAPI LoadTGAFileIntoClipboard(LPCSTR name, BOOL showDialog) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    HBITMAP bitmap = LoadTGAFileIntoBitmap(name, showDialog);
    if (!bitmap) return FALSE;
    // TRUE only when the clipboard holds the picture; otherwise the system's
    // reason as a file-style code.
    bool placed = false;
    if (OpenClipboard(nullptr)) {
      placed = EmptyClipboard() && SetClipboardData(CF_BITMAP, bitmap);
      if (!placed) SetError(SystemErrorCode());
      CloseClipboard();
    } else {
      SetError(SystemErrorCode());
    }
    if (!placed) DeleteObject(bitmap);
    return placed;
  });
}

BOOL WINAPI SaveTGAFileFromBitmap(LPCSTR name, HBITMAP bitmap, HPALETTE palette, BOOL compress, BOOL showDialog) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    CompactHeap();
    HGLOBAL handle = OpenTGAFile(name, TGA_MODE_CREATE);
    if (!handle) return FALSE;
    return FinishSave(handle, PutTGADimensions(bitmap, palette, handle), compress, showDialog, nullptr);
  });
}

BOOL WINAPI SaveDIBInTGAFormat(LPCSTR name, HGLOBAL dib, BOOL compress, BOOL showDialog) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    CompactHeap();
    HGLOBAL handle = OpenTGAFile(name, TGA_MODE_CREATE);
    if (!handle) return FALSE;
    return FinishSave(handle, PutTGADimensionsFromDIB(dib, handle), compress, showDialog, dib);
  });
}

BOOL WINAPI SaveTGAFileFromClipboard(LPCSTR name, BOOL compress, BOOL showDialog) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    BOOL result = FALSE;
    if (IsClipboardFormatAvailable(CF_BITMAP)) {
      if (!OpenClipboard(nullptr)) {
        MessageBoxA(GetActiveWindow(), "Could not open clipboard", kShortTitle, MB_OK | MB_ICONEXCLAMATION);
      } else {
        HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
        CloseClipboard();
        if (bitmap)
          result = SaveTGAFileFromBitmap(name, bitmap, nullptr, compress, showDialog);
        else
          MessageBoxA(GetActiveWindow(), "Could not receive bitmap from clipboard", kShortTitle,
                      MB_OK | MB_ICONEXCLAMATION);
      }
    }
    if (!result) MessageBoxA(GetActiveWindow(), "Saving has failed.", "TGA error", MB_OK | MB_ICONEXCLAMATION);
    return result;
  });
}

HBITMAP WINAPI LoadTGAIntoBitmap(LPCSTR name, BOOL showDialog) { return LoadTGAFileIntoBitmap(name, showDialog); }

HGLOBAL WINAPI LoadTGAIntoDIB(LPCSTR name, BOOL showDialog) { return LoadTGAFileIntoDIB(name, showDialog, nullptr); }

BOOL WINAPI SaveBitmapInTGAFormat(LPCSTR name, HBITMAP bitmap, HPALETTE palette, BOOL compress, BOOL showDialog) {
  return SaveTGAFileFromBitmap(name, bitmap, palette, compress, showDialog);
}

}  // extern "C"
