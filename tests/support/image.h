// A plain top-down RGBA image and a reader for the netpbm files that the
// reference decoders write. No Windows header: the native build uses it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo::test {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // top row first

  Image() = default;
  Image(int w, int h, Rgba fill = {}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgba& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  bool empty() const { return width == 0 || height == 0; }
};

// A binary PPM (P6), PGM (P5) or PAM (P7 with depth 1 to 4), maxval up to 65535.
// Anything malformed or truncated gives nullopt.
std::optional<Image> ParseNetpbm(const uint8_t* data, size_t size);

}  // namespace orvo::test
