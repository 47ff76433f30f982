// Holds Wine's desktop open for a test session: a program's first window
// makes Wine start the desktop and wait for it a few seconds only, which a
// slow (emulated) machine can miss, and the desktop closes again once no
// program uses it. Started before the tests with a file name, which it
// creates once its window stands; it runs until the wineserver ends.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 1;
  if (argc > 1) {
    if (FILE* ready = std::fopen(argv[1], "w")) std::fclose(ready);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
