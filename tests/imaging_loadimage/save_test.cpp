// Saving: every writable format read back by Pillow, ImageMagick and
// libtiff's tools; DCX pages appended or started anew; the shown picture
// with SaveCroppedArea; failures as state, and an existing file kept when a
// save fails.
#include "clipbrd.h"
#include "fixture.h"
#include "scratch.h"

using namespace loadimagetest;
using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

class SaveTest : public LoadImageTest {
 protected:
  // The number of pages Pillow finds.
  int Pages(const std::string& file) {
    const HostResult r = RunHost(std::string(kHostPython) + " -c " +
                                 ShellQuote("import sys\nfrom PIL import Image\n"
                                            "print(getattr(Image.open(sys.argv[1]), 'n_frames', 1))") +
                                 " " + ShellQuote(ToUnixPath(file)));
    return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
  }
  std::string TiffInfo(const std::string& file) {
    return RunHost("tiffinfo " + ShellQuote(ToUnixPath(file))).output;
  }
};

TEST_F(SaveTest, EveryWritableFormatReadsBackInTheReferenceDecoders) {
  const Image pattern = Pattern(37, 23, 16);
  const Image smooth = Gradient(64, 48);
  const struct {
    const char* file;
    bool lossy;
  } cases[] = {{"out.bmp", false}, {"out.tif", false}, {"out.tiff", false}, {"out.pcx", false},
               {"out.dcx", false}, {"out.gif", false}, {"out.png", false},  {"out.tga", false},
               {"out.jpg", true},  {"out.jpeg", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Image& picture = c.lossy ? smooth : pattern;
    Adopt(picture);
    const std::string file = dir.File(c.file);
    image->SetSaveName(file);
    EXPECT_EQ(image->SaveFileName(), file);
    EXPECT_FALSE(image->ImageError()) << image->StatusText();
    ASSERT_TRUE(FileExists(file));
    EXPECT_TRUE(SamePixels(picture, Reference(file), c.lossy ? 12 : 0));
    // And the component reads its own file back.
    TLoadImage* reader = NewImage();
    reader->ChangeFile(file);
    EXPECT_FALSE(reader->ImageError()) << reader->StatusText();
    EXPECT_TRUE(SamePixels(picture, Working(reader), c.lossy ? 12 : 0));
    delete reader;
  }
  // netpbm agrees on the TGA and PCX files.
  for (const char* file : {"out.tga", "out.pcx"}) {
    std::string error;
    EXPECT_TRUE(SamePixels(pattern, DecodeWithHost("netpbm", dir.File(file), &error))) << file << error;
  }
}

TEST_F(SaveTest, ATgaKeepsTheSpellingOfItsName) {
  Adopt(Pattern(12, 8, 16));
  image->SetSaveName(dir.File("Holiday_photo.tga"));
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(dir.File("Holiday_photo.tga").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_STREQ(found.cFileName, "Holiday_photo.tga");
}

// A BMP file written from the working picture loads again in its writer by
// keeping that picture, as long as neither the picture nor the file has
// changed since; any change makes it read the file, and so does every
// other component.
TEST_F(SaveTest, AWrittenWorkingCopyLoadsFromMemoryWhileBothAreUnchanged) {
  const Image pattern = Pattern(37, 23, 16);
  Image flipped(pattern.width, pattern.height);
  for (int y = 0; y < pattern.height; ++y)
    for (int x = 0; x < pattern.width; ++x) flipped.at(x, y) = pattern.at(x, pattern.height - 1 - y);
  const std::string file = dir.File("work.bmp");
  auto handle = [](TLoadImage* Image) { return Image->WorkingPicture()->Bitmap()->ReadHandle(); };

  Adopt(pattern);
  image->SetSaveName(file);
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  EXPECT_TRUE(SamePixels(pattern, Reference(file)));
  const HBITMAP written = handle(image);
  image->ChangeFile(file);
  EXPECT_FALSE(image->ImageError());
  EXPECT_TRUE(image->AnyImageLoaded());
  EXPECT_EQ(image->ImageFileName(), file);
  EXPECT_EQ(handle(image), written) << "taken from memory";
  EXPECT_TRUE(SamePixels(pattern, Working()));
  EXPECT_TRUE(SamePixels(pattern, Shown()));
  // Again; another component reads the file.
  image->ChangeFile(file);
  EXPECT_EQ(handle(image), written);
  TLoadImage* other = NewImage();
  other->ChangeFile(file);
  EXPECT_NE(handle(other), written);
  EXPECT_TRUE(SamePixels(pattern, Working(other)));

  // The picture changes: the file, which holds the old one, is read.
  image->SetFlipV(true);
  ASSERT_TRUE(SamePixels(flipped, Working()));
  TLoadImage* reader = NewImage();
  reader->ChangeFile(file);
  EXPECT_NE(handle(reader), handle(image));
  EXPECT_TRUE(SamePixels(pattern, Working(reader)));

  // The file changes (same size, other pixels): it is read.
  Adopt(pattern);
  image->SetSaveName(file);
  TBitmap replacement;
  replacement.SetHandle(MakeBitmap(flipped, 24));
  replacement.SaveToFile(file);
  image->ChangeFile(file);
  EXPECT_TRUE(SamePixels(flipped, Working()));

  // The writer is gone: read.
  other->SetSaveName(file);
  const HBITMAP gone = handle(other);
  delete other;
  reader->ChangeFile(file);
  EXPECT_NE(handle(reader), gone);
  EXPECT_TRUE(SamePixels(pattern, Working(reader)));

  // An 8-bit picture whose palette is its whole colour table reads back as
  // it is: taken from memory too, and the file holds the same picture.
  {
    TBitmap grey;
    grey.SetPixelFormat(pf8bit);
    grey.SetSize(37, 23);
    grey.SetPalette(MakePalette256([](int i) { return PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0}; }));
    for (int y = 0; y < grey.Height(); ++y) {
      auto* row = static_cast<uint8_t*>(grey.ScanLine(y));
      for (int x = 0; x < grey.Width(); ++x) row[x] = uint8_t(x * 7 + y * 3);
    }
    image->WorkingPicture()->Assign(&grey);
    image->SetFileLoaded(true);
    image->SetSaveName(file);
    ASSERT_FALSE(image->ImageError()) << image->StatusText();
    const Image written8 = Working();
    const HBITMAP indexed = handle(image);
    image->ChangeFile(file);
    EXPECT_EQ(handle(image), indexed) << "taken from memory";
    EXPECT_TRUE(SamePixels(Reference(file), written8));
    EXPECT_TRUE(SamePixels(written8, Working()));
    EXPECT_TRUE(SamePixels(written8, Shown()));
  }

  // Pictures whose file reads back otherwise (a colour table without the
  // palette) are read, and so is a cropped save.
  Adopt(pattern, 8);
  image->SetSaveName(file);
  const HBITMAP eight = handle(image);
  image->ChangeFile(file);
  EXPECT_NE(handle(image), eight);
  EXPECT_TRUE(SamePixels(pattern, Working()));
  Adopt(pattern);
  image->SetSaveArea(true);
  image->SetSaveName(file);
  image->SetSaveArea(false);
  const HBITMAP whole = handle(image);
  image->ChangeFile(file);
  EXPECT_NE(handle(image), whole);
  EXPECT_TRUE(SamePixels(pattern, Working()));
  delete reader;
}

// One component (a preview) takes in and writes back the working copies of
// two others in turn: each of those loads its own picture again, never the
// preview's latest one.
TEST_F(SaveTest, AWorkingCopyWrittenByAnotherComponentNeverHandsOverItsPicture) {
  const Image first = Pattern(37, 23, 16), second = Gradient(41, 29);
  const std::string fileA = dir.File("a.bmp"), fileB = dir.File("b.bmp");
  TLoadImage* a = NewImage();
  TLoadImage* b = NewImage();
  Adopt(first, 24, a);
  a->SetSaveName(fileA);
  Adopt(second, 24, b);
  b->SetSaveName(fileB);
  for (const std::string& file : {fileA, fileB}) {
    image->ChangeFile(file);
    image->SetSaveName(file);
    ASSERT_FALSE(image->ImageError()) << image->StatusText();
  }
  for (TLoadImage* document : {a, b}) {
    const bool isA = document == a;
    SCOPED_TRACE(isA ? "a" : "b");
    document->ChangeFile(isA ? fileA : fileB);
    EXPECT_FALSE(document->ImageError()) << document->StatusText();
    EXPECT_TRUE(SamePixels(isA ? first : second, Working(document)));
    EXPECT_TRUE(SamePixels(isA ? first : second, Shown(document)));
  }
  // The preview itself loads what the files hold, too.
  image->ChangeFile(fileA);
  EXPECT_TRUE(SamePixels(first, Working()));

  // A picture pasted through the component is a change: its writer reads
  // the file again.
  Adopt(first);
  image->SetSaveName(fileA);
  {
    ClipboardLock clipboard;
    TBitmap pasted;
    pasted.SetHandle(MakeBitmap(second, 24));
    Clipboard()->Assign(&pasted);
    image->SetCopyFromClipBoard(true);
  }
  ASSERT_TRUE(SamePixels(second, Working()));
  image->ChangeFile(fileA);
  EXPECT_TRUE(SamePixels(first, Working()));
}

TEST_F(SaveTest, TiffsGoThroughTheBitmapOrDibWriterWithTheCompressionCode) {
  Image twoColours = Pattern(40, 20, 2);
  Adopt(twoColours, 1);
  image->SetSaveName(dir.File("mono.tif"));
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  EXPECT_NE(TiffInfo(dir.File("mono.tif")).find("CCITT Group 4"), std::string::npos);
  EXPECT_TRUE(SamePixels(twoColours, Reference(dir.File("mono.tif"))));

  image->SetCompression(32773);
  image->SetSaveName(dir.File("packbits.tif"));
  EXPECT_NE(TiffInfo(dir.File("packbits.tif")).find("PackBits"), std::string::npos);

  const Image colour = Pattern(40, 20, 16);
  Adopt(colour);
  image->SetCompression(208);
  image->SetSaveName(dir.File("colour.tif"));
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  EXPECT_NE(TiffInfo(dir.File("colour.tif")).find("LZW"), std::string::npos);
  EXPECT_TRUE(SamePixels(colour, Reference(dir.File("colour.tif"))));

  // CCITT is for black and white only: refused, and said so.
  image->SetCompression(4);
  image->SetSaveName(dir.File("refused.tif"));
  EXPECT_TRUE(image->ImageError());
  EXPECT_EQ(image->StatusText(), "Unsupported compression");
  EXPECT_FALSE(FileExists(dir.File("refused.tif")));
}

TEST_F(SaveTest, DcxFilesGainAPageUnlessOverwritten) {
  const std::string file = dir.File("pages.dcx");
  Adopt(Pattern(30, 20, 16));
  image->SetOverWrite(false);
  image->SetSaveName(file);
  Adopt(Pattern(20, 30, 16));
  image->SetSaveName(file);
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  EXPECT_EQ(Pages(file), 2);
  EXPECT_TRUE(SamePixels(Pattern(30, 20, 16), MagickPage(file, 0)));
  EXPECT_TRUE(SamePixels(Pattern(20, 30, 16), MagickPage(file, 1)));

  image->SetOverWrite(true);
  image->SetSaveName(file);
  EXPECT_EQ(Pages(file), 1);
  EXPECT_TRUE(SamePixels(Pattern(20, 30, 16), MagickPage(file, 0)));
}

TEST_F(SaveTest, SaveCroppedAreaWritesTheShownPicture) {
  const Image smooth = Gradient(64, 48);
  Adopt(smooth);
  image->ReDraw(TRect{8, 4, 40, 28}, true, true);
  image->SetSaveArea(true);
  image->SetSaveName(dir.File("area.bmp"));
  EXPECT_TRUE(SamePixels(Cut(smooth, 8, 4, 32, 24), Reference(dir.File("area.bmp"))));
  image->SetSaveName(dir.File("area.jpg"));
  EXPECT_TRUE(SamePixels(Cut(smooth, 8, 4, 32, 24), Reference(dir.File("area.jpg")), 12));
  image->SetSaveName(dir.File("area.png"));
  EXPECT_TRUE(SamePixels(Cut(smooth, 8, 4, 32, 24), Reference(dir.File("area.png"))));

  image->SetSaveArea(false);
  image->SetSaveName(dir.File("whole.png"));
  EXPECT_TRUE(SamePixels(smooth, Reference(dir.File("whole.png"))));
}

TEST_F(SaveTest, WhatCannotBeWrittenIsAFailureAndWritesNothing) {
  Adopt(Pattern(10, 10, 16));
  for (const char* name : {"picture.wmf", "picture.xyz", "noextension"}) {
    SCOPED_TRACE(name);
    image->ChangeFile(Fixtures::Get().File("pattern.png"));  // a load clears the error
    ASSERT_FALSE(image->ImageError());
    image->SetSaveName(dir.File(name));
    EXPECT_TRUE(image->ImageError());
    EXPECT_EQ(image->StatusText(), "This kind of image is not supported");
    EXPECT_FALSE(FileExists(dir.File(name)));
  }

  // An empty picture writes no file that would not load again.
  TLoadImage* empty = NewImage();
  empty->SetSaveName(dir.File("empty.bmp"));
  EXPECT_TRUE(empty->ImageError());
  EXPECT_EQ(empty->StatusText(), "The image has no pixels");
  EXPECT_FALSE(FileExists(dir.File("empty.bmp")));

  // An empty name does nothing at all.
  image->SetSaveName("");
  EXPECT_EQ(image->SaveFileName(), dir.File("noextension"));
}

TEST_F(SaveTest, AFailedSaveKeepsTheFileItWasToReplace) {
  const std::string file = dir.File("keep.tif");
  const std::vector<uint8_t> original = ReadBytes(Fixtures::Get().File("pattern.tif"));
  WriteBytes(file, original);
  Adopt(Pattern(20, 20, 16));
  image->SetCompression(3);  // Group 3: not for colour
  ASSERT_TRUE(image->OverWrite());
  image->SetSaveName(file);
  EXPECT_TRUE(image->ImageError());
  EXPECT_EQ(ReadBytes(file), original);

  // A save that succeeds after a failure says so.
  image->SetCompression(208);
  image->SetSaveName(file);
  EXPECT_FALSE(image->ImageError()) << image->StatusText();
  EXPECT_TRUE(image->StatusText().empty() || image->StatusText() == "No error") << image->StatusText();
  EXPECT_TRUE(SamePixels(Pattern(20, 20, 16), Reference(file)));

  // The class library's writers raise, with the failure recorded.
  EXPECT_THROW(image->SetSaveName(dir.File("missing folder\\x.bmp")), Exception);
  EXPECT_TRUE(image->ImageError());
  EXPECT_FALSE(image->StatusText().empty());
}

TEST_F(SaveTest, AFileThatCannotBeReplacedRaisesBeforeAnythingIsWritten) {
  const std::string file = dir.File("locked.png");
  WriteBytes(file, ReadBytes(Fixtures::Get().File("pattern.png")));
  const std::vector<uint8_t> original = ReadBytes(file);
  HANDLE lock = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Adopt(Pattern(12, 12, 16));
  EXPECT_THROW(image->SetSaveName(file), EFCreateError);
  CloseHandle(lock);
  EXPECT_EQ(ReadBytes(file), original);
}

// A folder that takes no new names and lets none go (append-only on the
// host) refuses the move aside, yet its files may be written in place.
class FixedFolder {
 public:
  explicit FixedFolder(const std::string& UnixPath) : path_(UnixPath) {
    set_ = RunHost("chattr +a " + ShellQuote(path_)).exitCode == 0;
  }
  ~FixedFolder() {
    if (set_) RunHost("chattr -a " + ShellQuote(path_));
  }
  bool Set() const { return set_; }

 private:
  std::string path_;
  bool set_ = false;
};

TEST_F(SaveTest, AFileInAFolderThatRefusesNewNamesIsWrittenInPlace) {
  CreateDirectoryA(dir.File("fixed").c_str(), nullptr);
  const std::string file = dir.File("fixed\\picture.bmp");
  const std::string tif = dir.File("fixed\\picture.tif");
  const std::vector<uint8_t> original = ReadBytes(Fixtures::Get().File("pattern.bmp"));
  WriteBytes(file, original);
  WriteBytes(tif, original);
  FixedFolder fixed(dir.UnixFile("fixed"));
  if (!fixed.Set()) GTEST_SKIP() << "the host does not let this user make a folder append-only";
  ASSERT_FALSE(MoveFileA(file.c_str(), dir.File("fixed\\moved.bmp").c_str()));

  Adopt(Pattern(14, 10, 16));
  image->SetSaveName(file);
  EXPECT_FALSE(image->ImageError()) << image->StatusText();
  EXPECT_TRUE(SamePixels(Pattern(14, 10, 16), Reference(file)));

  // A save that fails there leaves the file as it was.
  image->SetCompression(3);  // Group 3: not for colour
  image->SetSaveName(tif);
  EXPECT_TRUE(image->ImageError());
  EXPECT_EQ(ReadBytes(tif), original);
}

}  // namespace
