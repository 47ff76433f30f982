// The start-up and end of the imaging units in a program. The start-up
// registers the graphic classes with the picture in the units' order: the
// JPEG bitmap class for "jpg" and "jpeg", the minimal GIF reader for "gif",
// then the GIF graphic for "gif" and the clipboard format "GIF Image". The
// last registration of an extension wins, so a picture that loads a ".gif"
// file makes a TGIFImage and one that loads a ".jpg" file a TJPEGBitmap.
// (The image component reads ".jpg" through the class library's JPEG class
// directly and never asks the picture.) The end removes all three.
#pragma once

class TImagingUnits {
 public:
  TImagingUnits();
  ~TImagingUnits();
  TImagingUnits(const TImagingUnits&) = delete;
  TImagingUnits& operator=(const TImagingUnits&) = delete;
};
