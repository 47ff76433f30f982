// The directory tree: drives, lazy reading, selection by path, the listing
// rules, reloading after changes, and its node data.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "dirtree.h"
#include "forms.h"
#include "scratch.h"

using orvo::test::ScratchDir;

namespace {

using Strings = std::vector<std::string>;

// Handles what is waiting in the thread's message queue before a test looks at the window. The
// inner loop stops at an empty queue; the further rounds pick up messages that arrive just after
// that.
void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round)
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
}

// ASSERT_TRUE returns from this helper only: a failure marks the test as failed, but the caller
// goes on.
void MakeDir(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }

Strings ChildTexts(TTreeNode* node) {
  Strings texts;
  for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) texts.push_back(c->Text());
  return texts;
}

Strings ChildPaths(TTreeNode* node) {
  Strings paths;
  for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
    TDirEntry* e = TDirTree::EntryOf(c);
    // A node without an entry is a placeholder. Its text goes into the result, so an unread folder
    // shows up in a comparison as "<placeholder **>" instead of crashing the test.
    paths.push_back(e ? e->Path : "<placeholder " + c->Text() + ">");
  }
  return paths;
}

// Looks at direct children only and ignores case; null when there is none, which tests also use to
// prove that a folder is not listed.
TTreeNode* ChildNamed(TTreeNode* node, const std::string& text) {
  for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (SameText(c->Text(), text)) return c;
  return nullptr;
}

// What the tree view's window shows for a node.
struct WindowItem {
  std::string text;
  // The -1 values remain when the window does not answer, so a failed query cannot pass for "no
  // children", which is 0.
  int children = -1;
  int image = -1;
  int selectedImage = -1;
};
// Asks the native control by message instead of reading the node object, so a node whose state
// never reached the window is noticed.
WindowItem ItemOf(TCustomTreeView* tree, TTreeNode* node) {
  WindowItem result;
  char text[MAX_PATH] = {};
  TVITEMA item = {};
  item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.hItem = node->ItemId();
  item.pszText = text;
  item.cchTextMax = sizeof text;
  if (!SendMessageA(tree->Handle(), TVM_GETITEMA, 0, LPARAM(&item))) return result;
  result.text = text;
  result.children = item.cChildren;
  result.image = item.iImage;
  result.selectedImage = item.iSelectedImage;
  return result;
}

// The shell's view of a path, to compare the nodes with.
SHFILEINFOA ShellInfo(const std::string& path, UINT flags) {
  SHFILEINFOA info = {};
  SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, flags);
  return info;
}

// A shown form with a tree on it, and a folder structure:
//   alpha\  Beta\  Images\Deep\  Empty\  RECYCLED\X\  file.txt
struct DirTreeTest : ::testing::Test {
  // One form serves the whole suite, since it is made before the first test and freed after the
  // last. Each test hangs its own tree on it and TearDown takes that tree away again.
  static inline TForm* form = nullptr;
  ScratchDir dir;
  std::string root;  // the scratch folder with a trailing backslash
  // TearDown deletes this. A test whose own form owns the tree must set it to null before deleting
  // that form, or the tree would be freed twice.
  TDirTree* tree = nullptr;

  static void SetUpTestSuite() {
    form = new TForm(nullptr);
    form->SetBounds(60, 60, 360, 480);
    form->Show();
    Pump();
  }
  static void TearDownTestSuite() {
    delete form;
    form = nullptr;
  }
  void SetUp() override {
    root = dir.Path() + "\\";
    // CreateDirectoryA makes one level at a time, so "Images" has to come before "Images\\Deep"
    // and "RECYCLED" before "RECYCLED\\X".
    for (const char* sub : {"alpha", "Beta", "Images", "Images\\Deep", "Empty", "RECYCLED", "RECYCLED\\X"})
      MakeDir(dir.File(sub));
    std::ofstream(dir.File("file.txt")) << "x";
  }
  void TearDown() override {
    delete tree;
    Pump();
  }
  // With onForm false the tree gets no parent and so no window. The drives are read only when the
  // window is made, which leaves a test time to set handlers and properties that must act on that
  // first reading.
  TDirTree* MakeTree(bool onForm = true) {
    tree = new TDirTree(nullptr);
    tree->SetBounds(0, 0, 340, 440);
    if (onForm) tree->SetParent(form);
    return tree;
  }
  // The node of the scratch folder, reached by selecting it.
  TTreeNode* SelectScratch() {
    tree->SetDirectory(dir.Path());
    return tree->Selected();
  }
};

// ---------------------------------------------------------------------------
// Drives

TEST_F(DirTreeTest, MakesOneRootPerDriveWithTheShellsNamesAndIconsWhenTheWindowIsMade) {
  // Before there is a window there are no nodes either, and "?" is what Directory gives when
  // nothing is selected.
  MakeTree(false);
  EXPECT_EQ(tree->Items()->GetFirstNode(), nullptr);
  EXPECT_EQ(tree->Directory(), "?");
  tree->SetParent(form);
  tree->HandleNeeded();

  Strings expected;
  // Bit 0 stands for A:, bit 1 for B: and so on: a mask of 0x0C gives "C:\\" and "D:\\". The loop
  // goes up in letter order, so the comparison below checks the order of the roots as well.
  const DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (drives & (1u << i)) expected.push_back(std::string(1, char('A' + i)) + ":\\");
  Strings paths;
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNextSibling()) {
    TDirEntry* entry = TDirTree::EntryOf(n);
    ASSERT_NE(entry, nullptr);
    paths.push_back(entry->Path);
    // The roots are there, but their folders have not been read; a probe for the button does not
    // count as reading.
    EXPECT_FALSE(entry->Scanned) << entry->Path;
    const SHFILEINFOA shell = ShellInfo(entry->Path, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON);
    EXPECT_EQ(n->Text(), shell.szDisplayName);
    EXPECT_EQ(n->ImageIndex(), shell.iIcon);
    EXPECT_EQ(ItemOf(tree, n).text, n->Text());
  }
  EXPECT_EQ(paths, expected);
  // The system drive has folders: its root shows a button through one
  // placeholder, which carries no data.
  TTreeNode* c = tree->Items()->GetFirstNode();
  while (c && TDirTree::EntryOf(c)->Path != "C:\\") c = c->GetNextSibling();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Text(), " (C:)");
  EXPECT_EQ(ChildTexts(c), Strings{"**"});
  EXPECT_EQ(c->GetFirstChild()->Data(), nullptr);
  EXPECT_EQ(ItemOf(tree, c).children, 1);
  // The images are the shell's small icons, shared with the whole program.
  ASSERT_NE(tree->Images(), nullptr);
  EXPECT_EQ(tree->Images()->Handle(), SystemImageList(true));
  EXPECT_TRUE(tree->Images()->ShareImages());
}

TEST_F(DirTreeTest, FastLoadGivesEveryRootAButtonThatGoesWhenTheDriveHasNoFolders) {
  MakeTree(false);
  tree->SetFastLoad(true);
  // A listing in which the drives hold nothing.
  int scans = 0;
  tree->OnFindDir = [&](TObject*, const std::string&, TDirRec&, int& Result, bool) {
    ++scans;
    // Ending the scan at its first call means one call per folder, so scans equals the number of
    // folders looked at.
    Result = ERROR_NO_MORE_FILES;
  };
  tree->SetParent(form);
  tree->HandleNeeded();
  EXPECT_EQ(scans, 0);  // no drive was looked at
  TTreeNode* first = tree->Items()->GetFirstNode();
  for (TTreeNode* n = first; n; n = n->GetNextSibling()) {
    // Fast load hangs a placeholder with empty text under the root without looking at the drive,
    // unlike the "**" that a probe leaves. The button is therefore a guess until the node is
    // opened.
    EXPECT_EQ(ChildTexts(n), Strings{""});
    EXPECT_EQ(ItemOf(tree, n).children, 1);
  }
  // The user opens it: the window asks the tree, which reads the drive.
  SendMessageA(tree->Handle(), TVM_EXPAND, TVE_EXPAND, LPARAM(first->ItemId()));
  Pump();
  EXPECT_EQ(scans, 1);
  // The reading removed the placeholder and found nothing to put in its place, and with no child
  // left the button goes too.
  EXPECT_EQ(first->Count(), 0);
  EXPECT_TRUE(TDirTree::EntryOf(first)->Scanned);
  EXPECT_EQ(ItemOf(tree, first).children, 0);
}

TEST_F(DirTreeTest, AFixedDriveWithoutFoldersShowsNoButton) {
  MakeTree(false);
  // A Result of 0 delivers one entry and the tree asks again with First false; any other value
  // ends the scan. Here one file is delivered, which must not count as a folder.
  tree->OnFindDir = [](TObject*, const std::string&, TDirRec& Rec, int& Result, bool First) {
    // Files only.
    if (First) {
      Rec.Name = "file.txt";
      Rec.Attr = FILE_ATTRIBUTE_ARCHIVE;
      Result = 0;
    } else {
      Result = ERROR_NO_MORE_FILES;
    }
  };
  tree->SetParent(form);
  tree->HandleNeeded();
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNextSibling()) {
    // Only fixed drives are judged here; what other drive types show is left open.
    if (GetDriveTypeA(TDirTree::EntryOf(n)->Path.c_str()) != DRIVE_FIXED) continue;
    EXPECT_EQ(n->Count(), 0) << n->Text();
    EXPECT_EQ(ItemOf(tree, n).children, 0) << n->Text();
  }
}

// ---------------------------------------------------------------------------
// Selecting by path

TEST_F(DirTreeTest, WritingAPathReadsTheFoldersOnTheWayAndSelectsItsNode) {
  MakeTree();
  int changes = 0;
  std::string changedTo;
  tree->OnChange = [&](TObject*, TTreeNode* Node) {
    ++changes;
    changedTo = TDirTree::EntryOf(Node)->Path;
  };
  // Another case, no trailing backslash: the node's own path comes back.
  tree->SetDirectory(LowerCase(dir.File("images")));
  ASSERT_NE(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Directory(), root + "Images\\");
  // Several folders are read on the way down, but only the last node is selected, so the event
  // comes once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changedTo, root + "Images\\");
  // The tree remembers the last selected folder per drive and looks it up by drive letter.
  EXPECT_EQ(tree->RememberedDirectory(root[0]), root + "Images\\");
  // Scrolled to the top, as far as the tree can scroll.
  const TRect shown = tree->Selected()->DisplayRect(false);
  EXPECT_GE(shown.top, 0);
  EXPECT_LE(shown.bottom, tree->ClientHeight());
  EXPECT_LT(shown.top, shown.bottom);

  // Every folder on the way was read, its children sorted ignoring case;
  // the children were probed only on the way down (not the node's own
  // siblings, which are not read yet).
  TTreeNode* scratch = tree->Selected()->Parent();
  EXPECT_TRUE(TDirTree::EntryOf(scratch)->Scanned);
  // The order shows that case is ignored: comparing bytes would put "alpha" last, because 'a'
  // (0x61) comes after 'R' (0x52). The file file.txt is not among them.
  EXPECT_EQ(ChildPaths(scratch),
            (Strings{root + "alpha\\", root + "Beta\\", root + "Empty\\", root + "Images\\", root + "RECYCLED\\"}));
  // Climbs from the scratch folder to the drive's root; each node on that path must have been
  // read, or the next one down could not have been found.
  for (TTreeNode* n = scratch; n; n = n->Parent()) EXPECT_TRUE(TDirTree::EntryOf(n)->Scanned) << n->Text();
  // The selected node has been read (its subfolder is there), the folders
  // beside it not.
  TTreeNode* images = tree->Selected();
  EXPECT_TRUE(TDirTree::EntryOf(images)->Scanned);
  EXPECT_EQ(ChildPaths(images), Strings{root + "Images\\Deep\\"});
  EXPECT_FALSE(TDirTree::EntryOf(ChildNamed(scratch, "alpha"))->Scanned);

  // The shell's names and icons, the open-folder icon when selected.
  const SHFILEINFOA shell =
      ShellInfo(root + "Images\\", SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON);
  EXPECT_EQ(images->Text(), shell.szDisplayName);
  EXPECT_EQ(images->ImageIndex(), shell.iIcon);
  EXPECT_EQ(images->SelectedIndex(),
            ShellInfo(root + "Images\\", SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON).iIcon);
  EXPECT_EQ(ItemOf(tree, images).selectedImage, images->SelectedIndex());
}

TEST_F(DirTreeTest, QuestionMarkChangesNothingAndAMissingPathSelectsTheCurrentDrivesRoot) {
  MakeTree();
  EXPECT_EQ(tree->Directory(), "?");
  tree->SetDirectory(dir.File("Beta"));
  tree->SetDirectory("?");
  EXPECT_EQ(tree->Directory(), root + "Beta\\");

  const std::string current = GetCurrentDir();
  // Three kinds of path without a folder: a missing name on an existing drive, a path on another
  // drive letter, and an empty string. They all end at the root of the process's current drive, so
  // a current folder "C:\\work" gives "C:\\".
  for (const std::string& missing : {dir.File("NoSuchFolder"), std::string("Q:\\Nowhere"), std::string()}) {
    // Going back to Beta each time keeps the root selected by the previous pass from satisfying
    // the check.
    tree->SetDirectory(dir.File("Beta"));
    tree->SetDirectory(missing);
    EXPECT_EQ(tree->Directory(), std::string(1, current[0]) + ":\\") << "'" << missing << "'";
  }
}

TEST_F(DirTreeTest, APathWhoseFoldersAreNotListedLeavesTheSelection) {
  MakeTree();
  tree->SetGoBelowRecycleBin(false);
  tree->SetDirectory(dir.File("Beta"));
  // It exists, but the tree lists nothing below RECYCLED.
  tree->SetDirectory(dir.File("RECYCLED\\X"));
  // Unlike a missing path, this folder exists on disk, so there is no fall back to the drive's
  // root: the walk finds no node for it and the old selection stays.
  EXPECT_EQ(tree->Directory(), root + "Beta\\");
}

TEST_F(DirTreeTest, ATreeOnAFormWithoutWindowGetsItWhenAPathIsWritten) {
  auto* hidden = new TForm(nullptr);
  tree = new TDirTree(hidden);
  tree->SetParent(hidden);
  EXPECT_FALSE(tree->HandleAllocated());
  // Nodes exist only together with the window, so writing a path has to make the window first,
  // even though the form was never shown.
  tree->SetDirectory(dir.File("alpha"));
  EXPECT_TRUE(tree->HandleAllocated());
  EXPECT_EQ(tree->Directory(), root + "alpha\\");
  // The form owns this tree and frees it, so TearDown must not find it.
  tree = nullptr;
  delete hidden;
}

TEST_F(DirTreeTest, APathWrittenWhileLoadingIsSelectedWhenLoaded) {
  auto* owner = new TForm(nullptr);
  {
    // From here until Finish the components made on owner count as loading. A path written in that
    // time is only kept, which is why Directory still gives "?", and it is selected once loading
    // ends.
    TReader reader(owner);
    tree = new TDirTree(owner);
    tree->SetParent(owner);
    tree->SetDirectory(dir.File("Images\\Deep"));
    EXPECT_EQ(tree->Directory(), "?");
    reader.Finish();
  }
  EXPECT_EQ(tree->Directory(), root + "Images\\Deep\\");
  tree = nullptr;
  delete owner;
}

// ---------------------------------------------------------------------------
// Reading lazily

TEST_F(DirTreeTest, OpeningANodeReadsItOnceAndProbesItsChildren) {
  MakeTree();
  std::map<std::string, int> scans;
  // Does a real listing and counts each folder once, at the First call; the later calls step on
  // with the handle kept in Rec. Path ends in a backslash, so the pattern can be added to it
  // directly.
  tree->OnFindDir = [&](TObject*, const std::string& Path, TDirRec& Rec, int& Result, bool First) {
    if (First) {
      ++scans[Path];
      Rec.FindHandle = FindFirstFileA((Path + "*.*").c_str(), &Rec.FindData);
      Result = Rec.FindHandle == INVALID_HANDLE_VALUE ? int(GetLastError()) : 0;
    } else {
      Result = FindNextFileA(Rec.FindHandle, &Rec.FindData) ? 0 : int(GetLastError());
    }
    Rec.Attr = int(Rec.FindData.dwFileAttributes);
    Rec.Name = Rec.FindData.cFileName;
  };
  TTreeNode* scratch = SelectScratch();
  ASSERT_NE(scratch, nullptr);
  // Selecting it read it; its children are not probed yet.
  EXPECT_EQ(scans[root], 1);
  // A folder that was never scanned reads as 0, because the map's operator[] adds the missing
  // entry with that value.
  EXPECT_EQ(scans[root + "Images\\"], 0);
  for (TTreeNode* c = scratch->GetFirstChild(); c; c = c->GetNextSibling()) EXPECT_EQ(c->Count(), 0);

  // The user opens it: the children with folders get their buttons.
  SendMessageA(tree->Handle(), TVM_EXPAND, TVE_EXPAND, LPARAM(scratch->ItemId()));
  Pump();
  EXPECT_TRUE(scratch->Expanded());
  // Opening the node does not read it again. It scans each child once instead, only to learn
  // whether that child needs a button.
  EXPECT_EQ(scans[root], 1);
  EXPECT_EQ(scans[root + "Images\\"], 1);
  EXPECT_EQ(scans[root + "Empty\\"], 1);
  EXPECT_EQ(ChildTexts(ChildNamed(scratch, "Images")), Strings{"**"});
  EXPECT_EQ(ChildNamed(scratch, "Empty")->Count(), 0);
  EXPECT_EQ(ItemOf(tree, ChildNamed(scratch, "Images")).children, 1);
  EXPECT_EQ(ItemOf(tree, ChildNamed(scratch, "Empty")).children, 0);

  // Opening a child replaces its placeholder by what it holds.
  TTreeNode* images = ChildNamed(scratch, "Images");
  images->Expand(false);
  EXPECT_EQ(ChildPaths(images), Strings{root + "Images\\Deep\\"});
  // One scan was the probe when the parent opened, the second is the real reading now: 1 + 1 = 2.
  EXPECT_EQ(scans[root + "Images\\"], 2);

  // Closed and opened again: nothing is read twice, no second placeholder.
  scratch->Collapse(false);
  scratch->Expand(false);
  // The first round went through the node's methods; this one goes through the window's messages,
  // as a click would, and both must leave the counts alone.
  SendMessageA(tree->Handle(), TVM_EXPAND, TVE_COLLAPSE, LPARAM(scratch->ItemId()));
  SendMessageA(tree->Handle(), TVM_EXPAND, TVE_EXPAND, LPARAM(scratch->ItemId()));
  Pump();
  EXPECT_EQ(scans[root], 1);
  EXPECT_EQ(scans[root + "Images\\"], 2);
  EXPECT_EQ(ChildTexts(ChildNamed(scratch, "alpha")), Strings{});
  EXPECT_EQ(ChildPaths(images), Strings{root + "Images\\Deep\\"});
}

// ---------------------------------------------------------------------------
// What is listed

TEST_F(DirTreeTest, BelowTheRecycleBinNothingIsListedWhenAsked) {
  MakeTree();
  TTreeNode* scratch = SelectScratch();
  scratch->Expand(false);
  TTreeNode* recycled = ChildNamed(scratch, "RECYCLED");
  ASSERT_NE(recycled, nullptr);
  // Opening the parent probed RECYCLED and found X in it, so it has one child for its button.
  EXPECT_EQ(recycled->Count(), 1);

  tree->SetGoBelowRecycleBin(false);  // reloads, keeping the selection
  EXPECT_EQ(tree->Directory(), root);
  // The reload builds the nodes anew, so pointers from before it must not be used; both nodes are
  // looked up again.
  scratch = tree->Selected();
  scratch->Expand(false);
  recycled = ChildNamed(scratch, "RECYCLED");
  ASSERT_NE(recycled, nullptr);  // the bin itself stays
  EXPECT_EQ(recycled->Count(), 0);
  recycled->Expand(false);
  EXPECT_EQ(recycled->Count(), 0);

  struct Case {
    std::string path;
    bool allowed;
  };
  // The bin's own path passes with or without the trailing backslash, while anything deeper is
  // refused at any depth and in any case. The whole folder name has to match: "NotRecycled" ends
  // in the same letters and is still allowed.
  for (const Case& c : {Case{"C:\\RECYCLED\\", true}, Case{"C:\\RECYCLED\\X\\", false},
                        Case{"D:\\Recycled\\a\\b\\", false}, Case{"C:\\recycled", true},
                        Case{"C:\\NotRecycled\\X\\", true}, Case{"C:\\Images\\", true}})
    EXPECT_EQ(tree->AddDirAllowed(c.path), c.allowed) << c.path;
  tree->SetGoBelowRecycleBin(true);
  EXPECT_TRUE(tree->AddDirAllowed("C:\\RECYCLED\\X\\"));
}

TEST_F(DirTreeTest, OnAddDirMayVetoAFolder) {
  MakeTree();
  std::vector<std::string> asked;
  tree->OnAddDir = [&](TObject*, const std::string& Path, bool& DoAdd) {
    // The folders above the scratch folder are asked about as well; the prefix test keeps only
    // those inside it.
    if (Path.rfind(root, 0) == 0) asked.push_back(Path);
    // The trailing backslash has to go first, or ExtractFileName would return an empty string.
    // DoAdd is left untouched for the other folders, so the tree's own default lets them in.
    if (SameText(ExtractFileName(ExcludeTrailingBackslash(Path)), "Beta")) DoAdd = false;
  };
  TTreeNode* scratch = SelectScratch();
  // Five folders were made directly in the scratch folder; without Beta four remain.
  EXPECT_EQ(ChildTexts(scratch).size(), 4u);
  EXPECT_EQ(ChildNamed(scratch, "Beta"), nullptr);
  EXPECT_NE(std::find(asked.begin(), asked.end(), root + "Beta\\"), asked.end());
}

TEST_F(DirTreeTest, DirTypeDecidesByAttributes) {
  MakeTree(false);
  const int H = FILE_ATTRIBUTE_HIDDEN, S = FILE_ATTRIBUTE_SYSTEM, A = FILE_ATTRIBUTE_ARCHIVE,
            R = FILE_ATTRIBUTE_READONLY, D = FILE_ATTRIBUTE_DIRECTORY;
  struct Case {
    TDirType type;
    int attr;
    bool match;
  };
  // Each of the hidden, system and archive bits an entry has needs its own member in the set, and
  // an entry with none of them needs dtNormal. For example {dtHidden} with D | H | S fails because
  // nothing covers S. dtAll accepts everything whatever stands beside it, and an empty set accepts
  // nothing.
  const Case cases[] = {
      {{dtAll}, H | S, true},
      {{dtNormal, dtAll}, H, true},
      {{dtNormal}, D, true},
      {{dtNormal}, D | R, true},  // read-only takes part in no test
      {{dtNormal}, D | H, false},
      {{dtNormal, dtHidden}, D | H, true},
      {{dtNormal}, D | S, false},
      {{dtNormal, dtSystem}, D | S, true},
      {{dtNormal}, D | A, false},
      {{dtArchive}, D | A, true},
      {{dtArchive}, D, false},
      {{dtHidden}, D | H, true},
      {{dtHidden}, D | H | S, false},
      {{dtHidden, dtSystem}, D | H | S, true},
      {{dtReadOnly}, D | R, false},
      {{}, D, false},
  };
  for (const Case& c : cases) {
    tree->SetDirType(c.type);
    EXPECT_EQ(tree->DirTypeMatch(c.attr), c.match) << "type " << c.type.Mask() << " attr " << c.attr;
  }
}

TEST_F(DirTreeTest, TheListingFollowsDirTypeAndTheScanRecord) {
  MakeTree();
  // A made-up folder: a hidden, a system and a plain folder, a file, "."
  // and "..".
  const std::string fake = root + "Images\\";
  struct Entry {
    const char* name;
    int attr;
  };
  const std::vector<Entry> entries = {{".", FILE_ATTRIBUTE_DIRECTORY},
                                      {"..", FILE_ATTRIBUTE_DIRECTORY},
                                      {"Shown", FILE_ATTRIBUTE_DIRECTORY},
                                      {"Hidden", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
                                      {"Sys", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM},
                                      {"plain.txt", FILE_ATTRIBUTE_ARCHIVE}};
  size_t next = 0;
  bool clearedRecord = true;
  tree->OnFindDir = [&](TObject*, const std::string& Path, TDirRec& Rec, int& Result, bool First) {
    if (First) {
      // Falls to false for good as soon as one scan starts with leftovers of an earlier one, so
      // every folder scanned in this test is covered by the single check at the end.
      clearedRecord = clearedRecord && Rec.Name.empty() && Rec.Attr == 0 && Rec.FindHandle == nullptr;
      // Set back at the start of any scan, so each listing of the made-up folder begins with "."
      // again.
      next = 0;
    }
    if (!SameText(Path, fake)) {
      // Everywhere else the real listing.
      if (First) Rec.FindHandle = FindFirstFileA((Path + "*.*").c_str(), &Rec.FindData);
      const bool found = First ? Rec.FindHandle != INVALID_HANDLE_VALUE : FindNextFileA(Rec.FindHandle, &Rec.FindData);
      Result = found ? 0 : ERROR_NO_MORE_FILES;
      Rec.Name = Rec.FindData.cFileName;
      Rec.Attr = int(Rec.FindData.dwFileAttributes);
      return;
    }
    if (next == entries.size()) {
      Result = ERROR_NO_MORE_FILES;
      return;
    }
    Rec.Name = entries[next].name;
    Rec.Attr = entries[next].attr;
    ++next;
    Result = 0;
  };
  tree->SetDirType({dtNormal});
  // Images really exists, so the path can be selected, but its listing comes from entries: Deep
  // does not appear.
  tree->SetDirectory(fake);
  ASSERT_EQ(tree->Directory(), fake);
  // "." and ".." are dropped although they are plain folders, plain.txt because it is no folder,
  // and Hidden and Sys because the set has no member for them.
  EXPECT_EQ(ChildPaths(tree->Selected()), Strings{fake + "Shown\\"});
  EXPECT_TRUE(clearedRecord);

  tree->SetDirType({dtNormal, dtHidden, dtSystem});
  ASSERT_EQ(tree->Directory(), fake);  // reloaded and selected again
  // The scan delivered Shown, Hidden, Sys; the children are sorted by name all the same.
  EXPECT_EQ(ChildPaths(tree->Selected()), (Strings{fake + "Hidden\\", fake + "Shown\\", fake + "Sys\\"}));
}

// ---------------------------------------------------------------------------
// Reloading

TEST_F(DirTreeTest, ReloadShowsNewFoldersAndKeepsTheSelection) {
  MakeTree();
  tree->SetDirectory(dir.File("Beta"));
  TTreeNode* scratch = tree->Selected()->Parent();
  EXPECT_EQ(ChildNamed(scratch, "Gamma"), nullptr);
  MakeDir(dir.File("Gamma"));
  MakeDir(dir.File("Beta\\Inner"));
  // RemoveDirectoryA takes empty folders only, and alpha has nothing in it.
  RemoveDirectoryA(dir.File("alpha").c_str());

  int changes = 0;
  // Set just before the reload, so the earlier selection of Beta is not counted.
  tree->OnChange = [&](TObject*, TTreeNode*) { ++changes; };
  tree->Reload();
  EXPECT_EQ(tree->Directory(), root + "Beta\\");
  EXPECT_EQ(changes, 1);
  scratch = tree->Selected()->Parent();
  // Five folders less alpha plus Gamma is five again, so the count alone would not show a reload;
  // the two checks by name do.
  EXPECT_EQ(ChildTexts(scratch).size(), 5u);
  EXPECT_NE(ChildNamed(scratch, "Gamma"), nullptr);
  EXPECT_EQ(ChildNamed(scratch, "alpha"), nullptr);
  EXPECT_EQ(ChildPaths(tree->Selected()), Strings{root + "Beta\\Inner\\"});
}

TEST_F(DirTreeTest, ReloadAfterTheSelectedFolderWentSelectsTheCurrentDrivesRoot) {
  MakeTree();
  tree->SetDirectory(dir.File("Empty"));
  RemoveDirectoryA(dir.File("Empty").c_str());
  tree->Reload();
  // The remembered path no longer exists, so the reload ends where writing a missing path does.
  EXPECT_EQ(tree->Directory(), GetCurrentDir().substr(0, 1) + ":\\");
}

TEST_F(DirTreeTest, ReloadWithoutSelectionGoesToARememberedFolder) {
  MakeTree();
  tree->SetDirectory(dir.File("Beta"));
  tree->SetSelected(nullptr);
  ASSERT_EQ(tree->Directory(), "?");
  tree->Reload();
  // Some root's remembered folder (or the root itself) is selected.
  ASSERT_NE(tree->Selected(), nullptr);
  const std::string selected = tree->Directory();
  TTreeNode* top = tree->Selected();
  while (top->Parent()) top = top->Parent();
  // Another drive's root may be chosen as well, so two outcomes pass: the folder remembered for
  // the selected drive, or a root itself, which the climb above shows by not moving from the
  // selected node.
  EXPECT_TRUE(selected == tree->RememberedDirectory(selected[0]) || top == tree->Selected()) << selected;
}

// ---------------------------------------------------------------------------
// Node data

TEST_F(DirTreeTest, DeletedNodesLoseTheirDataBeforeOnDeleteItem) {
  MakeTree();
  TTreeNode* scratch = SelectScratch();
  std::vector<void*> dataSeen;
  tree->OnDeleteItem = [&](TObject* Sender, TTreeNode* Node) {
    EXPECT_EQ(Sender, tree);
    // Read inside the event, because the node itself is gone afterwards. A handler therefore
    // cannot get at the entry of a node being deleted.
    dataSeen.push_back(Node->Data());
  };
  const int children = scratch->Count();
  scratch->DeleteChildren();
  // The scratch folder was selected but not opened, so its children have no placeholders that
  // would add to the number of events.
  EXPECT_EQ(int(dataSeen.size()), children);
  for (void* data : dataSeen) EXPECT_EQ(data, nullptr);

  dataSeen.clear();
  // Counts the nodes of every level, placeholders included, and each of them must raise the event
  // once.
  const int all = tree->Items()->Count();
  tree->ClearNodes();
  EXPECT_EQ(int(dataSeen.size()), all);
  EXPECT_EQ(tree->Items()->GetFirstNode(), nullptr);
}

TEST_F(DirTreeTest, OnGetIconMayChangeTheIcons) {
  MakeTree(false);
  // Set before the window is made, since the roots get their icons at that moment.
  tree->OnGetIcon = [](TObject*, TTreeNode* Node) {
    Node->SetImageIndex(3);
    Node->SetSelectedIndex(4);
  };
  tree->SetParent(form);
  tree->HandleNeeded();
  TTreeNode* first = tree->Items()->GetFirstNode();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ImageIndex(), 3);
  EXPECT_EQ(ItemOf(tree, first).selectedImage, 4);
}

TEST_F(DirTreeTest, ANewWindowKeepsTheNodesAndTheSelection) {
  MakeTree();
  tree->SetDirectory(dir.File("Images"));
  tree->SetShowLines(false);  // makes the window again
  EXPECT_EQ(tree->Directory(), root + "Images\\");
  // The entries outlive the old window: a folder already read still counts as read.
  EXPECT_TRUE(TDirTree::EntryOf(tree->Selected()->Parent())->Scanned);
  // Asks the new window for its own selection. Handle and ItemId are both fetched after the
  // change, as those of the old window are no longer valid.
  EXPECT_EQ(SendMessageA(tree->Handle(), TVM_GETNEXTITEM, TVGN_CARET, 0), LPARAM(tree->Selected()->ItemId()));
}

TEST_F(DirTreeTest, PublishesItsProperties) {
  MakeTree();
  EXPECT_TRUE(GetOrdProp(tree, "ReadOnStart"));
  // A set is published as a number with one bit per member, so it is compared through Mask.
  EXPECT_EQ(GetOrdProp(tree, "DirType"), int(TDirType{dtNormal, dtAll}.Mask()));
  EXPECT_TRUE(GetOrdProp(tree, "AllowNetwork"));
  EXPECT_TRUE(GetOrdProp(tree, "GoBelowRecycleBin"));
  EXPECT_FALSE(GetOrdProp(tree, "FastLoad"));
  EXPECT_FALSE(tree->HideSelection());
  // Writing by name takes the same way as SetDirectory: the folder is selected and read back with
  // its trailing backslash.
  SetStrProp(tree, "Directory", dir.File("alpha"));
  EXPECT_EQ(GetStrProp(tree, "Directory"), root + "alpha\\");
}

}  // namespace
