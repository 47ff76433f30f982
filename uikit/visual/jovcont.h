// The kit's item containers: components that own a list of items (bitmaps,
// image strips, string lists, waves), tell linked controls when they
// change, and stream their items as compact data blocks, optionally
// compressed. One global container, made on first use and kept to the end
// of the program, holds the two image lists any component may refer to;
// such a reference streams as a signature text ("JovBML30", "JovIML30").
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "jovwave.h"
#include "kitapp.h"
#include "typinfo.h"

class TJovBaseContainer;
class TJovCustomContainer;
class TJovListItem;

// ---------------------------------------------------------------------------
// Change links

// An observer of one container: its handler runs with the container on
// every change. A link that is freed leaves its container.
class TJovChangeLink : public TObject {
  ORVO_CLASS(TJovChangeLink, TObject)
  TJovChangeLink() = default;
  ~TJovChangeLink() override;

  TJovBaseContainer* Sender() const { return sender_; }
  TNotifyEvent OnChange;
  // Runs the handler with the container.
  void Change();

 private:
  friend class TJovBaseContainer;
  TJovBaseContainer* sender_ = nullptr;
};

class TJovBaseContainer : public TJovComponent {
  ORVO_CLASS(TJovBaseContainer, TJovComponent)
  explicit TJovBaseContainer(TComponent* AOwner) : TJovComponent(AOwner) {}
  // Every link still registered is let go (the last first).
  ~TJovBaseContainer() override;

  void RegisterChanges(TJovChangeLink* Link);
  void UnregisterChanges(TJovChangeLink* Link);
  int LinkCount() const { return int(links_.size()); }

  // Every link hears of the change, also inside an update block; then the
  // container's own handler, unless updating.
  void Changed() override;

 private:
  std::vector<TJovChangeLink*> links_;
};

// ---------------------------------------------------------------------------
// Containers

// Kinds of container, in the order of their signatures and extensions.
enum TJovContainerKind { ckImageList, ckBitmapList, ckWaveList, ckStringList, ckRichTextList, ckNone };
// "JovIML30", "JovBML30", "JovWVL30", "JovSLL30", "JovRTL30"; "" for none.
std::string ContainerSignature(int Kind);
// "iml", "bmp", "wav", "txt", "rtf", with a leading "." on request.
std::string ContainerExtension(int Kind, bool WithDot);
// The kind a signature names; ckNone for any other text.
int ContainerKindOf(const std::string& Signature);
// The header of a container file: the signature as a short text, the item
// count and the table of item positions. Returns the kind.
int ReadContainerHeader(TStream* Stream, std::vector<int32_t>& Positions);

// Where a container's items come from; only the items streamed with the
// container itself (internal) are used in this system.
ORVO_ENUM(TJovStorageKind, skInternal, skFile, skResource, skLibrary, skDirectory)

class TJovCustomContainer : public TJovBaseContainer {
  ORVO_CLASS(TJovCustomContainer, TJovBaseContainer)
  TJovCustomContainer(TComponent* AOwner, TClass ItemClass, TJovContainerKind Kind);
  ~TJovCustomContainer() override;

  int Count() const { return int(items_.size()); }
  TJovListItem* Items(int Index) const;
  // Appends Item (or a new item of the container's item class, owned by the
  // container); returns its index.
  int AddItem(TJovListItem* Item = nullptr);
  void Clear();
  TClass ItemClass() const { return itemClass_; }
  TJovContainerKind ContainerKind() const { return kind_; }
  TJovStorageKind StorageKind() const { return storageKind_; }
  void SetStorageKind(TJovStorageKind Value) { storageKind_ = Value; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& Value) { fileName_ = Value; }

  // The item count, with WithIndex a table of the items' stream positions,
  // then each item's data block.
  void SaveToStream(TStream* Stream, bool WithIndex);
  void LoadFromStream(TStream* Stream, bool WithIndex);

  // From a container of the same class: its items copied.
  void Assign(TPersistent* Source) override;

  // Items stream as the container's children and belong to it when read.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  TComponent* GetChildOwner() override { return this; }

  // An item reports its change.
  virtual void ItemChanged(TJovListItem* Item);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void AssignDefaults(TJovCustomContainer*) {}

 private:
  friend class TJovListItem;
  std::vector<TJovListItem*> items_;  // owned through the component tree
  TClass itemClass_;
  TJovContainerKind kind_;
  TJovStorageKind storageKind_ = skInternal;
  std::string fileName_;
};

ORVO_ENUM(TJovSavePixelFormat, spfDefault, spfMono, spf4bit, spf8bit)

// The image access every image-using component works through. The list
// index selects an item, the image index an image within it.
class TJovCustomImageList : public TJovCustomContainer {
  ORVO_CLASS(TJovCustomImageList, TJovCustomContainer)
  using TJovCustomContainer::TJovCustomContainer;
  using TJovCustomContainer::Count;

  bool DefaultCompressed() const { return defaultCompressed_; }
  void SetDefaultCompressed(bool Value) { defaultCompressed_ = Value; }
  TJovSavePixelFormat DefaultPixelFormat() const { return defaultPixelFormat_; }
  void SetDefaultPixelFormat(TJovSavePixelFormat Value) { defaultPixelFormat_ = Value; }

  virtual TCanvas* GetCanvas(int ListIndex) = 0;
  virtual void GetImageRect(int ListIndex, int ImageIndex, TRect& R) = 0;
  // Which: 0 width, 1 height.
  virtual int GetSize(int ListIndex, int Which) = 0;
  virtual int Count(int ListIndex) = 0;
  virtual bool IsValid(int ListIndex, int ImageIndex) = 0;
  virtual void GetBitmap(int ListIndex, int ImageIndex, TBitmap* Target) = 0;
  virtual bool IsMasked(int ListIndex) = 0;
  virtual HPALETTE GetPalette(int ListIndex) = 0;
  virtual TColor GetTransparentColor(int ListIndex, int ImageIndex) = 0;
  virtual TColor GetPixel(const TPoint& P, int ListIndex, int ImageIndex) = 0;
  virtual void Draw(TCanvas* Canvas, int X, int Y, int ListIndex, int ImageIndex) = 0;
  virtual void DrawTransparent(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex, uint16_t Flags) = 0;
  virtual void DrawEffect(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex, int Effect1, int Effect2,
                          uint16_t Flags) = 0;

 protected:
  void AssignDefaults(TJovCustomContainer* Source) override;

 private:
  bool defaultCompressed_ = false;
  TJovSavePixelFormat defaultPixelFormat_ = spfDefault;
};

class TJovBitmapListItem;
class TJovImageListItem;
class TJovStringListItem;
class TJovWaveListItem;

class TJovBitmapList : public TJovCustomImageList {
  ORVO_CLASS(TJovBitmapList, TJovCustomImageList)
  explicit TJovBitmapList(TComponent* AOwner);
  TJovBitmapListItem* Item(int Index) const;

  TCanvas* GetCanvas(int ListIndex) override;
  void GetImageRect(int ListIndex, int ImageIndex, TRect& R) override;
  int GetSize(int ListIndex, int Which) override;
  int Count(int ListIndex) override;
  bool IsValid(int ListIndex, int ImageIndex) override;
  void GetBitmap(int ListIndex, int ImageIndex, TBitmap* Target) override;
  bool IsMasked(int ListIndex) override;
  HPALETTE GetPalette(int ListIndex) override;
  TColor GetTransparentColor(int ListIndex, int ImageIndex) override;
  TColor GetPixel(const TPoint& P, int ListIndex, int ImageIndex) override;
  void Draw(TCanvas* Canvas, int X, int Y, int ListIndex, int ImageIndex) override;
  void DrawTransparent(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex, uint16_t Flags) override;
  void DrawEffect(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex, int Effect1, int Effect2,
                  uint16_t Flags) override;
  using TJovCustomContainer::Count;

 private:
  // The item's bitmap when it holds one.
  TBitmap* BitmapOf(int ListIndex) const;
};

class TJovImageList : public TJovCustomImageList {
  ORVO_CLASS(TJovImageList, TJovCustomImageList)
  explicit TJovImageList(TComponent* AOwner);
  TJovImageListItem* Item(int Index) const;

  TCanvas* GetCanvas(int ListIndex) override;
  void GetImageRect(int ListIndex, int ImageIndex, TRect& R) override;
  int GetSize(int ListIndex, int Which) override;
  int Count(int ListIndex) override;
  bool IsValid(int ListIndex, int ImageIndex) override;
  void GetBitmap(int ListIndex, int ImageIndex, TBitmap* Target) override;
  bool IsMasked(int ListIndex) override;
  HPALETTE GetPalette(int ListIndex) override;
  TColor GetTransparentColor(int ListIndex, int ImageIndex) override;
  TColor GetPixel(const TPoint& P, int ListIndex, int ImageIndex) override;
  void Draw(TCanvas* Canvas, int X, int Y, int ListIndex, int ImageIndex) override;
  void DrawTransparent(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex, uint16_t Flags) override;
  void DrawEffect(TCanvas* Canvas, const TRect& R, int ListIndex, int ImageIndex, int Effect1, int Effect2,
                  uint16_t Flags) override;
  using TJovCustomContainer::Count;
};

class TJovStringList : public TJovCustomContainer {
  ORVO_CLASS(TJovStringList, TJovCustomContainer)
  explicit TJovStringList(TComponent* AOwner);
  TJovStringListItem* Item(int Index) const;
};

class TJovWaveList : public TJovCustomContainer {
  ORVO_CLASS(TJovWaveList, TJovCustomContainer)
  explicit TJovWaveList(TComponent* AOwner);
  TJovWaveListItem* Item(int Index) const;
};

// One list of each kind.
class TJovContainer : public TJovBaseContainer {
  ORVO_CLASS(TJovContainer, TJovBaseContainer)
  explicit TJovContainer(TComponent* AOwner);
  ~TJovContainer() override;

  TJovBitmapList* BitmapList() const { return bitmapList_; }
  TJovImageList* ImageList() const { return imageList_; }
  TJovStringList* StringList() const { return stringList_; }
  TJovWaveList* WaveList() const { return waveList_; }

 private:
  void ListChanged(TObject* Sender);
  TJovBitmapList* bitmapList_;
  TJovImageList* imageList_;
  TJovStringList* stringList_;
  TJovWaveList* waveList_;
};

// The global container (no owner, made on first use).
TJovContainer* JovGlobalContainer();

// References to the two global image lists in component streams.
void WriteImageListRef(TWriter* Writer, TJovCustomImageList* List);
TJovCustomImageList* ReadImageListRef(TReader* Reader);
bool IsGlobalImageList(TJovCustomImageList* List);

// ---------------------------------------------------------------------------
// Items

class TJovListItem : public TJovComponent {
  ORVO_CLASS(TJovListItem, TJovComponent)
  explicit TJovListItem(TComponent* AOwner) : TJovComponent(AOwner) {}
  ~TJovListItem() override;

  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& Value);
  uint16_t Ident() const { return ident_; }
  void SetIdent(uint16_t Value);
  bool Compressed() const { return compressed_; }
  void SetCompressed(bool Value);
  TJovCustomContainer* Container() const { return container_; }

  // The item's data block (flags, description, ident, payload).
  void ReadData(TStream* Stream);
  void WriteData(TStream* Stream);

  void Assign(TPersistent* Source) override;
  // Its own handler (unless updating), then its container's.
  void Changed() override;
  void SetParentComponent(TComponent* Value) override;

 protected:
  void DefineProperties(TFiler* Filer) override;
  // The payload and its flags.
  virtual bool HasPayload() const { return false; }
  virtual int SaveFormat() const { return 0; }
  virtual void SetSaveFormatValue(int) {}
  virtual void ReadPayload(TStream*, bool /*Present*/, bool /*Compressed*/) {}
  virtual void WritePayload(TStream*, bool /*Compressed*/) {}

 private:
  friend class TJovCustomContainer;
  std::string description_;
  uint16_t ident_ = 0;
  bool compressed_ = false;
  TJovCustomContainer* container_ = nullptr;
};

// The colour count of a save format (0 to 3): -1 (the bitmap's own), 2, 16, 256.
int SaveFormatColors(int SaveFormat);

class TJovBitmapListItem : public TJovListItem {
  ORVO_CLASS(TJovBitmapListItem, TJovListItem)
  explicit TJovBitmapListItem(TComponent* AOwner);
  ~TJovBitmapListItem() override;

  // Setting copies the bitmap into the item's own.
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* Value);
  int SaveFormat() const override { return saveFormat_; }
  void SetSaveFormat(int Value);

  void Assign(TPersistent* Source) override;

 protected:
  bool HasPayload() const override { return !bitmap_->Empty(); }
  void SetSaveFormatValue(int Value) override { saveFormat_ = Value; }
  void ReadPayload(TStream* Stream, bool Present, bool Compressed) override;
  void WritePayload(TStream* Stream, bool Compressed) override;

 private:
  void BitmapChanged(TObject*);
  TBitmap* bitmap_;
  int saveFormat_ = 0;
};

class TJovImageListItem : public TJovListItem {
  ORVO_CLASS(TJovImageListItem, TJovListItem)
  explicit TJovImageListItem(TComponent* AOwner);
  ~TJovImageListItem() override;

  int Width() const { return width_; }
  void SetWidth(int Value);
  int Height() const { return height_; }
  void SetHeight(int Value);
  int AllocBy() const { return allocBy_; }
  void SetAllocBy(int Value) { allocBy_ = Value; }
  bool Masked() const { return masked_; }
  void SetMasked(bool Value);
  int SaveFormat() const override { return saveFormat_; }
  void SetSaveFormat(int Value);

  int Count() const { return int(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  // x of image n in the strip.
  int Offset(int Index) const;
  int UsedWidth() const { return usedWidth_; }
  TBitmap* Strip() const { return strip_; }
  TBitmap* MaskBitmap() const { return mask_; }
  TColor BkColor() const { return bkColor_; }
  TColor PatternColor() const { return patternColor_; }
  int DrawStyle() const { return drawStyle_; }
  bool ShowMask() const { return showMask_; }

  // Removes every image.
  void Reset();
  // Adds the other item's images after this one's. EInvalidGraphicOperation
  // "Invalid image size" for another size, "Too many images" past 32768
  // pixels of strip.
  void Append(TJovImageListItem* Other);
  void Assign(TPersistent* Source) override;

  static constexpr int kMaxStripWidth = 32768;

 protected:
  bool HasPayload() const override { return true; }
  void SetSaveFormatValue(int Value) override { saveFormat_ = Value; }
  void ReadPayload(TStream* Stream, bool Present, bool Compressed) override;
  void WritePayload(TStream* Stream, bool Compressed) override;
  void DefineProperties(TFiler* Filer) override;

 private:
  void RebuildEntries(int Count);
  // Strip (and mask) data of the older "Bitmap" property.
  void ReadStripData(TStream* Stream, bool Compressed);

  int width_ = 16;
  int height_ = 16;
  int allocBy_ = 4;
  bool masked_ = false;
  int saveFormat_ = 0;
  TBitmap* strip_;
  TBitmap* mask_;
  int usedWidth_ = 0;
  std::vector<uint32_t> entries_;  // offset | masked << 16
  TColor bkColor_ = clNone;
  TColor patternColor_ = clNone;
  int drawStyle_ = 2;
  bool showMask_ = false;
};

class TJovStringListItem : public TJovListItem {
  ORVO_CLASS(TJovStringListItem, TJovListItem)
  explicit TJovStringListItem(TComponent* AOwner);
  ~TJovStringListItem() override;

  TStrings* Items() const { return items_; }
  void SetItems(TStrings* Value);
  void Assign(TPersistent* Source) override;

 protected:
  bool HasPayload() const override { return items_->Count() > 0; }
  void ReadPayload(TStream* Stream, bool Present, bool Compressed) override;
  void WritePayload(TStream* Stream, bool Compressed) override;

 private:
  void ItemsChanged(TObject*);
  TStringList* items_;
};

class TJovWaveListItem : public TJovListItem {
  ORVO_CLASS(TJovWaveListItem, TJovListItem)
  explicit TJovWaveListItem(TComponent* AOwner);
  ~TJovWaveListItem() override;

  TJovWave* Wave() const { return wave_; }
  void SetWave(TJovWave* Value);
  void Assign(TPersistent* Source) override;

 protected:
  bool HasPayload() const override { return !wave_->IsEmpty(); }
  void ReadPayload(TStream* Stream, bool Present, bool Compressed) override;
  void WritePayload(TStream* Stream, bool Compressed) override;

 private:
  TJovWave* wave_;
};
