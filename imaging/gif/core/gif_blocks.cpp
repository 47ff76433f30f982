// Streams in memory, data sub-blocks, bit arithmetic and the renderings'
// row helpers of the GIF core.
#include <algorithm>
#include <cstring>

#include "gif_core.h"

namespace gifcore {

// Gives the codec byte streams over memory, the length-prefixed framing of its data, and the
// per-row work of rendering. The sub-block routines go through the ByteSource and ByteSink
// interfaces, so they work the same over another kind of stream. CubeDitherer carries the errors
// of one row into the next, so each frame needs its own object and its rows in order. MaskRow and
// the ditherer mark transparent pixels in the same bit layout.
size_t MemorySource::Read(void* Buffer, size_t Count) {
  if (pos_ >= size_) return 0;
  size_t n = std::min(Count, size_ - pos_);
  std::memcpy(Buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

void MemorySource::Skip(int64_t Offset) {
  // Going back stops at the start, but going forward may pass the end; Read and Remaining then
  // report nothing left.
  if (Offset < 0 && uint64_t(-Offset) > pos_) pos_ = 0;
  else pos_ = size_t(int64_t(pos_) + Offset);
}

void VectorSink::Write(const void* Data, size_t Count) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  Bytes.insert(Bytes.end(), bytes, bytes + Count);
}

int BitsForColors(int N) {
  if (N <= 0) return 0;
  for (int i = 1; i < 8; ++i)
    if ((1 << i) >= N) return i;
  return 8;
}

int ScanlineBytes(int Pixels, int BitsPerPixel, int AlignmentBits) {
  int64_t bits = int64_t(Pixels) * BitsPerPixel;
  // 5 pixels of 24 bits are 120 bits, rounded up to 128, so 16 bytes at an alignment of 32.
  bits = (bits + AlignmentBits - 1) / AlignmentBits * AlignmentBits;
  return int(bits / 8);
}

BlockStatus ReadSubBlocks(ByteSource& In, std::vector<std::string>& Lines) {
  Lines.clear();
  uint8_t length = 0;
  while (In.Read(&length, 1) == 1 && length != 0) {
    std::string line(length, '\0');
    // The short piece is dropped, but the lines read before it stay in Lines.
    if (In.Read(line.data(), length) != length) return BlockStatus::Truncated;
    Lines.push_back(std::move(line));
  }
  return BlockStatus::Ok;
}

void SkipSubBlocks(ByteSource& In) {
  uint8_t length = 0;
  while (In.Read(&length, 1) == 1 && length != 0) {
    if (In.Remaining() < length) {
      In.Skip(In.Remaining());
      return;
    }
    In.Skip(length);
  }
}

void WriteSubBlocks(ByteSink& Out, const std::vector<std::string>& Lines) {
  for (const std::string& line : Lines) {
    for (size_t at = 0; at < line.size(); at += 255) {
      // 600 bytes go out as 255, 255 and 90. A zero length must not be written here, as it would
      // end the sequence.
      const uint8_t length = uint8_t(std::min<size_t>(255, line.size() - at));
      Out.Write(&length, 1);
      Out.Write(line.data() + at, length);
    }
  }
  const uint8_t terminator = 0;
  Out.Write(&terminator, 1);
}

bool MaskRow(const uint8_t* Row, int Width, int TransparentIndex, uint8_t* Mask) {
  bool any = false;
  for (int x = 0; x < Width; ++x) {
    if (Row[x] != TransparentIndex) continue;
    // Bits are only ever set, so the caller clears Mask first; pixel 10 sets 0x20 in byte 1.
    Mask[x >> 3] |= uint8_t(0x80 >> (x & 7));
    any = true;
  }
  return any;
}

// ---------------------------------------------------------------------------
// Dithering.

namespace {
// value / 51 to the nearest integer (an odd divisor never gives a tie).
int Level(int Value) {
  // 76 gives 203 / 102 = 1 and 77 gives 205 / 102 = 2. Negative values are mirrored because
  // division truncates towards zero.
  int level = Value >= 0 ? (2 * Value + 51) / 102 : -((-2 * Value + 51) / 102);
  return std::clamp(level, 0, 5);
}
}  // namespace

CubeDitherer::CubeDitherer(int Width, const uint8_t* Colors, int TransparentIndex)
    : width_(Width), colors_(Colors), transparent_(TransparentIndex) {
  for (int c = 0; c < 3; ++c) {
    // The spare element at each end takes errors pushed past the row's edges, so no bounds test is
    // needed.
    current_[c].assign(size_t(Width) + 2, 0);
    next_[c].assign(size_t(Width) + 2, 0);
  }
}

int CubeDitherer::Nearest(int R, int G, int B) { return Level(B) + 6 * Level(G) + 36 * Level(R); }

bool CubeDitherer::Row(int Y, const uint8_t* In, uint8_t* Out, uint8_t* Mask) {
  bool any = false;
  const int dir = (Y & 1) ? -1 : 1;
  int x = dir > 0 ? 0 : width_ - 1;
  for (int i = 0; i < width_; ++i, x += dir) {
    const uint8_t v = In[x];
    const uint8_t* rgb = colors_ + 3 * size_t(v);
    // A transparent pixel neither uses nor passes on the errors that reached it.
    if (v == transparent_) {
      if (Mask) Mask[x >> 3] |= uint8_t(0x80 >> (x & 7));
      any = true;
      Out[x] = uint8_t(Nearest(rgb[0], rgb[1], rgb[2]));
      continue;
    }
    int levels[3];
    for (int c = 0; c < 3; ++c) {
      const int value = current_[c][size_t(x + 1)] / 1024 + rgb[c];
      const int level = Level(value);
      levels[c] = level;
      // A value of 100 takes level 2 (102), so the error is -2048, shared out as -896, -384, -640
      // and -128.
      const int error = (value - level * 51) * 1024;
      current_[c][size_t(x + 1 + dir)] += error * 7 / 16;
      next_[c][size_t(x + 1 - dir)] += error * 3 / 16;
      next_[c][size_t(x + 1)] += error * 5 / 16;
      next_[c][size_t(x + 1 + dir)] += error * 1 / 16;
    }
    Out[x] = uint8_t(levels[2] + 6 * levels[1] + 36 * levels[0]);
  }
  for (int c = 0; c < 3; ++c) {
    current_[c].swap(next_[c]);
    std::fill(next_[c].begin(), next_[c].end(), 0);
  }
  return any;
}

}  // namespace gifcore
