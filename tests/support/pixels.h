// Pixel images for comparisons: what a DIB, a bitmap or a reference decoder
// shows, as top-down RGBA, and comparisons that report where they differ.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image.h"

namespace orvo::test {

// A packed DIB (BITMAPINFOHEADER or BITMAPCOREHEADER, colour table, bits) at
// 1, 4, 8, 16, 24 or 32 bits, BI_RGB or BI_BITFIELDS, either row order.
Image ImageFromPackedDib(const void* dib);
Image ImageFromDibHandle(HGLOBAL dib);
// A bitmap handle read through GetDIBits at 32 bits (palette optional).
Image ImageFromBitmap(HBITMAP bitmap, HPALETTE palette = nullptr);
// What Paint draws into a Width x Height screen-compatible bitmap filled
// with Background first (when given): a control painted through the
// device context its parent hands over.
Image ImageOfPaint(int Width, int Height, const std::function<void(HDC)>& Paint, HBRUSH Background = nullptr);
// A netpbm file (see ParseNetpbm); empty when unreadable.
Image ReadNetpbm(const std::string& path);

// A logical palette of 256 entries, entry i being Entry(i).
HPALETTE MakePalette256(const std::function<PALETTEENTRY(int)>& Entry);

// RGBA as the programs show it: every pixel composited over white.
Image OverWhite(const Image& rgba);

// Same size and every channel within tolerance; alpha only when asked.
// The failure message lists the first differing pixels.
::testing::AssertionResult SamePixels(const Image& expected, const Image& actual,
                                      int tolerance = 0, bool compareAlpha = false);

// What the screen shows in a rectangle of screen coordinates (windows in
// front included).
Image ImageFromScreen(const RECT& Rect);

// Where Picture shows inside Where with its Key pixels see-through (a
// glyph on a button): every other pixel of Picture matches exactly. The
// top-left corner of the first place found, or {-1, -1}.
POINT FindPicture(const Image& Where, const Image& Picture, Rgba Key);

}  // namespace orvo::test
