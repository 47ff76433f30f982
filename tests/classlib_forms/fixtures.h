// Shared by the tests of controls, forms and the application object: a fresh
// application object per test, a message pump that waits for a condition,
// real input through SendInput, and small recording controls.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "forms.h"
#include "sendinput.h"

namespace formstest {

// Each test gets its own application object (the current one while it
// lives); the forms it owns go with it.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TApplication* app() const { return app_.get(); }

 private:
  std::unique_ptr<TApplication> app_;
};

// Handles messages until Done is true or the time is up; returns Done().
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 3000);
// Handles messages for a while.
void Pump(int Ms);

// Real input, as the user makes it.
void MoveMouse(int X, int Y);  // screen coordinates
using orvo::test::MouseButton;
void PressKey(WORD Key);
// The centre of a control on the screen.
POINT ScreenCentre(TControl* Control);

// A form built in code, shown at a known place.
TForm* ShownForm(TComponent* Owner, int X = 100, int Y = 100, int W = 400, int H = 300);

// A windowless control that records what reaches it.
class TProbe : public TGraphicControl {
  ORVO_CLASS(TProbe, TGraphicControl)
  explicit TProbe(TComponent* AOwner);
  std::vector<std::string> Log;
  std::vector<UINT> Messages;  // the ones that reached Dispatch
  int Paints = 0;
  bool ThrowInPaint = false;

 protected:
  void Paint() override;
  void Click() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Dispatch(TMessage& Message) override;
};

// A windowed control with its own class that records messages and paints.
class TWinProbe : public TCustomControl {
  ORVO_CLASS(TWinProbe, TCustomControl)
  explicit TWinProbe(TComponent* AOwner);
  std::vector<UINT> Messages;  // the ones that reached Dispatch
  std::vector<std::string> Log;
  int Paints = 0;
  bool ThrowInPaint = false;
  bool Popup = false;          // its window is a top-level popup without a parent control
  bool WantsDialogKeys = false;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void DoEnter() override;
  void DoExit() override;
};

}  // namespace formstest
