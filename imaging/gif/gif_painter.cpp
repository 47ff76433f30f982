// TGIFPainter: plays the frames of a GIF image with their delays, disposal
// methods and loops, on a thread of its own (drawing through Synchronize)
// or on the calling thread.
#include <algorithm>
#include <memory>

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
  try {
    if (Threaded() && options_.Contains(gdAnimate) && image_->Images()->Count() > 1) {
      stopEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      if (!stopEvent_) RaiseLastWin32Error();
    }
    backgroundColor_ = ChooseBackgroundColor();
    MakeBuffers();
  } catch (...) {
    // Nothing of a painter that never was is left behind.
    FreeBuffers();
    if (stopEvent_) CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
    throw;
  }
  // Known to its owner only once it is whole.
  if (ownerRef_) *ownerRef_ = this;
}

TColor TGIFPainter::ChooseBackgroundColor() const {
  if (image_->PaintBackground() != clNone) return TColor(ColorToRGB(image_->PaintBackground()));
  if (image_->Header()->ColorMap()->Count() > 0) return image_->HeaderBackgroundColor();
  return TColor(ColorToRGB(clWindow));
}

namespace {
TBitmap* NewOpaqueBitmap(int Width, int Height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(Width, Height);
  bitmap->SetTransparent(false);
  bitmap->Canvas()->SetCopyMode(cmSrcCopy);
  return bitmap.release();
}
}  // namespace

// The frames' disposal methods decide which copies of the picture are kept:
// what was under it (method 2 with transparency), and the picture before
// each frame (methods 2 and 3).
void TGIFPainter::MakeBuffers() {
  TGIFImageList* frames = image_->Images();
  unsigned disposals = 0;
  for (int i = 0; i < frames->Count(); ++i)
    if (TGIFGraphicControlExtension* gce = frames->SubImages(i)->GraphicControlExtension())
      disposals |= 1u << gce->Disposal();
  const int width = RectWidth(rect_), height = RectHeight(rect_);
  const TRect whole{0, 0, width, height};
  if ((disposals & (1u << 2)) && options_.Contains(gdTransparent)) {
    background_ = NewOpaqueBitmap(width, height);
    background_->Canvas()->CopyRect(whole, canvas_, rect_);
  }
  if (!(disposals & ((1u << 2) | (1u << 3)))) return;
  for (TBitmap** made : {&buffer_, &previousBuffer_}) {
    *made = NewOpaqueBitmap(width, height);
    (*made)->Canvas()->Brush()->SetColor(backgroundColor_);
    (*made)->Canvas()->Brush()->SetStyle(bsSolid);
  }
  buffer_->Canvas()->CopyRect(whole, canvas_, rect_);
}

void TGIFPainter::FreeBuffers() {
  FreeAndNil(buffer_);
  FreeAndNil(previousBuffer_);
  FreeAndNil(background_);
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
  FreeBuffers();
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

// Frames are read on the program's thread, where the list of frames
// changes (frames added while it plays); the painter's thread only waits.
void TGIFPainter::Play() {
  if (options_.Contains(gdCheckCanvas)) Sync([this] { canvasHandle_ = canvas_->Handle(); });
  Fire(OnPaintStart);
  TPlayState state;
  state.delay = Threaded() ? 0 : 1;
  state.start = Clock().Now();
  previousDisposal_ = 1;
  frameDrawn_ = false;
  do {
    if (frameDrawn_) Fire(OnLoopStart);
    for (activeImage_ = state.firstFrame;; ++activeImage_) {
      const TFrameResult result = PlayFrame(state);
      if (result == frStop) return;
      if (result == frLoopEnd) break;
    }
    if (state.loops > 0) --state.loops;
  } while (options_.Contains(gdAnimate) && options_.Contains(gdRepeat) &&
           (state.loops != 0 || options_.Contains(gdRepeatForever)) && !Terminated());
  activeImage_ = -1;
  Fire(OnPaintEnd);
}

TGIFPainter::TFrameStep TGIFPainter::ReadFrame(int Index) const {
  TFrameStep step;
  if (!image_ || Index >= image_->Images()->Count()) return step;
  TGIFSubImage* frame = image_->Images()->SubImages(Index);
  step.exists = !frame->Empty();
  bool control = false;
  for (int i = 0; i < frame->Extensions()->Count(); ++i) {
    TGIFExtension* extension = frame->Extensions()->Extensions(i);
    if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension); loop && !step.hasLoop) {
      step.hasLoop = true;
      step.loops = loop->Loops();
    } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
      // The last control's disposal, the first one's delay.
      step.disposal = gce->Disposal();
      if (!control) step.delay = gce->Delay();
      control = true;
    }
  }
  return step;
}

// One frame: rendered, waited for, announced and drawn. Tells whether the
// loop goes on, ends, or the painter stops.
TGIFPainter::TFrameResult TGIFPainter::PlayFrame(TPlayState& State) {
  if (Terminated()) return frLoopEnd;
  TFrameStep step;
  Sync([&] { step = ReadFrame(activeImage_); });
  if (!step.exists) return frLoopEnd;
  if (State.delay > 0) {
    Sync([this] {
      if (Terminated() || !image_ || activeImage_ >= image_->Images()->Count()) return;
      image_->Images()->SubImages(activeImage_)->GetBitmap();
    });
    if (!Wait(State.delay, State.start)) return frStop;
  } else {
    ::Sleep(0);
  }
  if (Terminated() || !image_) return frStop;
  State.start = Clock().Now();
  disposal_ = step.disposal;
  if (step.hasLoop && !State.loopSeen) {
    State.loopSeen = true;
    State.loops = step.loops;
    if ((State.loops == 0 || options_.Contains(gdRepeatForever)) && Threaded()) State.loops = -1;
    State.firstFrame = activeImage_;
  }
  Fire(OnFramePaint);
  if (Terminated()) return frStop;
  Sync([this] { DrawFrame(); });
  previousDisposal_ = disposal_;
  if (!options_.Contains(gdAnimate)) return frLoopEnd;
  if (Terminated()) return frStop;
  State.delay = std::max(step.delay > 0 ? step.delay : GIFDefaultDelay, GIFMinimumDelay);
  if (!Threaded()) State.delay = std::min(State.delay, GIFMaximumDelay);
  return frNext;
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
