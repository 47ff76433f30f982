// TClipboard: bitmaps with their palette, registered picture formats,
// metafiles, text, and series of formats put in one opening.
#include <gtest/gtest.h>

#include "clipbrd.h"
#include "fixtures.h"

namespace {

using gfx::ImageOf;
using gfx::Rgba;
using gfx::TSwatch;
using orvo::test::ClipboardLock;
using orvo::test::SamePixels;

TEST(Clipboard, BitmapsGoThereAndBackWithTheirPalette) {
  ClipboardLock lock;
  TBitmap source;
  gfx::Fill(source, gfx::Pattern(21, 13, 40));
  // Reduced after filling, so the palette is made for this picture. The comparisons below use the
  // reduced image, and colours lost here do not count as clipboard errors.
  source.SetPixelFormat(pf8bit);
  ASSERT_NE(source.Palette(), nullptr);
  Clipboard()->Assign(&source);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_PALETTE));
  // CF_PICTURE asks whether any registered picture format is there; it follows the registrations,
  // as the swatch test shows by removing one.
  EXPECT_TRUE(Clipboard()->HasFormat(CF_PICTURE));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));

  TBitmap bitmap;
  bitmap.Assign(Clipboard());
  EXPECT_EQ(bitmap.Width(), 21);
  EXPECT_NE(bitmap.Palette(), nullptr);
  EXPECT_TRUE(SamePixels(ImageOf(source), ImageOf(bitmap)));

  // A picture takes whatever registered format comes first.
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  picture.Assign(Clipboard());
  // One notification for the whole assignment, although the picture gets a new graphic and its
  // contents.
  EXPECT_EQ(changes, 1);
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_TRUE(SamePixels(ImageOf(source), ImageOf(*picture.Bitmap())));
  // The clipboard keeps its own copy.
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

  // And from a picture.
  TPicture other;
  // Asking an empty picture for its Bitmap gives it one, which can then be filled.
  gfx::Fill(*other.Bitmap(), gfx::Pattern(3, 4));
  Clipboard()->Assign(&other);
  TBitmap back;
  back.Assign(Clipboard());
  EXPECT_TRUE(SamePixels(ImageOf(*other.Bitmap()), ImageOf(back)));
}

TEST(Clipboard, ARegisteredPictureFormatGoesThereAndBack) {
  ClipboardLock lock;
  // The registration ties the format to the class, so that a picture knows which graphic to create
  // for it.
  TPicture::RegisterClipboardFormat(TSwatch::ClipboardFormat(), TSwatch::StaticClassType());
  TSwatch swatch;
  swatch.SetColor(clFuchsia);
  Clipboard()->Assign(&swatch);
  EXPECT_TRUE(Clipboard()->HasFormat(TSwatch::ClipboardFormat()));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_PICTURE));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));

  TPicture picture;
  picture.Assign(Clipboard());
  auto* back = dynamic_cast<TSwatch*>(picture.Graphic());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Color(), clFuchsia);
  TSwatch direct;
  // A swatch reads the clipboard directly here, with no picture choosing the class.
  direct.Assign(Clipboard());
  EXPECT_EQ(direct.Color(), clFuchsia);

  // The swatch data is still on the clipboard, but with its class unregistered no picture can take
  // it.
  TPicture::UnregisterGraphicClass(TSwatch::StaticClassType());
  EXPECT_FALSE(Clipboard()->HasFormat(CF_PICTURE));
  EXPECT_THROW(picture.Assign(Clipboard()), EInvalidGraphic);
}

TEST(Clipboard, MetafilesGoThereAndBack) {
  ClipboardLock lock;
  TMetafile metafile;
  metafile.SetWidth(40);
  metafile.SetHeight(20);
  {
    // The inner block matters: the recording is finished and handed to the metafile when this
    // canvas is destroyed, which must come before the metafile is used.
    TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(clBlue);
    canvas.FillRect(Rect(0, 0, 40, 20));
  }
  Clipboard()->Assign(&metafile);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  TPicture picture;
  picture.Assign(Clipboard());
  ASSERT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr);
  // Enhanced metafiles keep their size in hundredths of a millimetre, so converting back to pixels
  // may be one off.
  EXPECT_NEAR(picture.Width(), 40, 1);
  TBitmap drawn;
  drawn.SetSize(40, 20);
  drawn.Canvas()->StretchDraw(Rect(0, 0, 40, 20), picture.Graphic());
  EXPECT_EQ(ImageOf(drawn).at(20, 10), (Rgba{0, 0, 255, 255}));
}

TEST(Clipboard, TextAndSeriesOfFormats) {
  ClipboardLock lock;
  Clipboard()->SetAsText("first line\r\nsecond");
  EXPECT_EQ(Clipboard()->AsText(), "first line\r\nsecond");
  char buffer[6];
  // Six bytes hold five characters and the terminator; the longer text is cut, and the result does
  // not count the terminator.
  EXPECT_EQ(Clipboard()->GetTextBuf(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "first");
  EXPECT_FALSE(Clipboard()->HasFormat(CF_PICTURE));
  TPicture picture;
  EXPECT_THROW(picture.Assign(Clipboard()), EInvalidGraphic);
  TBitmap bitmap;
  EXPECT_THROW(bitmap.Assign(Clipboard()), EInvalidGraphic);

  // Each call on its own replaces what was there...
  TBitmap image;
  image.SetSize(2, 2);
  Clipboard()->Assign(&image);
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  // ...while one opening gathers them.
  Clipboard()->Open();
  Clipboard()->SetAsText("caption");
  Clipboard()->Assign(&image);
  HGLOBAL custom = GlobalAlloc(GMEM_MOVEABLE, 3);
  // The clipboard owns the memory from here on, so the test does not free it.
  Clipboard()->SetAsHandle(TSwatch::ClipboardFormat(), custom);
  Clipboard()->Close();
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_TRUE(Clipboard()->HasFormat(TSwatch::ClipboardFormat()));
  EXPECT_EQ(Clipboard()->AsText(), "caption");
  // At least three, because Windows may add formats it can derive from the ones put there.
  EXPECT_GE(Clipboard()->FormatCount(), 3);
  // Formats are listed in the order they were put, and the text went first.
  EXPECT_EQ(Clipboard()->Formats(0), UINT(CF_TEXT));
  EXPECT_NE(Clipboard()->GetAsHandle(TSwatch::ClipboardFormat()), nullptr);
  EXPECT_THROW(Clipboard()->Formats(1000), EListError);

  Clipboard()->Clear();
  EXPECT_EQ(Clipboard()->FormatCount(), 0);
  EXPECT_EQ(Clipboard()->AsText(), "");
}

TEST(Clipboard, AnotherClipboardObjectCanStandIn) {
  TClipboard* mine = new TClipboard;
  TClipboard* old = SetClipboard(mine);
  EXPECT_EQ(Clipboard(), mine);
  // Each call returns the object it replaces. The old one is put back before mine is deleted, so
  // Clipboard() is not left pointing at a deleted object.
  EXPECT_EQ(SetClipboard(old), mine);
  delete mine;
  EXPECT_EQ(Clipboard(), old);
}

}  // namespace
