// Menu items, native menu handles, main and popup menus, shortcuts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extctrls.h"
#include "fixture.h"
#include "menus.h"

namespace {

// One entry of a native menu as GetMenuItemInfo reports it.
struct Entry {
  std::string text;
  UINT type = 0;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  HBITMAP checkedBitmap = nullptr;
  // Looks at the type bit and not at the text, so an entry captioned "-" counts as a separator
  // only if the native menu really holds it as one.
  bool separator() const { return (type & MFT_SEPARATOR) != 0; }
};

// Reads one level by position and does not descend into submenus; callers pass a submenu's handle
// for the next level. For a handle that is no menu, GetMenuItemCount returns -1, the loop does not
// run and the result is empty.
std::vector<Entry> ReadMenu(HMENU menu) {
  std::vector<Entry> entries;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Zeroed afresh for each entry, so an entry without a string, such as a separator, gives ""
    // and not the text of the one before it.
    char text[256] = {};
    MENUITEMINFOA mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_CHECKMARKS;
    mii.dwTypeData = text;
    // The call overwrites cch with the length of the text, so the buffer size has to be set again
    // before each call.
    mii.cch = sizeof text;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a vector.
    EXPECT_TRUE(GetMenuItemInfoA(menu, UINT(i), TRUE, &mii)) << "entry " << i;
    Entry e;
    e.text = text;
    e.type = mii.fType;
    e.state = mii.fState;
    e.id = mii.wID;
    e.submenu = mii.hSubMenu;
    e.checkedBitmap = mii.hbmpChecked;
    entries.push_back(e);
  }
  return entries;
}

// Writes a separator as "-", the caption that makes an item a separator, so expected lists read
// like the captions the items were made with.
std::vector<std::string> Texts(HMENU menu) {
  std::vector<std::string> texts;
  for (const Entry& e : ReadMenu(menu)) texts.push_back(e.separator() ? "-" : e.text);
  return texts;
}

using Strings = std::vector<std::string>;

// The new item hangs in no menu yet; the caller adds it. With a null owner no component frees it,
// so it has to be given to a parent item or deleted by hand. A shortcut of 0 means none.
TMenuItem* NewItem(TComponent* owner, const std::string& caption, TShortCut shortCut = 0) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  return item;
}

// A form-like owner with a main menu "&File" (Open, -, Exit) and "&Help".
struct MenuFixture : ::testing::Test {
  // Stands before the menu and the items because members are initialised in the order of
  // declaration and each initialiser below passes its address.
  TComponent owner{nullptr};
  TMainMenu* menu = new TMainMenu(&owner);
  TMenuItem* file = NewItem(&owner, "&File");
  TMenuItem* open = NewItem(&owner, "&Open...", scCtrl | 'O');
  TMenuItem* line = NewItem(&owner, "-");
  TMenuItem* exit = NewItem(&owner, "E&xit");
  TMenuItem* help = NewItem(&owner, "&Help");
  // Puts Open, the line and Exit at positions 0, 1 and 2 of File. Help is left without subitems on
  // purpose: several tests need it to begin as a plain command of the bar.
  MenuFixture() {
    menu->Items()->Add(file);
    file->Add(open);
    file->Add(line);
    file->Add(exit);
    menu->Items()->Add(help);
  }
};

// Sets or clears the keyboard state of the modifier keys for GetKeyState.
struct KeyState {
  // The state as it was before, put back by the destructor. Objects can therefore be nested: an
  // inner one that releases Ctrl gives it back to the outer one at the end of its block.
  BYTE saved[256] = {};
  KeyState(bool shift, bool ctrl) {
    GetKeyboardState(saved);
    BYTE state[256];
    // Starts from the present state so that keys other than Shift and Ctrl keep theirs. In the two
    // bytes set below, 0x80 is the bit that means held down.
    std::copy(std::begin(saved), std::end(saved), state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(state);
  }
  ~KeyState() { SetKeyboardState(saved); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Shortcut texts and accelerators

TEST(ShortCutText, TableOfKeysBothWays) {
  // Each row is checked in both directions, so a text has to be spelled just as ShortCutToText
  // writes it: Shift before Ctrl before Alt, and short key names such as "Del" and "PgUp". Looser
  // spellings belong in the next test.
  struct Case {
    TShortCut shortCut;
    const char* text;
  } cases[] = {
      {TShortCut(scCtrl | 'O'), "Ctrl+O"},
      {VK_F9, "F9"},
      {TShortCut(scAlt | VK_F4), "Alt+F4"},
      {TShortCut(scShift | scCtrl | VK_DELETE), "Shift+Ctrl+Del"},
      {TShortCut(scCtrl | VK_F6), "Ctrl+F6"},
      {VK_F1, "F1"},
      {VK_F12, "F12"},
      {TShortCut(scCtrl | scAlt | '5'), "Ctrl+Alt+5"},
      {VK_RETURN, "Enter"},
      {VK_ESCAPE, "Esc"},
      {TShortCut(scShift | VK_INSERT), "Shift+Ins"},
      {VK_BACK, "BkSp"},
      {VK_SPACE, "Space"},
      {VK_PRIOR, "PgUp"},
      {VK_NEXT, "PgDn"},
      {VK_HOME, "Home"},
      {VK_END, "End"},
      {VK_LEFT, "Left"},
      {VK_RIGHT, "Right"},
      {VK_UP, "Up"},
      {VK_DOWN, "Down"},
      {VK_TAB, "Tab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
  }
}

TEST(ShortCutText, ReadsAnyCaseAndModifierOrderAndRefusesTheRest) {
  EXPECT_EQ(TextToShortCut("ctrl+o"), TShortCut(scCtrl | 'O'));
  // Blanks around the text and the case of the letters make no difference.
  EXPECT_EQ(TextToShortCut("  ALT+f4 "), TShortCut(scAlt | VK_F4));
  EXPECT_EQ(TextToShortCut("Alt+Shift+Ctrl+X"), TShortCut(scShift | scCtrl | scAlt | 'X'));
  // A refused text gives 0, the same value as no shortcut. The list covers an empty text,
  // modifiers with no key, unknown key names, a function key out of range and two keys in one
  // text.
  for (const char* bad : {"", "Ctrl+", "Ctrl", "Foo", "Ctrl+Foo", "F25", "Ctrl+O+P"})
    EXPECT_EQ(TextToShortCut(bad), 0) << bad;
  EXPECT_EQ(ShortCutToText(0), "");
  EXPECT_EQ(ShortCutToText(scCtrl), "");  // flags without a key
}

TEST(ShortCutText, ReadsTheSystemMenusOwnShortcuts) {
  HWND window = CreateWindowExA(0, "STATIC", "sysmenu", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(window);
  // FALSE asks for the window's own copy of the system menu, which goes with the window and needs
  // no DestroyMenu.
  HMENU system = GetSystemMenu(window, FALSE);
  ASSERT_TRUE(system);
  bool sawClose = false;
  for (const Entry& e : ReadMenu(system)) {
    // The system writes the shortcut behind a tab in the entry's text. From "&Close\tAlt+F4" the
    // part after the tab is "Alt+F4", which has to parse to scAlt | VK_F4.
    size_t tab = e.text.find('\t');
    if (e.id == SC_CLOSE) {
      ASSERT_NE(tab, std::string::npos) << e.text;
      EXPECT_EQ(TextToShortCut(e.text.substr(tab + 1)), TShortCut(scAlt | VK_F4)) << e.text;
      sawClose = true;
    }
  }
  // Without this the test would also pass on a menu with no Close entry, as the loop would then
  // check nothing.
  EXPECT_TRUE(sawClose);
  DestroyWindow(window);
}

TEST(ShortCutText, ShortCutFromAKeyMessageTakesModifiersFromTheKeyboard) {
  {
    // Each case has its own block so that the keyboard is restored before the next KeyState saves
    // it.
    KeyState keys(false, true);
    EXPECT_EQ(ShortCutFromKey('O', 0), TShortCut(scCtrl | 'O'));
  }
  {
    KeyState keys(true, false);
    // 0x20000000 is bit 29 of a key message's lParam, set while Alt is down. Alt is read from
    // there and Shift from the keyboard state, which is why KeyState has no argument for Alt.
    EXPECT_EQ(ShortCutFromKey(VK_F9, 0x20000000), TShortCut(scShift | scAlt | VK_F9));
  }
  KeyState none(false, false);
  EXPECT_EQ(ShortCutFromKey(VK_F9, 0), TShortCut(VK_F9));
}

TEST(Accelerators, HotkeysAndStrippedCaptions) {
  // In "&&&x" the first two signs stand for one literal "&" and the third marks x, giving hotkey
  // 'X' and text "&x". In "&a&b" the first mark decides the hotkey, but both are stripped. A "&"
  // at the end marks nothing and is dropped. The hotkey comes back in upper case, or 0 for none.
  struct Case {
    const char* caption;
    char hotkey;
    const char* shown;
  } cases[] = {
      {"&File", 'F', "File"},   {"E&xit", 'X', "Exit"},   {"A&&B", 0, "A&B"},   {"&&&x", 'X', "&x"},
      {"Save", 0, "Save"},      {"x&", 0, "x"},           {"", 0, ""},          {"Zoom &In", 'I', "Zoom In"},
      {"&a&b", 'A', "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetHotkey(c.caption), c.hotkey) << c.caption;
    EXPECT_EQ(StripHotkey(c.caption), c.shown) << c.caption;
  }
  EXPECT_TRUE(IsAccel('f', "&File"));
  EXPECT_TRUE(IsAccel('F', "&File"));
  EXPECT_FALSE(IsAccel('I', "&File"));
  EXPECT_FALSE(IsAccel('B', "A&&B"));
}

// ---------------------------------------------------------------------------
// The item tree

TEST_F(MenuFixture, TreeOperationsAndTheirErrors) {
  EXPECT_EQ(menu->Items()->Count(), 2);
  EXPECT_EQ(file->Count(), 3);
  EXPECT_EQ(open->Parent(), file);
  EXPECT_EQ((*file)[2], exit);
  EXPECT_EQ(exit->MenuIndex(), 2);
  // Captions are compared without their "&" marks and without regard to case, so "&EXIT" finds
  // "E&xit". No match gives null and does not throw.
  EXPECT_EQ(file->Find("open..."), open);
  EXPECT_EQ(file->Find("&EXIT"), exit);
  EXPECT_EQ(file->Find("Close"), nullptr);
  EXPECT_EQ(open->GetParentMenu(), menu);
  EXPECT_TRUE(line->IsLine());

  EXPECT_THROW(file->Add(open), EMenuError);           // already has a parent
  // File has three subitems here, so 0 to 2 are the valid indexes; 3 and -1 lie just outside on
  // either side.
  EXPECT_THROW(file->Items(3), EMenuError);
  EXPECT_THROW(file->Items(-1), EMenuError);
  EXPECT_THROW(help->Remove(open), EMenuError);        // not a subitem
  EXPECT_THROW(open->Add(file), EMenuError);           // its own ancestor
  EXPECT_THROW(file->Add(file), EMenuError);
  EXPECT_THROW(file->Insert(9, NewItem(&owner, "x")), EMenuError);

  // Moving Exit from 2 to 0 pushes the others back by one: the order is now Exit, Open, line.
  exit->SetMenuIndex(0);
  EXPECT_EQ(file->IndexOf(exit), 0);
  EXPECT_EQ(file->IndexOf(open), 1);

  file->Remove(line);  // out, not freed
  EXPECT_EQ(line->Parent(), nullptr);
  EXPECT_EQ(file->Count(), 2);
  help->Add(line);
  EXPECT_EQ(line->Parent(), help);

  // Counted only now, since the item "x" that Insert refused above still belongs to the owner.
  // Deleting Open takes off one. File goes with Exit, two more, as the line has moved to Help by
  // then. Clearing Help frees the line, which makes four.
  const int components = owner.ComponentCount();
  delete open;  // a freed item leaves its parent
  EXPECT_EQ(file->Count(), 1);
  EXPECT_EQ(owner.ComponentCount(), components - 1);
  delete file;  // and takes its subitems along
  EXPECT_EQ(menu->Items()->Count(), 1);
  EXPECT_EQ(owner.ComponentCount(), components - 3);
  help->Clear();
  EXPECT_EQ(help->Count(), 0);
  EXPECT_EQ(owner.ComponentCount(), components - 4);
}

// A command id identifies an item in WM_COMMAND and in the native menus, so no two living items
// may share one. Ids lie above 0 and below 0xF000, where the system's own SC_ commands begin.
TEST(MenuItem, CommandIdsAreUniqueAndReused) {
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 50; ++i) items.push_back(new TMenuItem(nullptr));
  std::vector<WORD> ids;
  for (TMenuItem* item : items) {
    EXPECT_GT(item->Command(), 0);
    EXPECT_LT(item->Command(), 0xF000);
    ids.push_back(item->Command());
  }
  // std::unique drops only equal neighbours, so the ids have to be sorted for it to find each
  // duplicate.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  // Read before the delete, as the item cannot be asked afterwards. The next item made has to get
  // this very number.
  WORD freed = items[10]->Command();
  delete items[10];
  auto* again = new TMenuItem(nullptr);
  EXPECT_EQ(again->Command(), freed);
  delete again;
  // Item 10 is already gone and its pointer dangles, so the loop has to pass over it.
  for (size_t i = 0; i < items.size(); ++i)
    if (i != 10) delete items[i];
}

TEST(MenuItem, RadioItemsOfOneGroupCheckOneAtATime) {
  // The four items have no owner; view becomes their parent and takes them along when it is
  // destroyed at the end of the test.
  TMenuItem view(nullptr);
  TMenuItem* a = NewItem(nullptr, "A");
  TMenuItem* b = NewItem(nullptr, "B");
  TMenuItem* c = NewItem(nullptr, "C");
  TMenuItem* other = NewItem(nullptr, "Other");
  for (TMenuItem* item : {a, b, c, other}) {
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
    view.Add(item);
  }
  // Moved to group 2 after it was added, so a group change under a living parent has to count too.
  // Its check then survives the checks set in group 1.
  other->SetGroupIndex(2);
  other->SetChecked(true);
  a->SetChecked(true);
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(c->Checked());
  EXPECT_TRUE(other->Checked());  // another group
  c->SetChecked(true);
  EXPECT_FALSE(b->Checked());
  // Plain check items are left alone.
  c->SetRadioItem(false);
  // C is still checked from before but is no radio item now, so checking A no longer clears it,
  // although both are in group 1.
  a->SetChecked(true);
  EXPECT_TRUE(c->Checked());
}

TEST_F(MenuFixture, ChangeNotificationsTellWhetherTheTreeChanged) {
  // One call of OnChange. The sender is the menu or item whose handler runs; source is the item
  // that changed.
  struct Seen {
    TObject* sender;
    TMenuItem* source;
    bool rebuild;
  };
  std::vector<Seen> menuSeen, fileSeen;
  // The handlers are set only now, so the building of the fixture's tree is not recorded.
  menu->OnChange = [&](TObject* s, TMenuItem* src, bool r) { menuSeen.push_back({s, src, r}); };
  file->OnChange = [&](TObject* s, TMenuItem* src, bool r) { fileSeen.push_back({s, src, r}); };

  open->SetCaption("&Open");
  open->SetChecked(true);
  exit->SetVisible(false);
  // Its caption is set while it is in no tree, so that reports nothing. Only the Add below counts,
  // which keeps the menu's total at five.
  TMenuItem* added = NewItem(&owner, "Added");
  file->Add(added);
  help->SetEnabled(false);

  // Fatal, because the lines below index the vector. The five calls follow the order of the
  // changes: text and check marks come with rebuild false, visibility and a new item with rebuild
  // true.
  ASSERT_EQ(menuSeen.size(), 5u);
  EXPECT_EQ(menuSeen[0].sender, menu);
  EXPECT_EQ(menuSeen[0].source, open);
  EXPECT_FALSE(menuSeen[0].rebuild);
  EXPECT_FALSE(menuSeen[1].rebuild);
  EXPECT_EQ(menuSeen[2].source, exit);
  EXPECT_TRUE(menuSeen[2].rebuild);
  EXPECT_EQ(menuSeen[3].source, added);
  EXPECT_TRUE(menuSeen[3].rebuild);
  EXPECT_EQ(menuSeen[4].source, help);
  // The file item hears about its own subitems only.
  ASSERT_EQ(fileSeen.size(), 4u);
  EXPECT_EQ(fileSeen[0].sender, file);

  // Setting a value it already has reports nothing.
  menuSeen.clear();
  open->SetCaption("&Open");
  exit->SetVisible(false);
  EXPECT_TRUE(menuSeen.empty());
}

// ---------------------------------------------------------------------------
// Native handles

TEST_F(MenuFixture, HandlesHoldTheVisibleItemsWithShortcutTextsAndSubmenus) {
  HMENU bar = menu->Handle();
  std::vector<Entry> top = ReadMenu(bar);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].text, "&File");
  EXPECT_EQ(top[0].submenu, file->Handle());
  // An entry that opens a submenu carries its item's command id as well, so an entry of the bar
  // can be matched to its item with or without a submenu.
  EXPECT_EQ(top[0].id, file->Command());
  EXPECT_EQ(top[1].text, "&Help");
  EXPECT_EQ(top[1].submenu, nullptr);  // no subitems: a command of the bar
  EXPECT_EQ(top[1].id, help->Command());

  std::vector<Entry> sub = ReadMenu(file->Handle());
  ASSERT_EQ(sub.size(), 3u);
  // The entry's text is the caption, a tab and the shortcut's text; the system draws the part
  // behind the tab as a column of its own.
  EXPECT_EQ(sub[0].text, "&Open...\tCtrl+O");
  EXPECT_EQ(sub[0].id, open->Command());
  EXPECT_TRUE(sub[1].separator());
  EXPECT_EQ(sub[2].text, "E&xit");
  EXPECT_EQ(sub[2].state & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT), 0u);
}

TEST_F(MenuFixture, EveryChangeReachesTheHandleAtOnce) {
  // Fetched once and used for the whole test: changes have to be made in this same handle, not in
  // a new one.
  HMENU sub = file->Handle();
  // Called for its effect only: it makes the bar, so the changes below also run with File's
  // submenu hanging in it.
  menu->Handle();

  // A hidden item has no native entry at all, so the entries behind it move up. When shown again
  // it returns to its place in the tree, first here, and is not appended.
  open->SetVisible(false);
  EXPECT_EQ(Texts(sub), (Strings{"-", "E&xit"}));
  open->SetVisible(true);
  EXPECT_EQ(Texts(sub), (Strings{"&Open...\tCtrl+O", "-", "E&xit"}));

  open->SetShortCut(VK_F3);
  open->SetCaption("&Load");
  EXPECT_EQ(Texts(sub)[0], "&Load\tF3");
  // With the shortcut gone, the tab has to go from the text too.
  open->SetShortCut(0);
  EXPECT_EQ(Texts(sub)[0], "&Load");

  // Five properties are set one after another on the same entry and read back together, so each
  // update has to keep what the earlier ones set.
  exit->SetChecked(true);
  exit->SetEnabled(false);
  exit->SetDefault(true);
  exit->SetRadioItem(true);
  exit->SetBreak(mbBarBreak);
  Entry e = ReadMenu(sub)[2];
  EXPECT_TRUE(e.state & MFS_CHECKED);
  EXPECT_TRUE(e.state & MFS_GRAYED);
  EXPECT_TRUE(e.state & MFS_DEFAULT);
  EXPECT_TRUE(e.type & MFT_RADIOCHECK);
  EXPECT_TRUE(e.type & MFT_MENUBARBREAK);
  exit->SetEnabled(true);
  exit->SetChecked(false);
  exit->SetBreak(mbBreak);
  e = ReadMenu(sub)[2];
  EXPECT_FALSE(e.state & (MFS_CHECKED | MFS_GRAYED));
  EXPECT_TRUE(e.type & MFT_MENUBREAK);

  // A separator becomes an item and back.
  line->SetCaption("Between");
  EXPECT_EQ(Texts(sub)[1], "Between");
  line->SetCaption("-");
  EXPECT_TRUE(ReadMenu(sub)[1].separator());

  // Order, insertion and removal.
  exit->SetMenuIndex(0);
  EXPECT_EQ(Texts(sub), (Strings{"E&xit", "&Load", "-"}));
  // Index 1 puts it between Exit and Load, so the new entry has to be inserted in the native menu
  // at that place.
  file->Insert(1, NewItem(&owner, "&Save", scCtrl | 'S'));
  EXPECT_EQ(Texts(sub), (Strings{"E&xit", "&Save\tCtrl+S", "&Load", "-"}));
  delete line;
  EXPECT_EQ(Texts(sub), (Strings{"E&xit", "&Save\tCtrl+S", "&Load"}));
}

TEST_F(MenuFixture, SubmenusAppearAndGoWithTheFirstAndLastSubitem) {
  HMENU bar = menu->Handle();
  EXPECT_EQ(ReadMenu(bar)[1].submenu, nullptr);
  TMenuItem* about = NewItem(&owner, "&About...");
  help->Add(about);
  std::vector<Entry> top = ReadMenu(bar);
  ASSERT_NE(top[1].submenu, nullptr);
  EXPECT_EQ(top[1].submenu, help->Handle());
  EXPECT_EQ(Texts(help->Handle()), (Strings{"&About..."}));

  // A third level.
  TMenuItem* more = NewItem(&owner, "More");
  // About already stands in Help's native menu as a plain command. Its first subitem has to turn
  // that entry into one that opens a submenu.
  about->Add(more);
  EXPECT_EQ(ReadMenu(help->Handle())[0].submenu, about->Handle());
  EXPECT_EQ(Texts(about->Handle()), (Strings{"More"}));

  help->Remove(about);
  EXPECT_EQ(ReadMenu(bar)[1].submenu, nullptr);
  // The handle outlives its last entry: for a destroyed menu the count would be -1, not 0.
  EXPECT_EQ(GetMenuItemCount(help->Handle()), 0);
  // About has no parent any more, so freeing it, together with More below it, must leave the bar's
  // two entries alone.
  delete about;
  EXPECT_EQ(ReadMenu(bar).size(), 2u);
}

// Entries have to be updated in place. Deleting and inserting an entry again would give the right
// text but lose the bitmaps that were set on it from outside.
TEST_F(MenuFixture, TextAndStateChangesKeepBitmapsSetOnTheEntry) {
  HMENU sub = file->Handle();
  HBITMAP mark = CreateBitmap(13, 13, 1, 1, nullptr);
  // Finds the entry by its command id, so it also depends on Exit's entry carrying that id.
  ASSERT_TRUE(SetMenuItemBitmaps(sub, exit->Command(), MF_BYCOMMAND, mark, mark));
  exit->SetCaption("&Quit");
  exit->SetChecked(true);
  exit->SetEnabled(false);
  EXPECT_EQ(ReadMenu(sub)[2].checkedBitmap, mark);
  EXPECT_EQ(ReadMenu(sub)[2].text, "&Quit");
  // A menu does not own its bitmaps, so the test frees this one itself.
  DeleteObject(mark);
}

TEST(MainMenu, BarOfAWindowFollowsChanges) {
  HWND window = CreateWindowExA(0, "STATIC", "bar", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(window);
  {
    TComponent owner(nullptr);
    auto* menu = new TMainMenu(&owner);
    TMenuItem* file = NewItem(&owner, "&File");
    menu->Items()->Add(file);
    SetMenu(window, menu->Handle());
    menu->SetWindowHandle(window);
    EXPECT_EQ(Texts(GetMenu(window)), (Strings{"&File"}));
    TMenuItem* edit = NewItem(&owner, "&Edit");
    menu->Items()->Add(edit);
    file->SetCaption("&Document");
    EXPECT_EQ(Texts(GetMenu(window)), (Strings{"&Document", "&Edit"}));
    edit->SetVisible(false);
    EXPECT_EQ(Texts(GetMenu(window)), (Strings{"&Document"}));
    // DestroyWindow destroys the menu that is still set on the window, so the bar is taken off
    // before the menu's owner goes and before the window does.
    SetMenu(window, nullptr);
  }
  DestroyWindow(window);
}

// ---------------------------------------------------------------------------
// Finding, dispatching, shortcuts

TEST_F(MenuFixture, FindItemByCommandHandleAndShortcutSearchesItemsBeforeSubitems) {
  EXPECT_EQ(menu->FindItem(exit->Command(), fkCommand), exit);
  // The kind tells how the number is read: as a command id, as the handle of an item's submenu or
  // as a shortcut.
  EXPECT_EQ(menu->FindItem(reinterpret_cast<UINT_PTR>(file->Handle()), fkHandle), file);
  EXPECT_EQ(menu->FindItem(scCtrl | 'O', fkShortCut), open);
  EXPECT_EQ(menu->FindItem(0xEFFF, fkCommand), nullptr);
  EXPECT_EQ(menu->FindItem(0, fkShortCut), nullptr);  // items without shortcut never match 0
  // The same shortcut on a top-level item and on a subitem of an earlier
  // item: the earlier subitem comes first in the order; an item comes
  // before its own subitems.
  file->SetShortCut(scCtrl | 'C');
  TMenuItem* copy = NewItem(&owner, "Copy", scCtrl | 'C');
  file->Add(copy);
  EXPECT_EQ(menu->FindItem(scCtrl | 'C', fkShortCut), file);
  // Leaves two holders of Ctrl+C, Copy below File and Help on the bar. All of File's branch is
  // searched before Help, so the deeper item wins.
  file->SetShortCut(0);
  help->SetShortCut(scCtrl | 'C');
  EXPECT_EQ(menu->FindItem(scCtrl | 'C', fkShortCut), copy);
}

TEST_F(MenuFixture, DispatchCommandAndPopupClickTheItem) {
  std::vector<TObject*> clicks;
  auto record = [&](TObject* sender) { clicks.push_back(sender); };
  exit->SetOnClick(record);
  file->SetOnClick(record);
  EXPECT_TRUE(menu->DispatchCommand(exit->Command()));
  // Stands for a submenu about to open: the item whose submenu has this handle is clicked, so its
  // handler can update the subitems first.
  EXPECT_TRUE(menu->DispatchPopup(file->Handle()));
  EXPECT_FALSE(menu->DispatchCommand(0xEFFE));
  EXPECT_FALSE(menu->DispatchPopup(reinterpret_cast<HMENU>(1)));
  EXPECT_EQ(clicks, (std::vector<TObject*>{exit, file}));

  // A handler may free its own item.
  exit->SetOnClick([](TObject* sender) { delete sender; });
  // Read beforehand, since the item is gone once the command has run. Dispatching must not touch
  // the item after its handler returns, and still reports the command as handled.
  WORD command = exit->Command();
  EXPECT_TRUE(menu->DispatchCommand(command));
  EXPECT_EQ(file->Count(), 2);
}

TEST_F(MenuFixture, ShortcutsClickAncestorsFromTheTopThenTheItem) {
  // Ctrl stays held for the rest of the test, apart from the inner block below.
  KeyState keys(false, true);
  std::vector<std::string> clicks;
  auto record = [&](TObject* sender) { clicks.push_back(static_cast<TMenuItem*>(sender)->Caption()); };
  TMenuItem* recent = NewItem(&owner, "Recent");
  TMenuItem* first = NewItem(&owner, "first", scCtrl | '1');
  file->Add(recent);
  recent->Add(first);
  for (TMenuItem* item : {file, recent, first, open}) item->SetOnClick(record);

  EXPECT_TRUE(menu->IsShortCut('1', 0));
  EXPECT_EQ(clicks, (Strings{"&File", "Recent", "first"}));
  clicks.clear();
  // When no item has the shortcut, no ancestor is clicked either, and the key is left for others
  // to handle.
  EXPECT_FALSE(menu->IsShortCut('2', 0));
  EXPECT_TRUE(clicks.empty());

  // Without Ctrl held, Ctrl+O is not pressed.
  {
    KeyState plain(false, false);
    EXPECT_FALSE(menu->IsShortCut('O', 0));
  }

  // A disabled item (or ancestor) swallows the key without a click; the
  // parent's click still runs first, as it may enable the item.
  open->SetEnabled(false);
  // True although Open is not clicked: the key counts as used and must not go on to a control as
  // typing.
  EXPECT_TRUE(menu->IsShortCut('O', 0));
  EXPECT_EQ(clicks, (Strings{"&File"}));
  clicks.clear();
  file->SetOnClick([&](TObject*) {
    clicks.push_back("enable");
    open->SetEnabled(true);
  });
  EXPECT_TRUE(menu->IsShortCut('O', 0));
  EXPECT_EQ(clicks, (Strings{"enable", "&Open..."}));
  clicks.clear();
  // A hidden ancestor acts like a disabled one. File is clicked, then the key is swallowed at
  // Recent, and neither Recent nor the item below it gets a click.
  recent->SetVisible(false);
  EXPECT_TRUE(menu->IsShortCut('1', 0));
  EXPECT_EQ(clicks, (Strings{"enable"}));
}

TEST_F(MenuFixture, AShortcutMovedByAnAncestorsClickIsLookedUpAgain) {
  KeyState keys(false, true);
  std::vector<std::string> clicks;
  auto record = [&](TObject* sender) { clicks.push_back(static_cast<TMenuItem*>(sender)->Caption()); };
  // Shares Ctrl+O with Open. Open is found first because File comes before Help.
  TMenuItem* about = NewItem(&owner, "About", scCtrl | 'O');
  help->Add(about);
  about->SetOnClick(record);
  open->SetOnClick(record);
  // Opening File takes Ctrl+O away from Open and frees... nothing: the
  // shortcut now belongs to Help / About.
  file->SetOnClick([&](TObject*) {
    clicks.push_back("file");
    open->SetShortCut(0);
  });
  help->SetOnClick(record);
  // The search finds Open and clicks File, whose handler takes the shortcut away. The second
  // search finds About and clicks Help and then About. File is not clicked again.
  EXPECT_TRUE(menu->IsShortCut('O', 0));
  EXPECT_EQ(clicks, (Strings{"file", "&Help", "About"}));

  // An ancestor that frees the item: the search starts again and finds none.
  clicks.clear();
  // Open has no shortcut by now, so the first search goes straight to About and clicks Help. The
  // handler frees About, so after the click the item must be looked up again and not used through
  // the old pointer.
  help->SetOnClick([&](TObject*) {
    clicks.push_back("help");
    help->Clear();
  });
  // Still true, although no item is left to click: an ancestor's handler has already run for this
  // key.
  EXPECT_TRUE(menu->IsShortCut('O', 0));
  EXPECT_EQ(clicks, (Strings{"help"}));
}

TEST(Menu, AltShortcutsComeFromTheKeyData) {
  KeyState keys(false, false);
  TMainMenu menu(nullptr);
  TMenuItem* item = NewItem(nullptr, "Close", scAlt | VK_F4);
  menu.Items()->Add(item);
  int clicks = 0;
  item->SetOnClick([&](TObject*) { ++clicks; });
  // F4 alone is not Alt+F4. The same key with bit 29 of the key data set is, though the keyboard
  // state is the same for both calls.
  EXPECT_FALSE(menu.IsShortCut(VK_F4, 0));
  EXPECT_TRUE(menu.IsShortCut(VK_F4, 0x20000000));
  EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------------------
// Merging

namespace {

struct MergeFixture : ::testing::Test {
  // Two owners, so that a test can destroy the child's menu and items while the frame's live on.
  TComponent frameOwner{nullptr};
  TComponent childOwner{nullptr};
  TMainMenu* frame = new TMainMenu(&frameOwner);
  TMainMenu* child = new TMainMenu(&childOwner);
  // Top both makes the item and appends it to the bar, so the order of these declarations is the
  // order of the entries. The frame has groups 0, 1, 9, 9 and the child 0, 2, 2.
  TMenuItem* frameFile = Top(frame, &frameOwner, "&File", 0);
  TMenuItem* frameEdit = Top(frame, &frameOwner, "&Edit", 1);
  TMenuItem* frameWindow = Top(frame, &frameOwner, "&Window", 9);
  TMenuItem* frameHelp = Top(frame, &frameOwner, "&Help", 9);
  TMenuItem* childFile = Top(child, &childOwner, "&File", 0);
  TMenuItem* childView = Top(child, &childOwner, "&View", 2);
  TMenuItem* childImage = Top(child, &childOwner, "&Image", 2);
  TMenuItem* childSave = nullptr;

  static TMenuItem* Top(TMainMenu* menu, TComponent* owner, const char* caption, int group) {
    TMenuItem* item = NewItem(owner, caption);
    item->SetGroupIndex((unsigned char)group);
    // One subitem each, so every top-level entry has a submenu handle by which tests can tell two
    // entries of the same text apart.
    item->Add(NewItem(owner, std::string(caption) + " item"));
    menu->Items()->Add(item);
    return item;
  }
  MergeFixture() {
    childSave = NewItem(&childOwner, "&Save", scCtrl | 'S');
    childFile->Add(childSave);
  }
};

}  // namespace

TEST_F(MergeFixture, MergedBarTakesTheChildsGroupsInGroupOrder) {
  HMENU bar = frame->Handle();
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Edit", "&Window", "&Help"}));
  // Where both menus have a group, the child's items replace the frame's; other groups are merged
  // in by number. Group 0 comes from the child, 1 from the frame, 2 from the child (View, Image)
  // and 9 from the frame. The bar keeps its handle.
  frame->Merge(child);
  EXPECT_EQ(frame->MergedMenu(), child);
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Edit", "&View", "&Image", "&Window", "&Help"}));
  std::vector<Entry> entries = ReadMenu(bar);
  // Both menus have an entry "&File", so only the submenu handle shows whose it is.
  EXPECT_EQ(entries[0].submenu, childFile->Handle());  // group 0 is the child's
  EXPECT_EQ(entries[1].submenu, frameEdit->Handle());
  EXPECT_EQ(entries[2].submenu, childView->Handle());

  // The child's changes show on the frame's bar.
  childView->SetVisible(false);
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Edit", "&Image", "&Window", "&Help"}));
  childImage->SetCaption("&Picture");
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Edit", "&Picture", "&Window", "&Help"}));
  childFile->SetVisible(false);  // the child no longer has group 0: the frame's own shows
  EXPECT_EQ(ReadMenu(bar)[0].submenu, frameFile->Handle());
  childFile->SetVisible(true);

  // Commands and shortcuts of the child reach it through the frame's menu.
  int saves = 0;
  childSave->SetOnClick([&](TObject*) { ++saves; });
  EXPECT_TRUE(frame->DispatchCommand(childSave->Command()));
  EXPECT_EQ(frame->FindItem(scCtrl | 'S', fkShortCut), childSave);
  EXPECT_EQ(saves, 1);

  frame->Unmerge(child);
  EXPECT_EQ(frame->MergedMenu(), nullptr);
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Edit", "&Window", "&Help"}));
  // After the unmerge the child's commands are unknown to the frame, although the item itself
  // still exists.
  EXPECT_FALSE(frame->DispatchCommand(childSave->Command()));
  frame->Unmerge(child);  // not merged: nothing
}

TEST_F(MergeFixture, AnotherChildReplacesTheMergedOneAndAFreedChildUnmerges) {
  HMENU bar = frame->Handle();
  frame->Merge(child);
  TComponent otherOwner(nullptr);
  auto* other = new TMainMenu(&otherOwner);
  MergeFixture::Top(other, &otherOwner, "&Tools", 5);
  // Merged without an Unmerge first: the old child's groups have to leave the bar, so the frame's
  // own File shows again, and group 5 goes between 1 and 9.
  frame->Merge(other);
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Edit", "&Tools", "&Window", "&Help"}));
  frame->Unmerge(child);  // not the merged one: nothing changes
  EXPECT_EQ(frame->MergedMenu(), other);

  // Also takes the other menu off the bar again, so its owner, a local, is not destroyed while
  // merged.
  frame->Merge(child);
  // The child form goes, items first (its owner frees them last-made first):
  // the bar never keeps a submenu that is destroyed.
  HMENU saveMenu = childFile->Handle();
  childOwner.DestroyComponents();
  EXPECT_FALSE(IsMenu(saveMenu));
  EXPECT_EQ(frame->MergedMenu(), nullptr);
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Edit", "&Window", "&Help"}));
  // Each item left on the bar has a subitem, so each entry has to hold a living submenu; one of a
  // freed child would fail here.
  for (const Entry& e : ReadMenu(bar)) EXPECT_TRUE(IsMenu(e.submenu));
}

TEST_F(MergeFixture, EntriesTheSystemPutIntoTheBarStay) {
  HMENU bar = frame->Handle();
  // What a maximised MDI child adds: its window menu in front, its buttons
  // behind.
  HMENU system = CreatePopupMenu();
  AppendMenuA(system, MF_STRING, SC_CLOSE, "&Close");
  // Put in through the API and not as a TMenuItem, so the frame knows nothing of it. Its own
  // entries have to be changed around such foreign ones, both in front and behind.
  InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(system), "sys");
  AppendMenuA(bar, MF_STRING, SC_MINIMIZE, "min");
  AppendMenuA(bar, MF_STRING, SC_CLOSE, "close");
  frame->Merge(child);
  EXPECT_EQ(Texts(bar), (Strings{"sys", "&File", "&Edit", "&View", "&Image", "&Window", "&Help", "min", "close"}));
  // Edit stays hidden through the unmerge, which is why it is missing from the last list, while
  // Help shows its new caption.
  frameEdit->SetVisible(false);
  EXPECT_EQ(Texts(bar), (Strings{"sys", "&File", "&View", "&Image", "&Window", "&Help", "min", "close"}));
  frameHelp->SetCaption("?");
  frame->Unmerge(child);
  EXPECT_EQ(Texts(bar), (Strings{"sys", "&File", "&Window", "?", "min", "close"}));
}

namespace {

// A visible menu window of this thread (the system's popup menu class).
BOOL CALLBACK FindShownMenu(HWND Window, LPARAM Found) {
  // Longer class names are cut off to fit, which does no harm: a name cut to 15 characters cannot
  // equal "#32768".
  char name[16] = {};
  GetClassNameA(Window, name, sizeof name);
  if (std::string(name) == "#32768" && IsWindowVisible(Window)) *reinterpret_cast<bool*>(Found) = true;
  // TRUE keeps the enumeration going. The flag is only ever set here, so the caller has to start
  // it as false.
  return TRUE;
}

bool MenuOnScreen() {
  bool shown = false;
  EnumThreadWindows(GetCurrentThreadId(), FindShownMenu, reinterpret_cast<LPARAM>(&shown));
  return shown;
}

// Once Menus menu windows show (the bar's menu 1, a submenu of a popup 2):
// one change to an item, then the menu ends.
struct WhileOpen {
  // A timer callback gets no user data, so the change and the number of menus are kept in statics.
  // They sit in functions because that lets a struct defined in a test file hold them without
  // separate definitions.
  static std::function<void()>& Change() {
    static std::function<void()> change;
    return change;
  }
  static int& Menus() {
    static int menus = 1;
    return menus;
  }
  // Has to be called before the menu opens: opening it blocks until it closes, and the menu's own
  // message loop is what delivers the timer. The parameters hide the functions of the same name,
  // hence the qualified names in the body.
  static void Start(int Menus, std::function<void()> Change) {
    WhileOpen::Menus() = Menus;
    WhileOpen::Change() = std::move(Change);
    SetTimer(nullptr, 0, 30, Tick);
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    int shown = 0;
    for (HWND w = FindWindowA("#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
      if (IsWindowVisible(w)) ++shown;
    // Too few menus so far; the timer goes on and looks again after 30 ms.
    if (shown < Menus()) return;
    // Stopped before the change runs, so that a change which handles messages cannot set off a
    // second one.
    KillTimer(nullptr, id);
    Change()();
    // Ends the menu's loop, so that the call which opened the menu returns to the test.
    EndMenu();
  }
};
}  // namespace

TEST_F(MergeFixture, AChangeInAnotherSubmenuWhileTheBarsMenuIsOpenLeavesNoMenuOnTheScreen) {
  HWND window = CreateWindowExA(0, "STATIC", "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(window);
  SetMenu(window, frame->Handle());
  frame->SetWindowHandle(window);
  frame->Merge(child);
  const HMENU bar = frame->Handle();
  const std::vector<Entry> before = ReadMenu(bar);
  // A timer of the child greys an item of its View menu while its Image
  // menu is open: the bar's entries stay as they are, and the menu that
  // was open goes from the screen when it shuts.
  TMenuItem* viewItem = childView->Items(0);
  WhileOpen::Start(1, [&] { viewItem->SetEnabled(false); });
  SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 'i');
  // Shows that the timer really ran while the menu was open; otherwise the checks below would
  // prove nothing.
  EXPECT_FALSE(viewItem->Enabled());
  EXPECT_TRUE(ReadMenu(childView->Handle())[0].state & MFS_GRAYED);
  EXPECT_FALSE(MenuOnScreen()) << "the Image menu stays on the screen after it shut";
  const std::vector<Entry> after = ReadMenu(bar);
  ASSERT_EQ(after.size(), before.size());
  // The same submenu handles as before: a change inside View's menu must not make the bar's
  // entries anew, least of all the one that is open.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].submenu, before[i].submenu);
  // Takes the bar off the window, so that DestroyWindow does not destroy the frame's handles with
  // it.
  frame->SetWindowHandle(nullptr);
  DestroyWindow(window);
}

// ---------------------------------------------------------------------------
// Popup menus

namespace {

// Presses keys in the menu that opens next (keys go to the thread's queue,
// where the menu's own loop reads them).
struct MenuKeys {
  static std::vector<WPARAM>& Pending() {
    static std::vector<WPARAM> keys;
    return keys;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND popup = FindWindowA("#32768", nullptr);
    // No menu on the screen yet; the timer tries again. Keys posted any earlier would not reach
    // the menu.
    if (!popup || !IsWindowVisible(popup)) return;
    // Stopped first, so the keys are pressed once only.
    KillTimer(nullptr, id);
    for (WPARAM key : Pending()) {
      PostMessageA(popup, WM_KEYDOWN, key, 1);
      // The two top bits of lParam mark a key that was down and is now released; the 1 is the
      // repeat count.
      PostMessageA(popup, WM_KEYUP, key, 0xC0000001);
    }
    Pending().clear();
  }
  // Only arms the timer; the menu has to be opened afterwards. The keys lie in the static list, so
  // the object itself holds nothing.
  explicit MenuKeys(std::vector<WPARAM> keys) {
    Pending() = std::move(keys);
    SetTimer(nullptr, 0, 30, Tick);
  }
};

}  // namespace

TEST(PopupMenu, PopupFiresOnPopupAndClicksTheChosenItem) {
  TComponent owner(nullptr);
  auto* popup = new TPopupMenu(&owner);
  TMenuItem* first = NewItem(&owner, "First");
  TMenuItem* second = NewItem(&owner, "Second");
  popup->Items()->Add(first);
  popup->Items()->Add(second);
  std::vector<std::string> events;
  // Runs before the menu is shown, so a caption set here is already in the native menu the user
  // sees.
  popup->OnPopup = [&](TObject* sender) {
    events.push_back(sender == popup ? "popup" : "?");
    second->SetCaption("Second (set in OnPopup)");
  };
  first->SetOnClick([&](TObject*) { events.push_back("first"); });
  second->SetOnClick([&](TObject*) { events.push_back("second"); });
  // The first Down selects First, the second Down selects Second, and Enter chooses it.
  MenuKeys keys({VK_DOWN, VK_DOWN, VK_RETURN});
  // Returns when the menu has closed, with the chosen item's click already done, so the events can
  // be checked at once.
  popup->Popup(100, 100);
  EXPECT_EQ(events, (Strings{"popup", "second"}));
  EXPECT_EQ(popup->PopupPoint().x, 100);
  EXPECT_EQ(Texts(popup->Handle())[1], "Second (set in OnPopup)");
}

TEST(PopupMenu, ASubmenuOpeningClicksItsItemAndEscapeChoosesNothing) {
  TComponent owner(nullptr);
  auto* popup = new TPopupMenu(&owner);
  TMenuItem* zoom = NewItem(&owner, "Zoom In");
  TMenuItem* twice = NewItem(&owner, "2:1");
  popup->Items()->Add(zoom);
  zoom->Add(twice);
  std::vector<std::string> events;
  zoom->SetOnClick([&](TObject*) {
    events.push_back("zoom");
    twice->SetEnabled(true);
  });
  // Disabled until Zoom In is clicked. That "2:1" can be chosen at all shows that the opening
  // submenu clicked its item before the choice was made.
  twice->SetEnabled(false);
  twice->SetOnClick([&](TObject*) { events.push_back("2:1"); });
  {
    // Down selects Zoom In, Right opens its submenu with the first entry selected, and Enter
    // chooses that one.
    MenuKeys keys({VK_DOWN, VK_RIGHT, VK_RETURN});
    popup->Popup(50, 50);
  }
  EXPECT_EQ(events, (Strings{"zoom", "2:1"}));
  events.clear();
  {
    MenuKeys keys({VK_ESCAPE});
    popup->Popup(50, 50);
  }
  EXPECT_TRUE(events.empty());
}

TEST(PopupMenu, AChangeToTheItemWhoseSubmenuIsOpenLeavesNoMenuOnTheScreen) {
  TComponent owner(nullptr);
  auto* popup = new TPopupMenu(&owner);
  TMenuItem* paste = NewItem(&owner, "&Paste");
  popup->Items()->Add(paste);
  paste->Add(NewItem(&owner, "As New Image"));
  // A timer of the program checks and greys the item while its submenu is
  // open (the clipboard changed meanwhile).
  WhileOpen::Start(2, [&] {
    paste->SetChecked(true);
    paste->SetEnabled(false);
  });
  {
    MenuKeys keys({VK_DOWN, VK_RIGHT});
    popup->Popup(50, 50);
  }
  // The changes have to be in the native entry even though they were made while its submenu was
  // open.
  EXPECT_TRUE(ReadMenu(popup->Handle())[0].state & MFS_GRAYED);
  EXPECT_TRUE(ReadMenu(popup->Handle())[0].state & MFS_CHECKED);
  EXPECT_FALSE(MenuOnScreen()) << "the submenu stays on the screen after the menu shut";
}

TEST(PopupMenu, PopupComponentIsForgottenWhenFreed) {
  TPopupMenu popup(nullptr);
  auto* control = new TComponent(nullptr);
  popup.SetPopupComponent(control);
  EXPECT_EQ(popup.PopupComponent(), control);
  // The menu does not own the component, but has to drop its pointer when the component goes, or
  // PopupComponent would dangle.
  delete control;
  EXPECT_EQ(popup.PopupComponent(), nullptr);
  EXPECT_EQ(popup.Alignment(), paLeft);
  EXPECT_TRUE(popup.AutoPopup());
}

TEST(MainMenu, AWindowDestroyedWithTheBarNeverTakesTheMenusHandles) {
  TComponent owner(nullptr);
  auto* menu = new TMainMenu(&owner);
  TMenuItem* file = NewItem(&owner, "&File");
  file->Add(NewItem(&owner, "&Open"));
  menu->Items()->Add(file);
  auto window = [] {
    return CreateWindowExA(0, "STATIC", "bar", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  };
  // Taken off the window when the menu leaves it.
  HWND first = window();
  SetMenu(first, menu->Handle());
  menu->SetWindowHandle(first);
  // Takes the bar off the window by itself, without a SetMenu call here, so destroying the window
  // leaves the bar and its submenus alive.
  menu->SetWindowHandle(nullptr);
  EXPECT_EQ(GetMenu(first), nullptr);
  DestroyWindow(first);
  EXPECT_TRUE(IsMenu(menu->Handle()));
  EXPECT_TRUE(IsMenu(file->Handle()));

  // A window destroyed with the bar on it: the handles are made again.
  HWND second = window();
  // The menu is not told of this window, so it cannot take its bar off in time. DestroyWindow then
  // destroys the bar and the submenus in it.
  SetMenu(second, menu->Handle());
  DestroyWindow(second);
  // Handle has to notice that its stored handle is dead and build the whole tree again; the
  // submenu is checked as well as the bar.
  HMENU bar = menu->Handle();
  ASSERT_TRUE(IsMenu(bar));
  std::vector<Entry> top = ReadMenu(bar);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_TRUE(IsMenu(top[0].submenu));
  EXPECT_EQ(Texts(top[0].submenu), (Strings{"&Open"}));
}

// ---------------------------------------------------------------------------
// Menus on forms

namespace {

using controls_test::Pump;

// A popup menu that records being opened instead of tracking.
class RecordingPopup : public TPopupMenu {
 public:
  explicit RecordingPopup(TComponent* AOwner) : TPopupMenu(AOwner) {}
  int pops = 0;
  POINT at{0, 0};
  // Returns at once instead of running a menu loop, so a test can send the message and check the
  // result without a timer.
  void Popup(int X, int Y) override {
    ++pops;
    at = {X, Y};
  }
};

// In the popup menu that opens next: selects the first item, reads the
// application's hint, closes the menu.
std::string hintWhileOpen;
int hintStep = 0;
void CALLBACK ReadHintAndClose(HWND, UINT, UINT_PTR id, DWORD) {
  HWND popup = FindWindowA("#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) return;
  // Two ticks are needed. The first only posts the key that selects the item; the hint is read on
  // the next one, when the menu's loop has had time to handle that key.
  if (hintStep++ == 0) {
    PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 1);
    return;
  }
  KillTimer(nullptr, id);
  hintWhileOpen = TApplicationRef::Get()->Hint();
  // Escape closes the menu without choosing, so that Popup returns to the test.
  PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 1);
}

struct MenusOnForms : controls_test::FormFixture {};

}  // namespace

TEST_F(MenusOnForms, ARightClickOpensTheControlsPopupMenuUnlessNotAutomatic) {
  auto* popup = new RecordingPopup(form);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetPopupMenu(popup);
  // The message carries the screen position in lParam, and the popup has to open at just that
  // point.
  SendMessageA(panel->Handle(), WM_CONTEXTMENU, WPARAM(panel->Handle()), MAKELPARAM(300, 200));
  EXPECT_EQ(popup->pops, 1);
  EXPECT_EQ(popup->at.x, 300);
  EXPECT_EQ(popup->at.y, 200);
  EXPECT_EQ(popup->PopupComponent(), panel);
  // With this off, the same message must not open the menu, so the count stays at 1.
  popup->SetAutoPopup(false);
  SendMessageA(panel->Handle(), WM_CONTEXTMENU, WPARAM(panel->Handle()), MAKELPARAM(300, 200));
  EXPECT_EQ(popup->pops, 1);
}

TEST_F(MenusOnForms, AShortcutOfTheFocusedControlsPopupMenuIsFound) {
  auto* popup = new TPopupMenu(form);
  TMenuItem* copy = NewItem(form, "Copy", scCtrl | 'K');
  popup->Items()->Add(copy);
  auto* parentPanel = new TPanel(form);
  parentPanel->SetParent(form);
  parentPanel->SetPopupMenu(popup);  // on a parent of the focused control
  auto* edit = new TEdit(form);
  edit->SetParent(parentPanel);
  int clicks = 0;
  copy->SetOnClick([&](TObject*) { ++clicks; });
  edit->SetFocus();
  {
    // The block has to enclose ProcessMessages: the modifiers are read when the key is handled,
    // not when it is posted.
    KeyState keys(false, true);
    // Posted and then fetched by the application's loop, where shortcuts are looked up; a sent
    // message would go straight to the edit control and miss that step.
    PostMessageA(edit->Handle(), WM_KEYDOWN, 'K', 1);
    TApplicationRef::Get()->ProcessMessages();
  }
  EXPECT_EQ(clicks, 1);
  PostMessageA(edit->Handle(), WM_KEYDOWN, 'K', 1);  // without Ctrl: typing
  TApplicationRef::Get()->ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

TEST(PopupMenu, TheSelectedItemsLongHintIsTheApplicationsHint) {
  TComponent owner(nullptr);
  auto* popup = new TPopupMenu(&owner);
  TMenuItem* copy = NewItem(&owner, "Copy");
  // The part behind the bar is the long hint, the one that goes to the application while the item
  // is selected.
  copy->SetHint("Copy|Copy the picture to the clipboard");
  popup->Items()->Add(copy);
  hintWhileOpen.clear();
  hintStep = 0;
  SetTimer(nullptr, 0, 30, ReadHintAndClose);
  popup->Popup(80, 80);
  EXPECT_EQ(hintWhileOpen, "Copy the picture to the clipboard");
  EXPECT_EQ(TApplicationRef::Get()->Hint(), "");  // the menu closed
}

TEST(MainMenuOnForms, AnMDIFramesMergedBarKeepsTheMaximisedChildsEntries) {
  // The frame has no owner, so the test deletes it at the end. The child is owned by the frame but
  // is deleted before it.
  auto* frame = new TForm(nullptr);
  frame->SetFormStyle(fsMDIForm);
  frame->SetBounds(60, 60, 600, 420);
  auto* frameMenu = new TMainMenu(frame);
  TMenuItem* file = NewItem(frame, "&File");
  file->Add(NewItem(frame, "&Open"));
  TMenuItem* window = NewItem(frame, "&Window");
  window->SetGroupIndex(9);
  window->Add(NewItem(frame, "&Tile"));
  frameMenu->Items()->Add(file);
  frameMenu->Items()->Add(window);
  frame->SetMenu(frameMenu);
  frame->Show();

  auto* child = new TForm(frame);
  child->SetFormStyle(fsMDIChild);
  child->SetCaption("Document");
  auto* childMenu = new TMainMenu(child);
  TMenuItem* image = NewItem(child, "&Image");
  // Group 5 puts Image between File and Window, which has group 9.
  image->SetGroupIndex(5);
  image->Add(NewItem(child, "&Flip"));
  childMenu->Items()->Add(image);
  child->SetMenu(childMenu);
  child->Show();
  // Lets the pending messages run, so that the child is active and its menu merged before the bar
  // is read.
  Pump();
  HMENU bar = frameMenu->Handle();
  // A child has no bar of its own (GetMenu gives a child window's id).
  EXPECT_FALSE(IsMenu(GetMenu(child->Handle())));
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Image", "&Window"}));

  child->SetWindowState(wsMaximized);
  Pump();
  std::vector<Entry> maximised = ReadMenu(bar);
  // Three entries are the program's own; more than that means the system has added those of the
  // maximised child.
  ASSERT_GT(maximised.size(), 3u) << "the maximised child's window menu and buttons";
  // Tells the program's entries from the system's by command id, not by text, as Image gets a new
  // caption below.
  auto ours = [&](const Entry& e) {
    return e.id == file->Command() || e.id == image->Command() || e.id == window->Command();
  };
  // A change of the bar keeps the system's entries where they were.
  image->SetCaption("&Picture");
  // Hiding and showing takes the entry out and puts it back, so its place among the system's
  // entries has to be found again.
  image->SetVisible(false);
  image->SetVisible(true);
  std::vector<Entry> after = ReadMenu(bar);
  ASSERT_EQ(after.size(), maximised.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Compares position by position: own entries must stand where own entries stood, and the
    // system's must keep their ids and submenus.
    EXPECT_EQ(ours(after[i]), ours(maximised[i])) << i;
    if (!ours(after[i])) {
      EXPECT_EQ(after[i].id, maximised[i].id) << i;
      EXPECT_EQ(after[i].submenu, maximised[i].submenu) << i;
    }
  }
  // Back to normal size, the system removes its entries by itself, and the three own ones are left
  // in their order.
  child->SetWindowState(wsNormal);
  Pump();
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Picture", "&Window"}));
  // Freeing the child form takes its menu along, so Image has to vanish from the frame's bar
  // without an explicit unmerge.
  delete child;
  Pump();
  EXPECT_EQ(Texts(bar), (Strings{"&File", "&Window"}));
  delete frame;
}
