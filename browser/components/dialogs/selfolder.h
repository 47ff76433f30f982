// The browser's modal "Select Folder" dialog: a directory tree with the
// chosen path above it, OK and Cancel. The folder chosen last is kept in
// the registry (LastCopyMoveFolder) and offered again.
#pragma once
#include <windows.h>

#include "dirtree.h"
#include "forms.h"
#include "iniout.h"
#include "stdctrls.h"

class TBrowseFolderDlg : public TForm {
  ORVO_CLASS(TBrowseFolderDlg, TForm)
  explicit TBrowseFolderDlg(TComponent* AOwner);
  // Saves the folder chosen last.
  ~TBrowseFolderDlg() override;

  TLabel* Label1;
  TDirTree* DirTree1;
  TButton* Button1;
  TButton* Button2;
  TIniOut* IniOut1;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormShow(TObject* Sender);
  void DirTree1Change(TObject* Sender, TTreeNode* Node);
  void Button1Click(TObject* Sender);
};
