/*
 * Runs both ends of OLE drag and drop for tqDragnDrop. On the receiving side the target notes at
 * DragEnter which known formats the data offers, lets the owner's handler accept or refuse during
 * DragOver, and at Drop reads the noted formats into a TDropObj for OnDragDrop. The set gathered
 * on entry decides what Drop reads, so the calls depend on OLE's order. On the sending side DoDrag
 * fills a TDropSource from a container and stays in DoDragDrop until the drag ends.
 */
#include "qdragdrop.h"

#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "droppayload.h"
#include "forms.h"

namespace {

// The formats a drop target looks for, in the order it probes them, each
// with its entry of the drag source's table.
struct Probe {
  TSourceType slot;
  int entry;  // index into DragDrop::FormatEntries()
};
// The numbers tie this table to the order of DragDrop::FormatEntries(): dsBitmap is entry 5,
// dsRichText entry 6. If that order changes, these must follow, or one format would be requested
// under another's slot.
constexpr Probe kProbes[] = {{dsFileList, 0}, {dsUnicodeText, 2}, {dsText, 3},
                             {dsRichText, 6}, {dsEnhMetafile, 4}, {dsBitmap, 5}};

// A slot missing from kProbes gives a zeroed FORMATETC; Medium takes its cfFormat of 0 as "no such
// format" and does not call GetData.
FORMATETC EntryOf(TSourceType Slot) {
  for (const Probe& probe : kProbes)
    if (probe.slot == Slot) return DragDrop::FormatEntries()[probe.entry];
  return {};
}

// A medium that goes back to OLE however the reading ends.
class Medium {
 public:
  Medium(IDataObject* Data, TSourceType Slot) {
    FORMATETC format = EntryOf(Slot);
    // Set only when GetData filled the medium, so the destructor never releases one that was not
    // handed over.
    ok_ = format.cfFormat != 0 && SUCCEEDED(Data->GetData(&format, &medium_));
  }
  ~Medium() {
    if (ok_) ReleaseStgMedium(&medium_);
  }
  // A copy would release the same medium a second time.
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;
  bool Ok() const { return ok_; }
  STGMEDIUM& Get() { return medium_; }

 private:
  STGMEDIUM medium_ = {};
  bool ok_ = false;
};

// The bytes of a global block, locked while it lives.
class Locked {
 public:
  // A null block or a failed lock leaves Data() null and Size() 0; the readers test Data() before
  // they parse.
  explicit Locked(HGLOBAL Block) : block_(Block) {
    if (!block_) return;
    data_ = static_cast<const char*>(GlobalLock(block_));
    // GlobalSize may be larger than what the sender asked for, so this is a limit for reading, not
    // the length of the content.
    size_ = data_ ? GlobalSize(block_) : 0;
  }
  ~Locked() {
    if (data_) GlobalUnlock(block_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  const char* Data() const { return data_; }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(data_); }
  size_t Size() const { return size_; }

 private:
  HGLOBAL block_;
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// UTF-16 text in the ANSI code page.
std::string AnsiOf(const std::u16string& Text) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
  if (Text.empty()) return "";
  const auto* wide = reinterpret_cast<const wchar_t*>(Text.data());
  // The first call only measures, the second converts. With the length passed in, no terminating
  // null is counted or written.
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, int(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string ansi(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, wide, int(Text.size()), ansi.data(), size, nullptr, nullptr);
  return ansi;
}

TStringList* ReadFileList(IDataObject* Data) {
  Medium medium(Data, dsFileList);
  if (!medium.Ok()) return nullptr;
  // Declared after medium and so destroyed before it: the block is unlocked before it is released.
  // The text readers rely on the same order.
  Locked block(medium.Get().hGlobal);
  droppayload::FileList names;
  if (!block.Data() || !droppayload::ReadFileList(block.Bytes(), block.Size(), names)) return nullptr;
  auto list = std::make_unique<TStringList>();
  for (const std::u16string& name : names.utf16) list->Add(AnsiOf(name));
  for (const std::string& name : names.ansi) list->Add(name);
  return list.release();
}

TStringList* ReadUnicodeText(IDataObject* Data) {
  Medium medium(Data, dsUnicodeText);
  if (!medium.Ok()) return nullptr;
  Locked block(medium.Get().hGlobal);
  if (!block.Data()) return nullptr;
  auto list = std::make_unique<TStringList>();
  // The whole text becomes one entry of the list, line breaks included.
  list->Add(AnsiOf(droppayload::Utf16At(block.Bytes(), block.Size(), 0)));
  return list.release();
}

// Serves plain and rich text alike, both being read as bytes; Slot only picks the format.
TStringList* ReadText(IDataObject* Data, TSourceType Slot) {
  Medium medium(Data, Slot);
  if (!medium.Ok()) return nullptr;
  Locked block(medium.Get().hGlobal);
  if (!block.Data()) return nullptr;
  auto list = std::make_unique<TStringList>();
  list->Add(droppayload::TextAt(block.Bytes(), block.Size(), 0));
  return list.release();
}

TMetafile* ReadMetafile(IDataObject* Data) {
  Medium medium(Data, dsEnhMetafile);
  if (!medium.Ok()) return nullptr;
  HENHMETAFILE source = medium.Get().hEnhMetaFile;
  if (!source || source == reinterpret_cast<HENHMETAFILE>(~uintptr_t(0))) return nullptr;
  const UINT entries = GetEnhMetaFilePaletteEntries(source, 0, nullptr);
  // The palette is read just as a test and not used further: a metafile whose entries cannot be
  // read in full is refused.
  if (entries != 0 && entries != GDI_ERROR) {
    std::vector<PALETTEENTRY> palette(entries);
    if (GetEnhMetaFilePaletteEntries(source, entries, palette.data()) != entries) return nullptr;
  }
  const UINT size = GetEnhMetaFileBits(source, 0, nullptr);
  if (size == 0) return nullptr;
  std::vector<BYTE> bits(size);
  if (GetEnhMetaFileBits(source, size, bits.data()) != size) return nullptr;
  // Copied through its bits, because the source handle is released with the medium on return.
  HENHMETAFILE copy = SetEnhMetaFileBits(size, bits.data());
  if (!copy) return nullptr;
  ENHMETAHEADER header = {};
  GetEnhMetaFileHeader(copy, sizeof header, &header);
  // The frame (hundredths of a millimetre) in the application window's
  // device pixels.
  POINT extent = {header.rclFrame.right, header.rclFrame.bottom};
  HWND window = Application->Handle();
  HDC dc = GetDC(window);
  // MM_HIMETRIC counts in 0.01 mm with y pointing up, so a positive bottom comes out negative and
  // is negated for the height below. At 96 pixels an inch, an extent of 2540 x 2540 converts to 96
  // x -96 and is stored as 96 x 96.
  SetMapMode(dc, MM_HIMETRIC);
  LPtoDP(dc, &extent, 1);
  ReleaseDC(window, dc);
  auto metafile = std::make_unique<TMetafile>();
  metafile->SetHandle(copy);
  metafile->SetEnhanced(true);
  metafile->SetWidth(extent.x);
  metafile->SetHeight(-extent.y);
  return metafile.release();
}

TBitmap* ReadBitmap(IDataObject* Data) {
  Medium medium(Data, dsBitmap);
  if (!medium.Ok()) return nullptr;
  HBITMAP source = medium.Get().hBitmap;
  BITMAP info = {};
  if (!source || !GetObjectA(source, sizeof info, &info)) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetWidth(info.bmWidth);
  bitmap->SetHeight(info.bmHeight);
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(from, source);
  // The pixels are copied into a bitmap of our own, since the source goes back with the medium.
  BitBlt(bitmap->Canvas()->Handle(), 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
  // The source must be out of the DC before the medium is released: a bitmap still selected into a
  // DC cannot be deleted.
  SelectObject(from, old);
  DeleteDC(from);
  return bitmap.release();
}

// An exception may not cross OLE's frames: the application shows it.
template <class F>
HRESULT Guarded(TObject* Sender, F Body) {
  try {
    return Body();
  } catch (...) {
    ApplicationHandleException(Sender);
    return E_UNEXPECTED;
  }
}

}  // namespace

// Without Shift the answer is copy, even with Ctrl held. Shift alone gives move, and Shift with
// Ctrl gives the two bits copy and link together (1 | 4 = 5).
DWORD DropEffectFromShift(TShiftState Shift) {
  if (!Shift.Contains(ssShift)) return DROPEFFECT_COPY;
  if (Shift.Contains(ssCtrl)) return DROPEFFECT_COPY | DROPEFFECT_LINK;
  return DROPEFFECT_MOVE;
}

// ---------------------------------------------------------------------------
// TDropTarget

TClass TDropTarget::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TDropTarget>("TDropTarget", {});
  return &info;
}

TDropTarget::TDropTarget(tqDragnDrop* Owner) : owner_(Owner) {
  // The methods use owner_ without a test, so a null owner is refused here.
  if (!Owner) throw EDragDropOleError("Create, owner MUST be specified.");
}

TDropTarget::~TDropTarget() { HoldData(nullptr); }

IUnknown* TDropTarget::GetInterface(REFIID IID) {
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDropTarget)) return static_cast<IDropTarget*>(this);
  return nullptr;
}

// The new object gets its reference before the old one loses its own. When both are the same
// object, as can happen between DragEnter and Drop, the count cannot reach zero in between.
void TDropTarget::HoldData(IDataObject* Data) {
  if (Data) Data->AddRef();
  if (data_) data_->Release();
  data_ = Data;
}

HRESULT TDropTarget::DragEnter(IDataObject* Data, DWORD KeyState, POINTL, DWORD* Effect) {
  return Guarded(owner_, [&] {
    HoldData(Data);
    if (Effect) *Effect = DropEffectFromShift(DragDrop::KeysToShiftState(KeyState));
    // Starts each drag afresh; otherwise formats of the previous one would still count as offered.
    formats_ = {};
    if (Data)
      for (const Probe& probe : kProbes) {
        FORMATETC format = DragDrop::FormatEntries()[probe.entry];
        // Compared with S_OK rather than tested with SUCCEEDED, which would let S_FALSE pass as an
        // offered format.
        if (format.cfFormat != 0 && Data->QueryGetData(&format) == S_OK) formats_.Include(probe.slot);
      }
    if (!formats_.Empty() && owner_->OnDragEnter) owner_->OnDragEnter(owner_, formats_);
    return S_OK;
  });
}

HRESULT TDropTarget::DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) {
  return Guarded(owner_, [&] {
    bool accept = false;
    TShiftState shift;
    if (data_) {
      // Data being held means yes unless the handler clears the flag. Without data no handler is
      // asked and the effect is DROPEFFECT_NONE.
      accept = true;
      shift = DragDrop::KeysToShiftState(KeyState);
      if (owner_->OnDragOver) owner_->OnDragOver(owner_, formats_, Point.x, Point.y, shift, accept);
    }
    owner_->SetAccept(accept);
    if (Effect) *Effect = accept ? DropEffectFromShift(shift) : DROPEFFECT_NONE;
    return S_OK;
  });
}

HRESULT TDropTarget::DragLeave() {
  return Guarded(owner_, [&] {
    HoldData(nullptr);
    if (owner_->OnDragLeave) owner_->OnDragLeave(owner_);
    return S_OK;
  });
}

HRESULT TDropTarget::Drop(IDataObject* Data, DWORD KeyState, POINTL Point, DWORD* Effect) {
  return Guarded(owner_, [&]() -> HRESULT {
    HoldData(Data);
    const TShiftState shift = DragDrop::KeysToShiftState(KeyState);
    if (Effect) *Effect = DropEffectFromShift(shift);
    if (!data_) return E_FAIL;
    std::unique_ptr<TDropObj> container(ReadPayload(data_));
    // The drag is over: its data object goes back to the source.
    HoldData(nullptr);
    // Deletes what the slots still hold, for the two ways out on which no handler has taken charge
    // of everything.
    auto freeUntaken = [&] {
      for (int slot = 0; slot < DropSlotCount; ++slot) delete container->GetDropPayload(TSourceType(slot));
    };
    if (!owner_->OnDragDrop) {
      // Nobody takes the payloads.
      freeUntaken();
      return S_OK;
    }
    try {
      // After a normal return nothing is freed here, so the payloads are the handler's. If it may
      // throw, it must first clear the slots of those it keeps, or they would be deleted under it.
      owner_->OnDragDrop(owner_, formats_, container.get(), Point.x, Point.y, shift);
    } catch (...) {
      // The handler took what it cleared from its slot; the rest goes here.
      freeUntaken();
      // Passed on to Guarded, which shows it and returns E_UNEXPECTED to OLE.
      throw;
    }
    return S_OK;
  });
}

TDropObj* TDropTarget::ReadPayload(IDataObject* Data) {
  auto container = std::make_unique<TDropObj>();
  // A format that cannot be read leaves its slot empty; the others go on.
  auto read = [&](TSourceType Slot, auto Reader) {
    // Skips formats not noted at DragEnter; nothing is probed again at the drop.
    if (!formats_.Contains(Slot)) return;
    try {
      container->SetPayload(Slot, Reader());
    } catch (const std::exception&) {
    }
  };
  read(dsFileList, [&] { return ReadFileList(Data); });
  read(dsUnicodeText, [&] { return ReadUnicodeText(Data); });
  read(dsText, [&] { return ReadText(Data, dsText); });
  read(dsEnhMetafile, [&] { return ReadMetafile(Data); });
  read(dsBitmap, [&] { return ReadBitmap(Data); });
  read(dsRichText, [&] { return ReadText(Data, dsRichText); });
  return container.release();
}

// ---------------------------------------------------------------------------
// tqDragnDrop

TClass tqDragnDrop::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<tqDragnDrop>(
      "tqDragnDrop", {Published("DropWindow", &tqDragnDrop::DropWindow, &tqDragnDrop::SetDropWindow),
                      PublishedField("OnDragEnter", &tqDragnDrop::OnDragEnter),
                      PublishedField("OnDragOver", &tqDragnDrop::OnDragOver),
                      PublishedField("OnDragDrop", &tqDragnDrop::OnDragDrop),
                      PublishedField("OnDragLeave", &tqDragnDrop::OnDragLeave),
                      PublishedField("OnDragBeforeDrop", &tqDragnDrop::OnDragBeforeDrop)});
  return &info;
}

tqDragnDrop::tqDragnDrop(TComponent* AOwner) : TComponent(AOwner) {
  // At design time target_ stays null, which SetDropWindow and the destructor take as the sign to
  // do nothing.
  if (ComponentState().Contains(csDesigning)) return;
  OleCheck(OleInitialize(nullptr));
  oleStarted_ = true;
  auto* target = new TDropTarget(this);
  target->ObjQueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target_));
  // The lock keeps the target alive for OLE regardless of other references; the destructor takes
  // it off again.
  const HRESULT locked = CoLockObjectExternal(target_, TRUE, FALSE);
  // The destructor does not run for an object whose constructor throws, so the reference and the
  // OLE start are undone here before OleCheck raises the error.
  if (FAILED(locked)) {
    target_->Release();
    target_ = nullptr;
    OleUninitialize();
    oleStarted_ = false;
    OleCheck(locked);
  }
}

// Undoes the constructor's work in reverse order: window, lock, reference, OLE. Each step that may
// throw has its own try, so a failure neither skips the later steps nor leaves the destructor.
tqDragnDrop::~tqDragnDrop() {
  if (!target_) return;
  try {
    Revoke();
  } catch (...) {
  }
  try {
    CoLockObjectExternal(target_, FALSE, TRUE);
  } catch (...) {
  }
  target_->Release();
  target_ = nullptr;
  try {
    if (oleStarted_) OleUninitialize();
  } catch (...) {
  }
}

void tqDragnDrop::Revoke() {
  if (!dropWindow_) return;
  TWinControl* window = dropWindow_;
  // Cleared before the calls below, so that a nested Revoke finds nothing left to do.
  dropWindow_ = nullptr;
  window->RemoveFreeNotification(this);
  // Without a handle there is no registration to take back, and asking for Handle() could create a
  // window just for that.
  if (window->HandleAllocated()) RevokeDragDrop(window->Handle());
}

void tqDragnDrop::SetDropWindow(TWinControl* Value) {
  if (Value == dropWindow_ || ComponentState().Contains(csDesigning) || !target_) return;
  // The old window is given up before the new one is tried: if registering fails, the component is
  // left with no drop window.
  Revoke();
  if (!Value) return;
  HWND handle = Value->Handle();
  HRESULT result = RegisterDragDrop(handle, target_);
  if (FAILED(result)) {
    // A registration left behind by someone else: take the window over.
    RevokeDragDrop(handle);
    result = RegisterDragDrop(handle, target_);
  }
  // Only a registered window is remembered (and revoked later).
  OleCheck(result);
  dropWindow_ = Value;
  // Asks to be told when the control is destroyed; Notification then drops the pointer before it
  // dangles.
  Value->FreeNotification(this);
}

void tqDragnDrop::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == dropWindow_) Revoke();
}

void tqDragnDrop::DragBeforeDrop() {
  if (OnDragBeforeDrop) OnDragBeforeDrop(this);
}

// Returns -1 when there is nothing to drag, the effect the target chose after a drop (1 for a
// copy), and 0 when the drag was cancelled.
int tqDragnDrop::DoDrag(TSourceTypes Formats, TDropObj* Container) {
  if (Formats.Empty()) return -1;
  auto* source = new TDropSource(this);
  IDataObject* data = nullptr;
  source->ObjQueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
  try {
    source->AssignPayload(Formats, Container);
  } catch (...) {
    // The source lives by its reference count, so it is released and not deleted, here as after
    // the drag.
    data->Release();
    throw;
  }
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT result = DoDragDrop(data, static_cast<IDropSource*>(source),
                                    DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  // Released before OleCheck, which throws on a failed result and would leave the reference
  // behind.
  data->Release();
  OleCheck(result);
  // A cancelled drag also returns a success code and passes OleCheck, so only DRAGDROP_S_DROP lets
  // the effect count.
  return result == DRAGDROP_S_DROP ? int(effect) : DROPEFFECT_NONE;
}

int tqDragnDrop::DragFiles(TStrings* Files) {
  // A local container is enough, as DoDrag does not return before the drag has ended.
  TDropObj container;
  container.SetPayload(dsFileList, Files);
  return DoDrag(TSourceTypes{dsFileList}, &container);
}
