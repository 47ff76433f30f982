// The browser's file list: the platform's file list box with the shell's
// small icon before each name and an item height that follows the font.
#pragma once
#include <windows.h>

#include "filectrl.h"

// The text height of Font plus a quarter of the smaller of it and the
// screen's default font.
int ListItemHeight(TFont* Font);

class TKpFileListBox : public TFileListBox {
  ORVO_CLASS(TKpFileListBox, TFileListBox)
  explicit TKpFileListBox(TComponent* AOwner);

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

 private:
  bool showLongNames_ = true;
};
