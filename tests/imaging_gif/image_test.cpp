// TGIFImage as a graphic: registration, the first-frame bitmap, size,
// palette, copying, the clipboard, drawing without animation, and the ways
// the viewer and the browser use it.
#include <gtest/gtest.h>

#include "clipbrd.h"
#include "extctrls.h"
#include "forms.h"
#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"

using namespace gif_test;
using orvo::test::Image;
using orvo::test::Rgba;

namespace {
Rgba C(int r, int g, int b) { return Rgba{uint8_t(r), uint8_t(g), uint8_t(b), 255}; }

std::unique_ptr<TBitmap> Solid(int Width, int Height, TColor Color) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(Width, Height);
  bitmap->Canvas()->Brush()->SetColor(Color);
  bitmap->Canvas()->FillRect(Rect(0, 0, Width, Height));
  return bitmap;
}
}  // namespace

namespace {
// The GIF unit's start-up, run once for this program as a program runs it.
class GifUnit : public ::testing::Environment {
 public:
  void SetUp() override { RegisterGIFImage(); }
  void TearDown() override { UnregisterGIFImage(); }
};
[[maybe_unused]] ::testing::Environment* const gifUnit = ::testing::AddGlobalTestEnvironment(new GifUnit);
}  // namespace

TEST(GifImage, RegisteredWithThePicture) {
  EXPECT_EQ(TPicture::FileFormatClass("gif"), TGIFImage::StaticClassType());
  EXPECT_EQ(TPicture::FileFormatClass(".GIF"), TGIFImage::StaticClassType());
  EXPECT_EQ(TPicture::ClipboardFormatClass(CF_GIF()), TGIFImage::StaticClassType());
  char name[64] = {};
  GetClipboardFormatNameA(CF_GIF(), name, sizeof name);
  EXPECT_STREQ(name, "GIF Image");
  EXPECT_NE(TPicture::GraphicFilter(nullptr).find("GIF Image (*.gif)"), std::string::npos);

  TPicture picture;
  picture.LoadFromFile(Fixture("pil_anim.gif"));
  auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->Images()->Count(), 4);
  // The picture's copy of a graphic is made by the virtual constructor.
  TPicture copy;
  copy.Assign(&picture);
  auto* copied = dynamic_cast<TGIFImage*>(copy.Graphic());
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied, gif);
  EXPECT_EQ(copied->Images()->Count(), 4);
  EXPECT_EQ(SaveBytes(copied), SaveBytes(gif));

  // The unit's end removes both registrations.
  UnregisterGIFImage();
  EXPECT_EQ(TPicture::FileFormatClass("gif"), nullptr);
  EXPECT_EQ(TPicture::ClipboardFormatClass(CF_GIF()), nullptr);
  RegisterGIFImage();
}

TEST(GifImage, Defaults) {
  TGIFImage image;
  EXPECT_EQ(image.DrawOptions().Mask(), 0x018Fu);
  EXPECT_EQ(image.PaintBackground(), clNone);
  EXPECT_EQ(image.PainterPriority(), tpNormal);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Version(), gvUnknown);
  EXPECT_EQ(image.GetBitmap(), nullptr);
  EXPECT_EQ(image.Palette(), nullptr);
  try {
    TMemoryStream s;
    image.SaveToStream(&s);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Unsupported GIF version");
  }
}

TEST(GifImage, TheFirstFrameBitmap) {
  // A frame that covers the screen: its own rendering.
  Loaded full = Load(Fixture("pil_plain.gif"));
  full.image->SetDrawOptions({});
  TBitmap* bitmap = full.image->GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(orvo::test::SamePixels(Pixels(full.image->Images()->SubImages(0)->GetBitmap()), Pixels(bitmap)));
  EXPECT_EQ(full.image->GetBitmap(), bitmap);

  // A smaller frame sits at its offset on a bitmap of the screen's size.
  Loaded part = Load(Fixture("hand_local_colors.gif"));
  part.image->SetDrawOptions({});
  bitmap = part.image->GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 6);
  EXPECT_EQ(bitmap->Height(), 6);
  const Image shown = Pixels(bitmap);
  EXPECT_EQ(shown.at(2, 3), C(9, 9, 9));
  EXPECT_EQ(shown.at(3, 3), C(40, 50, 60));
  EXPECT_EQ(shown.at(4, 4), C(40, 50, 60));
  EXPECT_EQ(shown.at(2, 4), C(1, 2, 3));
  EXPECT_FALSE(bitmap->Transparent());

  // A bitmap assigned from the image gets the same picture.
  TBitmap copy;
  copy.Assign(part.image.get());
  EXPECT_TRUE(orvo::test::SamePixels(shown, Pixels(&copy)));
}

TEST(GifImage, TheFirstFrameBitmapShowsTransparentPixelsWhite) {
  // Red with a transparent right third: as the file alone, as the first of
  // two frames that dispose to the background, and as a frame smaller than
  // its screen (whose surroundings are white too).
  orvo::test::ScratchDir dir;
  const std::string red = "-size 60x40 xc:red -fill blue -draw 'rectangle 40,0 59,39' -transparent blue ";
  const struct {
    const char* name;
    std::string options;
    int redWidth;
  } cases[] = {
      {"t.gif", red, 40},
      {"disposed.gif", "-dispose Background " + red + "-size 60x40 xc:lime -loop 0 ", 40},
      {"small.gif", "-size 40x40 xc:red -fill blue -draw 'rectangle 20,0 39,39' -transparent blue -repage 60x40+0+0 ",
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const orvo::test::HostResult made = orvo::test::RunHost("convert " + c.options + orvo::test::ShellQuote(dir.UnixFile(c.name)));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    TGIFImage gif;
    gif.SetDrawOptions({});  // the viewer's way
    gif.LoadFromFile(dir.File(c.name));
    const Image shown = Pixels(gif.GetBitmap());
    ASSERT_EQ(shown.width, 60);
    for (int y = 0; y < 40; y += 13)
      for (int x = 0; x < 60; x += 7) ASSERT_EQ(shown.at(x, y), x < c.redWidth ? C(255, 0, 0) : C(255, 255, 255)) << x << "," << y;
    // Pillow's picture of the file over white is the same.
    if (c.name == std::string("t.gif")) {
      EXPECT_TRUE(orvo::test::SamePixels(orvo::test::OverWhite(orvo::test::DecodeWithHost("pillow", dir.File(c.name))), shown));
    }
  }
}

TEST(GifImage, OnlyTheVeryObjectIsEqual) {
  Loaded a = Load(Fixture("hand_plain.gif"));
  Loaded b = Load(Fixture("hand_plain.gif"));
  EXPECT_FALSE(a.image->Equals(b.image.get()));
  EXPECT_TRUE(a.image->Equals(a.image.get()));
}

TEST(GifImage, DrawOptionsChangeOnlyWhenDifferent) {
  Loaded l = Load(Fixture("pil_anim.gif"));
  int changes = 0;
  l.image->OnChange = [&](TObject*) { ++changes; };
  l.image->SetDrawOptions(GIFDefaultDrawOptions);
  EXPECT_EQ(changes, 0);
  l.image->GetBitmap();
  changes = 0;
  l.image->SetDrawOptions({gdTransparent});
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(l.image->HasBitmap());
  EXPECT_EQ(l.image->DrawOptions(), TGIFDrawOptions{gdTransparent});
}

TEST(GifImage, FlushingMovesASingleLocalTableToTheGlobalOne) {
  Loaded l = Load(Fixture("hand_sorted_local.gif"));
  ASSERT_EQ(l.image->Header()->ColorMap()->Count(), 0);
  l.image->SetDrawOptions({});
  EXPECT_EQ(l.image->Header()->ColorMap()->Count(), 4);
  EXPECT_EQ(l.image->Images()->SubImages(0)->ColorMap()->Count(), 0);
  EXPECT_EQ(Pixels(l.image->GetBitmap()).at(1, 0), C(255, 0, 0));
}

TEST(GifImage, TheScreenSizeHoldsEveryFrame) {
  Loaded l = Load(Fixture("hand_local_colors.gif"));  // a 3 x 2 frame at (2, 3)
  TGIFImage* image = l.image.get();
  image->GetBitmap();
  image->SetWidth(5);  // exactly the frame's right edge
  EXPECT_EQ(image->Width(), 5);
  EXPECT_FALSE(image->HasBitmap());
  try {
    image->SetWidth(4);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Image width too small for contained frames");
  }
  EXPECT_EQ(image->Width(), 5);
  image->SetHeight(5);
  try {
    image->SetHeight(4);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Image height too small for contained frames");
  }
  EXPECT_EQ(image->Height(), 5);
}

TEST(GifImage, VersionColoursAndBackground) {
  Loaded l = Load(Fixture("gb_frames.gif"));
  EXPECT_EQ(l.image->Version(), gv89a);
  EXPECT_EQ(l.image->BitsPerPixel(), 2);
  EXPECT_EQ(l.image->ColorResolution(), 1);
  EXPECT_EQ(l.image->HeaderBackgroundColor(), TColor(0x000080));
  Loaded plain = Load(Fixture("hand_plain.gif"));
  EXPECT_EQ(plain.image->Version(), gv87a);
  Loaded wide = Load(Fixture("pil_plain.gif"));
  EXPECT_EQ(wide.image->BitsPerPixel(), 8);
}

TEST(GifImage, AssigningImagesBitmapsAndOtherGraphics) {
  Loaded l = Load(Fixture("gb_frames.gif"));
  std::vector<std::string> progress;
  l.image->OnProgress = [&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string& Msg) {
    if (Msg == "Copying...") progress.push_back(std::to_string(int(Stage)) + ":" + std::to_string(Percent));
  };
  l.image->SetPaintBackground(clAqua);
  l.image->SetDrawOptions({gdAnimate});
  TGIFImage copy;
  copy.Assign(l.image.get());
  EXPECT_EQ(progress, (std::vector<std::string>{"0:0", "1:33", "1:66", "1:100", "2:100"}));
  EXPECT_EQ(copy.PaintBackground(), clAqua);
  EXPECT_EQ(copy.DrawOptions(), TGIFDrawOptions{gdAnimate});
  EXPECT_EQ(SaveBytes(&copy), SaveBytes(l.image.get()));

  auto bitmap = Solid(3, 2, clFuchsia);
  copy.Assign(bitmap.get());
  ASSERT_EQ(copy.Images()->Count(), 1);
  EXPECT_EQ(copy.Width(), 3);
  copy.SetDrawOptions({});
  EXPECT_EQ(Pixels(copy.GetBitmap()).at(2, 1), C(255, 0, 255));

  // A metafile is drawn on a bitmap first.
  TMetafile metafile;
  {
    TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 10, 10));
  }
  copy.Assign(&metafile);
  EXPECT_EQ(copy.Images()->Count(), 1);
  EXPECT_GT(copy.Width(), 0);

  TStringList strings;
  EXPECT_THROW(copy.Assign(&strings), EConvertError);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

TEST(GifImage, TheClipboardCarriesTheWholeFileAndABitmap) {
  orvo::test::ClipboardLock lock;
  Loaded l = Load(Fixture("pil_anim.gif"));
  Clipboard()->Assign(l.image.get());
  EXPECT_TRUE(Clipboard()->HasFormat(CF_GIF()));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

  TGIFImage pasted;
  pasted.Assign(Clipboard());
  EXPECT_EQ(pasted.Images()->Count(), 4);
  EXPECT_EQ(SaveBytes(&pasted), SaveBytes(l.image.get()));

  // Only a bitmap there: the image is made from it.
  auto bitmap = Solid(4, 3, clGreen);
  Clipboard()->Assign(bitmap.get());
  TGIFImage image;
  Clipboard()->Open();
  HANDLE data = GetClipboardData(CF_BITMAP);
  image.LoadFromClipboardFormat(CF_BITMAP, data, nullptr);
  Clipboard()->Close();
  ASSERT_EQ(image.Images()->Count(), 1);
  EXPECT_EQ(image.Width(), 4);
  image.SetDrawOptions({});
  EXPECT_EQ(Pixels(image.GetBitmap()).at(3, 2), C(0, 128, 0));

  // An empty image offers nothing.
  TGIFImage empty;
  UINT format = 0;
  HANDLE handle = HANDLE(1);
  HPALETTE palette = nullptr;
  empty.SaveToClipboardFormat(format, handle, palette);
  EXPECT_EQ(handle, nullptr);
}

TEST(GifImage, DrawingWithoutAnimationDrawsTheFirstFrame) {
  // One frame, transparent: drawn through its mask, stretched, no painter.
  Loaded one = Load(Fixture("gb_frames.gif"));
  while (one.image->Images()->Count() > 1) one.image->Images()->Delete(1);
  int starts = 0;
  one.image->OnPaintStart = [&](TObject*) { ++starts; };
  auto target = Solid(20, 16, clYellow);
  target->Canvas()->StretchDraw(Rect(0, 0, 20, 16), one.image.get());
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(one.image->Painter(), nullptr);
  Image shown = Pixels(target.get());
  // Index 3 is transparent: the first row reads 0 1 2 3 0 1 2 3 0 1.
  EXPECT_EQ(shown.at(0, 0), C(0, 0, 0));
  EXPECT_EQ(shown.at(2, 0), C(255, 255, 255));
  EXPECT_EQ(shown.at(6, 1), C(255, 255, 0));
  EXPECT_EQ(shown.at(7, 1), C(255, 255, 0));

  // Several frames, options empty: frame 0, opaque.
  Loaded anim = Load(Fixture("gb_frames.gif"));
  anim.image->SetDrawOptions({});
  anim.image->OnPaintStart = [&](TObject*) { ++starts; };
  auto opaque = Solid(10, 8, clYellow);
  opaque->Canvas()->Draw(0, 0, anim.image.get());
  EXPECT_EQ(starts, 0);
  shown = Pixels(opaque.get());
  EXPECT_EQ(shown.at(3, 0), C(0, 128, 0));
  EXPECT_EQ(shown.at(8, 7), C(0, 128, 0));
}

TEST(GifImage, TheViewersWay) {
  // Options empty, load, picture, first frame as a bitmap saved as a .bmp.
  TGIFImage gif;
  gif.SetDrawOptions({});
  gif.LoadFromFile(Fixture("pil_anim.gif"));
  TPicture picture;
  picture.SetGraphic(&gif);
  const std::string bmp = Fixtures().File("viewer.bmp");
  gif.GetBitmap()->SaveToFile(bmp);
  std::string error;
  const Image decoded = orvo::test::DecodeWithHost("pillow", bmp, &error);
  ASSERT_FALSE(decoded.empty()) << error;
  std::string pillowError;
  const Image first = orvo::test::DecodeWithHost("pillow", Fixture("pil_anim.gif"), &pillowError);
  ASSERT_FALSE(first.empty()) << pillowError;
  EXPECT_TRUE(orvo::test::SamePixels(first, decoded));
}

TEST(GifImage, TheBrowsersWay) {
  // A TImage holds its own copy with the default options: painting it starts
  // a painter thread that plays the frames into the copy's cached bitmap,
  // and each frame repaints the control until the last one stays.
  TGIFImage gif;
  gif.LoadFromFile(Fixture("anim_no_gce.gif"));  // white, red, blue, played once
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(100, 100, 200, 150);
  auto* image = new TImage(form.get());
  image->SetParent(form.get());
  image->SetBounds(10, 10, 40, 40);
  image->SetStretch(true);
  image->Picture()->Assign(&gif);
  auto* shown = dynamic_cast<TGIFImage*>(image->Picture()->Graphic());
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown, &gif);
  EXPECT_EQ(shown->DrawOptions(), GIFDefaultDrawOptions);
  std::vector<int> frames;
  bool ended = false;
  shown->OnFramePaint = [&](TObject* Sender) { frames.push_back(static_cast<TGIFPainter*>(Sender)->ActiveImage()); };
  shown->OnPaintEnd = [&](TObject*) { ended = true; };
  form->Show();
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  auto pump = [] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    CheckSynchronize();
  };
  // Real time: a loaded machine may take long, but the painter ends.
  for (const DWORD start = GetTickCount(); !ended && GetTickCount() - start < 60000;) {
    pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2}));
  for (int i = 0; i < 3; ++i) pump();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  HDC dc = GetDC(form->Handle());
  EXPECT_EQ(GetPixel(dc, 30, 30), RGB(0, 0, 255));
  ReleaseDC(form->Handle(), dc);
  // Freeing the form frees the copy, which has no painter left.
  EXPECT_EQ(shown->Painter(), nullptr);
  form.reset();
}
