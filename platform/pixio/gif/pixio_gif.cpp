// pixio_gif: one image of a GIF file to a bitmap, and a bitmap saved as a
// one-image GIF, a Win32 shell around the portable codec.
#include <windows.h>

#include "format_io.h"
#include "gif_codec.h"
#include "pixio_guard.h"

using namespace pixio;
using namespace pixio::formats;
using namespace pixio::gif;

extern "C" {

HBITMAP WINAPI LoadGIFIntoBitmap(LPCSTR name, int image, LPDWORD) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    ImgSetError(kErrNone);
    if (image < 0) return Fail<HBITMAP>(kErrPageRange);
    std::vector<uint8_t> file;
    if (int e = ReadWholeFile(name, &file)) return Fail<HBITMAP>(e);
    Picture picture;
    if (int e = DecodeGif(file, image, &picture)) return Fail<HBITMAP>(e);
    int error = kErrNone;
    HBITMAP bitmap = BitmapFromPicture(picture, &error);
    return bitmap ? bitmap : Fail<HBITMAP>(error);
  });
}

BOOL WINAPI SaveBitmapInGIFFormat(LPCSTR name, HBITMAP bitmap, int /*image: one image per file*/, LPDWORD) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    ImgSetError(kErrNone);
    Picture picture;
    if (int e = PictureFromBitmap(bitmap, &picture)) return Fail<BOOL>(e);
    std::vector<uint8_t> bytes;
    if (int e = EncodeGif(picture, &bytes)) return Fail<BOOL>(e);
    if (int e = WriteWholeFile(name, bytes)) return Fail<BOOL>(e);
    return TRUE;
  });
}

}  // extern "C"
