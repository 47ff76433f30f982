// TMainMenu98: a dockable toolbar in place of a form's native menu bar.
// Each visible top-level item of a TMainMenu becomes a TToolbarButton98
// whose popup shows the item's subitems. The bar takes over the keyboard
// of a menu bar (through the menu hook: Alt and F10, arrows, Enter and Down,
// accelerator letters, item shortcuts) and, on an MDI frame, merges the
// active child's menu by group index and shows the maximised child's
// system button and its minimise, restore and close buttons.
#pragma once
#include <windows.h>

#include "button97.h"
#include "comctrls.h"
#include "menuoptions.h"
#include "menus.h"
#include "popupmenu98.h"
#include "toolbar97.h"

namespace AnimatedMenus98 {

class TToolbarButton98;

// Posted to a bar by the MDI hook: the child's state may have changed.
inline constexpr UINT WM_REFRESHMDIBUTTONS = 0x17B0;

class TMainMenu98 : public TToolbar97 {
  ORVO_CLASS(TMainMenu98, TToolbar97)
  explicit TMainMenu98(TComponent* AOwner);
  ~TMainMenu98() override;

  // The menu whose top-level items become buttons; null raises Exception
  // "Value cannot be empty".
  TMainMenu* MainMenu() const { return mainMenu_; }
  void SetMainMenu(TMainMenu* Value);
  TStatusBar* StatusBar() const { return statusBar_; }
  void SetStatusBar(TStatusBar* Value);
  int StatusBarIndex() const { return statusBarIndex_; }
  void SetStatusBarIndex(int Value) { statusBarIndex_ = Value; }
  TSubMenus* Submenus() const { return submenus_; }
  void SetSubmenus(TSubMenus* Value) { submenus_->Assign(Value); }
  TOptions* Options() const { return options_; }
  void SetOptions(TOptions* Value) { options_->Assign(Value); }
  bool GrayWhenInactive() const { return grayWhenInactive_; }
  void SetGrayWhenInactive(bool Value) { grayWhenInactive_ = Value; }
  // The popups use the stock variable-pitch font.
  bool SystemFont() const { return systemFont_; }
  void SetSystemFont(bool Value);
  bool OpaqueButtons() const { return opaqueButtons_; }
  void SetOpaqueButtons(bool Value);

  // Handed to every popup of the bar.
  TNotifyEvent OnPopup;
  TNotifyEvent OnMenuCommand;
  TNotifyEvent OnMenuClose;

  // Builds the buttons again (not while an update runs).
  virtual void RebuildMenu();
  virtual void BeginMenuUpdate();
  // Closes the open popup, builds the buttons and the MDI window buttons
  // again, and ends the update.
  virtual void EndMenuUpdate();
  bool Updating() const { return updating_; }

  // A button is highlighted by the keyboard.
  bool KeyboardMode() const { return keyboardMode_; }
  void SetKeyboardMode(bool Value);
  // The active MDI child's state or menu changed: the buttons follow.
  void RefreshMdiButtons();
  // The child menus merged into the bar (the active child's, or none).
  TList* MergedMenus() const { return merged_; }

  void Loaded() override;
  void LayoutChildControls(bool CanMoveControls, int LaidOutOrientation, TDock97* TargetDock,
                           TPoint& ClientSize) override;
  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend void UpdateButtonFromItem(TMainMenu98* Bar, ::TMenuItem* Item);
  void BuildButtons();
  void BuildMdiButtons();
  void RemoveControl(TControl* Control);
  void RetirePopup(TPopupMenu* Popup);
  void FreeRetiredPopups();
  void SendChildSysCommand(TObject* Sender);
  ::TForm* OwnerForm() const;
  ::TForm* ActiveChild() const;

  TMainMenu* mainMenu_ = nullptr;
  TStatusBar* statusBar_ = nullptr;
  int statusBarIndex_ = 0;
  TSubMenus* submenus_;
  TOptions* options_;
  bool grayWhenInactive_ = true;
  bool systemFont_ = false;
  bool opaqueButtons_ = true;
  TControl* spacer_ = nullptr;
  bool keyboardMode_ = false;
  bool updating_ = false;
  TList* merged_;
  // Popups of removed buttons: freed at the next rebuild, so that one whose
  // item's handler rebuilt the bar is not freed under its own feet.
  TList* retired_;
  // The active child's state and menu at the last refresh.
  TWindowState lastChildState_ = wsNormal;
  TMainMenu* lastChildMenu_ = nullptr;
};

// The bar of the active form, else the first bar; null without bars.
TMainMenu98* CurrentMenuBar();
// The bar whose main menu (or merged child menu) has Item at its top level.
TMainMenu98* FindMenuBarOfItem(::TMenuItem* Item);
// Takes the native menu bar off a form (an interposer form keeps it).
void HideFormMenu(::TForm* Form);
// Gives a popup of the bar the bar's look and events.
void CopyMenuBarLook(TMainMenu98* Bar, TPopupMenu* Popup);
// The button of Item takes the item's caption, state, hint and click.
void UpdateButtonFromItem(TMainMenu98* Bar, ::TMenuItem* Item);
// A new button of the bar for Item (none: the system button), its popup
// owned by Owner. The caller puts it on the bar.
TToolbarButton98* NewMenuBarButton(TMainMenu98* Bar, ::TMenuItem* Item, TComponent* Owner, bool System);

// The keyboard of the bar (the menu hook calls these).
// The button's popup opens with its first item selected by keyboard.
void PrepareKeyboardPopup(TToolbarButton97* Button);
// The next enabled bar button after Button (Step -1 or +1, wrapping;
// with Open only buttons with a menu, whose menu then opens); null when no
// button qualifies.
TToolbarButton98* NextMenuBarButton(TToolbarButton97* Button, int Step, bool Open);
// The button whose caption has Key as its accelerator (made ready for the
// keyboard), or null.
TToolbarButton98* FindAccelButton(unsigned Key);
// Clicks the item whose shortcut the key message is (its ancestors first);
// true when the key belongs to an item.
bool DispatchShortCut(const MSG& Message);

}  // namespace AnimatedMenus98
