// The multimedia timer component: ticks in the GUI thread, when it runs and
// when not, dropped ticks, and a handler that fails.
#include <gtest/gtest.h>

#include "forms.h"
#include "hitimer.h"

namespace {

// Runs the thread's messages for about ms milliseconds, or until done.
template <class Done>
void PumpUntil(DWORD ms, Done done) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!done() && GetTickCount() - start < ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}
void PumpFor(DWORD ms) {
  PumpUntil(ms, [] { return false; });
}

// A timer whose supported range a test chooses.
class RangedTimer : public TJovHiTimer {
 public:
  RangedTimer(UINT Min, UINT Max) : TJovHiTimer(nullptr) {
    periodMin_ = Min;
    periodMax_ = Max;
  }
};

TEST(HiTimer, TicksArriveInTheGuiThreadAsTheWindowsMessage) {
  TJovHiTimer timer(nullptr);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  EXPECT_GE(timer.PeriodMin(), 1u);
  int ticks = 0;
  bool guiThread = true;
  TObject* sender = nullptr;
  timer.SetInterval(15);
  timer.SetOnTimer([&](TObject* Sender) {
    ++ticks;
    sender = Sender;
    guiThread = guiThread && GetCurrentThreadId() == MainThreadID;
  });
  EXPECT_EQ(timer.EventId(), 0u);  // not enabled yet
  timer.SetEnabled(true);
  EXPECT_NE(timer.EventId(), 0u);
  // Nothing happens outside the message loop.
  Sleep(60);
  EXPECT_EQ(ticks, 0);
  PumpUntil(3000, [&] { return ticks >= 5; });
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(guiThread);
  EXPECT_EQ(sender, &timer);
  // A tick is a WM_TIMER of the hidden window carrying the event id.
  MSG msg;
  PumpFor(10);
  Sleep(40);
  ASSERT_TRUE(PeekMessageA(&msg, timer.WindowHandle(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(timer.EventId()));
  EXPECT_EQ(msg.lParam, 0);
}

TEST(HiTimer, RunsOnlyWithEnabledAnIntervalAndAHandler) {
  TJovHiTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(10);
  timer.SetEnabled(true);
  EXPECT_EQ(timer.EventId(), 0u);  // no handler
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  EXPECT_NE(timer.EventId(), 0u);
  timer.SetInterval(0);  // stops, no error
  EXPECT_EQ(timer.Interval(), 0);
  EXPECT_EQ(timer.EventId(), 0u);
  PumpFor(80);
  EXPECT_EQ(ticks, 0);
  timer.SetInterval(10);
  EXPECT_NE(timer.EventId(), 0u);
  timer.SetOnTimer(nullptr);
  EXPECT_EQ(timer.EventId(), 0u);
  PumpFor(80);
  EXPECT_EQ(ticks, 0);
}

TEST(HiTimer, AnIntervalTheSystemCannotTimeBecomes1000) {
  RangedTimer timer(5, 500);
  struct Case {
    uint16_t set, expected;
  };
  for (const Case& c : {Case{4, 1000}, Case{5, 5}, Case{500, 500}, Case{501, 1000}, Case{65535, 1000}, Case{0, 0}}) {
    timer.SetInterval(c.set);
    EXPECT_EQ(timer.Interval(), c.expected) << c.set;
  }
}

TEST(HiTimer, TicksStillQueuedWhenTheTimerStopsAreDropped) {
  TJovHiTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  timer.SetEnabled(true);
  // Ticks pile up in the queue meanwhile.
  Sleep(100);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, timer.WindowHandle(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
  timer.SetEnabled(false);
  PumpFor(60);
  EXPECT_EQ(ticks, 0);
  // And a new event's ticks are its own.
  timer.SetEnabled(true);
  PumpUntil(2000, [&] { return ticks > 0; });
  EXPECT_GT(ticks, 0);
}

TEST(HiTimer, AHandlerIsNotEnteredAgainWhileItRuns) {
  TJovHiTimer timer(nullptr);
  int calls = 0;
  int depth = 0;
  int deepest = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    ++calls;
    deepest = std::max(deepest, ++depth);
    // Longer than the interval, with the message loop running (as a modal
    // box would): the ticks in between are lost.
    if (calls == 1) PumpFor(150);
    --depth;
  });
  timer.SetEnabled(true);
  PumpUntil(3000, [&] { return calls >= 3; });
  EXPECT_EQ(deepest, 1);
  EXPECT_GE(calls, 3);
}

TEST(HiTimer, AfterAHandlerFailedTheNextTickRunsItAgain) {
  Application->Title();  // the application object exists first
  std::vector<std::string> shown;
  int callsWhileShown = 0;
  int calls = 0;
  TExceptionHandler previous = SetApplicationExceptionHandler([&](TObject*, std::exception_ptr E) {
    // As the default handler's message box would, the loop runs meanwhile:
    // those ticks are dropped, not run into a second failure.
    const int before = calls;
    PumpFor(60);
    callsWhileShown += calls - before;
    try {
      std::rethrow_exception(E);
    } catch (const std::exception& e) {
      shown.push_back(e.what());
    }
  });
  TJovHiTimer timer(nullptr);
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    if (++calls == 1) throw EInvalidOperation("tick failed");
  });
  timer.SetEnabled(true);
  PumpUntil(2000, [&] { return calls >= 3; });
  EXPECT_GE(calls, 3);
  EXPECT_EQ(shown, std::vector<std::string>{"tick failed"});
  EXPECT_EQ(callsWhileShown, 0);
  SetApplicationExceptionHandler(previous);
}

TEST(HiTimer, GoesWithoutATraceWhileRunning) {
  int ticks = 0;
  HWND window;
  {
    TJovHiTimer timer(nullptr);
    window = timer.WindowHandle();
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObject*) { ++ticks; });
    timer.SetEnabled(true);
    Sleep(30);
  }
  EXPECT_FALSE(IsWindow(window));
  PumpFor(50);
  EXPECT_EQ(ticks, 0);
}

TEST(HiTimer, PublishesItsProperties) {
  TJovHiTimer timer(nullptr);
  SetOrdProp(&timer, "Interval", 250);
  EXPECT_EQ(timer.Interval(), 250);
  EXPECT_EQ(GetOrdProp(&timer, "Enabled"), 0);
  EXPECT_NE(GetPropInfo(&timer, "OnTimer"), nullptr);
}

}  // namespace
