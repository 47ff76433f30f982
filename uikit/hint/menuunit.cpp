/*
 * Sets up and tears down the one state record that the animated menus share. Unit hands out that
 * record, Initialize fills it and Finalize empties it again, with the Initialized flag turning a
 * repeated call of either into a plain return. Random draws from a generator that Initialize
 * seeds.
 */
#include "menuunit.h"

#include <random>

namespace AnimatedMenus98 {

namespace {
std::minstd_rand& Generator() {
  static std::minstd_rand generator;
  return generator;
}
}  // namespace

TUnitState& Unit() {
  static TUnitState state;
  return state;
}

void Initialize() {
  TUnitState& u = Unit();
  if (u.Initialized) return;
  // The process id sets apart two programs started within the same clock tick.
  Generator().seed(GetTickCount() ^ GetCurrentProcessId());
  // A global hint window that already exists is not recorded as our own, so Finalize will not
  // delete it.
  if (!THintWindow98::Global()) u.OwnHintWindow = new THintWindow98(nullptr);
  // The names a previous finalization cleared.
  const TUnitState fresh;
  for (int i = 0; i < 6; ++i) u.SystemItems[i] = fresh.SystemItems[i];
  u.PopupSound = fresh.PopupSound;
  u.CommandSound = fresh.CommandSound;
  u.CloseSound = fresh.CloseSound;
  u.MenuBars = new TList;
  u.MenuItemInfo = MENUITEMINFOA{};
  u.MenuItemInfo.cbSize = MenuItemInfoSize;
  HINSTANCE program = GetModuleHandleA(nullptr);
  u.CheckMarkBitmap = LoadBitmapA(program, "CHECKMARK");
  u.RadioItemBitmap = LoadBitmapA(program, "RADIOITEM");
  u.Initialized = true;
}

void Finalize() {
  TUnitState& u = Unit();
  if (!u.Initialized) return;
  if (u.GetMessageHook) UnhookWindowsHookEx(u.GetMessageHook);
  if (u.CBTHook) UnhookWindowsHookEx(u.CBTHook);
  u.GetMessageHook = u.CBTHook = nullptr;
  FreeAndNil(u.CheckPattern);
  if (u.OwnHintWindow && THintWindow98::Global() == u.OwnHintWindow) delete u.OwnHintWindow;
  u.OwnHintWindow = nullptr;
  FreeAndNil(u.MenuBars);
  if (u.CheckMarkBitmap) DeleteObject(u.CheckMarkBitmap);
  if (u.RadioItemBitmap) DeleteObject(u.RadioItemBitmap);
  u.CheckMarkBitmap = u.RadioItemBitmap = nullptr;
  for (auto& item : u.SystemItems) item.Name.clear();
  u.PopupSound.clear();
  u.CommandSound.clear();
  u.CloseSound.clear();
  u.Initialized = false;
}

int Random(int Range) {
  // Keeps zero and negative ranges away from the modulo; a Range of 5 yields 0 to 4.
  if (Range <= 1) return 0;
  return int(Generator()() % unsigned(Range));
}

}  // namespace AnimatedMenus98
