// TLoadImage: the picture control through which both programs load, show and
// edit their images.
//
// It keeps two pictures: the working picture (the image as loaded and
// edited, full size) and the shown picture (the inherited Picture): a copy
// of the working picture, cut to the crop rectangle when cropping is on,
// scaled to fit the designed bounds (or 1:1) and centred in them.
//
// Loading picks the reader by the extension: the class library's picture
// classes for BMP and JPEG, the imaging kit for GIF, PNG, TIFF, PCX, DCX,
// metafiles and text, pixio_targa for TGA. Failures of the readers and
// writers are state (ImageError, StatusText), not exceptions; only the BMP
// and JPEG classes raise out of a save, and the BMP class out of a load.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "extctrls.h"
#include "forms.h"
#include "graphics.h"
#include "jpeg.h"

// State shared by every image component of the program.
// The rectangle every redraw passes as crop rectangle; (0, 0, 0, 0) = none.
extern TRect SharedViewRect;
// A thumbnail bitmap exists.
extern bool ThumbnailMade;

// The grey of a colour as the eye weighs it: (30 R + 59 G + 11 B) / 100.
int GreyLevel(int Red, int Green, int Blue);
// A new 8-bit DIB section of Source's picture in Levels grey levels (2 to
// 256, evenly spread over 0 to 255; each pixel takes the level nearest its
// grey). BeforeRow, when given, runs before each row from the top and may
// stop the conversion by returning false. Source is read a row at a time
// as the conversion goes: BeforeRow must leave its pixels alone and not
// select it into a device context. Null when stopped or when the system
// makes no bitmap; the palette of the levels goes to *Palette.
HBITMAP MakeGreyBitmap(HBITMAP Source, HPALETTE SourcePalette, int Levels, HPALETTE* Palette,
                       const std::function<bool(int Row)>& BeforeRow = {});

// A JPEG file decoded on a thread of its own while the window that will
// show it is made, as an image component decodes it for this screen at
// full size. Handed to that component (TLoadImage::SetDecodeAhead), it is
// taken by the component's next load of the very same name, or dropped.
class TDecodeAhead {
 public:
  // Starts for a name ending .jpg, .jpe or .jpeg; nothing otherwise.
  explicit TDecodeAhead(const std::string& Name);
  // Waits for the decode.
  ~TDecodeAhead();
  TDecodeAhead(const TDecodeAhead&) = delete;
  TDecodeAhead& operator=(const TDecodeAhead&) = delete;

  // Keyed by the name and what shapes the decoded picture (its pixel
  // format and cover size; partial pictures are always kept): it is taken
  // by the load of the open that made it, a window's making later, so
  // nothing else can have come between. The picture decoded (once its
  // decode ends, with Failed its exception), or null when this is not it.
  std::unique_ptr<TJPEGImage> Take(const std::string& Name, TJPEGPixelFormat Format, int CoverWidth,
                                   int CoverHeight, std::exception_ptr& Failed);

 private:
  std::string name_;
  TJPEGPixelFormat format_ = jf24Bit;
  std::unique_ptr<TJPEGImage> jpeg_;
  std::exception_ptr failed_;
  std::thread thread_;
};

class TLoadImage : public TImage {
  ORVO_CLASS(TLoadImage, TImage)
  explicit TLoadImage(TComponent* AOwner);
  ~TLoadImage() override;

  // The designed bounds become the control's bounds as stored; the
  // inherited Stretch, AutoSize and Center go off.
  void Loaded() override;

  // ---- Loading and showing ------------------------------------------------

  // The writer of ImageFileName: a fresh load with no crop rectangle.
  void ChangeFile(const std::string& Name);
  // Loads Name (empty: clears both pictures) and shows it with the crop
  // rectangle and flags.
  void ResetFile(const std::string& Name, TRect Rect, bool CropOn, bool ActualSize);
  // Derives the shown picture from the working picture again.
  void ReDraw(TRect Rect, bool CropOn, bool ActualSize);
  // Scales and places the shown picture in the designed bounds.
  void SizeAndShow();
  // Shows the working picture again after a change to it, with the crop
  // and size the component shows it at (what each of its own edits does).
  void RedrawAfterEdit();
  // Hides the control and repaints what lies under it at once.
  void HideNow();
  // Shows a copy of another component's picture.
  void ReplaceWith(TLoadImage* Other, TRect Rect, bool CropOn, bool ActualSize);

  // The full-size image (owned; replaced by every load).
  TPicture* WorkingPicture() const { return workingPicture_; }
  // For a picture only to be shown within Width x Height: the next loads
  // of JPEG files decode at 1/2, 1/4 or 1/8 of the size where that still
  // covers the box (see TJPEGImage::SetCoverSize). 0 x 0: full size.
  void SetCoverSize(int Width, int Height);
  // The next load takes its picture from Ahead when Ahead is of the same
  // file; after that load Ahead goes, taken or not.
  void SetDecodeAhead(std::unique_ptr<TDecodeAhead> Ahead) { decodeAhead_ = std::move(Ahead); }
  // The last load's picture is smaller than the file's by this: 1 (full
  // size), 2, 4 or 8.
  int LoadedReduction() const { return loadedReduction_; }
  // "JPEG LOADED!", "failed to load JPEG <name>", or the text of the last
  // error of a load or save.
  const std::string& StatusText() const { return statusText_; }
  void SetStatusText(const std::string& Value) { statusText_ = Value; }

  // Crop rectangle in working-picture pixels, and whether it is usable.
  TRect CropRect() const { return cropRect_; }
  void SetCropRect(TRect Value) { cropRect_ = Value; }
  bool CropValid() const { return cropValid_; }
  // Working-picture pixels -> shown pixels of the last draw.
  double ViewScale() const { return viewScale_; }
  double HorizontalFactor() const { return hFactor_; }
  double VerticalFactor() const { return vFactor_; }

  std::string ShowFileName() const { return fileName_; }
  std::string get_filename() const { return fileName_; }
  TRect get_rect() const { return cropRect_; }
  TRect GetRect() const { return SharedViewRect; }
  void SetDesignedSize(int ATop, int ALeft, int AWidth, int AHeight);
  void GetDesignedSize(int& ATop, int& ALeft, int& AWidth, int& AHeight) const;

  // ---- Published properties ----------------------------------------------

  std::string ImageFileName() const { return fileName_; }
  void SetImageFileName(const std::string& Value) { ChangeFile(Value); }
  std::string SaveFileName() const { return saveFileName_; }
  // Saves the picture in the format the name's extension selects.
  void SetSaveName(const std::string& FileName);
  void SetSaveFileName(const std::string& Value) { SetSaveName(Value); }
  // TIFF compression code (208: automatic and lossless); 0 is ignored.
  WORD Compression() const { return compression_; }
  void SetCompression(WORD Value);
  // The TIFF and TGA readers and writers show their dialogs.
  bool ShowTiffSize() const { return showTiffSize_; }
  void SetShowSize(bool Value) { showTiffSize_ = Value; }
  void SetShowTiffSize(bool Value) { SetShowSize(Value); }
  // Pages of the last TIFF or DCX file.
  int ImageCount() const { return imageCount_; }
  void SetImageCount(int Value) { imageCount_ = Value; }
  // The page to read, from 1 (0 counts as 1).
  int ImageNumber() const { return imageNumber_; }
  void SetImageNumber(int Value) { imageNumber_ = Value; }
  bool ImageError() const { return imageError_; }
  void SetImageError(bool Value) { imageError_ = Value; }
  // The last load's failure was shown to the user already, in a library's
  // own box (the TGA library's): callers need not repeat it.
  bool ErrorShown() const { return errorShown_; }
  // The last load gave a picture with a reader's warning (a JPEG cut
  // short: the rows that decoded); empty when it was whole. StatusText
  // then names the file and the warning.
  const std::string& LoadWarning() const { return warning_; }
  // Saving replaces an existing file (a DCX file is started anew).
  bool OverWrite() const { return overWrite_; }
  void SetOverWrite(bool Value) { overWrite_ = Value; }
  bool FitWindow() const { return fitWindow_; }
  void SetFitWindow(bool Value);
  bool FitWidth() const { return fitWidth_; }
  void SetFitWidth(bool Value);
  bool Crop() const { return crop_; }
  void SetCropped(bool Value);
  void SetCrop(bool Value) { SetCropped(Value); }
  // Stretch modes of monochrome pictures.
  bool MoreBlack() const { return moreBlack_; }
  void SetMoreBlack(bool Value);
  bool MoreWhite() const { return moreWhite_; }
  void SetMoreWhite(bool Value);
  // A second extension read as TIFF (stored with its dot).
  std::string AlternateExt() const { return alternateExt_; }
  void SetAlternateExt(const std::string& Text);
  void SetExt(const std::string& Text) { SetAlternateExt(Text); }
  int ReScale() const { return reScale_; }
  void ScaleIt(int Percent);
  void SetReScale(int Value) { ScaleIt(Value); }
  int MagRatio() const { return magRatio_; }
  void SetMagnification(int Value) { magRatio_ = Value; }
  void SetMagRatio(int Value) { SetMagnification(Value); }
  int MagStep() const { return magStep_; }
  void SetMagStepInt(int Value) { magStep_ = Value; }
  void SetMagStep(int Value) { SetMagStepInt(Value); }
  // The scroll box's position and visible size (stored only).
  int ScrollerX() const { return scrollerX_; }
  void SetScrollerX(int Value) { scrollerX_ = Value; }
  int ScrollerY() const { return scrollerY_; }
  void SetScrollerY(int Value) { scrollerY_ = Value; }
  int ScrollBoxW() const { return scrollBoxW_; }
  void SetScrollBoxW(int Value) { scrollBoxW_ = Value; }
  int ScrollBoxH() const { return scrollBoxH_; }
  void SetScrollBoxH(int Value) { scrollBoxH_ = Value; }
  // Saves write the shown picture instead of the working one.
  bool SaveCroppedArea() const { return saveCroppedArea_; }
  void SetSaveArea(bool Value) { saveCroppedArea_ = Value; }
  void SetSaveCroppedArea(bool Value) { SetSaveArea(Value); }
  // True after every load of a non-empty name; writing True adopts the
  // working picture as a new image.
  bool ImageLoaded() const { return imageLoaded_; }
  // The last load of this component produced a picture (or one was
  // adopted); most edits do nothing while it is clear. Each component keeps
  // its own: a failed load elsewhere leaves this one's picture editable.
  bool AnyImageLoaded() const { return anyImageLoaded_; }
  void SetFileLoaded(bool Value);
  void SetImageLoaded(bool Value) { SetFileLoaded(Value); }
  std::string Version() const { return version_; }

  // Action properties: writing performs the edit.
  bool Invert() const { return invert_; }
  void InvertTheBitMap(bool Value);
  void SetInvert(bool Value) { InvertTheBitMap(Value); }
  bool FlipV() const { return flipV_; }
  void FlipitV(bool Value);
  void SetFlipV(bool Value) { FlipitV(Value); }
  bool FlipH() const { return flipH_; }
  void FlipitH(bool Value);
  void SetFlipH(bool Value) { FlipitH(Value); }
  bool Rotate180() const { return rotate180_; }
  void RotateIt180(bool Value);
  void SetRotate180(bool Value) { RotateIt180(Value); }
  bool RotateCW90() const { return rotateCW90_; }
  void RotateRight90(bool Value);
  void SetRotateCW90(bool Value) { RotateRight90(Value); }
  bool RotateCCW90() const { return rotateCCW90_; }
  void RotateIt270(bool Value);
  void SetRotateCCW90(bool Value) { RotateIt270(Value); }
  bool Expand() const { return expand_; }
  void SetExpand(bool Value);
  bool CopyToClipBoard() const { return copyToClipBoard_; }
  void SetCopyToClipBoard(bool Value);
  bool CopyFromClipBoard() const { return copyFromClipBoard_; }
  void SetCopyFromClipBoard(bool Value);
  // Reads back empty; writing a file name sets ImageCount to its pages.
  std::string CountImagesinFile() const { return std::string(); }
  void CountImages(const std::string& FileName);
  void SetCountImagesinFile(const std::string& Value) { CountImages(Value); }
  // A 120 x 150 monochrome thumbnail of the bitmap written (owned).
  TBitmap* ThumbNail() const { return thumbnail_; }
  void MakeThumb(TBitmap* Bitmap);
  void SetThumbNail(TBitmap* Value) { MakeThumb(Value); }

  // ---- Edit methods -------------------------------------------------------

  // Clockwise by Angle degrees (Option 1: room for the whole picture).
  bool Rotate(int Angle, int Option);
  bool SkewImage(int X, int Y);
  bool ChangeBrightnessandContrast(int Brightness, int Contrast);
  bool MakeIntoGrayscale();
  void Squeeze();
  void MakeTab(int Height);
  void AddGrid();
  // Text at a point of the control, in picture pixels.
  void PlaceAnnotation(int X, int Y, const std::string& Text);
  // Waits for another window to come to the front and takes its pixels.
  void GetOtherWindow(std::string& Title);
  static HPALETTE GetWinPalette(HDC DC);
  bool AddTag(const std::string& FileName, int Page, WORD Tag, WORD TagType, const std::string& Value, int Count);

  // ---- Crop tool, magnifier and printing ----------------------------------

  void croptool_on();
  // Hands back the tool's rectangle in picture pixels; leaves both
  // arguments alone when the tool is off.
  void croptool_off(bool& Changed, TRect& Rect);
  void draw_croptool();
  bool CropToolOn() const { return cropToolOn_; }
  // The tool's rectangle in control pixels.
  TRect ToolRect() const { return toolRect_; }
  // The handle under the mouse (0: none, 1: the frame, 2 to 9 the grips).
  int ActiveHandle() const { return activeHandle_; }
  // An enlarged part of the working picture on Target's client area; Host
  // is the scroll box that holds the control.
  void Magnify(TForm* Target, TScrollingWinControl* Host, int X, int Y);
  // Prints the bitmap on the program's printer.
  void PrintBitmap(TBitmap* Bitmap, int XDest, int YDest, bool ActualSize, TRect SourceRect,
                   const std::string& Title);

  // A packed DIB as a new DIB section with its palette (null when the
  // block is not a usable DIB).
  static TBitmap* PackedDibToBitmap(HGLOBAL Dib);
  // Reads a PNG file through the kit into a new bitmap (null on failure).
  static TBitmap* ReadGraphicFileAsBitmap(const std::string& Name);

 protected:
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void Click() override;

 private:
  // The working picture's bitmap (null when it holds none).
  TBitmap* WorkingBitmap() const;
  TBitmap* ShownBitmap() const;
  bool CheckCropRect();
  void Inform(const std::string& Text);
  void EditFailed(const std::string& Text);
  // The DIB route of an edit: the kit routine on a DIB of the working
  // bitmap; the working bitmap changes only when it succeeds.
  bool DibRoute(const std::function<HGLOBAL(HGLOBAL)>& Routine);
  // The kit's bitmap routines work on the working bitmap itself: on palette
  // screens, and for a DIB section, which they change in its own memory
  // (the DIB route would copy it three times for the same pixels). Device
  // bitmaps of deeper screens go the DIB route.
  bool UseBitmapRoutines() const;
  // An in-place routine on the working bitmap; the shown picture lets go
  // of the pixels it shares with it first, so that none are copied.
  bool ChangeInPlace(const std::function<BOOL(HBITMAP)>& Routine);
  void RotateQuarter(bool Clockwise);
  // The working bitmap replaced by one of NewWidth x NewHeight into which
  // the old picture is stretched at Dest.
  void StretchWorking(int NewWidth, int NewHeight, TRect Dest);
  void LoadWithKit(const std::string& Name, const std::string& Key, bool& Handled, int& Code, std::string& Reason);
  void FinishLoad(TRect Rect, bool CropOn, bool ActualSize);
  void SaveWith(const std::string& Name, const std::string& Key, bool& Success, int& Code, std::string& Reason);
  // Working copies: a BMP file that this component wrote from its working
  // picture loads again by keeping that picture instead of reading the file
  // back, as long as neither has changed since (loadimage.cpp says why that
  // is enough).
  void WatchWorkingPicture();
  // Takes Picture (owned) as the working picture: a change like any other.
  void InstallWorkingPicture(TPicture* Picture);
  static void ForgetWrittenCopy(const std::string& Name);
  void RememberWrittenCopy(const std::string& Name);
  bool HoldsWrittenCopy(const std::string& Name) const;
  void RestoreCropArea();
  // Switches the crop tool off without handing its rectangle back.
  void DropCropTool();
  TRect HandleRect(int Id) const;
  TRect HandleFill(int Id) const;
  static bool Inside(const TRect& R, int X, int Y);

  TPicture* workingPicture_;
  uint64_t workingChanges_ = 0;  // counts every change of the working picture
  std::string fileName_;
  std::string statusText_;
  std::string saveFileName_;
  TRect cropRect_{0, 0, 0, 0};
  bool cropValid_ = false;
  bool cropFlag_ = false;    // of the last draw
  bool actualSize_ = true;   // of the last draw
  double viewScale_ = 1.0;
  double hFactor_ = 0;
  double vFactor_ = 0;
  int designedTop_ = 0;
  int designedLeft_ = 0;
  int designedWidth_ = 160;
  int designedHeight_ = 160;
  int screenBits_;
  int coverWidth_ = 0;
  int coverHeight_ = 0;
  int loadedReduction_ = 1;
  std::unique_ptr<TDecodeAhead> decodeAhead_;

  WORD compression_ = 208;
  bool showTiffSize_ = false;
  int imageCount_ = 0;
  int imageNumber_ = 1;
  bool imageError_ = false;
  bool errorShown_ = false;
  std::string warning_;
  bool overWrite_ = true;
  bool fitWindow_ = false;
  bool fitWidth_ = false;
  bool crop_ = false;
  bool moreBlack_ = false;
  bool moreWhite_ = false;
  std::string alternateExt_;
  int reScale_ = 100;
  int magRatio_ = 200;
  int magStep_ = 20;
  int scrollerX_ = 0;
  int scrollerY_ = 0;
  int scrollBoxW_ = 0;
  int scrollBoxH_ = 0;
  bool saveCroppedArea_ = false;
  bool imageLoaded_ = false;
  bool anyImageLoaded_ = false;
  bool invert_ = false;
  bool flipV_ = false;
  bool flipH_ = false;
  bool rotate180_ = false;
  bool rotateCW90_ = false;
  bool rotateCCW90_ = false;
  bool expand_ = false;
  bool copyToClipBoard_ = false;
  bool copyFromClipBoard_ = false;
  std::string version_;
  TBitmap* thumbnail_ = nullptr;
  HPALETTE savePalette_ = nullptr;  // of the last save source (not owned)

  // Crop tool.
  bool cropToolOn_ = false;
  bool toolChanged_ = false;
  TRect toolRect_{0, 0, 0, 0};
  TRect areaRect_{0, 0, 0, 0};
  TBitmap* savedArea_ = nullptr;
  int activeHandle_ = 0;
  int lastX_ = 0;
  int lastY_ = 0;
  int magX_ = 0;
  int magY_ = 0;
};
