// OrvoView.exe started again while it runs, as the shell does for each of
// several files opened at once: every file arrives in the first viewer,
// and no second frame stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "viewer_scenario.h"

using namespace orvo::acceptance;

TEST_F(ViewerScenario, FilesOpenedAtOnceAllArriveInTheRunningViewer) {
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) MakePicture(n, QuadrantsSpec(20, 20));
  Start(images.File("a.bmp"));
  ASSERT_NE(WaitFront(images.File("a.bmp")), nullptr);

  // Two more starts at once, each with a file.
  std::vector<std::unique_ptr<Program>> others;
  for (const char* n : {"b.bmp", "c.bmp"}) {
    others.push_back(std::make_unique<Program>("OrvoView.exe"));
    ASSERT_TRUE(others.back()->Start("\"" + images.File(n) + "\""));
  }
  for (auto& other : others) EXPECT_EQ(other->WaitExit(), 0) << "a second viewer stays";
  std::vector<std::string> expected{images.File("a.bmp"), images.File("b.bmp"), images.File("c.bmp")};
  std::vector<std::string> captions;
  EXPECT_TRUE(WaitUntil([&] {
    captions = DocumentCaptions();
    std::sort(captions.begin(), captions.end());
    return captions == expected;
  })) << Joined(captions);
  EXPECT_EQ(ProcessesWithWindow("OrvoViewer").size(), 1u);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
