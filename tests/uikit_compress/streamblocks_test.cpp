// Stream blocks: compressed streams in chunks, plain blocks, texts, string
// lists and bitmaps, and bitmap file images checked with Pillow.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hosttools.h"
#include "lzrw.h"
#include "pixels.h"
#include "scratch.h"
#include "streamblocks.h"

using namespace orvo::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the whole buffer from its first byte, wherever the stream's position is, and leaves that
// position alone.
Bytes Contents(TMemoryStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

// Replaces what the stream held and rewinds it, so the next read starts at the first of these
// bytes.
void Put(TMemoryStream& s, const Bytes& b) {
  s.Clear();
  s.WriteBuffer(b.data(), int(b.size()));
  s.SetPosition(0);
}

// Reads four bytes, lowest first: 78 56 34 12 gives 0x12345678. There is no range check, so at + 3
// must lie inside the vector.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(CompressedStream, ChunksOf32782SourceBytes) {
  std::mt19937 rng(7);
  TMemoryStream source;
  Bytes data(70000);
  // Each stretch of 251 bytes has 100 random ones followed by 151 from a short repeating pattern,
  // so the coder meets data it can pack and data it can't.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251 < 100 ? rng() : i % 7);
  // Written from a position inside the source: only Count bytes are taken.
  Bytes padded(10, 0xEE);
  padded.insert(padded.end(), data.begin(), data.end());
  Put(source, padded);
  source.SetPosition(10);

  TMemoryStream dest;
  // This byte moves the total to offset 1 and the first chunk's length to offset 5, which is where
  // the walk below begins.
  WriteStreamByte(&dest, 0x99);  // the stream need not start at 0
  WriteCompressedStream(&source, &dest, int64_t(data.size()));
  const Bytes out = Contents(dest);

  // Three chunks: 32782, 32782 and 4436 source bytes.
  size_t at = 5;
  int64_t sum = 0;
  std::vector<Bytes> chunks;
  // The stream is a 4-byte total, then for each chunk a 4-byte length and that many bytes of one
  // LZRW block. The loop hops from length to length up to the end.
  while (at < out.size()) {
    const uint32_t length = U32(out, at);
    chunks.emplace_back(out.begin() + at + 4, out.begin() + at + 4 + length);
    sum += length;
    at += 4 + length;
  }
  ASSERT_EQ(chunks.size(), 3u);
  // The total counts the length fields as well as the blocks, here three times 4 bytes, but not
  // its own four.
  EXPECT_EQ(int64_t(U32(out, 1)), sum + 12);
  // 70000 less twice 32782 leaves 4436 for the last chunk.
  const size_t sizes[] = {32782, 32782, 4436};
  for (size_t i = 0; i < 3; ++i) {
    // The source size of a chunk isn't stored, so the buffer has to take a full one; the decoder's
    // result tells how much was made.
    Bytes plain(kLZRWChunkSize);
    EXPECT_EQ(LZRWDecompress(chunks[i].data(), plain.data(), uint16_t(chunks[i].size()), plain.size()),
              int(sizes[i]));
  }
  EXPECT_EQ(dest.Position(), dest.Size());

  // Read back, appended behind what the destination holds.
  dest.SetPosition(1);
  TMemoryStream back;
  WriteStreamByte(&back, 0x42);
  ReadCompressedStream(&dest, &back);
  Bytes want{0x42};
  want.insert(want.end(), data.begin(), data.end());
  EXPECT_EQ(Contents(back), want);
  // The reader stops exactly behind the last block, so other data could follow it in the same
  // stream.
  EXPECT_EQ(dest.Position(), dest.Size());
}

TEST(CompressedStream, EmptySource) {
  TMemoryStream source, dest;
  WriteCompressedStream(&source, &dest, 0);
  // With nothing to pack there is only the total, which is zero, and no chunk at all.
  EXPECT_EQ(Contents(dest), (Bytes{0, 0, 0, 0}));
  dest.SetPosition(0);
  TMemoryStream back;
  ReadCompressedStream(&dest, &back);
  EXPECT_EQ(back.Size(), 0);
}

TEST(CompressedStream, FailuresAreStreamErrors) {
  // A source shorter than the count.
  {
    TMemoryStream source, dest;
    Put(source, Bytes(10, 1));
    // The source has 10 bytes and 20 are asked for; a short read must not pass silently.
    EXPECT_THROW(WriteCompressedStream(&source, &dest, 20), EReadError);
  }
  struct Case {
    const char* name;
    Bytes stream;
  };
  // The total has to agree with the block lengths. In "block longer than the total", 6 leaves 2
  // bytes after the length field, yet the block claims 5. In "copy before the start" the framing
  // is right, 9 being 4 + 5, so the refusal comes from the LZRW decoder and still has to surface
  // as EReadError.
  const Case cases[] = {
      {"no total", {1, 0}},
      {"total without blocks", {20, 0, 0, 0}},
      {"block cut short", {9, 0, 0, 0, 5, 0, 0, 0, 0x80, 1}},
      {"block longer than the total", {6, 0, 0, 0, 5, 0, 0, 0, 0x80, 1, 2, 3, 4}},
      {"block of no bytes", {4, 0, 0, 0, 0, 0, 0, 0}},
      {"block larger than a chunk", {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}},
      {"negative total", {0, 0, 0, 0x80}},
      {"copy before the start", {9, 0, 0, 0, 5, 0, 0, 0, 0x40, 0x80, 0x00, 0x00, 0x13}},
  };
  for (const Case& c : cases) {
    TMemoryStream source, dest;
    Put(source, c.stream);
    EXPECT_THROW(ReadCompressedStream(&source, &dest), EReadError) << c.name;
  }
}

TEST(StreamValues, IntegersBytesAndTexts) {
  TMemoryStream s;
  WriteStreamInteger(&s, -2);
  WriteStreamInteger(&s, 0x12345678);
  WriteStreamByte(&s, 0xAB);
  WriteStreamText(&s, "0123456789");
  WriteStreamText(&s, "");
  WriteStreamText(&s, std::string(300, 'x'));
  const Bytes out = Contents(s);
  // Two integers, one byte, then the texts with a length byte each: 1 + 10, 1 + 0 and 1 + 255.
  ASSERT_EQ(out.size(), 4 + 4 + 1 + 11 + 1 + 256u);
  EXPECT_EQ((Bytes(out.begin(), out.begin() + 9)), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xAB}));
  // Offset 9 is the first text's length byte. The text ends at 19, the empty one takes offset 20,
  // and the long one starts at 21.
  EXPECT_EQ(out[9], 10);
  EXPECT_EQ(out[21], 255);  // cut to 255 characters

  s.SetPosition(0);
  EXPECT_EQ(ReadStreamInteger(&s), -2);
  EXPECT_EQ(ReadStreamInteger(&s), 0x12345678);
  EXPECT_EQ(ReadStreamByte(&s), 0xAB);
  // The old content shows that reading replaces the string and doesn't append to it.
  std::string text = "old";
  ReadStreamText(&s, text);
  EXPECT_EQ(text, "0123456789");
  ReadStreamText(&s, text);
  EXPECT_EQ(text, "");
  ReadStreamText(&s, text);
  EXPECT_EQ(text, std::string(255, 'x'));
  EXPECT_THROW(ReadStreamByte(&s), EReadError);

  TMemoryStream cut;
  // The length byte promises five characters but only two follow.
  Put(cut, {5, 'a', 'b'});
  EXPECT_THROW(ReadStreamText(&cut, text), EReadError);
}

TEST(StreamStrings, PlainBlockIsLengthAndLines) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  TMemoryStream s;
  WriteStreamStrings(&s, &list, false);
  // Each line carries its CR LF, the last one too, so the length is 2 * (1 + 2) = 6.
  EXPECT_EQ(Contents(s), (Bytes{6, 0, 0, 0, 'a', '\r', '\n', 'b', '\r', '\n'}));
}

TEST(StreamStrings, RoundTrips) {
  TStringList many;
  for (int i = 0; i < 5000; ++i) many.Add("line " + std::to_string(i % 17));
  TStringList empty;
  for (bool compressed : {false, true}) {
    for (TStringList* list : {&many, &empty}) {
      TMemoryStream s;
      // The integers around the block show that the reader takes exactly its own bytes: 88 must be
      // the next value afterwards.
      WriteStreamInteger(&s, 77);
      WriteStreamStrings(&s, list, compressed);
      WriteStreamInteger(&s, 88);
      s.SetPosition(4);
      TStringList back;
      // Must be gone after the read, also when the block holds an empty list.
      back.Add("stale");
      ReadStreamStrings(&s, &back, compressed);
      EXPECT_EQ(back.Text(), list->Text()) << compressed;
      EXPECT_EQ(ReadStreamInteger(&s), 88);
    }
  }
  // The compressed form is much smaller for repetitive text.
  TMemoryStream plain, packed;
  WriteStreamStrings(&plain, &many, false);
  WriteStreamStrings(&packed, &many, true);
  EXPECT_LT(packed.Size() * 4, plain.Size());
}

TEST(StreamStrings, PlainBlockLongerThanTheStreamFails) {
  TMemoryStream s;
  // The length is the largest positive 32-bit value with a single byte behind it; the second
  // stream below has -1 as its length.
  Put(s, {0xFF, 0xFF, 0xFF, 0x7F, 'a'});
  TStringList list;
  EXPECT_THROW(ReadStreamStrings(&s, &list, false), EReadError);
  Put(s, {0xFF, 0xFF, 0xFF, 0xFF, 'a'});
  EXPECT_THROW(ReadStreamStrings(&s, &list, false), EReadError);
}

// A 24-bit bitmap of the given colours, one row per string of colour keys.
void Paint(TBitmap& bmp, const std::vector<std::string>& rows, TPixelFormat format = pf24bit) {
  bmp.SetPixelFormat(format);
  // The first row sets the width, so there must be at least one row, and the rows should be
  // equally long.
  bmp.SetSize(int(rows[0].size()), int(rows.size()));
  for (int y = 0; y < int(rows.size()); ++y)
    for (int x = 0; x < int(rows[y].size()); ++x) {
      TColor c = clBlack;
      // Keys without a case, 'k' among them, stay black.
      switch (rows[y][x]) {
        case 'r': c = clRed; break;
        case 'g': c = clLime; break;
        case 'b': c = clBlue; break;
        case 'w': c = clWhite; break;
        case 'y': c = clYellow; break;
        default: break;
      }
      bmp.Canvas()->SetPixels(x, y, c);
    }
}

TEST(BitmapFileImage, HeaderAndPixelsInEachFormat) {
  ScratchDir dir;
  TBitmap bmp;
  Paint(bmp, {"rgbwk", "kwbgr", "yyyyy"});
  const Image original = ImageFromBitmap(bmp.Handle());
  struct Case {
    int format;
    int bits;
    bool exactColours;
  };
  // Formats -1 and 0 both give 24 bits without a colour table; 256 and 16 give 8 and 4 bits with
  // one.
  const Case cases[] = {{256, 8, true}, {16, 4, true}, {-1, 24, true}, {0, 24, true}};
  for (const Case& c : cases) {
    const Bytes image = CreateBitmapFileImage(bmp.Handle(), nullptr, c.format);
    // A table has 4 bytes for each possible colour: 1024 bytes at 8 bits, 64 at 4 bits.
    const uint32_t table = c.bits == 24 ? 0 : 4u << c.bits;
    // Rows are padded to whole 32-bit words. Five pixels at 24 bits are 120 bits, which makes 4
    // words or 16 bytes; at 8 bits it is 8 bytes and at 4 bits 4.
    const uint32_t stride = (5 * c.bits + 31) / 32 * 4;
    ASSERT_EQ(image.size(), 14 + 40 + table + 3 * stride) << c.format;
    // The letters "BM" read as a little-endian number.
    EXPECT_EQ(U16(image, 0), 0x4D42);
    EXPECT_EQ(U32(image, 2), image.size());
    EXPECT_EQ(U32(image, 6), 0u);
    EXPECT_EQ(U32(image, 10), 14 + 40 + table);
    EXPECT_EQ(U32(image, 14), 40u);
    EXPECT_EQ(U32(image, 18), 5u);
    // A positive height means that the rows are stored from the bottom up.
    EXPECT_EQ(U32(image, 22), 3u);
    EXPECT_EQ(U16(image, 26), 1);
    EXPECT_EQ(U16(image, 28), c.bits);
    EXPECT_EQ(U32(image, 30), 0u);  // BI_RGB
    EXPECT_EQ(U32(image, 34), 3 * stride);
    for (size_t at : {38, 42, 46, 50}) EXPECT_EQ(U32(image, at), 0u) << c.format;

    // Adding 1 keeps a minus sign out of the file name: format -1 becomes image0.bmp.
    const std::string file = dir.File("image" + std::to_string(c.format + 1) + ".bmp");
    TFileStream out(file, fmCreate);
    out.WriteBuffer(image.data(), int(image.size()));
    std::string error;
    // A decoder from outside the library reads the file, so a mistake shared by the writer and
    // reader here can't hide.
    const Image decoded = DecodeWithHost("pillow", file, &error);
    ASSERT_FALSE(decoded.empty()) << error;
    EXPECT_TRUE(SamePixels(original, decoded)) << c.format;
  }
}

TEST(BitmapFileImage, MonochromeFormat) {
  ScratchDir dir;
  TBitmap bmp;
  Paint(bmp, {"kwkwkwkwkw", "wwwwkkkkww"});
  const Bytes image = CreateBitmapFileImage(bmp.Handle(), nullptr, 2);
  EXPECT_EQ(U16(image, 28), 1);
  // The 8 bytes are a table of two colours. Ten pixels at one bit fit into a single 4-byte word
  // for each of the two rows.
  EXPECT_EQ(image.size(), 14 + 40 + 8 + 2 * 4u);
  const std::string file = dir.File("mono.bmp");
  {
    TFileStream out(file, fmCreate);
    out.WriteBuffer(image.data(), int(image.size()));
  }
  std::string error;
  const Image decoded = DecodeWithHost("pillow", file, &error);
  ASSERT_FALSE(decoded.empty()) << error;
  EXPECT_TRUE(SamePixels(ImageFromBitmap(bmp.Handle()), decoded));
}

TEST(BitmapFileImage, NoBitmapIsNotValid) {
  try {
    CreateBitmapFileImage(nullptr, nullptr, -1);
    // Reached only if nothing was thrown. Catching by hand lets the message be compared too.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Bitmap image is not valid");
  }
}

TEST(BitmapFileImage, WriteWithAndWithoutLength) {
  TBitmap bmp;
  Paint(bmp, {"rg", "bw"});
  const Bytes image = CreateBitmapFileImage(bmp.Handle(), nullptr, 256);
  TMemoryStream with, without;
  WriteBitmapFileImage(&with, bmp.Handle(), nullptr, true, 256);
  WriteBitmapFileImage(&without, bmp.Handle(), nullptr, false, 256);
  // The optional prefix is the image size as a 4-byte integer. Two bytes are enough to spell it
  // out here: 14 + 40 + 1024 + 2 * 4 = 1086, or 3E 04.
  Bytes want{uint8_t(image.size()), uint8_t(image.size() >> 8), 0, 0};
  want.insert(want.end(), image.begin(), image.end());
  EXPECT_EQ(Contents(with), want);
  EXPECT_EQ(Contents(without), image);

  // As a DIB: the stream is back at 0.
  TMemoryStream dib;
  WriteBitmapAsDIB(&dib, &bmp, 256);
  EXPECT_EQ(dib.Position(), 0);
  EXPECT_EQ(Contents(dib), image);
}

// The bit count of the BMP image a bitmap block holds.
int BitsOfBlock(TMemoryStream& s, bool compressed) {
  // The position is moved here and not restored, so callers rewind before they read the block
  // again.
  s.SetPosition(0);
  TMemoryStream image;
  if (compressed) {
    ReadCompressedStream(&s, &image);
  } else {
    ReadPlainBlock(&s, &image);
  }
  const Bytes b = Contents(image);
  // The bit count is the 16-bit field at offset 28; an image too short to hold it gives -1 instead
  // of a read past the end.
  return b.size() > 30 ? U16(b, 28) : -1;
}

TEST(StreamBitmap, RoundTripsInEveryFormat) {
  TBitmap bmp;
  // Six colours are in use, so 16 entries keep them exactly, while two can't. That is why format 2
  // is checked for its size and bit count only.
  Paint(bmp, {"rgbwkyrgbwky", "kkkkkkwwwwww", "rrrrggggbbbb", "yrgbwkyrgbwk"});
  const Image original = ImageFromBitmap(bmp.Handle());
  for (bool compressed : {false, true})
    for (int format : {-1, 2, 16, 256}) {
      TMemoryStream s;
      WriteStreamBitmap(&s, &bmp, compressed, format);
      const int bits = BitsOfBlock(s, compressed);
      EXPECT_EQ(bits, format == -1 ? 24 : format == 2 ? 1 : format == 16 ? 4 : 8) << compressed << format;
      s.SetPosition(0);
      TBitmap back;
      ReadStreamBitmap(&s, &back, compressed);
      EXPECT_EQ(s.Position(), s.Size());
      ASSERT_EQ(back.Width(), 12);
      ASSERT_EQ(back.Height(), 4);
      if (format != 2) {
        EXPECT_TRUE(SamePixels(original, ImageFromBitmap(back.Handle()))) << compressed << format;
      }
    }
}

TEST(StreamBitmap, MonochromeTakesTwoColoursOnlyWhenCompressed) {
  TBitmap bmp;
  Paint(bmp, {"kwkw", "wkwk"});
  bmp.SetMonochrome(true);
  ASSERT_TRUE(bmp.Monochrome());
  TMemoryStream packed, plain;
  // Both calls ask for 256 colours. The compressed writer drops to one bit because the bitmap is
  // monochrome; the plain writer keeps to the 8 bits asked for.
  WriteStreamBitmap(&packed, &bmp, true, 256);
  WriteStreamBitmap(&plain, &bmp, false, 256);
  EXPECT_EQ(BitsOfBlock(packed, true), 1);
  EXPECT_EQ(BitsOfBlock(plain, false), 8);
  for (auto [s, compressed] : {std::pair{&packed, true}, std::pair{&plain, false}}) {
    s->SetPosition(0);
    TBitmap back;
    ReadStreamBitmap(s, &back, compressed);
    EXPECT_TRUE(SamePixels(ImageFromBitmap(bmp.Handle()), ImageFromBitmap(back.Handle())));
  }
}

}  // namespace
