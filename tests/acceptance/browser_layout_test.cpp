// OrvoBrowse.exe's layout as the user leaves it and finds it again after a
// restart: the window maximised or not, the splitter bars where they were
// dragged, and the mask box and file list always in sight.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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
  // What is out of sight or too small: the mask box, the list and the
  // preview pane lie inside the window's client area, each big enough to
  // use, and the mask box fills its panel but for its margins (its drop
  // button is never cut off). Empty when all is well.
  std::vector<std::string> OutOfSight() const {
    const RECT client = ClientRect(main);
    const RECT mask = WindowRect(MaskBox()), list = WindowRect(List()), preview = WindowRect(PreviewPane());
    const RECT maskPane = WindowRect(GetParent(MaskBox()));
    std::vector<std::string> faults;
    auto check = [&](bool Good, const std::string& What) {
      if (!Good) faults.push_back(What);
    };
    check(Inside(mask, client), "the mask box is out of the window");
    check(Inside(list, client), "the file list is out of the window");
    check(Inside(preview, client), "the preview is out of the window");
    check(Height(list) >= 30, "the file list is " + std::to_string(Height(list)) + " high");
    check(Width(list) >= 40, "the file list is " + std::to_string(Width(list)) + " wide");
    check(Width(preview) >= 40, "the preview is " + std::to_string(Width(preview)) + " wide");
    check(mask.right == maskPane.right - 3, "the mask box ends at " + std::to_string(mask.right) +
                                                ", its pane at " + std::to_string(maskPane.right));
    return faults;
  }
  void ExpectEverythingInSight(const char* When) {
    // The browser's tool bars look at its queue while they repaint in a
    // resize, so Settle can return before the panes have their places.
    WaitUntil([&] { return OutOfSight().empty(); }, 5000);
    for (const std::string& fault : OutOfSight()) ADD_FAILURE() << When << ": " << fault;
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

namespace {

// The values named Name at Path and below it, by key.
void FindValue(HKEY Root, const std::string& Path, const std::string& Name, std::map<std::string, std::string>& Found) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(Root, Path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  if (auto value = ReadString(Root, Path, Name)) Found[Path] = *value;
  char sub[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof sub;
    if (RegEnumKeyExA(key, i, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    FindValue(Root, Path + "\\" + sub, Name, Found);
  }
  RegCloseKey(key);
}

// The browser's window placements under every key named after it
// (earlier runs may have left some), by key.
std::map<std::string, std::string> Placements() {
  std::map<std::string, std::string> found;
  HKEY software = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software) != ERROR_SUCCESS) return found;
  char sub[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof sub;
    if (RegEnumKeyExA(software, i, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (std::string(sub).rfind("OrvoBrowse", 0) == 0)
      FindValue(HKEY_CURRENT_USER, std::string("Software\\") + sub, "FrameForm", found);
  }
  RegCloseKey(software);
  return found;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace

class RestartScenario : public LayoutScenario {
 protected:
  // A double click on the caption maximises the window, or restores it.
  void DoubleClickCaption() {
    const RECT r = WindowRect(main);
    const int y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    DoubleClick(POINT{(r.left + r.right) / 2, y});
  }
  // Closes the browser and starts it again on the folder it showed (which
  // holds a.bmp); the
  // placement must be kept under one key on every exit.
  void Restart() {
    const auto before = Placements();
    ASSERT_TRUE(Running().CloseAndWait(main));
    const auto after = Placements();
    std::vector<std::string> written;
    for (const auto& [key, value] : after)
      if (!before.contains(key) || before.at(key) != value) written.push_back(key);
    if (placementKey.empty()) {
      ASSERT_EQ(written.size(), 1u) << "the placement is written under " << Joined(written);
      // The key of the program's own name, whatever folder the caption
      // shows.
      EXPECT_EQ(written[0].rfind("Software\\OrvoBrowse\\", 0), 0u) << written[0];
      placementKey = written[0];
    } else {
      // A placement that did not change may leave its key as it was.
      EXPECT_TRUE(written.empty() || written == std::vector<std::string>{placementKey})
          << "each exit writes the placement under the same key, not " << Joined(written);
    }
    EXPECT_TRUE(after.contains(placementKey)) << placementKey;
    restarts.push_back(std::make_unique<Program>("OrvoBrowse.exe"));
    ASSERT_TRUE(Running().Start());
    main = Running().WaitWindow("OrvoBrowser -[" + images.Path());
    ASSERT_NE(main, nullptr);
    // The caption is set while the window is still being loaded; the list
    // is filled from the message loop.
    ASSERT_TRUE(WaitForList({"a.bmp"}));
    ASSERT_TRUE(Activate(main));
    Settle(main);
  }
  Program& Running() { return restarts.empty() ? browser : *restarts.back(); }
  void MaximiseDragAndRestart(RECT& Normal, int& Dragged);

  std::string placementKey;
  std::vector<std::unique_ptr<Program>> restarts;
};

// Maximised by the caption, the main bar dragged far to the right (a
// position that would push the preview out of the normal window), closed
// and started again.
void RestartScenario::MaximiseDragAndRestart(RECT& Normal, int& Dragged) {
  MakeImage("a.bmp", "40x30", "red");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp"}));
  Normal = WindowRect(main);
  DoubleClickCaption();
  ASSERT_TRUE(WaitUntil([&] { return IsZoomed(main) != FALSE; })) << "the caption's double click maximises";
  WaitPlaced(main);
  const RECT preview = WindowRect(PreviewPane());
  // A drag that came before the maximised layout took input is made again.
  for (int attempt = 0; attempt < 2 && MainBarX() <= preview.left + 100; ++attempt) {
    const RECT list = WindowRect(List());
    const POINT bar{(list.right + WindowRect(GetParent(PreviewPane())).left) / 2, (list.top + list.bottom) / 2};
    Drag(bar, POINT{WindowRect(main).right - 200, bar.y});
    Settle(main);
    WaitUntil([&] { return MainBarX() > preview.left + 100; }, 3000);
  }
  ExpectEverythingInSight("maximised, bar dragged");
  ASSERT_GT(MainBarX(), preview.left + 100) << "the drag moved the bar";
  Dragged = MainBarX();
  ASSERT_NO_FATAL_FAILURE(Restart());
}

TEST_F(RestartScenario, AMaximisedWindowComesBackMaximisedWithItsSplitterAndEverythingInSight) {
  RECT normal{};
  int dragged = 0;
  ASSERT_NO_FATAL_FAILURE(MaximiseDragAndRestart(normal, dragged));
  EXPECT_TRUE(IsZoomed(main)) << "the browser comes back maximised";
  ExpectEverythingInSight("maximised after the restart");
  EXPECT_EQ(MainBarX(), dragged) << "the bar comes back where it was dragged";
  EXPECT_TRUE(Running().CloseAndWait(main));
}

TEST_F(RestartScenario, ARestoreAfterAMaximisedRestartGivesTheNormalPlaceWithEverythingInSight) {
  RECT normal{};
  int dragged = 0;
  ASSERT_NO_FATAL_FAILURE(MaximiseDragAndRestart(normal, dragged));
  DoubleClickCaption();
  ASSERT_TRUE(WaitUntil([&] { return !IsZoomed(main); })) << "the caption's double click restores";
  Settle(main);
  EXPECT_TRUE(SameRect(WindowRect(main), normal)) << Text(WindowRect(main)) << ", not " << Text(normal);
  ExpectEverythingInSight("restored after the restart");
  EXPECT_TRUE(Running().CloseAndWait(main));
}

TEST_F(RestartScenario, AMovedWindowComesBackWhereItWas) {
  MakeImage("a.bmp", "40x30", "red");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp"}));
  const RECT moved{130, 90, 130 + 610, 90 + 430};
  MoveWindow(main, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top, TRUE);
  ASSERT_TRUE(WaitUntil([&] { return SameRect(WindowRect(main), moved); }));
  Settle(main);

  for (int run = 0; run < 2; ++run) {
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_FALSE(IsZoomed(main)) << run;
    EXPECT_TRUE(SameRect(WindowRect(main), moved)) << run << ": " << Text(WindowRect(main)) << ", not "
                                                   << Text(moved);
    ExpectEverythingInSight("moved, after a restart");
  }
  EXPECT_TRUE(Running().CloseAndWait(main));
}
