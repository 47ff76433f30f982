// What the animated menus share across their classes, besides the menu
// unit's state of the kit (menuunit.h): the one open popup menu, the bar
// button used last, the flags of the bar's keyboard mode, the last mouse
// positions, the popup delay; the sounds; the caret, hidden once while a
// menu is open; and the reading of native menu entries.
#pragma once
#include <windows.h>

#include <string>

#include "graphics.h"

class TMenuItem;

namespace AnimatedMenus98 {

class TPopupMenu98;
class TToolbarButton98;
class TMainMenu98;

struct TMenusState {
  // The one open popup menu, or none.
  TPopupMenu98* CurrentPopup = nullptr;
  // The bar button used last: keyboard mode starts there.
  TToolbarButton98* LastMenuButton = nullptr;
  // Alt or F10 closed a menu, or a button was clicked by its accelerator:
  // the next key-up does not enter keyboard mode.
  bool AltCancelled = false;
  // Hot tracking onto another bar button closed the open popup: the next
  // mouse move clicks the button under the mouse.
  bool SwitchPending = false;
  // The last mouse positions a bar button and a popup window processed.
  TPoint LastBarMouse{-100, -100};
  TPoint LastPopupMouse{-100, -100};
  // Milliseconds before a submenu opens (at least 50 when used).
  int PopupDelay = 250;
  // The bar an item change is updating, and whether that change began it.
  TMainMenu98* UpdatingBar = nullptr;
  // A click on the caption posted messages of its own that must be eaten.
  bool CaptionReentry = false;
  // The menus hid the caret.
  bool CaretHidden = false;
};

TMenusState& Menus();

// The popup delay in use: PopupDelay, at least 50.
int EffectivePopupDelay();

// Sounds are played through this routine (sndPlaySoundA, asynchronous,
// without default sound); tests put their own in place. Returns the old one.
using TMenuSoundProc = void (*)(const std::string& Name);
TMenuSoundProc SetMenuSoundProc(TMenuSoundProc Proc);
// Plays a sound event by name; nothing for an empty name.
void PlayMenuSound(const std::string& Name);

// Hides the caret of the thread once, and shows it again once.
void HideMenuCaret();
void ShowMenuCaret();

// One entry of a native menu, read by position.
struct TMenuEntry {
  UINT Type = 0;
  UINT State = 0;
  UINT Id = 0;
  HMENU SubMenu = nullptr;
  HBITMAP Checked = nullptr;
  HBITMAP Unchecked = nullptr;
  ULONG_PTR Data = 0;
  std::string Text;  // "-" for a separator

  bool Separator() const { return (Type & MFT_SEPARATOR) != 0; }
  bool Grayed() const { return (State & (MFS_GRAYED | MFS_DISABLED)) != 0; }
};
// False when the position cannot be read.
bool ReadMenuEntry(HMENU Menu, int Position, TMenuEntry& Entry);

}  // namespace AnimatedMenus98
