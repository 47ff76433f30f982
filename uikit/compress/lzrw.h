// The kit's block coder: an LZ77 coder of the LZRW1 kind (16-bit control
// words, a 4096-entry hash table, 12-bit offsets, 4-bit lengths) with run
// items. No Windows header: this builds natively for the sanitizers and the
// fuzzer.
//
// A block is a flag byte, then either the input unchanged (0x80) or groups of
// a big-endian control word and up to 16 items (0x40): a literal byte (bit
// 0), a copy (bit 1: offset << 4 | length - 3, offset 1 to 4095) or a run
// (bit 1: 0x00, h, l, byte; h < 16; (h << 8 | l) + 16 bytes).
#pragma once
#include <cstddef>
#include <cstdint>

// Source bytes per block; a block needs at most this plus 6 bytes.
inline constexpr size_t kLZRWChunkSize = 32782;
inline constexpr size_t kLZRWBlockBufferSize = kLZRWChunkSize + 6;
// The longest block the coder makes (a chunk stored unchanged).
inline constexpr size_t kLZRWMaxBlockSize = kLZRWChunkSize + 1;

inline constexpr uint8_t kLZRWFlagCompressed = 0x40;
inline constexpr uint8_t kLZRWFlagStored = 0x80;

// Compresses N bytes into Dest, which holds at least N + 6 bytes; returns the
// block's length. A block that would be longer than N is stored instead.
uint16_t LZRWCompress(const uint8_t* Source, uint8_t* Dest, uint16_t N);

// Decodes a block of BlockLength bytes into Dest (DestCapacity bytes) and
// returns the number of bytes made, or -1 for a block that is not valid: a
// short item, an offset before the start of the output, or more output than
// Dest holds.
int LZRWDecompress(const uint8_t* Block, uint8_t* Dest, uint16_t BlockLength, size_t DestCapacity);

// One hash probe at Pos of Source (N bytes): true for a match of 3 to 18
// bytes with the position the table held for these three bytes. The table
// (4096 entries, -1 for none) takes Pos in every case.
bool LZRWFindMatch(const uint8_t* Source, int Pos, int N, int16_t* HashTable, int& MatchLength, int& MatchPos);
