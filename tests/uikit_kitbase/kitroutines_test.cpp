// The kit's text, path and rectangle routines.
#include <gtest/gtest.h>

#include "kitroutines.h"

namespace {

// Pins down the text, font, path and rectangle helpers, mostly through tables of inputs and
// expected results, with the stress on edge cases such as empty input, trailing separators and
// truncation. Split runs SplitText on a list that already holds one entry, so a test can tell a
// list that was refilled from one that was left alone.
std::vector<std::string> Split(const std::string& text, char sep) {
  TStringList list;
  list.Add("stale");
  SplitText(text, sep, &list);
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

using Fields = std::vector<std::string>;

}  // namespace

TEST(KitTexts, BlankMeansSpacesOnly) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank("\t"));
  EXPECT_FALSE(IsBlank(" a "));
  // Trimming goes further than the blank test: tabs and line ends are removed here, while a lone
  // tab is not blank above.
  EXPECT_EQ(TrimText(" \t a b \r\n"), "a b");
}

TEST(KitTexts, JoinsTextsAndIntegers) {
  // An empty text keeps its place, so two separators stand side by side.
  EXPECT_EQ(JoinTexts({"a", "", "b"}, ';'), "a;;b");
  EXPECT_EQ(JoinTexts({"only"}, ','), "only");
  EXPECT_EQ(JoinTexts({}, ','), "");
  EXPECT_EQ(JoinIntegers({200, 0, 1}, ','), "200,0,1");
  EXPECT_EQ(JoinIntegers({-5, 2147483647}, '|'), "-5|2147483647");
}

TEST(KitTexts, SplitsAtSeparators) {
  struct Case {
    const char* text;
    Fields fields;
  } cases[] = {
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,b,", {"a", "b"}},
      {",", {""}},
      {",,", {"", ""}},
      {"abc", {"abc"}},
      {"200,0,1,10,20,810,620", {"200", "0", "1", "10", "20", "810", "620"}},
  };
  // A separator closes the field before it. A trailing one therefore adds no empty field: "a,b,"
  // gives two fields and "," gives one empty field.
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, ','), c.fields) << c.text;
}

TEST(KitTexts, SplitOfNothingKeepsTheList) {
  // Empty text returns before the list is cleared, so the old entry is still there.
  EXPECT_EQ(Split("", ','), Fields{"stale"});
  SplitText("a,b", ',', nullptr);  // no list: nothing, no crash
}

TEST(KitTexts, SplitsTextsOfAnyLength) {
  // Long texts split like short ones.
  std::string text;
  Fields expected;
  for (int i = 0; i < 200; ++i) {
    expected.push_back("field" + std::to_string(i));
    text += expected.back() + ",";
  }
  // The text has 1690 characters: 10 entries of 7, 90 of 8 and 100 of 9, commas included. Its last
  // comma adds no 201st field.
  ASSERT_GT(text.size(), 1000u);
  EXPECT_EQ(Split(text, ','), expected);
}

TEST(KitFonts, FontTextRoundTrip) {
  TFont font;
  font.SetName("Arial");
  font.SetSize(10);
  font.SetColor(clWindowText);
  font.SetStyle({fsBold});
  // The fields are name, size, colour, bold, italic, underline and strikeout. A colour with a
  // known name is written by that name, others as $ and eight hex digits, as the next text shows.
  EXPECT_EQ(FontToText(&font), "Arial,10,clWindowText,1,0,0,0");

  font.SetColor(0x123456);
  font.SetStyle({fsItalic, fsUnderline, fsStrikeOut});
  font.SetSize(14);
  font.SetName("Courier New");
  const std::string text = FontToText(&font);
  EXPECT_EQ(text, "Courier New,14,$00123456,0,1,1,1");

  TFont back;
  TextToFont(text, &back);
  EXPECT_EQ(back.Name(), "Courier New");
  EXPECT_EQ(back.Size(), 14);
  EXPECT_EQ(back.Color(), 0x123456);
  EXPECT_EQ(back.Style(), (TFontStyles{fsItalic, fsUnderline, fsStrikeOut}));
}

TEST(KitFonts, TextToFontRefusalsAndFallbacks) {
  TFont font;
  font.SetName("Arial");
  font.SetSize(12);
  font.SetStyle({fsBold});
  const std::string before = FontToText(&font);

  // Only exactly seven fields are accepted; any other number leaves the font untouched without an
  // error.
  TextToFont("Tahoma,9,clRed,0,0,0", &font);       // six fields: unchanged
  TextToFont("Tahoma,9,clRed,0,0,0,0,0", &font);   // eight fields: unchanged
  TextToFont("", &font);
  EXPECT_EQ(FontToText(&font), before);

  TextToFont("Tahoma,big,clRed,0,2,0,0", &font);   // size no number: 10; any non-zero style number counts
  EXPECT_EQ(FontToText(&font), "Tahoma,10,clRed,0,1,0,0");

  // An unknown colour or a style flag that is no number raises, unlike a bad size, which falls
  // back to 10.
  EXPECT_THROW(TextToFont("Tahoma,9,notacolour,0,0,0,0", &font), EConvertError);
  EXPECT_THROW(TextToFont("Tahoma,9,clRed,x,0,0,0", &font), EConvertError);
}

TEST(KitPaths, Backslashes) {
  struct Case {
    const char* in;
    const char* added;
    const char* removed;
  } cases[] = {
      {"C:\\Temp", "C:\\Temp\\", "C:\\Temp"},
      {"C:\\Temp\\", "C:\\Temp\\", "C:\\Temp"},
      {"", "\\", ""},
      {"  ", "  \\", "  "},
      {"\\", "\\", ""},
      {"a\\\\", "a\\\\", "a\\"},
  };
  // Adding never doubles a backslash that is there, and removing takes off one at most, so "a"
  // with two of them keeps one. Empty text gains a backslash, and spaces are not trimmed.
  for (const Case& c : cases) {
    EXPECT_EQ(AddBackslash(c.in), c.added) << '"' << c.in << '"';
    EXPECT_EQ(RemoveBackslash(c.in), c.removed) << '"' << c.in << '"';
  }
}

TEST(KitPaths, SystemAndProgramDirectories) {
  char buffer[MAX_PATH];
  GetWindowsDirectoryA(buffer, MAX_PATH);
  EXPECT_EQ(WindowsDirectory(), buffer);
  GetSystemDirectoryA(buffer, MAX_PATH);
  EXPECT_EQ(SystemDirectory(), buffer);
  GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string exe = buffer;
  // The + 1 keeps the final backslash: the program directory comes with one, and the prefix calls
  // below add or strip it on request.
  EXPECT_EQ(ProgramDirectory(), exe.substr(0, exe.rfind('\\') + 1));

  EXPECT_EQ(PrefixDirectory(ppWindows, true), AddBackslash(WindowsDirectory()));
  EXPECT_EQ(PrefixDirectory(ppSystem, false), RemoveBackslash(SystemDirectory()));
  EXPECT_EQ(PrefixDirectory(ppProgram, false), RemoveBackslash(ProgramDirectory()));
  EXPECT_EQ(PrefixDirectory(ppProgram, true), ProgramDirectory());
  // A fixed path has no directory of its own, and an unknown prefix gives the same empty text. No
  // backslash is added to it even though one is asked for.
  EXPECT_EQ(PrefixDirectory(ppFixed, true), "");
  EXPECT_EQ(PrefixDirectory(17, true), "");
}

TEST(KitRects, OffsetsAndExtents) {
  TRect r = Rect(10, 20, 30, 40);
  // Each number is added to its own side, so the rectangle can change size: 10 - 1 = 9, 20 + 2 =
  // 22, 30 + 3 = 33 and 40 - 4 = 36.
  OffsetRectSides(r, -1, 2, 3, -4);
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 22);
  EXPECT_EQ(r.right, 33);
  EXPECT_EQ(r.bottom, 36);
  int w = 0, h = 0;
  RectExtent(r, w, h);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 14);
}

TEST(KitRects, FitKeepsProportionsAtTheTopLeft) {
  struct Case {
    TRect source, dest, fitted;
  } cases[] = {
      {Rect(0, 0, 200, 100), Rect(10, 10, 110, 110), Rect(10, 10, 110, 60)},   // width limits
      {Rect(0, 0, 100, 200), Rect(10, 10, 110, 110), Rect(10, 10, 60, 110)},   // height limits
      {Rect(0, 0, 30, 30), Rect(0, 0, 100, 50), Rect(0, 0, 50, 50)},           // grows
      {Rect(0, 0, 3, 7), Rect(0, 0, 10, 10), Rect(0, 0, 4, 10)},               // truncated
      {Rect(0, 0, 0, 50), Rect(5, 5, 105, 105), Rect(5, 5, 5, 105)},           // no width
      {Rect(0, 0, 0, 0), Rect(5, 5, 105, 105), Rect(5, 5, 5, 5)},              // empty source
  };
  for (const Case& c : cases) {
    // The tighter side sets the scale and the other follows, cut to whole pixels: 3 x 7 in a 10 x
    // 10 box is limited by its height, and 3 * 10 / 7 = 4.28 becomes 4. Zero-sized sources must
    // not cause a division by zero.
    TRect r = FitRect(c.source, c.dest);
    EXPECT_TRUE(EqualRect(&r, &c.fitted)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(KitRects, RotationGivesTheBoundingBoxAtTheOrigin) {
  struct Case {
    TRect in;
    double angle;
    TRect out;
  } cases[] = {
      {Rect(0, 0, 100, 50), 90, Rect(0, 0, 50, 100)},
      {Rect(0, 0, 100, 50), 180, Rect(0, 0, 100, 50)},
      {Rect(10, 10, 110, 60), -90, Rect(0, 0, 50, 100)},
      {Rect(0, 0, 100, 100), 45, Rect(0, 0, 142, 142)},
      {Rect(7, 8, 101, 51), 0, Rect(7, 8, 101, 51)},  // unchanged, not moved
  };
  for (const Case& c : cases) {
    TRect r = c.in;
    // Sizes round up, so the box holds the whole shape: at 45 degrees 100 * 1.4142 = 141.42
    // becomes 142. Right angles must still come out exact, without an extra pixel from
    // floating-point error.
    RotateRect(r, c.angle);
    EXPECT_TRUE(EqualRect(&r, &c.out))
        << c.angle << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(KitNumbers, Extremes) {
  EXPECT_EQ(MaxOfIntegers({3, -7, 12, 5}), 12);
  EXPECT_EQ(MinOfIntegers({3, -7, 12, 5}), -7);
  EXPECT_EQ(MaxOfIntegers({4}), 4);
  EXPECT_EQ(MinOfIntegers({4}), 4);
  EXPECT_DOUBLE_EQ(MinOfReals({2.5, -0.25, 1e9}), -0.25);
  // An empty list has no extreme, and the result is 0 rather than an error.
  EXPECT_EQ(MaxOfIntegers({}), 0);
  EXPECT_DOUBLE_EQ(MinOfReals({}), 0.0);
}
