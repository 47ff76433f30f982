// TClipboard.
#include "clipbrd.h"

#include <cstring>

namespace {

// Opens for the length of a call.
class OpenGuard {
 public:
  // If Open throws, the guard is never constructed, so no Close runs; this matches Open, which
  // counts a call only once it has succeeded.
  explicit OpenGuard(TClipboard* Clipboard) : clipboard_(Clipboard) { clipboard_->Open(); }
  ~OpenGuard() { clipboard_->Close(); }
  OpenGuard(const OpenGuard&) = delete;
  OpenGuard& operator=(const OpenGuard&) = delete;

 private:
  TClipboard* clipboard_;
};

// Frees a handle the clipboard would have owned.
void FreeClipboardHandle(UINT Format, HANDLE Data) {
  if (!Data) return;
  // The format decides how a handle is freed: GDI objects, enhanced metafiles and global memory
  // each have their own call.
  switch (Format) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
    case CF_PALETTE:
      DeleteObject(Data);
      break;
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE:
      DeleteEnhMetaFile(HENHMETAFILE(Data));
      break;
    default:
      GlobalFree(Data);
      break;
  }
}

TClipboard*& Instance() {
  static TClipboard* clipboard = nullptr;
  return clipboard;
}

}  // namespace

ORVO_CLASS_INFO(TClipboard)

TClipboard::~TClipboard() {
  // One CloseClipboard is enough at any depth, because nested opens only raise the count.
  if (openCount_ > 0) CloseClipboard();
  if (window_) DeallocateHWnd(window_);
}

HWND TClipboard::Handle() {
  if (!window_) window_ = AllocateHWnd(nullptr);
  return window_;
}

void TClipboard::Open() {
  if (openCount_ == 0) {
    HWND owner = Handle();
    // Another program may hold it for a moment.
    bool opened = false;
    // Up to 50 tries with 10 ms after each failure, so a blocked clipboard holds the caller for
    // about half a second before the exception.
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
      opened = OpenClipboard(owner);
      if (!opened) Sleep(10);
    }
    if (!opened) throw EClipboardException("Cannot open clipboard");
    // Reset only by the outermost open, so data put within nested calls joins what the same
    // session has already added.
    emptied_ = false;
  }
  ++openCount_;
}

void TClipboard::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ == 0) CloseClipboard();
}

void TClipboard::Clear() {
  OpenGuard open(this);
  EmptyClipboard();
  emptied_ = true;
}

void TClipboard::Adding() {
  // Between one outer Open and its Close, SetAsText followed by SetAsHandle empties the clipboard
  // once and leaves both formats on it.
  if (!emptied_) {
    EmptyClipboard();
    emptied_ = true;
  }
}

void TClipboard::PutData(UINT Format, HANDLE Data) {
  // The system owns the handle only when this succeeds. On failure it is freed here, so callers
  // must not free it again.
  if (!SetClipboardData(Format, Data)) {
    FreeClipboardHandle(Format, Data);
    throw EClipboardException("Cannot put data on the clipboard");
  }
}

bool TClipboard::HasFormat(UINT Format) {
  // This test works without opening the clipboard; only the walk for CF_PICTURE needs it open.
  if (IsClipboardFormatAvailable(Format)) return true;
  if (Format != CF_PICTURE) return false;
  OpenGuard open(this);
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
    if (TPicture::SupportsClipboardFormat(f)) return true;
  return false;
}

int TClipboard::FormatCount() { return CountClipboardFormats(); }

UINT TClipboard::Formats(int Index) {
  OpenGuard open(this);
  int i = 0;
  // Passing 0 starts the enumeration and a result of 0 ends it. A negative index matches nothing
  // and ends in the exception, as one past the end does.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f), ++i)
    if (i == Index) return f;
  throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
}

std::string TClipboard::AsText() {
  OpenGuard open(this);
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return "";
  const char* text = static_cast<const char*>(GlobalLock(data));
  if (!text) return "";
  // Never past the block, whatever it holds.
  std::string result(text, strnlen(text, GlobalSize(data)));
  GlobalUnlock(data);
  return result;
}

void TClipboard::SetAsText(const std::string& Value) {
  OpenGuard open(this);
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, Value.size() + 1);
  if (!data) throw EOutOfMemory("Out of memory");
  std::memcpy(GlobalLock(data), Value.c_str(), Value.size() + 1);
  GlobalUnlock(data);
  // Called only once the block is filled, so running out of memory above leaves the old contents
  // in place.
  Adding();
  PutData(CF_TEXT, data);
}

int TClipboard::GetTextBuf(char* Buffer, int BufSize) {
  if (!Buffer || BufSize <= 0) return 0;
  std::string text = AsText();
  // One byte is kept for the terminator: with BufSize 5, "abcdef" is cut to "abcd" and 4 is
  // returned.
  int n = std::min<int>(int(text.size()), BufSize - 1);
  std::memcpy(Buffer, text.data(), size_t(n));
  Buffer[n] = '\0';
  return n;
}

HANDLE TClipboard::GetAsHandle(UINT Format) {
  OpenGuard open(this);
  return GetClipboardData(Format);
}

void TClipboard::SetAsHandle(UINT Format, HANDLE Value) {
  OpenGuard open(this);
  Adding();
  PutData(Format, Value);
}

void TClipboard::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  TGraphic* graphic = dynamic_cast<TGraphic*>(Source);
  // A picture is unwrapped to the graphic it holds, which may be null. A source that is neither
  // picture nor graphic goes to the base class.
  if (auto* picture = dynamic_cast<TPicture*>(Source)) graphic = picture->Graphic();
  else if (!graphic) {
    inherited::Assign(Source);
    return;
  }
  OpenGuard open(this);
  Adding();
  if (!graphic) return;  // an empty picture empties the clipboard
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  graphic->SaveToClipboardFormat(format, data, palette);
  if (!data) {
    if (palette) DeleteObject(palette);
    return;
  }
  try {
    // PutData frees the data itself when it fails, so the handler has only the palette left to
    // release.
    PutData(format, data);
  } catch (...) {
    if (palette) DeleteObject(palette);
    throw;
  }
  if (palette) PutData(CF_PALETTE, palette);
}

void TClipboard::AssignTo(TPersistent* Dest) {
  OpenGuard open(this);
  HPALETTE palette = IsClipboardFormatAvailable(CF_PALETTE) ? HPALETTE(GetClipboardData(CF_PALETTE)) : nullptr;
  if (auto* picture = dynamic_cast<TPicture*>(Dest)) {
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
      if (!TPicture::SupportsClipboardFormat(f)) continue;
      // A format that is listed but yields no data is passed over, and the next readable one is
      // tried.
      if (HANDLE data = GetClipboardData(f)) {
        picture->LoadFromClipboardFormat(f, data, palette);
        return;
      }
    }
    throw EInvalidGraphic("The clipboard holds no picture");
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    HANDLE data = IsClipboardFormatAvailable(CF_BITMAP) ? GetClipboardData(CF_BITMAP) : nullptr;
    if (!data) throw EInvalidGraphic("The clipboard holds no bitmap");
    bitmap->LoadFromClipboardFormat(CF_BITMAP, data, palette);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Dest)) {
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
      // The class must match exactly; a format registered for a base or derived class is not
      // taken.
      if (TPicture::ClipboardFormatClass(f) != graphic->ClassType()) continue;
      if (HANDLE data = GetClipboardData(f)) {
        graphic->LoadFromClipboardFormat(f, data, palette);
        return;
      }
    }
    throw EInvalidGraphic("The clipboard holds no " + graphic->ClassName());
  }
  inherited::AssignTo(Dest);
}

TClipboard* Clipboard() {
  TClipboard*& clipboard = Instance();
  if (!clipboard) clipboard = new TClipboard;
  return clipboard;
}

TClipboard* SetClipboard(TClipboard* NewClipboard) {
  TClipboard* old = Instance();
  // The former object is not deleted. After SetClipboard(nullptr) the next Clipboard() call makes
  // a new one.
  Instance() = NewClipboard;
  return old;
}
