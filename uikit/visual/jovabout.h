// The kit's about box: a non-visual component that, when executed, builds
// a dialog from its properties (program name, version, description,
// copyright, home-page link, icon, memory and processor) and shows it
// modally, or shows the shell's own about box instead.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "classes.h"
#include "forms.h"
#include "formcomponent.h"
#include "jovctrl.h"
#include "typinfo.h"

class TJovBaseDialog : public TJovContainerComponent {
  ORVO_CLASS(TJovBaseDialog, TJovContainerComponent)
  explicit TJovBaseDialog(TComponent* AOwner);
  ~TJovBaseDialog() override;

  // Owned; SetHints copies the lines.
  TStrings* Hints() const { return hints_; }
  void SetHints(TStrings* Value) { hints_->Assign(Value); }
  TJovDlgEffect Effect() const { return effect_; }
  void SetEffect(TJovDlgEffect Value) { effect_ = Value; }
  bool ShowHints() const { return showHints_; }
  void SetShowHints(bool Value) { showHints_ = Value; }
  bool CaptionFill() const { return captionFill_; }
  void SetCaptionFill(bool Value) { captionFill_ = Value; }
  uint8_t Colors() const { return colors_; }
  void SetColors(uint8_t Value) { colors_ = Value; }

  virtual bool Execute() { return false; }

 private:
  TStringList* hints_;
  TJovDlgEffect effect_ = deNone;
  bool showHints_ = true;
  bool captionFill_ = false;
  uint8_t colors_ = 32;
};

ORVO_ENUM(TJovAboutIconStyle, isNone, isStandard, isExtended)
ORVO_ENUM(TJovAboutStyle, bsStandard, bsJov)

// How the standard style reaches the shell's about box (ShellAboutA's
// result). Tests put their own in its place.
using TJovShellAbout = std::function<int(HWND Owner, const std::string& App, const std::string& Other, HICON Icon)>;
TJovShellAbout& JovShellAbout();

class TJovAboutDlg : public TJovBaseDialog {
  ORVO_CLASS(TJovAboutDlg, TJovBaseDialog)
  explicit TJovAboutDlg(TComponent* AOwner);
  ~TJovAboutDlg() override;

  const std::string& Appname() const { return appname_; }
  void SetAppname(const std::string& Value) { appname_ = Value; }
  int AppNameSize() const { return appNameSize_; }
  void SetAppNameSize(int Value) { appNameSize_ = Value; }
  const std::string& CaptionTitle() const { return captionTitle_; }
  void SetCaptionTitle(const std::string& Value) { captionTitle_ = Value; }
  const std::string& Copyright() const { return copyright_; }
  void SetCopyright(const std::string& Value) { copyright_ = Value; }
  const std::string& CustomButton() const { return customButton_; }
  void SetCustomButton(const std::string& Value) { customButton_ = Value; }
  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& Value) { description_ = Value; }
  TJovAboutIconStyle IconStyle() const { return iconStyle_; }
  void SetIconStyle(TJovAboutIconStyle Value) { iconStyle_ = Value; }
  const std::string& Jump() const { return jump_; }
  void SetJump(const std::string& Value) { jump_ = Value; }
  TJovAboutStyle Style() const { return style_; }
  void SetStyle(TJovAboutStyle Value) { style_ = Value; }
  bool UseDefault() const { return useDefault_; }
  void SetUseDefault(bool Value) { useDefault_ = Value; }
  const std::string& Version() const { return version_; }
  void SetVersion(const std::string& Value) { version_ = Value; }

  // Called with the built form before it is shown.
  TNotifyEvent OnCustomize;
  // The custom button's click handler.
  TNotifyEvent OnCustomClick;

  // True once the built dialog was closed, or the shell's box succeeded.
  bool Execute() override { return Execute(nullptr); }
  bool Execute(TForm* OwnerForm);

  // The first line: Appname, or the application's title when it is blank.
  std::string TitleText() const;
  // Copyright, or with UseDefault and a blank one the company's.
  std::string CopyrightText() const;

 private:
  struct TAboutForm;  // the built form and where its next line goes

  bool ExecuteJov(TForm* OwnerForm);
  bool ExecuteStandard(TForm* OwnerForm);
  void CreateControls(TAboutForm& F) const;
  int PlacePicture(TAboutForm& F) const;
  void PlaceTexts(TAboutForm& F, const std::string& Title, int MinY) const;
  static void PlaceSystemInfo(TAboutForm& F);
  void PlaceButtons(TAboutForm& F) const;
  void ShowAboutForm(TAboutForm& F, TForm* OwnerForm);

  std::string appname_;
  int appNameSize_ = 22;
  std::string captionTitle_;
  std::string copyright_;
  std::string customButton_;
  std::string description_;
  TJovAboutIconStyle iconStyle_ = isExtended;
  std::string jump_;
  TJovAboutStyle style_ = bsJov;
  bool useDefault_ = false;
  std::string version_;
  TIcon* icon_;  // nothing fills it: the application's icon is shown
};
