// The main window: start with and without stored values, the preview, zoom,
// fit to window, the mask box, the directory change and drive check, the
// viewer's start, help, and the values written at the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "pump.h"
#include "scratch.h"
#include "viewerenv.h"
#include "sysutils.h"

using namespace browsertest;

namespace {

// Searches depth first: an item is compared before its own subitems, and the first match wins.
// Parent itself is not compared. The whole caption must match, with its ampersand and dots, so the
// About item is found as "&About..." and not as "About". Gives nullptr when nothing matches, which
// a caller must check unless it may count on the item.
TMenuItem* FindByCaption(TMenuItem* Parent, const std::string& Caption) {
  for (int i = 0; i < Parent->Count(); ++i) {
    if (Parent->Items(i)->Caption() == Caption) return Parent->Items(i);
    if (TMenuItem* found = FindByCaption(Parent->Items(i), Caption)) return found;
  }
  return nullptr;
}

// Ends the full-screen preview as a click would.
void CALLBACK CloseFullScreen(HWND, UINT, UINT_PTR, DWORD) {
  // The timer repeats until it is killed, so a tick may come before the form is up or after it has
  // been hidden. Both conditions turn such a tick into nothing, and the next one tries again.
  if (AllScrFrm && AllScrFrm->Visible()) AllScrFrm->FormClick(AllScrFrm);
}

}  // namespace

// The key holds no values here, so what the window shows are its own defaults: bars at 200 and 160
// and the mask "*.bmp". The test then closes the window and reads the key directly, to see that
// the same values were written.
TEST_F(BrowserFixture, StartWithoutStoredValuesUsesDefaultsAndWritesAllValuesAtTheEnd) {
  Open();
  EXPECT_EQ(form->Edit2->Text(), "*.bmp");
  // The mask in use stands second, after the list of all image masks. A mask typed later becomes
  // the third entry.
  ASSERT_EQ(form->Edit2->Items()->Count(), 2);
  EXPECT_EQ(form->Edit2->Items()->Strings(0), kAllImageMasks);
  EXPECT_EQ(form->Edit2->Items()->Strings(1), "*.bmp");
  EXPECT_EQ(form->KpFileListBox1->Mask(), "*.bmp");
  // The tree shows the current drive's root.
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  // The first three characters are the root: "C:\work\tests" gives "C:\". Both sides are put in
  // upper case because the drive letter may be spelled either way.
  EXPECT_EQ(UpperCase(form->DirTree1->Directory()), UpperCase(std::string(current).substr(0, 3)));
  // The integers were missing: the read failed.
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, Key(), "LastDir"), " ");
  EXPECT_EQ(form->Caption(), "OrvoBrowser -[" + form->DirTree1->Directory() + "]");
  EXPECT_EQ(Application->Title(), form->Caption());

  // Kept before the window closes, so that the comparison below does not need the form.
  std::string shown = form->DirTree1->Directory();
  CloseWindow();
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, Key(), "LastDir"), shown);
  DWORD value = 0;
  // Both reads share one variable. ASSERT ends the test when a value is missing, so the second
  // comparison cannot run on the number left by the first.
  ASSERT_TRUE(RawDword(HKEY_CURRENT_USER, Key(), "SplitterMain", value));
  EXPECT_EQ(value, 200u);
  ASSERT_TRUE(RawDword(HKEY_CURRENT_USER, Key(), "Splitter2", value));
  EXPECT_EQ(value, 160u);
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, Key(), "BrowseExtension"), "*.bmp");
}

TEST_F(BrowserFixture, StartRestoresDirectorySplittersAndMask) {
  MakeImage("a.png", "10x10");
  MakeImage("b.bmp", "10x10");
  WriteRaw(HKEY_CURRENT_USER, Key(), "LastDir", dir.Path() + "\\");
  // 250 and 120 differ from the defaults 200 and 160, so a start that ignored the stored values
  // cannot pass.
  WriteRawDword(HKEY_CURRENT_USER, Key(), "SplitterMain", 250);
  WriteRawDword(HKEY_CURRENT_USER, Key(), "Splitter2", 120);
  WriteRaw(HKEY_CURRENT_USER, Key(), "BrowseExtension", "*.png");
  Open();
  EXPECT_EQ(form->DirTree1->Directory(), dir.Path() + "\\");
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->SplitterMain()->Position(), 250);
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->Splitter2()->Position(), 120);
  EXPECT_EQ(form->Edit2->Text(), "*.png");
  EXPECT_EQ(form->KpFileListBox1->Mask(), "*.png");
  // The folder holds a PNG and a BMP, and one entry shows that the restored mask really filters
  // the list.
  ASSERT_EQ(form->KpFileListBox1->Items()->Count(), 1);
  EXPECT_EQ(form->KpFileListBox1->Items()->Strings(0), "a.png");
  // A start whose read succeeds leaves the stored directory as it was; a failed read replaces it
  // with a single blank.
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, Key(), "LastDir"), dir.Path() + "\\");
  EXPECT_EQ(form->Caption(), "OrvoBrowser -[" + dir.Path() + "\\]");

  // The whole extension list stored as the mask is not listed twice.
  CloseWindow();
  WriteRaw(HKEY_CURRENT_USER, Key(), "BrowseExtension", kAllImageMasks);
  Open();
  // One entry instead of the usual two: the stored mask equals the first entry, so it is not added
  // again. Both pictures match it, hence two files below.
  EXPECT_EQ(form->Edit2->Items()->Count(), 1);
  EXPECT_EQ(form->KpFileListBox1->Items()->Count(), 2);
}

// One bad integer spoils the pair: Splitter2 holds a valid 90, yet both bars start at their
// defaults 200 and 160. The directory is still taken from the key, although its stored value is
// then replaced by a blank.
TEST_F(BrowserFixture, StoredValuesOfTheWrongKindCountAsAFailedRead) {
  WriteRaw(HKEY_CURRENT_USER, Key(), "LastDir", dir.Path() + "\\");
  WriteRaw(HKEY_CURRENT_USER, Key(), "SplitterMain", "wide");
  WriteRawDword(HKEY_CURRENT_USER, Key(), "Splitter2", 90);
  Open();
  EXPECT_EQ(form->DirTree1->Directory(), dir.Path() + "\\");
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->SplitterMain()->Position(), 200);
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->Splitter2()->Position(), 160);
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, Key(), "LastDir"), " ");
}

TEST_F(BrowserFixture, StoredValuesAreReadFromAKeyTheUserMayNotWrite) {
  WriteRaw(HKEY_CURRENT_USER, Key(), "LastDir", dir.Path() + "\\");
  WriteRawDword(HKEY_CURRENT_USER, Key(), "SplitterMain", 250);
  WriteRawDword(HKEY_CURRENT_USER, Key(), "Splitter2", 120);
  // Made after the three values are written, since it would refuse them, and before Open. It lives
  // to the end of the test, so the start and the writing at the end both meet the locked key.
  orvo::test::ReadOnlyRegKey readOnly(HKEY_CURRENT_USER, Key());
  Open();
  EXPECT_EQ(form->DirTree1->Directory(), dir.Path() + "\\");
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->SplitterMain()->Position(), 250);
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->Splitter2()->Position(), 120);
  // The values written at the end are lost quietly.
  CloseWindow();
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, Key(), "LastDir"), dir.Path() + "\\");
}

TEST_F(BrowserFixture, PreviewShowsTheSelectedFileAtItsSizeAndDoesNotReloadTheSameFile) {
  MakeImage("a.bmp", "40x30");
  MakeImage("b.bmp", "20x10", "blue");
  Open();
  ShowFolder();
  Select("a.bmp");
  EXPECT_EQ(form->LastPreviewedPath, dir.File("a.bmp"));
  EXPECT_EQ(form->Image1->Width(), 40);
  EXPECT_EQ(form->Image1->Height(), 30);
  EXPECT_TRUE(form->Image1->Visible());
  EXPECT_FALSE(form->Image1->Stretch());

  // The same file again: nothing happens.
  form->Image1->SetWidth(5);
  form->KpFileListBox1Change(form->KpFileListBox1);
  EXPECT_EQ(form->Image1->Width(), 5);

  Select("b.bmp");
  EXPECT_EQ(form->Image1->Width(), 20);
  EXPECT_EQ(form->Image1->Height(), 10);
  // A new picture also starts in the pane's top left corner, not just at its own size.
  EXPECT_EQ(form->Image1->Left(), 0);
  EXPECT_EQ(form->Image1->Top(), 0);
}

TEST_F(BrowserFixture, APreviewOfABrokenFileKeepsTheWindowWorking) {
  MakeImage("a.bmp", "40x30");
  {
    // The name and the first two bytes are those of a bitmap and the rest is not, so the file is
    // taken for one and fails while it is read.
    FILE* f = fopen(dir.File("broken.bmp").c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("BM this is no bitmap", f);
    fclose(f);
  }
  Open();
  ShowFolder();
  Select("broken.bmp");
  // The path is remembered although the load failed. The cursor must be back to normal on this way
  // out too, and the next good file must load as usual.
  EXPECT_EQ(form->LastPreviewedPath, dir.File("broken.bmp"));
  EXPECT_TRUE(form->Image1->Visible());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  Select("a.bmp");
  EXPECT_EQ(form->Image1->Width(), 40);
}

TEST_F(BrowserFixture, ZoomCommandsOfBothMenusSizeThePreview) {
  MakeImage("a.bmp", "40x30");
  Open();
  ShowFolder();
  Select("a.bmp");
  struct Case {
    const char* Caption;
    int Percent;
  };
  // The percentages are whole numbers, so 1:3 is 33, 1:7 is 14 and 1:8 is 12. The size is rounded
  // after the multiplication: at 33 percent a 40x30 picture becomes 13.2 by 9.9, shown as 13x10.
  const Case cases[] = {{"2:1", 200}, {"7:1", 700}, {"10:1", 1000}, {"1:2", 50}, {"1:3", 33},
                        {"1:7", 14},  {"1:8", 12},  {"1:10", 10}};
  for (const auto& c : cases) {
    // The same commands exist in the View menu and in a popup menu, and both must give the same
    // size. Each size is counted from the picture's own 40x30, not from the zoom before: 7:1 after
    // 2:1 gives a width of 280, not 560.
    for (TMenuItem* root : {form->View1, form->PopupMenu982->Items()}) {
      TMenuItem* item = FindByCaption(root, c.Caption);
      ASSERT_NE(item, nullptr) << c.Caption;
      item->Click();
      EXPECT_TRUE(form->Image1->Stretch());
      EXPECT_EQ(form->Image1->Width(), int(std::nearbyint(c.Percent * 40 * 0.01))) << c.Caption;
      EXPECT_EQ(form->Image1->Height(), int(std::nearbyint(c.Percent * 30 * 0.01))) << c.Caption;
    }
  }
  form->ActualView111->Click();
  EXPECT_EQ(form->Image1->Width(), 40);
  EXPECT_EQ(form->Image1->Height(), 30);
}

namespace {

// The preview fills as much of its pane as its proportions allow, in the
// pane's middle.
::testing::AssertionResult Fitted(TOrvoBrowser* Form, int PictureWidth, int PictureHeight) {
  const int paneWidth = Form->ScrollBox1->Width(), paneHeight = Form->ScrollBox1->Height();
  TLoadImage* image = Form->Image1;
  // The smaller of the two ratios decides, so that neither side runs out of the pane. A 100x200
  // picture in a pane of 400x300 has ratios 4 and 1.5; it is shown at 150x300 with 125 free on its
  // left and right.
  const double scale = std::min(double(paneWidth) / PictureWidth, double(paneHeight) / PictureHeight);
  const bool sized = std::abs(image->Width() - PictureWidth * scale) <= 1 &&
                     std::abs(image->Height() - PictureHeight * scale) <= 1;
  // Compares the room on the left with that on the right, and the room above with that below. One
  // pixel of difference is allowed, as an odd remainder cannot be halved evenly.
  const bool centred = std::abs(image->Left() - (paneWidth - image->Left() - image->Width())) <= 1 &&
                       std::abs(image->Top() - (paneHeight - image->Top() - image->Height())) <= 1;
  if (sized && centred && image->Stretch()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the preview lies at " << image->Left() << "," << image->Top() << ", "
                                       << image->Width() << " x " << image->Height() << " in " << paneWidth << " x "
                                       << paneHeight << (image->Stretch() ? "" : ", not stretched");
}

}  // namespace

TEST_F(BrowserFixture, FitToWindowKeepsTheProportionsAndNewPreviewsAndSizesFollow) {
  MakeImage("a.bmp", "100x200");
  MakeImage("b.bmp", "90x30", "blue");
  Open();
  form->Show();
  ShowFolder();
  Select("a.bmp");
  form->FittoWindow1->Click();
  EXPECT_TRUE(form->FittoWindow1->Checked());
  EXPECT_TRUE(Fitted(form, 100, 200));
  // The fit is a setting that stays on, not a single resize: the next picture is fitted on
  // loading. The upright 100x200 and the flat 90x30 are limited by different proportions.
  Select("b.bmp");
  EXPECT_TRUE(Fitted(form, 90, 30));
  // A larger window, a moved splitter: the picture follows its pane.
  form->SetBounds(form->Left(), form->Top(), 700, 500);
  EXPECT_TRUE(Fitted(form, 90, 30));
  form->Jov3PaneSplitCtrl1->SplitterMain()->SetPosition(300);
  // The bar is moved by code, so its change handler is called here with the bar as its argument,
  // to make the preview follow the new pane.
  form->Jov3PaneSplitCtrl1SplitChange(form->Jov3PaneSplitCtrl1, form->Jov3PaneSplitCtrl1->SplitterMain());
  EXPECT_TRUE(Fitted(form, 90, 30));

  // A second click takes the check off again. The picture goes back to its own 90x30 in the top
  // left corner, with nothing left of the fitted place or size.
  form->FittoWindow1->Click();
  EXPECT_FALSE(form->Image1->Stretch());
  EXPECT_EQ(form->Image1->Left(), 0);
  EXPECT_EQ(form->Image1->Top(), 0);
  EXPECT_EQ(form->Image1->Width(), 90);
  EXPECT_EQ(form->Image1->Height(), 30);
}

TEST_F(BrowserFixture, ZoomSizesThePreviewAndLeavesThePictureAsLoaded) {
  MakeImage("a.bmp", "100x80");
  Open();
  ShowFolder();
  Select("a.bmp");
  form->N211Click(nullptr);
  form->N211Click(nullptr);
  form->N411Click(nullptr);
  // The last zoom alone decides the size: 400x320 is four times 100x80, whatever the two clicks
  // before did.
  EXPECT_EQ(form->Image1->Width(), 400);
  EXPECT_EQ(form->Image1->Height(), 320);
  // Zoom stretches the control and leaves both pictures at the size of the file. If it resized the
  // picture itself, the next zoom would start from an already scaled one.
  EXPECT_EQ(form->Image1->WorkingPicture()->Width(), 100);
  EXPECT_EQ(form->Image1->WorkingPicture()->Height(), 80);
  EXPECT_EQ(form->Image1->Picture()->Width(), 100);
  EXPECT_EQ(form->Image1->Picture()->Height(), 80);
}

TEST_F(BrowserFixture, AnotherFolderEmptiesThePreviewAndTheListStaysThere) {
  MakeImage("a.bmp", "40x30");
  const std::string other = dir.File("other");
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  Open();
  ShowFolder();
  Select("a.bmp");
  // Makes sure there is a picture to empty; without it the zeros below would prove nothing.
  ASSERT_EQ(form->Image1->Width(), 40);
  form->DirTree1->SetDirectory(other);
  EXPECT_EQ(form->KpFileListBox1->Directory(), other);
  EXPECT_EQ(form->KpFileListBox1->Items()->Count(), 0);
  // The path goes with the picture. If it stayed, choosing the same file after coming back could
  // pass for no change and leave the preview empty.
  EXPECT_EQ(form->LastPreviewedPath, "");
  EXPECT_EQ(form->Image1->Picture()->Width(), 0) << "the picture of the folder left";
  EXPECT_EQ(form->Image1->Width(), 0);
}

TEST_F(BrowserFixture, FilesAddedToOrRemovedFromTheFolderShowWithinATick) {
  MakeImage("a.bmp", "10x10");
  MakeImage("b.bmp", "10x10");
  Open();
  ShowFolder();
  Select("b.bmp");
  // Builds a fresh list on each call, since the file list changes while the test waits.
  auto names = [&] {
    std::vector<std::string> list;
    for (int i = 0; i < form->KpFileListBox1->Items()->Count(); ++i)
      list.push_back(form->KpFileListBox1->Items()->Strings(i));
    return list;
  };
  MakeImage("c.bmp", "10x10");
  // Waits with messages being handled, up to two seconds, because the window can only notice the
  // new file while its messages run.
  EXPECT_TRUE(orvo::test::PumpUntil([&] { return names().size() == 3; }, 2000));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
  EXPECT_EQ(form->KpFileListBox1->FileName(), dir.File("b.bmp")) << "the selection stays";
  // The file removed stands before the selected one, so b.bmp moves from index 1 to 0. The
  // selection has to follow the name; kept by index, it would end on c.bmp.
  ASSERT_TRUE(DeleteFileA(dir.File("a.bmp").c_str()));
  EXPECT_TRUE(orvo::test::PumpUntil([&] { return names().size() == 2; }, 2000));
  EXPECT_EQ(form->KpFileListBox1->FileName(), dir.File("b.bmp"));
  EXPECT_EQ(form->LastPreviewedPath, dir.File("b.bmp")) << "no new preview";
}

TEST_F(BrowserFixture, SplittersFromALargerWindowStayInsideAndTheMaskBoxFollowsEveryResize) {
  // Positions stored by a maximised window, read by a small one.
  WriteRaw(HKEY_CURRENT_USER, Key(), "LastDir", dir.Path() + "\\");
  WriteRawDword(HKEY_CURRENT_USER, Key(), "SplitterMain", 900);
  WriteRawDword(HKEY_CURRENT_USER, Key(), "Splitter2", 700);
  Open();
  form->Show();
  TJov3PaneSplitCtrl* panes = form->Jov3PaneSplitCtrl1;
  // Uses EXPECT throughout, so one call reports every part that is out of sight and not just the
  // first. The second pane must hold the panel with the mask box and at least 30 pixels of list
  // below it.
  auto inSight = [&](const char* When) {
    EXPECT_GE(panes->Panes(1)->Width(), 40) << When << ": the preview";
    EXPECT_GE(panes->Panes(2)->Height(), form->Panel1->Height() + 30) << When << ": the mask box and list";
    EXPECT_GE(form->KpFileListBox1->Height(), 30) << When;
    EXPECT_EQ(form->Edit2->Width(), form->Panel1->Width() - 7) << When << ": the mask box";
  };
  inSight("at the start");
  // Grows, shrinks and grows again, at 900x675, 400x300 and 700x525. The narrow step is the hard
  // one: bars that fitted at 900 must be drawn in.
  for (int width : {900, 400, 700}) {
    form->SetBounds(form->Left(), form->Top(), width, width * 3 / 4);
    // The temporary string lives until the call has returned, so the pointer passed stays valid
    // for the messages.
    inSight(("at " + std::to_string(width)).c_str());
  }
}

TEST_F(BrowserFixture, AMaximisedWindowComesBackMaximisedBeforeItsSplittersAreSet) {
  // Left maximised, with the bars far right and far down.
  kit->IniCtrl()->WriteString("", "FrameForm", "200,0," + std::to_string(SW_SHOWMAXIMIZED) + ",202,110,746,485");
  WriteRaw(HKEY_CURRENT_USER, Key(), "LastDir", dir.Path() + "\\");
  WriteRawDword(HKEY_CURRENT_USER, Key(), "SplitterMain", 800);
  WriteRawDword(HKEY_CURRENT_USER, Key(), "Splitter2", 500);
  Open();
  // Checked right after Open, with no call to Show: the window has to be large already when the
  // bars get their positions, or these would be limited to the smaller size.
  EXPECT_TRUE(IsZoomed(form->Handle()));
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->SplitterMain()->Position(), 800) << "not cut to a normal window's width";
  EXPECT_EQ(form->Jov3PaneSplitCtrl1->Splitter2()->Position(), 500);
}

TEST_F(BrowserFixture, EnterInTheMaskBoxChangesTheMaskAndAddsNewMasksOnce) {
  MakeImage("a.bmp", "10x10");
  MakeImage("c.png", "10x10");
  Open();
  ShowFolder();
  WORD enter = VK_RETURN;
  form->Edit2->SetText("*.png");
  form->Edit2KeyDown(form->Edit2, enter, {});
  EXPECT_EQ(form->KpFileListBox1->Mask(), "*.png");
  // Two entries from the start and the new "*.png" make three. "*.bmp" is listed already, so
  // entering it below changes the mask and leaves the count at three.
  EXPECT_EQ(form->Edit2->Items()->Count(), 3);
  form->Edit2->SetText("*.bmp");
  form->Edit2KeyDown(form->Edit2, enter, {});
  EXPECT_EQ(form->KpFileListBox1->Mask(), "*.bmp");
  EXPECT_EQ(form->Edit2->Items()->Count(), 3);
  // Another key changes nothing.
  form->Edit2->SetText("*.tga");
  WORD other = 'A';
  // Text typed but not confirmed must not filter the list, so the mask stays at "*.bmp" though the
  // box reads "*.tga".
  form->Edit2KeyDown(form->Edit2, other, {});
  EXPECT_EQ(form->KpFileListBox1->Mask(), "*.bmp");
  // A pick from the list.
  form->Edit2->SetText(kAllImageMasks);
  form->Edit2Click(form->Edit2);
  EXPECT_EQ(form->KpFileListBox1->Mask(), kAllImageMasks);
  EXPECT_EQ(form->KpFileListBox1->Items()->Count(), 2);
}

TEST_F(BrowserFixture, ADirectoryThatVanishedAsksForTheDiskRetryKeepsTheListAbortGoesToC) {
  CreateDirectoryA(dir.File("gone").c_str(), nullptr);
  MakeImage("a.bmp", "10x10");
  Open();
  ShowFolder();
  form->DirTree1->SetDirectory(dir.File("gone"));
  ASSERT_EQ(form->DirTree1->Directory(), dir.File("gone") + "\\");
  // The list still shows the folder before; the directory goes while the
  // tree's node stays selected, and the drive check sees it fail.
  form->KpFileListBox1->ApplyFilePath(dir.Path());
  // Windows does not remove a directory that is the current one of a process, so the test moves
  // out of it first.
  SetCurrentDirectoryA(dir.Path().c_str());
  ASSERT_TRUE(RemoveDirectoryA(dir.File("gone").c_str()));
  dialogs.clear();
  // The reply the message box gets. With Retry the handler asks once and returns; it does not ask
  // again in a loop while the directory is still missing.
  answers = {IDRETRY};
  form->TreeViewChange(form->DirTree1, nullptr);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Kind, dkMessageDlg);
  EXPECT_EQ(dialogs[0].Text, "Error: Please insert disk into drive.");
  EXPECT_EQ(dialogs[0].DlgType, mtError);
  EXPECT_EQ(dialogs[0].Buttons, (TMsgDlgButtons{mbAbort, mbRetry}));
  // After Retry the two sides differ: the list keeps the folder it could read, while the caption
  // names the directory selected in the tree.
  EXPECT_EQ(UpperCase(form->KpFileListBox1->Directory()), UpperCase(dir.Path()));
  EXPECT_EQ(form->Caption(), "OrvoBrowser -[" + form->DirTree1->Directory() + "]");

  dialogs.clear();
  answers = {IDABORT};
  form->TreeViewChange(form->DirTree1, nullptr);
  EXPECT_EQ(dialogs.size(), 1u);
  // Abort leaves the missing directory for the root of C:, and the caption follows the tree there.
  EXPECT_EQ(UpperCase(form->DirTree1->Directory()), "C:\\");
  EXPECT_EQ(form->Caption(), "OrvoBrowser -[" + form->DirTree1->Directory() + "]");
}

TEST_F(BrowserFixture, AGoodDirectoryIsAcceptedAfterTheLastGoodOneVanished) {
  CreateDirectoryA(dir.File("first").c_str(), nullptr);
  CreateDirectoryA(dir.File("second").c_str(), nullptr);
  Open();
  form->DirTree1->SetDirectory(dir.File("first"));
  // Makes "first" the last directory that was accepted, before it is removed.
  form->TreeViewChange(form->DirTree1, nullptr);
  SetCurrentDirectoryA(dir.Path().c_str());
  RemoveDirectoryA(dir.File("first").c_str());
  dialogs.clear();
  // The check has to look at the directory now chosen. One that went back to "first" would fail
  // and ask for a disk, though "second" is there.
  form->DirTree1->SetDirectory(dir.File("second"));
  form->TreeViewChange(form->DirTree1, nullptr);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(UpperCase(form->KpFileListBox1->Directory()), UpperCase(dir.File("second")));
}

TEST_F(BrowserFixture, TheViewerStartsOnThePreviewedFile) {
  MakeImage("my picture.bmp", "10x10");
  Open();
  // Nothing is selected yet, so the command line is the quoted program and a blank, with no file
  // after it. Quotes matter for the file too: without them "my picture.bmp" would reach the viewer
  // as two arguments.
  form->OrvoViewer1->Click();
  std::string program = "\"" + ExtractFilePath(Application->ExeName()) + "OrvoView.exe\" ";
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0], program);
  ShowFolder();
  Select("my picture.bmp");
  form->OrvoViewer1->Click();
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[1], program + "\"" + dir.File("my picture.bmp") + "\"");
}

TEST_F(BrowserFixture, HelpAndHomePageGoThroughTheShell) {
  Open();
  const std::string help = ExtractFilePath(Application->ExeName()) + "orvoview.hlp";
  for (bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "the shell opens them" : "the shell cannot open them");
    // The fixture's records grow with each call, so they are emptied for each pass; the counts and
    // indexes below belong to one pass alone.
    shellOpens.clear();
    dialogs.clear();
    shellOpenSucceeds = opened;
    FindByCaption(form->Help1, "Using OrvoBrowser")->Click();
    FindByCaption(form->Help1, "OrvoBrowser Home Page...")->Click();
    ASSERT_EQ(shellOpens.size(), 2u);
    EXPECT_EQ(shellOpens[0], "open|" + help + "||");
    // The viewer's home-page command opens the same address.
    EXPECT_EQ(shellOpens[1], "open|" + std::string(kHomePage) + "||");
    // A failure is said, naming what could not be opened.
    if (opened) {
      EXPECT_TRUE(dialogs.empty());
    } else {
      ASSERT_EQ(dialogs.size(), 2u);
      EXPECT_EQ(dialogs[0].Text, "The help file " + help + " cannot be opened.");
      EXPECT_EQ(dialogs[1].Text, "The home page " + std::string(kHomePage) + " cannot be opened.");
      EXPECT_EQ(dialogs[0].Caption, "OrvoBrowser");
    }
  }
}

TEST_F(BrowserFixture, TheAboutBoxNamesTheBrowser) {
  Open();
  std::string caption;
  std::vector<std::string> texts;
  // Runs while the About box is being shown. The texts are copied out here because the box need
  // not exist any more when Click returns.
  form->JovAboutDlg1->OnCustomize = [&](TObject* Sender) {
    auto* box = dynamic_cast<TForm*>(Sender);
    ASSERT_NE(box, nullptr);
    caption = box->Caption();
    for (int i = 0; i < box->ComponentCount(); ++i)
      if (auto* control = dynamic_cast<TControl*>(box->Components(i))) texts.push_back(control->Caption());
    // Posted, not sent: the box closes once its own message loop runs, and that lets the Click
    // below return.
    PostMessageA(box->Handle(), WM_CLOSE, 0, 0);
  };
  FindByCaption(form->Help1, "&About...")->Click();
  EXPECT_EQ(caption, "OrvoBrowser");
  auto names = [&](const std::string& Part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(Part) != std::string::npos; });
  };
  // The colon and blank set the description apart from the plain name, which also stands in the
  // box's title.
  EXPECT_TRUE(names("OrvoBrowser: ")) << "the browser's description";
  EXPECT_FALSE(names("OrvoViewer")) << "nothing of the viewer's";
}

TEST_F(BrowserFixture, TheWindowHoldsTheDragComponentAndTheFolderPicker) {
  Open();
  auto* drag = dynamic_cast<tqDragnDrop*>(form->FindComponent("tqDragnDrop1"));
  ASSERT_NE(drag, nullptr);
  // The component found by its name and the form's field must be one object; a second one of the
  // same name would leave the field pointing elsewhere.
  EXPECT_EQ(drag, form->tqDragnDrop1);
  EXPECT_EQ(drag->DropWindow(), nullptr);  // the browser takes no drops
  auto* picker = dynamic_cast<TBrowseFolder*>(form->FindComponent("BrowseFolder1"));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker, form->BrowseFolder1);
}

TEST_F(BrowserFixture, MenusCarryTheirShortCuts) {
  Open();
  // A shortcut is the modifier bit and the key code in one number, so a key without a modifier,
  // such as F9, is its key code alone.
  EXPECT_EQ(form->Copy1->ShortCut(), TShortCut(scCtrl | 'O'));
  EXPECT_EQ(form->Move1->ShortCut(), TShortCut(scCtrl | 'M'));
  EXPECT_EQ(form->OrvoViewer1->ShortCut(), TShortCut(VK_F9));
  EXPECT_EQ(form->Copy3->ShortCut(), TShortCut(scCtrl | 'C'));
  EXPECT_EQ(form->Update1->ShortCut(), TShortCut(VK_F5));
  EXPECT_EQ(form->MainMenu1->Items()->Count(), 4);
  // The animated bar shows the menu in place of the window's own.
  EXPECT_EQ(form->Menu(), nullptr);
  EXPECT_EQ(form->SavedMenu(), form->MainMenu1);
  EXPECT_EQ(form->MainMenu981->MainMenu(), form->MainMenu1);
  EXPECT_EQ(form->SystemMenu(), form->SystemMenu981);
  EXPECT_EQ(form->PopupMenu981->Items()->Count(), 5);
  EXPECT_EQ(form->PopupMenu982->Items()->Count(), 3);
}

TEST_F(BrowserFixture, TheMenuBarsDockIsStoredAndReadBack) {
  Open();
  // Four docks on the four sides, each with the line of its edge; the bar
  // on the top one.
  const TDockPosition sides[] = {dpTop, dpLeft, dpRight, dpBottom};
  const TDockBoundLinesValues lines[] = {blTop, blLeft, blRight, blBottom};
  TDock97* docks[] = {form->Dock971, form->Dock972, form->Dock973, form->Dock974};
  // The three arrays run side by side: entry i names the side, the line and the dock that belong
  // together, so their order must match.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(docks[i]->Position(), sides[i]);
    EXPECT_EQ(docks[i]->BoundLines(), TDockBoundLines{lines[i]});
    EXPECT_EQ(docks[i]->Parent(), form);
  }
  EXPECT_EQ(form->MainMenu981->DockedTo(), form->Dock971);
  form->MainMenu981->SetDockedTo(form->Dock972);
  CloseWindow();
  // What is stored is the dock component's name. Renaming a dock would therefore make stored
  // places unknown at the next start.
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, Key(), "DockedTo"), "Dock972");
  Open();
  EXPECT_EQ(form->MainMenu981->DockedTo(), form->Dock972);
  // Closed before the value is written by hand, as closing stores the bar's dock and would
  // overwrite it.
  CloseWindow();
  // A stored name of a component that is no dock leaves the bar where it
  // starts.
  WriteRaw(HKEY_CURRENT_USER, Key(), "DockedTo", "Edit2");
  Open();
  EXPECT_EQ(form->MainMenu981->DockedTo(), form->Dock971);
  EXPECT_EQ(form->Dock971->Name(), "Dock971");
}

TEST_F(BrowserFixture, FullScreenPreviewShowsTheSelectedFileUntilAClick) {
  MakeImage("a.bmp", "40x30");
  Open();
  ShowFolder();
  Select("a.bmp");
  // The modal form closes as soon as it is up.
  UINT_PTR timer = SetTimer(nullptr, 0, 200, CloseFullScreen);
  // Returns only when the preview has closed. The timer has no window of its own; its ticks are
  // handed out by the message loop that runs meanwhile.
  form->FullScreenPreview1->Click();
  KillTimer(nullptr, timer);
  // Closing hides the form and does not destroy it, so its picture can still be measured.
  EXPECT_FALSE(AllScrFrm->Visible());
  EXPECT_EQ(AllScrFrm->Image1->Width(), 40);
  EXPECT_EQ(AllScrFrm->Image1->Height(), 30);
  EXPECT_EQ(AllScrFrm->Image1->Picture()->Width(), 40);
}

TEST_F(BrowserFixture, AfterTheFullScreenPreviewTheFittedPreviewIsWhereItWas) {
  MakeImage("a.bmp", "40x30");
  Open();
  form->Show();
  ShowFolder();
  Select("a.bmp");
  form->FittoWindow1->Click();
  const TRect fitted = form->Image1->BoundsRect();
  // A fitted picture touches two sides of its pane, so one of left and top may be 0, but not both
  // when there is room to centre it. A picture in the corner would hide a preview that lost its
  // place.
  ASSERT_GT(fitted.left + fitted.top, 0);
  UINT_PTR timer = SetTimer(nullptr, 0, 200, CloseFullScreen);
  form->FullScreenPreview1->Click();
  KillTimer(nullptr, timer);
  const TRect after = form->Image1->BoundsRect();
  EXPECT_TRUE(EqualRect(&fitted, &after)) << after.left << "," << after.top;
  // The full-screen picture stood 1:1 in the middle of the screen.
  EXPECT_EQ(AllScrFrm->Image1->Left(), (GetSystemMetrics(SM_CXSCREEN) - 40) / 2);
  EXPECT_EQ(AllScrFrm->Image1->Top(), (GetSystemMetrics(SM_CYSCREEN) - 30) / 2);
}

TEST_F(BrowserFixture, GifNamesArePreviewedThroughTheGifGraphic) {
  MakeImage("anim.gif", "24x12", "blue");
  MakeImage("a.bmp", "40x30");
  MakeImage("photo.gif.bmp", "10x10");
  Open();
  // The window starts with "*.bmp", which would keep anim.gif out of the list and make it
  // impossible to select.
  form->Edit2->SetText(kAllImageMasks);
  form->Edit2Click(form->Edit2);
  ShowFolder();
  Select("anim.gif");
  EXPECT_EQ(form->Image1->Width(), 24);
  EXPECT_EQ(form->Image1->Height(), 12);
  EXPECT_NE(dynamic_cast<TGIFImage*>(form->Image1->Picture()->Graphic()), nullptr);

  // ".GIF" anywhere in the path chooses the GIF graphic: this BMP does not
  // read as one, and the window carries on.
  Select("a.bmp");
  form->Edit2->SetText("*.bmp");
  form->Edit2Click(form->Edit2);
  Select("photo.gif.bmp");
  EXPECT_EQ(form->LastPreviewedPath, dir.File("photo.gif.bmp"));
  EXPECT_TRUE(form->Image1->Visible());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // The width is still that of a.bmp, selected just before, and not the 10 of the file that
  // failed.
  EXPECT_EQ(form->Image1->Width(), 40);
}

TEST_F(BrowserFixture, DraggingTheSplitterBarsMovesThePanesAndTheMaskBoxFollows) {
  Open();
  TJov3PaneSplitCtrl* panes = form->Jov3PaneSplitCtrl1;
  // Hands the message straight to the control, so the real mouse is not needed. Moves carry no
  // button flag; the control has to know from the press and the release whether a drag is going
  // on.
  auto mouse = [&](UINT Msg, int X, int Y) {
    panes->Perform(Msg, Msg == WM_MOUSEMOVE || Msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(X, Y));
  };
  // The main bar lies at 200 to 203: taken at 201 and moved 50 further.
  mouse(WM_LBUTTONDOWN, 201, 10);
  mouse(WM_MOUSEMOVE, 231, 10);
  mouse(WM_MOUSEMOVE, 251, 10);
  mouse(WM_LBUTTONUP, 251, 10);
  // The bar was taken 1 pixel inside its edge, and that distance is kept: 251 less 1 gives 250. A
  // bar that jumped to the mouse would stand at 251.
  EXPECT_EQ(panes->SplitterMain()->Position(), 250);
  EXPECT_EQ(panes->Panes(0)->Width(), 250 - 3);
  EXPECT_EQ(form->Edit2->Width(), form->Panel1->Width() - 7);
  // A move without the button held does nothing.
  mouse(WM_MOUSEMOVE, 100, 10);
  EXPECT_EQ(panes->SplitterMain()->Position(), 250);
  // Not past the window's edge.
  mouse(WM_LBUTTONDOWN, 251, 10);
  mouse(WM_MOUSEMOVE, 5000, 10);
  mouse(WM_LBUTTONUP, 5000, 10);
  // The bar stops 3 pixels short of the right edge, its own thickness, so that it can still be
  // seen and taken back.
  EXPECT_EQ(panes->SplitterMain()->Position(), panes->Width() - 3);

  mouse(WM_LBUTTONDOWN, 10, 161);
  mouse(WM_MOUSEMOVE, 10, 101);
  mouse(WM_LBUTTONUP, 10, 101);
  // Taken at 161, 1 pixel inside the bar at 160, and let go at 101, which gives 100. Closing then
  // stores the dragged position, not the one from the start.
  EXPECT_EQ(panes->Splitter2()->Position(), 100);
  EXPECT_EQ(panes->Panes(0)->Height(), 100 - 3);
  CloseWindow();
  DWORD value = 0;
  ASSERT_TRUE(RawDword(HKEY_CURRENT_USER, Key(), "Splitter2", value));
  EXPECT_EQ(value, 100u);
}

TEST_F(BrowserFixture, TheWindowPlacementSurvivesARestartThoughTheTitleChanged) {
  Open();
  form->Show();
  form->SetBounds(90, 70, 610, 430);
  // The title contains the directory shown and so changes while the program runs. A placement
  // filed under the title would not be found again at the next start.
  EXPECT_NE(Application->Title().find("OrvoBrowser -["), std::string::npos);
  CloseWindow();
  Open();
  form->Show();
  EXPECT_EQ(form->Left(), 90);
  EXPECT_EQ(form->Top(), 70);
  EXPECT_EQ(form->Width(), 610);
  EXPECT_EQ(form->Height(), 430);
}
