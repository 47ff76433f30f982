/*
 * Finds where the picture data lies in an icon or metafile held in memory, checking sizes against
 * the buffer without decoding or copying anything. One entry point picks the icon image nearest a
 * wanted width, the other tells placeable, enhanced and plain metafiles apart. Both report offsets
 * into the caller's buffer and return false on data that does not fit. On false, the icon result
 * is untouched, while the metafile result has been reset and may be partly filled.
 */
#include "metacodec.h"

#include <algorithm>
#include <cstdlib>

namespace metacodec {

namespace {

// Little-endian and byte by byte, so p needs no alignment; callers check the bounds first.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kPlaceableSize = 22;

// A * B / C rounded to the nearest, as MulDiv does for these positive values.
int MulDivRound(int A, int B, int C) { return int((int64_t(A) * B + C / 2) / C); }

// The bytes of a Windows metafile: its header says how many words it has.
bool WindowsMetafileSize(const uint8_t* Data, size_t Size, size_t& Bytes) {
  if (Size < 18) return false;
  const uint16_t type = Get16(Data), headerWords = Get16(Data + 2);
  const uint32_t words = Get32(Data + 6);
  // The word count is doubled in 64 bits, so 0x80000000 words cannot wrap to 0 and pass.
  if ((type != 1 && type != 2) || headerWords != 9 || words < 9 || uint64_t(words) * 2 > Size) return false;
  Bytes = size_t(words) * 2;
  return true;
}

}  // namespace

bool ChooseIconImage(const uint8_t* Data, size_t Size, int WantWidth, IconImage& Out) {
  // ICONDIR: reserved 0, type 1, count; then 16-byte entries.
  if (Size < 6 || Get16(Data) != 0 || Get16(Data + 2) != 1 || Get16(Data + 4) == 0) return false;
  const size_t count = Get16(Data + 4);
  if (Size < 6 + 16 * count) return false;
  size_t best = count, end = 6 + 16 * count;
  int bestScore = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = Data + 6 + 16 * i;
    // One bad entry rejects the whole icon, even if another would be chosen.
    const uint32_t size = Get32(e + 8), offset = Get32(e + 12);
    // An image is at least its 40-byte bitmap header.
    if (offset > Size || size > Size - offset || size < 40) return false;
    // Ends up as the furthest byte used by the directory or an image.
    end = std::max<size_t>(end, size_t(offset) + size);
    const int width = e[0] ? e[0] : 256;
    int bits = Get16(e + 6);
    // The entry gives no depth, so it comes from the image's own bitmap header.
    if (bits == 0) bits = int(Get16(Data + offset + 14));
    // A pixel of width outweighs usual depths: wanting 32, a 32-wide 8-bit image scores 100008, a
    // 48-wide 32-bit one 98432. Ties keep the earlier entry.
    const int score = 100000 - std::abs(width - WantWidth) * 100 + bits;
    if (best == count || score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  const uint8_t* e = Data + 6 + 16 * best;
  Out.offset = Get32(e + 12);
  Out.size = Get32(e + 8);
  Out.width = e[0] ? e[0] : 256;
  Out.height = e[1] ? e[1] : 256;
  Out.end = end;
  return true;
}

bool ParseMetafile(const uint8_t* Data, size_t Size, Metafile& Out) {
  Out = Metafile{};
  if (Size >= kPlaceableSize && Get32(Data) == kPlaceableKey) {
    // Placeable: key, handle, bounding box, units per inch, reserved, checksum.
    const int16_t left = int16_t(Get16(Data + 6)), top = int16_t(Get16(Data + 8));
    const int16_t right = int16_t(Get16(Data + 10)), bottom = int16_t(Get16(Data + 12));
    Out.placeable = true;
    Out.inch = Get16(Data + 14);
    if (Out.inch <= 0) return false;
    // 2540 per inch makes these hundredths of a millimetre: 2880 units at 1440 per inch give 5080.
    // Mirrored boxes count as positive.
    Out.mmWidth = MulDivRound(std::abs(right - left), 2540, Out.inch);
    Out.mmHeight = MulDivRound(std::abs(bottom - top), 2540, Out.inch);
    Out.offset = kPlaceableSize;
    // The size excludes the 22-byte prefix that offset skips.
    return WindowsMetafileSize(Data + kPlaceableSize, Size - kPlaceableSize, Out.size);
  }
  if (Size >= 88 && Get32(Data) == kEmrHeader && Get32(Data + 40) == kEmfSignature) {
    const uint32_t bytes = Get32(Data + 48);
    // The header's own byte count is used, so trailing data is left out.
    if (bytes < 88 || bytes > Size) return false;
    Out.enhanced = true;
    Out.size = bytes;
    return true;
  }
  return WindowsMetafileSize(Data, Size, Out.size);
}

}  // namespace metacodec
