// bench_browse: the browser's main window over a folder of 5000 small
// images and one of 200 large ones (6000 x 4000 JPEG), made at bench time
// by the host's ImageMagick (the names are hard links to a few pictures).
// For each folder: the time from selecting it in the tree to the list
// shown, against a bare listing of its names (FindFirstFile) in the same
// run; one 500 ms refresh of the list; and the time from selecting a file
// to its preview painted, against the bare decode of that file (libjpeg,
// into fresh memory, as bench_open does it), with the working-set growth
// of the preview. Each figure is the best of several runs.
//
//   bench_browse [runs]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_decode.h"
#include "benchkit.h"
#include "dialogs.h"
#include "forms.h"
#include "hosttools.h"
#include "kitapp.h"
#include "mainform.h"
#include "scratch.h"

namespace {

using orvo::test::ShellQuote;

struct BenchFolder {
  const char* name;
  int count;
  // The pictures the names link to, and how each is made.
  std::vector<std::pair<std::string, std::string>> pictures;
};

const BenchFolder kFolders[] = {
    {"small", 5000,
     {{"a.jpg", "-size 160x120 plasma:fractal -quality 90"},
      {"b.bmp", "-size 160x120 gradient:red-blue BMP3:"},
      {"c.png", "-size 160x120 plasma:fractal"},
      {"d.gif", "-size 160x120 plasma:fractal +dither -colors 64"}}},
    {"large", 200, {{"a.jpg", "-size 1500x1000 plasma:fractal -resize 6000x4000! -attenuate 0.4 +noise Gaussian -quality 90"}}},
};

// The folder's names: img00000.jpg ... linked round-robin to its pictures.
bool MakeFolder(const orvo::test::ScratchDir& Dir, const BenchFolder& F) {
  const std::string folder = Dir.UnixFile(F.name);
  std::string script = "mkdir -p " + ShellQuote(folder) + " && cd " + ShellQuote(folder);
  for (const auto& [file, recipe] : F.pictures) {
    const std::string ext = file.substr(file.find('.'));
    // A recipe may end in a format prefix ("BMP3:") that the file name follows.
    const bool prefixed = !recipe.empty() && recipe.back() == ':';
    script += " && convert -seed 7 " + recipe + (prefixed ? "" : " ") + "pic" + ext;
  }
  const size_t n = F.pictures.size();
  script += " && i=0 && while [ $i -lt " + std::to_string(F.count) + " ]; do ";
  for (size_t p = 0; p < n; ++p) {
    const std::string ext = F.pictures[p].first.substr(F.pictures[p].first.find('.'));
    script += "ln -f pic" + ext + " $(printf img%05d" + ext + " $i); i=$((i+1)); ";
    if (p + 1 < n) script += "[ $i -lt " + std::to_string(F.count) + " ] || break; ";
  }
  script += "done && rm -f pic.*";
  return bench::Host(script);
}

// The names a bare listing finds, of the image kinds the list shows.
int BareListing(const std::string& Folder) {
  int names = 0;
  for (const char* mask : {"*.bmp", "*.gif", "*.jpg", "*.pcx", "*.png", "*.tga", "*.dcx", "*.tif"}) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((Folder + "\\" + mask).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do ++names;
    while (FindNextFileA(find, &data));
    FindClose(find);
  }
  return names;
}

void Paint(TForm* Form) {
  Form->Update();
  bench::DispatchPending();
}

double RatioOf(double Road, double Reference) { return Road < 0 || Reference <= 0 ? -1 : Road / Reference; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
  orvo::test::ScratchDir dir;
  orvo::test::ScratchRegKey key;
  std::printf("Making the folders with ImageMagick in %s...\n", dir.Path().c_str());
  std::fflush(stdout);
  for (const BenchFolder& f : kFolders)
    if (!MakeFolder(dir, f)) return 1;

  TApplication app(nullptr);
  TJovApplication kit;
  kit.IniCtrl()->SetRegPath(key.Path() + "\\Kit");
  TOrvoBrowser::RegRoot = HKEY_CURRENT_USER;
  TOrvoBrowser::RegKey = key.Path() + "\\Browser";
  TOrvoBrowser::IniOutRoot = CURRENT_USER;
  TOrvoBrowser::RunProgram = [](const std::string&, UINT) {};
  TOrvoBrowser::ShellOpen = [](HWND, const std::string&, const std::string&, const std::string&, const std::string&,
                               int) { return true; };
  SetDialogResponder([](TDialogRequest&) { return int(IDCANCEL); });
  auto* form = new TOrvoBrowser(&app);
  OrvoBrowser = form;
  form->SetBounds(0, 0, 1024, 768);
  form->Show();
  // Every image kind, as a user picks it from the mask box's list.
  form->Edit2->SetText(kAllImageMasks);
  form->Edit2Click(form->Edit2);
  Paint(form);

  std::printf("best of %d runs\n", runs);
  bench::Table table({"folder", "files", "bare list ms", "list shown ms", "x bare", "refresh ms", "bare decode ms",
                      "preview ms", "x bare", "preview peak MB"});
  for (const BenchFolder& f : kFolders) {
    const std::string folder = dir.File(f.name);
    const double bareList = bench::Best(runs, [&] { return BareListing(folder) == f.count; });
    // Away from the folder (not timed), then into it again.
    double select = 1e30;
    for (int i = 0; i < runs; ++i) {
      form->DirTree1->SetDirectory(dir.Path());
      Paint(form);
      const double start = bench::Now();
      form->DirTree1->SetDirectory(folder);
      Paint(form);
      const double took = bench::Now() - start;
      if (form->KpFileListBox1->Items()->Count() != f.count) select = -1;
      if (select >= 0) select = std::min(select, took);
    }
    const double refresh = bench::Best(runs, [&] {
      form->JovHiTimer1Timer(form->JovHiTimer1);
      Paint(form);
      return form->KpFileListBox1->Items()->Count() == f.count;
    });
    // A different file each run: the preview of the one shown is not redone.
    int next = 0;
    const std::string sample = folder + "\\img00000.jpg";
    const double bareDecode = bench::Best(runs, [&] { return bare::Jpeg(sample); });
    const bench::Measure preview = bench::Run(runs, [&] {
      // Every fourth name is a JPEG.
      char name[32];
      std::snprintf(name, sizeof name, "img%05d.jpg", 4 * next++);
      const int index = form->KpFileListBox1->Items()->IndexOf(name);
      if (index < 0) return false;
      form->KpFileListBox1->SetItemIndex(index);
      form->KpFileListBox1Change(form->KpFileListBox1);
      Paint(form);
      return form->Image1->Picture()->Width() > 0;
    });
    table.Add({f.name, std::to_string(f.count), bench::Ms(bareList), bench::Ms(select),
               bench::Ratio(RatioOf(select, bareList), 0), bench::Ms(refresh), bench::Ms(bareDecode),
               bench::Ms(preview.seconds), bench::Ratio(RatioOf(preview.seconds, bareDecode), 0),
               bench::Mb(preview.growth)});
    std::printf("  %s done\n", f.name);
    std::fflush(stdout);
  }
  std::printf("\n");
  table.Print();
  delete form;
  OrvoBrowser = nullptr;
  return 0;
}
