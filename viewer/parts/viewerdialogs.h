// The viewer's dialogs, made at start-up and kept until the program ends:
// preferences, brightness and contrast, rotation, the file-association
// question (which also writes the associations) and the JPEG quality form.
#pragma once
#include <string>
#include <vector>

#include "comctrls.h"
#include "extctrls.h"
#include "forms.h"
#include "iniout.h"
#include "singleinstance.h"
#include "stdctrls.h"

// A numeric edit field from MinValue to MaxValue. Stands in for the kit's
// spin edits until they are linked; the dialogs only read and set Value.
class TViewerSpinEdit : public TEdit {
  ORVO_CLASS(TViewerSpinEdit, TEdit)
  explicit TViewerSpinEdit(TComponent* AOwner);
  // The number in the field, clamped to the range (0 when it is none).
  double Value() const;
  void SetValue(double Value);
  int IntValue() const;
  void SetIntValue(int Value) { SetValue(Value); }
  double MinValue() const { return minValue_; }
  double MaxValue() const { return maxValue_; }
  void SetRange(double Min, double Max) { minValue_ = Min; maxValue_ = Max; }

 private:
  double minValue_ = 0;
  double maxValue_ = 0;  // 0 and 0: no limit
};

class TPrefFrm : public TForm {
  ORVO_CLASS(TPrefFrm, TForm)
  explicit TPrefFrm(TComponent* AOwner);
  ~TPrefFrm() override;

  TPageControl* PageControl1 = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TCheckBox* CheckBox1 = nullptr;  // "Auto Fit To Window large images."
  TCheckBox* CheckBox2 = nullptr;  // grey conversion in the background
  TRadioGroup* RadioGroup1 = nullptr;  // "Activate capture using:"
  TRadioGroup* RadioGroup2 = nullptr;  // "Hot Key:"
  TCheckBox* CheckBox3 = nullptr;  // minimise during capture
  TRkOkButton* RkOkButton1 = nullptr;
  TRkCancelButton* RkCancelButton1 = nullptr;
  TIniOut* IniOut1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void RkOkButton1Click(TObject* Sender);
  void RkCancelButton1Click(TObject* Sender);
};

class TAdjustFrm : public TForm {
  ORVO_CLASS(TAdjustFrm, TForm)
  explicit TAdjustFrm(TComponent* AOwner);

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* PlusLabel1 = nullptr;
  TViewerSpinEdit* SpinEdit1 = nullptr;  // brightness
  TViewerSpinEdit* SpinEdit2 = nullptr;  // contrast
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void OkButtonClick(TObject* Sender);
  void CancelButtonClick(TObject* Sender);
};
// The program-wide confirmed flag of TAdjustFrm.
extern bool AdjustConfirmed;

class TRotateFrm : public TForm {
  ORVO_CLASS(TRotateFrm, TForm)
  explicit TRotateFrm(TComponent* AOwner);

  TRadioGroup* RadioGroup1 = nullptr;  // "Direction:" Right, Left
  TGroupBox* GroupBox1 = nullptr;
  TRadioButton* RadioButton1 = nullptr;  // "&90"
  TRadioButton* RadioButton2 = nullptr;  // "&180"
  TRadioButton* RadioButton3 = nullptr;  // "&270"
  TRadioButton* RadioButton4 = nullptr;  // "Free:"
  TEdit* Edit1 = nullptr;
  TLabel* Label1 = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;

  void RadioGroup1Click(TObject* Sender);
};

class TAssocDialog : public TForm {
  ORVO_CLASS(TAssocDialog, TForm)
  explicit TAssocDialog(TComponent* AOwner);
  ~TAssocDialog() override;

  TLabel* PlusLabel1 = nullptr;
  TButton* Button1 = nullptr;  // "&Yes"
  TButton* Button2 = nullptr;  // "&No"
  TCheckBox* CheckBox1 = nullptr;  // "Never display this message again"
  TIniOut* IniOut1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
};

class TQualityFrm : public TForm {
  ORVO_CLASS(TQualityFrm, TForm)
  explicit TQualityFrm(TComponent* AOwner);
  ~TQualityFrm() override;

  TLabel* PlusLabel1 = nullptr;
  TLabel* Label1 = nullptr;
  TViewerSpinEdit* JovSpinEdit1 = nullptr;
  TButton* OkButton = nullptr;
  TIniOut* IniOut1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void OkButtonClick(TObject* Sender);
};

// The eight types the viewer associates with itself, in the order checked.
const std::vector<std::string>& AssociatedExtensions();
// Writes the four association keys under HKEY_CLASSES_ROOT for the
// (lower-cased) extension when the program file exists; otherwise the
// message "Error: Program not found: " + ProgramPath.
// The open command of the associated types: "<program>" "%1".
std::string AssociationCommand(const std::string& ProgramPath);
void MakeAssociation(const std::string& Extension, const std::string& ProgramPath);
void RemoveAssociation(const std::string& Extension);

extern TPrefFrm* PrefFrm;
extern TAdjustFrm* AdjustFrm;
extern TRotateFrm* RotateFrm;
extern TAssocDialog* AssocDialog;
extern TQualityFrm* QualityFrm;
