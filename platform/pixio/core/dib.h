// Packed DIB layout without a Windows header: a validated read-only view of
// a DIB in memory, and the writer of new DIBs (40-byte header, colour table
// or masks, bottom-up rows). The pixel operations work on these.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixio {

// One colour-table entry as RGBQUAD stores it.
struct Quad {
  uint8_t b = 0, g = 0, r = 0, reserved = 0;
  bool operator==(const Quad&) const = default;
};

// Limits that keep every size computation far from overflow; a DIB beyond
// them is refused as too large.
inline constexpr int64_t kMaxDimension = 65535;
inline constexpr int64_t kMaxBitsBytes = int64_t(1) << 30;

inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitfields = 3;

// Bytes per row of a DIB: rows are padded to 32 bits.
inline int64_t DibStride(int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

struct DibView {
  int width = 0;
  int height = 0;         // always positive
  bool topDown = false;
  int bitCount = 0;       // 1, 4, 8, 16, 24 or 32
  bool bitfields = false; // written with BI_BITFIELDS (16 and 32 bits)
  std::array<uint32_t, 3> masks{};  // red, green, blue (16 and 32 bits)
  std::vector<Quad> colors;         // colour table (up to 256 entries)
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  const uint8_t* bits = nullptr;
  size_t stride = 0;

  const uint8_t* Row(int y) const {  // y counted from the top
    return bits + stride * size_t(topDown ? y : height - 1 - y);
  }
  // Standard 8-bit channel masks at 32 bits: bytes can be handled directly.
  bool PlainRgb32() const {
    return bitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  }
};

// Validates a packed DIB of size bytes: 12-byte core header or a header of
// 40 bytes or more, one plane, a known depth, BI_RGB (or BI_BITFIELDS at 16
// and 32 bits), a colour table and bits inside the block. Returns 0 or a
// kit error code.
int ParseDib(const uint8_t* data, size_t size, DibView* view);

// Where new DIBs are put: the Win32 layer allocates global memory, tests and
// native code a vector. Returns nullptr when out of memory.
class DibAllocator {
 public:
  virtual ~DibAllocator() = default;
  virtual uint8_t* Allocate(size_t bytes) = 0;
  // Places a DIB whose header (with masks and colour table) is given: by
  // default one block from Allocate, the header copied to its start and the
  // rows after it. An allocator may keep the rows apart from any block (a
  // DIB section's), giving a null *block. False when out of memory.
  virtual bool Place(const uint8_t* header, size_t headerBytes, size_t bitsBytes, uint8_t** block, uint8_t** bits);
};

class VectorAllocator final : public DibAllocator {
 public:
  uint8_t* Allocate(size_t bytes) override {
    buffer.assign(bytes, 0);
    return buffer.data();
  }
  std::vector<uint8_t> buffer;
};

// The shape of a DIB to be written.
struct DibFormat {
  int width = 0;
  int height = 0;
  int bitCount = 24;
  bool bitfields = false;
  std::array<uint32_t, 3> masks{};
  std::vector<Quad> colors;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;

  // The same layout as a view, with another size.
  static DibFormat Like(const DibView& view, int width, int height);
};

// A DIB being written: rows addressed from the top. The block is null when
// the allocator keeps the rows apart.
struct DibOut {
  uint8_t* block = nullptr;
  size_t blockSize = 0;
  uint8_t* bits = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
  uint8_t* Row(int y) const { return bits + stride * size_t(height - 1 - y); }
};

// Checks the size, allocates and writes header, masks and colour table.
// Returns 0 or a kit error code; the bits are zeroed only when the
// allocator zeroes them.
int CreateDib(const DibFormat& format, DibAllocator& allocator, DibOut* out);

// Pixel access at any depth, for the generic paths.
uint32_t GetIndex(const uint8_t* row, int x, int bitCount);  // 1, 4, 8 bits
void SetIndex(uint8_t* row, int x, int bitCount, uint32_t index);
// The colour of pixel x of a row (colour table, masks or bytes).
Quad ReadColor(const DibView& view, const uint8_t* row, int x);

// Turns a channel mask into shift and width, for reading and writing
// 16- and 32-bit pixels.
struct MaskField {
  int shift = 0;
  int bits = 0;
  explicit MaskField(uint32_t mask);
  uint8_t Read(uint32_t pixel) const;
  uint32_t Write(uint8_t value) const;
};

}  // namespace pixio
