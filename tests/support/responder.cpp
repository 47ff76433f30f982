/*
 * Answers dialogs from inside their own modal loops. A CBT hook on the thread notices a window of
 * a listed class being activated and sets a short timer on it; the timer's callback records the
 * dialog and runs the next queued action, or clicks the default button. Hook and timer procedures
 * are static and find their object through the thread's active pointer, so responders must end in
 * the reverse order of their creation.
 */
#include "responder.h"

#include <algorithm>
#include <exception>

namespace orvo::test {

namespace {
// One responder per thread is active; nested ones stack.
thread_local ModalResponder* active = nullptr;
constexpr UINT_PTR kAnswerTimer = 0x4F52;

std::string WindowText(HWND hwnd) {
  char buffer[4096] = {};
  GetWindowTextA(hwnd, buffer, sizeof buffer);
  return buffer;
}

std::string ClassOf(HWND hwnd) {
  char buffer[256] = {};
  GetClassNameA(hwnd, buffer, sizeof buffer);
  return buffer;
}

// Empty texts add no line: statics "A", "" and "B" give "A\nB". The class is compared without
// case, as Windows treats class names.
BOOL CALLBACK CollectStatic(HWND child, LPARAM lParam) {
  auto* text = reinterpret_cast<std::string*>(lParam);
  if (_stricmp(ClassOf(child).c_str(), "Static") == 0) {
    std::string t = WindowText(child);
    if (!t.empty()) {
      if (!text->empty()) *text += '\n';
      *text += t;
    }
  }
  return TRUE;
}
}  // namespace

ModalResponder::ModalResponder(int defaultButton) : defaultButton_(defaultButton) {
  previous_ = active;
  active = this;
  hook_ = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

ModalResponder::~ModalResponder() {
  if (hook_) UnhookWindowsHookEx(hook_);
  active = previous_;
}

void ModalResponder::Press(int buttonId) {
  queue_.push_back([buttonId](HWND dialog) { Click(dialog, buttonId); });
}

void ModalResponder::Then(Action action) { queue_.push_back(std::move(action)); }

void ModalResponder::AlsoAnswerClass(const std::string& className) {
  classes_.push_back(className);
}

// Posted, not sent, so the calling action finishes before the dialog handles the command. Without
// such a control the handle is null, but the command still goes out.
void ModalResponder::Click(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

std::string ModalResponder::ItemText(HWND dialog, int id) {
  return WindowText(GetDlgItem(dialog, id));
}

void ModalResponder::SetItemText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}

LRESULT CALLBACK ModalResponder::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  ModalResponder* self = active;
  if (self && code == HCBT_ACTIVATE) {
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    const std::string cls = ClassOf(hwnd);
    const bool wanted = std::find(self->classes_.begin(), self->classes_.end(), cls) !=
                        self->classes_.end();
    // A window is activated again whenever focus returns to it, and with nested responders each
    // one's hook runs this procedure for the same activation. The list keeps the answer to one per
    // window.
    const bool known = std::find(self->handled_.begin(), self->handled_.end(), hwnd) !=
                       self->handled_.end();
    if (wanted && !known) {
      self->handled_.push_back(hwnd);
      // Answer from the dialog's own message loop, once it is fully up.
      SetTimer(hwnd, kAnswerTimer, 10, TimerProc);
    }
  }
  return CallNextHookEx(self ? self->hook_ : nullptr, code, wParam, lParam);
}

void CALLBACK ModalResponder::TimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // Timers repeat; without this, an action that pumps messages would be entered again at the next
  // tick.
  KillTimer(hwnd, id);
  if (active) active->Answer(hwnd);
}

void ModalResponder::Answer(HWND dialog) {
  SeenDialog seen{ClassOf(dialog), WindowText(dialog), {}};
  EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&seen.text));
  // Recorded before the action runs, because the action may close the dialog.
  seen_.push_back(seen);
  Action action;
  if (!queue_.empty()) {
    action = std::move(queue_.front());
    // Taken off the queue first, so a dialog opened by the action itself gets the following
    // answer.
    queue_.pop_front();
  } else {
    const int button = defaultButton_;
    action = [button](HWND d) { Click(d, button); };
  }
  // An exception must not unwind through the system's message dispatch. Cancelling instead lets
  // the modal loop end, and the test can read the error afterwards.
  try {
    action(dialog);
  } catch (const std::exception& e) {
    errors_.push_back(e.what());
    Click(dialog, IDCANCEL);
  } catch (...) {
    errors_.push_back("unknown exception in a responder action");
    Click(dialog, IDCANCEL);
  }
}

}  // namespace orvo::test
