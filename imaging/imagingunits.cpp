/*
 * Ties the picture's JPEG and GIF registrations to one object's lifetime.
 */
#include "imagingunits.h"

#include "gifimage.h"
#include "jpegbitmap.h"
#include "minigif.h"

TImagingUnits::TImagingUnits() {
  RegisterJPEGBitmap();
  RegisterGifBitmap();
  RegisterGIFImage();
}

TImagingUnits::~TImagingUnits() {
  // Reverse of the constructor's order, so the overriding "gif" class goes first.
  UnregisterGIFImage();
  TPicture::UnregisterGraphicClass(TGifBitmap::StaticClassType());
  TPicture::UnregisterGraphicClass(TJPEGBitmap::StaticClassType());
}
