// What the main window takes from components that are built elsewhere in
// the project: the real component when its header is part of the build,
// else a small stand-in with the same members the window uses.
#pragma once
#include <windows.h>

#include <functional>
#include <set>
#include <string>

#include "classes.h"
#include "comctrls.h"
#include "extctrls.h"
#include "filectrl.h"
#include "forms.h"
#include "loadimage.h"
#include "timer.h"

// Directory tree, file list, multimedia timer and one-instance guard.
#if __has_include("dirtree.h") && __has_include("kpfilsys.h") && __has_include("hitimer.h") && \
    __has_include("oneinstance.h")
#define ORVO_BROWSER_PARTS 1
#include "dirtree.h"
#include "hitimer.h"
#include "kpfilsys.h"
#include "oneinstance.h"
using TBrowserDirTree = TDirTree;
using TBrowserFileList = TKpFileListBox;
using TBrowserTimer = TJovHiTimer;
#else
#define ORVO_BROWSER_PARTS 0

// A tree of the drives and their directories, read as nodes open.
class TDirTreeSeam : public TCustomTreeView {
  ORVO_CLASS(TDirTreeSeam, TCustomTreeView)
  explicit TDirTreeSeam(TComponent* AOwner);

  // The selected directory with a trailing backslash, "?" with none.
  std::string Directory() const;
  // Selects the directory (the current drive's root when it does not
  // exist); "?" does nothing.
  void SetDirectory(const std::string& Value);
  void Reload();

 protected:
  bool CanExpand(TTreeNode* Node) override;

 private:
  void ReadDrives();
  void ReadChildren(TTreeNode* Node);
  static std::string PathOf(const TTreeNode* Node);
  std::set<const TTreeNode*> scanned_;
};

// The platform's timer in place of the multimedia timer.
class TTimerSeam : public TTimer {
  ORVO_CLASS(TTimerSeam, TTimer)
  explicit TTimerSeam(TComponent* AOwner) : TTimer(AOwner) {}
};

using TBrowserDirTree = TDirTreeSeam;
using TBrowserFileList = TFileListBox;
using TBrowserTimer = TTimerSeam;
#endif

// The folder dialog of copy and move.
#if __has_include("selfolder.h") && ORVO_BROWSER_PARTS
#define ORVO_BROWSER_FOLDER_DIALOG 1
#include "selfolder.h"
#else
#define ORVO_BROWSER_FOLDER_DIALOG 0
#endif

// The GIF graphic of previews.
#if __has_include("gifimage.h")
#define ORVO_BROWSER_GIF 1
#include "gifimage.h"
#else
#define ORVO_BROWSER_GIF 0
#endif

// The kit's about box.
#if __has_include("jovabout.h")
#define ORVO_BROWSER_ABOUT 1
#include "jovabout.h"
#else
#define ORVO_BROWSER_ABOUT 0
#endif

// The message box component of the drive message.
#if __has_include("msgboxdlg.h")
#define ORVO_BROWSER_MSGBOX 1
#include "msgboxdlg.h"
#else
#define ORVO_BROWSER_MSGBOX 0
#endif

// The full-screen form the viewer shares.
#if __has_include("allscrfrm.h")
#include "allscrfrm.h"
#else
class TAllScrFrm : public TForm {
  ORVO_CLASS(TAllScrFrm, TForm)
  explicit TAllScrFrm(TComponent* AOwner);

  TLoadImage* Image1 = nullptr;

  void ImageClick(TObject* Sender);
  void FormClick(TObject* Sender);
};
extern TAllScrFrm* AllScrFrm;
#endif

namespace browserseams {

// Chooses the destination folder of copy and move: true with OK, Folder
// then holds the folder chosen. Used while the folder dialog is not part
// of the build; tests put their own answer here.
using TFolderChooser = std::function<bool(std::string& Folder)>;
extern TFolderChooser ChooseFolder;

// Starts an OLE drag of the files (full paths); returns when the drag
// ends. Tests put a recorder here.
using TFileDragger = std::function<void(TStrings* Files)>;
extern TFileDragger DragFiles;

// Runs a command line (WinExec) and opens a document or address with the
// shell (ShellExecuteA): tests record them instead.
extern std::function<void(const std::string& CommandLine, UINT Show)> RunProgram;
extern std::function<void(HWND Owner, const std::string& Operation, const std::string& File,
                          const std::string& Parameters, const std::string& Directory, int Show)>
    ShellOpen;

}  // namespace browserseams
