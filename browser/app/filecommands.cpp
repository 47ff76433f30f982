// The main window's commands on the selected file: copy and move into a
// chosen folder, delete, open with its program, copy the preview, drag out,
// and the enabling of the File and View menus.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "clipbrd.h"
#include "mainform.h"
#include "sysutils.h"

TBrowseFolderDlg* BrowseFolderDlg = nullptr;

namespace {

// Both names lead to one file (whatever the spelling of the paths).
bool SameFile(const std::string& A, const std::string& B) {
  auto open = [](const std::string& Name) {
    return CreateFileA(Name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  };
  HANDLE a = open(A);
  if (a == INVALID_HANDLE_VALUE) return false;
  HANDLE b = open(B);
  bool same = false;
  if (b != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    same = GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
    CloseHandle(b);
  }
  CloseHandle(a);
  if (same) return true;
  // Where the system gives no file index, the full names decide.
  char fa[MAX_PATH] = {}, fb[MAX_PATH] = {};
  if (GetFullPathNameA(A.c_str(), MAX_PATH, fa, nullptr) && GetFullPathNameA(B.c_str(), MAX_PATH, fb, nullptr))
    return lstrcmpiA(fa, fb) == 0;
  return false;
}

// Both files hold the same bytes.
bool SameContents(const std::string& A, const std::string& B) {
  auto open = [](const std::string& Name) {
    return CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  };
  HANDLE a = open(A);
  if (a == INVALID_HANDLE_VALUE) return false;
  HANDLE b = open(B);
  bool same = b != INVALID_HANDLE_VALUE;
  if (same) {
    std::vector<char> bufA(1 << 16), bufB(1 << 16);
    for (;;) {
      DWORD gotA = 0, gotB = 0;
      if (!ReadFile(a, bufA.data(), DWORD(bufA.size()), &gotA, nullptr) ||
          !ReadFile(b, bufB.data(), DWORD(bufB.size()), &gotB, nullptr) || gotA != gotB ||
          std::memcmp(bufA.data(), bufB.data(), gotA) != 0) {
        same = false;
        break;
      }
      if (gotA == 0) break;
    }
    CloseHandle(b);
  }
  CloseHandle(a);
  return same;
}

// Copies Source to Target through a new file beside Target, which takes
// Target's place only once it holds the same bytes as Source: a copy that
// fails half-way leaves an existing Target as it was, and an unverified
// copy never counts as done. Replace says whether the user agreed to
// replace an existing Target; without it a file that appeared meanwhile
// stays. 0, or the system's error code.
DWORD CopyVerified(const std::string& Source, const std::string& Target, bool Replace) {
  char temp[MAX_PATH] = {};
  if (!GetTempFileNameA(ExtractFilePath(Target).c_str(), "obr", 0, temp)) return GetLastError();
  DWORD error = 0;
  if (!CopyFileA(Source.c_str(), temp, FALSE))
    error = GetLastError();
  else if (!SameContents(Source, temp))
    error = ERROR_WRITE_FAULT;
  else if (!MoveFileExA(temp, Target.c_str(), MOVEFILE_WRITE_THROUGH | (Replace ? MOVEFILE_REPLACE_EXISTING : 0)))
    error = GetLastError();
  if (error) DeleteFileA(temp);
  return error;
}

}  // namespace

bool TOrvoBrowser::ChooseDestination(std::string& Folder) {
  if (!BrowseFolderDlg) return false;
  if (BrowseFolderDlg->ShowModal() != mrOk) return false;
  Folder = BrowseFolderDlg->DirTree1->Directory();
  return true;
}

void TOrvoBrowser::Reselect(int Index, bool ReadNames) {
  std::string dir = DirTree1->Directory();
  if (dir != "?") KpFileListBox1->ApplyFilePath(dir);
  if (ReadNames) KpFileListBox1->Update();
  KpFileListBox1->SetItemIndex(Index);
  KpFileListBox1Change(this);
}

void TOrvoBrowser::CopyOrMove(bool Move) {
  int index = KpFileListBox1->ItemIndex();
  std::string source = KpFileListBox1->FileName();
  std::string folder;
  if (ChooseDestination(folder) && !source.empty()) {
    const std::string caption = Move ? "Move Image File" : "Copy Image File";
    std::string target = IncludeTrailingBackslash(folder) + ExtractFileName(source);
    // A file onto itself is left alone: it would be emptied, and then moved
    // away.
    if (!SameFile(source, target)) {
      const bool exists = GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (!exists || ShowMessageBox(Handle(), "The file '" + target + "' already exists.\nDo you want to replace it?",
                                    caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
        if (DWORD error = CopyVerified(source, target, exists)) {
          ShowMessageBox(Handle(), "Cannot copy '" + source + "' to '" + target + "'.\n" + SysErrorMessage(error),
                         caption, MB_OK | MB_ICONERROR);
        } else if (Move && !DeleteFileA(source.c_str())) {
          // Both copies stay: nothing is lost.
          ShowMessageBox(Handle(), "'" + source + "' was copied but cannot be removed.\n" +
                                       SysErrorMessage(GetLastError()),
                         caption, MB_OK | MB_ICONERROR);
        }
      }
    }
  }
  Reselect(index, Move);
}

void TOrvoBrowser::Copy1Click(TObject*) { CopyOrMove(false); }

void TOrvoBrowser::Move1Click(TObject*) { CopyOrMove(true); }

void TOrvoBrowser::Delete1Click(TObject*) {
  int index = KpFileListBox1->ItemIndex();
  std::string path = KpFileListBox1->FileName();
  if (!path.empty()) {
    int answer = ShowMessageBox(Handle(), "Delete file '" + path + "' from disk?", "Delete File",
                                MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) {
      DeleteFileA(path.c_str());
      KpFileListBox1->Update();
    }
  }
  Reselect(index, true);
}

void TOrvoBrowser::KpFileListBox1KeyDown(TObject* Sender, WORD& Key, TShiftState) {
  if (Key == VK_DELETE) Delete1Click(Sender);
}

void TOrvoBrowser::KpFileListBox1DblClick(TObject*) {
  std::string path = KpFileListBox1->FileName();
  if (path.empty()) return;
  ShellOpen(Handle(), "OPEN", path, "", ExtractFilePath(path), SW_SHOWNORMAL);
}

void TOrvoBrowser::Copy3Click(TObject*) {
  // The picture at its size, not the reduced one a fitted preview shows.
  if (Image1->LoadedReduction() > 1) {
    PreviewInFull();
    if (FittoWindow1->Checked()) ApplyFitSize();
  }
  try {
    Clipboard()->Assign(Image1->Picture());
  } catch (const std::exception&) {
    // An empty preview or a busy clipboard: nothing is copied.
  }
}

void TOrvoBrowser::FileListBoxMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  dragArmed_ = Button == mbLeft;
  dragFrom_ = POINT{X, Y};
  // As in the shell, the list's menu acts on the file right-clicked: it is
  // selected (and previewed) before the menu shows on the release. Empty
  // space keeps the selection.
  if (Button == mbRight) {
    const int index = KpFileListBox1->ItemAtPos(TPoint{X, Y}, true);
    if (index >= 0 && index != KpFileListBox1->ItemIndex()) {
      KpFileListBox1->SetItemIndex(index);
      KpFileListBox1Change(KpFileListBox1);
    }
  }
}

void TOrvoBrowser::FileListBoxMouseMove(TObject*, TShiftState Shift, int X, int Y) {
  // A click (whose press may come with a move on the spot) selects; only a
  // press carried beyond the drag rectangle drags.
  if (!Shift.Contains(ssLeft) || !dragArmed_) return;
  if (std::abs(X - dragFrom_.x) < GetSystemMetrics(SM_CXDRAG) &&
      std::abs(Y - dragFrom_.y) < GetSystemMetrics(SM_CYDRAG))
    return;
  dragArmed_ = false;
  auto files = std::make_unique<TStringList>();
  std::string dir = IncludeTrailingBackslash(KpFileListBox1->Directory());
  TStrings* items = KpFileListBox1->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (KpFileListBox1->Selected(i)) files->Add(dir + items->Strings(i));
  // Returns when the drag ends; the drop target moves or copies.
  if (files->Count() > 0) tqDragnDrop1->DragFiles(files.get());
}

void TOrvoBrowser::File1Click(TObject*) {
  bool any = !KpFileListBox1->FileName().empty();
  Copy1->SetEnabled(any);
  Move1->SetEnabled(any);
  Delete1->SetEnabled(any);
}

void TOrvoBrowser::View1Click(TObject*) {
  bool any = !KpFileListBox1->FileName().empty();
  ZoomIn1->SetEnabled(any);
  ZoomOut1->SetEnabled(any);
  ActualView111->SetEnabled(any);
}
