#include "tiff_codec.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "tiff_raster.h"

namespace pixio::tiff {

using formats::Picture;

namespace {

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The file's bytes as libtiff's client I/O: reads bounded by the file,
// never a write. The bytes are also handed to libtiff as a read-only
// mapping, as a file's would be (its reader of uncompressed tiles refuses
// them otherwise).
struct MemoryFile {
  std::span<const uint8_t> bytes;
  uint64_t pos = 0;
};

tmsize_t Read(thandle_t handle, void* out, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (size <= 0 || f->pos >= f->bytes.size()) return 0;
  const size_t n = size_t(std::min<uint64_t>(uint64_t(size), f->bytes.size() - f->pos));
  std::memcpy(out, f->bytes.data() + f->pos, n);
  f->pos += n;
  return tmsize_t(n);
}

tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(handle);
  uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
  // Past the end is allowed (a read there gives nothing); wrapping is not.
  if (offset > UINT64_MAX - base) return toff_t(-1);
  f->pos = base + offset;
  return f->pos;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int Map(thandle_t handle, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(handle);
  *base = const_cast<uint8_t*>(f->bytes.data());
  *size = f->bytes.size();
  return 1;
}
void Unmap(thandle_t, void*, toff_t) {}

// An open TIFF over a file's bytes, closed on every path.
class TiffIn {
 public:
  TiffIn(std::span<const uint8_t> bytes, uint64_t maxBytes) : file_{bytes} {
    TIFFOpenOptions* options = NewOpenOptions(maxBytes);
    tif_ = TIFFClientOpenExt("memory", "r", &file_, Read, Write, Seek, Close, Size, Map, Unmap, options);
    TIFFOpenOptionsFree(options);
  }
  ~TiffIn() {
    if (tif_) TIFFClose(tif_);
  }
  TiffIn(const TiffIn&) = delete;
  TiffIn& operator=(const TiffIn&) = delete;
  TIFF* get() const { return tif_; }

 private:
  MemoryFile file_;
  TIFF* tif_ = nullptr;
};

// The page's resolution in pixels per metre.
void ReadResolution(TIFF* tif, Picture* picture) {
  float xres = 0, yres = 0;
  uint16_t unit = RESUNIT_INCH, orientation = ORIENTATION_TOPLEFT;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // A page stored turned has its resolutions turned too.
    if (orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT) std::swap(xres, yres);
    const double perMeter = unit == RESUNIT_CENTIMETER ? 100.0 : unit == RESUNIT_INCH ? 39.3701 : 0.0;
    picture->xPelsPerMeter = int32_t(std::clamp(xres * perMeter + 0.5, 0.0, 1e6));
    picture->yPelsPerMeter = int32_t(std::clamp(yres * perMeter + 0.5, 0.0, 1e6));
  }
}

// Strips of 8-bit RGB rows, top row first: the picture's own layout, so
// each strip decodes straight into its rows (the RGBA interface would give
// the same pixels through a raster of four bytes a pixel).
bool PlainRgb(TIFF* tif, uint16_t bits, uint16_t samples, uint16_t photometric) {
  uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, extra = 0, compression = COMPRESSION_NONE;
  uint16_t* extraTypes = nullptr;
  // A codec this libtiff lacks is named by the raster road.
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFIsCODECConfigured(compression)) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  return bits == 8 && samples == 3 && extra == 0 && photometric == PHOTOMETRIC_RGB &&
         planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif);
}

int ReadPlainRgb(TIFF* tif, int width, int height, Picture* picture) {
  picture->width = width;
  picture->height = height;
  picture->depth = 24;
  ReadResolution(tif, picture);
  if (TIFFScanlineSize64(tif) != uint64_t(picture->RowBytes())) return kErrCorrupt;
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(height));
  if (int e = picture->Allocate()) return e;
  if (!picture->Contiguous()) {
    // Rows elsewhere (a bitmap's, bottom row first): a row at a time.
    for (int y = 0; y < height; ++y) {
      if (TIFFReadScanline(tif, picture->Row(y), uint32_t(y), 0) < 0) return kErrCorrupt;
      if (picture->BlueFirst()) formats::SwapRedBlue(picture->Row(y), width);
    }
    return kErrNone;
  }
  for (int top = 0; top < height; top += int(rowsPerStrip)) {
    const int rows = std::min(int(rowsPerStrip), height - top);
    const tmsize_t bytes = tmsize_t(picture->RowBytes() * size_t(rows));
    const tstrip_t strip = TIFFComputeStrip(tif, uint32_t(top), 0);
    if (TIFFReadEncodedStrip(tif, strip, picture->Row(top), bytes) < bytes) return kErrCorrupt;
  }
  return kErrNone;
}

// A black-and-white page keeps one bit per pixel; every other page is
// composited over white into 24 bits.
int ReadPage(TIFF* tif, Picture* picture, uint64_t maxBytes) {
  uint16_t bits = 0, samples = 0, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (PlainRgb(tif, bits, samples, photometric)) {
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) return kErrEmptyImage;
    if (width > kMaxDimension || height > kMaxDimension || uint64_t(width) * height * 4 > maxBytes)
      return kErrTooLarge;
    return ReadPlainRgb(tif, int(width), int(height), picture);
  }
  Raster raster;
  if (int e = ReadRaster(tif, &raster, maxBytes)) return e;
  const bool bilevel = bits == 1 && samples == 1 &&
                       (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);

  picture->width = int(raster.width);
  picture->height = int(raster.height);
  picture->depth = bilevel ? 1 : 24;
  if (bilevel) picture->colors = {Quad{0, 0, 0, 0}, Quad{255, 255, 255, 0}};
  ReadResolution(tif, picture);
  if (int e = picture->Allocate()) return e;

  const uint32_t* p = raster.rgba.data();
  const int red = picture->BlueFirst() ? 2 : 0, blue = 2 - red;
  for (uint32_t y = 0; y < raster.height; ++y) {
    uint8_t* row = picture->Row(int(y));
    for (uint32_t x = 0; x < raster.width; ++x, ++p) {
      if (bilevel) {
        row[x] = TIFFGetR(*p) >= 128 ? 1 : 0;
        continue;
      }
      // The raster holds premultiplied colour: over white, add 255 - alpha.
      const int cover = 255 - int(TIFFGetA(*p));
      row[x * 3 + red] = uint8_t(std::min(255, int(TIFFGetR(*p)) + cover));
      row[x * 3 + 1] = uint8_t(std::min(255, int(TIFFGetG(*p)) + cover));
      row[x * 3 + blue] = uint8_t(std::min(255, int(TIFFGetB(*p)) + cover));
    }
  }
  return kErrNone;
}

}  // namespace

int SelectTiffPage(TIFF* tif, int page) {
  if (page < 0) return kErrPageRange;
  if (TIFFSetDirectory(tif, tdir_t(page))) return kErrNone;
  return tdir_t(page) >= TIFFNumberOfDirectories(tif) ? kErrPageRange : kErrCorrupt;
}

TIFFOpenOptions* NewOpenOptions(uint64_t maxBytes) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<uint64_t>(maxBytes, uint64_t(kMaxBitsBytes))));
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  return options;
}

int TiffPageCount(TIFF* tif, int* count) {
  if (!tif) return kErrNotThisFormat;
  *count = int(TIFFNumberOfDirectories(tif));
  // libtiff opens a file whose first directory it then cannot read.
  return *count > 0 ? kErrNone : kErrCorrupt;
}

int DecodeTiffPage(TIFF* tif, int page, Picture* picture, uint64_t maxBytes) {
  if (!tif) return kErrNotThisFormat;
  if (int e = SelectTiffPage(tif, page)) return e;
  return ReadPage(tif, picture, maxBytes);
}

int TiffPageCount(std::span<const uint8_t> file, int* count) {
  TiffIn tiff(file, uint64_t(kMaxBitsBytes));
  return TiffPageCount(tiff.get(), count);
}

int DecodeTiffPage(std::span<const uint8_t> file, int page, Picture* picture, uint64_t maxBytes) {
  TiffIn tiff(file, maxBytes);
  return DecodeTiffPage(tiff.get(), page, picture, maxBytes);
}

}  // namespace pixio::tiff
