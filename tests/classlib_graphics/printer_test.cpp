// TPrinter on an enhanced-metafile device (Wine here has no printer).
#include <gtest/gtest.h>

#include <memory>

#include "fixtures.h"
#include "printers.h"

namespace {

using gfx::Image;
using gfx::ImageOf;
using gfx::Rgba;

// Puts a metafile printer in the program's printer's place for a test.
class MetafilePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = std::make_unique<TMetafilePrinterDevice>(600, 800, 150);
    // The printer takes ownership of the device in the next line, so this pointer is for looking
    // only and is valid until TearDown deletes the printer.
    device_ = device.get();
    printer_ = new TPrinter(std::move(device));
    // The former printer is kept so that TearDown can put it back.
    old_ = ReplacePrinter(printer_);
  }
  void TearDown() override {
    // The old printer goes back before this one is deleted; the other way round, Printer() would
    // for a moment return a deleted object.
    ReplacePrinter(old_);
    delete printer_;
  }
  // A page played 1:1 onto a white bitmap of the page's size.
  Image PageImage(int page) {
    TBitmap bitmap;
    bitmap.SetSize(600, 800);
    // Metafile playback includes the right and bottom edges of the rectangle, so 599 and 799 cover
    // 600 x 800 pixels.
    RECT r{0, 0, 599, 799};
    PlayEnhMetaFile(bitmap.Canvas()->Handle(), device_->Page(page), &r);
    // Playback drew on the raw handle, which the canvas can't notice, so the change is announced
    // before the pixels are read.
    bitmap.Canvas()->Changed();
    return ImageOf(bitmap);
  }

  TMetafilePrinterDevice* device_ = nullptr;
  TPrinter* printer_ = nullptr;
  TPrinter* old_ = nullptr;
};

int CALLBACK FindStretch(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM found) {
  if (record->iType == EMR_STRETCHDIBITS) {
    auto* r = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
    *reinterpret_cast<RECT*>(found) = RECT{r->xDest, r->yDest, r->xDest + r->cxDest, r->yDest + r->cyDest};
  }
  // Nonzero continues the enumeration, so the last stretch on the page is the one reported. If
  // there is none, the caller's zeroed rectangle stays as it was.
  return 1;
}

TEST_F(MetafilePrinter, PagesRecordWhatTheCanvasDraws) {
  EXPECT_EQ(Printer(), printer_);
  EXPECT_EQ(Printer()->Printers()->Count(), 1);
  EXPECT_EQ(Printer()->PrinterIndex(), 0);
  EXPECT_EQ(Printer()->PageWidth(), 600);
  EXPECT_EQ(Printer()->PageHeight(), 800);

  // A 100 x 50 picture printed three times its size (the viewer's print
  // command) lands as 300 x 150 device pixels at the page's corner.
  TBitmap picture;
  gfx::Fill(picture, gfx::Pattern(100, 50, 7));
  Printer()->SetTitle("A picture");
  Printer()->BeginDoc();
  EXPECT_TRUE(Printer()->Printing());
  EXPECT_EQ(Printer()->PageNumber(), 1);
  {
    struct {
      BITMAPINFOHEADER header;
    } bi{{sizeof(BITMAPINFOHEADER), 100, 50, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
    // A 24-bit row takes 100 * 3 = 300 bytes, already a multiple of 4, so no padding is added. At
    // this depth there is no colour table, so the header alone is enough for GetDIBits.
    std::vector<uint8_t> bits(size_t(300) * 50);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, picture.Handle(), 0, 50, bits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    StretchDIBits(Printer()->Canvas()->Handle(), 0, 0, 300, 150, 0, 0, 100, 50, bits.data(),
                  reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, SRCCOPY);
  }
  Printer()->Canvas()->Font()->SetSize(12);
  // Measured while the document is open, because the canvas refuses to work outside one.
  const int textHeight = Printer()->Canvas()->TextHeight("Hg");
  Printer()->Canvas()->TextOut(10, 200, "Page one");
  Printer()->NewPage();
  EXPECT_EQ(Printer()->PageNumber(), 2);
  Printer()->Canvas()->Brush()->SetColor(clRed);
  Printer()->Canvas()->FillRect(Rect(100, 100, 200, 150));
  Printer()->EndDoc();
  EXPECT_FALSE(Printer()->Printing());

  ASSERT_EQ(device_->PageCount(), 2);
  EXPECT_TRUE(device_->DocumentEnded());
  EXPECT_EQ(device_->DocumentTitle(), "A picture");
  RECT stretched{};
  EnumEnhMetaFile(nullptr, device_->Page(0), FindStretch, &stretched, nullptr);
  EXPECT_EQ(stretched.left, 0);
  EXPECT_EQ(stretched.top, 0);
  EXPECT_EQ(stretched.right, 300);
  EXPECT_EQ(stretched.bottom, 150);
  Image page = PageImage(0);
  const Image source = ImageOf(picture);
  // At three times the size, source pixel (50,25) covers columns 150 to 152 and rows 75 to 77.
  // Reading the middle, (151,76), keeps clear of rounding at the block's edges.
  EXPECT_EQ(page.at(151, 76), source.at(50, 25));
  EXPECT_EQ(page.at(400, 400), (Rgba{255, 255, 255, 255}));
  // Twelve points at 150 pixels per inch: about 25 pixels of text.
  EXPECT_GE(textHeight, 20);
  EXPECT_LE(textHeight, 35);
  Image second = PageImage(1);
  EXPECT_EQ(second.at(150, 120), (Rgba{255, 0, 0, 255}));
  // On page one this point lies inside the picture, so white here shows that page two started
  // blank.
  EXPECT_EQ(second.at(50, 50), (Rgba{255, 255, 255, 255}));
}

TEST_F(MetafilePrinter, OrderOfCallsIsChecked) {
  EXPECT_THROW(Printer()->EndDoc(), EPrinter);
  EXPECT_THROW(Printer()->NewPage(), EPrinter);
  EXPECT_THROW(Printer()->Abort(), EPrinter);
  // The canvas draws only while a document is open.
  EXPECT_THROW(Printer()->Canvas()->FillRect(Rect(0, 0, 1, 1)), EPrinter);
  Printer()->BeginDoc();
  EXPECT_THROW(Printer()->BeginDoc(), EPrinter);
  // The printer can't be switched under an open document, not even to the index already in use.
  EXPECT_THROW(Printer()->SetPrinterIndex(0), EPrinter);
  Printer()->Canvas()->Rectangle(0, 0, 10, 10);
  Printer()->Abort();
  EXPECT_TRUE(Printer()->Aborted());
  EXPECT_TRUE(device_->DocumentAborted());
  // Aborting discards the page that was begun, although something had been drawn on it.
  EXPECT_EQ(device_->PageCount(), 0);
  // With the document gone the index may be set again, but 3 is outside a list of one. The -1
  // below is accepted although it is no list position.
  EXPECT_THROW(Printer()->SetPrinterIndex(3), EPrinter);
  Printer()->SetPrinterIndex(-1);
}

// Three printers, the last the default; remembers which one printed.
class ThreePrinters : public TMetafilePrinterDevice {
 public:
  std::vector<std::string> Printers() override { return {"Zeta", "Alpha", "Mid"}; }
  int DefaultPrinter() override { return 2; }
  // The width gives away which device index was asked for: 0 is 100 wide, 1 is 200 and 2 is 300.
  SIZE PageSize(int Index) override { return SIZE{100 * (Index + 1), 50}; }
  HDC BeginDoc(int Index, const std::string& Title) override {
    printed = Index;
    return TMetafilePrinterDevice::BeginDoc(Index, Title);
  }
  // Stays -1 until a document is begun.
  int printed = -1;
};

TEST(Printer, PrintersAreChosenByNameEvenInASortedList) {
  auto device = std::make_unique<ThreePrinters>();
  ThreePrinters* three = device.get();
  TPrinter printer(std::move(device));
  ASSERT_EQ(printer.Printers()->Count(), 3);
  EXPECT_EQ(printer.PrinterIndex(), 2);  // "Mid"
  // The system-information component sorts the shared list.
  static_cast<TStringList*>(printer.Printers())->SetSorted(true);
  EXPECT_EQ(printer.Printers()->Strings(0), "Alpha");
  // Sorting gives Alpha, Mid, Zeta, which moves Mid from position 2 to 1. The choice follows the
  // name, and the width of 300 still comes from device index 2.
  EXPECT_EQ(printer.PrinterIndex(), 1);  // still "Mid"
  EXPECT_EQ(printer.PageWidth(), 300);
  // Position 0 in the sorted list is device index 1, so the width is 100 * (1 + 1) = 200 and
  // BeginDoc must hand 1 to the device, not 0.
  printer.SetPrinterIndex(0);  // "Alpha"
  EXPECT_EQ(printer.PageWidth(), 200);
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_EQ(three->printed, 1);
}

TEST(Printer, WithoutAnyPrinterBeginDocSaysSo) {
  // The system's printers: Wine here has none.
  TPrinter printer;
  if (printer.Printers()->Count() > 0) GTEST_SKIP() << "a printer is installed";
  EXPECT_EQ(printer.PrinterIndex(), -1);
  try {
    printer.BeginDoc();
    ADD_FAILURE();
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "There is no default printer currently selected");
  }
  EXPECT_THROW(printer.PageWidth(), EPrinter);
  // The failed BeginDoc leaves no half-open document behind.
  EXPECT_FALSE(printer.Printing());
}

}  // namespace
