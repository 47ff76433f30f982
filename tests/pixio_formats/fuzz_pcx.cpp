// Feeds arbitrary bytes to the PCX decoder and the DCX page table; what
// decodes is encoded again, which must decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "pcx_codec.h"

using namespace pixio::pcx;

namespace {

void RoundTrip(const Raster& r) {
  auto encoded = EncodePcx(r);
  // The encoder may refuse a raster, but whatever it does write has to decode.
  if (!std::holds_alternative<std::vector<uint8_t>>(encoded)) return;
  auto back = DecodePcx(std::get<std::vector<uint8_t>>(encoded));
  if (!std::holds_alternative<Raster>(back)) std::abort();
  const Raster& b = std::get<Raster>(back);
  if (b.width != r.width || b.height != r.height || b.pixels.size() != r.pixels.size()) std::abort();
  for (size_t i = 0; i < b.pixels.size(); ++i) {
    // The encoder may renumber indices, so below 24 bits the palette colours are compared instead.
    const bool same = r.depth == 24 ? b.pixels[i] == r.pixels[i]
                                    : b.palette[b.pixels[i]] == r.palette[r.pixels[i]];
    if (!same) std::abort();
  }
}

void Decode(std::span<const uint8_t> bytes) {
  auto r = DecodePcx(bytes);
  // The bound counts bytes, three to a pixel at 24 bits, and keeps a round trip short.
  if (auto* raster = std::get_if<Raster>(&r); raster && raster->pixels.size() < (1u << 20))
    RoundTrip(*raster);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  Decode(bytes);
  auto count = DcxPageCount(bytes);
  if (auto* n = std::get_if<size_t>(&count)) {
    for (size_t i = 0; i < *n && i < 4; ++i) {
      auto page = DcxPage(bytes, i);
      if (auto* p = std::get_if<std::span<const uint8_t>>(&page)) Decode(*p);
    }
    // The result is dropped: the call is there to run the append code on a table taken from the
    // input. The min keeps first() within a short input.
    DcxAppend(bytes, bytes.first(std::min<size_t>(size, 64)));
  }
  return 0;
}
