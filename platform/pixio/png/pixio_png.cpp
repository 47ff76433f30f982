// pixio_png: PNG files to packed DIBs and back, a Win32 shell around the
// portable codec.
#include <windows.h>

#include "format_io.h"
#include "pixio_guard.h"
#include "png_codec.h"

using namespace pixio;
using namespace pixio::formats;
using namespace pixio::png;

extern "C" {

HGLOBAL WINAPI ReadGraphicFile(LPCSTR name) {
  return Guarded<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
    ImgSetError(kErrNone);
    std::vector<uint8_t> file;
    if (int e = ReadWholeFile(name, &file)) return Fail<HGLOBAL>(e);
    GlobalDibStore store;
    Picture picture;
    picture.store = &store;
    if (int e = DecodePng(file, &picture)) return Fail<HGLOBAL>(e);
    int error = kErrNone;
    HGLOBAL dib = DibFromPicture(picture, &error, &store);
    return dib ? dib : Fail<HGLOBAL>(error);
  });
}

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
