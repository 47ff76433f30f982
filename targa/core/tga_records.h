// The fixed records of a TGA file (header, extension area, footer) and the
// bounded reader every byte of a file comes through. No Windows header: this
// builds natively for the sanitizers and the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace orvo::targa {

inline constexpr size_t kHeaderSize = 18;
inline constexpr size_t kFooterSize = 26;
inline constexpr size_t kExtensionSize = 495;
inline constexpr size_t kColorCorrectionSize = 2048;
inline constexpr size_t kDevEntrySize = 10;
inline constexpr int kMaxStampSide = 64;
inline constexpr char kSignature[18] = "TRUEVISION-XFILE.";  // with its NUL

// Error codes shared with the library's module-wide code.
enum Code : int {
  kOk = 0,
  kExtensionSizeWrong = 11,
  kCorrupt = 19,
  kNewFormatCorrupt = 20,
  kUnknownImageType = 24,
  kNoConverter = 32,
};

// Reads little-endian numbers from a byte range and fails, instead of reading
// past it, on a short read.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  bool Seek(uint64_t pos) {
    if (pos > size_) return false;
    pos_ = static_cast<size_t>(pos);
    return true;
  }
  bool Skip(uint64_t n) { return n <= Remaining() && Seek(pos_ + n); }
  // The next n bytes, or nullptr when fewer remain; the position moves past them.
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  bool U8(uint8_t& v) {
    const uint8_t* p = Take(1);
    if (!p) return false;
    v = p[0];
    return true;
  }
  bool U16(uint16_t& v) {
    const uint8_t* p = Take(2);
    if (!p) return false;
    v = static_cast<uint16_t>(p[0] | p[1] << 8);
    return true;
  }
  bool U32(uint32_t& v) {
    const uint8_t* p = Take(4);
    if (!p) return false;
    v = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    return true;
  }
  bool Bytes(void* out, size_t n);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Appends little-endian numbers to a fixed buffer (the caller sizes it).
class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* out) : out_(out) {}
  void U8(uint8_t v) { out_[pos_++] = v; }
  void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
  void Bytes(const void* data, size_t n);
  size_t Position() const { return pos_; }

 private:
  uint8_t* out_;
  size_t pos_ = 0;
};

struct Header {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t firstIndex = 0;
  uint16_t mapLength = 0;
  uint8_t mapEntrySize = 0;
  uint16_t xOrigin = 0;
  uint16_t yOrigin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;

  bool operator==(const Header&) const = default;
  bool RightToLeft() const { return descriptor & 0x10; }
  bool TopToBottom() const { return descriptor & 0x20; }
  bool RunLength() const { return imageType & 8; }
  int BaseType() const { return imageType & 7; }
  int AttributeBits() const { return descriptor & 0x0F; }
};

Header ParseHeader(const uint8_t* bytes);         // kHeaderSize bytes
void WriteHeader(const Header& h, uint8_t* out);  // kHeaderSize bytes

// Bytes of one colour-map entry, and of the whole stored map.
inline size_t MapEntryBytes(unsigned entrySize) { return (entrySize + 7) / 8; }
inline uint64_t MapBytes(const Header& h) {
  return h.colorMapType ? uint64_t(h.colorMapType) * h.mapLength * MapEntryBytes(h.mapEntrySize) : 0;
}
inline uint64_t ImageDataOffset(const Header& h) { return kHeaderSize + h.idLength + MapBytes(h); }

struct Footer {
  uint32_t extensionOffset = 0;
  uint32_t developerOffset = 0;
};
// True when the last 26 bytes of a file are a version 2 footer.
bool ParseFooter(const uint8_t* last26, Footer& footer);
void WriteFooter(const Footer& footer, uint8_t* out);  // kFooterSize bytes

struct Extension {
  char author[41] = {};
  char comments[4][81] = {};
  uint16_t stamp[6] = {};  // month, day, year, hour, minute, second
  char jobName[41] = {};
  uint16_t jobTime[3] = {};
  char software[41] = {};
  uint16_t versionNumber = 0;
  uint8_t versionLetter = 0;
  uint32_t keyColor = 0;
  uint16_t aspect[2] = {};
  uint16_t gamma[2] = {};
  uint32_t colorCorrectionOffset = 0;
  uint32_t stampOffset = 0;
  uint32_t scanLineOffset = 0;
  uint8_t attributes = 0;
};
// kExtensionSize bytes; kExtensionSizeWrong when the size word is not 495.
int ParseExtension(const uint8_t* bytes, Extension& ext);
void WriteExtension(const Extension& ext, uint8_t* out);

}  // namespace orvo::targa
