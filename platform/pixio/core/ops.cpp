#include "ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "pixio_errors.h"
#include "simd.h"

namespace pixio {

namespace {

// A quarter turn goes tile by tile: kTileColumns result columns (source
// rows) by kTileRows result rows (source columns). Few source rows per tile
// keep the pages in reach of the address cache; long stretches of each keep
// whole cache lines in use.
constexpr int kTileColumns = 24;
constexpr int kTileRows = 256;

// Calls f(y) for every row, in the order the rows lie in memory (results
// are bottom-up, like most sources): running backwards through memory
// would halve what the processor's prefetching does for us.
template <class F>
void EachRowInMemoryOrder(const DibView& src, F f) {
  for (int m = 0; m < src.height; ++m) f(src.topDown ? m : src.height - 1 - m);
}

int BytesPerPixel(int bitCount) { return bitCount >= 8 ? bitCount / 8 : 0; }

template <int B>
void ReverseRow(const uint8_t* src, uint8_t* dst, int width) {
  const uint8_t* s = src + size_t(width - 1) * B;
  for (int x = 0; x < width; ++x, s -= B, dst += B) std::memcpy(dst, s, B);
}

void FlipRow(const DibView& src, const uint8_t* s, uint8_t* d) {
  switch (src.bitCount) {
    case 8: ReverseRow<1>(s, d, src.width); break;
    case 16: ReverseRow<2>(s, d, src.width); break;
    case 24:
      if (!simd::ReverseRow(s, d, src.width, 3)) ReverseRow<3>(s, d, src.width);
      break;
    case 32:
      if (!simd::ReverseRow(s, d, src.width, 4)) ReverseRow<4>(s, d, src.width);
      break;
    default:
      for (int x = 0; x < src.width; ++x)
        SetIndex(d, x, src.bitCount, GetIndex(s, src.width - 1 - x, src.bitCount));
  }
}

// Quarter turns. Result pixel (dx, dy) comes from source (dy, h-1-dx)
// clockwise and from (w-1-dy, dx) counter-clockwise. The source rows of the
// tile after next, and the result rows of the next tile, are fetched ahead:
// a column of the source is no stream that the processor would foresee.
// 3- and 4-byte pixels go four result rows at a time through vector
// registers where the processor has them.
template <int B>
void QuarterTurnBytes(const DibView& src, const DibOut& out, bool clockwise) {
  auto sourceRow = [&](int dx) { return src.Row(clockwise ? src.height - 1 - dx : dx); };
  auto sourceColumn = [&](int dy) { return clockwise ? dy : src.width - 1 - dy; };
  const size_t rowBytes = size_t(src.width) * B;
  const uint8_t* rows[kTileColumns];
  for (int ty = 0; ty < out.height; ty += kTileRows) {
    const int yEnd = std::min(out.height, ty + kTileRows);
    const int columnFirst = clockwise ? ty : src.width - yEnd;  // the source columns of these rows
    const size_t columnBytes = size_t(yEnd - ty) * B;
    for (int tx = 0; tx < out.width; tx += kTileColumns) {
      const int xEnd = std::min(out.width, tx + kTileColumns), count = xEnd - tx;
      for (int dx = tx; dx < xEnd; ++dx) rows[dx - tx] = sourceRow(dx);
      const int ahead = tx + 2 * kTileColumns;
      for (int dx = ahead; dx < std::min(out.width, ahead + kTileColumns); ++dx) {
        const uint8_t* p = sourceRow(dx) + size_t(columnFirst) * B;
        for (size_t k = 0; k < columnBytes; k += 64) __builtin_prefetch(p + k);
      }
      if (xEnd < out.width) {
        const size_t nextBytes = size_t(std::min(out.width - xEnd, kTileColumns)) * B;
        for (int dy = ty; dy < yEnd; ++dy) {
          uint8_t* p = out.Row(dy) + size_t(xEnd) * B;
          for (size_t k = 0; k < nextBytes; k += 64) __builtin_prefetch(p + k, 1);
        }
      }
      int dy = ty;
      if (B == 3 || B == 4) {
        for (; dy + 4 <= yEnd; dy += 4) {
          // The four source columns, lowest first; 16 bytes read there.
          const size_t column = size_t(clockwise ? dy : src.width - 4 - dy) * B;
          uint8_t* const targets[4] = {out.Row(dy) + size_t(tx) * B, out.Row(dy + 1) + size_t(tx) * B,
                                       out.Row(dy + 2) + size_t(tx) * B, out.Row(dy + 3) + size_t(tx) * B};
          const int done = column + 16 <= rowBytes ? simd::TurnFourRows(rows, count, column, B, !clockwise, targets) : 0;
          for (int r = 0; r < 4; ++r) {
            const size_t from = size_t(sourceColumn(dy + r)) * B;
            for (int i = done; i < count; ++i) std::memcpy(targets[r] + size_t(i) * B, rows[i] + from, B);
          }
        }
      }
      for (; dy < yEnd; ++dy) {
        const size_t column = size_t(sourceColumn(dy)) * B;
        uint8_t* d = out.Row(dy) + size_t(tx) * B;
        for (int i = 0; i < count; ++i, d += B) std::memcpy(d, rows[i] + column, B);
      }
    }
  }
}

void QuarterTurnIndexed(const DibView& src, const DibOut& out, bool clockwise) {
  for (int dy = 0; dy < out.height; ++dy) {
    uint8_t* d = out.Row(dy);
    const int sx = clockwise ? dy : src.width - 1 - dy;
    for (int dx = 0; dx < out.width; ++dx) {
      const uint8_t* s = src.Row(clockwise ? src.height - 1 - dx : dx);
      SetIndex(d, dx, src.bitCount, GetIndex(s, sx, src.bitCount));
    }
  }
}

int QuarterTurn(const DibView& src, bool clockwise, DibAllocator& alloc, DibOut* out) {
  DibFormat format = DibFormat::Like(src, src.height, src.width);
  std::swap(format.xPelsPerMeter, format.yPelsPerMeter);
  if (int error = CreateDib(format, alloc, out)) return error;
  switch (src.bitCount) {
    case 8: QuarterTurnBytes<1>(src, *out, clockwise); break;
    case 16: QuarterTurnBytes<2>(src, *out, clockwise); break;
    case 24: QuarterTurnBytes<3>(src, *out, clockwise); break;
    case 32: QuarterTurnBytes<4>(src, *out, clockwise); break;
    default: QuarterTurnIndexed(src, *out, clockwise);
  }
  return kErrNone;
}

uint32_t Load(const uint8_t* p, int bytes) {
  return bytes == 2 ? uint32_t(p[0] | p[1] << 8)
                    : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store(uint8_t* p, int bytes, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  if (bytes == 4) {
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
}

// Applies one channel map to every colour channel: to the colour table at
// 8 bits and fewer, to the bytes at 24 (in vector registers where the
// processor has them) and plain 32 bits, through the masks else.
int ApplyLine(const DibView& src, const simd::ByteAffine& line, DibAllocator& alloc, DibOut* out) {
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = line(uint8_t(v));
  DibFormat format = DibFormat::Like(src, src.width, src.height);
  for (Quad& q : format.colors) q = Quad{table[q.b], table[q.g], table[q.r], 0};
  if (int error = CreateDib(format, alloc, out)) return error;
  const size_t rowBytes = size_t(DibStride(src.width, src.bitCount));
  const int bytes = BytesPerPixel(src.bitCount);
  const MaskField fields[3] = {MaskField(src.masks[0]), MaskField(src.masks[1]), MaskField(src.masks[2])};
  const uint32_t channelBits = src.masks[0] | src.masks[1] | src.masks[2];
  EachRowInMemoryOrder(src, [&](int y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = out->Row(y);
    if (src.bitCount <= 8) {
      std::memcpy(d, s, rowBytes);
    } else if (src.bitCount == 24) {
      const size_t n = size_t(src.width) * 3;
      if (!simd::MapBytes(s, d, n, line))
        for (size_t i = 0; i < n; ++i) d[i] = table[s[i]];
    } else if (src.PlainRgb32()) {
      for (int x = 0; x < src.width; ++x, s += 4, d += 4) {
        d[0] = table[s[0]];
        d[1] = table[s[1]];
        d[2] = table[s[2]];
        d[3] = s[3];
      }
    } else {
      for (int x = 0; x < src.width; ++x, s += bytes, d += bytes) {
        const uint32_t pixel = Load(s, bytes);
        uint32_t result = pixel & ~channelBits;
        for (const MaskField& f : fields) result |= f.Write(table[f.Read(pixel)]);
        Store(d, bytes, result);
      }
    }
  });
  return kErrNone;
}

Quad White() { return Quad{255, 255, 255, 0}; }

// Resamples the source through an affine map: result pixel centre p (from
// the result's centre) comes from source point inverse * p (from the
// source's centre). Bilinear; points off the image count as white.
int Resample(const DibView& src, const double inverse[4], int width, int height, DibAllocator& alloc,
             DibOut* out) {
  DibFormat format;
  format.width = width;
  format.height = height;
  format.bitCount = src.bitCount == 32 ? 32 : 24;
  format.xPelsPerMeter = src.xPelsPerMeter;
  format.yPelsPerMeter = src.yPelsPerMeter;
  if (int error = CreateDib(format, alloc, out)) return error;
  const int bytes = format.bitCount / 8;
  const double scx = src.width / 2.0, scy = src.height / 2.0;
  const double dcx = width / 2.0, dcy = height / 2.0;
  auto sample = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) return White();
    return ReadColor(src, src.Row(y), x);
  };
  for (int dy = 0; dy < height; ++dy) {
    uint8_t* d = out->Row(dy);
    const double py = dy + 0.5 - dcy;
    for (int dx = 0; dx < width; ++dx, d += bytes) {
      const double px = dx + 0.5 - dcx;
      const double fx = inverse[0] * px + inverse[1] * py + scx - 0.5;
      const double fy = inverse[2] * px + inverse[3] * py + scy - 0.5;
      if (!(fx > -1.0 && fy > -1.0 && fx < src.width && fy < src.height)) {
        d[0] = d[1] = d[2] = 255;
        continue;
      }
      const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
      const double wx = fx - x0, wy = fy - y0;
      const Quad q[4] = {sample(x0, y0), sample(x0 + 1, y0), sample(x0, y0 + 1), sample(x0 + 1, y0 + 1)};
      auto mix = [&](uint8_t Quad::*channel) {
        const double top = q[0].*channel * (1 - wx) + q[1].*channel * wx;
        const double bottom = q[2].*channel * (1 - wx) + q[3].*channel * wx;
        return uint8_t(std::lround(top * (1 - wy) + bottom * wy));
      };
      d[0] = mix(&Quad::b);
      d[1] = mix(&Quad::g);
      d[2] = mix(&Quad::r);
    }
  }
  return kErrNone;
}

// The size of the box that holds the source mapped by a forward matrix.
bool MappedSize(const DibView& src, const double m[4], int* width, int* height) {
  double halfX = 0, halfY = 0;
  for (int sx : {-1, 1}) {
    for (int sy : {-1, 1}) {
      const double x = sx * src.width / 2.0, y = sy * src.height / 2.0;
      halfX = std::max(halfX, std::abs(m[0] * x + m[1] * y));
      halfY = std::max(halfY, std::abs(m[2] * x + m[3] * y));
    }
  }
  const double w = std::ceil(2 * halfX - 1e-6), h = std::ceil(2 * halfY - 1e-6);
  if (w > double(kMaxDimension) || h > double(kMaxDimension)) return false;
  *width = std::max(1, int(w));
  *height = std::max(1, int(h));
  return true;
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

int CopyDib(const DibView& src, DibAllocator& alloc, DibOut* out) {
  if (int error = CreateDib(DibFormat::Like(src, src.width, src.height), alloc, out)) return error;
  EachRowInMemoryOrder(src, [&](int y) { std::memcpy(out->Row(y), src.Row(y), out->stride); });
  return kErrNone;
}

int FlipHorizontal(const DibView& src, DibAllocator& alloc, DibOut* out) {
  if (int error = CreateDib(DibFormat::Like(src, src.width, src.height), alloc, out)) return error;
  for (int y = 0; y < src.height; ++y) FlipRow(src, src.Row(y), out->Row(y));
  return kErrNone;
}

int FlipVertical(const DibView& src, DibAllocator& alloc, DibOut* out) {
  if (int error = CreateDib(DibFormat::Like(src, src.width, src.height), alloc, out)) return error;
  for (int y = 0; y < src.height; ++y) std::memcpy(out->Row(src.height - 1 - y), src.Row(y), out->stride);
  return kErrNone;
}

int Rotate90(const DibView& src, DibAllocator& alloc, DibOut* out) { return QuarterTurn(src, true, alloc, out); }

int Rotate270(const DibView& src, DibAllocator& alloc, DibOut* out) { return QuarterTurn(src, false, alloc, out); }

int Rotate180(const DibView& src, DibAllocator& alloc, DibOut* out) {
  if (int error = CreateDib(DibFormat::Like(src, src.width, src.height), alloc, out)) return error;
  for (int y = 0; y < src.height; ++y) FlipRow(src, src.Row(y), out->Row(src.height - 1 - y));
  return kErrNone;
}

int RotateAny(const DibView& src, int degrees, bool expand, DibAllocator& alloc, DibOut* out) {
  const int turn = ((degrees % 360) + 360) % 360;
  switch (turn) {
    case 0: return CopyDib(src, alloc, out);
    case 90: return Rotate90(src, alloc, out);
    case 180: return Rotate180(src, alloc, out);
    case 270: return Rotate270(src, alloc, out);
  }
  // Clockwise on screen (y down): (x, y) -> (x cos - y sin, x sin + y cos).
  const double c = std::cos(Radians(turn)), s = std::sin(Radians(turn));
  const double forward[4] = {c, -s, s, c};
  const double inverse[4] = {c, s, -s, c};
  int width = src.width, height = src.height;
  if (expand && !MappedSize(src, forward, &width, &height)) return kErrTooLarge;
  return Resample(src, inverse, width, height, alloc, out);
}

int Skew(const DibView& src, int xDegrees, int yDegrees, DibAllocator& alloc, DibOut* out) {
  if (std::abs(xDegrees) > kMaxSkewDegrees || std::abs(yDegrees) > kMaxSkewDegrees) return kErrInvalidArgument;
  if (xDegrees == 0 && yDegrees == 0) return CopyDib(src, alloc, out);
  const double tx = std::tan(Radians(xDegrees)), ty = std::tan(Radians(yDegrees));
  // Horizontal shear, then vertical: determinant 1, so always invertible.
  const double forward[4] = {1, tx, ty, 1 + tx * ty};
  const double inverse[4] = {1 + tx * ty, -tx, -ty, 1};
  int width = 0, height = 0;
  if (!MappedSize(src, forward, &width, &height)) return kErrTooLarge;
  return Resample(src, inverse, width, height, alloc, out);
}

namespace {

// Brightness and contrast as one straight line through integer arithmetic,
// v * multiplier / 2^shift plus an offset, rounded and clamped: the same
// result on every processor, in vector registers or not. Contrast stretches
// around the middle grey, above 0 up to a threshold at 100, below 0 down to
// flat grey at -100; brightness shifts by up to the whole range.
simd::ByteAffine BrightnessContrastLine(int brightness, int contrast) {
  brightness = std::clamp(brightness, -100, 100);
  contrast = std::clamp(contrast, -100, 100);
  const double gain = contrast >= 0 ? (contrast == 100 ? 256.0 : 100.0 / (100 - contrast)) : (100.0 + contrast) / 100.0;
  const double shift = brightness * 255 / 100.0;
  // The finest scale at which the multiplier still fits 16 bits.
  int bits = 15;
  while (bits > 0 && std::lround(gain * (1 << bits)) > 32767) --bits;
  const double scale = double(1 << bits);
  const double offset = (shift - 127.5) * gain + 127.5 + 0.5;  // + 0.5: rounding by the shift's floor
  return simd::ByteAffine{int16_t(std::lround(gain * scale)), int32_t(std::lround(offset * scale)), bits};
}

// 255 - v: multiplier -1 at 15 bits, offset 255.5.
constexpr simd::ByteAffine kInvertLine{-32768, 255 * 32768 + 16384, 15};

}  // namespace

void BrightnessContrastTable(int brightness, int contrast, uint8_t table[256]) {
  const simd::ByteAffine line = BrightnessContrastLine(brightness, contrast);
  for (int v = 0; v < 256; ++v) table[v] = line(uint8_t(v));
}

int BrightnessContrast(const DibView& src, int brightness, int contrast, DibAllocator& alloc, DibOut* out) {
  return ApplyLine(src, BrightnessContrastLine(brightness, contrast), alloc, out);
}

int Invert(const DibView& src, DibAllocator& alloc, DibOut* out) { return ApplyLine(src, kInvertLine, alloc, out); }

uint8_t Luminance(const Quad& color) {
  return uint8_t((299u * color.r + 587u * color.g + 114u * color.b + 500u) / 1000u);
}

int Grayscale(const DibView& src, DibAllocator& alloc, DibOut* out) {
  DibFormat format = DibFormat::Like(src, src.width, src.height);
  format.bitCount = 8;
  format.bitfields = false;
  format.colors.resize(256);
  for (int i = 0; i < 256; ++i) format.colors[i] = Quad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  if (int error = CreateDib(format, alloc, out)) return error;
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = out->Row(y);
    for (int x = 0; x < src.width; ++x) d[x] = Luminance(ReadColor(src, s, x));
  }
  return kErrNone;
}

int Monochrome(const DibView& src, DibAllocator& alloc, DibOut* out) {
  DibFormat format = DibFormat::Like(src, src.width, src.height);
  format.bitCount = 1;
  format.bitfields = false;
  format.colors = {Quad{0, 0, 0, 0}, White()};
  if (int error = CreateDib(format, alloc, out)) return error;
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = out->Row(y);
    std::memset(d, 0, out->stride);
    for (int x = 0; x < src.width; ++x) SetIndex(d, x, 1, Luminance(ReadColor(src, s, x)) >= 128 ? 1 : 0);
  }
  return kErrNone;
}

}  // namespace pixio
