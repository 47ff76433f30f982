// OrvoBrowse: the main window (a second instance ends while it is being
// loaded), the full-screen form and the folder dialog, then the message loop.
#include <windows.h>

#include "forms.h"
#include "kitapp.h"
#include "mainform.h"
#include "menuunit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    TApplication application(nullptr);
    TJovApplication kit;
    // The menu unit's start-up and end: its hint window and hooks.
    AnimatedMenus98::TUnit menus;
    // The window's placement is kept under the key of the program's own
    // title; the title changes with the directory shown.
    kit.IniCtrl()->SetRegPath(kit.GetDefaultRegPath());
    application.CreateForm(OrvoBrowser);
    application.CreateForm(AllScrFrm);
#if ORVO_BROWSER_FOLDER_DIALOG
    application.CreateForm(BrowseFolderDlg);
#endif
    application.Run();
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), "OrvoBrowser", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
