// The look options of the animated menus: the title band (TTitle), the
// colour set (TColors), the common look of a menu level (TBaseOptions), the
// look with animations of a whole menu (TOptions), the look of one submenu
// (TSubmenuOptions, collected in TSubMenus), and the component that gives a
// menu item its checked and unchecked pictures (TMenuItemBitmaps). The menus
// publish them and stream them with their forms; the popup windows read
// them. PaintTitle draws the title band.
#pragma once
#include <windows.h>

#include <string>

#include "classes.h"
#include "graphics.h"
#include "menus.h"
#include "stdctrls.h"

namespace AnimatedMenus98 {

ORVO_ENUM(TTitleAlign, alLeft, alRight)
ORVO_ENUM(THighlight, hiDefault, hiRectangle, hiBevelLowered, hiBevelRaised, hiShadow, hiHyperlink, hiFlash,
          hiShining)
ORVO_ENUM(TAnimation, anNone, anVSlide, anHSlide, anSmart, anUnfold, anPopup, anRandom)

// The band along one side of a top-level popup: a vertical gradient, a
// picture and a turned text.
class TTitle : public TPersistent {
  ORVO_CLASS(TTitle, TPersistent)
  TTitle();
  ~TTitle() override;

  TTitleAlign Align() const { return align_; }
  void SetAlign(TTitleAlign Value) { align_ = Value; }
  // Where text and picture sit along the band.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value) { alignment_ = Value; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& Value) { text_ = Value; }
  // Owned; SetFont copies. "Arial", 24 points, bold, white.
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value) { font_->Assign(Value); }
  // The gradient's colour at the bottom and at the top.
  TColor ColorBegin() const { return colorBegin_; }
  void SetColorBegin(TColor Value) { colorBegin_ = Value; }
  TColor ColorEnd() const { return colorEnd_; }
  void SetColorEnd(TColor Value) { colorEnd_ = Value; }
  int Width() const { return width_; }
  void SetWidth(int Value) { width_ = Value; }
  // True: the text reads upward; False: downward.
  bool Direction() const { return direction_; }
  void SetDirection(bool Value) { direction_ = Value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool Value) { visible_ = Value; }
  // Owned; SetBitmap copies.
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* Value) { bitmap_->Assign(Value); }

  void Assign(TPersistent* Source) override;

 private:
  TTitleAlign align_ = alLeft;
  TAlignment alignment_ = taLeftJustify;
  std::string text_;
  TFont* font_;
  TColor colorBegin_ = clBlack;
  TColor colorEnd_ = clNavy;
  int width_ = 50;
  bool direction_ = true;
  bool visible_ = false;
  TBitmap* bitmap_;
};

// The colours a popup is drawn in.
class TColors : public TPersistent {
  ORVO_CLASS(TColors, TPersistent)
  TColors() = default;

  TColor Border() const { return border_; }
  void SetBorder(TColor Value) { border_ = Value; }
  TColor Menu() const { return menu_; }
  void SetMenu(TColor Value) { menu_ = Value; }
  TColor MenuText() const { return menuText_; }
  void SetMenuText(TColor Value) { menuText_ = Value; }
  TColor MenuShadow() const { return menuShadow_; }
  void SetMenuShadow(TColor Value) { menuShadow_ = Value; }
  TColor Highlight() const { return highlight_; }
  void SetHighlight(TColor Value) { highlight_ = Value; }
  TColor HighlightText() const { return highlightText_; }
  void SetHighlightText(TColor Value) { highlightText_ = Value; }
  TColor DisabledText() const { return disabledText_; }
  void SetDisabledText(TColor Value) { disabledText_ = Value; }
  TColor DisabledShadow() const { return disabledShadow_; }
  void SetDisabledShadow(TColor Value) { disabledShadow_ = Value; }
  TColor Line() const { return line_; }
  void SetLine(TColor Value) { line_ = Value; }
  TColor LineShadow() const { return lineShadow_; }
  void SetLineShadow(TColor Value) { lineShadow_ = Value; }

  void Assign(TPersistent* Source) override;

 private:
  TColor border_ = clBtnShadow;
  TColor menu_ = clMenu;
  TColor menuText_ = clMenuText;
  TColor menuShadow_ = clBtnShadow;
  TColor highlight_ = clHighlight;
  TColor highlightText_ = clHighlightText;
  TColor disabledText_ = clBtnShadow;
  TColor disabledShadow_ = clBtnHighlight;
  TColor line_ = clBtnShadow;
  TColor lineShadow_ = clBtnHighlight;
};

// The look of one menu level.
class TBaseOptions : public TCollectionItem {
  ORVO_CLASS(TBaseOptions, TCollectionItem)
  explicit TBaseOptions(TCollection* Collection = nullptr);
  ~TBaseOptions() override;

  // The height of a row; also the base of the animation step.
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int Value) { itemHeight_ = Value; }
  int SeparatorHeight() const { return separatorHeight_; }
  void SetSeparatorHeight(int Value) { separatorHeight_ = Value; }
  // The left and right text margin.
  int Indent() const { return indent_; }
  void SetIndent(int Value) { indent_ = Value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value) { alignment_ = Value; }
  TTitle* Title() const { return title_; }
  void SetTitle(TTitle* Value) { title_->Assign(Value); }
  // The picture behind the rows; owned, SetBackground copies.
  TBitmap* Background() const { return background_; }
  void SetBackground(TBitmap* Value) { background_->Assign(Value); }
  THighlight Highlight() const { return highlight_; }
  void SetHighlight(THighlight Value) { highlight_ = Value; }
  TColors* Colors() const { return colors_; }
  void SetColors(TColors* Value) { colors_->Assign(Value); }
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool Value) { ctl3D_ = Value; }
  // The window is at least as large as Background.
  bool FitToBackground() const { return fitToBackground_; }
  void SetFitToBackground(bool Value) { fitToBackground_ = Value; }
  // The gap above the first row and below every row.
  int ItemSpace() const { return itemSpace_; }
  void SetItemSpace(int Value) { itemSpace_ = Value; }
  bool TireAwayable() const { return tireAwayable_; }
  void SetTireAwayable(bool Value) { tireAwayable_ = Value; }

  void Assign(TPersistent* Source) override;

 private:
  int itemHeight_ = 19;
  int separatorHeight_ = 11;
  int indent_ = 27;
  TAlignment alignment_ = taLeftJustify;
  TTitle* title_;
  TBitmap* background_;
  THighlight highlight_ = hiDefault;
  TColors* colors_;
  bool ctl3D_ = true;
  bool fitToBackground_ = false;
  int itemSpace_ = 0;
  bool tireAwayable_ = false;
};

// The look and the animations of a whole menu.
class TOptions : public TBaseOptions {
  ORVO_CLASS(TOptions, TBaseOptions)
  explicit TOptions(TCollection* Collection = nullptr) : TBaseOptions(Collection) {}

  TAnimation OpenAnimation() const { return openAnimation_; }
  void SetOpenAnimation(TAnimation Value) { openAnimation_ = Value; }
  TAnimation CloseAnimation() const { return closeAnimation_; }
  void SetCloseAnimation(TAnimation Value) { closeAnimation_ = Value; }
  // Milliseconds per animation frame.
  int Timeout() const { return timeout_; }
  void SetTimeout(int Value) { timeout_ = Value; }
  // Doubles the animation step.
  bool DoubleSpeed() const { return doubleSpeed_; }
  void SetDoubleSpeed(bool Value) { doubleSpeed_ = Value; }

  void Assign(TPersistent* Source) override;

 private:
  TAnimation openAnimation_ = anSmart;
  TAnimation closeAnimation_ = anSmart;
  int timeout_ = 20;
  bool doubleSpeed_ = false;
};

// The look of the submenu of one item.
class TSubmenuOptions : public TBaseOptions {
  ORVO_CLASS(TSubmenuOptions, TBaseOptions)
  explicit TSubmenuOptions(TCollection* Collection = nullptr);
  ~TSubmenuOptions() override;

  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool Value) { showHint_ = Value; }
  // Copies the font; a row is then at least 8 - Font.Height high.
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool Value) { parentFont_ = Value; }
  // The item whose submenu these options are for. An item without
  // subitems raises Exception "<Name> doesn't contains any submenu items"
  // and the old item stays.
  ::TMenuItem* MenuItem() const { return menuItem_; }
  void SetMenuItem(::TMenuItem* Value);

  // The item's caption without "&".
  std::string DisplayName() override;
  void Assign(TPersistent* Source) override;

 private:
  friend class TSubMenus;
  bool showHint_ = false;
  TFont* font_;
  bool parentFont_ = true;
  ::TMenuItem* menuItem_ = nullptr;
};

// The submenu looks of a menu component, which owns the collection.
class TSubMenus : public TOwnedCollection {
  ORVO_CLASS(TSubMenus, TOwnedCollection)
  explicit TSubMenus(TComponent* AOwner) : TOwnedCollection(AOwner, TSubmenuOptions::StaticClassType()) {}
  TSubmenuOptions* Items(int Index) const { return static_cast<TSubmenuOptions*>(TCollection::Items(Index)); }
  TSubmenuOptions* Add() { return static_cast<TSubmenuOptions*>(TCollection::Add()); }
  // The owner tells of a component that goes: options for that item forget it.
  void ComponentRemoved(TComponent* AComponent);
};

// Gives MenuItem its pictures for the checked and unchecked states (in the
// native menu, by command in the parent's handle). The pictures stay the
// component's; when it goes, the item loses them first.
class TMenuItemBitmaps : public TComponent {
  ORVO_CLASS(TMenuItemBitmaps, TComponent)
  explicit TMenuItemBitmaps(TComponent* AOwner);
  ~TMenuItemBitmaps() override;

  TBitmap* CheckedBitmap() const { return checkedBitmap_; }
  void SetCheckedBitmap(TBitmap* Value);
  TBitmap* UncheckedBitmap() const { return uncheckedBitmap_; }
  void SetUncheckedBitmap(TBitmap* Value);
  ::TMenuItem* MenuItem() const { return menuItem_; }
  void SetMenuItem(::TMenuItem* Value);
  // One picture for both states.
  bool SingleBitmap() const { return singleBitmap_; }
  void SetSingleBitmap(bool Value);
  // Bitmap resources of the program ("#123" names one by number).
  const std::string& CheckedBmpResource() const { return checkedBmpResource_; }
  void SetCheckedBmpResource(const std::string& Value);
  const std::string& UncheckedBmpResource() const { return uncheckedBmpResource_; }
  void SetUncheckedBmpResource(const std::string& Value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);

  // Sets the pictures on the item's entry (when enabled and the item hangs
  // in a menu).
  void Apply();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void LoadResource(TBitmap* Bitmap, const std::string& Name);
  void ClearItemBitmaps();

  TBitmap* checkedBitmap_;
  TBitmap* uncheckedBitmap_;
  ::TMenuItem* menuItem_ = nullptr;
  bool singleBitmap_ = false;
  std::string checkedBmpResource_;
  std::string uncheckedBmpResource_;
  bool enabled_ = true;
};

// Draws the band of Title into Canvas, along the side of its clip
// rectangle (nothing when the title is hidden).
void PaintTitle(TTitle* Title, TCanvas* Canvas);

// The text with every "&" removed.
std::string StripAmpersands(const std::string& Text);

}  // namespace AnimatedMenus98
