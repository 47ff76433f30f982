/*
 * Runs xdotool on the host to press keys on the X display or to activate a window, and turns its
 * exit code and output into a gtest result that callers can assert on.
 */
#include "desktop_scenario.h"

#include "hosttools.h"

namespace orvo::acceptance {

::testing::AssertionResult XKeys(const std::string& Keys) {
  // A short pause between presses, as a typist makes.
  const auto r = orvo::test::RunHost("xdotool key --delay 60 " + Keys, 20000);
  if (r.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xdotool key " << Keys << " failed (" << r.exitCode << "): " << r.output;
}

::testing::AssertionResult XActivate(HWND Window) {
  const auto xid = XWindowOf(Window);
  if (!xid) return ::testing::AssertionFailure() << "no X window for \"" << TextOf(Window) << "\"";
  const auto r = orvo::test::RunHost("xdotool windowactivate --sync " + std::to_string(xid), 20000);
  if (r.exitCode != 0) return ::testing::AssertionFailure() << "xdotool windowactivate failed: " << r.output;
  // With --sync xdotool waits for the X side; Wine moves its own foreground window separately, so
  // success needs this second wait.
  if (!WaitUntil([&] { return GetForegroundWindow() == Window; }, 20000))
    return ::testing::AssertionFailure() << "\"" << TextOf(Window) << "\" activated, but in front: " << ForegroundText();
  return ::testing::AssertionSuccess();
}

}  // namespace orvo::acceptance
