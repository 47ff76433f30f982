// TEditForm: the viewer's document window, one per image. The image shows
// in an image component inside a scroll box; the user's file is never
// edited directly: each document owns a working copy, a BMP file in the
// temporary directory, and every edit goes image component, working copy,
// image component again.
#pragma once
#include <string>

#include "dialogs.h"
#include "extctrls.h"
#include "forms.h"
#include "hotkey.h"
#include "loadimage.h"
#include "menus.h"
#include "sysinfo.h"
#include "timer.h"

class TEditForm : public TForm {
  ORVO_CLASS(TEditForm, TForm)
  explicit TEditForm(TComponent* AOwner);
  ~TEditForm() override;

  void Dispatch(TMessage& Message) override;

  // ---- Components ----------------------------------------------------------
  TScrollBox* ScrollBox1 = nullptr;
  TLoadImage* Image1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TPopupMenu* PopupMenu2 = nullptr;
  TTimer* Timer1 = nullptr;
  TSaveDialog* SavePictureDialog1 = nullptr;
  TPrinterSetupDialog* PrinterSetupDialog1 = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  TJovSysInfo* JovSysInfo1 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey1 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey2 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey3 = nullptr;
  TJovGlobalHotKey* JovGlobalHotKey4 = nullptr;

  // Menu items the code reaches.
  TMenuItem *File1, *Open1, *OrvoBrowser1, *Save1, *SaveAs1, *Close1, *Delete1, *AcquireImage1, *SelectSource1,
      *Print1, *PrintSetup1, *Preferences1, *N3, *N6, *N7, *N8, *N9, *N10, *N5, *Exit1;
  TMenuItem *Edit1, *Copy1, *Paste1, *AsNewImage1, *IntoSelection1, *Toolbar1;
  TMenuItem *View1, *FullScreenPreview1, *ZoomIn1, *ZoomOut1, *ActualView1, *FittoWindow1;
  TMenuItem *Image2, *Flip1, *Mirror1, *Rotate1, *NegativeImage1, *Grayscale1, *AdjustBrightnessContratsSaturation1,
      *SelectArea1, *Crop1, *Screen1, *Wallpaper1, *Tile1, *Center1;
  TMenuItem *PopCopy1, *PopPaste1, *PopAsNewImage1, *PopIntoSelection1, *PopScreen1, *PopWallpaper1, *PopTile1,
      *PopCenter1;

  // ---- State ---------------------------------------------------------------
  std::string WorkingFile;
  // The file the document came from or was saved to; empty for a picture
  // without a file of its own (pasted, captured, scanned).
  std::string DocumentName;
  // The open's warning for the status bar ("name: Premature end of JPEG
  // file"); empty when the picture loaded whole.
  std::string LoadStatus;
  bool Modified = false;
  // The document's file was deleted: it closes without a question and
  // stays out of the recent list.
  bool Deleted = false;
  bool Selecting = false;
  TRect SelectionRect{0, 0, 0, 0};
  bool ReloadOnActivate = false;
  // The pages of the document's file (its frames, for an animated GIF)
  // while it holds more than the one the document shows: saving over it
  // asks first, as it keeps only that one.
  int FilePages = 0;
  bool FileIsAnimation = false;
  // "page 1 of 3", "frame 1 of 4"; empty for a file of one page.
  std::string PagesText() const;

  // ---- Document ------------------------------------------------------------
  // Loads a file into the document. A file that is missing or does not
  // load is reported (with the reason) and false comes back: the caller
  // drops the document. Ahead, when given, is the file being decoded
  // already.
  bool Open(const std::string& FileName, std::unique_ptr<TDecodeAhead> Ahead = nullptr);
  // Saves the picture under Name in the format of its extension; a failure
  // is reported with the name and the reason, and gives false.
  bool SaveTo(const std::string& Name);
  // After an edit: the picture placed and painted, then written as the
  // working copy and taken back.
  void Postprocess();
  // The frame and its documents painted now, before a working copy's write.
  void PaintBeforeWriting();
  // The shown picture placed and painted, then its bitmap written as the
  // working copy and reloaded.
  void SaveShownAsWorkingCopy();
  // Takes a bitmap (a capture, the clipboard, a scan) as a new image through
  // the working copy; the image control is sized to it and placed at (0, 0).
  void TakeBitmap(TBitmap* Bitmap);

  void Save1Click(TObject* Sender);
  void SaveAs1Click(TObject* Sender);
  void Close1Click(TObject* Sender);
  void Exit1Click(TObject* Sender);
  void Open1Click(TObject* Sender);
  void RecentClick(TObject* Sender);
  void Delete1Click(TObject* Sender);
  void PrintSetup1Click(TObject* Sender);
  void Preferences1Click(TObject* Sender);
  void Toolbar1Click(TObject* Sender);
  void Edit1Click(TObject* Sender);
  void PopupMenu1Popup(TObject* Sender);
  void Image2Click(TObject* Sender);
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Timer1Timer(TObject* Sender);
  void OrvoBrowser1Click(TObject* Sender);
  void AcquireImage1Click(TObject* Sender);
  void SelectSource1Click(TObject* Sender);

  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);

  // ---- Commands ------------------------------------------------------------
  void ZoomPercent(int Percent);
  void ActualView1Click(TObject* Sender);
  void FittoWindow1Click(TObject* Sender);
  void SelectArea1Click(TObject* Sender);
  void Crop1Click(TObject* Sender);
  void Copy1Click(TObject* Sender);
  void IntoSelection1Click(TObject* Sender);
  void AsNewImage1Click(TObject* Sender);
  void Flip1Click(TObject* Sender);
  void Mirror1Click(TObject* Sender);
  void NegativeImage1Click(TObject* Sender);
  void Rotate1Click(TObject* Sender);
  void AdjustBrightnessContratsSaturation1Click(TObject* Sender);
  void Grayscale1Click(TObject* Sender);
  void Tile1Click(TObject* Sender);
  void Center1Click(TObject* Sender);
  void Print1Click(TObject* Sender);
  void FullScreenPreview1Click(TObject* Sender);
  void Screen1Click(TObject* Sender);
  void JovGlobalHotKey1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  // The percent of a zoom item's caption ("2:1" 200 ... "1:10" 10).
  static int ZoomItemPercent(const std::string& Caption);

 private:
  void SetWallpaper(const std::string& Tile);
  // Fit to Window: the picture scaled into the client area, proportions kept.
  void ApplyFit();
  // The image control where it belongs after a change: fitted while Fit to
  // Window is checked, else at the top-left corner.
  void PlaceImage();
  void SwitchCropToolOff();
  // The working copy exists and is more than the empty file that reserves
  // its name.
  bool WorkingCopyHoldsPicture() const;
  void UpdateRecentItems();
  TMenuItem* RecentItem(int Index) const;  // N6 to N10

  // Commands that process messages while they run (and so may see a close
  // request, or their own command again) hold the document busy.
  class Busy {
   public:
    explicit Busy(TEditForm* Form);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    TEditForm* form_;
  };
  int busy_ = 0;
  bool closeWhenIdle_ = false;
};

// Stretches a packed copy of Bitmap onto Canvas at (X, Y) three times its size.
void DrawBitmapEnlarged(TCanvas* Canvas, TBitmap* Bitmap, int X, int Y);

// Number of grey levels the grey conversion uses on a screen: 2 to the
// power (bits div 3), bits from COLORRES on a palette device, else bits per
// pixel times planes.
int GreyLevelCount(bool PaletteDevice, int ColorRes, int BitsPerPixel, int Planes);

// Makes a document of the frame (Owner: the frame or the application).
TEditForm* NewDocument(TComponent* Owner);
