// The application's exception handler hook and message windows.
#include <mutex>

#include "classes.h"

// Set during static initialisation, so this is the id of the thread that runs it, the main thread
// in a normal program start.
DWORD MainThreadID = GetCurrentThreadId();

namespace {

std::mutex handlerLock;
// A local static is built on first use, so static initialisers elsewhere can set a handler early.
// Hold handlerLock while using the reference.
TExceptionHandler& Handler() {
  static TExceptionHandler handler;
  return handler;
}

std::string ApplicationTitle() {
  std::string name = ExtractFileName(ParamStr(0));
  return ChangeFileExt(name, "");
}

}  // namespace

// Returns the previous handler so a caller can put it back later; an empty NewHandler brings back
// the message box of ShowException.
TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler NewHandler) {
  std::lock_guard<std::mutex> guard(handlerLock);
  TExceptionHandler old = std::move(Handler());
  Handler() = std::move(NewHandler);
  return old;
}

// E must not be null, since it is rethrown to find its type. EAbort ends silently.
void ShowException(const std::exception_ptr& E) {
  std::string text;
  try {
    std::rethrow_exception(E);
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown exception";
  }
  // "Disk full" is shown as "Disk full."; an empty text stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  // Owned by the thread's active window, which has the keyboard again once
  // the box is answered.
  MessageBoxA(GetActiveWindow(), text.c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONSTOP);
}

// Call it from inside a catch block: elsewhere there is no current exception and it returns at
// once.
void ApplicationHandleException(TObject* Sender) noexcept {
  std::exception_ptr e = std::current_exception();
  if (!e) return;
  TExceptionHandler handler;
  {
    // Copied under the lock but called outside it, because the mutex is not recursive and a
    // handler may itself call SetApplicationExceptionHandler.
    std::lock_guard<std::mutex> guard(handlerLock);
    handler = Handler();
  }
  try {
    if (handler) handler(Sender, e);
    else ShowException(e);
  } catch (...) {
    // A failing handler has nowhere left to report to.
  }
}

// ---------------------------------------------------------------------------
// AllocateHWnd

namespace {

const char kUtilWindowClass[] = "OrvoUtilWindow";

LRESULT CALLBACK UtilWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!method) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TMessage message{msg, wParam, lParam, 0};
  try {
    // A copy: the method may free its own window (and the stored method).
    TWndMethod call = *method;
    call(message);
  } catch (...) {
    // An exception must not unwind into the system code that called this procedure. The reply is
    // then whatever Result held, 0 if the method had not set it.
    ApplicationHandleException(nullptr);
  }
  return message.Result;
}

void RegisterUtilClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc = {};
    // Windows start on the default procedure, so the messages sent during creation never reach the
    // method.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kUtilWindowClass;
    RegisterClassA(&wc);
  });
}

HWND MakeUtilWindow(TWndMethod Method, HWND Parent) {
  RegisterUtilClass();
  HWND hwnd = CreateWindowExA(Parent ? 0 : WS_EX_TOOLWINDOW, kUtilWindowClass, "", Parent ? 0 : WS_POPUP, 0, 0, 0, 0,
                              Parent, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!hwnd) throw EOutOfResources("Error creating window: " + SysErrorMessage(GetLastError()));
  if (Method) {
    // The method is stored before the procedure that reads it is installed. The window owns this
    // heap copy until DeallocateHWnd deletes it.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(Method))));
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UtilWindowProc));
  }
  return hwnd;
}

}  // namespace

// A top-level popup, not a message-only window: broadcasts must reach it.
HWND AllocateHWnd(TWndMethod Method) { return MakeUtilWindow(std::move(Method), nullptr); }

HWND AllocateMessageHWnd(TWndMethod Method) { return MakeUtilWindow(std::move(Method), HWND_MESSAGE); }

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd || !IsWindow(Wnd)) return;
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  // The default procedure goes back first, so the messages DestroyWindow sends no longer reach the
  // method, which is deleted last. Call this on the thread that created the window, as
  // DestroyWindow requires.
  SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  SetWindowLongPtrA(Wnd, GWLP_USERDATA, 0);
  DestroyWindow(Wnd);
  delete method;
}
