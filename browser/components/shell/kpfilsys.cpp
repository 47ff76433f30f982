/*
 * Draws a file list with the shell's small icon before each name. DrawItem gets each icon through
 * ShellIcon, which keeps those already fetched in icons_; the list owns these handles and destroys
 * them in DropIcons. Reading the names again, a full cache and the destructor all empty it. The
 * item height follows the font and is computed again when the glyph setting changes.
 */
#include "kpfilsys.h"

#include <shellapi.h>

#include <algorithm>

int ListItemHeight(TFont* Font) {
  HDC dc = GetDC(nullptr);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  // The screen DC still has its default font here, so this height must be read before Font is
  // selected. With 13 for it and 16 for Font the result is 16 + 13 / 4 = 19.
  const int system = metrics.tmHeight;
  HGDIOBJ saved = SelectObject(dc, Font->Handle());
  GetTextMetricsA(dc, &metrics);
  const int height = metrics.tmHeight;
  // The old font goes back before the DC is released, so that Font's handle is not left selected
  // in it.
  SelectObject(dc, saved);
  ReleaseDC(nullptr, dc);
  return height + std::min(system, height) / 4;
}

TClass TKpFileListBox::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TKpFileListBox>(
      "TKpFileListBox",
      {Published("ShowLongNames", &TKpFileListBox::ShowLongNames, &TKpFileListBox::SetShowLongNames)});
  return &info;
}

TKpFileListBox::TKpFileListBox(TComponent* AOwner) : TFileListBox(AOwner) {
  showLongNames_ = true;
  SetShowGlyphs(true);
  ResetItemHeight();
}

TKpFileListBox::~TKpFileListBox() { DropIcons(); }

void TKpFileListBox::DropIcons() {
  for (const auto& [key, icon] : icons_) DestroyIcon(icon);
  icons_.clear();
}

void TKpFileListBox::ReadFileNames() {
  DropIcons();
  TFileListBox::ReadFileNames();
}

HICON TKpFileListBox::ShellIcon(const std::string& Path, bool Selected) {
  // If the attributes cannot be read, the zeros remain and time and size count as 0 in the key.
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(Path.c_str(), GetFileExInfoStandard, &data);
  const uint64_t written = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  const uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  IconKey key{Path, Selected, written, size};
  if (auto kept = icons_.find(key); kept != icons_.end()) return kept->second;
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SHELLICONSIZE | SHGFI_SMALLICON;
  if (Selected) flags |= SHGFI_SELECTED;
  SHFILEINFOA info = {};
  SHGetFileInfoA(Path.c_str(), 0, &info, sizeof info, flags);
  // A file the shell gives no icon for is asked again at the next drawing.
  if (!info.hIcon) return nullptr;
  // The cache is emptied before the new icon goes in, so the handle returned is still valid. A
  // later call may destroy it, so callers should draw at once and not keep it.
  if (icons_.size() >= kMaxIcons) DropIcons();
  icons_.emplace(std::move(key), info.hIcon);
  return info.hIcon;
}

void TKpFileListBox::SetShowGlyphs(bool Value) {
  TFileListBox::SetShowGlyphs(Value);
  ResetItemHeight();
}

void TKpFileListBox::SetShowLongNames(bool Value) {
  if (showLongNames_ == Value) return;
  showLongNames_ = Value;
  Update(true);
}

void TKpFileListBox::ResetItemHeight() { SetItemHeight(std::max(ListItemHeight(Font()), kMinItemHeight)); }

void TKpFileListBox::ReadBitmaps() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  auto load = [instance](const char* Name) -> TBitmap* {
    if (!FindResourceA(instance, Name, MAKEINTRESOURCEA(2))) return nullptr;  // RT_BITMAP
    auto* bitmap = new TBitmap;
    try {
      bitmap->LoadFromResourceName(instance, Name);
    } catch (...) {
      delete bitmap;
      return nullptr;
    }
    return bitmap;
  };
  // The three bitmaps are used only as a set: if one is absent or fails to load, the others are
  // freed and the base class loads its own.
  ExeBMP = load("KP_EXECUTABLE");
  DirBMP = load("KP_CLOSEDFOLDER");
  UnknownBMP = load("KP_UNKNOWNFILE");
  if (ExeBMP && DirBMP && UnknownBMP) return;
  // A program without the bitmaps keeps the base class's own.
  FreeAndNil(ExeBMP);
  FreeAndNil(DirBMP);
  FreeAndNil(UnknownBMP);
  TFileListBox::ReadBitmaps();
}

void TKpFileListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  TCanvas* canvas = Canvas();
  canvas->FillRect(Rect);
  // "Pp" reaches both above and below the line, so every name is centred by the same height.
  const int offset = (RectHeight(Rect) - canvas->TextHeight("Pp")) / 2;
  const std::string text = Items()->Strings(Index);
  canvas->TextRect(Rect, Rect.left + (ShowGlyphs() ? 22 : 2), Rect.top + offset, text);
  if (!ShowGlyphs()) return;
  // The full path: the program's current directory may have moved on.
  HICON icon = ShellIcon(IncludeTrailingBackslash(Directory()) + text, State.Contains(odSelected));
  if (icon) DrawIconEx(canvas->Handle(), Rect.left + 2, Rect.top + offset - 1, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
