/*
 * Decodes the current directory of an open TIFF into one packed 32-bit RGBA value per pixel,
 * colour premultiplied by alpha, turned the way the page should be seen. ReadRaster collects the
 * tags into a Page, refuses bad sizes and absent codecs, and lets OwnRoad choose the decoder.
 * ReadOwn pulls samples through ForEachPixel and Bands, scales them with a Span or LabToRgb and
 * packs them; other pages go through libtiff's RGBA interface. Both roads fill the same width by
 * height buffer in stored order, so Orient can turn either result. Failures travel back as kit
 * codes, with 0 for success.
 */
#include "tiff_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "picture.h"

namespace pixio::tiff {

namespace {

// The tags both roads work from, read once by PageOf. The initial values stand wherever a tag is
// absent and libtiff supplies no default; maxBytes is filled in by ReadRaster, and at 0 Bands
// would refuse any page.
struct Page {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  uint16_t orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE, inkset = INKSET_CMYK;
  uint16_t extras = 0;
  int alphaSample = -1;  // the sample that holds alpha, or none
  bool associated = false;  // the alpha is already multiplied in
  uint64_t maxBytes = 0;  // the most one buffer of the page may take
};

Page PageOf(TIFF* tif) {
  Page p;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &p.inkset);
  // Photometric has no default in libtiff, so a page without it is judged by its sample count:
  // three or more samples are taken as RGB, fewer as grey with black at zero.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric))
    p.photometric = p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  uint16_t* types = nullptr;
  // Extra samples follow the colour samples, and the first of them is the one tested for alpha.
  // With 5 samples of which 2 are extra, alpha is sample 3. A count above the sample total is
  // ignored, as it would give a negative index.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &p.extras, &types) && p.extras > 0 && p.extras <= p.samples &&
      (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA)) {
    p.alphaSample = p.samples - p.extras;
    p.associated = types[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return p;
}

bool IsGrey(const Page& p) { return p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE; }
bool IsLab(const Page& p) { return p.photometric == PHOTOMETRIC_CIELAB || p.photometric == PHOTOMETRIC_ICCLAB; }
// Extras are taken off before counting inks, so CMYK with alpha (5 samples, 1 extra) still counts
// as four inks.
bool IsCmyk(const Page& p) {
  return p.photometric == PHOTOMETRIC_SEPARATED && p.inkset == INKSET_CMYK && p.samples - p.extras == 4;
}

// Pages that libtiff's RGBA interface refuses or shows wrong: L*a*b* (its
// white comes out yellow), grey deeper than its 8 and 16 bits or not
// unsigned, CMYK at 16 bits.
bool OwnRoad(const Page& p) {
  if (IsLab(p)) return true;
  if (IsGrey(p)) return p.format != SAMPLEFORMAT_UINT || (p.bits > 8 && p.bits != 16);
  if (IsCmyk(p)) return p.bits == 16;
  return false;
}

// ---------------------------------------------------------------------------
// Our own reader: the page a band of rows at a time (a strip, or a row of
// tiles), every plane, then each sample as a number.

class Bands {
 public:
  // Must succeed before Read or Row is used. Sizes are held against maxBytes before the buffers
  // are reserved, so a header claiming huge strips or tiles costs no memory.
  int Open(TIFF* tif, const Page& p) {
    tif_ = tif;
    // With separate planes each sample has its own strips or tiles, and the scanline size covers
    // one plane; otherwise one plane holds the samples interleaved.
    planes_ = p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1;
    rowBytes_ = uint64_t(TIFFScanlineSize64(tif));
    tiled_ = TIFFIsTiled(tif);
    if (tiled_) {
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &band_);
      tileRowBytes_ = uint64_t(TIFFTileRowSize64(tif));
      const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif));
      if (tileWidth_ == 0 || band_ == 0 || tileBytes == 0) return kErrCorrupt;
      if (tileBytes > p.maxBytes) return kErrTooLarge;
      if (!Reserve(tile_, tileBytes)) return kErrNoMemory;
    } else {
      uint32_t rows = p.height;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
      // A page without the tag gets libtiff's huge default, which becomes one strip of the whole
      // height. The clamp needs a height of at least 1, which ReadRaster has checked.
      band_ = std::clamp<uint32_t>(rows, 1, p.height);
    }
    // Bits one pixel takes within one plane: 16-bit RGB gives 48 when interleaved and 16 when
    // planes are separate. Read uses it to place tiles.
    bitsPerPixel_ = uint64_t(p.bits) * (planes_ == 1 ? p.samples : 1);
    const uint64_t bytes = rowBytes_ * band_ * planes_;
    if (rowBytes_ == 0 || bytes > p.maxBytes) return rowBytes_ ? kErrTooLarge : kErrCorrupt;
    return Reserve(data_, bytes) ? kErrNone : kErrNoMemory;
  }
  uint32_t Height() const { return band_; }
  // Reads the band that starts at row y (a multiple of Height()).
  int Read(uint32_t y, uint32_t rows, uint32_t width) {
    for (uint16_t plane = 0; plane < planes_; ++plane) {
      uint8_t* out = Plane(plane);
      if (!tiled_) {
        // Asking for just the rows that remain keeps a short last strip from counting as corrupt;
        // anything less than that does.
        const tmsize_t want = tmsize_t(rowBytes_ * rows);
        if (TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, y, plane), out, want) < want) return kErrCorrupt;
        continue;
      }
      for (uint32_t x = 0; x < width; x += tileWidth_) {
        if (TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, x, y, 0, plane), tile_.data(), tmsize_t(tile_.size())) < 0)
          return kErrCorrupt;
        // Byte offset of the tile's left edge in the page row: x = 64 at 48 bits per pixel lands
        // at byte 384.
        const uint64_t at = uint64_t(x) * bitsPerPixel_ / 8;
        // Tiles at the right edge are padded beyond the page. For 8-bit grey 100 wide in tiles of
        // 64, the second tile starts at byte 64 and 36 bytes are copied; copying all 64 would run
        // into the next row.
        const uint64_t n = std::min(tileRowBytes_, rowBytes_ - at);
        for (uint32_t r = 0; r < rows; ++r) std::memcpy(out + r * rowBytes_ + at, tile_.data() + r * tileRowBytes_, n);
      }
    }
    return kErrNone;
  }
  // The planes lie one after another, each a full band high even when the last band is short. With
  // 16-row bands, row 2 of plane 1 is the 18th row from the start. The pointer's contents last
  // until the next Read.
  const uint8_t* Row(uint16_t plane, uint32_t row) const { return data_.data() + (plane * band_ + row) * rowBytes_; }

 private:
  static bool Reserve(std::vector<uint8_t>& v, uint64_t bytes) {
    try {
      v.assign(size_t(bytes), 0);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  uint8_t* Plane(uint16_t plane) { return data_.data() + plane * band_ * rowBytes_; }

  TIFF* tif_ = nullptr;
  uint16_t planes_ = 1;
  bool tiled_ = false;
  uint32_t band_ = 1, tileWidth_ = 0;
  uint64_t rowBytes_ = 0, tileRowBytes_ = 0, bitsPerPixel_ = 0;
  std::vector<uint8_t> data_, tile_;
};

// Half-precision float to double. The exponent bias of 15 and the 10 mantissa bits combine into
// the 25: 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1. Exponent 0 has no implicit
// leading bit, and exponent 31 means infinity or NaN.
double Half(uint16_t h) {
  const int exponent = (h >> 10) & 31, mantissa = h & 1023;
  const double sign = (h & 0x8000) ? -1 : 1;
  if (exponent == 0) return sign * std::ldexp(mantissa, -24);
  if (exponent == 31) return mantissa ? std::numeric_limits<double>::quiet_NaN() : sign * HUGE_VAL;
  return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

// The combinations Sample can turn into a number. Signed samples are limited to whole bytes
// because Sample's bit-packed case reads its bits as unsigned.
bool SampleFormatKnown(const Page& p) {
  switch (p.format) {
    case SAMPLEFORMAT_UINT: return p.bits >= 1 && p.bits <= 32;
    case SAMPLEFORMAT_INT: return p.bits == 8 || p.bits == 16 || p.bits == 24 || p.bits == 32;
    case SAMPLEFORMAT_IEEEFP: return p.bits == 16 || p.bits == 32 || p.bits == 64;
    default: return false;
  }
}

// A sample of 32 or 64 bits: unsigned, signed or floating point.
template <typename Unsigned, typename Signed, typename Float>
double Wide(const uint8_t* at, bool isSigned, bool isFloat) {
  // Copied through memcpy because a row gives no alignment promise for wider types and a pointer
  // cast would break aliasing rules.
  Unsigned v;
  std::memcpy(&v, at, sizeof v);
  if (isFloat) {
    Float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  return isSigned ? double(Signed(v)) : double(v);
}

// Sample i of a row (libtiff has put multi-byte samples in the machine's order).
double Sample(const uint8_t* row, uint64_t i, const Page& p) {
  const bool isSigned = p.format == SAMPLEFORMAT_INT, isFloat = p.format == SAMPLEFORMAT_IEEEFP;
  switch (p.bits) {
    case 8: return isSigned ? double(int8_t(row[i])) : double(row[i]);
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * i, 2);
      return isFloat ? Half(v) : isSigned ? double(int16_t(v)) : double(v);
    }
    case 24: {
      const uint8_t* q = row + 3 * i;
      const uint32_t v = q[0] | q[1] << 8 | uint32_t(q[2]) << 16;
      // Shifting the 24 bits to the top and back down spreads the sign bit: 0xFFFFFF becomes -1.
      return isSigned ? double(int32_t(v << 8) >> 8) : double(v);
    }
    case 32: return Wide<uint32_t, int32_t, float>(row + 4 * i, isSigned, isFloat);
    case 64: return Wide<uint64_t, int64_t, double>(row + 8 * i, isSigned, isFloat);
    default: {  // packed from the top bit
      // Samples may straddle bytes, so bits are gathered one at a time. At 12 bits, sample 1 of
      // the bytes AB CD EF starts at bit 12 and reads as 0xDEF.
      const uint64_t bit = i * p.bits;
      uint64_t v = 0;
      for (int k = 0; k < p.bits; ++k) {
        const uint64_t b = bit + k;
        v = v << 1 | ((row[b >> 3] >> (7 - (b & 7))) & 1);
      }
      return double(v);
    }
  }
}

// Every pixel of the page in stored order: fn(index, samples).
template <typename Fn>
int ForEachPixel(TIFF* tif, const Page& p, Fn fn) {
  Bands bands;
  if (int e = bands.Open(tif, p)) return e;
  std::vector<double> s(p.samples);
  const bool contig = p.planar != PLANARCONFIG_SEPARATE;
  for (uint32_t y = 0; y < p.height; y += bands.Height()) {
    const uint32_t rows = std::min(bands.Height(), p.height - y);
    if (int e = bands.Read(y, rows, p.width)) return e;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t x = 0; x < p.width; ++x) {
        for (uint16_t k = 0; k < p.samples; ++k)
          s[k] = contig ? Sample(bands.Row(0, r), uint64_t(x) * p.samples + k, p) : Sample(bands.Row(k, r), x, p);
        fn(size_t(y + r) * p.width + x, s.data());
      }
    }
  }
  return kErrNone;
}

// The span of values shown from black to white (or no ink to full ink).
struct Span {
  double low = 0, high = 1;
  // Maps a value to 0..1, clamping what lies outside. NaN counts as 0. An empty span, as from a
  // page whose samples are all 7, avoids the division by zero: 7 gives 0 and anything above gives
  // 1.
  double Unit(double v) const {
    if (std::isnan(v)) return 0;
    return high > low ? std::clamp((v - low) / (high - low), 0.0, 1.0) : (v > low ? 1.0 : 0.0);
  }
};

// Integers up to 16 bits span their whole range; wider integers and
// floating point span SMinSampleValue to SMaxSampleValue, or without those
// the page's own values (floating point 0 to 1 when they lie within it).
int SpanOf(TIFF* tif, const Page& p, int sample, Span* span) {
  if (p.format != SAMPLEFORMAT_IEEEFP && p.bits <= 16) {
    // Unsigned 12-bit samples span 0 to 4095, signed 8-bit ones -128 to 127.
    const double top = std::ldexp(1.0, p.bits);
    *span = p.format == SAMPLEFORMAT_INT ? Span{-top / 2, top / 2 - 1} : Span{0, top - 1};
    return kErrNone;
  }
  double low = 0, high = 0;
  if (TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &low) && TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &high) &&
      high > low) {
    *span = Span{low, high};
    return kErrNone;
  }
  low = HUGE_VAL, high = -HUGE_VAL;
  // This decodes the whole page once just to find its range, and the caller then decodes it again.
  // Infinities and NaN are skipped, since one of them would flatten all other values.
  const int e = ForEachPixel(tif, p, [&](size_t, const double* s) {
    if (std::isfinite(s[sample])) low = std::min(low, s[sample]), high = std::max(high, s[sample]);
  });
  if (e) return e;
  // Without a single finite value the limits are still crossed, so they collapse to 0.
  if (low > high) low = high = 0;
  *span = p.format == SAMPLEFORMAT_IEEEFP && low >= 0 && high <= 1 ? Span{0, 1} : Span{low, high};
  return kErrNone;
}

// Red goes in the lowest byte and alpha in the highest, the layout TIFFGetR and its siblings
// expect. Values are clamped and rounded: (1, 0.5, 0, 1) becomes 0xFF0080FF.
inline uint32_t Pack(double r, double g, double b, double a) {
  auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

// sRGB's transfer curve.
double Encode(double linear) {
  // Colours outside sRGB's gamut arrive below 0 or above 1; clamping first also keeps pow away
  // from negative numbers.
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

struct Matrix {
  double m[3][3];
  void Apply(const double in[3], double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  }
  // In a product the right-hand matrix acts first. The result starts at zero because the loop adds
  // into it.
  Matrix operator*(const Matrix& o) const {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
    return r;
  }
};

// L*a*b* relative to the page's white point (D50 when it names none, as
// Adobe's files mean) to linear sRGB: Bradford adaptation to D65, then
// sRGB's primaries.
class LabToRgb {
 public:
  explicit LabToRgb(TIFF* tif) {
    float* chromaticity = nullptr;
    double x = 0.3457, y = 0.3585;
    if (TIFFGetField(tif, TIFFTAG_WHITEPOINT, &chromaticity) && chromaticity && chromaticity[1] > 0)
      x = chromaticity[0], y = chromaticity[1];
    // Chromaticity to XYZ with Y = 1; the default gives about (0.964, 1, 0.825). The test for y
    // above 0 guards these divisions.
    white_[0] = x / y, white_[1] = 1, white_[2] = (1 - x - y) / y;
    const Matrix bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Matrix inverse{{{0.9869929, -0.1470543, 0.1599627},
                          {0.4323053, 0.5183603, 0.0492912},
                          {-0.0085287, 0.0400428, 0.9684867}}};
    const double d65[3] = {0.95047, 1.0, 1.08883};
    double from[3], to[3];
    bradford.Apply(white_, from);
    bradford.Apply(d65, to);
    Matrix scale{};
    // Scaling each cone response by the ratio of the two whites carries the page's white exactly
    // onto D65, so L* = 100 with a* = b* = 0 ends as sRGB white.
    for (int i = 0; i < 3; ++i) scale.m[i][i] = to[i] / from[i];
    const Matrix srgb{{{3.2404542, -1.5371385, -0.4985314},
                       {-0.9692660, 1.8760108, 0.0415560},
                       {0.0556434, -0.2040259, 1.0572252}}};
    toRgb_ = srgb * (inverse * (scale * bradford));
  }
  // Undoes the L*a*b* formulas, with a straight line in place of the cube near black. L* = 50
  // without colour gives fy = 0.569, a linear 0.184 and, after Encode, about 0.466, or 119 of 255.
  void Convert(double l, double a, double b, double rgb[3]) const {
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto inverse = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    const double xyz[3] = {white_[0] * inverse(fx), white_[1] * inverse(fy), white_[2] * inverse(fz)};
    double linear[3];
    toRgb_.Apply(xyz, linear);
    for (int i = 0; i < 3; ++i) rgb[i] = Encode(linear[i]);
  }

 private:
  double white_[3];
  Matrix toRgb_{};
};

// L*, a*, b* of stored samples: L* from 0 to 100, a* and b* signed (CIE
// L*a*b*) or offset by 128 (ICC L*a*b*), in 8 or 16 bits or floating point.
void LabOf(const Page& p, const double* s, double lab[3]) {
  if (p.format == SAMPLEFORMAT_IEEEFP) {
    lab[0] = s[0], lab[1] = s[1], lab[2] = s[2];
    return;
  }
  const double top = p.bits == 16 ? 65535 : 255, step = p.bits == 16 ? 256 : 1;
  lab[0] = s[0] * 100 / top;
  for (int i = 1; i < 3; ++i) {
    double v = s[i];
    if (p.photometric == PHOTOMETRIC_ICCLAB) {
      // In 16 bits a step is 256, so 32768 / 256 - 128 = 0 is neutral, as 128 is in 8 bits.
      v = v / step - 128;
    } else {
      // An 8-bit 200 becomes 200 - 256 = -56. Samples declared signed already come out of Sample
      // negative and skip this.
      if (p.format == SAMPLEFORMAT_UINT && v > top / 2) v -= top + 1;  // stored as two's complement
      v /= step;
    }
    lab[i] = v;
  }
}

// Expects rgba to hold width * height values already, as pixels are written by index. The checks
// at the top must come before any reading: they keep the sample indexes used below within the
// page's samples.
int ReadOwn(TIFF* tif, const Page& p, std::vector<uint32_t>& rgba) {
  if (!SampleFormatKnown(p)) return kErrSampleFormat;
  const int colours = IsGrey(p) ? 1 : IsLab(p) ? 3 : 4;
  if (p.samples < colours) return kErrUnsupported;
  if (IsLab(p) && p.bits != 8 && p.bits != 16 && p.format != SAMPLEFORMAT_IEEEFP) return kErrSampleFormat;
  Span span, alphaSpan;
  if (int e = SpanOf(tif, p, 0, &span)) return e;
  if (p.alphaSample >= 0) {
    // Alpha is not stretched to the page's own values as deep grey is: floating point runs 0 to 1,
    // and unsigned 32-bit samples run 0 to 4294967295.
    alphaSpan = p.format == SAMPLEFORMAT_IEEEFP ? Span{0, 1} : span;
    if (p.format != SAMPLEFORMAT_IEEEFP && p.bits > 16) alphaSpan = Span{0, std::ldexp(1.0, p.bits) - 1};
  }
  const LabToRgb lab(tif);
  const bool whiteIsZero = p.photometric == PHOTOMETRIC_MINISWHITE;
  return ForEachPixel(tif, p, [&](size_t i, const double* s) {
    const double a = p.alphaSample >= 0 ? alphaSpan.Unit(s[p.alphaSample]) : 1.0;
    // Colour as it is shown over black: multiplied by alpha unless it already is.
    const double cover = p.associated ? 1.0 : a;
    double rgb[3];
    if (colours == 1) {
      double g = span.Unit(s[0]);
      // Premultiplied grey has to be inverted against alpha, not 1: with alpha 0.5 and stored 0.2
      // the result is 0.3, still no larger than alpha.
      if (whiteIsZero) g = (p.associated ? a : 1.0) - g;
      rgb[0] = rgb[1] = rgb[2] = g;
    } else if (colours == 3) {
      double l[3];
      LabOf(p, s, l);
      lab.Convert(l[0], l[1], l[2], rgb);
    } else {
      // Black scales what the other inks leave: cyan at 0.25 with black at 0.5 gives red 0.75 *
      // 0.5 = 0.375.
      const double k = 1 - span.Unit(s[3]);
      for (int c = 0; c < 3; ++c) rgb[c] = (1 - span.Unit(s[c])) * k;
    }
    rgba[i] = Pack(rgb[0] * cover, rgb[1] * cover, rgb[2] * cover, a);
  });
}

// Everything else through libtiff's RGBA interface, in stored order (we
// turn the page ourselves: the interface does not transpose).
int ReadThroughLibtiff(TIFF* tif, const Page& p, std::vector<uint32_t>& rgba) {
  char message[1024];
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 1, message)) {
    // Tells the caller why the page was refused: ordinary unsigned samples up to 16 bits mean an
    // unsupported layout, anything else an unsupported sample format.
    const bool plainSamples = (p.format == SAMPLEFORMAT_UINT || p.format == SAMPLEFORMAT_VOID) && p.bits <= 16;
    return plainSamples ? kErrUnsupported : kErrSampleFormat;
  }
  image.req_orientation = ORIENTATION_TOPLEFT;
  // Claiming that the page is already top-left stops libtiff from flipping it; otherwise Orient
  // would turn flipped pages a second time.
  image.orientation = ORIENTATION_TOPLEFT;
  const int ok = TIFFRGBAImageGet(&image, rgba.data(), p.width, p.height);
  TIFFRGBAImageEnd(&image);
  return ok ? kErrNone : kErrCorrupt;
}

// Stored rows and columns to the picture as it is meant to be seen.
void Orient(const Page& p, const std::vector<uint32_t>& stored, Raster* out) {
  const uint32_t w = p.width, h = p.height;
  const bool transposed = p.orientation >= ORIENTATION_LEFTTOP && p.orientation <= ORIENTATION_LEFTBOT;
  out->width = transposed ? h : w;
  out->height = transposed ? w : h;
  out->rgba.resize(stored.size());
  for (uint32_t r = 0; r < h; ++r) {
    const uint32_t* row = stored.data() + size_t(r) * w;
    for (uint32_t c = 0; c < w; ++c) {
      uint32_t x = c, y = r;
      switch (p.orientation) {
        case ORIENTATION_TOPRIGHT: x = w - 1 - c; break;
        case ORIENTATION_BOTRIGHT: x = w - 1 - c, y = h - 1 - r; break;
        case ORIENTATION_BOTLEFT: y = h - 1 - r; break;
        case ORIENTATION_LEFTTOP: x = r, y = c; break;
        case ORIENTATION_RIGHTTOP: x = h - 1 - r, y = c; break;
        case ORIENTATION_RIGHTBOT: x = h - 1 - r, y = w - 1 - c; break;
        case ORIENTATION_LEFTBOT: x = r, y = w - 1 - c; break;
        default: break;
      }
      out->rgba[size_t(y) * out->width + x] = row[c];
    }
  }
}

}  // namespace

// Works on whatever directory is current, so the page must be selected first. Use out only when 0
// is returned, as Orient sets its size before allocating its pixels.
int ReadRaster(TIFF* tif, Raster* out, uint64_t maxBytes) {
  Page p = PageOf(tif);
  p.maxBytes = std::min(maxBytes, uint64_t(kMaxBitsBytes));
  if (p.width == 0 || p.height == 0) return kErrEmptyImage;
  if (p.width > kMaxDimension || p.height > kMaxDimension || uint64_t(p.width) * p.height * 4 > maxBytes)
    return kErrTooLarge;
  // A codec this libtiff lacks, before either road reads a strip and calls
  // what it cannot decode corrupt.
  if (!TIFFIsCODECConfigured(p.compression)) return kErrCompression;
  std::vector<uint32_t> stored;
  try {
    stored.resize(size_t(p.width) * p.height);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  if (int e = OwnRoad(p) ? ReadOwn(tif, p, stored) : ReadThroughLibtiff(tif, p, stored)) return e;
  // Top-left pages and values outside the eight defined orientations need no turning, so the
  // buffer is moved out and no second one is allocated.
  if (p.orientation == ORIENTATION_TOPLEFT || p.orientation < ORIENTATION_TOPLEFT || p.orientation > ORIENTATION_LEFTBOT) {
    out->width = p.width;
    out->height = p.height;
    out->rgba = std::move(stored);
    return kErrNone;
  }
  try {
    Orient(p, stored, out);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  return kErrNone;
}

}  // namespace pixio::tiff
