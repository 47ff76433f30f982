// pixio_png: PNG files to packed DIBs or DIB sections and back, a Win32
// shell around the portable codec.
#include <windows.h>

#include "format_io.h"
#include "pixio_guard.h"
#include "png_codec.h"

using namespace pixio;
using namespace pixio::formats;
using namespace pixio::png;

namespace {

// Decodes a PNG file into the rows of the store's DIB or bitmap.
template <class Result, class Store, class Make>
Result ReadInto(LPCSTR name, Make make) {
  return Guarded<Result>(nullptr, [&]() -> Result {
    ImgSetError(kErrNone);
    std::vector<uint8_t> file;
    if (int e = ReadWholeFile(name, &file)) return Fail<Result>(e);
    Store store;
    Picture picture;
    picture.store = &store;
    if (int e = DecodePng(file, &picture)) return Fail<Result>(e);
    int error = kErrNone;
    Result made = make(picture, &error, &store);
    return made ? made : Fail<Result>(error);
  });
}

}  // namespace

extern "C" {

HGLOBAL WINAPI ReadGraphicFile(LPCSTR name) { return ReadInto<HGLOBAL, GlobalDibStore>(name, DibFromPicture); }

// The picture straight into a DIB section: no packed DIB to copy it from.
HBITMAP WINAPI LoadPNGIntoBitmap(LPCSTR name) { return ReadInto<HBITMAP, SectionStore>(name, BitmapFromPicture); }

// The status is the kit's error code, so a failure is never 0.
WORD WINAPI WriteGraphicFile(LPCSTR name, HGLOBAL dib) {
  int error = kErrNone;
  try {
    ImgSetError(kErrNone);
    Picture picture;
    std::vector<uint8_t> bytes;
    if ((error = PictureFromDib(dib, &picture)) == kErrNone && (error = EncodePng(picture, &bytes)) == kErrNone)
      error = WriteWholeFile(name, bytes);
  } catch (...) {
    error = CodeOfException();
  }
  ImgSetError(error);
  return WORD(error);
}

}  // extern "C"
