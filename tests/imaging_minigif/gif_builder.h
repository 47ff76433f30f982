// Builds GIF streams byte by byte for the minimal reader's tests: an LZW
// encoder that follows the decoder's code-size rules, with switches for the
// oddities the tests need (no leading clear code, a full table that is not
// cleared), and a raw code packer for streams no encoder would write.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace giftest {

struct Code {
  int value;
  int bits;
};

// Packs codes least significant bit first into data sub-blocks of up to
// 255 bytes, with the terminating empty block.
inline std::vector<uint8_t> PackBlocks(const std::vector<Code>& codes, bool terminator = true) {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int n = 0;
  for (const Code& c : codes) {
    acc |= uint32_t(c.value) << n;
    n += c.bits;
    while (n >= 8) {
      bytes.push_back(uint8_t(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n > 0) bytes.push_back(uint8_t(acc));
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bytes.size(); i += 255) {
    size_t len = std::min<size_t>(255, bytes.size() - i);
    out.push_back(uint8_t(len));
    out.insert(out.end(), bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + len));
  }
  if (terminator) out.push_back(0);
  return out;
}

struct LzwOptions {
  bool leadingClear = true;
  bool clearWhenFull = true;  // false: keep coding with a full table
  bool endCode = true;
};

// The codes of an LZW stream of these pixels (each below 2^minCodeSize).
inline std::vector<Code> EncodeLzw(const std::vector<uint8_t>& pixels, int minCodeSize, LzwOptions opt = {}) {
  const int clear = 1 << minCodeSize, end = clear + 1;
  std::vector<Code> codes;
  // What the decoder will have: its code size and next entry.
  int size = minCodeSize + 1, next = clear + 2, limit = 1 << size;
  bool fresh = true, full = false;
  std::map<std::pair<int, int>, int> dict;
  int enext = clear + 2;
  auto reset = [&] {
    size = minCodeSize + 1;
    next = clear + 2;
    limit = 1 << size;
    fresh = true;
    full = false;
    dict.clear();
    enext = clear + 2;
  };
  auto emit = [&](int code) {
    codes.push_back({code, size});
    if (code == clear) {
      reset();
      return;
    }
    if (fresh) {
      fresh = false;
      return;
    }
    if (next < 4096) {
      ++next;
      if (next >= limit) {
        if (size < 12) {
          ++size;
          limit *= 2;
        } else {
          full = true;
        }
      }
    }
  };
  if (opt.leadingClear) emit(clear);
  if (pixels.empty()) {
    if (opt.endCode) emit(end);
    return codes;
  }
  int w = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const int p = pixels[i];
    auto it = dict.find({w, p});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    emit(w);
    if (enext < 4096) dict[{w, p}] = enext++;
    if (full) {
      if (opt.clearWhenFull) {
        emit(clear);
      } else {
        full = false;  // the decoder will refuse the next code
      }
    }
    w = p;
  }
  emit(w);
  if (opt.endCode) emit(end);
  return codes;
}

// Interlaced row order: every 8th row from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1.
inline std::vector<int> InterlaceOrder(int height) {
  std::vector<int> order;
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
  return order;
}

struct GifRecipe {
  std::string signature = "GIF87a";
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // top row first, width x height indices
  int minCodeSize = 8;
  bool globalTable = true;
  int globalBits = 8;  // the table has 2^globalBits entries
  std::vector<uint8_t> globalColors;  // RGB; filled with a ramp when short
  bool localTable = false;
  int localBits = 8;
  std::vector<uint8_t> localColors;
  bool interlaced = false;
  std::vector<uint8_t> beforeImage;  // extension blocks
  LzwOptions lzw;
};

inline void PutTable(std::vector<uint8_t>& out, int bits, std::vector<uint8_t> colors, int salt) {
  const size_t n = size_t(1) << bits;
  for (size_t i = colors.size() / 3; i < n; ++i) {
    colors.push_back(uint8_t(i * 7 + salt));
    colors.push_back(uint8_t(255 - i * 3));
    colors.push_back(uint8_t(i * 13 + salt * 3));
  }
  colors.resize(n * 3);
  out.insert(out.end(), colors.begin(), colors.end());
}

// The colour of entry i of the table PutTable writes when given no colours.
inline void RampColor(int i, int salt, uint8_t rgb[3]) {
  rgb[0] = uint8_t(i * 7 + salt);
  rgb[1] = uint8_t(255 - i * 3);
  rgb[2] = uint8_t(i * 13 + salt * 3);
}

inline std::vector<uint8_t> BuildGif(const GifRecipe& s) {
  std::vector<uint8_t> out(s.signature.begin(), s.signature.end());
  auto u16 = [&](int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  u16(s.width);
  u16(s.height);
  out.push_back(uint8_t((s.globalTable ? 0x80 : 0) | 0x70 | (s.globalBits - 1)));
  out.push_back(0);
  out.push_back(0);
  if (s.globalTable) PutTable(out, s.globalBits, s.globalColors, 0);
  out.insert(out.end(), s.beforeImage.begin(), s.beforeImage.end());
  out.push_back(',');
  u16(0);
  u16(0);
  u16(s.width);
  u16(s.height);
  out.push_back(uint8_t((s.localTable ? 0x80 | (s.localBits - 1) : 0) | (s.interlaced ? 0x40 : 0)));
  if (s.localTable) PutTable(out, s.localBits, s.localColors, 1);
  out.push_back(uint8_t(s.minCodeSize));
  std::vector<uint8_t> ordered = s.pixels;
  if (s.interlaced) {
    ordered.clear();
    for (int y : InterlaceOrder(s.height))
      ordered.insert(ordered.end(), s.pixels.begin() + std::ptrdiff_t(y) * s.width,
                     s.pixels.begin() + std::ptrdiff_t(y + 1) * s.width);
  }
  std::vector<uint8_t> data = PackBlocks(EncodeLzw(ordered, s.minCodeSize, s.lzw));
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(';');
  return out;
}

// Pixels whose values follow a pattern that LZW compresses moderately.
inline std::vector<uint8_t> Pattern(int width, int height, int colors, int seed = 1) {
  std::vector<uint8_t> p(size_t(width) * size_t(height));
  uint32_t x = uint32_t(seed) * 2654435761u + 1;
  for (size_t i = 0; i < p.size(); ++i) {
    x = x * 1103515245u + 12345u;
    // Runs and noise: neighbours often repeat.
    p[i] = (x >> 28) < 6 && i ? p[i - 1] : uint8_t((x >> 16) % unsigned(colors));
  }
  return p;
}

}  // namespace giftest
