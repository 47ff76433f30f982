// TPicture: holding copies of graphics, forcing a bitmap, change events, and
// the file and clipboard format registries.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using gfx::ImageOf;
using gfx::TSwatch;
using orvo::test::SamePixels;
using orvo::test::ScratchDir;


// The block below destroys the source swatch, so everything after it works only if the picture
// holds its own copy. Changes are counted across the whole test, one for each step that alters the
// graphic.
TEST(Picture, HoldsACopyMadeByTheGraphicsOwnClass) {
  // The later counts of live swatches are absolute, so one left over from an earlier test would
  // falsify them.
  ASSERT_EQ(TSwatch::alive, 0);
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &picture);
    ++changes;
  };
  {
    TSwatch swatch;
    swatch.SetColor(clRed);
    picture.SetGraphic(&swatch);
    EXPECT_EQ(changes, 1);
    ASSERT_NE(picture.Graphic(), &swatch);
    EXPECT_EQ(picture.Graphic()->ClassType(), TSwatch::StaticClassType());
    EXPECT_EQ(static_cast<TSwatch*>(picture.Graphic())->Color(), clRed);
  }
  // The local swatch has gone out of scope; the one still alive is the picture's copy.
  EXPECT_EQ(TSwatch::alive, 1);
  // The held graphic's change reaches the picture.
  static_cast<TSwatch*>(picture.Graphic())->SetColor(clBlue);
  EXPECT_EQ(changes, 2);
  // The size is read from the held graphic: 10 is the swatch's width, and further down 4 is the
  // bitmap's height.
  EXPECT_EQ(picture.Width(), 10);

  // Bitmap() throws another kind of graphic away for an empty bitmap.
  TBitmap* bitmap = picture.Bitmap();
  // Replacing the graphic destroys the old one and counts as a single change, from 2 to 3.
  EXPECT_EQ(TSwatch::alive, 0);
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(picture.Bitmap(), bitmap);  // the same one while it stays a bitmap
  bitmap->SetSize(5, 4);
  EXPECT_EQ(changes, 4);
  // Drawing through the bitmap's canvas is reported as well, not just calls on the bitmap itself.
  bitmap->Canvas()->FillRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(picture.Height(), 4);

  // Null empties the picture, and its width then reads as 0 instead of failing.
  picture.SetGraphic(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
}

TEST(Picture, AssignsFromPicturesGraphicsAndNothing) {
  TPicture a, b;
  // The picture starts empty, so Bitmap() first creates the bitmap that is filled here.
  gfx::Fill(*a.Bitmap(), gfx::Pattern(6, 3));
  b.Assign(&a);
  // Two different objects with equal pixels: assigning a picture copies its graphic, so the two
  // can change independently.
  ASSERT_NE(b.Graphic(), a.Graphic());
  EXPECT_TRUE(SamePixels(ImageOf(*a.Bitmap()), ImageOf(*b.Bitmap())));

  TSwatch swatch;
  swatch.SetColor(clLime);
  // A bare graphic is accepted too. It replaces the bitmap, so the class held follows the source.
  b.Assign(&swatch);
  EXPECT_EQ(b.Graphic()->ClassType(), TSwatch::StaticClassType());

  // A picture assigns itself to a graphic of its graphic's kind.
  TBitmap target;
  target.Assign(&a);
  EXPECT_TRUE(SamePixels(ImageOf(*a.Bitmap()), ImageOf(target)));

  b.Assign(nullptr);
  EXPECT_EQ(b.Graphic(), nullptr);
  TFont font;
  // A font is neither a picture nor a graphic, so there is nothing to convert it to.
  EXPECT_THROW(b.Assign(&font), EConvertError);
}

TEST(Picture, TheLibrarysFormatsComeFirstInAFixedOrder) {
  // Lookup ignores case and an optional leading dot. An unregistered extension gives null, not an
  // exception.
  EXPECT_EQ(TPicture::FileFormatClass("bmp"), TBitmap::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass(".BMP"), TBitmap::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("Ico"), TIcon::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("emf"), TMetafile::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("WMF"), TMetafile::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("xyz"), nullptr);
  const std::string filter = TPicture::GraphicFilter(nullptr);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; what follows *.wmf is left open.
  EXPECT_EQ(filter.rfind("All (*.bmp;*.ico;*.emf;*.wmf", 0), 0u) << filter;
  EXPECT_EQ(TPicture::GraphicFilter(TBitmap::StaticClassType()), "Bitmaps (*.bmp)|*.bmp");
  // Metafiles are registered under both emf and wmf. The way back from the class gives emf, which
  // also stands first in the filter.
  EXPECT_EQ(TPicture::GraphicExtension(TMetafile::StaticClassType()), "emf");
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_ENHMETAFILE));
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(CF_TEXT));
}

TEST(Picture, TheLastRegistrationOfAnExtensionWins) {
  ScratchDir dir;
  TPicture::RegisterFileFormat("SWT", "Swatches", TSwatch::StaticClassType());
  // This hides the built-in bmp entry without removing it, which is why TBitmap is found again
  // after the unregistering below.
  TPicture::RegisterFileFormat(".bmp", "Swatch bitmaps", TSwatch::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("bmp"), TSwatch::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("swt"), TSwatch::StaticClassType());

  TSwatch swatch;
  swatch.SetColor(clTeal);
  swatch.SaveToFile(dir.File("a.Swt"));
  TPicture picture;
  picture.LoadFromFile(dir.File("a.Swt"));
  // Stops the test before the cast below could treat another class as a swatch.
  ASSERT_EQ(picture.Graphic()->ClassType(), TSwatch::StaticClassType());
  EXPECT_EQ(static_cast<TSwatch*>(picture.Graphic())->Color(), clTeal);
  EXPECT_NE(TPicture::GraphicFilter(nullptr).find("Swatch bitmaps (*.bmp)"), std::string::npos);

  // One call drops both entries of the class. The registry is static and outlives the test, so
  // without this later tests would load bmp files as swatches.
  TPicture::UnregisterGraphicClass(TSwatch::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("bmp"), TBitmap::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass("swt"), nullptr);
  EXPECT_EQ(TPicture::GraphicFilter(nullptr).find("Swatch"), std::string::npos);
}

TEST(Picture, LoadsAndSavesByExtension) {
  ScratchDir dir;
  TPicture picture;
  gfx::Fill(*picture.Bitmap(), gfx::Pattern(9, 7));
  picture.SaveToFile(dir.File("p.BMP"));
  TPicture loaded;
  int changes = 0;
  loaded.OnChange = [&](TObject*) { ++changes; };
  loaded.LoadFromFile(dir.File("p.BMP"));
  // One load is one change, even though it brings in both a new graphic and its contents.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(SamePixels(ImageOf(*picture.Bitmap()), ImageOf(*loaded.Bitmap())));

  try {
    // This file doesn't exist either, so getting EInvalidGraphic shows that the extension is
    // checked before the file is opened.
    loaded.LoadFromFile(dir.File("p.xyz"));
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
  }
  EXPECT_THROW(loaded.LoadFromFile(dir.File("missing.bmp")), EFOpenError);
  // A failed load keeps the picture it had.
  EXPECT_EQ(loaded.Bitmap()->Width(), 9);
}

TEST(Picture, ProgressOfTheGraphicReachesThePicture) {
  TPicture picture;
  std::string seen;
  picture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string& msg) {
    // The stage is cast to get its number, and to_string widens the percent to int, so 50 is
    // written as digits and not as a character.
    seen += std::to_string(int(stage)) + ":" + std::to_string(percent) + ":" + msg + ";";
  };
  TSwatch swatch;
  picture.SetGraphic(&swatch);
  // Progress must be raised on the picture's copy; the local swatch isn't the object the picture
  // listens to.
  static_cast<TSwatch*>(picture.Graphic())->Progress(picture.Graphic(), psRunning, 50, false, Rect(0, 0, 1, 1), "Loading...");
  EXPECT_EQ(seen, "1:50:Loading...;");
}

}  // namespace
