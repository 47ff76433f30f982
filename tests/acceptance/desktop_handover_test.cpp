// F9 in the browser hands the previewed file to the viewer that runs
// behind it: the viewer comes to the front with that file's document
// active, restored when it was minimised.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "browser_scenario.h"
#include "desktop_scenario.h"
#include "hosttools.h"

using namespace orvo::acceptance;

namespace {

// The active document of a viewer frame.
HWND ActiveDocument(HWND Frame) {
  HWND client = FindChild(Frame, "mdiclient");
  return client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

// When a viewer process other than Running was made, in 100 ns units;
// 0 while there is none.
ULONGLONG OtherViewerStart(DWORD Running) {
  ULONGLONG made = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more && !made; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == Running || lstrcmpiA(entry.szExeFile, "OrvoView.exe") != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (GetProcessTimes(process, &creation, &exit, &kernel, &user))
      made = (ULONGLONG(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return made;
}

ULONGLONG Now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The window manager's stacking of its windows, bottom first (X ids).
std::vector<UINT_PTR> Stacking() {
  std::vector<UINT_PTR> ids;
  const auto r = orvo::test::RunHost("xprop -root _NET_CLIENT_LIST_STACKING", 20000);
  const size_t hash = r.output.find('#');
  if (r.exitCode != 0 || hash == std::string::npos) return ids;
  std::istringstream list(r.output.substr(hash + 1));
  for (std::string id; std::getline(list, id, ',');) ids.push_back(UINT_PTR(std::strtoull(id.c_str(), nullptr, 16)));
  return ids;
}

UINT_PTR XWindowOf(HWND Window) { return reinterpret_cast<UINT_PTR>(GetPropA(Window, "__wine_x11_whole_window")); }

// Whether the window manager shows Upper above Lower.
bool Above(HWND Upper, HWND Lower) {
  const auto ids = Stacking();
  const auto upper = std::find(ids.begin(), ids.end(), XWindowOf(Upper));
  const auto lower = std::find(ids.begin(), ids.end(), XWindowOf(Lower));
  return upper != ids.end() && lower != ids.end() && upper > lower;
}

class HandOverScenario : public BrowserScenario {
 protected:
  // The viewer's keys as well; the browser's lie beneath them.
  ProgramState viewerState = ViewerState();
  Program viewer{"OrvoView.exe"};
};

}  // namespace

TEST_F(HandOverScenario, F9BringsTheRunningViewerForwardWithTheFile) {
  MakeImage("a.bmp", "40x30", "red");
  MakeImage("b.bmp", "30x40", "blue");
  MakeImage("c.bmp", "20x20", "lime");
  ASSERT_TRUE(viewer.Start("\"" + images.File("a.bmp") + "\""));
  HWND frame = viewer.WaitWindow("OrvoViewer");
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(ActiveDocument(frame)) == images.File("a.bmp"); }));
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp", "b.bmp", "c.bmp"}));
  // The browser fills the screen, over the viewer.
  ShowWindowAsync(main, SW_MAXIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return IsZoomed(main) != 0; }));

  const struct {
    const char* file;
    int pixels;
    Rgba colour;
    bool minimised;
  } cases[] = {{"b.bmp", 30 * 40, Rgba{0, 0, 255}, false}, {"c.bmp", 20 * 20, Rgba{0, 255, 0}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.minimised) {
      ShowWindowAsync(frame, SW_MINIMIZE);
      ASSERT_TRUE(WaitUntil([&] { return IsIconic(frame) != 0; }));
    }
    ASSERT_TRUE(XActivate(main));
    SelectFile(c.file);
    ASSERT_TRUE(WaitKeyboardOnForeground());
    ASSERT_TRUE(Above(main, frame)) << "the viewer is not behind the browser to begin with";
    const ULONGLONG pressed = Now();
    ULONGLONG second = 0;
    ASSERT_TRUE(XKeys("F9"));
    const std::string file = images.File(c.file);
    EXPECT_TRUE(WaitUntil(
        [&] {
          if (!second) second = OtherViewerStart(viewer.Id());
          return TextOf(ActiveDocument(frame)) == file;
        },
        30000))
        << "the viewer's front document: " << TextOf(ActiveDocument(frame));
    // Figures for the record, not limits: when the document was the front
    // one, and when its picture was on the screen.
    const ULONGLONG shown = Now();
    const bool painted = WaitUntil(
        [&] { return CountColour(CaptureClient(ActiveDocument(frame)), c.colour) >= c.pixels; }, 10000);
    const ULONGLONG seen = Now();
    auto since = [](ULONGLONG From, ULONGLONG To) { return std::to_string((To - From) / 10000) + " ms"; };
    std::printf("hand-over of %s%s, from the second viewer's start: document in front %s, picture shown %s"
                " (from F9: %s, %s)\n",
                c.file, c.minimised ? " (viewer minimised)" : "",
                second ? since(second, shown).c_str() : "(start not seen)",
                !painted ? "(not seen)" : second ? since(second, seen).c_str() : "(start not seen)",
                since(pressed, shown).c_str(), painted ? since(pressed, seen).c_str() : "(not seen)");
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(frame) && GetForegroundWindow() == frame; }, 20000))
        << "the viewer stays " << (IsIconic(frame) ? "minimised" : "behind") << "; in front: " << ForegroundText();
    EXPECT_TRUE(WaitUntil([&] { return Above(frame, main); }, 20000)) << "the window manager keeps the browser on top";
    // Mapped again, a restored window takes the keyboard; one that stood
    // behind is raised, but openbox leaves the keys with the window the
    // user typed F9 in (focus stealing prevention), so it is not asked.
    if (c.minimised) {
      EXPECT_TRUE(WaitKeyboardOnForeground());
    }
  }
  EXPECT_TRUE(browser.CloseAndWait(main));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
