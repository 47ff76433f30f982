// Time-outs of waits on a condition, sized for the machine. The i686 test
// machine emulates its processor (scripts/vm32.sh): there a program's window
// takes a minute to come where it takes a second here, so that machine sets
// ORVO_WAIT_SCALE and every such time-out is multiplied by it. Unset: 1.
#pragma once

#include <windows.h>

#include <functional>

namespace orvo::test {

// Ms times the machine's scale.
DWORD WaitMs(DWORD Ms);

// Polls Done every PollMs until it holds or the scaled TimeoutMs pass;
// returns Done() at the end.
bool WaitFor(const std::function<bool()>& Done, DWORD TimeoutMs, DWORD PollMs = 50);

// WaitForSingleObject with the scaled time-out.
DWORD WaitObject(HANDLE Object, DWORD TimeoutMs);

}  // namespace orvo::test
