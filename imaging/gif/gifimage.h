// TGIFImage: GIF 87a and 89a files as a graphic of the picture, with its
// item model (header, frames, extensions, trailer), colour tables, the
// rendering of frames and the animation painter.
//
// Registered with the picture at program start (RegisterGIFImage) for
// ".gif" and for the clipboard format "GIF Image". Failures to read or write raise GIFException
// with the unit's texts (gif_strings.rc); recoverable oddities go to the
// image's OnWarningMessage, severity 1.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "core/gif_core.h"
#include "gif_strings.h"
#include "graphics.h"

class TGIFImage;
class TGIFSubImage;
class TGIFHeader;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFPainter;

class GIFException : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// The most pixels a logical screen, or the frames of one image together,
// may have: more is refused at load rather than failing every paint. The
// screen is painted through bitmaps of four bytes a pixel (the picture, and
// the painter's copies of what is under a frame), which a 32-bit program
// must find room for, several at once: 2^25 pixels make 128 MB each.
inline constexpr int64_t kGIFMaxPixels = int64_t(1) << 25;

enum TGIFVersion { gvUnknown, gv87a, gv89a };

enum TGIFDrawOption {
  gdBackgroundThread,  // the painter runs as a thread of its own
  gdTransparent,       // frames are drawn through their transparency masks
  gdAnimate,           // frames after the first are played
  gdRepeat,            // the sequence is played more than once
  gdRepeatForever,     // ... without end, whatever the file says
  gdCheckCanvas,       // the painter stops when its device context goes
  gdPaintOnCanvas,     // the painter draws on the canvas, not the cached bitmap
  gdDither,            // frames are dithered onto the 216-colour cube
  gdDitherOnPaletteDisplay,  // ... only on a palette display
};
using TGIFDrawOptions = TSet<TGIFDrawOption>;
inline constexpr TGIFDrawOptions GIFDefaultDrawOptions{gdBackgroundThread, gdTransparent, gdAnimate,
                                                       gdRepeat, gdDither, gdDitherOnPaletteDisplay};

// Sender (the image or one of its parts), severity (always 1) and text.
using TGIFWarning = TEvent<void(TObject* Sender, uint8_t Severity, const std::string& Message)>;

// ---------------------------------------------------------------------------
// Module routines.

// A text of the unit's string table.
std::string GIFText(int Id);
[[noreturn]] void RaiseGIFError(const std::string& Message);
[[noreturn]] void RaiseGIFError(int TextId);
// EOutOfResources with the system's text for the last error (or "Out of
// system resources") when Handle is null; else Handle.
[[noreturn]] void RaiseOutOfResources();
template <class H>
H CheckGDIHandle(H Handle) {
  if (!Handle) RaiseOutOfResources();
  return Handle;
}
// Exactly Count bytes, or GIFException "Premature end of data".
void ReadExact(TStream* Stream, void* Buffer, int Count);
// A byte; 0 at the end of the stream.
uint8_t ReadByte(TStream* Stream);
void WriteByte(TStream* Stream, uint8_t Value);
void WriteSubBlocks(TStream* Stream, TStrings* Lines);
void ReadSubBlocks(TStream* Stream, TStrings* Lines);
int BitsForColors(int N);
int ScanlineBytes(int Pixels, int BitsPerPixel, int AlignmentBits);
// The 6 x 6 x 6 colour cube: entry r x 36 + g x 6 + b = (r, g, b) x 51.
HPALETTE CreateColorCubePalette();
// Levels grey levels from black to white (for pictures without colour table).
HPALETTE CreateGreyPalette(int Levels);
// A copy of a palette (nullptr for none).
HPALETTE CopyPaletteHandle(HPALETTE Palette);
// The screen is a palette display (8 bits per pixel or fewer).
bool GIFPaletteDisplay();
// The registered clipboard format "GIF Image".
UINT CF_GIF();

// Copies the source through a 1-bit mask (1 = keep the destination),
// stretched from SrcW x SrcH to DestW x DestH.
void MaskedStretchBlt(HDC DestDC, int DestX, int DestY, int DestW, int DestH, HDC SrcDC, int SrcX, int SrcY, int SrcW,
                      int SrcH, HDC MaskDC, int MaskX, int MaskY);

// DIBs of bitmaps at 1, 4, 8 or 24 bits per pixel (GIFException
// "Unsupported PixelFormat" for others): the header the system fills, the
// sizes of header (with its colour table) and pixels, and the pixels.
void FillDIBHeader(HBITMAP Bitmap, BITMAPINFOHEADER& Header, TPixelFormat PixelFormat);
void DIBSizes(HBITMAP Bitmap, int& HeaderSize, int& ImageSize, TPixelFormat PixelFormat);
bool ReadDIB(HBITMAP Bitmap, HPALETTE Palette, void* Header, void* Bits, TPixelFormat PixelFormat);
// Makes the bitmap one of that format; 8 bits keeps the size, not the picture.
void ForcePixelFormat(TBitmap* Bitmap, TPixelFormat PixelFormat);

// The core's streams over a class-library stream. The source reads ahead
// in blocks (the decoder asks for a sub-block of at most 255 bytes at a
// time, and a file stream's every call is a system call) and gives back
// what it read ahead when it goes, so the stream stands where the core
// stopped.
class TGIFStreamSource : public gifcore::ByteSource {
 public:
  explicit TGIFStreamSource(TStream* Stream);
  ~TGIFStreamSource() override;
  TGIFStreamSource(const TGIFStreamSource&) = delete;
  TGIFStreamSource& operator=(const TGIFStreamSource&) = delete;
  size_t Read(void* Buffer, size_t Count) override;
  int64_t Remaining() override;
  void Skip(int64_t Offset) override;

 private:
  size_t Buffered() const { return end_ - at_; }
  TStream* stream_;
  int64_t behind_;  // the stream's bytes after what is buffered
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
};
class TGIFStreamSink : public gifcore::ByteSink {
 public:
  explicit TGIFStreamSink(TStream* Stream) : stream_(Stream) {}
  void Write(const void* Data, size_t Count) override;

 private:
  TStream* stream_;
};

// ---------------------------------------------------------------------------
// Colour tables.

class TGIFColorMap : public TPersistent {
  ORVO_CLASS(TGIFColorMap, TPersistent)
  TGIFColorMap() = default;

  // From another colour table: entries, capacity and sort flag.
  void Assign(TPersistent* Source) override;
  void Clear();
  // Room for N entries: 16 up to 16, else a multiple of 32, at most 256.
  void Grow(int N);
  void LoadFromStream(TStream* Stream, int Count);
  // The entries, then zero entries up to 2^BitsPerPixel.
  void SaveToStream(TStream* Stream) const;
  int BitsPerPixel() const;
  // Of red, green and blue; -1 when absent.
  int IndexOf(TColor Color) const;
  // The index of the colour, appended when new; GIFException "Color table
  // overflow" for a 257th.
  int Add(TColor Color);
  // An index outside the table warns and answers black.
  TColor Colors(int Index);
  void ImportRGBQuads(const RGBQUAD* Quads, int N);
  HPALETTE CreatePaletteHandle() const;
  // Entries ordered by their use in Frame's pixels, the pixels renumbered.
  bool SortByUse(TGIFSubImage* Frame, bool DeleteUnused);

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value) { sorted_ = Value; }
  // Count entries of red, green and blue.
  const uint8_t* Data() const { return data_.data(); }

  virtual void ReportWarning(uint8_t, const std::string&) {}
  virtual bool SortByUse() { return false; }
  virtual void Changed() {}

 private:
  std::vector<uint8_t> data_;  // capacity x 3 bytes
  int count_ = 0;
  int capacity_ = 0;
  bool sorted_ = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
  ORVO_CLASS(TGIFGlobalColorMap, TGIFColorMap)
  explicit TGIFGlobalColorMap(TGIFHeader* Header) : header_(Header) {}
  using TGIFColorMap::SortByUse;
  void ReportWarning(uint8_t Severity, const std::string& Message) override;
  bool SortByUse() override;
  void Changed() override;

 private:
  TGIFHeader* header_;
};

class TGIFLocalColorMap : public TGIFColorMap {
  ORVO_CLASS(TGIFLocalColorMap, TGIFColorMap)
  explicit TGIFLocalColorMap(TGIFSubImage* SubImage) : subImage_(SubImage) {}
  using TGIFColorMap::SortByUse;
  void ReportWarning(uint8_t Severity, const std::string& Message) override;
  bool SortByUse() override;
  void Changed() override;

 private:
  TGIFSubImage* subImage_;
};

// ---------------------------------------------------------------------------
// Items and lists.

class TGIFItem : public TPersistent {
  ORVO_CLASS(TGIFItem, TPersistent)
  explicit TGIFItem(TGIFImage* Image) : image_(Image) {}
  TGIFImage* Image() const { return image_; }

  virtual TGIFVersion GetVersion() const { return gv87a; }
  // To the image, with this item as the sender.
  virtual void ReportWarning(uint8_t Severity, const std::string& Message);
  virtual void SaveToStream(TStream* Stream) = 0;
  virtual void LoadFromStream(TStream* Stream) = 0;

 protected:
  friend class TGIFImage;
  TGIFImage* image_;
};

// A list of items it owns; its owner clears it before freeing it.
class TGIFList : public TPersistent {
  ORVO_CLASS(TGIFList, TPersistent)
  explicit TGIFList(TGIFImage* Image) : image_(Image) {}
  ~TGIFList() override = default;
  TGIFImage* Image() const { return image_; }

  TGIFItem* Items(int Index) const { return static_cast<TGIFItem*>(list_.Items(Index)); }
  int Count() const { return list_.Count(); }
  int Add(TGIFItem* Item) { return list_.Add(Item); }
  // Frees the item and removes it.
  void Delete(int Index);
  void Clear();
  TGIFItem* First() const { return Items(0); }
  int IndexOf(TGIFItem* Item) const { return list_.IndexOf(Item); }
  // Removes the item without freeing it.
  void Extract(TGIFItem* Item) { list_.Remove(Item); }

  virtual void ReportWarning(uint8_t Severity, const std::string& Message);
  virtual void SaveToStream(TStream* Stream);
  virtual void LoadFromStream(TStream* Stream, TObject* Parent) = 0;

 protected:
  friend class TGIFImage;
  TGIFImage* image_;
  TList list_;
};

class TGIFImageList : public TGIFList {
  ORVO_CLASS(TGIFImageList, TGIFList)
  using TGIFList::TGIFList;
  TGIFSubImage* SubImages(int Index) const;
  // Frames until the trailer, a block that is no frame, or the end.
  void LoadFromStream(TStream* Stream, TObject* Parent) override;
};

class TGIFExtensionList : public TGIFList {
  ORVO_CLASS(TGIFExtensionList, TGIFList)
  explicit TGIFExtensionList(TGIFSubImage* SubImage);
  TGIFExtension* Extensions(int Index) const;
  // The extensions before a frame's image.
  void LoadFromStream(TStream* Stream, TObject* Parent) override;

 private:
  TGIFSubImage* subImage_;
};

// ---------------------------------------------------------------------------
// Header and trailer.

class TGIFHeader : public TGIFItem {
  ORVO_CLASS(TGIFHeader, TGIFItem)
  explicit TGIFHeader(TGIFImage* Image);
  ~TGIFHeader() override;

  // From another header: the logical screen descriptor and the global table.
  void Assign(TPersistent* Source) override;
  void Clear();
  // Signature (any case), version (not read), descriptor and global table.
  void LoadFromStream(TStream* Stream) override;
  // "GIF" and the image's version, descriptor and global table.
  void SaveToStream(TStream* Stream) override;
  void UpdatePackedFields();

  int Width() const { return screen_.Width; }
  void SetWidth(int Value) { screen_.Width = uint16_t(Value); }
  int Height() const { return screen_.Height; }
  void SetHeight(int Value) { screen_.Height = uint16_t(Value); }
  int BackgroundColorIndex() const { return screen_.BackgroundColorIndex; }
  void SetBackgroundColorIndex(int Value) { screen_.BackgroundColorIndex = uint8_t(Value); }
  int AspectRatio() const { return screen_.AspectRatio; }
  void SetAspectRatio(int Value) { screen_.AspectRatio = uint8_t(Value); }
  int PackedFields() const { return screen_.PackedFields; }
  TGIFColorMap* ColorMap() const { return colorMap_; }

 private:
  gifcore::ScreenDescriptor screen_{};
  TGIFGlobalColorMap* colorMap_;
};

class TGIFTrailer : public TGIFItem {
  ORVO_CLASS(TGIFTrailer, TGIFItem)
  using TGIFItem::TGIFItem;
  void SaveToStream(TStream* Stream) override;
  // Warns "Invalid Image trailer" for a byte other than ';'.
  void LoadFromStream(TStream* Stream) override;
};

// ---------------------------------------------------------------------------
// Frames.

class TGIFSubImage : public TGIFItem {
  ORVO_CLASS(TGIFSubImage, TGIFItem)
  explicit TGIFSubImage(TGIFImage* Image);
  ~TGIFSubImage() override;

  // From another frame (a full copy through its stream) or a bitmap.
  void Assign(TPersistent* Source) override;
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;
  void LoadFromFile(const std::string& FileName);
  void Clear();

  // Bounds on the logical screen.
  int Left() const { return descriptor_.Left; }
  void SetLeft(int Value) { descriptor_.Left = uint16_t(Value); }
  int Top() const { return descriptor_.Top; }
  void SetTop(int Value) { descriptor_.Top = uint16_t(Value); }
  int Width() const { return descriptor_.Width; }
  void SetWidth(int Value);
  int Height() const { return descriptor_.Height; }
  void SetHeight(int Value);
  TRect BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }
  bool Interlaced() const { return (descriptor_.PackedFields & 0x40) != 0; }
  void SetInterlaced(bool Value);
  const gifcore::ImageDescriptor& Descriptor() const { return descriptor_; }
  void UpdatePackedFields();

  // No pixels, or a width or height of 0.
  bool Empty() const;
  TGIFColorMap* ColorMap() const { return colorMap_; }
  // The global table when the local one is empty and the global one is not.
  TGIFColorMap* EffectiveColorMap() const;
  int BitsPerPixel() const;
  int ColorResolution() const { return BitsPerPixel() - 1; }
  TGIFExtensionList* Extensions() const { return extensions_; }
  // Width x Height palette indexes, top row first.
  uint8_t* Data() { return data_.empty() ? nullptr : data_.data(); }
  int DataSize() const { return int(data_.size()); }
  // Frees the pixels and allocates Width x Height zero bytes.
  void AllocatePixels();
  bool Transparent() const { return transparent_; }
  TGIFGraphicControlExtension* GraphicControlExtension() const { return graphicControl_; }

  // The frame rendered on an 8-bit bitmap (owned; nil for an empty frame).
  TBitmap* GetBitmap();
  void ReleaseBitmap();
  void ResetBitmap();
  void ReplaceBitmap(TBitmap* Bitmap);
  bool HasBitmap() const { return bitmap_ != nullptr; }
  // The 1-bit transparency mask (1 = transparent), when one was built.
  HBITMAP Mask() const { return mask_; }
  void ReleaseMask();
  bool EnsureMask();
  HPALETTE Palette();
  void SetPalette(HPALETTE Value);

  // Drawn where the frame lies when the logical screen is stretched onto Rect.
  void Draw(TCanvas* Canvas, const TRect& Rect, bool DrawTransparent);
  void StretchDraw(TCanvas* Canvas, const TRect& Rect, bool DrawTransparent);
  TRect FramePlacement(const TRect& Rect) const;

  // The image data at the stream's position into the pixels, and back.
  void Decompress(TStream* Stream);
  void Compress(TStream* Stream);

  // The DIB of a bitmap while it is converted.
  void CaptureDIB(TBitmap* Bitmap);
  void ReleaseDIB();
  uint8_t* DIBRow(int Row);
  bool HasDIB() const { return dibBits_ != nullptr; }

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  friend class TGIFImage;
  friend class TGIFGraphicControlExtension;
  friend class TGIFColorMap;
  void AssignBitmap(TBitmap* Source);
  void ImportDIBRows();
  void ImportCanvasPixels(TCanvas* Canvas);
  TBitmap* Render(bool Dithered);
  void ConvertProgress(TProgressStage Stage, int Percent, const std::string& Msg);

  gifcore::ImageDescriptor descriptor_{};
  TGIFLocalColorMap* colorMap_;
  std::vector<uint8_t> data_;
  TGIFExtensionList* extensions_;
  bool transparent_ = false;
  TGIFGraphicControlExtension* graphicControl_ = nullptr;
  TBitmap* bitmap_ = nullptr;
  HBITMAP mask_ = nullptr;
  bool needMask_ = true;
  HPALETTE palette_ = nullptr;
  std::vector<uint8_t> dibHeader_;  // BITMAPINFOHEADER and colour table or masks
  HGLOBAL dibBits_ = nullptr;
  uint8_t* dibPixels_ = nullptr;  // dibBits_ locked
};

// ---------------------------------------------------------------------------
// Extensions.

struct TGIFExtensionClassInfo;
// An extension class: its name, virtual constructor and refinement from the
// bytes that follow its label.
using TGIFExtensionClass = const TGIFExtensionClassInfo*;
struct TGIFExtensionClassInfo {
  const char* Name;
  TGIFExtension* (*Create)(TGIFSubImage* SubImage);
  // The class the data at the stream's position belongs to; the base answers
  // Self.
  TGIFExtensionClass (*RefineClass)(TGIFExtensionClass Self, TStream* Stream);
};

// Declares the class reference of an extension class.
#define ORVO_GIF_EXTENSION(Cls, Base) \
  ORVO_CLASS(Cls, Base)               \
  static TGIFExtensionClass StaticExtensionClass(); \
  TGIFExtensionClass ExtensionClass() const override { return StaticExtensionClass(); }

// Registries (module-wide): extension classes by label, application
// extension classes by their 11-byte identifier. The last registration wins.
void RegisterExtensionClass(uint8_t Label, TGIFExtensionClass Class);
TGIFExtensionClass FindExtensionClass(uint8_t Label);
void RegisterAppExtensionClass(const std::string& Identifier, TGIFExtensionClass Class);
TGIFExtensionClass FindAppExtensionClass(const std::string& Identifier);

class TGIFExtension : public TGIFItem {
  ORVO_CLASS(TGIFExtension, TGIFItem)
  explicit TGIFExtension(TGIFSubImage* SubImage);
  TGIFSubImage* SubImage() const { return subImage_; }

  virtual uint8_t ExtensionLabel() const = 0;
  virtual TGIFExtensionClass ExtensionClass() const = 0;
  TGIFVersion GetVersion() const override { return gv89a; }
  // '!' and the label.
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;

  // The class of the extension whose label is at the stream's position (the
  // position is kept); nullptr when none.
  static TGIFExtensionClass ExtensionClassAt(TStream* Stream);

 private:
  TGIFSubImage* subImage_;
};

class TGIFGraphicControlExtension : public TGIFExtension {
  ORVO_GIF_EXTENSION(TGIFGraphicControlExtension, TGIFExtension)
  explicit TGIFGraphicControlExtension(TGIFSubImage* SubImage);
  ~TGIFGraphicControlExtension() override;
  uint8_t ExtensionLabel() const override { return gifcore::kLabelGraphicControl; }
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;

  bool TransparentFlag() const { return (block_.PackedFields & 0x01) != 0; }
  void SetTransparentFlag(bool Value);
  int Disposal() const { return (block_.PackedFields >> 2) & 7; }
  void SetDisposal(int Value);
  bool UserInput() const { return (block_.PackedFields & 0x02) != 0; }
  void SetUserInput(bool Value);
  // Hundredths of a second.
  int Delay() const { return block_.DelayTime; }
  void SetDelay(int Value) { block_.DelayTime = uint16_t(Value); }
  int TransparentColorIndex() const { return block_.TransparentColorIndex; }
  // An index outside the frame's colour table warns and stores 0.
  void SetTransparentColorIndex(int Value);
  const gifcore::GraphicControlBlock& Block() const { return block_; }

 private:
  gifcore::GraphicControlBlock block_{4, 0, 0, 0, 0};
};

class TGIFTextExtension : public TGIFExtension {
  ORVO_GIF_EXTENSION(TGIFTextExtension, TGIFExtension)
  explicit TGIFTextExtension(TGIFSubImage* SubImage);
  ~TGIFTextExtension() override;
  uint8_t ExtensionLabel() const override { return gifcore::kLabelPlainText; }
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;

  // One line per data sub-block.
  TStringList* Text() const { return text_; }
  gifcore::PlainTextBlock& Block() { return block_; }

 private:
  gifcore::PlainTextBlock block_{12, 0, 0, 0, 0, 0, 0, 0, 0};
  TStringList* text_;
};

class TGIFCommentExtension : public TGIFExtension {
  ORVO_GIF_EXTENSION(TGIFCommentExtension, TGIFExtension)
  explicit TGIFCommentExtension(TGIFSubImage* SubImage);
  ~TGIFCommentExtension() override;
  uint8_t ExtensionLabel() const override { return gifcore::kLabelComment; }
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;

  TStringList* Text() const { return text_; }

 private:
  TStringList* text_;
};

class TGIFApplicationExtension : public TGIFExtension {
  ORVO_GIF_EXTENSION(TGIFApplicationExtension, TGIFExtension)
  explicit TGIFApplicationExtension(TGIFSubImage* SubImage);
  uint8_t ExtensionLabel() const override { return gifcore::kLabelApplication; }
  void SaveToStream(TStream* Stream) override;
  void LoadFromStream(TStream* Stream) override;

  // 8 bytes of application identifier and 3 of authentication code.
  const std::string& Identifier() const { return identifier_; }
  void SetIdentifier(const std::string& Value);

  static TGIFExtensionClass RefineClass(TGIFExtensionClass Self, TStream* Stream);

 protected:
  // What follows the identifier; the base class keeps no data and skips it.
  virtual void WriteBody(TStream* Stream);
  virtual void ReadBody(TStream* Stream);

 private:
  std::string identifier_;
  std::string header_;  // the block's bytes after the identifier, when it is longer
};

// A raw data sub-block.
struct TGIFBlock {
  std::string Data;  // 1 to 255 bytes
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
  ORVO_GIF_EXTENSION(TGIFUnknownAppExtension, TGIFApplicationExtension)
  using TGIFApplicationExtension::TGIFApplicationExtension;
  const std::vector<TGIFBlock>& Blocks() const { return blocks_; }
  std::vector<TGIFBlock>& Blocks() { return blocks_; }

 protected:
  void WriteBody(TStream* Stream) override;
  void ReadBody(TStream* Stream) override;

 private:
  std::vector<TGIFBlock> blocks_;
};

// "NETSCAPE2.0" and "ANIMEXTS1.0": how often the animation is played.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
  ORVO_GIF_EXTENSION(TGIFAppExtNSLoop, TGIFApplicationExtension)
  explicit TGIFAppExtNSLoop(TGIFSubImage* SubImage);
  int Loops() const { return loops_; }
  void SetLoops(int Value) { loops_ = uint16_t(Value); }

 protected:
  void WriteBody(TStream* Stream) override;
  void ReadBody(TStream* Stream) override;

 private:
  uint16_t loops_ = 0;
};

// ---------------------------------------------------------------------------
// The image.

class TGIFImage : public TGraphic {
  ORVO_CLASS(TGIFImage, TGraphic)
  TGIFImage();
  ~TGIFImage() override;

  // From a GIF image (a copy), a bitmap (one frame), another graphic (drawn
  // on a bitmap first).
  void Assign(TPersistent* Source) override;
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  // GIFException when a frame reaches beyond the new size.
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  HPALETTE Palette() override;
  void SetPalette(HPALETTE Value) override;
  void Draw(TCanvas* Canvas, const TRect& Rect) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;
  // Only the very same object.
  bool Equals(TGraphic* Graphic) override;
  void Changed(TObject* Sender) override;
  virtual void ReportWarning(TObject* Sender, uint8_t Severity, const std::string& Message);

  void Clear();
  // A bitmap (made a frame first) or a frame, appended; the logical screen
  // grows to hold it. Returns its index.
  int Add(TPersistent* Source);
  // The first frame on a bitmap of the logical screen's size (owned by the
  // image; nil when empty).
  TBitmap* GetBitmap();
  TGIFDrawOptions DrawOptions() const { return drawOptions_; }
  void SetDrawOptions(TGIFDrawOptions Value);
  void FlushFrames();
  void StopAllPainters();
  void ReleaseBitmap();
  void StopPainter();
  // A painter for Canvas and Rect (threaded ones are returned suspended);
  // nullptr when none results.
  TGIFPainter* StartPainter(TGIFPainter*& PainterRef, TCanvas* Canvas, TGIFDrawOptions Options,
                            const TRect& Rect);

  TGIFHeader* Header() const { return header_; }
  TGIFImageList* Images() const { return images_; }
  TGIFVersion Version() const;
  int BitsPerPixel() const;
  int ColorResolution() const { return BitsPerPixel() - 1; }
  TColor HeaderBackgroundColor();
  // Dithering is in force for the image's renderings.
  bool DoDither() const;
  TThreadList* Painters() const { return painters_; }
  TGIFPainter* Painter() const { return painter_; }
  TThreadPriority PainterPriority() const { return painterPriority_; }
  void SetPainterPriority(TThreadPriority Value) { painterPriority_ = Value; }
  TColor PaintBackground() const { return paintBackground_; }
  void SetPaintBackground(TColor Value) { paintBackground_ = Value; }
  bool HasBitmap() const { return bitmap_ != nullptr; }

  TGIFWarning OnWarningMessage;
  // Copied into every painter that Draw starts (the painter is the sender).
  TNotifyEvent OnPaintStart;
  TNotifyEvent OnFramePaint;
  TNotifyEvent OnLoopStart;
  TNotifyEvent OnPaintEnd;

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  friend class TGIFPainter;
  friend class TGIFSubImage;
  friend class TGIFGlobalColorMap;
  void NewBitmap();
  void Adopt(TGIFSubImage* Frame);

  TGIFImageList* images_;
  TGIFHeader* header_;
  HPALETTE palette_ = nullptr;
  TThreadList* painters_;
  TGIFDrawOptions drawOptions_ = GIFDefaultDrawOptions;
  TBitmap* bitmap_ = nullptr;
  TGIFPainter* painter_ = nullptr;
  TThreadPriority painterPriority_ = tpNormal;
  TColor paintBackground_ = clNone;
  bool drawing_ = false;
  bool inPalette_ = false;
  // Cleared by the destructor: a Draw that runs a painter on this thread
  // learns that the image went while it pumped messages.
  std::shared_ptr<bool> alive_;
};

// The unit's start-up, once per program: TGIFImage registered with the
// picture for ".gif" (description "GIF Image") and for the clipboard format
// "GIF Image". Its end removes both registrations.
void RegisterGIFImage();
void UnregisterGIFImage();

// ---------------------------------------------------------------------------
// The animation painter.

// Timing: a GIF delay unit is 12 ms here; frames without a delay wait 10
// units, shorter delays are raised to 4 and, without a thread, longer ones
// cut to 1000.
inline constexpr int GIFDelayExp = 12;
inline constexpr int GIFDefaultDelay = 10;
inline constexpr int GIFMinimumDelay = 4;
inline constexpr int GIFMaximumDelay = 1000;

// The clock the painters wait by; tests put one of their own in its place.
struct TGIFPainterClock {
  std::function<DWORD()> Now;                                 // milliseconds
  std::function<DWORD(HANDLE Event, DWORD Milliseconds)> WaitForStop;  // WAIT_OBJECT_0 or WAIT_TIMEOUT
  std::function<void(DWORD Milliseconds)> Sleep;
};
// nullptr puts the system's clock back.
void SetGIFPainterClock(const TGIFPainterClock* Clock);

class TGIFPainter : public TThread {
  ORVO_CLASS(TGIFPainter, TThread)
  // Created suspended; stores itself in *OwnerRef (which it clears when it
  // ends) and frees itself when its body ends.
  TGIFPainter(TGIFPainter** OwnerRef, TGIFDrawOptions Options, const TRect& Rect, TCanvas* Canvas,
              TGIFImage* Image);
  ~TGIFPainter() override;

  // Resumes a threaded painter.
  void Start();
  // Terminates it; a threaded one is woken from its wait (and resumed).
  void Stop();

  TGIFImage* Image() const { return image_; }
  TCanvas* Canvas() const { return canvas_; }
  const TRect& PaintRect() const { return rect_; }
  TGIFDrawOptions DrawOptions() const { return options_; }
  bool Threaded() const { return options_.Contains(gdBackgroundThread); }
  // The frame being played; -1 when idle.
  int ActiveImage() const { return activeImage_; }
  bool FrameDrawn() const { return frameDrawn_; }

  TNotifyEvent OnPaintStart;
  TNotifyEvent OnFramePaint;
  TNotifyEvent OnLoopStart;
  TNotifyEvent OnPaintEnd;

 protected:
  void Execute() override;

 private:
  friend class TGIFImage;
  void Sync(const std::function<void()>& Method);
  void Fire(const TNotifyEvent& Event);
  // The steps of playing: the loops, and each frame of a loop.
  struct TPlayState {
    int loops = 1;
    int firstFrame = 0;
    bool loopSeen = false;
    int delay = 0;
    DWORD start = 0;
  };
  struct TFrameStep {
    bool exists = false;  // a frame with pixels at the index
    int disposal = 1;
    int delay = 0;  // its first control's, 0 for none
    bool hasLoop = false;
    int loops = 0;
  };
  enum TFrameResult { frNext, frLoopEnd, frStop };
  void Play();
  TFrameStep ReadFrame(int Index) const;
  TFrameResult PlayFrame(TPlayState& State);
  bool Wait(int Delay, DWORD& StartTime);
  void DrawFrame();
  void DrawDirect(TGIFSubImage* Frame);
  void DrawBuffered(TGIFSubImage* Frame);
  bool CanvasGone();
  // The construction's steps: what the painter needs before it plays.
  TColor ChooseBackgroundColor() const;
  void MakeBuffers();
  void FreeBuffers();
  void CleanUp();

  TGIFImage* image_;
  TCanvas* canvas_;
  TRect rect_;
  TGIFDrawOptions options_;
  int activeImage_ = -1;
  int disposal_ = 0;
  int previousDisposal_ = 0;
  TBitmap* buffer_ = nullptr;          // the composed picture
  TBitmap* previousBuffer_ = nullptr;  // for disposal 3
  TBitmap* background_ = nullptr;      // what was on the canvas at start
  HDC canvasHandle_ = nullptr;
  volatile bool frameDrawn_ = false;
  TGIFPainter** ownerRef_;
  HANDLE stopEvent_ = nullptr;
  TColor backgroundColor_ = clWhite;
  bool cleanedUp_ = false;
};
