// TApplication: the hidden "TApplication" window, the message loop, the
// exception handler, hints and help.
#include <algorithm>

#include "dialogs.h"
#include "forms.h"
#include "menus.h"

namespace {

const char kAppWindowClass[] = "TApplication";
constexpr UINT_PTR kHintTimer = 1;
// Both modes start above 0, because a hintTimerMode_ of 0 means that no timer runs.
enum { kHintShow = 1, kHintHide = 2 };

// The application objects alive, the current one last.
std::vector<TApplication*>& Applications() {
  // A local static is built at the first call, so the list is ready even when an application is
  // made during static initialisation.
  static std::vector<TApplication*> list;
  return list;
}

// The hint a control shows: its own, or its nearest parent's.
std::string HintOf(TControl* Control) {
  // A button without a hint on a panel with the hint "Tools" yields "Tools". A null control skips
  // the loop and yields an empty string, which DoMouseIdle relies on.
  for (TControl* c = Control; c; c = c->Parent())
    if (!c->Hint().empty()) return c->Hint();
  return {};
}

}  // namespace

// Never creates an application, so callers must expect null. With several alive, the one made last
// counts as current.
TApplication* TApplicationRef::Peek() {
  auto& list = Applications();
  return list.empty() ? nullptr : list.back();
}

// The constructor enters the new object in the list, so the next call finds it through Peek and no
// second one is made.
TApplication* TApplicationRef::Get() {
  if (TApplication* app = Peek()) return app;
  // Made on first use and kept: freeing it among the static objects at
  // exit could reach libraries already gone.
  return new TApplication(nullptr);
}

TClass TApplication::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TApplication>(
      "TApplication", {Published("Title", &TApplication::Title, &TApplication::SetTitle),
                       Published("HelpFile", &TApplication::HelpFile, &TApplication::SetHelpFile),
                       Published("HintHidePause", &TApplication::HintHidePause, &TApplication::SetHintHidePause),
                       Published("HintPause", &TApplication::HintPause, &TApplication::SetHintPause),
                       Published("ShowHint", &TApplication::ShowHint, &TApplication::SetShowHint)});
  return &info;
}

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner), icon_(new TIcon), hintWindowClass_(THintWindow::StaticClassType()) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  // The window class outlives a single application object. A later one finds it registered and
  // skips the call, which would fail for a name already taken.
  if (!GetClassInfoA(instance, kAppWindowClass, &wc)) {
    wc.lpfnWndProc = &TApplication::AppWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kAppWindowClass;
    if (!RegisterClassA(&wc))
      throw EOutOfResources("Error creating window class: " + SysErrorMessage(GetLastError()));
  }
  // For a program at C:\Tools\Scan.exe the first title is "Scan".
  const std::string title = ChangeFileExt(ExtractFileName(ExeName()), "");
  // Hidden for good: it only owns the forms and carries the title.
  handle_ = CreateWindowExA(0, kAppWindowClass, title.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                            nullptr, instance, nullptr);
  if (!handle_) throw EOutOfResources("Error creating window: " + SysErrorMessage(GetLastError()));
  // Until this is set, AppWindowProc finds no object and hands messages to DefWindowProcA, so none
  // sent during creation reaches WndProc of a half-built application.
  SetWindowLongPtrA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // LoadIconA returns a shared icon, so icon_ is given a copy. OnChange is set only afterwards,
  // which is why the first WM_SETICON is sent by hand below.
  if (HICON icon = LoadIconA(instance, "MAINICON")) icon_->SetHandle(CopyIcon(icon));
  icon_->OnChange = [this](TObject*) {
    SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(IconHandle()));
  };
  SendMessageA(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(IconHandle()));

  // Entered only after the steps that throw, so a failed construction leaves no dead pointer in
  // the list.
  Applications().push_back(this);
  // The handler that was in place is kept and put back by the destructor, so applications can
  // nest.
  previousHandler_ = SetApplicationExceptionHandler(
      [this](TObject* Sender, std::exception_ptr E) { HandleException(Sender, E); });
  StartSynchronizeWindow();
}

// The order matters: the timer and the forms need handle_, so they go first and the window near
// the end. The icon follows the window that was showing it.
TApplication::~TApplication() {
  Destroying();
  StopHintTimer();
  // The forms go while the window that owns theirs still stands.
  DestroyComponents();
  mainForm_ = nullptr;
  hintWindow_ = nullptr;
  DrainQuit();
  SetApplicationExceptionHandler(previousHandler_);
  auto& list = Applications();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The last application takes the synchronisation window with it.
  if (list.empty()) StopSynchronizeWindow();
  // DestroyWindow still sends messages; with the pointer cleared they go to DefWindowProcA and not
  // into an object being torn down.
  SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
  delete icon_;
}

// The window text is the only store of the title. The buffer holds 1023 characters and the closing
// zero, so a longer title comes back cut.
std::string TApplication::Title() const {
  char buffer[1024] = {};
  GetWindowTextA(handle_, buffer, sizeof buffer);
  return buffer;
}

void TApplication::SetTitle(const std::string& Value) {
  if (Title() != Value) SetWindowTextA(handle_, Value.c_str());
}

void TApplication::SetIcon(TIcon* Value) { icon_->Assign(Value); }

HICON TApplication::IconHandle() const {
  if (!icon_->Empty()) return icon_->Handle();
  return LoadIconA(nullptr, IDI_APPLICATION);
}

std::string TApplication::ExeName() const { return ParamStr(0); }

// The first form to arrive becomes the main form and gets its window at once. Later forms, other
// components and anything made after termination change nothing.
void TApplication::FormCreated(TComponent* Instance) {
  auto* form = dynamic_cast<TForm*>(Instance);
  if (!form || mainForm_ || terminated_) return;
  mainForm_ = form;
  form->HandleNeeded();
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == mainForm_) mainForm_ = nullptr;
  if (AComponent == hintWindow_) hintWindow_ = nullptr;
}

// Clears each pointer the application keeps to a control, so no later timer tick or mouse message
// reaches a freed one. Losing the hint's control also stops the timer that was counting for it.
void TApplication::ControlDestroyed(TControl* Control) {
  if (Control == mouseControl_) mouseControl_ = nullptr;
  if (Control == hintControl_) {
    hintControl_ = nullptr;
    StopHintTimer();
  }
  if (Control == hintWindow_) hintWindow_ = nullptr;
  if (Control == mainForm_) mainForm_ = nullptr;
}

// The loop.

void TApplication::Run() {
  // Terminate may have been called while the forms were being made. The loop is then never
  // entered, and the WM_QUIT already posted is taken out here.
  if (terminated_ || !mainForm_) {
    DrainQuit();
    return;
  }
  if (showMainForm_) {
    // A main form that starts minimized is not shown; the application window is minimized in its
    // place.
    if (mainForm_->windowState_ == wsMinimized) Minimize();
    else mainForm_->SetVisible(true);
  }
  while (!terminated_) HandleMessage();
  DrainQuit();
}

// The flag ends Run, while the posted WM_QUIT wakes a waiting WaitMessage and reaches other
// message loops of the thread. quitPending_ notes that the message is still to be removed.
void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  quitPending_ = true;
  PostQuitMessage(0);
}

void TApplication::DrainQuit() {
  if (!quitPending_) return;
  // Our own WM_QUIT must not end a later loop of this thread.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  quitPending_ = false;
}

// Empties the queue and returns without idling or waiting. Unlike HandleMessage it catches
// nothing, so an exception from OnMessage or the key handling reaches the caller.
void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  try {
    MSG msg;
    if (!ProcessMessage(msg)) Idle(msg);
  } catch (...) {
    HandleException(this);
  }
}

// Returns false only for an empty queue. OnMessage sees a message first and may swallow it; then
// MDI accelerators, the focused control and the dialog are asked in turn, and the first to take it
// keeps it from being dispatched.
bool TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    terminated_ = true;
    // The message has just left the queue, so DrainQuit has nothing left to remove.
    quitPending_ = false;
    return true;
  }
  bool handled = false;
  if (OnMessage) OnMessage(Msg, handled);
  if (handled) return true;
  if (hintWindow_ && hintWindow_->HandleAllocated() && hintWindow_->IsHintMsg(Msg)) CancelHint();
  if (!IsMDIMsg(Msg) && !IsKeyMsg(Msg) && !IsDlgMsg(Msg)) {
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
  }
  return true;
}

bool TApplication::IsMDIMsg(MSG& Msg) {
  if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN) return false;
  if (!mainForm_ || mainForm_->formStyle_ != fsMDIForm || !mainForm_->clientHandle_) return false;
  TForm* active = TScreenRef::Get()->ActiveForm();
  if (!active || active->formStyle_ != fsMDIChild) return false;
  return TranslateMDISysAccel(mainForm_->clientHandle_, &Msg) != 0;
}

// Offers a key to the control before normal dispatch, as CN_BASE plus the message number. A result
// other than 0 means it was used up, so no WM_CHAR is made from it. A window holding the capture
// is asked in place of the target.
bool TApplication::IsKeyMsg(MSG& Msg) {
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  HWND wnd = GetCapture();
  if (!wnd) wnd = Msg.hwnd;
  if (mainForm_ && mainForm_->clientHandle_ && wnd == mainForm_->clientHandle_) wnd = mainForm_->Handle();
  // A window inside a control (the edit of a combo box) speaks for it.
  TWinControl* control = nullptr;
  for (HWND w = wnd; w && !control; w = GetParent(w)) control = FindControl(w);
  if (!control) return false;
  return control->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::IsDlgMsg(MSG& Msg) {
  // IsWindow covers a dialog destroyed since its handle was stored.
  return dialogHandle_ && IsWindow(dialogHandle_) && IsDialogMessageA(dialogHandle_, &Msg);
}

void TApplication::Idle(const MSG&) {
  // Device contexts are scarce: idle canvases give theirs back.
  TControlCanvas::FreeDeviceContexts();
  FreeMemoryContexts();
  DoMouseIdle();
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
  } catch (...) {
    HandleException(this);
  }
  // WaitMessage sleeps until something new arrives. An OnIdle handler that sets done to false is
  // called again at once while the queue stays empty.
  if (done) WaitMessage();
}

// Polls the cursor, which also notices when it has left the controls and none of them gets a mouse
// message. Under a capture the mouse control stays as it is.
void TApplication::DoMouseIdle() {
  POINT p{};
  GetCursorPos(&p);
  TControl* control = FindDragTarget(p, true);
  if (!GetCapture()) SetMouseControl(control);
  if (!control && (hintActive_ || hintControl_)) CancelHint();
  SetHint(GetLongHint(HintOf(control)));
}

void TApplication::SetMouseControl(TControl* Control) {
  if (Control == mouseControl_) return;
  TControl* old = mouseControl_;
  // Stored before the notices go out, because a CM_MOUSELEAVE handler may move the mouse control
  // on or destroy the new one. The check before CM_MOUSEENTER then skips a control that is no
  // longer current.
  mouseControl_ = Control;
  if (old) old->Perform(CM_MOUSELEAVE);
  if (Control && Control == mouseControl_) Control->Perform(CM_MOUSEENTER);
}

// Exceptions.

void TApplication::HandleException(TObject* Sender) noexcept {
  // Meant for use inside a catch block; elsewhere there is no current exception and nothing
  // happens.
  if (std::exception_ptr e = std::current_exception()) HandleException(Sender, e);
}

// Rethrows the exception to sort it by type. EAbort ends silently, and anything not derived from
// std::exception is reported as "Unknown exception". OnException, when set, replaces the message
// box.
void TApplication::HandleException(TObject* Sender, std::exception_ptr E) noexcept {
  try {
    try {
      std::rethrow_exception(E);
    } catch (const EAbort&) {
      return;
    } catch (const std::exception& e) {
      if (OnException) OnException(Sender, e);
      else ShowException(e);
    } catch (...) {
      Exception e("Unknown exception");
      if (OnException) OnException(Sender, e);
      else ShowException(e);
    }
  } catch (...) {
    // A failing handler has nowhere left to report to.
  }
}

void TApplication::ShowException(const std::exception& E) {
  std::string text = E.what();
  // "Disk full" becomes "Disk full."; an empty text stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  // Owned by the window the user works in, which has the keyboard again
  // once the box is answered.
  ShowMessageBox(ActiveOwnerWindow(), text, Title(), MB_OK | MB_ICONSTOP);
}

// Activation.

void TApplication::SetActive(bool Value) {
  if (active_ == Value) return;
  active_ = Value;
  if (Value) {
    if (OnActivate) OnActivate(this);
  } else {
    CancelHint();
    if (OnDeactivate) OnDeactivate(this);
  }
}

void TApplication::Minimize() {
  if (IsIconic(handle_)) return;
  // Windows hides the windows owned by a minimized one, so the forms vanish along with the
  // application window.
  ShowWindow(handle_, SW_MINIMIZE);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  if (!IsIconic(handle_)) return;
  ShowWindow(handle_, SW_RESTORE);
  // The window itself stays out of sight.
  ShowWindow(handle_, SW_HIDE);
  if (mainForm_ && mainForm_->Visible()) mainForm_->BringToFront();
  if (OnRestore) OnRestore(this);
}

void TApplication::BringToFront() {
  if (IsIconic(handle_)) Restore();
  // Prefers an open popup such as a modal dialog over the main form. With no popup the call
  // returns handle_ itself, hence the comparison.
  HWND popup = GetLastActivePopup(handle_);
  if (popup && popup != handle_ && IsWindowVisible(popup)) SetForegroundWindow(popup);
  else if (mainForm_ && mainForm_->HandleAllocated()) SetForegroundWindow(mainForm_->Handle());
}

// Hints.

void TApplication::SetHint(const std::string& Value) {
  // DoMouseIdle calls this at each idle pass; the comparison keeps OnHint to real changes.
  if (hint_ == Value) return;
  hint_ = Value;
  if (OnHint) OnHint(this);
}

void TApplication::SetShowHint(bool Value) {
  if (showHint_ == Value) return;
  showHint_ = Value;
  if (!Value) CancelHint();
}

void TApplication::SetHintWindowClass(TClass Value) {
  if (!Value || !Value->InheritsFrom(THintWindow::StaticClassType()))
    throw EInvalidOperation("A hint window class must descend from THintWindow");
  if (hintWindowClass_ == Value) return;
  hintWindowClass_ = Value;
  if (hintWindow_) {
    THintWindow* old = hintWindow_;
    // Only the old window is dropped here; ActivateHint makes one of the new class when a hint is
    // next due.
    hintWindow_ = nullptr;
    hintActive_ = false;
    delete old;
  }
}

// Frees the window handle but keeps the hint object for reuse. Forgetting hintControl_ lets the
// next mouse move over the same control start its pause afresh.
void TApplication::CancelHint() {
  StopHintTimer();
  if (hintWindow_) hintWindow_->ReleaseHandle();
  hintActive_ = false;
  hintControl_ = nullptr;
}

void TApplication::StartHintTimer(int Value, int Mode) {
  StopHintTimer();
  hintTimerMode_ = Mode;
  // A pause of 0 or less becomes 1 ms, as a negative one would turn into a huge unsigned value. If
  // no timer can be had, the mode returns to 0.
  if (!SetTimer(handle_, kHintTimer, UINT(std::max(Value, 1)), nullptr)) hintTimerMode_ = 0;
}

void TApplication::StopHintTimer() {
  if (!hintTimerMode_) return;
  KillTimer(handle_, kHintTimer);
  hintTimerMode_ = 0;
}

void TApplication::HintMouseMessage(TControl* Control, TMessage& Message) {
  if (!GetCapture()) SetMouseControl(Control);
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      CancelHint();
      return;
    case WM_MOUSEMOVE:
      break;
    default:
      return;
  }
  // Moves within the same control do not restart the pause, nor bring back a hint that has already
  // timed out there.
  if (!showHint_ || Control == hintControl_) return;
  // A new control under the mouse: its hint comes after the pause (a short
  // one while a hint is up already).
  const bool wasActive = hintActive_;
  if (hintWindow_) hintWindow_->ReleaseHandle();
  hintActive_ = false;
  hintControl_ = Control;
  if (Control->ShowHint() && !GetShortHint(HintOf(Control)).empty())
    StartHintTimer(wasActive ? hintShortPause_ : hintPause_, kHintShow);
  else
    StopHintTimer();
}

void TApplication::ActivateHint() {
  TControl* control = hintControl_;
  if (!control || !control->Showing()) return;
  POINT p{};
  GetCursorPos(&p);
  // The mouse may have moved on during the pause, so the hint appears only if its control is still
  // the one under the cursor.
  if (FindDragTarget(p, true) != control) return;
  const std::string text = GetShortHint(HintOf(control));
  if (text.empty()) return;
  if (!hintWindow_) {
    // Owned by the application, so DestroyComponents frees it. An object that proves not to be a
    // THintWindow is deleted and no hint is shown.
    TComponent* made = hintWindowClass_->CreateComponent(this);
    hintWindow_ = dynamic_cast<THintWindow*>(made);
    if (!hintWindow_) {
      delete made;
      return;
    }
  }
  hintWindow_->SetColor(hintColor_);
  // The text may take a third of the screen's width, 640 pixels of 1920. With the cursor at (100,
  // 200) and 32 pixels high, the rectangle then moves by 100 and 200 + 16 + 4 = 220.
  TRect r = hintWindow_->CalcHintRect(GetSystemMetrics(SM_CXSCREEN) / 3, text);
  // Below the cursor.
  OffsetRect(&r, p.x, p.y + GetSystemMetrics(SM_CYCURSOR) / 2 + 4);
  hintWindow_->ActivateHint(r, text);
  hintActive_ = true;
  StartHintTimer(hintHidePause_, kHintHide);
}

void TApplication::HintTimerExpired() {
  // Read first, since StopHintTimer resets it. The stop is needed because a Windows timer keeps
  // firing, and it must precede ActivateHint, which starts the timer again for hiding.
  const int mode = hintTimerMode_;
  StopHintTimer();
  if (mode == kHintShow) {
    ActivateHint();
  } else if (mode == kHintHide) {
    // Hidden after the pause; it comes back on the next control.
    if (hintWindow_) hintWindow_->ReleaseHandle();
    hintActive_ = false;
  }
}

// Help.

bool TApplication::HelpCommand(WORD Command, LONG_PTR Data) {
  bool callHelp = true;
  bool result = false;
  if (OnHelp) result = OnHelp(Command, Data, callHelp);
  // A handler that clears callHelp settles the matter with its own result. Otherwise that result
  // is dropped and WinHelpA decides, or false is returned without a help file.
  if (!callHelp) return result;
  if (helpFile_.empty()) return false;
  HWND owner = mainForm_ && mainForm_->HandleAllocated() ? mainForm_->Handle() : handle_;
  return WinHelpA(owner, helpFile_.c_str(), Command, ULONG_PTR(Data)) != 0;
}

bool TApplication::HelpContext(THelpContext Context) { return HelpCommand(HELP_CONTEXT, Context); }

// The window.

void TApplication::WndProc(TMessage& Message) {
  // Cases that return have dealt with the message fully; those that break still go on to
  // DefWindowProcA.
  switch (Message.Msg) {
    case WM_TIMER:
      if (Message.WParam == kHintTimer) {
        HintTimerExpired();
        return;
      }
      break;
    case CM_RELEASE: {
      // A form's deferred release: found by its number, so a form freed
      // meanwhile (and another made at its address) is left alone.
      const unsigned id = unsigned(Message.LParam);
      if (TScreen* screen = TScreenRef::Peek())
        for (TForm* form : screen->forms_)
          if (form->releaseId_ == id) {
            delete form;
            // Leaves at once, as deleting the form may change the list being walked.
            break;
          }
      return;
    }
    case WM_ACTIVATEAPP:
      SetActive(Message.WParam != 0);
      break;
    case WM_CLOSE:
      // The request goes to the main form, which can refuse it. Passed to DefWindowProcA, the
      // message would destroy the application window.
      if (mainForm_) mainForm_->Close();
      return;
    case WM_QUERYENDSESSION:
      // Without a main form nobody objects, and the session may end.
      Message.Result = !mainForm_ || mainForm_->CloseQuery();
      return;
    case WM_ENDSESSION:
      if (Message.WParam) Terminate();
      return;
    default:
      break;
  }
  Message.Result = DefWindowProcA(handle_, Message.Msg, Message.WParam, Message.LParam);
}

LRESULT CALLBACK TApplication::AppWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* app = reinterpret_cast<TApplication*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  if (!app) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  TMessage message{Msg, WParam, LParam, 0};
  try {
    app->WndProc(message);
  } catch (...) {
    // No exception may pass through the Windows code that called this procedure. After one, the
    // caller gets the Result set so far, 0 by default.
    app->HandleException(app);
  }
  return message.Result;
}
