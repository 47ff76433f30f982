/*
 * Keeps one system-wide hot key registered in step with two properties, Active and HotKey. Their
 * setters store the value and then call Register or Unregister, except at design time, when
 * nothing reaches the system. Register makes the atom and the window on first need; the system
 * then posts WM_HOTKEY to that window, and WndProc turns it into OnKeyDown.
 */
#include "hotkey.h"

#include <cstdint>

TClass TJovGlobalHotKey::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovGlobalHotKey>(
      "TJovGlobalHotKey",
      {Published("Active", &TJovGlobalHotKey::Active, &TJovGlobalHotKey::SetActive),
       Published("HotKey", &TJovGlobalHotKey::HotKey, &TJovGlobalHotKey::SetHotKey),
       Published("OnKeyDown", &TJovGlobalHotKey::OnKeyDown, &TJovGlobalHotKey::SetOnKeyDown)});
  return &info;
}

UINT HotKeyModifiers(TShortCut ShortCut) {
  UINT modifiers = 0;
  if (ShortCut & scShift) modifiers |= MOD_SHIFT;
  if (ShortCut & scCtrl) modifiers |= MOD_CONTROL;
  if (ShortCut & scAlt) modifiers |= MOD_ALT;
  return modifiers;
}

TJovGlobalHotKey::TJovGlobalHotKey(TComponent* AOwner) : TJovComponent(AOwner) {}

TJovGlobalHotKey::~TJovGlobalHotKey() {
  if (hotKey_ != 0) SetHotKey(0);
  // The registration is named by window and atom, so it must end before either is released.
  Unregister();
  if (atom_) GlobalDeleteAtom(atom_);
  if (window_) DeallocateHWnd(window_);
}

void TJovGlobalHotKey::MakeWindow() const {
  if (window_) return;
  // The object's address as text gives each living component in the process an atom name of its
  // own.
  const std::string name = IntToStr(int64_t(reinterpret_cast<intptr_t>(this)));
  atom_ = GlobalAddAtomA(name.c_str());
  auto* self = const_cast<TJovGlobalHotKey*>(this);
  window_ = AllocateMessageHWnd([self](TMessage& Message) { self->WndProc(Message); });
}

void TJovGlobalHotKey::Register() {
  if (registered_) Unregister();
  MakeWindow();
  registered_ = RegisterHotKey(window_, atom_, HotKeyModifiers(hotKey_), hotKey_ & 0xFF) != FALSE;
}

void TJovGlobalHotKey::Unregister() {
  if (!registered_) return;
  UnregisterHotKey(window_, atom_);
  registered_ = false;
}

void TJovGlobalHotKey::SetActive(bool Value) {
  // Setting the same value again does not retry a refused key; Active has to go to false and back
  // to true for that.
  if (Value == active_) return;
  active_ = Value;
  if (ComponentState().Contains(csDesigning)) return;
  if (Value && hotKey_ != 0) Register();
  else if (!Value) Unregister();
}

void TJovGlobalHotKey::SetHotKey(TShortCut Value) {
  if (Value == hotKey_) return;
  hotKey_ = Value;
  if (ComponentState().Contains(csDesigning)) return;
  // The old key goes first: the system would keep both under one identifier.
  Unregister();
  if (active_ && Value != 0) Register();
}

void TJovGlobalHotKey::WndProc(TMessage& Message) {
  if (Message.Msg != WM_HOTKEY) {
    Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  if (!onKeyDown_) return;
  try {
    // Key and shift state are rebuilt from the stored shortcut, not read from the message.
    WORD key = hotKey_ & 0xFF;
    TShiftState shift;
    if (hotKey_ & scShift) shift.Include(ssShift);
    if (hotKey_ & scCtrl) shift.Include(ssCtrl);
    if (hotKey_ & scAlt) shift.Include(ssAlt);
    TKeyEvent handler = onKeyDown_;
    handler(this, key, shift);
  } catch (...) {
    ApplicationHandleException(this);
  }
}
