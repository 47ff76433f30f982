// TTwain: the TWAIN protocol on behalf of TEnhTwain.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dialogs.h"
#include "enhtwain.h"
#include "core/twain_containers.h"

DSMENTRYPROC DSM_Entry = nullptr;

namespace {

void CopyStr32(TW_STR32& To, const std::string& From) {
  std::memset(To, 0, sizeof(TW_STR32));
  std::memcpy(To, From.data(), std::min(From.size(), sizeof(TW_STR32) - 1));
}

// A TW_STR32 up to its first zero (at most 34 characters).
std::string Str32(const TW_STR32& S) { return std::string(S, strnlen(S, sizeof(TW_STR32))); }

TW_UINT32 Fix32(int Whole) { return TW_UINT32(uint16_t(Whole)); }

// The label of the error box of a source that could not be opened.
const char kNotOpened[] = "<E_OPENDS>";

const char* StatusText(TW_UINT16 Condition) {
  switch (Condition) {
    case TWCC_SUCCESS: return "Sorry, detailed error status returns success";
    case TWCC_BUMMER: return "Bummer, there is a TWAIN error";
    case TWCC_LOWMEMORY: return "Sorry, there is not enough memory to acquire";
    case TWCC_NODS: return "Sorry, no TWAIN SOURCE found in the TWAIN directory";
    case TWCC_MAXCONNECTIONS: return "Sorry, the TWAIN source is already in use";
    case TWCC_OPERATIONERROR: return nullptr;  // the source has told the user itself
    case TWCC_BADCAP: return "Sorry, capability error has occurred";
    case TWCC_BADPROTOCOL: return "Sorry, protocol error has occurred";
    case TWCC_BADVALUE: return "Sorry, bad value";
    case TWCC_SEQERROR: return "Sorry, DG DAT MSG is out of expected sequence";
    default: return "Sorry, unknown error code returned";
  }
}

}  // namespace

ORVO_CLASS_INFO(TTwain)

TTwain::TTwain(HWND Parent, TW_UINT16 MajorNum, TW_UINT16 MinorNum, TW_UINT16 Language, TW_UINT16 Country,
               const std::string& Info, TW_UINT16 ProtocolMajor, TW_UINT16 ProtocolMinor,
               TW_UINT32 SupportedGroups, const std::string& Manufacturer, const std::string& ProductFamily,
               const std::string& ProductName)
    : parent_(Parent) {
  appId_.Id = 0;  // the source manager assigns it
  appId_.Version.MajorNum = MajorNum;
  appId_.Version.MinorNum = MinorNum;
  appId_.Version.Language = Language;
  appId_.Version.Country = Country;
  CopyStr32(appId_.Version.Info, Info);
  appId_.ProtocolMajor = ProtocolMajor;
  appId_.ProtocolMinor = ProtocolMinor;
  appId_.SupportedGroups = SupportedGroups;
  CopyStr32(appId_.Manufacturer, Manufacturer);
  CopyStr32(appId_.ProductFamily, ProductFamily);
  CopyStr32(appId_.ProductName, ProductName);
}

TTwain::~TTwain() { *life_ = false; }

TW_UINT16 TTwain::Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
  // The error box asks whoever answered last for the reason.
  lastDest_ = Dest;
  if (!DSM_Entry) return TWRC_FAILURE;
  return DSM_Entry(&appId_, Dest, DG, DAT, MSG, Data);
}

// ---------------------------------------------------------------------------
// The manager and the source.

bool TTwain::OpenManager() {
  HWND parent = parent_;
  const TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
  if (rc == TWRC_SUCCESS) {
    managerOpen_ = true;
  } else if (rc == TWRC_FAILURE) {
    managerOpen_ = false;
    ErrorBox(parent_, "");
  }
  return managerOpen_;
}

bool TTwain::CloseManager() {
  if (!managerOpen_) return false;
  HWND parent = parent_;
  if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) != TWRC_SUCCESS) ErrorBox(parent_, "");
  managerOpen_ = false;
  return false;
}

bool TTwain::FindSourceByName(const char* Name) {
  TW_IDENTITY id{};
  TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
  bool found = false;
  while (rc == TWRC_SUCCESS) {
    if (!found && SameText(Str32(id.ProductName), Name)) found = true;
    id = TW_IDENTITY{};
    rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
  }
  return found;
}

int TTwain::ListSources(TStrings* List) {
  List->Clear();
  bool openedHere = false;
  if (!managerOpen_) openedHere = OpenManager();
  if (managerOpen_) {
    TW_IDENTITY id{};
    TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
    while (rc == TWRC_SUCCESS) {
      List->Add(Str32(id.ProductName));
      id = TW_IDENTITY{};
      rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
    }
    if (openedHere) CloseManager();
  }
  return List->Count();
}

bool TTwain::OpenSource() {
  if (sourceOpen_) return true;
  sourceId_.Id = 0;
  const std::string preferred = Str32(PreferredSource);
  if (FindSourceByName(preferred.c_str())) CopyStr32(sourceId_.ProductName, preferred);
  else CopyStr32(sourceId_.ProductName, "");
  if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_) == TWRC_SUCCESS) sourceOpen_ = true;
  else ErrorBox(parent_, kNotOpened);
  return sourceOpen_;
}

void TTwain::CloseSource() {
  if (!sourceOpen_) return;
  if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_) != TWRC_SUCCESS) {
    ErrorBox(parent_, "<E_CLOSEDS>");
    return;
  }
  sourceOpen_ = false;
  sourceEnabled_ = false;
}

bool TTwain::EnableSource(bool ShowUI) {
  if (!sourceOpen_) return false;
  TW_USERINTERFACE ui{};
  ui.ShowUI = ui.ModalUI = ShowUI ? 0xFFFF : 0;
  ui.hParent = parent_;
  const TW_UINT16 rc = Call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  // A source that cannot hide its user interface shows it and says so: it
  // is enabled all the same.
  const bool enabled = rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS;
  if (!enabled) ErrorBox(parent_, "<E_ENABLEDS>");
  sourceEnabled_ = enabled;
  return enabled;
}

void TTwain::DisableSource() {
  // Only an enabled source can be disabled; asking another one is out of
  // sequence.
  if (!sourceOpen_ || !sourceEnabled_) return;
  TW_USERINTERFACE ui{};
  ui.ShowUI = 0;
  ui.hParent = parent_;
  if (Call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) != TWRC_SUCCESS) {
    ErrorBox(parent_, "<E_DISABLEDS>");
    return;
  }
  sourceEnabled_ = false;
}

void TTwain::ShutDown() {
  EndTransfers();
  DisableSource();
  CloseSource();
  CloseManager();
}

// A source with images ready, or one transferred and not yet ended, cannot
// be disabled: the transfers are ended first.
void TTwain::EndTransfers() {
  if (transferState_ == 7) EndTransfer();
  if (transferState_ == 6) {
    TW_PENDINGXFERS pending{};
    Call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
  }
  transferState_ = 0;
}

bool TTwain::EndTransfer() {
  TW_PENDINGXFERS pending{};
  if (Call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) {
    // Where the source stands is unknown: what is pending is dropped.
    transferState_ = 6;
    return false;
  }
  transferState_ = pending.Count != 0 ? 6 : 0;
  return pending.Count != 0;
}

TW_UINT16 TTwain::UserSelect() {
  TW_IDENTITY scratch{};
  Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &scratch);
  const TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &scratch);
  if (rc == TWRC_SUCCESS) {
    sourceId_ = scratch;
    // The chosen source is the one opened from now on.
    std::memcpy(PreferredSource, scratch.ProductName, sizeof(TW_STR32));
  } else if (rc != TWRC_CANCEL) {
    ErrorBox(parent_, "");
  }
  return rc;
}

// ---------------------------------------------------------------------------
// Acquisition.

void TTwain::Acquire(bool ShowUI, HWND Target) {
  // One acquisition at a time: a second one while the first waits for its
  // source does nothing.
  if (waiting_) return;
  target_ = Target;
  // A source still open from an earlier acquisition (its user interface
  // still up) is closed first, so that the next one starts afresh.
  if (sourceOpen_) ShutDown();
  // A manager still open (never after a failure here) is used again: a
  // second MSG_OPENDSM is out of sequence.
  if (!managerOpen_ && !OpenManager()) return;
  // A failure has been said; the source and the manager are closed again,
  // so that Select Source and the next acquisition start afresh.
  if (!OpenSource()) {
    CloseManager();
    return;
  }
  // With its own user interface and FastUI the source keeps its settings.
  if (!ShowUI || !FastUI) SetCapabilities();
  if (!EnableSource(ShowUI)) {
    CloseSource();
    CloseManager();
    return;
  }
  if (!ShowUI) WaitForTransfer();
}

namespace {

BOOL CALLBACK CollectEnabledWindow(HWND Window, LPARAM List) {
  if (IsWindowVisible(Window) && IsWindowEnabled(Window)) reinterpret_cast<std::vector<HWND>*>(List)->push_back(Window);
  return TRUE;
}

// The thread's windows take no input while it lives (windows made
// meanwhile, a source's own progress window say, do).
class TDisabledWindows {
 public:
  TDisabledWindows() {
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&windows_));
    for (HWND w : windows_) EnableWindow(w, FALSE);
  }
  ~TDisabledWindows() {
    for (HWND w : windows_)
      if (IsWindow(w)) EnableWindow(w, TRUE);
  }

 private:
  std::vector<HWND> windows_;
};

}  // namespace

// Enabled without its user interface, the source scans and then says
// through the application's message loop that its images are ready (or
// asks to be closed). The loop runs until then; Escape gives up.
void TTwain::WaitForTransfer() {
  const std::shared_ptr<bool> life = life_;
  waiting_ = true;
  TDisabledWindows disabled;
  MSG msg;
  while (waiting_ && sourceEnabled_) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(int(msg.wParam));  // for the program's own loop
      break;
    }
    if (ProcessEvent(msg, msg.hwnd)) {
      if (!*life) return;
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      ShutDown();
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (!*life) return;
  }
  waiting_ = false;
}

bool TTwain::ProcessEvent(MSG& Message, HWND Window) {
  if (!managerOpen_ || !sourceOpen_) return false;
  TW_EVENT event{};
  event.pEvent = &Message;
  event.TWMessage = MSG_NULL;
  const TW_UINT16 rc = Call(&sourceId_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  if (event.TWMessage == MSG_XFERREADY) {
    waiting_ = false;
    TransferImages(Window);
  } else if (event.TWMessage == MSG_CLOSEDSREQ) {
    waiting_ = false;
    ShutDown();
  }
  return rc == TWRC_DSEVENT;
}

// The source has images ready: each is transferred and ended in turn, then
// the source is closed. A source that cannot describe its image has it
// dropped and is closed too, so that the next acquisition finds it ready.
void TTwain::TransferImages(HWND Window) {
  const std::shared_ptr<bool> life = life_;
  transferState_ = 6;
  TW_IMAGEINFO info{};
  if (Call(&sourceId_, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS) {
    do {
      NativeTransfer(Window);
      // The receiver of an image may have freed the component and this
      // connection with it (which ended the transfer).
      if (!*life) return;
    } while (EndTransfer());
  } else {
    ErrorBox(parent_, "<E_IMAGEINFO>");
  }
  ShutDown();
}

void TTwain::NativeTransfer(HWND) {
  const std::shared_ptr<bool> life = life_;
  for (int attempt = 1;; ++attempt) {
    TW_HANDLE handle = nullptr;  // a 32-bit source fills the low half only
    const TW_UINT16 rc = Call(&sourceId_, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    const bool done = rc == TWRC_XFERDONE;
    // Done or cancelled, the source waits for MSG_ENDXFER.
    if (done || rc == TWRC_CANCEL) transferState_ = 7;
    const bool last = done || rc == TWRC_CANCEL || attempt >= kNativeTransferAttempts;
    // The source tells why its image did not come.
    if (last && rc == TWRC_FAILURE) ErrorBox(parent_, "<E_NATIVEXFER>");
    const WPARAM dib = done && reinterpret_cast<INT_PTR>(handle) >= 32 ? reinterpret_cast<WPARAM>(handle) : 0;
    // Sent, not posted: the image is taken before the source is asked again.
    SendMessageA(target_, WM_USER, dib, 0);
    if (!*life) return;
    // After a failure the source may still have the image, and is asked
    // again a few times.
    if (last) return;
  }
}

// ---------------------------------------------------------------------------
// Capabilities.

bool TTwain::SetCapOneValue(TW_UINT16 Cap, TW_UINT16 ItemType, TW_UINT32 Value) {
  TW_UINT16 rc = TWRC_FAILURE;
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE))) {
    if (auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(block))) {
      one->ItemType = ItemType;
      one->Item = Value;
      TW_CAPABILITY cap{};
      cap.Cap = Cap;
      cap.ConType = TWON_ONEVALUE;
      cap.hContainer = block;
      rc = Call(&sourceId_, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
      GlobalUnlock(block);
    }
    GlobalFree(block);
  }
  if (rc != TWRC_SUCCESS) ErrorBox(parent_, "<capability>");
  return rc == TWRC_SUCCESS;
}

void TTwain::SetUnitsCap(TEtwUnits Value) {
  if (Value >= etwuInches) SetCapOneValue(ICAP_UNITS, TWTY_UINT16, TW_UINT32(Value - etwuInches));
}

void TTwain::SetCapabilities() {
  // The units first: the resolutions are read in them.
  SetUnitsCap(Units);
  if (XRes > 0) SetCapOneValue(ICAP_XRESOLUTION, TWTY_FIX32, Fix32(XRes));
  if (YRes > 0) SetCapOneValue(ICAP_YRESOLUTION, TWTY_FIX32, Fix32(YRes));

  TW_IMAGELAYOUT layout{};
  if (Call(&sourceId_, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout) == TWRC_SUCCESS && OnLayout) {
    OnLayout(Owner, &layout);
    Call(&sourceId_, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
  }

  SetCapOneValue(CAP_XFERCOUNT, TWTY_UINT16, 1);  // one image per acquisition
  if (Indicators == etwbTrue) SetCapOneValue(CAP_INDICATORS, TWTY_BOOL, 1);
  else if (Indicators == etwbFalse) SetCapOneValue(CAP_INDICATORS, TWTY_BOOL, 0);
  if (PixelType >= ptBW) SetCapOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TW_UINT32(PixelType - ptBW));
  if (BitDepth >= bd1) SetCapOneValue(ICAP_BITDEPTH, TWTY_UINT16, TW_UINT32(BitDepth - bd1 + 1));
  if (BDReduction >= bdrThreshold)
    SetCapOneValue(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TW_UINT32(BDReduction - bdrThreshold));
  switch (Orientation) {
    case orRot0:
    case orPortrait: SetCapOneValue(ICAP_ORIENTATION, TWTY_UINT16, 0); break;
    case orRot90: SetCapOneValue(ICAP_ORIENTATION, TWTY_UINT16, 1); break;
    case orRot180: SetCapOneValue(ICAP_ORIENTATION, TWTY_UINT16, 2); break;
    case orRot270:
    case orLandscape: SetCapOneValue(ICAP_ORIENTATION, TWTY_UINT16, 3); break;
    default: break;
  }
  if (PixelFlavor == pfChocolate) SetCapOneValue(ICAP_PIXELFLAVOR, TWTY_UINT16, 0);
  else if (PixelFlavor == pfVanilla) SetCapOneValue(ICAP_PIXELFLAVOR, TWTY_UINT16, 1);
  if (LightPath == lpReflective) SetCapOneValue(ICAP_LIGHTPATH, TWTY_UINT16, 0);
  else if (LightPath == lpTransmissive) SetCapOneValue(ICAP_LIGHTPATH, TWTY_UINT16, 1);
}

bool TTwain::EnsureOpen() {
  managerHere_ = sourceHere_ = false;
  if (!managerOpen_) managerHere_ = OpenManager();
  if (!managerOpen_) return sourceOpen_;
  if (!sourceOpen_) {
    sourceHere_ = OpenSource();
    if (!sourceOpen_) CloseTemporary();
  }
  return sourceOpen_;
}

void TTwain::CloseTemporary() {
  if (sourceHere_) CloseSource();
  if (managerHere_) CloseManager();
  managerHere_ = sourceHere_ = false;
}

template <class F>
bool TTwain::QueryCap(TW_UINT16 Cap, F Read) {
  if (!EnsureOpen()) {
    CloseTemporary();
    return false;
  }
  bool got = false;
  TW_CAPABILITY cap{};
  cap.Cap = Cap;
  cap.ConType = TWON_DONTCARE16;
  cap.hContainer = nullptr;
  if (Call(&sourceId_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap) == TWRC_SUCCESS && cap.hContainer) {
    const SIZE_T size = GlobalSize(cap.hContainer);
    if (const void* container = GlobalLock(cap.hContainer)) {
      got = Read(cap.ConType, container, size_t(size));
      GlobalUnlock(cap.hContainer);
    }
    GlobalFree(cap.hContainer);
  }
  CloseTemporary();
  return got;
}

bool TTwain::GetCapValue(TW_UINT16 Cap, TW_UINT32& Value) {
  return QueryCap(Cap, [&](TW_UINT16 ConType, const void* Container, size_t Size) {
    return twain::CurrentValue(ConType, Container, Size, Value);
  });
}

TEtwBoolean TTwain::GetCapBool(TW_UINT16 Cap) {
  TEtwBoolean result = etwbNotSupported;
  QueryCap(Cap, [&](TW_UINT16 ConType, const void* Container, size_t Size) {
    bool value = false;
    if (!twain::CurrentBool(ConType, Container, Size, value)) return false;
    result = value ? etwbTrue : etwbFalse;
    return true;
  });
  return result;
}

TEtwOrientation TTwain::GetOrientation() {
  TW_UINT32 v;
  if (!GetCapValue(ICAP_ORIENTATION, v)) return orNotSupported;
  switch (v) {
    case 0: return orPortrait;
    case 1: return orRot90;
    case 2: return orRot180;
    case 3: return orLandscape;
    default: return orUnknown;
  }
}

TEtwPixelType TTwain::GetPixelType() {
  TW_UINT32 v;
  if (!GetCapValue(ICAP_PIXELTYPE, v)) return ptNotSupported;
  return v <= 3 ? TEtwPixelType(ptBW + int(v)) : ptUnknown;
}

TEtwPixelFlavor TTwain::GetPixelFlavor() {
  TW_UINT32 v;
  if (!GetCapValue(ICAP_PIXELFLAVOR, v)) return pfNotSupported;
  return v <= 1 ? TEtwPixelFlavor(pfChocolate + int(v)) : pfUnknown;
}

TBDReduction TTwain::GetBDReduction() {
  TW_UINT32 v;
  if (!GetCapValue(ICAP_BITDEPTHREDUCTION, v)) return bdrNotSupported;
  return v <= 3 ? TBDReduction(bdrThreshold + int(v)) : bdrUnknown;
}

TEtwUnits TTwain::GetUnits() {
  TW_UINT32 v;
  if (!GetCapValue(ICAP_UNITS, v)) return etwuNotSupported;
  return v <= 5 ? TEtwUnits(etwuInches + int(v)) : etwuUnknown;
}

TBitDepth TTwain::GetBitDepth() {
  TW_UINT32 v;
  if (!GetCapValue(ICAP_BITDEPTH, v)) return bdNotSupported;
  return v >= 1 && v <= 15 ? TBitDepth(bd1 + int(v) - 1) : bdUnknown;
}

TEtwLightPath TTwain::GetLightPath() {
  TW_UINT32 v;
  if (!GetCapValue(ICAP_LIGHTPATH, v)) return lpNotSupported;
  return v <= 1 ? TEtwLightPath(lpReflective + int(v)) : lpUnknown;
}

TEtwBoolean TTwain::GetIndicators() { return GetCapBool(CAP_INDICATORS); }

int TTwain::GetXRes() {
  TW_UINT32 v;
  return GetCapValue(ICAP_XRESOLUTION, v) ? int(v) : -1;
}

int TTwain::GetYRes() {
  TW_UINT32 v;
  return GetCapValue(ICAP_YRESOLUTION, v) ? int(v) : -1;
}

// ---------------------------------------------------------------------------
// Errors.

void TTwain::ErrorBox(HWND Owner, const std::string& Label) {
  // The reason is asked of the one that failed: the source, or the source
  // manager (which knows, for one, that there is no source at all).
  TW_IDENTITY* failed = lastDest_;
  TW_STATUS status{};
  const char* text;
  if (Call(failed, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) {
    text = "Sorry, could not get detailed error code";
  } else {
    text = StatusText(status.ConditionCode);
    // A source that could not be opened has shown nothing of its own (a
    // camera source with no camera): the failure is said all the same.
    if (!text && Label == kNotOpened) text = "Sorry, the TWAIN source could not be opened";
    if (!text) return;
  }
  ShowMessageBox(Owner, text, "TWAIN Error", MB_OK);
}
