// Real pointer input, as the user makes it (SendInput), for every kind of
// GUI test: with the plain pump (pump.h) or the application's (input.h).
#pragma once

namespace orvo::test {

// Sends the pointer to a screen point (absolute input, rounded so that the
// system's way back lands on the pixel itself) without waiting for it.
void SendMouseTo(int X, int Y);

// Presses or releases the left or the right button where the pointer is.
void MouseButton(bool Left, bool Down);

}  // namespace orvo::test
