// The toolbar button: a windowless speed button that is flat until the
// mouse is over it, can stay down in a group, repeat its click while held,
// drop down a popup menu (as a whole or from a separate arrow part), and
// shows a glyph, a caption or both. One button at a time is the hot button,
// the one in the mouse-in state; the menu bar reads and writes it too.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "controls.h"
#include "forms.h"
#include "glyphs97.h"
#include "hooks97.h"
#include "menus.h"
#include "timer.h"

class TToolbarButton97;

ORVO_ENUM(TButtonDisplayMode, dmBoth, dmGlyphOnly, dmTextOnly)
// 1 to 5.
using TNumGlyphs97 = int;

// The button in the mouse-in state whose hot tracking runs, or none.
extern TToolbarButton97* HotButton;
// The buttons alive now (the shared timer and pattern live while any does).
int LiveButtonCount();

class TToolbarButton97 : public TGraphicControl {
  ORVO_CLASS(TToolbarButton97, TGraphicControl)
  explicit TToolbarButton97(TComponent* AOwner);
  ~TToolbarButton97() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool Value);
  TButtonDisplayMode DisplayMode() const { return displayMode_; }
  void SetDisplayMode(TButtonDisplayMode Value);
  // Forced up without a GroupIndex; a down button of a group without
  // AllowAllUp stays down until another button of the group goes down.
  bool Down() const { return down_; }
  void SetDown(bool Value);
  bool DropdownArrow() const { return dropdownArrow_; }
  void SetDropdownArrow(bool Value);
  // The menu drops from an 11-pixel arrow part; switching it on or off
  // widens or narrows the button by 11.
  bool DropdownCombo() const { return dropdownCombo_; }
  void SetDropdownCombo(bool Value);
  TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
  void SetDropdownMenu(TPopupMenu* Value);
  bool Flat() const { return flat_; }
  void SetFlat(bool Value);
  TBitmap* Glyph() const { return glyph_->Glyph(); }
  void SetGlyph(TBitmap* Value);
  TBitmap* GlyphMask() const { return glyph_->GlyphMask(); }
  void SetGlyphMask(TBitmap* Value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int Value);
  int ImageIndex() const { return glyph_->ImageIndex(); }
  void SetImageIndex(int Value);
  TCustomImageList* Images() const { return glyph_->Images(); }
  void SetImages(TCustomImageList* Value);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout Value);
  // -1: centred; below -1 is ignored.
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult Value) { modalResult_ = Value; }
  bool NoBorder() const { return noBorder_; }
  void SetNoBorder(bool Value);
  // 0 becomes 1, above 5 becomes 5.
  TNumGlyphs97 NumGlyphs() const { return glyph_->NumGlyphs(); }
  void SetNumGlyphs(TNumGlyphs97 Value);
  bool OldDisabledStyle() const { return glyph_->OldDisabledStyle(); }
  void SetOldDisabledStyle(bool Value);
  bool Opaque() const { return opaque_; }
  void SetOpaque(bool Value);
  bool Repeating() const { return repeating_; }
  void SetRepeating(bool Value) { repeating_ = Value; }
  int RepeatDelay() const { return repeatDelay_; }
  void SetRepeatDelay(int Value) { repeatDelay_ = Value; }
  int RepeatInterval() const { return repeatInterval_; }
  void SetRepeatInterval(int Value) { repeatInterval_ = Value; }
  bool ShowBorderWhenInactive() const { return showBorderWhenInactive_; }
  void SetShowBorderWhenInactive(bool Value) { showBorderWhenInactive_ = Value; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int Value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool Value);

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;

  TButtonState ButtonState() const { return state_; }
  bool IsHot() const { return isHot_; }
  bool TrackingPress() const { return trackingPress_; }
  TButtonGlyph* GlyphObject() const { return glyph_; }

  // Repaints; Erase lets the parent paint behind (only a flat, transparent
  // button needs that).
  void RefreshButton(bool Erase);
  // The point lies on the button part (not a combo's arrow part).
  bool IsInsideButton(int X, int Y);
  // The mouse-in state begins and ends (the menu bar drives it by keys too).
  void MouseEntered();
  void MouseExited();
  void EndHotTracking();
  void RecheckHot();
  // The button's click: down in its group, the drop-down menu, OnClick.
  void Click() override;

  void Loaded() override;
  void Dispatch(TMessage& Message) override;
  HPALETTE GetPalette();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DblClick() override;

  TButtonState state_ = bsUp;
  bool isHot_ = false;
  bool trackingPress_ = false;
  bool arrowPressed_ = false;
  bool insideClick_ = false;

 private:
  friend void ButtonHookSink(THookSinkKind, HWND, WPARAM, LPARAM);
  void ReleaseGroupSiblings();
  void GlyphChangedNotify(TObject* Sender);
  void HotTimerTick();
  void RepeatTick(TObject* Sender);
  void UpdateOpaqueStyle();
  void DropDownMenu();
  void RemoveQueuedPresses();
  bool UnderCursor();

  TAlignment alignment_ = taCenter;
  bool allowAllUp_ = false;
  TButtonDisplayMode displayMode_ = dmBoth;
  bool down_ = false;
  bool dropdownArrow_ = true;
  bool dropdownCombo_ = false;
  TPopupMenu* dropdownMenu_ = nullptr;
  bool hasDropdown_ = false;
  bool flat_ = true;
  int groupIndex_ = 0;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  TModalResult modalResult_ = mrNone;
  bool noBorder_ = false;
  bool opaque_ = true;
  bool repeating_ = false;
  int repeatDelay_ = 400;
  int repeatInterval_ = 100;
  bool showBorderWhenInactive_ = false;
  int spacing_ = 4;
  bool wordWrap_ = false;
  TTimer* autoRepeatTimer_ = nullptr;
  TButtonGlyph* glyph_;
  bool inDblClickMessage_ = false;
  // False once the button is freed: handlers may free it.
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

// Routes the messages of menus that buttons drop down (commands, popups,
// item hints, help) to those menus through a hidden window.
class TDropdownList : public TComponent {
  ORVO_CLASS(TDropdownList, TComponent)
  explicit TDropdownList(TComponent* AOwner);
  ~TDropdownList() override;
  void RegisterMenu(TPopupMenu* Menu);
  int Count() const { return int(menus_.size()); }
  // The routing window (0 while no menu is registered).
  HWND Window() const { return window_; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void MenuRouterWndProc(TMessage& Message);
  std::vector<TPopupMenu*> menus_;
  HWND window_ = nullptr;
};

// The one router (made by the first button given a drop-down menu).
TDropdownList* MenuRouter();
