// The LZW decoder and encoder of GIF image data.
#include <algorithm>
#include <array>
#include <memory>
#include <cstring>

#include "gif_core.h"

namespace gifcore {

// ---------------------------------------------------------------------------
// Decoding.

namespace {

// Turns GIF image data into pixel indexes and back with variable-width LZW codes. DecodeImage
// pulls one byte at a time from a Decoder, which refills its bit buffer from the sub-blocks,
// expands each code onto a stack and rebuilds the string table as it goes. EncodeImage drives an
// Encoder, which grows strings through HashTable and packs the codes into sub-blocks. Both sides
// must widen their codes at the same point of the stream and reset on the clear code, so a change
// to the width rules of one needs the matching change in the other.
constexpr int kTableSize = 4096;
constexpr int kStackSize = 8192;
// NextCode / NextString results besides codes and bytes.
constexpr int kOutOfData = -1;
// The special results are negative so that a single test for less than zero tells them from codes
// and bytes.
constexpr int kEndCode = -2;
constexpr int kCircular = -3;

// Bytes flow from Fetch (sub-blocks) through NextCode (bits) and NextString (strings) to NextByte,
// which empties the stack before it asks for another code.
class Decoder {
 public:
  Decoder(ByteSource& In, int MinCodeSize, DecodeWarnings* Warnings)
      : in_(In), warnings_(Warnings), minCodeSize_(MinCodeSize) {
    // A minimum code size of 2 gives clear code 4, end code 5, first free entry 6 and codes of 3
    // bits that widen at 8.
    clear_ = 1 << MinCodeSize;
    end_ = clear_ + 1;
    codeSize_ = MinCodeSize + 1;
    maxCode_ = clear_ * 2;
    next_ = clear_ + 2;
  }

  // A byte of output, kOutOfData, kEndCode or kCircular.
  int NextByte() { return sp_ > 0 ? stack_[--sp_] : NextString(); }
  bool Ended() const { return ended_; }

 private:
  void Warn(DecodeWarning W) {
    if (warnings_) warnings_->Warn(W);
  }

  // The next sub-block behind the two bytes carried over from this one.
  // False when not even a length byte is left.
  bool Fetch() {
    // A code may straddle two sub-blocks, so the last two bytes move to the front before new data
    // lands behind them.
    buffer_[0] = buffer_[lastByte_ - 2];
    buffer_[1] = buffer_[lastByte_ - 1];
    uint8_t length = 0;
    if (in_.Read(&length, 1) != 1) return false;
    int count = length;
    bool cut = false;
    if (count > 0 && in_.Remaining() < count) {
      // What is there is decoded; then the data has ended.
      Warn(DecodeWarning::PrematureEnd);
      count = int(in_.Remaining());
      cut = true;
    }
    if (count > 0) count = int(in_.Read(buffer_.data() + 2, size_t(count)));
    // An empty sub-block is the terminator. Either way nothing of this image is left in the
    // source, so nothing may be skipped later.
    if (count == 0 || cut) done_ = ended_ = true;
    lastByte_ = count + 2;
    // Keeps the position relative to the carried bytes: at bit 50 of 56, six bits are unread, and
    // the new position is 10, six bits before the new data at 16.
    bitPos_ = bitPos_ - lastBit_ + 16;
    lastBit_ = (count + 2) * 8;
    return true;
  }

  int NextCode(int Size) {
    // The first code is a made-up clear code, so the tables are set up even when the data doesn't
    // start with one.
    if (firstRequest_) {
      firstRequest_ = false;
      return clear_;
    }
    if (bitPos_ + Size >= lastBit_) {
      if (done_) {
        if (bitPos_ >= lastBit_) Warn(DecodeWarning::BitBufferUnderrun);
        return kOutOfData;
      }
      if (!Fetch()) return kOutOfData;
      // Short sub-blocks: a code may span several of them.
      while (bitPos_ + Size > lastBit_) {
        if (done_) {
          Warn(DecodeWarning::BitBufferUnderrun);
          return kOutOfData;
        }
        if (!Fetch()) return kOutOfData;
      }
    }
    const int first = bitPos_ >> 3;
    // A code has at most 12 bits and so touches up to three bytes: at bit 22 it takes bytes 2 to
    // 4, shifted down by 6.
    const int last = (bitPos_ + Size) >> 3;
    uint32_t bits = 0;
    for (int i = last; i >= first; --i) bits = (bits << 8) | buffer_[size_t(i)];
    bits >>= (bitPos_ & 7);
    bitPos_ += Size;
    return int(bits & ((1u << Size) - 1));
  }

  bool Push(int Value) {
    if (sp_ >= kStackSize) return false;
    stack_[size_t(sp_++)] = uint16_t(Value);
    return true;
  }

  int EndOfData() {
    // Skipping twice would swallow the block that follows the image, so ended_ guards it.
    if (!ended_) {
      SkipSubBlocks(in_);
      done_ = ended_ = true;
    }
    return kEndCode;
  }

  // Expands one code: returns the first byte of its string and leaves the rest on the stack, last
  // byte deepest. It also adds the previous string plus this first byte to the table.
  int NextString() {
    int code = NextCode(codeSize_);
    if (code < 0) return code;
    if (code == clear_) {
      for (int i = 0; i < clear_; ++i) {
        prefix_[size_t(i)] = 0;
        suffix_[size_t(i)] = uint16_t(i);
      }
      std::fill(prefix_.begin() + clear_, prefix_.end(), 0);
      std::fill(suffix_.begin() + clear_, suffix_.end(), 0);
      codeSize_ = minCodeSize_ + 1;
      maxCode_ = clear_ * 2;
      next_ = clear_ + 2;
      sp_ = 0;
      // Several clear codes in a row count as one. The code after them has no predecessor, so it
      // adds no table entry.
      do code = NextCode(codeSize_);
      while (code == clear_);
      if (code < 0) return code;
      if (code == end_) return EndOfData();
      firstCode_ = oldCode_ = code;
      return code;
    }
    if (code == end_) return EndOfData();

    const int incode = code;
    // The code names the entry about to be made: the previous string plus its own first byte. With
    // a minimum code size of 2, codes 1 and 6 after a clear give 1, then 1 1, and entry 6 becomes
    // that pair.
    if (code >= next_) {
      if (!Push(firstCode_)) return kCircular;
      code = oldCode_;
    }
    // A valid string is at most as long as the table; anything longer loops.
    while (code >= clear_) {
      // Walks from the last byte to the first, so that popping gives them in reading order.
      if (!Push(suffix_[size_t(code)]) || prefix_[size_t(code)] == code) return kCircular;
      code = prefix_[size_t(code)];
    }
    firstCode_ = suffix_[size_t(code)];
    if (!Push(firstCode_)) return kCircular;
    // A full table stays as it is, with 12-bit codes, until the next clear code.
    if (next_ <= kTableSize - 1) {
      prefix_[size_t(next_)] = uint16_t(oldCode_);
      suffix_[size_t(next_)] = uint16_t(firstCode_);
      ++next_;
      if (next_ >= maxCode_ && maxCode_ <= kTableSize - 1) {
        maxCode_ *= 2;
        ++codeSize_;
      }
    }
    // The code as read, not the root that the walk above ended on, is the prefix of the next
    // entry.
    oldCode_ = incode;
    return stack_[size_t(--sp_)];
  }

  ByteSource& in_;
  DecodeWarnings* warnings_;
  int minCodeSize_;
  int clear_, end_, codeSize_, maxCode_, next_;
  int firstCode_ = 0, oldCode_ = 0;
  std::array<uint16_t, kTableSize> prefix_{};
  std::array<uint16_t, kTableSize> suffix_{};
  std::array<uint16_t, kStackSize> stack_{};
  int sp_ = 0;
  // Bytes 0 and 1 carry the end of the previous sub-block; a code that ends
  // exactly at the end of the data may look one byte further.
  std::array<uint8_t, 2 + 255 + 3> buffer_{};
  // With lastByte_ at 2 the first Fetch copies the two carried bytes onto themselves and puts the
  // position at bit 16, the first real byte.
  int bitPos_ = 0, lastBit_ = 0, lastByte_ = 2;
  bool firstRequest_ = true, done_ = false, ended_ = false;
};

}  // namespace

DecodeStatus DecodeImage(ByteSource& In, uint8_t* Pixels, int Width, int Height, bool Interlaced,
                         DecodeWarnings* Warnings) {
  uint8_t minCodeSize = 0;
  if (In.Read(&minCodeSize, 1) != 1) return DecodeStatus::Ok;
  // The clear code must lie inside the 4096-entry table.
  if (minCodeSize > 11) return DecodeStatus::BadCodeSize;
  // An image without area stores no pixels, but its data is still read past.
  if (Width <= 0 || Height <= 0) Width = Height = 0;

  // The tables are large for a stack frame on a painter thread: on the heap,
  // once per frame.
  auto decoder = std::make_unique<Decoder>(In, minCodeSize, Warnings);
  int result = 0;
  if (!Interlaced) {
    const size_t count = size_t(Width) * size_t(Height);
    for (size_t i = 0; i < count; ++i) {
      result = decoder->NextByte();
      if (result < 0) break;
      Pixels[i] = uint8_t(result);
    }
  } else {
    int pass = 0, step = 8, row = 0;
    for (int y = 0; y < Height && result >= 0; ++y) {
      uint8_t* line = Pixels + size_t(row) * size_t(Width);
      for (int x = 0; x < Width; ++x) {
        result = decoder->NextByte();
        if (result < 0) break;
        line[x] = uint8_t(result);
      }
      row += step;
      // Moves to the next pass that has a row, passing over empty ones. A height of 10 gives rows
      // 0 8, 4, 2 6, then 1 3 5 7 9.
      while (row >= Height) {
        if (pass > 0) step /= 2;
        ++pass;
        row = step / 2;
        if (step == 0) break;
      }
    }
  }
  if (result == kCircular) return DecodeStatus::CircularEntry;
  // Normally reads the end code, and with it the terminator.
  if (decoder->NextByte() == kCircular) return DecodeStatus::CircularEntry;
  // Surplus data behind the last pixel: on to the next block all the same.
  if (!decoder->Ended()) SkipSubBlocks(In);
  return DecodeStatus::Ok;
}

// ---------------------------------------------------------------------------
// The encoder's string table.

void HashTable::Clear() { std::fill(slots_.begin(), slots_.end(), kEmpty); }

int HashTable::NextSlot(int Slot) {
  // Doubles the slot modulo 8009: 3000 leads to 6000 and 5000 to 1991. Slot 0 would lead to
  // itself, so it goes to 8008.
  int next = Slot == 0 ? -1 : Slot - (kSize - Slot);
  return next < 0 ? next + kSize : next;
}

bool HashTable::Insert(uint32_t Key, int Code) {
  int slot = HomeSlot(Key);
  // A probe sequence visits at most half of the slots; it must not run on.
  for (int probes = 0; probes < kSize; ++probes) {
    if (!Used(slots_[size_t(slot)])) {
      // The key takes the upper 20 bits and the code the lower 12: key 0x503 with code 0x102 is
      // stored as 0x00503102. An existing key isn't looked for; Encode calls Lookup first.
      slots_[size_t(slot)] = ((Key & 0xFFFFFu) << 12) | (uint32_t(Code) & 0xFFFu);
      return true;
    }
    slot = NextSlot(slot);
  }
  return false;
}

int HashTable::Lookup(uint32_t Key) const {
  int slot = HomeSlot(Key);
  for (int probes = 0; probes < kSize; ++probes) {
    const uint32_t entry = slots_[size_t(slot)];
    // A free slot ends the search, which holds only because entries are never removed one by one.
    if (!Used(entry)) return -1;
    if ((entry >> 12) == (Key & 0xFFFFFu)) return int(entry & 0xFFFu);
    slot = NextSlot(slot);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Encoding.

int EncodeBits(int TableBits, const uint8_t* Pixels, size_t Count) {
  uint8_t highest = 0;
  for (size_t i = 0; i < Count; ++i) highest = std::max(highest, Pixels[i]);
  // Index 9 as the highest needs BitsForColors(10) = 4, even if the table claims 2 bits.
  return std::max(TableBits, BitsForColors(int(highest) + 1));
}

namespace {

class Encoder {
 public:
  Encoder(ByteSink& Out, int InitialCodeSize) : out_(Out), initial_(InitialCodeSize) {
    n_ = initial_;
    maxCode_ = (1 << n_) - 1;
    clear_ = 1 << (initial_ - 1);
    end_ = clear_ + 1;
  }

  void ClearTable() {
    table_.Clear();
    free_ = clear_ + 2;
    // Set before Output, so the clear code still goes out at the old width and the width is reset
    // just after it.
    clearFlag_ = true;
    Output(clear_);
  }

  void Encode(const uint8_t* Pixels, int Width, int Height, bool Interlaced) {
    ClearTable();
    if (Width > 0 && Height > 0) {
      std::vector<int> rows;
      if (Interlaced) {
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int y = kStart[pass]; y < Height; y += kStep[pass]) rows.push_back(y);
      } else {
        rows.push_back(-1);  // the whole buffer as one run
      }
      bool first = true;
      // The prefix runs on from row to row, so strings may cross row ends.
      int prefix = 0;
      for (int row : rows) {
        const uint8_t* p = row < 0 ? Pixels : Pixels + size_t(row) * size_t(Width);
        const size_t count = row < 0 ? size_t(Width) * size_t(Height) : size_t(Width);
        for (size_t i = 0; i < count; ++i) {
          const int c = p[i];
          if (first) {
            prefix = c;
            first = false;
            continue;
          }
          const uint32_t key = uint32_t(prefix) * 256 + uint32_t(c);
          const int code = table_.Lookup(key);
          if (code >= 0) {
            prefix = code;
            continue;
          }
          // The code goes out before the new entry is counted; this keeps the widening in step
          // with the decoder, whose table lags by one entry.
          Output(prefix);
          prefix = c;
          // Codes stop at 4094, so no prefix is 4095 and no key can look like an empty slot.
          if (free_ < 4095 && table_.Insert(key, free_)) ++free_;
          else ClearTable();
        }
      }
      Output(prefix);
    }
    Output(end_);
    const uint8_t terminator = 0;
    out_.Write(&terminator, 1);
  }

 private:
  void Output(int Code) {
    // Codes are packed from the low bit up. At most 7 bits wait here, so a 12-bit code fits
    // easily.
    if (bits_ > 0) acc_ = (uint32_t(Code) << bits_) | (acc_ & ((1u << bits_) - 1));
    else acc_ = uint32_t(Code);
    bits_ += n_;
    while (bits_ >= 8) {
      Append(uint8_t(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
    if (free_ > maxCode_ || clearFlag_) {
      if (clearFlag_) {
        n_ = initial_;
        maxCode_ = (1 << n_) - 1;
        clearFlag_ = false;
      } else {
        ++n_;
        maxCode_ = n_ == 12 ? 4096 : (1 << n_) - 1;
      }
    }
    if (Code == end_) {
      // The last partial byte is padded with zero bits.
      while (bits_ > 0) {
        Append(uint8_t(acc_));
        acc_ >>= 8;
        bits_ = std::max(bits_ - 8, 0);
      }
      Flush();
    }
  }

  void Append(uint8_t Byte) {
    buffer_[size_t(used_++)] = Byte;
    if (used_ >= 254) Flush();
  }

  void Flush() {
    // An empty sub-block would be read as the terminator.
    if (used_ == 0) return;
    const uint8_t length = uint8_t(used_);
    out_.Write(&length, 1);
    out_.Write(buffer_.data(), size_t(used_));
    used_ = 0;
  }

  ByteSink& out_;
  HashTable table_;
  int initial_, n_, maxCode_, clear_, end_;
  int free_ = 0;
  bool clearFlag_ = false;
  uint32_t acc_ = 0;
  int bits_ = 0;
  std::array<uint8_t, 256> buffer_{};
  int used_ = 0;
};

}  // namespace

void EncodeImage(ByteSink& Out, const uint8_t* Pixels, int Width, int Height, bool Interlaced, int Bits) {
  uint8_t minCodeSize = Bits > 1 ? uint8_t(std::min(Bits, 8)) : uint8_t(2);
  Out.Write(&minCodeSize, 1);
  // One bit more than the pixels need makes room for the clear and end codes. An index of
  // 2^minCodeSize or above would be read as one of the other codes, so Bits should come from
  // EncodeBits.
  Encoder encoder(Out, minCodeSize + 1);
  encoder.Encode(Pixels, Width, Height, Interlaced);
}

}  // namespace gifcore
