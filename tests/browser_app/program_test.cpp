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

#include "hosttools.h"
#include "scratch.h"

namespace {

const char* kKey = "SOFTWARE\\OrvoViewer\\OrvoBrowser";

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

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < DWORD(TimeoutMs); Sleep(50))
    if (Done()) return true;
  return Done();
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
    if (process.hProcess) {
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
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
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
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
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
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
  EXPECT_EQ(WaitForSingleObject(second.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(second.hProcess);
  CloseHandle(second.hThread);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), DWORD(WAIT_TIMEOUT));
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
}
