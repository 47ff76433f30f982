// Any bytes as a packed DIB handed to the kit (the clipboard's, a caller's):
// the checks either refuse it or give a view whose rows lie inside the
// block; a small one then goes through the pixel operations, whose results
// must be valid DIBs again, and the quarter turns must come back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dib.h"
#include "ops.h"

using namespace pixio;

namespace {

// A result of an operation, checked like outside data.
DibView Checked(const VectorAllocator& made) {
  DibView view;
  if (ParseDib(made.buffer.data(), made.buffer.size(), &view) != 0) std::abort();
  return view;
}

bool SameColours(const DibView& a, const DibView& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const Quad p = ReadColor(a, a.Row(y), x), q = ReadColor(b, b.Row(y), x);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DibView view;
  if (ParseDib(data, size, &view) != 0) return 0;
  if (view.bits < data || view.bits + view.stride * size_t(view.height) > data + size) std::abort();
  // Keep the fuzzer fast: only small pictures go through the operations.
  if (int64_t(view.width) * view.height > 64 * 64) return 0;
  const uint8_t settings = size > 0 ? data[size - 1] : 0;
  VectorAllocator a, b, c;
  DibOut out;
  if (Rotate90(view, a, &out) == 0 && Rotate270(Checked(a), b, &out) == 0) {
    if (!SameColours(view, Checked(b))) std::abort();
  }
  if (FlipHorizontal(view, c, &out) == 0) Checked(c);
  VectorAllocator d, e, f, g;
  if (BrightnessContrast(view, int(settings % 201) - 100, int(settings * 7 % 201) - 100, d, &out) == 0) Checked(d);
  if (RotateAny(view, settings % 360, settings & 1, e, &out) == 0) Checked(e);
  if (Skew(view, int(settings % 161) - 80, int(settings * 3 % 161) - 80, f, &out) == 0) Checked(f);
  if (Grayscale(view, g, &out) == 0) Checked(g);
  VectorAllocator h;
  if (Monochrome(view, h, &out) == 0) Checked(h);
  return 0;
}
