// TJPEGBitmap: a bitmap that reads and writes JPEG streams through libjpeg.
// Once loaded it is an ordinary bitmap; saving compresses its pixels as one
// baseline JPEG image at quality 85. It reaches the programs through the
// picture's file formats ("jpg", "jpeg").
#pragma once
#include "graphics.h"

class TJPEGBitmap : public TBitmap {
  ORVO_CLASS(TJPEGBitmap, TBitmap)
  TJPEGBitmap() = default;

  // One JPEG image from the stream's position becomes the picture, in the
  // screen's pixel format (8, 15, 16 or 24 bits; the device's otherwise).
  // Bad or truncated data, and the first warning libjpeg gives, raise
  // EInOutError with libjpeg's message and code; an exception of the stream
  // itself passes through. The picture stays as it was in either case, and
  // the screen's cursor is the hourglass meanwhile.
  void LoadFromStream(TStream* Stream) override;
  // The bitmap as one baseline JPEG image (YCbCr, quality 85, optimized
  // Huffman tables). A short write raises EInOutError "Output file write
  // error --- out of disk space?"; an empty bitmap raises EInvalidGraphic.
  void SaveToStream(TStream* Stream) override;
};

// Registers TJPEGBitmap with the picture for "jpg" and "jpeg"; the last
// registration of an extension wins.
void RegisterJPEGBitmap();
