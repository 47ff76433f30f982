// The item containers: change links, items and their data blocks, image
// strips (sizes, masks, appending up to the strip limit), the image access
// of both image lists, container streams with and without index, component
// streams with the items as children, and the global lists' references.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "jovcont.h"
#include "jovdraw.h"
#include "pixels.h"
#include "streamblocks.h"

using namespace orvo::test;

namespace {

// The whole buffer as a string, independent of the position. The explicit size keeps zero bytes,
// which the data blocks are full of.
std::string Bytes(TMemoryStream& s) { return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size())); }

// Sets format, size and content anew, so the drawing tests also use it to wipe their target
// between two steps.
void Fill(TBitmap& bmp, int w, int h, TColor color) {
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(w, h);
  bmp.Canvas()->Brush()->SetColor(color);
  bmp.Canvas()->FillRect(Rect(0, 0, w, h));
}

// Converts the entire bitmap for a single pixel, which is fine for small test images. The point
// must lie inside the bitmap.
COLORREF PixelOf(TBitmap& bmp, int x, int y) {
  const Image img = ImageFromBitmap(bmp.Handle());
  const Rgba& p = img.at(x, y);
  return RGB(p.r, p.g, p.b);
}

// An image item of Count images of 16 x 16, image n filled with Colors[n].
void MakeImages(TJovImageListItem& item, const std::vector<TColor>& colors) {
  for (TColor c : colors) {
    TJovImageListItem one(nullptr);
    // A one-image item made from a strip read back from a stream.
    TBitmap strip;
    Fill(strip, 16, 16, c);
    // Without a mask this corner pixel decides the transparent colour, so each image made here
    // treats black as transparent.
    strip.Canvas()->SetPixels(0, 15, clBlack);  // the bottom-left corner
    TMemoryStream s;
    // The payload's order is fixed: height, width, two further fields, the number of images, then
    // the strip as a stream bitmap. The data block around it starts with a flags byte, where 0x08
    // announces a payload.
    WriteStreamInteger(&s, 16);
    WriteStreamInteger(&s, 16);
    WriteStreamInteger(&s, 4);
    WriteStreamByte(&s, 0);
    WriteStreamInteger(&s, 1);
    WriteStreamBitmap(&s, &strip, false, -1);
    TMemoryStream data;
    WriteStreamByte(&data, 0x08);
    // A count of 0 copies the source from its start to its end, although its position is at the
    // end after the writes.
    data.CopyFrom(&s, 0);
    data.SetPosition(0);
    one.ReadData(&data);
    // A failed ASSERT only leaves this helper, not the test that called it.
    ASSERT_EQ(one.Count(), 1);
    // The single-image item is destroyed at the end of each pass, so the target has to take its
    // own copy of the pixels.
    item.Append(&one);
  }
}

// ---------------------------------------------------------------------------

TEST(ChangeLinks, EveryLinkHearsEachChange) {
  TJovStringList list(nullptr);
  TJovChangeLink a, b;
  std::vector<std::string> heard;
  // A wrong sender is recorded as "a?", so one comparison of the list checks both who was called
  // and with what.
  a.OnChange = [&](TObject* s) { heard.push_back(s == &list ? "a" : "a?"); };
  b.OnChange = [&](TObject* s) { heard.push_back(s == &list ? "b" : "b?"); };
  list.OnChange = [&](TObject*) { heard.push_back("own"); };
  list.RegisterChanges(&a);
  list.RegisterChanges(&b);
  EXPECT_EQ(a.Sender(), &list);
  list.AddItem();
  // Links are told in the order they were registered, and the container's own handler comes last.
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "own"}));
  heard.clear();
  // Inside an update block the links still hear; the container's own
  // handler does not.
  list.BeginUpdate();
  list.Changed();
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
  list.EndUpdate(false);
  heard.clear();
  list.UnregisterChanges(&a);
  // Unregistering also clears the link's way back to the list.
  EXPECT_EQ(a.Sender(), nullptr);
  list.Changed();
  EXPECT_EQ(heard, (std::vector<std::string>{"b", "own"}));
}

TEST(ChangeLinks, FreeingEitherSideLetsGo) {
  auto list = std::make_unique<TJovStringList>(nullptr);
  auto link = std::make_unique<TJovChangeLink>();
  TJovChangeLink stays;
  list->RegisterChanges(link.get());
  list->RegisterChanges(&stays);
  // The link goes first and the list must forget it. Then the list goes and the remaining link
  // must lose its sender, or either side would keep a pointer to a freed object.
  link.reset();
  EXPECT_EQ(list->LinkCount(), 1);
  list.reset();
  EXPECT_EQ(stays.Sender(), nullptr);
}

TEST(Signatures, KindsSignaturesAndExtensions) {
  // The index into both tables is the container kind, so their order must match the kind
  // constants.
  const char* sig[] = {"JovIML30", "JovBML30", "JovWVL30", "JovSLL30", "JovRTL30"};
  const char* ext[] = {"iml", "bmp", "wav", "txt", "rtf"};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(ContainerSignature(k), sig[k]);
    EXPECT_EQ(ContainerExtension(k, false), ext[k]);
    EXPECT_EQ(ContainerExtension(k, true), std::string(".") + ext[k]);
    EXPECT_EQ(ContainerKindOf(sig[k]), k);
  }
  // The comparison is case-sensitive, and an unknown signature gives ckNone. A kind outside the
  // range gives an empty signature instead of an error.
  EXPECT_EQ(ContainerKindOf("jovbml30"), ckNone);
  EXPECT_EQ(ContainerSignature(5), "");

  // A container header is the signature as a text, the number of items, and then one stream
  // position per item.
  TMemoryStream s;
  WriteStreamText(&s, "JovWVL30");
  WriteStreamInteger(&s, 2);
  WriteStreamInteger(&s, 100);
  WriteStreamInteger(&s, 200);
  s.SetPosition(0);
  std::vector<int32_t> positions;
  EXPECT_EQ(ReadContainerHeader(&s, positions), ckWaveList);
  EXPECT_EQ(positions, (std::vector<int32_t>{100, 200}));
}

// ---------------------------------------------------------------------------
// Item data blocks

TEST(ItemData, OnlyTheFlagsWithoutDescriptionIdentOrPayload) {
  TJovStringList list(nullptr);
  auto* item = list.Item(list.AddItem());
  TMemoryStream s;
  item->WriteData(&s);
  EXPECT_EQ(Bytes(s), std::string(1, '\0'));

  item->SetDescription("abc");
  item->SetIdent(7);
  TMemoryStream t;
  item->WriteData(&t);
  // Flags 0x06 stand for a description (0x02) and an ident (0x04). Then come the length 3, the
  // text, and the ident in four bytes, nine bytes in all. The literal is split before "abc"
  // because a and b and c would count as hex digits of \x03.
  EXPECT_EQ(Bytes(t), std::string("\x06\x03" "abc" "\x07\0\0\0", 9));

  // Reading the bare block back clears what the item held.
  item->Items()->Add("stale");
  s.SetPosition(0);
  item->ReadData(&s);
  EXPECT_EQ(item->Items()->Count(), 0);
  EXPECT_EQ(item->Description(), "");
  EXPECT_EQ(item->Ident(), 0);
}

TEST(ItemData, StringItemRoundTrips) {
  TJovStringList list(nullptr);
  auto* item = list.Item(list.AddItem());
  for (int i = 0; i < 50; ++i) item->Items()->Add("line " + std::to_string(i));
  item->SetDescription("lines");
  // The largest value of 16 bits, to show that no part of it gets lost or turns negative.
  item->SetIdent(65535);
  for (bool compressed : {false, true}) {
    item->SetCompressed(compressed);
    TMemoryStream s;
    item->WriteData(&s);
    // 0x0E joins the bits for description, ident and payload; 0x01 is added when the payload is
    // compressed, giving 0x0F.
    EXPECT_EQ(uint8_t(Bytes(s)[0]), uint8_t(0x0E | (compressed ? 1 : 0)));
    s.SetPosition(0);
    TJovStringList other(nullptr);
    auto* back = other.Item(other.AddItem());
    back->ReadData(&s);
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_EQ(back->Items()->Text(), item->Items()->Text());
    EXPECT_EQ(back->Description(), "lines");
    EXPECT_EQ(back->Ident(), 65535);
    // Whether to unpack comes from the flags in the stream, not from what the receiving item was
    // set to.
    EXPECT_EQ(back->Compressed(), compressed);
  }
}

TEST(ItemData, WaveItemWithAndWithoutAWave) {
  TJovWaveList list(nullptr);
  auto* item = list.Item(list.AddItem());
  // Kept for the end of each pass below, where it is read into an item that holds a wave.
  TMemoryStream empty;
  item->WriteData(&empty);
  EXPECT_EQ(Bytes(empty), std::string(1, '\0'));
  // A minimal wave image: the header that is checked and a few samples.
  std::string riff = "RIFF";
  // PCM, one channel, 8000 samples a second at 16 bits, hence 16000 bytes a second. The RIFF
  // length 0x2C is 44: the 52 bytes of the image less the first eight.
  riff += std::string("\x2C\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0", 20);
  riff += "data" + std::string("\x08\0\0\0", 4) + std::string(8, '\x11');
  TStringStream source(riff);
  item->Wave()->LoadFromStream(&source);
  for (bool compressed : {false, true}) {
    item->SetCompressed(compressed);
    TMemoryStream s;
    item->WriteData(&s);
    s.SetPosition(0);
    TJovWaveList other(nullptr);
    auto* back = other.Item(other.AddItem());
    back->ReadData(&s);
    EXPECT_EQ(back->Wave()->Size(), int(riff.size())) << compressed;
    // And the empty block clears it.
    empty.SetPosition(0);
    back->ReadData(&empty);
    EXPECT_TRUE(back->Wave()->IsEmpty());
  }
}

TEST(ItemData, BitmapItemInEachSaveFormat) {
  TJovBitmapList list(nullptr);
  auto* item = list.Item(list.AddItem());
  TBitmap bmp;
  Fill(bmp, 12, 6, clWhite);
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(Rect(0, 0, 6, 6));
  item->SetBitmap(&bmp);
  const Image original = ImageFromBitmap(bmp.Handle());
  // Two colours keep black and white only: the red half turns black.
  TBitmap mono;
  Fill(mono, 12, 6, clWhite);
  mono.Canvas()->Brush()->SetColor(clBlack);
  mono.Canvas()->FillRect(Rect(0, 0, 6, 6));
  const Image twoColours = ImageFromBitmap(mono.Handle());
  for (int format = 0; format <= 3; ++format)
    for (bool compressed : {false, true}) {
      item->SetSaveFormat(format);
      item->SetCompressed(compressed);
      TMemoryStream s;
      item->WriteData(&s);
      const uint8_t flags = uint8_t(Bytes(s)[0]);
      EXPECT_EQ(flags & 0x08, 0x08);
      // The save format is kept in three flag bits: 1 sets 0x10, 2 sets 0x20, 3 sets 0x40, and 0
      // sets none of them.
      EXPECT_EQ(flags & 0x70, format ? 0x10 << (format - 1) : 0) << format;
      s.SetPosition(0);
      TJovBitmapList other(nullptr);
      auto* back = other.Item(other.AddItem());
      back->ReadData(&s);
      EXPECT_EQ(back->SaveFormat(), format);
      // Only format 1 loses colours, so it is compared with the black and white picture; the
      // others must come back unchanged.
      EXPECT_TRUE(SamePixels(format == 1 ? twoColours : original, ImageFromBitmap(back->Bitmap()->Handle())))
          << format << compressed;
    }
  // An empty bitmap has no payload and clears the one read into.
  TJovBitmapList other(nullptr);
  auto* blank = other.Item(other.AddItem());
  TMemoryStream none;
  blank->WriteData(&none);
  EXPECT_EQ(Bytes(none), std::string(1, '\0'));
  none.SetPosition(0);
  item->ReadData(&none);
  EXPECT_TRUE(item->Bitmap()->Empty());
}

// ---------------------------------------------------------------------------
// Image strips

TEST(ImageItem, SizeChangesResetTheImages) {
  TJovImageListItem item(nullptr);
  EXPECT_EQ(item.Width(), 16);
  EXPECT_EQ(item.Height(), 16);
  EXPECT_EQ(item.AllocBy(), 4);
  EXPECT_FALSE(item.Masked());
  MakeImages(item, {clRed, clLime});
  EXPECT_EQ(item.Count(), 2);
  int changes = 0;
  item.OnChange = [&](TObject*) { ++changes; };
  // The same width, a zero and a negative height are all ignored: the images stay and no change is
  // reported.
  item.SetWidth(16);
  item.SetWidth(0);
  item.SetHeight(-3);
  EXPECT_EQ(item.Count(), 2);
  EXPECT_EQ(changes, 0);
  // A real change of size drops the images, since the strip is cut by the item's width and height,
  // and it is reported once.
  item.SetHeight(20);
  EXPECT_EQ(item.Count(), 0);
  EXPECT_TRUE(item.Empty());
  EXPECT_EQ(changes, 1);
}

TEST(ImageItem, AppendChecksTheSizeAndTheStripLimit) {
  TJovImageListItem item(nullptr), other(nullptr);
  MakeImages(item, {clRed});
  other.SetWidth(8);
  MakeImages(other, {});
  try {
    TJovImageListItem wrong(nullptr);
    wrong.SetWidth(8);
    TJovImageListItem filled(nullptr);
    filled.SetWidth(8);
    item.Append(&wrong);  // another size fails even without images
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "Invalid image size");
  }
  // The refused append has left the item as it was.
  EXPECT_EQ(item.Count(), 1);
  TJovImageListItem none(nullptr);
  item.Append(&none);  // no images: nothing
  EXPECT_EQ(item.Count(), 1);

  // 2048 images of 16 pixels fill the strip exactly; one more is too many.
  TJovImageListItem big(nullptr), half(nullptr);
  MakeImages(big, {clBlue});
  // Doubles the strip on each pass by appending a copy of itself, so 2048 images take 11 rounds
  // and not 2047 appends.
  while (big.Count() < 2048) {
    half.Assign(&big);
    big.Append(&half);
  }
  EXPECT_EQ(big.Count(), 2048);
  // 2048 * 16 = 32768 pixels are still accepted, so the limit itself belongs to the allowed range.
  EXPECT_EQ(big.UsedWidth(), 32768);
  try {
    big.Append(&item);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "Too many images");
  }
  EXPECT_EQ(big.Count(), 2048);
}

TEST(ImageItem, MaskOnAndOff) {
  TJovImageListItem item(nullptr);
  MakeImages(item, {clRed, clLime, clBlue});
  item.SetMasked(true);
  EXPECT_TRUE(item.Masked());
  EXPECT_TRUE(item.MaskBitmap()->Monochrome());
  // Three images need 48 pixels. The mask may be wider, as a strip can have room for more images
  // than it holds.
  EXPECT_GE(item.MaskBitmap()->Width(), 48);
  EXPECT_EQ(item.MaskBitmap()->Height(), 16);
  EXPECT_EQ(item.Count(), 3);
  item.SetMasked(false);
  // Turning the mask off throws the mask bitmap away but leaves the images alone.
  EXPECT_TRUE(item.MaskBitmap()->Empty());
  EXPECT_EQ(item.Count(), 3);
}

class ImageListAccess : public ::testing::Test {
 protected:
  // Images 0, 1 and 2 are red, lime and blue, each with a black bottom-left corner. The item
  // belongs to the list, so the pointer is good as long as the list keeps it.
  void SetUp() override {
    item = list.Item(list.AddItem());
    MakeImages(*item, {clRed, clLime, clBlue});
  }
  TJovImageList list{nullptr};
  TJovImageListItem* item = nullptr;
};

TEST_F(ImageListAccess, ImagesOfAStrip) {
  EXPECT_EQ(list.Count(0), 3);
  // This list answers -1 for an item that doesn't exist, which tells it apart from an item without
  // images.
  EXPECT_EQ(list.Count(1), -1);
  EXPECT_TRUE(list.IsValid(0, 2));
  EXPECT_FALSE(list.IsValid(0, 3));
  EXPECT_FALSE(list.IsValid(0, -1));
  EXPECT_FALSE(list.IsValid(1, 0));
  EXPECT_EQ(list.GetSize(0, 0), 16);
  EXPECT_EQ(list.GetSize(0, 1), 16);
  // The second argument picks the width (0) or the height (1); other values give 0, and so does a
  // missing item.
  EXPECT_EQ(list.GetSize(0, 2), 0);
  EXPECT_EQ(list.GetSize(4, 0), 0);
  TRect r;
  list.GetImageRect(0, 2, r);
  // Image 2 starts at 2 * 16 = 32, and the right edge 48 is exclusive.
  EXPECT_EQ(r.left, 32);
  EXPECT_EQ(r.right, 48);
  EXPECT_EQ(list.GetPixel(Point(5, 5), 0, 1), TColor(clLime));
  // An image index out of range gives white and no exception.
  EXPECT_EQ(list.GetPixel(Point(5, 5), 0, 9), TColor(0xFFFFFF));
  EXPECT_EQ(list.GetTransparentColor(0, 2), TColor(clBlack));
  EXPECT_EQ(list.GetTransparentColor(2, 0), TColor(0xFFFFFF));
  EXPECT_FALSE(list.IsMasked(0));
  EXPECT_NE(list.GetCanvas(0), nullptr);
  EXPECT_EQ(list.GetCanvas(3), nullptr);
  TBitmap image;
  list.GetBitmap(0, 2, &image);
  EXPECT_EQ(image.Width(), 16);
  EXPECT_EQ(PixelOf(image, 8, 8), RGB(0, 0, 255));
}

TEST_F(ImageListAccess, DrawAndDrawTransparent) {
  TBitmap target;
  Fill(target, 40, 40, clWhite);
  list.Draw(target.Canvas(), 4, 4, 0, 1);
  EXPECT_EQ(PixelOf(target, 4, 4), RGB(0, 255, 0));
  // The image covers 4 to 19 in both directions, so its black corner (0, 15) lands on (4, 19), and
  // (20, 20) is just outside.
  EXPECT_EQ(PixelOf(target, 4, 19), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(target, 20, 20), RGB(255, 255, 255));
  // Unmasked: the bottom-left colour is transparent.
  Fill(target, 40, 40, clWhite);
  list.DrawTransparent(target.Canvas(), Rect(4, 4, 20, 20), 0, 1, 0);
  EXPECT_EQ(PixelOf(target, 4, 19), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(target, 10, 10), RGB(0, 255, 0));
  // Masked: the mask decides (a new mask shows every pixel).
  item->SetMasked(true);
  Fill(target, 40, 40, clWhite);
  list.DrawTransparent(target.Canvas(), Rect(4, 4, 20, 20), 0, 1, 0);
  EXPECT_EQ(PixelOf(target, 4, 19), RGB(0, 0, 0));
  // Tiled through DrawEffect.
  item->SetMasked(false);
  Fill(target, 40, 40, clWhite);
  list.DrawEffect(target.Canvas(), Rect(0, 0, 40, 40), 0, 2, 0, 0, kDrawTile);
  // With tiles of 16 pixels all three points fall on pixel (5, 5) of a tile. The last one lies in
  // a tile that the edge of the target cuts off.
  for (TPoint p : {Point(5, 5), Point(21, 5), Point(37, 37)}) EXPECT_EQ(PixelOf(target, p.x, p.y), RGB(0, 0, 255));
}

TEST_F(ImageListAccess, StripDataRoundTrips) {
  item->SetDescription("strip");
  for (bool masked : {false, true})
    for (bool compressed : {false, true})
      for (int format : {0, 3}) {
        // The same item runs through all eight combinations, so switching the mask on and off in
        // between must not harm its images.
        item->SetMasked(masked);
        item->SetCompressed(compressed);
        item->SetSaveFormat(format);
        TMemoryStream s;
        item->WriteData(&s);
        s.SetPosition(0);
        TJovImageList other(nullptr);
        auto* back = other.Item(other.AddItem());
        back->ReadData(&s);
        EXPECT_EQ(s.Position(), s.Size());
        ASSERT_EQ(back->Count(), 3);
        EXPECT_EQ(back->Masked(), masked);
        EXPECT_EQ(back->Description(), "strip");
        // Formats 0 and 3 are used because both keep these colours exactly. Reading from image 2
        // also shows that the strip came back at its full length.
        EXPECT_EQ(other.GetPixel(Point(3, 3), 0, 2), TColor(clBlue)) << masked << compressed << format;
        EXPECT_EQ(other.GetPixel(Point(0, 15), 0, 0), TColor(clBlack));
      }
}

TEST(ImageItem, AssignCopiesEverything) {
  TJovImageListItem source(nullptr), copy(nullptr);
  source.SetWidth(16);
  MakeImages(source, {clRed, clBlue});
  source.SetMasked(true);
  source.SetAllocBy(9);
  source.SetDescription("d");
  source.SetIdent(3);
  source.SetSaveFormat(2);
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  copy.Assign(&source);
  // Many properties are copied, but a listener hears of it only once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_TRUE(copy.Masked());
  EXPECT_EQ(copy.AllocBy(), 9);
  EXPECT_EQ(copy.Description(), "d");
  EXPECT_EQ(copy.Ident(), 3);
  EXPECT_EQ(copy.SaveFormat(), 2);
  EXPECT_EQ(copy.BkColor(), clNone);
  EXPECT_EQ(copy.DrawStyle(), 2);
  // Column 20 lies in the second image, which spans 16 to 31.
  EXPECT_EQ(copy.Strip()->Canvas()->Pixels(20, 5), TColor(clBlue));
}

TEST(ImageItem, HostileDataIsRefused) {
  struct Case {
    const char* name;
    int height, width, count;
  };
  // The bitmap that follows is a good 16 x 16 one in each case, so the refusal is due to the
  // numbers. In the last case two images need 32 pixels and the strip has 16; 3000 images would
  // need 48000, above the limit of 32768.
  const Case cases[] = {
      {"zero width", 16, 0, 1},
      {"negative height", -1, 16, 1},
      {"too many images", 16, 16, 3000},
      {"negative count", 16, 16, -1},
      {"strip narrower than its images", 16, 16, 2},
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    WriteStreamByte(&s, 0x08);
    WriteStreamInteger(&s, c.height);
    WriteStreamInteger(&s, c.width);
    WriteStreamInteger(&s, 4);
    WriteStreamByte(&s, 0);
    WriteStreamInteger(&s, c.count);
    TBitmap strip;
    Fill(strip, 16, 16, clRed);
    WriteStreamBitmap(&s, &strip, false, -1);
    s.SetPosition(0);
    TJovImageListItem item(nullptr);
    EXPECT_THROW(item.ReadData(&s), EReadError) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Bitmap lists

TEST(BitmapList, ImageAccess) {
  TJovBitmapList list(nullptr);
  auto* item = list.Item(list.AddItem());
  // Adding another item doesn't disturb the pointer taken above, which is used again below.
  list.AddItem();  // an empty one
  TBitmap bmp;
  Fill(bmp, 10, 8, clRed);
  bmp.Canvas()->SetPixels(0, 7, clLime);
  item->SetBitmap(&bmp);
  EXPECT_EQ(list.Count(0), 1);
  // An item without a bitmap counts no images. Unlike the image list, this list also answers 0 for
  // an item that doesn't exist.
  EXPECT_EQ(list.Count(1), 0);
  EXPECT_EQ(list.Count(5), 0);
  EXPECT_TRUE(list.IsValid(0, 0));
  EXPECT_FALSE(list.IsValid(1, 0));
  EXPECT_EQ(list.GetSize(0, 0), 10);
  EXPECT_EQ(list.GetSize(0, 1), 8);
  EXPECT_EQ(list.GetSize(9, 1), 0);
  // The transparent colour is the bottom-left pixel, here (0, 7).
  EXPECT_EQ(list.GetTransparentColor(0, 0), TColor(clLime));
  EXPECT_EQ(list.GetTransparentColor(9, 0), TColor(0xFFFFFF));
  EXPECT_EQ(list.GetPixel(Point(3, 3), 0, 0), TColor(clRed));
  EXPECT_FALSE(list.IsMasked(0));
  TBitmap copy;
  list.GetBitmap(0, 0, &copy);
  EXPECT_EQ(copy.Width(), 10);
  // A null target must be tolerated; the line passes if nothing is thrown.
  list.GetBitmap(0, 0, nullptr);

  TBitmap target;
  Fill(target, 30, 30, clWhite);
  list.Draw(target.Canvas(), 5, 5, 0, 0);
  // Drawn at (5, 5), the corner pixel (0, 7) ends up at (5, 12).
  EXPECT_EQ(PixelOf(target, 5, 12), RGB(0, 255, 0));
  Fill(target, 30, 30, clWhite);
  list.DrawTransparent(target.Canvas(), Rect(5, 5, 30, 30), 0, 0, 0);
  // The lime corner is left out and the white target shows through, while its red neighbour is
  // drawn.
  EXPECT_EQ(PixelOf(target, 5, 12), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(target, 6, 12), RGB(255, 0, 0));
}

// ---------------------------------------------------------------------------
// Containers

TEST(Container, AddClearAndAssign) {
  TJovImageList list(nullptr);
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(list.AddItem(), 0);
  EXPECT_EQ(list.AddItem(), 1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list.Items(1)->Owner(), &list);
  // The valid indexes run up to Count() - 1; the count itself already throws.
  EXPECT_THROW(list.Items(2), EListError);
  MakeImages(*list.Item(1), {clRed});
  list.SetDefaultCompressed(true);
  list.SetDefaultPixelFormat(spf8bit);

  // Starts with more items than the source, so Assign has to remove some and can't just overwrite.
  TJovImageList copy(nullptr);
  copy.AddItem();
  copy.AddItem();
  copy.AddItem();
  int copyChanges = 0;
  copy.OnChange = [&](TObject*) { ++copyChanges; };
  copy.Assign(&list);
  EXPECT_EQ(copyChanges, 1);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_TRUE(copy.DefaultCompressed());
  EXPECT_EQ(copy.DefaultPixelFormat(), spf8bit);
  EXPECT_EQ(copy.Count(1), 1);
  // The items are copies of their own; sharing them would leave two containers owning the same
  // object.
  EXPECT_NE(copy.Items(1), list.Items(1));

  // Another kind of container is refused.
  TJovBitmapList other(nullptr);
  EXPECT_THROW(other.Assign(&list), EConvertError);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // An item freed on its own leaves its container.
  delete copy.Items(0);
  EXPECT_EQ(copy.Count(), 1);
}

TEST(Container, StreamWithAndWithoutIndex) {
  TJovStringList list(nullptr);
  for (int i = 0; i < 4; ++i) {
    auto* item = list.Item(list.AddItem());
    item->SetDescription("item " + std::to_string(i));
    item->Items()->Add(std::string(size_t(i * 3), 'x'));
    // Items 1 and 3 are compressed and 0 and 2 are not, so one stream mixes both kinds of block.
    item->SetCompressed(i % 2 == 1);
  }
  for (bool withIndex : {false, true}) {
    TMemoryStream s;
    // The bytes before and after show that a container can sit inside a larger stream and that
    // loading stops exactly at its end.
    WriteStreamByte(&s, 0xAA);
    list.SaveToStream(&s, withIndex);
    WriteStreamByte(&s, 0xBB);
    s.SetPosition(1);
    TJovStringList back(nullptr);
    // Loading must replace this item, or five would be counted below.
    back.AddItem();
    int changes = 0;
    back.OnChange = [&](TObject*) { ++changes; };
    back.LoadFromStream(&s, withIndex);
    EXPECT_EQ(ReadStreamByte(&s), 0xBB);
    EXPECT_GE(changes, 1);
    ASSERT_EQ(back.Count(), 4) << withIndex;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(back.Item(i)->Description(), "item " + std::to_string(i));
      EXPECT_EQ(back.Item(i)->Items()->Text(), list.Item(i)->Items()->Text());
      EXPECT_EQ(back.Item(i)->Compressed(), i % 2 == 1);
    }
    if (withIndex) {
      // The table points at each item's block.
      s.SetPosition(1 + 4 + 4 * 2);
      // One leading byte, the count in four, then positions of four bytes each put the third entry
      // at offset 13. Its value is counted from the start of the stream, not of the container, so
      // it can be used for seeking directly.
      const int32_t third = ReadStreamInteger(&s);
      s.SetPosition(third);
      TJovStringList one(nullptr);
      auto* item = one.Item(one.AddItem());
      item->ReadData(&s);
      EXPECT_EQ(item->Description(), "item 2");
    }
  }
  // A count beyond the stream is refused before items are made.
  TMemoryStream bad;
  // The stream ends after this number, so a billion positions can't be there. The target list must
  // still be empty after the refusal.
  WriteStreamInteger(&bad, 1 << 30);
  bad.SetPosition(0);
  TJovStringList back(nullptr);
  EXPECT_THROW(back.LoadFromStream(&bad, true), EReadError);
  EXPECT_EQ(back.Count(), 0);
}

TEST(Container, ItemsStreamAsChildrenOfTheContainer) {
  TJovBitmapList list(nullptr);
  list.SetName("Bitmaps");
  for (TColor c : {clRed, clBlue}) {
    auto* item = list.Item(list.AddItem());
    TBitmap bmp;
    Fill(bmp, 4, 4, c);
    item->SetBitmap(&bmp);
    // The low byte of a TColor is its red part, so the idents are 0xFF for red and 0 for blue.
    item->SetIdent(uint16_t(c & 0xFF));
  }
  TMemoryStream s;
  s.WriteComponent(&list);
  s.SetPosition(0);
  TJovBitmapList back(nullptr);
  s.ReadComponent(&back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Items(0)->Owner(), &back);
  EXPECT_EQ(back.Item(0)->Ident(), 0xFF);
  EXPECT_EQ(back.GetPixel(Point(1, 1), 1, 0), TColor(clBlue));
  // No state flag, such as the one for loading, may remain on an item once the read is over.
  EXPECT_TRUE(back.Items(1)->ComponentState().Empty());
}

TEST(GlobalContainer, ListsAndReferences) {
  TJovContainer* global = JovGlobalContainer();
  ASSERT_NE(global, nullptr);
  // Repeated calls hand out the same container, which has no owner.
  EXPECT_EQ(global, JovGlobalContainer());
  EXPECT_EQ(global->Owner(), nullptr);
  EXPECT_EQ(global->BitmapList()->Owner(), global);
  EXPECT_TRUE(IsGlobalImageList(global->BitmapList()));
  EXPECT_TRUE(IsGlobalImageList(global->ImageList()));
  TJovBitmapList mine(nullptr);
  EXPECT_FALSE(IsGlobalImageList(&mine));
  EXPECT_FALSE(IsGlobalImageList(nullptr));

  struct Case {
    TJovCustomImageList* list;
    const char* text;
  };
  for (Case c : {Case{global->BitmapList(), "JovBML30"}, Case{global->ImageList(), "JovIML30"}}) {
    TMemoryStream s;
    TJovBitmapList root(nullptr);
    TWriter writer(&s, &root);
    // A reference to a global list is stored as its signature text, since a pointer would mean
    // nothing in another run. Reading looks the signature up and returns the global list itself.
    WriteImageListRef(&writer, c.list);
    EXPECT_NE(Bytes(s).find(c.text), std::string::npos);
    s.SetPosition(0);
    TReader reader(&root, &s);
    EXPECT_EQ(ReadImageListRef(&reader), c.list);
  }
  // A wave list is no image list, and the match needs the exact case and length. All four texts
  // therefore give null, not an error.
  for (const char* text : {"JovWVL30", "jovbml30", "JovBML3", ""}) {
    TMemoryStream s;
    TJovBitmapList root(nullptr);
    TWriter writer(&s, &root);
    writer.WriteString(text);
    s.SetPosition(0);
    TReader reader(&root, &s);
    EXPECT_EQ(ReadImageListRef(&reader), nullptr) << text;
  }
  TMemoryStream none;
  TWriter writer(&none, &mine);
  // For a list that isn't global nothing at all is written, not even an empty text.
  WriteImageListRef(&writer, &mine);
  EXPECT_EQ(none.Size(), 0);
}

TEST(GlobalContainer, ListChangesReachTheContainer) {
  // A container of its own, so the global one collects neither items nor a handler from this test.
  TJovContainer container(nullptr);
  int changes = 0;
  container.OnChange = [&](TObject*) { ++changes; };
  container.ImageList()->AddItem();
  container.WaveList()->AddItem();
  EXPECT_EQ(changes, 2);
  // An item's change travels up too.
  container.StringList()->Item(container.StringList()->AddItem())->Items()->Add("x");
  // Adding the string item and adding a line to it count as one change each, so the two from
  // before become four.
  EXPECT_EQ(changes, 4);
}

}  // namespace
