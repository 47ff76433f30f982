// TLoadImage: creation, properties, loading by extension and the showing
// pipeline (crop, fit, centre).
#include "loadimage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#include "jpeg.h"
#include "loadimage_gdi.h"
#include "pixio.h"
#include "pixio_targa.h"

using namespace loadimage;

TRect SharedViewRect{0, 0, 0, 0};
bool ThumbnailMade = false;

namespace {

constexpr TRect kNoRect{0, 0, 0, 0};

// The TGA library's "Memory allocation error": also its answer to a picture
// beyond its size limit.
constexpr DWORD kTgaTooLarge = 30;

// A BMP file written from an image component's working picture, and the
// file's size and time then.
//
// A copy is keyed by its file's name and its writer, and only that writer
// takes it back: no component can ever be handed another one's picture. It
// is taken back only while
// - the writer's change count is the one it had at the write: every change
//   of the working picture (an edit, a paste, a load of another file, a
//   picture assigned from outside) counts, so the picture in memory is the
//   one the file was written from; and
// - the file's size and last write time are as stamped at the write:
//   written files are stamped with the precise moment of writing, finer than
//   the file system's own clock, so that any later write, by this program or
//   another, shows in the time.
// Together these say that the picture in memory and the file hold the same
// pixels, which is all a load needs to know. Any save under the name drops
// the copies of every writer under that name.
struct WrittenCopy {
  std::string name;
  const TLoadImage* writer;
  uint64_t changes;  // the writer's count of working-picture changes then
  FILETIME time;
  uint64_t size;
};

std::vector<WrittenCopy>& WrittenCopies() {
  static std::vector<WrittenCopy> copies;
  return copies;
}

bool SameName(const std::string& A, const std::string& B) { return CompareText(A, B) == 0; }

bool FileStamp(const std::string& Name, FILETIME& Time, uint64_t& Size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(Name.c_str(), GetFileExInfoStandard, &data)) return false;
  Time = data.ftLastWriteTime;
  Size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return true;
}

void StampNow(const std::string& Name) {
  using PreciseTime = void(WINAPI*)(FILETIME*);
  static const auto precise = reinterpret_cast<PreciseTime>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
  FILETIME now{};
  if (precise) precise(&now);
  else GetSystemTimeAsFileTime(&now);
  HANDLE file = CreateFileA(Name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFileTime(file, nullptr, nullptr, &now);
  CloseHandle(file);
}

// Whether a bitmap's palette holds its colour table, whole: what a BMP
// file of the bitmap reads back with.
bool PaletteIsColourTable(TBitmap* Bitmap, HBITMAP Handle, int BitCount) {
  HPALETTE palette = Bitmap->Palette();
  const UINT count = 1u << BitCount;
  PALETTEENTRY entries[256];
  if (!palette || GetPaletteEntries(palette, 0, 0, nullptr) != count ||
      GetPaletteEntries(palette, 0, count, entries) != count)
    return false;
  RGBQUAD table[256];
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, Handle);
  const UINT got = old ? GetDIBColorTable(dc, 0, count, table) : 0;
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  if (got != count) return false;
  for (UINT i = 0; i < count; ++i)
    if (entries[i].peRed != table[i].rgbRed || entries[i].peGreen != table[i].rgbGreen ||
        entries[i].peBlue != table[i].rgbBlue)
      return false;
  return true;
}

// A bitmap that its BMP file reads back as exactly: a bottom-up DIB section
// of 16 or 24 bits, or of 8 bits or fewer with its colour table as its
// palette (a fourth byte, which the file leaves out, or a palette other
// than the table would read back otherwise).
bool ReadsBackAsItIs(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return false;
  const TPixelFormat format = Bitmap->PixelFormat();
  const bool indexed = format == pf1bit || format == pf4bit || format == pf8bit;
  if (format != pf24bit && format != pf15bit && format != pf16bit && !indexed) return false;
  HBITMAP handle = Bitmap->ReadHandle();
  DIBSECTION section{};
  if (GetObjectA(handle, sizeof section, &section) != int(sizeof section) || section.dsBmih.biHeight <= 0)
    return false;
  return !indexed || PaletteIsColourTable(Bitmap, handle, section.dsBm.bmBitsPixel);
}

// A fitted side: held as a 16-bit value, at most the designed side, then
// rounded up to the next multiple of 8 (a multiple of 8 still gains 8).
int FitSide(double Scaled, int Designed) {
  int n = int(uint16_t(Trunc(Scaled)));
  if (n > Designed) n = Designed;
  return n - n % 8 + 8;
}

// The component's JPEG decoding: 256 colours on a palette screen, true
// colour otherwise.
TJPEGPixelFormat JpegFormatFor(int ScreenBits) { return ScreenBits <= 8 ? jf8Bit : jf24Bit; }

// A JPEG decoder as the component sets it up (and a decode ahead with it):
// Format, reduced to cover CoverWidth x CoverHeight (0 x 0: full size), a
// file cut short showing the rows that decoded, as other viewers do.
std::unique_ptr<TJPEGImage> NewJpegDecoder(TJPEGPixelFormat Format, int CoverWidth, int CoverHeight) {
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->SetPixelFormat(Format);
  jpeg->SetKeepPartial(true);
  jpeg->SetCoverSize(CoverWidth, CoverHeight);
  return jpeg;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoding ahead

TDecodeAhead::TDecodeAhead(const std::string& Name)
    : name_(Name), format_(JpegFormatFor(ScreenBitsPerPixel())) {
  const std::string key = ExtensionKey(Name);
  if (key != ".JPG" && key != ".JPE") return;
  auto jpeg = NewJpegDecoder(format_, 0, 0);
  try {
    thread_ = std::thread([this, image = jpeg.get()] {
      try {
        image->LoadFromFile(name_);
      } catch (...) {
        failed_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the load decodes it
  }
  jpeg_ = std::move(jpeg);
}

TDecodeAhead::~TDecodeAhead() {
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<TJPEGImage> TDecodeAhead::Take(const std::string& Name, TJPEGPixelFormat Format, int CoverWidth,
                                               int CoverHeight, std::exception_ptr& Failed) {
  if (!jpeg_ || Name != name_ || Format != format_ || CoverWidth != 0 || CoverHeight != 0) return nullptr;
  thread_.join();
  Failed = failed_;
  return std::move(jpeg_);
}

TClass TLoadImage::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TLoadImage>(
      "TLoadImage",
      {Published("ImageFileName", &TLoadImage::ImageFileName, &TLoadImage::ChangeFile),
       Published("SaveFileName", &TLoadImage::SaveFileName, &TLoadImage::SetSaveName),
       Published("Compression", &TLoadImage::Compression, &TLoadImage::SetCompression),
       Published("ShowTiffSize", &TLoadImage::ShowTiffSize, &TLoadImage::SetShowSize),
       Published("ImageCount", &TLoadImage::ImageCount, &TLoadImage::SetImageCount),
       Published("ImageNumber", &TLoadImage::ImageNumber, &TLoadImage::SetImageNumber),
       Published("ImageError", &TLoadImage::ImageError, &TLoadImage::SetImageError),
       Published("OverWrite", &TLoadImage::OverWrite, &TLoadImage::SetOverWrite),
       Published("FitWindow", &TLoadImage::FitWindow, &TLoadImage::SetFitWindow),
       Published("FitWidth", &TLoadImage::FitWidth, &TLoadImage::SetFitWidth),
       Published("Crop", &TLoadImage::Crop, &TLoadImage::SetCropped),
       Published("MoreBlack", &TLoadImage::MoreBlack, &TLoadImage::SetMoreBlack),
       Published("MoreWhite", &TLoadImage::MoreWhite, &TLoadImage::SetMoreWhite),
       Published("AlternateExt", &TLoadImage::AlternateExt, &TLoadImage::SetAlternateExt),
       Published("ReScale", &TLoadImage::ReScale, &TLoadImage::ScaleIt),
       Published("MagRatio", &TLoadImage::MagRatio, &TLoadImage::SetMagnification),
       Published("MagStep", &TLoadImage::MagStep, &TLoadImage::SetMagStepInt),
       Published("ScrollerX", &TLoadImage::ScrollerX, &TLoadImage::SetScrollerX),
       Published("ScrollerY", &TLoadImage::ScrollerY, &TLoadImage::SetScrollerY),
       Published("ScrollBoxW", &TLoadImage::ScrollBoxW, &TLoadImage::SetScrollBoxW),
       Published("ScrollBoxH", &TLoadImage::ScrollBoxH, &TLoadImage::SetScrollBoxH),
       Published("SaveCroppedArea", &TLoadImage::SaveCroppedArea, &TLoadImage::SetSaveArea),
       Published("ImageLoaded", &TLoadImage::ImageLoaded, &TLoadImage::SetFileLoaded),
       Published("Invert", &TLoadImage::Invert, &TLoadImage::InvertTheBitMap),
       Published("FlipV", &TLoadImage::FlipV, &TLoadImage::FlipitV),
       Published("FlipH", &TLoadImage::FlipH, &TLoadImage::FlipitH),
       Published("Rotate180", &TLoadImage::Rotate180, &TLoadImage::RotateIt180),
       Published("RotateCW90", &TLoadImage::RotateCW90, &TLoadImage::RotateRight90),
       Published("RotateCCW90", &TLoadImage::RotateCCW90, &TLoadImage::RotateIt270),
       Published("Expand", &TLoadImage::Expand, &TLoadImage::SetExpand),
       Published("CopyToClipBoard", &TLoadImage::CopyToClipBoard, &TLoadImage::SetCopyToClipBoard),
       Published("CopyFromClipBoard", &TLoadImage::CopyFromClipBoard, &TLoadImage::SetCopyFromClipBoard),
       Published("CountImagesinFile", &TLoadImage::CountImagesinFile, &TLoadImage::CountImages),
       Published("ThumbNail", &TLoadImage::ThumbNail, &TLoadImage::MakeThumb),
       Published("Version", &TLoadImage::Version, nullptr)});
  return &info;
}

TLoadImage::TLoadImage(TComponent* AOwner)
    : TImage(AOwner), workingPicture_(new TPicture), screenBits_(ScreenBitsPerPixel()) {
  WatchWorkingPicture();
  SetBounds(Left(), Top(), 160, 160);
  SharedViewRect = kNoRect;
  ThumbnailMade = false;
  version_ = std::string("Version ") + "2.4" + "G";
}

TLoadImage::~TLoadImage() {
  std::erase_if(WrittenCopies(), [this](const WrittenCopy& Copy) { return Copy.writer == this; });
  delete savedArea_;
  delete thumbnail_;
  delete workingPicture_;
}

void TLoadImage::Loaded() {
  inherited::Loaded();
  SetDesignedSize(Top(), Left(), Width(), Height());
  SetStretch(false);
  SetAutoSize(false);
  SetCenter(false);
}

void TLoadImage::SetDesignedSize(int ATop, int ALeft, int AWidth, int AHeight) {
  designedTop_ = ATop;
  designedLeft_ = ALeft;
  designedWidth_ = AWidth;
  designedHeight_ = AHeight;
}

void TLoadImage::GetDesignedSize(int& ATop, int& ALeft, int& AWidth, int& AHeight) const {
  ATop = designedTop_;
  ALeft = designedLeft_;
  AWidth = designedWidth_;
  AHeight = designedHeight_;
}

void TLoadImage::WatchWorkingPicture() {
  workingPicture_->OnChange = TNotifyEvent([this](TObject*) { ++workingChanges_; });
}

void TLoadImage::InstallWorkingPicture(TPicture* Picture) {
  delete workingPicture_;
  workingPicture_ = Picture;
  WatchWorkingPicture();
  ++workingChanges_;
}

void TLoadImage::ForgetWrittenCopy(const std::string& Name) {
  std::erase_if(WrittenCopies(), [&](const WrittenCopy& Copy) { return SameName(Copy.name, Name); });
}

void TLoadImage::RememberWrittenCopy(const std::string& Name) {
  ForgetWrittenCopy(Name);
  if (!ReadsBackAsItIs(WorkingBitmap())) return;
  StampNow(Name);
  WrittenCopy copy{Name, this, workingChanges_, {}, 0};
  if (FileStamp(Name, copy.time, copy.size)) WrittenCopies().push_back(copy);
}

bool TLoadImage::HoldsWrittenCopy(const std::string& Name) const {
  for (const WrittenCopy& copy : WrittenCopies()) {
    if (copy.writer != this || !SameName(copy.name, Name)) continue;
    FILETIME time{};
    uint64_t size = 0;
    return copy.changes == workingChanges_ && FileStamp(Name, time, size) && size == copy.size &&
           CompareFileTime(&time, &copy.time) == 0;
  }
  return false;
}

TBitmap* TLoadImage::WorkingBitmap() const { return dynamic_cast<TBitmap*>(workingPicture_->Graphic()); }

TBitmap* TLoadImage::ShownBitmap() const { return dynamic_cast<TBitmap*>(Picture()->Graphic()); }

// ---------------------------------------------------------------------------
// Properties.

void TLoadImage::SetCompression(WORD Value) {
  if (Value != 0) compression_ = Value;
}

void TLoadImage::SetAlternateExt(const std::string& Text) {
  if (Text.empty()) return;
  alternateExt_ = Text[0] == '.' ? Text : "." + Text;
}

void TLoadImage::SetFitWindow(bool Value) {
  fitWindow_ = Value;
  fitWidth_ = false;
  SharedViewRect = kNoRect;
  ReDraw(SharedViewRect, crop_, !fitWindow_);
}

void TLoadImage::SetCropped(bool Value) {
  crop_ = Value;
  SharedViewRect = kNoRect;
  ReDraw(SharedViewRect, crop_, !fitWindow_);
}

void TLoadImage::SetFitWidth(bool Value) {
  fitWidth_ = Value;
  const int pictureWidth = workingPicture_->Width();
  if (!imageLoaded_ || scrollBoxW_ <= 0 || pictureWidth <= 0) return;
  fitWindow_ = false;
  if (Value) {
    SharedViewRect = kNoRect;
    const int height = int(Trunc(double(workingPicture_->Height()) * scrollBoxW_ / pictureWidth));
    // A wide, low picture would leave no height after the margin: it then
    // fits by its width alone.
    SetDesignedSize(0, 0, scrollBoxW_ - 4, height - 50 > 0 ? height - 50 : std::max(height, 1));
  }
  ReDraw(SharedViewRect, false, false);
}

void TLoadImage::SetMoreBlack(bool Value) {
  moreBlack_ = Value;
  if (!Value) return;
  moreWhite_ = false;
  ReDraw(SharedViewRect, crop_, !fitWindow_);
}

void TLoadImage::SetMoreWhite(bool Value) {
  moreWhite_ = Value;
  if (!Value) return;
  moreBlack_ = false;
  ReDraw(SharedViewRect, crop_, !fitWindow_);
}

void TLoadImage::SetFileLoaded(bool Value) {
  imageLoaded_ = Value;
  anyImageLoaded_ = Value;
  if (!Value) return;
  SetBounds(Left(), Top(), workingPicture_->Width(), workingPicture_->Height());
  fileName_ = "xxx.tif";
  SharedViewRect = kNoRect;
  Picture()->Assign(workingPicture_);
  ReDraw(SharedViewRect, false, true);
  SizeAndShow();
}

// ---------------------------------------------------------------------------
// Loading.

void TLoadImage::ChangeFile(const std::string& Name) {
  SharedViewRect = kNoRect;
  anyImageLoaded_ = false;
  ResetFile(Name, SharedViewRect, crop_, !fitWindow_);
}

void TLoadImage::ResetFile(const std::string& Name, TRect Rect, bool CropOn, bool ActualSize) {
  HourGlass wait;
  // A decode ahead serves this load or none.
  struct DropAhead {
    std::unique_ptr<TDecodeAhead>& ahead;
    ~DropAhead() { ahead.reset(); }
  } dropAhead{decodeAhead_};
  imageError_ = false;
  errorShown_ = false;
  warning_.clear();
  loadedReduction_ = 1;
  Repaint();
  DropCropTool();
  fileName_ = Name;
  // A working copy that this component wrote from the picture it still
  // holds is that picture: it stays, unchanged. Anything else is a new
  // picture.
  const bool kept = !Name.empty() && HoldsWrittenCopy(Name);
  if (!kept) InstallWorkingPicture(new TPicture);

  if (Name.empty()) {
    Hide();
    Picture()->Assign(nullptr);
    anyImageLoaded_ = false;
    imageLoaded_ = false;
    viewScale_ = 0;
    Invalidate();
    return;
  }

  if (imageNumber_ == 0) imageNumber_ = 1;
  ThumbnailMade = false;
  anyImageLoaded_ = false;
  bool handled = false;
  int code = 0;
  std::string reason;
  // The BMP class raises for a missing or damaged file.
  std::exception_ptr raised;
  auto load = [&](const std::string& Key) {
    handled = false;
    code = 0;
    reason.clear();
    raised = nullptr;
    try {
      LoadWithKit(Name, Key, handled, code, reason);
    } catch (const std::exception& E) {
      raised = std::current_exception();
      statusText_ = E.what();
    }
  };
  auto loaded = [this] {
    TBitmap* working = WorkingBitmap();
    return working && working->HandleAllocated();
  };
  if (!kept) {
    const std::string key = ExtensionKey(Name);
    load(key);
    // The extension chooses the reader; a file it refuses that starts with
    // another format's signature (a PNG named .jpg) is read as that format.
    if (!loaded()) {
      const std::string signature = SignatureKey(Name);
      const std::string tried = (key == ".JPE") ? ".JPG" : key;
      // A file of no reader's extension was tried as TIFF already.
      const bool triedTiff = tried == ".TIF" || !handled;
      if (!signature.empty() && signature != tried && !(signature == ".TIF" && triedTiff)) {
        imageError_ = false;
        errorShown_ = false;
        statusText_.clear();
        workingPicture_->Assign(nullptr);
        load(signature);
      }
    }
  }
  if (raised) {
    // The load ends as a failed one (empty picture, error state) before the
    // caller hears.
    workingPicture_->Assign(nullptr);
    imageError_ = true;
    FinishLoad(Rect, CropOn, ActualSize);
    std::rethrow_exception(raised);
  }

  TBitmap* working = WorkingBitmap();
  if (working && working->HandleAllocated()) {
    SetBounds(Left(), Top(), workingPicture_->Width(), workingPicture_->Height());
    anyImageLoaded_ = true;
  } else if (code > 0) {
    imageError_ = true;
    statusText_ = reason.empty() ? KitErrorText(code) : reason;
  }
  FinishLoad(Rect, CropOn, ActualSize);
}

void TLoadImage::FinishLoad(TRect Rect, bool CropOn, bool ActualSize) {
  cropRect_ = Rect;
  cropFlag_ = CropOn;
  actualSize_ = ActualSize;
  cropValid_ = CheckCropRect();
  // The parent's alignment held while the control is hidden and shown again
  // with its new picture: a scroll box works out its range once, at the end.
  TAlignHeld held(Parent());
  Hide();
  Picture()->Assign(workingPicture_);
  SizeAndShow();
  imageLoaded_ = true;
}

// Runs every reader whose key matches; Handled tells whether any read the
// file, Code is the error code of the last one that ran (with Reason, a
// reader's own text for it, when it has one).
void TLoadImage::LoadWithKit(const std::string& Name, const std::string& Key, bool& Handled, int& Code,
                             std::string& Reason) {
  const char* name = Name.c_str();
  const int show = showTiffSize_ ? 1 : 0;
  DWORD scratch = 0;
  // A reader that gives no bitmap and no code still failed.
  auto take = [&](HBITMAP Bitmap, int Error) {
    workingPicture_->Bitmap()->SetHandle(Bitmap);
    Code = (Bitmap || Error > 0) ? Error : int(pixio::kErrFailed);
    Reason.clear();
  };

  if (Key == ".BMP") {
    // Through the bitmap class itself: a BMP file under another name (read
    // by its signature) is no less one.
    workingPicture_->Bitmap()->LoadFromFile(Name);
    Handled = true;
  }
  if (Key == ".JPG" || Key == ".JPE") {
    Handled = true;
    const TJPEGPixelFormat format = JpegFormatFor(screenBits_);
    std::exception_ptr failed;
    std::unique_ptr<TJPEGImage> jpeg;
    if (decodeAhead_) jpeg = decodeAhead_->Take(Name, format, coverWidth_, coverHeight_, failed);
    const bool decoded = jpeg != nullptr;
    if (!decoded) jpeg = NewJpegDecoder(format, coverWidth_, coverHeight_);
    try {
      statusText_ = "JPEG LOADED!";
      if (failed) std::rethrow_exception(failed);
      if (!decoded) jpeg->LoadFromFile(Name);
      loadedReduction_ = jpeg->Reduction();
      warning_ = jpeg->Warning();
      if (!warning_.empty()) statusText_ = Name + ": " + warning_;
    } catch (const std::exception& E) {
      // A JPEG that fails keeps its own reason; anything else named .jpg
      // is tried as TIFF below, which then has the last word.
      Handled = StartsWithSignature(Name, "\xFF\xD8\xFF");
      statusText_ = "failed to load JPEG " + Name;
      if (Handled) {
        imageError_ = true;
        statusText_ += ": " + std::string(E.what());
      }
    }
    workingPicture_->Bitmap()->Assign(jpeg.get());
  }
  // A GIF or PNG file that gives no picture keeps its reader's reason; a
  // file of another kind under that name is tried as TIFF below.
  if (Key == ".GIF") {
    HBITMAP bitmap = LoadGIFIntoBitmap(name, 0, &scratch);
    take(bitmap, ImgError());
    if (bitmap || StartsWithSignature(Name, "GIF8")) Handled = true;
  }
  if (Key == ".PNG") {
    std::unique_ptr<TBitmap> bitmap(ReadGraphicFileAsBitmap(Name));
    if (bitmap) {
      TBitmap* working = workingPicture_->Bitmap();
      working->SetHandle(bitmap->ReleaseHandle());
      working->SetPalette(bitmap->ReleasePalette());
      Handled = true;
    } else if (StartsWithSignature(Name, "\x89PNG")) {
      take(nullptr, ImgError());
      Handled = true;
    }
  }
  if (Key == ".TGA") {
    // The TGA library keeps its own error code: the kit's may belong to an
    // earlier, unrelated failure.
    BoxWatch box;
    HBITMAP bitmap = LoadTGAIntoBitmap(name, show);
    take(bitmap, 0);
    Handled = true;
    if (!bitmap) {
      char text[64] = {};
      const DWORD tgaCode = GetTGAError();
      Reason = tgaCode ? GetTGAErrorString(text, tgaCode) : KitErrorText(Code);
      // The library refuses a picture beyond its limit with its allocation
      // code: to the user, the image is too large.
      if (tgaCode == kTgaTooLarge) Reason = KitErrorText(pixio::kErrTooLarge);
      // The library may have told the user in its own box already.
      errorShown_ = box.Opened();
    }
  }
  const std::string alternate = UpperCase(alternateExt_);
  if (Key == ".TIF" || (!alternate.empty() && (Key == alternate || UpperCase(ExtractFileExt(Name)) == alternate))) {
    HBITMAP bitmap = LoadTiffIntoBitmap(name, imageNumber_ - 1, show);
    const int error = TiffError();
    imageCount_ = GetNumberOfImagesInTiffFile(name);
    take(bitmap, error);
    Handled = true;
  }
  if (Key == ".DCX") {
    HBITMAP bitmap = LoadDCXIntoBitmap(name, imageNumber_ - 1, &scratch);
    const int error = ImgError();
    imageCount_ = GetNumberOfImagesInDCXFile(name);
    take(bitmap, error);
    Handled = true;
  }
  if (Key == ".PCX") {
    HBITMAP bitmap = LoadPCXIntoBitmap(name, &scratch);
    take(bitmap, ImgError());
    Handled = true;
  }
  if (Key == ".WMF" || Key == ".EMF") {
    HBITMAP bitmap = LoadMetaFileIntoBitmap(name);
    take(bitmap, ImgError());
    Handled = true;
  }
  if (Key == ".TXT") {
    HBITMAP bitmap = LoadASCIIFile(name, 1);
    take(bitmap, ImgError());
    Handled = true;
  }
  if (!Handled) {
    // Unknown extensions, and GIF, JPEG or PNG files that gave no picture,
    // are tried as TIFF files.
    HBITMAP bitmap = LoadTiffIntoBitmap(name, 0, show);
    const int error = TiffError();
    imageCount_ = GetNumberOfImagesInTiffFile(name);
    take(bitmap, error);
  }
}

void TLoadImage::SetCoverSize(int Width, int Height) {
  coverWidth_ = Width;
  coverHeight_ = Height;
}

TBitmap* TLoadImage::ReadGraphicFileAsBitmap(const std::string& Name) {
  // The kit decodes straight into the bitmap's rows: the packed DIB that
  // ReadGraphicFile gives would be one more full copy of the picture.
  HBITMAP bitmap = LoadPNGIntoBitmap(Name.c_str());
  if (!bitmap) return nullptr;
  auto* result = new TBitmap;
  result->SetHandle(bitmap);
  return result;
}

TBitmap* TLoadImage::PackedDibToBitmap(HGLOBAL Dib) {
  if (!Dib) return nullptr;
  const SIZE_T size = GlobalSize(Dib);
  auto* base = static_cast<const uint8_t*>(GlobalLock(Dib));
  if (!base) return nullptr;
  struct Unlock {
    HGLOBAL h;
    ~Unlock() { GlobalUnlock(h); }
  } unlock{Dib};
  if (size < sizeof(DWORD)) return nullptr;

  const DWORD headerSize = *reinterpret_cast<const DWORD*>(base);
  int64_t width = 0, height = 0;
  int bitCount = 0;
  size_t colors = 0, entrySize = 0, masks = 0;
  if (headerSize == sizeof(BITMAPCOREHEADER) && size >= headerSize) {
    const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(base);
    width = core->bcWidth;
    height = core->bcHeight;
    bitCount = core->bcBitCount;
    if (bitCount != 24) colors = size_t(1) << std::min(bitCount, 8);
    entrySize = sizeof(RGBTRIPLE);
  } else if (headerSize >= 36 && size >= sizeof(BITMAPINFOHEADER)) {
    const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(base);
    width = info->biWidth;
    height = info->biHeight;
    bitCount = info->biBitCount;
    colors = info->biClrUsed;
    if (colors == 0 && bitCount <= 8) colors = size_t(1) << bitCount;
    entrySize = sizeof(RGBQUAD);
    if (info->biCompression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER)) masks = 12;
    else if (info->biCompression != BI_RGB && info->biCompression != BI_BITFIELDS) return nullptr;
  } else {
    return nullptr;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return nullptr;
  if (width <= 0 || height == 0 || width > 65535 || height > 65535 || height < -65535 || colors > 256)
    return nullptr;
  const size_t rows = size_t(height < 0 ? -height : height);
  const size_t stride = ((size_t(width) * size_t(bitCount) + 31) / 32) * 4;
  const size_t tableAt = headerSize + masks;
  const size_t bitsAt = tableAt + colors * entrySize;
  if (bitsAt > size || stride * rows > size - bitsAt) return nullptr;

  // The palette of the colour table, as the table stands in the block.
  HPALETTE palette = nullptr;
  if (colors > 0) {
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + colors * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = WORD(colors);
    for (size_t i = 0; i < colors; ++i) {
      const uint8_t* entry = base + tableAt + i * entrySize;  // blue, green, red
      logical->palPalEntry[i] = PALETTEENTRY{entry[2], entry[1], entry[0], 0};
    }
    palette = CreatePalette(logical);
  }

  // A DIB section of the block's own layout takes the pixels as they are: a
  // device bitmap would convert them into a copy of the screen's depth (a
  // third larger on true-colour screens, fewer colours on palette ones).
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(base), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && !bits) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (bitmap) std::memcpy(bits, base + bitsAt, stride * rows);
  if (!bitmap) {
    if (palette) DeleteObject(palette);
    return nullptr;
  }
  auto* result = new TBitmap;
  result->SetHandle(bitmap);
  result->SetPalette(palette);
  return result;
}

// ---------------------------------------------------------------------------
// Showing.

// The crop rectangle kept inside the picture, right and bottom exclusive:
// a selection dragged past an edge stops at that edge.
bool TLoadImage::CheckCropRect() {
  TBitmap* working = WorkingBitmap();
  const int w = working ? working->Width() : 0;
  const int h = working ? working->Height() : 0;
  cropRect_.left = std::clamp(int(cropRect_.left), 0, w);
  cropRect_.top = std::clamp(int(cropRect_.top), 0, h);
  cropRect_.right = std::clamp(int(cropRect_.right), 0, w);
  cropRect_.bottom = std::clamp(int(cropRect_.bottom), 0, h);
  return cropRect_.left < cropRect_.right && cropRect_.top < cropRect_.bottom;
}

void TLoadImage::ReDraw(TRect Rect, bool CropOn, bool ActualSize) {
  HourGlass wait;
  if (fileName_.empty()) return;
  DropCropTool();
  cropRect_ = Rect;
  cropFlag_ = CropOn;
  actualSize_ = ActualSize;
  cropValid_ = CheckCropRect();
  TAlignHeld held(Parent());  // as in FinishLoad
  if (ActualSize) Hide();
  Picture()->Assign(workingPicture_);
  SizeAndShow();
}

void TLoadImage::SizeAndShow() {
  // The tool's saved pixels belong to the picture about to be replaced.
  DropCropTool();
  TBitmap* shown = ShownBitmap();
  const bool cropping = cropValid_ && cropFlag_;
  int sx = 0, sy = 0, w = 0, h = 0;
  if (shown && !shown->Empty()) {
    if (cropping) {
      sx = cropRect_.left;
      sy = cropRect_.top;
      w = cropRect_.right - cropRect_.left;
      h = cropRect_.bottom - cropRect_.top;
    } else {
      w = shown->Width();
      h = shown->Height();
    }
  }
  // Nothing to place: an empty picture, or no room in the designed bounds.
  if (w <= 0 || h <= 0 || (!actualSize_ && (designedWidth_ <= 0 || designedHeight_ <= 0))) {
    Show();
    return;
  }

  int newWidth, newHeight;
  if (actualSize_) {
    viewScale_ = 1.0;
    newWidth = w;
    newHeight = h;
  } else {
    hFactor_ = double(designedWidth_) / w;
    vFactor_ = double(designedHeight_) / h;
    viewScale_ = std::min(hFactor_, vFactor_);
    newWidth = FitSide(viewScale_ * w, designedWidth_);
    newHeight = FitSide(viewScale_ * h, designedHeight_);
  }
  const int offsetX = std::max((designedWidth_ - newWidth) / 2, 0);
  const int offsetY = std::max((designedHeight_ - newHeight) / 2, 0);

  if (viewScale_ != 1.0 || cropping) {
    // The source area (stretched, or cut out 1:1) goes into a new bitmap of
    // the shown one's layout, which then takes its place.
    HBITMAP source = shown->ReadHandle();
    HBITMAP made = CreateLikeBitmap(source, newWidth, newHeight);
    if (made) {
      {
        MemoryDC from(source);
        MemoryDC to(made);
        if (BitmapDepth(source) != 1) {
          SetStretchBltMode(to.dc(), COLORONCOLOR);
        } else {
          if (moreWhite_) SetStretchBltMode(to.dc(), WHITEONBLACK);
          if (moreBlack_) SetStretchBltMode(to.dc(), BLACKONWHITE);
        }
        RECT all{0, 0, newWidth, newHeight};
        FillRect(to.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (viewScale_ != 1.0)
          StretchBlt(to.dc(), 0, 0, newWidth, newHeight, from.dc(), sx, sy, w, h, SRCCOPY);
        else
          BitBlt(to.dc(), 0, 0, std::min(w, newWidth), std::min(h, newHeight), from.dc(), sx, sy, SRCCOPY);
      }
      shown->SetHandle(made);
    }
  } else {
    shown->SetSize(newWidth, newHeight);
  }
  SetBounds(designedLeft_ + offsetX, designedTop_ + offsetY, newWidth, newHeight);
  Show();
}

void TLoadImage::HideNow() {
  Hide();
  if (Parent()) Parent()->Update();
}

void TLoadImage::ReplaceWith(TLoadImage* Other, TRect Rect, bool CropOn, bool ActualSize) {
  if (!Other) return;
  HourGlass wait;
  DropCropTool();
  fileName_ = Other->fileName_;
  workingPicture_->Assign(Other->workingPicture_);
  cropRect_ = Rect;
  cropFlag_ = CropOn;
  actualSize_ = ActualSize;
  cropValid_ = CheckCropRect();
  Hide();
  Picture()->Assign(workingPicture_);
  SizeAndShow();
}
