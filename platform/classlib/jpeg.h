// TJPEGImage: a JPEG file as a graphic, through libjpeg (the version 6.2
// interface). Registered with the picture for ".jpg" and ".jpeg".
#pragma once
#include <cstdint>
#include <vector>

#include "graphics.h"

// The decoded bitmap's depth: true colour, or 256 colours (quantized by
// libjpeg) for palette screens.
enum TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TGraphic {
  ORVO_CLASS(TJPEGImage, TGraphic)
  // Quality 90; 8-bit output when the screen has 8 bits per pixel or fewer.
  TJPEGImage();
  ~TJPEGImage() override;

  // From another JPEG image (its data and picture), a bitmap (compressed
  // when saved), any other graphic (drawn on a bitmap), or nullptr.
  void Assign(TPersistent* Source) override;

  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  // A JPEG image's size is its picture's: EInvalidGraphicOperation.
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  HPALETTE Palette() override;

  // 1 (smallest) to 100 (best); used when the picture is compressed.
  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int Value);
  // Decoded (and saved) as shades of grey; a greyscale file always is.
  bool Grayscale() const { return grayscale_; }
  void SetGrayscale(bool Value);
  TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TJPEGPixelFormat Value);
  // For a picture only to be shown smaller: decoded at 1/2, 1/4 or 1/8 of
  // its size (libjpeg's scaled decoding, several times faster), the
  // smallest of those that still covers Width x Height. 0 x 0 (as made):
  // the full size. Takes effect at the next decode.
  void SetCoverSize(int Width, int Height);
  // The picture's size was divided by this in the last decode: 1, 2, 4, 8.
  int Reduction() const { return reduction_; }

  // The compressed data is made from the picture now (the next save writes
  // it); a loaded file's own data is written back unchanged otherwise.
  void Compress();
  // With True, image data cut short once its first scan began no longer
  // raises: the rows that decoded are kept, the rest as libjpeg fills them,
  // and Warning says so.
  bool KeepPartial() const { return keepPartial_; }
  void SetKeepPartial(bool Value) { keepPartial_ = Value; }
  // libjpeg's warning about the last decode's missing data; empty when the
  // picture was whole.
  const std::string& Warning() const { return warning_; }
  // The decoded picture (owned by the image; null when empty).
  TBitmap* Bitmap() const { return bitmap_; }

  void Draw(TCanvas* Canvas, const TRect& Rect) override;
  // One JPEG image from the stream's position; the stream is left after its
  // end-of-image marker. Bad or truncated data raises EInvalidGraphic with
  // libjpeg's message, and the image keeps what it had.
  void LoadFromStream(TStream* Stream) override;
  // Baseline JPEG at CompressionQuality (or the loaded file as it was).
  void SaveToStream(TStream* Stream) override;
  // As a bitmap (CF_BITMAP).
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;

 protected:
  // A bitmap destination takes the decoded picture.
  void AssignTo(TPersistent* Dest) override;

 private:
  void Decode(const std::vector<uint8_t>& Data, size_t* Used);
  void SetBitmap(TBitmap* Value);

  std::vector<uint8_t> data_;  // compressed; empty when only the bitmap is current
  TBitmap* bitmap_ = nullptr;
  int quality_ = 90;
  bool grayscale_ = false;
  bool keepPartial_ = false;
  std::string warning_;
  TJPEGPixelFormat pixelFormat_;
  int coverWidth_ = 0;
  int coverHeight_ = 0;
  int reduction_ = 1;
};
