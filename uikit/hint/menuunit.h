// The module-wide state of the animated menu unit, which both programs link:
// its initialization makes the global hint window and loads the check
// bitmaps; its finalization removes the unit's hooks and frees what the
// initialization and the menus made. The menus themselves read and write
// the rest of this state.
//
// A program runs the initialization once at start, after making its
// application object, and the finalization at its end: hold a
// AnimatedMenus98::TUnit in main for that.
#pragma once
#include <windows.h>

#include <string>

#include "classes.h"
#include "graphics.h"
#include "hintwin98.h"

namespace AnimatedMenus98 {

// Everything the unit keeps for the whole program.
struct TUnitState {
  bool Initialized = false;
  // The global hint window the initialization made (freed by the
  // finalization while it is still the global one).
  THintWindow98* OwnHintWindow = nullptr;
  // The living menu bars, in creation order (not owned).
  TList* MenuBars = nullptr;
  // The record every read of a menu handle goes through, and its text buffer.
  MENUITEMINFOA MenuItemInfo{};
  char MenuItemText[256] = {};
  // The module bitmaps "CHECKMARK" and "RADIOITEM" (16 x 16).
  HBITMAP CheckMarkBitmap = nullptr;
  HBITMAP RadioItemBitmap = nullptr;
  // The menu message hook and the MDI hook of the GUI thread, when installed.
  HHOOK GetMessageHook = nullptr;
  HHOOK CBTHook = nullptr;
  // The 8 x 8 check pattern, made on first use.
  TBitmap* CheckPattern = nullptr;
  // The system commands and the names of their item bitmaps.
  struct TSystemItem {
    WPARAM Command;
    std::string Name;
  };
  TSystemItem SystemItems[6] = {{SC_RESTORE, "SYSTEMRESTORE"},   {SC_MOVE, "SYSTEMMOVE"},
                                {SC_SIZE, "SYSTEMSIZE"},         {SC_MINIMIZE, "SYSTEMMINIMIZE"},
                                {SC_MAXIMIZE, "SYSTEMMAXIMIZE"}, {SC_CLOSE, "SYSTEMCLOSE"}};
  // Sound events: a popup opens, an item is chosen, a window closes.
  std::string PopupSound = "MenuPopup";
  std::string CommandSound = "MenuCommand";
  std::string CloseSound;
};

TUnitState& Unit();

// The global hint window (null before the initialization and after the
// finalization).
inline THintWindow98* HintWindow() { return THintWindow98::Global(); }

// The size of the menu item record the unit passes: the record without its
// last field (44 bytes in 32-bit programs), which every version of the
// menu functions takes.
inline constexpr UINT MenuItemInfoSize = UINT(offsetof(MENUITEMINFOA, hbmpItem));

// Once per program: seeds the random generator, makes the global hint
// window (without owner) and the list of menu bars, sets the menu item
// record's size and loads the two bitmaps from the program's resources.
void Initialize();
// Once, at the end: removes the hooks, frees the check pattern, the global
// hint window and the list of menu bars, deletes the bitmaps and clears the
// system item and sound names.
void Finalize();

// A random number from 0 to Range - 1 (the animations' random choice).
int Random(int Range);

// Runs the initialization for its lifetime.
class TUnit {
 public:
  TUnit() { Initialize(); }
  ~TUnit() { Finalize(); }
  TUnit(const TUnit&) = delete;
  TUnit& operator=(const TUnit&) = delete;
};

}  // namespace AnimatedMenus98
