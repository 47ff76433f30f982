/*
 * Places forms on the screen and draws growing series of focus rectangles over it. Explode and
 * ExplodeExt first settle the start point and step count, then take the control's screen
 * rectangle, compute the whole list of frames and hand it to DrawSeries. The two frame routines
 * only do arithmetic and touch no window; the drawing and waiting happen in DrawSeries and Wait.
 */
#include "screeneffects.h"

#include <cmath>

void CenterOnScreen(TControl* Control) {
  if (!Control) return;
  Control->SetBounds((Screen->Width() - Control->Width()) / 2, (Screen->Height() - Control->Height()) / 2,
                     Control->Width(), Control->Height());
}

int ShowCentredOver(TForm* Owner, TForm* Form, bool Modal) {
  if (!Owner || !Form) return 0;
  Form->SetPosition(poDefault);
  // The right and bottom edges are corrected before the left and top, so a form larger than the
  // screen ends at 0, its top-left corner visible. With Owner at 700 and 300 wide, Form 400 wide
  // and a screen of 1000, left starts at 650 and becomes 600.
  int left = Owner->Left() + (Owner->Width() - Form->Width()) / 2;
  if (left + Form->Width() > Screen->Width()) left = Screen->Width() - Form->Width();
  if (left < 0) left = 0;
  int top = Owner->Top() + (Owner->Height() - Form->Height()) / 2;
  if (top + Form->Height() > Screen->Height()) top = Screen->Height() - Form->Height();
  if (top < 0) top = 0;
  Form->SetBounds(left, top, Form->Width(), Form->Height());
  return Modal ? Form->ShowModal() : 0;
}

// A control without a window handle has only bounds relative to its parent's client area, so the
// parent's client origin is added. Control must not be null.
TRect ScreenRectOf(TControl* Control) {
  auto* win = dynamic_cast<TWinControl*>(Control);
  if (win && win->HandleAllocated()) {
    RECT r{};
    GetWindowRect(win->Handle(), &r);
    return r;
  }
  TRect r = Control->BoundsRect();
  if (Control->Parent()) {
    TPoint origin = Control->Parent()->ClientOrigin();
    OffsetRect(&r, origin.x, origin.y);
  }
  return r;
}

namespace {

int T(double Value) { return int(std::trunc(Value)); }

void Normalise(int& X, int& Y, int& Steps) {
  if (X < 0) {
    POINT p{};
    GetCursorPos(&p);
    X = p.x;
    Y = p.y;
  }
  if (Steps <= 3) Steps = 40;
}

void Wait(int Delay) {
  // volatile keeps the compiler from dropping a loop that has no other effect.
  volatile int spin = 0;
  for (int i = 0; i < Delay * 10000; ++i) spin = spin + 1;
}

void DrawSeries(const std::vector<TRect>& Frames, int Delay) {
  if (Delay <= 0) Delay = 1;
  HDC dc = GetDC(nullptr);
  // Drawn twice: the focus rectangle inverts, so the second pass erases.
  for (int pass = 0; pass < 2; ++pass)
    for (const TRect& frame : Frames) {
      Wait(Delay);
      DrawFocusRect(dc, &frame);
    }
  ReleaseDC(nullptr, dc);
}

}  // namespace

// Each size is added to the already truncated corner. R (100,50)-(300,150) from (0,0) in 4 steps
// gives (25,12)-(75,37) first and R itself last.
std::vector<TRect> ExplodeFrames(const TRect& R, int X, int Y, int Steps) {
  std::vector<TRect> frames;
  if (Steps <= 0) return frames;
  const double dL = double(R.left - X) / Steps, dT = double(R.top - Y) / Steps;
  const double dW = double(R.right - R.left) / Steps, dH = double(R.bottom - R.top) / Steps;
  for (int i = 1; i <= Steps; ++i) {
    TRect f;
    f.left = T(dL * i + X);
    f.top = T(dT * i + Y);
    f.right = T(dW * i + f.left);
    f.bottom = T(dH * i + f.top);
    frames.push_back(f);
  }
  return frames;
}

std::vector<TRect> ExplodeExtFrames(const TRect& R, int X, int Y, int Steps, int BoxWidth, int BoxHeight,
                                    bool Trail) {
  std::vector<TRect> frames;
  if (Steps <= 0) return frames;
  // Both phases meet at (mx, R.bottom): the trail ends there and the growth starts there, moving
  // up by R's height. For R (100,50)-(300,150), X 0, 5 steps and a 20 x 10 box, mx is 50 and the
  // first growing frame is (60,130)-(116,158).
  const int mx = X + (R.left - X) / 2;
  if (Trail) {
    const double dx = double(mx - X) / Steps, dy = double(R.bottom - Y) / Steps;
    for (int i = 1; i <= Steps; ++i) {
      TRect f;
      f.left = T(dx * i + X);
      f.top = T(dy * i + Y);
      f.right = f.left + BoxWidth;
      f.bottom = f.top + BoxHeight;
      frames.push_back(f);
    }
  }
  const double dx = double(R.left - mx) / Steps, dy = double(R.top - R.bottom) / Steps;
  const double dw = double(R.right - R.left - BoxWidth) / Steps;
  const double dh = double(R.bottom - R.top - BoxHeight) / Steps;
  for (int i = 1; i <= Steps; ++i) {
    TRect f;
    f.left = T(dx * i + mx);
    f.top = T(dy * i + R.bottom);
    f.right = T(dw * i + f.left + BoxWidth);
    f.bottom = T(dh * i + f.top + BoxHeight);
    frames.push_back(f);
  }
  return frames;
}

void Explode(TControl* Control, int X, int Y, int Steps, int Delay) {
  if (!Control) return;
  Normalise(X, Y, Steps);
  DrawSeries(ExplodeFrames(ScreenRectOf(Control), X, Y, Steps), Delay);
}

void ExplodeExt(TControl* Control, int X, int Y, int Steps, int BoxWidth, int BoxHeight, int Delay, bool Trail) {
  if (!Control) return;
  Normalise(X, Y, Steps);
  DrawSeries(ExplodeExtFrames(ScreenRectOf(Control), X, Y, Steps, BoxWidth, BoxHeight, Trail), Delay);
}
