// Colours and cursors with their identifiers, fonts, pens and brushes.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

TEST(Colors, SystemColoursComeFromTheSystemAndOthersStayAsTheyAre) {
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clWindow), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(ColorToRGB(clInfoBk), GetSysColor(COLOR_INFOBK));
  // A COLORREF is 0x00BBGGRR, so red sits in the low byte.
  EXPECT_EQ(ColorToRGB(clRed), COLORREF(0x0000FF));
  EXPECT_EQ(ColorToRGB(0x123456), COLORREF(0x123456));
  // System colours have the top bit set, which makes them negative as signed numbers and keeps
  // them apart from plain RGB values.
  EXPECT_LT(clBtnFace, 0);
  EXPECT_NE(clNone, clDefault);
}

TEST(Colors, IdentifiersAndTextForms) {
  struct Case {
    TColor color;
    const char* text;
  };
  // Each pair is checked in both directions. A colour without a name is written as a dollar sign
  // and eight hex digits, leading zeros included.
  const Case cases[] = {{clBlack, "clBlack"},         {clWhite, "clWhite"},       {clBtnFace, "clBtnFace"},
                        {clWindowText, "clWindowText"}, {clNone, "clNone"},       {clDefault, "clDefault"},
                        {clSilver, "clSilver"},       {0x00123456, "$00123456"}, {TColor(0x02FF0000), "$02FF0000"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToString(c.color), c.text);
    EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
  }
  // Identifiers ignore case; numbers come in any of the library's forms;
  // the aliases read but are never written.
  EXPECT_EQ(StringToColor("CLBTNFACE"), clBtnFace);
  // Decimal 255 is 0x0000FF, the low byte, hence red; 0xFF0000 below fills the third byte, hence
  // blue.
  EXPECT_EQ(StringToColor("255"), clRed);
  EXPECT_EQ(StringToColor("0xFF0000"), clBlue);
  EXPECT_EQ(StringToColor("clLtGray"), clSilver);
  EXPECT_EQ(ColorToString(clLtGray), "clSilver");
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
  EXPECT_THROW(StringToColor(""), EConvertError);

  std::vector<std::string> idents;
  GetColorValues([&](const std::string& ident) { idents.push_back(ident); });
  EXPECT_EQ(idents.front(), "clBlack");
  EXPECT_NE(std::find(idents.begin(), idents.end(), "clInfoBk"), idents.end());
}

TEST(Colors, StreamingFindsTheIdentifiersByTypeName) {
  // Registered with the library before any caller asks for ColorTypeInfo.
  TIntToIdent toIdent = FindIntToIdent(IntegerTypeInfo("TColor"));
  TIdentToInt toInt = FindIdentToInt(IntegerTypeInfo("TColor"));
  ASSERT_TRUE(toIdent && toInt);
  std::string ident;
  EXPECT_TRUE(toIdent(clHighlight, ident));
  EXPECT_EQ(ident, "clHighlight");
  int value = 0;
  EXPECT_TRUE(toInt("clAqua", value));
  EXPECT_EQ(value, clAqua);
  // A colour without a name makes the function return false; it does not produce a number as text.
  EXPECT_FALSE(toIdent(0x123456, ident));

  TIntToIdent cursorToIdent = FindIntToIdent(IntegerTypeInfo("TCursor"));
  ASSERT_TRUE(cursorToIdent);
  EXPECT_TRUE(cursorToIdent(crHourGlass, ident));
  EXPECT_EQ(ident, "crHourGlass");
  // Asked for last on purpose: calling it earlier could have done the registration that this test
  // expects to be there already.
  EXPECT_EQ(ColorTypeInfo(), IntegerTypeInfo("TColor"));
}

TEST(Cursors, IdentifiersAndNumbers) {
  struct Case {
    TCursor cursor;
    const char* text;
  };
  // Cursor numbers without a name are written in plain decimal, negative ones too.
  const Case cases[] = {{crDefault, "crDefault"}, {crArrow, "crArrow"},   {crHourGlass, "crHourGlass"},
                        {crSizeNESW, "crSizeNESW"}, {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"},
                        {5, "5"},                   {-40, "-40"}};
  for (const Case& c : cases) {
    EXPECT_EQ(CursorToString(c.cursor), c.text);
    EXPECT_EQ(StringToCursor(c.text), c.cursor);
  }
  EXPECT_EQ(StringToCursor("crSize"), crSizeAll);
  EXPECT_THROW(StringToCursor("crNothing"), EConvertError);
}

TEST(ScreenDepth, TestsCanPretendAnotherDepth) {
  // Noted before any override, to check at the end that the real depth comes back.
  const int real = ScreenBitsPerPixel();
  EXPECT_GE(real, 8);
  for (int depth : {8, 16, 24, 32}) {
    SetScreenBitsPerPixel(depth);
    EXPECT_EQ(ScreenBitsPerPixel(), depth);
    EXPECT_EQ(ScreenIsPaletteDevice(), depth <= 8);
  }
  // Zero ends the pretence. The call returns the depth in force until then, 32 from the last turn
  // of the loop.
  EXPECT_EQ(SetScreenBitsPerPixel(0), 32);
  EXPECT_EQ(ScreenBitsPerPixel(), real);
}

// Reads back what GDI stored for the handle. The structure is zeroed first, so a failed call gives
// an empty description and not stray data.
LOGFONTA FontOf(HFONT font) {
  LOGFONTA lf{};
  GetObjectA(font, sizeof(lf), &lf);
  return lf;
}

TEST(Font, DefaultsAndSizeInPoints) {
  TFont font;
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  EXPECT_EQ(font.Size(), 8);
  // A negative height measures the characters without their internal leading. At 96 pixels per
  // inch, 8 points are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11, so the height is -11.
  EXPECT_EQ(font.Height(), -MulDiv(8, font.PixelsPerInch(), 72));
  EXPECT_EQ(font.Color(), clWindowText);
  EXPECT_TRUE(font.Style().Empty());
  font.SetSize(12);
  EXPECT_EQ(font.Height(), -MulDiv(12, font.PixelsPerInch(), 72));
  EXPECT_EQ(font.Size(), 12);
  font.SetPixelsPerInch(300);  // a printer's
  // Set after the resolution, so the points are converted with 300: 10 * 300 / 72 = 41.67, giving
  // -42.
  font.SetSize(10);
  EXPECT_EQ(font.Height(), -MulDiv(10, 300, 72));
}

TEST(Font, EveryChangeFiresOnceAndMakesANewHandle) {
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &font);
    ++changes;
  };
  HFONT first = font.Handle();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(font.Handle(), first);  // kept while nothing changes

  font.SetName("Arial");
  font.SetName("Arial");
  font.SetSize(20);
  font.SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
  font.SetCharset(ANSI_CHARSET);
  font.SetPitch(fpFixed);
  font.SetColor(clRed);
  // Name, size, style, charset, pitch and colour make six. The repeated name changes nothing and
  // does not count, and four style flags set together are one change.
  EXPECT_EQ(changes, 6);

  LOGFONTA lf = FontOf(font.Handle());
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(lf.lfHeight, font.Height());
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic && lf.lfUnderline && lf.lfStrikeOut);
  EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
  // The low two bits hold the pitch; the bits above them hold the font family and are left out.
  EXPECT_EQ(lf.lfPitchAndFamily & 3, FIXED_PITCH);
}

TEST(Font, AdoptsHandlesIncludingStockFontsAndAssigns) {
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject*) { ++changes; };
  HFONT stock = HFONT(GetStockObject(DEFAULT_GUI_FONT));
  font.SetHandle(stock);
  EXPECT_EQ(font.Handle(), stock);
  LOGFONTA lf = FontOf(stock);
  EXPECT_EQ(font.Name(), lf.lfFaceName);
  EXPECT_EQ(font.Height(), lf.lfHeight);
  // Name, height and the rest all change with the handle, yet it is reported once.
  EXPECT_EQ(changes, 1);
  font.SetSize(30);  // lets the stock font go
  EXPECT_NE(font.Handle(), stock);
  EXPECT_EQ(GetObjectType(stock), DWORD(OBJ_FONT));

  LOGFONTA bold{};
  bold.lfHeight = -20;
  bold.lfWeight = FW_BOLD;
  lstrcpyA(bold.lfFaceName, "Courier New");
  HFONT own = CreateFontIndirectA(&bold);
  TFont adopter;
  adopter.SetHandle(own);
  EXPECT_EQ(adopter.Name(), "Courier New");
  EXPECT_TRUE(adopter.Style().Contains(fsBold));
  adopter.SetName("Arial");  // the adopted handle is the font's to delete
  // Asks for the handle so that the font really makes the Arial one; by then the adopted handle
  // must be gone.
  adopter.Handle();
  // GetObjectType returns 0 for a handle that no longer names an object.
  EXPECT_EQ(GetObjectType(own), 0u);

  TFont copy;
  copy.Assign(&font);
  EXPECT_EQ(copy.Name(), font.Name());
  EXPECT_EQ(copy.Height(), font.Height());
  TPen pen;
  // A pen is no source for a font, so the assignment throws and does not quietly do nothing.
  EXPECT_THROW(copy.Assign(&pen), EConvertError);
}

TEST(Font, PublishedPropertiesCarryTheirTypes) {
  TFont font;
  // A set property travels as an integer bit mask, which is why the styles are turned into one
  // first.
  SetOrdProp(&font, "Style", int(TFontStyles{fsBold, fsItalic}.Mask()));
  EXPECT_TRUE(font.Style().Contains(fsItalic));
  // Compares the type descriptions themselves: this link is how streaming gets from the property
  // to the colour identifiers.
  EXPECT_EQ(GetPropInfo(&font, "Color")->PropType, IntegerTypeInfo("TColor"));
  EXPECT_EQ(GetPropInfo(&font, "Style")->PropType->Kind, tkSet);
  SetStrProp(&font, "Name", "Tahoma");
  EXPECT_EQ(font.Name(), "Tahoma");
  TPen pen;
  SetOrdProp(&pen, "Mode", pmXor);
  EXPECT_EQ(pen.Mode(), pmXor);
}

TEST(Pen, StylesWidthAndColourMakeTheHandle) {
  struct Case {
    TPenStyle style;
    UINT expected;
  };
  const Case cases[] = {{psSolid, PS_SOLID},     {psDash, PS_DASH},       {psDot, PS_DOT},
                        {psDashDot, PS_DASHDOT}, {psDashDotDot, PS_DASHDOTDOT}, {psClear, PS_NULL},
                        {psInsideFrame, PS_INSIDEFRAME}};
  for (const Case& c : cases) {
    TPen pen;
    pen.SetStyle(c.style);
    pen.SetColor(clBlue);
    LOGPEN lp{};
    // Must succeed before the fields are looked at; otherwise the zeroed structure would be
    // compared, and a style of 0 is PS_SOLID.
    ASSERT_TRUE(GetObjectA(pen.Handle(), sizeof(lp), &lp));
    EXPECT_EQ(lp.lopnStyle, c.expected) << int(c.style);
    if (c.style != psClear) {
      EXPECT_EQ(lp.lopnColor, COLORREF(0xFF0000));  // GDI drops a null pen's colour
    }
  }
  TPen pen;
  int changes = 0;
  pen.OnChange = [&](TObject*) { ++changes; };
  pen.SetWidth(3);
  pen.SetWidth(3);
  pen.SetMode(pmNot);
  // Width and mode count once each, the repeated width not at all. The mode is no part of a LOGPEN
  // but belongs to the device context, and still has to be reported.
  EXPECT_EQ(changes, 2);
  LOGPEN lp{};
  GetObjectA(pen.Handle(), sizeof(lp), &lp);
  EXPECT_EQ(lp.lopnWidth.x, 3);
}

TEST(Brush, SolidClearHatchedAndPatternHandles) {
  TBrush brush;
  EXPECT_EQ(brush.Color(), clWhite);
  LOGBRUSH lb{};
  GetObjectA(brush.Handle(), sizeof(lb), &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
  EXPECT_EQ(lb.lbColor, COLORREF(0xFFFFFF));

  brush.SetStyle(bsClear);
  GetObjectA(brush.Handle(), sizeof(lb), &lb);
  // A hollow brush paints nothing, which is how bsClear leaves the background alone.
  EXPECT_EQ(lb.lbStyle, UINT(BS_HOLLOW));
  brush.SetColor(clRed);  // a colour makes the brush visible again
  EXPECT_EQ(brush.Style(), bsSolid);

  brush.SetStyle(bsDiagCross);
  GetObjectA(brush.Handle(), sizeof(lb), &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
  // For a hatched brush this field holds the pattern's constant.
  EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_DIAGCROSS));

  TBitmap pattern;
  pattern.SetSize(8, 8);
  brush.SetBitmap(&pattern);
  GetObjectA(brush.Handle(), sizeof(lb), &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_PATTERN));
  // The bitmap is declared after the brush and so destroyed before it; it is detached here while
  // it still exists.
  brush.SetBitmap(nullptr);
}

}  // namespace
