/*
 * Keeps one shared state for the menus and wraps the few system calls they have in common: sound,
 * caret and the reading of native menu entries.
 */
#include "menustate.h"

#include <mmsystem.h>

#include <algorithm>

#include "menuunit.h"

namespace AnimatedMenus98 {

TMenusState& Menus() {
  static TMenusState state;
  return state;
}

int EffectivePopupDelay() { return std::max(Menus().PopupDelay, 50); }

namespace {

void SystemSound(const std::string& Name) { sndPlaySoundA(Name.c_str(), SND_ASYNC | SND_NODEFAULT); }

TMenuSoundProc soundProc = SystemSound;

}  // namespace

TMenuSoundProc SetMenuSoundProc(TMenuSoundProc Proc) {
  TMenuSoundProc old = soundProc;
  soundProc = Proc ? Proc : SystemSound;
  return old;
}

void PlayMenuSound(const std::string& Name) {
  if (!Name.empty()) soundProc(Name);
}

void HideMenuCaret() {
  if (Menus().CaretHidden) return;
  // Windows counts HideCaret calls, so the flag pairs one hide with one show, however often popups
  // open or close in between.
  Menus().CaretHidden = true;
  HideCaret(nullptr);
}

void ShowMenuCaret() {
  if (!Menus().CaretHidden) return;
  Menus().CaretHidden = false;
  ShowCaret(nullptr);
}

bool ReadMenuEntry(HMENU Menu, int Position, TMenuEntry& Entry) {
  if (!Menu || Position < 0) return false;
  char text[257] = {};
  MENUITEMINFOA mii{};
  mii.cbSize = MenuItemInfoSize;
  mii.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA;
  mii.dwTypeData = text;
  mii.cch = 256;
  // On failure Entry keeps its old contents.
  if (!GetMenuItemInfoA(Menu, UINT(Position), TRUE, &mii)) return false;
  Entry.Type = mii.fType;
  Entry.State = mii.fState;
  Entry.Id = mii.wID;
  Entry.SubMenu = mii.hSubMenu;
  Entry.Checked = mii.hbmpChecked;
  Entry.Unchecked = mii.hbmpUnchecked;
  Entry.Data = mii.dwItemData;
  // Type must be stored before this test, because Separator reads it. Bitmap and owner-drawn
  // entries carry no string, so their text is emptied.
  if (Entry.Separator()) Entry.Text = "-";
  else if (mii.fType & (MFT_BITMAP | MFT_OWNERDRAW)) Entry.Text.clear();
  else Entry.Text = text;
  return true;
}

}  // namespace AnimatedMenus98
