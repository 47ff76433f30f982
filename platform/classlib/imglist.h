// Image lists: images of one size in a system image list, drawn masked;
// controls follow a list through change links.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "graphics.h"

class TCustomImageList;

// A link by which an object hears of every change of an image list.
class TChangeLink : public TObject {
  ORVO_CLASS(TChangeLink, TObject)
  TChangeLink() = default;
  // Leaves the list it is registered with.
  ~TChangeLink() override;

  TCustomImageList* Sender() const { return sender_; }
  void SetSender(TCustomImageList* Value) { sender_ = Value; }
  TNotifyEvent OnChange;
  virtual void Change();

 private:
  TCustomImageList* sender_ = nullptr;
};

class TCustomImageList : public TComponent {
  ORVO_CLASS(TCustomImageList, TComponent)
  // 16 x 16, masked.
  explicit TCustomImageList(TComponent* AOwner);
  // An empty list of that image size.
  TCustomImageList(TComponent* AOwner, int AWidth, int AHeight);
  // Tells the links it is gone; destroys the handle unless it is shared.
  ~TCustomImageList() override;

  // The system image list, made on demand.
  HIMAGELIST Handle();
  // Adopts a handle (the list's size is read from it); the old one is
  // destroyed unless shared.
  void SetHandle(HIMAGELIST Value);
  bool HandleAllocated() const { return handle_ != nullptr; }
  // A shared handle (the shell's system image list) is never destroyed.
  bool ShareImages() const { return shareImages_; }
  void SetShareImages(bool Value) { shareImages_ = Value; }

  // Changing the size empties the list.
  int Width() const { return width_; }
  void SetWidth(int Value);
  int Height() const { return height_; }
  void SetHeight(int Value);
  bool Masked() const { return masked_; }
  void SetMasked(bool Value);
  int Count();

  // Each returns the new image's index; the bitmaps stay the caller's. A
  // bitmap wider than the list adds one image per width. EInvalidOperation
  // "Invalid image size" for a bitmap smaller than an image.
  int Add(TBitmap* Image, TBitmap* Mask);
  // Masked by a colour: clDefault stands for the image's bottom-left pixel.
  int AddMasked(TBitmap* Image, TColor MaskColor);
  int AddIcon(TIcon* Image);
  void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  void ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor);
  void Delete(int Index);  // -1 deletes every image
  void Clear() { Delete(-1); }
  // The image and its mask into bitmaps of the list's size.
  void GetBitmap(int Index, TBitmap* Image);

  // Draws the image transparently (disabled: greyed).
  void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);

  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);
  // Tells every link (and OnChange).
  virtual void Change();
  TNotifyEvent OnChange;

 protected:
  void CheckImage(TGraphic* Image) const;

 private:
  void CreateImageList();
  void FreeHandle();
  void CheckIndex(int Index);

  HIMAGELIST handle_ = nullptr;
  bool shareImages_ = false;
  int width_ = 16;
  int height_ = 16;
  bool masked_ = true;
  std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
  ORVO_CLASS(TImageList, TCustomImageList)
  explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
  TImageList(TComponent* AOwner, int AWidth, int AHeight) : TCustomImageList(AOwner, AWidth, AHeight) {}
};

// The shell's list of small (or large) file icons, shared by every program
// (SHGetFileInfo with SHGFI_SYSICONINDEX).
HIMAGELIST SystemImageList(bool Small);
