#include "mainform.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics.h"
#include "kitroutines.h"
#include "maker.h"
#include "sysutils.h"
#include "typinfo.h"

TOrvoBrowser* OrvoBrowser = nullptr;

std::function<void(const std::string&, UINT)> TOrvoBrowser::RunProgram = [](const std::string& CommandLine,
                                                                              UINT Show) {
  WinExec(CommandLine.c_str(), Show);
};

std::function<bool(HWND, const std::string&, const std::string&, const std::string&, const std::string&, int)>
    TOrvoBrowser::ShellOpen = [](HWND Owner, const std::string& Operation, const std::string& File,
                                 const std::string& Parameters, const std::string& Directory, int Show) {
      // Above 32: the shell opened it.
      return reinterpret_cast<INT_PTR>(ShellExecuteA(Owner, Operation.c_str(), File.c_str(),
                                                     Parameters.empty() ? nullptr : Parameters.c_str(),
                                                     Directory.empty() ? nullptr : Directory.c_str(), Show)) > 32;
    };

ORVO_CLASS_INFO(TOrvoBrowser)

namespace {

// The last directory the drive check accepted.
std::string LastGoodDir;

using TZoomHandler = void (TOrvoBrowser::*)(TObject*);
struct ZoomEntry {
  const char* Caption;
  TZoomHandler Handler;
};
constexpr ZoomEntry kZoomIn[] = {
    {"2:1", &TOrvoBrowser::N211Click}, {"3:1", &TOrvoBrowser::N311Click}, {"4:1", &TOrvoBrowser::N411Click},
    {"5:1", &TOrvoBrowser::N511Click}, {"6:1", &TOrvoBrowser::N611Click}, {"7:1", &TOrvoBrowser::N711Click},
    {"8:1", &TOrvoBrowser::N811Click}, {"9:1", &TOrvoBrowser::N911Click}, {"10:1", &TOrvoBrowser::N1011Click}};
constexpr ZoomEntry kZoomOut[] = {
    {"1:2", &TOrvoBrowser::N121Click}, {"1:3", &TOrvoBrowser::N131Click}, {"1:4", &TOrvoBrowser::N141Click},
    {"1:5", &TOrvoBrowser::N151Click}, {"1:6", &TOrvoBrowser::N161Click}, {"1:7", &TOrvoBrowser::N171Click},
    {"1:8", &TOrvoBrowser::N181Click}, {"1:9", &TOrvoBrowser::N191Click}, {"1:10", &TOrvoBrowser::N1101Click}};

// The smallest sizes the splitters leave the panes: each column, the tree,
// and the file list below the mask box.
constexpr int kMinColumn = 60;
constexpr int kMinTreeHeight = 40;
constexpr int kMinListHeight = 40;


// Restores the default cursor however the block it guards ends.
struct HourGlass {
  HourGlass() { Screen->SetCursor(crHourGlass); }
  ~HourGlass() { Screen->SetCursor(crDefault); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// TOrvoBrowser: construction

TOrvoBrowser::TOrvoBrowser(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetName("OrvoBrowser");
  SetCaption("OrvoBrowser");
  SetBounds(202, 110, 544, 375);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);

  MakeEdgeDocks(this, Dock971, Dock972, Dock973, Dock974);

  Jov3PaneSplitCtrl1 = new TJov3PaneSplitCtrl(this);
  Jov3PaneSplitCtrl1->SetName("Jov3PaneSplitCtrl1");
  Jov3PaneSplitCtrl1->SetParent(this);
  Jov3PaneSplitCtrl1->SetAlign(alClient);
  Jov3PaneSplitCtrl1->SetBorderStyle(lsRaisedspb);
  Jov3PaneSplitCtrl1->SplitterMain()->SetPosition(200);
  Jov3PaneSplitCtrl1->Splitter2()->SetPosition(160);
  Jov3PaneSplitCtrl1->SetSplitterPlace(ossOdd);
  Jov3PaneSplitCtrl1->OnSplitChange =
      TJovSplitChangeEvent(this, &TOrvoBrowser::Jov3PaneSplitCtrl1SplitChange);
  // The panes follow the splitter control's own size too: a bar docked at
  // another edge changes it without a resize of the form.
  Jov3PaneSplitCtrl1->OnResize = TNotifyEvent(this, &TOrvoBrowser::FormResize);

  DirTree1 = new TDirTree(this);
  DirTree1->SetName("DirTree1");
  DirTree1->SetParent(Jov3PaneSplitCtrl1->Panes(0));
  DirTree1->SetAlign(alClient);
  DirTree1->SetHideSelection(false);
  DirTree1->SetReadOnStart(true);
  DirTree1->SetDirType(TDirType{dtNormal, dtAll});
  DirTree1->SetAllowNetwork(true);
  DirTree1->SetGoBelowRecycleBin(true);
  DirTree1->SetFastLoad(true);
  DirTree1->OnChange = TTVChangedEvent(this, &TOrvoBrowser::TreeViewChange);

  ScrollBox1 = new TScrollBox(this);
  ScrollBox1->SetName("ScrollBox1");
  ScrollBox1->SetParent(Jov3PaneSplitCtrl1->Panes(1));
  ScrollBox1->SetAlign(alClient);
  ScrollBox1->SetBorderStyle(bsNone);

  Image1 = new TLoadImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(ScrollBox1);
  Image1->SetBounds(0, 0, 60, 60);

  // Says why the selected file shows no picture; hidden otherwise.
  PreviewNote = new TPanel(this);
  PreviewNote->SetName("PreviewNote");
  PreviewNote->SetParent(ScrollBox1);
  PreviewNote->SetAlign(alTop);
  PreviewNote->SetHeight(24);
  PreviewNote->SetBevelOuter(bvNone);
  PreviewNote->SetAlignment(taLeftJustify);
  PreviewNote->SetCaption("");
  PreviewNote->SetVisible(false);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(Jov3PaneSplitCtrl1->Panes(2));
  Panel1->SetCaption("");
  Panel1->SetAlign(alTop);
  Panel1->SetHeight(25);
  Panel1->SetBevelOuter(bvNone);

  Edit2 = new TComboBox(this);
  Edit2->SetName("Edit2");
  Edit2->SetParent(Panel1);
  Edit2->SetLeft(4);
  Edit2->SetTop(2);
  Edit2->SetText(kAllImageMasks);
  Edit2->OnClick = TNotifyEvent(this, &TOrvoBrowser::Edit2Click);
  Edit2->OnKeyDown = TKeyEvent(this, &TOrvoBrowser::Edit2KeyDown);

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(Jov3PaneSplitCtrl1->Panes(2));
  Panel2->SetCaption("");
  Panel2->SetAlign(alClient);

  KpFileListBox1 = new TKpFileListBox(this);
  KpFileListBox1->SetName("KpFileListBox1");
  KpFileListBox1->SetParent(Panel2);
  KpFileListBox1->SetAlign(alClient);
  KpFileListBox1->SetItemHeight(18);
  KpFileListBox1->SetMask("*.bmp");
  KpFileListBox1->OnChange = TNotifyEvent(this, &TOrvoBrowser::KpFileListBox1Change);
  KpFileListBox1->OnClick = TNotifyEvent(this, &TOrvoBrowser::KpFileListBox1Change);
  KpFileListBox1->OnDblClick = TNotifyEvent(this, &TOrvoBrowser::KpFileListBox1DblClick);
  KpFileListBox1->OnKeyDown = TKeyEvent(this, &TOrvoBrowser::KpFileListBox1KeyDown);
  KpFileListBox1->OnMouseDown = TMouseEvent(this, &TOrvoBrowser::FileListBoxMouseDown);
  KpFileListBox1->OnMouseMove = TMouseMoveEvent(this, &TOrvoBrowser::FileListBoxMouseMove);

  BuildMenus();
  KpFileListBox1->SetPopupMenu(PopupMenu981);
  ScrollBox1->SetPopupMenu(PopupMenu982);
  Image1->SetPopupMenu(PopupMenu982);

  IniOut1 = new TIniOut(this);
  IniOut1->SetName("IniOut1");
  IniOut1->SetRegistryRoot(IniOutRoot);
  IniOut1->Items()->Add("Edit2;Text;*.bmp;" + RegKey + ";BrowseExtension;1;0");
  IniOut1->Items()->Add("MainMenu981;DockedTo;Dock971;" + RegKey + ";DockedTo;1;0");

  JovHiTimer1 = new TJovHiTimer(this);
  JovHiTimer1->SetName("JovHiTimer1");
  JovHiTimer1->SetInterval(500);
  JovHiTimer1->SetOnTimer(TNotifyEvent(this, &TOrvoBrowser::JovHiTimer1Timer));
  JovHiTimer1->SetEnabled(true);

  tqDragnDrop1 = new tqDragnDrop(this);
  tqDragnDrop1->SetName("tqDragnDrop1");

  JovIniCtrl1 = new TJovIniCtrl(this);
  JovIniCtrl1->SetName("JovIniCtrl1");
  JovIniCtrl1->SetRegPath(RegKey);
  JovIniCtrl1->SetRegRoot(rpLocalMachine);
  JovIniCtrl1->SetTarget(itRegistry);

  JovForm1 = new TJovForm(this);
  JovForm1->SetName("JovForm1");
  JovForm1->SetIniUse(ioUseGlobal);
  JovForm1->SetIniKey("FrameForm");
  JovForm1->SetOptions(TJovFormOptions{foAutoCenter, foAutoShow, foTryAdaptRes, foRestoreOnce});
  JovForm1->SetIniLink(JovIniCtrl1);

  JovOneInstance1 = new TJovOneInstance(this);
  JovOneInstance1->SetName("JovOneInstance1");
  JovOneInstance1->SetEnabled(true);
  JovOneInstance1->SetMode(oiActivateOnly);
  MessageDialog1 = new TJovMessageBoxDlg(this);
  MessageDialog1->SetName("MessageDialog1");
  MessageDialog1->SetButtons({mbAbort, mbRetry});
  MessageDialog1->SetDlgType(mtError);
  MessageDialog1->SetCaptionTitle("System Error");
  BrowseFolder1 = new TBrowseFolder(this);
  BrowseFolder1->SetName("BrowseFolder1");
  JovAboutDlg1 = new TJovAboutDlg(this);
  JovAboutDlg1->SetName("JovAboutDlg1");
  JovAboutDlg1->SetAppname("OrvoBrowser");
  JovAboutDlg1->SetCaptionTitle("OrvoBrowser");
  JovAboutDlg1->SetDescription("OrvoBrowser: the best way to browse images using Windows.");
  JovAboutDlg1->SetVersion("Version 4.1 (4.10.02)");
  JovAboutDlg1->SetEffect(deExplodeExt);
  JovAboutDlg1->SetCopyright(kMakerNotice);
  JovAboutDlg1->SetJump(kMakerHomePage);

  OnCreate = TNotifyEvent(this, &TOrvoBrowser::FormCreate);
  OnDestroy = TNotifyEvent(this, &TOrvoBrowser::FormDestroy);
  OnResize = TNotifyEvent(this, &TOrvoBrowser::FormResize);
  Reader.Finish();
  DoCreate();
}

TOrvoBrowser::~TOrvoBrowser() {
  // The handlers of the end need the components.
  DoDestroy();
  if (OrvoBrowser == this) OrvoBrowser = nullptr;
}

TMenuItem* TOrvoBrowser::AddItem(TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                                 TNotifyEvent OnClick, TShortCut ShortCut) {
  // The menu library's items: a change reaches the bar at once. The bar
  // finds an item's picture by its name (Copy1: the copy picture).
  auto* item = new AnimatedMenus98::TMenuItem(this);
  if (!Name.empty()) item->SetName(Name);
  item->SetCaption(Caption);
  if (ShortCut) item->SetShortCut(ShortCut);
  if (OnClick) item->SetOnClick(OnClick);
  Parent->Add(item);
  return item;
}

void TOrvoBrowser::AddZoomItems(TMenuItem* In, TMenuItem* Out) {
  for (const auto& e : kZoomIn) AddItem(In, "", e.Caption, TNotifyEvent(this, e.Handler));
  for (const auto& e : kZoomOut) AddItem(Out, "", e.Caption, TNotifyEvent(this, e.Handler));
}

void TOrvoBrowser::BuildMenus() {
  using E = TNotifyEvent;
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  TMenuItem* bar = MainMenu1->Items();

  // The File menu's own Ctrl+C never fires: the bar passes items with
  // subitems over, so the key reaches Edit / Copy.
  File1 = AddItem(bar, "File1", "&File", E(this, &TOrvoBrowser::File1Click), scCtrl | 'C');
  Copy1 = AddItem(File1, "Copy1", "&Copy Image File...", E(this, &TOrvoBrowser::Copy1Click), scCtrl | 'O');
  Move1 = AddItem(File1, "Move1", "&Move Image File...", E(this, &TOrvoBrowser::Move1Click), scCtrl | 'M');
  Delete1 = AddItem(File1, "Delete1", "&Delete Image File...", E(this, &TOrvoBrowser::Delete1Click));
  AddItem(File1, "", "-");
  OrvoViewer1 = AddItem(File1, "OrvoViewer1", "OrvoViewer", E(this, &TOrvoBrowser::OrvoViewer1Click), VK_F9);
  AddItem(File1, "", "-");
  Exit1 = AddItem(File1, "Exit1", "&Exit", E(this, &TOrvoBrowser::Exit1Click));

  Edit1 = AddItem(bar, "Edit1", "&Edit");
  Copy3 = AddItem(Edit1, "Copy3", "Copy", E(this, &TOrvoBrowser::Copy3Click), scCtrl | 'C');

  View1 = AddItem(bar, "View1", "&View", E(this, &TOrvoBrowser::View1Click));
  FullScreenPreview1 = AddItem(View1, "FullScreenPreview1", "Full Screen Preview...", E(this, &TOrvoBrowser::FullScreenPreview1Click));
  AddItem(View1, "", "-");
  ZoomIn1 = AddItem(View1, "ZoomIn1", "Zoom &In");
  ZoomOut1 = AddItem(View1, "ZoomOut1", "Zoom &Out");
  AddZoomItems(ZoomIn1, ZoomOut1);
  ActualView111 = AddItem(View1, "ActualView111", "&Actual View (1:1)", E(this, &TOrvoBrowser::ActualView111Click));
  AddItem(View1, "", "-");
  FittoWindow1 = AddItem(View1, "FittoWindow1", "Fit to Window", E(this, &TOrvoBrowser::FittoWindow1Click));

  Help1 = AddItem(bar, "Help1", "&Help");
  AddItem(Help1, "UsingOrvoBrowser1", "Using OrvoBrowser", E(this, &TOrvoBrowser::UsingOrvoBrowser1Click), VK_F1);
  AddItem(Help1, "OrvoBrowserHomePage1", "OrvoBrowser Home Page...", E(this, &TOrvoBrowser::OrvoBrowserHomePage1Click));
  AddItem(Help1, "", "-");
  AddItem(Help1, "About1", "&About...", E(this, &TOrvoBrowser::About1Click));
  SetMenu(MainMenu1);

  // The bar takes the native menu off the window once it is loaded.
  MainMenu981 = new AnimatedMenus98::TMainMenu98(this);
  MainMenu981->SetName("MainMenu981");
  MainMenu981->SetCaption("Menu Bar");
  MainMenu981->SetFullSize(true);
  MainMenu981->SetCloseButton(false);
  MainMenu981->Options()->SetOpenAnimation(AnimatedMenus98::anNone);
  MainMenu981->Options()->SetCloseAnimation(AnimatedMenus98::anNone);
  MainMenu981->Options()->SetTimeout(10);
  MainMenu981->SetParent(Dock971);
  MainMenu981->SetMainMenu(MainMenu1);

  PopupMenu981 = NewPopupMenu<AnimatedMenus98::TPopupMenu98>("PopupMenu981");
  TMenuItem* list = PopupMenu981->Items();
  AddItem(list, "Copy2", "Copy Image File...", E(this, &TOrvoBrowser::Copy1Click));
  AddItem(list, "Move2", "Move Image File...", E(this, &TOrvoBrowser::Move1Click));
  AddItem(list, "Delete2", "Delete Image File...", E(this, &TOrvoBrowser::Delete1Click));
  AddItem(list, "", "-");
  Update1 = AddItem(list, "Update1", "Update", E(this, &TOrvoBrowser::Update1Click), VK_F5);

  PopupMenu982 = NewPopupMenu<AnimatedMenus98::TPopupMenu98>("PopupMenu982");
  TMenuItem* preview = PopupMenu982->Items();
  TMenuItem* in = AddItem(preview, "ZoomIn2", "Zoom In");
  TMenuItem* out = AddItem(preview, "ZoomOut2", "Zoom Out");
  AddZoomItems(in, out);
  AddItem(preview, "ActualView112", "Actual View (1:1)", E(this, &TOrvoBrowser::ActualView111Click));

  SystemMenu981 = NewPopupMenu<AnimatedMenus98::TSystemMenu98>("SystemMenu981");
  SetSystemMenu(SystemMenu981);
}

template <class Menu>
Menu* TOrvoBrowser::NewPopupMenu(const std::string& Name) {
  auto* menu = new Menu(this);
  menu->SetName(Name);
  TFont* font = menu->Options()->Title()->Font();
  font->SetName("Arial");
  font->SetHeight(-32);
  font->SetStyle(TFontStyles{fsBold});
  font->SetColor(clWhite);
  menu->SetShowHint(false);
  return menu;
}

// ---------------------------------------------------------------------------
// Start and end

void TOrvoBrowser::FormCreate(TObject*) {
  LastGoodDir = "C:\\";
  IniOut1->LoadFromRegistry();
  std::string mask = Edit2->Text();
  Edit2->Items()->Add(kAllImageMasks);
  if (mask != kAllImageMasks) Edit2->Items()->Add(mask);
  PreviewZoom = 100;
  KpFileListBox1->SetMask(mask);
  ReadRegistry();
  KeepSplittersInside();
  Edit2->SetWidth(Panel1->Width() - 7);
}

namespace {

// The browser's key: for writing, made when missing; for reading only,
// which needs no right to write. Null when it cannot be opened.
enum class KeyUse { Read, Write };
HKEY OpenBrowserKey(HKEY Root, const std::string& Key, KeyUse Use) {
  HKEY k = nullptr;
  const LONG r = Use == KeyUse::Write
                     ? RegCreateKeyExA(Root, Key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &k, nullptr)
                     : RegOpenKeyExA(Root, Key.c_str(), 0, KEY_READ, &k);
  return r == ERROR_SUCCESS ? k : nullptr;
}

bool ReadDword(HKEY Key, const char* Name, int& Value) {
  DWORD type = 0, data = 0, size = sizeof data;
  if (RegQueryValueExA(Key, Name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data)
    return false;
  Value = int(data);
  return true;
}

// An absent value (or key) reads as empty; false for another type.
bool ReadText(HKEY Key, const char* Name, std::string& Value) {
  DWORD type = 0, size = 0;
  const LONG r = Key ? RegQueryValueExA(Key, Name, nullptr, &type, nullptr, &size) : LONG(ERROR_FILE_NOT_FOUND);
  if (r == ERROR_FILE_NOT_FOUND) {
    Value.clear();
    return true;
  }
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  std::string text(size + 1, '\0');
  DWORD got = size;
  if (RegQueryValueExA(Key, Name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) != ERROR_SUCCESS)
    return false;
  text.resize(std::min<size_t>(got, text.size()));
  Value = text.c_str();
  return true;
}

bool WriteText(HKEY Key, const char* Name, const std::string& Value) {
  return RegSetValueExA(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                        DWORD(Value.size() + 1)) == ERROR_SUCCESS;
}

bool WriteDword(HKEY Key, const char* Name, int Value) {
  DWORD data = DWORD(Value);
  return RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

// Marks a failed read or write of the browser's values.
void WriteBlankLastDir(HKEY Root, const std::string& Key) {
  if (HKEY k = OpenBrowserKey(Root, Key, KeyUse::Write)) {
    WriteText(k, "LastDir", " ");
    RegCloseKey(k);
  }
}

}  // namespace

void TOrvoBrowser::ReadRegistry() {
  // Null when the key is not made yet: its values are absent.
  HKEY k = OpenBrowserKey(RegRoot, RegKey, KeyUse::Read);
  bool ok = false;
  try {
    std::string dir;
    int value = 0;
    if (ReadText(k, "LastDir", dir)) {
      DirTree1->SetDirectory(dir);
      if (ReadDword(k, "SplitterMain", value)) {
        Jov3PaneSplitCtrl1->SplitterMain()->SetPosition(value);
        if (ReadDword(k, "Splitter2", value)) {
          Jov3PaneSplitCtrl1->Splitter2()->SetPosition(value);
          ok = true;
        }
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (k) RegCloseKey(k);
  if (!ok) WriteBlankLastDir(RegRoot, RegKey);
}

void TOrvoBrowser::WriteRegistry() {
  HKEY k = OpenBrowserKey(RegRoot, RegKey, KeyUse::Write);
  if (!k) return;
  bool ok = WriteText(k, "LastDir", DirTree1->Directory()) &&
            WriteDword(k, "SplitterMain", Jov3PaneSplitCtrl1->SplitterMain()->Position()) &&
            WriteDword(k, "Splitter2", Jov3PaneSplitCtrl1->Splitter2()->Position());
  if (!ok) WriteText(k, "LastDir", " ");
  RegCloseKey(k);
}

void TOrvoBrowser::FormDestroy(TObject*) {
  JovHiTimer1->SetEnabled(false);
  try {
    IniOut1->SaveToRegistry();
  } catch (const std::exception&) {
  }
  WriteRegistry();
}

void TOrvoBrowser::FormResize(TObject*) {
  KeepSplittersInside();
  PanesResized();
}

void TOrvoBrowser::PanesResized() {
  Edit2->SetWidth(Panel1->Width() - 7);
  if (!FittoWindow1 || !FittoWindow1->Checked()) return;
  // Shown larger than it was loaded: loaded again for the pane's new size.
  const int paneWidth = ScrollBox1->Width(), paneHeight = ScrollBox1->Height();
  if (Image1->LoadedReduction() > 1 && paneWidth > Image1->Picture()->Width() &&
      paneHeight > Image1->Picture()->Height())
    ReloadPreview(paneWidth, paneHeight);
  ApplyFitSize();
}

namespace {
// A bar position that leaves each side at least its smallest size; a space
// too small for both shares what there is in proportion.
int PositionInside(int Position, int Size, int Bar, int MinBefore, int MinAfter) {
  const int room = Size - Bar;
  if (room < MinBefore + MinAfter) return std::max(0, room * MinBefore / (MinBefore + MinAfter));
  return std::clamp(Position, MinBefore, room - MinAfter);
}
}  // namespace

void TOrvoBrowser::KeepSplittersInside() {
  // Positions stored in a larger (maximised) window, or a window made
  // smaller, must not push the list, the mask box or the preview out of
  // sight. A window without a size (minimised) keeps them.
  TJov3PaneSplitCtrl* split = Jov3PaneSplitCtrl1;
  if (split->Width() <= 0 || split->Height() <= 0) return;
  TJovCustomSplitter* main = split->SplitterMain();
  TJovCustomSplitter* second = split->Splitter2();
  const int mainPosition = PositionInside(main->Position(), split->Width(), main->Width(), kMinColumn, kMinColumn);
  if (mainPosition != main->Position()) main->SetPosition(mainPosition);
  const int secondPosition = PositionInside(second->Position(), split->Height(), second->Width(), kMinTreeHeight,
                                            Panel1->Height() + kMinListHeight);
  if (secondPosition != second->Position()) second->SetPosition(secondPosition);
}

void TOrvoBrowser::Exit1Click(TObject*) { Close(); }

// ---------------------------------------------------------------------------
// The preview

void TOrvoBrowser::ZoomPercent(int Percent) {
  PreviewInFull();
  // A zoom ends the fit: the picture leaves the middle of the pane for its
  // top-left, where a zoom puts it.
  if (FittoWindow1->Checked()) {
    FittoWindow1->SetChecked(false);
    ScrollBox1->HorzScrollBar()->SetPosition(0);
    ScrollBox1->VertScrollBar()->SetPosition(0);
    Image1->SetLeft(0);
    Image1->SetTop(0);
  }
  SizeToPercent(Percent);
}

void TOrvoBrowser::SizeToPercent(int Percent) {
  Image1->SetStretch(true);
  TPicture* picture = Image1->Picture();
  // Rounded to the nearest integer, halves to even. Only the control is
  // sized: the picture stays as loaded, so that zooming never grows it.
  Image1->SetWidth(int(std::nearbyint(Percent * picture->Width() * 0.01)));
  Image1->SetHeight(int(std::nearbyint(Percent * picture->Height() * 0.01)));
}

void TOrvoBrowser::ActualView111Click(TObject*) { ZoomPercent(100); }

void TOrvoBrowser::LoadPreview(TLoadImage* Image, const std::string& Path, int CoverWidth, int CoverHeight) {
  if (UpperCase(Path).find(".GIF") != std::string::npos) {
    Image->SetImageError(false);
    auto gif = std::make_unique<TGIFImage>();
    gif->LoadFromFile(Path);
    Image->Picture()->SetGraphic(gif.get());
    return;
  }
  struct FullSizeAfter {
    TLoadImage* image;
    ~FullSizeAfter() { image->SetCoverSize(0, 0); }
  } fullSizeAfter{Image};
  Image->SetCoverSize(CoverWidth, CoverHeight);
  Image->SetImageFileName(Path);
}

void TOrvoBrowser::ReloadPreview(int CoverWidth, int CoverHeight) {
  if (LastPreviewedPath.empty()) return;
  HourGlass busy;
  try {
    LoadPreview(Image1, LastPreviewedPath, CoverWidth, CoverHeight);
  } catch (...) {
    // A file that does not load shows what the image holds.
  }
}

void TOrvoBrowser::PreviewInFull() {
  if (Image1->LoadedReduction() > 1) ReloadPreview(0, 0);
}

void TOrvoBrowser::ApplyFitSize() {
  // The whole picture as large as the preview pane allows, its proportions
  // kept, in the middle of the pane. A fitted picture needs no scroll bars:
  // the pane's size is its size without them.
  const int paneWidth = ScrollBox1->Width(), paneHeight = ScrollBox1->Height();
  const int width = Image1->Picture()->Width(), height = Image1->Picture()->Height();
  ScrollBox1->HorzScrollBar()->SetPosition(0);
  ScrollBox1->VertScrollBar()->SetPosition(0);
  if (width <= 0 || height <= 0 || paneWidth <= 0 || paneHeight <= 0) {
    Image1->SetBounds(0, 0, std::max(paneWidth, 0), std::max(paneHeight, 0));
    return;
  }
  const TRect fitted = FitRect(Rect(0, 0, width, height), Rect(0, 0, paneWidth, paneHeight));
  const int fitWidth = std::max(1, int(fitted.right)), fitHeight = std::max(1, int(fitted.bottom));
  Image1->SetBounds((paneWidth - fitWidth) / 2, (paneHeight - fitHeight) / 2, fitWidth, fitHeight);
}

void TOrvoBrowser::ApplyPictureSize() {
  Image1->SetBounds(0, 0, Image1->Picture()->Width(), Image1->Picture()->Height());
}

void TOrvoBrowser::KpFileListBox1Change(TObject*) {
  std::string path = KpFileListBox1->FileName();
  if (path == LastPreviewedPath) return;
  // The pane's scroll bars follow the picture's last place alone: each step
  // between (at its size, then fitted) would show or hide them, and every
  // change of the pane's frame costs a round to the display.
  TAlignHeld held(ScrollBox1);
  Image1->Hide();
  std::string failure;
  {
    HourGlass busy;
    try {
      // Nothing selected, or the file has gone: an empty preview. The list
      // stays on its folder.
      if (FileExists(path)) {
        // A fitted preview needs no more pixels than the pane has.
        if (FittoWindow1->Checked())
          LoadPreview(Image1, path, ScrollBox1->Width(), ScrollBox1->Height());
        else
          LoadPreview(Image1, path);
        if (Image1->ImageError()) failure = Image1->StatusText();
      } else {
        Image1->SetImageFileName("");
      }
      Image1->SetWidth(Image1->Picture()->Width());
      Image1->SetHeight(Image1->Picture()->Height());
      SizeToPercent(PreviewZoom);
      Image1->SetTop(0);
      Image1->SetLeft(0);
    } catch (const std::exception& E) {
      // A file that does not load shows what the image holds.
      failure = E.what();
    }
  }
  // A file that gives no picture is not a blank pane without a word.
  PreviewNote->SetCaption(failure.empty() ? std::string()
                                          : " " + ExtractFileName(path) + " cannot be shown: " + failure);
  PreviewNote->SetVisible(!failure.empty());
  LastPreviewedPath = KpFileListBox1->FileName();
  Image1->SetStretch(FittoWindow1->Checked());
  if (FittoWindow1->Checked())
    ApplyFitSize();
  else
    ApplyPictureSize();
  Image1->Show();
}

void TOrvoBrowser::FittoWindow1Click(TObject*) {
  FittoWindow1->SetChecked(!FittoWindow1->Checked());
  if (!FittoWindow1->Checked()) PreviewInFull();
  Image1->SetStretch(FittoWindow1->Checked());
  if (FittoWindow1->Checked())
    ApplyFitSize();
  else
    ApplyPictureSize();
}

void TOrvoBrowser::FullScreenPreview1Click(TObject*) {
  if (!AllScrFrm) return;
  // With no picture selected there is nothing to show: no empty black
  // screen.
  const std::string path = KpFileListBox1->FileName();
  if (!FileExists(path)) return;
  TLoadImage* full = AllScrFrm->Image1;
  full->Hide();
  {
    HourGlass busy;
    try {
      LoadPreview(full, path);
      // The full-screen picture 1:1 (the form centres it, and fits one
      // larger than the screen); the preview stays where it is.
      full->SetBounds(0, 0, full->Picture()->Width(), full->Picture()->Height());
    } catch (...) {
    }
  }
  full->Show();
  AllScrFrm->ShowModal();
}

// ---------------------------------------------------------------------------
// Viewer, help, about

void TOrvoBrowser::OrvoViewer1Click(TObject*) {
  // Both paths quoted, so that blanks in either cannot split the command
  // line or name another program.
  // The viewer by its real file name, beside this program.
  std::string line = "\"" + ExtractFilePath(Application->ExeName()) + "OrvoView.exe\" ";
  if (!LastPreviewedPath.empty()) line += "\"" + LastPreviewedPath + "\"";
  RunProgram(line, SW_SHOW);
}

namespace {
// What the shell could not open is said, as the viewer says it, not left to
// look like nothing.
void ReportNotOpened(TForm* Owner, const std::string& What) {
  ShowMessageBox(Owner->Handle(), What + " cannot be opened.", "OrvoBrowser", MB_OK | MB_ICONERROR);
}
}  // namespace

void TOrvoBrowser::UsingOrvoBrowser1Click(TObject*) {
  const std::string help = ExtractFilePath(Application->ExeName()) + "orvoview.hlp";
  if (!ShellOpen(Handle(), "open", help, "", "", SW_SHOW)) ReportNotOpened(this, "The help file " + help);
}

void TOrvoBrowser::OrvoBrowserHomePage1Click(TObject*) {
  if (!ShellOpen(Handle(), "open", kMakerHomePage, "", "", SW_SHOW))
    ReportNotOpened(this, std::string("The home page ") + kMakerHomePage);
}

void TOrvoBrowser::About1Click(TObject*) { JovAboutDlg1->Execute(this); }

// ---------------------------------------------------------------------------
// Mask box

void TOrvoBrowser::Edit2KeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  std::string text = Edit2->Text();
  KpFileListBox1->SetMask(text);
  TStrings* items = Edit2->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (items->Strings(i) == text) return;
  items->Add(text);
}

void TOrvoBrowser::Edit2Click(TObject*) { KpFileListBox1->SetMask(Edit2->Text()); }

void TOrvoBrowser::Jov3PaneSplitCtrl1SplitChange(TObject*, TJovCustomSplitter*) { PanesResized(); }

// ---------------------------------------------------------------------------
// Directories

bool TOrvoBrowser::CheckDrive() {
  std::string dir = DirTree1->Directory();
  // The directory itself decides: the last good one may have gone since.
  SetCurrentDirectoryA(LastGoodDir.c_str());
  bool ok = SetCurrentDirectoryA(dir.c_str()) != 0;
  if (!ok && dir.size() > 1) {
    try {
      throw EInOutError("Invalid Drive", ERROR_INVALID_DRIVE);
    } catch (const EInOutError&) {
      int answer = MessageDlg("Error: Please insert disk into drive.", mtError, MessageDialog1->Buttons());
      if (answer == mrAbort) DirTree1->SetDirectory("C:\\");
    }
    return false;
  }
  LastGoodDir = dir;
  return true;
}

void TOrvoBrowser::TreeViewChange(TObject*, TTreeNode*) {
  // "?" (no node selected, as while the tree reloads) would become the
  // list's mask.
  if (CheckDrive() && DirTree1->Directory() != "?") {
    KpFileListBox1->ApplyFilePath(DirTree1->Directory());
    // The preview follows the list: the picture of the folder left goes.
    KpFileListBox1Change(KpFileListBox1);
  }
  std::string title = "OrvoBrowser -[" + DirTree1->Directory() + "]";
  SetCaption(title);
  Application->SetTitle(title);
}

void TOrvoBrowser::JovHiTimer1Timer(TObject*) {
  std::string dir = DirTree1->Directory();
  // "?" (no directory selected) would be taken for a mask.
  if (dir == "?") return;
  KpFileListBox1->ApplyFilePath(dir);
  // Files added to or removed from the folder show at the next tick.
  KpFileListBox1->RefreshNames();
}

void TOrvoBrowser::Update1Click(TObject*) {
  JovHiTimer1->SetEnabled(false);
  DirTree1->Reload();
  std::string dir = DirTree1->Directory();
  if (dir != "?") KpFileListBox1->ApplyFilePath(dir);
  // The names last, so that nothing the reload did can leave them stale.
  KpFileListBox1->Update();
  JovHiTimer1->SetEnabled(true);
}
