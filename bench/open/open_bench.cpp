// bench_open: from file to screen for a 6000 x 4000 picture in every format
// the programs read, each made at bench time by the host's ImageMagick.
// Each road is timed against the bare library decode of the same file in
// the same run (see bare_decode.h), best of several runs:
//
//   shown      ImageFileName of an image component on a form, 1:1, until
//              the picture is painted;
//   fitted     the same, fitted into 1024 x 768 (JPEG only);
//   document   the viewer's document open (a new TEditForm, Open with the
//              working copy written) until painted; the document of the
//              run before is closed first, untimed;
//   flip, turn the edit round trips on that document: Flip, and a quarter
//              turn with the working copy written (the commands' own
//              steps), against the kit's operation plus one plain write of
//              its result to a new file. The result is new memory, as the
//              edited picture is: on these virtual machines the first write
//              from memory after it was made costs several times a write
//              of memory written before (see "write again" in the steps).
//
// Peak: the largest growth of the working set during one road, as a
// multiple of the picture's 24-bit pixels. Targets: shown within 1.3 times
// the bare decode, a document within 2, an edit round trip within 2 times
// the operation plus the write, a document's peak within 3 times its
// pixels; and a quarter turn of the kit within 2 times a plain copy.
//
//   bench_open [runs] [steps] [format...]
//                                     formats: jpeg png tiff-lzw tiff tga
//                                     tga-rle bmp gif pcx (default: all)
//
// With "steps", a second table splits the document and the quarter turn
// into their steps, each the best of the runs: the new window painted, the
// open, one more write of the working copy; the kit's turn of the working
// bitmap alone, the component's turn (kit and redraw), the working copy
// written, taken back, the frame painted; and the working copy written
// once more from the same memory. A third splits the edits of the fitted
// JPEG document (flip, brightness and contrast, negative, grey) the same
// way, and times Save As JPEG against libjpeg's writer alone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bare_decode.h"
#include "benchkit.h"
#include "allscrfrm.h"
#include "dialogs.h"
#include "editform.h"
#include "forms.h"
#include "frameform.h"
#include "hosttools.h"
#include "jpeg.h"
#include "kitapp.h"
#include "loadimage.h"
#include "pixio.h"
#include "scratch.h"
#include "viewerdialogs.h"
#include "viewerenv.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr size_t kPixelBytes = size_t(kWidth) * kHeight * 3;

struct FileKind {
  const char* name;      // on the command line and in the table
  const char* file;      // made in the scratch folder
  const char* options;   // ImageMagick's, between the source and the file
  bool (*bare)(const std::string& Path);
};

const FileKind kFormats[] = {
    {"jpeg", "photo.jpg", "-quality 90", bare::Jpeg},
    {"png", "photo.png", "", bare::Png},
    {"tiff-lzw", "photo_lzw.tif", "-compress LZW", bare::Tiff},
    {"tiff", "photo_none.tif", "-compress None", bare::Tiff},
    {"tga", "photo_plain.tga", "-compress None", bare::Targa},
    {"tga-rle", "photo_rle.tga", "-compress RLE", bare::Targa},
    {"bmp", "photo.bmp", "", bare::Bmp},
    {"gif", "photo.gif", "+dither -colors 256", bare::Gif},
    {"pcx", "photo.pcx", "", bare::Pcx},
};

// A photograph-like picture: smooth fractal areas with a grain of noise,
// 8 bits a sample as a camera's (ImageMagick would keep its own 16 in PNG
// and TIFF files).
bool MakePictures(const orvo::test::ScratchDir& Dir, const std::vector<const FileKind*>& Formats) {
  const std::string base = orvo::test::ShellQuote(Dir.UnixFile("base.ppm"));
  if (!bench::Host("convert -seed 7 -size 1500x1000 plasma:fractal -resize " + std::to_string(kWidth) + "x" +
                   std::to_string(kHeight) + "! -attenuate 0.4 +noise Gaussian -depth 8 " + base))
    return false;
  for (const FileKind* f : Formats) {
    if (!bench::Host("convert " + base + " " + f->options + " " + orvo::test::ShellQuote(Dir.UnixFile(f->file))))
      return false;
  }
  DeleteFileA(Dir.File("base.ppm").c_str());
  return true;
}

// The viewer as its program block makes it, its registry values below a
// scratch key, its working copies in the scratch folder, every dialog
// answered with Cancel.
class Viewer {
 public:
  Viewer(const orvo::test::ScratchRegKey& Key, const std::string& Temp) {
    app_ = std::make_unique<TApplication>(nullptr);
    kit_ = std::make_unique<TJovApplication>();
    app_->SetTitle("OrvoViewer");
    RedirectViewerRegistry(Key.Root(), Key.Path());
    ViewerInstanceName = "OrvoViewerBench-" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("TMP", Temp.c_str());
    SetEnvironmentVariableA("TEMP", Temp.c_str());
    SetDialogResponder([](TDialogRequest&) { return int(IDCANCEL); });
    const TRegPlace ask = ViewerRegPlace(HKEY_CURRENT_USER, kAssocAskKey);
    HKEY key = nullptr;
    if (RegCreateKeyExA(ask.Root, ask.Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      RegSetValueExA(key, "ShowAssocDialog", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
      RegCloseKey(key);
    }
    app_->CreateForm(FrameForm);
    app_->CreateForm(AdjustFrm);
    app_->CreateForm(AllScrFrm);
    app_->CreateForm(PrefFrm);
    app_->CreateForm(QualityFrm);
    app_->CreateForm(FrmRepaint);
    app_->CreateForm(RotateFrm);
    app_->CreateForm(AssocDialog);
    FrameForm->SetBounds(0, 0, 1024, 768);
    FrameForm->Show();
    bench::DispatchPending();
  }
  ~Viewer() {
    app_.reset();
    kit_.reset();
    RedirectViewerRegistry(nullptr, "");
  }

 private:
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<TJovApplication> kit_;
};

void Paint(TForm* Form) {
  Form->Update();
  bench::DispatchPending();
}

// An image component on a form of its own, as the programs place it.
struct ShownRoad {
  TForm* form;
  TLoadImage* image;
  explicit ShownRoad(bool Fit) {
    form = new TForm(Application);
    form->SetBounds(0, 0, 1024, 768);
    image = new TLoadImage(form);
    image->SetParent(form);
    image->SetDesignedSize(0, 0, 1024, 768);
    image->SetFitWindow(Fit);
    form->Show();
    Paint(form);
  }
  ~ShownRoad() { delete form; }
  bool Open(const std::string& Path) {
    image->SetImageFileName(Path);
    Paint(form);
    return !image->ImageError() && image->WorkingPicture()->Width() == kWidth;
  }
  void Clear() { image->SetImageFileName(""); }
};

void CloseDocument(TEditForm* Doc) {
  Doc->Modified = false;
  Doc->Close();
  bench::DispatchPending();
}

size_t FileSize(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(Path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return size_t(data.nFileSizeLow) | size_t(uint64_t(data.nFileSizeHigh) << 32);
}

std::string Times(size_t Growth) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", double(Growth) / double(kPixelBytes));
  return text;
}

std::string TimesWithTarget(size_t Growth, double Target) {
  const double x = double(Growth) / double(kPixelBytes);
  return bench::Ratio(x, Target);
}

double RatioOf(double Road, double Reference) { return Road < 0 || Reference <= 0 ? -1 : Road / Reference; }

double Timed(const std::function<void()>& Work) {
  const double start = bench::Now();
  Work();
  return bench::Now() - start;
}

// The best of each step over the runs.
struct StepTimes {
  std::vector<double> best;
  explicit StepTimes(size_t Count) : best(Count, 1e30) {}
  void Note(size_t Step, double Seconds) { best[Step] = std::min(best[Step], Seconds); }
  std::vector<std::string> Cells() const {
    std::vector<std::string> cells;
    for (double b : best) cells.push_back(bench::Ms(b));
    return cells;
  }
};

// The document's open and its quarter turn, step by step (see the top).
std::vector<std::string> DocumentSteps(int Runs, const std::string& Path) {
  StepTimes steps(9);
  for (int i = 0; i < Runs; ++i) {
    TEditForm* doc = nullptr;
    steps.Note(0, Timed([&] {
      doc = NewDocument(FrameForm);
      Paint(FrameForm);
    }));
    steps.Note(1, Timed([&] {
      doc->Open(Path);
      Paint(FrameForm);
    }));
    steps.Note(2, Timed([&] { doc->Image1->SetSaveName(doc->WorkingFile); }));
    TBitmap* working = doc->Image1->WorkingPicture()->Bitmap();
    steps.Note(3, Timed([&] {
      if (HBITMAP turned = RotateBitmap90(working->ReadHandle())) DeleteObject(turned);
    }));
    steps.Note(4, Timed([&] { doc->Image1->SetRotateCW90(true); }));
    steps.Note(5, Timed([&] { doc->Image1->SetSaveName(doc->WorkingFile); }));
    steps.Note(6, Timed([&] { doc->Image1->ChangeFile(doc->WorkingFile); }));
    steps.Note(7, Timed([&] { Paint(FrameForm); }));
    steps.Note(8, Timed([&] { doc->Image1->SetSaveName(doc->WorkingFile); }));
    CloseDocument(doc);
  }
  return steps.Cells();
}

// The edits of a fitted document, step by step (each the best of the runs):
// the component's command, the working copy written and taken back as
// every edit ends, the fitted picture painted, and the write and the take
// back once more from the same memory. And Save As JPEG through the
// component against libjpeg's writer on the same picture.
void FittedEditSteps(int Runs, TEditForm* Doc, const std::string& SavedJpeg, bench::Table& Out) {
  const struct {
    const char* name;
    std::function<void()> command;
  } edits[] = {
      {"flip", [&] { Doc->Image1->SetFlipH(true); }},
      {"brightness and contrast", [&] { Doc->Image1->ChangeBrightnessandContrast(-40, 20); }},
      {"negative", [&] { Doc->Image1->SetInvert(true); }},
      {"grayscale", [&] { Doc->Grayscale1Click(nullptr); }},
  };
  for (const auto& e : edits) {
    StepTimes steps(6);
    for (int i = 0; i < Runs; ++i) {
      steps.Note(0, Timed(e.command));
      steps.Note(1, Timed([&] { Doc->Image1->SetSaveName(Doc->WorkingFile); }));
      steps.Note(2, Timed([&] { Doc->Image1->ChangeFile(Doc->WorkingFile); }));
      steps.Note(3, Timed([&] { Paint(FrameForm); }));
      steps.Note(4, Timed([&] { Doc->Image1->SetSaveName(Doc->WorkingFile); }));
      steps.Note(5, Timed([&] { Doc->Image1->ChangeFile(Doc->WorkingFile); }));
    }
    std::vector<std::string> row{e.name};
    for (std::string& cell : steps.Cells()) row.push_back(std::move(cell));
    Out.Add(std::move(row));
  }
  // Brightness and contrast go through a DIB and back, each a new block
  // of the picture's size: the parts of the component's command.
  TBitmap* working = Doc->Image1->WorkingPicture()->Bitmap();
  HGLOBAL dib = nullptr, result = nullptr;
  StepTimes parts(3);
  for (int i = 0; i < Runs; ++i) {
    parts.Note(0, Timed([&] { dib = ConvertBitmapToDIB(working->ReadHandle(), working->Palette()); }));
    parts.Note(1, Timed([&] { result = dib ? ColorBrightnessContrast(dib, -40, 20) : nullptr; }));
    parts.Note(2, Timed([&] {
      if (HBITMAP bitmap = result ? ConvertDIBToBitmap(result) : nullptr) DeleteObject(bitmap);
    }));
    if (dib) GlobalFree(dib);
    if (result) GlobalFree(result);
  }
  const std::vector<std::string> cells = parts.Cells();
  Out.Add({"brightness and contrast, its parts: to a DIB " + cells[0] + ", the kit " + cells[1] + ", back to a bitmap " +
               cells[2],
           "", "", "", "", "", ""});
  const double save = bench::Best(Runs, [&] {
    Doc->Image1->SetSaveName(SavedJpeg);
    return !Doc->Image1->ImageError();
  });
  const double writer = bench::Best(Runs, [&] {
    TJPEGImage jpeg;
    jpeg.Assign(Doc->Image1->WorkingPicture()->Bitmap());
    jpeg.SaveToFile(SavedJpeg);
    return true;
  });
  DeleteFileA(SavedJpeg.c_str());
  Out.Add({"save as jpeg (libjpeg's writer alone: " + bench::Ms(writer) + " ms)", bench::Ms(save), "", "", "", "", ""});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool showSteps = false;
  std::vector<const FileKind*> formats;
  for (int i = 1; i < argc; ++i) {
    if (std::atoi(argv[i]) > 0) {
      runs = std::atoi(argv[i]);
      continue;
    }
    if (std::strcmp(argv[i], "steps") == 0) showSteps = true;
    for (const FileKind& f : kFormats)
      if (std::strcmp(argv[i], f.name) == 0) formats.push_back(&f);
  }
  if (formats.empty())
    for (const FileKind& f : kFormats) formats.push_back(&f);

  orvo::test::ScratchDir dir;
  orvo::test::ScratchRegKey key;
  std::printf("Making %d x %d pictures with ImageMagick in %s...\n", kWidth, kHeight, dir.Path().c_str());
  std::fflush(stdout);
  if (!MakePictures(dir, formats)) return 1;
  Viewer viewer(key, dir.Path());

  std::printf("best of %d runs; peak: working-set growth during the road / the picture's 24-bit pixels (%.0f MB)\n",
              runs, double(kPixelBytes) / 1e6);
  bench::Table table({"format", "file MB", "bare ms", "shown ms", "x bare", "peak", "document ms", "x bare", "peak",
                      "flip ms", "x ref", "turn ms", "x ref"});
  bench::Table stepTable({"format", "window ms", "open ms", "write ms", "kit turn ms", "turn ms", "write ms",
                          "take back ms", "paint ms", "write again ms"});
  int missed = 0;
  auto check = [&](double Value, double Target) {
    if (Value < 0 || Value > Target) ++missed;
    return bench::Ratio(Value, Target);
  };

  for (const FileKind* f : formats) {
    const std::string path = dir.File(f->file);
    const double bare = bench::Best(runs, [&] { return f->bare(path); });

    bench::Measure shown;
    {
      ShownRoad road(false);
      shown = bench::Run(runs, [&] {
        road.Clear();
        return road.Open(path);
      });
    }

    // The document, opened afresh each run; the last one stays for the edits.
    TEditForm* doc = nullptr;
    auto closeLast = [&] {
      if (doc) CloseDocument(doc);
      doc = nullptr;
    };
    const bench::Measure document = bench::Run(runs, closeLast, [&] {
      doc = NewDocument(FrameForm);
      doc->Open(path);
      Paint(FrameForm);
      return !doc->Image1->ImageError() && doc->Image1->Picture()->Width() == kWidth;
    });

    // The edits' references: the kit's operation on a DIB of the document's
    // picture, plus one plain write of its result.
    double flipRef = -1, turnRef = -1, flip = -1, turn = -1;
    if (document.seconds >= 0 && doc) {
      TBitmap* working = doc->Image1->WorkingPicture()->Bitmap();
      HGLOBAL dib = ConvertBitmapToDIB(working->Handle(), working->Palette());
      const std::string scratch = dir.File("write.tmp");
      if (dib) {
        flipRef = bench::OperationAndWrite(runs, dib, FlipDIBHorizontal, scratch);
        turnRef = bench::OperationAndWrite(runs, dib, RotateDIB90, scratch);
        GlobalFree(dib);
      }
      flip = bench::Best(runs, [&] {
        doc->Flip1Click(doc->Flip1);
        Paint(FrameForm);
        return true;
      });
      // What Rotate... does once its dialog says "90 degrees, right".
      turn = bench::Best(runs, [&] {
        doc->Image1->SetRotateCW90(true);
        doc->Postprocess();
        Paint(FrameForm);
        return true;
      });
    }
    if (doc) CloseDocument(doc);

    table.Add({f->name, bench::Mb(FileSize(path)), bench::Ms(bare), bench::Ms(shown.seconds),
               check(RatioOf(shown.seconds, bare), 1.3), Times(shown.growth), bench::Ms(document.seconds),
               check(RatioOf(document.seconds, bare), 2.0), TimesWithTarget(document.growth, 3.0),
               bench::Ms(flip), check(RatioOf(flip, flipRef), 2.0), bench::Ms(turn), check(RatioOf(turn, turnRef), 2.0)});
    if (document.growth > 3 * kPixelBytes) ++missed;
    if (showSteps) {
      std::vector<std::string> row{f->name};
      for (std::string& cell : DocumentSteps(runs, path)) row.push_back(std::move(cell));
      stepTable.Add(std::move(row));
    }
    std::printf("  %s done\n", f->name);
    std::fflush(stdout);
  }

  // The fitted roads, and the kit's quarter turn against a plain copy.
  double fitPaint = -1;
  bench::Table fittedSteps({"edit", "command ms", "write ms", "take back ms", "paint ms", "write again ms",
                            "take back again ms"});
  {
    const FileKind& jpeg = kFormats[0];
    const std::string path = dir.File(jpeg.file);
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      const double bare = bench::Best(runs, [&] { return jpeg.bare(path); });
      ShownRoad road(true);
      const bench::Measure fitted = bench::Run(runs, [&] {
        road.Clear();
        return road.Open(path);
      });
      table.Add({"jpeg fitted", bench::Mb(FileSize(path)), bench::Ms(bare), bench::Ms(fitted.seconds),
                 check(RatioOf(fitted.seconds, bare), 1.3), Times(fitted.growth), "", "", "", "", "", "", ""});
      // The document fitted to its window ("Fit to Window"), then painted
      // again as the window would be: the paint is what counts.
      TEditForm* doc = NewDocument(FrameForm);
      doc->Open(path);
      Paint(FrameForm);
      doc->FittoWindow1Click(doc->FittoWindow1);
      Paint(FrameForm);
      const double repaint = bench::Best(runs, [&] {
        doc->Image1->Invalidate();
        Paint(FrameForm);
        return true;
      });
      if (showSteps) FittedEditSteps(runs, doc, dir.File("saved.jpg"), fittedSteps);
      CloseDocument(doc);
      fitPaint = repaint;
    }
  }
  std::printf("\n");
  table.Print();
  if (fitPaint >= 0) std::printf("\nA fitted document painted again: %s ms\n", bench::Ms(fitPaint).c_str());
  if (showSteps) {
    std::printf("\nSteps: the document (window, open, one more write) and its quarter turn\n");
    stepTable.Print();
    std::printf("\nSteps: the edits of the fitted JPEG document (grayscale: its command writes and takes back "
                "the working copy itself, before the steps that follow it)\n");
    fittedSteps.Print();
  }

  HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + kPixelBytes);
  if (dib) {
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    *header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, DWORD(kPixelBytes), 0, 0, 0, 0};
    std::memset(header + 1, 0x5A, kPixelBytes);
    GlobalUnlock(dib);
    const SIZE_T size = GlobalSize(dib);
    const double copy = bench::Best(runs, [&] {
      HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, size);
      if (!c) return false;
      std::memcpy(GlobalLock(c), GlobalLock(dib), size);
      GlobalUnlock(dib);
      GlobalUnlock(c);
      GlobalFree(c);
      return true;
    });
    const double rotate = bench::Best(runs, [&] {
      HGLOBAL r = RotateDIB90(dib);
      if (r) GlobalFree(r);
      return r != nullptr;
    });
    std::printf("\nRotateDIB90 %s ms, a copy into a new block %s ms: %s times the copy\n", bench::Ms(rotate).c_str(),
                bench::Ms(copy).c_str(), check(RatioOf(rotate, copy), 2.0).c_str());
    GlobalFree(dib);
  }
  std::printf("%d target(s) missed\n", missed);
  return missed == 0 ? 0 : 2;
}
