/*
 * Turns WM_TIMER messages on a private window into calls of the OnTimer handler. Each property
 * setter stores its value and passes through UpdateTimer, which alone starts or stops the system
 * timer. When a tick arrives, WndProc calls Timer, which runs the handler.
 */
#include "timer.h"

#include "typinfo.h"

TClass TTimer::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TTimer>(
      "TTimer", {Published("Enabled", &TTimer::Enabled, &TTimer::SetEnabled),
                 Published("Interval", &TTimer::Interval, &TTimer::SetInterval),
                 Published("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer)});
  return &info;
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  window_ = AllocateMessageHWnd([this](TMessage& Message) { WndProc(Message); });
}

TTimer::~TTimer() {
  enabled_ = false;
  UpdateTimer();
  DeallocateHWnd(window_);
}

// Always stops first and restarts only with a nonzero interval, the enabled flag and a handler all
// present, so any change to these begins a full new interval.
void TTimer::UpdateTimer() {
  KillTimer(window_, 1);
  if (interval_ != 0 && enabled_ && onTimer_)
    if (!SetTimer(window_, 1, interval_, nullptr)) throw EOutOfResources("Not enough timers available");
}

void TTimer::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned Value) {
  if (Value == interval_) return;
  interval_ = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  onTimer_ = std::move(Value);
  UpdateTimer();
}

void TTimer::Timer() {
  if (onTimer_) {
    // A copy: the handler may free this timer (and its event) while it runs.
    TNotifyEvent handler = onTimer_;
    handler(this);
  }
}

void TTimer::WndProc(TMessage& Message) {
  if (Message.Msg != WM_TIMER) {
    Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  try {
    Timer();
  } catch (...) {
    // Keeps a handler's exception from leaving the window procedure.
    ApplicationHandleException(this);
  }
}
