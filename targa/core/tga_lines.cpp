/*
 * Plans how a TGA image is held as DIB rows, decodes file lines into those rows and encodes rows
 * back into file lines. PlanDib fixes the bit count, colour table and alpha handling, and
 * LineDecoder then follows that plan line by line. Plain byte copies take DirectLine; other
 * formats are unpacked into values_ by ReadValues and written by Emit. The decoder carries an
 * unfinished run-length packet from line to line, so lines must be decoded in file order unless
 * Restart is called. Encoding goes the other way: LineEncoder fetches pixels, converts them to the
 * target depth and packs them plainly or in packets.
 */
#include "tga_lines.h"

#include <algorithm>
#include <cstring>

namespace orvo::targa {

// Entries of 15 and 16 bits are one little-endian word with blue in the low five bits; bit 15 is
// dropped. Larger entries are stored blue, green, red, and a fourth byte is ignored, so reserved
// stays 0.
Quad MapEntryToQuad(const uint8_t* e, int entrySize) {
  Quad q;
  if (entrySize == 15 || entrySize == 16) {
    const unsigned w = e[0] | e[1] << 8;
    q.b = Widen5(w);
    q.g = Widen5(w >> 5);
    q.r = Widen5(w >> 10);
  } else {
    q.b = e[0];
    q.g = e[1];
    q.r = e[2];
  }
  return q;
}

namespace {

bool MapEntrySizeKnown(int size) { return size == 15 || size == 16 || size == 24 || size == 32; }

// The pixel at index i of a line packed with pixelBits per pixel; the bytes
// are known to be there.
inline uint32_t FetchPixel(const uint8_t* p, size_t i, int pixelBits) {
  switch (pixelBits) {
    case 8: return p[i];
    case 16: return p[2 * i] | p[2 * i + 1] << 8;
    case 24: return p[3 * i] | p[3 * i + 1] << 8 | p[3 * i + 2] << 16;
    case 32: return p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | uint32_t(p[4 * i + 3]) << 24;
    default: {
      // Pixels are counted from the top bit. At 5 bits, pixel 1 starts at bit 5 of byte 0 and runs
      // into byte 1, so the 16-bit window is shifted right by 16 - 5 - 5 = 6 and masked with 31.
      // The second byte is read only when the pixel reaches it, which keeps the last pixel of a
      // line from reading past the end.
      const size_t bit = i * pixelBits;
      const unsigned inByte = bit & 7;
      unsigned window = p[bit >> 3] << 8;
      if (inByte + pixelBits > 8) window |= p[(bit >> 3) + 1];  // straddles two bytes
      return (window >> (16 - pixelBits - inByte)) & ((1u << pixelBits) - 1);
    }
  }
}

// Stores pixel values of bitCount bits (1, 4, 8) MSB first.
void PackIndices(const uint32_t* v, size_t n, int bitCount, uint8_t* out) {
  if (bitCount == 8) {
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(v[i]);
    return;
  }
  const size_t bytes = (n * bitCount + 7) / 8;
  // Values are ORed in below, so the bytes have to start at zero; this also leaves the unused low
  // bits of the last byte clear.
  std::memset(out, 0, bytes);
  const unsigned mask = (1u << bitCount) - 1;
  for (size_t i = 0; i < n; ++i) {
    const size_t bit = i * bitCount;
    out[bit >> 3] |= uint8_t((v[i] & mask) << (8 - bitCount - (bit & 7)));
  }
}

// A colour channel over white.
inline uint8_t OverWhite(unsigned c, unsigned a, Alpha alpha) {
  // Premultiplied colour already holds c * a, so only the white share 255 - a is added; the clamp
  // catches a colour larger than its alpha. Straight colour is weighted here, and the 127 rounds
  // to nearest: c = 100 with a = 128 gives 45312 / 255 = 177.
  if (alpha == Alpha::kPremultiplied) return uint8_t(std::min(255u, c + 255 - a));
  return uint8_t((c * a + 255 * (255 - a) + 127) / 255);
}

inline void PutQuad(uint8_t* out, const Quad& q) {
  out[0] = q.b;
  out[1] = q.g;
  out[2] = q.r;
}

}  // namespace

namespace {

// Only 32-bit true colour and 16-bit grey have room for alpha. A negative attributesType leaves
// the decision to the header's attribute bits; otherwise the type alone decides and those bits are
// not looked at.
Alpha AlphaOf(const Header& h, int attributesType) {
  const bool carried = (h.BaseType() == 2 && h.depth == 32) || (h.BaseType() == 3 && h.depth == 16);
  if (!carried) return Alpha::kNone;
  if (attributesType < 0) return h.AttributeBits() ? Alpha::kStraight : Alpha::kNone;
  return attributesType == 3 ? Alpha::kStraight : attributesType == 4 ? Alpha::kPremultiplied : Alpha::kNone;
}

}  // namespace

int PlanDib(const Header& h, const uint8_t* map, size_t mapBytes, DibPlan& plan, int attributesType) {
  plan = DibPlan{};
  plan.alpha = AlphaOf(h, attributesType);
  const int d = h.depth;
  switch (h.BaseType()) {
    case 1: {
      // The base type alone does not settle the image type, so each case also checks for its plain
      // or run-length number.
      if (h.imageType != 1 && h.imageType != 9) return kUnknownImageType;
      if (d < 1 || d > 16 || h.colorMapType != 1 || !MapEntrySizeKnown(h.mapEntrySize)) return kNoConverter;
      const size_t entryBytes = MapEntryBytes(h.mapEntrySize);
      // A map cut short counts only its whole entries: 20 bytes of 24-bit entries yield 6. Colours
      // below firstIndex have no stored entry and stay black.
      const size_t count = std::min<size_t>(h.mapLength, mapBytes / entryBytes);
      // Entry n of the stored map is colour index first + n.
      std::vector<Quad> colours(size_t(h.firstIndex) + count);
      for (size_t n = 0; n < count; ++n) colours[h.firstIndex + n] = MapEntryToQuad(map + n * entryBytes, h.mapEntrySize);
      // A DIB colour table ends at 8-bit indices, so deeper images become 24-bit and Emit resolves
      // each pixel through lookup.
      if (d > 8) {
        plan.bitCount = 24;
        plan.lookup = std::move(colours);
        return kOk;
      }
      plan.bitCount = d == 1 ? 1 : d <= 4 ? 4 : 8;
      const size_t capacity = size_t(1) << plan.bitCount;
      // A spare black entry after the map takes the indices the map lacks.
      plan.outOfRange = static_cast<uint32_t>(std::min(colours.size(), capacity - 1));
      // With 10 colours at 4 bits, outOfRange is 10 and the table grows to 11. With 16 or more,
      // outOfRange is 15, the table is cut to 16 and no 4-bit index needs redirecting.
      colours.resize(std::min(colours.size() + 1, capacity));
      plan.table = std::move(colours);
      return kOk;
    }
    case 2:
      if (h.imageType != 2 && h.imageType != 10) return kUnknownImageType;
      if (d != 15 && d != 16 && d != 24 && d != 32) return kNoConverter;
      plan.bitCount = 24;
      return kOk;
    case 3: {
      if (h.imageType != 3 && h.imageType != 11) return kUnknownImageType;
      if (d < 1 || (d > 8 && d != 16)) return kNoConverter;
      // 16 bits are grey and alpha: the grey byte makes an 8-bit image.
      const int levels = d == 16 ? 8 : d;
      plan.bitCount = levels == 1 ? 1 : levels <= 4 ? 4 : 8;
      const unsigned top = (1u << levels) - 1;
      plan.table.resize(top + 1);
      for (unsigned i = 0; i <= top; ++i) {
        // Spreads the levels evenly from black to white: 2 bits give 0, 85, 170 and 255. The table
        // has only as many entries as the file's depth can address, even where the DIB's bit count
        // allows more.
        const uint8_t v = uint8_t(i * 255 / top);
        plan.table[i] = {v, v, v, 0};
      }
      return kOk;
    }
    default:
      return kUnknownImageType;
  }
}

// In the run-length worst case each pixel pays for its own packet head: 100 pixels of 24 bits take
// 100 * (1 + 3) = 400 bytes. Pixels below 8 bits still cost a whole byte in such a packet, hence
// the max.
uint64_t MostLineBytes(const Header& h) {
  if (!h.RunLength()) return FileLineBytes(h.width, h.depth);
  return uint64_t(h.width) * (1 + std::max(1, PixelBits(h.depth) / 8));
}

// The extra part is one head byte and 128 pixels. A raw packet is taken whole even if just its
// first pixel belongs to this line.
uint64_t MostLineReadBytes(const Header& h) {
  if (!h.RunLength()) return MostLineBytes(h);
  return MostLineBytes(h) + 1 + (128 * uint64_t(PixelBits(h.depth)) + 7) / 8;
}

int CheckImageSize(const Header& h, int bitCount, uint64_t dataBytes) {
  if (h.width == 0 || h.height == 0) return kCorrupt;
  const uint64_t pixels = uint64_t(h.width) * h.height;
  // The fewest bytes that can hold the image: plain lines, or one run packet
  // per 128 pixels. A file that cannot hold what it declares is damaged,
  // whatever its size: that comes first.
  const uint64_t pixelBytes = std::max(1, PixelBits(h.depth) / 8);
  // For 640 x 480 at 24 bits in run-length form that is 2400 packets of 4 bytes, 9600 bytes in
  // all.
  const uint64_t least = h.RunLength() ? (pixels + 127) / 128 * (1 + pixelBytes)
                                       : FileLineBytes(h.width, h.depth) * h.height;
  if (dataBytes < least) return kCorrupt;
  if (uint64_t(DibStride(bitCount, h.width)) * h.height > kMaxDibBytes) return kTooLarge;
  return kOk;
}

// The header is copied but the plan is held by reference, so the plan must outlive the decoder.
LineDecoder::LineDecoder(const Header& h, const DibPlan& plan)
    : h_(h), plan_(plan), pixelBits_(PixelBits(h.depth)), values_(h.width) {
  const int base = h.BaseType();
  // direct_ is the size of a pixel in the DIB row, not in the file: 32-bit pixels arrive as 4
  // bytes and leave as 3. With direct_ left at 0, lines go through values_.
  if (base == 2 && (h.depth == 24 || h.depth == 32)) direct_ = 3;
  if ((base == 1 || base == 3) && h.depth == 8 && plan.bitCount == 8) direct_ = 1;
}

void LineDecoder::PutPixels(const uint8_t* from, size_t n, uint8_t* to) const {
  // Equal sizes in file and row mean a plain copy. Otherwise the source is 32-bit, and its fourth
  // byte is either skipped or used to blend the colour over white.
  if (pixelBits_ == direct_ * 8) {
    std::memcpy(to, from, n * direct_);
    return;
  }
  if (plan_.alpha == Alpha::kNone) {
    for (size_t i = 0; i < n; ++i, from += 4, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
    return;
  }
  for (size_t i = 0; i < n; ++i, from += 4, to += 3)
    for (int c = 0; c < 3; ++c) to[c] = OverWhite(from[c], from[3], plan_.alpha);
}

// Records where the packet's bytes lie, still inside the reader's buffer. A short reader leaves
// raw_ null, which callers report as kCorrupt.
const uint8_t* LineDecoder::TakePacket(ByteReader& r, size_t bytes) {
  raw_ = r.Take(bytes);
  rawIndex_ = 0;
  packetBytes_ = bytes;
  return raw_;
}

// Needed only while pixels are left over. The whole packet is copied because rawIndex_ counts from
// its start; 128 pixels of 4 bytes fill pending_ exactly. A packet spanning several lines is
// already there after the first and is not copied again.
void LineDecoder::KeepPacket() {
  if (left_ && raw_ && raw_ != pending_) {
    std::memcpy(pending_, raw_, packetBytes_);
    raw_ = pending_;
  }
}

int LineDecoder::DirectLine(ByteReader& r, uint8_t* row) {
  const size_t width = h_.width;
  const size_t inBytes = size_t(pixelBits_) / 8, outBytes = size_t(direct_);
  if (!h_.RunLength()) {
    const uint8_t* p = r.Take(width * inBytes);
    if (!p) return kCorrupt;
    PutPixels(p, width, row);
  } else {
    size_t done = 0;
    while (done < width) {
      // A new head is read only when the previous packet is used up, which may have begun on an
      // earlier line. The low seven bits hold the count less one and the top bit marks a run: 0x83
      // is a run of 4, 0x03 four raw pixels.
      if (left_ == 0) {
        uint8_t head;
        if (!r.U8(head)) return kCorrupt;
        left_ = (head & 0x7F) + 1u;
        run_ = head & 0x80;
        if (!TakePacket(r, run_ ? inBytes : left_ * inBytes)) return kCorrupt;
        rawIndex_ = 0;
      }
      // Takes no more than the line still needs. A packet of 16 on a 10-pixel line gives 10 pixels
      // here and leaves left_ at 6 for the next call.
      const size_t n = std::min<size_t>(left_, width - done);
      uint8_t* to = row + done * outBytes;
      if (!run_) {
        PutPixels(raw_ + rawIndex_ * inBytes, n, to);
        rawIndex_ += n;
      } else if (outBytes == 1) {
        std::memset(to, raw_[0], n);
      } else {
        uint8_t pixel[3];
        // The run's pixel is converted once, including any alpha blend, and then repeated.
        PutPixels(raw_, 1, pixel);
        for (size_t i = 0; i < n; ++i, to += 3) std::memcpy(to, pixel, 3);
      }
      done += n;
      left_ -= static_cast<uint32_t>(n);
    }
  }
  // At 255 no byte can exceed the limit, so the pass is skipped.
  if (outBytes == 1 && h_.BaseType() == 1 && plan_.outOfRange < 255) {
    // Indices the map does not cover go to the spare black entry.
    const uint8_t top = static_cast<uint8_t>(plan_.outOfRange);
    for (size_t i = 0; i < width; ++i)
      if (row[i] > top) row[i] = top;
  }
  // Mirrors whole pixels, so the three bytes of a colour keep their order.
  if (h_.RightToLeft()) {
    if (outBytes == 1) {
      std::reverse(row, row + width);
    } else {
      for (size_t i = 0, j = width - 1; i < j; ++i, --j) std::swap_ranges(row + 3 * i, row + 3 * i + 3, row + 3 * j);
    }
  }
  return kOk;
}

int LineDecoder::ReadValues(ByteReader& r) {
  const size_t width = h_.width;
  if (!h_.RunLength()) {
    const uint8_t* p = r.Take(static_cast<size_t>(FileLineBytes(h_.width, h_.depth)));
    if (!p) return kCorrupt;
    for (size_t i = 0; i < width; ++i) values_[i] = FetchPixel(p, i, pixelBits_);
    return kOk;
  }
  const size_t pixelBytes = (pixelBits_ + 7) / 8;
  size_t done = 0;
  while (done < width) {
    if (left_ == 0) {
      uint8_t head;
      if (!r.U8(head)) return kCorrupt;
      left_ = (head & 0x7F) + 1u;
      run_ = head & 0x80;
      if (run_) {
        const uint8_t* p = TakePacket(r, pixelBytes);
        if (!p) return kCorrupt;
        // A run's value below 8 bits stands in the top bits of its byte: at 4 bits, 0xA0 means 10.
        // It is kept in runValue_, so a run carried into the next line needs no second look at the
        // bytes.
        runValue_ = pixelBits_ < 8 ? uint32_t(p[0] >> (8 - pixelBits_)) : FetchPixel(p, 0, pixelBits_);
      } else if (!TakePacket(r, (size_t(left_) * pixelBits_ + 7) / 8)) {
        return kCorrupt;
      }
    }
    const size_t n = std::min<size_t>(left_, width - done);
    if (run_) {
      std::fill_n(values_.begin() + done, n, runValue_);
    } else {
      // rawIndex_ counts pixels, not bytes, so a packed packet can resume in the middle of a byte
      // on the next line.
      for (size_t i = 0; i < n; ++i) values_[done + i] = FetchPixel(raw_, rawIndex_ + i, pixelBits_);
      rawIndex_ += n;
    }
    done += n;
    left_ -= static_cast<uint32_t>(n);
  }
  return kOk;
}

// Works on values_ already in left-to-right order and may change them in place, since ReadValues
// refills the whole line next time.
void LineDecoder::Emit(uint8_t* row) {
  const size_t width = h_.width;
  uint32_t* v = values_.data();
  switch (h_.BaseType()) {
    case 1:
      if (plan_.bitCount == 24) {
        const Quad black;
        for (size_t i = 0; i < width; ++i)
          PutQuad(row + 3 * i, v[i] < plan_.lookup.size() ? plan_.lookup[v[i]] : black);
      } else {
        // Indices the map does not cover go to the spare black entry.
        for (size_t i = 0; i < width; ++i)
          if (v[i] > plan_.outOfRange) v[i] = plan_.outOfRange;
        PackIndices(v, width, plan_.bitCount, row);
      }
      return;
    case 2:
      if (h_.depth <= 16) {
        for (size_t i = 0; i < width; ++i) {
          // Widen5 masks its argument to five bits, so the higher channels and bit 15 need no
          // clearing first.
          const uint32_t w = v[i];
          row[3 * i] = Widen5(w);
          row[3 * i + 1] = Widen5(w >> 5);
          row[3 * i + 2] = Widen5(w >> 10);
        }
      } else {
        for (size_t i = 0; i < width; ++i) {
          row[3 * i] = uint8_t(v[i]);
          row[3 * i + 1] = uint8_t(v[i] >> 8);
          row[3 * i + 2] = uint8_t(v[i] >> 16);
        }
      }
      return;
    default:
      if (h_.depth == 16) {
        // The grey byte comes first, then its alpha.
        for (size_t i = 0; i < width; ++i)
          v[i] = plan_.alpha == Alpha::kNone ? v[i] & 0xFF : OverWhite(v[i] & 0xFF, v[i] >> 8 & 0xFF, plan_.alpha);
        PackIndices(v, width, 8, row);
      } else {
        PackIndices(v, width, plan_.bitCount, row);
      }
  }
}

int LineDecoder::Line(ByteReader& r, uint8_t* dibRow) {
  const int code = direct_ ? DirectLine(r, dibRow) : ReadValues(r);
  // Has to run before returning, on both paths, because the caller may replace the reader's bytes
  // before the next line.
  KeepPacket();
  if (code || direct_) return code;
  if (h_.RightToLeft()) std::reverse(values_.begin(), values_.end());
  Emit(dibRow);
  return kOk;
}

int DecodeImage(const Header& h, const DibPlan& plan, const uint8_t* data, size_t size,
                const uint32_t* lineOffsets, uint8_t* dibBits) {
  LineDecoder decoder(h, plan);
  ByteReader r(data, size);
  const size_t stride = DibStride(plan.bitCount, h.width);
  for (int line = 0; line < h.height; ++line) {
    if (lineOffsets) {
      // An offset table places each line on its own, so a packet left from the previous line must
      // not leak into this one.
      if (!r.Seek(lineOffsets[line])) return kNewFormatCorrupt;
      decoder.Restart();
    }
    // Stops at the first bad line; rows decoded before it stay in dibBits.
    if (const int code = decoder.Line(r, dibBits + size_t(decoder.RowOf(line)) * stride)) return code;
  }
  return kOk;
}

// Appends to out without touching what is there. Whole-byte pixels go low byte first, and a depth
// of 15 takes two bytes.
void PackPixels(const uint32_t* v, size_t n, int depth, std::vector<uint8_t>& out) {
  const int bits = PixelBits(depth);
  const size_t start = out.size();
  out.resize(start + (n * bits + 7) / 8);
  uint8_t* p = out.data() + start;
  if (bits < 8) {
    PackIndices(v, n, bits, p);
    return;
  }
  const int bytes = bits / 8;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < bytes; ++k) *p++ = uint8_t(v[i] >> (8 * k));
}

namespace {

void PutRun(uint32_t value, size_t count, int depth, std::vector<uint8_t>& out) {
  // The count must be 1 to 128: a run of 5 is written as 0x84.
  out.push_back(uint8_t((count - 1) | 0x80));
  const int bits = PixelBits(depth);
  if (bits < 8) {
    out.push_back(uint8_t(value << (8 - bits)));  // the value stands in the top bits
  } else {
    for (int k = 0; k < bits / 8; ++k) out.push_back(uint8_t(value >> (8 * k)));
  }
}

}  // namespace

// Splits the line greedily into runs of equal pixels and raw stretches between them. A, B, C, C
// becomes a raw packet of two and a run of two. Both kinds end at 128 pixels, and a single last
// pixel goes out as a raw packet of one.
void EncodeRunLength(const uint32_t* v, size_t n, int depth, std::vector<uint8_t>& out) {
  size_t i = 0;
  bool afterFullRaw = false;
  while (i < n) {
    const bool pair = i + 1 < n && v[i] == v[i + 1];
    // Right after a full raw packet two equal pixels start a run only when a
    // third follows them.
    const bool forcedRaw = pair && afterFullRaw && !(i + 2 < n && v[i + 2] == v[i]);
    if (pair && !forcedRaw) {
      size_t count = 1;
      while (i + count < n && count < 128 && v[i + count] == v[i]) ++count;
      PutRun(v[i], count, depth, out);
      i += count;
      afterFullRaw = false;
      continue;
    }
    // A forced pair is taken into the raw packet at once, since the loop below would stop at it
    // with a count of zero. Without a pair at i the loop takes at least one pixel, so count - 1
    // cannot wrap.
    size_t count = forcedRaw ? 2 : 0;
    while (i + count < n && count < 128) {
      const size_t j = i + count;
      if (j + 1 < n && v[j] == v[j + 1]) break;
      ++count;
    }
    out.push_back(uint8_t(count - 1));
    PackPixels(v + i, count, depth, out);
    i += count;
    afterFullRaw = count == 128;
  }
}

// Compares squared distances in blue, green and red. The first of equally near entries wins, an
// exact match ends the search, and an empty table gives index 0. Entries beyond what bitCount can
// address are not considered.
void NearestIndices(const uint8_t* bgr, size_t width, const Quad* table, size_t count, int bitCount, uint8_t* out) {
  std::vector<uint32_t> v(width);
  const size_t usable = std::min(count, size_t(1) << bitCount);
  for (size_t x = 0; x < width; ++x, bgr += 3) {
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (size_t i = 0; i < usable && bestDistance; ++i) {
      const int db = bgr[0] - table[i].b, dg = bgr[1] - table[i].g, dr = bgr[2] - table[i].r;
      const uint32_t distance = uint32_t(db * db + dg * dg + dr * dr);
      if (distance < bestDistance) best = uint32_t(i), bestDistance = distance;
    }
    v[x] = best;
  }
  PackIndices(v.data(), width, bitCount, out);
}

// Looks at width pixels of each row and not at the padding up to stride; an empty image gives 0.
uint32_t HighestIndex(const uint8_t* rows, size_t stride, int width, int height, int bitCount) {
  uint32_t top = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows + size_t(y) * stride;
    for (int x = 0; x < width; ++x) top = std::max(top, FetchPixel(row, size_t(x), bitCount));
  }
  return top;
}

// A colour-mapped target needs rows that already hold indices. True colour accepts both kinds,
// since Line looks indices up in the table. Grey targets are turned down.
int LineEncoder::Check(const Header& t, int bitCount) {
  const int base = t.BaseType(), d = t.depth;
  const bool indices = bitCount == 1 || bitCount == 4 || bitCount == 8;
  if (base == 1) return indices && d >= 1 && d <= 8 ? kOk : kNoConverter;
  if (base == 2) return (indices || bitCount == 24) && (d == 15 || d == 16 || d == 24 || d == 32) ? kOk : kNoConverter;
  return kNoConverter;
}

// The table is kept as a pointer, so it must stay valid for as long as Line is called.
LineEncoder::LineEncoder(const Header& target, int bitCount, const Quad* table, size_t tableCount)
    : h_(target), bitCount_(bitCount), table_(table), tableCount_(tableCount), values_(target.width) {}

void LineEncoder::Line(const uint8_t* row, std::vector<uint8_t>& out) {
  const size_t width = h_.width;
  for (size_t i = 0; i < width; ++i) values_[i] = FetchPixel(row, i, bitCount_);
  if (h_.BaseType() == 2) {
    if (bitCount_ != 24) {
      for (auto& value : values_) {
        // Indices past the table become black. The result has the same layout as a fetched 24-bit
        // pixel, blue lowest, so the depth conversion below serves both.
        const Quad q = value < tableCount_ ? table_[value] : Quad{};
        value = q.b | q.g << 8 | q.r << 16;
      }
    }
    if (h_.depth == 32) {
      for (auto& value : values_) value |= 0xFF000000u;  // opaque
    } else if (h_.depth < 24) {
      // 5 bits a channel; bit 15 of a 16-bit pixel says opaque.
      const uint32_t opaque = h_.depth == 16 ? 0x8000 : 0;
      // Keeps the top five bits of each channel: red 255, green 128 and blue 64 become 31, 16 and
      // 8, giving 0x7E08, or 0xFE08 with the opaque bit.
      for (auto& value : values_)
        value = opaque | (value >> 19 & 31) << 10 | (value >> 11 & 31) << 5 | (value >> 3 & 31);
    }
  }
  // Reversal comes before packing because packets must follow file order. Runs are sought after
  // the depth conversion, so colours that differ only in dropped bits can share one.
  if (h_.RightToLeft()) std::reverse(values_.begin(), values_.end());
  if (h_.RunLength())
    EncodeRunLength(values_.data(), width, h_.depth, out);
  else
    PackPixels(values_.data(), width, h_.depth, out);
}

}  // namespace orvo::targa
