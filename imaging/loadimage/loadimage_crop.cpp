// TLoadImage: the crop tool (a rectangle with eight grab handles over the
// shown picture), the magnifier and bitmap printing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "loadimage.h"
#include "loadimage_gdi.h"
#include "pixio.h"
#include "printers.h"

using namespace loadimage;

namespace {

// The cursor of each handle; the frame takes number 2 of the screen's list.
TCursor HandleCursor(int Id) {
  // Diagonally or directly opposite handles share a cursor: 2 and 5 are the top right and bottom
  // left corners, 6 and 7 the left and right sides. Handles 8 and 9 fall to the default.
  switch (Id) {
    case 1: return 2;
    case 2:
    case 5: return crSizeNESW;
    case 3:
    case 4: return crSizeNWSE;
    case 6:
    case 7: return crSizeWE;
    default: return crSizeNS;
  }
}

// The point a handle stands on.
POINT HandlePoint(const TRect& R, int Id) {
  const int midX = (R.left + R.right) / 2, midY = (R.top + R.bottom) / 2;
  switch (Id) {
    case 2: return {R.right, R.top};
    case 3: return {R.left, R.top};
    case 4: return {R.right, R.bottom};
    case 5: return {R.left, R.bottom};
    case 6: return {R.left, midY};
    case 7: return {R.right, midY};
    case 8: return {midX, R.top};
    default: return {midX, R.bottom};
  }
}

}  // namespace

// All four edges are exclusive: for a rectangle from 10 to 17 only 11 to 16 counts as inside.
bool TLoadImage::Inside(const TRect& R, int X, int Y) { return X > R.left && X < R.right && Y > R.top && Y < R.bottom; }

// Id 1 is the outer frame around the whole rectangle; the others are grips that grow outwards from
// their point. Corner grips are 7 x 7 and include the corner pixel, side grips are one pixel
// thinner and start beside the edge. These rectangles serve both for drawing and for finding the
// handle under the mouse.
TRect TLoadImage::HandleRect(int Id) const {
  const TRect& r = toolRect_;
  if (Id == 1) return TRect{r.left - 2, r.top - 2, r.right + 3, r.bottom + 3};
  const POINT p = HandlePoint(r, Id);
  const int x = p.x, y = p.y;
  switch (Id) {
    case 2: return {x, y - 6, x + 7, y + 1};
    case 3: return {x - 6, y - 6, x + 1, y + 1};
    case 4: return {x, y, x + 7, y + 7};
    case 5: return {x - 6, y, x + 1, y + 7};
    case 6: return {x - 6, y - 3, x, y + 4};
    case 7: return {x + 1, y - 3, x + 7, y + 4};
    case 8: return {x - 3, y - 6, x + 4, y};
    default: return {x - 3, y + 1, x + 4, y + 7};
  }
}

// For ids 2 to 9 this is HandleRect less one pixel on each side, so the fill lies just within the
// black outline. The two tables must change together.
TRect TLoadImage::HandleFill(int Id) const {
  const POINT p = HandlePoint(toolRect_, Id);
  const int x = p.x, y = p.y;
  switch (Id) {
    case 2: return {x + 1, y - 5, x + 6, y};
    case 3: return {x - 5, y - 5, x, y};
    case 4: return {x + 1, y + 1, x + 6, y + 6};
    case 5: return {x - 5, y + 1, x, y + 6};
    case 6: return {x - 5, y - 2, x - 1, y + 3};
    case 7: return {x + 2, y - 2, x + 6, y + 3};
    case 8: return {x - 2, y - 5, x + 3, y - 1};
    default: return {x - 2, y + 2, x + 3, y + 6};
  }
}

void TLoadImage::croptool_on() {
  // A second call must not get through: the copy taken below would then contain the tool's own
  // lines.
  if (cropToolOn_) return;
  cropToolOn_ = true;
  toolChanged_ = false;
  delete savedArea_;
  savedArea_ = new TBitmap;
  if (TBitmap* shown = ShownBitmap()) savedArea_->Assign(shown);
  // With no usable rectangle the tool starts at a quarter of the visible box. A box 400 wide
  // scrolled to 40 gives left = 100 + 40 = 140 and right = 100 + 140 = 240.
  if (!cropValid_ && cropRect_.left == 0) {
    cropRect_.left = int(Trunc(scrollBoxW_ / 4.0)) + scrollerX_;
    cropRect_.top = int(Trunc(scrollBoxH_ / 4.0)) + scrollerY_;
    cropRect_.right = int(Trunc(scrollBoxW_ / 4.0)) + cropRect_.left;
    cropRect_.bottom = int(Trunc(scrollBoxH_ / 4.0)) + cropRect_.top;
  }
  toolRect_ = TRect{int(Trunc(cropRect_.left * viewScale_)), int(Trunc(cropRect_.top * viewScale_)),
                    int(Trunc(cropRect_.right * viewScale_)), int(Trunc(cropRect_.bottom * viewScale_))};
  draw_croptool();
}

void TLoadImage::DropCropTool() {
  if (!cropToolOn_) return;
  // Must come before savedArea_ is deleted, since the pixels under the tool are copied back from
  // it. toolRect_ survives, and croptool_off still reads it.
  RestoreCropArea();
  delete savedArea_;
  savedArea_ = nullptr;
  cropToolOn_ = false;
  // No handle stays active for the clicks that follow.
  activeHandle_ = 0;
  SetCursor(crDefault);
}

void TLoadImage::croptool_off(bool& Changed, TRect& Rect) {
  if (!cropToolOn_) return;
  DropCropTool();
  // Over no picture the tool has no rectangle to hand back; it still goes
  // off, or it would leave its trails on the next picture.
  if (viewScale_ == 0) return;
  // The way back from control to picture pixels truncates as the way out did, so even an untouched
  // rectangle can move by a pixel: at scale 0.5, 141 becomes 70 and returns as 140.
  cropRect_ = TRect{int(Trunc(toolRect_.left / viewScale_)), int(Trunc(toolRect_.top / viewScale_)),
                    int(Trunc(toolRect_.right / viewScale_)), int(Trunc(toolRect_.bottom / viewScale_))};
  cropValid_ = CheckCropRect();
  Changed = toolChanged_;
  Rect = cropRect_;
}

// Draws straight into the shown bitmap's pixels, so the tool goes away only when RestoreCropArea
// copies areaRect_ back. Before the tool is drawn elsewhere, the old area has to be restored.
void TLoadImage::draw_croptool() {
  TBitmap* shown = ShownBitmap();
  if (!shown || shown->Empty()) return;
  const TRect& r = toolRect_;
  // Must enclose everything drawn below. The grips reach 6 pixels outwards; right and bottom are
  // exclusive and so take 7.
  areaRect_ = TRect{r.left - 6, r.top - 6, r.right + 7, r.bottom + 7};
  TCanvas* canvas = shown->Canvas();
  TBrush* brush = canvas->Brush();
  const TColor color = brush->Color();
  const TBrushStyle style = brush->Style();
  brush->SetStyle(bsSolid);
  brush->SetColor(clWhite);
  // A white line inside a black one keeps the frame visible on both dark and light pictures.
  canvas->FrameRect(TRect{r.left - 1, r.top - 1, r.right + 2, r.bottom + 2});
  brush->SetColor(clBlack);
  canvas->FrameRect(HandleRect(1));
  for (int id : {2, 3, 4, 5, 7, 6, 8, 9}) {
    brush->SetColor(clWhite);
    canvas->FillRect(HandleFill(id));
    brush->SetColor(clBlack);
    canvas->FrameRect(HandleRect(id));
  }
  brush->SetColor(color);
  brush->SetStyle(style);
}

void TLoadImage::RestoreCropArea() {
  TBitmap* shown = ShownBitmap();
  if (!shown || shown->Empty() || !savedArea_ || savedArea_->Empty()) return;
  TCanvas* canvas = shown->Canvas();
  const TCopyMode mode = canvas->CopyMode();
  // The canvas may have been left in another copy mode, which would blend the saved pixels instead
  // of replacing what is there.
  canvas->SetCopyMode(cmSrcCopy);
  canvas->CopyRect(areaRect_, savedArea_->Canvas(), areaRect_);
  canvas->SetCopyMode(mode);
}

// Hovering picks the active handle, and a later move with the left button down drags it; no
// separate button-down step is involved. During a drag the handle stays active even when the mouse
// runs off it.
void TLoadImage::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (!cropToolOn_) return;
  // Moves more than 10 pixels outside are ignored without updating lastX_ and lastY_, so the next
  // accepted move makes up the whole distance.
  if (X < -10 || Y < -10 || X > Width() + 10 || Y > Height() + 10) return;
  bool applied = false;
  if (activeHandle_ != 0 && Shift.Contains(ssLeft)) {
    applied = true;
    if (X != lastX_ || Y != lastY_) {
      const int dx = X - lastX_, dy = Y - lastY_;
      TRect r = toolRect_;
      switch (activeHandle_) {
        case 1: OffsetRect(&r, dx, dy); break;
        case 2: r.right += dx; r.top += dy; break;
        case 3: r.left += dx; r.top += dy; break;
        case 4: r.right += dx; r.bottom += dy; break;
        case 5: r.left += dx; r.bottom += dy; break;
        case 6: r.left += dx; break;
        case 7: r.right += dx; break;
        case 8: r.top += dy; break;
        default: r.bottom += dy; break;
      }
      // A side dragged over the opposite one leaves a rectangle one pixel
      // across that follows the mouse.
      if (r.right <= r.left) {
        // The direction of the move tells which side was dragged. With left 100 and right 110,
        // pulling the right side by -15 gives right 95, so left becomes 94; pushing the left side
        // by 15 gives left 115, so right becomes 116.
        if (dx > 0) r.right = r.left + 1;
        else r.left = r.right - 1;
      }
      if (r.bottom <= r.top) {
        if (dy > 0) r.bottom = r.top + 1;
        else r.top = r.bottom - 1;
      }
      // A rectangle wholly off the control is refused and the old one stays.
      if (r.right >= 0 && r.bottom >= 0 && r.left <= Width() && r.top <= Height()) {
        // The order matters: restoring uses the areaRect_ of the old position, which draw_croptool
        // overwrites.
        RestoreCropArea();
        toolRect_ = r;
        draw_croptool();
        toolChanged_ = true;
      }
    }
  } else if (Inside(areaRect_, X, Y)) {
    // The first match wins, and the frame's rectangle includes the whole interior. Where a grip
    // overlaps it, the frame is taken and the drag moves the rectangle instead of resizing it.
    for (int id = 1; id <= 9; ++id) {
      if (Inside(HandleRect(id), X, Y)) {
        activeHandle_ = id;
        SetCursor(HandleCursor(id));
        applied = true;
        break;
      }
    }
  }
  if (!applied) {
    SetCursor(crDefault);
    activeHandle_ = 0;
  }
  // Also kept up while hovering, so that a drag's first step is measured from the last position
  // before it.
  lastX_ = X;
  lastY_ = Y;
}

void TLoadImage::Click() {
  // Releasing a drag of the crop tool is no click.
  if (activeHandle_ == 0) inherited::Click();
}

void TLoadImage::Magnify(TForm* Target, TScrollingWinControl* Host, int X, int Y) {
  if (!anyImageLoaded_ || !Target || !Host) return;
  // The last position and the step are in control pixels, as the mouse's.
  if (std::abs(X - magX_) <= magStep_ && std::abs(Y - magY_) <= magStep_) return;
  magX_ = X;
  magY_ = Y;
  // Turns the position in the scrolled control into one beside Host: with Host at 10, X = 300 and
  // a scroll position of 120, the window goes to 190. It stays put on an axis where it would start
  // beyond Host's far edge.
  const int left = Host->Left() + X - Host->HorzScrollBar()->Position();
  if (left < Host->Left() + Host->Width()) Target->SetLeft(left);
  const int top = Y + Host->Top() - Host->VertScrollBar()->Position();
  if (top < Host->Top() + Host->Height()) Target->SetTop(top);
  if (viewScale_ <= 0) return;
  const int px = int(Trunc(X / viewScale_)), py = int(Trunc(Y / viewScale_));
  TBitmap* working = WorkingBitmap();
  if (!working || working->Empty() || magRatio_ <= 0) return;
  // The magnification is relative to the shown size. A window 200 wide at ratio 200 and view scale
  // 0.5 takes 200 working pixels, which cover 100 pixels in the control.
  const int w = int(Trunc(Target->Width() * 100.0 / magRatio_ / viewScale_));
  const int h = int(Trunc(Target->Height() * 100.0 / magRatio_ / viewScale_));
  HWND window = Target->Handle();
  RECT client{};
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  {
    MemoryDC from(working->ReadHandle(), dc);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, client.right, client.bottom, from.dc(), px, py, w, h, SRCCOPY);
  }
  ReleaseDC(window, dc);
}

void TLoadImage::PrintBitmap(TBitmap* Bitmap, int XDest, int YDest, bool ActualSize, TRect SourceRect,
                             const std::string& Title) {
  if (!Bitmap || Bitmap->Empty()) return;
  HourGlass wait;
  GlobalBlock dib(ConvertBitmapToDIB(Bitmap->ReadHandle(), Bitmap->Palette()));
  if (!dib) return;
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(dib.get()));
  if (!info) return;
  // Declared after dib, so it is destroyed first and the block is unlocked before its owner lets
  // go of it.
  struct Unlock {
    HGLOBAL h;
    ~Unlock() { GlobalUnlock(h); }
  } unlock{dib.get()};
  const BITMAPINFOHEADER& header = info->bmiHeader;
  size_t colors = header.biClrUsed;
  // A zero biClrUsed means a full colour table at 8 bits or less: 256 entries for 8 bits.
  if (colors == 0 && header.biBitCount <= 8) colors = size_t(1) << header.biBitCount;
  // Three DWORD colour masks follow a plain 40-byte header; the longer headers contain them, so
  // nothing is added there.
  const size_t masks = header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  const auto* bits = reinterpret_cast<const uint8_t*>(info) + header.biSize + masks + colors * sizeof(RGBQUAD);
  const int dibWidth = header.biWidth;
  const int dibHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;

  // The source: the rectangle given (right and bottom exclusive), kept inside
  // the picture; the whole picture when none is given.
  TRect source{0, 0, dibWidth, dibHeight};
  if (SourceRect.left || SourceRect.top || SourceRect.right || SourceRect.bottom) {
    source.left = std::clamp(int(SourceRect.left), 0, dibWidth);
    source.top = std::clamp(int(SourceRect.top), 0, dibHeight);
    // The lower limit is the left side already clamped, so the width cannot become negative. A
    // rectangle wholly outside ends up empty and returns below, before a print job is begun.
    source.right = std::clamp(int(SourceRect.right), int(source.left), dibWidth);
    source.bottom = std::clamp(int(SourceRect.bottom), int(source.top), dibHeight);
  }
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  if (sw <= 0 || sh <= 0) return;
  // StretchDIBits counts the source rows of a bottom-up DIB from the bottom.
  const int ySource = header.biHeight > 0 ? dibHeight - source.bottom : source.top;

  TPrinter* printer = Printer();
  printer->SetTitle(Title);
  printer->BeginDoc();
  try {
    const int roomW = std::max(printer->PageWidth() - XDest, 0);
    const int roomH = std::max(printer->PageHeight() - YDest, 0);
    int dw = sw, dh = sh;
    if (!ActualSize) {
      // The page's width, in proportion; a tall picture is held to the
      // page's height instead.
      dw = roomW;
      // For a 1000 x 2000 source and room of 800 x 1000, the height comes to 1600, which is too
      // tall; it is held to 1000 and the width becomes 500.
      dh = int(Trunc(double(sh) * roomW / sw));
      if (dh > roomH) {
        dh = roomH;
        dw = int(Trunc(double(sw) * roomH / sh));
      }
    }
    StretchDIBits(printer->Canvas()->Handle(), XDest, YDest, dw, dh, source.left, ySource, sw, sh, bits, info,
                  DIB_RGB_COLORS, SRCCOPY);
    printer->EndDoc();
  } catch (...) {
    // An exception while the job is open cancels it, so that the printer is not left in the middle
    // of a document; the caller still gets the exception.
    if (printer->Printing()) printer->Abort();
    throw;
  }
}
