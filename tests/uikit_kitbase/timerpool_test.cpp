// The timer pool: entries on multiples of the base tick, counters and call
// limits, removal, the Windows timer's life, and ticks through the message
// loop (re-entry, exceptions).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "forms.h"
#include "kitapp.h"

namespace {

// The pool is driven in two ways: RunTicks calls Tick by hand, which gives exact tick numbers, and
// PumpUntil runs a message loop so that real WM_TIMER messages arrive. Tests that tick by hand do
// not pump, so the Windows timer adds no ticks of its own. The base tick is 50 ms, which makes a
// 300 ms entry due on every sixth tick. All entries share one tick count, which starts at 1 and
// starts over when an entry is added. The pool is declared after the application and so is
// destroyed before it.
struct TimerPoolTest : ::testing::Test {
  std::unique_ptr<TApplication> app = std::make_unique<TApplication>(nullptr);
  std::unique_ptr<TJovTimerPool> pool = std::make_unique<TJovTimerPool>(nullptr, 50);

  // Runs the given number of ticks by hand; returns the tick counts at
  // which Fired grew.
  std::vector<int> RunTicks(int n, const int& fired) {
    std::vector<int> at;
    for (int i = 0; i < n; ++i) {
      int before = fired;
      // Read before the call, because Tick moves the count on; the stored number is that of the
      // tick that fired. The handler raises fired through the reference while Tick runs.
      int tick = pool->TickCount();
      pool->Tick();
      if (fired != before) at.push_back(tick);
    }
    return at;
  }
};

// Returns false when the time is up. Some tests pass a condition that is never true, just to keep
// messages flowing for a set time.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (!done()) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    if (GetTickCount() - start > DWORD(timeoutMs)) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(5);
  }
  return true;
}

}  // namespace

TEST(TimerPoolBasics, DefaultsAndTheBaseInterval) {
  TJovTimerPool plain(nullptr);
  EXPECT_EQ(plain.MinInterval(), 1000);
  EXPECT_EQ(plain.WindowHandle(), nullptr);  // no window before the first need
  // At run time a new base is ignored.
  plain.SetMinInterval(100);
  EXPECT_EQ(plain.MinInterval(), 1000);

  TJovTimerPool given(nullptr, 250);
  EXPECT_EQ(given.MinInterval(), 250);
  TJovTimerPool zero(nullptr, 0);  // a zero base would divide by zero later
  EXPECT_EQ(zero.MinInterval(), 1000);
}

TEST(TimerPoolBasics, BaseIntervalIsTakenWhileLoading) {
  TComponent root(nullptr);
  TJovTimerPool* pool;
  {
    // Components created under root count as loading until Finish is called, and only then is a
    // new base interval accepted.
    TReader reader(&root);
    pool = new TJovTimerPool(&root);
    pool->SetMinInterval(100);
    // While loading, a later valid value replaces an earlier one, so 200 takes the place of 100.
    // The 20 after it is refused and leaves 200 standing.
    SetOrdProp(pool, "MinInterval", 200);
    pool->SetMinInterval(20);  // out of range
    reader.Finish();
  }
  EXPECT_EQ(pool->MinInterval(), 200);
  pool->SetMinInterval(300);
  EXPECT_EQ(pool->MinInterval(), 200);
}

TEST(TimerPoolBasics, ItemNeedsPoolAndList) {
  TList list;
  TJovTimerPool pool(nullptr, 50);
  try {
    TJovTimerItem item(nullptr, 1, &list);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "TJovTimerItem: Invalid Owner or List");
  }
  EXPECT_THROW(TJovTimerItem(&pool, 1, nullptr), EInvalidOperation);
}

TEST_F(TimerPoolTest, EntriesFireOnMultiplesOfTheirTicks) {
  int fired = 0;
  std::vector<int> counters;
  pool->AddTimer(7, 300, [&](TObject* Sender) {
    EXPECT_EQ(Sender, pool.get());
    ++fired;
    // The counter already includes the running call, so the handler reads 1 on its first call.
    counters.push_back(pool->FindTimer(7)->Counter());
  });
  EXPECT_TRUE(pool->Running());
  EXPECT_EQ(pool->TickCount(), 1);
  EXPECT_EQ(RunTicks(18, fired), (std::vector<int>{6, 12, 18}));
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 3}));

  // Off and on again: the counter restarts at 1.
  TJovTimerItem* item = pool->FindTimer(7);
  item->SetActive(false);
  EXPECT_EQ(item->Counter(), 0);
  // Six ticks always hold one multiple of six, so an active entry would have fired here once more.
  RunTicks(6, fired);
  EXPECT_EQ(fired, 3);
  item->SetActive(true);
  counters.clear();
  RunTicks(12, fired);
  EXPECT_EQ(counters, (std::vector<int>{1, 2}));
}

TEST_F(TimerPoolTest, AddingRestartsTheCountForAll) {
  int a = 0, b = 0;
  pool->AddTimer(1, 100, [&](TObject*) { ++a; });
  RunTicks(3, a);  // ticks 1..3: fires at 2
  EXPECT_EQ(a, 1);
  pool->AddTimer(2, 150, [&](TObject*) { ++b; });
  // After three ticks the count stood at 4; adding sets it back to 1 and brings both entries into
  // step. Over ticks 1 to 6 the 100 ms entry then fires at 2, 4 and 6, the 150 ms entry at 3 and
  // 6.
  EXPECT_EQ(pool->TickCount(), 1);
  std::vector<int> atA = RunTicks(6, a);
  EXPECT_EQ(atA, (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(b, 2);  // ticks 3 and 6
}

TEST_F(TimerPoolTest, WithoutOwnHandlerThePoolEventFires) {
  std::vector<std::pair<WORD, int>> calls;
  pool->SetOnTimer([&](TObject* Sender, WORD Ident, int Counter) {
    EXPECT_EQ(Sender, pool.get());
    calls.emplace_back(Ident, Counter);
  });
  // With a null handler the pool's own event gets the ident and the counter. This ident is above
  // 32767 and would arrive negative if it passed through a signed 16-bit value.
  pool->AddTimer(0xFD05, 50, nullptr);
  pool->Tick();
  pool->Tick();
  EXPECT_EQ(calls, (std::vector<std::pair<WORD, int>>{{0xFD05, 1}, {0xFD05, 2}}));
}

TEST_F(TimerPoolTest, CallLimitSwitchesTheEntryOffAfterItsLastCall) {
  std::vector<int> counters;
  pool->AddTimer(3, 50, [&](TObject*) { counters.push_back(pool->FindTimer(3)->Counter()); });
  TJovTimerItem* item = pool->FindTimer(3);
  item->SetCallLimit(2);
  // Five ticks are due but only two calls happen: the entry switches itself off once its counter
  // has reached the limit.
  for (int i = 0; i < 5; ++i) pool->Tick();
  EXPECT_EQ(counters, (std::vector<int>{1, 2}));
  EXPECT_FALSE(item->Active());
  EXPECT_EQ(pool->ActiveCount(), 0);
  EXPECT_TRUE(pool->Running());  // switching off does not touch the Windows timer

  item->SetCallLimit(0);
  item->SetActive(true);  // a limit of 0 keeps it off
  EXPECT_FALSE(item->Active());
  // With -1 the entry can be switched on again, although it had used up its earlier limit.
  item->SetCallLimit(-1);
  item->SetActive(true);
  EXPECT_TRUE(item->Active());
}

TEST_F(TimerPoolTest, SetIntervalTakesOnlyMultiplesOfTheBase) {
  pool->AddTimer(1, 300, nullptr);
  TJovTimerItem* item = pool->FindTimer(1);
  pool->Tick();
  // 75 is no multiple of 50 and is ignored without an error, while AddTimer raises for such an
  // interval.
  item->SetInterval(75);
  EXPECT_EQ(item->Interval(), 300);
  EXPECT_EQ(item->TicksPerCall(), 6);
  // Zero means one base tick here, so the interval becomes 50; AddTimer refuses zero.
  item->SetInterval(0);
  EXPECT_EQ(item->Interval(), 50);
  EXPECT_EQ(item->TicksPerCall(), 1);
  item->SetInterval(1000);
  EXPECT_EQ(item->TicksPerCall(), 20);
}

TEST_F(TimerPoolTest, DuplicateIdentsAndBadIntervalsLeaveThePoolAlone) {
  pool->AddTimer(9, 100, nullptr);
  EXPECT_THROW(pool->AddTimer(9, 200, nullptr), EListError);
  EXPECT_THROW(pool->AddTimer(10, 120, nullptr), Exception);
  EXPECT_THROW(pool->AddTimer(10, 0, nullptr), Exception);
  EXPECT_EQ(pool->Count(), 1);
  // The refused calls have added nothing, so this entry is the second and AddTimer returns its
  // index, 1.
  EXPECT_EQ(pool->AddTimer(10, 150, nullptr), 1);
  EXPECT_EQ(pool->IndexOfTimer(10), 1);
  EXPECT_EQ(pool->IndexOfTimer(11), -1);
}

TEST_F(TimerPoolTest, RemovingTheLastEntryStopsTheWindowsTimer) {
  pool->RemoveTimer(42);  // not there: nothing
  EXPECT_EQ(pool->FindTimer(42), nullptr);
  pool->AddTimer(1, 100, nullptr);
  pool->AddTimer(2, 100, nullptr);
  pool->RemoveTimer(1);
  EXPECT_TRUE(pool->Running());
  EXPECT_EQ(pool->Count(), 1);
  pool->RemoveTimer(2);
  EXPECT_FALSE(pool->Running());
  EXPECT_EQ(pool->Count(), 0);
  // No WM_TIMER reaches the window any more.
  EXPECT_FALSE(KillTimer(pool->WindowHandle(), 1));
}

TEST_F(TimerPoolTest, HandlersMayRemoveEntriesDuringATick) {
  std::vector<WORD> fired;
  pool->AddTimer(1, 50, [&](TObject*) {
    fired.push_back(1);
    // The list gets shorter while Tick is still going through it. The checks therefore fix only
    // the first and the last call and leave open whether entry 2 also runs in the first tick.
    pool->RemoveTimer(1);  // itself, from its own call
  });
  pool->AddTimer(2, 50, [&](TObject*) { fired.push_back(2); });
  pool->Tick();
  pool->Tick();
  EXPECT_EQ(pool->Count(), 1);
  EXPECT_EQ(fired.front(), 1);
  EXPECT_EQ(fired.back(), 2);
}

TEST_F(TimerPoolTest, ClearFreesEveryEntry) {
  for (WORD i = 1; i <= 5; ++i) pool->AddTimer(i, 100, nullptr);
  pool->Clear();
  EXPECT_EQ(pool->Count(), 0);
  EXPECT_FALSE(pool->Running());
}

TEST_F(TimerPoolTest, TicksArriveThroughTheMessageLoop) {
  int fired = 0;
  pool->AddTimer(1, 100, [&](TObject*) { ++fired; });
  EXPECT_TRUE(PumpUntil([&] { return fired >= 3; }));
}

TEST_F(TimerPoolTest, TicksDuringANestedLoopAreDropped) {
  int calls = 0, during = -1, after = -1;
  pool->AddTimer(1, 50, [&](TObject*) {
    // Only the first call opens a nested loop; the second just shows that ticks resume after it.
    if (++calls > 1) return;
    during = pool->TickCount();
    Sleep(120);  // several WM_TIMER periods
    // Pumps for 300 ms, about six periods, inside the handler. An equal tick count before and
    // after means that the WM_TIMER messages handled here were dropped and not counted later.
    PumpUntil([] { return false; }, 300);
    after = pool->TickCount();
  });
  ASSERT_TRUE(PumpUntil([&] { return calls >= 2; }));
  EXPECT_EQ(during, after);
}

TEST_F(TimerPoolTest, AHandlerThatRaisesGoesToTheApplicationAndTicksGoOn) {
  std::vector<TObject*> senders;
  std::vector<std::string> messages;
  app->OnException = [&](TObject* Sender, const std::exception& E) {
    senders.push_back(Sender);
    messages.push_back(E.what());
  };
  int calls = 0;
  pool->AddTimer(1, 50, [&](TObject*) {
    ++calls;
    if (calls == 1) throw Exception("handler failed");
  });
  // Three calls show that the timer survives the exception, and the single recorded sender shows
  // that only the failing call was reported.
  ASSERT_TRUE(PumpUntil([&] { return calls >= 3; }));
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], pool.get());
  EXPECT_EQ(messages[0], "handler failed");
}

TEST_F(TimerPoolTest, AHandlerMayFreeThePool) {
  bool freed = false;
  pool->AddTimer(1, 50, [&](TObject*) {
    // The pool goes while its own tick is still on the call stack, with entry 2 due on the same
    // tick.
    pool.reset();
    freed = true;
  });
  pool->AddTimer(2, 50, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return freed; }));
  // Keeps the loop running a little longer, so that a timer message left over from the freed pool
  // would show up.
  PumpUntil([] { return false; }, 200);
}
