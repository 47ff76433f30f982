/*
 * Parses a netpbm file held in memory into 8-bit RGBA pixels. Cursor hands out the header's tokens
 * as views into the input; ParseNetpbm gathers the sizes from them, in free order for P7 and in
 * fixed order for P5 and P6. It then steps over one white-space byte, checks the ranges and the
 * number of bytes left, and only after that makes the image and converts the samples.
 */
#include <cstdlib>
#include <string_view>

#include "image.h"

namespace orvo::test {

namespace {
// pos_ never passes size_, so at the end of the input Token returns an empty view instead of
// reading on.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next white-space separated token; comments run to the end of line.
  std::string_view Token() {
    while (pos_ < size_) {
      const char c = char(data_[pos_]);
      // A comment is recognized only where a token could start; a # inside a token stays part of
      // it. The line end is left for the white-space branch.
      if (c == '#') {
        while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else {
        break;
      }
    }
    const size_t start = pos_;
    while (pos_ < size_ && !IsSpace(char(data_[pos_]))) ++pos_;
    return {reinterpret_cast<const char*>(data_) + start, pos_ - start};
  }

  // A positive decimal number of at most 9 digits, or -1.
  long Number() {
    const std::string_view t = Token();
    // Nine digits give at most 999999999, which fits the 32-bit long of Windows. Zero passes here
    // and is turned down by ParseNetpbm.
    if (t.empty() || t.size() > 9) return -1;
    long v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    return v;
  }

  // The single white-space byte that ends a header.
  bool SkipOneSpace() {
    // Exactly one byte: the samples follow at once, and a first sample of 10 or 32 looks like
    // white space too.
    if (pos_ >= size_ || !IsSpace(char(data_[pos_]))) return false;
    ++pos_;
    return true;
  }
  const uint8_t* Rest(size_t* left) const {
    *left = size_ - pos_;
    return data_ + pos_;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};
}  // namespace

std::optional<Image> ParseNetpbm(const uint8_t* data, size_t size) {
  Cursor in(data, size);
  const std::string_view magic = in.Token();
  // -1 marks a field the header did not give; the range check below refuses it.
  long width = -1, height = -1, depth = -1, maxval = -1;
  if (magic == "P7") {
    for (std::string_view key = in.Token(); key != "ENDHDR"; key = in.Token()) {
      // The input ended before ENDHDR; without this the loop would not end.
      if (key.empty()) return std::nullopt;
      if (key == "WIDTH") width = in.Number();
      else if (key == "HEIGHT") height = in.Number();
      else if (key == "DEPTH") depth = in.Number();
      else if (key == "MAXVAL") maxval = in.Number();
      else if (key == "TUPLTYPE") in.Token();
      else return std::nullopt;
    }
  } else if (magic == "P6" || magic == "P5") {
    depth = magic == "P6" ? 3 : 1;
    width = in.Number();
    height = in.Number();
    maxval = in.Number();
  } else {
    return std::nullopt;
  }
  if (!in.SkipOneSpace()) return std::nullopt;
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || maxval <= 0 ||
      maxval > 65535 || depth < 1 || depth > 4) {
    return std::nullopt;
  }
  const size_t sampleBytes = maxval > 255 ? 2 : 1;
  // In 64 bits, because the largest size allowed, 65536 x 65536 x 4 x 2, is 2^35 bytes.
  const uint64_t need = uint64_t(width) * uint64_t(height) * uint64_t(depth) * sampleBytes;
  size_t left;
  const uint8_t* samples = in.Rest(&left);
  if (need > left) return std::nullopt;
  Image image{int(width), int(height)};
  auto sample = [&](size_t i) -> uint8_t {
    // Two-byte samples have the high byte first.
    const long v = sampleBytes == 2 ? (samples[2 * i] << 8 | samples[2 * i + 1]) : samples[i];
    // Half of maxval rounds to the nearest: 16 of 31 gives (4080 + 15) / 31 = 132, where plain
    // division gives 131.
    return uint8_t((v * 255 + maxval / 2) / maxval);
  };
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const size_t s = i * size_t(depth);
    Rgba& p = image.pixels[i];
    // Depth 1 and 2 are grey, the second sample being alpha; 3 and 4 are colour.
    if (depth <= 2) {
      p.r = p.g = p.b = sample(s);
      if (depth == 2) p.a = sample(s + 1);
    } else {
      p = {sample(s), sample(s + 1), sample(s + 2), depth == 4 ? sample(s + 3) : uint8_t(255)};
    }
  }
  return image;
}

}  // namespace orvo::test
