// pixio_gif: one image of a GIF file to a bitmap, and a bitmap saved as a
// one-image GIF, a Win32 shell around the portable codec.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "format_io.h"
#include "gif_codec.h"
#include "pixio_guard.h"

using namespace pixio;
using namespace pixio::formats;
using namespace pixio::gif;

namespace {

// A GIF file read as giflib asks for it, a block at a time, not read whole
// first: the decoder's own pass is the only one over the file.
class FileIn final : public gif::ByteSource {
 public:
  ~FileIn() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  // 0 or a kit code.
  int Open(LPCSTR name) { return OpenToRead(name, &file_, &left_); }
  size_t Read(uint8_t* out, size_t count) override {
    size_t done = 0;
    while (done < count) {
      if (at_ == end_ && !Fill()) break;
      const size_t n = std::min(count - done, end_ - at_);
      std::memcpy(out + done, buffer_.data() + at_, n);
      at_ += n;
      done += n;
    }
    return done;
  }
  bool AtEnd() const override { return at_ == end_ && (left_ == 0 || failed_); }

 private:
  bool Fill() {
    if (left_ == 0 || failed_) return false;
    buffer_.resize(kBlock);
    DWORD got = 0;
    if (!ReadFile(file_, buffer_.data(), DWORD(std::min<uint64_t>(kBlock, left_)), &got, nullptr) || got == 0) {
      failed_ = true;  // a read error, or the file shrank: its end
      return false;
    }
    at_ = 0;
    end_ = got;
    left_ -= got;
    return true;
  }
  static constexpr size_t kBlock = 256 * 1024;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  uint64_t left_ = 0;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
  bool failed_ = false;
};

}  // namespace

extern "C" {

HBITMAP WINAPI LoadGIFIntoBitmap(LPCSTR name, int image, LPDWORD) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    ImgSetError(kErrNone);
    if (image < 0) return Fail<HBITMAP>(kErrPageRange);
    FileIn file;
    if (int e = file.Open(name)) return Fail<HBITMAP>(e);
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
