/*
 * Builds the folder dialog in code and ties its tree to one registry value through a TIniOut. The
 * constructor makes the controls, hooks up the events and runs DoCreate, where FormCreate loads
 * the stored folder. Each change in the tree updates the label above it. The destructor runs
 * DoDestroy, where FormDestroy writes back the folder the tree then holds; the save is tied to the
 * end of the object, not to the OK button.
 */
#include "selfolder.h"

TClass TBrowseFolderDlg::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TBrowseFolderDlg>("TBrowseFolderDlg", {});
  return &info;
}

TBrowseFolderDlg::TBrowseFolderDlg(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetName("BrowseFolderDlg");
  SetCaption("Select Folder");
  SetBorderStyle(bsDialog);
  SetClientWidth(329);
  SetClientHeight(303);
  SetPosition(poScreenCenter);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  // Keeps the label at its 325 x 17 box whatever the length of the path.
  Label1->SetAutoSize(false);
  Label1->SetBounds(2, 8, 325, 17);
  Label1->SetCaption("");

  DirTree1 = new TDirTree(this);
  DirTree1->SetName("DirTree1");
  DirTree1->SetParent(this);
  DirTree1->SetBounds(0, 30, 329, 229);
  // The placeholder for "no folder yet"; FormShow tests for the same text, so change both
  // together.
  DirTree1->SetDirectory("?");
  DirTree1->SetReadOnStart(true);
  DirTree1->SetDirType(TDirType{dtReadOnly, dtHidden, dtSystem, dtArchive, dtNormal, dtAll});
  DirTree1->SetAllowNetwork(true);
  DirTree1->SetGoBelowRecycleBin(true);
  DirTree1->SetFastLoad(true);
  DirTree1->SetHideSelection(false);
  DirTree1->OnChange = TTVChangedEvent(this, &TBrowseFolderDlg::DirTree1Change);

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(173, 269, 75, 25);
  Button1->SetCaption("&OK");
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button1->OnClick = TNotifyEvent(this, &TBrowseFolderDlg::Button1Click);

  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(this);
  Button2->SetBounds(251, 269, 75, 25);
  Button2->SetCaption("&Cancel");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);

  IniOut1 = new TIniOut(this);
  IniOut1->SetName("IniOut1");
  IniOut1->SetRegistryRoot(LOCAL_MACHINE);
  // Refers to the tree and its property by name: renaming DirTree1 or Directory must be followed
  // here.
  IniOut1->Items()->Add("DirTree1;Directory;;SOFTWARE\\OrvoViewer\\OrvoBrowser;LastCopyMoveFolder;1;0");

  OnCreate = TNotifyEvent(this, &TBrowseFolderDlg::FormCreate);
  OnDestroy = TNotifyEvent(this, &TBrowseFolderDlg::FormDestroy);
  OnShow = TNotifyEvent(this, &TBrowseFolderDlg::FormShow);
  Reader.Finish();
  // Has to stay last: FormCreate uses IniOut1, whose item refers to DirTree1, and OnCreate must
  // already be assigned.
  DoCreate();
}

TBrowseFolderDlg::~TBrowseFolderDlg() {
  // The handler needs the tree and the store, which go with this object.
  DoDestroy();
}

void TBrowseFolderDlg::FormCreate(TObject*) {
  // A folder that is no longer there selects the current drive's root.
  IniOut1->LoadFromRegistry();
}

void TBrowseFolderDlg::FormDestroy(TObject*) { IniOut1->SaveToRegistry(); }

void TBrowseFolderDlg::FormShow(TObject*) {
  // Checked at each showing, so a dialog that is kept and shown again gets the fallback too.
  const std::string directory = DirTree1->Directory();
  // Nothing selected (no drive could be read): offer C:\ all the same.
  if (directory.empty() || directory == "?") DirTree1->SetDirectory("C:\\");
}

void TBrowseFolderDlg::DirTree1Change(TObject*, TTreeNode*) { Label1->SetCaption(DirTree1->Directory()); }

void TBrowseFolderDlg::Button1Click(TObject*) {
  // The button's modal result closes the dialog with OK.
}
