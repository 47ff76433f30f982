// Whole files through the library's file window, as pixio_targa reads them:
// the image data read through a window of any size from one line's most
// up (the input's last byte chooses it) gives the rows that decoding the
// data in memory gives, or fails where that fails; in line order, and
// through the file's scan-line table when it has one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_plan.h"
#include "tga_lines.h"
#include "tga_records.h"
#include "tga_window.h"

using namespace orvo::targa;

namespace {

// The window over the file against the data decoded in memory.
void Compare(const uint8_t* file, size_t size, uint64_t dataAt, const Header& h, const DibPlan& plan,
             const std::vector<uint32_t>& lines, size_t extra) {
  const size_t stride = DibStride(plan.bitCount, h.width);
  std::vector<uint8_t> expected(stride * h.height), rows(stride * h.height);
  const int expectedCode = DecodeImage(h, plan, file + dataAt, size_t(size - dataAt),
                                       lines.empty() ? nullptr : lines.data(), expected.data());
  const ReadAtFn read = [&](uint64_t offset, uint8_t* out, size_t bytes) {
    if (offset > size || bytes > size - offset) return false;
    std::memcpy(out, file + offset, bytes);
    return true;
  };
  FileWindow window(read, dataAt, size - dataAt, h, lines, size_t(MostLineReadBytes(h)) + extra);
  if (!window.Allocate()) __builtin_trap();
  LineDecoder decoder(h, plan);
  int code = kOk;
  for (int line = 0; line < h.height && code == kOk; ++line)
    code = window.Line(decoder, line, rows.data() + size_t(decoder.RowOf(line)) * stride);
  if ((code == kOk) != (expectedCode == kOk)) __builtin_trap();
  if (code == kOk && rows != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t extra = data[--size] % 64;
  Header h;
  DibPlan plan;
  uint64_t dataAt = 0;
  if (!PlanFile(data, size, h, plan, dataAt)) return 0;
  Compare(data, size, dataAt, h, plan, {}, extra);

  // A version 2 file's scan-line table: each line from its own offset.
  Footer footer;
  Extension e;
  if (size < kFooterSize || !ParseFooter(data + size - kFooterSize, footer) ||
      uint64_t(footer.extensionOffset) + kExtensionSize > size)
    return 0;
  ParseExtension(data + footer.extensionOffset, e);
  if (e.scanLineOffset == 0 || uint64_t(e.scanLineOffset) + 4ull * h.height > size) return 0;
  std::vector<uint32_t> lines(h.height);
  for (size_t i = 0; i < lines.size(); ++i) {
    const uint8_t* p = data + e.scanLineOffset + 4 * i;
    lines[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  const uint64_t end = ImageDataEnd(dataAt, size,
                                    {footer.extensionOffset, footer.developerOffset, e.scanLineOffset, e.stampOffset,
                                     e.colorCorrectionOffset, size - kFooterSize});
  if (CheckScanLines(lines, dataAt, end) != kOk) return 0;
  Compare(data, size, dataAt, h, plan, lines, extra);
  return 0;
}
