/*
 * Detects a second running instance through a named semaphore and presets two dialog buttons; the
 * semaphore's existence, not its count, is the signal between instances.
 */
#include "singleinstance.h"

#include "forms.h"

TClass TLimitMe::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TLimitMe>(
      "TLimitMe",
      {Published("Bija", &TLimitMe::Bija, &TLimitMe::SetBija),
       Published("Terminate", &TLimitMe::Terminate, &TLimitMe::SetTerminate),
       Published("BeforeTerminate", &TLimitMe::BeforeTerminate, &TLimitMe::SetBeforeTerminate)},
      {PublishedMethod("DoIExist", &TLimitMe::DoIExist)});
  return &info;
}

TLimitMe::TLimitMe(TComponent* AOwner) : TComponent(AOwner) {}

bool TLimitMe::DoIExist() {
  const std::string name = bija_.substr(0, 256);
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
  // For a name that exists CreateSemaphoreA still returns a handle, so only the last error tells
  // the two cases apart; it must be read before another system call changes it.
  if (!semaphore || GetLastError() != ERROR_ALREADY_EXISTS) {
    // The first instance keeps its semaphore open until it ends.
    return false;
  }
  // An open handle here would keep the name alive after the first instance ended.
  CloseHandle(semaphore);
  if (terminate_) {
    if (beforeTerminate_) beforeTerminate_(this);
    Application->Terminate();
  }
  return true;
}

// ---------------------------------------------------------------------------

ORVO_CLASS_INFO(TRkOkButton)

TRkOkButton::TRkOkButton(TComponent* AOwner) : TButton(AOwner) {
  SetCaption("OK");
  SetDefault(true);
  SetModalResult(mrOk);
}

ORVO_CLASS_INFO(TRkCancelButton)

TRkCancelButton::TRkCancelButton(TComponent* AOwner) : TButton(AOwner) {
  SetCaption("Cancel");
  SetCancel(true);
  SetModalResult(mrCancel);
}
