// OrvoView: a start while a viewer runs hands its arguments to it and ends
// before anything else; otherwise the imaging kit's DLLs, the application,
// the units of the libraries and the COM server's start-up ("/REGSERVER"
// and "/UNREGSERVER" end the program there), then the frame (a second
// instance that started with the first hands its arguments over and ends
// there), the dialogs that live as long as the program, and the message
// loop. The units end after the forms are gone.
#include <windows.h>

#include <delayimp.h>

#include <string>

#include "allscrfrm.h"
#include "comobj.h"
#include "editform.h"
#include "forms.h"
#include "frameform.h"
#include "imagingunits.h"
#include "kitunits.h"
#include "viewerdialogs.h"

namespace {

// The imaging kit's DLLs are linked to load at their first call, which a
// start that only hands over never makes. A viewer that runs loads them
// here, so that a missing one is said at the start, as the system would
// say it, and not as a fault at the first picture.
bool KitLoaded() {
  for (const char* name :
       {"pixio_core.dll", "pixio_tiff.dll", "pixio_pcx.dll", "pixio_gif.dll", "pixio_png.dll", "pixio_targa.dll"}) {
    if (LoadLibraryA(name)) continue;
    MessageBoxA(nullptr, (std::string("The program cannot start because ") + name + " cannot be loaded.").c_str(),
                "OrvoViewer", MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

// Called when an entry of the kit cannot be bound at its first call (a DLL
// of another version beside the program): the call would go nowhere. Says
// which, as the system says it for a program's own imports, and ends.
FARPROC WINAPI KitEntryMissing(unsigned Notify, PDelayLoadInfo Info) {
  std::string text = std::string("The program cannot continue because ") + Info->szDll + " cannot be loaded.";
  if (Notify == dliFailGetProc)
    text = std::string("The procedure entry point ") +
           (Info->dlp.fImportByName ? Info->dlp.szProcName : "#" + std::to_string(Info->dlp.dwOrdinal)) +
           " could not be located in the dynamic link library " + Info->szDll + ".";
  MessageBoxA(nullptr, text.c_str(), "OrvoViewer", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  ExitProcess(1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  __pfnDliFailureHook2 = KitEntryMissing;
  try {
    if (HandedOverToRunningViewer()) return 0;
    if (!KitLoaded()) return 1;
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
