// Any bytes through the kit's PNG reader (and libpng under it); what
// decodes is written again, which must read back to the same pixels and
// resolution.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png_codec.h"

using namespace pixio;
using namespace pixio::formats;

// Small pictures keep the runs fast; the limit's own check runs all the same.
constexpr uint64_t kLimit = 1 << 18;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture picture;
  if (png::DecodePng({data, size}, &picture, kLimit) != kErrNone) return 0;
  if (picture.depth != 24 || picture.pixels.size() != picture.RowBytes() * size_t(picture.height)) std::abort();
  std::vector<uint8_t> file;
  if (png::EncodePng(picture, &file) != kErrNone) std::abort();
  Picture again;
  if (png::DecodePng(file, &again, kLimit) != kErrNone) std::abort();
  if (again.width != picture.width || again.height != picture.height || again.pixels != picture.pixels) std::abort();
  if (picture.xPelsPerMeter > 0 && picture.yPelsPerMeter > 0 &&
      (again.xPelsPerMeter != picture.xPelsPerMeter || again.yPelsPerMeter != picture.yPelsPerMeter))
    std::abort();
  return 0;
}
