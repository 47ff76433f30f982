// bench_user: the speed a user sees. Drives the real OrvoView.exe and
// OrvoBrowse.exe of the bin folder (as the acceptance scenarios do: keys,
// clicks, the screen) on 6000 x 4000 JPEG photographs of four coloured
// quarters with a grain of noise, in a 1280 x 1024 window with the viewer's
// auto-fit of large pictures on, and times each command from its key (or
// click) to the changed picture on the screen: a menu's command from the
// Enter on its item (the menu opened and walked to it untimed), a button's
// from its press (the pointer moved there untimed). The screen is read by
// probes, one in the middle of each quarter of the picture as shown, until
// they show the colours the command gives (the bench follows the quarters
// itself); a save until the document carries the file's name and the
// viewer has come back from writing it.
//
// Each figure is the median of the runs, against a reference measured
// (median too) in the same run:
//   open (dialog, OK to painted), the hand-over, the browser's previews
//     the bare libjpeg decode of the file into fresh memory (as bench_open's);
//   flip, mirror, quarter and free turns, brightness and contrast,
//     negative, grey, paste, crop    the kit's operation on a DIB of the
//     picture plus one plain write of its result to a file (negative and
//     grey: the kit's brightness-contrast table, the same walk over the
//     bytes; paste: a copy of the picture's bytes; crop: a copy of the part
//     kept);
//   save as each format    the kit's (or libjpeg's) writer of that format on
//     the same picture in this process (BMP: one plain write of its bytes);
//   fit, zoom, full screen and back    one full-size scale of the picture
//     into the window's size (StretchBlt of the decoded picture);
//   the fitted document painted again after a window that covered it goes
//     16 ms.
// Targets: an edit or a save at most 2 times its reference, open at most
// 1.5 times the bare decode, the browser's fitted preview at most 0.5 times
// it, the repaint of a fitted document at most 16 ms. The command-line start
// and the hand-over to a running viewer include a program start and (for
// the hand-over) the viewer's 750 ms poll: their ratios are shown, not
// judged; so are fit, zoom and full screen, whose reference is a bound
// from below rather than a target.
//
//   bench_user [runs] [browser]
// "browser": the browser's rows alone, against the decode references (a
// few minutes less load than the whole run).
#include <windows.h>
#include <dlgs.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "pixio_targa.h"
#include "scratch.h"
#include "sendinput.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kWindowWidth = 1280, kWindowHeight = 1024;
constexpr int kTolerance = 60;  // a probe is one screen pixel of a noisy picture
// A slow machine under load takes many seconds for a GIF of 24 million
// pixels; a command that shows nothing within this is reported as failed.
constexpr int kTimeoutMs = 120000;
// The free turn and the levels of brightness and contrast the bench asks for.
constexpr int kFreeDegrees = 100, kBrightness = -40, kContrast = 20;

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
  // The kit's straight line: shifted by the brightness, stretched around
  // the middle grey by the contrast.
  void Levels(int Brightness, int Contrast) {
    const double gain = Contrast >= 0 ? 100.0 / (100 - Contrast) : (100.0 + Contrast) / 100.0;
    auto level = [&](uint8_t v) {
      return uint8_t(std::clamp((v + Brightness * 2.55 - 127.5) * gain + 127.5, 0.0, 255.0));
    };
    for (Rgba& c : colour) c = Rgba{level(c.r), level(c.g), level(c.b)};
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

bool Close(Rgba A, Rgba B) { return Near(A, B, kTolerance); }

// Screen points, and the colour each must show.
struct Probe {
  POINT at;
  Rgba colour;
};
using Probes = std::vector<Probe>;

Rgba ScreenPixel(POINT At) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, At.x, At.y);
  ReleaseDC(nullptr, screen);
  return Rgba{GetRValue(c), GetGValue(c), GetBValue(c)};
}

// What the last probes read, for the report of a command that showed
// nothing in time.
std::string lastProbes;

std::string Colour(Rgba C) {
  return std::to_string(C.r) + "," + std::to_string(C.g) + "," + std::to_string(C.b);
}

bool Shows(const Probes& P) {
  HDC screen = GetDC(nullptr);
  bool all = true;
  lastProbes.clear();
  for (const Probe& p : P) {
    const COLORREF c = GetPixel(screen, p.at.x, p.at.y);
    const Rgba shown{GetRValue(c), GetGValue(c), GetBValue(c)};
    all = all && Close(shown, p.colour);
    lastProbes += " (" + std::to_string(p.at.x) + "," + std::to_string(p.at.y) + ") " + Colour(shown) + " for " +
                  Colour(p.colour) + ";";
  }
  ReleaseDC(nullptr, screen);
  return all;
}

// A point of a screen rectangle at fractions of its size.
POINT At(const RECT& R, double X, double Y) {
  return POINT{R.left + int((R.right - R.left) * X), R.top + int((R.bottom - R.top) * Y)};
}

// The four quarters' middles of a picture of W x H fitted into Room (a
// screen rectangle) with its proportions kept, at Room's top left
// (Centred: in the middle of Room).
Probes QuarterProbes(const Quarters& Q, const RECT& Room, bool Centred) {
  const int roomW = Room.right - Room.left, roomH = Room.bottom - Room.top;
  const double scale = std::min(double(roomW) / Q.width, double(roomH) / Q.height);
  const int w = int(Q.width * scale), h = int(Q.height * scale);
  const int left = Room.left + (Centred ? (roomW - w) / 2 : 0), top = Room.top + (Centred ? (roomH - h) / 2 : 0);
  Probes p;
  for (int i = 0; i < 4; ++i)
    p.push_back(Probe{POINT{left + w * (1 + 2 * (i % 2)) / 4, top + h * (1 + 2 * (i / 2)) / 4}, Q.colour[size_t(i)]});
  return p;
}

// Pumps this thread's messages (the cover window's) while waiting.
void PumpOwn() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Seconds from Start until Done; -1 on time-out.
double Until(double Start, const std::function<bool()>& Done, int TimeoutMs = kTimeoutMs) {
  while (bench::Now() - Start < TimeoutMs / 1000.0) {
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

// A click on a button, timed as a user gives it: the pointer is moved there
// first, untimed (and a double-click's time after any click before); the
// command is the press and release.
double ClickCommand(HWND Button, const std::function<bool()>& Done) {
  MoveMouse(Centre(WindowRect(Button)));
  Sleep(GetDoubleClickTime() + 100);
  return Timed([] {
    orvo::test::MouseButton(true, true);
    orvo::test::MouseButton(true, false);
  }, Done);
}

// The figures of each row over the runs, printed as their median.
struct Row {
  std::string what, reference;
  double target = 0;  // 0: shown, not judged
  std::vector<double> seconds;
  int failed = 0;
  void Note(double Seconds) {
    if (Seconds < 0) ++failed;
    else seconds.push_back(Seconds);
  }
};

class Rows {
 public:
  void Note(const std::string& What, double Seconds, const std::string& Reference, double Target) {
    auto it = index_.find(What);
    if (it == index_.end()) {
      index_[What] = rows_.size();
      rows_.push_back(Row{What, Reference, Target, {}, 0});
      it = index_.find(What);
    }
    rows_[it->second].Note(Seconds);
    std::printf("    %-34s %s ms%s\n", What.c_str(), bench::Ms(Seconds).c_str(),
                Seconds < 0 ? (", the screen showing" + lastProbes).c_str() : "");
    std::fflush(stdout);
  }
  // The table; returns how many targets were missed.
  int Print(const std::map<std::string, double>& References) const {
    bench::Table table({"command", "n", "median ms", "min ms", "reference", "ref ms", "x ref"});
    int missed = 0;
    for (const Row& r : rows_) {
      const double ref = r.reference == "16 ms" ? 0.016 : References.count(r.reference) ? References.at(r.reference) : -1;
      const double median = r.failed ? -1 : bench::MedianOf(r.seconds);
      const double least = r.seconds.empty() ? -1 : *std::min_element(r.seconds.begin(), r.seconds.end());
      std::string ratio = "-";
      if (median >= 0 && ref > 0) {
        ratio = bench::Ratio(median / ref, r.target);
        if (r.target > 0 && median / ref > r.target) ++missed;
      } else if (r.target > 0) {
        ++missed;
      }
      table.Add({r.what, std::to_string(r.seconds.size() + size_t(r.failed)), bench::Ms(median), bench::Ms(least),
                 r.reference, bench::Ms(ref), ratio});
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

// Debian's native djpeg on the same file, median of Runs, timed by the host
// around the decode alone (Env: "JSIMD_FORCENONE=1" for its plain C code).
double NativeDjpeg(int Runs, const std::string& UnixPath, const std::string& Env) {
  const std::string script = "for i in $(seq " + std::to_string(Runs) + "); do s=$(date +%s%N); " + Env +
                             " djpeg -outfile /dev/null " + orvo::test::ShellQuote(UnixPath) +
                             " || exit 1; e=$(date +%s%N); echo $((e - s)); done | sort -n | "
                             "awk '{t[NR]=$1} END {print (NR % 2) ? t[(NR+1)/2] : (t[NR/2]+t[NR/2+1])/2}'";
  const orvo::test::HostResult r = orvo::test::RunHost(script, 300000);
  return r.exitCode == 0 ? std::atof(r.output.c_str()) / 1e9 : -1;
}

// A new packed DIB holding the rectangle of a 24-bit bottom-up one: the
// bytes a crop keeps.
HGLOBAL CropDib(HGLOBAL Dib, int Left, int Top, int Width, int Height) {
  const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(Dib));
  const int fromStride = ((info->biWidth * 3) + 3) & ~3, toStride = ((Width * 3) + 3) & ~3;
  HGLOBAL result = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + size_t(toStride) * size_t(Height));
  if (result) {
    auto* to = static_cast<BITMAPINFOHEADER*>(GlobalLock(result));
    *to = *info;
    to->biWidth = Width, to->biHeight = Height, to->biSizeImage = DWORD(toStride * Height);
    const auto* fromBits = reinterpret_cast<const uint8_t*>(info) + info->biSize;
    auto* toBits = reinterpret_cast<uint8_t*>(to) + sizeof(BITMAPINFOHEADER);
    const int rows = std::abs(info->biHeight);
    for (int y = 0; y < Height; ++y)
      std::memcpy(toBits + size_t(Height - 1 - y) * size_t(toStride),
                  fromBits + size_t(rows - 1 - (Top + y)) * size_t(fromStride) + size_t(Left) * 3, size_t(Width) * 3);
    GlobalUnlock(result);
  }
  GlobalUnlock(Dib);
  return result;
}

// The save references: each format's writer on the picture, into a file
// deleted afterwards.
void MeasureWriters(int Runs, TJPEGImage& Jpeg, HGLOBAL Dib, const std::string& Scratch,
                    std::map<std::string, double>& Refs) {
  HBITMAP bitmap = Jpeg.Bitmap()->ReadHandle();
  auto timed = [&](const char* Extension, const std::function<bool(const std::string&)>& Write) {
    const std::string name = Scratch + "." + Extension;
    Refs[std::string("write ") + Extension] = bench::Median(Runs, [&] {
      const bool ok = Write(name);
      DeleteFileA(name.c_str());
      return ok;
    });
  };
  timed("bmp", [&](const std::string& Name) {
    // The file holds the packed DIB behind a 14-byte file header.
    return bench::PlainWrite(Name, GlobalLock(Dib), GlobalSize(Dib)) && GlobalUnlock(Dib) == FALSE;
  });
  timed("jpg", [&](const std::string& Name) {
    TJPEGImage out;
    out.Assign(Jpeg.Bitmap());
    out.SaveToFile(Name);
    return true;
  });
  timed("png", [&](const std::string& Name) {
    HGLOBAL dib = ConvertBitmapToDIB(bitmap, nullptr);
    const bool ok = dib && WriteGraphicFile(Name.c_str(), dib) == 0;
    if (dib) GlobalFree(dib);
    return ok;
  });
  timed("tif", [&](const std::string& Name) {
    HGLOBAL dib = ConvertBitmapToDIB(bitmap, nullptr);
    const bool ok = dib && SaveDIBInTiffFormat(Name.c_str(), dib, 208, 1);
    if (dib) GlobalFree(dib);
    return ok;
  });
  timed("pcx", [&](const std::string& Name) {
    DWORD scratch = 0;
    return SaveBitmapInPCXFormat(Name.c_str(), bitmap, &scratch) != FALSE;
  });
  timed("tga", [&](const std::string& Name) {
    return SaveBitmapInTGAFormat(Name.c_str(), bitmap, nullptr, 1, 0) != FALSE;
  });
  timed("gif", [&](const std::string& Name) {
    DWORD scratch = 0;
    return SaveBitmapInGIFFormat(Name.c_str(), bitmap, 0, &scratch) != FALSE;
  });
}

std::map<std::string, double> MeasureReferences(int Runs, const std::string& Jpeg, const std::string& UnixJpeg,
                                                const std::string& Scratch, bool DecodeOnly) {
  std::map<std::string, double> refs;
  refs["bare decode"] = bench::Median(Runs, [&] { return bare::Jpeg(Jpeg); });
  refs["decode alone"] = bench::Median(Runs, [&] { return bare::JpegRows(Jpeg); });
  // What the browser's fitted preview decodes in a pane of this window.
  refs["decode at 1/4"] = bench::Median(Runs, [&] { return bare::JpegReduced(Jpeg, 4); });
  refs["native djpeg"] = NativeDjpeg(Runs, UnixJpeg, "");
  refs["native djpeg, no SIMD"] = NativeDjpeg(Runs, UnixJpeg, "JSIMD_FORCENONE=1");
  if (DecodeOnly) return refs;
  TJPEGImage jpeg;
  jpeg.SetPixelFormat(jf24Bit);
  jpeg.LoadFromFile(Jpeg);
  HGLOBAL dib = ConvertBitmapToDIB(jpeg.Bitmap()->ReadHandle(), nullptr);
  if (!dib) return refs;
  auto withWrite = [&](const std::function<HGLOBAL(HGLOBAL)>& Op) {
    return bench::OperationAndWrite(Runs, dib, Op, Scratch, bench::Median);
  };
  refs["flip + write"] = withWrite(FlipDIBHorizontal);
  refs["turn + write"] = withWrite(RotateDIB90);
  refs["free turn + write"] = withWrite([](HGLOBAL D) {
    DWORD scratch1 = 0, scratch2 = 0;
    return RotateDIB(D, 360 - kFreeDegrees, pixio::kRotateExpand, &scratch1, &scratch2);
  });
  refs["levels + write"] = withWrite([](HGLOBAL D) { return ColorBrightnessContrast(D, kBrightness, kContrast); });
  refs["copy + write"] = withWrite([](HGLOBAL D) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, GlobalSize(D));
    if (copy) {
      std::memcpy(GlobalLock(copy), GlobalLock(D), GlobalSize(D));
      GlobalUnlock(D), GlobalUnlock(copy);
    }
    return copy;
  });
  // The viewer keeps the middle half of what its window shows 1:1.
  refs["crop + write"] = withWrite([](HGLOBAL D) { return CropDib(D, 0, 0, kWindowWidth / 2, kWindowHeight / 2); });
  // One full-size scale of the picture into the window's size.
  refs["full scale"] = bench::Median(Runs, [&] {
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
  MeasureWriters(Runs, jpeg, dib, Scratch, refs);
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

// The caption as the system keeps it for the window's frame: read without
// a message to the program, which may be busy past the first paint of what
// it shows (a picture's working copy written after it is shown).
std::string CaptionOf(HWND Window) {
  char text[1024] = {};
  GetWindowTextA(Window, text, sizeof text);
  return text;
}

HWND FrontDocument(HWND Frame, const std::string& Caption) {
  const auto documents = Documents(Frame);
  return !documents.empty() && CaptionOf(documents.front()) == Caption ? documents.front() : nullptr;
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

// The picture turned left by Degrees about its middle onto a canvas that
// holds all of it, fitted as above: where the quarters' middles went.
Probes TurnedProbes(HWND Document, const Quarters& Q, int Degrees) {
  const double a = Degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  const double W = Q.width * std::abs(c) + Q.height * std::abs(s), H = Q.width * std::abs(s) + Q.height * std::abs(c);
  const RECT area = PictureArea(Document);
  const double scale = std::min((area.right - area.left - 18) / W, (area.bottom - area.top - 18) / H);
  const POINT middle = Centre(area);
  Probes p;
  for (int i = 0; i < 4; ++i) {
    const double x = (i % 2 ? 1 : -1) * Q.width / 4.0, y = (i / 2 ? 1 : -1) * Q.height / 4.0;
    // Screen rows grow downwards: a turn to the left takes right to up.
    const double tx = x * c + y * s, ty = -x * s + y * c;
    p.push_back(Probe{POINT{middle.x + int(tx * scale), middle.y + int(ty * scale)}, Q.colour[size_t(i)]});
  }
  return p;
}

// The whole area in one colour: the picture's top-left quarter 1:1 or
// larger from the area's corner.
Probes AreaProbes(HWND Document, Rgba Colour) {
  const RECT area = PictureArea(Document);
  Probes p;
  for (double x : {0.25, 0.75})
    for (double y : {0.25, 0.75}) p.push_back(Probe{At(area, x, y), Colour});
  return p;
}

// The picture at Percent of its size from the area's top left.
Probes ZoomedProbes(HWND Document, const Quarters& Q, int Percent) {
  const RECT area = PictureArea(Document);
  const int w = Q.width * Percent / 100, h = Q.height * Percent / 100;
  return QuarterProbes(Q, RECT{area.left, area.top, area.left + w, area.top + h}, false);
}

void CloseWithoutSaving(const Program& Viewer, HWND Document) {
  PostMessageA(Document, WM_CLOSE, 0, 0);
  if (HWND box = Viewer.WaitDialog(std::nullopt, 5000)) {
    if (DialogButton(box, "No")) ClickButton(box, "No");
  }
  WaitUntil([&] { return !IsWindow(Document) || !IsWindowVisible(Document); }, 20000);
}

// A file dialog's name field (a combo box's edit in the explorer style).
HWND NameField(HWND Dialog) {
  HWND name = GetDlgItem(Dialog, cmb13);
  return name && FindChild(name, "edit") ? FindChild(name, "edit") : GetDlgItem(Dialog, edt1);
}

// Whether a window and every window in it has been painted: no part left
// to paint, and the message sent after that handled.
bool Painted(HWND Window) {
  if (GetUpdateRect(Window, nullptr, FALSE)) return false;
  for (HWND child : Descendants(Window))
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) return false;
  return Settle(Window, kTimeoutMs);
}

// The document maximised in the frame (the viewer opens each at its own
// small size), its picture fitted again; not timed.
void Maximise(HWND Document, const Quarters& Q) {
  PostMessageA(Document, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  if (!WaitUntil([&] { return IsZoomed(Document) != FALSE && Shows(DocumentProbes(Document, Q)); }, 60000))
    std::printf("the document stays small or unfitted:%s\n", lastProbes.c_str());
  Settle(Document);
}

// The Image menu's item Steps down from its first (ItemKeys).
void ImageItem(int Steps) {
  Shortcut('I', VK_MENU);
  Keys(ItemKeys(Steps));
}

// The open menu in front (a submenu opens above the menu it belongs to)
// and the rows of its highlighted item, or no menu or no highlight (-1).
struct MenuRow {
  HWND menu = nullptr;
  int top = -1;
};

MenuRow HighlightedRow() {
  MenuRow row;
  for (HWND w = GetTopWindow(nullptr); w && !row.menu; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w) && ClassOf(w) == "#32768") row.menu = w;
  if (!row.menu) return row;
  const Image shown = CaptureWindow(row.menu);
  auto highlight = [](Rgba P) {
    for (int element : {COLOR_HIGHLIGHT, COLOR_MENUHILIGHT}) {
      const COLORREF c = GetSysColor(element);
      if (P.r == GetRValue(c) && P.g == GetGValue(c) && P.b == GetBValue(c)) return true;
    }
    return false;
  };
  // The highlighted item: the first row mostly in the highlight's colour
  // (its text is drawn over it).
  for (int y = 0; y < shown.height && row.top < 0; ++y) {
    int n = 0;
    for (int x = 0; x < shown.width; ++x) n += highlight(shown.at(x, y)) ? 1 : 0;
    if (2 * n > shown.width) row.top = y;
  }
  return row;
}

// Alt+Letter opens a menu, then each of Walk moves its highlight (or opens
// a submenu), each waited for until the menu in front shows it.
bool WalkMenu(char Letter, const std::vector<WORD>& Walk) {
  Shortcut(WORD(Letter), VK_MENU);
  MenuRow row;
  if (!WaitUntil([&] { return (row = HighlightedRow()).top >= 0; }, 20000)) return false;
  for (WORD key : Walk) {
    const MenuRow before = row;
    Shortcut(key);
    if (!WaitUntil([&] {
          row = HighlightedRow();
          return row.top >= 0 && (row.menu != before.menu || row.top != before.top);
        }, 20000))
      return false;
  }
  return true;
}

// A menu command, timed as a user gives it: the menu is opened and walked
// to the item untimed (WalkMenu), the command is the Enter on it.
double MenuCommand(char Letter, const std::vector<WORD>& Walk, const std::function<bool()>& Done) {
  if (!WalkMenu(Letter, Walk)) {
    Keys({VK_ESCAPE, VK_ESCAPE, VK_ESCAPE});
    lastProbes = " no menu item highlighted";
    return -1;
  }
  return Timed([] { Shortcut(VK_RETURN); }, Done);
}

// The Image menu's command Steps down from its first item.
double ImageCommand(int Steps, const std::function<bool()>& Done) {
  return MenuCommand('I', std::vector<WORD>(size_t(Steps), VK_DOWN), Done);
}

// A document of the viewer and the picture it shows, as the bench follows it.
struct Document {
  HWND window = nullptr;
  Quarters q;
};

// The edits of the Image menu, each from its key or OK to the picture
// painted, on a fitted document.
void EditCommands(Program& Viewer, Document& D, Rows& Out) {
  auto shows = [&] { return Shows(DocumentProbes(D.window, D.q)); };
  D.q.Flip();
  Out.Note("flip", ImageCommand(0, shows), "flip + write", 2.0);
  D.q.Mirror();
  Out.Note("mirror", ImageCommand(1, shows), "flip + write", 2.0);
  // Rotate... (Ctrl+R): Right, 90, OK.
  Shortcut('R', VK_CONTROL);
  if (HWND rotate = Viewer.WaitWindow("Rotate")) {
    ClickButton(rotate, "Right");
    ClickButton(rotate, "90");
    Activate(rotate);
    HWND ok = DialogButton(rotate, "OK");
    D.q.TurnRight();
    Out.Note("rotate 90", ClickCommand(ok, shows), "turn + write", 2.0);
  }
  // Adjust Brightness/Contrast...: the two values typed, OK.
  ImageItem(5);
  if (HWND adjust = Viewer.WaitWindow("Adjust Brightness/Contrast")) {
    Settle(adjust);
    const std::vector<HWND> fields = AdjustFields(adjust);
    if (fields.size() == 2) {
      ReplaceText(fields[0], std::to_string(kBrightness));
      ReplaceText(fields[1], std::to_string(kContrast));
      Activate(adjust);
      HWND ok = DialogButton(adjust, "OK");
      D.q.Levels(kBrightness, kContrast);
      Out.Note("brightness and contrast", ClickCommand(ok, shows), "levels + write",
               2.0);
    } else {
      ClickButton(adjust, "Cancel");
    }
  }
  D.q.Negative();
  Out.Note("negative", ImageCommand(3, shows), "levels + write", 2.0);
  D.q.Grey();
  Out.Note("grayscale", ImageCommand(4, shows), "levels + write", 2.0);
}

// View menu: fit off and on, zoom in and out, fit again.
void ViewCommands(Document& D, Rows& Out) {
  const Quarters& q = D.q;
  auto fitted = [&] { return Shows(DocumentProbes(D.window, q)); };
  Out.Note("fit off (1:1)", Timed([&] { Shortcut('F', VK_CONTROL); }, [&] {
             return Shows(AreaProbes(D.window, q.colour[0]));
           }), "full scale", 0);
  Out.Note("fit to window", Timed([&] { Shortcut('F', VK_CONTROL); }, fitted), "full scale", 0);
  // View > Zoom In > 2:1: the top-left quarter over the whole area.
  Out.Note("zoom in 2:1", MenuCommand('V', {VK_DOWN, VK_RIGHT}, [&] {
             return Shows(AreaProbes(D.window, q.colour[0]));
           }), "full scale", 0);
  // View > Zoom Out > 1:6 (16 %): all of it at the area's top left.
  Out.Note("zoom out 1:6", MenuCommand('V', {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, [&] {
             return Shows(ZoomedProbes(D.window, q, 16));
           }), "full scale", 0);
  // A zoom ended the fit: Ctrl+F fits again.
  Out.Note("fit to window", Timed([&] { Shortcut('F', VK_CONTROL); }, fitted), "full scale", 0);
}

// File > Save As... in each format the viewer writes, the full name typed:
// from OK to the document named after the file and the viewer back from
// writing it.
void Saves(Program& Viewer, Document& D, const orvo::test::ScratchDir& Dir, int Round, Rows& Out) {
  for (const char* extension : {"bmp", "jpg", "png", "tif", "pcx", "tga", "gif"}) {
    const std::string name = Dir.File("saved" + std::to_string(Round) + "." + extension);
    DeleteFileA(name.c_str());
    Shortcut('S', VK_CONTROL);
    HWND dialog = Viewer.WaitDialog(std::string("Save As"));
    HWND field = dialog ? NameField(dialog) : nullptr;
    HWND ok = dialog ? GetDlgItem(dialog, IDOK) : nullptr;
    if (!field || !ok) {
      Out.Note(std::string("save as ") + extension, -1, std::string("write ") + extension, 2.0);
      if (dialog) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      continue;
    }
    // A dialog still filling itself in can take back the name typed: it
    // is typed until it stays.
    WaitUntil([&] {
      SetEditText(field, name);
      Sleep(100);
      return TextOf(field) == name;
    });
    Activate(dialog);
    const double seconds = ClickCommand(ok, [&] {
      return TextOf(D.window) == name && GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES &&
             Settle(D.window, 1000);
    });
    Out.Note(std::string("save as ") + extension, seconds, std::string("write ") + extension, 2.0);
    if (IsWindow(dialog) && IsWindowVisible(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
    DeleteFileA(name.c_str());
  }
}

// Edit > Copy, then Edit > Paste > As New Image (Ctrl+V): from the key to
// the new document's picture painted (1:1 from its corner: a pasted
// picture is not fitted).
void Paste(const Program& Viewer, HWND Frame, Document& D, Rows& Out) {
  if (OpenClipboard(nullptr)) EmptyClipboard(), CloseClipboard();
  Activate(Frame);
  Shortcut('C', VK_CONTROL);
  if (!WaitUntil([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }, 60000)) {
    Out.Note("paste as new image", -1, "copy + write", 2.0);
    return;
  }
  Settle(D.window);
  HWND pasted = nullptr;
  Out.Note("paste as new image", Timed([&] { Shortcut('V', VK_CONTROL); }, [&] {
             const auto documents = Documents(Frame);
             if (!pasted && !documents.empty() && documents.front() != D.window) pasted = documents.front();
             return pasted && Shows(AreaProbes(pasted, D.q.colour[0]));
           }), "copy + write", 2.0);
  if (pasted) CloseWithoutSaving(Viewer, pasted);
}

// Fit off, Image > Select Area (the middle half of what shows), then
// Image > Crop: from the key to the part alone painted at the top left.
void Crop(Document& D, Rows& Out) {
  Shortcut('F', VK_CONTROL);
  if (!WaitUntil([&] { return Shows(AreaProbes(D.window, D.q.colour[0])); }, 60000)) {
    Out.Note("crop", -1, "crop + write", 2.0);
    return;
  }
  const RECT area = PictureArea(D.window);
  // What lies past the picture's right: the area's own colour.
  ImageItem(6);
  Settle(D.window);
  // The frame of the selection drawn around the middle half.
  WaitUntil([&] { return !Close(ScreenPixel(At(area, 0.75, 0.5)), D.q.colour[0]); }, 10000);
  const Rgba kept = D.q.colour[0];
  Out.Note("crop", ImageCommand(7, [&] {
             return Close(ScreenPixel(At(area, 0.05, 0.05)), kept) && Close(ScreenPixel(At(area, 0.45, 0.45)), kept) &&
                    !Close(ScreenPixel(At(area, 0.6, 0.3)), kept) && !Close(ScreenPixel(At(area, 0.3, 0.6)), kept);
           }), "crop + write", 2.0);
}

// One round of the viewer's commands on a fresh document of Path.
void ViewerRound(Program& Viewer, HWND Frame, const orvo::test::ScratchDir& Dir, int Round, Rows& Out) {
  const std::string path = Dir.File("a.jpg"), other = Dir.File("b.jpg");
  Document d;
  // File > Open..., the name typed: from OK to the picture painted.
  Activate(Frame);
  Shortcut('O', VK_CONTROL);
  HWND dialog = Viewer.WaitDialog(std::string("Open"));
  HWND name = dialog ? NameField(dialog) : nullptr;
  if (!name) return;
  WaitUntil([&] {
    SetEditText(name, path);
    Sleep(100);
    return TextOf(name) == path;
  });
  HWND ok = GetDlgItem(dialog, IDOK);
  Activate(dialog);
  Out.Note("open (dialog)", ClickCommand(ok, [&] {
             if (!d.window) d.window = FrontDocument(Frame, path);
             return d.window && Shows(DocumentProbes(d.window, d.q));
           }), "bare decode", 1.5);
  if (!d.window) return;
  Settle(d.window);
  Maximise(d.window, d.q);

  // The fitted document painted again. Wine puts back what another window
  // uncovers from its own copy of the window without asking the program,
  // so the picture is made invalid, as a scroll or a resize makes it: from
  // then until the viewer has painted it (no part left to paint, and its
  // next message handled, which comes only after the paint) and the
  // picture shows.
  for (int i = 0; i < 3; ++i) {
    Settle(d.window);
    Out.Note("fitted document painted again", Timed([&] {
               RedrawWindow(d.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
             }, [&] { return Painted(d.window) && Shows(DocumentProbes(d.window, d.q)); }), "16 ms", 1.0);
  }
  ViewCommands(d, Out);
  // The saves and the paste take the picture as opened, as their
  // references do: a save leaves the document's picture as it was.
  Saves(Viewer, d, Dir, Round, Out);
  Paste(Viewer, Frame, d, Out);
  // The pasted document, opened at its own size, took the maximised state.
  Activate(Frame);
  Maximise(d.window, d.q);
  EditCommands(Viewer, d, Out);

  // View > Full Screen Preview (the menu's first item), and back with Esc:
  // the picture in the middle of the screen.
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  Out.Note("full screen preview", MenuCommand('V', {}, [&] {
             return Shows(QuarterProbes(d.q, screen, true));
           }), "full scale", 0);
  Out.Note("back from full screen", Timed([&] { Shortcut(VK_ESCAPE); }, [&] {
             return Shows(DocumentProbes(d.window, d.q));
           }), "full scale", 0);
  Settle(d.window);

  // Esc gave the frame back its place in front; its keys go to it again.
  Activate(Frame);
  Settle(d.window);
  Crop(d, Out);
  CloseWithoutSaving(Viewer, d.window);

  // A second viewer hands its file over (to be seen within one 750 ms
  // poll), then a free turn of that document: Rotate..., Left, Free:, the
  // angle typed, OK.
  Document handed;
  handed.q.Flip();
  Program second("OrvoView.exe");
  Out.Note("hand-over from a second viewer", Timed([&] { second.Start("\"" + other + "\""); }, [&] {
             if (!handed.window) handed.window = FrontDocument(Frame, other);
             return handed.window && Shows(DocumentProbes(handed.window, handed.q));
           }), "bare decode", 0);
  second.WaitExit(20000);
  if (!handed.window) return;
  Settle(handed.window);
  Maximise(handed.window, handed.q);
  Activate(Frame);
  Shortcut('R', VK_CONTROL);
  if (HWND rotate = Viewer.WaitWindow("Rotate")) {
    ClickButton(rotate, "Left");
    HWND field = FindChild(rotate, "edit");
    if (field && WaitUntil([&] { return IsWindowEnabled(field) != FALSE; })) {
      ClickButton(rotate, "Free:");
      ReplaceText(field, std::to_string(kFreeDegrees));
      Activate(rotate);
      HWND okButton = DialogButton(rotate, "OK");
      Out.Note("rotate free (" + std::to_string(kFreeDegrees) + " degrees)", ClickCommand(okButton, [&] {
                 return Shows(TurnedProbes(handed.window, handed.q, kFreeDegrees));
               }), "free turn + write", 2.0);
    } else {
      ClickButton(rotate, "Cancel");
    }
  }
  CloseWithoutSaving(Viewer, handed.window);
}

// ---------------------------------------------------------------------------
// The browser

// Where a file's name shows in the list, or false.
bool FileItemAt(HWND List, const std::string& Name, POINT& At) {
  const auto items = ListBoxItems(List);
  const auto at = std::find(items.begin(), items.end(), Name);
  if (at == items.end()) return false;
  const int index = int(at - items.begin());
  const int height = int(SendMessageA(List, LB_GETITEMHEIGHT, 0, 0));
  const int top = int(SendMessageA(List, LB_GETTOPINDEX, 0, 0));
  At = ClientPoint(List, 8, (index - top) * height + height / 2);
  return true;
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
          if (fitted) return Shows(QuarterProbes(shown, room, true));
          // 1:1 from the pane's corner: its top-left quarter all over.
          Probes p;
          for (double x : {0.25, 0.75})
            for (double y : {0.25, 0.75}) p.push_back(Probe{At(room, x, y), shown.colour[0]});
          return Shows(p);
        };
        // The pointer goes to the name first, untimed: the command is the
        // click (a double-click's time after the last, which opened nothing).
        POINT at{};
        if (!FileItemAt(list, name, at)) continue;
        MoveMouse(at);
        Sleep(GetDoubleClickTime() + 100);
        Out.Note(fitted ? "browser: file to fitted preview" : "browser: file to preview 1:1",
                 Timed([&] {
                   orvo::test::MouseButton(true, true);
                   orvo::test::MouseButton(true, false);
                 }, done), "bare decode", fitted ? 0.5 : 1.5);
        Settle(main);
      }
    }
  }
  browser.CloseAndWait(main);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
  const bool browserOnly = argc > 2 && std::strcmp(argv[2], "browser") == 0;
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
      MeasureReferences(runs, dir.File("a.jpg"), dir.UnixFile("a.jpg"), dir.File("write.tmp"), browserOnly);
  const double bare = refs.at("decode alone"), native = refs.at("native djpeg");
  std::printf("JPEG decode of the same file through one row's buffer: ours (libjpeg-turbo as built for the programs) "
              "%s ms, Debian's djpeg %s ms (%s ms with its SIMD off): %s times djpeg; into a new picture's memory %s ms; "
              "at 1/4 of the size, as the browser's fitted preview decodes it, %s ms\n",
              bench::Ms(bare).c_str(), bench::Ms(native).c_str(), bench::Ms(refs.at("native djpeg, no SIMD")).c_str(),
              bench::Ratio(bare > 0 && native > 0 ? bare / native : -1, 1.5).c_str(),
              bench::Ms(refs.at("bare decode")).c_str(), bench::Ms(refs.at("decode at 1/4")).c_str());
  std::fflush(stdout);
  Rows rows;
  if (!browserOnly) {
    ProgramState state = ViewerState();
    // Preferences: "Auto Fit To Window large images."
    WriteString(HKEY_LOCAL_MACHINE, kViewerKey, "AutoSizeLI", "1");
    Program viewer("OrvoView.exe");
    // From the program's start to the picture painted.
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
    for (int i = 0; i < runs; ++i) {
      ViewerRound(viewer, frame, dir, i + 1, rows);
      std::printf("  viewer round %d done\n", i + 1);
      std::fflush(stdout);
    }
    viewer.CloseAndWait(frame);
  }
  BrowserRounds(runs, dir.Path(), rows);
  std::printf("\nmedians of %d runs; %d x %d JPEG in a %d x %d window\n", runs, kWidth, kHeight, kWindowWidth,
              kWindowHeight);
  int missed = rows.Print(refs);
  if (!(bare > 0 && native > 0 && bare / native <= 1.5)) ++missed;
  std::printf("%d target(s) missed\n", missed);
  return missed == 0 ? 0 : 2;
}
