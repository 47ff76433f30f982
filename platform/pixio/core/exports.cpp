// The exports of pixio_core: errors, bitmap and DIB conversion and the
// pixel operations. Each clears the error code, works through the portable
// core and records its failure.
#include <cstdio>
#include <cstring>

#include "ops.h"
#include "pixio.h"
#include "pixio_guard.h"
#include "win_dib.h"

using namespace pixio;

namespace {

// Runs a DIB-to-DIB operation on a DIB handed in; the new DIB or nullptr.
template <class Operation>
HGLOBAL DibOperation(HGLOBAL dib, Operation operation) {
  return Guarded<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
    SetError(kErrNone);
    LockedDib source(dib);
    int error = source.Error();
    GlobalAllocator result;
    if (error == kErrNone) {
      DibOut out;
      error = operation(source.View(), result, &out);
    }
    if (error) {
      SetError(error);
      return nullptr;
    }
    return result.Release();
  });
}

// Runs an operation on a bitmap's pixels and puts the result back.
template <class Operation>
BOOL InPlace(HBITMAP bitmap, Operation operation) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(kErrNone);
    BitmapPixels pixels;
    int error = ReadBitmap(bitmap, &pixels);
    VectorAllocator result;
    if (error == kErrNone) {
      DibOut out;
      error = operation(pixels.view, result, &out);
    }
    if (error == kErrNone) error = WriteBitmap(bitmap, result.buffer.data(), result.buffer.size());
    SetError(error);
    return error == kErrNone;
  });
}

// Runs an operation on a bitmap's pixels and makes a new bitmap of the result.
template <class Operation>
HBITMAP NewBitmap(HBITMAP bitmap, Operation operation) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    SetError(kErrNone);
    BitmapPixels pixels;
    int error = ReadBitmap(bitmap, &pixels);
    VectorAllocator result;
    DibView view;
    if (error == kErrNone) {
      DibOut out;
      error = operation(pixels.view, result, &out);
    }
    if (error == kErrNone) error = ParseDib(result.buffer.data(), result.buffer.size(), &view);
    HBITMAP made = error == kErrNone ? CreateBitmapFromView(view, &error) : nullptr;
    SetError(error);
    return made;
  });
}

}  // namespace

extern "C" {

int WINAPI ImgError(void) { return LastError(); }

void WINAPI ImgSetError(int code) { SetError(code); }

LPSTR WINAPI ImgErrorString(LPSTR buffer, int code) {
  if (buffer == nullptr) return nullptr;
  if (const char* text = ErrorText(code))
    std::snprintf(buffer, kErrorTextSize, "%s", text);
  else
    std::snprintf(buffer, kErrorTextSize, "Unknown error %d", code);
  return buffer;
}

HGLOBAL WINAPI ConvertBitmapToDIB(HBITMAP bitmap, HPALETTE palette) {
  return Guarded<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
    SetError(kErrNone);
    GlobalAllocator result;
    if (int error = ReadBitmap(bitmap, palette, result)) {
      SetError(error);
      return nullptr;
    }
    return result.Release();
  });
}

HBITMAP WINAPI ConvertDIBToBitmap(HGLOBAL dib) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    SetError(kErrNone);
    LockedDib source(dib);
    int error = source.Error();
    HBITMAP bitmap = error == kErrNone ? CreateBitmapFromView(source.View(), &error) : nullptr;
    SetError(error);
    return bitmap;
  });
}

HPALETTE WINAPI CreateDIBPalette(HGLOBAL dib) {
  return Guarded<HPALETTE>(nullptr, [&]() -> HPALETTE {
    SetError(kErrNone);
    LockedDib source(dib);
    if (int error = source.Error()) {
      SetError(error);
      return nullptr;
    }
    const std::vector<Quad>& colors = source.View().colors;
    HPALETTE palette = nullptr;
    if (colors.empty()) {
      HDC screen = GetDC(nullptr);
      palette = CreateHalftonePalette(screen);
      ReleaseDC(nullptr, screen);
    } else {
      std::vector<uint8_t> storage(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
      auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
      logical->palVersion = 0x300;
      logical->palNumEntries = WORD(colors.size());
      for (size_t i = 0; i < colors.size(); ++i)
        logical->palPalEntry[i] = PALETTEENTRY{colors[i].r, colors[i].g, colors[i].b, 0};
      palette = CreatePalette(logical);
    }
    if (palette == nullptr) SetError(kErrGdi);
    return palette;
  });
}

HBITMAP WINAPI ConvertToMonochromeBitmap(HBITMAP bitmap) { return NewBitmap(bitmap, Monochrome); }

HGLOBAL WINAPI ConvMonoDIBtoGrayscale(HGLOBAL dib, int /*option*/) { return DibOperation(dib, Grayscale); }

HGLOBAL WINAPI ColorBrightnessContrast(HGLOBAL dib, int brightness, int contrast) {
  return DibOperation(dib, [&](const DibView& view, DibAllocator& alloc, DibOut* out) {
    return BrightnessContrast(view, brightness, contrast, alloc, out);
  });
}

HGLOBAL WINAPI FlipDIBHorizontal(HGLOBAL dib) { return DibOperation(dib, FlipHorizontal); }
HGLOBAL WINAPI RotateDIB90(HGLOBAL dib) { return DibOperation(dib, Rotate90); }
HGLOBAL WINAPI RotateDIB180(HGLOBAL dib) { return DibOperation(dib, Rotate180); }
HGLOBAL WINAPI RotateDIB270(HGLOBAL dib) { return DibOperation(dib, Rotate270); }

HGLOBAL WINAPI RotateDIB(HGLOBAL dib, int degrees, int option, LPDWORD /*scratch1*/, LPDWORD /*scratch2*/) {
  return DibOperation(dib, [&](const DibView& view, DibAllocator& alloc, DibOut* out) {
    return RotateAny(view, degrees, (option & kRotateExpand) != 0, alloc, out);
  });
}

HGLOBAL WINAPI SkewDIB(HGLOBAL dib, int x, int y, LPDWORD /*scratch1*/, LPDWORD /*scratch2*/) {
  return DibOperation(dib, [&](const DibView& view, DibAllocator& alloc, DibOut* out) {
    return Skew(view, x, y, alloc, out);
  });
}

BOOL WINAPI InvertBitmap(HBITMAP bitmap) { return InPlace(bitmap, Invert); }
BOOL WINAPI FlipBitmapVertical(HBITMAP bitmap) { return InPlace(bitmap, FlipVertical); }
BOOL WINAPI FlipBitmapHorizontal(HBITMAP bitmap) { return InPlace(bitmap, FlipHorizontal); }
BOOL WINAPI RotateBitmap180(HBITMAP bitmap) { return InPlace(bitmap, Rotate180); }
HBITMAP WINAPI RotateBitmap90(HBITMAP bitmap) { return NewBitmap(bitmap, Rotate90); }
HBITMAP WINAPI RotateBitmap270(HBITMAP bitmap) { return NewBitmap(bitmap, Rotate270); }

}  // extern "C"
