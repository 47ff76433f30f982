// OrvoView: a start while a viewer runs hands its arguments to it and ends
// before anything else; otherwise the application, the units of the
// libraries and the COM server's start-up ("/REGSERVER" and "/UNREGSERVER"
// end the program there), then the frame (a second instance that started
// with the first hands its arguments over and ends there), the dialogs that
// live as long as the program, and the message loop. The units end after
// the forms are gone.
#include <windows.h>

#include "allscrfrm.h"
#include "comobj.h"
#include "editform.h"
#include "forms.h"
#include "frameform.h"
#include "imagingunits.h"
#include "kitunits.h"
#include "viewerdialogs.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    if (HandedOverToRunningViewer()) return 0;
    TApplication application(nullptr);
    TImagingUnits imaging;
    TKitUnits kit;
    ComServer()->Initialize();
    if (ComServer()->RegistrationOnly()) return 0;
    application.SetTitle("OrvoViewer");
    application.CreateForm(FrameForm);
    if (FrameForm && !FrameForm->SecondInstance()) {
      application.CreateForm(AdjustFrm);
      application.CreateForm(AllScrFrm);
      application.CreateForm(PrefFrm);
      application.CreateForm(QualityFrm);
      application.CreateForm(FrmRepaint);
      application.CreateForm(RotateFrm);
      application.CreateForm(AssocDialog);
    }
    application.Run();
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), "OrvoViewer", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
