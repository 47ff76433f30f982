// The byte-level part of the minimal GIF reader: the first image of a GIF
// stream, decoded into 8-bit rows and written as a BMP file image. No Windows
// header: this builds natively for the sanitizers and the fuzzer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvo::minigif {

// The reader's message numbers (0 is success).
enum GifError : int {
  kOk = 0,
  kFileNotFound = 1,
  kNotGif = 2,
  kMissingColorTable = 3,
  kBadData = 4,
  kNoData = 5,
  kUnexpectedEof = 6,
  kBadCodeSize = 7,
  kBadCode = 8,
  kBadBitSize = 9,
  kBadBitmap = 10,
};

// The text of a message number ("" for 0 and unknown numbers).
const char* GifErrorText(int Number);

// Where the bytes come from. Read gives up to Count bytes and returns how
// many it gave; fewer means the data has ended.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t Read(void* Buffer, size_t Count) = 0;
};

// A source over bytes in memory.
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* Data, size_t Size) : data_(Data), size_(Size) {}
  size_t Read(void* Buffer, size_t Count) override;
  size_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

inline constexpr size_t kBmpHeaderBytes = 14 + 40 + 256 * 4;  // the bits start here (1078)
inline constexpr size_t kBmpInfoHeaderBytes = 40;
// The BITMAPINFOHEADER, as stored, of a decoded image of the size: 8 bits,
// uncompressed, 143 pixels a metre.
std::array<uint8_t, kBmpInfoHeaderBytes> BmpInfoHeader(uint32_t Width, uint32_t Height);
// The largest BMP image the reader makes (pixel rows).
inline constexpr uint64_t kMaxBitsBytes = uint64_t(1) << 30;

struct ScreenDescriptor {
  uint16_t width = 0, height = 0;
  uint8_t flags = 0, background = 0, aspect = 0;
};

struct ImageDescriptor {
  uint8_t separator = 0;
  uint16_t left = 0, top = 0, width = 0, height = 0;
  uint8_t flags = 0;
};

// Reads the first image of one GIF stream: ReadHeader, then Decode, then
// WriteBmp. Each step returns a message number; after a failure the
// decoder is of no further use.
class GifDecoder {
 public:
  GifDecoder();

  // Signature, logical screen, global colour table, image descriptor and
  // local colour table.
  GifError ReadHeader(ByteSource& Source);
  // The image's LZW data up to its end code. RowDone runs after each row
  // that is stored (the Windows side keeps the program responsive there).
  GifError Decode(ByteSource& Source, const std::function<void()>& RowDone = {});
  // An 8-bit bottom-up BMP file of the image: the local colour table when
  // there is one, else the global one; rows the data did not reach are
  // colour 0.
  GifError WriteBmp(std::vector<uint8_t>& Out) const;

  const char* Signature() const { return signature_; }
  const ScreenDescriptor& Screen() const { return screen_; }
  const ImageDescriptor& Image() const { return image_; }
  bool HasLocalTable() const { return localTable_; }
  bool Interlaced() const { return interlaced_; }
  // Entries of the table read last.
  int ColorCount() const { return colorCount_; }
  const uint8_t* GlobalTable() const { return globalTable_; }  // 256 x RGB
  const uint8_t* LocalTable() const { return localTable_ ? localTableData_ : nullptr; }
  // Row y of the image, or nullptr when the data did not reach it.
  const uint8_t* Row(int Y) const;
  int RowsStored() const { return rowsStored_; }

 private:
  // The code reader and the string table.
  GifError InitLzw(ByteSource& Source);
  GifError ReadBlock(ByteSource& Source);
  GifError ReadCode(ByteSource& Source, int& Code);
  bool ReadExact(ByteSource& Source, void* Buffer, size_t Count);
  void AddEntry(int Prefix, uint8_t Suffix);
  uint8_t FirstPixel(int Code) const;
  void PushString(int Code);
  void EmitStack(const std::function<void()>& RowDone);
  void StoreRow(const std::function<void()>& RowDone);

  char signature_[7] = {};
  ScreenDescriptor screen_;
  uint8_t globalTable_[256 * 3] = {};
  uint8_t localTableData_[256 * 3] = {};
  ImageDescriptor image_;
  bool localTable_ = false;
  bool interlaced_ = false;
  int colorCount_ = 0;

  // LZW state.
  int minCodeSize_ = 0;
  int codeSize_ = 0;
  int clearCode_ = 0, endCode_ = 0, nextCode_ = 0, codeLimit_ = 0, highestRoot_ = 0;
  uint8_t block_[256] = {};
  int blockSize_ = 0, blockIndex_ = 0;
  uint32_t bitBuffer_ = 0;
  int bitsLeft_ = 0;
  bool full_ = false;
  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> suffix_;
  std::vector<uint8_t> stack_;
  size_t stackSize_ = 0;

  // Rows.
  std::vector<uint8_t> row_;
  int column_ = 0;
  int currentRow_ = 0;
  int pass_ = 0;
  bool rowsDone_ = false;  // every row of the image is stored
  std::vector<std::vector<uint8_t>> rows_;
  int rowsStored_ = 0;
};

}  // namespace orvo::minigif
