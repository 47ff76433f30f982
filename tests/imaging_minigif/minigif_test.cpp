// TGifBitmap and TGif under Wine: GIF files written by ImageMagick and
// Pillow load as 8-bit bitmaps with the pixels Pillow decodes; bad files
// raise EGifException and leave the picture as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms.h"
#include "gif_builder.h"
#include "files.h"
#include "hosttools.h"
#include "minigif.h"
#include "pixels.h"
#include "scratch.h"

namespace {

using orvo::test::DecodeWithHost;
using orvo::test::ImageFromBitmap;
using orvo::test::RunHost;
using orvo::test::SamePixels;
using orvo::test::ScratchDir;
using orvo::test::ShellQuote;
using orvo::test::ReadContents;
using orvo::test::WriteContents;

// GIF files of two independent encoders, made once for the suite.
class MiniGifFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const std::string d = ShellQuote(dir_->UnixPath());
    const std::string pillow =
        "from PIL import Image\n"
        "import random\n"
        "random.seed(7)\n"
        "im = Image.new('P', (37, 23))\n"
        "im.putpalette([random.randrange(256) for _ in range(48)])\n"
        "im.putdata([random.randrange(16) for _ in range(37 * 23)])\n"
        "im.save('pil16.gif')\n"
        "big = Image.new('P', (300, 200))\n"
        "big.putpalette([random.randrange(256) for _ in range(768)])\n"
        "big.putdata([random.randrange(256) for _ in range(300 * 200)])\n"
        "big.save('pil_noise.gif')\n"
        "Image.new('1', (19, 5), 1).save('pil_bw.gif')\n";
    WriteContents(dir_->File("make.py"), pillow);
    const std::string script =
        "cd " + d + " && /usr/bin/convert -seed 5 -size 160x120 plasma:fractal GIF87:plasma.gif"
        " && /usr/bin/convert -seed 9 -size 61x47 plasma:fractal -interlace GIF GIF87:interlaced.gif"
        " && /usr/bin/convert -size 33x9 gradient:red-blue -colors 16 GIF87:gradient16.gif"
        " && /usr/bin/convert -size 20x10 gradient:red-blue extension.gif"
        " && /usr/bin/python3 make.py";
    auto r = RunHost(script);
    made_ = r.exitCode == 0;
    output_ = r.output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(made_) << output_; }
  static std::string File(const std::string& name) { return dir_->File(name); }

  static inline ScratchDir* dir_ = nullptr;
  static inline bool made_ = false;
  static inline std::string output_;
};

TEST_F(MiniGifFiles, LoadsAsEightBitBitmapsEqualToPillow) {
  for (const char* name : {"plasma", "interlaced", "gradient16", "pil16", "pil_noise", "pil_bw"}) {
    SCOPED_TRACE(name);
    const std::string path = File(std::string(name) + ".gif");
    std::string error;
    orvo::test::Image expected = DecodeWithHost("pillow", path, &error);
    ASSERT_FALSE(expected.empty()) << error;
    TGifBitmap gif;
    gif.LoadFromFile(path);
    EXPECT_EQ(gif.PixelFormat(), pf8bit);
    EXPECT_EQ(gif.Width(), expected.width);
    EXPECT_EQ(gif.Height(), expected.height);
    EXPECT_TRUE(SamePixels(expected, ImageFromBitmap(gif.Handle(), gif.Palette())));
  }
}

TEST_F(MiniGifFiles, TheImageFileIsInterlacedWhereAsked) {
  TGif gif;
  TFileStream stream(File("interlaced.gif"), fmOpenRead);
  gif.Read(&stream);
  EXPECT_TRUE(gif.Interlaced());
  EXPECT_EQ(gif.Width(), 61);
  EXPECT_EQ(gif.Height(), 47);
}

TEST_F(MiniGifFiles, BadFilesRaiseAndKeepThePicture) {
  const std::string good = ReadContents(File("gradient16.gif"));
  std::string noTable = good;
  noTable[10] = char(noTable[10] & 0x7F);
  std::string badCodeSize = ReadContents(File("pil16.gif"));
  // Pillow: 13 bytes, a 16-entry table, the 10-byte descriptor.
  ASSERT_EQ(badCodeSize[13 + 48], ',');
  badCodeSize[13 + 48 + 10] = 1;
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"extension before the image", ReadContents(File("extension.gif")), "Bad data"},
      {"truncated", good.substr(0, good.size() / 2), "Unexpected EOF"},
      {"not a GIF", "BM" + std::string(60, '\0'), "Not a GIF file"},
      {"empty", "", "Not a GIF file"},
      {"no global table", noTable, "Missing color table"},
      {"code size 1", badCodeSize, "Bad code size"},
  };
  TGifBitmap gif;
  gif.LoadFromFile(File("pil16.gif"));
  const orvo::test::Image before = ImageFromBitmap(gif.Handle(), gif.Palette());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream stream(c.data);
    try {
      gif.LoadFromStream(&stream);
      ADD_FAILURE() << "no exception";
    } catch (const EGifException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_TRUE(SamePixels(before, ImageFromBitmap(gif.Handle(), gif.Palette())));
  }
}

TEST_F(MiniGifFiles, RegisteredForGifFilesOfThePicture) {
  RegisterGifBitmap();
  EXPECT_EQ(TPicture::FileFormatClass("gif"), TGifBitmap::StaticClassType());
  EXPECT_NE(TPicture::GraphicFilter(TGifBitmap::StaticClassType()).find("GIF-Format"), std::string::npos);
  TPicture picture;
  picture.LoadFromFile(File("plasma.gif"));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_TRUE(picture.Graphic()->Is<TGifBitmap>());
  EXPECT_EQ(picture.Width(), 160);
  TPicture::UnregisterGraphicClass(TGifBitmap::StaticClassType());
}

TEST_F(MiniGifFiles, SavingWritesTheBitmapAsBmp) {
  TGifBitmap gif;
  gif.LoadFromFile(File("gradient16.gif"));
  TMemoryStream saved;
  gif.SaveToStream(&saved);
  ASSERT_GT(saved.Size(), 2);
  EXPECT_EQ(std::string(static_cast<const char*>(saved.Memory()), 2), "BM");
  saved.SetPosition(0);
  TBitmap again;
  again.LoadFromStream(&saved);
  EXPECT_TRUE(SamePixels(ImageFromBitmap(gif.Handle(), gif.Palette()),
                         ImageFromBitmap(again.Handle(), again.Palette())));
}

TEST(MiniGif, WriteBmpGivesTheBitmapHeaderAndRewinds) {
  giftest::GifRecipe recipe;
  recipe.width = 9;
  recipe.height = 4;
  recipe.minCodeSize = 3;
  recipe.globalBits = 3;
  recipe.pixels = giftest::Pattern(9, 4, 8);
  const std::vector<uint8_t> file = giftest::BuildGif(recipe);
  TStringStream in(std::string(file.begin(), file.end()));
  TGif gif;
  gif.Read(&in);
  const BITMAPINFOHEADER& h = gif.BitmapHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 9);
  EXPECT_EQ(h.biHeight, 4);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biXPelsPerMeter, 143);
  TMemoryStream bmp;
  gif.WriteBMP(&bmp);
  EXPECT_EQ(bmp.Position(), 0);
  EXPECT_EQ(bmp.Size(), 1078 + 12 * 4);
  EXPECT_EQ(0, std::memcmp(static_cast<const char*>(bmp.Memory()) + 14, &h, sizeof h));
  // A decoder that read nothing has no bitmap to write; no stream at all is
  // the first message.
  TGif empty;
  EXPECT_THROW(empty.WriteBMP(&bmp), EGifException);
  try {
    empty.Read(nullptr);
    ADD_FAILURE();
  } catch (const EGifException& e) {
    EXPECT_EQ(e.Number(), 1);
    EXPECT_EQ(e.Message(), "GIF file not found");
  }
}

// No message runs inside a decode: a handler could free the graphic or its
// stream under it. Those posted before wait for the program's loop.
TEST(MiniGif, NoMessageRunsWhileRowsAreDecoded) {
  TApplication* app = Application;  // made on first use when the test has none
  ASSERT_NE(app, nullptr);
  bool handled = false;
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_USER + 7) handled = true;
  });
  giftest::GifRecipe recipe;
  recipe.width = 50;
  recipe.height = 40;
  recipe.minCodeSize = 4;
  recipe.globalBits = 4;
  recipe.pixels = giftest::Pattern(50, 40, 16);
  const std::vector<uint8_t> file = giftest::BuildGif(recipe);
  PostMessageA(window, WM_USER + 7, 0, 0);
  TStringStream in(std::string(file.begin(), file.end()));
  TGifBitmap gif;
  gif.LoadFromStream(&in);
  EXPECT_FALSE(handled);
  EXPECT_EQ(gif.Width(), 50);
  app->ProcessMessages();
  EXPECT_TRUE(handled);
  DeallocateHWnd(window);
}

TEST(MiniGif, TheWrittenBmpHasTheClassesBitmapHeaderForEverySize) {
  for (auto [w, h] : {std::pair{1, 1}, {3, 7}, {640, 2}, {1, 300}, {257, 129}}) {
    giftest::GifRecipe recipe;
    recipe.width = w;
    recipe.height = h;
    recipe.minCodeSize = 2;
    recipe.globalBits = 2;
    recipe.pixels = giftest::Pattern(w, h, 4);
    const std::vector<uint8_t> file = giftest::BuildGif(recipe);
    TStringStream in(std::string(file.begin(), file.end()));
    TGif gif;
    gif.Read(&in);
    TMemoryStream bmp;
    gif.WriteBMP(&bmp);
    const BITMAPINFOHEADER& header = gif.BitmapHeader();
    EXPECT_EQ(header.biWidth, w);
    EXPECT_EQ(header.biHeight, h);
    EXPECT_EQ(header.biSizeImage, 0u);
    EXPECT_EQ(header.biClrUsed, 0u);
    EXPECT_EQ(0, std::memcmp(static_cast<const char*>(bmp.Memory()) + 14, &header, sizeof header)) << w << "x" << h;
  }
}

}  // namespace
