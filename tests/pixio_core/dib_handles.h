// Global-memory DIBs and bitmap handles for the export tests, freed when
// the holder goes out of scope.
#pragma once
#include <windows.h>

#include <cstring>
#include <vector>

#include "dib_fixture.h"

namespace pixio::test {

// Owns one handle and frees it once: declaring the moves rules out copies, so two holders can't
// free the same block.
class GlobalDib {
 public:
  GlobalDib() = default;
  explicit GlobalDib(HGLOBAL handle) : handle_(handle) {}
  explicit GlobalDib(const std::vector<uint8_t>& bytes) {
    // A movable block's handle is no pointer, so its memory is reached between GlobalLock and
    // GlobalUnlock.
    handle_ = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(handle_), bytes.data(), bytes.size());
    GlobalUnlock(handle_);
  }
  ~GlobalDib() {
    if (handle_) GlobalFree(handle_);
  }
  GlobalDib(GlobalDib&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  GlobalDib& operator=(GlobalDib&& other) noexcept {
    // The old handle goes to the other holder, whose destructor frees it.
    std::swap(handle_, other.handle_);
    return *this;
  }
  HGLOBAL Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  std::vector<uint8_t> Bytes() const {
    if (!handle_) return {};
    // The length is what GlobalSize reports for the block, not one worked out from the DIB's
    // header.
    std::vector<uint8_t> bytes(GlobalSize(handle_));
    std::memcpy(bytes.data(), GlobalLock(handle_), bytes.size());
    GlobalUnlock(handle_);
    return bytes;
  }

 private:
  HGLOBAL handle_ = nullptr;
};

class Bitmap {
 public:
  Bitmap() = default;
  explicit Bitmap(HBITMAP handle) : handle_(handle) {}
  ~Bitmap() {
    // DeleteObject fails while the bitmap is selected into a device context, so deselect it first.
    if (handle_) DeleteObject(handle_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  HBITMAP Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HBITMAP handle_ = nullptr;
};

inline BITMAP BitmapInfo(HBITMAP bitmap) {
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  return bm;
}

}  // namespace pixio::test
