// LoadMetaFileIntoBitmap: placeable WMF, plain WMF and EMF drawn on white at
// their own size. The record chain is checked before GDI sees the bits.
#include <algorithm>
#include <cstring>

#include "pixio.h"
#include "pixio_guard.h"
#include "win_dib.h"

using namespace pixio;

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kMaxMetafileBytes = size_t(64) << 20;
// A metafile that names a larger size is drawn scaled down to this side.
constexpr int kMaxSide = 8192;
// A plain WMF that sets no window extent is drawn at this size.
constexpr int kDefaultWidth = 640, kDefaultHeight = 480;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return int16_t(Le16(p)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
int32_t S32(const uint8_t* p) { return int32_t(Le32(p)); }

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;  // logical units
  bool known = false;
};

// Walks the records of a Windows metafile; notes its window origin and extent.
int CheckWmf(const uint8_t* data, size_t size, Frame* window) {
  if (size < 18) return kErrTruncated;
  const uint16_t type = Le16(data), headerWords = Le16(data + 2);
  if ((type != 1 && type != 2) || headerWords != 9) return kErrNotThisFormat;
  size_t offset = 18;
  while (true) {
    if (size - offset < 6) return kErrTruncated;
    const uint64_t words = Le32(data + offset);
    const uint16_t function = Le16(data + offset + 4);
    if (words < 3) return kErrCorrupt;
    if (words * 2 > size - offset) return kErrTruncated;
    if (function == 0) return kErrNone;  // end of file
    if (words >= 5 && (function == 0x020B || function == 0x020C)) {
      const int y = S16(data + offset + 6), x = S16(data + offset + 8);
      if (function == 0x020B) {
        window->left = x;
        window->top = y;
      } else {
        window->width = x;
        window->height = y;
        window->known = true;
      }
    }
    offset += size_t(words * 2);
  }
}

int CheckEmf(const uint8_t* data, size_t size) {
  size_t offset = 0;
  while (true) {
    if (size - offset < 8) return kErrTruncated;
    const uint32_t type = Le32(data + offset), bytes = Le32(data + offset + 4);
    if (bytes < 8 || bytes % 4 != 0) return kErrCorrupt;
    if (bytes > size - offset) return kErrTruncated;
    if (offset == 0 && (type != 1 || bytes < 88)) return kErrCorrupt;
    if (type == 14) return kErrNone;  // EMR_EOF
    offset += bytes;
  }
}

// Pixels for a length in units of which perInch make an inch.
int64_t ToPixels(int64_t length, int64_t perInch, int dpi) {
  return (std::abs(length) * dpi + perInch / 2) / perInch;
}

// Keeps the aspect ratio while holding each side within kMaxSide.
bool FitSize(int64_t* width, int64_t* height) {
  if (*width <= 0 || *height <= 0) return false;
  const int64_t longest = std::max(*width, *height);
  if (longest > kMaxSide) {
    *width = std::max<int64_t>(1, *width * kMaxSide / longest);
    *height = std::max<int64_t>(1, *height * kMaxSide / longest);
  }
  return true;
}

// A white 24-bit DIB section selected into a memory DC, for drawing on.
class Canvas {
 public:
  Canvas(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = bitmap_ ? CreateCompatibleDC(nullptr) : nullptr;
    if (dc_) {
      old_ = SelectObject(dc_, bitmap_);
      PatBlt(dc_, 0, 0, width, height, WHITENESS);
    }
  }
  ~Canvas() {
    if (dc_) {
      SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC Dc() const { return dc_; }
  // Hands the bitmap on, out of the DC.
  HBITMAP Release() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    dc_ = nullptr;
    HBITMAP bitmap = bitmap_;
    bitmap_ = nullptr;
    return bitmap;
  }

 private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Where the window of a WMF lands in the picture: origin and size in pixels.
struct Viewport {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

void MapWindow(HDC dc, const Frame& window, const Viewport& view) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, window.left, window.top, nullptr);
  SetWindowExtEx(dc, window.width, window.height, nullptr);
  SetViewportOrgEx(dc, int(view.x), int(view.y), nullptr);
  SetViewportExtEx(dc, int(view.width), int(view.height), nullptr);
}

// The pixels a WMF's drawing covers with its window on view, recorded
// into an enhanced metafile that notes its bounds (empty when it draws nothing).
RECT DrawingBounds(HMETAFILE metafile, const Frame& window, const Viewport& view) {
  RECT bounds{0, 0, -1, -1};
  HDC screen = GetDC(nullptr);
  HDC recorder = CreateEnhMetaFileA(screen, nullptr, nullptr, nullptr);
  ReleaseDC(nullptr, screen);
  if (recorder == nullptr) return bounds;
  MapWindow(recorder, window, view);
  PlayMetaFile(recorder, metafile);
  HENHMETAFILE recorded = CloseEnhMetaFile(recorder);
  ENHMETAHEADER header{};
  if (recorded && GetEnhMetaFileHeader(recorded, sizeof header, &header))
    bounds = RECT{header.rclBounds.left, header.rclBounds.top, header.rclBounds.right, header.rclBounds.bottom};
  if (recorded) DeleteEnhMetaFile(recorded);
  return bounds;
}

HBITMAP DrawWmf(HMETAFILE metafile, const Frame& window, const Viewport& view, int64_t width, int64_t height,
                int* error) {
  Canvas canvas{int(width), int(height)};
  if (!canvas.Dc()) {
    *error = kErrNoMemory;
    return nullptr;
  }
  MapWindow(canvas.Dc(), window, view);
  PlayMetaFile(canvas.Dc(), metafile);
  GdiFlush();
  return canvas.Release();
}

// A WMF drawn with its window on a width x height picture.
HBITMAP DrawPlainWmf(const uint8_t* bits, size_t size, const Frame& window, int64_t width, int64_t height, int* error) {
  if (!FitSize(&width, &height)) {
    *error = kErrEmptyImage;
    return nullptr;
  }
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(size), bits);
  if (metafile == nullptr) {
    *error = kErrCorrupt;
    return nullptr;
  }
  HBITMAP result = DrawWmf(metafile, window, Viewport{0, 0, width, height}, width, height, error);
  DeleteMetaFile(metafile);
  return result;
}

// A placeable WMF: its box at its units per inch, grown to take in whatever
// the drawing puts outside the box (as GDI shows such files whole).
HBITMAP DrawPlaceableWmf(const uint8_t* bits, size_t size, const Frame& box, int inch, int dpi, int* error) {
  const int64_t width = ToPixels(box.width, inch, dpi), height = ToPixels(box.height, inch, dpi);
  if (width <= 0 || height <= 0) {
    *error = kErrEmptyImage;
    return nullptr;
  }
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(size), bits);
  if (metafile == nullptr) {
    *error = kErrCorrupt;
    return nullptr;
  }
  const Viewport boxView{0, 0, width, height};
  const RECT drawn = DrawingBounds(metafile, box, boxView);
  int64_t left = 0, top = 0, right = width, bottom = height;
  if (drawn.right >= drawn.left && drawn.bottom >= drawn.top) {
    left = std::min<int64_t>(left, drawn.left);
    top = std::min<int64_t>(top, drawn.top);
    right = std::max<int64_t>(right, int64_t(drawn.right) + 1);
    bottom = std::max<int64_t>(bottom, int64_t(drawn.bottom) + 1);
  }
  int64_t canvasWidth = right - left, canvasHeight = bottom - top;
  FitSize(&canvasWidth, &canvasHeight);
  // Scaled down with the picture when it is larger than the kit draws.
  const Viewport view{-left * canvasWidth / (right - left), -top * canvasHeight / (bottom - top),
                      std::max<int64_t>(1, width * canvasWidth / (right - left)),
                      std::max<int64_t>(1, height * canvasHeight / (bottom - top))};
  HBITMAP result = DrawWmf(metafile, box, view, canvasWidth, canvasHeight, error);
  DeleteMetaFile(metafile);
  return result;
}

HBITMAP DrawEmf(const uint8_t* data, size_t size, int dpi, int* error) {
  if ((*error = CheckEmf(data, size)) != kErrNone) return nullptr;
  // The picture frame is in hundredths of a millimetre; the bounds in
  // device pixels serve when it is empty.
  int64_t width = int64_t(S32(data + 32)) - S32(data + 24);
  int64_t height = int64_t(S32(data + 36)) - S32(data + 28);
  if (width > 0 && height > 0) {
    width = ToPixels(width, 2540, dpi);
    height = ToPixels(height, 2540, dpi);
  } else {
    width = int64_t(S32(data + 16)) - S32(data + 8) + 1;
    height = int64_t(S32(data + 20)) - S32(data + 12) + 1;
  }
  if (!FitSize(&width, &height)) {
    *error = kErrEmptyImage;
    return nullptr;
  }
  HENHMETAFILE metafile = SetEnhMetaFileBits(UINT(size), data);
  if (metafile == nullptr) {
    *error = kErrCorrupt;
    return nullptr;
  }
  Canvas canvas{int(width), int(height)};
  HBITMAP result = nullptr;
  if (canvas.Dc()) {
    const RECT area{0, 0, int(width), int(height)};
    PlayEnhMetaFile(canvas.Dc(), metafile, &area);
    GdiFlush();
    result = canvas.Release();
  } else {
    *error = kErrNoMemory;
  }
  DeleteEnhMetaFile(metafile);
  return result;
}

}  // namespace

extern "C" HBITMAP WINAPI LoadMetaFileIntoBitmap(LPCSTR name) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    SetError(kErrNone);
    std::vector<uint8_t> file;
    int error = ReadWholeFile(name, kMaxMetafileBytes, &file);
    HBITMAP bitmap = nullptr;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    const uint8_t* data = file.data();
    const size_t size = file.size();
    if (error) {
    } else if (size >= 4 && Le32(data) == kPlaceableKey) {
      // 22-byte placeable header: bounding box and units per inch, then a WMF.
      Frame window;
      if (size < 22) {
        error = kErrTruncated;
      } else if (Le16(data + 14) == 0) {
        error = kErrCorrupt;
      } else if ((error = CheckWmf(data + 22, size - 22, &window)) == kErrNone) {
        const int left = S16(data + 6), top = S16(data + 8), right = S16(data + 10), bottom = S16(data + 12);
        const Frame box{left, top, right - left, bottom - top, true};
        bitmap = DrawPlaceableWmf(data + 22, size - 22, box, Le16(data + 14), dpi, &error);
      }
    } else if (size >= 44 && Le32(data) == 1 && Le32(data + 40) == kEmfSignature) {
      bitmap = DrawEmf(data, size, dpi, &error);
    } else if (size >= 4 && (Le16(data) == 1 || Le16(data) == 2) && Le16(data + 2) == 9) {
      Frame window;
      if ((error = CheckWmf(data, size, &window)) == kErrNone) {
        if (!window.known) window = Frame{0, 0, kDefaultWidth, kDefaultHeight, true};
        bitmap = DrawPlainWmf(data, size, window, std::abs(window.width), std::abs(window.height), &error);
      }
    } else {
      error = kErrNotThisFormat;
    }
    if (bitmap == nullptr && error == kErrNone) error = kErrFailed;
    SetError(error);
    return bitmap;
  });
}
