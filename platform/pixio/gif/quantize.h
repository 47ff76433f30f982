// Reduces a true-colour picture to a palette of at most 256 colours for the
// GIF writer. No Windows header: it builds natively for its tests.
//
// Pictures with no more colours than allowed keep them exactly. Others go
// through median cut on a 6-bit-per-channel histogram: the box with the
// most pixels times the widest colour range is split at its pixel median
// along that range until the palette is full; each palette colour starts as
// the mean of its box's pixels and is refined by a few rounds of k-means;
// each pixel takes the nearest palette colour (no dithering, so flat areas
// stay flat).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixio::gif {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

struct Quantized {
  std::vector<Colour> palette;   // at most maxColours entries, at least 1
  std::vector<uint8_t> indices;  // one per pixel
};

// rgb: pixels * 3 bytes r, g, b. maxColours from 2 to 256.
Quantized Quantize(const uint8_t* rgb, size_t pixels, int maxColours = 256);

}  // namespace pixio::gif
