// The file commands: copy and move into a chosen folder, delete after the
// question, open with the shell, the clipboard, the drag out, and the
// enabling of the File and View menus.
#include <windows.h>

#include <gtest/gtest.h>

#include "clipbrd.h"
#include "fixture.h"
#include "sysutils.h"

using namespace browsertest;

namespace {

class FileCommands : public BrowserFixture {
 protected:
  void SetUp() override {
    BrowserFixture::SetUp();
    MakeImage("a.bmp", "40x30", "red");
    MakeImage("b.bmp", "20x10", "blue");
    MakeImage("c.bmp", "12x12", "green");
    target = dir.File("target");
    CreateDirectoryA(target.c_str(), nullptr);
    Open();
    ShowFolder();
  }
  std::string target;
};

}  // namespace

TEST_F(FileCommands, CopyPutsTheFileIntoTheChosenFolderReplacingAnExistingOne) {
  MakeImage("target\\b.bmp", "5x5", "white");
  Select("b.bmp");
  chosenFolder = target;
  form->Copy1->Click();
  EXPECT_EQ(folderChoices, 1);
  EXPECT_EQ(ReadFileBytes(target + "\\b.bmp"), ReadFileBytes(dir.File("b.bmp")));
  EXPECT_TRUE(FileExists(dir.File("b.bmp")));
  // The list is pointed at the tree's folder again, the same item selected.
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 1);
  EXPECT_EQ(form->LastPreviewedPath, dir.File("b.bmp"));
}

TEST_F(FileCommands, CancelInTheFolderChoiceCopiesNothingButReselects) {
  Select("a.bmp");
  chosenFolder.clear();
  form->Copy1->Click();
  form->Move1->Click();
  EXPECT_EQ(folderChoices, 2);
  EXPECT_FALSE(FileExists(target + "\\a.bmp"));
  EXPECT_TRUE(FileExists(dir.File("a.bmp")));
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 0);
}

TEST_F(FileCommands, MoveTakesTheFileAwayAndSelectsTheNextOne) {
  std::string bytes = ReadFileBytes(dir.File("a.bmp"));
  Select("a.bmp");
  chosenFolder = target + "\\";
  form->Move1->Click();
  EXPECT_EQ(ReadFileBytes(target + "\\a.bmp"), bytes);
  EXPECT_FALSE(FileExists(dir.File("a.bmp")));
  ASSERT_EQ(form->KpFileListBox1->Items()->Count(), 2);
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 0);
  EXPECT_EQ(form->LastPreviewedPath, dir.File("b.bmp"));
  EXPECT_EQ(form->Image1->Width(), 20);
}

TEST_F(FileCommands, MovingIntoItsOwnFolderKeepsTheFileWhole) {
  std::string bytes = ReadFileBytes(dir.File("a.bmp"));
  Select("a.bmp");
  // Spelled differently, the same folder.
  chosenFolder = AnsiUpperCase(dir.Path());
  form->Move1->Click();
  EXPECT_EQ(ReadFileBytes(dir.File("a.bmp")), bytes);
  chosenFolder = dir.Path();
  form->Copy1->Click();
  EXPECT_EQ(ReadFileBytes(dir.File("a.bmp")), bytes);
  EXPECT_EQ(form->KpFileListBox1->Items()->Count(), 3);
}

TEST_F(FileCommands, DeleteAsksAndOnlyYesDeletes) {
  Select("b.bmp");
  for (int answer : {IDNO, IDCANCEL}) {
    dialogs.clear();
    answers = {answer};
    form->Delete1->Click();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Kind, dkMessageBox);
    EXPECT_EQ(dialogs[0].Text, "Delete file '" + dir.File("b.bmp") + "' from disk?");
    EXPECT_EQ(dialogs[0].Caption, "Delete File");
    EXPECT_EQ(dialogs[0].Type & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_ICONQUESTION | MB_YESNOCANCEL));
    EXPECT_TRUE(FileExists(dir.File("b.bmp")));
    EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 1);
  }
  answers = {IDYES};
  WORD key = VK_DELETE;
  form->KpFileListBox1KeyDown(form->KpFileListBox1, key, {});
  EXPECT_FALSE(FileExists(dir.File("b.bmp")));
  ASSERT_EQ(form->KpFileListBox1->Items()->Count(), 2);
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 1);
  EXPECT_EQ(form->LastPreviewedPath, dir.File("c.bmp"));
}

TEST_F(FileCommands, DeletingTheLastFileLeavesNoSelection) {
  Select("c.bmp");
  answers = {IDYES};
  form->Delete1->Click();
  EXPECT_FALSE(FileExists(dir.File("c.bmp")));
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), -1);
  EXPECT_EQ(form->LastPreviewedPath, "");
  // The list stays on its folder, and the preview is empty.
  EXPECT_EQ(UpperCase(form->KpFileListBox1->Directory()), UpperCase(dir.Path()));
  EXPECT_EQ(form->KpFileListBox1->Items()->Count(), 2);
  EXPECT_EQ(form->Image1->Picture()->Width(), 0);
}

TEST_F(FileCommands, DoubleClickOpensTheFileWithItsProgram) {
  Select("a.bmp");
  form->KpFileListBox1DblClick(form->KpFileListBox1);
  ASSERT_EQ(shellOpens.size(), 1u);
  EXPECT_EQ(shellOpens[0], "OPEN|" + dir.File("a.bmp") + "||" + dir.Path() + "\\");
}

TEST_F(FileCommands, DragWithTheLeftButtonOffersTheSelectedFile) {
  Select("b.bmp");
  form->FileListBoxMouseMove(form->KpFileListBox1, {}, 5, 5);
  EXPECT_TRUE(drags.empty());
  form->FileListBoxMouseMove(form->KpFileListBox1, TShiftState{ssLeft}, 5, 5);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0], std::vector<std::string>{dir.File("b.bmp")});
}

TEST_F(FileCommands, FileAndViewItemsFollowTheSelectionPopupsStayEnabled) {
  form->KpFileListBox1->SetItemIndex(-1);
  form->File1Click(form->File1);
  form->View1Click(form->View1);
  for (TMenuItem* item : {form->Copy1, form->Move1, form->Delete1, form->ZoomIn1, form->ZoomOut1,
                          form->ActualView111})
    EXPECT_FALSE(item->Enabled()) << item->Caption();
  for (int i = 0; i < form->PopupMenu981->Items()->Count(); ++i)
    EXPECT_TRUE(form->PopupMenu981->Items()->Items(i)->Enabled());
  Select("a.bmp");
  form->File1Click(form->File1);
  form->View1Click(form->View1);
  for (TMenuItem* item : {form->Copy1, form->Move1, form->Delete1, form->ZoomIn1, form->ZoomOut1,
                          form->ActualView111})
    EXPECT_TRUE(item->Enabled()) << item->Caption();
}

TEST_F(FileCommands, CopyPutsThePreviewOnTheClipboard) {
  orvo::test::ClipboardLock lock;
  Select("a.bmp");
  form->Copy3->Click();
  ASSERT_TRUE(OpenClipboard(nullptr));
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP info{};
  if (bitmap) GetObjectA(bitmap, sizeof info, &info);
  CloseClipboard();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(info.bmWidth, 40);
  EXPECT_EQ(info.bmHeight, 30);
}

TEST_F(FileCommands, UpdateReadsNewFilesAndTheTreeAgain) {
  MakeImage("d.bmp", "8x8");
  form->Update1->Click();
  EXPECT_EQ(form->KpFileListBox1->Items()->Count(), 4);
  EXPECT_EQ(form->DirTree1->Directory(), dir.Path() + "\\");
  // The reload passes through "no directory", which is no mask.
  EXPECT_EQ(form->KpFileListBox1->Mask(), "*.bmp");
}
