#include "tga_window.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvo::targa {

namespace {

constexpr int kReadFailed = 39;

}  // namespace

uint64_t ImageDataEnd(uint64_t imageDataOffset, uint64_t fileSize, std::initializer_list<uint64_t> partOffsets) {
  uint64_t end = fileSize;
  for (uint64_t offset : partOffsets)
    if (offset > imageDataOffset) end = std::min(end, offset);
  return end;
}

int CheckScanLines(std::vector<uint32_t>& lines, uint64_t imageDataOffset, uint64_t imageDataEnd) {
  for (uint32_t& offset : lines) {
    if (offset < imageDataOffset || offset >= imageDataEnd) return kCorrupt;
    offset -= uint32_t(imageDataOffset);
  }
  return kOk;
}

FileWindow::FileWindow(ReadAtFn read, uint64_t dataOffset, uint64_t dataBytes, const Header& h,
                       std::vector<uint32_t> lines, size_t capacity)
    : read_(std::move(read)), start_(dataOffset), lines_(std::move(lines)), need_(size_t(MostLineReadBytes(h))) {
  // Never past what the image can use: every line at its most, from the
  // start or from the last line the table names.
  uint64_t want = MostImageBytes(h) + MostLineReadBytes(h);
  if (!lines_.empty()) want = *std::max_element(lines_.begin(), lines_.end()) + MostLineReadBytes(h);
  end_ = std::min(want, dataBytes);
  if (capacity == 0) capacity = std::max<size_t>(size_t(1) << 20, 2 * need_);
  capacity_ = size_t(std::min<uint64_t>(end_, std::max(capacity, need_)));
}

bool FileWindow::Allocate() {
  buffer_.reset(new (std::nothrow) uint8_t[capacity_ ? capacity_ : 1]);
  return buffer_ != nullptr;
}

int FileWindow::Line(LineDecoder& decoder, int n, uint8_t* row) {
  if (!lines_.empty()) {
    Seek(lines_[size_t(n)]);
    decoder.Restart();
  }
  if (!Fill()) return kReadFailed;
  ByteReader r(buffer_.get() + pos_, filled_ - pos_);
  const int code = decoder.Line(r, row);
  pos_ += r.Position();
  return code;
}

// Moves to an offset within the image data (a scan-line table entry).
void FileWindow::Seek(uint64_t offset) {
  if (offset >= base_ && offset <= base_ + filled_) {
    pos_ = size_t(offset - base_);
  } else {
    base_ = offset;
    pos_ = filled_ = 0;
  }
}

// At least the most one line can take ahead, or all that is left.
bool FileWindow::Fill() {
  if (filled_ - pos_ >= need_) return true;
  std::memmove(buffer_.get(), buffer_.get() + pos_, filled_ - pos_);
  base_ += pos_;
  filled_ -= pos_;
  pos_ = 0;
  const uint64_t left = end_ > base_ + filled_ ? end_ - (base_ + filled_) : 0;
  const size_t want = size_t(std::min<uint64_t>(capacity_ - filled_, left));
  if (want && !read_(start_ + base_ + filled_, buffer_.get() + filled_, want)) return false;
  filled_ += want;
  return true;
}

}  // namespace orvo::targa
