// TLimitMe: tells a program whether another instance of it runs, by a named
// semaphore, and can end the second instance after it handed its work over.
// TRkOkButton and TRkCancelButton: push buttons preset for dialogs.
#pragma once
#include <string>

#include "classes.h"
#include "stdctrls.h"

class TLimitMe : public TComponent {
  ORVO_CLASS(TLimitMe, TComponent)
  // Bija "Aum", Terminate on.
  explicit TLimitMe(TComponent* AOwner);

  // The semaphore's name (its first 256 characters are used).
  const std::string& Bija() const { return bija_; }
  void SetBija(const std::string& Value) { bija_ = Value; }
  // End this instance when another one runs.
  bool Terminate() const { return terminate_; }
  void SetTerminate(bool Value) { terminate_ = Value; }
  // Runs before a second instance ends (the hand-over).
  const TNotifyEvent& BeforeTerminate() const { return beforeTerminate_; }
  void SetBeforeTerminate(TNotifyEvent Value) { beforeTerminate_ = std::move(Value); }

  // True when another instance holds the semaphore; otherwise this one
  // creates it and holds it until the process ends. With Terminate on, a
  // second instance runs BeforeTerminate and asks the application to end.
  // A name the system refuses (another kind of object has it) gives False.
  bool DoIExist();

 private:
  std::string bija_ = "Aum";
  bool terminate_ = true;
  TNotifyEvent beforeTerminate_;
};

// Caption "OK", the default button, modal result mrOk.
class TRkOkButton : public TButton {
  ORVO_CLASS(TRkOkButton, TButton)
  explicit TRkOkButton(TComponent* AOwner);
};

// Caption "Cancel", the cancel button, modal result mrCancel.
class TRkCancelButton : public TButton {
  ORVO_CLASS(TRkCancelButton, TButton)
  explicit TRkCancelButton(TComponent* AOwner);
};
