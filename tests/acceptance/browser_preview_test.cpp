// OrvoBrowse.exe's preview as the user sees it: the selected picture drawn
// in the preview pane, zoomed through the View menu's keys and fitted to
// the pane with its proportions kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "browser_scenario.h"

using namespace orvo::acceptance;

namespace {

const Rgba kRed{255, 0, 0}, kBlue{0, 0, 255};

// The View menu through its keys: Alt+V opens it on its first item.
void ViewMenu(const std::vector<WORD>& Then) {
  Shortcut('V', VK_MENU);
  Keys(Then);
}

// Zoom In ("I") or Zoom Out ("O"), then the Steps-th entry (0: 2:1 or 1:2).
void Zoom(WORD Submenu, int Steps) {
  std::vector<WORD> keys{Submenu};
  keys.insert(keys.end(), size_t(Steps), VK_DOWN);
  keys.push_back(VK_RETURN);
  ViewMenu(keys);
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

TEST_F(BrowserScenario, ThePreviewShowsTheSelectedPictureAndZoomsIt) {
  // 40 x 80: red above, blue below.
  MakePicture("tall.bmp", "-size 40x80 xc:red -fill blue -draw 'rectangle 0,40 39,79'");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"tall.bmp"}));
  SelectFile("tall.bmp");

  RECT box{};
  ASSERT_TRUE(WaitUntil([&] { return Width(box = PreviewBox()) == 40; })) << Width(box);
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
    Zoom(c.submenu, c.steps);
    const int w = 40 * c.percent / 100, h = 80 * c.percent / 100;
    ASSERT_TRUE(WaitUntil([&] { return Width(box = PreviewBox()) == w && Height(box) == h; }))
        << c.percent << "%: " << Width(box) << " x " << Height(box);
    shown = PreviewPixels();
    EXPECT_EQ(shown.at(w / 2, h / 4), kRed) << c.percent;
    EXPECT_EQ(shown.at(w / 2, h * 3 / 4), kBlue) << c.percent;
  }
  ViewMenu({'A'});
  EXPECT_TRUE(WaitUntil([&] { return Width(box = PreviewBox()) == 40 && Height(box) == 80; }));
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(BrowserScenario, FitToWindowKeepsThePicturesProportionsAndFollowsTheWindow) {
  MakePicture("tall.bmp", "-size 40x80 xc:red -fill blue -draw 'rectangle 0,40 39,79'");
  MakePicture("wide.bmp", "-size 90x30 xc:blue -fill red -draw 'rectangle 45,0 89,29'");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"tall.bmp", "wide.bmp"}));
  SelectFile("tall.bmp");
  ASSERT_TRUE(WaitUntil([&] { return Width(PreviewBox()) == 40; }));

  // View > Fit to Window: the menu's last item.
  ViewMenu({VK_UP, VK_RETURN});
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
