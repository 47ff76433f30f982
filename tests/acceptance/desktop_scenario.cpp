#include "desktop_scenario.h"

#include <cstdlib>

#include "hosttools.h"

namespace orvo::acceptance {

::testing::AssertionResult XKeys(const std::string& Keys) {
  // A short pause between presses, as a typist makes.
  const auto r = orvo::test::RunHost("xdotool key --delay 60 " + Keys, 20000);
  if (r.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xdotool key " << Keys << " failed (" << r.exitCode << "): " << r.output;
}

namespace {

// Wine keeps each window's X window in this property.
UINT_PTR XWindowOf(HWND Window) { return reinterpret_cast<UINT_PTR>(GetPropA(Window, "__wine_x11_whole_window")); }

std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

// The X window with the X focus, as a number; 0 when none is known.
UINT_PTR XFocus() {
  const auto r = orvo::test::RunHost("xdotool getwindowfocus", 20000);
  return r.exitCode == 0 ? UINT_PTR(std::strtoull(r.output.c_str(), nullptr, 10)) : 0;
}

}  // namespace

::testing::AssertionResult WaitKeyboardOnForeground(int TimeoutMs) {
  UINT_PTR focus = 0, front = 0;
  if (WaitUntil([&] { return (front = XWindowOf(GetForegroundWindow())) != 0 && (focus = XFocus()) == front; },
                TimeoutMs))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the X focus stays off the foreground window; in front: " << ForegroundText();
}

::testing::AssertionResult XActivate(HWND Window) {
  const auto xid = XWindowOf(Window);
  if (!xid) return ::testing::AssertionFailure() << "no X window for \"" << TextOf(Window) << "\"";
  const auto r = orvo::test::RunHost("xdotool windowactivate --sync " + std::to_string(xid), 20000);
  if (r.exitCode != 0) return ::testing::AssertionFailure() << "xdotool windowactivate failed: " << r.output;
  if (!WaitUntil([&] { return GetForegroundWindow() == Window; }, 20000))
    return ::testing::AssertionFailure() << "\"" << TextOf(Window) << "\" activated, but in front: " << ForegroundText();
  return ::testing::AssertionSuccess();
}

std::string ForegroundText() {
  HWND front = GetForegroundWindow();
  std::string text = front ? ClassOf(front) + " \"" + TextOf(front) + "\"" : "no foreground window";
  // And where the X server sends the keys.
  const auto r = orvo::test::RunHost("xdotool getwindowfocus getwindowname", 20000);
  const std::string focus = r.exitCode == 0 ? Trimmed(r.output) : "none";
  // And the window of the program in front that has the keyboard.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  std::string keyboard = "none";
  if (front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) && info.hwndFocus)
    keyboard = ClassOf(info.hwndFocus) + " \"" + TextOf(info.hwndFocus) + "\"";
  return text + " (X focus: \"" + focus + "\", keyboard focus: " + keyboard + ")";
}

}  // namespace orvo::acceptance
