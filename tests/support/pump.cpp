#include "pump.h"

#include <windows.h>

namespace orvo::test {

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
  // Rounded up, so that the system's way back lands on the pixel itself.
  in.mi.dx = LONG((LONGLONG(X) * 65536 + w - 1) / w);
  in.mi.dy = LONG((LONGLONG(Y) * 65536 + h - 1) / h);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
  PumpUntil([&] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == X && p.y == Y;
  }, 1000);
  Pump(30);
}

}  // namespace orvo::test
