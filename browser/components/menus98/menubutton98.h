// TToolbarButton98: the button of the animated menu bar. It stands for one
// top-level menu item, sizes itself to its caption and glyph, paints its
// caption turned a quarter when the bar is docked at a side, opens the
// item's popup on the press, switches between the bar's menus as the mouse
// crosses the bar, and takes part in the bar's keyboard mode. The system
// button stands for the window menu of a maximised MDI child.
#pragma once
#include <windows.h>

#include "button97.h"
#include "menus.h"
#include "typinfo.h"

namespace AnimatedMenus98 {

ORVO_ENUM(TButtonOrientation, orAutomatic, orHorizontal, orVertical)

class TToolbarButton98 : public TToolbarButton97 {
  ORVO_CLASS(TToolbarButton98, TToolbarButton97)
  explicit TToolbarButton98(TComponent* AOwner);
  ~TToolbarButton98() override;

  TButtonOrientation Orientation() const { return orientation_; }
  void SetOrientation(TButtonOrientation Value);
  // Sizes itself to its caption and glyph (on a toolbar).
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);

  // The top-level item the button stands for (none for the system button).
  ::TMenuItem* Item() const { return item_; }
  void SetItem(::TMenuItem* Value);
  // The MDI child's system-menu button.
  bool IsSystemButton() const { return system_; }
  void SetSystemButton(bool Value) { system_ = Value; }
  // orVertical, or orAutomatic and narrower than high.
  bool IsVertical() const;
  // Both images are painted afresh at the next paint.
  void InvalidateCaches();
  // Where the last popup of this button opened (screen).
  TPoint PopupPoint() const { return popupPoint_; }
  // Opens the active MDI child's window menu from this button.
  void ShowSystemMenu();

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Click() override;
  void Dispatch(TMessage& Message) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void PaintNormalImage();
  void PaintRotatedImage();

  TButtonOrientation orientation_ = orAutomatic;
  bool autoSize_ = true;
  TBitmap* normal_;
  bool normalValid_ = false;
  TBitmap* rotated_;
  bool rotatedValid_ = false;
  bool system_ = false;
  ::TMenuItem* item_ = nullptr;
  TPoint popupPoint_{0, 0};
};

}  // namespace AnimatedMenus98
