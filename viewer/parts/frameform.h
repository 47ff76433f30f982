// TFrameForm: the viewer's MDI frame. It keeps one document window per open
// image, opens files from every source (command line, open dialog, recent
// list, shell drops, a second instance's hand-over, the clipboard), keeps
// the five most recent files and the toolbar in the registry, checks the
// file associations when first shown, and runs the capture, scanner and
// help commands.
#pragma once
#include <string>
#include <vector>

#include "comctrls.h"
#include "dialogs.h"
#include "enhtwain.h"
#include "formcomponent.h"
#include "forms.h"
#include "hotkey.h"
#include "inistore.h"
#include "jovabout.h"
#include "menus.h"
#include "singleinstance.h"
#include "timer.h"
#include "button97.h"
#include "dock97.h"
#include "toolbar97.h"
#include "viewerenv.h"

class TEditForm;

class TFrameForm : public TForm {
  ORVO_CLASS(TFrameForm, TForm)
  explicit TFrameForm(TComponent* AOwner);
  ~TFrameForm() override;

  // ---- Components ----------------------------------------------------------
  TStatusBar* StatusBar1 = nullptr;
  TDock97* Dock971 = nullptr;  // top
  TDock97* Dock972 = nullptr;  // left
  TDock97* Dock973 = nullptr;  // right
  TDock97* Dock974 = nullptr;  // bottom
  TToolbar97* Toolbar971 = nullptr;
  TToolbarButton97 *CMBtn1, *CMBtn2, *CMBtn3, *CMBtn4, *CMBtn5, *CMBtn6, *Cmbtn7, *CMBtn8, *CMBtn9;
  TMainMenu* MainMenu1 = nullptr;
  TOpenDialog* OpenFileDialog = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  TTimer* Timer1 = nullptr;
  TTimer* Timer2 = nullptr;
  TEnhTwain* Twain1 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey1 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey2 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey3 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey4 = nullptr;
  TJovIniCtrl* JovIniCtrl1 = nullptr;
  TJovForm* JovForm1 = nullptr;
  TLimitMe* LimitMe1 = nullptr;
  TJovAboutDlg* JovAboutDlg1 = nullptr;

  TMenuItem *File1, *Open1, *OrvoBrowser1, *AcquireImage1, *SelectSource1, *Preferences1, *N9, *N2, *N3, *N4, *N5,
      *N6, *Exit1;
  TMenuItem *Edit1, *Paste1, *Toolbar1;
  TMenuItem *Image1, *CaptureScreen1;
  TMenuItem *Window1, *Tile1, *Cascade1, *ArrangeIcons1;
  TMenuItem *Help1, *UsingVelmoraImageViewer1, *OrvoViewerHomePage1, *About1;

  // True when this is a second instance that handed its arguments over and
  // ends (no further form is made, nothing is shown).
  bool SecondInstance() const { return secondInstance_; }

  // ---- Handlers ------------------------------------------------------------
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void OpenChild(TObject* Sender);
  void RecentClick(TObject* Sender);  // N2Click to N6Click
  void Paste1Click(TObject* Sender);
  void Edit1Click(TObject* Sender);
  void Exit1Click(TObject* Sender);
  void Tile1Click(TObject* Sender);
  void Cascade1Click(TObject* Sender);
  void ArrangeIcons1Click(TObject* Sender);
  void Toolbar1Click(TObject* Sender);
  void Toolbar971Close(TObject* Sender);
  void Toolbar971DockChanging(TObject* Sender);
  void Toolbar971DockChanged(TObject* Sender);
  void DispHint(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  // Restores the frame when minimised and brings it to the front.
  void ComeForward();
  void JovOneInstance1Custom(TObject* Sender);

  // Part of the capture, scanner and help commands.
  void CaptureScreen1Click(TObject* Sender);
  void JovGlobalHotKey1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void AcquireImage1Click(TObject* Sender);
  void SelectSource1Click(TObject* Sender);
  void UsingVelmoraImageViewer1Click(TObject* Sender);
  void OrvoViewerHomePage1Click(TObject* Sender);
  void OrvoBrowser1Click(TObject* Sender);
  void About1Click(TObject* Sender);
  void Preferences1Click(TObject* Sender);
  void CMBtnClick(TObject* Sender);

  // Opens one dropped or handed-over name the way WM_DROPFILES does.
  void HandleDroppedFiles(HDROP Drop);
  // The open dialog's chosen files, each in its own document.
  void OpenFiles(const std::vector<std::string>& Files);
  // A new document (owned by Owner) with the file, shown; null when the
  // file did not open (the document said why and is gone).
  TEditForm* OpenDocument(TComponent* Owner, const std::string& FileName);
  // The print, delete, fit, copy, save and select buttons follow whether a
  // document is active; Closing, a document on its way out, counts as none.
  void UpdateDocumentButtons(TEditForm* Closing = nullptr);

  // The active document, or null.
  TEditForm* ActiveDocument();
  TMenuItem* RecentItem(int Index) const;  // N2 to N6
  // The toolbar's dock as stored in DockTo: 1 to 4 for Dock971 to Dock974,
  // 0 while it floats; DockToolbar docks it (1 to 4; anything else: nothing).
  int DockIndex() const;
  void DockToolbar(int Index);

  void Dispatch(TMessage& Message) override;

 private:
  bool secondInstance_ = false;
  bool shownOnce_ = false;
  // What the last opened document's load had to say (empty: nothing).
  std::string openStatus_;
};

// The screen captured into a new document (owner the application), the
// frame hidden meanwhile when the preference says so.
void CaptureScreenNow();
// Arms the hot key chosen in the preferences among Keys (F9 to F12).
void ArmCaptureHotKey(TJovGlobalHotKey* const Keys[4]);
// The capture preference asks for a hot key.
bool CaptureUsesHotKey();

// The first thing a start of the viewer does: when a viewer runs already,
// this start's files go to it (as the frame's own instance test would send
// them) and the result is true; the start then ends, having made no window,
// form or COM registration, so that the running viewer is told as soon as
// can be. False when none runs, and for COM's starts: the frame's instance
// test then decides, as for two viewers that start at the same moment.
bool HandedOverToRunningViewer();

// The number of times pending messages are processed while the frame hides
// before a capture; tests lower it.
extern int CaptureMessagePasses;

extern TFrameForm* FrameForm;
