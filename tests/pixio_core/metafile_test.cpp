// LoadMetaFileIntoBitmap: metafiles recorded by GDI at test time (EMF, plain
// WMF and WMF behind a placeable header) come back at their own size with
// their drawing; broken files give no bitmap and a code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dib_handles.h"
#include "files.h"
#include "pixels.h"
#include "pixio.h"
#include "scratch.h"

namespace pixio::test {

using orvo::test::ReadBytes;
using orvo::test::WriteBytes;

namespace {

using orvo::test::Image;
using orvo::test::ImageFromBitmap;
using orvo::test::Rgba;

// The horizontal resolution serves for both axes in the expected sizes below, so these tests take
// the screen to have equal ones.
int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Red left half, blue right half, drawn on a metafile DC in units.
void DrawHalves(HDC dc, int width, int height) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  // With no outline, Rectangle fills one unit less to the right and below, which the + 1 in the
  // calls makes up for. At width 160 red covers 0 to 79 and blue 80 to 159.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Rectangle(dc, 0, 0, width / 2 + 1, height + 1);
  SelectObject(dc, blue);
  Rectangle(dc, width / 2, 0, width + 1, height + 1);
  // The old brush and pen go back before the deletions, because a brush still selected can't be
  // deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  DeleteObject(blue);
}

void MakeEmf(const std::string& path, int width, int height) {
  HDC screen = GetDC(nullptr);
  const int dpi = ScreenDpi();
  // The frame is in hundredths of a millimetre, 2540 to the inch: at 96 dpi, 160 pixels give 160 *
  // 2540 / 96 = 4233. The rounding down is one reason to allow a pixel of difference later.
  const RECT frame{0, 0, width * 2540 / dpi, height * 2540 / dpi};
  HDC dc = CreateEnhMetaFileA(screen, path.c_str(), &frame, nullptr);
  DrawHalves(dc, width, height);
  // Closing completes the file; deleting the handle then releases only GDI's object, and the file
  // on disk stays for the loader.
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  ReleaseDC(nullptr, screen);
}

void MakeWmf(const std::string& path, int width, int height) {
  HDC dc = CreateMetaFileA(path.c_str());
  // A plain WMF has no frame or box. The window set here is recorded with the drawing and is the
  // only size the loader can find.
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, width, height, nullptr);
  DrawHalves(dc, width, height);
  DeleteMetaFile(CloseMetaFile(dc));
}

// The 22-byte placeable header: a box in units, units per inch, checksum.
std::vector<uint8_t> Placeable(const std::vector<uint8_t>& wmf, int right, int bottom, int inch) {
  // Fields not set below stay 0, among them the left and top of the box, so right and bottom are
  // also its width and height.
  std::vector<uint8_t> file(22 + wmf.size(), 0);
  for (size_t i = 0; i < wmf.size(); ++i) file[22 + i] = wmf[i];
  Put32(file, 0, 0x9AC6CDD7);
  Put16(file, 10, uint32_t(right));
  Put16(file, 12, uint32_t(bottom));
  Put16(file, 14, uint32_t(inch));
  // The checksum is the XOR of the ten 16-bit words before it, so it must be computed after all
  // other fields are set. Changing one later would need a new sum.
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= uint16_t(file[2 * i] | file[2 * i + 1] << 8);
  Put16(file, 20, sum);
  return file;
}

// Allows 8 levels per channel, so slight colour changes from drawing or screen depth pass while
// red, blue and white stay apart.
bool Near(const Rgba& p, int r, int g, int b) {
  return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
}

void ExpectHalves(HBITMAP bitmap, int width, int height) {
  // A failed ASSERT leaves only this function, not the test that called it; here that is enough to
  // avoid reading a null bitmap.
  ASSERT_NE(bitmap, nullptr) << "error " << ImgError();
  const Image image = ImageFromBitmap(bitmap);
  EXPECT_NEAR(image.width, width, 1);
  EXPECT_NEAR(image.height, height, 1);
  // Samples near the top, in the middle and near the bottom, at a quarter and three quarters of
  // the width: columns 40 and 120 of 160, far from the seam and the sides.
  for (int y : {1, image.height / 2, image.height - 2}) {
    EXPECT_TRUE(Near(image.at(image.width / 4, y), 255, 0, 0)) << "left half at y " << y;
    EXPECT_TRUE(Near(image.at(image.width * 3 / 4, y), 0, 0, 255)) << "right half at y " << y;
  }
}

TEST(MetafileTest, EnhancedMetafileIsDrawnAtItsFrameSize) {
  orvo::test::ScratchDir dir;
  MakeEmf(dir.File("halves.emf"), 160, 90);
  Bitmap bitmap(LoadMetaFileIntoBitmap(dir.File("halves.emf").c_str()));
  EXPECT_EQ(ImgError(), 0);
  ExpectHalves(bitmap.Get(), 160, 90);
}

TEST(MetafileTest, PlainWmfIsDrawnAtItsWindowExtent) {
  orvo::test::ScratchDir dir;
  MakeWmf(dir.File("halves.wmf"), 120, 60);
  Bitmap bitmap(LoadMetaFileIntoBitmap(dir.File("halves.wmf").c_str()));
  ExpectHalves(bitmap.Get(), 120, 60);
}

TEST(MetafileTest, PlaceableWmfIsDrawnAtItsBoxInInches) {
  orvo::test::ScratchDir dir;
  MakeWmf(dir.File("plain.wmf"), 120, 60);
  // The halves reach one unit past their window: a box of 121 x 61 units at
  // 48 units per inch holds them.
  ASSERT_TRUE(WriteBytes(dir.File("placeable.wmf"), Placeable(ReadBytes(dir.File("plain.wmf")), 121, 61, 48)));
  Bitmap bitmap(LoadMetaFileIntoBitmap(dir.File("placeable.wmf").c_str()));
  const int dpi = ScreenDpi();
  // The box decides the size, not the 120 x 60 window inside: at 96 dpi this is 121 * 96 / 48 =
  // 242 by 122 pixels.
  ExpectHalves(bitmap.Get(), 121 * dpi / 48, 61 * dpi / 48);
}

// A placeable WMF by its records: box 0..1369 at 1440 units per inch, a
// window of 1370 units, and a red circle from 263 to 1587 that leaves both.
std::vector<uint8_t> CircleLeavingItsWindow() {
  std::vector<uint16_t> words = {1, 9, 0x0300, 0, 0, 1, 7, 0, 0};  // header; sizes filled in below
  // A record's size counts 16-bit words and includes the three for size and function, so two
  // parameters make 5. The parameters are stored last to first, as the notes beside the calls
  // show.
  auto record = [&](uint16_t function, std::vector<uint16_t> params) {
    const uint32_t size = uint32_t(3 + params.size());
    words.insert(words.end(), {uint16_t(size), uint16_t(size >> 16), function});
    words.insert(words.end(), params.begin(), params.end());
  };
  record(0x020B, {0, 0});                  // SetWindowOrg: y, x
  record(0x020C, {1370, 1370});            // SetWindowExt: y, x
  record(0x02FC, {0, 0x00FF, 0x0000, 0});  // CreateBrushIndirect: solid, red
  record(0x012D, {0});                     // SelectObject
  record(0x0418, {1587, 1587, 263, 263});  // Ellipse: bottom, right, top, left
  record(0x0000, {});                      // end
  // The total can be filled in only after the last record. It is in words too: 9 for the header
  // and 31 for the records make 40.
  words[3] = uint16_t(words.size()), words[4] = uint16_t(words.size() >> 16);
  std::vector<uint8_t> wmf;
  // Low byte first, the order WMF files use on every machine.
  for (uint16_t w : words) wmf.insert(wmf.end(), {uint8_t(w), uint8_t(w >> 8)});
  return Placeable(wmf, 1369, 1369, 1440);
}

TEST(MetafileTest, APlaceableWmfWhoseDrawingLeavesItsWindowIsDrawnWhole) {
  orvo::test::ScratchDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("circle.wmf"), CircleLeavingItsWindow()));
  Bitmap bitmap(LoadMetaFileIntoBitmap(dir.File("circle.wmf").c_str()));
  ASSERT_NE(bitmap.Get(), nullptr) << "error " << ImgError();
  const Image image = ImageFromBitmap(bitmap.Get());
  // Starts with an inside-out box that the first coloured pixel corrects. If nothing was drawn,
  // right stays -1 and the ASSERT_GE below stops the test.
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!Near(image.at(x, y), 255, 255, 255)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  // The whole circle, round, with the box's white margin above and left of it.
  ASSERT_GE(right, 0);
  EXPECT_LT(right, image.width);
  EXPECT_LT(bottom, image.height);
  // Equal width and height mean that the circle was neither cut on one side nor stretched.
  EXPECT_NEAR(right - left, bottom - top, 2);
  const int dpi = ScreenDpi();
  // The window's 1370 units are mapped to the box's 1369, then to pixels: at 96 dpi, 1324 units
  // give 1323 * 96 / 1440 = 88. The box alone is 91 pixels wide and the circle begins at 17, so it
  // needs a bitmap larger than the box.
  EXPECT_NEAR(right - left + 1, (1587 - 263) * 1369 / 1370 * dpi / 1440, 3);
  EXPECT_NEAR(left, 263 * dpi / 1440, 2);
  EXPECT_TRUE(Near(image.at((left + right) / 2, (top + bottom) / 2), 255, 0, 0));
}

TEST(MetafileTest, BrokenFilesGiveNoBitmapAndACode) {
  orvo::test::ScratchDir dir;
  MakeWmf(dir.File("good.wmf"), 40, 20);
  MakeEmf(dir.File("good.emf"), 40, 20);
  const std::vector<uint8_t> wmf = ReadBytes(dir.File("good.wmf"));
  const std::vector<uint8_t> emf = ReadBytes(dir.File("good.emf"));
  // The cases below cut and patch at fixed offsets, so both recordings must be long enough to hold
  // them.
  ASSERT_GT(wmf.size(), 30u);
  ASSERT_GT(emf.size(), 100u);
  // Takes the bytes by value, so each case damages its own copy and the good recordings stay
  // whole.
  auto patched = [](std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& patch) {
    patch(bytes);
    return bytes;
  };
  const std::vector<uint8_t> placeable = Placeable(wmf, 40, 20, 96);
  // An EMF record has its size at offset 4, so the header record's size is also where the next
  // record begins; a case below overwrites that record's own size with 9, not a multiple of 4.
  const uint32_t firstEmfRecord = uint32_t(emf[4] | emf[5] << 8 | emf[6] << 16 | emf[7] << 24);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int error;
  };
  // Offset 18 is the first record's size, just behind the 9-word WMF header, and the last 6 bytes
  // are the 3-word end record. The codes separate files that end too early from files whose fields
  // contradict each other.
  const Case cases[] = {
      {"empty file", {}, kErrNotThisFormat},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, kErrNotThisFormat},
      {"WMF cut short", std::vector<uint8_t>(wmf.begin(), wmf.begin() + long(wmf.size() / 2)), kErrTruncated},
      {"WMF without its end record", std::vector<uint8_t>(wmf.begin(), wmf.end() - 6), kErrTruncated},
      {"WMF record of size 0", patched(wmf, [](auto& b) { Put32(b, 18, 0); }), kErrCorrupt},
      {"WMF record beyond the file", patched(wmf, [](auto& b) { Put32(b, 18, 0x7FFFFFFF); }), kErrTruncated},
      {"placeable header cut short", std::vector<uint8_t>(placeable.begin(), placeable.begin() + 12), kErrTruncated},
      {"placeable with 0 units per inch", Placeable(wmf, 40, 20, 0), kErrCorrupt},
      {"placeable with an empty box", Placeable(wmf, 0, 20, 96), kErrEmptyImage},
      {"EMF cut short", std::vector<uint8_t>(emf.begin(), emf.begin() + long(emf.size() - 8)), kErrTruncated},
      {"EMF record of odd size", patched(emf, [&](auto& b) { Put32(b, firstEmfRecord + 4, 9); }), kErrCorrupt},
      {"EMF header too short", patched(emf, [](auto& b) { Put32(b, 4, 16); }), kErrCorrupt},
  };
  for (const Case& c : cases) {
    // EMF cases are written under the .wmf name as well, so the expected codes can't depend on the
    // extension.
    const std::string path = dir.File("broken.wmf");
    ASSERT_TRUE(WriteBytes(path, c.bytes)) << c.name;
    ImgSetError(0);
    HBITMAP bitmap = LoadMetaFileIntoBitmap(path.c_str());
    EXPECT_EQ(bitmap, nullptr) << c.name;
    // EXPECT_EQ doesn't stop the loop, so a bitmap returned against expectation is still released.
    if (bitmap) DeleteObject(bitmap);
    EXPECT_EQ(ImgError(), c.error) << c.name;
  }
  EXPECT_EQ(LoadMetaFileIntoBitmap(dir.File("missing.wmf").c_str()), nullptr);
  EXPECT_EQ(ImgError(), kErrFileNotFound);
  EXPECT_EQ(LoadMetaFileIntoBitmap(nullptr), nullptr);
  EXPECT_EQ(ImgError(), kErrInvalidArgument);
}

}  // namespace
}  // namespace pixio::test
