// OrvoView.exe end to end: started with a file on its command line, a
// second instance handing its file to the first and ending without a
// window (even a copy of the program without the imaging kit beside it),
// one with no argument just ending, and a clean close that keeps the
// recent list and removes the working copies. The imaging kit, which the
// program loads at its first call: every entry leads to the loader and
// resolves, and one that cannot is said before the program ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "classobjects.h"
#include "format_fixtures.h"
#include "hosttools.h"
#include "registry.h"
#include "scratch.h"
#include "sysutils.h"
#include "wait.h"

using namespace orvo::test;

namespace {

std::string ProgramFile() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ExtractFilePath(path) + "OrvoView.exe";
}

struct Process {
  PROCESS_INFORMATION info{};
  bool Start(const std::string& Arguments, const std::string& Program = ProgramFile()) {
    std::string line = "\"" + Program + "\"" + (Arguments.empty() ? "" : " " + Arguments);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // In the program's folder: the system looks for DLLs in the current one too.
    const std::string folder = ExtractFilePath(Program);
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &info) != 0;
  }
  // The exit code, or -1 when it has not ended in time.
  long Wait(int Ms) {
    if (orvo::test::WaitObject(info.hProcess, DWORD(Ms)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return long(code);
  }
  ~Process() {
    if (info.hProcess) {
      if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 3);
      CloseHandle(info.hProcess);
      CloseHandle(info.hThread);
    }
  }
};

struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND Wnd, LPARAM Param) {
  auto* s = reinterpret_cast<WindowSearch*>(Param);
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  if (pid == s->pid && IsWindowVisible(Wnd)) s->found.push_back(Wnd);
  return TRUE;
}

// The visible top-level windows of a process.
std::vector<HWND> WindowsOf(DWORD ProcessId) {
  WindowSearch search{ProcessId, {}};
  EnumWindows(CollectWindow, LPARAM(&search));
  return search.found;
}

std::string TextOf(HWND Wnd) {
  char text[512] = {};
  GetWindowTextA(Wnd, text, sizeof text);
  return text;
}

HWND FrameOf(DWORD ProcessId) {
  for (HWND w : WindowsOf(ProcessId))
    if (TextOf(w).rfind("OrvoViewer", 0) == 0) return w;
  return nullptr;
}

// Captions of the MDI children of a frame.
std::vector<std::string> DocumentsOf(HWND Frame) {
  std::vector<std::string> captions;
  HWND client = FindWindowExA(Frame, nullptr, "MDIClient", nullptr);
  if (!client) return captions;
  for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    captions.push_back(TextOf(child));
  return captions;
}

// A registry value of the real program, put back as it was afterwards.
class KeptValue {
 public:
  KeptValue(HKEY Root, std::string Key, std::string Name) : root_(Root), key_(std::move(Key)), name_(std::move(Name)) {
    TRegistry r;
    r.SetRootKey(root_);
    if (r.OpenKeyReadOnly(key_) && r.ValueExists(name_)) {
      had_ = true;
      value_ = r.ReadString(name_);
    }
  }
  void Set(const std::string& Value) {
    TRegistry r;
    r.SetRootKey(root_);
    ASSERT_TRUE(r.OpenKey(key_, true));
    r.WriteString(name_, Value);
  }
  std::string Get() {
    TRegistry r;
    r.SetRootKey(root_);
    if (!r.OpenKeyReadOnly(key_) || !r.ValueExists(name_)) return "";
    return r.ReadString(name_);
  }
  ~KeptValue() {
    TRegistry r;
    r.SetRootKey(root_);
    if (!r.OpenKey(key_, true)) return;
    if (had_)
      r.WriteString(name_, value_);
    else
      r.DeleteValue(name_);
  }

 private:
  HKEY root_;
  std::string key_, name_, value_;
  bool had_ = false;
};

std::vector<std::string> WorkingCopies() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((std::string(temp) + "orvoviewtmp*.bmp").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

// A program's delay imports as the link left them in its file. The linker
// writes no directory entry for them, so their descriptors are found by
// their symbols (__DELAY_IMPORT_DESCRIPTOR_*) in the file's symbol table.
struct DelayEntry {
  std::string name;
  uint64_t slot;  // what the entry's slot holds before the first call
};
struct DelayImports {
  std::string dll;
  std::vector<DelayEntry> entries;
};

class ImageFile {
 public:
  explicit ImageFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes_.size() < 0x40) return;
    const uint32_t pe = Read<uint32_t>(0x3c);
    if (pe + 24 > bytes_.size() || Read<uint32_t>(pe) != 0x4550) return;
    const uint16_t sections = Read<uint16_t>(pe + 6), optional = Read<uint16_t>(pe + 20);
    symbols_ = Read<uint32_t>(pe + 12);
    symbolCount_ = Read<uint32_t>(pe + 16);
    const size_t opt = pe + 24;
    wide_ = Read<uint16_t>(opt) == 0x20b;
    imageBase_ = wide_ ? Read<uint64_t>(opt + 24) : Read<uint32_t>(opt + 28);
    for (size_t i = 0, at = opt + optional; i < sections; ++i, at += 40)
      sections_.push_back({Read<uint32_t>(at + 12), std::max(Read<uint32_t>(at + 8), Read<uint32_t>(at + 16)),
                           Read<uint32_t>(at + 20), Read<uint32_t>(at + 36)});
  }

  bool HasSymbols() const { return symbols_ && symbolCount_; }

  std::vector<DelayImports> Delayed() const {
    std::vector<DelayImports> all;
    const size_t strings = symbols_ + size_t(symbolCount_) * 18;
    for (size_t i = 0; i < symbolCount_; i += 1 + bytes_.at(symbols_ + i * 18 + 17)) {
      const size_t at = symbols_ + i * 18;
      std::string name = Read<uint32_t>(at) ? std::string(&bytes_.at(at), strnlen(&bytes_.at(at), 8))
                                            : String(strings + Read<uint32_t>(at + 4));
      const int16_t section = Read<int16_t>(at + 12);
      if (name.rfind("__DELAY_IMPORT_DESCRIPTOR_", 0) != 0 || section < 1) continue;
      const uint32_t descriptor = sections_.at(section - 1).rva + Read<uint32_t>(at + 8);
      DelayImports imports{String(Offset(Read<uint32_t>(Offset(descriptor) + 4))), {}};
      uint32_t slot = Read<uint32_t>(Offset(descriptor) + 12), hintName = Read<uint32_t>(Offset(descriptor) + 16);
      const uint32_t step = wide_ ? 8 : 4;
      for (;; slot += step, hintName += step) {
        const uint64_t value = wide_ ? Read<uint64_t>(Offset(slot)) : Read<uint32_t>(Offset(slot));
        const uint64_t entry = wide_ ? Read<uint64_t>(Offset(hintName)) : Read<uint32_t>(Offset(hintName));
        if (!entry) break;
        imports.entries.push_back({String(Offset(uint32_t(entry)) + 2), value});
      }
      all.push_back(imports);
    }
    return all;
  }

  // Whether an address lies in one of the image's sections of code.
  bool InCode(uint64_t Address) const {
    for (const Section& s : sections_)
      if ((s.flags & IMAGE_SCN_MEM_EXECUTE) && Address >= imageBase_ + s.rva && Address < imageBase_ + s.rva + s.size)
        return true;
    return false;
  }

 private:
  struct Section {
    uint32_t rva, size, raw, flags;
  };
  template <typename T>
  T Read(size_t At) const {
    T value{};
    if (At + sizeof value <= bytes_.size()) std::memcpy(&value, &bytes_[At], sizeof value);
    return value;
  }
  size_t Offset(uint32_t Rva) const {
    for (const Section& s : sections_)
      if (Rva >= s.rva && Rva < s.rva + s.size) return s.raw + (Rva - s.rva);
    return bytes_.size();
  }
  std::string String(size_t At) const {
    if (At >= bytes_.size()) return "";
    return std::string(&bytes_[At], strnlen(&bytes_[At], bytes_.size() - At));
  }

  std::vector<char> bytes_;
  std::vector<Section> sections_;
  uint32_t symbols_ = 0, symbolCount_ = 0;
  uint64_t imageBase_ = 0;
  bool wide_ = false;
};

}  // namespace

TEST(ViewerProgram, EveryEntryOfTheKitLeadsToTheLoaderAndResolves) {
  const ImageFile program(ProgramFile());
  ASSERT_TRUE(program.HasSymbols()) << "the program's symbol table names its delay imports";
  const std::vector<DelayImports> delayed = program.Delayed();
  std::set<std::string> dlls;
  for (const DelayImports& imports : delayed) dlls.insert(imports.dll);
  EXPECT_EQ(dlls, (std::set<std::string>{"pixio_core.dll", "pixio_gif.dll", "pixio_pcx.dll", "pixio_png.dll",
                                         "pixio_targa.dll", "pixio_tiff.dll"}));
  for (const DelayImports& imports : delayed) {
    HMODULE dll = LoadLibraryA((ExtractFilePath(ProgramFile()) + imports.dll).c_str());
    ASSERT_NE(dll, nullptr) << imports.dll;
    EXPECT_FALSE(imports.entries.empty()) << imports.dll;
    for (const DelayEntry& entry : imports.entries) {
      // Before the first call the slot holds the entry's stub, which calls
      // the loader; a slot outside the code would be called instead.
      EXPECT_TRUE(program.InCode(entry.slot))
          << imports.dll << " " << entry.name << ": the slot holds 0x" << std::hex << entry.slot;
      EXPECT_NE(GetProcAddress(dll, entry.name.c_str()), nullptr) << imports.dll << " " << entry.name;
    }
    FreeLibrary(dll);
  }
}

TEST(ViewerProgram, OpensItsCommandLineTakesASecondInstancesFileAndClosesCleanly) {
  ScratchDir dir;
  const Image picture = formats::Pattern(48, 32, 16);
  formats::WritePpm(picture, dir.File("p.ppm"));
  const HostResult made = RunHost("cd " + ShellQuote(dir.UnixPath()) +
                                  " && convert p.ppm BMP3:'first picture.bmp' && convert p.ppm second.png"
                                  " && convert p.ppm third.tif");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string first = dir.File("first picture.bmp"), second = dir.File("second.png"),
                    third = dir.File("third.tif");

  KeptValue ask(HKEY_CURRENT_USER, "SOFTWARE\\Velmora\\OrvoZip", "ShowAssocDialog");
  ask.Set("1");  // no association question in the way
  KeptValue toOpen(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer", "ToOpen");
  toOpen.Set("");
  KeptValue last1(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer", "last1");
  KeptValue last2(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer", "last2");
  KeptValue last3(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer", "last3");
  // The form component keeps the placement in the kit's store of the program.
  KeptValue placement(HKEY_CURRENT_USER, "Software\\OrvoViewer\\Common", "FrameForm");
  const auto copiesBefore = WorkingCopies();

  Process viewer;
  // Unquoted: the blank splits it into two arguments, which the viewer joins.
  ASSERT_TRUE(viewer.Start(first));
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = FrameOf(viewer.info.dwProcessId)) != nullptr; }, 30000));
  // Whether the frame comes to show a document of the file in time.
  auto shows = [&](const std::string& File) {
    return WaitFor(
        [&] {
          auto docs = DocumentsOf(frame);
          return std::find(docs.begin(), docs.end(), File) != docs.end();
        },
        10000);
  };
  ASSERT_TRUE(WaitFor([&] { return DocumentsOf(frame) == std::vector<std::string>{first}; }, 15000))
      << DocumentsOf(frame).size();

  {
    Process another;
    ASSERT_TRUE(another.Start(second));
    EXPECT_EQ(another.Wait(20000), 0) << "a second instance ends at once";
    EXPECT_EQ(FrameOf(another.info.dwProcessId), nullptr);
  }
  ASSERT_TRUE(shows(second)) << "the first instance opens the handed-over file";
  EXPECT_EQ(toOpen.Get(), "");

  {
    // Handing over needs none of the imaging kit's DLLs: a copy of the
    // program alone in a folder does it as well.
    ScratchDir alone;
    const std::string program = alone.File("OrvoView.exe");
    ASSERT_TRUE(CopyFileA(ProgramFile().c_str(), program.c_str(), FALSE));
    Process another;
    ASSERT_TRUE(another.Start(third, program));
    EXPECT_EQ(another.Wait(20000), 0) << "a start that hands over loads no DLL of the kit";
  }
  ASSERT_TRUE(shows(third)) << "the first instance opens the file that the lone copy handed over";

  {
    Process empty;
    ASSERT_TRUE(empty.Start(""));
    EXPECT_EQ(empty.Wait(20000), 0);
  }
  Sleep(1000);
  EXPECT_EQ(DocumentsOf(frame).size(), 3u) << "no argument: nothing handed over";

  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.Wait(20000), 0) << "documents without changes close without a question";
  std::vector<std::string> recent{last1.Get(), last2.Get(), last3.Get()};
  std::sort(recent.begin(), recent.end());
  std::vector<std::string> expected{first, second, third};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recent, expected);
  EXPECT_EQ(placement.Get().rfind("200,", 0), 0u) << placement.Get();
  EXPECT_EQ(WorkingCopies(), copiesBefore) << "the working copies are gone";
}

TEST(ViewerProgram, RecordsTheDropSourcesClassAtEveryStartAndItsSwitchesRecordOrRemoveIt) {
  const std::string key = "CLSID\\{A9BE1051-06B1-11D1-9900-0080C83F6A41}";
  const CLSID dropSource = {0xA9BE1051, 0x06B1, 0x11D1, {0x99, 0x00, 0x00, 0x80, 0xC8, 0x3F, 0x6A, 0x41}};
  auto classesValue = [](const std::string& Key) -> std::string {
    char value[MAX_PATH] = {};
    LONG size = sizeof value;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, Key.c_str(), value, &size) != ERROR_SUCCESS) return "<none>";
    return value;
  };
  KeptValue ask(HKEY_CURRENT_USER, "SOFTWARE\\Velmora\\OrvoZip", "ShowAssocDialog");
  ask.Set("1");
  // The switches record or remove the class and end without a window.
  for (const char* sw : {"-UNREGSERVER", "/regserver", "-UnRegServer"}) {
    Process p;
    ASSERT_TRUE(p.Start(sw));
    EXPECT_EQ(p.Wait(20000), 0) << sw;
    EXPECT_EQ(FrameOf(p.info.dwProcessId), nullptr) << sw;
    const bool recorded = std::string(sw) == "/regserver";
    EXPECT_EQ(classesValue(key + "\\LocalServer32"), recorded ? ProgramFile() : "<none>") << sw;
  }
  ASSERT_EQ(classesValue(key), "<none>");

  // A plain start records it and registers its class object (the one COM
  // hands out once it knows no other); COM's own switch is no file to open.
  ASSERT_TRUE(NoServerOf(dropSource));
  Process viewer;
  ASSERT_TRUE(viewer.Start("-Embedding"));
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = FrameOf(viewer.info.dwProcessId)) != nullptr; }, 30000));
  EXPECT_EQ(classesValue(key + "\\LocalServer32"), ProgramFile());
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IClassFactory* factory = nullptr;
  const HRESULT asked =
      CoGetClassObject(dropSource, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  EXPECT_EQ(asked, S_OK) << std::hex << "0x" << static_cast<unsigned long>(asked);
  if (factory) factory->Release();
  CoUninitialize();
  Sleep(500);
  EXPECT_TRUE(DocumentsOf(frame).empty());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.Wait(20000), 0);
}

TEST(ViewerProgram, AnEntryOfTheKitThatIsMissingIsSaidAndTheProgramEnds) {
  // A copy of the program whose pixio_targa.dll is another DLL of the kit:
  // it loads, but has none of the TGA entries the first picture calls.
  ScratchDir dir, pictures;
  const std::string bin = ExtractFilePath(ProgramFile());
  ASSERT_TRUE(CopyFileA(ProgramFile().c_str(), dir.File("OrvoView.exe").c_str(), FALSE));
  for (const char* dll : {"pixio_core.dll", "pixio_tiff.dll", "pixio_pcx.dll", "pixio_gif.dll", "pixio_png.dll"})
    ASSERT_TRUE(CopyFileA((bin + dll).c_str(), dir.File(dll).c_str(), FALSE)) << dll;
  ASSERT_TRUE(CopyFileA((bin + "pixio_png.dll").c_str(), dir.File("pixio_targa.dll").c_str(), FALSE));
  formats::WritePpm(formats::Pattern(16, 8, 16), pictures.File("p.ppm"));
  const HostResult made = RunHost("cd " + ShellQuote(pictures.UnixPath()) + " && convert p.ppm picture.tga");
  ASSERT_EQ(made.exitCode, 0) << made.output;

  KeptValue ask(HKEY_CURRENT_USER, "SOFTWARE\\Velmora\\OrvoZip", "ShowAssocDialog");
  ask.Set("1");
  KeptValue last1(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer", "last1");
  KeptValue placement(HKEY_CURRENT_USER, "Software\\OrvoViewer\\Common", "FrameForm");
  // The copy records its own path as the drop source's server: the real
  // program's is put back afterwards.
  KeptValue server(HKEY_CLASSES_ROOT, "CLSID\\{A9BE1051-06B1-11D1-9900-0080C83F6A41}\\LocalServer32", "");

  Process copy;
  ASSERT_TRUE(copy.Start("\"" + pictures.File("picture.tga") + "\"", dir.File("OrvoView.exe")));
  HWND box = nullptr;
  std::string said;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (HWND w : WindowsOf(copy.info.dwProcessId)) {
          char cls[64] = {};
          GetClassNameA(w, cls, sizeof cls);
          if (std::string(cls) != "#32770") continue;
          box = w;
          for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) said += TextOf(c) + "\n";
          return true;
        }
        return WaitForSingleObject(copy.info.hProcess, 0) == WAIT_OBJECT_0;
      },
      60000))
      << "neither a message nor an end";
  ASSERT_NE(box, nullptr) << "the program ended without a word, exit code 0x" << std::hex << copy.Wait(0);
  EXPECT_NE(said.find("could not be located in the dynamic link library pixio_targa.dll"), std::string::npos)
      << said;
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(copy.Wait(20000), 1) << "the program ends after saying it";
}
