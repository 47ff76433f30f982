/*
 * Wraps a native image list in a component that creates it on first need and tells registered
 * change links when its images or format change. Adding images goes through Handle(), which builds
 * the list from the current size and mask setting. Changing any of those drops the handle, so the
 * next Handle() call starts an empty list. Links and lists point at each other, so the destructor
 * of either side undoes the registration.
 */
#include "imglist.h"

#include <shellapi.h>

#include <algorithm>

// ---------------------------------------------------------------------------
// TChangeLink

ORVO_CLASS_INFO(TChangeLink)

TChangeLink::~TChangeLink() {
  // The list holds a plain pointer to this link, so it has to be removed before the link's memory
  // goes.
  if (sender_) sender_->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(sender_);
}

// ---------------------------------------------------------------------------
// TCustomImageList

TClass TCustomImageList::StaticClassType() {
  // Built once, on the first call; the returned pointer stays valid afterwards because the object
  // is static.
  static const TClassInfo info = TClassInfo::Of<TCustomImageList>(
      "TCustomImageList", {Published("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight),
                           Published("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked),
                           Published("ShareImages", &TCustomImageList::ShareImages,
                                     &TCustomImageList::SetShareImages),
                           Published("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth)});
  return &info;
}

ORVO_CLASS_INFO(TImageList)

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::TCustomImageList(TComponent* AOwner, int AWidth, int AHeight)
    : TComponent(AOwner), width_(std::max(AWidth, 1)), height_(std::max(AHeight, 1)) {}

TCustomImageList::~TCustomImageList() {
  while (!links_.empty()) UnRegisterChanges(links_.back());
  FreeHandle();
}

void TCustomImageList::CreateImageList() {
  // Size and mask are fixed when the native list is created, which is why their setters drop the
  // handle instead of altering it.
  UINT flags = ILC_COLOR32 | (masked_ ? ILC_MASK : 0);
  handle_ = ImageList_Create(width_, height_, flags, 4, 4);
  if (!handle_) throw EOutOfResources("Error creating the image list");
}

void TCustomImageList::FreeHandle() {
  // The share flag is read at release time, so it must describe the handle held at that moment. A
  // shared handle is only forgotten.
  if (handle_ && !shareImages_) ImageList_Destroy(handle_);
  handle_ = nullptr;
}

HIMAGELIST TCustomImageList::Handle() {
  if (!handle_) CreateImageList();
  return handle_;
}

void TCustomImageList::SetHandle(HIMAGELIST Value) {
  if (Value == handle_) return;
  FreeHandle();
  handle_ = Value;
  if (handle_) {
    int w = 0, h = 0;
    // The adopted list dictates the size, so CheckImage and GetBitmap go on working with the real
    // image dimensions.
    ImageList_GetIconSize(handle_, &w, &h);
    width_ = w;
    height_ = h;
  }
  Change();
}

void TCustomImageList::SetWidth(int Value) {
  // Sizes below 1 are ignored without an error, and an unchanged size returns early so that the
  // images are kept.
  if (Value < 1 || Value == width_) return;
  width_ = Value;
  FreeHandle();
  Change();
}

void TCustomImageList::SetHeight(int Value) {
  if (Value < 1 || Value == height_) return;
  height_ = Value;
  FreeHandle();
  Change();
}

void TCustomImageList::SetMasked(bool Value) {
  if (masked_ == Value) return;
  masked_ = Value;
  FreeHandle();
  Change();
}

// Asking for the count does not create the list; without a handle it is 0, so CheckIndex then
// rejects every index.
int TCustomImageList::Count() { return handle_ ? ImageList_GetImageCount(handle_) : 0; }

void TCustomImageList::CheckImage(TGraphic* Image) const {
  if (!Image || Image->Empty()) throw EInvalidOperation("Invalid image size");
  // Only too small is refused: for 16 x 16 images a 32 x 16 bitmap passes and a 12 x 16 one
  // raises.
  if (Image->Width() < width_ || Image->Height() < height_) throw EInvalidOperation("Invalid image size");
}

void TCustomImageList::CheckIndex(int Index) {
  if (Index < 0 || Index >= Count()) throw EInvalidOperation("Image list index out of bounds");
}

int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  CheckImage(Image);
  HBITMAP mask = Mask && !Mask->Empty() ? Mask->Handle() : nullptr;
  int index = ImageList_Add(Handle(), Image->Handle(), mask);
  if (index < 0) throw EInvalidOperation("Failed to add the image");
  Change();
  return index;
}

int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  CheckImage(Image);
  // In a 16 x 16 bitmap clDefault samples pixel (0, 15).
  COLORREF key = MaskColor == clDefault ? ColorToRGB(Image->Canvas()->Pixels(0, Image->Height() - 1))
                                        : ColorToRGB(MaskColor);
  int index = ImageList_AddMasked(Handle(), Image->Handle(), key);
  if (index < 0) throw EInvalidOperation("Failed to add the image");
  Change();
  return index;
}

int TCustomImageList::AddIcon(TIcon* Image) {
  if (!Image || Image->Empty()) throw EInvalidOperation("Invalid image size");
  int index = ImageList_AddIcon(Handle(), Image->Handle());
  if (index < 0) throw EInvalidOperation("Failed to add the image");
  Change();
  return index;
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
  CheckIndex(Index);
  CheckImage(Image);
  HBITMAP mask = Mask && !Mask->Empty() ? Mask->Handle() : nullptr;
  if (!ImageList_Replace(Handle(), Index, Image->Handle(), mask))
    throw EInvalidOperation("Unable to Replace Image");
  Change();
}

void TCustomImageList::ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor) {
  CheckIndex(Index);
  CheckImage(NewImage);
  // Added masked at the end, moved into place, the temporary taken out.
  int temp = AddMasked(NewImage, MaskColor);
  // The swap exchanges the two images. Replacing index 1 in a list of three puts a 16-pixel-wide
  // newcomer at 3, swaps it into 1 and removes the old image from 3, so the other indices stay
  // put.
  bool ok = ImageList_Copy(Handle(), Index, Handle(), temp, ILCF_SWAP) != 0;
  ImageList_Remove(Handle(), temp);
  if (!ok) throw EInvalidOperation("Unable to Replace Image");
  // AddMasked has already notified once, while the temporary was still in the list; this call
  // announces the final state.
  Change();
}

void TCustomImageList::Delete(int Index) {
  // -1 skips the check because ImageList_Remove takes it as every image. Removing a single image
  // moves the later ones down by one index.
  if (Index != -1) CheckIndex(Index);
  if (handle_) ImageList_Remove(handle_, Index);
  Change();
}

void TCustomImageList::GetBitmap(int Index, TBitmap* Image) {
  CheckIndex(Index);
  Image->SetSize(width_, height_);
  TCanvas* canvas = Image->Canvas();
  // Masked-out pixels are not drawn, so they show this white fill.
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, width_, height_});
  canvas->Changing();
  ImageList_Draw(handle_, Index, canvas->Handle(), 0, 0, ILD_NORMAL);
  canvas->Changed();
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
  // Unlike the editing methods, drawing ignores a bad index without raising, so an index of -1
  // simply draws nothing.
  if (!handle_ || Index < 0 || Index >= Count()) return;
  Canvas->Changing();
  HDC dc = Canvas->Handle();
  if (Enabled) {
    ImageList_DrawEx(handle_, Index, dc, X, Y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  } else {
    // Greyed: blended with the face colour.
    ImageList_DrawEx(handle_, Index, dc, X, Y, 0, 0, CLR_NONE, ColorToRGB(clBtnFace), ILD_TRANSPARENT | ILD_BLEND50);
  }
  Canvas->Changed();
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (!Value) return;
  // A link follows one list at a time. Leaving the former list comes first, since that clears the
  // sender which the next line sets.
  if (Value->Sender() && Value->Sender() != this) Value->Sender()->UnRegisterChanges(Value);
  Value->SetSender(this);
  if (std::find(links_.begin(), links_.end(), Value) == links_.end()) links_.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  auto it = std::find(links_.begin(), links_.end(), Value);
  // A link that is not registered here keeps its sender, which may be another list.
  if (it == links_.end()) return;
  links_.erase(it);
  Value->SetSender(nullptr);
}

void TCustomImageList::Change() {
  // Listeners are not called once destruction has begun.
  if (ComponentState().Contains(csDestroying)) return;
  // A copy: a link may leave while it hears.
  std::vector<TChangeLink*> links = links_;
  // The second lookup skips links that left during the round: if the first link's handler
  // unregisters the second, the second is still in the copy but is not called. Links added
  // meanwhile wait for the next change.
  for (TChangeLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->Change();
  if (OnChange) OnChange(this);
}

HIMAGELIST SystemImageList(bool Small) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  SHFILEINFOA info = {};
  UINT flags = SHGFI_SYSICONINDEX | (Small ? SHGFI_SMALLICON : SHGFI_LARGEICON);
  // With SHGFI_SYSICONINDEX the return value is the list's handle. The Windows directory only
  // serves as a path to ask about, and info is discarded.
  return reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(windows, 0, &info, sizeof info, flags));
}
