// The minimal GIF reader: the first image of a GIF stream as an 8-bit
// bitmap. TGif decodes the stream and writes the image as a BMP file image;
// TGifBitmap is the bitmap graphic whose LoadFromStream runs it. Saving is
// the bitmap's own (a BMP stream).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics.h"
#include "minigif_decoder.h"

// A GIF stream the reader cannot read; Number is the message number (1 to 10).
class EGifException : public Exception {
 public:
  explicit EGifException(int Number);
  int Number() const { return number_; }

 private:
  int number_;
};

class TGif : public TObject {
  ORVO_CLASS(TGif, TObject)
  TGif() = default;

  // Reads the header and decodes the first image from the stream's position.
  // EGifException when the data is not such an image.
  void Read(TStream* Stream);
  // The image as a BMP file image, from position 0; the stream is left at 0.
  void WriteBMP(TMemoryStream* Stream);

  int Width() const { return decoder_.Image().width; }
  int Height() const { return decoder_.Image().height; }
  bool Interlaced() const { return decoder_.Interlaced(); }
  bool HasLocalTable() const { return decoder_.HasLocalTable(); }
  // The 40-byte header the BMP image gets.
  const BITMAPINFOHEADER& BitmapHeader() const { return header_; }

 private:
  void InitBitmapHeader();
  [[noreturn]] static void Error(int Number);

  orvo::minigif::GifDecoder decoder_;
  BITMAPINFOHEADER header_{};
  bool read_ = false;
};

class TGifBitmap : public TBitmap {
  ORVO_CLASS(TGifBitmap, TBitmap)
  TGifBitmap() = default;

  // The first image of the GIF stream becomes the picture; on an error the
  // picture stays as it was.
  void LoadFromStream(TStream* Stream) override;
};

// Registers TGifBitmap with the picture for "gif" ("GIF-Format"); programs
// that use the reader call it at start-up.
void RegisterGifBitmap();
