// The file commands: copy and move into a chosen folder, delete after the
// question, open with the shell, the clipboard, the drag out, and the
// enabling of the File and View menus.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "clipbrd.h"
#include "fixture.h"
#include "input.h"
#include "qdragdrop.h"
#include "sysutils.h"

using namespace browsertest;
using namespace orvo::test;

namespace {

// Every test starts from the same folder: a.bmp, b.bmp and c.bmp at list indexes 0, 1 and 2, with
// a subfolder to copy or move into. The three pictures differ in size, so a width such as 20 tells
// which one the preview shows.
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
  // The file already there differs from the source, so equal contents afterwards prove that it was
  // overwritten.
  MakeImage("target\\b.bmp", "5x5", "white");
  Select("b.bmp");
  chosenFolder = target;
  form->Copy1->Click();
  EXPECT_EQ(folderChoices, 1);
  EXPECT_EQ(ReadContents(target + "\\b.bmp"), ReadContents(dir.File("b.bmp")));
  EXPECT_TRUE(FileExists(dir.File("b.bmp")));
  // The list is pointed at the tree's folder again, the same item selected.
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 1);
  EXPECT_EQ(form->LastPreviewedPath, dir.File("b.bmp"));
}

TEST_F(FileCommands, CancelInTheFolderChoiceCopiesNothingButReselects) {
  Select("a.bmp");
  // An empty folder stands for a cancelled choice. Copy and Move each ask once, hence the two
  // choices counted below.
  chosenFolder.clear();
  form->Copy1->Click();
  form->Move1->Click();
  EXPECT_EQ(folderChoices, 2);
  EXPECT_FALSE(FileExists(target + "\\a.bmp"));
  EXPECT_TRUE(FileExists(dir.File("a.bmp")));
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 0);
}

TEST_F(FileCommands, MoveTakesTheFileAwayAndSelectsTheNextOne) {
  std::string bytes = ReadContents(dir.File("a.bmp"));
  Select("a.bmp");
  // The trailing backslash is on purpose: the copy test passes the folder without one, and both
  // spellings must lead to the same place.
  chosenFolder = target + "\\";
  form->Move1->Click();
  EXPECT_EQ(ReadContents(target + "\\a.bmp"), bytes);
  EXPECT_FALSE(FileExists(dir.File("a.bmp")));
  ASSERT_EQ(form->KpFileListBox1->Items()->Count(), 2);
  // With a.bmp gone, b.bmp slides from index 1 to 0, so the number stays while the file behind it
  // changes. The width of 20 confirms that the preview followed.
  EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 0);
  EXPECT_EQ(form->LastPreviewedPath, dir.File("b.bmp"));
  EXPECT_EQ(form->Image1->Width(), 20);
}

TEST_F(FileCommands, MovingIntoItsOwnFolderKeepsTheFileWhole) {
  // Read beforehand, because source and destination are one file here: a move done as copy, then
  // delete would lose it.
  std::string bytes = ReadContents(dir.File("a.bmp"));
  Select("a.bmp");
  // Spelled differently, the same folder.
  chosenFolder = AnsiUpperCase(dir.Path());
  form->Move1->Click();
  EXPECT_EQ(ReadContents(dir.File("a.bmp")), bytes);
  chosenFolder = dir.Path();
  form->Copy1->Click();
  EXPECT_EQ(ReadContents(dir.File("a.bmp")), bytes);
  EXPECT_EQ(form->KpFileListBox1->Items()->Count(), 3);
}

TEST_F(FileCommands, DeleteAsksAndOnlyYesDeletes) {
  Select("b.bmp");
  for (int answer : {IDNO, IDCANCEL}) {
    // Emptied each round, so that the size of 1 below counts this round's question alone.
    dialogs.clear();
    answers = {answer};
    form->Delete1->Click();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Kind, dkMessageBox);
    EXPECT_EQ(dialogs[0].Text, "Delete file '" + dir.File("b.bmp") + "' from disk?");
    EXPECT_EQ(dialogs[0].Caption, "Delete File");
    // Only the icon and button bits are compared; other flags, such as a default button, may
    // differ.
    EXPECT_EQ(dialogs[0].Type & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_ICONQUESTION | MB_YESNOCANCEL));
    EXPECT_TRUE(FileExists(dir.File("b.bmp")));
    EXPECT_EQ(form->KpFileListBox1->ItemIndex(), 1);
  }
  answers = {IDYES};
  WORD key = VK_DELETE;
  // The confirmed delete goes through the list's Delete key instead of the menu item. c.bmp then
  // moves up from index 2 to 1 and is selected.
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
  // c.bmp was at index 2 and nothing follows it, so the selection is cleared rather than falling
  // back to b.bmp.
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
  // Four fields parted by bars: the verb, the full file name, an empty one, and the file's folder
  // with its trailing backslash.
  EXPECT_EQ(shellOpens[0], "OPEN|" + dir.File("a.bmp") + "||" + dir.Path() + "\\");
}

TEST_F(FileCommands, ADragFromTheListDropsTheSelectedFileOnATarget) {
  Select("b.bmp");
  form->Show();
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 600, 450, SWP_NOACTIVATE);
  // Another window that takes drops, right of the browser.
  TForm target(nullptr);
  // This local window hides the fixture's folder string of the same name. Its left edge at 700
  // keeps it clear of the browser, which ends at 600.
  target.SetBounds(700, 300, 240, 180);
  target.Show();
  SetWindowPos(target.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  tqDragnDrop receiver(nullptr);
  receiver.SetDropWindow(&target);
  TSourceTypes formats;
  std::vector<std::string> dropped;
  receiver.OnDragDrop = [&](TObject*, TSourceTypes Formats, TDropObj* Source, int, int, TShiftState) {
    formats = Formats;
    // Asks for every slot, so a payload of an unexpected kind is fetched too, but only string
    // lists add names. The handler owns each payload and deletes it; deleting a null one does
    // nothing.
    for (int slot = 0; slot < DropSlotCount; ++slot) {
      TObject* payload = Source->GetDropPayload(TSourceType(slot));
      if (auto* names = dynamic_cast<TStrings*>(payload))
        for (int i = 0; i < names->Count(); ++i) dropped.push_back(names->Strings(i));
      delete payload;
    }
  };
  PumpFor(100);

  // Moving without the button held drags nothing.
  const int index = form->KpFileListBox1->ItemIndex();
  RECT item{};
  SendMessageA(form->KpFileListBox1->Handle(), LB_GETITEMRECT, WPARAM(index), LPARAM(&item));
  const POINT from = ScreenPoint(form->KpFileListBox1, item.left + 20, (item.top + item.bottom) / 2);
  MoveMouse(from.x, from.y);
  MoveMouse(from.x + 3, from.y);
  EXPECT_TRUE(dropped.empty());

  // Pressed on the item and carried over to the target: the list's move
  // handler runs the drag, which the user's moves and release end.
  MouseButton(true, true);
  PumpFor(50);
  const POINT to = ScreenPoint(&target, 120, 90);
  // The moves need their own thread, since this one is busy inside the drag until the button is
  // released. The points are captured by value.
  std::thread user([from, to] {
    Sleep(200);
    // The list follows the pointer while the button is held: the drag
    // starts on the item, with a first move along its row past the drag
    // rectangle (a smaller one is still a click).
    for (int step = 0; step <= 8; ++step) {
      // With a drag width of 4, step 0 lands at from.x + 11, on the same row. Steps 1 to 8 then go
      // in eighths of the way, and step 8 hits the target point exactly.
      const int x = step == 0 ? from.x + 3 + 2 * GetSystemMetrics(SM_CXDRAG) : from.x + (to.x - from.x) * step / 8;
      const int y = step == 0 ? from.y : from.y + (to.y - from.y) * step / 8;
      SendMouseTo(x, y);
      Sleep(50);
    }
    Sleep(200);
    MouseButton(true, false);
  });
  PumpUntil([&] { return !dropped.empty(); }, 5000);
  // Must be reached on every path: destroying a thread that is still joinable ends the whole
  // program, so no ASSERT may return before this.
  user.join();
  PumpFor(50);
  EXPECT_EQ(dropped, std::vector<std::string>{dir.File("b.bmp")});
  EXPECT_EQ(formats.Mask(), TSourceTypes{dsFileList}.Mask());
  // The drag copies, so the source file stays.
  EXPECT_TRUE(FileExists(dir.File("b.bmp")));
}

TEST_F(FileCommands, FileAndViewItemsFollowTheSelectionPopupsStayEnabled) {
  form->KpFileListBox1->SetItemIndex(-1);
  // The handlers are called directly, after each change of selection, to bring the items' enabled
  // state up to date.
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
  // The clipboard is shared with other programs, so the lock is taken before the copy and held
  // until the test ends.
  orvo::test::ClipboardLock lock;
  Select("a.bmp");
  form->Copy3->Click();
  ASSERT_TRUE(OpenClipboard(nullptr));
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP info{};
  if (bitmap) GetObjectA(bitmap, sizeof info, &info);
  // The bitmap belongs to the clipboard, so its size is read before closing. The assertion waits
  // until after, so a failure can't leave the clipboard open.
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
