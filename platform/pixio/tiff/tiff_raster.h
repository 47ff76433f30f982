// A TIFF page as premultiplied RGBA (libtiff's packing: TIFFGetR and its
// kin take it apart), turned to the page's orientation. Pages libtiff's RGBA
// interface shows right go through it; the rest through our own sample
// reader: CIE L*a*b* (converted from the page's white point to sRGB), grey
// deeper than 8 bits or in floating point, and CMYK at 16 bits.
#pragma once
#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace pixio::tiff {

struct Raster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> rgba;  // top row first, as the page is meant to be seen
};

// 0 or a kit code: kErrCompression for a compression libtiff was built
// without, kErrSampleFormat for samples no reader takes, kErrUnsupported
// for other layouts, kErrTooLarge for a page whose pixels (4 bytes each)
// would take more than maxBytes.
int ReadRaster(TIFF* tif, Raster* out, uint64_t maxBytes);

}  // namespace pixio::tiff
