// The rich label's mark-up: line breaking, widths and the painting walk,
// measured with a fake font whose widths are easy to add up.
#include "plustext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plustext;

namespace {

// Characters are 5 pixels wide and spaces 3; bold adds 1 to each, the
// alternate font makes them 8 and 5.
class FakeMeasure : public TTextMeasure {
 public:
  void SelectStyle(uint8_t Style) override {
    style = Style;
    selections.push_back(Style);
  }
  int TextWidth(const char* Text, int Length) override {
    int w = 0;
    for (int i = 0; i < Length; ++i) {
      const bool space = Text[i] == ' ';
      if (style & stAltFont) w += space ? 5 : 8;
      else w += (space ? 3 : 5) + ((style & stBold) ? 1 : 0);
    }
    return w;
  }
  uint8_t style = 0;
  std::vector<uint8_t> selections;
};

struct Laid {
  TLayoutResult result;
  std::vector<TLineRec> lines;
  std::vector<uint8_t> selections;
};

Laid Lay(const std::string& Caption, int Wrap = INT32_MAX, bool Accel = false, int TabStops = 8) {
  FakeMeasure m;
  Laid out;
  TLayoutInput in;
  in.Caption = Caption;
  in.WrapWidth = Wrap;
  in.ShowAccelChar = Accel;
  in.TabStops = TabStops;
  out.result = LayoutCaption(in, m, [&](const TLineRec& r) { out.lines.push_back(r); });
  out.selections = m.selections;
  return out;
}

struct Line {
  int start, end, width, blanks, justStart;
};

void ExpectLines(const Laid& Got, const std::vector<Line>& Want, const std::string& Context) {
  ASSERT_EQ(Got.lines.size(), Want.size()) << Context;
  for (size_t i = 0; i < Want.size(); ++i) {
    const TLineRec& r = Got.lines[i];
    EXPECT_EQ(r.Start, Want[i].start) << Context << " line " << i;
    EXPECT_EQ(r.End, Want[i].end) << Context << " line " << i;
    EXPECT_EQ(r.Width, Want[i].width) << Context << " line " << i;
    EXPECT_EQ(r.Blanks, Want[i].blanks) << Context << " line " << i;
    EXPECT_EQ(r.JustStart, Want[i].justStart) << Context << " line " << i;
  }
  EXPECT_EQ(Got.result.LineCount, int(Want.size())) << Context;
}

}  // namespace

TEST(PlusTextLayout, BreaksLinesAsTheTableSays) {
  struct Case {
    const char* name;
    std::string caption;
    int wrap;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {"empty caption: one empty line", "", INT32_MAX, {{0, 0, 0, 0, 0}}},
      {"one line", "ab cd", INT32_MAX, {{0, 5, 23, 0, 5}}},
      // "aaa bbb" is 33 wide; " ccc" would make 51 > 40. The trailing blank
      // stays on the first line, the inner one is stretched.
      {"wrap before the word that overflows", "aaa bbb ccc", 40, {{0, 8, 33, 1, 0}, {8, 11, 15, 0, 11}}},
      {"CR LF breaks once", "ab\r\ncd", INT32_MAX, {{0, 2, 10, 0, 2}, {4, 6, 10, 0, 6}}},
      {"CR alone breaks", "ab\rcd", INT32_MAX, {{0, 2, 10, 0, 2}, {3, 5, 10, 0, 5}}},
      {"CR CR gives an empty line", "ab\r\rcd", INT32_MAX, {{0, 2, 10, 0, 2}, {3, 3, 0, 0, 3}, {4, 6, 10, 0, 6}}},
      {"a closing CR leaves an empty last line", "ab\r\n", INT32_MAX, {{0, 2, 10, 0, 2}, {4, 4, 0, 0, 4}}},
      {"trailing blanks take no width", "ab  ", INT32_MAX, {{0, 4, 10, 0, 4}}},
      // The long word is alone on its line between its neighbours.
      {"long word after a word", "aa bbbbbbbbbb cc", 20,
       {{0, 3, 10, 0, 0}, {3, 14, 50, 0, 3}, {14, 16, 10, 0, 16}}},
      {"long first word stands alone", "bbbbbbbbbb cc", 20, {{0, 10, 50, 0, 10}, {10, 13, 13, 0, 13}}},
      {"long word before a CR", "aa bbbbbbbbbb\rc", 20, {{0, 3, 10, 0, 0}, {3, 13, 50, 0, 13}, {14, 15, 5, 0, 15}}},
      // Blanks before the word that wraps are not stretched: 3 blanks, 1 trails.
      {"inner blanks counted", "a b c dd", 25, {{0, 6, 21, 2, 0}, {6, 8, 10, 0, 8}}},
      // A tab restarts the count and justification starts at it.
      {"tab before a wrap", "a\tb c dd", 40, {{0, 6, 37, 1, 1}, {6, 8, 10, 0, 8}}},
      {"other control codes have no width", "a\x05\nb", INT32_MAX, {{0, 4, 10, 0, 4}}},
      {"codes 27 to 31 are text", "a\x1b", INT32_MAX, {{0, 2, 10, 0, 2}}},
      {"bytes above 127 are text", "\xe9t\xe9", INT32_MAX, {{0, 3, 15, 0, 3}}},
  };
  for (const Case& c : cases) ExpectLines(Lay(c.caption, c.wrap), c.lines, c.name);
}

TEST(PlusTextLayout, TabsStopEveryTabStopsSpaces) {
  // A space is 3 wide: stops every 24 pixels with 8, every 6 with 2.
  EXPECT_EQ(Lay("a\tb").lines[0].Width, 24 + 5);
  EXPECT_EQ(Lay("\tb").lines[0].Width, 24 + 5);
  EXPECT_EQ(Lay("aaaaa\tb").lines[0].Width, 48 + 5);  // 25 is past the first stop
  EXPECT_EQ(Lay("a\tb", INT32_MAX, false, 2).lines[0].Width, 6 + 5);
  // No tab stops at all: a tab takes no room rather than dividing by zero.
  EXPECT_EQ(Lay("a\tb", INT32_MAX, false, 0).lines[0].Width, 10);
  EXPECT_EQ(Lay("a\tb", INT32_MAX, false, -3).lines[0].Width, 10);
}

TEST(PlusTextLayout, MarkupSwitchesTheMeasuringFont) {
  // "a" 5, bold "bb" 12, " " 3, "c" 5.
  Laid bold = Lay("a\x02" "bb\x02 c");
  EXPECT_EQ(bold.lines[0].Width, 25);
  EXPECT_EQ(bold.selections, (std::vector<uint8_t>{0, stBold, 0}));

  // The alternate font: 8 per character; its spaces are 5 wide.
  EXPECT_EQ(Lay("\x04" "ab c").lines[0].Width, 8 + 8 + 5 + 8);

  // A run of mark-up selects the font once, with every bit of the run.
  Laid run = Lay("\x02\x01\x15x");
  EXPECT_EQ(run.selections, (std::vector<uint8_t>{0, stBold | stItalic | stUnderline}));

  // Highlight alone changes colours, not the font.
  Laid hl = Lay("a\x03" "b\x03");
  EXPECT_EQ(hl.selections, (std::vector<uint8_t>{0}));
  EXPECT_EQ(hl.lines[0].Width, 10);

  // The style at a wrapped line's start is kept in its record.
  Laid wrapped = Lay("\x02" "aaa bbb", 30);
  ASSERT_EQ(wrapped.lines.size(), 2u);
  EXPECT_EQ(wrapped.lines[0].Style, 0);
  EXPECT_EQ(wrapped.lines[1].Style, stBold);
  EXPECT_EQ(wrapped.lines[1].Start, 5);
  // Mark-up opening the wrapped word belongs to the next line.
  Laid opening = Lay("aaa \x02" "bbb", 30);
  ASSERT_EQ(opening.lines.size(), 2u);
  EXPECT_EQ(opening.lines[1].Start, 4);
  EXPECT_EQ(opening.lines[1].Style, 0);
}

TEST(PlusTextLayout, TheAcceleratorIsCountedInPositionsButNotMeasured) {
  EXPECT_EQ(AccelPosition("a&b&c", true), 1);
  EXPECT_EQ(AccelPosition("a&b", false), NoAccel);
  EXPECT_EQ(AccelPosition("abc", true), NoAccel);

  Laid one = Lay("a&bc d", INT32_MAX, true);
  EXPECT_EQ(one.result.AccelPos, 1);
  ExpectLines(one, {{0, 6, 23, 0, 6}}, "one line");

  // "ab &cd": the second line starts at the "&" and ends past it.
  ExpectLines(Lay("ab &cd", 20, true), {{0, 3, 10, 0, 0}, {3, 6, 10, 0, 6}}, "wrapped");
  // A second "&" is text.
  EXPECT_EQ(Lay("&a&b", INT32_MAX, true).lines[0].Width, 15);
  // Without the accelerator shown every "&" is text.
  EXPECT_EQ(Lay("&a&b").lines[0].Width, 20);
}

TEST(PlusTextLayout, WidestLineIsReported) {
  EXPECT_EQ(Lay("a\rabc\rab").result.Widest, 15);
  EXPECT_EQ(Lay("").result.Widest, 0);
}

namespace {

// Records what painting a line does, as text.
class Recorder : public TLineVisitor {
 public:
  void StyleChanged(uint8_t Style, uint8_t Bit) override {
    log += "[" + std::to_string(Bit) + ":" + std::to_string(Style) + "]";
  }
  void Text(const char* T, int N) override { log += "'" + std::string(T, size_t(N)) + "'"; }
  void Tab() override { log += "<tab>"; }
  void Dashes() override { log += "<rule>"; }
  void AccelChar(const char* C) override { log += "_" + std::string(1, *C) + "_"; }
  void Justify() override { log += "<just>"; }
  std::string log;
};

std::string Walk(const std::string& Caption, TLineRec Rec, int Accel = NoAccel, bool Justified = false,
                 uint8_t Style = 0, uint8_t* EndStyle = nullptr) {
  Recorder r;
  uint8_t s = WalkLine(Caption, Rec, Accel, Justified, Style, r);
  if (EndStyle) *EndStyle = s;
  return r.log;
}

TLineRec Rec(int Start, int End, int Blanks = 0, int JustStart = -1) {
  TLineRec r;
  r.Start = Start;
  r.End = End;
  r.Blanks = Blanks;
  r.JustStart = JustStart < 0 ? End : JustStart;
  return r;
}

}  // namespace

TEST(PlusTextWalk, VisitsTextMarkupTabsRulesAndTheAccelerator) {
  struct Case {
    const char* name;
    std::string caption;
    TLineRec rec;
    int accel;
    bool justified;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain", "ab cd", Rec(0, 5), NoAccel, false, "'ab cd'"},
      {"bold word", "a \x02" "b\x02 c", Rec(0, 7), NoAccel, false, "'a '[1:1]'b'[1:0]' c'"},
      {"highlight", "\x03x\x03", Rec(0, 3), NoAccel, false, "[16:16]'x'[16:0]"},
      {"mark-up run", "\x02\x04x", Rec(0, 3), NoAccel, false, "[1:1][32:33]'x'"},
      {"other codes skipped", "a\x05\x0a" "b", Rec(0, 4), NoAccel, false, "'a''b'"},
      {"tab", "a\tb", Rec(0, 3), NoAccel, false, "'a'<tab>'b'"},
      {"rule ends the line", "ab\x10" "cd\x02", Rec(0, 6), NoAccel, false, "'ab'<rule>"},
      {"accelerator", "a&bc", Rec(0, 4), 1, false, "'a'_b_'c'"},
      {"second & is text", "&a&b", Rec(0, 4), 0, false, "_a_'&b'"},
      {"& at the end marks nothing", "ab&", Rec(0, 3), 2, false, "'ab'"},
      {"& before mark-up marks nothing", "a&\x02" "b", Rec(0, 4), 1, false, "'a'[1:1]'b'"},
      {"only the line's part", "ab cd ef", Rec(3, 6), NoAccel, false, "'cd '"},
      {"justified from the start", "a b", Rec(0, 3, 1, 0), NoAccel, true, "<just>'a b'"},
      {"justified after the tab", "a\tb c", Rec(0, 5, 1, 1), NoAccel, true, "'a'<tab><just>'b c'"},
      {"no blanks, no justification", "ab", Rec(0, 2, 0, 0), NoAccel, true, "'ab'"},
      {"not justified", "a b", Rec(0, 3, 1, 0), NoAccel, false, "'a b'"},
      {"record past the caption's end", "ab", Rec(0, 9), NoAccel, false, "'ab'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.caption, c.rec, c.accel, c.justified), c.want) << c.name;
}

TEST(PlusTextWalk, CarriesTheRunningStyle) {
  uint8_t end = 0;
  EXPECT_EQ(Walk("x\x02y", Rec(0, 3), NoAccel, false, stItalic, &end), "'x'[1:3]'y'");
  EXPECT_EQ(end, stItalic | stBold);
}

TEST(PlusTextLayout, LaidOutLinesWalkBackToTheWholeCaption) {
  // Every character of the caption is in exactly one line or is a line
  // break between two of them.
  const std::string caption = "one \x02two\x02 three\tfour\r\nfive six &seven eight nine";
  Laid laid = Lay(caption, 60, true);
  ASSERT_GT(laid.lines.size(), 3u);
  std::string text;
  for (const TLineRec& r : laid.lines) {
    Recorder rec;
    WalkLine(caption, r, laid.result.AccelPos, false, r.Style, rec);
    text += rec.log + "|";
  }
  std::string flat;
  for (char c : text)
    if (c != '\'') flat += c;
  EXPECT_EQ(flat, "one [1:1]two[1:0] |three<tab>|four|five six |_s_even eight |nine|");
}
