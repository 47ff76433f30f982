#include "kpfilsys.h"

#include <shellapi.h>

#include <algorithm>

int ListItemHeight(TFont* Font) {
  HDC dc = GetDC(nullptr);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  const int system = metrics.tmHeight;
  HGDIOBJ saved = SelectObject(dc, Font->Handle());
  GetTextMetricsA(dc, &metrics);
  const int height = metrics.tmHeight;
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
  const int offset = (RectHeight(Rect) - canvas->TextHeight("Pp")) / 2;
  const std::string text = Items()->Strings(Index);
  canvas->TextRect(Rect, Rect.left + (ShowGlyphs() ? 22 : 2), Rect.top + offset, text);
  if (!ShowGlyphs()) return;
  // The full path: the program's current directory may have moved on.
  const std::string path = IncludeTrailingBackslash(Directory()) + text;
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SHELLICONSIZE | SHGFI_SMALLICON;
  if (State.Contains(odSelected)) flags |= SHGFI_SELECTED;
  SHFILEINFOA info = {};
  SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, flags);
  if (!info.hIcon) return;
  // Every call hands out a new icon: it goes right after drawing.
  DrawIconEx(canvas->Handle(), Rect.left + 2, Rect.top + offset - 1, info.hIcon, 0, 0, 0, nullptr, DI_NORMAL);
  DestroyIcon(info.hIcon);
}
