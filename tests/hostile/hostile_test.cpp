// Hostile files through every reader of the programs: the seeds of each
// format that the independent tools write (tests/fuzzseeds/make_seeds.py,
// with the hostile shapes it adds) and a bounded set of cut and damaged
// copies of them go through the image component and through each DLL entry
// that reads a file. Each read must end (a watchdog ends the program when
// one hangs), must not crash, and must either give a picture or say why: a
// kit or TGA error code with its text, ImageError with a status text.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialogs.h"
#include "format_fixtures.h"
#include "forms.h"
#include "loadimage.h"
#include "pixio.h"
#include "pixio_targa.h"
#include "responder.h"

using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

// A read that takes longer than this is a hang: the program ends at once,
// naming the file, rather than holding CI until its time-out.
constexpr DWORD kReadLimitMs = 20000;

class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  void Start(const std::string& What) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = What;
    started_ = GetTickCount();
    busy_ = true;
  }
  void Stop() { busy_ = false; }

 private:
  void Watch() {
    while (!stop_) {
      Sleep(50);
      std::lock_guard<std::mutex> lock(mutex_);
      if (busy_ && GetTickCount() - started_ > kReadLimitMs) {
        fprintf(stderr, "hostile: %s did not end within %lu ms\n", what_.c_str(), kReadLimitMs);
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
  }
  std::mutex mutex_;
  std::string what_;
  DWORD started_ = 0;
  std::atomic<bool> busy_{false}, stop_{false};
  std::thread thread_;
};

struct Shape {
  std::string name;  // the seed's name, and how it was damaged
  std::vector<uint8_t> bytes;
};

// The seed folders, made once per program.
const ScratchDir& Seeds() {
  static ScratchDir* folder = [] {
    auto* dir = new ScratchDir;  // kept to the end: every format's test reads it
    const HostResult r = RunHost(std::string(kHostPython) + " " + ShellQuote(HOSTILE_SEEDS_SCRIPT) + " " +
                                 ShellQuote(dir->UnixPath()));
    if (r.exitCode != 0) ADD_FAILURE() << "seeds: " << r.output;
    return dir;
  }();
  return *folder;
}

// A small deterministic generator: the same shapes every run.
uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Each file of the format's seed folder, and for the first few good ones,
// copies cut at several lengths, with bytes flipped, and with fields set to
// their largest values.
std::vector<Shape> ShapesOf(const std::string& Folder) {
  std::vector<Shape> shapes;
  shapes.push_back({"empty file", {}});
  int damaged = 0;
  for (const std::string& name : FilesIn(Seeds().UnixPath() + "/" + Folder, "*")) {
    std::vector<uint8_t> bytes = ReadBytes(Seeds().File(Folder + "\\" + name));
    shapes.push_back({name, bytes});
    if (name.rfind("hostile_", 0) == 0 || name.rfind("lib_", 0) == 0 || name.rfind("kept_", 0) == 0 || damaged == 4 || bytes.size() < 16) continue;
    ++damaged;
    const size_t size = bytes.size();
    for (size_t cut : {size_t(1), size_t(8), size_t(18), size_t(64), size / 4, size / 2, size * 3 / 4, size - 1})
      if (cut < size) shapes.push_back({name + " cut to " + std::to_string(cut), {bytes.begin(), bytes.begin() + cut}});
    uint32_t state = uint32_t(size) * 2654435761u;
    for (int i = 0; i < 6; ++i) {
      std::vector<uint8_t> flipped = bytes;
      for (int k = 0; k < 3; ++k) flipped[Next(state) % std::min<size_t>(size, 512)] ^= uint8_t(1 + Next(state) % 255);
      for (int k = 0; k < 2; ++k) flipped[Next(state) % size] ^= 0xFF;
      shapes.push_back({name + " flipped #" + std::to_string(i), flipped});
    }
    for (size_t at = 2; at + 4 <= std::min<size_t>(size, 26); at += 6) {
      std::vector<uint8_t> large = bytes;
      large[at] = large[at + 1] = large[at + 2] = 0xFF;
      large[at + 3] = 0x7F;
      shapes.push_back({name + " with 0x7FFFFFFF at " + std::to_string(at), large});
    }
  }
  return shapes;
}

// One reader of a file: read gives nothing when it gave a picture or a
// clear error, else what was wrong.
struct Reader {
  std::string name;
  std::function<std::string(const std::string& Path)> read;
};

std::string KitError(const char* Entry) {
  const int code = ImgError();
  char text[64] = {};
  ImgErrorString(text, code);
  if (code == 0) return std::string(Entry) + " failed with no error code";
  if (text[0] == 0 || std::string(text) == "No error") return std::string(Entry) + " failed with no error text";
  return {};
}

std::string TgaError(const char* Entry) {
  const DWORD code = GetTGAError();
  char text[256] = {};
  GetTGAErrorString(text, code);
  if (code == 0) return std::string(Entry) + " failed with no error code";
  if (text[0] == 0) return std::string(Entry) + " failed with no error text";
  return {};
}

// An entry of the kit or of the TGA library: what it gives is freed at
// once (the call says whether it gave anything); else its error must be
// clear.
Reader KitEntry(const char* Entry, std::function<bool(LPCSTR)> Call) {
  return {Entry, [=](const std::string& Path) {
            ImgSetError(0);
            return Call(Path.c_str()) ? std::string() : KitError(Entry);
          }};
}

Reader TgaEntry(const char* Entry, std::function<bool(LPCSTR)> Call) {
  return {Entry, [=](const std::string& Path) {
            SetTGAError(0);
            return Call(Path.c_str()) ? std::string() : TgaError(Entry);
          }};
}

bool Gave(HBITMAP Bitmap) { return Bitmap && DeleteObject(Bitmap); }
bool Gave(HGLOBAL Block) { return Block && !GlobalFree(Block); }

struct Format {
  const char* folder;
  std::vector<Reader> readers;
};

void PrintTo(const Format& F, std::ostream* Out) { *Out << F.folder; }

std::vector<Format> Formats() {
  return {
      {"tga",
       {TgaEntry("LoadTGAIntoBitmap", [](LPCSTR n) { return Gave(LoadTGAIntoBitmap(n, FALSE)); }),
        TgaEntry("LoadTGAIntoDIB", [](LPCSTR n) { return Gave(LoadTGAIntoDIB(n, FALSE)); }),
        TgaEntry("LoadTGAFileIntoDIB", [](LPCSTR n) { return Gave(LoadTGAFileIntoDIB(n, FALSE, nullptr)); }),
        TgaEntry("GetTGAFileInfo", [](LPCSTR n) {
          HGLOBAL info = GetTGAFileInfo(n, TRUE);
          return info && CloseTGAFile(info);
        })}},
      {"gif",
       {KitEntry("LoadGIFIntoBitmap 0", [](LPCSTR n) { return Gave(LoadGIFIntoBitmap(n, 0, nullptr)); }),
        KitEntry("LoadGIFIntoBitmap 1", [](LPCSTR n) { return Gave(LoadGIFIntoBitmap(n, 1, nullptr)); })}},
      {"png",
       {KitEntry("ReadGraphicFile", [](LPCSTR n) { return Gave(ReadGraphicFile(n)); }),
        KitEntry("LoadPNGIntoBitmap", [](LPCSTR n) { return Gave(LoadPNGIntoBitmap(n)); })}},
      {"tiff",
       {KitEntry("GetNumberOfImagesInTiffFile", [](LPCSTR n) { return GetNumberOfImagesInTiffFile(n) > 0; }),
        KitEntry("LoadTiffIntoBitmap 0", [](LPCSTR n) { return Gave(LoadTiffIntoBitmap(n, 0, 0)); }),
        KitEntry("LoadTiffIntoBitmap 1", [](LPCSTR n) { return Gave(LoadTiffIntoBitmap(n, 1, 0)); })}},
      {"pcx",
       {KitEntry("LoadPCXIntoBitmap", [](LPCSTR n) { return Gave(LoadPCXIntoBitmap(n, nullptr)); }),
        KitEntry("GetNumberOfImagesInDCXFile", [](LPCSTR n) { return GetNumberOfImagesInDCXFile(n) > 0; }),
        KitEntry("LoadDCXIntoBitmap 0", [](LPCSTR n) { return Gave(LoadDCXIntoBitmap(n, 0, nullptr)); }),
        KitEntry("LoadDCXIntoBitmap 1", [](LPCSTR n) { return Gave(LoadDCXIntoBitmap(n, 1, nullptr)); })}},
      {"wmf", {KitEntry("LoadMetaFileIntoBitmap", [](LPCSTR n) { return Gave(LoadMetaFileIntoBitmap(n)); })}},
      {"emf", {KitEntry("LoadMetaFileIntoBitmap", [](LPCSTR n) { return Gave(LoadMetaFileIntoBitmap(n)); })}},
      {"txt", {KitEntry("LoadASCIIFile", [](LPCSTR n) { return Gave(LoadASCIIFile(n, 1)); })}},
      {"bmp", {}},
      {"jpeg", {}},
  };
}

// The extension a shape of the folder is saved under: the image component
// picks its reader by it.
std::string ExtensionOf(const std::string& Folder, const std::string& Name) {
  if (Folder == "pcx") return Name.find(".dcx") != std::string::npos ? ".dcx" : ".pcx";
  if (Folder == "tiff") return ".tif";
  if (Folder == "jpeg") return ".jpg";
  return "." + Folder;
}

class HostileFiles : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    app = std::make_unique<TApplication>(nullptr);
    previous_ = SetDialogResponder([](TDialogRequest&) { return IDOK; });
    form = new TForm(app.get());
    form->SetBounds(50, 50, 400, 300);
  }
  void TearDown() override {
    SetDialogResponder(previous_);
    app.reset();
  }

  // The image component: a picture, or ImageError with a text. Only the
  // class library's BMP reader raises, after recording the failure.
  std::string ThroughComponent(const std::string& Path, const std::string& Extension) {
    auto component = std::make_unique<TLoadImage>(form);
    component->SetParent(form);
    try {
      component->ChangeFile(Path);
    } catch (const Exception& e) {
      if (Extension != ".bmp") return std::string("TLoadImage raised ") + e.what();
      if (!component->ImageError()) return "TLoadImage raised without recording the failure";
    }
    if (component->ImageError() && (component->StatusText().empty() || component->StatusText() == "No error"))
      return "TLoadImage failed with no status text";
    return {};
  }

  std::unique_ptr<TApplication> app;
  TForm* form = nullptr;
  ScratchDir dir;

 private:
  TDialogResponder previous_;
};

TEST_P(HostileFiles, EveryReaderEndsWithAPictureOrAClearError) {
  const Format& format = GetParam();
  const std::vector<Shape> shapes = ShapesOf(format.folder);
  ASSERT_GT(shapes.size(), 10u) << "no seeds for " << format.folder;
  // The TGA library's boxes and any other modal box are answered.
  ModalResponder boxes(IDOK);
  Watchdog watchdog;
  std::vector<std::string> failures;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const Shape& shape = shapes[i];
    const std::string extension = ExtensionOf(format.folder, shape.name);
    const std::string path = dir.File("shape" + std::to_string(i) + extension);
    WriteBytes(path, shape.bytes);
    auto check = [&](const std::string& Name, const std::function<std::string()>& Read) {
      watchdog.Start(Name + " on " + shape.name);
      const std::string wrong = Read();
      watchdog.Stop();
      if (!wrong.empty()) failures.push_back(shape.name + ": " + wrong);
    };
    for (const Reader& reader : format.readers) check(reader.name, [&] { return reader.read(path); });
    check("TLoadImage", [&] { return ThroughComponent(path, extension); });
    DeleteFileA(path.c_str());
  }
  std::string report;
  for (size_t i = 0; i < failures.size() && i < 20; ++i) report += "\n  " + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << shapes.size() << " shapes:" << report;
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileFiles, ::testing::ValuesIn(Formats()),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.folder); });

}  // namespace
