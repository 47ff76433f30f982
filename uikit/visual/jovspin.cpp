/*
 * Runs an integer edit box whose number lives only in its text: Value() parses the text on each
 * call, and SetValue clamps, appends the suffix and writes it back. The button turns a press into
 * a half, 1 or 2, fires that half's event at once and then repeats it from a pooled timer while
 * the mouse stays captured. Button events, arrow keys and the wheel end in UpClick or DownClick.
 * state_ selects the painted image and decides whether a tick fires, while pressedHalf_ remembers
 * the half when the pointer strays. Layout places the button panel and the text rectangle.
 */
#include "jovspin.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ctlutils.h"
#include "forms.h"
#include "jovdraw.h"
#include "sysutils.h"
#include "typinfo.h"

// ---------------------------------------------------------------------------
// TJovSpinButton

ORVO_CLASS_INFO(TJovSpinButton)

TJovSpinButton::TJovSpinButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 20, 20);
  // The timer is reserved here for the button's whole life but stays inactive until a press.
  // cache_ is created only after the check, so a throw here leaves no bitmap behind.
  timerIdent_ = JovApplication->AllocTimer(WORD(interval_ + 200), TNotifyEvent(this, &TJovSpinButton::RepeatTick));
  if (timerIdent_ == 0) throw EOutOfResources("Not enough timers available");
  Timer()->SetActive(false);
  cache_ = new TBitmap;
}

TJovSpinButton::~TJovSpinButton() {
  *life_ = false;
  // The timer's callback points to this object, so it must be released before the object goes.
  // Peek may find no application object, and then nothing is released.
  if (TJovApplication* app = TJovApplicationRef::Peek()) app->ReleaseTimer(timerIdent_);
  delete cache_;
}

void TJovSpinButton::SetInterval(WORD Value) {
  const TJovTimerItem* timer = Timer();
  const int step = timer ? timer->Pool()->MinInterval() : kJovMinTimerInterval;
  // Rounds to the nearest step but never below one. With a step of 20, 75 gives (75 + 10) / 20 *
  // 20 = 80, and 0 gives 20.
  const int rounded = std::max(step, (int(Value) + step / 2) / step * step);
  // The cap leaves room for the 200 ms that MouseDown adds: 65200 still fits a WORD.
  interval_ = WORD(std::min(rounded, 65000));
}

TJovTimerItem* TJovSpinButton::Timer() const {
  TJovApplication* app = TJovApplicationRef::Peek();
  return app ? app->FindTimer(timerIdent_) : nullptr;
}

int TJovSpinButton::HalfAt(int X, int Y) {
  // A height of 0 is replaced by 1, as h is a divisor below.
  const double w = Width(), h = Height() > 0 ? Height() : 1;
  // On a 20 x 20 button the dividing line runs from bottom left to top right: (5, 5) gives 5 > 15,
  // so 1, and (15, 15) gives 15 > 5, so 2. A point exactly on the line, such as (10, 10), counts
  // as up.
  return Y > h - (w / h) * X ? 2 : 1;
}

void TJovSpinButton::SetState(int Value) {
  if (state_ == Value) return;
  state_ = Value;
  Invalidate();
}

void TJovSpinButton::FireHalf(int Half) {
  if (Half == 2) {
    if (OnBottomClick) OnBottomClick(this);
  } else if (OnTopClick) {
    OnTopClick(this);
  }
}

void TJovSpinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The click handlers may free the button (with its edit).
  const std::shared_ptr<bool> life = life_;
  if (Button == mbLeft && Enabled()) {
    // Only an idle button starts a press.
    if (state_ == 0) {
      pressedHalf_ = 0;
      state_ = HalfAt(X, Y);
      FireHalf(state_);
      // Once the handler has freed the button, no member may be touched, and the inherited handler
      // is skipped too.
      if (!*life) return;
      if (state_ != pressedHalf_) {
        Invalidate();
        pressedHalf_ = state_;
      }
      if (TJovTimerItem* timer = Timer()) {
        // Sets the longer first delay again for every press, because RepeatTick has shortened it
        // during the last one. With an interval of 100 the first repeat comes after 300 ms, the
        // next ones 100 ms apart.
        timer->SetInterval(WORD(interval_ + 200));
        timer->SetActive(true);
        // The pool stops its Windows timer while none of its entries runs.
        if (!timer->Pool()->Running()) timer->Pool()->UpdateTimer(true);
      }
    }
    tracking_ = true;
  }
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TJovSpinButton::MouseMove(TShiftState Shift, int X, int Y) {
  // Dragging off the pressed half shows the button released and suspends the repeat, since
  // RepeatTick fires only in state 1 or 2. The timer itself keeps running, so coming back to the
  // same half resumes it; moving onto the other half does not press that one.
  if (tracking_) {
    const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
    if (inside && HalfAt(X, Y) == pressedHalf_) SetState(pressedHalf_);
    else SetState(0);
  }
  TGraphicControl::MouseMove(Shift, X, Y);
}

void TJovSpinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && tracking_) {
    tracking_ = false;
    const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
    if (inside) {
      state_ = 0;
      pressedHalf_ = 0;
      Invalidate();
    }
    // Released outside too: nothing is pressed any more, so the repeat has
    // nothing left to do.
    if (TJovTimerItem* timer = Timer()) timer->SetActive(false);
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TJovSpinButton::RepeatTick(TObject*) {
  TJovTimerItem* timer = Timer();
  if (!timer) return;
  timer->SetInterval(interval_);
  if ((state_ == 1 || state_ == 2) && MouseCapture()) {
    const std::shared_ptr<bool> life = life_;
    try {
      FireHalf(state_);
    } catch (...) {
      // A handler that throws would otherwise be called again on the next tick. The timer is
      // reached through a member, so the life flag is checked first.
      if (*life)
        if (TJovTimerItem* still = Timer()) still->SetActive(false);
      throw;
    }
  }
}

void TJovSpinButton::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_ENABLEDCHANGED) {
    // State 3 selects the fourth image. Enabling always returns to 0, so an interrupted press does
    // not resume.
    state_ = Enabled() ? 0 : 3;
    if (!Enabled()) {
      pressedHalf_ = 0;
      if (TJovTimerItem* timer = Timer()) timer->SetActive(false);
    }
    Invalidate();
    return;
  }
  TGraphicControl::Dispatch(Message);
}

void TJovSpinButton::Paint() {
  // Ends a press that was under way when the button was disabled; with tracking_ still set, the
  // next mouse move would change state 3 to 0.
  if (!Enabled() && !ComponentState().Contains(csDesigning)) tracking_ = false;
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  // The images are redrawn only after a size change, so a change of state costs one copy. At a
  // width of 20, state 2 copies from x = 40.
  if (cache_->Height() != h || cache_->Width() / 4 != w) DrawImages();
  BitBlt(Canvas()->Handle(), 0, 0, w, h, cache_->Canvas()->Handle(), state_ * w, 0, SRCCOPY);
}

void TJovSpinButton::DrawImages() {
  const int w = Width(), h = Height();
  cache_->SetSize(4 * w, h);
  TBitmap image;
  image.SetSize(w, h);
  for (int kind = 0; kind < 4; ++kind) {
    DrawImage(image.Canvas(), kind);
    BitBlt(cache_->Canvas()->Handle(), kind * w, 0, w, h, image.Canvas()->Handle(), 0, 0, SRCCOPY);
  }
}

// Kind has the same numbering as state_. A pressed half swaps its highlight and shadow colours and
// moves its arrow by one pixel right and down, which makes it look sunken.
void TJovSpinButton::DrawImage(TCanvas* Canvas, int Kind) {
  const int w = Width(), h = Height();
  auto line = [Canvas](TColor Color, std::initializer_list<TPoint> Points) {
    Canvas->Pen()->SetColor(Color);
    auto p = Points.begin();
    Canvas->MoveTo(p->x, p->y);
    for (++p; p != Points.end(); ++p) Canvas->LineTo(p->x, p->y);
  };
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(clWindowFrame);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(clBtnFace);
  Canvas->Rectangle(0, 0, w, h);
  line(clWindowFrame, {Point(-1, h), Point(w, -1)});

  // Up half.
  line(Kind == 1 ? clBtnShadow : clBtnHighlight, {Point(1, h - 4), Point(1, 1), Point(w - 3, 1)});
  if (Kind != 1) line(clBtnShadow, {Point(1, h - 3), Point(w - 2, 0)});
  // Down half.
  line(Kind == 2 ? clBtnHighlight : clBtnShadow, {Point(2, h - 2), Point(w - 2, h - 2), Point(w - 2, 1)});
  line(Kind == 2 ? clBtnShadow : clBtnHighlight, {Point(2, h - 2), Point(w - 1, 1)});
  if (Kind == 2) line(clBtnShadow, {Point(3, h - 2), Point(w - 1, 2)});

  const bool enabled = Kind != 3;
  // At 20 x 20 the up arrow is drawn at (4, 4), or (5, 5) when pressed, and the down arrow at (12,
  // 12), or (13, 13).
  int x = int(std::trunc(w / 4.0 - 2)) + 1, y = int(std::trunc(h / 4.0 - 2)) + 1;
  if (Kind == 1) ++x, ++y;
  DrawArrow(Canvas, x, y, 3, clBlack, false, enabled);
  x = int(std::trunc(3.0 * w / 4 - 2)) - 1;
  y = int(std::trunc(3.0 * h / 4 - 2)) - 1;
  if (Kind == 2) ++x, ++y;
  DrawArrow(Canvas, x, y, 3, clBlack, true, enabled);
}

// ---------------------------------------------------------------------------
// TJovCustomSpinEdit

ORVO_CLASS_INFO(TJovCustomSpinEdit)

TClass TJovSpinEdit::StaticClassType() {
  using E = TJovSpinEdit;
  // Built once, on the first call. Values set through this table take the same setters as code
  // does, so Value is clamped and Suffix rewrites the text.
  static const TClassInfo info = TClassInfo::Of<TJovSpinEdit>(
      "TJovSpinEdit", {Published("About", &E::About, &E::SetAbout),
                       Published("Ctl3D", &E::Ctl3D, &E::SetCtl3D),
                       Published("EditorEnabled", &E::EditorEnabled, &E::SetEditorEnabled),
                       Published("Interval", &E::Interval, &E::SetInterval),
                       Published("LineSize", &E::LineSize, &E::SetLineSize),
                       Published("MaxValue", &E::MaxValue, &E::SetMaxValue),
                       Published("MinValue", &E::MinValue, &E::SetMinValue),
                       Published("PageSize", &E::PageSize, &E::SetPageSize),
                       Published("ParentCtl3D", &E::ParentCtl3D, &E::SetParentCtl3D),
                       Published("Suffix", &E::Suffix, &E::SetSuffix),
                       Published("Value", &E::Value, &E::SetValue),
                       PublishedField("OnMouseWheel", &E::OnMouseWheel)});
  return &info;
}

TJovCustomSpinEdit::TJovCustomSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
  // The button is a graphic control without a window, so it needs this child window as its parent.
  // WS_CLIPCHILDREN in CreateParams keeps the edit from painting over it.
  panel_ = new TWinControl(this);
  panel_->SetBounds(0, 0, Height(), Height());
  panel_->SetVisible(true);
  panel_->SetParent(this);
  button_ = new TJovSpinButton(this);
  button_->SetBounds(0, 0, panel_->Height(), panel_->Height());
  button_->SetParent(panel_);
  button_->OnTopClick = TNotifyEvent(this, &TJovCustomSpinEdit::UpClick);
  button_->OnBottomClick = TNotifyEvent(this, &TJovCustomSpinEdit::DownClick);
  SetText("0");
}

TJovCustomSpinEdit::~TJovCustomSpinEdit() {
  // The button's events point here.
  button_->OnTopClick = nullptr;
  button_->OnBottomClick = nullptr;
}

int TJovCustomSpinEdit::CheckValue(int Value) const {
  if (minValue_ == maxValue_) return Value;
  if (Value > maxValue_) return maxValue_;
  if (Value < minValue_) return minValue_;
  return Value;
}

// With the suffix " m2", "12 m2" loses its ending and gives 12. If the ending has been damaged, as
// in "12 m", the filter still finds 12. Without a suffix the whole text must convert, so "12a"
// gives minValue_.
int TJovCustomSpinEdit::Value() const {
  std::string text = Text();
  std::string number;
  if (!suffix_.empty()) {
    // The suffix's own digits (" m2") are no part of the number.
    if (text.size() >= suffix_.size() && text.compare(text.size() - suffix_.size(), suffix_.size(), suffix_) == 0)
      text.erase(text.size() - suffix_.size());
    for (char c : text)
      if (c == '+' || c == '-' || (c >= '0' && c <= '9')) number += c;
  } else {
    number = text;
  }
  if (number.empty()) return minValue_;
  try {
    return StrToInt(number);
  } catch (const EConvertError&) {
    return minValue_;
  }
}

void TJovCustomSpinEdit::SetValue(int Value) { SetTextIfChanged(IntToStr(CheckValue(Value)) + suffix_); }

void TJovCustomSpinEdit::SetTextIfChanged(const std::string& Text) {
  if (this->Text() != Text) SetText(Text);
}

void TJovCustomSpinEdit::SetMaxValue(int Value) {
  // Together with the matching test in SetMinValue this keeps minValue_ below maxValue_. The order
  // of calls therefore matters: going from 0..100 to 200..300, the maximum must be set first,
  // because a minimum of 200 is ignored while the maximum is 100.
  if (Value == maxValue_ || Value <= minValue_) return;
  maxValue_ = Value;
  if (this->Value() > maxValue_) SetValue(maxValue_);
}

void TJovCustomSpinEdit::SetMinValue(int Value) {
  if (Value == minValue_ || Value >= maxValue_) return;
  minValue_ = Value;
  // A text without a number already reads as the new minimum, so it is left as it is.
  if (this->Value() < minValue_) SetValue(minValue_);
}

void TJovCustomSpinEdit::SetSuffix(const std::string& Value) {
  if (Value == suffix_) return;
  // Read with the old suffix still in the text.
  const int value = this->Value();
  suffix_ = Value;
  SetValue(value);
}

void TJovCustomSpinEdit::SetCtl3D(bool Value) {
  if (ctl3D_ == Value) return;
  ctl3D_ = Value;
  if (HandleAllocated()) Layout();
}

void TJovCustomSpinEdit::UpClick(TObject*) {
  // The step starts from whatever the text says now, even if it was typed and is out of range:
  // with 0..100, going up from "250" gives 100.
  if (ReadOnly()) MessageBeep(0);
  else SetValue(Value() + lineSize_);
}

void TJovCustomSpinEdit::DownClick(TObject*) {
  if (ReadOnly()) MessageBeep(0);
  else SetValue(Value() - lineSize_);
}

bool TJovCustomSpinEdit::IsValidChar(char Key) {
  // As a signed char, an accented letter would be negative and pass the test for control
  // characters below 32.
  const auto c = static_cast<unsigned char>(Key);
  bool valid = c == '+' || c == '-' || (c >= '0' && c <= '9') || c < 32;
  // Enter, Esc and other control characters still pass, but Backspace would edit the text.
  if (!editorEnabled_ && (c == VK_BACK || c >= 32)) valid = false;
  return valid;
}

void TJovCustomSpinEdit::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // Multi-line, so that the text rectangle can leave room for the button.
  Params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
}

void TJovCustomSpinEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  Layout();
}

bool TJovCustomSpinEdit::Layout() {
  const int cyBorder = GetSystemMetrics(SM_CYBORDER);
  const int font = FontMetrics(Font()).tmHeight;
  const int system = FontMetrics(nullptr).tmHeight;
  // With both font heights at 16 and a border of 1, the minimum is 16 + 4 + 4 = 24.
  int minHeight = font + std::min(font, system) / 4;
  if (BorderStyle() == bsSingle) minHeight += 4 * cyBorder;
  if (Height() < minHeight) {
    SetHeight(minHeight);
    return false;
  }
  if (ctl3D_ && BorderStyle() == bsSingle) {
    const int side = Height() - 4 * cyBorder;
    // For a control 100 wide and 24 high with a border of 1, the panel is 20 square at x = 76 and
    // ends at 96, the inner edge of the border. The text rectangle then gets 96 - 20 - 2 = 74
    // pixels.
    panel_->SetBounds(Width() - Height(), 0, side, side);
  } else {
    panel_->SetBounds(Width() - Height(), 0, Height(), Height());
  }
  button_->SetBounds(0, 0, panel_->Height(), panel_->Height());
  if (!HandleAllocated()) return true;
  const TRect client = ClientRect();
  RECT text{0, 0, RectWidth(client) - button_->Width() - 2, RectHeight(client) + 1};
  // Only a multi-line edit obeys this message, and it needs the window, which is why CreateWnd
  // calls Layout again.
  SendMessageA(Handle(), EM_SETRECTNP, 0, LPARAM(&text));
  SendMessageA(Handle(), EM_GETRECT, 0, LPARAM(&text));
  return true;
}

void TJovCustomSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
  switch (Key) {
    case VK_PRIOR:
      if (!ReadOnly()) SetValue(Value() + pageSize_);
      break;
    case VK_NEXT:
      if (!ReadOnly()) SetValue(Value() - pageSize_);
      break;
    case VK_UP:
      UpClick(this);
      break;
    case VK_DOWN:
      DownClick(this);
      break;
    default:
      break;
  }
  // Comes after the change, so inherited key handling finds the new text.
  TCustomEdit::KeyDown(Key, Shift);
}

void TJovCustomSpinEdit::KeyPress(char& Key) {
  if (!IsValidChar(Key)) {
    Key = 0;
    MessageBeep(0);
  }
  if (Key == 0) return;
  TCustomEdit::KeyPress(Key);
  // Tested after the inherited call, which gets Key by reference and may have cleared it.
  if (Key == '\r' || Key == 27) {
    // The form's default or cancel button.
    if (TForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, WPARAM(static_cast<unsigned char>(Key)), 0);
    // A multi-line edit would insert a line break for Enter.
    if (Key == '\r') Key = 0;
  }
}

void TJovCustomSpinEdit::DoEnter() {
  // Entered by keyboard, not by a click into the text.
  if (AutoSelect() && !ControlState().Contains(csLButtonDown)) SelectAll();
  TCustomEdit::DoEnter();
}

void TJovCustomSpinEdit::DoExit() {
  TCustomEdit::DoExit();
  // Left behind, the text shows the value that counts, in its clean form.
  SetValue(Value());
}

void TJovCustomSpinEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CUT:
    case WM_PASTE:
      if (!editorEnabled_ || ReadOnly()) return;
      break;
    case WM_SIZE:
      // The edit resets its text rectangle when it is resized, so Layout has to follow.
      TCustomEdit::Dispatch(Message);
      if (HandleAllocated()) Layout();
      return;
    case CM_ENABLEDCHANGED:
      TCustomEdit::Dispatch(Message);
      button_->SetEnabled(Enabled());
      return;
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, and the rotation is a signed high word, negative
      // when turned towards the user. Each message moves the value by one LineSize, however far
      // the wheel turned: a rotation of 240 still makes one step, while the event receives 2.
      const TPoint p = ScreenToClient(MessagePoint(Message.LParam));
      const int rotation = short(HIWORD(Message.WParam));
      if (rotation > 0) UpClick(this);
      else DownClick(this);
      if (OnMouseWheel) OnMouseWheel(this, p.x, p.y, rotation / WHEEL_DELTA);
      return;
    }
    default:
      break;
  }
  TCustomEdit::Dispatch(Message);
}
