// A timer driven by the multimedia timer: its callback thread only posts a
// message, and OnTimer runs in the GUI thread when the message arrives.
#pragma once
#include <windows.h>

#include <cstdint>

#include "kitapp.h"

class TJovHiTimer : public TJovComponent {
  ORVO_CLASS(TJovHiTimer, TJovComponent)
  // Stopped, 1000 ms; the system's timer resolution is raised to its
  // finest for the component's life.
  explicit TJovHiTimer(TComponent* AOwner);
  ~TJovHiTimer() override;

  // Setting Enabled, Interval or OnTimer starts the timer again when all
  // three allow it (Enabled, a nonzero Interval, a handler), else stops it.
  // EOutOfResources "Not enough timers available" when the system has none.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  // Milliseconds; 0 stops the timer, a value the system cannot time
  // becomes 1000.
  uint16_t Interval() const { return interval_; }
  void SetInterval(uint16_t Value);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent Value);

  void Rearm();

  // The periods the multimedia timer supports.
  UINT PeriodMin() const { return periodMin_; }
  UINT PeriodMax() const { return periodMax_; }
  // The running event (0 when stopped) and the window its ticks arrive at.
  UINT EventId() const { return eventId_; }
  HWND WindowHandle() const { return window_; }

 protected:
  UINT periodMin_ = 1;
  UINT periodMax_ = 1000000;

 private:
  static void CALLBACK TimerCallback(UINT Id, UINT Msg, DWORD_PTR User, DWORD_PTR Dw1, DWORD_PTR Dw2);
  void WndProc(TMessage& Message);

  bool enabled_ = false;
  uint16_t interval_ = 1000;
  TNotifyEvent onTimer_;
  UINT eventId_ = 0;
  bool busy_ = false;
  bool periodRaised_ = false;
  HWND window_ = nullptr;
};
