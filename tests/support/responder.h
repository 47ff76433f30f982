// Answers modal message boxes and dialogs opened by the calling thread, so a
// test never blocks on one. Each box or dialog that opens while the responder
// lives is recorded (class, caption, texts) and then answered: by the next
// queued answer, or by pressing the default button.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace orvo::test {

struct SeenDialog {
  std::string className;  // "#32770" for message boxes and dialogs
  std::string caption;
  std::string text;       // texts of the static controls, joined by '\n'
};

class ModalResponder {
 public:
  using Action = std::function<void(HWND dialog)>;

  // defaultButton is pressed for dialogs that find no queued answer.
  explicit ModalResponder(int defaultButton = IDCANCEL);
  ~ModalResponder();
  ModalResponder(const ModalResponder&) = delete;
  ModalResponder& operator=(const ModalResponder&) = delete;

  // Next dialog: press this button (IDOK, IDYES, a control id...).
  void Press(int buttonId);
  // Next dialog: run this action; it must end the dialog (see Click, End).
  void Then(Action action);
  // Also answer top-level windows of this class (e.g. a library's own forms).
  void AlsoAnswerClass(const std::string& className);

  const std::vector<SeenDialog>& Seen() const { return seen_; }
  // Failures inside actions (exceptions), reported instead of lost.
  const std::vector<std::string>& Errors() const { return errors_; }

  // Helpers for actions.
  static void Click(HWND dialog, int buttonId);
  static std::string ItemText(HWND dialog, int id);
  static void SetItemText(HWND dialog, int id, const std::string& text);

 private:
  static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK TimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD);
  void Answer(HWND dialog);

  HHOOK hook_ = nullptr;
  int defaultButton_;
  std::deque<Action> queue_;
  std::vector<std::string> classes_{"#32770"};
  std::vector<HWND> handled_;
  std::vector<SeenDialog> seen_;
  std::vector<std::string> errors_;
  ModalResponder* previous_ = nullptr;
};

}  // namespace orvo::test
