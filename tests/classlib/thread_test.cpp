// Threads and Synchronize: a worker blocked in Synchronize completes while the
// GUI thread sits in a message box, in the filtered pump or in WaitFor.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "classes.h"
#include "responder.h"

using orvo::test::ModalResponder;

namespace {

// Runs a given closure as the thread body and hands it the worker itself, so that the closure can
// reach Terminated and SetReturnValue, which the using lines make public. The closures here mostly
// hold references to locals of the test, so the thread has to end before those locals go.
class TWorker : public TThread {
 public:
  explicit TWorker(std::function<void(TWorker*)> body) : body_(std::move(body)) {}
  using TThread::Terminated;
  using TThread::SetReturnValue;

 protected:
  void Execute() override { body_(this); }

 private:
  std::function<void(TWorker*)> body_;
};

}  // namespace

TEST(Thread, CreatedSuspendedRunsOnResumeAndReturnsItsValue) {
  std::atomic<bool> ran{false};
  TWorker worker([&](TWorker* self) {
    ran = true;
    self->SetReturnValue(7);
  });
  // Gives a thread that started too early the time to set ran; without the pause the check could
  // pass merely by being quick.
  Sleep(50);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(worker.Suspended());
  worker.Resume();
  EXPECT_EQ(worker.WaitFor(), 7u);
  EXPECT_TRUE(ran);
  EXPECT_EQ(worker.ReturnValue(), 7u);
}

TEST(Thread, TerminateAndFreeOnTerminate) {
  std::atomic<int> loops{0};
  // Manual reset and not signalled at first: once OnTerminate sets it, it stays set, even if that
  // happens before the wait begins.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto* worker = new TWorker([&](TWorker* self) {
    while (!self->Terminated()) {
      ++loops;
      Sleep(1);
    }
  });
  worker->SetFreeOnTerminate(true);
  worker->OnTerminate = [&](TObject*) {
    EXPECT_EQ(GetCurrentThreadId(), MainThreadID);
    SetEvent(done);
  };
  worker->SetPriority(tpLower);
  EXPECT_EQ(worker->Priority(), tpLower);
  worker->Resume();
  while (loops == 0) Sleep(1);  // a lower-priority thread may start late under load
  worker->Terminate();  // frees itself; OnTerminate runs in this thread
  // A plain wait would hang: OnTerminate, which sets the event, needs this very thread to run it,
  // so the wait has to serve requests meanwhile.
  EXPECT_EQ(WaitWithSynchronize(done, 10000), DWORD(WAIT_OBJECT_0));
  CloseHandle(done);
  EXPECT_GT(loops, 0);
}

TEST(Thread, SuspendAndResumeCountAndFreeingASuspendedThreadEndsIt) {
  std::atomic<int> loops{0};
  auto* worker = new TWorker([&](TWorker* self) {
    while (!self->Terminated()) {
      ++loops;
      Sleep(1);
    }
  });
  worker->Resume();
  while (loops == 0) Sleep(1);
  worker->Suspend();
  // The count is now 2. The first Resume below leaves 1 and the thread still stopped, the second
  // leaves 0 and lets it run.
  worker->Suspend();
  Sleep(20);  // a loop under way when it was suspended may still count
  const int stopped = loops;
  worker->Resume();
  EXPECT_TRUE(worker->Suspended());
  Sleep(30);
  EXPECT_EQ(loops, stopped);
  worker->Resume();
  EXPECT_FALSE(worker->Suspended());
  // Bounded, so a thread that never starts again fails the check below and does not hang the test.
  for (int i = 0; i < 2000 && loops == stopped; ++i) Sleep(1);
  EXPECT_GT(loops, stopped);
  // The body can leave its loop only when it runs and sees Terminated, so a destructor that waited
  // without resuming would never return.
  worker->Suspend();
  delete worker;  // terminates, resumes and waits
}

TEST(Thread, SelfFreeingThreadsThatEndAtOnce) {
  // Each may be gone before Resume returns.
  constexpr int kThreads = 40;
  // A plain int will do: OnTerminate runs in the GUI thread, the one that also reads the count.
  int terminated = 0;
  for (int i = 0; i < kThreads; ++i) {
    auto* worker = new TWorker([](TWorker*) {});
    // Everything is set before Resume, because the pointer may no longer be valid after it.
    worker->SetFreeOnTerminate(true);
    worker->OnTerminate = [&](TObject*) { ++terminated; };
    worker->Resume();
  }
  for (int i = 0; i < 5000 && terminated < kThreads; ++i) {
    CheckSynchronize();
    Sleep(1);
  }
  EXPECT_EQ(terminated, kThreads);
}

TEST(Thread, ExceptionsStayInTheThreadOrCrossBackFromSynchronize) {
  TWorker failing([](TWorker*) { throw EInvalidOperation("in the worker"); });
  failing.Resume();
  failing.WaitFor();
  // An exception that leaves the body is kept for whoever waits. Rethrowing it is the way to check
  // its type.
  EXPECT_THROW(std::rethrow_exception(failing.FatalException()), EInvalidOperation);

  std::string caught;
  TWorker carrier([&](TWorker*) {
    try {
      // Thrown in the GUI thread, raised again in the worker out of Synchronize. The body catches
      // it, so FatalException stays empty.
      TThread::Synchronize([] { throw EConvertError("in the GUI thread"); });
    } catch (const EConvertError& e) {
      caught = e.Message();
    }
  });
  carrier.Resume();
  carrier.WaitFor();
  EXPECT_EQ(caught, "in the GUI thread");
  EXPECT_FALSE(carrier.FatalException());
}

TEST(Synchronize, CompletesWhileTheGuiThreadWaitsForTheWorker) {
  DWORD ranIn = 0;
  TWorker worker([&](TWorker*) { TThread::Synchronize([&] { ranIn = GetCurrentThreadId(); }); });
  worker.Resume();
  worker.WaitFor();  // runs the request meanwhile
  EXPECT_EQ(ranIn, MainThreadID);
}

namespace {
// Closes a box whose loop never ran the request, so the test fails, not hangs.
void CALLBACK GiveUp(HWND box, UINT, UINT_PTR id, DWORD) {
  // The timer goes first, or it could fire again while the box is closing.
  KillTimer(box, id);
  ModalResponder::Click(box, IDCANCEL);
}
}  // namespace

TEST(Synchronize, CompletesWhileTheGuiThreadIsInAMessageBox) {
  ModalResponder responder;
  std::atomic<bool> synced{false};
  std::atomic<HWND> box{nullptr};
  // The worker starts once the box is up; only the box's own loop runs its
  // request, and the worker then answers the box.
  TWorker worker([&](TWorker*) {
    TThread::Synchronize([&] { synced = true; });
    // Reached only after Synchronize returns, so an IDOK answer shows that the request ran inside
    // the loop of the box.
    ModalResponder::Click(box, IDOK);
  });
  responder.Then([&](HWND b) {
    // Stored before Resume, since the worker reads it as soon as its request is done.
    box = b;
    SetTimer(b, 1, 10000, GiveUp);
    worker.Resume();
  });
  EXPECT_EQ(MessageBoxA(nullptr, "waiting", "Sync", MB_OKCANCEL), IDOK);
  EXPECT_TRUE(synced);
  worker.WaitFor();
}

TEST(Synchronize, ARequestWaitingWhenTheWindowGoesIsRefused) {
  std::atomic<bool> ran{false};
  std::string error;
  TWorker worker([&](TWorker*) {
    try {
      TThread::Synchronize([&] { ran = true; });
    } catch (const EThread& e) {
      error = e.Message();
    }
  });
  worker.Resume();
  // Without checking messages, wait until the request is queued here.
  for (int i = 0; i < 2000 && !(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE); ++i) Sleep(1);
  // The high word tells what is in the queue now. The low word tells only what came since the last
  // call, so polling it could miss a request already seen.
  ASSERT_TRUE(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE);
  // Called before this thread handles any message, so the request is still pending and the worker
  // has to get EThread instead of waiting for ever.
  StopSynchronizeWindow();
  EXPECT_EQ(WaitWithSynchronize(worker.Handle(), 10000), DWORD(WAIT_OBJECT_0));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(error.empty());
  // The other tests need the window, so it is put back.
  StartSynchronizeWindow();
  worker.WaitFor();
}

TEST(Synchronize, TheFilteredPumpRunsRequestsButNoOtherMessages) {
  std::atomic<int> requests{0};
  HWND other = AllocateHWnd([](TMessage& m) { m.Result = 0; });
  // Posted before the worker starts, so it is already waiting when the pump begins to look for
  // requests.
  PostMessageA(other, WM_USER + 5, 0, 0);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TWorker worker([&](TWorker*) {
    for (int i = 0; i < 3; ++i) TThread::Synchronize([&] { ++requests; });
  });
  worker.Resume();
  for (int i = 0; i < 1000 && requests < 3; ++i) {
    CheckSynchronize();
    Sleep(2);
  }
  EXPECT_EQ(requests, 3);
  worker.WaitFor();
  MSG msg;
  // PM_REMOVE also takes the message out before its window is destroyed.
  EXPECT_TRUE(PeekMessageA(&msg, other, WM_USER + 5, WM_USER + 5, PM_REMOVE));  // still queued
  DeallocateHWnd(other);
  CloseHandle(stop);
}

TEST(Synchronize, FailsFastOnceTheWindowIsGone) {
  std::string error;
  TWorker worker([&](TWorker*) {
    try {
      TThread::Synchronize([] {});
    } catch (const EThread& e) {
      error = e.Message();
    }
  });
  // Stopped before the worker starts, unlike the test with a waiting request: here Synchronize has
  // to fail on entry.
  StopSynchronizeWindow();
  EXPECT_FALSE(SynchronizeWindowActive());
  worker.Resume();
  worker.WaitFor();
  EXPECT_FALSE(error.empty());
  StartSynchronizeWindow();
  EXPECT_TRUE(SynchronizeWindowActive());
}

TEST(Synchronize, DestroyingAnUnstartedThreadDoesNotRunIt) {
  std::atomic<bool> ran{false};
  { TWorker worker([&](TWorker*) { ran = true; }); }
  EXPECT_FALSE(ran);
}
