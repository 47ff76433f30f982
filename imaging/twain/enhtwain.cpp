// TEnhTwain: the acquisition component around TTwain, and the conversion of
// the delivered DIBs into bitmaps with palettes.
#include "enhtwain.h"

#include <cstring>
#include <vector>

#include "dialogs.h"
#include "dib.h"

namespace {

// Components holding the source manager; the last one to let it go clears
// the shared entry.
int libraryUsers = 0;

// The defaults of the application identity.
const char kDefaultManufacturer[] = "Orvo Components";
const char kDefaultFamily[] = "Enhanced TWAIN";
const char kDefaultProduct[] = "TEnhTwain";

// Tells the user that a property value is not accepted. The setters return through it before they
// assign, so both the stored value and an open connection keep what they had.
void Refuse(const char* Message) { MessageDlg(Message, mtError, TMsgDlgButtons{mbOK}); }

// A 1-bit DIB whose two colours are black and white (in either order):
// only such a one is a monochrome bitmap.
bool BlackAndWhite(const pixio::DibView& View) {
  // Exactly two colours are needed, and both must be found: a table of black twice never sets
  // white and gives false.
  if (View.bitCount != 1 || View.colors.size() != 2) return false;
  bool black = false, white = false;
  for (const pixio::Quad& c : View.colors) {
    black = black || (c.r == 0 && c.g == 0 && c.b == 0);
    white = white || (c.r == 255 && c.g == 255 && c.b == 255);
  }
  return black && white;
}

}  // namespace

// Number of colour table entries that follow a DIB header. The size in its first four bytes tells
// the old core header, which has no count field, from the later ones. Without an explicit count
// the bit depth decides: 8 bits give 256, while 16, 24 and 32 bits give 0. The caller must have
// made sure that the header is complete.
int DibColorCount(const void* Header) {
  DWORD headerSize;
  std::memcpy(&headerSize, Header, 4);
  int bits;
  if (headerSize == sizeof(BITMAPCOREHEADER)) {
    bits = static_cast<const BITMAPCOREHEADER*>(Header)->bcBitCount;
  } else {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(Header);
    // A count too large for int comes out negative, which is why DibToBitmap tests the lower bound
    // as well as the upper.
    if (h->biClrUsed) return int(h->biClrUsed);
    bits = h->biBitCount;
  }
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Builds a palette from the DIB's colour table, or a fixed one for a 24-bit DIB without a table.
// Core headers, and other depths without a table, give null. The table's size is not checked here:
// the caller must know that the entries are present and at most 256. The caller owns the palette
// returned.
HPALETTE CreateDibPalette(const void* Header) {
  const auto* h = static_cast<const BITMAPINFOHEADER*>(Header);
  if (h->biSize < sizeof(BITMAPINFOHEADER)) return nullptr;
  const int count = DibColorCount(Header);
  if (count <= 0 && h->biBitCount != 24) return nullptr;
  // The fixed palette combines 8 reds, 8 greens and 4 blues. Entry 100 has red 100 % 8 = 4, green
  // 12 % 8 = 4 and blue 100 / 64 = 1, so its colour is 128, 128, 64.
  const int entries = count > 0 ? count : 256;
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + size_t(entries) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries);
  if (count > 0) {
    // The table starts where the header ends by its own size field, so headers longer than 40
    // bytes work too.
    const auto* table = reinterpret_cast<const RGBQUAD*>(static_cast<const uint8_t*>(Header) + h->biSize);
    for (int i = 0; i < count; ++i)
      lp->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  } else {
    // 3 bits of red (running fastest), 3 of green, 2 of blue.
    for (int i = 0; i < 256; ++i)
      lp->palPalEntry[i] = PALETTEENTRY{BYTE(i % 8 * 32), BYTE(i / 8 % 8 * 32), BYTE(i / 64 * 64), 0};
  }
  return CreatePalette(lp);
}

// Turns a DIB memory block into a device bitmap and, where one applies, a palette. The block is
// used up: it is freed on failure as well as on success, so the caller must not touch it
// afterwards. The caller owns the bitmap and the palette that come back. When the bitmap is null,
// Palette is null too, but a bitmap may well come without a palette.
HBITMAP DibToBitmap(HGLOBAL Dib, HWND Window, HPALETTE& Palette) {
  Palette = nullptr;
  if (!Dib) return nullptr;
  // The size of the block itself, not one stated in the header, is the bound for ParseDib.
  const size_t size = GlobalSize(Dib);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(Dib));
  if (!p) {
    GlobalFree(Dib);
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  // The source's block is outside data: its header, table and rows are
  // checked before GDI reads them; a palette holds at most 256 colours.
  pixio::DibView view;
  if (pixio::ParseDib(p, size, &view) == 0 && DibColorCount(p) >= 0 && DibColorCount(p) <= 256) {
    const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
    HDC dc = GetDC(Window);
    // Bit-field masks of a 40-byte header sit where a palette's colours
    // would be looked for.
    Palette = view.bitfields && info->bmiHeader.biSize == sizeof(BITMAPINFOHEADER) ? nullptr : CreateDibPalette(p);
    HPALETTE old = nullptr;
    if (Palette) {
      // The palette must be in the device context before the bitmap is made, because GDI maps the
      // DIB's colours through it on a palette display.
      old = SelectPalette(dc, Palette, FALSE);
      RealizePalette(dc);
    }
    if (BlackAndWhite(view)) {
      // Created with one plane and one bit, so it stays monochrome; CreateDIBitmap below makes a
      // bitmap in the format of the device context instead.
      bitmap = CreateBitmap(view.width, view.height, 1, 1, nullptr);
      // No rows copied means failure, and the still empty bitmap is dropped.
      if (bitmap && SetDIBits(dc, bitmap, 0, UINT(view.height), view.bits, info, DIB_RGB_COLORS) == 0) {
        DeleteObject(bitmap);
        bitmap = nullptr;
      }
    } else {
      bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, view.bits, info, DIB_RGB_COLORS);
    }
    // Put the old palette back first: a palette should not be deleted, or handed on, while it is
    // selected in a device context.
    if (Palette) SelectPalette(dc, old, FALSE);
    ReleaseDC(Window, dc);
    if (!bitmap && Palette) {
      DeleteObject(Palette);
      Palette = nullptr;
    }
  }
  GlobalUnlock(Dib);
  GlobalFree(Dib);
  return bitmap;
}

// ---------------------------------------------------------------------------
// TEnhTwain

TClass TEnhTwain::StaticClassType() {
  // Built on the first call and shared from then on. The names count as spelled here, with
  // orientation and picture in lower case; picture is listed without a setter.
  static const TClassInfo info = TClassInfo::Of<TEnhTwain>(
      "TEnhTwain",
      {Published("ProductFamily", &TEnhTwain::ProductFamily, &TEnhTwain::SetProductFamily),
       Published("ProductName", &TEnhTwain::ProductName, &TEnhTwain::SetProductName),
       Published("Manufacturer", &TEnhTwain::Manufacturer, &TEnhTwain::SetManufacturer),
       Published("BDReduction", &TEnhTwain::BDReduction, &TEnhTwain::SetBDReduction),
       Published("BitDepth", &TEnhTwain::BitDepth, &TEnhTwain::SetBitDepth),
       Published("FastUI", &TEnhTwain::FastUI, &TEnhTwain::SetFastUI),
       Published("Indicators", &TEnhTwain::Indicators, &TEnhTwain::SetIndicators),
       Published("LightPath", &TEnhTwain::LightPath, &TEnhTwain::SetLightPath),
       Published("orientation", &TEnhTwain::orientation, &TEnhTwain::SetOrientation),
       Published("PixelFlavor", &TEnhTwain::PixelFlavor, &TEnhTwain::SetPixelFlavor),
       Published("PixelType", &TEnhTwain::PixelType, &TEnhTwain::SetPixelType),
       Published("Units", &TEnhTwain::Units, &TEnhTwain::SetUnits),
       Published("XRes", &TEnhTwain::XRes, &TEnhTwain::SetXRes),
       Published("YRes", &TEnhTwain::YRes, &TEnhTwain::SetYRes),
       PublishedField("OnCapture", &TEnhTwain::OnCapture),
       Published("OnLayout", &TEnhTwain::OnLayout, &TEnhTwain::SetOnLayout),
       PublishedField("OnRawData", &TEnhTwain::OnRawData),
       Published("picture", &TEnhTwain::picture, nullptr)});
  return &info;
}

// Loads the TWAIN manager and looks up its entry point. library_ is set only when both succeed,
// and it is what the other methods test before they drive a connection. The window, the picture
// and the source list are made in either case, so the component also exists on a machine without
// TWAIN.
TEnhTwain::TEnhTwain(TComponent* AOwner)
    : TComponent(AOwner),
      manufacturer_(kDefaultManufacturer),
      productFamily_(kDefaultFamily),
      productName_(kDefaultProduct) {
  // A missing library is no error the user should see.
  const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA("TWAIN_32.DLL");
  SetErrorMode(oldMode);
  // A failed load returns null and fails this test too.
  if (reinterpret_cast<UINT_PTR>(library) >= 32) {
    if (auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(library, "DSM_Entry")))) {
      // The entry point is shared by all components of this class, while each holds its own
      // reference to the library.
      DSM_Entry = entry;
      library_ = library;
      ++libraryUsers;
    } else {
      FreeLibrary(library);  // no entry to call
    }
  }
  window_ = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
  picture_ = new TBitmap;
  sources_ = new TStringList;
}

// The connection goes first, while the entry point, the library and the window it was given still
// exist.
TEnhTwain::~TEnhTwain() {
  CloseConnection();
  if (library_) {
    // With two components alive, destroying the first takes the count from 2 to 1 and keeps the
    // entry for the other; the second takes it to 0 and clears it. The library itself is released
    // once for each component, matching its load.
    if (--libraryUsers == 0) DSM_Entry = nullptr;
    FreeLibrary(library_);
  }
  delete picture_;
  DeallocateHWnd(window_);
  delete sources_;
}

// Fills the source list once, over a connection opened for this purpose and closed right after, so
// the application's message handler is replaced only for that time.
void TEnhTwain::Loaded() {
  inherited::Loaded();
  if (!library_) return;
  OpenConnection();
  connection_->ListSources(sources_);
  CloseConnection();
}

// Installed as the application's message handler while a connection is
// open. A handler installed after it may keep calling it after the
// connection closed: it then only passes the messages on.
struct TEnhTwain::TFilterLink {
  // Null once CloseConnection has run, so that copies of the filter held elsewhere no longer reach
  // the component.
  TEnhTwain* owner;
  TMessageEvent saved;  // the handler before ours
};

void TEnhTwain::TMessageFilter::operator()(MSG& Msg, bool& Handled) const {
  const std::shared_ptr<TFilterLink> keep = link;  // the handlers may close the connection
  Handled = false;
  // The connection sees each message first, and one that it takes does not go on to the saved
  // handler.
  if (keep->owner && keep->owner->connection_) Handled = keep->owner->connection_->ProcessEvent(Msg, Msg.hwnd);
  if (!Handled && keep->saved) keep->saved(Msg, Handled);
}

// Makes the connection if there is none, puts the message filter in front of the application's
// handler and passes on the stored settings. The main form serves as parent window when there is
// one, otherwise the component's own window does. The connection object is made even when the
// library is absent, so callers must test library_ and not just connection_.
void TEnhTwain::OpenConnection() {
  if (connection_) return;
  HWND parent = window_;
  if (TApplication* app = TApplicationRef::Peek()) {
    if (app->MainForm()) parent = app->MainForm()->Handle();
  }
  connection_ = new TTwain(parent, 1, 1, 8, TWCY_USA, "1.1", 1, 6, DG_CONTROL | DG_IMAGE, manufacturer_,
                           productFamily_, productName_);
  TApplication* app = Application;
  // The present handler has to be saved before the next line replaces it.
  filter_ = std::make_shared<TFilterLink>(TFilterLink{this, app->OnMessage});
  app->OnMessage = TMessageFilter{filter_};
  CopySettings();
}

void TEnhTwain::CloseConnection() {
  if (!connection_) return;
  // The handler before ours comes back, unless another was put in front of
  // ours meanwhile: that one stays, and ours passes messages on.
  if (TApplication* app = TApplicationRef::Peek()) {
    const TMessageFilter* installed = app->OnMessage.target<TMessageFilter>();
    // Comparing the links tells this component's filter from another's. If A opens and then B,
    // closing A finds B's filter installed and leaves it; B's saved handler is still A's filter,
    // which now just forwards. Closing B later puts that forwarding filter back.
    if (installed && installed->link == filter_) app->OnMessage = filter_->saved;
  }
  filter_->owner = nullptr;
  filter_.reset();
  TTwain* connection = connection_;
  // connection_ stays set during the shutdown, so a call to OpenConnection in the meantime finds
  // it and makes no second one. It is cleared before the delete so that nothing reaches the object
  // while it is being destroyed.
  connection->ShutDown();
  connection_ = nullptr;
  delete connection;
}

// Writes the whole set of stored settings into the open connection. Setters call it after each
// change; with no connection it does nothing, and the values wait in the fields until
// OpenConnection calls it.
void TEnhTwain::CopySettings() {
  if (!connection_) return;
  connection_->BitDepth = bitDepth_;
  connection_->BDReduction = bdReduction_;
  connection_->FastUI = fastUI_;
  connection_->Indicators = indicators_;
  connection_->LightPath = lightPath_;
  connection_->Orientation = orientation_;
  connection_->PixelFlavor = pixelFlavor_;
  connection_->PixelType = pixelType_;
  connection_->Units = units_;
  connection_->XRes = xRes_;
  connection_->YRes = yRes_;
  connection_->Owner = this;
  connection_->OnLayout = onLayout_;
  // Copies the full 34-byte name array. This replaces whatever source name the connection held, so
  // preferredSource_ must be kept up to date.
  std::memcpy(connection_->PreferredSource, preferredSource_, sizeof(TW_STR32));
}

// Handles the component's own window. WM_USER carries a DIB handle in WParam and leads either to
// OnRawData or to a new picture followed by OnCapture, never to both. Other messages get the
// default treatment.
void TEnhTwain::WndProc(TMessage& Message) {
  if (Message.Msg != WM_USER) {
    Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  Message.Result = 0;
  try {
    auto dib = reinterpret_cast<HGLOBAL>(Message.WParam);
    // Copies: a handler may free the component, and its events with it.
    if (OnRawData) {
      // The handler receives the block itself, and nothing here frees it afterwards; on the other
      // path DibToBitmap does that.
      const TEtwRawDataEvent handler = OnRawData;
      handler(this, dib);
      return;
    }
    HPALETTE palette = nullptr;
    HBITMAP bitmap = DibToBitmap(dib, window_, palette);
    // The previous picture stays, and OnCapture does not run.
    if (!bitmap) return;  // nothing arrived
    picture_->SetHandle(bitmap);
    picture_->SetPalette(palette);
    if (OnCapture) {
      const TNotifyEvent handler = OnCapture;
      handler(this);
    }
  } catch (...) {
    // Exceptions from the conversion or from an event handler go to the application's handler
    // instead of leaving through the window procedure.
    ApplicationHandleException(this);
  }
}

// Opens the connection when needed and leaves it open. Pictures are not returned from here:
// window_ is passed along, and WndProc takes the images that arrive there. Without the library the
// call has no effect.
void TEnhTwain::Acquire(bool ShowUI) {
  OpenConnection();
  if (library_) connection_->Acquire(ShowUI, window_);
}

// Lets the user pick a source; false when the library is missing, the manager does not open or the
// selection does not succeed. In those cases the source chosen earlier stays.
bool TEnhTwain::SelectSource() {
  OpenConnection();
  if (!library_) return false;
  // A manager left open by an acquisition whose source is still up is used
  // as it is: a second MSG_OPENDSM is out of sequence.
  const bool openHere = !connection_->ManagerOpen();
  if (openHere && !connection_->OpenManager()) return false;
  // The choice is left in the connection's PreferredSource. It has to be copied back below, or the
  // next CopySettings would write the old name over it.
  const TW_UINT16 rc = connection_->UserSelect();
  // Closed only when it was opened here, so a running acquisition keeps its manager.
  if (openHere) connection_->CloseManager();
  // The chosen source is the one acquired from, also on a later connection.
  if (rc == TWRC_SUCCESS) std::memcpy(preferredSource_, connection_->PreferredSource, sizeof(TW_STR32));
  return rc == TWRC_SUCCESS;
}

// Gives the property readers a connection, opening one if necessary. That is why a const method
// casts the const away: merely reading a property at run time can create the connection and
// install the message filter. Null means that there is no library, even though connection_ itself
// is set.
TTwain* TEnhTwain::QueryConnection() const {
  auto* self = const_cast<TEnhTwain*>(this);
  self->OpenConnection();
  return library_ ? connection_ : nullptr;
}

// ---------------------------------------------------------------------------
// Properties.

void TEnhTwain::SetManufacturer(const std::string& Value) { manufacturer_ = Value; }
// The three identity strings are passed when OpenConnection constructs the TTwain, and
// CopySettings leaves them out. Set them before the connection opens.
void TEnhTwain::SetProductFamily(const std::string& Value) { productFamily_ = Value; }
void TEnhTwain::SetProductName(const std::string& Value) { productName_ = Value; }

// At design time this is the stored value; at run time the connection is asked, so the answer can
// differ from what was last set. Without the library it is the not-supported value. The readers
// below work the same way.
TBDReduction TEnhTwain::BDReduction() const {
  if (Designing()) return bdReduction_;
  TTwain* c = QueryConnection();
  return c ? c->GetBDReduction() : bdrNotSupported;
}

// The not-supported and unknown values are answers of the reader, not settings, so a value read at
// run time cannot always be assigned back.
void TEnhTwain::SetBDReduction(TBDReduction Value) {
  if (Value == bdrNotSupported || Value == bdrUnknown) return Refuse("Invalid BitDepthReduction type.");
  bdReduction_ = Value;
  CopySettings();
}

TBitDepth TEnhTwain::BitDepth() const {
  if (Designing()) return bitDepth_;
  TTwain* c = QueryConnection();
  return c ? c->GetBitDepth() : bdNotSupported;
}

void TEnhTwain::SetBitDepth(TBitDepth Value) {
  if (Value == bdNotSupported || Value == bdUnknown) return Refuse("Invalid BitDepth value.");
  bitDepth_ = Value;
  CopySettings();
}

void TEnhTwain::SetFastUI(bool Value) {
  fastUI_ = Value;
  CopySettings();
}

TEtwBoolean TEnhTwain::Indicators() const {
  if (Designing()) return indicators_;
  TTwain* c = QueryConnection();
  return c ? c->GetIndicators() : etwbNotSupported;
}

void TEnhTwain::SetIndicators(TEtwBoolean Value) {
  // Only the not-supported value is refused here; the setters of the other enumerated properties
  // refuse an unknown value as well.
  if (Value == etwbNotSupported) return Refuse("Invalid property type.");
  indicators_ = Value;
  CopySettings();
}

TEtwLightPath TEnhTwain::LightPath() const {
  if (Designing()) return lightPath_;
  TTwain* c = QueryConnection();
  return c ? c->GetLightPath() : lpNotSupported;
}

void TEnhTwain::SetLightPath(TEtwLightPath Value) {
  if (Value == lpNotSupported || Value == lpUnknown) return Refuse("Invalid LightPath value.");
  lightPath_ = Value;
  CopySettings();
}

TEtwOrientation TEnhTwain::orientation() const {
  if (Designing()) return orientation_;
  TTwain* c = QueryConnection();
  return c ? c->GetOrientation() : orNotSupported;
}

void TEnhTwain::SetOrientation(TEtwOrientation Value) {
  if (Value == orNotSupported || Value == orUnknown) return Refuse("Invalid Orientation value.");
  orientation_ = Value;
  CopySettings();
}

TEtwPixelFlavor TEnhTwain::PixelFlavor() const {
  if (Designing()) return pixelFlavor_;
  TTwain* c = QueryConnection();
  return c ? c->GetPixelFlavor() : pfNotSupported;
}

void TEnhTwain::SetPixelFlavor(TEtwPixelFlavor Value) {
  if (Value == pfNotSupported || Value == pfUnknown) return Refuse("Invalid property type.");
  pixelFlavor_ = Value;
  CopySettings();
}

TEtwPixelType TEnhTwain::PixelType() const {
  if (Designing()) return pixelType_;
  TTwain* c = QueryConnection();
  return c ? c->GetPixelType() : ptNotSupported;
}

void TEnhTwain::SetPixelType(TEtwPixelType Value) {
  if (Value == ptNotSupported || Value == ptUnknown) return Refuse("Invalid Pixel type.");
  pixelType_ = Value;
  CopySettings();
}

TEtwUnits TEnhTwain::Units() const {
  if (Designing()) return units_;
  TTwain* c = QueryConnection();
  return c ? c->GetUnits() : etwuNotSupported;
}

void TEnhTwain::SetUnits(TEtwUnits Value) {
  if (Value == etwuNotSupported || Value == etwuUnknown) return Refuse("Invalid Units value.");
  units_ = Value;
  CopySettings();
}

int TEnhTwain::XRes() const {
  if (Designing()) return xRes_;
  TTwain* c = QueryConnection();
  // A plain number has no not-supported value, so 0 stands for a missing library.
  return c ? c->GetXRes() : 0;
}

void TEnhTwain::SetXRes(int Value) {
  // Only -1 is refused; 0, which the reader gives without a library, can be assigned back.
  if (Value == -1) return Refuse("Invalid Resolution value.");
  xRes_ = Value;
  CopySettings();
}

int TEnhTwain::YRes() const {
  if (Designing()) return yRes_;
  TTwain* c = QueryConnection();
  return c ? c->GetYRes() : 0;
}

void TEnhTwain::SetYRes(int Value) {
  if (Value == -1) return Refuse("Invalid Resolution value.");
  yRes_ = Value;
  CopySettings();
}

// Hands an open connection just the event and its owner. The other settings are not written again,
// unlike in the setters that go through CopySettings; with no connection, the event is passed on
// at the next opening.
void TEnhTwain::SetOnLayout(TEtwLayoutEvent Value) {
  onLayout_ = std::move(Value);
  if (connection_) {
    connection_->OnLayout = onLayout_;
    connection_->Owner = this;
  }
}
