// OrvoBrowse.exe's layout as the user leaves it and finds it again after a
// restart: the window maximised or not, the splitter bars where they were
// dragged, and the mask box and file list always in sight.
#include <gtest/gtest.h>

#include "browser_scenario.h"

using namespace orvo::acceptance;

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

bool Inside(const RECT& Inner, const RECT& Outer) {
  return Inner.left >= Outer.left && Inner.top >= Outer.top && Inner.right <= Outer.right &&
         Inner.bottom <= Outer.bottom;
}

}  // namespace

class LayoutScenario : public BrowserScenario {
 protected:
  // The mask box, the list and the preview pane lie inside the window's
  // client area, each big enough to use; the mask box spans its pane.
  void ExpectEverythingInSight(const char* When) {
    const RECT client = ClientRect(main);
    const RECT mask = WindowRect(MaskBox()), list = WindowRect(List()), preview = WindowRect(PreviewPane());
    const RECT maskPane = WindowRect(GetParent(MaskBox()));
    EXPECT_TRUE(Inside(mask, client)) << When << ": the mask box";
    EXPECT_TRUE(Inside(list, client)) << When << ": the file list";
    EXPECT_TRUE(Inside(preview, client)) << When << ": the preview";
    EXPECT_GE(Height(list), 30) << When;
    EXPECT_GE(Width(list), 40) << When;
    EXPECT_GE(Width(preview), 40) << When;
    // The mask box fills its panel but for its margins: its drop button is
    // never cut off.
    EXPECT_EQ(mask.right, maskPane.right - 3) << When << ": the mask box follows its pane";
  }
  // The main splitter bar: the gap between the left column and the preview.
  int MainBarX() const { return WindowRect(List()).right; }
};

TEST_F(LayoutScenario, TheMaskBoxAndThePanesFollowTheWindowsSize) {
  StartIn(images.Path());
  const RECT start = WindowRect(main);
  for (SIZE size : {SIZE{900, 650}, SIZE{420, 300}, SIZE{700, 500}}) {
    MoveWindow(main, start.left, start.top, size.cx, size.cy, TRUE);
    ASSERT_TRUE(WaitUntil([&] { return Width(WindowRect(main)) == size.cx; }));
    Settle(main);
    ExpectEverythingInSight(std::to_string(size.cx).c_str());
  }
  EXPECT_TRUE(browser.CloseAndWait(main));
}
