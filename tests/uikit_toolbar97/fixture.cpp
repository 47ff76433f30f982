/*
 * Gives each test a fresh application object and drives its windows with real input. InputScript
 * first records steps; Run then plays them on a second thread while the calling thread pumps
 * messages, because a drag or menu loop would otherwise block the code that has to feed it. An
 * exception that reaches the application fails the test, until TearDown begins. The form and pixel
 * helpers pump as well, so they belong on the thread that owns the windows.
 */
#include "fixture.h"

namespace tb97test {

void AppTest::SetUp() {
  app_ = std::make_unique<TApplication>(nullptr);
  app_->OnException = [](TObject*, const std::exception& E) {
    ADD_FAILURE() << "unexpected exception reached the application: " << E.what();
  };
}

void AppTest::TearDown() {
  // From here on exceptions are ignored, so one raised while the forms are destroyed does not fail
  // a test that has already finished.
  app_->OnException = [](TObject*, const std::exception&) {};
  app_.reset();
  MSG msg;
  // Messages left in the thread's queue would reach the next test. WM_QUIT is removed but not
  // dispatched.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  ReleaseCapture();
}

void KeyDown(WORD Key) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  SendInput(1, &in, sizeof in);
}

void KeyUp(WORD Key) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
}

void PressKey(WORD Key) {
  KeyDown(Key);
  KeyUp(Key);
}

void Click() {
  MouseButton(true, true);
  MouseButton(true, false);
}

InputScript& InputScript::Move(int X, int Y) {
  steps_.push_back(Step(Step::move, X, Y));
  last_ = POINT{X, Y};
  return *this;
}

InputScript& InputScript::Glide(int X, int Y, int Steps) {
  POINT from = last_;
  // A script without an earlier point starts where the pointer is now, while the script is being
  // built, not when it is played.
  if (from.x < 0) GetCursorPos(&from);
  // Multiplying before dividing makes the last step land exactly on the target: from x 100 to 180
  // in 8 steps gives 110, 120 and so on up to 180.
  for (int i = 1; i <= Steps; ++i)
    steps_.push_back(Step(Step::move, from.x + (X - from.x) * i / Steps, from.y + (Y - from.y) * i / Steps));
  last_ = POINT{X, Y};
  return *this;
}

InputScript& InputScript::Down(bool Left) {
  steps_.push_back(Step(Step::down, Left ? 1 : 0, 0));
  return *this;
}

InputScript& InputScript::Up(bool Left) {
  steps_.push_back(Step(Step::up, Left ? 1 : 0, 0));
  return *this;
}

InputScript& InputScript::KeyDown(WORD Key) {
  steps_.push_back(Step(Step::keyDown, Key, 0));
  return *this;
}

InputScript& InputScript::KeyUp(WORD Key) {
  steps_.push_back(Step(Step::keyUp, Key, 0));
  return *this;
}

InputScript& InputScript::Call(std::function<void()> Action) {
  Step s{Step::call};
  s.action = std::move(Action);
  steps_.push_back(std::move(s));
  return *this;
}

InputScript& InputScript::Wait(int Ms) {
  steps_.push_back(Step(Step::wait, Ms, 0));
  return *this;
}

DWORD WINAPI InputScript::Play(LPVOID Self) {
  auto* script = static_cast<InputScript*>(Self);
  for (const Step& s : script->steps_) {
    INPUT in{};
    switch (s.kind) {
      case Step::move: {
        orvo::test::SendMouseTo(s.x, s.y);
        // SendInput returns before the pointer has moved, so the next step waits for it. The limit
        // of a second keeps a pointer that is held elsewhere from hanging the script.
        const DWORD start = GetTickCount();
        for (;;) {
          POINT p{};
          GetCursorPos(&p);
          if ((p.x == s.x && p.y == s.y) || GetTickCount() - start > 1000) break;
          Sleep(5);
        }
        break;
      }
      case Step::down:
      case Step::up:
        MouseButton(s.x != 0, s.kind == Step::down);
        break;
      case Step::keyDown:
      case Step::keyUp:
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = WORD(s.x);
        if (s.kind == Step::keyUp) in.ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(1, &in, sizeof in);
        break;
      case Step::wait:
        Sleep(DWORD(s.x));
        break;
      case Step::call:
        s.action();
        break;
    }
    // The pause lets the GUI thread act on one step before the next arrives.
    Sleep(40);
  }
  script->CloseLeftMenus();
  return 0;
}

void InputScript::CloseLeftMenus() const {
  // A menu whose closing key went to another program's window (a parallel
  // test took the foreground) would hold the GUI thread in its loop for
  // good. The key is posted to the menu itself, which needs no focus.
  for (int tries = 0; tries < 5; ++tries) {
    HWND menu = nullptr;
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "#32768", nullptr)) != nullptr;)
      if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == guiThread_) menu = w;
    if (!menu) return;
    PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(menu, WM_KEYUP, VK_ESCAPE, 0);
    Sleep(200);
  }
}

void InputScript::Run(int TimeoutMs) {
  // Must be set before the thread starts, since CloseLeftMenus compares menu owners with it.
  guiThread_ = GetCurrentThreadId();
  HANDLE thread = CreateThread(nullptr, 0, &InputScript::Play, this, 0, nullptr);
  PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, TimeoutMs);
  // The thread reads steps_ through this object, so it has to end before the steps are cleared or
  // a temporary script is destroyed, even when the pump above timed out.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  Pump(80);
  steps_.clear();
}

TForm* ShownForm(TComponent* Owner, int X, int Y, int W, int H) {
  auto* form = new TForm(Owner);
  form->SetBounds(X, Y, W, H);
  form->Show();
  PumpUntil([&] { return IsWindowVisible(form->Handle()) != 0; });
  SetForegroundWindow(form->Handle());
  SetActiveWindow(form->Handle());
  PumpUntil([&] { return GetActiveWindow() == form->Handle(); }, 1000);
  return form;
}

COLORREF ClientPixel(HWND Wnd, int X, int Y) {
  // Painting is forced first, so the pixel read does not depend on a paint message that is still
  // waiting.
  RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(20);
  HDC dc = GetDC(Wnd);
  COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Wnd, dc);
  return c;
}

COLORREF WindowPixel(HWND Wnd, int X, int Y) {
  RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(20);
  HDC dc = GetWindowDC(Wnd);
  COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Wnd, dc);
  return c;
}

}  // namespace tb97test
