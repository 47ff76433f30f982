// OrvoBrowse.exe as a user drives it: the file list of a folder and the
// file commands (delete, copy, move) through keys, the mouse and the
// program's dialogs.
#include <gtest/gtest.h>

#include "browser_scenario.h"

using namespace orvo::acceptance;

namespace {

// Answers the folder dialog of a copy or a move with one of its buttons:
// the dialog, or null when none opened or it has no such button.
HWND AnswerFolderDialog(const Program& Browser, const std::string& Button) {
  HWND dialog = Browser.WaitPlacedWindow("Select Folder");
  return dialog && AnswerBox(dialog, Button) ? dialog : nullptr;
}

}  // namespace

TEST_F(BrowserScenario, DeleteAsksFirstAndOnlyYesRemovesTheFile) {
  MakeImage("a.bmp", "40x30", "red");
  MakeImage("b.bmp", "40x30", "blue");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp", "b.bmp"}));

  SelectFile("b.bmp");
  Shortcut(VK_DELETE);
  HWND question = browser.WaitDialog("Delete File");
  ASSERT_NE(question, nullptr) << "the delete question";
  EXPECT_NE(DialogText(question).find("Delete file '" + images.File("b.bmp") + "' from disk?"), std::string::npos)
      << DialogText(question);
  ASSERT_TRUE(AnswerBox(question, "No"));
  EXPECT_NE(GetFileAttributesA(images.File("b.bmp").c_str()), INVALID_FILE_ATTRIBUTES);

  SelectFile("b.bmp");
  Shortcut(VK_DELETE);
  question = browser.WaitDialog("Delete File");
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(AnswerBox(question, "Yes"));
  EXPECT_TRUE(WaitForList({"a.bmp"}));
  EXPECT_EQ(GetFileAttributesA(images.File("b.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(BrowserScenario, CopyAndMoveGoIntoTheFolderChosenInTheDialog) {
  // The folder dialog opens at the folder chosen last.
  orvo::test::ScratchDir target;
  ASSERT_NO_FATAL_FAILURE(StartWithTwoPicturesAndAFolderToCopyTo("lime", target));
  const std::string a = ReadContents(images.File("a.bmp")), b = ReadContents(images.File("b.bmp"));

  // File > Copy Image File... (Ctrl+O), OK in the folder dialog.
  SelectFile("a.bmp");
  Shortcut('O', VK_CONTROL);
  ASSERT_NE(AnswerFolderDialog(browser, "OK"), nullptr) << "the folder dialog";
  ASSERT_TRUE(WaitUntil([&] { return ReadContents(target.File("a.bmp")) == a; })) << "a copy in the chosen folder";
  EXPECT_EQ(ReadContents(images.File("a.bmp")), a) << "the original stays";
  EXPECT_TRUE(WaitForList({"a.bmp", "b.bmp"}));

  // File > Move Image File... (Ctrl+M): Cancel moves nothing, OK moves it.
  SelectFile("b.bmp");
  Shortcut('M', VK_CONTROL);
  HWND dialog = AnswerFolderDialog(browser, "Cancel");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(dialog); }));
  EXPECT_EQ(ReadContents(images.File("b.bmp")), b);

  SelectFile("b.bmp");
  Shortcut('M', VK_CONTROL);
  ASSERT_NE(AnswerFolderDialog(browser, "OK"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ReadContents(target.File("b.bmp")) == b; })) << "moved into the chosen folder";
  EXPECT_TRUE(WaitForList({"a.bmp"})) << "and gone from the list";
  EXPECT_EQ(GetFileAttributesA(images.File("b.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(BrowserScenario, TheMaskChoosesTheFilesAndIsKeptForTheNextStart) {
  MakeImage("a.bmp", "10x10", "red");
  MakeImage("b.png", "10x10", "red");
  MakeImage("c.gif", "10x10", "red");
  StartIn(images.Path());
  EXPECT_EQ(TextOf(MaskBox()), "*.bmp") << "the mask of a first start";
  ASSERT_TRUE(WaitForList({"a.bmp"}));

  // A mask typed into the box, then Enter.
  ASSERT_TRUE(ReplaceText(MaskBox(), "*.png")) << TextOf(MaskBox());
  Shortcut(VK_RETURN);
  EXPECT_TRUE(WaitForList({"b.png"}));
  EXPECT_EQ(ComboBoxItems(MaskBox()),
            (std::vector<std::string>{"*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.dcx;*.tif", "*.bmp", "*.png"}));

  // The list of every image type, picked from the drop-down list.
  Shortcut(VK_F4);
  ASSERT_TRUE(WaitUntil([&] { return SendMessageA(MaskBox(), CB_GETDROPPEDSTATE, 0, 0) != 0; })) << "the list drops";
  Keys({VK_UP, VK_UP, VK_UP, VK_RETURN});
  EXPECT_TRUE(WaitForList({"a.bmp", "b.png", "c.gif"}));

  ASSERT_TRUE(browser.CloseAndWait(main));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kBrowserKey, "BrowseExtension").value_or("<none>"),
            "*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.dcx;*.tif");
  ASSERT_TRUE(browser.Start());
  main = browser.WaitWindow("OrvoBrowser -[" + images.Path());
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(WaitForList({"a.bmp", "b.png", "c.gif"})) << "the mask of the last run";
  EXPECT_EQ(TextOf(MaskBox()), "*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.dcx;*.tif");
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(BrowserScenario, TheListFollowsTheFolderAndKeepsTheSelection) {
  MakeImage("a.bmp", "10x10", "red");
  MakeImage("b.bmp", "10x10", "red");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp", "b.bmp"}));
  SelectFile("b.bmp");
  // Files made and removed by another program.
  MakeImage("c.bmp", "10x10", "red");
  EXPECT_TRUE(WaitForList({"a.bmp", "b.bmp", "c.bmp"}, 3000));
  ASSERT_TRUE(DeleteFileA(images.File("a.bmp").c_str()));
  EXPECT_TRUE(WaitForList({"b.bmp", "c.bmp"}, 3000));
  EXPECT_EQ(ListBoxSelection(List()), 0) << "b.bmp stays selected";
  EXPECT_TRUE(browser.CloseAndWait(main));
}

namespace {

int Width(const RECT& r) { return r.right - r.left; }

// A file held open, sharing nothing, as by another program.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& Path)
      : file_(CreateFileA(Path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool Held() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_;
};

}  // namespace

TEST_F(BrowserScenario, TheListsMenuActsOnTheFileRightClicked) {
  orvo::test::ScratchDir target;
  ASSERT_NO_FATAL_FAILURE(StartWithTwoPicturesAndAFolderToCopyTo("blue", target));
  const std::string a = ReadContents(images.File("a.bmp"));
  SelectFile("a.bmp");
  ASSERT_TRUE(WaitUntil([&] { return Width(PreviewBox()) == 40; }));

  // A right click on b.bmp selects and previews it before its menu shows;
  // Delete Image File... asks about b.bmp.
  HWND popup = RightClickFile("b.bmp");
  ASSERT_NE(popup, nullptr) << "the list's menu";
  EXPECT_EQ(ListBoxSelection(List()), 1) << "b.bmp selected";
  EXPECT_TRUE(WaitUntil([&] { return Width(PreviewBox()) == 20; })) << "b.bmp previewed";
  Click(PopupRow(popup, 2));
  HWND question = browser.WaitDialog("Delete File");
  ASSERT_NE(question, nullptr) << "the delete question";
  EXPECT_NE(DialogText(question).find("'" + images.File("b.bmp") + "'"), std::string::npos) << DialogText(question);
  ASSERT_TRUE(AnswerBox(question, "No"));

  // A right click below the names keeps the selection.
  const RECT list = ClientRect(List());
  Click(POINT{list.left + 8, list.bottom - 6}, true);
  ASSERT_NE(WaitPopup(), nullptr);
  EXPECT_EQ(ListBoxSelection(List()), 1) << "b.bmp still selected";
  Keys({VK_ESCAPE});
  ASSERT_TRUE(WaitUntil([&] { return Popups().empty(); }));

  // Copy Image File... on a right-clicked a.bmp copies a.bmp.
  popup = RightClickFile("a.bmp");
  ASSERT_NE(popup, nullptr);
  Click(PopupRow(popup, 0));
  ASSERT_NE(AnswerFolderDialog(browser, "OK"), nullptr) << "the folder dialog";
  EXPECT_TRUE(WaitUntil([&] { return ReadContents(target.File("a.bmp")) == a; })) << "a.bmp copied";
  EXPECT_EQ(GetFileAttributesA(target.File("b.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(browser.CloseAndWait(main));
}

TEST_F(BrowserScenario, CopyAndMoveAskBeforeReplacingAFileOfTheSameName) {
  orvo::test::ScratchDir target;
  // The target folder's files of the same names, other pictures.
  MakeImage("a.bmp", "30x30", "blue");
  MakeImage("b.bmp", "30x30", "yellow");
  ASSERT_TRUE(MoveFileA(images.File("a.bmp").c_str(), target.File("a.bmp").c_str()));
  ASSERT_TRUE(MoveFileA(images.File("b.bmp").c_str(), target.File("b.bmp").c_str()));
  MakeImage("a.bmp", "40x30", "red");
  MakeImage("b.bmp", "20x10", "lime");
  WriteString(HKEY_LOCAL_MACHINE, kBrowserKey, "LastCopyMoveFolder", target.Path() + "\\");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp", "b.bmp"}));
  const std::string a = ReadContents(images.File("a.bmp")), b = ReadContents(images.File("b.bmp"));
  const std::string oldA = ReadContents(target.File("a.bmp")), oldB = ReadContents(target.File("b.bmp"));

  // Gives a command on a file, OK in the folder dialog; the question.
  auto command = [&](const std::string& Name, WORD Key, const std::string& Caption) -> HWND {
    SelectFile(Name);
    Shortcut(Key, VK_CONTROL);
    if (!AnswerFolderDialog(browser, "OK")) return nullptr;
    HWND question = browser.WaitDialog(Caption);
    if (question) {
      EXPECT_NE(DialogText(question).find("'" + target.File(Name) + "' already exists"), std::string::npos)
          << DialogText(question);
    }
    return question;
  };
  // The files are read once the command has ended: a file the test holds
  // open could not be replaced meanwhile.
  auto answer = [&](HWND Box, const std::string& Button) {
    return AnswerBox(Box, Button) && Settle(main, 20000);
  };

  // Copy: No keeps the target's bytes, Yes replaces them.
  HWND question = command("a.bmp", 'O', "Copy Image File");
  ASSERT_NE(question, nullptr) << "the replace question";
  ASSERT_TRUE(answer(question, "No"));
  EXPECT_EQ(ReadContents(target.File("a.bmp")), oldA);
  question = command("a.bmp", 'O', "Copy Image File");
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(answer(question, "Yes"));
  EXPECT_EQ(ReadContents(target.File("a.bmp")), a) << "replaced";
  EXPECT_EQ(ReadContents(images.File("a.bmp")), a);

  {
    // A move whose copy fails (its source held open by another program):
    // said so, and both files stay.
    HeldOpen held(images.File("b.bmp"));
    ASSERT_TRUE(held.Held());
    question = command("b.bmp", 'M', "Move Image File");
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(answer(question, "Yes"));
    HWND error = browser.WaitDialog("Move Image File");
    ASSERT_NE(error, nullptr) << "the failure is told";
    EXPECT_NE(DialogText(error).find("Cannot copy"), std::string::npos) << DialogText(error);
    ASSERT_TRUE(answer(error, "OK"));
  }
  EXPECT_EQ(ReadContents(images.File("b.bmp")), b) << "the source stays";
  EXPECT_EQ(ReadContents(target.File("b.bmp")), oldB);

  // Move: No moves nothing; Yes replaces the target and removes the source.
  question = command("b.bmp", 'M', "Move Image File");
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(answer(question, "No"));
  EXPECT_EQ(ReadContents(images.File("b.bmp")), b);
  EXPECT_EQ(ReadContents(target.File("b.bmp")), oldB);
  question = command("b.bmp", 'M', "Move Image File");
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(answer(question, "Yes"));
  EXPECT_TRUE(WaitForList({"a.bmp"}));
  EXPECT_EQ(ReadContents(target.File("b.bmp")), b);
  EXPECT_EQ(GetFileAttributesA(images.File("b.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(browser.CloseAndWait(main));
}
