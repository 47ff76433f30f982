#include "png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace pixio::png {

using formats::Picture;

namespace {

// libpng reports errors by longjmp back to the setjmp of the caller; the
// message itself is not needed, the code says what failed.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

struct MemoryIn {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool ranOut = false;  // a read went past the end: the file is truncated
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<MemoryIn*>(png_get_io_ptr(png));
  if (length > in->size - in->pos) {
    in->ranOut = true;
    png_error(png, "truncated");
  }
  std::memcpy(out, in->data + in->pos, length);
  in->pos += length;
}

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

// Owns the read or write structures of one call.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngRead() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWrite() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

// Everything that must survive a longjmp lives in the caller's frame, set up
// before setjmp; this function only drives libpng.
int DecodeInto(PngRead& r, MemoryIn& in, std::vector<uint8_t>& rgba, std::vector<png_bytep>& rows,
               Picture* picture, uint64_t maxBytes) {
  if (setjmp(png_jmpbuf(r.png))) return in.ranOut ? kErrTruncated : kErrCorrupt;
  png_set_read_fn(r.png, &in, ReadBytes);
  png_set_user_limits(r.png, uint32_t(kMaxDimension), uint32_t(kMaxDimension));
  png_set_chunk_malloc_max(r.png, 1 << 24);
  // Only the chunks the picture needs are read: libpng merely warns of an
  // ancillary chunk longer than the limit above and then takes all of it
  // (a file of a few bytes asked for gigabytes), while skipping one takes
  // no memory. Gamma, colour profiles and texts play no part here.
  static const png_byte kUsed[] = {'t', 'R', 'N', 'S', 0, 'p', 'H', 'Y', 's', 0};
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kUsed, 2);
  png_read_info(r.png, r.info);

  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  if (uint64_t(width) * height * 4 > maxBytes) return kErrTooLarge;

  // To 8-bit RGB whatever the source: palette and grey expanded, 16 bits
  // scaled down. Without transparency the rows decode straight into the
  // picture's; with it (an alpha channel or tRNS) into RGBA rows, which are
  // composited over white after.
  const bool opaque = (png_get_color_type(r.png, r.info) & PNG_COLOR_MASK_ALPHA) == 0 &&
                      !png_get_valid(r.png, r.info, PNG_INFO_tRNS);
  picture->width = int(width);
  picture->height = int(height);
  picture->depth = 24;
  png_uint_32 xppm = png_get_x_pixels_per_meter(r.png, r.info);
  png_uint_32 yppm = png_get_y_pixels_per_meter(r.png, r.info);
  picture->xPelsPerMeter = int32_t(std::min<png_uint_32>(xppm, 1000000));
  picture->yPelsPerMeter = int32_t(std::min<png_uint_32>(yppm, 1000000));
  if (opaque) {
    if (int e = picture->Allocate()) return e;
    if (picture->BlueFirst()) png_set_bgr(r.png);
  }
  png_set_expand(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  if (!opaque) png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const size_t channels = opaque ? 3 : 4;
  if (png_get_rowbytes(r.png, r.info) != size_t(width) * channels) return kErrUnsupported;

  if (!opaque) rgba.resize(size_t(width) * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = opaque ? picture->Row(int(y)) : rgba.data() + size_t(y) * width * channels;
  png_read_image(r.png, rows.data());
  png_read_end(r.png, nullptr);
  return kErrNone;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

int DecodePng(std::span<const uint8_t> file, Picture* picture, uint64_t maxBytes) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return kErrNotThisFormat;
  // Sizes beyond the kit's limits are refused as such, not as libpng's
  // "exceeds user limit" failure.
  if (file.size() >= 24 && std::memcmp(file.data() + 12, "IHDR", 4) == 0 &&
      (Be32(file.data() + 16) > uint32_t(kMaxDimension) || Be32(file.data() + 20) > uint32_t(kMaxDimension)))
    return kErrTooLarge;
  PngRead r;
  if (r.info == nullptr) return kErrNoMemory;
  MemoryIn in{file.data(), file.size(), 0};
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (int e = DecodeInto(r, in, rgba, rows, picture, maxBytes)) return e;
  if (rgba.empty()) return kErrNone;  // decoded in place
  if (int e = picture->Allocate()) return e;
  const uint8_t* src = rgba.data();
  const int red = picture->BlueFirst() ? 2 : 0;
  for (int y = 0; y < picture->height; ++y) {
    uint8_t* dst = picture->Row(y);
    for (int x = 0; x < picture->width; ++x, dst += 3, src += 4) {
      // Over white: c * a + 255 * (255 - a), rounded.
      const int a = src[3];
      for (int c = 0; c < 3; ++c) dst[c == 1 ? 1 : c == 0 ? red : 2 - red] = uint8_t((src[c] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return kErrNone;
}

namespace {

int EncodeInto(PngWrite& w, const Picture& p, std::vector<png_color>& palette,
               std::vector<uint8_t>& line, std::vector<uint8_t>* out) {
  if (setjmp(png_jmpbuf(w.png))) return kErrLibrary;
  png_set_write_fn(w.png, out, WriteBytes, Flush);
  const bool indexed = p.depth != 24;
  png_set_IHDR(w.png, w.info, png_uint_32(p.width), png_uint_32(p.height), indexed ? p.depth : 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    for (const Quad& q : p.colors) palette.push_back(png_color{q.r, q.g, q.b});
    png_set_PLTE(w.png, w.info, palette.data(), int(palette.size()));
  }
  if (p.xPelsPerMeter > 0 && p.yPelsPerMeter > 0)
    png_set_pHYs(w.png, w.info, png_uint_32(p.xPelsPerMeter), png_uint_32(p.yPelsPerMeter),
                 PNG_RESOLUTION_METER);
  png_write_info(w.png, w.info);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.Row(y);
    if (indexed) {
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < p.width; ++x) {
        const size_t bit = size_t(x) * p.depth;
        line[bit / 8] |= uint8_t(row[x] << (8 - p.depth - bit % 8));
      }
      png_write_row(w.png, line.data());
    } else {
      png_write_row(w.png, row);
    }
  }
  png_write_end(w.png, nullptr);
  return kErrNone;
}

}  // namespace

int EncodePng(const Picture& p, std::vector<uint8_t>* out) {
  if (p.depth != 24 && p.colors.empty()) return kErrBadDib;
  PngWrite w;
  if (w.info == nullptr) return kErrNoMemory;
  std::vector<png_color> palette;
  std::vector<uint8_t> line((size_t(p.width) * p.depth + 7) / 8);
  return EncodeInto(w, p, palette, line, out);
}

}  // namespace pixio::png
