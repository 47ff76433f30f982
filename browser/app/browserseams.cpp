#include "browserseams.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "sysutils.h"
#include "typinfo.h"

namespace browserseams {

namespace {

// The shell's own folder browser, while the browser's folder dialog is not
// part of the build.
bool ShellChooseFolder(std::string& Folder) {
  // Folder is written only on success, so after a cancel or a failed path lookup the caller keeps
  // its old value.
  char name[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = GetActiveWindow();
  info.pszDisplayName = name;
  info.lpszTitle = "Select Folder";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  if (!list) return false;
  char path[MAX_PATH] = {};
  bool ok = SHGetPathFromIDListA(list, path) != 0;
  // The shell allocates the item list and leaves it to the caller to free, whether or not a path
  // came out of it.
  CoTaskMemFree(list);
  if (ok) Folder = path;
  return ok;
}

}  // namespace

TFolderChooser ChooseFolder = ShellChooseFolder;

// Dragging out needs the drag-and-drop component; until then a drag does
// nothing.
TFileDragger DragFiles = [](TStrings*) {};

std::function<void(const std::string&, UINT)> RunProgram = [](const std::string& CommandLine, UINT Show) {
  WinExec(CommandLine.c_str(), Show);
};

std::function<void(HWND, const std::string&, const std::string&, const std::string&, const std::string&, int)>
    ShellOpen = [](HWND Owner, const std::string& Operation, const std::string& File, const std::string& Parameters,
                   const std::string& Directory, int Show) {
      // Empty parameters or directory go to the shell as null, meaning not given.
      ShellExecuteA(Owner, Operation.c_str(), File.c_str(), Parameters.empty() ? nullptr : Parameters.c_str(),
                    Directory.empty() ? nullptr : Directory.c_str(), Show);
    };

}  // namespace browserseams

#if !ORVO_BROWSER_PARTS

// ---------------------------------------------------------------------------
// TDirTreeSeam

ORVO_CLASS_INFO(TDirTreeSeam)
ORVO_CLASS_INFO(TTimerSeam)

TDirTreeSeam::TDirTreeSeam(TComponent* AOwner) : TCustomTreeView(AOwner) {}

// Walks from the node up to its drive, putting each name in front. A drive text such as "C:\"
// keeps its single backslash, so Temp under Windows gives "C:\Windows\Temp\".
std::string TDirTreeSeam::PathOf(const TTreeNode* Node) {
  std::string path;
  for (; Node; Node = Node->Parent()) path = IncludeTrailingBackslash(Node->Text()) + path;
  return path;
}

std::string TDirTreeSeam::Directory() const {
  const TTreeNode* node = Selected();
  return node ? PathOf(node) : "?";
}

void TDirTreeSeam::ReadDrives() {
  char drives[512] = {};
  DWORD n = GetLogicalDriveStringsA(sizeof drives - 1, drives);
  if (n == 0 || n >= sizeof drives) return;
  // The buffer holds strings such as "C:\" and "D:\" one after another, each with its own
  // terminator, and an empty string ends the list.
  for (const char* d = drives; *d; d += lstrlenA(d) + 1) {
    TTreeNode* node = Items()->Add(nullptr, d);
    // Shows the node as expandable before its folder has been read; ReadChildren withdraws this if
    // no subdirectory turns up.
    node->SetHasChildren(true);
  }
}

void TDirTreeSeam::ReadChildren(TTreeNode* Node) {
  if (scanned_.count(Node)) return;
  // Marked even when the folder turns out empty or unreadable, so directories created later appear
  // only after Reload.
  scanned_.insert(Node);
  std::string path = PathOf(Node);
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  for (const auto& name : names) {
    TTreeNode* child = Items()->AddChild(Node, name);
    child->SetHasChildren(true);
  }
  if (names.empty()) Node->SetHasChildren(false);
}

bool TDirTreeSeam::CanExpand(TTreeNode* Node) {
  // Must run before the inherited check, so that it sees the real children.
  ReadChildren(Node);
  return TCustomTreeView::CanExpand(Node);
}

void TDirTreeSeam::SetDirectory(const std::string& Value) {
  if (Value == "?") return;
  if (Items()->Count() == 0) ReadDrives();
  std::string path = Value;
  char full[MAX_PATH] = {};
  // An empty, missing or unresolvable path falls back to the root of the current drive: "D:\work"
  // becomes "D:\".
  if (path.empty() || !DirectoryExists(path) || !GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr)) {
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    path = std::string(current).substr(0, 3);
  } else {
    path = full;
  }
  path = IncludeTrailingBackslash(path);
  // Down from the drive's node, one directory at a time.
  TTreeNode* node = nullptr;
  for (TTreeNode* root = Items()->GetFirstNode(); root; root = root->GetNextSibling())
    if (lstrcmpiA(root->Text().c_str(), path.substr(0, 3).c_str()) == 0) node = root;
  if (!node) return;
  size_t pos = 3;
  // The trailing backslash added above ends the last part too, so find always succeeds. For
  // "C:\Windows\Temp\" the parts start at 3 and 11, and pos reaches the size, 16, after Temp.
  while (pos < path.size()) {
    size_t end = path.find('\\', pos);
    std::string part = path.substr(pos, end - pos);
    pos = end + 1;
    // The node may never have been expanded, in which case its children do not exist yet.
    ReadChildren(node);
    TTreeNode* next = nullptr;
    for (int i = 0; i < node->Count(); ++i)
      if (lstrcmpiA(node->Item(i)->Text().c_str(), part.c_str()) == 0) next = node->Item(i);
    // With no matching child the walk stops, and the deepest folder found is selected.
    if (!next) break;
    node = next;
  }
  SetSelected(node);
}

void TDirTreeSeam::Reload() {
  // Taken before the items go, since the path is built from the selected node.
  std::string dir = Directory();
  // The set holds node pointers; a stale one could match a new node at the same address and leave
  // it unread.
  scanned_.clear();
  Items()->Clear();
  ReadDrives();
  SetDirectory(dir == "?" ? "" : dir);
}

#endif

#if !__has_include("allscrfrm.h")

// ---------------------------------------------------------------------------
// TAllScrFrm

TAllScrFrm* AllScrFrm = nullptr;

ORVO_CLASS_INFO(TAllScrFrm)

TAllScrFrm::TAllScrFrm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetName("AllScrFrm");
  SetCaption("AllScrFrm");
  SetBorderStyle(bsNone);
  SetColor(clBlack);
  SetWindowState(wsMaximized);
  OnClick = TNotifyEvent(this, &TAllScrFrm::FormClick);
  Image1 = new TLoadImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 105, 105);
  // The image receives clicks on its own area, so it needs a handler besides the form's for a
  // click anywhere to close.
  Image1->OnClick = TNotifyEvent(this, &TAllScrFrm::ImageClick);
  Reader.Finish();
  DoCreate();
}

void TAllScrFrm::ImageClick(TObject*) { Close(); }

void TAllScrFrm::FormClick(TObject*) { Close(); }

#endif
