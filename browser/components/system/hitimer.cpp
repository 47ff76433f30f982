#include "hitimer.h"

#include <mmsystem.h>

TClass TJovHiTimer::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovHiTimer>(
      "TJovHiTimer", {Published("Enabled", &TJovHiTimer::Enabled, &TJovHiTimer::SetEnabled),
                      Published("Interval", &TJovHiTimer::Interval, &TJovHiTimer::SetInterval),
                      Published("OnTimer", &TJovHiTimer::OnTimer, &TJovHiTimer::SetOnTimer)});
  return &info;
}

TJovHiTimer::TJovHiTimer(TComponent* AOwner) : TJovComponent(AOwner) {
  TIMECAPS caps = {};
  if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
    periodMin_ = caps.wPeriodMin;
    periodMax_ = caps.wPeriodMax;
  }
  periodRaised_ = timeBeginPeriod(periodMin_) == TIMERR_NOERROR;
  interval_ = 1000;
  window_ = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
}

TJovHiTimer::~TJovHiTimer() {
  onTimer_ = nullptr;
  enabled_ = false;
  if (periodRaised_) timeEndPeriod(periodMin_);
  Rearm();
  DeallocateHWnd(window_);
}

void TJovHiTimer::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  Rearm();
}

void TJovHiTimer::SetInterval(uint16_t Value) {
  if (Value != 0 && (Value < periodMin_ || Value > periodMax_)) Value = 1000;
  interval_ = Value;
  Rearm();
}

void TJovHiTimer::SetOnTimer(TNotifyEvent Value) {
  // Handlers cannot be compared: every assignment re-arms.
  onTimer_ = std::move(Value);
  Rearm();
}

void TJovHiTimer::Rearm() {
  if (eventId_) {
    timeKillEvent(eventId_);
    // Ticks of the old event still queued are told apart from the new
    // event's, and a reused identifier is never killed twice.
    eventId_ = 0;
  }
  if (interval_ != 0 && enabled_ && onTimer_) {
    eventId_ = timeSetEvent(interval_, interval_, TimerCallback, DWORD_PTR(window_), TIME_PERIODIC);
    busy_ = false;
    if (!eventId_) throw EOutOfResources("Not enough timers available");
  }
}

void CALLBACK TJovHiTimer::TimerCallback(UINT Id, UINT, DWORD_PTR User, DWORD_PTR, DWORD_PTR) {
  PostMessageA(HWND(User), WM_TIMER, WPARAM(Id), 0);
}

void TJovHiTimer::WndProc(TMessage& Message) {
  if (Message.Msg == WM_TIMER && eventId_ != 0 && Message.WParam == WPARAM(eventId_)) {
    Message.Result = 0;
    // A tick that arrives while the handler runs is dropped, never queued.
    if (busy_) return;
    busy_ = true;
    try {
      if (onTimer_) onTimer_(this);
    } catch (...) {
      // Shown by the application; ticks that come while the message is up
      // are dropped, and the next one after it runs the handler again.
      ApplicationHandleException(this);
    }
    busy_ = false;
    return;
  }
  Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
}
