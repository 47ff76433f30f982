// A picture in the plain form the format DLLs (TIFF, PNG, GIF, PCX) decode
// into and encode from. No Windows header: the codecs that fill it build
// natively too, for the sanitizers and the fuzzers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "dib.h"
#include "pixio_errors.h"

namespace pixio::formats {

// Top row first. Depth 1, 4 or 8: one palette index per byte and the
// colours; depth 24: bytes r, g, b per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  int depth = 24;
  std::vector<Quad> colors;
  std::vector<uint8_t> pixels;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;

  size_t BytesPerPixel() const { return depth == 24 ? 3 : 1; }
  size_t RowBytes() const { return size_t(width) * BytesPerPixel(); }
  uint8_t* Row(int y) { return pixels.data() + size_t(y) * RowBytes(); }
  const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * RowBytes(); }
  // Sizes the pixel buffer; 0 or a kit code when the picture is too large.
  int Allocate() {
    if (width <= 0 || height <= 0) return kErrEmptyImage;
    if (width > kMaxDimension || height > kMaxDimension) return kErrTooLarge;
    const uint64_t bytes = uint64_t(RowBytes()) * uint64_t(height);
    if (bytes > uint64_t(kMaxBitsBytes)) return kErrTooLarge;
    try {
      pixels.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
      return kErrNoMemory;
    }
    return kErrNone;
  }
};

}  // namespace pixio::formats
