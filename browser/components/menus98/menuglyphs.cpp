/*
 * Moves bitmaps in and out of plain 32-bit pixel arrays and draws menu glyphs from them, either in
 * their own colours or embossed. Both drawing functions read the glyph through ForEachGlyphPixel,
 * which leaves out the key colour, and so through ReadBitmapPixels. A check pattern shared through
 * Unit() and a loader for item bitmaps in the program's resources complete the set.
 */
#include "menuglyphs.h"

#include <algorithm>
#include <vector>

#include "menuunit.h"

namespace AnimatedMenus98 {

namespace {

BITMAPINFO TopDown32(int Width, int Height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = Width;
  // A negative height puts the top row first, so pixel (x, y) is at index y * Width + x.
  bi.bmiHeader.biHeight = -Height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

// As a GDI colour (0x00BBGGRR) from a pixel (0x00RRGGBB).
COLORREF ToColorRef(DWORD Pixel) { return RGB((Pixel >> 16) & 0xFF, (Pixel >> 8) & 0xFF, Pixel & 0xFF); }

// Calls Draw(i, j, pixel) for every pixel of a glyph that is not its key
// colour (the left pixel of row 15, or of the last row of a smaller one).
template <class Draw>
void ForEachGlyphPixel(HBITMAP Bitmap, Draw Pixel) {
  int w = 0, h = 0;
  std::vector<DWORD> pixels;
  if (!ReadBitmapPixels(Bitmap, w, h, pixels)) return;
  // A glyph of 16 by 16 takes its key from index 240, one 10 wide and 8 high from index 70.
  const DWORD key = pixels[size_t(std::min(h - 1, 15)) * size_t(w)];
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (const DWORD p = pixels[size_t(j) * size_t(w) + size_t(i)]; p != key) Pixel(i, j, p);
}

}  // namespace

// Returns false for a null or unreadable bitmap and for a short read; in the last case Width,
// Height and Pixels have already been changed, so callers must check the result first.
bool ReadBitmapPixels(HBITMAP Bitmap, int& Width, int& Height, std::vector<DWORD>& Pixels) {
  BITMAP info{};
  if (!Bitmap || !GetObjectA(Bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight == 0) return false;
  Width = info.bmWidth;
  Height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  BITMAPINFO bi = TopDown32(Width, Height);
  Pixels.assign(size_t(Width) * size_t(Height), 0);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, Bitmap, 0, UINT(Height), Pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // The unused top byte is cleared so that pixels compare equal by colour alone.
  for (DWORD& p : Pixels) p &= 0xFFFFFF;
  return rows == Height;
}

// Pixels must hold at least Width * Height entries, top row first.
void WriteBitmapPixels(HBITMAP Bitmap, int Width, int Height, const std::vector<DWORD>& Pixels) {
  BITMAPINFO bi = TopDown32(Width, Height);
  HDC dc = GetDC(nullptr);
  SetDIBits(dc, Bitmap, 0, UINT(Height), Pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
}

void DrawGlyphTransparent(TCanvas* Canvas, int X, int Y, HBITMAP Bitmap) {
  Canvas->Changing();
  HDC dc = Canvas->Handle();
  ForEachGlyphPixel(Bitmap, [&](int I, int J, DWORD P) { SetPixelV(dc, X + I, Y + J, ToColorRef(P)); });
  Canvas->Changed();
}

void DrawGlyphEmbossed(TCanvas* Canvas, int X, int Y, HBITMAP Bitmap) {
  Canvas->Changing();
  HDC dc = Canvas->Handle();
  // The light copy first, one pixel down and right, then the dark one.
  const struct {
    int offset;
    TColor colour;
  } passes[] = {{1, clBtnHighlight}, {0, clBtnShadow}};
  for (const auto& pass : passes) {
    const COLORREF colour = ColorToRGB(pass.colour);
    ForEachGlyphPixel(Bitmap, [&](int I, int J, DWORD P) {
      const int r = (P >> 16) & 0xFF, g = (P >> 8) & 0xFF, b = P & 0xFF;
      // Only the dark parts of the glyph are embossed: a grey of 128 in each channel is drawn, one
      // of 192 is dropped.
      if (r <= 132 && g <= 128 && b <= 132) SetPixelV(dc, X + I + pass.offset, Y + J + pass.offset, colour);
    });
  }
  Canvas->Changed();
}

// The pattern is built on first use and stays owned by Unit(), so callers must not delete it.
TBitmap* MakeCheckPattern() {
  TUnitState& u = Unit();
  if (!u.CheckPattern) {
    auto* pattern = new TBitmap;
    pattern->SetSize(8, 8);
    TCanvas* c = pattern->Canvas();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) c->SetPixels(x, y, (x % 2) == (y % 2) ? clBtnHighlight : clBtnFace);
    u.CheckPattern = pattern;
  }
  return u.CheckPattern;
}

void FreeCheckPattern() { FreeAndNil(Unit().CheckPattern); }

// Only the letters A to Z count, in capitals: "&Open File..." looks for AM98_OPENFILE, and "Top
// 10" finds the same bitmap as "Top". The result is null when no letters remain or the program has
// no such resource; otherwise the caller owns the handle.
HBITMAP LoadItemBitmap(const std::string& Text) {
  std::string name;
  for (char c : Text) {
    if (c >= 'a' && c <= 'z') name += char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') name += c;
  }
  if (name.empty()) return nullptr;
  name = "AM98_" + name;
  HINSTANCE program = GetModuleHandleA(nullptr);
  if (!FindResourceA(program, name.c_str(), MAKEINTRESOURCEA(2))) return nullptr;  // RT_BITMAP
  return static_cast<HBITMAP>(LoadImageA(program, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

}  // namespace AnimatedMenus98
