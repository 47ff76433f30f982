// Vector versions of the kit's hottest loops, chosen at run time by what
// the processor offers. Each returns false when it cannot run here, and the
// caller takes its plain loop. No Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pixio::simd {

// A channel map of the form clamp((v * multiplier + offset) >> shift, 0, 255).
struct ByteAffine {
  int16_t multiplier = 0;
  int32_t offset = 0;
  int shift = 0;
  uint8_t operator()(uint8_t v) const {
    const int32_t y = (int32_t(v) * multiplier + offset) >> shift;
    return uint8_t(y < 0 ? 0 : y > 255 ? 255 : y);
  }
};

// dst[i] = f(src[i]) for n bytes.
bool MapBytes(const uint8_t* src, uint8_t* dst, size_t n, const ByteAffine& f);

// dst pixel x = src pixel width - 1 - x, for pixels of 3 or 4 bytes; the
// rows must not overlap.
bool ReverseRow(const uint8_t* src, uint8_t* dst, int width, int bytesPerPixel);

// Four result rows of a quarter turn of 3- or 4-byte pixels: result row r
// (0 to 3) gets at its pixel i the pixel at byte `column` + lane * bytes of
// source row rows[i], lane = r, or 3 - r when `reversed`. Reads 16 bytes at
// `column` of each row: the caller makes sure they lie inside it. Works in
// groups of four result pixels and returns how many it did (0 without the
// instructions it needs); the caller does the rest.
int TurnFourRows(const uint8_t* const* rows, int count, size_t column, int bytesPerPixel, bool reversed,
                 uint8_t* const out[4]);

}  // namespace pixio::simd
