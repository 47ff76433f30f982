// TJovWndProcComponent: a non-visual component that puts its own window
// procedure in front of its owner form's (or, for an MDI frame, its MDI
// client's) window and sees every message before the window does.
#pragma once
#include <windows.h>

#include <memory>

#include "forms.h"
#include "kitapp.h"

class TJovWndProcComponent : public TJovComponent {
  ORVO_CLASS(TJovWndProcComponent, TJovComponent)
  explicit TJovWndProcComponent(TComponent* AOwner);
  // Puts the previous window procedure back.
  ~TJovWndProcComponent() override;

  // Off: no hook is installed by Loaded; descendants pass every message on.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);

  // 1: the owner is an MDI child; 2: an MDI frame; 0: anything else.
  int WindowKind() const { return windowKind_; }
  // The window worked on: the owner form's own, or the MDI client of an
  // MDI frame unless the own-window flag is set. Null without owner or when
  // the window cannot be made.
  HWND GetWindowHandle();

  // Subclasses the window; false when there is none, it is hooked already,
  // or the component is being designed. EOutOfResources when every one of
  // the window procedures is in use. A window its form makes anew (at once,
  // or when it is shown again) is hooked again as it is created.
  bool Hook();
  // Puts the previous window procedure back (when another one was put in
  // front of ours meanwhile, ours stays in the chain and passes everything on).
  void Unhook();
  bool Hooked() const { return slot_ >= 0; }
  // WM_DESTROY has passed through.
  bool Destroyed() const { return destroyed_; }

  // A hook routine for the application's main window; none is installed.
  virtual bool MainWindowHook(TMessage& Message);
  // Hooks when enabled and not yet hooked.
  virtual void Install();
  virtual void Uninstall() {}
  // Every message of the window: the base passes it on to the previous
  // window procedure and follows the window's destruction.
  virtual void WndProc(TMessage& Message);

  void Loaded() override;

 protected:
  bool OwnWindow() const { return ownWindow_; }
  void SetOwnWindow(bool Value) { ownWindow_ = Value; }
  HWND HookedWindow() const { return hookedWindow_; }
  WNDPROC PreviousWndProc() const { return previous_; }
  // False once the component is freed (a handler may free it).
  std::shared_ptr<bool> Life() const { return life_; }

 private:
  friend struct TJovWndProcRouter;
  void ScheduleRehook();

  bool enabled_ = true;
  int windowKind_ = 0;
  bool ownWindow_ = false;
  bool destroyed_ = false;
  int slot_ = -1;  // the stub routing the window's messages here
  HWND hookedWindow_ = nullptr;
  WNDPROC previous_ = nullptr;
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};
