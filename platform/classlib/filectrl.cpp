/*
 * Fills a sorted, owner-drawn list box with the entries of one folder and reports when the
 * selected path changes. A new folder, mask or file type goes through ReadNamesNow, which makes
 * the glyphs, scans the folder with ScanNames, replaces the items in ShowNames and ends in Change.
 * The constructor reads nothing and a loading component skips its reads; namesRead_ tells Loaded
 * and CreateWnd whether the first read is still due. Change compares with lastFileName_, so the
 * several paths that end in it fire OnChange only for a different path.
 */
#include "filectrl.h"

#include <shellapi.h>

#include <algorithm>
#include <unordered_set>

#include "ctlutils.h"

namespace {

// Blank pieces are dropped, and a mask with nothing else in it counts as "*.*". For "*.bmp; *.gif"
// the first piece ends at 5, the second at 12, and start becomes 13, past the size, which ends the
// loop.
std::vector<std::string> SplitMask(const std::string& Mask) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= Mask.size()) {
    size_t end = Mask.find(';', start);
    if (end == std::string::npos) end = Mask.size();
    std::string part = Trim(Mask.substr(start, end - start));
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) parts.push_back("*.*");
  return parts;
}

// Makes the path absolute, so that SetDirectory and SetFileName can compare folders as plain text.
std::string NormalizeDirectory(const std::string& Path) {
  std::string dir = ExpandFileName(Path);
  // "C:\" keeps its backslash; every other folder loses it.
  if (dir.size() > 3) dir = ExcludeTrailingBackslash(dir);
  return dir;
}

bool IsProgram(const std::string& Name) {
  std::string ext = UpperCase(ExtractFileExt(Name));
  return ext == ".EXE" || ext == ".COM" || ext == ".BAT" || ext == ".PIF";
}

// A 16 x 16 glyph of the shell's small icon for such a name, on a key
// colour that is drawn transparent.
TBitmap* ShellGlyph(const char* Name, DWORD Attributes) {
  // The caller owns the bitmap. If the shell gives no icon it stays filled with the key colour and
  // so draws as nothing.
  auto* bitmap = new TBitmap;
  bitmap->SetSize(16, 16);
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(clOlive);
  canvas->FillRect(TRect{0, 0, 16, 16});
  SHFILEINFOA info = {};
  // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes alone, so "program.exe"
  // need not exist.
  if (SHGetFileInfoA(Name, Attributes, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES)) {
    // DrawIconEx paints on the raw handle, which the canvas cannot notice, so the change is
    // announced by hand.
    canvas->Changing();
    DrawIconEx(canvas->Handle(), 0, 0, info.hIcon, 16, 16, 0, nullptr, DI_NORMAL);
    canvas->Changed();
    DestroyIcon(info.hIcon);
  }
  bitmap->SetTransparentColor(clOlive);
  bitmap->SetTransparent(true);
  return bitmap;
}

}  // namespace

TClass TFileListBox::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TFileListBox>(
      "TFileListBox", {Published("Directory", &TFileListBox::Directory, &TFileListBox::SetDirectory),
                       Published("FileType", &TFileListBox::FileType, &TFileListBox::SetFileType),
                       Published("Mask", &TFileListBox::Mask, &TFileListBox::SetMask),
                       Published("ShowGlyphs", &TFileListBox::ShowGlyphs, &TFileListBox::SetShowGlyphs)});
  return &info;
}

TFileListBox::TFileListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
  SetStyle(lbOwnerDrawFixed);
  SetSorted(true);
  // Set directly rather than through SetDirectory, which would read the folder already here.
  directory_ = NormalizeDirectory(GetCurrentDir());
  ResetItemHeight();
}

TFileListBox::~TFileListBox() {
  delete ExeBMP;
  delete DirBMP;
  delete UnknownBMP;
}

void TFileListBox::EnsureBitmaps() {
  // ReadBitmaps is virtual, so this cannot move into the constructor: a descendant's version would
  // not be reached there.
  if (bitmapsRead_) return;
  bitmapsRead_ = true;
  ReadBitmaps();
}

void TFileListBox::ReadBitmaps() {
  ExeBMP = ShellGlyph("program.exe", FILE_ATTRIBUTE_NORMAL);
  DirBMP = ShellGlyph("folder", FILE_ATTRIBUTE_DIRECTORY);
  UnknownBMP = ShellGlyph("file", FILE_ATTRIBUTE_NORMAL);
}

void TFileListBox::ResetItemHeight() {
  int height = FontMetrics(Font()).tmHeight;
  // A 16-pixel glyph needs 18 pixels with its margin: a font 13 high gives 18, one 20 high stays
  // at 20.
  if (showGlyphs_) height = std::max(height, 16 + 2);
  SetItemHeight(height);
}

void TFileListBox::SetDirectory(const std::string& Value) {
  std::string dir = NormalizeDirectory(Value);
  // Both checks come before directory_ is assigned, so a folder that is missing or cannot be
  // entered leaves the old one listed.
  if (!DirectoryExists(dir)) throw EInOutError("Invalid directory: " + Value, ERROR_PATH_NOT_FOUND);
  if (!SameText(dir, directory_) || !namesRead_) {
    // Bare item names resolve against the program's current directory.
    if (!SetCurrentDirectoryA(dir.c_str())) RaiseLastWin32Error();
    directory_ = dir;
    ReadNamesNow();
  } else {
    // The list is already right, but the program may have moved to another current directory
    // since.
    SetCurrentDirectoryA(dir.c_str());
  }
}

void TFileListBox::SetMask(const std::string& Value) {
  std::string mask = Value.empty() ? "*.*" : Value;
  if (mask == mask_) return;
  mask_ = mask;
  ReadNamesNow();
}

void TFileListBox::SetFileType(TFileType Value) {
  if (fileType_ == Value) return;
  fileType_ = Value;
  ReadNamesNow();
}

void TFileListBox::SetShowGlyphs(bool Value) {
  if (showGlyphs_ == Value) return;
  showGlyphs_ = Value;
  ResetItemHeight();
  // No new read is needed: ScanNames attaches a glyph to each item whether or not glyphs are
  // shown.
  Invalidate();
}

std::string TFileListBox::FileName() {
  int index = ItemIndex();
  if (index < 0 || index >= Items()->Count()) return "";
  return IncludeTrailingBackslash(directory_) + Items()->Strings(index);
}

void TFileListBox::SetFileName(const std::string& Value) {
  if (!ExtractFilePath(Value).empty()) {
    std::string dir = ExtractFileDir(ExpandFileName(Value));
    // The folder is set only when it differs; a bare name is looked up in the present one.
    if (!SameText(NormalizeDirectory(dir), directory_)) SetDirectory(dir);
  }
  if (!namesRead_) ReadNamesNow();
  SetItemIndex(Items()->IndexOf(ExtractFileName(Value)));
  Change();
}

void TFileListBox::ApplyFilePath(const std::string& EditText) {
  std::string text = Trim(EditText);
  if (text.empty()) return;
  // "C:\Pics\*.bmp" splits into the folder "C:\Pics\" and the name "*.bmp", which becomes the
  // mask; relative text is first resolved against the current directory.
  std::string full = ExpandFileName(text);
  if (DirectoryExists(full)) {
    SetDirectory(full);
    return;
  }
  std::string dir = ExtractFilePath(full);
  std::string name = ExtractFileName(full);
  if (!dir.empty() && !DirectoryExists(dir)) return;
  if (name.find_first_of("*?") != std::string::npos) {
    if (!dir.empty()) SetDirectory(dir);
    SetMask(name);
  } else {
    SetFileName(full);
  }
}

void TFileListBox::Update(bool ReadNames) {
  if (ReadNames) ReadNamesNow();
  else TCustomListBox::Update();
}

void TFileListBox::Loaded() {
  TCustomListBox::Loaded();
  if (!namesRead_) ReadNamesNow();
}

void TFileListBox::CreateWnd() {
  TCustomListBox::CreateWnd();
  if (!namesRead_) ReadNamesNow();
}

void TFileListBox::ReadNamesNow() {
  // Setters that run during loading only store their values; Loaded then does one read with the
  // final folder, mask and type.
  if (ComponentState().Contains(csLoading)) return;
  // Must precede the scan, which copies the bitmap pointers into the names.
  EnsureBitmaps();
  ReadFileNames();
  namesRead_ = true;
  Change();
}

TFileListBox::TNames TFileListBox::ScanNames() const {
  const std::string dir = IncludeTrailingBackslash(directory_);
  TNames names;
  std::unordered_set<std::string> seen;  // upper-cased, as SameText compares
  for (const std::string& pattern : SplitMask(mask_)) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + pattern).c_str(), &data);
    // A pattern without a match adds nothing and does not stop the others.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const DWORD attr = data.dwFileAttributes;
      bool listed;
      if (attr & FILE_ATTRIBUTE_DIRECTORY) {
        listed = fileType_.Contains(ftDirectory);
        name = "[" + name + "]";
      } else {
        listed = fileType_.Contains(ftNormal) || ((attr & FILE_ATTRIBUTE_READONLY) && fileType_.Contains(ftReadOnly)) ||
                 ((attr & FILE_ATTRIBUTE_ARCHIVE) && fileType_.Contains(ftArchive));
      }
      // Hidden and system only lift a veto. A hidden archive file needs both ftArchive and
      // ftHidden; ftHidden alone admits no file, because the test above has already failed.
      if ((attr & FILE_ATTRIBUTE_HIDDEN) && !fileType_.Contains(ftHidden)) listed = false;
      if ((attr & FILE_ATTRIBUTE_SYSTEM) && !fileType_.Contains(ftSystem)) listed = false;
      if (!listed) continue;
      // A file that two patterns match is listed once.
      if (!seen.insert(UpperCase(name)).second) continue;
      TBitmap* glyph = (attr & FILE_ATTRIBUTE_DIRECTORY) ? DirBMP : IsProgram(name) ? ExeBMP : UnknownBMP;
      // The glyph is borrowed: the control keeps ownership and the items only point to it.
      names.emplace_back(name, glyph);
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  return names;
}

void TFileListBox::ShowNames(const TNames& Names) {
  TStrings* items = Items();
  items->BeginUpdate();
  try {
    items->Clear();
    for (const auto& [name, glyph] : Names) items->AddObject(name, glyph);
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

void TFileListBox::ReadFileNames() { ShowNames(ScanNames()); }

void TFileListBox::RefreshNames() {
  if (!namesRead_) {
    ReadNamesNow();
    return;
  }
  TNames names = ScanNames();
  TStrings* items = Items();
  // The same names, whatever order the folder and the sorted list keep.
  std::vector<std::string> now, shown;
  for (const auto& n : names) now.push_back(UpperCase(n.first));
  for (int i = 0; i < items->Count(); ++i) shown.push_back(UpperCase(items->Strings(i)));
  std::sort(now.begin(), now.end());
  std::sort(shown.begin(), shown.end());
  // Nothing on the screen is touched when the sorted, upper-cased names agree.
  if (now == shown) return;
  const int index = ItemIndex();
  const std::string selected = index >= 0 && index < items->Count() ? items->Strings(index) : "";
  const int top = TopIndex();
  ShowNames(names);
  // Selected again by name, since a new entry above it shifts its index; the top index follows
  // last because selecting can scroll the list.
  if (!selected.empty()) SetItemIndex(items->IndexOf(selected));
  SetTopIndex(top);
  Change();
}

void TFileListBox::Change() {
  std::string name = FileName();
  if (name == lastFileName_) return;
  // Stored before the handler runs, so a handler that leads back into Change with the same file
  // does not fire again.
  lastFileName_ = name;
  if (OnChange && !GoingAway()) OnChange(this);
}

void TFileListBox::Click() {
  TCustomListBox::Click();
  Change();
}

void TFileListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  TCanvas* canvas = Canvas();
  canvas->FillRect(Rect);
  int x = Rect.left + 2;
  const int height = RectHeight(Rect);
  if (showGlyphs_) {
    if (auto* glyph = dynamic_cast<TBitmap*>(Items()->Objects(Index))) {
      // In an 18-pixel row the glyph starts 1 pixel down, and the text then starts at 2 + 16 + 4 =
      // 22 from the left edge. An item without a glyph keeps its text at 2.
      canvas->Draw(x, Rect.top + (height - glyph->Height()) / 2, glyph);
      x += glyph->Width() + 4;
    }
  }
  std::string text = Items()->Strings(Index);
  canvas->TextOut(x, Rect.top + (height - canvas->TextHeight(text)) / 2, text);
}

void TFileListBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_FONTCHANGED) {
    TCustomListBox::Dispatch(Message);
    ResetItemHeight();
    return;
  }
  TCustomListBox::Dispatch(Message);
}
