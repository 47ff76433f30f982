// The start-up and end of the kit's units in a program, in the order of the
// program's start: the kit application object (earlier-instance mutex,
// store, timer pool, hand cursor), the animated menu unit (global hint
// window, check bitmaps), the drag source unit (clipboard format names,
// class factory of the drop source). A program makes its TApplication
// first, holds one TKitUnits, and then runs the COM server's start-up.
//
// The units end after the program's forms are gone: the destructor frees
// the application's forms first (their destroy handlers still reach the
// kit object and its store), then ends the units in reverse order.
#pragma once

#include "dropsource.h"
#include "kitapp.h"
#include "menuunit.h"

class TKitUnits {
 public:
  TKitUnits() = default;
  ~TKitUnits();
  TKitUnits(const TKitUnits&) = delete;
  TKitUnits& operator=(const TKitUnits&) = delete;

  TJovApplication& Kit() { return kit_; }

 private:
  TJovApplication kit_;
  AnimatedMenus98::TUnit menus_;
  DragDrop::TUnit dragDrop_;
};
