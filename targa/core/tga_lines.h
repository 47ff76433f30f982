// Image data of a TGA file, one line at a time: the DIB format an image is
// decoded into, its colour table, the line decoder (plain and run-length,
// orientation honoured) and the line encoder. No Windows header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tga_records.h"

namespace orvo::targa {

// Beyond this many bytes of DIB bits an image is refused before anything is
// allocated (code kTooLarge).
inline constexpr uint64_t kMaxDibBytes = 512ull << 20;
inline constexpr int kTooLarge = 30;

struct Quad {
  uint8_t b = 0, g = 0, r = 0, reserved = 0;
  bool operator==(const Quad&) const = default;
};

// Bits a pixel takes in a line: packed below 8 bits, whole bytes above.
inline int PixelBits(int depth) { return depth < 8 ? depth : (depth + 7) / 8 * 8; }
inline uint64_t FileLineBytes(int width, int depth) { return (uint64_t(width) * PixelBits(depth) + 7) / 8; }
inline uint32_t DibStride(int bitCount, int width) {
  return static_cast<uint32_t>((uint64_t(bitCount) * width + 31) / 32 * 4);
}

// The low 5 bits of v as 8 bits: the top bits repeated below, so 31 is 255.
inline uint8_t Widen5(unsigned v) {
  v &= 31;
  return uint8_t(v << 3 | v >> 2);
}

// One colour-map entry (15, 16, 24 or 32 bits) as a colour-table entry.
Quad MapEntryToQuad(const uint8_t* entry, int entrySize);

// How an image is held in memory: the DIB bit count and its colour table
// (empty at 24 bits), plus the lookup that deep colour-mapped images use.
// What a pixel's alpha does: 32-bit true colour and 16-bit grey carry it
// when the header declares attribute bits (and a version 2 file's attributes
// type does not say otherwise). It is composited over white, as every other
// format's alpha is.
enum class Alpha { kNone, kStraight, kPremultiplied };

struct DibPlan {
  int bitCount = 0;
  Alpha alpha = Alpha::kNone;
  std::vector<Quad> table;   // the DIB's colour table
  std::vector<Quad> lookup;  // index -> colour for colour-mapped images of more than 8 bits
  uint32_t outOfRange = 0;   // DIB index drawn for colour indices past the map (a black entry)
};

// Validates the header's type and depth and makes the plan; map is the
// colour map as stored in the file. attributesType is a version 2 file's
// (3 straight alpha, 4 premultiplied, anything else none), -1 for a file
// without extension area, whose header's attribute bits decide.
// Returns kOk, kUnknownImageType or kNoConverter.
int PlanDib(const Header& h, const uint8_t* map, size_t mapBytes, DibPlan& plan, int attributesType = -1);

// The most bytes one line, and the whole image data, can take in a file
// (for run-length data: every pixel a packet of its own).
uint64_t MostLineBytes(const Header& h);
inline uint64_t MostImageBytes(const Header& h) { return MostLineBytes(h) * h.height; }
// The most bytes the decoder may take from its reader for one line: the
// line's own worst case plus a whole raw packet that starts at its last
// pixel and carries on into the next line.
uint64_t MostLineReadBytes(const Header& h);

// Refuses sizes a file of this many image-data bytes cannot hold (kCorrupt),
// then sizes beyond kMaxDibBytes (kTooLarge), before anything is allocated.
int CheckImageSize(const Header& h, int bitCount, uint64_t dataBytes);

// Decodes lines into DIB rows. A run-length packet that crosses the end of a
// line carries on into the next; Restart drops it (a line found through the
// scan-line table starts afresh).
class LineDecoder {
 public:
  LineDecoder(const Header& h, const DibPlan& plan);
  // The next file line from r into one DIB row; kCorrupt when r runs short
  // or a packet is malformed. Nothing of r is kept after the call.
  int Line(ByteReader& r, uint8_t* dibRow);
  void Restart() { left_ = 0; }
  // The DIB row that file line n goes to (orientation honoured).
  int RowOf(int fileLine) const { return h_.TopToBottom() ? h_.height - 1 - fileLine : fileLine; }

 private:
  int ReadValues(ByteReader& r);
  void Emit(uint8_t* dibRow);
  // Lines whose pixels are whole bytes that only need copying (24 and 32-bit
  // true colour, 8-bit indices and grey) go straight into the row.
  int DirectLine(ByteReader& r, uint8_t* dibRow);
  void PutPixels(const uint8_t* from, size_t n, uint8_t* to) const;
  const uint8_t* TakePacket(ByteReader& r, size_t bytes);
  void KeepPacket();

  Header h_;
  const DibPlan& plan_;
  int pixelBits_;
  int direct_ = 0;  // bytes a pixel takes in the row on the direct path, else 0
  std::vector<uint32_t> values_;
  uint32_t left_ = 0;  // pixels of the current packet still to come
  bool run_ = false;
  uint32_t runValue_ = 0;
  const uint8_t* raw_ = nullptr;  // the current packet's pixel bytes
  size_t rawIndex_ = 0;
  size_t packetBytes_ = 0;
  // A packet that carries on into the next line is kept here, so that the
  // reader's bytes may change between lines (a file read through a window).
  uint8_t pending_[128 * 4] = {};
};

// Decodes a whole image held in memory into DIB rows (bottom row first,
// rows of DibStride bytes). data starts at the image data; lineOffsets, when
// given, are each line's start relative to data.
int DecodeImage(const Header& h, const DibPlan& plan, const uint8_t* data, size_t size,
                const uint32_t* lineOffsets, uint8_t* dibBits);

// Pixel values of one line packed as a file line holds them.
void PackPixels(const uint32_t* values, size_t n, int depth, std::vector<uint8_t>& out);
// Run-length packets of one line; they never run past its end.
void EncodeRunLength(const uint32_t* values, size_t n, int depth, std::vector<uint8_t>& out);

// A row of 24-bit pixels as indices (1, 4 or 8 bits, packed from the top
// bit) of the nearest entries of a colour table.
void NearestIndices(const uint8_t* bgr, size_t width, const Quad* table, size_t count, int bitCount, uint8_t* out);

// The highest colour index that rows of 1, 4 or 8 bits use.
uint32_t HighestIndex(const uint8_t* rows, size_t stride, int width, int height, int bitCount);

// Turns DIB rows (1, 4, 8 or 24 bits) into file lines at the header's depth:
// colour-mapped (type 1/9) indices of 1 to 8 bits, or true colour (type
// 2/10) of 15, 16, 24 or 32 bits.
class LineEncoder {
 public:
  // kNoConverter when the combination has no converter.
  static int Check(const Header& target, int dibBitCount);
  LineEncoder(const Header& target, int dibBitCount, const Quad* table, size_t tableCount);
  // Appends the file bytes of one DIB row to out.
  void Line(const uint8_t* dibRow, std::vector<uint8_t>& out);
  // The DIB row that file line n comes from (orientation honoured).
  int RowOf(int fileLine) const { return h_.TopToBottom() ? h_.height - 1 - fileLine : fileLine; }

 private:
  Header h_;
  int bitCount_;
  const Quad* table_;
  size_t tableCount_;
  std::vector<uint32_t> values_;
};

}  // namespace orvo::targa
