/*
 * Turns a marked-up caption into line records and paints the visible ones. LayoutLines runs the
 * plustext layout with Measure as its ruler and collects the records in a TLL. Paint then walks
 * the records in view, and Painter turns each piece of text, tab, rule or accelerator into drawing
 * at the device context's current position. Font metrics come first, since line height, baseline
 * and tab unit feed both steps, and all of it waits for a parent window. Setters that only move or
 * recolour text repaint without a new layout.
 */
#include "pluslabl.h"

#include <algorithm>
#include <climits>
#include <vector>
#include <string>

using plustext::TLineRec;

// ---------------------------------------------------------------------------
// TLL

ORVO_CLASS_INFO(TLL)

TLL::~TLL() {
  // The block stays locked for as long as it is held, so items_ can be used directly; the lock is
  // given up just before freeing.
  if (!block_) return;
  GlobalUnlock(block_);
  GlobalFree(block_);
}

// Zero frees the block, and a negative N counts as zero. The members describing the new block are
// set only after it has been allocated and locked, so a failed growth leaves the old records in
// place.
void TLL::SetCapacity(int N) {
  N = std::max(N, 0);
  if (N == capacity_) return;
  if (N == 0) {
    GlobalUnlock(block_);
    GlobalFree(block_);
    block_ = nullptr;
    items_ = nullptr;
    capacity_ = count_ = 0;
    return;
  }
  // Keeps the byte size within int range, so the multiplication below cannot wrap.
  if (N > INT_MAX / int(sizeof(TLineRec))) throw EOutOfMemory("Out of memory");
  const SIZE_T bytes = SIZE_T(N) * sizeof(TLineRec);
  HGLOBAL block;
  if (block_) {
    GlobalUnlock(block_);
    items_ = nullptr;
    // The block was allocated fixed, and without GMEM_MOVEABLE it could be resized only in place.
    // With the flag it may move, which is why items_ is dropped before and fetched again after.
    block = GlobalReAlloc(block_, bytes, GMEM_MOVEABLE);
    if (!block) {
      // The old block stays as it was.
      items_ = static_cast<TLineRec*>(GlobalLock(block_));
      throw EOutOfMemory("Out of memory");
    }
  } else {
    block = GlobalAlloc(GMEM_FIXED, bytes);
    if (!block) throw EOutOfMemory("Out of memory");
  }
  auto* items = static_cast<TLineRec*>(GlobalLock(block));
  if (!items) {
    GlobalFree(block);
    block_ = nullptr;
    capacity_ = count_ = 0;
    throw EOutOfMemory("Out of memory");
  }
  block_ = block;
  items_ = items;
  // The system may round the block up, so the capacity is what really fits and can exceed N.
  capacity_ = int(std::min<SIZE_T>(GlobalSize(block) / sizeof(TLineRec), INT_MAX));
  count_ = std::min(count_, capacity_);
}

void TLL::SetCount(int N) {
  N = std::max(N, 0);
  // Grows past the request so that repeated Add calls seldom reallocate: a count of 1 gives room
  // for 4, 5 gives 4 + 0 + 4 = 8, and 33 gives 32 + 2 + 4 = 38. The result is at least N + 2.
  // Records gained by raising the count are not initialised here.
  if (N > capacity_) SetCapacity((N + 1) / 4 * 4 + N / 32 * 2 + 4);
  count_ = N;
}

// If growing throws, count_ has not been raised yet and the list is unchanged.
int TLL::Add(const TLineRec& Rec) {
  SetCount(count_ + 1);
  items_[count_ - 1] = Rec;
  return count_ - 1;
}

void TLL::CheckIndex(int Index) const {
  if (Index < 0 || Index >= count_) throw EListError(Format("List index out of bounds (%d)", Index));
}

TLineRec TLL::Get(int Index) const {
  CheckIndex(Index);
  return items_[Index];
}

void TLL::Put(int Index, const TLineRec& Rec) {
  CheckIndex(Index);
  items_[Index] = Rec;
}

// ---------------------------------------------------------------------------
// Measuring and painting through the canvas.

namespace {

// Drops the highlight and alternate font bits, which are not font styles.
TFontStyles StyleBits(uint8_t Style) { return TFontStyles::FromMask(Style & plustext::stFontBits); }

}  // namespace

// Measures with the same font choice that ApplyStyle makes for painting; if the two differed, line
// breaks and alignment would no longer fit the drawn text.
class TPlusLabel::Measure : public plustext::TTextMeasure {
 public:
  explicit Measure(TPlusLabel* Label) : label_(Label) {}
  void SelectStyle(uint8_t Style) override {
    TCanvas* canvas = label_->Canvas();
    // The bold, italic and underline state comes wholly from the running style, so the alternate
    // font contributes its other attributes but not its own style.
    canvas->SetFont((Style & plustext::stAltFont) ? label_->altFont_ : label_->Font());
    canvas->Font()->SetStyle(StyleBits(Style));
    canvas->RequiredState({csHandleValid, csFontValid});
  }
  int TextWidth(const char* Text, int Length) override {
    // Starts at zero, so a failed call measures as no width.
    SIZE size{};
    GetTextExtentPoint32A(label_->Canvas()->Handle(), Text, Length, &size);
    return size.cx;
  }

 private:
  TPlusLabel* label_;
};

// Receives the pieces of a line from WalkLine, in order. It keeps no x position of its own: text
// output advances the device context's current position, which works only while Paint has
// TA_UPDATECP set. StartLine must come before each walk, because Tab and Justify read the line and
// its top.
class TPlusLabel::Painter : public plustext::TLineVisitor {
 public:
  Painter(TPlusLabel* Label, HDC DC, const RECT& Clip, int Width)
      : label_(Label), dc_(DC), clip_(Clip), width_(Width) {}

  uint8_t style = 0;
  TLineRec line{};
  int lineTop = 0;

  void StyleChanged(uint8_t Style, uint8_t) override {
    style = Style;
    label_->ApplyStyle(style);
  }
  void Text(const char* Text, int Length) override {
    if (justExtra_ == 0 && justRemainder_ == 0) {
      // With TA_UPDATECP the coordinates 0, 0 are ignored and the text starts at the current
      // position.
      ExtTextOutA(dc_, 0, 0, ETO_CLIPPED, &clip_, Text, UINT(Length), nullptr);
      return;
    }
    // Justified: every blank takes its share of the extra width (the first
    // ones a pixel more until the remainder is spent), across the line's
    // runs as the system's text justification would.
    std::vector<INT> ends(static_cast<size_t>(Length)), dx(static_cast<size_t>(Length));
    SIZE size{};
    GetTextExtentExPointA(dc_, Text, Length, 0, nullptr, ends.data(), &size);
    for (int i = 0; i < Length; ++i) {
      // The extents are cumulative, so the difference between neighbours is a character's own
      // advance.
      dx[size_t(i)] = ends[size_t(i)] - (i > 0 ? ends[size_t(i - 1)] : 0);
      if (Text[i] == ' ') {
        dx[size_t(i)] += justExtra_;
        if (justRemainder_ > 0) {
          ++dx[size_t(i)];
          --justRemainder_;
        }
      }
    }
    ExtTextOutA(dc_, 0, 0, ETO_CLIPPED, &clip_, Text, UINT(Length), dx.data());
  }
  void Tab() override {
    // Tab stops are counted from the scrolled left margin, not from the window's edge. With a unit
    // of 40, a position 39 pixels past the margin moves to 40 and one at 40 moves to 80; a
    // position 50 pixels left of it moves to 40 left.
    const int unit = label_->tabStops_ * label_->tabUnit_;
    if (unit <= 0 || label_->tabUnit_ <= 0) return;
    POINT p{};
    GetCurrentPositionEx(dc_, &p);
    const int origin = label_->leftMargin_ - label_->leftOrigin_;
    const int rel = p.x - origin;
    const int stops = rel >= 0 ? rel / unit + 1 : -((-rel) / unit);
    const int x = origin + stops * unit;
    if ((style & plustext::stHighlight) && HighlightBackground()) {
      // The gap between highlighted words keeps the highlight's background.
      HBRUSH brush = CreateSolidBrush(ColorToRGB(label_->highlightBackgnd_));
      RECT gap{p.x, lineTop, x, lineTop + label_->lineHeight_ - 1};
      // FillRect knows nothing of the text clipping, so the gap is cut to the clip rectangle by
      // hand.
      IntersectRect(&gap, &gap, &clip_);
      FillRect(dc_, &gap, brush);
      DeleteObject(brush);
    }
    // A tab puts out no text, so the current position has to be moved explicitly.
    MoveToEx(dc_, x, p.y, nullptr);
  }
  void Dashes() override {
    SIZE dash{};
    GetTextExtentPoint32A(dc_, "-", 1, &dash);
    // A zero dash width would divide by zero below.
    if (dash.cx <= 0) return;
    POINT p{};
    GetCurrentPositionEx(dc_, &p);
    if (p.x > width_) return;
    // Dashes left of the label show nothing: start at the first visible one.
    if (p.x < -dash.cx) {
      // Skips whole dashes, so the pattern keeps its phase while scrolling. From -100 with 6-pixel
      // dashes, skip is 100 / 6 - 1 = 15 and drawing starts at -10.
      const int skip = (-p.x) / dash.cx - 1;
      p.x += skip * dash.cx;
      MoveToEx(dc_, p.x, p.y, nullptr);
    }
    // The extra dash makes the rule reach the right edge; the clip rectangle cuts the rest.
    const std::string dashes(size_t((width_ - p.x) / dash.cx + 1), '-');
    ExtTextOutA(dc_, 0, 0, ETO_CLIPPED, &clip_, dashes.data(), UINT(dashes.size()), nullptr);
  }
  void AccelChar(const char* Char) override {
    // The underline is added for one character, then the running style is selected again. The
    // style field itself stays untouched, so later mark-up toggles from the right state.
    label_->ApplyStyle(style | plustext::stUnderline);
    ExtTextOutA(dc_, 0, 0, ETO_CLIPPED, &clip_, Char, 1, nullptr);
    label_->ApplyStyle(style);
  }
  // Called by WalkLine once the walk reaches the line's JustStart, so text before the last tab
  // keeps its natural spacing.
  void Justify() override {
    const int extra = width_ - label_->leftMargin_ - label_->rightMargin_ - line.Width;
    if (extra <= 0 || line.Blanks <= 0) return;
    // With 7 pixels to spare and 3 blanks, each takes 2 and the remainder is 1, so the blanks grow
    // by 3, 2 and 2.
    justExtra_ = extra / line.Blanks;
    justRemainder_ = extra % line.Blanks;
  }
  // A new line starts without justification.
  void StartLine(const TLineRec& Line, int Top) {
    line = Line;
    lineTop = Top;
    justExtra_ = justRemainder_ = 0;
  }

 private:
  bool HighlightBackground() const { return (ColorToRGB(label_->highlightBackgnd_) & 0xFFFFFF) != 0; }

  TPlusLabel* label_;
  HDC dc_;
  RECT clip_;
  int width_;
  int justExtra_ = 0;      // pixels every blank of the line takes
  int justRemainder_ = 0;  // blanks still to take one more
};

// ---------------------------------------------------------------------------
// TPlusLabel

TClass TPlusLabel::StaticClassType() {
  // Built on the first call and shared by later ones, so the returned pointer stays valid.
  static const TClassInfo info = TClassInfo::Of<TPlusLabel>(
      "TPlusLabel",
      {Published("AltFont", &TPlusLabel::AltFont, &TPlusLabel::SetAltFont),
       Published("BorderStyle", &TPlusLabel::BorderStyle, &TPlusLabel::SetBorderStyle),
       Published("HighlightColor", &TPlusLabel::HighlightColor, &TPlusLabel::SetHighlightColor, ColorTypeInfo()),
       Published("HighlightBackgnd", &TPlusLabel::HighlightBackgnd, &TPlusLabel::SetHighlightBackgnd,
                 ColorTypeInfo()),
       Published("Justified", &TPlusLabel::Justified, &TPlusLabel::SetJustified),
       Published("LeftMargin", &TPlusLabel::LeftMargin, &TPlusLabel::SetLeftMargin),
       Published("RightMargin", &TPlusLabel::RightMargin, &TPlusLabel::SetRightMargin),
       Published("TabStops", &TPlusLabel::TabStops, &TPlusLabel::SetTabStops),
       Published("LineHeight", &TPlusLabel::LineHeight, &TPlusLabel::SetLineHeight),
       Published("TopOrigin", &TPlusLabel::TopOrigin, &TPlusLabel::SetTopOrigin),
       Published("LeftOrigin", &TPlusLabel::LeftOrigin, &TPlusLabel::SetLeftOrigin)});
  return &info;
}

// No layout happens here: laidOut_ stays false, and the first Paint measures the font and breaks
// the lines.
TPlusLabel::TPlusLabel(TComponent* AOwner) : TLabel(AOwner), lines_(new TLL), altFont_(new TFont) {
  altFont_->OnChange = TNotifyEvent(this, &TPlusLabel::AltFontChanged);
}

TPlusLabel::~TPlusLabel() {
  delete lines_;
  delete altFont_;
}

// Measuring needs the parent's device context, so layout and sizing check this first.
bool TPlusLabel::HasParentWindow() const { return Parent() && Parent()->HandleAllocated(); }

// Setters.

void TPlusLabel::LayoutChanged(bool WhenWrapped) {
  // WhenWrapped marks a change that affects the lines only through the wrap width, such as a
  // margin or the frame; without WordWrap the old lines still hold. AdjustBounds comes after the
  // layout because it reads the widest line and the line count.
  if (!WhenWrapped || WordWrap()) LayoutLines();
  if (AutoSize()) AdjustBounds();
  Invalidate();
}

void TPlusLabel::SetBorderStyle(TBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  LayoutChanged(true);
}

void TPlusLabel::SetLeftMargin(int Value) {
  if (leftMargin_ == Value) return;
  leftMargin_ = Value;
  LayoutChanged(true);
}

void TPlusLabel::SetRightMargin(int Value) {
  if (rightMargin_ == Value) return;
  rightMargin_ = Value;
  LayoutChanged(true);
}

void TPlusLabel::SetTabStops(int Value) {
  tabStops_ = Value;
  LayoutChanged(false);
}

void TPlusLabel::SetAltFont(TFont* Value) {
  // The copy's change notification lays the caption out again.
  altFont_->Assign(Value);
}

void TPlusLabel::AltFontChanged(TObject*) { LayoutChanged(false); }

void TPlusLabel::SetHighlightColor(TColor Value) {
  if (highlightColor_ == Value) return;
  highlightColor_ = Value;
  Invalidate();
}

void TPlusLabel::SetHighlightBackgnd(TColor Value) {
  if (highlightBackgnd_ == Value) return;
  highlightBackgnd_ = Value;
  Invalidate();
}

// The origins shift the drawing only, so the line records stay valid and a repaint is enough.
// Paint works out the visible lines from the new value.
void TPlusLabel::SetTopOrigin(int Value) {
  if (topOrigin_ == Value) return;
  topOrigin_ = Value;
  Invalidate();
}

void TPlusLabel::SetLeftOrigin(int Value) {
  if (leftOrigin_ == Value) return;
  leftOrigin_ = Value;
  Invalidate();
}

// Justification does not move line breaks: the records carry their blanks and JustStart whether or
// not it is on.
void TPlusLabel::SetJustified(bool Value) {
  if (justified_ == Value) return;
  justified_ = Value;
  Invalidate();
}

void TPlusLabel::SetLineHeight(int Value) {
  if (Value == lineHeight_ && (Value != 0 || autoLineHeight_)) return;
  if (Value != 0) {
    autoLineHeight_ = false;
    lineHeight_ = Value;
    // The text keeps its descent above the line's bottom.
    if (laidOut_) baseline_ = lineHeight_ - descent_ - 1;
    if (AutoSize()) AdjustBounds();
    Invalidate();
  } else {
    autoLineHeight_ = true;
    // Measures the font again for the automatic height, which also renews the baseline, the layout
    // and the size.
    FontChanged(false);
  }
}

// Only a changed width can move the wraps. AdjustBounds calls back into this method, but with
// WordWrap it passes the current width, so the nested call finds no change and the recursion ends.
void TPlusLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const int oldWidth = Width();
  TLabel::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (HasParentWindow() && Width() != oldWidth && WordWrap()) {
    LayoutLines();
    // Wrapped at the new width, the text may need another height.
    if (AutoSize()) AdjustBounds();
  }
}

void TPlusLabel::SetParent(TWinControl* AParent) {
  // Another parent means another device context, so the next Paint measures and lays out from the
  // start.
  laidOut_ = false;
  TLabel::SetParent(AParent);
}

// Layout.

void TPlusLabel::FontChanged(bool FromPaint) {
  // Order matters: lineHeight_ must be known before LayoutLines, which uses it as the smallest
  // wrap width, and before AdjustBounds, which multiplies it by the line count.
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  if (!HasParentWindow()) return;
  canvas->RequiredState({csHandleValid, csFontValid});
  TEXTMETRICA tm{};
  GetTextMetricsA(canvas->Handle(), &tm);
  if (autoLineHeight_) lineHeight_ = tm.tmHeight + tm.tmInternalLeading;
  descent_ = tm.tmDescent;
  // A height of 19 with a descent of 3 puts the baseline 15 pixels below the line's top.
  baseline_ = lineHeight_ - descent_ - 1;
  tabUnit_ = canvas->TextWidth(" ");
  LayoutLines();
  if (AutoSize()) AdjustBounds();
  // Invalidating from within Paint would ask for another paint straight away.
  if (!FromPaint) Invalidate();
}

void TPlusLabel::LayoutLines() {
  const std::string caption = Caption();
  // The two settings are remembered so that Paint and AdjustBounds can notice a later change and
  // lay out again.
  layoutAccel_ = ShowAccelChar();
  layoutWrap_ = WordWrap();
  accelPos_ = plustext::AccelPosition(caption, layoutAccel_);
  lines_->SetCount(0);
  lines_->SetCapacity(4);
  // Without a window nothing can be measured, so one record spans the whole caption. laidOut_ is
  // not set here, which leaves the real layout to Paint.
  if (!HasParentWindow()) {
    TLineRec all;
    all.End = all.JustStart = int(std::min<size_t>(caption.size(), INT32_MAX));
    lines_->Add(all);
    return;
  }
  laidOut_ = true;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  plustext::TLayoutInput in;
  in.Caption = caption;
  in.ShowAccelChar = layoutAccel_;
  in.TabStops = tabStops_;
  // Mark-up toggles bits against the font's own style, so a bold mark in a bold label switches
  // bold off.
  in.FontStyle = uint8_t(Font()->Style().Mask());
  if (layoutWrap_) {
    // A client width of 200 with margins of 10 and a frame leaves 200 - 20 - 2 = 178. The floor of
    // one line height keeps the width usable when the margins take up the label.
    in.WrapWidth = ClientWidth() - leftMargin_ - rightMargin_ - (borderStyle_ == bsSingle ? 2 : 0);
    in.WrapWidth = std::max(in.WrapWidth, lineHeight_);
  }
  Measure measure(this);
  const plustext::TLayoutResult result =
      plustext::LayoutCaption(in, measure, [this](const TLineRec& Rec) { lines_->Add(Rec); });
  widest_ = result.Widest;
  // Measuring leaves the last style's font in the canvas.
  canvas->SetFont(Font());
}

void TPlusLabel::AdjustBounds() {
  if (!HasParentWindow() || ComponentState().Contains(csLoading)) return;
  // A change of WordWrap or ShowAccelChar comes through here: lay out now.
  if (laidOut_ && (layoutWrap_ != WordWrap() || layoutAccel_ != ShowAccelChar())) LayoutLines();
  // Tested after the layout above, which is needed even when the size is not automatic.
  if (!AutoSize()) return;
  const TRect client = ClientRect();
  const int frame = borderStyle_ == bsSingle ? 2 : 0;
  int width = Width();
  // With WordWrap the width stays as it is, since the lines were broken to fit it.
  if (!WordWrap()) width = client.left + widest_ + leftMargin_ + rightMargin_ + frame;
  const int height = LineCount() * lineHeight_ + client.top + frame;
  SetBounds(Left(), Top(), width, height);
}

// Painting.

void TPlusLabel::ApplyStyle(uint8_t Style) {
  TCanvas* canvas = Canvas();
  TFont* font = (Style & plustext::stAltFont) ? altFont_ : Font();
  canvas->SetFont(font);
  canvas->Font()->SetStyle(StyleBits(Style));
  canvas->RequiredState({csHandleValid, csFontValid});
  HDC dc = canvas->Handle();
  if (Style & plustext::stHighlight) {
    // The colours go to the device context after the font is selected, so selecting it cannot
    // override them. Highlighted text keeps its colour even when the label is disabled.
    SetTextColor(dc, ColorToRGB(highlightColor_));
    const COLORREF back = ColorToRGB(highlightBackgnd_);
    if ((back & 0xFFFFFF) != 0) {
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, back);
    } else {
      SetBkMode(dc, TRANSPARENT);
    }
  } else {
    SetTextColor(dc, ColorToRGB(Enabled() ? font->Color() : clGrayText));
    SetBkMode(dc, TRANSPARENT);
  }
}

void TPlusLabel::Paint() {
  // A label not laid out since it got its parent is measured here.
  if (!laidOut_) {
    layoutAccel_ = ShowAccelChar();
    FontChanged(true);
  }
  if (layoutAccel_ != ShowAccelChar() || layoutWrap_ != WordWrap()) {
    LayoutLines();
    if (AutoSize()) AdjustBounds();
  }

  TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  const int frame = borderStyle_ == bsSingle ? 2 : 0;
  const int w = RectWidth(client);
  const int h = RectHeight(client) - frame;
  // Keeps the divisions below valid when the line height is 0 or negative.
  const int pitch = std::max(lineHeight_, 1);
  const int count = LineCount();
  int y0 = 0;
  // Text taller than the label gives a negative y0, so its top and bottom are cut equally.
  if (Layout() == tlCenter) y0 = (h - lineHeight_ * count) / 2;
  else if (Layout() == tlBottom) y0 = h - lineHeight_ * count;
  // With a pitch of 20, y0 of 0, an origin of 50 and a height of 100, first is 2 (drawn from -10)
  // and last is 150 / 20 + 1 = 8. The loop below also stops at the line count.
  const int first = std::max((topOrigin_ - y0) / pitch, 0);
  const int last = (topOrigin_ - y0 + h) / pitch + 1;

  // The background, and the frame.
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(Transparent() ? bsClear : bsSolid);
  RECT clip = client;
  if (borderStyle_ == bsSingle) {
    canvas->Rectangle(client);
    // Keeps text and highlight off the frame's pixels.
    InflateRect(&clip, -1, -1);
  } else if (!Transparent()) {
    canvas->FillRect(client);
  }
  canvas->Brush()->SetStyle(bsClear);
  // Scrolled past the text, the label shows just its background and frame.
  if (first >= count) return;

  const std::string caption = Caption();
  canvas->RequiredState({csHandleValid, csFontValid, csBrushValid});
  HDC dc = canvas->Handle();
  // Text goes out at the current position, on its baseline; the device
  // context is the parent's and gets its settings back.
  struct TextMode {
    HDC dc;
    UINT align;
    POINT pos{};
    explicit TextMode(HDC DC) : dc(DC), align(SetTextAlign(DC, TA_BASELINE | TA_UPDATECP)) {
      GetCurrentPositionEx(DC, &pos);
    }
    ~TextMode() {
      SetTextAlign(dc, align);
      MoveToEx(dc, pos.x, pos.y, nullptr);
    }
  } mode(dc);
  Painter painter(this, dc, clip, w);
  // Each record holds its starting style, so painting can begin in mid-caption without reading the
  // mark-up above.
  painter.style = lines_->Get(first).Style;
  ApplyStyle(painter.style);
  for (int i = first; i <= last && i < count; ++i) {
    const TLineRec line = lines_->Get(i);
    // Each line starts in the style its record holds (a rule may have cut
    // the previous line's mark-up short).
    if (line.Style != painter.style) {
      painter.style = line.Style;
      ApplyStyle(painter.style);
    }
    int x = leftMargin_ - leftOrigin_;
    // The last line and lines ended by a break have JustStart equal to End, so they keep the
    // label's alignment. A justified line starts at the left margin.
    const bool justifiedLine = justified_ && line.JustStart < line.End;
    if (!justifiedLine && Alignment() == taRightJustify)
      x = w - line.Width - rightMargin_ - leftOrigin_;
    else if (!justifiedLine && Alignment() == taCenter)
      x = (w + leftMargin_ - rightMargin_ - line.Width) / 2 - leftOrigin_;
    painter.StartLine(line, i * lineHeight_ + y0 - topOrigin_);
    MoveToEx(dc, x, painter.lineTop + baseline_, nullptr);
    plustext::WalkLine(caption, line, accelPos_, justified_, painter.style, painter);
  }
  // ApplyStyle left the last run's font in the canvas.
  canvas->SetFont(Font());
}

void TPlusLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_FONTCHANGED:
      // Handled fully here and not passed on to TLabel, as is the text change below.
      FontChanged(false);
      return;
    case CM_TEXTCHANGED:
      LayoutLines();
      if (AutoSize()) AdjustBounds();
      Invalidate();
      // Runs last, so an override sees the new lines and bounds.
      TextChangedHook();
      return;
    default:
      TLabel::Dispatch(Message);
  }
}
