// The GIF codec's byte-level core: the on-disk records, data sub-blocks,
// the LZW decoder and encoder, and the renderings of a frame's indexes.
// No Windows header: it builds natively for the sanitizer tests and the
// fuzzer; the graphic classes (gifimage.h) are a shell around it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gifcore {

static_assert(std::endian::native == std::endian::little, "the records are read in place");

// ---------------------------------------------------------------------------
// Streams the codec reads and writes.

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to Count bytes; returns how many were read.
  virtual size_t Read(void* Buffer, size_t Count) = 0;
  // Bytes between the position and the end (never negative).
  virtual int64_t Remaining() = 0;
  // Moves the position forward (or back, for a negative offset).
  virtual void Skip(int64_t Offset) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const void* Data, size_t Count) = 0;
};

// A source over bytes in memory (tests, fuzzing).
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* Data, size_t Size) : data_(Data), size_(Size) {}
  size_t Read(void* Buffer, size_t Count) override;
  int64_t Remaining() override { return pos_ < size_ ? int64_t(size_ - pos_) : 0; }
  void Skip(int64_t Offset) override;
  size_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class VectorSink : public ByteSink {
 public:
  void Write(const void* Data, size_t Count) override;
  std::vector<uint8_t> Bytes;
};

// ---------------------------------------------------------------------------
// Records, as they lie in the file (little-endian, packed).

#pragma pack(push, 1)
struct ScreenDescriptor {
  uint16_t Width;
  uint16_t Height;
  uint8_t PackedFields;  // 7 global table, 6-4 resolution, 3 sorted, 2-0 size
  uint8_t BackgroundColorIndex;
  uint8_t AspectRatio;
};
struct ImageDescriptor {
  uint8_t Separator;  // ','
  uint16_t Left;
  uint16_t Top;
  uint16_t Width;
  uint16_t Height;
  uint8_t PackedFields;  // 7 local table, 6 interlaced, 5 sorted, 4-3 reserved, 2-0 size
};
// What follows the label 0xF9.
struct GraphicControlBlock {
  uint8_t BlockSize;     // 4
  uint8_t PackedFields;  // 4-2 disposal, 1 user input, 0 transparent colour present
  uint16_t DelayTime;    // hundredths of a second
  uint8_t TransparentColorIndex;
  uint8_t Terminator;
};
// What follows the label 0x01, before the text sub-blocks.
struct PlainTextBlock {
  uint8_t BlockSize;  // 12
  uint16_t Left;
  uint16_t Top;
  uint16_t Width;
  uint16_t Height;
  uint8_t CellWidth;
  uint8_t CellHeight;
  uint8_t ForegroundColorIndex;
  uint8_t BackgroundColorIndex;
};
#pragma pack(pop)
static_assert(sizeof(ScreenDescriptor) == 7);
static_assert(sizeof(ImageDescriptor) == 10);
static_assert(sizeof(GraphicControlBlock) == 6);
static_assert(sizeof(PlainTextBlock) == 13);

inline constexpr uint8_t kExtensionIntroducer = 0x21;  // '!'
inline constexpr uint8_t kImageSeparator = 0x2C;       // ','
inline constexpr uint8_t kTrailer = 0x3B;              // ';'
inline constexpr uint8_t kLabelPlainText = 0x01;
inline constexpr uint8_t kLabelGraphicControl = 0xF9;
inline constexpr uint8_t kLabelComment = 0xFE;
inline constexpr uint8_t kLabelApplication = 0xFF;

// Entries of a colour table whose packed size field is that of Packed.
inline int ColorTableEntries(uint8_t Packed) { return 2 << (Packed & 7); }
// 0 for no colours; else the smallest i from 1 to 8 with 2^i >= N.
int BitsForColors(int N);
// Pixels x BitsPerPixel rounded up to AlignmentBits, in bytes.
int ScanlineBytes(int Pixels, int BitsPerPixel, int AlignmentBits);

// ---------------------------------------------------------------------------
// Data sub-blocks: a length byte (1-255) and that many bytes, until a zero
// length byte.

enum class BlockStatus { Ok, Truncated };

// Each sub-block becomes one line; the sequence ends at a zero length byte or
// the end of the data. Truncated: a sub-block came short.
BlockStatus ReadSubBlocks(ByteSource& In, std::vector<std::string>& Lines);
// Moves past the sub-blocks and their terminator (or to the end of the data).
void SkipSubBlocks(ByteSource& In);
// Each line in pieces of at most 255 bytes (an empty line writes nothing),
// then the zero byte.
void WriteSubBlocks(ByteSink& Out, const std::vector<std::string>& Lines);

// ---------------------------------------------------------------------------
// LZW image data.

enum class DecodeStatus {
  Ok,             // all pixels, or as many as the data held (see warnings)
  CircularEntry,  // a string of the table leads back into itself
  BadCodeSize,    // a minimum code size above 11
};
enum class DecodeWarning {
  BitBufferUnderrun,  // the data ended before the pixels did
  PrematureEnd,       // a sub-block is longer than the rest of the data
};

class DecodeWarnings {
 public:
  virtual ~DecodeWarnings() = default;
  virtual void Warn(DecodeWarning Warning) = 0;
};

// Decodes the image data at the source's position (minimum code size, data
// sub-blocks, terminator) into Pixels: Width x Height bytes, top row first,
// de-interlaced, which the caller has zeroed. Pixels the data does not reach
// stay 0. Unless the status is an error, the source is left after the
// terminator (or at the end of the data).
DecodeStatus DecodeImage(ByteSource& In, uint8_t* Pixels, int Width, int Height, bool Interlaced,
                         DecodeWarnings* Warnings);

// The string table of the encoder: keys (prefix code x 256 + pixel) to codes
// in 8009 slots of open addressing.
class HashTable {
 public:
  static constexpr int kSize = 8009;
  HashTable() : slots_(kSize, kEmpty) {}
  void Clear();
  // False when the key's probe sequence has no free slot left.
  bool Insert(uint32_t Key, int Code);
  // The code, or -1 when the key is not held.
  int Lookup(uint32_t Key) const;
  static int HomeSlot(uint32_t Key) { return int((Key ^ (Key >> 4)) % kSize); }
  static int NextSlot(int Slot);

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  static bool Used(uint32_t Entry) { return (Entry & 0xFFFFF000u) != 0xFFFFF000u; }
  std::vector<uint32_t> slots_;
};

// Bits per pixel the encoder's code size needs for these pixels: at least
// TableBits, and enough for the largest index met.
int EncodeBits(int TableBits, const uint8_t* Pixels, size_t Count);

// Writes the image data of Width x Height pixels (top row first; written in
// the four interlaced passes when Interlaced): the minimum code size (Bits,
// 2 at least), the codes in sub-blocks of 254 bytes, and the terminator.
void EncodeImage(ByteSink& Out, const uint8_t* Pixels, int Width, int Height, bool Interlaced, int Bits);

// ---------------------------------------------------------------------------
// Rendering helpers.

// Sets the mask bit (most significant first) of every pixel of the row that
// equals TransparentIndex; returns whether there was one.
bool MaskRow(const uint8_t* Row, int Width, int TransparentIndex, uint8_t* Mask);

// Error diffusion onto the 6 x 6 x 6 colour cube (entry r x 36 + g x 6 + b
// stands for r x 51, g x 51, b x 51), rows alternating direction.
class CubeDitherer {
 public:
  // Colors: 256 entries of red, green, blue. TransparentIndex: -1 for none.
  CubeDitherer(int Width, const uint8_t* Colors, int TransparentIndex);
  // Row Y of the frame into Out (Width cube indexes); transparent pixels set
  // their bit in Mask when it is given. Rows must come in order from 0.
  // Returns whether a transparent pixel was met.
  bool Row(int Y, const uint8_t* In, uint8_t* Out, uint8_t* Mask);
  // The cube entry nearest to a colour (without any error).
  static int Nearest(int R, int G, int B);

 private:
  int width_;
  const uint8_t* colors_;
  int transparent_;
  // Errors x 1024 per channel, for pixel x at x + 1: this row and the next.
  std::vector<int> current_[3], next_[3];
};

}  // namespace gifcore
