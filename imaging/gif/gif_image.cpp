// TGIFImage: the graphic, its first-frame bitmap, drawing with painters,
// palettes, the clipboard, and the unit's registration with the picture.
#include <algorithm>
#include <cstring>
#include <memory>

#include "gifimage.h"
#include "typinfo.h"

// Ties header, frames and painters together into a graphic that can be loaded, saved, copied,
// drawn and put on the clipboard. A still image is drawn directly from its first frame; an
// animated one is played by painters, either on the target canvas or on the cached bitmap, whose
// changes are passed on through Changed. Since painters may run on threads that need this thread's
// cooperation, stopping them means asking and then pumping synchronisation requests until they are
// gone. Operations that replace the contents therefore begin with Clear, which stops all painters
// before it touches the frames.
ORVO_CLASS_INFO(TGIFImage)

namespace {

// Waits a moment for a sent synchronisation request and runs it; nothing
// else is dispatched.
void PumpSynchronize() {
  // Waits at most one millisecond and wakes early only for sent messages. Posted input stays in
  // the queue, so no user action can run in the middle of a wait.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
  CheckSynchronize();
}

}  // namespace

void RegisterGIFImage() {
  TPicture::RegisterFileFormat("GIF", GIFText(sgifDescription), TGIFImage::StaticClassType());
  TPicture::RegisterClipboardFormat(CF_GIF(), TGIFImage::StaticClassType());
}

void UnregisterGIFImage() { TPicture::UnregisterGraphicClass(TGIFImage::StaticClassType()); }

TGIFImage::TGIFImage()
    : images_(new TGIFImageList(this)),
      header_(new TGIFHeader(this)),
      painters_(new TThreadList),
      alive_(std::make_shared<bool>(true)) {
  // Clear goes through StopAllPainters and the frame list, so the initialisers above must already
  // have created these objects.
  Clear();
}

TGIFImage::~TGIFImage() {
  // Returns only when no threaded painter is listed any more.
  StopAllPainters();
  // Painters still listed run on this thread further up: they must not
  // touch the image any more.
  TList* list = painters_->LockList();
  for (int i = 0; i < list->Count(); ++i) {
    auto* painter = static_cast<TGIFPainter*>(list->Items(i));
    painter->image_ = nullptr;
    // Only a reference to this image's own painter_ is cut, because that member is about to
    // vanish. A reference held by some other caller of StartPainter is left alone.
    if (painter->ownerRef_ == &painter_) painter->ownerRef_ = nullptr;
  }
  list->Clear();
  painters_->UnlockList();
  Clear();
  *alive_ = false;
  delete painters_;
  delete images_;
  delete header_;
  if (palette_) DeleteObject(palette_);
}

void TGIFImage::Clear() {
  // Painters come first because they work on the frames deleted below.
  StopAllPainters();
  ReleaseBitmap();
  images_->Clear();
  header_->Clear();
  // Comes after ReleaseBitmap on purpose: with no cached bitmap, SetPalette just drops the handle
  // and sends no change notice.
  SetPalette(nullptr);
}

bool TGIFImage::Empty() const { return images_->Count() == 0; }
int TGIFImage::Width() const { return header_->Width(); }
int TGIFImage::Height() const { return header_->Height(); }

void TGIFImage::SetWidth(int Value) {
  Value = std::clamp(Value, 0, 0xFFFF);
  // All frames are checked before anything is changed, so a refused width leaves the image as it
  // was. A frame at 10 with width 100 refuses 105 and accepts 110.
  for (int i = 0; i < images_->Count(); ++i) {
    TGIFSubImage* frame = images_->SubImages(i);
    if (frame->Left() + frame->Width() > Value) RaiseGIFError(sgifWidthTooSmall);
  }
  header_->SetWidth(Value);
  ReleaseBitmap();
  Changed(this);
}

void TGIFImage::SetHeight(int Value) {
  Value = std::clamp(Value, 0, 0xFFFF);
  for (int i = 0; i < images_->Count(); ++i) {
    TGIFSubImage* frame = images_->SubImages(i);
    if (frame->Top() + frame->Height() > Value) RaiseGIFError(sgifHeightTooSmall);
  }
  header_->SetHeight(Value);
  ReleaseBitmap();
  Changed(this);
}

// Compares identity, not contents: two images loaded from the same data are not equal.
bool TGIFImage::Equals(TGraphic* Graphic) { return Graphic == this; }

void TGIFImage::Changed(TObject* Sender) { inherited::Changed(Sender); }

void TGIFImage::ReportWarning(TObject* Sender, uint8_t Severity, const std::string& Message) {
  if (OnWarningMessage) OnWarningMessage(Sender, Severity, Message);
}

TGIFVersion TGIFImage::Version() const {
  if (Empty()) return gvUnknown;
  TGIFVersion version = gv87a;
  // One 89a frame decides for the whole image, so the loop stops there. The max relies on gv87a
  // being ordered before gv89a.
  for (int i = 0; i < images_->Count() && version != gv89a; ++i)
    version = std::max(version, images_->SubImages(i)->GetVersion());
  return version;
}

int TGIFImage::BitsPerPixel() const {
  int bits = header_->ColorMap()->BitsPerPixel();
  for (int i = 0; i < images_->Count(); ++i) bits = std::max(bits, images_->SubImages(i)->BitsPerPixel());
  return bits;
}

TColor TGIFImage::HeaderBackgroundColor() { return header_->ColorMap()->Colors(header_->BackgroundColorIndex()); }

bool TGIFImage::DoDither() const {
  // gdDitherOnPaletteDisplay narrows gdDither: with both set, dithering happens only on a palette
  // display. On its own it has no effect.
  return drawOptions_.Contains(gdDither) && (!drawOptions_.Contains(gdDitherOnPaletteDisplay) || GIFPaletteDisplay());
}

// ---------------------------------------------------------------------------
// Frames.

void TGIFImage::Adopt(TGIFSubImage* Frame) {
  // A frame made for another image belongs to this one now.
  if (Frame->image_ == this) return;
  Frame->image_ = this;
  // The extension list and its entries hold image pointers of their own, which would otherwise
  // still lead to the former image.
  Frame->extensions_->image_ = this;
  for (int i = 0; i < Frame->extensions_->Count(); ++i) Frame->extensions_->Items(i)->image_ = this;
}

// Accepts a bitmap, for which a new frame is made, or an existing frame, which is itself put in
// the list rather than copied. If the conversion fails, the frame made here is deleted again.
int TGIFImage::Add(TPersistent* Source) {
  TGIFSubImage* frame = nullptr;
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    frame = new TGIFSubImage(this);
    try {
      frame->Assign(bitmap);
    } catch (...) {
      delete frame;
      throw;
    }
  } else if ((frame = dynamic_cast<TGIFSubImage*>(Source))) {
    Adopt(frame);
  } else {
    RaiseGIFError(sgifUnsupportedObject);
  }
  const int index = images_->Add(frame);
  bool grew = false;
  // A frame that reaches beyond the screen enlarges it, with a warning, instead of being refused.
  // On a screen 100 wide, a frame at 20 with width 90 makes it 110, up to the 16-bit limit of
  // 65535.
  if (frame->Left() + frame->Width() > Width()) {
    header_->SetWidth(std::min(frame->Left() + frame->Width(), 0xFFFF));
    ReportWarning(this, 1, GIFText(sgifWidthTooSmall));
    grew = true;
  }
  if (frame->Top() + frame->Height() > Height()) {
    header_->SetHeight(std::min(frame->Top() + frame->Height(), 0xFFFF));
    ReportWarning(this, 1, GIFText(sgifHeightTooSmall));
    grew = true;
  }
  if (grew) {
    ReportWarning(frame, 1, GIFText(sgifExceedsScreen));
    ReleaseBitmap();
    Changed(this);
  }
  return index;
}

// ---------------------------------------------------------------------------
// Reading and writing.

void TGIFImage::LoadFromStream(TStream* Stream) {
  const std::string text = GIFText(sgifLoading);
  Progress(this, psStarting, 0, false, TRect{}, text);
  try {
    // The old contents go before the first byte is read, so a failed load does not bring them
    // back. The parts must be read in stream order: header, frames, trailer.
    Clear();
    header_->LoadFromStream(Stream);
    images_->LoadFromStream(Stream, this);
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(Stream);
  } catch (...) {
    Progress(this, psEnding, 0, true, TRect{}, text);
    throw;
  }
  Progress(this, psEnding, 100, true, TRect{}, text);
}

void TGIFImage::SaveToStream(TStream* Stream) {
  const std::string text = GIFText(sgifSaving);
  Progress(this, psStarting, 0, false, TRect{}, text);
  try {
    header_->SaveToStream(Stream);
    const int count = images_->Count();
    for (int i = 0; i < count; ++i) {
      images_->SubImages(i)->SaveToStream(Stream);
      // Counts finished frames: with three of them the reports are 33, 66 and 100.
      Progress(this, psRunning, uint8_t((i + 1) * 100 / count), false, TRect{}, text);
    }
    TGIFTrailer trailer(this);
    trailer.SaveToStream(Stream);
  } catch (...) {
    Progress(this, psEnding, 0, true, TRect{}, text);
    throw;
  }
  Progress(this, psEnding, 100, true, TRect{}, text);
}

// ---------------------------------------------------------------------------
// Copying.

void TGIFImage::Assign(TPersistent* Source) {
  // Without this test, Clear would empty the source before it could be copied.
  if (Source == this) return;
  if (!Source) {
    Clear();
    return;
  }
  if (auto* source = dynamic_cast<TGIFImage*>(Source)) {
    Clear();
    // Taken over ahead of the other settings so that the source's progress handler already sees
    // the start of this copy.
    OnProgress = source->OnProgress;
    const std::string text = GIFText(sgifCopying);
    Progress(this, psStarting, 0, false, TRect{}, text);
    try {
      OnChange = source->OnChange;
      OnWarningMessage = source->OnWarningMessage;
      header_->Assign(source->header_);
      painterPriority_ = source->painterPriority_;
      paintBackground_ = source->paintBackground_;
      drawOptions_ = source->drawOptions_;
      const int count = source->images_->Count();
      for (int i = 0; i < count; ++i) {
        auto* frame = new TGIFSubImage(this);
        try {
          frame->Assign(source->images_->SubImages(i));
        } catch (...) {
          // Until Add has put it in the list, nobody else would delete the new frame.
          delete frame;
          throw;
        }
        Add(frame);
        Progress(this, psRunning, uint8_t((i + 1) * 100 / count), false, TRect{}, text);
      }
    } catch (...) {
      Progress(this, psEnding, 0, true, TRect{}, text);
      throw;
    }
    Progress(this, psEnding, 100, true, TRect{}, text);
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    Clear();
    Add(bitmap);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    TBitmap bitmap;
    try {
      bitmap.Assign(graphic);
    } catch (const EConvertError&) {
      // A graphic that does not hand out a bitmap is drawn on one.
      bitmap.SetPixelFormat(pf24bit);
      bitmap.SetSize(graphic->Width(), graphic->Height());
      bitmap.Canvas()->Draw(0, 0, graphic);
    }
    // Clearing waits until the conversion has succeeded, so a graphic that can be neither assigned
    // nor drawn leaves the image untouched.
    Clear();
    Add(&bitmap);
    return;
  }
  inherited::Assign(Source);
}

void TGIFImage::AssignTo(TPersistent* Dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->Assign(GetBitmap());
    return;
  }
  inherited::AssignTo(Dest);
}

// ---------------------------------------------------------------------------
// The cached bitmap and the palette.

void TGIFImage::NewBitmap() {
  bitmap_ = new TBitmap;
  // Each stroke a painter makes on this bitmap reaches the image's owner this way, and the repaint
  // it causes ends in Draw's branch that just copies the bitmap.
  bitmap_->OnChange = [this](TObject* Sender) { Changed(Sender); };
}

TBitmap* TGIFImage::GetBitmap() {
  if (Empty()) return nullptr;
  if (bitmap_) return bitmap_;
  NewBitmap();
  try {
    TGIFSubImage* first = images_->SubImages(0);
    // When the first frame has the size of the screen and nothing transparent, its own rendering
    // can be taken over without composing.
    if (first->Width() == Width() && first->Height() == Height() && !first->Transparent()) {
      bitmap_->Assign(first->GetBitmap());
    } else {
      // The first frame over white, as the programs' background shows it:
      // its transparent pixels and the screen around it are white.
      bitmap_->SetPalette(CopyPaletteHandle(Palette()));
      bitmap_->SetSize(Width(), Height());
      bitmap_->SetTransparent(false);
      TCanvas* canvas = bitmap_->Canvas();
      canvas->Brush()->SetColor(clWhite);
      canvas->Brush()->SetStyle(bsSolid);
      canvas->FillRect(canvas->ClipRect());
      first->Draw(canvas, canvas->ClipRect(), true);
    }
  } catch (...) {
    // bitmap_ is set before it is filled, so a failure must remove it, or the next call would
    // return a half-drawn picture.
    FreeAndNil(bitmap_);
    throw;
  }
  return bitmap_;
}

void TGIFImage::ReleaseBitmap() {
  if (painter_) painter_->Stop();
  FreeAndNil(bitmap_);
}

void TGIFImage::FlushFrames() {
  ReleaseBitmap();
  SetPalette(nullptr);
  for (int i = 0; i < images_->Count(); ++i) {
    TGIFSubImage* frame = images_->SubImages(i);
    frame->ReleaseBitmap();
    frame->SetPalette(nullptr);
  }
  // A lone frame's table moves to the header if that has none. The frame still finds its colours,
  // because its lookup falls back to the image's table once its own is empty.
  if (header_->ColorMap()->Count() == 0 && images_->Count() == 1) {
    TGIFSubImage* frame = images_->SubImages(0);
    header_->ColorMap()->Assign(frame->ColorMap());
    frame->ColorMap()->Clear();
  }
}

void TGIFImage::SetDrawOptions(TGIFDrawOptions Value) {
  if (Value == drawOptions_) return;
  if (painter_) painter_->Stop();
  drawOptions_ = Value;
  // Rendered bitmaps and palettes depend on the dithering options, so those made under the old
  // ones are discarded.
  FlushFrames();
  Changed(this);
}

HPALETTE TGIFImage::Palette() {
  // Frame 0 asks the image when it has no table of its own: without any
  // table the question comes back here.
  if (inPalette_) RaiseGIFError(sgifNoColorTable);
  inPalette_ = true;
  // Clears the flag on each way out, exceptions included. Otherwise a single failure would make
  // all later calls raise the error too.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{inPalette_};
  if (bitmap_ && bitmap_->Palette()) return bitmap_->Palette();
  if (palette_) return palette_;
  if (DoDither()) {
    palette_ = CreateColorCubePalette();
    return palette_;
  }
  if (header_->ColorMap()->Count() > 0) {
    palette_ = header_->ColorMap()->CreatePaletteHandle();
    return palette_;
  }
  if (Empty()) return nullptr;
  // The first frame's own table, or its grey levels when the file has none.
  return images_->SubImages(0)->Palette();
}

void TGIFImage::SetPalette(HPALETTE Value) {
  if (Value == palette_) return;
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
  if (bitmap_ && bitmap_->Palette() != Value) {
    ReleaseBitmap();
    palette_ = Value;
    SetPaletteModified(true);
    Changed(this);
  } else {
    // The cached bitmap's own palette stays the bitmap's: the image keeps a copy.
    palette_ = bitmap_ && Value ? CopyPaletteHandle(Value) : Value;
  }
}

// ---------------------------------------------------------------------------
// Drawing and painters.

void TGIFImage::Draw(TCanvas* Canvas, const TRect& Rect) {
  // Event handlers and pumped requests can lead back here while a drawing is in progress; the
  // nested call returns at once.
  if (drawing_ || Empty() || !Canvas) return;
  drawing_ = true;
  // This copy keeps the flag readable after the image itself is gone. The destructor sets it to
  // false, which tells the guard not to write to a deleted object.
  const std::shared_ptr<bool> alive = alive_;
  struct Guard {
    TGIFImage* image;
    const std::shared_ptr<bool>& alive;
    ~Guard() {
      if (*alive) image->drawing_ = false;
    }
  } guard{this, alive};

  TGIFSubImage* first = images_->SubImages(0);
  if (images_->Count() == 1 || !drawOptions_.Contains(gdAnimate)) {
    first->Draw(Canvas, Rect, drawOptions_.Contains(gdTransparent));
    return;
  }
  // The animation lives on the cached bitmap, so a repaint only copies its present state and
  // starts no second painter.
  if (bitmap_ && !drawOptions_.Contains(gdPaintOnCanvas)) {
    Canvas->StretchDraw(Rect, bitmap_);
    return;
  }
  // A painter already playing on this canvas in the same rectangle is left running; restarting it
  // at each repaint would throw it back to the beginning.
  if (painter_ && painter_->Canvas() == Canvas && EqualRect(&painter_->PaintRect(), &Rect)) return;
  StopPainter();
  const bool onCanvas = drawOptions_.Contains(gdPaintOnCanvas);
  TCanvas* target = Canvas;
  TRect targetRect = Rect;
  if (!onCanvas) {
    if (!bitmap_) {
      // Blank: the painter draws on it.
      HPALETTE palette = CopyPaletteHandle(Palette());
      NewBitmap();
      bitmap_->SetPalette(palette);
      bitmap_->SetSize(Width(), Height());
      bitmap_->SetTransparent(false);
    }
    target = bitmap_->Canvas();
    targetRect = target->ClipRect();
    // Transparent parts of the frames show what was under the image.
    target->CopyRect(targetRect, Canvas, Rect);
  }
  TGIFPainter* painter = StartPainter(painter_, target, drawOptions_, targetRect);
  // Without a background thread the whole animation has been played inside StartPainter, and its
  // event handlers may have destroyed the image. The flag is therefore tested before any member is
  // used again.
  if (!*alive || !painter) return;
  painter->Start();
  if (onCanvas) return;
  while (painter_ == painter && !painter->FrameDrawn() && !painter->Terminated()) PumpSynchronize();
  // The wait above ends once a frame has been drawn, so the canvas does not receive the blank
  // bitmap. GetBitmap is used instead of bitmap_ because the bitmap may have been released during
  // the wait.
  if (TBitmap* bitmap = GetBitmap()) Canvas->StretchDraw(Rect, bitmap);
}

TGIFPainter* TGIFImage::StartPainter(TGIFPainter*& PainterRef, TCanvas* Canvas, TGIFDrawOptions Options,
                                     const TRect& Rect) {
  // With no frames or no area there is nothing to play; the caller's reference is reset so that it
  // does not keep an old painter.
  if (Empty() || Rect.left >= Rect.right || Rect.top >= Rect.bottom) {
    PainterRef = nullptr;
    return nullptr;
  }
  if (images_->Count() == 1) Options.Exclude(gdBackgroundThread);
  auto* painter = new TGIFPainter(&PainterRef, Options, Rect, Canvas, this);
  painters_->Add(painter);
  painter->OnPaintStart = OnPaintStart;
  painter->OnFramePaint = OnFramePaint;
  painter->OnLoopStart = OnLoopStart;
  painter->OnPaintEnd = OnPaintEnd;
  // A threaded painter is returned without having been started: the caller calls Start. Null, on
  // the other hand, means that nothing is left running.
  if (Options.Contains(gdBackgroundThread)) {
    painter->SetPriority(painterPriority_);
    return painter;
  }
  // Played to its end here, on this thread.
  painter->Execute();
  delete painter;
  return nullptr;
}

void TGIFImage::StopPainter() {
  TGIFPainter* painter = painter_;
  if (!painter) return;
  // An unthreaded painter runs further up on this same thread, so waiting for it here would never
  // end. It is asked to stop and finishes after this call has returned.
  if (!painter->Threaded()) {
    painter->Stop();
    return;
  }
  // Waits until painter_ no longer refers to this painter. Pumping is needed because the thread
  // may itself be waiting for a request to run on this one.
  while (painter_ == painter) {
    painter->Stop();
    PumpSynchronize();
  }
  ReleaseBitmap();
}

void TGIFImage::StopAllPainters() {
  for (;;) {
    TList* list = painters_->LockList();
    if (list->Count() == 0) {
      painters_->UnlockList();
      break;
    }
    int threads = 0;
    for (int i = list->Count() - 1; i >= 0; --i) {
      auto* painter = static_cast<TGIFPainter*>(list->Items(i));
      painter->Stop();
      if (painter->Threaded()) ++threads;
    }
    // Unlocked before pumping, so that ending painters can get at the list. With two threaded
    // painters and one unthreaded, the loop repeats until both threads have left and then ends,
    // although the third is still listed.
    painters_->UnlockList();
    if (threads == 0) break;
    PumpSynchronize();
  }
  ReleaseBitmap();
}

// ---------------------------------------------------------------------------
// The clipboard.

void TGIFImage::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  HANDLE gif = Format == CF_GIF() ? Data : nullptr;
  // GIF data is preferred even if another format was asked for, since a bitmap would carry a
  // single picture without the other frames.
  if (!gif && IsClipboardFormatAvailable(CF_GIF())) gif = GetClipboardData(CF_GIF());
  if (gif) {
    TMemoryStream stream;
    const SIZE_T size = GlobalSize(gif);
    if (const void* bytes = GlobalLock(gif)) {
      try {
        // Reads from a copy: the handle belongs to the clipboard and is only locked for a moment,
        // neither kept nor freed.
        stream.WriteBuffer(bytes, int(size));
      } catch (...) {
        GlobalUnlock(gif);
        throw;
      }
      GlobalUnlock(gif);
    }
    stream.SetPosition(0);
    LoadFromStream(&stream);
    return;
  }
  TBitmap bitmap;
  bitmap.LoadFromClipboardFormat(Format, Data, Palette);
  Assign(&bitmap);
}

void TGIFImage::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Data = nullptr;
  Palette = nullptr;
  if (Empty()) return;
  // Two forms are offered: the bitmap goes back through the parameters, while the complete GIF is
  // placed on the clipboard directly at the end.
  GetBitmap()->SaveToClipboardFormat(Format, Data, Palette);
  HGLOBAL block = nullptr;
  try {
    TMemoryStream stream;
    SaveToStream(&stream);
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(stream.Size()));
    if (!block) return;  // the bitmap alone
    void* bytes = GlobalLock(block);
    if (!bytes) throw EOutOfMemory("Out of memory");
    std::memcpy(bytes, stream.Memory(), size_t(stream.Size()));
    GlobalUnlock(block);
  } catch (...) {
    if (block) GlobalFree(block);
    // What was made for the clipboard is nobody's now.
    if (Data) DeleteObject(Data);
    if (Palette) DeleteObject(Palette);
    Data = nullptr;
    Palette = nullptr;
    throw;
  }
  // On success the system owns the block and it must not be freed here; after a refusal it is
  // still ours.
  if (!SetClipboardData(CF_GIF(), block)) GlobalFree(block);
}
