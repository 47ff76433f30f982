// Shared by the animated menu tests: an application object and the menu
// unit per test, a shown interposer form, menus built in code, the sounds
// the menus play, and the pixels they show on the screen.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animatedmenus98.h"
#include "image.h"
#include "input.h"
#include "pixels.h"

namespace menus98test {

using namespace AnimatedMenus98;
using namespace orvo::test;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TApplication* app() const { return app_.get(); }

  // An interposer form built in code, shown at (X, Y) and active.
  AnimatedMenus98::TForm* ShowForm(int X = 100, int Y = 100, int W = 500, int H = 360);
  // The mouse to a corner where no window of the tests stands.
  static void MouseAway();
  AnimatedMenus98::TForm* form = nullptr;

 public:
  // The sounds played since the test started, in order.
  static std::vector<std::string>& Sounds();

 private:
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<TUnit> unit_;
  TMenuSoundProc oldSound_ = nullptr;
};

// Adds an interposer item, owned by the menu's owner: "-" makes a separator.
AnimatedMenus98::TMenuItem* AddItem(::TMenuItem* Parent, const std::string& Caption, TShortCut ShortCut = 0,
                                    TNotifyEvent OnClick = {});

// A popup menu of the form without animations, with the items
//   "&Open" (Ctrl+O), "&Save", "-", "&Disabled" (disabled), "C&hecked"
//   (checked), "&More" with "Sub &one" and "Sub &two".
TPopupMenu98* SampleMenu(TComponent* Owner);

// What the screen shows in a rectangle (screen coordinates).
Image ScreenImage(const RECT& R);
Image WindowImage(HWND Wnd);
RECT WindowRect(HWND Wnd);
// The colour as the screen shows it.
Rgba ScreenColor(TColor Color);
// How many pixels of Image in R (image coordinates) have the colour.
int CountColor(const Image& Image, const RECT& R, Rgba Colour);

// Runs Script in a thread of its own while this thread handles messages
// through the application (for input that a modal loop, such as the
// caption's move loop or a plain toolbar button's menu, must see).
void RunWithInput(const std::function<void()>& Script, int TimeoutMs = 10000);
// Input from such a script: a pointer move (waiting until the pointer is
// there), a button, a key.
void SendMove(int X, int Y);
void SendButton(bool Left, bool Down);
void SendKey(WORD Key, bool Up);

// Waits (handling messages) until the popup menu's window is open, or closed;
// a loaded machine was seen to take more than 3 s.
bool WaitOpen(TPopupMenu98* Menu, bool Open = true, int TimeoutMs = 20000);
// The deepest open window of the current popup.
TPopupMenu98Form* DeepestWindow();
// The screen point of the middle of a popup window's row.
POINT RowPoint(TPopupMenu98Form* Window, int Position);

}  // namespace menus98test
