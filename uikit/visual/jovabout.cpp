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
constexpr char kInfo[] = "Info ";

// The icon on a raised plate with a shadow, twice its size.
void ExtendedIcon(TIcon* Icon, TBitmap* Out) {
  TBitmap plain;
  IconToBitmap(&plain, Icon, clBtnFace);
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
  static const TClassInfo info = TClassInfo::Of<TJovBaseDialog>(
      "TJovBaseDialog", {Published("CaptionFill", &D::CaptionFill, &D::SetCaptionFill),
                         Published("Colors", &D::Colors, &D::SetColors),
                         Published("Effect", &D::Effect, &D::SetEffect),
                         Published("Hints", &D::Hints, &D::SetHints),
                         Published("ShowHints", &D::ShowHints, &D::SetShowHints)});
  return &info;
}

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
  if (useDefault_ && IsBlank(copyright_)) return "\rCopyright \xA9 by " + JovApplication->Company();
  return copyright_;
}

bool TJovAboutDlg::Execute(TForm* OwnerForm) {
  return style_ == bsJov ? ExecuteJov(OwnerForm) : ExecuteStandard(OwnerForm);
}

bool TJovAboutDlg::ExecuteStandard(TForm* OwnerForm) {
  std::string app = TitleText();
  if (!captionTitle_.empty()) app += "#" + captionTitle_;
  // The shell's buffers hold 255 characters.
  app = app.substr(0, 255);
  const std::string other = CopyrightText().substr(0, 255);
  HWND owner = OwnerForm && OwnerForm->HandleAllocated() ? OwnerForm->Handle() : nullptr;
  HICON icon = Application->Icon() && !Application->Icon()->Empty() ? Application->Icon()->Handle() : nullptr;
  return JovShellAbout()(owner, app, other, icon) != 0;
}

bool TJovAboutDlg::ExecuteJov(TForm* OwnerForm) {
  const std::string title = TitleText();
  std::unique_ptr<TForm> form(new TForm(Application));
  form->SetBorderStyle(bsDialog);
  form->Font()->SetName("MS Sans Serif");
  form->Font()->SetHeight(-11);
  form->Font()->SetColor(clWindowText);
  form->SetPosition(poDefault);
  form->SetPixelsPerInch(96);
  // The window first: a default position also sizes a new window.
  form->HandleNeeded();
  form->SetWidth(int(std::lround(440.0 * form->PixelsPerInch() / 96)));

  auto* picture = new TImage(form.get());
  picture->SetParent(form.get());
  picture->SetBounds(15, 7, 105, 105);
  picture->SetStretch(true);
  auto* ok = new TButton(form.get());
  ok->SetParent(form.get());
  ok->SetCaption("OK");
  ok->SetModalResult(mrOk);
  ok->SetDefault(true);
  ok->SetCancel(true);
  ok->SetTabOrder(0);
  auto* custom = new TButton(form.get());
  custom->SetParent(form.get());
  custom->SetTabOrder(1);
  custom->SetVisible(false);
  auto* bevel = new TBevel(form.get());
  bevel->SetParent(form.get());
  bevel->SetShape(bsTopLine);
  bevel->SetHeight(3);
  auto label = [&form] {
    auto* l = new TJovSimpleLabel(form.get());
    l->SetParent(form.get());
    l->SetMultiLine(true);
    l->SetShowAccelChar(false);
    return l;
  };
  TJovSimpleLabel* titleLabel = label();
  titleLabel->SetBounds(93, 18, titleLabel->Width(), titleLabel->Height());
  titleLabel->Font()->SetName("Arial");
  titleLabel->Font()->SetStyle({fsBold});
  titleLabel->Font()->SetSize(appNameSize_);
  titleLabel->Font3D()->SetStyle(tdSunken);
  TJovSimpleLabel* versionLabel = label();
  versionLabel->Font()->SetStyle({fsBold});
  TJovSimpleLabel* descriptionLabel = label();
  TJovSimpleLabel* copyrightLabel = label();
  TJovSimpleLabel* infoLeft = label();
  TJovSimpleLabel* infoRight = label();
  TJovSimpleLabel* linkLabel = label();
  linkLabel->SetJumpMode(jmInternet);
  auto* styler = new TJovFormStyler(form.get());
  styler->SetEnabled(false);
  styler->SetOptions({fsAdjustRect, fsUseDefaultFont, fsUseFormCaption});
  auto* back = new TJovBack(form.get());
  back->SetEnabled(false);

  int x = 0, y = 0, w = 0;
  auto place = [&](TJovSimpleLabel* Label, const std::string& Text, int Gap) {
    if (Text.empty()) return;
    Label->SetCaption(Text);
    const int width = x + w > form->ClientWidth() ? form->ClientWidth() - 6 : w;
    Label->SetBounds(x, y, width, Label->Height());
    if (Gap != 0) y += Gap + Label->Height();
  };

  TIcon* appIcon = Application->Icon();
  int minY = 0;
  switch (iconStyle_) {
    case isNone:
      form->SetWidth(340);
      picture->SetVisible(false);
      x = 10;
      y = 10;
      w = form->ClientWidth() - 20;
      minY = 60;
      break;
    case isStandard:
      picture->SetLeft(13);
      if (appIcon && !appIcon->Empty()) picture->Picture()->SetIcon(appIcon);
      form->SetWidth(form->Width() - 30);
      x = 60;
      y = 12;
      w = form->ClientWidth() - 70;
      minY = 66;
      break;
    case isExtended: {
      TBitmap plate;
      if (appIcon && !appIcon->Empty()) ExtendedIcon(appIcon, &plate);
      if (!plate.Empty()) picture->Picture()->SetBitmap(&plate);
      x = picture->Left() + picture->Width() + 8;
      y = 24;
      w = form->ClientWidth() - x - 6;
      minY = picture->Top() + picture->Height();
      break;
    }
  }
  titleLabel->SetWidth(w);
  place(titleLabel, title, 10);
  y = std::max(y, minY);

  versionLabel->SetWidth(w);
  descriptionLabel->SetWidth(w);
  copyrightLabel->SetWidth(w);
  const std::string version =
      useDefault_ && IsBlank(version_) ? "Version " + JovApplication->Version() : version_;
  place(versionLabel, version, 4);
  if (IsBlank(description_)) y += 24;
  else place(descriptionLabel, description_, 24);
  place(copyrightLabel, CopyrightText(), 1);
  if (IsBlank(jump_)) {
    y += 6;
  } else {
    linkLabel->SetWidth(w);
    place(linkLabel, jump_, 6);
  }

  bevel->SetBounds(x, y, w, 2);
  y += 9;
  w = int(std::lround(150.0 * form->PixelsPerInch() / 96));

  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  const long long kb = std::llround(double(memory.ullTotalPhys) / 1024);
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  infoLeft->SetWidth(w);
  infoRight->SetWidth(w);
  if (JovIsWinNT()) {
    place(infoLeft, std::string(kAvailableMemory) + "\r" + kPlatformCpu, 0);
    x += infoLeft->Width();
    place(infoRight,
          Format("%d KB\r%dx %s", int(kb), int(system.dwNumberOfProcessors),
                 (ProcessorTypeText(system.dwProcessorType) + " " + kOrCompatible).c_str()),
          0);
  } else {
    place(infoLeft, std::string(kAvailableMemory) + "\r" + kSystemResources, 0);
    x += infoLeft->Width();
    place(infoRight, Format("%d KB\r%d%% %s", int(kb), GetFreeResources(0), kFree), 0);
  }
  y += std::max(infoLeft->Height(), infoRight->Height()) + 24;

  ok->SetBounds(form->ClientWidth() - ok->Width() - 6, y, ok->Width(), ok->Height());
  custom->SetBounds(ok->Left() - custom->Width() - 6, y, custom->Width(), custom->Height());
  if (ShowHints() && Hints()->Count() > 0) {
    form->SetShowHint(true);
    ok->SetHint(Hints()->Strings(0));
    if (Hints()->Count() > 1) custom->SetHint(Hints()->Strings(1));
    if (Hints()->Count() > 2) picture->SetHint(Hints()->Strings(2));
  }
  form->SetClientHeight(ok->Top() + ok->Height() + 6);

  form->SetCaption(!captionTitle_.empty() ? captionTitle_ : kInfo + Application->Title() + "...");
  if (!customButton_.empty()) {
    custom->SetCaption(customButton_);
    custom->SetVisible(true);
    if (OnCustomClick) custom->OnClick = OnCustomClick;
  }
  if (OnCustomize) OnCustomize(form.get());
  if (OwnerForm) ShowCentredOver(OwnerForm, form.get(), false);
  else CenterOnScreen(form.get());
  if (Effect() == deExplode) Explode(form.get(), -1, -1, 40, JovApplication->ExplodeDelay());
  else if (Effect() == deExplodeExt) ExplodeExt(form.get(), -1, -1, 40, 20, 10, JovApplication->ExplodeDelay(), true);
  if (CaptionFill()) {
    styler->SetColors(Colors());
    styler->SetEnabled(true);
  }
  if (ImageList()) {
    back->SetImageList(ImageList());
    back->SetListIndex(ListIndex());
    back->SetImageIndex(ImageIndex());
    back->SetEnabled(true);
  }
  form->ShowModal();
  return true;
}
