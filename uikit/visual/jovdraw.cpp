/*
 * Puts bitmaps, gradients and layered text onto a canvas through GDI, and measures and aligns that
 * text. The bitmap calls narrow down to one worker, which first turns the fill flags into target
 * rectangles and then paints each by brush copy, mask, transparent colour or plain copy. A
 * gradient is first a list of colours, then shapes painted over one another. Rotated text needs an
 * order of calls: measuring stores the start position in the effect, and drawing reads it from
 * there. Device context state is mostly changed through small scope objects, so early returns
 * restore it too.
 */
#include "jovdraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kitroutines.h"

namespace {

// Clips a device context to a rectangle (device units) within its current
// clipping, and puts the old clipping back.
class ClipScope {
 public:
  // The old region is kept so that nested scopes can unwind in turn. GetClipRgn returns 1 only
  // when the context has a clipping region; otherwise old_ becomes null, which the destructor
  // relies on.
  ClipScope(HDC DC, const TRect& R) : dc_(DC) {
    old_ = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dc_, old_) != 1) {
      DeleteObject(old_);
      old_ = nullptr;
    }
    HRGN region = CreateRectRgn(R.left, R.top, R.right, R.bottom);
    // The context takes a copy of the region, so the handle can be deleted right after.
    ExtSelectClipRgn(dc_, region, RGN_AND);
    DeleteObject(region);
  }
  ~ClipScope() {
    // A null region removes the clipping altogether, which is the right state to return to when
    // there was none before.
    SelectClipRgn(dc_, old_);
    if (old_) DeleteObject(old_);
  }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  HDC dc_;
  HRGN old_;
};

// Both halves of ClipOffset are signed 16-bit numbers, so the clip can move left or up. For
// example 0xFFFE0003 gives dx = 3 and dy = -2, and (10, 10, 50, 30) becomes (13, 8, 53, 28).
TRect ClipRectOf(const TRect& R, uint32_t ClipOffset) {
  if (ClipOffset == 0) return R;
  const int dx = int16_t(ClipOffset & 0xFFFF), dy = int16_t(ClipOffset >> 16);
  return Rect(R.left + dx, R.top + dy, R.right + dx, R.bottom + dy);
}

// Selects a palette in the foreground and realizes it, for a scope.
class PaletteScope {
 public:
  // A null palette makes the whole scope do nothing: old_ stays null and the destructor skips the
  // restore.
  PaletteScope(HDC DC, HPALETTE Palette) : dc_(DC) {
    if (!Palette) return;
    old_ = SelectPalette(dc_, Palette, FALSE);
    RealizePalette(dc_);
  }
  ~PaletteScope() {
    if (old_) SelectPalette(dc_, old_, TRUE);
  }
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;

 private:
  HDC dc_;
  HPALETTE old_ = nullptr;
};

// The text and background colours of a device context, put back at the end.
class ColorScope {
 public:
  // The setters return the previous colours, so the initializers change and remember them in one
  // step. GDI uses these two colours when it copies a monochrome bitmap to a colour one: 0 bits
  // take the text colour, 1 bits the background colour.
  ColorScope(HDC DC, COLORREF Bk, COLORREF Text)
      : dc_(DC), bk_(SetBkColor(DC, Bk)), text_(SetTextColor(DC, Text)) {}
  ~ColorScope() {
    SetBkColor(dc_, bk_);
    SetTextColor(dc_, text_);
  }
  ColorScope(const ColorScope&) = delete;
  ColorScope& operator=(const ColorScope&) = delete;

 private:
  HDC dc_;
  COLORREF bk_, text_;
};

// Where the source goes: one rectangle, or a grid of tiles.
std::vector<TRect> Placements(const TRect& D, int w, int h, uint16_t Flags) {
  // w and h must be positive, since they are divided by below; DrawBitmapRect checks this first.
  // Tiling wins over stretching, and stretching over centring, when several flags are set.
  const int dw = RectWidth(D), dh = RectHeight(D);
  std::vector<TRect> out;
  if (Flags & kDrawTile) {
    // One column and one row to spare cover a partly filled edge. With dw = 100 and w = 30,
    // columns is 4 and the tiles start at 0, 30, 60, 90 and 120; the last is dropped below. The
    // tile at 90 still reaches 20 pixels past the destination, so staying inside needs clipping.
    const int columns = dw / w + 1, rows = dh / h + 1;
    for (int row = 0; row <= rows; ++row)
      for (int column = 0; column <= columns; ++column) {
        const TRect tile = Bounds(D.left + column * w, D.top + row * h, w, h);
        // Tiles that start beyond the destination could only paint outside.
        if (tile.left >= D.right || tile.top >= D.bottom) continue;
        out.push_back(tile);
      }
    return out;
  }
  if (Flags & kDrawStretch) {
    TRect p = D;
    // kDrawFit is the full-height and full-width bits together, so setting both of those means
    // fit.
    switch (Flags & kDrawFit) {
      case kDrawFit: {
        // The smaller scale keeps the whole picture inside D. A 200 x 200 source in a 100 x 50
        // destination has scales 0.5 and 0.25, and becomes 50 x 50 at the top left, not centred.
        const double scale = std::min(double(dw) / w, double(dh) / h);
        p = Bounds(D.left, D.top, int(w * scale), int(h * scale));
        break;
      }
      case kDrawFullWidth:
        // Only the width is tied to D; the height follows and may pass D's bottom. A 50 x 20
        // source in a width of 100 becomes 40 high.
        p.bottom = p.top + int(std::lround(double(dw) / w * h));
        break;
      case kDrawFullHeight:
        p.right = p.left + int(std::lround(double(dh) / h * w));
        break;
      default:
        break;
    }
    out.push_back(p);
  } else if (Flags & kDrawCenter) {
    // A source larger than D gets a negative offset and overhangs on both sides.
    out.push_back(Bounds(D.left + (dw - w) / 2, D.top + (dh - h) / 2, w, h));
  } else {
    out.push_back(Bounds(D.left, D.top, w, h));
  }
  return out;
}

void Blt(HDC Dest, const TRect& To, HDC Source, const TRect& From, DWORD Rop) {
  StretchBlt(Dest, To.left, To.top, RectWidth(To), RectHeight(To), Source, From.left, From.top, RectWidth(From),
             RectHeight(From), Rop);
}

}  // namespace

// The modes are tried in a fixed order: brush copy, mask, transparent, plain copy. The first that
// applies does all the targets.
void DrawBitmapRect(TCanvas* Canvas, const TRect& Dest, TCanvas* SourceCanvas, const TRect& Source,
                    uint16_t Flags, TColor Color, TPersistent* Extra) {
  if (!Canvas || IsRectEmpty(&Dest)) return;
  const int w = RectWidth(Source), h = RectHeight(Source);
  // An empty source has nothing to place (and no proportions to keep).
  if (w <= 0 || h <= 0) return;
  const std::vector<TRect> targets = Placements(Dest, w, h, Flags);

  // This comes before the test of SourceCanvas because a brush copy reads from the bitmap in
  // Extra; DrawBitmapClipped passes no source canvas for it.
  if (Flags & kDrawBrushCopy) {
    auto* bitmap = dynamic_cast<TBitmap*>(Extra);
    if (!bitmap) return;
    // The canvas's brush keeps this colour after the call.
    Canvas->Brush()->SetColor(Color);
    const TColor transparent = bitmap->TransparentColor();
    for (const TRect& t : targets) Canvas->BrushCopy(t, bitmap, Source, transparent);
    return;
  }
  if (!SourceCanvas) return;
  HDC dc = Canvas->Handle();
  // COLORONCOLOR drops surplus lines when shrinking instead of merging them, which would mix
  // colours. An oldMode of 0 means there is nothing to put back.
  const int oldMode = (Flags & kDrawStretch) ? SetStretchBltMode(dc, COLORONCOLOR) : 0;
  struct ModeBack {
    HDC dc;
    int mode;
    ~ModeBack() {
      if (mode) SetStretchBltMode(dc, mode);
    }
  } modeBack{dc, oldMode};

  auto* mask = dynamic_cast<TCanvas*>(Extra);
  // With the flag set but no canvas in Extra, drawing falls through to the transparent or plain
  // copy.
  if ((Flags & kDrawMask) && mask) {
    HDC maskDC = mask->Handle();
    HDC src = SourceCanvas->Handle();
    // With these colours a monochrome mask arrives with its 1 bits white and its 0 bits black.
    // White keeps the destination under AND, black clears it for the picture.
    ColorScope colors(dc, RGB(255, 255, 255), RGB(0, 0, 0));
    for (const TRect& t : targets) {
      // The AND has to come before the OR, which needs the cleared pixels. The source must be
      // black wherever the mask is white, or its colours would be mixed into the destination.
      Blt(dc, t, maskDC, Source, SRCAND);
      Blt(dc, t, src, Source, SRCPAINT);
    }
    Canvas->Changed();
    return;
  }
  if (Flags & kDrawTransparent) {
    // The picture with its transparent pixels black, and a mask that is
    // white there: AND the mask in, then OR the picture.
    TBitmap image, maskBitmap;
    image.SetSize(w, h);
    maskBitmap.SetSize(w, h);
    HDC src = SourceCanvas->Handle();
    BitBlt(image.Canvas()->Handle(), 0, 0, w, h, src, Source.left, Source.top, SRCCOPY);
    BitBlt(maskBitmap.Canvas()->Handle(), 0, 0, w, h, src, Source.left, Source.top, SRCCOPY);
    maskBitmap.Mask(Color);
    {
      HDC imageDC = image.Canvas()->Handle();
      // The colours are the reverse of those used on the destination: white mask bits become black
      // here and wipe the transparent pixels, while black bits become white and keep the picture.
      // A transparent pixel thus ends as (destination AND white) OR black, the destination itself;
      // an opaque one as (destination AND black) OR picture, the picture.
      ColorScope colors(imageDC, RGB(0, 0, 0), RGB(255, 255, 255));
      BitBlt(imageDC, 0, 0, w, h, maskBitmap.Canvas()->Handle(), 0, 0, SRCAND);
    }
    HDC maskDC = maskBitmap.Canvas()->Handle();
    HDC imageDC = image.Canvas()->Handle();
    // The working copies begin at (0, 0), so Source's own offset no longer applies.
    const TRect all = Rect(0, 0, w, h);
    ColorScope colors(dc, RGB(255, 255, 255), RGB(0, 0, 0));
    for (const TRect& t : targets) {
      Blt(dc, t, maskDC, all, SRCAND);
      Blt(dc, t, imageDC, all, SRCPAINT);
    }
    Canvas->Changed();
    return;
  }
  for (const TRect& t : targets) Canvas->CopyRect(t, SourceCanvas, Source);
}

void DrawBitmapRectClipped(TCanvas* Canvas, const TRect& Dest, TCanvas* SourceCanvas, const TRect& Source,
                           uint16_t Flags, uint32_t ClipOffset, TColor Color, TPersistent* Extra) {
  if (!(Flags & kDrawClip) || !Canvas) return DrawBitmapRect(Canvas, Dest, SourceCanvas, Source, Flags, Color, Extra);
  // The scope stays alive until the drawing below returns, then gives back the old clipping.
  ClipScope clip(Canvas->Handle(), ClipRectOf(Dest, ClipOffset));
  DrawBitmapRect(Canvas, Dest, SourceCanvas, Source, Flags, Color, Extra);
}

void DrawBitmapClipped(TCanvas* Canvas, const TRect& Dest, TBitmap* Bitmap, uint16_t Flags, uint32_t ClipOffset,
                       TColor Color) {
  if (!Canvas || !Bitmap || Bitmap->Empty()) return;
  TCanvas* source = Bitmap->Canvas();
  source->Handle();
  if (source->PenPos().x == -1) return;
  std::unique_ptr<PaletteScope> palette;
  // The palette is realized before any pixel is painted and stays selected until the function
  // ends. A bitmap without a palette is covered by the scope's null case.
  if (Flags & kDrawPalette) palette = std::make_unique<PaletteScope>(Canvas->Handle(), Bitmap->Palette());
  const TRect all = Rect(0, 0, Bitmap->Width(), Bitmap->Height());
  // A brush copy gets the bitmap as Extra. The other modes get none, so kDrawMask has no effect
  // from here and the next mode is used.
  if (Flags & kDrawBrushCopy) DrawBitmapRectClipped(Canvas, Dest, nullptr, all, Flags, ClipOffset, Color, Bitmap);
  else DrawBitmapRectClipped(Canvas, Dest, source, all, Flags, ClipOffset, Color, nullptr);
}

void DrawBitmap(TCanvas* Canvas, const TRect& Dest, TBitmap* Bitmap, uint16_t Flags, TColor Color) {
  DrawBitmapClipped(Canvas, Dest, Bitmap, Flags, 0, Color);
}

// ---------------------------------------------------------------------------
// Gradients

void GradientColors(TColor First, TColor Last, int Count, std::vector<TColor>& List) {
  // Returning before the clear leaves List as the caller passed it.
  if (Count <= 0) return;
  List.clear();
  const COLORREF a = ColorToRGB(First), b = ColorToRGB(Last);
  const int r0 = GetRValue(a), g0 = GetGValue(a), b0 = GetBValue(a);
  const int dr = GetRValue(b) - r0, dg = GetGValue(b) - g0, db = GetBValue(b) - b0;
  for (int i = 0; i < Count; ++i) {
    // One colour has no steps: it is the first.
    if (Count == 1) {
      List.push_back(TColor(RGB(r0, g0, b0)));
      break;
    }
    // Dividing by Count - 1 makes the last entry exactly Last. Red going from 255 to 0 in 4 steps
    // gives 255, 170, 85 and 0. MulDiv rounds and takes negative differences, so falling channels
    // work as well.
    List.push_back(TColor(RGB(r0 + MulDiv(i, dr, Count - 1), g0 + MulDiv(i, dg, Count - 1),
                              b0 + MulDiv(i, db, Count - 1))));
  }
}

HPALETTE CreateColorPalette(const std::vector<TColor>& List) {
  if (List.empty()) return nullptr;
  // The entry count is a 16-bit field, so longer lists are cut.
  const size_t n = std::min<size_t>(List.size(), 0xFFFF);
  // LOGPALETTE already holds one entry, so the buffer has room for one more than needed.
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(n);
  for (size_t i = 0; i < n; ++i) {
    const COLORREF c = ColorToRGB(List[i]);
    palette->palPalEntry[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), PC_NOCOLLAPSE};
  }
  return CreatePalette(palette);
}

// Paints one shape per colour, either directly or into a bitmap of R's size that is copied over at
// the end. ox and oy are the origin on whichever target is in use, so the shape code is the same
// for both.
void FillGradientColors(TCanvas* Canvas, const TRect& R, uint8_t Style, const std::vector<TColor>& Colors,
                        HPALETTE Palette, uint16_t Flags, uint32_t ClipOffset) {
  const int W = RectWidth(R), H = RectHeight(R), N = int(Colors.size());
  if (!Canvas || N == 0 || W <= 0 || H <= 0) return;

  std::unique_ptr<TBitmap> offscreen;
  TCanvas* target = Canvas;
  int ox = R.left, oy = R.top;
  if (Flags & kGradientOffscreen) {
    offscreen = std::make_unique<TBitmap>();
    offscreen->SetSize(W, H);
    target = offscreen->Canvas();
    ox = oy = 0;
  }
  std::unique_ptr<ClipScope> clip;
  // Clipping concerns direct drawing only; the off-screen bitmap is itself cut to W x H.
  if (!offscreen && (Flags & kDrawClip)) clip = std::make_unique<ClipScope>(Canvas->Handle(), ClipRectOf(R, ClipOffset));
  const bool palette = (Flags & kDrawPalette) && Palette;
  // Declared after offscreen so that it is destroyed first: the palette must be deselected while
  // the bitmap's context still exists.
  std::unique_ptr<PaletteScope> targetPalette;
  if (palette) targetPalette = std::make_unique<PaletteScope>(target->Handle(), Palette);

  // The caller's pen and brush come back at the end.
  TPen pen;
  TBrush brush;
  pen.Assign(target->Pen());
  brush.Assign(target->Brush());
  target->Brush()->SetStyle(bsSolid);
  // Without an outline the bands don't get borders. GDI then also paints a rectangle one pixel
  // short at the right and bottom, which the added 1s and 2s below make up for.
  target->Pen()->SetStyle(psClear);
  auto fill = [&](int i) { target->Brush()->SetColor(Colors[size_t(i)]); };
  const int cx = W / 2, cy = H / 2;
  if (Style == kGradientVertical) {
    for (int i = 0; i < N; ++i) {
      fill(i);
      // Each band ends where the next begins, so rounding leaves no gaps. W = 100 with 3 colours
      // gives edges at 0, 33, 67 and 100. With more colours than pixels some bands are empty.
      target->FillRect(Rect(ox + MulDiv(i, W, N), oy, ox + MulDiv(i + 1, W, N), oy + H));
    }
  } else {
    // Runs from the last colour to the first because the nested shapes overlap: the largest is
    // painted first and each smaller one goes on top. Counting upwards would leave only the last
    // colour visible.
    for (int i = N - 1; i >= 0; --i) {
      fill(i);
      // The size of the shape for this step; at i = N - 1 it is the full W x H.
      const int a = MulDiv(i + 1, W, N), b = MulDiv(i + 1, H, N);
      switch (Style) {
        case kGradientHorizontal:
          target->FillRect(Rect(ox, oy + MulDiv(i, H, N), ox + W, oy + MulDiv(i + 1, H, N)));
          break;
        case kGradientRectangles:
          // One of the 2 pixels replaces the missing outline, the other what halving an odd size
          // loses. W = 101 gives cx = 50 and a / 2 = 50, so the largest goes from 0 to 102 and
          // fills columns 0 to 100.
          target->Rectangle(ox + cx - a / 2, oy + cy - b / 2, ox + cx + a / 2 + 2, oy + cy + b / 2 + 2);
          break;
        case kGradientEllipses: {
          // An ellipse through the corners of a rectangle has radii of about 0.7071 of its sides;
          // 5/7 is about 0.714, so the largest one just covers R's corners. For W = 70 the radius
          // is 50, where 49.5 is needed. It therefore bulges past R's sides, and needs clipping or
          // off-screen drawing to stay inside.
          const int rx = int(std::lround(a * 5.0 / 7)), ry = int(std::lround(b * 5.0 / 7));
          target->Ellipse(ox + cx - rx, oy + cy - ry, ox + cx + rx, oy + cy + ry);
          break;
        }
        case kGradientTopLeft:
          target->Rectangle(ox, oy, ox + 1 + a, oy + 1 + b);
          break;
        case kGradientTopRight:
          // The corners are given bottom first here; GDI accepts them in either order.
          target->Rectangle(ox + W - a, oy + 1 + b, ox + W + 1, oy);
          break;
        case kGradientBottomLeft:
          target->Rectangle(ox + 1 + a, oy + H - b, ox, oy + H + 1);
          break;
        case kGradientBottomRight:
          target->Rectangle(ox + W - a, oy + H - b, ox + W + 1, oy + H + 1);
          break;
        default:
          break;
      }
    }
  }
  target->Pen()->Assign(&pen);
  target->Brush()->Assign(&brush);
  if (offscreen) {
    std::unique_ptr<PaletteScope> canvasPalette;
    // The canvas needs the same palette as the bitmap, or the copy would be matched to other
    // colours.
    if (palette) canvasPalette = std::make_unique<PaletteScope>(Canvas->Handle(), Palette);
    BitBlt(Canvas->Handle(), R.left, R.top, W, H, target->Handle(), 0, 0, SRCCOPY);
    Canvas->Changed();
  }
}

void FillGradient(TCanvas* Canvas, const TRect& R, TColor First, TColor Last, int Count, uint8_t Style,
                  uint16_t Flags, uint32_t ClipOffset) {
  // A Count of 0 or less leaves the list empty; the palette is then null and nothing is painted.
  std::vector<TColor> colors;
  GradientColors(First, Last, Count, colors);
  HPALETTE palette = (Flags & kDrawPalette) ? CreateColorPalette(colors) : nullptr;
  // Deletes the palette when this function ends. By then FillGradientColors has returned and its
  // scopes have deselected it, which GDI requires before a palette can be deleted.
  struct PaletteBack {
    HPALETTE p;
    ~PaletteBack() {
      if (p) DeleteObject(p);
    }
  } back{palette};
  FillGradientColors(Canvas, R, Style, colors, palette, Flags, ClipOffset);
}

// ---------------------------------------------------------------------------
// 3D text

namespace {

// How far the layers of a style spread, in pixels, used to enlarge the measured text. It has to
// agree with the depth set per style in Draw3DText. With light 1 and shadow 2, a raised text
// spreads 1, a shadowed one 2 and a combined style 3.
int DepthOf(const TJov3DCaption* Effect) {
  if (!Effect) return 0;
  const int L = Effect->LightDepth(), S = Effect->ShadowDepth();
  switch (Effect->Style()) {
    case tdNone: return 0;
    case tdSunken:
    case tdRaised: return L;
    case tdShadow: return S;
    default: return L + S;
  }
}

// Counts bytes, not characters.
std::string Cut255(const std::string& Text) { return Text.size() > 255 ? Text.substr(0, 255) : Text; }

// A font with an escapement, selected for a scope.
class RotatedFont {
 public:
  // Tenths is the angle in tenths of a degree. The new font copies everything else from Base, so
  // size and style stay the same.
  RotatedFont(HDC DC, HFONT Base, int Tenths) : dc_(DC) {
    LOGFONTA lf{};
    GetObjectA(Base, sizeof lf, &lf);
    lf.lfEscapement = lf.lfOrientation = Tenths;
    // Only outline fonts turn.
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    font_ = CreateFontIndirectA(&lf);
    old_ = SelectObject(dc_, font_);
  }
  ~RotatedFont() {
    // The font must leave the context before it can be deleted.
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  RotatedFont(const RotatedFont&) = delete;
  RotatedFont& operator=(const RotatedFont&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

}  // namespace

void Draw3DText(TCanvas* Canvas, const std::string& Text, TJov3DCaption* Effect, const TRect& R, UINT Format,
                uint8_t Flags, const TRect* ClipRect) {
  if (!Canvas || Text.empty() || IsRectEmpty(&R)) return;
  std::string text = Cut255(Text);
  HDC dc = Canvas->Handle();
  TRect r = R;
  // Without an effect the Flags are ignored, clipping included.
  if (!Effect) {
    DrawTextA(dc, text.c_str(), int(text.size()), &r, Format);
    Canvas->Changed();
    return;
  }
  std::unique_ptr<ClipScope> clip;
  if (Flags & kTextClip) clip = std::make_unique<ClipScope>(dc, ClipRect ? *ClipRect : R);

  TJovThreeDStyle style = Effect->Style();
  TColor face;
  if ((Flags & kTextEnabled) || Effect->DisabledStyle() == dsNone) {
    // The two PColor styles draw the face in the brush's colour instead of the font's.
    face = (style == tdPColorSunken || style == tdPColorRaised) ? Canvas->Brush()->Color() : Canvas->Font()->Color();
  } else {
    face = clGrayText;
    // Disabled text takes the sunken style for ds3d, or for dsAuto when the caller asks through
    // the flag; otherwise it keeps its style and only turns grey.
    if (Effect->DisabledStyle() == ds3d || (Effect->DisabledStyle() == dsAuto && (Flags & kTextDisabledSunken)))
      style = tdSunken;
  }

  auto* fx = dynamic_cast<TJovFxCaption*>(Effect);
  std::unique_ptr<RotatedFont> rotated;
  if (fx && fx->Angle() != 0) rotated = std::make_unique<RotatedFont>(dc, Canvas->Font()->Handle(), fx->Angle() * 10);
  // The position set by Measure3DText moves the start of the text; for unrotated text measuring
  // resets it to 0.
  if (fx) {
    r.left += fx->PosX();
    r.top += fx->PosY();
  }
  const int oldExtra = GetTextCharacterExtra(dc);
  if (Effect->Tracing() != 0) SetTextCharacterExtra(dc, Effect->Tracing());
  // An opaque background would let each layer erase the one beneath it.
  const int oldBkMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldText = GetTextColor(dc);

  const int L = Effect->LightDepth(), S = Effect->ShadowDepth();
  struct Layer {
    int move;
    TColor color;
  };
  // Layers are listed from back to front, and each move is relative to the layer before, not to R.
  // With L = 1 and S = 2, tdRaisedShadow puts the shadow at 3, the light at 0 and the face at 1.
  // The largest offset in a style equals its depth.
  std::vector<Layer> layers;
  int depth = 0;
  switch (style) {
    case tdNone:
      layers = {{0, face}};
      break;
    case tdSunken:
      layers = {{L, Effect->LightColor()}, {-L, face}};
      depth = L;
      break;
    case tdRaised:
      layers = {{0, Effect->LightColor()}, {L, face}};
      depth = L;
      break;
    case tdSunkenShadow:
    case tdPColorSunken:
      layers = {{0, Effect->ShadowColor()}, {L + S, Effect->LightColor()}, {-L, face}};
      depth = L + S;
      break;
    case tdRaisedShadow:
    case tdPColorRaised:
      layers = {{L + S, Effect->ShadowColor()}, {-(L + S), Effect->LightColor()}, {L, face}};
      depth = L + S;
      break;
    case tdShadow:
      layers = {{S, Effect->ShadowColor()}, {-S, face}};
      depth = S;
      break;
  }
  // Leaves room for the layer moved furthest, so that it stays within R's right edge. All layers
  // share this width and so wrap and align alike.
  r.right -= depth;
  for (const Layer& layer : layers) {
    SetTextColor(dc, ColorToRGB(layer.color));
    OffsetRect(&r, layer.move, layer.move);
    if (rotated) {
      // Rotated text is placed by its start point alone; Format doesn't apply.
      ExtTextOutA(dc, r.left, r.top, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
    } else {
      // DrawText may write to its rectangle, so it gets a copy and r keeps the running offset.
      TRect t = r;
      DrawTextA(dc, text.c_str(), int(text.size()), &t, Format);
    }
  }
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldBkMode);
  SetTextCharacterExtra(dc, Effect->Tracing() != 0 ? 0 : oldExtra);
  Canvas->Changed();
}

// When unrotated, R is input as well: with MultiLine its width decides where lines wrap. When
// rotated, R is replaced.
void Measure3DText(const std::string& Text, TJov3DCaption* Effect, TRect& R, TFont* Font, bool MultiLine,
                   bool ShowAccel, int Margin) {
  HDC screen = GetDC(nullptr);
  struct Release {
    HDC dc;
    ~Release() { ReleaseDC(nullptr, dc); }
  } release{screen};
  TCanvas canvas;
  canvas.SetHandle(screen);
  // Locals are destroyed in reverse order, so the canvas lets go of the screen context before
  // Release hands it back.
  struct Detach {
    TCanvas& c;
    ~Detach() { c.SetHandle(nullptr); }
  } detach{canvas};
  if (Font) canvas.SetFont(Font);
  HDC dc = canvas.Handle();
  if (Effect && Effect->Tracing() != 0) SetTextCharacterExtra(dc, Effect->Tracing());
  const int depth = DepthOf(Effect);
  auto* fx = dynamic_cast<TJovFxCaption*>(Effect);
  std::string text = Cut255(Text);
  if (!fx || fx->Angle() == 0) {
    // Clears a position left from an earlier rotated measurement, which Draw3DText would otherwise
    // add.
    if (fx) fx->SetPosition(0, 0);
    // A space stands in for text that would show nothing, so the result still has the height of a
    // line.
    if (text.empty() || (text == "&" && ShowAccel)) text.assign(1, ' ');
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (MultiLine) format |= DT_WORDBREAK;
    if (!ShowAccel) format |= DT_NOPREFIX;
    DrawTextA(dc, text.c_str(), int(text.size()), &R, format);
    R.right += depth;
    R.bottom += depth;
  } else {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    const int tw = size.cx, th = size.cy;
    R = Rect(0, 0, tw + depth, th + depth);
    RotateRect(R, fx->Angle());
    // Half of right and bottom is the centre only for a box that starts at (0, 0).
    const int cx = R.right / 2, cy = R.bottom / 2;
    const double a = fx->Angle() * 3.14159265358979323846 / 180;
    const int m = std::max(0, depth / 2 - 1);
    // Goes from the box's centre back by half the text's width along its direction and by half its
    // height across it, which gives the point where the text starts. At 90 degrees, with a 40 x 10
    // text, no depth and a 10 x 40 box, this is x = 5 - 5 = 0 and y = 20 + 20 = 40: the text
    // climbs from the bottom left.
    const long x = std::lround(cx - std::cos(a) * (tw / 2) - std::sin(a) * (th / 2)) - m;
    const long y = std::lround(cy + std::sin(a) * (tw / 2) - std::cos(a) * (th / 2)) - m;
    // The position is unsigned: a text that would start before the box
    // starts at its edge.
    fx->SetPosition(uint16_t(std::clamp<long>(x, 0, 0xFFFF)), uint16_t(std::clamp<long>(y, 0, 0xFFFF)));
  }
  if (Effect && Effect->Tracing() != 0) SetTextCharacterExtra(dc, 0);
  // Even a Margin of 0 adds 2 pixels each way; 3 adds 8. Only the right and bottom move.
  R.right += (Margin + 1) * 2;
  R.bottom += (Margin + 1) * 2;
}

// Alignment is row * 3 + column, and only the size of Inner counts. With 5 (middle right), a 30 x
// 10 Inner in a 100 x 40 Box at the origin gets x = 70 and y = 15. An Inner larger than Box sticks
// out of it.
void AlignRectIn(int Alignment, const TRect& Inner, const TRect& Box, TRect& Out) {
  const int iw = RectWidth(Inner), ih = RectHeight(Inner);
  const int bw = RectWidth(Box), bh = RectHeight(Box);
  int y = 0;
  if (Alignment >= 3 && Alignment <= 5) y = (bh - ih) / 2;
  else if (Alignment >= 6) y = bh - ih;
  int x = 0;
  if (Alignment % 3 == 1) x = (bw - iw) / 2;
  else if (Alignment % 3 == 2) x = bw - iw;
  Out = Bounds(Box.left + x, Box.top + y, iw, ih);
}

void Calc3DTextRect(int Alignment, const std::string& Text, TJov3DCaption* Effect, const TRect& Box, TFont* Font,
                    bool MultiLine, bool ShowAccel, TRect& Out) {
  TRect r = Box;
  // Lines wrap one pixel before the full width of Box.
  r.right -= 1;
  Measure3DText(Text, Effect, r, Font, MultiLine, ShowAccel, 0);
  AlignRectIn(Alignment, r, Box, Out);
}

// ---------------------------------------------------------------------------
// Small helpers

namespace {

// Draws the arrow row by row; LineTo leaves out its end pixel, so the rows have odd widths. For
// Size 4, a down arrow has rows of 7, 5 and 3 pixels and a single pixel as its tip, while an up
// arrow has 1, 3, 5 and 7. The pen stays changed afterwards.
void Arrow(TCanvas* Canvas, int X, int Y, int Size, TColor Color, bool Down) {
  Canvas->Pen()->SetColor(Color);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetStyle(psSolid);
  if (Down) {
    for (int k = 0; k <= Size - 2; ++k) {
      Canvas->MoveTo(X + k, Y + k);
      Canvas->LineTo(X + 2 * Size - k - 1, Y + k);
    }
    Canvas->SetPixels(X + Size - 1, Y + Size - 1, Color);
  } else {
    for (int k = 0; k <= Size - 1; ++k) {
      Canvas->MoveTo(X + Size / 2 - k, Y + k);
      Canvas->LineTo(X + Size / 2 + k + 1, Y + k);
    }
  }
}

}  // namespace

void DrawArrow(TCanvas* Canvas, int X, int Y, int Size, TColor Color, bool Down, bool Enabled) {
  if (!Canvas || Size < 2 || Size > 15) return;
  if (Enabled) {
    Arrow(Canvas, X, Y, Size, Color, Down);
  } else {
    // The light copy goes first, one pixel down and right, so the grey arrow covers all but its
    // edge.
    Arrow(Canvas, X + 1, Y + 1, Size, clHighlightText, Down);
    Arrow(Canvas, X, Y, Size, clGrayText, Down);
  }
}

// Only R's size matters; its position is ignored.
void FillBitmap(TBitmap* Bitmap, const TRect& R, TColor Color) {
  if (!Bitmap || IsRectEmpty(&R)) return;
  Bitmap->SetSize(RectWidth(R), RectHeight(R));
  TCanvas* canvas = Bitmap->Canvas();
  canvas->Brush()->SetColor(Color);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(Rect(0, 0, Bitmap->Width(), Bitmap->Height()));
}

void IconToBitmap(TBitmap* Bitmap, TIcon* Icon, TColor Color) {
  if (!Bitmap || !Icon || Icon->Empty()) return;
  // The fill comes first because it also sizes the bitmap, and Color then shows through the icon's
  // transparent parts.
  FillBitmap(Bitmap, Rect(0, 0, Icon->Width(), Icon->Height()), Color);
  Bitmap->Canvas()->Draw(0, 0, Icon);
}
