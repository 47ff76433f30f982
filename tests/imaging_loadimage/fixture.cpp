/*
 * Makes the picture files once per program and gives each test a fresh application, form and image
 * component. The first call of Get writes two known pictures and has host tools convert them;
 * later calls return the same record. SetUp routes dialog texts into messages_ and turns stray
 * exceptions into test failures, and TearDown undoes this before the next test. Working and Shown
 * read a component's two pictures back as plain pixels for comparison.
 */
#include "fixture.h"

#include <algorithm>

namespace loadimagetest {

using namespace orvo::test;
using namespace orvo::test::formats;

const Fixtures& Fixtures::Get() {
  static ScratchDir* folder = new ScratchDir;  // kept to the end: the files are shared
  static const Fixtures made = [] {
    Fixtures f;
    f.dir = folder->Path();
    f.pattern = Pattern(37, 23, 16);
    // Width and height are swapped against the first picture, so a reader that picks the wrong
    // page also gets the wrong size.
    f.page2 = Pattern(23, 37, 16);
    WritePpm(f.pattern, f.File("pattern.ppm"));
    WritePpm(f.page2, f.File("page2.ppm"));
    const std::string py = std::string(kHostPython) + " -c ";
    const std::string script =
        "cd " + ShellQuote(folder->UnixPath()) +
        " && convert pattern.ppm BMP3:pattern.bmp"
        " && convert pattern.ppm -type palette BMP3:pattern8.bmp"
        " && convert pattern.ppm pattern.gif"
        // (ImageMagick 6 writes TGA rows in the wrong order: netpbm's)
        " && pamtotga pattern.ppm > pattern.tga 2>/dev/null"
        " && pamtotga -rgb -norle pattern.ppm > rgb.tga 2>/dev/null"
        " && convert pattern.ppm -compress lzw pattern.tif"
        " && convert pattern.ppm page2.ppm -compress zip pages.tif"
        " && convert pattern.ppm page2.ppm DCX:pages.dcx"
        " && ppmtopcx pattern.ppm > pattern.pcx 2>/dev/null"
        " && " + py + ShellQuote(
            "from PIL import Image\n"
            "im = Image.open('pattern.ppm')\n"
            "im.save('pattern.png')\n"
            "im.save('pattern.jpg', quality=95)\n"
            "im.save('rle.tga', rle=True)\n") +
        " && cp pattern.tif pattern.tiff && cp pattern.tif pattern.fax && cp pattern.tif noextension"
        " && cp pattern.tif tiffinside.gif && cp pattern.jpg pattern.jpeg";
    // The commands are joined by &&, so the first failure leaves the later files unmade. It is
    // reported only in the test that called Get first, since the initialiser does not run again.
    const HostResult r = RunHost(script);
    if (r.exitCode != 0) ADD_FAILURE() << "fixtures: " << r.output;
    return f;
  }();
  return made;
}

void LoadImageTest::SetUp() {
  app = std::make_unique<TApplication>(nullptr);
  app->OnException = [](TObject*, const std::exception& E) {
    ADD_FAILURE() << "unexpected exception reached the application: " << E.what();
  };
  previous_ = SetDialogResponder([this](TDialogRequest& Request) {
    messages_.push_back(Request.Text);
    return IDOK;
  });
  form = new TForm(app.get());
  form->SetBounds(50, 50, 400, 300);
  image = NewImage();
}

void LoadImageTest::TearDown() {
  // The responder captures this, so it must be gone before the fixture is destroyed.
  SetDialogResponder(previous_);
  app->OnException = [](TObject*, const std::exception&) {};
  app.reset();
  MSG msg;
  // A WM_QUIT left in the thread's queue would end the next test's message loop, so it is taken
  // out and dropped.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  }
  SetScreenBitsPerPixel(0);
}

TLoadImage* LoadImageTest::NewImage() {
  auto* component = new TLoadImage(form);
  component->SetParent(form);
  return component;
}

void LoadImageTest::Adopt(const Image& Picture, int BitCount, TLoadImage* Target) {
  TLoadImage* target = Target ? Target : image;
  HBITMAP bitmap = MakeBitmap(Picture, BitCount);
  // A failed assertion returns from Adopt only; the calling test runs on.
  ASSERT_NE(bitmap, nullptr);
  target->WorkingPicture()->Bitmap()->SetHandle(bitmap);
  target->SetFileLoaded(true);
}

Image LoadImageTest::Working(TLoadImage* Target) {
  // A graphic that is not a TBitmap casts to null, which PixelsOf turns into an empty image.
  return PixelsOf(dynamic_cast<TBitmap*>((Target ? Target : image)->WorkingPicture()->Graphic()));
}

Image LoadImageTest::Shown(TLoadImage* Target) {
  return PixelsOf(dynamic_cast<TBitmap*>((Target ? Target : image)->Picture()->Graphic()));
}

std::vector<std::string> LoadImageTest::Messages() const { return messages_; }

Image PixelsOf(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return {};
  // Read as it stands: pixels shared between pictures stay shared.
  return ImageFromBitmap(Bitmap->ReadHandle(), Bitmap->Palette());
}

Image Cut(const Image& Source, int X, int Y, int W, int H) {
  Image out(W, H);
  // The rectangle is not clipped, so it must lie inside Source: X = 0, Y = 5, W = 96, H = 1 copies
  // row 5 of a picture at least 96 wide.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out.at(x, y) = Source.at(X + x, Y + y);
  return out;
}

}  // namespace loadimagetest
