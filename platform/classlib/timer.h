// TTimer: a component that calls OnTimer every Interval milliseconds in the
// thread that made it, through WM_TIMER on a hidden window (AllocateMessageHWnd).
#pragma once
#include "classes.h"

class TTimer : public TComponent {
  ORVO_CLASS(TTimer, TComponent)
  // Enabled, 1000 ms; the timer runs once OnTimer is set.
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned Value);  // 0 stops the timer
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent Value);

 protected:
  // Calls OnTimer. The handler may free the timer; an exception it raises
  // goes to the application's handler and the timer keeps running.
  virtual void Timer();

 private:
  void UpdateTimer();  // raises EOutOfResources when the system has no timer left
  void WndProc(TMessage& Message);

  HWND window_ = nullptr;
  bool enabled_ = true;
  unsigned interval_ = 1000;
  TNotifyEvent onTimer_;
};
