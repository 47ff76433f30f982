// Fuzzes the GIF core. Input starting with "GIF" is walked as a file with
// the core's routines (records, colour tables, sub-blocks, image data);
// anything else is image data for a frame whose size and interlacing come
// from the first three bytes. Every decoded frame is encoded again and must
// decode to the same pixels.
#include <cstring>
#include <stdexcept>

#include "gif_core.h"

using namespace gifcore;

namespace {

void RoundTrip(const std::vector<uint8_t>& Pixels, int Width, int Height, bool Interlaced) {
  const int bits = EncodeBits(1, Pixels.data(), Pixels.size());
  VectorSink out;
  EncodeImage(out, Pixels.data(), Width, Height, Interlaced, bits);
  MemorySource in(out.Bytes.data(), out.Bytes.size());
  std::vector<uint8_t> again(Pixels.size(), 0);
  if (DecodeImage(in, again.data(), Width, Height, Interlaced, nullptr) != DecodeStatus::Ok || again != Pixels ||
      in.Remaining() != 0)
    throw std::logic_error("the encoder's data does not decode to its pixels");
}

void Frame(ByteSource& In, int Width, int Height, bool Interlaced) {
  // Keep the fuzzer fast: large frames are cut down (a file may hold many).
  if (int64_t(Width) * Height > (1 << 16)) Height = (1 << 16) / std::max(Width, 1);
  std::vector<uint8_t> pixels(size_t(Width) * size_t(Height), 0);
  if (DecodeImage(In, pixels.data(), Width, Height, Interlaced, nullptr) == DecodeStatus::Ok && !pixels.empty())
    RoundTrip(pixels, Width, Height, Interlaced);
}

bool Skip(ByteSource& In, size_t Count) {
  std::vector<uint8_t> bytes(Count);
  return In.Read(bytes.data(), Count) == Count;
}

void WalkFile(const uint8_t* Data, size_t Size) {
  MemorySource in(Data, Size);
  ScreenDescriptor screen;
  if (!Skip(in, 6) || in.Read(&screen, sizeof screen) != sizeof screen) return;
  if ((screen.PackedFields & 0x80) && !Skip(in, 3 * size_t(ColorTableEntries(screen.PackedFields)))) return;
  std::vector<std::string> lines;
  for (int blocks = 0; blocks < 1000; ++blocks) {
    uint8_t kind = 0;
    if (in.Read(&kind, 1) != 1 || kind == kTrailer) return;
    if (kind == 0) continue;
    if (kind == kExtensionIntroducer) {
      uint8_t label = 0;
      if (in.Read(&label, 1) != 1) return;
      if (label == kLabelGraphicControl && !Skip(in, sizeof(GraphicControlBlock))) return;
      if (label == kLabelPlainText && !Skip(in, sizeof(PlainTextBlock))) return;
      if (label != kLabelGraphicControl && ReadSubBlocks(in, lines) != BlockStatus::Ok) return;
      continue;
    }
    if (kind != kImageSeparator) return;
    ImageDescriptor d;
    d.Separator = kind;
    if (in.Read(reinterpret_cast<uint8_t*>(&d) + 1, sizeof d - 1) != sizeof d - 1) return;
    if ((d.PackedFields & 0x80) && !Skip(in, 3 * size_t(ColorTableEntries(d.PackedFields)))) return;
    Frame(in, d.Width, d.Height, (d.PackedFields & 0x40) != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size >= 6 && std::memcmp(Data, "GIF", 3) == 0) {
    WalkFile(Data, Size);
    return 0;
  }
  if (Size < 3) return 0;
  MemorySource in(Data + 3, Size - 3);
  Frame(in, Data[0] + 1, Data[1] + 1, (Data[2] & 1) != 0);
  return 0;
}
