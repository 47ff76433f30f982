// A program with a one-instance component on its main form, for the tests:
//   browser_oneinstance_child MODE ENABLED MARKER QUITEVENT [TITLE [min]]
// MODE 0, 1 or 2; ENABLED 0 or 1. Once the form is made it writes MARKER,
// then lives until QUITEVENT is set. A TITLE other than "-" becomes the
// application's title; "min" minimises the program first.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "forms.h"
#include "kitapp.h"
#include "oneinstance.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  TApplication app(nullptr);
  TJovApplication kit;
  if (argc > 5 && std::strcmp(argv[5], "-") != 0) app.SetTitle(argv[5]);
  if (argc > 6 && std::strcmp(argv[6], "min") == 0) app.Minimize();

  auto* form = new TForm(&app);
  {
    TReader reader(form);
    auto* one = new TJovOneInstance(form);
    one->SetMode(TJovOneInstanceMode(std::atoi(argv[1])));
    one->SetEnabled(std::atoi(argv[2]) != 0);
    reader.Finish();
  }
  std::ofstream(argv[3]) << "made";
  HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
  if (!quit) return 3;
  // Messages go on meanwhile, so the window can be restored from outside.
  // Ten quiet minutes end it too, should the test have died: long enough
  // for the emulated test machine, where an instance takes a minute to end.
  while (MsgWaitForMultipleObjects(1, &quit, FALSE, 600000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  return 0;
}
