// Shared by the image component's tests: a fresh application and form per
// test with one component on it, the message dialogs it shows (answered
// OK), pixels of its pictures, and fixture files made once per program by
// ImageMagick, Pillow and netpbm from known pictures.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.h"
#include "format_fixtures.h"
#include "forms.h"
#include "loadimage.h"

namespace loadimagetest {

using orvo::test::Image;
using orvo::test::Rgba;
using orvo::test::SamePixels;

// The host-made files. Every picture is `pattern` (37 x 23, 16 colours)
// unless its name says otherwise; the second page of the two-page files
// is `page2`.
struct Fixtures {
  static const Fixtures& Get();
  std::string File(const std::string& Name) const { return dir + "\\" + Name; }
  std::string dir;
  Image pattern;
  Image page2;
};

class LoadImageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Another component on the same form.
  TLoadImage* NewImage();
  // Puts a picture into the component as a new image (what the edits do
  // with their results): a DIB section of that depth.
  void Adopt(const Image& Picture, int BitCount = 24, TLoadImage* Target = nullptr);
  Image Working(TLoadImage* Target = nullptr);
  Image Shown(TLoadImage* Target = nullptr);
  // The texts of the message dialogs shown so far.
  std::vector<std::string> Messages() const;

  std::unique_ptr<TApplication> app;
  TForm* form = nullptr;
  TLoadImage* image = nullptr;
  orvo::test::ScratchDir dir;

 private:
  std::vector<std::string> messages_;
  TDialogResponder previous_;
};

// The pixels of a bitmap (empty for none).
Image PixelsOf(TBitmap* Bitmap);
// A plain copy of part of an image.
Image Cut(const Image& Source, int X, int Y, int W, int H);
// Handles messages until Done is true or the time is up.
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 3000);
void Pump(int Ms);

}  // namespace loadimagetest
