// TMetafile (enhanced, placeable and plain Windows metafiles), TIcon, and
// bitmaps and icons from the program's resources.
#include <gtest/gtest.h>


#include "files.h"
#include "fixtures.h"

namespace {

using gfx::Image;
using gfx::ImageOf;
using gfx::Rgba;
using orvo::test::SamePixels;
using orvo::test::ScratchDir;
using orvo::test::ReadContents;

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

// A picture drawn on a white bitmap of the given size.
Image Drawn(TGraphic* graphic, int w, int h) {
  TBitmap bitmap;
  bitmap.SetSize(w, h);
  // The picture fills the whole bitmap whatever its own size, so the points tested below scale
  // with w and h.
  bitmap.Canvas()->StretchDraw(Rect(0, 0, w, h), graphic);
  return ImageOf(bitmap);
}

// A recording: a blue background with a red square in its middle.
void Record(TMetafile& metafile) {
  metafile.SetWidth(80);
  metafile.SetHeight(60);
  // The size is set before the canvas exists because the recording takes its frame from it. The
  // recording is complete once the canvas is destroyed at the end of this function, so callers can
  // draw the metafile straight away.
  TMetafileCanvas canvas(&metafile, nullptr);
  canvas.Brush()->SetColor(clBlue);
  canvas.FillRect(Rect(0, 0, 80, 60));
  canvas.Brush()->SetColor(clRed);
  // Without an outline GDI draws a rectangle one pixel smaller, besides leaving out the right and
  // bottom edges. From 20 to 61 and 15 to 46 that fills x 20 to 59 and y 15 to 44: 40 x 30 pixels,
  // centred in 80 x 60.
  canvas.Pen()->SetStyle(psClear);
  canvas.Rectangle(20, 15, 61, 46);
}

TEST(Metafile, ARecordingIsDrawnStretchedIntoAnyRectangle) {
  TMetafile metafile;
  int changes = 0;
  // Attached before recording, so that notifications during Record are counted. The test asks for
  // at least one, not for an exact number.
  metafile.OnChange = [&](TObject*) { ++changes; };
  Record(metafile);
  ASSERT_FALSE(metafile.Empty());
  EXPECT_GT(changes, 0);
  // An enhanced metafile keeps its frame in hundredths of a millimetre, so a size in pixels may
  // come back one off through rounding.
  EXPECT_NEAR(metafile.Width(), 80, 1);
  EXPECT_NEAR(metafile.Height(), 60, 1);
  EXPECT_TRUE(metafile.Enhanced());

  Image same = Drawn(&metafile, 80, 60);
  EXPECT_EQ(same.at(2, 2), kBlue);
  EXPECT_EQ(same.at(40, 30), kRed);
  // At double size the red square spans about x 40 to 119 and y 30 to 89. The centre must be red,
  // and points near two opposite corners must be blue.
  Image twice = Drawn(&metafile, 160, 120);
  EXPECT_EQ(twice.at(5, 5), kBlue);
  EXPECT_EQ(twice.at(80, 60), kRed);
  EXPECT_EQ(twice.at(155, 115), kBlue);

  // Copies are independent handles with the same picture.
  TMetafile copy;
  copy.Assign(&metafile);
  EXPECT_NE(copy.Handle(), metafile.Handle());
  EXPECT_TRUE(copy.Equals(&metafile));
  EXPECT_TRUE(SamePixels(same, Drawn(&copy, 80, 60)));
}

TEST(Metafile, SavedAsEnhancedOrPlaceableAndReadBack) {
  ScratchDir dir;
  TMetafile metafile;
  Record(metafile);
  const Image expected = Drawn(&metafile, 80, 60);

  metafile.SaveToFile(dir.File("a.emf"));
  // The signature follows the record type (4 bytes), the record size (4) and two rectangles of 16
  // bytes each: 4 + 4 + 16 + 16 = 40.
  EXPECT_EQ(ReadContents(dir.File("a.emf")).substr(40, 4), " EMF");
  TMetafile emf;
  emf.LoadFromFile(dir.File("a.emf"));
  EXPECT_TRUE(emf.Enhanced());
  EXPECT_NEAR(emf.Width(), 80, 1);
  EXPECT_TRUE(SamePixels(expected, Drawn(&emf, 80, 60)));

  // Clearing Enhanced makes the save below write a Windows metafile with the placeable header.
  // Inch is the number of units per inch stored in that header, and it must survive the round
  // trip.
  metafile.SetEnhanced(false);
  metafile.SetInch(1440);
  metafile.SaveToFile(dir.File("a.wmf"));
  const std::string wmf = ReadContents(dir.File("a.wmf"));
  EXPECT_EQ(wmf.substr(0, 4), "\xD7\xCD\xC6\x9A");
  TMetafile placeable;
  placeable.LoadFromFile(dir.File("a.wmf"));
  EXPECT_FALSE(placeable.Enhanced());
  EXPECT_EQ(placeable.Inch(), 1440);
  // Sizes get a wider tolerance than for the enhanced file, and below only points well inside each
  // colour are checked, so a slight shift of the edges passes.
  EXPECT_NEAR(placeable.Width(), 80, 2);
  EXPECT_NEAR(placeable.Height(), 60, 2);
  Image back = Drawn(&placeable, 80, 60);
  EXPECT_EQ(back.at(3, 3), kBlue);
  EXPECT_EQ(back.at(40, 30), kRed);

  // Through the picture, by extension.
  TPicture picture;
  picture.LoadFromFile(dir.File("a.wmf"));
  EXPECT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr);
}

// Windows metafiles written record by record, as old programs did.
TEST(Metafile, HandMadeWindowsMetafilesWithAndWithoutThePlaceableHeader) {
  ScratchDir dir;
  // A record is its length in 16-bit words, a function number and the parameters, last one first.
  // The records take 5 + 5 + 7 + 4 + 7 + 3 = 31 words, and with the 9-word header the size field
  // is 40. The header also gives one object and 7 words as the longest record. The placeable
  // header's checksum is the XOR of its first ten words.
  const std::string program = R"PY(
import struct, sys
out = sys.argv[1]
def rec(func, *params):
    return struct.pack('<IH', 3 + len(params), func) + b''.join(struct.pack('<h', p) for p in params)
records = (rec(0x020B, 0, 0) +            # SetWindowOrg(y, x)
           rec(0x020C, 100, 200) +        # SetWindowExt(y = 100, x = 200)
           struct.pack('<IHHIH', 7, 0x02FC, 0, 0x0000FF, 0) +  # CreateBrushIndirect: solid red
           rec(0x012D, 0) +               # SelectObject(0)
           rec(0x041B, 100, 200, 0, 0) +  # Rectangle(bottom, right, top, left)
           rec(0x0000))                   # end
size = 9 + len(records) // 2
header = struct.pack('<HHHIHIH', 1, 9, 0x300, size, 1, 7, 0)
wmf = header + records
open(out + '/plain.wmf', 'wb').write(wmf)
place = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 200, 100, 100, 0)
check = 0
for i in range(0, 20, 2):
    check ^= struct.unpack('<H', place[i:i+2])[0]
open(out + '/placeable.wmf', 'wb').write(place + struct.pack('<H', check) + wmf)
)PY";
  std::string output;
  // RunPython passes no arguments to the script, so sys.argv is filled in by a line put before it.
  // The quoted path serves there as a Python string literal.
  ASSERT_TRUE(gfx::RunPython("import sys\nsys.argv=['', " + orvo::test::ShellQuote(dir.UnixPath()) + "]\n" + program, &output))
      << output;
  TMetafile placeable;
  placeable.LoadFromFile(dir.File("placeable.wmf"));
  // 200 x 100 units at 100 units per inch: two inches by one.
  EXPECT_EQ(placeable.MMWidth(), 5080);
  EXPECT_EQ(placeable.MMHeight(), 2540);
  Image image = Drawn(&placeable, 40, 20);
  EXPECT_EQ(image.at(20, 10), kRed);
  // The rectangle covers the whole 200 x 100 window, so even a point by the corner is red.
  EXPECT_EQ(image.at(1, 1), kRed);

  TMetafile plain;
  // Without the placeable header the file states no physical size, so just the drawing is checked.
  plain.LoadFromFile(dir.File("plain.wmf"));
  ASSERT_FALSE(plain.Empty());
  EXPECT_EQ(Drawn(&plain, 40, 20).at(20, 10), kRed);
}

TEST(Metafile, BadDataRaises) {
  const char* cases[] = {"", "not a metafile at all, just text",
                         "\xD7\xCD\xC6\x9A\x00\x00\x00\x00\x00\x00\x10\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00"};
  for (const char* data : cases) {
    TMetafile metafile;
    // The last case contains zero bytes, where strlen would stop after 4. Its length is given
    // instead: 22 bytes, a placeable header with no metafile after it.
    TStringStream stream(std::string(data, data[0] == '\xD7' ? 22 : std::strlen(data)));
    EXPECT_THROW(metafile.LoadFromStream(&stream), EInvalidGraphic) << data;
    EXPECT_TRUE(metafile.Empty());
  }
}

TEST(Icon, IcoFilesLoadDrawAndSaveUnchanged) {
  ScratchDir dir;
  TIcon icon;
  icon.LoadFromFile(std::string(GRAPHICS_TEST_DIR) + "\\fixtures\\test.ico");
  EXPECT_EQ(icon.Width(), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(icon.Height(), 32);
  Image image = Drawn(&icon, 32, 32);
  EXPECT_EQ(image.at(2, 2), kBlue);
  EXPECT_EQ(image.at(16, 16), kRed);
  EXPECT_THROW(icon.SetWidth(16), EInvalidGraphicOperation);

  // Saving a loaded icon must give back the file byte for byte, not an image made anew from the
  // handle.
  TMemoryStream saved;
  icon.SaveToStream(&saved);
  EXPECT_EQ(std::string(static_cast<const char*>(saved.Memory()), size_t(saved.Size())),
            ReadContents(std::string(GRAPHICS_TEST_DIR) + "\\fixtures\\test.ico"));

  // An icon made from a handle is written as one image that Pillow reads.
  TIcon copy;
  // CopyIcon makes a second handle, so the two TIcon objects don't share one.
  copy.SetHandle(CopyIcon(icon.Handle()));
  copy.SaveToFile(dir.File("made.ico"));
  std::string error;
  Image decoded = orvo::test::DecodeWithHost("pillow", dir.File("made.ico"), &error);
  ASSERT_FALSE(decoded.empty()) << error;
  EXPECT_EQ(decoded.width, 32);
  // Alpha is replaced by 255 on both points, so the comparison covers the colours alone.
  EXPECT_EQ((Rgba{decoded.at(16, 16).r, decoded.at(16, 16).g, decoded.at(16, 16).b, 255}), kRed);
  EXPECT_EQ((Rgba{decoded.at(1, 1).r, decoded.at(1, 1).g, decoded.at(1, 1).b, 255}), kBlue);

  TPicture picture;
  picture.LoadFromFile(std::string(GRAPHICS_TEST_DIR) + "\\fixtures\\test.ico");
  EXPECT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
  // These stay unset because the call is expected to raise before anything could use them.
  UINT format;
  HANDLE data;
  HPALETTE palette;
  EXPECT_THROW(icon.SaveToClipboardFormat(format, data, palette), EInvalidGraphic);

  // Pillow stores icon images as PNG, as newer Windows does.
  std::string output;
  // Naming one size keeps Pillow from adding its default smaller ones. The red square covers 8 to
  // 23 both ways, so (16, 16) is red and (2, 2) is blue.
  ASSERT_TRUE(gfx::RunPython("from PIL import Image\nim = Image.new('RGBA', (32, 32), (0, 0, 255, 255))\n"
                             "im.paste((255, 0, 0, 255), (8, 8, 24, 24))\nim.save(" +
                                 orvo::test::ShellQuote(dir.UnixFile("png.ico")) + ", sizes=[(32, 32)])\n",
                             &output))
      << output;
  TIcon png;
  png.LoadFromFile(dir.File("png.ico"));
  EXPECT_EQ(Drawn(&png, 32, 32).at(16, 16), kRed);
  EXPECT_EQ(Drawn(&png, 32, 32).at(2, 2), kBlue);

  // A valid icon header announcing one image, then a 16-byte directory entry of 0xFF bytes, whose
  // size and offset point far beyond the 22 bytes there are. The explicit length 6 keeps the zero
  // bytes in the string.
  TStringStream bad(std::string("\0\0\1\0\1\0", 6) + std::string(16, '\xFF'));
  TIcon broken;
  EXPECT_THROW(broken.LoadFromStream(&bad), EInvalidGraphic);
}

TEST(Resources, BitmapsByNameAndIdAndIcons) {
  // The resources are looked up in the test executable itself, and each bitmap is compared with
  // the fixture file holding the same picture.
  HINSTANCE module = GetModuleHandleA(nullptr);
  TBitmap byName;
  byName.LoadFromResourceName(module, "ORVOTESTBMP");
  TBitmap file;
  file.LoadFromFile(std::string(GRAPHICS_TEST_DIR) + "\\fixtures\\palette.bmp");
  EXPECT_EQ(byName.PixelFormat(), pf8bit);
  EXPECT_NE(byName.Palette(), nullptr);
  EXPECT_TRUE(SamePixels(ImageOf(file), ImageOf(byName)));

  TBitmap byId;
  byId.LoadFromResourceID(module, 101);
  // The file object is reused: this load replaces the palette bitmap with the 24-bit one.
  file.LoadFromFile(std::string(GRAPHICS_TEST_DIR) + "\\fixtures\\rgb.bmp");
  EXPECT_EQ(byId.PixelFormat(), pf24bit);
  EXPECT_TRUE(SamePixels(ImageOf(file), ImageOf(byId)));

  // Both lookups fail on an object that already holds a bitmap, which lets the width check show
  // that it was left alone.
  EXPECT_THROW(byId.LoadFromResourceName(module, "NOSUCHBITMAP"), EInvalidGraphic);
  EXPECT_THROW(byId.LoadFromResourceID(module, 999), EInvalidGraphic);
  EXPECT_EQ(byId.Width(), 5);  // a failed load keeps the picture

  TIcon icon;
  icon.LoadFromResourceName(module, "ORVOTESTICON");
  EXPECT_EQ(Drawn(&icon, 32, 32).at(16, 16), kRed);
  EXPECT_THROW(icon.LoadFromResourceName(module, "NOSUCHICON"), EInvalidGraphic);
}

}  // namespace
