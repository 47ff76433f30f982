// The BMP file format and colour reduction, byte by byte: no Windows header,
// so the native build can fuzz the reader. TBitmap turns a Dib into a DIB
// section and back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bmpcodec {

// A device-independent bitmap as GDI takes it: rows bottom-up, each padded
// to a multiple of 4 bytes. Colours are 0x00RRGGBB, the byte order of an
// RGBQUAD in memory.
struct Dib {
  int width = 0;
  int height = 0;
  int bitCount = 0;  // 1, 4, 8, 16, 24 or 32
  // 16 bits: 5-6-5 bit fields; otherwise 5-5-5.
  bool rgb565 = false;
  // 1 to 8 bits: exactly 2^bitCount entries (black beyond the file's own).
  std::vector<uint32_t> colors;
  // The resolution, 0 when unknown.
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  std::vector<uint8_t> bits;

  size_t Stride() const;
};

size_t StrideOf(int width, int bitCount);

// The largest image the reader makes, in bytes of pixels.
inline constexpr uint64_t kMaxImageBytes = uint64_t(512) << 20;

// A BMP file: file header, info header (12 bytes, OS/2 2.x, or 40 bytes and
// larger), colours, pixels (uncompressed, RLE4, RLE8 or bit fields), top-down
// or bottom-up. 16-bit 5-5-5 and 5-6-5 and 32-bit 8-8-8 images keep their
// depth; other bit fields become 24 bits. On failure Error says why.
// Consumed: the bytes the file takes (its declared size when plausible).
// MaxBytes: images larger than this are refused ("too large").
bool DecodeFile(const uint8_t* Data, size_t Size, Dib& Out, std::string& Error, size_t* Consumed = nullptr,
                uint64_t MaxBytes = kMaxImageBytes);
// A BMP file whose pixels DecodeFile would take as they stand (uncompressed,
// bottom-up, at a depth it keeps), told from its first HeadSize bytes:
// Out as DecodeFile makes it but without its bits, which are the FileSize
// file's bytes from BitsAt on, and Consumed as DecodeFile gives it. False
// for any other file (or too short a head): DecodeFile must read it.
bool PlainLayout(const uint8_t* Head, size_t HeadSize, uint64_t FileSize, Dib& Out, size_t& BitsAt,
                 size_t& Consumed, uint64_t MaxBytes = kMaxImageBytes);
// A packed DIB (info header, colours, pixels): bitmap resources, CF_DIB.
bool DecodePackedDib(const uint8_t* Data, size_t Size, Dib& Out, std::string& Error,
                     uint64_t MaxBytes = kMaxImageBytes);
// A BMP file at the Dib's own depth: a 40-byte header, or for 16-bit 5-6-5
// a 108-byte one with the bit fields; the fourth byte of 32-bit pixels is
// written as 0 (readers take it for alpha otherwise).
std::vector<uint8_t> EncodeFile(const Dib& In);
// The file's bytes before the pixels, as EncodeFile writes them (In.bits
// is not read): for writers that put the pixels out themselves.
std::vector<uint8_t> EncodeHeader(const Dib& In);

// Colour reduction of 0x00RRGGBB pixels to at most MaxColors colours: the
// exact colours when there are no more; otherwise black and white for 2,
// and a median cut for more, each pixel taking the nearest colour.
struct Reduced {
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;  // one per pixel, in the input's order
};
Reduced ReduceColors(const uint32_t* Pixels, size_t Count, int MaxColors);
// The index of the palette colour nearest to Color (squared RGB distance).
int NearestColor(const std::vector<uint32_t>& Palette, uint32_t Color);

}  // namespace bmpcodec
