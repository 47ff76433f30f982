// Common dialogs (open, save, print, printer set-up), message dialogs and
// message boxes, and the responder through which tests answer every one of
// them in-process.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "typinfo.h"

class TCommonDialog;

// ---------------------------------------------------------------------------
// Message dialogs. The results are the ids of the buttons: IDOK (1),
// IDCANCEL (2), IDABORT (3), IDRETRY (4), IDIGNORE (5), IDYES (6), IDNO (7),
// the same values as the modal results mrOk ... mrNo.

ORVO_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)
ORVO_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore)
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// A modal box with the type's caption ("Warning", "Error", "Information",
// "Confirmation"; the application's title for mtCustom) and icon, the text
// and the buttons in the order Yes, No, OK, Cancel, Abort, Retry, Ignore
// (OK or else Yes is the default button). Escape and the close box answer
// Cancel, else No, else a lone OK; a box without any of these can only be
// answered by its buttons. The box is modal to every window of the thread.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// The text in a box with the application's title and an OK button.
void ShowMessage(const std::string& Msg);
// MessageBoxA through the responder: the program's message boxes go here.
int ShowMessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Type);

// ---------------------------------------------------------------------------
// The responder: while one is set, no dialog or box opens; the responder
// sees what would have been shown and answers in its place.

enum TDialogKind { dkOpen, dkSave, dkPrint, dkPrinterSetup, dkMessageDlg, dkMessageBox };

struct TDialogRequest {
  TDialogKind Kind = dkMessageBox;
  TCommonDialog* Dialog = nullptr;  // the common dialog being executed
  std::string Caption;              // the title it would show
  std::string Text;                 // message dialogs and boxes
  UINT Type = 0;                    // message boxes: the MB_ flags
  TMsgDlgType DlgType = mtCustom;   // message dialogs
  TMsgDlgButtons Buttons;
  // Open and save dialogs: the answer, as the user would choose it (full
  // paths; a name without extension gets the default extension, as in
  // the real dialog) and the filter index then selected (0 keeps it).
  std::vector<std::string> Files;
  int FilterIndex = 0;
};

// Returns the answer: for Execute nonzero to confirm; for message dialogs
// and boxes the id of the button pressed.
using TDialogResponder = std::function<int(TDialogRequest& Request)>;
// Sets the responder (an empty one: the real dialogs again); returns the
// previous one.
TDialogResponder SetDialogResponder(TDialogResponder Responder);

// ---------------------------------------------------------------------------
// Common dialogs. Each opens modal to the active window of the thread.

class TCommonDialog : public TComponent {
  ORVO_CLASS(TCommonDialog, TComponent)
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  // True when the user confirmed.
  virtual bool Execute() = 0;

 protected:
  // The answer of the responder when one is set (Request filled in by the
  // caller); -1 when there is none.
  static int AskResponder(TDialogRequest& Request);
  static HWND OwnerWindow();
};

ORVO_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
          ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware,
          ofNoReadOnlyReturn, ofNoTestFileCreate, ofNetworkButton, ofNoLongNames, ofOldStyleDialog,
          ofNoDereferenceLinks, ofEnableSizing)
using TOpenOptions = TSet<TOpenOption>;

class TOpenDialog : public TCommonDialog {
  ORVO_CLASS(TOpenDialog, TCommonDialog)
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;

  // On confirmation FileName is the (first) chosen file and Files every
  // chosen file, full paths in the dialog's order; FilterIndex and the
  // ofReadOnly and ofExtensionDifferent options follow the dialog. Cancel
  // changes nothing.
  bool Execute() override;

  // Without a dot, at most three characters (as the system uses them).
  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& Value) { defaultExt_ = Value; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& Value) { fileName_ = Value; }
  TStrings* Files() const { return files_; }
  // "Description|*.a;*.b|Description|*.c"; FilterIndex counts from 1.
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& Value) { filter_ = Value; }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int Value) { filterIndex_ = Value; }
  const std::string& InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& Value) { initialDir_ = Value; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions Value) { options_ = Value; }
  // Empty: the system's title ("Open", "Save As").
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& Value) { title_ = Value; }

 protected:
  bool DoExecute(bool Save);

 private:
  void Apply(const std::vector<std::string>& Chosen, int ChosenFilter);

  std::string defaultExt_;
  std::string fileName_;
  TStringList* files_;
  std::string filter_;
  int filterIndex_ = 1;
  std::string initialDir_;
  TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
  std::string title_;
};

class TSaveDialog : public TOpenDialog {
  ORVO_CLASS(TSaveDialog, TOpenDialog)
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  bool Execute() override;
};

// The files in the buffer of a confirmed open or save dialog, full paths in
// the buffer's order. The buffer holds one full path ended by a NUL (what
// follows is left over from the name it was given) unless MultiSelect is
// set and the dialog wrote a list: a directory and names, each ended by a
// NUL, the list by a second NUL. The dialog says which through FileOffset
// (OPENFILENAME's nFileOffset), which for a list points past the
// directory's NUL and for one path at the name within it.
std::vector<std::string> DialogFiles(const char* Buffer, size_t Size, bool MultiSelect, size_t FileOffset);

// ---------------------------------------------------------------------------
// Printing. The printer chosen in either dialog is kept for the program
// (SelectedPrinter) until another is chosen.

ORVO_ENUM(TPrintRange, prAllPages, prSelection, prPageNums)
ORVO_ENUM(TPrintDialogOption, poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile)
using TPrintDialogOptions = TSet<TPrintDialogOption>;

class TPrintDialog : public TCommonDialog {
  ORVO_CLASS(TPrintDialog, TCommonDialog)
  explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  bool Execute() override;

  bool Collate() const { return collate_; }
  void SetCollate(bool Value) { collate_ = Value; }
  int Copies() const { return copies_; }
  void SetCopies(int Value) { copies_ = Value; }
  int FromPage() const { return fromPage_; }
  void SetFromPage(int Value) { fromPage_ = Value; }
  int ToPage() const { return toPage_; }
  void SetToPage(int Value) { toPage_ = Value; }
  int MinPage() const { return minPage_; }
  void SetMinPage(int Value) { minPage_ = Value; }
  int MaxPage() const { return maxPage_; }
  void SetMaxPage(int Value) { maxPage_ = Value; }
  TPrintDialogOptions Options() const { return options_; }
  void SetOptions(TPrintDialogOptions Value) { options_ = Value; }
  TPrintRange PrintRange() const { return printRange_; }
  void SetPrintRange(TPrintRange Value) { printRange_ = Value; }
  bool PrintToFile() const { return printToFile_; }
  void SetPrintToFile(bool Value) { printToFile_ = Value; }

 private:
  bool collate_ = false;
  int copies_ = 1;
  int fromPage_ = 0;
  int toPage_ = 0;
  int minPage_ = 0;
  int maxPage_ = 0;
  TPrintDialogOptions options_;
  TPrintRange printRange_ = prAllPages;
  bool printToFile_ = false;
};

class TPrinterSetupDialog : public TCommonDialog {
  ORVO_CLASS(TPrinterSetupDialog, TCommonDialog)
  explicit TPrinterSetupDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  bool Execute() override;
};

// The printer chosen last in a print or printer set-up dialog: its device
// name and settings (empty before any choice). A printer object reads it
// to print where the user said.
struct TPrinterChoice {
  std::string Device;
  std::string Driver;
  std::string Port;
  std::vector<unsigned char> DevMode;  // a DEVMODEA with its driver data
};
const TPrinterChoice& SelectedPrinter();
