// Real input for tests of controls (SendInput, as the user makes it) and a
// message pump that goes through the application object, so that key
// preview, dialog keys and shortcuts work as in a program. Header only: it
// needs the class library, which only the tests of controls link.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "forms.h"
#include "sendinput.h"
#include "wait.h"

namespace orvo::test {
// Names of their own, so that they never meet the plain pump of pump.h in
// one program with another body.
inline namespace app_input {

// Handles messages through the application until Done is true or Ms have
// passed; returns Done().
inline bool PumpAppFor(const std::function<bool()>& Done, DWORD Ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (Application->ProcessMessage(msg)) {
    }
    if (Done()) return true;
    if (GetTickCount() - start > Ms) return Done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// As PumpAppFor, with the time-out scaled for the machine (wait.h).
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 3000) {
  return PumpAppFor(Done, WaitMs(DWORD(TimeoutMs)));
}

inline void PumpFor(int Ms) {
  PumpAppFor([] { return false; }, DWORD(Ms));
}

// The mouse to a screen point; returns once the system has it there.
inline void MoveMouse(int X, int Y) {
  SendMouseTo(X, Y);
  PumpUntil([&] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == X && p.y == Y;
  }, 1000);
}

inline void KeyEvent(WORD Key, bool Up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  in.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

inline void PressKey(WORD Key) {
  KeyEvent(Key, false);
  KeyEvent(Key, true);
}

// Types the characters with the keys of the keyboard layout (Shift where
// one needs it), then handles the messages they make.
inline void TypeText(const std::string& Text) {
  for (char c : Text) {
    const SHORT scan = VkKeyScanA(c);
    if (scan == -1) continue;
    const bool shift = (scan & 0x100) != 0;
    if (shift) KeyEvent(VK_SHIFT, false);
    PressKey(WORD(scan & 0xFF));
    if (shift) KeyEvent(VK_SHIFT, true);
  }
  PumpFor(100);
}

// A point of a control on the screen.
inline POINT ScreenPoint(TControl* Control, int X, int Y) { return Control->ClientToScreen(TPoint{X, Y}); }

}  // namespace app_input
}  // namespace orvo::test
