// Ends a program that finds an earlier instance of itself running, while
// its main form is being loaded, after bringing the earlier instance's
// application window forward (or a message, or a handler of its own).
#pragma once
#include <windows.h>

#include <functional>

#include "kitapp.h"

ORVO_ENUM(TJovOneInstanceMode, oiActivateOnly, oiDefaultMessage, oiCustom)

// The text after the quoted title in the default message.
inline constexpr const char* kJovAlreadyStarted = "was already started...";

class TJovOneInstance : public TJovComponent {
  ORVO_CLASS(TJovOneInstance, TJovComponent)
  // JovEOneInstError (mode 1) when the program has one already.
  explicit TJovOneInstance(TComponent* AOwner);
  ~TJovOneInstance() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value) { enabled_ = Value; }
  TJovOneInstanceMode Mode() const { return mode_; }
  void SetMode(TJovOneInstanceMode Value) { mode_ = Value; }
  TNotifyEvent OnCustom;

  // Acts once: when enabled and an earlier instance runs, activates it (or
  // shows the message, or calls OnCustom), terminates the application and
  // ends the program.
  void Loaded() override;

  // How the program ends at once; tests put something else in its place.
  static inline std::function<void()> HaltProc = [] { ExitProcess(0); };

 private:
  bool enabled_ = true;
  TJovOneInstanceMode mode_ = oiActivateOnly;
};

// Brings the earlier instance's application window forward (restored when
// it is minimised): the "TApplication" window with this program's title,
// or else one of a process of the same program file. Nothing when
// JovApplication knows of no earlier instance.
void ActivateEarlierInstance();
