// Small owners of the GDI and kernel handles the image component uses for a
// moment: memory device contexts, global blocks, the hourglass cursor, and
// new bitmaps laid out like an existing one.
#pragma once
#include <windows.h>

#include <string>

#include "graphics.h"

namespace loadimage {

// A memory device context with one bitmap selected for its lifetime.
class MemoryDC {
 public:
  explicit MemoryDC(HBITMAP Bitmap, HDC Compatible = nullptr);
  ~MemoryDC();
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// A global memory block (a packed DIB), freed at scope end.
class GlobalBlock {
 public:
  explicit GlobalBlock(HGLOBAL Handle = nullptr) : handle_(Handle) {}
  ~GlobalBlock() {
    if (handle_) GlobalFree(handle_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  HGLOBAL get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HGLOBAL handle_;
};

// The hourglass for a scope; the cursor shown before comes back at the end,
// also when the scope is left by an exception.
class HourGlass {
 public:
  HourGlass();
  ~HourGlass();
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;

 private:
  TCursor old_;
};

// Notes whether a message box or dialog opened on this thread while it
// lives (a library that reports a failure in its own box).
class BoxWatch {
 public:
  BoxWatch();
  ~BoxWatch();
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;
  bool Opened() const { return opened_; }

 private:
  static LRESULT CALLBACK Hook(int Code, WPARAM WParam, LPARAM LParam);
  HHOOK hook_;
  BoxWatch* previous_;
  bool opened_ = false;
};

// A new blank bitmap of the size given with the layout of Source: a DIB
// section keeps its depth, masks and colour table, a monochrome device
// bitmap stays monochrome, any other becomes a screen-compatible bitmap.
// Null when the system makes none.
HBITMAP CreateLikeBitmap(HBITMAP Source, int Width, int Height);
// Brightness and contrast as the kit's ColorBrightnessContrast gives them,
// in a 24- or 32-bit DIB section's own memory. False, with the pixels
// untouched, for any other bitmap or when the kit gives no levels; the
// palette the kit gives such a picture goes to *Palette.
bool BrightnessContrastInSection(HBITMAP Section, int Brightness, int Contrast, HPALETTE* Palette);
// Bits per pixel of a bitmap handle (0 for none).
int BitmapDepth(HBITMAP Bitmap);
// The extension of the file-name part (from its last dot), cut to four
// characters and upper-cased: ".tiff" gives ".TIF", ".jpeg" ".JPE".
std::string ExtensionKey(const std::string& Name);
// The text of a kit error code.
std::string KitErrorText(int Code);
// Whether the file's first bytes are Signature (false when it cannot be read).
bool StartsWithSignature(const std::string& Name, const std::string& Signature);
// The key of the format whose signature the file starts with (".BMP",
// ".JPG", ".PNG", ".GIF", ".TIF", ".DCX", ".PCX"); empty when none does.
std::string SignatureKey(const std::string& Name);

}  // namespace loadimage
