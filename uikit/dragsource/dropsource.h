// The source side of OLE drag and drop: TDropSource is both the drop source
// and the data object handed to DoDragDrop; TEnumFormatEtc lists its
// formats; TDropObj carries one payload per clipboard-format slot.
//
// Payload slots (bit n of TSourceTypes is slot n):
//   0 file list    CF_HDROP            string list  -> DROPFILES block
//   1 Unicode text CF_UNICODETEXT      string list  -> UTF-16 text
//   2 text         CF_TEXT             string list  -> ANSI text
//   3 rich text    "Rich Text Format"  string list  -> ANSI text
//   4 bitmap       CF_BITMAP           TBitmap      -> a copy (TYMED_GDI)
//   5 DIB          CF_DIB              (not rendered)
//   6 metafile     CF_ENHMETAFILE      TMetafile    -> a copy (TYMED_ENHMF)
//   7 metafile picture CF_METAFILEPICT (not rendered)
// A string list's text is its lines, each followed by CR LF.
//
// The unit's start-up (DragDrop::TUnit, held by each program) registers the
// drag-and-drop clipboard format names and the class factory of TDropSource
// (class {A9BE1051-06B1-11D1-9900-0080C83F6A41}); ComServer()->Initialize()
// then records the class and registers its class object.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <vector>

#include "comobj.h"
#include "controls.h"
#include "graphics.h"

class EDragDropOleError : public EOleError {
 public:
  using EOleError::EOleError;
};

ORVO_ENUM(TSourceType, dsFileList, dsUnicodeText, dsText, dsRichText, dsBitmap, dsDIB, dsEnhMetafile,
          dsMetafilePict)
using TSourceTypes = TSet<TSourceType>;

inline constexpr int DropSlotCount = 8;

// The payload of a drag: one object per slot (string lists, a bitmap, a
// metafile), none of them owned.
class TDropObj : public TObject {
  ORVO_CLASS(TDropObj, TObject)
  TDropObj() = default;
  void SetPayload(TSourceType Slot, TObject* Object);
  TObject* GetDropPayload(TSourceType Slot) const;

 private:
  TObject* payload_[DropSlotCount] = {};
};

// What a drop source asks of the drag-and-drop component that started the
// drag.
class TDropSourceOwner {
 public:
  // The component's own drop target accepted the drag last.
  virtual bool DropAccepted() const = 0;
  // Fires the component's OnDragBeforeDrop (the component as sender) when
  // it is assigned.
  virtual void DragBeforeDrop() = 0;

 protected:
  ~TDropSourceOwner() = default;
};

class TDropSource : public TComObject, public IDropSource, public IDataObject {
  ORVO_CLASS(TDropSource, TComObject)
  // For one drag of Owner's; raises EDragDropOleError "Create, owner MUST
  // be specified." without one. Freed when its last interface is released.
  explicit TDropSource(TDropSourceOwner* Owner);
  // Frees the payload container (not the objects in it).
  ~TDropSource() override;

  // Adds Formats and takes the container's references for those of their
  // slots that are still empty here.
  void AssignPayload(TSourceTypes Formats, TDropObj* Container);
  TSourceTypes Formats() const { return formats_; }
  TDropObj* Payload() const { return payload_; }
  TDropSourceOwner* DragOwner() const { return owner_; }

  ORVO_IUNKNOWN

  // IDropSource
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override;

  // IDataObject
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* Format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* FormatIn, FORMATETC* FormatOut) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* Format, DWORD Flags, IAdviseSink* Sink, DWORD* Connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD Connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** Enum) override;

 protected:
  IUnknown* GetInterface(REFIID IID) override;

 private:
  friend TComObject* CreateDropSourceObject(TComObjectFactory* Factory);
  // Made by the class factory: no owner, no payload.
  explicit TDropSource(TComObjectFactory* Factory);
  TObject* SlotPayload(TSourceType Slot) const;
  bool Renderable(TSourceType Slot) const;
  HRESULT Offer(const FORMATETC& Format, TSourceType& Slot, DWORD& Tymed) const;
  HGLOBAL RenderFileList() const;
  HGLOBAL RenderUnicodeText() const;
  HGLOBAL RenderText(TSourceType Slot) const;
  HBITMAP RenderBitmap() const;
  HENHMETAFILE RenderMetafile() const;

  TSourceTypes formats_;
  TDropObj* payload_;
  TDropSourceOwner* owner_ = nullptr;
};

// Lists FORMATETC entries kept elsewhere (segments of consecutive entries).
class TEnumFormatEtc : public TInterfacedObject, public IEnumFORMATETC {
  ORVO_CLASS(TEnumFormatEtc, TInterfacedObject)
  // One segment of Count entries, from position Position.
  TEnumFormatEtc(const FORMATETC* Entries, int Position, int Count);
  // Appends a segment.
  void AddFormat(const FORMATETC* Entries, int Count);
  int Count() const { return total_; }

  ORVO_IUNKNOWN
  HRESULT STDMETHODCALLTYPE Next(ULONG Count, FORMATETC* Entries, ULONG* Fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG Count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** Enum) override;

 protected:
  IUnknown* GetInterface(REFIID IID) override;

 private:
  struct Segment {
    const FORMATETC* entries;
    int count;
  };
  std::vector<Segment> segments_;
  int position_ = 0;
  int total_ = 0;
};

// The class of TDropSource.
inline constexpr CLSID CLSID_DropSource = {0xA9BE1051, 0x06B1, 0x11D1, {0x99, 0x00, 0x00, 0x80, 0xC8, 0x3F, 0x6A, 0x41}};

namespace DragDrop {

// The system reports the NT platform (GetVersionExA).
bool IsWindowsNT();
// Tests: 1 or 0 pretends the platform is or is not NT; -1 asks the system.
void SetWindowsNTForTesting(int Value);
// The shift state of an OLE key state: Shift, Ctrl and the three buttons
// (MK_ALT and every other bit give nothing).
TShiftState KeysToShiftState(DWORD KeyState);

// The drag-and-drop clipboard format names, in the order of their
// registration (two of them twice).
inline constexpr int RegisteredFormatCount = 44;
extern const char* const RegisteredFormatNames[RegisteredFormatCount];
// Registers every name (the unit's start-up does it once).
void RegisterDragDropFormats();
// The number registered for the name at Index (0 before the start-up).
UINT RegisteredFormat(int Index);
// The number of "Rich Text Format": slot 3's clipboard format.
UINT RichTextFormat();
// The clipboard format of a slot.
UINT SlotFormat(TSourceType Slot);
// The FORMATETC entries of the formats: file list, file list icon, Unicode
// text, text, enhanced metafile, bitmap, rich text.
inline constexpr int FormatEntryCount = 7;
const FORMATETC* FormatEntries();
// The unit's start-up: the format names, the rich-text entry and slot, and
// the class factory (once; run also by the first use of the unit's data
// when a program did not run it).
void InitializeUnit();
// The unit's end: the class factory is revoked and freed.
void FinalizeUnit();
TComObjectFactory* DropSourceFactory();

// Runs the unit's start-up for its lifetime: a program holds one from
// before its COM server starts until its forms are gone.
class TUnit {
 public:
  TUnit() { InitializeUnit(); }
  ~TUnit() { FinalizeUnit(); }
  TUnit(const TUnit&) = delete;
  TUnit& operator=(const TUnit&) = delete;
};

}  // namespace DragDrop
