/*
 * Draws bevels, panels and images, lays out a group of radio buttons and scrolls child controls
 * inside a window. Property setters return early when nothing changes, then repaint, realign or
 * recreate the window, depending on what the value affects. The radio group keeps its buttons in
 * step with a string list, and the image answers its picture's change notices in one handler. In
 * the scrolling window, aligning the children yields the ranges, the ranges decide which bars
 * show, and a bar's position moves the children. Flags stop these chains from running into
 * themselves while an update or a paint is under way.
 */
#include "extctrls.h"

#include <algorithm>

#include "ctlutils.h"
#include "menus.h"

// ---------------------------------------------------------------------------
// TBevel

TClass TBevel::StaticClassType() {
  // The class record is built once, at the first call, and lives until the program ends, so the
  // returned pointer can be kept. Each published name is tied to a getter and a setter, so a value
  // set by name passes through the same checks as one set in code.
  static const TClassInfo info = TClassInfo::Of<TBevel>(
      "TBevel", {Published("Shape", &TBevel::Shape, &TBevel::SetShape),
                 Published("Style", &TBevel::Style, &TBevel::SetStyle)});
  return &info;
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(Left(), Top(), 50, 50);
}

void TBevel::SetShape(TBevelShape Value) {
  if (shape_ == Value) return;
  shape_ = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  if (style_ == Value) return;
  style_ = Value;
  Invalidate();
}

// Every visible shape is a pair of one-pixel strokes side by side, one dark and one light.
// Swapping which colour comes first turns a sunken edge into a raised one.
void TBevel::Paint() {
  TCanvas* canvas = Canvas();
  TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width();
  const int h = Height();
  // LineTo leaves out its end point, so callers pass w or h, one past the last pixel, to reach the
  // edge of the control.
  auto line = [canvas](TColor color, int x1, int y1, int x2, int y2) {
    canvas->Pen()->SetColor(color);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  canvas->Pen()->SetWidth(1);
  switch (shape_) {
    case bsBox: {
      TRect r = ClientRect();
      Frame3D(canvas, r, first, second, 1);
      break;
    }
    case bsFrame: {
      // A rectangle's right and bottom edges are excluded, so at 50 pixels wide the outer frame
      // covers columns 0 to 48 and the inner one 1 to 49. The one-pixel offset makes the etched
      // look and keeps both inside the control.
      TRect outer{0, 0, w - 1, h - 1};
      TRect inner{1, 1, w, h};
      // With a solid brush the second rectangle would fill over the first one and over whatever
      // lies beneath the bevel.
      canvas->Brush()->SetStyle(bsClear);
      canvas->Pen()->SetColor(first);
      canvas->Rectangle(outer);
      canvas->Pen()->SetColor(second);
      canvas->Rectangle(inner);
      break;
    }
    case bsTopLine:
      line(first, 0, 0, w, 0);
      line(second, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(first, 0, h - 2, w, h - 2);
      line(second, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(first, 0, 0, 0, h);
      line(second, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(first, w - 2, 0, w - 2, h);
      line(second, w - 1, 0, w - 1, h);
      break;
    // A spacer takes up room in the layout and draws nothing.
    case bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------
// TCustomPanel

TClass TCustomPanel::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCustomPanel>(
      "TCustomPanel", {Published("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment),
                       Published("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner),
                       Published("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter),
                       Published("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth),
                       Published("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth)});
  return &info;
}

ORVO_CLASS_INFO(TPanel)

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                   csReplicatable});
  SetBounds(Left(), Top(), 185, 41);
  SetColor(clBtnFace);
}

// The sunken edge is a window style given at creation, which is why SetBorderStyle recreates the
// window and does not merely repaint.
void TCustomPanel::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (borderStyle_ == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Gives the space taken on each side. A bvSpace bevel counts like a drawn one, as in Paint. With a
// border of 3, a bevel width of 2, a raised outer bevel and no inner one, the result is 3 + 2 + 0
// = 5.
int TCustomPanel::FrameWidth() const {
  return borderWidth_ + (bevelOuter_ != bvNone ? bevelWidth_ : 0) + (bevelInner_ != bvNone ? bevelWidth_ : 0);
}

// Aligned children are kept off the frame: the rectangle left by the base class shrinks by the
// frame width on all four sides.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  const int frame = FrameWidth();
  InflateRect(&Rect, -frame, -frame);
}

// A different frame width changes the area open to aligned children, so they are placed again
// before the repaint.
void TCustomPanel::FrameChanged() {
  Realign();
  Invalidate();
}

// Alignment moves just the caption text, so a repaint is enough and the children stay where they
// are.
void TCustomPanel::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
  if (bevelInner_ == Value) return;
  bevelInner_ = Value;
  FrameChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  if (bevelOuter_ == Value) return;
  bevelOuter_ = Value;
  FrameChanged();
}

// Values below 1 are ignored, not raised to 1. To have no bevel, set the cut to bvNone.
void TCustomPanel::SetBevelWidth(int Value) {
  if (Value < 1 || bevelWidth_ == Value) return;
  bevelWidth_ = Value;
  FrameChanged();
}

void TCustomPanel::SetBorderWidth(int Value) {
  if (Value < 0 || borderWidth_ == Value) return;
  borderWidth_ = Value;
  FrameChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  RecreateWnd();
}

// Works from the outside in: outer bevel, border, inner bevel, then the fill. Each step leaves
// rect smaller for the next, so the order must match the picture, and what remains at the end
// holds both the fill and the caption.
void TCustomPanel::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    if (cut == bvSpace) {
      InflateRect(&rect, -bevelWidth_, -bevelWidth_);
      return;
    }
    const bool lowered = cut == bvLowered;
    Frame3D(canvas, rect, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow,
            bevelWidth_);
  };
  bevel(bevelOuter_);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  if (borderWidth_ > 0) {
    TRect border = rect;
    // Both edges get the panel's own colour, so the border is a plain band; the call also moves
    // the rectangle in by the border width.
    Frame3D(canvas, border, Color(), Color(), borderWidth_);
    rect = border;
  }
  bevel(bevelInner_);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(rect);

  std::string text = Caption();
  if (text.empty()) return;
  canvas->SetFont(Font());
  // The text is drawn with direct GDI calls, so the font has to be selected into the device
  // context before the handle is used.
  canvas->RequiredState({csHandleValid, csFontValid});
  HDC dc = canvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  // Set after the font, so that a disabled panel shows grey text whatever the font's colour is.
  // SetTextColor needs a real RGB value, hence the conversion of system colours.
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  UINT align = alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER;
  // DT_VCENTER works only together with DT_SINGLELINE, so a caption is not wrapped. As prefixes
  // are not turned off, an ampersand in the caption underlines the next character.
  DrawTextA(dc, text.c_str(), int(text.size()), &rect, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | align);
}

void TCustomPanel::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED) Invalidate();
  TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomRadioGroup

// The radio group's own buttons: their clicks go to the group.
class TCustomRadioGroup::TGroupButton : public TRadioButton {
 public:
  // The group is both owner and parent. The click handler holds a plain pointer to the group,
  // which relies on the button being freed no later than its owner.
  explicit TGroupButton(TCustomRadioGroup* Group) : TRadioButton(Group) {
    OnClick = TNotifyEvent([Group](TObject* Sender) { Group->ButtonClick(Sender); });
    SetParent(Group);
  }
  // Lets UpdateButtons set the checked state without the button reporting a click.
  void SetClicks(bool Enabled) { SetClicksDisabled(!Enabled); }
};

TClass TCustomRadioGroup::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCustomRadioGroup>(
      "TCustomRadioGroup", {Published("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns),
                            Published("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex)});
  return &info;
}

ORVO_CLASS_INFO(TRadioGroup)

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner), items_(new TStringList) {
  SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls});
  // Every edit of the list, including the Assign in SetItems, arrives at ItemsChanged, so callers
  // need not refresh the buttons themselves.
  items_->OnChange = TNotifyEvent([this](TObject* Sender) { ItemsChanged(Sender); });
}

TCustomRadioGroup::~TCustomRadioGroup() {
  // Cleared first, so that a change notice raised while the list is destroyed cannot reach a group
  // that is already being torn down.
  items_->OnChange = nullptr;
  delete items_;
  // The buttons are components of the group: freed with it.
}

TRadioButton* TCustomRadioGroup::Buttons(int Index) const {
  // The check comes before the cast to size_t, where -1 would turn into a huge index.
  if (Index < 0 || Index >= ButtonCount()) throw EListError(Format("List index out of bounds (%d)", Index));
  return buttons_[size_t(Index)];
}

void TCustomRadioGroup::SetItems(TStrings* Value) { items_->Assign(Value); }

void TCustomRadioGroup::SetColumns(int Value) {
  // The lower bound matters: ArrangeButtons divides by the column count, so 0 must become 1.
  Value = std::clamp(Value, 1, 16);
  if (columns_ == Value) return;
  columns_ = Value;
  ArrangeButtons();
  Invalidate();
}

void TCustomRadioGroup::SetItemIndex(int Value) {
  // While loading, the buttons may not exist yet, so the index is stored as given and
  // UpdateButtons applies it from Loaded.
  if (ComponentState().Contains(csLoading)) {
    itemIndex_ = Value;
    return;
  }
  // With three buttons, 7 becomes 2 and -5 becomes -1. With no buttons both bounds are -1, so
  // nothing can be selected.
  Value = std::clamp(Value, -1, ButtonCount() - 1);
  if (itemIndex_ == Value) return;
  // Needed above all when the new index is -1, since then no other button gets checked to take
  // over from the old one.
  if (itemIndex_ >= 0) buttons_[size_t(itemIndex_)]->SetChecked(false);
  // Stored before the new button is checked, so click handlers that run during that call already
  // read the new index.
  itemIndex_ = Value;
  // Checking the button clicks it, which clicks the group.
  if (itemIndex_ >= 0) buttons_[size_t(itemIndex_)]->SetChecked(true);
}

// The index is found from the button's place in the vector, which matches the item's place in the
// list. Clicks during UpdateButtons are dropped, as they come from the program setting states and
// not from a choice.
void TCustomRadioGroup::ButtonClick(TObject* Sender) {
  if (updating_) return;
  auto it = std::find(buttons_.begin(), buttons_.end(), Sender);
  if (it == buttons_.end()) return;
  itemIndex_ = int(it - buttons_.begin());
  Click();
}

void TCustomRadioGroup::ItemsChanged(TObject*) {
  if (ComponentState().Contains(csLoading)) return;
  // If five items become three while index 4 is selected, the last item, 2, is selected; an empty
  // list gives -1. The index follows the position, not the text, so deleting an earlier item
  // leaves the number as it is.
  if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
  UpdateButtons();
}

// List changes made while loading were skipped by ItemsChanged, so the buttons are brought up to
// date here in one go.
void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  UpdateButtons();
}

// Brings the number of buttons in line with the items, adding or removing at the end, then
// rewrites caption, enabled and checked state on all of them. Existing buttons are reused. The
// flag is lowered on failure too, or the group would ignore clicks from then on.
void TCustomRadioGroup::UpdateButtons() {
  updating_ = true;
  try {
    while (ButtonCount() < items_->Count()) buttons_.push_back(new TGroupButton(this));
    while (ButtonCount() > items_->Count()) {
      delete buttons_.back();
      buttons_.pop_back();
    }
    for (int i = 0; i < ButtonCount(); ++i) {
      TGroupButton* button = buttons_[size_t(i)];
      button->SetClicks(false);
      button->SetCaption(items_->Strings(i));
      button->SetEnabled(Enabled());
      button->SetChecked(i == itemIndex_);
      button->SetClicks(true);
    }
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
  ArrangeButtons();
}

// Fills the columns from top to bottom, then left to right. Called whenever the size, font, column
// count or number of buttons changes, since all of them enter the calculation.
void TCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const int count = ButtonCount();
  // Rounds up, so that five buttons in two columns give (5 + 1) / 2 = 3 rows, and the second
  // column holds two.
  const int perColumn = (count + columns_ - 1) / columns_;
  const int textHeight = FontMetrics(Font()).tmHeight;
  const int buttonWidth = std::max((Width() - 10) / columns_, 1);
  const int space = Height() - textHeight - 5;
  const int buttonHeight = std::max(space / perColumn, 1);
  // Pixels left over from the division are split, half of them going above the first row. For a
  // height of 105, a text height of 13 and three rows, space is 87, each button is 29 high and the
  // top margin is 14.
  const int topMargin = textHeight + 1 + (space % perColumn) / 2;
  for (int i = 0; i < count; ++i)
    buttons_[size_t(i)]->SetBounds((i / perColumn) * buttonWidth + 8, (i % perColumn) * buttonHeight + topMargin,
                                   buttonWidth, buttonHeight);
}

void TCustomRadioGroup::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      // In these cases the base class goes first, so that the buttons are updated after the group
      // itself has dealt with the change.
      TCustomGroupBox::Dispatch(Message);
      ArrangeButtons();
      return;
    case CM_ENABLEDCHANGED:
      TCustomGroupBox::Dispatch(Message);
      for (TGroupButton* b : buttons_) b->SetEnabled(Enabled());
      return;
    case CM_FONTCHANGED:
      TCustomGroupBox::Dispatch(Message);
      ArrangeButtons();
      return;
  }
  TCustomGroupBox::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TImage

TClass TImage::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TImage>(
      "TImage", {Published("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize),
                 Published("Center", &TImage::Center, &TImage::SetCenter),
                 Published("Stretch", &TImage::Stretch, &TImage::SetStretch),
                 Published("Transparent", &TImage::Transparent, &TImage::SetTransparent)});
  return &info;
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), picture_(new TPicture) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  picture_->OnChange = TNotifyEvent([this](TObject* Sender) { PictureChanged(Sender); });
  SetBounds(Left(), Top(), 105, 105);
}

TImage::~TImage() {
  // The same precaution as in the radio group: no change notice may arrive while the image is
  // being destroyed.
  picture_->OnChange = nullptr;
  delete picture_;
  DropShrunk();
}

void TImage::SetPicture(TPicture* Value) { picture_->Assign(Value); }

// Gives the picture's canvas, for drawing into the image, and hides the inherited one that paints
// on the window. Paint therefore names TGraphicControl::Canvas explicitly. An empty picture first
// gets a bitmap of the control's size.
TCanvas* TImage::Canvas() {
  if (!picture_->Graphic()) {
    TBitmap bitmap;
    bitmap.SetSize(Width(), Height());
    picture_->SetGraphic(&bitmap);
  }
  // The local bitmap is gone by now, so the picture is asked for the graphic it holds. Anything
  // other than a bitmap is refused.
  auto* bitmap = dynamic_cast<TBitmap*>(picture_->Graphic());
  if (!bitmap) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  return bitmap->Canvas();
}

void TImage::SetAutoSize(bool Value) {
  if (autoSize_ == Value) return;
  autoSize_ = Value;
  // The display options run through the picture's change handler, because they can alter the
  // control's size, the drawn rectangle and whether the picture hides what is behind it.
  PictureChanged(this);
}

void TImage::SetStretch(bool Value) {
  if (stretch_ == Value) return;
  stretch_ = Value;
  PictureChanged(this);
}

void TImage::SetCenter(bool Value) {
  if (center_ == Value) return;
  center_ = Value;
  PictureChanged(this);
}

void TImage::SetTransparent(bool Value) {
  if (transparent_ == Value) return;
  transparent_ = Value;
  PictureChanged(this);
}

// Stretch wins over centring. A centred picture larger than the control gets a negative offset:
// 160 pixels in a width of 100 start at -30, so both sides are cropped equally.
TRect TImage::DestRect() {
  if (stretch_) return TRect{0, 0, Width(), Height()};
  TRect r{0, 0, picture_->Width(), picture_->Height()};
  if (center_) OffsetRect(&r, (Width() - picture_->Width()) / 2, (Height() - picture_->Height()) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* graphic = picture_->Graphic();
  if (!graphic || graphic->Empty()) return;
  // Tells PictureChanged that a change notice comes from the painting itself. It is reset on
  // failure as well, since otherwise later changes would not repaint.
  drawing_ = true;
  try {
    const TRect dest = DestRect();
    if (!PaintShrunk(dest, graphic)) TGraphicControl::Canvas()->StretchDraw(dest, graphic);
  } catch (...) {
    drawing_ = false;
    throw;
  }
  drawing_ = false;
}

void TImage::DropShrunk() {
  // The handle is cleared afterwards, so a second call does nothing.
  if (shrunk_) DeleteObject(shrunk_);
  shrunk_ = nullptr;
}

// A photograph shown smaller than it is (fitted, zoomed out) is painted at
// every expose, scroll and move: stretching all of its pixels each time
// costs far more than drawing a copy of the size shown, made once per
// change with a box filter (which also shows what a plain stretch drops).
//
// The copy is keyed by the bitmap's content stamp and the size drawn. The
// stamp is enough for the pixels: it changes with every change of the
// bitmap, and is never shared by two bitmaps or two states of one, so a
// picture replaced by another (even at the same address, or sharing its
// pixels) never finds this copy valid. The size is the rest of what the
// copy is made from. The copy is only made where a plain stretch would
// give the same kind of picture: an opaque bitmap of more than one bit a
// pixel, copied as it is (SRCCOPY), shrunk on both sides and no larger than
// 4096 x 4096, onto a true-colour window.
bool TImage::PaintShrunk(const TRect& Dest, TGraphic* Graphic) {
  // Returns false whenever it has drawn nothing, and Paint then falls back to the plain stretch. A
  // graphic that is not a bitmap gives null here and ends in the same way.
  auto* bitmap = dynamic_cast<TBitmap*>(Graphic);
  const int w = RectWidth(Dest), h = RectHeight(Dest);
  if (!bitmap || bitmap->Transparent() || bitmap->Monochrome() || w <= 0 || h <= 0 || w > 4096 || h > 4096 ||
      w > bitmap->Width() || h > bitmap->Height() || (w == bitmap->Width() && h == bitmap->Height()))
    return false;
  TCanvas* canvas = TGraphicControl::Canvas();
  if (canvas->CopyMode() != SRCCOPY) return false;
  HDC dc = canvas->Handle();
  // Memory and metafile contexts report other object types, so drawing into them uses the full
  // picture and not the reduced copy.
  if (GetObjectType(dc) != OBJ_DC || (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) return false;
  if (!shrunk_ || shrunkStamp_ != bitmap->ContentStamp() || shrunkWidth_ != w || shrunkHeight_ != h) {
    // The old copy goes before the new one is made, so two are never held at once. The key is
    // written after success; a failure leaves no copy and the next paint tries again.
    DropShrunk();
    shrunk_ = ShrinkBitmap(bitmap->ReadHandle(), w, h);
    if (!shrunk_) return false;
    shrunkStamp_ = bitmap->ContentStamp();
    shrunkWidth_ = w;
    shrunkHeight_ = h;
  }
  HDC from = CreateCompatibleDC(dc);
  if (!from) return false;
  HGDIOBJ old = SelectObject(from, shrunk_);
  BitBlt(dc, Dest.left, Dest.top, w, h, from, 0, 0, SRCCOPY);
  // The copy must be out of the context before that is deleted, because DeleteObject in DropShrunk
  // fails on a bitmap that is still selected.
  SelectObject(from, old);
  DeleteDC(from);
  return true;
}

void TImage::PictureChanged(TObject*) {
  // The shrunk copy would no longer be used: its memory goes at once.
  DropShrunk();
  TGraphic* graphic = picture_->Graphic();
  // Resizing comes before the opacity test below, which compares the picture with the control's
  // new size. A picture without width or height leaves the control as it is.
  if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  bool opaque = false;
  if (graphic) {
    // The Transparent property is not passed on to metafiles and icons, which keep their own
    // setting.
    if (!graphic->Is<TMetafile>() && !graphic->Is<TIcon>()) graphic->SetTransparent(transparent_);
    TRect dest = DestRect();
    // csOpaque promises that nothing behind shows through, so the picture must cover the whole
    // control. A picture 60 wide at the left of a control 105 wide leaves a strip uncovered and
    // does not qualify.
    opaque = !graphic->Transparent() && dest.left <= 0 && dest.top <= 0 && dest.right >= Width() &&
             dest.bottom >= Height();
  }
  TControlStyle style = ControlStyle();
  if (opaque) style.Include(csOpaque);
  else style.Exclude(csOpaque);
  SetControlStyle(style);
  // Drawing into the picture while painting must not paint again.
  if (!drawing_) Invalidate();
}

// ---------------------------------------------------------------------------
// TControlScrollBar

ORVO_CLASS_INFO(TControlScrollBar)

TControlScrollBar::TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind)
    : control_(Control), kind_(Kind) {}

// The client area shrinks when the other bar appears, so this value and all that is derived from
// it can change during UpdateScrollBars.
int TControlScrollBar::ClientSize() const {
  return kind_ == sbHorizontal ? control_->ClientWidth() : control_->ClientHeight();
}

// A range of 500 in a client area of 200 can scroll to 300. Content that fits gives 0, never a
// negative limit.
int TControlScrollBar::MaxPosition() const { return std::max(range_ - ClientSize(), 0); }

bool TControlScrollBar::IsScrollBarVisible() const { return NeededIn(ClientSize()); }

// All scrolling by the user or the program passes through here, so callers may hand in values
// beyond either end.
void TControlScrollBar::SetPosition(int Value) {
  Value = std::clamp(Value, 0, MaxPosition());
  if (Value == position_) return;
  // Content moves against the position: going from 0 to 30 shifts the children by -30. The new
  // position is stored before they move, because a layout started by the move adds it to their
  // places to work out the range.
  const int delta = position_ - Value;
  position_ = Value;
  if (kind_ == sbHorizontal) control_->ScrollBy(delta, 0);
  else control_->ScrollBy(0, delta);
  if (control_->HandleAllocated() && shown_)
    SetScrollPos(control_->Handle(), kind_ == sbHorizontal ? SB_HORZ : SB_VERT, position_, TRUE);
}

// Asks the owner to update both bars, since one bar's presence affects the room of the other. With
// automatic scrolling on, the next CalcAutoRange replaces a range set here.
void TControlScrollBar::SetRange(int Value) {
  Value = std::max(Value, 0);
  if (range_ == Value) return;
  range_ = Value;
  control_->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  control_->UpdateScrollBars();
}

// Brings the real bar in line with the stored values. UpdateScrollBars calls it under its own
// guard, as showing or hiding a bar resizes the client area.
void TControlScrollBar::Update() {
  if (!control_->HandleAllocated()) return;
  HWND wnd = control_->Handle();
  const int bar = kind_ == sbHorizontal ? SB_HORZ : SB_VERT;
  const bool show = IsScrollBarVisible();
  if (show != shown_) {
    shown_ = show;
    ShowScrollBar(wnd, bar, show);
  }
  if (!show) {
    // Everything fits: scroll back to the origin.
    SetPosition(0);
    return;
  }
  // A shorter range or a larger window can leave the position past the end; scrolling back moves
  // the children with it.
  if (position_ > MaxPosition()) SetPosition(MaxPosition());
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  si.nMin = 0;
  // Windows counts nMax as included and stops at nMax - nPage + 1. For a range of 500 and a page
  // of 200 that is 499 - 200 + 1 = 300, the same as MaxPosition.
  si.nMax = range_ - 1;
  si.nPage = UINT(ClientSize());
  si.nPos = position_;
  SetScrollInfo(wnd, bar, &si, TRUE);
}

void TControlScrollBar::ScrollMessage(TMessage& Message) {
  const int code = LOWORD(Message.WParam);
  // The message carries just 16 bits of the thumb position, so the full value is read from the
  // bar; otherwise long ranges would wrap around.
  auto trackPos = [&] {
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    GetScrollInfo(control_->Handle(), kind_ == sbHorizontal ? SB_HORZ : SB_VERT, &si);
    return si.nTrackPos;
  };
  switch (code) {
    case SB_LINEUP: SetPosition(position_ - increment_); break;
    case SB_LINEDOWN: SetPosition(position_ + increment_); break;
    case SB_PAGEUP: SetPosition(position_ - ClientSize()); break;
    case SB_PAGEDOWN: SetPosition(position_ + ClientSize()); break;
    case SB_THUMBTRACK:
      // Without tracking the content stays still during the drag and jumps when SB_THUMBPOSITION
      // arrives on release.
      if (tracking_) SetPosition(trackPos());
      break;
    case SB_THUMBPOSITION: SetPosition(trackPos()); break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(MaxPosition()); break;
  }
  Message.Result = 0;
}

// ---------------------------------------------------------------------------
// TScrollingWinControl, TScrollBox

ORVO_CLASS_INFO(TScrollingWinControl)

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner),
      horz_(new TControlScrollBar(this, sbHorizontal)),
      vert_(new TControlScrollBar(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() {
  delete horz_;
  delete vert_;
}

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  // A newly made window knows nothing of the old flags. Both bars are put in a known hidden state
  // first, so that Update notices the difference and shows those that are needed.
  horz_->shown_ = false;
  vert_->shown_ = false;
  ShowScrollBar(Handle(), SB_BOTH, FALSE);
  UpdateScrollBars();
}

void TScrollingWinControl::SetAutoScroll(bool Value) {
  if (autoScroll_ == Value) return;
  autoScroll_ = Value;
  // Switching it off leaves the last calculated ranges in force.
  if (Value) CalcAutoRange();
}

// Moves the children without touching the stored positions; SetPosition calls it after changing
// its own. Layout is held during the loop, so aligned children are not placed again after each
// single move, and it is released on failure too.
void TScrollingWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (DeltaX == 0 && DeltaY == 0) return;
  DisableAlign();
  try {
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      c->SetBounds(c->Left() + DeltaX, c->Top() + DeltaY, c->Width(), c->Height());
    }
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
  Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (!AControl || !ContainsControl(AControl)) return;
  // The control's rectangle in this window's client coordinates.
  TRect r = AControl->BoundsRect();
  // Adds the offset of each parent in between, so controls nested several levels deep can be
  // brought into view.
  for (TWinControl* p = AControl->Parent(); p && p != this; p = p->Parent()) OffsetRect(&r, p->Left(), p->Top());
  // Scrolls no further than needed, and the left or top edge has priority. In a client width of
  // 200, a control from 150 to 400 overshoots by 200, but the move is limited to 150, which puts
  // its left edge at 0.
  if (r.left < 0) horz_->SetPosition(horz_->Position() + r.left);
  else if (r.right > ClientWidth()) horz_->SetPosition(horz_->Position() + std::min(r.right - ClientWidth(), r.left));
  if (r.top < 0) vert_->SetPosition(vert_->Position() + r.top);
  else if (r.bottom > ClientHeight()) vert_->SetPosition(vert_->Position() + std::min(r.bottom - ClientHeight(), r.top));
}

// Replaces the incoming rectangle. At position 30 with a range of 500 and a client size of 200, it
// runs from -30 to 470, so aligned children scroll along with the rest.
void TScrollingWinControl::AdjustClientRect(TRect& Rect) {
  // Aligned children take the whole scrolled area.
  Rect = Bounds(-horz_->Position(), -vert_->Position(), std::max(horz_->Range(), ClientWidth()),
                std::max(vert_->Range(), ClientHeight()));
  TWinControl::AdjustClientRect(Rect);
}

// The ranges depend on where the children end up, so they are worked out after the base class has
// placed them.
void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  TWinControl::AlignControls(AControl, Rect);
  CalcAutoRange();
}

void TScrollingWinControl::CalcAutoRange() {
  if (autoScroll_ && !ComponentState().Contains(csLoading)) {
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (!c->Visible()) continue;
      const TAlign align = c->Align();
      // A child counts only in directions where its alignment does not stretch it. The height of
      // an alLeft child follows the scrolled area, so counting it would keep the range from
      // shrinking. Adding the position undoes the scrolling: left 70, width 100 and position 30
      // give 200.
      if (align == alNone || align == alLeft || align == alRight)
        right = std::max(right, c->Left() + c->Width() + horz_->Position());
      if (align == alNone || align == alTop || align == alBottom)
        bottom = std::max(bottom, c->Top() + c->Height() + vert_->Position());
    }
    // Written directly and not through SetRange, so that the bars are updated once, with both
    // ranges known.
    horz_->range_ = right;
    vert_->range_ = bottom;
  }
  UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars() {
  // Showing a bar sends WM_SIZE, which leads back here through Dispatch; the flag ends that loop.
  // Before the window exists there is nothing to update, and CreateWnd calls this again.
  if (updatingBars_ || !HandleAllocated()) return;
  updatingBars_ = true;
  try {
    // Children that fit the whole window lose both bars at once, and
    // children that need both (each with the other's room taken) get both at
    // once. Taken one at a time, each bar can still look needed (or not yet)
    // while the other changes the client area, and each is a frame change
    // and a relayout of its own.
    if (horz_->shown_ == vert_->shown_) {
      RECT client;
      GetClientRect(Handle(), &client);
      const LONG style = GetWindowLongA(Handle(), GWL_STYLE);
      // Adds back the room of a bar now present, giving the size as it would be without bars. Both
      // questions are then asked from the same starting point, whatever is showing.
      const int width = client.right + (style & WS_VSCROLL ? GetSystemMetrics(SM_CXVSCROLL) : 0);
      const int height = client.bottom + (style & WS_HSCROLL ? GetSystemMetrics(SM_CYHSCROLL) : 0);
      const bool fit = !horz_->NeededIn(width) && !vert_->NeededIn(height);
      // Tests each direction with the other bar's room taken: with bars 17 pixels thick in a 200
      // by 200 area, the ranges are tested against 183 by 183.
      const bool both = horz_->NeededIn(width - GetSystemMetrics(SM_CXVSCROLL)) &&
                        vert_->NeededIn(height - GetSystemMetrics(SM_CYHSCROLL));
      if (horz_->shown_ ? fit : (!fit && both)) {
        // Both flags are equal here, so one negation flips the pair. Update then finds them
        // already right and does not show or hide the bars again.
        horz_->shown_ = vert_->shown_ = !horz_->shown_;
        ShowScrollBar(Handle(), SB_BOTH, horz_->shown_);
      }
    }
    // Showing one bar narrows the client area for the other: twice.
    for (int pass = 0; pass < 2; ++pass) {
      // In the first pass the horizontal bar is measured before the vertical one has settled; the
      // second pass gives it the final width and page size.
      horz_->Update();
      vert_->Update();
    }
  } catch (...) {
    updatingBars_ = false;
    throw;
  }
  updatingBars_ = false;
}

void TScrollingWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_HSCROLL:
      // A zero LParam means the window's own bar. A separate scroll bar control sends its handle
      // here, and its messages go on to the base class.
      if (Message.LParam == 0) {
        horz_->ScrollMessage(Message);
        return;
      }
      break;
    case WM_VSCROLL:
      if (Message.LParam == 0) {
        vert_->ScrollMessage(Message);
        return;
      }
      break;
    case WM_SIZE:
      TWinControl::Dispatch(Message);
      // While the layout is held, the bars wait for it too: its owner is
      // about to place the children for the new size, and bars laid out
      // for their old place would come and go, each a frame change.
      if (!AlignDisabled()) UpdateScrollBars();
      return;
  }
  TWinControl::Dispatch(Message);
}

TClass TScrollBox::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TScrollBox>(
      "TScrollBox", {Published("AutoScroll", &TScrollBox::AutoScroll, &TScrollBox::SetAutoScroll)});
  return &info;
}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(Left(), Top(), 185, 41);
  SetColor(clBtnFace);
}

void TScrollBox::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  // Keeps the box from painting over its child windows, which would flicker while scrolling.
  Params.Style |= WS_CLIPCHILDREN;
  if (borderStyle_ == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::SetBorderStyle(TBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  // The edge is fixed when the window is created, so it must be made anew; CreateWnd then restores
  // the bars from the kept ranges.
  RecreateWnd();
}
