// TForm: top-level windows, MDI frames and children, focus within a form,
// modal show and the close protocol.
#include "forms.h"

#include <algorithm>

#include "menus.h"

namespace {

// The system numbers the MDI children upwards from here, so the second child gets 0xFF01. Menu
// commands have to stay below this value, because DefFrameProc reads a WM_COMMAND id in this range
// as a child picked from the window list.
constexpr UINT kFirstMDIChildId = 0xFF00;

// Ids count up from 1. When the counter wraps past 4294967295 it becomes 0 and is put back to 1,
// so 0 is never handed out.
unsigned NextReleaseId() {
  static unsigned next = 1;
  unsigned id = next++;
  if (next == 0) next = 1;
  return id;
}

// The top-level windows of this thread a modal form disables.
BOOL CALLBACK CollectEnabledWindow(HWND Wnd, LPARAM LParam) {
  auto* list = reinterpret_cast<std::vector<HWND>*>(LParam);
  // A window that is already disabled stays off the list. With one modal form opened from another,
  // the inner one therefore does not enable what the outer one had disabled.
  if (IsWindowVisible(Wnd) && IsWindowEnabled(Wnd)) list->push_back(Wnd);
  return TRUE;
}

}  // namespace

TClass TForm::StaticClassType() {
  // Built on the first call and kept until the program ends, so the pointer returned stays valid.
  static const TClassInfo info = TClassInfo::Of<TForm>(
      "TForm",
      {Published("BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle),
       Published("BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons),
       Published("Position", &TForm::Position, &TForm::SetPosition),
       Published("FormStyle", &TForm::FormStyle, &TForm::SetFormStyle),
       Published("KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview),
       Published("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch),
       Published("Scaled", &TForm::Scaled, &TForm::SetScaled),
       Published("Menu", &TForm::Menu, &TForm::SetMenu),
       Published("WindowMenu", &TForm::WindowMenu, &TForm::SetWindowMenu),
       Published("Icon", &TForm::Icon, &TForm::SetIcon),
       PublishedField("OnCreate", &TForm::OnCreate), PublishedField("OnDestroy", &TForm::OnDestroy),
       PublishedField("OnShow", &TForm::OnShow), PublishedField("OnHide", &TForm::OnHide),
       PublishedField("OnPaint", &TForm::OnPaint), PublishedField("OnActivate", &TForm::OnActivate),
       PublishedField("OnDeactivate", &TForm::OnDeactivate), PublishedField("OnClose", &TForm::OnClose),
       PublishedField("OnCloseQuery", &TForm::OnCloseQuery)});
  return &info;
}

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner), icon_(new TIcon), canvas_(new TControlCanvas), releaseId_(NextReleaseId()) {
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csSetCaption, csDoubleClicks});
  // A form starts hidden; its caption and colour are a dialog's.
  SetVisible(false);
  SetParentFont(false);
  SetColor(clBtnFace);
  UpdateBoundsRect(Bounds(0, 0, 320, 240));
  canvas_->SetControl(this);
  // Changes to the icon come back through IconChanged as CM_ICONCHANGED, which hands the new
  // handle to the window if there is one.
  icon_->OnChange = TNotifyEvent(this, &TForm::IconChanged);
  pixelsPerInch_ = TScreenRef::Get()->PixelsPerInch();
  // MDIFrame, MDIChildCount and MDIChildren search this list, so the form can be found from here
  // until the destructor removes it.
  TScreenRef::Get()->AddForm(this);
}

TForm::~TForm() {
  // A ShowModal loop may still be running further up the stack. The flag lives in its frame and
  // tells it to stop without touching the form's members again.
  if (modalAlive_) *modalAlive_ = false;
  // OnDestroy runs before anything is taken apart, so its handler still finds the window, the menu
  // and the owned components.
  DoDestroy();
  Destroying();
  // An active MDI child's menu may be merged into the frame's. It has to come out while menu_ and
  // the form are still whole.
  MergeMenu(false);
  if (menu_) menu_->SetWindowHandle(nullptr);
  // The window goes first, the whole tree at once; then what the form owns,
  // while the form is still a form.
  if (HandleAllocated()) {
    // The loop runs over a copy, so a change to winControls_ while a child's window goes cannot
    // upset it.
    for (TWinControl* child : std::vector<TWinControl*>(winControls_)) child->DestroyHandle();
    DestroyWindowHandle();
  }
  TScreenRef::Get()->RemoveForm(this);
  if (TApplication* app = TApplicationRef::Peek(); app && app->mainForm_ == this) app->mainForm_ = nullptr;
  DestroyComponents();
  delete canvas_;
  delete icon_;
}

// Runs OnCreate once: created_ is set before the handler, so a nested call returns at once. An
// exception in the handler is reported through the application and the form lives on, shown if it
// is visible.
void TForm::DoCreate() {
  if (created_) return;
  created_ = true;
  try {
    if (OnCreate) OnCreate(this);
  } catch (...) {
    ApplicationHandleException(this);
  }
  if (Visible()) UpdateShowing();
}

void TForm::DoDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  try {
    if (OnDestroy) OnDestroy(this);
  } catch (...) {
    ApplicationHandleException(this);
  }
}

// Properties.

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  // The border reaches the window only through WindowStyles, when CreateParams runs, so the window
  // has to be made anew.
  RecreateWnd();
}

void TForm::SetBorderIcons(TBorderIcons Value) {
  if (borderIcons_ == Value) return;
  borderIcons_ = Value;
  RecreateWnd();
}

// While the form is showing, the window itself is asked, as the user may have changed its state.
// Without a window, or hidden, the answer is the stored state the form will next show in.
TWindowState TForm::WindowState() {
  if (HandleAllocated() && Showing()) {
    if (IsIconic(Handle())) return wsMinimized;
    if (IsZoomed(Handle())) return wsMaximized;
    return wsNormal;
  }
  return windowState_;
}

void TForm::SetWindowState(TWindowState Value) {
  // Stored even when nothing can be done yet: ShowingChanged picks its ShowWindow command from
  // this value.
  windowState_ = Value;
  if (!HandleAllocated() || !Showing()) return;
  // The MDI client keeps track of which child is maximised, so maximising and restoring go through
  // it. Minimising a child takes the ordinary ShowWindow call at the end.
  if (formStyle_ == fsMDIChild && Value != wsMinimized) {
    if (TForm* frame = MDIFrame(); frame && frame->clientHandle_)
      SendMessageA(frame->clientHandle_, Value == wsMaximized ? WM_MDIMAXIMIZE : WM_MDIRESTORE,
                   reinterpret_cast<WPARAM>(Handle()), 0);
    return;
  }
  // Two rounds are enough: minimised to maximised, then maximised to normal. A window that is
  // already normal gets no call.
  if (Value == wsNormal) {
    // A minimised window that was maximised comes back maximised first.
    for (int i = 0; i < 2 && (IsIconic(Handle()) || IsZoomed(Handle())); ++i) ShowWindow(Handle(), SW_RESTORE);
    return;
  }
  ShowWindow(Handle(), Value == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED);
}

void TForm::SetFormStyle(TFormStyle Value) {
  if (formStyle_ == Value) return;
  const TFormStyle old = formStyle_;
  formStyle_ = Value;
  if (HandleAllocated()) {
    // Normal and stay-on-top differ only in the topmost flag, which a live window can change. The
    // MDI styles need another parent, procedure or client window, so they take a new window.
    if ((old == fsNormal || old == fsStayOnTop) && (Value == fsNormal || Value == fsStayOnTop))
      SetWindowPos(Handle(), Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else
      RecreateWnd();
  }
  // An MDI child is always visible.
  if (Value == fsMDIChild) SetVisible(true);
}

void TForm::SetIcon(TIcon* Value) { icon_->Assign(Value); }

void TForm::IconChanged(TObject*) { Perform(CM_ICONCHANGED); }

void TForm::VisibleChanging() {
  // Raised while Visible() still gives the old value, so a visible child is about to be hidden. A
  // child being destroyed is let through.
  if (formStyle_ == fsMDIChild && Visible() && !ComponentState().Contains(csDestroying))
    throw EInvalidOperation("Cannot hide an MDI Child Form");
}

std::string TForm::GetText() const {
  // The stored caption: an MDI frame's window text may carry its maximised
  // child's title too.
  return StoredText();
}

// The application's main form is preferred when it is an MDI frame, otherwise the first frame in
// the screen's list is taken. The result is null when there is none, so callers test it.
TForm* TForm::MDIFrame() const {
  if (TApplication* app = TApplicationRef::Peek())
    if (app->MainForm() && app->MainForm()->formStyle_ == fsMDIForm) return app->MainForm();
  if (TScreen* screen = TScreenRef::Peek())
    for (TForm* form : screen->forms_)
      if (form->formStyle_ == fsMDIForm) return form;
  return nullptr;
}

// Windows.

void TForm::WindowStyles(DWORD& Style, DWORD& ExStyle) const {
  // CreateParams and ClientRect both take their styles from here, so a client size worked out
  // before the window exists rests on the same frame the window is asked for.
  Style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  ExStyle = 0;
  const bool sysMenu = borderIcons_.Contains(biSystemMenu);
  switch (borderStyle_) {
    case bsNone:
      Style |= WS_POPUP;
      break;
    case bsSingle:
    case bsSizeable:
      Style |= WS_CAPTION | (borderStyle_ == bsSizeable ? WS_THICKFRAME : WS_BORDER);
      if (sysMenu) {
        Style |= WS_SYSMENU;
        if (borderIcons_.Contains(biMinimize)) Style |= WS_MINIMIZEBOX;
        if (borderIcons_.Contains(biMaximize)) Style |= WS_MAXIMIZEBOX;
        // Windows does not show the help button beside a minimise or maximise box, so it is asked
        // for only when both are absent.
        if (borderIcons_.Contains(biHelp) && !(Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)))
          ExStyle |= WS_EX_CONTEXTHELP;
      }
      break;
    case bsDialog:
      Style |= WS_CAPTION;
      ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      if (sysMenu) Style |= WS_SYSMENU;
      if (sysMenu && borderIcons_.Contains(biHelp)) ExStyle |= WS_EX_CONTEXTHELP;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      Style |= WS_CAPTION | (borderStyle_ == bsSizeToolWin ? WS_THICKFRAME : WS_BORDER);
      ExStyle |= WS_EX_TOOLWINDOW;
      if (sysMenu) Style |= WS_SYSMENU;
      break;
  }
  if (formStyle_ == fsMDIChild) {
    // WS_POPUP and WS_CHILD exclude each other, so an MDI child without a border has to lose the
    // popup style set above.
    Style = (Style & ~DWORD(WS_POPUP)) | WS_CHILD;
    ExStyle |= WS_EX_MDICHILD;
  }
  if (formStyle_ == fsStayOnTop) ExStyle |= WS_EX_TOPMOST;
}

TRect TForm::ClientRect() {
  if (HandleAllocated()) return TWinControl::ClientRect();
  // No window yet: what the frame of the window to come leaves.
  DWORD style, exStyle;
  WindowStyles(style, exStyle);
  RECT frame{0, 0, 0, 0};
  // Starting from an empty rectangle, the call returns the frame alone. If it gives -4, -23, 4, 4,
  // a form of 320 by 240 has a client area of 312 by 213. A form smaller than its frame gives 0,
  // not a negative size. An MDI child has no bar of its own, so its menu adds no height.
  AdjustWindowRectEx(&frame, style, menu_ && formStyle_ != fsMDIChild, exStyle);
  return TRect{0, 0, std::max(0, int(Width() - (frame.right - frame.left))),
               std::max(0, int(Height() - (frame.bottom - frame.top)))};
}

void TForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  if (Parent()) return;  // a form placed on a control is a child window
  DWORD style, exStyle;
  WindowStyles(style, exStyle);
  Params.Style = style;
  Params.ExStyle = exStyle;
  if (!Enabled()) Params.Style |= WS_DISABLED;
  // Without CS_DBLCLKS Windows sends the form no double-click messages.
  Params.WindowClass.style = CS_DBLCLKS;
  // The class carries no icon; each window gets its own by WM_SETICON when CreateWnd performs
  // CM_ICONCHANGED.
  Params.WindowClass.hIcon = nullptr;
  if (formStyle_ == fsMDIChild) {
    TForm* frame = MDIFrame();
    // An MDI child is a child of the frame's client window, so the frame must have made both its
    // windows first.
    if (!frame || !frame->HandleAllocated() || !frame->clientHandle_)
      throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    Params.WndParent = frame->clientHandle_;
    // Messages the form leaves alone must end in the MDI child procedure, which does the child's
    // part in activation, maximising and the menu. The plain window procedure would not.
    Params.WindowClass.lpfnWndProc = DefMDIChildProcA;
    if (Visible()) Params.Style |= WS_VISIBLE;
    if (windowState_ == wsMaximized) Params.Style |= WS_MAXIMIZE;
    if (windowState_ == wsMinimized) Params.Style |= WS_MINIMIZE;
  } else {
    Params.WndParent = ParentWindow() ? ParentWindow() : TApplicationRef::Get()->Handle();
    // The main form (the first one made, while none is) stands for the
    // program on the task bar, its owner being hidden. A window manager
    // also gives the keyboard back to such a window when a dialog closes,
    // never to one that is left off the task bar.
    TApplication* app = TApplicationRef::Peek();
    if (!ParentWindow() && app && (app->MainForm() == this || !app->MainForm())) Params.ExStyle |= WS_EX_APPWINDOW;
  }
  // poDefault matches both tests and leaves place and size to the system. poDefaultPosOnly and
  // poDefaultSizeOnly leave just the one, and the other keeps the form's own values.
  if (position_ == poDefault || position_ == poDefaultPosOnly) {
    Params.X = int(CW_USEDEFAULT);
    Params.Y = int(CW_USEDEFAULT);
  }
  if (position_ == poDefault || position_ == poDefaultSizeOnly) {
    Params.Width = int(CW_USEDEFAULT);
    Params.Height = int(CW_USEDEFAULT);
  }
}

void TForm::CreateWindowHandle(const TCreateParams& Params) {
  if (formStyle_ != fsMDIChild || Parent()) {
    TWinControl::CreateWindowHandle(Params);
    return;
  }
  // An MDI child is made by asking the client window, so that the client can keep track of it. The
  // child finds this structure's address in its creation parameters, and Params.Param one step
  // further in, as lParam.
  MDICREATESTRUCTA mcs{};
  mcs.szClass = Params.WinClassName.c_str();
  mcs.szTitle = Params.Caption.c_str();
  mcs.hOwner = GetModuleHandleA(nullptr);
  mcs.x = Params.X;
  mcs.y = Params.Y;
  mcs.cx = Params.Width;
  mcs.cy = Params.Height;
  mcs.style = Params.Style & ~DWORD(WS_CHILD);
  mcs.lParam = reinterpret_cast<LPARAM>(Params.Param);
  SendMessageA(Params.WndParent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
}

void TForm::CreateWnd() {
  TWinControl::CreateWnd();
  // The client window must exist before ShowMenu, which hands the frame's menu to it.
  if (formStyle_ == fsMDIForm && !Parent()) CreateClientWindow();
  Perform(CM_ICONCHANGED);
  if (formStyle_ != fsMDIChild) ShowMenu();
  // The system may have chosen the place and size, and the menu bar changes the client area, so
  // the bounds are brought up to date last.
  UpdateBounds();
}

void TForm::CreateClientWindow() {
  CLIENTCREATESTRUCT ccs{};
  // The client adds its list of open children to this menu. With no window menu set, it keeps no
  // list.
  ccs.hWindowMenu = windowMenu_ ? windowMenu_->Handle() : nullptr;
  ccs.idFirstChild = kFirstMDIChildId;
  clientHandle_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL,
                                  0, 0, 0, 0, Handle(), nullptr, GetModuleHandleA(nullptr), &ccs);
  if (!clientHandle_) throw EOutOfResources("Error creating window: " + SysErrorMessage(GetLastError()));
  // The client was made with no size. Aligning the frame's controls gives it the room they leave,
  // through AlignControls.
  Realign();
}

void TForm::DestroyWindowHandle() {
  // The client has to destroy its own children, so that it drops them from its window list and can
  // activate another. If the window is still there afterwards, or no client is left, the ordinary
  // way below is taken.
  if (formStyle_ == fsMDIChild && !Parent() && HandleAllocated()) {
    TForm* frame = MDIFrame();
    if (frame && frame->clientHandle_ && IsWindow(frame->clientHandle_)) {
      // Kept in a local, as the test after the message needs the old handle whatever has become of
      // the form's own.
      HWND wnd = Handle();
      SendMessageA(frame->clientHandle_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(wnd), 0);
      if (!IsWindow(wnd)) {
        // The window is already gone, so the form only lets go of the handle and does not destroy
        // it a second time.
        DetachHandle();
        return;
      }
    }
  }
  // The MDI client goes with the frame's window.
  clientHandle_ = nullptr;
  TWinControl::DestroyWindowHandle();
}

void TForm::AlignControls(TControl* AControl, TRect& Rect) {
  TWinControl::AlignControls(AControl, Rect);
  // The MDI client takes what the aligned controls leave, under them all.
  if (clientHandle_)
    SetWindowPos(clientHandle_, HWND_BOTTOM, Rect.left, Rect.top, std::max(0, int(Rect.right - Rect.left)),
                 std::max(0, int(Rect.bottom - Rect.top)), SWP_NOACTIVATE);
}

// Menus.

void TForm::SetMenu(TMainMenu* Value) {
  if (menu_ == Value) return;
  if (menu_) {
    // Unmerging reads menu_, so it must come before the pointer is replaced.
    MergeMenu(false);
    menu_->SetWindowHandle(nullptr);
    menu_->RemoveFreeNotification(this);
  }
  menu_ = Value;
  if (menu_) menu_->FreeNotification(this);
  if (HandleAllocated()) {
    if (formStyle_ == fsMDIChild) {
      // An inactive child's menu waits: WMMDIActivate merges it when the child becomes active.
      if (active_) MergeMenu(true);
    } else {
      ShowMenu();
    }
  }
}

void TForm::SetWindowMenu(TMenuItem* Value) {
  if (windowMenu_ == Value) return;
  if (windowMenu_) windowMenu_->RemoveFreeNotification(this);
  windowMenu_ = Value;
  if (windowMenu_) windowMenu_->FreeNotification(this);
  // The window menu is passed on through the client only. Without one it is stored, and
  // CreateClientWindow and ShowMenu pick it up later.
  if (clientHandle_) ShowMenu();
}

void TForm::ShowMenu() {
  if (!HandleAllocated() || formStyle_ == fsMDIChild || Parent()) return;
  HMENU bar = menu_ ? menu_->Handle() : nullptr;
  if (formStyle_ == fsMDIForm && clientHandle_) {
    HMENU window = windowMenu_ ? windowMenu_->Handle() : nullptr;
    // WM_MDISETMENU with no menu leaves the old bar in place, so taking the bar away needs the
    // plain SetMenu call.
    if (bar) SendMessageA(clientHandle_, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar), reinterpret_cast<LPARAM>(window));
    else ::SetMenu(Handle(), nullptr);
  } else {
    ::SetMenu(Handle(), bar);
  }
  // The menu redraws its bar as it takes the window.
  if (menu_)
    menu_->SetWindowHandle(Handle());
  else
    DrawMenuBar(Handle());
}

// Works on the frame's menu, not on a bar of the child's own, and does nothing for other form
// styles or for a frame without a menu. The frame's bar is set again afterwards, as the merge may
// have changed it.
void TForm::MergeMenu(bool MergeState) {
  if (formStyle_ != fsMDIChild) return;
  TForm* frame = MDIFrame();
  if (!frame || !frame->menu_) return;
  // The merge, the bar shown again: one redraw of the frame's bar.
  TMenuRedrawHold hold(frame->menu_);
  if (MergeState) {
    frame->menu_->Merge(menu_);
  } else if (menu_) {
    frame->menu_->Unmerge(menu_);
  }
  frame->ShowMenu();
}

void TForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // A removed component may be referred to from several of these fields, so each is tested and
  // cleared, and none is left pointing at a dead object. The bar is not touched while the form
  // itself is being destroyed.
  if (Operation != opRemove) return;
  if (AComponent == menu_) {
    menu_ = nullptr;
    if (HandleAllocated() && formStyle_ != fsMDIChild && !ComponentState().Contains(csDestroying)) ShowMenu();
  }
  if (AComponent == windowMenu_) windowMenu_ = nullptr;
  if (AComponent == activeControl_) activeControl_ = nullptr;
  if (AComponent == focusedControl_) focusedControl_ = nullptr;
}

// MDI.

int TForm::MDIChildCount() {
  if (formStyle_ != fsMDIForm) return 0;
  int count = 0;
  // Counts from the screen's list rather than the client's windows, so children that have no
  // window yet are included.
  for (TForm* form : TScreenRef::Get()->forms_)
    if (form->formStyle_ == fsMDIChild && form->MDIFrame() == this) ++count;
  return count;
}

// The client's windows come first, from the top of the stack down, then the children without a
// window. With B above A, and C not yet created, 0 gives B, 1 gives A and 2 gives C. Activating a
// child changes the order, so an index holds only until then.
TForm* TForm::MDIChildren(int Index) {
  std::vector<TForm*> children;
  if (formStyle_ == fsMDIForm) {
    if (clientHandle_)
      for (HWND w = GetWindow(clientHandle_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (auto* form = dynamic_cast<TForm*>(FindControl(w)); form && form->formStyle_ == fsMDIChild)
          children.push_back(form);
    for (TForm* form : TScreenRef::Get()->forms_)
      if (form->formStyle_ == fsMDIChild && form->MDIFrame() == this &&
          std::find(children.begin(), children.end(), form) == children.end())
        children.push_back(form);
  }
  if (Index < 0 || Index >= int(children.size())) throw EListError(Format("List index out of bounds (%d)", Index));
  return children[size_t(Index)];
}

TForm* TForm::ActiveMDIChild() {
  if (formStyle_ != fsMDIForm || !clientHandle_) return nullptr;
  HWND active = reinterpret_cast<HWND>(SendMessageA(clientHandle_, WM_MDIGETACTIVE, 0, 0));
  return dynamic_cast<TForm*>(FindControl(active));
}

void TForm::Tile() {
  if (formStyle_ == fsMDIForm && clientHandle_)
    SendMessageA(clientHandle_, WM_MDITILE, tileMode_ == tbHorizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL, 0);
}

void TForm::Cascade() {
  if (formStyle_ == fsMDIForm && clientHandle_) SendMessageA(clientHandle_, WM_MDICASCADE, 0, 0);
}

void TForm::ArrangeIcons() {
  if (formStyle_ == fsMDIForm && clientHandle_) SendMessageA(clientHandle_, WM_MDIICONARRANGE, 0, 0);
}

void TForm::Next() {
  if (formStyle_ == fsMDIForm && clientHandle_) SendMessageA(clientHandle_, WM_MDINEXT, 0, 0);
}

// The first zero starts from the active child; the nonzero last argument turns the direction
// round.
void TForm::Previous() {
  if (formStyle_ == fsMDIForm && clientHandle_) SendMessageA(clientHandle_, WM_MDINEXT, 0, 1);
}

// Focus.

bool TForm::CanFocus() {
  if (Parent()) return TWinControl::CanFocus();
  return Visible() && Enabled();
}

void TForm::SetActiveControl(TWinControl* Control) {
  if (activeControl_ == Control) return;
  // The control has to lie on this form and not be the form itself. Whether it can take the focus
  // is not asked while loading, when the properties it depends on may not have been read yet.
  if (Control && (Control == this || GetParentForm(Control) != this ||
                  (!ComponentState().Contains(csLoading) && !Control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = Control;
  // On an inactive form the control is only remembered; SetActive gives it the focus when the form
  // is activated.
  if (!ComponentState().Contains(csLoading) && active_) SetWindowFocus();
}

void TForm::FocusControl(TWinControl* Control) {
  const bool wasActive = active_;
  SetActiveControl(Control);
  // A form that was active has had its focus moved by SetActiveControl. Any other has to be
  // activated, and that focuses the control just set.
  if (!wasActive) SetFocus();
}

void TForm::SetFocus() {
  if (Parent()) {
    TWinControl::SetFocus();
    return;
  }
  if (active_) return;
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  SetWindowFocus();
}

void TForm::SetWindowFocus() {
  if (!HandleAllocated()) return;
  if (formStyle_ == fsMDIChild && !Parent()) {
    // The child is activated before the focus moves, so that its own activation does not come
    // afterwards and move it again.
    if (TForm* frame = MDIFrame(); frame && frame->clientHandle_)
      SendMessageA(frame->clientHandle_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Handle()), 0);
  }
  // The form's window takes the focus when there is no active control or it cannot have it, such
  // as one disabled since it was chosen.
  HWND focus = activeControl_ && activeControl_->CanFocus() ? activeControl_->Handle() : Handle();
  ::SetFocus(focus);
}

bool TForm::SetFocusedControl(TWinControl* Control) {
  // Handlers of CM_EXIT and CM_ENTER may move the focus and so come back in here. If this call has
  // serial 5 and a nested one makes it 6, the test after the handler fails, and this call stops
  // and returns false, leaving the newer change in force.
  const int serial = ++focusSerial_;
  // With nothing focused yet the form stands in as the old control. The exit loop then has nothing
  // to do, and the new control's whole chain is entered.
  TWinControl* old = focusedControl_ ? focusedControl_ : this;
  activeControl_ = Control != this ? Control : nullptr;
  focusedControl_ = Control;
  TScreenRef::Get()->SetActive(this, activeControl_);
  if (old == Control) return true;
  // CM_EXIT from the old control up to the one that holds both...
  for (TWinControl* c = old; c && c != this && !c->ContainsControl(Control); c = c->Parent()) {
    c->Perform(CM_EXIT);
    if (serial != focusSerial_) return false;
  }
  // ...CM_ENTER from there down to the new one.
  std::vector<TWinControl*> path;
  // Collected from the inside out and then walked backwards, so a container is entered before what
  // it holds. From an edit on one panel to a button on another, the order is: edit and first panel
  // exit, second panel and button enter.
  for (TWinControl* c = Control; c && c != this && !c->ContainsControl(old); c = c->Parent()) path.push_back(c);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    (*it)->Perform(CM_ENTER);
    if (serial != focusSerial_) return false;
  }
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  return serial == focusSerial_;
}

void TForm::DefocusControl(TWinControl* Control, bool Removing) {
  if (!Control || Control == this) return;
  // The parent takes the place of a control that is being removed, so that the next exit walk does
  // not start from it.
  if (Removing && Control->ContainsControl(focusedControl_)) focusedControl_ = Control->Parent();
  if (Control->ContainsControl(activeControl_)) {
    activeControl_ = nullptr;
    HWND focus = GetFocus();
    // The window with the focus is going: the form takes it.
    if (focus && HandleAllocated() && !ComponentState().Contains(csDestroying) && Control->HandleAllocated() &&
        (focus == Control->Handle() || IsChild(Control->Handle(), focus)))
      ::SetFocus(Handle());
  }
}

bool TForm::IsShortCut(TMessage& Message) {
  // The form's own menu is asked first, then the frame's, so a child's shortcut wins over the same
  // one on the frame.
  if (menu_ && menu_->IsShortCut(Message.WParam, Message.LParam)) return true;
  if (formStyle_ == fsMDIChild)
    if (TForm* frame = MDIFrame(); frame && frame != this && frame->IsShortCut(Message)) return true;
  return false;
}

void TForm::SendCancelMode(TControl* Sender) {
  if (active_ && activeControl_) activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
  // The frame passes the call on, since the control that has to cancel may be on its active child.
  if (formStyle_ == fsMDIForm)
    if (TForm* child = ActiveMDIChild()) child->SendCancelMode(Sender);
}

// Showing and closing.

void TForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TForm::BringToFront() { SetZOrder(true); }

void TForm::SetZOrder(bool TopMost) {
  if (Parent()) {
    TWinControl::SetZOrder(TopMost);
    return;
  }
  if (!HandleAllocated()) return;
  if (formStyle_ == fsMDIChild) {
    if (TForm* frame = MDIFrame(); frame && frame->clientHandle_) {
      // For an MDI child, coming to the front means being activated by the client. Going to the
      // back only changes the stacking.
      if (TopMost) SendMessageA(frame->clientHandle_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Handle()), 0);
      else SetWindowPos(Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return;
  }
  if (!Showing()) return;
  SetWindowPos(Handle(), TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TForm::ApplyPosition() {
  TForm* over = nullptr;
  switch (position_) {
    case poMainFormCenter:
      if (TApplication* app = TApplicationRef::Peek()) over = app->MainForm();
      break;
    case poOwnerFormCenter:
      over = dynamic_cast<TForm*>(Owner());
      break;
    case poScreenCenter:
    case poDesktopCenter:
      break;
    default:
      return;
  }
  // A form cannot be centred on itself or on a hidden form; the screen serves then.
  if (over == this || (over && !over->Visible())) over = nullptr;
  int left, top;
  if (over) {
    // Over a form at 100 that is 800 wide, a form 320 wide goes to 100 + 480 / 2 = 340. One wider
    // than the form beneath sticks out on both sides: over a width of 200 it goes to 100 - 60 =
    // 40.
    left = over->Left() + (over->Width() - Width()) / 2;
    top = over->Top() + (over->Height() - Height()) / 2;
  } else {
    left = (GetSystemMetrics(SM_CXSCREEN) - Width()) / 2;
    top = (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2;
  }
  SetBounds(left, top, Width(), Height());
}

void TForm::ShowingChanged() {
  if (Parent()) {
    // A form placed on a control shows like any child window.
    if (Showing()) DoShow();
    else DoHide();
    TMessage message{CM_SHOWINGCHANGED, 0, 0, 0};
    TWinControl::Dispatch(message);
    return;
  }
  if (Showing()) {
    formState_.Include(fsShowing);
    // Clears fsShowing on each way out, the early return for MDI children and an exception from
    // OnShow included.
    struct Clear {
      TForm* form;
      ~Clear() { form->formState_.Exclude(fsShowing); }
    } clear{this};
    // OnShow runs while the window is still hidden, so a size, position or window state set by the
    // handler takes effect before anything is seen.
    DoShow();
    if (formStyle_ == fsMDIChild) {
      ShowWindow(Handle(), SW_SHOW);
      SetZOrder(true);
      return;
    }
    ApplyPosition();
    // Indexed by windowState_, so the order here must be that of TWindowState.
    static const int kShow[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    ShowWindow(Handle(), kShow[windowState_]);
    if (formStyle_ == fsStayOnTop)
      SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    DoHide();
    ShowWindow(Handle(), SW_HIDE);
  }
}

void TForm::DoShow() {
  if (OnShow && !ComponentState().Contains(csDestroying)) OnShow(this);
}

void TForm::DoHide() {
  if (OnHide && !ComponentState().Contains(csDestroying)) OnHide(this);
}

int TForm::ShowModal() {
  // The form has to be hidden, enabled and not modal already. A disabled form would leave the user
  // no window to work in, with the others disabled too. An MDI child is a child window and cannot
  // stand alone.
  if (Visible() || !Enabled() || formState_.Contains(fsModal) || formStyle_ == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  // A drag or an open menu may hold the mouse. It is told to stop, or the dialog would get no
  // mouse input.
  if (GetCapture()) SendMessageA(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  TApplication* app = TApplicationRef::Get();
  formState_.Include(fsModal);
  // Read before the dialog shows and the other windows are disabled, as both can change which
  // window is active.
  HWND activeWindow = GetActiveWindow();
  HandleNeeded();
  // Every other window of the thread waits for this one.
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  disabled.erase(std::remove(disabled.begin(), disabled.end(), Handle()), disabled.end());
  for (HWND w : disabled) EnableWindow(w, FALSE);

  bool alive = true;
  modalAlive_ = &alive;
  // A result left from an earlier showing would end the loop after its first message.
  modalResult_ = mrNone;
  auto restore = [&] {
    // Only windows disabled by this call are enabled again. Any of them may have been destroyed
    // meanwhile, so each is tested first.
    for (HWND w : disabled)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    if (alive) {
      modalAlive_ = nullptr;
      formState_.Exclude(fsModal);
    }
  };
  // The dialog leaves the screen first, then the window the user worked in
  // is active again: activated while the dialog still shows, it would lose
  // the activation to the dialog's hiding, and the keyboard would stay with
  // a window that is gone.
  auto giveBack = [&] {
    // The other windows must be enabled before the dialog hides. With none of them able to take
    // the activation, Windows would pass it to another program.
    restore();
    if (alive && Visible()) Hide();
    if (activeWindow && IsWindow(activeWindow) && IsWindowVisible(activeWindow)) {
      SetActiveWindow(activeWindow);
      if (GetForegroundWindow() != activeWindow) SetForegroundWindow(activeWindow);
    }
  };
  try {
    Show();
    for (;;) {
      // Any message may delete the form, so alive is tested before a member is read. When the
      // program ends, the result is mrCancel without asking CloseQuery. Otherwise CloseModal may
      // put the result back to mrNone, and the loop goes on.
      app->HandleMessage();
      if (!alive) break;
      if (app->Terminated()) modalResult_ = mrCancel;
      else if (modalResult_ != mrNone) CloseModal();
      if (modalResult_ != mrNone) break;
    }
  } catch (...) {
    // Without this, an exception would leave the thread's other windows disabled.
    giveBack();
    throw;
  }
  const bool survived = alive;
  giveBack();
  // A form deleted during the loop has no result left to read, so the caller gets mrCancel.
  return survived ? modalResult_ : mrCancel;
}

// A refusal, by CloseQuery or by OnClose choosing caNone, sets the result back to mrNone, which
// keeps the ShowModal loop running. Each other action leaves the result as it is, and giveBack
// does the hiding.
void TForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  switch (action) {
    case caNone:
      modalResult_ = mrNone;
      break;
    case caFree:
      // Only posted, so the form is still there while ShowModal finishes and reads the result.
      Release();
      break;
    default:
      break;
  }
}

void TForm::Close() {
  if (formState_.Contains(fsModal)) {
    // The loop in ShowModal sees this result and runs CloseModal, which asks CloseQuery. Asking
    // here as well would put the question twice.
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TApplication* app = TApplicationRef::Peek();
  TCloseAction action;
  // These are only the starting values; OnClose may replace them. An MDI child cannot be hidden,
  // so it is minimised, or stays as it is when it has no minimise button.
  if (app && app->MainForm() == this) action = caFree;
  else if (formStyle_ == fsMDIChild) action = borderIcons_.Contains(biMinimize) ? caMinimize : caNone;
  else action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the program, whichever action other than caNone was chosen.
  if (app && app->MainForm() == this) {
    app->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    default:
      Release();
      break;
  }
}

bool TForm::CloseQuery() {
  if (formStyle_ == fsMDIForm) {
    // Collected before any handler runs, because a handler that activates a child would change the
    // order MDIChildren goes by, and one could be skipped or asked twice. The first refusal ends
    // the round, and the frame's own handler comes last.
    std::vector<TForm*> children;
    for (int i = 0; i < MDIChildCount(); ++i) children.push_back(MDIChildren(i));
    for (TForm* child : children)
      if (!child->CloseQuery()) return false;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TForm::Release() {
  TApplication* app = TApplicationRef::Get();
  // Posted so that the form outlives the handler that asked for its release. The message carries
  // the id and not the address, so it holds no dangling pointer if the form is deleted before it
  // arrives.
  PostMessageA(app->Handle(), CM_RELEASE, 0, LPARAM(releaseId_));
}

// Activation.

void TForm::SetActive(bool Value) {
  if (active_ == Value) {
    // The form is active already, so only the focus is put back; OnActivate does not run again.
    if (Value) SetWindowFocus();
    return;
  }
  active_ = Value;
  if (Value) {
    // A form with no active control picks one for itself. A frame does not, as the focus belongs
    // to its active child.
    if (!activeControl_ && formStyle_ != fsMDIForm) activeControl_ = FindNextControl(nullptr, true, true, false);
    TForm* focused = this;
    if (formStyle_ == fsMDIForm)
      if (TForm* child = ActiveMDIChild()) focused = child;
    // For a frame the screen is told of the active child, so the child counts as the active form.
    TScreenRef::Get()->SetActive(focused, focused->activeControl_);
    SetWindowFocus();
    Activate();
  } else {
    Deactivate();
  }
}

void TForm::Activate() {
  // Not while going away: the derived form's members are gone by then.
  if (OnActivate && !ComponentState().Contains(csDestroying)) OnActivate(this);
}

void TForm::Deactivate() {
  // Not while going away: the derived form's members are gone by then.
  if (OnDeactivate && !ComponentState().Contains(csDestroying)) OnDeactivate(this);
}

void TForm::WMActivate(TMessage& Message) {
  DefaultHandler(Message);
  // MDI children learn of their activation from WM_MDIACTIVATE instead.
  if (formStyle_ == fsMDIChild) return;
  const bool activating = LOWORD(Message.WParam) != WA_INACTIVE;
  if (activating && HIWORD(Message.WParam)) return;  // minimised
  SetActive(activating);
}

void TForm::WMMDIActivate(TMessage& Message) {
  DefaultHandler(Message);
  // LParam is the window being activated, and both children concerned get the message, so
  // comparing it with the own handle tells gaining from losing.
  const bool activating = reinterpret_cast<HWND>(Message.LParam) == Handle();
  if (activating) {
    active_ = true;
    MergeMenu(true);
    TScreenRef::Get()->SetActive(this, activeControl_);
    Activate();
  } else if (active_) {
    active_ = false;
    // When another child takes over, it merges its own menu. The frame's menu is restored here
    // only when no child follows.
    if (!Message.LParam) MergeMenu(false);
    Deactivate();
  }
}

void TForm::WMSetFocusForm(TMessage& Message) {
  if (formStyle_ == fsMDIForm && !Parent()) {
    // The frame hands the focus to its active child.
    DefaultHandler(Message);
    return;
  }
  // The focus goes straight on to the active control. SetFocusedControl is called below only when
  // the form's own window keeps the focus.
  if (activeControl_ && activeControl_ != this && activeControl_->CanFocus()) {
    DefaultHandler(Message);
    ::SetFocus(activeControl_->Handle());
    return;
  }
  DefaultHandler(Message);
  SetFocusedControl(this);
}

// Messages.

void TForm::WMCommand(TMessage& Message) {
  // An LParam of 0 means the command comes from no control. The high word is then 0 for a menu and
  // 1 for an accelerator. What the menu does not know goes on to the base class.
  if (Message.LParam == 0 && HIWORD(Message.WParam) <= 1 && menu_ && menu_->DispatchCommand(LOWORD(Message.WParam)))
    return;
  TWinControl::Dispatch(Message);
}

void TForm::WMMenuSelect(TMessage& Message) {
  const UINT flags = HIWORD(Message.WParam);
  HMENU menu = reinterpret_cast<HMENU>(Message.LParam);
  std::string hint;
  // Flags of 0xFFFF with no menu mean that the menu has closed. The hint then stays empty, and
  // SetHint below clears the last one shown.
  if (menu_ && !(flags == 0xFFFF && !menu)) {
    TMenuItem* item = nullptr;
    // For a submenu the low word is its position and not a command id, so the item is looked up by
    // the submenu's handle.
    if (flags & MF_POPUP) {
      HMENU sub = GetSubMenu(menu, LOWORD(Message.WParam));
      if (sub) item = menu_->FindItem(reinterpret_cast<UINT_PTR>(sub), fkHandle);
    } else {
      item = menu_->FindItem(LOWORD(Message.WParam), fkCommand);
    }
    if (item) hint = GetLongHint(item->Hint());
  }
  TApplicationRef::Get()->SetHint(hint);
  DefaultHandler(Message);
}

void TForm::CMDialogKey(TMessage& Message) {
  // A negative state means that Alt is down. Such keys are left to the controls, as is Ctrl+Tab
  // below.
  if (GetKeyState(VK_MENU) >= 0) {
    const TShiftState shift = KeyDataToShiftState(Message.LParam);
    switch (Message.WParam) {
      case VK_TAB:
        if (!shift.Contains(ssCtrl)) {
          SelectNext(activeControl_, !shift.Contains(ssShift), true);
          Message.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_UP:
        SelectNext(activeControl_, false, false);
        Message.Result = 1;
        return;
      case VK_RIGHT:
      case VK_DOWN:
        SelectNext(activeControl_, true, false);
        Message.Result = 1;
        return;
      default:
        break;
    }
  }
  TWinControl::Dispatch(Message);  // the children: default and cancel buttons
}

void TForm::PaintWindow(HDC DC) {
  canvas_->Lock();
  // Takes the DC off the canvas and unlocks it even if OnPaint throws, so the canvas does not keep
  // a DC that is valid for this painting only.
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

void TForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACTIVATE:
      WMActivate(Message);
      return;
    case WM_MDIACTIVATE:
      WMMDIActivate(Message);
      return;
    case WM_ACTIVATEAPP:
      TApplicationRef::Get()->SetActive(Message.WParam != 0);
      DefaultHandler(Message);
      return;
    case WM_SETFOCUS:
      WMSetFocusForm(Message);
      return;
    case WM_CLOSE:
      // The message does not reach the default handler, which would destroy the window at once.
      // Close decides what becomes of the form.
      Close();
      return;
    case WM_QUERYENDSESSION:
      // A 0 here asks Windows not to end the session.
      Message.Result = CloseQuery() ? 1 : 0;
      return;
    case WM_COMMAND:
      WMCommand(Message);
      return;
    case WM_INITMENUPOPUP:
      // A nonzero high word marks the window's system menu, which is not the form's to fill.
      if (!HIWORD(Message.LParam) && menu_ && menu_->DispatchPopup(reinterpret_cast<HMENU>(Message.WParam))) return;
      DefaultHandler(Message);
      return;
    case WM_MENUSELECT:
      WMMenuSelect(Message);
      return;
    case WM_SIZE:
      // A hidden window's sizes (the one it is created with above all) say
      // nothing of the state it is to show in.
      if (!Parent() && IsWindowVisible(Handle())) {
        if (Message.WParam == SIZE_MINIMIZED) windowState_ = wsMinimized;
        else if (Message.WParam == SIZE_MAXIMIZED) windowState_ = wsMaximized;
        else if (Message.WParam == SIZE_RESTORED) windowState_ = wsNormal;
      }
      TWinControl::Dispatch(Message);
      return;
    case WM_SETTEXT:
      if (formStyle_ == fsMDIChild && !Parent() && HandleAllocated() && IsZoomed(Handle())) {
        // A maximised child's title shows in the frame's. The system's MDI
        // child puts it there with a frame change that repaints the whole
        // frame (toolbars, child and picture); the frame given its own title
        // again makes the same "frame - [child]" and repaints its caption.
        Message.Result = DefWindowProcA(Handle(), WM_SETTEXT, Message.WParam, Message.LParam);
        if (TForm* frame = MDIFrame(); frame && frame->HandleAllocated())
          SetWindowTextA(frame->Handle(), frame->GetText().c_str());
      } else {
        TWinControl::Dispatch(Message);
      }
      // The frame's window list shows each child by its caption; Wine's
      // MDI child leaves the list as it was when the caption changes.
      if (formStyle_ == fsMDIChild && !Parent() && HandleAllocated())
        SendMessageA(GetParent(Handle()), WM_MDIREFRESHMENU, 0, 0);
      return;
    case WM_DROPFILES:
      // Files dropped on a form whose class does not take them.
      DragFinish(reinterpret_cast<HDROP>(Message.WParam));
      return;
    case CM_SHOWINGCHANGED:
      ShowingChanged();
      return;
    case CM_DIALOGKEY:
      CMDialogKey(Message);
      return;
    case CM_MENUCHANGED:
      if (formStyle_ == fsMDIChild) MergeMenu(active_);
      else ShowMenu();
      return;
    case CM_ICONCHANGED:
      if (HandleAllocated()) {
        // A form without an icon of its own shows the application's.
        HICON icon = icon_->Empty() ? TApplicationRef::Get()->IconHandle() : icon_->Handle();
        SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      }
      return;
    case CM_TEXTCHANGED:
      // The window text of an MDI frame is the system's business while a
      // child is maximised; the stored caption went in by SetText.
      return;
    default:
      TWinControl::Dispatch(Message);
  }
}

void TForm::DefaultHandler(TMessage& Message) {
  // The library's own messages, from CM_BASE up to 0xBFFF, mean nothing to Windows and stop here.
  // Those from 0xC000 on are registered with the system and go through.
  if (!HandleAllocated() || (Message.Msg >= CM_BASE && Message.Msg < 0xC000)) return;
  if (formStyle_ == fsMDIForm && clientHandle_ && !Parent()) {
    // The frame places its client window itself.
    if (Message.Msg == WM_SIZE) {
      // DefFrameProc would stretch the client over the whole frame and cover the aligned toolbars.
      // The plain procedure leaves it where AlignControls put it.
      Message.Result = DefWindowProcA(Handle(), Message.Msg, Message.WParam, Message.LParam);
      return;
    }
    Message.Result = DefFrameProcA(Handle(), clientHandle_, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  TWinControl::DefaultHandler(Message);
}
