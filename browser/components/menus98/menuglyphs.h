// The small drawing routines the popup windows and the bar buttons share:
// glyphs drawn with their key colour transparent or embossed, the dotted
// pattern behind a check mark, and the item bitmaps "AM98_..." found among
// the program's resources by an item's name or caption.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "graphics.h"

namespace AnimatedMenus98 {

// The pixels of a bitmap as 0x00RRGGBB, top row first; false when it
// cannot be read.
bool ReadBitmapPixels(HBITMAP Bitmap, int& Width, int& Height, std::vector<DWORD>& Pixels);
// Writes such pixels into a bitmap of that size.
void WriteBitmapPixels(HBITMAP Bitmap, int Width, int Height, const std::vector<DWORD>& Pixels);

// Every pixel of Bitmap that differs from its key colour (the pixel at
// its left edge, on row 15 or the last row of a smaller picture) is set
// at (X + i, Y + j) of Canvas.
void DrawGlyphTransparent(TCanvas* Canvas, int X, int Y, HBITMAP Bitmap);
// The dark pixels (red and blue at most 132, green at most 128) that are
// not the key colour, drawn once at (+1, +1) in clBtnHighlight and once in
// place in clBtnShadow.
void DrawGlyphEmbossed(TCanvas* Canvas, int X, int Y, HBITMAP Bitmap);

// The 8 x 8 pattern of clBtnHighlight and clBtnFace (the unit's, made on
// first use).
TBitmap* MakeCheckPattern();
// Frees the pattern (the system colours changed).
void FreeCheckPattern();

// The bitmap resource "AM98_" + the letters of Text upper-cased (every
// other character dropped), or 0 when the program has none. The caller
// owns the handle.
HBITMAP LoadItemBitmap(const std::string& Text);

}  // namespace AnimatedMenus98
