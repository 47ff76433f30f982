// OrvoBrowse.exe and OrvoView.exe starting each other with F9: the viewer
// opens the previewed file, and each program runs once however often it
// is started.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "browser_scenario.h"

using namespace orvo::acceptance;

namespace {

// The running processes of a program file, by its name in any case.
std::vector<DWORD> ProcessesOf(const std::string& ExeName) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (lstrcmpiA(entry.szExeFile, ExeName.c_str()) == 0) found.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

// The captions of the documents of a viewer frame.
std::vector<std::string> Documents(HWND Frame) {
  std::vector<std::string> captions;
  HWND client = FindChild(Frame, "mdiclient");
  if (!client) return captions;
  for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    captions.push_back(TextOf(child));
  std::sort(captions.begin(), captions.end());
  return captions;
}

class ProgramsScenario : public BrowserScenario {
 protected:
  // The viewer's keys as well; the browser's lie beneath them.
  ProgramState viewerState = ViewerState();
};

}  // namespace

TEST_F(ProgramsScenario, F9StartsOneViewerOnThePreviewedFilesAndTheViewersF9OneBrowser) {
  MakeImage("a.bmp", "40x30", "red");
  MakeImage("b.bmp", "30x40", "blue");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp", "b.bmp"}));

  // F9 in the browser: the viewer on the previewed file.
  SelectFile("a.bmp");
  Shortcut(VK_F9);
  HWND frame = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto viewers = ProcessesWithWindow("OrvoViewer");
        if (viewers.size() != 1) return false;
        frame = nullptr;
        for (HWND w : TopWindows(viewers[0]))
          if (ClassOf(w) != "TApplication" && TextOf(w).rfind("OrvoViewer", 0) == 0) frame = w;
        return frame && Documents(frame) == std::vector<std::string>{images.File("a.bmp")};
      },
      30000))
      << "the viewer on a.bmp";
  Program viewer(BinDir() + "\\OrvoView.exe");
  viewer.Attach(ProcessOf(frame));

  // Again with another file: the running viewer opens it, no second one.
  // Under load a late focus change of the display, after the viewer came
  // forward, can leave the desktop in front when the key is typed, and the
  // key goes nowhere: typed again while no second viewer started and
  // nothing opened.
  ASSERT_TRUE(Activate(main)) << TextOf(GetForegroundWindow());
  SelectFile("b.bmp");
  const auto bothOpen = [&] {
    return Documents(frame) == std::vector<std::string>{images.File("a.bmp"), images.File("b.bmp")};
  };
  size_t viewersAtOnce = 0;
  std::string front;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) std::printf("F9 typed again; in front at the first: %s\n", front.c_str());
    ASSERT_TRUE(Activate(main)) << TextOf(GetForegroundWindow());
    Shortcut(VK_F9);
    front = ClassOf(GetForegroundWindow()) + " \"" + TextOf(GetForegroundWindow()) + "\"";
    if (WaitUntil(
            [&] {
              viewersAtOnce = std::max(viewersAtOnce, ProcessesOf("OrvoView.exe").size());
              return viewersAtOnce > 1 || bothOpen();
            },
            5000))
      break;
  }
  EXPECT_TRUE(WaitUntil(bothOpen, 20000)) << "the documents: " << Joined(Documents(frame))
                                          << "; viewers seen at once: " << viewersAtOnce << "; in front at F9: " << front;
  EXPECT_TRUE(WaitUntil([&] { return ProcessesOf("OrvoView.exe").size() == 1; }));

  // F9 in the viewer: the running browser comes forward, no second one.
  ASSERT_TRUE(Activate(frame));
  Shortcut(VK_F9);
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }, 20000))
      << "the browser comes forward, not " << ClassOf(GetForegroundWindow()) << " \""
      << TextOf(GetForegroundWindow()) << "\"";
  EXPECT_TRUE(WaitUntil([&] { return ProcessesOf("OrvoBrowse.exe").size() == 1; }, 20000));
  EXPECT_EQ(ProcessesWithWindow("OrvoBrowser").size(), 1u);

  EXPECT_TRUE(browser.CloseAndWait(main));
  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.WaitExit(), 0);
}
