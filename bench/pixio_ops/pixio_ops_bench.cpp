// Flip, rotate by 90 and brightness-contrast of a 6000 x 4000 24-bit DIB
// through pixio_core's exports, against a plain copy of the same bytes in
// the same run. Each figure is the best of several runs. Two references:
// a copy into a new global block (the operations also hand back a new
// block, so both pay for fresh memory) and a copy into a block that is
// already in use (the memory-bandwidth limit). Targets: flips and
// brightness-contrast within 3 times the copy, rotation within 6 times.
//
//   bench_pixio_ops [width height [runs]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "benchkit.h"
#include "ops.h"
#include "pixio.h"

namespace {

// Best time of `runs` calls, in seconds.
double Best(int runs, const std::function<void()>& work) {
  return bench::Best(runs, [&] {
    work();
    return true;
  });
}

// Hands out one buffer again and again, already touched: the operations'
// own work, without the cost of fresh memory.
class ReusedAllocator final : public pixio::DibAllocator {
 public:
  uint8_t* Allocate(size_t bytes) override {
    if (buffer_.size() < bytes) buffer_.assign(bytes, 0);
    return buffer_.data();
  }

 private:
  std::vector<uint8_t> buffer_;
};

HGLOBAL MakeDib(int width, int height) {
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  const size_t size = sizeof(BITMAPINFOHEADER) + stride * height;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biSizeImage = DWORD(stride * height);
  uint32_t seed = 12345;
  uint8_t* bits = bytes + sizeof(BITMAPINFOHEADER);
  for (size_t i = 0; i < stride * height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bits[i] = uint8_t(seed >> 24);
  }
  GlobalUnlock(block);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
  const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  HGLOBAL dib = MakeDib(width, height);
  if (dib == nullptr) {
    std::fprintf(stderr, "cannot allocate the %d x %d picture\n", width, height);
    return 1;
  }
  const SIZE_T size = GlobalSize(dib);
  std::printf("pixio_core operations on a %d x %d 24-bit DIB (%.1f MB), best of %d runs\n", width, height,
              double(size) / 1e6, runs);

  const double freshCopy = Best(runs, [&] {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(copy), GlobalLock(dib), size);
    GlobalUnlock(dib);
    GlobalUnlock(copy);
    GlobalFree(copy);
  });
  HGLOBAL reused = GlobalAlloc(GMEM_MOVEABLE, size);
  void* target = GlobalLock(reused);
  std::memset(target, 0, size);
  const double plainCopy = Best(runs, [&] {
    std::memcpy(target, GlobalLock(dib), size);
    GlobalUnlock(dib);
  });
  GlobalUnlock(reused);
  GlobalFree(reused);
  std::printf("  %-28s %8.1f ms\n", "copy into a new block", freshCopy * 1e3);
  std::printf("  %-28s %8.1f ms\n", "copy into a used block", plainCopy * 1e3);

  // The pixel work alone, into memory already in use, against the copy
  // into a used block; then the exported entries, each handing back a new
  // block, against the copy into a new block.
  pixio::DibView view;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
  if (pixio::ParseDib(bytes, size, &view) != 0) {
    std::fprintf(stderr, "the picture does not parse\n");
    return 1;
  }
  ReusedAllocator reuse;
  pixio::DibOut out;
  struct Operation {
    const char* name;
    std::function<int()> kernel;
    std::function<HGLOBAL()> entry;
    double target;
  } operations[] = {
      {"FlipDIBHorizontal", [&] { return pixio::FlipHorizontal(view, reuse, &out); },
       [&] { return FlipDIBHorizontal(dib); }, 3},
      {"RotateDIB180", [&] { return pixio::Rotate180(view, reuse, &out); }, [&] { return RotateDIB180(dib); }, 3},
      {"RotateDIB90", [&] { return pixio::Rotate90(view, reuse, &out); }, [&] { return RotateDIB90(dib); }, 6},
      {"RotateDIB270", [&] { return pixio::Rotate270(view, reuse, &out); }, [&] { return RotateDIB270(dib); }, 6},
      {"ColorBrightnessContrast", [&] { return pixio::BrightnessContrast(view, 20, 30, reuse, &out); },
       [&] { return ColorBrightnessContrast(dib, 20, 30); }, 3},
  };
  std::printf("  %-26s %9s %8s %9s %8s %7s\n", "operation", "pixels ms", "x copy", "entry ms", "x copy", "target");
  int missed = 0;
  for (const Operation& op : operations) {
    bool failed = false;
    const double kernel = Best(runs, [&] { failed |= op.kernel() != 0; });
    const double entry = Best(runs, [&] {
      HGLOBAL result = op.entry();
      if (result == nullptr) failed = true;
      else GlobalFree(result);
    });
    if (failed) {
      std::printf("  %-26s failed, kit error %d\n", op.name, ImgError());
      ++missed;
      continue;
    }
    const double kernelRatio = kernel / plainCopy, entryRatio = entry / freshCopy;
    const bool met = kernelRatio <= op.target && entryRatio <= op.target;
    missed += met ? 0 : 1;
    std::printf("  %-26s %9.1f %8.2f %9.1f %8.2f %6.0fx%s\n", op.name, kernel * 1e3, kernelRatio, entry * 1e3,
                entryRatio, op.target, met ? "" : "  MISSED");
  }
  GlobalUnlock(dib);
  GlobalFree(dib);
  return missed == 0 ? 0 : 2;
}
