/*
 * Multiplies time-outs by a factor read from the environment once per process, then polls or waits
 * with the result.
 */
#include "wait.h"

#include <cstdlib>

namespace orvo::test {

namespace {

DWORD Scale() {
  static const DWORD scale = [] {
    const char* text = std::getenv("ORVO_WAIT_SCALE");
    const long value = text ? std::strtol(text, nullptr, 10) : 1;
    // Text that is no number parses as 0 and, like 101, falls back to 1.
    return value >= 1 && value <= 100 ? DWORD(value) : DWORD(1);
  }();
  return scale;
}

}  // namespace

DWORD WaitMs(DWORD Ms) {
  // INFINITE is a marker, and multiplying it would yield a finite time.
  return Ms == INFINITE ? INFINITE : Ms * Scale();
}

bool WaitFor(const std::function<bool()>& Done, DWORD TimeoutMs, DWORD PollMs) {
  const DWORD limit = WaitMs(TimeoutMs);
  for (const DWORD start = GetTickCount(); GetTickCount() - start < limit; Sleep(PollMs))
    if (Done()) return true;
  return Done();
}

DWORD WaitObject(HANDLE Object, DWORD TimeoutMs) {
  return WaitForSingleObject(Object, WaitMs(TimeoutMs));
}

}  // namespace orvo::test
