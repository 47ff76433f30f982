// The crop tool driven with the mouse (SendInput), the magnifier, and
// printing a bitmap on the metafile printer.
#include <memory>

#include "fixture.h"
#include "printers.h"
#include "sendinput.h"

using namespace loadimagetest;
using namespace orvo::test;
using namespace orvo::test::formats;

namespace {

void LeftButton(bool Down) {
  MouseButton(true, Down);
  Pump(50);
}

class CropTest : public LoadImageTest {
 protected:
  void SetUp() override {
    LoadImageTest::SetUp();
    form->SetBounds(100, 100, 500, 400);
    form->Show();
    PumpUntil([&] { return IsWindowVisible(form->Handle()) != 0; });
    image->SetDesignedSize(0, 0, 300, 200);
    Adopt(picture);
    image->OnClick = [this](TObject*) { ++clicks; };
    MoveMouse(20, 20);
  }
  // Moves the pointer to a point of the control.
  void To(int X, int Y) {
    const TPoint p = image->ClientToScreen(TPoint{X, Y});
    MoveMouse(p.x, p.y);
  }

  const Image picture = Pattern(300, 200, 16);
  int clicks = 0;
};

TEST_F(CropTest, TheToolIsDrawnOverThePictureAndTakenOffCleanly) {
  image->SetCropRect(TRect{40, 30, 120, 90});
  image->croptool_on();
  ASSERT_TRUE(image->CropToolOn());
  const TRect tool = image->ToolRect(), given{40, 30, 120, 90};
  EXPECT_TRUE(EqualRect(&tool, &given));
  const Image drawn = Shown();
  const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
  auto at = [&](int x, int y) { return Rgba{drawn.at(x, y).r, drawn.at(x, y).g, drawn.at(x, y).b, 255}; };
  EXPECT_EQ(at(38, 50), black) << "the frame, two pixels out";
  EXPECT_EQ(at(39, 50), white) << "inside it a white one";
  EXPECT_EQ(at(60, 50), picture.at(60, 50)) << "the picture shows through";
  // Handle 7, the middle of the right side (x = 120, y = 60): black frame
  // columns 121 and 126, white between.
  EXPECT_EQ(at(121, 60), black);
  for (int x = 122; x <= 125; ++x) EXPECT_EQ(at(x, 60), white) << x;
  EXPECT_EQ(at(126, 60), black);
  EXPECT_EQ(at(123, 57), black) << "its top row";
  // Handle 3, the top-left corner: frame (34, 24) to (40, 30).
  EXPECT_EQ(at(34, 24), black);
  EXPECT_EQ(at(36, 26), white);

  bool changed = true;
  TRect rect{1, 2, 3, 4};
  image->croptool_off(changed, rect);
  EXPECT_FALSE(image->CropToolOn());
  EXPECT_FALSE(changed);
  EXPECT_TRUE(EqualRect(&rect, &given));
  EXPECT_TRUE(image->CropValid());
  EXPECT_TRUE(SamePixels(picture, Shown())) << "the saved area is put back";

  // Off while off: the caller's values stay.
  changed = true;
  rect = TRect{1, 2, 3, 4};
  image->croptool_off(changed, rect);
  EXPECT_TRUE(changed);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.bottom, 4);
}

TEST_F(CropTest, DraggingTheRightSidePastTheLeftLeavesOnePixelThatFollowsTheMouse) {
  image->SetCropRect(TRect{40, 30, 120, 90});
  image->croptool_on();
  // A loaded machine may deliver each move and button later than the
  // pointer lands: every step waits until the control has seen it.
  To(123, 60);
  PumpUntil([&] { return image->ActiveHandle() == 7; });
  EXPECT_EQ(image->ActiveHandle(), 7);
  EXPECT_EQ(image->Cursor(), crSizeWE);
  LeftButton(true);
  PumpUntil([&] { return image->MouseCapture(); });
  To(23, 60);
  PumpUntil([&] { return image->ToolRect().right != 120; });
  TRect tool = image->ToolRect();
  EXPECT_EQ(tool.left, 19);
  EXPECT_EQ(tool.right, 20);
  To(13, 60);
  PumpUntil([&] { return image->ToolRect().right != 20; });
  tool = image->ToolRect();
  EXPECT_EQ(tool.left, 9);
  EXPECT_EQ(tool.right, 10);
  EXPECT_EQ(tool.top, 30);
  EXPECT_EQ(tool.bottom, 90);
  LeftButton(false);
  PumpUntil([&] { return !image->MouseCapture(); });
  EXPECT_EQ(clicks, 0) << "releasing a drag is no click";

  bool changed = false;
  TRect rect{};
  image->croptool_off(changed, rect);
  EXPECT_TRUE(changed);
  EXPECT_EQ(rect.left, 9);
  EXPECT_EQ(rect.right, 10);
  EXPECT_TRUE(SamePixels(picture, Shown())) << "no trace of the tool is left";
}

TEST_F(CropTest, EachHandleMovesItsSidesAndShowsItsCursor) {
  const struct {
    int id;
    int x, y;  // where to grab, control pixels
    TCursor cursor;
    TRect after;  // the tool after a move by (+10, +5)
  } cases[] = {
      {1, 80, 33, 2, {50, 35, 130, 95}},
      {2, 123, 27, {crSizeNESW}, {40, 35, 130, 90}},
      {3, 37, 27, {crSizeNWSE}, {50, 35, 120, 90}},
      {4, 123, 93, {crSizeNWSE}, {40, 30, 130, 95}},
      {5, 37, 93, {crSizeNESW}, {50, 30, 120, 95}},
      {6, 37, 60, {crSizeWE}, {50, 30, 120, 90}},
      {7, 123, 60, {crSizeWE}, {40, 30, 130, 90}},
      {8, 80, 27, {crSizeNS}, {40, 35, 120, 90}},
      {9, 80, 93, {crSizeNS}, {40, 30, 120, 95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    image->SetCropRect(TRect{40, 30, 120, 90});
    image->croptool_on();
    To(c.x, c.y);
    // A loaded machine may deliver the move later than the pointer lands.
    PumpUntil([&] { return image->ActiveHandle() == c.id; });
    EXPECT_EQ(image->ActiveHandle(), c.id);
    EXPECT_EQ(image->Cursor(), c.cursor);
    LeftButton(true);
    To(c.x + 10, c.y + 5);
    LeftButton(false);
    PumpUntil([&] {
      const TRect now = image->ToolRect();
      return EqualRect(&now, &c.after) != 0;
    });
    const TRect tool = image->ToolRect();
    EXPECT_TRUE(EqualRect(&tool, &c.after)) << tool.left << "," << tool.top << "," << tool.right << "," << tool.bottom;
    bool changed = false;
    TRect rect{};
    image->croptool_off(changed, rect);
    EXPECT_TRUE(changed);
  }
  EXPECT_EQ(clicks, 0);
}

TEST_F(CropTest, AMoveFarOutsideTheControlDoesNothing) {
  image->SetCropRect(TRect{40, 30, 120, 90});
  image->croptool_on();
  To(123, 60);
  PumpUntil([&] { return image->ActiveHandle() == 7; });
  ASSERT_EQ(image->ActiveHandle(), 7);
  LeftButton(true);
  PumpUntil([&] { return image->MouseCapture(); });
  // Dragged eleven pixels beyond the control: nothing at all.
  To(image->Width() + 11, 60);
  EXPECT_EQ(image->ToolRect().right, 120);
  EXPECT_EQ(image->ActiveHandle(), 7);
  EXPECT_EQ(image->Cursor(), crSizeWE);
  // Ten pixels beyond still counts (the move since the last one heard).
  To(image->Width() + 10, 60);
  EXPECT_EQ(image->ToolRect().right, 120 + image->Width() + 10 - 123);
  LeftButton(false);
  EXPECT_EQ(clicks, 0);

  // Inside the control, away from the tool: the default cursor, no handle,
  // and a click there is the control's.
  To(250, 150);
  EXPECT_EQ(image->ActiveHandle(), 0);
  EXPECT_EQ(image->Cursor(), crDefault);
  LeftButton(true);
  LeftButton(false);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
  bool changed = false;
  TRect rect{};
  image->croptool_off(changed, rect);
  EXPECT_TRUE(changed);

  // With the tool off, clicks on the old handle's place are heard again.
  To(123, 60);
  LeftButton(true);
  LeftButton(false);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 2; }));
}

TEST_F(CropTest, TheToolWorksInPicturePixels) {
  // At twice the size a tool rectangle (10, 10, 50, 30) is (5, 5, 25, 15).
  Adopt(Pattern(80, 60, 16));
  image->SetDesignedSize(0, 0, 160, 160);
  image->SetFitWindow(true);
  ASSERT_DOUBLE_EQ(image->ViewScale(), 2.0);
  image->SetCropRect(TRect{5, 5, 25, 15});
  image->croptool_on();
  TRect tool = image->ToolRect();
  EXPECT_EQ(tool.left, 10);
  EXPECT_EQ(tool.right, 50);
  EXPECT_EQ(tool.bottom, 30);
  bool changed = false;
  TRect rect{};
  image->croptool_off(changed, rect);
  const TRect expected{5, 5, 25, 15};
  EXPECT_TRUE(EqualRect(&rect, &expected));

  // No rectangle yet: a quarter of the scroll box in from its position.
  image->SetFitWindow(false);
  image->SetCropRect(TRect{0, 0, 0, 0});
  image->ReDraw(TRect{0, 0, 0, 0}, false, true);
  image->SetScrollBoxW(200);
  image->SetScrollBoxH(100);
  image->SetScrollerX(10);
  image->SetScrollerY(4);
  image->croptool_on();
  tool = image->ToolRect();
  const TRect made{60, 29, 110, 54};
  EXPECT_TRUE(EqualRect(&tool, &made)) << tool.left << "," << tool.top << "," << tool.right << "," << tool.bottom;
  image->croptool_off(changed, rect);

  // A load switches the tool off.
  image->croptool_on();
  image->ChangeFile(Fixtures::Get().File("pattern.png"));
  EXPECT_FALSE(image->CropToolOn());
}

TEST_F(CropTest, TheMagnifierShowsAnEnlargedPartOnAnotherForm) {
  auto* box = new TScrollBox(form);
  box->SetParent(form);
  box->SetBounds(0, 0, 400, 300);
  image->SetParent(box);
  auto* target = new TForm(app.get());
  target->SetBorderStyle(bsNone);
  target->SetBounds(600, 400, 100, 80);
  target->Show();
  PumpUntil([&] { return IsWindowVisible(target->Handle()) != 0; });
  Pump(100);

  image->Magnify(target, box, 50, 40);
  EXPECT_EQ(target->Left(), 50);
  EXPECT_EQ(target->Top(), 40);
  // At MagRatio 200 the 50 x 40 area at (50, 40) fills the 100 x 80 form.
  HDC dc = GetDC(target->Handle());
  for (const POINT p : {POINT{0, 0}, POINT{21, 11}, POINT{99, 79}}) {
    const COLORREF c = GetPixel(dc, p.x, p.y);
    const Rgba expected = picture.at(50 + p.x / 2, 40 + p.y / 2);
    EXPECT_EQ((Rgba{GetRValue(c), GetGValue(c), GetBValue(c), 255}), expected) << p.x << "," << p.y;
  }
  ReleaseDC(target->Handle(), dc);

  // Within MagStep of the last point nothing moves.
  image->Magnify(target, box, 60, 55);
  EXPECT_EQ(target->Left(), 50);
  image->Magnify(target, box, 80, 55);
  EXPECT_EQ(target->Left(), 80);

  // The step is measured in the mouse's pixels also when the picture shows
  // at twice its size.
  image->SetDesignedSize(0, 0, 600, 400);
  image->SetFitWindow(true);
  ASSERT_DOUBLE_EQ(image->ViewScale(), 2.0);
  image->Magnify(target, box, 200, 100);
  EXPECT_EQ(target->Left(), 200);
  image->Magnify(target, box, 210, 110);
  EXPECT_EQ(target->Left(), 200) << "ten pixels away is within the step";
}

TEST_F(CropTest, TheToolOverAnEmptyPictureStillGoesOff) {
  image->ChangeFile("");
  ASSERT_EQ(image->ViewScale(), 0.0);
  image->croptool_on();
  bool changed = false;
  TRect rect{1, 2, 3, 4};
  image->croptool_off(changed, rect);
  EXPECT_FALSE(image->CropToolOn());
  EXPECT_EQ(rect.left, 1) << "no rectangle to hand back";

  // On again over nothing, then a picture loads: its pixels stay clean
  // under a drag, the tool having gone with the load.
  image->croptool_on();
  Adopt(picture);
  ASSERT_FALSE(image->CropToolOn());
  const Image before = Shown();
  To(100, 100);
  LeftButton(true);
  To(140, 130);
  LeftButton(false);
  image->croptool_off(changed, rect);
  EXPECT_TRUE(SamePixels(before, Shown()));

  // A redraw while the tool is on takes it off before the picture changes.
  image->SetCropRect(TRect{40, 30, 120, 90});
  image->croptool_on();
  image->ReDraw(TRect{0, 0, 0, 0}, false, true);
  EXPECT_FALSE(image->CropToolOn());
  EXPECT_TRUE(SamePixels(picture, Shown()));
}

// Puts a metafile printer in the program's printer's place.
class PrintTest : public LoadImageTest {
 protected:
  void SetUp() override {
    LoadImageTest::SetUp();
    auto device = std::make_unique<TMetafilePrinterDevice>(1000, 2000, 100);
    device_ = device.get();
    printer_ = new TPrinter(std::move(device));
    old_ = ReplacePrinter(printer_);
  }
  void TearDown() override {
    ReplacePrinter(old_);
    delete printer_;
    LoadImageTest::TearDown();
  }
  Image Page(int Index) {
    TBitmap page;
    page.SetSize(1000, 2000);
    page.Canvas()->FillRect(TRect{0, 0, 1000, 2000});
    RECT r{0, 0, 999, 1999};
    PlayEnhMetaFile(page.Canvas()->Handle(), device_->Page(Index), &r);
    page.Canvas()->Changed();
    return PixelsOf(&page);
  }
  TMetafilePrinterDevice* device_ = nullptr;
  TPrinter* printer_ = nullptr;
  TPrinter* old_ = nullptr;
};

int CALLBACK FindStretch(HDC, HANDLETABLE*, const ENHMETARECORD* Record, int, LPARAM Found) {
  if (Record->iType == EMR_STRETCHDIBITS) {
    auto* r = reinterpret_cast<const EMRSTRETCHDIBITS*>(Record);
    *reinterpret_cast<RECT*>(Found) = RECT{r->xDest, r->yDest, r->xDest + r->cxDest, r->yDest + r->cyDest};
  }
  return 1;
}

TEST_F(PrintTest, BitmapsPrintAtTheirSizeOrAcrossThePage) {
  const Image pattern = Pattern(100, 50, 16);
  TBitmap bitmap;
  bitmap.SetHandle(MakeBitmap(pattern, 24));

  image->PrintBitmap(&bitmap, 0, 0, true, TRect{0, 0, 0, 0}, "Orvo print");
  ASSERT_EQ(device_->PageCount(), 1);
  EXPECT_TRUE(device_->DocumentEnded());
  EXPECT_EQ(device_->DocumentTitle(), "Orvo print");
  EXPECT_TRUE(SamePixels(pattern, Cut(Page(0), 0, 0, 100, 50)));
  EXPECT_EQ(Page(0).at(100, 10), (Rgba{255, 255, 255, Page(0).at(100, 10).a}));

  // Across the page from (10, 20): 990 wide, in proportion 495 high.
  image->PrintBitmap(&bitmap, 10, 20, false, TRect{0, 0, 0, 0}, "Wide");
  RECT dest{};
  EnumEnhMetaFile(nullptr, device_->Page(0), FindStretch, &dest, nullptr);
  const RECT wide{10, 20, 1000, 515};
  EXPECT_TRUE(EqualRect(&dest, &wide)) << dest.left << "," << dest.top << "," << dest.right << "," << dest.bottom;

  // A tall picture across the page is held to the page's height.
  TBitmap tall;
  tall.SetHandle(MakeBitmap(Pattern(100, 500, 16), 24));
  image->PrintBitmap(&tall, 0, 0, false, TRect{0, 0, 0, 0}, "Tall");
  EnumEnhMetaFile(nullptr, device_->Page(0), FindStretch, &dest, nullptr);
  const RECT held{0, 0, 400, 2000};
  EXPECT_TRUE(EqualRect(&dest, &held)) << dest.left << "," << dest.top << "," << dest.right << "," << dest.bottom;

  // A part: the rectangle (10, 5) to (30, 15), from the top.
  image->PrintBitmap(&bitmap, 0, 0, true, TRect{10, 5, 30, 15}, "Part");
  EXPECT_TRUE(SamePixels(Cut(pattern, 10, 5, 20, 10), Cut(Page(0), 0, 0, 20, 10)));
  // One reaching past the picture's bottom is cut at it.
  image->PrintBitmap(&bitmap, 0, 0, true, TRect{10, 40, 30, 90}, "Past the bottom");
  EnumEnhMetaFile(nullptr, device_->Page(0), FindStretch, &dest, nullptr);
  const RECT cut{0, 0, 20, 10};
  EXPECT_TRUE(EqualRect(&dest, &cut)) << dest.left << "," << dest.top << "," << dest.right << "," << dest.bottom;
  EXPECT_TRUE(SamePixels(Cut(pattern, 10, 40, 20, 10), Cut(Page(0), 0, 0, 20, 10)));

  // Nothing to print: no document.
  TBitmap empty;
  image->PrintBitmap(&empty, 0, 0, true, TRect{0, 0, 0, 0}, "Empty");
  EXPECT_EQ(device_->DocumentTitle(), "Past the bottom");
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

// Taking the next window in front needs the foreground to itself: it runs
// with the other tests that hold the desktop.
using ForegroundTest = LoadImageTest;

// Ends the wait should no window come to the front.
void CALLBACK GiveUp(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  Application->Terminate();
}

// The window that comes to the front while the component waits.
void CALLBACK ShowOtherWindow(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  HWND other = CreateWindowExA(0, "STATIC", "Orvo other window", WS_POPUP | WS_VISIBLE | SS_WHITERECT, 200, 150,
                               120, 80, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetForegroundWindow(other);
}

TEST_F(ForegroundTest, TheNextWindowInFrontIsTakenAsThePicture) {
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpUntil([&] { return GetForegroundWindow() == form->Handle(); });
  SetTimer(nullptr, 0, 50, ShowOtherWindow);
  const UINT_PTR giveUp = SetTimer(nullptr, 0, 10000, GiveUp);
  std::string title;
  image->GetOtherWindow(title);
  EXPECT_EQ(title, "Orvo other window");
  EXPECT_EQ(image->WorkingPicture()->Width(), 120);
  EXPECT_EQ(image->WorkingPicture()->Height(), 80);
  EXPECT_TRUE(image->ImageLoaded());
  EXPECT_EQ(image->ImageFileName(), "xxx.tif");
  KillTimer(nullptr, giveUp);
  DestroyWindow(FindWindowA("STATIC", "Orvo other window"));
}

}  // namespace
