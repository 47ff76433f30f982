// TPopupMenu98Form: the borderless, topmost window that shows one level of
// an animated popup menu. A popup menu owns one for its top level; every
// open submenu gets a window of its own, made when it opens and released
// when it closes, so an open menu is a chain of windows. The window
// measures its items from the native menu handle, places itself inside the
// work area, slides or unfolds open and closed, follows the selection by
// mouse and keys, opens submenus after the popup delay and reports the
// chosen command. It never takes the activation: keys reach it through the
// menu unit's message hook.
//
// Positions count the entries of the menu handle, which holds only the
// visible items: position n is the n-th visible subitem of Items.
#pragma once
#include <windows.h>

#include "forms.h"
#include "menuoptions.h"
#include "menustate.h"
#include "timer.h"

namespace AnimatedMenus98 {

class TPopupMenu98;

class TPopupMenu98Form : public ::TForm {
  ORVO_CLASS(TPopupMenu98Form, ::TForm)
  explicit TPopupMenu98Form(TComponent* AOwner);
  ~TPopupMenu98Form() override;

  // Measures: the rows' height (gaps included) and the caption and
  // shortcut columns' width (title included).
  virtual int ContentHeight();
  virtual int ContentWidth();
  // Where the selected row's submenu starts: the rows above it, each with
  // its gap.
  virtual int SelectedItemTop();
  // Places the window inside the work area and plays the opening
  // animation; false when it was closed meanwhile.
  virtual bool ShowAnimated();
  // Plays the closing animation and hides the window.
  virtual bool CloseAnimated();

  // The position under a client point (separators too), or -1.
  int ItemAtPoint(int X, int Y);
  // Selects by keyboard: the next selectable position in the direction of
  // the move, wrapping at both ends.
  void SelectItem(int Position);
  // The item at the selected position (remembered), or null.
  ::TMenuItem* CurrentItem();
  // The n-th visible subitem of Items, or null.
  ::TMenuItem* ItemAt(int Position) const;
  // Item (null: an entry known only by its handle) is chosen: the menu
  // closes, the command sound plays, OnMenuCommand fires, then the item's
  // OnClick.
  void Choose(::TMenuItem* Item);
  // Opens the selected position's submenu in a window of its own.
  void OpenSubmenu();
  void BringChainToFront();
  void ActivateShown();
  // Zero size (closed), no child, no selection.
  void HideWindow();
  void PopupTimer(TObject* Sender);

  // The state the menus and the message hook work with.
  TPopupMenu98* Menu() const { return menu_; }
  void SetMenu(TPopupMenu98* Value);
  HMENU MenuHandle() const { return menuHandle_; }
  void SetMenuHandle(HMENU Value) { menuHandle_ = Value; }
  ::TMenuItem* Items() const { return items_; }
  void SetItems(::TMenuItem* Value) { items_ = Value; }
  TPopupMenu98Form* Child() const { return child_; }
  TPopupMenu98Form* ParentWindow() const { return parent_; }
  void SetParentWindow(TPopupMenu98Form* Value) { parent_ = Value; }
  // The child goes without a close animation and is released.
  void DetachChild();
  // The child is forgotten; whoever took it closes and releases it.
  void ForgetChild() { child_ = nullptr; }
  int Selected() const { return selected_; }
  int ItemCount() const { return itemCount_; }
  bool Closed() const { return closed_; }
  void SetClosed(bool Value) { closed_ = Value; }
  bool Animating() const { return animating_; }
  bool Keyboard() const { return keyboard_; }
  void SetKeyboard(bool Value) { keyboard_ = Value; }
  void SetSkipMove(bool Value) { skipMove_ = Value; }
  // No position is selected.
  void ClearSelection() { selected_ = previous_ = -1; }
  // The window opens with its first position selected by keyboard and
  // ignores the mouse move its appearing may cause.
  void PrepareKeyboardSelection();
  void SetChanged(bool Value) { changed_ = Value; }
  TAnimation OpenAnimation() const { return openAnimation_; }
  void SetOpenAnimation(TAnimation Value) { openAnimation_ = Value; }
  TAnimation CloseAnimation() const { return closeAnimation_; }
  void SetCloseAnimation(TAnimation Value) { closeAnimation_ = Value; }
  bool Upward() const { return upward_; }
  bool Leftward() const { return leftward_; }
  int HorizontalStep() const { return hStep_; }
  int VerticalStep() const { return vStep_; }
  // The look in use (null before the first show).
  TBaseOptions* Options() const { return options_; }
  TTimer* Timer() const { return timer_; }
  // The off-screen image of the whole menu.
  TBitmap* Image() const { return image_; }
  // A window of zero width or height counts as closed.
  bool IsShowing() const { return Width() > 0 && Height() > 0; }

  // The mouse, as the window gets it (public: the hook presses Enter as a
  // click at (1, 1)).
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  // A window made while its form was loading shows (at zero size) once
  // the form has loaded; EnsureShown makes sure it does.
  void Loaded() override;
  void EnsureShown();

  // Draws the changed rows (every row on a full repaint) into the image
  // and shows the part of it the window's size allows.
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  // Shows the window while it has a size, hides it while it has none.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void SetZOrder(bool TopMost) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void ShowWhenOpen();
  // The height of the row at a position (separator, control or text row).
  int RowHeight(int Position);
  // The control an item "::Name" stands for, or null.
  TControl* ItemControl(const std::string& Text);
  // The text of a position: the entry's, or the owner-drawn item's caption
  // and shortcut.
  bool EntryText(int Position, TMenuEntry& Entry);
  void DrawItemText(int X, int Y, int Width, const std::string& Text, TAlignment Alignment, bool Selected,
                    bool Enabled, bool IsDefault);
  void ChooseHandleOnly(int Position);
  void MouseLeft();
  void WMActivate(TMessage& Message);
  void WMMouseActivate(TMessage& Message);

  TBitmap* image_;
  int selected_ = -1;
  int previous_ = -1;
  int itemCount_ = 0;
  int captionColumnWidth_ = 0;
  int hStep_ = 1;
  int vStep_ = 1;
  TAnimation openAnimation_ = anVSlide;
  TAnimation closeAnimation_ = anVSlide;
  bool changed_ = false;
  bool fullRepaint_ = false;
  bool upward_ = false;
  bool leftward_ = false;
  bool keyboard_ = false;
  bool skipMove_ = false;
  // The pointer moved while the window was opening: its row is taken once
  // the window stands.
  bool movedWhileOpening_ = false;
  TPopupMenu98* menu_ = nullptr;
  TPopupMenu98Form* child_ = nullptr;
  TPopupMenu98Form* parent_ = nullptr;
  TTimer* timer_;
  HMENU menuHandle_ = nullptr;
  TBaseOptions* options_ = nullptr;
  ::TMenuItem* currentItem_ = nullptr;
  ::TMenuItem* items_ = nullptr;
  bool animating_ = false;
  bool closed_ = false;
};

// The work area: the screen minus the task bar.
TRect MenuWorkArea(HWND Window);

// The pixels per frame of an animation (never 0, whatever the sizes and
// the row height) of a W x H window whose rows are ItemHeight high.
struct TAnimationSteps {
  int Vertical = 1;
  int Horizontal = 1;
};
TAnimationSteps AnimationSteps(int W, int H, int ItemHeight, bool DoubleSpeed, TAnimation Animation);

}  // namespace AnimatedMenus98
