// The shared glyph routines: item bitmaps found by name, glyphs drawn with
// their key colour transparent or embossed (at their real size), and the
// check pattern.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace menus98test;

namespace {

// Checks drawing by reading pixels back from bitmaps in memory, so no form has to be shown. The
// drawing tests share one path: Glyph() paints a source picture, Canvas() gives a white target, a
// glyph routine draws between them, and Pixels() turns the result into an Image to compare.
// Coordinates that the drawing should leave alone are checked by counting white pixels. The two
// resource tests work on raw HBITMAPs instead and delete them by hand.
class GlyphsTest : public MenuTest {};

Image Pixels(HBITMAP Bitmap) { return ImageFromBitmap(Bitmap); }

// A W x H picture on a magenta key (its left pixel of row 15 or the last
// row) with the given pixels set.
std::unique_ptr<TBitmap> Glyph(int W, int H, std::vector<std::pair<POINT, TColor>> Pixels) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(W, H);
  // The key colour goes down first and the given pixels on top, so a caller must leave the key
  // position free: (0, 15) in a 16 x 16 picture, (0, 4) in a 6 x 5 one. A pixel set there would
  // change which colour is transparent.
  b->Canvas()->Brush()->SetColor(clFuchsia);
  b->Canvas()->FillRect(TRect{0, 0, W, H});
  for (auto& [p, c] : Pixels) b->Canvas()->SetPixels(p.x, p.y, c);
  return b;
}

// A white canvas of 24 x 24 to draw on.
std::unique_ptr<TBitmap> Canvas() {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(24, 24);
  b->Canvas()->Brush()->SetColor(clWhite);
  b->Canvas()->FillRect(TRect{0, 0, 24, 24});
  return b;
}

const Rgba kWhite{255, 255, 255, 255};

}  // namespace

TEST_F(GlyphsTest, ItemBitmapsAreFoundByTheLettersOfANameOrCaption) {
  // Digits, spaces, "&" and dots are dropped and case is ignored, so "Save All" gives SAVEALL
  // behind the AM98_ prefix. "Zoom In" has letters but no bitmap, while "123" has no letters at
  // all.
  struct Case {
    const char* text;
    const char* resource;  // null: none
  } cases[] = {
      {"Copy2", "AM98_COPY"},   {"Delete2", "AM98_DELETE"},         {"&Print...", "AM98_PRINT"},
      {"systemclose", "AM98_SYSTEMCLOSE"}, {"Save All", "AM98_SAVEALL"}, {"Zoom In", nullptr},
      {"123", nullptr},         {"", nullptr},
  };
  for (const Case& c : cases) {
    HBITMAP found = LoadItemBitmap(c.text);
    if (!c.resource) {
      EXPECT_EQ(found, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.text;
    // A null module name means the running executable, so the expected picture comes from the test
    // program's own resources.
    HBITMAP expected = LoadBitmapA(GetModuleHandleA(nullptr), c.resource);
    EXPECT_TRUE(SamePixels(Pixels(expected), Pixels(found))) << c.text;
    DeleteObject(expected);
    DeleteObject(found);
  }
}

TEST_F(GlyphsTest, TheProgramCarriesEveryMenuBitmap) {
  const char* names[] = {
      "ADDRESSBOOK", "ALIGNCENTER", "ALIGNLEFT", "ALIGNRIGHT", "AUTOPREVIEW", "BOLD", "BOOKMARKS", "BULLETS",
      "CASCADE", "CONTENTS", "CONTENTSANDINDEX", "COPY", "CUT", "DATE", "DATEANDTIME", "DATETIME",
      "DECREASEINDENT", "DELETE", "FIND", "FINDNEXT", "FONT", "FONTSIZE", "FONTSTYLE", "FULLSCREEN",
      "GOTOBOOKMARK", "HELP", "HOME", "HYPERLINK", "INCREASEINDENT", "INDENT", "ITALIC", "JUSTIFY",
      "MARKASREAD", "MARKASUNREAD", "MOVETOFOLDER", "NEW", "NEWFOLDER", "NEWMAIL", "NEWMAILMESSAGE", "NEWNOTE",
      "NEWTASK", "NOTE", "NUMBERING", "OPEN", "PASTE", "PRINT", "PRINTERSETUP", "PRINTPREVIEW",
      "PROPERTIES", "REDO", "REFRESH", "RELOAD", "REPEAT", "REPLACE", "SAVE", "SAVEALL",
      "SEARCHTHEWEB", "SENDMAIL", "SETBOOKMARK", "SETDATE", "SETFONT", "SETTIME", "SORT", "SPELLCHECK",
      "SPLITWINDOW", "SYSTEMCLOSE", "SYSTEMMAXIMIZE", "SYSTEMMINIMIZE", "SYSTEMMOVE", "SYSTEMRESTORE", "SYSTEMSIZE",
      "TASK", "TILE", "TIME", "UNDERLINE", "UNDO", "UNINDENT", "WHATSTHIS"};
  // Guards the list itself: a name dropped by accident would otherwise just go unchecked.
  EXPECT_EQ(std::size(names), 78u);
  for (const char* name : names) {
    HBITMAP b = LoadItemBitmap(name);
    ASSERT_NE(b, nullptr) << name;
    BITMAP info{};
    GetObjectA(b, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 16) << name;
    // The absolute value also accepts a bitmap that reports its height as negative.
    EXPECT_EQ(std::abs(info.bmHeight), 16) << name;
    DeleteObject(b);
  }
  // These carry no AM98_ prefix, so they are loaded by their exact resource name and not through
  // LoadItemBitmap.
  for (const char* name : {"CHECKMARK", "RADIOITEM", "MINIMIZE_SMALL", "RESTORE_SMALL", "CLOSE_SMALL"}) {
    HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), name);
    EXPECT_NE(b, nullptr) << name;
    DeleteObject(b);
  }
}

TEST_F(GlyphsTest, TransparentGlyphsSkipTheirKeyColour) {
  auto glyph = Glyph(16, 16, {{{0, 0}, clRed}, {{15, 15}, clBlue}, {{7, 3}, clBlack}});
  auto target = Canvas();
  DrawGlyphTransparent(target->Canvas(), 4, 5, glyph->Handle());
  Image shown = Pixels(target->Handle());
  // Drawn at (4, 5), the glyph's (0, 0) lands on (4, 5), (15, 15) on (19, 20) and (7, 3) on (11,
  // 8).
  EXPECT_EQ(shown.at(4, 5), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(shown.at(19, 20), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(shown.at(11, 8), (Rgba{0, 0, 0, 255}));
  // 576 pixels less the three drawn leaves 573 white; a key pixel that got through would lower the
  // count.
  EXPECT_EQ(CountColor(shown, RECT{0, 0, 24, 24}, kWhite), 24 * 24 - 3);
}

TEST_F(GlyphsTest, SmallerGlyphsAreDrawnAtTheirOwnSize) {
  // 6 x 5: the key is the left pixel of the last row; nothing is read or
  // drawn past the picture.
  auto glyph = Glyph(6, 5, {{{5, 0}, clRed}, {{2, 2}, clBlack}});
  auto target = Canvas();
  DrawGlyphTransparent(target->Canvas(), 0, 0, glyph->Handle());
  Image shown = Pixels(target->Handle());
  EXPECT_EQ(shown.at(5, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(CountColor(shown, RECT{0, 0, 24, 24}, kWhite), 24 * 24 - 2);
  auto embossed = Canvas();
  DrawGlyphEmbossed(embossed->Canvas(), 0, 0, glyph->Handle());
  // The embossed highlight lies one pixel right and down, so the picture's last pixel (5, 4) can
  // reach (6, 5). The square from (6, 6) on must therefore stay white.
  EXPECT_EQ(CountColor(Pixels(embossed->Handle()), RECT{6, 6, 24, 24}, kWhite), 18 * 18);
}

TEST_F(GlyphsTest, EmbossedGlyphsShowTheirDarkPixelsTwice) {
  auto glyph = Glyph(16, 16, {{{3, 3}, clBlack}, {{9, 9}, clYellow}, {{5, 6}, TColor(RGB(132, 128, 132))}});
  auto target = Canvas();
  DrawGlyphEmbossed(target->Canvas(), 0, 0, glyph->Handle());
  Image shown = Pixels(target->Handle());
  // System colours differ between machines, so the expected values are asked for and not written
  // as numbers.
  EXPECT_EQ(shown.at(3, 3), ScreenColor(clBtnShadow));
  EXPECT_EQ(shown.at(4, 4), ScreenColor(clBtnHighlight));
  EXPECT_EQ(shown.at(5, 6), ScreenColor(clBtnShadow));
  EXPECT_EQ(shown.at(9, 9), kWhite);  // light: not drawn
}

TEST_F(GlyphsTest, CheckPatternAlternatesHighlightAndFace) {
  TBitmap* pattern = MakeCheckPattern();
  // The same pointer comes back on a second call: the pattern is shared, so a caller must not
  // delete it.
  EXPECT_EQ(pattern, MakeCheckPattern());
  Image shown = Pixels(pattern->Handle());
  ASSERT_EQ(shown.width, 8);
  // Highlight falls where x and y are both even or both odd: (0, 0) and (1, 1) are highlight, (1,
  // 0) is face.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(shown.at(x, y), ScreenColor((x % 2) == (y % 2) ? clBtnHighlight : clBtnFace)) << x << "," << y;
}
