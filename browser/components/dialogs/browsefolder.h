// The folder picker component: the settings of a shell folder browser. The
// browser carries one for its properties only; nothing shows it.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "classes.h"
#include "typinfo.h"

ORVO_ENUM(TBrowseInfoFlag, bfFileSysDirsOnly, bfDontGoBelowDomain, bfStatusText, bfFileSysAncestors,
          bfBrowseForComputer, bfBrowseForPrinter)
using TBrowseInfoFlagSet = TSet<TBrowseInfoFlag>;

ORVO_ENUM(TSHFolders, foDesktop, foDesktopExpanded, foPrograms, foControlPanel, foPrinters, foPersonal,
          foFavorites, foStartup, foRecent, foSendto, foRecycleBin, foStartMenu, foDesktopDirectory, foMyComputer,
          foNetwork, foNetworkNeighborhood, foFonts, foTemplates)

class TBrowseFolder;
using TBFInitializedEvent = TEvent<void(TBrowseFolder* Sender, HWND DialogHandle)>;
using TBFSelectionChangedEvent =
    TEvent<void(TBrowseFolder* Sender, HWND DialogHandle, LPCITEMIDLIST ItemIDList, const std::string& Directory)>;
using TBFCustomButtonClickEvent = TEvent<void(TBrowseFolder* Sender, HWND DialogHandle)>;

// Apart from the two setters defined in the .cpp, setting a property changes its field and nothing
// else. customButton_ is the one piece of live state; it is protected, so a derived class can set
// it.
class TBrowseFolder : public TComponent {
  ORVO_CLASS(TBrowseFolder, TComponent)
  explicit TBrowseFolder(TComponent* AOwner);

  // The string getters return references into this object: a caller that needs the text after the
  // next set, or after the object is gone, must copy it.
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& Value) { directory_ = Value; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& Value) { title_ = Value; }
  TBrowseInfoFlagSet Flags() const { return flags_; }
  void SetFlags(TBrowseInfoFlagSet Value) { flags_ = Value; }
  bool ShowPathInStatusArea() const { return showPathInStatusArea_; }
  void SetShowPathInStatusArea(bool Value) { showPathInStatusArea_ = Value; }
  TSHFolders RootFolder() const { return rootFolder_; }
  void SetRootFolder(TSHFolders Value) { rootFolder_ = Value; }
  bool CustomButtonVisible() const { return customButtonVisible_; }
  void SetCustomButtonVisible(bool Value) { customButtonVisible_ = Value; }
  // Also enables or disables the button of an open browser.
  bool CustomButtonEnabled() const { return customButtonEnabled_; }
  void SetCustomButtonEnabled(bool Value);
  // Also the text of the button of an open browser.
  const std::string& CustomButtonCaption() const { return customButtonCaption_; }
  void SetCustomButtonCaption(const std::string& Value);
  // A width of 0 or less gives 75.
  int CustomButtonWidth() const { return customButtonWidth_; }
  // 120 is stored as 120, while 0 and -5 both become 75, so the getter gives at least 1. There is
  // no upper limit.
  void SetCustomButtonWidth(int Value) { customButtonWidth_ = Value > 0 ? Value : kDefaultButtonWidth; }
  bool SyncCustomButton() const { return syncCustomButton_; }
  void SetSyncCustomButton(bool Value) { syncCustomButton_ = Value; }

  // The events are public fields, which is why they are published with PublishedField and not
  // through a getter and a setter.
  TBFInitializedEvent OnInitialized;
  TBFSelectionChangedEvent OnSelectionChanged;
  TBFCustomButtonClickEvent OnCustomButtonClick;

  // The custom button of an open browser (null while none is open).
  HWND CustomButtonHandle() const { return customButton_; }

  // Both the starting width and the fallback of SetCustomButtonWidth, so the two stay equal when
  // it changes.
  static constexpr int kDefaultButtonWidth = 75;

 protected:
  // The enabled and caption setters check this with IsWindow on each use, since the window can go
  // while the handle is still stored.
  HWND customButton_ = nullptr;

 private:
  std::string directory_;
  std::string title_;
  TBrowseInfoFlagSet flags_;
  bool showPathInStatusArea_ = false;
  TSHFolders rootFolder_ = foDesktopExpanded;
  bool customButtonVisible_ = false;
  // Starts true although the button starts hidden, so making it visible needs no second call to
  // enable it.
  bool customButtonEnabled_ = true;
  std::string customButtonCaption_;
  int customButtonWidth_ = kDefaultButtonWidth;
  bool syncCustomButton_ = false;
  std::string displayName_;
};
