/*
 * Gives each form test a fresh application object and the means to drive a real message queue:
 * pumping with a timeout, mouse and key input, and a form that is already shown. SetUp makes any
 * exception that reaches the application fail the test, and TearDown detaches the handlers,
 * destroys the application and empties the queue, in that order. The two probe controls record
 * what reaches them before passing it on to their base class, so tests can compare logs and
 * message lists afterwards.
 */
#include "fixtures.h"

#include "sendinput.h"
#include "typinfo.h"

namespace formstest {

void AppTest::SetUp() {
  app_ = std::make_unique<TApplication>(nullptr);
  // No stray message box may block a test: failures show up as test errors.
  app_->OnException = [](TObject*, const std::exception& E) {
    ADD_FAILURE() << "unexpected exception reached the application: " << E.what();
  };
}

void AppTest::TearDown() {
  // The handlers of a test may capture its locals, gone by now.
  app_->OnMessage = nullptr;
  app_->OnIdle = nullptr;
  app_->OnHint = nullptr;
  app_->OnActivate = nullptr;
  app_->OnDeactivate = nullptr;
  app_->OnHelp = nullptr;
  app_->OnMinimize = nullptr;
  app_->OnRestore = nullptr;
  // Also replaces a handler that a test installed itself. Exceptions raised while the application
  // is destroyed are ignored from here on.
  app_->OnException = [](TObject*, const std::exception&) {};
  app_.reset();
  // Nothing of this test lingers in the queue of the next one.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  }
}

// Empties the queue, then asks Done, until Done holds or the time is up. Returns the last answer,
// so a caller can tell success from a timeout.
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A quit message is dropped, so it neither ends the pump nor stays for a later loop.
      if (msg.message == WM_QUIT) continue;
      bool handled = false;
      // Offers the message to the application's filter first; a handled one is not dispatched.
      // There may be no application at all, hence the null check.
      if (TApplication* app = TApplicationRef::Peek(); app && app->OnMessage) app->OnMessage(msg, handled);
      if (handled) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (Done()) return true;
    // The unsigned subtraction stays right when the tick count wraps to 0: from 0xFFFFFFF0 to 0x10
    // it gives 32.
    if (GetTickCount() - start > DWORD(TimeoutMs)) return Done();
    // Wakes on new input, but after 10 ms at the latest, because Done may become true without any
    // message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// The condition never holds, so the pump runs for the full time.
void Pump(int Ms) {
  PumpUntil([] { return false; }, Ms);
}

void MoveMouse(int X, int Y) {
  orvo::test::SendMouseTo(X, Y);
  // The pointer is there once the system says so.
  PumpUntil([&] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == X && p.y == Y;
  }, 1000);
}

void PressKey(WORD Key) {
  INPUT in[2]{};
  in[0].type = INPUT_KEYBOARD;
  in[0].ki.wVk = Key;
  // The release is a copy of the press with the key-up flag added. Both go in one SendInput call,
  // so no other input can come between them.
  in[1] = in[0];
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof in[0]);
}

POINT ScreenCentre(TControl* Control) {
  return Control->ClientToScreen(TPoint{Control->Width() / 2, Control->Height() / 2});
}

// The form belongs to Owner, which frees it. Returns after the window is visible or the pump has
// timed out.
TForm* ShownForm(TComponent* Owner, int X, int Y, int W, int H) {
  auto* form = new TForm(Owner);
  form->SetBounds(X, Y, W, H);
  form->Show();
  PumpUntil([&] { return IsWindowVisible(form->Handle()) != 0; });
  return form;
}

// ---------------------------------------------------------------------------

ORVO_CLASS_INFO(TProbe)

TProbe::TProbe(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 40, 30); }

void TProbe::Paint() {
  // Counted before the throw, so a failed paint counts too.
  ++Paints;
  if (ThrowInPaint) throw EInvalidOperation("paint failed");
}

void TProbe::Click() {
  Log.push_back("click");
  TGraphicControl::Click();
}

void TProbe::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  Log.push_back(Format("down %d %d,%d%s", int(Button), X, Y, Shift.Contains(ssDouble) ? " double" : ""));
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TProbe::MouseMove(TShiftState Shift, int X, int Y) {
  Log.push_back(Format("move %d,%d", X, Y));
  TGraphicControl::MouseMove(Shift, X, Y);
}

void TProbe::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  Log.push_back(Format("up %d %d,%d", int(Button), X, Y));
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TProbe::Dispatch(TMessage& Message) {
  // Recorded before the inherited handling, so messages sent in the course of it come later in the
  // list.
  Messages.push_back(Message.Msg);
  switch (Message.Msg) {
    case CM_MOUSEENTER:
      Log.push_back("enter");
      break;
    case CM_MOUSELEAVE:
      Log.push_back("leave");
      break;
    default:
      break;
  }
  TGraphicControl::Dispatch(Message);
}

ORVO_CLASS_INFO(TWinProbe)

TWinProbe::TWinProbe(TComponent* AOwner) : TCustomControl(AOwner) {
  // Lets other controls be placed inside this one.
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
  SetBounds(0, 0, 60, 40);
}

void TWinProbe::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (Popup) {
    // Floats beside its form: a popup owned by the parent's window.
    Params.Style = (Params.Style & ~DWORD(WS_CHILD)) | WS_POPUP | WS_BORDER;
    Params.ExStyle = 0;
  }
}

void TWinProbe::Paint() {
  ++Paints;
  if (ThrowInPaint) throw EInvalidOperation("paint failed");
}

void TWinProbe::Dispatch(TMessage& Message) {
  Messages.push_back(Message.Msg);
  if (Message.Msg == WM_GETDLGCODE && WantsDialogKeys) {
    // Claims Tab, the arrows and all other keys, so dialog-style navigation leaves them to this
    // control. The inherited handling is skipped because it could replace the answer.
    Message.Result = DLGC_WANTTAB | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    return;
  }
  TCustomControl::Dispatch(Message);
}

void TWinProbe::DoEnter() {
  // The name in the entry lets a test that shares focus among several probes tell them apart.
  Log.push_back("enter " + Name());
  TCustomControl::DoEnter();
}

void TWinProbe::DoExit() {
  Log.push_back("exit " + Name());
  TCustomControl::DoExit();
}

}  // namespace formstest
