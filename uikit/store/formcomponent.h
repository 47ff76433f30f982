// TJovForm: dropped on a form, it remembers the window's placement (saved
// when the form is destroyed, restored when it is created) and optionally its
// colour and font, limits its size (in pixels or fractions of the screen),
// adapts a form designed at another resolution, shows an explode effect,
// hands shell file drops over as an event, and raises events for window
// messages the form class does not publish.
#pragma once
#include <windows.h>

#include <string>

#include "inistore.h"
#include "wndproccomponent.h"

ORVO_ENUM(TJovIniUse, ioUseLink, ioUseGlobal, ioNone)
ORVO_ENUM(TJovFormIniSaveOption, soColor, soFont, soPos, soSize, soState)
using TJovFormIniSaveOptions = TSet<TJovFormIniSaveOption>;
ORVO_ENUM(TJovFormOption, foAutoCenter, foAutoShow, foTryAdaptRes, foRestoreOnce)
using TJovFormOptions = TSet<TJovFormOption>;
ORVO_ENUM(TJovDlgEffect, deNone, deExplode, deExplodeExt)

using TJovSizingChangeEvent = TEvent<void(TObject* Sender, int XSize, int YSize, WORD Flag)>;
using TJovSendStringEvent = TEvent<void(TObject* Sender, const std::string& Section)>;
using TJovTrackInfoEvent = TEvent<void(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight)>;
using TJovMaxInfoEvent = TEvent<void(TObject* Sender, int& XPos, int& YPos, int& MaxWidth, int& MaxHeight)>;
using TJovSendIntegerEvent = TEvent<void(TObject* Sender, int Value)>;
using TJovMovingEvent = TEvent<void(TObject* Sender, int X, int Y, bool& Cancel)>;
using TJovStandardEvent = TEvent<void(TObject* Sender, bool& Cancel)>;
using TJovFMDragDropEvent = TEvent<void(TObject* Sender, int FCount, int X, int Y, TStrings* FileList)>;

// The fixed first field of a placement text.
inline constexpr const char* kJovPlacementTag = "200";

class TJovForm : public TJovWndProcComponent {
  ORVO_CLASS(TJovForm, TJovWndProcComponent)
  // While designing: JovEOneInstError when the owner is no form or already
  // holds a TJovForm.
  explicit TJovForm(TComponent* AOwner);
  // Gives the form its own OnCreate and OnDestroy back.
  ~TJovForm() override;

  TJovIniUse IniUse() const { return iniUse_; }
  void SetIniUse(TJovIniUse Value) { iniUse_ = Value; }
  TJovIniCtrl* IniLink() const { return iniLink_; }
  void SetIniLink(TJovIniCtrl* Value);
  const std::string& Section() const { return section_; }
  void SetSection(const std::string& Value) { section_ = Value; }
  // The placement's value name ("Color" and "Font" appended for the others);
  // the owner's class name without its first letter by default.
  const std::string& IniKey() const { return iniKey_; }
  void SetIniKey(const std::string& Value) { iniKey_ = Value; }
  TJovFormIniSaveOptions IniSaveOptions() const { return iniSaveOptions_; }
  void SetIniSaveOptions(TJovFormIniSaveOptions Value) { iniSaveOptions_ = Value; }
  TJovFormOptions Options() const { return options_; }
  void SetOptions(TJovFormOptions Value) { options_ = Value; }
  bool AcceptFiles() const { return acceptFiles_; }
  void SetAcceptFiles(bool Value);
  TJovDlgEffect Effect() const { return effect_; }
  void SetEffect(TJovDlgEffect Value) { effect_ = Value; }
  int DesignPPI() const { return designPPI_; }
  void SetDesignPPI(int Value) { designPPI_ = Value; }

  // 0 no value; above 0 pixels; -1 to -100 the screen's width (or height)
  // divided by its absolute value. Below -100, a maximum below the minimum
  // or a minimum above the maximum is refused.
  int TrackMinWidth() const { return limits_[kMinW]; }
  void SetTrackMinWidth(int Value) { SetLimit(kMinW, Value); }
  int TrackMinHeight() const { return limits_[kMinH]; }
  void SetTrackMinHeight(int Value) { SetLimit(kMinH, Value); }
  int TrackMaxWidth() const { return limits_[kMaxW]; }
  void SetTrackMaxWidth(int Value) { SetLimit(kMaxW, Value); }
  int TrackMaxHeight() const { return limits_[kMaxH]; }
  void SetTrackMaxHeight(int Value) { SetLimit(kMaxH, Value); }
  int MaximizedWidth() const { return limits_[kMaxSizeW]; }
  void SetMaximizedWidth(int Value) { SetLimit(kMaxSizeW, Value); }
  int MaximizedHeight() const { return limits_[kMaxSizeH]; }
  void SetMaximizedHeight(int Value) { SetLimit(kMaxSizeH, Value); }
  int MaximizedPosX() const { return limits_[kMaxPosX]; }
  void SetMaximizedPosX(int Value) { SetLimit(kMaxPosX, Value); }
  int MaximizedPosY() const { return limits_[kMaxPosY]; }
  void SetMaximizedPosY(int Value) { SetLimit(kMaxPosY, Value); }

  TNotifyEvent OnMove;
  TJovSizingChangeEvent OnSize;
  TNotifyEvent OnSysColorChange;
  TJovSendStringEvent OnIniChange;
  TJovSendStringEvent OnDevModeChange;
  TNotifyEvent OnFontChange;
  TNotifyEvent OnTimeChange;
  TJovTrackInfoEvent OnTrackInfo;
  TJovMaxInfoEvent OnMaximizeInfo;
  TNotifyEvent OnPaintIcon;
  TJovSendIntegerEvent OnSpoolerStatus;
  TJovSendIntegerEvent OnCompacting;
  TJovMovingEvent OnMoving;
  TJovStandardEvent OnAPMSuspendRequest;
  TNotifyEvent OnAPMResume;
  TNotifyEvent OnAPMCriticalResume;
  TJovSizingChangeEvent OnDisplayChange;
  TJovFMDragDropEvent OnFMDragDrop;
  TNotifyEvent OnNoRestoreData;

  // The placement (and colour and font, as IniSaveOptions say) from and to
  // the store IniUse names. A stored text that is no placement counts as
  // none; a colour or font that does not convert is left alone.
  void RestoreState();
  void SaveState();
  // The limits in pixels for the kept screen size.
  void UpdateLimits();
  // Scales the form's controls from DesignPPI to the screen's resolution,
  // once, when the form is Scaled.
  void AdaptResolution();
  // Chained in front of the form's OnCreate and OnDestroy.
  void FormCreateHook(TObject* Sender);
  void FormDestroyHook(TObject* Sender);

  // The screen size the limits are computed for.
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  // A limit in pixels (the order of the Track... and Maximized... values).
  int PixelLimit(int Index) const { return pixels_[Index]; }

  void ReadState(TReader* Reader) override;
  void Install() override;
  void Uninstall() override;
  void WndProc(TMessage& Message) override;

  enum { kMinW, kMinH, kMaxW, kMaxH, kMaxSizeW, kMaxSizeH, kMaxPosX, kMaxPosY, kLimitCount };

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TJovIniCtrl* Store() const;
  TForm* OwnerForm() const { return dynamic_cast<TForm*>(Owner()); }
  void ApplyPlacement(const std::string& Text);
  void SetLimit(int Index, int Value);
  int ToPixels(int Index, int Value) const;
  void HandleMessage(TMessage& Message);
  void DropFiles(HDROP Drop);

  TJovIniUse iniUse_ = ioNone;
  TJovIniCtrl* iniLink_ = nullptr;
  std::string section_ = "Common";
  std::string iniKey_;
  TJovFormIniSaveOptions iniSaveOptions_{soPos, soSize, soState};
  TJovFormOptions options_{foAutoShow};
  bool acceptFiles_ = false;
  TJovDlgEffect effect_ = deNone;
  int designPPI_ = 96;
  int limits_[kLimitCount] = {};
  int pixels_[kLimitCount] = {};
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  TNotifyEvent savedOnCreate_;
  TNotifyEvent savedOnDestroy_;
  bool restored_ = false;
  bool adapted_ = false;
};
