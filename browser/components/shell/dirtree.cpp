/*
 * Shows the drives as tree roots and reads each directory only when it is needed. ReloadDrives
 * makes the roots, ProbeNode gives a node a placeholder child so that it can be opened, and
 * ExpandNode replaces the placeholder with the real subdirectories. Both read through
 * ScanDirectory, which takes its entries from the Windows search functions or from an OnFindDir
 * handler and filters them. A real node carries a TDirEntry that this code allocates and frees; a
 * placeholder carries none. While drivesReady_ is false, Change ignores selection changes, so
 * rebuilding the roots does not disturb the directories remembered for the drives.
 */
#include "dirtree.h"

#include <shellapi.h>

#include <cctype>

#include "forms.h"

namespace {

// Drive and file access shows no critical-error box (an empty floppy or CD
// drive answers with an error instead).
class QuietErrors {
 public:
  // SetErrorMode reports the old mode only while setting a new one. The first call fetches it, the
  // second adds the flag to whatever flags were already set.
  QuietErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) { SetErrorMode(previous_ | SEM_FAILCRITICALERRORS); }
  ~QuietErrors() { SetErrorMode(previous_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  UINT previous_;
};

// The hourglass for the length of a slow operation.
class BusyCursor {
 public:
  BusyCursor() : saved_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~BusyCursor() { Screen->SetCursor(saved_); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  TCursor saved_;
};

// Pairs BeginUpdate with EndUpdate on every way out of a scope, such as the early return in
// SetDirectory or an exception.
class NodeUpdate {
 public:
  explicit NodeUpdate(TTreeNodes* Nodes) : nodes_(Nodes) { nodes_->BeginUpdate(); }
  ~NodeUpdate() { nodes_->EndUpdate(); }
  NodeUpdate(const NodeUpdate&) = delete;
  NodeUpdate& operator=(const NodeUpdate&) = delete;

 private:
  TTreeNodes* nodes_;
};

// Gives 0 to 25 for a letter of either case ('c' gives 2) and -1 for anything else, so callers
// test the sign before indexing remembered_. The cast is needed because toupper is undefined for
// negative char values.
int DriveIndex(char Letter) {
  const int c = std::toupper(static_cast<unsigned char>(Letter));
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

UINT DriveType(char Letter) {
  const char root[] = {Letter, ':', '\\', 0};
  QuietErrors quiet;
  return GetDriveTypeA(root);
}

}  // namespace

// The table is built at the first call and lives until the program ends, so the returned pointer
// stays valid.
TClass TDirTree::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TDirTree>(
      "TDirTree", {Published("Directory", &TDirTree::Directory, &TDirTree::SetDirectory),
                   Published("ReadOnStart", &TDirTree::ReadOnStart, &TDirTree::SetReadOnStart),
                   Published("DirType", &TDirTree::DirType, &TDirTree::SetDirType),
                   Published("AllowNetwork", &TDirTree::AllowNetwork, &TDirTree::SetAllowNetwork),
                   Published("GoBelowRecycleBin", &TDirTree::GoBelowRecycleBin, &TDirTree::SetGoBelowRecycleBin),
                   Published("FastLoad", &TDirTree::FastLoad, &TDirTree::SetFastLoad),
                   PublishedField("OnAddDir", &TDirTree::OnAddDir),
                   PublishedField("OnDeleteItem", &TDirTree::OnDeleteItem),
                   PublishedField("OnGetIcon", &TDirTree::OnGetIcon),
                   PublishedField("OnFindDir", &TDirTree::OnFindDir),
                   PublishedField("OnChange", &TDirTree::OnChange)});
  return &info;
}

TDirTree::TDirTree(TComponent* AOwner) : TCustomTreeView(AOwner) {
  images_ = new TCustomImageList(this);
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  windowsDir_ = IncludeTrailingBackslash(windows);
  {
    QuietErrors quiet;
    SHFILEINFOA info = {};
    // With SHGFI_SYSICONINDEX the return value is the handle of the system image list, and iIcon
    // is an index into it. Node icons are therefore plain indexes; no icon handles have to be
    // freed.
    auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA(windowsDir_.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    windowsIcon_ = info.iIcon;
    // The shell's list is shared by the whole program: never destroyed here.
    images_->SetShareImages(true);
    if (list) images_->SetHandle(list);
    info = {};
    SHGetFileInfoA(windowsDir_.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    windowsOpenIcon_ = info.iIcon;
  }
  SetImages(images_);
  // Each drive starts at its root; the drive of the current directory starts there instead. With
  // D:\Work current, remembered_[3] becomes "D:\Work\". A current directory that does not begin
  // with a letter changes nothing.
  for (int i = 0; i < 26; ++i) remembered_[i] = std::string(1, char('A' + i)) + ":\\";
  const std::string current = GetCurrentDir();
  if (!current.empty()) {
    const int drive = DriveIndex(current[0]);
    if (drive >= 0) remembered_[drive] = IncludeTrailingBackslash(current);
  }
  SetHideSelection(false);
}

TDirTree::~TDirTree() {
  // Both flags silence Change while the nodes go. The nodes are cleared here because calls from
  // the base destructor would no longer reach this class's Delete override. The tree lets go of
  // the image list before it is deleted.
  destroying_ = true;
  drivesReady_ = false;
  ClearNodes();
  SetImages(nullptr);
  delete images_;
}

TDirEntry* TDirTree::EntryOf(const TTreeNode* Node) {
  return Node ? static_cast<TDirEntry*>(Node->Data()) : nullptr;
}

std::string TDirTree::RememberedDirectory(char Drive) const {
  const int i = DriveIndex(Drive);
  return i >= 0 ? remembered_[i] : std::string();
}

void TDirTree::SetDirType(TDirType Value) {
  if (dirType_ == Value) return;
  dirType_ = Value;
  // The filter is applied only while a directory is scanned, so nodes already made have to be
  // built again.
  Reload();
}

void TDirTree::SetAllowNetwork(bool Value) {
  if (allowNetwork_ == Value) return;
  allowNetwork_ = Value;
  Reload();
}

void TDirTree::SetGoBelowRecycleBin(bool Value) {
  if (goBelowRecycleBin_ == Value) return;
  goBelowRecycleBin_ = Value;
  Reload();
}

// ---------------------------------------------------------------------------
// Nodes

void TDirTree::ReloadDrives() {
  // Without a window, or while loading, nothing is read; CreateWnd and Loaded call again later.
  if (!HandleAllocated() || Loading()) return;
  drivesReady_ = false;
  {
    BusyCursor busy;
    NodeUpdate update(Items());
    ClearNodes();
    Application->ProcessMessages();
    DWORD drives;
    {
      QuietErrors quiet;
      drives = GetLogicalDrives();
    }
    for (int i = 0; i < 26; ++i) {
      // Bit 0 of the mask stands for A:, bit 2 for C:, and so on.
      if (!(drives & (DWORD(1) << i))) continue;
      const char letter = char('A' + i);
      const UINT type = DriveType(letter);
      if (!allowNetwork_ && type == DRIVE_REMOTE) continue;
      const std::string root = std::string(1, letter) + ":\\";
      if (!AddDirAllowed(root)) continue;
      TTreeNode* node = nullptr;
      // The new node comes back through the first argument. It then gets either an empty
      // placeholder, without access to the drive, or a probe that adds one only if a listed
      // subdirectory exists.
      AddRootNode(node, root);
      // Drives that may hold no medium are not looked at now.
      if (fastLoad_ || type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR || type == DRIVE_REMOVABLE ||
          type == DRIVE_CDROM)
        Items()->AddChild(node, "");
      else
        ProbeNode(node);
    }
    // Set only when all roots are in place. If an exception leaves the block earlier, Change stays
    // silent and the next CreateWnd may read the drives again.
    drivesReady_ = true;
  }
  if (Selected()) SetTopItem(Selected());
}

TTreeNode* TDirTree::AddNode(TTreeNode* Parent, bool Root, const std::string& Path) {
  const std::string path = IncludeTrailingBackslash(Path);
  SHFILEINFOA info = {};
  {
    QuietErrors quiet;
    SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON);
  }
  std::string text = info.szDisplayName;
  // Without a display name the node would look like a placeholder.
  if (text.empty()) text = Root ? path : ExtractFileName(ExcludeTrailingBackslash(path));
  // The entry belongs to this method until the node carries it, hence the delete in the catch
  // block. From then on Delete or ClearNodes frees it.
  auto* entry = new TDirEntry{path, false};
  TTreeNode* node;
  try {
    node = Root ? Items()->AddObject(nullptr, text, entry) : Items()->AddChildObject(Parent, text, entry);
  } catch (...) {
    delete entry;
    throw;
  }
  SetNodeIcon(node, info.iIcon);
  return node;
}

TTreeNode* TDirTree::AddRootNode(TTreeNode*& Node, const std::string& Path) {
  Node = AddNode(nullptr, true, Path);
  return Node;
}

TTreeNode* TDirTree::AddChildNode(TTreeNode* Parent, const std::string& Path) {
  if (!Parent) return nullptr;
  return AddNode(Parent, false, Path);
}

void TDirTree::SetNodeIcon(TTreeNode* Node, int Index) {
  Node->SetImageIndex(Index);
  // The Windows directory's icon serves as a sample: a node with the same index takes the open
  // icon fetched in the constructor, which saves a shell call per node. Other icons need a second
  // query for their open form.
  if (Index == windowsIcon_) {
    Node->SetSelectedIndex(windowsOpenIcon_);
  } else {
    SHFILEINFOA info = {};
    if (TDirEntry* entry = EntryOf(Node)) {
      QuietErrors quiet;
      SHGetFileInfoA(entry->Path.c_str(), 0, &info, sizeof info,
                     SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    }
    Node->SetSelectedIndex(info.iIcon);
  }
  if (OnGetIcon) OnGetIcon(this, Node);
}

// Path must end with a backslash, since the mask and the names are appended directly: "C:\Images\"
// is searched as "C:\Images\*.*". The loop runs while result is 0 and treats both sources alike,
// through rec.Attr and rec.Name.
template <class F>
void TDirTree::ScanDirectory(const std::string& Path, F Found) {
  TDirRec rec;
  int result = 0;
  // Closes the search on every exit, including the early return when Found has seen enough. A
  // handle that an OnFindDir handler leaves in rec is closed here too.
  struct Closer {
    TDirRec& rec;
    ~Closer() {
      if (rec.FindHandle && rec.FindHandle != INVALID_HANDLE_VALUE) FindClose(rec.FindHandle);
    }
  } closer{rec};
  QuietErrors quiet;
  auto fromFindData = [&rec] {
    rec.Attr = int(rec.FindData.dwFileAttributes);
    rec.Name = rec.FindData.cFileName;
  };
  // Never returns 0, which the loop would take for another entry and so go over the old record
  // again.
  auto failure = [] {
    const DWORD error = GetLastError();
    return error ? int(error) : int(ERROR_NO_MORE_FILES);
  };
  if (OnFindDir) {
    OnFindDir(this, Path, rec, result, true);
  } else {
    rec.FindHandle = FindFirstFileA((Path + "*.*").c_str(), &rec.FindData);
    if (rec.FindHandle == INVALID_HANDLE_VALUE) result = failure();
    else fromFindData();
  }
  while (result == 0) {
    // The tests run from left to right, so OnAddDir is also asked about directories that
    // DirTypeMatch then rejects.
    if ((rec.Attr & FILE_ATTRIBUTE_DIRECTORY) && rec.Name != "." && rec.Name != ".." &&
        AddDirAllowed(Path + rec.Name + "\\") && DirTypeMatch(rec.Attr)) {
      if (!Found(rec.Name)) return;
    }
    if (OnFindDir) {
      // Result is still 0 on entry, so the handler has to set another value to end the scan.
      OnFindDir(this, Path, rec, result, false);
    } else if (FindNextFileA(rec.FindHandle, &rec.FindData)) {
      fromFindData();
    } else {
      result = failure();
    }
  }
}

void TDirTree::ExpandNode(TTreeNode*& Node) {
  if (Designing() || !Node) return;
  TDirEntry* entry = EntryOf(Node);
  // A directory is read once; later changes on disk show only after the nodes are built again.
  if (!entry || entry->Scanned) return;
  Node->DeleteChildren();
  // Set before the scan, so a directory that is empty or cannot be read also counts as read.
  entry->Scanned = true;
  // The names are collected first, so the search handle is closed before the nodes are made with
  // their shell calls, and the nodes come out sorted.
  TStringList names;
  ScanDirectory(entry->Path, [&names](const std::string& Name) {
    names.Add(Name);
    return true;
  });
  names.Sort();
  for (int i = 0; i < names.Count(); ++i) AddChildNode(Node, entry->Path + names[i]);
}

void TDirTree::ProbeNode(TTreeNode*& Node) {
  if (Designing() || !Node) return;
  TDirEntry* entry = EntryOf(Node);
  // A node that shows its button already needs no second look.
  if (!entry || entry->Scanned || Node->Count() > 0) return;
  TTreeNode* node = Node;
  ScanDirectory(entry->Path, [this, node](const std::string&) {
    // One match is enough for the button, so the scan stops here. The "**" node has no entry, and
    // ExpandNode deletes it before adding real children.
    Items()->AddChild(node, "**");
    return false;
  });
}

// Looks one level ahead: once a node is opened, each child needs to know whether it can be opened
// itself.
void TDirTree::ProbeChildren(TTreeNode* Node) {
  if (Designing() || !Node) return;
  for (TTreeNode* child = Node->GetFirstChild(); child; child = child->GetNextSibling()) {
    TTreeNode* probed = child;
    ProbeNode(probed);
  }
}

bool TDirTree::AddDirAllowed(const std::string& Path) {
  bool allowed = true;
  if (!goBelowRecycleBin_) {
    // The recycle bin itself is listed, nothing below it.
    const size_t at = LowerCase(Path).find("\\recycled\\");
    // The search text is 10 characters long. "C:\RECYCLED\" matches at 2 and has length 12, so it
    // is allowed; "C:\RECYCLED\DC1\" has length 16 and is refused.
    if (at != std::string::npos && at + 10 < Path.size()) allowed = false;
  }
  if (allowed && OnAddDir) OnAddDir(this, Path, allowed);
  return allowed;
}

// Without dtAll, each of the hidden, system and archive attributes needs its own member, and a
// directory with none of them needs dtNormal. With {dtHidden}, a hidden directory passes, a hidden
// system directory fails at the second test, and a plain one fails at the last.
bool TDirTree::DirTypeMatch(int Attr) const {
  if (dirType_.Contains(dtAll)) return true;
  if ((Attr & FILE_ATTRIBUTE_HIDDEN) && !dirType_.Contains(dtHidden)) return false;
  if ((Attr & FILE_ATTRIBUTE_SYSTEM) && !dirType_.Contains(dtSystem)) return false;
  if ((Attr & FILE_ATTRIBUTE_ARCHIVE) && !dirType_.Contains(dtArchive)) return false;
  return dirType_.Contains(dtNormal) ||
         (Attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE)) != 0;
}

void TDirTree::ClearNodes() {
  for (TTreeNode* node = Items()->GetFirstNode(); node; node = node->GetNext()) {
    TDirEntry* entry = EntryOf(node);
    // Cleared before the delete, so a Delete call for this node during Clear finds null and cannot
    // free the entry twice.
    node->SetData(nullptr);
    delete entry;
  }
  Items()->Clear();
}

// ---------------------------------------------------------------------------
// Directory

std::string TDirTree::Directory() const {
  TDirEntry* entry = EntryOf(Selected());
  return entry ? entry->Path : "?";
}

void TDirTree::SetDirectory(const std::string& Value) {
  if (Value == "?") return;
  if (Loading()) {
    // Applied once the roots exist (Loaded).
    pendingDirectory_ = Value;
    return;
  }
  std::string value = Value.empty() ? Value : IncludeTrailingBackslash(Value);
  {
    QuietErrors quiet;
    // An empty value fails this test as well and becomes a drive root, so value[0] below has a
    // character to read.
    if (GetFileAttributesA(ExcludeTrailingBackslash(value).c_str()) == INVALID_FILE_ATTRIBUTES) {
      const std::string current = GetCurrentDir();
      value = std::string(1, current.empty() ? 'C' : current[0]) + ":\\";
    }
  }
  if (!allowNetwork_ && !Designing() && DriveType(value[0]) == DRIVE_REMOTE) value = windowsDir_;

  std::vector<size_t> slashes;
  for (size_t i = 0; i < value.size(); ++i)
    if (value[i] == '\\') slashes.push_back(i);
  if (slashes.empty()) return;

  // The roots come with the window: a tree that stands on a form gets it now.
  if (!HandleAllocated() && !drivesReady_ && !Items()->GetFirstNode() && (Parent() || ParentWindow()))
    HandleNeeded();

  BusyCursor busy;
  NodeUpdate update(Items());
  TTreeNode* found = nullptr;
  // Walks down one prefix per backslash: "C:\Images\Old\" has them at 2, 9 and 13, which gives
  // "C:\", "C:\Images\" and the whole path. The first is sought among the roots, each later one
  // among the children of the node just found. The comparison ignores case, and placeholders are
  // passed over.
  for (size_t i = 0; i < slashes.size(); ++i) {
    const std::string prefix = value.substr(0, slashes[i] + 1);
    TTreeNode* node = i == 0 ? Items()->GetFirstNode() : found->GetFirstChild();
    for (; node; node = node->GetNextSibling()) {
      TDirEntry* entry = EntryOf(node);
      if (entry && lstrcmpiA(entry->Path.c_str(), prefix.c_str()) == 0) break;
    }
    // A part that is not listed, such as a filtered directory, ends the walk with the selection
    // unchanged; nodes read on the way stay read.
    if (!node) return;
    found = node;
    if (!EntryOf(found)->Scanned) ExpandNode(found);
  }
  SetSelected(found);
  SetTopItem(found);
}

void TDirTree::Reload() {
  const std::string previous = Directory();
  ReloadDrives();
  SetDirectory(previous);
  // Falls back to the drive's root: "C:\Images\" is cut to "C:\". A previous "?" stays "?" and
  // selects nothing.
  if (Items()->GetFirstNode() && !Selected()) SetDirectory(previous.substr(0, 3));
  if (Selected()) return;
  try {
    TTreeNode* root = Items()->GetFirstNode();
    if (!root) return;
    // Past the roots that were never read, to one that was (or the last).
    auto unread = [](TTreeNode* Child) {
      TDirEntry* entry = EntryOf(Child);
      return !entry || !entry->Scanned;
    };
    // A root without children also ends the search, not only one whose first child was read.
    while (root->GetFirstChild() && unread(root->GetFirstChild()) && root->GetNextSibling())
      root = root->GetNextSibling();
    const std::string remembered = RememberedDirectory(EntryOf(root)->Path[0]);
    SetDirectory(remembered);
    if (Directory() != remembered) {
      // If the root is selected already, Change is called directly, so it is still remembered and
      // announced.
      if (Selected() != root) SetSelected(root);
      else Change(root);
    }
  } catch (const std::exception&) {
    // A remembered directory that cannot be restored is not worth a message.
  }
}

// ---------------------------------------------------------------------------
// Overrides

void TDirTree::Loaded() {
  // The base call comes first: while Loading() holds, ReloadDrives returns at once and
  // SetDirectory only stores its value again.
  TCustomTreeView::Loaded();
  ReloadDrives();
  std::string pending;
  pending.swap(pendingDirectory_);
  SetDirectory(pending.empty() ? Directory() : pending);
}

void TDirTree::CreateWnd() {
  TCustomTreeView::CreateWnd();
  // A window made again keeps the nodes it had.
  if (readOnStart_ && !drivesReady_) ReloadDrives();
}

// The children must exist before ProbeChildren can give them their buttons, and both steps come
// before the base class decides. The inner block puts the cursor back before that.
bool TDirTree::CanExpand(TTreeNode* Node) {
  {
    BusyCursor busy;
    TTreeNode* node = Node;
    ExpandNode(node);
    ProbeChildren(Node);
  }
  return TCustomTreeView::CanExpand(Node);
}

void TDirTree::Change(TTreeNode* Node) {
  if (destroying_ || !drivesReady_) return;
  if (TDirEntry* entry = EntryOf(Node)) {
    // An empty path is passed as character 0, which gives -1, so nothing is stored. Storing comes
    // before the base call, so code run from there already sees the new directory.
    const int drive = DriveIndex(entry->Path.empty() ? 0 : entry->Path[0]);
    if (drive >= 0) remembered_[drive] = entry->Path;
  }
  TCustomTreeView::Change(Node);
}

void TDirTree::Delete(TTreeNode* Node) {
  TDirEntry* entry = EntryOf(Node);
  // The handler below therefore gets null from EntryOf for this node.
  Node->SetData(nullptr);
  delete entry;
  if (OnDeleteItem) OnDeleteItem(this, Node);
}
