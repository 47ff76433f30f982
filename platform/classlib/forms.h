// Forms, the application object and the screen.
//
// TForm: a top-level window (or an MDI frame or child) with border, position,
// window state, form style, MDI management, modal show, close protocol and
// key preview. TApplication: the hidden "TApplication" window, the message
// loop, the exception handler, hints and help. TScreen: the screen's size
// and work area, cursors, forms and the active form.
//
// The menu seam. Forms and controls name the menu classes of menus.h
// (TMainMenu, TMenuItem, TPopupMenu) but their headers do not include it,
// and menus.h includes neither controls.h nor forms.h. The implementation
// files include menus.h and use of it only:
//   TMenu:      Handle(), SetWindowHandle(HWND), DispatchCommand(WORD),
//               DispatchPopup(HMENU), IsShortCut(WPARAM Key, LPARAM KeyData),
//               FindItem(value, fkCommand / fkHandle), TComponent base;
//   TMainMenu:  Merge(TMainMenu*), Unmerge(TMainMenu*);
//   TMenuItem:  Handle(), Hint();
//   TPopupMenu: AutoPopup(), SetPopupComponent(TComponent*), virtual Popup(X, Y).
// A form shows its Menu on its window (SetMenu) and records the window with
// SetWindowHandle; an MDI frame hands the bar and its WindowMenu's submenu to
// the MDI client (WM_MDISETMENU). When the active MDI child changes, the
// frame's menu merges the child's Menu (or unmerges it). A menu whose bar
// changes redraws it itself (its handle stays); CM_MENUCHANGED sent to a
// form makes it show its menu afresh.
#pragma once
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "controls.h"

class TMainMenu;  // menus.h
class TMenuItem;  // menus.h
class TApplication;
class TScreen;

// ---------------------------------------------------------------------------
// Form types.

ORVO_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
ORVO_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
using TBorderIcons = TSet<TBorderIcon>;
ORVO_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
          poMainFormCenter, poOwnerFormCenter)
ORVO_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)
ORVO_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)
ORVO_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)
ORVO_ENUM(TTileMode, tbHorizontal, tbVertical)

enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = IDOK;
inline constexpr TModalResult mrCancel = IDCANCEL;
inline constexpr TModalResult mrAbort = IDABORT;
inline constexpr TModalResult mrRetry = IDRETRY;
inline constexpr TModalResult mrIgnore = IDIGNORE;
inline constexpr TModalResult mrYes = IDYES;
inline constexpr TModalResult mrNo = IDNO;
inline constexpr TModalResult mrAll = mrNo + 1;

using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;

// ---------------------------------------------------------------------------
// TForm

// A form built in code makes its components in its constructor between a
// TReader and its Finish(), then calls DoCreate() (OnCreate, then the form
// shows when it was made visible meanwhile):
//
//   TFrameForm::TFrameForm(TComponent* AOwner) : TForm(AOwner) {
//     TReader Reader(this);
//     StatusBar1 = new TStatusBar(this); ...
//     OnCreate = TNotifyEvent(this, &TFrameForm::FormCreate);
//     Reader.Finish();
//     DoCreate();
//   }
//
// The bare constructor makes an empty, hidden form. OnDestroy runs in
// ~TForm, after the derived class's own members are gone: a form whose
// OnDestroy handler needs them calls DoDestroy() at the start of its
// destructor. An exception in OnCreate or OnDestroy goes to the
// application's exception handler; the form stands.
class TForm : public TWinControl {
  ORVO_CLASS(TForm, TWinControl)
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons Value);
  // Where the form goes when it is shown (the centred ones each time).
  TPosition Position() const { return position_; }
  void SetPosition(TPosition Value) { position_ = Value; }
  TWindowState WindowState();
  void SetWindowState(TWindowState Value);
  // An MDI child is always visible (EInvalidOperation "Cannot hide an MDI
  // Child Form"); it needs an MDI frame (EInvalidOperation "Cannot create
  // form. No MDI forms are currently active").
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle Value);
  TFormState FormState() const { return formState_; }
  // Owned; SetIcon copies it. An empty icon shows the application's.
  TIcon* Icon() const { return icon_; }
  void SetIcon(TIcon* Value);
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool Value) { keyPreview_ = Value; }
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int Value) { pixelsPerInch_ = Value; }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool Value) { scaled_ = Value; }
  // The window is the active one (an MDI child: the active child).
  bool Active() const { return active_; }
  TCanvas* Canvas() const { return canvas_; }

  // The menu bar (not owned; see the menu seam above).
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* Value);
  // An MDI frame's window menu, whose submenu lists the children.
  TMenuItem* WindowMenu() const { return windowMenu_; }
  void SetWindowMenu(TMenuItem* Value);

  // MDI frames.
  HWND ClientHandle() const { return clientHandle_; }
  // The children of this frame, those without a window yet included.
  int MDIChildCount();
  // The children in z-order, the active one first.
  TForm* MDIChildren(int Index);
  TForm* ActiveMDIChild();
  TTileMode TileMode() const { return tileMode_; }
  void SetTileMode(TTileMode Value) { tileMode_ = Value; }
  void Tile();
  void Cascade();
  void ArrangeIcons();
  void Next();
  void Previous();

  // Focus within the form. SetActiveControl raises EInvalidOperation
  // "Cannot focus a disabled or invisible window" for a control that cannot
  // take the focus or stands on another form.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* Control);
  // Records the focused control: CM_EXIT up from the old one, CM_ENTER down
  // to the new one, then CM_FOCUSCHANGED to every control. False when a
  // handler moved the focus on meanwhile.
  bool SetFocusedControl(TWinControl* Control);
  void FocusControl(TWinControl* Control);
  // The control (or one of its children) can no longer have the focus.
  void DefocusControl(TWinControl* Control, bool Removing);
  // The key message is a shortcut of the menu (an MDI child's: or of its
  // frame's); the item is clicked.
  bool IsShortCut(TMessage& Message);
  // CM_CANCELMODE to the active control (and the active MDI child's).
  void SendCancelMode(TControl* Sender);

  // Showing and closing.
  void Show();
  // Shows the form and runs the message loop until ModalResult is set;
  // other windows of the thread are disabled meanwhile. Returns the result
  // (mrCancel when the application ends or the form is freed meanwhile).
  // EInvalidOperation "Cannot make a visible window modal" for a visible,
  // disabled, modal or MDI child form.
  virtual int ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult Value) { modalResult_ = Value; }
  // CloseQuery, then OnClose with the default action (the main form: end the
  // application; an MDI child: minimise when it has a minimise box, else
  // nothing; others: hide), then that action. A modal form just gets
  // ModalResult mrCancel.
  void Close();
  // An MDI frame asks each child first; then OnCloseQuery.
  virtual bool CloseQuery();
  // Frees the form once the messages already queued are handled.
  void Release();
  void BringToFront();
  void SetFocus() override;
  bool CanFocus() override;
  TRect ClientRect() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnPaint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  void Dispatch(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

  // OnCreate and OnDestroy (each at most once).
  virtual void DoCreate();
  virtual void DoDestroy();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  void DestroyWindowHandle() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void PaintWindow(HDC DC) override;
  bool CustomPaint() const override { return true; }
  bool ShowsWithoutParent() const override { return true; }
  void VisibleChanging() override;
  std::string GetText() const override;
  virtual void Paint();
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  void SetZOrder(bool TopMost) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TApplication;
  friend class TScreen;
  void MergeMenu(bool MergeState);
  void ShowMenu();
  void SetActive(bool Value);
  void SetWindowFocus();
  void CloseModal();
  void ApplyPosition();
  void WindowStyles(DWORD& Style, DWORD& ExStyle) const;
  TForm* MDIFrame() const;
  void IconChanged(TObject* Sender);
  void CreateClientWindow();
  void ShowingChanged();
  void WMActivate(TMessage& Message);
  void WMMDIActivate(TMessage& Message);
  void WMCommand(TMessage& Message);
  void WMMenuSelect(TMessage& Message);
  void WMSetFocusForm(TMessage& Message);
  void CMDialogKey(TMessage& Message);

  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  TFormStyle formStyle_ = fsNormal;
  TFormState formState_;
  TIcon* icon_;
  TControlCanvas* canvas_;
  bool keyPreview_ = false;
  int pixelsPerInch_ = 96;
  bool scaled_ = true;
  bool active_ = false;
  bool created_ = false;    // DoCreate ran
  bool destroyed_ = false;  // DoDestroy ran
  TMainMenu* menu_ = nullptr;
  TMenuItem* windowMenu_ = nullptr;
  HWND clientHandle_ = nullptr;
  TTileMode tileMode_ = tbHorizontal;
  TWinControl* activeControl_ = nullptr;
  TWinControl* focusedControl_ = nullptr;
  int focusSerial_ = 0;  // counts focus changes, to notice nested ones
  TModalResult modalResult_ = mrNone;
  bool* modalAlive_ = nullptr;  // cleared when a modal form is freed mid-loop
  unsigned releaseId_;          // names the form in its deferred release
};

// ---------------------------------------------------------------------------
// TApplication

using TMessageEvent = TEvent<void(MSG& Msg, bool& Handled)>;
using TIdleEvent = TEvent<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = TEvent<void(TObject* Sender, const std::exception& E)>;
using THelpEvent = TEvent<bool(WORD Command, LONG_PTR Data, bool& CallHelp)>;

class TApplication : public TComponent {
  ORVO_CLASS(TApplication, TComponent)
  // The new object becomes the one Application refers to, until it is
  // destroyed (which frees the forms it owns). It takes over the library's
  // exception handler and the thread-synchronisation window.
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // The hidden window of class "TApplication" whose text is Title; top-level
  // forms are owned by it.
  HWND Handle() const { return handle_; }
  // The program file's name without extension until set.
  std::string Title() const;
  void SetTitle(const std::string& Value);
  // Owned; SetIcon copies it. The program's "MAINICON" when it has one.
  TIcon* Icon() const { return icon_; }
  void SetIcon(TIcon* Value);
  // The icon forms without their own show (the system's when none is set).
  HICON IconHandle() const;
  std::string ExeName() const;

  // Creates a form (or other component) owned by the application; the first
  // form becomes the main form. Nothing once the application is terminated;
  // a form that ends the application while it is being made and then raises
  // is dropped (Reference null).
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = nullptr;
    if (terminated_) return;
    try {
      Reference = new T(this);
    } catch (...) {
      Reference = nullptr;
      if (!terminated_) throw;
      return;
    }
    FormCreated(Reference);
  }
  TForm* MainForm() const { return mainForm_; }
  // Run shows the main form first (unless this is cleared).
  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool Value) { showMainForm_ = Value; }

  // The loop: HandleMessage until Terminated (nothing without a main form or
  // once terminated). An exception in a handler goes to HandleException and
  // the loop goes on.
  void Run();
  // Ends Run at its next turn: Terminated is set at once and WM_QUIT posted.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles every queued message (no idle processing, no wait).
  void ProcessMessages();
  // One message, or idle processing and a wait when there is none.
  // Exceptions go to HandleException.
  void HandleMessage();
  // Handles one message when there is one; false when the queue was empty.
  // WM_QUIT sets Terminated. OnMessage sees each message first.
  bool ProcessMessage(MSG& Msg);

  // The exception being handled (inside a catch block) goes to OnException,
  // or to ShowException; EAbort is silent. Never throws.
  void HandleException(TObject* Sender) noexcept;
  void HandleException(TObject* Sender, std::exception_ptr E) noexcept;
  // A message box with the exception's text and the title.
  void ShowException(const std::exception& E);

  // The application has the activation.
  bool Active() const { return active_; }
  void Minimize();
  void Restore();
  void BringToFront();

  // Hints: Hint is the long hint of the control under the mouse (OnHint on
  // every change); the hint window shows a control's short hint after
  // HintPause and hides it after HintHidePause.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& Value);
  void CancelHint();
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool Value);
  int HintPause() const { return hintPause_; }
  void SetHintPause(int Value) { hintPause_ = Value; }
  int HintShortPause() const { return hintShortPause_; }
  void SetHintShortPause(int Value) { hintShortPause_ = Value; }
  int HintHidePause() const { return hintHidePause_; }
  void SetHintHidePause(int Value) { hintHidePause_ = Value; }
  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor Value) { hintColor_ = Value; }
  // The class of the hint window (THintWindow or a descendant; anything
  // else raises EInvalidOperation).
  TClass HintWindowClass() const { return hintWindowClass_; }
  void SetHintWindowClass(TClass Value);
  THintWindow* HintWindow() const { return hintWindow_; }
  // Called by every control for its mouse messages (hint timing, mouse
  // enter and leave).
  void HintMouseMessage(TControl* Control, TMessage& Message);
  // The control the mouse is over (CM_MOUSEENTER and CM_MOUSELEAVE follow it).
  TControl* MouseControl() const { return mouseControl_; }

  // Help: OnHelp first (it may say not to call the help system), then
  // WinHelp on HelpFile. False without a help file.
  const std::string& HelpFile() const { return helpFile_; }
  void SetHelpFile(const std::string& Value) { helpFile_ = Value; }
  bool HelpCommand(WORD Command, LONG_PTR Data);
  bool HelpContext(THelpContext Context);

  // A modeless dialog window whose keys go through IsDialogMessage.
  HWND DialogHandle() const { return dialogHandle_; }
  void SetDialogHandle(HWND Value) { dialogHandle_ = Value; }

  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TNotifyEvent OnHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  THelpEvent OnHelp;

  // For the library: a control is going away (hint and mouse bookkeeping).
  void ControlDestroyed(TControl* Control);
  // For the library: the activation of the program changed.
  void SetActive(bool Value);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TForm;
  void FormCreated(TComponent* Instance);
  void Idle(const MSG& Msg);
  void DoMouseIdle();
  void SetMouseControl(TControl* Control);
  bool IsMDIMsg(MSG& Msg);
  bool IsKeyMsg(MSG& Msg);
  bool IsDlgMsg(MSG& Msg);
  void DrainQuit();
  void WndProc(TMessage& Message);
  void StartHintTimer(int Value, int Mode);
  void StopHintTimer();
  void HintTimerExpired();
  void ActivateHint();
  static LRESULT CALLBACK AppWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

  TExceptionHandler previousHandler_;
  HWND handle_ = nullptr;
  TIcon* icon_;
  TForm* mainForm_ = nullptr;
  bool showMainForm_ = true;
  bool terminated_ = false;
  bool quitPending_ = false;  // our WM_QUIT is still in the queue
  bool active_ = false;
  HWND dialogHandle_ = nullptr;
  std::string helpFile_;
  // Hints.
  std::string hint_;
  bool showHint_ = true;
  int hintPause_ = 500;
  int hintShortPause_ = 50;
  int hintHidePause_ = 2500;
  TColor hintColor_ = clInfoBk;
  TClass hintWindowClass_;
  THintWindow* hintWindow_ = nullptr;
  TControl* hintControl_ = nullptr;
  TControl* mouseControl_ = nullptr;
  bool hintActive_ = false;
  int hintTimerMode_ = 0;
};

// The current application object: the one made last that is still alive.
// A program makes its own in its main function (its forms go with it when
// main ends, before the static objects of the libraries do); code that finds
// none gets one made on first use, which is never freed.
class TApplicationRef {
 public:
  TApplication* operator->() const { return Get(); }
  operator TApplication*() const { return Get(); }
  static TApplication* Get();
  // The current one, or null: makes none.
  static TApplication* Peek();
};
inline constexpr TApplicationRef Application{};

// ---------------------------------------------------------------------------
// TScreen

class TScreen : public TComponent {
  ORVO_CLASS(TScreen, TComponent)
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
  int PixelsPerInch() const { return pixelsPerInch_; }
  // The desktop minus the task bar.
  TRect WorkAreaRect() const;
  int WorkAreaLeft() const { return WorkAreaRect().left; }
  int WorkAreaTop() const { return WorkAreaRect().top; }
  int WorkAreaWidth() const { return RectWidth(WorkAreaRect()); }
  int WorkAreaHeight() const { return RectHeight(WorkAreaRect()); }

  // The cursor of the whole program (crDefault: each control's own); set
  // at once.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor Value);
  // The cursor list: the system's cursors, and any registered by number
  // (not owned); an unknown number gives the arrow.
  HCURSOR Cursors(int Index) const;
  void SetCursors(int Index, HCURSOR Handle);

  // The names of the screen's font families, sorted; read on first use.
  TStrings* Fonts();

  // Every form, the most recently active first.
  int FormCount() const { return int(forms_.size()); }
  TForm* Forms(int Index) const;
  // The form that has the focus (an MDI child rather than its frame), and
  // its focused control.
  TForm* ActiveForm() const { return activeForm_; }
  TWinControl* ActiveControl() const { return activeControl_; }

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

  // For the library: a control is going away.
  void ControlDestroyed(TControl* Control);

 private:
  friend class TForm;
  friend class TApplication;
  void AddForm(TForm* Form);
  void RemoveForm(TForm* Form);
  void SetActive(TForm* Form, TWinControl* Control);

  int pixelsPerInch_;
  TCursor cursor_ = crDefault;
  std::vector<std::pair<int, HCURSOR>> cursors_;
  TStringList* fonts_ = nullptr;
  std::vector<TForm*> forms_;
  TForm* activeForm_ = nullptr;
  TWinControl* activeControl_ = nullptr;
};

// The screen object, made on first use (and kept to the end).
class TScreenRef {
 public:
  TScreen* operator->() const { return Get(); }
  operator TScreen*() const { return Get(); }
  static TScreen* Get();
  // The screen object, or null when none was made yet.
  static TScreen* Peek();
};
inline constexpr TScreenRef Screen{};
