// Where both TGA fuzz targets start: the header of a whole file, the plan
// of its DIB and where its image data starts, for a file whose sizes the
// library accepts and whose DIB is small enough to keep the runs fast.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tga_lines.h"
#include "tga_records.h"

namespace orvo::targa {

inline bool PlanFile(const uint8_t* data, size_t size, Header& h, DibPlan& plan, uint64_t& dataAt) {
  if (size < kHeaderSize) return false;
  h = ParseHeader(data);
  const uint64_t mapAt = kHeaderSize + h.idLength;
  dataAt = ImageDataOffset(h);
  if (dataAt > size) return false;
  if (PlanDib(h, data + mapAt, size_t(dataAt - mapAt), plan) != kOk) return false;
  if (CheckImageSize(h, plan.bitCount, size - dataAt) != kOk) return false;
  // The limits above already refuse what cannot fit.
  return uint64_t(DibStride(plan.bitCount, h.width)) * h.height <= (1u << 20);
}

}  // namespace orvo::targa
