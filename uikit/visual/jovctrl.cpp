/*
 * Ties components and controls to a shared image list and repaints the controls when it changes.
 * Each of the three base classes holds a TJovImageLink, which registers with the list for change
 * notices and for the notice of its destruction. A new list, a change inside the list and its
 * removal all end in the owner's change handler, which descendants can override. Background
 * changes travel down the parent chain instead: a transparent windowed control that moves sends
 * CM_JOVBACKGROUNDCHANGED to its children, and a transparent windowed child passes it on to its
 * own.
 */
#include "jovctrl.h"

#include "typinfo.h"

// ---------------------------------------------------------------------------
// TJovImageLink

TJovImageLink::TJovImageLink(TComponent* Owner, TNotifyEvent OnChange) : owner_(Owner), link_(new TJovChangeLink) {
  link_->OnChange = std::move(OnChange);
}

TJovImageLink::~TJovImageLink() {
  // The handler is bound to the owner, which is itself being destroyed when its link member goes,
  // so it is cleared before the link is freed.
  link_->OnChange = nullptr;
  delete link_;
}

// Returns true only when the list really changed, and calls no handler itself, so the owner
// decides how to react. The old list is left completely before the new one is joined; null just
// detaches.
bool TJovImageLink::SetList(TJovCustomImageList* Value) {
  if (Value == list_) return false;
  if (list_) {
    list_->UnregisterChanges(link_);
    list_->RemoveFreeNotification(owner_);
  }
  list_ = Value;
  if (list_) {
    list_->RegisterChanges(link_);
    // The change link reports edits to the list, while the free notification brings opRemove to
    // the owner when the list is destroyed. Without it list_ would dangle.
    list_->FreeNotification(owner_);
  }
  return true;
}

// Called from the owner's Notification with whatever component is going away; anything but the
// linked list gives false and changes nothing. A true result means the list is now null and the
// owner should refresh.
bool TJovImageLink::Removed(TComponent* Component) {
  if (!list_ || Component != list_) return false;
  list_->UnregisterChanges(link_);
  list_ = nullptr;
  return true;
}

void TJovImageLink::DefineProperties(TFiler* Filer, const std::function<void(TJovCustomImageList*)>& Set) {
  // The "Internal" entry is written only when the list is one of the two global ones. Reading goes
  // through the owner's setter, passed as Set, so the link is registered and the change reported
  // as for a normal assignment.
  Filer->DefineProperty(
      "Internal", [Set](TReader* Reader) { Set(ReadImageListRef(Reader)); },
      [this](TWriter* Writer) { WriteImageListRef(Writer, list_); }, IsGlobalImageList(list_));
}

// ---------------------------------------------------------------------------
// TJovContainerComponent

ORVO_CLASS_INFO(TJovContainerComponent)

TJovContainerComponent::TJovContainerComponent(TComponent* AOwner)
    : TJovComponent(AOwner), link_(this, TNotifyEvent(this, &TJovContainerComponent::GetChange)) {}

TJovContainerComponent::~TJovContainerComponent() = default;

void TJovContainerComponent::SetImageList(TJovCustomImageList* Value) {
  if (link_.SetList(Value)) GetChange(this);
}

void TJovContainerComponent::SetImageIndex(int Value) {
  // Negative values are ignored, keeping the previous index. There is no upper check here, since
  // the index may be set before a list is.
  if (Value < 0 || Value == link_.ImageIndex) return;
  link_.ImageIndex = Value;
  if (link_.List()) GetChange(this);
}

void TJovContainerComponent::SetListIndex(int Value) {
  if (Value < 0 || Value == link_.ListIndex) return;
  link_.ListIndex = Value;
  if (link_.List()) GetChange(this);
}

void TJovContainerComponent::GetChange(TObject*) {}

void TJovContainerComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TJovComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && link_.Removed(AComponent)) GetChange(this);
}

void TJovContainerComponent::DefineProperties(TFiler* Filer) {
  TJovComponent::DefineProperties(Filer);
  link_.DefineProperties(Filer, [this](TJovCustomImageList* List) { SetImageList(List); });
}

// ---------------------------------------------------------------------------
// TJovBaseControl

ORVO_CLASS_INFO(TJovBaseControl)

TJovBaseControl::TJovBaseControl(TComponent* AOwner)
    : TGraphicControl(AOwner), link_(this, TNotifyEvent(this, &TJovBaseControl::GetChange)) {}

TJovBaseControl::~TJovBaseControl() = default;

void TJovBaseControl::SetImageList(TJovCustomImageList* Value) {
  if (link_.SetList(Value)) Changed(this);
}

void TJovBaseControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const int oldLeft = Left(), oldTop = Top(), oldWidth = Width(), oldHeight = Height();
  // The old bounds are compared with what the inherited call actually set, not with the arguments.
  // Going from (0, 0, 30, 30) to (5, 0, 30, 40) gives both bcMoved and bcResized; setting the same
  // bounds again reports nothing.
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  TJovBoundsChange flags;
  if (Left() != oldLeft || Top() != oldTop) flags.Include(bcMoved);
  if (Width() != oldWidth || Height() != oldHeight) flags.Include(bcResized);
  if (!flags.Empty() && !Loading()) DoBoundsChange(flags);
}

void TJovBaseControl::DoBoundsChange(TJovBoundsChange Flags) {
  if (OnBoundsChange) OnBoundsChange(this, Flags);
}

bool TJovBaseControl::IsTransparentActive() { return false; }

void TJovBaseControl::Changed(TObject*) {
  if (!Loading()) Invalidate();
}

bool TJovBaseControl::NothingToPaint() { return true; }

void TJovBaseControl::GetChange(TObject* Sender) { Changed(Sender); }

void TJovBaseControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TJovBaseControl::MouseExit() {
  if (OnMouseExit) OnMouseExit(this);
}

void TJovBaseControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
      TGraphicControl::Dispatch(Message);
      MouseEnter();
      return;
    case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(Message);
      MouseExit();
      return;
    case CM_JOVBACKGROUNDCHANGED:
      // Only a control that shows its parent through itself depends on the parent's background, so
      // others ignore the message.
      if (!Loading() && IsTransparentActive()) Changed(this);
      return;
    default:
      TGraphicControl::Dispatch(Message);
  }
}

void TJovBaseControl::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && link_.Removed(AComponent)) Changed(this);
}

void TJovBaseControl::DefineProperties(TFiler* Filer) {
  TGraphicControl::DefineProperties(Filer);
  link_.DefineProperties(Filer, [this](TJovCustomImageList* List) { SetImageList(List); });
}

void TJovBaseControl::DrawDesignFrame(TCanvas* Canvas) {
  Canvas->Pen()->SetColor(clBlack);
  // GDI draws dashed lines only with a pen one unit wide, so the width is set before the style
  // matters. The clear brush keeps the control's picture visible inside the frame.
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetStyle(psDash);
  Canvas->Pen()->SetMode(pmCopy);
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Rectangle(0, 0, Width(), Height());
}

void TJovBaseControl::FillBackground(TCanvas* Canvas) {
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(Color());
  Canvas->Pen()->SetStyle(psClear);
  Canvas->FillRect(ClientRect());
}

// ---------------------------------------------------------------------------
// TJovBaseGraphicControl

TClass TJovBaseGraphicControl::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovBaseGraphicControl>(
      "TJovBaseGraphicControl",
      {Published("Transparent", &TJovBaseGraphicControl::Transparent, &TJovBaseGraphicControl::SetTransparent)});
  return &info;
}

TJovBaseGraphicControl::TJovBaseGraphicControl(TComponent* AOwner) : TJovBaseControl(AOwner) {
  SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
  SetBounds(Left(), Top(), 30, 30);
}

void TJovBaseGraphicControl::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  // csOpaque promises that the control covers its whole area, which a transparent one does not do,
  // so the style follows the property.
  if (Value) SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
  else SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  // Must be set before the message is sent: its handler ends in RepaintNow, which reads
  // transparent_ to choose how to repaint.
  transparent_ = Value;
  Perform(CM_JOVTRANSPARENTCHANGED);
}

// Needs more than the property: the parent must be a TJovCustomControl with a window handle that
// supports transparency. The base answer there is false, so a descendant has to opt in.
bool TJovBaseGraphicControl::IsTransparentActive() {
  auto* parent = dynamic_cast<TJovCustomControl*>(Parent());
  return transparent_ && parent && parent->HandleAllocated() && parent->SupportsTransparency();
}

// Transparent controls, and any control at design time, go through Invalidate so that what lies
// behind is redrawn first. An opaque one paints at once on its own canvas.
void TJovBaseGraphicControl::RepaintNow() {
  if (transparent_ || Designing()) {
    Invalidate();
    return;
  }
  // Opaque: paint over what is there, without the parent erasing first.
  if (!Parent() || !Parent()->HandleAllocated() || !Showing()) return;
  TCanvas* canvas = Canvas();
  canvas->Lock();
  struct Release {
    TCanvas* canvas;
    // Runs even when Paint throws. The handle is given back while the canvas is still locked, and
    // only then is the lock released.
    ~Release() {
      static_cast<TControlCanvas*>(canvas)->FreeHandle();
      canvas->Unlock();
    }
  } release{canvas};
  Paint();
}

void TJovBaseGraphicControl::Changed(TObject*) {
  if (Loading()) return;
  RepaintNow();
}

void TJovBaseGraphicControl::Paint() {
  if (Designing()) DrawDesignFrame(Canvas());
}

void TJovBaseGraphicControl::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_JOVTRANSPARENTCHANGED) {
    RepaintNow();
    return;
  }
  TJovBaseControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TJovCustomControl

ORVO_CLASS_INFO(TJovCustomControl)

TJovCustomControl::TJovCustomControl(TComponent* AOwner)
    : TCustomControl(AOwner), link_(this, TNotifyEvent(this, &TJovCustomControl::GetChange)) {
  SetBounds(Left(), Top(), 100, 40);
}

TJovCustomControl::~TJovCustomControl() = default;

void TJovCustomControl::SetImageList(TJovCustomImageList* Value) {
  if (link_.SetList(Value)) ImageListChanged(this);
}

bool TJovCustomControl::IsTransparentActive() { return transparent_ && SupportsTransparency(); }

void TJovCustomControl::DoMouseWheel(int MouseX, int MouseY, int Delta) {
  if (OnMouseWheel) OnMouseWheel(this, MouseX, MouseY, Delta);
}

void TJovCustomControl::PaintBackground() {
  TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  // The parent's picture is taken at this control's position. If transparency is inactive or the
  // call returns false, as the base version does, the plain colour fill below is used.
  if (IsTransparentActive() && PaintParentBackground(canvas, client, Point(Left(), Top()), 0)) return;
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(client);
}

void TJovCustomControl::ImageListChanged(TObject*) {
  if (repaintOnChange_) Invalidate();
}

bool TJovCustomControl::ShowDesignFrame() { return true; }

void TJovCustomControl::GetChange(TObject* Sender) { ImageListChanged(Sender); }

int TJovCustomControl::Hook() { return 0; }

bool TJovCustomControl::SupportsTransparency() { return false; }

bool TJovCustomControl::PaintParentBackground(TCanvas*, const TRect&, const TPoint&, int) { return false; }

void TJovCustomControl::TranslatePoint(const TPoint& In, TPoint& Out) { Out = In; }

void TJovCustomControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without these class styles Windows no longer invalidates the whole window on each resize; the
  // WM_SIZE handler chooses the repaint instead.
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TJovCustomControl::Paint() {
  if (Loading()) return;
  PaintBackground();
  if (Designing() && ShowDesignFrame()) {
    TCanvas* canvas = Canvas();
    canvas->Pen()->SetColor(clBlack);
    canvas->Pen()->SetStyle(psDash);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, Width(), Height());
  }
}

void TJovCustomControl::SendToChildren(UINT Msg) {
  // Perform delivers the message directly, so each child has handled it before the next one gets
  // it.
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(Msg);
}

void TJovCustomControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      if (IsTransparentActive()) {
        // A nonzero result tells Windows the background is already erased, which avoids a flash of
        // plain colour before PaintBackground draws.
        Message.Result = 1;
        return;
      }
      break;
    case WM_MOVE:
      TCustomControl::Dispatch(Message);
      if (IsTransparentActive()) {
        // The background is drawn from the parent at an offset of Left and Top, so after a move
        // the old pixels no longer match. The children are told afterwards because they may show
        // this control's background.
        Paint();
        SendToChildren(CM_JOVBACKGROUNDCHANGED);
      }
      return;
    case WM_SIZE:
      TCustomControl::Dispatch(Message);
      if (IsTransparentActive()) {
        Repaint();
        SendToChildren(WM_PAINT);
      } else {
        Invalidate();
      }
      return;
    case CM_JOVBACKGROUNDCHANGED:
      if (Loading()) return;
      Invalidate();
      if (IsTransparentActive() && transparent_) SendToChildren(CM_JOVBACKGROUNDCHANGED);
      return;
    case CM_SYSCOLORCHANGE:
      TCustomControl::Dispatch(Message);
      if (!transparent_) Invalidate();
      return;
    case WM_MOUSEWHEEL: {
      TPoint p = ScreenToClient(MessagePoint(Message.LParam));
      // The wheel message carries screen coordinates, hence the conversion above. The high word is
      // signed and the cast to short keeps its sign: 0xFF88 is -120, which gives -1 notch, and 240
      // gives 2.
      DoMouseWheel(p.x, p.y, short(HIWORD(Message.WParam)) / WHEEL_DELTA);
      return;
    }
    default:
      break;
  }
  TCustomControl::Dispatch(Message);
}

void TJovCustomControl::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // The inherited call comes first; then a removed list is dropped from the link before the
  // handler runs, so the handler already sees no list.
  if (Operation == opRemove && link_.Removed(AComponent)) ImageListChanged(this);
}

void TJovCustomControl::DefineProperties(TFiler* Filer) {
  TCustomControl::DefineProperties(Filer);
  link_.DefineProperties(Filer, [this](TJovCustomImageList* List) { SetImageList(List); });
}
