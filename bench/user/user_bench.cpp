// bench_user: the speed a user sees. Drives the real OrvoView.exe and
// OrvoBrowse.exe of the bin folder (as the acceptance scenarios do: keys,
// clicks, the screen) on 6000 x 4000 JPEG photographs of four coloured
// quarters with a grain of noise, in a 1280 x 1024 window with the viewer's
// auto-fit on, and times each command from its key (or click) to the
// changed picture on the screen: four probes, one in the middle of each
// quarter of the picture as shown, read from the screen until they show
// the colours the command gives (the bench follows the quarters itself).
//
// Each figure is the best of the runs, against a reference measured in the
// same run:
//   open (dialog, OK to painted), the browser's previews    the bare
//     libjpeg decode of the file into fresh memory (as bench_open's);
//   flip, mirror, quarter turn, negative, grey    the kit's operation on a
//     DIB of the picture plus one plain write of its result to a file;
//   fit, full screen and back, the fitted document painted again after
//     a window that covered it goes    one full-size scale of the picture
//     into the window's size (StretchBlt of the decoded picture).
// Targets: an edit at most 2 times its reference, open at most 1.5 times
// the bare decode, the browser's fitted preview at most 0.5 times it, the
// repaint of a fitted document at most 16 ms. The command-line start and
// the hand-over to a running viewer include a program start and (for the
// hand-over) the viewer's 750 ms poll: their ratios are shown, not judged.
//
//   bench_user [runs]
#include <windows.h>
#include <dlgs.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bare_decode.h"
#include "benchkit.h"
#include "harness.h"
#include "hosttools.h"
#include "jpeg.h"
#include "pixio.h"
#include "scratch.h"

using namespace orvo::acceptance;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kWindowWidth = 1280, kWindowHeight = 1024;
constexpr int kTolerance = 60;  // a probe is one screen pixel of a noisy picture
constexpr int kTimeoutMs = 30000;

const Rgba kRed{255, 0, 0}, kLime{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// The picture as the bench follows it: its size and the colours of its
// quarters (top left, top right, bottom left, bottom right).
struct Quarters {
  int width = kWidth, height = kHeight;
  std::array<Rgba, 4> colour{kRed, kLime, kBlue, kYellow};

  void Flip() { std::swap(colour[0], colour[2]), std::swap(colour[1], colour[3]); }
  void Mirror() { std::swap(colour[0], colour[1]), std::swap(colour[2], colour[3]); }
  void TurnRight() {
    colour = {colour[2], colour[0], colour[3], colour[1]};
    std::swap(width, height);
  }
  void Negative() {
    for (Rgba& c : colour) c = Rgba{uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)};
  }
  void Grey() {
    for (Rgba& c : colour) {
      const uint8_t v = uint8_t((30 * c.r + 59 * c.g + 11 * c.b) / 100);
      c = Rgba{v, v, v};
    }
  }
};

std::string Spec(const Quarters& Q) {
  const int w = Q.width / 2, h = Q.height / 2;
  auto name = [](Rgba c) {
    char text[32];
    std::snprintf(text, sizeof text, "'rgb(%d,%d,%d)'", c.r, c.g, c.b);
    return std::string(text);
  };
  auto rect = [](int L, int T, int R, int B) {
    return "'rectangle " + std::to_string(L) + "," + std::to_string(T) + " " + std::to_string(R) + "," +
           std::to_string(B) + "'";
  };
  return "-size " + std::to_string(Q.width) + "x" + std::to_string(Q.height) + " xc:" + name(Q.colour[0]) +
         " -fill " + name(Q.colour[1]) + " -draw " + rect(w, 0, Q.width - 1, h - 1) + " -fill " + name(Q.colour[2]) +
         " -draw " + rect(0, h, w - 1, Q.height - 1) + " -fill " + name(Q.colour[3]) + " -draw " +
         rect(w, h, Q.width - 1, Q.height - 1) + " -attenuate 0.2 +noise Gaussian -quality 90";
}

bool Near(Rgba A, Rgba B) {
  return std::abs(A.r - B.r) <= kTolerance && std::abs(A.g - B.g) <= kTolerance && std::abs(A.b - B.b) <= kTolerance;
}

// Screen points, and what they must show.
struct Probes {
  std::vector<POINT> at;
  std::vector<Rgba> colour;
};

// The four quarters' middles of a picture of W x H fitted into Room (a
// screen rectangle) with its proportions kept, at Place's top left
// (Centred: in the middle of Room).
Probes QuarterProbes(const Quarters& Q, const RECT& Room, bool Centred) {
  const int roomW = Room.right - Room.left, roomH = Room.bottom - Room.top;
  const double scale = std::min(double(roomW) / Q.width, double(roomH) / Q.height);
  const int w = int(Q.width * scale), h = int(Q.height * scale);
  const int left = Room.left + (Centred ? (roomW - w) / 2 : 0), top = Room.top + (Centred ? (roomH - h) / 2 : 0);
  Probes p;
  for (int i = 0; i < 4; ++i) {
    p.at.push_back(POINT{left + w * (1 + 2 * (i % 2)) / 4, top + h * (1 + 2 * (i / 2)) / 4});
    p.colour.push_back(Q.colour[size_t(i)]);
  }
  return p;
}

bool Shows(const Probes& P) {
  HDC screen = GetDC(nullptr);
  bool all = true;
  for (size_t i = 0; i < P.at.size() && all; ++i) {
    const COLORREF c = GetPixel(screen, P.at[i].x, P.at[i].y);
    all = Near(Rgba{GetRValue(c), GetGValue(c), GetBValue(c)}, P.colour[i]);
  }
  ReleaseDC(nullptr, screen);
  return all;
}

// Pumps this thread's messages (the cover window's) while waiting.
void PumpOwn() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Seconds from Start until the probes show their colours; -1 on time-out.
double Until(double Start, const std::function<bool()>& Done) {
  while (bench::Now() - Start < kTimeoutMs / 1000.0) {
    PumpOwn();
    if (Done()) return bench::Now() - Start;
    Sleep(1);
  }
  return -1;
}

// A command timed from Act (its key or click) to Done.
double Timed(const std::function<void()>& Act, const std::function<bool()>& Done) {
  const double start = bench::Now();
  Act();
  return Until(start, Done);
}

// The best figure of each row over the runs.
struct Row {
  std::string what, reference;
  double best = 1e30, target = 0;
  bool failed = false;
  void Note(double Seconds) {
    if (Seconds < 0) failed = true;
    else best = std::min(best, Seconds);
  }
};

class Rows {
 public:
  void Note(const std::string& What, double Seconds, const std::string& Reference, double Target) {
    auto it = index_.find(What);
    if (it == index_.end()) {
      index_[What] = rows_.size();
      rows_.push_back(Row{What, Reference, 1e30, Target});
      it = index_.find(What);
    }
    rows_[it->second].Note(Seconds);
  }
  int Print(const std::map<std::string, double>& References) const {
    bench::Table table({"command", "ms", "reference", "ref ms", "x ref"});
    int missed = 0;
    for (const Row& r : rows_) {
      const double ref = References.count(r.reference) ? References.at(r.reference) : -1;
      const double seconds = r.failed || r.best > 1e29 ? -1 : r.best;
      std::string ratio = "-";
      if (r.reference == "16 ms") {
        ratio = bench::Ratio(seconds < 0 ? -1 : seconds / 0.016, 1.0);
        if (seconds < 0 || seconds > 0.016) ++missed;
      } else if (seconds >= 0 && ref > 0) {
        ratio = bench::Ratio(seconds / ref, r.target);
        if (r.target > 0 && seconds / ref > r.target) ++missed;
      } else if (r.target > 0) {
        ++missed;
      }
      table.Add({r.what, bench::Ms(seconds), r.reference, r.reference == "16 ms" ? "16" : bench::Ms(ref), ratio});
    }
    table.Print();
    return missed;
  }

 private:
  std::vector<Row> rows_;
  std::map<std::string, size_t> index_;
};

// ---------------------------------------------------------------------------
// References, in this process

// Debian's native djpeg on the same file, best of Runs, timed by the host
// around the decode alone (Env: "JSIMD_FORCENONE=1" for its plain C code).
double NativeDjpeg(int Runs, const std::string& UnixPath, const std::string& Env) {
  const std::string script = "best=; for i in $(seq " + std::to_string(Runs) + "); do s=$(date +%s%N); " + Env +
                             " djpeg -outfile /dev/null " + orvo::test::ShellQuote(UnixPath) +
                             " || exit 1; e=$(date +%s%N); t=$((e - s)); "
                             "if [ -z \"$best\" ] || [ $t -lt $best ]; then best=$t; fi; done; echo $best";
  const orvo::test::HostResult r = orvo::test::RunHost(script, 300000);
  return r.exitCode == 0 ? std::atof(r.output.c_str()) / 1e9 : -1;
}

std::map<std::string, double> MeasureReferences(int Runs, const std::string& Jpeg, const std::string& UnixJpeg,
                                                const std::string& Scratch) {
  std::map<std::string, double> refs;
  refs["bare decode"] = bench::Best(Runs, [&] { return bare::Jpeg(Jpeg); });
  refs["decode alone"] = bench::Best(Runs, [&] { return bare::JpegRows(Jpeg); });
  refs["native djpeg"] = NativeDjpeg(Runs, UnixJpeg, "");
  refs["native djpeg, no SIMD"] = NativeDjpeg(Runs, UnixJpeg, "JSIMD_FORCENONE=1");
  TJPEGImage jpeg;
  jpeg.SetPixelFormat(jf24Bit);
  jpeg.LoadFromFile(Jpeg);
  HGLOBAL dib = ConvertBitmapToDIB(jpeg.Bitmap()->ReadHandle(), nullptr);
  if (!dib) return refs;
  auto withWrite = [&](const std::function<HGLOBAL(HGLOBAL)>& Op) {
    return bench::OperationAndWrite(Runs, dib, Op, Scratch);
  };
  refs["flip + write"] = withWrite(FlipDIBHorizontal);
  refs["turn + write"] = withWrite(RotateDIB90);
  refs["levels + write"] = withWrite([](HGLOBAL D) { return ColorBrightnessContrast(D, 20, 20); });
  // One full-size scale of the picture into the window's size.
  refs["full scale"] = bench::Best(Runs, [&] {
    HDC screen = GetDC(nullptr);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, kWindowWidth - 40, kWindowHeight * 2 / 3);
    HGDIOBJ old = SelectObject(to, target);
    HDC from = CreateCompatibleDC(screen);
    HGDIOBJ oldFrom = SelectObject(from, jpeg.Bitmap()->ReadHandle());
    SetStretchBltMode(to, COLORONCOLOR);
    StretchBlt(to, 0, 0, kWindowWidth - 40, kWindowHeight * 2 / 3, from, 0, 0, kWidth, kHeight, SRCCOPY);
    GdiFlush();
    SelectObject(from, oldFrom);
    DeleteDC(from);
    SelectObject(to, old);
    DeleteObject(target);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return true;
  });
  GlobalFree(dib);
  return refs;
}

// ---------------------------------------------------------------------------
// The viewer

HWND MdiClient(HWND Frame) { return FindChild(Frame, "mdiclient"); }

std::vector<HWND> Documents(HWND Frame) {
  std::vector<HWND> documents;
  HWND client = MdiClient(Frame);
  for (HWND child = client ? GetWindow(client, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child)) documents.push_back(child);
  return documents;
}

HWND FrontDocument(HWND Frame, const std::string& Caption) {
  const auto documents = Documents(Frame);
  return !documents.empty() && TextOf(documents.front()) == Caption ? documents.front() : nullptr;
}

// Where the document shows its picture: its scroll box's client area.
RECT PictureArea(HWND Document) { return ClientRect(FindChild(Document, "scrollbox")); }

// The viewer fits the picture into the area less 18 pixels, in the middle.
Probes DocumentProbes(HWND Document, const Quarters& Q) {
  const RECT area = PictureArea(Document);
  const int roomW = area.right - area.left - 18, roomH = area.bottom - area.top - 18;
  const double scale = std::min(double(roomW) / Q.width, double(roomH) / Q.height);
  const int w = int(Q.width * scale), h = int(Q.height * scale);
  const RECT box{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2, 0, 0};
  return QuarterProbes(Q, RECT{box.left, box.top, box.left + w, box.top + h}, false);
}

// The picture 1:1 from the area's corner: its top-left quarter fills the
// area, whose middle shows it.
Probes OneToOneProbes(HWND Document, const Quarters& Q) {
  const RECT area = PictureArea(Document);
  return Probes{{Centre(area)}, {Q.colour[0]}};
}

// A black window over a screen rectangle: shown, then hidden to expose
// what lies under it.
class Cover {
 public:
  Cover() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "BenchUserCover";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, "", WS_POPUP, 0,
                              0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~Cover() { DestroyWindow(window_); }
  void Show(const RECT& Over) {
    SetWindowPos(window_, HWND_TOPMOST, Over.left, Over.top, Over.right - Over.left, Over.bottom - Over.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(window_);
    PumpOwn();
  }
  void Hide() { ShowWindow(window_, SW_HIDE); }

 private:
  HWND window_;
};

void CloseWithoutSaving(const Program& Viewer, HWND Document) {
  PostMessageA(Document, WM_CLOSE, 0, 0);
  if (HWND box = Viewer.WaitDialog(std::nullopt, 5000)) {
    if (DialogButton(box, "No")) ClickButton(box, "No");
    else if (DialogButton(box, "&No")) ClickButton(box, "&No");
  }
  WaitUntil([&] { return !IsWindow(Document) || !IsWindowVisible(Document); }, 20000);
}

// One round of the viewer's commands on a fresh document of Path.
void ViewerRound(Program& Viewer, HWND Frame, const std::string& Path, const std::string& Other, Cover& Shade,
                 Rows& Out) {
  Quarters q;
  // File > Open..., the name typed: from OK to the picture painted.
  Activate(Frame);
  Shortcut('O', VK_CONTROL);
  HWND dialog = Viewer.WaitDialog(std::string("Open"));
  if (!dialog) return;
  // The name field (a combo box's edit in the explorer style).
  HWND name = GetDlgItem(dialog, cmb13);
  name = name && FindChild(name, "edit") ? FindChild(name, "edit") : GetDlgItem(dialog, edt1);
  if (!name) return;
  SetEditText(name, Path);
  HWND ok = GetDlgItem(dialog, IDOK);
  Activate(dialog);
  HWND document = nullptr;
  Out.Note("open (dialog)", Timed([&] { Click(Centre(WindowRect(ok))); },
                                  [&] {
                                    if (!document) document = FrontDocument(Frame, Path);
                                    return document && Shows(DocumentProbes(document, q));
                                  }),
           "bare decode", 1.5);
  if (!document) return;
  Settle(document);

  const RECT area = PictureArea(document);
  // An expose: a window over the document goes.
  for (int i = 0; i < 3; ++i) {
    Shade.Show(area);
    Until(bench::Now(), [&] { return !Shows(DocumentProbes(document, q)); });
    Out.Note("fitted document painted again", Timed([&] { Shade.Hide(); }, [&] { return Shows(DocumentProbes(document, q)); }),
             "16 ms", 0);
  }
  // View > Fit to Window off (1:1) and on.
  Out.Note("fit off (1:1)", Timed([&] { Shortcut('F', VK_CONTROL); }, [&] { return Shows(OneToOneProbes(document, q)); }),
           "full scale", 0);
  Out.Note("fit to window", Timed([&] { Shortcut('F', VK_CONTROL); }, [&] { return Shows(DocumentProbes(document, q)); }),
           "full scale", 2.0);

  // The Image menu: Flip 0, Mirror 1, Negative 3, Grayscale 4.
  auto imageItem = [&](int Steps) {
    Shortcut('I', VK_MENU);
    std::vector<WORD> keys(size_t(Steps), VK_DOWN);
    keys.push_back(VK_RETURN);
    Keys(keys);
  };
  q.Flip();
  Out.Note("flip", Timed([&] { imageItem(0); }, [&] { return Shows(DocumentProbes(document, q)); }), "flip + write", 2.0);
  q.Mirror();
  Out.Note("mirror", Timed([&] { imageItem(1); }, [&] { return Shows(DocumentProbes(document, q)); }), "flip + write",
           2.0);
  // Rotate... (Ctrl+R), OK: right 90 degrees, the dialog's choice as it opens.
  Shortcut('R', VK_CONTROL);
  if (HWND rotate = Viewer.WaitWindow("Rotate")) {
    HWND button = DialogButton(rotate, "OK");
    Activate(rotate);
    q.TurnRight();
    Out.Note("rotate 90", Timed([&] { Click(Centre(WindowRect(button))); }, [&] { return Shows(DocumentProbes(document, q)); }),
             "turn + write", 2.0);
  }
  q.Negative();
  Out.Note("negative", Timed([&] { imageItem(3); }, [&] { return Shows(DocumentProbes(document, q)); }),
           "levels + write", 2.0);
  q.Grey();
  Out.Note("grayscale", Timed([&] { imageItem(4); }, [&] { return Shows(DocumentProbes(document, q)); }),
           "levels + write", 2.0);

  // View > Full Screen Preview (the menu's first item), and back with Esc.
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  Out.Note("full screen preview", Timed([&] {
    Shortcut('V', VK_MENU);
    Keys({VK_RETURN});
  }, [&] { return Shows(QuarterProbes(q, screen, false)); }), "full scale", 2.0);
  Out.Note("back from full screen", Timed([&] { Shortcut(VK_ESCAPE); }, [&] { return Shows(DocumentProbes(document, q)); }),
           "full scale", 2.0);

  // A second viewer hands its file over (to be seen within one 750 ms poll).
  Quarters other;
  other.Flip();
  Program second("OrvoView.exe");
  HWND handed = nullptr;
  Out.Note("hand-over from a second viewer", Timed([&] { second.Start("\"" + Other + "\""); },
                                                   [&] {
                                                     if (!handed) handed = FrontDocument(Frame, Other);
                                                     return handed && Shows(DocumentProbes(handed, other));
                                                   }),
           "bare decode", 0);
  second.WaitExit(20000);
  if (handed) CloseWithoutSaving(Viewer, handed);
  CloseWithoutSaving(Viewer, document);
}

// ---------------------------------------------------------------------------
// The browser

void SelectFile(HWND List, const std::string& Name) {
  const auto items = ListBoxItems(List);
  const auto at = std::find(items.begin(), items.end(), Name);
  if (at == items.end()) return;
  const int index = int(at - items.begin());
  const int height = int(SendMessageA(List, LB_GETITEMHEIGHT, 0, 0));
  const int top = int(SendMessageA(List, LB_GETTOPINDEX, 0, 0));
  Click(ClientPoint(List, 8, (index - top) * height + height / 2));
}

void BrowserRounds(int Runs, const std::string& Folder, Rows& Out) {
  ProgramState state = BrowserState();
  WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer\\OrvoBrowser", "LastDir", Folder + "\\");
  Program browser("OrvoBrowse.exe");
  if (!browser.Start()) return;
  HWND main = browser.WaitWindow("OrvoBrowser -[");
  if (!main) return;
  MoveWindow(main, 0, 0, kWindowWidth, kWindowHeight, TRUE);
  Activate(main);
  HWND list = FindChild(main, "filelistbox"), pane = FindChild(main, "scrollbox");
  // The JPEG files: a mask typed into the mask box, then Enter.
  ReplaceText(FindChild(main, "combobox"), "*.jpg");
  Shortcut(VK_RETURN);
  WaitUntil([&] { return ListBoxItems(list).size() >= 2; });
  Settle(main);
  Quarters a, b;
  b.Flip();
  for (bool fitted : {true, false}) {
    // View > Fit to Window: the menu's last item.
    Shortcut('V', VK_MENU);
    Keys({VK_UP, VK_RETURN});
    Settle(main);
    for (int i = 0; i < Runs; ++i) {
      for (const auto& [name, q] : {std::pair{"a.jpg", a}, std::pair{"b.jpg", b}}) {
        const Quarters shown = q;
        auto done = [&] {
          const RECT room = ClientRect(pane);
          return fitted ? Shows(QuarterProbes(shown, room, true)) : Shows(Probes{{Centre(room)}, {shown.colour[0]}});
        };
        Out.Note(fitted ? "browser: file to fitted preview" : "browser: file to preview 1:1",
                 Timed([&] { SelectFile(list, name); }, done), "bare decode", fitted ? 0.5 : 1.5);
        Settle(main);
      }
    }
  }
  browser.CloseAndWait(main);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
  orvo::test::ScratchDir dir;
  std::printf("Making %d x %d pictures with ImageMagick in %s...\n", kWidth, kHeight, dir.Path().c_str());
  std::fflush(stdout);
  Quarters flipped;
  flipped.Flip();
  if (!bench::Host("convert " + Spec(Quarters{}) + " " + orvo::test::ShellQuote(dir.UnixFile("a.jpg"))) ||
      !bench::Host("convert " + Spec(flipped) + " " + orvo::test::ShellQuote(dir.UnixFile("b.jpg"))))
    return 1;

  if (!CopyFileA(dir.File("a.jpg").c_str(), dir.File("c.jpg").c_str(), FALSE)) return 1;
  const std::map<std::string, double> refs =
      MeasureReferences(runs, dir.File("a.jpg"), dir.UnixFile("a.jpg"), dir.File("write.tmp"));
  const double bare = refs.at("decode alone"), native = refs.at("native djpeg");
  std::printf("JPEG decode of the same file through one row's buffer: ours (libjpeg-turbo as built for the programs) "
              "%s ms, Debian's djpeg %s ms (%s ms with its SIMD off): %s times djpeg; into a new picture's memory %s ms\n",
              bench::Ms(bare).c_str(), bench::Ms(native).c_str(), bench::Ms(refs.at("native djpeg, no SIMD")).c_str(),
              bench::Ratio(bare > 0 && native > 0 ? bare / native : -1, 1.5).c_str(),
              bench::Ms(refs.at("bare decode")).c_str());
  std::fflush(stdout);
  Rows rows;
  {
    ProgramState state = ViewerState();
    Program viewer("OrvoView.exe");
    // From the program's start to the picture painted. This document stays,
    // maximised, so that the ones opened later open maximised too.
    const double start = bench::Now();
    if (!viewer.Start("\"" + dir.File("c.jpg") + "\"")) return 1;
    HWND frame = viewer.WaitWindow("OrvoViewer");
    if (!frame) return 1;
    MoveWindow(frame, 0, 0, kWindowWidth, kWindowHeight, TRUE);
    HWND document = nullptr;
    rows.Note("start with a file (command line)", Until(start, [&] {
      if (!document) document = FrontDocument(frame, dir.File("c.jpg"));
      return document && Shows(DocumentProbes(document, Quarters{}));
    }), "bare decode", 0);
    if (!document) return 1;
    SendMessageA(MdiClient(frame), WM_MDIMAXIMIZE, WPARAM(document), 0);
    Settle(document);
    Cover shade;
    for (int i = 0; i < runs; ++i) {
      ViewerRound(viewer, frame, dir.File("a.jpg"), dir.File("b.jpg"), shade, rows);
      std::printf("  viewer round %d done\n", i + 1);
      std::fflush(stdout);
    }
    viewer.CloseAndWait(frame);
  }
  BrowserRounds(runs, dir.Path(), rows);
  std::printf("\nbest of %d runs; %d x %d JPEG in a %d x %d window\n", runs, kWidth, kHeight, kWindowWidth,
              kWindowHeight);
  int missed = rows.Print(refs);
  if (!(bare > 0 && native > 0 && bare / native <= 1.5)) ++missed;
  std::printf("%d target(s) missed\n", missed);
  return missed == 0 ? 0 : 2;
}
