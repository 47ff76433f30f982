/*
 * Waits without starving the thread's windows: PumpFor drains the message queue, tests a condition
 * and sleeps briefly, in a loop. PumpUntil, Pump and MoveMouse all wait through it. Frame changes
 * are counted in a thread hook, which finds its counter through one shared pointer.
 */
#include "pump.h"

#include <windows.h>

#include "sendinput.h"
#include "wait.h"

namespace orvo::test {

namespace {

bool PumpFor(const std::function<bool()>& Done, DWORD Ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (Done()) return true;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps around to zero.
    if (GetTickCount() - start > Ms) return Done();
    // Wakes after 10 ms even without input, since Done may depend on something that sends no
    // message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  return PumpFor(Done, WaitMs(DWORD(TimeoutMs)));
}

void Pump(int Ms) {
  PumpFor([] { return false; }, DWORD(Ms));
}

void MoveMouse(int X, int Y) {
  SendMouseTo(X, Y);
  PumpUntil([&] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == X && p.y == Y;
  }, 1000);
  // The cursor position can be right before the window has dispatched its mouse messages.
  Pump(30);
}

namespace {
BOOL CALLBACK CountWindow(HWND, LPARAM Count) {
  ++*reinterpret_cast<int*>(Count);
  return TRUE;
}
}  // namespace

int ThreadWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

bool IsMessageOnly(HWND Wnd) {
  for (HWND w = nullptr; (w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr;)
    if (w == Wnd) return true;
  return false;
}

namespace {
// A hook procedure gets no user data, so the static Hook reaches its object through this.
FrameChangeCounter* counting = nullptr;
}  // namespace

FrameChangeCounter::FrameChangeCounter(HWND Wnd)
    : wnd_(Wnd), hook_(SetWindowsHookExA(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId())) {
  counting = this;
}

FrameChangeCounter::~FrameChangeCounter() {
  if (hook_) UnhookWindowsHookEx(hook_);
  counting = nullptr;
}

LRESULT CALLBACK FrameChangeCounter::Hook(int Code, WPARAM WParam, LPARAM LParam) {
  const auto* msg = reinterpret_cast<const CWPSTRUCT*>(LParam);
  if (Code == HC_ACTION && counting && msg->hwnd == counting->wnd_ && msg->message == WM_NCCALCSIZE) {
    ++counting->count_;
    // The window's rectangle to come, then the one it had.
    const auto* calc = reinterpret_cast<const NCCALCSIZE_PARAMS*>(msg->lParam);
    // Only with a nonzero wParam does lParam point to NCCALCSIZE_PARAMS. A move from
    // (10,10,110,60) to (30,30,130,80) keeps 100 x 50, so it counts as in place.
    if (msg->wParam && calc->rgrc[0].right - calc->rgrc[0].left == calc->rgrc[1].right - calc->rgrc[1].left &&
        calc->rgrc[0].bottom - calc->rgrc[0].top == calc->rgrc[1].bottom - calc->rgrc[1].top)
      ++counting->inPlace_;
  }
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}

}  // namespace orvo::test
