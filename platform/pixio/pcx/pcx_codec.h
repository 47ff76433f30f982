// PCX and DCX at the byte level: no Windows header, so the native build can
// run it under the sanitizers and the fuzzer. The DLL around it turns a
// Raster into a DIB and back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "picture.h"

namespace pixio::pcx {

enum class Status {
  Ok,
  Truncated,    // the data ends before the picture does
  NotPcx,       // no PCX or DCX signature
  BadHeader,    // a header or DCX page table that contradicts itself
  Unsupported,  // a PCX this codec does not read or cannot write
  TooLarge,     // beyond the pixel limit
  BadPage,      // no such DCX page
  DcxFull,      // the page table has no free entry
  NoMemory,     // no memory for the picture
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A picture between the codec and its callers: top row first.
// depth 1, 4 or 8: one palette index per byte, palette of up to 2^depth
// entries; depth 24: three bytes r, g, b per pixel, no palette.
struct Raster {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 8;
  std::vector<Rgb> palette;
  std::vector<uint8_t> pixels;

  size_t BytesPerPixel() const { return depth == 24 ? 3 : 1; }
  size_t RowBytes() const { return size_t(width) * BytesPerPixel(); }
};

template <typename T>
using Result = std::variant<T, Status>;

// Largest picture either direction accepts, in pixels.
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// The 128-byte file header, as stored.
#pragma pack(push, 1)
struct PcxHeader {
  uint8_t manufacturer;  // always 0x0A
  uint8_t version;
  uint8_t encoding;      // 1: run-length coded
  uint8_t bitsPerPixel;  // per plane
  uint16_t xMin, yMin, xMax, yMax;
  uint16_t hDpi, vDpi;
  uint8_t egaPalette[48];
  uint8_t reserved;
  uint8_t planes;
  uint16_t bytesPerLine;  // per plane, even
  uint16_t paletteInfo;   // 1 colour, 2 grey
  uint16_t hScreen, vScreen;
  uint8_t filler[54];
};
#pragma pack(pop)
static_assert(sizeof(PcxHeader) == 128);

Result<Raster> DecodePcx(std::span<const uint8_t> file);
// The same into a picture, whose store may keep its rows; code: the kit's
// code of a picture that could not be allocated (with Status::NoMemory).
Status DecodePcx(std::span<const uint8_t> file, formats::Picture* picture, int* code);
// Chooses the smallest layout that keeps every colour: black-and-white
// single plane, 16 colours in four bit planes, 256 colours with the trailing
// palette, or 24-bit as three planes.
Result<std::vector<uint8_t>> EncodePcx(const Raster& raster);

// DCX: a 4-byte magic, a table of up to 1023 page offsets ended by 0, pages.
inline constexpr uint32_t kDcxMagic = 987654321;
inline constexpr size_t kDcxMaxPages = 1023;
inline constexpr size_t kDcxTableBytes = 4 + 4 * (kDcxMaxPages + 1);

Result<size_t> DcxPageCount(std::span<const uint8_t> file);
// The bytes of one page, from its offset to the next page or the file's end.
Result<std::span<const uint8_t>> DcxPage(std::span<const uint8_t> file, size_t index);
std::vector<uint8_t> DcxEmpty();
// The whole new file: the old one with the page appended.
Result<std::vector<uint8_t>> DcxAppend(std::span<const uint8_t> file,
                                       std::span<const uint8_t> page);

}  // namespace pixio::pcx
