/*
 * Breaks a marked-up caption into line records and replays a record to a visitor. Layout works on
 * a copy without the accelerator's "&", alternating between a run of blanks and a word, and shifts
 * the positions back to the caption when it hands a record out. A record stores the style at its
 * start, so WalkLine can replay a line by toggling from there. Both sides must read the control
 * codes alike, or the drawn text would not match the measured widths.
 */
#include "plustext.h"

#include <algorithm>
#include <climits>
#include <string>

namespace plustext {

namespace {

// Unsigned, so that bytes above 127 are not taken for control codes. The caller checks the index.
unsigned char At(std::string_view S, int I) { return static_cast<unsigned char>(S[size_t(I)]); }

bool IsControl(unsigned char C) { return C <= mcLastControl; }

// Positions past the removed "&" stand one further on in the caption.
int ToCaption(int Pos, int AccelPos) { return Pos > AccelPos ? Pos + 1 : Pos; }

class Layout {
 public:
  Layout(const TLayoutInput& Input, TTextMeasure& Measure, const std::function<void(const TLineRec&)>& AddLine)
      : in_(Input), measure_(Measure), addLine_(AddLine) {}

  TLayoutResult Run() {
    std::string buffer(in_.Caption);
    result_.AccelPos = AccelPosition(in_.Caption, in_.ShowAccelChar);
    if (result_.AccelPos != NoAccel) buffer.erase(size_t(result_.AccelPos), 1);
    // A view into the local buffer, valid only while Run is working.
    text_ = buffer;
    const int n = int(text_.size());

    style_ = in_.FontStyle & stFontBits;
    measure_.SelectStyle(style_);
    // The width of a space in the current style; MeasureWord renews it when the font style
    // changes.
    sw_ = Width(" ", 1);

    int x = 0, beforeX = 0;
    int lineStart = 0, blanks = 0, justStart = 0;
    uint8_t lineStyle = style_;
    int pos = 0;
    while (pos < n) {
      // The width before the blanks, used if the next word has to move to a new line.
      beforeX = x;
      int runStart = pos;
      // Blanks: spaces count for justification; a tab restarts it.
      for (; pos < n && (At(text_, pos) == ' ' || At(text_, pos) == mcTab); ++pos) {
        if (At(text_, pos) == ' ') {
          x += sw_;
          ++blanks;
        } else {
          x = NextTabStop(x);
          blanks = 0;
          runStart = justStart = pos;
        }
      }
      const int wordStart = pos;
      const uint8_t wordStyle = style_;
      const int wordWidth = MeasureWord(pos);
      const int wordEnd = pos;
      x += wordWidth;

      const bool atReturn = pos < n && At(text_, pos) == mcReturn;
      // Blanks at the caption's very end never force a new line.
      const bool overflow = x > in_.WrapWidth && wordStart < n;
      if (atReturn || overflow) {
        TLineRec line;
        int nextStart;
        uint8_t nextStyle;
        if (overflow && beforeX > 0 && wordEnd > wordStart) {
          // The word goes to the next line; trailing blanks stay here.
          line.End = wordStart;
          line.Width = beforeX;
          // Trailing blanks take no share in justification: in "one two  three", with "three"
          // moved down, 3 blanks less the final run of 2 leave 1. After a tab the run includes the
          // tab itself, so the difference can fall below 0.
          line.Blanks = std::max(blanks - (wordStart - runStart), 0);
          line.JustStart = justStart;
          nextStart = wordStart;
          // The next record starts before the word, so it needs the style from before the word's
          // own mark-up.
          nextStyle = wordStyle;
          x = wordWidth;
        } else {
          // A line break, or one word wider than the line: it stands alone.
          line.End = wordEnd;
          line.Width = x;
          line.JustStart = wordEnd;
          nextStart = wordEnd;
          // A return right after an overlong word is used up here too, so no empty line follows
          // it.
          if (nextStart < n && At(text_, nextStart) == mcReturn) {
            ++nextStart;
            if (nextStart < n && At(text_, nextStart) == mcLineFeed) ++nextStart;
          }
          nextStyle = style_;
          x = 0;
        }
        line.Start = lineStart;
        line.Style = lineStyle;
        Add(line);
        lineStart = nextStart;
        lineStyle = nextStyle;
        blanks = 0;
        justStart = nextStart;
        // A moved word is already measured; reading it again would toggle its mark-up twice.
        pos = std::max(wordEnd, nextStart);
        continue;
      }
      pos = wordEnd;
    }

    // Added even for an empty caption or after a final line break, so there is at least one
    // record.
    TLineRec last;
    last.Start = lineStart;
    last.End = pos;
    // For a caption ending in a space the width leaves out the final blanks, so alignment ignores
    // them.
    last.Width = n > 0 && At(text_, n - 1) == ' ' ? beforeX : x;
    last.JustStart = pos;
    last.Style = lineStyle;
    Add(last);
    return result_;
  }

 private:
  int Width(const char* Text, int Length) { return Length > 0 ? measure_.TextWidth(Text, Length) : 0; }

  int NextTabStop(int X) const {
    const int unit = in_.TabStops * sw_;
    if (unit <= 0) return X;  // no tab stops: a tab takes no room
    // Moves strictly forward: with a unit of 40, 39 goes to 40 and 40 goes to 80.
    return (X / unit + 1) * unit;
  }

  // Measures the word at Pos (up to a space, tab, line break or the end),
  // toggling the style at its mark-up; Pos ends at the word's end.
  int MeasureWord(int& Pos) {
    const int n = int(text_.size());
    int width = 0;
    int segment = Pos;
    while (Pos < n) {
      const unsigned char c = At(text_, Pos);
      if (c == ' ' || c == mcTab || c == mcReturn) break;
      if (!IsControl(c)) {
        ++Pos;
        continue;
      }
      width += Width(text_.data() + segment, Pos - segment);
      const uint8_t old = style_;
      // Takes neighbouring marks together, so the font is selected once for the group. The first
      // pass also steps over a control code that toggles nothing, which keeps the loop moving.
      do {
        style_ ^= ToggleBit(At(text_, Pos));
        ++Pos;
      } while (Pos < n && ToggleBit(At(text_, Pos)) != 0);
      // A highlight changes colours, not widths, so it needs no new font.
      if ((old ^ style_) & ~stHighlight) {
        measure_.SelectStyle(style_);
        sw_ = Width(" ", 1);
      }
      segment = Pos;
    }
    width += Width(text_.data() + segment, Pos - segment);
    return width;
  }

  // In "A&B" the "&" is at 1: position 1 stays 1, so a line starting there keeps its accelerator,
  // while the end at 2 becomes 3.
  void Add(TLineRec Line) {
    Line.Start = ToCaption(Line.Start, result_.AccelPos);
    Line.End = ToCaption(Line.End, result_.AccelPos);
    Line.JustStart = ToCaption(Line.JustStart, result_.AccelPos);
    result_.Widest = std::max(result_.Widest, int(Line.Width));
    ++result_.LineCount;
    addLine_(Line);
  }

  const TLayoutInput& in_;
  TTextMeasure& measure_;
  const std::function<void(const TLineRec&)>& addLine_;
  std::string_view text_;
  TLayoutResult result_;
  uint8_t style_ = 0;
  int sw_ = 0;
};

}  // namespace

uint8_t ToggleBit(unsigned char C) {
  switch (C) {
    case mcItalic: return stItalic;
    case mcBold: return stBold;
    case mcHighlight: return stHighlight;
    case mcAltFont: return stAltFont;
    case mcUnderline: return stUnderline;
    default: return 0;
  }
}

// Only the first "&" counts; later ones are ordinary text. The limit leaves room to add 1 to the
// position.
int AccelPosition(std::string_view Caption, bool ShowAccelChar) {
  if (!ShowAccelChar) return NoAccel;
  const size_t p = Caption.find('&');
  return p == std::string_view::npos || p > size_t(INT32_MAX - 1) ? NoAccel : int(p);
}

TLayoutResult LayoutCaption(const TLayoutInput& Input, TTextMeasure& Measure,
                            const std::function<void(const TLineRec&)>& AddLine) {
  return Layout(Input, Measure, AddLine).Run();
}

// Walks the original caption, "&" included, with the record's range cut to the caption's length.
uint8_t WalkLine(std::string_view Caption, const TLineRec& Rec, int AccelPos, bool Justified, uint8_t Style,
                 TLineVisitor& Visitor) {
  const int end = std::min(int(Rec.End), int(Caption.size()));
  int pos = std::max(int(Rec.Start), 0);
  bool justified = false;
  // Fires at most once a line. JustStart of a justified line is its start or a tab, and text runs
  // stop at tabs, so checking between runs is enough.
  auto checkJustify = [&] {
    if (Justified && !justified && Rec.Blanks > 0 && pos >= Rec.JustStart) {
      justified = true;
      Visitor.Justify();
    }
  };
  checkJustify();
  while (pos < end) {
    // Mark-up up to text, a tab or a rule.
    for (; pos < end; ++pos) {
      const unsigned char c = At(Caption, pos);
      if (!IsControl(c) || c == mcTab || c == mcDashes) break;
      if (const uint8_t bit = ToggleBit(c)) {
        Style ^= bit;
        Visitor.StyleChanged(Style, bit);
      }
    }
    // Plain text up to the next mark-up, the end or the accelerator.
    int stop = pos;
    while (stop < end && !IsControl(At(Caption, stop)) && stop != AccelPos) ++stop;
    if (stop > pos) {
      Visitor.Text(Caption.data() + pos, stop - pos);
      pos = stop;
    }
    if (pos >= end) break;
    const unsigned char c = At(Caption, pos);
    if (c == mcTab) {
      Visitor.Tab();
      ++pos;
    } else if (c == mcDashes) {
      Visitor.Dashes();
      // The rest of the line, with its mark-up, is not read, so the returned style may differ from
      // the next record's.
      break;
    } else if (pos == AccelPos) {
      // The "&" marks the next character; a last "&", or one before
      // mark-up, marks nothing.
      if (pos + 1 < end && !IsControl(At(Caption, pos + 1))) {
        Visitor.AccelChar(Caption.data() + pos + 1);
        pos += 2;
      } else {
        ++pos;
      }
    }
    checkJustify();
  }
  return Style;
}

}  // namespace plustext
