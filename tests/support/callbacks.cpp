/*
 * Runs a function with the stack pointer at a chosen offset from a 16-byte boundary, either
 * directly or from a window procedure and a timer callback. CallInWindowsCallbacks keeps one Call
 * record in its own frame, passes its address first through a message parameter and then through
 * timerCall, and pumps messages until the record shows that both callbacks ran. Both callbacks go
 * through Run, which applies the shift itself and counts the call only after the function has
 * returned. timerCall is a single global, so two runs must not overlap.
 */
#include "callbacks.h"

#include <windows.h>

namespace orvo::test {
namespace {

struct Call {
  const std::function<void()>* fn;
  int shift;
  int done = 0;
};

void Trampoline(void* Arg) { (*static_cast<const std::function<void()>*>(Arg))(); }

}  // namespace
}  // namespace orvo::test

#if defined(__i386__)
// Aligns the stack to 16 bytes, moves it down by Shift, and calls Fn(Arg)
// there: Fn is entered as a callback whose caller kept 4-byte alignment.
extern "C" void orvo_call_shifted(void (*Fn)(void*), void* Arg, int Shift);
// From a boundary A the stack goes to A - Shift - 12, and the pushed argument takes 4 more bytes,
// so at the call it stands at A - 16 - Shift. With Shift 4 its address ends in C. %ebp keeps the
// old stack pointer, which undoes any shift on return.
asm(".text\n"
    ".globl _orvo_call_shifted\n"
    "_orvo_call_shifted:\n"
    "  push %ebp\n"
    "  mov %esp, %ebp\n"
    "  mov 8(%ebp), %eax\n"
    "  mov 12(%ebp), %edx\n"
    "  mov 16(%ebp), %ecx\n"
    "  and $-16, %esp\n"
    "  sub %ecx, %esp\n"
    "  sub $12, %esp\n"
    "  push %edx\n"
    "  call *%eax\n"
    "  mov %ebp, %esp\n"
    "  pop %ebp\n"
    "  ret\n");
#endif

namespace orvo::test {
namespace {

Call* timerCall = nullptr;

void Run(Call* C) {
  CallWithStackShift(*C->fn, C->shift);
  ++C->done;
}

void CALLBACK OnTimer(HWND Wnd, UINT, UINT_PTR Id, DWORD) {
  // A Windows timer repeats until killed; killing it first keeps the function from being entered
  // again if it pumps messages itself.
  KillTimer(Wnd, Id);
  if (timerCall) Run(timerCall);
}

LRESULT CALLBACK WindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_APP) {
    Run(reinterpret_cast<Call*>(L));
    return 1;
  }
  return DefWindowProcA(Wnd, Msg, W, L);
}

}  // namespace

const std::vector<int>& StackShifts() {
#if defined(__i386__)
  static const std::vector<int> shifts{0, 4, 8, 12};
#else
  static const std::vector<int> shifts{0};
#endif
  return shifts;
}

void CallWithStackShift(const std::function<void()>& Fn, int Shift) {
#if defined(__i386__)
  orvo_call_shifted(&Trampoline, const_cast<std::function<void()>*>(&Fn), Shift);
#else
  (void)Shift;
  Trampoline(const_cast<std::function<void()>*>(&Fn));
#endif
}

bool CallInWindowsCallbacks(const std::function<void()>& Fn, int Shift) {
  static const char kClass[] = "OrvoTestCallbackWindow";
  WNDCLASSA wc{};
  if (!GetClassInfoA(GetModuleHandleA(nullptr), kClass, &wc)) {
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
  }
  HWND wnd = CreateWindowA(kClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!wnd) return false;
  Call call{&Fn, Shift};
  // The window belongs to this thread, so the send calls WindowProc directly and the first run is
  // over before the timer is set.
  SendMessageA(wnd, WM_APP, 0, reinterpret_cast<LPARAM>(&call));
  timerCall = &call;
  SetTimer(wnd, 1, 1, OnTimer);
  const DWORD start = GetTickCount();
  MSG msg;
  while (call.done < 2 && GetTickCount() - start < 60000) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&msg);
    else
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  // The record dies with this frame, so the global must let go of it.
  timerCall = nullptr;
  KillTimer(wnd, 1);
  DestroyWindow(wnd);
  return call.done == 2;
}

}  // namespace orvo::test
