/*
 * Wraps the Windows edit, combo box, list box and button controls in component classes, and adds a
 * label and a group box that paint themselves. Properties live in fields while there is no window;
 * CreateParams and CreateWnd carry them into a new one, and the edit and list classes read the
 * user's changes back in DestroyWnd, so their state outlives a recreated window. List texts belong
 * to TItemStrings, which reports changes to its control for passing on to the window. User actions
 * return as CN_COMMAND in Dispatch and become Click or Change, while messages not used up go on to
 * the base class.
 */
#include "stdctrls.h"

#include <algorithm>

#include "ctlutils.h"
#include "menus.h"

// ---------------------------------------------------------------------------
// TLabel

TClass TLabel::StaticClassType() {
  // Built once, on the first call, and shared from then on; each entry ties a property name to its
  // getter and setter.
  static const TClassInfo info = TClassInfo::Of<TLabel>(
      "TLabel", {Published("Alignment", &TLabel::Alignment, &TLabel::SetAlignment),
                 Published("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize),
                 Published("Layout", &TLabel::Layout, &TLabel::SetLayout),
                 Published("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar),
                 Published("Transparent", &TLabel::Transparent, &TLabel::SetTransparent),
                 Published("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap)});
  return &info;
}

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Adds to the base class's style set, where the windowed controls further down replace the set
  // as a whole.
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
  SetParentColor(true);
  SetBounds(Left(), Top(), 65, 17);
}

TLabel::~TLabel() = default;

void TLabel::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  Invalidate();
}

void TLabel::SetAutoSize(bool Value) {
  if (autoSize_ == Value) return;
  autoSize_ = Value;
  // Turning the property off keeps the present size, because AdjustBounds returns at once without
  // autoSize_.
  AdjustBounds();
}

void TLabel::SetLayout(TTextLayout Value) {
  if (layout_ == Value) return;
  layout_ = Value;
  Invalidate();
}

void TLabel::SetWordWrap(bool Value) {
  if (wordWrap_ == Value) return;
  wordWrap_ = Value;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetShowAccelChar(bool Value) {
  if (showAccelChar_ == Value) return;
  showAccelChar_ = Value;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetTransparent(bool Value) {
  if (transparent_ == Value) return;
  transparent_ = Value;
  // csOpaque says that the control covers its whole rectangle. Paint fills the background only
  // when the label is not transparent, so the flag has to change together with transparent_.
  TControlStyle style = ControlStyle();
  if (Value) style.Exclude(csOpaque);
  else style.Include(csOpaque);
  SetControlStyle(style);
  Invalidate();
}

void TLabel::SetFocusControl(TWinControl* Value) {
  if (focusControl_ == Value) return;
  // The label registers with its target so that Notification can clear the pointer when the target
  // is destroyed. The old target is released first, or it would go on reporting to this label.
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = Value;
  if (Value) Value->FreeNotification(this);
}

void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == focusControl_) focusControl_ = nullptr;
}

void TLabel::Loaded() {
  TGraphicControl::Loaded();
  // AdjustBounds does nothing while csLoading is set, so a size put off during loading is worked
  // out here, after the base class has finished.
  AdjustBounds();
}

// Serves both measuring and painting, so the two agree on font and accelerator rules. With
// DT_CALCRECT nothing is drawn and Rect receives the size of the text.
void TLabel::DoDrawText(TRect& Rect, UINT Flags) {
  std::string text = Caption();
  // An empty caption still measures one line.
  if ((Flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&"))) text += ' ';
  // Without this flag DrawText would take an "&" as the mark of an accelerator and underline the
  // next letter instead of showing the sign.
  if (!showAccelChar_) Flags |= DT_NOPREFIX;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  // The GDI calls below go past the canvas, so the font must already be selected into its device
  // context.
  canvas->RequiredState({csHandleValid, csFontValid});
  HDC dc = canvas->Handle();
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // Measuring takes the plain branch even for a disabled label; the embossed branch would draw
  // twice and shift the rectangle.
  if (Enabled() || (Flags & DT_CALCRECT)) {
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    DrawTextA(dc, text.c_str(), int(text.size()), &Rect, Flags);
  } else {
    // Disabled: embossed, a light copy one pixel down and right.
    OffsetRect(&Rect, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextA(dc, text.c_str(), int(text.size()), &Rect, Flags);
    // Back to the first position, so that the shadow copy lies over the light one and the caller
    // gets its rectangle unshifted.
    OffsetRect(&Rect, -1, -1);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    DrawTextA(dc, text.c_str(), int(text.size()), &Rect, Flags);
  }
  SetBkMode(dc, oldMode);
}

namespace {
UINT AlignmentFlags(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    case taLeftJustify: break;
  }
  return DT_LEFT;
}
}  // namespace

void TLabel::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  if (!transparent_) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);
  }
  canvas->Brush()->SetStyle(bsClear);
  UINT flags = DT_EXPANDTABS | AlignmentFlags(alignment_) | (wordWrap_ ? DT_WORDBREAK : 0);
  if (layout_ != tlTop) {
    // The text is measured in a copy, since DT_CALCRECT overwrites the rectangle. In a label 40
    // high with text 13 high, spare is 27: tlBottom moves the top down by 27, the centred layout
    // by 13. Text taller than the label gives a negative spare and starts above the label's top
    // edge.
    TRect calc = rect;
    DoDrawText(calc, flags | DT_CALCRECT);
    int spare = RectHeight(rect) - RectHeight(calc);
    rect.top += layout_ == tlBottom ? spare : spare / 2;
  }
  DoDrawText(rect, flags);
}

// Fits the label to its text. It starts from the client rectangle because wrapped text needs a
// width to break at; the height then comes from the number of lines.
void TLabel::AdjustBounds() {
  if (!autoSize_ || ComponentState().Contains(csLoading)) return;
  TRect rect = ClientRect();
  // Measured on the screen, whether or not the label is on a window yet.
  ScreenCanvas screen(Canvas());
  DoDrawText(rect, DT_EXPANDTABS | DT_CALCRECT | (wordWrap_ ? DT_WORDBREAK : 0));
  screen.Release();
  // Wrapped text keeps the width it wraps at.
  const int width = wordWrap_ ? Width() : int(rect.right);
  int left = Left();
  // Keeps the right edge in place: a label at 100 that shrinks from 65 to 40 wide moves to 125,
  // and both end at 165. Other alignments keep the left edge.
  if (alignment_ == taRightJustify) left += Width() - width;
  SetBounds(left, Top(), width, rect.bottom);
}

void TLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      AdjustBounds();
      Invalidate();
      break;
    case CM_FONTCHANGED:
      // The base class handles the font change first, so that AdjustBounds measures after it.
      TGraphicControl::Dispatch(Message);
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      // A label cannot take the focus itself, so its accelerator moves the focus to focusControl_.
      // Result 1 marks the key as used; if any condition fails, the key goes on to the base class.
      if (focusControl_ && Enabled() && showAccelChar_ && IsAccel(unsigned(Message.WParam), Caption()) &&
          focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        Message.Result = 1;
        return;
      }
      break;
  }
  TGraphicControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomEdit

TClass TCustomEdit::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCustomEdit>(
      "TCustomEdit", {Published("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect),
                      Published("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength),
                      Published("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly),
                      Published("Text", &TCustomEdit::StoredText, &TCustomEdit::SetText)});
  return &info;
}

ORVO_CLASS_INFO(TEdit)

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle({csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(Left(), Top(), 121, 25);
  SetTabStop(true);
  SetColor(clWindow);
}

// These bits are fixed when the window is made, which is why changing the border or hideSelection_
// recreates it. Read-only is the exception here: EM_SETREADONLY can switch it on a live window.
void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "EDIT");
  Params.Style |= WS_TABSTOP | ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (readOnly_) Params.Style |= ES_READONLY;
  if (!hideSelection_) Params.Style |= ES_NOHIDESEL;
  if (borderStyle_ == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWnd() {
  // The edit sends EN_CHANGE when it receives its first text. The flag keeps Dispatch from
  // reporting that as a change by the user, and it must be reset on failure too, or later changes
  // would stay silent.
  creating_ = true;
  try {
    TWinControl::CreateWnd();
  } catch (...) {
    creating_ = false;
    throw;
  }
  creating_ = false;
  // Puts back what DestroyWnd saved, now that the window holds its text. A limit of 0 gives the
  // edit its largest limit rather than none at all.
  SendMessageA(Handle(), EM_LIMITTEXT, WPARAM(maxLength_), 0);
  SendMessageA(Handle(), EM_SETMODIFY, modified_, 0);
  SendMessageA(Handle(), EM_SETSEL, WPARAM(selStart_), LPARAM(selStart_ + selLength_));
  if (autoSize_) AdjustHeight();
}

void TCustomEdit::DestroyWnd() {
  // The getters ask the window, so they have to run before the base class destroys it; afterwards
  // they would only return these same fields.
  if (HandleAllocated()) {
    modified_ = Modified();
    selStart_ = SelStart();
    selLength_ = SelLength();
  }
  TWinControl::DestroyWnd();
}

bool TCustomEdit::IsMultiLine() {
  if (HandleAllocated()) return (GetWindowLongA(Handle(), GWL_STYLE) & ES_MULTILINE) != 0;
  // Without a window the style is found by filling in the parameters as if one were about to be
  // made, so a descendant that adds ES_MULTILINE is recognised as well.
  TCreateParams params;
  CreateParams(params);
  return (params.Style & ES_MULTILINE) != 0;
}

void TCustomEdit::SetAutoSize(bool Value) {
  if (autoSize_ == Value) return;
  autoSize_ = Value;
  if (Value) AdjustHeight();
}

// Sets the height for one line of text, so a multi-line edit is left alone.
void TCustomEdit::AdjustHeight() {
  if (IsMultiLine()) return;
  const TEXTMETRICA font = FontMetrics(Font());
  const TEXTMETRICA system = FontMetrics(nullptr);
  int height = font.tmHeight;
  // Room for the border: with a font 13 high, a system font 16 high and a border 1 thick, this
  // adds 13 / 4 = 3 and 1 * 4 = 4, which makes 20 in all.
  if (borderStyle_ == bsSingle)
    height += std::min(system.tmHeight, font.tmHeight) / 4 + GetSystemMetrics(SM_CYBORDER) * 4;
  SetHeight(height);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool Value) {
  if (hideSelection_ == Value) return;
  hideSelection_ = Value;
  RecreateWnd();
}

void TCustomEdit::SetMaxLength(int Value) {
  // Negative values become 0, which the edit takes as no limit of its own.
  maxLength_ = std::max(Value, 0);
  if (HandleAllocated()) SendMessageA(Handle(), EM_LIMITTEXT, WPARAM(maxLength_), 0);
}

void TCustomEdit::SetReadOnly(bool Value) {
  if (readOnly_ == Value) return;
  readOnly_ = Value;
  if (HandleAllocated()) SendMessageA(Handle(), EM_SETREADONLY, Value, 0);
}

bool TCustomEdit::Modified() {
  // With a window the edit keeps the flag, and the field is only a copy refreshed on each call.
  if (HandleAllocated()) modified_ = SendMessageA(Handle(), EM_GETMODIFY, 0, 0) != 0;
  return modified_;
}

void TCustomEdit::SetModified(bool Value) {
  modified_ = Value;
  if (HandleAllocated()) SendMessageA(Handle(), EM_SETMODIFY, Value, 0);
}

int TCustomEdit::SelStart() {
  if (!HandleAllocated()) return selStart_;
  // Both ends are fetched through pointers, because the packed return value of EM_GETSEL has only
  // 16 bits for each.
  DWORD start = 0, end = 0;
  SendMessageA(Handle(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(start);
}

void TCustomEdit::SetSelStart(int Value) {
  selStart_ = Value;
  // Setting the start drops the selection and leaves just a caret, so a caller selecting a range
  // sets the start first and the length second.
  selLength_ = 0;
  if (HandleAllocated()) SendMessageA(Handle(), EM_SETSEL, WPARAM(Value), LPARAM(Value));
}

int TCustomEdit::SelLength() {
  if (!HandleAllocated()) return selLength_;
  DWORD start = 0, end = 0;
  SendMessageA(Handle(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(end - start);
}

void TCustomEdit::SetSelLength(int Value) {
  selLength_ = Value;
  if (HandleAllocated()) {
    // The start stays where it is and the end follows: start 3 with length 5 selects from 3 up to,
    // not including, 8. The caret is then scrolled into view.
    int start = SelStart();
    SendMessageA(Handle(), EM_SETSEL, WPARAM(start), LPARAM(start + Value));
    SendMessageA(Handle(), EM_SCROLLCARET, 0, 0);
  }
}

std::string TCustomEdit::SelText() {
  std::string text = Text();
  // Stored positions may reach past the text while there is no window, and substr throws on a
  // start beyond the end. For "hello" with start 4 and length 10, the start stays 4 and the length
  // becomes 1.
  int start = std::clamp(SelStart(), 0, int(text.size()));
  int length = std::clamp(SelLength(), 0, int(text.size()) - start);
  return text.substr(size_t(start), size_t(length));
}

void TCustomEdit::SetSelText(const std::string& Value) {
  // Only a live edit can replace its selection, so a window is made if needed. The 0 passed with
  // EM_REPLACESEL means that the user cannot undo the step.
  HandleNeeded();
  SendMessageA(Handle(), EM_REPLACESEL, 0, LPARAM(Value.c_str()));
}

void TCustomEdit::SelectAll() {
  // From 0 to -1 is the edit's own form for the whole text. Without a window the range is stored
  // instead, and CreateWnd applies it.
  if (HandleAllocated()) SendMessageA(Handle(), EM_SETSEL, 0, -1);
  else {
    selStart_ = 0;
    selLength_ = int(Text().size());
  }
}

// Replacing the selection with empty text deletes it; with nothing selected the text stays as it
// is.
void TCustomEdit::ClearSelection() { SetSelText(""); }

void TCustomEdit::Change() {
  if (OnChange && !GoingAway()) OnChange(this);
}

void TCustomEdit::DoEnter() {
  // Entered by keyboard, not by a click into the text.
  if (autoSelect_ && !ControlState().Contains(csLButtonDown) && !IsMultiLine()) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::Dispatch(TMessage& Message) {
  // Notifications from the edit end here: EN_CHANGE outside CreateWnd becomes Change, and the
  // other codes are dropped without reaching the base class.
  if (Message.Msg == CN_COMMAND) {
    if (HIWORD(Message.WParam) == EN_CHANGE && !creating_) Change();
    return;
  }
  if (HandleCtlColor(this, Message)) return;
  if (Message.Msg == CM_FONTCHANGED) {
    // The base class goes first, so that the height is measured after it has dealt with the new
    // font.
    TWinControl::Dispatch(Message);
    if (autoSize_ && HandleAllocated()) AdjustHeight();
    return;
  }
  TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TItemStrings

ORVO_CLASS_INFO(TItemStrings)

void TItemStrings::CheckIndex(int Index) const {
  // Callers index items_ straight after this check, so they rely on Error not returning.
  if (Index < 0 || Index >= Count()) Error("List index out of bounds (%d)", Index);
}

std::string TItemStrings::Strings(int Index) const {
  CheckIndex(Index);
  return items_[size_t(Index)].text;
}

void TItemStrings::SetStrings(int Index, const std::string& S) {
  CheckIndex(Index);
  TObject* object = items_[size_t(Index)].object;
  // The text is replaced in the window by deleting the row and inserting it again, which loses the
  // selection. It is noted before that and set again afterwards. The row keeps its index even in a
  // sorted control.
  const bool selected = control_ && control_->ItemIndex() == Index;
  items_[size_t(Index)].text = S;
  if (control_) {
    control_->ItemDeleted(Index);
    control_->ItemInserted(Index, S);
    if (selected) control_->SetItemIndex(Index);
  }
  items_[size_t(Index)].object = object;
}

TObject* TItemStrings::Objects(int Index) const {
  CheckIndex(Index);
  return items_[size_t(Index)].object;
}

void TItemStrings::SetObjects(int Index, TObject* Object) {
  CheckIndex(Index);
  items_[size_t(Index)].object = Object;
}

int TItemStrings::Add(const std::string& S) {
  int index = Count();
  // The binary search needs items_ to be in order already. With "Apple" and "pear" in the list,
  // adding "apple" gives index 1, after its equal.
  if (control_ && control_->Sorted()) {
    // After the equal ones, in the locale's order ignoring case.
    auto it = std::upper_bound(items_.begin(), items_.end(), S, [](const std::string& s, const Item& item) {
      return AnsiCompareText(s, item.text) < 0;
    });
    index = int(it - items_.begin());
  }
  Insert(index, S);
  return index;
}

// Puts the text exactly at Index, sorted control or not; only Add looks for the place. Index may
// equal Count(), which appends.
void TItemStrings::Insert(int Index, const std::string& S) {
  if (Index < 0 || Index > Count()) Error("List index out of bounds (%d)", Index);
  items_.insert(items_.begin() + Index, Item{S, nullptr});
  if (control_) control_->ItemInserted(Index, S);
}

void TItemStrings::Delete(int Index) {
  CheckIndex(Index);
  // The list changes before the control is told, so Count() is already one lower when ItemDeleted
  // runs.
  items_.erase(items_.begin() + Index);
  if (control_) control_->ItemDeleted(Index);
}

void TItemStrings::Clear() {
  items_.clear();
  if (control_) control_->ItemsCleared();
}

void TItemStrings::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  if (Index1 == Index2) return;
  // Both items are copied first, because the first SetStrings overwrites one of them. SetStrings
  // carries the texts over to the window but leaves each object with its row, so the objects are
  // swapped separately.
  Item a = items_[size_t(Index1)];
  Item b = items_[size_t(Index2)];
  SetStrings(Index1, b.text);
  SetStrings(Index2, a.text);
  items_[size_t(Index1)].object = b.object;
  items_[size_t(Index2)].object = a.object;
}

// Ignores case, as sorting does, and returns the first match or -1.
int TItemStrings::IndexOf(const std::string& S) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (AnsiCompareText(items_[i].text, S) == 0) return int(i);
  return -1;
}

void TItemStrings::Sort() {
  // A stable sort keeps equal texts in the order they had. The window is then refilled as a whole
  // rather than told of single moves.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const Item& a, const Item& b) { return AnsiCompareText(a.text, b.text) < 0; });
  if (control_ && control_->HandleAllocated()) control_->FillWindow();
}

void TItemStrings::SetUpdateState(bool Updating) {
  if (control_ && control_->HandleAllocated()) {
    // Redrawing is off during a batch of changes. Switching it on again does not show what changed
    // meanwhile, so the control is invalidated as well.
    SendMessageA(control_->Handle(), WM_SETREDRAW, !Updating, 0);
    if (!Updating) control_->Invalidate();
  }
}

// ---------------------------------------------------------------------------
// TCustomItemsControl

ORVO_CLASS_INFO(TCustomItemsControl)

TCustomItemsControl::TCustomItemsControl(TComponent* AOwner)
    : TWinControl(AOwner), items_(new TItemStrings(this)), canvas_(new TCanvas) {}

// Both objects are made in the constructor and belong to this control.
TCustomItemsControl::~TCustomItemsControl() {
  delete items_;
  delete canvas_;
}

void TCustomItemsControl::SetItems(TStrings* Value) { items_->Assign(Value); }

// While a window exists it alone knows the choice, since storedIndex_ does not follow the user's
// picks. Messages() supplies the message numbers, so the same code serves combo boxes and list
// boxes.
int TCustomItemsControl::ItemIndex() {
  if (!HandleAllocated()) return storedIndex_;
  LRESULT index = SendMessageA(Handle(), Messages().getCurSel, 0, 0);
  return index == LRESULT(Messages().errorValue) ? -1 : int(index);
}

void TCustomItemsControl::SetItemIndex(int Value) {
  // An index outside the list becomes -1, which clears the selection in the window as well.
  if (Value < -1 || Value >= items_->Count()) Value = -1;
  storedIndex_ = Value;
  if (HandleAllocated()) SendMessageA(Handle(), Messages().setCurSel, WPARAM(Value), 0);
}

void TCustomItemsControl::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  sorted_ = Value;
  // Turning sorting off leaves the items in their present order.
  if (Value) items_->Sort();
}

void TCustomItemsControl::ItemInserted(int Index, const std::string& S) {
  if (HandleAllocated()) {
    SendMessageA(Handle(), Messages().insertString, WPARAM(Index), LPARAM(S.c_str()));
  } else if (storedIndex_ >= Index) {
    ++storedIndex_;
  }
}

void TCustomItemsControl::ItemDeleted(int Index) {
  if (HandleAllocated()) {
    SendMessageA(Handle(), Messages().deleteString, WPARAM(Index), 0);
  } else if (storedIndex_ == Index) {
    storedIndex_ = -1;
  } else if (storedIndex_ > Index) {
    --storedIndex_;
  }
}

void TCustomItemsControl::ItemsCleared() {
  storedIndex_ = -1;
  if (HandleAllocated()) SendMessageA(Handle(), Messages().resetContent, 0, 0);
}

// Copies items_ into the window from scratch and then selects storedIndex_. Redrawing is off
// meanwhile so that the list does not flicker, and it needs an existing handle.
void TCustomItemsControl::FillWindow() {
  const ItemMessages m = Messages();
  HWND wnd = Handle();
  SendMessageA(wnd, WM_SETREDRAW, FALSE, 0);
  SendMessageA(wnd, m.resetContent, 0, 0);
  for (int i = 0; i < items_->Count(); ++i) {
    std::string s = items_->Strings(i);
    // Index -1 appends, so the rows keep the order of items_.
    SendMessageA(wnd, m.insertString, WPARAM(-1), LPARAM(s.c_str()));
  }
  SendMessageA(wnd, m.setCurSel, WPARAM(storedIndex_), 0);
  SendMessageA(wnd, WM_SETREDRAW, TRUE, 0);
}

void TCustomItemsControl::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  // A handler takes over the whole drawing of the item; the code below runs only without one.
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  canvas_->FillRect(Rect);
  if (Index < 0 || Index >= Items()->Count()) return;
  const std::string text = Items()->Strings(Index);
  // Centres the text in the row: with a row 16 high and text 13 high, it starts (16 - 13) / 2 = 1
  // below the top.
  canvas_->TextOut(Rect.left + 2, Rect.top + (RectHeight(Rect) - canvas_->TextHeight(text)) / 2, text);
}

void TCustomItemsControl::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

// Draws one row through canvas_, which is tied to the device context that Windows lends for this
// message. The handle is detached on both ways out, because it is of no use once the message
// returns.
void TCustomItemsControl::CNDrawItem(TMessage& Message) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  TOwnerDrawState state;
  if (dis->itemState & ODS_SELECTED) state.Include(odSelected);
  if (dis->itemState & ODS_GRAYED) state.Include(odGrayed);
  if (dis->itemState & ODS_DISABLED) state.Include(odDisabled);
  if (dis->itemState & ODS_CHECKED) state.Include(odChecked);
  if (dis->itemState & ODS_FOCUS) state.Include(odFocused);
  if (dis->itemState & ODS_COMBOBOXEDIT) state.Include(odComboBoxEdit);
  canvas_->SetHandle(dis->hDC);
  try {
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->Assign(Brush());
    // Windows passes -1 for an empty list or an empty selection field. Such a row gets its
    // background and perhaps a focus frame, but no DrawItem call.
    const int index = int(dis->itemID);
    if (index >= 0 && state.Contains(odSelected)) {
      // The highlight colours are set before DrawItem, so an OnDrawItem handler starts with the
      // right ones.
      canvas_->Brush()->SetColor(clHighlight);
      canvas_->Font()->SetColor(clHighlightText);
    }
    if (index >= 0) DrawItem(index, dis->rcItem, state);
    else canvas_->FillRect(dis->rcItem);
    // Drawn last and by inverting pixels: a handler that draws the same focus rectangle itself
    // would have it wiped out here.
    if (state.Contains(odFocused)) DrawFocusRect(dis->hDC, &dis->rcItem);
  } catch (...) {
    canvas_->SetHandle(nullptr);
    throw;
  }
  canvas_->SetHandle(nullptr);
  Message.Result = TRUE;
}

void TCustomItemsControl::CNMeasureItem(TMessage& Message) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
  int height = OwnerDrawHeight();
  // The handler is asked only when rows may differ in height and the message names a real item;
  // otherwise the common height stands. The result is at least 1 whatever the handler gives.
  if (OwnerDrawVariable() && int(mis->itemID) >= 0) MeasureItem(int(mis->itemID), height);
  mis->itemHeight = UINT(std::max(height, 1));
  Message.Result = TRUE;
}

// ---------------------------------------------------------------------------
// TCustomComboBox

namespace {
// Name of the window property that leads ChildWndProc from a child window back to its combo box.
const char kComboChildProp[] = "OrvoComboBoxChild";
}

TClass TCustomComboBox::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCustomComboBox>(
      "TCustomComboBox", {Published("ItemIndex", &TCustomComboBox::StoredItemIndex, &TCustomComboBox::SetItemIndex),
                          Published("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle),
                          Published("Text", &TCustomComboBox::StoredText, &TCustomComboBox::SetText)});
  return &info;
}

ORVO_CLASS_INFO(TComboBox)

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TCustomItemsControl(AOwner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(Left(), Top(), 145, 25);
  SetTabStop(true);
  SetColor(clWindow);
}

TCustomItemsControl::ItemMessages TCustomComboBox::Messages() const {
  return {CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCURSEL, CB_SETCURSEL,
          UINT(CB_ERR)};
}

void TCustomComboBox::CreateParams(TCreateParams& Params) {
  TCustomItemsControl::CreateParams(Params);
  CreateSubClass(Params, "COMBOBOX");
  Params.Style |= WS_VSCROLL | WS_TABSTOP | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
  // Both owner-drawn styles are built on CBS_DROPDOWNLIST and so have no edit part. That is why
  // other methods test for csDropDown and csSimple when they mean a combo box that can be typed
  // in.
  switch (style_) {
    case csDropDown: Params.Style |= CBS_DROPDOWN; break;
    case csSimple: Params.Style |= CBS_SIMPLE; break;
    case csDropDownList: Params.Style |= CBS_DROPDOWNLIST; break;
    case csOwnerDrawFixed: Params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED; break;
    case csOwnerDrawVariable: Params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE; break;
  }
}

void TCustomComboBox::CreateWnd() {
  const std::string text = Text();  // still the stored text
  TCustomItemsControl::CreateWnd();
  // One height serves all rows in this style. Rows of varying height are measured one by one
  // through CN_MEASUREITEM instead.
  if (style_ == csOwnerDrawFixed) {
    SendMessageA(Handle(), CB_SETITEMHEIGHT, WPARAM(-1), itemHeight_);  // the edit field
    SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, itemHeight_);
  }
  FillWindow();
  if (maxLength_) SendMessageA(Handle(), CB_LIMITTEXT, WPARAM(maxLength_), 0);
  // With an item selected, FillWindow has already brought its text back. Otherwise the text goes
  // straight into the edit part, or, in the styles without one, the matching item is looked up and
  // selected.
  if (storedIndex_ < 0 && !text.empty()) {
    if (style_ == csDropDown || style_ == csSimple) SetWindowTextA(Handle(), text.c_str());
    else SetItemIndex(Items()->IndexOf(text));
  }
  SubclassChildren();
}

void TCustomComboBox::DestroyWnd() {
  if (HandleAllocated()) {
    // Both steps need the window: the selection is read from it, and the child windows get their
    // own procedures back before they are destroyed along with it.
    storedIndex_ = ItemIndex();
    UnsubclassChildren();
  }
  TCustomItemsControl::DestroyWnd();
}

// Routes the keys typed in the child windows to this control. For each child the property is set
// before the procedure is replaced, because ChildWndProc needs it to find the combo box from its
// first message on.
void TCustomComboBox::SubclassChildren() {
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(Handle(), &info)) return;
  // The edit part takes the keys: they reach this control's key events.
  if (info.hwndItem && info.hwndItem != Handle()) {
    editHandle_ = info.hwndItem;
    SetPropA(editHandle_, kComboChildProp, this);
    editDefProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(editHandle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChildWndProc)));
  }
  // In a simple combo box the list is always visible and can receive keys itself, so it is hooked
  // as well.
  if (style_ == csSimple && info.hwndList) {
    listHandle_ = info.hwndList;
    SetPropA(listHandle_, kComboChildProp, this);
    listDefProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(listHandle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChildWndProc)));
  }
}

// Undoes SubclassChildren. The old procedure goes back before the property is removed, so no
// message meets ChildWndProc without its combo box. The fields are cleared even if a child is
// already gone, which makes a second call do nothing.
void TCustomComboBox::UnsubclassChildren() {
  for (auto [wnd, proc] : {std::pair{&editHandle_, &editDefProc_}, std::pair{&listHandle_, &listDefProc_}}) {
    if (*wnd && IsWindow(*wnd)) {
      SetWindowLongPtrA(*wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*proc));
      RemovePropA(*wnd, kComboChildProp);
    }
    *wnd = nullptr;
    *proc = nullptr;
  }
}

LRESULT CALLBACK TCustomComboBox::ChildWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* combo = static_cast<TCustomComboBox*>(GetPropA(Wnd, kComboChildProp));
  if (!combo) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  // Both children share this procedure, so the window handle decides which saved procedure the
  // message goes on to.
  WNDPROC proc = Wnd == combo->editHandle_ ? combo->editDefProc_ : combo->listDefProc_;
  TMessage message{Msg, WParam, LParam, 0};
  try {
    // True means the key handling used the message up, and the child window never sees it.
    if (combo->ChildMessage(Wnd, message)) return message.Result;
  } catch (...) {
    // An exception must not pass through the Windows code that called this procedure, so it is
    // reported here and the message counts as handled.
    ApplicationHandleException(combo);
    return 0;
  }
  // WM_NCDESTROY is the last message a window gets. The property goes now, but proc was read
  // earlier, so the message still reaches the child's own procedure.
  if (Msg == WM_NCDESTROY) RemovePropA(Wnd, kComboChildProp);
  return CallWindowProcA(proc, Wnd, Msg, WParam, LParam);
}

bool TCustomComboBox::ChildMessage(HWND, TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return DoKeyDown(Message);
    case WM_CHAR:
      return DoKeyPress(Message);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return DoKeyUp(Message);
  }
  return false;
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (style_ == Value) return;
  style_ = Value;
  RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int Value) {
  maxLength_ = std::max(Value, 0);
  if (HandleAllocated()) SendMessageA(Handle(), CB_LIMITTEXT, WPARAM(maxLength_), 0);
}

// In the plain styles the window picks the height from its font and is asked for it. The
// owner-drawn styles use the stored value, as they do before a window exists.
int TCustomComboBox::ItemHeight() {
  if ((style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) || !HandleAllocated()) return itemHeight_;
  return int(SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0));
}

void TCustomComboBox::SetItemHeight(int Value) {
  if (Value <= 0 || itemHeight_ == Value) return;
  itemHeight_ = Value;
  if (style_ == csOwnerDrawFixed && HandleAllocated()) {
    SendMessageA(Handle(), CB_SETITEMHEIGHT, WPARAM(-1), Value);
    SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, Value);
    Invalidate();
  }
}

bool TCustomComboBox::DroppedDown() {
  return HandleAllocated() && SendMessageA(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool Value) { SendMessageA(Handle(), CB_SHOWDROPDOWN, Value, 0); }

void TCustomComboBox::SelectAll() {
  // An end of 0xFFFF is read as -1, which selects to the end of the text.
  if (HandleAllocated()) SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
}

void TCustomComboBox::Change() {
  if (OnChange && !GoingAway()) OnChange(this);
}

// Windows takes the size of the open combo box from the control's own height, so the list's height
// is added to the closed one. With 3 items 16 high, a dropDownCount_ of 8 and a closed height of
// 25, the result is 25 + 48 + 2 = 75. An empty list counts as one row.
void TCustomComboBox::DropDown() {
  // The height of the list that drops: DropDownCount items at most.
  const int items = std::clamp(Items()->Count(), 1, std::max(dropDownCount_, 1));
  const int itemHeight = int(SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0));
  RECT r;
  GetWindowRect(Handle(), &r);
  SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, (r.bottom - r.top) + itemHeight * items + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  if (OnDropDown) OnDropDown(this);
}

// A const way to Text() for the published property, since Text() itself is not const;
// StoredItemIndex does the same for ItemIndex().
std::string TCustomComboBox::StoredText() const { return const_cast<TCustomComboBox*>(this)->Text(); }

int TCustomComboBox::StoredItemIndex() const { return const_cast<TCustomComboBox*>(this)->ItemIndex(); }

void TCustomComboBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    switch (HIWORD(Message.WParam)) {
      case CBN_SELCHANGE: {
        // The edit shows the pick before the handlers look at Text.
        int index = ItemIndex();
        if (index >= 0 && (style_ == csDropDown || style_ == csSimple)) {
          std::string s = Items()->Strings(index);
          SetWindowTextA(Handle(), s.c_str());
          // The index is set once more after the text, so that ItemIndex() and Text() agree by the
          // time the handlers run.
          SendMessageA(Handle(), CB_SETCURSEL, WPARAM(index), 0);
        }
        // A pick from the list raises Change first and Click second, whereas typing, reported as
        // CBN_EDITCHANGE, raises Change alone.
        Change();
        Click();
        break;
      }
      case CBN_EDITCHANGE: Change(); break;
      case CBN_DROPDOWN: DropDown(); break;
      case CBN_DBLCLK: DblClick(); break;  // in the list of a simple combo box
    }
    return;
  }
  if (Message.Msg == WM_SETTEXT && HandleAllocated() && style_ != csDropDown && style_ != csSimple) {
    // A list without an edit shows the text by selecting its item.
    const char* text = reinterpret_cast<const char*>(Message.LParam);
    // A text that matches no item gives -1 and so clears the selection. The message stops here and
    // does not reach the base class.
    SetItemIndex(Items()->IndexOf(text ? text : ""));
    Message.Result = TRUE;
    return;
  }
  switch (Message.Msg) {
    case CN_DRAWITEM: CNDrawItem(Message); return;
    case CN_MEASUREITEM: CNMeasureItem(Message); return;
  }
  if (HandleCtlColor(this, Message)) return;
  TCustomItemsControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomListBox

TClass TCustomListBox::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCustomListBox>(
      "TCustomListBox", {Published("Columns", &TCustomListBox::Columns, &TCustomListBox::SetColumns),
                         Published("ExtendedSelect", &TCustomListBox::ExtendedSelect,
                                   &TCustomListBox::SetExtendedSelect),
                         Published("IntegralHeight", &TCustomListBox::IntegralHeight,
                                   &TCustomListBox::SetIntegralHeight),
                         Published("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect),
                         Published("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle)});
  return &info;
}

ORVO_CLASS_INFO(TListBox)

TCustomListBox::TCustomListBox(TComponent* AOwner) : TCustomItemsControl(AOwner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(Left(), Top(), 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
  itemHeight_ = 16;
}

TCustomListBox::~TCustomListBox() = default;

TCustomItemsControl::ItemMessages TCustomListBox::Messages() const {
  return {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCURSEL, LB_SETCURSEL,
          UINT(LB_ERR)};
}

void TCustomListBox::CreateParams(TCreateParams& Params) {
  TCustomItemsControl::CreateParams(Params);
  CreateSubClass(Params, "LISTBOX");
  // LBS_NOTIFY makes the list box send the LBN_SELCHANGE that Dispatch turns into Click.
  // LBS_HASSTRINGS lets an owner-drawn list keep its texts too, as the insert messages pass
  // strings in every style.
  Params.Style |= WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS;
  if (!integralHeight_) Params.Style |= LBS_NOINTEGRALHEIGHT;
  // extendedSelect_ counts only together with multiSelect_: it chooses between selecting with
  // Shift and Ctrl and toggling items by single clicks.
  if (multiSelect_) Params.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (columns_ > 0) Params.Style |= LBS_MULTICOLUMN | WS_HSCROLL;
  if (style_ == lbOwnerDrawFixed) Params.Style |= LBS_OWNERDRAWFIXED;
  else if (style_ == lbOwnerDrawVariable) Params.Style |= LBS_OWNERDRAWVARIABLE;
  if (borderStyle_ == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// The order matters: row height and column width come before the items, the selection needs the
// items in place, and the top row comes last because moving the caret can scroll the list.
void TCustomListBox::CreateWnd() {
  TCustomItemsControl::CreateWnd();
  if (style_ == lbOwnerDrawFixed) SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight_, 0));
  if (columns_ > 0) SendMessageA(Handle(), LB_SETCOLUMNWIDTH, WPARAM(std::max(Width() / columns_, 1)), 0);
  FillWindow();
  if (multiSelect_) {
    // The stored flags and the items may differ in number, so the loop stops at the shorter of the
    // two; items without a flag stay unselected.
    for (size_t i = 0; i < storedSelection_.size() && int(i) < Items()->Count(); ++i)
      if (storedSelection_[i]) SendMessageA(Handle(), LB_SETSEL, TRUE, LPARAM(i));
    if (storedIndex_ >= 0) SendMessageA(Handle(), LB_SETCARETINDEX, WPARAM(storedIndex_), 0);
  }
  SendMessageA(Handle(), LB_SETTOPINDEX, WPARAM(storedTop_), 0);
}

void TCustomListBox::DestroyWnd() {
  if (HandleAllocated()) {
    // Everything is read while the window still exists. In multiple selection the flags are sized
    // to the present item count first, then filled from the window one by one.
    storedIndex_ = ItemIndex();
    storedTop_ = TopIndex();
    if (multiSelect_) {
      storedSelection_.assign(size_t(Items()->Count()), false);
      for (int i = 0; i < Items()->Count(); ++i) storedSelection_[size_t(i)] = Selected(i);
    }
  }
  TCustomItemsControl::DestroyWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  if (style_ == Value) return;
  style_ = Value;
  RecreateWnd();
}

// A standard list takes its row height from the font and is asked for it; for the owner-drawn
// styles the stored value counts.
int TCustomListBox::ItemHeight() {
  if (style_ == lbStandard && HandleAllocated()) return int(SendMessageA(Handle(), LB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

void TCustomListBox::SetItemHeight(int Value) {
  if (Value <= 0 || itemHeight_ == Value) return;
  itemHeight_ = Value;
  if (style_ == lbOwnerDrawFixed && HandleAllocated()) {
    SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, MAKELPARAM(Value, 0));
    Invalidate();
  }
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool Value) {
  if (multiSelect_ == Value) return;
  multiSelect_ = Value;
  RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool Value) {
  if (extendedSelect_ == Value) return;
  extendedSelect_ = Value;
  RecreateWnd();
}

void TCustomListBox::SetColumns(int Value) {
  Value = std::max(Value, 0);
  if (columns_ == Value) return;
  // Only the step between no columns and some columns needs a new window, because LBS_MULTICOLUMN
  // is fixed at creation. Going from 3 to 2 just changes the width: a list 120 wide goes from 40
  // to 60 for each column. Value cannot be 0 in that branch, since 0 to 0 has returned above.
  const bool recreate = (columns_ == 0) != (Value == 0);
  columns_ = Value;
  if (recreate) RecreateWnd();
  else if (HandleAllocated()) SendMessageA(Handle(), LB_SETCOLUMNWIDTH, WPARAM(std::max(Width() / Value, 1)), 0);
}

void TCustomListBox::SetIntegralHeight(bool Value) {
  if (integralHeight_ == Value) return;
  integralHeight_ = Value;
  RecreateWnd();
}

// In multiple selection the index is that of the item with the caret, which need not be selected.
int TCustomListBox::ItemIndex() {
  if (!multiSelect_ || !HandleAllocated()) return TCustomItemsControl::ItemIndex();
  // Asked separately because the caret index of an empty list would not tell that there is no
  // item.
  if (Items()->Count() == 0) return -1;
  return int(SendMessageA(Handle(), LB_GETCARETINDEX, 0, 0));
}

void TCustomListBox::SetItemIndex(int Value) {
  if (!multiSelect_) {
    TCustomItemsControl::SetItemIndex(Value);
    return;
  }
  if (Value < -1 || Value >= Items()->Count()) Value = -1;
  storedIndex_ = Value;
  if (!HandleAllocated() || Value < 0) return;
  // In multiple selection this adds the item to those selected and moves the caret to it; the
  // other items stay selected.
  SendMessageA(Handle(), LB_SETSEL, TRUE, LPARAM(Value));
  SendMessageA(Handle(), LB_SETCARETINDEX, WPARAM(Value), 0);
}

bool TCustomListBox::Selected(int Index) {
  if (Index < 0 || Index >= Items()->Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  if (!multiSelect_) return ItemIndex() == Index;
  // LB_GETSEL gives a negative number on error, so only a positive answer counts as selected.
  if (HandleAllocated()) return SendMessageA(Handle(), LB_GETSEL, WPARAM(Index), 0) > 0;
  // Without a window the flags may be fewer than the items, and a missing flag means not selected.
  return size_t(Index) < storedSelection_.size() && storedSelection_[size_t(Index)];
}

void TCustomListBox::SetSelected(int Index, bool Value) {
  if (Index < 0 || Index >= Items()->Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  if (!multiSelect_) {
    // In single selection, setting true moves the selection here, while setting false clears it
    // only if this item holds it.
    if (Value) SetItemIndex(Index);
    else if (ItemIndex() == Index) SetItemIndex(-1);
    return;
  }
  if (HandleAllocated()) {
    SendMessageA(Handle(), LB_SETSEL, Value, LPARAM(Index));
    return;
  }
  // The flags are brought up to the item count before one is written, since SetSelected may be the
  // first to use them.
  if (storedSelection_.size() < size_t(Items()->Count())) storedSelection_.resize(size_t(Items()->Count()), false);
  storedSelection_[size_t(Index)] = Value;
}

int TCustomListBox::SelCount() {
  if (!multiSelect_) return ItemIndex() >= 0 ? 1 : 0;
  int count = 0;
  for (int i = 0; i < Items()->Count(); ++i)
    if (Selected(i)) ++count;
  return count;
}

int TCustomListBox::TopIndex() {
  return HandleAllocated() ? int(SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0)) : storedTop_;
}

void TCustomListBox::SetTopIndex(int Value) {
  storedTop_ = std::max(Value, 0);
  if (HandleAllocated()) SendMessageA(Handle(), LB_SETTOPINDEX, WPARAM(storedTop_), 0);
}

// Tries the rows from the top visible one down and stops at the first that starts below the client
// area. When no row is hit, Existing decides between -1 and the item count, which a caller can use
// as the place after the last item.
int TCustomListBox::ItemAtPos(TPoint Pos, bool Existing) {
  const int count = Items()->Count();
  TRect client = ClientRect();
  if (HandleAllocated() && PtInRect(&client, Pos)) {
    for (int i = TopIndex(); i < count; ++i) {
      TRect r = ItemRect(i);
      if (r.top >= client.bottom) break;
      if (PtInRect(&r, Pos)) return i;
    }
  }
  return Existing ? -1 : count;
}

// Without a window the rectangle stays all zero.
TRect TCustomListBox::ItemRect(int Index) {
  TRect r{0, 0, 0, 0};
  if (HandleAllocated()) SendMessageA(Handle(), LB_GETITEMRECT, WPARAM(Index), LPARAM(&r));
  return r;
}

void TCustomListBox::ItemInserted(int Index, const std::string& S) {
  TCustomItemsControl::ItemInserted(Index, S);
  // Keeps the stored flags in step with the items: true, false becomes false, true, false after an
  // insertion at 0. An index beyond the flags needs no entry, because a missing one reads as
  // false.
  if (!HandleAllocated() && size_t(Index) <= storedSelection_.size())
    storedSelection_.insert(storedSelection_.begin() + Index, false);
}

void TCustomListBox::ItemDeleted(int Index) {
  TCustomItemsControl::ItemDeleted(Index);
  // The flag goes with its item, so the flags behind it move down just as the items do.
  if (!HandleAllocated() && size_t(Index) < storedSelection_.size())
    storedSelection_.erase(storedSelection_.begin() + Index);
}

void TCustomListBox::ItemsCleared() {
  TCustomItemsControl::ItemsCleared();
  storedSelection_.clear();
  storedTop_ = 0;
}

void TCustomListBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      // (Double clicks reach DblClick as mouse messages of the window.)
      if (HIWORD(Message.WParam) == LBN_SELCHANGE) Click();
      return;
    case CN_DRAWITEM: CNDrawItem(Message); return;
    case CN_MEASUREITEM: CNMeasureItem(Message); return;
    case WM_SIZE:
      // The base class handles the new size first, and the column width is then worked out again
      // from Width().
      TCustomItemsControl::Dispatch(Message);
      if (columns_ > 0 && HandleAllocated())
        SendMessageA(Handle(), LB_SETCOLUMNWIDTH, WPARAM(std::max(Width() / columns_, 1)), 0);
      return;
  }
  if (HandleCtlColor(this, Message)) return;
  TCustomItemsControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TButtonControl, TButton

ORVO_CLASS_INFO(TButtonControl)

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {}

void TButtonControl::Dispatch(TMessage& Message) {
  // Answers the colour messages for the whole button family, so the descendants only pass on what
  // they do not use.
  if (HandleCtlColor(this, Message)) return;
  TWinControl::Dispatch(Message);
}

TClass TButton::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TButton>(
      "TButton", {Published("Cancel", &TButton::Cancel, &TButton::SetCancel),
                  Published("Default", &TButton::Default, &TButton::SetDefault),
                  Published("ModalResult", &TButton::ModalResult, &TButton::SetModalResult)});
  return &info;
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(Left(), Top(), 75, 25);
  SetTabStop(true);
  SetColor(clBtnFace);
}

void TButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  // active_ says whether the button acts as the default one at the moment, which default_ alone
  // does not tell: the focus can lend that role to another button.
  Params.Style |= WS_TABSTOP | (active_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

void TButton::SetButtonStyle(bool ADefault) {
  if (HandleAllocated())
    SendMessageA(Handle(), BM_SETSTYLE, ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetDefault(bool Value) {
  if (default_ == Value) return;
  default_ = Value;
  // Unless another button has the focus, the default one shows as such.
  TForm* form = GetParentForm(this);
  TWinControl* focused = form ? form->ActiveControl() : nullptr;
  // If another TButton has the focus, only default_ changes here, and active_ is settled by the
  // next CM_FOCUSCHANGED. A button that has the focus itself stays active even when Value is
  // false.
  if (!focused || !focused->Is<TButton>() || focused == this) {
    active_ = Value || focused == this;
    SetButtonStyle(active_);
  }
}

void TButton::Click() {
  if (TForm* form = GetParentForm(this))
    if (modalResult_ != mrNone) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == BN_CLICKED) Click();
      return;
    case CM_DIALOGKEY: {
      const WPARAM key = Message.WParam;
      // Intersecting the shift state with Alt and Ctrl leaves an empty set when neither is down;
      // Shift does not count.
      const bool plain = (KeyDataToShiftState(Message.LParam) * TShiftState{ssAlt, ssCtrl}).Empty();
      // Enter goes by active_, not default_, so a focused button gets it ahead of the form's
      // default one. Escape goes by cancel_ wherever the focus is.
      if (plain && ((key == VK_RETURN && active_) || (key == VK_ESCAPE && cancel_)) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_DIALOGCHAR:
      if (IsAccel(unsigned(Message.WParam), Caption()) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_FOCUSCHANGED: {
      // The focused button is the default one while it has the focus.
      auto* sender = reinterpret_cast<TWinControl*>(Message.LParam);
      // Say OK is the default button. When Cancel gets the focus, Cancel turns active and OK does
      // not; when an edit gets it next, the sender is no TButton, each button falls back to
      // default_, and OK is active again.
      const bool active = (sender && sender->Is<TButton>()) ? sender == this : default_;
      if (active != active_) {
        active_ = active;
        SetButtonStyle(active);
      }
      // The message still goes on to the base class, whether or not the look has changed.
      break;
    }
  }
  TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCheckBox

TClass TCheckBox::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCheckBox>(
      "TCheckBox", {Published("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed),
                    Published("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked),
                    Published("State", &TCheckBox::State, &TCheckBox::SetState)});
  return &info;
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(Left(), Top(), 97, 17);
  SetTabStop(true);
  SetParentColor(true);
}

void TCheckBox::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  // BS_3STATE is the style that does not change its own mark on a click. The window only reports
  // the click, and Toggle chooses the next state.
  Params.Style |= WS_TABSTOP | BS_3STATE;
  if (alignment_ == taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // The state goes to Windows as a plain number, so the values of TCheckBoxState have to match
  // BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE.
  SendMessageA(Handle(), BM_SETCHECK, WPARAM(state_), 0);
}

void TCheckBox::SetState(TCheckBoxState Value) {
  if (state_ == Value) return;
  state_ = Value;
  if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, WPARAM(Value), 0);
  // A state set from code raises Click just as the user's click does, except during loading or
  // while clicks are disabled. state_ is already new, so a handler reads the right value.
  if (!ClicksDisabled() && !ComponentState().Contains(csLoading)) Click();
}

void TCheckBox::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  RecreateWnd();
}

// With allowGrayed_ the cycle is unchecked, grayed, checked, unchecked. Without it the grayed step
// is left out, but a box that code has set to grayed still goes on to checked.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == BN_CLICKED) Toggle();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(unsigned(Message.WParam), Caption()) && CanFocus()) {
        SetFocus();
        // SetFocus may not succeed, and the state changes only if this box really holds the focus.
        // The key counts as used either way.
        if (Focused()) Toggle();
        Message.Result = 1;
        return;
      }
      break;
  }
  TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TRadioButton

TClass TRadioButton::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TRadioButton>(
      "TRadioButton", {Published("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked)});
  return &info;
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(Left(), Top(), 113, 17);
  SetParentColor(true);
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  // BS_RADIOBUTTON leaves the mark to the program, so SetChecked sets this one and clears the
  // others.
  Params.Style |= BS_RADIOBUTTON;
  if (alignment_ == taLeftJustify) Params.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageA(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The group is made up of the radio buttons with the same parent. If A is checked and B is
// clicked, B stores true and calls A with false; A updates its mark and returns at the test of
// Value, so it neither walks the group nor raises Click. B raises Click last, when the whole group
// is settled.
void TRadioButton::SetChecked(bool Value) {
  if (checked_ == Value) return;
  checked_ = Value;
  // Only the checked button of a group is a tab stop.
  SetTabStop(Value);
  if (HandleAllocated()) SendMessageA(Handle(), BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (!Value) return;
  if (TWinControl* parent = Parent())
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i)); other && other != this)
        other->SetChecked(false);
  if (!ClicksDisabled() && !ComponentState().Contains(csLoading)) Click();
}

void TRadioButton::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  // The side of the text is a style bit given in CreateParams, so the window is made anew;
  // CreateWnd then sets the mark again.
  RecreateWnd();
}

void TRadioButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      // Clicking a button that is already checked does nothing, because SetChecked returns when
      // the value is the same.
      if (HIWORD(Message.WParam) == BN_CLICKED) SetChecked(true);
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(unsigned(Message.WParam), Caption()) && CanFocus()) {
        SetFocus();
        // As with the check box, the accelerator takes effect only if the focus has really arrived
        // here.
        if (Focused()) SetChecked(true);
        Message.Result = 1;
        return;
      }
      break;
  }
  TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomGroupBox

ORVO_CLASS_INFO(TCustomGroupBox)
ORVO_CLASS_INFO(TGroupBox)

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable});
  SetBounds(Left(), Top(), 185, 105);
  SetParentColor(true);
}

// Keeps aligned children clear of the caption and the frame. With a base rectangle of 0, 0, 185,
// 105 and a font 13 high, the top moves to 13 and the inset of 2 gives 2, 15, 183, 103.
void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  Rect.top += FontMetrics(Font()).tmHeight;
  InflateRect(&Rect, -2, -2);
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  const int textHeight = FontMetrics(Font()).tmHeight;
  TRect frame = ClientRect();
  // The upper frame line runs through the middle of the caption: for a text height of 13 it lies
  // at 13 / 2 - 1 = 5.
  frame.top += textHeight / 2 - 1;
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(ClientRect());
  DrawEdge(canvas->Handle(), &frame, EDGE_ETCHED, BF_RECT);
  std::string text = Caption();
  if (text.empty()) return;
  // The text is drawn past the canvas, so its font has to be selected into the device context
  // first.
  canvas->RequiredState({csHandleValid, csFontValid, csBrushValid});
  HDC dc = canvas->Handle();
  TRect textRect{8, 0, 0, textHeight};
  // This first pass only finds the width of the caption, since textRect starts with its right edge
  // at 0.
  DrawTextA(dc, text.c_str(), int(text.size()), &textRect, DT_CALCRECT | DT_SINGLELINE);
  // The caption is drawn over the finished frame; its opaque background in the box's own colour
  // makes the gap in the line.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, ColorToRGB(Color()));
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  DrawTextA(dc, text.c_str(), int(text.size()), &textRect, DT_SINGLELINE);
}

void TCustomGroupBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      if (IsAccel(unsigned(Message.WParam), Caption()) && CanFocus()) {
        // The box passes the focus on to its contents through SelectFirst instead of keeping it.
        SelectFirst();
        Message.Result = 1;
        return;
      }
      break;
    case CM_TEXTCHANGED:
      Invalidate();
      break;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(Message);
      // The caption's height is part of AdjustClientRect, so a new font moves the space for the
      // children and they have to be aligned again, after the base class has taken the change in.
      Realign();
      Invalidate();
      return;
  }
  TCustomControl::Dispatch(Message);
}
