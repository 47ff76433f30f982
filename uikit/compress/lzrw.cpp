/*
 * Codes a buffer as literals, back references and runs, and decodes such a block. The compressor
 * walks the input once, trying a run first, then one hash probe, then a literal, and falls back to
 * a plain copy once the output outgrows the input. The hash table lives for one call, so each
 * block decodes without the others.
 */
#include "lzrw.h"

#include <cstring>

namespace {

constexpr int kHashEntries = 4096;
constexpr int kMaxOffset = 4095;
constexpr int kMinMatch = 3;
// A copy stores length - 3 in 4 bits, so 3 + 15 = 18 is the longest.
constexpr int kMaxMatch = 18;
constexpr int kMinRun = 16;
// Keeps a run's count at 4095 - 16 = 4079 or less, so its high byte is at most 15. The decoder
// tells a run from a copy by that byte's zero upper half.
constexpr int kMaxRun = 4095;

unsigned HashOf(const uint8_t* s) {
  const uint32_t h = ((((uint32_t(s[0]) << 4) ^ s[1]) << 4) ^ s[2]) * 40543u;
  return (h >> 4) & 0xFFF;
}

}  // namespace

bool LZRWFindMatch(const uint8_t* Source, int Pos, int N, int16_t* HashTable, int& MatchLength, int& MatchPos) {
  MatchLength = 0;
  MatchPos = 0;
  // Fewer than three bytes left: nothing to hash, and no match could reach
  // three bytes before the end anyway.
  if (Pos + kMinMatch > N) return false;
  const unsigned h = HashOf(Source + Pos);
  // Entries are 16-bit signed: a position above 32767 reads back negative
  // and is never a match source.
  const int q = HashTable[h];
  HashTable[h] = int16_t(Pos);
  if (q < 0 || Pos - q > kMaxOffset) return false;
  // Different triples can share a slot, so the bytes are compared from the first one on.
  int m = 0;
  while (m < kMaxMatch && Pos + m < N && Source[Pos + m] == Source[q + m]) ++m;
  if (m < kMinMatch) return false;
  MatchLength = m;
  MatchPos = q;
  return true;
}

uint16_t LZRWCompress(const uint8_t* Source, uint8_t* Dest, uint16_t N) {
  int16_t table[kHashEntries];
  // Makes each 16-bit entry -1, for no position yet; 0 would not do, since position 0 can be a
  // match source.
  std::memset(table, 0xFF, sizeof table);

  const int n = N;
  Dest[0] = kLZRWFlagCompressed;
  int controlAt = 1;
  int out = 3;
  int items = 0;
  unsigned control = 0;
  int p = 0;
  // With out at most n here, one pass adds at most a 2-byte control word and a 4-byte run, hence
  // the N + 6 bytes of Dest.
  while (p < n && out <= n) {
    if (items == 16) {
      Dest[controlAt] = uint8_t(control >> 8);
      Dest[controlAt + 1] = uint8_t(control);
      controlAt = out;
      out += 2;
      items = 0;
      control = 0;
    }
    int r = 1;
    while (r < kMaxRun && p + r < n && Source[p + r] == Source[p]) ++r;
    int m = 0, q = 0;
    if (r >= kMinRun) {
      // A run of 300 gives count 284, written as 00 01 1C and then the byte.
      const int count = r - kMinRun;
      Dest[out++] = 0;
      Dest[out++] = uint8_t(count >> 8);
      Dest[out++] = uint8_t(count);
      Dest[out++] = Source[p];
      p += r;
      control = control << 1 | 1;
    } else if (LZRWFindMatch(Source, p, n, table, m, q)) {
      // Offset 100 and length 5 give 100 << 4 | 2 = 0x0642.
      const unsigned code = unsigned(p - q) << 4 | unsigned(m - kMinMatch);
      Dest[out++] = uint8_t(code >> 8);
      Dest[out++] = uint8_t(code);
      p += m;
      control = control << 1 | 1;
    } else {
      Dest[out++] = Source[p++];
      control <<= 1;
    }
    ++items;
  }
  // Moves the first item's bit up to bit 15, where the decoder starts: literal, literal, copy
  // leaves 1 and becomes 0x2000.
  control = (control << (16 - items)) & 0xFFFF;
  Dest[controlAt] = uint8_t(control >> 8);
  Dest[controlAt + 1] = uint8_t(control);
  // Only a block longer than its input is stored; one of equal length stays.
  if (out > n) {
    Dest[0] = kLZRWFlagStored;
    if (n > 0) std::memcpy(Dest + 1, Source, size_t(n));
    out = n + 1;
  }
  return uint16_t(out);
}

int LZRWDecompress(const uint8_t* Block, uint8_t* Dest, uint16_t BlockLength, size_t DestCapacity) {
  const size_t len = BlockLength;
  if (len == 0) return -1;
  if (Block[0] == kLZRWFlagStored) {
    if (len - 1 > DestCapacity) return -1;
    if (len > 1) std::memcpy(Dest, Block + 1, len - 1);
    return int(len - 1);
  }
  if (len < 3) return -1;
  unsigned control = unsigned(Block[1]) << 8 | Block[2];
  int bits = 16;
  size_t in = 3;
  size_t out = 0;
  while (in < len) {
    if (bits == 0) {
      if (len - in < 2) return -1;
      control = unsigned(Block[in]) << 8 | Block[in + 1];
      in += 2;
      bits = 16;
      // A control word with no item after it ends the block.
      if (in == len) break;
    }
    if ((control & 0x8000) == 0) {
      if (out >= DestCapacity) return -1;
      Dest[out++] = Block[in++];
    } else {
      if (len - in < 2) return -1;
      const unsigned b0 = Block[in], b1 = Block[in + 1];
      const size_t offset = b0 << 4 | b1 >> 4;
      if (offset == 0) {
        if (len - in < 4) return -1;
        const size_t count = (size_t(b1) << 8 | Block[in + 2]) + kMinRun;
        if (count > DestCapacity - out) return -1;
        std::memset(Dest + out, Block[in + 3], count);
        out += count;
        in += 4;
      } else {
        const size_t count = (b1 & 0x0F) + kMinMatch;
        // out never exceeds DestCapacity, so the subtraction cannot wrap.
        if (offset > out || count > DestCapacity - out) return -1;
        // Front to back, byte by byte: the source may overlap the output.
        const uint8_t* from = Dest + out - offset;
        for (size_t i = 0; i < count; ++i) Dest[out + i] = from[i];
        out += count;
        in += 2;
      }
    }
    control = (control << 1) & 0xFFFF;
    --bits;
  }
  return int(out);
}
