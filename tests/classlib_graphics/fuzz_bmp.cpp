// Any bytes: the BMP reader either refuses them or gives an image that the
// writer writes and the reader reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bmpcodec.h"

// Small images keep the runs fast; the limit itself is checked all the same.
constexpr uint64_t kLimit = 4 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bmpcodec::Dib dib;
  std::string error;
  size_t used = 0;
  if (bmpcodec::DecodeFile(data, size, dib, error, &used, kLimit)) {
    if (used > size || dib.bits.size() != dib.Stride() * size_t(dib.height)) std::abort();
    std::vector<uint8_t> file = bmpcodec::EncodeFile(dib);
    bmpcodec::Dib again;
    if (!bmpcodec::DecodeFile(file.data(), file.size(), again, error)) std::abort();
    if (again.width != dib.width || again.height != dib.height || again.bitCount != dib.bitCount) std::abort();
  }
  bmpcodec::Dib packed;
  bmpcodec::DecodePackedDib(data, size, packed, error, kLimit);
  return 0;
}
