/*
 * Keeps trees of menu items in step with native Windows menu handles and routes commands,
 * shortcuts and popup openings back to the items' handlers. Each menu owns a root item that stands
 * for the whole menu and has no entry of its own. A changed item first has its parent's handle
 * patched or rebuilt; the change then climbs to the root and its menu, which redraws the bar if
 * needed. Handles are made on demand, and each entry carries its item's pointer as data, by which
 * entries are found again. Main menus can also show another menu's top level, linked both ways by
 * merged_ and mergedInto_.
 */
#include "menus.h"

#include <algorithm>
#include <deque>

#include "forms.h"

// ---------------------------------------------------------------------------
// Shortcuts and accelerator characters

namespace {

struct KeyName {
  WORD key;
  const char* name;
};
// These names serve both directions: KeyText writes them and TextToShortCut recognizes a key by
// comparing with KeyText's result. Changing a name therefore also changes which shortcut texts can
// be read back.
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},     {VK_ESCAPE, "Esc"},  {VK_RETURN, "Enter"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},  {VK_END, "End"},     {VK_HOME, "Home"},    {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},  {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},
};

// An empty result means the key has no name; ShortCutToText then gives no text at all, and
// TextToShortCut skips the key. Digits and letters need no table because their virtual key codes
// equal their upper-case characters.
std::string KeyText(WORD Key) {
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return std::string(1, char(Key));
  if (Key >= VK_F1 && Key <= VK_F24) return "F" + IntToStr(Key - VK_F1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.key == Key) return k.name;
  // Punctuation keys: the character the keyboard layout gives them.
  if (Key >= VK_OEM_1 || (Key >= VK_MULTIPLY && Key <= VK_DIVIDE)) {
    // For a dead key MapVirtualKey sets the top bit of its result; the mask drops it, so the
    // accent character itself is left. Only printable ASCII is accepted below.
    UINT c = MapVirtualKeyA(Key, 2 /* MAPVK_VK_TO_CHAR */) & 0x7FFF;
    if (c > ' ' && c < 0x7F) return std::string(1, char(c));
  }
  return "";
}

struct Modifier {
  TShortCut flag;
  const char* text;
};
// In the order they are written.
const Modifier kModifiers[] = {{scShift, "Shift+"}, {scCtrl, "Ctrl+"}, {scAlt, "Alt+"}};

bool StartsWithText(const std::string& S, const std::string& Prefix) {
  return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

// CharUpperBuffA follows the system's language rules, so accented letters of the ANSI code page
// are raised too. The second array element is never touched, since the length passed is 1.
char UpperChar(char C) {
  char buffer[2] = {C, 0};
  CharUpperBuffA(buffer, 1);
  return buffer[0];
}

}  // namespace

// Modifiers come out in table order whatever order they were typed in: 'S' with scCtrl and scShift
// gives "Shift+Ctrl+S". Modifiers without a nameable key give an empty string.
std::string ShortCutToText(TShortCut ShortCut) {
  std::string key = KeyText(WORD(ShortCut & 0xFF));
  if (key.empty()) return "";
  std::string text;
  for (const Modifier& m : kModifiers)
    if (ShortCut & m.flag) text += m.text;
  return text + key;
}

// The inverse of ShortCutToText, ignoring case and accepting the modifiers in any order; 0 means
// not understood. "ctrl+shift+f5" loses "ctrl+" in the first pass and "shift+" in the second, the
// third finds nothing, and "f5" matches VK_F5 (0x74), giving 0x74 with scCtrl and scShift.
TShortCut TextToShortCut(const std::string& Text) {
  std::string s = Trim(Text);
  TShortCut flags = 0;
  for (bool found = true; found;) {
    found = false;
    for (const Modifier& m : kModifiers) {
      const std::string prefix = m.text;
      // "Ctrl++" names the plus key: a prefix needs a key after it.
      if (s.size() > prefix.size() && StartsWithText(s, prefix)) {
        flags |= m.flag;
        s = s.substr(prefix.size());
        found = true;
      }
    }
  }
  if (s.empty()) return 0;
  // Each key code is tried against its own name, so no second table is needed. Where two keys have
  // the same name, the lower code wins.
  for (WORD key = 8; key <= 0xFF; ++key) {
    std::string name = KeyText(key);
    if (!name.empty() && SameText(name, s)) return TShortCut(key | flags);
  }
  return 0;
}

// Shift and Ctrl come from the keyboard state, where a negative value means the key is down. Alt
// is read from the context bit of the key message's lParam, so KeyData has to be that of the
// message being handled.
TShortCut ShortCutFromKey(WPARAM Key, LPARAM KeyData) {
  TShortCut shortCut = TShortCut(Key & 0xFF);
  if (GetKeyState(VK_SHIFT) < 0) shortCut |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) shortCut |= scCtrl;
  if (KeyData & 0x20000000) shortCut |= scAlt;
  return shortCut;
}

// Gives the upper-cased character after the first single ampersand, or 0 for none. A doubled
// ampersand is a literal one and is skipped as a pair: "Save && &Exit" gives 'E'. The loop ends
// one short of the last character, so a trailing ampersand marks nothing.
char GetHotkey(const std::string& Text) {
  for (size_t i = 0; i + 1 < Text.size(); ++i) {
    if (Text[i] != '&') continue;
    if (Text[i + 1] == '&') {
      ++i;
      continue;
    }
    return UpperChar(Text[i + 1]);
  }
  return 0;
}

// Single ampersands vanish and doubled ones become one: "R&&D &File" gives "R&D File". Find
// compares captions in this form, so a moved hotkey mark does not hide an item.
std::string StripHotkey(const std::string& Text) {
  std::string result;
  result.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '&') result += Text[i];
    else if (i + 1 < Text.size() && Text[i + 1] == '&') result += Text[++i];
  }
  return result;
}

bool IsAccel(unsigned Key, const std::string& Caption) {
  char hotkey = GetHotkey(Caption);
  return hotkey != 0 && UpperChar(char(Key & 0xFF)) == hotkey;
}

// ---------------------------------------------------------------------------
// Command ids: unique in the program, below the system commands (0xF000).

namespace {

// Indexed by command id, with true for a taken one. As a local static it exists from the first
// call on, even if an item is made while other globals are still being initialized.
std::vector<bool>& CommandsInUse() {
  static std::vector<bool> inUse(1, true);  // 0 is no command
  return inUse;
}

// The lowest free id is used again before the list grows, so an id may pass to a new item as soon
// as its old one is destroyed. Ids must not be kept beyond the item's life. The highest id handed
// out is 0xEFFF.
WORD AllocateCommand() {
  auto& inUse = CommandsInUse();
  auto free = std::find(inUse.begin() + 1, inUse.end(), false);
  if (free != inUse.end()) {
    *free = true;
    return WORD(free - inUse.begin());
  }
  if (inUse.size() >= 0xF000) throw EMenuError("Too many menu items");
  inUse.push_back(true);
  return WORD(inUse.size() - 1);
}

void ReleaseCommand(WORD Command) {
  auto& inUse = CommandsInUse();
  if (Command > 0 && Command < inUse.size()) inUse[Command] = false;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMenuItem

TClass TMenuItem::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TMenuItem>(
      "TMenuItem", {Published("Break", &TMenuItem::Break, &TMenuItem::SetBreak),
                    Published("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption),
                    Published("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked),
                    Published("Default", &TMenuItem::Default, &TMenuItem::SetDefault),
                    Published("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled),
                    Published("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex),
                    Published("HelpContext", &TMenuItem::HelpContext, &TMenuItem::SetHelpContext),
                    Published("Hint", &TMenuItem::Hint, &TMenuItem::SetHint),
                    Published("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem),
                    Published("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut,
                              IntegerTypeInfo("TShortCut")),
                    Published("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible),
                    Published("OnClick", &TMenuItem::OnClick, &TMenuItem::SetOnClick)});
  return &info;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) { command_ = AllocateCommand(); }

// The order matters: leave the parent, empty the handle, delete the subitems, then destroy the
// handle. The id is freed last, when no entry carries it any more.
TMenuItem::~TMenuItem() {
  destroying_ = true;
  // Out of the parent's handle first, so that the submenu is detached from
  // every menu before it is destroyed.
  if (parent_) parent_->Remove(this);
  // DestroyMenu also destroys the submenus still attached, which belong to the subitems.
  // RemoveMenu only detaches them, so each subitem can destroy its own handle. A failed removal
  // ends the loop, which would otherwise run forever.
  if (handle_)
    while (GetMenuItemCount(handle_) > 0)
      if (!RemoveMenu(handle_, 0, MF_BYPOSITION)) break;
  shown_.clear();
  while (!items_.empty()) delete items_.back();  // each leaves this list
  if (handle_) DestroyMenu(handle_);
  ReleaseCommand(command_);
}

TMenuItem* TMenuItem::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EMenuError("Menu index out of range");
  return items_[size_t(Index)];
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

// Index may equal Count(), which appends. An item that already has a parent, or is the root of a
// menu, is refused, and so is this item or one of its ancestors, as the tree would then contain a
// loop. A null Item is ignored.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item) return;
  if (Item->parent_ || Item->menu_) throw EMenuError("Menu inserted twice");
  for (TMenuItem* p = this; p; p = p->parent_)
    if (p == Item) throw EMenuError("A menu item cannot hold itself");
  if (Index < 0 || Index > Count()) throw EMenuError("Menu index out of range");
  const bool hadSubitems = !items_.empty();
  items_.insert(items_.begin() + Index, Item);
  Item->parent_ = this;
  // With subitems already there, this item's entry has its submenu, so only this level is rebuilt.
  // For the first one, the parent level must be rebuilt as well, since EntryInfo attaches a
  // submenu only when Count() is above 0. ReportChange is then enough, the handles being done.
  if (hadSubitems) ChildChanged(Item, true);
  else {
    // The first subitem: this item's entry gets its submenu.
    if (handle_) RebuildHandle();
    if (parent_ && parent_->handle_) parent_->RebuildHandle();
    ReportChange(Item, true);
  }
}

// Detaches the item without deleting it. While this item is being destroyed only the list is
// updated: the subitems' destructors come through here one by one, and rebuilding or reporting for
// each would work on a handle about to go.
void TMenuItem::Remove(TMenuItem* Item) {
  int index = IndexOf(Item);
  if (index < 0) throw EMenuError("Sub-menu is not in menu");
  items_.erase(items_.begin() + index);
  Item->parent_ = nullptr;
  if (destroying_) return;
  if (!items_.empty()) ChildChanged(Item, true);
  else {
    // The last subitem: the entry loses its submenu (the handle stays, empty).
    if (handle_) RebuildHandle();
    if (parent_ && parent_->handle_) parent_->RebuildHandle();
    ReportChange(Item, true);
  }
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(items_.begin(), items_.end(), Item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

TMenuItem* TMenuItem::Find(const std::string& ACaption) const {
  const std::string wanted = StripHotkey(ACaption);
  for (TMenuItem* item : items_)
    if (SameText(StripHotkey(item->caption_), wanted)) return item;
  return nullptr;
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

// Value is the final position, clamped to the list. With A, B, C, moving A to 1 first leaves B, C,
// and inserting at 1 gives B, A, C. An item without a parent is left as it is.
void TMenuItem::SetMenuIndex(int Value) {
  if (!parent_) return;
  TMenuItem* parent = parent_;
  int count = parent->Count();
  Value = std::clamp(Value, 0, count - 1);
  int current = MenuIndex();
  if (Value == current) return;
  parent->items_.erase(parent->items_.begin() + current);
  parent->items_.insert(parent->items_.begin() + Value, this);
  parent->ChildChanged(this, true);
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

// Creates the handle on first use and fills it through RebuildHandle, which asks for the handles
// of subitems that have items of their own, so the whole shown tree is built from one call. Only
// the root of a menu bar gets a bar handle; the rest are popups.
HMENU TMenuItem::Handle() {
  // A window destroyed with its menu takes the menu's handles along.
  if (handle_ && !IsMenu(handle_)) {
    handle_ = nullptr;
    shown_.clear();
  }
  if (!handle_) {
    handle_ = (menu_ && menu_->IsMenuBar()) ? CreateMenu() : CreatePopupMenu();
    if (!handle_) throw EOutOfResources("Cannot create a menu: " + SysErrorMessage(GetLastError()));
    RebuildHandle();
  }
  return handle_;
}

// For a root the menu decides, since a bar's top level can include the items of a merged menu.
// Other items list their own visible subitems.
std::vector<TMenuItem*> TMenuItem::ShownItems() const {
  if (menu_) return menu_->TopLevelItems();
  std::vector<TMenuItem*> shown;
  for (TMenuItem* item : items_)
    if (item->visible_) shown.push_back(item);
  return shown;
}

namespace {

// The entry of Item as it stands in a menu handle; Text keeps the string
// that the record points to.
MENUITEMINFOA EntryInfo(TMenuItem* Item, std::string& Text, bool WithSubmenu) {
  // The returned record points into Text, so Text must outlive it and stay unchanged until the
  // record has been passed to Windows.
  MENUITEMINFOA mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
  if (Item->IsLine()) {
    mii.fType = MFT_SEPARATOR;
    Text.clear();
  } else {
    mii.fType = MFT_STRING;
    Text = Item->Caption();
    if (Item->ShortCut()) {
      std::string key = ShortCutToText(Item->ShortCut());
      // Windows sets what follows a tab in a column of its own, so "Save" with Ctrl+S becomes
      // "Save", a tab, "Ctrl+S".
      if (!key.empty()) Text += '\t' + key;
    }
  }
  if (Item->RadioItem()) mii.fType |= MFT_RADIOCHECK;
  if (Item->Break() == mbBreak) mii.fType |= MFT_MENUBREAK;
  else if (Item->Break() == mbBarBreak) mii.fType |= MFT_MENUBARBREAK;
  if (Item->Checked()) mii.fState |= MFS_CHECKED;
  if (!Item->Enabled()) mii.fState |= MFS_GRAYED;
  if (Item->Default()) mii.fState |= MFS_DEFAULT;
  mii.dwTypeData = Text.data();
  mii.cch = UINT(Text.size());
  // Id, submenu and item pointer are set only when an entry is inserted. An update leaves them out
  // of the mask, so an open submenu stays attached and the entry can still be found by its data.
  if (WithSubmenu) {
    mii.fMask |= MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
    mii.wID = Item->Command();
    mii.hSubMenu = Item->Count() > 0 ? Item->Handle() : nullptr;
    mii.dwItemData = reinterpret_cast<ULONG_PTR>(Item);
  }
  return mii;
}

ULONG_PTR EntryData(HMENU Menu, int Position) {
  MENUITEMINFOA mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_DATA;
  if (!GetMenuItemInfoA(Menu, UINT(Position), TRUE, &mii)) return 0;
  return mii.dwItemData;
}

bool EntryHasSubmenu(HMENU Menu, int Position) {
  MENUITEMINFOA mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_SUBMENU;
  return GetMenuItemInfoA(Menu, UINT(Position), TRUE, &mii) && mii.hSubMenu;
}

}  // namespace

void TMenuItem::RebuildHandle() {
  if (!handle_) return;
  // An entry counts as ours if its data is among the items of the last build. The pointers are
  // only compared, not followed, so the entry of an item just removed from the list is still
  // recognized and taken out.
  auto own = [this](int position) {
    ULONG_PTR data = EntryData(handle_, position);
    return data && std::find(shown_.begin(), shown_.end(), reinterpret_cast<TMenuItem*>(data)) != shown_.end();
  };
  // Our entries go where they were; entries the system added (the MDI
  // child's system menu in front, its buttons behind) stay.
  int count = std::max(GetMenuItemCount(handle_), 0);
  int insertAt = -1;
  for (int i = 0; i < count && insertAt < 0; ++i)
    if (own(i)) insertAt = i;
  if (insertAt < 0) {
    // With none of our entries present, leading entries that have submenus are passed over, so
    // ours land behind a system menu placed in front but before the buttons.
    insertAt = 0;
    while (insertAt < count && EntryHasSubmenu(handle_, insertAt)) ++insertAt;
  }
  // Running backwards keeps the lower positions valid while entries go. With a system entry at 0,
  // ours at 1 to 3 and buttons from 4, the removals are 3, 2, 1 and the new entries start at 1
  // again. RemoveMenu leaves the submenus alive for reinsertion.
  for (int i = count - 1; i >= 0; --i)
    if (own(i)) RemoveMenu(handle_, UINT(i), MF_BYPOSITION);

  shown_ = ShownItems();
  std::string text;
  for (size_t i = 0; i < shown_.size(); ++i) {
    MENUITEMINFOA mii = EntryInfo(shown_[i], text, true);
    InsertMenuItemA(handle_, UINT(insertAt + int(i)), TRUE, &mii);
  }
}

// Changes one entry in place, so that an open menu survives the change. A hidden item has no entry
// and needs nothing done.
void TMenuItem::UpdateEntry(TMenuItem* Source) {
  if (!handle_) return;
  if (std::find(shown_.begin(), shown_.end(), Source) != shown_.end()) {
    int count = std::max(GetMenuItemCount(handle_), 0);
    for (int i = 0; i < count; ++i) {
      if (EntryData(handle_, i) != reinterpret_cast<ULONG_PTR>(Source)) continue;
      std::string text;
      MENUITEMINFOA mii = EntryInfo(Source, text, false);
      // The state goes a flag at a time: set whole, it would also drop
      // what the system keeps there of the entry's open submenu, whose
      // window then stays on the screen after the menu shuts.
      const UINT state = mii.fState;
      // The two calls at the end cover greyed and checked but not default, so the state is written
      // whole only when the default flag really changes.
      const bool wasDefault = (GetMenuState(handle_, UINT(i), MF_BYPOSITION) & MF_DEFAULT) != 0;
      if (wasDefault == ((state & MFS_DEFAULT) != 0)) mii.fMask &= ~UINT(MIIM_STATE);
      SetMenuItemInfoA(handle_, UINT(i), TRUE, &mii);
      EnableMenuItem(handle_, UINT(i), MF_BYPOSITION | (state & MFS_GRAYED ? MF_GRAYED | MF_DISABLED : MF_ENABLED));
      CheckMenuItem(handle_, UINT(i), MF_BYPOSITION | (state & MFS_CHECKED ? MF_CHECKED : MF_UNCHECKED));
      return;
    }
  }
  // Not where it should be: the whole level again.
  if (Source->visible_) RebuildHandle();
}

// The handle is brought up to date before anyone is told, so OnChange handlers and the bar's
// redraw see the new entries. The levels above need no handle work, because their entries refer to
// this same submenu handle.
void TMenuItem::ChildChanged(TMenuItem* Source, bool Rebuild) {
  if (handle_) {
    if (Rebuild) RebuildHandle();
    else UpdateEntry(Source);
  }
  ReportChange(Source, Rebuild);
}

// Climbs to the root, calling OnChange at each level with the level's own item as sender and
// Source unchanged, then hands over to the menu. An item outside any menu just stops at the top.
void TMenuItem::ReportChange(TMenuItem* Source, bool Rebuild) {
  // Nobody listens to a form that is going.
  if (OnChange && !ComponentState().Contains(csDestroying)) OnChange(this, Source, Rebuild);
  if (parent_) parent_->ReportChange(Source, Rebuild);
  else if (menu_) menu_->MenuChanged(Source, Rebuild);
}

void TMenuItem::MenuChanged(bool Rebuild) {
  if (destroying_) return;
  if (parent_) parent_->ChildChanged(this, Rebuild);
  else if (menu_) menu_->MenuChanged(this, Rebuild);
}

// Keeps at most one checked radio item per GroupIndex among siblings. It does not recurse, because
// SetChecked calls it only when a check is turned on.
void TMenuItem::TurnSiblingsOff() {
  if (!parent_) return;
  for (TMenuItem* sibling : parent_->items_)
    if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ && sibling->checked_)
      sibling->SetChecked(false);
}

void TMenuItem::SetCaption(const std::string& Value) {
  if (caption_ == Value) return;
  caption_ = Value;
  MenuChanged(false);
}

void TMenuItem::SetChecked(bool Value) {
  if (checked_ == Value) return;
  checked_ = Value;
  MenuChanged(false);
  if (Value && radioItem_) TurnSiblingsOff();
}

void TMenuItem::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  MenuChanged(false);
}

void TMenuItem::SetDefault(bool Value) {
  if (default_ == Value) return;
  default_ = Value;
  MenuChanged(false);
}

void TMenuItem::SetRadioItem(bool Value) {
  if (radioItem_ == Value) return;
  radioItem_ = Value;
  MenuChanged(false);
  if (Value && checked_) TurnSiblingsOff();
}

void TMenuItem::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  // A hidden item has no entry at all, so showing or hiding it changes the positions and needs a
  // rebuild rather than an update.
  MenuChanged(true);
}

void TMenuItem::SetGroupIndex(unsigned char Value) {
  if (groupIndex_ == Value) return;
  groupIndex_ = Value;
  // A merged bar orders and replaces top-level items by group, so a new group can move or replace
  // entries.
  MenuChanged(true);
  if (radioItem_ && checked_) TurnSiblingsOff();
}

void TMenuItem::SetBreak(TMenuBreak Value) {
  if (break_ == Value) return;
  break_ = Value;
  MenuChanged(false);
}

// The hint is no part of a menu entry and is read when the item is selected, so no change is
// reported.
void TMenuItem::SetHint(const std::string& Value) { hint_ = Value; }

void TMenuItem::SetShortCut(TShortCut Value) {
  if (shortCut_ == Value) return;
  shortCut_ = Value;
  MenuChanged(false);
}

void TMenuItem::SetOnClick(TNotifyEvent Value) { onClick_ = std::move(Value); }

// Enabled is not looked at here; IsShortCut tests it before clicking.
void TMenuItem::Click() {
  if (onClick_) {
    // A copy: the handler may free this item.
    TNotifyEvent handler = onClick_;
    handler(this);
  }
}

// ---------------------------------------------------------------------------
// TMenu

ORVO_CLASS_INFO(TMenu)

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  items_ = new TMenuItem(nullptr);
  items_->menu_ = this;
}

// The root is cut from the menu first, so nothing run while the items are deleted can reach the
// half-destroyed menu through GetParentMenu.
TMenu::~TMenu() {
  items_->menu_ = nullptr;
  delete items_;
}

HMENU TMenu::Handle() const { return items_->Handle(); }

// The root itself is not tested, so the handle of the whole menu finds nothing. Subitems are
// stacked in reverse to come off in order: File with New and Open, followed by Edit, is visited as
// File, New, Open, Edit.
TMenuItem* TMenu::FindItem(UINT_PTR Value, TFindItemKind Kind) const {
  auto matches = [&](const TMenuItem* item) {
    switch (Kind) {
      case fkCommand: return item->command_ == Value;
      case fkHandle: return item->handle_ && reinterpret_cast<UINT_PTR>(item->handle_) == Value;
      case fkShortCut: return item->shortCut_ != 0 && item->shortCut_ == Value;
    }
    return false;
  };
  // Depth first, each item before its subitems.
  std::vector<TMenuItem*> stack(items_->items_.rbegin(), items_->items_.rend());
  while (!stack.empty()) {
    TMenuItem* item = stack.back();
    stack.pop_back();
    if (matches(item)) return item;
    stack.insert(stack.end(), item->items_.rbegin(), item->items_.rend());
  }
  return nullptr;
}

// True means that the id belongs to an item here, whether or not it has a handler.
bool TMenu::DispatchCommand(WORD ACommand) {
  if (ACommand == 0) return false;
  TMenuItem* item = FindItem(ACommand, fkCommand);
  if (!item) return false;
  item->Click();
  return true;
}

// A submenu about to open clicks the item that holds it, which lets the handler set up the
// subitems before they are shown.
bool TMenu::DispatchPopup(HMENU AMenu) {
  TMenuItem* item = FindItem(reinterpret_cast<UINT_PTR>(AMenu), fkHandle);
  if (!item) return false;
  item->Click();
  return true;
}

// Every ancestor is clicked before the item, as if its menus had been opened, so handlers can set
// states first. For Ctrl+N on New under File, depth 0 clicks File and depth 1 clicks New. A
// disabled or hidden step stops the click but still returns true, so the key counts as used.
bool TMenu::IsShortCut(WPARAM Key, LPARAM KeyData) {
  const TShortCut shortCut = ShortCutFromKey(Key, KeyData);
  if ((shortCut & 0xFF) == 0) return false;
  bool handled = false;
  // An ancestor's OnClick may change or free the items below it: then the
  // search starts again (a few times at most).
  for (int attempt = 0; attempt < 8; ++attempt) {
    TMenuItem* item = FindItem(shortCut, fkShortCut);
    if (!item) return handled;
    handled = true;
    bool again = false;
    for (size_t depth = 0;; ++depth) {
      // The path is worked out anew at each depth, since the last click may have moved the item.
      // It stops below the root, the only item with menu_ set, which also holds for an item of a
      // merged menu.
      std::deque<TMenuItem*> path;  // top-level item first, item last
      for (TMenuItem* p = item; p && !p->menu_; p = p->parent_) path.push_front(p);
      if (depth >= path.size()) return true;
      TMenuItem* step = path[depth];
      if (!step->Enabled() || !step->Visible()) return true;
      if (step == item) {
        item->Click();
        return true;
      }
      step->Click();
      // Only the pointers are compared, as the handler may have freed the item; a different result
      // starts the search again.
      if (FindItem(shortCut, fkShortCut) != item) {
        again = true;
        break;
      }
    }
    if (!again) break;
  }
  return handled;
}

void TMenu::SetWindowHandle(HWND Value) {
  // The window that showed the bar lets go of it, so that destroying the
  // window cannot destroy this menu's handles.
  if (window_ && window_ != Value && IsWindow(window_) && items_->handle_ && GetMenu(window_) == items_->handle_)
    ::SetMenu(window_, nullptr);
  window_ = Value;
  RedrawBar();
}

// While redraws are held, a request is only noted. However many come in, ReleaseRedraw draws the
// bar once, when the count is back at zero.
void TMenu::RedrawBar() {
  if (redrawHeld_ > 0) {
    redrawWaiting_ = true;
    return;
  }
  if (window_ && IsMenuBar() && items_->handle_ && IsWindow(window_)) DrawMenuBar(window_);
}

void TMenu::ReleaseRedraw() {
  if (--redrawHeld_ > 0 || !redrawWaiting_) return;
  redrawWaiting_ = false;
  RedrawBar();
}

void TMenu::MenuChanged(TMenuItem* Source, bool Rebuild) {
  if (ComponentState().Contains(csDestroying)) return;
  if (OnChange) OnChange(this, Source, Rebuild);
  // The bar shows the top-level items alone; a change inside a submenu is
  // in the submenu's handle already. Each redraw of the bar is a frame
  // change that repaints the whole window.
  const bool onBar = Rebuild || !Source || !Source->parent_ || !Source->parent_->parent_;
  // For File, the parent is the root, which has no parent, so the bar is redrawn. For New under
  // File, the parent's parent is the root, so it is not.
  if (onBar) RedrawBar();
}

std::vector<TMenuItem*> TMenu::TopLevelItems() const {
  std::vector<TMenuItem*> shown;
  for (TMenuItem* item : items_->items_)
    if (item->visible_) shown.push_back(item);
  return shown;
}

// ---------------------------------------------------------------------------
// TMainMenu

ORVO_CLASS_INFO(TMainMenu)

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

// This must happen before the base destructor deletes the items, because the other bar's handle
// holds entries with their submenus. A menu merged into this one only loses its link back.
TMainMenu::~TMainMenu() {
  // The frame lets go of this menu's submenus before they are destroyed.
  if (mergedInto_) mergedInto_->Unmerge(this);
  if (merged_) merged_->mergedInto_ = nullptr;
  merged_ = nullptr;
}

// Keeps both links paired: merged_ of one menu and mergedInto_ of the other are set and cleared
// together. A menu already merged elsewhere is taken out there first, so it appears in one bar at
// most. A null Menu ends the current merge.
void TMainMenu::Merge(TMainMenu* Menu) {
  if (Menu == this || Menu == merged_) return;
  if (merged_) merged_->mergedInto_ = nullptr;
  merged_ = nullptr;
  if (Menu) {
    if (Menu->mergedInto_) Menu->mergedInto_->Unmerge(Menu);
    merged_ = Menu;
    Menu->mergedInto_ = this;
  }
  BarChanged();
}

void TMainMenu::Unmerge(TMainMenu* Menu) {
  if (!Menu || Menu != merged_) return;
  merged_->mergedInto_ = nullptr;
  merged_ = nullptr;
  BarChanged();
}

// The base MenuChanged is called by name so that the change is not passed on to a menu this one is
// merged into. OnChange handlers get a null item here.
void TMainMenu::BarChanged() {
  if (Items()->handle_) Items()->RebuildHandle();
  TMenu::MenuChanged(nullptr, true);
}

// This menu's own items are searched first, so they win a shortcut that both menus use.
TMenuItem* TMainMenu::FindItem(UINT_PTR Value, TFindItemKind Kind) const {
  if (TMenuItem* item = TMenu::FindItem(Value, Kind)) return item;
  return merged_ ? merged_->FindItem(Value, Kind) : nullptr;
}

void TMainMenu::MenuChanged(TMenuItem* Source, bool Rebuild) {
  TMenu::MenuChanged(Source, Rebuild);
  if (!mergedInto_) return;
  // The frame shows this menu's top level: its bar follows. A state or text
  // change inside a submenu is in that submenu's own handle already, and
  // one of the top level is made on its entry: the bar is not rebuilt, as
  // a rebuild while one of its menus is open (a timer of the child's
  // setting states) loses the open menu, whose window then stays on the
  // screen after the menu shuts.
  if (Rebuild || !Source) {
    mergedInto_->BarChanged();
    return;
  }
  if (Source->parent_ == Items()) mergedInto_->Items()->UpdateEntry(Source);
  mergedInto_->TMenu::MenuChanged(Source, false);
}

// Groups are taken in ascending order, and a group with a visible item in the merged menu comes
// entirely from there. With own File (0), Edit (1), Help (9) and merged Edit (1), Format (2), the
// bar reads File, merged Edit, Format, Help. Order within a group is kept.
std::vector<TMenuItem*> TMainMenu::TopLevelItems() const {
  if (!merged_) return TMenu::TopLevelItems();
  std::vector<TMenuItem*> own = TMenu::TopLevelItems();
  std::vector<TMenuItem*> theirs = merged_->TMenu::TopLevelItems();
  std::vector<TMenuItem*> shown;
  for (int group = 0; group <= 255; ++group) {
    auto inGroup = [group](const TMenuItem* item) { return item->GroupIndex() == group; };
    const bool replaced = std::any_of(theirs.begin(), theirs.end(), inGroup);
    for (TMenuItem* item : replaced ? theirs : own)
      if (inGroup(item)) shown.push_back(item);
  }
  return shown;
}

// ---------------------------------------------------------------------------
// TPopupMenu

namespace {

// The hidden window that owns the open popup menu: it receives the
// submenus' WM_INITMENUPOPUP while the menu is tracked.
struct PopupList {
  std::vector<TPopupMenu*> menus;
  HWND window = nullptr;

  void WndProc(TMessage& Message) {
    if (Message.Msg == WM_MENUSELECT) {
      // The long hint of the item under the selection, as the form does
      // for its menu bar.
      const UINT flags = HIWORD(Message.WParam);
      HMENU menu = reinterpret_cast<HMENU>(Message.LParam);
      std::string hint;
      // These flags with a null menu mean that the menu has closed; the hint then stays empty and
      // clears the one shown.
      if (!(flags == 0xFFFF && !menu)) {
        TMenuItem* item = nullptr;
        for (TPopupMenu* popup : menus) {
          // For an entry with a submenu the low word is its position, not its id, so the item is
          // found through the submenu's handle.
          if (flags & MF_POPUP) {
            if (HMENU sub = GetSubMenu(menu, LOWORD(Message.WParam)))
              item = popup->FindItem(reinterpret_cast<UINT_PTR>(sub), fkHandle);
          } else {
            item = popup->FindItem(LOWORD(Message.WParam), fkCommand);
          }
          if (item) break;
        }
        if (item) hint = GetLongHint(item->Hint());
      }
      TApplicationRef::Get()->SetHint(hint);
      Message.Result = 0;
      return;
    }
    if (Message.Msg == WM_INITMENUPOPUP) {
      HMENU menu = reinterpret_cast<HMENU>(Message.WParam);
      // A click handler may create or destroy popup menus, so a copy is walked and each menu is
      // looked up in the live list before it is used.
      std::vector<TPopupMenu*> copy = menus;
      for (TPopupMenu* popup : copy)
        if (std::find(menus.begin(), menus.end(), popup) != menus.end() && popup->DispatchPopup(menu)) break;
      Message.Result = 0;
      return;
    }
    Message.Result = DefWindowProcA(window, Message.Msg, Message.WParam, Message.LParam);
  }
};

PopupList& Popups() {
  static PopupList list;
  return list;
}

}  // namespace

TClass TPopupMenu::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TPopupMenu>(
      "TPopupMenu", {Published("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment),
                     Published("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup)});
  return &info;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) { Popups().menus.push_back(this); }

// The last popup menu to go also destroys the shared window; Popup makes a new one when needed.
TPopupMenu::~TPopupMenu() {
  PopupList& list = Popups();
  list.menus.erase(std::remove(list.menus.begin(), list.menus.end(), this), list.menus.end());
  if (list.menus.empty() && list.window) {
    DeallocateHWnd(list.window);
    list.window = nullptr;
  }
}

// Asks the component for a notice of its destruction, on which Notification clears the pointer, so
// it cannot outlive the component.
void TPopupMenu::SetPopupComponent(TComponent* Value) {
  if (popupComponent_ == Value) return;
  if (popupComponent_) popupComponent_->RemoveFreeNotification(this);
  popupComponent_ = Value;
  if (Value) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == popupComponent_) popupComponent_ = nullptr;
}

void TPopupMenu::DoPopup(TObject* Sender) {
  if (OnPopup) OnPopup(Sender);
}

// The point is stored before OnPopup runs, so the handler can read it, and the handler runs before
// Handle() is shown, so it can still change the items.
void TPopupMenu::Popup(int X, int Y) {
  popupPoint_ = {X, Y};
  DoPopup(this);
  PopupList& list = Popups();
  if (!list.window) {
    PopupList* self = &list;
    list.window = AllocateHWnd([self](TMessage& Message) { self->WndProc(Message); });
  }
  // Indexed by alignment_, so the order here must match the enumeration's values.
  static const UINT kAlign[] = {TPM_LEFTALIGN, TPM_RIGHTALIGN, TPM_CENTERALIGN};
  UINT flags = kAlign[alignment_] | TPM_RIGHTBUTTON | TPM_RETURNCMD;
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND; 0 means
  // nothing was chosen, which is why no item has id 0.
  UINT command = UINT(TrackPopupMenu(Handle(), flags, X, Y, 0, list.window, nullptr));
  // The chosen item's click runs here, once the menu has closed.
  if (command) DispatchCommand(WORD(command));
}
