// OrvoView.exe saving as a user does: Save As in every format it writes
// (each file checked with Pillow), a shorter name after a longer one, the
// question before a file is replaced, a folder that does not exist, and
// a pasted picture saved through Save.
#include <windows.h>

#include <dlgs.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "files.h"
#include "hosttools.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

::testing::AssertionResult HoldsQuadrants(const std::string& File, int Tolerance) {
  std::string error;
  const Image saved = orvo::test::DecodeWithHost("pillow", File, &error);
  if (saved.width != 60 || saved.height != 40)
    return ::testing::AssertionFailure() << File << ": " << saved.width << " x " << saved.height << " " << error;
  const struct {
    int x, y;
    Rgba colour;
  } points[] = {{15, 10, kRed}, {45, 10, kLime}, {15, 30, kBlue}, {45, 30, kYellow}};
  for (const auto& p : points)
    if (!Near(saved.at(p.x, p.y), p.colour, Tolerance))
      return ::testing::AssertionFailure() << File << " at " << p.x << "," << p.y << ": " << int(saved.at(p.x, p.y).r)
                                           << "," << int(saved.at(p.x, p.y).g) << "," << int(saved.at(p.x, p.y).b);
  return ::testing::AssertionSuccess();
}

bool Exists(const std::string& File) { return GetFileAttributesA(File.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST_F(ViewerScenario, SaveAsWritesEachFormatAndTheWindowTakesTheName) {
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);

  struct Format {
    const char* extension;
    int tolerance;
  };
  // The types of the dialog, in its order.
  const std::vector<std::string> types{"bmp", "jpg", "gif", "pcx", "tga", "png", "tif", "dcx"};
  std::string offered = "quad.bmp";
  for (const Format& f : {Format{"png", 0}, Format{"tif", 0}, Format{"pcx", 0}, Format{"tga", 0}, Format{"gif", 0},
                          Format{"bmp", 0}, Format{"jpg", 40}}) {
    const std::string name = images.File(std::string("saved.") + f.extension);
    Shortcut('S', VK_CONTROL);  // File > Save As...
    // The dialog offers the document's name and its format's type.
    HWND dialog = viewer.WaitDialog("Save As");
    ASSERT_NE(dialog, nullptr);
    HWND field = GetDlgItem(dialog, cmb13);
    field = field && FindChild(field, "edit") ? FindChild(field, "edit") : GetDlgItem(dialog, edt1);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(field) == offered; })) << TextOf(field) << ", not " << offered;
    const auto type = std::find(types.begin(), types.end(), offered.substr(offered.rfind('.') + 1));
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, cmb1), CB_GETCURSEL, 0, 0), type - types.begin()) << offered;
    ASSERT_TRUE(AnswerFileDialog("Save As", name)) << name;
    offered = std::string("saved.") + f.extension;
    EXPECT_TRUE(WaitUntil([&] { return TextOf(document) == name; })) << TextOf(document);
    ASSERT_TRUE(Exists(name)) << name;
    EXPECT_TRUE(HoldsQuadrants(name, f.tolerance));
  }
  // Saved: closing asks nothing.
  PostMessageA(document, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); }));
  EXPECT_EQ(WaitBox(500), nullptr);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerScenario, ASecondSaveAsUnderAShorterNameSavesUnderThatName) {
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);
  // The dialog opens on the last name; the next one is shorter.
  for (const char* file : {"photo_03_of_the_holiday.gif", "s.png", "t.bmp"}) {
    const std::string name = images.File(file);
    Shortcut('S', VK_CONTROL);
    ASSERT_TRUE(AnswerFileDialog("Save As", name)) << name;
    EXPECT_TRUE(WaitUntil([&] { return TextOf(document) == name; })) << TextOf(document);
    if (HWND box = WaitBox(500)) FAIL() << DialogText(box);
    const DWORD attributes = GetFileAttributesA(name.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_DIRECTORY) << name;
    EXPECT_TRUE(HoldsQuadrants(name, 0));
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerScenario, SaveAsOntoAnExistingFileAsksAndNoKeepsItsBytes) {
  // The document's own file, a picture, and a TIFF of two pages: the
  // viewer replaces a file of any format (a TIFF or DCX is not appended
  // to), so the question is always whether to replace it; the system's
  // dialog asks it of every file that exists, the document's own included.
  MakePicture("other.png", "-size 30x20 xc:green");
  MakePicture("pages.tif", "-size 30x20 xc:green xc:navy");
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);

  for (const char* file : {"quad.bmp", "other.png", "pages.tif"}) {
    const std::string target = images.File(file);
    const std::vector<uint8_t> before = orvo::test::ReadBytes(target);
    ASSERT_FALSE(before.empty()) << file;
    const std::string caption = TextOf(document);
    Shortcut('S', VK_CONTROL);
    HWND dialog = viewer.WaitDialog("Save As");
    ASSERT_NE(dialog, nullptr);
    // No: back in the dialog, the file as it was.
    HWND box = ConfirmFileDialogAsked(dialog, target, "No");
    ASSERT_NE(box, nullptr) << "no question before replacing " << file;
    // Wine's own question, which names no file.
    EXPECT_NE(DialogText(box).find("replace"), std::string::npos) << DialogText(box);
    ASSERT_TRUE(AnswerBox(box, "No"));
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the dialog went with No";
    EXPECT_EQ(orvo::test::ReadBytes(target), before) << file;
    EXPECT_EQ(TextOf(document), caption);

    // Yes: the dialog closes and the file holds the document's picture alone.
    box = ConfirmFileDialogAsked(dialog, target, "Yes");
    ASSERT_NE(box, nullptr) << "no question the second time for " << file;
    ASSERT_TRUE(AnswerBox(box, "Yes"));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 30000))
        << "the Save As dialog stays";
    EXPECT_TRUE(WaitUntil([&] { return TextOf(document) == target; }, 20000)) << TextOf(document);
    EXPECT_TRUE(HoldsQuadrants(target, 0));
    const auto pages = orvo::test::RunHost("identify -format 'page\\n' " + orvo::test::ShellQuote(images.UnixFile(file)) +
                                            " 2>/dev/null");
    EXPECT_EQ(std::count(pages.output.begin(), pages.output.end(), '\n'), 1) << pages.output;
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerScenario, SaveAsIntoAFolderThatDoesNotExistSaysSo) {
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);

  for (const char* extension : {"png", "bmp"}) {
    const std::string name = images.File("missing") + "\\saved." + extension;
    Shortcut('S', VK_CONTROL);
    HWND dialog = viewer.WaitDialog("Save As");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(AnswerFileDialog("Save As", name));
    // The file dialog may itself refuse a path that is not there; either
    // way the user is told and nothing is written.
    HWND box = WaitBox();
    ASSERT_NE(box, nullptr) << "no word about " << name;
    const std::string text = DialogText(box);
    EXPECT_NE(text.find("saved." + std::string(extension)), std::string::npos) << text;
    ASSERT_TRUE(AnswerBox(box, "OK"));
    // Wine's own dialog stays open after its box: cancelled.
    if (HWND still = viewer.WaitDialog("Save As", 1000)) {
      ASSERT_TRUE(AnswerBox(still, "Cancel"));
    }
    EXPECT_TRUE(WaitUntil([&] { return !viewer.WaitDialog(std::nullopt, 0); }));
    EXPECT_FALSE(Exists(name));
    EXPECT_EQ(TextOf(document), images.File("quad.bmp"));
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerScenario, APastedPictureWithoutAFileOfItsOwnIsAskedAboutBeforeItCloses) {
  // Whether pasted through the frame's Edit > Paste or a document's Paste >
  // As New Image, the picture lives only in its window until saved: closing
  // asks, Cancel keeps it and No lets it go.
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);
  orvo::test::ClipboardLock clipboard;
  Shortcut('C', VK_CONTROL);
  ASSERT_TRUE(WaitUntil([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }));
  // Unchanged: it closes without a word, and the frame has the menu.
  PostMessageA(document, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return Documents().empty(); }));
  ASSERT_EQ(WaitBox(500), nullptr);

  Menu('E', {VK_RETURN});  // the frame's Edit > Paste
  HWND fromFrame = WaitFront("Untitled1");
  ASSERT_NE(fromFrame, nullptr) << Joined(DocumentCaptions());
  Shortcut('V', VK_CONTROL);  // the document's Paste > As New Image
  HWND fromDocument = WaitFront("Untitled2");
  ASSERT_NE(fromDocument, nullptr) << Joined(DocumentCaptions());

  for (HWND pasted : {fromDocument, fromFrame}) {
    const std::string caption = TextOf(pasted);
    for (const char* answer : {"Cancel", "No"}) {
      PostMessageA(pasted, WM_CLOSE, 0, 0);
      HWND box = WaitBox();
      ASSERT_NE(box, nullptr) << caption << " closes without asking";
      EXPECT_NE(DialogText(box).find("Save Changes to '" + caption + "'?"), std::string::npos) << DialogText(box);
      ASSERT_TRUE(AnswerBox(box, answer));
      if (std::string(answer) == "Cancel") {
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
        EXPECT_TRUE(IsWindow(pasted)) << caption << " closed on Cancel";
      }
    }
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(pasted); })) << caption << " stays after No";
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST_F(ViewerScenario, APastedPictureIsSavedThroughSaveAndKeepsItsNewName) {
  MakePicture("quad.bmp", QuadrantsSpec(60, 40));
  orvo::test::ClipboardLock clipboard;
  Start(images.File("quad.bmp"));
  HWND document = WaitFront(images.File("quad.bmp"));
  ASSERT_NE(document, nullptr);
  // Edit > Copy, then Edit > Paste > As New Image.
  Shortcut('C', VK_CONTROL);
  ASSERT_TRUE(WaitUntil([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }));
  Shortcut('V', VK_CONTROL);
  HWND pasted = WaitFront("Untitled1");
  ASSERT_NE(pasted, nullptr) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitUntil([&] { return PictureBox(pasted).right - PictureBox(pasted).left == 60; }));

  // File > Save: it has no file yet, so Save As asks for one.
  Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});
  const std::string name = images.File("pasted.png");
  ASSERT_TRUE(AnswerFileDialog("Save As", name));
  EXPECT_TRUE(WaitUntil([&] { return TextOf(pasted) == name; })) << TextOf(pasted);
  EXPECT_TRUE(HoldsQuadrants(name, 0));

  // Saved under its name: closing asks nothing and remembers it.
  PostMessageA(pasted, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return Documents().size() == 1; }));
  EXPECT_EQ(WaitBox(500), nullptr);
  EXPECT_TRUE(viewer.CloseAndWait(frame));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kViewerKey, "last1").value_or(""), images.File("quad.bmp"));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kViewerKey, "last2").value_or(""), name);
}
