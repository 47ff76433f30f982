// OrvoBrowse: the application, the units of the libraries and the COM
// server's start-up ("/REGSERVER" and "/UNREGSERVER" end the program
// there), then the main window (a second instance ends while it is being
// loaded), the full-screen form and the folder dialog, and the message
// loop. The units end after the forms are gone.
#include <windows.h>

#include "comobj.h"
#include "forms.h"
#include "imagingunits.h"
#include "kitunits.h"
#include "mainform.h"
#include "oneinstance.h"
#include "sysutils.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    TApplication application(nullptr);
    TImagingUnits imaging;
    TKitUnits kit;
    ComServer()->Initialize();
    if (ComServer()->RegistrationOnly()) return 0;
    // A second browser ends while its window is being loaded: through the
    // program's own end, so that its units end and its COM class object is
    // revoked (a program that just vanished would leave it registered).
    TJovOneInstance::HaltProc = [] { Abort(); };
    // The window's placement is kept under the key of the program's own
    // title at start; the title changes with the directory shown.
    kit.Kit().IniCtrl()->SetRegPath(kit.Kit().GetDefaultRegPath());
    application.CreateForm(OrvoBrowser);
    application.CreateForm(AllScrFrm);
    application.CreateForm(BrowseFolderDlg);
    application.Run();
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), "OrvoBrowser", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
