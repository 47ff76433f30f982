// The shown picture: crop, fit into the designed bounds, centring, stretch
// modes of monochrome pictures, the setters that redraw, adopting a
// picture, and the published properties.
#include "fixture.h"
#include "typinfo.h"

using namespace loadimagetest;
using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

using ShowTest = LoadImageTest;

TEST_F(ShowTest, CreationGivesTheDocumentedDefaults) {
  ThumbnailMade = true;
  SharedViewRect = TRect{1, 2, 3, 4};
  TLoadImage* fresh = NewImage();
  EXPECT_FALSE(fresh->AnyImageLoaded());
  EXPECT_FALSE(ThumbnailMade);
  const TRect none{0, 0, 0, 0};
  EXPECT_TRUE(EqualRect(&SharedViewRect, &none));
  EXPECT_EQ(fresh->Width(), 160);
  EXPECT_EQ(fresh->Height(), 160);
  int top, left, width, height;
  fresh->GetDesignedSize(top, left, width, height);
  EXPECT_EQ(std::vector<int>({top, left, width, height}), std::vector<int>({0, 0, 160, 160}));

  const struct {
    const char* name;
    int value;
  } ordinals[] = {{"Compression", 208}, {"ShowTiffSize", 0}, {"ImageCount", 0},   {"ImageNumber", 1},
                  {"ImageError", 0},    {"OverWrite", 1},    {"FitWindow", 0},    {"FitWidth", 0},
                  {"Crop", 0},          {"MoreBlack", 0},    {"MoreWhite", 0},    {"ReScale", 100},
                  {"MagRatio", 200},    {"MagStep", 20},     {"ScrollerX", 0},    {"ScrollBoxW", 0},
                  {"SaveCroppedArea", 0}, {"ImageLoaded", 0}, {"Invert", 0},      {"Rotate180", 0},
                  {"CopyToClipBoard", 0}};
  for (const auto& p : ordinals) EXPECT_EQ(GetOrdProp(fresh, p.name), p.value) << p.name;
  EXPECT_EQ(GetStrProp(fresh, "Version"), "Version 2.4G");
  EXPECT_EQ(GetStrProp(fresh, "ImageFileName"), "");
  EXPECT_EQ(GetStrProp(fresh, "CountImagesinFile"), "");
  EXPECT_EQ(GetObjectProp(fresh, "ThumbNail"), nullptr);
  EXPECT_EQ(fresh->ViewScale(), 1.0);
  EXPECT_THROW(SetStrProp(fresh, "Version", "x"), EPropertyError);

  // Compression takes any code but 0.
  SetOrdProp(fresh, "Compression", 5);
  SetOrdProp(fresh, "Compression", 0);
  EXPECT_EQ(fresh->Compression(), 5);
}

TEST_F(ShowTest, LoadingByPropertyAndTheStoredBoundsBecomeTheDesignedOnes) {
  // Built the way a form builds its components: the stored bounds are read,
  // then Loaded.
  auto* host = new TForm(app.get());
  TLoadImage* stored = nullptr;
  {
    TReader reader(host);
    stored = new TLoadImage(host);
    stored->SetParent(host);
    stored->SetBounds(10, 20, 300, 200);
    stored->SetStretch(true);
    stored->SetCenter(true);
    reader.Finish();
  }
  int top, left, width, height;
  stored->GetDesignedSize(top, left, width, height);
  EXPECT_EQ(std::vector<int>({top, left, width, height}), std::vector<int>({20, 10, 300, 200}));
  EXPECT_FALSE(stored->Stretch());
  EXPECT_FALSE(stored->Center());
  EXPECT_FALSE(stored->AutoSize());

  // A 37 x 23 picture shown 1:1 is centred in them.
  SetStrProp(stored, "ImageFileName", Fixtures::Get().File("pattern.png"));
  EXPECT_EQ(stored->ShowFileName(), Fixtures::Get().File("pattern.png"));
  EXPECT_EQ(stored->BoundsRect().left, 10 + (300 - 37) / 2);
  EXPECT_EQ(stored->BoundsRect().top, 20 + (200 - 23) / 2);

  // A picture larger than the bounds stands at their top-left, not cut.
  Adopt(Pattern(400, 250, 16), 24, stored);
  stored->ReDraw(SharedViewRect, false, true);
  EXPECT_EQ(stored->Left(), 10);
  EXPECT_EQ(stored->Top(), 20);
  EXPECT_EQ(stored->Width(), 400) << "1:1 is not rounded to 8";
  EXPECT_EQ(stored->Height(), 250);
}

TEST_F(ShowTest, FittingScalesByTheSmallerFactorAndRoundsUpToEights) {
  const Image picture = Pattern(100, 50, 16);
  Adopt(picture);
  image->SetDesignedSize(0, 0, 160, 160);
  image->SetFitWindow(true);
  // Factors 1.6 and 3.2: 160 x 80, raised to 168 x 88; offsets -4 -> 0 and 36.
  EXPECT_DOUBLE_EQ(image->HorizontalFactor(), 1.6);
  EXPECT_DOUBLE_EQ(image->VerticalFactor(), 3.2);
  EXPECT_DOUBLE_EQ(image->ViewScale(), 1.6);
  EXPECT_EQ(image->Width(), 168);
  EXPECT_EQ(image->Height(), 88);
  EXPECT_EQ(image->Left(), 0);
  EXPECT_EQ(image->Top(), 36);
  const Image shown = Shown();
  ASSERT_EQ(shown.width, 168);
  ASSERT_EQ(shown.height, 88);
  // Stretched over the whole rounded size: each source pixel covers 1.68 x
  // 1.76 shown pixels; the middle of each shows it.
  for (int sy : {0, 20, 49})
    for (int sx : {0, 30, 99}) {
      const int x = int((sx + 0.5) * 1.68), y = int((sy + 0.5) * 1.76);
      EXPECT_EQ(shown.at(x, y), picture.at(sx, sy)) << sx << "," << sy;
    }
  EXPECT_TRUE(SamePixels(picture, Working())) << "the working picture stays as it was";

  // An exact fit still gains 8: 800 into 800 gives 808.
  Adopt(Pattern(800, 400, 16));
  image->SetDesignedSize(0, 0, 800, 800);
  image->SetFitWindow(true);
  EXPECT_EQ(image->Width(), 808);
  EXPECT_EQ(image->Height(), 408);

  // Shrinking: 400 x 200 into 100 x 100 gives 0.25, 100 -> 104 and 50 -> 56.
  Adopt(Pattern(400, 200, 16));
  image->SetDesignedSize(5, 7, 100, 100);
  image->SetFitWindow(true);
  EXPECT_DOUBLE_EQ(image->ViewScale(), 0.25);
  EXPECT_EQ(image->Width(), 104);
  EXPECT_EQ(image->Height(), 56);
  EXPECT_EQ(image->Left(), 7);
  EXPECT_EQ(image->Top(), 5 + (100 - 56) / 2);

  // Back to 1:1.
  image->SetFitWindow(false);
  EXPECT_EQ(image->ViewScale(), 1.0);
  EXPECT_TRUE(SamePixels(Working(), Shown()));
}

TEST_F(ShowTest, CroppingShowsTheRectangleWithoutItsRightAndBottomSides) {
  const Image picture = Pattern(60, 40, 16);
  Adopt(picture);
  image->ReDraw(TRect{10, 5, 30, 15}, true, true);
  EXPECT_TRUE(image->CropValid());
  EXPECT_TRUE(SamePixels(Cut(picture, 10, 5, 20, 10), Shown()));
  EXPECT_EQ(image->Width(), 20);
  EXPECT_EQ(image->Height(), 10);

  // The same rectangle fitted into 80 x 80: factor 4 (by width).
  image->SetDesignedSize(0, 0, 80, 80);
  image->ReDraw(TRect{10, 5, 30, 15}, true, false);
  EXPECT_DOUBLE_EQ(image->ViewScale(), 4.0);
  const Image shown = Shown();
  ASSERT_EQ(shown.width, 88);
  ASSERT_EQ(shown.height, 48);
  EXPECT_EQ(shown.at(0, 0), picture.at(10, 5));
  EXPECT_EQ(shown.at(87, 47), picture.at(29, 14));

  // With the crop flag off the rectangle is kept but the whole picture shows.
  image->ReDraw(TRect{10, 5, 30, 15}, false, true);
  EXPECT_TRUE(SamePixels(picture, Shown()));
  EXPECT_TRUE(image->CropValid());
}

TEST_F(ShowTest, CropRectanglesStopAtThePicturesEdges) {
  const Image picture = Pattern(100, 80, 16);
  Adopt(picture);
  struct Case {
    TRect given;
    TRect mended;
    bool valid;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, false},             // no cropping
      {{-5, -1, 50, 40}, {0, 0, 50, 40}, true},        // negative sides: from the edge
      {{10, 10, 105, 81}, {10, 10, 100, 80}, true},    // beyond: to the edge
      {{10, 10, 100, 80}, {10, 10, 100, 80}, true},    // up to the edge is kept
      {{120, 10, 130, 30}, {100, 10, 100, 30}, false},  // wholly outside: nothing
      {{30, 30, 30, 50}, {30, 30, 30, 50}, false},     // no width
  };
  for (const Case& c : cases) {
    image->ReDraw(c.given, true, true);
    const TRect got = image->get_rect();
    EXPECT_TRUE(EqualRect(&got, &c.mended)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    EXPECT_EQ(image->CropValid(), c.valid);
    if (c.valid) {
      // Exactly the pixels inside: no white column or row at the edge.
      EXPECT_TRUE(SamePixels(Cut(picture, c.mended.left, c.mended.top, c.mended.right - c.mended.left,
                                 c.mended.bottom - c.mended.top),
                             Shown()));
    }
  }
}

TEST_F(ShowTest, StretchModesOfMonochromePictures) {
  // Black and white columns in turn, shrunk to about a quarter: black on
  // white keeps black, white on black keeps white.
  Image lines(160, 16, Rgba{255, 255, 255, 255});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 160; x += 2) lines.at(x, y) = Rgba{0, 0, 0, 255};
  Adopt(lines, 1);
  image->SetDesignedSize(0, 0, 40, 40);
  auto blackColumns = [&] {
    const Image shown = Shown();
    int black = 0;
    for (int x = 0; x < shown.width; ++x) black += shown.at(x, 2).r == 0;
    return black;
  };
  image->SetMoreWhite(true);
  image->SetFitWindow(true);
  ASSERT_EQ(Shown().width, 48);
  EXPECT_EQ(blackColumns(), 0);
  image->SetMoreBlack(true);
  EXPECT_FALSE(image->MoreWhite());
  EXPECT_EQ(blackColumns(), 48);
  image->SetMoreWhite(true);
  EXPECT_FALSE(image->MoreBlack());
  EXPECT_EQ(blackColumns(), 0);

  // Setting either to False draws nothing again: a mark on the shown
  // picture survives.
  dynamic_cast<TBitmap*>(image->Picture()->Graphic())->Canvas()->SetPixels(1, 1, clBlack);
  image->SetMoreBlack(false);
  image->SetMoreWhite(false);
  EXPECT_EQ(Shown().at(1, 1).r, 0);
  EXPECT_EQ(blackColumns(), 0);
}

TEST_F(ShowTest, TheViewSettersClearTheSharedRectangleAndRedraw) {
  Adopt(Pattern(60, 40, 16));
  SharedViewRect = TRect{10, 5, 30, 15};
  image->SetCropped(true);
  EXPECT_TRUE(image->Crop());
  EXPECT_TRUE(IsRectEmpty(&SharedViewRect));
  EXPECT_FALSE(image->CropValid()) << "the cleared rectangle means no cropping";
  EXPECT_EQ(image->Width(), 60);

  SharedViewRect = TRect{10, 5, 30, 15};
  image->SetFitWindow(true);
  EXPECT_TRUE(IsRectEmpty(&SharedViewRect));
  EXPECT_FALSE(image->FitWidth());
  EXPECT_NE(image->ViewScale(), 1.0);

  // Fit to the scroll box's width: 60 x 40 in a 404-wide box gets bounds
  // 400 wide and trunc(40 x 404 / 60) - 50 = 219 high; factor 219 / 40.
  image->SetScrollBoxW(404);
  image->SetFitWidth(true);
  EXPECT_FALSE(image->FitWindow());
  int top, left, width, height;
  image->GetDesignedSize(top, left, width, height);
  EXPECT_EQ(std::vector<int>({top, left, width, height}), std::vector<int>({0, 0, 400, 219}));
  EXPECT_DOUBLE_EQ(image->ViewScale(), 219.0 / 40);
  EXPECT_EQ(image->Width(), 336);

  // A wide, low picture keeps a height of its own.
  Adopt(Pattern(400, 20, 16));
  image->SetScrollBoxW(204);
  image->SetFitWidth(true);
  image->GetDesignedSize(top, left, width, height);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 10);
  EXPECT_GT(image->Height(), 0);
}

TEST_F(ShowTest, AdoptingAPictureShowsItOneToOne) {
  image->SetDesignedSize(0, 0, 40, 40);
  const Image picture = Pattern(90, 70, 16);
  Adopt(picture);
  EXPECT_TRUE(image->ImageLoaded());
  EXPECT_TRUE(image->AnyImageLoaded());
  EXPECT_EQ(image->ImageFileName(), "xxx.tif");
  EXPECT_EQ(image->Width(), 90);
  EXPECT_EQ(image->Height(), 70);
  EXPECT_TRUE(SamePixels(picture, Shown()));
  // Shown 1:1, the two pictures are one set of pixels: no copy is made.
  EXPECT_EQ(image->Picture()->Bitmap()->ReadHandle(), image->WorkingPicture()->Bitmap()->ReadHandle());

  // Writing False only clears the flags.
  image->SetFileLoaded(false);
  EXPECT_FALSE(image->ImageLoaded());
  EXPECT_FALSE(image->AnyImageLoaded());
  EXPECT_TRUE(SamePixels(picture, Shown()));
}

TEST_F(ShowTest, ReplaceWithShowsACopyOfAnotherComponentsPicture) {
  TLoadImage* other = NewImage();
  const Image picture = Pattern(50, 30, 16);
  Adopt(picture);
  other->ReplaceWith(image, TRect{0, 0, 10, 10}, true, true);
  EXPECT_EQ(other->ImageFileName(), "xxx.tif");
  EXPECT_TRUE(SamePixels(picture, Working(other)));
  EXPECT_TRUE(SamePixels(Cut(picture, 0, 0, 10, 10), Shown(other)));
  // A copy: editing one leaves the other.
  image->SetFlipV(true);
  EXPECT_FALSE(SamePixels(picture, Working()));
  EXPECT_TRUE(SamePixels(picture, Working(other)));
}

TEST_F(ShowTest, HideNowHidesAtOnce) {
  form->Show();
  Adopt(Pattern(30, 30, 16));
  ASSERT_TRUE(image->Visible());
  image->HideNow();
  EXPECT_FALSE(image->Visible());
}

}  // namespace
