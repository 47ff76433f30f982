// The rich text label on a form: layout with the real fonts, painting
// (measured on the pixels, never exact glyphs), sizing and the line list.
#include "pluslabl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "forms.h"
#include "pixels.h"

using orvo::test::Image;
using orvo::test::ImageFromBitmap;
using orvo::test::ImageOfPaint;
using orvo::test::SamePixels;

namespace {

// Ink: the dark pixels of black text on white.
bool Ink(const orvo::test::Rgba& p) { return p.r + p.g + p.b < 300; }

struct Extent {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // right and bottom inclusive
  bool empty() const { return right < 0; }
};

Extent InkExtent(const Image& image, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = image.width;
  if (y1 < 0) y1 = image.height;
  Extent e;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (Ink(image.at(x, y))) {
        e.left = std::min(e.left, x);
        e.top = std::min(e.top, y);
        e.right = std::max(e.right, x);
        e.bottom = std::max(e.bottom, y);
      }
  return e;
}

// The ink rows' tops: the first row of each run of rows with ink.
std::vector<int> InkRunTops(const Image& image) {
  std::vector<int> tops;
  bool previous = false;
  for (int y = 0; y < image.height; ++y) {
    bool any = false;
    for (int x = 0; x < image.width && !any; ++x) any = Ink(image.at(x, y));
    if (any && !previous) tops.push_back(y);
    previous = any;
  }
  return tops;
}

class PlusLabelTest : public ::testing::Test {
 protected:
  static inline TForm* form = nullptr;

  static void SetUpTestSuite() {
    form = new TForm(nullptr);
    form->SetBounds(50, 50, 500, 400);
    form->HandleNeeded();
  }
  static void TearDownTestSuite() {
    delete form;
    form = nullptr;
  }
  void TearDown() override {
    while (form->ComponentCount() > 0) delete form->Components(form->ComponentCount() - 1);
  }

  // A label with a known font, black on white.
  TPlusLabel* Make(const std::string& Caption, int Width = 300, int Height = 60) {
    auto* label = new TPlusLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetBounds(0, 0, Width, Height);
    label->SetColor(clWhite);
    label->Font()->SetName("Tahoma");
    label->Font()->SetSize(10);
    label->Font()->SetColor(clBlack);
    label->SetCaption(Caption);
    return label;
  }

  // What the label paints, through the device context its parent hands over.
  static Image Render(TControl* Control) {
    return ImageOfPaint(
        Control->Width(), Control->Height(), [Control](HDC dc) { Control->Perform(WM_PAINT, WPARAM(dc), 0); },
        static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }

  // Runs of text drawn from the label's first baseline, black on white.
  static Image Reference(TPlusLabel* Label, const std::vector<std::pair<std::string, TFont*>>& Runs) {
    const int w = Label->Width(), h = Label->Height();
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
    TEXTMETRICA tm{};
    SelectObject(dc, Label->Font()->Handle());
    GetTextMetricsA(dc, &tm);
    MoveToEx(dc, 0, Label->LineHeight() - tm.tmDescent - 1, nullptr);
    for (const auto& [text, font] : Runs) {
      SelectObject(dc, font->Handle());
      ExtTextOutA(dc, 0, 0, ETO_CLIPPED, &all, text.data(), UINT(text.size()), nullptr);
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, old);
    DeleteDC(dc);
    Image image = ImageFromBitmap(bitmap);
    DeleteObject(bitmap);
    return image;
  }

  // The width of text in a font like the label's.
  static int TextWidth(const std::string& Text, int Size = 10, bool Bold = false) {
    TFont font;
    font.SetName("Tahoma");
    font.SetSize(Size);
    if (Bold) font.SetStyle({fsBold});
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    SIZE size{};
    GetTextExtentPoint32A(dc, Text.data(), int(Text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
  }

  static TEXTMETRICA Metrics(int Size = 10) {
    TFont font;
    font.SetName("Tahoma");
    font.SetSize(Size);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm;
  }
};

}  // namespace

TEST_F(PlusLabelTest, LinesAreMeasuredInTheirOwnFonts) {
  TPlusLabel* label = Make("ab \x02" "cd\x02 ef");
  ASSERT_EQ(label->LineCount(), 1);
  EXPECT_EQ(label->Lines(0).Width, TextWidth("ab ") + TextWidth("cd", 10, true) + TextWidth(" ef"));

  // The alternate font measures its own text.
  TFont big;
  big.SetName("Tahoma");
  big.SetSize(20);
  label->SetAltFont(&big);
  label->SetCaption("ab\x04" "cd\x04");
  EXPECT_EQ(label->Lines(0).Width, TextWidth("ab") + TextWidth("cd", 20));
  // Changing the alternate font itself lays the caption out again.
  label->AltFont()->SetSize(30);
  EXPECT_EQ(label->Lines(0).Width, TextWidth("ab") + TextWidth("cd", 30));
}

TEST_F(PlusLabelTest, BoldAndAlternateFontShowOnTheScreen) {
  // The label draws what ExtTextOut draws with each run's font.
  TFont regular, bold, big;
  for (TFont* f : {&regular, &bold, &big}) {
    f->SetName("Tahoma");
    f->SetSize(10);
  }
  bold.SetStyle({fsBold});
  big.SetSize(24);

  TPlusLabel* label = Make("Wa \x02" "Wa\x02 Wa", 300, 60);
  EXPECT_TRUE(SamePixels(Reference(label, {{"Wa ", &regular}, {"Wa", &bold}, {" Wa", &regular}}), Render(label)));

  label->SetCaption("a\x04" "W\x04" "a");
  label->AltFont()->Assign(&big);
  label->SetLineHeight(50);
  EXPECT_TRUE(SamePixels(Reference(label, {{"a", &regular}, {"W", &big}, {"a", &regular}}), Render(label)));
}

TEST_F(PlusLabelTest, TabsStopEveryTabStopsSpaceWidthsFromTheLeftMargin) {
  const int stop = 8 * TextWidth(" ");
  TPlusLabel* label = Make("a\tH");
  const Extent h = InkExtent(Render(label), TextWidth("a") + 1);
  EXPECT_GE(h.left, stop);
  EXPECT_LE(h.left, stop + 2);

  label->SetLeftMargin(10);
  const Extent moved = InkExtent(Render(label), 10 + TextWidth("a") + 1);
  EXPECT_EQ(moved.left, h.left + 10);

  label->SetTabStops(2);
  label->SetLeftMargin(0);
  const int unit = 2 * TextWidth(" ");
  const int stop2 = (TextWidth("a") / unit + 1) * unit;
  const Extent closer = InkExtent(Render(label), TextWidth("a") + 1);
  EXPECT_GE(closer.left, stop2);
  EXPECT_LE(closer.left, stop2 + 2);
}

TEST_F(PlusLabelTest, ARuleRunsToTheRightEdgeAndEndsTheLine) {
  TPlusLabel* rule = Make("ab\x10" "cd", 200, 30);
  TPlusLabel* alone = Make("ab\x10", 200, 30);
  const Image image = Render(rule);
  // Dashes reach the last column.
  EXPECT_FALSE(InkExtent(image, 195, 0, 200).empty());
  // Nothing after the rule is drawn.
  EXPECT_TRUE(SamePixels(Render(alone), image));
}

TEST_F(PlusLabelTest, JustifiedLinesFillTheWidthButNotTheLastOne) {
  const std::string text =
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen";
  TPlusLabel* ragged = Make(text, 200, 120);
  ragged->SetWordWrap(true);
  TPlusLabel* justified = Make(text, 200, 120);
  justified->SetWordWrap(true);
  justified->SetJustified(true);
  justified->SetRightMargin(10);
  ragged->SetRightMargin(10);
  ASSERT_GE(justified->LineCount(), 3);
  ASSERT_EQ(justified->LineCount(), ragged->LineCount());
  const int pitch = justified->LineHeight();
  const Image j = Render(justified), r = Render(ragged);
  // The first line ends at the right margin, stretched...
  const Extent firstJ = InkExtent(j, 0, 0, 200, pitch), firstR = InkExtent(r, 0, 0, 200, pitch);
  EXPECT_GE(firstJ.right, 200 - 10 - 3);
  EXPECT_LE(firstJ.right, 200 - 10);
  EXPECT_GT(firstJ.right, firstR.right);
  // ...the last line of the paragraph is not.
  const int last = justified->LineCount() - 1;
  const Extent lastJ = InkExtent(j, 0, last * pitch, 200, (last + 1) * pitch);
  const Extent lastR = InkExtent(r, 0, last * pitch, 200, (last + 1) * pitch);
  EXPECT_EQ(lastJ.right, lastR.right);

  // A line ended by a CR is not stretched either.
  justified->SetCaption("one two\rthree");
  const Image withCR = Render(justified);
  justified->SetJustified(false);
  EXPECT_TRUE(SamePixels(Render(justified), withCR));
}

TEST_F(PlusLabelTest, JustificationStartsAfterTheLastTab) {
  // The text before the tab and the tab stop keep their places.
  const std::string text = "a\tbb cc ddddddddddddddd eeeeeeeeeeeeeee fffffffffffffff";
  TPlusLabel* ragged = Make(text, 220, 80);
  ragged->SetWordWrap(true);
  TPlusLabel* justified = Make(text, 220, 80);
  justified->SetWordWrap(true);
  justified->SetJustified(true);
  ASSERT_GE(justified->LineCount(), 2);
  EXPECT_EQ(justified->Lines(0).JustStart, 1);
  ASSERT_GT(220 - ragged->Lines(0).Width, 10) << "the first line needs room to stretch";
  const int stop = 8 * TextWidth(" ");
  const int pitch = justified->LineHeight();
  const Image j = Render(justified), r = Render(ragged);
  // "a" and "b" stand where they stand unjustified.
  EXPECT_EQ(InkExtent(j, 0, 0, stop + TextWidth("b"), pitch).right,
            InkExtent(r, 0, 0, stop + TextWidth("b"), pitch).right);
  EXPECT_GT(InkExtent(j, 0, 0, 220, pitch).right, InkExtent(r, 0, 0, 220, pitch).right);
}

TEST_F(PlusLabelTest, LineBreaksAndLongWords) {
  TPlusLabel* label = Make("ab\r\ncd");
  EXPECT_EQ(label->LineCount(), 2);
  EXPECT_EQ(label->Lines(1).Start, 4);

  // A word longer than the wrap width stands alone and is not broken.
  label->SetWordWrap(true);
  label->SetWidth(TextWidth("aa bb"));
  label->SetCaption("aa bbbbbbbbbbbbbbbbbbbbbbbb cc");
  ASSERT_EQ(label->LineCount(), 3);
  EXPECT_EQ(label->Lines(1).Start, 3);
  EXPECT_EQ(label->Lines(2).Start, 28);
  // A new width lays it out again.
  label->SetWidth(500);
  EXPECT_EQ(label->LineCount(), 1);
}

TEST_F(PlusLabelTest, TheAcceleratorIsUnderlinedAndTheSecondAmpersandShown) {
  TPlusLabel* accel = Make("&Wa&b", 200, 30);
  TPlusLabel* plain = Make("Wa&b", 200, 30);
  plain->SetShowAccelChar(false);
  const Image a = Render(accel), p = Render(plain);
  // The same glyphs at the same places ("&" first not drawn, the second
  // drawn), plus the underline under "W". The glyphs are compared above the
  // underline, which spans the "W"'s whole advance: in some fonts it starts
  // left of the glyph's ink.
  const Extent inkP = InkExtent(p), inkA = InkExtent(a, 0, 0, a.width, inkP.bottom + 1);
  EXPECT_EQ(inkA.left, inkP.left);
  EXPECT_NEAR(inkA.right, inkP.right, 1);
  const int wWidth = TextWidth("W");
  EXPECT_GT(InkExtent(a, 0, inkP.bottom + 1, wWidth).bottom, inkP.bottom);
  EXPECT_TRUE(InkExtent(a, wWidth + 1, inkP.bottom + 1).empty());
}

TEST_F(PlusLabelTest, LineHeightFollowsTheFontOrStaysFixed) {
  const TEXTMETRICA tm = Metrics();
  TPlusLabel* label = Make("H\rH\rH", 100, 100);
  EXPECT_EQ(label->LineHeight(), tm.tmHeight + tm.tmInternalLeading);
  std::vector<int> tops = InkRunTops(Render(label));
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_EQ(tops[1] - tops[0], label->LineHeight());

  label->SetLineHeight(15);
  tops = InkRunTops(Render(label));
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_EQ(tops[1] - tops[0], 15);
  EXPECT_EQ(tops[2] - tops[1], 15);
  // A bigger font keeps the fixed pitch.
  label->Font()->SetSize(12);
  EXPECT_EQ(label->LineHeight(), 15);

  // Back to automatic: the pitch follows the font again.
  label->SetLineHeight(0);
  const TEXTMETRICA big = Metrics(12);
  EXPECT_EQ(label->LineHeight(), big.tmHeight + big.tmInternalLeading);
}

TEST_F(PlusLabelTest, TopOriginScrollsWholeLines) {
  TPlusLabel* scrolled = Make("A\rB\rC\rD", 60, 40);
  scrolled->SetLineHeight(15);
  scrolled->SetTopOrigin(30);
  TPlusLabel* third = Make("C\rD", 60, 40);
  third->SetLineHeight(15);
  EXPECT_TRUE(SamePixels(Render(third), Render(scrolled)));

  scrolled->SetLeftOrigin(5);
  third->SetLeftMargin(-5);
  EXPECT_TRUE(SamePixels(Render(third), Render(scrolled)));
}

TEST_F(PlusLabelTest, AutoSizeTakesTheLinesAndMargins) {
  TPlusLabel* label = Make("abc\rabcdef");
  label->SetLeftMargin(3);
  label->SetRightMargin(4);
  label->SetAutoSize(true);
  EXPECT_EQ(label->Width(), TextWidth("abcdef") + 7);
  EXPECT_EQ(label->Height(), 2 * label->LineHeight());

  label->SetBorderStyle(bsSingle);
  EXPECT_EQ(label->Width(), TextWidth("abcdef") + 9);
  EXPECT_EQ(label->Height(), 2 * label->LineHeight() + 2);

  label->SetLineHeight(20);
  EXPECT_EQ(label->Height(), 42);

  // With word wrap only the height follows.
  label->SetWordWrap(true);
  label->SetWidth(40);
  EXPECT_EQ(label->Width(), 40);
  EXPECT_EQ(label->Height(), label->LineCount() * 20 + 2);
}

TEST_F(PlusLabelTest, HighlightPaintsItsColoursAndTabGaps) {
  TPlusLabel* label = Make("a\x03" "XX\tXX\x03", 200, 30);
  label->SetHighlightColor(clRed);
  label->SetHighlightBackgnd(clYellow);
  const Image image = Render(label);
  int red = 0, yellowInGap = 0;
  const int gapFrom = TextWidth("aXX") + 2, gapTo = 8 * TextWidth(" ") - 1;
  for (int y = 0; y < label->LineHeight() - 1; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto& p = image.at(x, y);
      if (p.r > 200 && p.g < 80 && p.b < 80) ++red;
      if (x >= gapFrom && x < gapTo && p.r > 200 && p.g > 200 && p.b < 80) ++yellowInGap;
    }
  EXPECT_GT(red, 10);
  // The gap of the tab keeps the highlight's background.
  EXPECT_EQ(yellowInGap, (gapTo - gapFrom) * (label->LineHeight() - 1));

  // A background of RGB 0 is not painted.
  label->SetHighlightBackgnd(clBlack);
  const Image clear = Render(label);
  EXPECT_EQ(clear.at(gapFrom + 1, 1), (orvo::test::Rgba{255, 255, 255, 255}));
}

TEST_F(PlusLabelTest, TextChangesCallTheHook) {
  struct Hooked : TPlusLabel {
    using TPlusLabel::TPlusLabel;
    int changes = 0;
    void TextChangedHook() override { ++changes; }
  };
  auto* label = new Hooked(form);
  label->SetParent(form);
  label->SetCaption("one");
  label->SetCaption("one\rtwo");
  EXPECT_EQ(label->changes, 2);
  EXPECT_EQ(label->LineCount(), 2);
}

TEST_F(PlusLabelTest, WithoutAParentWindowTheCaptionIsOneLine) {
  auto* label = new TPlusLabel(form);
  label->SetCaption("a\rb");
  EXPECT_EQ(label->LineCount(), 1);
  EXPECT_EQ(label->Lines(0).End, 3);
  // On a window it is laid out for real.
  label->SetParent(form);
  label->SetCaption("a\rbc");
  EXPECT_EQ(label->LineCount(), 2);
}

TEST(LineList, GrowsInStepsAndChecksIndexes) {
  TLL list;
  EXPECT_EQ(list.Capacity(), 0);
  plustext::TLineRec rec;
  rec.Start = 7;
  EXPECT_EQ(list.Add(rec), 0);
  // Count 1 asks for (2 div 4) * 4 + 0 + 4 = 4 records.
  EXPECT_GE(list.Capacity(), 4);
  for (int i = 1; i < 40; ++i) {
    rec.Start = i;
    EXPECT_EQ(list.Add(rec), i);
  }
  EXPECT_EQ(list.Count(), 40);
  EXPECT_GE(list.Capacity(), 40);
  EXPECT_EQ(list.Get(0).Start, 0 + 7);
  EXPECT_EQ(list.Get(39).Start, 39);
  rec.Start = 99;
  list.Put(5, rec);
  EXPECT_EQ(list.Get(5).Start, 99);
  EXPECT_THROW(list.Get(40), EListError);
  EXPECT_THROW(list.Get(-1), EListError);
  EXPECT_THROW(list.Put(40, rec), EListError);

  // Shrinking cuts the count; a negative count is 0.
  list.SetCapacity(10);
  EXPECT_EQ(list.Count(), std::min(40, list.Capacity()));
  EXPECT_EQ(list.Get(5).Start, 99);
  list.SetCount(-3);
  EXPECT_EQ(list.Count(), 0);
  list.SetCapacity(0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Add(rec), 0);
}
