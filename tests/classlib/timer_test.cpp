// TTimer and message windows.
#include <gtest/gtest.h>

#include <algorithm>

#include "classes.h"
#include "pump.h"
#include "responder.h"
#include "timer.h"

namespace {

using orvo::test::IsMessageOnly;
using orvo::test::Pump;
using orvo::test::PumpUntil;
using orvo::test::ThreadWindows;


// Puts a recording handler in place of the application's exception handler for its own lifetime
// and restores the previous one at the end. The handler holds this, so a spy must not be copied or
// moved. Only exceptions derived from std::exception are recorded; others would leave the handler
// again.
struct HandlerSpy {
  std::vector<std::string> messages;
  TObject* sender = nullptr;
  TExceptionHandler previous;
  HandlerSpy() {
    previous = SetApplicationExceptionHandler([this](TObject* s, std::exception_ptr e) {
      sender = s;
      try {
        // An exception_ptr cannot be read directly; throwing it again gives access to the text.
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        messages.push_back(x.what());
      }
    });
  }
  ~HandlerSpy() { SetApplicationExceptionHandler(previous); }
};

}  // namespace

TEST(Timer, TicksOnlyWhileEnabledWithAHandler) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  int ticks = 0;
  TObject* sender = nullptr;
  timer.SetInterval(10);
  timer.SetOnTimer([&](TObject* s) {
    ++ticks;
    sender = s;
  });
  PumpUntil([&] { return ticks >= 3; });
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(sender, &timer);
  timer.SetEnabled(false);
  Pump(30);  // drain a tick already queued
  // Taken after the drain, so the 60 ms that follow, room for about six ticks, must add nothing.
  int stopped = ticks;
  Pump(60);
  EXPECT_EQ(ticks, stopped);
}

TEST(Timer, MakesNoTopLevelWindow) {
  // A form holds several timers; each top-level window costs the display.
  const int before = ThreadWindows();
  {
    TTimer timer(nullptr);
    EXPECT_EQ(ThreadWindows(), before);
    int ticks = 0;
    timer.SetInterval(10);
    timer.SetOnTimer([&](TObject*) { ++ticks; });
    // Ticks are checked too, so a timer that makes no window because it does not work cannot pass.
    PumpUntil([&] { return ticks >= 2; });
    EXPECT_GE(ticks, 2);
  }
  EXPECT_EQ(ThreadWindows(), before);
}

TEST(Timer, MayBeFreedInsideItsOwnTick) {
  TComponent owner(nullptr);
  auto* timer = new TTimer(&owner);
  int ticks = 0;
  timer->SetInterval(5);
  timer->SetOnTimer([&](TObject* s) {
    ++ticks;
    // Frees the timer, and with it the closure now running, so nothing may touch either after this
    // line. The owner has to drop the timer from its list, or it would free it a second time.
    delete static_cast<TTimer*>(s);
  });
  // Room for about twenty ticks of 5 ms, yet only the first may come.
  Pump(100);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Timer, AnExceptionGoesToTheApplicationAndTheTimerKeepsRunning) {
  HandlerSpy spy;
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    ++ticks;
    throw EInvalidOperation("tick " + IntToStr(ticks));
  });
  PumpUntil([&] { return ticks >= 3; });
  ASSERT_GE(spy.messages.size(), 3u);
  EXPECT_EQ(spy.messages[0], "tick 1");
  EXPECT_EQ(spy.messages[2], "tick 3");
  EXPECT_EQ(spy.sender, &timer);
}

TEST(Timer, TheDefaultHandlerShowsTheMessageAndStaysSilentOnAbort) {
  orvo::test::ModalResponder responder(IDOK);
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) {
    if (++ticks == 1) Abort();
    // Disabled before the throw, because the message box runs a loop of its own that could deliver
    // more ticks and so open more boxes.
    timer.SetEnabled(false);
    throw EConvertError("Bad value");
  });
  PumpUntil([&] { return ticks >= 2; });
  Pump(50);
  ASSERT_EQ(responder.Seen().size(), 1u);
  // The full stop comes from the handler: "Bad value" is shown as "Bad value.".
  EXPECT_EQ(responder.Seen()[0].text, "Bad value.");
}

TEST(MessageWindow, MessagesGoToTheMethodAndExceptionsToTheHandler) {
  // The top-level window and the message-only one alike.
  for (auto allocate : {&AllocateHWnd, &AllocateMessageHWnd}) {
    HandlerSpy spy;
    std::vector<UINT> seen;
    HWND wnd = allocate([&](TMessage& m) {
      seen.push_back(m.Msg);
      if (m.Msg == WM_USER + 1) m.Result = 42;
      if (m.Msg == WM_USER + 2) throw EInvalidOperation("boom");
      if (m.Msg == WM_USER + 3) m.Result = 7;
    });
    ASSERT_TRUE(IsWindow(wnd));
    EXPECT_FALSE(IsWindowVisible(wnd));
    EXPECT_EQ(IsMessageOnly(wnd), allocate == &AllocateMessageHWnd);
    EXPECT_EQ(SendMessageA(wnd, WM_USER + 1, 0, 0), 42);
    // The exception must not cross the window procedure: the spy gets it and the sender sees a
    // result of 0.
    EXPECT_EQ(SendMessageA(wnd, WM_USER + 2, 0, 0), 0);
    EXPECT_EQ(spy.messages, std::vector<std::string>{"boom"});
    // Posted messages arrive through the loop.
    ASSERT_TRUE(PostMessageA(wnd, WM_USER + 3, 0, 0));
    // Counts one message instead of comparing the whole list, as the window also receives messages
    // from the system.
    PumpUntil([&] { return std::count(seen.begin(), seen.end(), UINT(WM_USER + 3)) == 1; });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), UINT(WM_USER + 3)), 1);
    DeallocateHWnd(wnd);
    EXPECT_FALSE(IsWindow(wnd));
  }
}
