// Any bytes through the kit's TIFF reader (and libtiff under it): the page
// count, then the first pages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tiff_codec.h"

using namespace pixio;
using namespace pixio::formats;

// Small pictures keep the runs fast; the limit's own check runs all the same.
constexpr uint64_t kLimit = 1 << 18;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pages = 0;
  if (pixio::tiff::TiffPageCount({data, size}, &pages) != kErrNone) return 0;
  for (int page = 0; page < pages && page < 3; ++page) {
    Picture picture;
    if (pixio::tiff::DecodeTiffPage({data, size}, page, &picture, kLimit) != kErrNone) continue;
    if (picture.pixels.size() != picture.RowBytes() * size_t(picture.height)) std::abort();
    if (picture.depth == 1)
      for (uint8_t index : picture.pixels)
        if (index > 1) std::abort();
  }
  return 0;
}
