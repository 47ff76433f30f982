// The rich text label's mark-up: a caption laid out into lines, and a laid
// out line walked for painting. Byte-level (no Windows header): the label
// (pluslabl.h) measures and draws, this unit decides where lines break and
// what each character does.
//
// Mark-up: 1 italic, 2 bold, 3 highlight, 4 alternate font, 21 underline
// (each toggles), 9 tab, 13 line break (an LF after it is skipped), 16 a
// dashed rule to the right edge; any other code below 27 has no effect and no
// width. With the accelerator shown, the caption's first "&" is not drawn and
// the character after it is drawn underlined.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plustext {

// Bits of the running style: the font style bits first, then the label's own.
enum : uint8_t {
  stBold = 1,
  stItalic = 2,
  stUnderline = 4,
  stStrikeOut = 8,
  stHighlight = 16,
  stAltFont = 32,
  stFontBits = stBold | stItalic | stUnderline | stStrikeOut,
};

// Mark-up characters.
enum : unsigned char {
  mcItalic = 1,
  mcBold = 2,
  mcHighlight = 3,
  mcAltFont = 4,
  mcTab = 9,
  mcLineFeed = 10,
  mcReturn = 13,
  mcDashes = 16,
  mcUnderline = 21,
  mcLastControl = 26,  // codes up to here are mark-up, never text
};

// The style bit a mark-up character toggles; 0 for any other character.
uint8_t ToggleBit(unsigned char C);

// No accelerator in the caption.
inline constexpr int NoAccel = INT32_MAX;

// One laid-out line, 24 bytes as the label's line list keeps it. Indexes
// are caption positions that count the accelerator's "&".
struct TLineRec {
  int32_t Start = 0;
  int32_t End = 0;
  int32_t Width = 0;       // pixels, without the blanks that end a wrapped line
  int32_t Blanks = 0;      // the blanks justification stretches
  int32_t JustStart = 0;   // justification applies from here (line start, or past the last tab)
  uint8_t Style = 0;       // the running style at the line's start
  uint8_t Reserved[3] = {};
};
static_assert(sizeof(TLineRec) == 24, "line records are 24 bytes");

// Text widths in the label's fonts.
class TTextMeasure {
 public:
  virtual ~TTextMeasure() = default;
  // The font of the style's alternate-font bit with the style's font bits.
  virtual void SelectStyle(uint8_t Style) = 0;
  virtual int TextWidth(const char* Text, int Length) = 0;
};

struct TLayoutInput {
  std::string_view Caption;
  bool ShowAccelChar = true;
  int WrapWidth = INT32_MAX;  // pixels a line may take; INT32_MAX without word wrap
  int TabStops = 8;           // tab stop distance in space widths
  uint8_t FontStyle = 0;      // the font's own style bits
};

struct TLayoutResult {
  int AccelPos = NoAccel;  // caption index of the accelerator's "&"
  int Widest = 0;          // the widest line's width
  int LineCount = 0;
};

// The caption index of the accelerator's "&" (the first one), or NoAccel.
int AccelPosition(std::string_view Caption, bool ShowAccelChar);

// Lays the caption out, handing each line to AddLine in order.
TLayoutResult LayoutCaption(const TLayoutInput& Input, TTextMeasure& Measure,
                            const std::function<void(const TLineRec&)>& AddLine);

// What painting one line does, in order.
class TLineVisitor {
 public:
  virtual ~TLineVisitor() = default;
  // A mark-up character toggled Bit; Style is the new running style.
  virtual void StyleChanged(uint8_t Style, uint8_t Bit) = 0;
  virtual void Text(const char* Text, int Length) = 0;
  virtual void Tab() = 0;
  // Dashes to the right edge; nothing more is drawn on the line.
  virtual void Dashes() = 0;
  // The character after the accelerator's "&", drawn underlined.
  virtual void AccelChar(const char* Char) = 0;
  // Justification starts here (once per line, only when it applies).
  virtual void Justify() = 0;
};

// Walks line Rec of Caption (with its "&") from the running style Style and
// returns the style where the walk ended (a rule ends it early: the next
// line starts from its own record's style).
uint8_t WalkLine(std::string_view Caption, const TLineRec& Rec, int AccelPos, bool Justified, uint8_t Style,
                 TLineVisitor& Visitor);

}  // namespace plustext
