// One image of a GIF file to a picture through giflib, and a picture to a
// one-image GIF (true colour reduced by the quantiser). A frame that fills
// the logical screen without transparency keeps its colour table; any other
// is drawn at its place on a white 24-bit screen, transparent pixels white.
// No Windows header: the native build fuzzes it.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "picture.h"

namespace pixio::gif {

// Where the decoder's bytes come from: a file's bytes in memory, or a
// reader of the caller's.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to Count bytes; fewer only where the data ends.
  virtual size_t Read(uint8_t* out, size_t count) = 0;
  // Whether every byte has been read (a failure there means a cut file).
  virtual bool AtEnd() const = 0;
};

// Image counts from 0. 0 or a kit code. MaxBytes: screens and frames whose
// pixels (4 bytes each) would take more are refused as too large.
int DecodeGif(std::span<const uint8_t> file, int image, formats::Picture* picture,
              uint64_t maxBytes = uint64_t(kMaxBitsBytes));
int DecodeGif(ByteSource& source, int image, formats::Picture* picture, uint64_t maxBytes = uint64_t(kMaxBitsBytes));
int EncodeGif(const formats::Picture& picture, std::vector<uint8_t>* out);

}  // namespace pixio::gif
