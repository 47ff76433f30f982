/*
 * Implements a bar that lives either in a dock or on a small floating form of its own, and moves
 * between the two. SetParent makes the switch: it sets dockedTo_ and isDocked_, and measuring,
 * painting, visibility and message handling branch on them. Layout goes through ArrangeForDock,
 * which asks the virtual LayoutChildControls for a client size, adds the frame from NonClientSize
 * and sets the bounds. Floating bars share one list, which the hook sink walks so that they follow
 * their forms. Nested counters hold back layout, showing, move events and position recording while
 * a change is under way.
 */
#include "toolwindow97.h"

#include <algorithm>
#include <vector>

namespace {

// Every bar whose parent is a stand-by form; made on first use, freed when
// empty.
std::vector<TCustomToolWindow97*>* floatingWindows = nullptr;
// -1 leaves the answer to the Windows version; 0 forces the old style and other values force the
// new one.
int newStyleOverride = -1;

// The window a floating bar goes right under: the first above the form
// that the form does not own.
HWND TopOfOwnedGroup(HWND Form) {
  // Climbs the z-order from the form. Windows the form owns are stepped over, so a bar placed
  // under the result still lies above the form.
  HWND w = Form;
  for (;;) {
    w = GetWindow(w, GW_HWNDPREV);
    if (!w) return HWND_TOP;
    HWND owner = w;
    bool owned = false;
    // Follows the whole chain of owners, so a window owned by one of the form's own windows counts
    // as owned too.
    while ((owner = GetWindow(owner, GW_OWNER)) != nullptr)
      if (owner == Form) {
        owned = true;
        break;
      }
    if (!owned) return w;
  }
}

// The clip region of a frame painter: the update region (not 0 or 1) in
// the window's coordinates.
void ClipToUpdateRegion(HWND Wnd, HDC DC, HRGN Region) {
  // WM_NCPAINT passes 1 for the whole frame and the direct callers pass null; both paint
  // unclipped.
  if (Region == nullptr || Region == HRGN(1)) return;
  RECT wr{};
  GetWindowRect(Wnd, &wr);
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // Works on a copy, because the region belongs to the caller. It comes in screen coordinates
  // while a window DC starts at the window's corner, hence the shift below. If the copy fails, the
  // full window rectangle takes its place.
  if (CombineRgn(clip, Region, nullptr, RGN_COPY) == ERROR) SetRectRgn(clip, wr.left, wr.top, wr.right, wr.bottom);
  OffsetRgn(clip, -wr.left, -wr.top);
  // Selecting a clip region copies it, so the handle can be deleted straight away.
  SelectClipRgn(DC, clip);
  DeleteObject(clip);
}

using TDrawCaptionProc = BOOL(WINAPI*)(HWND, HDC, const RECT*, UINT);

bool UsingGradientCaptions() {
  BOOL gradient = FALSE;
  return NewStyleWindows() && SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0) && gradient;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module routines

bool NewStyleWindows() {
  if (newStyleOverride != -1) return newStyleOverride != 0;
  // The low byte of the low word is the major Windows version.
  return LOBYTE(LOWORD(GetVersion())) >= 4;
}

void OverrideNewStyleWindows(int Value) { newStyleOverride = Value; }

int FloatCaptionHeight() {
  // The height includes the one-pixel line under the caption: CaptionRect takes that pixel off
  // again and PaintFloatingNC draws the line there.
  return NewStyleWindows() ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION) - 1;
}

TPoint FloatFrameSize(bool Resizable) {
  if (Resizable) return TPoint{GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
  return TPoint{GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
}

// Turns a client size into an outer size. With a frame of 4 by 4 and a caption of 16, a client of
// 100 by 50 becomes 108 by 74.
void AddFloatNCSize(TPoint& Size, bool Resizable) {
  const TPoint f = FloatFrameSize(Resizable);
  Size.x += 2 * f.x;
  Size.y += 2 * f.y + FloatCaptionHeight();
}

// The docked border is 2 pixels on each side, and the handle adds 9 at the top of a vertical bar
// or at the left of a horizontal one. A horizontal client of 100 by 22 with a handle becomes 113
// by 26. NonClientSize and WMNCCalcSize use the same numbers and have to change together with
// these.
void AddDockedNCSize(TPoint& Size, bool Vertical, bool DragHandle) {
  Size.x += 4;
  Size.y += 4;
  if (DragHandle) {
    if (Vertical) Size.y += 9;
    else Size.x += 9;
  }
}

TRect WorkAreaRect() {
  RECT r{};
  // If the query fails, the whole primary screen stands in for the work area.
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0))
    r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return r;
}

// For an MDI child this finds the frame form that lists it; another form, or null, comes back as
// it is. A child that no frame lists is returned itself, so a form never turns into null here.
TForm* MDIParentOf(TForm* Form) {
  if (!Form || Form->FormStyle() != fsMDIChild) return Form;
  TScreen* screen = Screen;
  for (int i = 0; i < screen->FormCount(); ++i) {
    TForm* f = screen->Forms(i);
    if (f->FormStyle() != fsMDIForm) continue;
    for (int j = 0; j < f->MDIChildCount(); ++j)
      if (f->MDIChildren(j) == Form) return f;
  }
  return Form;
}

TForm* ParentFormOf(TCustomToolWindow97* Bar) {
  TForm* form = GetParentForm(Bar);
  // A stand-by form merely carries the bar, so the answer is the form it floats for. The result is
  // null while the bar has no parent form.
  if (auto* standby = dynamic_cast<TFloatingWindowParent*>(form)) return standby->OwnerForm();
  return form;
}

TForm* RequiredParentFormOf(TCustomToolWindow97* Bar) {
  TForm* form = ParentFormOf(Bar);
  if (!form) throw EInvalidOperation(Format("Control '%s' has no parent window", Bar->Name().c_str()));
  return form;
}

// Picks the window that takes over activation when Wnd gives it up. Enumeration runs from the top
// of the z-order, so the first visible, enabled, non-topmost window of this thread wins; a topmost
// one is the fallback, and null means there is none.
HWND NextTopLevelWindow(HWND Wnd) {
  struct Search {
    HWND skip, app, normal, topmost;
  } s{Wnd, nullptr, nullptr, nullptr};
  if (TApplication* app = TApplicationRef::Peek()) s.app = app->Handle();
  struct Enum {
    static BOOL CALLBACK Proc(HWND W, LPARAM P) {
      auto* s = reinterpret_cast<Search*>(P);
      if (W == s->skip || W == s->app || !IsWindowVisible(W) || !IsWindowEnabled(W)) return TRUE;
      if (GetWindowLongA(W, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        // Keeps the uppermost topmost window and goes on looking, since a normal window is
        // preferred.
        if (!s->topmost) s->topmost = W;
        return TRUE;
      }
      s->normal = W;
      return FALSE;
    }
  };
  EnumThreadWindows(GetCurrentThreadId(), &Enum::Proc, reinterpret_cast<LPARAM>(&s));
  return s.normal ? s.normal : s.topmost;
}

void RefreshFrame(TControl* Control) {
  auto* win = dynamic_cast<TWinControl*>(Control);
  if (!win || !win->HandleAllocated()) return;
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE although the size stays the same, so the
  // client area adapts to a changed handle.
  SetWindowPos(win->Handle(), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Dispatches the paint messages waiting for this thread and leaves input and other messages in the
// queue.
void PumpPaintMessages() {
  MSG msg;
  // Bounded: a window that never validates must not hold the thread.
  for (int n = 0; n < 1000 && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE); ++n) {
    // GetMessage returns 0 for WM_QUIT whatever the filter is, so a quit can turn up in this paint
    // loop.
    const BOOL got = GetMessageA(&msg, nullptr, WM_PAINT, WM_PAINT);
    if (got == -1) return;
    if (got == 0) {
      // Posts the quit again with its exit code; swallowed here, it would never reach the main
      // message loop.
      PostQuitMessage(int(msg.wParam));
      return;
    }
    DispatchMessageA(&msg);
  }
}

// Shortens a caption by removing the character before the dots until it fits: "Drawing" becomes
// "Drawing...", then "Drawin...". It stops at one character and three dots, so in a very narrow
// space the result can still be wider than Width.
std::string FitCaption(HDC DC, const std::string& Caption, int Width) {
  auto width = [&](const std::string& S) {
    SIZE size{};
    GetTextExtentPoint32A(DC, S.c_str(), int(S.size()), &size);
    return int(size.cx);
  };
  if (width(Caption) <= Width) return Caption;
  std::string s = Caption + "...";
  while (width(s) > Width && s.size() > 4) s.erase(s.size() - 4, 1);
  return s;
}

// Moves a drag outline by inverting pixels, so inverting the same ones again removes it. A null
// OldRect draws the first outline and a null NewRect just erases the last. The caller has to pass
// the previous rectangle, thickness and brush exactly as drawn, or traces stay on the screen.
void DrawXorFrame(HDC DC, const TRect* NewRect, const TRect* OldRect, int NewThickness, int OldThickness,
                  HBRUSH Brush, HBRUSH OldBrush) {
  auto ring = [](const TRect* R, int Thickness) {
    // An empty region lets a missing rectangle go through the same steps and paint nothing.
    if (!R) return CreateRectRgn(0, 0, 0, 0);
    HRGN outer = CreateRectRgnIndirect(R);
    TRect inner = *R;
    InflateRect(&inner, -Thickness, -Thickness);
    // When the thickness is more than half the size, the shrunken rectangle turns inside out and
    // the intersection becomes empty. The ring is then the full rectangle: 10 wide with thickness
    // 6 gives left 6 and right 4, so no hole.
    IntersectRect(&inner, &inner, R);
    HRGN hole = CreateRectRgnIndirect(&inner);
    CombineRgn(outer, outer, hole, RGN_DIFF);
    DeleteObject(hole);
    return outer;
  };
  HRGN newRing = ring(NewRect, NewThickness);
  HRGN oldRing = nullptr;
  HRGN update = nullptr;
  if (OldRect) {
    oldRing = ring(OldRect, OldThickness);
    if (Brush == OldBrush) {
      update = CreateRectRgn(0, 0, 0, 0);
      // With equal brushes just the pixels that lie in one ring and not in both are inverted,
      // which avoids flicker. A left band on columns 0 to 2 that moves to 1 to 3 is touched in
      // columns 0 and 3.
      CombineRgn(update, oldRing, newRing, RGN_XOR);
    }
  }
  const int saved = SaveDC(DC);
  RECT box{};
  if (Brush != OldBrush && OldRect) {
    // With a different brush the shared pixels change too, so the old ring is first taken away
    // whole with the brush that drew it.
    SelectClipRgn(DC, oldRing);
    GetClipBox(DC, &box);
    SelectObject(DC, OldBrush);
    PatBlt(DC, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
  }
  // There is no difference region on the first draw or after a change of brush; then the whole new
  // ring is painted.
  SelectClipRgn(DC, update ? update : newRing);
  if (GetClipBox(DC, &box) != NULLREGION) {
    SelectObject(DC, Brush);
    PatBlt(DC, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
  }
  // Puts the caller's brush and clip region back before the regions are freed.
  RestoreDC(DC, saved);
  DeleteObject(newRing);
  if (oldRing) DeleteObject(oldRing);
  if (update) DeleteObject(update);
}

int FloatingWindowCount() { return floatingWindows ? int(floatingWindows->size()) : 0; }

// Index must lie between 0 and FloatingWindowCount() - 1; while no bar floats the list does not
// exist.
TCustomToolWindow97* FloatingWindows(int Index) { return (*floatingWindows)[size_t(Index)]; }

// ---------------------------------------------------------------------------
// The hook sink: floating windows follow their forms.

void ToolWindowHookSink(THookSinkKind Kind, HWND Wnd, WPARAM, LPARAM LParam) {
  if (!floatingWindows) return;
  // A copy: a bar may leave the list while it follows.
  const std::vector<TCustomToolWindow97*> bars = *floatingWindows;
  // Looks a bar up in the live list by comparing pointers, without touching the object, since an
  // earlier bar's handler may have removed or freed it.
  auto listed = [](TCustomToolWindow97* Bar) {
    return floatingWindows &&
           std::find(floatingWindows->begin(), floatingWindows->end(), Bar) != floatingWindows->end();
  };
  switch (Kind) {
    case hkActivateApp:
      for (TCustomToolWindow97* bar : bars)
        if (listed(bar)) bar->SyncVisibility();
      break;
    case hkWindowPosChanged: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(LParam);
      // Plain moves, sizings and z-order changes stop here; they do not affect whether a bar
      // shows.
      if (!(pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) break;
      for (TCustomToolWindow97* bar : bars) {
        if (!listed(bar) || !bar->HandleAllocated()) continue;
        TForm* form = ParentFormOf(bar);
        if (!form || !form->HandleAllocated()) continue;
        HWND fw = form->Handle();
        // The window that changed may also be one that contains the form, such as the frame around
        // an MDI child.
        if (fw == Wnd || IsChild(Wnd, fw)) bar->SyncVisibility();
      }
      break;
    }
    case hkDestroyWindow:
      // A floating window must not go down with its form's window.
      for (TCustomToolWindow97* bar : bars) {
        if (!listed(bar) || !bar->HandleAllocated()) continue;
        // Windows destroys owned windows together with their owner, so the stand-by form becomes
        // the owner for now. CMShowingChanged hands the bar back to the form's window when it next
        // shows the bar.
        if (GetWindow(bar->Handle(), GW_OWNER) != Wnd) continue;
        if (TWinControl* standby = bar->Parent(); standby && standby->HandleAllocated())
          SetWindowLongPtrA(bar->Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(standby->Handle()));
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// TFloatingWindowParent

ORVO_CLASS_INFO(TFloatingWindowParent)

TFloatingWindowParent::TFloatingWindowParent(TComponent* AOwner) : TForm(AOwner) {}

void TFloatingWindowParent::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_SHOWINGCHANGED:
      // Shows or hides the carrier form without activating it, so the user's form keeps the focus.
      // The inherited handling is skipped on purpose of that.
      if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     (Showing() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE |
                         SWP_NOSIZE);
      return;
    case CM_DIALOGKEY:
      // Plain Escape returns the focus from the bar to its form; with Shift, Alt or Ctrl held the
      // key takes the inherited path.
      if (Message.WParam == VK_ESCAPE &&
          (KeyboardStateToShiftState() * TShiftState{ssShift, ssAlt, ssCtrl}).Empty()) {
        if (ownerForm_) ownerForm_->SetFocus();
        Message.Result = 1;
        return;
      }
      TForm::Dispatch(Message);
      return;
    default:
      TForm::Dispatch(Message);
  }
}

// ---------------------------------------------------------------------------
// TCustomToolWindow97

TClass TCustomToolWindow97::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCustomToolWindow97>("TCustomToolWindow97");
  return &info;
}

TCustomToolWindow97::TCustomToolWindow97(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle((ControlStyle() + TControlStyle{csAcceptsControls, csClickEvents, csSetCaption, csDoubleClicks}) -
                  TControlStyle{csCaptureMouse, csOpaque});
  // The destructor's RemoveHookSink is the counterpart of this call.
  InstallHookSink(ToolWindowHookSink, {hkActivateApp, hkWindowPosChanged, hkDestroyWindow}, Designing());
  // During construction this runs this class's version, even when a derived class overrides it.
  QueryWindowOptions();
  SetColor(clBtnFace);
}

TCustomToolWindow97::~TCustomToolWindow97() {
  // Marks the bar as being destroyed first, so that SetParent raises no docking or recreation
  // events and no layout runs.
  Destroying();
  // The dock forgets the bar, a stand-by form goes (base destructors
  // would not reach this class's SetParent).
  try {
    SetParent(nullptr);
  } catch (...) {
  }
  // Takes care of a stand-by form that SetParent did not delete, and the list clean-up below
  // likewise covers a SetParent that threw. A pointer left in the list would be used by the hook
  // sink later.
  FreeAndNil(standbyForm_);
  if (floatingWindows) {
    floatingWindows->erase(std::remove(floatingWindows->begin(), floatingWindows->end(), this),
                           floatingWindows->end());
    if (floatingWindows->empty()) FreeAndNil(floatingWindows);
  }
  RemoveHookSink(ToolWindowHookSink);
}

// Sets the defaults that a bar class can override. alignChildren_ decides whether AlignControls
// runs the inherited alignment before the layout.
void TCustomToolWindow97::QueryWindowOptions() {
  alignChildren_ = true;
  sizeCorners_ = true;
  clipSizingCursor_ = true;
}

bool TCustomToolWindow97::ChildLetsDrag(TControl*) { return false; }

// Leaves Thickness as it came in, so callers have to set a starting value, as ArrangeForDock does
// with 0.
void TCustomToolWindow97::GetBarThickness(int&, int) {}

void TCustomToolWindow97::GetMinimumClientSize(int& MinWidth, int& MinHeight) {
  MinWidth = 0;
  MinHeight = 0;
}

// The default layout moves nothing and reports the present client size, so the bar keeps its size
// unless its dock row or FullSize asks for another.
void TCustomToolWindow97::LayoutChildControls(bool, int, TDock97*, TPoint& ClientSize) {
  const TRect r = ClientRect();
  ClientSize = TPoint{RectWidth(r), RectHeight(r)};
}

void TCustomToolWindow97::BoundsSizeChanging(int, int) {}

void TCustomToolWindow97::LoadPlacementExtras(const TPlacementReadIntProc&, const TPlacementReadStringProc&, void*) {}

void TCustomToolWindow97::SavePlacementExtras(const TPlacementWriteIntProc&, const TPlacementWriteStringProc&,
                                              void*) {}

// Properties.

void TCustomToolWindow97::SetCloseButton(bool Value) {
  if (closeButton_ == Value) return;
  closeButton_ = Value;
  // The caption is painted along with the button because its text area grows or shrinks by the
  // button's width.
  PaintFloatingNC(nullptr, false, true, true);
}

void TCustomToolWindow97::SetDefaultDock(TDock97* Value) {
  if (defaultDock_ == Value) return;
  defaultDock_ = Value;
  // Asks for notice when the dock is freed; Notification then clears the pointer.
  if (Value) Value->FreeNotification(this);
}

void TCustomToolWindow97::SetDockedTo(TDock97* Value) {
  // Null makes the bar float: SetParent sends a form on to a stand-by form. Without a parent form
  // this throws.
  if (Value) SetParent(Value);
  else SetParent(RequiredParentFormOf(this));
}

void TCustomToolWindow97::SetDockPos(int Value) {
  // The value is kept for a floating bar as well and takes effect once it docks; a docked bar is
  // arranged at once. SetDockRow works the same way.
  dockPos_ = Value;
  if (isDocked_ && dockedTo_) dockedTo_->ArrangeToolbars();
}

void TCustomToolWindow97::SetDockRow(int Value) {
  dockRow_ = Value;
  if (isDocked_ && dockedTo_) dockedTo_->ArrangeToolbars();
}

void TCustomToolWindow97::SetDragHandle(bool Value) {
  if (dragHandle_ == Value) return;
  dragHandle_ = Value;
  if (isDocked_) RefreshFrame(this);
}

void TCustomToolWindow97::SetFullSize(bool Value) {
  if (fullSize_ == Value) return;
  fullSize_ = Value;
  RearrangeBar();
}

void TCustomToolWindow97::SetFloatResizable(bool Value) {
  if (floatResizable_ == Value) return;
  floatResizable_ = Value;
  // The sizing border is a window style chosen in CreateParams, so a floating window has to be
  // made anew. A docked window does not have that style.
  if (!isDocked_) RecreateWnd();
}

// Re-parenting.

void TCustomToolWindow97::SetParent(TWinControl* NewParent) {
  // Null passes this test and takes the bar off its parent.
  if (NewParent && !dynamic_cast<TDock97*>(NewParent) && !dynamic_cast<TForm*>(NewParent))
    throw EInvalidOperation("A tool window can only be placed on a TDock97 or directly on the form");

  // Floating: the bar stands on a stand-by form of its own.
  if (!Designing() && NewParent && dynamic_cast<TForm*>(NewParent) &&
      !dynamic_cast<TFloatingWindowParent*>(NewParent)) {
    auto* form = static_cast<TForm*>(NewParent);
    // A stand-by form serves one form, so floating over another form needs a new one. The old one
    // is deleted further down, after the bar has left it.
    if (!standbyForm_ || standbyForm_->OwnerForm() != form) {
      auto* standby = new TFloatingWindowParent(nullptr);
      try {
        standby->SetOwnerForm(form);
        standby->SetBorderStyle(bsNone);
        standby->SetBounds(0, 0, 0, 0);
        standby->SetVisible(true);
      } catch (...) {
        delete standby;
        throw;
      }
      standbyForm_ = standby;
      // Lets Notification take the bar down before the form it floats for is gone.
      form->FreeNotification(this);
    }
    NewParent = standbyForm_;
  }
  auto* newDock = dynamic_cast<TDock97*>(NewParent);

  // Same parent: the flags and the floating list are brought up to date, without events, a new
  // window or a new layout.
  if (NewParent == Parent()) {
    dockedTo_ = dynamic_cast<TDock97*>(Parent());
    isDocked_ = dockedTo_ != nullptr;
    SyncFloatingList();
    return;
  }

  const bool destroying = BeingDestroyed();
  if (!destroying) {
    // These events come while the bar still stands on its old parent; OnRecreated and
    // OnDockChanged follow at the end, on the new one.
    if (NewParent && OnDockChanging) OnDockChanging(this);
    if (Parent() && OnRecreating) OnRecreating(this);
  }

  // Gives the four locks back in reverse order however the block is left. A lock kept after an
  // exception would leave the bar hidden or its dock without arrangement.
  struct Restore {
    TCustomToolWindow97* bar;
    TDock97* dock;
    bool armed = true;
    ~Restore() {
      if (!armed) return;
      --bar->internalBoundsCount_;
      if (dock) dock->UnlockArrange();
      --bar->moveEventLock_;
      --bar->hideLock_;
    }
  };
  // hideLock_ makes ShouldBeVisible false and moveEventLock_ silences NotifyMoved. The dock's lock
  // delays its arranging, and internalBoundsCount_ stops SetBounds from treating the bounds set
  // here as a user's move.
  ++hideLock_;
  ++moveEventLock_;
  if (newDock) newDock->LockArrange();
  ++internalBoundsCount_;
  {
    Restore restore{this, newDock};
    SyncVisibility();  // a floating window disappears now
    // Lays the children out for the coming dock before the change, still without resizing the bar.
    // The first time there is no earlier orientation to start from, so the step is left out.
    if (NewParent && laidOutOrientationSet_) ArrangeForDock(laidOutOrientation_, newDock, false);

    BeginUpdate();
    // On an exception this lowers the count directly instead of through EndUpdate, which could
    // start a layout on a half-moved bar.
    struct EndGuard {
      TCustomToolWindow97* bar;
      bool armed = true;
      ~EndGuard() {
        if (armed && bar->updateCount_ > 0) --bar->updateCount_;
      }
    } endGuard{this};
    TWinControl* oldParent = Parent();
    // The old dock has to drop the bar while the bar is still its child.
    if (auto* oldDock = dynamic_cast<TDock97*>(oldParent)) oldDock->InsertOrRemoveBar(false, this, Visible());
    TCustomControl::SetParent(nullptr);
    // The flags change between leaving the old parent and entering the new one, because the
    // messages sent while the new window is made, WM_NCCALCSIZE among them, already read them.
    dockedTo_ = newDock;
    isDocked_ = newDock != nullptr;
    try {
      TCustomControl::SetParent(NewParent);
    } catch (...) {
      // If the new parent is refused, the flags follow the parent the bar really has.
      dockedTo_ = dynamic_cast<TDock97*>(Parent());
      isDocked_ = dockedTo_ != nullptr;
      throw;
    }
    // The carrier goes after the bar has left it, since a parent control frees its children with
    // itself. standbyForm_ is cleared just when it is this form; on a move to another form it
    // already holds the new one.
    if (auto* oldStandby = dynamic_cast<TFloatingWindowParent*>(oldParent)) {
      if (standbyForm_ == oldStandby) standbyForm_ = nullptr;
      delete oldStandby;
    }
    if (newDock) newDock->InsertOrRemoveBar(true, this, Visible());
    SyncFloatingList();
    // EndUpdate lowers the count itself, so the guard must not do it again; it also runs a layout
    // that was put off meanwhile.
    endGuard.armed = false;
    EndUpdate();

    if (Parent()) {
      // Remembers the orientation the children now stand in, as the starting point for the next
      // move.
      laidOutOrientation_ = DockOrientation(newDock);
      laidOutOrientationSet_ = true;
    }
  }
  // The locks went with the block above, so the bar can appear now, in its new place and size.
  SyncVisibility();

  // Reports the whole change as one move, after moveEventLock_ has held back the steps in between.
  if (Parent()) NotifyMoved();
  if (!destroying && NewParent) {
    if (OnRecreated) OnRecreated(this);
    if (OnDockChanged) OnDockChanged(this);
  }
}

void TCustomToolWindow97::SyncFloatingList() {
  // Keeps the list equal to the bars that stand on a stand-by form. The search prevents a second
  // entry, since SetParent also comes here when the parent stays the same.
  if (dynamic_cast<TFloatingWindowParent*>(Parent())) {
    if (!floatingWindows) floatingWindows = new std::vector<TCustomToolWindow97*>;
    if (std::find(floatingWindows->begin(), floatingWindows->end(), this) == floatingWindows->end())
      floatingWindows->push_back(this);
    // Back where it floated last (a bar being loaded keeps its design place
    // for Loaded).
    if (!Loading()) SetBounds(floatPosition_.x, floatPosition_.y, Width(), Height());
  } else if (floatingWindows) {
    floatingWindows->erase(std::remove(floatingWindows->begin(), floatingWindows->end(), this),
                           floatingWindows->end());
    if (floatingWindows->empty()) FreeAndNil(floatingWindows);
  }
}

// Layout.

void TCustomToolWindow97::BeginUpdate() { ++updateCount_; }

void TCustomToolWindow97::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  // However many layouts were asked for during the update, one runs here, when the outermost
  // EndUpdate brings the count to 0.
  if (updateCount_ == 0 && arrangePending_) RearrangeBar();
}

// Lays out in place: the orientation to start from and the target are both those of the present
// dock.
void TCustomToolWindow97::RearrangeBar() { ArrangeForDock(DockOrientation(dockedTo_), dockedTo_, true); }

// LaidOut is the orientation the children stand in, TargetDock the dock to lay them out for, with
// null for floating. With Resize false the children move but the bar's bounds stay. A call that
// comes too early is noted in arrangePending_.
void TCustomToolWindow97::ArrangeForDock(int LaidOut, TDock97* TargetDock, bool Resize) {
  if (updateCount_ > 0 || Loading() || BeingDestroyed() || !Parent() ||
      (Parent()->HandleAllocated() && Parent()->ComponentState().Contains(csDestroying))) {
    arrangePending_ = true;
    return;
  }
  arrangePending_ = false;
  // Moving children calls AlignControls, which asks for a layout again. The raised count turns
  // those requests into a mark in arrangePending_ instead of a recursion.
  ++updateCount_;
  struct Down {
    int& count;
    ~Down() { --count; }
  } down{updateCount_};
  TPoint newSize{0, 0};
  LayoutChildControls(true, LaidOut, TargetDock, newSize);
  if (!Resize) return;
  if (isDocked_ && dockedTo_) {
    int t = 0;
    DockedThickness(t);
    const TRect dockClient = dockedTo_->ClientRect();
    const TPoint frame = NonClientSize();
    if (DockOrientation(dockedTo_) == 2) {
      // Across the dock the bar is at least as thick as its row, so bars in one row line up. Along
      // the dock FullSize fills the length: a dock client of 400 with a frame of 13 leaves a
      // client of 387.
      newSize.x = std::max<int>(newSize.x, t);
      if (fullSize_) newSize.y = RectHeight(dockClient) - frame.y;
    } else {
      newSize.y = std::max<int>(newSize.y, t);
      if (fullSize_) newSize.x = RectWidth(dockClient) - frame.x;
    }
  }
  // The frame by its own measure: a window still smaller than its frame
  // reports a client area of 0, not a negative one.
  const TPoint frame = NonClientSize();
  const int w = newSize.x + frame.x, h = newSize.y + frame.y;
  // Client and outer size both have to match. A bar of 0 by 0 with a frame of 4 by 4 reports an
  // empty client that equals an empty layout, yet it still has to grow to 4 by 4.
  if (newSize.x == ClientWidth() && newSize.y == ClientHeight() && w == Width() && h == Height()) return;
  // Marks the bounds as the layout's own, so SetBounds calls no BoundsSizeChanging and records no
  // floating position.
  ++internalBoundsCount_;
  struct Done {
    int& count;
    ~Done() { --count; }
  } done{internalBoundsCount_};
  SetBounds(Left(), Top(), w, h);
}

// The difference between outer and client size, worked out without a window. It has to agree with
// what WMNCCalcSize cuts off. A bar placed directly on a form in the designer, or without a
// parent, gets 0.
TPoint TCustomToolWindow97::NonClientSize() {
  if (isDocked_ && dockedTo_) {
    TPoint size{4, 4};
    if (dockedTo_->AllowDrag() && dragHandle_) {
      if (DockOrientation(dockedTo_) == 2) size.y += 9;
      else size.x += 9;
    }
    return size;
  }
  if (dynamic_cast<TFloatingWindowParent*>(Parent())) {
    const TPoint f = FloatFrameSize(floatResizable_);
    return TPoint{2 * f.x, 2 * f.y + FloatCaptionHeight()};
  }
  return TPoint{0, 0};
}

// A floating bar has its own thickness; a docked one takes that of its row, which is computed
// afresh because other bars in the row may have changed.
void TCustomToolWindow97::DockedThickness(int& Thickness) {
  if (!isDocked_ || !dockedTo_) {
    GetBarThickness(Thickness, 0);
    return;
  }
  dockedTo_->ComputeRowThicknesses();
  Thickness = dockedTo_->RowThickness(dockRow_, this);
}

// Runs when the children change, so the bar sizes itself to them again.
void TCustomToolWindow97::AlignControls(TControl* AControl, TRect& Rect) {
  if (alignChildren_) TCustomControl::AlignControls(AControl, Rect);
  RearrangeBar();
}

void TCustomToolWindow97::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Tells the bar class about a size from outside before it is applied, which lets it adapt its
  // layout to that size first.
  if (internalBoundsCount_ == 0 && (AWidth != Width() || AHeight != Height())) BoundsSizeChanging(AWidth, AHeight);
  if (Designing() && isDocked_ && dockedTo_ && !Loading() && internalBoundsCount_ == 0 &&
      (ALeft != Left() || ATop != Top())) {
    // The designer moved the bar: a new row and position, not a raw place.
    if (DockOrientation(dockedTo_) == 2) {
      // The middle of the bar chooses the row: dropped at left 30 with width 20, it goes to the
      // row at 40. The coordinate along the dock becomes the position.
      dockRow_ = dockedTo_->RowContaining(ALeft + Width() / 2);
      dockPos_ = ATop;
    } else {
      dockRow_ = dockedTo_->RowContaining(ATop + Height() / 2);
      dockPos_ = ALeft;
    }
    // Applies the size alone; the place comes from the dock's arranging below.
    TCustomControl::SetBounds(Left(), Top(), AWidth, AHeight);
    dockedTo_->ArrangeToolbars();
    return;
  }
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Remembers where the bar floats, for SyncFloatingList to restore when it leaves a dock. Bounds
  // set under internalBoundsCount_ or while loading do not count.
  if (!Loading() && !isDocked_ && internalBoundsCount_ == 0) floatPosition_ = TPoint{Left(), Top()};
}

TRect TCustomToolWindow97::ClientRect() {
  if (HandleAllocated()) return TCustomControl::ClientRect();
  // Without a window: what WM_NCCALCSIZE will give.
  const TPoint frame = NonClientSize();
  return TRect{0, 0, std::max<LONG>(Width() - frame.x, 0), std::max<LONG>(Height() - frame.y, 0)};
}

// Visibility and activation of a floating window.

bool TCustomToolWindow97::ShouldBeVisible() {
  // A held hideLock_ hides the bar whatever else is true. A docked bar or one in the designer
  // needs nothing more; a floating one must also have its form, and for an MDI child the frame,
  // visible and not minimized.
  const bool show = Showing() && hideLock_ == 0;
  if (!show || isDocked_ || Designing()) return show;
  TForm* f = ParentFormOf(this);
  TForm* m = MDIParentOf(f);
  if (!f || !m || !f->HandleAllocated() || !m->HandleAllocated()) return false;
  if (TApplication* app = TApplicationRef::Peek(); app && app->Handle() && IsIconic(app->Handle())) return false;
  if (!IsWindowVisible(f->Handle()) || IsIconic(f->Handle())) return false;
  if (m != f && (!IsWindowVisible(m->Handle()) || IsIconic(m->Handle()))) return false;
  if (hideWhenInactive_ && !ThreadHasActiveWindow()) return false;
  return true;
}

void TCustomToolWindow97::SyncVisibility() {
  // Dims the caption just for a floating bar that stays visible while the program is inactive.
  // This comes before the handle test, so the state is right when a window is made later.
  SetDimmedCaption(!(isDocked_ || hideWhenInactive_ || ThreadHasActiveWindow()));
  if (!HandleAllocated()) return;
  const bool visible = (GetWindowLongA(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
  // Compares the window's real style with the wanted state, so repeated calls cost little and
  // cause no needless showing or hiding.
  if (visible != ShouldBeVisible()) Perform(CM_SHOWINGCHANGED);
}

void TCustomToolWindow97::SetDimmedCaption(bool Value) {
  if (Designing()) Value = false;
  if (dimmedCaption_ == Value) return;
  dimmedCaption_ = Value;
  PaintFloatingNC(nullptr, false, false, true);
}

void TCustomToolWindow97::CMShowingChanged(TMessage&) {
  if (!HandleAllocated()) return;
  const bool show = ShouldBeVisible();
  HWND wnd = Handle();
  if (show && dynamic_cast<TFloatingWindowParent*>(Parent())) {
    TForm* form = ParentFormOf(this);
    if (form && form->HandleAllocated()) {
      HWND fw = form->Handle();
      // For a popup window this value is the owner. It is set when the bar shows, not when the
      // window is made, since the form's window may come later or be made anew.
      if (reinterpret_cast<HWND>(GetWindowLongPtrA(wnd, GWLP_HWNDPARENT)) != fw) {
        SetWindowLongPtrA(wnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(fw));
        SetWindowPos(wnd, TopOfOwnedGroup(fw), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
  }
  // Read before the change, because hiding the active window activates another one.
  const bool wasActive = GetActiveWindow() == wnd;
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
               (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  if (!show && wasActive) {
    // Keeps the activation on a window of this thread instead of leaving the choice to Windows.
    if (HWND next = NextTopLevelWindow(wnd)) SetActiveWindow(next);
  }
}

void TCustomToolWindow97::WMActivate(TMessage& Message) {
  TForm* m = MDIParentOf(ParentFormOf(this));
  const bool activating = LOWORD(Message.WParam) != WA_INACTIVE;
  // Has the main form draw its title bar as active while the bar is active, so the two look like
  // one window.
  if (m && m->HandleAllocated()) SendMessageA(m->Handle(), WM_NCACTIVATE, activating ? 1 : 0, 0);
  if (!activating) return;
  if (!IsWindowVisible(Handle())) {
    // A hidden bar must not hold the activation, so it goes to the next window.
    if (HWND next = NextTopLevelWindow(Handle())) SetActiveWindow(next);
  } else if (m && m->HandleAllocated() && reinterpret_cast<HWND>(Message.LParam) != m->Handle()) {
    // Passes the activation on to the main form, unless it has just come from there; then the bar
    // may keep it.
    SetActiveWindow(m->Handle());
  }
}

void TCustomToolWindow97::WMMouseActivate(TMessage& Message) {
  // The click still arrives but does not activate the bar. Windows therefore does not raise it
  // either, and the next line does that by hand.
  Message.Result = MA_NOACTIVATE;
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!activateParent_) return;
  TForm* f = ParentFormOf(this);
  TForm* m = MDIParentOf(f);
  if (!m || GetActiveWindow() == Handle()) return;
  if (m->HandleAllocated()) SetActiveWindow(m->Handle());
  // An MDI child is not a top-level window to activate, so it is raised within its frame.
  if (f && f != m && f->HandleAllocated())
    SetWindowPos(f->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomToolWindow97::KeepOnScreen(bool OnlyIfOffScreen) {
  if (!dynamic_cast<TFloatingWindowParent*>(Parent())) return;
  TRect r = BoundsRect();
  const TRect w = WorkAreaRect();
  TRect overlap{};
  // With OnlyIfOffScreen a bar that overlaps the work area at all stays where it is.
  if (OnlyIfOffScreen && IntersectRect(&overlap, &r, &w)) return;
  // Right and bottom come first so that left and top win for a bar larger than the work area. In
  // an area 0 to 800, a bar 900 wide at 50 moves to -100 and then to 0, which keeps its caption in
  // reach.
  if (r.right > w.right) OffsetRect(&r, w.right - r.right, 0);
  if (r.bottom > w.bottom) OffsetRect(&r, 0, w.bottom - r.bottom);
  if (r.left < w.left) OffsetRect(&r, w.left - r.left, 0);
  if (r.top < w.top) OffsetRect(&r, 0, w.top - r.top);
  SetBoundsRect(r);
}

void TCustomToolWindow97::NotifyMoved() {
  if (!Loading() && moveEventLock_ == 0 && OnMove) OnMove(this);
}

void TCustomToolWindow97::WMMove(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  if (isDocked_ && dockedTo_ && dockedTo_->HasBackground() && HandleAllocated()) {
    // The tiles depend on the position.
    PostNCRedraw();
    InvalidateRect(Handle(), nullptr, FALSE);
  }
  NotifyMoved();
}

// Frames.

void TCustomToolWindow97::PostNCRedraw() {
  if (!HandleAllocated()) return;
  // Removes a request that is still waiting, so the queue does not fill with repaints while a bar
  // is dragged.
  FlushNCRedraw();
  PostMessageA(Handle(), WM_TB97PAINTDOCKEDNCAREA, 0, 0);
}

void TCustomToolWindow97::FlushNCRedraw() {
  if (!HandleAllocated()) return;
  MSG msg;
  while (PeekMessageA(&msg, Handle(), WM_TB97PAINTDOCKEDNCAREA, WM_TB97PAINTDOCKEDNCAREA, PM_REMOVE | PM_NOYIELD)) {
  }
}

// The caption without the line below it, as wide as the client area. With a caption height of 16
// and a client of 100 it runs to 100 by 15, and to 85 by 15 without the close button. InWindow
// shifts it by the frame into window coordinates.
void TCustomToolWindow97::CaptionRect(bool InWindow, bool WithoutCloseButton, TRect& R) {
  const int caption = FloatCaptionHeight();
  R = TRect{0, 0, ClientWidth(), caption - 1};
  if (WithoutCloseButton) R.right -= caption - 1;
  if (InWindow) {
    const TPoint f = FloatFrameSize(floatResizable_);
    OffsetRect(&R, f.x, f.y);
  }
}

void TCustomToolWindow97::CloseButtonRect(bool InWindow, TRect& R) {
  CaptionRect(InWindow, false, R);
  // Leaves a square at the right end: for height 16 and right edge 100 it starts at 85, exactly
  // where the shortened caption ends.
  R.left = R.right - FloatCaptionHeight() + 1;
}

void TCustomToolWindow97::WMNCCalcSize(TMessage& Message) {
  // LParam points at the window rectangle in both forms of the message, since NCCALCSIZE_PARAMS
  // begins with that same rectangle.
  RECT* r = reinterpret_cast<RECT*>(Message.LParam);
  if (isDocked_ && dockedTo_) {
    InflateRect(r, -2, -2);
    if (dockedTo_->AllowDrag() && dragHandle_) {
      if (DockOrientation(dockedTo_) == 2) r->top += 9;
      else r->left += 9;
    }
  } else {
    const TPoint f = FloatFrameSize(floatResizable_);
    InflateRect(r, -f.x, -f.y);
    r->top += FloatCaptionHeight();
  }
  // A window smaller than its frame gets an empty client area instead of a reversed rectangle.
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
  Message.Result = 0;
}

void TCustomToolWindow97::PaintDockedNC(HRGN Region) {
  // This paint serves the posted requests as well, so they are dropped.
  FlushNCRedraw();
  if (!isDocked_ || !dockedTo_ || !HandleAllocated()) return;
  HWND wnd = Handle();
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  struct Release {
    HWND wnd;
    HDC dc;
    ~Release() { ReleaseDC(wnd, dc); }
  } release{wnd, dc};
  ClipToUpdateRegion(wnd, dc, Region);
  RECT wr{};
  GetWindowRect(wnd, &wr);
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  // The raised edge takes the outer pixel and the frame in the bar's colour the next one; together
  // they fill the 2-pixel border.
  DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  FrameRect(dc, &inner, brush);
  bool background = false;
  if (dockedTo_->HasBackground() && dockedTo_->BackgroundOnToolbars()) {
    background = true;
    // Anchored at the client origin of the dock's parent.
    TPoint anchor{0, 0};
    if (TWinControl* p = dockedTo_->Parent()) anchor = p->ClientOrigin();
    // The tiles start at a point shared with the dock, so the pattern runs on without a seam. With
    // that origin at 100, 200 and the bar at 130, 205, they start at -30, -5.
    const TRect tiles{anchor.x - wr.left, anchor.y - wr.top, r.right, r.bottom};
    const TPoint origin = ClientOrigin();
    const TRect client =
        Bounds(origin.x - wr.left, origin.y - wr.top, ClientWidth(), ClientHeight());
    dockedTo_->PaintBackgroundTiles(dc, inner, tiles, &client);
  }
  if (dockedTo_->AllowDrag() && dragHandle_) {
    const COLORREF h = GetSysColor(COLOR_BTNHIGHLIGHT);
    const int cw = ClientWidth(), ch = ClientHeight();
    if (DockOrientation(dockedTo_) == 2) {
      // Fills the gaps around the two grips unless tiles lie there. Gaps of 2 and 1 and two grips
      // of 3 make up the 9 pixels of the handle.
      if (!background) {
        RECT f1{2, 2, cw + 2, 4}, f2{2, 10, cw + 2, 11};
        FillRect(dc, &f1, brush);
        FillRect(dc, &f2, brush);
      }
      RECT g1{2, 4, cw + 2, 7}, g2{2, 7, cw + 2, 10};
      DrawEdge(dc, &g1, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
      // Gives the grip's top right corner, where the light and the dark edge meet, the highlight
      // colour.
      SetPixelV(dc, cw + 1, 4, h);
      DrawEdge(dc, &g2, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
      SetPixelV(dc, cw + 1, 7, h);
    } else {
      if (!background) {
        RECT f1{2, 2, 4, ch + 2}, f2{10, 2, 11, ch + 2};
        FillRect(dc, &f1, brush);
        FillRect(dc, &f2, brush);
      }
      RECT g1{4, 2, 7, ch + 2}, g2{7, 2, 10, ch + 2};
      DrawEdge(dc, &g1, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
      SetPixelV(dc, 4, ch + 1, h);
      DrawEdge(dc, &g2, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
      SetPixelV(dc, 7, ch + 1, h);
    }
  }
  DeleteObject(brush);
}

void TCustomToolWindow97::PaintFloatingNC(HRGN Region, bool Frame, bool CloseBtn, bool CaptionPart) {
  // A docked bar returns here, so property setters can call this without asking where the bar is.
  if (isDocked_ || !Parent() || !HandleAllocated()) return;
  HWND wnd = Handle();
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  struct Release {
    HWND wnd;
    HDC dc;
    ~Release() { ReleaseDC(wnd, dc); }
  } release{wnd, dc};
  ClipToUpdateRegion(wnd, dc, Region);
  const bool gradient = UsingGradientCaptions();
  const TPoint f = FloatFrameSize(floatResizable_);
  const int captionHeight = FloatCaptionHeight();
  RECT wr{};
  GetWindowRect(wnd, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;

  if (Frame) {
    RECT r{0, 0, w, h};
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    const int saved = SaveDC(dc);
    // Leaves the client area out of the fill, so painting the frame does not wipe the controls.
    ExcludeClipRect(dc, f.x, f.y + captionHeight, w - f.x, h - f.y);
    InflateRect(&r, -2, -2);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RestoreDC(dc, saved);
  }
  if (CaptionPart) {
    const int saved = SaveDC(dc);
    if (closeButton_ && CloseBtn) {
      TRect b{};
      CloseButtonRect(true, b);
      ExcludeClipRect(dc, b.left, b.top, b.right, b.bottom);
    }
    TRect r{};
    CaptionRect(true, closeButton_, r);
    // Looked up by name once and kept, because a user32 without this function would otherwise stop
    // the program from loading. Without it the caption is drawn by hand below.
    static const auto drawCaption = reinterpret_cast<TDrawCaptionProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "DrawCaption")));
    if (NewStyleWindows() && drawCaption) {
      UINT flags = DC_TEXT | DC_SMALLCAP;
      if (!dimmedCaption_) flags |= DC_ACTIVE;
      if (gradient) flags |= DC_GRADIENT;
      drawCaption(wnd, dc, &r, flags);
    } else {
      const int back = dimmedCaption_ ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION;
      const int fore = dimmedCaption_ ? COLOR_INACTIVECAPTIONTEXT : COLOR_CAPTIONTEXT;
      FillRect(dc, &r, GetSysColorBrush(back));
      r.left += 1;
      r.right -= 1;
      HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
      HGDIOBJ oldFont = SelectObject(dc, font);
      // Measured with the caption font already selected, since the fit depends on it.
      const std::string text = FitCaption(dc, Caption(), r.right - r.left);
      SetTextColor(dc, GetSysColor(fore));
      SetBkColor(dc, GetSysColor(back));
      SetBkMode(dc, OPAQUE);
      DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      SelectObject(dc, oldFont);
      DeleteObject(font);
    }
    RestoreDC(dc, saved);
    TRect line{};
    // Takes the full width including the close button, so the line below the caption also runs
    // under the button.
    CaptionRect(true, false, line);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, line.left, line.bottom, nullptr);
    LineTo(dc, line.right, line.bottom);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  if (closeButton_) {
    TRect b{};
    CloseButtonRect(true, b);
    if (CloseBtn) {
      TRect inner = b;
      InflateRect(&inner, -1, -1);
      DrawFrameControl(dc, &inner, DFC_CAPTION, DFCS_CAPTIONCLOSE | (closePressed_ ? DFCS_PUSHED : 0));
    }
    if (CaptionPart) {
      int colour = dimmedCaption_ ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION;
      // A gradient ends in its second colour at the right, where the button is, so the ring around
      // the button takes that one.
      if (gradient) colour = dimmedCaption_ ? COLOR_GRADIENTINACTIVECAPTION : COLOR_GRADIENTACTIVECAPTION;
      FrameRect(dc, &b, GetSysColorBrush(colour));
    }
  }
}

void TCustomToolWindow97::Paint() {
  TCustomControl::Paint();
  if (!isDocked_ || !dockedTo_ || !dockedTo_->HasBackground() || !dockedTo_->BackgroundOnToolbars()) return;
  TPoint anchor{0, 0};
  if (TWinControl* p = dockedTo_->Parent()) anchor = p->ClientOrigin();
  const TPoint origin = ClientOrigin();
  const TRect client = ClientRect();
  // The same anchor as in PaintDockedNC, but in client coordinates, so the tiles inside join those
  // on the frame.
  const TRect tiles{anchor.x - origin.x, anchor.y - origin.y, client.right, client.bottom};
  dockedTo_->PaintBackgroundTiles(Canvas()->Handle(), client, tiles, nullptr);
}

HPALETTE TCustomToolWindow97::GetPalette() {
  if (isDocked_ && dockedTo_ && dockedTo_->HasBackground()) return dockedTo_->GetPalette();
  return nullptr;
}

void TCustomToolWindow97::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // A docked bar keeps the inherited child style.
  if (dynamic_cast<TDock97*>(Parent())) return;
  if (Designing()) {
    Params.Style |= WS_BORDER;
    if (floatResizable_) Params.Style |= WS_THICKFRAME;
  } else {
    // Replaces the inherited style rather than adding to it: WS_CHILD has to go for the bar to be
    // a top-level window that can leave its form.
    Params.Style = WS_POPUP | WS_BORDER;
    if (floatResizable_) Params.Style |= WS_THICKFRAME;
  }
  Params.ExStyle = 0;
}

// Streaming.

void TCustomToolWindow97::DefineProperties(TFiler* Filer) {
  // The running program stores the mark and the designer does not, so a missing mark tells Loaded
  // to convert the coordinates.
  TCustomControl::DefineProperties(Filer);
  // A floating bar stored by the running program holds screen coordinates;
  // one stored by the designer holds the form's client coordinates.
  Filer->DefineProperty(
      "SavedAtRunTime", [this](TReader* Reader) { savedAtRunTime_ = Reader->ReadBoolean(); },
      [](TWriter* Writer) { Writer->WriteBoolean(true); }, !Designing());
}

void TCustomToolWindow97::Loaded() {
  // The inherited step realigns the children: the layout waits until the
  // bar class has seen its loaded children (AfterLoad).
  ++updateCount_;
  // The count is lowered on both ways out; left raised, it would block the layout for good.
  try {
    TCustomControl::Loaded();
  } catch (...) {
    --updateCount_;
    throw;
  }
  --updateCount_;
  if (!savedAtRunTime_ && !Designing() && dynamic_cast<TFloatingWindowParent*>(Parent())) {
    // Design-time bounds are in the form's client coordinates.
    TForm* form = RequiredParentFormOf(this);
    const TPoint p = form->ClientToScreen(TPoint{Left(), Top()});
    SetBounds(p.x, p.y, Width(), Height());
    // False fits the bar fully into the work area, even if a part of it already shows.
    KeepOnScreen(false);
  }
  AfterLoad();
  // Comes after AfterLoad, so the first layout works on what the bar class set up there.
  RearrangeBar();
}

void TCustomToolWindow97::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == defaultDock_) defaultDock_ = nullptr;
  if (standbyForm_ && AComponent == standbyForm_->OwnerForm()) {
    // If the bar stands on the stand-by form, taking it off also deletes that form; otherwise just
    // the unused form is freed.
    if (Parent() == standbyForm_) SetParent(nullptr);
    else FreeAndNil(standbyForm_);
  }
}

// Messages.

void TCustomToolWindow97::Dispatch(TMessage& Message) {
  // The cases that test this flag belong to a real floating window; a docked bar or one in the
  // designer gets the inherited handling.
  const bool floating = !isDocked_ && !Designing() && dynamic_cast<TFloatingWindowParent*>(Parent());
  switch (Message.Msg) {
    case WM_MOVE:
      WMMove(Message);
      return;
    case WM_GETMINMAXINFO: {
      TCustomControl::Dispatch(Message);
      auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      // Set after the inherited step so that these limits win; Windows' own minimum would keep a
      // small bar from shrinking to its controls.
      info->ptMinTrackSize = POINT{1, 1};
      info->ptMaxTrackSize = POINT{32767, 32767};
      return;
    }
    case WM_ACTIVATE:
      if (!floating) break;
      WMActivate(Message);
      return;
    case WM_MOUSEACTIVATE:
      if (!floating) break;
      WMMouseActivate(Message);
      return;
    case WM_NCACTIVATE:
      // The floating frame is this window's own: no system caption over it.
      if (!floating) break;
      // TRUE lets the activation change go ahead.
      Message.Result = TRUE;
      PaintFloatingNC(nullptr, true, true, true);
      return;
    case WM_CLOSE:
      if (!floating) break;
      // Closing by keyboard or system command is meant for the program's window, so the request
      // goes to the main form.
      if (TForm* m = MDIParentOf(ParentFormOf(this)); m && m->HandleAllocated())
        SendMessageA(m->Handle(), WM_CLOSE, 0, 0);
      return;
    case WM_NCCALCSIZE:
      WMNCCalcSize(Message);
      return;
    case WM_NCHITTEST:
      WMNCHitTest(Message);
      return;
    case WM_NCLBUTTONDOWN:
      WMNCLButtonDown(Message);
      return;
    case WM_NCPAINT:
      if (isDocked_) PaintDockedNC(reinterpret_cast<HRGN>(Message.WParam));
      else PaintFloatingNC(reinterpret_cast<HRGN>(Message.WParam), true, true, true);
      return;
    case WM_TB97PAINTDOCKEDNCAREA:
      PaintDockedNC(nullptr);
      return;
    case CM_SHOWINGCHANGED:
      CMShowingChanged(Message);
      return;
    case CM_VISIBLECHANGED:
      // The dock is told before the inherited step changes the window, and the bar's new
      // visibility decides whether it is put in or taken out.
      if (!Designing() && isDocked_ && dockedTo_) dockedTo_->InsertOrRemoveBar(Visible(), this, Visible());
      TCustomControl::Dispatch(Message);
      if (OnVisibleChanged) OnVisibleChanged(this);
      return;
    case CM_COLORCHANGED:
      PostNCRedraw();
      TCustomControl::Dispatch(Message);
      return;
    case CM_TEXTCHANGED:
      TCustomControl::Dispatch(Message);
      // The caption is painted by this class, so a new text shows only after this call.
      PaintFloatingNC(nullptr, false, false, true);
      return;
    default:
      break;
  }
  TCustomControl::Dispatch(Message);
}
