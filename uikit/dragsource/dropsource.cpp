/*
 * Serves the data of an OLE drag. Payload objects come in through AssignPayload; a target's
 * requests then pass through Offer, which matches them against one static FORMATETC table before a
 * Render method makes a fresh copy for the receiver. GetData, QueryGetData and EnumFormatEtc share
 * that check, so they accept the same formats. The rich-text entry, its slot format and the class
 * factory exist only after InitializeUnit, which FormatEntries, SlotFormat and DropSourceFactory
 * run themselves. Payload objects are borrowed and must live as long as requests can arrive.
 */
#include "dropsource.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "droppayload.h"
#include "forms.h"

TComObject* CreateDropSourceObject(TComObjectFactory* Factory);

namespace {
// The entries of the FORMATETC table.
enum { feFileList, feFileListIcon, feUnicodeText, feText, feEnhMetafile, feBitmap, feRichText };
}  // namespace

// ---------------------------------------------------------------------------
// The unit's module-wide data.

namespace DragDrop {

// The order matters: RichTextIndex picks its name by position, so a name inserted before it shifts
// that index. A repeated name is harmless, since RegisterClipboardFormat returns the same number
// for the same name.
const char* const RegisteredFormatNames[RegisteredFormatCount] = {
    "Shell IDList Array", "Shell Object Offsets", "Net Resource", "FileGroupDescriptor", "FileContents",
    "FileGroupDescriptor", "FileGroupDescriptorW", "FileName", "FileNameW", "PrinterFriendlyName", "FileNameMap",
    "FileNameMapW", "Preferred DropEffect", "text/plain", "text/richtext", "image/x-xbitmap",
    "application/postscript", "audio/aiff", "audio/basic", "audio/wav", "audio/x-wav", "image/gif", "image/pjpeg",
    "image/jpeg", "image/tiff", "image/x-png", "image/bmp", "image/x-jg", "video/avi", "video/mpeg",
    "application/fractals", "application/octet-stream", "application/octet-stream", "application/pdf",
    "audio/x-aiff", "audio/x-pn-realaudio", "image/xbm", "video/quicktime", "video/x-msvideo", "video/x-sgi-movie",
    "text/html", "Rich Text Format", "Rich Text Format Without Objects", "RichEdit Text and Objects"};

namespace {

constexpr int RichTextIndex = 41;

UINT registeredFormats[RegisteredFormatCount] = {};

// Indexed by TSourceType. The 0 at slot 3 is filled by InitializeUnit, because a registered
// format's number is known only at run time.
UINT slotFormats[DropSlotCount] = {CF_HDROP, CF_UNICODETEXT, CF_TEXT, 0, CF_BITMAP, CF_DIB, CF_ENHMETAFILE,
                                   CF_METAFILEPICT};

// Rows follow the fe constants, so both lists must change together. Enumerators keep pointers into
// this array and rely on its static storage.
FORMATETC formatEntries[FormatEntryCount] = {
    {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
    {CF_HDROP, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL},
    {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
    {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
    {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF},
    {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI},
    {0, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},  // rich text, made at start-up
};

int windowsNTOverride = -1;
bool unitInitialized = false;
TComObjectFactory* factory = nullptr;

}  // namespace

bool IsWindowsNT() {
  if (windowsNTOverride >= 0) return windowsNTOverride != 0;
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return false;
#pragma GCC diagnostic pop
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void SetWindowsNTForTesting(int Value) { windowsNTOverride = Value; }

TShiftState KeysToShiftState(DWORD KeyState) {
  TShiftState shift;
  if (KeyState & MK_SHIFT) shift.Include(ssShift);
  if (KeyState & MK_CONTROL) shift.Include(ssCtrl);
  if (KeyState & MK_LBUTTON) shift.Include(ssLeft);
  if (KeyState & MK_RBUTTON) shift.Include(ssRight);
  if (KeyState & MK_MBUTTON) shift.Include(ssMiddle);
  return shift;
}

void RegisterDragDropFormats() {
  for (int i = 0; i < RegisteredFormatCount; ++i) registeredFormats[i] = RegisterClipboardFormatA(RegisteredFormatNames[i]);
}

UINT RegisteredFormat(int Index) {
  return Index >= 0 && Index < RegisteredFormatCount ? registeredFormats[Index] : 0;
}

UINT RichTextFormat() { return registeredFormats[RichTextIndex]; }

UINT SlotFormat(TSourceType Slot) {
  InitializeUnit();
  // The unsigned cast turns a negative slot into a huge number, so one comparison rejects both
  // ends of the range.
  return unsigned(Slot) < DropSlotCount ? slotFormats[Slot] : 0;
}

const FORMATETC* FormatEntries() {
  InitializeUnit();
  return formatEntries;
}

TComObjectFactory* DropSourceFactory() {
  InitializeUnit();
  return factory;
}

void InitializeUnit() {
  if (unitInitialized) return;
  unitInitialized = true;
  RegisterDragDropFormats();
  factory = new TComObjectFactory(ComServer(), CreateDropSourceObject, CLSID_DropSource, "",
                                  "Orvo drag source and data object", ciMultiInstance);
  // Rich text differs from plain text only in its format number, so the row is copied and
  // renumbered. RichTextFormat reads what RegisterDragDropFormats stored, so registration has to
  // come first. Registered numbers lie in 0xC000 to 0xFFFF and fit the 16-bit CLIPFORMAT.
  formatEntries[feRichText] = formatEntries[feText];
  formatEntries[feRichText].cfFormat = CLIPFORMAT(RichTextFormat());
  slotFormats[dsRichText] = RichTextFormat();
}

void FinalizeUnit() {
  if (!unitInitialized) return;
  delete factory;
  factory = nullptr;
  // Clearing the flag lets a later accessor run the start-up again and make a new factory.
  unitInitialized = false;
}

}  // namespace DragDrop

TComObject* CreateDropSourceObject(TComObjectFactory* Factory) { return new TDropSource(Factory); }

// ---------------------------------------------------------------------------
// TDropObj

ORVO_CLASS_INFO(TDropObj)

void TDropObj::SetPayload(TSourceType Slot, TObject* Object) {
  if (unsigned(Slot) >= DropSlotCount) throw EListError(Format("List index out of bounds (%d)", int(Slot)));
  payload_[Slot] = Object;
}

TObject* TDropObj::GetDropPayload(TSourceType Slot) const {
  return unsigned(Slot) < DropSlotCount ? payload_[Slot] : nullptr;
}

// ---------------------------------------------------------------------------
// TDropSource

ORVO_CLASS_INFO(TDropSource)

TDropSource::TDropSource(TDropSourceOwner* Owner) : payload_(nullptr), owner_(Owner) {
  // Checked before anything is allocated: a constructor that throws does not run its own
  // destructor, so a container made earlier would leak.
  if (!Owner) throw EDragDropOleError("Create, owner MUST be specified.");
  DragDrop::InitializeUnit();
  payload_ = new TDropObj;
}

TDropSource::TDropSource(TComObjectFactory* Factory) : TComObject(Factory), payload_(new TDropObj) {}

TDropSource::~TDropSource() { delete payload_; }

IUnknown* TDropSource::GetInterface(REFIID IID) {
  // Both interfaces derive from IUnknown, and COM requires a single IUnknown identity per object,
  // so that request takes the IDropSource path each time.
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDropSource)) return static_cast<IDropSource*>(this);
  if (IsEqualIID(IID, IID_IDataObject)) return static_cast<IDataObject*>(this);
  return nullptr;
}

void TDropSource::AssignPayload(TSourceTypes Formats, TDropObj* Container) {
  // The formats accumulate even when Container is null or its slot is empty. Such a slot is marked
  // present but holds no object, and Renderable keeps it from being offered.
  formats_ += Formats;
  if (!Container) return;
  for (int slot = 0; slot < DropSlotCount; ++slot) {
    const auto s = TSourceType(slot);
    // The first object wins: if an earlier call filled dsText, a later container's dsText object
    // is ignored, while its dsBitmap object still goes into an empty slot.
    if (Formats.Contains(s) && !payload_->GetDropPayload(s)) payload_->SetPayload(s, Container->GetDropPayload(s));
  }
}

TObject* TDropSource::SlotPayload(TSourceType Slot) const {
  return formats_.Contains(Slot) ? payload_->GetDropPayload(Slot) : nullptr;
}

// IDropSource

HRESULT TDropSource::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  // Escape is tested first, so it cancels even while the left button is still down.
  if (EscapePressed) return DRAGDROP_S_CANCEL;
  if (KeyState & MK_LBUTTON) return S_OK;
  try {
    // Runs before OLE calls the target's Drop, so the handler acts ahead of the transfer. An
    // object made by the class factory has no owner and skips it.
    if (owner_ && owner_->DropAccepted()) owner_->DragBeforeDrop();
  } catch (...) {
    // The handler failed: report it and drop nothing.
    ApplicationHandleException(this);
    return DRAGDROP_S_CANCEL;
  }
  return DRAGDROP_S_DROP;
}

HRESULT TDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// Rendering.

namespace {

// A zero-filled global block of Size bytes, locked while the writer runs;
// null (and nothing left allocated) when memory fails.
template <class Writer>
HGLOBAL MakeBlock(SIZE_T Size, Writer Write) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, Size);
  if (!block) return nullptr;
  auto* p = static_cast<unsigned char*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  Write(p, Size);
  GlobalUnlock(block);
  return block;
}

TStrings* StringsOf(TObject* Object) { return dynamic_cast<TStrings*>(Object); }

// Converts ANSI text into at most Room UTF-16 units (no zero written);
// returns the units written.
size_t ToUtf16(const std::string& Text, char16_t* Out, size_t Room) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  if (Text.empty() || Room == 0) return 0;
  // The first call only measures. With an explicit length no terminator is counted or written, so
  // the zero must come from the caller's buffer.
  const int n = MultiByteToWideChar(CP_ACP, 0, Text.data(), int(Text.size()), nullptr, 0);
  if (n <= 0) return 0;
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, Text.data(), int(Text.size()), wide.data(), n);
  const size_t units = std::min(wide.size(), Room);
  std::memcpy(Out, wide.data(), units * sizeof(char16_t));
  return units;
}

}  // namespace

HGLOBAL TDropSource::RenderFileList() const {
  TStrings* list = StringsOf(SlotPayload(dsFileList));
  if (!list) return nullptr;
  const std::string text = list->Text();
  const bool wide = DragDrop::IsWindowsNT();
  std::vector<std::string> names;
  for (int i = 0; i < list->Count(); ++i) names.push_back(list->Strings(i));
  // The size comes from the joined text, where CR LF adds two bytes to each name, while the writer
  // gets the names one by one. Names a.txt and b.txt give 14.
  return MakeBlock(droppayload::FileListBlockSize(text.size()), [&](unsigned char* p, SIZE_T Size) {
    droppayload::WriteFileList(p, Size, wide, names, ToUtf16);
  });
}

HGLOBAL TDropSource::RenderUnicodeText() const {
  TStrings* list = StringsOf(SlotPayload(dsUnicodeText));
  if (!list) return nullptr;
  const std::string text = list->Text();
  // Two bytes for each ANSI byte, plus four. Text of 4 bytes gives 12 bytes, or 6 units; the
  // writer may fill 5, so the last unit stays zero.
  return MakeBlock(text.size() * 2 + 4, [&](unsigned char* p, SIZE_T Size) {
    // The zero fill leaves the text's zero.
    ToUtf16(text, reinterpret_cast<char16_t*>(p), Size / 2 - 1);
  });
}

HGLOBAL TDropSource::RenderText(TSourceType Slot) const {
  TStrings* list = StringsOf(SlotPayload(Slot));
  if (!list) return nullptr;
  const std::string text = list->Text();
  // The four spare bytes stay zero after the copy and terminate the text. Plain and rich text
  // share this path because only their format numbers differ.
  return MakeBlock(text.size() + 4, [&](unsigned char* p, SIZE_T Size) {
    std::memcpy(p, text.data(), std::min<SIZE_T>(text.size(), Size - 1));
  });
}

HBITMAP TDropSource::RenderBitmap() const {
  auto* bitmap = dynamic_cast<TBitmap*>(SlotPayload(dsBitmap));
  if (!bitmap || bitmap->Empty()) return nullptr;
  const int w = bitmap->Width(), h = bitmap->Height();
  HDC screen = GetDC(nullptr);
  // Must be made from the screen DC: a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with it would lose the colours.
  HBITMAP copy = CreateCompatibleBitmap(screen, w, h);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!copy || !dc) {
    if (copy) DeleteObject(copy);
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, copy);
  TCanvas* source = bitmap->Canvas();
  source->Lock();
  const bool copied = BitBlt(dc, 0, 0, w, h, source->Handle(), 0, 0, SRCCOPY) != 0;
  source->Unlock();
  // The copy has to leave the DC first: GDI will not delete a bitmap that is still selected, nor
  // let another DC select it.
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!copied) {
    DeleteObject(copy);
    return nullptr;
  }
  return copy;
}

HENHMETAFILE TDropSource::RenderMetafile() const {
  auto* metafile = dynamic_cast<TMetafile*>(SlotPayload(dsEnhMetafile));
  if (!metafile || !metafile->Handle()) return nullptr;
  // The receiver frees what it gets, so the payload's own handle is not handed out. Its bits are
  // measured, read and turned into a second, independent metafile.
  HENHMETAFILE original = metafile->Handle();
  const UINT size = GetEnhMetaFileBits(original, 0, nullptr);
  if (size == 0) return nullptr;
  std::vector<BYTE> bits(size);
  if (GetEnhMetaFileBits(original, size, bits.data()) != size) return nullptr;
  HENHMETAFILE copy = SetEnhMetaFileBits(size, bits.data());
  if (!copy) return nullptr;
  // The copy must carry the same palette.
  const UINT entries = GetEnhMetaFilePaletteEntries(original, 0, nullptr);
  // A metafile without a palette reports 0 entries and passes. Otherwise the counts must match:
  // with 16 entries in the original and 0 in the copy, the copy is discarded.
  if (entries != GDI_ERROR && entries > 0 && GetEnhMetaFilePaletteEntries(copy, 0, nullptr) != entries) {
    DeleteEnhMetaFile(copy);
    return nullptr;
  }
  return copy;
}

// IDataObject

namespace {
// The formats the object can give, in the order it lists them, each with
// its slot: the first table entry of each format (the file list as an icon
// is not rendered).
struct TOffered {
  int entry;
  TSourceType slot;
};
// Targets see this order when they enumerate, and it differs from the table's: rich text is the
// last table row but comes fourth here. dsDIB and dsMetafilePict have no row, so they are refused
// even with a payload set.
constexpr TOffered kOffered[] = {{feFileList, dsFileList},     {feUnicodeText, dsUnicodeText},
                                 {feText, dsText},             {feRichText, dsRichText},
                                 {feEnhMetafile, dsEnhMetafile}, {feBitmap, dsBitmap}};
}  // namespace

// Whether a slot holds what its format is made from: strings for the file
// list and the texts, a bitmap with pixels, a metafile with a handle. Only
// those are offered: what cannot be rendered is not there to be asked for.
bool TDropSource::Renderable(TSourceType Slot) const {
  TObject* payload = SlotPayload(Slot);
  switch (Slot) {
    case dsBitmap: {
      auto* bitmap = dynamic_cast<TBitmap*>(payload);
      return bitmap && !bitmap->Empty();
    }
    case dsEnhMetafile: {
      auto* metafile = dynamic_cast<TMetafile*>(payload);
      return metafile && metafile->Handle();
    }
    default:
      return StringsOf(payload) != nullptr;
  }
}

// One answer for GetData, QueryGetData and EnumFormatEtc: S_OK with the slot
// and medium of Format when there is data for it, or why not, checked in
// the order format, aspect, index, medium, data.
HRESULT TDropSource::Offer(const FORMATETC& Format, TSourceType& Slot, DWORD& Tymed) const {
  const FORMATETC* entries = DragDrop::FormatEntries();
  for (const TOffered& o : kOffered) {
    const FORMATETC& entry = entries[o.entry];
    // An entry of 0 means rich text has no number; skipping it keeps a request for format 0 from
    // matching.
    if (entry.cfFormat == 0 || entry.cfFormat != Format.cfFormat) continue;
    // Each format occurs once in kOffered, so the first match settles the answer. CF_HDROP with
    // DVASPECT_ICON therefore ends here, although the table has an icon row.
    if (Format.dwAspect != entry.dwAspect) return DV_E_DVASPECT;
    if (Format.lindex != -1) return DV_E_LINDEX;
    // The request's tymed is a bit mask: TYMED_HGLOBAL | TYMED_ISTREAM is 5, and 5 & 1 accepts an
    // HGLOBAL entry. Tymed then returns the entry's single medium, not the caller's mask.
    if ((Format.tymed & entry.tymed) == 0) return DV_E_TYMED;
    if (!Renderable(o.slot)) return DV_E_FORMATETC;
    Slot = o.slot;
    Tymed = entry.tymed;
    return S_OK;
  }
  return DV_E_FORMATETC;
}

HRESULT TDropSource::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  if (!Format || !Medium) return E_INVALIDARG;
  try {
    TSourceType slot;
    DWORD tymed;
    if (const HRESULT offered = Offer(*Format, slot, tymed); offered != S_OK) return offered;
    HANDLE handle = nullptr;
    switch (slot) {
      case dsFileList: handle = RenderFileList(); break;
      case dsUnicodeText: handle = RenderUnicodeText(); break;
      case dsText:
      case dsRichText: handle = RenderText(slot); break;
      case dsEnhMetafile: handle = RenderMetafile(); break;
      case dsBitmap: handle = RenderBitmap(); break;
      default: break;
    }
    // A Render method reports each of its failures as null, which becomes a lack of memory here.
    // Medium has not been touched up to this point.
    if (!handle) return E_OUTOFMEMORY;
    // A null pUnkForRelease tells the receiver to free the handle itself through ReleaseStgMedium;
    // this object keeps no reference to it.
    Medium->pUnkForRelease = nullptr;
    Medium->tymed = tymed;
    if (tymed == TYMED_HGLOBAL) Medium->hGlobal = static_cast<HGLOBAL>(handle);
    else if (tymed == TYMED_ENHMF) Medium->hEnhMetaFile = static_cast<HENHMETAFILE>(handle);
    else Medium->hBitmap = static_cast<HBITMAP>(handle);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    // No C++ exception may pass through a COM method, so it is reported here and becomes a result
    // code.
    ApplicationHandleException(this);
    return E_UNEXPECTED;
  }
}

HRESULT TDropSource::GetDataHere(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }

HRESULT TDropSource::QueryGetData(FORMATETC* Format) {
  if (!Format) return E_INVALIDARG;
  TSourceType slot;
  DWORD tymed;
  return Offer(*Format, slot, tymed) == S_OK ? S_OK : S_FALSE;
}

HRESULT TDropSource::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* FormatOut) {
  if (FormatOut) FormatOut->ptd = nullptr;
  return E_FAIL;
}

HRESULT TDropSource::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT TDropSource::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  if (Direction == DATADIR_SET) return E_NOTIMPL;
  if (Direction != DATADIR_GET) return E_INVALIDARG;
  try {
    const FORMATETC* entries = DragDrop::FormatEntries();
    TEnumFormatEtc* list = nullptr;
    for (const TOffered& o : kOffered) {
      TSourceType slot;
      DWORD tymed;
      // The table row is put through Offer as if a target had asked for it, which leaves out
      // formats without a renderable payload.
      if (Offer(entries[o.entry], slot, tymed) != S_OK) continue;
      // Created only for the first format found, so an object with nothing to give has no
      // enumerator to free. Each row is its own segment because rows are not taken in table order.
      if (!list) list = new TEnumFormatEtc(entries + o.entry, 0, 1);
      else list->AddFormat(entries + o.entry, 1);
    }
    if (!list) return E_NOTIMPL;
    return list->ObjQueryInterface(IID_IEnumFORMATETC, reinterpret_cast<void**>(Enum));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TDropSource::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT TDropSource::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT TDropSource::EnumDAdvise(IEnumSTATDATA** Enum) {
  if (Enum) *Enum = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

// ---------------------------------------------------------------------------
// TEnumFormatEtc

ORVO_CLASS_INFO(TEnumFormatEtc)

TEnumFormatEtc::TEnumFormatEtc(const FORMATETC* Entries, int Position, int Count) : position_(Position) {
  AddFormat(Entries, Count);
}

void TEnumFormatEtc::AddFormat(const FORMATETC* Entries, int Count) {
  // Ignoring empty segments keeps total_ equal to the sum of the counts, which Next needs to find
  // a segment for its position. Clone also uses this to start without entries.
  if (!Entries || Count <= 0) return;
  segments_.push_back({Entries, Count});
  total_ += Count;
}

IUnknown* TEnumFormatEtc::GetInterface(REFIID IID) {
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IEnumFORMATETC)) return static_cast<IEnumFORMATETC*>(this);
  return nullptr;
}

HRESULT TEnumFormatEtc::Next(ULONG Count, FORMATETC* Entries, ULONG* Fetched) {
  ULONG copied = 0;
  if (Entries) {
    while (copied < Count && position_ < total_) {
      // The segment the flat position falls in.
      int index = position_;
      // Subtracts whole segments until the rest falls inside one. With segments of 2 and 3
      // entries, position 3 leaves 3 - 2 = 1, the second entry of the second segment.
      for (const Segment& s : segments_) {
        if (index < s.count) {
          Entries[copied] = s.entries[index];
          break;
        }
        index -= s.count;
      }
      ++copied;
      ++position_;
    }
  }
  if (Fetched) *Fetched = copied;
  // Running out early gives S_FALSE with the entries copied so far. A null Entries copies nothing,
  // so it succeeds only for a Count of 0.
  return copied == Count ? S_OK : S_FALSE;
}

HRESULT TEnumFormatEtc::Skip(ULONG Count) {
  // Compared as unsigned, so a huge Count is caught before the cast to int. The max keeps a start
  // position past the end from giving a negative remainder that would turn huge.
  if (ULONG(std::max(total_ - position_, 0)) < Count) {
    position_ = total_;
    return S_FALSE;
  }
  position_ += int(Count);
  return S_OK;
}

HRESULT TEnumFormatEtc::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TEnumFormatEtc::Clone(IEnumFORMATETC** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  try {
    // The clone starts at the current position and then moves independently. Only segment pointers
    // are copied; both enumerators read the same entries.
    auto* copy = new TEnumFormatEtc(nullptr, position_, 0);
    copy->segments_ = segments_;
    copy->total_ = total_;
    return copy->ObjQueryInterface(IID_IEnumFORMATETC, reinterpret_cast<void**>(Enum));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
