/*
 * Stores numbers, texts, string lists and bitmaps in a stream and reads them back. Larger values
 * go through one of two wrappers, a plain length-prefixed block or a chunked compressed stream,
 * and the readers unpack either into a memory stream before the object loads itself from it. A
 * length that is not known beforehand is written as zero and overwritten later, so those target
 * streams must allow seeking. Bitmaps can also be rendered by GDI into a complete BMP image in
 * memory.
 */
#include "streamblocks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lzrw.h"

namespace {

[[noreturn]] void Corrupt() { throw EReadError("Compressed data is corrupt"); }

// The bits of a colour format; more than 8 become 24 (the table rule has no
// room for larger tables).
int BitCountOf(int ColorFormat, const BITMAP& Info) {
  int bits;
  switch (ColorFormat) {
    case 2: return 1;
    case 16: return 4;
    case 256: return 8;
    case kColorFormatScreen: {
      HDC screen = GetDC(nullptr);
      bits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
      ReleaseDC(nullptr, screen);
      break;
    }
    // kColorFormatKeep ends up here, as does a value without a case of its own.
    default:
      bits = Info.bmPlanes * Info.bmBitsPixel;
      break;
  }
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 24;
}

// Selects and realizes a palette in a device context for a scope.
class PaletteScope {
 public:
  PaletteScope(HDC DC, HPALETTE Palette) : dc_(DC) {
    if (Palette) {
      old_ = SelectPalette(dc_, Palette, FALSE);
      RealizePalette(dc_);
    }
  }
  // old_ stays null when no palette was given or the selection failed, and then there is nothing
  // to put back.
  ~PaletteScope() {
    if (old_) SelectPalette(dc_, old_, TRUE);
  }
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;

 private:
  HDC dc_;
  HPALETTE old_ = nullptr;
};

// Holds a window's device context for a scope; a null window gives the screen's. The window is
// kept because ReleaseDC needs it again.
class WindowDC {
 public:
  explicit WindowDC(HWND Wnd) : wnd_(Wnd), dc_(GetDC(Wnd)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(wnd_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC Handle() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Compressed streams.

void WriteCompressedStream(TStream* Source, TStream* Dest, int64_t Count) {
  // Remembers where the total belongs. For 40000 bytes the chunks are 32782 and 7218 bytes; the
  // total counts both coded blocks and the 4-byte length before each, but not its own 4 bytes.
  const int64_t start = Dest->Position();
  WriteStreamInteger(Dest, 0);
  std::vector<uint8_t> chunk(kLZRWChunkSize);
  std::vector<uint8_t> block(kLZRWBlockBufferSize);
  int64_t total = 0;
  while (Count > 0) {
    const int k = int(std::min<int64_t>(Count, int64_t(kLZRWChunkSize)));
    // A source that runs short fails here instead of looping for ever.
    Source->ReadBuffer(chunk.data(), k);
    const uint16_t length = LZRWCompress(chunk.data(), block.data(), uint16_t(k));
    WriteStreamInteger(Dest, length);
    Dest->WriteBuffer(block.data(), length);
    total += int64_t(length) + 4;
    Count -= k;
  }
  const int64_t end = Dest->Position();
  Dest->SetPosition(start);
  WriteStreamInteger(Dest, int32_t(total));
  Dest->SetPosition(end);
}

// Appends chunk by chunk, so when a later block turns out corrupt, Dest already holds the earlier
// ones.
void ReadCompressedStream(TStream* Source, TMemoryStream* Dest) {
  int64_t total = ReadStreamInteger(Source);
  if (total < 0) Corrupt();
  std::vector<uint8_t> block(kLZRWMaxBlockSize);
  std::vector<uint8_t> out(kLZRWChunkSize);
  Dest->Seek(0, soFromEnd);
  while (total > 0) {
    const int32_t length = ReadStreamInteger(Source);
    // Our blocks are 1 to kLZRWMaxBlockSize bytes, and each chunk lies
    // within the total.
    if (length < 1 || size_t(length) > kLZRWMaxBlockSize || int64_t(length) + 4 > total) Corrupt();
    Source->ReadBuffer(block.data(), length);
    const int n = LZRWDecompress(block.data(), out.data(), uint16_t(length), out.size());
    if (n < 0) Corrupt();
    Dest->WriteBuffer(out.data(), n);
    // The length check keeps this from going below zero, so a valid stream ends at exactly 0 and a
    // remainder too short for a chunk is refused.
    total -= int64_t(length) + 4;
  }
}

// ---------------------------------------------------------------------------
// Numbers and texts.

void WriteStreamInteger(TStream* Stream, int32_t Value) {
  const uint8_t b[4] = {uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16), uint8_t(Value >> 24)};
  Stream->WriteBuffer(b, 4);
}

int32_t ReadStreamInteger(TStream* Stream) {
  uint8_t b[4];
  Stream->ReadBuffer(b, 4);
  // Each byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 would
  // overflow an int.
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void WriteStreamByte(TStream* Stream, uint8_t Value) { Stream->WriteBuffer(&Value, 1); }

uint8_t ReadStreamByte(TStream* Stream) {
  uint8_t b;
  Stream->ReadBuffer(&b, 1);
  return b;
}

void WriteStreamText(TStream* Stream, const std::string& Text) {
  const uint8_t n = uint8_t(std::min<size_t>(Text.size(), 255));
  WriteStreamByte(Stream, n);
  Stream->WriteBuffer(Text.data(), n);
}

void ReadStreamText(TStream* Stream, std::string& Text) {
  const uint8_t n = ReadStreamByte(Stream);
  // Read into a local first, so Text keeps its old value when the stream runs short.
  std::string s(n, '\0');
  Stream->ReadBuffer(s.data(), n);
  Text = std::move(s);
}

void ReadPlainBlock(TStream* Stream, TMemoryStream* Dest) {
  const int32_t length = ReadStreamInteger(Stream);
  // A length beyond what the stream holds is short data, found before
  // anything is allocated.
  if (length < 0 || length > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
  Dest->Clear();
  Dest->SetSize(length);
  Stream->ReadBuffer(Dest->Memory(), length);
  Dest->SetPosition(0);
}

namespace {

// Writes a plain block whose data Write puts at the stream's position.
template <class F>
void WritePlainBlock(TStream* Stream, F Write) {
  // Write must leave the stream at the end of its data, since the length comes from the positions:
  // start 100 and end 154 give 154 - 100 - 4 = 50.
  const int64_t start = Stream->Position();
  WriteStreamInteger(Stream, 0);
  Write();
  const int64_t end = Stream->Position();
  Stream->SetPosition(start);
  WriteStreamInteger(Stream, int32_t(end - start - 4));
  Stream->SetPosition(end);
}

void WriteCompressedMemory(TStream* Stream, TMemoryStream& Memory) {
  Memory.SetPosition(0);
  WriteCompressedStream(&Memory, Stream, Memory.Size());
}

// The memory stream of a compressed or plain block, at position 0.
void ReadBlock(TStream* Stream, bool Compressed, TMemoryStream& Memory) {
  // Nothing in the block tells which form it has, so Compressed must be the value it was written
  // with.
  if (Compressed) {
    ReadCompressedStream(Stream, &Memory);
    // ReadCompressedStream leaves the position behind the data, while ReadPlainBlock rewinds by
    // itself.
    Memory.SetPosition(0);
  } else {
    ReadPlainBlock(Stream, &Memory);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// String lists.

void WriteStreamStrings(TStream* Stream, TStrings* Strings, bool Compressed) {
  if (Compressed) {
    // The compressor needs the byte count up front, so the text is gathered in memory first; the
    // plain form is measured afterwards and goes straight to Stream.
    TMemoryStream memory;
    Strings->SaveToStream(&memory);
    WriteCompressedMemory(Stream, memory);
  } else {
    WritePlainBlock(Stream, [&] { Strings->SaveToStream(Stream); });
  }
}

void ReadStreamStrings(TStream* Stream, TStrings* Strings, bool Compressed) {
  TMemoryStream memory;
  ReadBlock(Stream, Compressed, memory);
  Strings->LoadFromStream(&memory);
}

// ---------------------------------------------------------------------------
// Bitmaps.

std::vector<uint8_t> CreateBitmapFileImage(HBITMAP Bitmap, HPALETTE Palette, int ColorFormat) {
  BITMAP info{};
  if (!Bitmap || !GetObjectA(Bitmap, sizeof info, &info)) throw EInvalidGraphic("Bitmap image is not valid");
  const int bitCount = BitCountOf(ColorFormat, info);
  const uint64_t width = uint64_t(std::max<LONG>(info.bmWidth, 0));
  const uint64_t height = uint64_t(std::max<LONG>(info.bmHeight, 0));
  // Rows are padded to 4-byte units: 10 pixels at 4 bits are 40 bits, (40 + 31) / 32 = 2 units, so
  // 8 bytes.
  const uint64_t stride = (width * uint64_t(bitCount) + 31) / 32 * 4;
  const uint64_t imageSize = height * stride;
  // Four bytes for each possible colour, so 8, 64 or 1024 bytes; 24-bit pixels hold their colour
  // themselves.
  const uint64_t tableSize = bitCount == 24 ? 0 : 4ull << bitCount;
  const uint64_t total = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + tableSize + imageSize;
  // The size must fit the signed 32-bit length that WriteBitmapFileImage writes; the 64-bit sums
  // let larger results show up here.
  if (total > 0x7FFFFFFF) throw EOutOfResources("Out of system resources");

  std::vector<uint8_t> image(size_t(total), 0);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfSize = DWORD(total);
  file.bfOffBits = DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + tableSize);
  std::memcpy(image.data(), &file, sizeof file);

  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(image.data() + sizeof(BITMAPFILEHEADER));
  auto fillHeader = [&] {
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = LONG(width);
    header->biHeight = LONG(height);
    header->biPlanes = 1;
    header->biBitCount = WORD(bitCount);
    header->biCompression = BI_RGB;
    header->biSizeImage = DWORD(imageSize);
    header->biXPelsPerMeter = header->biYPelsPerMeter = 0;
    header->biClrUsed = header->biClrImportant = 0;
  };
  fillHeader();
  // A zero from GetDIBits counts as failure, so a bitmap without rows skips the call and yields an
  // image without pixels.
  if (height > 0) {
    // Declared before the palette scope and so destroyed after it: the old palette returns before
    // the context is released. Without a focused window this is the screen's context.
    WindowDC dc(GetFocus());
    PaletteScope palette(dc.Handle(), Palette);
    // GetDIBits puts the colour table right behind the header, so the header must lie inside image
    // with tableSize bytes following it.
    if (!GetDIBits(dc.Handle(), Bitmap, 0, UINT(height), image.data() + file.bfOffBits,
                   reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS))
      throw EInvalidGraphic("Bitmap image is not valid");
  }
  // GetDIBits may fill in fields the image keeps at 0.
  fillHeader();
  return image;
}

void WriteBitmapFileImage(TStream* Stream, HBITMAP Bitmap, HPALETTE Palette, bool WithLength, int ColorFormat) {
  const std::vector<uint8_t> image = CreateBitmapFileImage(Bitmap, Palette, ColorFormat);
  // With the length in front this has a plain block's layout, which ReadPlainBlock can read back.
  if (WithLength) WriteStreamInteger(Stream, int32_t(image.size()));
  Stream->WriteBuffer(image.data(), int(image.size()));
}

void WriteBitmapAsDIB(TMemoryStream* Stream, TBitmap* Bitmap, int ColorFormat) {
  if (Bitmap->Monochrome()) ColorFormat = 2;
  WriteBitmapFileImage(Stream, Bitmap->Handle(), Bitmap->Palette(), false, ColorFormat);
  Stream->SetPosition(0);
}

void WriteStreamBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed, int ColorFormat) {
  if (Compressed) {
    TMemoryStream memory;
    if (ColorFormat == kColorFormatKeep) Bitmap->SaveToStream(&memory);
    else WriteBitmapAsDIB(&memory, Bitmap, ColorFormat);
    WriteCompressedMemory(Stream, memory);
  } else if (ColorFormat == kColorFormatKeep) {
    WritePlainBlock(Stream, [&] { Bitmap->SaveToStream(Stream); });
  } else {
    // Here a monochrome bitmap takes the format it is given.
    WriteBitmapFileImage(Stream, Bitmap->Handle(), Bitmap->Palette(), true, ColorFormat);
  }
}

void ReadStreamBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed) {
  TMemoryStream memory;
  ReadBlock(Stream, Compressed, memory);
  // Both the bitmap's own data and a BMP image are loaded this way, so the reader takes no colour
  // format.
  Bitmap->LoadFromStream(&memory);
}
