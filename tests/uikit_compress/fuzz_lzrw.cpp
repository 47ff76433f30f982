// Any bytes as a block: the decoder either refuses them or makes output
// within its buffer, and what it made compresses and decodes back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lzrw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLZRWMaxBlockSize) return 0;
  std::vector<uint8_t> out(kLZRWChunkSize);
  const int n = LZRWDecompress(data, out.data(), uint16_t(size), out.size());
  if (n < 0) return 0;
  if (size_t(n) > out.size()) __builtin_trap();
  std::vector<uint8_t> block(size_t(n) + 6);
  const uint16_t len = LZRWCompress(out.data(), block.data(), uint16_t(n));
  if (len > size_t(n) + 1) __builtin_trap();
  std::vector<uint8_t> back(size_t(n) + 1);
  if (LZRWDecompress(block.data(), back.data(), len, size_t(n)) != n) __builtin_trap();
  if (n > 0 && std::memcmp(back.data(), out.data(), size_t(n)) != 0) __builtin_trap();
  return 0;
}
