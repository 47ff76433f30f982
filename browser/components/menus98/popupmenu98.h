// TPopupMenu98: a popup menu with the platform's items and events that
// shows them in animated popup windows; TSystemMenu98: the animated window
// menu of a form. The interposer TForm routes its caption clicks to its
// system menu, and the interposer TMenuItem keeps the menu bar in step with
// every change of its published properties (a form built on this unit makes
// its forms and menu items of these classes). Also the routines that track
// the one popup menu open at a time, close it, and show item hints.
#pragma once
#include <windows.h>

#include <string>

#include "comctrls.h"
#include "forms.h"
#include "menuoptions.h"
#include "menus.h"
#include "menustate.h"
#include "popupform98.h"

namespace AnimatedMenus98 {

class TToolbarButton98;
class TSystemMenu98;

class TPopupMenu98 : public ::TPopupMenu {
  ORVO_CLASS(TPopupMenu98, ::TPopupMenu)
  // At run time the menu makes its window, owned by its own owner.
  explicit TPopupMenu98(TComponent* AOwner);
  ~TPopupMenu98() override;

  // Opens the menu at a screen point; returns at once (a plain toolbar
  // button's menu: once it has closed).
  void Popup(int X, int Y) override;

  // The status bar that gets the long hint of the selected item.
  TStatusBar* StatusBar() const { return statusBar_; }
  void SetStatusBar(TStatusBar* Value);
  int StatusBarIndex() const { return statusBarIndex_; }
  void SetStatusBarIndex(int Value) { statusBarIndex_ = Value; }
  TOptions* Options() const { return options_; }
  void SetOptions(TOptions* Value) { options_->Assign(Value); }
  TSubMenus* Submenus() const { return submenus_; }
  void SetSubmenus(TSubMenus* Value) { submenus_->Assign(Value); }
  // Short hints of the items in the hint window.
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool Value) { parentShowHint_ = Value; }
  // The menu's font when neither ParentFont (the owner form's) nor
  // SystemFont (the stock ANSI_VAR_FONT) is set.
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value) { font_->Assign(Value); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool Value);
  bool SystemFont() const { return systemFont_; }
  void SetSystemFont(bool Value);

  // An item was chosen (sender: the item, or null for an entry known only
  // by its handle).
  TNotifyEvent OnMenuCommand;
  // A popup window closes (sender: its selected item, or null).
  TNotifyEvent OnMenuClose;

  // The item whose subitems the menu shows (null: its own Items).
  ::TMenuItem* MenuItem() const { return menuItem_; }
  void SetMenuItem(::TMenuItem* Value);
  // The item tree the window shows.
  ::TMenuItem* ShownItems() const;
  // The bar button that opened the menu, or null.
  TToolbarButton98* MenuBarButton() const;
  // The window exists and has a size.
  bool IsOpen() const;
  TPopupMenu98Form* Window() const { return window_; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TStatusBar* statusBar_ = nullptr;
  int statusBarIndex_ = 0;
  TOptions* options_;
  TSubMenus* submenus_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TFont* font_;
  bool parentFont_ = true;
  bool systemFont_ = false;
  ::TMenuItem* menuItem_ = nullptr;
  TPopupMenu98Form* window_ = nullptr;
};

// The animated window menu. At run time its owner must be an interposer
// TForm, which routes caption clicks to it.
class TSystemMenu98 : public TPopupMenu98 {
  ORVO_CLASS(TSystemMenu98, TPopupMenu98)
  explicit TSystemMenu98(TComponent* AOwner);
  ~TSystemMenu98() override;

  // The form opens the menu on caption clicks.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value) { enabled_ = Value; }
  // The open animation follows how the menu was opened.
  bool AllowAdjust() const { return allowAdjust_; }
  void SetAllowAdjust(bool Value) { allowAdjust_ = Value; }
  // Before the menu opens (sender: the form).
  TNotifyEvent OnShow;

 private:
  bool enabled_ = true;
  bool allowAdjust_ = true;
};

// The interposer form: a form of the platform whose caption opens its
// animated window menu, and which keeps the menu bar that the animated bar
// took off it.
class TForm : public ::TForm {
  ORVO_CLASS(TForm, ::TForm)
  explicit TForm(TComponent* AOwner) : ::TForm(AOwner) {}
  ~TForm() override;

  // Makes a system menu when the form has none.
  void Loaded() override;
  // Opens the system menu from the caption.
  virtual void PopupSystemMenu();
  // Opens it at a screen point, or below the caption (FromCaption).
  virtual void ShowSystemMenuAt(int X, int Y, bool FromCaption);

  TSystemMenu98* SystemMenu() const { return systemMenu_; }
  void SetSystemMenu(TSystemMenu98* Value);
  // The menu bar the animated bar took off the form.
  TMainMenu* SavedMenu() const { return savedMenu_; }
  void SetSavedMenu(TMainMenu* Value);
  TPoint SystemMenuAnchor() const { return anchor_; }

  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool SystemMenuEnabled() const;
  void NCLButtonDown(TMessage& Message);
  void NCLButtonUp(TMessage& Message);

  TPoint anchor_{0, 0};
  TMainMenu* savedMenu_ = nullptr;
  bool fromCaption_ = false;
  TSystemMenu98* systemMenu_ = nullptr;
};

// The interposer menu item: a change of a published property of a top-level
// item reaches the menu bar that shows it at once.
class TMenuItem : public ::TMenuItem {
  ORVO_CLASS(TMenuItem, ::TMenuItem)
  explicit TMenuItem(TComponent* AOwner) : ::TMenuItem(AOwner) {}

  void SetBreak(TMenuBreak Value) override;
  void SetCaption(const std::string& Value) override;
  void SetChecked(bool Value) override;
  void SetDefault(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetGroupIndex(unsigned char Value) override;
  void SetHint(const std::string& Value) override;
  void SetRadioItem(bool Value) override;
  void SetShortCut(TShortCut Value) override;
  void SetVisible(bool Value) override;
  void SetOnClick(TNotifyEvent Value) override;

 private:
  // Runs Store between the bar's update and its refresh; Rebuild: the bar
  // is built again rather than its button updated.
  template <class Store>
  void Change(bool Rebuild, Store Body);
};

// Whether the current popup menu is open.
bool IsPopupOpen();
// Closes the open popup menu (animated or at once); the current popup is
// none afterwards, also when closing raised (which is swallowed).
void CloseCurrentPopup(bool Animated);
// The window chain of a bar button's popup, deepest first.
void ClosePopupChain(bool Animated);
// The long part of Hint ("&#" codes as blanks) in the current popup's (or
// bar's) status bar.
void ShowStatusText(const std::string& Hint);
// The hint of Item: the status bar and the application; with
// WithHintWindow, the short part in the hint window too.
void SelectItemHint(::TMenuItem* Item, bool WithHintWindow);
// Dispatches the mouse moves waiting in the queue.
void PumpMouseMoves();
// Fills Existing (or a new popup menu owned by Owner) with the window menu
// of Window: the items with their states, shortcuts and system command
// names; null when there is no such menu.
TPopupMenu98* BuildSystemMenu(TComponent* Owner, ::TForm* Window, TPopupMenu98* Existing);
// Every TMenuItemBitmaps owned by Owner applies its pictures.
void ApplyMenuItemBitmaps(TComponent* Owner);
// An interposer item without owner.
TMenuItem* NewMenuItem(const std::string& Caption, TShortCut ShortCut, bool Checked, const std::string& Name,
                       int HelpContext, TNotifyEvent OnClick, bool Enabled);
// The name of the bitmap of an item BuildSystemMenu made ("SYSTEMCLOSE"
// and so on, by its command); "" for any other item.
std::string SystemItemBitmapName(::TMenuItem* Item);
// The form a component stands for: itself, or the owner up the chain.
::TForm* OwnerFormOf(TComponent* Component);

}  // namespace AnimatedMenus98
