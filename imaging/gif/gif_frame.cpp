// A GIF frame: what it holds, its palette, its rendering on an 8-bit bitmap
// (as stored or dithered onto the colour cube) with its transparency mask,
// and its drawing into a rectangle.
#include <algorithm>
#include <cstring>
#include <memory>

#include "gifimage.h"
#include "typinfo.h"

// Keeps one GIF frame as a buffer of colour indexes and turns it, on demand, into an 8-bit bitmap,
// a transparency mask and a palette. These three are caches, made when first asked for and dropped
// by the Release methods, SetPalette or Clear. Draw places the frame within the logical screen and
// passes the result to StretchDraw, which goes through EnsureMask and GetBitmap to Render. Render
// fills bitmap and mask in one pass, so needMask_ records whether a rendering still owes a mask.
ORVO_CLASS_INFO(TGIFSubImage)

TGIFSubImage::TGIFSubImage(TGIFImage* Image)
    : TGIFItem(Image), colorMap_(new TGIFLocalColorMap(this)), extensions_(new TGIFExtensionList(this)) {
  descriptor_.Separator = gifcore::kImageSeparator;
}

TGIFSubImage::~TGIFSubImage() {
  Clear();
  delete extensions_;
  delete colorMap_;
  if (palette_) DeleteObject(palette_);
}

void TGIFSubImage::Clear() {
  extensions_->Clear();
  colorMap_->Clear();
  data_.clear();
  data_.shrink_to_fit();
  descriptor_.Width = descriptor_.Height = 0;
  transparent_ = false;
  graphicControl_ = nullptr;
  ReleaseDIB();
  ReleaseBitmap();
  ReleaseMask();
  // A palette of the former colours would outlive them.
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
}

void TGIFSubImage::SetWidth(int Value) { descriptor_.Width = uint16_t(Value); }
void TGIFSubImage::SetHeight(int Value) { descriptor_.Height = uint16_t(Value); }

void TGIFSubImage::SetInterlaced(bool Value) {
  // Bit 0x40 is the interlace flag of the image descriptor. The other bits share the byte and must
  // survive: 0x87 becomes 0xC7 when switched on and 0x87 again when switched off.
  descriptor_.PackedFields = uint8_t(Value ? descriptor_.PackedFields | 0x40 : descriptor_.PackedFields & ~0x40);
}

void TGIFSubImage::AllocatePixels() {
  data_.clear();
  data_.shrink_to_fit();
  // Multiplied in 64 bits because two 16-bit sizes can overflow an int: 65535 * 65535 is
  // 4294836225.
  const int64_t size = int64_t(Width()) * Height();
  if (size == 0) return;
  int64_t total = size;
  // The limit holds for the pixels of the whole image, not just of this frame. The frame itself is
  // skipped because its size is already in total, whether or not it has been added to the list
  // yet.
  if (image_)
    for (int i = 0; i < image_->Images()->Count(); ++i)
      if (TGIFSubImage* other = image_->Images()->SubImages(i); other != this) total += other->DataSize();
  if (size > kGIFMaxPixels || total > kGIFMaxPixels) RaiseGIFError(sgifImageTooLarge);
  try {
    data_.assign(size_t(size), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
}

bool TGIFSubImage::Empty() const { return data_.empty() || Width() == 0 || Height() == 0; }

TGIFColorMap* TGIFSubImage::EffectiveColorMap() const {
  // An image table is used only if it has entries. Otherwise the frame's own map is returned even
  // when empty, so callers get a map in every case but must be ready for a count of zero.
  if (colorMap_->Count() == 0 && image_ && image_->Header()->ColorMap()->Count() > 0)
    return image_->Header()->ColorMap();
  return colorMap_;
}

int TGIFSubImage::BitsPerPixel() const { return colorMap_->BitsPerPixel(); }

TGIFVersion TGIFSubImage::GetVersion() const {
  return colorMap_->Sorted() || extensions_->Count() > 0 ? gv89a : gv87a;
}

// ---------------------------------------------------------------------------
// Cached bitmap, mask and palette.

void TGIFSubImage::ReleaseBitmap() { FreeAndNil(bitmap_); }

void TGIFSubImage::ResetBitmap() {
  ReleaseBitmap();
  bitmap_ = new TBitmap;
}

void TGIFSubImage::ReplaceBitmap(TBitmap* Bitmap) {
  ReleaseBitmap();
  if (Bitmap) Assign(Bitmap);
}

void TGIFSubImage::ReleaseMask() {
  if (mask_) DeleteObject(mask_);
  mask_ = nullptr;
  // Makes the next rendering build a mask again. Without this, EnsureMask would take the missing
  // mask to mean that the frame has no transparent pixel.
  needMask_ = true;
}

// Render is what creates the mask, so a cached bitmap has to go first, or GetBitmap would return
// it without rendering. The result is false when no pixel turned out to be transparent or the
// rendering was aborted; the caller then draws the frame opaque.
bool TGIFSubImage::EnsureMask() {
  if (needMask_ && transparent_) {
    ReleaseBitmap();
    GetBitmap();
  }
  return mask_ != nullptr;
}

// Looks in order at the cached bitmap, the cached handle, the colour cube when dithering, the
// frame's table, the image's table and finally grey levels. The caller must not delete the result:
// it remains the property of the bitmap, the frame or the image.
HPALETTE TGIFSubImage::Palette() {
  if (bitmap_ && bitmap_->Palette()) return bitmap_->Palette();
  if (palette_) return palette_;
  if (image_ && image_->DoDither()) {
    palette_ = CreateColorCubePalette();
    return palette_;
  }
  if (colorMap_->Count() > 0) {
    palette_ = colorMap_->CreatePaletteHandle();
    return palette_;
  }
  // The image's handle is passed on without being stored in palette_, since the frame deletes
  // whatever palette_ holds.
  if (image_ && image_->Header()->ColorMap()->Count() > 0) return image_->Palette();
  // No colour table at all (which the format allows): grey levels from black
  // to white, as many as this frame's largest index needs.
  const int top = data_.empty() ? 0 : *std::max_element(data_.begin(), data_.end());
  // Indexes count from zero, so a largest index of 5 asks for a palette with room for six colours.
  palette_ = CreateGreyPalette(1 << BitsForColors(top + 1));
  return palette_;
}

// Takes over Value, which the frame deletes later, except when it is the cached bitmap's own
// handle. The early return matters: setting the current handle again would otherwise delete it and
// then store it.
void TGIFSubImage::SetPalette(HPALETTE Value) {
  if (Value == palette_) return;
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
  if (bitmap_ && bitmap_->Palette() != Value) {
    ReleaseBitmap();
    palette_ = Value;
    if (image_) {
      image_->SetPaletteModified(true);
      image_->Changed(this);
    }
  } else {
    // The cached bitmap's own palette stays the bitmap's: the frame keeps a copy.
    palette_ = bitmap_ && Value ? CopyPaletteHandle(Value) : Value;
  }
}

// Renders on first use and keeps the result. An EAbort from a progress handler is swallowed here
// and bitmap_ is still null then, as it is for an empty frame, so callers have to expect null.
// Other exceptions go on to the caller after the closing progress report.
TBitmap* TGIFSubImage::GetBitmap() {
  if (bitmap_ || Empty()) return bitmap_;
  const std::string text = GIFText(sgifRendering);
  auto report = [&](TProgressStage Stage, int Percent) {
    if (image_) image_->Progress(this, Stage, uint8_t(Percent), Stage == psEnding && image_->PaletteModified(),
                                 TRect{}, text);
  };
  report(psStarting, 0);
  try {
    bitmap_ = Render(image_ && image_->DoDither());
  } catch (const EAbort&) {
    report(psEnding, 0);
    return bitmap_;
  } catch (...) {
    report(psEnding, 0);
    throw;
  }
  report(psEnding, 100);
  return bitmap_;
}

TBitmap* TGIFSubImage::Render(bool Dithered) {
  auto bitmap = std::make_unique<TBitmap>();
  ForcePixelFormat(bitmap.get(), pf8bit);
  bitmap->SetSize(Width(), Height());
  // The bitmap gets a copy because the frame or the image goes on owning the handle that Palette
  // returns.
  bitmap->SetPalette(CopyPaletteHandle(Palette()));
  if (Empty()) return bitmap.release();

  const bool build = needMask_ && transparent_;
  std::vector<uint8_t> mask;
  int transparentIndex = -1;
  // Rows of a one-bit bitmap given to CreateBitmap are padded to 16 bits: a width of 17 gives 32 /
  // 16 * 2 = 4 bytes, a width of 16 gives 2.
  const int maskStride = (Width() + 15) / 16 * 2;
  if (!mask_ && build && graphicControl_) {
    transparentIndex = graphicControl_->TransparentColorIndex();
    mask.assign(size_t(maskStride) * size_t(Height()), 0);
  }

  // Colours for the dithering; indexes beyond the table are black.
  uint8_t colors[256 * 3] = {};
  std::unique_ptr<gifcore::CubeDitherer> ditherer;
  if (Dithered) {
    TGIFColorMap* map = EffectiveColorMap();
    std::memcpy(colors, map->Data(), size_t(map->Count()) * 3);
    bool used[256] = {};
    // Collects the indexes that really occur, so that the lookup beyond the table is made only
    // when a pixel needs it. With 16 colours and a stored index of 20, Colors(20) is called and
    // the loop ends.
    for (uint8_t v : data_) used[v] = true;
    for (int i = map->Count(); i < 256; ++i)
      if (used[i]) {
        map->Colors(i);  // warns once
        break;
      }
    ditherer = std::make_unique<gifcore::CubeDitherer>(Width(), colors, transparentIndex);
  }

  bool anyTransparent = false;
  const std::string text = GIFText(sgifRendering);
  for (int y = 0; y < Height(); ++y) {
    if (y % 32 == 0 && image_) image_->Progress(this, psRunning, uint8_t(y * 100 / Height()), false, TRect{}, text);
    const uint8_t* row = data_.data() + size_t(y) * size_t(Width());
    auto* line = static_cast<uint8_t*>(bitmap->ScanLine(y));
    uint8_t* maskRow = mask.empty() ? nullptr : mask.data() + size_t(y) * size_t(maskStride);
    if (ditherer) {
      // The |= evaluates the call on each row. A short-circuiting || would leave the rows after
      // the first transparent pixel without output.
      anyTransparent |= ditherer->Row(y, row, line, maskRow);
    } else {
      std::memcpy(line, row, size_t(Width()));
      if (maskRow) anyTransparent |= gifcore::MaskRow(row, Width(), transparentIndex, maskRow);
    }
  }
  bitmap->Changed(bitmap.get());
  // CreateBitmap copies the bits, so the vector may go out of scope. Without any transparent pixel
  // mask_ stays null, which sends StretchDraw down its opaque path.
  if (!mask.empty() && anyTransparent) mask_ = CheckGDIHandle(CreateBitmap(Width(), Height(), 1, 1, mask.data()));
  // Only now: a rendering ended early (an abort from the progress handler)
  // leaves the mask to the next one.
  needMask_ = false;
  return bitmap.release();
}

// ---------------------------------------------------------------------------
// Drawing.

TRect TGIFSubImage::FramePlacement(const TRect& Rect) const {
  // A logical screen without a size is taken as large as the frame reaches.
  int screenWidth = image_ ? image_->Width() : 0;
  int screenHeight = image_ ? image_->Height() : 0;
  if (screenWidth <= 0) screenWidth = std::max(1, Left() + Width());
  if (screenHeight <= 0) screenHeight = std::max(1, Top() + Height());
  const int w = RectWidth(Rect), h = RectHeight(Rect);
  // Both edges are scaled from the screen's origin, so frames that touch on the screen still touch
  // after rounding. With a screen 100 wide drawn into 50 pixels starting at 10, a frame at 20 with
  // width 30 runs from 10 + 10 = 20 to 10 + 25 = 35.
  return TRect{Rect.left + MulDiv(Left(), w, screenWidth), Rect.top + MulDiv(Top(), h, screenHeight),
               Rect.left + MulDiv(Left() + Width(), w, screenWidth),
               Rect.top + MulDiv(Top() + Height(), h, screenHeight)};
}

void TGIFSubImage::Draw(TCanvas* Canvas, const TRect& Rect, bool DrawTransparent) {
  StretchDraw(Canvas, FramePlacement(Rect), DrawTransparent);
}

namespace {

// Deletes a GDI object and restores a device context's selection at scope end.
struct Selection {
  HDC dc;
  HGDIOBJ old;
  Selection(HDC Dc, HGDIOBJ Object) : dc(Dc), old(SelectObject(Dc, Object)) {}
  ~Selection() { SelectObject(dc, old); }
};
struct MemoryDC {
  HDC dc;
  explicit MemoryDC(HDC Compatible) : dc(CheckGDIHandle(CreateCompatibleDC(Compatible))) {}
  ~MemoryDC() { DeleteDC(dc); }
};
struct GdiObject {
  HGDIOBJ object;
  explicit GdiObject(HGDIOBJ Object) : object(CheckGDIHandle(Object)) {}
  ~GdiObject() { DeleteObject(object); }
};

}  // namespace

// Copies the source through the mask (1 = keep the destination).
void MaskedStretchBlt(HDC DestDC, int DestX, int DestY, int DestW, int DestH, HDC SrcDC, int SrcX, int SrcY, int SrcW,
                      int SrcH, HDC MaskDC, int MaskX, int MaskY) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  // MaskBlt cannot stretch, so it serves only for equal sizes on the NT platform. Everything else
  // is composed below from an AND and an OR step.
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && DestW == SrcW && DestH == SrcH) {
    // The mask context's bitmap, found by selecting another in its place.
    GdiObject probe(CreateCompatibleBitmap(SrcDC, 1, 1));
    HBITMAP mask = static_cast<HBITMAP>(SelectObject(MaskDC, probe.object));
    MaskBlt(DestDC, DestX, DestY, DestW, DestH, SrcDC, SrcX, SrcY, mask, MaskX, MaskY,
            MAKEROP4(0x00AA0029 /* keep the destination */, SRCCOPY));
    // Gives the caller's context its mask back before probe is destroyed, since a bitmap must not
    // be deleted while it is selected.
    SelectObject(MaskDC, mask);
    return;
  }
  MemoryDC image(DestDC);
  GdiObject imageBitmap(CreateCompatibleBitmap(DestDC, SrcW, SrcH));
  // The declaration order counts: destructors run in reverse, so the bitmap is deselected before
  // it is deleted, and the context goes last.
  Selection imageSelection(image.dc, imageBitmap.object);
  MemoryDC inverted(DestDC);
  GdiObject invertedBitmap(CreateBitmap(SrcW, SrcH, 1, 1, nullptr));
  Selection invertedSelection(inverted.dc, invertedBitmap.object);
  BitBlt(inverted.dc, 0, 0, SrcW, SrcH, MaskDC, MaskX, MaskY, NOTSRCCOPY);

  HPALETTE palette = static_cast<HPALETTE>(GetCurrentObject(SrcDC, OBJ_PAL));
  if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  HPALETTE oldPalette = SelectPalette(image.dc, palette, FALSE);
  RealizePalette(image.dc);
  // Opaque pixels keep the source, transparent ones turn black.
  BitBlt(image.dc, 0, 0, SrcW, SrcH, inverted.dc, 0, 0, SRCCOPY);
  BitBlt(image.dc, 0, 0, SrcW, SrcH, SrcDC, SrcX, SrcY, SRCAND);

  // With these colours a mask bit of 1 becomes white and 0 black. Where the bit is 1, the AND
  // keeps the destination and the OR adds black, so nothing changes; where it is 0, the AND clears
  // the pixel and the OR puts the source in.
  const COLORREF oldText = SetTextColor(DestDC, RGB(0, 0, 0));
  const COLORREF oldBack = SetBkColor(DestDC, RGB(255, 255, 255));
  // Drops surplus rows and columns instead of combining them, so mask and image are thinned alike
  // when shrunk.
  const int oldMode = SetStretchBltMode(DestDC, COLORONCOLOR);
  StretchBlt(DestDC, DestX, DestY, DestW, DestH, MaskDC, MaskX, MaskY, SrcW, SrcH, SRCAND);
  StretchBlt(DestDC, DestX, DestY, DestW, DestH, image.dc, 0, 0, SrcW, SrcH, SRCPAINT);
  SetStretchBltMode(DestDC, oldMode);
  SetTextColor(DestDC, oldText);
  SetBkColor(DestDC, oldBack);
  if (oldPalette) SelectPalette(image.dc, oldPalette, FALSE);
}

void TGIFSubImage::StretchDraw(TCanvas* Canvas, const TRect& Rect, bool DrawTransparent) {
  if (!Canvas) return;
  // EnsureMask has to run before GetBitmap, because it may delete the cached bitmap and render a
  // new one.
  if (DrawTransparent && transparent_ && EnsureMask()) {
    TBitmap* bitmap = GetBitmap();
    if (!bitmap) return;
    TCanvas* source = bitmap->Canvas();
    source->RequiredState({csHandleValid});
    MemoryDC maskDC(nullptr);
    Selection maskSelection(maskDC.dc, mask_);
    // The copy goes straight to the device context, past the canvas's own drawing methods, so
    // Changing and Changed are called by hand around it.
    Canvas->Changing();
    Canvas->RequiredState({csHandleValid});
    MaskedStretchBlt(Canvas->Handle(), Rect.left, Rect.top, RectWidth(Rect), RectHeight(Rect), source->Handle(), 0, 0,
                     Width(), Height(), maskDC.dc, 0, 0);
    Canvas->Changed();
    return;
  }
  if (TBitmap* bitmap = GetBitmap()) Canvas->StretchDraw(Rect, bitmap);
}

void TGIFSubImage::AssignTo(TPersistent* Dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->Assign(GetBitmap());
    return;
  }
  inherited::AssignTo(Dest);
}
