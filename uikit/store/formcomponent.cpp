/*
 * Works along two paths. Around the form's life it puts its own handlers in front of the form's
 * OnCreate and OnDestroy: creation reads the stored placement, colour and font, then applies the
 * size limits and the scaling, and destruction writes the state back. While the window lives,
 * WndProc sees its messages first, turns them into events or limits, and passes them on. Both
 * paths share the limits, kept once as entered and once in pixels, and the screen size from which
 * the pixels are computed. ReadState must therefore run before the form's OnCreate fires, or
 * nothing is restored.
 */
#include "formcomponent.h"

#include <algorithm>
#include <cstdlib>

#include "kitroutines.h"
#include "screeneffects.h"

// The table is a local static, so it is built on the first call, and later calls return the same
// address.
TClass TJovForm::StaticClassType() {
  using F = TJovForm;
  static const TClassInfo info = TClassInfo::Of<F>(
      "TJovForm", {Published("IniUse", &F::IniUse, &F::SetIniUse),
                   Published("IniLink", &F::IniLink, &F::SetIniLink),
                   Published("Section", &F::Section, &F::SetSection),
                   Published("IniKey", &F::IniKey, &F::SetIniKey),
                   Published("IniSaveOptions", &F::IniSaveOptions, &F::SetIniSaveOptions),
                   Published("Options", &F::Options, &F::SetOptions),
                   Published("AcceptFiles", &F::AcceptFiles, &F::SetAcceptFiles),
                   Published("Effect", &F::Effect, &F::SetEffect),
                   Published("DesignPPI", &F::DesignPPI, &F::SetDesignPPI),
                   Published("TrackMinWidth", &F::TrackMinWidth, &F::SetTrackMinWidth),
                   Published("TrackMinHeight", &F::TrackMinHeight, &F::SetTrackMinHeight),
                   Published("TrackMaxWidth", &F::TrackMaxWidth, &F::SetTrackMaxWidth),
                   Published("TrackMaxHeight", &F::TrackMaxHeight, &F::SetTrackMaxHeight),
                   Published("MaximizedWidth", &F::MaximizedWidth, &F::SetMaximizedWidth),
                   Published("MaximizedHeight", &F::MaximizedHeight, &F::SetMaximizedHeight),
                   Published("MaximizedPosX", &F::MaximizedPosX, &F::SetMaximizedPosX),
                   Published("MaximizedPosY", &F::MaximizedPosY, &F::SetMaximizedPosY),
                   PublishedField("OnMove", &F::OnMove),
                   PublishedField("OnSize", &F::OnSize),
                   PublishedField("OnSysColorChange", &F::OnSysColorChange),
                   PublishedField("OnIniChange", &F::OnIniChange),
                   PublishedField("OnDevModeChange", &F::OnDevModeChange),
                   PublishedField("OnFontChange", &F::OnFontChange),
                   PublishedField("OnTimeChange", &F::OnTimeChange),
                   PublishedField("OnTrackInfo", &F::OnTrackInfo),
                   PublishedField("OnMaximizeInfo", &F::OnMaximizeInfo),
                   PublishedField("OnPaintIcon", &F::OnPaintIcon),
                   PublishedField("OnSpoolerStatus", &F::OnSpoolerStatus),
                   PublishedField("OnCompacting", &F::OnCompacting),
                   PublishedField("OnMoving", &F::OnMoving),
                   PublishedField("OnAPMSuspendRequest", &F::OnAPMSuspendRequest),
                   PublishedField("OnAPMResume", &F::OnAPMResume),
                   PublishedField("OnAPMCriticalResume", &F::OnAPMCriticalResume),
                   PublishedField("OnDisplayChange", &F::OnDisplayChange),
                   PublishedField("OnFMDragDrop", &F::OnFMDragDrop),
                   PublishedField("OnNoRestoreData", &F::OnNoRestoreData)});
  return &info;
}

TJovForm::TJovForm(TComponent* AOwner) : TJovWndProcComponent(AOwner) {
  SetOwnWindow(true);
  // A form of class TMainForm gets the key "MainForm". This is a default that SetIniKey can
  // replace, so two forms of one class share a key unless their sections or keys are set apart.
  if (TForm* form = OwnerForm()) iniKey_ = form->ClassName().substr(1);
  else iniKey_ = "Form";
  screenWidth_ = Screen->Width();
  screenHeight_ = Screen->Height();
  if (ComponentState().Contains(csDesigning) && IsInvalidOwner(AOwner, StaticClassType(), false))
    throw JovEOneInstError("TJovForm", 0);
}

TJovForm::~TJovForm() {
  // The form's own handlers go back, should the form outlive this component.
  if (TForm* form = OwnerForm()) {
    // A handler is put back only while the form's event still points at this object. If other code
    // has assigned its own handler since ReadState, that one stays.
    if (form->OnCreate.Method().Data == this) form->OnCreate = savedOnCreate_;
    if (form->OnDestroy.Method().Data == this) form->OnDestroy = savedOnDestroy_;
  }
}

// ---------------------------------------------------------------------------
// Properties

void TJovForm::SetIniLink(TJovIniCtrl* Value) {
  // Leaving early on an unchanged link keeps the free notification in place. Otherwise the old
  // store is told to forget this component and the new one to report its destruction, which is how
  // Notification learns that iniLink_ must be cleared.
  if (Value == iniLink_) return;
  if (iniLink_) iniLink_->RemoveFreeNotification(this);
  iniLink_ = Value;
  if (Value) Value->FreeNotification(this);
}

void TJovForm::Notification(TComponent* AComponent, TOperation Operation) {
  TJovWndProcComponent::Notification(AComponent, Operation);
  // Removal is handled before the look at iniUse_, because a link may be set in any mode and would
  // otherwise dangle once its store is destroyed. The automatic linking further down is for
  // ioUseLink alone.
  if (Operation == opRemove) {
    if (AComponent == iniLink_) iniLink_ = nullptr;
    return;
  }
  if (iniUse_ != ioUseLink) return;
  if (AComponent == this) {
    // Placed on a form that holds exactly one store: that one.
    TJovIniCtrl* only = nullptr;
    int count = 0;
    for (int i = 0; Owner() && i < Owner()->ComponentCount(); ++i)
      if (auto* store = dynamic_cast<TJovIniCtrl*>(Owner()->Components(i))) {
        only = store;
        ++count;
      }
    if (count == 1) SetIniLink(only);
  } else if (auto* store = dynamic_cast<TJovIniCtrl*>(AComponent); store && !iniLink_) {
    SetIniLink(store);
  }
}

void TJovForm::SetAcceptFiles(bool Value) {
  // The value is kept even when no window can take it yet; Install applies it then.
  acceptFiles_ = Value;
  if (Enabled() && !ComponentState().Contains(csDesigning))
    if (HWND wnd = GetWindowHandle()) DragAcceptFiles(wnd, Value);
}

// Zero and positive values pass unchanged; a negative one divides the kept screen size, as an
// integer division. On a 1920 by 1080 screen, -4 as a width gives 480 and -3 as a height gives
// 360. The index decides which side of the screen is divided, so a new horizontal limit has to be
// added to this test.
int TJovForm::ToPixels(int Index, int Value) const {
  if (Value >= 0) return Value;
  const bool across = Index == kMinW || Index == kMaxW || Index == kMaxSizeW || Index == kMaxPosX;
  return (across ? screenWidth_ : screenHeight_) / std::abs(Value);
}

// Stores a limit both as entered and in pixels, or leaves both untouched when it is refused; the
// caller gets no sign of a refusal. The order of calls matters: to go from 400..800 to 1000..1200,
// the maximum must be raised first, since a minimum of 1000 is refused while the maximum is still
// 800.
void TJovForm::SetLimit(int Index, int Value) {
  if (Value < -100) return;
  const int pixels = ToPixels(Index, Value);
  // The offsets of 2 pair each minimum with its maximum and rest on the order of the enum: kMinW,
  // kMinH, kMaxW, kMaxH. Zero means no limit and skips the comparison. The Maximized... values
  // have no partner and are not compared.
  switch (Index) {
    case kMaxW:
    case kMaxH:
      if (pixels != 0 && pixels < pixels_[Index - 2]) return;
      break;
    case kMinW:
    case kMinH:
      if (pixels != 0 && pixels_[Index + 2] > 0 && pixels > pixels_[Index + 2]) return;
      break;
  }
  limits_[Index] = Value;
  pixels_[Index] = pixels;
}

// Starts again from the entered values, so a limit cut down for a small screen regains its size
// when the screen grows. The maxima are cut to the screen before the minima are cut to the maxima:
// with a width of 1280, a range of 1400..1600 becomes 1280..1280. Only pixels_ changes, so the
// published properties still return what was set.
void TJovForm::UpdateLimits() {
  for (int i = 0; i < kLimitCount; ++i) pixels_[i] = ToPixels(i, limits_[i]);
  if (pixels_[kMaxW] > screenWidth_) pixels_[kMaxW] = screenWidth_;
  if (pixels_[kMaxH] > screenHeight_) pixels_[kMaxH] = screenHeight_;
  if (pixels_[kMaxW] != 0 && pixels_[kMinW] > pixels_[kMaxW]) pixels_[kMinW] = pixels_[kMaxW];
  if (pixels_[kMaxH] != 0 && pixels_[kMinH] > pixels_[kMaxH]) pixels_[kMinH] = pixels_[kMaxH];
}

// ---------------------------------------------------------------------------
// Loading, installing

void TJovForm::ReadState(TReader* Reader) {
  // The inherited call comes first because the tests below depend on state that loading may set,
  // such as Enabled.
  TJovWndProcComponent::ReadState(Reader);
  if (ComponentState().Contains(csDesigning) || !Enabled()) return;
  TForm* form = OwnerForm();
  if (!form) return;
  restored_ = false;
  // The form's present handlers are kept before the hooks take their place; the hooks call them at
  // their end. An OnCreate assigned after this point replaces the hook, and with it the restoring.
  savedOnCreate_ = form->OnCreate;
  savedOnDestroy_ = form->OnDestroy;
  form->OnCreate = TNotifyEvent(this, &TJovForm::FormCreateHook);
  form->OnDestroy = TNotifyEvent(this, &TJovForm::FormDestroyHook);
}

void TJovForm::Install() {
  TJovWndProcComponent::Install();
  if (!Enabled() || ComponentState().Contains(csDesigning)) return;
  if (HWND wnd = GetWindowHandle()) DragAcceptFiles(wnd, acceptFiles_);
  UpdateLimits();
}

void TJovForm::Uninstall() {
  // Undoes what Install asked of the window while the component is still hooked to it, hence
  // before the inherited call.
  if (!ComponentState().Contains(csDesigning))
    if (HWND wnd = GetWindowHandle()) DragAcceptFiles(wnd, FALSE);
  TJovWndProcComponent::Uninstall();
}

// ---------------------------------------------------------------------------
// Creation and destruction of the form

void TJovForm::FormCreateHook(TObject* Sender) {
  TForm* form = OwnerForm();
  // With foRestoreOnce a second creation skips restoring, limits and scaling alike, but the form's
  // own handler below still runs.
  if (form && Enabled() && !ComponentState().Contains(csDesigning) &&
      !(options_.Contains(foRestoreOnce) && restored_)) {
    // A store that cannot be read is reported, and the form's own creation
    // still runs.
    try {
      RestoreState();
      // Set only after RestoreState has returned, so a store that throws leaves the flag false and
      // the next creation tries again.
      restored_ = true;
      switch (form->WindowState()) {
        case wsNormal: {
          int w = form->Width(), h = form->Height();
          // The maximum is applied before the minimum, so the minimum would win if they disagreed.
          // A stored width of 2000 with limits 400..1600 becomes 1600, and a width of 300 becomes
          // 400. SetBounds is skipped when nothing changed.
          if (pixels_[kMaxW] > 0 && w > pixels_[kMaxW]) w = pixels_[kMaxW];
          if (pixels_[kMaxH] > 0 && h > pixels_[kMaxH]) h = pixels_[kMaxH];
          if (pixels_[kMinW] > 0 && w < pixels_[kMinW]) w = pixels_[kMinW];
          if (pixels_[kMinH] > 0 && h < pixels_[kMinH]) h = pixels_[kMinH];
          if (w != form->Width() || h != form->Height()) form->SetBounds(form->Left(), form->Top(), w, h);
          break;
        }
        case wsMaximized:
          if (pixels_[kMaxPosX] > 0) form->SetLeft(pixels_[kMaxPosX]);
          if (pixels_[kMaxPosY] > 0) form->SetTop(pixels_[kMaxPosY]);
          if (pixels_[kMaxSizeW] > 0) form->SetWidth(pixels_[kMaxSizeW]);
          if (pixels_[kMaxSizeH] > 0) form->SetHeight(pixels_[kMaxSizeH]);
          break;
        case wsMinimized:
          break;
      }
      if (options_.Contains(foTryAdaptRes)) AdaptResolution();
    } catch (...) {
      ApplicationHandleException(this);
    }
  }
  if (savedOnCreate_) {
    // The call goes through a local copy because the handler may destroy this component, and
    // savedOnCreate_ with it. Nothing here touches a member after the call.
    TNotifyEvent handler = savedOnCreate_;
    handler(Sender);
  }
}

void TJovForm::FormDestroyHook(TObject* Sender) {
  // The state is saved before the form's own OnDestroy runs, so what that handler does to the
  // window is not stored.
  if (Enabled() && !ComponentState().Contains(csDesigning)) {
    // A store that cannot be written is reported; the form's own
    // destruction still runs.
    try {
      SaveState();
    } catch (...) {
      ApplicationHandleException(this);
    }
  }
  if (savedOnDestroy_) {
    TNotifyEvent handler = savedOnDestroy_;
    handler(Sender);
  }
}

// ---------------------------------------------------------------------------
// Placement, colour and font

TJovIniCtrl* TJovForm::Store() const {
  // The result is null for ioNone and for ioUseLink without a link; RestoreState and SaveState
  // then do nothing.
  switch (iniUse_) {
    case ioUseLink: return iniLink_;
    case ioUseGlobal: return JovApplication->IniCtrl();
    default: return nullptr;
  }
}

namespace {
// The seven numbers of a placement text; false when it is none.
bool ParsePlacement(const std::string& Text, int (&Fields)[7]) {
  // The fields are the tag, the flags, the show command, then left, top, right and bottom, in the
  // order SaveState writes them. "200,0,1,100,80,900,680" is a normal window of 800 by 600 at
  // 100,80. On a false result Fields may be partly filled and must not be used.
  TStringList parts;
  SplitText(Text, ',', &parts);
  if (parts.Count() != 7 || parts[0] != kJovPlacementTag) return false;
  try {
    for (int i = 0; i < 7; ++i) Fields[i] = StrToInt(parts[i]);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}
// A window closed while minimised comes back as it was before: normal, or
// maximised when it was maximised then.
UINT RestoredShowCommand(UINT Stored, UINT Flags) {
  switch (Stored) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: return (Flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    default: return Stored;
  }
}

// Keeps a normal placement (in workspace coordinates) wholly inside the
// work area of the monitor nearest to it: a monitor removed or a window
// dragged off an edge must not leave it out of reach.
void KeepOnAMonitor(RECT& Normal) {
  // Workspace coordinates count from the work area's corner, while MonitorFromRect wants screen
  // coordinates, so the origin is added here and taken off at the end. Take a single monitor with
  // the work area 0,40 to 1920,1080 and a stored rectangle 1800,0 to 2600,600. On screen that is
  // 1800,40 to 2600,640; its left edge moves to 1920 - 800 = 1120, and the result is 1120,0 to
  // 1920,600.
  RECT primary{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &primary, 0);
  RECT r = Normal;
  OffsetRect(&r, primary.left, primary.top);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return;
  const RECT& work = info.rcWork;
  // The size is fitted first. That keeps work.right - width at or above work.left, as std::clamp
  // requires of its bounds, and turns an inverted rectangle into one of size zero.
  const LONG width = std::clamp<LONG>(r.right - r.left, 0, work.right - work.left);
  const LONG height = std::clamp<LONG>(r.bottom - r.top, 0, work.bottom - work.top);
  r.left = std::clamp(r.left, work.left, work.right - width);
  r.top = std::clamp(r.top, work.top, work.bottom - height);
  r.right = r.left + width;
  r.bottom = r.top + height;
  OffsetRect(&r, -primary.left, -primary.top);
  Normal = r;
}
}  // namespace

void TJovForm::ApplyPlacement(const std::string& Text) {
  TForm* form = OwnerForm();
  if (!form) return;
  // With neither position, size nor state to restore, the form is left as it is unless it is meant
  // to be screen-centred. On this return foAutoCenter has no effect and OnNoRestoreData is not
  // raised.
  if (!iniSaveOptions_.Contains(soPos) && !iniSaveOptions_.Contains(soSize) &&
      !iniSaveOptions_.Contains(soState) && form->Position() != poScreenCenter)
    return;
  HWND wnd = form->Handle();
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  // The current placement is read first so that the parts IniSaveOptions leaves out go back to the
  // window unchanged.
  GetWindowPlacement(wnd, &wp);
  int f[7];
  if (!ParsePlacement(Text, f)) {
    if (options_.Contains(foAutoCenter)) CenterOnScreen(form);
    if (OnNoRestoreData) OnNoRestoreData(this);
    return;
  }
  if (iniSaveOptions_.Contains(soState)) {
    wp.flags = UINT(f[1]);
    // A window saved while minimised opens normal or maximised according to the stored flags.
    // Without foAutoShow it stays hidden whatever was stored, and showing it is left to the
    // program.
    wp.showCmd = options_.Contains(foAutoShow) ? RestoredShowCommand(UINT(f[2]), wp.flags) : SW_HIDE;
  } else if (!IsWindowVisible(wnd)) {
    // Only a restored state may show the window.
    wp.showCmd = SW_HIDE;
  }
  const bool pos = iniSaveOptions_.Contains(soPos), size = iniSaveOptions_.Contains(soSize);
  if (pos || size) {
    RECT& r = wp.rcNormalPosition;
    if (pos && size) {
      r = RECT{f[3], f[4], f[5], f[6]};
    } else if (pos) {
      // Position alone keeps the form's present size: a stored corner of 100,80 and a form of 640
      // by 480 give 100,80 to 740,560.
      r = RECT{f[3], f[4], f[3] + form->Width(), f[4] + form->Height()};
    } else {
      r.right = form->Left() + (f[5] - f[3]);
      r.bottom = form->Top() + (f[6] - f[4]);
    }
    KeepOnAMonitor(r);
  }
  SetWindowPlacement(wnd, &wp);
}

void TJovForm::RestoreState() {
  TJovIniCtrl* store = Store();
  TForm* form = OwnerForm();
  if (!store || !form) return;
  ApplyPlacement(store->ReadString(section_, iniKey_, ""));
  // A stored colour or font that does not convert is left alone: a
  // damaged value must not stop the form.
  if (iniSaveOptions_.Contains(soColor)) {
    const std::string text = store->ReadString(section_, iniKey_ + "Color", "");
    if (!text.empty()) {
      try {
        form->SetColor(StringToColor(text));
      } catch (const EConvertError&) {
      }
    }
  }
  if (iniSaveOptions_.Contains(soFont)) {
    const std::string text = store->ReadString(section_, iniKey_ + "Font", "");
    if (!text.empty()) {
      // The text is converted into a copy of the form's font, so a conversion that fails midway
      // leaves the form's font whole.
      TFont font;
      font.Assign(form->Font());
      try {
        TextToFont(text, &font);
        form->Font()->Assign(&font);
      } catch (const EConvertError&) {
      }
    }
  }
}

void TJovForm::SaveState() {
  TJovIniCtrl* store = Store();
  TForm* form = OwnerForm();
  if (!store || !form) return;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(form->Handle(), &wp);
  // The normal rectangle is stored rather than the present bounds, so a window closed maximised
  // still knows the size to return to.
  const RECT& r = wp.rcNormalPosition;
  // The placement is written in full whatever IniSaveOptions says; the choice is made on
  // restoring. The leading 200 must match kJovPlacementTag, or ParsePlacement rejects the text.
  store->WriteString(section_, iniKey_,
                     JoinIntegers({200, int(wp.flags), int(wp.showCmd), int(r.left), int(r.top), int(r.right),
                                   int(r.bottom)},
                                  ','));
  // The value of an option that is off is deleted, so an old colour or font does not come back
  // when the option is turned on later.
  if (iniSaveOptions_.Contains(soColor)) store->WriteString(section_, iniKey_ + "Color", ColorToString(form->Color()));
  else store->DeleteKey(section_, iniKey_ + "Color");
  if (iniSaveOptions_.Contains(soFont)) store->WriteString(section_, iniKey_ + "Font", FontToText(form->Font()));
  else store->DeleteKey(section_, iniKey_ + "Font");
}

// ---------------------------------------------------------------------------
// Resolution

namespace {
// Positions are relative to the parent, so each level is scaled by the same ratio on its own.
// MulDiv rounds to the nearest integer: from 96 to 120, a width of 75 gives 93.75 and becomes 94.
void ScaleChildren(TWinControl* Parent, int To, int From) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    c->SetBounds(MulDiv(c->Left(), To, From), MulDiv(c->Top(), To, From), MulDiv(c->Width(), To, From),
                 MulDiv(c->Height(), To, From));
    if (auto* win = dynamic_cast<TWinControl*>(c)) ScaleChildren(win, To, From);
  }
}
}  // namespace

void TJovForm::AdaptResolution() {
  TForm* form = OwnerForm();
  if (adapted_ || !form || !form->Scaled()) return;
  // Set before any scaling, since a second pass would multiply the bounds again: at 144 against
  // 96, a width of 100 becomes 150 and would then become 225.
  adapted_ = true;
  form->SetPixelsPerInch(Screen->PixelsPerInch());
  // A DesignPPI of zero or below turns scaling off and keeps the divisor in ScaleChildren
  // positive.
  if (form->PixelsPerInch() == designPPI_ || designPPI_ <= 0) return;
  // The form's controls were laid out at DesignPPI and nothing has scaled
  // them yet: they grow (or shrink) with the screen's resolution.
  ScaleChildren(form, form->PixelsPerInch(), designPPI_);
}

// ---------------------------------------------------------------------------
// Messages

void TJovForm::WndProc(TMessage& Message) {
  if (!Enabled()) {
    TJovWndProcComponent::WndProc(Message);
    return;
  }
  // An event handler may destroy this component. The shared flag outlives it, and the window and
  // previous procedure are fetched beforehand, so the message can still be forwarded below without
  // touching a member.
  std::shared_ptr<bool> life = Life();
  const HWND wnd = HookedWindow();
  const WNDPROC previous = PreviousWndProc();
  try {
    HandleMessage(Message);
  } catch (...) {
    ApplicationHandleException(*life ? this : nullptr);
  }
  if (!*life) {
    Message.Result = CallWindowProcA(previous, wnd, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  // A refusal set by HandleMessage has to be noted here, because passing the message on may
  // overwrite Result.
  const bool refuseSuspend = Message.Msg == WM_POWER && Message.Result == PWR_FAIL;
  TJovWndProcComponent::WndProc(Message);
  if (Message.Msg == WM_GETMINMAXINFO) Message.Result = 0;
  if (refuseSuspend) Message.Result = PWR_FAIL;
}

namespace {
// The system may send these messages with a null pointer, which becomes an empty string here.
std::string TextAt(LPARAM LParam) {
  const char* text = reinterpret_cast<const char*>(LParam);
  return text ? std::string(text) : std::string();
}
}  // namespace

void TJovForm::HandleMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOVE:
      if (OnMove) OnMove(this);
      break;
    case WM_SYSCOLORCHANGE:
      if (OnSysColorChange) OnSysColorChange(this);
      break;
    case WM_FONTCHANGE:
      if (OnFontChange) OnFontChange(this);
      break;
    case WM_TIMECHANGE:
      if (OnTimeChange) OnTimeChange(this);
      break;
    case WM_PAINTICON:
      if (OnPaintIcon) OnPaintIcon(this);
      break;
    case WM_SIZE:
      if (OnSize) OnSize(this, LOWORD(Message.LParam), HIWORD(Message.LParam), WORD(Message.WParam));
      break;
    case WM_SHOWWINDOW:
      // A nonzero WParam means the window is being shown, and a zero LParam that a ShowWindow call
      // caused it. Changes that follow from the owner or another window therefore play no effect.
      if (Message.WParam != 0 && Message.LParam == 0) {
        if (effect_ == deExplode) Explode(OwnerForm(), -1, -1, 40, JovApplication->ExplodeDelay());
        else if (effect_ == deExplodeExt) ExplodeExt(OwnerForm(), -1, -1, 40, 20, 10, JovApplication->ExplodeDelay(), true);
      }
      break;
    case WM_WININICHANGE:
      if (OnIniChange) OnIniChange(this, TextAt(Message.LParam));
      break;
    case WM_DEVMODECHANGE:
      if (OnDevModeChange) OnDevModeChange(this, TextAt(Message.LParam));
      break;
    case WM_SPOOLERSTATUS:
      if (OnSpoolerStatus) OnSpoolerStatus(this, LOWORD(Message.LParam));
      break;
    case WM_COMPACTING:
      if (OnCompacting) OnCompacting(this, int(Message.WParam));
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      if (!info) break;
      // A handler takes the place of the stored limits: it receives the values the system
      // proposed, and pixels_ is not consulted. The track and maximise halves decide this
      // separately. Local ints are needed because the structure's LONG fields cannot bind to int&.
      if (OnTrackInfo) {
        int minW = info->ptMinTrackSize.x, minH = info->ptMinTrackSize.y;
        int maxW = info->ptMaxTrackSize.x, maxH = info->ptMaxTrackSize.y;
        OnTrackInfo(this, minW, minH, maxW, maxH);
        info->ptMinTrackSize = POINT{minW, minH};
        info->ptMaxTrackSize = POINT{maxW, maxH};
      } else {
        if (pixels_[kMaxW] > 0) info->ptMaxTrackSize.x = pixels_[kMaxW];
        if (pixels_[kMaxH] > 0) info->ptMaxTrackSize.y = pixels_[kMaxH];
        if (pixels_[kMinW] > 0) info->ptMinTrackSize.x = pixels_[kMinW];
        if (pixels_[kMinH] > 0) info->ptMinTrackSize.y = pixels_[kMinH];
      }
      if (OnMaximizeInfo) {
        int x = info->ptMaxPosition.x, y = info->ptMaxPosition.y;
        int w = info->ptMaxSize.x, h = info->ptMaxSize.y;
        OnMaximizeInfo(this, x, y, w, h);
        info->ptMaxPosition = POINT{x, y};
        info->ptMaxSize = POINT{w, h};
      } else {
        if (pixels_[kMaxPosX] > 0) info->ptMaxPosition.x = pixels_[kMaxPosX];
        if (pixels_[kMaxPosY] > 0) info->ptMaxPosition.y = pixels_[kMaxPosY];
        if (pixels_[kMaxSizeW] > 0) info->ptMaxSize.x = pixels_[kMaxSizeW];
        if (pixels_[kMaxSizeH] > 0) info->ptMaxSize.y = pixels_[kMaxSizeH];
      }
      break;
    }
    case WM_WINDOWPOSCHANGING:
      if (OnMoving) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(Message.LParam);
        bool cancel = false;
        OnMoving(this, pos->x, pos->y, cancel);
        // Only the move is refused; a change of size in the same message still goes through. The
        // message also arrives for changes of size or Z-order, so OnMoving can be raised without a
        // move.
        if (cancel) pos->flags |= SWP_NOMOVE;
      }
      break;
    case WM_POWER:
      if (Message.WParam == PWR_SUSPENDREQUEST && OnAPMSuspendRequest) {
        bool cancel = false;
        OnAPMSuspendRequest(this, cancel);
        if (cancel) Message.Result = PWR_FAIL;
      } else if (Message.WParam == PWR_SUSPENDRESUME && OnAPMResume) {
        OnAPMResume(this);
      } else if (Message.WParam == PWR_CRITICALRESUME && OnAPMCriticalResume) {
        OnAPMCriticalResume(this);
      }
      break;
    case WM_DISPLAYCHANGE:
      // The new size is stored before UpdateLimits so that fractions follow it: a width limit of
      // -2 goes from 960 to 640 when the screen changes from 1920 to 1280. The event comes last,
      // and its handler sees the new limits.
      screenWidth_ = LOWORD(Message.LParam);
      screenHeight_ = HIWORD(Message.LParam);
      UpdateLimits();
      if (OnDisplayChange) OnDisplayChange(this, screenWidth_, screenHeight_, WORD(Message.WParam));
      break;
    case WM_DROPFILES:
      if (OnFMDragDrop) DropFiles(reinterpret_cast<HDROP>(Message.WParam));
      break;
  }
}

void TJovForm::DropFiles(HDROP Drop) {
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
  if (count == 0) return;
  POINT point{};
  DragQueryPoint(Drop, &point);
  TStringList files;
  for (UINT i = 0; i < count; ++i) {
    // Without a buffer the call returns the length without the terminating zero, hence the extra
    // byte, which resize then cuts off: "C:\a.txt" has length 8 and is read into 9 bytes.
    const UINT length = DragQueryFileA(Drop, i, nullptr, 0);
    std::string name(length + 1, '\0');
    DragQueryFileA(Drop, i, name.data(), length + 1);
    name.resize(length);
    files.Add(AnsiUpperCase(name));
  }
  // Names arrive in upper case, and the point is in the window's coordinates. The list lives on
  // this stack frame, so a handler that needs the names later must copy them.
  OnFMDragDrop(this, files.Count(), point.x, point.y, &files);
}
