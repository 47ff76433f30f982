// Message pumping and pointer moves for GUI tests that run in the test's own
// thread: the window under test gets its messages while the test waits; and
// what windows the thread has made.
#pragma once

#include <windows.h>

#include <functional>

namespace orvo::test {

// Dispatches messages until Done() holds or TimeoutMs (scaled, wait.h) have
// passed; returns Done() at the end. WM_QUIT is swallowed so that no test
// ends the thread.
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 3000);

// Dispatches messages for Ms milliseconds.
void Pump(int Ms = 50);

// Moves the pointer to a screen point with SendInput, waits until the system
// has it there, then lets the window under it see the move.
void MoveMouse(int X, int Y);

// The top-level windows this thread has made and not yet destroyed: what the
// display and the window manager track.
int ThreadWindows();

// Whether Wnd is a message-only window (HWND_MESSAGE parent): one the
// display and the window manager never learn of.
bool IsMessageOnly(HWND Wnd);

// Counts the frame changes (WM_NCCALCSIZE) one window of this thread gets
// while the counter lives: each is a relayout and a repaint of all of it.
// One counter at a time.
class FrameChangeCounter {
 public:
  explicit FrameChangeCounter(HWND Wnd);
  ~FrameChangeCounter();
  FrameChangeCounter(const FrameChangeCounter&) = delete;
  FrameChangeCounter& operator=(const FrameChangeCounter&) = delete;
  int Count() const { return count_; }
  // Those of them that kept the window's size: its bars or border changed.
  int InPlace() const { return inPlace_; }

 private:
  static LRESULT CALLBACK Hook(int Code, WPARAM WParam, LPARAM LParam);
  HWND wnd_;
  HHOOK hook_;
  int count_ = 0;
  int inPlace_ = 0;
};

}  // namespace orvo::test
