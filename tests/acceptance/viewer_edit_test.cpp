// OrvoView.exe's Image menu as a user drives it: flip, mirror, rotate,
// negative and grey on an asymmetric colour picture, brightness and
// contrast on a grey and a colour, each checked on the screen; and the
// close question that saves the changed picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hosttools.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

struct Quadrants {
  Rgba topLeft, topRight, bottomLeft, bottomRight;
};

Rgba Grey(int Level) { return Rgba{uint8_t(Level), uint8_t(Level), uint8_t(Level)}; }

}  // namespace

class ViewerEdit : public ViewerScenario {
 protected:
  ::testing::AssertionResult Shows(HWND Document, int Width, int Height, const Quadrants& Q, int Tolerance = 3) {
    const RECT box = PictureBox(Document);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (box.right - box.left != Width || box.bottom - box.top != Height)
      return ::testing::AssertionFailure() << "the picture shows " << box.right - box.left << " x "
                                           << box.bottom - box.top << ", not " << Width << " x " << Height;
    const struct {
      double x, y;
      Rgba colour;
      const char* name;
    } quadrants[] = {{0.25, 0.25, Q.topLeft, "top left"},
                     {0.75, 0.25, Q.topRight, "top right"},
                     {0.25, 0.75, Q.bottomLeft, "bottom left"},
                     {0.75, 0.75, Q.bottomRight, "bottom right"}};
    for (const auto& q : quadrants) {
      const Rgba shown = ShownAt(Document, q.x, q.y);
      if (!Near(shown, q.colour, Tolerance))
        return ::testing::AssertionFailure() << q.name << " shows " << int(shown.r) << "," << int(shown.g) << ","
                                             << int(shown.b) << ", not " << int(q.colour.r) << ","
                                             << int(q.colour.g) << "," << int(q.colour.b);
    }
    return result;
  }
  // Flip, mirror, negative and grey on a 2400 x 1800 picture made as File.
  void EditsOneAfterAnother(const std::string& File);
  ::testing::AssertionResult WaitShows(HWND Document, int Width, int Height, const Quadrants& Q) {
    if (WaitUntil([&] { return bool(Shows(Document, Width, Height, Q)); }, 5000))
      return ::testing::AssertionSuccess();
    return Shows(Document, Width, Height, Q);
  }
};

TEST_F(ViewerEdit, FlipMirrorNegativeAndGreyChangeThePictureAsNamedAndCloseSavesIt) {
  const std::string name = images.File("quad.bmp");
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(WaitShows(document, 60, 40, {kRed, kLime, kBlue, kYellow}));

  // Flip: upside down.
  Menu('I', ItemKeys(0));
  EXPECT_TRUE(WaitShows(document, 60, 40, {kBlue, kYellow, kRed, kLime}));
  // Mirror: left and right swapped.
  Menu('I', ItemKeys(1));
  EXPECT_TRUE(WaitShows(document, 60, 40, {kYellow, kBlue, kLime, kRed}));
  // Negative: every colour its opposite.
  const Rgba magenta{255, 0, 255}, cyan{0, 255, 255};
  Menu('I', ItemKeys(3));
  EXPECT_TRUE(WaitShows(document, 60, 40, {kBlue, kYellow, magenta, cyan}));
  // Grayscale: the picture the same way up, red weighing 30, green 59 and
  // blue 11 in a hundred.
  Menu('I', ItemKeys(4));
  EXPECT_TRUE(WaitShows(document, 60, 40, {Grey(28), Grey(226), Grey(104), Grey(178)}));

  // Closing asks; Yes writes the grey picture into the file.
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // File > Close
  HWND box = WaitBox();
  ASSERT_NE(box, nullptr) << "the save question";
  EXPECT_NE(DialogText(box).find("Save Changes to '" + name + "'?"), std::string::npos) << DialogText(box);
  ASSERT_TRUE(AnswerBox(box, "Yes"));
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); })) << Joined(DocumentCaptions());
  std::string error;
  const Image saved = orvo::test::DecodeWithHost("magick", name, &error);
  ASSERT_EQ(saved.width, 60) << error;
  ASSERT_EQ(saved.height, 40);
  EXPECT_TRUE(Near(saved.at(15, 10), Grey(28), 3));
  EXPECT_TRUE(Near(saved.at(45, 10), Grey(226), 3));
  EXPECT_TRUE(Near(saved.at(15, 30), Grey(104), 3));
  EXPECT_TRUE(Near(saved.at(45, 30), Grey(178), 3));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

// Edits given one after another on a large picture, each painted before
// its working copy is written, work each on the last one's result: the
// document, the full-screen preview (which reads the working copy) and the
// file the close saves show all of them. A JPEG this large is decoded while
// its window is made, into memory faulted in by a second thread.
TEST_F(ViewerEdit, EditsOneAfterAnotherOnALargePictureEachTakeTheLastOnesResult) {
  EditsOneAfterAnother("large.bmp");
}

TEST_F(ViewerEdit, EditsOneAfterAnotherOnALargeJpegEachTakeTheLastOnesResult) {
  EditsOneAfterAnother("large.jpg");
}

void ViewerEdit::EditsOneAfterAnother(const std::string& File) {
  const std::string name = images.File(File);
  // Preferences: "Auto Fit To Window large images", as a user has it.
  WriteString(HKEY_LOCAL_MACHINE, kViewerKey, "AutoSizeLI", "1");
  HWND document = StartOn(File, QuadrantsSpec(2400, 1800));
  ASSERT_NE(document, nullptr);
  Menu('I', ItemKeys(0));  // Flip
  Menu('I', ItemKeys(1));  // Mirror
  Menu('I', ItemKeys(3));  // Negative
  Menu('I', ItemKeys(4));  // Grayscale
  // Blue, yellow, magenta and cyan after the negative, then grey.
  const Rgba expected[4] = {Grey(28), Grey(226), Grey(104), Grey(178)};  // top left, top right, bottom left, bottom right
  std::string seen;
  auto showsAll = [&](const std::function<Rgba(double, double)>& At) {
    seen.clear();
    bool all = true;
    for (int i = 0; i < 4; ++i) {
      const Rgba c = At(0.25 + 0.5 * (i % 2), 0.25 + 0.5 * (i / 2));
      seen += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + " ";
      all = all && Near(c, expected[i]);
    }
    return all;
  };
  EXPECT_TRUE(WaitUntil([&] { return showsAll([&](double X, double Y) { return ShownAt(document, X, Y); }); }, 20000))
      << "the document shows " << seen;

  Menu('V', {VK_RETURN});  // View > Full Screen Preview...
  ASSERT_TRUE(WaitUntil([&] { return FullScreenWindow() != nullptr; }, 60000)) << "nothing covers the screen";
  // The picture fitted in the middle of the screen: a quadrant each way.
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const int cx = screen.right / 2, cy = screen.bottom / 2, d = 50;
  EXPECT_TRUE(WaitUntil([&] {
    const Image shown = CaptureScreen(screen);
    return showsAll([&](double X, double Y) { return shown.at(X < 0.5 ? cx - d : cx + d, Y < 0.5 ? cy - d : cy + d); });
  }, 20000)) << "the preview shows " << seen;
  Shortcut(VK_ESCAPE);
  ASSERT_TRUE(WaitUntil([&] { return FullScreenWindow() == nullptr; }));

  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // File > Close
  HWND box = WaitBox();
  ASSERT_NE(box, nullptr) << "the save question";
  ASSERT_TRUE(AnswerBox(box, "Yes"));
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); }, 60000)) << Joined(DocumentCaptions());
  std::string error;
  const Image saved = orvo::test::DecodeWithHost("magick", name, &error);
  ASSERT_EQ(saved.width, 2400) << error;
  ASSERT_EQ(saved.height, 1800);
  EXPECT_TRUE(showsAll([&](double X, double Y) { return saved.at(int(X * 2400), int(Y * 1800)); }))
      << "the file holds " << seen;
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerEdit, RotateTurnsThePictureAsChosenAndCancelChangesNothing) {
  HWND document = StartOn("quad.png", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(WaitShows(document, 60, 40, {kRed, kLime, kBlue, kYellow}));

  // Ctrl+R, Cancel: nothing changes, and closing asks nothing.
  Shortcut('R', VK_CONTROL);
  HWND dialog = viewer.WaitPlacedWindow("Rotate");
  ASSERT_NE(dialog, nullptr) << "the Rotate dialog";
  ASSERT_TRUE(AnswerBox(dialog, "Cancel"));
  // Waited for: the place the dialog covered is painted again after it hides.
  EXPECT_TRUE(WaitShows(document, 60, 40, {kRed, kLime, kBlue, kYellow}));

  // Right 90 (the dialog's choice as it opens): a quarter turn clockwise.
  Shortcut('R', VK_CONTROL);
  dialog = viewer.WaitPlacedWindow("Rotate");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(AnswerBox(dialog, "OK"));
  EXPECT_TRUE(WaitShows(document, 40, 60, {kBlue, kRed, kYellow, kLime}));

  // 180 through its key in the dialog.
  Shortcut('R', VK_CONTROL);
  dialog = viewer.WaitPlacedWindow("Rotate");
  ASSERT_NE(dialog, nullptr);
  Shortcut('1', VK_MENU);  // "&180"
  ASSERT_TRUE(AnswerBox(dialog, "OK"));
  EXPECT_TRUE(WaitShows(document, 40, 60, {kLime, kYellow, kRed, kBlue}));

  // Closing asks now; No leaves the file as it was.
  const std::string before = orvo::test::RunHost("md5sum <" + orvo::test::ShellQuote(images.UnixFile("quad.png"))).output;
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  HWND box = WaitBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(AnswerBox(box, "No"));
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); }));
  EXPECT_EQ(orvo::test::RunHost("md5sum <" + orvo::test::ShellQuote(images.UnixFile("quad.png"))).output, before);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerEdit, BrightnessAndContrastMoveTheLevelsAsTypedAndCancelChangesNothing) {
  // Grey 100 on the left, a colour on the right.
  const std::string name = images.File("levels.bmp");
  HWND document =
      StartOn("levels.bmp", "-size 60x40 xc:'rgb(100,100,100)' -fill 'rgb(200,60,30)' -draw 'rectangle 30,0 59,39'");
  ASSERT_NE(document, nullptr);
  auto shows = [&](Rgba Left, Rgba Right) {
    return WaitUntil(
        [&] { return Near(ShownAt(document, 0.25, 0.5), Left, 3) && Near(ShownAt(document, 0.75, 0.5), Right, 3); },
        5000);
  };
  auto level = [&](double X) {
    const Rgba c = ShownAt(document, X, 0.5);
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
  };
  ASSERT_TRUE(shows(Grey(100), Rgba{200, 60, 30})) << level(0.25) << " " << level(0.75);

  // Image > Adjust Brightness/Contrast..., the two values typed, then the
  // button named.
  auto adjust = [&](const std::string& Brightness, const std::string& Contrast, const char* Button) {
    Menu('I', ItemKeys(5));
    HWND dialog = viewer.WaitPlacedWindow("Adjust Brightness/Contrast");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Settle(dialog));
    const std::vector<HWND> fields = AdjustFields(dialog);
    ASSERT_EQ(fields.size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(ReplaceText(fields[size_t(i)], i == 0 ? Brightness : Contrast));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(fields[0]) == Brightness && TextOf(fields[1]) == Contrast; }))
        << TextOf(fields[0]) << " " << TextOf(fields[1]);
    ASSERT_TRUE(AnswerBox(dialog, Button));
  };

  // Brighter by 20 of 100: every level up by 51 of 255.
  adjust("20", "0", "OK");
  EXPECT_TRUE(shows(Grey(151), Rgba{251, 111, 81})) << level(0.25) << " " << level(0.75);
  // Contrast 50 (the brightness back at 0): levels twice as far from the
  // middle, 127.5.
  adjust("0", "50", "OK");
  EXPECT_TRUE(shows(Grey(175), Rgba{255, 95, 35})) << level(0.25) << " " << level(0.75);

  // File > Save writes what shows.
  Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});
  std::string error;
  Image saved;
  EXPECT_TRUE(WaitUntil([&] {
    saved = orvo::test::DecodeWithHost("magick", name, &error);
    return saved.width == 60 && Near(saved.at(15, 20), Grey(175), 3);
  })) << error;
  if (saved.width == 60) {
    EXPECT_TRUE(Near(saved.at(45, 20), Rgba{255, 95, 35}, 3));
  }

  // Cancel after typing: the picture stays, and closing asks nothing.
  adjust("60", "-40", "Cancel");
  EXPECT_TRUE(shows(Grey(175), Rgba{255, 95, 35})) << level(0.25) << " " << level(0.75);
  PostMessageA(document, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); })) << "closing asked";
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerEdit, AFreeAngleOutsideOneTo359IsSaidAndChangesNothing) {
  HWND document = StartOn("quad.png", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(WaitShows(document, 60, 40, {kRed, kLime, kBlue, kYellow}));

  for (const char* angle : {"360", "0", "ten"}) {
    SCOPED_TRACE(angle);
    // Ctrl+R, Left, Free: the angle typed, OK.
    Shortcut('R', VK_CONTROL);
    HWND dialog = viewer.WaitPlacedWindow("Rotate");
    ASSERT_NE(dialog, nullptr) << "the Rotate dialog";
    ASSERT_TRUE(CheckButton(dialog, "Left"));
    HWND field = FindChild(dialog, "edit");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(field) != FALSE; })) << "the angle field stays off";
    ASSERT_TRUE(CheckButton(dialog, "Free:"));
    ASSERT_TRUE(ReplaceText(field, angle));
    ASSERT_TRUE(ClickButton(dialog, "OK"));
    HWND box = WaitBox();
    ASSERT_NE(box, nullptr) << "no word about the angle";
    EXPECT_NE(DialogText(box).find("not a valid angle"), std::string::npos) << DialogText(box);
    ASSERT_TRUE(AnswerBox(box, "OK"));
    EXPECT_TRUE(WaitShows(document, 60, 40, {kRed, kLime, kBlue, kYellow}));
  }
  // Nothing changed: closing asks nothing.
  PostMessageA(document, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); })) << "closing asked";
  EXPECT_EQ(WaitBox(500), nullptr);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
