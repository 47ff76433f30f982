// The file object: version 2 parts read at their offsets, a read-modify-write
// that keeps every part, and the object's life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"
#include "pixio_targa.h"
#include "tga_object.h"
#include "tga_records.h"

using namespace orvo::test;
using namespace targa_test;
namespace tga = orvo::targa;

namespace {

// Low byte first, the byte order of TGA files, whatever the order of the machine running the test.
void Put16(std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// The comma operator fixes the order, so the low half is appended before the high half.
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, uint16_t(v)), Put16(b, uint16_t(v >> 16)); }

// A version 2 file with every part: 4 x 3 true colour whose lines are
// stored top line first but found through the scan-line table, a developer
// area at 1000 with two fields, extension area, stamp and correction table.
struct FullFile {
  std::vector<uint8_t> bytes;
  Image picture{4, 3};
  std::vector<uint8_t> correction = std::vector<uint8_t>(2048);
  const uint8_t field1[5] = {'a', 'l', 'p', 'h', 'a'};
  const uint8_t field2[3] = {1, 2, 3};

  // Parts are appended in file order and each offset is taken from the size just before its part:
  // lines at 24, directory at 1000, field data at 1022, scan-line table at 1030, stamp at 1042,
  // correction table at 1080, extension area at 3128, footer at 3623. The area and the footer come
  // last because they record where the others are.
  FullFile() {
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) picture.at(x, y) = Rgba{uint8_t(60 * x), uint8_t(100 * y), uint8_t(x * y * 20), 255};
    for (size_t i = 0; i < correction.size(); ++i) correction[i] = uint8_t(i * 7);
    tga::Header h;
    h.idLength = 6, h.imageType = 2, h.width = 4, h.height = 3, h.depth = 24;
    bytes.resize(tga::kHeaderSize);
    tga::WriteHeader(h, bytes.data());
    // Six bytes with the terminating zero, matching idLength; a different length would shift the
    // image data away from where the header says it is.
    bytes.insert(bytes.end(), {'h', 'e', 'l', 'l', 'o', 0});
    uint32_t lineAt[3];
    for (int y = 0; y < 3; ++y) {  // file line n is picture row 2 - n; store row 0 first
      // With 12 bytes to a line, lineAt becomes {48, 36, 24}. A reader that ignored the table and
      // took the lines in sequence would show the picture upside down, so a correct load proves
      // the table was used.
      lineAt[2 - y] = uint32_t(bytes.size());
      for (int x = 0; x < 4; ++x) bytes.insert(bytes.end(), {picture.at(x, y).b, picture.at(x, y).g, picture.at(x, y).r});
    }
    bytes.resize(1000, 0);
    Put16(bytes, 2);
    // An entry is a 16-bit tag, a 32-bit offset and a 32-bit size, 10 bytes in all. The data thus
    // starts at 1000 + 2 + 2 x 10 = 1022, and the second field 5 bytes later at 1027. These
    // numbers are fixed, so changing the number or length of the fields means changing them too.
    Put16(bytes, 7), Put32(bytes, 1022), Put32(bytes, 5);
    Put16(bytes, 9), Put32(bytes, 1027), Put32(bytes, 3);
    bytes.insert(bytes.end(), field1, field1 + 5);
    bytes.insert(bytes.end(), field2, field2 + 3);
    const uint32_t scan = uint32_t(bytes.size());
    for (uint32_t at : lineAt) Put32(bytes, at);
    const uint32_t stamp = uint32_t(bytes.size());
    // One byte each for width and height, then the pixels. The stamp's lines follow in file order,
    // bottom line first, unlike the image's own.
    bytes.insert(bytes.end(), {4, 3});
    bytes.insert(bytes.end(), bytes.begin() + lineAt[0], bytes.begin() + lineAt[0] + 12);
    bytes.insert(bytes.end(), bytes.begin() + lineAt[1], bytes.begin() + lineAt[1] + 12);
    bytes.insert(bytes.end(), bytes.begin() + lineAt[2], bytes.begin() + lineAt[2] + 12);
    const uint32_t cc = uint32_t(bytes.size());
    bytes.insert(bytes.end(), correction.begin(), correction.end());
    tga::Extension e;
    std::strcpy(e.author, "Ann");
    std::strcpy(e.comments[0], "first line");
    std::strcpy(e.software, "orvo");
    e.versionNumber = 123, e.versionLetter = 'b';
    e.stamp[0] = 12, e.stamp[1] = 31, e.stamp[2] = 1999, e.stamp[3] = 23;
    e.gamma[0] = 22, e.gamma[1] = 10;
    e.colorCorrectionOffset = cc, e.stampOffset = stamp, e.scanLineOffset = scan, e.attributes = 3;
    const uint32_t ext = uint32_t(bytes.size());
    bytes.resize(bytes.size() + tga::kExtensionSize);
    tga::WriteExtension(e, bytes.data() + ext);
    bytes.resize(bytes.size() + tga::kFooterSize);
    tga::WriteFooter({ext, 1000}, bytes.data() + bytes.size() - tga::kFooterSize);
  }
};

TEST(FileObject, VersionTwoPartsAreReadAtTheirOffsets) {
  FullFile full;
  ScratchDir dir;
  const std::string path = dir.File("full.tga");
  WriteBytes(path, full.bytes);
  EXPECT_TRUE(SamePixels(full.picture, LoadThroughDib(path))) << "lines found through the scan-line table";

  HGLOBAL tga = OpenTGAFile(path.c_str(), 0);
  ASSERT_TRUE(tga);
  // Opening alone does not bring these parts in: each call loads one into the object, and the
  // checks below read them from there. The directory is read before the fields it describes.
  EXPECT_TRUE(GetTGADevDir(tga));
  EXPECT_TRUE(GetTGADevField(tga));
  EXPECT_TRUE(GetTGAClrCorrTable(tga));
  EXPECT_TRUE(GetTGAPostageStamp(tga));
  {
    // The inner block ends the locks before the object is handed back to the library below.
    tga::Locked<tga::TGAOriginalFile> f(tga);
    EXPECT_EQ(f->version, 2);
    EXPECT_STREQ(f->id, "hello");
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    EXPECT_STREQ(e->ext.author, "Ann");
    EXPECT_EQ(e->ext.versionLetter, 'b');
    EXPECT_EQ(e->devCount, 2);
    tga::Locked<uint8_t> dirBytes(e->devDir);
    uint32_t offset;
    // The offset follows the 2-byte tag and so is not aligned for a direct 32-bit read. Its value
    // is 1022 - 1020 = 2, no longer a place in the file.
    std::memcpy(&offset, dirBytes.get() + 2, 4);
    EXPECT_EQ(offset, 1022u - (1000 + 10 * 2)) << "offsets count from the end of the directory's entries";
    tga::Locked<uint8_t> data(e->devData);
    // Both fields lie end to end in one block: five letters, then the bytes 1, 2 and 3 written as
    // octal escapes.
    EXPECT_EQ(std::memcmp(data.get(), "alpha\1\2\3", 8), 0);
    tga::Locked<uint8_t> cc(e->colorCorrection);
    EXPECT_EQ(std::memcmp(cc.get(), full.correction.data(), 2048), 0);
    EXPECT_EQ(e->stampWidth, 4);
    EXPECT_EQ(e->stampHeight, 3);
  }
  HBITMAP stamp = CopyTGAStampIntoBitmap(tga);
  ASSERT_TRUE(stamp);
  // The stamp has the image's own size and pixels, so it can be compared with the full picture.
  EXPECT_TRUE(SamePixels(full.picture, ImageFromBitmap(stamp)));
  DeleteObject(stamp);
  EXPECT_TRUE(CloseTGAFile(tga));
  EXPECT_EQ(ReadBytes(path), full.bytes) << "closing a file opened for reading writes nothing";
}

TEST(FileObject, AReadModifyWriteKeepsEveryPart) {
  FullFile full;
  ScratchDir dir;
  const std::string path = dir.File("rmw.tga");
  WriteBytes(path, full.bytes);
  HGLOBAL tga = OpenTGAFile(path.c_str(), 2);
  ASSERT_TRUE(tga);
  // All four parts are loaded before anything is written, as the file they come from is about to
  // be replaced by the new one.
  ASSERT_TRUE(GetTGADevDir(tga) && GetTGADevField(tga) && GetTGAClrCorrTable(tga) && GetTGAPostageStamp(tga));
  HBITMAP bitmap = GetTGADimensions(tga, FALSE);
  ASSERT_TRUE(bitmap);
  // The decode fills the bitmap that GetTGADimensions made, though it is not passed in.
  // PutTGADimensions then names the same bitmap as the source for the encode, so it must live
  // until the encode is done.
  ASSERT_TRUE(DecodeTGAImage(tga, nullptr));
  ASSERT_TRUE(PutTGADimensions(bitmap, nullptr, tga));
  {
    tga::Locked<tga::TGAOriginalFile> f(tga);
    // Bit 8 turns type 2 into type 10, run-length true colour. It is set after PutTGADimensions
    // and before the encode, and the written header is checked for 10 below.
    f->imageType |= 8;  // and run-length coded this time
  }
  ASSERT_TRUE(EncodeTGAImage(tga, nullptr)) << GetTGAError();
  ASSERT_TRUE(CloseTGAFile(tga)) << GetTGAError();
  DeleteObject(bitmap);

  const std::vector<uint8_t> b = ReadBytes(path);
  ASSERT_GT(b.size(), 26u);
  // The text is 17 characters, and the 18th byte compared is the zero that ends the signature.
  EXPECT_EQ(std::memcmp(b.data() + b.size() - 18, "TRUEVISION-XFILE.", 18), 0);
  // The footer is the last 26 bytes: the extension offset, the developer offset, then the 18 bytes
  // of signature.
  const uint32_t ext = Le32(b, b.size() - 26), dev = Le32(b, b.size() - 22);
  // Keeps the fixed offsets read below inside the vector; the last of them, 494, is the area's
  // final byte.
  ASSERT_LE(ext + 495, b.size());
  EXPECT_EQ(Le16(b, ext), 495);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 2]), "Ann");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 426]), "orvo");
  EXPECT_EQ(Le16(b, ext + 467), 123);
  EXPECT_EQ(b[ext + 469], 'b');
  // The date and time are 16-bit values starting at 367, so the year, the third of them, is at
  // 371.
  EXPECT_EQ(Le16(b, ext + 371), 1999);
  EXPECT_EQ(b[ext + 494], 3);
  // Developer fields: same tags, offsets that still point at their data.
  ASSERT_NE(dev, 0u);
  ASSERT_EQ(Le16(b, dev), 2);
  EXPECT_EQ(Le16(b, dev + 2), 7);
  EXPECT_EQ(Le16(b, dev + 12), 9);
  // The fields may have moved in the new file, so the data is reached through the entries' offsets
  // and not looked for at 1022 and 1027.
  EXPECT_EQ(std::memcmp(&b[Le32(b, dev + 4)], full.field1, 5), 0);
  EXPECT_EQ(Le32(b, dev + 8), 5u);
  EXPECT_EQ(std::memcmp(&b[Le32(b, dev + 14)], full.field2, 3), 0);
  // Correction table and stamp as they were.
  const uint32_t cc = Le32(b, ext + 482), stamp = Le32(b, ext + 486), scan = Le32(b, ext + 490);
  ASSERT_NE(cc, 0u);
  EXPECT_EQ(std::memcmp(&b[cc], full.correction.data(), 2048), 0);
  ASSERT_NE(stamp, 0u);
  EXPECT_EQ(b[stamp], 4);
  EXPECT_EQ(b[stamp + 1], 3);
  // The new scan-line table points at each coded line.
  ASSERT_NE(scan, 0u);
  EXPECT_EQ(Le32(b, scan), 18u) << "no identification any more; first line right after the header";
  EXPECT_EQ(b[2], 10);
  for (int line = 0; line < 3; ++line) EXPECT_LT(Le32(b, scan + 4 * line), dev);
  // Outside decoders read the file as well, since an encoder and a decoder of the same library
  // could share a mistake and still agree.
  for (const char* decoder : {"pillow", "magick", "netpbm"})
    EXPECT_TRUE(SamePixels(full.picture, DecodeWith(decoder, path))) << decoder;
  EXPECT_TRUE(SamePixels(full.picture, LoadThroughDib(path)));
}

TEST(FileObject, DeveloperEntriesOutsideTheFileAreRefused) {
  struct Case {
    const char* name;
    // The first case ends far past the 3649-byte file. In the second, 0xFFFFFFF0 + 0x20 wraps to
    // 0x10 in 32 bits and would seem to lie inside it. The third leaves the entry itself valid,
    // but 60000 entries of 10 bytes cannot fit.
    uint32_t entryOffset, entrySize;
    uint16_t count;
  } cases[] = {{"field past the end", 1022, 100000, 2}, {"offset that wraps", 0xFFFFFFF0u, 0x20, 2},
               {"more entries than the file holds", 1022, 5, 60000}};
  for (const Case& c : cases) {
    FullFile full;
    std::vector<uint8_t>& b = full.bytes;
    b[1000] = uint8_t(c.count), b[1001] = uint8_t(c.count >> 8);
    // Overwrites the first entry only, low byte first: its offset is at 1004 and its size at 1008,
    // after the count at 1000 and the tag at 1002.
    for (int i = 0; i < 4; ++i) b[1004 + i] = uint8_t(c.entryOffset >> (8 * i)), b[1008 + i] = uint8_t(c.entrySize >> (8 * i));
    ScratchDir dir;
    const std::string path = dir.File("dev.tga");
    WriteBytes(path, b);
    HGLOBAL tga = OpenTGAFile(path.c_str(), 0);
    ASSERT_TRUE(tga) << c.name;
    EXPECT_FALSE(GetTGADevDir(tga)) << c.name;
    EXPECT_EQ(GetTGAError(), 20u) << c.name;
    // The fields are found through the directory, so they fail with the same code once it has been
    // refused.
    EXPECT_FALSE(GetTGADevField(tga)) << c.name;
    EXPECT_EQ(GetTGAError(), 20u) << c.name;
    EXPECT_TRUE(SamePixels(full.picture, LoadThroughDib(path))) << c.name << ": the picture still loads";
    EXPECT_TRUE(CloseTGAFile(tga));
  }
}

TEST(FileObject, LifeCycleAndItsErrors) {
  ScratchDir dir;
  const std::string path = dir.File("new.tga");
  HGLOBAL tga = OpenTGAFile(path.c_str(), TGA_MODE_CREATE);
  ASSERT_TRUE(tga);
  // A failed close does not free the object: the calls below go on using it, and RemoveTGAFileInfo
  // is what ends it.
  EXPECT_FALSE(CloseTGAFile(tga));
  EXPECT_EQ(GetTGAError(), 22u) << "nothing encoded yet";
  EXPECT_TRUE(RemoveTGAExtStruct(tga)) << "a version 1 object has nothing to remove";
  EXPECT_FALSE(GetTGAClrCorrTable(tga));
  EXPECT_EQ(GetTGAError(), 21u);
  EXPECT_FALSE(MakeTGAStamp(tga, nullptr));
  EXPECT_EQ(GetTGAError(), 29u);
  EXPECT_TRUE(RemoveTGAFileInfo(tga));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "an abandoned new file leaves nothing";

  // Information only: the file is not held open.
  const std::string info = dir.File("info.tga");
  // A copy, because the file is deleted below and the fixture is shared with other tests.
  CopyFileA(Fixtures().File("pil_rgb.tga").c_str(), info.c_str(), FALSE);
  tga = GetTGAFileInfo(info.c_str(), TRUE);
  ASSERT_TRUE(tga);
  EXPECT_TRUE(DeleteFileA(info.c_str()));
  {
    tga::Locked<tga::TGAOriginalFile> f(tga);
    EXPECT_EQ(f->width, 37);
    // The version comes from the footer and not from the extension area, so code that sees version
    // 2 must still allow for a null ext.
    EXPECT_EQ(f->version, 2) << "Pillow writes a footer without extension area";
    EXPECT_EQ(f->ext, nullptr);
  }
  EXPECT_FALSE(GetTGADevDir(tga));
  EXPECT_TRUE(RemoveTGAFileInfo(tga));
}

TEST(FileObject, StampsAreAtMost64AndKeepTheShape) {
  ScratchDir dir;
  const std::string path = dir.File("stamp.tga");
  HGLOBAL tga = OpenTGAFile(path.c_str(), TGA_MODE_CREATE);
  ASSERT_TRUE(tga);
  HBITMAP bitmap = MakeBitmap(Pattern(200, 100), 24);
  // The object needs its dimensions and then an extension area before a stamp can be put into it.
  ASSERT_TRUE(PutTGADimensions(bitmap, nullptr, tga));
  ASSERT_TRUE(CreateTGAExtStruct(tga));
  ASSERT_TRUE(MakeTGAStamp(tga, bitmap));
  {
    tga::Locked<tga::TGAOriginalFile> f(tga);
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    // The longer side is brought to 64 and the other follows in proportion: 100 x 64 / 200 = 32.
    EXPECT_EQ(e->stampWidth, 64);
    EXPECT_EQ(e->stampHeight, 32);
    EXPECT_EQ(e->stampDataSize, 64u * 32 * 3);
    tga::Locked<tga::TGACodecState> c(f->codec);
    tga::Locked<BITMAPINFOHEADER> d(c->description);
    // The encode below works from this description. Were it left at the stamp's 64 pixels, the
    // full image would be written at the wrong size.
    EXPECT_EQ(d->biWidth, 200) << "the image's description is left alone";
  }
  ASSERT_TRUE(EncodeTGAImage(tga, nullptr));
  ASSERT_TRUE(CloseTGAFile(tga));
  DeleteObject(bitmap);
  const std::vector<uint8_t> b = ReadBytes(path);
  const uint32_t ext = Le32(b, b.size() - 26);
  const uint32_t stamp = Le32(b, ext + 486);
  ASSERT_NE(stamp, 0u);
  EXPECT_EQ(b[stamp], 64);
  EXPECT_EQ(b[stamp + 1], 32);
  EXPECT_TRUE(SamePixels(Pattern(200, 100), DecodeWith("pillow", path)));

  // A stamp of more than 64 pixels a side is read as 64.
  std::vector<uint8_t> big = b;
  // Each side is limited on its own, so 200 x 65 becomes 64 x 64 and the shape is not kept. That
  // asks for 12288 bytes where the stamp has 6144, so loading it fails although the file opens and
  // closes normally.
  big[stamp] = 200;
  big[stamp + 1] = 65;
  WriteBytes(path, big);
  tga = OpenTGAFile(path.c_str(), 0);
  ASSERT_TRUE(tga);
  {
    tga::Locked<tga::TGAOriginalFile> f(tga);
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    EXPECT_EQ(e->stampWidth, 64);
    EXPECT_EQ(e->stampHeight, 64);
  }
  EXPECT_FALSE(GetTGAPostageStamp(tga)) << "64 x 64 pixels are more than the file holds there";
  EXPECT_TRUE(CloseTGAFile(tga));
}

TEST(FileObject, ARemovedObjectIsNotFreedAgain) {
  HGLOBAL tga = OpenTGAFile(Fixtures().File("pil_rgb.tga").c_str(), 0);
  ASSERT_TRUE(tga);
  {
    // Its file handle closed behind its back: the close fails.
    tga::Locked<tga::TGAOriginalFile> f(tga);
    tga::Locked<tga::TGACodecState> c(f->codec);
    // The library's own CloseHandle on this handle then fails, which is the only way in this test
    // to make the removal report an error.
    CloseHandle(c->file);
  }
  EXPECT_FALSE(RemoveTGAFileInfo(tga));
  EXPECT_EQ(GetTGAError(), 40u);
  // Freed all the same: the system gives the handle out again, here to a
  // block of the program's own, which a second remove or close leaves alone.
  std::vector<HGLOBAL> others;
  HGLOBAL reused = nullptr;
  // Blocks are kept until the loop ends; freeing each at once could bring the same handle back
  // every time. The limit stops the search if the wanted one never turns up.
  while (!reused && others.size() < 4096) {
    // Movable, so that the system returns a handle and not a plain pointer, and as large as a file
    // object, so that size cannot tell the two apart.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(tga::TGAOriginalFile));
    ASSERT_TRUE(block);
    if (block == tga) reused = block;
    else others.push_back(block);
  }
  for (HGLOBAL block : others) GlobalFree(block);
  ASSERT_EQ(reused, tga) << "the freed handle was not given out again";
  EXPECT_FALSE(RemoveTGAFileInfo(tga));
  EXPECT_EQ(GetTGAError(), 6u);
  EXPECT_FALSE(CloseTGAFile(tga));
  EXPECT_EQ(GetTGAError(), 6u);
  // GlobalFlags returns GMEM_INVALID_HANDLE for a freed handle, so any other value shows that the
  // block is still allocated.
  EXPECT_NE(GlobalFlags(reused), UINT(GMEM_INVALID_HANDLE)) << "the program's block was freed";
  GlobalFree(reused);
}

TEST(FileObject, FileErrorsCarryTheirDosAndPosixNumbers) {
  ScratchDir dir;
  HBITMAP bitmap = MakeBitmap(Pattern(4, 4), 24);
  // A folder that does not exist: DOS's "path not found", 3.
  EXPECT_FALSE(SaveBitmapInTGAFormat(dir.File("missing\\x.tga").c_str(), bitmap, nullptr, TRUE, FALSE));
  // The codes are 40 plus the system's number: 40 + 3 here, and 40 + 17 for the rename below.
  EXPECT_EQ(GetTGAError(), 43u);
  EXPECT_EQ(OpenTGAFile(dir.File("missing\\x.tga").c_str(), 0), nullptr);
  EXPECT_EQ(GetTGAError(), 43u);
  DeleteObject(bitmap);
  // A rename onto a file that exists: POSIX's "file exists", 17.
  WriteBytes(dir.File("a.tga"), {1});
  WriteBytes(dir.File("b.tga"), {2});
  // With a null object the rename works on the bare files, whose single bytes are no TGA data at
  // all.
  EXPECT_FALSE(RenameTGAFile(nullptr, dir.File("a.tga").c_str(), dir.File("b.tga").c_str()));
  EXPECT_EQ(GetTGAError(), 57u);
}

// Image 10 x 4 with a stamp 64 x 8, both 24-bit true colour.
std::vector<uint8_t> WideStampFile() {
  // The stamp is wider than the image, so mixing up the two sizes shows. The fills differ too,
  // 0x30 for the image and 0x60 for the stamp, which tells which of them was decoded. The stamp
  // starts at 18 + 120 = 138 and the extension area at 138 + 2 + 1536 = 1676.
  tga::Header h;
  h.imageType = 2, h.width = 10, h.height = 4, h.depth = 24;
  std::vector<uint8_t> bytes(tga::kHeaderSize);
  tga::WriteHeader(h, bytes.data());
  bytes.resize(bytes.size() + 10 * 4 * 3, 0x30);
  tga::Extension e;
  e.stampOffset = uint32_t(bytes.size());
  bytes.insert(bytes.end(), {64, 8});
  bytes.resize(bytes.size() + 64 * 8 * 3, 0x60);
  const uint32_t ext = uint32_t(bytes.size());
  bytes.resize(bytes.size() + tga::kExtensionSize);
  tga::WriteExtension(e, bytes.data() + ext);
  bytes.resize(bytes.size() + tga::kFooterSize);
  tga::WriteFooter({ext, 0}, bytes.data() + bytes.size() - tga::kFooterSize);
  return bytes;
}

TEST(FileObject, ADecodeChecksTheDescriptionAgainstTheImage) {
  ScratchDir dir;
  const std::string path = dir.File("stamp.tga");
  WriteBytes(path, WideStampFile());
  HGLOBAL tga = OpenTGAFile(path.c_str(), 0);
  ASSERT_TRUE(tga);
  // Described (and made) at the stamp's size: the image is not decoded by it.
  HBITMAP stamp = GetTGADimensions(tga, TRUE);
  ASSERT_TRUE(stamp);
  EXPECT_FALSE(DecodeTGAImage(tga, nullptr));
  EXPECT_EQ(GetTGAError(), 23u);
  DeleteObject(stamp);
  // Asking for the image's own size replaces the description, and the same object decodes; the
  // refusal above did no lasting harm to it.
  HBITMAP image = GetTGADimensions(tga, FALSE);
  ASSERT_TRUE(image);
  EXPECT_TRUE(DecodeTGAImage(tga, nullptr)) << GetTGAError();
  // The last pixel of the 10 x 4 image, so the decode must have reached the far corner with the
  // image's fill.
  EXPECT_EQ(ImageFromBitmap(image).at(9, 3), (Rgba{0x30, 0x30, 0x30, 255}));
  DeleteObject(image);
  EXPECT_TRUE(CloseTGAFile(tga));
}

TEST(FileObject, AStampIsStoredAtTheFilesOwnDepth) {
  // A 16-bit true-colour version 2 file, read and written: its stamp made
  // from its picture is stored in 16 bits, as its header says, and reads back.
  ScratchDir dir;
  const std::string path = dir.File("sixteen.tga");
  tga::Header h;
  h.imageType = 2, h.width = 40, h.height = 30, h.depth = 16;
  std::vector<uint8_t> bytes(tga::kHeaderSize);
  tga::WriteHeader(h, bytes.data());
  Image picture(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const unsigned r = x % 32, g = y % 32, b = (x + y) % 32;
      picture.at(x, 29 - y) = Rgba{tga::Widen5(r), tga::Widen5(g), tga::Widen5(b), 255};
      // Five bits each, red highest, with the top bit left 0. For x = 1 and y = 2 the parts are 1,
      // 2 and 3, giving 1024 + 64 + 3 = 1091, stored as 0x43, 0x04. The picture uses row 29 - y
      // because the first stored line is the bottom one.
      const unsigned w = r << 10 | g << 5 | b;
      bytes.insert(bytes.end(), {uint8_t(w), uint8_t(w >> 8)});
    }
  // A version 2 file: an extension area (without stamp) and the footer.
  const uint32_t extOffset = uint32_t(bytes.size());
  bytes.resize(bytes.size() + tga::kExtensionSize + tga::kFooterSize);
  tga::WriteExtension(tga::Extension{}, bytes.data() + extOffset);
  tga::WriteFooter({extOffset, 0}, bytes.data() + extOffset + tga::kExtensionSize);
  WriteBytes(path, bytes);
  HGLOBAL object = OpenTGAFile(path.c_str(), 2);
  ASSERT_TRUE(object);
  ASSERT_TRUE(CreateTGAExtStruct(object));
  HBITMAP bitmap = GetTGADimensions(object, FALSE);
  ASSERT_TRUE(bitmap);
  ASSERT_TRUE(DecodeTGAImage(object, nullptr));
  ASSERT_TRUE(MakeTGAStamp(object, bitmap)) << GetTGAError();
  {
    tga::Locked<tga::TGAOriginalFile> f(object);
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    // Two bytes for each pixel, not three. At 40 x 30 the picture is already within 64 a side and
    // is not scaled, so the stamp can be compared with it exactly.
    EXPECT_EQ(e->stampDataSize, 40u * 30 * 2);
  }
  HBITMAP stamp = CopyTGAStampIntoBitmap(object);
  ASSERT_TRUE(stamp) << GetTGAError();
  EXPECT_TRUE(SamePixels(picture, ImageFromBitmap(stamp)));
  DeleteObject(stamp);
  DeleteObject(bitmap);
  EXPECT_TRUE(RemoveTGAFileInfo(object));
}

TEST(FileObject, RenameMovesTheFileAndKeepsTheObjectUsable) {
  ScratchDir dir;
  const std::string from = dir.File("a.tga"), to = dir.File("b.tga");
  CopyFileA(Fixtures().File("pil_rgb.tga").c_str(), from.c_str(), FALSE);
  HGLOBAL tga = OpenTGAFile(from.c_str(), 0);
  ASSERT_TRUE(tga);
  // The object is passed along with the names, so that it follows its open file to the new name.
  ASSERT_TRUE(RenameTGAFile(tga, from.c_str(), to.c_str()));
  HBITMAP bitmap = GetTGADimensions(tga, FALSE);
  ASSERT_TRUE(bitmap);
  EXPECT_TRUE(DecodeTGAImage(tga, FlushTGALine)) << "decoding goes on from the new name";
  DeleteObject(bitmap);
  EXPECT_TRUE(CloseTGAFile(tga));
  EXPECT_EQ(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(RenameTGAFile(nullptr, to.c_str(), from.c_str()));
  // The first rename has already moved the file back, so its source is gone and the code is 40 +
  // 2, "file not found".
  EXPECT_FALSE(RenameTGAFile(nullptr, to.c_str(), from.c_str()));
  EXPECT_EQ(GetTGAError(), 42u);
}

}  // namespace
