// OrvoView.exe with several documents open: each one shows, edits and saves
// its own picture, whatever the others and the full-screen preview did
// meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "hosttools.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

// The colours of a picture's four quadrants, top left first.
struct Quadrants {
  Rgba topLeft, topRight, bottomLeft, bottomRight;
};

const Rgba kMagenta{255, 0, 255}, kCyan{0, 255, 255}, kNavy{0, 0, 128}, kOrange{255, 165, 0};

std::string Text(Rgba C) { return std::to_string(C.r) + "," + std::to_string(C.g) + "," + std::to_string(C.b); }

}  // namespace

class ViewerDocuments : public ViewerScenario {
 protected:
  ::testing::AssertionResult Shows(HWND Document, int Width, int Height, const Quadrants& Q) const {
    const RECT box = PictureBox(Document);
    if (box.right - box.left != Width || box.bottom - box.top != Height)
      return ::testing::AssertionFailure() << TextOf(Document) << " shows " << box.right - box.left << " x "
                                           << box.bottom - box.top << ", not " << Width << " x " << Height;
    const struct {
      double x, y;
      Rgba colour;
    } spots[] = {{0.25, 0.25, Q.topLeft}, {0.75, 0.25, Q.topRight}, {0.25, 0.75, Q.bottomLeft},
                 {0.75, 0.75, Q.bottomRight}};
    for (const auto& s : spots) {
      const Rgba shown = ShownAt(Document, s.x, s.y);
      if (!Near(shown, s.colour, 3))
        return ::testing::AssertionFailure() << TextOf(Document) << " shows " << Text(shown) << " at (" << s.x
                                             << ", " << s.y << "), not " << Text(s.colour);
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult WaitShows(HWND Document, int Width, int Height, const Quadrants& Q) const {
    if (WaitUntil([&] { return bool(Shows(Document, Width, Height, Q)); }, 5000)) return ::testing::AssertionSuccess();
    return Shows(Document, Width, Height, Q);
  }

  // The front document, through Ctrl+F6 (the next document), once it is
  // the one captioned Caption.
  HWND Next(const std::string& Caption) {
    // After the preview the frame takes the keys again once it is in front:
    // a key typed before (seen under load) went nowhere.
    WaitUntil([&] { return GetForegroundWindow() == frame; }, 10000);
    Shortcut(VK_F6, VK_CONTROL);
    return WaitFront(Caption);
  }

  // View > Full Screen Preview... of the front document: the picture,
  // Width x Height, covers the screen until Esc.
  ::testing::AssertionResult Preview(int Width, int Height) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    Menu('V', {VK_RETURN});
    if (!WaitUntil([&] { return FullScreenWindow() != nullptr; }))
      return ::testing::AssertionFailure() << "nothing covers the screen";
    RECT box{};
    const bool shown = WaitUntil([&] {
      const Image pixels = CaptureScreen(screen);
      box = ContentBox(pixels, pixels.at(pixels.width - 1, pixels.height - 1));
      return box.right - box.left == Width && box.bottom - box.top == Height;
    });
    Shortcut(VK_ESCAPE);
    if (!WaitUntil([&] { return FullScreenWindow() == nullptr; }))
      return ::testing::AssertionFailure() << "Esc ends nothing";
    if (!shown)
      return ::testing::AssertionFailure() << "the preview shows " << box.right - box.left << " x "
                                           << box.bottom - box.top << ", not " << Width << " x " << Height;
    return ::testing::AssertionSuccess();
  }
};

// Two documents previewed full screen one after the other: the first,
// activated again, still shows its own picture, and its Save writes that
// picture, flipped as asked, into its own file.
TEST_F(ViewerDocuments, APreviewOfEachDocumentLeavesEveryDocumentItsOwnPicture) {
  const std::string a = images.File("quad.png"), b = images.File("other.png");
  const Quadrants quad{kRed, kLime, kBlue, kYellow}, flipped{kBlue, kYellow, kRed, kLime};
  const Quadrants other{kMagenta, kCyan, kNavy, kOrange};
  MakePicture("quad.png", QuadrantsSpec(60, 40));
  MakePicture("other.png", "-size 80x50 xc:magenta -fill cyan -draw 'rectangle 40,0 79,24' -fill navy -draw "
                           "'rectangle 0,25 39,49' -fill orange -draw 'rectangle 40,25 79,49'");
  Start(a);
  ASSERT_NE(WaitFront(a), nullptr);
  Shortcut('O', VK_CONTROL);
  ASSERT_TRUE(AnswerFileDialog("Open", b));
  HWND second = WaitFront(b);
  ASSERT_NE(second, nullptr) << Joined(DocumentCaptions());
  ASSERT_TRUE(WaitShows(second, 80, 50, other));

  HWND first = Next(a);
  ASSERT_NE(first, nullptr) << Joined(DocumentCaptions());
  EXPECT_TRUE(Preview(60, 40));
  ASSERT_EQ(Next(b), second) << Joined(DocumentCaptions());
  EXPECT_TRUE(Preview(80, 50));
  ASSERT_EQ(Next(a), first) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitShows(first, 60, 40, quad));

  // Image > Flip, File > Save: the file holds its own picture, flipped.
  Menu('I', ItemKeys(0));
  EXPECT_TRUE(WaitShows(first, 60, 40, flipped));
  Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});
  std::string error;
  Image saved;
  EXPECT_TRUE(WaitUntil([&] {
    saved = orvo::test::DecodeWithHost("pillow", a, &error);
    return saved.width == 60 && saved.height == 40 && Near(saved.at(15, 10), kBlue, 0);
  })) << saved.width << " x " << saved.height << " " << error;
  if (saved.width == 60 && saved.height == 40) {
    EXPECT_TRUE(Near(saved.at(45, 10), kYellow, 0)) << Text(saved.at(45, 10));
    EXPECT_TRUE(Near(saved.at(15, 30), kRed, 0)) << Text(saved.at(15, 30));
    EXPECT_TRUE(Near(saved.at(45, 30), kLime, 0)) << Text(saved.at(45, 30));
  }

  // The other document, and its preview, are as they were.
  ASSERT_EQ(Next(b), second) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitShows(second, 80, 50, other));
  EXPECT_TRUE(Preview(80, 50));
  ASSERT_EQ(Next(a), first) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitShows(first, 60, 40, flipped));
  EXPECT_TRUE(viewer.CloseAndWait(frame)) << "closing asked";
}

// The Window menu names each document as its caption does: the newest
// one too, though it was "Untitled" for a moment before its file loaded.
// Another program's menu cannot be read here, so the list is measured:
// the open menu is as wide as the longest caption needs.
TEST_F(ViewerDocuments, TheWindowMenuNamesTheNewestDocumentByItsFile) {
  const std::string longName = "the_newest_document_has_a_much_longer_name.png";
  for (const std::string& name : {std::string("a.png"), std::string("b.png"), longName})
    MakePicture(name, QuadrantsSpec(20, 10));
  const std::string a = images.File("a.png"), b = images.File("b.png"), newest = images.File(longName);
  Start(a);
  ASSERT_NE(WaitFront(a), nullptr);
  for (const std::string& file : {b, newest}) {
    Shortcut('O', VK_CONTROL);
    ASSERT_TRUE(AnswerFileDialog("Open", file));
    ASSERT_NE(WaitFront(file), nullptr) << Joined(DocumentCaptions());
  }

  // The list's entries read "<n> <caption>" in the menu font.
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT font = CreateFontIndirectA(&metrics.lfMenuFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const std::string entry = "3 " + newest;
  SIZE extent{};
  GetTextExtentPoint32A(dc, entry.c_str(), int(entry.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);

  Shortcut('W', VK_MENU);
  HWND menu = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (menu = ShownMenu()) != nullptr; })) << "Alt+W opens no menu";
  RECT box{};
  GetWindowRect(menu, &box);
  EXPECT_GE(box.right - box.left, extent.cx) << "the Window menu is too narrow for \"" << entry << "\"";
  Shortcut(VK_ESCAPE);
  Shortcut(VK_ESCAPE);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
