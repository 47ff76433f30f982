// The kit's drawing routines: a bitmap (or part of one) put into a
// rectangle unchanged, centred, stretched (keeping proportions or not) or
// tiled, with a transparent colour, a brush copy or a mask; gradients of
// eight shapes; text with the kit's 3D caption effects, rotated too; and
// small helpers (spin arrows, filling a bitmap, an icon as a bitmap).
// All are stateless; rectangles are in the destination canvas's coordinates.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics.h"
#include "jovtextfx.h"

// Fill modes of the bitmap routines.
inline constexpr uint16_t kDrawClip = 0x0001;
inline constexpr uint16_t kDrawCenter = 0x0008;
inline constexpr uint16_t kDrawStretch = 0x0010;
inline constexpr uint16_t kDrawTile = 0x0020;
inline constexpr uint16_t kDrawTransparent = 0x0040;
inline constexpr uint16_t kDrawBrushCopy = 0x0080;
inline constexpr uint16_t kDrawMask = 0x0100;
inline constexpr uint16_t kDrawFullHeight = 0x0200;  // with stretch: keep proportions
inline constexpr uint16_t kDrawFullWidth = 0x0400;
inline constexpr uint16_t kDrawFit = 0x0600;
inline constexpr uint16_t kDrawPalette = 0x1000;

// Gradient shapes, from the first colour to the last.
enum : uint8_t {
  kGradientVertical = 0,    // bands from left to right
  kGradientHorizontal = 1,  // bands from top to bottom
  kGradientRectangles = 2,  // from the centre outwards
  kGradientEllipses = 3,
  kGradientTopLeft = 4,  // rectangles growing from a corner
  kGradientTopRight = 5,
  kGradientBottomLeft = 6,
  kGradientBottomRight = 7,
};
// Gradient flags: kDrawClip, kDrawPalette and off-screen drawing.
inline constexpr uint16_t kGradientOffscreen = 0x0004;

// 3D text flags.
inline constexpr uint8_t kTextEnabled = 0x02;
inline constexpr uint8_t kTextDisabledSunken = 0x04;
inline constexpr uint8_t kTextClip = 0x08;

// Extra is the source bitmap for kDrawBrushCopy and the mask canvas for
// kDrawMask. Nothing is drawn for an empty destination or source.
void DrawBitmapRect(TCanvas* Canvas, const TRect& Dest, TCanvas* SourceCanvas, const TRect& Source,
                    uint16_t Flags, TColor Color, TPersistent* Extra = nullptr);
// With kDrawClip, drawing stays inside Dest moved by ClipOffset (its low 16
// bits in x, its high 16 bits in y; 0 for none).
void DrawBitmapRectClipped(TCanvas* Canvas, const TRect& Dest, TCanvas* SourceCanvas, const TRect& Source,
                           uint16_t Flags, uint32_t ClipOffset, TColor Color, TPersistent* Extra = nullptr);
// The whole bitmap as the source.
void DrawBitmap(TCanvas* Canvas, const TRect& Dest, TBitmap* Bitmap, uint16_t Flags, TColor Color);
void DrawBitmapClipped(TCanvas* Canvas, const TRect& Dest, TBitmap* Bitmap, uint16_t Flags, uint32_t ClipOffset,
                       TColor Color);

void FillGradient(TCanvas* Canvas, const TRect& R, TColor First, TColor Last, int Count, uint8_t Style,
                  uint16_t Flags, uint32_t ClipOffset);
// Count colours from First to Last (system colours through ColorToRGB).
void GradientColors(TColor First, TColor Last, int Count, std::vector<TColor>& List);
// A palette of the colours (owned by the caller); null for none.
HPALETTE CreateColorPalette(const std::vector<TColor>& List);
void FillGradientColors(TCanvas* Canvas, const TRect& R, uint8_t Style, const std::vector<TColor>& Colors,
                        HPALETTE Palette, uint16_t Flags, uint32_t ClipOffset);

// Text (up to 255 characters) with DrawText's Format and Effect's layers
// (plain without an effect). ClipRect null: R.
void Draw3DText(TCanvas* Canvas, const std::string& Text, TJov3DCaption* Effect, const TRect& R, UINT Format,
                uint8_t Flags, const TRect* ClipRect = nullptr);
// R takes the size of the text with the effect and a margin; rotated text
// also sets the effect's position.
void Measure3DText(const std::string& Text, TJov3DCaption* Effect, TRect& R, TFont* Font, bool MultiLine,
                   bool ShowAccel, int Margin);
// The measured text placed in Box by Alignment (0 top-left to 8
// bottom-right, row by row).
void Calc3DTextRect(int Alignment, const std::string& Text, TJov3DCaption* Effect, const TRect& Box, TFont* Font,
                    bool MultiLine, bool ShowAccel, TRect& Out);
void AlignRectIn(int Alignment, const TRect& Inner, const TRect& Box, TRect& Out);

// A solid arrow of Size (2 to 15) with its top-left at (X, Y); disabled
// arrows are embossed.
void DrawArrow(TCanvas* Canvas, int X, int Y, int Size, TColor Color, bool Down, bool Enabled);
// Bitmap sized to R and filled with Color.
void FillBitmap(TBitmap* Bitmap, const TRect& R, TColor Color);
// Bitmap sized to Icon, filled with Color, the icon drawn on it.
void IconToBitmap(TBitmap* Bitmap, TIcon* Icon, TColor Color);
