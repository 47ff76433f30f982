// OrvoView.exe's View menu as a user drives it: zoom, fit to the window
// with the picture's proportions kept, and the full-screen preview that
// covers the screen and goes with Esc or a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

TEST_F(ViewerScenario, ZoomAndFitToWindowKeepTheProportions) {
  HWND document = StartOn("tall.bmp", "-size 50x100 xc:red -fill blue -draw 'rectangle 0,50 49,99'");
  ASSERT_NE(document, nullptr);
  RECT box{};
  ASSERT_TRUE(WaitUntil([&] { return Width(box = PictureBox(document)) == 50 && Height(box) == 100; }))
      << Width(box) << " x " << Height(box);

  // View > Zoom In > 2:1, then View > Zoom Out > 1:2.
  Menu('V', {VK_DOWN, VK_RIGHT, VK_RETURN});
  EXPECT_TRUE(WaitUntil([&] { return Width(box = PictureBox(document)) == 100 && Height(box) == 200; }))
      << Width(box) << " x " << Height(box);
  Menu('V', {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN});
  EXPECT_TRUE(WaitUntil([&] { return Width(box = PictureBox(document)) == 25 && Height(box) == 50; }))
      << Width(box) << " x " << Height(box);

  // View > Fit to Window (Ctrl+F): as large as the window allows, 1:2 as
  // it is, red above blue.
  Shortcut('F', VK_CONTROL);
  auto fitted = [&] {
    const RECT area = ClientRect(FindChild(document, "scrollbox"));
    box = PictureBox(document);
    if (Height(box) < 150 || std::abs(Height(box) - 2 * Width(box)) > 2) return false;
    // It fits, with the room on both sides alike.
    return Height(box) <= Height(area) && std::abs(box.left - (Width(area) - box.right)) <= 1;
  };
  EXPECT_TRUE(WaitUntil(fitted)) << box.left << "," << box.top << " " << Width(box) << " x " << Height(box);
  EXPECT_TRUE(Near(ShownAt(document, 0.5, 0.25), kRed));
  EXPECT_TRUE(Near(ShownAt(document, 0.5, 0.75), kBlue));

  // A smaller window: the picture follows, proportions kept.
  const int before = Height(box);
  const RECT outer = WindowRect(document);
  POINT corner{outer.left, outer.top};
  ScreenToClient(GetParent(document), &corner);
  MoveWindow(document, corner.x, corner.y, Width(outer) - 100, Height(outer) - 120, TRUE);
  EXPECT_TRUE(WaitUntil([&] { return fitted() && Height(box) < before - 100; }))
      << box.left << "," << box.top << " " << Width(box) << " x " << Height(box) << " in "
      << Width(ClientRect(FindChild(document, "scrollbox"))) << " x "
      << Height(ClientRect(FindChild(document, "scrollbox")));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerScenario, FullScreenCoversTheScreenAndEscOrAClickEndsIt) {
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

  for (bool byKey : {true, false}) {
    Menu('V', {VK_RETURN});  // View > Full Screen Preview...
    HWND full = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (full = FullScreen()) != nullptr; })) << "nothing covers the screen";
    // The picture 1:1 on the preview's own colour, and nothing else.
    RECT box{};
    EXPECT_TRUE(WaitUntil([&] {
      const Image shown = CaptureScreen(screen);
      box = ContentBox(shown, shown.at(shown.width - 1, shown.height - 1));
      return Width(box) == 60 && Height(box) == 40;
    })) << Width(box) << " x " << Height(box);
    if (byKey)
      Shortcut(VK_ESCAPE);
    else
      Click(POINT{screen.right / 2, screen.bottom / 2});
    EXPECT_TRUE(WaitUntil([&] { return FullScreen() == nullptr; })) << (byKey ? "Esc" : "a click");
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
