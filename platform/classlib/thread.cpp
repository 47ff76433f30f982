// TThread and the synchronisation window.
#include <mutex>

#include "classes.h"
#include "typinfo.h"

namespace {

// Lives on the stack of the thread that calls Synchronize. SendMessageA does not return until the
// message is dealt with, so both the request and the method it points to outlive the call.
struct SyncRequest {
  const std::function<void()>* method;
  std::exception_ptr error;
  bool ran = false;
};

// The window lives in the GUI thread; workers read the handle under the lock.
std::mutex syncLock;
HWND syncWindow = nullptr;

LRESULT CALLBACK SyncWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != CM_EXECPROC) return DefWindowProcA(hwnd, msg, wParam, lParam);
  auto* request = reinterpret_cast<SyncRequest*>(lParam);
  // Set before the method is called, so a request that was never handled can be told from a method
  // that threw.
  request->ran = true;
  try {
    (*request->method)();
  } catch (...) {
    // An exception must not unwind through the window procedure into the system's code, so it is
    // carried back and rethrown in the thread that asked.
    request->error = std::current_exception();
  }
  return 1;
}

}  // namespace

void StartSynchronizeWindow() {
  // A window's messages are handled in the thread that created it, so a call from a worker creates
  // nothing.
  if (GetCurrentThreadId() != MainThreadID) return;
  std::lock_guard<std::mutex> guard(syncLock);
  if (syncWindow) return;
  HWND hwnd = AllocateHWnd(nullptr);
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SyncWindowProc));
  syncWindow = hwnd;
}

void StopSynchronizeWindow() {
  HWND hwnd;
  {
    // The handle is cleared first, so new callers see that the window is gone. The window is
    // destroyed outside the lock because a request answered meanwhile may itself take syncLock,
    // which is not recursive.
    std::lock_guard<std::mutex> guard(syncLock);
    hwnd = syncWindow;
    syncWindow = nullptr;
  }
  // Requests already sent are still answered while the window goes away.
  if (hwnd) DeallocateHWnd(hwnd);
}

bool SynchronizeWindowActive() {
  std::lock_guard<std::mutex> guard(syncLock);
  return syncWindow != nullptr;
}

void CheckSynchronize() {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> guard(syncLock);
    hwnd = syncWindow;
  }
  // Sent messages are delivered inside PeekMessage whatever its filter; the
  // filter keeps every posted message except ours in the queue.
  MSG msg;
  while (hwnd && PeekMessageA(&msg, hwnd, CM_EXECPROC, CM_EXECPROC, PM_REMOVE)) DispatchMessageA(&msg);
  // Without a window this still lets sent messages through, while -1 with PM_NOREMOVE takes
  // nothing from the queue.
  if (!hwnd) PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE);
}

DWORD WaitWithSynchronize(HANDLE Handle, DWORD Timeout) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (Timeout != INFINITE) {
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
      // 32 ms. With a Timeout of 500 and 120 spent, the next wait is 380.
      DWORD spent = GetTickCount() - start;
      if (spent >= Timeout) return WaitForSingleObject(Handle, 0);
      left = Timeout - spent;
    }
    // Only sent messages wake this wait, so posted input stays queued for the normal message loop.
    DWORD r = MsgWaitForMultipleObjects(1, &Handle, FALSE, left, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0 + 1) {
      CheckSynchronize();
      continue;
    }
    return r == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : r == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_FAILED;
  }
}

void TThread::Synchronize(const std::function<void()>& Method) {
  if (GetCurrentThreadId() == MainThreadID) {
    Method();
    return;
  }
  HWND hwnd;
  {
    // Only the copy is made under the lock. Holding it across SendMessageA would deadlock with the
    // main thread, which takes the same lock in CheckSynchronize.
    std::lock_guard<std::mutex> guard(syncLock);
    hwnd = syncWindow;
  }
  if (!hwnd) throw EThread("Synchronize: the application's synchronisation window is gone");
  SyncRequest request{&Method, nullptr};
  SendMessageA(hwnd, CM_EXECPROC, 0, reinterpret_cast<LPARAM>(&request));
  if (!request.ran) throw EThread("Synchronize: the application's synchronisation window is gone");
  if (request.error) std::rethrow_exception(request.error);
}

// ---------------------------------------------------------------------------

ORVO_CLASS_INFO(TThread)

TThread::TThread() {
  StartSynchronizeWindow();
  // Starts suspended, so that derived constructors finish before Execute can run.
  handle_ = CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &threadId_);
  if (!handle_) throw EThread("Thread creation error: " + SysErrorMessage(GetLastError()));
}

TThread::~TThread() {
  // A thread that deletes itself must not wait for its own end.
  if (!finished_ && GetCurrentThreadId() != threadId_) {
    if (!started_) {
      // Never ran: let the thread start and leave without Execute.
      terminated_ = true;
      OnTerminate = nullptr;
    }
    Terminate();
    freeOnTerminate_ = false;  // its owner frees it now
    started_ = true;
    bool running = true;
    // Each ResumeThread call undoes one suspension, so a thread suspended twice needs two calls
    // before it can run and be waited for.
    for (; suspendCount_ > 0 && running; --suspendCount_) running = ResumeThread(handle_) != DWORD(-1);
    if (running) WaitFor();
  }
  if (handle_) CloseHandle(handle_);
}

DWORD WINAPI TThread::ThreadProc(LPVOID Parameter) {
  auto* thread = static_cast<TThread*>(Parameter);
  try {
    if (!thread->terminated_) thread->Execute();
  } catch (...) {
    thread->fatalException_ = std::current_exception();
  }
  // Both values are read now because the object may be deleted before the return.
  bool freeIt = thread->freeOnTerminate_;
  DWORD result = thread->returnValue_;
  if (thread->OnTerminate) {
    try {
      Synchronize([thread] { thread->OnTerminate(thread); });
    } catch (...) {
      // The thread ends anyway; nobody is left to tell.
    }
  }
  // Must precede the delete: the destructor skips its shutdown and wait once this is set.
  thread->finished_ = true;
  if (freeIt) delete thread;
  return result;
}

void TThread::Resume() {
  if (suspendCount_ == 0) return;
  // Once it runs, a thread that frees itself may be gone at any moment: the
  // object is brought up to date first and not touched after a success.
  bool wasStarted = started_;
  started_ = true;
  suspended_ = --suspendCount_ > 0;
  HANDLE handle = handle_;
  // On failure the bookkeeping is put back as it was before the error is raised.
  if (ResumeThread(handle) == DWORD(-1)) {
    started_ = wasStarted;
    suspended_ = true;
    ++suspendCount_;
    RaiseLastWin32Error();
  }
}

void TThread::Suspend() {
  if (SuspendThread(handle_) == DWORD(-1)) RaiseLastWin32Error();
  ++suspendCount_;
  suspended_ = true;
}

DWORD TThread::WaitFor() {
  // The main thread has to keep answering Synchronize here, or a worker blocked in it would never
  // end and both would wait forever.
  if (GetCurrentThreadId() == MainThreadID) WaitWithSynchronize(handle_);
  else WaitForSingleObject(handle_, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(handle_, &code);
  return code;
}

namespace {
// Indexed by TThreadPriority, and searched in reverse by Priority(), so the order must follow that
// enumeration.
const int kPriorities[] = {THREAD_PRIORITY_IDLE,   THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                           THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                           THREAD_PRIORITY_TIME_CRITICAL};
}

TThreadPriority TThread::Priority() const {
  int p = GetThreadPriority(handle_);
  for (int i = 0; i < 7; ++i)
    if (kPriorities[i] == p) return TThreadPriority(i);
  return tpNormal;
}

void TThread::SetPriority(TThreadPriority Value) {
  if (!SetThreadPriority(handle_, kPriorities[Value])) RaiseLastWin32Error();
}
