#include "minigif.h"

#include <algorithm>
#include <climits>
#include <new>

#include "forms.h"

using namespace orvo::minigif;

namespace {

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(TStream* Stream) : stream_(Stream) {}
  size_t Read(void* Buffer, size_t Count) override {
    const int n = stream_->Read(Buffer, int(std::min<size_t>(Count, INT_MAX)));
    return n > 0 ? size_t(n) : 0;
  }

 private:
  TStream* stream_;
};

// Long images keep the program responsive: pending messages run once a row.
void ProcessPendingMessages() {
  if (TApplication* app = TApplicationRef::Peek()) app->ProcessMessages();
}

}  // namespace

EGifException::EGifException(int Number) : Exception(GifErrorText(Number)), number_(Number) {}

ORVO_CLASS_INFO(TGif)
ORVO_CLASS_INFO(TGifBitmap)

void TGif::Error(int Number) { throw EGifException(Number); }

void TGif::Read(TStream* Stream) {
  decoder_ = GifDecoder();
  read_ = false;
  if (!Stream) Error(kFileNotFound);
  StreamSource source(Stream);
  if (GifError e = decoder_.ReadHeader(source)) Error(e);
  InitBitmapHeader();
  if (GifError e = decoder_.Decode(source, ProcessPendingMessages)) Error(e);
  read_ = true;
}

void TGif::InitBitmapHeader() {
  header_ = BITMAPINFOHEADER{};
  header_.biSize = sizeof(BITMAPINFOHEADER);
  header_.biWidth = Width();
  header_.biHeight = Height();
  header_.biPlanes = 1;
  header_.biBitCount = 8;
  header_.biCompression = BI_RGB;
  header_.biXPelsPerMeter = 143;
  header_.biYPelsPerMeter = 143;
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
