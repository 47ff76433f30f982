// A second program for the single-instance tests: reports what it finds,
// then lives until its parent sets the named event it was given.
//   instance_child app QUITEVENT            prints "earlier=0|1"
//   instance_child limitme NAME QUITEVENT   prints "exist=0|1 handover=0|1 terminated=0|1"
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "forms.h"
#include "kitapp.h"
#include "singleinstance.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  TApplication app(nullptr);
  const char* quitName = argv[argc - 1];
  if (std::strcmp(argv[1], "app") == 0) {
    TJovApplication kit;
    std::printf("earlier=%d\n", kit.EarlierInstance() ? 1 : 0);
    std::fflush(stdout);
    HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, quitName);
    if (quit) WaitForSingleObject(quit, 60000);
    return 0;
  }
  if (std::strcmp(argv[1], "limitme") == 0 && argc >= 4) {
    TLimitMe limit(nullptr);
    limit.SetBija(argv[2]);
    bool handover = false;
    limit.SetBeforeTerminate([&](TObject*) { handover = true; });
    bool exist = limit.DoIExist();
    std::printf("exist=%d handover=%d terminated=%d\n", exist ? 1 : 0, handover ? 1 : 0,
                app.Terminated() ? 1 : 0);
    std::fflush(stdout);
    HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, quitName);
    if (quit) WaitForSingleObject(quit, 60000);
    return 0;
  }
  return 2;
}
