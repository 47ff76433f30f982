// OrvoView.exe opening pictures as a user does: from the command line and
// through File > Open, in every format it reads, each shown the right way
// up in a document of its own; and a damaged file said once, with its
// reason, and no window left behind.
#include <gtest/gtest.h>

#include "files.h"
#include "hosttools.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

class ViewerOpen : public ViewerScenario {
 protected:
  ::testing::AssertionResult ShowsQuadrants(HWND Document, int Tolerance) {
    const RECT box = PictureBox(Document);
    if (box.right - box.left != 60 || box.bottom - box.top != 40)
      return ::testing::AssertionFailure() << "the picture shows " << box.right - box.left << " x "
                                           << box.bottom - box.top << ", not 60 x 40";
    struct Quadrant {
      double x, y;
      Rgba colour;
      const char* name;
    };
    for (const Quadrant& q : {Quadrant{0.25, 0.25, kRed, "top left"}, Quadrant{0.75, 0.25, kLime, "top right"},
                              Quadrant{0.25, 0.75, kBlue, "bottom left"}, Quadrant{0.75, 0.75, kYellow, "bottom right"}}) {
      const Rgba shown = ShownAt(Document, q.x, q.y);
      if (!Near(shown, q.colour, Tolerance))
        return ::testing::AssertionFailure() << q.name << " shows " << int(shown.r) << "," << int(shown.g) << ","
                                             << int(shown.b);
    }
    return ::testing::AssertionSuccess();
  }
  // A JPEG of random noise cut to half its bytes: noise costs the same
  // bytes in every row, so about half the rows came.
  std::string MakeCutJpeg(const std::string& Name) {
    MakePicture("noise.jpg", "-seed 2 -size 64x256 xc:gray +noise Random");
    std::vector<uint8_t> bytes = orvo::test::ReadBytes(images.File("noise.jpg"));
    bytes.resize(bytes.size() / 2);
    EXPECT_TRUE(orvo::test::WriteBytes(images.File(Name), bytes));
    return images.File(Name);
  }
};

TEST_F(ViewerOpen, EachFormatOpensInADocumentOfItsOwnTheRightWayUp) {
  struct Format {
    const char* extension;
    int tolerance;
  };
  const Format formats[] = {{"bmp", 0}, {"png", 0}, {"gif", 0}, {"tif", 0}, {"pcx", 0}, {"tga", 0}, {"jpg", 40}};
  for (const Format& f : formats) MakePicture(std::string("quad.") + f.extension, QuadrantsSpec(60, 40));

  // The first from the command line, the others through File > Open.
  Start(images.File("quad.bmp"));
  for (const Format& f : formats) {
    const std::string name = images.File(std::string("quad.") + f.extension);
    if (f.extension != std::string("bmp")) {
      Shortcut('O', VK_CONTROL);
      ASSERT_TRUE(AnswerFileDialog("Open", name));
    }
    HWND document = WaitFront(name);
    ASSERT_NE(document, nullptr) << name << "; the documents: " << Joined(DocumentCaptions());
    EXPECT_TRUE(WaitUntil([&] { return ShowsQuadrants(document, f.tolerance); }, 5000))
        << name << ": " << ShowsQuadrants(document, f.tolerance).message();
    // The wait is over when the picture is there.
    EXPECT_NE(Status(0), "Loading...Please Wait") << name;
  }
  EXPECT_EQ(Documents().size(), std::size(formats));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerOpen, ADamagedFileIsSaidOnceWithItsReasonAndLeavesNoWindow) {
  MakePicture("good.png", QuadrantsSpec(60, 40));
  MakePicture("whole.png", "-seed 1 -size 200x100 plasma:");
  // The first half of a PNG file.
  const std::string whole = orvo::test::ShellQuote(images.UnixFile("whole.png"));
  const auto cut = orvo::test::RunHost("head -c $(($(stat -c %s " + whole + ") / 2)) " + whole + " >" +
                                       orvo::test::ShellQuote(images.UnixFile("cut.png")));
  ASSERT_EQ(cut.exitCode, 0) << cut.output;
  // A TGA header that declares 65535 x 65535 true-colour pixels, in a file
  // of 118 bytes.
  std::vector<uint8_t> huge(118, 0);
  huge[2] = 2;
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
  huge[16] = 24;
  ASSERT_TRUE(orvo::test::WriteBytes(images.File("huge.tga"), huge));
  Start(images.File("good.png"));
  ASSERT_NE(WaitFront(images.File("good.png")), nullptr);

  struct Case {
    const char* file;
    const char* reason;  // empty: any reason
  };
  for (const Case& c : {Case{"cut.png", ""}, Case{"huge.tga", "File corrupted or incorrect format"}}) {
    SCOPED_TRACE(c.file);
    const std::string name = images.File(c.file);
    Shortcut('O', VK_CONTROL);
    ASSERT_TRUE(AnswerFileDialog("Open", name));
    // Placed and filled in, so that its text is whole and the click lands.
    HWND box = WaitBoxOver(frame, "OK");
    ASSERT_NE(box, nullptr) << "a message about the damaged file";
    const std::string text = DialogText(box);
    // The name, apart from the words that follow it, then the reason.
    EXPECT_EQ(text.rfind(name + " - unable to load", 0), 0u) << text;
    EXPECT_GT(text.size(), name.size() + 20) << text;
    if (*c.reason) {
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    ASSERT_TRUE(AnswerBox(box, "OK"));
    // No second box, no empty window.
    EXPECT_EQ(WaitBox(1500), nullptr) << DialogText(WaitBox(0));
    EXPECT_EQ(DocumentCaptions(), std::vector<std::string>{images.File("good.png")});
    EXPECT_NE(Status(0), "Loading...Please Wait");
  }

  // Closing remembers the good file only.
  EXPECT_TRUE(viewer.CloseAndWait(frame));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kViewerKey, "last1").value_or(""), images.File("good.png"));
  EXPECT_NE(ReadString(HKEY_LOCAL_MACHINE, kViewerKey, "last2").value_or(""), images.File("cut.png"));
}

// Files other programs open: a PNG named .jpg and a JPEG named .bmp show
// their pictures; a JPEG cut short shows the rows that came, full size,
// with no error box.
TEST_F(ViewerOpen, MisnamedAndCutFilesShowWhatTheyHold) {
  MakePicture("quad.png", QuadrantsSpec(60, 40));
  MakePicture("quad.jpg", QuadrantsSpec(60, 40));
  ASSERT_TRUE(CopyFileA(images.File("quad.png").c_str(), images.File("png.jpg").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(images.File("quad.jpg").c_str(), images.File("jpg.bmp").c_str(), FALSE));
  MakeCutJpeg("half.jpg");

  Start(images.File("png.jpg"));
  for (const char* file : {"png.jpg", "jpg.bmp"}) {
    const std::string name = images.File(file);
    if (file != std::string("png.jpg")) {
      Shortcut('O', VK_CONTROL);
      ASSERT_TRUE(AnswerFileDialog("Open", name));
    }
    HWND document = WaitFront(name);
    ASSERT_NE(document, nullptr) << name << "; " << DialogText(WaitBox(0));
    EXPECT_TRUE(WaitUntil([&] { return ShowsQuadrants(document, 40); }, 5000))
        << name << ": " << ShowsQuadrants(document, 40).message();
  }

  Shortcut('O', VK_CONTROL);
  ASSERT_TRUE(AnswerFileDialog("Open", images.File("half.jpg")));
  HWND document = WaitFront(images.File("half.jpg"));
  ASSERT_NE(document, nullptr) << DialogText(WaitBox(0));
  RECT box{};
  EXPECT_TRUE(WaitUntil([&] {
    box = PictureBox(document);
    return box.right - box.left == 64 && box.bottom - box.top == 256;
  })) << box.right - box.left << " x " << box.bottom - box.top;
  // The top rows are the picture's noise, not a fill.
  const Image shown = Shown(document);
  int changes = 0;
  for (int x = box.left + 1; x < box.right; ++x)
    changes += !Near(shown.at(x, box.top + 10), shown.at(x - 1, box.top + 10), 2);
  EXPECT_GT(changes, 30);
  EXPECT_EQ(WaitBox(0), nullptr);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerOpen, AClosedFileReopensFromTheRecentFilesOfTheFileMenu) {
  MakePicture("quad.tga", QuadrantsSpec(60, 40));
  const std::string name = images.File("quad.tga");
  Start(name);
  ASSERT_NE(WaitFront(name), nullptr);
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // File > Close
  ASSERT_TRUE(WaitUntil([&] { return Documents().empty(); }));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kViewerKey, "last1").value_or(""), name);

  // File: Open, OrvoBrowser, Acquire Image, Select Source, Preferences,
  // then the recent files, newest first.
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  HWND document = WaitFront(name);
  ASSERT_NE(document, nullptr) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitUntil([&] { return ShowsQuadrants(document, 0); })) << ShowsQuadrants(document, 0).message();
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

// The warning of a JPEG cut short stays in the status bar while its
// document is in front: a hint shows over its control, and where there is
// none the warning is back; another document in front says nothing of it,
// and the cut one, in front again, says it again.
TEST_F(ViewerOpen, ACutJpegsWarningStaysWithItsDocument) {
  const std::string cut = MakeCutJpeg("half.jpg");
  MakePicture("whole.png", QuadrantsSpec(60, 40));
  const std::string whole = images.File("whole.png");
  Start(cut);
  HWND document = WaitFront(cut);
  ASSERT_NE(document, nullptr) << DialogText(WaitBox(0));
  const std::string warning = "Premature end of JPEG file";
  auto warns = [&] { return Status(0).find(warning) != std::string::npos; };
  ASSERT_TRUE(WaitUntil(warns)) << "status: " << Status(0);

  // Over the status bar the frame's hint shows; then the pointer goes over
  // the document beside its picture, where no hint is.
  const RECT bar = WindowRect(FindChild(frame, "statusbar"));
  MoveMouse(POINT{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2});
  ASSERT_TRUE(WaitUntil([&] { return !warns(); })) << "no hint over the status bar: " << Status(0);
  const RECT picture = PictureBox(document), area = ClientRect(FindChild(document, "scrollbox"));
  ASSERT_GT(area.right - area.left - picture.right, 20) << "no room beside the picture";
  MoveMouse(POINT{area.left + (picture.right + area.right - area.left) / 2, area.top + 10});
  EXPECT_TRUE(WaitUntil(warns)) << "beside the picture the status says: " << Status(0);

  Shortcut('O', VK_CONTROL);
  ASSERT_TRUE(AnswerFileDialog("Open", whole));
  ASSERT_NE(WaitFront(whole), nullptr) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitUntil([&] { return !warns(); })) << "the whole picture in front, the status says: " << Status(0);
  Shortcut(VK_F6, VK_CONTROL);
  ASSERT_EQ(WaitFront(cut), document) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitUntil(warns)) << "the cut picture in front again, the status says: " << Status(0);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

// Commands given while a large picture is still opening (typed at once,
// before its window shows it) wait for it and work on it: the full-screen
// preview, which reads the document's working copy, shows the picture
// opened; Save As writes it.
TEST_F(ViewerOpen, CommandsGivenWhileALargePictureOpensWorkOnIt) {
  MakePicture("small.png", QuadrantsSpec(60, 40));
  MakePicture("large.png", QuadrantsSpec(2400, 1800));
  const std::string large = images.File("large.png");
  Start(images.File("small.png"));
  ASSERT_NE(WaitFront(images.File("small.png")), nullptr);
  // The keys go once the dialog's window is gone (a key that came while it
  // was only hidden went to it and was lost), while the viewer opens.
  auto open = [&] {
    Shortcut('O', VK_CONTROL);
    HWND dialog = viewer.WaitDialog("Open", 60000);
    return dialog && AnswerFileDialog("Open", large) && WaitUntil([&] { return !IsWindow(dialog); });
  };

  ASSERT_TRUE(open());
  Menu('V', {VK_RETURN});  // View > Full Screen Preview...
  ASSERT_TRUE(WaitUntil([&] { return FullScreenWindow() != nullptr; }, 60000)) << "nothing covers the screen";
  // The picture fitted in the middle of the screen: a quadrant each way
  // from the middle.
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const int cx = screen.right / 2, cy = screen.bottom / 2, d = 50;
  std::string seen;
  EXPECT_TRUE(WaitUntil([&] {
    const Image shown = CaptureScreen(screen);
    seen.clear();
    bool all = true;
    const struct {
      int x, y;
      Rgba colour;
    } points[] = {{cx - d, cy - d, kRed}, {cx + d, cy - d, kLime}, {cx - d, cy + d, kBlue}, {cx + d, cy + d, kYellow}};
    for (const auto& p : points) {
      const Rgba c = shown.at(p.x, p.y);
      seen += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + " ";
      all = all && Near(c, p.colour);
    }
    return all;
  }, 20000)) << "the preview shows " << seen;
  Shortcut(VK_ESCAPE);
  ASSERT_TRUE(WaitUntil([&] { return FullScreenWindow() == nullptr; }));
  // The frame takes the focus back, in Wine and then on the X display,
  // before the next keys: Wine sets the modifiers anew as the X focus
  // comes, and a Ctrl held across it is let go.
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == frame; }));
  ASSERT_TRUE(WaitKeyboardOnForeground());
  Settle(frame);

  // Opened again, and saved at once under a new name.
  const std::string saved = images.File("saved.bmp");
  ASSERT_TRUE(open());
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // File > Save As...
  ASSERT_TRUE(AnswerFileDialog("Save As", saved));
  HWND document = WaitFront(saved, 60000);
  ASSERT_NE(document, nullptr) << Joined(DocumentCaptions()) << "; " << DialogText(WaitBox(0));
  std::string error;
  const Image written = orvo::test::DecodeWithHost("pillow", saved, &error);
  ASSERT_EQ(written.width, 2400) << error;
  ASSERT_EQ(written.height, 1800) << error;
  EXPECT_TRUE(Near(written.at(600, 450), kRed)) << int(written.at(600, 450).r);
  EXPECT_TRUE(Near(written.at(1800, 450), kLime));
  EXPECT_TRUE(Near(written.at(600, 1350), kBlue));
  EXPECT_TRUE(Near(written.at(1800, 1350), kYellow));
  EXPECT_EQ(Documents().size(), 3u) << Joined(DocumentCaptions());
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
