// The file list box: folder, mask, selected file, file paths, owner drawing.
#include <gtest/gtest.h>

#include <fstream>

#include "filectrl.h"
#include "fixture.h"
#include "scratch.h"

using namespace controls_test;
using orvo::test::ScratchDir;

namespace {

using Strings = std::vector<std::string>;

// The temporary stream is destroyed at the end of the statement, so the file is closed before a
// list reads the folder or a test deletes the file.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

Strings ItemTexts(TCustomListBox* list) {
  Strings texts;
  for (int i = 0; i < list->Items()->Count(); ++i) texts.push_back(list->Items()->Strings(i));
  return texts;
}

// Keeps the program's current directory for the test.
struct FileListFixture : FormFixture {
  // Taken when the fixture is constructed, before a test's SetDirectory moves the process's
  // current directory.
  std::string saved = GetCurrentDir();
  ScratchDir dir;
  TFileListBox* list = nullptr;
  void SetUp() override {
    FormFixture::SetUp();
    // Created out of order and in mixed case to exercise sorting and matching; d.bmp.txt must not
    // match *.bmp, since the pattern has to reach the end of the name.
    for (const char* name : {"b.GIF", "a.bmp", "c.txt", "d.bmp.txt", "tool.exe"}) Touch(dir.File(name));
    Touch(dir.File("hidden.bmp"));
    SetFileAttributesA(dir.File("hidden.bmp").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA(dir.File("sub").c_str(), nullptr);
    Touch(dir.File("sub\\inner.txt"));
    // The form owns the list. It is created after FormFixture::SetUp has counted the components,
    // so the base TearDown deletes it.
    list = new TFileListBox(form);
    list->SetParent(form);
    list->SetBounds(8, 8, 200, 200);
  }
  // Leaves the scratch folder first: Windows does not remove a directory that is a process's
  // current one, and dir is destroyed only after TearDown.
  void TearDown() override {
    SetCurrentDirectoryA(saved.c_str());
    FormFixture::TearDown();
  }
};

}  // namespace

TEST_F(FileListFixture, ListsTheMatchingFilesOfTheFolderSortedAndMovesTheCurrentDirectory) {
  list->SetDirectory(dir.Path());
  EXPECT_TRUE(SameText(list->Directory(), dir.Path()));
  EXPECT_TRUE(SameText(ExcludeTrailingBackslash(GetCurrentDir()), dir.Path()));
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp", "b.GIF", "c.txt", "d.bmp.txt", "tool.exe"}));

  list->SetMask("*.bmp;*.gif");
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp", "b.GIF"}));
  // A file that two patterns match is listed once; hidden files only when asked.
  list->SetMask("*.bmp; a.*");
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp"}));
  list->SetFileType({ftNormal, ftHidden});
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp", "hidden.bmp"}));
  list->SetMask("*.*");
  list->SetFileType({ftDirectory});
  // Folders are listed in brackets, and *.* also matches a name without a dot.
  EXPECT_EQ(ItemTexts(list), (Strings{"[sub]"}));
  list->SetFileType({ftNormal});
  // Puts back the type and mask used before, so that the next SetMask call passes an unchanged
  // value.
  list->SetMask("*.bmp; a.*");

  // The same mask again reads nothing; Update does.
  Touch(dir.File("e.bmp"));
  list->SetMask("*.bmp; a.*");
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp"}));
  list->SetMask("*.bmp");
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp", "e.bmp"}));
  DeleteFileA(dir.File("e.bmp").c_str());
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp", "e.bmp"}));
  list->Update();
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp"}));
  // The window shows what the list holds.
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0), 1);

  // A failed change throws and leaves the previous folder in place.
  EXPECT_THROW(list->SetDirectory(dir.File("missing")), EInOutError);
  EXPECT_TRUE(SameText(list->Directory(), dir.Path()));
}

TEST_F(FileListFixture, FileNameIsTheSelectedFilesFullPath) {
  list->SetDirectory(dir.Path());
  std::vector<std::string> changes;
  // The handler records FileName at the moment of the event, which shows that the new selection is
  // already in effect when OnChange runs.
  list->OnChange = [&](TObject*) { changes.push_back(list->FileName()); };
  EXPECT_EQ(list->FileName(), "");
  list->SetItemIndex(1);
  EXPECT_TRUE(SameText(list->FileName(), dir.File("b.GIF")));
  list->SetFileName("c.txt");
  EXPECT_EQ(list->ItemIndex(), 2);
  // SetItemIndex(1) raised no OnChange; the single entry comes from SetFileName.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(SameText(changes[0], dir.File("c.txt")));
  // A path moves to its folder.
  list->SetFileName(dir.File("sub\\inner.txt"));
  EXPECT_TRUE(SameText(list->Directory(), dir.File("sub")));
  EXPECT_TRUE(SameText(list->FileName(), dir.File("sub\\inner.txt")));

  // The user's selection: OnClick, then OnChange.
  list->SetDirectory(dir.Path());
  std::vector<std::string> events;
  list->OnClick = [&](TObject*) { events.push_back("click"); };
  list->OnChange = [&](TObject*) { events.push_back("change:" + ExtractFileName(list->FileName())); };
  // Sets the starting row without raising an event, so the Down key moves from 0 to 1, which is
  // b.GIF.
  list->SetItemIndex(0);
  list->SetFocus();
  SendMessageA(list->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  EXPECT_EQ(events, (Strings{"click", "change:b.GIF"}));
}

TEST_F(FileListFixture, ApplyFilePathTakesFoldersPatternsAndFiles) {
  list->SetDirectory(dir.Path());
  list->ApplyFilePath(dir.File("sub"));
  EXPECT_TRUE(SameText(list->Directory(), dir.File("sub")));
  list->ApplyFilePath(dir.File("*.bmp"));
  EXPECT_TRUE(SameText(list->Directory(), dir.Path()));
  EXPECT_EQ(list->Mask(), "*.bmp");
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp"}));
  // With *.bmp still set, c.txt would not be in the list to be selected.
  list->SetMask("*.*");
  list->ApplyFilePath(dir.File("c.txt"));
  EXPECT_TRUE(SameText(list->FileName(), dir.File("c.txt")));
  // A folder that is not there changes nothing.
  list->ApplyFilePath(dir.File("missing\\x.bmp"));
  EXPECT_TRUE(SameText(list->Directory(), dir.Path()));
  // "\" is the root of the current drive (the list's own).
  list->ApplyFilePath("\\");
  // The first three characters of the scratch path are the drive root, for example C:\.
  EXPECT_EQ(list->Directory(), dir.Path().substr(0, 3));
  EXPECT_EQ(list->FileName(), "");
}

namespace {
// A list that draws its items itself, like a descendant with its own
// icons and item height.
class IconFileList : public TFileListBox {
 public:
  // The base class is complete and bitmapsRead is already 0 when this body runs, so a virtual call
  // made from here reaches the overrides below.
  explicit IconFileList(TComponent* AOwner) : TFileListBox(AOwner) { SetShowGlyphs(true); }
  int bitmapsRead = 0;
  std::vector<std::pair<std::string, bool>> drawn;

 protected:
  void ReadBitmaps() override {
    ++bitmapsRead;
    TFileListBox::ReadBitmaps();
  }
  void ResetItemHeight() override { SetItemHeight(24); }
  void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override {
    // Recorded before the inherited drawing, once for each paint of an item, so a name can appear
    // several times.
    drawn.emplace_back(Items()->Strings(Index), State.Contains(odSelected));
    TFileListBox::DrawItem(Index, Rect, State);
  }
};
}  // namespace

TEST_F(FileListFixture, OwnerDrawnItemsWithGlyphsAndADescendantsOwnDrawing) {
  list->SetShowGlyphs(true);
  list->SetDirectory(dir.Path());
  list->SetMask("*.exe;*.bmp");
  list->SetColor(clWhite);
  HWND wnd = list->Handle();
  // The glyph left of the text is not the background.
  const int h = list->ItemHeight();
  EXPECT_GE(h, 16);
  int painted = 0;
  // Scans 16 columns of the second row, which is tool.exe after a.bmp; adding h to y skips the
  // first item.
  for (int y = 0; y < h; ++y)
    for (int x = 2; x < 18; ++x)
      if (ScreenPixel(wnd, x, h + y) != RGB(255, 255, 255)) ++painted;
  EXPECT_GT(painted, 10);

  auto* icons = new IconFileList(form);
  icons->SetParent(form);
  icons->SetBounds(220, 8, 180, 200);
  icons->SetDirectory(dir.Path());
  icons->SetMask("*.bmp;*.gif");
  icons->SetItemIndex(1);
  // The colour is ignored; the call is made for its forced repaint, which fills drawn.
  ScreenPixel(icons->Handle(), 0, 0);
  // Setting the folder, mask and selection must not load the bitmaps again.
  EXPECT_EQ(icons->bitmapsRead, 1);
  EXPECT_EQ(SendMessageA(icons->Handle(), LB_GETITEMHEIGHT, 0, 0), 24);
  bool sawSelected = false;
  for (const auto& [name, selected] : icons->drawn)
    if (name == "b.GIF" && selected) sawSelected = true;
  EXPECT_TRUE(sawSelected);
}
