// OrvoView.exe's selection as a user drives it: Image > Select Area (or
// the toolbar's Select) puts a rectangle with grab handles on the picture,
// the mouse moves its sides, and Crop keeps just that part; Paste > Into
// Selection puts a copied part there; and the menu that chose the command
// goes from the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "hosttools.h"
#include "pixels.h"
#include "viewer_scenario.h"
#include "wait.h"

using namespace orvo::acceptance;

namespace {

// What another program's copy leaves: a bitmap of one colour on the
// clipboard, or nothing.
void SetClipboardPicture(bool Picture) {
  ASSERT_TRUE(WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }));
  EmptyClipboard();
  if (Picture) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    SetClipboardData(CF_BITMAP, bitmap);
  }
  CloseClipboard();
}

}  // namespace

class ViewerSelect : public ViewerScenario {
 protected:
  struct Spot {
    POINT at;  // picture pixels
    Rgba colour;
  };

  // A point of the picture (its pixels, the picture shown 1:1 at the
  // scroll box's top left) on the screen.
  POINT At(HWND Document, int X, int Y) const {
    const RECT area = ClientRect(FindChild(Document, "scrollbox"));
    return POINT{area.left + X, area.top + Y};
  }

  // The picture shows Width x Height at the top left, with the colours
  // given at its points.
  ::testing::AssertionResult Shows(HWND Document, int Width, int Height, const std::vector<Spot>& Spots) const {
    const Image pixels = Shown(Document);
    if (pixels.empty()) return ::testing::AssertionFailure() << "nothing shown";
    const RECT box = ContentBox(pixels, pixels.at(pixels.width - 1, pixels.height - 1));
    if (box.left != 0 || box.top != 0 || box.right != Width || box.bottom != Height)
      return ::testing::AssertionFailure() << "the picture shows (" << box.left << ", " << box.top << ") to ("
                                           << box.right << ", " << box.bottom << "), not " << Width << " x "
                                           << Height;
    for (const Spot& s : Spots) {
      const Rgba shown = pixels.at(s.at.x, s.at.y);
      if (!Near(shown, s.colour, 3))
        return ::testing::AssertionFailure() << "(" << s.at.x << ", " << s.at.y << ") shows " << int(shown.r) << ","
                                             << int(shown.g) << "," << int(shown.b) << ", not " << int(s.colour.r)
                                             << "," << int(s.colour.g) << "," << int(s.colour.b);
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult WaitShows(HWND Document, int Width, int Height, const std::vector<Spot>& Spots) const {
    if (WaitUntil([&] { return bool(Shows(Document, Width, Height, Spots)); }, 5000))
      return ::testing::AssertionSuccess();
    return Shows(Document, Width, Height, Spots);
  }

  // The selection's rectangle shows at R (picture pixels): a white frame
  // just around it and a black one around that, with a handle's white
  // square at its bottom-right corner.
  ::testing::AssertionResult ToolAt(HWND Document, const RECT& R) const {
    const Image pixels = Shown(Document);
    const Rgba white{255, 255, 255}, black{0, 0, 0};
    const int midY = (R.top + R.bottom) / 2, midX = (R.left + R.right) / 2;
    const Spot spots[] = {{{R.left - 1, midY + 5}, white},  {{R.left - 2, midY + 5}, black},
                          {{midX + 5, R.top - 1}, white},   {{midX + 5, R.top - 2}, black},
                          {{R.right + 1, midY + 5}, white}, {{R.right + 2, midY + 5}, black},
                          {{midX + 5, R.bottom + 1}, white}, {{midX + 5, R.bottom + 2}, black},
                          {{R.right + 3, R.bottom + 3}, white}};
    for (const Spot& s : spots) {
      if (s.at.x < 0 || s.at.y < 0 || s.at.x >= pixels.width || s.at.y >= pixels.height) continue;
      if (!Near(pixels.at(s.at.x, s.at.y), s.colour, 3))
        return ::testing::AssertionFailure() << "no selection frame at (" << s.at.x << ", " << s.at.y << ")";
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult WaitTool(HWND Document, const RECT& R) const {
    if (WaitUntil([&] { return bool(ToolAt(Document, R)); }, 5000)) return ::testing::AssertionSuccess();
    return ToolAt(Document, R);
  }
};

TEST_F(ViewerSelect, CropKeepsTheSelectedPartAlsoWhenTheRectangleGoesPastTheEdges) {
  HWND document = StartOn("quad.bmp", QuadrantsSpec(120, 80));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(
      WaitShows(document, 120, 80, {{{25, 15}, kRed}, {{95, 15}, kLime}, {{25, 65}, kBlue}, {{95, 65}, kYellow}}));

  // Image > Select Area: the rectangle stands in the middle half, (30, 20)
  // to (90, 60). Its top-left handle dragged by (-20, -10) makes it (10,
  // 10) to (90, 60).
  Menu('I', ItemKeys(6));
  ASSERT_TRUE(WaitTool(document, RECT{30, 20, 90, 60}));
  Drag(At(document, 27, 17), At(document, 7, 7));
  ASSERT_TRUE(WaitTool(document, RECT{10, 10, 90, 60}));
  // Image > Crop: that part, 80 x 50, the red and lime above.
  Menu('I', ItemKeys(7));
  EXPECT_TRUE(WaitShows(document, 80, 50,
                        {{{1, 1}, kRed}, {{49, 29}, kRed}, {{50, 0}, kLime}, {{79, 29}, kLime},
                         {{0, 30}, kBlue}, {{49, 49}, kBlue}, {{50, 30}, kYellow}, {{79, 49}, kYellow}}));

  // Once more on the cut picture, through the toolbar's Select button:
  // the rectangle (20, 12) to (60, 37), its bottom-right handle dragged
  // past the right and bottom edges. Crop keeps what lies inside the
  // picture: from (20, 12) to the corner.
  POINT select{-1, -1};
  ASSERT_TRUE(WaitUntil([&] { return (select = ToolbarButton("TB_SELECT")).x >= 0; })) << "the Select button";
  Click(select);
  ASSERT_TRUE(WaitTool(document, RECT{20, 12, 60, 37}));
  Drag(At(document, 63, 40), At(document, 87, 59));
  Menu('I', ItemKeys(7));
  EXPECT_TRUE(WaitShows(document, 60, 38,
                        {{{0, 0}, kRed}, {{29, 17}, kRed}, {{30, 0}, kLime}, {{59, 17}, kLime},
                         {{0, 18}, kBlue}, {{29, 37}, kBlue}, {{30, 18}, kYellow}, {{59, 37}, kYellow}}));

  // Changed: closing asks; No keeps the file.
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // File > Close
  HWND box = WaitBox();
  ASSERT_NE(box, nullptr) << "the save question";
  ASSERT_TRUE(AnswerBox(box, "No"));
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); }));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerSelect, TheImageMenuLeavesTheScreenAlsoWhenTheEditMenuChangesWhileItIsOpen) {
  orvo::test::ClipboardLock clipboard;
  SetClipboardPicture(false);
  HWND document = StartOn("quad.bmp", QuadrantsSpec(120, 80));
  ASSERT_NE(document, nullptr);
  // The document's timer has set its menus' states once (it shows the
  // picture's size as it does).
  ASSERT_TRUE(WaitUntil([&] { return Status(1) == "120 x 80"; })) << Status(1);

  // The Image menu open while a picture comes onto the clipboard, over a
  // tick of that timer (once a second): Edit > Paste turns on meanwhile.
  Shortcut('I', VK_MENU);
  auto menuShown = [&] { return ShownMenu() != nullptr; };
  ASSERT_TRUE(WaitUntil(menuShown));
  SetClipboardPicture(true);
  // The timer's period and a half (scaled for the machine): no event tells
  // of its tick.
  Sleep(orvo::test::WaitMs(1500));
  // Select Area: the menu goes from the screen, and the picture shows
  // where it stood, with the selection on it.
  Keys(ItemKeys(6));
  EXPECT_TRUE(WaitUntil([&] { return !menuShown(); })) << "the Image menu stays on the screen";
  EXPECT_TRUE(WaitTool(document, RECT{30, 20, 90, 60}));
  EXPECT_TRUE(
      Shows(document, 120, 80, {{{15, 10}, kRed}, {{105, 10}, kLime}, {{15, 70}, kBlue}, {{105, 70}, kYellow}}));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerSelect, PasteIntoSelectionPutsTheCopiedPartWhereTheNewSelectionIs) {
  orvo::test::ClipboardLock clipboard;
  SetClipboardPicture(false);
  HWND document = StartOn("quad.bmp", QuadrantsSpec(120, 80));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(WaitShows(document, 120, 80, {{{15, 10}, kRed}, {{105, 70}, kYellow}}));

  // Image > Select Area, the top-left handle dragged by (+30, +10): (60,
  // 30) to (90, 60), lime over yellow. Edit > Copy (Ctrl+C).
  Menu('I', ItemKeys(6));
  ASSERT_TRUE(WaitTool(document, RECT{30, 20, 90, 60}));
  Drag(At(document, 27, 17), At(document, 57, 27));
  ASSERT_TRUE(WaitTool(document, RECT{60, 30, 90, 60}));
  Shortcut('C', VK_CONTROL);
  ASSERT_TRUE(WaitUntil([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }));

  // Select Area again, (30, 20) to (90, 60); Edit > Paste > Into Selection
  // (Ctrl+I): the copied part stretched over it, lime over yellow, the
  // rest as it was.
  Menu('I', ItemKeys(6));
  ASSERT_TRUE(WaitTool(document, RECT{30, 20, 90, 60}));
  Shortcut('I', VK_CONTROL);
  EXPECT_TRUE(WaitShows(document, 120, 80,
                        {{{31, 21}, kLime}, {{88, 31}, kLime}, {{31, 36}, kYellow}, {{88, 58}, kYellow},
                         {{45, 50}, kYellow}, {{15, 10}, kRed}, {{28, 30}, kRed}, {{105, 10}, kLime},
                         {{15, 70}, kBlue}, {{45, 65}, kBlue}, {{105, 70}, kYellow}}));

  // Changed: closing asks.
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // File > Close
  HWND box = WaitBox();
  ASSERT_NE(box, nullptr) << "the save question";
  ASSERT_TRUE(AnswerBox(box, "No"));
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); }));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

// Greys pasted into a picture whose colour table holds them keep their
// levels exactly: the picture's own greys, copied and pasted back at half
// size. A black third and a grey (152) rest, so that the pasted copy moves
// the edge from x = 20 to x = 25 inside the selection.
TEST_F(ViewerSelect, GreysPastedIntoAGreyPictureKeepTheirLevels) {
  orvo::test::ClipboardLock clipboard;
  HWND document = StartOn("third.bmp", "-size 60x40 xc:black -fill '#989898' -draw 'rectangle 20,0 59,39'");
  ASSERT_NE(document, nullptr);
  const Rgba black{0, 0, 0}, grey{152, 152, 152};
  ASSERT_TRUE(WaitShows(document, 60, 40, {{{10, 20}, black}, {{22, 20}, grey}}));
  Menu('I', ItemKeys(4));  // Grayscale: a table of every level
  ASSERT_TRUE(WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }));
  EmptyClipboard();
  CloseClipboard();
  Shortcut('C', VK_CONTROL);
  ASSERT_TRUE(WaitUntil([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }));
  Menu('I', ItemKeys(6));  // Select Area
  ASSERT_TRUE(WaitTool(document, RECT{15, 10, 45, 30}));
  Shortcut('I', VK_CONTROL);
  const std::vector<Spot> pasted{{{22, 20}, black}, {{17, 12}, black}, {{40, 20}, grey},
                                 {{27, 28}, grey},  {{5, 20}, black},  {{50, 35}, grey}};
  EXPECT_TRUE(WaitShows(document, 60, 40, pasted));
  PostMessageA(document, WM_CLOSE, 0, 0);
  if (HWND box = WaitBox()) AnswerBox(box, "No");
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); }));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

// A colour picture pasted into a selection of a grey palette picture (of
// each kind that keeps a colour table) shows and saves in its colours: the
// picture becomes true colour.
TEST_F(ViewerSelect, AColourPicturePastedIntoAGreyPalettePictureKeepsItsColours) {
  orvo::test::ClipboardLock clipboard;
  // Each file of 8 bits with a colour table of greys.
  const struct {
    const char* file;
    const char* format;
  } files[] = {{"grey.gif", "GIF"}, {"grey.bmp", "BMP3"}, {"grey.png", "PNG8"}};
  for (const auto& f : files) {
    // Greys from 48 to 224, and a white and a black dot in the bottom-right
    // corner, so that the colour table has the selection's colours.
    const auto r = orvo::test::RunHost("convert -size 120x80 gradient:'#303030-#E0E0E0' -fill white -draw 'point 118,79' "
                                       "-fill black -draw 'point 119,79' -colors 256 -type Palette " +
                                       std::string(f.format) + ":" + orvo::test::ShellQuote(images.UnixFile(f.file)));
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  Start();
  for (const auto& f : files) {
    const std::string file = f.file;
    SCOPED_TRACE(file);
    const std::string name = images.File(file);
    Shortcut('O', VK_CONTROL);
    ASSERT_TRUE(AnswerFileDialog("Open", name));
    HWND document = WaitFront(name);
    ASSERT_NE(document, nullptr) << Joined(DocumentCaptions());
    ASSERT_TRUE(WaitUntil([&] { return bool(Shows(document, 120, 80, {})); })) << Shows(document, 120, 80, {}).message();
    const Image before = Shown(document);

    // A bitmap of red, lime, blue and yellow quarters on the clipboard, as
    // another program's copy leaves it; Select Area, Paste > Into Selection.
    ASSERT_TRUE(WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }));
    EmptyClipboard();
    {
      HDC screen = GetDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
      HDC dc = CreateCompatibleDC(screen);
      HGDIOBJ old = SelectObject(dc, bitmap);
      const struct {
        RECT r;
        COLORREF c;
      } quarters[] = {{{0, 0, 4, 4}, RGB(255, 0, 0)},
                      {{4, 0, 8, 4}, RGB(0, 255, 0)},
                      {{0, 4, 4, 8}, RGB(0, 0, 255)},
                      {{4, 4, 8, 8}, RGB(255, 255, 0)}};
      for (const auto& q : quarters) {
        HBRUSH brush = CreateSolidBrush(q.c);
        FillRect(dc, &q.r, brush);
        DeleteObject(brush);
      }
      SelectObject(dc, old);
      DeleteDC(dc);
      ReleaseDC(nullptr, screen);
      SetClipboardData(CF_BITMAP, bitmap);
    }
    CloseClipboard();
    Menu('I', ItemKeys(6));
    ASSERT_TRUE(WaitTool(document, RECT{30, 20, 90, 60}));
    Shortcut('I', VK_CONTROL);
    const std::vector<Spot> pasted{{{35, 25}, kRed},  {{85, 25}, kLime},   {{35, 55}, kBlue},
                                   {{85, 55}, kYellow}, {{10, 10}, before.at(10, 10)}, {{110, 70}, before.at(110, 70)}};
    EXPECT_TRUE(WaitShows(document, 120, 80, pasted));

    // Save As a PNG file: it holds the same colours.
    const std::string saved = images.File("pasted-" + file + ".png");
    Shortcut('S', VK_CONTROL);
    ASSERT_TRUE(AnswerFileDialog("Save As", saved));
    ASSERT_TRUE(WaitUntil([&] { return TextOf(document) == saved; })) << TextOf(document);
    std::string error;
    const Image written = orvo::test::DecodeWithHost("pillow", saved, &error);
    ASSERT_EQ(written.width, 120) << error;
    for (const Spot& s : pasted)
      EXPECT_TRUE(Near(written.at(s.at.x, s.at.y), s.colour, 3))
          << "(" << s.at.x << ", " << s.at.y << ") holds " << int(written.at(s.at.x, s.at.y).r) << ","
          << int(written.at(s.at.x, s.at.y).g) << "," << int(written.at(s.at.x, s.at.y).b);
    PostMessageA(document, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Documents().empty(); })) << Joined(DocumentCaptions());
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
