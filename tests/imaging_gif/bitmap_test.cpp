// Frames from bitmaps (DIBs of 1, 4 and 8 bits, reduced true colour,
// device bitmaps) and from other frames, and the DIB routines.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"

using namespace gif_test;
using orvo::test::Image;

namespace {

// A DIB section of the given depth and colours, rows (top first) as given.
std::unique_ptr<TBitmap> Section(int Width, int Height, int Bits, const std::vector<RGBQUAD>& Colors,
                                 const std::vector<std::vector<uint8_t>>& Rows, DWORD ColorsUsed) {
  // BITMAPINFO itself declares a single colour, so this struct puts a full table of 256 right
  // behind the header. Colors may hold no more than that. The braces zero everything, which leaves
  // biCompression at BI_RGB and the entries that were not given black.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = Width;
  // A positive height makes the DIB bottom-up, which is why the copy below turns the rows over.
  info.header.biHeight = Height;
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(Bits);
  info.header.biClrUsed = ColorsUsed;
  std::copy(Colors.begin(), Colors.end(), info.colors);
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  // Rows are padded to 32 bits: 3 pixels of 8 bits are 24 bits, so 4 bytes. No entry of Rows may
  // be longer than this stride, and Rows must have at least Height entries.
  const int stride = ScanlineBytes(Width, Bits, 32);
  // With Height 2 and stride 4, row 0 goes to offset 4 and row 1 to offset 0.
  for (int y = 0; y < Height; ++y)
    std::copy(Rows[size_t(y)].begin(), Rows[size_t(y)].end(), static_cast<uint8_t*>(bits) + (Height - 1 - y) * stride);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetHandle(handle);
  return bitmap;
}

// Takes a copy of the frame's index bytes, one per pixel with no padding between rows, so that a
// whole picture can be compared with a literal.
std::vector<uint8_t> FramePixels(TGIFSubImage* frame) {
  return std::vector<uint8_t>(frame->Data(), frame->Data() + frame->DataSize());
}

}  // namespace

TEST(GifFromBitmap, EightBitRowsComeTopToBottom) {
  // Rows of 3 pixels are 4 bytes wide in the DIB.
  auto bitmap = Section(3, 2, 8, {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}}, {{0, 1, 2, 9}, {2, 2, 1, 9}}, 3);
  TGIFImage image;
  TGIFSubImage frame(&image);
  frame.Assign(bitmap.get());
  EXPECT_EQ(frame.Width(), 3);
  EXPECT_EQ(frame.Height(), 2);
  // The 9 that ends each source row is padding and must not turn up here: 3 x 2 pixels give six
  // bytes, with the top row first although the DIB stores it last.
  EXPECT_EQ(FramePixels(&frame), (std::vector<uint8_t>{0, 1, 2, 2, 2, 1}));
  // The frame's own copy of the bitmap has a table of all 256 entries.
  ASSERT_GE(frame.ColorMap()->Count(), 3);
  // RGBQUAD runs blue, green, red, so {0, 0, 255, 0} is red.
  EXPECT_EQ(frame.ColorMap()->Colors(0), clRed);
  EXPECT_EQ(frame.ColorMap()->Colors(1), clLime);
  EXPECT_EQ(frame.ColorMap()->Colors(2), clBlue);
  EXPECT_FALSE(frame.HasDIB());
  EXPECT_TRUE(frame.HasBitmap());
}

TEST(GifFromBitmap, FourAndOneBitRows) {
  // The high nibble is the left pixel: 0x12 0x30 reads as 1, 2, 3 and a padding nibble. All
  // sixteen colours are equal, so a count of 16 shows that the table is taken over entry by entry,
  // without merging duplicates.
  auto four = Section(3, 1, 4, std::vector<RGBQUAD>(16, RGBQUAD{1, 2, 3, 0}), {{0x12, 0x30, 0, 0}}, 16);
  TGIFImage image;
  TGIFSubImage a(&image);
  a.Assign(four.get());
  EXPECT_EQ(FramePixels(&a), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(a.ColorMap()->Count(), 16);

  // A colours-used field of 0 means all 2^bits.
  auto one = Section(3, 1, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {{0xA0, 0, 0, 0}}, 0);
  TGIFSubImage b(&image);
  b.Assign(one.get());
  // 0xA0 is 1010 0000 in binary, and the most significant bit is the leftmost pixel: 1, 0, 1.
  EXPECT_EQ(FramePixels(&b), (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(b.ColorMap()->Count(), 2);
  EXPECT_EQ(b.ColorMap()->Colors(1), clWhite);
}

TEST(GifFromBitmap, TrueColourIsReducedToEightBits) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(5, 4);
  // Four colours fit easily in 256 entries, so the reduction has to keep each of them exactly.
  const TColor colors[4] = {clRed, clNavy, clOlive, clWhite};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) bitmap->Canvas()->SetPixels(x, y, colors[(x + y) % 4]);
  TGIFImage image;
  image.Add(bitmap.get());
  TGIFSubImage* frame = image.Images()->SubImages(0);
  // The order of the reduced table is not fixed by this test, so each pixel is compared through
  // its table entry and not by its index.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(frame->ColorMap()->Colors(frame->Data()[y * 5 + x]), colors[(x + y) % 4]);
  // Written and read by Pillow, the picture is the bitmap's.
  WriteBytes(Fixtures().File("from_24bit.gif"), SaveBytes(&image));
  std::string error;
  const Image decoded = orvo::test::DecodeWithHost("pillow", Fixtures().File("from_24bit.gif"), &error);
  ASSERT_FALSE(decoded.empty()) << error;
  EXPECT_TRUE(orvo::test::SamePixels(Pixels(bitmap.get()), decoded));
}

TEST(GifFromBitmap, DeviceBitmapsCollectTheirColours) {
  auto few = std::make_unique<TBitmap>();
  few->SetSize(6, 3);  // a device bitmap
  ASSERT_EQ(few->PixelFormat(), pfDevice);
  few->Canvas()->Brush()->SetColor(clTeal);
  few->Canvas()->FillRect(Rect(0, 0, 6, 3));
  few->Canvas()->SetPixels(2, 1, clMaroon);
  few->Canvas()->SetPixels(5, 2, clLime);
  TGIFImage image;
  TGIFSubImage frame(&image);
  frame.Assign(few.get());
  ASSERT_EQ(frame.ColorMap()->Count(), 3);
  // Teal is the colour of the first pixel and gets entry 0. The other two are looked up through
  // their pixels, so their order stays open.
  EXPECT_EQ(frame.ColorMap()->Colors(0), clTeal);
  EXPECT_EQ(frame.ColorMap()->Colors(frame.Data()[1 * 6 + 2]), clMaroon);
  EXPECT_EQ(frame.ColorMap()->Colors(frame.Data()[2 * 6 + 5]), clLime);

  auto many = std::make_unique<TBitmap>();
  many->SetSize(20, 20);
  // The 400 values 0, 3, 6 up to 1197 are all different colours, well over the 256 a table can
  // hold.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) many->Canvas()->SetPixels(x, y, TColor((x * 20 + y) * 3));
  TGIFSubImage overflow(&image);
  try {
    overflow.Assign(many.get());
    // FAIL returns from the test function, so what follows the try block runs only when the
    // exception came.
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Color table overflow");
  }
  // The conversion broke off halfway, and even then no DIB may be left open on the frame.
  EXPECT_FALSE(overflow.HasDIB());
}

TEST(GifFromBitmap, ConversionReportsProgress) {
  auto bitmap = Section(2, 70, 8, {{0, 0, 0, 0}}, std::vector<std::vector<uint8_t>>(70, {0, 0, 0, 0}), 1);
  TGIFImage image;
  std::vector<std::pair<TProgressStage, int>> reports;
  image.OnProgress = [&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string& Msg) {
    // Counting by text keeps reports of other work out of the list.
    if (Msg == "Converting...") reports.push_back({Stage, Percent});
  };
  image.Add(bitmap.get());
  ASSERT_EQ(reports.size(), 5u);  // start, rows 0, 32, 64, end
  EXPECT_EQ(reports[0].first, psStarting);
  // Entry 0 is the start and entry 1 is row 0, so entry 2 is row 32: 3200 / 70 gives 45 in whole
  // numbers.
  EXPECT_EQ(reports[2].second, 32 * 100 / 70);
  EXPECT_EQ(reports[4].first, psEnding);
  EXPECT_EQ(reports[4].second, 100);
}

TEST(GifFromBitmap, AddingABitmapGrowsTheScreenWithWarnings) {
  auto bitmap = Section(7, 5, 8, {{0, 0, 0, 0}}, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(8, 0)), 1);
  TGIFImage image;
  WarningLog log;
  log.Attach(&image);
  int changes = 0;
  image.OnChange = [&](TObject*) { ++changes; };
  // Add returns the index of the new frame, 0 for the first.
  EXPECT_EQ(image.Add(bitmap.get()), 0);
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.Height(), 5);
  ASSERT_EQ(log.entries.size(), 3u);
  EXPECT_EQ(log.entries[0], "TGIFImage: Image width too small for contained frames");
  EXPECT_EQ(log.entries[1], "TGIFImage: Image height too small for contained frames");
  EXPECT_EQ(log.entries[2], "TGIFSubImage: Image exceeds Logical Screen size");
  EXPECT_EQ(changes, 1);
  // A frame that fits changes nothing.
  log.entries.clear();
  // The screen is 7 x 5 by now, so the same bitmap fits and neither a warning nor a change may
  // follow.
  image.Add(bitmap.get());
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(changes, 1);
  TStringList strings;
  try {
    image.Add(&strings);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Object type not supported for operation");
  }
}

TEST(GifFromBitmap, CopyingAFrameCopiesItsExtensionsAndPixels) {
  Loaded l = Load(Fixture("gb_frames.gif"));
  TGIFSubImage* source = l.image->Images()->SubImages(0);
  // Makes the source build its bitmap first, so that HasBitmap on the copy below shows that it is
  // carried along.
  source->GetBitmap();
  TGIFImage other;
  other.Header()->Assign(l.image->Header());
  TGIFSubImage copy(&other);
  copy.Assign(source);
  EXPECT_EQ(FramePixels(&copy), FramePixels(source));
  EXPECT_EQ(copy.Extensions()->Count(), source->Extensions()->Count());
  ASSERT_NE(copy.GraphicControlExtension(), nullptr);
  // In a GIF this block takes 6 bytes: size, flags, two of delay, transparent index and
  // terminator.
  EXPECT_EQ(std::memcmp(&copy.GraphicControlExtension()->Block(), &source->GraphicControlExtension()->Block(), 6), 0);
  EXPECT_TRUE(copy.Transparent());
  EXPECT_TRUE(copy.HasBitmap());
  EXPECT_EQ(copy.Left(), source->Left());

  TGIFSubImage second(&other);
  second.Assign(l.image->Images()->SubImages(1));
  EXPECT_EQ(second.Left(), 3);
  EXPECT_EQ(second.ColorMap()->Count(), 2);
  EXPECT_EQ(FramePixels(&second), FramePixels(l.image->Images()->SubImages(1)));
}

TEST(GifFromBitmap, DIBRoutinesRefuseWhatTheyCannotDo) {
  TGIFImage image;
  TGIFSubImage frame(&image);
  try {
    frame.DIBRow(0);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Image has no DIB");
  }
  TBitmap empty;
  try {
    frame.CaptureDIB(&empty);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Bitmap image is not valid");
  }
  auto bitmap = Section(4, 2, 8, {{0, 0, 0, 0}}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 1);
  frame.SetWidth(4);
  frame.SetHeight(2);
  frame.CaptureDIB(bitmap.get());
  // DIBRow counts from the top: row 0 begins with 1, although the DIB stores that row last.
  EXPECT_EQ(frame.DIBRow(0)[0], 1);
  EXPECT_EQ(frame.DIBRow(1)[3], 8);
  try {
    frame.DIBRow(2);
    FAIL() << "no exception";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "Scan line index out of range");
  }
  // Both ends are checked: 2 is the first row past a height of 2, and -1 lies before the top.
  EXPECT_THROW(frame.DIBRow(-1), EInvalidGraphicOperation);
  frame.ReleaseDIB();
  EXPECT_FALSE(frame.HasDIB());

  BITMAPINFOHEADER header;
  try {
    FillDIBHeader(bitmap->Handle(), header, pf16bit);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Unsupported PixelFormat");
  }
  EXPECT_THROW(FillDIBHeader(HBITMAP(nullptr), header, pf8bit), GIFException);
  int headerSize = 0, imageSize = 0;
  // The sizes follow the requested format, not the bitmap's own 8 bits. At 24 bits there is no
  // colour table, and 4 pixels take 12 bytes, already a multiple of 4.
  DIBSizes(bitmap->Handle(), headerSize, imageSize, pf24bit);
  EXPECT_EQ(headerSize, 40);
  EXPECT_EQ(imageSize, 12 * 2);
  DIBSizes(bitmap->Handle(), headerSize, imageSize, pf4bit);
  // 16 colours of 4 bytes are 64. A row of 4 nibbles is 2 bytes, padded to 4.
  EXPECT_EQ(headerSize, 40 + 64);
  EXPECT_EQ(imageSize, 4 * 2);

  TBitmap forced;
  forced.SetSize(9, 4);
  // The format changes in place, in either direction, and the size must survive it.
  ForcePixelFormat(&forced, pf8bit);
  EXPECT_EQ(forced.PixelFormat(), pf8bit);
  EXPECT_EQ(forced.Width(), 9);
  EXPECT_EQ(forced.Height(), 4);
  ForcePixelFormat(&forced, pf24bit);
  EXPECT_EQ(forced.PixelFormat(), pf24bit);
}
