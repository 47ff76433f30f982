// OrvoView.exe driven through seeded random sequences of document commands
// over several documents opened from files of several formats: open, flip,
// mirror, rotate, negative, grey, brightness and contrast, select and crop,
// copy (all or a selection), paste as new or into a selection, full-screen
// preview, activating another document, save, save as (also onto a file
// that exists, answering the replace question either way) and close with
// each answer.
// The test keeps its own model of every document's picture, the clipboard
// and every file; after each step it checks the documents and their
// captions, the front document's pixels (and the preview's), and at the end
// it reads every file of the folder back with Pillow.
//
// A failing sequence is printed with its seed, then shortened by leaving
// steps out and running it again; the shortest one that still fails is
// printed in the form ORVO_SEQUENCE takes.
//
//   ORVO_SEQUENCE_SEED=N      the seed (by default a new one each run)
//   ORVO_SEQUENCE_STEPS=N     steps of a sequence (default 40)
//   ORVO_SEQUENCE_RUNS=N      sequences one after another (default 1)
//   ORVO_SEQUENCE="open0 open1 preview activate0 ..."   exactly these steps
//   ORVO_SEQUENCE_SHRINK=N    runs spent shortening a failure (default 30)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "hosttools.h"
#include "pixels.h"
#include "scratch.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

// ---------------------------------------------------------------------------
// Pictures of the model: alpha 255 marks a pixel the model knows exactly,
// alpha 0 one it does not (where a stretch meets an edge of colour).

constexpr uint8_t kKnown = 255, kUnknown = 0;

Image Transformed(int Width, int Height, const std::function<Rgba(int X, int Y)>& Source) {
  Image to(Width, Height);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) to.at(x, y) = Source(x, y);
  return to;
}

Image Flipped(const Image& P) {
  return Transformed(P.width, P.height, [&](int x, int y) { return P.at(x, P.height - 1 - y); });
}
Image Mirrored(const Image& P) {
  return Transformed(P.width, P.height, [&](int x, int y) { return P.at(P.width - 1 - x, y); });
}
// A quarter turn clockwise.
Image TurnedRight(const Image& P) {
  return Transformed(P.height, P.width, [&](int x, int y) { return P.at(y, P.height - 1 - x); });
}
// What lies outside the picture is not known.
Image Part(const Image& P, const RECT& R) {
  return Transformed(R.right - R.left, R.bottom - R.top, [&](int x, int y) {
    x += R.left, y += R.top;
    return x < P.width && y < P.height ? P.at(x, y) : Rgba{0, 0, 0, kUnknown};
  });
}
Image Recoloured(const Image& P, const std::function<uint8_t(uint8_t)>& Level) {
  Image to = P;
  for (Rgba& c : to.pixels) c = Rgba{Level(c.r), Level(c.g), Level(c.b), c.a};
  return to;
}
// Brightness B and contrast C (each -100 to 100) in one step, as the kit
// documents it: each level v becomes (v + 2.55 B - 127.5) x gain + 127.5,
// rounded half up and kept within 0 to 255; the gain is 100 / (100 - C)
// for a contrast above 0 and (100 + C) / 100 below. The contrasts the steps
// take have gains that are powers of two (4, 2, 1/2, 1/4) and the
// brightnesses whole steps of 51 levels, so every term is exact and the
// rounding alone decides: the model knows each level exactly.
uint8_t AdjustedLevel(uint8_t V, int Brightness, int Contrast) {
  const double gain = Contrast >= 0 ? 100.0 / (100 - Contrast) : (100.0 + Contrast) / 100.0;
  const double level = (V + Brightness * 255 / 100.0 - 127.5) * gain + 127.5;
  return uint8_t(std::clamp(std::floor(level + 0.5), 0.0, 255.0));
}

Image Greyed(const Image& P) {
  Image to = P;
  for (Rgba& c : to.pixels) {
    const auto g = uint8_t((c.r * 30 + c.g * 59 + c.b * 11) / 100);
    c = Rgba{g, g, g, c.a};
  }
  return to;
}

// Source stretched over R of Into. A pixel of the result takes one of the
// source pixels it covers (or a neighbour, as the rounding goes): where
// those differ, the model leaves the result open.
void StretchInto(Image& Into, const RECT& R, const Image& Source) {
  const int w = R.right - R.left, h = R.bottom - R.top;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (w == Source.width && h == Source.height) {
        Into.at(R.left + x, R.top + y) = Source.at(x, y);
        continue;
      }
      const int x0 = std::max(x * Source.width / w - 1, 0),
                x1 = std::min(((x + 1) * Source.width - 1) / w + 1, Source.width - 1);
      const int y0 = std::max(y * Source.height / h - 1, 0),
                y1 = std::min(((y + 1) * Source.height - 1) / h + 1, Source.height - 1);
      Rgba c = Source.at(x * Source.width / w, y * Source.height / h);
      for (int sy = y0; sy <= y1; ++sy)
        for (int sx = x0; sx <= x1; ++sx)
          if (!(Source.at(sx, sy) == c)) c.a = kUnknown;
      Into.at(R.left + x, R.top + y) = c;
    }
}

// A lossy file (JPEG): only the pixels two away from any edge of colour
// are known.
Image AwayFromEdges(const Image& P) {
  Image to = P;
  for (int y = 0; y < P.height; ++y)
    for (int x = 0; x < P.width; ++x)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int nx = std::clamp(x + dx, 0, P.width - 1), ny = std::clamp(y + dy, 0, P.height - 1);
          if (!(P.at(nx, ny) == P.at(x, y))) to.at(x, y).a = kUnknown;
        }
  return to;
}

// Where Shown differs from the known pixels of Model (placed at its top
// left) by more than Tolerance; empty when nowhere.
std::string Difference(const Image& Model, const Image& Shown, int Tolerance) {
  if (Shown.width < Model.width || Shown.height < Model.height)
    return "shows " + std::to_string(Shown.width) + " x " + std::to_string(Shown.height) + ", too small for " +
           std::to_string(Model.width) + " x " + std::to_string(Model.height);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < Model.height; ++y)
    for (int x = 0; x < Model.width; ++x) {
      const Rgba m = Model.at(x, y), s = Shown.at(x, y);
      if (m.a == kUnknown || Near(m, s, Tolerance)) continue;
      if (wrong++ == 0) {
        std::ostringstream o;
        o << "(" << x << ", " << y << ") is " << int(s.r) << "," << int(s.g) << "," << int(s.b) << ", not "
          << int(m.r) << "," << int(m.g) << "," << int(m.b);
        first = o.str();
      }
    }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " of " + std::to_string(Model.width * Model.height) + " pixels differ; " + first;
}

// ---------------------------------------------------------------------------
// Steps

enum class Kind {
  Open,
  Flip,
  Mirror,
  Rotate,
  Negative,
  Grey,
  Brightness,
  Contrast,
  Crop,
  Copy,
  CopyPart,
  PasteNew,
  PasteInto,
  Preview,
  Activate,
  Save,
  SaveAs,
  Replace,
  Close
};

struct KindName {
  Kind kind;
  const char* name;
  int weight;  // how often a random sequence takes it
};
constexpr KindName kKinds[] = {
    {Kind::Open, "open", 6},        {Kind::Flip, "flip", 5},         {Kind::Mirror, "mirror", 5},
    {Kind::Rotate, "rotate", 5},    {Kind::Negative, "negative", 4}, {Kind::Grey, "grey", 3},
    {Kind::Brightness, "bright", 3}, {Kind::Contrast, "contrast", 3}, {Kind::Crop, "crop", 4},
    {Kind::Copy, "copy", 4},         {Kind::CopyPart, "copypart", 3}, {Kind::PasteNew, "pastenew", 4},
    {Kind::PasteInto, "pasteinto", 5}, {Kind::Preview, "preview", 10}, {Kind::Activate, "activate", 14},
    {Kind::Save, "save", 5},         {Kind::SaveAs, "saveas", 5},     {Kind::Replace, "replace", 3},
    {Kind::Close, "close", 6}};

// The formats a save writes; the last one loses detail.
constexpr const char* kSaveFormats[] = {"bmp", "png", "tif", "pcx", "tga", "jpg"};
constexpr int kRotations[] = {90, 180, 270};
constexpr int kBrightness[] = {-40, -20, 20, 40};  // whole steps of 2.55 levels
// Contrasts whose gains are powers of two, each with a brightness of its
// own (0 or whole steps): see AdjustedLevel.
constexpr int kContrast[] = {-75, -50, 50, 75};
constexpr int kContrastBrightness[] = {0, 20, -20};
constexpr const char* kAnswers[] = {"yes", "no", "cancel"};

int ContrastOf(int Arg) { return kContrast[size_t(Arg) % std::size(kContrast)]; }
int ContrastBrightnessOf(int Arg) {
  return kContrastBrightness[size_t(Arg) / std::size(kContrast) % std::size(kContrastBrightness)];
}

// A step: its kind and a number that picks among what the state offers
// (a file, a document, a format, an angle, an answer), so that a step
// keeps a meaning when others are left out.
struct Step {
  Kind kind;
  int arg = 0;
};

const char* NameOf(Kind K) {
  for (const KindName& k : kKinds)
    if (k.kind == K) return k.name;
  return "?";
}

template <typename T, size_t N>
const T& Pick(const T (&Choices)[N], int Arg) {
  return Choices[size_t(Arg) % N];
}

std::string Text(const Step& S) {
  const std::string name = NameOf(S.kind);
  switch (S.kind) {
    case Kind::Open:
    case Kind::Activate:
      return name + std::to_string(S.arg);
    case Kind::Rotate:
      return name + std::to_string(Pick(kRotations, S.arg));
    case Kind::Brightness:
      return name + (Pick(kBrightness, S.arg) > 0 ? "+" : "") + std::to_string(Pick(kBrightness, S.arg));
    case Kind::Contrast: {
      // contrast+50, or contrast+50b-20 with a brightness.
      const int c = ContrastOf(S.arg), b = ContrastBrightnessOf(S.arg);
      return name + (c > 0 ? "+" : "") + std::to_string(c) +
             (b == 0 ? "" : std::string("b") + (b > 0 ? "+" : "") + std::to_string(b));
    }
    case Kind::Replace:
      // The answer to the replace question, and which file it is.
      return name + (S.arg % 2 == 0 ? "yes" : "no") + std::to_string(S.arg / 2);
    case Kind::Save:
    case Kind::SaveAs:
      return name + "-" + Pick(kSaveFormats, S.arg);
    case Kind::Close:
      // The answer, and the format should Yes ask for a name.
      return name + "-" + Pick(kAnswers, S.arg) + "-" + Pick(kSaveFormats, S.arg / 3);
    default:
      return name;
  }
}

std::string Text(const std::vector<Step>& Steps) {
  std::string text;
  for (const Step& s : Steps) text += (text.empty() ? "" : " ") + Text(s);
  return text;
}

template <typename T, size_t N, typename V>
int IndexOf(const T (&Choices)[N], const V& Value) {
  for (size_t i = 0; i < N; ++i)
    if (Choices[i] == Value) return int(i);
  return -1;
}

std::optional<Step> ParseStep(const std::string& Word) {
  // The longest name that starts the word ("copypart" before "copy").
  const KindName* best = nullptr;
  for (const KindName& k : kKinds)
    if (Word.rfind(k.name, 0) == 0 && (!best || std::string(k.name).size() > std::string(best->name).size()))
      best = &k;
  if (!best) return std::nullopt;
  const std::string rest = Word.substr(std::string(best->name).size());
  Step s{best->kind, 0};
  switch (s.kind) {
    case Kind::Open:
    case Kind::Activate:
      s.arg = std::atoi(rest.c_str());
      break;
    case Kind::Rotate:
      s.arg = IndexOf(kRotations, std::atoi(rest.c_str()));
      break;
    case Kind::Brightness:
      s.arg = IndexOf(kBrightness, std::atoi(rest.c_str()));
      break;
    case Kind::Contrast: {
      const size_t b = rest.find('b');
      const int c = IndexOf(kContrast, std::atoi(rest.substr(0, b).c_str()));
      const int br = b == std::string::npos ? 0 : IndexOf(kContrastBrightness, std::atoi(rest.substr(b + 1).c_str()));
      s.arg = c < 0 || br < 0 ? -1 : br * int(std::size(kContrast)) + c;
      break;
    }
    case Kind::Replace: {
      const bool yes = rest.rfind("yes", 0) == 0, no = rest.rfind("no", 0) == 0;
      if (!yes && !no) return std::nullopt;
      s.arg = std::atoi(rest.substr(yes ? 3 : 2).c_str()) * 2 + (yes ? 0 : 1);
      break;
    }
    case Kind::Save:
    case Kind::SaveAs:
      s.arg = rest.empty() ? -1 : IndexOf(kSaveFormats, rest.substr(1));
      break;
    case Kind::Close: {
      // close-ANSWER-FORMAT
      const size_t dash = rest.find('-', 1);
      const int a = rest.empty() ? -1 : IndexOf(kAnswers, rest.substr(1, dash - 1));
      const int f = dash == std::string::npos ? 0 : IndexOf(kSaveFormats, rest.substr(dash + 1));
      if (a < 0 || f < 0) return std::nullopt;
      s.arg = f * 3 + a;
      break;
    }
    default:
      if (!rest.empty()) return std::nullopt;
  }
  if (s.arg < 0) return std::nullopt;
  return s;
}

std::vector<Step> ParseSteps(const std::string& Text, std::string* Bad) {
  std::vector<Step> steps;
  std::istringstream words(Text);
  for (std::string w; words >> w;) {
    if (auto s = ParseStep(w))
      steps.push_back(*s);
    else if (Bad)
      *Bad += w + " ";
  }
  return steps;
}

// Three documents opened first, then steps drawn by their weights; a user
// who brings a document forward often looks at it full screen, and the
// other way round, so each of those two is followed by the other half the
// time: what one document's preview leaves behind meets the next one.
std::vector<Step> RandomSteps(uint32_t Seed, int Count) {
  std::mt19937 random(Seed);
  std::vector<Step> steps;
  const int first = int(random() % 7);
  for (int i = 0; i < 3 && int(steps.size()) < Count; ++i) steps.push_back(Step{Kind::Open, first + i});
  int total = 0;
  for (const KindName& k : kKinds) total += k.weight;
  while (int(steps.size()) < Count) {
    const Kind last = steps.empty() ? Kind::Open : steps.back().kind;
    const int arg = int(random() % 60);
    if ((last == Kind::Preview || last == Kind::Activate) && random() % 2 == 0) {
      steps.push_back(Step{last == Kind::Preview ? Kind::Activate : Kind::Preview, arg});
      continue;
    }
    int roll = int(random() % uint32_t(total));
    const KindName* k = kKinds;
    while (roll >= k->weight) roll -= (k++)->weight;
    steps.push_back(Step{k->kind, arg});
  }
  return steps;
}

// ---------------------------------------------------------------------------
// The model

struct DocumentModel {
  HWND window = nullptr;
  std::string caption;
  bool named = false;  // has a file of its own
  bool modified = false;
  // Whether it is held with a colour table plays no part: a picture whose
  // table lacks a colour pasted into it becomes true colour first, so the
  // pasted area shows the clipboard's colours either way.
  Image picture;
  // The rectangle Copy takes: Select Area sets it, and it outlives the
  // crop tool's frame until Crop or the document's activation.
  std::optional<RECT> selection;
};

struct FileModel {
  Image picture;
  bool lossy = false;  // written as JPEG: near the picture, away from edges
};

// The fixtures: sizes and a grid of 4 x 4 cells of distinct colours, in a
// different order in each file, so that any turn, mix-up or lost edit shows.
struct Fixture {
  const char* name;
  int width, height;
};
constexpr Fixture kFixtures[] = {{"pic1.bmp", 64, 48}, {"pic2.png", 56, 40}, {"pic3.tif", 48, 56},
                                 {"pic4.pcx", 72, 40}, {"pic5.tga", 40, 48}, {"pic6.jpg", 64, 48},
                                 {"pic7.gif", 48, 40}};

Image FixturePicture(int Index) {
  static const Rgba colours[16] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},    {255, 255, 0},
                                   {0, 255, 255}, {255, 0, 255},   {128, 0, 0},    {0, 128, 0},
                                   {0, 0, 128},   {128, 128, 0},   {0, 128, 128},  {128, 0, 128},
                                   {255, 128, 0}, {255, 255, 255}, {0, 0, 0},      {128, 255, 128}};
  const Fixture& f = kFixtures[Index];
  Image p(f.width, f.height);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const int cell = (y * 4 / f.height) * 4 + x * 4 / f.width;
      p.at(x, y) = colours[(cell * 5 + Index * 3) % 16];
    }
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// One run of a sequence in a fresh viewer, in a folder of its own.

class ViewerSequence : public ViewerScenario {
 protected:
  struct Outcome {
    std::string failure;  // empty: every check held
    int step = -1;        // the step that failed; Steps.size() for the end
  };

  Outcome Run(const std::vector<Step>& Steps, bool Verbose);

 private:
  bool Fail(const std::string& Why) {
    if (failure_.empty()) failure_ = Why;
    return false;
  }

  // The run's setting up and ending.
  bool Begin();
  void End();
  bool CheckFiles();

  bool Do(const Step& S);
  // The checks after each step.
  bool CheckDocuments();
  bool WaitShown(const DocumentModel& D, int TimeoutMs = 20000);

  DocumentModel* Active() {
    for (auto& d : docs_)
      if (d.window == active_) return &d;
    return nullptr;
  }
  std::string NewName(int Format) {
    char name[32];
    std::snprintf(name, sizeof name, "s%03d.%s", ++saved_, Pick(kSaveFormats, Format));
    return folder_ + "\\" + name;
  }
  bool IsFront(HWND W) const {
    const auto d = Documents();
    return !d.empty() && d.front() == W;
  }
  // A document not in the model, in front, once captioned Caption.
  HWND NewFront(const std::string& Caption) const;

  // Commands as a user gives them.
  bool ImageMenu(int Item);
  bool SelectArea();
  bool SaveAsDialog(DocumentModel& D, int Format);
  void Saved(DocumentModel& D, const std::string& Name);
  bool WaitWritten(const std::string& Name, const FILETIME& Before);
  bool CopyTo(const Image& Expected);
  bool Paste(bool IntoSelection);
  bool DoClose(DocumentModel& D, int Arg);
  bool DoPreview(const DocumentModel& D);
  bool DoActivate(int Arg);
  bool DoAdjust(int Brightness, int Contrast);
  bool DoReplace(DocumentModel& D, int Arg);

  static RECT SelectionOf(const Image& P) {
    return RECT{P.width / 4, P.height / 4, P.width * 3 / 4, P.height * 3 / 4};
  }

  std::string failure_;
  std::string folder_;
  int runs_ = 0;
  int saved_ = 0;
  std::vector<DocumentModel> docs_;  // in the order they opened
  HWND active_ = nullptr;
  std::map<std::string, FileModel> files_;
  std::optional<Image> clipboard_;
  std::set<std::string> workingCopiesBefore_;
};

namespace {

FILETIME WriteTime(const std::string& Name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(Name.c_str(), GetFileExInfoStandard, &data)) return FILETIME{};
  return data.ftLastWriteTime;
}

std::set<std::string> WorkingCopies() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::set<std::string> found;
  WIN32_FIND_DATAA data{};
  HANDLE find = FindFirstFileA((std::string(temp) + "orvoviewtmp*.bmp").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do found.insert(std::string(temp) + data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  return found;
}

std::vector<std::string> FilesIn(const std::string& Folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data{};
  HANDLE find = FindFirstFileA((Folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Folder + "\\" + data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

bool WritePpm(const std::string& Name, const Image& P) {
  FILE* f = std::fopen(Name.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", P.width, P.height);
  for (const Rgba& c : P.pixels) {
    const uint8_t rgb[3] = {c.r, c.g, c.b};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

std::string Lower(std::string S) {
  for (char& c : S) c = char(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

}  // namespace

bool ViewerSequence::Begin() {
  failure_.clear();
  docs_.clear();
  files_.clear();
  clipboard_.reset();
  active_ = nullptr;
  saved_ = 0;
  // The registry as a first start finds it, each run.
  state = ProgramState();
  state = ViewerState();
  folder_ = images.File("run" + std::to_string(++runs_));
  CreateDirectoryA(folder_.c_str(), nullptr);
  const std::string sources = folder_ + "\\sources";
  CreateDirectoryA(sources.c_str(), nullptr);

  // The fixtures, written by ImageMagick (TGA by netpbm, whose row order
  // every reader agrees on) from pictures the model knows; true colour but
  // for the GIF.
  std::string command;
  for (size_t i = 0; i < std::size(kFixtures); ++i) {
    const Fixture& f = kFixtures[i];
    const std::string ppm = sources + "\\" + f.name + ".ppm";
    if (!WritePpm(ppm, FixturePicture(int(i)))) return Fail("cannot write " + ppm);
    const std::string from = orvo::test::ShellQuote(orvo::test::ToUnixPath(ppm));
    const std::string to = orvo::test::ShellQuote(orvo::test::ToUnixPath(folder_ + "\\" + f.name));
    const std::string ext = std::string(f.name).substr(std::string(f.name).size() - 3);
    command += ext == "tga" ? "ppmtotga -rgb " + from + " >" + to + " && "
                            : "convert " + from + (ext == "jpg"   ? " -quality 90 "
                                                   : ext == "gif" ? " "
                                                                  : " -type TrueColor ") +
                                  to + " && ";
  }
  const auto made = orvo::test::RunHost(command + "true");
  if (made.exitCode != 0) return Fail("the fixtures: " + made.output);
  for (const std::string& name : FilesIn(sources)) DeleteFileA(name.c_str());
  RemoveDirectoryA(sources.c_str());
  for (size_t i = 0; i < std::size(kFixtures); ++i) {
    const std::string name = folder_ + "\\" + kFixtures[i].name;
    FileModel file{FixturePicture(int(i)), false};
    if (name.substr(name.size() - 3) == "jpg") {
      // What the JPEG holds is what an independent decoder reads.
      std::string error;
      file.picture = orvo::test::DecodeWithHost("pillow", name, &error);
      if (file.picture.empty()) return Fail("Pillow cannot read " + name + ": " + error);
      for (Rgba& c : file.picture.pixels) c.a = kKnown;
    }
    files_[name] = file;
  }

  // Nothing on the clipboard.
  if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; })) return Fail("the clipboard stays open");
  EmptyClipboard();
  CloseClipboard();

  workingCopiesBefore_ = WorkingCopies();
  if (!viewer.Start()) return Fail("OrvoView.exe does not start");
  frame = viewer.WaitWindow("OrvoViewer", 60000);  // slow to come on a loaded machine
  if (!frame) return Fail("no frame");
  if (!Activate(frame)) return Fail("the frame does not come to the front");
  return true;
}

void ViewerSequence::End() {
  if (failure_.empty() && viewer.Running()) {
    // Each document closed without saving, then the frame.
    for (int guard = 0; guard < 20 && !Documents().empty(); ++guard) {
      HWND d = Documents().front();
      PostMessageA(d, WM_CLOSE, 0, 0);
      WaitUntil([&] { return !IsWindow(d) || viewer.WaitDialog(std::nullopt, 0) != nullptr; });
      if (HWND box = viewer.WaitDialog(std::nullopt, 0)) AnswerBox(box, "No");
      WaitUntil([&] { return !IsWindow(d); });
    }
    if (!viewer.CloseAndWait(frame)) Fail("the viewer does not end cleanly");
  }
  viewer.Stop();
  // A viewer ended by force leaves its working copies: they would take the
  // names the next run's documents need.
  for (const std::string& name : WorkingCopies())
    if (!workingCopiesBefore_.count(name)) DeleteFileA(name.c_str());
}

bool ViewerSequence::CheckFiles() {
  // Every file of the folder is one the model knows, and holds its picture.
  std::set<std::string> known;
  for (const auto& [name, file] : files_) known.insert(Lower(name));
  for (const std::string& name : FilesIn(folder_))
    if (!known.count(Lower(name))) return Fail("a file the viewer should not have written: " + name);
  for (const auto& [name, file] : files_) {
    std::string error;
    const Image read = orvo::test::DecodeWithHost("pillow", name, &error);
    if (read.empty()) return Fail("Pillow cannot read " + name + ": " + error);
    if (read.width != file.picture.width || read.height != file.picture.height)
      return Fail(name + " holds " + std::to_string(read.width) + " x " + std::to_string(read.height) + ", not " +
                  std::to_string(file.picture.width) + " x " + std::to_string(file.picture.height));
    const std::string diff =
        file.lossy ? Difference(AwayFromEdges(file.picture), read, 48) : Difference(file.picture, read, 3);
    if (!diff.empty()) return Fail(name + ": " + diff);
  }
  return true;
}

HWND ViewerSequence::NewFront(const std::string& Caption) const {
  HWND found = nullptr;
  WaitUntil([&] {
    const auto documents = Documents();
    if (documents.empty() || TextOf(documents.front()) != Caption) return false;
    for (const auto& d : docs_)
      if (d.window == documents.front()) return false;
    found = documents.front();
    return true;
  });
  return found;
}

bool ViewerSequence::CheckDocuments() {
  // The documents the model has, with their captions, and the model's
  // active one in front, showing its picture.
  Settle(frame);
  std::vector<HWND> model, shown = Documents();
  for (const auto& d : docs_) model.push_back(d.window);
  std::sort(shown.begin(), shown.end());
  std::sort(model.begin(), model.end());
  if (shown != model)
    return Fail(std::to_string(Documents().size()) + " documents (" + Joined(DocumentCaptions()) + "), not " +
                std::to_string(docs_.size()));
  for (const auto& d : docs_)
    if (TextOf(d.window) != d.caption) return Fail("a document is captioned " + TextOf(d.window) + ", not " + d.caption);
  if (docs_.empty()) return true;
  if (!IsFront(active_)) return Fail(TextOf(Documents().front()) + " is in front, not " + TextOf(active_));
  return WaitShown(*Active());
}

bool ViewerSequence::WaitShown(const DocumentModel& D, int TimeoutMs) {
  auto difference = [&] {
    const Image area = Shown(D.window);
    std::string diff = Difference(D.picture, area, 3);
    if (diff.empty() && !area.empty()) {
      // Nothing beyond the picture: the area's own colour around it.
      const RECT box = ContentBox(area, area.at(area.width - 1, area.height - 1));
      if (box.right > D.picture.width || box.bottom > D.picture.height)
        diff = "the picture shows to (" + std::to_string(box.right) + ", " + std::to_string(box.bottom) + "), not " +
               std::to_string(D.picture.width) + " x " + std::to_string(D.picture.height);
    }
    return diff;
  };
  if (WaitUntil([&] { return difference().empty(); }, TimeoutMs)) return true;
  // What covers it, if anything: a window that came after the check of the
  // documents, or a dialog.
  std::string front = "; in front: " + Joined(DocumentCaptions());
  if (HWND dialog = viewer.WaitDialog(std::nullopt, 0)) front += ", a dialog \"" + TextOf(dialog) + "\"";
  return Fail(D.caption + " shows a wrong picture: " + difference() + front);
}

bool ViewerSequence::ImageMenu(int Item) {
  Menu('I', ItemKeys(Item));
  return true;
}

bool ViewerSequence::SelectArea() {
  ImageMenu(6);  // Select Area
  return Settle(frame);
}

bool ViewerSequence::SaveAsDialog(DocumentModel& D, int Format) {
  const std::string name = NewName(Format);
  if (auto answered = AnswerFileDialog("Save As", name); !answered)
    return Fail("the Save As dialog for " + name + ": " + answered.message());
  if (!WaitUntil([&] { return TextOf(D.window) == name || !IsWindow(D.window); }))
    return Fail("saved as " + name + ", the document is captioned " + TextOf(D.window));
  Saved(D, name);
  return true;
}

void ViewerSequence::Saved(DocumentModel& D, const std::string& Name) {
  const bool lossy = Lower(Name).substr(Name.size() - 4) == ".jpg";
  files_[Name] = FileModel{D.picture, lossy};
  D.caption = Name;
  D.named = true;
  D.modified = false;
}

bool ViewerSequence::WaitWritten(const std::string& Name, const FILETIME& Before) {
  if (WaitUntil([&] {
        const FILETIME now = WriteTime(Name);
        return CompareFileTime(&now, &Before) != 0;
      }))
    return true;
  return Fail(Name + " is not written");
}

bool ViewerSequence::CopyTo(const Image& Expected) {
  // What lands on the clipboard, as another program reads it.
  Image copied;
  WaitUntil([&] {
    if (!IsClipboardFormatAvailable(CF_DIB) || !OpenClipboard(nullptr)) return false;
    if (HANDLE dib = GetClipboardData(CF_DIB)) copied = orvo::test::ImageFromDibHandle(static_cast<HGLOBAL>(dib));
    CloseClipboard();
    return !copied.empty();
  });
  if (copied.width != Expected.width || copied.height != Expected.height)
    return Fail("the clipboard holds " + std::to_string(copied.width) + " x " + std::to_string(copied.height) +
                ", not " + std::to_string(Expected.width) + " x " + std::to_string(Expected.height));
  const std::string diff = Difference(Expected, copied, 3);
  if (!diff.empty()) return Fail("the clipboard: " + diff);
  clipboard_ = Expected;
  return true;
}

bool ViewerSequence::Paste(bool IntoSelection) {
  // Edit > Paste > As New Image or Into Selection.
  std::vector<WORD> keys{VK_DOWN, VK_RIGHT};
  if (IntoSelection) keys.push_back(VK_DOWN);
  keys.push_back(VK_RETURN);
  Menu('E', keys);
  return true;
}

bool ViewerSequence::DoPreview(const DocumentModel& D) {
  Menu('V', {VK_RETURN});  // View > Full Screen Preview...
  if (!WaitUntil([&] { return FullScreenWindow() != nullptr; })) return Fail("no full-screen preview");
  // 1:1 in the middle of the screen.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - D.picture.width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - D.picture.height) / 2;
  const RECT at{left, top, left + D.picture.width, top + D.picture.height};
  std::string diff;
  const bool same = WaitUntil([&] { return (diff = Difference(D.picture, CaptureScreen(at), 3)).empty(); });
  Shortcut(VK_ESCAPE);
  if (!WaitUntil([&] { return FullScreenWindow() == nullptr; })) return Fail("the preview stays after Esc");
  // The keys of the next step go to the frame once it is in front again.
  if (!WaitUntil([&] { return GetForegroundWindow() == frame; }) || !Settle(frame))
    return Fail("the frame does not come back after the preview");
  if (!same) return Fail("the preview of " + D.caption + " shows a wrong picture: " + diff);
  return true;
}

bool ViewerSequence::DoAdjust(int Brightness, int Contrast) {
  ImageMenu(5);  // Adjust Brightness/Contrast...
  HWND dialog = viewer.WaitPlacedWindow("Adjust Brightness/Contrast");
  if (!dialog || !Settle(dialog)) return Fail("no Adjust Brightness/Contrast dialog");
  const std::vector<HWND> fields = AdjustFields(dialog);
  if (fields.size() != 2) return Fail("the brightness dialog has no two fields");
  const std::string brightness = std::to_string(Brightness), contrast = std::to_string(Contrast);
  ReplaceText(fields[0], brightness);
  ReplaceText(fields[1], contrast);
  if (!WaitUntil([&] { return TextOf(fields[0]) == brightness && TextOf(fields[1]) == contrast; }))
    return Fail("the brightness fields read " + TextOf(fields[0]) + " and " + TextOf(fields[1]));
  if (!AnswerBox(dialog, "OK")) return Fail("the brightness dialog stays after OK");
  return true;
}

// Save As onto a file of the folder, the document's own among them (a GIF
// keeps at most 256 colours, so not onto the GIF): the dialog asks before
// replacing it. No returns to the dialog, which is then cancelled: nothing
// changes, the file keeps its bytes. Yes replaces the file with the
// document's picture, which takes its name.
bool ViewerSequence::DoReplace(DocumentModel& D, int Arg) {
  std::vector<std::string> names;
  for (const auto& [name, file] : files_)
    if (Lower(name).substr(name.size() - 4) != ".gif") names.push_back(name);
  const std::string name = names[size_t(Arg / 2) % names.size()];
  const bool yes = Arg % 2 == 0;
  const std::vector<uint8_t> before = orvo::test::ReadBytes(name);
  const FILETIME written = WriteTime(name);
  const std::string caption = D.caption;
  Shortcut('S', VK_CONTROL);
  HWND dialog = viewer.WaitDialog("Save As", 60000);
  if (!dialog) return Fail("no Save As dialog");
  HWND box = ConfirmFileDialogAsked(dialog, name, yes ? "Yes" : "No");
  if (!box) return Fail("Save As onto " + name + " asks nothing");
  if (!AnswerBox(box, yes ? "Yes" : "No")) return Fail("the replace question stays");
  if (!yes) {
    if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return Fail("No to replacing " + name + " ends the dialog");
    if (!AnswerBox(dialog, "Cancel"))
      return Fail("the Save As dialog stays after Cancel");
    if (orvo::test::ReadBytes(name) != before) return Fail(name + " changed although replacing it was refused");
    if (TextOf(D.window) != caption) return Fail("refusing to replace " + name + " renames " + caption);
    return true;
  }
  if (!WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 30000))
    return Fail("the Save As dialog stays after Yes");
  if (!WaitWritten(name, written)) return false;
  if (!WaitUntil([&] { return TextOf(D.window) == name; }))
    return Fail("saved onto " + name + ", the document is captioned " + TextOf(D.window));
  Saved(D, name);
  return true;
}

bool ViewerSequence::DoActivate(int Arg) {
  std::vector<DocumentModel*> others;
  for (auto& d : docs_)
    if (d.window != active_) others.push_back(&d);
  DocumentModel* target = others[size_t(Arg) % others.size()];
  // A click on its caption where nothing covers it; otherwise Ctrl+F6,
  // which brings the next document forward, until it is in front.
  const RECT r = WindowRect(target->window);
  const int y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  std::optional<POINT> spot;
  for (int x = r.left + 30; x < r.left + (r.right - r.left) / 2 && !spot; x += 6)
    if (WindowFromPoint(POINT{x, y}) == target->window) spot = POINT{x, y};
  if (spot) {
    Click(*spot);
  } else {
    for (size_t i = 0; i < 2 * docs_.size() && !IsFront(target->window); ++i) {
      HWND front = Documents().empty() ? nullptr : Documents().front();
      Shortcut(VK_F6, VK_CONTROL);
      WaitUntil([&] { return Documents().empty() || Documents().front() != front; }, 5000);
      // Each document on the way was active a moment.
      for (auto& d : docs_)
        if (IsFront(d.window)) d.selection.reset();
    }
  }
  if (!WaitUntil([&] { return IsFront(target->window); }))
    return Fail(target->caption + " does not come to the front (" + (spot ? "a click" : "Ctrl+F6") + ")");
  target->selection.reset();
  active_ = target->window;
  return true;
}

bool ViewerSequence::DoClose(DocumentModel& D, int Arg) {
  const std::string answer = Pick(kAnswers, Arg);
  const bool asks = D.modified || !D.named;
  const std::string caption = D.caption;
  const FILETIME before = D.named ? WriteTime(D.caption) : FILETIME{};
  Menu('F', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // File > Close
  HWND window = D.window;
  if (!asks) {
    HWND box = nullptr;
    WaitUntil([&] { return !IsWindow(window) || (box = viewer.WaitDialog(std::nullopt, 0)) != nullptr; });
    if (box) return Fail("closing " + caption + " unchanged asks: " + DialogText(box));
  } else {
    HWND box = WaitBox();
    if (!box) return Fail("closing " + caption + " asks nothing");
    const std::string text = DialogText(box);
    if (text.find("Save Changes to '" + caption + "'?") == std::string::npos)
      return Fail("closing " + caption + " asks: " + text);
    if (!AnswerBox(box, answer == "yes" ? "Yes" : answer == "no" ? "No" : "Cancel"))
      return Fail("no " + answer + " button");
    if (answer == "cancel") {
      if (!WaitUntil([&] { return !IsWindow(box); })) return Fail("the question stays");
      return true;
    }
    if (answer == "yes") {
      if (D.named) {
        if (!WaitWritten(caption, before)) return false;
        Saved(D, caption);
      } else if (!SaveAsDialog(D, Arg / 3)) {
        return false;
      }
    }
  }
  if (!WaitUntil([&] { return !IsWindow(window); })) return Fail(caption + " stays open");
  docs_.erase(std::find_if(docs_.begin(), docs_.end(), [&](const DocumentModel& d) { return d.window == window; }));
  // The system brings the next one forward.
  active_ = nullptr;
  if (!docs_.empty()) {
    WaitUntil([&] { return !Documents().empty(); });
    const auto documents = Documents();
    for (auto& d : docs_)
      if (!documents.empty() && d.window == documents.front()) {
        active_ = d.window;
        d.selection.reset();
      }
    if (!active_) return Fail("after the close an unknown window is in front");
  }
  return true;
}

bool ViewerSequence::Do(const Step& S) {
  DocumentModel* d = Active();
  auto edit = [&](const std::function<Image(const Image&)>& Change) {
    d->picture = Change(d->picture);
    d->modified = true;
    return true;
  };
  switch (S.kind) {
    case Kind::Open: {
      std::vector<std::string> names;
      for (const auto& [name, file] : files_) names.push_back(name);
      const std::string name = names[size_t(S.arg) % names.size()];
      Shortcut('O', VK_CONTROL);
      if (auto answered = AnswerFileDialog("Open", name); !answered)
        return Fail("the Open dialog for " + name + ": " + answered.message());
      HWND window = NewFront(name);
      if (!window) return Fail(name + " opens no document: " + Joined(DocumentCaptions()));
      DocumentModel doc{window, name, true, false, files_[name].picture, {}};
      if (files_[name].lossy) {
        // A JPEG the viewer wrote: as an independent decoder reads it.
        std::string error;
        doc.picture = orvo::test::DecodeWithHost("pillow", name, &error);
        for (Rgba& c : doc.picture.pixels) c.a = kKnown;
      }
      if (name.substr(name.size() - 4) == ".jpg") {
        // Two JPEG decoders may round a level apart, which a contrast
        // would multiply: once the viewer shows what Pillow reads (within
        // the checks' tolerance), the model goes on from the levels shown.
        if (!WaitShown(doc)) return false;
        doc.picture = Part(Shown(window), RECT{0, 0, doc.picture.width, doc.picture.height});
        for (Rgba& c : doc.picture.pixels) c.a = kKnown;
      }
      docs_.push_back(doc);
      active_ = window;
      return true;
    }
    case Kind::Flip:
      ImageMenu(0);
      return edit(Flipped);
    case Kind::Mirror:
      ImageMenu(1);
      return edit(Mirrored);
    case Kind::Rotate: {
      Shortcut('R', VK_CONTROL);
      HWND dialog = viewer.WaitPlacedWindow("Rotate");
      if (!dialog) return Fail("no Rotate dialog");
      Settle(dialog);
      const int degrees = Pick(kRotations, S.arg);
      Shortcut(degrees == 90 ? '9' : degrees == 180 ? '1' : '2', VK_MENU);  // "&90", "&180", "&270"
      if (!AnswerBox(dialog, "OK")) return Fail("the Rotate dialog stays after OK");
      return edit([&](const Image& P) {
        Image turned = P;
        for (int q = 0; q < degrees / 90; ++q) turned = TurnedRight(turned);
        return turned;
      });
    }
    case Kind::Negative:
      ImageMenu(3);
      return edit([](const Image& P) { return Recoloured(P, [](uint8_t v) { return uint8_t(255 - v); }); });
    case Kind::Grey:
      ImageMenu(4);
      return edit(Greyed);
    case Kind::Brightness:
    case Kind::Contrast: {
      const int brightness = S.kind == Kind::Brightness ? Pick(kBrightness, S.arg) : ContrastBrightnessOf(S.arg);
      const int contrast = S.kind == Kind::Brightness ? 0 : ContrastOf(S.arg);
      if (!DoAdjust(brightness, contrast)) return false;
      return edit([&](const Image& P) {
        return Recoloured(P, [&](uint8_t v) { return AdjustedLevel(v, brightness, contrast); });
      });
    }
    case Kind::Crop:
      SelectArea();
      ImageMenu(7);
      d->selection.reset();
      return edit([](const Image& P) { return Part(P, SelectionOf(P)); });
    case Kind::Copy:
    case Kind::CopyPart: {
      if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; })) return Fail("the clipboard stays open");
      EmptyClipboard();
      CloseClipboard();
      if (S.kind == Kind::CopyPart) {
        SelectArea();
        d->selection = SelectionOf(d->picture);
      }
      Shortcut('C', VK_CONTROL);
      return CopyTo(d->selection ? Part(d->picture, *d->selection) : d->picture);
    }
    case Kind::PasteNew: {
      if (d)
        Paste(false);
      else
        Menu('E', {VK_RETURN});  // the frame's Edit > Paste
      int untitled = 1;
      for (const auto& doc : docs_) untitled += doc.caption.rfind("Untitled", 0) == 0;
      const std::string caption = "Untitled" + std::to_string(untitled);
      HWND window = NewFront(caption);
      if (!window) return Fail("Paste As New Image opens no " + caption + ": " + Joined(DocumentCaptions()));
      docs_.push_back(DocumentModel{window, caption, false, d != nullptr, *clipboard_, {}});
      active_ = window;
      return true;
    }
    case Kind::PasteInto:
      SelectArea();
      d->selection = SelectionOf(d->picture);
      Paste(true);
      return edit([&](const Image& P) {
        Image pasted = P;
        StretchInto(pasted, SelectionOf(P), *clipboard_);
        return pasted;
      });
    case Kind::Preview:
      return DoPreview(*d);
    case Kind::Activate:
      return DoActivate(S.arg);
    case Kind::Save: {
      if (d->named && d->modified) {
        const FILETIME before = WriteTime(d->caption);
        Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});  // File > Save
        if (!WaitWritten(d->caption, before)) return false;
        Saved(*d, d->caption);
        return true;
      }
      // Nothing new, or no file of its own: Save asks for a name.
      Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});
      return SaveAsDialog(*d, S.arg);
    }
    case Kind::SaveAs:
      Shortcut('S', VK_CONTROL);
      return SaveAsDialog(*d, S.arg);
    case Kind::Replace:
      return DoReplace(*d, S.arg);
    case Kind::Close:
      return DoClose(*d, S.arg);
  }
  return true;
}

ViewerSequence::Outcome ViewerSequence::Run(const std::vector<Step>& Steps, bool Verbose) {
  orvo::test::ClipboardLock clipboard;
  Outcome outcome;
  if (!Begin()) {
    End();
    return Outcome{failure_, -1};
  }
  for (size_t i = 0; i < Steps.size() && failure_.empty(); ++i) {
    const Step& s = Steps[i];
    // What the state offers: a step that does not fit it does nothing.
    const DocumentModel* d = Active();
    bool fits = true;
    switch (s.kind) {
      case Kind::Open:
        fits = docs_.size() < 5;
        break;
      case Kind::Activate:
        fits = docs_.size() >= 2;
        break;
      case Kind::Crop:
      case Kind::CopyPart:
        // A selection of at least 2 x 2 pixels.
        fits = d && d->picture.width >= 8 && d->picture.height >= 8;
        break;
      case Kind::PasteNew:
        fits = clipboard_.has_value() && docs_.size() < 5;
        break;
      case Kind::PasteInto:
        fits = d && clipboard_.has_value() && d->picture.width >= 8 && d->picture.height >= 8;
        break;
      default:
        fits = d != nullptr;
    }
    if (Verbose) std::printf("  %2d %-16s%s\n", int(i), Text(s).c_str(), fits ? "" : " (does not apply)");
    if (!fits) continue;
    if (Do(s)) CheckDocuments();
    if (!failure_.empty()) outcome.step = int(i);
  }
  if (failure_.empty()) {
    End();
    if (failure_.empty()) CheckFiles();
    if (!failure_.empty()) outcome.step = int(Steps.size());
  } else {
    End();
  }
  outcome.failure = failure_;
  std::fflush(stdout);
  return outcome;
}

namespace {

int EnvInt(const char* Name, int Default) {
  const char* v = std::getenv(Name);
  return v && *v ? std::atoi(v) : Default;
}

}  // namespace

TEST_F(ViewerSequence, RandomCommandsOverSeveralDocumentsKeepEachPictureAndFile) {
  // The fixture's viewer is not used: each run starts its own.
  std::vector<std::vector<Step>> sequences;
  std::vector<std::string> labels;
  if (const char* given = std::getenv("ORVO_SEQUENCE"); given && *given) {
    std::string bad;
    sequences.push_back(ParseSteps(given, &bad));
    ASSERT_TRUE(bad.empty()) << "not steps: " << bad;
    labels.push_back("the steps given");
  } else {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const uint32_t first =
        uint32_t(EnvInt("ORVO_SEQUENCE_SEED", int(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() %
                                                  1000000000)));
    const int steps = EnvInt("ORVO_SEQUENCE_STEPS", 40), runs = EnvInt("ORVO_SEQUENCE_RUNS", 1);
    for (int r = 0; r < runs; ++r) {
      sequences.push_back(RandomSteps(first + uint32_t(r), steps));
      labels.push_back("seed " + std::to_string(first + uint32_t(r)) + " (ORVO_SEQUENCE_SEED=" +
                       std::to_string(first + uint32_t(r)) + " ORVO_SEQUENCE_STEPS=" + std::to_string(steps) + ")");
    }
  }
  const int shrinkRuns = EnvInt("ORVO_SEQUENCE_SHRINK", 30);

  for (size_t r = 0; r < sequences.size(); ++r) {
    std::vector<Step> steps = sequences[r];
    std::printf("Sequence of %s:\n", labels[r].c_str());
    const auto started = std::chrono::steady_clock::now();
    Outcome outcome = Run(steps, true);
    std::printf("%d steps in %.1f s: %s\n", int(steps.size()),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                outcome.failure.empty() ? "every check held" : outcome.failure.c_str());
    if (outcome.failure.empty()) continue;

    // The steps after the failing one play no part.
    if (outcome.step >= 0 && outcome.step + 1 < int(steps.size())) steps.resize(size_t(outcome.step) + 1);
    std::printf("Failing sequence (%s):\nORVO_SEQUENCE=\"%s\"\n", labels[r].c_str(), Text(steps).c_str());
    std::fflush(stdout);
    // Shorter: chunks of steps left out, halving the chunk while nothing
    // more can go.
    int budget = shrinkRuns;
    for (size_t chunk = std::max<size_t>(steps.size() / 2, 1); chunk >= 1 && budget > 0; chunk /= 2) {
      for (size_t at = 0; at < steps.size() && budget > 0;) {
        std::vector<Step> shorter = steps;
        shorter.erase(shorter.begin() + std::ptrdiff_t(at), shorter.begin() + std::ptrdiff_t(std::min(at + chunk, steps.size())));
        --budget;
        const Outcome o = Run(shorter, false);
        if (!o.failure.empty()) {
          if (o.step >= 0 && o.step + 1 < int(shorter.size())) shorter.resize(size_t(o.step) + 1);
          steps = shorter;
          outcome = o;
          std::printf("  still fails with %d steps: %s\n", int(steps.size()), Text(steps).c_str());
          std::fflush(stdout);
        } else {
          at += chunk;
        }
      }
      if (chunk == 1) break;
    }
    ADD_FAILURE() << "The viewer fails a sequence of " << labels[r] << ".\nShortest failing sequence found ("
                  << steps.size() << " steps):\nORVO_SEQUENCE=\"" << Text(steps) << "\"\nThere: " << outcome.failure;
  }
}
