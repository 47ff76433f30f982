// Helpers the standard controls share (not part of the library's interface).
#pragma once
#include "controls.h"

// The text metrics of a font (the system font for nullptr), measured on
// the screen.
TEXTMETRICA FontMetrics(TFont* Font);

// Answers a reflected WM_CTLCOLOR... message with the control's font colour
// and brush; false for any other message.
bool HandleCtlColor(TWinControl* Control, TMessage& Message);

// Binds a control's canvas to the screen's device context for measuring,
// whether or not the control is on a window yet; undone by Release or the
// destructor.
class ScreenCanvas {
 public:
  explicit ScreenCanvas(TCanvas* Canvas);
  ~ScreenCanvas() { Release(); }
  ScreenCanvas(const ScreenCanvas&) = delete;
  ScreenCanvas& operator=(const ScreenCanvas&) = delete;
  void Release();

 private:
  TCanvas* canvas_;
  HDC dc_;
};

// Draws a 3D frame of Width pixels inside Rect (top and left in TopColor,
// bottom and right in BottomColor) and shrinks Rect by it.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

