// TOrvoBrowser: the browser's one main window. A directory tree above the
// file-mask box and the list of the image files of the selected directory
// on the left, the zoomable preview of the selected file on the right; the
// animated menu bar on one of the four docks, animated context menus and
// the animated window menu.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "allscrfrm.h"
#include "animatedmenus98.h"
#include "browsefolder.h"
#include "dialogs.h"
#include "dirtree.h"
#include "dock97.h"
#include "extctrls.h"
#include "formcomponent.h"
#include "forms.h"
#include "gifimage.h"
#include "hitimer.h"
#include "iniout.h"
#include "inistore.h"
#include "jovabout.h"
#include "jovsplit.h"
#include "kpfilsys.h"
#include "loadimage.h"
#include "menus.h"
#include "msgboxdlg.h"
#include "oneinstance.h"
#include "qdragdrop.h"
#include "selfolder.h"
#include "stdctrls.h"

// The registry key of the browser's own values (LastDir, SplitterMain,
// Splitter2 under HKEY_LOCAL_MACHINE; BrowseExtension and DockedTo under
// HKEY_CURRENT_USER).
inline constexpr const char* kBrowserRegKey = "SOFTWARE\\OrvoViewer\\OrvoBrowser";
// The list of every extension the browser shows, the mask box's first entry.
inline constexpr const char* kAllImageMasks = "*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.dcx;*.tif";

class TOrvoBrowser : public AnimatedMenus98::TForm {
  ORVO_CLASS(TOrvoBrowser, AnimatedMenus98::TForm)
  explicit TOrvoBrowser(TComponent* AOwner);
  ~TOrvoBrowser() override;

  // Where the browser keeps its values; tests point these at scratch keys.
  static inline HKEY RegRoot = HKEY_LOCAL_MACHINE;
  static inline std::string RegKey = kBrowserRegKey;
  static inline TRegRoots IniOutRoot = CURRENT_USER;
  // Starts a program (WinExec) and opens a document or address with the
  // shell (ShellExecuteA); tests record them instead, since a help file or
  // an address would start host programs.
  static std::function<void(const std::string& CommandLine, UINT Show)> RunProgram;
  // ShellOpen gives false when the shell could not open it.
  static std::function<bool(HWND Owner, const std::string& Operation, const std::string& File,
                            const std::string& Parameters, const std::string& Directory, int Show)>
      ShellOpen;

  TJov3PaneSplitCtrl* Jov3PaneSplitCtrl1;
  TDirTree* DirTree1;
  TScrollBox* ScrollBox1;
  TLoadImage* Image1;
  TPanel* Panel1;
  TComboBox* Edit2;
  TPanel* Panel2;
  TKpFileListBox* KpFileListBox1;
  TDock97* Dock971;
  TDock97* Dock972;
  TDock97* Dock973;
  TDock97* Dock974;
  // The items of the menu bar, which MainMenu981 shows in place of a
  // native bar.
  TMainMenu* MainMenu1;
  AnimatedMenus98::TMainMenu98* MainMenu981;
  AnimatedMenus98::TPopupMenu98* PopupMenu981;
  AnimatedMenus98::TPopupMenu98* PopupMenu982;
  AnimatedMenus98::TSystemMenu98* SystemMenu981;
  TJovAboutDlg* JovAboutDlg1;
  TIniOut* IniOut1;
  TJovHiTimer* JovHiTimer1;
  // Drags files out of the list; it has no drop window.
  tqDragnDrop* tqDragnDrop1;
  TJovForm* JovForm1;
  TJovIniCtrl* JovIniCtrl1;
  TJovOneInstance* JovOneInstance1;
  // Only its Buttons are read: those of the drive message.
  TJovMessageBoxDlg* MessageDialog1;
  // Placed; nothing uses it.
  TBrowseFolder* BrowseFolder1;

  // Menu items the handlers change.
  TMenuItem* File1;
  TMenuItem* Copy1;
  TMenuItem* Move1;
  TMenuItem* Delete1;
  TMenuItem* OrvoViewer1;
  TMenuItem* Exit1;
  TMenuItem* Edit1;
  TMenuItem* Copy3;
  TMenuItem* View1;
  TMenuItem* FullScreenPreview1;
  TMenuItem* ZoomIn1;
  TMenuItem* ZoomOut1;
  TMenuItem* ActualView111;
  TMenuItem* FittoWindow1;
  TMenuItem* Help1;
  TMenuItem* Update1;
  TPanel* PreviewNote;

  std::string LastPreviewedPath;
  int PreviewZoom = 100;

  // Stretches the preview to Percent of the picture's size: from the View
  // menu (which ends the fit, and loads a reduced preview in full first),
  // and alone.
  void ZoomPercent(int Percent);
  void SizeToPercent(int Percent);

  // Start, resize and end.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  // The preview of the selected file.
  void KpFileListBox1Change(TObject* Sender);
  void FittoWindow1Click(TObject* Sender);
  void FullScreenPreview1Click(TObject* Sender);
  void OrvoViewer1Click(TObject* Sender);
  void UsingOrvoBrowser1Click(TObject* Sender);
  void OrvoBrowserHomePage1Click(TObject* Sender);
  void About1Click(TObject* Sender);
  void Exit1Click(TObject* Sender);
  // The mask box.
  void Edit2KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void Edit2Click(TObject* Sender);
  void Jov3PaneSplitCtrl1SplitChange(TObject* Sender, TJovCustomSplitter* Splitter);
  // Directories.
  void TreeViewChange(TObject* Sender, TTreeNode* Node);
  bool CheckDrive();
  void JovHiTimer1Timer(TObject* Sender);
  void Update1Click(TObject* Sender);
  // The zoom commands of the View menu and the preview's popup ("2:1" ..
  // "10:1", "1:2" .. "1:10", "1:1").
  void N211Click(TObject*) { ZoomPercent(200); }
  void N311Click(TObject*) { ZoomPercent(300); }
  void N411Click(TObject*) { ZoomPercent(400); }
  void N511Click(TObject*) { ZoomPercent(500); }
  void N611Click(TObject*) { ZoomPercent(600); }
  void N711Click(TObject*) { ZoomPercent(700); }
  void N811Click(TObject*) { ZoomPercent(800); }
  void N911Click(TObject*) { ZoomPercent(900); }
  void N1011Click(TObject*) { ZoomPercent(1000); }
  void N121Click(TObject*) { ZoomPercent(50); }
  void N131Click(TObject*) { ZoomPercent(33); }
  void N141Click(TObject*) { ZoomPercent(25); }
  void N151Click(TObject*) { ZoomPercent(20); }
  void N161Click(TObject*) { ZoomPercent(16); }
  void N171Click(TObject*) { ZoomPercent(14); }
  void N181Click(TObject*) { ZoomPercent(12); }
  void N191Click(TObject*) { ZoomPercent(11); }
  void N1101Click(TObject*) { ZoomPercent(10); }
  void ActualView111Click(TObject* Sender);

  // File commands.
  void Copy1Click(TObject* Sender);
  void Move1Click(TObject* Sender);
  void Delete1Click(TObject* Sender);
  void KpFileListBox1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void KpFileListBox1DblClick(TObject* Sender);
  void Copy3Click(TObject* Sender);
  void FileListBoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void FileListBoxMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void File1Click(TObject* Sender);
  void View1Click(TObject* Sender);

 private:
  // Where the left button went down on the file list; a drag starts only
  // once the mouse has left the system's drag rectangle around it.
  POINT dragFrom_{};
  bool dragArmed_ = false;
  void BuildMenus();
  // A popup menu of the window with the browser's title font.
  template <class Menu>
  Menu* NewPopupMenu(const std::string& Name);
  TMenuItem* AddItem(TMenuItem* Parent, const std::string& Name, const std::string& Caption, TNotifyEvent OnClick = {},
                     TShortCut ShortCut = 0);
  void AddZoomItems(TMenuItem* In, TMenuItem* Out);
  void ApplyFitSize();
  void ApplyPictureSize();
  // Keeps the splitter bars where every pane stays in sight.
  void KeepSplittersInside();
  // The mask box and a fitted preview follow the panes' sizes.
  void PanesResized();
  // Loads a file into an image as the preview does: GIF through the GIF
  // graphic, everything else through the image component. A picture only
  // to be shown within CoverWidth x CoverHeight may come reduced (a JPEG,
  // through libjpeg's scaled decoding); 0 x 0: at its size.
  static void LoadPreview(TLoadImage* Image, const std::string& Path, int CoverWidth = 0, int CoverHeight = 0);
  // A fitted preview is a reduced picture where that still covers the
  // pane. The commands that need the picture at its size (1:1, zoom, copy)
  // load it in full first; a pane grown past the reduced picture loads it
  // again for the new size.
  void PreviewInFull();
  void ReloadPreview(int CoverWidth, int CoverHeight);
  // Copy and move: the folder the user chose, or false.
  bool ChooseDestination(std::string& Folder);
  void CopyOrMove(bool Move);
  void Reselect(int Index, bool ReadNames);
  void ReadRegistry();
  void WriteRegistry();
};

extern TOrvoBrowser* OrvoBrowser;
// The folder dialog of copy and move, made by the program block.
extern TBrowseFolderDlg* BrowseFolderDlg;

