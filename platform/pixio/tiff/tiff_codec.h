// TIFF files in memory to pictures through libtiff: the page count, and any
// page. A black-and-white page stays 1-bit; 8-bit RGB strips stored top
// row first decode straight into the picture's rows; every other page is
// read as tiff_raster.h says and composited over white into 24 bits; the
// page is turned by its orientation and the resolution kept. No
// Windows header: the native build fuzzes it.
#pragma once
#include <tiffio.h>

#include <cstdint>
#include <span>

#include "picture.h"

namespace pixio::tiff {

// 0 or a kit code (a file without a readable page is corrupt). MaxBytes: pages whose pixels (4 bytes each) or any of
// libtiff's buffers would take more are refused as too large.
int TiffPageCount(std::span<const uint8_t> file, int* count);
int DecodeTiffPage(std::span<const uint8_t> file, int page, formats::Picture* picture,
                   uint64_t maxBytes = uint64_t(kMaxBitsBytes));
// The same for a TIFF the caller opened (null: not a TIFF file) with
// NewOpenOptions(maxBytes).
int TiffPageCount(TIFF* tif, int* count);
int DecodeTiffPage(TIFF* tif, int page, formats::Picture* picture, uint64_t maxBytes = uint64_t(kMaxBitsBytes));

// Makes page (from 0) the current directory; 0 or a kit code.
int SelectTiffPage(TIFF* tif, int page);

// The kit's open options for libtiff (the caller frees them): allocations
// limited to maxBytes, messages swallowed, as callers get the kit's codes.
TIFFOpenOptions* NewOpenOptions(uint64_t maxBytes = uint64_t(kMaxBitsBytes));

}  // namespace pixio::tiff
