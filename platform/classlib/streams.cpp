// TStream and its handle, file, memory and string streams.
#include <algorithm>
#include <cstring>
#include <limits>

#include "classes.h"
#include "typinfo.h"

// Byte streams over Windows file handles, memory blocks and strings share one base that needs just
// Read, Write and Seek from its descendants. Those report trouble by a short count or -1, and
// ReadBuffer and WriteBuffer turn a short count into an exception, so callers that need all their
// bytes go through these two. The memory and string streams each keep a buffer and a position that
// may lie past the end: reading there gives 0 bytes, and writing there grows the buffer. Loading
// and saving are built on the same calls, with a temporary file stream when a file name is given.
ORVO_CLASS_INFO(TStream)

void TStream::ReadBuffer(void* Buffer, int Count) {
  // A Count of 0 succeeds without calling Read. A partial read has already moved the position when
  // the exception is thrown.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

// A Count of 0 means the whole source, rewound first; any other Count starts at the source's
// current position. The data is written at this stream's own position.
int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  int64_t result = Count;
  char buffer[0xF000];
  while (Count > 0) {
    // Copies in pieces of at most 61440 bytes: 100000 bytes go as 61440 and then 38560.
    int n = int(std::min<int64_t>(Count, sizeof buffer));
    Source->ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    Count -= n;
  }
  return result;
}

// Finds the size by seeking to the end and back, so the position is the same afterwards but does
// move in between.
int64_t TStream::Size() {
  int64_t position = Seek(0, soFromCurrent);
  int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

// ---------------------------------------------------------------------------

ORVO_CLASS_INFO(THandleStream)

int THandleStream::Read(void* Buffer, int Count) {
  // A failed call gives 0, just like the end of the file. The test on Count comes first because a
  // negative value would turn into a huge DWORD.
  DWORD done = 0;
  if (Count <= 0 || !ReadFile(handle_, Buffer, DWORD(Count), &done, nullptr)) return 0;
  return int(done);
}

int THandleStream::Write(const void* Buffer, int Count) {
  DWORD done = 0;
  if (Count <= 0 || !WriteFile(handle_, Buffer, DWORD(Count), &done, nullptr)) return 0;
  return int(done);
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  LARGE_INTEGER distance, result;
  distance.QuadPart = Offset;
  // Origin is passed on as the Windows move method, so the values of TSeekOrigin must match
  // FILE_BEGIN, FILE_CURRENT and FILE_END.
  if (!SetFilePointerEx(handle_, distance, &result, DWORD(Origin))) return -1;
  return result.QuadPart;
}

// SetEndOfFile cuts or extends the file at the current position, hence the seek before it. The
// position stays at the new end.
void THandleStream::SetSize(int64_t NewSize) {
  Seek(NewSize, soFromBeginning);
  if (!SetEndOfFile(handle_)) RaiseLastWin32Error();
}

ORVO_CLASS_INFO(TFileStream)

TFileStream::TFileStream(const std::string& FileName, unsigned Mode)
    : THandleStream(INVALID_HANDLE_VALUE), fileName_(FileName) {
  // fmCreate is compared as a whole value before Mode is split into bits. An existing file is
  // emptied, and nobody else can open it while this handle is open.
  if (Mode == fmCreate) {
    handle_ = CreateFileA(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw EFCreateError("Cannot create file " + FileName);
    return;
  }
  static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  // The low two bits pick the access and bits 4 to 7 the sharing: Mode 0x20 gives a = 0 and s = 2,
  // reading while others may read too. Values beyond the two tables are refused before they are
  // used as indexes.
  unsigned a = Mode & 3, s = (Mode & 0xF0) >> 4;
  if (a > 2 || s > 4) throw EFOpenError("Cannot open file " + FileName);
  handle_ = CreateFileA(FileName.c_str(), access[a], share[s], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) throw EFOpenError("Cannot open file " + FileName);
}

TFileStream::~TFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// ---------------------------------------------------------------------------

namespace {
// Where a seek lands, or -1 before the start.
int64_t SeekTarget(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
  // With size 10, an offset of -3 from the end lands on 7. A target past the end is accepted.
  int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? position : size;
  int64_t target = base + offset;
  return target < 0 ? -1 : target;
}
// A memory stream cannot pass what a 32-bit program could address.
constexpr int64_t kMaxMemory = std::numeric_limits<int32_t>::max();
}  // namespace

ORVO_CLASS_INFO(TMemoryStream)

TMemoryStream::~TMemoryStream() = default;

int TMemoryStream::Read(void* Buffer, int Count) {
  // This is negative when a seek went past the end, which the next test treats like the end of the
  // data.
  int64_t available = Size() - position_;
  if (Count <= 0 || available <= 0) return 0;
  int n = int(std::min<int64_t>(Count, available));
  std::memcpy(Buffer, data_.data() + position_, size_t(n));
  position_ += n;
  return n;
}

// Writes all of Count or nothing. Running out of memory gives 0, which WriteBuffer reports as
// EWriteError.
int TMemoryStream::Write(const void* Buffer, int Count) {
  if (Count <= 0) return 0;
  int64_t end = position_ + Count;
  if (end > kMaxMemory) return 0;
  try {
    // Growing also fills a gap left by a seek: with size 4 and position 6, writing 3 bytes makes
    // the size 9, and bytes 4 and 5 are zero.
    if (end > Size()) data_.resize(size_t(end));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(data_.data() + position_, Buffer, size_t(Count));
  position_ = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t target = SeekTarget(position_, Size(), Offset, Origin);
  // A refused seek leaves the position where it was.
  if (target >= 0) position_ = target;
  return target < 0 ? -1 : position_;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || NewSize > kMaxMemory) throw EOutOfMemory("Out of memory while expanding memory stream");
  try {
    data_.resize(size_t(NewSize));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory while expanding memory stream");
  }
  // Shrinking pulls the position back to the new end; growing leaves it alone.
  if (position_ > NewSize) position_ = NewSize;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

// Replaces the contents with the whole source, whatever the source's position was. SetSize refuses
// a size above kMaxMemory, so the cast to int below loses nothing.
void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  int64_t size = Stream->Size();
  SetSize(size);
  if (size > 0) Stream->ReadBuffer(data_.data(), int(size));
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

// Writes the whole buffer regardless of position_, starting at the target's current position.
void TMemoryStream::SaveToStream(TStream* Stream) const {
  if (!data_.empty()) Stream->WriteBuffer(data_.data(), int(data_.size()));
}

// The file is created even when there is nothing to write, which leaves it empty.
void TMemoryStream::SaveToFile(const std::string& FileName) const {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

ORVO_CLASS_INFO(TStringStream)

int TStringStream::Read(void* Buffer, int Count) {
  int64_t available = int64_t(data_.size()) - position_;
  if (Count <= 0 || available <= 0) return 0;
  int n = int(std::min<int64_t>(Count, available));
  std::memcpy(Buffer, data_.data() + position_, size_t(n));
  position_ += n;
  return n;
}

// Follows TMemoryStream::Write, including the zero bytes that fill a gap after a seek past the
// end.
int TStringStream::Write(const void* Buffer, int Count) {
  if (Count <= 0) return 0;
  int64_t end = position_ + Count;
  if (end > kMaxMemory) return 0;
  if (end > int64_t(data_.size())) data_.resize(size_t(end));
  std::memcpy(data_.data() + position_, Buffer, size_t(Count));
  position_ = end;
  return Count;
}

int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t target = SeekTarget(position_, int64_t(data_.size()), Offset, Origin);
  if (target >= 0) position_ = target;
  return target < 0 ? -1 : position_;
}

void TStringStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || NewSize > kMaxMemory) throw EOutOfMemory("Out of memory while expanding memory stream");
  data_.resize(size_t(NewSize));
  if (position_ > NewSize) position_ = NewSize;
}
