// pixio_pcx: PCX and DCX files to and from bitmaps, a Win32 shell around the
// portable codec.
#include <windows.h>

#include "format_io.h"
#include "pixio_guard.h"
#include "pcx_codec.h"
#include "pixio.h"

using namespace pixio;
using namespace pixio::formats;

namespace {

// There is no default label, so a compiler can warn when a new Status lacks a case; the last
// return covers values outside the enum. A full DCX and an unsupported picture share one code.
int KitCode(pcx::Status status) {
  switch (status) {
    case pcx::Status::Ok: return kErrNone;
    case pcx::Status::Truncated: return kErrTruncated;
    case pcx::Status::NotPcx: return kErrNotThisFormat;
    case pcx::Status::BadHeader: return kErrCorrupt;
    case pcx::Status::Unsupported: return kErrUnsupported;
    case pcx::Status::TooLarge: return kErrTooLarge;
    case pcx::Status::BadPage: return kErrPageRange;
    case pcx::Status::DcxFull: return kErrUnsupported;
    case pcx::Status::NoMemory: return kErrNoMemory;
  }
  return kErrFailed;
}

// A result that holds a value gives kErrNone. Callers test for a nonzero code first, and only then
// is their std::get of the value valid.
template <typename T>
int StatusOf(const pcx::Result<T>& result) {
  const auto* s = std::get_if<pcx::Status>(&result);
  return s ? KitCode(*s) : kErrNone;
}

HBITMAP BitmapOfPage(std::span<const uint8_t> bytes) {
  // 8- and 24-bit pages decode straight into the bitmap's rows.
  SectionStore store;
  // Declared after the store it points to, so it is destroyed first.
  Picture picture;
  picture.store = &store;
  int code = kErrNone;
  const pcx::Status status = pcx::DecodePcx(bytes, &picture, &code);
  // code is nonzero only when the picture's allocation failed, and then says more than the general
  // NoMemory status.
  if (status != pcx::Status::Ok) return Fail<HBITMAP>(code ? code : KitCode(status));
  int error = kErrNone;
  HBITMAP bitmap = BitmapFromPicture(picture, &error, &store);
  return bitmap ? bitmap : Fail<HBITMAP>(error);
}

// The PCX bytes of a bitmap; 0 or a kit code.
int EncodeBitmap(HBITMAP bitmap, std::vector<uint8_t>* out) {
  Picture picture;
  if (int e = PictureFromBitmap(bitmap, &picture)) return e;
  pcx::Raster r;
  r.width = uint32_t(picture.width);
  r.height = uint32_t(picture.height);
  r.depth = picture.depth;
  for (const Quad& q : picture.colors) r.palette.push_back(pcx::Rgb{q.r, q.g, q.b});
  // Moved to avoid a second copy of the pixels, so picture has none to offer after this. EncodePcx
  // checks their number against size and depth.
  r.pixels = std::move(picture.pixels);
  auto encoded = pcx::EncodePcx(r);
  if (int e = StatusOf(encoded)) return e;
  *out = std::move(std::get<std::vector<uint8_t>>(encoded));
  return kErrNone;
}

}  // namespace

extern "C" {

HBITMAP WINAPI LoadPCXIntoBitmap(LPCSTR name, LPDWORD) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    ImgSetError(kErrNone);
    std::vector<uint8_t> file;
    if (int e = ReadWholeFile(name, &file)) return Fail<HBITMAP>(e);
    return BitmapOfPage(file);
  });
}

HBITMAP WINAPI LoadDCXIntoBitmap(LPCSTR name, int page, LPDWORD) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    ImgSetError(kErrNone);
    std::vector<uint8_t> file;
    if (int e = ReadWholeFile(name, &file)) return Fail<HBITMAP>(e);
    // Tested before the cast, which would turn -1 into a huge index. The file is read first, so an
    // unreadable file is reported ahead of a bad page number.
    if (page < 0) return Fail<HBITMAP>(kErrPageRange);
    auto bytes = pcx::DcxPage(file, size_t(page));
    if (int e = StatusOf(bytes)) return Fail<HBITMAP>(e);
    // The span views file, which has to live until decoding is done.
    return BitmapOfPage(std::get<std::span<const uint8_t>>(bytes));
  });
}

int WINAPI GetNumberOfImagesInDCXFile(LPCSTR name) {
  return Guarded<int>(0, [&]() -> int {
    ImgSetError(kErrNone);
    std::vector<uint8_t> file;
    if (int e = ReadWholeFile(name, &file)) return Fail<int>(e);
    auto count = pcx::DcxPageCount(file);
    if (int e = StatusOf(count)) return Fail<int>(e);
    // A container without pages is a success and returns 0 without going through Fail.
    return int(std::get<size_t>(count));
  });
}

BOOL WINAPI SaveBitmapInPCXFormat(LPCSTR name, HBITMAP bitmap, LPDWORD) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    ImgSetError(kErrNone);
    std::vector<uint8_t> bytes;
    if (int e = EncodeBitmap(bitmap, &bytes)) return Fail<BOOL>(e);
    // Reached only with a complete encoding, so a bitmap that cannot be encoded leaves an existing
    // file untouched.
    if (int e = WriteWholeFile(name, bytes)) return Fail<BOOL>(e);
    return TRUE;
  });
}

BOOL WINAPI MakeDCXFile(LPCSTR name, LPDWORD) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    ImgSetError(kErrNone);
    // Writes the magic and an all-zero table, 4100 bytes. SaveBitmapInDCXFormat reads its file
    // before adding to it, so a new container has to be made here first.
    if (int e = WriteWholeFile(name, pcx::DcxEmpty())) return Fail<BOOL>(e);
    return TRUE;
  });
}

BOOL WINAPI SaveBitmapInDCXFormat(LPCSTR name, HBITMAP bitmap, LPDWORD) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    ImgSetError(kErrNone);
    std::vector<uint8_t> file;
    if (int e = ReadWholeFile(name, &file)) return Fail<BOOL>(e);
    std::vector<uint8_t> page;
    if (int e = EncodeBitmap(bitmap, &page)) return Fail<BOOL>(e);
    // Builds the grown container in memory, copying every page, so time and memory rise with the
    // file's size. The old file is replaced only in the last step, after reading, encoding and
    // appending have all succeeded.
    auto grown = pcx::DcxAppend(file, page);
    if (int e = StatusOf(grown)) return Fail<BOOL>(e);
    if (int e = WriteWholeFile(name, std::get<std::vector<uint8_t>>(grown))) return Fail<BOOL>(e);
    return TRUE;
  });
}

}  // extern "C"
