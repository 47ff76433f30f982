/*
 * Keeps bitmaps, image strips, strings and waves as component items in lists, draws the images and
 * moves the items to and from streams. A change climbs from an item to its list, then to the
 * list's change links and OnChange handler; a list inside a TJovContainer passes it on to that
 * container, which at design time also copies the list into the global one. Items and lists point
 * at each other, so adding, moving and destroying an item must keep both sides in step. In a
 * stream, an item is a flags byte followed by just the parts the flags announce, so WriteData and
 * ReadData must change together.
 */
#include "jovcont.h"

#include <algorithm>
#include <memory>

#include "jovdraw.h"
#include "streamblocks.h"

namespace {

// Both tables are indexed by container kind, so their order has to follow the ck constants, with
// one entry for each kind below ckNone. The signatures are compared with text found in streams;
// altering one makes existing data unrecognized.
constexpr const char* kSignatures[] = {"JovIML30", "JovBML30", "JovWVL30", "JovSLL30", "JovRTL30"};
constexpr const char* kExtensions[] = {"iml", "bmp", "wav", "txt", "rtf"};
// The answer of the colour queries when there is no image to read from.
constexpr TColor kNoPixel = 0xFFFFFF;

[[noreturn]] void BadData() { throw EReadError("Invalid image list data"); }

// Registers an item class once, when the first list of its kind is made.
template <class Item>
void RegisterItemClass() {
  // Each Item type gets its own static, and its initializer runs on the first call only. The comma
  // expression gives the static a value whatever the registration returns.
  static const bool once = (RegisterClass(Item::StaticClassType()), true);
  (void)once;
}

}  // namespace

// ---------------------------------------------------------------------------
// Change links

ORVO_CLASS_INFO(TJovChangeLink)

TJovChangeLink::~TJovChangeLink() {
  // A link that dies first takes itself out of its container, which would otherwise keep a
  // dangling pointer and call it on the next change.
  if (sender_) sender_->UnregisterChanges(this);
}

// The handler receives the container as sender, not the link.
void TJovChangeLink::Change() {
  if (OnChange) OnChange(sender_);
}

ORVO_CLASS_INFO(TJovBaseContainer)

TJovBaseContainer::~TJovBaseContainer() {
  while (!links_.empty()) UnregisterChanges(links_.back());
}

// A link serves one container at a time: registering it here first takes it away from the previous
// one. Registering it twice with the same container adds it once, so it is still called once per
// change.
void TJovBaseContainer::RegisterChanges(TJovChangeLink* Link) {
  if (!Link) return;
  if (Link->sender_ && Link->sender_ != this) Link->sender_->UnregisterChanges(Link);
  Link->sender_ = this;
  if (std::find(links_.begin(), links_.end(), Link) == links_.end()) links_.push_back(Link);
}

// The sender is cleared only if it is this container, so a call on the wrong container does not
// cut the link from the one it really belongs to. The destructor's loop relies on the erase to
// shorten the list.
void TJovBaseContainer::UnregisterChanges(TJovChangeLink* Link) {
  if (!Link) return;
  links_.erase(std::remove(links_.begin(), links_.end(), Link), links_.end());
  if (Link->sender_ == this) Link->sender_ = nullptr;
}

void TJovBaseContainer::Changed() {
  // A handler may unregister links: walk a copy, skip those gone.
  const std::vector<TJovChangeLink*> links = links_;
  // The lookup compares addresses only, so a link deleted by an earlier handler is never
  // dereferenced. The search through the live list costs little for the few links expected and
  // needs no marking of dead entries.
  for (TJovChangeLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->Change();
  // The container's own change handling comes last, after the links have been told.
  TJovComponent::Changed();
}

// ---------------------------------------------------------------------------
// Signatures and container files

std::string ContainerSignature(int Kind) { return Kind >= 0 && Kind < ckNone ? kSignatures[Kind] : ""; }

// An unknown kind gives an empty string without the dot, even when WithDot is set. Kind 0 gives
// ".iml" with the dot and "iml" without.
std::string ContainerExtension(int Kind, bool WithDot) {
  if (Kind < 0 || Kind >= ckNone) return "";
  return (WithDot ? "." : "") + std::string(kExtensions[Kind]);
}

// Text that matches no signature gives ckNone, which callers must treat as "not a container" and
// not use as a table index.
int ContainerKindOf(const std::string& Signature) {
  for (int k = 0; k < ckNone; ++k)
    if (Signature == kSignatures[k]) return k;
  return ckNone;
}

// Reads the signature, the item count and that many 4-byte positions, and leaves the stream just
// behind the table. An unknown signature does not throw: the positions are still read and the
// result is ckNone.
int ReadContainerHeader(TStream* Stream, std::vector<int32_t>& Positions) {
  std::string signature;
  ReadStreamText(Stream, signature);
  const int32_t count = ReadStreamInteger(Stream);
  // The count comes from the stream, so it is checked against the bytes left before any memory is
  // sized by it: a count of 1000 needs 4000 more bytes. The product is taken in 64 bits because it
  // could overflow an int.
  if (count < 0 || int64_t(count) * 4 > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
  Positions.resize(size_t(count));
  for (int32_t& p : Positions) p = ReadStreamInteger(Stream);
  return ContainerKindOf(signature);
}

// ---------------------------------------------------------------------------
// TJovCustomContainer

ORVO_CLASS_INFO(TJovCustomContainer)

TJovCustomContainer::TJovCustomContainer(TComponent* AOwner, TClass ItemClass, TJovContainerKind Kind)
    : TJovBaseContainer(AOwner), itemClass_(ItemClass), kind_(Kind) {}

// Destroying sets csDestroying, which keeps ItemChanged quiet while the items go. Each item's
// destructor removes the item from items_, and that is what ends the loop.
TJovCustomContainer::~TJovCustomContainer() {
  // The items go while their list still exists.
  Destroying();
  while (!items_.empty()) delete items_.back();
}

// Throws on a bad index, unlike the image queries below, which check the range first and answer
// with an empty result.
TJovListItem* TJovCustomContainer::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return items_[size_t(Index)];
}

// Adds Item, or a new item of the list's own class when it is null, and returns its index. An item
// that sits in another list is moved, and one already here keeps its place, though the change is
// reported in either case.
int TJovCustomContainer::AddItem(TJovListItem* Item) {
  if (!Item) Item = As<TJovListItem>(itemClass_->CreateComponent(this));
  // The old list must let go first, or the item would stand in two lists while its container_
  // names only one, and its destructor would leave a dangling pointer in the other.
  if (Item->container_ && Item->container_ != this) {
    auto& other = Item->container_->items_;
    other.erase(std::remove(other.begin(), other.end(), Item), other.end());
  }
  if (std::find(items_.begin(), items_.end(), Item) == items_.end()) items_.push_back(Item);
  Item->container_ = this;
  Changed();
  // The index is looked up after Changed because a handler may have added or removed items in the
  // meantime.
  return int(std::find(items_.begin(), items_.end(), Item) - items_.begin());
}

void TJovCustomContainer::Clear() {
  // One change for the whole list; the update block of a caller (Assign,
  // LoadFromStream) stays open.
  const bool updating = Updating();
  // Deleting an item reports a change through ItemChanged, so the loop runs inside an update
  // block. The block is closed here only if it was opened here; closing a caller's block would end
  // it in the middle of the caller's work.
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  if (!updating) EndUpdate(false);
  Changed();
}

// Drops a removed component from the list if it is one of the items. Only its address is compared,
// since the component may already be partly destroyed.
void TJovCustomContainer::Notification(TComponent* AComponent, TOperation Operation) {
  TJovBaseContainer::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    auto it = std::find(items_.begin(), items_.end(), AComponent);
    if (it != items_.end()) items_.erase(it);
  }
}

// During destruction the items still report that they are leaving, but handlers must not be called
// for a list that is being taken apart.
void TJovCustomContainer::ItemChanged(TJovListItem*) {
  if (!ComponentState().Contains(csDestroying)) Changed();
}

// Hands out the items as the list's children, so that they are streamed inside it. On reading,
// TJovListItem::SetParentComponent puts them back through AddItem.
void TJovCustomContainer::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  for (TJovListItem* item : items_) Proc(item);
}

// Copies only between lists of exactly the same class; any other source is left to the base class.
// Assigning a list to itself must stop before Clear, which would delete the very items to be
// copied.
void TJovCustomContainer::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovCustomContainer*>(Source);
  if (!source || source->ClassType() != ClassType()) return TJovBaseContainer::Assign(Source);
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    // The defaults are copied before the items, so they are already in place when AddItem creates
    // the copies.
    AssignDefaults(source);
    for (TJovListItem* item : source->items_) {
      TJovListItem* copy = items_[size_t(AddItem())];
      copy->Assign(item);
    }
  } catch (...) {
    // The update block is closed on failure too, or the list would stay in its updating state. The
    // items copied so far remain.
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// Writes the count, then with WithIndex a table of item positions, then the items. The positions
// are not known until the items are written, so the table goes out as zeros and is filled in
// afterwards. With two items and a stream starting at 0, the count takes bytes 0 to 3, the table 4
// to 11, and the first item starts at 12.
void TJovCustomContainer::SaveToStream(TStream* Stream, bool WithIndex) {
  WriteStreamInteger(Stream, Count());
  const int64_t table = Stream->Position();
  std::vector<int32_t> positions;
  if (WithIndex)
    for (int i = 0; i < Count(); ++i) WriteStreamInteger(Stream, 0);
  for (TJovListItem* item : items_) {
    // Positions count from the start of the stream, not from the start of this list, so a saved
    // list must stay at the same place in its stream for the table to hold.
    positions.push_back(int32_t(Stream->Position()));
    item->WriteData(Stream);
  }
  if (WithIndex) {
    const int64_t end = Stream->Position();
    Stream->SetPosition(table);
    for (int32_t p : positions) WriteStreamInteger(Stream, p);
    // Back to the end, so that whatever the caller writes next does not overwrite the items.
    Stream->SetPosition(end);
  }
}

// Replaces the items with those in the stream. WithIndex must match the value used for saving,
// since nothing in the data tells the two layouts apart. If reading fails, the old items are
// already gone and those read so far stay, including the one that failed.
void TJovCustomContainer::LoadFromStream(TStream* Stream, bool WithIndex) {
  BeginUpdate();
  try {
    Clear();
    const int32_t count = ReadStreamInteger(Stream);
    // Every item takes at least its flags byte (and a table entry).
    const int64_t left = Stream->Size() - Stream->Position();
    // Stops a damaged count before any items are created for it. With an index, 10 items need at
    // least 50 bytes: 40 for the table and 10 for the flags.
    if (count < 0 || int64_t(count) * (WithIndex ? 5 : 1) > left) throw EReadError("Stream read error");
    // The items follow one another in order, so the table is skipped and not used here.
    if (WithIndex) Stream->Seek(int64_t(count) * 4, soFromCurrent);
    for (int i = 0; i < count; ++i) items_[size_t(AddItem())]->ReadData(Stream);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// ---------------------------------------------------------------------------
// Image lists

ORVO_CLASS_INFO(TJovCustomImageList)

void TJovCustomImageList::AssignDefaults(TJovCustomContainer* Source) {
  auto* source = static_cast<TJovCustomImageList*>(Source);
  defaultCompressed_ = source->defaultCompressed_;
  defaultPixelFormat_ = source->defaultPixelFormat_;
}

TClass TJovBitmapList::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovBitmapList>(
      "TJovBitmapList",
      {Published("DefaultCompressed", &TJovBitmapList::DefaultCompressed, &TJovBitmapList::SetDefaultCompressed),
       Published("DefaultPixelFormat", &TJovBitmapList::DefaultPixelFormat,
                 &TJovBitmapList::SetDefaultPixelFormat)});
  return &info;
}

TJovBitmapList::TJovBitmapList(TComponent* AOwner)
    : TJovCustomImageList(AOwner, TJovBitmapListItem::StaticClassType(), ckBitmapList) {
  RegisterItemClass<TJovBitmapListItem>();
}

// The cast is unchecked. AddItem accepts any TJovListItem, so callers have to add only items of
// this list's own class.
TJovBitmapListItem* TJovBitmapList::Item(int Index) const { return static_cast<TJovBitmapListItem*>(Items(Index)); }

// The shared range check of the queries below: a bad index gives null, and they turn that into an
// empty answer. The bitmap itself stays owned by its item.
TBitmap* TJovBitmapList::BitmapOf(int ListIndex) const {
  return ListIndex >= 0 && ListIndex < Count() ? Item(ListIndex)->Bitmap() : nullptr;
}

TCanvas* TJovBitmapList::GetCanvas(int ListIndex) {
  TBitmap* b = BitmapOf(ListIndex);
  return b ? b->Canvas() : nullptr;
}

void TJovBitmapList::GetImageRect(int ListIndex, int, TRect& R) {
  TBitmap* b = BitmapOf(ListIndex);
  R = b ? Rect(0, 0, b->Width(), b->Height()) : Rect(0, 0, 0, 0);
}

// Which selects the measure: 0 is the width, 1 the height, and other values give 0.
int TJovBitmapList::GetSize(int ListIndex, int Which) {
  TBitmap* b = BitmapOf(ListIndex);
  if (!b) return 0;
  return Which == 0 ? b->Width() : Which == 1 ? b->Height() : 0;
}

// An entry here holds a single picture, so the answer is 1 for a filled bitmap and 0 for an empty
// one or a bad index. TJovImageList answers -1 for a bad index instead.
int TJovBitmapList::Count(int ListIndex) {
  TBitmap* b = BitmapOf(ListIndex);
  return b && !b->Empty() ? 1 : 0;
}

bool TJovBitmapList::IsValid(int ListIndex, int) {
  TBitmap* b = BitmapOf(ListIndex);
  return b && !b->Empty();
}

void TJovBitmapList::GetBitmap(int ListIndex, int, TBitmap* Target) {
  TBitmap* b = BitmapOf(ListIndex);
  if (b && Target) Target->Assign(b);
}

bool TJovBitmapList::IsMasked(int) { return false; }

HPALETTE TJovBitmapList::GetPalette(int ListIndex) {
  TBitmap* b = BitmapOf(ListIndex);
  return b ? b->Palette() : nullptr;
}

TColor TJovBitmapList::GetTransparentColor(int ListIndex, int) {
  TBitmap* b = BitmapOf(ListIndex);
  return b && !b->Empty() ? b->TransparentColor() : kNoPixel;
}

TColor TJovBitmapList::GetPixel(const TPoint& P, int ListIndex, int) {
  TBitmap* b = BitmapOf(ListIndex);
  return b && !b->Empty() ? b->Canvas()->Pixels(P.x, P.y) : kNoPixel;
}

void TJovBitmapList::Draw(TCanvas* Canvas, int X, int Y, int ListIndex, int) {
  TBitmap* b = BitmapOf(ListIndex);
  if (b && !b->Empty()) DrawBitmap(Canvas, Bounds(X, Y, b->Width(), b->Height()), b, 0, 0);
}

// Adds the transparent flag itself, while DrawEffect passes the caller's flags on unchanged and
// supplies the transparent colour in case they ask for it.
void TJovBitmapList::DrawTransparent(TCanvas* Canvas, const TRect& R, int ListIndex, int, uint16_t Flags) {
  TBitmap* b = BitmapOf(ListIndex);
  if (b && !b->Empty()) DrawBitmap(Canvas, R, b, Flags | kDrawTransparent, b->TransparentColor());
}

void TJovBitmapList::DrawEffect(TCanvas* Canvas, const TRect& R, int ListIndex, int, int, int, uint16_t Flags) {
  TBitmap* b = BitmapOf(ListIndex);
  if (b && !b->Empty()) DrawBitmap(Canvas, R, b, Flags, b->TransparentColor());
}

TClass TJovImageList::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovImageList>(
      "TJovImageList",
      {Published("DefaultCompressed", &TJovImageList::DefaultCompressed, &TJovImageList::SetDefaultCompressed),
       Published("DefaultPixelFormat", &TJovImageList::DefaultPixelFormat,
                 &TJovImageList::SetDefaultPixelFormat)});
  return &info;
}

TJovImageList::TJovImageList(TComponent* AOwner)
    : TJovCustomImageList(AOwner, TJovImageListItem::StaticClassType(), ckImageList) {
  RegisterItemClass<TJovImageListItem>();
}

TJovImageListItem* TJovImageList::Item(int Index) const { return static_cast<TJovImageListItem*>(Items(Index)); }

TCanvas* TJovImageList::GetCanvas(int ListIndex) {
  return ListIndex >= 0 && ListIndex < Count() ? Item(ListIndex)->Strip()->Canvas() : nullptr;
}

// Gives the image's place within the strip, where the images lie side by side. With images 16 wide
// and 16 high, image 2 covers x from 32 to 48. An invalid index gives an empty rectangle.
void TJovImageList::GetImageRect(int ListIndex, int ImageIndex, TRect& R) {
  if (!IsValid(ListIndex, ImageIndex)) {
    R = Rect(0, 0, 0, 0);
    return;
  }
  TJovImageListItem* item = Item(ListIndex);
  R = Bounds(item->Offset(ImageIndex), 0, item->Width(), item->Height());
}

int TJovImageList::GetSize(int ListIndex, int Which) {
  if (ListIndex < 0 || ListIndex >= Count()) return 0;
  return Which == 0 ? Item(ListIndex)->Width() : Which == 1 ? Item(ListIndex)->Height() : 0;
}

int TJovImageList::Count(int ListIndex) {
  return ListIndex >= 0 && ListIndex < Count() ? Item(ListIndex)->Count() : -1;
}

// Both indexes are tested from left to right, so Item is reached only with a good list index. Most
// image methods call this first because Offset throws on a bad image index.
bool TJovImageList::IsValid(int ListIndex, int ImageIndex) {
  return ListIndex >= 0 && ListIndex < Count() && ImageIndex >= 0 && ImageIndex < Item(ListIndex)->Count();
}

// Sizes Target to one image and copies that part of the strip. The mask is not copied, and Target
// stays untouched when the index is invalid.
void TJovImageList::GetBitmap(int ListIndex, int ImageIndex, TBitmap* Target) {
  if (!Target || !IsValid(ListIndex, ImageIndex)) return;
  TJovImageListItem* item = Item(ListIndex);
  Target->SetSize(item->Width(), item->Height());
  TRect r;
  GetImageRect(ListIndex, ImageIndex, r);
  Target->Canvas()->CopyRect(Rect(0, 0, item->Width(), item->Height()), item->Strip()->Canvas(), r);
}

bool TJovImageList::IsMasked(int ListIndex) {
  return ListIndex >= 0 && ListIndex < Count() && Item(ListIndex)->Masked();
}

HPALETTE TJovImageList::GetPalette(int ListIndex) {
  return ListIndex >= 0 && ListIndex < Count() ? Item(ListIndex)->Strip()->Palette() : nullptr;
}

TColor TJovImageList::GetTransparentColor(int ListIndex, int ImageIndex) {
  if (!IsValid(ListIndex, ImageIndex)) return kNoPixel;
  TJovImageListItem* item = Item(ListIndex);
  // The bottom left pixel of the image sets its transparent colour. For image 2 of a strip with 16
  // by 16 images that is the pixel at x 32, y 15.
  return item->Strip()->Canvas()->Pixels(item->Offset(ImageIndex), item->Height() - 1);
}

// P counts from the image's own top left corner: with images 16 wide, x 3 in image 2 is column 35
// of the strip. P is not checked against the image's size.
TColor TJovImageList::GetPixel(const TPoint& P, int ListIndex, int ImageIndex) {
  if (!IsValid(ListIndex, ImageIndex)) return kNoPixel;
  TJovImageListItem* item = Item(ListIndex);
  return item->Strip()->Canvas()->Pixels(item->Offset(ImageIndex) + P.x, P.y);
}

void TJovImageList::Draw(TCanvas* Canvas, int X, int Y, int ListIndex, int ImageIndex) {
  if (!IsValid(ListIndex, ImageIndex)) return;
  TJovImageListItem* item = Item(ListIndex);
  TRect r;
  GetImageRect(ListIndex, ImageIndex, r);
  const TRect dest = Bounds(X, Y, item->Width(), item->Height());
  // The mask bitmap has the same layout as the strip, so the one source rectangle serves both.
  if (item->Masked())
    DrawBitmapRect(Canvas, dest, item->Strip()->Canvas(), r, kDrawMask, 0, item->MaskBitmap()->Canvas());
  else
    DrawBitmapRect(Canvas, dest, item->Strip()->Canvas(), r, 0, 0);
}

void TJovImageList::DrawTransparent(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex,
                                    uint16_t Flags) {
  if (!IsValid(ListIndex, ImageIndex)) return;
  TJovImageListItem* item = Item(ListIndex);
  TRect r;
  GetImageRect(ListIndex, ImageIndex, r);
  // A mask takes precedence over the transparent colour, which is used only for items without one.
  if (item->Masked())
    DrawBitmapRect(Canvas, R, item->Strip()->Canvas(), r, Flags | kDrawMask, 0, item->MaskBitmap()->Canvas());
  else
    DrawBitmapRect(Canvas, R, item->Strip()->Canvas(), r, Flags | kDrawTransparent,
                   GetTransparentColor(ListIndex, ImageIndex));
}

// For an item without a mask the caller's flags go through unchanged, so transparency is not added
// as in DrawTransparent. The two unnamed integers have no influence on the result.
void TJovImageList::DrawEffect(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex, int, int,
                               uint16_t Flags) {
  if (!IsValid(ListIndex, ImageIndex)) return;
  TJovImageListItem* item = Item(ListIndex);
  TRect r;
  GetImageRect(ListIndex, ImageIndex, r);
  if (item->Masked())
    DrawBitmapRect(Canvas, R, item->Strip()->Canvas(), r, Flags | kDrawMask, 0, item->MaskBitmap()->Canvas());
  else
    DrawBitmapRect(Canvas, R, item->Strip()->Canvas(), r, Flags, 0);
}

ORVO_CLASS_INFO(TJovStringList)

TJovStringList::TJovStringList(TComponent* AOwner)
    : TJovCustomContainer(AOwner, TJovStringListItem::StaticClassType(), ckStringList) {
  RegisterItemClass<TJovStringListItem>();
}

TJovStringListItem* TJovStringList::Item(int Index) const { return static_cast<TJovStringListItem*>(Items(Index)); }

ORVO_CLASS_INFO(TJovWaveList)

TJovWaveList::TJovWaveList(TComponent* AOwner)
    : TJovCustomContainer(AOwner, TJovWaveListItem::StaticClassType(), ckWaveList) {
  RegisterItemClass<TJovWaveListItem>();
}

TJovWaveListItem* TJovWaveList::Item(int Index) const { return static_cast<TJovWaveListItem*>(Items(Index)); }

// ---------------------------------------------------------------------------
// TJovContainer and the global one

ORVO_CLASS_INFO(TJovContainer)

TJovContainer::TJovContainer(TComponent* AOwner) : TJovBaseContainer(AOwner) {
  // The lists are owned by this component, which frees them in its base destructor. The handlers
  // are attached only after all four exist, since ListChanged compares the sender with every one
  // of them.
  bitmapList_ = new TJovBitmapList(this);
  imageList_ = new TJovImageList(this);
  stringList_ = new TJovStringList(this);
  waveList_ = new TJovWaveList(this);
  for (TJovCustomContainer* list : std::initializer_list<TJovCustomContainer*>{bitmapList_, imageList_,
                                                                              stringList_, waveList_})
    list->OnChange = TNotifyEvent(this, &TJovContainer::ListChanged);
}

// The lists outlive this destructor's body, because their owner frees them later. Without clearing
// the handlers, a late change would call into a container that is already partly destroyed.
TJovContainer::~TJovContainer() {
  for (TJovCustomContainer* list : std::initializer_list<TJovCustomContainer*>{bitmapList_, imageList_,
                                                                              stringList_, waveList_})
    list->OnChange = nullptr;
}

void TJovContainer::ListChanged(TObject* Sender) {
  // While designing, a container's lists are mirrored into the global one.
  TJovContainer* global = JovGlobalContainer();
  // The global container must be left out, or it would assign its lists to themselves. Assigning
  // to a global list calls this method again for the global container, which then skips the
  // copying and only reports its change.
  if (ComponentState().Contains(csDesigning) && this != global) {
    if (Sender == bitmapList_) global->bitmapList_->Assign(bitmapList_);
    else if (Sender == imageList_) global->imageList_->Assign(imageList_);
    else if (Sender == stringList_) global->stringList_->Assign(stringList_);
    else if (Sender == waveList_) global->waveList_->Assign(waveList_);
  }
  Changed();
}

// Created on first use and freed at program end. It has no owner, and callers must not delete it.
TJovContainer* JovGlobalContainer() {
  static const std::unique_ptr<TJovContainer> global(new TJovContainer(nullptr));
  return global.get();
}

bool IsGlobalImageList(TJovCustomImageList* List) {
  if (!List) return false;
  TJovContainer* global = JovGlobalContainer();
  return List == global->BitmapList() || List == global->ImageList();
}

// Writes the signature in place of the list, as the reader can find the global list again by it.
// For any other list nothing is written, while ReadImageListRef always reads a string, so check
// with IsGlobalImageList first.
void WriteImageListRef(TWriter* Writer, TJovCustomImageList* List) {
  TJovContainer* global = JovGlobalContainer();
  if (List && List == global->BitmapList()) Writer->WriteString(kSignatures[ckBitmapList]);
  else if (List && List == global->ImageList()) Writer->WriteString(kSignatures[ckImageList]);
}

// A string that is neither of the two image signatures gives null.
TJovCustomImageList* ReadImageListRef(TReader* Reader) {
  const std::string signature = Reader->ReadString();
  TJovContainer* global = JovGlobalContainer();
  if (signature == kSignatures[ckBitmapList]) return global->BitmapList();
  if (signature == kSignatures[ckImageList]) return global->ImageList();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Items

int SaveFormatColors(int SaveFormat) {
  // Formats 1, 2 and 3 stand for 2, 16 and 256 colours. Format 0 and values out of range give -1,
  // which names no colour count.
  static const int colors[] = {-1, 2, 16, 256};
  return SaveFormat >= 0 && SaveFormat <= 3 ? colors[SaveFormat] : -1;
}

ORVO_CLASS_INFO(TJovListItem)

TJovListItem::~TJovListItem() {
  // The item leaves the list before the change is reported, so handlers no longer find it there.
  // The container is kept in a local variable because container_ is cleared before the call.
  if (container_) {
    auto& items = container_->items_;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    TJovCustomContainer* container = container_;
    container_ = nullptr;
    container->ItemChanged(this);
  }
}

// As in the other setters here, setting the present value does nothing, so no change is reported
// for it.
void TJovListItem::SetDescription(const std::string& Value) {
  if (description_ == Value) return;
  description_ = Value;
  Changed();
}

void TJovListItem::SetIdent(uint16_t Value) {
  if (ident_ == Value) return;
  ident_ = Value;
  Changed();
}

void TJovListItem::SetCompressed(bool Value) {
  if (compressed_ == Value) return;
  compressed_ = Value;
  Changed();
}

// Reports to the item's own handler first, then to the list, if it is in one.
void TJovListItem::Changed() {
  TJovComponent::Changed();
  if (container_) container_->ItemChanged(this);
}

// Called when a reader gives the item its parent: this is where a streamed item joins its list. A
// parent of another kind is ignored.
void TJovListItem::SetParentComponent(TComponent* Value) {
  if (auto* container = dynamic_cast<TJovCustomContainer*>(Value)) container->AddItem(this);
}

// Sets the fields directly and reports nothing. The derived classes call it inside their update
// block and report once at the end. The container is not copied, so the target stays in its own
// list.
void TJovListItem::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovListItem*>(Source);
  if (!source) return TJovComponent::Assign(Source);
  description_ = source->description_;
  ident_ = source->ident_;
  compressed_ = source->compressed_;
}

// The streamed form of the item is the same data that SaveToStream writes for it, held as one
// binary property.
void TJovListItem::DefineProperties(TFiler* Filer) {
  TJovComponent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Internal", [this](TStream* S) { ReadData(S); }, [this](TStream* S) { WriteData(S); }, true);
}

// The flags byte tells which parts follow: 0x01 compressed, 0x02 description, 0x04 ident, 0x08
// payload, and 0x10, 0x20 or 0x40 for save formats 1 to 3. A compressed item with a description, a
// payload and format 2 gets 0x01 + 0x02 + 0x08 + 0x20 = 0x2B. Format 0 sets no bit.
void TJovListItem::WriteData(TStream* Stream) {
  const int format = SaveFormat();
  const bool payload = HasPayload();
  uint8_t flags = 0;
  if (compressed_) flags |= 0x01;
  if (!description_.empty()) flags |= 0x02;
  if (ident_ != 0) flags |= 0x04;
  if (payload) flags |= 0x08;
  if (format >= 1 && format <= 3) flags |= uint8_t(0x10 << (format - 1));
  WriteStreamByte(Stream, flags);
  if (flags & 0x02) WriteStreamText(Stream, description_);
  if (flags & 0x04) WriteStreamInteger(Stream, ident_);
  if (payload) WritePayload(Stream, compressed_);
}

// Reads the parts in the order WriteData wrote them. A part whose flag is missing is reset, so
// nothing of the item's earlier content survives. The fields are set directly inside an update
// block, since the item is incomplete until the payload has been read.
void TJovListItem::ReadData(TStream* Stream) {
  BeginUpdate();
  try {
    const uint8_t flags = ReadStreamByte(Stream);
    compressed_ = flags & 0x01;
    description_.clear();
    if (flags & 0x02) ReadStreamText(Stream, description_);
    ident_ = (flags & 0x04) ? uint16_t(ReadStreamInteger(Stream)) : 0;
    int format = 0;
    // The format bits are meant to exclude one another; if several are set, the lowest wins.
    if (flags & 0x10) format = 1;
    else if (flags & 0x20) format = 2;
    else if (flags & 0x40) format = 3;
    SetSaveFormatValue(format);
    // Called even without a payload flag, so that the derived class can empty its data.
    ReadPayload(Stream, flags & 0x08, compressed_);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// Bitmap items

TClass TJovBitmapListItem::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovBitmapListItem>(
      "TJovBitmapListItem",
      {Published("Bitmap", &TJovBitmapListItem::Bitmap, &TJovBitmapListItem::SetBitmap),
       Published("Ident", &TJovBitmapListItem::Ident, &TJovBitmapListItem::SetIdent),
       Published("Description", &TJovBitmapListItem::Description, &TJovBitmapListItem::SetDescription)});
  return &info;
}

TJovBitmapListItem::TJovBitmapListItem(TComponent* AOwner) : TJovListItem(AOwner), bitmap_(new TBitmap) {
  // Drawing on or replacing the bitmap from outside reaches the item this way, and through it the
  // list.
  bitmap_->OnChange = TNotifyEvent(this, &TJovBitmapListItem::BitmapChanged);
}

TJovBitmapListItem::~TJovBitmapListItem() {
  // Cleared first, so that freeing the bitmap cannot call back into an item under destruction.
  bitmap_->OnChange = nullptr;
  delete bitmap_;
}

void TJovBitmapListItem::BitmapChanged(TObject*) { Changed(); }

// The bitmap's content is copied and Value stays with the caller; null empties the item. The
// change is reported by the bitmap's own handler, not here.
void TJovBitmapListItem::SetBitmap(TBitmap* Value) {
  if (Value) bitmap_->Assign(Value);
  else bitmap_->FreeImage();
}

void TJovBitmapListItem::SetSaveFormat(int Value) {
  if (Value < 0 || Value > 3 || Value == saveFormat_) return;
  saveFormat_ = Value;
  Changed();
}

void TJovBitmapListItem::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovBitmapListItem*>(Source);
  if (!source) return TJovListItem::Assign(Source);
  BeginUpdate();
  TJovListItem::Assign(source);
  // Set directly, as SetSaveFormat would report a change of its own.
  saveFormat_ = source->saveFormat_;
  SetBitmap(source->bitmap_->Empty() ? nullptr : source->bitmap_);
  EndUpdate(true);
}

void TJovBitmapListItem::ReadPayload(TStream* Stream, bool Present, bool Compressed) {
  if (Present) ReadStreamBitmap(Stream, bitmap_, Compressed);
  else bitmap_->FreeImage();
}

void TJovBitmapListItem::WritePayload(TStream* Stream, bool Compressed) {
  WriteStreamBitmap(Stream, bitmap_, Compressed, SaveFormatColors(saveFormat_));
}

// Image items

TClass TJovImageListItem::StaticClassType() {
  // Setting Height or Width to a new value discards the images, so the image data from
  // DefineProperties has to be read after these properties.
  static const TClassInfo info = TClassInfo::Of<TJovImageListItem>(
      "TJovImageListItem",
      {Published("AllocBy", &TJovImageListItem::AllocBy, &TJovImageListItem::SetAllocBy),
       Published("Description", &TJovImageListItem::Description, &TJovImageListItem::SetDescription),
       Published("Masked", &TJovImageListItem::Masked, &TJovImageListItem::SetMasked),
       Published("Height", &TJovImageListItem::Height, &TJovImageListItem::SetHeight),
       Published("Width", &TJovImageListItem::Width, &TJovImageListItem::SetWidth)});
  return &info;
}

TJovImageListItem::TJovImageListItem(TComponent* AOwner)
    : TJovListItem(AOwner), strip_(new TBitmap), mask_(new TBitmap) {}

TJovImageListItem::~TJovImageListItem() {
  delete strip_;
  delete mask_;
}

// The low 16 bits of an entry hold the image's left edge in the strip, so offsets must stay below
// 65536.
int TJovImageListItem::Offset(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return int(entries_[size_t(Index)] & 0xFFFF);
}

// Lays out the entries for Count images side by side: the left edge in the low 16 bits and the
// masked flag in bit 16. Image 3 of a masked item 16 wide gets 48 + 65536 = 0x10030.
void TJovImageListItem::RebuildEntries(int Count) {
  entries_.clear();
  for (int i = 0; i < Count; ++i) entries_.push_back(uint32_t(i * width_) | (masked_ ? 1u << 16 : 0));
}

// Drops all images but keeps the height, and the mask if there is one. Used whenever the strip can
// no longer be cut up at the old measures.
void TJovImageListItem::Reset() {
  entries_.clear();
  usedWidth_ = 0;
  strip_->SetSize(0, height_);
  if (masked_) mask_->SetSize(0, height_);
}

void TJovImageListItem::SetWidth(int Value) {
  // Zero and negative sizes are ignored without an error. An accepted new width removes every
  // image, since their edges in the strip would no longer fit.
  if (Value <= 0 || Value == width_) return;
  width_ = Value;
  Reset();
  Changed();
}

void TJovImageListItem::SetHeight(int Value) {
  if (Value <= 0 || Value == height_) return;
  height_ = Value;
  Reset();
  Changed();
}

void TJovImageListItem::SetSaveFormat(int Value) {
  if (Value < 0 || Value > 3 || Value == saveFormat_) return;
  saveFormat_ = Value;
  Changed();
}

// Switches the mask on or off while keeping the images. A new mask takes the strip's full
// allocated width, not just the used part, so that both bitmaps keep the same size.
void TJovImageListItem::SetMasked(bool Value) {
  if (Value == masked_) return;
  masked_ = Value;
  if (!masked_) {
    mask_->FreeImage();
  } else {
    mask_->SetMonochrome(true);
    // Black: every pixel of the images shows.
    mask_->Canvas()->Brush()->SetColor(clBlack);
    mask_->SetSize(strip_->Width(), height_);
    if (!mask_->Empty()) mask_->Canvas()->FillRect(Rect(0, 0, mask_->Width(), mask_->Height()));
  }
  // The number of images is the same, but each entry carries the masked flag and has to be written
  // again.
  RebuildEntries(Count());
  Changed();
}

// Copies all images of Other behind the existing ones. Other must have the same image size, or an
// exception is thrown before anything changes; null or an empty item adds nothing.
void TJovImageListItem::Append(TJovImageListItem* Other) {
  if (!Other) return;
  if (Other->width_ != width_ || Other->height_ != height_) throw EInvalidGraphicOperation("Invalid image size");
  if (Other->Empty()) return;
  const int images = Other->Count();
  const int add = images * width_;
  if (usedWidth_ + add > kMaxStripWidth) throw EInvalidGraphicOperation("Too many images");
  const int needed = usedWidth_ + add;
  // The strip is usually wider than the images need, so most appends only copy. With images 16
  // wide and allocBy_ 4, the first image makes the strip 64 wide; the fifth needs 80 and makes it
  // 128. The limit was tested above, so room is never less than needed.
  if (strip_->Width() < needed || strip_->Height() != height_) {
    // Room for AllocBy more images, at least doubling, within the limit.
    const int room = std::min(kMaxStripWidth, std::max({needed, usedWidth_ + allocBy_ * width_, strip_->Width() * 2}));
    strip_->SetSize(room, height_);
    if (masked_) {
      mask_->Canvas()->Brush()->SetColor(clBlack);
      mask_->SetSize(room, height_);
    }
  }
  // Copies in one piece, which works because Other's images also lie side by side from x 0.
  BitBlt(strip_->Canvas()->Handle(), usedWidth_, 0, add, height_, Other->strip_->Canvas()->Handle(), 0, 0, SRCCOPY);
  if (masked_) {
    HDC mask = mask_->Canvas()->Handle();
    // If Other has no mask, its part is filled with black so that its images show completely.
    if (Other->masked_) BitBlt(mask, usedWidth_, 0, add, height_, Other->mask_->Canvas()->Handle(), 0, 0, SRCCOPY);
    else PatBlt(mask, usedWidth_, 0, add, height_, BLACKNESS);
  }
  for (int i = 0; i < images; ++i)
    entries_.push_back(uint32_t(usedWidth_ + i * width_) | (masked_ ? 1u << 16 : 0));
  usedWidth_ = needed;
  // The copy went through the device context handle, past the bitmap's own methods, so the bitmap
  // has to be told that its content changed.
  strip_->Changed(strip_);
  Changed();
}

void TJovImageListItem::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovImageListItem*>(Source);
  if (!source) return TJovListItem::Assign(Source);
  if (source == this) return;
  BeginUpdate();
  try {
    TJovListItem::Assign(source);
    saveFormat_ = source->saveFormat_;
    allocBy_ = source->allocBy_;
    bkColor_ = source->bkColor_;
    patternColor_ = source->patternColor_;
    drawStyle_ = source->drawStyle_;
    showMask_ = source->showMask_;
    height_ = source->height_;
    width_ = source->width_;
    // Width and height were set directly, so the old strip is dropped before the new images come.
    // Append also needs the measures and the mask in place: it refuses a different size and copies
    // the mask only if masked_ is set.
    Reset();
    SetMasked(source->masked_);
    Append(source);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// Writes the measures, the mask flag and the count, then the strip and, if masked, the mask. Spare
// room is cut off first: three images 16 wide in a strip of 128 go out 48 wide. This shrinks the
// item's own bitmaps, so the next Append has to enlarge them again.
void TJovImageListItem::WritePayload(TStream* Stream, bool Compressed) {
  const int count = Count();
  // The strip goes out at the width its images use.
  strip_->SetWidth(count * width_);
  if (masked_) mask_->SetWidth(count * width_);
  WriteStreamInteger(Stream, height_);
  WriteStreamInteger(Stream, width_);
  WriteStreamInteger(Stream, allocBy_);
  WriteStreamByte(Stream, masked_ ? 1 : 0);
  WriteStreamInteger(Stream, count);
  if (count > 0) {
    WriteStreamBitmap(Stream, strip_, Compressed, SaveFormatColors(saveFormat_));
    // The mask is black and white, so it is stored with 2 colours whatever the item's save format
    // is.
    if (masked_) WriteStreamBitmap(Stream, mask_, Compressed, 2);
  }
}

// Reads the count and the bitmaps, using the height, width and mask flag the item has at that
// moment. Both callers reset the item first, so if this throws, no entry points into a strip that
// is too small. A count of 0 has no bitmaps behind it.
void TJovImageListItem::ReadStripData(TStream* Stream, bool Compressed) {
  const int32_t count = ReadStreamInteger(Stream);
  // The product is checked in 64 bits, which also makes the int multiplications below free of
  // overflow.
  if (count < 0 || int64_t(count) * width_ > kMaxStripWidth) BadData();
  if (count > 0) {
    ReadStreamBitmap(Stream, strip_, Compressed);
    if (masked_) {
      ReadStreamBitmap(Stream, mask_, Compressed);
    } else {
      mask_->FreeImage();
    }
    // A wider strip is accepted, since only the used part matters, but the height must match
    // exactly.
    const int used = count * width_;
    // What the images need must be there.
    if (strip_->Width() < used || strip_->Height() != height_) BadData();
    if (masked_ && (mask_->Width() < used || mask_->Height() != height_)) BadData();
  }
  RebuildEntries(count);
  usedWidth_ = count * width_;
}

void TJovImageListItem::ReadPayload(TStream* Stream, bool, bool Compressed) {
  const int32_t height = ReadStreamInteger(Stream);
  const int32_t width = ReadStreamInteger(Stream);
  const int32_t allocBy = ReadStreamInteger(Stream);
  const bool masked = ReadStreamByte(Stream) != 0;
  // All header values are read before any is stored, so bad measures leave the item's present
  // images and sizes as they were.
  if (height <= 0 || width <= 0 || height > kMaxStripWidth || width > kMaxStripWidth) BadData();
  height_ = height;
  width_ = width;
  allocBy_ = allocBy;
  masked_ = masked;
  Reset();
  if (!masked_) mask_->FreeImage();
  ReadStripData(Stream, Compressed);
}

void TJovImageListItem::DefineProperties(TFiler* Filer) {
  TJovListItem::DefineProperties(Filer);
  // Older streams carry the strip alone; it is never written.
  Filer->DefineBinaryProperty(
      "Bitmap",
      [this](TStream* S) {
        // This property holds only the count and the bitmaps, so height, width and the mask flag
        // must already be set from the published properties. The data is read as not compressed.
        BeginUpdate();
        try {
          Reset();
          ReadStripData(S, false);
        } catch (...) {
          EndUpdate(true);
          throw;
        }
        EndUpdate(true);
      },
      nullptr, false);
}

// String list items

TClass TJovStringListItem::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovStringListItem>(
      "TJovStringListItem",
      {Published("Items", &TJovStringListItem::Items, &TJovStringListItem::SetItems),
       Published("Description", &TJovStringListItem::Description, &TJovStringListItem::SetDescription),
       Published("Ident", &TJovStringListItem::Ident, &TJovStringListItem::SetIdent)});
  return &info;
}

TJovStringListItem::TJovStringListItem(TComponent* AOwner) : TJovListItem(AOwner), items_(new TStringList) {
  // Edits made directly to the strings are reported as changes of the item, as with the bitmap
  // items.
  items_->OnChange = TNotifyEvent(this, &TJovStringListItem::ItemsChanged);
}

TJovStringListItem::~TJovStringListItem() {
  items_->OnChange = nullptr;
  delete items_;
}

void TJovStringListItem::ItemsChanged(TObject*) { Changed(); }

// Copies the lines; Value stays with the caller. The change is reported through ItemsChanged.
void TJovStringListItem::SetItems(TStrings* Value) { items_->Assign(Value); }

void TJovStringListItem::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovStringListItem*>(Source);
  if (!source) return TJovListItem::Assign(Source);
  BeginUpdate();
  TJovListItem::Assign(source);
  items_->Assign(source->items_);
  EndUpdate(true);
}

// Without a payload the old lines are cleared, so reading into a used item leaves nothing behind.
void TJovStringListItem::ReadPayload(TStream* Stream, bool Present, bool Compressed) {
  if (Present) ReadStreamStrings(Stream, items_, Compressed);
  else items_->Clear();
}

void TJovStringListItem::WritePayload(TStream* Stream, bool Compressed) {
  WriteStreamStrings(Stream, items_, Compressed);
}

// Wave items

TClass TJovWaveListItem::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovWaveListItem>(
      "TJovWaveListItem",
      {Published("Wave", &TJovWaveListItem::Wave, &TJovWaveListItem::SetWave),
       Published("Description", &TJovWaveListItem::Description, &TJovWaveListItem::SetDescription),
       Published("Ident", &TJovWaveListItem::Ident, &TJovWaveListItem::SetIdent)});
  return &info;
}

TJovWaveListItem::TJovWaveListItem(TComponent* AOwner) : TJovListItem(AOwner), wave_(new TJovWave) {
  // The handler captures this item, so the destructor has to clear it before the wave is deleted.
  wave_->OnChange = [this](TObject*) { Changed(); };
}

TJovWaveListItem::~TJovWaveListItem() {
  wave_->OnChange = nullptr;
  delete wave_;
}

void TJovWaveListItem::SetWave(TJovWave* Value) { wave_->Assign(Value); }

void TJovWaveListItem::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovWaveListItem*>(Source);
  if (!source) return TJovListItem::Assign(Source);
  // Both the base fields and the wave are replaced within one update block, so that the item is
  // reported once both are in place.
  BeginUpdate();
  TJovListItem::Assign(source);
  wave_->Assign(source->wave_);
  EndUpdate(true);
}

// A missing payload means an empty wave, so the former sound is removed.
void TJovWaveListItem::ReadPayload(TStream* Stream, bool Present, bool Compressed) {
  if (Present) ReadStreamWave(Stream, wave_, Compressed);
  else wave_->Clear();
}

void TJovWaveListItem::WritePayload(TStream* Stream, bool Compressed) {
  WriteStreamWave(Stream, wave_, Compressed);
}
