// The standard controls: label, edit, combo box, list box, buttons, check
// box, radio button and group box.
//
// The windowed ones are the system's own controls ("EDIT", "COMBOBOX",
// "LISTBOX", "BUTTON") subclassed by their TWinControl. What a control holds
// (texts, items, checks, selections) lives in the object as well, so that it
// can be set before the window exists and survives a new window.
#pragma once
#include <string>
#include <vector>

#include "controls.h"
#include "forms.h"

ORVO_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
ORVO_ENUM(TTextLayout, tlTop, tlCenter, tlBottom)

// The frame of edits, lists and boxes: none, or the sunken client edge.
using TBorderStyle = TFormBorderStyle;  // bsNone or bsSingle

// ---------------------------------------------------------------------------
// TLabel: text on its parent, no window.

class TLabel : public TGraphicControl {
  ORVO_CLASS(TLabel, TGraphicControl)
  explicit TLabel(TComponent* AOwner);
  ~TLabel() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  // The label takes the size of its text (the width stays with WordWrap);
  // a right-aligned label keeps its right edge.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout Value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool Value);
  // "&" marks the accelerator (underlined); "&&" shows one "&".
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool Value);
  // The parent shows through (no background fill).
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  // Gets the focus when the accelerator is pressed.
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* Value);

  void Loaded() override;

 protected:
  void Paint() override;
  // Sizes the label to its text when AutoSize.
  virtual void AdjustBounds();
  // Draws (or with DT_CALCRECT measures into Rect) the caption.
  virtual void DoDrawText(TRect& Rect, UINT Flags);
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  TWinControl* focusControl_ = nullptr;
};

// ---------------------------------------------------------------------------
// Edits

ORVO_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)

class TCustomEdit : public TWinControl {
  ORVO_CLASS(TCustomEdit, TWinControl)
  explicit TCustomEdit(TComponent* AOwner);

  // The whole text is selected when the edit takes the focus by keyboard.
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool Value) { autoSelect_ = Value; }
  // The height follows the font.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle Value);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool Value);
  // Characters the user may type (0: no limit of ours).
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int Value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value);
  // Set by typing, cleared by the program.
  bool Modified();
  void SetModified(bool Value);

  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);
  std::string SelText();
  void SetSelText(const std::string& Value);
  void SelectAll();
  void ClearSelection();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;

  // The text as a published property.
  std::string StoredText() const { return const_cast<TCustomEdit*>(this)->Text(); }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  // The text changed (typed or set); fires OnChange.
  virtual void Change();
  bool IsMultiLine();
  void DoEnter() override;
  void Dispatch(TMessage& Message) override;

 private:
  void AdjustHeight();

  bool autoSelect_ = true;
  bool autoSize_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  bool hideSelection_ = true;
  int maxLength_ = 0;
  bool readOnly_ = false;
  bool modified_ = false;
  int selStart_ = 0;   // kept while there is no window
  int selLength_ = 0;
  bool creating_ = false;
};

class TEdit : public TCustomEdit {
  ORVO_CLASS(TEdit, TCustomEdit)
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

// ---------------------------------------------------------------------------
// Item lists of list boxes and combo boxes: the object keeps the strings
// and objects; the window shows the strings.

ORVO_ENUM(TOwnerDrawStateItem, odSelected, odGrayed, odDisabled, odChecked, odFocused, odComboBoxEdit)
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
using TDrawItemEvent = TEvent<void(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TEvent<void(TWinControl* Control, int Index, int& Height)>;

class TCustomItemsControl;

class TItemStrings : public TStrings {
  ORVO_CLASS(TItemStrings, TStrings)
  explicit TItemStrings(TCustomItemsControl* Control = nullptr) : control_(Control) {}

  int Count() const override { return int(items_.size()); }
  std::string Strings(int Index) const override;
  void SetStrings(int Index, const std::string& S) override;
  TObject* Objects(int Index) const override;
  void SetObjects(int Index, TObject* Object) override;
  // In order, or in its sorted place when the control is sorted.
  int Add(const std::string& S) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(const std::string& S) const override;

  // Sorts the items in place (ignoring case, the locale's order).
  void Sort();

 protected:
  void SetUpdateState(bool Updating) override;

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  void CheckIndex(int Index) const;
  TCustomItemsControl* control_;
  std::vector<Item> items_;
};

// The part that list boxes and combo boxes share: the items, their window
// messages, the selected index, sorting.
class TCustomItemsControl : public TWinControl {
  ORVO_CLASS(TCustomItemsControl, TWinControl)
  explicit TCustomItemsControl(TComponent* AOwner);
  ~TCustomItemsControl() override;

  // Owned; SetItems copies the strings.
  TStrings* Items() const { return items_; }
  void SetItems(TStrings* Value);
  // The selected item, -1 for none.
  virtual int ItemIndex();
  virtual void SetItemIndex(int Value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  void Clear() { items_->Clear(); }

  // Owner-drawn items: each is drawn on Canvas (bound to the item's device
  // context while DrawItem runs), by OnDrawItem or as plain text.
  TCanvas* Canvas() const { return canvas_; }
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

 protected:
  friend class TItemStrings;
  // Window messages of the system control.
  struct ItemMessages {
    UINT addString, insertString, deleteString, resetContent, getCurSel, setCurSel, errorValue;
  };
  virtual ItemMessages Messages() const = 0;
  // The window after a change of the items.
  virtual void ItemInserted(int Index, const std::string& S);
  virtual void ItemDeleted(int Index);
  virtual void ItemsCleared();
  // Fills a new window with the items and the selection.
  void FillWindow();
  // Draws one owner-drawn item: OnDrawItem, or the text on the selection
  // colours. The canvas's brush and font are set for the state.
  virtual void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State);
  virtual void MeasureItem(int Index, int& Height);
  // The height of fixed owner-drawn items, and whether each item is
  // measured on its own.
  virtual int OwnerDrawHeight() = 0;
  virtual bool OwnerDrawVariable() const = 0;
  void CNDrawItem(TMessage& Message);
  void CNMeasureItem(TMessage& Message);
  // The index kept while there is no window.
  int storedIndex_ = -1;

 private:
  TItemStrings* items_;
  bool sorted_ = false;
  TCanvas* canvas_;
};

// ---------------------------------------------------------------------------
// Combo boxes

ORVO_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)

class TCustomComboBox : public TCustomItemsControl {
  ORVO_CLASS(TCustomComboBox, TCustomItemsControl)
  explicit TCustomComboBox(TComponent* AOwner);

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle Value);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int Value) { dropDownCount_ = Value; }
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int Value);
  bool DroppedDown();
  void SetDroppedDown(bool Value);
  void SelectAll();
  // Owner-drawn styles: the height of the items (and of the edit field).
  int ItemHeight();
  void SetItemHeight(int Value);

  // OnChange: the text changed (typed, or an item picked); OnClick: an item
  // was picked from the list (by mouse or keys), after OnChange.
  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;

  // Text and ItemIndex as published properties.
  std::string StoredText() const;
  int StoredItemIndex() const;

 protected:
  ItemMessages Messages() const override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void Change();
  virtual void DropDown();
  void Dispatch(TMessage& Message) override;
  int OwnerDrawHeight() override { return itemHeight_; }
  bool OwnerDrawVariable() const override { return style_ == csOwnerDrawVariable; }

 private:
  static LRESULT CALLBACK ChildWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  void SubclassChildren();
  void UnsubclassChildren();
  bool ChildMessage(HWND Child, TMessage& Message);

  TComboBoxStyle style_ = csDropDown;
  int itemHeight_ = 16;
  int dropDownCount_ = 8;
  int maxLength_ = 0;
  HWND editHandle_ = nullptr;
  WNDPROC editDefProc_ = nullptr;
  HWND listHandle_ = nullptr;
  WNDPROC listDefProc_ = nullptr;
};

class TComboBox : public TCustomComboBox {
  ORVO_CLASS(TComboBox, TCustomComboBox)
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

// ---------------------------------------------------------------------------
// List boxes

ORVO_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)

class TCustomListBox : public TCustomItemsControl {
  ORVO_CLASS(TCustomListBox, TCustomItemsControl)
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle Value);
  // Owner-drawn fixed items: the height of each (0: from the font).
  int ItemHeight();
  void SetItemHeight(int Value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle Value);
  // More than one item selected at a time; with ExtendedSelect by Shift
  // and Ctrl clicks, else each click toggles one.
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool Value);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool Value);
  // Items side by side in this many columns (0: one column, scrolled
  // vertically).
  int Columns() const { return columns_; }
  void SetColumns(int Value);
  bool IntegralHeight() const { return integralHeight_; }
  void SetIntegralHeight(bool Value);

  // Multi-select: the item with the focus rectangle; else the selected one.
  int ItemIndex() override;
  void SetItemIndex(int Value) override;
  bool Selected(int Index);
  void SetSelected(int Index, bool Value);
  int SelCount();
  int TopIndex();
  void SetTopIndex(int Value);
  // The item at a client point (-1 when none; with Existing false, the
  // count for a point below the last item).
  int ItemAtPos(TPoint Pos, bool Existing);
  TRect ItemRect(int Index);

 protected:
  ItemMessages Messages() const override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  int OwnerDrawHeight() override { return itemHeight_; }
  bool OwnerDrawVariable() const override { return style_ == lbOwnerDrawVariable; }
  void Dispatch(TMessage& Message) override;
  void ItemInserted(int Index, const std::string& S) override;
  void ItemDeleted(int Index) override;
  void ItemsCleared() override;

 private:
  TListBoxStyle style_ = lbStandard;
  int itemHeight_ = 0;
  TBorderStyle borderStyle_ = bsSingle;
  bool multiSelect_ = false;
  bool extendedSelect_ = true;
  int columns_ = 0;
  bool integralHeight_ = false;
  std::vector<bool> storedSelection_;  // multi-select, while there is no window
  int storedTop_ = 0;
};

class TListBox : public TCustomListBox {
  ORVO_CLASS(TListBox, TCustomListBox)
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

// ---------------------------------------------------------------------------
// Buttons

class TButtonControl : public TWinControl {
  ORVO_CLASS(TButtonControl, TWinControl)
  explicit TButtonControl(TComponent* AOwner);

 protected:
  void Dispatch(TMessage& Message) override;
  // True while the program (not the user) changes a check: no OnClick.
  bool ClicksDisabled() const { return clicksDisabled_; }
  void SetClicksDisabled(bool Value) { clicksDisabled_ = Value; }

 private:
  bool clicksDisabled_ = false;
};

class TButton : public TButtonControl {
  ORVO_CLASS(TButton, TButtonControl)
  explicit TButton(TComponent* AOwner);

  // Enter presses the default button (unless another button has the
  // focus); Escape the cancel button.
  bool Default() const { return default_; }
  void SetDefault(bool Value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool Value) { cancel_ = Value; }
  // Set on the parent form when the button is clicked (ends a modal form).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult Value) { modalResult_ = Value; }

  // The form's ModalResult, then OnClick.
  void Click() override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;

 private:
  void SetButtonStyle(bool ADefault);
  bool default_ = false;
  bool cancel_ = false;
  bool active_ = false;  // shows as the default button
  TModalResult modalResult_ = mrNone;
};

ORVO_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)

class TCheckBox : public TButtonControl {
  ORVO_CLASS(TCheckBox, TButtonControl)
  explicit TCheckBox(TComponent* AOwner);

  // A click cycles unchecked, checked (and grayed with AllowGrayed). Any
  // change of the state fires OnClick, also one by the program (but not
  // while loading).
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState Value);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool Value) { allowGrayed_ = Value; }
  // The text right of the box (taRightJustify) or left of it.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  virtual void Toggle();

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

class TRadioButton : public TButtonControl {
  ORVO_CLASS(TRadioButton, TButtonControl)
  explicit TRadioButton(TComponent* AOwner);

  // Checking one unchecks the other radio buttons of the same parent.
  // A change fires OnClick (not while loading).
  bool Checked() const { return checked_; }
  virtual void SetChecked(bool Value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;

 private:
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

// ---------------------------------------------------------------------------
// Group boxes: a captioned, etched frame that holds controls.

class TCustomGroupBox : public TCustomControl {
  ORVO_CLASS(TCustomGroupBox, TCustomControl)
  explicit TCustomGroupBox(TComponent* AOwner);

 protected:
  // The children stand inside the frame, below the caption.
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
};

class TGroupBox : public TCustomGroupBox {
  ORVO_CLASS(TGroupBox, TCustomGroupBox)
  explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};
