/*
 * Shows an application's about box, either the shell's own or a form built here in code, as the
 * style chooses. The built form is laid out from top to bottom around a running point and width
 * held in TAboutForm: the picture step sets them, and each later step places its controls there
 * and moves the point down. The steps therefore have to keep their order, and the form's height is
 * known only once the buttons are placed. Painters and effects come last, just before the form is
 * shown modally and then destroyed.
 */
#include "jovabout.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "extctrls.h"
#include "jovdraw.h"
#include "jovformstyle.h"
#include "jovlabel.h"
#include "screeneffects.h"
#include "stdctrls.h"
#include "sysinfo.h"
#include "sysutils.h"

namespace {

// The kit's string table.
constexpr char kAvailableMemory[] = "Available Memory:";
constexpr char kPlatformCpu[] = "Platform, CPU:";
constexpr char kSystemResources[] = "System Resources:";
constexpr char kOrCompatible[] = "or compatible";
constexpr char kFree[] = "free";
// The trailing space counts: the default caption is this, the application's title and three dots.
constexpr char kInfo[] = "Info ";

// The icon on a raised plate with a shadow, twice its size.
void ExtendedIcon(TIcon* Icon, TBitmap* Out) {
  TBitmap plain;
  IconToBitmap(&plain, Icon, clBtnFace);
  // A 32 by 32 icon gives a plate of 72 by 72: the icon is stretched over 1 to 66, the frame ends
  // at 67, and the grey shadow fills the strips from 66 on at the right and bottom. The frame is
  // drawn last because it overlaps the shadow by a pixel.
  const int w = 2 * plain.Width() + 8, h = 2 * plain.Height() + 8;
  Out->SetSize(w, h);
  TCanvas* c = Out->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(Rect(0, 0, w, h));
  c->Brush()->SetColor(TColor(0x808080));
  c->FillRect(Rect(6, h - 6, w, h));
  c->FillRect(Rect(w - 6, 6, w, h));
  if (!plain.Empty()) c->StretchDraw(Rect(1, 1, w - 6, h - 6), &plain);
  c->Brush()->SetColor(clBlack);
  c->FrameRect(Rect(0, 0, w - 5, h - 5));
}

}  // namespace

// Hands out a reference to one shared function object, so assigning to the result replaces the
// shell call for every later ExecuteStandard.
TJovShellAbout& JovShellAbout() {
  static TJovShellAbout about = [](HWND Owner, const std::string& App, const std::string& Other, HICON Icon) {
    return ShellAboutA(Owner, App.c_str(), Other.c_str(), Icon);
  };
  return about;
}

// ---------------------------------------------------------------------------
// TJovBaseDialog

TClass TJovBaseDialog::StaticClassType() {
  using D = TJovBaseDialog;
  // Built on the first call and kept for the program's life, so the returned pointer stays valid.
  static const TClassInfo info = TClassInfo::Of<TJovBaseDialog>(
      "TJovBaseDialog", {Published("CaptionFill", &D::CaptionFill, &D::SetCaptionFill),
                         Published("Colors", &D::Colors, &D::SetColors),
                         Published("Effect", &D::Effect, &D::SetEffect),
                         Published("Hints", &D::Hints, &D::SetHints),
                         Published("ShowHints", &D::ShowHints, &D::SetShowHints)});
  return &info;
}

// The dialog owns the list of hints and deletes it in its destructor.
TJovBaseDialog::TJovBaseDialog(TComponent* AOwner) : TJovContainerComponent(AOwner), hints_(new TStringList) {}

TJovBaseDialog::~TJovBaseDialog() { delete hints_; }

// ---------------------------------------------------------------------------
// TJovAboutDlg

TClass TJovAboutDlg::StaticClassType() {
  using D = TJovAboutDlg;
  static const TClassInfo info = TClassInfo::Of<TJovAboutDlg>(
      "TJovAboutDlg", {Published("Appname", &D::Appname, &D::SetAppname),
                       Published("AppNameSize", &D::AppNameSize, &D::SetAppNameSize),
                       Published("CaptionTitle", &D::CaptionTitle, &D::SetCaptionTitle),
                       Published("Copyright", &D::Copyright, &D::SetCopyright),
                       Published("CustomButton", &D::CustomButton, &D::SetCustomButton),
                       Published("Description", &D::Description, &D::SetDescription),
                       Published("IconStyle", &D::IconStyle, &D::SetIconStyle),
                       Published("ImageIndex", &D::ImageIndex, &D::SetImageIndex),
                       Published("ImageList", &D::ImageList, &D::SetImageList),
                       Published("Jump", &D::Jump, &D::SetJump),
                       Published("ListIndex", &D::ListIndex, &D::SetListIndex),
                       Published("Style", &D::Style, &D::SetStyle),
                       Published("UseDefault", &D::UseDefault, &D::SetUseDefault),
                       Published("Version", &D::Version, &D::SetVersion),
                       PublishedField("OnCustomize", &D::OnCustomize),
                       PublishedField("OnCustomClick", &D::OnCustomClick)});
  return &info;
}

TJovAboutDlg::TJovAboutDlg(TComponent* AOwner) : TJovBaseDialog(AOwner), icon_(new TIcon) {}

TJovAboutDlg::~TJovAboutDlg() { delete icon_; }

std::string TJovAboutDlg::TitleText() const { return IsBlank(appname_) ? Application->Title() : appname_; }

std::string TJovAboutDlg::CopyrightText() const {
  // The space after the hex escape ends it; a b right behind it would be read as another hex
  // digit. The leading \r breaks the line in the label. With useDefault_ off, a blank text stays
  // blank.
  if (useDefault_ && IsBlank(copyright_)) return "\rCopyright \xA9 by " + JovApplication->Company();
  return copyright_;
}

bool TJovAboutDlg::Execute(TForm* OwnerForm) {
  return style_ == bsJov ? ExecuteJov(OwnerForm) : ExecuteStandard(OwnerForm);
}

bool TJovAboutDlg::ExecuteStandard(TForm* OwnerForm) {
  std::string app = TitleText();
  // ShellAbout splits its text at the '#'. Without a caption title there is none, and the text is
  // passed whole.
  if (!captionTitle_.empty()) app += "#" + captionTitle_;
  // The shell's buffers hold 255 characters.
  app = app.substr(0, 255);
  const std::string other = CopyrightText().substr(0, 255);
  // Handle is asked for only when a window exists already; otherwise the box has no owner.
  HWND owner = OwnerForm && OwnerForm->HandleAllocated() ? OwnerForm->Handle() : nullptr;
  HICON icon = Application->Icon() && !Application->Icon()->Empty() ? Application->Icon()->Handle() : nullptr;
  return JovShellAbout()(owner, app, other, icon) != 0;
}

// The form is owned here and goes when this struct does. The raw pointers are controls created
// with the form as their owner, so they must not be deleted separately or used after it.
struct TJovAboutDlg::TAboutForm {
  std::unique_ptr<TForm> form;
  TImage* picture = nullptr;
  TButton* ok = nullptr;
  TButton* custom = nullptr;
  TBevel* bevel = nullptr;
  TJovSimpleLabel* titleLabel = nullptr;
  TJovSimpleLabel* versionLabel = nullptr;
  TJovSimpleLabel* descriptionLabel = nullptr;
  TJovSimpleLabel* copyrightLabel = nullptr;
  TJovSimpleLabel* infoLeft = nullptr;
  TJovSimpleLabel* infoRight = nullptr;
  TJovSimpleLabel* linkLabel = nullptr;
  TJovFormStyler* styler = nullptr;
  TJovBack* back = nullptr;
  // Where the next line goes, and its width.
  int x = 0, y = 0, w = 0;

  // A line with text at the current point; a gap moves the point below it.
  void Place(TJovSimpleLabel* Label, const std::string& Text, int Gap) {
    // An empty text leaves the label without a caption and the point where it is, so a missing
    // line takes no room.
    if (Text.empty()) return;
    Label->SetCaption(Text);
    const int width = x + w > form->ClientWidth() ? form->ClientWidth() - 6 : w;
    Label->SetBounds(x, y, width, Label->Height());
    // A label 13 high at y 24 with a gap of 4 moves the point to 41. A gap of 0 leaves it, which
    // lets PlaceSystemInfo set two labels side by side.
    if (Gap != 0) y += Gap + Label->Height();
  }
};

namespace {

std::unique_ptr<TForm> NewAboutForm() {
  std::unique_ptr<TForm> form(new TForm(Application));
  form->SetBorderStyle(bsDialog);
  form->Font()->SetName("MS Sans Serif");
  // A negative height is the character height without the leading; 11 pixels are 8 points at 96
  // dots per inch.
  form->Font()->SetHeight(-11);
  form->Font()->SetColor(clWindowText);
  form->SetPosition(poDefault);
  form->SetPixelsPerInch(96);
  // The window first: a default position also sizes a new window.
  form->HandleNeeded();
  // 440 pixels at 96 dots per inch; 120 would give 550.
  form->SetWidth(int(std::lround(440.0 * form->PixelsPerInch() / 96)));
  return form;
}

TJovSimpleLabel* NewAboutLabel(TForm* Form) {
  auto* l = new TJovSimpleLabel(Form);
  l->SetParent(Form);
  // Several texts carry \r as a line break, and with accelerators off an ampersand in a name is
  // shown as it is.
  l->SetMultiLine(true);
  l->SetShowAccelChar(false);
  return l;
}

}  // namespace

bool TJovAboutDlg::ExecuteJov(TForm* OwnerForm) {
  const std::string title = TitleText();
  TAboutForm f;
  f.form = NewAboutForm();
  CreateControls(f);
  const int minY = PlacePicture(f);
  PlaceTexts(f, title, minY);
  PlaceSystemInfo(f);
  PlaceButtons(f);
  ShowAboutForm(f, OwnerForm);
  // The answer is true however the form was closed; the modal result is not looked at.
  return true;
}

// The picture, the buttons, the bevel, the labels, and the caption painters
// (off until the form is shown).
void TJovAboutDlg::CreateControls(TAboutForm& F) const {
  TForm* form = F.form.get();
  F.picture = new TImage(form);
  F.picture->SetParent(form);
  F.picture->SetBounds(15, 7, 105, 105);
  F.picture->SetStretch(true);
  F.ok = new TButton(form);
  F.ok->SetParent(form);
  F.ok->SetCaption("OK");
  F.ok->SetModalResult(mrOk);
  // Default and cancel button in one, so Enter and Escape both close the form.
  F.ok->SetDefault(true);
  F.ok->SetCancel(true);
  F.ok->SetTabOrder(0);
  F.custom = new TButton(form);
  F.custom->SetParent(form);
  F.custom->SetTabOrder(1);
  F.custom->SetVisible(false);
  F.bevel = new TBevel(form);
  F.bevel->SetParent(form);
  F.bevel->SetShape(bsTopLine);
  F.bevel->SetHeight(3);
  F.titleLabel = NewAboutLabel(form);
  F.titleLabel->SetBounds(93, 18, F.titleLabel->Width(), F.titleLabel->Height());
  F.titleLabel->Font()->SetName("Arial");
  F.titleLabel->Font()->SetStyle({fsBold});
  F.titleLabel->Font()->SetSize(appNameSize_);
  F.titleLabel->Font3D()->SetStyle(tdSunken);
  F.versionLabel = NewAboutLabel(form);
  F.versionLabel->Font()->SetStyle({fsBold});
  F.descriptionLabel = NewAboutLabel(form);
  F.copyrightLabel = NewAboutLabel(form);
  F.infoLeft = NewAboutLabel(form);
  F.infoRight = NewAboutLabel(form);
  F.linkLabel = NewAboutLabel(form);
  F.linkLabel->SetJumpMode(jmInternet);
  F.styler = new TJovFormStyler(form);
  F.styler->SetEnabled(false);
  F.styler->SetOptions({fsAdjustRect, fsUseDefaultFont, fsUseFormCaption});
  F.back = new TJovBack(form);
  F.back->SetEnabled(false);
}

// The icon as the icon style shows it; the form's width and where the texts
// begin follow from it. Returns the lowest point the texts below the title
// may start at.
int TJovAboutDlg::PlacePicture(TAboutForm& F) const {
  TIcon* appIcon = Application->Icon();
  switch (iconStyle_) {
    case isNone:
      // The width is set before ClientWidth is read, since the text width is derived from it. The
      // standard style below keeps to the same order.
      F.form->SetWidth(340);
      F.picture->SetVisible(false);
      F.x = 10;
      F.y = 10;
      F.w = F.form->ClientWidth() - 20;
      return 60;
    case isStandard:
      F.picture->SetLeft(13);
      if (appIcon && !appIcon->Empty()) F.picture->Picture()->SetIcon(appIcon);
      F.form->SetWidth(F.form->Width() - 30);
      F.x = 60;
      F.y = 12;
      F.w = F.form->ClientWidth() - 70;
      return 66;
    case isExtended: {
      TBitmap plate;
      if (appIcon && !appIcon->Empty()) ExtendedIcon(appIcon, &plate);
      if (!plate.Empty()) F.picture->Picture()->SetBitmap(&plate);
      // The picture at 15 with a width of 105 puts the texts at x 128, and the lines below the
      // title start at 7 + 105 = 112 or lower. This room is kept even when there is no icon to
      // show.
      F.x = F.picture->Left() + F.picture->Width() + 8;
      F.y = 24;
      F.w = F.form->ClientWidth() - F.x - 6;
      return F.picture->Top() + F.picture->Height();
    }
  }
  return 0;
}

// Title, version, description, copyright and link, one below the other,
// then the bevel under them.
void TJovAboutDlg::PlaceTexts(TAboutForm& F, const std::string& Title, int MinY) const {
  F.titleLabel->SetWidth(F.w);
  F.Place(F.titleLabel, Title, 10);
  // A short title must not pull the next lines up beside the picture. In the extended style a
  // title 22 high at y 24 ends at 56 with its gap, and the point is moved on to 112.
  F.y = std::max(F.y, MinY);

  F.versionLabel->SetWidth(F.w);
  F.descriptionLabel->SetWidth(F.w);
  F.copyrightLabel->SetWidth(F.w);
  const std::string version =
      useDefault_ && IsBlank(version_) ? "Version " + JovApplication->Version() : version_;
  F.Place(F.versionLabel, version, 4);
  if (IsBlank(description_)) F.y += 24;
  else F.Place(F.descriptionLabel, description_, 24);
  F.Place(F.copyrightLabel, CopyrightText(), 1);
  if (IsBlank(jump_)) {
    F.y += 6;
  } else {
    F.linkLabel->SetWidth(F.w);
    F.Place(F.linkLabel, jump_, 6);
  }

  F.bevel->SetBounds(F.x, F.y, F.w, 2);
  F.y += 9;
}

// The memory and processor (or free resources) lines in two columns.
void TJovAboutDlg::PlaceSystemInfo(TAboutForm& F) {
  // From here on w is the width of one column, 150 pixels at 96 dots per inch, no longer that of
  // the texts above.
  F.w = int(std::lround(150.0 * F.form->PixelsPerInch() / 96));
  MEMORYSTATUSEX memory{};
  // GlobalMemoryStatusEx fails unless the length is filled in before the call.
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  const long long kb = std::llround(double(memory.ullTotalPhys) / 1024);
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  F.infoLeft->SetWidth(F.w);
  F.infoRight->SetWidth(F.w);
  if (JovIsWinNT()) {
    // Each label holds two lines parted by \r, so the values in the right column stand level with
    // their names in the left. The gap of 0 keeps y for both.
    F.Place(F.infoLeft, std::string(kAvailableMemory) + "\r" + kPlatformCpu, 0);
    F.x += F.infoLeft->Width();
    F.Place(F.infoRight,
            Format("%d KB\r%dx %s", int(kb), int(system.dwNumberOfProcessors),
                   (ProcessorTypeText(system.dwProcessorType) + " " + kOrCompatible).c_str()),
            0);
  } else {
    F.Place(F.infoLeft, std::string(kAvailableMemory) + "\r" + kSystemResources, 0);
    F.x += F.infoLeft->Width();
    F.Place(F.infoRight, Format("%d KB\r%d%% %s", int(kb), GetFreeResources(0), kFree), 0);
  }
  // The taller column decides where the buttons go.
  F.y += std::max(F.infoLeft->Height(), F.infoRight->Height()) + 24;
}

// OK at the right, the custom button beside it, their hints, and the form's
// height to hold them.
void TJovAboutDlg::PlaceButtons(TAboutForm& F) const {
  TButton* ok = F.ok;
  TButton* custom = F.custom;
  // Set from the right edge inwards. With a client width of 434 and buttons 75 wide, OK starts at
  // 353 and the custom button at 272.
  ok->SetBounds(F.form->ClientWidth() - ok->Width() - 6, F.y, ok->Width(), ok->Height());
  custom->SetBounds(ok->Left() - custom->Width() - 6, F.y, custom->Width(), custom->Height());
  // Hints go by index: 0 for OK, 1 for the custom button, 2 for the picture. A shorter list leaves
  // the rest without one.
  if (ShowHints() && Hints()->Count() > 0) {
    F.form->SetShowHint(true);
    ok->SetHint(Hints()->Strings(0));
    if (Hints()->Count() > 1) custom->SetHint(Hints()->Strings(1));
    if (Hints()->Count() > 2) F.picture->SetHint(Hints()->Strings(2));
  }
  // Needs the final place of the OK button. It sets the client height, so the caption and border
  // are not taken from the room.
  F.form->SetClientHeight(ok->Top() + ok->Height() + 6);
}

// The caption and custom button, the owner's customizing, then the form
// centred, brought in with the effect, painted, and shown modally.
void TJovAboutDlg::ShowAboutForm(TAboutForm& F, TForm* OwnerForm) {
  TForm* form = F.form.get();
  form->SetCaption(!captionTitle_.empty() ? captionTitle_ : kInfo + Application->Title() + "...");
  if (!customButton_.empty()) {
    // The custom button gets no modal result here, so a click runs its handler and does not by
    // itself close the form.
    F.custom->SetCaption(customButton_);
    F.custom->SetVisible(true);
    if (OnCustomClick) F.custom->OnClick = OnCustomClick;
  }
  // Called after the caption, texts and buttons are set, so the handler can change them, and
  // before the centring, so that a size it changes is taken into account.
  if (OnCustomize) OnCustomize(form);
  if (OwnerForm) ShowCentredOver(OwnerForm, form, false);
  else CenterOnScreen(form);
  if (Effect() == deExplode) Explode(form, -1, -1, 40, JovApplication->ExplodeDelay());
  else if (Effect() == deExplodeExt) ExplodeExt(form, -1, -1, 40, 20, 10, JovApplication->ExplodeDelay(), true);
  if (CaptionFill()) {
    F.styler->SetColors(Colors());
    F.styler->SetEnabled(true);
  }
  if (ImageList()) {
    F.back->SetImageList(ImageList());
    F.back->SetListIndex(ListIndex());
    F.back->SetImageIndex(ImageIndex());
    F.back->SetEnabled(true);
  }
  form->ShowModal();
}
