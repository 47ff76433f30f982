// OrvoBrowse.exe's preview as the user sees it: the selected picture drawn
// in the preview pane, zoomed through the View menu's keys and fitted to
// the pane with its proportions kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "browser_scenario.h"
#include "hosttools.h"
#include "scratch.h"

using namespace orvo::acceptance;

namespace {

const Rgba kRed{255, 0, 0}, kBlue{0, 0, 255};

// The View menu through its keys: Alt+V opens it on its first item.
// The View menu's keys for Zoom In ("I") or Zoom Out ("O"), then the
// Steps-th entry (0: 2:1 or 1:2).
std::vector<WORD> ZoomKeys(WORD Submenu, int Steps) {
  std::vector<WORD> keys{Submenu};
  keys.insert(keys.end(), size_t(Steps), VK_DOWN);
  keys.push_back(VK_RETURN);
  return keys;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Within Tolerance in each channel (a JPEG's colours are near, not exact).
bool SameColour(Rgba A, Rgba B, int Tolerance) {
  return std::abs(int(A.r) - int(B.r)) <= Tolerance && std::abs(int(A.g) - int(B.g)) <= Tolerance &&
         std::abs(int(A.b) - int(B.b)) <= Tolerance;
}

}  // namespace

TEST_F(BrowserScenario, ThePreviewShowsTheSelectedPictureAndZoomsIt) {
  ASSERT_NO_FATAL_FAILURE(ShowTallPicture());
  RECT box = PreviewBox();
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(Height(box), 80);
  Image shown = PreviewPixels();
  EXPECT_EQ(shown.at(20, 10), kRed);
  EXPECT_EQ(shown.at(20, 70), kBlue);

  struct Case {
    WORD submenu;
    int steps;
    int percent;
  };
  // 2:1, 3:1, 1:2, 1:4, 1:1 (Actual View).
  for (const Case& c : {Case{'I', 0, 200}, Case{'I', 1, 300}, Case{'O', 0, 50}, Case{'O', 2, 25}}) {
    Menu('V', ZoomKeys(c.submenu, c.steps));
    const int w = 40 * c.percent / 100, h = 80 * c.percent / 100;
    ASSERT_TRUE(WaitUntil([&] { return Width(box = PreviewBox()) == w && Height(box) == h; }))
        << c.percent << "%: " << Width(box) << " x " << Height(box);
    shown = PreviewPixels();
    EXPECT_EQ(shown.at(w / 2, h / 4), kRed) << c.percent;
    EXPECT_EQ(shown.at(w / 2, h * 3 / 4), kBlue) << c.percent;
  }
  Menu('V', {'A'});
  EXPECT_TRUE(WaitUntil([&] { return Width(box = PreviewBox()) == 40 && Height(box) == 80; }));
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(BrowserScenario, FitToWindowKeepsThePicturesProportionsAndFollowsTheWindow) {
  MakePicture("wide.bmp", "-size 90x30 xc:blue -fill red -draw 'rectangle 45,0 89,29'");
  ASSERT_NO_FATAL_FAILURE(ShowTallPicture({"tall.bmp", "wide.bmp"}));

  // View > Fit to Window: the menu's last item.
  Menu('V', {VK_UP, VK_RETURN});
  // The picture as large as the pane allows, 1:2 as it is, and centred.
  auto fitted = [&](int PictureWidth, int PictureHeight, RECT& Box) {
    const RECT pane = ClientRect(PreviewPane());
    const double scale = std::min(double(Width(pane)) / PictureWidth, double(Height(pane)) / PictureHeight);
    Box = PreviewBox();
    return std::abs(Width(Box) - PictureWidth * scale) <= 1.5 && std::abs(Height(Box) - PictureHeight * scale) <= 1.5 &&
           std::abs(Box.left - (Width(pane) - Box.right)) <= 1 && std::abs(Box.top - (Height(pane) - Box.bottom)) <= 1;
  };
  RECT box{};
  EXPECT_TRUE(WaitUntil([&] { return fitted(40, 80, box); }))
      << box.left << "," << box.top << " " << Width(box) << " x " << Height(box) << " in "
      << Width(ClientRect(PreviewPane())) << " x " << Height(ClientRect(PreviewPane()));
  Image shown = PreviewPixels();
  EXPECT_EQ(shown.at((box.left + box.right) / 2, box.top + Height(box) / 4), kRed);
  EXPECT_EQ(shown.at((box.left + box.right) / 2, box.top + Height(box) * 3 / 4), kBlue);

  // A new preview is fitted too.
  SelectFile("wide.bmp");
  EXPECT_TRUE(WaitUntil([&] { return fitted(90, 30, box); }))
      << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
  shown = PreviewPixels();
  EXPECT_EQ(shown.at(box.left + Width(box) / 4, (box.top + box.bottom) / 2), kBlue);
  EXPECT_EQ(shown.at(box.left + Width(box) * 3 / 4, (box.top + box.bottom) / 2), kRed);

  // And so is the picture of a larger window.
  const RECT before = WindowRect(main);
  MoveWindow(main, before.left, before.top, Width(before) + 200, Height(before) + 150, TRUE);
  EXPECT_TRUE(WaitUntil([&] { return fitted(90, 30, box); }))
      << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
  EXPECT_TRUE(browser.CloseAndWait(main));
}

// A zoom after Fit to Window ends the fit: the zoomed picture starts at the
// pane's top-left, and the View menu's Fit to Window fits again (its tick
// was cleared); unfitted, the picture stands 1:1 at the top-left.
TEST_F(BrowserScenario, AZoomEndsTheFit) {
  ASSERT_NO_FATAL_FAILURE(ShowTallPicture());
  RECT box{};
  auto fitted = [&] {
    const RECT pane = ClientRect(PreviewPane());
    box = PreviewBox();
    return Height(box) > 80 && std::abs(Height(box) - 2 * Width(box)) <= 2 &&
           std::abs(box.top - (Height(pane) - box.bottom)) <= 1 && std::abs(box.left - (Width(pane) - box.right)) <= 1;
  };
  auto atCorner = [&](int W, int H) {
    box = PreviewBox();
    return box.left == 0 && box.top == 0 && Width(box) == W && Height(box) == H;
  };
  struct Case {
    WORD submenu;
    int steps;
    int percent;
  };
  // 2:1 and 1:2, each after a fit.
  for (const Case& c : {Case{'I', 0, 200}, Case{'O', 0, 50}}) {
    SCOPED_TRACE(c.percent);
    Menu('V', {VK_UP, VK_RETURN});  // Fit to Window
    ASSERT_TRUE(WaitUntil(fitted)) << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
    Menu('V', ZoomKeys(c.submenu, c.steps));
    const int w = 40 * c.percent / 100, h = 80 * c.percent / 100;
    EXPECT_TRUE(WaitUntil([&] { return atCorner(w, h); }))
        << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
    const Image shown = PreviewPixels();
    EXPECT_EQ(shown.at(w / 2, h / 4), kRed);
    EXPECT_EQ(shown.at(w / 2, h * 3 / 4), kBlue);
  }
  // Fit, then unfit.
  Menu('V', {VK_UP, VK_RETURN});
  ASSERT_TRUE(WaitUntil(fitted)) << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
  Menu('V', {VK_UP, VK_RETURN});
  EXPECT_TRUE(WaitUntil([&] { return atCorner(40, 80); }))
      << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
  EXPECT_TRUE(browser.CloseAndWait(main));
}

// A file that gives no picture says so in the pane, with the reason.
TEST_F(BrowserScenario, AnUnreadableFileSaysWhyInThePreview) {
  MakePicture("good.bmp", "-size 40x80 xc:red");
  // A bitmap cut inside its header (the list shows bitmaps at first).
  const auto made = orvo::test::RunHost("head -c 30 " + orvo::test::ShellQuote(images.UnixFile("good.bmp")) + " >" +
                                        orvo::test::ShellQuote(images.UnixFile("noise.bmp")));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"good.bmp", "noise.bmp"}));
  auto note = [&]() -> std::string {
    for (HWND w : Descendants(PreviewPane()))
      if (IsWindowVisible(w) && TextOf(w).find("cannot be shown") != std::string::npos) return TextOf(w);
    return std::string();
  };
  SelectFile("noise.bmp");
  std::string said;
  EXPECT_TRUE(WaitUntil([&] { return !(said = note()).empty(); })) << "nothing says why the pane is blank";
  EXPECT_EQ(said.find(" noise.bmp cannot be shown: "), 0u) << said;
  EXPECT_GT(said.size(), std::string(" noise.bmp cannot be shown: ").size() + 5) << said;
  // A picture that loads takes the words away.
  SelectFile("good.bmp");
  EXPECT_TRUE(WaitUntil([&] { return note().empty() && Width(PreviewBox()) == 40; }));
  EXPECT_TRUE(browser.CloseAndWait(main));
}

// View > Full Screen Preview: the picture alone on a black window that
// covers the screen, 1:1 in its middle or, when larger than the screen,
// fitted; Esc or a click ends it. With nothing selected it shows nothing.
TEST_F(BrowserScenario, FullScreenPreviewCoversTheScreenAndEscOrAClickEndsIt) {
  MakeTallPicture();
  MakePicture("huge.bmp", "-size 2048x600 xc:red -fill blue -draw 'rectangle 1024,0 2047,599'");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"huge.bmp", "tall.bmp"}));
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const Rgba black{0, 0, 0};
  auto showFullScreen = [&]() -> HWND {
    Menu('V', {VK_RETURN});
    HWND full = nullptr;
    WaitUntil([&] {
      for (HWND w : TopWindows(browser.Id()))
        if (w != main && ClassOf(w) == "TAllScrFrm") return (full = w) != nullptr;
      return false;
    });
    return full;
  };
  // What the screen shows: the box of the picture on black.
  RECT box{};
  auto shows = [&](const RECT& Expected) {
    box = ContentBox(CaptureScreen(screen), black);
    return EqualRect(&box, &Expected) != FALSE;
  };

  // Nothing selected: no empty black screen.
  Menu('V', {VK_RETURN});
  Settle(main);
  EXPECT_FALSE(WaitUntil(
      [&] {
        for (HWND w : TopWindows(browser.Id()))
          if (w != main && ClassOf(w) == "TAllScrFrm") return true;
        return false;
      },
      2000))
      << "a full-screen window with nothing to show";
  ASSERT_TRUE(Activate(main));

  SelectFile("tall.bmp");
  const RECT middle{(Width(screen) - 40) / 2, (Height(screen) - 80) / 2, (Width(screen) - 40) / 2 + 40,
                    (Height(screen) - 80) / 2 + 80};
  for (bool byKey : {true, false}) {
    HWND full = showFullScreen();
    ASSERT_NE(full, nullptr) << "no full-screen window";
    RECT covered = WindowRect(full);
    EXPECT_TRUE(EqualRect(&covered, &screen)) << covered.left << "," << covered.top << " " << Width(covered) << " x "
                                              << Height(covered);
    EXPECT_TRUE(WaitUntil([&] { return shows(middle); }))
        << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
    const Image shown = CaptureScreen(middle);
    EXPECT_EQ(shown.at(20, 10), kRed);
    EXPECT_EQ(shown.at(20, 70), kBlue);
    if (byKey)
      Shortcut(VK_ESCAPE);
    else
      Click(Centre(screen));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(full); })) << (byKey ? "Esc" : "a click");
    ASSERT_TRUE(Activate(main));
  }

  // Twice the screen's width: fitted to it, its proportions kept.
  SelectFile("huge.bmp");
  HWND full = showFullScreen();
  ASSERT_NE(full, nullptr);
  const int fittedHeight = 600 * Width(screen) / 2048;
  EXPECT_TRUE(WaitUntil([&] { return std::abs(Height(box = ContentBox(CaptureScreen(screen), black)) - fittedHeight) <= 1 &&
                                     Width(box) == Width(screen) &&
                                     std::abs(box.top - (Height(screen) - fittedHeight) / 2) <= 1; }))
      << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
  const Image shown = CaptureScreen(screen);
  EXPECT_EQ(shown.at(Width(screen) / 4, Height(screen) / 2), kRed);
  EXPECT_EQ(shown.at(Width(screen) * 3 / 4, Height(screen) / 2), kBlue);
  Shortcut(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(full); }));
  EXPECT_TRUE(browser.CloseAndWait(main));
}

// A JPEG many times larger than the pane, fitted: its preview may come from
// a reduced decode, which the user sees only as speed. What needs the
// picture at its size has all of it: Edit > Copy puts the whole picture on
// the clipboard, and 1:1 shows its finest detail (single pixels of black
// and white at the corner) pixel for pixel.
TEST_F(BrowserScenario, AFittedLargeJpegIsCopiedAndShownOneToOneAtItsFullSize) {
  orvo::test::ClipboardLock lock;
  MakePicture("large.jpg",
              "-size 3200x2400 xc:red -fill blue -draw 'rectangle 1600,0 3199,2399' "
              "\\( -size 64x64 pattern:gray50 \\) -geometry +0+0 -composite -sampling-factor 1x1 -quality 98");
  StartIn(images.Path());
  ASSERT_TRUE(ReplaceText(MaskBox(), "*.jpg")) << TextOf(MaskBox());
  Shortcut(VK_RETURN);
  ASSERT_TRUE(WaitForList({"large.jpg"}));
  Menu('V', {VK_UP, VK_RETURN});  // Fit to Window
  SelectFile("large.jpg");
  RECT box{};
  auto fitted = [&] {
    const RECT pane = ClientRect(PreviewPane());
    const double scale = std::min(Width(pane) / 3200.0, Height(pane) / 2400.0);
    box = PreviewBox();
    return std::abs(Width(box) - 3200 * scale) <= 1.5 && std::abs(Height(box) - 2400 * scale) <= 1.5;
  };
  ASSERT_TRUE(WaitUntil(fitted, 20000)) << Width(box) << " x " << Height(box);
  Image shown = PreviewPixels();
  const int middle = (box.top + box.bottom) / 2;
  EXPECT_TRUE(SameColour(shown.at(box.left + Width(box) / 4, middle), kRed, 8));
  EXPECT_TRUE(SameColour(shown.at(box.left + Width(box) * 3 / 4, middle), kBlue, 8));

  // Single pixels alternating black and white along a row.
  auto checkered = [](const Image& Picture, int Left, int Top) {
    for (int x = Left + 8; x < Left + 56; ++x) {
      const Rgba a = Picture.at(x, Top + 20), b = Picture.at(x + 1, Top + 20);
      if (std::abs(int(a.g) - int(b.g)) < 100) return false;
    }
    return true;
  };

  Image copied = CopyPreview(20000);
  ASSERT_EQ(copied.width, 3200);
  ASSERT_EQ(copied.height, 2400);
  EXPECT_TRUE(SameColour(copied.at(800, 1200), kRed, 8));
  EXPECT_TRUE(SameColour(copied.at(2400, 1200), kBlue, 8));
  EXPECT_TRUE(checkered(copied, 0, 0));
  copied = Image{};

  // Fit to Window off: 1:1 from the corner.
  Menu('V', {VK_UP, VK_RETURN});
  EXPECT_TRUE(WaitUntil([&] { return checkered(shown = PreviewPixels(), 0, 0); }, 20000));
  EXPECT_TRUE(SameColour(shown.at(100, 100), kRed, 8));
  EXPECT_TRUE(browser.CloseAndWait(main));
}
