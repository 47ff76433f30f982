#include "editform.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "allscrfrm.h"
#include "clipbrd.h"
#include "frameform.h"
#include "kitroutines.h"
#include "printers.h"
#include "registry.h"
#include "sysutils.h"
#include "typinfo.h"
#include "viewerdialogs.h"
#include "viewerenv.h"

ORVO_CLASS_INFO(TEditForm)

namespace {

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

bool ClipboardHasBitmap() { return IsClipboardFormatAvailable(CF_BITMAP) != 0; }

void SetStatus(int Panel, const std::string& Text) {
  if (FrameForm && FrameForm->StatusBar1 && FrameForm->StatusBar1->Panels()->Count() > Panel)
    FrameForm->StatusBar1->Panels()->Items(Panel)->SetText(Text);
}

const struct {
  const char* Caption;
  int Percent;
  const char* Name;
} kZoomItems[] = {
    {"2:1", 200, "N2001"},  {"3:1", 300, "N3001"},  {"4:1", 400, "N4001"},  {"5:1", 500, "N5001"},
    {"6:1", 600, "N6001"},  {"7:1", 700, "N7001"},  {"8:1", 800, "N8001"},  {"9:1", 900, "N9001"},
    {"10:1", 1000, "N10001"}, {"1:2", 50, "N501"},  {"1:3", 33, "N331"},    {"1:4", 25, "N251"},
    {"1:5", 20, "N201"},    {"1:6", 16, "N161"},    {"1:7", 14, "N141"},    {"1:8", 13, "N131"},
    {"1:9", 11, "N111"},    {"1:10", 10, "N101"},
};

}  // namespace

TEditForm* NewDocument(TComponent* Owner) { return new TEditForm(Owner); }

// ---------------------------------------------------------------------------
// Construction

TEditForm::TEditForm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetFormStyle(fsMDIChild);
  SetCaption("Untitled");
  SetColor(clBlack);
  SetBounds(0, 0, 480, 360);
  // Each new window a step below and right of the last, as the system
  // places them, not on top of the one before.
  SetPosition(poDefaultPosOnly);

  ScrollBox1 = new TScrollBox(this);
  ScrollBox1->SetName("ScrollBox1");
  ScrollBox1->SetParent(this);
  ScrollBox1->SetAlign(alClient);
  Image1 = new TLoadImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(ScrollBox1);
  Image1->SetBounds(0, 0, 105, 105);
  Image1->SetCompression(208);
  Image1->OnMouseMove = TMouseMoveEvent(this, &TEditForm::Image1MouseMove);

  auto item = [this](TMenuItem* Parent, const char* Name, const char* Caption, const char* Key = "",
                     void (TEditForm::*Handler)(TObject*) = nullptr, const char* Hint = "") {
    return NewMenuItem(this, Parent, Name, Caption, Key, Handler ? TNotifyEvent(this, Handler) : TNotifyEvent(),
                       Hint);
  };

  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  TMenuItem* bar = MainMenu1->Items();
  File1 = item(bar, "File1", "&File");
  File1->SetGroupIndex(0);
  Open1 = item(File1, "Open1", "&Open", "Ctrl+O", &TEditForm::Open1Click, "Open Image File");
  OrvoBrowser1 = item(File1, "OrvoBrowser1", "OrvoBrowser", "F9", &TEditForm::OrvoBrowser1Click);
  Save1 = item(File1, "Save1", "Save", "", &TEditForm::Save1Click);
  SaveAs1 = item(File1, "SaveAs1", "Save As...", "Ctrl+S", &TEditForm::SaveAs1Click);
  Close1 = item(File1, "Close1", "&Close", "", &TEditForm::Close1Click, "Close Image File");
  Delete1 = item(File1, "Delete1", "Delete...", "Ctrl+D", &TEditForm::Delete1Click,
                 "Delete Current Image File from Disk");
  AcquireImage1 = item(File1, "AcquireImage1", "Acquire Image...", "", &TEditForm::AcquireImage1Click);
  SelectSource1 = item(File1, "SelectSource1", "Select Source...", "", &TEditForm::SelectSource1Click);
  Print1 = item(File1, "Print1", "&Print", "Ctrl+P", &TEditForm::Print1Click, "Print Image");
  PrintSetup1 = item(File1, "PrintSetup1", "Prin&t Setup...", "", &TEditForm::PrintSetup1Click);
  Preferences1 = item(File1, "Preferences1", "Preferences...", "", &TEditForm::Preferences1Click);
  N3 = item(File1, "N3", "-");
  N6 = item(File1, "N6", " ", "", &TEditForm::RecentClick);
  N7 = item(File1, "N7", " ", "", &TEditForm::RecentClick);
  N8 = item(File1, "N8", " ", "", &TEditForm::RecentClick);
  N9 = item(File1, "N9", " ", "", &TEditForm::RecentClick);
  N10 = item(File1, "N10", " ", "", &TEditForm::RecentClick);
  N5 = item(File1, "N5", "-");
  Exit1 = item(File1, "Exit1", "E&xit", "", &TEditForm::Exit1Click, "Exit Image Viewer");

  Edit1 = item(bar, "Edit1", "&Edit", "", &TEditForm::Edit1Click);
  Edit1->SetGroupIndex(1);
  Copy1 = item(Edit1, "Copy1", "&Copy", "Ctrl+C", &TEditForm::Copy1Click);
  Paste1 = item(Edit1, "Paste1", "&Paste");
  AsNewImage1 = item(Paste1, "AsNewImage1", "As New Image", "Ctrl+V", &TEditForm::AsNewImage1Click);
  IntoSelection1 = item(Paste1, "IntoSelection1", "Into Selection", "Ctrl+I", &TEditForm::IntoSelection1Click);
  Toolbar1 = item(Edit1, "Toolbar1", "Toolbar", "", &TEditForm::Toolbar1Click);
  Toolbar1->SetChecked(true);

  View1 = item(bar, "View1", "&View");
  View1->SetGroupIndex(2);
  FullScreenPreview1 = item(View1, "FullScreenPreview1", "Full Screen Preview...", "",
                            &TEditForm::FullScreenPreview1Click);
  ZoomIn1 = item(View1, "ZoomIn1", "Zoom In");
  ZoomOut1 = item(View1, "ZoomOut1", "Zoom Out");
  for (const auto& z : kZoomItems) {
    const int percent = z.Percent;
    NewMenuItem(this, percent > 100 ? ZoomIn1 : ZoomOut1, z.Name, z.Caption, "",
                [this, percent](TObject*) { ZoomPercent(percent); });
  }
  ActualView1 = item(View1, "ActualView1", "Actual View (1:1)...", "", &TEditForm::ActualView1Click);
  FittoWindow1 = item(View1, "FittoWindow1", "&Fit to Window", "Ctrl+F", &TEditForm::FittoWindow1Click);

  Image2 = item(bar, "Image2", "&Image", "", &TEditForm::Image2Click);
  Image2->SetGroupIndex(3);
  Flip1 = item(Image2, "Flip1", "Flip", "", &TEditForm::Flip1Click);
  Mirror1 = item(Image2, "Mirror1", "Mirror", "", &TEditForm::Mirror1Click);
  Rotate1 = item(Image2, "Rotate1", "Rotate...", "Ctrl+R", &TEditForm::Rotate1Click);
  NegativeImage1 = item(Image2, "NegativeImage1", "Negative Image", "", &TEditForm::NegativeImage1Click);
  Grayscale1 = item(Image2, "Grayscale1", "Grayscale", "", &TEditForm::Grayscale1Click);
  AdjustBrightnessContratsSaturation1 =
      item(Image2, "AdjustBrightnessContratsSaturation1", "Adjust Brightness/Contrast...", "",
           &TEditForm::AdjustBrightnessContratsSaturation1Click);
  SelectArea1 = item(Image2, "SelectArea1", "Select Area...", "", &TEditForm::SelectArea1Click);
  Crop1 = item(Image2, "Crop1", "Crop", "", &TEditForm::Crop1Click);
  Screen1 = item(Image2, "Screen1", "&Capture Screen...", "", &TEditForm::Screen1Click);
  Wallpaper1 = item(Image2, "SetastheWindowsWallpaper1", "Set as the Windows Wallpaper...");
  Tile1 = item(Wallpaper1, "Tile1", "Tile", "", &TEditForm::Tile1Click);
  Center1 = item(Wallpaper1, "Center1", "Center", "", &TEditForm::Center1Click);

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  PopupMenu1->OnPopup = TNotifyEvent(this, &TEditForm::PopupMenu1Popup);
  TMenuItem* pop = PopupMenu1->Items();
  PopCopy1 = item(pop, "Copy2", "Copy", "Ctrl+C", &TEditForm::Copy1Click);
  PopPaste1 = item(pop, "Paste3", "&Paste");
  PopAsNewImage1 = item(PopPaste1, "AsNewImage2", "As New Image", "", &TEditForm::AsNewImage1Click);
  PopIntoSelection1 = item(PopPaste1, "IntoSelection2", "Into Selection", "", &TEditForm::IntoSelection1Click);
  PopScreen1 = item(pop, "CaptureScreen2", "Capture Screen...", "", &TEditForm::Screen1Click);
  PopWallpaper1 = item(pop, "SetastheWindowsWallpaper2", "Set as the Windows Wallpaper...");
  PopTile1 = item(PopWallpaper1, "Tile2", "Tile", "", &TEditForm::Tile1Click);
  PopCenter1 = item(PopWallpaper1, "Center2", "Center", "", &TEditForm::Center1Click);

  PopupMenu2 = new TPopupMenu(this);
  PopupMenu2->SetName("PopupMenu2");
  item(PopupMenu2->Items(), "Copy3", "Copy", "", &TEditForm::Copy1Click);
  item(PopupMenu2->Items(), "UnselectArea1", "Unselect Area...");

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetInterval(1000);
  SavePictureDialog1 = new TSaveDialog(this);
  SavePictureDialog1->SetName("SavePictureDialog1");
  SavePictureDialog1->SetDefaultExt("BMP");
  // The system asks before a file is replaced; No goes back to the dialog.
  SavePictureDialog1->SetOptions(SavePictureDialog1->Options() + TOpenOptions{ofOverwritePrompt});
  SavePictureDialog1->SetFilter(
      "Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg|GIF Image File (*.gif)|*.gif|PCX Image File|*.pcx|"
      "TGA (Targa) Image File (*.tga)|*.tga|PNG Image File (*.png)|*.png|TIFF File (*.TIF)|*.tif|DCX File "
      "(*.dcx)|*.dcx");
  PrinterSetupDialog1 = new TPrinterSetupDialog(this);
  PrinterSetupDialog1->SetName("PrinterSetupDialog1");
  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetName("PrintDialog1");
  JovSysInfo1 = new TJovSysInfo(this);
  JovSysInfo1->SetName("JovSysInfo1");
  TJovGlobalHotKey** keys[] = {&JovGlobalHotKey1, &JovGlobalHotKey2, &JovGlobalHotKey3, &JovGlobalHotKey4};
  for (int i = 0; i < 4; ++i) {
    auto* key = new TJovGlobalHotKey(this);
    key->SetName("JovGlobalHotKey" + IntToStr(i + 1));
    key->SetActive(false);
    key->SetHotKey(TShortCut(VK_F9 + i));
    key->SetOnKeyDown(TKeyEvent(this, &TEditForm::JovGlobalHotKey1KeyDown));
    *keys[i] = key;
  }

  SetMenu(MainMenu1);
  SetPopupMenu(PopupMenu1);
  Image1->SetPopupMenu(PopupMenu1);
  OnCloseQuery = TCloseQueryEvent(this, &TEditForm::FormCloseQuery);
  OnClose = TCloseEvent(this, &TEditForm::FormClose);
  OnCreate = TNotifyEvent(this, &TEditForm::FormCreate);
  OnActivate = TNotifyEvent(this, &TEditForm::FormActivate);
  OnDeactivate = TNotifyEvent(this, &TEditForm::FormDeactivate);
  OnShow = TNotifyEvent(this, &TEditForm::FormShow);
  OnResize = TNotifyEvent(this, &TEditForm::FormResize);
  Reader.Finish();
  DoCreate();
  Timer1->SetOnTimer(TNotifyEvent(this, &TEditForm::Timer1Timer));
}

TEditForm::~TEditForm() {
  Timer1->SetEnabled(false);
  DoDestroy();
  // The working copy goes only when the window really goes: a close that a
  // later document refused leaves this one open and using it.
  if (!WorkingFile.empty()) DeleteFile(WorkingFile);
  // The frame's document buttons follow at once, not a second later.
  if (FrameForm && !FrameForm->ComponentState().Contains(csDestroying)) FrameForm->UpdateDocumentButtons(this);
}

void TEditForm::FormCreate(TObject*) {
  ReloadOnActivate = false;
  Image1->SetCenter(false);
  Image1->SetScrollBoxW(ScrollBox1->Width());
  Image1->SetScrollBoxH(ScrollBox1->Height());
  Image1->SetBounds(Image1->Left(), Image1->Top(), ClientWidth(), ClientHeight());

  // The working copy: the first free name in the temporary directory.
  WorkingFile.clear();
  const std::string temp = IncludeTrailingBackslash(JovSysInfo1->TempPath());
  for (int n = 1; n <= 256; ++n) {
    const std::string candidate = temp + "orvoviewtmp" + IntToStr(n) + ".bmp";
    if (FileExists(candidate)) continue;
    // Taken at once, so that no other document (of this or another viewer)
    // picks the same name before this one writes its picture.
    HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    CloseHandle(file);
    WorkingFile = candidate;
    break;
  }

  // Untitled<k>: k counts the frame's children captioned "Untitled...",
  // this one (still "Untitled") included.
  int k = 0;
  if (TForm* frame = FrameForm) {
    for (int i = 0; i < frame->MDIChildCount(); ++i)
      if (StartsWith(frame->MDIChildren(i)->Caption(), "Untitled")) ++k;
  }
  if (k == 0) k = 1;
  SetCaption("Untitled" + IntToStr(k));
  UpdateRecentItems();
}

// ---------------------------------------------------------------------------
// Opening and the working copy

bool TEditForm::Open(const std::string& FileName, std::unique_ptr<TDecodeAhead> Ahead) {
  std::unique_ptr<TBitmap> gif;
  bool isGif = false;
  std::string reason;
  bool told = false;  // a library's own box said it already
  int pages = 0;
  // The box's scroll bars follow the picture's last place alone: shown for
  // the picture at its size and hidden again for the fit, each change of
  // the box's frame would cost a round to the display.
  std::optional<TAlignHeld> held;
  held.emplace(ScrollBox1);
  {
    TViewerHourGlass wait;
    Image1->SetVisible(false);
    if (!FileExists(FileName)) {
      reason = "File not found";
    } else {
      try {
        isGif = UpperCase(FileName).find(".GIF") != std::string::npos;
        if (isGif) {
          gif.reset(LoadGifFirstFrame(FileName, &pages));
          if (gif)
            Image1->Picture()->Assign(gif.get());
          else
            reason = "The file is not in the expected image format";
        } else {
          Image1->SetDecodeAhead(std::move(Ahead));
          Image1->ChangeFile(FileName);
          if (Image1->ImageError()) {
            reason = Image1->StatusText();
            told = Image1->ErrorShown();
          }
          pages = Image1->ImageCount();
        }
      } catch (const std::exception& E) {
        // A damaged BMP file: the component raised.
        reason = E.what();
      }
    }
  }
  if (!reason.empty()) {
    held.reset();
    // One message with the reason; the caller drops the document.
    if (!told)
      ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr, FileName + " - unable to load\n" + reason, "OrvoViewer",
                     MB_OK | MB_ICONERROR);
    return false;
  }
  SetCaption(FileName);
  DocumentName = FileName;
  LoadStatus = Image1->LoadWarning().empty() ? std::string() : Image1->StatusText();
  FilePages = pages;
  FileIsAnimation = isGif;
  Image1->SetBounds(Image1->Left(), Image1->Top(), Image1->Picture()->Width(), Image1->Picture()->Height());
  Image1->SetVisible(true);
  if (isGif && !WorkingFile.empty()) {
    // Written from the component's working picture: reading it back then
    // takes the picture still in memory.
    Image1->WorkingPicture()->Assign(gif.get());
    Image1->SetSaveName(WorkingFile);
    Image1->ChangeFile(WorkingFile);
  }
  PlaceImage();
  if (PrefFrm && PrefFrm->CheckBox1->Checked() &&
      (Image1->Picture()->Width() > 2000 || Image1->Picture()->Height() > 2000))
    FittoWindow1Click(FittoWindow1);
  held.reset();
  if (!isGif && !WorkingFile.empty()) {
    // A failed write still raises to the caller, which drops the document
    // and says why.
    PaintBeforeWriting();
    Image1->SetSaveName(WorkingFile);
  }
  return true;
}

void TEditForm::PaintBeforeWriting() {
  // The user sees the picture first, then its working copy is written (a
  // large picture's write takes about as long as its decode or its edit).
  // No message is handled in between but the paint, which shows the picture
  // from memory: a command, a close or a hand-over waits in the queue until
  // the copy is whole.
  if (TForm* frame = FrameForm; frame && frame->HandleAllocated())
    UpdateWindow(frame->Handle());
  else if (HandleAllocated())
    UpdateWindow(Handle());
}

void TEditForm::Postprocess() {
  Modified = true;
  PlaceImage();
  if (WorkingFile.empty()) return;
  PaintBeforeWriting();
  Image1->SetSaveName(WorkingFile);
  // Taking the copy back sizes the control to the whole picture again.
  Image1->ChangeFile(WorkingFile);
  PlaceImage();
}

void TEditForm::SaveShownAsWorkingCopy() {
  if (WorkingFile.empty()) return;
  TBitmap* shown = Image1->Picture()->Bitmap();
  if (!shown || shown->Empty()) return;
  PlaceImage();
  PaintBeforeWriting();
  shown->SaveToFile(WorkingFile);
  Image1->ChangeFile(WorkingFile);
}

void TEditForm::TakeBitmap(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return;
  Image1->Picture()->Assign(Bitmap);
  Image1->SetBounds(0, 0, Bitmap->Width(), Bitmap->Height());
  if (!WorkingFile.empty()) {
    PaintBeforeWriting();
    Bitmap->SaveToFile(WorkingFile);
    Image1->ChangeFile(WorkingFile);
  }
  Image1->SetBounds(0, 0, Image1->Picture()->Width(), Image1->Picture()->Height());
}

// ---------------------------------------------------------------------------
// Saving and closing

void TEditForm::Save1Click(TObject*) {
  // A document without a file of its own (pasted, captured, scanned) always
  // goes to Save As.
  if (!DocumentName.empty() && Modified) {
    if (SaveTo(DocumentName)) Modified = false;
  } else {
    SaveAs1Click(SaveAs1);
  }
}

std::string TEditForm::PagesText() const {
  if (FilePages <= 1) return "";
  return std::string(FileIsAnimation ? "frame" : "page") + " 1 of " + IntToStr(FilePages);
}

bool TEditForm::SaveTo(const std::string& Name) {
  // A file of several pages (or frames) that the save replaces keeps only
  // the one shown: the user says so first. A DCX file that takes the
  // picture as a page more loses nothing.
  const bool appends = !Image1->OverWrite() && UpperCase(ExtractFileExt(Name)).substr(0, 4) == ".DCX";
  if (FilePages > 1 && !appends && CompareText(ExpandFileName(Name), ExpandFileName(DocumentName)) == 0) {
    const std::string unit = FileIsAnimation ? "frame" : "page";
    const std::string text = ExtractFileName(Name) + " has " + IntToStr(FilePages) + " " + unit +
                             "s. Saving keeps only the " + unit + " shown.";
    if (ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr, text, "OrvoViewer",
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
      return false;
  }
  std::string reason;
  try {
    Image1->SetSaveName(Name);
    if (Image1->ImageError()) reason = Image1->StatusText();
  } catch (const std::exception& E) {
    // The component's text says why in the same words for every format.
    reason = Image1->ImageError() && !Image1->StatusText().empty() ? Image1->StatusText() : E.what();
  }
  SetStatus(0, Image1->StatusText());
  if (reason.empty()) {
    // The file written holds the one picture now, whole.
    FilePages = 0;
    LoadStatus.clear();
    return true;
  }
  // Never silent: the status bar's text is gone with the next mouse move.
  ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr, "Cannot save " + Name + "\n" + reason, "OrvoViewer",
                 MB_OK | MB_ICONERROR);
  return false;
}

void TEditForm::SaveAs1Click(TObject*) {
  std::string lastDir;
  try {
    lastDir = ReadFrameString("LastDir");
  } catch (const Exception&) {
  }
  // A document with a file offers its name and its format's type (in its
  // own folder when none was saved to yet); one without, an empty name and
  // the first type.
  int type = 1;
  if (!DocumentName.empty()) {
    const std::string key = UpperCase(ExtractFileExt(DocumentName)).substr(0, 4);
    const char* const keys[] = {".BMP", ".JPG", ".GIF", ".PCX", ".TGA", ".PNG", ".TIF", ".DCX"};
    for (int i = 0; i < int(std::size(keys)); ++i)
      if (key == keys[i] || (key == ".JPE" && i == 1)) type = i + 1;
    if (lastDir.empty()) lastDir = ExtractFileDir(DocumentName);
  }
  SavePictureDialog1->SetInitialDir(lastDir);
  SavePictureDialog1->SetFileName(DocumentName.empty() ? std::string() : ExtractFileName(DocumentName));
  SavePictureDialog1->SetFilterIndex(type);
  if (!SavePictureDialog1->Execute()) return;
  const std::string name = SavePictureDialog1->FileName();
  SaveSetting([&] { WriteFrameString("LastDir", ExtractFileDir(name)); });
  const std::string key = UpperCase(ExtractFileExt(name)).substr(0, 4);
  if (FileExists(name) && (key == ".TIF" || key == ".DCX") && !Image1->OverWrite()) {
    if (ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr,
                       "File exists - saving to this name will APPEND the image to the file", "OrvoViewer",
                       MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
      return;
  }
  // A failed save changes neither the name nor the changed mark.
  if (!SaveTo(name)) return;
  Modified = false;
  SetCaption(name);
  DocumentName = name;
}

void TEditForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (busy_ > 0) {
    // A command still runs on this document: it closes when that ends.
    closeWhenIdle_ = true;
    CanClose = false;
    return;
  }
  SetStatus(1, "");
  SetStatus(2, "");
  // A deleted file is not offered for saving again, nor remembered.
  if (Deleted) return;
  if (Modified || StartsWith(Caption(), "Untitled")) {
    const int answer =
        ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr, Format("Save Changes to '%s'?", Caption().c_str()),
                       "OrvoViewer", MB_ICONQUESTION | MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
      CanClose = false;
    } else if (answer == IDYES) {
      Save1Click(Save1);
      // The user asked to keep the picture: a cancelled or failed save
      // keeps the window.
      if (Modified || DocumentName.empty()) CanClose = false;
    }
  }
  // The name it has now (saving may have given it one).
  const std::string name = Caption();
  if (!StartsWith(name, "Untitled") && name != "Error") {
    // The list as stored: other documents may have changed it meanwhile.
    std::vector<std::string> list(5);
    for (int i = 0; i < 5; ++i) {
      try {
        list[i] = ReadFrameString("last" + IntToStr(i + 1));
      } catch (const Exception&) {
        list[i] = RecentItem(i)->Caption();
      }
    }
    auto at = std::find(list.begin(), list.end(), name);
    if (at == list.end()) {
      list.pop_back();
      list.insert(list.begin(), name);
    } else {
      list.erase(at);
      list.insert(list.begin(), name);
    }
    for (int i = 0; i < 5; ++i) {
      RecentItem(i)->SetCaption(list[i]);
      if (FrameForm) FrameForm->RecentItem(i)->SetCaption(list[i]);
      // Closing never waits on the list being remembered.
      SaveSetting([&] { WriteFrameString("last" + IntToStr(i + 1), list[i]); });
    }
  }
}

void TEditForm::FormClose(TObject*, TCloseAction& Action) {
  Action = caFree;
  if (FrameForm) FrameForm->FormActivate(FrameForm);
}

void TEditForm::Close1Click(TObject*) { Close(); }

void TEditForm::Exit1Click(TObject*) {
  if (FrameForm) FrameForm->Close();
}

void TEditForm::Open1Click(TObject*) {
  if (FrameForm) FrameForm->OpenChild(FrameForm);
}

void TEditForm::RecentClick(TObject* Sender) {
  if (!FrameForm) return;
  for (int i = 0; i < 5; ++i)
    if (Sender == RecentItem(i)) FrameForm->RecentClick(FrameForm->RecentItem(i));
}

TMenuItem* TEditForm::RecentItem(int Index) const {
  TMenuItem* const items[] = {N6, N7, N8, N9, N10};
  return items[Index];
}

void TEditForm::UpdateRecentItems() {
  ShowRecentFiles([this](int Index) { return RecentItem(Index); });
  N5->SetVisible(N6->Visible());
}

void TEditForm::Delete1Click(TObject*) {
  if (DocumentName.empty()) return;  // no file of its own to delete
  if (MessageDlg("Delete file " + DocumentName + " from drive?", mtConfirmation, {mbYes, mbNo, mbCancel}) !=
      mrYes)
    return;
  if (!DeleteFile(DocumentName)) {
    ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr,
                   "Cannot delete " + DocumentName + "\n" + SysErrorMessage(GetLastError()), "OrvoViewer",
                   MB_OK | MB_ICONERROR);
    return;
  }
  Deleted = true;
  Close();
}

void TEditForm::PrintSetup1Click(TObject*) { PrinterSetupDialog1->Execute(); }

void TEditForm::Preferences1Click(TObject*) {
  if (PrefFrm) PrefFrm->ShowModal();
}

void TEditForm::Toolbar1Click(TObject*) {
  Toolbar1->SetChecked(!Toolbar1->Checked());
  if (FrameForm) {
    FrameForm->Toolbar971->SetVisible(Toolbar1->Checked());
    FrameForm->Toolbar1->SetChecked(Toolbar1->Checked());
  }
}

void TEditForm::OrvoBrowser1Click(TObject* Sender) {
  if (FrameForm) FrameForm->OrvoBrowser1Click(Sender);
}

void TEditForm::AcquireImage1Click(TObject* Sender) {
  if (FrameForm) FrameForm->AcquireImage1Click(Sender);
}

void TEditForm::SelectSource1Click(TObject* Sender) {
  if (FrameForm) FrameForm->SelectSource1Click(Sender);
}

// ---------------------------------------------------------------------------
// Menu states, status and the window's events

void TEditForm::Edit1Click(TObject*) {
  Paste1->SetEnabled(ClipboardHasBitmap());
  IntoSelection1->SetEnabled(Selecting);
}

void TEditForm::PopupMenu1Popup(TObject*) {
  PopPaste1->SetEnabled(ClipboardHasBitmap());
  PopIntoSelection1->SetEnabled(Selecting);
}

void TEditForm::Image2Click(TObject*) {
  Wallpaper1->SetEnabled(!StartsWith(Caption(), "Untitled"));
  Crop1->SetEnabled(Selecting);
}

void TEditForm::Image1MouseMove(TObject*, TShiftState, int X, int Y) {
  SetStatus(0, "(" + IntToStr(X) + ", " + IntToStr(Y) + ")");
}

void TEditForm::Timer1Timer(TObject*) {
  const bool bitmap = ClipboardHasBitmap();
  Paste1->SetEnabled(bitmap);
  PopPaste1->SetEnabled(bitmap);
  IntoSelection1->SetEnabled(Selecting);
  PopIntoSelection1->SetEnabled(Selecting);
  if (FrameForm && FrameForm->ActiveMDIChild() == this) {
    SetStatus(1, IntToStr(Image1->Picture()->Width()) + " x " + IntToStr(Image1->Picture()->Height()));
    SetStatus(2, PagesText());
  }
  // Without a file of its own a document has nothing to put on the desktop.
  const bool titled = !StartsWith(Caption(), "Untitled");
  Wallpaper1->SetEnabled(titled);
  PopWallpaper1->SetEnabled(titled);
  ZoomIn1->SetEnabled(!Selecting);
  ZoomOut1->SetEnabled(!Selecting);
  FittoWindow1->SetEnabled(!Selecting);
}

void TEditForm::FormActivate(TObject*) {
  UpdateRecentItems();
  // The status bar speaks of the document in front.
  SetStatus(0, LoadStatus);
  if (FrameForm) Toolbar1->SetChecked(FrameForm->Toolbar971->Visible());
  Selecting = false;
  if (ReloadOnActivate && WorkingCopyHoldsPicture()) {
    Image1->ChangeFile(WorkingFile);
    PlaceImage();
  }
}

bool TEditForm::WorkingCopyHoldsPicture() const {
  if (WorkingFile.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(WorkingFile.c_str(), GetFileExInfoStandard, &data)) return false;
  return data.nFileSizeLow != 0 || data.nFileSizeHigh != 0;
}

void TEditForm::SwitchCropToolOff() {
  bool changed = false;
  Image1->croptool_off(changed, SelectionRect);
}

void TEditForm::FormDeactivate(TObject*) {
  SwitchCropToolOff();
  ReloadOnActivate = true;
}

void TEditForm::FormShow(TObject*) { Image1->Repaint(); }

void TEditForm::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_SIZE && FittoWindow1 && FittoWindow1->Checked()) {
    // The box takes its new size with the fitted picture still at its old
    // size: its scroll bars wait for the fit (done by the resize), or they
    // would come for the picture at its old size and go again.
    TAlignHeld held(ScrollBox1);
    TForm::Dispatch(Message);
    return;
  }
  TForm::Dispatch(Message);
}

void TEditForm::FormResize(TObject*) {
  if (FittoWindow1 && FittoWindow1->Checked()) ApplyFit();
}

void TEditForm::ApplyFit() {
  // The whole picture in the client area less a margin, its proportions
  // kept, in the middle.
  const int room = 18;
  const TRect fitted = FitRect(Rect(0, 0, Image1->Picture()->Width(), Image1->Picture()->Height()),
                               Rect(0, 0, std::max(ClientWidth() - room, 0), std::max(ClientHeight() - room, 0)));
  const int w = fitted.right, h = fitted.bottom;
  Image1->SetStretch(true);
  // Sized first: a picture larger than a shrunk window gave the box scroll
  // bars, which go once it fits, and the middle is that of the whole box.
  Image1->SetBounds(0, 0, w, h);
  Image1->SetBounds(std::max((ScrollBox1->ClientWidth() - w) / 2, 0), std::max((ScrollBox1->ClientHeight() - h) / 2, 0),
                    w, h);
}

void TEditForm::PlaceImage() {
  if (FittoWindow1->Checked()) {
    ApplyFit();
    return;
  }
  Image1->SetLeft(0);
  Image1->SetTop(0);
}

// ---------------------------------------------------------------------------
// Zoom, fit and selection

int TEditForm::ZoomItemPercent(const std::string& Caption) {
  if (Caption == "Actual View (1:1)...") return 100;
  for (const auto& z : kZoomItems)
    if (Caption == z.Caption) return z.Percent;
  return 0;
}

namespace {
void SetSelectAreaAllowed(TEditForm* Form, bool Allowed) {
  Form->SelectArea1->SetEnabled(Allowed);
  if (FrameForm) FrameForm->CMBtn8->SetEnabled(Allowed);
  SelectAreaBlocked = !Allowed;
}
}  // namespace

void TEditForm::ZoomPercent(int Percent) {
  SwitchCropToolOff();
  Selecting = false;
  Image1->SetStretch(true);
  const double w = Percent * Image1->Picture()->Width() * 0.01;
  const double h = Percent * Image1->Picture()->Height() * 0.01;
  // A zoom ends the fit: the picture leaves its fitted place in the middle
  // for the box's top-left, as any zoom has it, so that the scroll bars
  // reach all of it.
  if (FittoWindow1->Checked()) {
    FittoWindow1->SetChecked(false);
    ScrollBox1->HorzScrollBar()->SetPosition(0);
    ScrollBox1->VertScrollBar()->SetPosition(0);
    Image1->SetBounds(0, 0, Image1->Width(), Image1->Height());
  }
  Image1->SetBounds(Image1->Left(), Image1->Top(), int(std::nearbyint(w)), int(std::nearbyint(h)));
  SetSelectAreaAllowed(this, Percent == 100);
}

void TEditForm::ActualView1Click(TObject*) { ZoomPercent(100); }

void TEditForm::FittoWindow1Click(TObject*) {
  FittoWindow1->SetChecked(!FittoWindow1->Checked());
  if (FittoWindow1->Checked()) {
    ApplyFit();
    SetSelectAreaAllowed(this, false);
  } else {
    Image1->SetStretch(false);
    Image1->SetBounds(0, 0, Image1->Picture()->Width(), Image1->Picture()->Height());
    SetSelectAreaAllowed(this, true);
  }
}

void TEditForm::SelectArea1Click(TObject*) {
  Image1->SetScrollerX(ScrollBox1->HorzScrollBar()->Position());
  Image1->SetScrollerY(ScrollBox1->VertScrollBar()->Position());
  SwitchCropToolOff();
  Image1->ReDraw(SelectionRect, false, true);
  TRect r{};
  if (ScrollBox1->Width() < Image1->Width()) {
    r.left = ScrollBox1->Width() / 4;
    r.right = ScrollBox1->ClientWidth() * 3 / 4;
  } else {
    r.left = Image1->Width() / 4;
    r.right = Image1->ClientWidth() * 3 / 4;
  }
  if (ScrollBox1->Height() < Image1->Height()) {
    r.top = ScrollBox1->ClientHeight() / 4;
    r.bottom = ScrollBox1->ClientHeight() * 3 / 4;
  } else {
    r.top = Image1->ClientHeight() / 4;
    r.bottom = Image1->ClientHeight() * 3 / 4;
  }
  Image1->SetCropRect(r);
  Image1->croptool_on();
  Selecting = true;
  PlaceImage();
}

void TEditForm::Crop1Click(TObject*) {
  SwitchCropToolOff();
  Selecting = false;
  Image1->ReDraw(SelectionRect, true, true);
  Modified = true;
  SaveShownAsWorkingCopy();
  PlaceImage();
}

// ---------------------------------------------------------------------------
// Clipboard

void TEditForm::Copy1Click(TObject*) {
  TBitmap* shown = Image1->Picture()->Bitmap();
  if (Selecting) {
    SwitchCropToolOff();
    const TRect& r = SelectionRect;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w > 0 && h > 0 && shown && !shown->Empty()) {
      TBitmap part;
      part.SetSize(w, h);
      part.Canvas()->CopyRect(TRect{0, 0, w, h}, shown->Canvas(), r);
      Clipboard()->Assign(&part);
    }
  } else if (shown && !shown->Empty()) {
    Clipboard()->Assign(shown);
  }
  PlaceImage();
}

void TEditForm::IntoSelection1Click(TObject*) {
  if (!Selecting || !ClipboardHasBitmap()) return;
  TBitmap pasted;
  pasted.Assign(Clipboard());
  SwitchCropToolOff();
  TBitmap* shown = Image1->Picture()->Bitmap();
  if (!shown || shown->Empty() || pasted.Empty()) return;
  // Drawn into a colour table, the pasted colours would be matched to its
  // entries: a colour picture into a grey one becomes banded grey, and even
  // colours the table holds can come out a few levels off (Wine matches
  // them through a coarse lookup). The picture becomes true colour first.
  const TPixelFormat format = shown->PixelFormat();
  if (format == pf1bit || format == pf4bit || format == pf8bit) shown->SetPixelFormat(pf24bit);
  {
    TCanvas* canvas = shown->Canvas();
    SetStretchBltMode(canvas->Handle(), COLORONCOLOR);
    canvas->StretchDraw(SelectionRect, &pasted);
  }
  // The picture changed: closing must ask about it.
  Modified = true;
  SaveShownAsWorkingCopy();
  PlaceImage();
}

void TEditForm::AsNewImage1Click(TObject*) {
  if (!ClipboardHasBitmap()) return;
  TBitmap pasted;
  pasted.Assign(Clipboard());
  TEditForm* document = NewDocument(Application);
  document->Modified = true;
  document->TakeBitmap(&pasted);
  document->Image1->SetLeft(0);
  document->Image1->SetTop(0);
}

// ---------------------------------------------------------------------------
// Edits

// Flip turns the picture upside down; Mirror swaps left and right.
void TEditForm::Flip1Click(TObject*) {
  Image1->SetFlipV(true);
  Postprocess();
}

void TEditForm::Mirror1Click(TObject*) {
  Image1->SetFlipH(true);
  Postprocess();
}

void TEditForm::NegativeImage1Click(TObject*) {
  Image1->SetVisible(false);
  Image1->SetInvert(true);
  Image1->SetVisible(true);
  Postprocess();
}

void TEditForm::Rotate1Click(TObject*) {
  if (RotateFrm && RotateFrm->ShowModal() == mrOk) {
    const bool left = RotateFrm->RadioGroup1->ItemIndex() == 1;
    if (left) {
      if (RotateFrm->RadioButton1->Checked()) {
        Image1->SetRotateCCW90(true);
      } else if (RotateFrm->RadioButton4->Checked()) {
        // The field takes 1 to 359 degrees to the left; the component turns
        // clockwise. Anything else turns nothing and changes nothing.
        const std::string typed = Trim(RotateFrm->Edit1->Text());
        const int degrees = StrToIntDef(typed, 0);
        if (degrees < 1 || degrees > 359) {
          ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr,
                         "'" + typed + "' is not a valid angle. Type 1 to 359 degrees.", "OrvoViewer",
                         MB_OK | MB_ICONINFORMATION);
          return;
        }
        // A document always holds a picture: a turn fails only for want of
        // memory for the turned copy.
        if (!Image1->Rotate(360 - degrees, 1)) {
          ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr, "The picture could not be rotated: not enough memory.",
                         "OrvoViewer", MB_OK | MB_ICONERROR);
          return;
        }
      }
    } else if (RotateFrm->RadioButton1->Checked()) {
      Image1->SetRotateCW90(true);
    } else if (RotateFrm->RadioButton2->Checked()) {
      Image1->SetRotate180(true);
    } else if (RotateFrm->RadioButton3->Checked()) {
      Image1->SetRotateCCW90(true);
    }
    Postprocess();
  }
  // Cancel changes nothing.
}

void TEditForm::AdjustBrightnessContratsSaturation1Click(TObject*) {
  if (AdjustFrm) {
    AdjustFrm->ShowModal();
    if (AdjustConfirmed) {
      Image1->ChangeBrightnessandContrast(int(std::nearbyint(AdjustFrm->SpinEdit1->Value())),
                                          int(std::nearbyint(AdjustFrm->SpinEdit2->Value())));
      Postprocess();
    }
  }
}

int GreyLevelCount(bool PaletteDevice, int ColorRes, int BitsPerPixel, int Planes) {
  const int bits = PaletteDevice ? ColorRes : BitsPerPixel * Planes;
  // An 8-bit picture holds at most 256 levels, whatever the screen has.
  const int shift = std::clamp(bits / 3, 1, 8);
  return 1 << shift;
}

TEditForm::Busy::Busy(TEditForm* Form) : form_(Form) { ++form_->busy_; }

TEditForm::Busy::~Busy() {
  if (--form_->busy_ > 0 || !form_->closeWhenIdle_) return;
  // A close asked for meanwhile: now it may happen (after this command).
  form_->closeWhenIdle_ = false;
  PostMessageA(form_->Handle(), WM_CLOSE, 0, 0);
}

void TEditForm::Grayscale1Click(TObject*) {
  // The background conversion processes messages: a second start waits.
  if (busy_ > 0) return;
  Busy busy(this);
  SetStatus(0, "Converting to Grayscale...Please Wait");
  // The notice goes when the conversion ends, however it ends.
  struct EndNotice {
    ~EndNotice() { SetStatus(0, ""); }
  } endNotice;
  const bool background = PrefFrm && PrefFrm->CheckBox2->Checked();
  std::unique_ptr<TViewerHourGlass> wait;
  if (!background) wait = std::make_unique<TViewerHourGlass>();

  TBitmap* shown = Image1->Picture()->Bitmap();
  if (!shown || shown->Empty()) return;
  HDC screen = GetDC(nullptr);
  const bool realPalette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
  const int colorRes = realPalette ? GetDeviceCaps(screen, COLORRES) : 18;
  ReleaseDC(nullptr, screen);
  const int levels = GreyLevelCount(ScreenIsPaletteDevice(), colorRes, ScreenBitsPerPixel(), 1);

  // The conversion reads the picture a row at a time. The background
  // conversion processes messages meanwhile, in which the picture may be
  // edited or painted: it reads a copy of its own.
  TBitmap source;
  source.Assign(shown);
  HBITMAP from = background ? source.Handle() : source.ReadHandle();
  HPALETTE palette = nullptr;
  HBITMAP grey = MakeGreyBitmap(from, source.Palette(), levels, &palette, [&](int Row) {
    if (background && Row % 5 == 0) {
      ViewerProcessMessages();
      ViewerProcessMessages();
    }
    return true;
  });
  if (!grey) throw EOutOfResources("Cannot create palette");
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetHandle(grey);
  bitmap->SetPalette(palette);
  // The grey picture becomes the working picture, shown as every edit's is
  // (so that it is painted before the after-edit step writes it once as the
  // working copy and takes it back from memory).
  if (WorkingFile.empty()) {
    Image1->Picture()->Assign(bitmap.get());
  } else {
    Image1->WorkingPicture()->Assign(bitmap.get());
    Image1->RedrawAfterEdit();
  }
  Postprocess();
}

// ---------------------------------------------------------------------------
// Wallpaper, printing and the full-screen preview

void TEditForm::SetWallpaper(const std::string& Tile) {
  const std::string caption = Caption();
  if (StartsWith(caption, "Untitled")) return;
  std::string wallpaper;
  if (UpperCase(ExtractFileExt(caption)).find("BMP") == std::string::npos) {
    // The desktop reads BMP files only: a copy in the viewer's own folder,
    // never a file written beside the user's pictures.
    Image1->SetBounds(Image1->Left(), Image1->Top(), Image1->Picture()->Width(), Image1->Picture()->Height());
    TBitmap* shown = Image1->Picture()->Bitmap();
    if (!shown || shown->Empty()) return;
    try {
      wallpaper = ViewerDataFolder() + "\\OrvoViewer.bmp";
      shown->SaveToFile(wallpaper);
    } catch (const std::exception& E) {
      ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr,
                     std::string("The wallpaper cannot be written.\n") + E.what(), "OrvoViewer", MB_OK | MB_ICONERROR);
      return;
    }
  } else {
    wallpaper = caption;
  }
  // The document shows its picture as before (a fitted one stays fitted).
  if (FittoWindow1->Checked()) ApplyFit();
  SetValInReg(HKEY_CURRENT_USER, kDesktopKey, wallpaper, "Wallpaper");
  SetValInReg(HKEY_CURRENT_USER, kDesktopKey, Tile, "TileWallpaper");
  if (ViewerShell().Wallpaper) ViewerShell().Wallpaper(wallpaper);
}

void TEditForm::Tile1Click(TObject*) { SetWallpaper("1"); }
void TEditForm::Center1Click(TObject*) { SetWallpaper("0"); }

void DrawBitmapEnlarged(TCanvas* Canvas, TBitmap* Bitmap, int X, int Y) {
  if (!Canvas || !Bitmap || Bitmap->Empty()) return;
  HBITMAP handle = Bitmap->Handle();
  BITMAP bm{};
  if (!GetObjectA(handle, sizeof bm, &bm)) return;
  int bitCount = bm.bmBitsPixel * bm.bmPlanes;
  if (bitCount > 8 && bitCount != 24) bitCount = 24;
  const int colours = bitCount <= 8 ? 1 << bitCount : 0;
  const size_t stride = ((size_t(bm.bmWidth) * bitCount + 31) / 32) * 4;
  const size_t headerSize = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * colours;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, headerSize + stride * bm.bmHeight);
  if (!block) throw EOutOfMemory("Out of memory");
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = bm.bmWidth;
  info->bmiHeader.biHeight = bm.bmHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = WORD(bitCount);
  info->bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  HPALETTE old = nullptr;
  if (Bitmap->Palette()) old = SelectPalette(dc, Bitmap->Palette(), FALSE), RealizePalette(dc);
  unsigned char* bits = reinterpret_cast<unsigned char*>(info) + headerSize;
  GetDIBits(dc, handle, 0, UINT(bm.bmHeight), bits, info, DIB_RGB_COLORS);
  if (old) SelectPalette(dc, old, FALSE);
  ReleaseDC(nullptr, dc);
  StretchDIBits(Canvas->Handle(), X, Y, bm.bmWidth * 3, bm.bmHeight * 3, 0, 0, bm.bmWidth, bm.bmHeight, bits, info,
                DIB_RGB_COLORS, SRCCOPY);
  GlobalUnlock(block);
  GlobalFree(block);
}

void TEditForm::Print1Click(TObject*) {
  TPrinter* printer = Printer();
  printer->BeginDoc();
  try {
    TViewerHourGlass wait;
    DrawBitmapEnlarged(printer->Canvas(), Image1->Picture()->Bitmap(), 0, 0);
  } catch (...) {
    printer->EndDoc();
    throw;
  }
  printer->EndDoc();
}

void TEditForm::FullScreenPreview1Click(TObject*) {
  if (!AllScrFrm) return;
  TLoadImage* full = AllScrFrm->Image1;
  {
    TViewerHourGlass wait;
    full->SetVisible(false);
    full->SetImageError(false);
    if (WorkingCopyHoldsPicture()) {
      full->ChangeFile(WorkingFile);
      full->SetBounds(full->Left(), full->Top(), Image1->Picture()->Width(), Image1->Picture()->Height());
      full->SetVisible(true);
    } else {
      full->SetBounds(full->Left(), full->Top(), 0, 0);
    }
    if (full->ImageError())
      ShowMessageBox(FrameForm ? FrameForm->Handle() : nullptr, DocumentName + " - unable to load", "OrvoViewer",
                     MB_OK | MB_ICONINFORMATION);
  }
  // Writing back a picture that did not load would empty the working copy.
  if (!full->ImageError() && !WorkingFile.empty() && full->WorkingPicture()->Width() > 0)
    full->SetSaveName(WorkingFile);
  full->SetLeft(0);
  full->SetTop(0);
  AllScrFrm->ShowModal();
}

// ---------------------------------------------------------------------------
// Capture

void TEditForm::Screen1Click(TObject*) {
  if (CaptureUsesHotKey()) {
    TJovGlobalHotKey* const keys[4] = {JovGlobalHotKey1, JovGlobalHotKey2, JovGlobalHotKey3, JovGlobalHotKey4};
    ArmCaptureHotKey(keys);
    return;
  }
  CaptureScreenNow();
}

void TEditForm::JovGlobalHotKey1KeyDown(TObject*, WORD&, TShiftState) {
  // The capture processes messages: this window may be asked to close.
  Busy busy(this);
  CaptureScreenNow();
  if (FrameForm) FrameForm->Show();
  for (TJovGlobalHotKey* key : {JovGlobalHotKey1, JovGlobalHotKey2, JovGlobalHotKey3, JovGlobalHotKey4})
    key->SetActive(false);
}
