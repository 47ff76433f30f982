// How fast pixio_targa decodes a large run-length TGA into a packed DIB,
// against stb_image decoding the same file in the same run: a true-colour
// image and a colour-mapped one, 4000 x 3000 each; also into a screen
// bitmap, the road the programs take. Prints the time of each (best of
// several runs) and the ratio ours / stb_image (below 1 = faster).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "benchkit.h"
#include "pixio_targa.h"
#include "tga_lines.h"
#include "tga_records.h"

extern "C" {
unsigned char* stbi_load(const char* filename, int* x, int* y, int* comp, int req_comp);
void stbi_image_free(void* retval_from_stbi_load);
}

namespace {

namespace tga = orvo::targa;

constexpr int kWidth = 4000, kHeight = 3000, kRuns = 5;

// A picture with what real files mix: flat areas (run packets), smooth
// gradients and noisy texture (raw packets).
uint32_t Pixel(int x, int y, uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  const int region = (x / 500 + y / 400) % 3;
  if (region == 0) return 0x3060A0u + uint32_t((y / 40) * 0x010203);            // flat bands
  if (region == 1) return uint32_t(x * 255 / kWidth) | uint32_t(y * 255 / kHeight) << 8 | 0x400000u;  // gradient
  return (seed >> 8) & 0xFFFFFF;                                                  // noise
}

bool WriteTestFile(const std::string& path, bool mapped) {
  tga::Header h;
  h.imageType = mapped ? 9 : 10;
  h.width = kWidth;
  h.height = kHeight;
  h.depth = mapped ? 8 : 24;
  std::vector<uint8_t> bytes(tga::kHeaderSize);
  if (mapped) {
    h.colorMapType = 1;
    h.mapLength = 256;
    h.mapEntrySize = 24;
    for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  }
  tga::WriteHeader(h, bytes.data());
  std::vector<uint32_t> line(kWidth);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = Pixel(x, y, seed);
      line[x] = mapped ? (p ^ p >> 8 ^ p >> 16) & 0xFF : p;
    }
    tga::EncodeRunLength(line.data(), line.size(), h.depth, bytes);
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(file);
  return ok;
}

template <class F>
double Best(F run) {
  return bench::Best(kRuns, run);
}

// Our DIB and stb_image's RGB rows show the same picture.
bool SamePicture(const std::string& path) {
  HGLOBAL dib = LoadTGAIntoDIB(path.c_str(), FALSE);
  int w = 0, h = 0, comp = 0;
  unsigned char* theirs = stbi_load(path.c_str(), &w, &h, &comp, 3);
  bool same = dib && theirs && w == kWidth && h == kHeight;
  if (same) {
    const auto* info = static_cast<const BITMAPINFO*>(GlobalLock(dib));
    const BITMAPINFOHEADER& bh = info->bmiHeader;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(info) + bh.biSize + 4 * bh.biClrUsed;
    const size_t stride = (size_t(bh.biBitCount) * w + 31) / 32 * 4;
    for (int y = 0; y < h && same; ++y) {
      const uint8_t* row = bits + size_t(h - 1 - y) * stride;
      for (int x = 0; x < w && same; ++x) {
        const uint8_t* t = theirs + (size_t(y) * w + x) * 3;
        uint8_t b, g, r;
        if (bh.biBitCount == 8) {
          const RGBQUAD q = info->bmiColors[row[x]];
          b = q.rgbBlue, g = q.rgbGreen, r = q.rgbRed;
        } else {
          b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
        }
        same = r == t[0] && g == t[1] && b == t[2];
      }
    }
    GlobalUnlock(dib);
  }
  if (dib) GlobalFree(dib);
  if (theirs) stbi_image_free(theirs);
  return same;
}

}  // namespace

int main() {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  int status = 0;
  std::printf("Decoding %d x %d run-length TGA files into memory, best of %d runs\n", kWidth, kHeight, kRuns);
  for (const bool mapped : {false, true}) {
    const std::string path = std::string(folder) + (mapped ? "bench_targa_mapped.tga" : "bench_targa_true.tga");
    if (!WriteTestFile(path, mapped)) {
      std::printf("cannot write %s\n", path.c_str());
      return 1;
    }
    if (!SamePicture(path)) {
      std::printf("%s: pixio_targa and stb_image disagree\n", path.c_str());
      status = 1;
    }
    const double ours = Best([&] {
      HGLOBAL dib = LoadTGAIntoDIB(path.c_str(), FALSE);
      if (dib) GlobalFree(dib);
      return dib != nullptr;
    });
    const double theirs = Best([&] {
      int w, h, comp;
      unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &comp, 0);
      if (pixels) stbi_image_free(pixels);
      return pixels != nullptr;
    });
    // What the programs call: the same decode into a screen bitmap.
    const double bitmap = Best([&] {
      HBITMAP b = LoadTGAIntoBitmap(path.c_str(), FALSE);
      if (b) DeleteObject(b);
      return b != nullptr;
    });
    const char* name = mapped ? "colour-mapped, 8 bits" : "true colour, 24 bits";
    std::printf("%-22s DIB:    pixio_targa %7.1f ms   stb_image %7.1f ms   ratio %.2f\n", name, ours * 1000,
                theirs * 1000, theirs > 0 ? ours / theirs : 0.0);
    std::printf("%-22s bitmap: pixio_targa %7.1f ms   stb_image %7.1f ms   ratio %.2f\n", name, bitmap * 1000,
                theirs * 1000, theirs > 0 ? bitmap / theirs : 0.0);
    DeleteFileA(path.c_str());
  }
  return status;
}
