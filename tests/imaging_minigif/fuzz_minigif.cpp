// Whole streams through the minimal GIF reader: header, LZW data, and the
// BMP image when the picture is small enough to keep the fuzzer fast.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "minigif_decoder.h"

using namespace orvo::minigif;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GifDecoder decoder;
  MemorySource source(data, size);
  if (decoder.ReadHeader(source) != kOk) return 0;
  if (uint64_t(decoder.Image().width) * decoder.Image().height > (16u << 20)) return 0;
  if (decoder.Decode(source) != kOk) return 0;
  std::vector<uint8_t> bmp;
  decoder.WriteBmp(bmp);
  return 0;
}
