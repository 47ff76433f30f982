/*
 * Turns a packed DIB in memory into a checked view, lays out new DIBs, and reads or writes single
 * pixels in their rows. ParseDib validates header, masks, colour table and bits against the given
 * size, so the pixel functions do no bounds checks and rely on x lying within the row. The view's
 * bits point into the caller's memory, which must outlive the view, while the colours are copied.
 * For output, DibFormat::Like takes over a view's layout, and CreateDib builds the header from it
 * and has the allocator place it. Failures come back as kit error codes; nothing here records
 * them.
 */
#include "dib.h"

#include <bit>
#include <cstring>

#include "pixio_errors.h"

namespace pixio {

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before the shift, because a top byte of 0x80 or more shifted by 24 as an
// int would not fit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }

bool KnownDepth(int bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}

bool ContiguousMask(uint32_t mask) {
  if (mask == 0) return true;
  uint32_t shifted = mask >> std::countr_zero(mask);
  // A solid run of ones plus one shares no bit with itself: 0x07E0 shifts down to 0x3F, and 0x3F &
  // 0x40 is 0. A mask with a gap such as 0x5 leaves 0x5 & 0x6 = 4.
  return (shifted & (shifted + 1)) == 0;
}

// The default masks of BI_RGB at 16 and 32 bits.
void DefaultMasks(DibView* view) {
  if (view->bitCount == 16) view->masks = {0x7C00, 0x03E0, 0x001F};
  if (view->bitCount == 32) view->masks = {0xFF0000, 0xFF00, 0xFF};
}

}  // namespace

int ParseDib(const uint8_t* data, size_t size, DibView* view) {
  *view = DibView{};
  if (data == nullptr || size < 12) return kErrBadDib;
  const uint32_t headerSize = Le32(data);
  int64_t width = 0, height = 0;
  int planes = 0;
  uint32_t compression = kBiRgb;
  uint64_t tableOffset = headerSize;
  uint64_t colorsUsed = 0;
  int entrySize = 4;
  if (headerSize == 12) {
    width = Le16(data + 4);
    height = Le16(data + 6);
    planes = Le16(data + 8);
    view->bitCount = Le16(data + 10);
    entrySize = 3;
  } else if (headerSize >= 40 && headerSize <= size) {
    width = int32_t(Le32(data + 4));
    height = int32_t(Le32(data + 8));
    planes = Le16(data + 12);
    view->bitCount = Le16(data + 14);
    compression = Le32(data + 16);
    view->xPelsPerMeter = int32_t(Le32(data + 24));
    view->yPelsPerMeter = int32_t(Le32(data + 28));
    colorsUsed = Le32(data + 32);
  } else {
    return kErrBadDib;
  }
  if (planes != 1 || !KnownDepth(view->bitCount)) return kErrBadDib;
  if (compression != kBiRgb && compression != kBiBitfields) return kErrUnsupported;
  if (height < 0) {
    view->topDown = true;
    // Height is held in 64 bits, so even the most negative 32-bit value can be negated.
    height = -height;
  }
  if (width <= 0 || height <= 0) return kErrEmptyImage;
  if (width > kMaxDimension || height > kMaxDimension) return kErrTooLarge;
  const int64_t stride = DibStride(width, view->bitCount);
  if (stride * height > kMaxBitsBytes) return kErrTooLarge;
  view->width = int(width);
  view->height = int(height);
  view->stride = size_t(stride);

  // Set before the masks are read, so that BI_BITFIELDS replaces them and BI_RGB keeps them.
  DefaultMasks(view);
  if (compression == kBiBitfields) {
    if (view->bitCount != 16 && view->bitCount != 32) return kErrBadDib;
    // Headers of 52 bytes and more carry the masks; a 40-byte one is followed by them.
    const uint64_t maskOffset = headerSize < 52 ? headerSize : 40;
    // With a 40-byte header the masks fill bytes 40 to 51, and the colour table or bits start at
    // 52.
    if (headerSize < 52) tableOffset += 12;
    if (maskOffset + 12 > size) return kErrTruncated;
    view->bitfields = true;
    for (int i = 0; i < 3; ++i) {
      const uint32_t mask = Le32(data + maskOffset + 4 * i);
      if (!ContiguousMask(mask) || (view->bitCount == 16 && mask > 0xFFFF)) return kErrBadDib;
      view->masks[i] = mask;
    }
  }

  uint64_t entries = colorsUsed;
  if (view->bitCount <= 8) {
    const uint64_t full = uint64_t(1) << view->bitCount;
    if (entries == 0) entries = full;
    if (entries > 256) return kErrBadDib;
    if (tableOffset + entries * entrySize > size) return kErrTruncated;
    // Surplus entries are dropped from the view but still counted in the offset of the bits. A
    // 4-bit DIB with a 40-byte header and 20 entries keeps 16 colours, and its bits start at 40 +
    // 20 * 4 = 120.
    const uint64_t kept = entries < full ? entries : full;
    view->colors.resize(size_t(kept));
    for (size_t i = 0; i < kept; ++i) {
      const uint8_t* e = data + tableOffset + i * entrySize;
      view->colors[i] = Quad{e[0], e[1], e[2], 0};
    }
  } else if (entries > (uint64_t(1) << 24)) {
    // Deeper images may carry a colour table too; it is not read, only skipped to reach the bits.
    return kErrBadDib;
  }
  const uint64_t bitsOffset = tableOffset + entries * entrySize;
  // The first test must come before the subtraction, which would otherwise wrap round to a huge
  // remainder.
  if (bitsOffset > size || uint64_t(stride) * uint64_t(height) > size - bitsOffset) return kErrTruncated;
  view->bits = data + bitsOffset;
  return kErrNone;
}

// Row order is not carried over: CreateDib writes a positive height, so the new DIB is bottom-up
// even when the view is top-down.
DibFormat DibFormat::Like(const DibView& view, int width, int height) {
  DibFormat format;
  format.width = width;
  format.height = height;
  format.bitCount = view.bitCount;
  format.bitfields = view.bitfields;
  format.masks = view.masks;
  format.colors = view.colors;
  format.xPelsPerMeter = view.xPelsPerMeter;
  format.yPelsPerMeter = view.yPelsPerMeter;
  return format;
}

// Puts header and bits in one block, with the bits directly behind the header. Only the header is
// filled in; on failure bits is left untouched.
bool DibAllocator::Place(const uint8_t* header, size_t headerBytes, size_t bitsBytes, uint8_t** block,
                         uint8_t** bits) {
  *block = Allocate(headerBytes + bitsBytes);
  if (*block == nullptr) return false;
  std::memcpy(*block, header, headerBytes);
  *bits = *block + headerBytes;
  return true;
}

int CreateDib(const DibFormat& format, DibAllocator& allocator, DibOut* out) {
  *out = DibOut{};
  if (format.width <= 0 || format.height <= 0) return kErrEmptyImage;
  if (format.width > kMaxDimension || format.height > kMaxDimension) return kErrTooLarge;
  if (!KnownDepth(format.bitCount)) return kErrInvalidArgument;
  const int64_t stride = DibStride(format.width, format.bitCount);
  const int64_t bitsBytes = stride * format.height;
  if (bitsBytes > kMaxBitsBytes) return kErrTooLarge;
  const size_t colors = format.bitCount <= 8 ? format.colors.size() : 0;
  // This limit also keeps the table within the fixed header array below, which has room for 256
  // entries.
  if (colors > (size_t(1) << (format.bitCount <= 8 ? format.bitCount : 0))) return kErrInvalidArgument;
  const bool bitfields = format.bitfields && (format.bitCount == 16 || format.bitCount == 32);
  const size_t bitsOffset = 40 + (bitfields ? 12 : 0) + 4 * colors;
  std::array<uint8_t, 40 + 12 + 4 * 256> header{};
  uint8_t* h = header.data();
  Put32(h, 40);
  Put32(h + 4, uint32_t(format.width));
  Put32(h + 8, uint32_t(format.height));
  Put16(h + 12, 1);
  Put16(h + 14, uint32_t(format.bitCount));
  Put32(h + 16, bitfields ? kBiBitfields : kBiRgb);
  Put32(h + 20, uint32_t(bitsBytes));
  Put32(h + 24, uint32_t(format.xPelsPerMeter));
  Put32(h + 28, uint32_t(format.yPelsPerMeter));
  Put32(h + 32, uint32_t(colors));
  uint8_t* p = h + 40;
  if (bitfields) {
    for (uint32_t mask : format.masks) {
      Put32(p, mask);
      p += 4;
    }
  }
  for (size_t i = 0; i < colors; ++i, p += 4) {
    const Quad& q = format.colors[i];
    p[0] = q.b;
    p[1] = q.g;
    p[2] = q.r;
    p[3] = 0;
  }
  uint8_t* block = nullptr;
  uint8_t* bits = nullptr;
  if (!allocator.Place(h, bitsOffset, size_t(bitsBytes), &block, &bits)) return kErrNoMemory;
  out->block = block;
  // Place may succeed without handing back a block, in which case the size is 0.
  out->blockSize = block ? bitsOffset + size_t(bitsBytes) : 0;
  out->bits = bits;
  out->stride = size_t(stride);
  out->width = format.width;
  out->height = format.height;
  return kErrNone;
}

// The leftmost pixel sits in the highest bits of its byte: at 1 bit, x = 5 shifts by 2; at 4 bits,
// an even x takes the upper half.
uint32_t GetIndex(const uint8_t* row, int x, int bitCount) {
  switch (bitCount) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    default: return row[x];
  }
}

// Below 8 bits the byte is read, changed and written back so that neighbouring pixels survive;
// index bits beyond the depth are dropped.
void SetIndex(uint8_t* row, int x, int bitCount, uint32_t index) {
  switch (bitCount) {
    case 1: {
      const uint8_t bit = uint8_t(0x80u >> (x & 7));
      row[x >> 3] = uint8_t((row[x >> 3] & ~bit) | ((index & 1u) ? bit : 0));
      break;
    }
    case 4: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = uint8_t((row[x >> 1] & ~(0xF << shift)) | ((index & 0xFu) << shift));
      break;
    }
    default: row[x] = uint8_t(index);
  }
}

MaskField::MaskField(uint32_t mask) {
  if (mask != 0) {
    shift = std::countr_zero(mask);
    // The count of ones equals the field's width only for a contiguous mask, which ParseDib
    // enforces.
    bits = std::popcount(mask);
  }
}

// Narrow channels widen as GDI widens them, by repeating their bits below
// (5 bits abcde give abcdeabc), so a 16-bit picture reads here as it shows.
uint8_t MaskField::Read(uint32_t pixel) const {
  if (bits == 0) return 0;
  // Computed in 64 bits because a mask may cover all 32, and shifting a 32-bit one that far is
  // undefined.
  const uint64_t max = (uint64_t(1) << bits) - 1;
  const uint32_t v = uint32_t((uint64_t(pixel) >> shift) & max);
  if (bits >= 8) return uint8_t(v >> (bits - 8));
  uint32_t wide = 0;
  for (int filled = 0; filled < 8; filled += bits) wide = (wide << bits) | v;
  // The number of bits the loop has gathered. For 5 bits and v = 22 it is 10: wide is 22 * 32 + 22
  // = 726, and dropping the 2 lowest bits gives 181.
  const int total = ((8 + bits - 1) / bits) * bits;
  return uint8_t(wide >> (total - 8));
}

uint32_t MaskField::Write(uint8_t value) const {
  if (bits == 0) return 0;
  const uint64_t max = (uint64_t(1) << bits) - 1;
  // Scales to the field's range, rounding to nearest: 128 in a 5-bit field gives (128 * 31 + 127)
  // / 255 = 16.
  return uint32_t(((value * max + 127) / 255) << shift);
}

Quad ReadColor(const DibView& view, const uint8_t* row, int x) {
  switch (view.bitCount) {
    case 24: {
      const uint8_t* p = row + 3 * size_t(x);
      return Quad{p[0], p[1], p[2], 0};
    }
    case 16:
    case 32: {
      const uint32_t pixel = view.bitCount == 16 ? Le16(row + 2 * size_t(x)) : Le32(row + 4 * size_t(x));
      if (view.PlainRgb32()) return Quad{uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), 0};
      // Masks are stored red, green, blue, while Quad starts with blue, hence the reversed order.
      return Quad{MaskField(view.masks[2]).Read(pixel), MaskField(view.masks[1]).Read(pixel),
                  MaskField(view.masks[0]).Read(pixel), 0};
    }
    default: {
      const uint32_t index = GetIndex(row, x, view.bitCount);
      // A colour table may be shorter than the depth allows, so an index past its end yields a
      // default Quad.
      return index < view.colors.size() ? view.colors[index] : Quad{};
    }
  }
}

}  // namespace pixio
