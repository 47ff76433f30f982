// TIcon (ICO files and icon handles) and TMetafile (enhanced metafiles and
// Windows metafiles, placeable or not), with the metafile canvas.
#include <algorithm>
#include <cstring>

#include "graphics.h"
#include "metacodec.h"

namespace {

// Pairs GetDC with ReleaseDC for the enclosing scope, so the screen DC is also given back when an
// exception leaves the function. Copying is deleted because two copies would release the same DC
// twice.
struct ScreenDC {
  HDC dc = GetDC(nullptr);
  ~ScreenDC() { ReleaseDC(nullptr, dc); }
  ScreenDC() = default;
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
};

// The result is positive even if the device query yields 0, which matters because SetWidth and
// SetHeight use it as a divisor.
int ScreenPixelsPerInch(int index) {
  ScreenDC screen;
  int v = GetDeviceCaps(screen.dc, index);
  return v > 0 ? v : 96;
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Appends the low 16 bits of x, low byte first, and drops the upper bits. Put32 relies on this
// order: 0x12345678 is written as 78 56 34 12.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Reads from the current position to the end of the stream and hands back the starting position in
// Start. This usually consumes more than the one image, so the loaders later move the stream to
// Start plus the length they used.
std::vector<uint8_t> ReadRest(TStream* Stream, int64_t& Start) {
  Start = Stream->Position();
  int64_t available = Stream->Size() - Start;
  if (available <= 0) return {};
  // The limit of 256 MiB also keeps the size within the int that Read takes.
  if (available > (int64_t(256) << 20)) available = int64_t(256) << 20;
  std::vector<uint8_t> data(static_cast<size_t>(available));
  // Shrinks the buffer to the bytes actually delivered, so a short read leaves no zero padding for
  // the parsers to see.
  data.resize(size_t(Stream->Read(data.data(), int(data.size()))));
  return data;
}

}  // namespace

// ---------------------------------------------------------------------------
// TIcon.

ORVO_CLASS_INFO(TIcon)

TIcon::~TIcon() {
  if (handle_) DestroyIcon(handle_);
}

// Takes ownership of Handle and keeps Data as the file bytes that belong to it; empty Data means
// there is no file form. The size is measured from the icon's bitmaps. Changed is not called here,
// so each caller does that afterwards.
void TIcon::SetImage(HICON Handle, std::vector<unsigned char> Data) {
  // Passing the handle already held must not destroy it, because it is stored again on the next
  // line.
  if (handle_ && handle_ != Handle) DestroyIcon(handle_);
  handle_ = Handle;
  data_ = std::move(Data);
  width_ = height_ = 0;
  if (handle_) {
    ICONINFO info{};
    if (GetIconInfo(handle_, &info)) {
      BITMAP bm{};
      if (info.hbmColor && GetObjectA(info.hbmColor, sizeof(bm), &bm)) {
        width_ = bm.bmWidth;
        height_ = bm.bmHeight;
      } else if (info.hbmMask && GetObjectA(info.hbmMask, sizeof(bm), &bm)) {
        width_ = bm.bmWidth;
        // An icon without a colour bitmap stacks its AND and XOR masks in one bitmap of double
        // height: a 32 by 64 mask means a 32 by 32 icon.
        height_ = bm.bmHeight / 2;
      }
      // GetIconInfo creates new bitmaps for the caller, so both must be deleted or each call would
      // leak GDI objects.
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
  }
}

HICON TIcon::Handle() { return handle_; }

void TIcon::SetHandle(HICON Value) {
  if (Value == handle_) return;
  // The object now owns Value. Dropping the old file bytes makes SaveToStream build its output
  // from the new handle.
  SetImage(Value, {});
  Changed(this);
}

// Ownership passes to the caller, who must destroy the icon. Clearing handle_ keeps the destructor
// from destroying it as well.
HICON TIcon::ReleaseHandle() {
  HICON handle = handle_;
  handle_ = nullptr;
  data_.clear();
  width_ = height_ = 0;
  return handle;
}

void TIcon::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::Assign(TPersistent* Source) {
  if (!Source) {
    SetImage(nullptr, {});
    Changed(this);
    return;
  }
  if (auto* icon = dynamic_cast<TIcon*>(Source)) {
    if (icon == this) return;
    // Each object destroys its own handle, so the icon is duplicated rather than shared. The file
    // bytes go along with it, so the copy saves the same file as its source.
    HICON copy = icon->handle_ ? CopyIcon(icon->handle_) : nullptr;
    SetImage(copy, icon->data_);
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TIcon::Draw(TCanvas* Canvas, const TRect& Rect) {
  if (!handle_ || !Canvas) return;
  Canvas->Changing();
  // The handle state is requested before Canvas->handle_ is read directly on the next line.
  Canvas->RequiredState({csHandleValid});
  DrawIconEx(Canvas->handle_, Rect.left, Rect.top, handle_, RectWidth(Rect), RectHeight(Rect), 0, nullptr, DI_NORMAL);
  Canvas->Changed();
}

void TIcon::LoadFromStream(TStream* Stream) {
  int64_t start = 0;
  std::vector<uint8_t> data = ReadRest(Stream, start);
  // The image nearest the system's icon size, the deepest of those.
  metacodec::IconImage image;
  // Both failure checks come before SetImage, so data that can't be used leaves the current icon
  // in place.
  if (!metacodec::ChooseIconImage(data.data(), data.size(), GetSystemMetrics(SM_CXICON), image))
    throw EInvalidGraphic("Icon image is not valid");
  HICON icon = CreateIconFromResourceEx(&data[image.offset], DWORD(image.size), TRUE, 0x00030000, image.width,
                                        image.height, LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic("Icon image is not valid");
  const size_t end = image.end;
  // Only the bytes up to the end of the icon file are kept for saving, and the stream is left just
  // after them so that whatever follows can be read next.
  data.resize(end);
  Stream->SetPosition(start + int64_t(end));
  SetImage(icon, std::move(data));
  Changed(this);
}

void TIcon::SaveToStream(TStream* Stream) {
  // Bytes that came from a file are written back unchanged, including images other than the one
  // chosen for display. Only icons set by handle or loaded from a resource take the longer path
  // below.
  if (!data_.empty()) {
    Stream->WriteBuffer(data_.data(), int(data_.size()));
    return;
  }
  if (!handle_) return;
  // One 24-bit image with its AND mask.
  ICONINFO info{};
  if (!GetIconInfo(handle_, &info)) throw EInvalidGraphic("Icon image is not valid");
  const int w = width_, h = height_;
  // DIB rows are padded to a multiple of 4 bytes. For a width of 17, the colour row is (408 + 31)
  // / 32 * 4 = 52 bytes and the mask row is 48 / 32 * 4 = 4 bytes.
  const size_t colorStride = size_t((w * 24 + 31) / 32 * 4), maskStride = size_t((w + 31) / 32 * 4);
  std::vector<uint8_t> color(colorStride * size_t(h)), mask(maskStride * size_t(h));
  {
    ScreenDC screen;
    // BITMAPINFO has room for just one colour, but GetDIBits writes a table of two for a 1-bit
    // image, so the second entry keeps that write inside the struct.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[2];
    } bi{};
    bi.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    if (info.hbmColor) GetDIBits(screen.dc, info.hbmColor, 0, UINT(h), color.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    // The header is filled again for the 1-bit read. Without a colour bitmap the mask bitmap holds
    // both halves, so twice the rows are requested.
    bi.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, info.hbmColor ? h : 2 * h, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> maskBits(maskStride * size_t(info.hbmColor ? h : 2 * h));
    GetDIBits(screen.dc, info.hbmMask, 0, UINT(info.hbmColor ? h : 2 * h), maskBits.data(),
              reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    if (info.hbmColor) {
      mask.assign(maskBits.begin(), maskBits.begin() + std::ptrdiff_t(mask.size()));
    } else {
      // A monochrome icon: the AND mask is the top half, the XOR image the bottom.
      std::copy(maskBits.begin() + std::ptrdiff_t(mask.size()), maskBits.end(), mask.begin());
      // A positive height makes GetDIBits return rows bottom-up, so the bitmap's lower half, the
      // XOR image, comes first in maskBits. That is why the AND mask was copied from the second
      // half and the pixels are read from the first.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The leftmost pixel is the highest bit of its byte. For x = 10 this tests byte 1 with
          // 0x80 >> 2 = 0x20, and the pixel's three colour bytes start at offset 30 of the row.
          bool white = maskBits[size_t(y) * maskStride + size_t(x / 8)] & (0x80 >> (x % 8));
          std::memset(&color[size_t(y) * colorStride + size_t(3 * x)], white ? 0xFF : 0, 3);
        }
    }
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  const uint32_t imageSize = uint32_t(40 + color.size() + mask.size());
  // The directory entry has one byte for each dimension, and the ICO format uses 0 there to mean
  // 256.
  out.push_back(uint8_t(w >= 256 ? 0 : w));
  out.push_back(uint8_t(h >= 256 ? 0 : h));
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 24);
  // Header, colour rows and mask rows together: a 32 by 32 icon gives 40 + 3072 + 128 = 3240
  // bytes. The offset after it, 22, is the 6-byte file header plus this single 16-byte entry.
  Put32(out, imageSize);
  Put32(out, 22);
  Put32(out, 40);
  Put32(out, uint32_t(w));
  // In an icon the DIB height counts the colour rows and the mask rows together, hence twice the
  // visible height.
  Put32(out, uint32_t(2 * h));
  Put16(out, 1);
  Put16(out, 24);
  // The last six fields of the 40-byte header; only the second, the image size, is not zero.
  for (int i = 0; i < 6; ++i) Put32(out, i == 1 ? uint32_t(color.size() + mask.size()) : 0);
  out.insert(out.end(), color.begin(), color.end());
  out.insert(out.end(), mask.begin(), mask.end());
  Stream->WriteBuffer(out.data(), int(out.size()));
}

void TIcon::LoadFromResourceName(HINSTANCE Instance, const std::string& ResName) {
  // Loaded without LR_SHARED, so the handle belongs to this object and SetImage may destroy it
  // later. Zero sizes with LR_DEFAULTSIZE select the system's icon size.
  HICON icon = HICON(LoadImageA(Instance, ResName.c_str(), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  if (!icon) throw EInvalidGraphic("Resource " + ResName + " not found");
  SetImage(icon, {});
  Changed(this);
}

void TIcon::LoadFromResourceID(HINSTANCE Instance, int ResID) {
  HICON icon = HICON(LoadImageA(Instance, MAKEINTRESOURCEA(ResID), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  if (!icon) throw EInvalidGraphic("Resource " + IntToStr(ResID) + " not found");
  SetImage(icon, {});
  Changed(this);
}

void TIcon::LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) {
  throw EInvalidGraphic("Clipboard does not support Icons");
}

void TIcon::SaveToClipboardFormat(UINT&, HANDLE&, HPALETTE&) {
  throw EInvalidGraphic("Clipboard does not support Icons");
}

// ---------------------------------------------------------------------------
// TMetafile.

ORVO_CLASS_INFO(TMetafile)

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// The frame of an enhanced metafile in hundredths of a millimetre.
void FrameSize(HENHMETAFILE handle, int& mmWidth, int& mmHeight) {
  ENHMETAHEADER header{};
  mmWidth = mmHeight = 0;
  // A null handle or an unreadable header yields a size of 0 by 0, so LoadFromStream can call this
  // before it checks the handle.
  if (!handle || !GetEnhMetaFileHeader(handle, sizeof(header), &header)) return;
  mmWidth = header.rclFrame.right - header.rclFrame.left;
  mmHeight = header.rclFrame.bottom - header.rclFrame.top;
  if (mmWidth <= 0 || mmHeight <= 0) {
    // No frame: the bounds in device pixels, converted.
    int devWidth = header.rclBounds.right - header.rclBounds.left + 1;
    // The bounds include their last pixel, hence the + 1; the same holds for the width.
    int devHeight = header.rclBounds.bottom - header.rclBounds.top + 1;
    // This is only a 0 or 1 flag telling whether the device size is known, not a ratio.
    int mmPerPixelX = header.szlMillimeters.cx > 0 && header.szlDevice.cx > 0 ? 1 : 0;
    if (mmPerPixelX) {
      // Millimetres times 100 gives hundredths. On a device 1920 pixels and 508 mm wide, 96 pixels
      // become 96 * 50800 / 1920 = 2540, which is one inch.
      mmWidth = MulDiv(devWidth, header.szlMillimeters.cx * 100, header.szlDevice.cx);
      mmHeight = MulDiv(devHeight, header.szlMillimeters.cy * 100, header.szlDevice.cy);
    }
  }
}

// The records of a Windows metafile as an enhanced one.
HENHMETAFILE FromWindowsMetafile(const uint8_t* data, size_t size, int mmWidth, int mmHeight) {
  METAFILEPICT picture{MM_ANISOTROPIC, mmWidth, mmHeight, nullptr};
  ScreenDC screen;
  // The size is passed on only when both dimensions are known; otherwise GDI picks a default. The
  // new handle has its own copy of the records, so the caller's buffer may go away.
  return SetWinMetaFileBits(UINT(size), data, screen.dc, (mmWidth > 0 && mmHeight > 0) ? &picture : nullptr);
}

}  // namespace

TMetafile::~TMetafile() {
  if (handle_) DeleteEnhMetaFile(handle_);
  if (palette_) DeleteObject(palette_);
}

// Takes ownership of Handle and drops the cached palette, which was built from the previous image.
// It neither sets enhanced_ nor calls Changed; the callers see to those.
void TMetafile::NewImage(HENHMETAFILE Handle, int MMWidth, int MMHeight, int Inch) {
  if (handle_ && handle_ != Handle) DeleteEnhMetaFile(handle_);
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
  handle_ = Handle;
  mmWidth_ = MMWidth;
  mmHeight_ = MMHeight;
  inch_ = Inch;
}

// Sizes are stored in hundredths of a millimetre, 2540 to the inch. A stored 5080 on a 96 dpi
// screen gives 5080 * 96 / 2540 = 192 pixels.
int TMetafile::Width() const { return MulDiv(mmWidth_, ScreenPixelsPerInch(LOGPIXELSX), 2540); }
int TMetafile::Height() const { return MulDiv(mmHeight_, ScreenPixelsPerInch(LOGPIXELSY), 2540); }

void TMetafile::SetWidth(int Value) { SetMMWidth(MulDiv(Value, 2540, ScreenPixelsPerInch(LOGPIXELSX))); }
void TMetafile::SetHeight(int Value) { SetMMHeight(MulDiv(Value, 2540, ScreenPixelsPerInch(LOGPIXELSY))); }

// Changes only the stated size; the records in the handle are untouched. Draw scales to its
// rectangle and does not use this value.
void TMetafile::SetMMWidth(int Value) {
  if (Value == mmWidth_) return;
  mmWidth_ = Value;
  Changed(this);
}

void TMetafile::SetMMHeight(int Value) {
  if (Value == mmHeight_) return;
  mmHeight_ = Value;
  Changed(this);
}

void TMetafile::SetHandle(HENHMETAFILE Value) {
  if (Value == handle_) return;
  int w = 0, h = 0;
  FrameSize(Value, w, h);
  NewImage(Value, w, h, 0);
  Changed(this);
}

// The caller becomes the owner and must delete the metafile.
HENHMETAFILE TMetafile::ReleaseHandle() {
  HENHMETAFILE handle = handle_;
  handle_ = nullptr;
  mmWidth_ = mmHeight_ = 0;
  return handle;
}

HPALETTE TMetafile::Palette() {
  // Built on first request and kept until NewImage or the destructor deletes it, so callers must
  // not delete the returned palette.
  if (!palette_ && handle_) {
    UINT count = GetEnhMetaFilePaletteEntries(handle_, 0, nullptr);
    if (count > 0 && count != GDI_ERROR) {
      std::vector<unsigned char> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
      auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
      lp->palVersion = 0x300;
      lp->palNumEntries = WORD(count);
      // The palette is created only when the whole set of entries was copied; otherwise the result
      // stays null and the next call tries again.
      if (GetEnhMetaFilePaletteEntries(handle_, count, lp->palPalEntry) == count) palette_ = CreatePalette(lp);
    }
  }
  return palette_;
}

void TMetafile::Assign(TPersistent* Source) {
  if (!Source) {
    NewImage(nullptr, 0, 0, 0);
    Changed(this);
    return;
  }
  if (auto* metafile = dynamic_cast<TMetafile*>(Source)) {
    if (metafile == this) return;
    HENHMETAFILE copy = metafile->handle_ ? CopyEnhMetaFileA(metafile->handle_, nullptr) : nullptr;
    // The size is copied from the source rather than measured from the new handle, because
    // SetMMWidth or SetMMHeight may have made it differ from the frame.
    NewImage(copy, metafile->mmWidth_, metafile->mmHeight_, metafile->inch_);
    enhanced_ = metafile->enhanced_;
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TMetafile::Draw(TCanvas* Canvas, const TRect& Rect) {
  if (!handle_ || !Canvas) return;
  Canvas->Changing();
  Canvas->RequiredState({csHandleValid});
  // The rectangle a metafile plays into includes its right and bottom edges.
  RECT r{Rect.left, Rect.top, Rect.right - 1, Rect.bottom - 1};
  // Playing the records can change the DC's state, so it is saved first and restored afterwards to
  // protect later drawing on this canvas.
  int saved = SaveDC(Canvas->handle_);
  PlayEnhMetaFile(Canvas->handle_, handle_, &r);
  RestoreDC(Canvas->handle_, saved);
  Canvas->Changed();
}

void TMetafile::LoadFromStream(TStream* Stream) {
  int64_t start = 0;
  std::vector<uint8_t> data = ReadRest(Stream, start);
  metacodec::Metafile file;
  if (!metacodec::ParseMetafile(data.data(), data.size(), file)) throw EInvalidGraphic("Metafile is not valid");
  const uint8_t* records = data.data() + file.offset;
  HENHMETAFILE handle = nullptr;
  int mmWidth = file.mmWidth, mmHeight = file.mmHeight;
  if (file.enhanced) {
    handle = SetEnhMetaFileBits(UINT(file.size), records);
    FrameSize(handle, mmWidth, mmHeight);
  } else {
    handle = FromWindowsMetafile(records, file.size, mmWidth, mmHeight);
    // A placeable file states its own size, which is kept. A plain Windows metafile has none, so
    // it is measured from the converted handle.
    if (!file.placeable) FrameSize(handle, mmWidth, mmHeight);
  }
  const size_t used = file.End();
  const int inch = file.inch;
  const bool enhanced = file.enhanced;
  if (!handle) throw EInvalidGraphic("Metafile is not valid");
  // Reached only once a handle exists, so a failed load keeps the old image. The stream then
  // continues just after the metafile.
  Stream->SetPosition(start + int64_t(used));
  NewImage(handle, mmWidth, mmHeight, inch);
  enhanced_ = enhanced;
  Changed(this);
}

void TMetafile::SaveToStream(TStream* Stream) {
  if (!handle_) return;
  // enhanced_ decides the file format, not the kind of handle, since Windows metafiles are also
  // held as enhanced ones and must be converted back here.
  if (enhanced_) {
    UINT size = GetEnhMetaFileBits(handle_, 0, nullptr);
    std::vector<uint8_t> bits(size);
    GetEnhMetaFileBits(handle_, size, bits.data());
    Stream->WriteBuffer(bits.data(), int(bits.size()));
    return;
  }
  // A placeable Windows metafile.
  ScreenDC screen;
  UINT size = GetWinMetaFileBits(handle_, 0, nullptr, MM_ANISOTROPIC, screen.dc);
  if (size == 0) throw EInvalidGraphic("Metafile is not valid");
  std::vector<uint8_t> bits(size);
  GetWinMetaFileBits(handle_, size, bits.data(), MM_ANISOTROPIC, screen.dc);
  int inch = inch_ > 0 ? inch_ : 1440;
  std::vector<uint8_t> out;
  Put32(out, kPlaceableKey);
  // Three zero words: the handle field, then left and top. With the origin at 0, the right and
  // bottom written next equal the width and height.
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  // Converts hundredths of a millimetre to the file's units. A width of 5080 at 1440 units per
  // inch is written as 2880.
  Put16(out, uint32_t(MulDiv(mmWidth_, inch, 2540)));
  Put16(out, uint32_t(MulDiv(mmHeight_, inch, 2540)));
  Put16(out, uint32_t(inch));
  Put32(out, 0);
  uint16_t checksum = 0;
  // The checksum is the XOR of the ten 16-bit words before it, so it must be computed once those
  // 20 bytes are complete and before anything else is appended.
  for (size_t i = 0; i < 20; i += 2) checksum ^= Get16(&out[i]);
  Put16(out, checksum);
  out.insert(out.end(), bits.begin(), bits.end());
  Stream->WriteBuffer(out.data(), int(out.size()));
}

void TMetafile::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE) {
  if (!Data) throw EInvalidGraphic("Unsupported clipboard format");
  if (Format == CF_ENHMETAFILE) {
    // The clipboard keeps its own handle, so this object works on a copy that it can delete.
    HENHMETAFILE copy = CopyEnhMetaFileA(HENHMETAFILE(Data), nullptr);
    if (!copy) throw EInvalidGraphic("Metafile is not valid");
    int w = 0, h = 0;
    FrameSize(copy, w, h);
    NewImage(copy, w, h, 0);
    enhanced_ = true;
    Changed(this);
    return;
  }
  if (Format != CF_METAFILEPICT) throw EInvalidGraphic("Unsupported clipboard format");
  auto* picture = static_cast<METAFILEPICT*>(GlobalLock(Data));
  if (!picture) throw EInvalidGraphic("Metafile is not valid");
  // Copying the structure lets the memory be unlocked at once, before any of the throws below. The
  // hMF inside it still belongs to the caller and is not deleted here.
  METAFILEPICT pict = *picture;
  GlobalUnlock(Data);
  UINT size = GetMetaFileBitsEx(pict.hMF, 0, nullptr);
  std::vector<uint8_t> bits(size);
  if (size == 0 || GetMetaFileBitsEx(pict.hMF, size, bits.data()) != size) throw EInvalidGraphic("Metafile is not valid");
  // Extents that are not positive carry no usable size and become 0, which makes the size come
  // from the converted handle further down.
  int w = pict.xExt > 0 ? pict.xExt : 0, h = pict.yExt > 0 ? pict.yExt : 0;
  metacodec::Metafile file;
  // Only plain Windows records are accepted here, as FromWindowsMetafile is given the buffer from
  // its very start.
  if (!metacodec::ParseMetafile(bits.data(), bits.size(), file) || file.enhanced || file.placeable)
    throw EInvalidGraphic("Metafile is not valid");
  HENHMETAFILE handle = FromWindowsMetafile(bits.data(), file.size, w, h);
  if (!handle) throw EInvalidGraphic("Metafile is not valid");
  if (w == 0 || h == 0) FrameSize(handle, w, h);
  NewImage(handle, w, h, 0);
  enhanced_ = false;
  Changed(this);
}

void TMetafile::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = CF_ENHMETAFILE;
  // Hands out a copy, so the receiver and this object can each delete their own. The format is the
  // enhanced one even when enhanced_ is false, and an empty metafile gives a null handle.
  Data = handle_ ? CopyEnhMetaFileA(handle_, nullptr) : nullptr;
  Palette = nullptr;
}

// ---------------------------------------------------------------------------
// TMetafileCanvas.

ORVO_CLASS_INFO(TMetafileCanvas)

TMetafileCanvas::TMetafileCanvas(TMetafile* Metafile, HDC ReferenceDevice) : metafile_(Metafile) {
  RECT frame{0, 0, Metafile->MMWidth(), Metafile->MMHeight()};
  // Without a full size, no frame is passed and GDI works one out from what is drawn. The frame
  // uses the same hundredths of a millimetre as MMWidth, so no conversion is needed.
  bool sized = frame.right > 0 && frame.bottom > 0;
  HDC dc = CreateEnhMetaFileA(ReferenceDevice, nullptr, sized ? &frame : nullptr, nullptr);
  if (!dc) throw EOutOfResources("Out of system resources");
  dc_ = dc;
  SetHandle(dc);
}

// Recording ends here: the metafile receives the drawing only when the canvas is destroyed, so it
// must outlive the canvas.
TMetafileCanvas::~TMetafileCanvas() {
  HDC dc = dc_;
  // Detaches the canvas before CloseEnhMetaFile makes the DC invalid; the local copy is what gets
  // closed.
  SetHandle(nullptr);
  if (!dc) return;
  // Read before SetHandle, which replaces the size with the frame of the new recording. The size
  // the metafile had is then put back if both dimensions were set.
  int w = metafile_->MMWidth(), h = metafile_->MMHeight();
  HENHMETAFILE handle = CloseEnhMetaFile(dc);
  metafile_->SetHandle(handle);
  if (w > 0 && h > 0) {
    metafile_->SetMMWidth(w);
    metafile_->SetMMHeight(h);
  }
}
