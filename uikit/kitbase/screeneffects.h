// Centring forms and the explode effects: focus-rectangle frames drawn on
// the screen that grow from a point to a window and are then erased.
#pragma once
#include <windows.h>

#include <vector>

#include "forms.h"

// Puts the control in the middle of the screen, keeping its size.
void CenterOnScreen(TControl* Control);
// Puts Form centred over Owner, kept on the screen (Position becomes
// poDefault); shows it modally when Modal and returns its modal result,
// else 0. Nothing without owner or form.
int ShowCentredOver(TForm* Owner, TForm* Form, bool Modal);

// Frames from the point (X, Y) to the control's window rectangle, drawn
// twice (the second series erases the first). X below 0: from the mouse
// position. Steps of 3 or fewer become 40; Delay (a busy wait of Delay x
// 10000 turns per frame) of 0 or less becomes 1.
void Explode(TControl* Control, int X, int Y, int Steps, int Delay);
// A box of BoxWidth x BoxHeight that first travels from (X, Y) to below the
// window (with Trail) and then moves to the window's top-left while it grows
// to the window's size; the pair of phases drawn twice.
void ExplodeExt(TControl* Control, int X, int Y, int Steps, int BoxWidth, int BoxHeight, int Delay, bool Trail);

// The frames of one series, for a window rectangle R.
std::vector<TRect> ExplodeFrames(const TRect& R, int X, int Y, int Steps);
std::vector<TRect> ExplodeExtFrames(const TRect& R, int X, int Y, int Steps, int BoxWidth, int BoxHeight,
                                    bool Trail);
// The control's window rectangle on the screen.
TRect ScreenRectOf(TControl* Control);
