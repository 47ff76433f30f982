// pixio_png: PngSuite and ImageMagick-made PNGs read against Pillow and
// ImageMagick; DIBs of every depth written and read back by them; malformed
// and truncated files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "format_fixtures.h"

using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

// Checks PNG reading and writing against Pillow and ImageMagick. Reading goes through Read, which
// loads a file by both of the library's entry points and requires the same 24-bit picture from
// each before handing it on for comparison. Written files are decoded by others and also inspected
// byte by byte, for which the helpers here walk the chunks of a PNG. The same helpers build the
// malformed files: they change one field and then repair the checksum, so that the reader gets as
// far as the defect being tested.
class PngTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

// What ReadGraphicFile gives, and that it is a 24-bit DIB; LoadPNGIntoBitmap
// gives the same picture as a 24-bit DIB section.
Image Read(const std::string& file, int* xPelsPerMeter = nullptr) {
  Dib dib(ReadGraphicFile(file.c_str()));
  EXPECT_TRUE(dib) << file << ": " << ErrorName(ImgError());
  // An empty picture is returned and *xPelsPerMeter is left as the caller set it.
  if (!dib) return {};
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib.get()));
  EXPECT_EQ(header->biBitCount, 24);
  // Copied out while the memory is locked; the header pointer must not be used after GlobalUnlock.
  const LONG xPels = header->biXPelsPerMeter;
  if (xPelsPerMeter) *xPelsPerMeter = xPels;
  GlobalUnlock(dib.get());
  const Image image = ImageFromDibHandle(dib.get());

  HBITMAP bitmap = LoadPNGIntoBitmap(file.c_str());
  EXPECT_TRUE(bitmap) << file << ": " << ErrorName(ImgError());
  if (bitmap) {
    DIBSECTION section{};
    // GetObject fills the whole DIBSECTION only for a DIB section. For a device-dependent bitmap
    // it returns the smaller size of a BITMAP, which fails here.
    EXPECT_EQ(GetObjectA(bitmap, sizeof section, &section), int(sizeof section)) << file << ": not a DIB section";
    EXPECT_EQ(section.dsBmih.biBitCount, 24) << file;
    EXPECT_EQ(section.dsBmih.biXPelsPerMeter, xPels) << file;
    EXPECT_TRUE(SamePixels(image, ImageFromBitmap(bitmap))) << file << ": the bitmap differs from the DIB";
    // The bitmap is a raw handle owned by this function, so it is deleted once its pixels have
    // been read.
    DeleteObject(bitmap);
  }
  return image;
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  // The bytes are widened before shifting, as a byte of 0x80 or more shifted by 24 would overflow
  // an int. 00 00 0E C4 in hex gives 3780. The caller makes sure that four bytes exist at that
  // offset.
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // The shift runs 24, 16, 8, 0, high byte first: 70000 becomes 00 01 11 70 in hex.
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial is
    // applied only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The offset of the first chunk of a type (its length field).
size_t FindChunk(const std::vector<uint8_t>& png, const char* type) {
  // Chunks start after the 8-byte signature, and each takes 12 bytes (length, type, CRC) besides
  // its data. IHDR with 13 data bytes at 8 leads to the next chunk at 33. The bound keeps the
  // length and type reads inside the file.
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(png, at))
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
  // No chunk can start at 0, where the signature is, so 0 means not found.
  return 0;
}

// Recomputes the CRC of the chunk at `at`, so that only the change made
// to its data is wrong.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> png, size_t at) {
  const uint32_t length = Be32(png, at);
  // The CRC covers the type and the data but not the length. For IHDR at 8 it is taken over bytes
  // 12 to 28 and stored at 29. The length field must be right, as it decides where the CRC goes.
  PutBe32(png, at + 8 + length, Crc32(png.data() + at + 4, 4 + length));
  return png;
}

std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  // IHDR's data starts at 16 with the width, then the height. Without the new CRC the file would
  // be refused for its checksum and not for its size.
  PutBe32(png, 16, width);
  PutBe32(png, 20, height);
  return WithCrc(png, 8);
}

}  // namespace

TEST_F(PngTest, PngSuiteMatchesTheReferenceDecoders) {
  const std::string suite = PngSuiteDir();
  ASSERT_FALSE(suite.empty()) << "PngSuite (libpng's Debian source) is missing: run scripts/setup.sh";
  std::vector<std::string> files;
  for (const std::string& name : FilesIn(suite, "*.png")) files.push_back(suite + "/" + name);
  for (const std::string& name : FilesIn(suite + "/interlaced", "*.png")) files.push_back(suite + "/interlaced/" + name);
  // With no files the loop below would pass without checking anything.
  ASSERT_FALSE(files.empty());
  for (const std::string& unixPath : files) {
    SCOPED_TRACE(unixPath);
    const std::string file = ToWindowsPath(unixPath);
    // Pillow clips 16-bit grey (its mode I) to white; it truncates 16-bit
    // samples to 8 bits where libpng rounds.
    const bool grey16 = unixPath.find("0g16") != std::string::npos;
    // The 16-bit sample 0x12FF shows the difference: cut to its high byte it is 18, rounded it is
    // 19.
    const int tolerance = unixPath.find("16") != std::string::npos ? 1 : 0;
    EXPECT_TRUE(SamePixels(grey16 ? MagickPage(file, 0) : Reference(file), Read(file), tolerance));
  }
}

TEST_F(PngTest, HostMadeFilesMatchPillow) {
  WritePpm(Gradient(37, 23), dir.File("source.ppm"));
  const std::string src = ShellQuote(dir.UnixFile("source.ppm"));
  // A left-to-right alpha ramp over the gradient.
  const std::string alpha = "convert " + src + " \\( +clone -fx 'i/w' \\) -alpha off -compose copy_opacity -composite ";
  struct Case {
    const char* name;
    std::string command;  // writes the file named last
    // The cases built on the alpha ramp get 1, since a 24-bit DIB has no alpha and blending may
    // round differently; the others must match exactly.
    int tolerance;
  } cases[] = {
      {"interlaced true colour", "convert " + src + " -interlace PNG PNG24:", 0},
      {"interlaced palette", "convert " + src + " -colors 50 -interlace PNG PNG8:", 0},
      {"alpha ramp", alpha + "PNG32:", 1},
      {"interlaced 16-bit alpha ramp", alpha + "-depth 16 -interlace PNG PNG64:", 1},
      {"palette with partial transparency", alpha + "-colors 40 PNG8:", 1},
      {"grey with alpha", alpha + "-colorspace gray -define png:color-type=4 ", 1},
      {"2-bit grey", "convert " + src + " -colorspace gray -depth 2 ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is joined directly to the command, so it lands behind a prefix such as PNG24: where
    // there is one. Commands without a prefix end in a space and leave the format to the .png
    // extension.
    ASSERT_TRUE(Host(c.command + ShellQuote(dir.UnixFile("case.png"))));
    const std::string file = dir.File("case.png");
    EXPECT_TRUE(SamePixels(Reference(file), Read(file), c.tolerance));
  }

  // The resolution reaches the DIB.
  ASSERT_TRUE(Host("convert " + src + " -units PixelsPerCentimeter -density 40 " + ShellQuote(dir.UnixFile("dpi.png"))));
  // 40 pixels per centimetre are 4000 per metre. Starting from 0 makes a failed read show up here
  // too.
  int xPelsPerMeter = 0;
  Read(dir.File("dpi.png"), &xPelsPerMeter);
  EXPECT_EQ(xPelsPerMeter, 4000);
}

TEST_F(PngTest, WritesEveryDepthSoOthersReadTheSamePixels) {
  struct Case {
    int bits, colours;
    // The file's depth follows the DIB and not the number of colours used: 5 colours at 4 bits
    // stay at 4, and 3 colours at 8 bits stay at 8. DIBs of 16, 24 and 32 bits all become 8-bit
    // RGB.
    int pngDepth, colourType;  // in the file's IHDR: 3 palette, 2 RGB
  } cases[] = {{1, 2, 1, 3},  {1, 0, 1, 3},  {4, 16, 4, 3}, {4, 5, 4, 3},   {8, 256, 8, 3},
               {8, 3, 8, 3},  {16, 0, 8, 2}, {24, 0, 8, 2}, {32, 0, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.colours) + " colours");
    Image source = c.colours ? Pattern(41, 9, c.colours) : Gradient(41, 9);
    if (c.bits == 1 && c.colours == 0)
      for (Rgba& p : source.pixels) p = (p.r > 127) ? Rgba{200, 30, 30} : Rgba{20, 40, 220};
    if (c.bits == 16) source = Exact555(source);
    Dib dib(MakeDib(source, c.bits));
    ASSERT_TRUE(dib);
    const std::string file = dir.File("out.png");
    ASSERT_EQ(WriteGraphicFile(file.c_str(), dib.get()), 0) << ErrorName(ImgError());
    EXPECT_EQ(ImgError(), 0);
    EXPECT_TRUE(SamePixels(source, Reference(file)));
    EXPECT_TRUE(SamePixels(source, MagickPage(file, 0)));
    EXPECT_TRUE(SamePixels(source, Read(file)));
    const std::vector<uint8_t> bytes = ReadBytes(file);
    // The signature and the whole IHDR chunk take 33 bytes, which the fixed offsets below rely on.
    // Depth and colour type follow the two 4-byte sizes that start at 16, hence 24 and 25.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes[24], c.pngDepth);
    EXPECT_EQ(bytes[25], c.colourType);
    const size_t phys = FindChunk(bytes, "pHYs");
    ASSERT_NE(phys, 0u) << "the resolution is written";
    // Pixels per metre along x, the first field of the chunk's data. 96 dots per inch divided by
    // 0.0254 is 3779.5, rounded to 3780.
    EXPECT_EQ(Be32(bytes, phys + 8), 3780u);
  }
}

TEST_F(PngTest, BadFilesGiveNoDibAndAnError) {
  ASSERT_TRUE(Host("convert " + [&] {
    WritePpm(Gradient(64, 64), dir.File("source.ppm"));
    return ShellQuote(dir.UnixFile("source.ppm"));
  }() + " -define png:compression-level=0 PNG24:" + ShellQuote(dir.UnixFile("good.png"))));
  const std::vector<uint8_t> good = ReadBytes(dir.File("good.png"));
  // Chunk starts, used below as cutting points and to reach the compressed data and its CRC.
  const size_t idat = FindChunk(good, "IDAT"), iend = FindChunk(good, "IEND");
  ASSERT_NE(idat, 0u);
  ASSERT_NE(iend, 0u);
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  auto patched = [&](size_t at, uint8_t value) {
    auto b = good;
    // XOR with a nonzero value is certain to change the byte, whatever the host tool wrote there.
    b[at] ^= value;
    return b;
  };
  const std::array<uint8_t, 8> signature{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // A file without the signature is not a PNG, even when empty; once the signature is there, a
    // short file is truncated. 70000 fails on the width alone, while 65535 by 65535 asks for about
    // 4.29 billion pixels. The garbled stream gets a matching CRC, so the error has to come from
    // decompression and not from the checksum.
    int error;
  } cases[] = {
      {"empty", {}, pixio::kErrNotThisFormat},
      {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, pixio::kErrNotThisFormat},
      {"signature only", {signature.begin(), signature.end()}, pixio::kErrTruncated},
      {"half a header", cut(20), pixio::kErrTruncated},
      {"header checksum wrong", patched(29, 0x55), pixio::kErrCorrupt},
      {"zero width", WithSize(good, 0, 64), pixio::kErrCorrupt},
      {"too wide", WithSize(good, 70000, 64), pixio::kErrTooLarge},
      {"too large", WithSize(good, 65535, 65535), pixio::kErrTooLarge},
      {"width beyond PNG's range", WithSize(good, 0x80000000u, 64), pixio::kErrTooLarge},
      {"pixel data cut in half", cut(idat + (iend - idat) / 2), pixio::kErrTruncated},
      {"pixel data checksum wrong", patched(idat + 8 + Be32(good, idat) + 3, 0x55), pixio::kErrCorrupt},
      {"compressed stream garbled", WithCrc(patched(idat + 8, 0xFF), idat), pixio::kErrCorrupt},
      {"end chunk missing", cut(iend), pixio::kErrTruncated},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("bad.png");
    WriteBytes(file, c.file);
    EXPECT_EQ(ReadGraphicFile(file.c_str()), nullptr) << c.name;
    EXPECT_EQ(ImgError(), c.error) << c.name << ": " << ErrorName(ImgError());
    // Both entry points must refuse the file with the same code.
    EXPECT_EQ(LoadPNGIntoBitmap(file.c_str()), nullptr) << c.name;
    EXPECT_EQ(ImgError(), c.error) << c.name << ": " << ErrorName(ImgError());
  }
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one list.
  for (auto* read : {+[](LPCSTR n) { return ReadGraphicFile(n) != nullptr; },
                     +[](LPCSTR n) { return LoadPNGIntoBitmap(n) != nullptr; }}) {
    EXPECT_FALSE(read(dir.File("missing.png").c_str()));
    EXPECT_EQ(ImgError(), pixio::kErrFileNotFound);
    EXPECT_FALSE(read(nullptr));
    EXPECT_EQ(ImgError(), pixio::kErrInvalidArgument);
  }
}

TEST_F(PngTest, FailedWritesReturnTheirCodeAndLeaveTheTargetAlone) {
  const std::string file = dir.File("keep.png");
  WriteBytes(file, {4, 5, 6});
  // 16 zeroed bytes are a valid memory handle but too small for the 40-byte BITMAPINFOHEADER.
  Dib garbage(GlobalAlloc(GHND, 16));
  Dib dib(MakeDib(Gradient(4, 4), 24));
  struct Case {
    const char* name;
    std::string target;
    // Borrowed: the Dib objects above own the handles and outlive the cases.
    HGLOBAL dib;
    int error;
  } cases[] = {
      {"no DIB", file, nullptr, pixio::kErrBadDib},
      {"not a DIB", file, garbage.get(), pixio::kErrBadDib},
      {"no such folder", dir.File("none\\x.png"), dib.get(), pixio::kErrCannotCreate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteGraphicFile(c.target.c_str(), c.dib), c.error) << c.name;
    EXPECT_EQ(ImgError(), c.error) << c.name;
  }
  // The first two cases aimed at this file, so a writer that opened its target before checking the
  // DIB would have emptied it.
  EXPECT_EQ(ReadBytes(file), (std::vector<uint8_t>{4, 5, 6}));
}
