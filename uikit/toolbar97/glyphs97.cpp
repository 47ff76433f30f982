/*
 * Turns a glyph strip or an image list entry into ready-made pictures for each button state and
 * paints them together with the caption and drop arrow. PaintContent lays the parts out first,
 * then PaintGlyph asks MakeStateImage for the picture, which is built on first need and remembered
 * as a variant and a slot. The pictures sit in image lists shared by size among all TButtonGlyph
 * objects, through one cache that lives as long as the count of those objects is above zero. A
 * change of glyph, mask, count, image list or disabled style gives the slots back through
 * DropImages, and the next paint builds them again.
 */
#include "glyphs97.h"

#include <algorithm>
#include <memory>

namespace {

// Both codes leave the destination alone where the brush is not applied. They need a source that
// expands to pure black and white, so callers first set the destination's text colour to black and
// its background to white.
constexpr DWORD ROP_DSPDxax = 0x00E20746;  // brush where the source is 1
constexpr DWORD ROP_PSDPxax = 0x00B8074A;  // brush where the source is 0

// Lives while any glyph object does; made on first need.
TGlyphCache* glyphCache = nullptr;
// Counts TButtonGlyph objects, not images; the last destructor deletes the cache.
int glyphUsers = 0;

// An RGB value without the palette-relative flag.
COLORREF PlainRGB(TColor Colour) { return ColorToRGB(Colour) & 0x00FFFFFF; }

// Returns a new palette that the caller must hand on or delete, or null for a null or empty one.
// LOGPALETTE already holds one entry, so the buffer has one to spare.
HPALETTE CopyPalette(HPALETTE Palette) {
  if (!Palette) return nullptr;
  WORD count = 0;
  if (!GetObjectA(Palette, sizeof count, &count) || count == 0) return nullptr;
  std::vector<unsigned char> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = count;
  GetPaletteEntries(Palette, 0, count, log->palPalEntry);
  return CreatePalette(log);
}

// A bitmap of W x H: monochrome, or of the screen's format.
std::unique_ptr<TBitmap> NewBitmap(int W, int H, bool Mono, TColor Fill) {
  auto b = std::make_unique<TBitmap>();
  b->SetMonochrome(Mono);
  b->Canvas()->Brush()->SetColor(Fill);
  b->SetSize(W, H);
  return b;
}

// The pixels of a bitmap as 32-bit top-down 0x00RRGGBB values.
std::vector<uint32_t> Pixels32(TBitmap* Bitmap) {
  const int w = Bitmap->Width(), h = Bitmap->Height();
  std::vector<uint32_t> bits(size_t(w) * size_t(h));
  if (bits.empty()) return bits;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height asks for top-down rows, and 32-bit rows need no padding, so pixel (x, y) is
  // simply bits[y * w + x].
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HPALETTE palette = Bitmap->Palette();
  HBITMAP handle = Bitmap->Handle();
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  GetDIBits(dc, handle, 0, UINT(h), bits.data(), &bi, DIB_RGB_COLORS);
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  DeleteDC(dc);
  // The fourth byte carries no colour. Clearing it lets the values be compared directly with those
  // from DibOrder.
  for (uint32_t& p : bits) p &= 0x00FFFFFF;
  return bits;
}

// COLORREF (0x00BBGGRR) to the DIB order (0x00RRGGBB).
uint32_t DibOrder(COLORREF C) { return (GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C); }

// Monochrome copy of a part of a bitmap (colour sources: white becomes 1).
std::unique_ptr<TBitmap> MonoCopy(TBitmap* Source, const TRect& R, int W, int H) {
  auto mono = NewBitmap(W, H, true, clWhite);
  HDC src = Source->Canvas()->Handle();
  // A blit from colour to monochrome writes 1 where a pixel equals the source DC's background
  // colour and 0 elsewhere. The DC belongs to the Source canvas, so its old colour is put back
  // afterwards.
  COLORREF oldBk = SetBkColor(src, RGB(255, 255, 255));
  BitBlt(mono->Canvas()->Handle(), 0, 0, RectWidth(R), RectHeight(R), src, R.left, R.top, SRCCOPY);
  SetBkColor(src, oldBk);
  return mono;
}

}  // namespace

// Null while no TButtonGlyph exists; unlike GlyphCache, this does not create the cache.
TGlyphCache* SharedGlyphLists() { return glyphCache; }

TGlyphCache* TButtonGlyph::GlyphCache() {
  if (!glyphCache) glyphCache = new TGlyphCache;
  return glyphCache;
}

// ---------------------------------------------------------------------------
// Module routines

TBitmap* CopyAsDIB(TBitmap* Bitmap) {
  // The caller owns the returned bitmap. A source without a handle or without area yields only its
  // size and palette, with no pixels copied.
  auto result = std::make_unique<TBitmap>();
  result->SetPalette(CopyPalette(Bitmap->Palette()));
  result->SetSize(Bitmap->Width(), Bitmap->Height());
  if (Bitmap->HandleAllocated() && Bitmap->Width() > 0 && Bitmap->Height() > 0) {
    // Room for the header and 256 colours, the largest table an uncompressed bitmap of up to 8
    // bits per pixel needs.
    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    HBITMAP source = Bitmap->Handle();
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE palette = Bitmap->Palette();
    HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc);
    // The header first, then every line.
    if (GetDIBits(dc, source, 0, 0, nullptr, bi, DIB_RGB_COLORS)) {
      // The first call fills in only the header. Forcing BI_RGB makes the second one deliver plain
      // rows, which the stride below assumes, and a zero biClrUsed means the full table for the
      // depth.
      bi->bmiHeader.biCompression = BI_RGB;
      if (bi->bmiHeader.biBitCount < 16) bi->bmiHeader.biClrUsed = 0;
      // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, (408 + 31) / 32 = 13 words,
      // so 52 bytes.
      const size_t stride = ((size_t(bi->bmiHeader.biWidth) * bi->bmiHeader.biBitCount + 31) / 32) * 4;
      std::vector<unsigned char> bits(stride * size_t(std::abs(bi->bmiHeader.biHeight)));
      bi->bmiHeader.biSizeImage = DWORD(bits.size());
      const int lines = GetDIBits(dc, source, 0, UINT(Bitmap->Height()), bits.data(), bi, DIB_RGB_COLORS);
      if (lines > 0) SetDIBits(dc, result->Handle(), 0, UINT(lines), bits.data(), bi, DIB_RGB_COLORS);
    }
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    DeleteDC(dc);
  }
  return result.release();
}

// Sets Mask to 1 where a source pixel exactly equals one of Colours, and to 0 elsewhere. The
// comparison runs in memory on 24-bit values, so the device does no colour matching. A colour of
// -1 stands for the lower-left pixel of the whole Source, not of SourceRect.
void MaskFromDIBColors(TBitmap* Mask, TBitmap* Source, const TRect& SourceRect, const std::vector<TColor>& Colours,
                       SIZE Size) {
  const int sw = Source->Width(), sh = Source->Height();
  std::vector<uint32_t> pixels = Pixels32(Source);
  std::vector<uint32_t> wanted;
  for (TColor c : Colours) {
    if (c == -1) {
      // Rows are top-down, so the lower-left pixel starts the last row: index 15 * 16 = 240 in a
      // 16 x 16 bitmap.
      if (sw > 0 && sh > 0) wanted.push_back(pixels[size_t(sh - 1) * size_t(sw)]);
    } else {
      wanted.push_back(DibOrder(PlainRGB(c)));
    }
  }
  // A monochrome DIB, rows padded to 4 bytes, black (0) and white (1).
  const int w = std::max<int>(Size.cx, 1), h = std::max<int>(Size.cy, 1);
  const size_t stride = ((size_t(w) + 31) / 32) * 4;
  std::vector<unsigned char> bits(stride * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    const int sy = SourceRect.top + y;
    // Positions outside the source or SourceRect keep their 0 bits, so Size may be larger than
    // SourceRect.
    if (sy < 0 || sy >= sh || sy >= SourceRect.bottom) continue;
    for (int x = 0; x < w; ++x) {
      const int sx = SourceRect.left + x;
      if (sx < 0 || sx >= sw || sx >= SourceRect.right) continue;
      const uint32_t p = pixels[size_t(sy) * size_t(sw) + size_t(sx)];
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1 of the row.
      if (std::find(wanted.begin(), wanted.end(), p) != wanted.end())
        bits[size_t(y) * stride + size_t(x) / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  // BITMAPINFO declares a single colour, but a 1-bit DIB needs two. Entry 0 stays black through
  // the zero initialisation.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } bi{};
  bi.header.biSize = sizeof(BITMAPINFOHEADER);
  bi.header.biWidth = w;
  bi.header.biHeight = -h;
  bi.header.biPlanes = 1;
  bi.header.biBitCount = 1;
  bi.header.biCompression = BI_RGB;
  bi.colors[1] = RGBQUAD{255, 255, 255, 0};
  HBITMAP mono = CreateBitmap(w, h, 1, 1, nullptr);
  HDC dc = GetDC(nullptr);
  SetDIBits(dc, mono, 0, UINT(h), bits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  Mask->SetHandle(mono);
}

// Gives the same kind of mask as MaskFromDIBColors, but lets the device compare: each colour in
// turn becomes the source's background colour, and the blit sets 1 where pixels match it.
void MaskFromColors(TBitmap* Mask, TBitmap* Source, const TRect& SourceRect, const std::vector<TColor>& Colours,
                    SIZE Size) {
  auto mono = NewBitmap(std::max<int>(Size.cx, 1), std::max<int>(Size.cy, 1), true, clBlack);
  HDC src = Source->Canvas()->Handle();
  HDC dst = mono->Canvas()->Handle();
  const COLORREF oldBk = GetBkColor(src);
  bool first = true;
  for (TColor c : Colours) {
    COLORREF key;
    if (c == -1) key = GetPixel(src, 0, Source->Height() - 1);
    else key = ColorToRGB(c);
    SetBkColor(src, key);
    // The first pass overwrites the mask; later passes are ORed in, so a pixel that matches any of
    // the colours ends up 1.
    BitBlt(dst, 0, 0, RectWidth(SourceRect), RectHeight(SourceRect), src, SourceRect.left, SourceRect.top,
           first ? SRCCOPY : SRCPAINT);
    first = false;
  }
  SetBkColor(src, oldBk);
  Mask->SetHandle(mono->ReleaseHandle());
}

// Paints Colour where Mask is 1 and keeps the destination where it is 0. Only the left and top of
// DestRect are used; the extent comes from Size.
void PaintThroughMask(TBitmap* Mask, HDC Dest, const TRect& DestRect, TColor Colour, SIZE Size) {
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Colour));
  HGDIOBJ oldBrush = SelectObject(Dest, brush);
  const COLORREF oldText = SetTextColor(Dest, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(Dest, RGB(255, 255, 255));
  BitBlt(Dest, DestRect.left, DestRect.top, Size.cx, Size.cy, Mask->Canvas()->Handle(), 0, 0, ROP_DSPDxax);
  SetBkColor(Dest, oldBk);
  SetTextColor(Dest, oldText);
  SelectObject(Dest, oldBrush);
  DeleteObject(brush);
}

// ---------------------------------------------------------------------------
// TGlyphList

ORVO_CLASS_INFO(TGlyphList)

TGlyphList::TGlyphList(int AWidth, int AHeight) : TImageList(nullptr, AWidth, AHeight), used_(new TBits) {}

TGlyphList::~TGlyphList() { delete used_; }

// Marks a slot as taken and returns it; the caller still has to put its picture there. Freed slots
// keep their old image in the list, so the indexes other glyphs have stored stay valid. The use
// count is left to the callers, who raise it once the picture is in.
int TGlyphList::ReserveSlot() {
  int slot = used_->OpenBit();
  if (slot >= Count()) {
    // No free slot: an empty image makes one.
    auto blank = NewBitmap(Width(), Height(), false, clBtnFace);
    auto mask = NewBitmap(Width(), Height(), true, clWhite);
    // The index the list reports is the one that counts, so it replaces the guess from OpenBit.
    slot = ImageList_Add(Handle(), blank->Handle(), mask->Handle());
    if (slot < 0) throw EInvalidOperation("Unable to Replace Image");
  }
  used_->SetBits(slot, true);
  return slot;
}

// If the replacement fails, the slot is marked free again and the count stays as it was.
// ReturnIfUnused depends on that count to tell whether a list can go.
int TGlyphList::AddWithMask(TBitmap* Image, TBitmap* Mask) {
  const int slot = ReserveSlot();
  try {
    Replace(slot, Image, Mask);
  } catch (...) {
    used_->SetBits(slot, false);
    throw;
  }
  ++count_;
  return slot;
}

// Works like AddWithMask, but the transparent parts are found by colour instead of being given as
// a mask.
int TGlyphList::AddKeyed(TBitmap* Image, TColor KeyColour) {
  const int slot = ReserveSlot();
  try {
    ReplaceKeyed(slot, Image, KeyColour);
  } catch (...) {
    used_->SetBits(slot, false);
    throw;
  }
  ++count_;
  return slot;
}

// Replacing an image needs a finished mask, so the keyed picture is first added as a temporary
// entry, drawn out as image and mask, and then written over Slot. The temporary entry is appended
// at the end, so removing it moves no other slot.
void TGlyphList::ReplaceKeyed(int Slot, TBitmap* Image, TColor KeyColour) {
  if (!HandleAllocated()) return;
  CheckImage(Image);
  int temp = -1;
  try {
    // clDefault is a marker rather than a colour and must pass through unchanged; real colours
    // lose their palette flag.
    temp = AddMasked(Image, KeyColour == clDefault ? clDefault : TColor(PlainRGB(KeyColour)));
  } catch (const EInvalidOperation&) {
    throw EInvalidOperation("Unable to Replace Image");
  }
  auto image = NewBitmap(Width(), Height(), false, clBtnFace);
  auto mask = NewBitmap(Width(), Height(), true, clWhite);
  ImageList_Draw(Handle(), temp, image->Canvas()->Handle(), 0, 0, ILD_NORMAL);
  ImageList_Draw(Handle(), temp, mask->Canvas()->Handle(), 0, 0, ILD_MASK);
  const bool ok = ImageList_Replace(Handle(), Slot, image->Handle(), mask->Handle()) != 0;
  // Removed before the result is checked, so a failed replacement leaves no extra entry behind
  // either.
  ImageList_Remove(Handle(), temp);
  if (!ok) throw EInvalidOperation("Unable to Replace Image");
  Change();
}

// A slot that is out of range or already free is ignored, so releasing twice cannot lower the
// count twice. The image itself stays in the list until the slot is reused.
void TGlyphList::ReleaseSlot(int Slot) {
  if (Slot < 0 || Slot >= used_->Size() || !used_->Bits(Slot)) return;
  --count_;
  used_->SetBits(Slot, false);
}

// ---------------------------------------------------------------------------
// TGlyphCache

ORVO_CLASS_INFO(TGlyphCache)

TGlyphCache::~TGlyphCache() {
  for (TGlyphList* list : lists_) delete list;
}

// Sizes must match exactly. A new list starts with no used slots, so the caller must either add an
// image or give the list back with ReturnIfUnused.
TGlyphList* TGlyphCache::ListForSize(int AWidth, int AHeight) {
  for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
    if ((*it)->Width() == AWidth && (*it)->Height() == AHeight) return *it;
  auto* list = new TGlyphList(AWidth, AHeight);
  lists_.push_back(list);
  return list;
}

// Deletes a list once no glyph has a slot in it. The caller's pointer may be dangling afterwards
// and must be dropped; null and lists the cache does not hold are ignored.
void TGlyphCache::ReturnIfUnused(TGlyphList* List) {
  if (!List || List->UsedCount() != 0) return;
  auto it = std::find(lists_.begin(), lists_.end(), List);
  if (it == lists_.end()) return;
  lists_.erase(it);
  delete List;
}

// ---------------------------------------------------------------------------
// TButtonGlyph

ORVO_CLASS_INFO(TButtonGlyph)

TButtonGlyph::TButtonGlyph() : glyph_(new TBitmap), glyphMask_(new TBitmap) {
  // Editing either bitmap in place therefore also discards the finished images, not only assigning
  // a new one.
  glyph_->OnChange = TNotifyEvent(this, &TButtonGlyph::GlyphBitmapChanged);
  glyphMask_->OnChange = TNotifyEvent(this, &TButtonGlyph::GlyphBitmapChanged);
  for (auto& row : stateIndexes_)
    for (int& i : row) i = -1;
  ++glyphUsers;
  GlyphCache();
}

// The handlers go first, so that freeing the bitmaps cannot call back into a half-destroyed
// object. DropImages must run before the count falls, while the cache its lists belong to still
// exists.
TButtonGlyph::~TButtonGlyph() {
  glyph_->OnChange = nullptr;
  glyphMask_->OnChange = nullptr;
  delete glyphMask_;
  delete glyph_;
  delete imageChangeLink_;
  DropImages();
  // Other glyphs may still paint from the cache, with or without images.
  if (--glyphUsers == 0) {
    delete glyphCache;
    glyphCache = nullptr;
  }
}

// All slots are released before the lists are looked at, because a list counts as unused only
// after its last slot is gone. A list in which other glyphs still have slots survives; this glyph
// merely forgets it.
void TButtonGlyph::DropImages() {
  for (int v = 0; v < 2; ++v)
    for (int& slot : stateIndexes_[v]) {
      if (slot != -1 && stateLists_[v]) stateLists_[v]->ReleaseSlot(slot);
      slot = -1;
    }
  for (TGlyphList*& list : stateLists_) {
    if (glyphCache) glyphCache->ReturnIfUnused(list);
    list = nullptr;
  }
}

// The lower-left pixel becomes the key colour, stored with the palette-relative flag: white is
// kept as 0x02FFFFFF, and PlainRGB strips the flag again. Other senders, including null, leave the
// key as it was. The images are dropped before OnChange, so a repaint from that handler already
// builds new ones.
void TButtonGlyph::GlyphBitmapChanged(TObject* Sender) {
  if (Sender == glyph_ && glyph_->Width() > 0 && glyph_->Height() > 0) {
    const COLORREF c = PlainRGB(glyph_->Canvas()->Pixels(0, glyph_->Height() - 1));
    keyColor_ = TColor(c | 0x02000000);
  }
  DropImages();
  if (OnChange) OnChange(this);
}

void TButtonGlyph::ImagesChanged(TObject*) { GlyphBitmapChanged(nullptr); }

// Assumes square images side by side: 64 x 16 gives 4. A width that is no multiple of the height,
// such as 40 x 16, or a quotient above 5, such as 96 x 16, counts as one image.
void TButtonGlyph::CountGlyphs() {
  int n = 1;
  if (!glyph_->Empty() && glyph_->Height() > 0 && glyph_->Width() % glyph_->Height() == 0) {
    const int q = glyph_->Width() / glyph_->Height();
    if (q < 6) n = q;
  }
  SetNumGlyphs(n);
}

// The count is worked out anew here, so a caller that wants a different one must call SetNumGlyphs
// after this.
void TButtonGlyph::SetGlyph(TBitmap* Value) {
  DropImages();
  glyph_->Assign(Value);
  CountGlyphs();
}

// The mask is read with the same source rectangles as the glyph, so its images must lie at the
// same places in the strip.
void TButtonGlyph::SetGlyphMask(TBitmap* Value) {
  DropImages();
  glyphMask_->Assign(Value);
}

// An image list entry is a single picture, so the count is 1 while Images is set. A value outside
// 1 to 5 also becomes 1. OnChange is called even if the count stays the same.
void TButtonGlyph::SetNumGlyphs(int Value) {
  DropImages();
  numGlyphs_ = (images_ || Value <= 0 || Value > 5) ? 1 : Value;
  GlyphBitmapChanged(nullptr);
}

// The index is stored unchecked; MakeStateImage tests it against the list when a picture is
// wanted.
void TButtonGlyph::SetImageIndex(int Value) {
  imageIndex_ = Value;
  if (images_) GlyphBitmapChanged(nullptr);
}

// The old list must be unregistered before the pointer is overwritten. One change link serves
// successive lists and is freed when Images becomes null; the list itself is not owned.
// CountGlyphs then resets the count, drops the images and notifies the owner.
void TButtonGlyph::SetImages(TCustomImageList* Value) {
  if (images_ && imageChangeLink_) images_->UnRegisterChanges(imageChangeLink_);
  images_ = Value;
  if (images_) {
    if (!imageChangeLink_) {
      imageChangeLink_ = new TChangeLink;
      imageChangeLink_->OnChange = TNotifyEvent(this, &TButtonGlyph::ImagesChanged);
    }
    images_->RegisterChanges(imageChangeLink_);
  } else {
    FreeAndNil(imageChangeLink_);
  }
  CountGlyphs();
}

// Only drops the images; OnChange is not called from here, so the new style shows at the next
// paint.
void TButtonGlyph::SetOldDisabledStyle(bool Value) {
  if (oldDisabledStyle_ == Value) return;
  oldDisabledStyle_ = Value;
  DropImages();
}

// The size of one image, not of the strip: 64 x 16 with four images gives 16 x 16.
SIZE TButtonGlyph::GlyphSize() const {
  if (images_) return SIZE{images_->Width(), images_->Height()};
  return SIZE{glyph_->Width() / std::max(numGlyphs_, 1), glyph_->Height()};
}

TButtonGlyph::TStateImage TButtonGlyph::MakeStateImage(TButtonState State) {
  int s = int(State);
  if (s < 0 || s > 4) s = 0;
  // A state the strip has no image for shares the picture of state 0. bsDisabled is exempt because
  // its picture can be generated.
  if (s != bsDisabled && s >= numGlyphs_) s = 0;
  // The disabled picture is stored under variant 0 and the others under variant 1, so at most one
  // of the two entries is set for a state.
  for (int v : {1, 0})
    if (stateIndexes_[v][s] != -1) return TStateImage{v, stateIndexes_[v][s]};

  // A bad index or an empty bitmap gives no image, and nothing is remembered, so a later call
  // tries again.
  if (images_) {
    if (imageIndex_ < 0 || imageIndex_ >= images_->Count()) return {};
  } else if (glyph_->Width() == 0 || glyph_->Height() == 0) {
    return {};
  }
  const int variant = s == bsDisabled ? 0 : 1;
  const int slot = MakeImage(s, variant);
  if (slot == -1) return {};
  return TStateImage{variant, slot};
}

// What the steps of one state image share.
struct TButtonGlyph::TImageWork {
  int S = 0;            // the state, 0 .. 4
  int Variant = 1;      // 0: the disabled image, one pixel larger
  int IW = 0, IH = 0;   // one image of the strip or list
  TRect Source;         // that image in the strip
  bool HasMask = false; // GlyphMask decides transparency
  bool HighColour = false;  // masks from DIB data rather than the device
  std::unique_ptr<TBitmap> Work;      // (IW + big) x (IH + big), face-coloured
  std::unique_ptr<TBitmap> ListMask;  // the image list's mask (with Images)
  SIZE Size() const { return SIZE{IW, IH}; }
};

// Makes the image of state S in the list of Variant; returns its slot.
int TButtonGlyph::MakeImage(int S, int Variant) {
  TImageWork w;
  if (!PrepareImageWork(S, Variant, w)) return -1;
  TGlyphCache* cache = GlyphCache();
  TGlyphList* list = stateLists_[Variant];
  // The disabled variant needs one extra column and row: a 16 x 16 glyph uses the 17 x 17 list for
  // it and the 16 x 16 list for its other states.
  if (!list) list = cache->ListForSize(w.IW + (Variant == 0), w.IH + (Variant == 0));
  int slot = -1;
  try {
    // The disabled picture comes from the strip only if the strip has at least two images;
    // otherwise it is embossed from the first image or the list entry.
    if (S != bsDisabled) slot = AddStateImage(w, list);
    else if (numGlyphs_ >= 2 && !images_) slot = AddStripDisabledImage(w, list);
    else slot = AddEmbossedImage(w, list);
  } catch (...) {
    // A list that this glyph does not hold must not stay without users.
    if (!stateLists_[Variant]) cache->ReturnIfUnused(list);
    throw;
  }
  // List and slot are recorded only once the image exists, so an exception leaves the glyph's own
  // records unchanged.
  stateLists_[Variant] = list;
  stateIndexes_[Variant][S] = slot;
  // The glyphs keep their pixels but give their device contexts back.
  glyph_->FreeContext();
  glyphMask_->FreeContext();
  return slot;
}

// The sizes, the source rectangle and the work bitmap of state S.
bool TButtonGlyph::PrepareImageWork(int S, int Variant, TImageWork& W) {
  const SIZE g = GlyphSize();
  // A strip narrower than its image count divides to zero: 3 pixels for 4 images give width 0 and
  // no picture.
  if (g.cx <= 0 || g.cy <= 0) return false;
  W.S = S;
  W.Variant = Variant;
  W.IW = g.cx;
  W.IH = g.cy;
  W.HasMask = !images_ && !glyphMask_->Empty();
  if (!images_) {
    const TPixelFormat pf = glyph_->PixelFormat();
    W.HighColour = !glyph_->Monochrome() && pf != pf1bit && pf != pf4bit;
  }
  const int big = Variant == 0 ? 1 : 0;
  W.Work = NewBitmap(W.IW + big, W.IH + big, false, clBtnFace);
  // The work bitmap gets its own copy, since the glyph keeps its palette.
  if (!images_ && glyph_->Palette()) W.Work->SetPalette(CopyPalette(glyph_->Palette()));
  // State 2 with 16-pixel images starts at x = 32. A state beyond the strip reads the first image,
  // which is how a single-image strip supplies the source for its disabled picture.
  W.Source = Bounds((S < numGlyphs_ ? S : 0) * W.IW, 0, W.IW, W.IH);
  if (images_) {
    W.ListMask = NewBitmap(W.IW, W.IH, true, clWhite);
    ImageList_Draw(images_->Handle(), imageIndex_, W.ListMask->Canvas()->Handle(), 0, 0, ILD_MASK);
  }
  return true;
}

// Up, down, exclusive and hot: the image as it is.
int TButtonGlyph::AddStateImage(TImageWork& W, TGlyphList* List) {
  // Transparency comes from the image list's mask with Images, else from GlyphMask if there is
  // one, else from a key colour.
  HDC workDC = W.Work->Canvas()->Handle();
  if (images_) {
    ImageList_Draw(images_->Handle(), imageIndex_, workDC, 0, 0, ILD_NORMAL);
    return List->AddWithMask(W.Work.get(), W.ListMask.get());
  }
  BitBlt(workDC, 0, 0, W.IW, W.IH, glyph_->Canvas()->Handle(), W.Source.left, W.Source.top, SRCCOPY);
  if (W.HasMask) {
    auto mask = MonoCopy(glyphMask_, W.Source, W.IW, W.IH);
    return List->AddWithMask(W.Work.get(), mask.get());
  }
  return List->AddKeyed(W.Work.get(), clDefault);
}

// The strip's own disabled image: white and grey follow the system's
// highlight and shadow colours.
int TButtonGlyph::AddStripDisabledImage(TImageWork& W, TGlyphList* List) {
  HDC workDC = W.Work->Canvas()->Handle();
  const int iw = W.IW, ih = W.IH;
  BitBlt(workDC, 0, 0, iw, ih, glyph_->Canvas()->Handle(), W.Source.left, W.Source.top, SRCCOPY);
  // The masks are taken from the untouched glyph, not from the work bitmap. Otherwise highlight or
  // shadow colours already painted could be mistaken for white or grey in the strip.
  TBitmap whiteMask, greyMask;
  auto maskOf = [&](TBitmap* Mask, TColor Colour) {
    if (W.HighColour) MaskFromDIBColors(Mask, glyph_, W.Source, {Colour}, W.Size());
    else MaskFromColors(Mask, glyph_, W.Source, {Colour}, W.Size());
  };
  maskOf(&whiteMask, clWhite);
  maskOf(&greyMask, clGray);
  std::unique_ptr<TBitmap> mask;
  if (W.HasMask) {
    mask = MonoCopy(glyphMask_, W.Source, iw, ih);
  } else {
    mask = std::make_unique<TBitmap>();
    maskOf(mask.get(), TColor(PlainRGB(keyColor_)));
  }
  PaintThroughMask(&whiteMask, workDC, Bounds(0, 0, iw, ih), clBtnHighlight, W.Size());
  PaintThroughMask(&greyMask, workDC, Bounds(0, 0, iw, ih), clBtnShadow, W.Size());
  // One more column and row, transparent.
  auto grown = NewBitmap(iw + 1, ih + 1, true, clWhite);
  // Work bitmap, mask and list must agree in size. The added edge keeps the white fill, and white
  // in a mask means transparent.
  BitBlt(grown->Canvas()->Handle(), 0, 0, iw, ih, mask->Canvas()->Handle(), 0, 0, SRCCOPY);
  return List->AddWithMask(W.Work.get(), grown.get());
}

// The shape of the generated disabled image: a monochrome bitmap of the
// image's size (0 on the shape in the new style, 1 in the old).
std::unique_ptr<TBitmap> TButtonGlyph::DisabledShape(TImageWork& W) {
  const int iw = W.IW, ih = W.IH;
  std::unique_ptr<TBitmap> src;
  TRect srcRect = W.Source;
  if (images_) {
    // In the old style a white ground keeps transparent parts out of the search for black below.
    // In the new style the list's mask is ORed in later, so the ground does not matter there.
    src = NewBitmap(iw, ih, false, oldDisabledStyle_ ? clWhite : clBtnFace);
    ImageList_Draw(images_->Handle(), imageIndex_, src->Canvas()->Handle(), 0, 0, ILD_NORMAL);
    srcRect = Bounds(0, 0, iw, ih);
  } else {
    // A copy is needed because the old style paints into src; doing that on the glyph would alter
    // it and set off its change handler.
    src.reset(CopyAsDIB(glyph_));
  }
  auto shape = std::make_unique<TBitmap>();
  auto colourMask = [&](const std::vector<TColor>& Colours) {
    // HighColour is left false for image lists, so they are named here to get the exact comparison
    // too.
    if (images_ || W.HighColour) MaskFromDIBColors(shape.get(), src.get(), srcRect, Colours, W.Size());
    else MaskFromColors(shape.get(), src.get(), srcRect, Colours, W.Size());
  };
  TBitmap* transparency = images_ ? W.ListMask.get() : (W.HasMask ? glyphMask_ : nullptr);
  const TRect transparencyRect = images_ ? Bounds(0, 0, iw, ih) : W.Source;
  if (!oldDisabledStyle_) {
    if (transparency) {
      // In the new style 1 means background: white, silver or transparent. Whatever stays 0 is the
      // shape.
      colourMask({clWhite, clSilver});
      // Everything transparent counts as background too.
      auto t = MonoCopy(transparency, transparencyRect, iw, ih);
      BitBlt(shape->Canvas()->Handle(), 0, 0, iw, ih, t->Canvas()->Handle(), 0, 0, SRCPAINT);
    } else {
      colourMask({clWhite, clSilver, TColor(PlainRGB(keyColor_))});
    }
  } else {
    if (transparency && !images_) {
      // Transparent parts forced to white, then the black pixels count.
      auto t = MonoCopy(transparency, transparencyRect, iw, ih);
      // ORing white turns a pixel white, while ORing black leaves it alone, so only opaque black
      // pixels match below.
      BitBlt(src->Canvas()->Handle(), srcRect.left, srcRect.top, iw, ih, t->Canvas()->Handle(), 0, 0, SRCPAINT);
    }
    colourMask({clBlack});
  }
  return shape;
}

// The generated disabled image: the shape embossed in highlight and shadow
// on the face colour, which stays transparent.
int TButtonGlyph::AddEmbossedImage(TImageWork& W, TGlyphList* List) {
  const std::unique_ptr<TBitmap> shape = DisabledShape(W);
  HDC workDC = W.Work->Canvas()->Handle();
  HBRUSH light = CreateSolidBrush(ColorToRGB(clBtnHighlight));
  HBRUSH dark = CreateSolidBrush(ColorToRGB(clBtnShadow));
  const COLORREF oldText = SetTextColor(workDC, RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(workDC, RGB(255, 255, 255));
  // The two styles mark the shape with opposite bits, so the raster operation is chosen to paint
  // on the shape in either case.
  const DWORD rop = oldDisabledStyle_ ? ROP_DSPDxax : ROP_PSDPxax;
  HDC shapeDC = shape->Canvas()->Handle();
  HGDIOBJ oldBrush = SelectObject(workDC, light);
  // The highlight goes down first, shifted by one pixel, and the shadow then covers it except for
  // a rim at the lower right. In a 16 x 16 glyph, shape pixel (15, 15) puts its highlight at (16,
  // 16), which is why the picture is 17 x 17.
  BitBlt(workDC, 1, 1, W.IW, W.IH, shapeDC, 0, 0, rop);
  SelectObject(workDC, dark);
  BitBlt(workDC, 0, 0, W.IW, W.IH, shapeDC, 0, 0, rop);
  // The brushes must be out of the DC before they are deleted.
  SelectObject(workDC, oldBrush);
  SetBkColor(workDC, oldBk);
  SetTextColor(workDC, oldText);
  DeleteObject(light);
  DeleteObject(dark);
  return List->AddKeyed(W.Work.get(), clBtnFace);
}

void TButtonGlyph::PaintGlyph(TCanvas* Canvas, TPoint Pos, TButtonState State) {
  // May build the picture on the spot. With nothing to draw, the canvas is not notified at all.
  const TStateImage image = MakeStateImage(State);
  if (image.Slot == -1) return;
  Canvas->Changing();
  // Zero width and height draw the whole image. This bypasses the canvas's own methods, hence the
  // Changing and Changed calls around it.
  ImageList_DrawEx(stateLists_[image.Variant]->Handle(), image.Slot, Canvas->Handle(), Pos.x, Pos.y, 0, 0,
                   CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  Canvas->Changed();
}

void TButtonGlyph::PaintCaption(TCanvas* Canvas, const std::string& Caption, TButtonState State,
                                TAlignment Alignment, bool WordWrap, TRect TextRect) {
  UINT format = Alignment == taLeftJustify ? DT_LEFT : Alignment == taRightJustify ? DT_RIGHT : DT_CENTER;
  // DrawText centres vertically only for a single line. Wrapped text sits right because
  // LayoutGlyphAndText has already centred a rectangle of the measured height.
  format |= WordWrap ? (DT_WORDBREAK | DT_VCENTER) : (DT_SINGLELINE | DT_VCENTER);
  Canvas->Brush()->SetStyle(bsClear);
  // The font must be selected into the DC before raw GDI calls draw with it.
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
  HDC dc = Canvas->Handle();
  Canvas->Changing();
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  if (State == bsDisabled) {
    // The highlight copy is drawn first, one pixel down and right, so that the shadow text lies on
    // top and looks engraved.
    TRect r = TextRect;
    OffsetRect(&r, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextA(dc, Caption.c_str(), int(Caption.size()), &r, format);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    DrawTextA(dc, Caption.c_str(), int(Caption.size()), &TextRect, format);
  } else {
    SetTextColor(dc, ColorToRGB(Canvas->Font()->Color()));
    DrawTextA(dc, Caption.c_str(), int(Caption.size()), &TextRect, format);
  }
  SetBkMode(dc, oldMode);
  Canvas->Changed();
}

void TButtonGlyph::PaintDropArrow(TCanvas* Canvas, int X, int Y, TButtonState State) {
  // The triangle runs from X + 4 to X + 8 with its tip at Y + 2, leaving four empty columns as a
  // gap. That makes 9 x 3 in all, the size LayoutGlyphAndText reserves; change both together.
  auto triangle = [&](int DX, int DY, TColor Colour) {
    Canvas->Pen()->SetColor(Colour);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Colour);
    Canvas->Polygon({TPoint{X + 4 + DX, Y + DY}, TPoint{X + 8 + DX, Y + DY}, TPoint{X + 6 + DX, Y + 2 + DY}});
  };
  if (State == bsDisabled) {
    triangle(1, 1, clBtnHighlight);
    triangle(0, 0, clBtnShadow);
  } else {
    triangle(0, 0, Canvas->Font()->Color());
  }
}

void TButtonGlyph::LayoutGlyphAndText(TCanvas* Canvas, const TRect& Client, TRect& TextRect, TPoint& ArrowPos,
                                      TPoint& GlyphPos, bool DropArrow, int Spacing, int Margin,
                                      TButtonLayout Layout, bool WordWrap, const std::string& Caption,
                                      bool ShowCaption, bool ShowGlyph, TPoint Offset) {
  // Positions are worked out from the client's corner as (0, 0) and shifted at the very end. A
  // Margin or Spacing of -1 means the layout picks it.
  const TPoint c{RectWidth(Client), RectHeight(Client)};
  TPoint g{0, 0};
  if (ShowGlyph) {
    const SIZE s = GlyphSize();
    g = TPoint{s.cx, s.cy};
  }
  const TPoint a = DropArrow ? TPoint{9, 3} : TPoint{0, 0};
  const bool hasGlyph = g.x > 0 && g.y > 0;
  // With no glyph there is nothing to stack, so the text is placed as in the left layout and
  // centred vertically.
  if ((Layout == blGlyphTop || Layout == blGlyphBottom) && !hasGlyph) Layout = blGlyphLeft;
  const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;

  // The text's size.
  TPoint t{0, 0};
  if (ShowCaption && !Caption.empty()) {
    TextRect = TRect{0, 0, c.x, 0};
    if (horizontal) TextRect.right -= a.x;
    UINT format = DT_CALCRECT;
    if (WordWrap) {
      format |= DT_WORDBREAK;
      if (horizontal && hasGlyph) TextRect.right -= g.x + (Spacing == -1 ? 4 : Spacing);
      // The margin falls back to Spacing and then to 4. With width 100, a 16-pixel glyph, no
      // arrow, Spacing 4 and Margin -1, wrapped text gets 100 - 20 - 8 = 72.
      TextRect.right -= 2 * (Margin != -1 ? Margin : Spacing != -1 ? Spacing : 4);
    }
    Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
    DrawTextA(Canvas->Handle(), Caption.c_str(), int(Caption.size()), &TextRect, format);
    t = TPoint{RectWidth(TextRect), RectHeight(TextRect)};
  } else {
    TextRect = TRect{0, 0, 0, 0};
  }

  TPoint glyphPos{0, 0}, textPos{0, 0}, arrowPos{0, 0};
  // Across the layout.
  if (horizontal) {
    // The added 1 rounds an odd remainder up: a 15-pixel glyph in 22 pixels starts at 4.
    glyphPos.y = (c.y - g.y + 1) / 2;
    textPos.y = (c.y - t.y + 1) / 2;
  } else {
    // Glyph and arrow are centred as one group, while the text is centred by itself.
    glyphPos.x = (c.x - g.x - a.x + 1) / 2;
    textPos.x = (c.x - t.x + 1) / 2;
    arrowPos.x = hasGlyph ? glyphPos.x + g.x : textPos.x + t.x;
  }
  // A gap makes sense only between two parts. Turning -1 into 0 here also sends a lone text or
  // glyph to the plain centring below instead of the split in thirds.
  if (t.x == 0 || !hasGlyph) Spacing = 0;

  // Margin and spacing left to the layout.
  if (Margin == -1 && Spacing == -1) {
    const TPoint total{g.x + t.x + a.x, g.y + t.y};
    // The free space is split into margin, gap and remainder. For width 100, glyph 16, text 50 and
    // no arrow, 34 / 3 = 11: the glyph starts at 11, the text at 38, and 12 pixels remain on the
    // right.
    Margin = horizontal ? (c.x - total.x) / 3 : (c.y - total.y) / 3;
    Spacing = Margin;
  } else if (Margin == -1) {
    const TPoint total{g.x + Spacing + t.x + a.x, g.y + Spacing + t.y};
    // With the gap given, the whole group is centred: Spacing 4 in the same example gives (100 -
    // 70 + 1) / 2 = 15.
    Margin = horizontal ? (c.x - total.x + 1) / 2 : (c.y - total.y + 1) / 2;
  } else if (Spacing == -1) {
    // With the margin given, the text is centred in what the glyph leaves: Margin 4 gives ((100 -
    // 4 - 16) - 50) / 2 = 15.
    Spacing = horizontal ? ((c.x - Margin - g.x - a.x) - t.x) / 2 : ((c.y - Margin - g.y) - t.y) / 2;
  }

  // Along the layout.
  switch (Layout) {
    case blGlyphLeft:
      glyphPos.x = Margin;
      textPos.x = Margin + g.x + Spacing;
      arrowPos.x = textPos.x + t.x;
      break;
    case blGlyphRight:
      // Placed from the right edge inwards: arrow, glyph, gap, text. The arrow thus follows the
      // glyph here, but follows the text in the left layout.
      arrowPos.x = c.x - Margin - a.x;
      glyphPos.x = arrowPos.x - g.x;
      textPos.x = glyphPos.x - Spacing - t.x;
      break;
    case blGlyphTop:
      glyphPos.y = Margin;
      textPos.y = Margin + g.y + Spacing;
      break;
    case blGlyphBottom:
      glyphPos.y = c.y - Margin - g.y;
      textPos.y = glyphPos.y - Spacing - t.y;
      break;
  }
  arrowPos.y = hasGlyph ? glyphPos.y + (g.y - a.y) / 2 : textPos.y + (t.y - a.y) / 2;

  const TPoint shift{Client.left + Offset.x, Client.top + Offset.y};
  GlyphPos = TPoint{glyphPos.x + shift.x, glyphPos.y + shift.y};
  ArrowPos = TPoint{arrowPos.x + shift.x, arrowPos.y + shift.y};
  // The rectangle fits the measured text exactly, so the caption's alignment only moves lines
  // within that block.
  TextRect = Bounds(textPos.x + shift.x, textPos.y + shift.y, t.x, t.y);
}

void TButtonGlyph::PaintContent(TCanvas* Canvas, const TRect& Client, TPoint Offset, bool ShowGlyph,
                                bool ShowCaption, const std::string& Caption, bool WordWrap, TAlignment Alignment,
                                TButtonLayout Layout, int Margin, int Spacing, bool DropArrow, TButtonState State,
                                TRect& TextRect) {
  TPoint glyphPos{}, arrowPos{};
  // Must come first, since it fills in the positions and TextRect that the painting below uses. It
  // measures with the canvas's current font, so the caller must have set that already; TextRect
  // also goes back to the caller.
  LayoutGlyphAndText(Canvas, Client, TextRect, arrowPos, glyphPos, DropArrow, Spacing, Margin, Layout, WordWrap,
                     Caption, ShowCaption, ShowGlyph, Offset);
  if (ShowGlyph) PaintGlyph(Canvas, glyphPos, State);
  if (ShowCaption) PaintCaption(Canvas, Caption, State, Alignment, WordWrap, TextRect);
  if (DropArrow) PaintDropArrow(Canvas, arrowPos.x, arrowPos.y, State);
}
