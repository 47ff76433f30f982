// Tiny DIBs for the operation tests, at every layout the kit reads, built
// byte by byte (no Windows header: the native tests use them too).
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dib.h"

namespace pixio::test {

struct Layout {
  const char* name;
  int bitCount;
  bool bitfields = false;
  std::array<uint32_t, 3> masks{};
  bool core = false;     // 12-byte header
  bool topDown = false;  // negative height
  int headerBytes = 40;  // 108 and 124 (V4, V5) carry the masks inside
};

// Test names and failure messages show the layout's name.
inline void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

inline const std::vector<Layout>& AllLayouts() {
  static const std::vector<Layout> layouts = {
      {"1bit", 1},
      {"4bit", 4},
      {"8bit", 8},
      {"8bit_core", 8, false, {}, true},
      {"8bit_topdown", 8, false, {}, false, true},
      {"16bit_555", 16},
      {"16bit_565", 16, true, {0xF800, 0x07E0, 0x001F}},
      {"24bit", 24},
      {"24bit_core", 24, false, {}, true},
      {"24bit_topdown", 24, false, {}, false, true},
      {"32bit", 32},
      {"32bit_bitfields_bgr", 32, true, {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {"8bit_v4", 8, false, {}, false, false, 108},
      {"16bit_565_v5", 16, true, {0xF800, 0x07E0, 0x001F}, false, false, 124},
      {"32bit_v5_topdown", 32, false, {}, false, true, 124},
  };
  return layouts;
}

// The colour of palette entry or label i: distinct for every i below 256.
inline Quad LabelColor(int i) {
  return Quad{uint8_t(i * 37 + 11), uint8_t(255 - i * 13), uint8_t(i * 101 + 50), 0};
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Packs a colour into a 16- or 32-bit pixel through masks.
inline uint32_t PackColor(const Quad& c, const std::array<uint32_t, 3>& masks) {
  return MaskField(masks[0]).Write(c.r) | MaskField(masks[1]).Write(c.g) | MaskField(masks[2]).Write(c.b);
}

// A DIB whose pixel (x, y) (y from the top) has label(x, y): a palette
// index at 8 bits and fewer, LabelColor(label) above.
inline std::vector<uint8_t> MakeDib(const Layout& layout, int width, int height,
                                    const std::function<int(int, int)>& label) {
  const int bits = layout.bitCount;
  const size_t header = layout.core ? 12 : size_t(layout.headerBytes);
  const size_t entry = layout.core ? 3 : 4;
  const size_t colors = bits <= 8 ? (size_t(1) << bits) : 0;
  const bool masksInside = header >= 52;
  const size_t masks = layout.bitfields && !masksInside ? 12 : 0;
  const size_t stride = size_t(DibStride(width, bits));
  const size_t offset = header + masks + colors * entry;
  std::vector<uint8_t> dib(offset + stride * height, 0);
  Put32(dib, 0, uint32_t(header));
  if (layout.core) {
    Put16(dib, 4, uint32_t(width));
    Put16(dib, 6, uint32_t(height));
    Put16(dib, 8, 1);
    Put16(dib, 10, uint32_t(bits));
  } else {
    Put32(dib, 4, uint32_t(width));
    Put32(dib, 8, uint32_t(layout.topDown ? -height : height));
    Put16(dib, 12, 1);
    Put16(dib, 14, uint32_t(bits));
    Put32(dib, 16, layout.bitfields ? 3 : 0);
    if (layout.bitfields)
      for (int i = 0; i < 3; ++i) Put32(dib, 40 + 4 * i, layout.masks[i]);  // inside or just behind
    if (header >= 108) Put32(dib, 56, 0x73524742);  // V4 and V5 colour space: sRGB
  }
  for (size_t i = 0; i < colors; ++i) {
    const Quad c = LabelColor(int(i));
    uint8_t* e = dib.data() + header + masks + i * entry;
    e[0] = c.b;
    e[1] = c.g;
    e[2] = c.r;
  }
  std::array<uint32_t, 3> pixelMasks = layout.masks;
  if (!layout.bitfields && bits == 16) pixelMasks = {0x7C00, 0x03E0, 0x001F};
  if (!layout.bitfields && bits == 32) pixelMasks = {0xFF0000, 0xFF00, 0xFF};
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.data() + offset + stride * size_t(layout.topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const int l = label(x, y);
      if (bits <= 8) {
        SetIndex(row, x, bits, uint32_t(l));
      } else if (bits == 24) {
        const Quad c = LabelColor(l);
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
      } else {
        const uint32_t p = PackColor(LabelColor(l), pixelMasks);
        for (int i = 0; i < bits / 8; ++i) row[x * (bits / 8) + i] = uint8_t(p >> (8 * i));
      }
    }
  }
  return dib;
}

// Labels that differ between neighbours and are not symmetric, for any depth.
inline std::function<int(int, int)> DistinctLabels(int bitCount) {
  const int count = bitCount >= 8 ? 256 : 1 << bitCount;
  return [count](int x, int y) { return (x * 3 + y * 7 + (x * y) % 5) % count; };
}

// The colours of a DIB, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<Quad> colors;
  const Quad& at(int x, int y) const { return colors[size_t(y) * width + x]; }
};

inline Pixels ReadPixels(const uint8_t* dib, size_t size) {
  DibView view;
  Pixels pixels;
  if (ParseDib(dib, size, &view) != 0) return pixels;
  pixels.width = view.width;
  pixels.height = view.height;
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) pixels.colors.push_back(ReadColor(view, view.Row(y), x));
  return pixels;
}

inline Pixels ReadPixels(const std::vector<uint8_t>& dib) { return ReadPixels(dib.data(), dib.size()); }

inline std::string Describe(const Quad& q) {
  return "(" + std::to_string(q.r) + "," + std::to_string(q.g) + "," + std::to_string(q.b) + ")";
}

}  // namespace pixio::test
