// Pixel operations on packed DIBs, portable (no Windows header). Each reads
// a validated view and writes a new DIB through the allocator; the source is
// never changed. Each returns 0 or a kit error code.
#pragma once
#include "dib.h"

namespace pixio {

// Same layout, same pixels.
int CopyDib(const DibView& src, DibAllocator& alloc, DibOut* out);
// Left and right exchanged.
int FlipHorizontal(const DibView& src, DibAllocator& alloc, DibOut* out);
// Top and bottom exchanged.
int FlipVertical(const DibView& src, DibAllocator& alloc, DibOut* out);
// Clockwise by 90, 180 and 270 degrees; same layout.
int Rotate90(const DibView& src, DibAllocator& alloc, DibOut* out);
int Rotate180(const DibView& src, DibAllocator& alloc, DibOut* out);
int Rotate270(const DibView& src, DibAllocator& alloc, DibOut* out);
// Clockwise by any angle; multiples of 90 take the exact routines. Others
// give a bilinear 24-bit result (32-bit for 32-bit input) with white where
// the image does not reach. expand: the result holds the whole image;
// otherwise it keeps the source size.
int RotateAny(const DibView& src, int degrees, bool expand, DibAllocator& alloc, DibOut* out);
// Horizontal shear by xDegrees, then vertical shear by yDegrees (each within
// +-kMaxSkewDegrees); the result holds the whole image, white elsewhere.
inline constexpr int kMaxSkewDegrees = 80;
int Skew(const DibView& src, int xDegrees, int yDegrees, DibAllocator& alloc, DibOut* out);
// Brightness and contrast from -100 to 100 (clamped); colour tables are
// adjusted instead of pixels.
int BrightnessContrast(const DibView& src, int brightness, int contrast, DibAllocator& alloc,
                       DibOut* out);
// Every colour channel c becomes 255 - c.
int Invert(const DibView& src, DibAllocator& alloc, DibOut* out);
// 8-bit DIB with a 256-level grey table; luminance 0.299 R + 0.587 G + 0.114 B.
int Grayscale(const DibView& src, DibAllocator& alloc, DibOut* out);
// 1-bit DIB (index 0 black, 1 white); white where the luminance is 128 or more.
int Monochrome(const DibView& src, DibAllocator& alloc, DibOut* out);

// The table that BrightnessContrast applies to each channel.
void BrightnessContrastTable(int brightness, int contrast, uint8_t table[256]);
// Rounded luminance of a colour, 0 to 255.
uint8_t Luminance(const Quad& color);

}  // namespace pixio
