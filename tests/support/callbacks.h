// Code run from inside Windows callbacks with the stack as Windows may hand
// it over: on i686 a callback is promised a 4-byte-aligned stack only, while
// SSE code may keep 16-byte values on it.
#pragma once

#include <functional>
#include <vector>

namespace orvo::test {

// The offsets from a 16-byte boundary a callback's stack may have here:
// 0, 4, 8 and 12 on i686; only 0 on x86_64, whose convention keeps it.
const std::vector<int>& StackShifts();

// Calls Fn with the stack Shift bytes below a 16-byte boundary.
void CallWithStackShift(const std::function<void()>& Fn, int Shift);

// Calls Fn with the stack shifted by Shift, twice: inside a window
// procedure (a sent message) and inside a timer callback. False when the
// timer did not fire within a minute.
bool CallInWindowsCallbacks(const std::function<void()>& Fn, int Shift);

}  // namespace orvo::test
