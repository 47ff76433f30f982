// OrvoBrowse.exe itself under Wine: it starts in the stored directory,
// starts the viewer beside it on the previewed file, and writes its values
// when it is closed.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "classobjects.h"
#include "hosttools.h"
#include "sendinput.h"
#include "scratch.h"
#include "wait.h"

namespace {

using orvo::test::WaitFor;
using orvo::test::WaitObject;

const char* kKey = "SOFTWARE\\OrvoViewer\\OrvoBrowser";
// Where the window keeps its placement: the key of the program's title at
// start, under HKEY_CURRENT_USER.
const char* kPlacementKey = "Software\\OrvoBrowse";
// The drag source's class.
const char* kDropSourceKey = "CLSID\\{A9BE1051-06B1-11D1-9900-0080C83F6A41}";
const CLSID kDropSourceClass = {0xA9BE1051, 0x06B1, 0x11D1, {0x99, 0x00, 0x00, 0x80, 0xC8, 0x3F, 0x6A, 0x41}};

std::string BinDir() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  return path.substr(0, path.find_last_of('\\'));
}

std::string Slurp(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Found {
  DWORD Pid;
  HWND Window = nullptr;
  std::string Class;
};

BOOL CALLBACK FindTopWindow(HWND Wnd, LPARAM Param) {
  auto* f = reinterpret_cast<Found*>(Param);
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  char text[512] = {};
  GetWindowTextA(Wnd, text, sizeof text);
  if (pid == f->Pid && IsWindowVisible(Wnd) && std::string(text).rfind("OrvoBrowser", 0) == 0) {
    f->Window = Wnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindChildOfClass(HWND Wnd, LPARAM Param) {
  auto* f = reinterpret_cast<Found*>(Param);
  char name[256] = {};
  GetClassNameA(Wnd, name, sizeof name);
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find(f->Class) != std::string::npos) {
    f->Window = Wnd;
    return FALSE;
  }
  return TRUE;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    SHDeleteKeyA(HKEY_CURRENT_USER, kPlacementKey);
    // The program and its libraries in a folder of their own, with a
    // stand-in viewer beside them.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((BinDir() + "\\*.dll").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do CopyFileA((BinDir() + "\\" + data.cFileName).c_str(), app.File(data.cFileName).c_str(), FALSE);
      while (FindNextFileA(find, &data));
      FindClose(find);
    }
    ASSERT_TRUE(CopyFileA((BinDir() + "\\OrvoBrowse.exe").c_str(), app.File("OrvoBrowse.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((BinDir() + "\\browser_fake_viewer.exe").c_str(), app.File("OrvoView.exe").c_str(), FALSE));
    auto r = orvo::test::RunHost("convert -size 16x8 xc:red " + orvo::test::ShellQuote(images.UnixFile("a.bmp")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void TearDown() override {
    // A program left running would be found by the next test.
    for (PROCESS_INFORMATION* p : {&process, &dropTarget}) {
      if (!p->hProcess) continue;
      if (WaitForSingleObject(p->hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p->hProcess, 1);
      CloseHandle(p->hProcess);
      CloseHandle(p->hThread);
    }
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    SHDeleteKeyA(HKEY_CURRENT_USER, kPlacementKey);
  }

  // Runs the program with Arguments to its end; its exit code, -1 when it
  // showed a window or did not end.
  long RunToEnd(const std::string& Arguments) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION run{};
    std::string line = "\"" + app.File("OrvoBrowse.exe") + "\" " + Arguments;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, app.Path().c_str(), &si, &run))
      return -1;
    long code = -1;
    if (WaitObject(run.hProcess, 30000) == WAIT_OBJECT_0) {
      DWORD exit = 0;
      GetExitCodeProcess(run.hProcess, &exit);
      code = long(exit);
    } else {
      TerminateProcess(run.hProcess, 3);
    }
    Found f{run.dwProcessId, nullptr, ""};
    EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&f));
    CloseHandle(run.hProcess);
    CloseHandle(run.hThread);
    return f.Window ? -1 : code;
  }

  // Ends the program started last by closing its window. A close that
  // comes while the window is still being made only hides it (the program
  // is not running its loop yet): the close is repeated until it ends.
  void Close(HWND Window) {
    ASSERT_TRUE(WaitFor([&] {
      PostMessageA(Window, WM_CLOSE, 0, 0);
      return WaitForSingleObject(process.hProcess, 500) == WAIT_OBJECT_0;
    }, 30000));
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    process = {};
  }

  HWND Start() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string line = "\"" + app.File("OrvoBrowse.exe") + "\"";
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, app.Path().c_str(), &si,
                               &process));
    Found f{process.dwProcessId, nullptr, ""};
    WaitFor([&] {
      EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&f));
      return f.Window != nullptr;
    }, 60000);
    return f.Window;
  }

  orvo::test::ScratchDir app;
  orvo::test::ScratchDir images;
  PROCESS_INFORMATION process{};
  PROCESS_INFORMATION dropTarget{};
};

void WriteText(const char* Name, const std::string& Value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()), DWORD(Value.size() + 1));
  RegCloseKey(k);
}

void WriteDword(const char* Name, DWORD Value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
  RegCloseKey(k);
}

// The default value of a key under HKEY_CLASSES_ROOT, "<none>" without one.
std::string ClassesValue(const std::string& Key) {
  char value[MAX_PATH] = {};
  LONG size = sizeof value;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, Key.c_str(), value, &size) != ERROR_SUCCESS) return "<none>";
  return value;
}

// "<none>" when absent; a DWORD value as its decimal text.
std::string ReadValue(const char* Name) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<none>";
  char buffer[1024] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  LONG r = RegQueryValueExA(k, Name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return "<none>";
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(buffer));
  return buffer;
}

}  // namespace

TEST_F(ProgramTest, StartsInTheStoredDirectoryAndWritesItsValuesWhenClosed) {
  WriteText("LastDir", images.Path() + "\\");
  WriteDword("SplitterMain", 230);
  WriteDword("Splitter2", 140);
  HWND window = Start();
  ASSERT_NE(window, nullptr);
  char caption[512] = {};
  GetWindowTextA(window, caption, sizeof caption);
  EXPECT_EQ(std::string(caption), "OrvoBrowser -[" + images.Path() + "\\]");

  PostMessageA(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadValue("LastDir"), images.Path() + "\\");
  EXPECT_EQ(ReadValue("SplitterMain"), "230");
  EXPECT_EQ(ReadValue("Splitter2"), "140");
}

TEST_F(ProgramTest, F9StartsTheViewerBesideTheProgramOnThePreviewedFile) {
  WriteText("LastDir", images.Path() + "\\");
  HWND window = Start();
  ASSERT_NE(window, nullptr);
  // Nothing previewed yet: the viewer gets no file.
  PostMessageA(window, WM_KEYDOWN, VK_F9, 0);
  std::string args = app.File("viewer-args.txt");
  ASSERT_TRUE(WaitFor([&] { return !Slurp(args).empty(); }, 30000));
  EXPECT_EQ(Slurp(args), "\"" + app.File("OrvoView.exe") + "\" ");
  DeleteFileA(args.c_str());

  // The first file selected in the list is previewed and handed over.
  Found list{process.dwProcessId, nullptr, "listbox"};
  EnumChildWindows(window, FindChildOfClass, reinterpret_cast<LPARAM>(&list));
  ASSERT_NE(list.Window, nullptr);
  PostMessageA(list.Window, WM_KEYDOWN, VK_DOWN, 0);
  Sleep(500);
  PostMessageA(window, WM_KEYDOWN, VK_F9, 0);
  ASSERT_TRUE(WaitFor([&] { return !Slurp(args).empty(); }, 30000));
  EXPECT_EQ(Slurp(args), "\"" + app.File("OrvoView.exe") + "\" \"" + images.File("a.bmp") + "\"");
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitObject(process.hProcess, 30000), WAIT_OBJECT_0);
}

TEST_F(ProgramTest, ASecondBrowserEndsAndLeavesTheFirstRunning) {
  WriteText("LastDir", images.Path() + "\\");
  HWND window = Start();
  ASSERT_NE(window, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION second{};
  std::string line = "\"" + app.File("OrvoBrowse.exe") + "\"";
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, app.Path().c_str(), &si,
                             &second));
  EXPECT_EQ(WaitObject(second.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(second.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(second.hProcess);
  CloseHandle(second.hThread);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), DWORD(WAIT_TIMEOUT));
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitObject(process.hProcess, 30000), WAIT_OBJECT_0);
}

TEST_F(ProgramTest, RecordsTheDropSourcesClassAtEveryStartAndItsSwitchesRecordOrRemoveIt) {
  WriteText("LastDir", images.Path() + "\\");
  // The switches record or remove the class and end without a window.
  EXPECT_EQ(RunToEnd("/UNREGSERVER"), 0);
  EXPECT_EQ(ClassesValue(kDropSourceKey), "<none>");
  EXPECT_EQ(RunToEnd("-regserver"), 0);
  EXPECT_EQ(ClassesValue(std::string(kDropSourceKey) + "\\LocalServer32"), app.File("OrvoBrowse.exe"));
  EXPECT_EQ(RunToEnd("/UnRegServer"), 0);
  ASSERT_EQ(ClassesValue(kDropSourceKey), "<none>");

  // A plain start records it and registers its class object: the one COM
  // hands out once it knows no other.
  ASSERT_TRUE(orvo::test::NoServerOf(kDropSourceClass));
  HWND window = Start();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ClassesValue(std::string(kDropSourceKey) + "\\LocalServer32"), app.File("OrvoBrowse.exe"));
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IClassFactory* factory = nullptr;
  const HRESULT asked = CoGetClassObject(kDropSourceClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory));
  EXPECT_EQ(asked, S_OK) << std::hex << "0x" << static_cast<unsigned long>(asked);
  if (factory) {
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    if (object) object->Release();
    factory->Release();
  }
  CoUninitialize();
  Close(window);
}

TEST_F(ProgramTest, TheWindowComesBackWhereItWasAfterTwoRestarts) {
  WriteText("LastDir", images.Path() + "\\");
  HWND window = Start();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SetWindowPos(window, nullptr, 130, 90, 620, 430, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT placed{};
  GetWindowRect(window, &placed);
  Close(window);
  for (int restart = 1; restart <= 2; ++restart) {
    window = Start();
    ASSERT_NE(window, nullptr);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, placed.left) << "restart " << restart;
    EXPECT_EQ(r.top, placed.top) << "restart " << restart;
    EXPECT_EQ(r.right - r.left, placed.right - placed.left) << "restart " << restart;
    EXPECT_EQ(r.bottom - r.top, placed.bottom - placed.top) << "restart " << restart;
    Close(window);
  }
}

TEST_F(ProgramTest, AFileDraggedFromTheListLandsInAnotherProgram) {
  WriteText("LastDir", images.Path() + "\\");
  HWND window = Start();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SetWindowPos(window, HWND_TOP, 0, 0, 600, 450, SWP_NOACTIVATE));
  Found list{process.dwProcessId, nullptr, "listbox"};
  EnumChildWindows(window, FindChildOfClass, reinterpret_cast<LPARAM>(&list));
  ASSERT_NE(list.Window, nullptr);
  ASSERT_TRUE(WaitFor([&] { return SendMessageA(list.Window, LB_GETCOUNT, 0, 0) == 1; }, 60000))
      << SendMessageA(list.Window, LB_GETCOUNT, 0, 0) << " files listed";

  // The target: a window of another program to the right of the browser.
  const std::string dropped = app.File("dropped.txt");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  std::string line = "\"" + BinDir() + "\\browser_drop_target.exe\" \"" + dropped + "\" 700 300 240 180";
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &dropTarget));
  // Its own window (not one of an earlier run's), shown once it takes drops:
  // a drag that came before would find no target.
  HWND targetWindow = nullptr;
  WaitFor([&] {
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "OrvoDropTarget", nullptr)) != nullptr;) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == dropTarget.dwProcessId && IsWindowVisible(w)) return (targetWindow = w) != nullptr;
    }
    return false;
  }, 60000);
  ASSERT_NE(targetWindow, nullptr);

  // Press on the list's first item, drag it over and let go. The pauses let
  // the browser see each step as a user's hand gives it time to: on a slow
  // machine, scaled (wait.h).
  const auto pause = [](DWORD Ms) { Sleep(orvo::test::WaitMs(Ms)); };
  POINT item{30, 9};
  ClientToScreen(list.Window, &item);
  orvo::test::SendMouseTo(item.x, item.y);
  pause(200);
  orvo::test::MouseButton(true, true);
  pause(300);
  // The first move stays on the item's row: the list follows the pointer
  // while the button is held.
  orvo::test::SendMouseTo(item.x + 4, item.y);
  pause(100);
  for (int step = 1; step <= 10; ++step) {
    orvo::test::SendMouseTo(item.x + (820 - item.x) * step / 10, item.y + (390 - item.y) * step / 10);
    pause(60);
  }
  pause(300);
  orvo::test::MouseButton(true, false);

  EXPECT_EQ(WaitObject(dropTarget.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(dropTarget.hProcess, &code);
  EXPECT_EQ(code, 0u) << "the target saw a drop";
  EXPECT_EQ(Slurp(dropped), images.File("a.bmp") + "\n");
  Close(window);
}
