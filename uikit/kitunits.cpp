/*
 * Runs the application's teardown first, if one exists, because the unit members are destroyed
 * after this body.
 */
#include "kitunits.h"

#include "forms.h"

TKitUnits::~TKitUnits() {
  if (TApplication* application = TApplicationRef::Peek()) {
    application->Destroying();
    application->DestroyComponents();
  }
}
