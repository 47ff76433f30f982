// Controls: the visual component tree. TControl (bounds, alignment, parent,
// visibility, caption, colour, font, cursor, hint, popup menu, mouse events,
// component notifications), TGraphicControl (windowless, painted by its
// parent), TWinControl (a window of its own, children, focus, keys),
// TCustomControl (a window with a canvas) and THintWindow.
//
// Messages: every window of a TWinControl has one window procedure that finds
// its object through a window property (FindControl), so outside code may
// subclass the window and still reach the control by CallWindowProc. The
// object's WindowProc (WndProc by default) sees each message first; Dispatch
// hands it to the class's message handlers. A class that handles messages
// overrides Dispatch with a switch over them and hands every other message,
// and any it handles only in part, to inherited::Dispatch; at the end
// DefaultHandler calls the window's default procedure. Perform sends a
// message to the object directly.
//
// Menus (menus.h) are named here but not included: see the menu seam of
// forms.h.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "typinfo.h"

class TControl;
class TWinControl;
class TForm;
class TPopupMenu;  // menus.h

// ---------------------------------------------------------------------------
// Component messages (sent by the library to controls) and notification
// messages (WM_ messages reflected to the child control they concern).

inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ACTIVATE = CM_BASE + 0;
inline constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
inline constexpr UINT CM_GOTFOCUS = CM_BASE + 2;
inline constexpr UINT CM_LOSTFOCUS = CM_BASE + 3;
inline constexpr UINT CM_CANCELMODE = CM_BASE + 4;   // LParam: the control that cancels
inline constexpr UINT CM_DIALOGKEY = CM_BASE + 5;    // WParam: key, LParam: key data
inline constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;   // WParam: character, LParam: key data
inline constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7; // LParam: the focused control
inline constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
inline constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
inline constexpr UINT CM_HITTEST = CM_BASE + 10;     // LParam: client point; Result 0: not here
inline constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
inline constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
inline constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
inline constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
inline constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
inline constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
inline constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
inline constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
inline constexpr UINT CM_MENUCHANGED = CM_BASE + 21;
inline constexpr UINT CM_BUTTONPRESSED = CM_BASE + 24;
inline constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
inline constexpr UINT CM_ENTER = CM_BASE + 26;
inline constexpr UINT CM_EXIT = CM_BASE + 27;
inline constexpr UINT CM_ICONCHANGED = CM_BASE + 29;
inline constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
inline constexpr UINT CM_RELEASE = CM_BASE + 33;
inline constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
inline constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
inline constexpr UINT CM_SYSCOLORCHANGE = CM_BASE + 36;
inline constexpr UINT CM_WININICHANGE = CM_BASE + 37;
inline constexpr UINT CM_FONTCHANGE = CM_BASE + 38;
inline constexpr UINT CM_TIMECHANGE = CM_BASE + 39;
inline constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
// Sent to a parent: WParam the child, LParam 1 after it was inserted, 0
// before it is removed.
inline constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;
inline constexpr UINT CM_CHILDKEY = CM_BASE + 46;
inline constexpr UINT CM_HINTSHOW = CM_BASE + 48;
inline constexpr UINT CM_RECREATEWND = CM_BASE + 51;
inline constexpr UINT CM_INVALIDATE = CM_BASE + 52;
// Sent to a parent: WParam the child, LParam 1 inserted, 0 removed (after).
inline constexpr UINT CM_CONTROLCHANGE = CM_BASE + 54;

inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_CHARTOITEM = CN_BASE + WM_CHARTOITEM;
inline constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
inline constexpr UINT CN_COMPAREITEM = CN_BASE + WM_COMPAREITEM;
inline constexpr UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
inline constexpr UINT CN_CTLCOLORDLG = CN_BASE + WM_CTLCOLORDLG;
inline constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
inline constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
inline constexpr UINT CN_CTLCOLORMSGBOX = CN_BASE + WM_CTLCOLORMSGBOX;
inline constexpr UINT CN_CTLCOLORSCROLLBAR = CN_BASE + WM_CTLCOLORSCROLLBAR;
inline constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
inline constexpr UINT CN_DELETEITEM = CN_BASE + WM_DELETEITEM;
inline constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
inline constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
inline constexpr UINT CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
inline constexpr UINT CN_PARENTNOTIFY = CN_BASE + WM_PARENTNOTIFY;
inline constexpr UINT CN_VKEYTOITEM = CN_BASE + WM_VKEYTOITEM;
inline constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
inline constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
inline constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
inline constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
inline constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
inline constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
inline constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;

// The mouse position of a mouse message (signed client coordinates).
inline TPoint MessagePoint(LPARAM LParam) {
  return TPoint{short(LOWORD(LParam)), short(HIWORD(LParam))};
}
inline LPARAM PointToLParam(TPoint P) { return MAKELPARAM(short(P.x), short(P.y)); }

// ---------------------------------------------------------------------------
// Types.

ORVO_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient)

enum TControlStyleItem {
  csAcceptsControls,  // may be the parent of other controls
  csCaptureMouse,     // takes the mouse capture while a button is pressed on it
  csClickEvents,      // a press and release on it is a click
  csFramed,
  csSetCaption,       // the caption follows the name while they are equal
  csOpaque,           // fills its whole rectangle: the parent does not erase behind it
  csDoubleClicks,     // gets double clicks (others get a second press)
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,     // may be painted into another device (PaintTo)
  csNoStdEvents,      // no mouse and key events
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem {
  csLButtonDown,
  csClicked,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csDestroyingHandle,
};
using TControlState = TSet<TControlStateItem>;

ORVO_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
using TShiftState = TSet<TShiftStateItem>;
ORVO_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle)

using TCaption = std::string;
using THelpContext = int;

using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TEvent<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, char& Key)>;

// Shift states of mouse messages (MK_ flags, Alt from the keyboard) and of key
// messages (the keyboard state, Alt from bit 29 of the key data).
TShiftState KeysToShiftState(WORD Keys);
TShiftState KeyDataToShiftState(LPARAM KeyData);
TShiftState KeyboardStateToShiftState();

// The parts of a hint "Short|Long" (a hint without "|" is both).
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

// The creation parameters of a window.
struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSA WindowClass{};
  std::string WinClassName;
};

// ---------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
  ORVO_CLASS(TControl, TComponent)
  explicit TControl(TComponent* AOwner);
  // Leaves its parent.
  ~TControl() override;

  // The windowed control this one stands on. SetParent raises
  // EInvalidOperation "A control cannot have itself as its parent" for the
  // control itself or one of its own children.
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* AParent);

  // Bounds in the parent's client coordinates (a top-level window's in screen
  // coordinates). Every change goes through SetBounds.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int Value) { SetBounds(Value, top_, width_, height_); }
  void SetTop(int Value) { SetBounds(left_, Value, width_, height_); }
  void SetWidth(int Value) { SetBounds(left_, top_, Value, height_); }
  void SetHeight(int Value) { SetBounds(left_, top_, width_, Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top); }

  // The client area: (0, 0, Width, Height) for a graphic control; a window's
  // own client rectangle.
  virtual TRect ClientRect();
  int ClientWidth() { return RectWidth(ClientRect()); }
  int ClientHeight() { return RectHeight(ClientRect()); }
  void SetClientWidth(int Value) { SetClientSize(Value, ClientHeight()); }
  void SetClientHeight(int Value) { SetClientSize(ClientWidth(), Value); }
  virtual void SetClientSize(int AWidth, int AHeight);
  // The screen position of the client origin; EInvalidOperation "Control
  // '%s' has no parent window" for a graphic control without parent.
  virtual TPoint ClientOrigin();
  TPoint ClientToScreen(TPoint P);
  TPoint ScreenToClient(TPoint P);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign Value);

  bool Visible() const { return visible_; }
  void SetVisible(bool Value);
  // Visible, and so are the parents up to a showing window.
  virtual bool Showing() const;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool Value);
  // Caption and Text are one property.
  std::string Caption() const { return GetText(); }
  void SetCaption(const std::string& Value) { SetText(Value); }
  std::string Text() const { return GetText(); }
  void SetText(const std::string& Value);

  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool Value);
  // Owned; SetFont copies the values.
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool Value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor Value);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& Value) { hint_ = Value; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool Value);
  // Opened on a right click (the control becomes its popup component).
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* Value);
  THelpContext HelpContext() const { return helpContext_; }
  void SetHelpContext(THelpContext Value) { helpContext_ = Value; }

  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle Value) { controlStyle_ = Value; }
  TControlState ControlState() const { return controlState_; }
  void SetControlState(TControlState Value) { controlState_ = Value; }

  // Painting.
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }

  // Sends a message to the control's WindowProc directly; returns Result.
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  // The first stop of every message (WndProc unless replaced).
  TWndMethod WindowProc;
  virtual void WndProc(TMessage& Message);
  // Hands a message to the class's handler for it; DefaultHandler when none.
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  // The mouse capture: a windowless control holds it through its parent.
  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  // Events (the form's handlers, named after component and event).
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnResize;

  void SetName(const std::string& NewName) override;
  void Loaded() override;

 protected:
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Resize();
  // The window's text while it has a window, else the stored one.
  virtual std::string GetText() const;
  virtual void SetZOrder(bool TopMost);
  virtual void VisibleChanging() {}
  // Asks the parent to align its children after a change of this one.
  virtual void RequestAlign();
  // Sets the bounds fields (the window follows separately).
  void UpdateBoundsRect(const TRect& R);
  // Invalidates the control's rectangle on its parent.
  void InvalidateControl(bool IsVisible, bool IsOpaque);
  // Sends CM_CANCELMODE to the active control of every form up the chain.
  void SendCancelMode(TControl* Sender);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The stored text, whatever the window says.
  const std::string& StoredText() const { return text_; }
  void SetStoredText(const std::string& Value) { text_ = Value; }
  // The popup menu of the control or of the nearest parent that has one
  // (the one a right click opens).
  virtual TPopupMenu* GetPopupMenu() const { return popupMenu_; }

 private:
  friend class TWinControl;
  friend class TForm;
  friend class TApplication;
  friend TControl* GetCaptureControl();
  friend void SetCaptureControl(TControl* Control);
  void FontChanged(TObject* Sender);
  // Every library reference to the control goes (it is being destroyed).
  void ControlGone();
  void DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift);
  void DoMouseUp(TMessage& Message, TMouseButton Button);
  void WMContextMenu(TMessage& Message);
  void WMCancelMode(TMessage& Message);

  // The windowless control the capture of its parent's window stands for.
  static TControl* captureControl_;

  TWinControl* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  TAlign align_ = alNone;
  bool visible_ = true;
  bool enabled_ = true;
  std::string text_;
  TColor color_ = clWindow;
  bool parentColor_ = false;
  TFont* font_;
  bool parentFont_ = true;
  bool updatingFont_ = false;  // a parent's font is being copied in
  TCursor cursor_ = crDefault;
  std::string hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TPopupMenu* popupMenu_ = nullptr;
  THelpContext helpContext_ = 0;
  TControlStyle controlStyle_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState controlState_;
};

// ---------------------------------------------------------------------------
// TWinControl

class TWinControl : public TControl {
  ORVO_CLASS(TWinControl, TControl)
  explicit TWinControl(TComponent* AOwner);
  // Frees the child controls, then the window.
  ~TWinControl() override;

  // The window, created on demand (with the parent's first). Raises
  // EInvalidOperation "Control '%s' has no parent window" for a child
  // control without parent, EOutOfResources when the system makes none.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  // Destroys the window (and the children's); the control keeps its state
  // and children and makes a new window when needed.
  void DestroyHandle();
  // A new window now when one exists (after a change of creation parameters).
  void RecreateWnd();
  // A window that is not a control's, to parent a control without parent.
  HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(HWND Value);

  // Child controls, graphic ones first (each group in z-order, bottom first).
  int ControlCount() const { return int(controls_.size() + winControls_.size()); }
  TControl* Controls(int Index) const;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  // The control is this one or stands inside it.
  bool ContainsControl(const TControl* Control) const;
  // The topmost visible child at a client point (enabled ones unless
  // AllowDisabled; windowed children only with AllowWinControls).
  TControl* ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls = false);
  // Sends the message to each child in turn until one sets a Result.
  void Broadcast(TMessage& Message);
  // Sends the message to every child.
  void NotifyControls(UINT Msg);

  // Alignment of the children (deferred while disabled or loading).
  void DisableAlign();
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const { return alignLevel_ != 0; }

  bool Showing() const override { return showing_; }
  // Focus.
  virtual bool CanFocus();
  bool Focused();
  virtual void SetFocus();
  int TabOrder() const;
  void SetTabOrder(int Value);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool Value);
  // The focusable children in tab order (recursively).
  void GetTabOrderList(std::vector<TWinControl*>& List);
  // The next (or previous) child after CurControl in tab order that can
  // take the focus (with a tab stop when CheckTabStop; only direct children
  // when CheckParent).
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

  // The brush the window's background is erased with (Color).
  TBrush* Brush() const { return brush_; }

  TRect ClientRect() override;
  TPoint ClientOrigin() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetClientSize(int AWidth, int AHeight) override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;

  void DefaultHandler(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  void Loaded() override;

 protected:
  // Windows.
  virtual void CreateParams(TCreateParams& Params);
  // Makes the window class a subclass of a registered one ("BUTTON"): its
  // procedure becomes the default one, DefWndProc.
  void CreateSubClass(TCreateParams& Params, const char* ControlClassName);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  void CreateHandle();
  // The default window procedure (DefWindowProc, or a standard control's).
  WNDPROC DefWndProc() const { return defWndProc_; }
  void SetDefWndProc(WNDPROC Value) { defWndProc_ = Value; }
  // Reads the bounds back from the window.
  void UpdateBounds();
  // Shows or creates windows down the tree when the top is showing.
  void UpdateControlState();
  // Whether a control without parent shows (forms: when visible).
  virtual bool ShowsWithoutParent() const { return parentWindow_ != nullptr; }
  // The window that stands just above this one among its siblings (its
  // window goes below it), or null for the top.
  HWND PrecedingWindow(TWinControl* Control) const;

  // Alignment: lays the children out in Rect (the client rectangle), top,
  // bottom, left, right and client aligned ones in that order; controls of
  // one alignment in the order of their position.
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  virtual void AdjustClientRect(TRect& Rect) { (void)Rect; }
  void AlignControl(TControl* AControl);

  // Painting: BeginPaint, PaintWindow, the graphic children, EndPaint (also
  // when painting raises).
  void PaintHandler(TMessage& Message);
  virtual void PaintWindow(HDC DC);
  void PaintControls(HDC DC, TControl* First);
  // Paints through PaintHandler even without graphic children.
  virtual bool CustomPaint() const { return false; }

  // Keys.
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  // True when the key was handled (the form's preview, or zeroed).
  bool DoKeyDown(TMessage& Message);
  bool DoKeyPress(TMessage& Message);
  bool DoKeyUp(TMessage& Message);
  // The key is the shortcut of a popup menu up the chain or of the form.
  bool IsMenuKey(TMessage& Message);
  virtual void DoEnter();
  virtual void DoExit();

  std::string GetText() const override;
  void SetZOrder(bool TopMost) override;
  void RequestAlign() override;
  virtual void SelectFirst();
  // The focus leaves the control (it is hidden, disabled or removed).
  void RemoveFocus(bool Removing);

 private:
  friend class TControl;
  friend class TForm;
  friend class TApplication;
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK InitWindowProc(HWND, UINT, WPARAM, LPARAM);
  void MainWndProc(TMessage& Message);
  void RegisterWindowClass(TCreateParams& Params);
  void AttachHandle(HWND Wnd);
  void DetachHandle();
  void UpdateShowing();
  void Insert(TControl* AControl);
  void Remove(TControl* AControl);
  bool IsControlMouseMsg(TMessage& Message);
  bool ReflectMessage(TMessage& Message);
  TWinControl* FindChildById(UINT Id) const;
  void WMPaint(TMessage& Message);
  void WMWindowPosChanged(TMessage& Message);
  void WMSize(TMessage& Message);
  void WMSetCursor(TMessage& Message);
  void WMKeyMessage(TMessage& Message);
  void CNKeyDown(TMessage& Message);
  void CNChar(TMessage& Message);
  void CNSysChar(TMessage& Message);
  void CNCtlColor(TMessage& Message);

  HWND handle_ = nullptr;
  HWND parentWindow_ = nullptr;
  WNDPROC defWndProc_ = DefWindowProcA;
  UINT controlId_ = 0;                     // the child window's id
  std::vector<TControl*> controls_;        // graphic children
  std::vector<TWinControl*> winControls_;  // windowed children
  std::vector<TWinControl*> tabList_;      // windowed children in tab order
  TBrush* brush_;
  int alignLevel_ = 0;
  bool showing_ = false;
  bool tabStop_ = false;
  bool acceptFiles_ = false;  // kept across a recreation of the window
};

// Holds a control's alignment of its children for a scope (none held for a
// null control): while a child is replaced and placed, its parent then
// lays it out once, at the end, instead of at every step between.
class TAlignHeld {
 public:
  explicit TAlignHeld(TWinControl* Control) : control_(Control) {
    if (control_) control_->DisableAlign();
  }
  ~TAlignHeld() {
    if (control_) control_->EnableAlign();
  }
  TAlignHeld(const TAlignHeld&) = delete;
  TAlignHeld& operator=(const TAlignHeld&) = delete;

 private:
  TWinControl* control_;
};

// ---------------------------------------------------------------------------
// TGraphicControl: no window; its parent paints it (origin moved, clipped to
// its bounds) and routes the mouse to it.

// A canvas on the device context of a control: a graphic control's parent's
// (offset and clipped) or a windowed control's own. Outside painting it
// fetches a device context itself, given back by FreeHandle (the message
// loop gives every such context back when it goes idle).
class TControlCanvas : public TCanvas {
  ORVO_CLASS(TControlCanvas, TCanvas)
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  void SetControl(TControl* Value);
  // Gives back a device context the canvas fetched itself.
  void FreeHandle();
  // Gives back every fetched device context of every control canvas.
  static void FreeDeviceContexts();

 protected:
  void CreateHandle() override;

 private:
  TControl* control_ = nullptr;
  HDC dc_ = nullptr;  // fetched by CreateHandle
  HWND window_ = nullptr;
};

class TGraphicControl : public TControl {
  ORVO_CLASS(TGraphicControl, TControl)
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_; }

 protected:
  virtual void Paint() {}
  void Dispatch(TMessage& Message) override;

 private:
  TControlCanvas* canvas_;
};

// ---------------------------------------------------------------------------
// TCustomControl: a window that paints itself through its canvas.

class TCustomControl : public TWinControl {
  ORVO_CLASS(TCustomControl, TWinControl)
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return canvas_; }

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC DC) override;
  bool CustomPaint() const override { return true; }

 private:
  TControlCanvas* canvas_;
};

// ---------------------------------------------------------------------------
// THintWindow: the small window that shows a control's hint.

class THintWindow : public TCustomControl {
  ORVO_CLASS(THintWindow, TCustomControl)
  explicit THintWindow(TComponent* AOwner);

  // Shows Hint in Rect (screen coordinates), topmost and without taking
  // the activation.
  virtual void ActivateHint(TRect Rect, const std::string& Hint);
  // The rectangle the text needs (at (0, 0)), at most MaxWidth wide.
  virtual TRect CalcHintRect(int MaxWidth, const std::string& Hint);
  // Hides the window by destroying it.
  void ReleaseHandle();
  // A message that ends the hint (a click, a key, an activation).
  virtual bool IsHintMsg(const MSG& Msg);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
};

// ---------------------------------------------------------------------------
// Finding controls.

// The control whose window this is (this process's only); null otherwise.
TWinControl* FindControl(HWND Handle);
// The control of the window at a screen point or of its nearest parent.
TWinControl* FindVCLWindow(TPoint Pos);
// The control at a screen point: the window's, or its child under the point
// (disabled ones too with AllowDisabled).
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled);
// The control holding the mouse capture (through its parent's window for a
// windowless one).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
// The form a control stands on (the top of its parent chain, when a form).
TForm* GetParentForm(TControl* Control);
