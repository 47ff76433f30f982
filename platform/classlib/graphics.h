// Graphics: colours and cursors, fonts, pens and brushes, the canvas, the
// graphic classes (bitmap, icon, metafile), the picture that holds any of
// them, and the screen's colour depth.
//
// Handles: every font, pen, brush, bitmap, palette, icon and metafile handle
// has one owner, the object that made or adopted it; the Release... calls hand
// one back to the caller. A canvas only borrows the handles it selects.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classes.h"
#include "typinfo.h"

class TCanvas;
class TGraphic;
class TBitmap;
class TIcon;
class TMetafile;

// A picture file or clipboard data that cannot be read, or an operation a
// graphic does not support.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Points and rectangles are the system's own records.

using TPoint = POINT;
using TRect = RECT;

inline TPoint Point(int X, int Y) { return TPoint{X, Y}; }
inline TRect Rect(int Left, int Top, int Right, int Bottom) { return TRect{Left, Top, Right, Bottom}; }
inline TRect Bounds(int Left, int Top, int Width, int Height) {
  return TRect{Left, Top, Left + Width, Top + Height};
}
inline int RectWidth(const TRect& R) { return R.right - R.left; }
inline int RectHeight(const TRect& R) { return R.bottom - R.top; }

// ---------------------------------------------------------------------------
// Colours: an RGB value (0x00BBGGRR), a system colour (the high bit set and
// the COLOR_ index in the low byte), or one of the two special values.

using TColor = int;

inline constexpr TColor clSystemColor = TColor(0x80000000u);
inline constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
inline constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
inline constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
inline constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
inline constexpr TColor clMenu = clSystemColor | COLOR_MENU;
inline constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
inline constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
inline constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
inline constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
inline constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
inline constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
inline constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
inline constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
inline constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
inline constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
inline constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
inline constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
inline constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
inline constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
inline constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
inline constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
inline constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
// No colour at all (transparent), and "whatever the control's default is".
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour: system colours through GetSysColor, any other
// value as it is (callers that give clNone or clDefault a meaning test them
// first).
COLORREF ColorToRGB(TColor Color);

// Identifiers ("clBtnFace") <-> values. The text form of a colour is its
// identifier when it has one, else "$" and eight hexadecimal digits.
bool ColorToIdent(int Color, std::string& Ident);
bool IdentToColor(const std::string& Ident, int& Color);
std::string ColorToString(TColor Color);
// An identifier or a number (decimal, "$hex", "0xhex"); EConvertError otherwise.
TColor StringToColor(const std::string& S);
// Calls Proc with every colour identifier, in table order.
void GetColorValues(const std::function<void(const std::string& Ident)>& Proc);
// The type information of published TColor properties (identifiers registered).
PTypeInfo ColorTypeInfo();

// ---------------------------------------------------------------------------
// Cursors: the screen's cursor list is indexed by these numbers.

using TCursor = int;

inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crSize = crSizeAll;

bool CursorToIdent(int Cursor, std::string& Ident);
bool IdentToCursor(const std::string& Ident, int& Cursor);
std::string CursorToString(TCursor Cursor);
TCursor StringToCursor(const std::string& S);  // EConvertError for neither
// The type information of published TCursor properties (identifiers registered).
PTypeInfo CursorTypeInfo();

// ---------------------------------------------------------------------------
// The screen's colour depth: the one place every route that depends on it
// asks. Tests can pretend another depth (Wine under Xvfb always says 32).

// Bits per pixel times planes of the screen.
int ScreenBitsPerPixel();
// A palette device (8 bits per pixel or fewer).
bool ScreenIsPaletteDevice();
// Pretend the screen has this depth (8, 16, 24 or 32); 0 asks the screen
// again. Returns the previous override (0 when none).
int SetScreenBitsPerPixel(int BitsPerPixel);

// ---------------------------------------------------------------------------
// Fonts, pens and brushes.

// A shared reference to a GDI object; the last reference deletes it (stock
// objects are never deleted).
using TGdiRef = std::shared_ptr<void>;

class TGraphicsObject : public TPersistent {
  ORVO_CLASS(TGraphicsObject, TPersistent)
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};

ORVO_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = TSet<TFontStyle>;
ORVO_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed)
using TFontCharset = int;  // a LOGFONT character set (0..255)

class TFont : public TGraphicsObject {
  ORVO_CLASS(TFont, TGraphicsObject)
  // The default font: "MS Sans Serif", 8 points, clWindowText.
  TFont();
  ~TFont() override;

  // Made on demand from the properties; kept until a property changes.
  HFONT Handle();
  // Adopts a font handle (stock fonts too, which are never deleted); the
  // properties are read back from it.
  void SetHandle(HFONT Value);
  bool HandleAllocated() const { return handle_ != nullptr; }

  std::string Name() const { return name_; }
  void SetName(const std::string& Value);
  // Points; Height is pixels (negative: character height, positive: cell).
  int Size() const;
  void SetSize(int Value);
  int Height() const { return height_; }
  void SetHeight(int Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles Value);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch Value);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset Value);
  // The resolution Size converts with: the screen's, or a printer's.
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int Value) { pixelsPerInch_ = Value; }

  void Assign(TPersistent* Source) override;
  // The shared reference a canvas keeps while the font is selected.
  TGdiRef HandleRef();

 private:
  void PropertyChanged();
  void FreeHandle();

  std::string name_;
  int height_;
  TColor color_ = clWindowText;
  TFontStyles style_;
  TFontPitch pitch_ = fpDefault;
  TFontCharset charset_ = DEFAULT_CHARSET;
  int pixelsPerInch_;
  HFONT handle_ = nullptr;
  TGdiRef ref_;
};

ORVO_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)
ORVO_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
          pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor)

class TPen : public TGraphicsObject {
  ORVO_CLASS(TPen, TGraphicsObject)
  // Black, solid, 1 pixel, copy mode.
  TPen() = default;
  ~TPen() override;

  HPEN Handle();
  void SetHandle(HPEN Value);  // adopts; colour, width and style read back
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  int Width() const { return width_; }
  void SetWidth(int Value);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle Value);
  // The raster operation lines are drawn with (not part of the handle).
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode Value);

  void Assign(TPersistent* Source) override;
  TGdiRef HandleRef();

 private:
  void PropertyChanged();
  void FreeHandle();

  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  HPEN handle_ = nullptr;
  TGdiRef ref_;
};

ORVO_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross)

class TBrush : public TGraphicsObject {
  ORVO_CLASS(TBrush, TGraphicsObject)
  // White and solid.
  TBrush() = default;
  ~TBrush() override;

  HBRUSH Handle();
  void SetHandle(HBRUSH Value);  // adopts; colour and style read back
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle Value);
  // A pattern bitmap (8 x 8 is used); the brush does not own it, and it
  // takes precedence over colour and style while set.
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* Value);

  void Assign(TPersistent* Source) override;
  TGdiRef HandleRef();

 private:
  void PropertyChanged();
  void FreeHandle();

  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
  HBRUSH handle_ = nullptr;
  TGdiRef ref_;
};

// ---------------------------------------------------------------------------
// The canvas: drawing on a device context, its own or a foreign one.

enum TCanvasStates { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = TSet<TCanvasStates>;
enum TFillStyle { fsSurface, fsBorder };

// Raster operations for CopyMode.
using TCopyMode = DWORD;
inline constexpr TCopyMode cmBlackness = BLACKNESS;
inline constexpr TCopyMode cmDstInvert = DSTINVERT;
inline constexpr TCopyMode cmMergeCopy = MERGECOPY;
inline constexpr TCopyMode cmMergePaint = MERGEPAINT;
inline constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
inline constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
inline constexpr TCopyMode cmPatCopy = PATCOPY;
inline constexpr TCopyMode cmPatInvert = PATINVERT;
inline constexpr TCopyMode cmPatPaint = PATPAINT;
inline constexpr TCopyMode cmSrcAnd = SRCAND;
inline constexpr TCopyMode cmSrcCopy = SRCCOPY;
inline constexpr TCopyMode cmSrcErase = SRCERASE;
inline constexpr TCopyMode cmSrcInvert = SRCINVERT;
inline constexpr TCopyMode cmSrcPaint = SRCPAINT;
inline constexpr TCopyMode cmWhiteness = WHITENESS;

class TCanvas : public TPersistent {
  ORVO_CLASS(TCanvas, TPersistent)
  TCanvas();
  ~TCanvas() override;

  // The device context; a canvas without one asks CreateHandle, and the
  // plain canvas raises EInvalidOperation "Canvas does not allow drawing".
  HDC Handle();
  // Binds the canvas to a device context it does not own (nullptr detaches:
  // the canvas's font, pen and brush are deselected first).
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return handle_ != nullptr; }

  // Owned; Set... copies the values.
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value) { font_->Assign(Value); }
  TPen* Pen() const { return pen_; }
  void SetPen(TPen* Value) { pen_->Assign(Value); }
  TBrush* Brush() const { return brush_; }
  void SetBrush(TBrush* Value) { brush_->Assign(Value); }
  TCopyMode CopyMode() const { return copyMode_; }
  void SetCopyMode(TCopyMode Value) { copyMode_ = Value; }

  // The current position of the device context (MoveTo, LineTo, TextOut).
  TPoint PenPos();
  void SetPenPos(TPoint Value) { MoveTo(Value.x, Value.y); }
  TColor Pixels(int X, int Y);
  void SetPixels(int X, int Y, TColor Value);
  // The clipping region's bounding box, in logical units.
  TRect ClipRect();

  // Drawing. Each fires OnChanging before and OnChange after.
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  // Copies Source of Bitmap into Dest; pixels of Color become the brush.
  void BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color);
  void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  // Stretches Source of Canvas onto Dest with CopyMode.
  void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
  // The graphic draws itself at its own size, or stretched into Rect.
  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);
  void DrawFocusRect(const TRect& Rect);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& Rect) { Ellipse(Rect.left, Rect.top, Rect.right, Rect.bottom); }
  void FillRect(const TRect& Rect);
  void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);
  void FrameRect(const TRect& Rect);
  void LineTo(int X, int Y);
  void MoveTo(int X, int Y);
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Polygon(const std::vector<TPoint>& Points);
  void Polyline(const std::vector<TPoint>& Points);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& Rect) { Rectangle(Rect.left, Rect.top, Rect.right, Rect.bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  // Text in the font's colour; the background is the brush (clear brush:
  // transparent). TextOut leaves the pen position after the text.
  void TextOut(int X, int Y, const std::string& Text);
  // Text at (X, Y) clipped to Rect, which a solid brush fills first.
  void TextRect(const TRect& Rect, int X, int Y, const std::string& Text);
  SIZE TextExtent(const std::string& Text);
  int TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

  // Deselects the font, pen and brush; the next drawing selects them again.
  void Refresh();

  // Serialises drawing from several threads (the GIF painters).
  void Lock();
  bool TryLock();
  void Unlock();
  int LockCount() const { return lockCount_; }

  // Makes the given parts of the state current (the handle, the font, pen
  // and brush selected); for code that draws with GDI on Handle().
  void RequiredState(TCanvasState ReqState);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // Called around every drawing operation; also by graphics that draw on
  // the canvas's handle themselves.
  virtual void Changing();
  virtual void Changed();

 protected:
  virtual void CreateHandle() {}
  // Called before the font is selected (a printer's canvas fits the font to
  // its resolution).
  virtual void UpdateFont() {}
  TCanvasState State() const { return state_; }

 private:
  friend class TBitmap;
  friend class TBitmapCanvas;
  friend class TIcon;
  friend class TMetafile;
  void DeselectHandles();
  void CreateFont();
  void CreatePen();
  void CreateBrush();
  void FontChanged(TObject* Sender);
  void PenChanged(TObject* Sender);
  void BrushChanged(TObject* Sender);

  HDC handle_ = nullptr;
  TCanvasState state_;
  TFont* font_;
  TPen* pen_;
  TBrush* brush_;
  TCopyMode copyMode_ = cmSrcCopy;
  // The objects the device context had before the canvas selected its own.
  HGDIOBJ origFont_ = nullptr, origPen_ = nullptr, origBrush_ = nullptr;
  TGdiRef selectedFont_, selectedPen_, selectedBrush_;
  CRITICAL_SECTION lock_;
  int lockCount_ = 0;
};

// ---------------------------------------------------------------------------
// Graphics.

enum TProgressStage { psStarting, psRunning, psEnding };
// Sender, stage, percent done, whether to redraw now, the rectangle that
// changed and a message ("Loading...").
using TProgressEvent = TEvent<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                   const TRect& R, const std::string& Msg)>;

// The abstract picture. A graphic class is created through its class
// reference (CreateGraphic), so a picture can copy any graphic it is given.
class TGraphic : public TPersistent {
  ORVO_CLASS(TGraphic, TPersistent)
  TGraphic() = default;

  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual int Height() const = 0;
  virtual void SetHeight(int Value) = 0;
  // Palettes belong to the graphic; SetPalette takes ownership.
  virtual HPALETTE Palette() { return nullptr; }
  virtual void SetPalette(HPALETTE) {}
  bool PaletteModified() const { return paletteModified_; }
  void SetPaletteModified(bool Value);
  bool Modified() const { return modified_; }
  void SetModified(bool Value);
  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool Value);

  // Draws the graphic stretched into Rect of Canvas (TCanvas::Draw and
  // StretchDraw come here).
  virtual void Draw(TCanvas* Canvas, const TRect& Rect) = 0;

  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  // A file stream around LoadFromStream / SaveToStream.
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  // Data is the clipboard's (not owned) when loading; when saving, the
  // caller takes Data and Palette (the clipboard owns them once set).
  virtual void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) = 0;
  virtual void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) = 0;

  // The same class with the same saved stream.
  virtual bool Equals(TGraphic* Graphic);

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  // Sets Modified and fires OnChange (with the graphic as sender).
  virtual void Changed(TObject* Sender);
  // Fires OnProgress.
  void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                const std::string& Msg);

 protected:
  // A graphic that is not empty streams its file as "Data".
  void DefineProperties(TFiler* Filer) override;

 private:
  bool paletteModified_ = false;
  bool modified_ = false;
  bool transparent_ = false;
};

using TGraphicClass = TClass;
// A new graphic of that class (the virtual constructor); EInvalidGraphic
// for a class that is no graphic.
TGraphic* CreateGraphic(TGraphicClass GraphicClass);

// ---------------------------------------------------------------------------
// Bitmaps.

enum TBitmapHandleType { bmDIB, bmDDB };
ORVO_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom)
enum TTransparentMode { tmAuto, tmFixed };

struct TBitmapShare;

// A bitmap: a device-dependent bitmap or a DIB section, with its palette.
// It draws through its canvas, a memory device context with the bitmap and
// palette selected; handing the handle out (Handle) deselects it first.
// Copies made by Assign share the pixels and palette until one of them
// changes (its canvas draws, Handle, ScanLine, SetPalette...), which then
// takes a copy of its own: a copy costs nothing until it is changed.
class TBitmap : public TGraphic {
  ORVO_CLASS(TBitmap, TGraphic)
  TBitmap();
  ~TBitmap() override;

  void Assign(TPersistent* Source) override;  // a copy of the pixels and palette

  bool Empty() const override { return handle_ == nullptr; }
  int Width() const override { return width_; }
  // Width and height keep the top-left pixels; new pixels take the
  // canvas's brush colour.
  void SetWidth(int Value) override;
  int Height() const override { return height_; }
  void SetHeight(int Value) override;
  void SetSize(int AWidth, int AHeight);
  // SetSize for a caller about to write every pixel itself (a decoder): the
  // new pixels of an empty bitmap are left as the system makes them, not
  // painted, so that their memory is written only once.
  void SetSizeToWrite(int AWidth, int AHeight);

  TCanvas* Canvas();
  // The bitmap handle, deselected from the canvas; the caller may draw on
  // it, so pixels shared with copies are copied first.
  HBITMAP Handle();
  // The bitmap handle for reading only (copying, stretching, saving):
  // pixels shared with copies stay shared. It is selected into no canvas
  // when handed out; the caller must not change its pixels.
  HBITMAP ReadHandle();
  // Adopts any bitmap handle (the old one is deleted); the palette stays.
  void SetHandle(HBITMAP Value);
  // Hands the handle to the caller; the bitmap is then empty.
  HBITMAP ReleaseHandle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  TBitmapHandleType HandleType() const;
  void SetHandleType(TBitmapHandleType Value);

  HPALETTE Palette() override { return palette_; }
  // Takes ownership; a DIB of 8 bits or fewer takes the palette's colours.
  void SetPalette(HPALETTE Value) override;
  HPALETTE ReleasePalette();

  // One bit per pixel.
  bool Monochrome() const;
  void SetMonochrome(bool Value);
  TPixelFormat PixelFormat() const;
  // Converts the pixels; 1, 4 and 8 bits keep the colours exactly when the
  // image has no more than 2, 16 or 256, and are reduced otherwise.
  void SetPixelFormat(TPixelFormat Value);
  // Row Row (0 = top) of the DIB (a device bitmap becomes one first).
  // Raises EInvalidGraphicOperation "Scan line index out of range".
  void* ScanLine(int Row);

  // The transparent colour: the bottom-left pixel (tmAuto) or the one set.
  TColor TransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode Value);
  // A monochrome mask: 1 where the pixel has the transparent colour.
  HBITMAP MaskHandle();
  HBITMAP ReleaseMaskHandle();
  // Turns the bitmap into such a mask of TransparentColor (white where it
  // was that colour, black elsewhere).
  void Mask(TColor TransparentColor);

  void Draw(TCanvas* Canvas, const TRect& Rect) override;

  // BMP files: 12-byte and 40-byte-or-larger headers, 1 to 32 bits, RLE4
  // and RLE8, bit fields. Written at the bitmap's own depth (device bitmaps
  // as 24 bits). EInvalidGraphic "Bitmap image is not valid" for bad data.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  // A bitmap resource (RT_BITMAP) of a module.
  void LoadFromResourceName(HINSTANCE Instance, const std::string& ResName);
  void LoadFromResourceID(HINSTANCE Instance, int ResID);
  // CF_BITMAP (a device bitmap copy) with the palette.
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

  // Empties the bitmap (handle, palette and mask deleted).
  void FreeImage();
  // The bitmap's canvas hands its device context back (idle time).
  void FreeContext();

  void Changed(TObject* Sender) override;

  // A number that stands for the bitmap's pixels and palette as they are:
  // it takes a new value, drawn from one counter of the whole process (so
  // no other bitmap ever has it), at every change and every chance of one
  // (Changed; Changing: its canvas's handle and drawing, ScanLine; Handle).
  // Two reads that give the same stamp saw the same picture, unless pixels
  // were written through a handle or scan line fetched before the first.
  uint64_t ContentStamp() const { return stamp_; }

 private:
  friend class TBitmapCanvas;
  void Changing();
  void Restamp();
  HBITMAP InternalHandle();  // without deselecting
  void NewImage(HBITMAP Handle);
  // New pixels are painted in the brush colour when Paint is set.
  void Resize(int NewWidth, int NewHeight, bool Paint = true);
  void ConvertTo(TPixelFormat Format, bool Mono, TBitmapHandleType Type);
  void FreeMask();
  void LoadFromResource(HINSTANCE Instance, const char* ResName, const std::string& Label);
  // Makes handle_ and palette_ this bitmap's own again: the last holder of
  // a share takes them over, any other copies them (the pixels only when
  // WithPixels: the caller is about to replace them otherwise).
  void Unshare(bool WithPixels);
  // Drops handle_ and palette_ (deleted unless still shared).
  void DropImage();

  // Owned, or held through share_ when shared with copies.
  HBITMAP handle_ = nullptr;
  HPALETTE palette_ = nullptr;
  std::shared_ptr<TBitmapShare> share_;
  HBITMAP mask_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  // The handle's rows lie top row first in memory (-1: not known yet).
  int topDown_ = -1;
  // For an empty bitmap: how its next handle is made.
  TPixelFormat pixelFormat_ = pfDevice;
  bool monochrome_ = false;
  TColor transparentColor_ = clDefault;
  TTransparentMode transparentMode_ = tmAuto;
  TCanvas* canvas_ = nullptr;
  uint64_t stamp_;
};

// The rows of a bitmap, top row first, as blue, green and red bytes Step()
// apart: a 24- or 32-bit DIB section is read where it lies, one of 8 bits or
// fewer widened to 32 bits through its colour table a row at a time, any
// other bitmap is copied into 32-bit rows by the system a band of rows at a
// time (through Palette, when given: a device bitmap on a palette screen). The
// bitmap must stay as it is, and selected into no device context, while it
// is read.
class TBitmapRows {
 public:
  explicit TBitmapRows(HBITMAP Source, HPALETTE Palette = nullptr);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Step() const { return step_; }
  // The rows come from the section's own memory (24 or 32 bits, or widened
  // from 8 or fewer): readers of one bitmap on several threads share
  // nothing else.
  bool Direct() const { return bits_ || indexed_; }
  // Row Y (0 = top); null when the system cannot read it.
  const uint8_t* Row(int Y);

 private:
  static constexpr int kBand = 64;
  HBITMAP source_;
  HPALETTE palette_;
  int width_ = 0;
  int height_ = 0;
  const uint8_t* bits_ = nullptr;  // a section read where it lies
  // A section of 8 bits or fewer, widened a row at a time through colors_.
  const uint8_t* indexed_ = nullptr;
  size_t indexStride_ = 0;
  int indexBits_ = 0;
  std::vector<uint32_t> colors_;
  bool topDown_ = false;
  size_t stride_ = 0;
  int step_ = 0;
  std::vector<uint8_t> band_;
  int first_ = 0, count_ = 0;
};

// Faults in the pages of new rows on a second thread just ahead of their one
// writer, which otherwise takes a page fault at every 4 KB of its first
// writes (18,000 for a 24 MP picture). The writer fills rows 0, 1, 2... in
// order and calls Reach(Y) before writing row Y. Each row is touched by one
// side only: the helper claims a row before touching it, the writer takes
// a row that is not claimed yet, and waits only for the row the helper is
// still in. Rows lie Step bytes apart from Top (negative for a bottom-up
// DIB), RowBytes long each; the memory is the caller's and must outlive
// this object, which stops its helper when destroyed.
class TRowPrefault {
 public:
  TRowPrefault(uint8_t* Top, ptrdiff_t Step, size_t RowBytes, int Rows);
  ~TRowPrefault();
  TRowPrefault(const TRowPrefault&) = delete;
  TRowPrefault& operator=(const TRowPrefault&) = delete;
  void Reach(int Y) {
    if (done_.load(std::memory_order_acquire) <= Y) CatchUp(Y);
  }

 private:
  void CatchUp(int Y);
  void Run();
  uint8_t* top_;
  ptrdiff_t step_;
  size_t rowBytes_;
  int rows_;
  std::atomic<int> claimed_{0};  // rows below it are taken, by the helper or the writer
  std::atomic<int> done_{0};     // rows below it are the writer's to write
  std::thread helper_;
};

// A copy of Source made Width x Height (neither larger than the source's),
// each pixel the mean of the source pixels whose centres fall in it: a box
// filter, where a plain stretch keeps one pixel of each block and drops the
// rest. Any bitmap that is selected into no device context; a 32-bit DIB
// section, or null when the sizes do not fit or the system makes none. A
// large DIB section is read by a few threads at once, each making a band.
HBITMAP ShrinkBitmap(HBITMAP Source, int Width, int Height);

// Frees the device contexts of every bitmap canvas that is not locked
// (the application calls it when idle; memory contexts are a scarce kind).
void FreeMemoryContexts();

// ---------------------------------------------------------------------------
// Icons and metafiles.

class TIcon : public TGraphic {
  ORVO_CLASS(TIcon, TGraphic)
  TIcon() = default;
  ~TIcon() override;

  void Assign(TPersistent* Source) override;
  bool Empty() const override { return handle_ == nullptr && data_.empty(); }
  int Width() const override { return width_; }
  // An icon's size comes from its image: EInvalidGraphicOperation.
  void SetWidth(int Value) override;
  int Height() const override { return height_; }
  void SetHeight(int Value) override;

  // Made from the file's best image on demand.
  HICON Handle();
  void SetHandle(HICON Value);  // adopts
  HICON ReleaseHandle();

  void Draw(TCanvas* Canvas, const TRect& Rect) override;
  // ICO files; the file read is written back unchanged.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromResourceName(HINSTANCE Instance, const std::string& ResName);
  void LoadFromResourceID(HINSTANCE Instance, int ResID);
  // Icons have no clipboard format: EInvalidGraphic.
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

 private:
  void SetImage(HICON Handle, std::vector<unsigned char> Data);
  HICON handle_ = nullptr;
  std::vector<unsigned char> data_;  // the ICO file, when one was read
  int width_ = 0;
  int height_ = 0;
};

// Enhanced metafiles, and Windows metafiles with or without the placeable
// header (held as enhanced metafiles).
class TMetafile : public TGraphic {
  ORVO_CLASS(TMetafile, TGraphic)
  TMetafile() = default;
  ~TMetafile() override;

  void Assign(TPersistent* Source) override;
  bool Empty() const override { return handle_ == nullptr; }
  // Pixels of the screen.
  int Width() const override;
  void SetWidth(int Value) override;
  int Height() const override;
  void SetHeight(int Value) override;
  // Hundredths of a millimetre.
  int MMWidth() const { return mmWidth_; }
  void SetMMWidth(int Value);
  int MMHeight() const { return mmHeight_; }
  void SetMMHeight(int Value);
  // Units per inch of a placeable Windows metafile (0 for others).
  int Inch() const { return inch_; }
  void SetInch(int Value) { inch_ = Value; }
  // Saved as an enhanced metafile (true) or a placeable Windows metafile.
  bool Enhanced() const { return enhanced_; }
  void SetEnhanced(bool Value) { enhanced_ = Value; }

  HENHMETAFILE Handle() const { return handle_; }
  void SetHandle(HENHMETAFILE Value);  // adopts; the size is read from it
  HENHMETAFILE ReleaseHandle();
  HPALETTE Palette() override;

  void Draw(TCanvas* Canvas, const TRect& Rect) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  // CF_ENHMETAFILE and CF_METAFILEPICT; saving gives CF_ENHMETAFILE.
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

 private:
  void NewImage(HENHMETAFILE Handle, int MMWidth, int MMHeight, int Inch);
  HENHMETAFILE handle_ = nullptr;
  HPALETTE palette_ = nullptr;
  int mmWidth_ = 0;
  int mmHeight_ = 0;
  int inch_ = 0;
  bool enhanced_ = true;
};

// A canvas that records into a new enhanced metafile; the metafile takes
// the recording when the canvas is destroyed.
class TMetafileCanvas : public TCanvas {
  ORVO_CLASS(TMetafileCanvas, TCanvas)
  // ReferenceDevice null: the screen.
  TMetafileCanvas(TMetafile* Metafile, HDC ReferenceDevice);
  ~TMetafileCanvas() override;

 private:
  TMetafile* metafile_;
  HDC dc_ = nullptr;
};

// ---------------------------------------------------------------------------
// The picture: holds one graphic of any registered class.

class TPicture : public TPersistent {
  ORVO_CLASS(TPicture, TPersistent)
  TPicture() = default;
  ~TPicture() override;

  TGraphic* Graphic() const { return graphic_; }
  // Holds a copy of Value (made by its class's virtual constructor), or
  // nothing for nullptr.
  void SetGraphic(TGraphic* Value);
  // The graphic as that class; another kind of graphic is discarded for a
  // new empty one.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* Value) { SetGraphic(Value); }
  TIcon* Icon();
  void SetIcon(TIcon* Value) { SetGraphic(Value); }
  TMetafile* Metafile();
  void SetMetafile(TMetafile* Value) { SetGraphic(Value); }
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // By the file name's extension, through the registered classes.
  // EInvalidGraphic "Unknown picture file extension (.xyz)".
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  // EInvalidGraphic "Unsupported clipboard format" when no class reads it.
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette);
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette);
  static bool SupportsClipboardFormat(UINT Format);

  // From a picture, a graphic, the clipboard, or nullptr (empties it).
  void Assign(TPersistent* Source) override;

  // File formats by extension (without the dot, any case); the last
  // registration of an extension wins (unregistering its class brings the
  // earlier one back). The library's own classes are
  // registered first, in this order: bmp, ico, emf, wmf, jpg, jpeg; the
  // clipboard formats CF_BITMAP, CF_ENHMETAFILE, CF_METAFILEPICT. Programs
  // register theirs explicitly at start-up.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass GraphicClass);
  static void RegisterClipboardFormat(UINT Format, TGraphicClass GraphicClass);
  static void UnregisterGraphicClass(TGraphicClass GraphicClass);
  // The class registered for an extension (with or without the dot), or null.
  static TGraphicClass FileFormatClass(const std::string& Extension);
  static TGraphicClass ClipboardFormatClass(UINT Format);
  // "Description (*.ext)|*.ext" for every format of the class (or all
  // formats, with an "All" entry first, for nullptr).
  static std::string GraphicFilter(TGraphicClass GraphicClass);
  static std::string GraphicExtension(TGraphicClass GraphicClass);  // the first, without the dot

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  void AssignTo(TPersistent* Dest) override;
  virtual void Changed(TObject* Sender);
  void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                const std::string& Msg);

 private:
  void Adopt(TGraphic* NewGraphic);
  template <class T>
  T* ForceType();

  TGraphic* graphic_ = nullptr;
};
