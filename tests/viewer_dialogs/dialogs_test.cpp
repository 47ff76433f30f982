// The viewer's dialogs: preferences and their registry values, rotation
// choices, brightness and contrast, the JPEG quality value, and the file
// association question with the keys it writes.
#include "registry.h"
#include "sysutils.h"
#include "viewer_fixture.h"

using namespace viewertest;

TEST_F(ViewerTest, PreferencesStartFromTheirDefaultsAndSaveOnOk) {
  StartViewer();
  EXPECT_FALSE(PrefFrm->CheckBox1->Checked());
  EXPECT_FALSE(PrefFrm->CheckBox2->Checked());
  EXPECT_EQ(PrefFrm->RadioGroup1->ItemIndex(), 0);
  EXPECT_EQ(PrefFrm->RadioGroup2->ItemIndex(), 3);
  EXPECT_TRUE(PrefFrm->CheckBox3->Checked());
  WhenShown(PrefFrm, [] {
    PrefFrm->CheckBox1->SetChecked(true);
    PrefFrm->RadioGroup1->SetItemIndex(1);
    PrefFrm->RadioGroup2->SetItemIndex(0);
    PrefFrm->CheckBox3->SetChecked(false);
    PrefFrm->RkOkButton1->Click();
  });
  FrameForm->Preferences1Click(FrameForm->Preferences1);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "AutoSizeLI"), "1");
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "Update"), "0");
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "ActivateUsing"), "1");
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "HotKey"), "0");
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "MinimizeOnCapture"), "0");
}

TEST_F(ViewerTest, PreferencesCancelGoesBackToTheStoredValues) {
  SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "AutoSizeLI", "1");
  SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "HotKey", "1");
  StartViewer();
  EXPECT_TRUE(PrefFrm->CheckBox1->Checked());
  EXPECT_EQ(PrefFrm->RadioGroup2->ItemIndex(), 1);
  // Changed (and not saved) before the dialog opens: Cancel restores the
  // registry's values, not those shown when it opened.
  PrefFrm->CheckBox1->SetChecked(false);
  WhenShown(PrefFrm, [] {
    PrefFrm->RadioGroup2->SetItemIndex(3);
    PrefFrm->RkCancelButton1->Click();
  });
  PrefFrm->ShowModal();
  EXPECT_TRUE(PrefFrm->CheckBox1->Checked());
  EXPECT_EQ(PrefFrm->RadioGroup2->ItemIndex(), 1);
}

TEST_F(ViewerTest, AutoFitRunsForPicturesLargerThan2000Pixels) {
  SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "AutoSizeLI", "1");
  StartViewer();
  const std::string big = MakeImage("big.png", Image(2100, 20, Rgba{10, 20, 30, 255}));
  TEditForm* d = NewDocument(FrameForm);
  d->Open(big);
  EXPECT_TRUE(d->FittoWindow1->Checked());
  const std::string small = MakeImage("small.png", pattern);
  TEditForm* e = NewDocument(FrameForm);
  e->Open(small);
  EXPECT_FALSE(e->FittoWindow1->Checked());
}

TEST_F(ViewerTest, RotateDialogChoicesFollowTheDirection) {
  StartViewer();
  TRotateFrm* r = RotateFrm;
  EXPECT_TRUE(r->RadioButton1->Checked());
  EXPECT_FALSE(r->RadioButton4->Enabled());
  EXPECT_FALSE(r->Edit1->Enabled());
  r->RadioButton3->SetChecked(true);
  r->RadioGroup1->SetItemIndex(1);  // Left
  r->RadioGroup1Click(r->RadioGroup1);
  EXPECT_TRUE(r->RadioButton1->Checked()) << "Left forces 90";
  EXPECT_FALSE(r->RadioButton2->Enabled());
  EXPECT_FALSE(r->RadioButton3->Enabled());
  EXPECT_TRUE(r->RadioButton4->Enabled());
  EXPECT_TRUE(r->Edit1->Enabled());
  EXPECT_EQ(r->Edit1->Color(), clWindow);
  r->RadioGroup1->SetItemIndex(0);  // Right again
  r->RadioGroup1Click(r->RadioGroup1);
  EXPECT_TRUE(r->RadioButton1->Checked());
  EXPECT_TRUE(r->RadioButton2->Enabled());
  EXPECT_FALSE(r->RadioButton4->Enabled());
  EXPECT_FALSE(r->Edit1->Enabled());
  EXPECT_EQ(r->Edit1->Color(), clBtnFace);
}

TEST_F(ViewerTest, AdjustDialogKeepsItsValuesBetweenUses) {
  StartViewer();
  EXPECT_EQ(AdjustFrm->SpinEdit1->Value(), 0);
  EXPECT_EQ(AdjustFrm->SpinEdit2->Value(), 0);
  EXPECT_EQ(AdjustFrm->SpinEdit1->MinValue(), -100);
  EXPECT_EQ(AdjustFrm->SpinEdit1->MaxValue(), 100);
  EXPECT_EQ(AdjustFrm->SpinEdit2->MinValue(), -100);
  EXPECT_EQ(AdjustFrm->SpinEdit2->MaxValue(), 100);
  // Typed beyond the range and confirmed at once: the end of the range
  // counts, and shows.
  AdjustFrm->SpinEdit1->SetText("250");
  AdjustFrm->SpinEdit2->SetText("-30");
  WhenShown(AdjustFrm, [] { AdjustFrm->OkButtonClick(AdjustFrm->OkButton); });
  AdjustFrm->ShowModal();
  EXPECT_TRUE(AdjustConfirmed);
  EXPECT_EQ(AdjustFrm->SpinEdit1->Value(), 100) << "kept within -100 to 100";
  EXPECT_EQ(AdjustFrm->SpinEdit1->Text(), "100");
  WhenShown(AdjustFrm, [] { AdjustFrm->CancelButtonClick(AdjustFrm->CancelButton); });
  AdjustFrm->ShowModal();
  EXPECT_FALSE(AdjustConfirmed);
  EXPECT_EQ(AdjustFrm->SpinEdit2->Value(), -30);
}

TEST_F(ViewerTest, TheAdjustDialogSetsItsNameInBold) {
  StartViewer();
  TPlusLabel* label = AdjustFrm->PlusLabel1;
  // The label measures its lines once its dialog has a window, as when shown.
  AdjustFrm->HandleNeeded();
  ASSERT_EQ(label->Caption(), "\x02" "Adjust Brightness/Contrast (BC)\x02 in a scale from -100 to 100.");
  // The start of the first line, "Adjust Brightness/Con", as painted with
  // the marks, with no marks, and with no marks in a bold font.
  auto start = [label] {
    const Image painted = Painted(label);
    Image part(100, label->LineHeight());
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x) part.at(x, y) = painted.at(x, y);
    return part;
  };
  const Image marked = start();
  label->SetCaption("Adjust Brightness/Contrast (BC) in a scale from -100 to 100.");
  const Image plain = start();
  label->Font()->SetStyle({fsBold});
  const Image bold = start();
  EXPECT_FALSE(SamePixels(plain, bold)) << "the font has a bold face";
  EXPECT_TRUE(SamePixels(bold, marked));
}

TEST_F(ViewerTest, QualityValueLivesUnderTheKeyThatNamesItsRoot) {
  SetRegString(HKEY_LOCAL_MACHINE, kQualityKey, "JPGQuality", "70");
  StartViewer();
  EXPECT_EQ(QualityFrm->JovSpinEdit1->Value(), 70);
  QualityFrm->JovSpinEdit1->SetValue(60);
  QualityFrm->OkButtonClick(QualityFrm->OkButton);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kQualityKey, "JPGQuality"), "60");
}

TEST_F(ViewerTest, AssociationsWriteFourKeysPerTypeAndAreCheckedWhenFirstShown) {
  StartViewer(false);
  // "Never display" unchecked: the question shows at the first mismatch.
  AssocDialog->CheckBox1->SetChecked(false);
  int shown = 0;
  WhenShown(AssocDialog, [&] {
    ++shown;
    AssocDialog->Button1->Click();  // Yes
  });
  FrameForm->Show();
  Pump(50);
  EXPECT_EQ(shown, 1);
  const std::string program = ViewerProgramPath();
  for (const std::string& ext : AssociatedExtensions())
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "." + ext, ""), "OrvoViewer") << ext;
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "OrvoViewer", ""), "OrvoViewer File");
  // Quoted: a program or a picture under a path with blanks is one name.
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "OrvoViewer\\shell\\open\\command", ""), "\"" + program + "\" \"%1\"");
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "OrvoViewer\\DefaultIcon", ""), program + ",0");
  EXPECT_EQ(AssociationCommand("C:\\Program Files\\Orvo\\OrvoView.exe"),
            "\"C:\\Program Files\\Orvo\\OrvoView.exe\" \"%1\"");
}

TEST_F(ViewerTest, CheckingTheAssociationsLeavesNoKeyBehind) {
  // Nothing associated, the question not to be shown: looking must not
  // create the keys it reads (a user may not be allowed to).
  StartViewer();
  EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ".bmp"));
  EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "OrvoViewer\\shell\\open\\command"));
}

TEST_F(ViewerTest, NoAssociationQuestionWhenAllMatchOrWhenNeverIsChecked) {
  // All eight match: nothing is shown.
  const std::string program = ViewerProgramPath();
  for (const std::string& ext : AssociatedExtensions()) SetRegString(HKEY_CLASSES_ROOT, "." + ext, "", "OrvoViewer");
  SetRegString(HKEY_CLASSES_ROOT, "OrvoViewer\\shell\\open\\command", "", AssociationCommand(program));
  SetRegString(HKEY_CURRENT_USER, kAssocAskKey, "ShowAssocDialog", "0");
  StartViewer(false);
  EXPECT_FALSE(AssocDialog->CheckBox1->Checked());
  bool shown = false;
  WhenShown(AssocDialog, [&] {
    shown = true;
    AssocDialog->Button2->Click();
  });
  FrameForm->Show();
  Pump(100);
  EXPECT_FALSE(shown);
  // None match but "Never display this message again" is checked.
  SetRegString(HKEY_CLASSES_ROOT, ".tif", "", "SomethingElse");
  AssocDialog->CheckBox1->SetChecked(true);
  FrameForm->FormShow(FrameForm);
  Pump(100);
  EXPECT_FALSE(shown);
}

TEST_F(ViewerTest, AssociatingAMissingProgramReportsItOncePerType) {
  StartViewer();
  const std::string missing = dir.File("moved-away.exe");
  for (const std::string& ext : AssociatedExtensions()) MakeAssociation(ext, missing);
  int reports = 0;
  for (const auto& r : seen) reports += r.Text == "Error: Program not found: " + missing;
  EXPECT_EQ(reports, 8);
  EXPECT_FALSE(RegValueExists(HKEY_CLASSES_ROOT, ".bmp", ""));
  // The extension is lower-cased.
  MakeAssociation("PNG", ViewerProgramPath());
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, ".png", ""), "OrvoViewer");
  RemoveAssociation("png");
  EXPECT_FALSE(RegValueExists(HKEY_CLASSES_ROOT, ".png", ""));
}

TEST_F(ViewerTest, EveryPreferenceTextFitsItsCheckBox) {
  StartViewer();
  for (TCheckBox* box : {PrefFrm->CheckBox1, PrefFrm->CheckBox2, PrefFrm->CheckBox3}) {
    // The text with the box's own font, after the box glyph and its gap.
    HDC dc = GetDC(box->Handle());
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box->Handle(), WM_GETFONT, 0, 0)));
    SIZE text{};
    const std::string caption = box->Caption();
    GetTextExtentPoint32A(dc, caption.c_str(), int(caption.size()), &text);
    SelectObject(dc, old);
    ReleaseDC(box->Handle(), dc);
    const int needed = text.cx + GetSystemMetrics(SM_CXMENUCHECK) + 6;
    EXPECT_LE(needed, box->ClientWidth()) << caption;
    // And the box itself lies inside its page.
    EXPECT_LE(box->Left() + box->Width(), box->Parent()->ClientWidth()) << caption;
  }
}

TEST_F(ViewerTest, TheAssociationQuestionRemembersNeverDisplay) {
  StartViewer();
  AssocDialog->CheckBox1->SetChecked(false);
  AssocDialog->DoDestroy();
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, kAssocAskKey, "ShowAssocDialog"), "0");
}
