// The browser's file list: the platform's file list box with the shell's
// small icon before each name and an item height that follows the font.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "filectrl.h"

// The text height of Font plus a quarter of the smaller of it and the
// screen's default font.
int ListItemHeight(TFont* Font);

class TKpFileListBox : public TFileListBox {
  ORVO_CLASS(TKpFileListBox, TFileListBox)
  explicit TKpFileListBox(TComponent* AOwner);
  ~TKpFileListBox() override;
  TKpFileListBox(const TKpFileListBox&) = delete;
  TKpFileListBox& operator=(const TKpFileListBox&) = delete;

  // Setting it also recomputes the item height.
  void SetShowGlyphs(bool Value) override;
  bool ShowLongNames() const { return showLongNames_; }
  // A different value reads the names again.
  void SetShowLongNames(bool Value);

  // The smallest item height, whatever the font.
  static constexpr int kMinItemHeight = 18;

 protected:
  void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override;
  // The glyphs of the base class come from the program's "KP_EXECUTABLE",
  // "KP_CLOSEDFOLDER" and "KP_UNKNOWNFILE" bitmaps.
  void ReadBitmaps() override;
  void ResetItemHeight() override;
  // Reading the names again also asks the shell for their icons again.
  void ReadFileNames() override;

 private:
  // The shell's small icon of a file as drawn (owned by the list; null
  // when the shell gives none).
  HICON ShellIcon(const std::string& Path, bool Selected);
  void DropIcons();

  bool showLongNames_ = true;
  // Every change of the selection draws four items, and each shell icon
  // costs a parse of the path and a new icon (10 to 30 ms under Wine): the
  // icons drawn are kept. Keyed by the file's full path, the selected state
  // (the shell blends a selected one), and the file's last write time and
  // size: the shell takes the icon from the file's type, which its name
  // gives, or from the file itself (programs, icons), which cannot change
  // without changing its time or size. A type given another icon in the
  // registry shows when the names are read again (F5, another folder or
  // mask), which drops them all.
  using IconKey = std::tuple<std::string, bool, uint64_t, uint64_t>;
  std::map<IconKey, HICON> icons_;
  // More than a list shows at once; past it the icons go and are asked
  // for again, so that a long folder cannot use up the program's handles.
  static constexpr size_t kMaxIcons = 512;
};
