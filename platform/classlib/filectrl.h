// The file list box: the names of the files of one folder that match a
// mask, owner-drawn with a glyph for programs, folders and other files.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "stdctrls.h"

ORVO_ENUM(TFileAttr, ftReadOnly, ftHidden, ftSystem, ftVolumeID, ftDirectory, ftArchive, ftNormal)
using TFileType = TSet<TFileAttr>;

class TFileListBox : public TCustomListBox {
  ORVO_CLASS(TFileListBox, TCustomListBox)
  // The current directory, mask "*.*", normal files.
  explicit TFileListBox(TComponent* AOwner);
  ~TFileListBox() override;

  // The folder listed (no trailing backslash, except for a drive's root).
  // Setting another folder makes it the current directory of the program
  // (so bare item names resolve against it) and reads the names;
  // EInOutError for a folder that does not exist.
  std::string Directory() const { return directory_; }
  void SetDirectory(const std::string& Value);
  // Patterns separated by ";" ("*.bmp;*.gif"); setting another mask reads
  // the names again.
  std::string Mask() const { return mask_; }
  void SetMask(const std::string& Value);
  // Which entries are listed: normal files by default; hidden and system
  // files only when named; folders (as "[name]") with ftDirectory.
  TFileType FileType() const { return fileType_; }
  void SetFileType(TFileType Value);
  // The selected file's full path; "" when none is selected. Setting a
  // name selects it (a path moves to its folder first).
  std::string FileName();
  void SetFileName(const std::string& Value);
  bool ShowGlyphs() const { return showGlyphs_; }
  virtual void SetShowGlyphs(bool Value);

  // What a user types into a file-name box: a folder moves the list there
  // ("\" is the current drive's root), a pattern becomes the mask (with
  // its folder), a file name is selected. A folder part that does not
  // exist leaves the list as it is.
  void ApplyFilePath(const std::string& EditText);
  // Reads the names again, keeping the folder and mask. (Update(false) is
  // the window's paint update of every control.)
  void Update(bool ReadNames = true);
  // Reads the folder again and shows its names only when they changed,
  // keeping the selected name and the scroll position: for a list that
  // follows its folder while the user works in it.
  void RefreshNames();

  // The selected file changed (by the user, or because the names were read
  // again); OnClick follows the user's clicks as in every list box.
  TNotifyEvent OnChange;

  void Loaded() override;

 protected:
  void CreateWnd() override;
  virtual void ReadFileNames();
  // Makes the three glyph bitmaps (programs, folders, other files); a
  // descendant may bring its own. Called once, before the first names are
  // read.
  virtual void ReadBitmaps();
  virtual void Change();
  void Click() override;
  void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override;
  void Dispatch(TMessage& Message) override;
  // The item height for the font (and the glyphs).
  virtual void ResetItemHeight();

  TBitmap* ExeBMP = nullptr;
  TBitmap* DirBMP = nullptr;
  TBitmap* UnknownBMP = nullptr;

 private:
  using TNames = std::vector<std::pair<std::string, TBitmap*>>;
  void EnsureBitmaps();
  void ReadNamesNow();
  // The folder's entries that the mask and file type admit, with glyphs.
  TNames ScanNames() const;
  void ShowNames(const TNames& Names);

  std::string directory_;
  std::string mask_ = "*.*";
  TFileType fileType_{ftNormal};
  bool showGlyphs_ = false;
  bool bitmapsRead_ = false;
  bool namesRead_ = false;
  std::string lastFileName_;
};
