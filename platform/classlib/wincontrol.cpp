// TWinControl: windows, the window procedure and the window -> object lookup,
// child controls, alignment, showing, focus, painting and keys; then
// TCustomControl and THintWindow.
#include <algorithm>

#include "controls.h"
#include "forms.h"
#include "menus.h"

// ---------------------------------------------------------------------------
// The window -> object lookup and the window procedures

namespace {

// The property that names a window's control; only windows of this process
// are looked at (another process's property would be a foreign pointer).
const char kControlProp[] = "OrvoControl";

// The control whose window is being created on this thread: its first
// message attaches the window to it.
thread_local TWinControl* creationControl = nullptr;

// Ids run from 0x100 to 0xFFFF and then start over: after 0xFFFF is handed out, next is 0x10000
// and goes back to 0x100. CreateWindowHandle gives the id to a child window, and FindChildById
// finds the control by it again.
UINT NextControlId() {
  static UINT next = 0x100;
  UINT id = next++;
  if (next > 0xFFFF) next = 0x100;
  return id;
}

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

}  // namespace

// Gives null for a null handle, for a window of another process and for a window without the
// property, so callers can pass in whatever handle a message or a hit test brought.
TWinControl* FindControl(HWND Handle) {
  if (!Handle) return nullptr;
  DWORD process = 0;
  GetWindowThreadProcessId(Handle, &process);
  if (process != GetCurrentProcessId()) return nullptr;
  return static_cast<TWinControl*>(GetPropA(Handle, kControlProp));
}

// Once DetachHandle has removed the property, FindControl finds nothing and late messages of the
// window take the default path. The result is read from the local message, which outlives the
// control if a handler frees it.
LRESULT CALLBACK ControlWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* control = FindControl(Wnd);
  if (!control) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  TMessage message{Msg, WParam, LParam, 0};
  control->MainWndProc(message);
  return message.Result;
}

// Serves just the start of a window's life: AttachHandle replaces it with ControlWindowProc, and
// the message that came in is then passed on so that it is not lost.
LRESULT CALLBACK InitWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* control = creationControl;
  if (!control) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  // Cleared before the message is handled. A handler that creates another window would otherwise
  // have that window attached to this control too.
  creationControl = nullptr;
  control->AttachHandle(Wnd);
  return ControlWindowProc(Wnd, Msg, WParam, LParam);
}

// Pos is in screen coordinates. A window without a control, such as an inner part of a standard
// control, leads to its nearest ancestor that has one.
TWinControl* FindVCLWindow(TPoint Pos) {
  for (HWND wnd = WindowFromPoint(Pos); wnd; wnd = GetParent(wnd))
    if (TWinControl* control = FindControl(wnd)) return control;
  return nullptr;
}

TControl* FindDragTarget(TPoint Pos, bool AllowDisabled) {
  TWinControl* window = FindVCLWindow(Pos);
  if (!window) return nullptr;
  // WindowFromPoint passes over disabled windows and gives what lies behind them, so the children,
  // windowed ones included, are searched once more; with AllowDisabled that finds a disabled child
  // as well.
  if (TControl* child = window->ControlAtPos(window->ScreenToClient(Pos), AllowDisabled, true)) return child;
  return window;
}

// ---------------------------------------------------------------------------
// TWinControl

TClass TWinControl::StaticClassType() {
  // Built once, on the first call, and shared by all callers through its address. TabOrder and
  // TabStop are listed with their setters, since writing them must also move the tab list or
  // change the window style.
  static const TClassInfo info = TClassInfo::Of<TWinControl>(
      "TWinControl",
      {Published("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder),
       Published("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop),
       PublishedField("OnEnter", &TWinControl::OnEnter), PublishedField("OnExit", &TWinControl::OnExit),
       PublishedField("OnKeyDown", &TWinControl::OnKeyDown),
       PublishedField("OnKeyPress", &TWinControl::OnKeyPress),
       PublishedField("OnKeyUp", &TWinControl::OnKeyUp)});
  return &info;
}

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner), controlId_(NextControlId()), brush_(new TBrush) {
  brush_->SetColor(Color());
}

// With a parent, RemoveControl both destroys the window and unlinks the control. Without one, the
// window is destroyed directly, and its child windows go down with it.
TWinControl::~TWinControl() {
  Destroying();
  if (parent_) {
    RemoveFocus(true);
    parent_->RemoveControl(this);
  } else if (handle_) {
    DestroyWindowHandle();
  }
  // The children go with their parent (each leaves its owner by itself).
  while (!winControls_.empty() || !controls_.empty()) {
    TControl* child = !winControls_.empty() ? static_cast<TControl*>(winControls_.back()) : controls_.back();
    // Unlinking comes before delete: with parent_ null the child's destructor does not call back
    // into RemoveControl of this half-destroyed parent. It also shortens the list, which is what
    // ends the loop.
    Remove(child);
    delete child;
  }
  delete brush_;
}

// Windows.

HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

// The parent's window has to exist first, because CreateParams names it as the owner of the new
// child window. CreateHandle tests handle_ again, so a window that came up while the parent's was
// being made is not created twice.
void TWinControl::HandleNeeded() {
  if (handle_) return;
  if (parent_) parent_->HandleNeeded();
  CreateHandle();
}

void TWinControl::CreateHandle() {
  if (!handle_) CreateWnd();
}

// Fills in the defaults that descendants override or extend. WS_VISIBLE is left out: the window
// starts hidden and is shown through CM_SHOWINGCHANGED, after its children have been brought up to
// date.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params.Caption = text_;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // A container does not draw over its child windows, which keeps its background from flickering
  // through them.
  if (ControlStyle().Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (!Enabled()) Params.Style |= WS_DISABLED;
  if (tabStop_) Params.Style |= WS_TABSTOP;
  Params.X = Left();
  Params.Y = Top();
  Params.Width = Width();
  Params.Height = Height();
  Params.WndParent = parent_ ? parent_->Handle() : parentWindow_;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // This is the procedure for messages the control does not handle, not the one that gets
  // registered: CreateWnd keeps it in defWndProc_ and RegisterWindowClass puts InitWindowProc in
  // its place.
  Params.WindowClass.lpfnWndProc = DefWindowProcA;
  Params.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // No class brush, because WM_ERASEBKGND is answered in Dispatch with brush_, which follows the
  // control's color.
  Params.WindowClass.hbrBackground = nullptr;
  Params.WindowClass.hInstance = Instance();
  Params.WinClassName = ClassName();
}

// Bases the control on an already registered class, such as a system one. Its window procedure is
// copied into Params, becomes defWndProc_ and from then on does the standard control's work.
// System-wide classes are looked up first, then those of this program.
void TWinControl::CreateSubClass(TCreateParams& Params, const char* ControlClassName) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, ControlClassName, &wc) && !GetClassInfoA(Instance(), ControlClassName, &wc))
    throw EOutOfResources(Format("Window class %s is not registered", ControlClassName));
  // The copy is registered under its own name as a local class of this program, so the global
  // flag, the old instance and the old name must not be carried over.
  wc.style &= ~CS_GLOBALCLASS;
  wc.hInstance = Instance();
  wc.lpszClassName = nullptr;
  Params.WindowClass = wc;
}

// Turns the parameters into a live window: the default procedure is remembered, the class
// registered, the window created and attached, and then font, stacking order and file dropping are
// applied. It throws if no window results.
void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if ((params.Style & WS_CHILD) && !params.WndParent)
    throw EInvalidOperation(Format("Control '%s' has no parent window", Name().c_str()));
  // Taken before RegisterWindowClass, and kept per control, so controls sharing one registered
  // class can still have different default procedures.
  defWndProc_ = params.WindowClass.lpfnWndProc ? params.WindowClass.lpfnWndProc : DefWindowProcA;

  RegisterWindowClass(params);

  // Creation can nest when a handler of one window creates another. The outer value is put back on
  // both the normal and the failing path, so no later window is attached to the wrong control.
  TWinControl* outer = creationControl;
  creationControl = this;
  try {
    CreateWindowHandle(params);
  } catch (...) {
    creationControl = outer;
    throw;
  }
  creationControl = outer;
  // handle_ was set by AttachHandle during the first message, not from a return value. It is null
  // if creation never got that far, or if the window was destroyed again and WM_NCDESTROY detached
  // it.
  if (!handle_) throw EOutOfResources("Error creating window: " + SysErrorMessage(GetLastError()));

  // Standard controls draw their text in the control's font.
  if (defWndProc_ != DefWindowProcA)
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  if (parent_) {
    // Controls later in winControls_ lie higher. The window is put directly below the next later
    // sibling that has a window, or on top if there is none, so the order in which windows happen
    // to be created does not matter.
    HWND above = parent_->PrecedingWindow(this);
    SetWindowPos(handle_, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (acceptFiles_) DragAcceptFiles(handle_, TRUE);
  // The system may give a top-level window another place or size than was asked for, so the fields
  // are read back from it.
  if (!(params.Style & WS_CHILD)) UpdateBounds();
}

// May change Params.WinClassName, so it has to run before CreateWindowHandle, which uses that
// name.
void TWinControl::RegisterWindowClass(TCreateParams& Params) {
  WNDCLASSA wc = Params.WindowClass;
  wc.lpfnWndProc = InitWindowProc;
  wc.hInstance = Instance();
  // A window class per class name; two classes of one name that need
  // different window data (extra bytes, styles) get one each.
  const std::string base = Params.WinClassName;
  // The names tried are the base name, then base.2, base.3 and so on. A free name ends the loop
  // and is registered; a class that matches is reused as it is. When base.65 is taken by a
  // differing class too, the search gives up.
  for (int n = 1;; ++n) {
    if (n > 1) Params.WinClassName = base + "." + IntToStr(n);
    wc.lpszClassName = Params.WinClassName.c_str();
    WNDCLASSA existing{};
    if (!GetClassInfoA(Instance(), wc.lpszClassName, &existing)) break;
    // The default procedure need not be compared, since it is kept in the control. Style and extra
    // bytes do matter: the procedure of a standard control relies on the storage its class
    // reserves.
    if (existing.lpfnWndProc == InitWindowProc && existing.style == wc.style &&
        existing.cbWndExtra == wc.cbWndExtra && existing.cbClsExtra == wc.cbClsExtra)
      return;
    if (n > 64) throw EOutOfResources("Error creating window class " + base);
  }
  if (!RegisterClassA(&wc))
    throw EOutOfResources("Error creating window class: " + SysErrorMessage(GetLastError()));
}

// For a child window the menu argument carries the control id instead of a menu. The returned
// handle is not needed, because AttachHandle has already stored it when this call comes back.
void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  HMENU id = (Params.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(controlId_)) : nullptr;
  CreateWindowExA(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style, Params.X,
                  Params.Y, Params.Width, Params.Height, Params.WndParent, id, Instance(), Params.Param);
}

// Links both ways: handle_ leads from control to window, the property from window to control. The
// property is set before ControlWindowProc takes over, as that procedure finds its control through
// it.
void TWinControl::AttachHandle(HWND Wnd) {
  handle_ = Wnd;
  SetPropA(Wnd, kControlProp, this);
  SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc));
}

// Can be called twice, the second call doing nothing. Clearing showing_ matters as well: otherwise
// UpdateShowing would see no change and would not create the window again.
void TWinControl::DetachHandle() {
  if (!handle_) return;
  RemovePropA(handle_, kControlProp);
  handle_ = nullptr;
  showing_ = false;
}

// Takes down the windows of the whole subtree but keeps the control objects, which can get new
// windows later. The flag csDestroyingHandle is set for the duration and taken back on failure
// too.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  // The focus must not go down with the window.
  HWND focus = GetFocus();
  if (focus && (focus == handle_ || IsChild(handle_, focus))) RemoveFocus(false);
  controlState_.Include(csDestroyingHandle);
  try {
    // Children go first and one by one, so that each passes through DestroyWnd and saves its text.
    // Destroying the parent's window first would take theirs along before that. The list is copied
    // because handlers may change it meanwhile.
    for (TWinControl* child : std::vector<TWinControl*>(winControls_)) child->DestroyHandle();
    DestroyWnd();
  } catch (...) {
    controlState_.Exclude(csDestroyingHandle);
    throw;
  }
  controlState_.Exclude(csDestroyingHandle);
}

void TWinControl::DestroyWnd() {
  // What lives only in the window is kept for the next one.
  text_ = GetText();
  acceptFiles_ = (GetWindowLongPtrA(handle_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
  TControlCanvas::FreeDeviceContexts();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  if (!handle_) return;
  HWND wnd = handle_;
  // WM_NCDESTROY arrives during this call and MainWndProc detaches the handle, so the DetachHandle
  // below normally finds nothing left to do.
  DestroyWindow(wnd);
  // A window of another thread cannot be destroyed here: let it go anyway.
  DetachHandle();
}

// Used when a creation parameter has changed. DestroyHandle leaves showing_ false here and in the
// children, so UpdateControlState sees a change and brings the windows back. A control that should
// not show gets its window only when Handle is next asked for.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  DestroyHandle();
  UpdateControlState();
}

// Counts only for a control without a parent control. With a parent the value is just stored, and
// CreateParams goes on using the parent's window.
void TWinControl::SetParentWindow(HWND Value) {
  if (parentWindow_ == Value) return;
  if (!parent_ && handle_) DestroyHandle();
  parentWindow_ = Value;
  UpdateControlState();
}

// While a window exists it holds the current text, which the user may have edited; text_ is
// brought up to date only when the window goes.
std::string TWinControl::GetText() const {
  if (!handle_) return TControl::GetText();
  int length = GetWindowTextLengthA(handle_);
  std::string text(size_t(length) + 1, '\0');
  // The buffer has one place more than the length for the closing zero. The string is then cut to
  // the number of characters really copied, so the zero does not stay in it.
  text.resize(size_t(GetWindowTextA(handle_, text.data(), length + 1)));
  return text;
}

// The boundary between the system and the control's handlers. Exceptions end here, since they must
// not pass through the system code that called the window procedure.
void TWinControl::MainWndProc(TMessage& Message) {
  // Saved because handlers get the message by reference and may change it, while the test for
  // WM_NCDESTROY must see what really arrived.
  const UINT msg = Message.Msg;
  try {
    // A copy: the handler may free the control.
    TWndMethod proc = WindowProc;
    proc(Message);
  } catch (...) {
    ApplicationHandleException(this);
  }
  // Detached only after the handlers have run, so they still have a valid handle_ during the
  // window's last message.
  if (msg == WM_NCDESTROY) DetachHandle();
}

void TWinControl::UpdateBounds() {
  if (!handle_) return;
  RECT r{};
  // A minimized window reports the place of its icon. The restored rectangle is taken instead, so
  // the fields keep the normal size.
  if (IsIconic(handle_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(handle_, &wp);
    r = wp.rcNormalPosition;
  } else {
    GetWindowRect(handle_, &r);
    if (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_CHILD) {
      HWND parent = GetParent(handle_);
      // Screen coordinates become those of the parent's client area, in which a child's Left and
      // Top are measured. The rectangle is mapped as two points, its corners.
      if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    }
  }
  UpdateBoundsRect(r);
}

// Children.

TControl* TWinControl::Controls(int Index) const {
  // One index covers both lists, the windowless controls first. With 2 entries in controls_, index
  // 3 gives winControls_[1].
  if (Index < 0 || Index >= ControlCount()) throw EListError(Format("List index out of bounds (%d)", Index));
  if (size_t(Index) < controls_.size()) return controls_[size_t(Index)];
  return winControls_[size_t(Index) - controls_.size()];
}

// Changes the lists and parent_ only; windows, messages and layout are left to InsertControl. A
// new control goes to the end, which means on top in stacking and last in tab order.
void TWinControl::Insert(TControl* AControl) {
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    winControls_.push_back(win);
    tabList_.push_back(win);
  } else {
    controls_.push_back(AControl);
  }
  AControl->parent_ = this;
}

// The counterpart of Insert. The cast depends on what the object still is: during ~TWinControl it
// still counts as a TWinControl and is found in winControls_, but once that destructor has
// finished it would be searched for in controls_.
void TWinControl::Remove(TControl* AControl) {
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    winControls_.erase(std::remove(winControls_.begin(), winControls_.end(), win), winControls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), win), tabList_.end());
  } else {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), AControl), controls_.end());
  }
  AControl->parent_ = nullptr;
}

// Null and a control that is already here are ignored. A control moving from another parent first
// leaves it completely, its window included, and gets a new window here if it is to show.
void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->parent_ == this) return;
  if (AControl->parent_) AControl->parent_->RemoveControl(AControl);
  Insert(AControl);
  // While a control is being read from a stream, the parent's color, font and hint settings are
  // not pressed on it.
  if (!AControl->ComponentState().Contains(csReading)) {
    AControl->Perform(CM_PARENTCOLORCHANGED);
    AControl->Perform(CM_PARENTFONTCHANGED);
    AControl->Perform(CM_PARENTSHOWHINTCHANGED);
  }
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) win->UpdateControlState();
  else AControl->Invalidate();
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  // Naming the control, unlike Realign, lets it go before others that stand at the same place.
  AlignControl(AControl);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (!AControl || AControl->parent_ != this) return;
  // Listeners hear of the removal twice: here, while the control is still in the list, and through
  // CM_CONTROLCHANGE once it is out.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    // Focus and window are given up while parent_ is still set, because the form that tracks the
    // focus is reached through the parents.
    win->RemoveFocus(true);
    win->DestroyHandle();
  } else {
    AControl->InvalidateControl(AControl->Visible(), false);
    // A windowless control has no window whose end would release the mouse, so the capture is
    // dropped here; later mouse messages would otherwise go to a control that has left.
    if (TControl::captureControl_ == AControl) SetCaptureControl(nullptr);
  }
  Remove(AControl);
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  Realign();
}

bool TWinControl::ContainsControl(const TControl* Control) const {
  for (const TControl* c = Control; c; c = c->parent_)
    if (c == this) return true;
  return false;
}

// Pos is in this control's client coordinates. Both lists are searched from the end, so the
// topmost control wins, and windowed children come before windowless ones because their windows
// lie above everything the parent draws.
TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls) {
  auto hit = [&](TControl* c) {
    if (!c->Visible() || (!c->Enabled() && !AllowDisabled)) return false;
    RECT r = c->BoundsRect();
    if (!PtInRect(&r, Pos)) return false;
    // The bounds are only the first test: a control can refuse a point through CM_HITTEST, which
    // gets it relative to its own corner. Point (30, 25) over a control at (10, 20) is asked about
    // as (20, 5).
    return c->Perform(CM_HITTEST, 0, PointToLParam(TPoint{Pos.x - c->Left(), Pos.y - c->Top()})) != 0;
  };
  if (AllowWinControls)
    for (auto it = winControls_.rbegin(); it != winControls_.rend(); ++it)
      if (hit(*it)) return *it;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if (hit(*it)) return *it;
  return nullptr;
}

// Hands the same message object to each child in turn until one sets a nonzero result. Windowed
// children answer CM_DIALOGKEY and its like with a Broadcast of their own, so the message travels
// down the whole tree.
void TWinControl::Broadcast(TMessage& Message) {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    TWndMethod proc = c->WindowProc;
    proc(Message);
    if (Message.Result != 0) return;
  }
}

// Unlike Broadcast, this reaches the children whatever they answer, which suits news such as a
// changed color or font.
void TWinControl::NotifyControls(UINT Msg) {
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(Msg);
}

// Later siblings without a window are skipped. Null means that nothing lies above, which callers
// turn into HWND_TOP.
HWND TWinControl::PrecedingWindow(TWinControl* Control) const {
  auto it = std::find(winControls_.begin(), winControls_.end(), Control);
  if (it == winControls_.end()) return nullptr;
  for (++it; it != winControls_.end(); ++it)
    if ((*it)->handle_) return (*it)->handle_;
  return nullptr;
}

// Keeps winControls_ and the real stacking in step, since CreateWnd and ControlAtPos go by the
// list. Without a window the list alone changes and takes effect when the window is made. The tab
// order is separate and stays.
void TWinControl::SetZOrder(bool TopMost) {
  if (parent_) {
    auto& list = parent_->winControls_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      list.erase(it);
      if (TopMost) list.push_back(this);
      else list.insert(list.begin(), this);
    }
  }
  if (handle_)
    SetWindowPos(handle_, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Alignment.

void TWinControl::DisableAlign() { ++alignLevel_; }

// Calls nest with DisableAlign, and only the last one lays out, and then only if a request came in
// meanwhile. A surplus call does not take the count below zero.
void TWinControl::EnableAlign() {
  if (alignLevel_ > 0) --alignLevel_;
  if (alignLevel_ == 0 && controlState_.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::RequestAlign() {
  // A control that no parent aligns still lays out its own children.
  TControl::RequestAlign();
}

// AControl is the control whose change caused the layout, or null for none in particular. While
// layout is disabled or the control is loading, the request is only noted; EnableAlign or Loaded
// makes up for it.
void TWinControl::AlignControl(TControl* AControl) {
  if (ComponentState().Contains(csDestroying)) return;
  if (alignLevel_ != 0 || ComponentState().Contains(csLoading)) {
    controlState_.Include(csAlignmentNeeded);
    return;
  }
  // Moving the children makes them ask for layout again. With the level raised those requests only
  // set the flag, and the flag is cleared before EnableAlign, so a layout does not start itself
  // again without end.
  DisableAlign();
  try {
    TRect rect = ClientRect();
    AdjustClientRect(rect);
    AlignControls(AControl, rect);
  } catch (...) {
    controlState_.Exclude(csAlignmentNeeded);
    EnableAlign();
    throw;
  }
  controlState_.Exclude(csAlignmentNeeded);
  EnableAlign();
}

// Each aligned control takes a strip off Rect and the rest goes on to the next. In a 200 by 100
// area, a top control 20 high leaves 200 by 80, a left one 50 wide becomes 50 by 80, and a client
// control gets 150 by 80 at (50, 20). Unaligned and invisible controls are passed over.
void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  static const TAlign kOrder[] = {alTop, alBottom, alLeft, alRight, alClient};
  // The place a control holds among those of its alignment: the side it is
  // nearest to comes first.
  auto key = [](TControl* c, TAlign a) {
    switch (a) {
      case alTop: return c->Top();
      // Negated so that the control nearest the edge sorts first: bottom edges at 100 and 80 give
      // -100 and -80, and the one at 100 stays lowest.
      case alBottom: return -(c->Top() + c->Height());
      case alLeft: return c->Left();
      case alRight: return -(c->Left() + c->Width());
      default: return 0;
    }
  };
  for (TAlign a : kOrder) {
    std::vector<TControl*> list;
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->Align() == a && c->Visible()) list.push_back(c);
    }
    // The control that just changed goes before others at its place.
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) {
      int kx = key(x, a), ky = key(y, a);
      if (kx != ky) return kx < ky;
      return x == AControl && y != AControl;
    });
    for (TControl* c : list) {
      // Strips can use up more than there is, leaving right below left. The size then becomes 0
      // instead of negative.
      const int w = std::max(0, int(Rect.right - Rect.left));
      const int h = std::max(0, int(Rect.bottom - Rect.top));
      switch (a) {
        case alTop:
          c->SetBounds(Rect.left, Rect.top, w, c->Height());
          // The height is read again after SetBounds, so a control that settled on another height
          // takes exactly that much room.
          Rect.top += c->Height();
          break;
        case alBottom:
          c->SetBounds(Rect.left, Rect.bottom - c->Height(), w, c->Height());
          Rect.bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(Rect.left, Rect.top, c->Width(), h);
          Rect.left += c->Width();
          break;
        case alRight:
          c->SetBounds(Rect.right - c->Width(), Rect.top, c->Width(), h);
          Rect.right -= c->Width();
          break;
        case alClient:
          // Rect is not reduced here, so several client controls all get the same area and lie
          // over one another.
          c->SetBounds(Rect.left, Rect.top, w, h);
          break;
        default:
          break;
      }
    }
  }
}

// Showing.

void TWinControl::UpdateControlState() { UpdateShowing(); }

// Brings showing_ in line with what should be seen: the control is visible and so is everything
// above it. Called after any change to that, it creates a missing window on the way and goes on to
// the children only if the state really changed.
void TWinControl::UpdateShowing() {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  const bool show = Visible() && (parent_ ? parent_->showing_ : ShowsWithoutParent());
  if (show == showing_) return;
  if (show) {
    if (!handle_) CreateHandle();
    // Set before the children are updated, since they test the parent's showing_. They get ready
    // inside the still hidden window, and CM_SHOWINGCHANGED then shows it complete. If anything
    // fails, the flag goes back so that a later call tries again.
    showing_ = true;
    try {
      for (TWinControl* child : std::vector<TWinControl*>(winControls_)) child->UpdateShowing();
      Perform(CM_SHOWINGCHANGED);
    } catch (...) {
      showing_ = false;
      throw;
    }
  } else {
    // Hiding runs the other way round: this window disappears first and the children follow
    // unseen. Their windows are kept for the next showing.
    showing_ = false;
    if (handle_) Perform(CM_SHOWINGCHANGED);
    for (TWinControl* child : std::vector<TWinControl*>(winControls_)) child->UpdateShowing();
  }
}

// Geometry.

TRect TWinControl::ClientRect() {
  if (!handle_) return TControl::ClientRect();
  RECT r{};
  GetClientRect(handle_, &r);
  return r;
}

TPoint TWinControl::ClientOrigin() {
  if (handle_) {
    POINT p{0, 0};
    ::ClientToScreen(handle_, &p);
    return p;
  }
  if (parent_) return TControl::ClientOrigin();
  // With neither a window nor a parent, the control's own position already counts as a screen
  // position.
  return TPoint{Left(), Top()};
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  // This early exit also ends the chain of layouts: a control that is already in place causes no
  // further messages or requests.
  if (ALeft == Left() && ATop == Top() && AWidth == Width() && AHeight == Height()) return;
  const bool resized = AWidth != Width() || AHeight != Height();
  // Two ways lead to the same end. With a normal window the system reports the change back, and
  // WMWindowPosChanged and WMSize update fields and children. Without a window, or while
  // minimized, that is done directly below.
  if (handle_ && !IsIconic(handle_)) {
    // WM_WINDOWPOSCHANGED brings the fields, WM_SIZE the children's layout.
    SetWindowPos(handle_, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    UpdateBoundsRect(Bounds(ALeft, ATop, AWidth, AHeight));
    if (handle_) {
      WINDOWPLACEMENT wp{};
      wp.length = sizeof wp;
      GetWindowPlacement(handle_, &wp);
      // A minimized window takes the bounds as its restored place, so they come into force when it
      // is opened again.
      wp.rcNormalPosition = BoundsRect();
      SetWindowPlacement(handle_, &wp);
    }
    if (resized) {
      Realign();
      if (!ComponentState().Contains(csLoading)) Resize();
    }
  }
  RequestAlign();
}

void TWinControl::SetClientSize(int AWidth, int AHeight) { TControl::SetClientSize(AWidth, AHeight); }

// Painting.

void TWinControl::Invalidate() {
  // An opaque control covers its whole area by itself, so the background is not erased first,
  // which avoids flicker.
  if (handle_) InvalidateRect(handle_, nullptr, !ControlStyle().Contains(csOpaque));
}

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// Paints in layers: first the window's own content, then the windowless children over it. A
// context passed in WParam is used as it is; only without one does BeginPaint supply it, and only
// then must EndPaint follow.
void TWinControl::PaintHandler(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  PAINTSTRUCT ps{};
  // EndPaint pairs BeginPaint whatever the painting does.
  struct EndGuard {
    HWND wnd;
    PAINTSTRUCT* ps;
    ~EndGuard() {
      if (wnd) EndPaint(wnd, ps);
    }
  } guard{nullptr, &ps};
  if (!dc) {
    dc = BeginPaint(handle_, &ps);
    guard.wnd = handle_;
  }
  if (controls_.empty()) {
    PaintWindow(dc);
  } else {
    // The excluded areas count only for PaintWindow. The restore guard ends with this block,
    // before PaintControls, or the opaque children would be clipped away themselves.
    int saved = SaveDC(dc);
    struct RestoreGuard {
      HDC dc;
      int saved;
      ~RestoreGuard() { RestoreDC(dc, saved); }
    } restore{dc, saved};
    // The window does not paint under the children that cover their place.
    for (TControl* c : controls_)
      if (c->Visible() && c->ControlStyle().Contains(csOpaque))
        ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
    PaintWindow(dc);
  }
  PaintControls(dc, nullptr);
}

void TWinControl::PaintWindow(HDC DC) {
  // Our own classes paint nothing by default; a standard control paints
  // itself into the given context.
  if (defWndProc_ == DefWindowProcA) return;
  TMessage message{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
  // DefaultHandler calls the standard procedure directly. Sending the message through Perform
  // would come back to WMPaint and from there to this method.
  DefaultHandler(message);
}

// Paints from First to the end of the list, lowest first, so later controls cover earlier ones.
// Null, or a control not in the list, means all of them.
void TWinControl::PaintControls(HDC DC, TControl* First) {
  auto start = controls_.begin();
  if (First) {
    start = std::find(controls_.begin(), controls_.end(), First);
    if (start == controls_.end()) start = controls_.begin();
  }
  // A copy, as a paint handler may add or remove controls during the loop.
  std::vector<TControl*> list(start, controls_.end());
  for (TControl* c : list) {
    if (!c->Visible()) continue;
    RECT r = c->BoundsRect();
    if (!RectVisible(DC, &r)) continue;
    int saved = SaveDC(DC);
    struct RestoreGuard {
      HDC dc;
      int saved;
      ~RestoreGuard() { RestoreDC(dc, saved); }
    } restore{DC, saved};
    POINT org{};
    GetViewportOrgEx(DC, &org);
    // Each child draws as if its corner were (0, 0). The shift is added to the present origin:
    // with the origin at (10, 10), a child at (5, 7) draws from (15, 17). The clipping that
    // follows is in the child's coordinates and keeps it within its bounds.
    SetViewportOrgEx(DC, org.x + c->Left(), org.y + c->Top(), nullptr);
    IntersectClipRect(DC, 0, 0, c->Width(), c->Height());
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC));
  }
}

// Focus.

bool TWinControl::CanFocus() {
  TForm* form = GetParentForm(this);
  if (!form) return false;
  // One hidden or disabled parent is enough to refuse the focus. The form is tested after the
  // loop, which also covers the case where this control is the form.
  for (TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return form->Visible() && form->Enabled();
}

bool TWinControl::Focused() { return handle_ && GetFocus() == handle_; }

// Goes through the form where there is one, so that it can keep its record of the active control.
// A control living in a foreign parent window takes the focus directly.
void TWinControl::SetFocus() {
  if (TForm* form = GetParentForm(this)) {
    form->FocusControl(this);
  } else if (parentWindow_ || handle_) {
    ::SetFocus(Handle());
  } else {
    throw EInvalidOperation(Format("Control '%s' has no parent window", Name().c_str()));
  }
}

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The position counts after the control has been taken out: moving A to 1 in A, B, C gives B, A,
  // C. Values outside the range, negative ones included, put it last.
  if (Value < 0 || Value > int(list.size())) Value = int(list.size());
  list.insert(list.begin() + Value, this);
}

void TWinControl::SetTabStop(bool Value) {
  if (tabStop_ == Value) return;
  tabStop_ = Value;
  if (handle_) {
    LONG_PTR style = GetWindowLongPtrA(handle_, GWL_STYLE);
    // The style is changed on the live window, so it need not be created again.
    SetWindowLongPtrA(handle_, GWL_STYLE, Value ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED);
}

// Collects the whole subtree, each control followed directly by its own descendants. This is the
// order in which Tab walks through nested containers.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : tabList_) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

// Walks once around the flattened tab list from CurControl and gives null when nothing else can
// take the focus. CheckParent narrows the choice to direct children.
TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  const int n = int(list.size());
  if (n == 0) return nullptr;
  int start = int(std::find(list.begin(), list.end(), CurControl) - list.begin());
  // For an unknown or null CurControl the start is chosen so that the first step lands on the end
  // of the list where the walk should begin: with 3 entries, forward goes from 2 to 0 and backward
  // from 0 to 2.
  if (start >= n) start = GoForward ? n - 1 : 0;
  int i = start;
  do {
    i = GoForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[size_t(i)];
    if (c != CurControl && c->CanFocus() && (!CheckTabStop || c->tabStop_) && (!CheckParent || c->parent_ == this))
      return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // A move that ignores tab stops stays among the direct children, while one that honors them may
  // enter nested containers.
  if (TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) next->SetFocus();
}

void TWinControl::SelectFirst() {
  TWinControl* first = FindNextControl(nullptr, true, true, false);
  // When no control is a tab stop, any control able to take the focus will do.
  if (!first) first = FindNextControl(nullptr, true, false, false);
  if (first) first->SetFocus();
}

void TWinControl::RemoveFocus(bool Removing) {
  if (TForm* form = GetParentForm(this)) form->DefocusControl(this, Removing);
}

// Not while going away: see TControl::Click.
void TWinControl::DoEnter() {
  if (OnEnter && !GoingAway()) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit && !GoingAway()) OnExit(this);
}

// Keys.

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

// A form with KeyPreview sees the key first and may use it up. The test form != this keeps the
// form from previewing its own keys in an endless loop. Handlers use up a key by setting it to 0.
bool TWinControl::DoKeyDown(TMessage& Message) {
  TForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(Message)) return true;
  if (ControlStyle().Contains(csNoStdEvents)) return false;
  WORD key = WORD(Message.WParam);
  KeyDown(key, KeyDataToShiftState(Message.LParam));
  // A key changed by a handler is written back. After a form's preview the control therefore sees
  // the new key, and so does the default procedure later.
  Message.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
  TForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(Message)) return true;
  if (ControlStyle().Contains(csNoStdEvents)) return false;
  WORD key = WORD(Message.WParam);
  KeyUp(key, KeyDataToShiftState(Message.LParam));
  Message.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
  TForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(Message)) return true;
  if (ControlStyle().Contains(csNoStdEvents)) return false;
  char key = char(Message.WParam);
  KeyPress(key);
  // The cast goes through unsigned char because char may be signed: 0xE9 would otherwise become a
  // huge WParam instead of staying 0xE9.
  Message.WParam = static_cast<unsigned char>(key);
  return key == 0;
}

// Shortcuts are looked for from the inside out: the popup menus of this control and its parents
// first, then the form.
bool TWinControl::IsMenuKey(TMessage& Message) {
  for (TControl* c = this; c; c = c->Parent())
    if (TPopupMenu* menu = c->PopupMenu())
      if (menu->IsShortCut(Message.WParam, Message.LParam)) return true;
  TForm* form = GetParentForm(this);
  return form && form->IsShortCut(Message);
}

void TWinControl::WMKeyMessage(TMessage& Message) {
  bool handled = false;
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      handled = DoKeyDown(Message);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      handled = DoKeyUp(Message);
      break;
    case WM_CHAR:
      handled = DoKeyPress(Message);
      break;
    default:
      break;
  }
  // A used-up key stops here, so a standard control does not act on it either.
  if (!handled) DefaultHandler(Message);
}

// Decides before normal handling who gets the key: menu shortcuts, then the form's dialog keys,
// then the control. Result 1 means the key is used up; it is set in advance for the early returns
// and becomes 0 at the end, when the key is to go on as usual.
void TWinControl::CNKeyDown(TMessage& Message) {
  Message.Result = 1;
  if (IsMenuKey(Message)) return;
  UINT mask = 0;
  switch (Message.WParam) {
    case VK_TAB:
      mask = DLGC_WANTTAB;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      mask = DLGC_WANTARROWS;
      break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
      mask = DLGC_WANTALLKEYS;
      break;
    default:
      break;
  }
  // The control can keep a special key for itself through CM_WANTSPECIALKEY or its dialog code. If
  // it reports DLGC_WANTTAB, Tab skips the form and stays with the control; otherwise the form may
  // use it to move the focus.
  if (mask && Perform(CM_WANTSPECIALKEY, Message.WParam, Message.LParam) == 0 &&
      (Perform(WM_GETDLGCODE) & mask) == 0) {
    TForm* form = GetParentForm(this);
    if (form && form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam) != 0) return;
  }
  Message.Result = 0;
}

void TWinControl::CNChar(TMessage& Message) {
  Message.Result = 1;
  // A control that takes characters keeps them; for others a plain letter may serve as an
  // accelerator in the form.
  if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0) {
    TForm* form = GetParentForm(this);
    if (form && form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) return;
  }
  Message.Result = 0;
}

void TWinControl::CNSysChar(TMessage& Message) {
  Message.Result = 0;
  // Alt+Space is left to the system, which opens the window menu with it.
  if (Message.WParam == VK_SPACE) return;
  if (TForm* form = GetParentForm(this)) Message.Result = form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam);
}

// Notifications of child windows go back to the child's control.

TWinControl* TWinControl::FindChildById(UINT Id) const {
  for (TWinControl* c : winControls_)
    if (c->controlId_ == Id) return c;
  return nullptr;
}

// Standard controls report to their parent window. The message is handed to the control it came
// from with CN_BASE added, so its class can handle its own notifications. False means that no
// child was found and the default must act.
bool TWinControl::ReflectMessage(TMessage& Message) {
  HWND target = nullptr;
  TWinControl* control = nullptr;
  switch (Message.Msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      target = reinterpret_cast<HWND>(Message.LParam);
      break;
    case WM_NOTIFY:
      target = reinterpret_cast<NMHDR*>(Message.LParam)->hwndFrom;
      break;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
      // Menu items belong to no child control, so there is nobody to hand the message to.
      if (dis->CtlType == ODT_MENU) return false;
      target = dis->hwndItem;
      break;
    }
    case WM_DELETEITEM:
      target = reinterpret_cast<DELETEITEMSTRUCT*>(Message.LParam)->hwndItem;
      break;
    case WM_COMPAREITEM:
      target = reinterpret_cast<COMPAREITEMSTRUCT*>(Message.LParam)->hwndItem;
      break;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      if (mis->CtlType == ODT_MENU) return false;
      control = FindChildById(mis->CtlID);
      break;
    }
    default:
      return false;
  }
  if (!control) control = FindControl(target);
  // A null target, as in a WM_COMMAND from a menu, ends here too, since FindControl gives null for
  // it. A message from this very window is not sent back to itself.
  if (!control || control == this) return false;
  Message.Result = control->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
  return true;
}

void TWinControl::CNCtlColor(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  // The text background gets the brush's color, so letters do not stand in boxes of another shade.
  // The brush stays the property of brush_; the caller only paints with it.
  SetBkColor(dc, ColorToRGB(brush_->Color()));
  Message.Result = reinterpret_cast<LRESULT>(brush_->Handle());
}

// Messages.

bool TWinControl::IsControlMouseMsg(TMessage& Message) {
  TControl* target = nullptr;
  // While this window holds the mouse, only the windowless child that captured it gets the
  // messages, even with the pointer outside its bounds. If no child captured it, they belong to
  // the window itself.
  if (handle_ && GetCapture() == handle_) {
    if (TControl::captureControl_ && TControl::captureControl_->parent_ == this) target = TControl::captureControl_;
  } else {
    target = ControlAtPos(MessagePoint(Message.LParam), false);
  }
  if (!target) return false;
  TPoint p = MessagePoint(Message.LParam);
  // The child expects the point relative to its own corner.
  p.x -= target->Left();
  p.y -= target->Top();
  Message.Result = target->Perform(Message.Msg, Message.WParam, PointToLParam(p));
  return true;
}

// Steps in before Dispatch where focus, capture and mouse messages concern the form or a
// windowless child and not just this window.
void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS:
      if (TForm* form = GetParentForm(this); form && form != this) {
        // The form may refuse or redirect the focus; this control then does not handle the message
        // at all.
        if (!form->SetFocusedControl(this)) return;
      }
      break;
    case WM_KILLFOCUS:
      if (ControlState().Contains(csFocusing)) return;
      break;
    case WM_CANCELMODE:
      if (handle_ && GetCapture() == handle_ && TControl::captureControl_ && TControl::captureControl_->parent_ == this)
        TControl::captureControl_->Perform(WM_CANCELMODE);
      break;
    case WM_CAPTURECHANGED:
      // Windowless children share the window's capture. When it goes to another window the record
      // of the capturing child is dropped, but not when it stays with this window.
      if (TControl::captureControl_ && TControl::captureControl_->parent_ == this && reinterpret_cast<HWND>(Message.LParam) != handle_)
        TControl::captureControl_ = nullptr;
      break;
    default:
      // WM_MOUSEWHEEL is left out because its point is in screen coordinates, not those of the
      // client area.
      if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL) {
        HWND window = handle_;
        if (IsControlMouseMsg(Message)) {
          // The windowless child's handler may have freed this control, and
          // its window with it.
          if (window && !IsWindow(window)) return;
          // What the windowless child left alone (a right click's context
          // menu) the window's own default still does.
          if (Message.Result == 0) DefaultHandler(Message);
          return;
        }
      }
      break;
  }
  TControl::WndProc(Message);
}

// Chooses the handler by message number. A case that returns ends the handling; what is not listed
// goes on to TControl.
void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      WMPaint(Message);
      return;
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(handle_, &r);
      FillRect(reinterpret_cast<HDC>(Message.WParam), &r, brush_->Handle());
      // Tells the system that the background is done.
      Message.Result = 1;
      return;
    }
    case WM_WINDOWPOSCHANGED:
      WMWindowPosChanged(Message);
      return;
    case WM_SIZE:
      WMSize(Message);
      return;
    case WM_SETCURSOR:
      WMSetCursor(Message);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
      WMKeyMessage(Message);
      return;
    case WM_CONTEXTMENU:
      // A position of -1 means the menu was called from the keyboard, so there is no point to look
      // for a child at.
      if (Message.Result == 0 && Message.LParam != LPARAM(-1) && handle_) {
        // A windowless child under the mouse opens its own menu first.
        TPoint p = ScreenToClient(MessagePoint(Message.LParam));
        if (TControl* child = ControlAtPos(p, false)) {
          Message.Result = child->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
          if (Message.Result != 0) return;
        }
      }
      TControl::Dispatch(Message);
      return;
    case WM_SYSCOLORCHANGE:
      Perform(CM_SYSCOLORCHANGE);
      DefaultHandler(Message);
      return;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      if (!ReflectMessage(Message)) DefaultHandler(Message);
      return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      CNKeyDown(Message);
      return;
    case CN_CHAR:
      CNChar(Message);
      return;
    case CN_SYSCHAR:
      CNSysChar(Message);
      return;
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORDLG:
    case CN_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORSTATIC:
      CNCtlColor(Message);
      return;
    case CM_SHOWINGCHANGED:
      // Only visibility changes: size, place and stacking stay as they are, and the window is not
      // activated.
      if (handle_)
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (showing_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
      return;
    case CM_VISIBLECHANGED:
      // The focus is moved away before the window disappears, so that keys do not go to something
      // hidden. Disabling below follows the same order.
      if (!Visible()) RemoveFocus(false);
      UpdateControlState();
      return;
    case CM_ENABLEDCHANGED:
      if (!Enabled()) RemoveFocus(false);
      if (handle_) EnableWindow(handle_, Enabled());
      return;
    case CM_COLORCHANGED:
      // The brush changes first, as both the erasing and the children's replies to the
      // notification may draw on the new color.
      brush_->SetColor(Color());
      NotifyControls(CM_PARENTCOLORCHANGED);
      Invalidate();
      return;
    case CM_FONTCHANGED:
      // Only a standard control keeps a font in its window; other classes take it from Font when
      // they paint.
      if (handle_ && defWndProc_ != DefWindowProcA)
        SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
      NotifyControls(CM_PARENTFONTCHANGED);
      Invalidate();
      return;
    case CM_SYSCOLORCHANGE:
      NotifyControls(CM_SYSCOLORCHANGE);
      Invalidate();
      return;
    case CM_SHOWHINTCHANGED:
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
      Broadcast(Message);
      return;
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case CM_RECREATEWND:
      RecreateWnd();
      return;
    case CM_TEXTCHANGED:
      return;
    default:
      TControl::Dispatch(Message);
  }
}

void TWinControl::DefaultHandler(TMessage& Message) {
  // The library's own messages never reach a window procedure.
  if (!handle_ || (Message.Msg >= CM_BASE && Message.Msg < 0xC000)) return;
  Message.Result = CallWindowProcA(defWndProc_, handle_, Message.Msg, Message.WParam, Message.LParam);
}

// A standard control without windowless children paints itself entirely. Otherwise the painting is
// done in layers, either into the context given in WParam or through PaintHandler, which gets one.
void TWinControl::WMPaint(TMessage& Message) {
  if (!CustomPaint() && controls_.empty()) {
    DefaultHandler(Message);
    return;
  }
  if (Message.WParam) {
    PaintWindow(reinterpret_cast<HDC>(Message.WParam));
    PaintControls(reinterpret_cast<HDC>(Message.WParam), nullptr);
  } else {
    PaintHandler(Message);
  }
}

void TWinControl::WMWindowPosChanged(TMessage& Message) {
  // The fields are current before WM_SIZE and WM_MOVE go out.
  UpdateBounds();
  DefaultHandler(Message);
}

void TWinControl::WMSize(TMessage& Message) {
  DefaultHandler(Message);
  // The fields are refreshed before the children are laid out and Resize is called, so both work
  // with the new size.
  UpdateBounds();
  Realign();
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csDestroying)) Resize();
}

// The first cursor that is set wins: the screen-wide one, then that of the windowless child under
// the mouse, then this control's own. Result 1 stops the search; otherwise the default procedure
// goes on with it.
void TWinControl::WMSetCursor(TMessage& Message) {
  TScreen* screen = TScreenRef::Get();
  if (screen->Cursor() != crDefault) {
    ::SetCursor(screen->Cursors(screen->Cursor()));
    Message.Result = 1;
    return;
  }
  // The default procedure passes this message up to the parent windows. Comparing the window keeps
  // a parent from setting its cursor over a child window.
  if (LOWORD(Message.LParam) == HTCLIENT && reinterpret_cast<HWND>(Message.WParam) == handle_) {
    POINT p{};
    GetCursorPos(&p);
    TControl* child = ControlAtPos(ScreenToClient(p), false);
    TCursor cursor = child && child->Cursor() != crDefault ? child->Cursor() : Cursor();
    if (cursor != crDefault) {
      ::SetCursor(screen->Cursors(cursor));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

// Makes up for what was put off during loading: AlignControl only noted its requests then, and
// UpdateShowing returned at once.
void TWinControl::Loaded() {
  TControl::Loaded();
  Realign();
  if (parent_ || parentWindow_) UpdateControlState();
}

// ---------------------------------------------------------------------------
// TCustomControl

ORVO_CLASS_INFO(TCustomControl)

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), canvas_(new TControlCanvas) {
  canvas_->SetControl(this);
}

TCustomControl::~TCustomControl() {
  // The window goes before the canvas it might paint with.
  DestroyHandle();
  delete canvas_;
}

// Lends the given context to canvas_ for the length of Paint. The guard takes it away again even
// if Paint throws, because the context belongs to the caller and is not valid afterwards.
void TCustomControl::PaintWindow(HDC DC) {
  canvas_->Lock();
  struct Release {
    TControlCanvas* canvas;
    ~Release() {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
  } release{canvas_};
  canvas_->FreeHandle();
  canvas_->SetHandle(DC);
  Paint();
}

// ---------------------------------------------------------------------------
// THintWindow

ORVO_CLASS_INFO(THintWindow)

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clInfoBk);
  Font()->SetColor(clInfoText);
  // The hint stays out of the usual showing logic; ActivateHint puts the window on the screen
  // directly.
  SetVisible(false);
}

void THintWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Replaces the inherited style completely. Without WS_CHILD the window needs no parent in
  // CreateWnd, gets no control id and is placed in screen coordinates.
  Params.Style = WS_POPUP | WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  Params.WndParent = nullptr;
  Params.WindowClass.style |= CS_SAVEBITS;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const std::string& Hint) {
  RECT r{0, 0, MaxWidth, 0};
  // The screen's context is used, so a hint can be measured before it has a window.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  DrawTextA(dc, Hint.c_str(), -1, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Leaves a margin around the text: text measured as 100 by 13 gives a hint of 106 by 15.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(TRect Rect, const std::string& Hint) {
  SetCaption(Hint);
  // Kept on the screen.
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Right and bottom are corrected before left and top, so a hint larger than the screen keeps its
  // beginning in view. On a screen 1920 wide, a hint from 1900 to 2000 moves to 1820 to 1920.
  if (Rect.right > sw) OffsetRect(&Rect, sw - Rect.right, 0);
  if (Rect.bottom > sh) OffsetRect(&Rect, 0, sh - Rect.bottom);
  if (Rect.left < 0) OffsetRect(&Rect, -Rect.left, 0);
  if (Rect.top < 0) OffsetRect(&Rect, 0, -Rect.top);
  SetBoundsRect(Rect);
  // Handle creates the window if needed. It is shown without being activated, so the focus stays
  // where the user is working.
  SetWindowPos(Handle(), HWND_TOPMOST, Rect.left, Rect.top, RectWidth(Rect), RectHeight(Rect),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
}

// The object stays, and the next ActivateHint creates a new window.
void THintWindow::ReleaseHandle() { DestroyHandle(); }

// True for button and key presses and for changes of activation; mouse moves and the release of a
// key or button do not count.
bool THintWindow::IsHintMsg(const MSG& Msg) {
  switch (Msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
      return true;
    default:
      return false;
  }
}

void THintWindow::Paint() {
  TCanvas* canvas = Canvas();
  RECT r = ClientRect();
  canvas->Brush()->SetColor(Color());
  // Filled while the brush is still solid. It is set to clear afterwards so that the text is drawn
  // without a background of its own.
  canvas->FillRect(r);
  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(bsClear);
  InflateRect(&r, -2, -1);
  std::string text = Caption();
  // The calls below go straight to the context and bypass the canvas, so its font must be selected
  // there beforehand.
  canvas->RequiredState({csHandleValid, csFontValid, csBrushValid});
  SetBkMode(canvas->Handle(), TRANSPARENT);
  SetTextColor(canvas->Handle(), ColorToRGB(Font()->Color()));
  DrawTextA(canvas->Handle(), text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

void THintWindow::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_NCHITTEST) {
    // Makes the hint transparent to the mouse: the system goes on to the window of the same thread
    // beneath it, as if the hint were not there.
    Message.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::Dispatch(Message);
}
