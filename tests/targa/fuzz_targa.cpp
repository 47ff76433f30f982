// Whole files through the core: records, colour map, every line of the image
// and of its stamp, then the picture coded again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_plan.h"
#include "tga_lines.h"
#include "tga_records.h"

using namespace orvo::targa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Header h;
  DibPlan plan;
  uint64_t dataAt = 0;
  if (!PlanFile(data, size, h, plan, dataAt)) return 0;
  if (size >= kFooterSize) {
    Footer footer;
    if (ParseFooter(data + size - kFooterSize, footer) && uint64_t(footer.extensionOffset) + kExtensionSize <= size) {
      Extension e;
      ParseExtension(data + footer.extensionOffset, e);
    }
  }
  std::vector<uint8_t> bits(size_t(DibStride(plan.bitCount, h.width)) * h.height);
  if (DecodeImage(h, plan, data + dataAt, size_t(size - dataAt), nullptr, bits.data()) != kOk) return 0;
  // Line by line, each line handed its own copy of the bytes left (as a file
  // read through a window does): the same rows. (Not for many lines of a
  // large input, which would copy it over and over.)
  if (uint64_t(h.height) * (size - dataAt) <= (16u << 20)) {
    LineDecoder decoder(h, plan);
    std::vector<uint8_t> rows(bits.size());
    const size_t stride = DibStride(plan.bitCount, h.width);
    size_t at = size_t(dataAt);
    for (int line = 0; line < h.height; ++line) {
      const std::vector<uint8_t> rest(data + at, data + size);
      ByteReader r(rest.data(), rest.size());
      if (decoder.Line(r, rows.data() + size_t(decoder.RowOf(line)) * stride) != kOk) __builtin_trap();
      at += r.Position();
    }
    if (rows != bits) __builtin_trap();
  }
  Header out = h;
  out.imageType = plan.bitCount == 24 ? 10 : 9;
  out.depth = uint8_t(plan.bitCount);
  if (LineEncoder::Check(out, plan.bitCount) != kOk) return 0;
  LineEncoder encoder(out, plan.bitCount, plan.table.data(), plan.table.size());
  std::vector<uint8_t> coded;
  const size_t stride = DibStride(plan.bitCount, h.width);
  for (int line = 0; line < h.height; ++line) encoder.Line(bits.data() + size_t(encoder.RowOf(line)) * stride, coded);
  // What was coded decodes to the same rows.
  DibPlan again;
  std::vector<uint8_t> map;
  for (const Quad& q : plan.table) map.insert(map.end(), {q.b, q.g, q.r});
  out.colorMapType = plan.bitCount == 24 ? 0 : 1;
  out.mapEntrySize = 24;
  out.mapLength = uint16_t(plan.table.size());
  out.firstIndex = 0;
  if (PlanDib(out, map.data(), map.size(), again) != kOk) __builtin_trap();
  std::vector<uint8_t> back(bits.size());
  if (DecodeImage(out, again, coded.data(), coded.size(), nullptr, back.data()) != kOk) __builtin_trap();
  if (back != bits) __builtin_trap();
  return 0;
}
