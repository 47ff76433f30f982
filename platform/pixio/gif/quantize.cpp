/*
 * Reduces 24-bit pixels to a palette of at most 256 colours and one index per pixel. Quantize
 * keeps the exact colours when they fit. Otherwise it gathers pixels into histogram cells, splits
 * the cells into boxes by median cut, takes each box's mean as a colour and refines those colours.
 * Boxes are ranges of one shared cell vector that Split sorts in place. Pixels in the same cell
 * end up with the same index.
 */
#include "quantize.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace pixio::gif {

namespace {

constexpr int kBits = 6;
constexpr int kLevels = 1 << kBits;
constexpr int kShift = 8 - kBits;
constexpr int kRefineRounds = 4;

// Packs the top six bits of each channel into an 18-bit cell number: (255, 128, 0) gives levels
// 63, 32, 0 and bin 260096.
int Bin(const uint8_t* p) {
  return (p[0] >> kShift) << (2 * kBits) | (p[1] >> kShift) << kBits | (p[2] >> kShift);
}

// The pixels of one histogram cell.
struct Cell {
  int bin = 0;
  uint32_t count = 0;
  // Sums of the full 8-bit values, so means are finer than the cell's 64 levels.
  std::array<uint64_t, 3> sum{};
  int Channel(int c) const { return (bin >> (kBits * (2 - c))) & (kLevels - 1); }
};

struct Box {
  size_t begin = 0, end = 0;  // cells [begin, end)
  uint64_t count = 0;
  int axis = 0;               // channel with the widest range
  int range = 0;
  // Large, widely spread boxes are split first: 100 pixels over range 9 score 1000. A single cell
  // cannot be split and scores 0.
  uint64_t Score() const { return end - begin > 1 ? count * uint64_t(range + 1) : 0; }
};

Box MakeBox(const std::vector<Cell>& cells, size_t begin, size_t end) {
  Box box{begin, end};
  std::array<int, 3> lo{kLevels, kLevels, kLevels}, hi{-1, -1, -1};
  for (size_t i = begin; i < end; ++i) {
    box.count += cells[i].count;
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], cells[i].Channel(c));
      hi[c] = std::max(hi[c], cells[i].Channel(c));
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (hi[c] - lo[c] > box.range) box.range = hi[c] - lo[c], box.axis = c;
  }
  return box;
}

// Splits at the pixel median along the box's axis; both halves non-empty.
std::pair<Box, Box> Split(std::vector<Cell>& cells, const Box& box) {
  const int axis = box.axis;
  // Sorts only this box's cells, so the ranges of the other boxes stay valid.
  std::sort(cells.begin() + long(box.begin), cells.begin() + long(box.end),
            [axis](const Cell& a, const Cell& b) { return a.Channel(axis) < b.Channel(axis); });
  uint64_t seen = 0;
  size_t cut = box.begin + 1;
  // Stops before the last cell so that the second half keeps at least one. With counts 5, 1, 1, 1
  // the cut falls after the first cell, as 5 * 2 >= 8.
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    seen += cells[i].count;
    cut = i + 1;
    if (seen * 2 >= box.count) break;
  }
  return {MakeBox(cells, box.begin, cut), MakeBox(cells, cut, box.end)};
}

Colour Mean(const std::vector<Cell>& cells, const Box& box) {
  std::array<uint64_t, 3> sum{};
  for (size_t i = box.begin; i < box.end; ++i)
    for (int c = 0; c < 3; ++c) sum[c] += cells[i].sum[c];
  // Adding half the count rounds to nearest. The count is never zero, because empty cells are
  // dropped before boxes are made.
  auto channel = [&](int c) { return uint8_t((sum[c] + box.count / 2) / box.count); };
  return {channel(0), channel(1), channel(2)};
}

uint8_t Nearest(const std::vector<Colour>& palette, int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    const long dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
    const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;  // rough perceptual weights
    // The strict comparison gives ties to the lower index.
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = int(i);
  }
  return uint8_t(best);
}

bool Exact(const uint8_t* rgb, size_t pixels, int maxColours, Quantized* out) {
  std::unordered_map<uint32_t, uint8_t> seen;
  out->indices.resize(pixels);
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    const uint32_t key = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    auto it = seen.find(key);
    if (it == seen.end()) {
      // One colour too many ends the attempt with a partly filled palette, which Quantize clears.
      if (int(seen.size()) == maxColours) return false;
      // The map's size before insertion is the new colour's palette position, so the 256th colour
      // gets 255 and still fits a byte.
      it = seen.emplace(key, uint8_t(seen.size())).first;
      out->palette.push_back({rgb[0], rgb[1], rgb[2]});
    }
    out->indices[i] = it->second;
  }
  return true;
}

}  // namespace

Quantized Quantize(const uint8_t* rgb, size_t pixels, int maxColours) {
  maxColours = std::clamp(maxColours, 2, 256);
  Quantized out;
  if (pixels == 0) {
    out.palette.push_back({});
    return out;
  }
  if (Exact(rgb, pixels, maxColours, &out)) return out;
  // The indices keep the length Exact gave them, which the final loop relies on.
  out.palette.clear();

  std::vector<Cell> histogram(size_t(1) << (3 * kBits));
  const uint8_t* p = rgb;
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    Cell& cell = histogram[size_t(Bin(p))];
    ++cell.count;
    for (int c = 0; c < 3; ++c) cell.sum[c] += p[c];
  }
  std::vector<Cell> cells;
  for (size_t bin = 0; bin < histogram.size(); ++bin) {
    if (histogram[bin].count == 0) continue;
    cells.push_back(histogram[bin]);
    // Dropping empty cells loses their position, so the bin is recorded here for Channel and the
    // final lookup.
    cells.back().bin = int(bin);
  }

  std::vector<Box> boxes{MakeBox(cells, 0, cells.size())};
  while (int(boxes.size()) < maxColours) {
    auto widest = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.Score() < b.Score(); });
    // Each box is down to one cell, so the palette stays smaller than maxColours.
    if (widest->Score() == 0) break;
    auto [first, second] = Split(cells, *widest);
    *widest = first;
    // Comes after the write through widest, since growing the vector can invalidate that iterator.
    boxes.push_back(second);
  }
  for (const Box& box : boxes) out.palette.push_back(Mean(cells, box));

  // The boxes' means are refined by a few rounds of k-means over the cells:
  // each cell goes to its nearest colour, each colour moves to the mean of
  // its cells. That pulls colours towards where the pixels are and lowers
  // the largest errors that the box edges leave.
  std::vector<uint8_t> nearest(cells.size(), 0);
  auto cellMean = [](const Cell& cell, int c) { return int((cell.sum[c] + cell.count / 2) / cell.count); };
  for (int round = 0; round <= kRefineRounds; ++round) {
    for (size_t i = 0; i < cells.size(); ++i)
      nearest[i] = Nearest(out.palette, cellMean(cells[i], 0), cellMean(cells[i], 1), cellMean(cells[i], 2));
    // The last pass only assigns, so nearest matches the final colours: four moves, five
    // assignments.
    if (round == kRefineRounds) break;
    std::vector<std::array<uint64_t, 4>> sums(out.palette.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      auto& s = sums[nearest[i]];
      for (int c = 0; c < 3; ++c) s[size_t(c)] += cells[i].sum[c];
      s[3] += cells[i].count;
    }
    for (size_t k = 0; k < out.palette.size(); ++k) {
      const auto& s = sums[k];
      if (s[3] == 0) continue;  // no cell chose it: it stays where it is
      auto channel = [&](int c) { return uint8_t((s[size_t(c)] + s[3] / 2) / s[3]); };
      out.palette[k] = {channel(0), channel(1), channel(2)};
    }
  }
  // Maps each bin straight to a palette index; bins left at 0 without a cell are not reached by
  // these pixels.
  std::vector<uint8_t> lookup(histogram.size(), 0);
  for (size_t i = 0; i < cells.size(); ++i) lookup[size_t(cells[i].bin)] = nearest[i];
  p = rgb;
  for (size_t i = 0; i < pixels; ++i, p += 3) out.indices[i] = lookup[size_t(Bin(p))];
  return out;
}

}  // namespace pixio::gif
