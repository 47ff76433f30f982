#include "viewer_scenario.h"

#include <dlgs.h>

#include <algorithm>
#include <cstdlib>

#include "hosttools.h"
#include "pixels.h"

namespace orvo::acceptance {

std::string QuadrantsSpec(int Width, int Height) {
  const int w = Width / 2, h = Height / 2;
  auto rect = [](int L, int T, int R, int B) {
    return "'rectangle " + std::to_string(L) + "," + std::to_string(T) + " " + std::to_string(R) + "," +
           std::to_string(B) + "'";
  };
  return "-size " + std::to_string(Width) + "x" + std::to_string(Height) + " xc:red -fill lime -draw " +
         rect(w, 0, Width - 1, h - 1) + " -fill blue -draw " + rect(0, h, w - 1, Height - 1) +
         " -fill yellow -draw " + rect(w, h, Width - 1, Height - 1);
}

std::vector<WORD> ItemKeys(int Steps) {
  std::vector<WORD> keys(size_t(Steps), VK_DOWN);
  keys.push_back(VK_RETURN);
  return keys;
}

std::vector<HWND> AdjustFields(HWND Dialog) {
  std::vector<HWND> fields = FindChildren(Dialog, "spinedit");
  if (fields.size() != 2) return {};
  std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) { return WindowRect(a).top < WindowRect(b).top; });
  return fields;
}

Image ProgramGlyph(const std::string& Program, const char* Name) {
  HMODULE file = LoadLibraryExA(Program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!file) return {};
  auto* bitmap = static_cast<HBITMAP>(LoadImageA(file, Name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  Image glyph = bitmap ? orvo::test::ImageFromBitmap(bitmap) : Image{};
  if (bitmap) DeleteObject(bitmap);
  FreeLibrary(file);
  return glyph;
}

bool Near(Rgba A, Rgba B, int Tolerance) {
  return std::abs(A.r - B.r) <= Tolerance && std::abs(A.g - B.g) <= Tolerance && std::abs(A.b - B.b) <= Tolerance;
}

void ViewerScenario::MakePicture(const std::string& Name, const std::string& Spec) {
  const std::string file = orvo::test::ShellQuote(images.UnixFile(Name));
  // ImageMagick 6 writes a TGA file's rows in the order its header does not
  // say (Pillow and netpbm read it upside down): netpbm writes those.
  const bool tga = Name.size() > 4 && Name.substr(Name.size() - 4) == ".tga";
  const auto r = orvo::test::RunHost(tga ? "convert " + Spec + " ppm:- | ppmtotga -rgb >" + file
                                         : "convert " + Spec + " " + file);
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

void ViewerScenario::Start(const std::string& File) {
  ASSERT_TRUE(viewer.Start(File.empty() ? "" : "\"" + File + "\""));
  // A loaded machine was seen to take more than 20 s to bring it up.
  frame = viewer.WaitWindow("OrvoViewer", 60000);
  ASSERT_NE(frame, nullptr) << "the viewer's frame; the viewer " << (viewer.Running() ? "runs" : "ended")
                            << ", showing " << ShownWindows(viewer.Id());
  ASSERT_TRUE(Activate(frame));
}

HWND ViewerScenario::StartOn(const std::string& Name, const std::string& Spec) {
  MakePicture(Name, Spec);
  if (HasFatalFailure()) return nullptr;
  Start(images.File(Name));
  if (HasFatalFailure()) return nullptr;
  return WaitFront(images.File(Name));
}

std::vector<HWND> ViewerScenario::Documents() const {
  std::vector<HWND> documents;
  HWND client = FindChild(frame, "mdiclient");
  if (!client) return documents;
  for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child)) documents.push_back(child);
  return documents;
}

std::vector<std::string> ViewerScenario::DocumentCaptions() const {
  std::vector<std::string> captions;
  for (HWND d : Documents()) captions.push_back(TextOf(d));
  return captions;
}

HWND ViewerScenario::WaitFront(const std::string& Caption, int TimeoutMs) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        const auto documents = Documents();
        found = !documents.empty() && TextOf(documents.front()) == Caption ? documents.front() : nullptr;
        return found != nullptr;
      },
      TimeoutMs);
  if (found) Settle(found);
  return found;
}

Image ViewerScenario::Shown(HWND Document) const {
  // What of the area the frame's client lets show: a document standing out
  // of it is cut there.
  RECT area = ClientRect(FindChild(Document, "scrollbox"));
  const RECT client = ClientRect(FindChild(frame, "mdiclient"));
  IntersectRect(&area, &area, &client);
  return CaptureScreen(area);
}

RECT ViewerScenario::PictureBox(HWND Document) const {
  const Image pixels = Shown(Document);
  if (pixels.empty()) return {};
  // The area's own colour is what its bottom-right corner shows.
  return ContentBox(pixels, pixels.at(pixels.width - 1, pixels.height - 1));
}

Rgba ViewerScenario::ShownAt(HWND Document, double X, double Y) const {
  const Image pixels = Shown(Document);
  if (pixels.empty()) return {};
  const RECT box = ContentBox(pixels, pixels.at(pixels.width - 1, pixels.height - 1));
  if (box.right <= box.left || box.bottom <= box.top) return {};
  const int x = box.left + int(X * (box.right - box.left)), y = box.top + int(Y * (box.bottom - box.top));
  return pixels.at(x, y);
}

POINT ViewerScenario::ToolbarButton(const char* Name) const {
  HWND bar = FindChild(frame, "toolbar97");
  const Image glyph = ProgramGlyph(viewer.Path(), Name);
  if (!bar || !IsWindowVisible(bar) || glyph.empty()) return POINT{-1, -1};
  // The glyph's bottom-left pixel is its see-through colour.
  const POINT at = orvo::test::FindPicture(CaptureClient(bar), glyph, glyph.at(0, glyph.height - 1));
  if (at.x < 0) return at;
  return ClientPoint(bar, at.x + glyph.width / 2, at.y + glyph.height / 2);
}

HWND ViewerScenario::FullScreenWindow() const {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  for (HWND w : TopWindows(viewer.Id())) {
    const RECT r = WindowRect(w);
    if (w != frame && EqualRect(&r, &screen)) return w;
  }
  return nullptr;
}

std::string ViewerScenario::Status(int Panel) const {
  const auto texts = StatusTexts(FindChild(frame, "statusbar"));
  return Panel < int(texts.size()) ? texts[size_t(Panel)] : std::string();
}

HWND ViewerScenario::ShownMenu() const {
  for (HWND w : TopWindows(viewer.Id()))
    if (ClassOf(w) == "#32768" && IsWindowVisible(w)) return w;
  return nullptr;
}

void ViewerScenario::Menu(WORD Letter, const std::vector<WORD>& Then) {
  // Wine may take the Alt back before a busy viewer reads the letter (see
  // Shortcut): the letter alone opens nothing. The keys are typed again
  // only after a wait long enough for a viewer busy with a large picture,
  // so that a slow menu is never toggled shut by a second Alt.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Shortcut(Letter, VK_MENU);
    if (WaitUntil([&] { return ShownMenu() != nullptr; }, 30000)) break;
  }
  Keys(Then);
}

::testing::AssertionResult ViewerScenario::AnswerFileDialog(const std::string& Caption, const std::string& Name) {
  // A program's first file dialog loads the shell's parts, which takes its
  // time on a busy machine.
  HWND dialog = viewer.WaitDialog(Caption, 60000);
  if (!dialog) return ::testing::AssertionFailure() << "no dialog \"" << Caption << "\"";
  // A dialog still filling itself in can take back the name typed, and then
  // OK does nothing: the name is typed and OK clicked again while it stays.
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (auto confirmed = ConfirmFileDialog(dialog, Name); !confirmed) return confirmed;
    if (WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, attempt < 2 ? 4000 : 10000)) {
      WaitProcessInFront(viewer.Id());
      return ::testing::AssertionSuccess();
    }
    if (!IsWindowEnabled(dialog)) break;  // a box of its own is up
  }
  return ::testing::AssertionFailure() << "\"" << Caption << "\" stays open";
}


::testing::AssertionResult ViewerScenario::ConfirmFileDialog(HWND Dialog, const std::string& Name) {
  // Not up after a long while: typed and clicked all the same, as the
  // callers try again.
  WaitPlaced(Dialog);
  // The name field (a combo box's edit in the explorer style).
  HWND name = GetDlgItem(Dialog, cmb13);
  if (name && !FindChild(name, "edit")) name = nullptr;
  name = name ? FindChild(name, "edit") : GetDlgItem(Dialog, edt1);
  if (!name) return ::testing::AssertionFailure() << "no name field in \"" << TextOf(Dialog) << "\"";
  SetEditText(name, Name);
  HWND ok = GetDlgItem(Dialog, IDOK);
  if (!ok) return ::testing::AssertionFailure() << "no OK button in \"" << TextOf(Dialog) << "\"";
  Activate(Dialog);
  Click(Centre(WindowRect(ok)));
  return ::testing::AssertionSuccess();
}

HWND ViewerScenario::ConfirmFileDialogAsked(HWND Dialog, const std::string& Name, const std::string& Button) {
  // As in AnswerFileDialog, a dialog still filling itself in can take back
  // the name typed, and OK then does nothing: while no box comes and the
  // dialog still takes input, the name is typed and OK clicked again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!ConfirmFileDialog(Dialog, Name)) return nullptr;
    if (HWND box = WaitBoxOver(Dialog, Button, attempt < 2 ? 8000 : 20000)) return box;
    if (!IsWindow(Dialog) || !IsWindowVisible(Dialog)) return nullptr;
    // A box of its own is up, slow to settle.
    if (!IsWindowEnabled(Dialog)) return WaitBoxOver(Dialog, Button, 30000);
  }
  return nullptr;
}

HWND ViewerScenario::WaitBoxOver(HWND Owner, const std::string& Button, int TimeoutMs) const {
  HWND box = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(viewer.Id()))
          if (w != Owner && ClassOf(w) == "#32770" && GetWindow(w, GW_OWNER) == Owner && DialogButton(w, Button))
            return (box = w) != nullptr;
        return false;
      },
      TimeoutMs);
  if (box) WaitPlaced(box, TimeoutMs);
  return box;
}

HWND ViewerScenario::WaitBox(int TimeoutMs) const { return viewer.WaitDialog(std::nullopt, TimeoutMs); }

}  // namespace orvo::acceptance
