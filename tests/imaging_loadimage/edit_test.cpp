// The edits against hand-computed pixels, by the DIB route (true-colour
// screens) and the bitmap route (palette screens); the shared flag that
// guards them; the clipboard; thumbnails, page counts and TIFF tags.
#include <functional>
#include <string>

#include "clipbrd.h"
#include "fixture.h"
#include "scratch.h"

using namespace loadimagetest;
using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

using EditTest = LoadImageTest;

Image Transformed(const Image& In, const std::function<Rgba(const Image&, int, int)>& Pixel, int W, int H) {
  Image out(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out.at(x, y) = Pixel(In, x, y);
  return out;
}

Image MirrorLeftRight(const Image& In) {
  return Transformed(In, [](const Image& i, int x, int y) { return i.at(i.width - 1 - x, y); }, In.width, In.height);
}
Image MirrorTopBottom(const Image& In) {
  return Transformed(In, [](const Image& i, int x, int y) { return i.at(x, i.height - 1 - y); }, In.width, In.height);
}
Image HalfTurn(const Image& In) { return MirrorLeftRight(MirrorTopBottom(In)); }
Image Clockwise(const Image& In) {
  return Transformed(In, [](const Image& i, int x, int y) { return i.at(y, i.height - 1 - x); }, In.height, In.width);
}
Image AntiClockwise(const Image& In) {
  return Transformed(In, [](const Image& i, int x, int y) { return i.at(i.width - 1 - y, x); }, In.height, In.width);
}
Image Negative(const Image& In) {
  return Transformed(
      In, [](const Image& i, int x, int y) {
        const Rgba p = i.at(x, y);
        return Rgba{uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), 255};
      },
      In.width, In.height);
}

struct EditCase {
  const char* name;
  std::function<void(TLoadImage*)> edit;
  std::function<Image(const Image&)> expected;
};

const std::vector<EditCase>& EditCases() {
  static const std::vector<EditCase> cases = {
      {"Invert", [](TLoadImage* i) { i->SetInvert(true); }, Negative},
      {"FlipV", [](TLoadImage* i) { i->SetFlipV(true); }, MirrorTopBottom},
      {"FlipH", [](TLoadImage* i) { i->SetFlipH(true); }, MirrorLeftRight},
      {"Rotate180", [](TLoadImage* i) { i->SetRotate180(true); }, HalfTurn},
      {"RotateCW90", [](TLoadImage* i) { i->SetRotateCW90(true); }, Clockwise},
      {"RotateCCW90", [](TLoadImage* i) { i->SetRotateCCW90(true); }, AntiClockwise},
      {"Rotate 90", [](TLoadImage* i) { EXPECT_TRUE(i->Rotate(90, 1)); }, Clockwise},
      {"Rotate 270", [](TLoadImage* i) { EXPECT_TRUE(i->Rotate(270, 1)); }, AntiClockwise},
  };
  return cases;
}

// A screen-compatible device bitmap of the picture (depth 0 below).
HBITMAP DeviceBitmapOf(const Image& Picture) {
  HBITMAP section = MakeBitmap(Picture, 24);
  HDC screen = GetDC(nullptr);
  HBITMAP device = CreateCompatibleBitmap(screen, Picture.width, Picture.height);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HGDIOBJ oldFrom = SelectObject(from, section), oldTo = SelectObject(to, device);
  BitBlt(to, 0, 0, Picture.width, Picture.height, from, 0, 0, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  DeleteObject(section);
  return device;
}

// DIB sections change in their own memory through the bitmap routines on
// every screen; device bitmaps go the DIB route on true-colour screens.
TEST_F(EditTest, FlipsTurnsAndNegativeOnEveryRouteAndDepth) {
  const Image picture = Pattern(13, 7, 16);
  for (int screen : {32, 8}) {
    SetScreenBitsPerPixel(screen);
    for (int depth : {24, 8, 32, 0}) {
      for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(std::string(c.name) + " screen " + std::to_string(screen) + " depth " + std::to_string(depth));
        TLoadImage* component = NewImage();  // reads the screen's depth
        if (depth == 0) {
          component->WorkingPicture()->Bitmap()->SetHandle(DeviceBitmapOf(picture));
          component->SetFileLoaded(true);
        } else {
          Adopt(picture, depth, component);
        }
        c.edit(component);
        const Image expected = c.expected(picture);
        EXPECT_TRUE(SamePixels(expected, Working(component)));
        EXPECT_TRUE(SamePixels(expected, Shown(component)));
        // Shown 1:1, the edited pixels are not copied for the screen.
        EXPECT_EQ(component->Picture()->Bitmap()->ReadHandle(), component->WorkingPicture()->Bitmap()->ReadHandle());
        EXPECT_EQ(component->Width(), expected.width);
        EXPECT_EQ(component->Height(), expected.height);
        delete component;
      }
    }
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EditTest, WhichWritesAct) {
  const Image picture = Pattern(13, 7, 16);
  Adopt(picture);
  // Rotate180 acts on True and reads back False; again turns it back.
  image->SetRotate180(true);
  EXPECT_FALSE(image->Rotate180());
  EXPECT_TRUE(SamePixels(HalfTurn(picture), Working()));
  image->SetRotate180(true);
  EXPECT_TRUE(SamePixels(picture, Working()));
  image->SetRotate180(false);
  EXPECT_TRUE(SamePixels(picture, Working()));

  // Any write flips, False too, and the property keeps what was written.
  image->SetFlipH(false);
  EXPECT_FALSE(image->FlipH());
  EXPECT_TRUE(SamePixels(MirrorLeftRight(picture), Working()));
  image->SetFlipH(true);
  image->SetFlipV(false);
  image->SetInvert(false);
  EXPECT_TRUE(SamePixels(Negative(MirrorTopBottom(picture)), Working()));
  image->SetFlipV(true);
  image->SetInvert(true);
  EXPECT_TRUE(image->FlipV());
  EXPECT_TRUE(SamePixels(picture, Working()));

  // A clockwise turn only on True; an anticlockwise one on any write.
  image->SetRotateCW90(false);
  EXPECT_TRUE(SamePixels(picture, Working()));
  image->SetRotateCCW90(false);
  EXPECT_TRUE(SamePixels(AntiClockwise(picture), Working()));
  image->SetRotateCW90(true);
  EXPECT_TRUE(SamePixels(picture, Working()));
  EXPECT_TRUE(image->RotateCW90());
}

TEST_F(EditTest, TheGuardedEditsWaitForALoadOfTheirOwnComponent) {
  const Image picture = Pattern(13, 7, 16);
  Adopt(picture);
  // A failed load in another component (another document, the full-screen
  // form) leaves this one's picture editable.
  TLoadImage* other = NewImage();
  other->ChangeFile(dir.File("missing.png"));
  ASSERT_FALSE(other->AnyImageLoaded());
  ASSERT_TRUE(image->AnyImageLoaded());
  image->SetFlipH(true);
  EXPECT_TRUE(SamePixels(MirrorLeftRight(picture), Working()));

  // A component whose own load failed does nothing.
  image->ChangeFile(dir.File("missing.png"));
  ASSERT_FALSE(image->AnyImageLoaded());
  image->SetFlipH(true);
  image->SetFlipV(true);
  image->SetInvert(true);
  image->SetRotate180(true);
  EXPECT_TRUE(image->Rotate180()) << "not acted on, so not set back";
  image->SetRotateCW90(true);
  image->SetRotateCCW90(true);
  image->ScaleIt(50);
  EXPECT_EQ(image->ReScale(), 100);
  EXPECT_TRUE(image->MakeIntoGrayscale()) << "with no image it returns at once";
  EXPECT_TRUE(Working().empty());
  EXPECT_TRUE(Messages().empty());

  // Its next good load sets it again.
  image->ChangeFile(Fixtures::Get().File("pattern.png"));
  image->SetFlipH(true);
  EXPECT_TRUE(SamePixels(MirrorLeftRight(Fixtures::Get().pattern), Working()));
}

TEST_F(EditTest, AComponentWithoutAPictureSaysItCannotEdit) {
  TLoadImage* loaded = NewImage();
  TLoadImage* empty = NewImage();
  Adopt(Pattern(8, 8, 16), 24, loaded);
  empty->SetFileLoaded(true);  // flagged as holding a picture, but holding none
  empty->SetFlipH(true);
  empty->SetRotate180(true);
  empty->SetRotateCW90(true);
  empty->SetRotateCCW90(true);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"unable to Flip", "unable to rotate180", "unable to rotate",
                                                  "unable to rotate"}));
  EXPECT_TRUE(empty->Rotate180()) << "a failed turn is not set back";
  EXPECT_FALSE(empty->Rotate(30, 1));
  EXPECT_FALSE(empty->SkewImage(10, 0));
  EXPECT_FALSE(empty->ChangeBrightnessandContrast(10, 10));
  EXPECT_FALSE(empty->MakeIntoGrayscale());
  empty->SetThumbNail(nullptr);
  EXPECT_EQ(Messages().back(), "no bitmap");
}

TEST_F(EditTest, AFailedRotationKeepsThePicture) {
  // Turned by 45 degrees with room for all of it, a 60000 x 2 picture would
  // need some 42000 x 42000 pixels: more than the kit takes.
  Image thin(60000, 2);
  for (int x = 0; x < thin.width; ++x) thin.at(x, 0) = thin.at(x, 1) = Rgba{uint8_t(x), uint8_t(x >> 8), 7, 255};
  Adopt(thin);
  EXPECT_FALSE(image->Rotate(45, 1));
  EXPECT_TRUE(SamePixels(thin, Working()));
  EXPECT_EQ(image->ImageFileName(), "xxx.tif");
}

TEST_F(EditTest, FreeRotationAndSkewGiveLargerPicturesOnWhite) {
  const Image black(20, 10, Rgba{0, 0, 0, 255});
  Adopt(black);
  EXPECT_TRUE(image->Rotate(45, 1));
  Image turned = Working();
  EXPECT_GE(turned.width, 21);
  EXPECT_GE(turned.height, 21);
  EXPECT_EQ(turned.at(0, 0), (Rgba{255, 255, 255, turned.at(0, 0).a})) << "uncovered corners are white";
  EXPECT_EQ(turned.at(turned.width / 2, turned.height / 2).r, 0);
  EXPECT_TRUE(image->ImageLoaded());
  EXPECT_TRUE(SamePixels(turned, Shown()));

  Adopt(black);
  EXPECT_TRUE(image->SkewImage(30, 0));
  const Image skewed = Working();
  EXPECT_GT(skewed.width, 20);
  EXPECT_EQ(skewed.height, 10);
  EXPECT_EQ(skewed.at(0, 9).r, 255) << "rows further down move right";
  EXPECT_EQ(skewed.at(5, 1).r, 0);
}

TEST_F(EditTest, BrightnessContrastAndGrey) {
  Image colours(4, 1);
  colours.at(0, 0) = Rgba{10, 100, 250, 255};
  colours.at(1, 0) = Rgba{127, 128, 0, 255};
  colours.at(2, 0) = Rgba{250, 250, 10, 255};
  colours.at(3, 0) = Rgba{255, 255, 255, 255};
  for (int depth : {24, 8}) {
    SCOPED_TRACE(depth);
    Adopt(colours, depth);
    SharedViewRect = TRect{0, 0, 2, 1};
    // Brightness 20 adds 51 to each channel.
    ASSERT_TRUE(image->ChangeBrightnessandContrast(20, 0));
    EXPECT_TRUE(IsRectEmpty(&SharedViewRect));
    Image expected(4, 1);
    expected.at(0, 0) = Rgba{61, 151, 255, 255};
    expected.at(1, 0) = Rgba{178, 179, 51, 255};
    expected.at(2, 0) = Rgba{255, 255, 61, 255};
    expected.at(3, 0) = Rgba{255, 255, 255, 255};
    EXPECT_TRUE(SamePixels(expected, Working()));
    // Full contrast is a threshold at middle grey.
    Adopt(colours, depth);
    ASSERT_TRUE(image->ChangeBrightnessandContrast(0, 100));
    expected.at(0, 0) = Rgba{0, 0, 255, 255};
    expected.at(1, 0) = Rgba{0, 255, 0, 255};
    expected.at(2, 0) = Rgba{255, 255, 0, 255};
    EXPECT_TRUE(SamePixels(expected, Working()));
    EXPECT_TRUE(SamePixels(expected, Shown()));
  }

  // Grey in 256 levels, red 30, green 59, blue 11.
  Adopt(colours);
  ASSERT_TRUE(image->MakeIntoGrayscale());
  Image grey(4, 1);
  for (int x = 0; x < 4; ++x) {
    const Rgba c = colours.at(x, 0);
    const uint8_t g = uint8_t((c.r * 30 + c.g * 59 + c.b * 11) / 100);
    grey.at(x, 0) = Rgba{g, g, g, 255};
  }
  EXPECT_TRUE(SamePixels(grey, Working()));
  EXPECT_TRUE(SamePixels(grey, Shown()));
}

// Brightness and contrast change a true-colour section where it lies, and
// grey reads the picture a row at a time (a section where it lies, other
// bitmaps through the system a band of rows at a time): each against the
// kit's operation on a DIB of the same picture, or the grey of each pixel,
// on every depth and kind of bitmap and a picture taller than a band. A
// bitmap that shared the pixels keeps them.
TEST_F(EditTest, BrightnessContrastAndGreyOnEveryDepthAndKindOfBitmap) {
  const Image picture = Pattern(37, 150, 200);
  const struct {
    int brightness, contrast;
  } levels[] = {{20, 0}, {-40, 20}, {0, 100}, {35, -60}};
  for (int depth : {24, 32, 8, 0}) {
    // A device bitmap holds the picture as a 24-bit DIB would.
    const Dib dib(MakeDib(picture, depth == 0 ? 24 : depth));
    auto adopt = [&] {
      if (depth == 0) {
        image->WorkingPicture()->Bitmap()->SetHandle(DeviceBitmapOf(picture));
        image->SetFileLoaded(true);
      } else {
        Adopt(picture, depth);
      }
    };
    for (const auto& l : levels) {
      SCOPED_TRACE("depth " + std::to_string(depth) + " brightness " + std::to_string(l.brightness) + " contrast " +
                   std::to_string(l.contrast));
      adopt();
      TBitmap sharing;
      sharing.Assign(image->WorkingPicture()->Bitmap());
      const Dib kit(ColorBrightnessContrast(dib.get(), l.brightness, l.contrast));
      ASSERT_TRUE(kit);
      ASSERT_TRUE(image->ChangeBrightnessandContrast(l.brightness, l.contrast));
      const Image expected = ImageFromDibHandle(kit.get());
      EXPECT_TRUE(SamePixels(expected, Working()));
      EXPECT_TRUE(SamePixels(expected, Shown()));
      EXPECT_TRUE(SamePixels(picture, PixelsOf(&sharing)));
    }
    SCOPED_TRACE("grey, depth " + std::to_string(depth));
    adopt();
    TBitmap sharing;
    sharing.Assign(image->WorkingPicture()->Bitmap());
    ASSERT_TRUE(image->MakeIntoGrayscale());
    Image grey = picture;
    for (Rgba& c : grey.pixels) {
      const uint8_t g = uint8_t(GreyLevel(c.r, c.g, c.b));
      c = Rgba{g, g, g, 255};
    }
    EXPECT_TRUE(SamePixels(grey, Working()));
    EXPECT_TRUE(SamePixels(grey, Shown()));
    EXPECT_TRUE(SamePixels(picture, PixelsOf(&sharing)));
  }
}

TEST_F(EditTest, GreyKeepsTheLevelsOfARampAndTheRowOrder) {
  Image ramp(256, 2);
  for (int x = 0; x < 256; ++x) {
    ramp.at(x, 0) = Rgba{uint8_t(x), uint8_t(x), uint8_t(x), 255};
    ramp.at(x, 1) = Rgba{uint8_t(255 - x), 0, 0, 255};  // reds below
  }
  Adopt(ramp);
  ASSERT_TRUE(image->MakeIntoGrayscale());
  const Image grey = Working();
  ASSERT_EQ(grey.width, 256);
  ASSERT_EQ(grey.height, 2);
  for (int x = 0; x < 256; ++x) {
    ASSERT_EQ(grey.at(x, 0).r, x) << "every level of the ramp stays";
    ASSERT_EQ(grey.at(x, 1).r, (255 - x) * 30 / 100) << "the red row stays below";
  }
}

TEST_F(EditTest, ScalingRoundsEachSideUpToEights) {
  const struct {
    int w, h, percent, newW, newH;
  } cases[] = {{101, 100, 50, 56, 56}, {800, 600, 100, 808, 608}, {10, 10, 200, 24, 24}, {9, 9, 1, 8, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.percent));
    Adopt(Image(c.w, c.h, Rgba{0, 128, 255, 255}));
    SharedViewRect = TRect{1, 1, 5, 5};
    image->SetReScale(c.percent);
    EXPECT_EQ(image->ReScale(), c.percent);
    EXPECT_EQ(image->WorkingPicture()->Width(), c.newW);
    EXPECT_EQ(image->WorkingPicture()->Height(), c.newH);
    EXPECT_TRUE(SamePixels(Image(c.newW, c.newH, Rgba{0, 128, 255, 255}), Working()));
    EXPECT_EQ(Shown().width, c.w) << "the caller shows the result";
    EXPECT_TRUE(IsRectEmpty(&SharedViewRect));
  }
  image->SetReScale(0);
  image->SetReScale(-5);
  EXPECT_EQ(image->ReScale(), 1);
  // Beyond the kit's limits nothing changes.
  image->SetReScale(1000000);
  EXPECT_EQ(image->ReScale(), 1);
  EXPECT_EQ(image->WorkingPicture()->Width(), 8);
}

TEST_F(EditTest, ExpandSqueezeAndTab) {
  // Rows in identical pairs: halving keeps one of each pair, whichever.
  Image pairs(12, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) pairs.at(x, y) = Rgba{uint8_t(x * 20), uint8_t((y / 2) * 60), 90, 255};
  Adopt(pairs);
  image->Squeeze();
  Image halved(12, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) halved.at(x, y) = pairs.at(x, 2 * y);
  EXPECT_TRUE(SamePixels(halved, Working()));
  EXPECT_TRUE(SamePixels(halved, Shown()));

  image->SetExpand(true);
  EXPECT_TRUE(SamePixels(pairs, Working())) << "doubled back, row by row";
  image->SetExpand(false);
  EXPECT_EQ(image->WorkingPicture()->Height(), 8);

  // A tab: the picture in the top rows, a framed box (pen black, brush
  // white) in the bottom ones.
  Adopt(Image(20, 20, Rgba{200, 0, 0, 255}));
  image->MakeTab(6);
  const Image tab = Working();
  ASSERT_EQ(tab.height, 20);
  EXPECT_TRUE(SamePixels(Image(20, 14, Rgba{200, 0, 0, 255}), Cut(tab, 0, 0, 20, 14)));
  EXPECT_EQ(tab.at(5, 14), (Rgba{0, 0, 0, tab.at(5, 14).a}));
  EXPECT_EQ(tab.at(0, 17), (Rgba{0, 0, 0, tab.at(0, 17).a}));
  EXPECT_EQ(tab.at(5, 17), (Rgba{255, 255, 255, tab.at(5, 17).a}));
}

TEST_F(EditTest, GridLinesEveryHundredPixelsAndAnnotations) {
  Adopt(Image(250, 150, Rgba{255, 255, 255, 255}));
  image->AddGrid();
  const Image grid = Working();
  auto blackIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += grid.at(x, y).r == 0;
    return n;
  };
  EXPECT_GT(blackIn(100, 20, 101, 95), 10) << "a dashed line at x = 100";
  EXPECT_GT(blackIn(200, 20, 201, 95), 10);
  EXPECT_GT(blackIn(20, 100, 95, 101), 10) << "and at y = 100";
  EXPECT_EQ(blackIn(150, 20, 151, 95), 0);
  EXPECT_EQ(blackIn(30, 20, 95, 95), 0);
  EXPECT_GT(blackIn(100, 0, 130, 20), 0) << "labelled at the top";
  EXPECT_LT(blackIn(100, 20, 101, 95), 75) << "dashed, not solid";

  // Annotations at control pixels: with the picture shown at twice its
  // size, (40, 60) lands at (20, 30) of the picture.
  Adopt(Image(100, 100, Rgba{255, 255, 255, 255}));
  image->SetDesignedSize(0, 0, 200, 200);
  image->SetFitWindow(true);
  ASSERT_DOUBLE_EQ(image->ViewScale(), 2.0);
  image->PlaceAnnotation(0, 0, "X");
  EXPECT_TRUE(SamePixels(Image(100, 100, Rgba{255, 255, 255, 255}), Working())) << "only for X + Y > 0";
  image->PlaceAnnotation(40, 60, "X");
  // The canvas's font differs between machines, smoothed on some, so its
  // ink is what is darker than mid-grey: in the box of the "X", none
  // elsewhere.
  const Image noted = Working();
  int inside = 0, outside = 0;
  std::string box;  // the box as text, for a failure
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const Rgba p = noted.at(x, y);
      const bool ink = p.r * 30 + p.g * 59 + p.b * 11 < 128 * 100;
      const bool inBox = x >= 20 && y >= 30 && x < 40 && y < 55;
      if (inBox) box += std::string(ink ? "#" : p == Rgba{255, 255, 255, p.a} ? "." : "+") + (x == 39 ? "\n" : "");
      if (ink) (inBox ? inside : outside)++;
    }
  EXPECT_GT(inside, 5) << box;
  EXPECT_EQ(outside, 0) << box;
}

struct ClipboardHolder {
  HANDLE opened, done;
};

// Keeps the clipboard open, as another program would, until told.
DWORD WINAPI HoldClipboard(LPVOID Param) {
  auto* h = static_cast<ClipboardHolder*>(Param);
  OpenClipboard(nullptr);
  SetEvent(h->opened);
  WaitForSingleObject(h->done, 10000);
  CloseClipboard();
  return 0;
}

TEST_F(EditTest, APasteWhileAnotherProgramHoldsTheClipboardKeepsThePicture) {
  ClipboardLock lock;
  const Image picture = Pattern(12, 9, 16);
  {
    TBitmap b;
    b.SetHandle(MakeBitmap(Pattern(5, 5, 4), 24));
    Clipboard()->Assign(&b);
  }
  Adopt(picture);
  // Another thread (as another program would) keeps the clipboard open.
  HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ClipboardHolder holder{opened, done};
  HANDLE thread = CreateThread(nullptr, 0, HoldClipboard, &holder, 0, nullptr);
  // Messages go on meanwhile: the clipboard may talk to this thread's windows.
  ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(opened, 0) == WAIT_OBJECT_0; }, 5000));
  image->SetCopyFromClipBoard(true);
  SetEvent(done);
  PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 5000);
  CloseHandle(thread);
  CloseHandle(opened);
  CloseHandle(done);
  EXPECT_TRUE(SamePixels(picture, Working())) << "the picture stays";
  EXPECT_TRUE(SamePixels(picture, Shown()));
  EXPECT_TRUE(image->AnyImageLoaded());
  ASSERT_EQ(Messages().size(), 1u) << "the failure is said";
}

TEST_F(EditTest, ClipboardCopyAndPaste) {
  ClipboardLock lock;
  const Image picture = Pattern(30, 20, 16);
  Adopt(picture);
  image->ReDraw(TRect{5, 5, 15, 10}, true, true);
  image->SetCopyToClipBoard(true);
  {
    TBitmap pasted;
    pasted.Assign(Clipboard());
    EXPECT_TRUE(SamePixels(Cut(picture, 5, 5, 10, 5), PixelsOf(&pasted))) << "the shown picture goes";
  }

  // Pasting replaces both pictures, and the guarded edits wait for a load.
  TLoadImage* other = NewImage();
  Adopt(Pattern(8, 8, 16), 24, other);
  other->SetCopyFromClipBoard(true);
  EXPECT_EQ(other->ImageFileName(), "CLIPBRD.BMP");
  EXPECT_FALSE(other->AnyImageLoaded());
  EXPECT_TRUE(SamePixels(Cut(picture, 5, 5, 10, 5), Working(other)));
  EXPECT_TRUE(SamePixels(Working(other), Shown(other)));
  other->SetFlipH(true);
  EXPECT_TRUE(SamePixels(Cut(picture, 5, 5, 10, 5), Working(other)));

  // Nothing to paste: said so, and nothing changes.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  other->SetCopyFromClipBoard(true);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"no bitmap on clipboard"}));
  EXPECT_TRUE(SamePixels(Cut(picture, 5, 5, 10, 5), Working(other)));
  // Writing False does nothing.
  other->SetCopyFromClipBoard(false);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(EditTest, ThumbnailsPageCountsAndTags) {
  TBitmap white;
  white.SetSize(300, 200);
  white.Canvas()->FillRect(TRect{0, 0, 300, 200});
  image->SetScrollerX(7);
  image->SetScrollerY(9);
  image->SetThumbNail(&white);
  ASSERT_NE(image->ThumbNail(), nullptr);
  EXPECT_TRUE(ThumbnailMade);
  EXPECT_EQ(image->ThumbNail()->Width(), 120);
  EXPECT_EQ(image->ThumbNail()->Height(), 150);
  EXPECT_TRUE(image->ThumbNail()->Monochrome());
  EXPECT_TRUE(SamePixels(Image(120, 150, Rgba{255, 255, 255, 255}), PixelsOf(image->ThumbNail())));
  EXPECT_EQ(image->ScrollerX(), 0);
  EXPECT_EQ(image->ScrollerY(), 0);
  TBitmap black;
  black.SetSize(30, 20);
  black.Canvas()->Brush()->SetColor(clBlack);
  black.Canvas()->FillRect(TRect{0, 0, 30, 20});
  image->SetThumbNail(&black);
  EXPECT_TRUE(SamePixels(Image(120, 150, Rgba{0, 0, 0, 255}), PixelsOf(image->ThumbNail())));
  image->ChangeFile(Fixtures::Get().File("pattern.png"));
  EXPECT_FALSE(ThumbnailMade) << "every load clears it";

  // Page counts: the test of the name is case-sensitive.
  const std::string tif = dir.File("PAGES.TIF"), dcx = dir.File("PAGES.DCX");
  WriteBytes(tif, ReadBytes(Fixtures::Get().File("pages.tif")));
  WriteBytes(dcx, ReadBytes(Fixtures::Get().File("pages.dcx")));
  image->SetImageCount(0);
  image->SetCountImagesinFile(tif);
  EXPECT_EQ(image->ImageCount(), 2);
  EXPECT_EQ(image->CountImagesinFile(), "");
  image->SetImageCount(0);
  image->SetCountImagesinFile(dcx);
  EXPECT_EQ(image->ImageCount(), 2);
  image->SetImageCount(0);
  image->SetCountImagesinFile(Fixtures::Get().File("pages.tif"));
  EXPECT_EQ(image->ImageCount(), 0);

  // A tag added to page 1.
  EXPECT_TRUE(image->AddTag(tif, 1, 270, 2, "Orvo test page", 15));
  EXPECT_NE(RunHost("tiffinfo " + ShellQuote(ToUnixPath(tif))).output.find("Orvo test page"), std::string::npos);
  EXPECT_FALSE(image->AddTag(dir.File("missing.tif"), 1, 270, 2, "x", 2));
}

}  // namespace
