// TPrinter and its devices.
#include "printers.h"

#include <algorithm>
#include <cstddef>

#include "dialogs.h"

namespace {

// Keeps the program's printer in a function-local static. The reference lets Printer and
// ReplacePrinter write the pointer as well as read it.
TPrinter*& Instance() {
  static TPrinter* printer = nullptr;
  return printer;
}

// The settings the user chose for this printer in a print or printer
// set-up dialog, or null.
const DEVMODEA* ChosenMode(const std::string& Name) {
  // The result points into the choice's own buffer, so the callers pass it straight to CreateICA
  // or CreateDCA.
  const TPrinterChoice& choice = SelectedPrinter();
  // The buffer must reach dmFields before dmSize and dmDriverExtra, which lie in front of it, may
  // be read.
  if (!SameText(choice.Device, Name) || choice.DevMode.size() < offsetof(DEVMODEA, dmFields)) return nullptr;
  auto* mode = reinterpret_cast<const DEVMODEA*>(choice.DevMode.data());
  // The driver's private data follows the public part. With dmSize 156 and dmDriverExtra 1000 the
  // buffer needs 1156 bytes, or the mode is refused and the printer's own defaults apply.
  if (size_t(mode->dmSize) + mode->dmDriverExtra > choice.DevMode.size()) return nullptr;
  return mode;
}

}  // namespace

// The printer's canvas: draws only while a document is open, and keeps
// font sizes in points whatever resolution the font was given.
class TPrinterCanvas : public TCanvas {
  ORVO_CLASS(TPrinterCanvas, TCanvas)
  explicit TPrinterCanvas(TPrinter* Printer) : printer_(Printer) {}

 protected:
  // Reached when something draws while no handle is attached, that is, outside a document.
  void CreateHandle() override { throw EPrinter("Printer is not currently printing"); }
  void UpdateFont() override {
    int ppi = printer_->Device()->PixelsPerInch(printer_->DeviceIndex());
    if (Font()->PixelsPerInch() == ppi) return;
    // The size in points is read before the resolution changes and set again afterwards: a
    // 10-point font made for 96 pixels per inch is still 10 points at 300.
    int size = Font()->Size();
    Font()->SetPixelsPerInch(ppi);
    Font()->SetSize(size);
  }

 private:
  TPrinter* printer_;
};

ORVO_CLASS_INFO(TPrinterCanvas)

// ---------------------------------------------------------------------------
// The print spooler.

TSpoolerPrinterDevice::~TSpoolerPrinterDevice() {
  // A device context still held here means that the document was neither ended nor aborted, so the
  // job is dropped.
  if (dc_) {
    AbortDoc(dc_);
    DeleteDC(dc_);
  }
}

std::vector<std::string> TSpoolerPrinterDevice::Printers() {
  std::vector<std::string> names;
  DWORD needed = 0, count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // The first call has no buffer and only reports the bytes needed; zero means there are no
  // printers. The level, 4, must match the PRINTER_INFO_4A cast below.
  EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return names;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) return names;
  auto* info = reinterpret_cast<PRINTER_INFO_4A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pPrinterName) names.push_back(info[i].pPrinterName);
  return names;
}

// Tries the dialogs' printer, then the system's default, then the first one listed. The index
// counts in the order of Printers(), and -1 is returned only when that list is empty.
int TSpoolerPrinterDevice::DefaultPrinter() {
  std::vector<std::string> names = Printers();
  if (names.empty()) return -1;
  // The printer set up in the program's dialogs comes before the system's.
  for (size_t i = 0; i < names.size(); ++i)
    if (!SelectedPrinter().Device.empty() && SameText(names[i], SelectedPrinter().Device)) return int(i);
  char name[512] = {};
  DWORD size = sizeof name;
  if (GetDefaultPrinterA(name, &size)) {
    for (size_t i = 0; i < names.size(); ++i)
      if (SameText(names[i], name)) return int(i);
  }
  return 0;
}

// Opens an information context, which answers queries but cannot draw. The caller must release it
// with DeleteDC.
HDC TSpoolerPrinterDevice::Information(int Index) {
  std::vector<std::string> names = Printers();
  if (Index < 0 || size_t(Index) >= names.size()) throw EPrinter("Printer selected is not valid");
  const std::string& name = names[size_t(Index)];
  HDC ic = CreateICA("WINSPOOL", name.c_str(), nullptr, ChosenMode(name));
  if (!ic) throw EPrinter("Printer selected is not valid");
  return ic;
}

SIZE TSpoolerPrinterDevice::PageSize(int Index) {
  HDC ic = Information(Index);
  SIZE size{GetDeviceCaps(ic, HORZRES), GetDeviceCaps(ic, VERTRES)};
  DeleteDC(ic);
  return size;
}

int TSpoolerPrinterDevice::PixelsPerInch(int Index) {
  HDC ic = Information(Index);
  int ppi = GetDeviceCaps(ic, LOGPIXELSY);
  DeleteDC(ic);
  // A driver that reports no resolution counts as 300, so callers get a positive number.
  return ppi > 0 ? ppi : 300;
}

HDC TSpoolerPrinterDevice::BeginDoc(int Index, const std::string& Title) {
  std::vector<std::string> names = Printers();
  if (Index < 0 || size_t(Index) >= names.size()) throw EPrinter("Printer selected is not valid");
  const std::string& name = names[size_t(Index)];
  HDC dc = CreateDCA("WINSPOOL", name.c_str(), nullptr, ChosenMode(name));
  if (!dc) throw EPrinter("Printer selected is not valid");
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = Title.c_str();
  // Both calls return zero or less on failure. The context is then deleted here, because dc_ takes
  // it over only once the first page has started.
  if (StartDocA(dc, &info) <= 0 || StartPage(dc) <= 0) {
    DeleteDC(dc);
    throw EPrinter("The printer cannot start the document");
  }
  dc_ = dc;
  return dc;
}

// The spooler prints the whole document on one device context, so the same handle comes back for
// each page.
HDC TSpoolerPrinterDevice::NewPage() {
  ::EndPage(dc_);
  ::StartPage(dc_);
  return dc_;
}

void TSpoolerPrinterDevice::EndDoc() {
  HDC dc = dc_;
  // Cleared first, so that the destructor does not abort a finished job, even when the exception
  // below is thrown.
  dc_ = nullptr;
  ::EndPage(dc);
  // The result is kept until the context is deleted; throwing earlier would leak it.
  int ended = ::EndDoc(dc);
  DeleteDC(dc);
  if (ended <= 0) throw EPrinter("The printer cannot finish the document");
}

void TSpoolerPrinterDevice::Abort() {
  HDC dc = dc_;
  dc_ = nullptr;
  AbortDoc(dc);
  DeleteDC(dc);
}

// ---------------------------------------------------------------------------
// The enhanced-metafile device.

TMetafilePrinterDevice::TMetafilePrinterDevice(int PageWidth, int PageHeight, int PixelsPerInch)
    : width_(PageWidth), height_(PageHeight), pixelsPerInch_(PixelsPerInch) {}

TMetafilePrinterDevice::~TMetafilePrinterDevice() {
  // An open recording has to be closed into a metafile handle before it can be deleted.
  if (dc_) DeleteEnhMetaFile(CloseEnhMetaFile(dc_));
  ClearPages();
}

// Handles that callers got from Page() are no longer valid after this.
void TMetafilePrinterDevice::ClearPages() {
  for (HENHMETAFILE page : pages_) DeleteEnhMetaFile(page);
  pages_.clear();
}

HDC TMetafilePrinterDevice::StartPage() {
  // The frame makes one logical unit one pixel of the reference (the screen).
  HDC screen = GetDC(nullptr);
  // The frame is in hundredths of a millimetre, while HORZSIZE is in millimetres, hence the factor
  // 100. On a screen 508 mm and 1920 pixels wide, 2480 pixels become 2480 * 50800 / 1920, rounded
  // to 65617.
  RECT frame{0, 0, MulDiv(width_, GetDeviceCaps(screen, HORZSIZE) * 100, GetDeviceCaps(screen, HORZRES)),
             MulDiv(height_, GetDeviceCaps(screen, VERTSIZE) * 100, GetDeviceCaps(screen, VERTRES))};
  ReleaseDC(nullptr, screen);
  std::string description = "Orvo";
  description += '\0';
  description += title_;
  // The description is two strings closed by an empty one. This zero ends the title, and the one
  // c_str() adds ends the list.
  description += '\0';
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, description.c_str());
  if (!dc) throw EPrinter("The printer cannot start a page");
  return dc;
}

// Closes the recording and keeps the page. Without an open page it does nothing, and dc_ is null
// afterwards in either case.
void TMetafilePrinterDevice::FinishPage() {
  if (!dc_) return;
  HENHMETAFILE page = CloseEnhMetaFile(dc_);
  dc_ = nullptr;
  if (page) pages_.push_back(page);
}

HDC TMetafilePrinterDevice::BeginDoc(int, const std::string& Title) {
  ClearPages();
  // The title must be set before StartPage, which writes it into the page's description.
  title_ = Title;
  ended_ = aborted_ = false;
  dc_ = StartPage();
  return dc_;
}

HDC TMetafilePrinterDevice::NewPage() {
  FinishPage();
  dc_ = StartPage();
  return dc_;
}

void TMetafilePrinterDevice::EndDoc() {
  // The pages stay available until the next BeginDoc, an Abort or the device's end.
  FinishPage();
  ended_ = true;
}

void TMetafilePrinterDevice::Abort() {
  // Finishing the open page puts it in the list, so that ClearPages deletes it with the others.
  FinishPage();
  ClearPages();
  aborted_ = true;
}

// ---------------------------------------------------------------------------
// TPrinter.

ORVO_CLASS_INFO(TPrinter)

TPrinter::TPrinter(std::unique_ptr<TPrinterDevice> Device)
    : device_(Device ? std::move(Device) : std::make_unique<TSpoolerPrinterDevice>()),
      canvas_(new TPrinterCanvas(this)) {}

TPrinter::~TPrinter() {
  if (printing_) {
    // The canvas lets go of the handle before the device destroys it. The exception is swallowed
    // below because a destructor must not throw.
    canvas_->SetHandle(nullptr);
    try {
      device_->Abort();
    } catch (...) {
      // Nothing is left to report to.
    }
  }
  delete canvas_;
  delete printers_;
}

// Value is the state the caller needs: true for a document in progress, false for none.
void TPrinter::CheckPrinting(bool Value) const {
  if (printing_ == Value) return;
  throw EPrinter(Value ? "Printer is not currently printing" : "Printing in progress");
}

void TPrinter::Attach(HDC Dc) {
  dc_ = Dc;
  canvas_->SetHandle(Dc);
}

// Translates the list index into the device's index by name, since the caller may have sorted the
// list. If the device lists B, A and the list is A, B, index 0 is A and gives 1.
int TPrinter::DeviceIndex() {
  int index = PrinterIndex();
  if (index < 0) throw EPrinter("There is no default printer currently selected");
  std::vector<std::string> names = device_->Printers();
  const std::string name = Printers()->Strings(index);
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return int(i);
  throw EPrinter("Printer selected is not valid");
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  // If the device throws, no state has changed yet and the printer is still not printing.
  HDC dc = device_->BeginDoc(DeviceIndex(), title_);
  printing_ = true;
  aborted_ = false;
  pageNumber_ = 1;
  Attach(dc);
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  // The metafile device closes its context at the end of a page, so the canvas must drop the old
  // handle first.
  canvas_->SetHandle(nullptr);
  dc_ = nullptr;
  Attach(device_->NewPage());
  ++pageNumber_;
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  canvas_->SetHandle(nullptr);
  dc_ = nullptr;
  // The state is reset before the device is called, because the device may throw; a new document
  // can be started even then.
  printing_ = false;
  aborted_ = false;
  device_->EndDoc();
}

void TPrinter::Abort() {
  CheckPrinting(true);
  canvas_->SetHandle(nullptr);
  dc_ = nullptr;
  printing_ = false;
  // Stays true until the next BeginDoc.
  aborted_ = true;
  device_->Abort();
}

int TPrinter::PageWidth() { return device_->PageSize(DeviceIndex()).cx; }

int TPrinter::PageHeight() { return device_->PageSize(DeviceIndex()).cy; }

TStrings* TPrinter::Printers() {
  if (!printers_) {
    // Filled once and then kept, so printers added later do not appear in it. TPrinter owns the
    // list.
    printers_ = new TStringList;
    for (const std::string& name : device_->Printers()) printers_->Add(name);
  }
  return printers_;
}

int TPrinter::PrinterIndex() {
  // A chosen index counts only while it fits the list; otherwise the default printer is looked up
  // by name.
  if (printerIndex_ >= 0 && printerIndex_ < Printers()->Count()) return printerIndex_;
  int deflt = device_->DefaultPrinter();
  std::vector<std::string> names = device_->Printers();
  if (deflt < 0 || size_t(deflt) >= names.size()) return -1;
  int index = Printers()->IndexOf(names[size_t(deflt)]);
  // A default printer missing from the list gives way to the first entry, and -1 means that the
  // list is empty.
  return index >= 0 ? index : (Printers()->Count() > 0 ? 0 : -1);
}

void TPrinter::SetPrinterIndex(int Value) {
  CheckPrinting(false);
  // With two printers, -1, 0 and 1 are accepted.
  if (Value < -1 || Value >= Printers()->Count()) throw EPrinter("Printer selected is not valid");
  printerIndex_ = Value;
}

TPrinter* Printer() {
  TPrinter*& printer = Instance();
  if (!printer) printer = new TPrinter;
  return printer;
}

TPrinter* ReplacePrinter(TPrinter* NewPrinter) {
  // After a null NewPrinter the next call of Printer() makes a fresh one.
  TPrinter* old = Instance();
  Instance() = NewPrinter;
  return old;
}
