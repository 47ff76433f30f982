// The exports of pixio_core: errors, bitmap and DIB conversion and the
// pixel operations. Each clears the error code, works through the portable
// core and records its failure.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Runs a same-size operation on a DIB section's own memory, a band of rows
// at a time, each band going through the operation as a DIB of its own:
// no copy of the whole picture is made. Rows keep their places, or with
// Mirrored trade places with their mirror rows (the flips that move rows).
// Colors: the colour table the operation gives (8 bits or fewer).
template <class Operation>
int InSection(const DibView& section, bool mirrored, Operation operation, std::vector<Quad>* colors) {
  constexpr int kBand = 64;
  const size_t stride = section.stride;
  auto* memory = const_cast<uint8_t*>(section.bits);
  auto row = [&](int r) { return memory + stride * size_t(r); };
  std::vector<uint8_t> rows;
  VectorAllocator result;
  // Runs the operation on `count` rows held bottom-up at `bits`.
  auto run = [&](const uint8_t* bits, int count, DibOut* out) {
    DibView band = section;
    band.topDown = false;
    band.height = count;
    band.bits = bits;
    if (int error = operation(band, result, out)) return error;
    if (section.bitCount <= 8 && colors->empty()) {
      DibView made;
      if (ParseDib(result.buffer.data(), result.buffer.size(), &made) == kErrNone) *colors = made.colors;
    }
    return int(kErrNone);
  };
  if (!mirrored) {
    for (int top = 0; top < section.height; top += kBand) {
      const int count = std::min(kBand, section.height - top);
      DibOut out;
      if (int error = run(row(top), count, &out)) return error;
      std::memcpy(row(top), out.bits, stride * size_t(count));
    }
    return kErrNone;
  }
  // Rows [top, top + n) and their mirrors go through together; the result
  // holds the mirrors' new rows first.
  for (int top = 0;;) {
    const int left = section.height - 2 * top;
    if (left <= 0) break;
    const int n = left == 1 ? 1 : std::min(kBand, left / 2);
    const int bottom = section.height - top - n;
    rows.resize(stride * size_t(left == 1 ? 1 : 2 * n));
    std::memcpy(rows.data(), row(top), stride * size_t(n));
    if (left > 1) std::memcpy(rows.data() + stride * size_t(n), row(bottom), stride * size_t(n));
    DibOut out;
    if (int error = run(rows.data(), left == 1 ? 1 : 2 * n, &out)) return error;
    std::memcpy(row(top), out.bits, stride * size_t(n));
    if (left > 1) std::memcpy(row(bottom), out.bits + stride * size_t(n), stride * size_t(n));
    top += n;
  }
  return kErrNone;
}

// Runs an operation on a bitmap's pixels and puts the result back: a DIB
// section in its own memory, a device bitmap through a copy.
template <class Operation>
BOOL InPlace(HBITMAP bitmap, Operation operation, bool mirrored) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(kErrNone);
    if (bitmap != nullptr && GetObjectType(bitmap) == OBJ_BITMAP) {
      DibView section;
      if (ViewOfSection(bitmap, &section)) {
        std::vector<Quad> colors;
        int error = InSection(section, mirrored, operation, &colors);
        if (error == kErrNone && section.bitCount <= 8 && colors != section.colors)
          error = SetSectionColors(bitmap, colors);
        SetError(error);
        return error == kErrNone;
      }
    }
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
    // A DIB section is read where it lies; a device bitmap through a copy.
    BitmapPixels pixels;
    DibView source;
    int error = kErrNone;
    if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP || !ViewOfSection(bitmap, &source)) {
      error = ReadBitmap(bitmap, &pixels);
      source = pixels.view;
    }
    // The result is made straight into the new bitmap's rows.
    SectionAllocator result;
    if (error == kErrNone) {
      DibOut out;
      error = operation(source, result, &out);
    }
    SetError(error);
    return error == kErrNone ? result.Release() : nullptr;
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

BOOL WINAPI InvertBitmap(HBITMAP bitmap) { return InPlace(bitmap, Invert, false); }
BOOL WINAPI FlipBitmapVertical(HBITMAP bitmap) { return InPlace(bitmap, FlipVertical, true); }
BOOL WINAPI FlipBitmapHorizontal(HBITMAP bitmap) { return InPlace(bitmap, FlipHorizontal, false); }
BOOL WINAPI RotateBitmap180(HBITMAP bitmap) { return InPlace(bitmap, Rotate180, true); }
HBITMAP WINAPI RotateBitmap90(HBITMAP bitmap) { return NewBitmap(bitmap, Rotate90); }
HBITMAP WINAPI RotateBitmap270(HBITMAP bitmap) { return NewBitmap(bitmap, Rotate270); }

}  // extern "C"
