// BMP reading and writing and colour reduction (see bmpcodec.h).
#include "bmpcodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <unordered_map>

namespace bmpcodec {

// Rounds the row's bits up to whole 32-bit words. The 64-bit product keeps a large width from
// overflowing. Width 5 at 24 bits gives 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes.
size_t StrideOf(int width, int bitCount) {
  return size_t((uint64_t(width) * uint64_t(bitCount) + 31) / 32 * 4);
}

size_t Dib::Stride() const { return StrideOf(width, bitCount); }

namespace {

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

// Every byte of the file comes through here; reads outside it fail.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Size() const { return size_; }
  // Compares length with what is left after offset instead of adding the two, so huge values
  // cannot wrap. The subtraction runs only once offset is known to be within size_. The read
  // methods below do not check for themselves: callers ask Has first.
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  uint8_t U8(size_t offset) const { return data_[offset]; }
  uint16_t U16(size_t offset) const { return uint16_t(data_[offset] | data_[offset + 1] << 8); }
  uint32_t U32(size_t offset) const {
    return uint32_t(data_[offset]) | uint32_t(data_[offset + 1]) << 8 | uint32_t(data_[offset + 2]) << 16 |
           uint32_t(data_[offset + 3]) << 24;
  }
  const uint8_t* At(size_t offset) const { return data_ + offset; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The info header, whichever of its forms the file has.
struct InfoHeader {
  uint32_t size = 0;
  // Signed 64 bits hold both the unsigned 16-bit sizes of the core header and the signed 32-bit
  // sizes of the others, so a negative width arrives as such in Validate.
  int64_t width = 0;
  int64_t height = 0;  // positive; see topDown
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  bool core = false;  // 12-byte header: 3-byte colour entries
  bool os2 = false;   // OS/2 2.x header: compression 3 and 4 mean other things
  uint32_t masks[3] = {0, 0, 0};
  uint32_t alphaMask = 0;  // bit fields with alpha: composited over white
  size_t tableOffset = 0;  // from the start of the info header
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
};

bool Fail(std::string& error, const char* text) {
  error = text;
  return false;
}

// Reads only the fields that the declared header size covers and leaves the others at their
// defaults. It judges the structure alone; whether the values make sense together is left to
// Validate, which must run before they are used.
bool ReadInfoHeader(const Reader& in, size_t at, InfoHeader& h, std::string& error) {
  if (!in.Has(at, 4)) return Fail(error, "The bitmap header is truncated");
  h.size = in.U32(at);
  if (h.size < 12 || !in.Has(at, h.size)) return Fail(error, "The bitmap header is truncated");
  if (h.size == 12) {
    h.core = true;
    h.width = in.U16(at + 4);
    h.height = in.U16(at + 6);
    h.bitCount = in.U16(at + 10);
  } else if (h.size < 16) {
    return Fail(error, "The bitmap header has an unknown size");
  } else {
    // Sizes from 16 to 39 bytes and exactly 64 count as OS/2 2.x. The 64 has to be named because
    // it lies among the sizes of the other headers.
    h.os2 = h.size < 40 || h.size == 64;
    h.width = int32_t(in.U32(at + 4));
    int32_t height = int32_t(in.U32(at + 8));
    h.topDown = height < 0;
    // The negation is done in 64 bits because the lowest 32-bit value has no positive counterpart
    // there. It becomes 2147483648, which ReadLayout then refuses as too large.
    h.height = height < 0 ? -int64_t(height) : int64_t(height);
    h.bitCount = in.U16(at + 14);
    if (h.size >= 20) h.compression = in.U32(at + 16);
    if (h.size >= 32) {
      h.xPelsPerMeter = int32_t(in.U32(at + 24));
      h.yPelsPerMeter = int32_t(in.U32(at + 28));
    }
    if (h.size >= 36) h.colorsUsed = in.U32(at + 32);
  }
  h.tableOffset = h.size;
  bool fields = !h.os2 && (h.compression == kBitFields || h.compression == kAlphaBitFields);
  if (fields) {
    // From 52 bytes on the masks are part of the header. In a shorter header they follow it and
    // push the colour table back: 40 bytes of header and 12 of masks put tableOffset at 52.
    if (h.size >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = in.U32(at + 40 + 4 * i);
      if (h.size >= 56) h.alphaMask = in.U32(at + 52);
    } else {
      size_t length = h.compression == kAlphaBitFields ? 16 : 12;
      if (!in.Has(at + h.size, length)) return Fail(error, "The bit fields are truncated");
      for (int i = 0; i < 3; ++i) h.masks[i] = in.U32(at + h.size + 4 * i);
      if (length == 16) h.alphaMask = in.U32(at + h.size + 12);
      h.tableOffset += length;
    }
  }
  return true;
}

// Lets through only the pairs of compression and depth that the decoders handle. OutputBitCount
// and both decoders rely on this and do not check again.
bool Validate(const InfoHeader& h, std::string& error) {
  if (h.width <= 0 || h.height <= 0) return Fail(error, "The bitmap has no pixels");
  if (h.os2 && h.compression > kRle4) return Fail(error, "The bitmap's OS/2 compression is not supported");
  switch (h.compression) {
    case kRgb:
      if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 &&
          h.bitCount != 32)
        return Fail(error, "The bitmap's bits per pixel are not supported");
      if (h.core && (h.bitCount == 16 || h.bitCount == 32))
        return Fail(error, "The bitmap's bits per pixel are not supported");
      break;
    case kRle8:
    case kRle4:
      if (h.bitCount != (h.compression == kRle8 ? 8 : 4))
        return Fail(error, "The bitmap's compression does not fit its bits per pixel");
      // DecodeRle counts its lines from the bottom and has no step that turns them over.
      if (h.topDown) return Fail(error, "A compressed bitmap cannot be stored top-down");
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (h.bitCount != 16 && h.bitCount != 32)
        return Fail(error, "The bitmap's compression does not fit its bits per pixel");
      break;
    case kJpeg:
    case kPng:
      return Fail(error, "The bitmap holds a JPEG or PNG image, which is not supported");
    default:
      return Fail(error, "The bitmap's compression is not supported");
  }
  return true;
}

// The depth of the decoded image and whether bit fields must be converted.
int OutputBitCount(const InfoHeader& h, bool& rgb565, bool& convert) {
  rgb565 = false;
  convert = false;
  if (h.bitCount <= 8 || h.bitCount == 24) return h.bitCount;
  uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2];
  bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
  // Masks that are all zero are treated like missing ones, so the depth stays and no conversion
  // takes place.
  if (!fields || (r == 0 && g == 0 && b == 0)) return h.bitCount;  // the defaults: 5-5-5 and 8-8-8
  // Alpha is composited over white: in place for 8-8-8, else into 24 bits.
  if (h.alphaMask != 0 && !(h.bitCount == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)) {
    convert = true;
    return 24;
  }
  if (h.bitCount == 16) {
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return 16;
    // This layout stays at 16 bits, but depth alone cannot tell it from 5-5-5, so the flag has to
    // travel with the image.
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F) {
      rgb565 = true;
      return 16;
    }
  } else if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
    return 32;
  }
  // Other masks, such as 10 bits per channel, have no matching Dib form and are scaled down to 8
  // bits per channel.
  convert = true;
  return 24;
}

// One colour component under a mask, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // The lowest set bit of the mask gives the shift, and the shifted mask is the largest value the
  // channel can hold. 0xF800 gives shift 11 and max 31. An empty mask leaves max at 0, which makes
  // Of return 0 instead of dividing by it.
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    uint32_t bits = m >> shift;
    max = bits;
  }
  uint8_t Of(uint32_t pixel) const {
    if (max == 0) return 0;
    uint64_t v = (pixel & mask) >> shift;
    if (v > max) v = max;
    // Adding max / 2 rounds to the nearest value: 16 of 31 becomes (4080 + 15) / 31 = 132. A mask
    // may span up to 32 bits, so the product needs the 64-bit v.
    return uint8_t((v * 255 + max / 2) / max);
  }
};

// Transparency over white, as every other format shows it.
inline uint8_t OverWhite(unsigned c, unsigned alpha) { return uint8_t((c * alpha + 255 * (255 - alpha) + 127) / 255); }

// Checks the size of the whole pixel block once, so the row loop can read without further tests.
// Without convert a row is copied as it is; with it each 16- or 32-bit pixel is taken apart by the
// masks and written as 24 bits.
bool DecodeUncompressed(const Reader& in, size_t bitsAt, const InfoHeader& h, bool convert, Dib& out,
                        size_t& end, std::string& error) {
  // The cast is sound because ReadLayout has already refused widths beyond the int range.
  size_t inStride = StrideOf(int(h.width), h.bitCount);
  uint64_t need = uint64_t(inStride) * uint64_t(h.height);
  if (!in.Has(bitsAt, need)) return Fail(error, "The bitmap's pixel data is truncated");
  size_t outStride = out.Stride();
  for (int64_t row = 0; row < h.height; ++row) {
    // Rows go out bottom-up whatever order the file has.
    int64_t fileRow = h.topDown ? h.height - 1 - row : row;
    // In a top-down file of 3 rows, output row 0 is taken from file row 2 and output row 2 from
    // file row 0.
    const uint8_t* src = in.At(bitsAt + size_t(fileRow) * inStride);
    uint8_t* dst = out.bits.data() + size_t(row) * outStride;
    Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(h.alphaMask);
    if (!convert) {
      std::memcpy(dst, src, std::min(inStride, outStride));
      // Alpha must be taken from the pixel before its bytes change. Black at alpha 128 becomes (0
      // + 255 * 127 + 127) / 255 = 127, and alpha 0 gives white. The fourth byte is then cleared,
      // as alpha has been used up.
      if (h.alphaMask && h.bitCount == 32) {
        for (int64_t x = 0; x < h.width; ++x) {
          uint8_t* p = dst + 4 * x;
          const unsigned alpha = a.Of(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
          for (int c = 0; c < 3; ++c) p[c] = OverWhite(p[c], alpha);
          p[3] = 0;
        }
      }
      continue;
    }
    for (int64_t x = 0; x < h.width; ++x) {
      uint32_t pixel = h.bitCount == 16 ? uint32_t(src[2 * x] | src[2 * x + 1] << 8)
                                        : uint32_t(src[4 * x]) | uint32_t(src[4 * x + 1]) << 8 |
                                              uint32_t(src[4 * x + 2]) << 16 | uint32_t(src[4 * x + 3]) << 24;
      // 24-bit pixels are stored blue first, then green, then red.
      dst[3 * x] = b.Of(pixel);
      dst[3 * x + 1] = g.Of(pixel);
      dst[3 * x + 2] = r.Of(pixel);
      if (h.alphaMask) {
        const unsigned alpha = a.Of(pixel);
        for (int c = 0; c < 3; ++c) dst[3 * x + c] = OverWhite(dst[3 * x + c], alpha);
      }
    }
  }
  end = bitsAt + size_t(need);
  return true;
}

// Runs the byte pairs as commands that move a pen at x, y. Pixels that no command touches keep
// index 0 from the zero fill in Decode. Each turn moves pos on by at least 2, so data without an
// end mark runs into the truncation check.
bool DecodeRle(const Reader& in, size_t bitsAt, const InfoHeader& h, Dib& out, size_t& end, std::string& error) {
  const bool rle8 = h.compression == kRle8;
  const int64_t width = h.width, height = h.height;
  const size_t stride = out.Stride();
  // Pixels outside the image are dropped, not wrapped to the next line, while the pen still moves
  // on. This is the one bounds check on writing, since runs and deltas may lead anywhere. With 4
  // bits an even x is the high half of its byte, and the other half is kept.
  auto put = [&](int64_t x, int64_t y, uint8_t index) {
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    uint8_t* row = out.bits.data() + size_t(y) * stride;
    if (rle8) {
      row[x] = index;
    } else {
      uint8_t& byte = row[x / 2];
      byte = (x & 1) ? uint8_t((byte & 0xF0) | (index & 0x0F)) : uint8_t((byte & 0x0F) | (index << 4));
    }
  };
  size_t pos = bitsAt;
  int64_t x = 0, y = 0;
  for (;;) {
    if (!in.Has(pos, 2)) return Fail(error, "The bitmap's compressed data is truncated");
    uint8_t count = in.U8(pos), value = in.U8(pos + 1);
    pos += 2;
    if (count > 0) {
      // A 4-bit run alternates between the two halves of value: count 5 with value 0x12 writes 1,
      // 2, 1, 2, 1.
      for (int i = 0; i < count; ++i, ++x) put(x, y, rle8 ? value : ((i & 1) ? value & 0x0F : value >> 4));
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        end = pos;
        return true;
      case 2:  // delta
        if (!in.Has(pos, 2)) return Fail(error, "The bitmap's compressed data is truncated");
        x += in.U8(pos);
        y += in.U8(pos + 1);
        pos += 2;
        break;
      default: {  // a literal run, padded to a 16-bit boundary
        // Five 4-bit pixels take 3 bytes and one more of padding, so pos moves on by 4. The check
        // covers just the 3; if the padding byte is cut off, the check at the top of the loop
        // reports it.
        size_t bytes = rle8 ? value : (size_t(value) + 1) / 2;
        if (!in.Has(pos, bytes)) return Fail(error, "The bitmap's compressed data is truncated");
        for (int i = 0; i < value; ++i, ++x) {
          uint8_t b = in.U8(pos + (rle8 ? size_t(i) : size_t(i) / 2));
          put(x, y, rle8 ? b : ((i & 1) ? b & 0x0F : b >> 4));
        }
        pos += bytes + (bytes & 1);
        break;
      }
    }
    // At y equal to height reading still goes on, because an end-of-line after the top row may be
    // followed by the end-of-bitmap pair, which then counts towards end.
    if (y > height) {
      // Past the top: nothing more can land in the image.
      end = pos;
      return true;
    }
  }
}

// What the headers and the colour table say: the image as it will be
// decoded (without its pixels) and where the pixels start. Reads nothing at
// or past the pixels. bitsAt is the pixel offset a file header gives (0:
// right after the colours); dataSize the size of the whole data, of which
// in may hold only the first bytes.
struct Layout {
  InfoHeader h;
  Dib dib;  // no bits
  bool convert = false;
  size_t bitsAt = 0;
  // The size of the decoded pixels, which differs from the size in the file when the image is
  // compressed or converted.
  uint64_t outBytes = 0;
};

// Shared by Decode and PlainLayout, so both judge a header alike. The size limit is applied before
// the colour table is read and before Decode allocates pixels.
bool ReadLayout(const Reader& in, size_t infoAt, size_t bitsAt, uint64_t dataSize, Layout& out, std::string& error,
                uint64_t maxBytes) {
  InfoHeader& h = out.h;
  if (!ReadInfoHeader(in, infoAt, h, error) || !Validate(h, error)) return false;
  bool rgb565 = false;
  int bitCount = OutputBitCount(h, rgb565, out.convert);
  // Clamping the width makes the cast valid before the range test below. The stride is then at
  // most 4 * (2^31 - 1) and the height at most 2^31, so the product stays under 2^64 and cannot
  // wrap.
  uint64_t outBytes = uint64_t(StrideOf(int(std::min<int64_t>(h.width, 0x7FFFFFFF)), bitCount)) * uint64_t(h.height);
  if (h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF || outBytes > maxBytes)
    return Fail(error, "The bitmap is too large");

  size_t tableAt = infoAt + h.tableOffset;
  // An offset at or past the end of the data is ignored and worked out from the headers instead.
  // The test uses dataSize, since in may hold only the head of the file.
  if (bitsAt == 0 || bitsAt >= dataSize) bitsAt = 0;
  std::vector<uint32_t> colors;
  if (h.bitCount <= 8) {
    size_t entry = h.core ? 3 : 4;
    size_t count = size_t(1) << h.bitCount;
    // Zero or an excessive number of used colours stands for the full table.
    if (h.colorsUsed > 0 && h.colorsUsed < count) count = h.colorsUsed;
    // With a 40-byte header in a file, an 8-bit table starts at 54 and ends at 1078. Offset 454
    // leaves (454 - 54) / 4 = 100 colours. Offset 56 has no room for one, so the pixels are looked
    // for at 1078.
    if (bitsAt != 0 && bitsAt < tableAt + count * entry) {
      // A pixel offset inside the declared table: with room for some colours
      // the table is short (the colours it lacks are black); with room for
      // none the offset is wrong, and the pixels follow the whole table.
      if (bitsAt < tableAt + entry)
        bitsAt = 0;
      else
        count = (bitsAt - tableAt) / entry;
    }
    if (!in.Has(tableAt, count * entry)) return Fail(error, "The bitmap's colour table is truncated");
    // The table gets its full size however few colours the file has, so an index found in the
    // pixels lies within it.
    colors.assign(size_t(1) << h.bitCount, 0);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = tableAt + i * entry;
      // The file stores blue, green, red: the bytes 10 20 30 in hex become 0x00302010. A fourth
      // byte is skipped.
      colors[i] = uint32_t(in.U8(at)) | uint32_t(in.U8(at + 1)) << 8 | uint32_t(in.U8(at + 2)) << 16;
    }
    if (bitsAt == 0) bitsAt = tableAt + count * entry;
  } else if (bitsAt == 0 || bitsAt < tableAt) {
    // An optional colour table (for palette devices) may sit before the pixels.
    size_t count = h.colorsUsed <= 256 ? h.colorsUsed : 0;
    // More than 256 declared colours are taken as none. A 24-bit file with a 40-byte header and no
    // usable offset then has its pixels at 14 + 40 = 54.
    bitsAt = tableAt + count * (h.core ? 3 : 4);
  }
  out.dib.width = int(h.width);
  out.dib.height = int(h.height);
  out.dib.bitCount = bitCount;
  out.dib.rgb565 = rgb565;
  out.dib.colors = std::move(colors);
  out.dib.xPelsPerMeter = h.xPelsPerMeter;
  out.dib.yPelsPerMeter = h.yPelsPerMeter;
  out.bitsAt = bitsAt;
  out.outBytes = outBytes;
  return true;
}

// Decodes the image whose info header starts at infoAt (see ReadLayout).
bool Decode(const Reader& in, size_t infoAt, size_t bitsAt, Dib& out, std::string& error, size_t& end,
            uint64_t maxBytes) {
  // The work is done on local objects and out is assigned at the very end, so a failure leaves the
  // caller's image as it was.
  Layout layout;
  if (!ReadLayout(in, infoAt, bitsAt, in.Size(), layout, error, maxBytes)) return false;
  const InfoHeader& h = layout.h;
  const bool convert = layout.convert;
  const uint64_t outBytes = layout.outBytes;
  bitsAt = layout.bitsAt;
  Dib dib = std::move(layout.dib);
  try {
    // The zero fill matters for compressed images, where skipped pixels are never written. Running
    // out of memory is reported like a bad file instead of leaving as an exception.
    dib.bits.assign(size_t(outBytes), 0);
  } catch (const std::bad_alloc&) {
    return Fail(error, "Not enough memory for the bitmap");
  }
  bool ok = (h.compression == kRle8 || h.compression == kRle4) ? DecodeRle(in, bitsAt, h, dib, end, error)
                                                                 : DecodeUncompressed(in, bitsAt, h, convert, dib, end, error);
  if (!ok) return false;
  out = std::move(dib);
  return true;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
// Puts the low half first, giving the little-endian order that Reader::U32 reads back.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

}  // namespace

bool DecodeFile(const uint8_t* Data, size_t Size, Dib& Out, std::string& Error, size_t* Consumed,
                uint64_t MaxBytes) {
  Reader in(Data, Size);
  if (!in.Has(0, 14) || in.U8(0) != 'B' || in.U8(1) != 'M') return Fail(Error, "The data is no BMP file");
  uint32_t fileSize = in.U32(2);
  uint32_t bitsAt = in.U32(10);
  size_t end = 0;
  if (!Decode(in, 14, bitsAt, Out, Error, end, MaxBytes)) return false;
  // The declared size counts if it covers the pixels and lies within the data. With pixels ending
  // at 900 and 1200 bytes of data, a declared 1000 is taken as it is, but a declared 1500 gives
  // 900.
  if (Consumed) *Consumed = (fileSize >= end && fileSize <= Size) ? fileSize : end;
  return true;
}

// Runs the same header checks as DecodeFile on the head alone and then turns down whatever would
// need work on the pixels. The colour table must lie wholly within the head, or ReadLayout fails.
// The outputs are set only when the answer is true.
bool PlainLayout(const uint8_t* Head, size_t HeadSize, uint64_t FileSize, Dib& Out, size_t& BitsAt,
                 size_t& Consumed, uint64_t MaxBytes) {
  Reader in(Head, std::min<uint64_t>(HeadSize, FileSize));
  if (!in.Has(0, 14) || in.U8(0) != 'B' || in.U8(1) != 'M') return false;
  Layout layout;
  // The text is dropped, since false merely sends the caller to DecodeFile, which reports its own
  // error.
  std::string error;
  if (!ReadLayout(in, 14, in.U32(10), FileSize, layout, error, MaxBytes)) return false;
  const InfoHeader& h = layout.h;
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const uint64_t need = uint64_t(StrideOf(int(h.width), h.bitCount)) * uint64_t(h.height);
  // Alpha is composited over white as the rows are copied: not plain.
  if (rle || layout.convert || h.alphaMask != 0 || h.topDown || h.bitCount != layout.dib.bitCount || need != layout.outBytes ||
      layout.bitsAt > FileSize || need > FileSize - layout.bitsAt)
    return false;
  // The tests above have shown that bitsAt plus need is at most FileSize, so this sum cannot wrap.
  const uint64_t end = layout.bitsAt + need;
  const uint32_t fileSize = in.U32(2);
  Consumed = size_t((fileSize >= end && fileSize <= FileSize) ? fileSize : end);
  BitsAt = layout.bitsAt;
  Out = std::move(layout.dib);
  return true;
}

// Offset 0 makes ReadLayout place the pixels right behind the header, masks and colours, as a
// packed DIB has no file header to state it.
bool DecodePackedDib(const uint8_t* Data, size_t Size, Dib& Out, std::string& Error, uint64_t MaxBytes) {
  Reader in(Data, Size);
  size_t end = 0;
  return Decode(in, 0, 0, Out, Error, end, MaxBytes);
}

// All sizes are worked out first because the file size and pixel offset stand near the front. The
// pixels start at 54 for 24 bits, at 14 + 40 + 1024 = 1078 for 8 bits, and at 14 + 108 = 122 for
// 5-6-5.
std::vector<uint8_t> EncodeHeader(const Dib& In) {
  // 5-6-5 needs its masks, which some readers (netpbm) take only from a
  // version 4 header.
  const bool fields = In.bitCount == 16 && In.rgb565;
  const uint32_t infoBytes = fields ? 108 : 40;
  const size_t tableBytes = In.bitCount <= 8 ? (size_t(4) << In.bitCount) : 0;
  const size_t headerBytes = 14 + infoBytes + tableBytes;
  const size_t imageBytes = In.Stride() * size_t(In.height);
  std::vector<uint8_t> out;
  out.reserve(headerBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, uint32_t(headerBytes + imageBytes));
  Put32(out, 0);
  Put32(out, uint32_t(headerBytes));
  Put32(out, infoBytes);
  Put32(out, uint32_t(In.width));
  // A positive height marks the rows as bottom-up, the order in which a Dib keeps them.
  Put32(out, uint32_t(In.height));
  Put16(out, 1);
  Put16(out, uint16_t(In.bitCount));
  Put32(out, fields ? kBitFields : kRgb);
  Put32(out, uint32_t(imageBytes));
  Put32(out, uint32_t(In.xPelsPerMeter));
  Put32(out, uint32_t(In.yPelsPerMeter));
  // No count of used colours is given, which means a full table, so the loop at the end writes all
  // 2^bitCount entries.
  Put32(out, 0);
  Put32(out, 0);
  if (fields) {
    Put32(out, 0xF800);
    Put32(out, 0x07E0);
    Put32(out, 0x001F);
    Put32(out, 0);           // no alpha
    Put32(out, 0x73524742);  // "sRGB"
    // The 40 bytes of basic fields and the five values above make 60; 48 more reach the declared
    // 108.
    out.resize(out.size() + 48, 0);  // end points and gamma, unused for sRGB
  }
  if (In.bitCount <= 8) {
    // Colours missing from the Dib are written as black, which keeps the table as long as the
    // pixel offset says.
    for (size_t i = 0; i < (size_t(1) << In.bitCount); ++i) Put32(out, i < In.colors.size() ? In.colors[i] & 0xFFFFFF : 0);
  }
  return out;
}

std::vector<uint8_t> EncodeFile(const Dib& In) {
  std::vector<uint8_t> out = EncodeHeader(In);
  const size_t at = out.size();
  const size_t imageBytes = In.Stride() * size_t(In.height);
  out.reserve(at + imageBytes);
  // Surplus bytes in bits are left out, and the resize below fills missing ones with zeros, so the
  // file has the size its header declares.
  out.insert(out.end(), In.bits.begin(), In.bits.begin() + std::min(imageBytes, In.bits.size()));
  out.resize(at + imageBytes, 0);
  // Rows of 32-bit pixels need no padding, so stepping by 4 hits the fourth byte of each pixel
  // across row ends.
  if (In.bitCount == 32) {
    // The fourth byte is no colour; some readers take it for alpha.
    for (size_t i = at + 3; i < out.size(); i += 4) out[i] = 0;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Colour reduction.

int NearestColor(const std::vector<uint32_t>& Palette, uint32_t Color) {
  int r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  int best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < Palette.size(); ++i) {
    int dr = r - int((Palette[i] >> 16) & 0xFF), dg = g - int((Palette[i] >> 8) & 0xFF),
        db = b - int(Palette[i] & 0xFF);
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}

namespace {

// Median cut over a histogram of 5 bits per channel.
struct Cell {
  uint32_t count = 0;
  // Sums of the full 8-bit values, so the palette averages are finer than the 5-bit grid used for
  // splitting.
  uint64_t sum[3] = {0, 0, 0};  // r, g, b
  uint8_t at[3] = {0, 0, 0};    // the cell's 5-bit coordinates
};

// A half-open range of the cell array. The boxes never overlap, so sorting the cells of one leaves
// the others intact.
struct Box {
  size_t begin, end;
  uint64_t population;
  int longest;  // axis
  int range;
};

// Measures the cells from begin up to end. Of equally long axes the first is kept, red before
// green before blue. A range of 0 means the box cannot be split.
Box MakeBox(std::vector<Cell>& cells, size_t begin, size_t end) {
  Box box{begin, end, 0, 0, 0};
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.population += cells[i].count;
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min<int>(lo[c], cells[i].at[c]);
      hi[c] = std::max<int>(hi[c], cells[i].at[c]);
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (hi[c] - lo[c] > box.range) {
      box.range = hi[c] - lo[c];
      box.longest = c;
    }
  }
  return box;
}

// Starts with one box around all used cells and keeps splitting until there are maxColors boxes or
// none can be split, so the palette may turn out shorter.
std::vector<uint32_t> MedianCut(const uint32_t* pixels, size_t count, int maxColors) {
  std::vector<Cell> grid(32768);
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = pixels[i];
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Five bits per channel form the index: 0xFF8040 gives 31, 16 and 8, which is cell 31 * 1024 +
    // 16 * 32 + 8 = 32264.
    Cell& cell = grid[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
    cell.count++;
    cell.sum[0] += r;
    cell.sum[1] += g;
    cell.sum[2] += b;
  }
  std::vector<Cell> cells;
  for (uint32_t key = 0; key < grid.size(); ++key) {
    if (grid[key].count == 0) continue;
    Cell c = grid[key];
    c.at[0] = uint8_t(key >> 10);
    c.at[1] = uint8_t((key >> 5) & 31);
    c.at[2] = uint8_t(key & 31);
    cells.push_back(c);
  }
  std::vector<Box> boxes{MakeBox(cells, 0, cells.size())};
  while (int(boxes.size()) < maxColors) {
    // Split the box with the most pixels times extent.
    int pick = -1;
    uint64_t best = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2 || boxes[i].range == 0) continue;
      uint64_t score = boxes[i].population * uint64_t(boxes[i].range);
      if (pick < 0 || score > best) {
        best = score;
        pick = int(i);
      }
    }
    if (pick < 0) break;
    // A copy, because the slot is overwritten below and push_back may move the array.
    Box box = boxes[size_t(pick)];
    int axis = box.longest;
    std::sort(cells.begin() + std::ptrdiff_t(box.begin), cells.begin() + std::ptrdiff_t(box.end),
              [axis](const Cell& a, const Cell& b) { return a.at[axis] < b.at[axis]; });
    // Cells go to the lower part as long as their pixels stay within half. The loop stops before
    // the last cell, so the upper part is never empty.
    uint64_t half = box.population / 2, running = 0;
    size_t mid = box.begin;
    while (mid < box.end - 1 && running + cells[mid].count <= half) running += cells[mid++].count;
    // With counts 5, 1, 1, 1 half is 4 and the first cell already exceeds it. It then forms the
    // lower part alone, as an empty box would bring no progress.
    if (mid == box.begin) mid = box.begin + 1;
    boxes[size_t(pick)] = MakeBox(cells, box.begin, mid);
    boxes.push_back(MakeBox(cells, mid, box.end));
  }
  std::vector<uint32_t> palette;
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i)
      for (int c = 0; c < 3; ++c) sum[c] += cells[i].sum[c];
    // The minimum of 1 guards the division for a box without pixels; adding n / 2 rounds the
    // averages to the nearest value.
    uint64_t n = std::max<uint64_t>(box.population, 1);
    uint32_t r = uint32_t((sum[0] + n / 2) / n), g = uint32_t((sum[1] + n / 2) / n), b = uint32_t((sum[2] + n / 2) / n);
    palette.push_back(r << 16 | g << 8 | b);
  }
  return palette;
}

}  // namespace

// Gathers exact colours first and falls back to a reduced palette at the first colour too many.
// The second pass then overwrites every index set so far. Indices are single bytes, so MaxColors
// must not exceed 256.
Reduced ReduceColors(const uint32_t* Pixels, size_t Count, int MaxColors) {
  Reduced out;
  out.indices.resize(Count);
  std::unordered_map<uint32_t, uint8_t> exact;
  bool fits = true;
  for (size_t i = 0; i < Count; ++i) {
    uint32_t c = Pixels[i] & 0xFFFFFF;
    auto it = exact.find(c);
    if (it != exact.end()) {
      out.indices[i] = it->second;
      continue;
    }
    if (int(out.palette.size()) >= MaxColors) {
      fits = false;
      break;
    }
    uint8_t index = uint8_t(out.palette.size());
    exact.emplace(c, index);
    out.palette.push_back(c);
    out.indices[i] = index;
  }
  if (fits) return out;

  out.palette = MaxColors == 2 ? std::vector<uint32_t>{0x000000, 0xFFFFFF} : MedianCut(Pixels, Count, MaxColors);
  // Nearest colours, cached per 6-bit cell.
  std::vector<int16_t> cache(size_t(1) << 18, -1);
  for (size_t i = 0; i < Count; ++i) {
    uint32_t c = Pixels[i] & 0xFFFFFF;
    // The top 6 bits of each channel make an 18-bit key, matching the 2^18 slots of the cache. A
    // slot of -1 has not been looked up yet.
    uint32_t key = ((c >> 18) & 63) << 12 | ((c >> 10) & 63) << 6 | ((c >> 2) & 63);
    int16_t& slot = cache[key];
    // Looks up the middle of the cell, not the pixel itself, so the result does not depend on
    // which pixel came first. Channel values 0x80 to 0x83 are all looked up as 0x82.
    if (slot < 0) slot = int16_t(NearestColor(out.palette, (c & 0xFCFCFC) | 0x020202));
    out.indices[i] = uint8_t(slot);
  }
  return out;
}

}  // namespace bmpcodec
