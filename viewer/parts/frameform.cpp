#include "frameform.h"

#include <shellapi.h>

#include <memory>

#include "clipbrd.h"
#include "comobj.h"
#include "editform.h"
#include "sysutils.h"
#include "typinfo.h"
#include "viewerdialogs.h"

TFrameForm* FrameForm = nullptr;
int CaptureMessagePasses = 25001;

ORVO_CLASS_INFO(TFrameForm)

namespace {

bool ClipboardHasBitmap() { return IsClipboardFormatAvailable(CF_BITMAP) != 0; }

void SetStatusText(int Panel, const std::string& Text) {
  if (FrameForm && FrameForm->StatusBar1->Panels()->Count() > Panel)
    FrameForm->StatusBar1->Panels()->Items(Panel)->SetText(Text);
}

// A name the frame opens from a drop: one of the image extensions anywhere
// in it.
bool LooksLikeImage(const std::string& Name) {
  const std::string upper = UpperCase(Name);
  for (const char* ext : {".BMP", ".JPG", ".GIF", ".PCX", ".TIF", ".PNG", ".TGA", ".DCX"})
    if (upper.find(ext) != std::string::npos) return true;
  return false;
}

}  // namespace

TFrameForm::TFrameForm(TComponent* AOwner) : TForm(AOwner) {
  if (!FrameForm) FrameForm = this;
  TReader Reader(this);
  if (!AOwner || !AOwner->FindComponent("FrameForm")) SetName("FrameForm");
  SetFormStyle(fsMDIForm);
  SetCaption("OrvoViewer");
  SetHint("OrvoViewer");
  SetBounds(60, 40, 760, 560);
  SetPosition(poScreenCenter);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  StatusBar1->Panels()->Add()->SetWidth(300);
  StatusBar1->Panels()->Add()->SetWidth(100);
  // The page shown of a file of several pages or frames.
  StatusBar1->Panels()->Add()->SetWidth(100);

  MakeEdgeDocks(this, Dock971, Dock972, Dock973, Dock974);
  // Stored floating and hidden; the start docks it where it was.
  Toolbar971 = new TToolbar97(this);
  Toolbar971->SetName("Toolbar971");
  Toolbar971->SetCaption("Toolbar");
  Toolbar971->SetVisible(false);
  Toolbar971->SetParent(this);
  // Glyph buttons, each placed right of the one before: the bar keeps them
  // in the order of their places. The hint says what a button does.
  int left = 0;
  auto button = [this, &left](const char* Name, const char* Glyph, const char* Hint) {
    auto* b = new TToolbarButton97(this);
    b->SetName(Name);
    TBitmap glyph;
    glyph.LoadFromResourceName(GetModuleHandleA(nullptr), Glyph);
    b->SetGlyph(&glyph);
    b->SetHint(Hint);
    b->SetBounds(left, 0, 23, 22);
    left += b->Width();
    b->OnClick = TNotifyEvent(this, &TFrameForm::CMBtnClick);
    b->SetParent(Toolbar971);
    return b;
  };
  CMBtn1 = button("CMBtn1", "TB_OPEN", "Open Image File...");
  CMBtn2 = button("CMBtn2", "TB_PRINT", "Print Image File...");
  CMBtn3 = button("CMBtn3", "TB_DELETE", "Delete Image File...");
  CMBtn4 = button("CMBtn4", "TB_COPY", "Copy to Clipboard...");
  CMBtn5 = button("CMBtn5", "TB_FIT", "Fit to Window...");
  CMBtn6 = button("CMBtn6", "TB_PASTE", "Paste from Clipboard");
  Cmbtn7 = button("Cmbtn7", "TB_SAVE", "Save Image File...");
  CMBtn8 = button("CMBtn8", "TB_SELECT", "Select Area...");
  CMBtn9 = button("CMBtn9", "TB_SCAN",
                  "Acquire Image from TWAIN Device...|Acquire an Image from a TWAIN Compatible Device...");
  Toolbar971->OnClose = TNotifyEvent(this, &TFrameForm::Toolbar971Close);
  Toolbar971->OnDockChanging = TNotifyEvent(this, &TFrameForm::Toolbar971DockChanging);
  Toolbar971->OnDockChanged = TNotifyEvent(this, &TFrameForm::Toolbar971DockChanged);

  auto item = [this](TMenuItem* Parent, const char* Name, const char* Caption, const char* Key = "",
                     void (TFrameForm::*Handler)(TObject*) = nullptr, const char* Hint = "") {
    return NewMenuItem(this, Parent, Name, Caption, Key, Handler ? TNotifyEvent(this, Handler) : TNotifyEvent(),
                       Hint);
  };
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  TMenuItem* bar = MainMenu1->Items();
  File1 = item(bar, "File1", "&File");
  File1->SetGroupIndex(0);
  Open1 = item(File1, "Open1", "&Open...", "Ctrl+O", &TFrameForm::OpenChild, "Open an Image File");
  OrvoBrowser1 = item(File1, "OrvoBrowser1", "OrvoBrowser...", "F9", &TFrameForm::OrvoBrowser1Click);
  AcquireImage1 = item(File1, "AcquireImage1", "Acquire Image...", "", &TFrameForm::AcquireImage1Click);
  SelectSource1 = item(File1, "SelectSource1", "Select Source...", "", &TFrameForm::SelectSource1Click);
  Preferences1 = item(File1, "Preferences1", "Preferences...", "", &TFrameForm::Preferences1Click);
  N9 = item(File1, "N9", "-");
  N2 = item(File1, "N2", " ", "", &TFrameForm::RecentClick);
  N3 = item(File1, "N3", " ", "", &TFrameForm::RecentClick);
  N4 = item(File1, "N4", " ", "", &TFrameForm::RecentClick);
  N5 = item(File1, "N5", " ", "", &TFrameForm::RecentClick);
  N6 = item(File1, "N6", " ", "", &TFrameForm::RecentClick);
  Exit1 = item(File1, "Exit1", "E&xit", "", &TFrameForm::Exit1Click, "Exit OrvoViewer");
  Edit1 = item(bar, "Edit1", "&Edit", "", &TFrameForm::Edit1Click);
  Edit1->SetGroupIndex(1);
  Paste1 = item(Edit1, "Paste1", "&Paste", "Ctrl+V", &TFrameForm::Paste1Click, "Paste from Clipboard...");
  Toolbar1 = item(Edit1, "Toolbar1", "Toolbar", "", &TFrameForm::Toolbar1Click);
  Image1 = item(bar, "Image1", "&Image");
  Image1->SetGroupIndex(3);
  CaptureScreen1 = item(Image1, "CaptureScreen1", "Capture Screen...", "", &TFrameForm::CaptureScreen1Click);
  Window1 = item(bar, "Window1", "&Window");
  Window1->SetGroupIndex(5);
  Tile1 = item(Window1, "Tile1", "&Tile", "", &TFrameForm::Tile1Click, "Tile Windows");
  Cascade1 = item(Window1, "Cascade1", "&Cascade", "", &TFrameForm::Cascade1Click, "Cascade Windows");
  ArrangeIcons1 = item(Window1, "ArrangeIcons1", "&Arrange Icons", "", &TFrameForm::ArrangeIcons1Click);
  Help1 = item(bar, "Help1", "&Help");
  Help1->SetGroupIndex(6);
  UsingVelmoraImageViewer1 = item(Help1, "UsingVelmoraImageViewer1", "Using OrvoViewer...", "F1",
                                  &TFrameForm::UsingVelmoraImageViewer1Click);
  OrvoViewerHomePage1 =
      item(Help1, "OrvoViewerHomePage1", "OrvoViewer Home Page...", "", &TFrameForm::OrvoViewerHomePage1Click);
  About1 = item(Help1, "About1", "About...", "", &TFrameForm::About1Click);

  OpenFileDialog = new TOpenDialog(this);
  OpenFileDialog->SetName("OpenFileDialog");
  OpenFileDialog->SetDefaultExt("JPG");
  OpenFileDialog->SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofEnableSizing});
  OpenFileDialog->SetFilter(
      "All (*.jpg,*.gif,*.bmp,*.tga,*.pcx,*.tif,*.png,*.dcx)|*.jpg;*.gif;*.bmp;*.tga;*.pcx;*.tif;*.png;*.dcx|JPEG "
      "Image File (*.jpg)|*.jpg|GIF-Format (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|Targa (*.tga)|*.tga|Z-Soft "
      "Paintbrush (*.PCX)|*.pcx|Tagged Image Format (*.tif)|*.tif|Portable Network Graphics (*.png)|*.png");
  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetName("PrintDialog1");
  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetInterval(1000);
  Timer2 = new TTimer(this);
  Timer2->SetName("Timer2");
  Timer2->SetInterval(750);
  Twain1 = new TEnhTwain(this);
  Twain1->SetName("Twain1");
  Twain1->SetProductFamily("OrvoViewer");
  Twain1->SetProductName("OrvoViewer");
  Twain1->SetManufacturer("Velmora Sorel Software");
  Twain1->SetXRes(600);
  Twain1->SetYRes(600);
  TJovGlobalHotKey** keys[] = {&JovGlobalHotKey1, &JovGlobalHotKey2, &JovGlobalHotKey3, &JovGlobalHotKey4};
  for (int i = 0; i < 4; ++i) {
    auto* key = new TJovGlobalHotKey(this);
    key->SetName("JovGlobalHotKey" + IntToStr(i + 1));
    key->SetActive(false);
    key->SetHotKey(TShortCut(VK_F9 + i));
    key->SetOnKeyDown(TKeyEvent(this, &TFrameForm::JovGlobalHotKey1KeyDown));
    *keys[i] = key;
  }
  JovIniCtrl1 = new TJovIniCtrl(this);
  JovIniCtrl1->SetName("JovIniCtrl1");
  JovIniCtrl1->SetRegRoot(rpLocalMachine);
  JovIniCtrl1->SetRegPath("SOFTWARE\\OrvoViewer");
  JovForm1 = new TJovForm(this);
  JovForm1->SetName("JovForm1");
  JovForm1->SetIniLink(JovIniCtrl1);
  JovForm1->SetIniUse(ioUseGlobal);
  JovForm1->SetIniKey("FrameForm");
  JovForm1->SetOptions({foAutoCenter, foAutoShow, foTryAdaptRes, foRestoreOnce});
  LimitMe1 = new TLimitMe(this);
  LimitMe1->SetName("LimitMe1");
  LimitMe1->SetBija(ViewerInstanceName);
  LimitMe1->SetTerminate(true);
  LimitMe1->SetBeforeTerminate(TNotifyEvent(this, &TFrameForm::JovOneInstance1Custom));
  JovAboutDlg1 = new TJovAboutDlg(this);
  JovAboutDlg1->SetName("JovAboutDlg1");
  JovAboutDlg1->SetAppname("OrvoViewer");
  JovAboutDlg1->SetCaptionTitle("OrvoViewer");
  JovAboutDlg1->SetVersion("Version 4.1 (4.10.02)");
  JovAboutDlg1->SetDescription("OrvoViewer: the best way to view images using Windows.");
  JovAboutDlg1->SetCopyright("Orvo imaging suite");
  JovAboutDlg1->SetJump(kHomePage);
  JovAboutDlg1->SetEffect(deExplodeExt);

  SetMenu(MainMenu1);
  SetWindowMenu(Window1);
  // The instance test comes first: a second instance hands its arguments
  // over and ends before its placement is restored, so no window of it
  // ever shows.
  if (LimitMe1->DoIExist()) {
    secondInstance_ = true;
    Application->SetShowMainForm(false);
    JovForm1->SetEnabled(false);
  }
  OnCreate = TNotifyEvent(this, &TFrameForm::FormCreate);
  OnShow = TNotifyEvent(this, &TFrameForm::FormShow);
  OnActivate = TNotifyEvent(this, &TFrameForm::FormActivate);
  OnClose = TCloseEvent(this, &TFrameForm::FormClose);
  OnDestroy = TNotifyEvent(this, &TFrameForm::FormDestroy);
  Reader.Finish();
  DoCreate();
  if (!secondInstance_) {
    Timer1->SetOnTimer(TNotifyEvent(this, &TFrameForm::Timer1Timer));
    Timer2->SetOnTimer(TNotifyEvent(this, &TFrameForm::Timer2Timer));
  }
}

TFrameForm::~TFrameForm() {
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  DoDestroy();
  if (FrameForm == this) FrameForm = nullptr;
}

// ---------------------------------------------------------------------------
// Start, show, activation and end

void TFrameForm::FormCreate(TObject*) {
  // A second instance: the arguments went to ToOpen; nothing more is made
  // or shown.
  if (secondInstance_) return;
  SelectAreaBlocked = false;
  Application->OnHint = TNotifyEvent(this, &TFrameForm::DispHint);
  for (int i = 0; i < 5; ++i) {
    try {
      RecentItem(i)->SetCaption(ReadFrameString("last" + IntToStr(i + 1)));
    } catch (const Exception&) {
    }
  }
  DragAcceptFiles(Handle(), TRUE);
  CMBtn2->SetEnabled(false);
  CMBtn5->SetEnabled(false);
  try {
    const bool visible = ReadFrameBool("Toolbar");
    Toolbar971->SetVisible(visible);
    Toolbar1->SetChecked(visible);
  } catch (const Exception&) {
    SaveSetting([] { WriteFrameBool("Toolbar", true); }, true);
    Toolbar971->SetVisible(true);
    Toolbar1->SetChecked(true);
    DockToolbar(1);
  }
}

void TFrameForm::FormShow(TObject*) {
  if (secondInstance_ || shownOnce_) return;
  shownOnce_ = true;

  const std::string command = AssociationCommand(ViewerProgramPath());
  for (const std::string& ext : AssociatedExtensions()) {
    const std::string registered = GetValInReg(HKEY_CLASSES_ROOT, "OrvoViewer\\shell\\open\\command", "");
    const std::string type = GetValInReg(HKEY_CLASSES_ROOT, "." + ext, "");
    if (registered == command && type == "OrvoViewer") continue;
    if (AssocDialog && !AssocDialog->CheckBox1->Checked()) {
      AssocDialog->ShowModal();
      break;
    }
  }

  const std::vector<std::string>& params = ViewerParams();
  if (!params.empty() && !params.front().empty()) {
    std::string joined;
    for (const std::string& p : params) joined += " " + p;
    OpenDocument(Application, Trim(joined));
  }

  CMBtn6->SetEnabled(ClipboardHasBitmap());
  Toolbar971->SetVisible(Toolbar1->Checked());
}

void TFrameForm::FormActivate(TObject*) {
  ShowRecentFiles([this](int Index) { return RecentItem(Index); });
  N9->SetVisible(N2->Visible());
  try {
    const int dock = ReadFrameInteger("DockTo");
    if (dock >= 1 && dock <= 4) DockToolbar(dock);
  } catch (const Exception&) {
    SaveSetting([] { WriteFrameInteger("DockTo", 1); }, true);
    DockToolbar(1);
  }
}

void TFrameForm::FormClose(TObject*, TCloseAction&) {
  if (!secondInstance_) SaveSetting([this] { WriteFrameBool("Toolbar", Toolbar1->Checked()); });
}

// The form component keeps the placement; nothing else to do.
void TFrameForm::FormDestroy(TObject*) {}

namespace {
// ToOpen is read and written by several instances at once: one at a time.
class HandOverLock {
 public:
  HandOverLock() : mutex_(CreateMutexA(nullptr, FALSE, (ViewerInstanceName + "-ToOpen").c_str())) {
    if (mutex_) WaitForSingleObject(mutex_, 5000);
  }
  ~HandOverLock() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  HandOverLock(const HandOverLock&) = delete;
  HandOverLock& operator=(const HandOverLock&) = delete;

 private:
  HANDLE mutex_;
};
// Between hand-overs that wait in ToOpen together ('|' is in no file name).
constexpr char kHandOverSeparator = '|';

// A second instance's word to the first that a hand-over waits in ToOpen.
UINT HandOverMessage() {
  static const UINT message = RegisterWindowMessageA((ViewerInstanceName + "-HandOver").c_str());
  return message;
}

// The first instance's frame: a shown window of the frame's class other
// than the asking one (a second instance never shows its frame).
struct FrameSearch {
  std::string className;
  HWND own;
  HWND found;
};

BOOL CALLBACK FindFirstFrame(HWND Window, LPARAM Data) {
  auto* search = reinterpret_cast<FrameSearch*>(Data);
  char name[64] = {};
  if (Window == search->own || !IsWindowVisible(Window) || !GetClassNameA(Window, name, sizeof name) ||
      search->className != name)
    return TRUE;
  search->found = Window;
  return FALSE;
}

// This start's files to the first instance: added to what waits in ToOpen,
// and the first's frame told at once. Own: this start's frame, if any.
void HandOver(const std::string& FrameClass, HWND Own) {
  const std::vector<std::string>& params = ViewerParams();
  if (params.empty() || params.front().empty()) return;
  std::string text;
  for (const std::string& p : params) text += p + " ";
  // Added to what waits there: the shell may start one viewer per file,
  // all within one poll of the first.
  {
    HandOverLock lock;
    const std::string waiting = ReadFrameString("ToOpen");
    WriteFrameString("ToOpen", waiting.empty() ? text : waiting + kHandOverSeparator + text);
  }
  // The first instance is told at once; posted, so that this one never
  // waits on it (the poll stays for a word that is lost).
  FrameSearch search{FrameClass, Own, nullptr};
  EnumWindows(FindFirstFrame, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return;
  DWORD first = 0;
  GetWindowThreadProcessId(search.found, &first);
  // Started by the program in front, this one may hand the front on.
  AllowSetForegroundWindow(first);
  PostMessageA(search.found, HandOverMessage(), 0, 0);
}
}  // namespace

void TFrameForm::JovOneInstance1Custom(TObject*) { HandOver(ClassName(), HandleAllocated() ? Handle() : nullptr); }

bool HandedOverToRunningViewer() {
  if (CommandLineStartMode() != smStandalone) return false;
  // Only looked at: the first instance's frame makes the marker and keeps it.
  HANDLE marker = OpenSemaphoreA(SYNCHRONIZE, FALSE, ViewerInstanceName.c_str());
  if (!marker) return false;
  CloseHandle(marker);
  HandOver(TFrameForm::StaticClassType()->ClassName(), nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Opening

TEditForm* TFrameForm::ActiveDocument() { return dynamic_cast<TEditForm*>(ActiveMDIChild()); }

TMenuItem* TFrameForm::RecentItem(int Index) const {
  TMenuItem* const items[] = {N2, N3, N4, N5, N6};
  return items[Index];
}

void TFrameForm::OpenChild(TObject*) {
  try {
    OpenFileDialog->SetInitialDir(ReadFrameString("LastDir"));
    if (!OpenFileDialog->Execute()) return;
    std::vector<std::string> files;
    for (int i = 0; i < OpenFileDialog->Files()->Count(); ++i) files.push_back(OpenFileDialog->Files()->Strings(i));
    OpenFiles(files);
    if (!files.empty()) SaveSetting([&] { WriteFrameString("LastDir", ExtractFileDir(files.front())); });
  } catch (...) {
    // The documents report their own failures.
  }
}

TEditForm* TFrameForm::OpenDocument(TComponent* Owner, const std::string& FileName) {
  // The picture decodes on a thread of its own while its window is made.
  auto ahead = std::make_unique<TDecodeAhead>(FileName);
  TEditForm* document = NewDocument(Owner);
  bool opened = false;
  try {
    opened = document->Open(FileName, std::move(ahead));
  } catch (const std::exception& E) {
    // Something after the load failed (the working copy could not be
    // written): the half-made window goes, and the user hears why.
    delete document;
    ShowMessageBox(Handle(), FileName + " - unable to load\n" + E.what(), "OrvoViewer", MB_OK | MB_ICONERROR);
    return nullptr;
  }
  if (!opened) {
    // Reported by the document; no empty window stays, and the name stays
    // out of the recent list.
    delete document;
    return nullptr;
  }
  document->Show();
  // A picture that loaded only in part (a JPEG cut short) says so.
  openStatus_ = document->LoadStatus;
  SetStatusText(0, openStatus_);
  return document;
}

void TFrameForm::OpenFiles(const std::vector<std::string>& Files) {
  TViewerHourGlass wait;
  SetStatusText(0, "Loading...Please Wait");
  openStatus_.clear();
  // The wait is over when the opening ends, however it ends; what the last
  // file's load had to say stays.
  struct EndStatus {
    const std::string& text;
    ~EndStatus() { SetStatusText(0, text); }
  } end{openStatus_};
  for (const std::string& file : Files) OpenDocument(this, file);
}

void TFrameForm::RecentClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  OpenDocument(this, item->Caption());
}

void TFrameForm::HandleDroppedFiles(HDROP Drop) {
  // The drop is finished whatever happens to its files.
  struct Finish {
    HDROP drop;
    ~Finish() { DragFinish(drop); }
  } finish{Drop};
  const UINT count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The whole name, however long.
    const UINT length = DragQueryFileA(Drop, i, nullptr, 0);
    std::string name(length + 1, '\0');
    DragQueryFileA(Drop, i, name.data(), length + 1);
    name.resize(length);
    POINT point;
    DragQueryPoint(Drop, &point);
    if (!LooksLikeImage(name)) continue;
    // Each file on its own: one that fails leaves the others to open.
    try {
      OpenDocument(this, name);
    } catch (const std::exception& E) {
      Application->ShowException(E);
    }
  }
}

void TFrameForm::Dispatch(TMessage& Message) {
  if (Message.Msg == HandOverMessage() && !secondInstance_) {
    Timer2Timer(Timer2);
    Message.Result = 0;
    return;
  }
  if (Message.Msg == WM_DROPFILES) {
    HandleDroppedFiles(reinterpret_cast<HDROP>(Message.WParam));
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

void TFrameForm::Paste1Click(TObject*) {
  if (!ClipboardHasBitmap()) return;
  TBitmap pasted;
  pasted.Assign(Clipboard());
  TEditForm* document = NewDocument(Application);
  document->TakeBitmap(&pasted);
  document->Image1->SetLeft(0);
  document->Image1->SetTop(0);
}

void TFrameForm::Edit1Click(TObject*) { Paste1->SetEnabled(ClipboardHasBitmap()); }

void TFrameForm::Exit1Click(TObject*) { Close(); }
void TFrameForm::Tile1Click(TObject*) { Tile(); }
void TFrameForm::Cascade1Click(TObject*) { Cascade(); }
void TFrameForm::ArrangeIcons1Click(TObject*) { ArrangeIcons(); }

// ---------------------------------------------------------------------------
// Toolbar, hints and timers

void TFrameForm::Toolbar1Click(TObject*) {
  Toolbar1->SetChecked(!Toolbar1->Checked());
  Toolbar971->SetVisible(Toolbar1->Checked());
}

void TFrameForm::Toolbar971Close(TObject*) { Toolbar1->SetChecked(false); }

// Quiet: these come in the middle of a drag, and from the program's own
// docking at start.
void TFrameForm::Toolbar971DockChanging(TObject*) {
  SaveSetting([] { WriteFrameInteger("DockTo", 0); }, true);
}

void TFrameForm::Toolbar971DockChanged(TObject*) {
  SaveSetting([this] { WriteFrameInteger("DockTo", DockIndex()); }, true);
}

int TFrameForm::DockIndex() const {
  const TDock97* docked = Toolbar971->DockedTo();
  if (!docked) return 0;
  if (docked == Dock971) return 1;
  if (docked == Dock972) return 2;
  if (docked == Dock973) return 3;
  if (docked == Dock974) return 4;
  return 0;
}

void TFrameForm::DockToolbar(int Index) {
  TDock97* const docks[] = {Dock971, Dock972, Dock973, Dock974};
  if (Index < 1 || Index > 4 || Toolbar971->DockedTo() == docks[Index - 1]) return;
  Toolbar971->SetDockedTo(docks[Index - 1]);
}

void TFrameForm::DispHint(TObject*) {
  // A hint shows while the pointer is over its control; where there is
  // none, the front document's load warning (a JPEG cut short) shows again.
  std::string text = Application->Hint();
  if (text.empty())
    if (auto* document = dynamic_cast<TEditForm*>(ActiveMDIChild())) text = document->LoadStatus;
  SetStatusText(0, text);
}

void TFrameForm::Timer1Timer(TObject*) {
  UpdateDocumentButtons();
  Application->SetTitle(Caption());
}

void TFrameForm::UpdateDocumentButtons(TEditForm* Closing) {
  TEditForm* active = ActiveDocument();
  bool document = active && active != Closing;
  if (Closing && !document) {
    // The window that closes may still count as the active one.
    for (int i = 0; i < MDIChildCount() && !document; ++i) {
      auto* other = dynamic_cast<TEditForm*>(MDIChildren(i));
      document = other && other != Closing;
    }
  }
  for (TToolbarButton97* b : {CMBtn2, CMBtn3, CMBtn5, CMBtn4, Cmbtn7}) b->SetEnabled(document);
  CMBtn8->SetEnabled(document && !SelectAreaBlocked);
  CMBtn6->SetEnabled(ClipboardHasBitmap());
}

void TFrameForm::Timer2Timer(TObject*) {
  std::string text;
  {
    HandOverLock lock;
    text = ReadFrameString("ToOpen");
    if (text.empty()) return;
    // Cleared first: a hand-over arriving while these open is not lost.
    WriteFrameString("ToOpen", "");
  }
  size_t start = 0;
  bool opened = false;
  for (;;) {
    const size_t end = text.find(kHandOverSeparator, start);
    const std::string name = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!name.empty() && OpenDocument(Application, name)) opened = true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (opened) ComeForward();
}

void TFrameForm::ComeForward() {
  // The user handed a file over from another program and looks for it:
  // the frame is restored when minimised and comes to the front.
  if (IsIconic(Application->Handle())) Application->Restore();
  if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
  SetForegroundWindow(Handle());
  BringWindowToTop(Handle());
}

void TFrameForm::CMBtnClick(TObject* Sender) {
  if (Sender == CMBtn1) return OpenChild(Sender);
  if (Sender == CMBtn6) return Paste1Click(Sender);
  if (Sender == CMBtn9) return AcquireImage1Click(Sender);
  TEditForm* document = ActiveDocument();
  if (!document) return;
  if (Sender == CMBtn2) {
    document->Print1Click(Sender);
  } else if (Sender == CMBtn3) {
    document->Delete1Click(Sender);
  } else if (Sender == CMBtn4) {
    document->Copy1Click(Sender);
  } else if (Sender == Cmbtn7) {
    document->Save1Click(Sender);
  } else if (Sender == CMBtn5) {
    CMBtn5->SetDown(true);
    document->FittoWindow1Click(Sender);
  } else if (Sender == CMBtn8) {
    CMBtn8->SetDown(true);
    document->SelectArea1Click(Sender);
  }
}

// ---------------------------------------------------------------------------
// Capture, scanner and the commands that start other things

bool CaptureUsesHotKey() { return PrefFrm && PrefFrm->RadioGroup1->ItemIndex() == 1; }

void ArmCaptureHotKey(TJovGlobalHotKey* const Keys[4]) {
  const int index = PrefFrm ? PrefFrm->RadioGroup2->ItemIndex() : 3;
  if (index >= 0 && index < 4) Keys[index]->SetActive(true);
}

void CaptureScreenNow() {
  const bool hide = PrefFrm && PrefFrm->CheckBox3->Checked() && FrameForm;
  struct ShowAgain {
    ~ShowAgain() {
      if (FrameForm) FrameForm->Show();
    }
  } showAgain;
  if (hide) FrameForm->Hide();
  // Windows under the frame repaint meanwhile.
  for (int i = 0; i < CaptureMessagePasses; ++i) ViewerProcessMessages();

  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  auto screen = std::make_unique<TBitmap>();
  {
    HWND desktop = GetDesktopWindow();
    HDC desktopDc = GetDC(desktop);
    HBITMAP bitmap = CreateCompatibleBitmap(desktopDc, width, height);
    if (bitmap) {
      HDC memory = CreateCompatibleDC(desktopDc);
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(memory, 0, 0, width, height, desktopDc, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    ReleaseDC(desktop, desktopDc);
    if (!bitmap) throw EOutOfResources("Out of system resources");
    screen->SetHandle(bitmap);
  }
  TEditForm* document = NewDocument(Application);
  document->Image1->SetBounds(0, 0, width, height);
  if (!document->WorkingFile.empty()) {
    screen->SaveToFile(document->WorkingFile);
    document->Image1->ChangeFile(document->WorkingFile);
    document->Image1->SetSaveName(document->WorkingFile);
    document->Image1->ChangeFile(document->WorkingFile);
  }
}

void TFrameForm::CaptureScreen1Click(TObject*) {
  if (CaptureUsesHotKey()) {
    TJovGlobalHotKey* const keys[4] = {JovGlobalHotKey1, JovGlobalHotKey2, JovGlobalHotKey3, JovGlobalHotKey4};
    ArmCaptureHotKey(keys);
    return;
  }
  CaptureScreenNow();
}

void TFrameForm::JovGlobalHotKey1KeyDown(TObject*, WORD&, TShiftState) {
  CaptureScreenNow();
  Show();
  for (TJovGlobalHotKey* key : {JovGlobalHotKey1, JovGlobalHotKey2, JovGlobalHotKey3, JovGlobalHotKey4})
    key->SetActive(false);
}

void TFrameForm::AcquireImage1Click(TObject*) {
  TViewerHourGlass wait;
  SetStatusText(0, "Acquiring Image... Please Wait");
  // The notice goes when the scan ends, however it ends.
  struct EndNotice {
    ~EndNotice() { SetStatusText(0, ""); }
  } endNotice;
  TBitmap picture;
  if (ViewerTwain().Acquire) {
    ViewerTwain().Acquire(&picture);
  } else {
    // Only what this acquisition brings counts, never the last scan.
    Twain1->picture()->Assign(nullptr);
    Twain1->Acquire(false);
    if (!Twain1->picture()->Empty()) picture.Assign(Twain1->picture());
  }
  // Nothing came (cancelled, or the source failed and its box said why):
  // no document.
  if (picture.Empty()) return;
  TEditForm* document = NewDocument(this);
  document->TakeBitmap(&picture);
  document->Image1->SetSaveName(document->WorkingFile);
  document->Image1->ChangeFile(document->WorkingFile);
  if (PrefFrm && PrefFrm->CheckBox1->Checked() &&
      (document->Image1->Picture()->Width() > 2000 || document->Image1->Picture()->Height() > 2000))
    document->FittoWindow1Click(document->FittoWindow1);
  document->Image1->SetLeft(0);
  document->Image1->SetTop(0);
  SetStatusText(1, "");
}

void TFrameForm::SelectSource1Click(TObject*) {
  if (ViewerTwain().SelectSource)
    ViewerTwain().SelectSource();
  else
    Twain1->SelectSource();
}

namespace {
// What the shell could not open is said, not left to look like nothing.
void ReportNotOpened(TForm* Frame, const std::string& What) {
  ShowMessageBox(Frame->Handle(), What + " cannot be opened.", "OrvoViewer", MB_OK | MB_ICONERROR);
}
}  // namespace

void TFrameForm::UsingVelmoraImageViewer1Click(TObject*) {
  const std::string help = ExtractFileDir(ViewerProgramPath()) + "\\orvoview.hlp";
  if (!ViewerShell().Open(help)) ReportNotOpened(this, "The help file " + help);
}

void TFrameForm::OrvoViewerHomePage1Click(TObject*) {
  if (!ViewerShell().Open(kHomePage)) ReportNotOpened(this, std::string("The home page ") + kHomePage);
}

void TFrameForm::OrvoBrowser1Click(TObject*) {
  // By its real file name: the browser knows a running instance of itself
  // by that name.
  const std::string browser = ExtractFileDir(ViewerProgramPath()) + "\\OrvoBrowse.exe";
  if (!ViewerShell().Exec("\"" + browser + "\"")) ReportNotOpened(this, browser);
}

void TFrameForm::About1Click(TObject*) { JovAboutDlg1->Execute(this); }

void TFrameForm::Preferences1Click(TObject*) {
  if (PrefFrm) PrefFrm->ShowModal();
}
