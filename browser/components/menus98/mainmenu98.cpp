/*
 * Shows a main menu as toolbar buttons, one for each visible top-level item, and keeps them in
 * step with the menus of the form and its active MDI child. Bars register in the shared unit
 * state, where the module routines find the current one to move between buttons, match accelerator
 * keys and run shortcuts. A rebuild runs in a fixed order: BeginMenuUpdate sets updating_,
 * BuildButtons makes the item buttons, and BuildMdiButtons adds the window buttons of a maximised
 * child and ends the update. For MDI forms a thread hook posts WM_REFRESHMDIBUTTONS, and
 * RefreshMdiButtons then rebuilds what changed.
 */
#include "mainmenu98.h"

#include <algorithm>
#include <vector>

#include "menubutton98.h"
#include "menuunit.h"

namespace AnimatedMenus98 {

namespace {

// The maximised child's window buttons and the spacer before them: the
// kit's speed buttons (the class library has no TSpeedButton of its own).
class TMdiWindowButton : public TToolbarButton97 {
  // A class of its own lets BuildMdiButtons find and remove these controls by type, and makes
  // searches for TToolbarButton98 pass over them.
  ORVO_CLASS(TMdiWindowButton, TToolbarButton97)
  explicit TMdiWindowButton(TComponent* AOwner) : TToolbarButton97(AOwner) {}
};

ORVO_CLASS_INFO(TMdiWindowButton)

std::vector<TMainMenu98*> Bars() {
  // Returns a copy, so a caller's loop is not disturbed when a bar joins or leaves the list. No
  // list gives an empty result.
  std::vector<TMainMenu98*> bars;
  if (TList* list = Unit().MenuBars)
    for (int i = 0; i < list->Count(); ++i) bars.push_back(static_cast<TMainMenu98*>(list->Items(i)));
  return bars;
}

// Windows calls a CBT hook before the change takes effect, so the refresh is posted, not run here:
// by the time the message is handled the child has its new state.
LRESULT CALLBACK MenuCBTHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HCBT_MINMAX || Code == HCBT_SETFOCUS) {
    if (TMainMenu98* bar = CurrentMenuBar(); bar && bar->HandleAllocated())
      PostMessageA(bar->Handle(), WM_REFRESHMDIBUTTONS, 0, 0);
  }
  return CallNextHookEx(Unit().CBTHook, Code, WParam, LParam);
}

void InstallMDIHook() {
  TUnitState& u = Unit();
  // One hook serves all bars of the unit state; the test makes repeated calls harmless, and the
  // constructor and Loaded may both call this.
  if (!u.CBTHook) u.CBTHook = SetWindowsHookExA(WH_CBT, MenuCBTHook, nullptr, GetCurrentThreadId());
}

// The buttons of a bar in the order the toolbar shows them.
std::vector<TControl*> BarControls(TMainMenu98* Bar) {
  // The copy lets callers remove or reparent controls while they walk through it.
  std::vector<TControl*> controls;
  for (int i = 0; i < Bar->OrderCount(); ++i) controls.push_back(Bar->OrderedControls(i));
  return controls;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module routines.

TMainMenu98* CurrentMenuBar() {
  const std::vector<TMainMenu98*> bars = Bars();
  if (bars.empty()) return nullptr;
  // The bar whose owner form is the active window wins. When another window is active, or none,
  // the first registered bar is used.
  HWND active = GetActiveWindow();
  for (TMainMenu98* bar : bars)
    if (auto* form = dynamic_cast<::TForm*>(bar->Owner()); form && form->HandleAllocated() && form->Handle() == active)
      return bar;
  return bars.front();
}

// Matches top-level items only: the item's parent must be the root of the bar's main menu or of a
// menu merged into it. Items deeper down give null.
TMainMenu98* FindMenuBarOfItem(::TMenuItem* Item) {
  if (!Item || !Item->Parent()) return nullptr;
  for (TMainMenu98* bar : Bars()) {
    if (bar->MainMenu() && Item->Parent() == bar->MainMenu()->Items()) return bar;
    for (int i = 0; i < bar->MergedMenus()->Count(); ++i)
      if (Item->Parent() == static_cast<TMainMenu*>(bar->MergedMenus()->Items(i))->Items()) return bar;
  }
  return nullptr;
}

void HideFormMenu(::TForm* Form) {
  // An MDI child's menu never shows on the child: the bar merges it.
  if (!Form || dynamic_cast<::TForm*>(Form->Owner()) || Form->FormStyle() == fsMDIChild || !Form->Menu()) return;
  // The menu has to be saved before SetMenu(nullptr), because afterwards the form no longer tells
  // which menu it had.
  if (auto* interposer = dynamic_cast<TForm*>(Form)) interposer->SetSavedMenu(Form->Menu());
  Form->SetMenu(nullptr);
}

void CopyMenuBarLook(TMainMenu98* Bar, TPopupMenu* Popup) {
  // A popup that is not a TPopupMenu98 has none of these settings and is left as it is.
  auto* popup = dynamic_cast<TPopupMenu98*>(Popup);
  if (!Bar || !popup) return;
  popup->Options()->Assign(Bar->Options());
  popup->Submenus()->Assign(Bar->Submenus());
  popup->Font()->Assign(Bar->Font());
  popup->SetStatusBar(Bar->StatusBar());
  popup->SetStatusBarIndex(Bar->StatusBarIndex());
  popup->SetParentFont(Bar->ParentFont());
  popup->SetSystemFont(Bar->SystemFont());
  popup->SetShowHint(Bar->ShowHint());
  popup->SetParentShowHint(Bar->ParentShowHint());
  popup->OnPopup = Bar->OnPopup;
  popup->OnMenuCommand = Bar->OnMenuCommand;
  popup->OnMenuClose = Bar->OnMenuClose;
}

// The button belongs to Bar, its popup to Owner, so the popup can outlive the button;
// RemoveControl hands it to RetirePopup for that reason. Without an Item only the general look is
// set, which is how the system button is made. The caller sets the parent.
TToolbarButton98* NewMenuBarButton(TMainMenu98* Bar, ::TMenuItem* Item, TComponent* Owner, bool System) {
  auto* button = new TToolbarButton98(Bar);
  if (Bar) {
    button->SetFont(Bar->Font());
    button->SetShowHint(Bar->ShowHint());
    button->SetCursor(Bar->Cursor());
    button->SetOpaque(Bar->OpaqueButtons());
  }
  button->SetParentFont(false);
  button->SetDropdownArrow(false);
  button->SetAllowAllUp(true);
  button->SetParentShowHint(false);
  button->SetSystemButton(System);
  button->SetAutoSize(true);
  if (!Item) return button;
  button->SetItem(Item);
  button->SetCaption(Item->Caption());
  button->SetEnabled(Item->Enabled());
  button->SetHint(Item->Hint());
  button->OnClick = Item->OnClick();
  if (Item->Default()) button->Font()->SetStyle(button->Font()->Style() + TFontStyles{fsBold});
  if (button->Glyph()->Empty() && Item->Parent()) {
    MENUITEMINFOA mii{};
    mii.cbSize = MenuItemInfoSize;
    mii.fMask = MIIM_CHECKMARKS;
    // The unchecked picture a TMenuItemBitmaps gave the item: the button
    // shows a copy of its own.
    if (GetMenuItemInfoA(Item->Parent()->Handle(), Item->Command(), FALSE, &mii) && mii.hbmpUnchecked) {
      TBitmap copy;
      copy.SetHandle(static_cast<HBITMAP>(CopyImage(mii.hbmpUnchecked, IMAGE_BITMAP, 0, 0, 0)));
      if (!copy.Empty()) button->SetGlyph(&copy);
    }
  }
  // Only an item with subitems gets a popup; any other button just runs the item's OnClick.
  if (Item->Count() > 0) {
    button->SetGroupIndex(1);
    auto* popup = new TPopupMenu98(Owner);
    CopyMenuBarLook(Bar, popup);
    popup->SetMenuItem(Item);
    button->SetDropdownMenu(popup);
  }
  return button;
}

void UpdateButtonFromItem(TMainMenu98* Bar, ::TMenuItem* Item) {
  if (!Bar) return;
  for (TControl* control : BarControls(Bar)) {
    auto* button = dynamic_cast<TToolbarButton98*>(control);
    if (!button) continue;
    // Buttons are matched by the item's identity, not its caption, so the caption may have changed
    // since the button was made.
    const bool match = button->Item() == Item;
    if (!match) continue;
    button->SetCaption(Item->Caption());
    button->SetEnabled(Item->Enabled());
    button->SetHint(Item->Hint());
    button->OnClick = Item->OnClick();
    TFontStyles style = button->Font()->Style();
    if (Item->Default()) style.Include(fsBold);
    else style.Exclude(fsBold);
    button->Font()->SetStyle(style);
    button->InvalidateCaches();
    button->SetBounds(button->Left(), button->Top(), 0, 0);
    button->Invalidate();
    break;
  }
  // Reached with or without a matching button. Like the end of BuildMdiButtons, it closes the
  // update and clears the flag that makes RebuildMenu return at once.
  Bar->EndUpdate();
  Bar->updating_ = false;
  HideFormMenu(Bar->OwnerForm());
}

void PrepareKeyboardPopup(TToolbarButton97* Button) {
  if (!Button) return;
  auto* popup = dynamic_cast<TPopupMenu98*>(Button->DropdownMenu());
  if (!popup || !popup->Window()) return;
  TPopupMenu98Form* window = popup->Window();
  window->PrepareKeyboardSelection();
}

// Step gives the direction, and the search wraps round. With Open only buttons with a menu
// qualify, and the one found is clicked unless it is Button itself.
TToolbarButton98* NextMenuBarButton(TToolbarButton97* Button, int Step, bool Open) {
  if (!Button) return nullptr;
  TMainMenu98* bar = dynamic_cast<TMainMenu98*>(Button->Parent());
  const std::vector<TMainMenu98*> bars = Bars();
  // A Button that sits on no registered bar falls back to the current bar; it is then not among
  // the controls and the count starts from index 0.
  if (!bar || std::find(bars.begin(), bars.end(), bar) == bars.end()) bar = CurrentMenuBar();
  if (!bar) return nullptr;
  const std::vector<TControl*> controls = BarControls(bar);
  const int count = int(controls.size());
  if (count == 0) return nullptr;
  auto it = std::find(controls.begin(), controls.end(), Button);
  const int start = it == controls.end() ? 0 : int(it - controls.begin());
  // One pass at most: a bar where no button qualifies ends the search.
  for (int n = 1; n <= count; ++n) {
    // Adding count keeps the index from going negative: with 5 controls, start 0 and Step -1 the
    // first candidate is (-1 % 5 + 5) % 5 = 4. With a step of 1 or -1 the last round, n = count,
    // comes back to the start, so Button itself can be the result.
    const int index = ((start + Step * n) % count + count) % count;
    auto* candidate = dynamic_cast<TToolbarButton98*>(controls[size_t(index)]);
    if (!candidate || !candidate->Enabled() || (Open && !candidate->DropdownMenu())) continue;
    if (Open && candidate != Button && dynamic_cast<TPopupMenu98*>(candidate->DropdownMenu())) {
      PrepareKeyboardPopup(candidate);
      candidate->Click();
    }
    return candidate;
  }
  return nullptr;
}

// Finds the button but does not click it; the caller opens the menu. A hidden bar is made visible
// even if no caption then matches the key.
TToolbarButton98* FindAccelButton(unsigned Key) {
  TMainMenu98* bar = CurrentMenuBar();
  if (!bar) return nullptr;
  if (!bar->Visible()) bar->SetVisible(true);
  for (TControl* control : BarControls(bar)) {
    auto* button = dynamic_cast<TToolbarButton98*>(control);
    if (!button || !button->Enabled() || button->Caption() == "-" || !IsAccel(Key, button->Caption())) continue;
    PrepareKeyboardPopup(button);
    return button;
  }
  return nullptr;
}

namespace {

// The first item with the shortcut, each item before its subitems; items
// with subitems open their menu and are no shortcut targets.
::TMenuItem* FindShortCutItem(::TMenuItem* Root, TShortCut ShortCut) {
  for (int i = 0; i < Root->Count(); ++i) {
    ::TMenuItem* item = Root->Items(i);
    if (item->Count() == 0 && item->ShortCut() == ShortCut) return item;
    if (::TMenuItem* found = FindShortCutItem(item, ShortCut)) return found;
  }
  return nullptr;
}

// Returns whether the key was taken, which is not the same as a command having run. Ancestors are
// clicked before the item, so their handlers can update it as if the menu had been opened.
bool DispatchMenuShortCut(TMainMenu* Menu, TShortCut ShortCut) {
  // An ancestor's click may change the items below it: the search starts
  // again once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ::TMenuItem* item = FindShortCutItem(Menu->Items(), ShortCut);
    // Not found at first means the key belongs to someone else. Not found on the second attempt
    // still counts as taken, since ancestors were already clicked.
    if (!item) return attempt > 0;
    CloseCurrentPopup(true);
    std::vector<::TMenuItem*> path;
    // Builds the path from the top down without the root: for an item Open below File it is File,
    // Open.
    for (::TMenuItem* p = item; p && p != Menu->Items(); p = p->Parent()) path.insert(path.begin(), p);
    bool changed = false;
    try {
      for (::TMenuItem* step : path) {
        // Tested just before each click, so a state set by an ancestor's handler counts. A
        // disabled or hidden step stops the command but still uses up the key.
        if (!step->Enabled() || !step->Visible()) return true;
        step->Click();
        // After an ancestor's click the rest of the path may point to items that are gone, so the
        // item is looked up again and only its address compared. After the item's own click the
        // search is skipped.
        if (step != item && FindShortCutItem(Menu->Items(), ShortCut) != item) {
          changed = true;
          break;
        }
      }
    } catch (...) {
      // A failing command still took the key.
      return true;
    }
    if (!changed) return true;
  }
  return true;
}

}  // namespace

bool DispatchShortCut(const MSG& Message) {
  TMainMenu98* bar = CurrentMenuBar();
  if (!bar) return false;
  const TShortCut shortCut = ShortCutFromKey(Message.wParam, Message.lParam);
  // The low byte is the key itself. Without this test a value of 0 would match items that have no
  // shortcut.
  if ((shortCut & 0xFF) == 0) return false;
  std::vector<TMainMenu*> menus;
  if (bar->MainMenu()) menus.push_back(bar->MainMenu());
  for (int i = 0; i < bar->MergedMenus()->Count(); ++i)
    menus.push_back(static_cast<TMainMenu*>(bar->MergedMenus()->Items(i)));
  // The form's own menu comes before the merged child menu, so it wins when both use the same
  // shortcut.
  for (TMainMenu* menu : menus)
    if (DispatchMenuShortCut(menu, shortCut)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TMainMenu98

TClass TMainMenu98::StaticClassType() {
  using M = TMainMenu98;
  static const TClassInfo info = TClassInfo::Of<TMainMenu98>(
      "TMainMenu98", {Published("MainMenu", &M::MainMenu, &M::SetMainMenu),
                      Published("StatusBar", &M::StatusBar, &M::SetStatusBar),
                      Published("StatusBarIndex", &M::StatusBarIndex, &M::SetStatusBarIndex),
                      Published("Submenus", &M::Submenus, &M::SetSubmenus),
                      Published("Options", &M::Options, &M::SetOptions),
                      Published("GrayWhenInactive", &M::GrayWhenInactive, &M::SetGrayWhenInactive),
                      Published("SystemFont", &M::SystemFont, &M::SetSystemFont),
                      Published("OpaqueButtons", &M::OpaqueButtons, &M::SetOpaqueButtons),
                      Published("Font", &TControl::Font, &TControl::SetFont),
                      Published("ParentFont", &TControl::ParentFont, &TControl::SetParentFont),
                      Published("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint),
                      PublishedField("OnPopup", &M::OnPopup), PublishedField("OnMenuCommand", &M::OnMenuCommand),
                      PublishedField("OnMenuClose", &M::OnMenuClose)});
  return &info;
}

TMainMenu98::TMainMenu98(TComponent* AOwner)
    : TToolbar97(AOwner),
      submenus_(new TSubMenus(this)),
      options_(new TOptions),
      merged_(new TList),
      retired_(new TList) {
  // Has to come before the registration at the end of the constructor, which uses Unit().MenuBars
  // without a null test.
  if (!Unit().Initialized) Initialize();
  SetCaption("Menu Bar");
  SetFullSize(true);
  options_->SetTimeout(10);
  if (ComponentState().Contains(csDesigning)) {
    // In the designer the bar takes the last main menu among the owner's components. The field is
    // set directly, so no buttons are built here.
    if (AOwner)
      for (int i = AOwner->ComponentCount() - 1; i >= 0; --i)
        if (auto* menu = dynamic_cast<TMainMenu*>(AOwner->Components(i))) {
          mainMenu_ = menu;
          break;
        }
  } else if (auto* form = dynamic_cast<::TForm*>(AOwner); form && form->FormStyle() == fsMDIForm) {
    InstallMDIHook();
  }
  Unit().MenuBars->Add(this);
}

TMainMenu98::~TMainMenu98() {
  Destroying();
  // A popup opened from one of this bar's buttons is closed first, because the buttons are about
  // to be deleted.
  if (TPopupMenu98* popup = Menus().CurrentPopup; popup && popup->MenuBarButton() && popup->MenuBarButton()->Owner() == this)
    CloseCurrentPopup(false);
  // The buttons go now, while the bar is still a menu bar.
  while (ControlCount() > 0) RemoveControl(Controls(ControlCount() - 1));
  // Must follow the removal of the buttons, which is what retires their popups. The current popup
  // may stay behind in the list; the next line then only withdraws the bar's notification and
  // leaves the popup to its owner.
  FreeRetiredPopups();
  for (int i = 0; i < retired_->Count(); ++i) static_cast<TComponent*>(retired_->Items(i))->RemoveFreeNotification(this);
  delete retired_;
  delete submenus_;
  delete options_;
  if (TList* bars = Unit().MenuBars) bars->Remove(this);
  delete merged_;
}

::TForm* TMainMenu98::OwnerForm() const { return dynamic_cast<::TForm*>(Owner()); }

::TForm* TMainMenu98::ActiveChild() const {
  ::TForm* form = OwnerForm();
  return form && form->FormStyle() == fsMDIForm ? form->ActiveMDIChild() : nullptr;
}

// Clears each pointer and list entry that refers to the component going away, so the bar never
// reaches a freed menu, status bar, spacer or popup through them.
void TMainMenu98::Notification(TComponent* AComponent, TOperation Operation) {
  TToolbar97::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == mainMenu_) mainMenu_ = nullptr;
  if (AComponent == statusBar_) statusBar_ = nullptr;
  if (AComponent == spacer_) spacer_ = nullptr;
  if (AComponent == lastChildMenu_) lastChildMenu_ = nullptr;
  if (retired_) retired_->Remove(AComponent);
  if (merged_) merged_->Remove(AComponent);
  if (submenus_) submenus_->ComponentRemoved(AComponent);
}

// Null is refused with an exception, so a menu can be replaced but not taken away here. While the
// form is loading the rebuild is left to Loaded, when the menu has its items.
void TMainMenu98::SetMainMenu(TMainMenu* Value) {
  if (!Value) throw Exception("Value cannot be empty");
  if (mainMenu_ == Value) return;
  if (mainMenu_) mainMenu_->RemoveFreeNotification(this);
  mainMenu_ = Value;
  Value->FreeNotification(this);
  if (!ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading)) RebuildMenu();
}

void TMainMenu98::SetStatusBar(TStatusBar* Value) {
  if (statusBar_ == Value) return;
  if (statusBar_) statusBar_->RemoveFreeNotification(this);
  statusBar_ = Value;
  if (Value) Value->FreeNotification(this);
}

void TMainMenu98::SetSystemFont(bool Value) {
  systemFont_ = Value;
  if (Value) SetParentFont(false);
}

// The system button keeps its own setting. Buttons made later read the new value in
// NewMenuBarButton.
void TMainMenu98::SetOpaqueButtons(bool Value) {
  if (opaqueButtons_ == Value) return;
  for (TControl* control : BarControls(this))
    if (auto* button = dynamic_cast<TToolbarButton98*>(control); button && !button->IsSystemButton())
      button->SetOpaque(Value);
  opaqueButtons_ = Value;
}

void TMainMenu98::SetKeyboardMode(bool Value) {
  if (keyboardMode_ == Value) return;
  keyboardMode_ = Value;
  if (TToolbarButton98* last = Menus().LastMenuButton; last && last->Parent() == this) last->Invalidate();
}

void TMainMenu98::Loaded() {
  TToolbar97::Loaded();
  if (ComponentState().Contains(csDesigning) || !mainMenu_) return;
  // Repeats the constructor's check, since the form style may be set only while the form loads.
  if (auto* form = OwnerForm(); form && form->FormStyle() == fsMDIForm) InstallMDIHook();
  RebuildMenu();
}

void TMainMenu98::RebuildMenu() {
  if (updating_) return;
  BeginMenuUpdate();
  EndMenuUpdate();
}

// Updates do not nest: a second call does nothing, and the first EndMenuUpdate finishes the update
// for both.
void TMainMenu98::BeginMenuUpdate() {
  if (updating_) return;
  updating_ = true;
  BeginUpdate();
}

// The open popup is closed before its button is deleted. BuildMdiButtons must come last, because
// it clears updating_ and calls EndUpdate.
void TMainMenu98::EndMenuUpdate() {
  if (!updating_) return;
  CloseCurrentPopup(false);
  BuildButtons();
  BuildMdiButtons();
}

// Deletes the control after undoing what refers to it: the spacer pointer, the popup and the hot
// tracking. The popup is retired and not deleted, as it may be the one in use.
void TMainMenu98::RemoveControl(TControl* Control) {
  if (Control == spacer_) spacer_ = nullptr;
  if (auto* button = dynamic_cast<TToolbarButton97*>(Control)) {
    if (TPopupMenu* popup = button->DropdownMenu()) {
      button->SetDropdownMenu(nullptr);
      RetirePopup(popup);
    }
    if (HotButton == button) button->EndHotTracking();
  }
  delete Control;
}

void TMainMenu98::RetirePopup(TPopupMenu* Popup) {
  if (!Popup || retired_->IndexOf(Popup) >= 0) return;
  if (auto* popup = dynamic_cast<TPopupMenu98*>(Popup); popup && popup->Window()) popup->Window()->HideWindow();
  retired_->Add(Popup);
  // If the popup's owner frees it first, Notification takes it off the list and it is not deleted
  // twice.
  Popup->FreeNotification(this);
}

void TMainMenu98::FreeRetiredPopups() {
  // Runs backwards so that Delete does not shift entries still to be visited. The current popup is
  // kept for a later call.
  for (int i = retired_->Count() - 1; i >= 0; --i) {
    auto* popup = static_cast<TPopupMenu*>(retired_->Items(i));
    if (popup == Menus().CurrentPopup) continue;
    retired_->Delete(i);
    popup->RemoveFreeNotification(this);
    delete popup;
  }
}

void TMainMenu98::BuildButtons() {
  // Frees the popups of earlier builds. Those of the buttons removed below are retired now and
  // wait for the next build or the destructor.
  FreeRetiredPopups();
  merged_->Clear();
  ::TForm* form = OwnerForm();
  ::TForm* child = ActiveChild();
  TMainMenu* childMenu = child ? child->Menu() : nullptr;
  // Must run before the buttons are made: NewMenuBarButton reads the item pictures back from the
  // menu.
  ApplyMenuItemBitmaps(form);
  if (child) ApplyMenuItemBitmaps(child);

  while (ControlCount() > 0) RemoveControl(Controls(ControlCount() - 1));
  if (!mainMenu_) return;

  auto visibleOfGroup = [](TMainMenu* Menu, int Group) {
    std::vector<::TMenuItem*> items;
    for (int i = 0; i < Menu->Items()->Count(); ++i) {
      ::TMenuItem* item = Menu->Items()->Items(i);
      if (item->Visible() && item->GroupIndex() == Group) items.push_back(item);
    }
    return items;
  };
  TComponent* owner = Owner() ? Owner() : this;
  // Merges by GroupIndex: a group with visible items in the child's menu replaces the same group
  // of the main menu. With File 0, Edit 1, Help 9 in the main menu and Edit 1, Window 5 in the
  // child's, the bar shows File, the child's Edit, Window, Help.
  for (int group = 0; group <= 255; ++group) {
    std::vector<::TMenuItem*> items;
    if (childMenu) items = visibleOfGroup(childMenu, group);
    if (items.empty()) items = visibleOfGroup(mainMenu_, group);
    for (::TMenuItem* item : items) NewMenuBarButton(this, item, owner, false)->SetParent(this);
  }
  if (childMenu) {
    // FindMenuBarOfItem and DispatchShortCut read this list to reach the child's items.
    merged_->Add(childMenu);
    childMenu->FreeNotification(this);
  }
}

void TMainMenu98::SendChildSysCommand(TObject* Sender) {
  auto* control = dynamic_cast<TComponent*>(Sender);
  ::TForm* child = ActiveChild();
  // The sender's Tag holds the system command, for example SC_CLOSE on the system button. With no
  // active child the click has no effect.
  if (control && child && child->HandleAllocated())
    SendMessageA(child->Handle(), WM_SYSCOMMAND, WPARAM(control->Tag()), 0);
}

namespace {

// The icon a child shows: its own, its frame's, the program's, the system's.
HICON ChildIcon(::TForm* Child, ::TForm* Frame) {
  if (!Child->Icon()->Empty()) return Child->Icon()->Handle();
  if (Frame && !Frame->Icon()->Empty()) return Frame->Icon()->Handle();
  if (TApplication* app = TApplicationRef::Peek(); app && !app->Icon()->Empty()) return app->Icon()->Handle();
  return LoadIconA(nullptr, IDI_APPLICATION);
}

}  // namespace

void TMainMenu98::BuildMdiButtons() {
  // Works only inside an update begun by BeginMenuUpdate, which it ends itself further down.
  if (!updating_) return;
  spacer_ = nullptr;
  for (TControl* control : BarControls(this)) {
    auto* button = dynamic_cast<TToolbarButton98*>(control);
    if ((button && button->IsSystemButton()) || dynamic_cast<TMdiWindowButton*>(control)) RemoveControl(control);
  }
  ::TForm* form = OwnerForm();
  ::TForm* child = ActiveChild();
  if (child && child->WindowState() == wsMaximized) {
    TComponent* owner = Owner() ? Owner() : this;
    TToolbarButton98* system = NewMenuBarButton(this, nullptr, owner, true);
    TPopupMenu98* popup = BuildSystemMenu(owner, child, nullptr);
    if (popup) {
      CopyMenuBarLook(this, popup);
      system->SetDropdownMenu(popup);
    }
    system->SetDisplayMode(dmGlyphOnly);
    system->SetWidth(20);
    system->SetTag(int(SC_CLOSE));
    system->OnDblClick = TNotifyEvent(this, &TMainMenu98::SendChildSysCommand);
    {
      TBitmap glyph;
      glyph.SetSize(17, 17);
      // The bar's colour is painted first so that it shows through the transparent parts of the
      // icon.
      glyph.Canvas()->Brush()->SetColor(Color());
      glyph.Canvas()->FillRect(TRect{0, 0, 17, 17});
      HICON icon = ChildIcon(child, form);
      const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
      // The scaled copy belongs to this function and is destroyed below; the icon itself stays
      // with its form, the program or the system. If the copy fails, the original is drawn scaled
      // instead.
      HICON small = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, cx, cy, 0));
      glyph.Canvas()->Changing();
      DrawIconEx(glyph.Canvas()->Handle(), 0, 0, small ? small : icon, cx, cy, 0, nullptr, DI_NORMAL);
      glyph.Canvas()->Changed();
      if (small) DestroyIcon(small);
      system->SetGlyph(&glyph);
    }
    // The system button comes first.
    const std::vector<TControl*> others = BarControls(this);
    // Taking all other controls out and putting them back after the system button keeps their
    // order among themselves.
    for (TControl* control : others) control->SetParent(nullptr);
    system->SetParent(this);
    for (TControl* control : others) control->SetParent(this);

    auto* spacer = new TMdiWindowButton(this);
    // Disabled because it only fills room; LayoutChildControls gives it its width.
    spacer->SetEnabled(false);
    spacer->SetParent(this);
    spacer_ = spacer;
    auto windowButton = [&](const char* Resource, WPARAM Command, const char* Hint, bool Enabled) {
      auto* button = new TMdiWindowButton(this);
      button->SetBounds(0, 0, 16, 14);
      HINSTANCE program = GetModuleHandleA(nullptr);
      // A program without this bitmap resource gets a button without a picture that still works.
      if (FindResourceA(program, Resource, MAKEINTRESOURCEA(2))) {
        TBitmap glyph;
        glyph.LoadFromResourceName(program, Resource);
        button->SetGlyph(&glyph);
      }
      button->SetEnabled(Enabled);
      button->SetTag(int(Command));
      button->SetHint(Hint);
      button->SetShowHint(ShowHint());
      button->OnClick = TNotifyEvent(this, &TMainMenu98::SendChildSysCommand);
      button->SetParent(this);
    };
    const TBorderIcons icons = child->BorderIcons();
    // If the child has either icon both buttons appear, and the one it lacks is disabled. With
    // neither, only the close button is shown.
    if (icons.Contains(biMinimize) || icons.Contains(biMaximize)) {
      windowButton("MINIMIZE_SMALL", SC_MINIMIZE, "Minimize window", icons.Contains(biMinimize));
      windowButton("RESTORE_SMALL", SC_RESTORE, "Restore window", icons.Contains(biMaximize));
      auto* gap = new TMdiWindowButton(this);
      gap->SetBounds(0, 0, 2, 0);
      gap->SetEnabled(false);
      gap->SetParent(this);
    }
    windowButton("CLOSE_SMALL", SC_CLOSE, "Close window", true);
  }
  // The last used button may have been deleted in this rebuild, so the shared pointer must not
  // survive it.
  Menus().LastMenuButton = nullptr;
  updating_ = false;
  EndUpdate();
  RearrangeBar();
  if (form && TApplicationRef::Get()->Active() && form->Visible() && form->CanFocus() && !form->Active())
    form->SetFocus();
  HideFormMenu(form);
  PumpPaintMessages();
}

// Compares the active child's state and menu with those of the last call. Going from normal to
// maximised or back rebuilds; from normal to minimised does not, unless the menu differs too.
void TMainMenu98::RefreshMdiButtons() {
  ::TForm* child = ActiveChild();
  const TWindowState state = child ? child->WindowState() : wsNormal;
  TMainMenu* menu = child ? child->Menu() : nullptr;
  const bool act = (child && state != lastChildState_ && (state == wsMaximized || lastChildState_ == wsMaximized)) ||
                   (child && menu != lastChildMenu_) || (!child && lastChildState_ == wsMaximized) ||
                   (!child && lastChildMenu_);
  if (act && !updating_) {
    BeginMenuUpdate();
    // The item buttons are remade only for a different menu; a change of state alone replaces just
    // the window buttons.
    if (menu != lastChildMenu_) BuildButtons();
    BuildMdiButtons();
  }
  lastChildState_ = state;
  // The old notification is removed before the new one is asked for; the other way round an
  // unchanged menu would end up without one.
  if (lastChildMenu_) lastChildMenu_->RemoveFreeNotification(this);
  lastChildMenu_ = menu;
  if (menu) menu->FreeNotification(this);
}

void TMainMenu98::LayoutChildControls(bool CanMoveControls, int LaidOutOrientation, TDock97* TargetDock,
                                      TPoint& ClientSize) {
  // The spacer pushes the window buttons to the far end of a top or bottom
  // dock; elsewhere it takes no room.
  if (spacer_) {
    if (TargetDock && DockOrientation(TargetDock) == 1) {
      int others = 0;
      for (TControl* control : BarControls(this))
        if (control != spacer_ && control->Visible()) others += control->Width();
      // The spacer gets what the other controls leave: in a dock 600 wide with 250 in use it is
      // 600 - 250 - 13 = 337. A full bar gives 0, never a negative width.
      const int width = std::max(0, RectWidth(TargetDock->ClientRect()) - others - 13);
      spacer_->SetBounds(spacer_->Left(), spacer_->Top(), width, 0);
    } else {
      spacer_->SetBounds(spacer_->Left(), spacer_->Top(), 1, 1);
    }
  }
  // The base class lays out the controls last, so it works with the spacer's new size.
  TToolbar97::LayoutChildControls(CanMoveControls, LaidOutOrientation, TargetDock, ClientSize);
}

void TMainMenu98::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_REFRESHMDIBUTTONS) {
    RefreshMdiButtons();
    return;
  }
  TToolbar97::Dispatch(Message);
}

}  // namespace AnimatedMenus98
