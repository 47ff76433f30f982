// TControl, TGraphicControl, TControlCanvas and the small helpers of the
// controls unit. The windowed half is in wincontrol.cpp.
#include "controls.h"

#include <algorithm>

#include "forms.h"
#include "menus.h"

// ---------------------------------------------------------------------------
// Helpers

TShiftState KeysToShiftState(WORD Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  // The key flags of a mouse message carry no Alt, so it is asked from the keyboard. A negative
  // GetKeyState result means the key is down.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // Alt is taken from bit 29 of the key message itself, while Shift and Ctrl, which the message
  // does not carry, come from the keyboard state.
  if (KeyData & 0x20000000) s.Include(ssAlt);
  return s;
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

// A hint holds two texts split at the first bar: "Open|Opens a file" gives "Open" here and "Opens
// a file" from GetLongHint. Without a bar both return the whole text.
std::string GetShortHint(const std::string& Hint) {
  size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(0, bar);
}

std::string GetLongHint(const std::string& Hint) {
  size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

TForm* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  while (Control->Parent()) Control = Control->Parent();
  // The topmost ancestor need not be a form; the cast then gives null. A form without a parent
  // returns itself.
  return dynamic_cast<TForm*>(Control);
}

// ---------------------------------------------------------------------------
// Mouse capture: a windowed control holds the system's capture itself; a
// graphic control holds it through its parent's window, and this records
// which child the parent's capture stands for.

TControl* TControl::captureControl_ = nullptr;

TControl* GetCaptureControl() {
  HWND capture = GetCapture();
  // Nobody in this thread holds the capture any more, so a remembered child is out of date and is
  // forgotten.
  if (!capture) {
    TControl::captureControl_ = nullptr;
    return nullptr;
  }
  TWinControl* owner = FindControl(capture);
  if (!owner) return nullptr;
  // The record counts only while the window holding the capture is that child's parent. If another
  // window has taken the capture since, that window's control is the answer.
  if (TControl::captureControl_ && TControl::captureControl_->Parent() == owner) return TControl::captureControl_;
  return owner;
}

void SetCaptureControl(TControl* Control) {
  // The old record is dropped first in every case, so a windowed control taking the capture is not
  // mistaken for one of its graphic children.
  TControl::captureControl_ = nullptr;
  if (!Control) {
    ReleaseCapture();
    return;
  }
  if (auto* win = dynamic_cast<TWinControl*>(Control)) {
    SetCapture(win->Handle());
    return;
  }
  if (Control->Parent()) {
    // A graphic control has no window, so the parent's window captures on its behalf. Without a
    // parent there is nothing to capture with, and only the record was cleared.
    SetCapture(Control->Parent()->Handle());
    TControl::captureControl_ = Control;
  }
}

// ---------------------------------------------------------------------------
// TControl

TClass TControl::StaticClassType() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  // Properties are listed with a getter and a setter, so a write through the table has the
  // setter's side effects; the events are listed as plain fields.
  static const TClassInfo info = TClassInfo::Of<TControl>(
      "TControl",
      {Published("Left", &TControl::Left, &TControl::SetLeft),
       Published("Top", &TControl::Top, &TControl::SetTop),
       Published("Width", &TControl::Width, &TControl::SetWidth),
       Published("Height", &TControl::Height, &TControl::SetHeight),
       Published("Align", &TControl::Align, &TControl::SetAlign),
       Published("Caption", &TControl::Caption, &TControl::SetCaption),
       Published("Text", &TControl::Text, &TControl::SetText),
       Published("Color", &TControl::Color, &TControl::SetColor, ColorTypeInfo()),
       Published("ParentColor", &TControl::ParentColor, &TControl::SetParentColor),
       Published("Font", &TControl::Font, &TControl::SetFont),
       Published("ParentFont", &TControl::ParentFont, &TControl::SetParentFont),
       Published("Cursor", &TControl::Cursor, &TControl::SetCursor, CursorTypeInfo()),
       Published("Enabled", &TControl::Enabled, &TControl::SetEnabled),
       Published("Visible", &TControl::Visible, &TControl::SetVisible),
       Published("Hint", &TControl::Hint, &TControl::SetHint),
       Published("ShowHint", &TControl::ShowHint, &TControl::SetShowHint),
       Published("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint),
       Published("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu),
       Published("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext),
       PublishedField("OnClick", &TControl::OnClick),
       PublishedField("OnDblClick", &TControl::OnDblClick),
       PublishedField("OnMouseDown", &TControl::OnMouseDown),
       PublishedField("OnMouseMove", &TControl::OnMouseMove),
       PublishedField("OnMouseUp", &TControl::OnMouseUp),
       PublishedField("OnResize", &TControl::OnResize)});
  return &info;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(new TFont) {
  // Messages sent with Perform go through this replaceable function, so code can put its own in
  // front of WndProc. It holds this, which ties it to the control's address.
  WindowProc = [this](TMessage& Message) { WndProc(Message); };
  font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
}

TControl::~TControl() {
  // Has to come before RemoveControl: ControlGone needs parent_ to tell whether the system's
  // capture is held for this control.
  ControlGone();
  if (parent_) parent_->RemoveControl(this);
  delete font_;
}

void TControl::ControlGone() {
  if (TControl::captureControl_ == this) {
    TControl::captureControl_ = nullptr;
    // The capture is released only if the parent's window still has it; one that has meanwhile
    // moved to another window is left alone.
    if (GetCapture() && parent_ && parent_->HandleAllocated() && GetCapture() == parent_->handle_) ReleaseCapture();
  }
  if (TApplication* app = TApplicationRef::Peek()) app->ControlDestroyed(this);
  if (TScreen* screen = TScreenRef::Peek()) screen->ControlDestroyed(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (parent_ == AParent) return;
  // Walks up from the new parent. Putting a panel into a group box that already sits inside that
  // panel meets the panel on the way and raises, before anything has been changed; otherwise the
  // parent chain would become a loop and walks such as GetParentForm would never end.
  for (TControl* p = AParent; p; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  const bool resized = AWidth != width_ || AHeight != height_;
  // Invalidates the old rectangle while the fields still describe it, and as not opaque, so the
  // background the control uncovers is erased. The Invalidate below then covers the new rectangle.
  InvalidateControl(visible_, false);
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  Invalidate();
  RequestAlign();
  // Resize is for a change of size only: moving a 50 by 20 control from left 10 to left 30
  // repaints and realigns but does not call it. It is also held back while the control is loading.
  if (resized && !ComponentState().Contains(csLoading)) Resize();
}

// Only stores the rectangle, without repainting, aligning or calling Resize: {10, 20, 110, 50}
// becomes left 10, top 20, width 100, height 30. SetBounds is the way to actually move a control.
void TControl::UpdateBoundsRect(const TRect& R) {
  left_ = R.left;
  top_ = R.top;
  width_ = R.right - R.left;
  height_ = R.bottom - R.top;
}

TRect TControl::ClientRect() { return TRect{0, 0, width_, height_}; }

void TControl::SetClientSize(int AWidth, int AHeight) {
  TRect client = ClientRect();
  // Adds the difference between outer and client size to the wanted client size. With a width of
  // 200 and a client width of 196, asking for 300 gives 300 + 4 = 304.
  SetBounds(left_, top_, width_ - RectWidth(client) + AWidth, height_ - RectHeight(client) + AHeight);
}

TPoint TControl::ClientOrigin() {
  if (!parent_) throw EInvalidOperation(Format("Control '%s' has no parent window", Name().c_str()));
  // Each level adds its own offset to its parent's origin. If the parent's client area starts at
  // screen point (100, 200), a control at (20, 30) starts at (120, 230).
  TPoint origin = parent_->ClientOrigin();
  origin.x += left_;
  origin.y += top_;
  return origin;
}

TPoint TControl::ClientToScreen(TPoint P) {
  TPoint origin = ClientOrigin();
  return TPoint{P.x + origin.x, P.y + origin.y};
}

TPoint TControl::ScreenToClient(TPoint P) {
  TPoint origin = ClientOrigin();
  return TPoint{P.x - origin.x, P.y - origin.y};
}

void TControl::SetAlign(TAlign Value) {
  if (align_ == Value) return;
  TAlign old = align_;
  align_ = Value;
  // Filling a side keeps the size across it: make it sensible first.
  if (old == alNone && parent_ && !ComponentState().Contains(csLoading)) {
    if ((Value == alLeft || Value == alRight) && width_ == 0) width_ = 1;
    if ((Value == alTop || Value == alBottom) && height_ == 0) height_ = 1;
  }
  RequestAlign();
}

void TControl::SetVisible(bool Value) {
  if (visible_ == Value) return;
  // Called while visible_ still has its old value.
  VisibleChanging();
  visible_ = Value;
  // During loading only the field changes; Loaded asks for the alignment afterwards.
  if (ComponentState().Contains(csLoading)) return;
  Perform(CM_VISIBLECHANGED, Value);
  RequestAlign();
}

// A visible control inside a hidden parent is not showing: the question goes up through the
// parents, and a control without one answers false.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  Perform(CM_ENABLEDCHANGED);
}

std::string TControl::GetText() const { return text_; }

void TControl::SetText(const std::string& Value) {
  if (GetText() == Value) return;
  text_ = Value;
  // Without a window there is no caption to update yet, and the Handle method is not called, so
  // setting a text does not force one into being.
  if (auto* win = dynamic_cast<TWinControl*>(this); win && win->HandleAllocated())
    SetWindowTextA(win->handle_, Value.c_str());
  Perform(CM_TEXTCHANGED);
}

void TControl::SetName(const std::string& NewName) {
  // Must be worked out before the name changes. A control named "Button1" whose text is still
  // "Button1" takes the new name as its text too; once the text has been set to "OK", renaming
  // leaves it alone.
  const bool follow = controlStyle_.Contains(csSetCaption) && !ComponentState().Contains(csLoading) &&
                      Name() == GetText();
  TComponent::SetName(NewName);
  if (follow) SetText(NewName);
}

void TControl::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  // A colour of its own ends the following of the parent; otherwise the next CM_PARENTCOLORCHANGED
  // would overwrite it.
  parentColor_ = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (parentColor_ == Value) return;
  parentColor_ = Value;
  // While properties are being read the parent's values may not be final, so the message is left
  // to Loaded. Turning the flag off sends it too, but Dispatch then ignores it.
  if (parent_ && !ComponentState().Contains(csReading)) Perform(CM_PARENTCOLORCHANGED);
}

// The control keeps its own TFont for life and only assigns from Value; the caller's object is not
// stored.
void TControl::SetFont(TFont* Value) { font_->Assign(Value); }

void TControl::FontChanged(TObject*) {
  // Changing the font directly ends the following of the parent's font. The exception is a change
  // that comes from the parent, during which Dispatch sets updatingFont_.
  if (!updatingFont_) parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (parentFont_ == Value) return;
  parentFont_ = Value;
  if (parent_ && !ComponentState().Contains(csReading)) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetCursor(TCursor Value) {
  if (cursor_ == Value) return;
  cursor_ = Value;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(bool Value) {
  if (showHint_ == Value) return;
  showHint_ = Value;
  // As with the colour, an explicit setting detaches the control from its parent's value.
  parentShowHint_ = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  if (parentShowHint_ == Value) return;
  parentShowHint_ = Value;
  if (parent_ && !ComponentState().Contains(csReading)) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (popupMenu_ == Value) return;
  // The menu may be destroyed before the control. The free notification makes Notification clear
  // the pointer in time, and the old menu's is withdrawn because it no longer matters.
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = Value;
  if (popupMenu_) popupMenu_->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == popupMenu_) popupMenu_ = nullptr;
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Catches up on what the setters held back during reading. Each handler takes the parent's value
  // only if its flag is still set.
  if (parent_) {
    if (parentColor_) Perform(CM_PARENTCOLORCHANGED);
    if (parentFont_) Perform(CM_PARENTFONTCHANGED);
    if (parentShowHint_) Perform(CM_PARENTSHOWHINTCHANGED);
  }
  RequestAlign();
}

// Painting of a windowless control goes through its parent's window.

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!IsVisible || !parent_ || !parent_->HandleAllocated()) return;
  RECT r = BoundsRect();
  // The rectangle is in the parent's client coordinates. The last argument asks for the background
  // to be erased, which an opaque control does not need since it covers all of it.
  InvalidateRect(parent_->handle_, &r, !IsOpaque);
}

void TControl::Invalidate() { InvalidateControl(visible_, controlStyle_.Contains(csOpaque)); }

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  if (!visible_ || !parent_ || !parent_->HandleAllocated()) return;
  if (controlStyle_.Contains(csOpaque)) {
    // Fills its own rectangle: paint it straight away.
    HDC dc = GetDC(parent_->handle_);
    int saved = SaveDC(dc);
    try {
      POINT org;
      GetViewportOrgEx(dc, &org);
      // Moves the origin relative to the one already set, so that (0, 0) is the control's own
      // corner: for a control at (20, 30), an origin of (0, 0) becomes (20, 30). The clip
      // rectangle below is then given in the control's coordinates.
      SetViewportOrgEx(dc, org.x + left_, org.y + top_, nullptr);
      IntersectClipRect(dc, 0, 0, width_, height_);
      // The device context travels in WParam, where TGraphicControl::Dispatch picks it up to paint
      // on.
      Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc));
    } catch (...) {
      // The device context has to be restored and given back even when painting throws, so the
      // same two calls stand on both paths.
      RestoreDC(dc, saved);
      ReleaseDC(parent_->handle_, dc);
      throw;
    }
    RestoreDC(dc, saved);
    ReleaseDC(parent_->handle_, dc);
  } else {
    // The control does not cover its background, so the parent has to draw beneath it first: the
    // area is invalidated and the parent's window updated at once.
    Invalidate();
    Update();
  }
}

void TControl::SetZOrder(bool TopMost) {
  if (!parent_) return;
  auto& list = parent_->controls_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The end of the list is the top of the order and its beginning the bottom.
  if (TopMost) list.push_back(this);
  else list.insert(list.begin(), this);
  Invalidate();
}

void TControl::RequestAlign() {
  if (parent_) parent_->AlignControl(this);
}

void TControl::SendCancelMode(TControl* Sender) {
  // Does not stop at the first form: a form placed inside another passes the call to both.
  for (TControl* c = this; c; c = c->parent_)
    if (auto* form = dynamic_cast<TForm*>(c)) form->SendCancelMode(Sender);
}

// Messages.

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage message{Msg, WParam, LParam, 0};
  // A copy: a handler may free the control.
  TWndMethod proc = WindowProc;
  proc(message);
  // Read from the local message, not from the control, which may no longer exist.
  return message.Result;
}

void TControl::WndProc(TMessage& Message) {
  const UINT msg = Message.Msg;
  // WM_MOUSEWHEEL lies within the numeric range of the mouse messages but skips the button and
  // hint handling.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL) {
    // Without csDoubleClicks a double click is turned into an ordinary press. For each button the
    // two message numbers are 2 apart, so one subtraction serves all three: WM_RBUTTONDBLCLK,
    // 0x206, becomes WM_RBUTTONDOWN, 0x204.
    if (!controlStyle_.Contains(csDoubleClicks) &&
        (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK))
      Message.Msg = msg - (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);  // a second press
    if (TApplication* app = TApplicationRef::Peek()) app->HintMouseMessage(this, Message);
    switch (Message.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // Remembers that the left button went down here, so that WMCancelMode knows whether a
        // release is still owed.
        controlState_.Include(csLButtonDown);
        break;
      case WM_LBUTTONUP:
        controlState_.Exclude(csLButtonDown);
        break;
      default:
        break;
    }
  }
  Dispatch(Message);
}

void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE: {
      // The window's own handling first (a standard control's press, the
      // context menu after a right button's release).
      DefaultHandler(Message);
      const UINT msg = Message.Msg;
      const bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
      const TMouseButton button = (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_LBUTTONUP) ? mbLeft
                                  : (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK || msg == WM_RBUTTONUP)
                                      ? mbRight
                                      : mbMiddle;
      if (msg == WM_MOUSEMOVE) {
        if (!controlStyle_.Contains(csNoStdEvents)) {
          TPoint p = MessagePoint(Message.LParam);
          MouseMove(KeysToShiftState(WORD(Message.WParam)), p.x, p.y);
        }
      } else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP) {
        DoMouseUp(Message, button);
      } else {
        // Only the left button has a double click event. It comes before the mouse-down of the
        // same message, which carries ssDouble.
        if (msg == WM_LBUTTONDBLCLK) DblClick();
        DoMouseDown(Message, button, dbl ? TShiftState{ssDouble} : TShiftState{});
      }
      return;
    }
    case WM_CONTEXTMENU:
      WMContextMenu(Message);
      return;
    case WM_CANCELMODE:
      WMCancelMode(Message);
      return;
    case CM_VISIBLECHANGED:
      // visible_ already has its new value here, so true is passed for visibility; otherwise a
      // control just hidden would never be wiped off its parent. It counts as opaque only when it
      // is now shown, so hiding erases the background.
      if (!dynamic_cast<TWinControl*>(this)) InvalidateControl(true, visible_ && controlStyle_.Contains(csOpaque));
      return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_SYSCOLORCHANGE:
      Invalidate();
      return;
    case CM_PARENTCOLORCHANGED:
      if (parentColor_ && parent_) {
        // The field is written directly because SetColor would clear parentColor_ and stop the
        // control from following its parent.
        if (color_ != parent_->color_) {
          color_ = parent_->color_;
          Perform(CM_COLORCHANGED);
        }
        // A handler of CM_COLORCHANGED may have called SetColor, which clears the flag, so it is
        // set again.
        parentColor_ = true;
      }
      return;
    case CM_PARENTFONTCHANGED:
      if (parentFont_ && parent_) {
        // Assigning makes the font report a change to FontChanged, which would clear parentFont_
        // without this flag. It is reset on an exception too, or later changes of the control's
        // own font would pass for the parent's.
        updatingFont_ = true;
        try {
          font_->Assign(parent_->font_);
        } catch (...) {
          updatingFont_ = false;
          throw;
        }
        updatingFont_ = false;
      }
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (parentShowHint_ && parent_ && showHint_ != parent_->showHint_) {
        showHint_ = parent_->showHint_;
        Perform(CM_SHOWHINTCHANGED);
      }
      return;
    case CM_HITTEST:
      Message.Result = HTCLIENT;
      return;
    default:
      DefaultHandler(Message);
  }
}

void TControl::DefaultHandler(TMessage& Message) { (void)Message; }

void TControl::DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift) {
  if (Button == mbLeft && controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (Button == mbLeft && controlStyle_.Contains(csClickEvents)) controlState_.Include(csClicked);
  // csNoStdEvents suppresses only the mouse events. The capture and the click mark are already
  // set, so Click still works.
  if (controlStyle_.Contains(csNoStdEvents)) return;
  TPoint p = MessagePoint(Message.LParam);
  MouseDown(Button, Shift + KeysToShiftState(WORD(Message.WParam)), p.x, p.y);
}

void TControl::DoMouseUp(TMessage& Message, TMouseButton Button) {
  TPoint p = MessagePoint(Message.LParam);
  if (Button == mbLeft) {
    // The capture goes before Click runs, so a handler that opens another window does not do so
    // with the mouse still held by this control.
    if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(false);
    if (controlState_.Contains(csClicked)) {
      // Cleared whether or not the release lands inside. With a width of 75, x = 74 still clicks
      // and x = 75 does not.
      controlState_.Exclude(csClicked);
      // A press and release on the control (not a cancelled capture).
      if (Message.LParam != LPARAM(-1) && p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_) Click();
    }
  }
  if (controlStyle_.Contains(csNoStdEvents)) return;
  MouseUp(Button, KeysToShiftState(WORD(Message.WParam)), p.x, p.y);
}

void TControl::WMContextMenu(TMessage& Message) {
  // A non-zero result means the message has already been handled, and no second menu is shown.
  if (Message.Result != 0) return;
  TPopupMenu* menu = GetPopupMenu();
  if (!menu || !menu->AutoPopup()) {
    DefaultHandler(Message);
    return;
  }
  TPoint p = MessagePoint(Message.LParam);
  if (Message.LParam == LPARAM(-1)) {
    // From the keyboard: the middle of the control.
    p = ClientToScreen(TPoint{width_ / 2, height_ / 2});
  }
  // Ends a press or capture still in progress before the menu takes over the mouse.
  SendCancelMode(this);
  menu->SetPopupComponent(this);
  Message.Result = 1;
  menu->Popup(p.x, p.y);
}

void TControl::WMCancelMode(TMessage& Message) {
  (void)Message;
  if (MouseCapture()) {
    SetMouseCapture(false);
    // Completes the press with a made-up release, so OnMouseUp still follows OnMouseDown. WndProc
    // clears csLButtonDown on the way, and the position of -1 keeps DoMouseUp from treating it as
    // a click.
    if (controlState_.Contains(csLButtonDown)) Perform(WM_LBUTTONUP, 0, LPARAM(-1));
  } else {
    controlState_.Exclude(csLButtonDown);
  }
  controlState_.Exclude(csClicked);
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
  // Letting go when this control does not hold the capture does nothing, so it cannot take the
  // capture from another control.
  if (MouseCapture() == Value) return;
  if (Value) SetCaptureControl(this);
  else SetCaptureControl(nullptr);
}

// A control going away with its form fires no more handlers: the form's
// own part, whose methods they often are, is gone by the time its windows
// are destroyed (a list box, for one, reports a selection change when it
// loses the focus with a press not yet released).
void TControl::Click() {
  if (OnClick && !GoingAway()) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick && !GoingAway()) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// ---------------------------------------------------------------------------
// TControlCanvas

ORVO_CLASS_INFO(TControlCanvas)

namespace {
// Canvases holding a device context they fetched themselves.
std::vector<TControlCanvas*>& CanvasesWithDC() {
  // Lets FreeDeviceContexts find the canvases. CreateHandle adds an entry and FreeHandle removes
  // it, so each canvas listed has a non-null dc_.
  static std::vector<TControlCanvas*> list;
  return list;
}
}  // namespace

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* Value) {
  if (control_ == Value) return;
  // The device context belongs to the old control's window and carries its origin and clip, so it
  // cannot serve the new one.
  FreeHandle();
  control_ = Value;
}

void TControlCanvas::CreateHandle() {
  if (!control_) return;
  HWND window = nullptr;
  TPoint offset{0, 0};
  if (auto* win = dynamic_cast<TWinControl*>(control_)) {
    window = win->Handle();
  } else if (control_->Parent()) {
    window = control_->Parent()->Handle();
    // A graphic control draws on its parent's window, shifted to its own place; a windowed control
    // draws on its own window and needs no shift.
    offset = TPoint{control_->Left(), control_->Top()};
  }
  if (!window) return;
  HDC dc = GetDCEx(window, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!dc) throw EOutOfResources("Out of system resources");
  SetViewportOrgEx(dc, offset.x, offset.y, nullptr);
  // Applied after the origin is moved, so the limits are the control's own: for one at (20, 30)
  // sized 100 by 50 they cover 20 to 120 across and 30 to 80 down in the parent.
  IntersectClipRect(dc, 0, 0, control_->Width(), control_->Height());
  dc_ = dc;
  window_ = window;
  CanvasesWithDC().push_back(this);
  SetHandle(dc);
}

void TControlCanvas::FreeHandle() {
  // dc_ is set only for a device context fetched by CreateHandle. One lent through SetHandle, as
  // during painting, is therefore never released here.
  if (!dc_) return;
  HDC dc = dc_;
  dc_ = nullptr;
  // The canvas lets go of the handle before the system takes it back, so it is not left pointing
  // to a released device context.
  SetHandle(nullptr);
  ReleaseDC(window_, dc);
  window_ = nullptr;
  auto& list = CanvasesWithDC();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TControlCanvas::FreeDeviceContexts() {
  // Works on a copy, because FreeHandle removes entries from the shared list during the loop. A
  // locked canvas is in the middle of drawing and keeps its device context.
  std::vector<TControlCanvas*> list = CanvasesWithDC();
  for (TControlCanvas* canvas : list)
    if (canvas->LockCount() == 0) canvas->FreeHandle();
}

// ---------------------------------------------------------------------------
// TGraphicControl

ORVO_CLASS_INFO(TGraphicControl)

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(new TControlCanvas) {
  canvas_->SetControl(this);
}

// Runs before the TControl destructor detaches the control, so a device context taken from the
// parent's window is given back while the control still belongs to it.
TGraphicControl::~TGraphicControl() { delete canvas_; }

void TGraphicControl::Dispatch(TMessage& Message) {
  // WM_PAINT without a device context has nothing to draw on here and goes the ordinary way.
  if (Message.Msg != WM_PAINT || !Message.WParam) {
    TControl::Dispatch(Message);
    return;
  }
  // The parent hands its device context over, origin and clip already set.
  canvas_->Lock();
  // Clears the lent handle and then unlocks when the method ends, even if Paint throws, so the
  // canvas does not keep a device context that belongs to the parent. The lock keeps
  // FreeDeviceContexts away from the canvas meanwhile.
  struct Release {
    TControlCanvas* canvas;
    ~Release() {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
  } release{canvas_};
  // Gives back a device context the canvas fetched for itself. Replacing the handle alone would
  // leave it in dc_, still held and still listed.
  canvas_->FreeHandle();
  canvas_->SetHandle(reinterpret_cast<HDC>(Message.WParam));
  Paint();
}
