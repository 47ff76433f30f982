/*
 * Runs the byte-level decoder over component streams and turns its error numbers into
 * EGifException. A load passes from TGifBitmap::LoadFromStream to TGif::Read, through WriteBMP
 * into a memory stream, and from there into the bitmap's own BMP loading. WriteBMP depends on
 * read_, which is set only once a Read has run to its end.
 */
#include "minigif.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>


using namespace orvo::minigif;

namespace {

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(TStream* Stream) : stream_(Stream) {}
  size_t Read(void* Buffer, size_t Count) override {
    const int n = stream_->Read(Buffer, int(std::min<size_t>(Count, INT_MAX)));
    // Zero and negative results both become 0, which the decoder takes as the end of the data.
    return n > 0 ? size_t(n) : 0;
  }

 private:
  TStream* stream_;
};

}  // namespace

EGifException::EGifException(int Number) : Exception(GifErrorText(Number)), number_(Number) {}

ORVO_CLASS_INFO(TGif)
ORVO_CLASS_INFO(TGifBitmap)

void TGif::Error(int Number) { throw EGifException(Number); }

void TGif::Read(TStream* Stream) {
  // Start from a new decoder: flags such as localTable_ and rowsDone_ are set during a run and not
  // cleared by ReadHeader.
  decoder_ = GifDecoder();
  read_ = false;
  if (!Stream) Error(kFileNotFound);
  StreamSource source(Stream);
  if (GifError e = decoder_.ReadHeader(source)) Error(e);
  InitBitmapHeader();
  // No messages run while it decodes: a handler could free the graphic or
  // its stream under it.
  if (GifError e = decoder_.Decode(source)) Error(e);
  read_ = true;
}

void TGif::InitBitmapHeader() {
  // The header is copied byte for byte, so both sizes must agree.
  static_assert(sizeof(BITMAPINFOHEADER) == kBmpInfoHeaderBytes);
  const auto bytes = BmpInfoHeader(uint32_t(Width()), uint32_t(Height()));
  std::memcpy(&header_, bytes.data(), bytes.size());
}

void TGif::WriteBMP(TMemoryStream* Stream) {
  if (!read_) Error(kBadBitmap);
  std::vector<uint8_t> bmp;
  if (GifError e = decoder_.WriteBmp(bmp)) Error(e);
  Stream->SetPosition(0);
  Stream->WriteBuffer(bmp.data(), int(bmp.size()));
  Stream->SetPosition(0);
}

void TGifBitmap::LoadFromStream(TStream* Stream) {
  try {
    TGif gif;
    gif.Read(Stream);
    TMemoryStream bmp;
    gif.WriteBMP(&bmp);
    // The bitmap reads the whole image before it lets the old one go.
    inherited::LoadFromStream(&bmp);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
}

void RegisterGifBitmap() { TPicture::RegisterFileFormat("gif", "GIF-Format", TGifBitmap::StaticClassType()); }
