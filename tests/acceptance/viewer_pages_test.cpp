// OrvoView.exe on files of several pages or frames (a TIFF, a DCX, an
// animated GIF): the status bar says which one shows, and a Save that would
// keep only that one asks first; Cancel leaves the file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hosttools.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

// How many pages or frames Pillow finds in a file (-1: none read).
int Pages(const std::string& UnixFile) {
  const auto r = orvo::test::RunHost(
      std::string(orvo::test::kHostPython) + " -c " +
      orvo::test::ShellQuote("import sys\nfrom PIL import Image\nprint(getattr(Image.open(sys.argv[1]), 'n_frames', 1))") +
      " " + orvo::test::ShellQuote(UnixFile));
  return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

std::string Md5(const std::string& UnixFile) {
  return orvo::test::RunHost("md5sum <" + orvo::test::ShellQuote(UnixFile)).output;
}

}  // namespace

TEST_F(ViewerScenario, SavingOverAFileOfSeveralPagesAsksAndCancelKeepsEveryPage) {
  const struct {
    const char* name;
    const char* spec;
    const char* status;
    const char* question;
  } cases[] = {
      {"pages.tif", "-size 60x40 xc:red xc:lime xc:blue", "page 1 of 3",
       "pages.tif has 3 pages. Saving keeps only the page shown."},
      {"pages.dcx", "-size 60x40 xc:red xc:lime xc:blue", "page 1 of 3",
       "pages.dcx has 3 pages. Saving keeps only the page shown."},
      {"frames.gif", "-delay 20 -size 60x40 xc:red xc:lime xc:blue xc:yellow", "frame 1 of 4",
       "frames.gif has 4 frames. Saving keeps only the frame shown."},
  };
  for (const auto& c : cases) MakePicture(c.name, c.spec);
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = images.File(c.name), unix = images.UnixFile(c.name);
    const int pages = Pages(unix);
    ASSERT_GT(pages, 1);
    Shortcut('O', VK_CONTROL);
    ASSERT_TRUE(AnswerFileDialog("Open", name));
    HWND document = WaitFront(name);
    ASSERT_NE(document, nullptr) << Joined(DocumentCaptions());
    EXPECT_TRUE(WaitUntil([&] { return Status(2) == c.status; })) << "the status bar shows \"" << Status(2) << "\"";

    // Image > Negative Image, File > Save: the question; Cancel keeps the
    // file byte for byte, and the document its change.
    Menu('I', ItemKeys(3));
    EXPECT_TRUE(WaitUntil([&] { return Near(ShownAt(document, 0.5, 0.5), Rgba{0, 255, 255}); }));
    const std::string before = Md5(unix);
    Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});
    HWND box = WaitBox();
    ASSERT_NE(box, nullptr) << "no question before the pages go";
    EXPECT_NE(DialogText(box).find(c.question), std::string::npos) << DialogText(box);
    ASSERT_TRUE(AnswerBox(box, "Cancel"));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_EQ(Md5(unix), before);
    EXPECT_EQ(Pages(unix), pages);

    // Again, OK: the file holds the one page shown, as changed.
    Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});
    box = WaitBox();
    ASSERT_NE(box, nullptr) << "no question the second time";
    ASSERT_TRUE(AnswerBox(box, "OK"));
    EXPECT_TRUE(WaitUntil([&] { return Pages(unix) == 1; })) << Pages(unix);
    std::string error;
    const Image saved = orvo::test::DecodeWithHost("pillow", name, &error);
    ASSERT_EQ(saved.width, 60) << error;
    EXPECT_TRUE(Near(saved.at(30, 20), Rgba{0, 255, 255})) << int(saved.at(30, 20).r) << "," << int(saved.at(30, 20).g)
                                                            << "," << int(saved.at(30, 20).b);
    EXPECT_TRUE(WaitUntil([&] { return Status(2).empty(); })) << "the status bar still shows \"" << Status(2) << "\"";

    // Saved: closing asks nothing.
    PostMessageA(document, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); })) << Joined(DocumentCaptions());
    EXPECT_EQ(WaitBox(500), nullptr);
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
