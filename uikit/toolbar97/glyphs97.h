// Button glyphs of the toolbar library: a button's bitmap strip (or image
// list entry) turned into one ready image per button state, kept in image
// lists shared by every button whose glyphs have the same size; the
// generated disabled image; the layout and painting of glyph, caption and
// drop-down arrow inside a button.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "buttons.h"
#include "graphics.h"
#include "imglist.h"
#include "stdctrls.h"

// The fifth state of a toolbar button: the mouse is over an up button.
inline constexpr TButtonState bsHot = TButtonState(4);

// An image list of one image size whose images are slots that buttons
// reserve and release; a released slot is reused before the list grows.
class TGlyphList : public TImageList {
  ORVO_CLASS(TGlyphList, TImageList)
  TGlyphList(int AWidth, int AHeight);
  ~TGlyphList() override;

  // A new slot holding Image, transparent where Mask is 1 (white).
  int AddWithMask(TBitmap* Image, TBitmap* Mask);
  // A new slot holding Image, transparent where it has KeyColour
  // (clDefault: its lower-left pixel).
  int AddKeyed(TBitmap* Image, TColor KeyColour);
  // Puts Image into Slot, keyed by KeyColour. EInvalidOperation "Invalid
  // image size" for an image smaller than the list, "Unable to Replace
  // Image" when the system list refuses it.
  void ReplaceKeyed(int Slot, TBitmap* Image, TColor KeyColour);
  // The slot becomes free (its image stays for reuse).
  void ReleaseSlot(int Slot);
  // Slots in use.
  int UsedCount() const { return count_; }

 private:
  int ReserveSlot();
  TBits* used_;
  int count_ = 0;
};

// One glyph list per image size, shared by every button.
class TGlyphCache : public TObject {
  ORVO_CLASS(TGlyphCache, TObject)
  TGlyphCache() = default;
  ~TGlyphCache() override;
  // The list of that image size, made when missing.
  TGlyphList* ListForSize(int AWidth, int AHeight);
  // Frees List when no slot of it is in use.
  void ReturnIfUnused(TGlyphList* List);
  bool Empty() const { return lists_.empty(); }
  int Count() const { return int(lists_.size()); }

 private:
  std::vector<TGlyphList*> lists_;
};

// The shared cache: made by the first glyph object, freed with the last one
// (null meanwhile).
TGlyphCache* SharedGlyphLists();

class TButtonGlyph : public TObject {
  ORVO_CLASS(TButtonGlyph, TObject)
  TButtonGlyph();
  ~TButtonGlyph() override;

  // Up to five images side by side: up, disabled, down, exclusive, hot.
  TBitmap* Glyph() const { return glyph_; }
  void SetGlyph(TBitmap* Value);
  // The same layout as Glyph: white (1) where the glyph is transparent.
  TBitmap* GlyphMask() const { return glyphMask_; }
  void SetGlyphMask(TBitmap* Value);
  // An image list entry instead of Glyph (the list is not owned).
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* Value);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int Value);
  bool OldDisabledStyle() const { return oldDisabledStyle_; }
  void SetOldDisabledStyle(bool Value);
  // Glyph's lower-left pixel, palette-relative.
  TColor KeyColor() const { return keyColor_; }

  // Tells the owner (the button repaints).
  TNotifyEvent OnChange;

  // Releases every state image.
  void DropImages();
  // NumGlyphs from Glyph's shape: its width over its height when that is
  // a whole number below 6, else 1.
  void CountGlyphs();

  struct TStateImage {
    int Variant = -1;  // 1: normal size; 0: the disabled image, one larger
    int Slot = -1;
  };
  // The image of State, made on first use; Slot -1 when there is nothing
  // to draw.
  TStateImage MakeStateImage(TButtonState State);
  // The shared list of a variant (null until an image of it was made) and
  // the slot of a state (-1 when none).
  TGlyphList* StateList(int Variant) const { return stateLists_[Variant]; }
  int StateIndex(int Variant, int State) const { return stateIndexes_[Variant][State]; }
  // The size of one image (the list's, or Glyph's width / NumGlyphs).
  SIZE GlyphSize() const;

  void PaintGlyph(TCanvas* Canvas, TPoint Pos, TButtonState State);
  void PaintCaption(TCanvas* Canvas, const std::string& Caption, TButtonState State, TAlignment Alignment,
                    bool WordWrap, TRect TextRect);
  void PaintDropArrow(TCanvas* Canvas, int X, int Y, TButtonState State);
  // Where glyph, caption and arrow go in Client (see the button painting).
  void LayoutGlyphAndText(TCanvas* Canvas, const TRect& Client, TRect& TextRect, TPoint& ArrowPos,
                          TPoint& GlyphPos, bool DropArrow, int Spacing, int Margin, TButtonLayout Layout,
                          bool WordWrap, const std::string& Caption, bool ShowCaption, bool ShowGlyph,
                          TPoint Offset);
  void PaintContent(TCanvas* Canvas, const TRect& Client, TPoint Offset, bool ShowGlyph, bool ShowCaption,
                    const std::string& Caption, bool WordWrap, TAlignment Alignment, TButtonLayout Layout,
                    int Margin, int Spacing, bool DropArrow, TButtonState State, TRect& TextRect);

 private:
  struct TImageWork;
  static TGlyphCache* GlyphCache();
  void GlyphBitmapChanged(TObject* Sender);
  void ImagesChanged(TObject* Sender);
  // The steps of one state image.
  int MakeImage(int S, int Variant);
  bool PrepareImageWork(int S, int Variant, TImageWork& W);
  int AddStateImage(TImageWork& W, TGlyphList* List);
  int AddStripDisabledImage(TImageWork& W, TGlyphList* List);
  std::unique_ptr<TBitmap> DisabledShape(TImageWork& W);
  int AddEmbossedImage(TImageWork& W, TGlyphList* List);

  TBitmap* glyph_;
  TBitmap* glyphMask_;
  TGlyphList* stateLists_[2] = {nullptr, nullptr};
  int imageIndex_ = -1;
  TCustomImageList* images_ = nullptr;
  TChangeLink* imageChangeLink_ = nullptr;
  int stateIndexes_[2][5];
  TColor keyColor_ = clDefault;
  int numGlyphs_ = 1;
  bool oldDisabledStyle_ = false;
};

// Module routines of the glyph code.

// A bitmap of the same size and palette holding Bitmap's pixels.
TBitmap* CopyAsDIB(TBitmap* Bitmap);
// Mask becomes a monochrome bitmap of Size with 1 (white) for every pixel of
// SourceRect whose colour is one of Colours (-1: Source's lower-left pixel),
// compared exactly on Source's pixel data.
void MaskFromDIBColors(TBitmap* Mask, TBitmap* Source, const TRect& SourceRect,
                       const std::vector<TColor>& Colours, SIZE Size);
// The same through the device: colours match as the device maps them.
void MaskFromColors(TBitmap* Mask, TBitmap* Source, const TRect& SourceRect, const std::vector<TColor>& Colours,
                    SIZE Size);
// Paints Colour on Dest wherever Mask is 1; the rest stays.
void PaintThroughMask(TBitmap* Mask, HDC Dest, const TRect& DestRect, TColor Colour, SIZE Size);
