// Shared by the docking toolbar tests: an application object per test, a
// pump that waits for a condition, real mouse and key input, and pixels as
// painted.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "forms.h"
#include "pump.h"
#include "sendinput.h"

namespace tb97test {

// Each test gets its own application object; the forms it owns go with it.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TApplication* app() const { return app_.get(); }

 private:
  std::unique_ptr<TApplication> app_;
};

using orvo::test::Pump;
using orvo::test::PumpUntil;

// Real input through SendInput.
using orvo::test::MoveMouse;  // screen coordinates; waits until it is there
using orvo::test::MouseButton;
void KeyDown(WORD Key);
void KeyUp(WORD Key);
void PressKey(WORD Key);
// A press at the current place and its release.
void Click();

// Input played from another thread while this one handles messages, so
// that modal loops (a drag, a menu) run as they do for the user.
class InputScript {
 public:
  InputScript& Move(int X, int Y);   // and waits until the pointer is there
  InputScript& Glide(int X, int Y, int Steps = 6);  // from the last point
  InputScript& Down(bool Left = true);
  InputScript& Up(bool Left = true);
  InputScript& KeyDown(WORD Key);
  InputScript& KeyUp(WORD Key);
  InputScript& Wait(int Ms);
  // Runs Action in the input thread (to look at the screen while the GUI
  // thread sits in a modal loop).
  InputScript& Call(std::function<void()> Action);
  // Plays the steps (each followed by a short pause) and pumps meanwhile.
  void Run(int TimeoutMs = 15000);

 private:
  struct Step {
    enum Kind { move, down, up, keyDown, keyUp, wait, call } kind;
    int x = 0, y = 0;
    std::function<void()> action;
    Step(Kind K, int X = 0, int Y = 0) : kind(K), x(X), y(Y) {}
  };
  static DWORD WINAPI Play(LPVOID Self);
  void CloseLeftMenus() const;
  std::vector<Step> steps_;
  DWORD guiThread_ = 0;
  POINT last_{-1, -1};
};

// A form built in code, shown and active.
TForm* ShownForm(TComponent* Owner, int X = 100, int Y = 100, int W = 500, int H = 400);

// The colour a window shows at a client point (painted first).
COLORREF ClientPixel(HWND Wnd, int X, int Y);
// The colour at a window point (non-client area included).
COLORREF WindowPixel(HWND Wnd, int X, int Y);

inline COLORREF Sys(int Index) { return GetSysColor(Index); }

}  // namespace tb97test
