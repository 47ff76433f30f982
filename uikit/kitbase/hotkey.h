// TJovGlobalHotKey: one system-wide hot key (a key with optional Shift, Ctrl
// and Alt) on a hidden window of its own; OnKeyDown fires when the user
// presses it anywhere in the system.
#pragma once
#include <windows.h>

#include "controls.h"
#include "kitapp.h"
#include "menus.h"

class TJovGlobalHotKey : public TJovComponent {
  ORVO_CLASS(TJovGlobalHotKey, TJovComponent)
  // Active, no key: nothing is registered yet.
  explicit TJovGlobalHotKey(TComponent* AOwner);
  // Releases the key, the atom and the window.
  ~TJovGlobalHotKey() override;

  // The key is registered while Active and HotKey is not 0.
  bool Active() const { return active_; }
  void SetActive(bool Value);
  // A shortcut: the virtual key in the low byte, scShift, scCtrl, scAlt.
  // A new key replaces the old one.
  TShortCut HotKey() const { return hotKey_; }
  void SetHotKey(TShortCut Value);
  const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
  void SetOnKeyDown(TKeyEvent Value) { onKeyDown_ = std::move(Value); }

  // The registration's identifier (the component's own atom) and window,
  // made when first needed: a form may carry keys it never arms, and each
  // window costs its making.
  ATOM Ident() const {
    MakeWindow();
    return atom_;
  }
  HWND WindowHandle() const {
    MakeWindow();
    return window_;
  }
  // False when the system refused the key (another program has it).
  bool Registered() const { return registered_; }

 protected:
  virtual void WndProc(TMessage& Message);

 private:
  void MakeWindow() const;
  void Register();
  void Unregister();

  bool active_ = true;
  TShortCut hotKey_ = 0;
  TKeyEvent onKeyDown_;
  mutable ATOM atom_ = 0;
  mutable HWND window_ = nullptr;
  bool registered_ = false;
};

// The RegisterHotKey modifiers of a shortcut's shift flags.
UINT HotKeyModifiers(TShortCut ShortCut);
