/*
 * Builds the viewer's five dialogs in code and writes or removes file associations. The
 * constructors share one order: set up the form, create the controls, attach the handlers, then
 * call DoCreate last. In the dialogs that have an IniOut1, FormCreate loads the listed control
 * properties from the registry and FormDestroy writes them back through SaveSetting. The adjust
 * dialog hands its outcome on twice, as the modal result and in the global AdjustConfirmed, so
 * both must agree.
 */
#include "viewerdialogs.h"

#include <cmath>

#include "dialogs.h"
#include "sysutils.h"
#include "typinfo.h"
#include "viewerenv.h"

// The five form pointers start as null, so code that runs before the forms are made must not
// follow them.
TPrefFrm* PrefFrm = nullptr;
TAdjustFrm* AdjustFrm = nullptr;
TRotateFrm* RotateFrm = nullptr;
TAssocDialog* AssocDialog = nullptr;
TQualityFrm* QualityFrm = nullptr;
// Becomes true only in OkButtonClick of TAdjustFrm; showing the dialog or pressing Cancel sets it
// back to false.
bool AdjustConfirmed = false;

ORVO_CLASS_INFO(TPrefFrm)
ORVO_CLASS_INFO(TAdjustFrm)
ORVO_CLASS_INFO(TRotateFrm)
ORVO_CLASS_INFO(TAssocDialog)
ORVO_CLASS_INFO(TQualityFrm)

namespace {

// The form is passed to the constructor as the owner, while Parent is the control the new one is
// shown in. The two differ for controls on a tab sheet or in a group box, and Left and Top then
// count from that inner parent, not from the form.
template <class T>
T* Make(TForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height) {
  auto* c = new T(Form);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// L defaults to TLabel, so plain labels need no template argument; the dialogs name TPlusLabel for
// text that wraps or carries bold marks.
template <class L = TLabel>
L* MakeLabel(TForm* Form, TWinControl* Parent, const char* Name, const std::string& Caption, int Left, int Top,
             int Width, int Height) {
  auto* l = Make<L>(Form, Parent, Name, Left, Top, Width, Height);
  l->SetCaption(Caption);
  return l;
}

// The persistence component of a dialog with its item lines, on the root
// and keys where the viewer keeps its values.
TIniOut* MakeIniOut(TForm* Form, HKEY Root, const std::vector<std::string>& Lines) {
  auto* ini = new TIniOut(Form);
  ini->SetName("IniOut1");
  // The root and the key in each item line have to be redirected together. With a redirection in
  // force, the component would otherwise look for the redirected key under the wrong root.
  const HKEY root = ViewerIniRoot(Root);
  ini->SetRegistryRoot(root == HKEY_CURRENT_USER ? CURRENT_USER : root == HKEY_CLASSES_ROOT ? CLASSES_ROOT : LOCAL_MACHINE);
  // A line names the control, its property, a default that may be empty, the registry key and the
  // value name, in that order. ViewerIniItem rewrites only the key.
  for (const std::string& line : Lines) ini->Items()->Add(ViewerIniItem(Root, line));
  return ini;
}

// The size is that of the client area, so the control coordinates in the constructors can be
// checked against it directly. In the preferences, for example, the page control ends at 8 + 484 =
// 492 of 500, which leaves the same margin of 8 as on its left.
void DialogForm(TForm* Form, const char* Name, const std::string& Caption, int Width, int Height) {
  Form->SetName(Name);
  Form->SetCaption(Caption);
  Form->SetBorderStyle(bsDialog);
  Form->SetPosition(poScreenCenter);
  Form->SetClientSize(Width, Height);
}

}  // namespace

// ---------------------------------------------------------------------------
// TPrefFrm

TPrefFrm::TPrefFrm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  // Wide enough for the longest check box text on one line.
  DialogForm(this, "PrefFrm", "Preferences", 500, 250);
  PageControl1 = Make<TPageControl>(this, this, "PageControl1", 8, 8, 484, 196);
  TabSheet1 = new TTabSheet(this);
  TabSheet1->SetName("TabSheet1");
  TabSheet1->SetPageControl(PageControl1);
  TabSheet1->SetCaption("Viewing");
  TabSheet2 = new TTabSheet(this);
  TabSheet2->SetName("TabSheet2");
  TabSheet2->SetPageControl(PageControl1);
  TabSheet2->SetCaption("Screen Capture");
  CheckBox1 = Make<TCheckBox>(this, TabSheet1, "CheckBox1", 12, 16, 460, 20);
  CheckBox1->SetCaption("Auto Fit To Window large images.");
  CheckBox2 = Make<TCheckBox>(this, TabSheet1, "CheckBox2", 12, 44, 460, 20);
  CheckBox2->SetCaption("Convert image to gray scale in the background (the process will be slower).");
  RadioGroup1 = Make<TRadioGroup>(this, TabSheet2, "RadioGroup1", 8, 4, 160, 70);
  RadioGroup1->SetCaption("Activate capture using:");
  RadioGroup1->Items()->Add("None (Immediately)");
  RadioGroup1->Items()->Add("Hot Key");
  RadioGroup1->SetItemIndex(0);
  RadioGroup2 = Make<TRadioGroup>(this, TabSheet2, "RadioGroup2", 176, 4, 170, 70);
  RadioGroup2->SetCaption("Hot Key:");
  RadioGroup2->SetColumns(2);
  for (const char* key : {"F9", "F10", "F11", "F12"}) RadioGroup2->Items()->Add(key);
  // The index counts from 0, so 3 preselects F12. What FormCreate loads can replace this choice.
  RadioGroup2->SetItemIndex(3);
  CheckBox3 = Make<TCheckBox>(this, TabSheet2, "CheckBox3", 8, 84, 460, 20);
  CheckBox3->SetCaption("Minimize OrvoViewer main window during capture");
  CheckBox3->SetChecked(true);
  RkOkButton1 = Make<TRkOkButton>(this, this, "RkOkButton1", 332, 214, 75, 25);
  RkOkButton1->OnClick = TNotifyEvent(this, &TPrefFrm::RkOkButton1Click);
  RkCancelButton1 = Make<TRkCancelButton>(this, this, "RkCancelButton1", 416, 214, 75, 25);
  RkCancelButton1->OnClick = TNotifyEvent(this, &TPrefFrm::RkCancelButton1Click);
  // These lines refer to the controls by name. Renaming a control above without changing its line
  // here would cut it off from its stored value, and reordering the radio items would change the
  // meaning of the indexes already stored.
  IniOut1 = MakeIniOut(this, HKEY_LOCAL_MACHINE,
                       {"CheckBox1;Checked;False;SOFTWARE\\OrvoViewer;AutoSizeLI;1;0",
                        "CheckBox2;Checked;False;SOFTWARE\\OrvoViewer;Update;1;0",
                        "RadioGroup1;ItemIndex;;SOFTWARE\\OrvoViewer;ActivateUsing;1;0",
                        "RadioGroup2;ItemIndex;;SOFTWARE\\OrvoViewer;HotKey;1;0",
                        "CheckBox3;Checked;;SOFTWARE\\OrvoViewer;MinimizeOnCapture;1;0"});
  OnCreate = TNotifyEvent(this, &TPrefFrm::FormCreate);
  OnDestroy = TNotifyEvent(this, &TPrefFrm::FormDestroy);
  Reader.Finish();
  // Has to come last: FormCreate uses IniOut1 and, through it, the controls, and OnCreate must
  // already be attached.
  DoCreate();
}

// DoDestroy is called here, in the derived destructor, while the members that FormDestroy uses
// still exist.
TPrefFrm::~TPrefFrm() { DoDestroy(); }

void TPrefFrm::FormCreate(TObject*) { IniOut1->LoadFromRegistry(); }
// Quiet at the end: what it saves then was saved by OK or loaded.
void TPrefFrm::FormDestroy(TObject*) {
  SaveSetting([this] { IniOut1->SaveToRegistry(); }, true);
}

void TPrefFrm::RkOkButton1Click(TObject*) {
  // A failed save does not keep the dialog open: SaveSetting handles the registry error and
  // returns, and Close follows either way.
  SaveSetting([this] { IniOut1->SaveToRegistry(); });
  Close();
}

// Cancel goes back to what the registry holds, not to what the dialog
// showed when it opened.
void TPrefFrm::RkCancelButton1Click(TObject*) {
  // The form object lives on after Close, so without this reload the discarded changes would still
  // be in the controls at the next opening, and FormDestroy would write them to the registry.
  IniOut1->LoadFromRegistry();
  Close();
}

// ---------------------------------------------------------------------------
// TAdjustFrm

TAdjustFrm::TAdjustFrm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  DialogForm(this, "AdjustFrm", "Adjust Brightness/Contrast", 300, 150);
  // Ctrl+B marks set the name in bold.
  PlusLabel1 = MakeLabel<TPlusLabel>(this, this, "PlusLabel1",
                                     "\x02" "Adjust Brightness/Contrast (BC)\x02 in a scale from -100 to 100.", 8,
                                     8, 284, 32);
  PlusLabel1->SetWordWrap(true);
  Label1 = MakeLabel(this, this, "Label1", "Brightness:", 8, 52, 80, 16);
  Label2 = MakeLabel(this, this, "Label2", "Contrast:", 8, 84, 80, 16);
  SpinEdit1 = Make<TRxSpinEdit>(this, this, "SpinEdit1", 96, 48, 80, 22);
  SpinEdit2 = Make<TRxSpinEdit>(this, this, "SpinEdit2", 96, 80, 80, 22);
  // Both fields get their range before DoCreate, so it is in place when FormCreate puts the
  // starting 0 into them.
  for (TRxSpinEdit* spin : {SpinEdit1, SpinEdit2}) {
    spin->SetMinValue(-100);
    spin->SetMaxValue(100);
  }
  OkButton = Make<TButton>(this, this, "OkButton", 132, 116, 75, 25);
  OkButton->SetCaption("OK");
  OkButton->SetDefault(true);
  OkButton->OnClick = TNotifyEvent(this, &TAdjustFrm::OkButtonClick);
  CancelButton = Make<TButton>(this, this, "CancelButton", 216, 116, 75, 25);
  CancelButton->SetCaption("Cancel");
  CancelButton->SetCancel(true);
  CancelButton->OnClick = TNotifyEvent(this, &TAdjustFrm::CancelButtonClick);
  OnCreate = TNotifyEvent(this, &TAdjustFrm::FormCreate);
  OnShow = TNotifyEvent(this, &TAdjustFrm::FormShow);
  Reader.Finish();
  DoCreate();
}

// Runs once per form object, not at each showing. FormShow leaves the fields alone, so the numbers
// entered last are still there when the dialog is opened again.
void TAdjustFrm::FormCreate(TObject*) {
  SpinEdit1->SetValue(0);
  SpinEdit2->SetValue(0);
}

// Clears the answer of the previous showing. If the window is then closed without either button,
// the flag stays false and counts as not confirmed.
void TAdjustFrm::FormShow(TObject*) { AdjustConfirmed = false; }

void TAdjustFrm::OkButtonClick(TObject*) {
  // A number typed beyond the range counts as its end, as leaving the
  // field would show it.
  for (TRxSpinEdit* spin : {SpinEdit1, SpinEdit2}) spin->SetValue(spin->Value());
  // Set after the fields are normalised, so once the flag is true the fields show the numbers that
  // count: a typed 150 has become 100 by then.
  AdjustConfirmed = true;
  SetModalResult(mrOk);
}

void TAdjustFrm::CancelButtonClick(TObject*) {
  AdjustConfirmed = false;
  SetModalResult(mrCancel);
}

// ---------------------------------------------------------------------------
// TRotateFrm

TRotateFrm::TRotateFrm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  DialogForm(this, "RotateFrm", "Rotate", 300, 170);
  RadioGroup1 = Make<TRadioGroup>(this, this, "RadioGroup1", 8, 8, 100, 80);
  RadioGroup1->SetCaption("Direction:");
  RadioGroup1->Items()->Add("Right");
  RadioGroup1->Items()->Add("Left");
  RadioGroup1->SetItemIndex(0);
  // Attached only after the first SetItemIndex, because the handler touches the radio buttons and
  // Edit1, which are still null at this point of the constructor.
  RadioGroup1->OnClick = TNotifyEvent(this, &TRotateFrm::RadioGroup1Click);
  GroupBox1 = Make<TGroupBox>(this, this, "GroupBox1", 116, 8, 176, 120);
  GroupBox1->SetCaption("Degrees:");
  RadioButton1 = Make<TRadioButton>(this, GroupBox1, "RadioButton1", 8, 18, 60, 20);
  RadioButton1->SetCaption("&90");
  RadioButton1->SetChecked(true);
  RadioButton2 = Make<TRadioButton>(this, GroupBox1, "RadioButton2", 8, 40, 60, 20);
  RadioButton2->SetCaption("&180");
  RadioButton3 = Make<TRadioButton>(this, GroupBox1, "RadioButton3", 8, 62, 60, 20);
  RadioButton3->SetCaption("&270");
  RadioButton4 = Make<TRadioButton>(this, GroupBox1, "RadioButton4", 8, 84, 60, 20);
  RadioButton4->SetCaption("Free:");
  // This button and Edit1 start disabled to match the preselected "Right"; the states here must
  // agree with the else branch of RadioGroup1Click.
  RadioButton4->SetEnabled(false);
  Edit1 = Make<TEdit>(this, GroupBox1, "Edit1", 70, 84, 44, 22);
  Edit1->SetEnabled(false);
  Edit1->SetColor(clBtnFace);
  Label1 = MakeLabel(this, GroupBox1, "Label1", "(1-359)", 120, 88, 50, 16);
  OkButton = Make<TButton>(this, this, "OkButton", 132, 138, 75, 25);
  OkButton->SetCaption("&OK");
  OkButton->SetModalResult(mrOk);
  OkButton->SetDefault(true);
  CancelButton = Make<TButton>(this, this, "CancelButton", 216, 138, 75, 25);
  CancelButton->SetCaption("&Cancel");
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);
  Reader.Finish();
  DoCreate();
}

// Keeps the choice of degrees valid for the direction. Left offers only 90 and the free angle,
// Right only 90, 180 and 270. Since 90 is on offer both ways, it is the choice to fall back on.
void TRotateFrm::RadioGroup1Click(TObject*) {
  if (RadioGroup1->ItemIndex() == 1) {
    // Moves the choice to 90 before 180 and 270 are disabled, so that neither stays chosen while
    // it is greyed out.
    RadioButton1->SetChecked(true);
    RadioButton2->SetEnabled(false);
    RadioButton3->SetEnabled(false);
    RadioButton4->SetEnabled(true);
    Edit1->SetEnabled(true);
    Edit1->SetColor(clWindow);
  } else {
    // Back to the right: "Free:" cannot stay chosen once it is disabled.
    if (RadioButton4->Checked()) RadioButton1->SetChecked(true);
    RadioButton2->SetEnabled(true);
    RadioButton3->SetEnabled(true);
    RadioButton4->SetEnabled(false);
    Edit1->SetEnabled(false);
    Edit1->SetColor(clBtnFace);
  }
}

// ---------------------------------------------------------------------------
// TAssocDialog

TAssocDialog::TAssocDialog(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  DialogForm(this, "AssocDialog", "OrvoViewer", 340, 130);
  PlusLabel1 = MakeLabel<TPlusLabel>(
      this, this, "PlusLabel1",
      "OrvoViewer is not associated with the BMP, JPG, GIF, PCX, DCX, TGA, PNG and TIFF files. "
      "Do you want to associate OrvoViewer with these image files now?",
      8, 8, 324, 48);
  PlusLabel1->SetWordWrap(true);
  CheckBox1 = Make<TCheckBox>(this, this, "CheckBox1", 8, 64, 320, 20);
  CheckBox1->SetCaption("Never display this message again");
  Button1 = Make<TButton>(this, this, "Button1", 172, 96, 75, 25);
  Button1->SetCaption("&Yes");
  Button1->SetDefault(true);
  Button1->OnClick = TNotifyEvent(this, &TAssocDialog::Button1Click);
  Button2 = Make<TButton>(this, this, "Button2", 256, 96, 75, 25);
  Button2->SetCaption("&No");
  Button2->SetCancel(true);
  Button2->OnClick = TNotifyEvent(this, &TAssocDialog::Button2Click);
  // The tick is kept per user, under HKEY_CURRENT_USER, unlike the settings of the preferences and
  // quality dialogs, which go under HKEY_LOCAL_MACHINE.
  IniOut1 = MakeIniOut(this, HKEY_CURRENT_USER,
                       {"CheckBox1;Checked;;SOFTWARE\\Velmora\\OrvoZip;ShowAssocDialog;1;0"});
  OnCreate = TNotifyEvent(this, &TAssocDialog::FormCreate);
  OnDestroy = TNotifyEvent(this, &TAssocDialog::FormDestroy);
  Reader.Finish();
  DoCreate();
}

TAssocDialog::~TAssocDialog() { DoDestroy(); }

void TAssocDialog::FormCreate(TObject*) { IniOut1->LoadFromRegistry(); }
// The only place where the tick is saved, since neither button handler writes it. The save is not
// quiet, so a failure here may show the warning of SaveSetting.
void TAssocDialog::FormDestroy(TObject*) {
  SaveSetting([this] { IniOut1->SaveToRegistry(); });
}

void TAssocDialog::Button1Click(TObject*) {
  const std::string program = ViewerProgramPath();
  // Each extension is handled on its own, and mrYes is returned whether or not the associations
  // could be written.
  for (const std::string& ext : AssociatedExtensions()) MakeAssociation(ext, program);
  SetModalResult(mrYes);
}

void TAssocDialog::Button2Click(TObject*) {
  SetModalResult(mrNo);
}

// ---------------------------------------------------------------------------
// TQualityFrm

TQualityFrm::TQualityFrm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  DialogForm(this, "QualityFrm", "Quality", 300, 150);
  PlusLabel1 = MakeLabel<TPlusLabel>(
      this, this, "PlusLabel1",
      "This value defines the quality to be used when saving to a JPG/JPEG file. Consider that "
      "useful values range approximatively from 10 to 90. A quality value of 85 means almost "
      "perfection...",
      8, 8, 284, 64);
  PlusLabel1->SetWordWrap(true);
  Label1 = MakeLabel(this, this, "Label1", "Quality:", 8, 84, 60, 16);
  JovSpinEdit1 = Make<TJovSpinEdit>(this, this, "JovSpinEdit1", 72, 80, 60, 22);
  // The quality offered when the registry holds none; FormCreate runs later and can replace it.
  JovSpinEdit1->SetValue(85);
  OkButton = Make<TButton>(this, this, "OkButton", 216, 116, 75, 25);
  OkButton->SetCaption("OK");
  OkButton->SetModalResult(mrOk);
  OkButton->SetDefault(true);
  // The button has a modal result as well as a handler: the handler only saves, and the modal
  // result ends the dialog.
  OkButton->OnClick = TNotifyEvent(this, &TQualityFrm::OkButtonClick);
  IniOut1 = MakeIniOut(this, HKEY_LOCAL_MACHINE,
                       {"JovSpinEdit1;Value;;HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\OrvoViewer;JPGQuality;1;0"});
  OnCreate = TNotifyEvent(this, &TQualityFrm::FormCreate);
  OnDestroy = TNotifyEvent(this, &TQualityFrm::FormDestroy);
  Reader.Finish();
  DoCreate();
}

TQualityFrm::~TQualityFrm() { DoDestroy(); }

void TQualityFrm::FormCreate(TObject*) { IniOut1->LoadFromRegistry(); }
// Quiet, as in the preferences, so that a registry that cannot be written brings up no message box
// while the form is being destroyed.
void TQualityFrm::FormDestroy(TObject*) {
  SaveSetting([this] { IniOut1->SaveToRegistry(); }, true);
}
void TQualityFrm::OkButtonClick(TObject*) {
  SaveSetting([this] { IniOut1->SaveToRegistry(); });
}

// ---------------------------------------------------------------------------
// Associations

const std::vector<std::string>& AssociatedExtensions() {
  // Built on the first call and shared afterwards, so the returned reference stays valid for the
  // rest of the run. The names are lower case and have no dot; MakeAssociation and
  // RemoveAssociation add it.
  static const std::vector<std::string> extensions{"bmp", "jpg", "gif", "png", "pcx", "dcx", "tga", "tif"};
  return extensions;
}

// Quoted, so that a program or a picture under a path with blanks starts
// as one name.
std::string AssociationCommand(const std::string& ProgramPath) { return "\"" + ProgramPath + "\" \"%1\""; }

void MakeAssociation(const std::string& Extension, const std::string& ProgramPath) {
  const std::string ext = LowerCase(Extension);
  // Checked before the first write, so a wrong path leaves the registry as it was instead of
  // pointing file types at a program that cannot start.
  if (!FileExists(ProgramPath)) {
    ShowMessage("Error: Program not found: " + ProgramPath);
    return;
  }
  // The extension key holds only the name of the shared "OrvoViewer" class, and the command and
  // icon hang on that class. For "BMP" this sets the default value of ".bmp"; the three writes
  // below are the same for every extension, so repeating them does no harm.
  SetValInReg(HKEY_CLASSES_ROOT, "." + ext, "OrvoViewer", "");
  SetValInReg(HKEY_CLASSES_ROOT, "OrvoViewer", "OrvoViewer File", "");
  SetValInReg(HKEY_CLASSES_ROOT, "OrvoViewer\\shell\\open\\command", AssociationCommand(ProgramPath), "");
  // The ",0" picks the first icon in the program file.
  SetValInReg(HKEY_CLASSES_ROOT, "OrvoViewer\\DefaultIcon", ProgramPath + ",0", "");
}

// Extension is given without its dot and, unlike in MakeAssociation, is used in the case it comes
// in.
void RemoveAssociation(const std::string& Extension) {
  RegDeleteKey(HKEY_CLASSES_ROOT, "." + Extension);
  RegDeleteKey(HKEY_CLASSES_ROOT, Extension + "_auto_file\\shell\\open\\command");
  RegDeleteKey(HKEY_CLASSES_ROOT, Extension + "_auto_file");
}
