// What the scenarios on a managed desktop share: keys typed on the X
// display itself (xdotool), as a user's keyboard types them, so that they
// go wherever the window manager and Wine put the focus.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace orvo::acceptance {

// xdotool's key names, one press a word: "ctrl+r", "Escape", "alt+i Return".
::testing::AssertionResult XKeys(const std::string& Keys);

// Activates a top-level window as a click on it would: through the window
// manager (xdotool windowactivate), then waits until Wine has made it the
// foreground window. Win32's own activation leaves the X focus where it was.
::testing::AssertionResult XActivate(HWND Window);


}  // namespace orvo::acceptance
