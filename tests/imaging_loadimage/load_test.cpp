// Loading: the reader chosen by the extension, files of every format made by
// ImageMagick, Pillow and netpbm, and failures as state on missing,
// truncated and hostile files.
#include <cstring>

#include "fixture.h"
#include "pixels.h"
#include "responder.h"

using namespace loadimagetest;
using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

class LoadTest : public LoadImageTest {
 protected:
  const Fixtures& files = Fixtures::Get();
};

struct FormatCase {
  const char* file;
  int page;                 // ImageNumber
  const char* alternate;    // AlternateExt
  bool secondPage;          // the expected picture is page2
  bool lossy;               // compared with Pillow's decode of the file
  int pages;                // ImageCount afterwards (-1: not asked)
};

TEST_F(LoadTest, EveryFormatLoadsByItsExtension) {
  const FormatCase cases[] = {
      {"pattern.bmp", 1, "", false, false, -1},
      {"pattern8.bmp", 1, "", false, false, -1},
      {"pattern.jpg", 1, "", false, true, -1},
      // The four-character key ".JPE" is read as JPEG too.
      {"pattern.jpeg", 1, "", false, true, -1},
      {"pattern.gif", 1, "", false, false, -1},
      {"pattern.png", 1, "", false, false, -1},
      {"pattern.tga", 1, "", false, false, -1},
      {"rle.tga", 1, "", false, false, -1},
      {"rgb.tga", 1, "", false, false, -1},
      {"pattern.tif", 1, "", false, false, 1},
      // ".tiff" gives the key ".TIF".
      {"pattern.tiff", 1, "", false, false, 1},
      {"pages.tif", 2, "", true, false, 2},
      {"pages.tif", 0, "", false, false, 2},  // 0 counts as page 1
      {"pages.dcx", 1, "", false, false, 2},
      {"pages.dcx", 2, "", true, false, 2},
      {"pattern.pcx", 1, "", false, false, -1},
      {"pattern.fax", 1, "fax", false, false, 1},
      // No known extension, or a GIF reader that finds no GIF: tried as TIFF.
      {"noextension", 1, "", false, false, 1},
      {"tiffinside.gif", 1, "", false, false, 1},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
    TLoadImage* component = NewImage();
    component->SetImageNumber(c.page);
    component->SetAlternateExt(c.alternate);
    component->ChangeFile(files.File(c.file));
    EXPECT_FALSE(component->ImageError()) << component->StatusText();
    EXPECT_TRUE(component->ImageLoaded());
    EXPECT_TRUE(component->AnyImageLoaded());
    EXPECT_EQ(component->ImageFileName(), files.File(c.file));
    if (c.pages >= 0) {
      EXPECT_EQ(component->ImageCount(), c.pages);
    }
    if (c.page == 0) {
      EXPECT_EQ(component->ImageNumber(), 1);
    }
    const Image expected = c.lossy ? Reference(files.File(c.file)) : c.secondPage ? files.page2 : files.pattern;
    EXPECT_TRUE(SamePixels(expected, Working(component), c.lossy ? 3 : 0));
    // Shown 1:1 (FitWindow is off), centred in the designed 160 x 160.
    EXPECT_TRUE(SamePixels(Working(component), Shown(component)));
    EXPECT_EQ(component->ViewScale(), 1.0);
    EXPECT_EQ(component->Width(), expected.width);
    EXPECT_EQ(component->Height(), expected.height);
    EXPECT_EQ(component->Left(), (160 - expected.width) / 2);
    EXPECT_EQ(component->Top(), (160 - expected.height) / 2);
    EXPECT_TRUE(component->Visible());
    delete component;
  }
}

TEST_F(LoadTest, AJpegSaysSoAndDecodesForTheScreensDepth) {
  image->ChangeFile(files.File("pattern.jpg"));
  EXPECT_EQ(image->StatusText(), "JPEG LOADED!");
  EXPECT_EQ(dynamic_cast<TBitmap*>(image->WorkingPicture()->Graphic())->PixelFormat(), pf24bit);

  // A palette screen gets 256 colours.
  SetScreenBitsPerPixel(8);
  TLoadImage* palette = NewImage();
  palette->ChangeFile(files.File("pattern.jpg"));
  EXPECT_FALSE(palette->ImageError());
  EXPECT_EQ(dynamic_cast<TBitmap*>(palette->WorkingPicture()->Graphic())->PixelFormat(), pf8bit);
  EXPECT_TRUE(SamePixels(Reference(files.File("pattern.jpg")), Working(palette), 48));
}

TEST_F(LoadTest, MetafilesAndTextFilesBecomePictures) {
  // A plain Windows metafile of 40 x 30 units: red top-left, blue bottom-right.
  const std::string wmf = dir.File("drawing.wmf");
  HDC dc = CreateMetaFileA(wmf.c_str());
  SetWindowExtEx(dc, 40, 30, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT topLeft{0, 0, 20, 15}, bottomRight{20, 15, 40, 30};
  FillRect(dc, &topLeft, red);
  FillRect(dc, &bottomRight, blue);
  DeleteMetaFile(CloseMetaFile(dc));
  DeleteObject(red);
  DeleteObject(blue);
  image->ChangeFile(wmf);
  ASSERT_FALSE(image->ImageError()) << image->StatusText();
  Image drawn = Working();
  ASSERT_EQ(drawn.width, 40);
  ASSERT_EQ(drawn.height, 30);
  EXPECT_EQ(drawn.at(5, 5), (Rgba{255, 0, 0, drawn.at(5, 5).a}));
  EXPECT_EQ(drawn.at(30, 20), (Rgba{0, 0, 255, drawn.at(30, 20).a}));
  EXPECT_EQ(drawn.at(30, 5), (Rgba{255, 255, 255, drawn.at(30, 5).a}));

  // Text: black on white, 1 bit, one line of the picture per line of the
  // file, whichever way the lines end.
  int heights[3] = {};
  const char* texts[3] = {"Orvo", "Orvo\r\nimage component", "Orvo\nimage\rcomponent"};
  for (int i = 0; i < 3; ++i) {
    const std::string txt = dir.File("notes" + std::to_string(i) + ".txt");
    WriteBytes(txt, std::vector<uint8_t>(texts[i], texts[i] + strlen(texts[i])));
    image->ChangeFile(txt);
    ASSERT_FALSE(image->ImageError()) << image->StatusText();
    auto* bitmap = dynamic_cast<TBitmap*>(image->WorkingPicture()->Graphic());
    ASSERT_TRUE(bitmap && !bitmap->Empty());
    EXPECT_TRUE(bitmap->Monochrome());
    heights[i] = bitmap->Height();
  }
  EXPECT_GT(heights[1], heights[0]);
  EXPECT_EQ(heights[2] - heights[0], 2 * (heights[1] - heights[0]));
  const Image text = Working();
  int black = 0;
  for (const Rgba& p : text.pixels) black += p.r == 0;
  EXPECT_GT(black, 20);
  EXPECT_LT(black, text.width * text.height / 2);
}

struct FailureCase {
  const char* file;
  const char* content;  // "missing", "truncated:<fixture>", "head:<fixture>" (100 bytes), "garbage", "hugepcx", "hugetga"
  const char* status;   // expected StatusText; "" = any text but "No error"
};

TEST_F(LoadTest, FailuresAreStateNotExceptions) {
  const FailureCase cases[] = {
      {"missing.gif", "missing", "File not found"},
      {"missing.png", "missing", "File not found"},
      {"missing.jpg", "missing", "File not found"},
      {"missing.tif", "missing", "File not found"},
      {"missing.pcx", "missing", "File not found"},
      {"missing.dcx", "missing", "File not found"},
      {"missing.wmf", "missing", "File not found"},
      {"missing.txt", "missing", "File not found"},
      {"missing.tga", "missing", ""},
      {"cut.gif", "truncated:pattern.gif", ""},
      {"cut.png", "truncated:pattern.png", ""},
      // Cut inside its headers: no scan began.
      {"cut.jpg", "head:pattern.jpg", ""},
      {"cut.tif", "truncated:pattern.tif", ""},
      {"cut.pcx", "truncated:pattern.pcx", ""},
      {"cut.dcx", "truncated:pages.dcx", ""},
      {"cut.tga", "truncated:pattern.tga", ""},
      {"noise.png", "garbage", ""},
      {"noise.pcx", "garbage", ""},
      {"noise.tga", "garbage", ""},
      {"noise.wmf", "garbage", ""},
      {"noise.xyz", "garbage", ""},
      {"huge.pcx", "hugepcx", ""},
      // 65535 x 65535 declared in a file of 118 bytes: damaged, not a
      // failure to allocate.
      {"huge.tga", "hugetga", "File corrupted or incorrect format"},
  };
  // No reader shows a box of its own: the program decides what to show.
  ModalResponder boxes(IDOK);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    const std::string content = c.content;
    if (content.rfind("truncated:", 0) == 0) {
      std::vector<uint8_t> bytes = ReadBytes(files.File(content.substr(10)));
      bytes.resize(bytes.size() * 3 / 5);
      WriteBytes(path, bytes);
    } else if (content.rfind("head:", 0) == 0) {
      std::vector<uint8_t> bytes = ReadBytes(files.File(content.substr(5)));
      bytes.resize(100);
      WriteBytes(path, bytes);
    } else if (content == "garbage") {
      std::vector<uint8_t> bytes(300);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7919 + 13);
      WriteBytes(path, bytes);
    } else if (content == "hugepcx") {
      // A header that claims 65535 x 65535 at 24 bits, and nothing after it.
      std::vector<uint8_t> header(128, 0);
      header[0] = 10, header[1] = 5, header[2] = 1, header[3] = 8;
      header[8] = header[9] = header[10] = header[11] = 0xFF;
      header[65] = 3, header[66] = 0xFF, header[67] = 0xFF;
      WriteBytes(path, header);
    } else if (content == "hugetga") {
      std::vector<uint8_t> header(118, 0);
      header[2] = 2;
      header[12] = header[13] = header[14] = header[15] = 0xFF;
      header[16] = 24;
      WriteBytes(path, header);
    }
    // Another component's earlier success does not count.
    TLoadImage* good = NewImage();
    good->ChangeFile(files.File("pattern.png"));
    ASSERT_TRUE(good->AnyImageLoaded());

    TLoadImage* component = NewImage();
    EXPECT_NO_THROW(component->ChangeFile(path));
    EXPECT_TRUE(component->ImageError());
    if (*c.status) {
      EXPECT_EQ(component->StatusText(), c.status);
    }
    EXPECT_FALSE(component->StatusText().empty());
    EXPECT_NE(component->StatusText(), "No error");
    EXPECT_TRUE(component->ImageLoaded()) << "a failed load of a name still counts as loaded";
    EXPECT_FALSE(component->AnyImageLoaded());
    EXPECT_TRUE(good->AnyImageLoaded()) << "each component keeps its own";
    EXPECT_TRUE(Working(component).empty());
    EXPECT_TRUE(Shown(component).empty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    delete component;
    delete good;
  }
  EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(LoadTest, ARecognisedFileThatFailsGivesItsOwnReason) {
  // A JPEG cut inside its headers.
  std::vector<uint8_t> head = ReadBytes(files.File("pattern.jpg"));
  head.resize(100);
  WriteBytes(dir.File("cut.jpg"), head);
  image->ChangeFile(dir.File("cut.jpg"));
  EXPECT_TRUE(image->ImageError());
  EXPECT_EQ(image->StatusText().rfind("failed to load JPEG " + dir.File("cut.jpg"), 0), 0u) << image->StatusText();
  EXPECT_NE(image->StatusText().find("Premature end"), std::string::npos) << image->StatusText();
  // GIF and PNG files cut short say so too; a file of another kind under
  // their names is still tried as TIFF.
  for (const char* name : {"pattern.gif", "pattern.png"}) {
    std::vector<uint8_t> bytes = ReadBytes(files.File(name));
    bytes.resize(bytes.size() / 2);
    const std::string cut = dir.File(std::string("cut") + strchr(name, '.'));
    WriteBytes(cut, bytes);
    image->ChangeFile(cut);
    EXPECT_TRUE(image->ImageError()) << name;
    EXPECT_EQ(image->StatusText(), "The image data is truncated") << name;
  }
  // A file of no format under a reader's name keeps that reader's reason.
  std::vector<uint8_t> noise(300);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 + 13);
  WriteBytes(dir.File("noise.jpg"), noise);
  image->ChangeFile(dir.File("noise.jpg"));
  EXPECT_TRUE(image->ImageError());
  EXPECT_EQ(image->StatusText(), "The file is not in the expected image format");
}

// The extension chooses the reader; a file it refuses that starts with
// another format's signature is read as that format, as other programs do.
TEST_F(LoadTest, AMisnamedFileIsReadByItsSignature) {
  struct Case {
    const char* fixture;
    const char* name;
    bool lossy;
  };
  const Case cases[] = {
      {"pattern.png", "png.jpg", false}, {"pattern.jpg", "jpg.bmp", true}, {"pattern.gif", "gif.png", false},
      {"pattern.bmp", "bmp.png", false}, {"pattern.tif", "tif.jpg", false}, {"pattern.pcx", "pcx.tif", false},
      {"pattern.jpg", "jpg.pcx", true},  {"pattern.png", "png.tga", false}, {"pages.dcx", "dcx.gif", false},
  };
  ModalResponder boxes(IDOK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CopyFileA(files.File(c.fixture).c_str(), dir.File(c.name).c_str(), FALSE));
    TLoadImage* component = NewImage();
    EXPECT_NO_THROW(component->ChangeFile(dir.File(c.name)));
    EXPECT_FALSE(component->ImageError()) << component->StatusText();
    EXPECT_TRUE(component->AnyImageLoaded());
    const Image expected = c.lossy ? Reference(files.File(c.fixture)) : files.pattern;
    EXPECT_TRUE(SamePixels(expected, Working(component), c.lossy ? 3 : 0));
    delete component;
  }
  EXPECT_TRUE(boxes.Seen().empty());
}

// A JPEG cut short shows the rows that decoded, the rest as libjpeg fills
// them (as djpeg shows the same file), and says so in its status text.
TEST_F(LoadTest, AJpegCutShortShowsTheRowsThatDecoded) {
  // Noise costs the same bytes in every row: half the file is about half
  // the rows.
  for (const char* mode : {"", "-interlace JPEG "}) {
    SCOPED_TRACE(*mode ? "progressive" : "baseline");
    ASSERT_TRUE(Host("convert -seed 5 -size 96x256 xc:gray +noise Random -quality 90 " + std::string(mode) +
                     ShellQuote(dir.UnixFile("whole.jpg"))));
    std::vector<uint8_t> bytes = ReadBytes(dir.File("whole.jpg"));
    bytes.resize(bytes.size() / 2);
    WriteBytes(dir.File("half.jpg"), bytes);
    // djpeg ends with 2 after a warning.
    const HostResult djpeg = RunHost("djpeg -ppm " + ShellQuote(dir.UnixFile("half.jpg")) + " >" +
                                     ShellQuote(dir.UnixFile("half.ppm")));
    ASSERT_TRUE(djpeg.exitCode == 0 || djpeg.exitCode == 2) << djpeg.output;
    EXPECT_NE(djpeg.output.find("Premature end"), std::string::npos) << djpeg.output;
    const Image reference = ReadNetpbm(dir.File("half.ppm"));
    ASSERT_EQ(reference.width, 96);

    image->ChangeFile(dir.File("whole.jpg"));
    ASSERT_FALSE(image->ImageError()) << image->StatusText();
    EXPECT_TRUE(image->LoadWarning().empty());
    const Image whole = Working();

    image->ChangeFile(dir.File("half.jpg"));
    EXPECT_FALSE(image->ImageError()) << image->StatusText();
    EXPECT_TRUE(image->AnyImageLoaded());
    EXPECT_NE(image->LoadWarning().find("Premature end"), std::string::npos) << image->LoadWarning();
    EXPECT_EQ(image->StatusText(), dir.File("half.jpg") + ": " + image->LoadWarning());
    const Image half = Working();
    EXPECT_TRUE(SamePixels(reference, half));
    if (!*mode) {
      // The top rows exactly as the whole file's; the cut, near the middle.
      int same = 0;
      while (same < half.height && SamePixels(Cut(whole, 0, same, 96, 1), Cut(half, 0, same, 96, 1), 0, false)) ++same;
      EXPECT_GT(same, 256 * 2 / 5);
      EXPECT_LT(same, 256 * 3 / 5);
    }
  }
}

// A file decoded ahead (while its window is made) serves the next load
// only when that load is of the same file as the component itself would
// decode it; the load then ends as a load of its own would, failures and
// pictures cut short included. Any other load drops it.
TEST_F(LoadTest, ADecodeAheadServesOnlyTheLoadOfItsOwnFile) {
  ASSERT_TRUE(Host("convert -seed 5 -size 96x256 xc:gray +noise Random -quality 90 " +
                   ShellQuote(dir.UnixFile("other.jpg"))));
  std::vector<uint8_t> bytes = ReadBytes(dir.File("other.jpg"));
  bytes.resize(bytes.size() / 2);
  WriteBytes(dir.File("half.jpg"), bytes);
  ASSERT_TRUE(CopyFileA(files.File("pattern.jpg").c_str(), dir.File("pattern.jpg").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(files.File("pattern.png").c_str(), dir.File("png.jpg").c_str(), FALSE));
  struct Case {
    const char* ahead;
    const char* load;
    int screenBits;  // of the component's making (0: the screen's own)
  };
  const Case cases[] = {{"pattern.jpg", "pattern.jpg", 0}, {"other.jpg", "pattern.jpg", 0},
                        {"pattern.jpg", "pattern.jpg", 8}, {"png.jpg", "png.jpg", 0},
                        {"half.jpg", "half.jpg", 0},       {"missing.jpg", "missing.jpg", 0},
                        {"pattern.png", "pattern.jpg", 0}};
  ModalResponder boxes(IDOK);
  auto made = [&](int Bits) {
    SetScreenBitsPerPixel(Bits);
    TLoadImage* component = NewImage();
    SetScreenBitsPerPixel(0);
    return component;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ahead) + " ahead of " + c.load);
    TLoadImage* plain = made(c.screenBits);
    plain->ChangeFile(dir.File(c.load));
    TLoadImage* served = made(c.screenBits);
    served->SetDecodeAhead(std::make_unique<TDecodeAhead>(dir.File(c.ahead)));
    served->ChangeFile(dir.File(c.load));
    EXPECT_EQ(served->ImageError(), plain->ImageError());
    EXPECT_EQ(served->AnyImageLoaded(), plain->AnyImageLoaded());
    EXPECT_EQ(served->StatusText(), plain->StatusText());
    EXPECT_EQ(served->LoadWarning(), plain->LoadWarning());
    if (plain->AnyImageLoaded()) {
      EXPECT_EQ(dynamic_cast<TBitmap*>(served->WorkingPicture()->Graphic())->PixelFormat(),
                dynamic_cast<TBitmap*>(plain->WorkingPicture()->Graphic())->PixelFormat());
      EXPECT_TRUE(SamePixels(Working(plain), Working(served), 0));
    }
    delete plain;
    delete served;
  }
  // Dropped by a load of another file: a later load of its own file reads
  // the file as it is then.
  ASSERT_TRUE(CopyFileA(dir.File("other.jpg").c_str(), dir.File("changed.jpg").c_str(), FALSE));
  TLoadImage* component = NewImage();
  component->SetDecodeAhead(std::make_unique<TDecodeAhead>(dir.File("changed.jpg")));
  component->ChangeFile(dir.File("png.jpg"));
  ASSERT_TRUE(CopyFileA(dir.File("pattern.jpg").c_str(), dir.File("changed.jpg").c_str(), FALSE));
  component->ChangeFile(dir.File("changed.jpg"));
  EXPECT_TRUE(SamePixels(Reference(files.File("pattern.jpg")), Working(component)));
}

TEST_F(LoadTest, AFailedTgaLoadGivesTheTgaLibrarysReasonOnly) {
  // An earlier failure of the kit leaves its code behind in the kit.
  const std::string noise = dir.File("noise.gif");
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7919 + 13);
  WriteBytes(noise, bytes);
  image->ChangeFile(noise);
  ASSERT_TRUE(image->ImageError());
  const std::string gifReason = image->StatusText();

  // A load the user cancels in the library's dialog fails without a TGA
  // code: the kit's code, the GIF's, is no reason for it.
  image->SetShowTiffSize(true);
  {
    ModalResponder cancel(IDCANCEL);
    image->ChangeFile(files.File("pattern.tga"));
    EXPECT_EQ(cancel.Seen().size(), 1u);
  }
  image->SetShowTiffSize(false);
  EXPECT_TRUE(image->ImageError());
  EXPECT_FALSE(image->AnyImageLoaded());
  EXPECT_NE(image->StatusText(), gifReason);
  EXPECT_FALSE(image->StatusText().empty());

  image->ChangeFile(dir.File("missing.tga"));
  EXPECT_TRUE(image->ImageError());
  EXPECT_NE(image->StatusText(), gifReason);
  EXPECT_FALSE(image->StatusText().empty());
  EXPECT_FALSE(image->ErrorShown()) << "nothing was shown for a file that is not there";

  // A file the TGA library cannot decode: its own box says why, once.
  ModalResponder boxes(IDOK);
  std::vector<uint8_t> cut = ReadBytes(files.File("pattern.tga"));
  cut.resize(cut.size() * 3 / 5);
  WriteBytes(dir.File("cut.tga"), cut);
  image->ChangeFile(dir.File("cut.tga"));
  EXPECT_TRUE(image->ImageError());
  EXPECT_EQ(image->ErrorShown(), !boxes.Seen().empty());
}

TEST_F(LoadTest, ABadBitmapFileRaisesAfterRecordingTheFailure) {
  image->ChangeFile(files.File("pattern.png"));
  ASSERT_TRUE(image->AnyImageLoaded());
  const std::string damaged = dir.File("damaged.bmp");
  WriteBytes(damaged, {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  for (const std::string& name : {dir.File("missing.bmp"), damaged}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(image->ChangeFile(name), Exception);
    EXPECT_TRUE(image->ImageError());
    EXPECT_FALSE(image->StatusText().empty());
    EXPECT_EQ(Screen->Cursor(), crDefault) << "the hourglass goes with the failure";
    EXPECT_FALSE(image->AnyImageLoaded());
    EXPECT_TRUE(Working().empty());
    EXPECT_TRUE(Shown().empty()) << "the old picture is not left on show";
  }
}

TEST_F(LoadTest, AnEmptyNameClearsBothPictures) {
  image->ChangeFile(files.File("pattern.gif"));
  ASSERT_FALSE(Shown().empty());
  image->ChangeFile("");
  EXPECT_TRUE(Working().empty());
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(image->ImageLoaded());
  EXPECT_FALSE(image->AnyImageLoaded());
  EXPECT_EQ(image->ViewScale(), 0.0);
  EXPECT_FALSE(image->Visible());
  EXPECT_FALSE(image->ImageError());
}

TEST_F(LoadTest, AnotherExtensionReadAsTiffIsStoredWithItsDot) {
  image->SetAlternateExt("fax");
  EXPECT_EQ(image->AlternateExt(), ".fax");
  image->SetAlternateExt("");
  EXPECT_EQ(image->AlternateExt(), ".fax") << "an empty text keeps the old value";
  image->SetAlternateExt(".G3");
  EXPECT_EQ(image->AlternateExt(), ".G3");
  // Any case of the file's extension.
  const std::string name = dir.File("scan.g3");
  WriteBytes(name, ReadBytes(files.File("pattern.tif")));
  image->ChangeFile(name);
  EXPECT_FALSE(image->ImageError()) << image->StatusText();
  EXPECT_TRUE(SamePixels(files.pattern, Working()));
}

// Packed DIBs as the PNG reader hands them over, and ones it might.
TEST_F(LoadTest, PackedDibsBecomeBitmapsWithTheirPalettes) {
  // A 2 x 2 core-header DIB at 1 bit: the colour table is RGB triples
  // right after the 12-byte header.
  std::vector<uint8_t> core(12 + 6 + 8, 0);
  core[0] = 12, core[4] = 2, core[6] = 2, core[8] = 1, core[10] = 1;
  const uint8_t table[6] = {0x20, 0x40, 0x60, 0xF0, 0xE0, 0xD0};  // blue, green, red
  std::copy(table, table + 6, core.begin() + 12);
  core[18] = 0x40;  // bottom row: index 0, 1
  core[22] = 0x80;  // top row: 1, 0
  HGLOBAL block = GlobalAlloc(GHND, core.size());
  std::copy(core.begin(), core.end(), static_cast<uint8_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  std::unique_ptr<TBitmap> bitmap(TLoadImage::PackedDibToBitmap(block));
  ASSERT_TRUE(bitmap);
  const Rgba a{0x60, 0x40, 0x20, 255}, b{0xD0, 0xE0, 0xF0, 255};
  Image expected(2, 2);
  expected.at(0, 0) = b, expected.at(1, 0) = a, expected.at(0, 1) = a, expected.at(1, 1) = b;
  EXPECT_TRUE(SamePixels(expected, PixelsOf(bitmap.get())));
  ASSERT_NE(bitmap->Palette(), nullptr);
  PALETTEENTRY entries[2] = {};
  ASSERT_EQ(GetPaletteEntries(bitmap->Palette(), 0, 2, entries), 2u);
  EXPECT_EQ(entries[1].peRed, 0xD0);
  EXPECT_EQ(entries[1].peBlue, 0xF0);

  // Blocks that do not hold what their header says give nothing.
  GlobalFree(block);
  for (size_t size : {size_t(3), size_t(12), size_t(20)}) {
    block = GlobalAlloc(GHND, size);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    std::copy(core.begin(), core.begin() + std::min(size, core.size()), bytes);
    GlobalUnlock(block);
    EXPECT_EQ(TLoadImage::PackedDibToBitmap(block), nullptr) << size;
    GlobalFree(block);
  }
  EXPECT_EQ(TLoadImage::PackedDibToBitmap(nullptr), nullptr);
}

}  // namespace

namespace {

// ShowTiffSize hands the show-dialog flag to the TGA library (the TIFF
// reader shows none), and saves always ask for run-length coding.
TEST_F(LoadTest, TgaFilesShowTheLibrarysDialogsWhenAsked) {
  const Fixtures& files = Fixtures::Get();
  image->SetShowSize(true);
  std::string type;
  bool compressed = false;
  {
    ModalResponder responder(IDOK);
    responder.Then([&](HWND d) {
      type = ModalResponder::ItemText(d, 101);
      ModalResponder::Click(d, IDOK);
    });
    image->ChangeFile(files.File("rle.tga"));
    EXPECT_EQ(responder.Seen().size(), 1u);
    EXPECT_FALSE(image->ImageError()) << image->StatusText();
    EXPECT_TRUE(SamePixels(files.pattern, Working()));
    EXPECT_EQ(type, "Run-length encoded, True-color");

    image->ChangeFile(files.File("pattern.tif"));
    EXPECT_EQ(responder.Seen().size(), 1u) << "the TIFF reader shows nothing";

    responder.Then([&](HWND d) {
      compressed = IsDlgButtonChecked(d, 302) == BST_CHECKED;
      ModalResponder::Click(d, IDOK);
    });
    image->SetSaveName(dir.File("asked.tga"));
    EXPECT_EQ(responder.Seen().size(), 2u);
    EXPECT_TRUE(compressed);
  }
  EXPECT_FALSE(image->ImageError()) << image->StatusText();
  image->SetShowSize(false);
  image->SetSaveName(dir.File("quiet.tga"));
  for (const char* name : {"asked.tga", "quiet.tga"}) {
    const std::vector<uint8_t> bytes = ReadBytes(dir.File(name));
    ASSERT_GT(bytes.size(), 18u) << name;
    EXPECT_EQ(bytes[2] & 8, 8) << name << ": run-length coded";
    EXPECT_TRUE(SamePixels(files.pattern, Reference(dir.File(name)))) << name;
  }
}

}  // namespace
