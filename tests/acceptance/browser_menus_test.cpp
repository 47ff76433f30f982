// OrvoBrowse.exe's animated menus as the user meets them: the menu bar
// opened and switched with the mouse, the keyboard of the bar, the context
// menus of the file list and the preview, the window menu from the caption
// and Alt+Space, and the bar dragged to the left dock, which it keeps
// across a restart.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser_scenario.h"

using namespace orvo::acceptance;

namespace {

const Rgba kRed{255, 0, 0};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The menu bar is a window of its own; its buttons are drawn in it.
HWND MenuBar(HWND Main) { return FindChild(Main, "TMainMenu98"); }

// The button captions the bar shows: runs of dark text pixels along the
// bar (down it on a side dock), apart by more than letters are; the
// centre of each run on the screen.
std::vector<POINT> Captions(HWND Bar) {
  const Image pixels = CaptureWindow(Bar);
  const RECT at = WindowRect(Bar);
  const bool across = pixels.width >= pixels.height;
  const int length = across ? pixels.width : pixels.height, depth = across ? pixels.height : pixels.width;
  auto dark = [&](int along) {
    for (int d = 0; d < depth; ++d) {
      const Rgba p = across ? pixels.at(along, d) : pixels.at(d, along);
      if (p.r < 80 && p.g < 80 && p.b < 80) return true;
    }
    return false;
  };
  std::vector<POINT> centres;
  int start = -1, last = -1;
  auto close = [&] {
    if (start < 0) return;
    const int middle = (start + last) / 2;
    centres.push_back(across ? POINT{at.left + middle, (at.top + at.bottom) / 2}
                             : POINT{(at.left + at.right) / 2, at.top + middle});
    start = -1;
  };
  for (int i = 0; i < length; ++i) {
    if (!dark(i)) continue;
    if (start >= 0 && i - last > 5) close();
    if (start < 0) start = i;
    last = i;
  }
  close();
  return centres;
}

// The screen point of a popup's last row (rows are 19 pixels high inside a
// 3-pixel frame).
POINT LastRow(HWND Popup) {
  const RECT r = WindowRect(Popup);
  return POINT{(r.left + r.right) / 2, r.bottom - 3 - 9};
}

class MenuScenario : public BrowserScenario {
 protected:
  // The browser on a folder with one red picture, which it previews.
  void StartOnARedPicture() {
    MakeImage("a.bmp", "40x30", "red");
    StartIn(images.Path());
    ASSERT_TRUE(WaitForList({"a.bmp"}));
    SelectFile("a.bmp");
    ASSERT_TRUE(WaitUntil([&] { return Width(PreviewBox()) == 40; }));
  }
  // The menu bar once it shows its four captions (it is docked while the
  // window is being loaded, and painted after).
  HWND WaitBar() {
    HWND bar = nullptr;
    return WaitUntil([&] { return (bar = MenuBar(main)) != nullptr && Captions(bar).size() == 4u; }) ? bar : nullptr;
  }
  bool WaitNoPopup() {
    return WaitUntil([&] { return Popups().empty(); });
  }
  // The preview's picture fills the pane's width or height (Fit to Window
  // keeps its proportions).
  bool Fitted() {
    const RECT box = PreviewBox(), pane = ClientRect(PreviewPane());
    return Width(box) >= Width(pane) - 2 || Height(box) >= Height(pane) - 2;
  }
};

}  // namespace

TEST_F(MenuScenario, TheMenuBarOpensAndSwitchesItsMenusWithTheMouse) {
  StartOnARedPicture();
  if (HasFatalFailure()) return;

  // The bar stands along the top of the window, one caption per menu, and
  // the window has no native menu.
  HWND bar = WaitBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenu(main), nullptr);
  const RECT client = ClientRect(main), barRect = WindowRect(bar);
  EXPECT_LE(barRect.top - client.top, 4);
  EXPECT_GE(Width(barRect), Width(client) - 8) << "the bar fills its dock";
  const auto captions = Captions(bar);
  ASSERT_EQ(captions.size(), 4u) << "File, Edit, View, Help";

  // A click on "Help" opens its menu below it.
  Click(captions[3]);
  HWND popup = WaitPopup();
  ASSERT_NE(popup, nullptr);
  RECT shown = WindowRect(popup);
  EXPECT_GE(shown.top, barRect.bottom - 4);
  EXPECT_LE(shown.left, captions[3].x);

  // The mouse crossing the bar to "View" shows the View menu instead (the
  // button closes the open menu on the first move and opens its own on
  // the next).
  MoveMouse(POINT{captions[2].x - 6, captions[2].y});
  MoveMouse(captions[2]);
  ASSERT_TRUE(WaitUntil([&] {
    const auto open = Popups();
    return open.size() == 1 && WindowRect(open[0]).left <= captions[2].x && WindowRect(open[0]).left > captions[1].x;
  })) << "the View menu";
  popup = Popups()[0];

  // Its last item, Fit to Window, stretches the preview.
  Click(LastRow(popup));
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(WaitUntil([&] { return Fitted(); })) << "Fit to Window";
  EXPECT_EQ(PreviewPixels().at(Width(ClientRect(PreviewPane())) / 2, Height(ClientRect(PreviewPane())) / 2), kRed);

  // A click on the bar opens File; a click elsewhere closes it unused.
  Click(captions[0]);
  ASSERT_NE(WaitPopup(), nullptr);
  Click(Centre(ClientRect(PreviewPane())));
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(browser.Running());
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(MenuScenario, TheBarsKeyboardReachesItsCommands) {
  StartOnARedPicture();
  if (HasFatalFailure()) return;

  // With the pointer resting on the bar's File button: Alt alone, Right
  // twice to View, Down opens it, Up wraps to its last item (Fit to
  // Window), Enter chooses it.
  HWND bar = WaitBar();
  ASSERT_NE(bar, nullptr);
  const POINT file = Captions(bar)[0];
  MoveMouse(POINT{file.x - 4, file.y});
  MoveMouse(file);
  Keys({VK_MENU, VK_RIGHT, VK_RIGHT, VK_DOWN});
  HWND popup = WaitPopup();
  ASSERT_NE(popup, nullptr) << "the View menu";
  Keys({VK_UP, VK_RETURN});
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(WaitUntil([&] { return Fitted(); })) << "Fit to Window";

  // F10 then Esc leaves the bar; a letter afterwards goes to the list.
  Keys({VK_F10, VK_ESCAPE});
  Settle(main);
  EXPECT_TRUE(Popups().empty());

  // Alt+V, Esc closes the menu, a second Esc leaves the bar; Alt+E opens
  // the Edit menu the same way.
  for (WORD letter : {'V', 'E'}) {
    Shortcut(letter, VK_MENU);
    ASSERT_NE(WaitPopup(), nullptr) << "Alt+" << char(letter);
    Keys({VK_ESCAPE});
    EXPECT_TRUE(WaitNoPopup());
    Keys({VK_ESCAPE});
  }

  // File's Exit through its letter ends the program.
  Shortcut('F', VK_MENU);
  ASSERT_NE(WaitPopup(), nullptr);
  Keys({'E'});
  EXPECT_EQ(browser.WaitExit(), 0);
}

TEST_F(MenuScenario, TheFileMenuShowsThePicturesOfCopyAndDelete) {
  StartOnARedPicture();
  if (HasFatalFailure()) return;
  HWND bar = WaitBar();
  ASSERT_NE(bar, nullptr);
  Click(Captions(bar)[0]);
  HWND popup = WaitPopup();
  ASSERT_NE(popup, nullptr) << "the File menu";
  const Image shot = CaptureWindow(popup);

  // Rows of 19 pixels inside a 3-pixel frame: Copy, Move, Delete Image
  // File. An item's picture is 16 x 16 at its row's left; Move has none,
  // so each picture is what its box has that Move's has not.
  auto differing = [&](int Row, int Other) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) n += !(shot.at(5 + x, 3 + 19 * Row + 2 + y) == shot.at(5 + x, 3 + 19 * Other + 2 + y));
    return n;
  };
  EXPECT_GE(differing(0, 1), 20) << "Copy Image File... shows a picture";
  EXPECT_GE(differing(2, 1), 20) << "Delete Image File... shows a picture";
  EXPECT_GE(differing(0, 2), 20) << "two different pictures";
  Keys({VK_ESCAPE});
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(MenuScenario, TheContextMenusOfTheListAndThePreview) {
  StartOnARedPicture();
  if (HasFatalFailure()) return;

  // A right click on the list opens its menu at the mouse; its last item,
  // Update, reads the folder again.
  const POINT inList = ClientPoint(List(), 20, 60);
  Click(inList, true);
  HWND popup = WaitPopup();
  ASSERT_NE(popup, nullptr) << "the list's menu";
  RECT shown = WindowRect(popup);
  EXPECT_LE(std::abs(shown.left - inList.x), 2);
  EXPECT_LE(std::abs(shown.top - inList.y), 2);
  MakeImage("b.bmp", "10x10", "blue");
  Click(LastRow(popup));
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(WaitForList({"a.bmp", "b.bmp"}));

  // The preview's menu: Zoom In, Zoom Out, Actual View. Zoom In opens its
  // submenu after the delay; 2:1 doubles the picture.
  SelectFile("a.bmp");
  Click(Centre(ClientRect(PreviewPane())), true);
  popup = WaitPopup();
  ASSERT_NE(popup, nullptr) << "the preview's menu";
  const RECT first = WindowRect(popup);
  MoveMouse(POINT{(first.left + first.right) / 2, first.top + 3 + 9});
  ASSERT_TRUE(WaitUntil([&] { return Popups().size() == 2; })) << "the Zoom In submenu";
  HWND submenu = Popups()[0] == popup ? Popups()[1] : Popups()[0];
  const RECT sub = WindowRect(submenu);
  EXPECT_GE(sub.left, first.right - 8) << "beside its item";
  MoveMouse(POINT{sub.left + 10, (sub.top + 3 + 9)});
  Click(POINT{(sub.left + sub.right) / 2, sub.top + 3 + 9});
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(WaitUntil([&] { return Width(PreviewBox()) == 80 && Height(PreviewBox()) == 60; })) << "2:1";
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(MenuScenario, TheWindowMenuOpensFromTheCaptionAndAltSpace) {
  StartIn(images.Path());
  const RECT frame = WindowRect(main), client = ClientRect(main);
  // A right click on the caption opens the animated window menu there.
  const POINT caption{(frame.left + frame.right) / 2, (frame.top + client.top) / 2};
  Click(caption, true);
  HWND popup = WaitPopup();
  ASSERT_NE(popup, nullptr) << "the window menu";
  EXPECT_LE(std::abs(WindowRect(popup).left - caption.x), 2);
  Keys({VK_ESCAPE});
  EXPECT_TRUE(WaitNoPopup());

  // Alt+Space opens it below the caption; its Close row closes the window.
  // The rows of a window menu: Restore, Move, Size, Minimize, Maximize, a
  // separator (11 pixels), Close (Wine adds rows of its own below it).
  Shortcut(VK_SPACE, VK_MENU);
  popup = WaitPopup();
  ASSERT_NE(popup, nullptr) << "Alt+Space";
  const RECT menu = WindowRect(popup);
  EXPECT_GE(menu.top, client.top - 4);
  Click(POINT{(menu.left + menu.right) / 2, menu.top + 3 + 5 * 19 + 11 + 9});
  EXPECT_EQ(browser.WaitExit(), 0) << "Close";
}

TEST_F(MenuScenario, TheBarDraggedToTheLeftStaysThereAfterARestart) {
  StartIn(images.Path());
  HWND bar = WaitBar();
  ASSERT_NE(bar, nullptr);

  // Dragged by its handle onto the window's left edge (an empty dock
  // catches a bar grabbed at its start only while the pointer is on or
  // left of the dock's line), it docks there and its captions turn to run
  // down the bar.
  const RECT barRect = WindowRect(bar), client = ClientRect(main);
  Drag(POINT{barRect.left + 4, (barRect.top + barRect.bottom) / 2},
       POINT{client.left - 2, (client.top + client.bottom) / 2});
  ASSERT_TRUE(WaitUntil([&] {
    const RECT r = WindowRect(MenuBar(main));
    return Height(r) > Width(r) && r.left - client.left <= 4;
  })) << "docked at the left";
  // Painted once it stands there.
  EXPECT_TRUE(WaitUntil([&] { return Captions(MenuBar(main)).size() == 4u; }));
  ASSERT_TRUE(browser.CloseAndWait(main));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kBrowserKey, "DockedTo"), std::optional<std::string>("Dock972"));

  // The next start shows it at the left, and its menus still open.
  StartIn(images.Path());
  bar = WaitBar();
  ASSERT_NE(bar, nullptr);
  const RECT again = WindowRect(bar), inside = ClientRect(main);
  EXPECT_GT(Height(again), Width(again));
  EXPECT_LE(again.left - inside.left, 4);
  const auto captions = Captions(bar);
  ASSERT_EQ(captions.size(), 4u);
  Click(captions[0]);
  HWND popup = WaitPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_GE(WindowRect(popup).left, again.right - 4) << "beside the bar";
  Keys({VK_ESCAPE});
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(browser.CloseAndWait(main));
}

// The preview's menu shows each caption whole: its text on the screen is as
// wide as the same text drawn alone in the browser's font (its window's).
TEST_F(MenuScenario, ThePreviewMenuShowsEachCaptionWhole) {
  StartOnARedPicture();
  if (HasFatalFailure()) return;
  Click(Centre(ClientRect(PreviewPane())), true);
  HWND popup = WaitPopup();
  ASSERT_NE(popup, nullptr) << "the preview's menu";
  const Rgba ink{0, 0, 0};
  // The columns where the text's colour shows in a strip of Picture.
  auto inkSpan = [&](const Image& Picture, const RECT& Strip) {
    int left = Picture.width, right = -1;
    for (int y = Strip.top; y < Strip.bottom; ++y)
      for (int x = Strip.left; x < Strip.right; ++x)
        if (Picture.at(x, y) == ink) left = std::min(left, x), right = std::max(right, x);
    return right < 0 ? 0 : right - left + 1;
  };
  // Each caption alone, black on white, in the browser's font.
  auto alone = [&](const std::string& Caption) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 400, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldFont = SelectObject(dc, font);
    PatBlt(dc, 0, 0, 400, 40, WHITENESS);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 10, 10, Caption.c_str(), int(Caption.size()));
    GdiFlush();
    Image picture(400, 40);
    const auto* pixel = static_cast<const uint8_t*>(bits);
    for (int i = 0; i < 400 * 40; ++i) picture.pixels[i] = Rgba{pixel[4 * i + 2], pixel[4 * i + 1], pixel[4 * i]};
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return inkSpan(picture, RECT{0, 0, 400, 40});
  };
  const Image shown = CaptureWindow(popup);
  const std::vector<std::string> captions = {"Zoom In", "Zoom Out", "Actual View (1:1)"};
  for (size_t i = 0; i < captions.size(); ++i) {
    // Rows of 19 inside a 3-pixel frame; the submenu arrows at the right.
    const int top = 3 + int(i) * 19;
    EXPECT_EQ(inkSpan(shown, RECT{3, top, shown.width - 16, top + 19}), alone(captions[i])) << captions[i];
  }
  Shortcut(VK_ESCAPE);
  EXPECT_TRUE(WaitNoPopup());
  EXPECT_TRUE(browser.CloseAndWait(main));
}
