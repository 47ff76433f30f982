// THintWindow98: a hint window that shows a hint of several lines below the
// mouse cursor, keeps itself inside the work area and hides itself after
// the application's hint hide pause. The animated menus show their items'
// hints in the global instance (menuunit.h).
//
// A hint's lines are separated by "&#13;" or by a line break (CR LF, CR or
// LF); only the short part of a hint (before "|") is shown.
#pragma once
#include <string>
#include <vector>

#include "controls.h"
#include "timer.h"

class THintWindow98 : public THintWindow {
  ORVO_CLASS(THintWindow98, THintWindow)
  // The first one made becomes the global hint window.
  explicit THintWindow98(TComponent* AOwner);
  // Clears the global reference when it is this window.
  ~THintWindow98() override;

  // Ignores Rect: shows Hint at the cursor.
  void ActivateHint(TRect Rect, const std::string& Hint) override;
  // Shows the hint's lines at the cursor (nothing for an empty hint) and
  // starts the hide timer again.
  void ShowHintText(const std::string& Hint);
  // Stops the hide timer and hides the window (its handle is released).
  void HideHint();

  // The lines of the hint being shown.
  TStringList* Lines() const { return lines_; }
  TTimer* HideTimer() const { return hideTimer_; }

  // The global hint window: the first instance made and still alive.
  static THintWindow98* Global();

 protected:
  void Paint() override;

 private:
  void HideTimerExpired(TObject* Sender);

  TStringList* lines_;
  TTimer* hideTimer_;
};

// The rectangle a hint may take: the screen minus the task bar.
TRect HintWorkArea(HWND Window);
// The lines of a hint's text.
std::vector<std::string> HintLines(const std::string& Text);
