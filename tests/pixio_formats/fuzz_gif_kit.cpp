// Any bytes through the kit's GIF reader (and giflib under it), its first
// and second image; a picture that decodes is written again and must read
// back to the same colours wherever the writer keeps them exactly (colour
// tables, and true colour of at most 256 colours).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "gif_codec.h"

using namespace pixio;
using namespace pixio::formats;

namespace {

constexpr uint64_t kLimit = 1 << 18;

uint32_t ColourAt(const Picture& p, size_t i) {
  if (p.depth == 24) return uint32_t(p.pixels[3 * i]) << 16 | uint32_t(p.pixels[3 * i + 1]) << 8 | p.pixels[3 * i + 2];
  const Quad& q = p.colors.at(p.pixels[i]);
  return uint32_t(q.r) << 16 | uint32_t(q.g) << 8 | q.b;
}

void RoundTrip(const Picture& picture) {
  const size_t count = size_t(picture.width) * size_t(picture.height);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < count && colours.size() <= 256; ++i) colours.insert(ColourAt(picture, i));
  std::vector<uint8_t> file;
  if (gif::EncodeGif(picture, &file) != kErrNone) std::abort();
  Picture again;
  if (gif::DecodeGif(file, 0, &again, kLimit) != kErrNone) std::abort();
  if (again.width != picture.width || again.height != picture.height) std::abort();
  if (colours.size() > 256) return;
  for (size_t i = 0; i < count; ++i)
    if (ColourAt(again, i) != ColourAt(picture, i)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int image = 0; image < 2; ++image) {
    Picture picture;
    if (gif::DecodeGif({data, size}, image, &picture, kLimit) != kErrNone) continue;
    const size_t bytes = picture.RowBytes() * size_t(picture.height);
    if (picture.pixels.size() != bytes) std::abort();
    if (picture.depth == 8)
      for (uint8_t index : picture.pixels)
        if (index >= picture.colors.size()) std::abort();
    if (bytes <= (1u << 18)) RoundTrip(picture);
  }
  return 0;
}
