// The menu unit's message hook (WH_GETMESSAGE of the GUI thread): the
// popup windows never take the focus, so the hook gives the menus what a
// native menu gets from the system. It sees every message the thread takes
// from its queue before it is dispatched: a mouse press elsewhere closes
// the open menu; Alt and F10 enter the bar's keyboard mode; arrows, Enter,
// Esc and accelerator letters move through the bar and the popups; item
// shortcuts are dispatched; F1 opens an item's help; Alt+Space opens the
// window menu and Alt+Minus the MDI child's. A message the menus handled
// is emptied (WM_NULL) before the application sees it.
#pragma once
#include <windows.h>

#include "controls.h"

namespace AnimatedMenus98 {

class TPopupMenu98Form;

// Installs the hook for the calling thread once (the unit's finalization
// removes it).
void InstallMenuHook();
LRESULT CALLBACK MenuGetMessageHook(int Code, WPARAM WParam, LPARAM LParam);
// What the hook does with one message taken from the queue; true when the
// message is handled and must be emptied.
bool HandleMenuMessage(const MSG& Message);

// An accelerator letter inside an open popup window.
void PopupAccelerator(TPopupMenu98Form* Window, unsigned Key);
// The control is (inside) a popup window, or the toolbar button that opened
// the current popup.
bool IsInsideCurrentPopup(TControl* Control);

}  // namespace AnimatedMenus98
