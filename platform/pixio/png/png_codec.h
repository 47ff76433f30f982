// PNG files to pictures and back through libpng. Every colour type and bit
// depth is read, interlaced or not, into 24 bits: 16-bit samples rounded to
// 8, palette and grey expanded, alpha and tRNS composited over white; pHYs
// becomes the resolution. Colour-table pictures are written as palette PNGs
// of the same depth, all others as 8-bit RGB. No Windows header: the native
// build fuzzes it.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "picture.h"

namespace pixio::png {

// 0 or a kit code. MaxBytes: pictures whose pixels (4 bytes each) would
// take more are refused as too large.
int DecodePng(std::span<const uint8_t> file, formats::Picture* picture, uint64_t maxBytes = uint64_t(kMaxBitsBytes));
int EncodePng(const formats::Picture& picture, std::vector<uint8_t>* out);

}  // namespace pixio::png
