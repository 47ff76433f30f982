// pixio_pcx: PCX and DCX files made by netpbm and ImageMagick read against
// independent decoders; what it writes read back by them; bad files.
#include <gtest/gtest.h>

#include "format_fixtures.h"

using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

// Checks PCX and DCX reading and writing from both sides. For reading, host tools make a file from
// a known picture, and the library's pixels are compared with that picture and with another
// decoder's. For writing, the library's file goes back through host decoders and through its own
// loader. Damaged inputs are made by cutting or patching a file the library has just written, so
// that a chosen defect decides the error. Results come through ImgError, which later calls
// overwrite, so it is read straight after the call it belongs to.
class PcxTest : public ::testing::Test {
 protected:
  ScratchDir dir;

  // A host-made file: the picture as PPM, then the command with {in} and {out}.
  std::string Make(const Image& picture, const std::string& tool, const std::string& name) {
    WritePpm(picture, dir.File("source.ppm"));
    const std::string out = dir.File(name);
    std::string command = tool;
    // Both placeholders must be in the tool string: find would give npos for a missing one, and
    // replace then throws std::out_of_range. The paths go in quoted because the command runs
    // through a shell, which also handles the "> {out}" redirection.
    command.replace(command.find("{in}"), 4, ShellQuote(dir.UnixFile("source.ppm")));
    command.replace(command.find("{out}"), 5, ShellQuote(ToUnixPath(out)));
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed command the
    // caller still gets the path, and its own load reports the rest.
    EXPECT_TRUE(Host(command));
    return out;
  }
};

// Takes ownership of the bitmap, so a loader's result can be passed straight in. A null handle is
// recorded as a failure and becomes an empty Image, which lets the caller go on to its comparison.
Image Loaded(HBITMAP bitmap) {
  Bitmap owned(bitmap);
  EXPECT_TRUE(owned) << "error " << ErrorName(ImgError());
  return owned ? ImageFromBitmap(owned.get()) : Image();
}

}  // namespace

TEST_F(PcxTest, ReadsEveryLayoutLikeTheReferenceDecoders) {
  struct Case {
    const char* name;
    // 0 selects the gradient instead of a pattern with a fixed number of colours.
    int colours;
    const char* tool;
    const char* decoder;
  } cases[] = {
      {"1 bit, 1 plane", 2, "ppmtopcx {in} > {out}", "netpbm"},
      {"1 bit, 2 planes", 4, "ppmtopcx {in} > {out}", "pillow"},
      {"1 bit, 3 planes", 8, "ppmtopcx {in} > {out}", "netpbm"},
      {"1 bit, 4 planes", 16, "ppmtopcx {in} > {out}", "pillow"},
      {"2 bits packed", 4, "ppmtopcx -packed {in} > {out}", "netpbm"},
      {"4 bits packed", 16, "ppmtopcx -packed {in} > {out}", "netpbm"},
      {"8 bits, 256 palette", 200, "ppmtopcx -8bit {in} > {out}", "pillow"},
      {"24 bits, 3 planes", 0, "ppmtopcx -24bit {in} > {out}", "pillow"},
      {"ImageMagick palette", 100, "convert {in} -type palette {out}", "pillow"},
      {"ImageMagick true colour", 0, "convert {in} -type truecolor {out}", "pillow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd width leaves rows that do not end on a byte boundary: 37 pixels at 1 bit fill 4
    // bytes and 5 bits of a fifth. A reader that takes the padding for pixels shifts or widens the
    // picture.
    const Image source = c.colours ? Pattern(37, 11, c.colours) : Gradient(37, 11);
    const std::string file = Make(source, c.tool, "in.pcx");
    const Image ours = Loaded(LoadPCXIntoBitmap(file.c_str(), nullptr));
    std::string error;
    const Image reference = DecodeWithHost(c.decoder, file, &error);
    // Without this check, two failed decodes could compare as equal empty pictures.
    ASSERT_FALSE(reference.empty()) << error;
    EXPECT_TRUE(SamePixels(reference, ours));
    // Matching the decoder alone could hide an error both share, so the pixels are also held
    // against the picture the file was made from.
    EXPECT_TRUE(SamePixels(source, ours));
  }
}

TEST_F(PcxTest, WritesEveryDepthSoOthersReadTheSamePixels) {
  struct Case {
    // Counts below the depth's maximum, such as 5 colours at 4 bits, cover palettes that are only
    // partly used. 41 by 9 gives 369 pixels, enough to hold all 256 colours of the largest
    // pattern.
    int bits, colours;
  } cases[] = {{1, 2}, {1, 0}, {4, 16}, {4, 5}, {8, 256}, {8, 3}, {16, 0}, {24, 0}, {32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.colours) + " colours");
    // 1 bit with 0 colours: two colours that are not black and white.
    Image source = c.colours ? Pattern(41, 9, c.colours) : Gradient(41, 9);
    // The gradient is split on its red channel: above 127 becomes the red colour, the rest the
    // blue one. A writer that assumed black and white for 1 bit would lose both.
    if (c.bits == 1 && c.colours == 0)
      for (Rgba& p : source.pixels) p = (p.r > 127) ? Rgba{200, 30, 30} : Rgba{20, 40, 220};
    // A 16-bit bitmap keeps 5 bits a channel, so the source is first reduced to values it can
    // hold. Otherwise MakeBitmap would already change the pixels and the comparisons would fail
    // whatever the writer did.
    if (c.bits == 16) source = Exact555(source);
    Bitmap bitmap(MakeBitmap(source, c.bits));
    ASSERT_TRUE(bitmap);
    const std::string file = dir.File("out.pcx");
    ASSERT_TRUE(SaveBitmapInPCXFormat(file.c_str(), bitmap.get(), nullptr)) << ErrorName(ImgError());
    EXPECT_TRUE(SamePixels(source, Reference(file)));
    std::string error;
    EXPECT_TRUE(SamePixels(source, DecodeWithHost("netpbm", file, &error))) << error;
    EXPECT_TRUE(SamePixels(source, Loaded(LoadPCXIntoBitmap(file.c_str(), nullptr))));
  }
}

TEST_F(PcxTest, DcxPagesFromImageMagick) {
  const Image pages[] = {Pattern(13, 7, 2), Pattern(20, 5, 16), Gradient(9, 9)};
  std::string inputs;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "page" + std::to_string(i) + ".ppm";
    WritePpm(pages[i], dir.File(name));
    // The names go in page order, since the order on the command line sets the page index compared
    // below.
    inputs += ShellQuote(dir.UnixFile(name)) + " ";
  }
  ASSERT_TRUE(Host("convert " + inputs + ShellQuote(dir.UnixFile("book.dcx"))));
  const std::string file = dir.File("book.dcx");
  EXPECT_EQ(GetNumberOfImagesInDCXFile(file.c_str()), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    const Image ours = Loaded(LoadDCXIntoBitmap(file.c_str(), i, nullptr));
    EXPECT_TRUE(SamePixels(pages[i], ours));
    EXPECT_TRUE(SamePixels(MagickPage(file, i), ours));
  }
  // Pages count from 0, so index 3 is the first one past the end of this three-page file.
  EXPECT_EQ(LoadDCXIntoBitmap(file.c_str(), 3, nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrPageRange);
}

TEST_F(PcxTest, MakeDcxThenAppendPages) {
  const std::string file = dir.File("new.dcx");
  ASSERT_TRUE(MakeDCXFile(file.c_str(), nullptr));
  EXPECT_EQ(GetNumberOfImagesInDCXFile(file.c_str()), 0);
  // A count of 0 is also what a failed call returns; only the error code tells an empty file from
  // an unreadable one.
  EXPECT_EQ(ImgError(), 0);
  const Image pages[] = {Pattern(10, 6, 2), Gradient(17, 8), Pattern(5, 5, 200)};
  for (const Image& page : pages) {
    // The 5-pixel-wide page is stored with a palette and the others as 24 bits, so one file mixes
    // depths and page sizes.
    Bitmap bitmap(MakeBitmap(page, page.width == 5 ? 8 : 24));
    ASSERT_TRUE(SaveBitmapInDCXFormat(file.c_str(), bitmap.get(), nullptr)) << ErrorName(ImgError());
  }
  EXPECT_EQ(GetNumberOfImagesInDCXFile(file.c_str()), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    EXPECT_TRUE(SamePixels(pages[i], MagickPage(file, i)));
    EXPECT_TRUE(SamePixels(pages[i], Loaded(LoadDCXIntoBitmap(file.c_str(), i, nullptr))));
  }
}

TEST_F(PcxTest, BadFilesGiveNoBitmapAndAnError) {
  Bitmap bitmap(MakeBitmap(Pattern(30, 20, 200), 8));
  const std::string good = dir.File("good.pcx");
  ASSERT_TRUE(SaveBitmapInPCXFormat(good.c_str(), bitmap.get(), nullptr));
  const std::vector<uint8_t> bytes = ReadBytes(good);
  // n must not exceed the file's size, or the end iterator would lie outside the vector.
  auto cut = [&](size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)); };
  // Works on a copy, so the cases do not add up: every one starts from the same good bytes.
  auto patched = [&](size_t at, uint8_t value) {
    auto b = bytes;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // Length is judged before content: the six-byte text file does not start like a PCX, yet it
    // counts as truncated. The 128 is the header and the 769 the palette with its marker byte, so
    // "half the data" ends inside the pixel rows. "huge" sets the high bytes of the right edge,
    // the bottom edge and the bytes per line together; had the row length stayed at its old value,
    // the file would fail as corrupt, like the case before it, instead of as too large.
    int error;
  } cases[] = {
      {"empty", {}, pixio::kErrTruncated},
      {"half a header", cut(64), pixio::kErrTruncated},
      {"header only", cut(128), pixio::kErrTruncated},
      {"half the data", cut(128 + (bytes.size() - 128 - 769) / 2), pixio::kErrTruncated},
      {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}, pixio::kErrTruncated},
      {"not a PCX", patched(0, 0x89), pixio::kErrNotThisFormat},
      {"3 bits per pixel", patched(3, 3), pixio::kErrUnsupported},
      {"bytes per line too small", patched(66, 2), pixio::kErrCorrupt},
      {"huge", [&] { auto b = patched(9, 0xFF); b[11] = 0xFF; b[67] = 0xFF; return b; }(), pixio::kErrTooLarge},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("bad.pcx");
    WriteBytes(file, c.file);
    EXPECT_EQ(LoadPCXIntoBitmap(file.c_str(), nullptr), nullptr) << c.name;
    EXPECT_EQ(ImgError(), c.error) << c.name << ": " << ErrorName(ImgError());
  }
  EXPECT_EQ(LoadPCXIntoBitmap(dir.File("missing.pcx").c_str(), nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrFileNotFound);
}

TEST_F(PcxTest, BadDcxFilesGiveAnError) {
  // A good two-page file, cut and patched.
  const std::string good = dir.File("good.dcx");
  ASSERT_TRUE(MakeDCXFile(good.c_str(), nullptr));
  Bitmap first(MakeBitmap(Pattern(16, 8, 16), 4)), second(MakeBitmap(Pattern(40, 30, 200), 8));
  ASSERT_TRUE(SaveBitmapInDCXFormat(good.c_str(), first.get(), nullptr));
  ASSERT_TRUE(SaveBitmapInDCXFormat(good.c_str(), second.get(), nullptr));
  const std::vector<uint8_t> bytes = ReadBytes(good);
  // The page table follows the 4-byte signature with one little-endian offset per page, so the
  // second page's entry is at byte 8. Bytes 34 12 00 00 (hex) would give 4660.
  const uint32_t secondPage = uint32_t(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24);
  ASSERT_LT(secondPage, bytes.size());
  auto cut = [&](size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)); };
  // Overwrites one table entry, low byte first: 10000000 is stored as 80 96 98 00 in hex.
  auto offset = [&](size_t at, uint32_t value) {
    auto b = bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (8 * i));
    return b;
  };
  auto patched = [&](size_t at, uint8_t value) {
    auto b = bytes;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // Counting reads the table but not the pages. A bad offset therefore fails the count, while
    // damage inside the second page leaves it at 2 and shows only on loading. With 100 bytes both
    // pages' offsets are present and the file still counts as truncated. Offset 12 points back
    // into the table, just behind the entry that holds it.
    int countError;  // 0: two pages counted
    int pageError;   // of the second page
  } cases[] = {
      {"empty", {}, pixio::kErrTruncated, pixio::kErrTruncated},
      {"signature only", cut(4), pixio::kErrTruncated, pixio::kErrTruncated},
      {"a ZIP file", {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0}, pixio::kErrNotThisFormat, pixio::kErrNotThisFormat},
      {"page table cut", cut(100), pixio::kErrTruncated, pixio::kErrTruncated},
      {"page beyond the end", offset(8, 10000000), pixio::kErrTruncated, pixio::kErrTruncated},
      {"page inside the table", offset(8, 12), pixio::kErrCorrupt, pixio::kErrCorrupt},
      {"second page cut short", cut(secondPage + 300), 0, pixio::kErrTruncated},
      {"second page no PCX", patched(secondPage, 0x55), 0, pixio::kErrNotThisFormat},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("bad.dcx");
    WriteBytes(file, c.file);
    EXPECT_EQ(GetNumberOfImagesInDCXFile(file.c_str()), c.countError ? 0 : 2) << c.name;
    // The previous round ended with an error, so an expected 0 here also shows that a successful
    // call resets the code.
    EXPECT_EQ(ImgError(), c.countError) << c.name << ": " << ErrorName(ImgError());
    EXPECT_EQ(LoadDCXIntoBitmap(file.c_str(), 1, nullptr), nullptr) << c.name;
    EXPECT_EQ(ImgError(), c.pageError) << c.name << ": " << ErrorName(ImgError());
    // Appending to a bad file fails and leaves it as it was.
    if (c.countError) {
      // The two cases that damage only the second page are left out, because their table can still
      // be read.
      EXPECT_FALSE(SaveBitmapInDCXFormat(file.c_str(), first.get(), nullptr)) << c.name;
      EXPECT_EQ(ReadBytes(file), c.file) << c.name;
    }
  }
  const std::string file = dir.File("bad.dcx");
  WriteBytes(file, bytes);
  // The good bytes are back in place, so only the index is wrong: 2 is one past the last page and
  // -1 is below the first.
  EXPECT_EQ(LoadDCXIntoBitmap(file.c_str(), 2, nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrPageRange);
  EXPECT_EQ(LoadDCXIntoBitmap(file.c_str(), -1, nullptr), nullptr);
  EXPECT_EQ(ImgError(), pixio::kErrPageRange);
  EXPECT_EQ(GetNumberOfImagesInDCXFile(dir.File("missing.dcx").c_str()), 0);
  EXPECT_EQ(ImgError(), pixio::kErrFileNotFound);
}

TEST_F(PcxTest, FailedSavesLeaveTheTargetAlone) {
  const std::string file = dir.File("keep.pcx");
  WriteBytes(file, {1, 2, 3});
  EXPECT_FALSE(SaveBitmapInPCXFormat(file.c_str(), nullptr, nullptr));
  EXPECT_EQ(ImgError(), pixio::kErrBadBitmap);
  // Would fail if the writer opened, and so emptied, the target before looking at the bitmap.
  EXPECT_EQ(ReadBytes(file), (std::vector<uint8_t>{1, 2, 3}));

  Bitmap bitmap(MakeBitmap(Pattern(4, 4, 2), 1));
  EXPECT_FALSE(SaveBitmapInPCXFormat(dir.File("no\\such\\folder\\x.pcx").c_str(), bitmap.get(), nullptr));
  EXPECT_EQ(ImgError(), pixio::kErrCannotCreate);
  // Saving to a DCX only appends; the file has to be created with MakeDCXFile first.
  EXPECT_FALSE(SaveBitmapInDCXFormat(dir.File("missing.dcx").c_str(), bitmap.get(), nullptr));
  EXPECT_EQ(ImgError(), pixio::kErrFileNotFound);

  // Nothing but the target is left in the folder after a save.
  ASSERT_TRUE(SaveBitmapInPCXFormat(file.c_str(), bitmap.get(), nullptr));
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(dir.File("*").c_str(), &found);
  int files = 0;
  // FindFirstFileA has already filled in the first entry, so it is counted before asking for the
  // next. The directory test drops "." and "..".
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  // The one file is keep.pcx. The count also covers the failed saves above: a leftover temporary
  // file or a newly created missing.dcx would raise it.
  EXPECT_EQ(files, 1);
}
