// TPlusLabel: a label whose caption carries mark-up (bold, italic,
// underline, a highlight, an alternate font, tabs, line breaks, a dashed
// rule; see plustext.h), with word wrap and full justification, margins, a
// fixed or automatic line height, a frame and scroll origins. The caption is
// laid out into lines once (on text, font, size, margin and tab changes) and
// painted from the line list.
#pragma once
#include "plustext.h"
#include "stdctrls.h"

// The label's line list: 24-byte line records in one block of global memory.
class TLL : public TObject {
  ORVO_CLASS(TLL, TObject)
  TLL() = default;
  // Unlocks and frees the block.
  ~TLL() override;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  // Grows or shrinks the block (EOutOfMemory when the system has none);
  // the count is cut to the new capacity.
  void SetCapacity(int N);
  // Below 0 counts as 0; grows the block as needed.
  void SetCount(int N);
  // Appends a record; returns its index.
  int Add(const plustext::TLineRec& Rec);
  // EListError outside 0..Count - 1.
  plustext::TLineRec Get(int Index) const;
  void Put(int Index, const plustext::TLineRec& Rec);

 private:
  void CheckIndex(int Index) const;
  HGLOBAL block_ = nullptr;
  plustext::TLineRec* items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

class TPlusLabel : public TLabel {
  ORVO_CLASS(TPlusLabel, TLabel)
  explicit TPlusLabel(TComponent* AOwner);
  // Frees the line list and the alternate font.
  ~TPlusLabel() override;

  // The font of text between Ctrl+D marks. Owned; SetAltFont copies.
  TFont* AltFont() const { return altFont_; }
  void SetAltFont(TFont* Value);
  // bsSingle draws a one-pixel frame, which takes 2 pixels of each side.
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle Value);
  // Highlighted text (between Ctrl+C marks): this colour on that background
  // (a background whose RGB value is 0 is not painted).
  TColor HighlightColor() const { return highlightColor_; }
  void SetHighlightColor(TColor Value);
  TColor HighlightBackgnd() const { return highlightBackgnd_; }
  void SetHighlightBackgnd(TColor Value);
  // Wrapped lines are stretched to the width between the margins.
  bool Justified() const { return justified_; }
  void SetJustified(bool Value);
  int LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(int Value);
  int RightMargin() const { return rightMargin_; }
  void SetRightMargin(int Value);
  // Tab stop distance in space widths.
  int TabStops() const { return tabStops_; }
  void SetTabStops(int Value);
  // Line pitch in pixels; 0 makes it follow the font.
  int LineHeight() const { return lineHeight_; }
  void SetLineHeight(int Value);
  // Scroll offsets: the text is drawn shifted up and left by them.
  int TopOrigin() const { return topOrigin_; }
  void SetTopOrigin(int Value);
  int LeftOrigin() const { return leftOrigin_; }
  void SetLeftOrigin(int Value);

  // The laid-out lines.
  int LineCount() const { return lines_->Count(); }
  plustext::TLineRec Lines(int Index) const { return lines_->Get(Index); }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetParent(TWinControl* AParent) override;

 protected:
  // Lays the caption out into the line list.
  virtual void LayoutLines();
  // With AutoSize: as high as the lines, and (without WordWrap) as wide as
  // the widest plus the margins.
  void AdjustBounds() override;
  // Called after every text change.
  virtual void TextChangedHook() {}
  void Paint() override;
  void Dispatch(TMessage& Message) override;

 private:
  class Measure;
  class Painter;
  bool HasParentWindow() const;
  // The font's metrics, the line height, the tab unit, a new layout.
  void FontChanged(bool FromPaint);
  void AltFontChanged(TObject* Sender);
  void LayoutChanged(bool WhenWrapped);
  // Selects the font and colours of a running style into the canvas.
  void ApplyStyle(uint8_t Style);

  TLL* lines_;
  TFont* altFont_;
  TBorderStyle borderStyle_ = bsNone;
  TColor highlightColor_ = clRed;
  TColor highlightBackgnd_ = clWindow;
  bool justified_ = false;
  int leftMargin_ = 0;
  int rightMargin_ = 0;
  int tabStops_ = 8;
  int lineHeight_ = 0;
  int topOrigin_ = 0;
  int leftOrigin_ = 0;

  bool autoLineHeight_ = true;
  int baseline_ = 0;   // from a line's top to its text's baseline
  int descent_ = 0;    // of the font, for the baseline of a fixed line height
  int tabUnit_ = 0;    // the width of a space in the font
  int widest_ = 0;
  bool laidOut_ = false;
  int accelPos_ = plustext::NoAccel;
  bool layoutAccel_ = true;  // ShowAccelChar and WordWrap of the last layout
  bool layoutWrap_ = false;
};
