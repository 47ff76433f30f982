// OrvoView: the frame first (a second instance hands its arguments over
// and ends there), then the dialogs that live as long as the program, then
// the message loop.
#include <windows.h>

#include "allscrfrm.h"
#include "editform.h"
#include "forms.h"
#include "frameform.h"
#include "kitapp.h"
#include "menuunit.h"
#include "viewerdialogs.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    TApplication application(nullptr);
    TJovApplication kit;
    // The menu unit's start-up and end: its hint window and hooks.
    AnimatedMenus98::TUnit menus;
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
