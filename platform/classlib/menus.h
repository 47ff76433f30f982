// Menus: menu items as a tree of components with the native menu handles
// kept in step, main menus (attached to a form's window, merged by group
// index), popup menus, shortcut keys and accelerator characters.
//
// Native handles: every item that has subitems owns a menu handle holding
// exactly its visible subitems, in order, each with its command id, its
// submenu and "Caption<Tab>Shortcut" as text. Every change of an item updates
// the handle at once: a change of text or state rewrites the entry in place
// (so bitmaps set on it with SetMenuItemBitmaps stay), a change of the tree
// or of visibility rebuilds the parent's handle. Entries that the system put
// into a handle (the maximised MDI child's buttons on a frame's menu bar) are
// left where they are.
#pragma once
#include "classes.h"
#include "typinfo.h"

class TMenu;
class TMainMenu;
class TMenuItem;

class EMenuError : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Shortcuts: a virtual-key code in the low byte and the modifier flags.

using TShortCut = unsigned short;
inline constexpr TShortCut scNone = 0;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// "Ctrl+O", "Shift+Ctrl+Del", "F9", "Alt+F4"; "" for 0 or a key without a
// name.
std::string ShortCutToText(TShortCut ShortCut);
// The reverse: modifiers in any order and any case, then the key's name.
// 0 when the text names no shortcut.
TShortCut TextToShortCut(const std::string& Text);
// The shortcut of a key message: the key code (WParam), Shift and Ctrl from
// the keyboard state, Alt from bit 29 of the key data (LParam).
TShortCut ShortCutFromKey(WPARAM Key, LPARAM KeyData);

// Accelerator characters: "&" marks the next character, "&&" is a literal.
// The marked character, upper-cased (0 when none).
char GetHotkey(const std::string& Text);
// The text as shown: marks removed, "&&" turned into "&".
std::string StripHotkey(const std::string& Text);
// Whether Key (a character or virtual-key code of a letter or digit) is the
// accelerator of Caption, ignoring case.
bool IsAccel(unsigned Key, const std::string& Caption);

// ---------------------------------------------------------------------------
// TMenuItem

ORVO_ENUM(TMenuBreak, mbNone, mbBreak, mbBarBreak)

// Sender is the item or menu that reports, Source the item that changed;
// Rebuild tells that the item tree (or the visible part of it) changed, not
// only an item's text or state.
using TMenuChangeEvent = TEvent<void(TObject* Sender, TMenuItem* Source, bool Rebuild)>;

class TMenuItem : public TComponent {
  ORVO_CLASS(TMenuItem, TComponent)
  explicit TMenuItem(TComponent* AOwner);
  // Frees the subitems too, and leaves the parent.
  ~TMenuItem() override;

  // The tree. Add and Insert take an item that has no parent (else
  // EMenuError "Menu inserted twice"); Remove takes it out without freeing
  // it; Clear frees every subitem.
  TMenuItem* Parent() const { return parent_; }
  int Count() const { return int(items_.size()); }
  TMenuItem* Items(int Index) const;  // EMenuError "Menu index out of range"
  TMenuItem* operator[](int Index) const { return Items(Index); }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);  // EMenuError "Sub-menu is not in menu"
  void Clear();
  int IndexOf(const TMenuItem* Item) const;  // -1 when not a subitem
  // The subitem whose caption, without accelerator marks, equals ACaption
  // ignoring case; null when none.
  TMenuItem* Find(const std::string& ACaption) const;
  int MenuIndex() const;  // -1 without parent
  void SetMenuIndex(int Value);
  // The menu whose item tree holds this item (null when it hangs nowhere).
  TMenu* GetParentMenu() const;

  // The handle of this item's submenu (created on first use) and the
  // command id that its entry carries in the parent's handle.
  HMENU Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  WORD Command() const { return command_; }

  const std::string& Caption() const { return caption_; }
  virtual void SetCaption(const std::string& Value);
  bool IsLine() const { return caption_ == "-"; }  // a separator
  bool Checked() const { return checked_; }
  // Checking a radio item unchecks the radio items of the same group
  // index among its siblings.
  virtual void SetChecked(bool Value);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool Value);
  bool Default() const { return default_; }
  virtual void SetDefault(bool Value);
  bool RadioItem() const { return radioItem_; }
  virtual void SetRadioItem(bool Value);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool Value);
  // Top-level items: the merge group; subitems: the radio group.
  unsigned char GroupIndex() const { return groupIndex_; }
  virtual void SetGroupIndex(unsigned char Value);
  TMenuBreak Break() const { return break_; }
  virtual void SetBreak(TMenuBreak Value);
  // "Short|Long": the short part for a hint window, the long part for a
  // status line.
  const std::string& Hint() const { return hint_; }
  virtual void SetHint(const std::string& Value);
  TShortCut ShortCut() const { return shortCut_; }
  virtual void SetShortCut(TShortCut Value);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int Value) { helpContext_ = Value; }

  const TNotifyEvent& OnClick() const { return onClick_; }
  virtual void SetOnClick(TNotifyEvent Value);
  TMenuChangeEvent OnChange;

  // Fires OnClick (the handler may free the item).
  virtual void Click();

 protected:
  // Called after each change of this item (Rebuild: see TMenuChangeEvent);
  // keeps the native handles current and reports up the tree.
  virtual void MenuChanged(bool Rebuild);

 private:
  friend class TMenu;
  friend class TMainMenu;
  void ChildChanged(TMenuItem* Source, bool Rebuild);
  void ReportChange(TMenuItem* Source, bool Rebuild);
  void RebuildHandle();
  void UpdateEntry(TMenuItem* Source);
  std::vector<TMenuItem*> ShownItems() const;
  void ReleaseHandle();
  void TurnSiblingsOff();

  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item of a menu
  std::vector<TMenuItem*> items_;
  HMENU handle_ = nullptr;
  std::vector<TMenuItem*> shown_;  // the entries this item put into handle_
  WORD command_ = 0;
  bool destroying_ = false;

  std::string caption_;
  bool checked_ = false;
  bool enabled_ = true;
  bool default_ = false;
  bool radioItem_ = false;
  bool visible_ = true;
  unsigned char groupIndex_ = 0;
  TMenuBreak break_ = mbNone;
  std::string hint_;
  TShortCut shortCut_ = 0;
  int helpContext_ = 0;
  TNotifyEvent onClick_;
};

// ---------------------------------------------------------------------------
// TMenu

enum TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenu : public TComponent {
  ORVO_CLASS(TMenu, TComponent)
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;

  // The root item, whose subitems are the menu's items.
  TMenuItem* Items() const { return items_; }
  virtual HMENU Handle() const;

  // The item with that command id, submenu handle or shortcut, searching
  // each item before its subitems; null when none.
  virtual TMenuItem* FindItem(UINT_PTR Value, TFindItemKind Kind) const;
  // WM_COMMAND: clicks the item of that command; false when none has it.
  virtual bool DispatchCommand(WORD ACommand);
  // WM_INITMENUPOPUP: clicks the item whose submenu opens (so its OnClick
  // can prepare the subitems); false when the handle is none of this menu.
  virtual bool DispatchPopup(HMENU AMenu);
  // A key message (key code and key data) that is the shortcut of an item:
  // the item's ancestors are clicked from the top (their OnClick may change
  // the subitems), then the item. An item on the way that is disabled or
  // invisible stops the clicks. True when an item has the shortcut.
  bool IsShortCut(WPARAM Key, LPARAM KeyData);

  // The window whose menu bar shows this menu (main menus); redrawn after
  // each change of the bar. Setting another window (or none) takes the bar
  // off the old window first. Handles that a window destroyed along with
  // itself are made again on demand.
  HWND WindowHandle() const { return window_; }
  void SetWindowHandle(HWND Value);

  TMenuChangeEvent OnChange;

 protected:
  // Every change in the item tree ends here (after the item's own events).
  virtual void MenuChanged(TMenuItem* Source, bool Rebuild);
  // The items the menu's own handle shows at its top level.
  virtual std::vector<TMenuItem*> TopLevelItems() const;
  // Main menus are menu bars.
  virtual bool IsMenuBar() const { return false; }

 private:
  friend class TMenuItem;
  friend class TMenuRedrawHold;
  // Redraws the bar: each redraw is a frame change of the window, which
  // repaints all of it. While a TMenuRedrawHold is on, the redraws wait and
  // the last hold's end makes one.
  void RedrawBar();
  void ReleaseRedraw();
  TMenuItem* items_;
  HWND window_ = nullptr;
  int redrawHeld_ = 0;
  bool redrawWaiting_ = false;
};

// Holds a menu's bar redraws for the scope: several changes of the bar,
// one redraw at the end.
class TMenuRedrawHold {
 public:
  explicit TMenuRedrawHold(TMenu* Menu) : menu_(Menu) { ++menu_->redrawHeld_; }
  ~TMenuRedrawHold() { menu_->ReleaseRedraw(); }
  TMenuRedrawHold(const TMenuRedrawHold&) = delete;
  TMenuRedrawHold& operator=(const TMenuRedrawHold&) = delete;

 private:
  TMenu* menu_;
};

// ---------------------------------------------------------------------------
// TMainMenu

// The menu bar of a form. The form shows Handle() on its window (SetMenu)
// and records the window with SetWindowHandle; an MDI child's menu is never
// shown on the child: the frame merges it into its own (Merge).
class TMainMenu : public TMenu {
  ORVO_CLASS(TMainMenu, TMenu)
  explicit TMainMenu(TComponent* AOwner);
  ~TMainMenu() override;

  // Merging: for each group index from 0 to 255 the bar shows Menu's
  // visible top-level items of that group when it has any, else this
  // menu's own; Menu's submenus are shown as they are. One menu is merged
  // at a time (merging another replaces it); Unmerge(Menu) restores the bar
  // when Menu is the merged one. A merged menu that is freed unmerges.
  void Merge(TMainMenu* Menu);
  void Unmerge(TMainMenu* Menu);
  TMainMenu* MergedMenu() const { return merged_; }

  // The merged menu's items are found and dispatched too.
  TMenuItem* FindItem(UINT_PTR Value, TFindItemKind Kind) const override;

 protected:
  void MenuChanged(TMenuItem* Source, bool Rebuild) override;
  std::vector<TMenuItem*> TopLevelItems() const override;
  bool IsMenuBar() const override { return true; }

 private:
  void BarChanged();
  TMainMenu* merged_ = nullptr;    // merged into this one
  TMainMenu* mergedInto_ = nullptr;  // this one is merged into that one
};

// ---------------------------------------------------------------------------
// TPopupMenu

ORVO_ENUM(TPopupAlignment, paLeft, paRight, paCenter)

class TPopupMenu : public TMenu {
  ORVO_CLASS(TPopupMenu, TMenu)
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  // Fires OnPopup, then shows the menu at the screen point (aligned by
  // Alignment) and waits for it to close; the chosen item's OnClick runs
  // before Popup returns.
  virtual void Popup(int X, int Y);
  POINT PopupPoint() const { return popupPoint_; }

  // What opened the menu (a control's right click sets it).
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* Value);
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment Value) { alignment_ = Value; }
  // The control that holds this menu opens it on a right click.
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool Value) { autoPopup_ = Value; }

  TNotifyEvent OnPopup;

 protected:
  virtual void DoPopup(TObject* Sender);
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  POINT popupPoint_{0, 0};
  TComponent* popupComponent_ = nullptr;
  TPopupAlignment alignment_ = paLeft;
  bool autoPopup_ = true;
};
