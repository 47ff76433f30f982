/*
 * Draws and runs a two-half spin button and the numeric edit that hosts it. A press picks a half,
 * fires its click event at once and starts a timer that fires it again; the edit routes those
 * events through its virtual UpClick and DownClick to Spin, which reads the text, adds the step
 * and writes the clamped result back. The edit keeps no number of its own: Value parses the text
 * on each call and SetValue formats into it. A click handler may free the button, so the code that
 * runs one holds a copy of life_ and tests it before touching a member again.
 */
#include "rxspin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned InitRepeatPause = 400;  // ms before the first repeat
constexpr unsigned RepeatPause = 100;      // ms between repeats

// A null module handle means the running executable, so the bitmap is looked up there even if this
// code is linked into a DLL.
void LoadGlyph(TBitmap* Glyph, const char* Name) {
  Glyph->LoadFromResourceName(GetModuleHandleA(nullptr), Name);
}

// Windows 95 and NT 4 drew edits with sunken 3D borders.
bool NewStyleControls() { return LOBYTE(LOWORD(GetVersion())) >= 4; }

// Measured on the screen's device context, so no window is needed. The previous font is selected
// back before the context is released, since Font must not stay selected in it.
TEXTMETRICA FontMetricsOf(HFONT Font) {
  TEXTMETRICA tm{};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font);
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers as text.

char LocaleDecimalSeparator() {
  char buffer[8] = {};
  // The returned length counts the terminating null, so more than 1 means at least one character
  // arrived; 0 is failure. Only the first character of a longer separator is used.
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer) > 1 && buffer[0]) return buffer[0];
  return '.';
}

// Rounds the decimal digits rather than the binary value. 1.005 is stored slightly below itself
// and "%.2f" would print 1.00; here its 15 digits are 100500000000000, the digit after the second
// decimal is 5, and the result is 1.01.
std::string FormatFixed15(double Value, int Decimals, char Separator) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  Decimals = std::clamp(Decimals, 0, 18);
  if (std::fabs(Value) >= 1e15) {
    std::string text = FloatToStr(Value);
    std::replace(text.begin(), text.end(), '.', Separator);
    return text;
  }
  // The 15 significant digits and the place of the decimal point.
  char buffer[40];
  // One digit before the point and 14 after make the 15. The sign is left off here and put back at
  // the end, once it is known whether the rounded number is zero.
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(Value));
  std::string digits;
  // Keeping digits alone drops the decimal point, whatever character the C runtime's locale uses
  // for it.
  for (const char* p = buffer; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  // The count of digits before the decimal point: 1234.5 prints with exponent +03, giving 4, and
  // 0.006 with -03, giving -2.
  int point = std::atoi(std::strchr(buffer, 'e') + 1) + 1;
  if (Value == 0) point = 1;

  const int keep = point + Decimals;  // digits up to the last decimal
  // The number is too small to reach even the rounding digit: 0.0004 with 2 decimals has point -3
  // and keep -1. No digits stay, and point is set so that two zeros are written. With keep 0 the
  // first digit still decides: 0.006 becomes 0.01.
  if (keep < 0) {
    digits.clear();
    point = -Decimals;
  } else if (keep < int(digits.size())) {
    // Half away from zero, on the decimal digits.
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
      // Every kept digit was 9, or none was kept, so the carry adds a digit in front and the point
      // moves right: 9.996 with 2 decimals goes from 999 to 1000 with point 2, giving 10.00.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++point;
      } else {
        ++digits[size_t(i)];
      }
    }
  } else {
    digits.append(size_t(keep) - digits.size(), '0');
  }

  std::string whole = point > 0 ? digits.substr(0, size_t(point)) : "0";
  std::string fraction = point >= 0 ? digits.substr(size_t(std::min<int>(point, int(digits.size()))))
                                    : std::string(size_t(-point), '0') + digits;
  fraction.resize(size_t(Decimals), '0');
  // A negative number that rounds to nothing loses its sign: -0.001 with 2 decimals is "0.00", not
  // "-0.00".
  const bool zero = (whole + fraction).find_first_not_of('0') == std::string::npos;
  std::string text = (Value < 0 && !zero ? "-" : "") + whole;
  if (Decimals > 0) text += Separator + fraction;
  return text;
}

// ---------------------------------------------------------------------------
// TRxSpinButton

TClass TRxSpinButton::StaticClassType() {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid.
  static const TClassInfo info = TClassInfo::Of<TRxSpinButton>(
      "TRxSpinButton", {Published("UpGlyph", &TRxSpinButton::UpGlyph, &TRxSpinButton::SetUpGlyph),
                        Published("DownGlyph", &TRxSpinButton::DownGlyph, &TRxSpinButton::SetDownGlyph),
                        PublishedField("OnTopClick", &TRxSpinButton::OnTopClick),
                        PublishedField("OnBottomClick", &TRxSpinButton::OnBottomClick)});
  return &info;
}

TRxSpinButton::TRxSpinButton(TComponent* AOwner)
    : TGraphicControl(AOwner), upGlyph_(new TBitmap), downGlyph_(new TBitmap) {
  // Opaque because Paint covers the whole area with one image. Without csDoubleClicks the second
  // of two quick clicks arrives as an ordinary press and steps once more.
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque} - TControlStyle{csDoubleClicks});
  LoadGlyph(upGlyph_, "RXSPINUP");
  LoadGlyph(downGlyph_, "RXSPINDOWN");
  // Connected after the first load, so from here on editing a glyph in place also redraws the
  // button.
  upGlyph_->OnChange = TNotifyEvent(this, &TRxSpinButton::GlyphChanged);
  downGlyph_->OnChange = TNotifyEvent(this, &TRxSpinButton::GlyphChanged);
  for (TBitmap*& image : images_) image = new TBitmap;
  SetBounds(0, 0, 20, 20);
}

// life_ is cleared first. A click method still on the stack holds its own copy of the pointer, so
// it can read the flag after the button is gone.
TRxSpinButton::~TRxSpinButton() {
  *life_ = false;
  for (TBitmap* image : images_) delete image;
  delete upGlyph_;
  delete downGlyph_;
}

void TRxSpinButton::SetUpGlyph(TBitmap* Value) {
  if (Value) upGlyph_->Assign(Value);
  else LoadGlyph(upGlyph_, "RXSPINUP");
  GlyphChanged(this);
}

void TRxSpinButton::SetDownGlyph(TBitmap* Value) {
  if (Value) downGlyph_->Assign(Value);
  else LoadGlyph(downGlyph_, "RXSPINDOWN");
  GlyphChanged(this);
}

void TRxSpinButton::GlyphChanged(TObject*) {
  imagesInvalid_ = true;
  Invalidate();
}

// Compares Y with the diagonal's height at X. At 20 x 20, (5, 5) is tested against 15 and is up,
// (15, 10) against 5 and is down; a point on the line, such as (10, 10), counts as up. The
// division is in double, since h / w in integers would be 0 for a wide button.
TSpinButtonState TRxSpinButton::HalfAt(int X, int Y) const {
  const int w = Width(), h = Height();
  if (w <= 0) return sbTopDown;
  return Y > h - double(h) / w * X ? sbBottomDown : sbTopDown;
}

// Repaints at once instead of waiting for a later paint message, and only on a change, as
// MouseMove calls this for every movement while tracking.
void TRxSpinButton::SetDown(TSpinButtonState Value) {
  if (down_ == Value) return;
  down_ = Value;
  Repaint();
}

void TRxSpinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The handlers may free the button (with its edit).
  const std::shared_ptr<bool> life = life_;
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!*life || Button != mbLeft || !Enabled()) return;
  if (down_ == sbNotDown) {
    // lastDown_ starts as "nothing" so that the comparison after the click tells whether the half
    // is still pressed: the click methods reset down_ if the left button came up while the handler
    // ran, and then there is no pressed half to remember or paint.
    lastDown_ = sbNotDown;
    down_ = HalfAt(X, Y);
    if (down_ == sbBottomDown) BottomClick();
    else TopClick();
    if (!*life) return;
    if (down_ != lastDown_) {
      lastDown_ = down_;
      Repaint();
    }
    if (!repeatTimer_) repeatTimer_ = new TTimer(this);
    repeatTimer_->SetOnTimer(TNotifyEvent(this, &TRxSpinButton::TimerExpired));
    // The timer is reused from press to press and TimerExpired left it at the short interval, so
    // the long first pause is set again each time.
    repeatTimer_->SetInterval(InitRepeatPause);
    repeatTimer_->SetEnabled(true);
  }
  tracking_ = true;
}

// Only the half the press began on can show as pressed. Sliding onto the other half or outside
// releases it without ending the press, and sliding back presses it again.
void TRxSpinButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!tracking_) return;
  TSpinButtonState state = sbNotDown;
  if (X >= 0 && X <= Width() && Y >= 0 && Y <= Height()) {
    const TSpinButtonState half = HalfAt(X, Y);
    if (half == lastDown_) state = half;
  }
  SetDown(state);
}

void TRxSpinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const std::shared_ptr<bool> life = life_;
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!*life || !tracking_) return;
  tracking_ = false;
  if (X >= 0 && X <= Width() && Y >= 0 && Y <= Height()) lastDown_ = sbNotDown;
  EndPress();
}

// Released anywhere, or the capture taken away: nothing stays pressed, so
// the next press is taken, and the repeat stops.
void TRxSpinButton::EndPress() {
  // There is no timer before the first press, and a cancel message can arrive earlier than that.
  if (repeatTimer_) repeatTimer_->SetEnabled(false);
  SetDown(sbNotDown);
}

// If the handler let the press end, for example by opening a dialog that took the mouse, the half
// must not stay down. down_ is set directly, without painting, because the button may be in the
// middle of MouseDown, which compares it afterwards.
void TRxSpinButton::TopClick() {
  if (!OnTopClick) return;
  const std::shared_ptr<bool> life = life_;
  OnTopClick(this);
  if (*life && !ControlState().Contains(csLButtonDown)) down_ = sbNotDown;
}

void TRxSpinButton::BottomClick() {
  if (!OnBottomClick) return;
  const std::shared_ptr<bool> life = life_;
  OnBottomClick(this);
  if (*life && !ControlState().Contains(csLButtonDown)) down_ = sbNotDown;
}

// The first expiry comes after 400 ms and switches to 100 ms for the rest.
void TRxSpinButton::TimerExpired(TObject*) {
  repeatTimer_->SetInterval(RepeatPause);
  if (!MouseCapture()) {
    // The capture went elsewhere without a release here: the press is over.
    tracking_ = false;
    EndPress();
    return;
  }
  if (down_ == sbNotDown) return;  // held off the half: it may come back
  const std::shared_ptr<bool> life = life_;
  try {
    if (down_ == sbBottomDown) BottomClick();
    else TopClick();
  } catch (...) {
    // Stops the repeat, so a failing handler does not raise its error again every 100 ms. The
    // handler may have freed the button before throwing, hence the test.
    if (*life) repeatTimer_->SetEnabled(false);
    throw;
  }
}

void TRxSpinButton::DrawImage(TBitmap* Image, TSpinButtonState State) {
  const int w = Width(), h = Height();
  Image->SetSize(w, h);
  TCanvas* c = Image->Canvas();
  c->Pen()->SetWidth(1);
  c->Brush()->SetColor(clBtnFace);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(TRect{0, 0, w, h});
  // The frame and the diagonal between the halves.
  c->Pen()->SetColor(clWindowFrame);
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(0, 0, w, h);
  // Starts and ends one pixel outside the image, because LineTo leaves out its last point; the
  // visible part then runs from corner to corner.
  c->MoveTo(-1, h);
  c->LineTo(w, -1);
  // The up half's edges.
  c->Pen()->SetColor(State == sbTopDown ? clBtnShadow : clBtnHighlight);
  c->Polyline({{1, h - 4}, {1, 1}, {w - 3, 1}});
  if (State != sbTopDown) {
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(1, h - 3);
    c->LineTo(w - 2, 0);
  }
  // The down half's edges.
  c->Pen()->SetColor(State == sbBottomDown ? clBtnHighlight : clBtnShadow);
  c->Polyline({{2, h - 2}, {w - 2, h - 2}, {w - 2, 1}});
  c->Pen()->SetColor(State == sbBottomDown ? clBtnShadow : clBtnHighlight);
  c->MoveTo(2, h - 2);
  c->LineTo(w - 1, 1);
  // The glyphs, their transparent colour left out; a pressed up half moves
  // its glyph one pixel down and right.
  auto drawGlyph = [&](TBitmap* Glyph, int X, int Y) {
    if (Glyph->Empty()) return;
    // A copy is made so that turning transparency on does not change the glyph the application
    // set.
    TBitmap copy;
    copy.Assign(Glyph);
    copy.SetTransparent(true);
    c->Draw(X, Y, &copy);
  };
  const int d = State == sbTopDown ? 1 : 0;
  // Each glyph is centred on the quarter point of its half, then nudged one pixel toward the
  // middle. With a 20 pixel button and a glyph 6 wide, the up glyph lands at x = 5 - 3 + 1 = 3, or
  // 4 when pressed, and the down glyph at 15 - 3 - 1 = 11.
  drawGlyph(upGlyph_, int(Round(w * 0.25 - upGlyph_->Width() * 0.5)) + d + 1,
            int(Round(h * 0.25 - upGlyph_->Height() * 0.5)) + d + 1);
  drawGlyph(downGlyph_, int(Round(w * 0.75 - downGlyph_->Width() * 0.5)) - 1,
            int(Round(h * 0.75 - downGlyph_->Height() * 0.5)) - 1);
  if (State == sbBottomDown) {
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(3, h - 2);
    c->LineTo(w - 1, 2);
  }
}

void TRxSpinButton::Paint() {
  // A button disabled during a press stops following the mouse, so later movement cannot press it
  // again.
  if (!Enabled() && !ComponentState().Contains(csDesigning)) tracking_ = false;
  if (Width() <= 0 || Height() <= 0) return;
  // All three images are drawn together, so the size of the first stands for the others. A press
  // or release then only picks another image.
  if (imagesInvalid_ || images_[0]->Width() != Width() || images_[0]->Height() != Height()) {
    DrawImage(images_[sbNotDown], sbNotDown);
    DrawImage(images_[sbTopDown], sbTopDown);
    DrawImage(images_[sbBottomDown], sbBottomDown);
    imagesInvalid_ = false;
  }
  // Indexed by the state itself: the order of TSpinButtonState must match the array.
  Canvas()->Draw(0, 0, images_[down_]);
}

void TRxSpinButton::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_ENABLEDCHANGED) {
    imagesInvalid_ = true;
    TGraphicControl::Dispatch(Message);
    return;
  }
  if (Message.Msg == WM_CANCELMODE) {
    // The capture went elsewhere (a dialog, another window).
    tracking_ = false;
    EndPress();
  }
  TGraphicControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TRxSpinEdit

TClass TRxSpinEdit::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TRxSpinEdit>(
      "TRxSpinEdit", {Published("Alignment", &TRxSpinEdit::Alignment, &TRxSpinEdit::SetAlignment),
                      Published("Decimal", &TRxSpinEdit::Decimal, &TRxSpinEdit::SetDecimal),
                      Published("EditorEnabled", &TRxSpinEdit::EditorEnabled, &TRxSpinEdit::SetEditorEnabled),
                      Published("Increment", &TRxSpinEdit::Increment, &TRxSpinEdit::SetIncrement),
                      Published("MaxValue", &TRxSpinEdit::MaxValue, &TRxSpinEdit::SetMaxValue),
                      Published("MinValue", &TRxSpinEdit::MinValue, &TRxSpinEdit::SetMinValue),
                      Published("ValueType", &TRxSpinEdit::ValueType, &TRxSpinEdit::SetValueType),
                      Published("Value", &TRxSpinEdit::Value, &TRxSpinEdit::SetValue)});
  return &info;
}

TRxSpinEdit::TRxSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  // The button has no window of its own, so it sits in a small child window, which the edit's text
  // painting can be kept out of.
  container_ = new TWinControl(this);
  container_->SetVisible(true);
  container_->SetParent(this);
  container_->SetBounds(0, 0, Height(), Height());
  button_ = new TRxSpinButton(this);
  button_->SetVisible(true);
  button_->SetParent(container_);
  button_->SetAlign(alClient);
  // Through the virtual operations, so descendants spin their own way.
  button_->OnTopClick = [this](TObject* Sender) { UpClick(Sender); };
  button_->OnBottomClick = [this](TObject* Sender) { DownClick(Sender); };
  SetText("0");
  // Without this the control's name would replace the text, which has to be a number.
  SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
}

TRxSpinEdit::~TRxSpinEdit() = default;

void TRxSpinEdit::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // EM_SETRECTNP works on multi-line edits only, and SetEditRect depends on it. WS_CLIPCHILDREN
  // keeps the edit from painting over the button's container.
  Params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
  switch (alignment_) {
    case taRightJustify: Params.Style |= ES_RIGHT; break;
    case taCenter: Params.Style |= ES_CENTER; break;
    case taLeftJustify: Params.Style |= ES_LEFT; break;
  }
}

// A new window starts with the default text rectangle, so it is set again after every creation,
// including the one SetAlignment causes.
void TRxSpinEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  SetEditRect();
}

void TRxSpinEdit::SetEditRect() {
  if (!HandleAllocated()) return;
  // With a client width of 100 and a button 20 wide, text ends at 78.
  RECT r{0, 0, ClientWidth() - button_->Width() - 2, ClientHeight() + 1};
  SendMessageA(Handle(), EM_SETRECTNP, 0, LPARAM(&r));
}

// With 1 pixel borders, a font 13 high and a system font 16 high: 4 + 13 + 3 + 1 = 21.
int TRxSpinEdit::GetMinHeight() {
  const TEXTMETRICA system = FontMetricsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  const TEXTMETRICA font = FontMetricsOf(Font()->Handle());
  return GetSystemMetrics(SM_CYBORDER) * 4 + font.tmHeight + std::min(font.tmHeight, system.tmHeight) / 4 + 1;
}

void TRxSpinEdit::PlaceButton() {
  const int h = Height();
  // The sunken border takes 4 pixels of the height. An edit 120 x 24 gets a 20 pixel square at x =
  // 96, ending at 116, just inside the right border.
  const int s = NewStyleControls() ? h - 4 : h;
  container_->SetBounds(Width() - h, 0, s, s);
  SetEditRect();
}

void TRxSpinEdit::SetAlignment(TAlignment V) {
  if (alignment_ == V) return;
  alignment_ = V;
  RecreateWnd();
}

double TRxSpinEdit::CheckValue(double X) const {
  if (maxValue_ != minValue_) {
    if (X < minValue_) return minValue_;
    if (X > maxValue_) return maxValue_;
  }
  return X;
}

// The locale's separator is turned into a point before parsing, the reverse of what SetValue
// writes. Only conversion errors mean "no number"; other exceptions pass through.
bool TRxSpinEdit::TextValue(double& X) const {
  const std::string text = Text();
  try {
    if (valueType_ == vtFloat) {
      std::string number = text;
      std::replace(number.begin(), number.end(), LocaleDecimalSeparator(), '.');
      X = StrToFloat(number);
    } else {
      X = double(StrToInt64(Trim(text)));
    }
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Not clamped: with a maximum of 100, a typed "500" reads as 500 until the focus leaves or a spin
// rewrites it.
double TRxSpinEdit::Value() const {
  double x = 0;
  if (TextValue(x)) return x;
  return valueType_ == vtFloat ? minValue_ : std::trunc(minValue_);
}

void TRxSpinEdit::SetValue(double X) {
  const double v = CheckValue(X);
  if (valueType_ == vtFloat) SetText(FormatFixed15(v, decimal_, LocaleDecimalSeparator()));
  else SetText(IntToStr(Round(v)));
}

void TRxSpinEdit::SetValueType(TValueType V) {
  if (valueType_ == V) return;
  // Read in the old type, so that "2.5" becomes 2 rather than the bound.
  const double value = Value();
  valueType_ = V;
  SetValue(value);
}

// The value is read back from the text, so dropped decimals are lost: going from 3 to 1 turns
// 2.567 into 2.6, and going back to 3 shows 2.600.
void TRxSpinEdit::SetDecimal(uint8_t V) {
  if (decimal_ == V) return;
  decimal_ = V;
  SetValue(Value());
}

void TRxSpinEdit::Spin(double Step) {
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  const std::string old = Text();
  // Silences Change while the text is rewritten, so one step gives at most one notification, sent
  // below. The flag must be cleared on an exception too, or OnChange would stay silent from then
  // on.
  spinning_ = true;
  try {
    SetValue(Value() + Step);
  } catch (...) {
    spinning_ = false;
    throw;
  }
  spinning_ = false;
  // A step against a bound leaves the text as it was, so it neither marks the edit modified nor
  // notifies.
  if (!SameText(old, Text())) {
    SetModified(true);
    Change();
  }
}

void TRxSpinEdit::UpClick(TObject*) { Spin(increment_); }

void TRxSpinEdit::DownClick(TObject*) { Spin(-increment_); }

void TRxSpinEdit::Change() {
  if (!spinning_) TCustomEdit::Change();
}

void TRxSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_UP) UpClick(this);
  else if (Key == VK_DOWN) DownClick(this);
  TCustomEdit::KeyDown(Key, Shift);
}

bool TRxSpinEdit::IsValidChar(char Key) {
  // Unsigned, because a character above 127 may be negative as a char and would pass the c < 32
  // test.
  const unsigned char c = static_cast<unsigned char>(Key);
  bool valid = Key == '+' || Key == '-' || (Key >= '0' && Key <= '9') ||
               (valueType_ == vtFloat && Key == LocaleDecimalSeparator()) || c < 32;
  // With the editor off, Backspace is refused but other control codes still pass, so Ctrl+C
  // copies; cut and paste are stopped in Dispatch.
  if (!editorEnabled_ && valid && (c >= 32 || c == VK_BACK)) valid = false;
  return valid;
}

void TRxSpinEdit::KeyPress(char& Key) {
  if (!IsValidChar(Key)) {
    Key = 0;
    MessageBeep(0);
  }
  if (Key == 0) return;
  TCustomEdit::KeyPress(Key);
  if (Key == VK_RETURN || Key == VK_ESCAPE) {
    // A multi-line edit keeps these keys: hand them on, so default and
    // cancel buttons act.
    if (TForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, WPARAM(Key), 0);
    // Cleared so that the multi-line edit does not insert a line break.
    if (Key == VK_RETURN) Key = 0;
  }
}

void TRxSpinEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TCustomEdit::Dispatch(Message);
      // Raising the height sends another WM_SIZE, and that one places the button.
      if (Height() < GetMinHeight()) SetHeight(GetMinHeight());
      else PlaceButton();
      return;
    case WM_CUT:
    case WM_PASTE:
      if (editorEnabled_ && !ReadOnly()) TCustomEdit::Dispatch(Message);
      return;
    case CM_ENTER:
      // Entering by keyboard selects everything; entering by a click leaves the caret where the
      // mouse puts it.
      if (AutoSelect() && !ControlState().Contains(csLButtonDown)) SelectAll();
      TCustomEdit::Dispatch(Message);
      return;
    case CM_EXIT: {
      TCustomEdit::Dispatch(Message);
      // Left behind, the text shows the value that counts: a number out of
      // range, or no number at all ("", "-", "abc"), is written anew.
      double v = 0;
      // Value would hide a failed parse behind the minimum, so the text is tested directly. For
      // "500" with a maximum of 100 the clamped value differs, and SetValue writes "100".
      const bool number = TextValue(v);
      if (!number || CheckValue(v) != v) SetValue(Value());
      return;
    }
    case CM_ENABLEDCHANGED:
      TCustomEdit::Dispatch(Message);
      // The button is a separate control with its own enabled state, which its MouseDown checks,
      // so it has to be told.
      button_->SetEnabled(Enabled());
      return;
    default:
      TCustomEdit::Dispatch(Message);
  }
}
