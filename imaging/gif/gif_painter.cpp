// TGIFPainter: plays the frames of a GIF image with their delays, disposal
// methods and loops, on a thread of its own (drawing through Synchronize)
// or on the calling thread.
#include <algorithm>

#include "gifimage.h"
#include "typinfo.h"

ORVO_CLASS_INFO(TGIFPainter)

namespace {

const TGIFPainterClock& SystemClock() {
  static const TGIFPainterClock clock{
      [] { return GetTickCount(); },
      [](HANDLE Event, DWORD Milliseconds) {
        return WaitForSingleObject(Event, Milliseconds) == WAIT_OBJECT_0 ? DWORD(WAIT_OBJECT_0) : DWORD(WAIT_TIMEOUT);
      },
      [](DWORD Milliseconds) { ::Sleep(Milliseconds); }};
  return clock;
}

const TGIFPainterClock* clockInUse = nullptr;

const TGIFPainterClock& Clock() { return clockInUse ? *clockInUse : SystemClock(); }

}  // namespace

void SetGIFPainterClock(const TGIFPainterClock* Clock) { clockInUse = Clock; }

TGIFPainter::TGIFPainter(TGIFPainter** OwnerRef, TGIFDrawOptions Options, const TRect& Rect, TCanvas* Canvas,
                         TGIFImage* Image)
    : image_(Image), canvas_(Canvas), rect_(Rect), options_(Options), ownerRef_(OwnerRef) {
  SetFreeOnTerminate(true);
  if (ownerRef_) *ownerRef_ = this;
  TGIFImageList* frames = image_->Images();
  if (Threaded() && options_.Contains(gdAnimate) && frames->Count() > 1) {
    stopEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!stopEvent_) RaiseLastWin32Error();
  }

  if (image_->PaintBackground() != clNone) backgroundColor_ = TColor(ColorToRGB(image_->PaintBackground()));
  else if (image_->Header()->ColorMap()->Count() > 0) backgroundColor_ = image_->HeaderBackgroundColor();
  else backgroundColor_ = TColor(ColorToRGB(clWindow));

  unsigned disposals = 0;
  for (int i = 0; i < frames->Count(); ++i)
    if (TGIFGraphicControlExtension* gce = frames->SubImages(i)->GraphicControlExtension())
      disposals |= 1u << gce->Disposal();
  const int width = RectWidth(rect_), height = RectHeight(rect_);
  const TRect whole{0, 0, width, height};
  if ((disposals & (1u << 2)) && options_.Contains(gdTransparent)) {
    background_ = new TBitmap;
    background_->SetSize(width, height);
    background_->SetTransparent(false);
    background_->Canvas()->SetCopyMode(cmSrcCopy);
    background_->Canvas()->CopyRect(whole, canvas_, rect_);
  }
  if (!(disposals & ((1u << 2) | (1u << 3)))) return;
  buffer_ = new TBitmap;
  buffer_->SetSize(width, height);
  buffer_->SetTransparent(false);
  buffer_->Canvas()->SetCopyMode(cmSrcCopy);
  buffer_->Canvas()->Brush()->SetColor(backgroundColor_);
  buffer_->Canvas()->Brush()->SetStyle(bsSolid);
  buffer_->Canvas()->CopyRect(whole, canvas_, rect_);
  previousBuffer_ = new TBitmap;
  previousBuffer_->SetSize(width, height);
  previousBuffer_->SetTransparent(false);
  previousBuffer_->Canvas()->SetCopyMode(cmSrcCopy);
  previousBuffer_->Canvas()->Brush()->SetColor(backgroundColor_);
  previousBuffer_->Canvas()->Brush()->SetStyle(bsSolid);
}

TGIFPainter::~TGIFPainter() {
  if (!cleanedUp_) {
    if (Threaded() && GetCurrentThreadId() != MainThreadID) {
      try {
        TThread::Synchronize([this] { CleanUp(); });
      } catch (...) {
        // The program is ending and its synchronisation window is gone.
        CleanUp();
      }
    } else {
      CleanUp();
    }
  }
  if (stopEvent_) CloseHandle(stopEvent_);
}

void TGIFPainter::CleanUp() {
  if (cleanedUp_) return;
  cleanedUp_ = true;
  if (ownerRef_ && *ownerRef_ == this) *ownerRef_ = nullptr;
  if (image_) image_->Painters()->Remove(this);
  image_ = nullptr;
  FreeAndNil(buffer_);
  FreeAndNil(previousBuffer_);
  FreeAndNil(background_);
}

void TGIFPainter::Start() {
  if (Threaded()) Resume();
}

void TGIFPainter::Stop() {
  Terminate();
  if (!Threaded()) return;
  if (stopEvent_) SetEvent(stopEvent_);
  if (Suspended()) Resume();
}

void TGIFPainter::Sync(const std::function<void()>& Method) {
  if (Threaded()) TThread::Synchronize(Method);
  else Method();
}

void TGIFPainter::Fire(const TNotifyEvent& Event) {
  if (Event) Sync([&] { Event(this); });
}

void TGIFPainter::Execute() {
  try {
    Play();
  } catch (...) {
    // The painter ends; nobody waits for its errors.
    Terminate();
  }
}

bool TGIFPainter::Wait(int Delay, DWORD& StartTime) {
  const TGIFPainterClock& clock = Clock();
  int wait = Delay * GIFDelayExp - int(clock.Now() - StartTime);
  if (Threaded()) {
    if (wait > 0) {
      if (!stopEvent_) clock.Sleep(DWORD(wait));
      else if (clock.WaitForStop(stopEvent_, DWORD(wait)) == WAIT_OBJECT_0) return false;
    }
    return true;
  }
  // On the GUI thread: the program keeps handling its messages meanwhile.
  wait = std::max(wait, 1);
  while (wait > 0 && !Terminated()) {
    const DWORD before = clock.Now();
    clock.Sleep(100);
    wait -= int(clock.Now() - before);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        Terminate();
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (!image_) Terminate();
  }
  return true;
}

void TGIFPainter::Play() {
  if (options_.Contains(gdCheckCanvas)) Sync([this] { canvasHandle_ = canvas_->Handle(); });
  Fire(OnPaintStart);
  const TGIFPainterClock& clock = Clock();
  int loops = 1;
  int firstFrame = 0;
  bool loopSeen = false;
  int delay = Threaded() ? 0 : 1;
  previousDisposal_ = 1;
  frameDrawn_ = false;
  DWORD start = clock.Now();
  do {
    if (frameDrawn_) Fire(OnLoopStart);
    for (activeImage_ = firstFrame; image_ && activeImage_ < image_->Images()->Count() && !Terminated();) {
      TGIFSubImage* frame = image_->Images()->SubImages(activeImage_);
      if (frame->Empty()) break;
      if (delay > 0) {
        Sync([this, frame] {
          if (!Terminated() && image_) frame->GetBitmap();
        });
        if (!Wait(delay, start)) return;
      } else {
        ::Sleep(0);
      }
      if (Terminated() || !image_) return;
      start = clock.Now();
      disposal_ = 1;
      TGIFGraphicControlExtension* control = nullptr;
      for (int i = 0; i < frame->Extensions()->Count(); ++i) {
        TGIFExtension* extension = frame->Extensions()->Extensions(i);
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension); loop && !loopSeen) {
          loopSeen = true;
          loops = loop->Loops();
          if ((loops == 0 || options_.Contains(gdRepeatForever)) && Threaded()) loops = -1;
          firstFrame = activeImage_;
        } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
          disposal_ = gce->Disposal();
          if (!control) control = gce;
        }
      }
      Fire(OnFramePaint);
      if (Terminated()) return;
      Sync([this] { DrawFrame(); });
      previousDisposal_ = disposal_;
      if (!options_.Contains(gdAnimate)) break;
      if (Terminated()) return;
      delay = GIFDefaultDelay;
      if (control && control->Delay() > 0) delay = control->Delay();
      delay = std::max(delay, GIFMinimumDelay);
      if (!Threaded()) delay = std::min(delay, GIFMaximumDelay);
      ++activeImage_;
    }
    if (loops > 0) --loops;
  } while (options_.Contains(gdAnimate) && options_.Contains(gdRepeat) &&
           (loops != 0 || options_.Contains(gdRepeatForever)) && !Terminated());
  activeImage_ = -1;
  Fire(OnPaintEnd);
}

bool TGIFPainter::CanvasGone() {
  if (!options_.Contains(gdCheckCanvas) || GetObjectType(canvasHandle_) != 0) return false;
  Terminate();
  return true;
}

void TGIFPainter::DrawFrame() {
  // A painter told to stop may find its target released: it draws nothing.
  if (Terminated() || !image_ || activeImage_ < 0 || activeImage_ >= image_->Images()->Count()) return;
  TGIFSubImage* frame = image_->Images()->SubImages(activeImage_);
  if (buffer_) DrawBuffered(frame);
  else DrawDirect(frame);
}

void TGIFPainter::DrawDirect(TGIFSubImage* Frame) {
  if (CanvasGone()) return;
  Frame->Draw(canvas_, rect_, options_.Contains(gdTransparent));
  frameDrawn_ = true;
}

void TGIFPainter::DrawBuffered(TGIFSubImage* Frame) {
  if (CanvasGone()) return;
  const TRect whole{0, 0, RectWidth(rect_), RectHeight(rect_)};
  // Reserved disposal methods (4 to 7) dispose of nothing, like 1.
  const int d = disposal_ <= 3 ? disposal_ : 1;
  const int p = previousDisposal_ <= 3 ? previousDisposal_ : 1;
  TCanvas* target = buffer_->Canvas();
  TRect targetRect = whole;
  bool copyToCanvas = true;
  if (d == 3 && p <= 1) {
    target = canvas_;
    targetRect = rect_;
    copyToCanvas = false;
  } else if (d == 3) {
    target = previousBuffer_->Canvas();
  }
  target->RequiredState({csHandleValid});
  HDC dc = target->Handle();
  HPALETTE palette = Frame->Palette();
  if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  HPALETTE oldPalette = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  if (d == 3 && p >= 2) previousBuffer_->Canvas()->CopyRect(whole, buffer_->Canvas(), whole);
  Frame->Draw(target, targetRect, options_.Contains(gdTransparent));
  if (copyToCanvas) {
    canvas_->SetCopyMode(cmSrcCopy);
    canvas_->CopyRect(rect_, target, targetRect);
  }
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  if (d == 2) {
    // The frame's area of the work buffer, whose origin is its own.
    const TRect area = Frame->FramePlacement(whole);
    if (options_.Contains(gdTransparent) && background_) buffer_->Canvas()->CopyRect(area, background_->Canvas(), area);
    else buffer_->Canvas()->FillRect(area);
  }
  frameDrawn_ = true;
}
