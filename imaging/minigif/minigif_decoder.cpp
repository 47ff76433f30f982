/*
 * Decodes the first image of a GIF into rows of 8-bit colour indexes and lays them out as a BMP
 * file. ReadHeader must come first: it sets the image size, the colour tables and the empty rows
 * that Decode fills and WriteBmp reads. In Decode, codes come from ReadCode, are expanded onto a
 * stack by way of the prefix and suffix tables, and leave it through EmitStack, which hands full
 * rows to StoreRow. Failures come back as GifError numbers, passed up unchanged.
 */
#include "minigif_decoder.h"

#include <algorithm>
#include <cstring>

namespace orvo::minigif {

namespace {

constexpr int kTableSize = 4096;  // codes of at most 12 bits
constexpr int kMaxCodeSize = 12;
// Interlaced images: the first row and the row step of each pass.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put16(uint8_t*& p, uint16_t v) {
  *p++ = uint8_t(v);
  *p++ = uint8_t(v >> 8);
}

void Put32(uint8_t*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
}

// Rows are padded to 4 bytes, as BMP requires: 5 by 3 pixels take 8 * 3 = 24 bytes. The 64-bit
// product cannot overflow for 16-bit sizes.
uint64_t BitsBytes(uint16_t width, uint16_t height) { return (uint64_t(width) + 3) / 4 * 4 * height; }

}  // namespace

const char* GifErrorText(int Number) {
  switch (Number) {
    case kFileNotFound: return "GIF file not found";
    case kNotGif: return "Not a GIF file";
    case kMissingColorTable: return "Missing color table";
    case kBadData: return "Bad data";
    case kNoData: return "No data";
    case kUnexpectedEof: return "Unexpected EOF";
    case kBadCodeSize: return "Bad code size";
    case kBadCode: return "Bad code";
    case kBadBitSize: return "Bad bit size";
    case kBadBitmap: return "Bad bitmap";
    default: return "";
  }
}

size_t MemorySource::Read(void* Buffer, size_t Count) {
  // pos_ never passes size_, so the subtraction cannot wrap; at the end n is 0 and the buffer
  // stays untouched.
  const size_t n = std::min(Count, size_ - pos_);
  if (n) std::memcpy(Buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

// One entry for each 12-bit code. The stack has one more, for the root that PushString adds after
// its loop.
GifDecoder::GifDecoder() : prefix_(kTableSize), suffix_(kTableSize), stack_(kTableSize + 1) {}

bool GifDecoder::ReadExact(ByteSource& Source, void* Buffer, size_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  while (Count) {
    // A source may deliver in pieces; only a read of 0 bytes counts as the end.
    const size_t n = Source.Read(out, Count);
    if (n == 0) return false;
    out += n;
    Count -= n;
  }
  return true;
}

GifError GifDecoder::ReadHeader(ByteSource& Source) {
  uint8_t sig[6] = {};
  size_t got = 0;
  while (got < sizeof sig) {
    const size_t n = Source.Read(sig + got, sizeof sig - got);
    if (n == 0) break;
    got += n;
  }
  // Too little data to hold "GIF" is reported as not a GIF; a right start that breaks off before
  // six bytes is an unexpected end. The version bytes are kept but not checked.
  if (got < 3 || std::memcmp(sig, "GIF", 3) != 0) return kNotGif;
  if (got < sizeof sig) return kUnexpectedEof;
  std::memcpy(signature_, sig, sizeof sig);

  uint8_t lsd[7];
  if (!ReadExact(Source, lsd, sizeof lsd)) return kUnexpectedEof;
  screen_ = ScreenDescriptor{Le16(lsd), Le16(lsd + 2), lsd[4], lsd[5], lsd[6]};
  if (!(screen_.flags & 0x80)) return kMissingColorTable;
  // The low three bits give 2 to 256 entries: 7 means 2 << 7 = 256, which at 3 bytes each just
  // fills the 768-byte table.
  colorCount_ = 2 << (screen_.flags & 7);
  if (!ReadExact(Source, globalTable_, size_t(colorCount_) * 3)) return kUnexpectedEof;

  // Extension blocks before the image are not read: the image must follow.
  uint8_t id[10];
  if (!ReadExact(Source, id, sizeof id)) return kUnexpectedEof;
  image_ = ImageDescriptor{id[0], Le16(id + 1), Le16(id + 3), Le16(id + 5), Le16(id + 7), id[9]};
  if (image_.separator != ',') return kBadData;
  if (image_.flags & 0x80) {
    colorCount_ = 2 << (image_.flags & 7);
    if (!ReadExact(Source, localTableData_, size_t(colorCount_) * 3)) return kUnexpectedEof;
    localTable_ = true;
  }
  interlaced_ = (image_.flags & 0x40) != 0;
  pass_ = 0;
  if (image_.width == 0 || image_.height == 0 || BitsBytes(image_.width, image_.height) > kMaxBitsBytes)
    return kBadBitmap;
  // Rows start empty, and an empty row is how Row recognises one the data never reached.
  rows_.assign(image_.height, {});
  rowsStored_ = 0;
  return kOk;
}

GifError GifDecoder::InitLzw(ByteSource& Source) {
  uint8_t m;
  if (!ReadExact(Source, &m, 1)) return kUnexpectedEof;
  if (m < 2 || m > 9) return kBadCodeSize;
  minCodeSize_ = m;
  codeSize_ = m + 1;
  // With m = 8 the roots are 0 to 255, clear is 256, end is 257, the first free entry is 258 and
  // codes start at 9 bits.
  clearCode_ = 1 << m;
  endCode_ = clearCode_ + 1;
  highestRoot_ = clearCode_ - 1;
  // A stream that does not begin with a clear code starts with the table a
  // clear code would give.
  nextCode_ = clearCode_ + 2;
  codeLimit_ = 1 << codeSize_;
  // Equal index and size make the first ReadCode fetch a block.
  blockSize_ = blockIndex_ = 0;
  bitBuffer_ = 0;
  bitsLeft_ = 0;
  currentRow_ = 0;
  return kOk;
}

GifError GifDecoder::ReadBlock(ByteSource& Source) {
  uint8_t size;
  if (!ReadExact(Source, &size, 1)) return kUnexpectedEof;
  // An empty block ends the image data, so meeting one while a code is still wanted is an error.
  if (size == 0) return kNoData;
  if (!ReadExact(Source, block_, size)) return kUnexpectedEof;
  blockSize_ = size;
  blockIndex_ = 0;
  return kOk;
}

GifError GifDecoder::ReadCode(ByteSource& Source, int& Code) {
  // Least significant bit first; later bytes go above the bits at hand.
  while (bitsLeft_ < codeSize_) {
    if (blockIndex_ >= blockSize_) {
      if (GifError e = ReadBlock(Source)) return e;
    }
    // At most 11 bits are left over when a byte is added, so the buffer never holds more than 19
    // of its 32 bits.
    bitBuffer_ |= uint32_t(block_[blockIndex_++]) << bitsLeft_;
    bitsLeft_ += 8;
  }
  Code = int(bitBuffer_ & ((1u << codeSize_) - 1));
  bitBuffer_ >>= codeSize_;
  bitsLeft_ -= codeSize_;
  return kOk;
}

void GifDecoder::AddEntry(int Prefix, uint8_t Suffix) {
  if (nextCode_ >= kTableSize) return;
  prefix_[size_t(nextCode_)] = uint16_t(Prefix);
  suffix_[size_t(nextCode_)] = Suffix;
  ++nextCode_;
  // The code width grows as soon as the next free code no longer fits. With m = 2, codes are 3
  // bits wide until entry 7 is added; nextCode_ is then 8, and the width becomes 4 with a limit of
  // 16.
  if (nextCode_ >= codeLimit_) {
    if (codeSize_ < kMaxCodeSize) {
      ++codeSize_;
      codeLimit_ *= 2;
    } else {
      full_ = true;
    }
  }
}

// Every entry's prefix is a smaller code, so each walk ends at a root.
uint8_t GifDecoder::FirstPixel(int Code) const {
  while (Code > highestRoot_ && Code < kTableSize) Code = prefix_[size_t(Code)];
  return uint8_t(Code);
}

// Walks from the last pixel back to the root, so the string lies reversed with its first pixel on
// top. If entry 6 is prefix 1 with suffix 2, it pushes 2, then 1, and EmitStack pops 1, 2. The
// stack must be empty on entry, which EmitStack ensures.
void GifDecoder::PushString(int Code) {
  while (Code > highestRoot_ && Code < kTableSize && stackSize_ < kTableSize) {
    stack_[stackSize_++] = suffix_[size_t(Code)];
    Code = prefix_[size_t(Code)];
  }
  stack_[stackSize_++] = uint8_t(Code);
}

void GifDecoder::EmitStack(const std::function<void()>& RowDone) {
  if (rowsDone_) {
    // Pixels beyond the last row have nowhere to go.
    stackSize_ = 0;
    return;
  }
  const int width = image_.width;
  while (stackSize_) {
    // column_ survives between calls, since a string may end in mid-row or run over several rows.
    row_[size_t(column_++)] = stack_[--stackSize_];
    if (column_ == width) {
      StoreRow(RowDone);
      column_ = 0;
      if (rowsDone_) {
        stackSize_ = 0;
        return;
      }
    }
  }
}

void GifDecoder::StoreRow(const std::function<void()>& RowDone) {
  rows_[size_t(currentRow_)] = row_;
  ++rowsStored_;
  const int height = image_.height;
  if (interlaced_) {
    // With a height of 3 the rows arrive as 0, 2, 1: row 8 is outside, pass 1 would start at 4 and
    // is skipped, pass 2 gives row 2 and pass 3 gives row 1.
    currentRow_ += kPassStep[pass_];
    // Small images skip the passes that have no rows at all.
    while (currentRow_ >= height && pass_ < 3) currentRow_ = kPassStart[++pass_];
  } else {
    ++currentRow_;
  }
  if (currentRow_ >= height) rowsDone_ = true;
  if (RowDone) RowDone();
}

GifError GifDecoder::Decode(ByteSource& Source, const std::function<void()>& RowDone) {
  if (rows_.empty()) return kFileNotFound;  // no header was read
  if (GifError e = InitLzw(Source)) return e;
  row_.assign(image_.width, 0);
  column_ = 0;
  stackSize_ = 0;
  full_ = false;
  int old = 0;
  bool fresh = true;  // the table is as a clear code leaves it
  int code;
  if (GifError e = ReadCode(Source, code)) return e;
  while (code != endCode_) {
    if (code == clearCode_) {
      codeSize_ = minCodeSize_ + 1;
      nextCode_ = clearCode_ + 2;
      codeLimit_ = 1 << codeSize_;
      do {
        if (GifError e = ReadCode(Source, code)) return e;
      } while (code == clearCode_);
      // A clear code must be followed by pixels, so an end code here is refused.
      if (code == endCode_) return kBadCode;
      fresh = true;
    }
    if (fresh) {
      // The first code of a table is a single pixel and adds no entry.
      if (code >= nextCode_) code = 0;
      stack_[stackSize_++] = uint8_t(code);
      old = code;
      fresh = false;
    } else if (code < nextCode_) {
      PushString(code);
      // The new entry is the previous string plus the first pixel of this one, which PushString
      // left on top of the stack.
      AddEntry(old, stack_[stackSize_ - 1]);
      old = code;
    } else if (code == nextCode_) {
      // The code names the entry about to be made, so that entry must be added before it is
      // expanded. With m = 2, code 1 followed by code 6 makes entry 6 from string 1 and its own
      // first pixel, giving pixels 1, 1.
      AddEntry(old, FirstPixel(old));
      PushString(code);
      old = code;
    } else {
      return kBadCode;
    }
    EmitStack(RowDone);
    if (GifError e = ReadCode(Source, code)) return e;
    // A full table must be cleared before it is used again.
    if (full_ && code != clearCode_) return kBadBitSize;
    full_ = false;
  }
  // A row the end code cut short is dropped.
  return kOk;
}

const uint8_t* GifDecoder::Row(int Y) const {
  if (Y < 0 || size_t(Y) >= rows_.size() || rows_[size_t(Y)].empty()) return nullptr;
  return rows_[size_t(Y)].data();
}

std::array<uint8_t, kBmpInfoHeaderBytes> BmpInfoHeader(uint32_t Width, uint32_t Height) {
  std::array<uint8_t, kBmpInfoHeaderBytes> header{};
  uint8_t* p = header.data();
  Put32(p, uint32_t(kBmpInfoHeaderBytes));
  Put32(p, Width);
  Put32(p, Height);
  Put16(p, 1);    // planes
  Put16(p, 8);    // bits a pixel
  Put32(p, 0);    // BI_RGB
  Put32(p, 0);    // image size: not needed uncompressed
  Put32(p, 143);  // pixels a metre across
  Put32(p, 143);  // and down
  // Colours used and important: 0, the whole table.
  return header;
}

GifError GifDecoder::WriteBmp(std::vector<uint8_t>& Out) const {
  if (rows_.empty()) return kBadBitmap;
  const uint32_t width = image_.width, height = image_.height;
  const size_t stride = (size_t(width) + 3) / 4 * 4;
  const uint64_t bits = BitsBytes(image_.width, image_.height);
  if (bits > kMaxBitsBytes) return kBadBitmap;
  // Zero filling supplies the row padding and leaves rows that were not reached at colour 0.
  Out.assign(kBmpHeaderBytes + size_t(bits), 0);
  uint8_t* p = Out.data();
  *p++ = 'B';
  *p++ = 'M';
  Put32(p, uint32_t(Out.size()));
  Put16(p, 0);
  Put16(p, 0);
  Put32(p, uint32_t(kBmpHeaderBytes));
  const auto info = BmpInfoHeader(width, height);
  p = std::copy(info.begin(), info.end(), p);
  const uint8_t* table = localTable_ ? localTableData_ : globalTable_;
  // The file always has 256 colours, stored blue, green, red, 0; entries beyond the GIF's own
  // table are black.
  for (int i = 0; i < 256; ++i) {
    *p++ = table[3 * i + 2];
    *p++ = table[3 * i + 1];
    *p++ = table[3 * i];
    *p++ = 0;
  }
  // Bottom row first.
  for (uint32_t line = 0; line < height; ++line) {
    const uint8_t* row = Row(int(height - 1 - line));
    if (row) std::memcpy(p, row, width);
    p += stride;
  }
  return kOk;
}

}  // namespace orvo::minigif
