/*
 * Supplies the TGA tests with input files, reference pictures and bitmaps. Fixtures runs a host
 * script once to fill a shared folder, and DecodeWith turns a file into an Image by way of host
 * decoders. LoadThroughDib and LoadThroughBitmap do the same through the library, so that a test
 * can compare the two results. MakeBitmap and Pattern work the other way, building input from a
 * picture, while Le16 and Le32 read fields out of raw file bytes.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "hosttools.h"
#include "pixels.h"
#include "pixio_targa.h"
#include "tga_lines.h"

using namespace orvo::test;

namespace targa_test {

const ScratchDir& Fixtures() {
  // Made once; removed when the program ends, so no folder is left behind
  // for a later run whose process gets the same number.
  static const ScratchDir dir;
  // Runs on the first call only, after the folder exists. A failing script is therefore reported
  // once, in the test that happened to call first; later callers just get the folder.
  static const bool made = [] {
    const HostResult r = RunHost(std::string(kHostPython) + " " + ShellQuote(TARGA_TEST_DIR "/make_fixtures.py") +
                                 " " + ShellQuote(dir.UnixPath()));
    if (r.exitCode != 0) ADD_FAILURE() << "fixtures not made: " << r.output;
    return r.exitCode == 0;
  }();
  (void)made;
  return dir;
}

namespace {

// tgatoppm gives 5-bit colour as it is stored (maxval 31); each value is
// widened here by the library's rule (the top bits repeated below), so that
// 5-bit colour compares exactly. Other files go through the shared reader.
Image Tgatoppm(const std::string& path, std::string* error) {
  ScratchDir dir;
  const HostResult r = RunHost("tgatoppm " + ShellQuote(ToUnixPath(path)) + " > " + ShellQuote(dir.UnixFile("out.ppm")));
  if (r.exitCode != 0) {
    if (error) *error = "tgatoppm failed: " + r.output;
    return {};
  }
  const std::vector<uint8_t> b = ReadBytes(dir.File("out.ppm"));
  size_t at = 0;
  // Reads the next decimal number of the header, skipping white space and comments that run from #
  // to the end of the line. With no digits left it gives 0, which the size check below turns into
  // an empty picture.
  auto number = [&]() -> long {
    while (at < b.size() && (std::isspace(b[at]) || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') ++at;
      else
        ++at;
    }
    long v = 0;
    while (at < b.size() && std::isdigit(b[at])) v = v * 10 + (b[at++] - '0');
    return v;
  };
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return ReadNetpbm(dir.File("out.ppm"));
  at = 2;
  const long w = number(), h = number(), maxval = number();
  // Exactly one white-space byte separates maxval from the pixels. Skipping more would swallow
  // data, since a sample of 10 looks like a newline.
  ++at;
  if (maxval != 31) return ReadNetpbm(dir.File("out.ppm"));
  if (w <= 0 || h <= 0 || b.size() < at + size_t(w * h * 3)) return {};
  Image image(static_cast<int>(w), static_cast<int>(h));
  for (auto& p : image.pixels) {
    // Widening 16 (binary 10000) repeats its top three bits below and gives 132; 31 gives 255.
    p = Rgba{orvo::targa::Widen5(b[at]), orvo::targa::Widen5(b[at + 1]), orvo::targa::Widen5(b[at + 2]), 255};
    at += 3;
  }
  return image;
}

}  // namespace

// Only netpbm with a .tga name, in either letter case, and magick are handled here; other requests
// go on to DecodeWithHost.
Image DecodeWith(const std::string& decoder, const std::string& path, std::string* error) {
  if (decoder == "netpbm" && path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".tga") == 0)
    return Tgatoppm(path, error);
  if (decoder != "magick") return DecodeWithHost(decoder, path, error);
  ScratchDir dir;
  const HostResult r = RunHost("convert " + ShellQuote(ToUnixPath(path)) + "[0] -auto-orient -depth 8 PAM:" +
                               ShellQuote(dir.UnixFile("decoded.pam")));
  if (r.exitCode != 0) {
    if (error) *error = "magick failed: " + r.output;
    return {};
  }
  return ReadNetpbm(dir.File("decoded.pam"));
}

Image LoadThroughDib(const std::string& path) {
  HGLOBAL dib = LoadTGAIntoDIB(path.c_str(), FALSE);
  if (!dib) return {};
  Image image = ImageFromDibHandle(dib);
  // The handle belongs to the caller, so it is freed here once the picture has been taken from it.
  GlobalFree(dib);
  return image;
}

Image LoadThroughBitmap(const std::string& path) {
  HBITMAP bitmap = LoadTGAIntoBitmap(path.c_str(), FALSE);
  if (!bitmap) return {};
  Image image = ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  return image;
}

HBITMAP MakeBitmap(const Image& image, int bitCount) {
  // BITMAPINFO declares room for one colour only; this layout puts a full table of 256 straight
  // after the header, as GDI expects.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{};
  info.h = {sizeof(BITMAPINFOHEADER), image.width, image.height, 1, WORD(bitCount), BI_RGB, 0, 0, 0, 0, 0};
  std::map<uint32_t, int> index;
  if (bitCount <= 8) {
    for (const Rgba& p : image.pixels) {
      // Alpha is left out of the key, so pixels that differ only in alpha share an entry. Entries
      // are numbered in order of first appearance.
      const uint32_t key = p.r << 16 | p.g << 8 | p.b;
      if (!index.count(key)) {
        const int i = int(index.size());
        // One colour too many, such as a third at 1 bit, gives null. No GDI object exists yet, so
        // nothing needs releasing.
        if (i >= (1 << bitCount)) return nullptr;
        index[key] = i;
        info.colors[i] = RGBQUAD{p.b, p.g, p.r, 0};
      }
    }
    info.h.biClrUsed = DWORD(index.size());
  }
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // Rows are padded to four bytes: 3 pixels at 24 bits need 9 bytes and take 12.
  const int stride = (bitCount * image.width + 31) / 32 * 4;
  auto* rows = static_cast<uint8_t*>(bits);
  for (int y = 0; y < image.height; ++y) {
    // The positive height in the header makes the bitmap bottom-up, so the picture's top row goes
    // last in memory.
    uint8_t* row = rows + size_t(image.height - 1 - y) * stride;
    for (int x = 0; x < image.width; ++x) {
      const Rgba& p = image.at(x, y);
      if (bitCount > 8) {
        uint8_t* q = row + x * (bitCount / 8);
        q[0] = p.b, q[1] = p.g, q[2] = p.r;
        continue;
      }
      const int i = index[p.r << 16 | p.g << 8 | p.b];
      const int bit = x * bitCount;
      // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0,
      // and the OR keeps the neighbour already stored in that byte.
      row[bit / 8] |= uint8_t(i << (8 - bitCount - bit % 8));
    }
  }
  GdiFlush();
  return bitmap;
}

Image Pattern(int w, int h, int colours) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba& p = image.at(x, y);
      if (colours) {
        // With 4 colours, row 0 goes 0,0,0,1,1,1,2 and so on, and row 1 starts at 1, so rows
        // differ while runs remain.
        const int c = (x / 3 + y) % colours;  // runs of three
        // The lower limit of 1 keeps a single colour from dividing by zero.
        p = Rgba{uint8_t(c * 255 / std::max(1, colours - 1)), uint8_t((c * 97) % 256), uint8_t(255 - c * 40 % 256), 255};
      } else {
        p = Rgba{uint8_t(x * 7 + y), uint8_t(y * 11), uint8_t((x ^ y) * 13), 255};
        if (y == 2 && x < w / 2) p = Rgba{200, 10, 10, 255};  // a run
      }
    }
  return image;
}

// The checked at() throws std::out_of_range on a short file instead of reading past its end. Bytes
// 34 12 (hex) give 0x1234.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
// The upper half is made unsigned before the shift, so a set top bit cannot overflow an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | uint32_t(Le16(b, at + 2)) << 16; }

}  // namespace targa_test
