/*
 * Builds single mouse events and hands them to SendInput.
 */
#include "sendinput.h"

#include <windows.h>

namespace orvo::test {

void SendMouseTo(int X, int Y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // Rounds up, since the way back rounds down. At width 1920, X = 1 gives 35, which maps back to
  // 1; rounding down gives 34, which maps to 0.
  in.mi.dx = LONG((LONGLONG(X) * 65536 + w - 1) / w);
  in.mi.dy = LONG((LONGLONG(Y) * 65536 + h - 1) / h);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
}

void MouseButton(bool Left, bool Down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Left ? (Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP)
                       : (Down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
  SendInput(1, &in, sizeof in);
}

}  // namespace orvo::test
