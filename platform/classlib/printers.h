// TPrinter: printing through a canvas, page by page, on whatever device
// stands behind it: the system's printers, or an enhanced-metafile device
// that records each page (tests; Wine here has no printer).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "graphics.h"

class EPrinter : public Exception {
 public:
  using Exception::Exception;
};

// What TPrinter prints on. Errors raise EPrinter.
class TPrinterDevice {
 public:
  virtual ~TPrinterDevice() = default;
  // The printers' names and the default one (-1: none).
  virtual std::vector<std::string> Printers() = 0;
  virtual int DefaultPrinter() = 0;
  // The printable page in device pixels, and the resolution.
  virtual SIZE PageSize(int Index) = 0;
  virtual int PixelsPerInch(int Index) = 0;
  // Starts a document on printer Index; the first page's device context.
  virtual HDC BeginDoc(int Index, const std::string& Title) = 0;
  // Ends the page and starts the next; the new page's device context.
  virtual HDC NewPage() = 0;
  virtual void EndDoc() = 0;
  virtual void Abort() = 0;
};

// The system's printers through the print spooler. The printer and the
// settings chosen in the program's print or printer set-up dialog
// (SelectedPrinter) are the default.
class TSpoolerPrinterDevice : public TPrinterDevice {
 public:
  TSpoolerPrinterDevice() = default;
  ~TSpoolerPrinterDevice() override;
  std::vector<std::string> Printers() override;
  int DefaultPrinter() override;
  SIZE PageSize(int Index) override;
  int PixelsPerInch(int Index) override;
  HDC BeginDoc(int Index, const std::string& Title) override;
  HDC NewPage() override;
  void EndDoc() override;
  void Abort() override;

 private:
  HDC Information(int Index);
  HDC dc_ = nullptr;
};

// Records every page as an enhanced metafile whose units are the page's
// pixels: played into a rectangle of PageSize pixels it comes out 1:1.
class TMetafilePrinterDevice : public TPrinterDevice {
 public:
  // A4 at 300 pixels per inch by default.
  explicit TMetafilePrinterDevice(int PageWidth = 2480, int PageHeight = 3508, int PixelsPerInch = 300);
  ~TMetafilePrinterDevice() override;

  std::vector<std::string> Printers() override { return {"Orvo Metafile Printer"}; }
  int DefaultPrinter() override { return 0; }
  SIZE PageSize(int) override { return SIZE{width_, height_}; }
  int PixelsPerInch(int) override { return pixelsPerInch_; }
  HDC BeginDoc(int Index, const std::string& Title) override;
  HDC NewPage() override;
  void EndDoc() override;
  void Abort() override;

  // The pages of the last document (owned by the device).
  int PageCount() const { return int(pages_.size()); }
  HENHMETAFILE Page(int Index) const { return pages_.at(size_t(Index)); }
  const std::string& DocumentTitle() const { return title_; }
  bool DocumentEnded() const { return ended_; }
  bool DocumentAborted() const { return aborted_; }

 private:
  HDC StartPage();
  void FinishPage();
  void ClearPages();

  int width_, height_, pixelsPerInch_;
  std::string title_;
  HDC dc_ = nullptr;
  std::vector<HENHMETAFILE> pages_;
  bool ended_ = false;
  bool aborted_ = false;
};

class TPrinter : public TObject {
  ORVO_CLASS(TPrinter, TObject)
  // Device null: the system's printers.
  explicit TPrinter(std::unique_ptr<TPrinterDevice> Device = nullptr);
  ~TPrinter() override;

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& Value) { title_ = Value; }
  // EPrinter "Printing in progress" when a document is open, "There is no
  // default printer currently selected" without a printer.
  void BeginDoc();
  // EPrinter "Printer is not currently printing" outside a document.
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return printing_; }
  bool Aborted() const { return aborted_; }
  int PageNumber() const { return pageNumber_; }

  // Draws on the current page while printing; its font is sized for the
  // printer's resolution.
  TCanvas* Canvas() const { return canvas_; }
  HDC Handle() const { return printing_ ? dc_ : nullptr; }
  int PageWidth();
  int PageHeight();

  // A string list the caller may sort: the printers are found by name.
  TStrings* Printers();
  // An index into Printers(); -1 selects the default printer.
  int PrinterIndex();
  void SetPrinterIndex(int Value);

  TPrinterDevice* Device() const { return device_.get(); }

 private:
  friend class TPrinterCanvas;
  void CheckPrinting(bool Value) const;
  void Attach(HDC Dc);
  // The device's index of the selected printer.
  int DeviceIndex();

  std::unique_ptr<TPrinterDevice> device_;
  TCanvas* canvas_;
  TStringList* printers_ = nullptr;
  std::string title_;
  int printerIndex_ = -1;
  int pageNumber_ = 0;
  bool printing_ = false;
  bool aborted_ = false;
  HDC dc_ = nullptr;
};

// The program's printer (made on first use, on the system's printers).
TPrinter* Printer();
// Puts another in its place; returns the former one, which the caller owns.
TPrinter* ReplacePrinter(TPrinter* NewPrinter);
