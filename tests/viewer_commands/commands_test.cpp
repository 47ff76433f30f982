// The document's commands: zoom and fit, select and crop, the clipboard,
// flips, negative, rotation, brightness and contrast, grey, wallpaper,
// printing and the full-screen preview; and the frame's capture, scanner
// and help commands.
#include <algorithm>
#include <cmath>

#include "clipbrd.h"
#include "enhtwain.h"
#include "hosttools.h"
#include "printers.h"
#include "sysutils.h"
#include "viewer_fixture.h"

using namespace viewertest;
using orvo::test::DecodeWithHost;

namespace {

class CommandTest : public ViewerTest {
 protected:
  void SetUp() override {
    // The base has to be set up before the viewer starts. The test then waits until the frame
    // knows the document as its active one, because the frame's commands act on that document.
    ViewerTest::SetUp();
    StartViewer();
    file = MakeImage("pic.bmp", pattern, "BMP3");
    doc = NewDocument(FrameForm);
    doc->Open(file);
    PumpUntil([&] { return FrameForm->ActiveDocument() == doc; });
  }
  void TearDown() override {
    // A changed document asks before it closes. Clearing the marks lets the base close everything
    // without a question that nobody would answer.
    for (TEditForm* d : Documents()) d->Modified = false;
    ViewerTest::TearDown();
  }
  // Builds an expected picture from a rule that names, for each target pixel, its colour. The size
  // is that of the result, so a quarter turn passes height and width swapped.
  Image Mapped(const std::function<Rgba(int x, int y)>& At, int W, int H) {
    Image out(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) out.at(x, y) = At(x, y);
    return out;
  }

  // A document of a 100 x 200 portrait in a 400 x 300 client.
  TEditForm* PortraitDocument() {
    const std::string portrait = MakeImage("portrait.bmp", orvo::test::formats::Pattern(100, 200, 16), "BMP3");
    TEditForm* d = NewDocument(FrameForm);
    EXPECT_TRUE(d->Open(portrait));
    // The client size is set after opening, so it is 400 x 300 whatever size the document took for
    // the picture.
    d->SetClientWidth(400);
    d->SetClientHeight(300);
    Pump(20);
    return d;
  }
  // The portrait fitted: 1:2, as large as fits in the client less its
  // margin, in the middle of the box.
  static void ExpectFitted(TEditForm* D, const std::string& When) {
    const int w = D->Image1->Width(), h = D->Image1->Height();
    // A client of 400 x 300 leaves 382 x 282. The height is limited by 282 and by twice the width,
    // 764, so the portrait is about 282 high and 141 wide.
    const int roomWidth = D->ClientWidth() - 18, roomHeight = D->ClientHeight() - 18;
    EXPECT_NEAR(h, 2 * w, 2) << When << ": " << w << " x " << h;
    EXPECT_LE(w, roomWidth) << When;
    EXPECT_LE(h, roomHeight) << When;
    EXPECT_GE(h, std::min(roomHeight, 2 * roomWidth) - 2) << When << ": as large as fits";
    // Twice the left margin plus the width should equal the box's width. Compared this way no half
    // pixel is lost, and the tolerance of 1 covers an odd remainder.
    EXPECT_NEAR(D->Image1->Left() * 2 + w, D->ScrollBox1->ClientWidth(), 1) << When << ": centred";
    EXPECT_TRUE(D->Image1->Stretch()) << When;
  }

  std::string file;
  TEditForm* doc = nullptr;
};

}  // namespace

TEST_F(CommandTest, ZoomSizesTheControlByThePercentOfItsCaption) {
  const struct {
    const char* caption;
    // The captions are turned into whole percents: 1:3 is 33.3 and becomes 33, 1:8 is 12.5 and
    // becomes 13. The control is sized from that whole number, not from the exact ratio.
    int percent;
  } cases[] = {{"2:1", 200}, {"10:1", 1000}, {"1:2", 50}, {"1:3", 33}, {"1:8", 13}, {"1:10", 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(TEditForm::ZoomItemPercent(c.caption), c.percent) << c.caption;
    doc->ZoomPercent(c.percent);
    // The default rounding mode takes a half to the even neighbour, so the expected size is
    // computed with nearbyint and not by adding a half.
    EXPECT_EQ(doc->Image1->Width(), int(std::nearbyint(c.percent * pattern.width * 0.01))) << c.caption;
    EXPECT_EQ(doc->Image1->Height(), int(std::nearbyint(c.percent * pattern.height * 0.01))) << c.caption;
    EXPECT_TRUE(doc->Image1->Stretch());
    // A zoomed view blocks the selection of an area in three places that must agree: the global
    // flag, the document's menu item and the frame's button. The actual view releases the flag and
    // the item again.
    EXPECT_TRUE(SelectAreaBlocked);
    EXPECT_FALSE(doc->SelectArea1->Enabled());
    EXPECT_FALSE(FrameForm->CMBtn8->Enabled());
  }
  // "1:8" of 40 pixels: round(5.2) = 5; "1:3": round(13.2) = 13.
  doc->ZoomPercent(13);
  EXPECT_EQ(doc->Image1->Width(), 5);
  doc->ZoomPercent(33);
  EXPECT_EQ(doc->Image1->Width(), 13);
  doc->ActualView1Click(doc->ActualView1);
  EXPECT_EQ(doc->Image1->Width(), pattern.width);
  EXPECT_FALSE(SelectAreaBlocked);
  EXPECT_TRUE(doc->SelectArea1->Enabled());
  // The zoom stretches only the control. The picture behind it has to be equal to the original in
  // every pixel.
  EXPECT_TRUE(SamePixels(pattern, Shown(doc))) << "zoom never changes the picture";
}

TEST_F(CommandTest, FitToWindowKeepsThePicturesProportions) {
  TEditForm* d = PortraitDocument();
  d->FittoWindow1Click(d->FittoWindow1);
  EXPECT_TRUE(d->FittoWindow1->Checked());
  ExpectFitted(d, "fitted");
  EXPECT_TRUE(SelectAreaBlocked);
  // With 500 the room is 382 x 482, so the portrait grows to about 482 x 241 without a new
  // command: the fit is a lasting state, not a single action.
  d->SetClientHeight(500);
  Pump(20);
  ExpectFitted(d, "kept while the window resizes");
  d->Flip1Click(d->Flip1);
  ExpectFitted(d, "kept after an edit");
  // The same command switches the fit off, which brings back the picture's own 100 x 200 and
  // allows selecting again.
  d->FittoWindow1Click(d->FittoWindow1);
  EXPECT_FALSE(d->FittoWindow1->Checked());
  EXPECT_EQ(d->Image1->Width(), 100);
  EXPECT_EQ(d->Image1->Height(), 200);
  EXPECT_FALSE(SelectAreaBlocked);
  d->Modified = false;
}

TEST_F(CommandTest, AFittedPictureGivesItsBoxNoScrollBarsAsTheWindowResizes) {
  // Each size's fit comes before the box lays out its bars: bars for the
  // picture at its size before would come and go, each a change of the
  // box's frame. Sizes smaller, larger and of other proportions, then the
  // maximised document restored by a new one beside it.
  TEditForm* d = PortraitDocument();
  d->FittoWindow1Click(d->FittoWindow1);
  Pump(20);
  // The counter is created before the resize, so it sees each change of the box's frame in
  // between. Looking at the final style alone would miss bars that came and went.
  auto fitted = [&](const std::string& When, const std::function<void()>& Resize) {
    orvo::test::FrameChangeCounter changes(d->ScrollBox1->Handle());
    Resize();
    Pump(20);
    EXPECT_EQ(changes.InPlace(), 0) << When;
    EXPECT_EQ(GetWindowLongA(d->ScrollBox1->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0) << When;
    ExpectFitted(d, When);
  };
  const struct {
    // The sizes make either side the limit. In 150 x 400 the width decides: the room of 132 gives
    // 132 x 264. In 500 x 120 the height does: the room of 102 gives 51 x 102.
    int Width, Height;
  } sizes[] = {{200, 150}, {600, 450}, {150, 400}, {500, 120}, {400, 300}};
  for (const auto& s : sizes)
    fitted(std::to_string(s.Width) + " x " + std::to_string(s.Height), [&] {
      d->SetClientWidth(s.Width);
      d->SetClientHeight(s.Height);
    });
  fitted("maximised", [&] { ShowWindow(d->Handle(), SW_MAXIMIZE); });
  TEditForm* beside = nullptr;
  fitted("restored by a new document", [&] {
    beside = NewDocument(FrameForm);
    ASSERT_TRUE(beside->Open(file));
  });
  // Makes sure that the new document really restored the maximised one, since otherwise the step
  // above would have tested nothing.
  EXPECT_FALSE(IsZoomed(d->Handle()));
  d->Modified = false;
}

TEST_F(CommandTest, SelectAreaThenCropKeepsTheSelectedPart) {
  doc->SelectArea1Click(doc->SelectArea1);
  EXPECT_TRUE(doc->Selecting);
  EXPECT_TRUE(doc->Image1->CropToolOn());
  // Zooming while selecting switches the tool off and keeps the rectangle.
  doc->Timer1Timer(doc->Timer1);
  EXPECT_FALSE(doc->ZoomIn1->Enabled());
  doc->Image2Click(doc->Image2);
  EXPECT_TRUE(doc->Crop1->Enabled());
  doc->Crop1Click(doc->Crop1);
  EXPECT_FALSE(doc->Selecting);
  EXPECT_TRUE(doc->Modified);
  // The rectangle is still there after the crop and tells which part of the original to expect.
  // Its right and bottom edges are exclusive, so the plain differences are the size.
  const TRect r = doc->SelectionRect;
  const int w = r.right - r.left, h = r.bottom - r.top;
  ASSERT_GT(w, 0);
  const Image shown = Shown(doc);
  EXPECT_NEAR(shown.width, w, 1);
  EXPECT_NEAR(shown.height, h, 1);
  EXPECT_EQ(shown.at(0, 0), pattern.at(r.left, r.top));
  // The file is decoded by ImageMagick on the host, so an error shared by the viewer's own writer
  // and reader would not go unnoticed.
  EXPECT_TRUE(SamePixels(shown, DecodeWithHost("magick", doc->WorkingFile))) << "the working copy holds the crop";
}

TEST_F(CommandTest, ZoomingWhileSelectingSwitchesTheToolOff) {
  doc->SelectArea1Click(doc->SelectArea1);
  ASSERT_TRUE(doc->Image1->CropToolOn());
  // A zoom command during a selection ends it, and no crop may follow from it: the tool and the
  // selecting state go off, while the last rectangle is kept.
  doc->ZoomPercent(200);
  EXPECT_FALSE(doc->Image1->CropToolOn());
  EXPECT_FALSE(doc->Selecting);
  EXPECT_GT(doc->SelectionRect.right, doc->SelectionRect.left) << "the last rectangle stays";
}

TEST_F(CommandTest, CopyPutsTheSelectionOrTheWholePictureOnTheClipboard) {
  // The clipboard is shared by everything on the desktop, so the lock is held for the whole test,
  // over both the copying and the reading back.
  orvo::test::ClipboardLock lock;
  doc->Copy1Click(doc->Copy1);
  {
    TBitmap b;
    b.Assign(Clipboard());
    EXPECT_TRUE(SamePixels(pattern, PixelsOf(&b)));
  }
  doc->SelectArea1Click(doc->SelectArea1);
  doc->Copy1Click(doc->Copy1);
  EXPECT_TRUE(doc->Selecting) << "copy keeps the selection";
  const TRect r = doc->SelectionRect;
  TBitmap b;
  b.Assign(Clipboard());
  const Image part = PixelsOf(&b);
  // The size is asserted first, because the pixel comparison below computes its expected picture
  // from the width and height of what was pasted.
  ASSERT_EQ(part.width, r.right - r.left);
  ASSERT_EQ(part.height, r.bottom - r.top);
  EXPECT_TRUE(SamePixels(Mapped([&](int x, int y) { return pattern.at(r.left + x, r.top + y); }, part.width,
                                part.height),
                         part));

  // As a new image: a changed Untitled document.
  doc->AsNewImage1Click(doc->AsNewImage1);
  // The new document is not returned by the command, so it is looked up as the one that is not the
  // fixture's.
  TEditForm* pasted = nullptr;
  for (TEditForm* d : Documents())
    if (d != doc) pasted = d;
  ASSERT_NE(pasted, nullptr);
  EXPECT_TRUE(pasted->Modified);
  EXPECT_EQ(pasted->Caption().rfind("Untitled", 0), 0u);
  EXPECT_TRUE(SamePixels(part, Shown(pasted)));
}

TEST_F(CommandTest, PasteIntoSelectionStretchesTheClipboardIntoTheRectangle) {
  orvo::test::ClipboardLock lock;
  {
    TBitmap red;
    // A single colour stays the same however it is stretched, so the corners of the target can be
    // compared exactly without knowing the method of scaling.
    red.SetHandle(orvo::test::formats::MakeBitmap(Image(4, 4, Rgba{255, 0, 0, 255}), 24));
    Clipboard()->Assign(&red);
  }
  doc->SelectArea1Click(doc->SelectArea1);
  // Opening the Edit menu is what sets the state of its items, so its handler runs before the item
  // is checked and used.
  doc->Edit1Click(doc->Edit1);
  EXPECT_TRUE(doc->IntoSelection1->Enabled());
  doc->IntoSelection1Click(doc->IntoSelection1);
  const TRect r = doc->SelectionRect;
  const Image shown = Shown(doc);
  EXPECT_EQ(shown.at(r.left, r.top), (Rgba{255, 0, 0, 255}));
  // The rectangle's right and bottom edges are exclusive, so its last pixel is one to the left and
  // one up.
  EXPECT_EQ(shown.at(r.right - 1, r.bottom - 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(shown.at(0, 0), pattern.at(0, 0)) << "outside the rectangle nothing changes";
  EXPECT_TRUE(doc->Modified) << "the picture changed: closing asks";
  Clipboard()->Clear();
}

TEST_F(CommandTest, FlipMirrorAndNegativeChangeThePictureAndItsWorkingCopy) {
  const int w = pattern.width, h = pattern.height;
  struct Case {
    const char* name;
    std::function<void()> run;
    std::function<Rgba(int, int)> expected;
  };
  // The cases build on each other, since the document is not loaded again. After the flip and the
  // mirror the pixel at 0, 0 comes from w - 1, h - 1, and the negative inverts that picture.
  const Case cases[] = {
      // Flip: upside down; Mirror: left and right swapped (after the flip).
      {"flip", [&] { doc->Flip1Click(doc->Flip1); }, [&](int x, int y) { return pattern.at(x, h - 1 - y); }},
      {"mirror", [&] { doc->Mirror1Click(doc->Mirror1); },
       [&](int x, int y) { return pattern.at(w - 1 - x, h - 1 - y); }},
      {"negative", [&] { doc->NegativeImage1Click(doc->NegativeImage1); },
       [&](int x, int y) {
         const Rgba p = pattern.at(w - 1 - x, h - 1 - y);
         return Rgba{uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), 255};
       }},
  };
  EXPECT_EQ(doc->Flip1->Caption(), "Flip");
  EXPECT_EQ(doc->Mirror1->Caption(), "Mirror");
  for (const Case& c : cases) {
    // Cleared before each command, so that the mark seen afterwards was set by this command and
    // not by the one before.
    doc->Modified = false;
    c.run();
    EXPECT_TRUE(doc->Modified) << c.name;
    const Image expected = Mapped(c.expected, w, h);
    EXPECT_TRUE(SamePixels(expected, Shown(doc))) << c.name;
    EXPECT_TRUE(SamePixels(expected, DecodeWithHost("magick", doc->WorkingFile))) << c.name;
  }
}

TEST_F(CommandTest, RotateFollowsTheDialog) {
  const int w = pattern.width, h = pattern.height;
  auto answer = [&](int Direction, TRadioButton* TRotateFrm::*Button, const std::string& Free, bool Ok) {
    // The dialog is modal, so the click on the command does not return until it closes. The answer
    // has to be prepared first, and it copies its values because it runs later, from inside that
    // click.
    WhenShown(RotateFrm, [=] {
      RotateFrm->RadioGroup1->SetItemIndex(Direction);
      // Setting the index and running the group's handler are separate steps, so the dialog reacts
      // to the direction before its buttons are set.
      RotateFrm->RadioGroup1Click(RotateFrm->RadioGroup1);
      (RotateFrm->*Button)->SetChecked(true);
      RotateFrm->Edit1->SetText(Free);
      RotateFrm->SetModalResult(Ok ? mrOk : mrCancel);
    });
    doc->Rotate1Click(doc->Rotate1);
  };
  answer(0, &TRotateFrm::RadioButton1, "", true);  // right, 90: clockwise
  // The result is h wide and w high. Its pixel 0, 0 comes from 0, h - 1: the bottom left corner
  // moves to the top left, as in a clockwise turn.
  const Image clockwise = Mapped([&](int x, int y) { return pattern.at(y, h - 1 - x); }, h, w);
  EXPECT_TRUE(SamePixels(clockwise, Shown(doc)));
  // The working copy on disk holds the turned picture, as another program
  // reads it.
  EXPECT_TRUE(SamePixels(clockwise, DecodeWithHost("magick", doc->WorkingFile)));
  answer(1, &TRotateFrm::RadioButton1, "", true);  // left, 90: back
  EXPECT_TRUE(SamePixels(pattern, Shown(doc)));
  answer(0, &TRotateFrm::RadioButton2, "", true);  // 180
  EXPECT_TRUE(SamePixels(Mapped([&](int x, int y) { return pattern.at(w - 1 - x, h - 1 - y); }, w, h), Shown(doc)));
  // A second half turn brings the original back, so the free angle below starts from the unturned
  // pattern.
  answer(0, &TRotateFrm::RadioButton2, "", true);
  answer(1, &TRotateFrm::RadioButton4, "90", true);  // left by a free 90 degrees: counter-clockwise
  // Here the pixel 0, 0 comes from w - 1, 0: the top right corner moves to the top left.
  const Image counter = Mapped([&](int x, int y) { return pattern.at(w - 1 - y, x); }, h, w);
  EXPECT_TRUE(SamePixels(counter, Shown(doc)));
  EXPECT_TRUE(SamePixels(counter, DecodeWithHost("magick", doc->WorkingFile)));
  // Cancel changes nothing: not the picture, nor the changed mark.
  const Image before = Shown(doc);
  doc->Modified = false;
  answer(0, &TRotateFrm::RadioButton1, "", false);
  EXPECT_TRUE(SamePixels(before, Shown(doc)));
  EXPECT_FALSE(doc->Modified);
}

TEST_F(CommandTest, BrightnessAndContrastApplyTheDialogsValues) {
  // Both values are entered as text and confirmed through the button's handler, which is the way a
  // user's input reaches the document.
  WhenShown(AdjustFrm, [] {
    AdjustFrm->SpinEdit1->SetText("40");
    AdjustFrm->SpinEdit2->SetText("0");
    AdjustFrm->OkButtonClick(AdjustFrm->OkButton);
  });
  doc->AdjustBrightnessContratsSaturation1Click(doc->AdjustBrightnessContratsSaturation1);
  EXPECT_TRUE(AdjustConfirmed);
  EXPECT_TRUE(doc->Modified);
  // The same change made directly on a fresh component of the same file.
  TLoadImage reference(FrameForm);
  reference.ChangeFile(file);
  // Comparing with a direct call needs no formula for brightness in the test. It shows that the
  // dialog's 40 and 0 arrive in this order and are applied once.
  reference.ChangeBrightnessandContrast(40, 0);
  EXPECT_TRUE(SamePixels(PixelsOf(reference.WorkingPicture()->Bitmap()), Shown(doc)));

  const Image before = Shown(doc);
  doc->Modified = false;
  WhenShown(AdjustFrm, [] { AdjustFrm->CancelButtonClick(AdjustFrm->CancelButton); });
  doc->AdjustBrightnessContratsSaturation1Click(doc->AdjustBrightnessContratsSaturation1);
  EXPECT_FALSE(AdjustConfirmed);
  EXPECT_TRUE(SamePixels(before, Shown(doc)));
  EXPECT_FALSE(doc->Modified) << "Cancel changes nothing";
}

TEST_F(CommandTest, GrayscaleWeighsRedThirtyAndBlueElevenOnTheScreensLevels) {
  // Eleven percent of 255 is 28.05, kept as 28, and thirty percent is 76.5, kept as 76.
  EXPECT_EQ(GreyLevel(0, 0, 255), 28);
  EXPECT_EQ(GreyLevel(255, 0, 0), 76);
  // The counts fit two to the power of a third of the bits: 24 gives 2^8 = 256, 16 gives 2^5 = 32
  // and 18 gives 2^6 = 64. For 32 that would be 1024, so the limit of 256 applies.
  EXPECT_EQ(GreyLevelCount(false, 0, 24, 1), 256);
  EXPECT_EQ(GreyLevelCount(false, 0, 16, 1), 32);
  EXPECT_EQ(GreyLevelCount(false, 0, 32, 1), 256) << "an 8-bit picture holds at most 256 levels";
  EXPECT_EQ(GreyLevelCount(true, 18, 8, 1), 64);

  const Image picture(2, 1, Rgba{0, 0, 255, 255});
  Image two = picture;
  two.at(1, 0) = Rgba{255, 0, 0, 255};
  const std::string file2 = MakeImage("bluered.bmp", two, "BMP3");
  TEditForm* d = NewDocument(FrameForm);
  d->Open(file2);
  // The depth is set by the test, so the number of grey levels does not depend on the display it
  // runs on.
  SetScreenBitsPerPixel(24);
  // In the background, where messages run meanwhile: the notice shows while
  // it converts, and goes when it is done.
  PrefFrm->CheckBox2->SetChecked(true);
  std::string during;
  HWND probe = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_USER) during = FrameForm->StatusBar1->Panels()->Items(0)->Text();
  });
  // Posted before the command starts, this message can only be handled while the conversion runs
  // its message loop. If it ran none, the text read by the probe would still be empty afterwards.
  PostMessageA(probe, WM_USER, 0, 0);
  d->Grayscale1Click(d->Grayscale1);
  DeallocateHWnd(probe);
  PrefFrm->CheckBox2->SetChecked(false);
  EXPECT_EQ(during, "Converting to Grayscale...Please Wait");
  EXPECT_EQ(FrameForm->StatusBar1->Panels()->Items(0)->Text(), "");
  Image shown = Shown(d);
  ASSERT_EQ(shown.width, 2);
  EXPECT_EQ(shown.at(0, 0), (Rgba{28, 28, 28, 255})) << "blue is dark";
  EXPECT_EQ(shown.at(1, 0), (Rgba{76, 76, 76, 255})) << "red is lighter";

  // A 16-bit screen: 32 levels, the nearest of i * 255 / 31.
  TEditForm* e = NewDocument(FrameForm);
  // Opened anew from the file, because the first document's picture has already been turned to
  // grey with 256 levels.
  e->Open(file2);
  SetScreenBitsPerPixel(16);
  e->Grayscale1Click(e->Grayscale1);
  shown = Shown(e);
  // In whole numbers, adding 127 rounds to the nearest level. For 76 it is 2483 / 255 = 9 and 9 *
  // 255 / 31 = 74; for 28 it is 995 / 255 = 3 and 3 * 255 / 31 = 24.
  const int level76 = (76 * 31 + 127) / 255 * 255 / 31, level28 = (28 * 31 + 127) / 255 * 255 / 31;
  EXPECT_EQ(shown.at(0, 0).r, level28);
  EXPECT_EQ(shown.at(1, 0).r, level76);
  EXPECT_TRUE(e->Modified);
}

TEST_F(CommandTest, GrayscaleKeepsThePictureTheRightWayUp) {
  // Rows that differ: white on top, grey, black at the bottom; columns
  // that differ too.
  Image rows(2, 3);
  for (int x = 0; x < 2; ++x) {
    rows.at(x, 0) = Rgba{255, 255, 255, 255};
    // The middle row holds 100 and 150, so a picture swapped left to right would be noticed as
    // well as one turned upside down.
    rows.at(x, 1) = Rgba{uint8_t(100 + 50 * x), uint8_t(100 + 50 * x), uint8_t(100 + 50 * x), 255};
    rows.at(x, 2) = Rgba{0, 0, 0, 255};
  }
  TEditForm* d = NewDocument(FrameForm);
  ASSERT_TRUE(d->Open(MakeImage("rows.bmp", rows, "BMP3")));
  // With 256 levels each grey has a level of its own, so a picture that is grey already must come
  // out unchanged.
  SetScreenBitsPerPixel(24);
  d->Grayscale1Click(d->Grayscale1);
  EXPECT_TRUE(SamePixels(rows, Shown(d))) << "grey already: nothing moves";
  EXPECT_TRUE(SamePixels(rows, DecodeWithHost("magick", d->WorkingFile))) << "nor in the working copy";
  // And an edit afterwards works on the picture the right way up.
  d->Mirror1Click(d->Mirror1);
  // The pixel now at the left of the middle row is the one that was at its right, 150. The edit
  // therefore worked on the converted picture with its rows in the right order.
  EXPECT_EQ(Shown(d).at(0, 1), rows.at(1, 1));
  d->Modified = false;
}

TEST_F(CommandTest, WallpaperWritesTheDesktopValues) {
  doc->Tile1Click(doc->Tile1);
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, kDesktopKey, "Wallpaper"), file) << "a BMP document is used directly";
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, kDesktopKey, "TileWallpaper"), "1");
  // The program's call to set the wallpaper is recorded by the fixture and must have been made
  // exactly once, with the document's own file.
  EXPECT_EQ(wallpapers, std::vector<std::string>{file});

  // Another picture goes to the viewer's own folder as a BMP; a file of
  // that name beside the picture is the user's and stays as it was.
  const std::string png = MakeImage("wall.png", pattern);
  // This file has the same name as the one the viewer writes, but lies beside the picture. It
  // would be overwritten if the viewer wrote next to the picture and not into its own folder.
  const std::string beside = MakeFile("OrvoViewer.bmp", "the user's own file");
  TEditForm* d = NewDocument(FrameForm);
  d->Open(png);
  d->Center1Click(d->Center1);
  const std::string written = appData.Path() + "\\OrvoViewer\\OrvoViewer.bmp";
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, kDesktopKey, "Wallpaper"), written);
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, kDesktopKey, "TileWallpaper"), "0");
  EXPECT_TRUE(SamePixels(pattern, DecodeWithHost("magick", written)));
  EXPECT_EQ(orvo::test::ReadBytes(beside).size(), std::string("the user's own file").size());

  // No folder to write to: said so, and the desktop values stay.
  SetEnvironmentVariableA("APPDATA", (beside + "\\sub").c_str());
  seen.clear();
  // Tiling would store "1". The value is still the "0" of the centring above, which shows that
  // nothing was stored after the failure.
  d->Tile1Click(d->Tile1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text.rfind("The wallpaper cannot be written.", 0), 0u) << seen[0].Text;
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, kDesktopKey, "TileWallpaper"), "0");
  // The variable belongs to the whole process, so it is set back for whatever runs next.
  SetEnvironmentVariableA("APPDATA", appData.Path().c_str());

  // Without a file of its own a document offers no wallpaper.
  TEditForm* untitled = NewDocument(FrameForm);
  untitled->Timer1Timer(untitled->Timer1);
  EXPECT_FALSE(untitled->Wallpaper1->Enabled());
  doc->Timer1Timer(doc->Timer1);
  EXPECT_TRUE(doc->Wallpaper1->Enabled());
}

TEST_F(CommandTest, PrintingDrawsThePictureThreeTimesItsSizeAtTheTopLeft) {
  // The printer takes over the device, and this plain pointer is kept only to look at the pages.
  // It is valid until the replaced printer is deleted at the end of the test.
  auto* device = new TMetafilePrinterDevice(2480, 3508, 300);
  std::unique_ptr<TPrinter> previous(ReplacePrinter(new TPrinter(std::unique_ptr<TPrinterDevice>(device))));
  const orvo::test::Image small = orvo::test::formats::Pattern(100, 50, 8);
  TEditForm* d = NewDocument(FrameForm);
  d->Open(MakeImage("print.bmp", small, "BMP3"));
  d->Print1Click(d->Print1);
  ASSERT_EQ(device->PageCount(), 1);
  EXPECT_TRUE(device->DocumentEnded());
  // Played 1:1 onto a page-sized bitmap.
  const int pw = 400, ph = 200;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP page = CreateCompatibleBitmap(screen, 2480, 3508);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, page);
  RECT all{0, 0, 2480, 3508};
  // The metafile draws just the picture, so the page is painted white first. The checks outside
  // the picture rely on that white.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  PlayEnhMetaFile(dc, device->Page(0), &all);
  // The bitmap has to be taken out of the device context before its pixels are read through
  // another one.
  SelectObject(dc, old);
  DeleteDC(dc);
  const Image printed = orvo::test::ImageFromBitmap(page);
  DeleteObject(page);
  // Each original pixel covers 3 x 3 printed ones, so dividing by 3 finds its source. The point
  // 298, 148 comes from 99, 49, the last pixel of the 100 x 50 picture.
  for (auto [x, y] : {std::pair{1, 1}, {298, 148}, {150, 75}})
    EXPECT_EQ(printed.at(x, y), small.at(x / 3, y / 3)) << x << "," << y;
  EXPECT_EQ(printed.at(301, 10), (Rgba{255, 255, 255, 255})) << "300 pixels wide";
  EXPECT_EQ(printed.at(10, 151), (Rgba{255, 255, 255, 255})) << "150 pixels high";
  (void)pw;
  (void)ph;
  // Putting the earlier printer back returns the one made here, which is deleted together with its
  // device.
  delete ReplacePrinter(previous.release());
}

TEST_F(CommandTest, FullScreenPreviewCoversTheScreenUntilAClickOrAKey) {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The checks inside the callback would be skipped without a word if the preview never appeared,
  // so this flag is tested after the command returns.
  bool shown = false;
  Image preview;
  WhenShown(AllScrFrm, [&] {
    shown = true;
    EXPECT_EQ(AllScrFrm->BorderStyle(), bsNone);
    EXPECT_TRUE(IsZoomed(AllScrFrm->Handle()));
    RECT r{};
    GetWindowRect(AllScrFrm->Handle(), &r);
    EXPECT_TRUE(EqualRect(&r, &screen)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // Copied out of the preview while it is open and compared later, after the form has closed.
    preview = PixelsOf(AllScrFrm->Image1->Picture()->Bitmap());
    EXPECT_EQ(AllScrFrm->Image1->Width(), pattern.width) << "a small picture 1:1";
    // In the middle of the screen.
    EXPECT_EQ(AllScrFrm->Image1->Left(), (screen.right - pattern.width) / 2);
    EXPECT_EQ(AllScrFrm->Image1->Top(), (screen.bottom - pattern.height) / 2);
    // The preview is modal, so the callback has to close it or the command would not return.
    AllScrFrm->FormClick(AllScrFrm);
  });
  doc->FullScreenPreview1Click(doc->FullScreenPreview1);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(SamePixels(pattern, preview));
  EXPECT_FALSE(AllScrFrm->Visible());
  EXPECT_TRUE(SamePixels(pattern, DecodeWithHost("magick", doc->WorkingFile)));

  // Escape closes it too.
  shown = false;
  WhenShown(AllScrFrm, [&] {
    shown = true;
    // The key is posted to the window and not given to a handler, so it takes the normal way
    // through the message loop.
    PostMessageA(AllScrFrm->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  doc->FullScreenPreview1Click(doc->FullScreenPreview1);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(AllScrFrm->Visible());

  // A picture larger than the screen is fitted, proportions kept.
  const int bigW = screen.right * 2, bigH = screen.bottom;
  TEditForm* big = NewDocument(FrameForm);
  ASSERT_TRUE(big->Open(MakeImage("big.bmp", orvo::test::formats::Pattern(bigW, bigH, 16), "BMP3")));
  WhenShown(AllScrFrm, [&] {
    EXPECT_TRUE(AllScrFrm->Image1->Stretch());
    EXPECT_EQ(AllScrFrm->Image1->Width(), screen.right);
    EXPECT_NEAR(AllScrFrm->Image1->Height(), screen.bottom / 2, 1);
    AllScrFrm->FormClick(AllScrFrm);
  });
  big->FullScreenPreview1Click(big->FullScreenPreview1);
}

TEST_F(CommandTest, CaptureNowMakesAnUntitledDocumentOfTheScreen) {
  PrefFrm->RadioGroup1->SetItemIndex(0);
  PrefFrm->CheckBox3->SetChecked(false);
  // Counted beforehand, because the fixture already has a document open and only the difference
  // tells whether one was added.
  const size_t before = Documents().size();
  FrameForm->CaptureScreen1Click(FrameForm->CaptureScreen1);
  ASSERT_EQ(Documents().size(), before + 1);
  TEditForm* captured = nullptr;
  for (TEditForm* d : Documents())
    if (d->Caption().rfind("Untitled", 0) == 0) captured = d;
  ASSERT_NE(captured, nullptr);
  // The application owns the captured document, whereas the scanned one further down is owned by
  // the frame.
  EXPECT_EQ(captured->Owner(), app.get());
  const Image shot = Shown(captured);
  EXPECT_EQ(shot.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(shot.height, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(FrameForm->Visible());
  // Untitled: closing asks although nothing was edited.
  AnswerButton(IDNO);
  captured->Close();
  Pump(50);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Text.rfind("Save Changes to 'Untitled", 0), 0u);
}

TEST_F(CommandTest, CaptureOnAHotKeyOnlyArmsTheChosenKeyOnce) {
  PrefFrm->RadioGroup1->SetItemIndex(1);
  // Each of the three choices has a hot-key component of its own. Index 2 stands for the third, so
  // only that one may become active.
  PrefFrm->RadioGroup2->SetItemIndex(2);  // F11
  const size_t before = Documents().size();
  FrameForm->CaptureScreen1Click(FrameForm->CaptureScreen1);
  EXPECT_EQ(Documents().size(), before) << "nothing at once";
  EXPECT_FALSE(FrameForm->JovGlobalHotKey1->Active());
  EXPECT_FALSE(FrameForm->JovGlobalHotKey2->Active());
  EXPECT_TRUE(FrameForm->JovGlobalHotKey3->Active());
  EXPECT_EQ(FrameForm->JovGlobalHotKey3->HotKey(), TShortCut(VK_F11));
  WORD key = VK_F11;
  // The handler is called directly, so no system-wide key press is needed. It is shared by the
  // components and learns from the sender which one fired; the key is passed as a variable because
  // it is taken by reference.
  FrameForm->JovGlobalHotKey1KeyDown(FrameForm->JovGlobalHotKey3, key, TShiftState());
  EXPECT_EQ(Documents().size(), before + 1);
  EXPECT_FALSE(FrameForm->JovGlobalHotKey3->Active()) << "each arming serves one capture";
  // The document's own command arms the document's keys.
  doc->Screen1Click(doc->Screen1);
  // Document and frame each have a set of hot keys. Arming the document's must not arm the frame's
  // as well, or one key press would be answered twice.
  EXPECT_TRUE(doc->JovGlobalHotKey3->Active());
  EXPECT_FALSE(FrameForm->JovGlobalHotKey3->Active());
}

TEST_F(CommandTest, AcquireMakesADocumentOfTheScannedPicture) {
  std::string during;
  // Replaces the scanner: the function is called during the command and fills the bitmap it is
  // given. It also notes the status text, which is gone again by the time the command returns.
  ViewerTwain().Acquire = [&](TBitmap* Picture) {
    during = FrameForm->StatusBar1->Panels()->Items(0)->Text();
    Picture->SetHandle(orvo::test::formats::MakeBitmap(pattern, 24));
  };
  FrameForm->AcquireImage1Click(FrameForm->AcquireImage1);
  // The notice shows while it scans, and goes when the document is made.
  EXPECT_EQ(during, "Acquiring Image... Please Wait");
  EXPECT_EQ(FrameForm->StatusBar1->Panels()->Items(0)->Text(), "");
  TEditForm* scanned = nullptr;
  for (TEditForm* d : Documents())
    if (d != doc) scanned = d;
  ASSERT_NE(scanned, nullptr);
  EXPECT_EQ(scanned->Owner(), FrameForm);
  EXPECT_TRUE(SamePixels(pattern, Shown(scanned)));
  // The function refers to local variables of this test, so it is taken out before they go.
  ViewerTwain().Acquire = nullptr;
  // The identity the frame's TWAIN component gives the source manager.
  EXPECT_EQ(FrameForm->Twain1->ProductName(), "OrvoViewer");
  EXPECT_EQ(FrameForm->Twain1->ProductFamily(), "OrvoViewer");
  EXPECT_EQ(FrameForm->Twain1->Manufacturer(), "Velmora Sorel Software");
}

namespace {
// Has the signature of the TWAIN source manager's entry point, so it can take its place and answer
// every request with a failure.
TW_UINT16 WINAPI FailingSourceManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
  return TWRC_FAILURE;
}
}  // namespace

// A scan that brings nothing opens no document: neither an empty one nor
// one of the last scan, which the TWAIN component still held.
TEST_F(CommandTest, AFailedAcquisitionOpensNoDocument) {
  // The last scan, still in the component.
  FrameForm->Twain1->picture()->SetHandle(orvo::test::formats::MakeBitmap(pattern, 24));
  // A source manager that fails every call.
  const DSMENTRYPROC real = DSM_Entry;
  // The entry point is a global pointer. It is put back right after the command and before the
  // checks, so a failed assertion cannot leave the failing one in place for other tests.
  DSM_Entry = FailingSourceManager;
  const size_t before = Documents().size();
  FrameForm->AcquireImage1Click(FrameForm->AcquireImage1);
  DSM_Entry = real;
  EXPECT_EQ(Documents().size(), before);
  // The failure was told in the source manager's box.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Caption, "TWAIN Error");
  // A stand-in that brings nothing: no document either.
  ViewerTwain().Acquire = [](TBitmap*) {};
  // This goes another way than the failure above: nothing is reported as wrong, but the bitmap
  // stays empty, and that alone has to prevent a document.
  FrameForm->AcquireImage1Click(FrameForm->AcquireImage1);
  ViewerTwain().Acquire = nullptr;
  EXPECT_EQ(Documents().size(), before);
}

TEST_F(CommandTest, HelpHomePageAndBrowserGoThroughTheShell) {
  FrameForm->UsingVelmoraImageViewer1Click(FrameForm->UsingVelmoraImageViewer1);
  FrameForm->OrvoViewerHomePage1Click(FrameForm->OrvoViewerHomePage1);
  FrameForm->OrvoBrowser1Click(FrameForm->OrvoBrowser1);
  const std::string folder = ExtractFileDir(ViewerProgramPath());
  // Two of the commands open something through the shell, and the third starts a program. They are
  // recorded in separate lists, each in the order of the clicks.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], folder + "\\orvoview.hlp");
  EXPECT_EQ(opened[1], kHomePage);
  ASSERT_EQ(executed.size(), 1u);
  // The quotes keep a folder with spaces in its name in one piece when the command line is split.
  EXPECT_EQ(executed[0], "\"" + folder + "\\OrvoBrowse.exe\"");
  EXPECT_TRUE(seen.empty());

  // What the shell cannot open is said.
  ViewerShell().Open = [](const std::string&) { return false; };
  FrameForm->UsingVelmoraImageViewer1Click(FrameForm->UsingVelmoraImageViewer1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "The help file " + folder + "\\orvoview.hlp cannot be opened.");
}

TEST_F(CommandTest, ToolbarButtonsActOnTheActiveDocument) {
  orvo::test::ClipboardLock lock;
  FrameForm->CMBtn5->Click();
  EXPECT_TRUE(doc->FittoWindow1->Checked());
  // The second click ends the fit, which would otherwise block the selection made further down.
  // The copy comes before that selection too, so the whole picture lands on the clipboard.
  FrameForm->CMBtn5->Click();
  FrameForm->CMBtn4->Click();
  TBitmap b;
  b.Assign(Clipboard());
  EXPECT_TRUE(SamePixels(pattern, PixelsOf(&b)));
  FrameForm->CMBtn8->Click();
  EXPECT_TRUE(doc->Selecting);
  Clipboard()->Clear();

  // Delete: the question, then the file goes and the document closes.
  AnswerButton(IDYES);
  FrameForm->CMBtn3->Click();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Text, "Delete file " + file + " from drive?");
  EXPECT_FALSE(FileExists(file));
  // The document may still be closing when the button's click returns, so messages are processed
  // until the list is empty.
  EXPECT_TRUE(PumpUntil([&] { return Documents().empty(); }));
}

TEST_F(CommandTest, AClosePostedDuringTheBackgroundGreyConversionWaitsForIt) {
  PrefFrm->CheckBox2->SetChecked(true);  // in the background: it processes messages
  const std::string tall = MakeImage("tall.bmp", orvo::test::formats::Pattern(8, 60, 16), "BMP3");
  TEditForm* d = NewDocument(FrameForm);
  ASSERT_TRUE(d->Open(tall));
  d->Modified = false;
  // Copied now, because the document object will be gone when the file is checked.
  const std::string working = d->WorkingFile;
  // During the conversion: a close, and the command once more.
  PostMessageA(d->Handle(), WM_CLOSE, 0, 0);
  PostMessageA(d->Handle(), WM_COMMAND, d->Grayscale1->Command(), 0);
  // The conversion changes the picture, so the delayed close asks whether to save. The prepared
  // answer lets it go on without saving.
  AnswerButton(IDNO);
  d->Grayscale1Click(d->Grayscale1);
  // It finished on a living document, which closes afterwards.
  EXPECT_TRUE(PumpUntil([&] { return Documents().size() == 1; }));
  EXPECT_FALSE(FileExists(working));
}
