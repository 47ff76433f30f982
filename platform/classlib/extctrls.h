// More controls: panel, bevel, radio group, image and scroll box.
#pragma once
#include <vector>

#include "stdctrls.h"

// ---------------------------------------------------------------------------
// Bevels: 3D lines and frames.

ORVO_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace)
ORVO_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer)
ORVO_ENUM(TBevelStyle, bsLowered, bsRaised)

class TBevel : public TGraphicControl {
  ORVO_CLASS(TBevel, TGraphicControl)
  explicit TBevel(TComponent* AOwner);

  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape Value);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle Value);

 protected:
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

// ---------------------------------------------------------------------------
// Panels: a container with an outer and an inner bevel and a caption.

class TCustomPanel : public TCustomControl {
  ORVO_CLASS(TCustomPanel, TCustomControl)
  explicit TCustomPanel(TComponent* AOwner);

  // Where the caption stands (always centred vertically).
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut Value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int Value);
  // Space between the two bevels.
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int Value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle Value);

 protected:
  void CreateParams(TCreateParams& Params) override;
  // The children stand inside the bevels and the border.
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;

 private:
  int FrameWidth() const;
  void FrameChanged();

  TAlignment alignment_ = taCenter;
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
};

class TPanel : public TCustomPanel {
  ORVO_CLASS(TPanel, TCustomPanel)
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

// ---------------------------------------------------------------------------
// Radio groups: a group box with one radio button per item.

class TCustomRadioGroup : public TCustomGroupBox {
  ORVO_CLASS(TCustomRadioGroup, TCustomGroupBox)
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;

  // Owned; SetItems copies the strings. Each item is a button.
  TStrings* Items() const { return items_; }
  void SetItems(TStrings* Value);
  // The checked button (-1 for none). Setting it checks the button, which
  // fires OnClick (not while loading).
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int Value);
  // The buttons run down the columns, left to right.
  int Columns() const { return columns_; }
  void SetColumns(int Value);

  // The buttons, for reading their state (owned by the group).
  int ButtonCount() const { return int(buttons_.size()); }
  TRadioButton* Buttons(int Index) const;

  void Loaded() override;

 protected:
  void Dispatch(TMessage& Message) override;

 private:
  class TGroupButton;
  void ItemsChanged(TObject* Sender);
  void ButtonClick(TObject* Sender);
  void UpdateButtons();
  void ArrangeButtons();

  TStringList* items_;
  std::vector<TGroupButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
  ORVO_CLASS(TRadioGroup, TCustomRadioGroup)
  explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};

// ---------------------------------------------------------------------------
// Images: a picture on its parent.

class TImage : public TGraphicControl {
  ORVO_CLASS(TImage, TGraphicControl)
  explicit TImage(TComponent* AOwner);
  ~TImage() override;

  // Owned; SetPicture copies it. Every change of the picture (also drawing
  // on its bitmap) repaints the control.
  TPicture* Picture() const { return picture_; }
  void SetPicture(TPicture* Value);
  // The picture's bitmap canvas: an empty picture gets a bitmap of the
  // control's size first; EInvalidOperation "Can only modify an image if it
  // contains a bitmap" for another kind of graphic.
  TCanvas* Canvas();

  // The control takes the picture's size.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);
  // The picture fills the control.
  bool Stretch() const { return stretch_; }
  void SetStretch(bool Value);
  // The picture stands in the middle of the control.
  bool Center() const { return center_; }
  void SetCenter(bool Value);
  // The picture's transparent colour lets the parent show through.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);

 protected:
  void Paint() override;
  // Where the picture is drawn, in client coordinates.
  virtual TRect DestRect();
  virtual void PictureChanged(TObject* Sender);

 private:
  // Draws a bitmap made smaller from the shrunk copy; false when the
  // picture is drawn as it is instead.
  bool PaintShrunk(const TRect& Dest, TGraphic* Graphic);
  void DropShrunk();

  TPicture* picture_;
  // The picture made smaller to its place on the screen, kept between
  // paints: keyed by the bitmap's content stamp (a value no other bitmap
  // and no other state of this one ever has) and the size drawn.
  HBITMAP shrunk_ = nullptr;
  uint64_t shrunkStamp_ = 0;
  int shrunkWidth_ = 0;
  int shrunkHeight_ = 0;
  bool autoSize_ = false;
  bool stretch_ = false;
  bool center_ = false;
  bool transparent_ = false;
  bool drawing_ = false;
};

// ---------------------------------------------------------------------------
// Scrolling windows: children on an area larger than the window, moved by
// the window's scroll bars.

ORVO_ENUM(TScrollBarKind, sbHorizontal, sbVertical)

class TScrollingWinControl;

class TControlScrollBar : public TPersistent {
  ORVO_CLASS(TControlScrollBar, TPersistent)
  TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind);

  TScrollBarKind Kind() const { return kind_; }
  // Pixels the children are scrolled by (0 .. Range - client size).
  int Position() const { return position_; }
  void SetPosition(int Value);
  // The size of the scrolled area; the bar shows while it exceeds the
  // window's client size.
  int Range() const { return range_; }
  void SetRange(int Value);
  int Increment() const { return increment_; }
  void SetIncrement(int Value) { increment_ = Value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool Value);
  // The children follow the thumb while it is dragged.
  bool Tracking() const { return tracking_; }
  void SetTracking(bool Value) { tracking_ = Value; }
  // Shown now.
  bool IsScrollBarVisible() const;

 private:
  friend class TScrollingWinControl;
  int ClientSize() const;
  // Needed in a client area of Size along the bar.
  bool NeededIn(int Size) const { return visible_ && range_ > Size; }
  int MaxPosition() const;
  void ScrollMessage(TMessage& Message);
  void Update();

  TScrollingWinControl* control_;
  TScrollBarKind kind_;
  int position_ = 0;
  int range_ = 0;
  int increment_ = 8;
  bool visible_ = true;
  bool tracking_ = false;
  bool shown_ = false;
};

class TScrollingWinControl : public TWinControl {
  ORVO_CLASS(TScrollingWinControl, TWinControl)
  explicit TScrollingWinControl(TComponent* AOwner);
  ~TScrollingWinControl() override;

  TControlScrollBar* HorzScrollBar() const { return horz_; }
  TControlScrollBar* VertScrollBar() const { return vert_; }
  // The ranges follow the children's extent.
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool Value);
  // Scrolls so that the control is in view.
  void ScrollInView(TControl* AControl);
  // Moves every child by the distance.
  void ScrollBy(int DeltaX, int DeltaY);

 protected:
  void CreateWnd() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void AdjustClientRect(TRect& Rect) override;
  void Dispatch(TMessage& Message) override;
  // The ranges from the children (AutoScroll), then the bars.
  void CalcAutoRange();
  void UpdateScrollBars();

 private:
  friend class TControlScrollBar;
  TControlScrollBar* horz_;
  TControlScrollBar* vert_;
  bool autoScroll_ = true;
  bool updatingBars_ = false;
};

class TScrollBox : public TScrollingWinControl {
  ORVO_CLASS(TScrollBox, TScrollingWinControl)
  explicit TScrollBox(TComponent* AOwner);

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle Value);

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  TBorderStyle borderStyle_ = bsSingle;
};
