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

struct Picture;

// Memory for a picture's 8- and 24-bit rows that a caller keeps (a bitmap's
// or a DIB's: bottom row last in memory, blue before red), so that a
// decoder writes the pixels where they are used, not into a copy.
class RowStore {
 public:
  virtual ~RowStore() = default;
  // The picture's top row and the step (in bytes, may be negative) to the
  // next, for its size, depth and resolution; null leaves the picture its
  // own rows. Throws std::bad_alloc when there is no memory.
  virtual uint8_t* Rows(const Picture& picture, ptrdiff_t* step) = 0;
};

// Top row first. Depth 1, 4 or 8: one palette index per byte and the
// colours; depth 24: bytes r, g, b per pixel, or b, g, r in the rows of a
// store (BlueFirst).
struct Picture {
  int width = 0;
  int height = 0;
  int depth = 24;
  std::vector<Quad> colors;
  std::vector<uint8_t> pixels;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  // Set before decoding: where 8- and 24-bit rows go.
  RowStore* store = nullptr;

  size_t BytesPerPixel() const { return depth == 24 ? 3 : 1; }
  size_t RowBytes() const { return size_t(width) * BytesPerPixel(); }
  // The step from one row to the next.
  ptrdiff_t Step() const { return stored_ ? step_ : ptrdiff_t(RowBytes()); }
  uint8_t* Row(int y) { return (stored_ ? stored_ : pixels.data()) + ptrdiff_t(y) * Step(); }
  const uint8_t* Row(int y) const { return (stored_ ? stored_ : pixels.data()) + ptrdiff_t(y) * Step(); }
  // Whether the rows are the store's (and 24-bit pixels blue first).
  bool Stored() const { return stored_ != nullptr; }
  bool BlueFirst() const { return stored_ && depth == 24; }
  // Rows one after another from the top, as a whole block.
  bool Contiguous() const { return !stored_; }
  // Sizes the pixel buffer (or takes the store's rows); 0 or a kit code
  // when the picture is too large.
  int Allocate() {
    if (width <= 0 || height <= 0) return kErrEmptyImage;
    if (width > kMaxDimension || height > kMaxDimension) return kErrTooLarge;
    const uint64_t bytes = uint64_t(RowBytes()) * uint64_t(height);
    if (bytes > uint64_t(kMaxBitsBytes)) return kErrTooLarge;
    try {
      stored_ = nullptr;
      if (store && (depth == 8 || depth == 24)) {
        stored_ = store->Rows(*this, &step_);
        if (stored_) return kErrNone;
      }
      pixels.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
      return kErrNoMemory;
    }
    return kErrNone;
  }

 private:
  uint8_t* stored_ = nullptr;
  ptrdiff_t step_ = 0;
};

// Red and blue of a row of 24-bit pixels trade places.
inline void SwapRedBlue(uint8_t* row, int width) {
  for (int x = 0; x < width; ++x, row += 3) {
    const uint8_t red = row[0];
    row[0] = row[2];
    row[2] = red;
  }
}

}  // namespace pixio::formats
