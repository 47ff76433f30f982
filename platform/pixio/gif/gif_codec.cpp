#include "gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "quantize.h"

namespace pixio::gif {

using formats::Picture;

namespace {

class MemoryIn final : public ByteSource {
 public:
  explicit MemoryIn(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* out, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - pos_);
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool AtEnd() const override { return pos_ >= bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// What giflib reads from. After the last pixel giflib reads on to the end
// of the image data; where the file ends before that (no end code, no
// terminator, a stray block), the end reads as zeros (a terminator), so
// that a picture whose every pixel arrived is taken.
struct Input {
  ByteSource& in;
  bool endReadsAsZeros = false;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  const size_t want = size_t(std::max(length, 0));
  size_t n = input->in.Read(out, want);
  if (input->endReadsAsZeros && n < want) {
    std::memset(out + n, 0, want - n);
    n = want;
  }
  return int(n);
}

int WriteBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Closes a giflib handle on every path.
class GifIn {
 public:
  ~GifIn() {
    int error;
    if (gif_) DGifCloseFile(gif_, &error);
  }
  GifFileType* gif_ = nullptr;
};

class GifOut {
 public:
  ~GifOut() { Close(); }
  bool Close() {
    int error;
    const bool ok = gif_ == nullptr || EGifCloseFile(gif_, &error) == GIF_OK;
    gif_ = nullptr;
    return ok;
  }
  GifFileType* gif_ = nullptr;
};

int ReadError(GifFileType* gif, const ByteSource& in) {
  if (gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM) return kErrNoMemory;
  return in.AtEnd() ? kErrTruncated : kErrCorrupt;
}

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<Quad> colors;
  std::vector<uint8_t> indices;
  int transparent = NO_TRANSPARENT_COLOR;
};

int ReadFrame(GifFileType* gif, Input& in, Frame* frame, uint64_t maxBytes) {
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0) return kErrEmptyImage;
  // The frame is drawn on the screen at its place: both must fit the kit's limits.
  if (d.Left + d.Width > kMaxDimension || d.Top + d.Height > kMaxDimension ||
      uint64_t(d.Width) * uint64_t(d.Height) > maxBytes / 4)
    return kErrTooLarge;
  frame->left = d.Left, frame->top = d.Top, frame->width = d.Width, frame->height = d.Height;
  if (const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap) {
    for (int i = 0; i < map->ColorCount && i < 256; ++i)
      frame->colors.push_back(Quad{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0});
  }
  frame->indices.resize(size_t(d.Width) * size_t(d.Height));
  // Rows in the order they are stored; the last pixel on its own, as giflib
  // reads on past it to the end of the image data.
  std::vector<int> rows;
  rows.reserve(size_t(d.Height));
  if (d.Interlace) {
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) rows.push_back(y);
  } else {
    for (int y = 0; y < d.Height; ++y) rows.push_back(y);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    GifPixelType* row = frame->indices.data() + size_t(rows[i]) * size_t(d.Width);
    const int count = i + 1 < rows.size() ? d.Width : d.Width - 1;
    if (count > 0 && DGifGetLine(gif, row, count) != GIF_OK) return ReadError(gif, in.in);
  }
  in.endReadsAsZeros = true;
  GifPixelType& final = frame->indices[size_t(rows.back()) * size_t(d.Width) + size_t(d.Width) - 1];
  const int last = DGifGetLine(gif, &final, 1);
  in.endReadsAsZeros = false;
  if (last != GIF_OK) return ReadError(gif, in.in);
  if (frame->colors.empty()) {
    // No colour table at all (which the format allows): grey levels from
    // black to white, as many as the largest index needs.
    const int top = *std::max_element(frame->indices.begin(), frame->indices.end());
    int levels = 2;
    while (levels <= top) levels *= 2;
    for (int i = 0; i < levels; ++i) {
      const uint8_t v = uint8_t(i * 255 / (levels - 1));
      frame->colors.push_back(Quad{v, v, v, 0});
    }
  }
  for (uint8_t& index : frame->indices)
    if (index >= frame->colors.size()) index = 0;  // beyond the colour map: first colour
  return kErrNone;
}

// Walks the records up to image number `wanted`, skipping earlier images.
int FindFrame(GifFileType* gif, Input& in, int wanted, Frame* frame, uint64_t maxBytes) {
  int index = 0;
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return ReadError(gif, in.in);
    if (type == TERMINATE_RECORD_TYPE) return index == 0 ? kErrEmptyImage : kErrPageRange;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return ReadError(gif, in.in);
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return ReadError(gif, in.in);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return kErrCorrupt;
    if (DGifGetImageDesc(gif) != GIF_OK) return ReadError(gif, in.in);
    if (index == wanted) {
      frame->transparent = transparent;
      return ReadFrame(gif, in, frame, maxBytes);
    }
    int codeSize;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return ReadError(gif, in.in);
    while (block != nullptr)
      if (DGifGetCodeNext(gif, &block) != GIF_OK) return ReadError(gif, in.in);
    ++index;
    transparent = NO_TRANSPARENT_COLOR;
  }
}

// A frame that fills the logical screen without transparency keeps its
// colour table (and gives the picture its rows); otherwise it is drawn over
// white on a 24-bit canvas.
int Compose(const GifFileType* gif, Frame& f, Picture* p, uint64_t maxBytes) {
  const int width = std::max(gif->SWidth, f.left + f.width);
  const int height = std::max(gif->SHeight, f.top + f.height);
  if (uint64_t(width) * uint64_t(height) > maxBytes / 4) return kErrTooLarge;
  const bool usesTransparency =
      f.transparent != NO_TRANSPARENT_COLOR &&
      std::find(f.indices.begin(), f.indices.end(), uint8_t(f.transparent)) != f.indices.end();
  p->width = width;
  p->height = height;
  if (width == f.width && height == f.height && !usesTransparency) {
    p->depth = 8;
    p->colors = f.colors;
    p->pixels = std::move(f.indices);  // the frame's rows are the picture's
    return kErrNone;
  }
  p->depth = 24;
  if (int e = p->Allocate()) return e;
  std::fill(p->pixels.begin(), p->pixels.end(), 0xFF);
  for (int y = 0; y < f.height; ++y) {
    uint8_t* row = p->Row(f.top + y) + size_t(f.left) * 3;
    const uint8_t* src = f.indices.data() + size_t(y) * f.width;
    for (int x = 0; x < f.width; ++x, row += 3) {
      if (src[x] == f.transparent) continue;
      const Quad& c = f.colors[src[x]];
      row[0] = c.r, row[1] = c.g, row[2] = c.b;
    }
  }
  return kErrNone;
}

}  // namespace

int DecodeGif(std::span<const uint8_t> file, int image, Picture* picture, uint64_t maxBytes) {
  MemoryIn in(file);
  return DecodeGif(in, image, picture, maxBytes);
}

int DecodeGif(ByteSource& source, int image, Picture* picture, uint64_t maxBytes) {
  int error = 0;
  GifIn handle;
  Input in{source};
  handle.gif_ = DGifOpen(&in, ReadBytes, &error);
  if (handle.gif_ == nullptr)
    return error == D_GIF_ERR_NOT_GIF_FILE ? kErrNotThisFormat
           : error == D_GIF_ERR_NOT_ENOUGH_MEM ? kErrNoMemory
                                                : kErrTruncated;
  if (uint64_t(std::max(handle.gif_->SWidth, 1)) * uint64_t(std::max(handle.gif_->SHeight, 1)) >
      maxBytes / 4)
    return kErrTooLarge;
  Frame frame;
  if (int e = FindFrame(handle.gif_, in, image, &frame, maxBytes)) return e;
  return Compose(handle.gif_, frame, picture, maxBytes);
}

int EncodeGif(const Picture& p, std::vector<uint8_t>* out) {
  std::vector<GifColorType> colours;
  std::vector<uint8_t> indices;
  if (p.depth == 24) {
    Quantized q = Quantize(p.pixels.data(), size_t(p.width) * p.height);
    for (const Colour& c : q.palette) colours.push_back(GifColorType{c.r, c.g, c.b});
    indices = std::move(q.indices);
  } else {
    for (const Quad& c : p.colors) colours.push_back(GifColorType{c.r, c.g, c.b});
    indices = p.pixels;
  }
  int bits = 1;
  while ((1 << bits) < int(colours.size())) ++bits;
  colours.resize(size_t(1) << bits);  // a GIF colour table holds a power of two
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  if (map == nullptr) return kErrNoMemory;

  int error = 0;
  GifOut handle;
  handle.gif_ = EGifOpen(out, WriteBytes, &error);
  bool ok = handle.gif_ != nullptr &&
            EGifPutScreenDesc(handle.gif_, p.width, p.height, bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(handle.gif_, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < p.height; ++y)
    ok = EGifPutLine(handle.gif_, indices.data() + size_t(y) * p.width, p.width) == GIF_OK;
  ok = handle.Close() && ok;
  GifFreeMapObject(map);
  return ok ? kErrNone : kErrLibrary;
}

}  // namespace pixio::gif
