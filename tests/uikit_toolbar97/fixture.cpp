#include "fixture.h"

namespace tb97test {

void AppTest::SetUp() {
  app_ = std::make_unique<TApplication>(nullptr);
  app_->OnException = [](TObject*, const std::exception& E) {
    ADD_FAILURE() << "unexpected exception reached the application: " << E.what();
  };
}

void AppTest::TearDown() {
  app_->OnException = [](TObject*, const std::exception&) {};
  app_.reset();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  ReleaseCapture();
}

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (Done()) return true;
    if (GetTickCount() - start > DWORD(TimeoutMs)) return Done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void Pump(int Ms) {
  PumpUntil([] { return false; }, Ms);
}

void MoveMouse(int X, int Y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  in.mi.dx = LONG((LONGLONG(X) * 65536 + w - 1) / w);
  in.mi.dy = LONG((LONGLONG(Y) * 65536 + h - 1) / h);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
  PumpUntil([&] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == X && p.y == Y;
  }, 1000);
  Pump(20);
}

void MouseButton(bool Left, bool Down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Left ? (Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP)
                       : (Down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
  SendInput(1, &in, sizeof in);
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
