// TLoadImage: the edit operations (action properties and methods).
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "clipbrd.h"
#include "dialogs.h"
#include "loadimage.h"
#include "loadimage_gdi.h"
#include "pixio.h"

using namespace loadimage;

namespace {

constexpr TRect kNoRect{0, 0, 0, 0};
// The kit's limits of a picture: 65535 pixels a side, 1 GB of pixels.
constexpr int kMaxSide = 65535;
constexpr double kMaxPixelBytes = 1024.0 * 1024.0 * 1024.0;

int RoundUp8(int N) { return N - N % 8 + 8; }

// How long GetOtherWindow waits for another window to come to the front.
constexpr DWORD kOtherWindowWaitMs = 30000;

}  // namespace

bool TLoadImage::UseBitmapRoutines() const {
  if (screenBits_ <= 8) return true;
  TBitmap* working = WorkingBitmap();
  return working && !working->Empty() && working->HandleType() == bmDIB;
}

bool TLoadImage::ChangeInPlace(const std::function<BOOL(HBITMAP)>& Routine) {
  TBitmap* working = WorkingBitmap();
  TBitmap* shown = ShownBitmap();
  // The redraw after the edit shows the new pixels; a failed edit, which
  // is not redrawn, gets its picture back.
  const bool shared = shown && !shown->Empty() && shown->ReadHandle() == working->ReadHandle();
  if (shared) Picture()->Assign(nullptr);
  const bool done = (Routine(working->Handle()) & 0xFF) != 0;
  working->Changed(working);
  if (shared && !done) Picture()->Assign(workingPicture_);
  return done;
}

void TLoadImage::RedrawAfterEdit() { ReDraw(SharedViewRect, crop_, !fitWindow_); }

void TLoadImage::Inform(const std::string& Text) { MessageDlg(Text, mtInformation, {mbOK}); }

// An edit that failed on a picture the component holds: its routines fail
// only when a new copy of the picture cannot be made, which a large
// picture meets first in a 32-bit program.
void TLoadImage::EditFailed(const std::string& Text) {
  TBitmap* working = WorkingBitmap();
  Inform(working && !working->Empty() ? Text + ": not enough memory" : Text);
}

bool TLoadImage::DibRoute(const std::function<HGLOBAL(HGLOBAL)>& Routine) {
  TBitmap* working = WorkingBitmap();
  if (!working || working->Empty()) return false;
  GlobalBlock dib(ConvertBitmapToDIB(working->ReadHandle(), working->Palette()));
  if (!dib) return false;
  GlobalBlock result(Routine(dib.get()));
  if (!result) return false;
  // The picture changes only once the new one exists.
  HBITMAP bitmap = ConvertDIBToBitmap(result.get());
  if (!bitmap) return false;
  working->SetHandle(bitmap);
  return true;
}

void TLoadImage::StretchWorking(int NewWidth, int NewHeight, TRect Dest) {
  TBitmap* working = WorkingBitmap();
  if (!working || working->Empty() || NewWidth <= 0 || NewHeight <= 0) return;
  HBITMAP old = working->ReadHandle();
  HBITMAP made = CreateLikeBitmap(old, NewWidth, NewHeight);
  if (!made) return;
  {
    MemoryDC from(old);
    MemoryDC to(made);
    if (BitmapDepth(old) != 1) SetStretchBltMode(to.dc(), COLORONCOLOR);
    RECT all{0, 0, NewWidth, NewHeight};
    FillRect(to.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    StretchBlt(to.dc(), Dest.left, Dest.top, RectWidth(Dest), RectHeight(Dest), from.dc(), 0, 0, working->Width(),
               working->Height(), SRCCOPY);
  }
  working->SetHandle(made);
}

// ---------------------------------------------------------------------------
// Action properties.

void TLoadImage::InvertTheBitMap(bool Value) {
  invert_ = Value;
  if (!anyImageLoaded_) return;
  if (TBitmap* working = WorkingBitmap(); working && !working->Empty()) ChangeInPlace(InvertBitmap);
  RedrawAfterEdit();
}

void TLoadImage::FlipitV(bool Value) {
  flipV_ = Value;
  if (!anyImageLoaded_) return;
  if (TBitmap* working = WorkingBitmap(); working && !working->Empty()) ChangeInPlace(FlipBitmapVertical);
  RedrawAfterEdit();
}

void TLoadImage::FlipitH(bool Value) {
  flipH_ = Value;
  if (!anyImageLoaded_) return;
  bool done = true;
  if (UseBitmapRoutines()) {
    // On palette screens the routine cannot fail visibly.
    if (TBitmap* working = WorkingBitmap(); working && !working->Empty())
      done = ChangeInPlace(FlipBitmapHorizontal) || screenBits_ <= 8;
  } else {
    done = DibRoute(FlipDIBHorizontal);
  }
  if (!done) {
    EditFailed("unable to Flip");
    return;
  }
  RedrawAfterEdit();
}

void TLoadImage::RotateIt180(bool Value) {
  rotate180_ = Value;
  if (!Value || !anyImageLoaded_) return;
  bool done = false;
  if (UseBitmapRoutines()) {
    if (TBitmap* working = WorkingBitmap(); working && !working->Empty()) done = ChangeInPlace(RotateBitmap180);
  } else {
    done = DibRoute(RotateDIB180);
  }
  if (!done) {
    EditFailed("unable to rotate180");
    return;
  }
  rotate180_ = false;
  RedrawAfterEdit();
}

void TLoadImage::RotateQuarter(bool Clockwise) {
  bool done = true;
  if (UseBitmapRoutines()) {
    if (TBitmap* working = WorkingBitmap(); working && !working->Empty()) {
      // A new bitmap: the working one is only read.
      HBITMAP turned = Clockwise ? RotateBitmap90(working->ReadHandle()) : RotateBitmap270(working->ReadHandle());
      if (turned) working->SetHandle(turned);
      // On palette screens the routine counts as done whatever it gives.
      else if (screenBits_ > 8) done = false;
    }
  } else {
    done = DibRoute(Clockwise ? RotateDIB90 : RotateDIB270);
  }
  if (!done) {
    EditFailed("unable to rotate");
    return;
  }
  SetBounds(Left(), Top(), workingPicture_->Width(), workingPicture_->Height());
  if (Clockwise) SharedViewRect = kNoRect;
  RedrawAfterEdit();
}

void TLoadImage::RotateRight90(bool Value) {
  rotateCW90_ = Value;
  if (Value && anyImageLoaded_) RotateQuarter(true);
}

void TLoadImage::RotateIt270(bool Value) {
  rotateCCW90_ = Value;
  if (anyImageLoaded_) RotateQuarter(false);
}

void TLoadImage::SetExpand(bool Value) {
  expand_ = Value;
  if (!Value) return;
  const int w = workingPicture_->Width(), h = workingPicture_->Height();
  if (h <= kMaxSide / 2) StretchWorking(w, 2 * h, TRect{0, 0, w, 2 * h});
  RedrawAfterEdit();
}

void TLoadImage::SetCopyToClipBoard(bool Value) {
  copyToClipBoard_ = Value;
  if (!anyImageLoaded_) return;
  if (TBitmap* shown = ShownBitmap(); shown && !shown->Empty()) {
    TBitmap copy;
    copy.Assign(shown);
    Clipboard()->Assign(&copy);
  }
}

void TLoadImage::SetCopyFromClipBoard(bool Value) {
  copyFromClipBoard_ = Value;
  if (!Value) return;
  TClipboard* clipboard = Clipboard();
  // Read into a picture of its own first: a clipboard that another program
  // holds, or holds nothing usable, leaves the current picture as it is.
  auto pasted = std::make_unique<TPicture>();
  try {
    if (!clipboard->HasFormat(CF_BITMAP) && !clipboard->HasFormat(CF_PICTURE)) {
      Inform("no bitmap on clipboard");
      return;
    }
    pasted->Assign(clipboard);
  } catch (const EClipboardException& E) {
    Inform(E.what());
    return;
  }
  // A picture that came as a metafile becomes a bitmap: the edits work on
  // bitmaps only.
  if (TGraphic* graphic = pasted->Graphic(); graphic && !graphic->Is<TBitmap>()) {
    TBitmap bitmap;
    bitmap.SetSize(graphic->Width(), graphic->Height());
    bitmap.Canvas()->FillRect(TRect{0, 0, graphic->Width(), graphic->Height()});
    bitmap.Canvas()->Draw(0, 0, graphic);
    pasted->SetGraphic(&bitmap);
  }
  anyImageLoaded_ = false;
  Picture()->Assign(nullptr);
  InstallWorkingPicture(pasted.release());
  SharedViewRect = kNoRect;
  fileName_ = "CLIPBRD.BMP";
  RedrawAfterEdit();
}

void TLoadImage::ScaleIt(int Percent) {
  if (Percent <= 0 || !anyImageLoaded_) return;
  const double factor = Percent * 0.01;
  const double scaledWidth = factor * workingPicture_->Width();
  const double scaledHeight = factor * workingPicture_->Height();
  // A size the kit's limits refuse leaves the picture as it is.
  if (scaledWidth + 8 > kMaxSide || scaledHeight + 8 > kMaxSide ||
      (scaledWidth + 8) * (scaledHeight + 8) * 4 > kMaxPixelBytes)
    return;
  SharedViewRect = kNoRect;
  reScale_ = Percent;
  const int newWidth = RoundUp8(int(Trunc(scaledWidth)));
  const int newHeight = RoundUp8(int(Trunc(scaledHeight)));
  StretchWorking(newWidth, newHeight, TRect{0, 0, newWidth, newHeight});
}

void TLoadImage::MakeThumb(TBitmap* Bitmap) {
  if (!Bitmap) {
    Inform("no bitmap");
    return;
  }
  // A new thumbnail each time; the previous one goes.
  delete thumbnail_;
  thumbnail_ = nullptr;
  auto* thumb = new TBitmap;
  thumb->SetHandle(CreateBitmap(120, 150, 1, 1, nullptr));
  if (!Bitmap->Empty()) {
    HDC screen = GetDC(nullptr);
    {
      MemoryDC from(Bitmap->ReadHandle(), screen);
      MemoryDC to(thumb->Handle(), screen);
      SetStretchBltMode(to.dc(), COLORONCOLOR);
      StretchBlt(to.dc(), 0, 0, 120, 150, from.dc(), 0, 0, Bitmap->Width(), Bitmap->Height(), SRCCOPY);
    }
    ReleaseDC(nullptr, screen);
  }
  thumbnail_ = thumb;
  scrollerX_ = 0;
  scrollerY_ = 0;
  ThumbnailMade = true;
}

void TLoadImage::CountImages(const std::string& FileName) {
  if (FileName.find("TIF") != std::string::npos) imageCount_ = GetNumberOfImagesInTiffFile(FileName.c_str());
  if (FileName.find("DCX") != std::string::npos) imageCount_ = GetNumberOfImagesInDCXFile(FileName.c_str());
}

// ---------------------------------------------------------------------------
// Methods.

bool TLoadImage::Rotate(int Angle, int Option) {
  DWORD scratch1 = 0, scratch2 = 0;
  if (!DibRoute([&](HGLOBAL Dib) { return RotateDIB(Dib, Angle, Option, &scratch1, &scratch2); })) return false;
  SetFileLoaded(true);
  return true;
}

bool TLoadImage::SkewImage(int X, int Y) {
  DWORD scratch1 = 0, scratch2 = 0;
  if (!DibRoute([&](HGLOBAL Dib) { return SkewDIB(Dib, X, Y, &scratch1, &scratch2); })) return false;
  SetFileLoaded(true);
  return true;
}

bool TLoadImage::ChangeBrightnessandContrast(int Brightness, int Contrast) {
  HourGlass wait;
  TBitmap* working = WorkingBitmap();
  if (!working || working->Empty()) return false;
  HPALETTE palette = nullptr;
  // A true-colour section changes where it lies; other pictures go through
  // a DIB and back.
  const bool inPlace = working->HandleType() == bmDIB &&
                       (working->PixelFormat() == pf24bit || working->PixelFormat() == pf32bit) &&
                       ChangeInPlace([&](HBITMAP Bitmap) {
                         return BOOL(BrightnessContrastInSection(Bitmap, Brightness, Contrast, &palette));
                       });
  if (!inPlace) {
    GlobalBlock dib(ConvertBitmapToDIB(working->ReadHandle(), working->Palette()));
    if (!dib) return false;
    GlobalBlock result(ColorBrightnessContrast(dib.get(), Brightness, Contrast));
    if (!result) return false;
    HBITMAP bitmap = ConvertDIBToBitmap(result.get());
    if (!bitmap) return false;
    working->SetHandle(bitmap);
    palette = CreateDIBPalette(result.get());
  }
  // The canvas selects the bitmap's palette as its background palette.
  working->SetPalette(palette);
  SharedViewRect = kNoRect;
  RedrawAfterEdit();
  return true;
}

int GreyLevel(int Red, int Green, int Blue) { return (Red * 30 + Green * 59 + Blue * 11) / 100; }

HBITMAP MakeGreyBitmap(HBITMAP Source, HPALETTE SourcePalette, int Levels, HPALETTE* Palette,
                       const std::function<bool(int Row)>& BeforeRow) {
  BITMAP bm{};
  if (!Source || !GetObjectA(Source, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  Levels = std::clamp(Levels, 2, 256);
  const int width = bm.bmWidth, height = bm.bmHeight;

  // The source is read a row at a time as the conversion goes: a copy of
  // it all would be as large again as a true-colour picture, in new memory.
  TBitmapRows source(Source, SourcePalette);

  // An 8-bit section, bottom-up as BMP files are, with the levels as its
  // colour table.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, 8, BI_RGB, 0, 0, 0, DWORD(Levels), 0};
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(Levels));
  auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = WORD(Levels);
  for (int i = 0; i < Levels; ++i) {
    const BYTE g = BYTE(i * 255 / (Levels - 1));
    info.colors[i] = RGBQUAD{g, g, g, 0};
    logical->palPalEntry[i] = PALETTEENTRY{g, g, g, 0};
  }
  void* bits = nullptr;
  HBITMAP grey = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!grey || !bits) {
    if (grey) DeleteObject(grey);
    return nullptr;
  }
  const size_t stride = (size_t(width) + 3) & ~size_t(3);
  // The level of each grey, worked out once: a division by the level count
  // for each pixel took longer than all the rest of the conversion.
  uint8_t toLevel[256];
  for (int g = 0; g < 256; ++g) toLevel[g] = uint8_t((g * (Levels - 1) + 127) / 255);
  for (int y = 0; y < height; ++y) {
    if (BeforeRow && !BeforeRow(y)) {
      DeleteObject(grey);
      return nullptr;
    }
    const uint8_t* from = source.Row(y);
    if (!from) {
      DeleteObject(grey);
      return nullptr;
    }
    auto* row = static_cast<uint8_t*>(bits) + size_t(height - 1 - y) * stride;
    const int step = source.Step();
    for (int x = 0; x < width; ++x, from += step) row[x] = toLevel[GreyLevel(from[2], from[1], from[0])];
  }
  GdiFlush();
  if (Palette) *Palette = CreatePalette(logical);
  return grey;
}

bool TLoadImage::MakeIntoGrayscale() {
  if (!anyImageLoaded_) return true;
  HourGlass wait;
  TBitmap* working = WorkingBitmap();
  if (!working || working->Empty()) return false;
  // The picture changes only once its grey copy exists.
  HPALETTE palette = nullptr;
  HBITMAP grey = MakeGreyBitmap(working->ReadHandle(), working->Palette(), 256, &palette);
  if (!grey) return false;
  working->SetHandle(grey);
  working->SetPalette(palette);
  SharedViewRect = kNoRect;
  RedrawAfterEdit();
  return true;
}

void TLoadImage::Squeeze() {
  const int w = workingPicture_->Width(), h = workingPicture_->Height() / 2;
  StretchWorking(w, h, TRect{0, 0, w, h});
  RedrawAfterEdit();
}

void TLoadImage::MakeTab(int Height) {
  TBitmap* working = WorkingBitmap();
  if (working && !working->Empty()) {
    const int w = working->Width(), h = working->Height();
    const int top = h - std::clamp(Height, 0, h);
    StretchWorking(w, h, TRect{0, 0, w, top});
    working->Canvas()->Rectangle(0, top, w, h);
  }
  RedrawAfterEdit();
}

void TLoadImage::AddGrid() {
  TBitmap* working = WorkingBitmap();
  if (working && !working->Empty()) {
    TCanvas* canvas = working->Canvas();
    const TPenStyle style = canvas->Pen()->Style();
    canvas->Pen()->SetStyle(psDash);
    const int w = working->Width(), h = working->Height();
    for (int x = 100, previous = 0; previous < w; previous = x, x += 100) {
      canvas->MoveTo(x, 0);
      canvas->LineTo(x, h);
      canvas->TextOut(x + 2, 0, IntToStr(x));
    }
    for (int y = 100, previous = 0; previous < h; previous = y, y += 100) {
      canvas->MoveTo(0, y);
      canvas->LineTo(w, y);
      canvas->TextOut(0, y + 2, IntToStr(y));
    }
    canvas->Pen()->SetStyle(style);
  }
  SharedViewRect = kNoRect;
  RedrawAfterEdit();
}

void TLoadImage::PlaceAnnotation(int X, int Y, const std::string& Text) {
  if (X + Y <= 0) return;
  if (viewScale_ <= 0) viewScale_ = 1.0;
  if (TBitmap* working = WorkingBitmap(); working && !working->Empty())
    working->Canvas()->TextOut(int(Trunc(X / viewScale_)), int(Trunc(Y / viewScale_)), Text);
  RedrawAfterEdit();
}

HPALETTE TLoadImage::GetWinPalette(HDC DC) {
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 256;
  GetSystemPaletteEntries(DC, 0, 256, logical->palPalEntry);
  return CreatePalette(logical);
}

void TLoadImage::GetOtherWindow(std::string& Title) {
  Title.clear();
  const HWND front = GetForegroundWindow();
  HWND other = nullptr;
  const DWORD start = GetTickCount();
  for (;;) {
    other = GetForegroundWindow();
    if (other && other != front) break;
    // A program that is ending stops waiting, and nobody waits for ever.
    if (Application->Terminated() || GetTickCount() - start > kOtherWindowWaitMs) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  RECT r{};
  GetWindowRect(other, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  HDC windowDC = GetWindowDC(other);
  HBITMAP bitmap = CreateCompatibleBitmap(windowDC, w, h);
  HPALETTE palette = nullptr;
  if (bitmap) {
    MemoryDC to(bitmap, windowDC);
    BitBlt(to.dc(), 0, 0, w, h, windowDC, 0, 0, SRCCOPY);
    palette = GetWinPalette(windowDC);
  }
  ReleaseDC(other, windowDC);
  if (!bitmap) return;
  TBitmap* working = workingPicture_->Bitmap();
  working->SetHandle(bitmap);
  working->SetPalette(palette);
  SetFileLoaded(true);
  char text[50] = {};
  GetWindowTextA(other, text, sizeof text);
  Title = text;
}

bool TLoadImage::AddTag(const std::string& FileName, int Page, WORD Tag, WORD TagType, const std::string& Value,
                        int Count) {
  return AddTiffTagToImage(FileName.c_str(), Page - 1, Tag, TagType, Value.c_str(), Count) != 0;
}
