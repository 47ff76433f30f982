#include "menuglyphs.h"

#include <vector>

#include "menuunit.h"

namespace AnimatedMenus98 {

namespace {

// The pixels of a bitmap as 0x00RRGGBB, top row first; false when it
// cannot be read.
bool ReadPixels(HBITMAP Bitmap, int& Width, int& Height, std::vector<COLORREF>& Pixels) {
  BITMAP info{};
  if (!Bitmap || !GetObjectA(Bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight == 0) return false;
  Width = info.bmWidth;
  Height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = Width;
  bi.bmiHeader.biHeight = -Height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  Pixels.assign(size_t(Width) * size_t(Height), 0);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, Bitmap, 0, UINT(Height), Pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  for (COLORREF& p : Pixels) p &= 0xFFFFFF;
  return rows == Height;
}

COLORREF KeyColour(int Height, int Width, const std::vector<COLORREF>& Pixels) {
  const int row = Height > 15 ? 15 : Height - 1;
  return Pixels[size_t(row) * size_t(Width)];
}

// As a GDI colour (0x00BBGGRR) from a DIB pixel (0x00RRGGBB).
COLORREF ToColorRef(COLORREF Pixel) { return RGB((Pixel >> 16) & 0xFF, (Pixel >> 8) & 0xFF, Pixel & 0xFF); }

}  // namespace

void DrawGlyphTransparent(TCanvas* Canvas, int X, int Y, HBITMAP Bitmap) {
  int w = 0, h = 0;
  std::vector<COLORREF> pixels;
  if (!ReadPixels(Bitmap, w, h, pixels)) return;
  const COLORREF key = KeyColour(h, w, pixels);
  Canvas->Changing();
  HDC dc = Canvas->Handle();
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const COLORREF p = pixels[size_t(j) * size_t(w) + size_t(i)];
      if (p != key) SetPixelV(dc, X + i, Y + j, ToColorRef(p));
    }
  Canvas->Changed();
}

void DrawGlyphEmbossed(TCanvas* Canvas, int X, int Y, HBITMAP Bitmap) {
  int w = 0, h = 0;
  std::vector<COLORREF> pixels;
  if (!ReadPixels(Bitmap, w, h, pixels)) return;
  const COLORREF key = KeyColour(h, w, pixels);
  Canvas->Changing();
  HDC dc = Canvas->Handle();
  const struct {
    int offset;
    TColor colour;
  } passes[] = {{1, clBtnHighlight}, {0, clBtnShadow}};
  for (const auto& pass : passes) {
    const COLORREF colour = ColorToRGB(pass.colour);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const COLORREF p = pixels[size_t(j) * size_t(w) + size_t(i)];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (p != key && r <= 132 && g <= 128 && b <= 132)
          SetPixelV(dc, X + i + pass.offset, Y + j + pass.offset, colour);
      }
  }
  Canvas->Changed();
}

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
