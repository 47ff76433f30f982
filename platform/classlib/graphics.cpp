// Colours, cursors, the screen's depth, fonts, pens, brushes, the canvas,
// the graphic base class and the picture.
#include "graphics.h"

#include "jpeg.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// ---------------------------------------------------------------------------
// Identifier tables.

struct IdentEntry {
  int value;
  const char* ident;
};

// The order counts twice: ColorToIdent gives the first entry whose value matches, and
// GetColorValues hands the names out in this order.
const IdentEntry kColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};
// Read but never written: the first identifier of a value is its name.
const IdentEntry kColorAliases[] = {{clLtGray, "clLtGray"}, {clDkGray, "clDkGray"}};

// Searched from the top by CursorToIdent, so where two names share a value the earlier one is the
// one written.
const IdentEntry kCursors[] = {
    {crDefault, "crDefault"},   {crNone, "crNone"},         {crArrow, "crArrow"},
    {crCross, "crCross"},       {crIBeam, "crIBeam"},       {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},     {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},   {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},     {crHSplit, "crHSplit"},     {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"}, {crNo, "crNo"},
    {crAppStart, "crAppStart"}, {crHelp, "crHelp"},         {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
};
// Understood by IdentToCursor but never returned by CursorToIdent.
const IdentEntry kCursorAliases[] = {{crSize, "crSize"}};

// Linear search by value. The alias table is taken only so that both directions are called with
// the same pair of tables; it is not searched. On false, ident is left as it was.
template <size_t N, size_t M>
bool ToIdent(const IdentEntry (&table)[N], const IdentEntry (&)[M], int value, std::string& ident) {
  for (const IdentEntry& e : table) {
    if (e.value == value) {
      ident = e.ident;
      return true;
    }
  }
  return false;
}

// The main names are tried before the aliases, both through SameText. On false, value stays unset,
// so callers must test the result before they use it.
template <size_t N, size_t M>
bool FromIdent(const IdentEntry (&table)[N], const IdentEntry (&aliases)[M], const std::string& ident, int& value) {
  for (const IdentEntry& e : table) {
    if (SameText(ident, e.ident)) {
      value = e.value;
      return true;
    }
  }
  for (const IdentEntry& e : aliases) {
    if (SameText(ident, e.ident)) {
      value = e.value;
      return true;
    }
  }
  return false;
}

// Zero or less means no override, and ScreenBitsPerPixel then asks the device. It is atomic so
// that one thread can set it while another reads it.
std::atomic<int> screenDepthOverride{0};

// Read from the screen once and kept for the life of the process, so a later change of resolution
// is not noticed. The vertical figure is used because font heights are computed from it; 96 stands
// in when the device reports nothing usable.
int ScreenLogPixels() {
  static const int ppi = [] {
    HDC dc = GetDC(nullptr);
    int v = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return v > 0 ? v : 96;
  }();
  return ppi;
}

// Wraps a GDI object in a shared reference whose deleter frees it when the last holder lets go. A
// font, pen or brush holds one share and a canvas that has the object selected holds another, so
// the object outlives a property change until the canvas has deselected it.
TGdiRef MakeRef(HGDIOBJ Object) {
  // Stock objects may be "deleted": GDI ignores that.
  return TGdiRef(Object, [](void* o) { DeleteObject(HGDIOBJ(o)); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours and cursors.

COLORREF ColorToRGB(TColor Color) {
  // A negative value is a system colour whose index is in the low byte, so the result follows the
  // user's current colour scheme. Other values are passed on unchanged.
  if (Color < 0) return GetSysColor(Color & 0xFF);
  return COLORREF(Color);
}

bool ColorToIdent(int Color, std::string& Ident) { return ToIdent(kColors, kColorAliases, Color, Ident); }
bool IdentToColor(const std::string& Ident, int& Color) { return FromIdent(kColors, kColorAliases, Ident, Color); }

// A named colour gives its identifier; any other gives a dollar sign and eight hex digits, for
// example $00123456. The cast to unsigned keeps a negative value at eight digits too.
std::string ColorToString(TColor Color) {
  std::string ident;
  if (ColorToIdent(Color, ident)) return ident;
  return "$" + IntToHex(uint32_t(Color), 8);
}

TColor StringToColor(const std::string& S) {
  int value;
  // Names go first; whatever is not a known identifier is left to StrToInt.
  if (IdentToColor(S, value)) return value;
  return StrToInt(S);
}

void GetColorValues(const std::function<void(const std::string& Ident)>& Proc) {
  // The aliases are left out, so a list built from this holds only names that ColorToIdent can
  // give back.
  for (const IdentEntry& e : kColors) Proc(e.ident);
}

PTypeInfo ColorTypeInfo() {
  // Built on the first call and registered with the two conversion functions in the same step, so
  // whoever gets the type info can already convert identifiers. Later calls return the same
  // pointer.
  static const PTypeInfo info = [] {
    PTypeInfo t = IntegerTypeInfo("TColor");
    RegisterIntegerConsts(t, IdentToColor, ColorToIdent);
    return t;
  }();
  return info;
}

bool CursorToIdent(int Cursor, std::string& Ident) { return ToIdent(kCursors, kCursorAliases, Cursor, Ident); }
bool IdentToCursor(const std::string& Ident, int& Cursor) {
  return FromIdent(kCursors, kCursorAliases, Ident, Cursor);
}

// Unlike colours, a cursor without a name is written as a plain decimal number.
std::string CursorToString(TCursor Cursor) {
  std::string ident;
  if (CursorToIdent(Cursor, ident)) return ident;
  return IntToStr(Cursor);
}

TCursor StringToCursor(const std::string& S) {
  int value;
  if (IdentToCursor(S, value)) return value;
  return StrToInt(S);
}

PTypeInfo CursorTypeInfo() {
  static const PTypeInfo info = [] {
    PTypeInfo t = IntegerTypeInfo("TCursor");
    RegisterIntegerConsts(t, IdentToCursor, CursorToIdent);
    return t;
  }();
  return info;
}

namespace {
// Streaming code looks the identifiers up by type name: register them with
// the library, before any form is read.
[[maybe_unused]] const bool identsRegistered = (ColorTypeInfo(), CursorTypeInfo(), true);
}  // namespace

// ---------------------------------------------------------------------------
// The screen.

int ScreenBitsPerPixel() {
  // The override wins over the device, which lets the program behave as on a screen of another
  // depth.
  int forced = screenDepthOverride.load();
  if (forced > 0) return forced;
  HDC dc = GetDC(nullptr);
  // Depth is bits per pixel times colour planes: 32 bits in 1 plane give 32, 1 bit in 4 planes
  // gives 4.
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

// Judged by depth alone, not by the device's palette capability, so an override of 8 or less makes
// this true on any screen.
bool ScreenIsPaletteDevice() { return ScreenBitsPerPixel() <= 8; }

// Returns the override that was in force, not the real depth, so a caller can put it back
// afterwards. Passing 0 returns to the device's own depth.
int SetScreenBitsPerPixel(int BitsPerPixel) { return screenDepthOverride.exchange(BitsPerPixel); }

// ---------------------------------------------------------------------------
// Fonts, pens and brushes.

ORVO_CLASS_INFO(TGraphicsObject)

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

TClass TFont::StaticClassType() {
  // Color carries ColorTypeInfo so that it can be streamed by identifier. Size and Height are two
  // views of the one stored height: setting either changes both.
  static const TClassInfo info = TClassInfo::Of<TFont>(
      "TFont", {Published("Charset", &TFont::Charset, &TFont::SetCharset),
                Published("Color", &TFont::Color, &TFont::SetColor, ColorTypeInfo()),
                Published("Height", &TFont::Height, &TFont::SetHeight),
                Published("Name", &TFont::Name, &TFont::SetName),
                Published("Pitch", &TFont::Pitch, &TFont::SetPitch),
                Published("Size", &TFont::Size, &TFont::SetSize),
                Published("Style", &TFont::Style, &TFont::SetStyle)});
  return &info;
}

TFont::TFont() : name_("MS Sans Serif"), pixelsPerInch_(ScreenLogPixels()) {
  // Eight points in pixels: at 96 pixels per inch MulDiv(8, 96, 72) rounds 10.67 to 11, so the
  // height is -11. GDI reads a negative height as the character height without internal leading.
  height_ = -MulDiv(8, pixelsPerInch_, 72);
}

TFont::~TFont() { FreeHandle(); }

// Gives up only this font's share. A canvas that still has the font selected keeps the GDI object
// alive through its own reference.
void TFont::FreeHandle() {
  handle_ = nullptr;
  ref_.reset();
}

// The handle goes before the notification, so a listener that asks for Handle() gets a font made
// from the new values. Setters whose value is part of the GDI object end here.
void TFont::PropertyChanged() {
  FreeHandle();
  Changed();
}

// Makes the GDI font on first use and keeps it until a property changes. The font still owns the
// result: callers must not delete it, and should take HandleRef if they need it beyond the next
// change.
HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONTA lf{};
    lf.lfHeight = height_;
    lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style_.Contains(fsItalic);
    lf.lfUnderline = style_.Contains(fsUnderline);
    lf.lfStrikeOut = style_.Contains(fsStrikeOut);
    lf.lfCharSet = BYTE(charset_);
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    // Cuts the name to fit the fixed field, which holds 31 characters and the terminating null.
    lstrcpynA(lf.lfFaceName, name_.c_str(), LF_FACESIZE);
    handle_ = CreateFontIndirectA(&lf);
    // The cached handle is null at this point, so a later call tries again.
    if (!handle_) throw EOutOfResources("Out of system resources");
    ref_ = MakeRef(handle_);
  }
  return handle_;
}

TGdiRef TFont::HandleRef() {
  // Called for its effect: it fills ref_ when no GDI font exists yet.
  Handle();
  return ref_;
}

// Takes ownership of Value: it is deleted with the last reference, so the caller must not delete
// it. Null just drops the present handle and keeps the properties, from which the next Handle()
// makes a new font.
void TFont::SetHandle(HFONT Value) {
  FreeHandle();
  if (Value) {
    LOGFONTA lf{};
    // The fields are set directly, since the setters would throw the handle away again. If the
    // object cannot be read as a font, they keep their old values. The colour is not part of a GDI
    // font and stays as it was.
    if (GetObjectA(Value, sizeof(lf), &lf)) {
      name_ = lf.lfFaceName;
      height_ = lf.lfHeight;
      TFontStyles style;
      // Only weights of 700 and up count as bold; a semibold font of 600 reads back as not bold,
      // although its handle is still used as it is.
      if (lf.lfWeight >= FW_BOLD) style.Include(fsBold);
      if (lf.lfItalic) style.Include(fsItalic);
      if (lf.lfUnderline) style.Include(fsUnderline);
      if (lf.lfStrikeOut) style.Include(fsStrikeOut);
      style_ = style;
      charset_ = lf.lfCharSet;
      // The low two bits hold the pitch; the rest of the byte is the font family, which is not
      // kept.
      int pitch = lf.lfPitchAndFamily & 3;
      pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
    }
    handle_ = Value;
    ref_ = MakeRef(Value);
  }
  Changed();
}

void TFont::SetName(const std::string& Value) {
  // An empty name is ignored, so the font never loses its face.
  if (Value.empty() || Value == name_) return;
  name_ = Value;
  PropertyChanged();
}

// The inverse of SetSize, with rounding: height -11 at 96 pixels per inch gives 8.25, so 8. A
// positive height, which GDI takes as the full cell height, gives a negative size: 13 gives -10.
int TFont::Size() const { return -MulDiv(height_, 72, pixelsPerInch_); }

// Ten points at 96 pixels per inch give 13.33, rounded to 13, so the height becomes -13. A size
// that rounds to the present height changes nothing and notifies no one.
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, pixelsPerInch_, 72)); }

void TFont::SetHeight(int Value) {
  if (Value == height_) return;
  height_ = Value;
  PropertyChanged();
}

void TFont::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  Changed();  // the text colour is the canvas's, not the handle's
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == style_) return;
  style_ = Value;
  PropertyChanged();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == pitch_) return;
  pitch_ = Value;
  PropertyChanged();
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == charset_) return;
  charset_ = Value;
  PropertyChanged();
}

// Copies the values but not the handle, so this font makes its own GDI object when needed.
// Listeners are told once, after all fields are set, even when nothing differs.
void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    if (f == this) return;
    name_ = f->name_;
    height_ = f->height_;
    color_ = f->color_;
    style_ = f->style_;
    pitch_ = f->pitch_;
    charset_ = f->charset_;
    // Goes along with the height: a height converted with another resolution would give a
    // different Size.
    pixelsPerInch_ = f->pixelsPerInch_;
    PropertyChanged();
    return;
  }
  inherited::Assign(Source);
}

TClass TPen::StaticClassType() {
  static const TClassInfo info =
      TClassInfo::Of<TPen>("TPen", {Published("Color", &TPen::Color, &TPen::SetColor, ColorTypeInfo()),
                                    Published("Mode", &TPen::Mode, &TPen::SetMode),
                                    Published("Style", &TPen::Style, &TPen::SetStyle),
                                    Published("Width", &TPen::Width, &TPen::SetWidth)});
  return &info;
}

TPen::~TPen() { FreeHandle(); }

// As with fonts, a canvas that has the pen selected keeps the GDI object alive through its own
// reference.
void TPen::FreeHandle() {
  handle_ = nullptr;
  ref_.reset();
}

void TPen::PropertyChanged() {
  FreeHandle();
  Changed();
}

HPEN TPen::Handle() {
  if (!handle_) {
    // Indexed by TPenStyle, so the order must follow that enumeration. SetHandle holds the reverse
    // mapping and must change with it.
    static const UINT styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    // GDI uses only the x part of the width, and 0 gives a pen one pixel wide. The colour is
    // resolved here, so a system colour is fixed until the handle is made anew.
    LOGPEN lp{styles[style_], POINT{width_, 0}, ColorToRGB(color_)};
    handle_ = CreatePenIndirect(&lp);
    if (!handle_) throw EOutOfResources("Out of system resources");
    ref_ = MakeRef(handle_);
  }
  return handle_;
}

TGdiRef TPen::HandleRef() {
  Handle();
  return ref_;
}

// Takes ownership of Value and reads colour, width and style back from it, past the setters so
// that the handle survives. The mode belongs to the device context rather than the pen, so it is
// kept.
void TPen::SetHandle(HPEN Value) {
  FreeHandle();
  if (Value) {
    LOGPEN lp{};
    if (GetObjectA(Value, sizeof(lp), &lp)) {
      color_ = TColor(lp.lopnColor);
      width_ = lp.lopnWidth.x;
      switch (lp.lopnStyle & PS_STYLE_MASK) {
        case PS_DASH: style_ = psDash; break;
        case PS_DOT: style_ = psDot; break;
        case PS_DASHDOT: style_ = psDashDot; break;
        case PS_DASHDOTDOT: style_ = psDashDotDot; break;
        case PS_NULL: style_ = psClear; break;
        case PS_INSIDEFRAME: style_ = psInsideFrame; break;
        default: style_ = psSolid; break;
      }
    }
    handle_ = Value;
    ref_ = MakeRef(Value);
  }
  Changed();
}

void TPen::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  PropertyChanged();
}

void TPen::SetWidth(int Value) {
  // Negative widths are ignored without an error.
  if (Value < 0 || Value == width_) return;
  width_ = Value;
  PropertyChanged();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == style_) return;
  style_ = Value;
  PropertyChanged();
}

void TPen::SetMode(TPenMode Value) {
  if (Value == mode_) return;
  mode_ = Value;
  // The mode is not part of the GDI pen, so the handle stays. The notification makes the canvas
  // mark its pen as not selected, and CreatePen then sets the new mode before the next drawing
  // that needs the pen.
  Changed();
}

void TPen::Assign(TPersistent* Source) {
  if (auto* p = dynamic_cast<TPen*>(Source)) {
    if (p == this) return;
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    PropertyChanged();
    return;
  }
  inherited::Assign(Source);
}

TClass TBrush::StaticClassType() {
  static const TClassInfo info =
      TClassInfo::Of<TBrush>("TBrush", {Published("Color", &TBrush::Color, &TBrush::SetColor, ColorTypeInfo()),
                                        Published("Style", &TBrush::Style, &TBrush::SetStyle)});
  return &info;
}

TBrush::~TBrush() { FreeHandle(); }

void TBrush::FreeHandle() {
  handle_ = nullptr;
  ref_.reset();
}

void TBrush::PropertyChanged() {
  FreeHandle();
  Changed();
}

// A bitmap that is not empty takes precedence: the brush becomes its pattern, and colour and style
// play no part in the handle. Without one, the style picks a hollow, hatched or solid brush.
HBRUSH TBrush::Handle() {
  if (!handle_) {
    if (bitmap_ && !bitmap_->Empty()) {
      handle_ = CreatePatternBrush(bitmap_->Handle());
    } else {
      LOGBRUSH lb{BS_SOLID, ColorToRGB(color_), 0};
      if (style_ == bsClear) {
        lb.lbStyle = BS_HOLLOW;
      } else if (style_ != bsSolid) {
        lb.lbStyle = BS_HATCHED;
        // The hatch styles must stand in the order of the HS_ constants: bsHorizontal gives 0,
        // HS_HORIZONTAL, and the style after it gives 1, HS_VERTICAL.
        lb.lbHatch = ULONG_PTR(int(style_) - int(bsHorizontal));  // HS_HORIZONTAL...HS_DIAGCROSS
      }
      handle_ = CreateBrushIndirect(&lb);
    }
    if (!handle_) throw EOutOfResources("Out of system resources");
    ref_ = MakeRef(handle_);
  }
  return handle_;
}

TGdiRef TBrush::HandleRef() {
  Handle();
  return ref_;
}

void TBrush::SetHandle(HBRUSH Value) {
  FreeHandle();
  // The old bitmap must go, or the next handle made after a change would be its pattern instead of
  // the brush read here.
  bitmap_ = nullptr;
  if (Value) {
    LOGBRUSH lb{};
    if (GetObjectA(Value, sizeof(lb), &lb)) {
      color_ = TColor(lb.lbColor);
      // A style other than hollow or a known hatch, pattern brushes included, reads back as solid.
      // The handle itself is still used until a property changes.
      if (lb.lbStyle == BS_HOLLOW) style_ = bsClear;
      else if (lb.lbStyle == BS_HATCHED && lb.lbHatch <= HS_DIAGCROSS) style_ = TBrushStyle(int(bsHorizontal) + int(lb.lbHatch));
      else style_ = bsSolid;
    }
    handle_ = Value;
    ref_ = MakeRef(Value);
  }
  Changed();
}

void TBrush::SetColor(TColor Value) {
  // Setting the present colour again still has an effect on a clear brush: it becomes solid below.
  if (Value == color_ && style_ != bsClear) return;
  color_ = Value;
  if (style_ == bsClear) style_ = bsSolid;  // a colour means a visible brush
  PropertyChanged();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == style_) return;
  style_ = Value;
  PropertyChanged();
}

// Keeps the pointer and never deletes the bitmap, so its owner must keep it alive as long as the
// brush may use it. Null goes back to colour and style.
void TBrush::SetBitmap(TBitmap* Value) {
  if (Value == bitmap_) return;
  bitmap_ = Value;
  PropertyChanged();
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBrush*>(Source)) {
    if (b == this) return;
    color_ = b->color_;
    style_ = b->style_;
    // Both brushes now refer to the same bitmap, which neither owns.
    bitmap_ = b->bitmap_;
    PropertyChanged();
    return;
  }
  inherited::Assign(Source);
}

// ---------------------------------------------------------------------------
// TCanvas.

ORVO_CLASS_INFO(TCanvas)

TCanvas::TCanvas() : font_(new TFont), pen_(new TPen), brush_(new TBrush) {
  InitializeCriticalSection(&lock_);
  // Through these events a change to a tool reaches the canvas at once, so the old GDI object is
  // deselected before its last reference goes.
  font_->OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
  pen_->OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
  brush_->OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

TCanvas::~TCanvas() {
  // Puts the original objects back into the device context and drops the canvas's references
  // before the tools are deleted.
  SetHandle(nullptr);
  delete font_;
  delete pen_;
  delete brush_;
  DeleteCriticalSection(&lock_);
}

HDC TCanvas::Handle() {
  // Whoever asks for the handle is about to draw with it.
  Changing();
  // Everything is selected, not just the handle made, so that plain GDI calls on the result draw
  // with the canvas's font, pen and brush. OnChange is not raised: the canvas cannot tell when
  // that drawing is done.
  RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid});
  return handle_;
}

// The old context is left with its own objects selected before it is let go. This function does
// not release or delete it; that is up to whoever supplied it.
void TCanvas::SetHandle(HDC Value) {
  if (handle_ == Value) return;
  if (handle_) {
    DeselectHandles();
    handle_ = nullptr;
    state_.Exclude(csHandleValid);
  }
  if (Value) {
    handle_ = Value;
    state_.Include(csHandleValid);
  }
}

void TCanvas::RequiredState(TCanvasState ReqState) {
  // Only what is missing gets made. With handle and font valid and handle, pen and brush asked
  // for, just the pen and brush are selected.
  TCanvasState needed = ReqState - state_;
  if (needed.Empty()) return;
  // The handle must come first, since the three tools are selected into it. CreateHandle has to
  // set handle_; a canvas that has nothing to draw on ends in the exception.
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (needed.Contains(csFontValid)) CreateFont();
  if (needed.Contains(csPenValid)) CreatePen();
  if (needed.Contains(csBrushValid)) CreateBrush();
  // Marked valid only now: if a step above throws, its tool is not taken for selected and the next
  // call tries it again.
  state_ += needed;
}

void TCanvas::CreateFont() {
  UpdateFont();
  // This reference keeps the GDI font alive while it is selected. Without it, a property change
  // would delete a font still in use by the context.
  selectedFont_ = font_->HandleRef();
  HGDIOBJ old = SelectObject(handle_, font_->Handle());
  // Remembers the object the context came with, which must be selected again before ours can be
  // deleted.
  if (!origFont_) origFont_ = old;
  SetTextColor(handle_, ColorToRGB(font_->Color()));
}

void TCanvas::CreatePen() {
  // Indexed by TPenMode, so the sixteen raster operations must stay in the order of that
  // enumeration.
  static const int modes[] = {R2_BLACK,       R2_WHITE,     R2_NOP,        R2_NOT,        R2_COPYPEN, R2_NOTCOPYPEN,
                              R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                              R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,     R2_NOTXORPEN};
  selectedPen_ = pen_->HandleRef();
  HGDIOBJ old = SelectObject(handle_, pen_->Handle());
  if (!origPen_) origPen_ = old;
  SetROP2(handle_, modes[pen_->Mode()]);
}

void TCanvas::CreateBrush() {
  selectedBrush_ = brush_->HandleRef();
  UnrealizeObject(brush_->Handle());
  HGDIOBJ old = SelectObject(handle_, brush_->Handle());
  if (!origBrush_) origBrush_ = old;
  COLORREF color = ColorToRGB(brush_->Color());
  // Sets how the background of text and the gaps of broken lines are drawn: in the brush colour
  // for a solid or patterned brush, not at all for a clear or hatched one.
  if (brush_->Style() == bsSolid || brush_->Bitmap()) {
    SetBkColor(handle_, color);
    SetBkMode(handle_, OPAQUE);
  } else {
    // Hatches vanish when the background has the brush's own colour.
    SetBkColor(handle_, ~color & 0xFFFFFF);
    // The mask clears the top byte, which a colour must leave zero: red 0x0000FF gives 0xFFFF00.
    SetBkMode(handle_, TRANSPARENT);
  }
}

// Restores the context's original objects and marks the tools as not selected; the next drawing
// selects them again. csHandleValid stays, as the context itself is still good.
void TCanvas::DeselectHandles() {
  if (handle_) {
    if (state_.Contains(csFontValid) && origFont_) SelectObject(handle_, origFont_);
    if (state_.Contains(csPenValid) && origPen_) SelectObject(handle_, origPen_);
    if (state_.Contains(csBrushValid) && origBrush_) SelectObject(handle_, origBrush_);
  }
  origFont_ = origPen_ = origBrush_ = nullptr;
  state_ -= TCanvasState{csFontValid, csPenValid, csBrushValid};
  // The references go only after the restoring above, because GDI does not delete an object that
  // is still selected.
  selectedFont_.reset();
  selectedPen_.reset();
  selectedBrush_.reset();
}

// Runs on each font notification. If the font is not selected there is nothing to undo; otherwise
// the original is put back first and the reference dropped last, which may delete the old GDI
// font. The new one is selected when next needed.
void TCanvas::FontChanged(TObject*) {
  if (!state_.Contains(csFontValid)) return;
  state_.Exclude(csFontValid);
  if (handle_ && origFont_) SelectObject(handle_, origFont_);
  origFont_ = nullptr;
  selectedFont_.reset();
}

void TCanvas::PenChanged(TObject*) {
  if (!state_.Contains(csPenValid)) return;
  state_.Exclude(csPenValid);
  if (handle_ && origPen_) SelectObject(handle_, origPen_);
  origPen_ = nullptr;
  selectedPen_.reset();
}

// Same order as for the font. Background colour and mode are not reset here; CreateBrush sets them
// again with the next brush.
void TCanvas::BrushChanged(TObject*) {
  if (!state_.Contains(csBrushValid)) return;
  state_.Exclude(csBrushValid);
  if (handle_ && origBrush_) SelectObject(handle_, origBrush_);
  origBrush_ = nullptr;
  selectedBrush_.reset();
}

// Forces font, pen and brush to be selected anew, with their colours and modes, after other code
// has changed them on the context.
void TCanvas::Refresh() { DeselectHandles(); }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Lock() {
  EnterCriticalSection(&lock_);
  // Counted only while the section is held, so the count needs no protection of its own. The same
  // thread may lock again, but must unlock as many times.
  ++lockCount_;
}

bool TCanvas::TryLock() {
  // Does not wait: false means another thread has the canvas, and Unlock must not be called then.
  if (!TryEnterCriticalSection(&lock_)) return false;
  ++lockCount_;
  return true;
}

void TCanvas::Unlock() {
  --lockCount_;
  LeaveCriticalSection(&lock_);
}

TPoint TCanvas::PenPos() {
  RequiredState({csHandleValid});
  TPoint p{};
  GetCurrentPositionEx(handle_, &p);
  return p;
}

TColor TCanvas::Pixels(int X, int Y) {
  RequiredState({csHandleValid});
  // A point outside the clipping region gives CLR_INVALID, which becomes -1 as a colour.
  return TColor(GetPixel(handle_, X, Y));
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  SetPixel(handle_, X, Y, ColorToRGB(Value));
  Changed();
}

TRect TCanvas::ClipRect() {
  RequiredState({csHandleValid});
  TRect r{};
  GetClipBox(handle_, &r);
  return r;
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  ::Arc(handle_, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Chord(handle_, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  Changing();
  // The shape is filled as well as outlined, so both pen and brush must be selected.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Pie(handle_, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  if (!Canvas) return;
  Changing();
  // No pen is used, but font and brush are: selecting them sets the text and background colours,
  // by which GDI converts between monochrome and colour bitmaps.
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // Not Canvas->Handle(), which would raise OnChanging on a canvas that is only read.
  Canvas->RequiredState({csHandleValid, csFontValid, csBrushValid});
  StretchBlt(handle_, Dest.left, Dest.top, RectWidth(Dest), RectHeight(Dest), Canvas->handle_, Source.left, Source.top,
             RectWidth(Source), RectHeight(Source), copyMode_);
  Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  // Draws at the graphic's own size by passing a rectangle of exactly that size.
  StretchDraw(Bounds(X, Y, Graphic->Width(), Graphic->Height()), Graphic);
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  RequiredState({csHandleValid});
  // Monochrome sources take these two colours.
  SetBkColor(handle_, ColorToRGB(brush_->Color()));
  // Set directly on the context, so no font or brush need be selected for them.
  SetTextColor(handle_, ColorToRGB(font_->Color()));
  Graphic->Draw(this, Rect);
}

void TCanvas::DrawFocusRect(const TRect& Rect) {
  Changing();
  // The rectangle is drawn by XOR, so drawing it a second time at the same place removes it.
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(handle_, &Rect);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(handle_, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::FillRect(const TRect& Rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(handle_, &Rect, brush_->Handle());
  Changed();
}

void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  // With fsSurface the fill spreads over the area that has the given colour; otherwise it spreads
  // until it meets that colour as a border.
  ExtFloodFill(handle_, X, Y, ColorToRGB(Color), FillStyle == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  Changed();
}

void TCanvas::FrameRect(const TRect& Rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(handle_, &Rect, brush_->Handle());
  Changed();
}

void TCanvas::LineTo(int X, int Y) {
  Changing();
  // The brush is required above although a line is not filled: the gaps of a dashed pen take the
  // background colour and mode that CreateBrush sets.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(handle_, X, Y);
  Changed();
}

// Draws nothing, so neither OnChanging nor OnChange is raised.
void TCanvas::MoveTo(int X, int Y) {
  RequiredState({csHandleValid});
  MoveToEx(handle_, X, Y, nullptr);
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  // Nothing to draw, so listeners are not told of a change either.
  if (Points.empty()) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(handle_, Points.data(), int(Points.size()));
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(handle_, Points.data(), int(Points.size()));
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(handle_, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Changing();
  // X3 and Y3 are the width and height of the ellipse that rounds the corners, not a point.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(handle_, X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  ExtTextOutA(handle_, X, Y, 0, nullptr, Text.data(), UINT(Text.size()), nullptr);
  // Leaves the pen position at the end of the text, so a following call can go on from there: text
  // 30 wide at X 10 leaves it at 40.
  MoveToEx(handle_, X + TextWidth(Text), Y, nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& Rect, int X, int Y, const std::string& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // The text is cut at the rectangle. Unless the brush is clear, the whole rectangle is also
  // filled with the background colour, not just the part behind the letters. The pen position is
  // not moved, unlike TextOut.
  UINT options = ETO_CLIPPED;
  if (brush_->Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(handle_, X, Y, options, &Rect, Text.data(), UINT(Text.size()), nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(const std::string& Text) {
  RequiredState({csHandleValid, csFontValid});
  // Stays zero by zero if the measuring call fails.
  SIZE size{0, 0};
  GetTextExtentPoint32A(handle_, Text.data(), int(Text.size()), &size);
  return size;
}

// Draws Source stretched to Dest, with the pixels of the given colour replaced by this canvas's
// brush. The result is put together in memory and copied to the canvas in one step, so no
// half-finished picture shows.
void TCanvas::BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color) {
  if (!Bitmap || Bitmap->Empty()) return;
  const int w = RectWidth(Dest), h = RectHeight(Dest);
  if (w <= 0 || h <= 0) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  TCanvas* src = Bitmap->Canvas();
  src->RequiredState({csHandleValid});
  HDC srcDC = src->handle_;
  const int sw = RectWidth(Source), sh = RectHeight(Source);

  // The picture at the destination's size, then a mask of Color's pixels.
  HDC imageDC = CreateCompatibleDC(handle_);
  HBITMAP image = CreateCompatibleBitmap(handle_, w, h);
  HGDIOBJ oldImage = SelectObject(imageDC, image);
  // This mode drops or repeats pixels instead of blending them, so those in the key colour keep
  // exactly that value and the mask can find them.
  SetStretchBltMode(imageDC, COLORONCOLOR);
  StretchBlt(imageDC, 0, 0, w, h, srcDC, Source.left, Source.top, sw, sh, SRCCOPY);
  HDC maskDC = CreateCompatibleDC(handle_);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(maskDC, mask);
  // When a colour bitmap is copied to a monochrome one, pixels equal to the source context's
  // background colour become 1 and all others 0.
  COLORREF oldBk = SetBkColor(imageDC, ColorToRGB(Color));
  BitBlt(maskDC, 0, 0, w, h, imageDC, 0, 0, SRCCOPY);  // 1 where the colour was
  SetBkColor(imageDC, oldBk);

  // Where the mask is 1 the brush shows, elsewhere the picture: D ^ (S & (P ^ D)).
  HGDIOBJ oldBrush = SelectObject(imageDC, brush_->Handle());
  // In the copy back from monochrome, 1 now becomes white and 0 black, so the mask works on all
  // bits of a pixel.
  SetBkColor(imageDC, RGB(255, 255, 255));
  SetTextColor(imageDC, RGB(0, 0, 0));
  // Traced through the formula above: with S all ones, D ^ (P ^ D) leaves P, the brush; with S
  // zero, D ^ 0 leaves D, the picture.
  BitBlt(imageDC, 0, 0, w, h, maskDC, 0, 0, 0x00E20746);
  SelectObject(imageDC, oldBrush);
  BitBlt(handle_, Dest.left, Dest.top, w, h, imageDC, 0, 0, SRCCOPY);

  // Each bitmap is deselected before it is deleted, since GDI will not delete one that is selected
  // in a context.
  SelectObject(maskDC, oldMask);
  DeleteObject(mask);
  DeleteDC(maskDC);
  SelectObject(imageDC, oldImage);
  DeleteObject(image);
  DeleteDC(imageDC);
  Changed();
}

// ---------------------------------------------------------------------------
// TGraphic.

ORVO_CLASS_INFO(TGraphic)

void TGraphic::SetPaletteModified(bool Value) { paletteModified_ = Value; }

// Setting goes through Changed and so raises OnChange, even when the flag was set already.
// Clearing is silent.
void TGraphic::SetModified(bool Value) {
  if (Value) Changed(this);
  else modified_ = false;
}

void TGraphic::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  transparent_ = Value;
  Changed(this);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  // Others may read the file meanwhile but not write to it.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

void TGraphic::DefineProperties(TFiler* Filer) {
  // The content is streamed as one binary property in the format of LoadFromStream and
  // SaveToStream. An empty graphic writes nothing.
  Filer->DefineBinaryProperty(
      "Data", [this](TStream* Stream) { LoadFromStream(Stream); }, [this](TStream* Stream) { SaveToStream(Stream); },
      !Empty());
}

// Two graphics are equal when they have exactly the same class and save to the same bytes. Both
// are written out in full to find out, which is costly for large pictures; the tests before that
// settle the cheap cases. Two empty graphics of one class are equal.
bool TGraphic::Equals(TGraphic* Graphic) {
  if (!Graphic || Graphic->ClassType() != ClassType()) return false;
  if (Graphic == this) return true;
  if (Empty() || Graphic->Empty()) return Empty() && Graphic->Empty();
  TMemoryStream a, b;
  SaveToStream(&a);
  Graphic->SaveToStream(&b);
  return a.Size() == b.Size() && std::memcmp(a.Memory(), b.Memory(), size_t(a.Size())) == 0;
}

// The parameter is ignored: listeners get this graphic as the sender, whoever caused the change.
void TGraphic::Changed(TObject*) {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                        const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

// Makes a graphic from class information known only at run time; the caller owns it. The class is
// tested before anything is made, so a null or foreign class costs nothing but the exception.
TGraphic* CreateGraphic(TGraphicClass GraphicClass) {
  if (!GraphicClass || !GraphicClass->InheritsFrom(TGraphic::StaticClassType()))
    throw EInvalidGraphic("Not a graphic class");
  TObject* object = GraphicClass->CreateObject();
  auto* graphic = dynamic_cast<TGraphic*>(object);
  if (!graphic) {
    delete object;
    throw EInvalidGraphic("Not a graphic class");
  }
  return graphic;
}

// ---------------------------------------------------------------------------
// The picture and its registries.

namespace {

struct FileFormat {
  std::string extension;  // lower case, no dot
  std::string description;
  TGraphicClass graphicClass;
};
struct ClipboardFormat {
  UINT format;
  TGraphicClass graphicClass;
};

// One lock guards both lists. It is not recursive, so code that holds it must not call
// FileFormatClass or ClipboardFormatClass, which take it themselves.
struct Registry {
  std::mutex lock;
  std::vector<FileFormat> files;
  std::vector<ClipboardFormat> clipboard;
};

// Gives the form in which extensions are stored and compared: ".BMP" and "bmp" both become "bmp".
// Only one leading dot is removed.
std::string NormalExtension(std::string Extension) {
  if (!Extension.empty() && Extension[0] == '.') Extension.erase(0, 1);
  return LowerCase(Extension);
}

// Made on first use and never freed, so that registering and unregistering still work while static
// objects are being destroyed. The searches run from the end, so later registrations take
// precedence over the classes listed here.
Registry& Formats() {
  static Registry* registry = [] {
    auto* r = new Registry;
    // The library's own classes, always first and in this order.
    r->files = {{"bmp", "Bitmaps", TBitmap::StaticClassType()},
                {"ico", "Icons", TIcon::StaticClassType()},
                {"emf", "Enhanced Metafiles", TMetafile::StaticClassType()},
                {"wmf", "Metafiles", TMetafile::StaticClassType()},
                {"jpg", "JPEG Image File", TJPEGImage::StaticClassType()},
                {"jpeg", "JPEG Image File", TJPEGImage::StaticClassType()}};
    r->clipboard = {{CF_BITMAP, TBitmap::StaticClassType()},
                    {CF_ENHMETAFILE, TMetafile::StaticClassType()},
                    {CF_METAFILEPICT, TMetafile::StaticClassType()}};
    return r;
  }();
  return *registry;
}

}  // namespace

ORVO_CLASS_INFO(TPicture)

TPicture::~TPicture() { delete graphic_; }

// Takes ownership of NewGraphic and deletes the old one, so it must not be passed the graphic
// already held. It does not raise OnChange; the callers do that once the picture is complete.
void TPicture::Adopt(TGraphic* NewGraphic) {
  delete graphic_;
  graphic_ = NewGraphic;
  if (graphic_) {
    graphic_->OnChange = TNotifyEvent(this, &TPicture::Changed);
    graphic_->OnProgress = TProgressEvent(this, &TPicture::Progress);
  }
}

// Value is copied, never kept, and stays the caller's. The copy is finished before the old graphic
// is deleted, so a failed Assign leaves the picture as it was, and passing the picture's own
// graphic works. Null empties the picture.
void TPicture::SetGraphic(TGraphic* Value) {
  TGraphic* copy = nullptr;
  if (Value) {
    copy = CreateGraphic(Value->ClassType());
    try {
      copy->Assign(Value);
    } catch (...) {
      delete copy;
      throw;
    }
  }
  Adopt(copy);
  Changed(this);
}

template <class T>
T* TPicture::ForceType() {
  // Asking for a type the picture does not hold discards its content: Bitmap() on a picture with
  // an icon deletes the icon and gives a new, empty bitmap. Test Graphic() first where the content
  // matters.
  if (auto* g = dynamic_cast<T*>(graphic_)) return g;
  Adopt(new T);
  Changed(this);
  return static_cast<T*>(graphic_);
}

TBitmap* TPicture::Bitmap() { return ForceType<TBitmap>(); }
TIcon* TPicture::Icon() { return ForceType<TIcon>(); }
TMetafile* TPicture::Metafile() { return ForceType<TMetafile>(); }

void TPicture::LoadFromFile(const std::string& FileName) {
  // The class is chosen by the file's name, not by its content: "photo.JPG" gives "jpg", so
  // TJPEGImage unless another class was registered for it later.
  std::string ext = NormalExtension(ExtractFileExt(FileName));
  TGraphicClass cls = FileFormatClass(ext);
  if (!cls) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  TGraphic* graphic = CreateGraphic(cls);
  // Connected before loading so that progress is reported meanwhile. OnChange is connected only by
  // Adopt, so the picture reports one change at the end.
  graphic->OnProgress = TProgressEvent(this, &TPicture::Progress);
  try {
    graphic->LoadFromFile(FileName);
  } catch (...) {
    // The picture still holds its former graphic, as Adopt has not run.
    delete graphic;
    throw;
  }
  Adopt(graphic);
  Changed(this);
}

void TPicture::SaveToFile(const std::string& FileName) {
  // The graphic's class decides the format; the extension in the name does not convert it. An
  // empty picture writes no file.
  if (graphic_) graphic_->SaveToFile(FileName);
}

void TPicture::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  TGraphicClass cls = ClipboardFormatClass(Format);
  if (!cls) throw EInvalidGraphic("Unsupported clipboard format");
  TGraphic* graphic = CreateGraphic(cls);
  graphic->OnProgress = TProgressEvent(this, &TPicture::Progress);
  try {
    graphic->LoadFromClipboardFormat(Format, Data, Palette);
  } catch (...) {
    delete graphic;
    throw;
  }
  Adopt(graphic);
  Changed(this);
}

void TPicture::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  // With an empty picture the three output values are left untouched, so callers should set them
  // beforehand.
  if (graphic_) graphic_->SaveToClipboardFormat(Format, Data, Palette);
}

bool TPicture::SupportsClipboardFormat(UINT Format) { return ClipboardFormatClass(Format) != nullptr; }

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    // Takes a copy of the other picture's graphic; if that picture is empty, this one becomes
    // empty too.
    if (picture != this) SetGraphic(picture->Graphic());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    inherited::Assign(Source);
  }
}

void TPicture::AssignTo(TPersistent* Dest) {
  // Lets a graphic be assigned from a picture: it receives the content. An empty picture has
  // nothing to give and falls through to the inherited handling.
  if (auto* graphic = dynamic_cast<TGraphic*>(Dest); graphic && graphic_) {
    graphic->Assign(graphic_);
    return;
  }
  inherited::AssignTo(Dest);
}

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

void TPicture::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                        const std::string& Msg) {
  // The sender stays the graphic that reports, whereas Changed names the picture as sender.
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass GraphicClass) {
  std::string ext = NormalExtension(Extension);
  Registry& r = Formats();
  std::lock_guard<std::mutex> guard(r.lock);
  // Duplicates are not checked for. A second entry for an extension hides the earlier one without
  // removing it.
  r.files.push_back({ext, Description, GraphicClass});
}

void TPicture::RegisterClipboardFormat(UINT Format, TGraphicClass GraphicClass) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> guard(r.lock);
  r.clipboard.push_back({Format, GraphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass GraphicClass) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> guard(r.lock);
  // Removes all entries of exactly this class, the built-in ones included; entries of descendants
  // stay.
  std::erase_if(r.files, [&](const FileFormat& f) { return f.graphicClass == GraphicClass; });
  std::erase_if(r.clipboard, [&](const ClipboardFormat& f) { return f.graphicClass == GraphicClass; });
}

TGraphicClass TPicture::FileFormatClass(const std::string& Extension) {
  std::string ext = NormalExtension(Extension);
  Registry& r = Formats();
  std::lock_guard<std::mutex> guard(r.lock);
  // The last registration wins; removing it brings the earlier one back.
  for (auto f = r.files.rbegin(); f != r.files.rend(); ++f)
    if (f->extension == ext) return f->graphicClass;
  return nullptr;
}

TGraphicClass TPicture::ClipboardFormatClass(UINT Format) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> guard(r.lock);
  // Searched from the end, as for files, so the last registration of a format wins.
  for (auto f = r.clipboard.rbegin(); f != r.clipboard.rend(); ++f)
    if (f->format == Format) return f->graphicClass;
  return nullptr;
}

// Builds the filter text of a file dialog as pairs of description and mask, such as "Bitmaps
// (*.bmp)|*.bmp". With null it covers all classes and begins with an "All" entry that joins the
// masks with semicolons. With a class it lists that class and its descendants, without the "All"
// entry.
std::string TPicture::GraphicFilter(TGraphicClass GraphicClass) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> guard(r.lock);
  std::string masks, entries;
  for (size_t i = 0; i < r.files.size(); ++i) {
    const FileFormat& f = r.files[i];
    // Each extension once, for the class that reads it now.
    bool superseded = std::any_of(r.files.begin() + std::ptrdiff_t(i) + 1, r.files.end(),
                                  [&](const FileFormat& later) { return later.extension == f.extension; });
    // Skipped before the masks are added, so the "All" entry and the single entries cover the same
    // extensions.
    if (superseded || (GraphicClass && !f.graphicClass->InheritsFrom(GraphicClass))) continue;
    std::string mask = "*." + f.extension;
    if (!masks.empty()) masks += ";";
    masks += mask;
    if (!entries.empty()) entries += "|";
    entries += f.description + " (" + mask + ")|" + mask;
  }
  if (GraphicClass) return entries;
  return "All (" + masks + ")|" + masks + (entries.empty() ? "" : "|" + entries);
}

std::string TPicture::GraphicExtension(TGraphicClass GraphicClass) {
  Registry& r = Formats();
  std::lock_guard<std::mutex> guard(r.lock);
  // Searches from the front, unlike FileFormatClass, so the first extension registered is the
  // preferred one: TMetafile gives "emf" and TJPEGImage "jpg". The class must match exactly; a
  // descendant without its own entry gives an empty string.
  for (const FileFormat& f : r.files)
    if (f.graphicClass == GraphicClass) return f.extension;
  return "";
}
